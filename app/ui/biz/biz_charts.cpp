/*
 * Draws grouped bar charts with a scale, legend and tooltips, and ranked lists of horizontal bars,
 * in a form for wide windows and one for touch. The chart owns the numbers and all the geometry;
 * its canvas asks it for positions using its own current width, so painting, hit testing and
 * tooltip zones agree. A wrapper switches the chart between hover and tap tooltips by the window's
 * width, and the bar list changes its row layout in a similar way. Sizes are worked out again from
 * the width, so a resize is what brings a new form into effect.
 */
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_ui.h"

#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/settings/l10n_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QColor kChartGrey(0x6B, 0x72, 0x80);
const QColor kChartInk(0x11, 0x18, 0x27);
const QColor kChartGridLine(0xE5, 0xE7, 0xEB);
const QColor kChartZeroLine(0x9C, 0xA3, 0xAF);
const QColor kChartSelected(0xF3, 0xF4, 0xF6);
// Room left of the plot for the scale's numbers, which are drawn into its first 46 pixels.
// Painting and hit testing both start the groups here.
constexpr int kChartGutter = 52;
// Keeps the topmost scale number inside the widget, since it is centred on its line and reaches 7
// pixels above it.
constexpr int kChartTop = 20;
constexpr int kChartLabelRow = 20;
constexpr int kChartLegendGap = 10;
constexpr int kChartHoverWaitMs = 150;
constexpr int kChartTapKeepMs = 4000;

// Measures the window, not the widget, so that all parts of one window choose the same form. No
// context gives 0, which counts as a touch width with the small padding.
int chartWindowWidth(const QWidget* context) {
    if (!context) return 0;
    const QWidget* w = context->window();
    return w ? w->width() : context->width();
}

} // namespace

bool rfTouchWidth(int windowWidth) {
    // A window of 899 is a touch width, one of 900 is not.
    return windowWidth < 900;
}
bool rfTouch(const QWidget* context) {
    return rfTouchWidth(chartWindowWidth(context));
}
int rfPadWidth(int windowWidth) {
    return windowWidth >= 600 ? 18 : 12;
}
int rfPad(const QWidget* context) {
    return rfPadWidth(chartWindowWidth(context));
}

// --- BizBarChart ----------------------------------------------------------------------------

QList<double> BizBarChart::_ticks(double m) {
    // Nothing to scale: zero, a negative maximum, NaN and infinity get a plain scale from 0 to 1,
    // which also keeps the logarithm below from a bad argument.
    if (!(m > 0) || !std::isfinite(m)) return {0, 1};
    // Aims at four steps and rounds the step up to 1, 2, 2.5, 5 or 10 times a power of ten. For
    // 870 the quarter is 217.5 and the power 100, so 200 is too small and 250 is taken.
    const double q = m / 4;
    const double u = std::pow(10.0, std::floor(std::log10(q)));
    // The largest candidate is the starting value, in case rounding keeps the loop from finding
    // one.
    double step = 10 * u;
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (f * u >= q) {
            step = f * u;
            break;
        }
    // Rounded up so that the last tick is at or above the maximum: 870 / 250 is 3.48, which gives
    // 4 steps and ticks from 0 to 1000. As the step is at least a quarter of the maximum, there
    // are at most four.
    const int k = int(std::ceil(m / step));
    QList<double> out;
    out.reserve(k + 1);
    for (int i = 0; i <= k; ++i) out.append(i * step);
    return out;
}

BizBarChart::BizBarChart(const QStringList& labels, const QList<BizSeriesData>& series, int height,
                         std::function<QString(qint64)> formatter, bool compactLabels, QWidget* parent)
    : QWidget(parent), _labels(labels), _series(series), _height(height), _formatter(std::move(formatter)),
      _compact(compactLabels) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only values that have a label count, so the scale fits what is drawn.
    for (const BizSeriesData& s : _series)
        for (int j = 0; j < _labels.size(); ++j) _max = std::max(_max, double(s.at(j)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kChartLegendGap);
    // With a single series there are no colours to tell apart, so the legend is left out.
    if (_series.size() > 1) column->addWidget(new BizLegend(_series, this));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The canvas fills the viewport when there is room and stops shrinking at its minimum width,
    // after which the area scrolls sideways.
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _canvas = new BizBarCanvas(this);
    _canvas->setFixedHeight(_height);
    // Must follow the same sum as geometryFor. Two series and 12 labels need 52 + 12 * 40 = 532
    // pixels.
    _canvas->setMinimumWidth(int(std::ceil(kChartGutter + _labels.size() * minGroupWidth())));
    _scroll->setWidget(_canvas);
    _scroll->setFixedHeight(_height);
    column->addWidget(_scroll);
}

double BizBarChart::minGroupWidth() const {
    // Compact charts have no minimum, so their groups shrink to fit instead of scrolling.
    // Otherwise two series need 2 * 12 + 16 = 40 pixels per group.
    return _compact ? 0.0 : double(_series.size()) * 12 + 16;
}

BizBarChart::Geometry BizBarChart::geometryFor(int availableWidth) const {
    Geometry g;
    // At least one group, so that a chart without labels does not divide by zero.
    const int n = std::max<int>(1, int(_labels.size()));
    const double free = std::max(0, availableWidth - kChartGutter);
    // Groups share the free width but never go below their minimum. With 12 labels at a minimum of
    // 40, a width of 652 leaves 600 and makes groups of 50; a width of 400 leaves 348, so the plot
    // stays 480 wide and scrolls.
    g.plotWidth = std::max(free, _labels.size() * minGroupWidth());
    g.group = g.plotWidth / n;
    g.plotHeight = std::max(0, _height - kChartTop - kChartLabelRow);
    g.scrolls = g.plotWidth > free;
    return g;
}

double BizBarChart::barWidth(double group) const {
    const int s = std::max<int>(1, int(_series.size()));
    // The bars and the 2-pixel gaps between them take 72 percent of the group. Two series in a
    // group of 40 get (28.8 - 2) / 2 = 13.4 each; in a group of 100 the result of 35 is capped at
    // 18. The lower limit is applied last, so it wins in very narrow groups and the bars may then
    // take more than that share.
    const double fit = (0.72 * group - 2.0 * (s - 1)) / s;
    return std::max(_compact ? 2.5 : 4.0, std::min(18.0, fit));
}

QList<QRectF> BizBarChart::barRects(int j, int availableWidth) const {
    const Geometry g = geometryFor(availableWidth);
    const double w = barWidth(g.group);
    const int s = int(_series.size());
    const double total = s * w + 2.0 * (s - 1);
    // Centres the bars in their group: two of 13.4 with one gap are 28.8 wide, which leaves 5.6 on
    // either side in a group of 40.
    const double x0 = kChartGutter + j * g.group + (g.group - total) / 2;
    const double top = scaleTop();
    const double bottom = kChartTop + g.plotHeight;
    QList<QRectF> out;
    for (int i = 0; i < s; ++i) {
        const qint64 v = _series.at(i).at(j);
        // An empty rectangle holds the place of a value below 1, since the painter finds a bar's
        // colour by its index in this list.
        if (v < 1) {
            out.append(QRectF());
            continue;
        }
        // Small amounts keep a visible sliver of 1.5 pixels. Otherwise the height is in
        // proportion: 500 on a scale to 1000 fills half the plot.
        const double h = std::max(1.5, double(v) / top * g.plotHeight);
        out.append(QRectF(x0 + i * (w + 2), bottom - h, w, h));
    }
    return out;
}

QString BizBarChart::groupLabelText(int j, int availableWidth) const {
    // Compact groups narrower than 34 pixels have no room for their label and show their position
    // instead, counted from 1. The tooltip still uses the full label.
    if (_compact && geometryFor(availableWidth).group < 34) return QString::number(j + 1);
    return _labels.value(j);
}

QString BizBarChart::tooltipText(int j) const {
    QStringList lines{_labels.value(j)};
    for (const BizSeriesData& s : _series) {
        const qint64 v = s.at(j);
        // Only zero is left out. A negative amount has no bar but is still listed here.
        if (v == 0) continue;
        lines.append(s.name + QStringLiteral("  ") + (_formatter ? _formatter(v) : bizNum(v)));
    }
    return lines.join(QLatin1Char('\n'));
}

void BizBarChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll bar takes room below the plot only when the groups overflow.
    const bool overflow = _canvas->minimumWidth() > _scroll->width();
    const int bar = overflow ? _scroll->horizontalScrollBar()->sizeHint().height() : 0;
    // The bar's height is added to the area, so the plot keeps its full height: 200 with a bar of
    // 15 becomes 215.
    _scroll->setFixedHeight(_height + bar);
}

// --- BizBarCanvas ---------------------------------------------------------------------------

BizBarCanvas::BizBarCanvas(BizBarChart* chart) : QWidget(chart), _chart(chart) {
    // Without tracking, moves would arrive only while a button is held and hovering would go
    // unnoticed.
    setMouseTracking(true);
    _wait.setSingleShot(true);
    _wait.setInterval(kChartHoverWaitMs);
    // Fires once, 150 ms after the pointer entered a group. The -1 leaves the display time to Qt.
    connect(&_wait, &QTimer::timeout, this, [this] {
        if (_hover >= 0) _show(_hover, _hoverGlobal, -1);
    });
}

int BizBarCanvas::groupAt(double x) const {
    // Uses the canvas width exactly as painting does. With groups of 40, x = 137 gives 85 / 40, so
    // group 2. The gutter and the space beyond the last group give -1.
    const auto g = _chart->geometryFor(width());
    if (x < kChartGutter || g.group <= 0) return -1;
    const int j = int((x - kChartGutter) / g.group);
    return j >= 0 && j < _chart->labels().size() ? j : -1;
}

void BizBarCanvas::_show(int group, const QPoint& global, int msecs) {
    _shown = _chart->tooltipText(group);
    const auto g = _chart->geometryFor(width());
    // The tooltip goes away once the pointer leaves this zone, which is the group's full column
    // rather than its bars. The width is rounded up so that a fractional group is not cut short.
    const QRect zone(int(kChartGutter + group * g.group), 0, int(std::ceil(g.group)), height());
    QToolTip::showText(global, _shown, this, zone, msecs);
}

void BizBarCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (_chart->tapTooltips()) return;
    const int j = groupAt(event->position().x());
    // Moves inside one group change nothing, so they do not restart the wait, and the tip appears
    // where the pointer came in.
    if (j == _hover) return;
    _hover = j;
    _hoverGlobal = event->globalPosition().toPoint();
    // The old group's tip must go at once; the new one waits for the timer, and outside the groups
    // the timer is stopped.
    QToolTip::hideText();
    _shown.clear();
    if (j >= 0) _wait.start();
    else _wait.stop();
}

void BizBarCanvas::mousePressEvent(QMouseEvent* event) {
    if (!_chart->tapTooltips()) return QWidget::mousePressEvent(event);
    const int j = groupAt(event->position().x());
    // A tap shows the tip without the hover wait and for a set 4 seconds, because no pointer
    // movement follows to replace it.
    if (j >= 0) _show(j, event->globalPosition().toPoint(), kChartTapKeepMs);
}

void BizBarCanvas::leaveEvent(QEvent* event) {
    _hover = -1;
    // A wait still running would otherwise show a tip for a pointer that has already left.
    _wait.stop();
    if (!_chart->tapTooltips()) _shown.clear();
    QWidget::leaveEvent(event);
}

void BizBarCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto g = _chart->geometryFor(width());
    const double top = _chart->scaleTop();
    const QFont small = bizFontPx(font(), 10, false);
    p.setFont(small);
    if (_cellTextsWidth != width()) {
        // Cut once per width: eliding is the dearest step of a paint.
        const QFontMetricsF fm(small);
        _cellTexts.clear();
        for (int j = 0; j < _chart->labels().size(); ++j)
            _cellTexts.append(fm.elidedText(_chart->groupLabelText(j, width()), Qt::ElideRight, g.group));
        _cellTextsWidth = width();
    }
    for (double t : BizBarChart::_ticks(_chart->maxValue())) {
        // The number's box is 14 high and centred on the tick, hence the 7. On a plot of 160 with
        // a top of 1000, tick 250 lies at 140, its box starts at 133 and its line is drawn at
        // 140.5, the middle of a pixel row.
        const double rowY = kChartTop + g.plotHeight - t / top * g.plotHeight - 7;
        p.setPen(kChartGrey);
        p.drawText(QRectF(0, rowY, 46, 14), Qt::AlignRight | Qt::AlignVCenter, bizCompact(t));
        p.setPen(QPen(t == 0 ? kChartZeroLine : kChartGridLine, 1));
        p.drawLine(QPointF(kChartGutter, rowY + 7.5), QPointF(kChartGutter + g.plotWidth, rowY + 7.5));
    }
    p.setPen(Qt::NoPen);
    const int n = int(_chart->labels().size());
    const double bottom = kChartTop + g.plotHeight;
    for (int j = 0; j < n; ++j) {
        const QList<QRectF> bars = _chart->barRects(j, width());
        for (int i = 0; i < bars.size(); ++i) {
            if (bars.at(i).isEmpty()) continue;
            p.fillRect(bars.at(i), _chart->series().at(i).color);
        }
        const QRectF cell(kChartGutter + j * g.group, bottom, g.group, kChartLabelRow);
        p.setPen(kChartGrey);
        p.drawText(cell, Qt::AlignCenter, _cellTexts.value(j));
        p.setPen(Qt::NoPen);
    }
}

// --- BizLegend ------------------------------------------------------------------------------

BizLegend::BizLegend(const QList<BizSeriesData>& series, QWidget* parent) : QWidget(parent), _series(series) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets the layout ask for a height by width, as entries that no longer fit wrap onto further
    // lines.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

QList<QRect> BizLegend::entryRects(int width) const {
    // The font must be the one paintEvent uses, or the measured names would not match the drawn
    // ones.
    const QFontMetrics fm(bizFontPx(font(), 12, false));
    constexpr int swatch = 10, gap = 6, between = 14, line = 18;
    QList<QRect> out;
    int x = 0, y = 0;
    for (const BizSeriesData& s : _series) {
        const int w = swatch + gap + fm.horizontalAdvance(s.name);
        // An entry wraps when it would pass the right edge, unless it is first on its line; one
        // wider than the whole legend therefore stays where it is and leaves no blank line. At a
        // width of 200, entries of 90, 90 and 60 start at 0 and 104, and the third moves to y =
        // 18.
        if (x > 0 && x + w > width) {
            x = 0;
            y += line;
        }
        out.append(QRect(x, y, w, line));
        x += w + between;
    }
    return out;
}

int BizLegend::heightForWidth(int width) const {
    const QList<QRect> r = entryRects(std::max(1, width));
    // The last entry is always on the lowest line. QRect's bottom is the last row inside it, so
    // two lines of 18 end at 35 and need a height of 36.
    return r.isEmpty() ? 0 : r.constLast().bottom() + 1;
}

QSize BizLegend::sizeHint() const {
    return QSize(200, heightForWidth(200));
}
QSize BizLegend::minimumSizeHint() const {
    // Based on the current width, so lines that have already wrapped are not squeezed away.
    return QSize(0, heightForWidth(std::max(1, width())));
}

void BizLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(bizFontPx(font(), 12, false));
    const QList<QRect> r = entryRects(width());
    for (int i = 0; i < r.size(); ++i) {
        const QRect e = r.at(i);
        // The 10-pixel square sits 4 below the top of an 18-pixel line. This and the text's offset
        // of 16 must match the swatch and gap used in entryRects.
        p.fillRect(QRect(e.x(), e.y() + 4, 10, 10), _series.at(i).color);
        p.setPen(kChartInk);
        p.drawText(QRect(e.x() + 16, e.y(), e.width() - 16, e.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _series.at(i).name);
    }
}

// --- RfTouchChart ---------------------------------------------------------------------------

namespace {
// A small painted touch mark and the hint text.
class ChartTapHint : public QWidget {
  public:
    explicit ChartTapHint(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("biz-chart-tap-hint"));
        setFixedHeight(18);
    }
    QString text() const { return l10n().tr(QStringLiteral("bizChartTapHint")); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kChartGrey, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7, 9), 5, 5);
        p.setBrush(kChartGrey);
        p.drawEllipse(QPointF(7, 9), 1.6, 1.6);
        p.setFont(bizFontPx(font(), 11, false));
        p.drawText(QRect(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};
} // namespace

RfTouchChart::RfTouchChart(BizBarChart* chart, QWidget* parent) : QWidget(parent), _chart(chart) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The chart becomes a child of this wrapper and is destroyed with it.
    chart->setParent(this);
    column->addWidget(chart);
    _hint = new ChartTapHint(this);
    column->addWidget(_hint);
    // Sets a first state; the window may still change once the wrapper is placed, so resizeEvent
    // decides again.
    _arrange();
}

bool RfTouchChart::hintShown() const {
    // Asks whether the hint was hidden on purpose, which has an answer even before the window is
    // on screen.
    return !_hint->isHidden();
}

void RfTouchChart::_arrange() {
    // Hint and tap mode are switched together, so the hint is offered exactly when a tap works.
    const bool touch = rfTouch(this);
    _hint->setHidden(!touch);
    _chart->setTapTooltips(touch);
}

void RfTouchChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _arrange();
}

// --- BizBarList -----------------------------------------------------------------------------

BizBarList::BizBarList(const QHash<QString, qint64>& amounts, const QColor& color,
                       std::function<QString(const QString&)> label, std::function<void(const QString&)> onTap,
                       const QString& selected, QWidget* parent)
    : QWidget(parent), _rows(kept(amounts)), _color(color), _label(std::move(label)), _onTap(std::move(onTap)),
      _selected(selected) {
    // The total covers the kept rows only. Amounts of zero or less are already gone, so the shares
    // are parts of what is listed.
    QList<qint64> parts;
    for (const Row& r : _rows) parts.append(r.amount);
    _total = bizSum(parts);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setMouseTracking(true);
}

QList<BizBarList::Row> BizBarList::kept(const QHash<QString, qint64>& amounts) {
    QList<Row> out;
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
        if (it.value() > 0) out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
        // Largest first, which barRect relies on when it takes the first row as the maximum. Equal
        // amounts go by id, because a hash has no fixed order and rows could otherwise swap places
        // between builds.
        return a.amount != b.amount ? a.amount > b.amount : a.id < b.id;
    });
    return out;
}

QString BizBarList::shareText(qint64 amount, qint64 total) {
    if (total == 0) return QStringLiteral("—");
    // Turned into a double before multiplying, so large amounts cannot overflow: 250 of 1000 gives
    // "25.0%".
    return QString::number(double(amount) * 100.0 / double(total), 'f', 1) + QLatin1Char('%');
}

double BizBarList::barWidth(double freeWidth, qint64 amount, qint64 max) {
    if (max <= 0) return 3;
    // The largest row fills the free width and small ones keep at least 3 pixels: with 200 free,
    // 250 against a maximum of 1000 is 50 wide.
    return std::max(3.0, freeWidth * double(amount) / double(max));
}

void BizBarList::setTouchForm(bool on) {
    // Called at each resize of an RfBarList, so an unchanged form must not ask for a new layout.
    if (_touch == on) return;
    _touch = on;
    // Rows change between 28 and 48 pixels, so the layout has to ask for the list's height again.
    updateGeometry();
    update();
}

int BizBarList::_rowHeight() const {
    return _touch ? 48 : 28;
}

int BizBarList::heightForWidth(int) const {
    // An empty list keeps one line of 24 for its dash.
    return _rows.isEmpty() ? 24 : int(_rows.size()) * _rowHeight();
}

QSize BizBarList::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

QRect BizBarList::rowRect(int i) const {
    return QRect(0, i * _rowHeight(), width(), _rowHeight());
}

QRectF BizBarList::barRect(int i) const {
    const QRect row = rowRect(i);
    const qint64 max = _rows.isEmpty() ? 0 : _rows.first().amount;
    const qint64 amount = _rows.at(i).amount;
    if (_touch) {
        // In touch form the bar lies below the text and spans the row less 8 pixels at each side.
        // In a row of 48 it runs from 34 to 42, clear of the text line that ends at 28.
        const double w = barWidth(row.width() - 16, amount, max);
        return QRectF(row.x() + 8, row.bottom() - 13, w, 8);
    }
    // In the wide form the bar shares one line with the texts: 120 for the label, 8 of space, 100
    // for the amount and 46 for the share. A row of 500 leaves 226. The columns drawn in
    // paintEvent use the same numbers and must change with them.
    const double free = std::max(0, row.width() - 120 - 8 - 100 - 46);
    return QRectF(row.x() + 120, row.center().y() - 4, barWidth(free, amount, max), 10);
}

QString BizBarList::barTooltip(int i) const {
    const Row& r = _rows.at(i);
    return _label(r.id) + QStringLiteral(" · ") + bizNum(r.amount) + QStringLiteral(" · ") +
           bizPct(double(r.amount), double(_total));
}

void BizBarList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont body = bizFontPx(font(), 13, false);
    const QFont bold = bizFontPx(font(), 13, true);
    const QFont small = bizFontPx(font(), 11, false);
    if (_rows.isEmpty()) {
        p.setPen(kChartGrey);
        p.setFont(body);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
        return;
    }
    for (int i = 0; i < _rows.size(); ++i) {
        const Row& r = _rows.at(i);
        const QRect row = rowRect(i);
        if (r.id == _selected) p.fillRect(row, kChartSelected);
        const QString label = _label(r.id);
        const QString share = shareText(r.amount, _total);
        if (_touch) {
            // Touch rows put the text on a line of its own above the bar, inside the same 8-pixel
            // margins.
            const QRect line(row.x() + 8, row.y() + 6, row.width() - 16, 22);
            int x = line.x();
            if (r.id == _selected) {
                // A funnel in the list colour marks the filtering category.
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(_color);
                const QPointF funnel[] = {{double(x), line.y() + 5.0}, {x + 12.0, line.y() + 5.0},
                                          {x + 7.5, line.y() + 11.0}, {x + 7.5, line.y() + 17.0},
                                          {x + 4.5, line.y() + 15.0}, {x + 4.5, line.y() + 11.0}};
                p.drawPolygon(funnel, 6);
                // The label starts after the marker and loses the same 18 pixels, so the amount
                // and share stay in place.
                x += 18;
            }
            p.setFont(bold);
            const int amountW = QFontMetrics(bold).horizontalAdvance(bizNum(r.amount));
            // The label gets what the amount and the 50 pixels for the share leave over. In a row
            // of 360 with an amount 60 wide that is 351 - 8 - 8 - 60 - 50 = 225. The amount is
            // measured in bold because it is drawn in bold.
            const int labelW = std::max(0, line.right() - x - 8 - amountW - 50);
            p.setFont(body);
            p.setPen(kChartInk);
            p.drawText(QRect(x, line.y(), labelW, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(body).elidedText(label, Qt::ElideRight, labelW));
            p.setFont(bold);
            p.drawText(QRect(x + labelW + 8, line.y(), amountW, line.height()), Qt::AlignRight | Qt::AlignVCenter,
                       bizNum(r.amount));
            p.setFont(small);
            p.setPen(kChartGrey);
            p.drawText(QRect(line.right() - 50, line.y(), 50, line.height()), Qt::AlignRight | Qt::AlignVCenter, share);
        } else {
            p.setFont(body);
            p.setPen(kChartInk);
            // Cut at 116 of the 120 pixels before the bar, so a long label does not touch it.
            p.drawText(QRect(row.x(), row.y(), 116, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(body).elidedText(label, Qt::ElideRight, 116));
            p.setFont(bold);
            p.drawText(QRect(row.right() - 46 - 100, row.y(), 100, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                       bizNum(r.amount));
            p.setFont(small);
            p.setPen(kChartGrey);
            p.drawText(QRect(row.right() - 46, row.y(), 46, row.height()), Qt::AlignRight | Qt::AlignVCenter, share);
        }
        p.fillRect(barRect(i), _color);
    }
}

void BizBarList::mouseReleaseEvent(QMouseEvent* event) {
    const int i = int(event->position().y()) / _rowHeight();
    // Rows have equal height, so dividing finds the row: y = 60 is the third row at 28 and the
    // second at 48. The space below the rows and a list without a tap handler do nothing.
    if (event->button() == Qt::LeftButton && i >= 0 && i < _rows.size() && _onTap) _onTap(_rows.at(i).id);
}

bool BizBarList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !_touch) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < _rows.size(); ++i)
            if (barRect(i).contains(help->pos())) {
                // The bar's rectangle is passed along, so the tip closes when the pointer leaves
                // the bar.
                QToolTip::showText(help->globalPos(), barTooltip(i), this, barRect(i).toAlignedRect());
                return true;
            }
        QToolTip::hideText();
        // Away from the bars the event is ignored, which lets Qt offer it to the parent widget.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void RfBarList::resizeEvent(QResizeEvent* event) {
    BizBarList::resizeEvent(event);
    // A list narrower than 520 takes the touch form even in a wide window, as in a side column,
    // because the fixed columns would leave little for the bars. The choice depends on widths
    // alone, so the change of height it causes cannot switch it back.
    setTouchForm(rfTouch(this) || width() < 520);
}

} // namespace zelvora
