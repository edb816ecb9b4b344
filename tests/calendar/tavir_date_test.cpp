/*
 * Checks the conversion of Gregorian dates to TavirDate and the table of month names that its
 * month field indexes. The conversion starts each year on 20 March, whatever the equinox does.
 * Months 0 to 17 have 19 days each and end on 24 February, four or five intercalary days follow,
 * and month 18 runs from 1 to 19 March. From 20 March on the year is the Gregorian year less 1843,
 * before that less 1844. Months count from 0 and days from 1.
 */
#include "services/settings/l10n_service.h"
#include "services/calendar/tavir_calendar.h"
#include "util/state_error.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <QDateTime>
#include <functional>
#include <vector>

using namespace zelvora;

namespace {

struct DateCase {
    const char* note;
    QDate gregorian;
    // In order: year, month from 0 to 18, day from 1, and the intercalary flag. Intercalary days
    // carry month 0, so the flag alone separates them from the first month.
    TavirDate expected;
};

// Adds the word for intercalary days because {181, 0, 1, true} and {181, 0, 1, false} would
// otherwise print alike. The month is printed as stored, counted from 0.
std::string show(const TavirDate& d) {
    return QStringLiteral("year %1 month %2 day %3%4")
        .arg(d.year)
        .arg(d.month)
        .arg(d.day)
        .arg(d.isAyyamIHa ? QStringLiteral(" (intercalary)") : QString())
        .toStdString();
}

void expectDate(const TavirDate& actual, const TavirDate& expected) {
    EXPECT_EQ(actual, expected) << "got " << show(actual) << ", want " << show(expected);
}

} // namespace

TEST(TavirDate, GregorianDatesAcrossTheEdgesOfTheYear) {
    // Within months 0 to 17 a date is the days since 20 March divided by 19. For 31 December 2025
    // that is 286 days, or 15 whole months and 1 day over, hence month 15, day 2. For 15 May it is
    // 56 days, or 2 months and 18 days over, hence month 2, day 19.
    const QList<DateCase> cases{
        {"the era's first day", {1844, 3, 20}, {1, 0, 1, false}},
        {"the day before the era: last day of year 0", {1844, 3, 19}, {0, 18, 19, false}},
        {"last day of a year", {2025, 3, 19}, {181, 18, 19, false}},
        {"first day of the year", {2025, 3, 20}, {182, 0, 1, false}},
        {"last day of the first month", {2025, 4, 7}, {182, 0, 19, false}},
        {"first day of the second month", {2025, 4, 8}, {182, 1, 1, false}},
        {"mid-May closes the third month", {2025, 5, 15}, {182, 2, 19, false}},
        {"Gregorian year end", {2025, 12, 31}, {182, 15, 2, false}},
        {"Gregorian new year stays in the faith year", {2026, 1, 1}, {182, 15, 3, false}},
        {"last day of the eighteenth month", {2025, 2, 24}, {181, 17, 19, false}},
        {"first intercalary day", {2025, 2, 25}, {181, 0, 1, true}},
        {"last intercalary day of a common year", {2025, 2, 28}, {181, 0, 4, true}},
        {"first day of the fast month", {2025, 3, 1}, {181, 18, 1, false}},
        {"leap year: eighteenth month ends", {2024, 2, 24}, {180, 17, 19, false}},
        {"leap year: first intercalary day", {2024, 2, 25}, {180, 0, 1, true}},
        {"leap year: 28 February is the fourth", {2024, 2, 28}, {180, 0, 4, true}},
        {"leap year: 29 February is the fifth", {2024, 2, 29}, {180, 0, 5, true}},
        {"leap year: fast month still starts on 1 March", {2024, 3, 1}, {180, 18, 1, false}},
        {"leap year: last day of the year", {2024, 3, 19}, {180, 18, 19, false}},
        {"year after a leap day starts on 20 March", {2024, 3, 20}, {181, 0, 1, false}},
        {"2000 is a leap year", {2000, 2, 29}, {156, 0, 5, true}},
        {"2100 is not: four intercalary days", {2100, 2, 28}, {256, 0, 4, true}},
        {"2100: 1 March follows 28 February", {2100, 3, 1}, {256, 18, 1, false}},
        {"a year whose new year is 21 March still starts on 20 March", {2026, 3, 20}, {183, 0, 1, false}},
        {"and 21 March is its second day", {2026, 3, 21}, {183, 0, 2, false}},
        {"far future", {9999, 12, 31}, {8156, 15, 2, false}},
        {"far future, before its 20 March", {9999, 3, 19}, {8155, 18, 19, false}},
        // 20 March 1 BC to 1 January AD 1 is 287 days, across the missing year 0.
        {"first day of AD 1", {1, 1, 1}, {-1843, 15, 3, false}},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.note);
        expectDate(TavirCalendar::fromGregorian(c.gregorian), c.expected);
    }
}

TEST(TavirDate, EveryMonthStartsOnItsFeastDay) {
    // First days of the nineteen months in Gregorian 2025, in date order with their month index.
    const QList<std::pair<QDate, int>> starts{
        {{2025, 1, 18}, 16}, {{2025, 2, 6}, 17},  {{2025, 3, 1}, 18},   {{2025, 3, 20}, 0},
        {{2025, 4, 8}, 1},   {{2025, 4, 27}, 2},  {{2025, 5, 16}, 3},   {{2025, 6, 4}, 4},
        {{2025, 6, 23}, 5},  {{2025, 7, 12}, 6},  {{2025, 7, 31}, 7},   {{2025, 8, 19}, 8},
        {{2025, 9, 7}, 9},   {{2025, 9, 26}, 10}, {{2025, 10, 15}, 11}, {{2025, 11, 3}, 12},
        {{2025, 11, 22}, 13}, {{2025, 12, 11}, 14}, {{2025, 12, 30}, 15},
    };
    for (const auto& [date, month] : starts) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        // The first three starts come before 20 March and so still belong to the year that began
        // in 2024.
        const int year = date < QDate(2025, 3, 20) ? 181 : 182;
        expectDate(TavirCalendar::fromGregorian(date), {year, month, 1, false});
        const TavirDate before = TavirCalendar::fromGregorian(date.addDays(-1));
        // The day before a start closes the preceding block. Before month 18 that block is the
        // intercalary one, with 4 days as 2025 is a common year; elsewhere it is a full month of
        // 19.
        EXPECT_EQ(before.day, month == 18 ? 4 : 19) << show(before);
    }
}

TEST(TavirDate, EveryDayOfAYearIsCoveredOnceInOrder) {
    // Walk a leap faith year day by day: each day follows the previous one in the month order
    // 0..17, the intercalary days, then 18.
    const QDate first(2023, 3, 20), next(2024, 3, 20);
    // Counting begins with the second day, which loses nothing because the first day of the year
    // is not intercalary.
    int intercalary = 0;
    TavirDate prev = TavirCalendar::fromGregorian(first);
    for (QDate d = first.addDays(1); d < next; d = d.addDays(1)) {
        const TavirDate cur = TavirCalendar::fromGregorian(d);
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString() + " " + show(cur));
        ASSERT_EQ(cur.year, 180);
        if (cur.isAyyamIHa) ++intercalary;
        // Month and flag together identify a block, since an intercalary day has the same month
        // number as the first month.
        const bool sameMonth = cur.month == prev.month && cur.isAyyamIHa == prev.isAyyamIHa;
        if (sameMonth) {
            EXPECT_EQ(cur.day, prev.day + 1);
        } else {
            EXPECT_EQ(cur.day, 1);
            // A block may end only when it is full: 5 intercalary days, because this year contains
            // 29 February 2024, or 19 days of a month.
            EXPECT_EQ(prev.day, prev.isAyyamIHa ? 5 : 19);
            // The rank puts the intercalary days between months 17 and 18. 24 February has rank
            // 17, 25 February rank 18 and 1 March rank 19, so a step of exactly one shows that no
            // block is skipped or repeated.
            const int prevRank = prev.isAyyamIHa ? 18 : (prev.month == 18 ? 19 : prev.month);
            const int curRank = cur.isAyyamIHa ? 18 : (cur.month == 18 ? 19 : cur.month);
            EXPECT_EQ(curRank, prevRank + 1);
        }
        prev = cur;
    }
    EXPECT_EQ(intercalary, 5);
    // The walk stops before the next 20 March, so the last day seen must be the last day of the
    // year.
    expectDate(prev, {180, 18, 19, false});
}

TEST(TavirDate, TimeOfDayAndZoneNeverMoveTheDay) {
    // Half past midnight on 20 March in Seoul is 15:30 UTC on 19 March. Converting to UTC before
    // taking the date would put that row in year 181.
    const QList<std::pair<QDateTime, TavirDate>> cases{
        {QDateTime({2025, 3, 19}, {0, 0}), {181, 18, 19, false}},
        {QDateTime({2025, 3, 19}, {23, 59, 59, 999}), {181, 18, 19, false}},
        {QDateTime({2025, 3, 20}, {0, 0}), {182, 0, 1, false}},
        {QDateTime({2025, 2, 24}, {23, 59, 59, 999}), {181, 17, 19, false}},
        {QDateTime({2025, 2, 25}, {0, 0}), {181, 0, 1, true}},
        // The date the value carries counts, not the instant in another zone.
        {QDateTime({2025, 3, 20}, {0, 30}, QTimeZone("Asia/Seoul")), {182, 0, 1, false}},
        {QDateTime({2025, 3, 19}, {23, 30}, Qt::UTC), {181, 18, 19, false}},
        // The hour after a spring-forward and the end of a fall-back day.
        {QDateTime({2025, 3, 30}, {3, 0}, QTimeZone("Europe/Berlin")), {182, 0, 11, false}},
        {QDateTime({2025, 10, 26}, {23, 59}, QTimeZone("Europe/Berlin")), {182, 11, 12, false}},
    };
    for (const auto& [when, expected] : cases) {
        SCOPED_TRACE(when.toString(Qt::ISODateWithMs).toStdString());
        // A value without a usable zone or time would be invalid and be refused by the conversion;
        // stopping here keeps such a setup problem apart from a wrong date.
        ASSERT_TRUE(when.isValid());
        expectDate(TavirCalendar::fromGregorian(when), expected);
    }
}

TEST(TavirDate, InvalidDatesAreRefusedWithALocalisedMessage) {
    L10nService::instance().ensureLoaded();
    const QString expected = L10nService::instance().tr(QStringLiteral("svcCalendarInvalidDate"));
    // If the lookup gave back the bare key, the comparisons below could match key against key and
    // prove nothing, so the text must differ from it first.
    ASSERT_NE(expected, QStringLiteral("svcCalendarInvalidDate"));
    // Both entry points are tried with a date and with a date-time, since each overload has to
    // refuse invalid input itself. 30 February stands for a date that was given but does not
    // exist.
    for (const auto& call : std::vector<std::function<void()>>{
             [] { TavirCalendar::fromGregorian(QDate()); },
             [] { TavirCalendar::fromGregorian(QDate(2025, 2, 30)); },
             [] { TavirCalendar::fromGregorian(QDateTime()); },
             [] { TavirCalendar::fastDayOf(QDate()); },
             [] { TavirCalendar::fastDayOf(QDateTime()); },
         }) {
        try {
            call();
            // Reached only if the call returned normally. An exception of another type passes the
            // handler and fails the test through the framework.
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
}

TEST(TavirMonthNames, NineteenRowsWithTheirExactLetters) {
    const QList<TavirMonthName>& names = tavirMonthNames();
    // This has to stop the test when it fails, because the checks below index the list up to row
    // 18.
    ASSERT_EQ(names.size(), 19);
    // Typographic quotes and dotted letters, spelt out by code point.
    const QList<std::pair<int, QString>> transliterations{
        {0, QString::fromUtf16(u"Tav\u00E1")},     {3, QString::fromUtf16(u"\u2018Azamat")},
        {5, QString::fromUtf16(u"Ra\u1E25mat")},   {8, QString::fromUtf16(u"Asm\u00E1\u2019")},
        {9, QString::fromUtf16(u"\u2018Izzat")},   {10, QString::fromUtf16(u"Mash\u00EDyyat")},
        {11, QString::fromUtf16(u"\u2018Ilm")},    {14, QString::fromUtf16(u"Mas\u00E1\u2019il")},
        {16, QString::fromUtf16(u"Sul\u1E6D\u00E1n")}, {18, QString::fromUtf16(u"Al\u00E1\u2019")},
    };
    for (const auto& [i, text] : transliterations)
        EXPECT_EQ(names[i].transliteration, text) << i;

    EXPECT_EQ(names[0].nameKo, QStringLiteral("타바"));
    EXPECT_EQ(names[0].meaningKo, QStringLiteral("타바의 달"));
    EXPECT_EQ(names[0].meaningEn, QStringLiteral("Splendour"));
    EXPECT_EQ(names[12].nameKo, QStringLiteral("꼬두라트"));
    EXPECT_EQ(names[15].meaningEn, QStringLiteral("Honour"));
    EXPECT_EQ(names[18].nameKo, QStringLiteral("알라"));
    EXPECT_EQ(names[18].meaningKo, QStringLiteral("지존의 달"));
    EXPECT_EQ(names[18].meaningEn, QStringLiteral("Loftiness"));
    // Covers the rows that are not compared letter by letter above, so a gap in any of the
    // nineteen is noticed.
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(names[i].nameKo.isEmpty());
        EXPECT_TRUE(names[i].meaningKo.endsWith(QStringLiteral("의 달")));
        EXPECT_FALSE(names[i].meaningEn.isEmpty());
    }
}

TEST(TavirMonthNames, IndexedByTheMonthOfAConvertedDate) {
    // Looks only at the month, so it suits ordinary days. An intercalary day such as 25 February
    // 2025 has month 0 and would wrongly get the name of the first month; callers must check the
    // flag first.
    const auto nameOn = [](QDate d) {
        return tavirMonthNames()[TavirCalendar::fromGregorian(d).month].transliteration;
    };
    EXPECT_EQ(nameOn({2025, 3, 20}), QString::fromUtf16(u"Tav\u00E1"));
    EXPECT_EQ(nameOn({2025, 4, 8}), QString::fromUtf16(u"Jal\u00E1l"));
    EXPECT_EQ(nameOn({2025, 12, 31}), QStringLiteral("Sharaf"));
    // 1 March 2025 is the first day of month 18, which reaches the last row of the table.
    EXPECT_EQ(nameOn({2025, 3, 1}), QString::fromUtf16(u"Al\u00E1\u2019"));
}
