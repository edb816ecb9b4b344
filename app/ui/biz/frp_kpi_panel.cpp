/*
 * Draws a report's key figures as a grid of cards. tileData turns the figures into plain tile
 * data; the constructor makes one tile for each, and setReport later feeds new data to the same
 * tiles by position. A tile repaints only when its data differs, and picks a progress bar, a small
 * chart or a plain line for its bottom strip. Height and placement both start from columnsFor, so
 * the height a layout is told matches the rows that resizeEvent lays out.
 */
#include "ui/biz/frp_kpi_panel.h"

#include "ui/biz/biz_ui.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>

namespace zelvora {

namespace {

const QColor kFrkGrey(0x64, 0x74, 0x8B);
const QColor kFrkInk(0x0F, 0x25, 0x40);
const QColor kFrkBorder(0xE2, 0xE8, 0xF0);
constexpr int kFrkGap = 10;
constexpr int kFrkTileHeight = 134;
constexpr int kFrkPad = 12;

QColor frkAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

} // namespace

// The comparison is exact, without a tolerance. A series holding NaN never equals itself and so
// counts as changed.
bool _sameNums(const QList<double>& a, const QList<double>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// --- spark ---------------------------------------------------------------------------------------

IvrSparkPainter::IvrSparkPainter(QList<double> values, QColor color, bool bars)
    : _values(std::move(values)), _color(color), _bars(bars) {
    // An empty series keeps the default scale of 0 to 1; min_element would return the end
    // iterator, which must not be read.
    if (_values.isEmpty()) return;
    const double mn = *std::min_element(_values.cbegin(), _values.cend());
    const double mx = *std::max_element(_values.cbegin(), _values.cend());
    // Bars stand on 0, while a line's floor drops to the lowest negative value. Values -50 and 100
    // drawn as a line give _lo -50 and _span 150. An all-zero series would give a span of 0, so 1
    // replaces it and _y never divides by zero.
    _lo = _bars ? 0 : std::min(mn, 0.0);
    _span = mx - _lo > 0 ? mx - _lo : 1;
}

double IvrSparkPainter::_y(double v, double h) const {
    // Leaves one pixel free at top and bottom. With h 26, _lo -50 and _span 150, the value 100
    // lands at 1, 0 at 17 and -50 at 25.
    return h - (v - _lo) / _span * (h - 2) - 1;
}

bool IvrSparkPainter::shouldRepaint(const IvrSparkPainter& old) const {
    return old._color != _color || old._bars != _bars || !_sameNums(old._values, _values);
}

// Points run from edge to edge: four values over a width of 120 sit at x 0, 40, 80 and 120. A
// single value sits at x 0, which avoids dividing by n - 1.
QList<QPointF> IvrSparkPainter::linePoints(const QSizeF& size) const {
    QList<QPointF> out;
    const qsizetype n = _values.size();
    for (qsizetype i = 0; i < n; ++i)
        out.append(QPointF(n > 1 ? size.width() / double(n - 1) * double(i) : 0, _y(_values[i], size.height())));
    return out;
}

QList<QRectF> IvrSparkPainter::barRects(const QSizeF& size) const {
    QList<QRectF> out;
    const qsizetype n = _values.size();
    if (n == 0) return out;
    const double h = size.height(), slot = size.width() / double(n);
    // Twelve values over a width of 120 give slots of 10 and bars of 6.2, the first starting at
    // 1.9. The limits keep dense bars visible and sparse ones slim.
    const double w = std::clamp(slot * 0.62, 1.5, 10.0);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = slot * double(i) + (slot - w) / 2;
        // Zero and negative values get a stub of 1.5 px. A positive bar is at least 2 px tall, so
        // even a tiny amount stands above a stub.
        if (_values[i] <= 0) out.append(QRectF(x, h - 1.5, w, 1.5));
        else out.append(QRectF(QPointF(x, std::min(_y(_values[i], h), h - 2)), QPointF(x + w, h)));
    }
    return out;
}

void IvrSparkPainter::paint(QPainter& p, const QSizeF& size) const {
    // Besides skipping useless work, this guards first() and last() below, which need at least one
    // point.
    if (_values.isEmpty() || size.width() <= 0 || size.height() <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (_bars) {
        for (qsizetype i = 0; i < _values.size(); ++i) {
            const QRectF r = barRects(size)[i];
            // The same test as in barRects, so exactly the stubs are drawn faint.
            if (_values[i] <= 0) {
                p.fillRect(r, frkAlpha(_color, 0.16));
                continue;
            }
            QPainterPath path;
            path.addRoundedRect(r, 1.5, 1.5);
            p.fillPath(path, _color);
        }
    } else {
        const QList<QPointF> pts = linePoints(size);
        QPainterPath area;
        // The shading closes along the bottom edge, not along the zero level, so it also lies
        // under negative values.
        area.moveTo(pts.first().x(), size.height());
        for (const QPointF& pt : pts) area.lineTo(pt);
        area.lineTo(pts.last().x(), size.height());
        area.closeSubpath();
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, frkAlpha(_color, 0.28));
        g.setColorAt(1, frkAlpha(_color, 0.02));
        p.fillPath(area, g);
        QPen pen(_color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF(pts));
        // The outline pen is switched off so that the dot on the latest value keeps its radius of
        // 2.6.
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(pts.last(), 2.6, 2.6);
    }
    p.restore();
}

// --- tile --------------------------------------------------------------------------------------

IvrKpiTile::IvrKpiTile(const Data& data, QWidget* parent) : QWidget(parent), _data(data) {
    // The margin and the rounded corners stay unpainted, so Qt has to supply the background behind
    // them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void IvrKpiTile::setData(const Data& data) {
    if (data == _data) return;
    _data = data;
    update();
}

// A ratio wins over a series. A chart needs at least two values and one that isn't 0, so {0, 0, 0}
// falls back to the baseline.
IvrKpiTile::Strip IvrKpiTile::strip() const {
    if (_data.ratio) return Strip::progress;
    if (_data.spark.size() > 1 && std::any_of(_data.spark.cbegin(), _data.spark.cend(), [](double v) { return v != 0; }))
        return Strip::spark;
    return Strip::baseline;
}

// A ratio of 0.25 gives {250, 750}. Each share is at least 1, so 1.0 gives {1000, 1} and 0 gives
// {1, 1000}; paintEvent therefore checks for a ratio above 0 before it draws the filled part.
std::pair<int, int> IvrKpiTile::progressShares(double ratio) {
    const double r = std::clamp(ratio, 0.0, 1.0);
    return {std::max(1, int(std::lround(1000 * r))), std::max(1, int(std::lround(1000 * (1 - r))))};
}

void IvrKpiTile::paintEvent(QPaintEvent*) {
    ++_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the border and, below, for the shadow that is shifted down by 3.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -4);
    // The soft shadow of the figure's colour, a few pixels down.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 3), 12, 12);
    p.fillPath(shadow, frkAlpha(_data.color, 0.08));
    QPainterPath body;
    body.addRoundedRect(card, 12, 12);
    p.fillPath(body, Qt::white);
    p.setPen(QPen(kFrkBorder, 1));
    p.drawPath(body);
    p.save();
    // The clip cuts the square ends of the colour band to the card's rounded corners; the restore
    // lifts it before the text is drawn.
    p.setClipPath(body);
    QLinearGradient band(card.topLeft(), card.topRight());
    band.setColorAt(0, _data.color);
    band.setColorAt(1, frkAlpha(_data.color, 0.35));
    p.fillRect(QRectF(card.left(), card.top(), card.width(), 4), band);
    p.restore();

    const double x = card.left() + kFrkPad, w = card.width() - 2 * kFrkPad;
    // From here y moves down by each block's own height. The tile's height is fixed, so larger
    // fonts or gaps push the strip towards the lower edge.
    double y = card.top() + 4 + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(_data.color);
    QFont labelFont = bizFontPx(font(), 12, false);
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetricsF lm(labelFont);
    p.drawEllipse(QPointF(x + 4, y + lm.height() / 2), 4, 4);
    p.setFont(labelFont);
    p.setPen(kFrkGrey);
    p.drawText(QRectF(x + 14, y, w - 14, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(_data.label, Qt::ElideRight, w - 14));
    y += lm.height() + 5;
    QFont valueFont = bizFontPx(font(), 22, true);
    valueFont.setWeight(QFont::ExtraBold);
    const double natural = QFontMetricsF(valueFont).horizontalAdvance(_data.value);
    // A value too wide for the card shrinks in proportion: 176 px of text in 132 px of room gives
    // 22 * 132 / 176, cut to 16 px. It never goes below 9 px.
    if (natural > w && natural > 0) valueFont.setPixelSize(std::max(9, int(22 * w / natural)));
    const QFontMetricsF vm(valueFont);
    p.setFont(valueFont);
    p.setPen(kFrkInk);
    p.drawText(QRectF(x, y, w, vm.height()), Qt::AlignLeft | Qt::AlignVCenter, _data.value);
    y += vm.height() + 2;
    const QFont footFont = bizFontPx(font(), 11, false);
    const QFontMetricsF fm(footFont);
    p.setFont(footFont);
    p.setPen(kFrkGrey);
    p.drawText(QRectF(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(_data.foot, Qt::ElideRight, w));
    y += fm.height() + 8;
    const QRectF strip(x, y, w, 26);
    switch (this->strip()) {
    case Strip::progress: {
        const auto [filled, rest] = progressShares(*_data.ratio);
        const QRectF bar(strip.left(), strip.bottom() - 8, strip.width(), 8);
        QPainterPath track;
        track.addRoundedRect(bar, 4, 4);
        p.fillPath(track, frkAlpha(_data.color, 0.14));
        if (*_data.ratio > 0) {
            QPainterPath done;
            done.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * filled / double(filled + rest), 8), 4, 4);
            p.fillPath(done, _data.color);
        }
        break;
    }
    case Strip::spark: {
        // The spark painter draws from (0, 0). The shift isn't undone because nothing is drawn
        // after the strip.
        p.translate(strip.topLeft());
        IvrSparkPainter(_data.spark, _data.color, _data.sparkBars).paint(p, strip.size());
        break;
    }
    case Strip::baseline:
        p.fillRect(QRectF(strip.left(), strip.bottom() - 2, strip.width(), 2), frkAlpha(_data.color, 0.18));
        break;
    }
}

// --- panel ---------------------------------------------------------------------------------------

QList<IvrKpiTile::Data> FrpKpiPanel::tileData(const FrpReport& report, const QString& currency) {
    QList<IvrKpiTile::Data> out;
    for (const FrpKpi& k : frpKpis(report, currency)) {
        IvrKpiTile::Data d;
        d.label = k.label;
        d.value = k.value;
        d.foot = k.foot;
        d.color = QColor::fromRgb(k.color);
        for (qint64 v : k.series) d.spark.append(double(v));
        // These two become lines, whose scale reaches below 0; as bars, all their negative values
        // would look like the same stub.
        d.sparkBars = !(k.id == QLatin1String("net") || k.id == QLatin1String("closing"));
        // Set for this one figure because strip() picks the progress bar whenever a ratio is
        // present.
        if (k.id == QLatin1String("receipts")) d.ratio = k.ratio;
        out.append(d);
    }
    return out;
}

FrpKpiPanel::FrpKpiPanel(const FrpReport& report, const QString& currency, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frp-kpi-panel"));
    // Both lists come from frpKpis with the same arguments, so index i means the same figure in
    // each; the ids serve only for object names.
    const QList<FrpKpi> kpis = frpKpis(report, currency);
    const QList<IvrKpiTile::Data> data = tileData(report, currency);
    for (int i = 0; i < data.size(); ++i) {
        auto* tile = new IvrKpiTile(data[i], this);
        tile->setObjectName(QStringLiteral("frp-kpi-") + kpis[i].id);
        _tiles.append(tile);
    }
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void FrpKpiPanel::setReport(const FrpReport& report, const QString& currency) {
    const QList<IvrKpiTile::Data> data = tileData(report, currency);
    // Tiles are matched by position and keep their object names, so the figures must arrive in the
    // same order as at construction. Surplus data or tiles are left alone.
    for (int i = 0; i < data.size() && i < _tiles.size(); ++i) _tiles[i]->setData(data[i]);
}

// The limits are exclusive: a width of 820 gives three columns, 821 gives four.
int FrpKpiPanel::columnsFor(double width) {
    if (width > 1300) return 8;
    if (width > 820) return 4;
    if (width > 520) return 3;
    return 2;
}

QList<QRectF> FrpKpiPanel::tileRects(int count, double width, double tileHeight) {
    const int columns = columnsFor(width);
    // A width of 900 gives four columns of (900 - 30) / 4 = 217.5; with a tile height of 134 the
    // second row starts at y 144.
    const double w = (width - (columns - 1) * kFrkGap) / columns;
    QList<QRectF> out;
    for (int i = 0; i < count; ++i)
        out.append(QRectF((i % columns) * (w + kFrkGap), (i / columns) * (tileHeight + kFrkGap), w, tileHeight));
    return out;
}

int FrpKpiPanel::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounds up: seven tiles in four columns make two rows, 2 * 134 + 10 = 278. Without tiles the
    // height is 0. Gap and tile height must stay those used in resizeEvent.
    const int rows = (int(_tiles.size()) + columns - 1) / columns;
    return rows * kFrkTileHeight + std::max(0, rows - 1) * kFrkGap;
}

QSize FrpKpiPanel::sizeHint() const {
    return {900, heightForWidth(900)};
}

void FrpKpiPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QList<QRectF> rects = tileRects(int(_tiles.size()), width(), kFrkTileHeight);
    // Rounds outwards to whole pixels, so a tile may reach slightly into the gap: 227.5 to 445
    // becomes 227 to 445.
    for (int i = 0; i < _tiles.size(); ++i) _tiles[i]->setGeometry(rects[i].toAlignedRect());
}

} // namespace zelvora
