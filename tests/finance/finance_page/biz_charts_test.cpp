/*
 * Checks the finance page's charts, lists, tables and split pane, which get their data through
 * constructors and need no database. Geometry is read from the widgets' own calculations and
 * compared with worked numbers, while painting is checked by sampling pixels. Real mouse events
 * confirm that the drawn places react as calculated. Several views change form with the width of
 * their window or their own, so the cases sit on both sides of those limits. Events are processed
 * after showing or resizing, before the new layout is read.
 */
#include "platform/preferences.h"
#include "services/finance/biz_format.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_tables.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Memory preferences keep stored settings out of the tests, and English is fixed because amounts
// and texts are compared literally.
class BizViews : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
};

// Three clearly different opaque colours, since tests below recognise a painted bar by its exact
// pixel colour.
const QColor kViewsIncome(0x2A, 0x78, 0xD6);
const QColor kViewsExpense(0xD6, 0x3A, 0x3A);
const QColor kViewsNet(0x0F, 0x76, 0x6E);

// Labels count from 1 while groups count from 0, so group 0 is "Month 1".
QStringList viewsMonthLabels(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out.append(QStringLiteral("Month %1").arg(i));
    return out;
}

// Given to the charts as their amount formatter, so tooltips read like "USD 1,200".
QString viewsMoney(qint64 v) {
    return bizMoney(v, QStringLiteral("USD"));
}

void saveViewsShot(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().toImage().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"))))
        << name.toStdString();
}

TEST_F(BizViews, AxisTicksStepThroughOneTwoTwoAndAHalfAndFive) {
    // The steps fit a quarter of the maximum, raised to the next 1, 2, 2.5 or 5 times a power of
    // ten. For 1234 that is 308.5, raised to 500, and ticks run until one reaches the maximum:
    // 1500. For 40 the step is 10 and the top is 40 itself. Zero and negative maxima get the scale
    // from 0 to 1.
    const struct {
        double max;
        QList<double> ticks;
    } cases[] = {
        {0, {0, 1}},
        {-250, {0, 1}},
        {1234, {0, 500, 1000, 1500}},
        {40, {0, 10, 20, 30, 40}},
        {100, {0, 25, 50, 75, 100}},
        {7, {0, 2, 4, 6, 8}},
        {1, {0, 0.25, 0.5, 0.75, 1}},
        {19, {0, 5, 10, 15, 20}},
        {2000001, {0, 1000000, 2000000, 3000000}},
    };
    for (const auto& c : cases) {
        const QList<double> got = BizBarChart::_ticks(c.max);
        // Stops on a differing count, as the loop below reads both lists by the same index.
        ASSERT_EQ(got.size(), c.ticks.size()) << c.max;
        for (int i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got.at(i), c.ticks.at(i)) << c.max << " tick " << i;
    }
}

TEST_F(BizViews, AChartOfZerosHasTheUnitScaleNoBarsAndLabelOnlyTooltips) {
    // The expense series has no values at all, which must count like zeros for its three months.
    BizBarChart chart(viewsMonthLabels(3), {{QStringLiteral("Income"), kViewsIncome, {0, 0, 0}},
                                            {QStringLiteral("Expense"), kViewsExpense, {}}},
                      220, viewsMoney, true);
    // The scale ends at 1 instead of 0, so there is still a range to measure bars against.
    EXPECT_DOUBLE_EQ(chart.scaleTop(), 1);
    for (int j = 0; j < 3; ++j) {
        // Bars without a value are still in the list as empty rectangles, so the index in the list
        // stays the index of the series.
        for (const QRectF& bar : chart.barRects(j, 600)) EXPECT_TRUE(bar.isEmpty()) << j;
        EXPECT_EQ(chart.tooltipText(j), QStringLiteral("Month %1").arg(j + 1));
    }
}

TEST_F(BizViews, BarsHaveTheFloorWidthsAndHeightsOfTheirValues) {
    // One series of values: 1 of 1000 is under the floor, 0 and negatives draw nothing.
    BizBarChart single(viewsMonthLabels(5), {{QStringLiteral("Net"), kViewsNet, {1000, 1, 0, -40, 500}}}, 220,
                       viewsMoney, true);
    // Of the height of 220, 40 is taken by the margins, 20 of it above the plot. Bars therefore
    // stand on 200.
    const double plot = 220 - 40;
    // The scale top is 1000, so 500 fills half of the 180, which is 90. The value 1 would be 0.18
    // high and is raised to 1.5 to stay visible.
    const struct {
        int group;
        double height; // 0 for no bar
    } heights[] = {{0, plot}, {1, 1.5}, {2, 0}, {3, 0}, {4, plot / 2}};
    for (const auto& c : heights) {
        // The width is 52 for the axis plus 100 for each of the five groups.
        const QRectF bar = single.barRects(c.group, 52 + 5 * 100).first();
        if (c.height == 0) {
            EXPECT_TRUE(bar.isEmpty()) << c.group;
            continue;
        }
        EXPECT_DOUBLE_EQ(bar.height(), c.height) << c.group;
        EXPECT_DOUBLE_EQ(bar.bottom(), 20 + plot) << c.group;
    }

    // Bars share 72 percent of the group less 2 between neighbours. Three in a group of 100 would
    // get (72 - 4) / 3, about 22.7, and are capped at 18. In a group of 10 they would get about
    // 1.07 and are raised to the floor, 2.5 in a compact chart and 4 in a plain one.
    const struct {
        bool compact;
        int series;
        double group;
        double width;
    } widths[] = {
        {true, 3, 100, 18},                   // capped at 18
        {true, 3, 30, (0.72 * 30 - 4) / 3},   // fits the group
        {true, 3, 10, 2.5},                   // compact floor
        {false, 3, 10, 4},                    // plain floor
        {false, 1, 20, 0.72 * 20},
        {true, 2, 40, (0.72 * 40 - 2) / 2},
    };
    for (const auto& c : widths) {
        QList<BizSeriesData> series;
        for (int i = 0; i < c.series; ++i) series.append({QString::number(i), kViewsIncome, {1}});
        BizBarChart chart(viewsMonthLabels(1), series, 220, viewsMoney, c.compact);
        EXPECT_DOUBLE_EQ(chart.barWidth(c.group), c.width) << c.series << " series, group " << c.group;
    }

    // Three bars of one group sit 2 px apart, centred in the group.
    BizBarChart three(viewsMonthLabels(2), {{QStringLiteral("A"), kViewsIncome, {10, 10}},
                                            {QStringLiteral("B"), kViewsExpense, {10, 10}},
                                            {QStringLiteral("C"), kViewsNet, {10, 10}}},
                      220, viewsMoney, true);
    const QList<QRectF> bars = three.barRects(1, 52 + 200);
    ASSERT_EQ(bars.size(), 3);
    EXPECT_DOUBLE_EQ(bars.at(1).left() - bars.at(0).right(), 2);
    EXPECT_DOUBLE_EQ(bars.at(2).left() - bars.at(1).right(), 2);
    // The middle of the second group: 52 for the axis, 100 for the first group and half of the
    // next.
    EXPECT_DOUBLE_EQ((bars.at(0).left() + bars.at(2).right()) / 2, 52 + 100 + 50);
}

TEST_F(BizViews, NarrowMonthGroupsShowNumbersOrScrollSideways) {
    const QStringList months = viewsMonthLabels(19);
    // The series are shorter than the 19 months; months past their end have no value.
    const QList<BizSeriesData> series{{QStringLiteral("Income"), kViewsIncome, {5, 6, 7}},
                                      {QStringLiteral("Expense"), kViewsExpense, {3}},
                                      {QStringLiteral("Net"), kViewsNet, {2}}};
    BizBarChart compact(months, series, 220, viewsMoney, true);
    BizBarChart plain(months, series, 190, viewsMoney, false);
    // The same 19 groups at 30 and at 40 each, on either side of the point where the compact chart
    // changes from numbers to month names.
    const int narrow = 52 + 19 * 30, wide = 52 + 19 * 40;
    for (int j = 0; j < 19; ++j) {
        EXPECT_EQ(compact.groupLabelText(j, narrow), QString::number(j + 1));
        EXPECT_EQ(compact.groupLabelText(j, wide), months.at(j));
        EXPECT_EQ(plain.groupLabelText(j, narrow), months.at(j));
    }
    EXPECT_FALSE(compact.geometryFor(narrow).scrolls);
    // The plain chart does not squeeze a group below 12 per series plus 16, which is 52 here. That
    // is more than the 30 available, so it scrolls.
    const auto g = plain.geometryFor(narrow);
    EXPECT_TRUE(g.scrolls);
    EXPECT_DOUBLE_EQ(g.group, 3 * 12 + 16);

    // Shown at 400 px the plain chart's plot scrolls; the compact one fits.
    plain.resize(400, 300);
    compact.resize(400, 300);
    plain.show();
    compact.show();
    QApplication::processEvents();
    // The canvas keeps its full width of 52 + 19 * 52 = 1040 inside the 400 wide chart, which is
    // what gives the scroll bar its range.
    EXPECT_EQ(plain.canvas()->width(), 52 + 19 * 52);
    EXPECT_GT(plain.scroller()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(compact.scroller()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(BizViews, TooltipsNameTheSeriesWithAValueAndPaintedBarsCarryTheirColours) {
    BizBarChart chart(viewsMonthLabels(2), {{QStringLiteral("Income"), kViewsIncome, {1200, 0}},
                                            {QStringLiteral("Expense"), kViewsExpense, {0, 800}}},
                      220, viewsMoney, true);
    // The expense of month 1 is 0, so its line is left out instead of showing a zero amount.
    EXPECT_EQ(chart.tooltipText(0), QStringLiteral("Month 1\nIncome  USD 1,200"));
    EXPECT_EQ(chart.tooltipText(1), QStringLiteral("Month 2\nExpense  USD 800"));

    chart.resize(52 + 2 * 150, 300);
    chart.show();
    QApplication::processEvents();
    const QImage img = chart.canvas()->grab().toImage();
    // The bars are calculated for the width the canvas really has, so the sampled points match
    // what was painted.
    const int w = chart.canvas()->width();
    const QRectF income = chart.barRects(0, w).at(0);
    const QRectF expense = chart.barRects(1, w).at(1);
    // Sampled at the centre, away from edges where the colour may be blended with the background.
    EXPECT_EQ(img.pixelColor(income.center().toPoint()), kViewsIncome);
    EXPECT_EQ(img.pixelColor(expense.center().toPoint()), kViewsExpense);
    // Nothing of either colour where group 0's expense bar would stand.
    const QRectF emptySlot = chart.barRects(0, w).at(0).translated(income.width() + 2, 0);
    EXPECT_NE(img.pixelColor(emptySlot.center().toPoint()), kViewsExpense);

    // Hovering a group opens its tooltip after the wait.
    QTest::mouseMove(chart.canvas(), QPoint(52 + 225, 100));
    QTRY_COMPARE_WITH_TIMEOUT(chart.canvas()->shownTooltip(), chart.tooltipText(1), 5000);
    // Positions over the axis, left of 52, belong to no group and give -1.
    EXPECT_EQ(chart.canvas()->groupAt(52 + 10), 0);
    EXPECT_EQ(chart.canvas()->groupAt(20), -1);
}

TEST_F(BizViews, TouchWindowsShowTheTapHintAndOpenTooltipsOnATap) {
    // Touch ends at a width of 900, while the padding already grows from 12 to 18 at 600. Widths
    // from 600 to 899 therefore combine touch with the larger padding.
    const struct {
        int windowWidth;
        bool touch;
        int pad;
    } cases[] = {{400, true, 12}, {599, true, 12}, {600, true, 18}, {899, true, 18}, {900, false, 18}, {1400, false, 18}};
    for (const auto& c : cases) {
        EXPECT_EQ(rfTouchWidth(c.windowWidth), c.touch) << c.windowWidth;
        EXPECT_EQ(rfPadWidth(c.windowWidth), c.pad) << c.windowWidth;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* touchChart = new RfTouchChart(new BizBarChart(viewsMonthLabels(2),
                                                            {{QStringLiteral("Income"), kViewsIncome, {4, 9}}}, 220,
                                                            viewsMoney, true));
        column->addWidget(touchChart);
        window.resize(c.windowWidth, 400);
        window.show();
        QApplication::processEvents();
        // Asked through a widget, the answers must agree with those for the plain number, so the
        // width that counts is the window's.
        EXPECT_EQ(rfTouch(touchChart), c.touch) << c.windowWidth;
        EXPECT_EQ(rfPad(touchChart), c.pad) << c.windowWidth;
        EXPECT_EQ(touchChart->hintShown(), c.touch) << c.windowWidth;
        EXPECT_EQ(touchChart->chart()->tapTooltips(), c.touch) << c.windowWidth;
        if (c.touch) {
            BizBarCanvas* canvas = touchChart->chart()->canvas();
            // Three quarters of the way across the plot is the middle of the second of two groups.
            const int x = 52 + int((canvas->width() - 52) * 0.75);
            QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x, 100));
            // Compared straight after the click, because a tap opens the tooltip without the wait
            // that hovering has.
            EXPECT_EQ(canvas->shownTooltip(), touchChart->chart()->tooltipText(1)) << c.windowWidth;
        }
    }
}

TEST_F(BizViews, TheLegendWrapsItsEntriesLikeWords) {
    BizLegend legend({{QStringLiteral("Income"), kViewsIncome, {}},
                      {QStringLiteral("Expense"), kViewsExpense, {}},
                      {QStringLiteral("Net"), kViewsNet, {}}});
    const QList<QRect> wide = legend.entryRects(1000);
    ASSERT_EQ(wide.size(), 3);
    for (const QRect& r : wide) EXPECT_EQ(r.y(), 0);
    // Just too narrow for the second entry, which must move to the next line as a whole while the
    // first stays.
    const QList<QRect> narrow = legend.entryRects(wide.at(1).right() - 1);
    EXPECT_EQ(narrow.at(0).y(), 0);
    EXPECT_GT(narrow.at(1).y(), 0);
    EXPECT_GT(legend.heightForWidth(10), legend.heightForWidth(1000));
}

TEST_F(BizViews, BarListsKeepPositiveAmountsLargestFirst) {
    // A QHash has no dependable order, so equal amounts need a rule of their own: they are sorted
    // by id, "x" before "y". Zero and negative amounts are left out.
    const struct {
        QHash<QString, qint64> amounts;
        QStringList order;
    } cases[] = {
        {{}, {}},
        {{{QStringLiteral("a"), 0}, {QStringLiteral("b"), -5}}, {}},
        {{{QStringLiteral("a"), 10}, {QStringLiteral("b"), 30}, {QStringLiteral("c"), 0}, {QStringLiteral("d"), 20}},
         {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a")}},
        {{{QStringLiteral("y"), 5}, {QStringLiteral("x"), 5}}, {QStringLiteral("x"), QStringLiteral("y")}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const auto& r : BizBarList::kept(c.amounts)) got.append(r.id);
        EXPECT_EQ(got, c.order);
    }
    EXPECT_EQ(BizBarList::shareText(1, 3), QStringLiteral("33.3%"));
    // A total of 0 gives a dash, as there is nothing to divide by.
    EXPECT_EQ(BizBarList::shareText(5, 0), QStringLiteral("—"));
    // 1 of 1000 in a width of 400 would be 0.4 and is raised to 3; 500 of 1000 gives its true 200.
    EXPECT_DOUBLE_EQ(BizBarList::barWidth(400, 1, 1000), 3);
    EXPECT_DOUBLE_EQ(BizBarList::barWidth(400, 500, 1000), 200);

    // An empty list paints the dash in grey and no bar.
    BizBarList empty({{QStringLiteral("a"), 0}, {QStringLiteral("b"), -1}}, kViewsExpense,
                     [](const QString& id) { return id; }, {}, {});
    empty.resize(600, 40);
    // Looks through the whole picture for the bar colour, so a bar would be noticed wherever it
    // was painted.
    const QImage img = empty.grab().toImage();
    bool red = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) red = red || img.pixelColor(x, y) == kViewsExpense;
    EXPECT_FALSE(red);
    EXPECT_TRUE(empty.rows().isEmpty());
}

TEST_F(BizViews, BarListsSwitchToTouchRowsAndTapTheRowsId) {
    const QHash<QString, qint64> amounts{{QStringLiteral("tithe"), 300}, {QStringLiteral("fund"), 100}};
    // Touch rows appear in a window that counts as touch or in a list narrower than 520. The case
    // with 519 shows the second reason alone, in a wide window.
    const struct {
        int windowWidth;
        int listWidth;
        bool touch;
    } cases[] = {{1400, 600, false}, {1400, 519, true}, {1400, 520, false}, {800, 700, true}};
    for (const auto& c : cases) {
        QWidget window;
        QString tapped;
        // The label is the id in capitals, so a tap that passed on the label instead of the id
        // would be noticed.
        auto* list = new RfBarList(amounts, kViewsIncome, [](const QString& id) { return id.toUpper(); },
                                   [&tapped](const QString& id) { tapped = id; }, QStringLiteral("fund"), &window);
        window.resize(c.windowWidth, 500);
        list->setGeometry(0, 0, c.listWidth, list->heightForWidth(c.listWidth));
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(list->touchForm(), c.touch) << c.windowWidth << "/" << c.listWidth;
        if (c.touch) {
            // Touch rows keep a height of at least 44 so a finger can hit them.
            EXPECT_GE(list->rowRect(0).height(), 44);
        }
        // Touch rows may need another height than the one set before the window was shown, so the
        // list is sized again before its rows are clicked.
        list->resize(c.listWidth, list->heightForWidth(c.listWidth));
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
        EXPECT_EQ(tapped, QStringLiteral("fund"));
        // The amounts 100 and 300 give bars in the same ratio, and the larger one comes first.
        EXPECT_DOUBLE_EQ(list->barRect(1).width() * 3, list->barRect(0).width());
        // 300 of a total of 400 is 75.0 percent. The tooltip uses the label, while the tap uses
        // the id.
        EXPECT_EQ(list->barTooltip(0), QStringLiteral("TITHE · 300 · 75.0%"));
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        EXPECT_EQ(tapped, QStringLiteral("tithe"));
    }
}

// Seven columns of long texts that overflow a phone's width, with 19 rows and a total. An empty
// onRow makes a table without row action, whose rows are lower.
BizTableData viewsWideTable(std::function<void(int)> onRow) {
    BizTableData d;
    d.header = {QStringLiteral("Month"), QStringLiteral("Income"), QStringLiteral("Expense"), QStringLiteral("Net"),
                QStringLiteral("Balance"), QStringLiteral("Opening balance"), QStringLiteral("Goal reached")};
    for (int i = 1; i <= 19; ++i)
        d.rows.append({QStringLiteral("A long faith month name %1").arg(i), bizNum(qint64(i) * 1234567),
                       bizNum(qint64(i) * 7654321), bizNum(qint64(-i) * 99999), bizNum(qint64(i) * 123456789),
                       bizNum(qint64(i) * 987654321), bizPct(double(i), 19)});
    d.total = QStringList{QStringLiteral("Total"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    d.onRow = std::move(onRow);
    return d;
}

TEST_F(BizViews, PhoneTablesFreezeTheirFirstColumnOnlyWhenTheyOverflowBelow700) {
    BizTableData narrowData;
    narrowData.header = {QStringLiteral("Y"), QStringLiteral("N")};
    narrowData.rows = {{QStringLiteral("1"), QStringLiteral("2")}};
    // Width alone does not freeze a column: the small table stays plain at 400 because it fits.
    // The wide one freezes up to 699 and is plain from 700 on, even where it might still overflow.
    const struct {
        bool wideData;
        int width;
        bool frozen;
    } cases[] = {{false, 400, false}, {true, 400, true}, {true, 699, true}, {true, 700, false}, {true, 1400, false}};
    for (const auto& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* table = new RfTable(c.wideData ? viewsWideTable({}) : narrowData);
        column->addWidget(table);
        column->addStretch(1);
        window.resize(c.width, 900);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(table->isFrozen(), c.frozen) << c.width;
        // Exactly one form exists at a time, so plainTable() is null while the table is frozen.
        EXPECT_EQ(table->plainTable() != nullptr, !c.frozen) << c.width;
        if (!c.frozen) continue;
        const QList<int> widths = table->_colWidths();
        // The first column gets the width it needs, but at most 42 percent of the table, 168 of
        // 400, so that the other columns keep room to scroll.
        EXPECT_EQ(table->frozenColumn()->width(), std::min(widths.first(), int(0.42 * table->width()))) << c.width;
        EXPECT_LE(table->frozenColumn()->width(), 0.42 * c.width);
        EXPECT_EQ(table->scroller()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The two grids stand side by side, and their rows line up when both have the same height.
        EXPECT_EQ(table->frozenColumn()->height(), table->scrolledColumns()->height());
        // A header of 32, 19 rows of 34 and a total of 34 make 712.
        EXPECT_EQ(table->frozenColumn()->height(), 32 + 19 * 34 + 34);
        // Month names wider than the frozen column are cut with an ellipsis.
        // Fitted columns never cut their cells.
        const BizTableData wide = viewsWideTable({});
        // The scrolled part is addressed with the column numbers of the whole table, so its first
        // column is 1.
        for (int r = 0; r < wide.rows.size(); ++r)
            for (int col = 1; col < wide.header.size(); ++col)
                EXPECT_EQ(table->scrolledColumns()->shownText(r, col), wide.rows.at(r).at(col)) << r << "," << col;
        // An ellipsis is expected just where the first column needs more than its 42 percent.
        const bool cut = widths.first() > 0.42 * c.width;
        EXPECT_EQ(table->frozenColumn()->shownText(0, 0).endsWith(QChar(0x2026)), cut) << c.width;
    }
}

TEST_F(BizViews, TableRowsRunTheActionFromEitherSideButNotFromHeaderOrTotal) {
    QList<int> taps;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* table = new RfTable(viewsWideTable([&taps](int i) { taps.append(i); }));
    column->addWidget(table);
    window.resize(400, 1200);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(table->isFrozen());
    BizTableGrid* left = table->frozenColumn();
    BizTableGrid* right = table->scrolledColumns();
    // Rows with an action are 42 high instead of 34, and the click positions below are worked out
    // from that.
    EXPECT_EQ(left->bodyHeight(), 42);
    // Below the header of 32, row 2 begins at 32 + 84 = 116, so 121 lies inside it. Both grids
    // must report the same row numbers.
    QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(5, 32 + 42 * 2 + 5));
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(5, 32 + 42 * 7 + 20));
    QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(5, 10));                      // header
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(5, 32 + 42 * 19 + 10));      // total
    EXPECT_EQ(taps, (QList<int>{2, 7}));

    window.resize(1400, 1200);
    QApplication::processEvents();
    ASSERT_FALSE(table->isFrozen());
    // The table has changed to its plain form, so the grid is fetched again and the two from the
    // frozen form are no longer used.
    QTest::mouseClick(table->plainTable()->grid(), Qt::LeftButton, {}, QPoint(5, 32 + 42 * 4 + 5));
    EXPECT_EQ(taps, (QList<int>{2, 7, 4}));
}

TEST_F(BizViews, SplitPaneDragsAreClampedFromTheClampedWidth) {
    // The left width lies between 300 and half of the pane. In a pane of 500 the half is 250,
    // below the minimum, and the minimum wins.
    const struct {
        int stored;
        int width;
        int want;
    } clamps[] = {{380, 1000, 380}, {900, 1000, 500}, {100, 1000, 300}, {380, 500, 300}, {380, 861, 380}};
    for (const auto& c : clamps) EXPECT_EQ(BizSplitPane::clampedLeft(c.stored, c.width), c.want);

    // The widths are kept outside the panes and shared by them, so one left by another pane would
    // replace the 380 expected here.
    BizSplitPane::_widths().clear();
    auto* left = new QWidget;
    left->setMinimumHeight(50);
    auto* header = new QWidget;
    header->setFixedHeight(40);
    auto* right = new QWidget;
    right->setMinimumHeight(50);
    auto pane = std::make_unique<BizSplitPane>(QStringLiteral("finance-ledger"), QList<QWidget*>{left}, header,
                                               QList<QWidget*>{right}, 380);
    pane->resize(1000, 600);
    pane->show();
    QApplication::processEvents();
    ASSERT_TRUE(pane->isSplit());
    EXPECT_EQ(pane->leftWidth(), 380);
    // The first drag asks for 780 and stops at 500. The next starts from that 500 and gives 490 at
    // once; had the surplus been kept, the pointer would first have to travel it back. The third
    // asks for 190 and stops at 300, so the last gives 350.
    const struct {
        int dx;
        int want;
    } drags[] = {{400, 500}, {-10, 490}, {-300, 300}, {50, 350}};
    for (const auto& d : drags) {
        pane->dragBy(d.dx);
        EXPECT_EQ(pane->leftWidth(), d.want) << d.dx;
    }
    // A real drag over the handle, and the width outlives the pane.
    BizSplitHandle* handle = pane->handle();
    const QPoint at = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    // Built by hand so that it carries the left button as held down, which QTest::mouseMove has no
    // argument for.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 0)), handle->mapToGlobal(QPointF(at + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(40, 0));
    // The drag of 40 adds to the 350 left by the last step above.
    EXPECT_EQ(pane->leftWidth(), 390);
    QApplication::processEvents();
    // The box lies in the scroll area's viewport, so the area itself is two parents up.
    EXPECT_EQ(pane->leftBox()->parentWidget()->parentWidget()->width(), 390); // the left scroller
    pane.reset();

    // The same id finds the kept 390, which takes precedence over the 380 passed in.
    auto again = std::make_unique<BizSplitPane>(QStringLiteral("finance-ledger"), QList<QWidget*>{new QWidget},
                                                nullptr, QList<QWidget*>{new QWidget}, 380);
    again->resize(1000, 600);
    again->show();
    QApplication::processEvents();
    EXPECT_EQ(again->leftWidth(), 390);

    // Narrower than 860: one column, the left views in a card above the right ones; back again.
    again->resize(700, 600);
    QApplication::processEvents();
    EXPECT_FALSE(again->isSplit());
    // The handle exists in the split form alone, so a pointer to it must not be kept across a
    // resize.
    EXPECT_EQ(again->handle(), nullptr);
    // Both positions are mapped to the pane, because the boxes need not share a parent.
    EXPECT_LT(again->leftBox()->mapTo(again.get(), QPoint(0, 0)).y(), again->rightBox()->mapTo(again.get(), QPoint(0, 0)).y());
    again->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_TRUE(again->isSplit());
    EXPECT_TRUE(again->leftBox()->isVisible());
    // Leaves no width behind for later tests in the same process.
    BizSplitPane::_widths().clear();
}

TEST_F(BizViews, ChartAndTableShots) {
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    // Expenses go up and down in a cycle of five months, so the net falls below zero at times:
    // month 5 has 1548 - 1640 = -92 and shows no net bar.
    QList<qint64> income, expense, net;
    for (int i = 0; i < 19; ++i) {
        income.append(1000 + i * 137);
        expense.append(800 + (i % 5) * 210);
        net.append(income.last() - expense.last());
    }
    column->addWidget(new RfTouchChart(new BizBarChart(viewsMonthLabels(19),
                                                       {{QStringLiteral("Income"), kViewsIncome, income},
                                                        {QStringLiteral("Expense"), kViewsExpense, expense},
                                                        {QStringLiteral("Net"), kViewsNet, net}},
                                                       220, viewsMoney, true)));
    column->addWidget(new RfBarList({{QStringLiteral("Tithe"), 3000}, {QStringLiteral("Fund"), 1200},
                                     {QStringLiteral("Rent"), 400}},
                                    kViewsExpense, [](const QString& id) { return id; }, {}, QStringLiteral("Fund")));
    column->addWidget(new RfTable(viewsWideTable({})));
    // The same page is drawn twice, so the views must change form on a resize. At 1000 the window
    // is above the touch and freezing limits, and at 400 it is below both.
    page.resize(1000, 1300);
    saveViewsShot(page, QStringLiteral("fb2_views_wide"));
    page.resize(400, 1500);
    saveViewsShot(page, QStringLiteral("fb2_views_narrow"));
}

} // namespace
} // namespace zelvora::test
