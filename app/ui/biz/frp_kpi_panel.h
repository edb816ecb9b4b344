#pragma once

#include "services/finance/frp_kpis.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class QPainter;

namespace zelvora {

// Two series are the same when they hold equal numbers in the same places.
bool _sameNums(const QList<double>& a, const QList<double>& b);

// A small chart of one series: bars from 0, or a line over a shaded area whose floor takes in
// negative values.
class IvrSparkPainter {
  public:
    IvrSparkPainter(QList<double> values, QColor color, bool bars);
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const IvrSparkPainter& old) const;

    QList<QPointF> linePoints(const QSizeF& size) const;
    QList<QRectF> barRects(const QSizeF& size) const;

  private:
    double _y(double v, double h) const;

    QList<double> _values;
    QColor _color;
    bool _bars;
    double _lo = 0, _span = 1;
};

// One key figure: label, value, foot, and along its bottom a progress bar or a spark chart.
class IvrKpiTile : public QWidget {
    Q_OBJECT
  public:
    struct Data {
        QString label, value, foot;
        QColor color;
        QList<double> spark;
        bool sparkBars = true;
        std::optional<double> ratio;
        bool operator==(const Data& o) const {
            return label == o.label && value == o.value && foot == o.foot && color == o.color && sparkBars == o.sparkBars &&
                   ratio == o.ratio && _sameNums(spark, o.spark);
        }
    };
    enum class Strip { progress, spark, baseline };

    explicit IvrKpiTile(const Data& data, QWidget* parent = nullptr);
    // Repaints only when something it shows differs.
    void setData(const Data& data);
    const Data& data() const { return _data; }
    Strip strip() const;
    // The filled and the remaining shares of the progress bar, out of about 1,000.
    static std::pair<int, int> progressShares(double ratio);
    int paints() const { return _paints; }

    QSize sizeHint() const override { return {160, 134}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Data _data;
    int _paints = 0;
};

// The report's seven key figures as tiles in 8, 4, 3 or 2 columns by the offered width.
class FrpKpiPanel : public QWidget {
    Q_OBJECT
  public:
    FrpKpiPanel(const FrpReport& report, const QString& currency, QWidget* parent = nullptr);
    void setReport(const FrpReport& report, const QString& currency);

    static int columnsFor(double width);
    static QList<QRectF> tileRects(int count, double width, double tileHeight);
    const QList<IvrKpiTile*>& tiles() const { return _tiles; }
    static QList<IvrKpiTile::Data> tileData(const FrpReport& report, const QString& currency);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QList<IvrKpiTile*> _tiles;
};

} // namespace zelvora
