/*
 * Draws a finance chart with two vertical scales: stacked income and forecast bars beside expense
 * bars against the left one, and a balance line against the right one. FrpChartPainter fixes both
 * scales when it is constructed and can then map the buckets to pixels for a given size. FrpChart
 * owns the current painter, the legend and a scroll area; the canvas inside paints through that
 * painter and asks the chart for its hover text. New data arrives through setData(), which swaps
 * the painter and rebuilds the legend and canvas width only if something changed.
 */
#include "ui/biz/frp_chart.h"

#include "services/finance/biz_format.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_ui.h"
#include "ui/common/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

const QColor kFrcIncome(0x2A, 0x78, 0xD6);
const QColor kFrcExpense(0xD6, 0x3A, 0x3A);
const QColor kFrcViolet(0x8B, 0x5C, 0xF6);
const QColor kFrcTeal(0x0F, 0x76, 0x6E);
const QColor kFrcZero(0xCB, 0xD5, 0xE1);
const QColor kFrcGrid(0xEE, 0xF2, 0xF6);
// Left and right margin add up to 100, a sum written out as a plain number in barsOf(), paint(),
// plotWidthFor(), _layoutCanvas() and zoneAt(). Change them together, or bars, labels and hover
// zones drift apart.
constexpr double kFrcLeft = 48, kFrcRight = 52, kFrcMinColumn = 30;

// A negative forecast counts too: it turns on the legend entry and tooltip line although barsOf()
// draws a forecast bar only for values above 0.
bool frcAnyForecast(const QList<FrpBucket>& buckets) {
    for (const FrpBucket& b : buckets)
        if (b.forecast != 0) return true;
    return false;
}

// Top corners rounded, bottom square.
QPainterPath frcBar(const QRectF& r, double radius) {
    // The radius must not exceed half the bar's width, or the two corners would cross; paint()
    // ensures this by passing at most half of it.
    QPainterPath path;
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

QString frcBalanceLabel(double v) {
    // The sign is put in front by hand as a true minus (U+2212), so bizCompact() only sees the
    // positive amount.
    return v < 0 ? QString(QChar(0x2212)) + bizCompact(-v) : bizCompact(v);
}

// A swatch of the legend: a square or a line, with its label.
QWidget* frcLegendEntry(const QColor& color, bool line, const QString& text, QWidget* parent) {
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* swatch = new QLabel(entry);
    QPixmap pm(line ? QSize(14, 3) : QSize(10, 10));
    // A new pixmap holds undefined pixels; without this fill they would show around the rounded
    // corners.
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pm.size())), line ? 1.5 : 2, line ? 1.5 : 2);
        p.fillPath(path, color);
    }
    swatch->setPixmap(pm);
    swatch->setFixedSize(pm.size());
    auto* label = new QLabel(text, entry);
    label->setFont(bizFontPx(label->font(), 12, false));
    row->addWidget(swatch);
    row->addWidget(label);
    return entry;
}

} // namespace

double frpBarMax(const QList<FrpBucket>& buckets, bool showForecast) {
    double m = 0;
    for (const FrpBucket& b : buckets) {
        // Forecast stacks on income while expense stands alone. Income 100, forecast 50 and
        // expense 120 give 150 with the forecast shown and 120 without it. The balance is left out
        // because it has its own scale.
        double up = double(b.income);
        if (showForecast && b.forecast > 0) up += double(b.forecast);
        m = std::max({m, up, double(b.expense)});
    }
    return m;
}

QList<double> IvrFlowPainter::ticks(double max) {
    return BizBarChart::_ticks(max);
}

QList<double> frpBalanceTicks(double lo, double hi) {
    // Zero is always pulled into the range, so the right scale shows where the balance changes
    // sign.
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    // Written as a negated comparison so that a NaN range also ends here, along with the flat
    // range of all-zero balances.
    if (!(hi - lo > 0)) return {0, 1};
    const QList<double> t = IvrFlowPainter::ticks(hi - lo);
    const double step = t.size() >= 2 ? t[1] - t[0] : 1;
    QList<double> out;
    // Both ends are widened to whole steps. With a step of 50, a range of -30 to 100 gives -50, 0,
    // 50, 100. The extra half step in the loop bound keeps rounding errors from losing the last
    // tick.
    const double first = std::floor(lo / step) * step, last = std::ceil(hi / step) * step;
    for (double v = first; v <= last + step / 2; v += step) out.append(v);
    return out;
}

// --- painter -----------------------------------------------------------------------------------

FrpChartPainter::FrpChartPainter(QList<FrpBucket> buckets, bool showForecast, QFont style)
    : _buckets(std::move(buckets)), _showForecast(showForecast && frcAnyForecast(_buckets)), _style(std::move(style)) {
    _amountTicks = IvrFlowPainter::ticks(frpBarMax(_buckets, _showForecast));
    // Bar heights are divided by this value, so a chart without amounts uses 1 instead of 0.
    _amountTop = _amountTicks.constLast() == 0 ? 1 : _amountTicks.constLast();
    double lo = 0, hi = 0;
    // Read through a const view: a write access would detach the list from the report's.
    const QList<FrpBucket>& all = _buckets;
    for (int i = 0; i < all.size(); ++i) {
        const double b = double(all[i].balance);
        lo = i == 0 ? b : std::min(lo, b);
        hi = i == 0 ? b : std::max(hi, b);
    }
    const QList<double> balances = frpBalanceTicks(lo, hi);
    // The outer ticks become the ends of the scale, which leaves every balance point between them.
    _balanceLow = balances.constFirst();
    _balanceHigh = balances.constLast();
    if (_balanceHigh == _balanceLow) _balanceHigh = _balanceLow + 1;
}

bool FrpChartPainter::shouldRepaint(const FrpChartPainter& old) const {
    // Compares the shared data pointer, not the buckets. An untouched copy of the same list counts
    // as unchanged; a separately built list with equal values causes one extra repaint.
    const bool sameList = old._buckets.constData() == _buckets.constData() && old._buckets.size() == _buckets.size();
    return !(sameList && old._showForecast == _showForecast && old._style == _style);
}

// The anchor is the vertical middle of the text. Horizontally it is the right end, the centre or,
// by default, the left end, depending on the alignment. Font and pen stay changed afterwards, so
// paint() sets its own pen before the line.
void FrpChartPainter::_text(QPainter& p, const QString& text, const QPointF& anchor, qreal maxWidth,
                            Qt::Alignment align, const QColor& color) const {
    QFont f = _style;
    f.setPointSizeF(10.5);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(color);
    const QFontMetricsF fm(f);
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max<qreal>(maxWidth, 0));
    const qreal w = fm.horizontalAdvance(shown);
    qreal x = anchor.x();
    if (align & Qt::AlignRight) x -= w;
    else if (align & Qt::AlignHCenter) x -= w / 2;
    // drawText() expects the baseline: with height 14 and ascent 11, an anchor at 50 puts it at
    // 54.
    p.drawText(QPointF(x, anchor.y() - fm.height() / 2 + fm.ascent()), shown);
}

FrpChartPainter::Bars FrpChartPainter::barsOf(int i, const QSizeF& size) const {
    Bars out;
    const double h = size.height(), pw = size.width() - 100, ph = h - 30, y0 = h - 20;
    const int n = int(_buckets.size());
    // Empty rectangles stand for "no bar", both here and for zero amounts below; callers test them
    // with isEmpty().
    if (n == 0 || i < 0 || i >= n) return out;
    const double s = pw / n;
    // Each half of a column gets one bar, 3 to 16 px wide. At width 400 with 3 buckets a column is
    // 100 px, the formula gives 34 and the limit 16; the first centre is x 98, with income at 81
    // to 97 and expense at 99 to 115.
    const double b = std::clamp((0.7 * s - 2) / 2, 3.0, 16.0);
    const double x = kFrcLeft + i * s + s / 2;
    const FrpBucket& k = _buckets[i];
    const auto yOf = [&](double v) { return y0 - v / _amountTop * ph; };
    if (k.income > 0) out.income = QRectF(QPointF(x - 1 - b, yOf(double(k.income))), QPointF(x - 1, y0));
    if (_showForecast && k.forecast > 0) {
        // The forecast starts 2 px above the income bar, or on the base line when there is no
        // income.
        const double bottom = k.income < 1 ? y0 : out.income.top() - 2;
        // At least 1.5 px high, because the 2 px gap would otherwise swallow a small forecast.
        // Negative income counts as 0 here.
        const double top = std::min(yOf(double(std::max<qint64>(k.income, 0) + k.forecast)), bottom - 1.5);
        out.forecast = QRectF(QPointF(x - 1 - b, top), QPointF(x - 1, bottom));
    }
    if (k.expense > 0) out.expense = QRectF(QPointF(x + 1, yOf(double(k.expense))), QPointF(x + 1 + b, y0));
    // Measured from the low end of the balance scale, not from zero. On a scale of -50 to 100 over
    // 200 px, a balance of 0 lies about 67 px above the base line.
    out.balance = QPointF(x, y0 - (double(k.balance) - _balanceLow) / (_balanceHigh - _balanceLow) * ph);
    return out;
}

void FrpChartPainter::paint(QPainter& p, const QSizeF& size) const {
    const int n = int(_buckets.size());
    if (n == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height(), ph = h - 30, pw = w - 100, y0 = h - 20;
    for (double t : _amountTicks) {
        const double y = y0 - t / _amountTop * ph;
        p.fillRect(QRectF(kFrcLeft, y - 0.5, pw, 1), t == 0 ? kFrcZero : kFrcGrid);
        _text(p, bizCompact(t), QPointF(42, y), 42, Qt::AlignRight);
    }
    // The balance scale gets labels only; the grid lines belong to the amounts on the left.
    for (double t : frpBalanceTicks(_balanceLow, _balanceHigh)) {
        const double y = y0 - (t - _balanceLow) / (_balanceHigh - _balanceLow) * ph;
        _text(p, frcBalanceLabel(t), QPointF(kFrcLeft + pw + 6, y), 46, Qt::AlignLeft, kFrcTeal);
    }
    const double s = pw / n;
    // Same formula as in barsOf(); the corner radius relies on both giving the same bar width.
    const double b = std::clamp((0.7 * s - 2) / 2, 3.0, 16.0);
    const double r = std::min(b / 2, 3.0);
    QPolygonF line;
    for (int i = 0; i < n; ++i) {
        const Bars bars = barsOf(i, size);
        // Income keeps a square top when a forecast bar sits on it, so the stack reads as one bar
        // with a rounded end.
        if (!bars.income.isEmpty()) p.fillPath(frcBar(bars.income, bars.forecast.isEmpty() ? r : 0), kFrcIncome);
        if (!bars.forecast.isEmpty()) p.fillPath(frcBar(bars.forecast, r), kFrcViolet);
        if (!bars.expense.isEmpty()) p.fillPath(frcBar(bars.expense, r), kFrcExpense);
        const double x = kFrcLeft + i * s + s / 2;
        _text(p, _buckets[i].label, QPointF(x, h - 10), s - 2, Qt::AlignHCenter);
        // The points are collected and drawn after the loop, so later bars cannot cover the
        // balance line.
        line.append(bars.balance);
    }
    QPen pen(kFrcTeal, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // A single bucket has no line to draw and shows just its dot.
    if (line.size() > 1) p.drawPolyline(line);
    p.setPen(Qt::NoPen);
    p.setBrush(kFrcTeal);
    for (const QPointF& pt : line) p.drawEllipse(pt, 2.6, 2.6);
    p.restore();
}

// --- view --------------------------------------------------------------------------------------

FrpChart::FrpChart(const QList<FrpBucket>& buckets, bool showForecast, int height, QWidget* parent)
    : QWidget(parent), _painter(buckets, showForecast, font()), _height(height) {
    setObjectName(QStringLiteral("frp-chart"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    _legend = new QWidget(this);
    // Constructed on the widget, the layout becomes its own; _buildLegend() fetches it again
    // through layout().
    new FlowLayout(_legend, 14, 6);
    col->addWidget(_legend);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas must keep the width set in _layoutCanvas(); a resizable content widget would be
    // fitted to the viewport and never scroll.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _canvas = new FrpChartCanvas(this);
    _scroll->setWidget(_canvas);
    _scroll->setFixedHeight(height + 14);
    col->addWidget(_scroll);
    _buildLegend();
    _layoutCanvas();
}

double FrpChart::plotWidthFor(double offered, int buckets) {
    // A missing or unusable width is treated as 600. Otherwise each bucket gets at least 30 px: 12
    // buckets in 400 px need 360 instead of the 300 left between the margins, so the chart
    // scrolls.
    if (!std::isfinite(offered) || offered <= 0) offered = 600;
    return std::max(offered - 100, kFrcMinColumn * buckets);
}

void FrpChart::setData(const QList<FrpBucket>& buckets, bool showForecast) {
    FrpChartPainter next(buckets, showForecast, font());
    // The comparison needs the old painter, so it comes before the assignment.
    const bool repaint = next.shouldRepaint(_painter);
    _painter = next;
    if (!repaint) return;
    _buildLegend();
    _layoutCanvas();
    _canvas->update();
}

QString FrpChart::tooltipText(int i) const {
    if (i < 0 || i >= _painter.buckets().size()) return {};
    const FrpBucket& b = _painter.buckets()[i];
    const auto line = [](const char* key, qint64 v) {
        return l10n().tr(QString::fromLatin1(key)) + QStringLiteral("  ") + bizNum(v);
    };
    QStringList lines = {b.label, line("finIncome", b.income), line("finExpense", b.expense),
                         line("finNet", b.income - b.expense)};
    // The forecast flag covers the recurring amount as well: when no bucket has a forecast,
    // neither line appears.
    if (_painter.showForecast()) {
        if (b.forecast != 0) lines.append(line("finForecast", b.forecast));
        if (b.recurring != 0) lines.append(line("finRecurPlanBadge", b.recurring));
    }
    lines.append(line("finBalance", b.balance));
    return lines.join(QLatin1Char('\n'));
}

QStringList FrpChart::legendTexts() const {
    QStringList out;
    // The colour swatches are labels too, but carry no text, and are filtered out by that.
    for (QLabel* l : _legend->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out.append(l->text());
    return out;
}

void FrpChart::_buildLegend() {
    // Direct children only: deleting an entry also deletes its labels, and a recursive list would
    // still hold pointers to them. Deleting at once keeps old entries out of legendTexts().
    for (QWidget* w : _legend->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    QLayout* flow = _legend->layout();
    const auto tr = [](const char* key) { return l10n().tr(QString::fromLatin1(key)); };
    flow->addWidget(frcLegendEntry(kFrcIncome, false, tr("finIncome"), _legend));
    if (_painter.showForecast()) flow->addWidget(frcLegendEntry(kFrcViolet, false, tr("finForecast"), _legend));
    flow->addWidget(frcLegendEntry(kFrcExpense, false, tr("finExpense"), _legend));
    flow->addWidget(frcLegendEntry(kFrcTeal, true, tr("finBalance"), _legend));
}

void FrpChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutCanvas();
}

void FrpChart::_layoutCanvas() {
    const double offered = _scroll->viewport()->width() > 0 ? width() : 600;
    const double plot = plotWidthFor(offered, int(_painter.buckets().size()));
    _canvas->setFixedSize(int(std::ceil(kFrcLeft + plot + kFrcRight)), _height);
    // True only when the minimum column width has won over the space on offer; the half pixel
    // absorbs rounding.
    const bool scrolls = plot > offered - 100 + 0.5;
    _scroll->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

FrpChartCanvas::FrpChartCanvas(FrpChart* chart) : QWidget(chart), _chart(chart) {
    setObjectName(QStringLiteral("frp-chart-canvas"));
    setAutoFillBackground(false);
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    _wait.setSingleShot(true);
    _wait.setInterval(150);
    // The text is fetched when the timer fires, so it reflects the data shown by then.
    connect(&_wait, &QTimer::timeout, this, [this] {
        if (_hover < 0) return;
        _shown = _chart->tooltipText(_hover);
        QToolTip::showText(_hoverGlobal, _shown, this);
    });
}

int FrpChartCanvas::zoneAt(double x) const {
    const int n = int(_chart->painter().buckets().size());
    const double pw = width() - 100;
    if (n == 0 || x < kFrcLeft || x >= kFrcLeft + pw) return -1;
    // With 30 px columns, x 110 falls in bucket 2. The upper limit catches rounding at the right
    // edge.
    return std::min(n - 1, int((x - kFrcLeft) / (pw / n)));
}

void FrpChartCanvas::paintEvent(QPaintEvent*) {
    _chart->_countRepaint();
    QPainter p(this);
    _chart->painter().paint(p, QSizeF(size()));
}

void FrpChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    const int i = zoneAt(event->position().x());
    // Moves within one column change nothing, so the tip appears where the pointer entered it.
    if (i == _hover) return;
    _hover = i;
    _hoverGlobal = event->globalPosition().toPoint();
    QToolTip::hideText();
    _shown.clear();
    // Starting again restarts the 150 ms, so sweeping across columns shows no tip until the
    // pointer stays in one.
    if (i >= 0) _wait.start();
    else _wait.stop();
}

void FrpChartCanvas::leaveEvent(QEvent* event) {
    // Forgetting the column makes a return to the same one count as a change and start the timer
    // again.
    _hover = -1;
    _wait.stop();
    _shown.clear();
    QWidget::leaveEvent(event);
}

} // namespace zelvora
