#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QScrollArea;
class QLabel;

namespace zelvora {

// The touch layout below 900 px of window width.
bool rfTouch(const QWidget* context);
bool rfTouchWidth(int windowWidth);
// The dashboard list's inset: 18 from 600 px of window width, else 12.
int rfPad(const QWidget* context);
int rfPadWidth(int windowWidth);

struct BizSeriesData {
    QString name;
    QColor color;
    QList<qint64> values; // one per label; missing ones at the end count as 0

    qint64 at(int j) const { return j < values.size() ? values.at(j) : 0; }
};

class BizBarCanvas;

// A grouped bar chart with its value axis; sideways scrolling when the groups need more room.
class BizBarChart : public QWidget {
    Q_OBJECT
  public:
    BizBarChart(const QStringList& labels, const QList<BizSeriesData>& series, int height,
                std::function<QString(qint64)> formatter, bool compactLabels, QWidget* parent = nullptr);

    // The axis ticks for a largest value m, from 0 up to the top of the scale.
    static QList<double> _ticks(double m);

    struct Geometry {
        double plotWidth = 0;  // B
        double group = 0;      // G
        double plotHeight = 0; // P
        bool scrolls = false;
    };
    Geometry geometryFor(int availableWidth) const;
    // The bars of group j at an available width, in series order; a bar not drawn is empty.
    QList<QRectF> barRects(int j, int availableWidth) const;
    double barWidth(double group) const;
    QString groupLabelText(int j, int availableWidth) const;
    QString tooltipText(int j) const;
    double scaleTop() const { return _ticks(_max).constLast(); }
    double maxValue() const { return _max; }

    // Touch form: a tap opens a group's tooltip and keeps it for 4 s.
    void setTapTooltips(bool on) { _tap = on; }
    bool tapTooltips() const { return _tap; }

    QScrollArea* scroller() const { return _scroll; }
    BizBarCanvas* canvas() const { return _canvas; }
    const QStringList& labels() const { return _labels; }
    const QList<BizSeriesData>& series() const { return _series; }
    int chartHeight() const { return _height; }
    bool compact() const { return _compact; }
    double minGroupWidth() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QStringList _labels;
    QList<BizSeriesData> _series;
    int _height;
    std::function<QString(qint64)> _formatter;
    bool _compact;
    bool _tap = false;
    double _max = 0;
    QScrollArea* _scroll = nullptr;
    BizBarCanvas* _canvas = nullptr;
};

// The painted plot of a chart: ticks, bars, label cells and hover zones.
class BizBarCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit BizBarCanvas(BizBarChart* chart);
    int groupAt(double x) const;
    // The tooltip text shown last; empty while none is open.
    QString shownTooltip() const { return _shown; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void _show(int group, const QPoint& global, int msecs);

    BizBarChart* _chart;
    QTimer _wait;
    int _hover = -1;
    QPoint _hoverGlobal;
    QString _shown;
    QStringList _cellTexts;
    int _cellTextsWidth = -1;
};

// Swatch and name per series, wrapping like words.
class BizLegend : public QWidget {
    Q_OBJECT
  public:
    explicit BizLegend(const QList<BizSeriesData>& series, QWidget* parent = nullptr);
    QList<QRect> entryRects(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<BizSeriesData> _series;
};

// The chart itself on a wide window; in the touch layout with a hint under it and tap tooltips.
class RfTouchChart : public QWidget {
    Q_OBJECT
  public:
    explicit RfTouchChart(BizBarChart* chart, QWidget* parent = nullptr);
    BizBarChart* chart() const { return _chart; }
    bool hintShown() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _arrange();
    BizBarChart* _chart;
    QWidget* _hint;
};

// Ranked bars of categories, largest first; the touch form on narrow or touch windows.
class BizBarList : public QWidget {
    Q_OBJECT
  public:
    BizBarList(const QHash<QString, qint64>& amounts, const QColor& color,
               std::function<QString(const QString&)> label, std::function<void(const QString&)> onTap,
               const QString& selected, QWidget* parent = nullptr);

    struct Row {
        QString id;
        qint64 amount = 0;
    };
    // Entries above 0, largest first (ties by id so the order is stable).
    static QList<Row> kept(const QHash<QString, qint64>& amounts);
    // The share text: one decimal and "%", "—" for a total of 0.
    static QString shareText(qint64 amount, qint64 total);
    // The bar's width: free width × amount / max, at least 3.
    static double barWidth(double freeWidth, qint64 amount, qint64 max);

    const QList<Row>& rows() const { return _rows; }
    qint64 total() const { return _total; }
    bool touchForm() const { return _touch; }
    QRect rowRect(int i) const;
    QRectF barRect(int i) const;
    QString barTooltip(int i) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void setTouchForm(bool on);
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int _rowHeight() const;
    QList<Row> _rows;
    qint64 _total = 0;
    QColor _color;
    std::function<QString(const QString&)> _label;
    std::function<void(const QString&)> _onTap;
    QString _selected;
    bool _touch = false;
};

// A BizBarList from 520 px on a wide window, else touch rows of at least 44 px.
class RfBarList : public BizBarList {
    Q_OBJECT
  public:
    using BizBarList::BizBarList;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace zelvora
