/*
 * Covers the calendar arithmetic behind finance reports and the chart buckets built on it. Periods
 * are faith years of 19 months, starting on 20 March in the dates used here, and ranges are
 * half-open, so the end of one is the first day of the next. Dates travel as ISO texts and periods
 * as keys such as 0182-05; unreadable input gives a defined result instead of an error. The bucket
 * tests lay entries over those ranges and carry a running balance.
 */
#include "finance/finance_report/frp_test_env.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_periods.h"

namespace zelvora::test {
namespace {

using FrpPeriods = FrpEnglish;

TEST_F(FrpPeriods, RangesAroundTheFaithYearAndMonthEdges) {
    // want lists the key, the first day and the day after the last, in that order.
    struct Case {
        const char *name, *start, *end, *gran;
        QList<IvrPeriodRange> want;
    };
    // Ranges are whole periods that overlap the window, not cut to it: a start on 10 April yields
    // the month from 8 April. The window's end is exclusive, so ending on 20 March brings in no
    // new year, while ending on 21 March does.
    const Case cases[] = {
        {"1 March to 20 March is month 19 of the year before", "2025-03-01", "2025-03-20", "month",
         {{"0181-19", "2025-03-01", "2025-03-20"}}},
        {"a start on 10 April begins with the month from 8 April", "2025-04-10", "2025-04-28", "month",
         {{"0182-02", "2025-04-08", "2025-04-27"}, {"0182-03", "2025-04-27", "2025-05-16"}}},
        {"month 18 holds the intercalary days up to 1 March", "2025-02-20", "2025-02-27", "month",
         {{"0181-18", "2025-02-06", "2025-03-01"}}},
        {"20 March starts a year", "2025-03-19", "2025-03-21", "month",
         {{"0181-19", "2025-03-01", "2025-03-20"}, {"0182-01", "2025-03-20", "2025-04-08"}}},
        {"years", "2025-03-19", "2025-03-21", "year",
         {{"0181", "2024-03-20", "2025-03-20"}, {"0182", "2025-03-20", "2026-03-20"}}},
        {"end not after start", "2025-04-01", "2025-04-01", "month", {}},
        {"start that is no date", "someday", "2025-04-01", "month", {}},
        {"end that is no date", "2025-04-01", "", "year", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ivrPeriodRanges(QString::fromLatin1(c.start), QString::fromLatin1(c.end), QString::fromLatin1(c.gran)),
                  c.want)
            << c.name;
    // 26 February falls into month 18, whose range ends on 1 March.
    EXPECT_EQ(tePeriodKey(QDate(2025, 2, 26)), QStringLiteral("0181-18"));
}

TEST_F(FrpPeriods, RangesStopAfterSixHundredAndOne) {
    // 200 years of 19 months would be 3,800 ranges; the list stops at 601 and keeps the earliest
    // ones.
    const QList<IvrPeriodRange> months = ivrPeriodRanges(QStringLiteral("1900-01-01"), QStringLiteral("2100-01-01"),
                                                         QStringLiteral("month"));
    ASSERT_EQ(months.size(), 601);
    EXPECT_EQ(months.first().key, QStringLiteral("0056-16"));
    // Neighbours leave no gap and no overlap; ASSERT stops at the first break instead of reporting
    // hundreds.
    for (int i = 1; i < months.size(); ++i) ASSERT_EQ(months[i].first, months[i - 1].endEx) << i;
    EXPECT_EQ(ivrPeriodRanges(QStringLiteral("1500-01-01"), QStringLiteral("2200-01-01"), QStringLiteral("year")).size(), 601);
}

TEST_F(FrpPeriods, KeysShiftByWholeYears) {
    struct Case {
        const char* key;
        int n;
        const char* want;
    };
    // Only the year part moves, and it stays padded to four digits: 0009 + 991 gives 1000. Year 0
    // is not refused, and a key whose year part is no number comes back as it is.
    const Case cases[] = {{"0001-03", -1, "0000-03"}, {"0182", 1, "0183"},   {"0182-19", -2, "0180-19"},
                          {"abc", 5, "abc"},          {"", -1, ""},          {"xy12-01", 1, "xy12-01"},
                          {"0009-01", 991, "1000-01"}};
    for (const Case& c : cases)
        EXPECT_EQ(frpShiftPeriodKey(QString::fromLatin1(c.key), c.n), QString::fromLatin1(c.want)) << c.key << c.n;
}

TEST_F(FrpPeriods, DatesShiftWithinTheirFaithMonth) {
    struct Case {
        const char* date;
        int n;
        const char* want;
    };
    // 10 April 2025 is the third day of month 2, which starts on 8 April in both years, so the
    // date stays. 29 February 2024 is day 24 of month 18, and a year later that month has only 23
    // days, 6 to 28 February 2025. Text that is no date is returned unchanged.
    const Case cases[] = {
        {"2025-04-10", -1, "2024-04-10"},
        // The fifth intercalary day of a leap year has no place in a year of four: the month's last day.
        {"2024-03-01", 1, "2025-03-01"},
        {"2024-02-29", 1, "2025-02-28"},
        {"2025-03-20", 1, "2026-03-20"},
        {"not a date", 1, "not a date"},
        {"", -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_shiftDate(QString::fromLatin1(c.date), c.n), QString::fromLatin1(c.want)) << c.date << " " << c.n;
}

TEST_F(FrpPeriods, MonthsSpanAndMonthCount) {
    // An empty, reversed or unreadable span still counts as one month, so the result can serve as
    // a divisor.
    EXPECT_EQ(_monthsSpan(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-01")), 1);
    EXPECT_EQ(_monthsSpan(QStringLiteral("2025-05-01"), QStringLiteral("2025-04-01")), 1);
    EXPECT_EQ(_monthsSpan(QStringLiteral("x"), QStringLiteral("2025-04-01")), 1);
    EXPECT_EQ(_monthsSpan(QStringLiteral("2025-03-20"), QStringLiteral("2026-03-20")), 19);
    // Months touched are counted, not days: 7 April closes month 1 and 8 April opens month 2.
    EXPECT_EQ(_monthsSpan(QStringLiteral("2025-04-07"), QStringLiteral("2025-04-09")), 2);
    // A window into the future counts the months up to today: 20 March to 15 January is 16 months.
    EXPECT_EQ(frpMonthCount(QStringLiteral("2025-03-20"), QStringLiteral("2026-03-20"), QDate(2026, 1, 15)), 16);
    // This window is wholly in the past, so today does not shorten it and the full 19 months
    // count.
    EXPECT_EQ(frpMonthCount(QStringLiteral("2024-03-20"), QStringLiteral("2025-03-20"), QDate(2026, 1, 15)), 19);
}

TEST_F(FrpPeriods, Labels) {
    EXPECT_EQ(ivrPeriodLabel(QStringLiteral("0182")), QStringLiteral("T.E. 182"));
    EXPECT_EQ(ivrPeriodLabel(QStringLiteral("0182-05")), QStringLiteral("T.E. 182 · Núr"));
    // An unreadable month leaves the name blank but keeps the year and the separator.
    EXPECT_EQ(ivrPeriodLabel(QStringLiteral("0182-xx")), QStringLiteral("T.E. 182 · "));
    EXPECT_EQ(ivrPeriodLabel(QString()), tr("ivr_noDate"));
    EXPECT_EQ(ivrChartLabel(QStringLiteral("0182-05"), QStringLiteral("month"), false), QStringLiteral("Núr"));
    // With true as last argument the label is short, year and month number without leading zeros;
    // year granularity drops the month.
    EXPECT_EQ(ivrChartLabel(QStringLiteral("0182-05"), QStringLiteral("month"), true), QStringLiteral("182·5"));
    EXPECT_EQ(ivrChartLabel(QStringLiteral("0182-05"), QStringLiteral("year"), true), QStringLiteral("182"));
    EXPECT_EQ(ivrChartLabel(QStringLiteral("0182"), QStringLiteral("month"), false), QStringLiteral("182"));
    EXPECT_EQ(ivrChartLabel(QStringLiteral("182"), QStringLiteral("month"), false), QStringLiteral("182"));
    EXPECT_EQ(ivrGranLabel(QStringLiteral("year")), tr("inv_granYear"));
    EXPECT_EQ(ivrGranLabel(QStringLiteral("quarter")), tr("inv_granQuarter"));
    EXPECT_EQ(ivrGranLabel(QStringLiteral("week")), tr("inv_granMonth"));
    // If both texts were the same, the fallback check for week would prove nothing.
    EXPECT_NE(tr("inv_granYear"), tr("inv_granMonth"));
    // Switches the shared service, so it has to come after the checks that expect English.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(ivrChartLabel(QStringLiteral("0182-05"), QStringLiteral("month"), false), QStringLiteral("누르"));
}

TEST_F(FrpPeriods, ByDateKeepsTheOrderEntriesWereMadeOnOneDay) {
    // The store lists newest first: e2 was made after e1 on the same day.
    const FinanceEntry e3 = frpEntry("e3", "2025-05-02", "expense", 1);
    const FinanceEntry e2 = frpEntry("e2", "2025-05-01", "income", 1);
    const FinanceEntry plan = frpEntry("p", "2025-05-01", "income", 1, "rent", "recur_plan");
    const FinanceEntry fc = frpEntry("f", "2025-05-01", "income", 1, "rent", "forecast");
    const FinanceEntry e1 = frpEntry("e1", "2025-05-01", "expense", 1);
    const FinanceEntry bad = frpEntry("bad", "someday", "expense", 1);
    // Booked entries of one day are turned round into the order they were made in, followed by the
    // forecast and planned ones; the entry without a real date goes last.
    const FrpEntries given = {&bad, &e3, &e2, &plan, &fc, &e1};
    EXPECT_EQ(frpIds(_byDate(given)), (QStringList{"e1", "e2", "f", "p", "e3", "bad"}));
    EXPECT_EQ(frpIds(given).first(), QStringLiteral("bad")) << "a new list, the given one untouched";
}

TEST_F(FrpPeriods, BucketsAddPlansToForecastAndRunTheBalanceOverBookedEntries) {
    const FinanceEntry in = frpEntry("in", "2025-03-25", "income", 50);
    // An empty kind is booked as an expense.
    const FinanceEntry out = frpEntry("out", "2025-04-10", "", 30);
    const FinanceEntry odd = frpEntry("odd", "2025-04-1x", "income", 1000);
    const FinanceEntry fc = frpEntry("fc", "2025-04-09", "income", 7, "rent", "forecast");
    const FinanceEntry planIn = frpEntry("pi", "2025-04-20", "income", 20, "rent", "recur_plan");
    const FinanceEntry planOut = frpEntry("po", "2025-04-21", "expense", 5, "rent", "recur_plan");
    // The balance starts at 100: 100 + 50 = 150, then 150 - 30 = 120. In the second bucket
    // forecast is 7 + 20 = 27 and takes only the planned income, while recurring nets both plans,
    // 20 - 5 = 15. Neither touches the balance or the count.
    const FrpChartBuckets c = frpChartBuckets(QStringLiteral("2025-03-20"), QStringLiteral("2025-04-27"),
                                              QStringLiteral("month"), 100, {&in, &out}, {&fc}, {&planIn, &planOut});
    EXPECT_EQ(c.granularity, QStringLiteral("month"));
    ASSERT_EQ(c.buckets.size(), 2);
    const FrpBucket& a = c.buckets[0];
    const FrpBucket& b = c.buckets[1];
    EXPECT_EQ(a.label, QStringLiteral("Tavá"));
    EXPECT_EQ(std::tuple(a.income, a.expense, a.count, a.forecast, a.recurring, a.balance), std::tuple(50, 0, 1, 0, 0, 150));
    EXPECT_EQ(b.label, QStringLiteral("Jalál"));
    EXPECT_EQ(std::tuple(b.income, b.expense, b.count, b.forecast, b.recurring, b.balance),
              std::tuple(0, 30, 1, 27, 15, 120));
    // A date text that does not parse still counts where it sorts: "2025-04-1x" lies in month 2.
    const FrpChartBuckets withOdd = frpChartBuckets(QStringLiteral("2025-03-20"), QStringLiteral("2025-04-27"),
                                                    QStringLiteral("month"), 0, {&odd}, {}, {});
    // As texts, 2025-04-08 < 2025-04-1x < 2025-04-27, which places it in the second bucket.
    EXPECT_EQ(withOdd.buckets[1].income, 1000);
}

TEST_F(FrpPeriods, LongMonthChartsGoByYearsAndKeepTheLastThirty) {
    const auto count = [](const char* end) {
        return frpChartBuckets(QStringLiteral("2023-03-20"), QString::fromLatin1(end), QStringLiteral("month"), 0, {}, {}, {});
    };
    // 38 months still chart by month, but only the last 30 buckets are kept: the first 8 fall away
    // and month 9 of year 180 leads.
    const FrpChartBuckets monthly = count("2025-03-20"); // 38 faith months
    EXPECT_EQ(monthly.granularity, QStringLiteral("month"));
    EXPECT_EQ(monthly.buckets.size(), 30);
    EXPECT_EQ(monthly.buckets.first().label, QStringLiteral("180·9"));
    // One month more and the chart changes to years, here 180, 181 and 182.
    const FrpChartBuckets yearly = count("2025-04-08"); // 39
    EXPECT_EQ(yearly.granularity, QStringLiteral("year"));
    ASSERT_EQ(yearly.buckets.size(), 3);
    EXPECT_EQ(yearly.buckets.last().label, QStringLiteral("182"));

    // Forty faith years of one income of 10 each: the first bucket kept already holds eleven.
    QList<FinanceEntry> yearsIncome;
    for (int y = 143; y < 183; ++y) {
        FinanceEntry e = frpEntry("y", "", "income", 10);
        e.date = bizDate(teYearStart(y).addDays(3));
        yearsIncome.append(e);
    }
    // These are pointers into yearsIncome, so that list must be complete first: a later append
    // could move the entries.
    FrpEntries actual;
    for (const FinanceEntry& e : yearsIncome) actual.append(&e);
    const FrpChartBuckets forty = frpChartBuckets(bizDate(teYearStart(143)), bizDate(teYearStart(183)),
                                                  QStringLiteral("year"), 5, actual, {}, {});
    ASSERT_EQ(forty.buckets.size(), 30);
    EXPECT_EQ(forty.buckets.first().label, QStringLiteral("153"));
    // The ten years dropped, 143 to 152, still feed the balance: 5 + 11 x 10 = 115 at year 153 and
    // 5 + 40 x 10 = 405 at the end.
    EXPECT_EQ(forty.buckets.first().balance, 5 + 11 * 10);
    EXPECT_EQ(forty.buckets.last().balance, 5 + 40 * 10);
}

} // namespace
} // namespace zelvora::test
