/*
 * Checks the finance report's chart on three levels: the static scale functions, the painter's
 * geometry and pixels, and the widget around them with its canvas, scroller, legend and tooltip.
 * Hand-made buckets go in, so the expected numbers can be worked out without building a report.
 * Tests that read canvas sizes, scroll ranges or repaint counts first resize and show the widget
 * and let the event loop run, because layout and painting happen there.
 */
#include "finance/finance_report/frp_ui_env.h"
#include "ui/biz/frp_chart.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace zelvora::test {
namespace {

using FrpChartTest = FrpScreens;

// Bucket values are in the order label, income, expense, forecast, recurring, count, balance. The
// balance climbs by 10 per bucket, so n = 3 gives 1000, 1010 and 1020. Each call builds a fresh
// list, which the repaint test relies on.
QList<FrpBucket> sampleChartBuckets(int n, qint64 income = 100, qint64 expense = 50) {
    QList<FrpBucket> out;
    for (int i = 0; i < n; ++i) out.append({QStringLiteral("M%1").arg(i + 1), income, expense, 0, 0, 1, 1000 + 10 * i});
    return out;
}

TEST_F(FrpChartTest, Scales) {
    EXPECT_EQ(IvrFlowPainter::ticks(1000), (QList<double>{0, 250, 500, 750, 1000}));
    // The last tick is the first step at or above the value: 1234 takes steps of 500 and ends at
    // 1500.
    EXPECT_EQ(IvrFlowPainter::ticks(1234), (QList<double>{0, 500, 1000, 1500}));
    EXPECT_EQ(IvrFlowPainter::ticks(0), (QList<double>{0, 1}));
    // Both ends are rounded outwards to a full step, so -300 to 1200 becomes -500 to 1500.
    EXPECT_EQ(frpBalanceTicks(-300, 1200), (QList<double>{-500, 0, 500, 1000, 1500}));
    EXPECT_EQ(frpBalanceTicks(0, 0), (QList<double>{0, 1}));
    EXPECT_EQ(frpBalanceTicks(200, 900), (QList<double>{0, 250, 500, 750, 1000})) << "0 always inside";
    const QList<FrpBucket> b = {{QStringLiteral("a"), 100, 30, 80, 0, 1, 0}, {QStringLiteral("b"), 0, 150, -40, 0, 1, 0}};
    EXPECT_EQ(frpBarMax(b, false), 150);
    // A positive forecast stacks on income, so the first bucket reaches 100 + 80 = 180. The second
    // bucket's forecast of -40 does not lengthen its expense bar of 150, otherwise the result
    // would be 190.
    EXPECT_EQ(frpBarMax(b, true), 180);
    EXPECT_EQ(frpBarMax({}, true), 0);
    const FrpChartPainter zeros(sampleChartBuckets(3, 0, 0), false, QFont());
    EXPECT_EQ(zeros.amountTop(), 1);
    EXPECT_EQ(zeros.amountTicks(), (QList<double>{0, 1})) << "not the quarters of 1";
    EXPECT_EQ(FrpChartPainter(sampleChartBuckets(2, 1000, 0), false, QFont()).amountTicks(), (QList<double>{0, 250, 500, 750, 1000}));
}

TEST_F(FrpChartTest, PlotWidthAndScrolling) {
    // The plot takes the larger of 30 px per bucket and the view width less 100 px of margins. For
    // 600 px, 24 buckets need 720 against 500 available; for 800 px, 12 buckets need 360, so the
    // available 700 wins. An infinite width falls back to 500.
    EXPECT_EQ(FrpChart::plotWidthFor(600, 24), 720);
    EXPECT_EQ(FrpChart::plotWidthFor(600, 40), 1200);
    EXPECT_EQ(FrpChart::plotWidthFor(800, 12), 700);
    EXPECT_EQ(FrpChart::plotWidthFor(std::numeric_limits<double>::infinity(), 3), 500);
    FrpChart chart(sampleChartBuckets(40), false);
    chart.resize(600, 300);
    chart.show();
    QApplication::processEvents();
    // The canvas is the 48 px left margin, 40 buckets of 30 px and the 52 px right margin, 1300 px
    // in a 600 px widget, which is why the scroll bar must have a range.
    EXPECT_EQ(chart.canvas()->width(), 48 + 1200 + 52);
    EXPECT_EQ(chart.canvas()->height(), 230);
    EXPECT_GT(chart.scroller()->horizontalScrollBar()->maximum(), 0);
    chart.scroller()->horizontalScrollBar()->setValue(chart.scroller()->horizontalScrollBar()->maximum());
    frpSaveShot(chart, QStringLiteral("fr2_chart_40_buckets_scrolled"));
    FrpChart fits(sampleChartBuckets(5), false);
    fits.resize(900, 300);
    fits.show();
    QApplication::processEvents();
    EXPECT_EQ(fits.scroller()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // 49 is just inside the plot and width - 53 is just before the right margin, so they hit the
    // first and last of the five buckets. 10 lies in the left margin, which belongs to no bucket.
    EXPECT_EQ(fits.canvas()->zoneAt(48 + 1), 0);
    EXPECT_EQ(fits.canvas()->zoneAt(fits.canvas()->width() - 53), 4);
    EXPECT_EQ(fits.canvas()->zoneAt(10), -1);
}

TEST_F(FrpChartTest, ProjectedSegmentsOnlyWhenPlannedAreShown) {
    QList<FrpBucket> b = {{QStringLiteral("a"), 0, 20, 60, -5, 1, 100}, {QStringLiteral("b"), 100, 0, 40, 0, 1, 200}};
    FrpChart on(b, true);
    const QSizeF size(500, 230);
    const FrpChartPainter::Bars first = on.painter().barsOf(0, size);
    EXPECT_TRUE(first.income.isEmpty());
    // With no income in the bucket the forecast has nothing to stand on and starts at the zero
    // line, 20 px above the bottom edge. In the second bucket it sits on the income bar with a 2
    // px gap.
    EXPECT_DOUBLE_EQ(first.forecast.bottom(), 230 - 20) << "from the zero line";
    const FrpChartPainter::Bars second = on.painter().barsOf(1, size);
    EXPECT_DOUBLE_EQ(second.forecast.bottom(), second.income.top() - 2);
    EXPECT_TRUE(on.legendTexts().contains(tr("finForecast")));
    EXPECT_TRUE(on.tooltipText(0).contains(tr("finForecast") + QStringLiteral("  60")));
    EXPECT_TRUE(on.tooltipText(0).contains(tr("finRecurPlanBadge") + QStringLiteral("  -5")));
    FrpChart off(b, false);
    EXPECT_TRUE(off.painter().barsOf(0, size).forecast.isEmpty());
    EXPECT_FALSE(off.legendTexts().contains(tr("finForecast")));
    // With planned entries off, the bucket's forecast of 40 appears nowhere: four figures remain,
    // and net is 100 - 0 = 100.
    EXPECT_EQ(off.tooltipText(1), QStringLiteral("b\n%1  100\n%2  0\n%3  100\n%4  200")
                                      .arg(tr("finIncome"), tr("finExpense"), tr("finNet"), tr("finBalance")));
    frpSaveShot(on, QStringLiteral("fr2_chart_projected"));
}

TEST_F(FrpChartTest, ASingleBucketDrawsItsBarsAndOneDot) {
    FrpChart chart({{QStringLiteral("only"), 500, 200, 0, 0, 2, 300}}, false);
    QImage img(400, 230, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    chart.painter().paint(p, QSizeF(img.size()));
    p.end();
    const FrpChartPainter::Bars bars = chart.painter().barsOf(0, QSizeF(img.size()));
    // The centre of a bar is sampled because smoothed edges would blend with the white background
    // and miss the exact colour.
    EXPECT_EQ(QColor(img.pixel(bars.income.center().toPoint())), QColor(0x2A, 0x78, 0xD6));
    EXPECT_EQ(QColor(img.pixel(bars.expense.center().toPoint())), QColor(0xD6, 0x3A, 0x3A));
    EXPECT_EQ(QColor(img.pixel(bars.balance.toPoint())), QColor(0x0F, 0x76, 0x6E));
}

TEST_F(FrpChartTest, RepaintsOnlyForANewBucketList) {
    const QList<FrpBucket> buckets = sampleChartBuckets(6);
    // Painters are compared by list identity, not by content. Copies of a QList share their data,
    // so a second painter on the same list needs no repaint, while a new list with equal values
    // does.
    FrpChartPainter a(buckets, false, QFont());
    EXPECT_FALSE(FrpChartPainter(buckets, false, QFont()).shouldRepaint(a)) << "the same list";
    EXPECT_TRUE(FrpChartPainter(sampleChartBuckets(6), false, QFont()).shouldRepaint(a)) << "an equal but new list";
    QFont other;
    other.setPointSize(31);
    EXPECT_TRUE(FrpChartPainter(buckets, false, other).shouldRepaint(a));
    FrpChart chart(buckets, false);
    chart.resize(700, 300);
    chart.show();
    QApplication::processEvents();
    (void)chart.grab();
    // Read after the grab has rendered the widget, so that the first paint is not counted against
    // the setData call below.
    const int before = chart.repaints();
    chart.setData(buckets, false);
    QApplication::processEvents();
    EXPECT_EQ(chart.repaints(), before);
    chart.setData(sampleChartBuckets(7), false);
    (void)chart.grab();
    EXPECT_GT(chart.repaints(), before);
}

} // namespace
} // namespace zelvora::test
