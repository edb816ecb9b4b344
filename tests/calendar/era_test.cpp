/*
 * Pins down a calendar that cuts a year, starting on 20 March, into nineteen periods. Dates are
 * mapped to a year and month and back through start and exclusive-end functions, and keys, shifts
 * and spans are checked against the same boundaries. The year number is the Gregorian year of the
 * opening March minus 1843, so March 2025 opens year 182. Periods last 19 days, but the 18th also
 * takes the intercalary days to the end of February.
 */
#include "platform/preferences.h"
#include "services/calendar/tavir_era.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

// 31 December 2025 is 286 days after 20 March; that is 15 whole periods of 19 days and one day
// more, so month 16.
TEST(TavirEra, MonthsOfDatesAroundTheirBoundaries) {
    struct Row {
        QDate date;
        int year, month;
    };
    const Row rows[] = {
        {{2025, 2, 25}, 181, 18}, // intercalary
        {{2025, 2, 24}, 181, 18}, // last day of the 18th month proper
        {{2025, 3, 1}, 181, 19},  {{2025, 3, 19}, 181, 19}, {{2025, 3, 20}, 182, 1},
        {{2025, 4, 7}, 182, 1},   {{2025, 4, 8}, 182, 2},   {{2024, 2, 29}, 180, 18},
        {{2025, 12, 31}, 182, 16}, {{1844, 3, 20}, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(teYearOf(row.date), row.year);
        EXPECT_EQ(teMonthOf(row.date), row.month);
    }
}

TEST(TavirEra, StartsAndExclusiveEnds) {
    struct Row {
        const char* what;
        QDate got, expected;
    };
    // An end is the first day after the period, so the end of 182/1 is the start of 182/2. Month
    // 25 is past the last one and falls back to month 19.
    const Row rows[] = {
        {"start 182/1", teMonthStart(182, 1), {2025, 3, 20}},
        {"start 182/2", teMonthStart(182, 2), {2025, 4, 8}},
        {"start 182/18", teMonthStart(182, 18), {2026, 2, 6}},
        {"start 181/19", teMonthStart(181, 19), {2025, 3, 1}},
        {"start 181/25", teMonthStart(181, 25), {2025, 3, 1}},
        {"end 181/18", teMonthEndEx(181, 18), {2025, 3, 1}},
        {"end 182/19", teMonthEndEx(182, 19), {2026, 3, 20}},
        {"end 182/1", teMonthEndEx(182, 1), {2025, 4, 8}},
        {"year 182", teYearStart(182), {2025, 3, 20}},
        {"year 1", teYearStart(1), {1844, 3, 20}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.what;
}

TEST(TavirEra, TheNineteenPeriodsCoverEveryYearWithoutGaps) {
    // Year 180 contains 29 February 2024, so its 18th period has 24 days where that of year 181
    // has 23.
    for (const int year : {180, 181, 182, 200, 257}) {
        QDate next = teYearStart(year);
        for (int m = 1; m <= 19; ++m) {
            SCOPED_TRACE(testing::Message() << year << "/" << m);
            EXPECT_EQ(teMonthStart(year, m), next);
            for (QDate d = teMonthStart(year, m); d < teMonthEndEx(year, m); d = d.addDays(1)) {
                EXPECT_EQ(teYearOf(d), year);
                EXPECT_EQ(teMonthOf(d), m);
            }
            // Carrying the end over as the next expected start exposes a gap or an overlap.
            next = teMonthEndEx(year, m);
        }
        EXPECT_EQ(next, teYearStart(year + 1));
    }
}

TEST(TavirEra, KeysAndLabels) {
    // 15 May 2025 is 56 days after 20 March: two whole periods, hence month 3. The flag drops the
    // month from the key.
    EXPECT_EQ(tePeriodKey(QDate(2025, 5, 15)), QStringLiteral("0182-03"));
    EXPECT_EQ(tePeriodKey(QDate(2025, 5, 15), true), QStringLiteral("0182"));
    EXPECT_EQ(tePeriodKey(QDate(2025, 2, 26)), QStringLiteral("0181-18"));
    EXPECT_EQ(tePeriodKey(QDate(2025, 3, 5)), QStringLiteral("0181-19"));
    EXPECT_EQ(tePeriodKey(QDate(1853, 4, 1)), QStringLiteral("0010-01"));
    EXPECT_EQ(teYearLabel(182), QStringLiteral("T.E. 182"));
}

TEST(TavirEra, MonthNamesFollowTheUiLanguage) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    l10n().ensureLoaded();
    const QString before = l10n().uiLanguage();
    // Out of range gives an empty name here, neither an exception nor a clamped month.
    for (const int m : {0, 20, -1})
        EXPECT_TRUE(teMonthName(m).isEmpty()) << m;
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(teMonthName(1), QStringLiteral("타바"));
    EXPECT_EQ(teMonthName(19), QStringLiteral("알라"));
    l10n().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(teMonthName(1), QStringLiteral("Tavá"));
    EXPECT_EQ(teMonthName(19), QStringLiteral("Alá’"));
    l10n().setLocaleByCode(QStringLiteral("fr"));
    EXPECT_EQ(teMonthName(1), QStringLiteral("Tavá"));
    l10n().setLocaleByCode(before);
    Preferences::setInstance(nullptr);
}

TEST(TavirEra, ShiftingYearsKeepsThePlaceInTheMonth) {
    struct Row {
        QDate from;
        int years;
        QDate expected;
    };
    // A shift keeps the month and the offset in it. 29 February 2024 has offset 23, but month 18
    // of year 181 ends at offset 22, so the result is its last day.
    const Row rows[] = {
        {{2025, 3, 5}, 1, {2026, 3, 5}},
        {{2025, 2, 28}, 1, {2026, 2, 28}},
        {{2024, 2, 29}, 1, {2025, 2, 28}}, // month 18 of year 181 is a day shorter
        {{2025, 4, 10}, -2, {2023, 4, 10}},
        {{2025, 4, 10}, 0, {2025, 4, 10}},
        {{2023, 3, 1}, 1, {2024, 3, 1}},   // month 19 starts on 1 March in a leap year too
        {{2025, 2, 28}, -1, {2024, 2, 28}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(teShiftYears(row.from, row.years), row.expected)
            << row.from.toString(Qt::ISODate).toStdString() << " + " << row.years;
}

TEST(TavirEra, SpansCountTheMonthsTheyTouch) {
    struct Row {
        QDate start, end;
        int months;
    };
    // The end is exclusive, so a full year counts 19 and not 20. Empty and reversed ranges still
    // count 1.
    const Row rows[] = {
        {{2025, 3, 20}, {2026, 3, 20}, 19},
        {{2025, 1, 1}, {2025, 2, 1}, 2}, // months 16 and 17
        {{2025, 3, 20}, {2025, 3, 21}, 1},
        {{2025, 3, 19}, {2025, 3, 21}, 2}, // across a year start
        {{2025, 3, 20}, {2025, 3, 20}, 1},
        {{2026, 1, 1}, {2025, 1, 1}, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(teMonthsSpan(row.start, row.end), row.months)
            << row.start.toString(Qt::ISODate).toStdString() << " .. " << row.end.toString(Qt::ISODate).toStdString();
}

TEST(TavirEra, ADateThatIsNoDateIsRefused) {
    EXPECT_THROW(teYearOf(QDate()), StateError);
    EXPECT_THROW(teMonthOf(QDate()), StateError);
    EXPECT_THROW(tePeriodKey(QDate()), StateError);
    EXPECT_THROW(teShiftYears(QDate(), 1), StateError);
    EXPECT_THROW(teMonthsSpan(QDate(), QDate(2025, 1, 1)), StateError);
    EXPECT_THROW(teMonthsSpan(QDate(2025, 1, 1), QDate()), StateError);
}
