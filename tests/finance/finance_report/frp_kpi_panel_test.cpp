/*
 * Checks the row of seven key figures above the report: how the tiles are laid out at a given
 * width, which small graphic each one shows, how that graphic is scaled, and which tiles repaint
 * when the report changes. The layout and data functions are static and tested without a window.
 * The repaint test shows a real panel and compares paint counters taken before and after a new
 * report is set.
 */
#include "finance/finance_report/frp_ui_env.h"
#include "support/qtry.h"
#include "ui/biz/frp_kpi_panel.h"

#include <QTest>

namespace zelvora::test {
namespace {

using FrpKpiPanelTest = FrpScreens;

TEST_F(FrpKpiPanelTest, ColumnsByWidth) {
    const struct {
        double width;
        int columns;
        double tile;
    } cases[] = {{1301, 8, 153.875}, {1300, 4, 317.5}, {821, 4, 197.75}, {820, 3, 266.6666666666667},
                 {521, 3, 167}, {520, 2, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(FrpKpiPanel::columnsFor(c.width), c.columns) << c.width;
        const QList<QRectF> rects = FrpKpiPanel::tileRects(7, c.width, 100);
        EXPECT_DOUBLE_EQ(rects[0].width(), c.tile) << c.width;
        EXPECT_DOUBLE_EQ(rects[1].left(), c.tile + 10) << c.width;
        // Looks at the first tile of the second row, at 100 + 10 = 110. Eight columns hold all
        // seven tiles in one row, so there the index wraps to 1 and the top is 0.
        EXPECT_DOUBLE_EQ(rects[c.columns % 7].top(), c.columns < 7 ? 110 : 0) << c.width;
    }
}

TEST_F(FrpKpiPanelTest, SparkSeriesAndStrips) {
    FrpReport r;
    r.expense = 40;
    r.expenseCount = 2;
    r.withReceipts = 2;
    r.buckets = {{QStringLiteral("a"), 5, 0, 0, 0, 1, 5}, {QStringLiteral("b"), 0, 3, 0, 0, 1, 2},
                 {QStringLiteral("c"), 2, 40, 0, 0, 1, -36}};
    const QList<IvrKpiTile::Data> d = FrpKpiPanel::tileData(r, QStringLiteral("USD"));
    ASSERT_EQ(d.size(), 7);
    EXPECT_EQ(d[0].spark, (QList<double>{5, 0, 2}));
    EXPECT_TRUE(d[0].sparkBars);
    // Net per bucket is income less expense: 5 - 0, 0 - 3 and 2 - 40.
    EXPECT_EQ(d[2].spark, (QList<double>{5, -3, -38}));
    EXPECT_FALSE(d[2].sparkBars) << "net is a line";
    EXPECT_FALSE(d[3].sparkBars) << "closing is a line";
    EXPECT_TRUE(d[4].sparkBars);
    EXPECT_TRUE(d[5].spark.isEmpty());
    // Two expenses, both with receipts, give a full bar.
    EXPECT_EQ(d[5].ratio, 1.0);
    EXPECT_EQ(IvrKpiTile(d[5]).strip(), IvrKpiTile::Strip::progress);
    EXPECT_EQ(IvrKpiTile(d[0]).strip(), IvrKpiTile::Strip::spark);
    IvrKpiTile::Data flat = d[0];
    flat.spark = {0, 0, 0};
    EXPECT_EQ(IvrKpiTile(flat).strip(), IvrKpiTile::Strip::baseline);
    flat.spark = {9};
    EXPECT_EQ(IvrKpiTile(flat).strip(), IvrKpiTile::Strip::baseline) << "a single bucket";

    // The shares are thousandths of the bar for the filled and the empty part. Neither drops below
    // 1, and a ratio above 1 counts as 1, so 7.0 gives the same pair as 1.0.
    EXPECT_EQ(IvrKpiTile::progressShares(1.0), std::pair(1000, 1));
    EXPECT_EQ(IvrKpiTile::progressShares(0.0), std::pair(1, 1000));
    EXPECT_EQ(IvrKpiTile::progressShares(0.8), std::pair(800, 200));
    EXPECT_EQ(IvrKpiTile::progressShares(7.0), std::pair(1000, 1));
    FrpReport none;
    EXPECT_EQ(FrpKpiPanel::tileData(none, {})[5].ratio, 0.0) << "no expense: an empty bar";
}

TEST_F(FrpKpiPanelTest, SparkGeometry) {
    const QSizeF size(100, 26);
    const IvrSparkPainter line({5, -3, 2}, Qt::blue, false);
    const QList<QPointF> pts = line.linePoints(size);
    ASSERT_EQ(pts.size(), 3);
    // The range is stretched over the height with 1 px kept free at both ends: in 26 px the
    // highest value, 5, lies at y = 1 and the lowest, -3, at y = 25.
    EXPECT_DOUBLE_EQ(pts[1].y(), 25) << "the lowest value sits on the floor";
    EXPECT_DOUBLE_EQ(pts[0].y(), 1);
    EXPECT_DOUBLE_EQ(pts[2].x(), 100);
    const IvrSparkPainter bars({0, 0, 40}, Qt::red, true);
    const QList<QRectF> r = bars.barRects(size);
    // A zero still gets a bar 1.5 px high, so the bucket remains visible.
    EXPECT_DOUBLE_EQ(r[0].height(), 1.5);
    EXPECT_DOUBLE_EQ(r[1].height(), 1.5);
    EXPECT_DOUBLE_EQ(r[2].top(), 1);
    EXPECT_DOUBLE_EQ(r[2].width(), 10) << "held at 10 px";
    // Unlike the chart painter, this one compares the values, so an equal but separate list needs
    // no repaint. Length and order count too.
    EXPECT_FALSE(bars.shouldRepaint(IvrSparkPainter({0, 0, 40}, Qt::red, true)));
    EXPECT_TRUE(bars.shouldRepaint(IvrSparkPainter({0, 0, 41}, Qt::red, true)));
    EXPECT_TRUE(bars.shouldRepaint(IvrSparkPainter({0, 0, 40}, Qt::red, false)));
    EXPECT_TRUE(_sameNums({1, 2}, {1, 2}));
    EXPECT_FALSE(_sameNums({1, 2}, {1, 2, 3}));
    EXPECT_FALSE(_sameNums({1, 2}, {2, 1}));
}

TEST_F(FrpKpiPanelTest, TilesRepaintOnlyWhenTheirFiguresChange) {
    FrpReport r;
    r.income = 100;
    r.buckets = {{QStringLiteral("a"), 100, 0, 0, 0, 1, 100}, {QStringLiteral("b"), 0, 0, 0, 0, 0, 100}};
    FrpKpiPanel panel(r, QStringLiteral("USD"));
    panel.resize(1400, 130);
    panel.show();
    QApplication::processEvents();
    QList<int> before;
    for (IvrKpiTile* t : panel.tiles()) before.append(t->paints());
    // Without a first paint the comparisons below would prove nothing.
    ASSERT_GT(before[0], 0);
    const FrpReport same = r;
    panel.setReport(same, QStringLiteral("USD"));
    QApplication::processEvents();
    for (int i = 0; i < panel.tiles().size(); ++i) EXPECT_EQ(panel.tiles()[i]->paints(), before[i]) << i;
    FrpReport more = r;
    more.expense = 30;
    more.months = 1;
    // Writing to the bucket detaches the copied list, so r keeps its old figures.
    more.buckets[1].expense = 30;
    panel.setReport(more, QStringLiteral("USD"));
    // The repaint may arrive some time after setReport, so this waits for it. The events are then
    // drained, giving a stray paint of another tile the chance to show up in the counters checked
    // next.
    QTRY_VERIFY_WITH_TIMEOUT(panel.tiles()[1]->paints() > before[1], 5000);
    QApplication::processEvents();
    EXPECT_EQ(panel.tiles()[0]->paints(), before[0]) << "income unchanged";
    EXPECT_EQ(panel.tiles()[6]->paints(), before[6]) << "count unchanged";
    EXPECT_EQ(panel.findChild<IvrKpiTile*>(QStringLiteral("frp-kpi-receipts")), panel.tiles()[5]);
}

TEST_F(FrpKpiPanelTest, ShotsAtThreeWidths) {
    FrpReport r;
    r.income = 1580;
    r.expense = 2710;
    r.opening = 2295;
    r.closing = 1165;
    r.months = 16;
    r.entryCount = 19;
    r.expenseCount = 16;
    r.withReceipts = 2;
    for (int i = 0; i < 12; ++i) r.buckets.append({QStringLiteral("m"), (i % 3) * 300, 100 + i * 20, 0, 0, i % 4, 2000 - 70 * i});
    // These widths give 8, 4 and 2 columns, so the seven tiles fill one, two and four rows, and
    // the height has to be asked for per width. The images are for looking at; no figures are
    // compared here.
    for (const int width : {1301, 1300, 520}) {
        FrpKpiPanel panel(r, QStringLiteral("KRW"));
        panel.resize(width, panel.heightForWidth(width));
        frpSaveShot(panel, QStringLiteral("fr2_kpis_%1").arg(width));
    }
}

} // namespace
} // namespace zelvora::test
