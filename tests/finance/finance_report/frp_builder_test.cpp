/*
 * Builds finance reports from small hand-made stores and checks their windows, balances, groups,
 * lines and totals. A test fills an FrpSource, sets FrpOptions and hands both to
 * buildFinanceReport with a fixed time, then reads the returned FrpReport. Windows follow faith
 * years, here starting on 2025-03-20 and 2026-03-20, and the end date is the first day outside.
 * The last two tests go wider: one pushes extreme values through each report type, the other
 * checks over random stores that the report's sums agree with each other.
 */
#include "finance/finance_report/frp_test_env.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"

#include <limits>
#include <random>

namespace zelvora::test {
namespace {

using FrpBuilder = FrpEnglish;

// A fixed clock keeps the expected dates independent of the day the tests run. January 2026 still
// lies in faith year 182, so "thisYear" runs from 2025-03-20 up to, but not including, 2026-03-20.
const QDateTime kFrpNow(QDate(2026, 1, 15), QTime(9, 0));

// Leaves from and to unset, so a "custom" range made here is open at both ends until a test fills
// them in.
FrpOptions frpBuildOptions(const char* type, const char* range = "thisYear") {
    FrpOptions o;
    o.setType(QString::fromLatin1(type));
    o.range = QString::fromLatin1(range);
    return o;
}

// Keeps the report's order and any repeats, so comparing with a literal list checks sorting and
// membership at once.
QStringList frpGroupKeys(const FrpReport& r) {
    QStringList out;
    for (const FrpGroup& g : r.groups) out.append(g.key);
    return out;
}

QStringList frpLineKeys(const FrpGroup& g) {
    QStringList out;
    for (const FrpLine& l : g.lines) out.append(l.key);
    return out;
}

// An open start is the oldest readable entry date and an open end the day after the newest. With
// no entries at all the window falls back to the current faith year.
TEST_F(FrpBuilder, OpenBoundsCloseFromTheData) {
    FrpSource empty;
    FrpReport r = buildFinanceReport(empty, frpBuildOptions("category", "all"), kFrpNow);
    EXPECT_EQ(std::pair(r.from, r.to), std::pair(QStringLiteral("2025-03-20"), QStringLiteral("2026-03-20")));
    EXPECT_TRUE(r.groups.isEmpty());

    FrpSource src;
    // The entries are out of date order, and "bogus" would sort after all digits as text, so it
    // must be rejected as a date before the newest one is picked.
    src.entries = {frpEntry("b", "2025-06-01", "income", 1), frpEntry("x", "bogus", "income", 1),
                   frpEntry("a", "2024-01-02", "income", 1)};
    r = buildFinanceReport(src, frpBuildOptions("category", "all"), kFrpNow);
    EXPECT_EQ(std::pair(r.from, r.to), std::pair(QStringLiteral("2024-01-02"), QStringLiteral("2025-06-02")));

    // Only a start: the day after the newest entry from it on; without one the next faith year,
    // and when that is not after the start, a faith year after the start.
    FrpOptions custom = frpBuildOptions("category", "custom");
    custom.from = QStringLiteral("2024-06-01");
    r = buildFinanceReport(src, custom, kFrpNow);
    EXPECT_EQ(std::pair(r.from, r.to), std::pair(QStringLiteral("2024-06-01"), QStringLiteral("2025-06-02")));
    // No entry is dated 2025-07-01 or later, so the end is 2026-03-20, where faith year 183
    // starts.
    custom.from = QStringLiteral("2025-07-01");
    r = buildFinanceReport(src, custom, kFrpNow);
    EXPECT_EQ(r.to, QStringLiteral("2026-03-20"));
    // 2026-03-20 lies before this start and would turn the window round, hence the end one faith
    // year on, 2027-04-01.
    custom.from = QStringLiteral("2026-04-01");
    r = buildFinanceReport(src, custom, kFrpNow);
    EXPECT_EQ(std::pair(r.from, r.to), std::pair(QStringLiteral("2026-04-01"), QStringLiteral("2027-04-01")));
}

// The opening balance is the stored 1000 plus those entries before 2025-03-20 that pass the kind
// filter: 1000 - 70 = 930 for expenses, 1000 + 500 = 1500 for income. If earlier entries were not
// filtered, both would be 1430.
TEST_F(FrpBuilder, KindFilterFollowsIntoTheOpeningBalance) {
    FrpSource src;
    src.openingBalance = 1000;
    src.entries = {frpEntry("in", "2025-04-01", "income", 50), frpEntry("old-out", "2024-05-01", "", 70),
                   frpEntry("old-in", "2024-05-01", "income", 500)};
    FrpOptions o = frpBuildOptions("detail");
    o.kind = QStringLiteral("expense");
    const FrpReport r = buildFinanceReport(src, o, kFrpNow);
    EXPECT_EQ(r.opening, 930) << "only the earlier expense, an empty kind among them";
    EXPECT_EQ(r.income, 0);
    // Either no group or a first group without lines is accepted; what matters is that the income
    // entry does not show.
    EXPECT_TRUE(r.groups.isEmpty() || r.groups[0].lines.isEmpty());
    o.kind = QStringLiteral("income");
    EXPECT_EQ(buildFinanceReport(src, o, kFrpNow).opening, 1500);
}

// The start 2025-04-10 falls inside month 0182-02, which begins on 2025-04-08. The line stands for
// the month, but its entries are still cut at the start: the one of 2025-04-09 goes into the
// opening balance, not into the line.
TEST_F(FrpBuilder, PeriodLinesBeginWithTheWholeMonthOfTheStart) {
    FrpSource src;
    src.entries = {frpEntry("in", "2025-04-12", "income", 5), frpEntry("before", "2025-04-09", "income", 7)};
    FrpOptions o = frpBuildOptions("period", "custom");
    o.from = QStringLiteral("2025-04-10");
    // Month 0182-03 starts on 2025-04-27, so this end brings in a second line although no entry
    // falls in it.
    o.to = QStringLiteral("2025-04-30");
    const FrpReport r = buildFinanceReport(src, o, kFrpNow);
    ASSERT_EQ(r.groups.size(), 1);
    ASSERT_EQ(frpLineKeys(r.groups[0]), (QStringList{"0182-02", "0182-03"}));
    EXPECT_EQ(frpIds(r.groups[0].lines[0].actual), QStringList{"in"}) << "the entry before the start is left out";
    EXPECT_EQ(r.opening, 7);
}

// A forecast takes the plans into its end balance: 100 - 30 + 5 = 75. A period report may include
// the same plans, but its end balance stays at the 100 already booked.
TEST_F(FrpBuilder, ForecastBalancesAddPlansPeriodBalancesDoNot) {
    FrpSource src;
    src.entries = {frpEntry("in", "2026-01-02", "income", 100)};
    src.upcoming = {frpEntry("p1", "2026-01-20", "expense", 30, "rent", "recur_plan"),
                    frpEntry("p2", "2026-02-10", "income", 5, "rent", "recur_plan")};
    const FrpReport forecast = buildFinanceReport(src, frpBuildOptions("forecast"), kFrpNow);
    EXPECT_EQ(forecast.endBalance, 75);
    EXPECT_EQ(forecast.plannedCount, 2);
    FrpOptions period = frpBuildOptions("period");
    // This switch lets plans into a period report. They add up with their sign in the recurring
    // total, -30 + 5 = -25, which stays 0 when the switch is off.
    period.includeRecurPlan = true;
    const FrpReport p = buildFinanceReport(src, period, kFrpNow);
    EXPECT_EQ(p.endBalance, 100);
    EXPECT_TRUE(p.plannedIncluded);
    EXPECT_EQ(p.totals.recurring, -25);
    EXPECT_EQ(buildFinanceReport(src, frpBuildOptions("period"), kFrpNow).totals.recurring, 0) << "plans off";
    // The chart counts income plans as expected money as well.
    qint64 forecastSum = 0, recurringSum = 0;
    // The income plan p2 is in both sums: as the 5 of the forecast and within -30 + 5 of the
    // recurring one. Adding the two series together would count it twice.
    for (const FrpBucket& b : forecast.buckets) {
        forecastSum += b.forecast;
        recurringSum += b.recurring;
    }
    EXPECT_EQ(std::pair(forecastSum, recurringSum), std::pair(qint64(5), qint64(-25)));
}

// Without entries, groups can come from the window alone. Faith year 182 gives one group with 19
// month lines, while types that group by what the entries hold have nothing to show.
TEST_F(FrpBuilder, EmptyStoreGivesTheWindowsGroups) {
    const FrpSource empty;
    const struct {
        const char* type;
        // Hiding zero lines empties the period report, its group included, but keeps the opening
        // and closing lines of the cashflow report.
        bool hideZero;
        QStringList groups;
        int lines;
    } cases[] = {{"period", false, {"0182"}, 19},         {"period", true, {}, 0},
                 {"forecast", false, {"0182"}, 19},       {"yoy", false, {"0182"}, 19},
                 {"cashflow", false, {"opening", "closing"}, 2}, {"cashflow", true, {"opening", "closing"}, 2},
                 {"category", false, {}, 0},             {"fund", false, {}, 0},
                 {"receipts", false, {}, 0},             {"recurring", false, {}, 0},
                 {"detail", false, {}, 0}};
    for (const auto& c : cases) {
        FrpOptions o = frpBuildOptions(c.type);
        o.hideZero = c.hideZero;
        const FrpReport r = buildFinanceReport(empty, o, kFrpNow);
        EXPECT_EQ(frpGroupKeys(r), c.groups) << c.type << " " << c.hideZero;
        EXPECT_EQ(r.totals.lines, c.lines) << c.type << " " << c.hideZero;
        EXPECT_EQ(r.closing, 0) << c.type;
    }
}

// An entry is grouped by the third field of its account, so facc-z joins "bank". An id without an
// account, "gone", lands in "other", and an empty id forms the last group. The loan account has no
// entries and so gets no group.
TEST_F(FrpBuilder, FundGroupsAndLinesFollowTheAccountsOrder) {
    FrpSource src;
    src.fundAccounts = {{QStringLiteral("card"), {}, QStringLiteral("card")},
                        {QStringLiteral("loan"), {}, QStringLiteral("loan")},
                        {QStringLiteral("bank"), {}, QStringLiteral("bank")},
                        {QStringLiteral("facc-z"), QStringLiteral("Z"), QStringLiteral("bank")},
                        {QStringLiteral("facc-a"), QStringLiteral("A"), QStringLiteral("crypto")}};
    // The entries differ in id and account alone, so the expected order cannot come from date or
    // amount.
    const auto fund = [](const char* id, const char* account) {
        FinanceEntry e = frpEntry(id, "2025-05-01", "expense", 1);
        e.fundAccount = QString::fromLatin1(account);
        return e;
    };
    // facc-z comes before bank here, yet the bank group must list bank first, as the account list
    // does.
    src.entries = {fund("1", ""), fund("2", "facc-a"), fund("3", "gone"), fund("4", "facc-z"), fund("5", "bank"),
                   fund("6", "card")};
    const FrpReport r = buildFinanceReport(src, frpBuildOptions("fund"), kFrpNow);
    EXPECT_EQ(frpGroupKeys(r), (QStringList{"card", "bank", "other", "crypto", ""}));
    EXPECT_EQ(frpLineKeys(r.groups[1]), (QStringList{"bank", "facc-z"}));
}

// A series is placed by its origin's date or, when the origin is not in the store, by its earliest
// entry. Here "gone" counts from 2025-05-01 and so precedes "o" of 2025-06-01.
TEST_F(FrpBuilder, RecurringSeriesSortByTheirOriginOrFirstDate) {
    FrpSource src;
    FinanceEntry origin = frpEntry("o", "2025-06-01", "expense", 10, "rent");
    origin.repeat = QStringLiteral("monthly");
    FinanceEntry posted = frpEntry("p", "2025-06-20", "expense", 10, "rent", "recur");
    posted.seriesId = QStringLiteral("o");
    FinanceEntry orphan = frpEntry("q", "2025-05-01", "expense", 3, "rent", "recur");
    orphan.seriesId = QStringLiteral("gone");
    FinanceEntry later = frpEntry("q2", "2025-09-01", "expense", 3, "rent", "recur");
    later.seriesId = QStringLiteral("gone");
    // Has neither a repeat rule nor a series, so it gets no group, although its date is the
    // earliest.
    const FinanceEntry plain = frpEntry("x", "2025-04-01", "expense", 3, "rent");
    // later stands ahead of orphan: taking the first entry found instead of the earliest would
    // date "gone" 2025-09-01 and swap the groups.
    src.entries = {later, posted, origin, orphan, plain};
    // The plan names its origin through seriesId, which puts it into group "o" once
    // includeRecurPlan is on.
    src.upcoming = {[] {
        FinanceEntry plan = frpEntry("rp-o-9", "2026-02-01", "expense", 10, "rent", "recur_plan");
        plan.seriesId = QStringLiteral("o");
        return plan;
    }()};
    FrpOptions o = frpBuildOptions("recurring");
    FrpReport r = buildFinanceReport(src, o, kFrpNow);
    EXPECT_EQ(frpGroupKeys(r), (QStringList{"gone", "o"}));
    EXPECT_EQ(frpLineKeys(r.groups[1]), (QStringList{"o", "p"}));
    o.includeRecurPlan = true;
    r = buildFinanceReport(src, o, kFrpNow);
    EXPECT_EQ(frpLineKeys(r.groups[1]), (QStringList{"o", "p", "rp-o-9"}));
    // The plan alone counts as recurring; the posted entry p, also 10, is booked money.
    EXPECT_EQ(r.groups[1].totals.recurring, -10);
}

TEST_F(FrpBuilder, BadEntriesNeverStopAReport) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    FrpSource src;
    // With the balance already at the maximum, adding any income would overflow a plain 64-bit
    // sum, which is undefined behaviour in C++.
    src.openingBalance = kMax;
    FinanceEntry huge = frpEntry("h", "2025-04-01", "income", kMax);
    FinanceEntry huge2 = frpEntry("h2", "2025-04-02", "income", kMax);
    // The minimum has no positive counterpart in 64 bits, so plain negation of this amount would
    // overflow as well.
    FinanceEntry low = frpEntry("l", "2025-04-03", "gift", std::numeric_limits<qint64>::min());
    FinanceEntry longText = frpEntry("t", "2025-04-04", "expense", 1, "");
    longText.category = QString(20000, QChar(u'가'));
    longText.memo = QString(50000, QLatin1Char('m')) + QStringLiteral("  ");
    FinanceEntry weird = frpEntry("w", "0000-00-00", "expense", 1);
    FinanceEntry empty = frpEntry("e", "", "", 1);
    FinanceEntry future = frpEntry("f", "9999-12-31", "income", 1);
    src.entries = {future, huge, huge2, low, longText, weird, empty};
    for (const QString& type : frpTypeIds())
        for (const char* range : {"all", "thisYear", "lastYear", "last12m", "custom"})
            for (const char* gran : {"month", "year"}) {
                FrpOptions o;
                o.setType(type);
                // "custom" has no from or to here, so both of its bounds are open.
                o.range = QString::fromLatin1(range);
                o.gran = QString::fromLatin1(gran);
                const FrpReport r = buildFinanceReport(src, o, kFrpNow);
                for (const FrpGroup& g : r.groups) {
                    // The texts are thrown away: the point is that label, display form and raw
                    // form return for each line and column.
                    frpGroupLabel(r, g);
                    for (const FrpLine& l : g.lines)
                        for (const QString& id : frpColumnIds()) {
                            frpCell(r, g, l, id);
                            frpCell(r, g, l, id, true);
                        }
                }
                EXPECT_LE(r.buckets.size(), 30) << type.toStdString() << range << gran;
                EXPECT_GE(r.months, 1);
            }
    FrpOptions all = frpBuildOptions("detail", "all");
    const FrpReport r = buildFinanceReport(src, all, kFrpNow);
    EXPECT_EQ(r.income, kMax) << "saturated, not wrapped";
    // The dates "" and "0000-00-00" would sort first as text, but they are no dates and so do not
    // set the start.
    EXPECT_EQ(r.from, QStringLiteral("2025-04-01"));
    // The day after 9999-12-31 no longer sorts after the start as text: the end falls back to a
    // faith year after the start.
    EXPECT_EQ(r.to, QStringLiteral("2026-04-01"));
    FrpOptions cat = frpBuildOptions("category", "all");
    const FrpReport c = buildFinanceReport(src, cat, kFrpNow);
    ASSERT_EQ(c.groups.size(), 2);
    EXPECT_EQ(c.groups[1].key, QStringLiteral("expense")) << "every kind but income is an expense";
    // The category of 20000 characters comes back uncut.
    EXPECT_EQ(frpCell(c, c.groups[1], c.groups[1].lines[0], QStringLiteral("category")).size(), 20000);
}

// A store of random entries and options: whatever they hold, the report adds up.
TEST_F(FrpBuilder, RandomStoresAddUp) {
    // The fixed seed repeats the same draws on each run, so a failing round can be reproduced.
    std::mt19937 rng(20260115);
    // Gives 0 to n - 1 and needs n of at least 1, because the distribution's lower bound must not
    // exceed its upper one. A condition like !pick(4) holds about one time in four.
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const QStringList kinds = {"income", "expense", "", "gift"};
    const QStringList cats = {"rent", "food", "salary", "gift", "huququllah"};
    const QStringList funds = {"", "bank", "card", "facc-x", "gone"};
    const QStringList ranges = {"all", "thisYear", "lastYear", "last12m", "custom"};
    // With up to 1699 days added, dates run from 2022-01-01 to 2026-08-27, so entries can fall
    // before, in and after a window.
    const QDate base(2022, 1, 1);
    for (int round = 0; round < 60; ++round) {
        FrpSource src;
        src.openingBalance = pick(5000) - 2500;
        src.fundAccounts = {{QStringLiteral("card"), {}, QStringLiteral("card")},
                            {QStringLiteral("bank"), {}, QStringLiteral("bank")},
                            {QStringLiteral("facc-x"), QStringLiteral("X"), QStringLiteral("cash")}};
        // Even rounds hold readable dates alone and can demand that nothing is skipped; odd rounds
        // break about one date in six.
        const bool allParse = round % 2 == 0;
        const int n = pick(80);
        for (int i = 0; i < n; ++i) {
            FinanceEntry e;
            e.id = QStringLiteral("e%1").arg(i);
            // The broken form, such as "2025-13-x", contains an x that no real date has, and the
            // check on skipped entries relies on it.
            e.date = allParse || pick(6) ? bizDate(base.addDays(pick(1700))) : QStringLiteral("2025-1%1-x").arg(pick(9));
            e.kind = kinds[pick(kinds.size())];
            e.category = cats[pick(cats.size())];
            // Amounts run from -1000 to 98999, so negative ones occur, while sums stay far from
            // overflow and the checks below can use plain + and -.
            e.amount = pick(100000) - 1000;
            e.fundAccount = funds[pick(funds.size())];
            e.accountId = pick(2) ? QStringLiteral("a1") : QString();
            if (!pick(4)) e.receipts = QStringList{QStringLiteral("r")};
            // The else keeps an entry from being both the origin of a series and a member of e0.
            if (!pick(8)) e.repeat = QStringLiteral("weekly");
            else if (!pick(8)) e.seriesId = QStringLiteral("e0");
            e.source = pick(10) ? QStringLiteral("manual") : QStringLiteral("recur");
            src.entries.prepend(e);
        }
        for (int i = 0; i < pick(10); ++i) {
            FinanceEntry p = frpEntry("", "", "expense", pick(500));
            p.id = QStringLiteral("rp-e0-%1").arg(i);
            p.date = bizDate(QDate(2026, 1, 16).addDays(pick(365)));
            p.kind = kinds[pick(2)];
            p.seriesId = QStringLiteral("e0");
            p.source = QStringLiteral("recur_plan");
            src.upcoming.append(p);
        }
        FrpOptions o;
        o.setType(frpTypeIds()[pick(frpTypeIds().size())]);
        o.setYoyBy(pick(2) ? QStringLiteral("period") : QStringLiteral("category"));
        o.range = ranges[pick(ranges.size())];
        // from and to are drawn independently, so the end may lie before the start.
        o.from = pick(3) ? bizDate(base.addDays(pick(1700))) : QString();
        o.to = pick(3) ? bizDate(base.addDays(pick(1700))) : QString();
        o.gran = pick(2) ? QStringLiteral("month") : QStringLiteral("year");
        o.kind = QStringList{"both", "income", "expense"}[pick(3)];
        o.includeRecurPlan = pick(2);
        o.hideZero = pick(2);
        // Both draws can give the same category, so a filter with a duplicate is tried too.
        if (!pick(3)) o.categories = QStringList{cats[pick(cats.size())], cats[pick(cats.size())]};
        if (!pick(4)) o.funds = QStringList{funds[pick(funds.size())]};
        if (!pick(5)) o.accounts = QStringList{QStringLiteral("a1")};
        const QDateTime now(QDate(2026, 1, 15).addDays(pick(30)), QTime(12, 0));

        const FrpReport r = buildFinanceReport(src, o, now);
        // Adds the round and its options to the message of any failure below.
        SCOPED_TRACE("round " + std::to_string(round) + " " + o.toJson().dump());
        // Rebuilds the totals from the lines, which catches a line that is shown but not counted,
        // or counted but not shown.
        FrpTotals sum;
        for (const FrpGroup& g : r.groups)
            for (const FrpLine& l : g.lines) sum.add(l);
        EXPECT_EQ(std::tuple(r.totals.lines, r.totals.count, r.totals.income, r.totals.expense, r.totals.amount,
                             r.totals.recurring, r.totals.lastYear),
                  std::tuple(sum.lines, sum.count, sum.income, sum.expense, sum.amount, sum.recurring, sum.lastYear));
        // Group totals are summed on their own, as they could drift from their lines while the
        // report's totals stay right.
        qint64 groupsIncome = 0, groupsExpense = 0;
        for (const FrpGroup& g : r.groups) {
            groupsIncome = bizAdd(groupsIncome, g.totals.income);
            groupsExpense = bizAdd(groupsExpense, g.totals.expense);
        }
        EXPECT_EQ(std::pair(groupsIncome, groupsExpense), std::pair(r.totals.income, r.totals.expense));
        EXPECT_EQ(r.closing, r.opening + r.income - r.expense);
        // Reaches the net by another road, from the entries themselves, with everything but income
        // taken as minus.
        qint64 inWindow = 0;
        for (const FinanceEntry* e : r.entries) inWindow += frpIsIncome(*e) ? e->amount : -e->amount;
        EXPECT_EQ(r.income - r.expense, inWindow);
        EXPECT_EQ(r.entryCount, r.entries.size());
        // Rows whose date is no date count nowhere, so every road to the end balance meets.
        if (!r.buckets.isEmpty()) {
            EXPECT_EQ(r.buckets.last().balance, r.closing);
        }
        // Forecast is left out because its end balance adds the plans.
        if (o.type == QLatin1String("detail") || o.type == QLatin1String("cashflow") ||
            (o.type == QLatin1String("period"))) {
            EXPECT_EQ(r.endBalance, r.closing);
        }
        // An entry left out by a filter or by the window must not turn up among the skipped ones.
        for (const FinanceEntry* e : r.skipped) EXPECT_TRUE(e->date.contains(QLatin1Char('x'))) << e->date.toStdString();
        if (allParse) {
            EXPECT_TRUE(r.skipped.isEmpty());
        }
    }
}

} // namespace
} // namespace zelvora::test
