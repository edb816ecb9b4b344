#pragma once

#include "services/finance/frp_records.h"

#include <QFont>
#include <QList>
#include <QTimer>
#include <QWidget>

class QPainter;
class QScrollArea;

namespace zelvora {

// The largest of 0, each bucket's income with its positive forecast (when shown) and each expense.
double frpBarMax(const QList<FrpBucket>& buckets, bool showForecast);
// Ticks that cover 0 and both balances.
QList<double> frpBalanceTicks(double lo, double hi);

// The "nice" ticks of the finance charts' amount axes.
struct IvrFlowPainter {
    static QList<double> ticks(double max);
};

// The report chart's plot: income bars with their projected segments, expense bars, the balance line.
class FrpChartPainter {
  public:
    FrpChartPainter(QList<FrpBucket> buckets, bool showForecast, QFont style);

    void paint(QPainter& p, const QSizeF& size) const;
    // Only a new bucket list (not an equal copy), another flag or another style repaints.
    bool shouldRepaint(const FrpChartPainter& old) const;
    void _text(QPainter& p, const QString& text, const QPointF& anchor, qreal maxWidth,
               Qt::Alignment align = Qt::AlignLeft, const QColor& color = QColor(0x64, 0x74, 0x8B)) const;

    bool showForecast() const { return _showForecast; }
    const QList<FrpBucket>& buckets() const { return _buckets; }
    // The amount scale's top and the balance scale's ends.
    double amountTop() const { return _amountTop; }
    const QList<double>& amountTicks() const { return _amountTicks; }
    double balanceLow() const { return _balanceLow; }
    double balanceHigh() const { return _balanceHigh; }

    struct Bars {
        QRectF income, forecast, expense; // empty when not drawn
        QPointF balance;
    };
    Bars barsOf(int i, const QSizeF& size) const;

  private:
    QList<FrpBucket> _buckets;
    bool _showForecast;
    QFont _style;
    QList<double> _amountTicks;
    double _amountTop = 1;
    double _balanceLow = 0;
    double _balanceHigh = 1;
};

class FrpChartCanvas;

// The chart with its legend above, scrolling sideways when each bucket would get less than 30 px.
class FrpChart : public QWidget {
    Q_OBJECT
  public:
    FrpChart(const QList<FrpBucket>& buckets, bool showForecast, int height = 230, QWidget* parent = nullptr);

    // The plot width at an offered width: the larger of W − 100 and 30 per bucket.
    static double plotWidthFor(double offered, int buckets);
    const FrpChartPainter& painter() const { return _painter; }
    // Replaces what the chart shows; repaints only when the painter says so.
    void setData(const QList<FrpBucket>& buckets, bool showForecast);
    QString tooltipText(int bucket) const;
    QStringList legendTexts() const;
    QScrollArea* scroller() const { return _scroll; }
    FrpChartCanvas* canvas() const { return _canvas; }
    int repaints() const { return _repaints; }
    void _countRepaint() { ++_repaints; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _layoutCanvas();
    void _buildLegend();

    FrpChartPainter _painter;
    int _height;
    QWidget* _legend = nullptr;
    QScrollArea* _scroll = nullptr;
    FrpChartCanvas* _canvas = nullptr;
    int _repaints = 0;
};

class FrpChartCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit FrpChartCanvas(FrpChart* chart);
    // The bucket whose hover zone holds x, -1 outside the plot.
    int zoneAt(double x) const;
    QString shownTooltip() const { return _shown; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    FrpChart* _chart;
    QTimer _wait;
    int _hover = -1;
    QPoint _hoverGlobal;
    QString _shown;
};

} // namespace zelvora
