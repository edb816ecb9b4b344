/*
 * Checks the report table through its model's cells, through the view's widths, spans, clicks and
 * scrolling, and through colour and width functions that need no widget. Reports come from
 * frpUiReport and go to an FrpTableModel or an FrpReportTable, whose keys, texts and colours are
 * then compared. Fixed row numbers rest on the key or date order that the same test expects. Where
 * layout matters, the widget is shown and the event loop run before anything is measured. The last
 * test writes pictures and asserts nothing beyond saving them.
 */
#include "finance/finance_report/frp_ui_env.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_cells.h"
#include "ui/biz/frp_report_table.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

namespace zelvora::test {
namespace {

using FrpTable = FrpScreens;

// Expected for a negative balance, for an expense line without receipts and for the missing group
// of a receipts report.
const QColor kTableAlert(0xB9, 0x1C, 0x1C);

// Keys are read from column 0 in row order, so the position of a key in this list is also its
// model row.
QStringList frpTableKeys(const FrpTableModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out.append(m.index(r, 0).data(FrpTableModel::KeyRole).toString());
    return out;
}

// A variant without a value turns into an empty string, so an expected empty text holds for a
// blank cell and for one without data alike.
QString frpTableText(const FrpTableModel& m, int row, int column) {
    return m.index(row, column).data(Qt::DisplayRole).toString();
}

TEST_F(FrpTable, WidthsStretchTheFirstStretchColumnOrScroll) {
    const QStringList catIncome = {QStringLiteral("category"), QStringLiteral("income")};
    // The income column keeps 116 and category takes the rest, 800 - 116 = 684. At 200 the rest
    // would be 84, less than the 150 that category keeps, so the widths add up to 266 and overrun
    // the room.
    EXPECT_EQ(FrpReportTable::columnWidths(catIncome, 800), (QList<int>{684, 116}));
    EXPECT_EQ(FrpReportTable::columnWidths(catIncome, 200), (QList<int>{150, 116}));
    const QStringList memoLast = {QStringLiteral("period"), QStringLiteral("income"), QStringLiteral("memo")};
    // The period column comes first but does not stretch: it holds 104, and memo gets 500 - 104 -
    // 116 = 280.
    EXPECT_EQ(FrpReportTable::columnWidths(memoLast, 500), (QList<int>{104, 116, 280}));
    const QStringList figures = {QStringLiteral("count"), QStringLiteral("net")};
    EXPECT_EQ(FrpReportTable::columnWidths(figures, 900), (QList<int>{64, 116})) << "nothing stretches";

    const FrpReport r = frpUiReport({frpUiEntry("a", "2025-04-08", "income", 5, "salary")}, "category", catIncome);
    FrpReportTable wide(r, QStringLiteral("USD"), {});
    wide.resize(800, 300);
    wide.show();
    QApplication::processEvents();
    // Measured against the viewport and not the 800 of the resize, since a frame or a vertical
    // scroll bar takes its part of the widget.
    EXPECT_EQ(wide.tableWidth(), wide.viewport()->width());
    EXPECT_EQ(wide.columnWidth(0), wide.viewport()->width() - 116);
    FrpReportTable narrow(r, QStringLiteral("USD"), {});
    narrow.resize(200, 300);
    narrow.show();
    QApplication::processEvents();
    EXPECT_EQ(narrow.tableWidth(), 266);
    EXPECT_GT(narrow.horizontalScrollBar()->maximum(), 0) << "it scrolls sideways, the header with it";
    // 266 pixels of content in a viewport of at most 200 leave 66 or more to scroll, so 40 is not
    // clamped. The header offset matches it only while the bar counts pixels rather than columns.
    narrow.horizontalScrollBar()->setValue(40);
    EXPECT_EQ(narrow.horizontalHeader()->offset(), 40);
}

TEST_F(FrpTable, GroupsBandsSubtotalsAndTheGrandTotal) {
    // The expense goes in first, yet the income group is expected at row 0 and the expense group
    // at row 3.
    const QList<FinanceEntry> entries = {frpUiEntry("o", "2025-04-09", "expense", 300, "rent"),
                                         frpUiEntry("i", "2025-04-08", "income", 100, "salary")};
    const FrpReport r = frpUiReport(entries, "category");
    FrpTableModel m(r, QStringLiteral("USD"));
    EXPECT_EQ(frpTableKeys(m), (QStringList{"frp-group-0", "frp-row-0", "frp-subtotal-0", "frp-group-1", "frp-row-1",
                                            "frp-subtotal-1", "frp-grand-total"}));
    EXPECT_EQ(frpTableText(m, 0, 0), tr("finIncome"));
    // The meta text is read through a bare role number, so renumbering the model's roles means
    // changing this line too.
    EXPECT_EQ(m.index(0, 0).data(Qt::UserRole + 20).toString(), frpGroupMeta(r.groups[0]));
    EXPECT_EQ(m.index(0, 0).data(FrpTableModel::GroundRole).value<QColor>(), QColor(0x2A, 0x78, 0xD6));
    EXPECT_EQ(m.index(3, 0).data(FrpTableModel::GroundRole).value<QColor>(), QColor(0xD6, 0x3A, 0x3A));
    EXPECT_EQ(frpTableText(m, 2, 0), tr("srp_subtotal"));
    EXPECT_EQ(frpTableText(m, 6, 0), tr("srp_grandTotal"));
    // The 100 is all the income there is, hence 100.0%. Measured against income and expense
    // together, 400, it would be 25.0%.
    EXPECT_EQ(frpTableText(m, 2, 4), QStringLiteral("100.0%")) << "share of a subtotal";
    EXPECT_EQ(frpTableText(m, 6, 2), QStringLiteral("100")) << "grand-total income";

    const FrpReport detail = frpUiReport(entries, "detail");
    FrpTableModel d(detail, QStringLiteral("USD"));
    EXPECT_EQ(frpTableKeys(d), (QStringList{"frp-row-0", "frp-row-1", "frp-grand-total"})) << "no bands, no subtotals";
    FrpReportTable view(detail, QStringLiteral("USD"), {});
    EXPECT_EQ(view.rowOfKey(QStringLiteral("frp-grand-total")), 2);
    // The balance column of the grand total is negative here: red.
    const int balance = int(detail.options.columns.indexOf(QStringLiteral("balance")));
    // 100 of income less 300 of expense leaves -200.
    EXPECT_EQ(frpTableText(d, 2, balance), QStringLiteral("-200"));
    EXPECT_EQ(d.index(2, balance).data(Qt::ForegroundRole).value<QColor>(), kTableAlert);
}

TEST_F(FrpTable, SpanRowsLabelBeforeTheFirstFigure) {
    const QList<FinanceEntry> entries = {frpUiEntry("i", "2025-04-08", "income", 100, "salary")};
    struct Case {
        QStringList columns;
        QStringList wantGrand;
        int span;
    };
    // With date, memo, income the first figure stands at column 2, so the label spans 2. In the
    // second case count is itself a figure at column 0 and leaves the label no room: the cell
    // shows 1, and columnSpan gives 1, Qt's answer for an unspanned cell. Without a figure column
    // the label spans the whole row.
    const Case cases[] = {
        {{"date", "memo", "income"}, {tr("srp_grandTotal"), "", "100"}, 2},
        {{"count", "income"}, {"1", "100"}, 1},
        {{"date", "memo"}, {tr("srp_grandTotal"), ""}, 2},
    };
    for (const Case& c : cases) {
        const FrpReport r = frpUiReport(entries, "detail", c.columns);
        FrpReportTable view(r, QStringLiteral("USD"), {});
        const FrpTableModel& m = *view.reportModel();
        const int grand = m.rowCount() - 1;
        QStringList got;
        for (int col = 0; col < m.columnCount(); ++col) got.append(frpTableText(m, grand, col));
        EXPECT_EQ(got, c.wantGrand) << c.columns.join(',').toStdString();
        EXPECT_EQ(view.columnSpan(grand, 0), c.span) << c.columns.join(',').toStdString();
    }
}

TEST_F(FrpTable, EdgeRowsShowTheirBalanceOrZero) {
    FrpReport r = frpUiReport({frpUiEntry("o", "2025-04-08", "expense", 40)}, "cashflow");
    // The expense of 40 would leave a closing balance of -40. With the balance cleared, the 0
    // expected below can only come from the fallback for an absent value.
    r.groups.last().lines[0].balance.reset();
    FrpTableModel m(r, QStringLiteral("USD"));
    const QStringList keys = frpTableKeys(m);
    // indexOf gives -1 for a missing key, and cells read at row -1 would fail without telling why,
    // so the test stops here.
    ASSERT_TRUE(keys.contains(QStringLiteral("frp-edge-opening")));
    const int opening = int(keys.indexOf(QStringLiteral("frp-edge-opening")));
    const int closing = int(keys.indexOf(QStringLiteral("frp-edge-closing")));
    const int balance = int(r.options.columns.indexOf(QStringLiteral("balance")));
    EXPECT_EQ(frpTableText(m, opening, 0), tr("finOpening"));
    EXPECT_EQ(frpTableText(m, opening, balance), QStringLiteral("0"));
    EXPECT_EQ(frpTableText(m, closing, balance), QStringLiteral("0")) << "no balance shows 0";
    EXPECT_EQ(frpTableText(m, opening, 1), QString());
    EXPECT_EQ(m.index(opening, 0).data(FrpTableModel::GroundRole).value<QColor>(), QColor(0xF1, 0xF5, 0xF9));
}

TEST_F(FrpTable, ProjectedLinesAreTintedAndOnlyPlansReactToATap) {
    // Dated after the report's fixed today, 2026-01-15, and passed as a plan, which also makes
    // frpUiReport switch includeRecurPlan on.
    FinanceEntry plan = frpUiEntry("rp-1", "2026-02-01", "expense", 10, "rent", "recur_plan");
    const FinanceEntry booked = frpUiEntry("b", "2025-04-08", "expense", 5);
    FinanceEntry income = frpUiEntry("in", "2025-04-09", "income", 5);
    FrpReport r = frpUiReport({income, booked}, "detail", {}, {plan});
    // A forecast line, as the builder would place one.
    static const FinanceEntry fc = frpUiEntry("fc", "2026-03-01", "income", 7, "rent", "forecast");
    // The detail lines sit in group 0, so this one becomes row 3, ahead of the grand total. A line
    // reaches its entry through a pointer; static storage keeps fc alive for as long as the report
    // and the view.
    r.groups[0].lines.append(FrpLine::ofEntry(fc, QString()));
    QStringList opened;
    FrpReportTable view(r, QStringLiteral("USD"), [&opened](const FinanceEntry& e) { opened.append(e.id); });
    view.resize(1200, 400);
    view.show();
    QApplication::processEvents();
    const FrpTableModel& m = *view.reportModel();
    const QColor pale(0xF5, 0xF3, 0xFF);
    // By date, rows 0 to 3 are b, in, rp-1 and fc. Row 4 is the grand total and is left out.
    for (int row = 0; row < 4; ++row) {
        const FrpLine* line = m.lineAt(row);
        ASSERT_NE(line, nullptr);
        const bool projected = line->entry->isForecast();
        // A booked line has to give no ground value at all, not merely a neutral colour.
        EXPECT_EQ(m.index(row, 0).data(FrpTableModel::GroundRole).isValid(), projected) << line->key.toStdString();
        if (projected) {
            EXPECT_EQ(m.index(row, 0).data(FrpTableModel::GroundRole).value<QColor>(), pale);
        }
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the table widget.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(m.index(row, 1)).center());
    }
    EXPECT_EQ(opened, (QStringList{"b", "in", "rp-1"})) << "the forecast line does not react";

    const int receipts = int(r.options.columns.indexOf(QStringLiteral("receipts")));
    EXPECT_TRUE(m.index(0, receipts).data(FrpTableModel::BoldRole).toBool()) << "an expense without receipts";
    EXPECT_EQ(m.index(0, receipts).data(Qt::ForegroundRole).value<QColor>(), kTableAlert);
    EXPECT_FALSE(m.index(1, receipts).data(FrpTableModel::BoldRole).toBool()) << "income never";
    EXPECT_FALSE(m.index(2, receipts).data(FrpTableModel::BoldRole).toBool()) << "nor a plan";
    const int kind = int(r.options.columns.indexOf(QStringLiteral("kind")));
    EXPECT_EQ(m.index(0, kind).data(FrpTableModel::DotRole).value<QColor>(), QColor(0xD6, 0x3A, 0x3A));
    EXPECT_EQ(m.index(1, kind).data(FrpTableModel::DotRole).value<QColor>(), QColor(0x2A, 0x78, 0xD6));
    // rp-1 is an expense too, but its dot takes the plan colour instead of the expense colour seen
    // in row 0.
    EXPECT_EQ(m.index(2, kind).data(FrpTableModel::DotRole).value<QColor>(), QColor(0x8B, 0x5C, 0xF6));
}

TEST_F(FrpTable, CellColoursFirstRuleWins) {
    const FinanceEntry out = frpUiEntry("o", "2025-04-08", "expense", 5);
    FinanceEntry withReceipt = out;
    withReceipt.receipts = QStringList{QStringLiteral("r.jpg")};
    const FinanceEntry plan = frpUiEntry("p", "2026-02-01", "income", 9, "rent", "recur_plan");
    FrpLine spend = FrpLine::ofEntry(out, {});
    // Balance and last year's figure are set by hand, which gives both columns a number to judge.
    // The line kept has no lastYear set, and its change cell is expected to stay uncoloured.
    spend.balance = -1;
    spend.lastYear = 10;
    FrpLine kept = FrpLine::ofEntry(withReceipt, {});
    FrpLine planned = FrpLine::ofEntry(plan, {});
    const struct {
        const FrpLine* line;
        const char* column;
        std::optional<QColor> want;
    } cases[] = {
        {&spend, "net", kTableAlert},         {&spend, "change", kTableAlert},      {&spend, "balance", kTableAlert},
        {&spend, "expected", kTableAlert},    {&spend, "receipts", kTableAlert},    {&kept, "receipts", std::nullopt},
        {&kept, "change", std::nullopt},      {&planned, "recurring", QColor(0x7C, 0x3A, 0xED)},
        {&planned, "kind", QColor(0x8B, 0x5C, 0xF6)}, {&planned, "source", QColor(0x8B, 0x5C, 0xF6)},
        {&planned, "receipts", std::nullopt}, {&spend, "memo", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrpReportTable::cellColor(*c.line, QString::fromLatin1(c.column)), c.want) << c.column;
    // Type and key are enough to pick a group colour, so the report stays empty and only its type
    // changes from case to case.
    FrpReport r;
    const struct {
        const char *type, *key;
        QColor want;
    } groups[] = {{"category", "income", QColor(0x2A, 0x78, 0xD6)}, {"yoy", "gift", QColor(0x15, 0x80, 0x3D)},
                  {"cashflow", "opening", QColor(0x0F, 0x76, 0x6E)}, {"receipts", "missing", kTableAlert},
                  {"forecast", "0182", QColor(0x8B, 0x5C, 0xF6)}, {"fund", "bank", QColor(0x47, 0x55, 0x69)},
                  {"detail", "", QColor(0x15, 0x80, 0x3D)}};
    for (const auto& g : groups) {
        r.options.type = QString::fromLatin1(g.type);
        EXPECT_EQ(frpGroupColor(r, QString::fromLatin1(g.key)), g.want) << g.type << " " << g.key;
    }
}

TEST_F(FrpTable, ALongDetailReportPaintsOnlyItsShownRows) {
    QList<FinanceEntry> entries;
    for (int i = 0; i < 20000; ++i) {
        // i % 3 is 0 for every third entry, so 0 is income, 1 and 2 are expenses, and 3 is income
        // again.
        FinanceEntry e = frpUiEntry("", "2025-04-08", i % 3 ? "expense" : "income", 100 + i);
        e.id = QStringLiteral("e%1").arg(i);
        // Offsets 0 to 299 give days from 2025-03-20 to 2026-01-13, which stay before the report's
        // today.
        e.date = bizDate(QDate(2025, 3, 20).addDays(i % 300));
        entries.append(e);
    }
    const FrpReport r = frpUiReport(entries, "detail");
    FrpReportTable view(r, QStringLiteral("USD"), {});
    view.resize(1100, 600);
    view.show();
    QApplication::processEvents();
    (void)view.grab();
    // 20000 lines and the grand total.
    EXPECT_EQ(view.reportModel()->rowCount(), 20001);
    // The two extra rows cover those cut off at the edges. With rows 30 pixels high, for example,
    // this allows 600 / 30 + 2 = 22 rows.
    const int shownCells = (600 / view.verticalHeader()->defaultSectionSize() + 2) * view.reportModel()->columnCount();
    EXPECT_GT(view.reportDelegate()->paintedCells(), 0);
    // The factor of three leaves room for repeated paints by show and grab, while a single paint
    // of all 20001 rows would go far past it. The counter is read before the scrolling below,
    // which paints further cells.
    EXPECT_LE(view.reportDelegate()->paintedCells(), 3 * shownCells);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    // Rows count from 0, so 20000 is the last of 20001. Two pixels up from the bottom keeps the
    // point inside the viewport.
    EXPECT_EQ(view.rowAt(view.viewport()->height() - 2), 20000) << "the grand total at the end";
}

TEST_F(FrpTable, ShotsOfBandsSubtotalsAndRedNegatives) {
    // Expenses of 1450 + 80 = 1530 against income of 900 + 120 = 1020 leave a net of -510, so the
    // pictures have a negative total to show.
    FinanceEntry rent = frpUiEntry("r", "2025-04-08", "expense", 1450, "rent");
    FinanceEntry food = frpUiEntry("f", "2025-05-01", "expense", 80, "food");
    food.receipts = QStringList{QStringLiteral("a.jpg")};
    const FinanceEntry pay = frpUiEntry("p", "2025-04-01", "income", 900, "salary");
    const FinanceEntry gift = frpUiEntry("g", "2025-06-01", "income", 120, "gift");
    for (const char* lang : {"en", "ko"}) {
        // The language is switched before the reports and tables are built, so they are made under
        // it. It stays at ko after the loop, and SetUp puts English back for the next test.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const FrpReport cats = frpUiReport({rent, food, pay, gift}, "category",
                                           {QStringLiteral("category"), QStringLiteral("count"), QStringLiteral("income"),
                                            QStringLiteral("expense"), QStringLiteral("net"), QStringLiteral("share"),
                                            QStringLiteral("receipts")});
        FrpReportTable table(cats, QStringLiteral("KRW"), {});
        table.resize(900, 360);
        frpSaveShot(table, QStringLiteral("fr2_table_category_%1").arg(QString::fromLatin1(lang)));
        const FrpReport flow = frpUiReport({rent, food, pay, gift}, "cashflow");
        FrpReportTable cash(flow, QStringLiteral("KRW"), {});
        cash.resize(900, 420);
        frpSaveShot(cash, QStringLiteral("fr2_table_cashflow_%1").arg(QString::fromLatin1(lang)));
    }
}

} // namespace
} // namespace zelvora::test
