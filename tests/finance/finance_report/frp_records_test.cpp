/*
 * Tests the value types a finance report is made of: FrpLine, which sorts entries into booked,
 * forecast and planned lists, FrpTotals, which sums lines, and figures derived by FrpReport. Lines
 * and reports hold pointers to entries, so the entries are declared first and outlive them. Income
 * and expense come from booked entries alone; forecast and planned amounts carry a sign and join
 * them only in the expected result. Sums stop at the limits of qint64.
 */
#include "finance/finance_report/frp_test_env.h"

#include <limits>

namespace zelvora::test {
namespace {

using FrpRecords = FrpEnglish;

TEST_F(FrpRecords, LineValuesComeFromItsThreeLists) {
    const FinanceEntry in = frpEntry("in", "2025-04-01", "income", 500);
    const FinanceEntry out = frpEntry("out", "2025-04-03", "expense", 120);
    FinanceEntry noKind = frpEntry("nk", "2025-04-02", "", 30);
    noKind.receipts = QStringList{QStringLiteral("r.png")};
    const FinanceEntry fc = frpEntry("fc", "2025-04-09", "expense", 40, "rent", "forecast");
    const FinanceEntry plan = frpEntry("pl", "2025-05-01", "income", 70, "rent", "recur_plan");
    FrpLine line;
    line.dim = QStringLiteral("category");
    for (const FinanceEntry* e : FrpEntries{&in, &out, &noKind, &fc, &plan}) line.place(e);
    EXPECT_EQ(frpIds(line.actual), (QStringList{"in", "out", "nk"}));
    EXPECT_EQ(frpIds(line.fc), QStringList{"fc"});
    EXPECT_EQ(frpIds(line.plan), QStringList{"pl"});
    EXPECT_EQ(line.income(), 500);
    EXPECT_EQ(line.expense(), 150) << "an empty kind is an expense";
    EXPECT_EQ(line.net(), 350);
    EXPECT_EQ(line.gross(), 650);
    EXPECT_EQ(line.forecast(), -40);
    EXPECT_EQ(line.recurring(), 70);
    // This is 380: forecast and recurring already carry their sign, so both are added.
    EXPECT_EQ(line.expected(), 500 - 40 + 70 - 150);
    EXPECT_EQ(line.amount(), 350);
    // The latest day over all three lists, here that of the planned entry.
    EXPECT_EQ(line.date(), QStringLiteral("2025-05-01"));
    EXPECT_EQ(line.receiptsWith(), 1);
    // Counts out and the entry without a kind; the forecast expense is left out.
    EXPECT_EQ(line.expenseCount(), 2);
    EXPECT_EQ(frpIds(line.all()), (QStringList{"in", "out", "nk", "fc", "pl"}));
    const struct {
        const char* measure;
        qint64 want;
    } measures[] = {{"gross", 650}, {"income", 500}, {"expense", 150}, {"net", 350}, {"odd", 350}};
    // An unknown measure falls back to net.
    for (const auto& m : measures) EXPECT_EQ(frpMeasure(line.actual, QString::fromLatin1(m.measure)), m.want) << m.measure;
}

TEST_F(FrpRecords, ZeroLinesAndChanges) {
    const FinanceEntry planOnly = frpEntry("p", "2025-05-01", "expense", 9, "rent", "recur_plan");
    FrpLine plans;
    plans.place(&planOnly);
    EXPECT_EQ(plans.income(), 0);
    EXPECT_EQ(plans.expense(), 0);
    EXPECT_FALSE(plans.isZero()) << "a line of planned occurrences only";

    FrpLine empty;
    EXPECT_TRUE(empty.isZero());
    EXPECT_EQ(empty.change(), std::nullopt);
    EXPECT_EQ(empty.date(), QString());
    // A last-year value of 0 differs from none: change then has a result, though the line still
    // counts as zero.
    empty.lastYear = 0;
    EXPECT_TRUE(empty.isZero());
    EXPECT_EQ(empty.change(), 0) << "a last-year value of 0 gives a change of the amount";
    // The change is 0 - (-4) = 4, and a past value alone keeps the line from counting as zero.
    empty.lastYear = -4;
    EXPECT_FALSE(empty.isZero());
    EXPECT_EQ(empty.change(), 4);

    FrpLine opening;
    // An edge line has no entries here and still must not count as zero.
    opening.dim = QStringLiteral("opening");
    EXPECT_TRUE(opening.isEdge());
    EXPECT_FALSE(opening.isZero());
}

TEST_F(FrpRecords, OfEntrySortsTheEntryBySource) {
    const FinanceEntry fc = frpEntry("fc", "2025-04-09", "income", 4, "rent", "forecast");
    const FinanceEntry plan = frpEntry("pl", "2025-04-09", "income", 4, "rent", "recur_plan");
    // Source recur is treated as booked, unlike recur_plan.
    const FinanceEntry booked = frpEntry("b", "2025-04-09", "income", 4, "rent", "recur");
    const struct {
        const FinanceEntry* e;
        int actual, fc, plan;
    } cases[] = {{&fc, 0, 1, 0}, {&plan, 0, 0, 1}, {&booked, 1, 0, 0}};
    for (const auto& c : cases) {
        const FrpLine line = FrpLine::ofEntry(*c.e, QStringLiteral("g"));
        EXPECT_EQ(line.key, c.e->id);
        EXPECT_EQ(line.dim, QStringLiteral("entry"));
        EXPECT_EQ(line.group, QStringLiteral("g"));
        // Compares pointers: the line refers to the caller's entry and holds no copy, so the entry
        // must outlive it.
        EXPECT_EQ(line.entry, c.e);
        EXPECT_EQ(line.measure, QStringLiteral("net"));
        EXPECT_EQ(std::tuple(line.actual.size(), line.fc.size(), line.plan.size()),
                  std::tuple(qsizetype(c.actual), qsizetype(c.fc), qsizetype(c.plan)))
            << c.e->id.toStdString();
    }
}

TEST_F(FrpRecords, TotalsAddLinesAndEdgesOnlyCount) {
    const FinanceEntry in = frpEntry("in", "2025-04-01", "income", 500);
    FinanceEntry out = frpEntry("out", "2025-04-03", "expense", 120);
    out.receipts = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    const FinanceEntry plan = frpEntry("pl", "2025-05-01", "expense", 70, "rent", "recur_plan");
    FrpLine a;
    a.measure = QStringLiteral("gross");
    a.place(&in);
    a.place(&plan);
    a.lastYear = 90;
    FrpLine b;
    b.place(&out);
    // Holds the same entry as the first line, which would double the income to 1000 if edges added
    // their amounts.
    FrpLine edge;
    edge.dim = QStringLiteral("closing");
    edge.place(&in);
    FrpTotals t;
    EXPECT_EQ(t.valueOf(QStringLiteral("lastYear")), std::nullopt);
    for (const FrpLine* l : {&a, &b, &edge}) t.add(*l);
    EXPECT_EQ(t.lines, 3);
    // Counts in, out and the edge's in; the planned entry is left out.
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.income, 500);
    EXPECT_EQ(t.expense, 120);
    EXPECT_EQ(t.recurring, -70);
    // Each line adds its own measure: gross 500 from the first, net -120 from the second.
    EXPECT_EQ(t.amount, 500 - 120);
    // Two files on one entry count as one entry with receipts.
    EXPECT_EQ(t.receiptsWith, 1);
    EXPECT_EQ(t.expenseCount, 1);
    EXPECT_TRUE(t.hasLastYear);
    // change is 380 - 90 = 290 and expected is 500 - 120 - 70 = 310; memo and share have no total.
    const struct {
        const char* column;
        std::optional<qint64> want;
    } cells[] = {{"count", 3},     {"income", 500},   {"expense", 120},          {"net", 380},
                 {"amount", 380},  {"lastYear", 90},  {"change", 290},           {"forecast", 0},
                 {"recurring", -70}, {"expected", 310}, {"memo", std::nullopt}, {"share", std::nullopt}};
    for (const auto& c : cells) EXPECT_EQ(t.valueOf(QString::fromLatin1(c.column)), c.want) << c.column;
}

TEST_F(FrpRecords, HugeAmountsStopAtTheLimitsInsteadOfWrapping) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const FinanceEntry a = frpEntry("a", "2025-04-01", "income", kMax);
    const FinanceEntry b = frpEntry("b", "2025-04-02", "income", kMax);
    const FinanceEntry c = frpEntry("c", "2025-04-02", "expense", std::numeric_limits<qint64>::min());
    FrpLine line;
    for (const FinanceEntry* e : {&a, &b, &c}) line.place(e);
    // kMax + kMax would overflow, which is undefined for signed integers, so the sum stays at
    // kMax.
    EXPECT_EQ(line.income(), kMax);
    EXPECT_EQ(line.expense(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(line.net(), kMax);
    // Negating the smallest qint64 would give kMax + 1, so turning the sign also has to stop at
    // the limit.
    EXPECT_EQ(_signed(c), kMax);
}

TEST_F(FrpRecords, RunwayAndReceiptFiles) {
    // Runway is closing over the monthly expense: 1800 / (300 / 3) = 18. It is empty without
    // expenses or months, and a balance of 0 or less gives 0.0.
    const struct {
        qint64 expense, closing;
        int months;
        std::optional<double> want;
    } cases[] = {{0, 500, 3, std::nullopt}, {300, 1800, 3, 18.0}, {300, 0, 3, 0.0}, {300, -50, 3, 0.0},
                 {300, 1800, 0, std::nullopt}, {10, 1, 1, 0.1}};
    for (const auto& c : cases) {
        FrpReport r;
        r.expense = c.expense;
        r.closing = c.closing;
        r.months = c.months;
        EXPECT_EQ(r.runway(), c.want) << c.expense << " " << c.closing << " " << c.months;
    }
    FinanceEntry x = frpEntry("x", "2025-04-01", "expense", 1);
    x.receipts = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    FinanceEntry y = frpEntry("y", "2025-04-01", "income", 1);
    y.receipts = QStringList{QStringLiteral("c")};
    FrpReport r;
    r.entries = {&x, &y};
    // Files are counted, not entries, and on incomes too: 2 + 1.
    EXPECT_EQ(r.receiptFiles(), 3);
}

} // namespace
} // namespace zelvora::test
