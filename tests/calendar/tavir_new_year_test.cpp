/*
 * Checks how the astronomical new year is found and how the nineteen days of the fast are counted
 * back from it. nawRuzOf answers from a table for 2015 to 2064 and elsewhere agrees with
 * computeNawRuz, which sets the March equinox against sunset in Tehran. fastRange and fastDayOf
 * follow that date, while fromGregorian keeps to a fixed 20 March, so the two can differ by a day,
 * as in 2026. The equinox, the sunset and the rule joining them are also tested one by one.
 */
#include "services/settings/l10n_service.h"
#include "services/calendar/tavir_calendar.h"
#include "tavir_calendar_internals.h"
#include "util/state_error.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <QDateTime>
#include <functional>

using namespace zelvora;

namespace {

// Years in the table whose new year falls on 21 March; the other years from 2015 to 2064 have 20
// March.
const QSet<int> kTable21{2015, 2018, 2019, 2022, 2023, 2026, 2027, 2031, 2035, 2039, 2043, 2047, 2051, 2055};

qint64 utcMs(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

TEST(TavirNewYear, TheTableGivesEveryYearFrom2015To2064) {
    int on21 = 0;
    for (int year = 2015; year <= 2064; ++year) {
        SCOPED_TRACE(year);
        const QDate expected(year, 3, kTable21.contains(year) ? 21 : 20);
        EXPECT_EQ(TavirCalendar::nawRuzOf(year), expected);
        on21 += kTable21.contains(year) ? 1 : 0;
    }
    // Guards the list above: an entry outside the tested years, or one added or lost, changes this
    // count.
    EXPECT_EQ(on21, 14);
}

TEST(TavirNewYear, TheComputationMatchesTheTableExceptIn2026) {
    // 2026's equinox falls less than a minute before the computed Tehran sunset, so the
    // astronomy alone keeps 20 March while the table says 21 March.
    for (int year = 2015; year <= 2064; ++year) {
        SCOPED_TRACE(year);
        if (year == 2026) {
            EXPECT_EQ(TavirCalendar::computeNawRuz(year), QDate(2026, 3, 20));
            EXPECT_EQ(TavirCalendar::nawRuzOf(year), QDate(2026, 3, 21));
        } else {
            EXPECT_EQ(TavirCalendar::computeNawRuz(year), TavirCalendar::nawRuzOf(year));
        }
    }
    const qint64 equinox = TavirCalendar::marchEquinoxUtc(2026).toMSecsSinceEpoch();
    // The sunset is given in minutes after midnight UTC of its date, so it is scaled by 60000 and
    // added to that midnight to be comparable with the equinox in milliseconds.
    const qint64 sunset = utcMs(2026, 3, 20, 0, 0) +
                          std::llround(TavirCalendarInternals::sunsetMinutes(2026, 3, 20) * 60000.0);
    // The gap must exceed a second, because an equinox within the last second before sunset counts
    // as after it and would turn the computed date into 21 March.
    EXPECT_GT(sunset - equinox, 1000);
    EXPECT_LT(sunset - equinox, 60000);
}

TEST(TavirNewYear, YearsOutsideTheTableAreComputed) {
    // The equinox against Tehran's sunset (about 14:46 UTC in March): 2014's at 16:57 UTC came
    // after it, 1900's fell on the morning of 21 March in Tehran, the others came before it.
    const QList<std::pair<int, QDate>> cases{
        {1, {1, 3, 21}},          {1844, {1844, 3, 20}}, {1900, {1900, 3, 21}},
        {2000, {2000, 3, 20}},    {2013, {2013, 3, 20}}, {2014, {2014, 3, 21}},
        {2065, {2065, 3, 20}},    {2100, {2100, 3, 20}}, {3000, {3000, 3, 21}},
        // Far off the formula's Gregorian drift moves the equinox into mid-March.
        {9999, {9999, 3, 15}},
    };
    for (const auto& [year, expected] : cases) {
        SCOPED_TRACE(year);
        // Without a table entry both functions must agree, so each is held to the same expected
        // date.
        EXPECT_EQ(TavirCalendar::nawRuzOf(year), expected);
        EXPECT_EQ(TavirCalendar::computeNawRuz(year), expected);
    }
}

TEST(TavirNewYear, EquinoxInstantsAgreeWithPublishedTimes) {
    struct Case {
        int year;
        qint64 published; // to the minute
    };
    const QList<Case> cases{
        {2000, utcMs(2000, 3, 20, 7, 35)}, {2013, utcMs(2013, 3, 20, 11, 2)},
        {2014, utcMs(2014, 3, 20, 16, 57)}, {2024, utcMs(2024, 3, 20, 3, 6)},
        {2025, utcMs(2025, 3, 20, 9, 1)},  {2026, utcMs(2026, 3, 20, 14, 46)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const QDateTime q = TavirCalendar::marchEquinoxUtc(c.year);
        // Milliseconds since the epoch are the same in every zone and would not reveal a wrong
        // one, so the time specification is checked separately.
        EXPECT_EQ(q.timeSpec(), Qt::UTC);
        // The published times carry no seconds, so part of the allowance goes to rounding: 2025 is
        // computed as 09:01:31 and published as 09:01, a difference of 31 seconds.
        EXPECT_LE(std::abs(q.toMSecsSinceEpoch() - c.published), 90 * 1000);
    }
}

TEST(TavirNewYear, EquinoxKeepsMillisecondsOfTheFormula) {
    // The formula worked through separately; a wrong periodic term would move these by seconds.
    const QList<std::pair<int, qint64>> cases{
        {1844, -3969346112683LL},  {2024, 1710903990442LL}, {2025, 1742461291193LL},
        {2026, 1774017930016LL},   {9999, 253377050761602LL},
    };
    for (const auto& [year, ms] : cases) {
        SCOPED_TRACE(year);
        EXPECT_LE(std::abs(TavirCalendar::marchEquinoxUtc(year).toMSecsSinceEpoch() - ms), 2);
    }
}

TEST(TavirNewYear, TehranSunset) {
    // At the equinox the sun sets about 6 h 4 min after Tehran's mean noon (08:34:27 UTC) plus
    // the 7.5 minutes the sun runs late in March; at midsummer the hour angle is about 109.6°.
    EXPECT_NEAR(TavirCalendarInternals::sunsetMinutes(2025, 3, 20), 886.0, 1.5);
    EXPECT_NEAR(TavirCalendarInternals::sunsetMinutes(2025, 6, 21), 954.5, 1.5);
    // And to the formula's own precision.
    EXPECT_NEAR(TavirCalendarInternals::sunsetMinutes(2025, 3, 20), 886.1543519134468, 1e-6);
    EXPECT_NEAR(TavirCalendarInternals::sunsetMinutes(2025, 6, 21), 953.6469150626708, 1e-6);
}

TEST(TavirNewYear, AnEquinoxInTheLastSecondBeforeSunsetBelongsToTheNextDay) {
    const QDate d(2030, 3, 20);
    // The sunset is simply chosen, as the rule takes both instants as arguments and needs no
    // astronomy to be tested at its limit.
    const qint64 sunset = utcMs(2030, 3, 20, 14, 46);
    // The equinox has to come at least one full second before sunset to keep the day: a gap of
    // 1000 ms gives d, 999 ms already gives the next day.
    const QList<std::pair<qint64, QDate>> cases{
        {sunset - 3600 * 1000, d},     {sunset - 1000, d},         {sunset - 999, d.addDays(1)},
        {sunset, d.addDays(1)},        {sunset + 5000, d.addDays(1)},
    };
    for (const auto& [equinox, expected] : cases) {
        SCOPED_TRACE(sunset - equinox);
        EXPECT_EQ(TavirCalendarInternals::newYearAfter(d, sunset, equinox), expected);
    }
}

TEST(TavirFast, RangesEndOnTheEveOfTheNewYear) {
    // The first day is the new year less 19 days and the last is the day before it. For 2026 that
    // is 21 March less 19, or 2 March, up to 20 March.
    const QList<std::tuple<int, QDate, QDate>> cases{
        {2025, {2025, 3, 1}, {2025, 3, 19}},
        {2026, {2026, 3, 2}, {2026, 3, 20}},
        {2024, {2024, 3, 1}, {2024, 3, 19}},
        {2014, {2014, 3, 2}, {2014, 3, 20}},
        {9999, {9999, 2, 24}, {9999, 3, 14}},
    };
    for (const auto& [year, first, last] : cases) {
        SCOPED_TRACE(year);
        const auto range = TavirCalendar::fastRange(year);
        EXPECT_EQ(range.first, first);
        EXPECT_EQ(range.second, last);
        // Both ends belong to the fast, so 18 days between them make 19 days of fasting.
        EXPECT_EQ(range.first.daysTo(range.second), 18);
    }
}

TEST(TavirFast, DayNumbers) {
    // Days count from 1 and 0 means outside the fast. 11 March 2026 is 9 days after 2 March and so
    // day 10. The neighbours of both ends are included to catch a count that is off by one.
    const QList<std::pair<QDate, int>> cases{
        {{2026, 3, 1}, 0},  {{2026, 3, 2}, 1},   {{2026, 3, 11}, 10}, {{2026, 3, 20}, 19},
        {{2026, 3, 21}, 0}, {{2025, 2, 28}, 0},  {{2025, 3, 1}, 1},   {{2025, 3, 19}, 19},
        {{2025, 3, 20}, 0}, {{2024, 2, 29}, 0},  {{2024, 3, 1}, 1},   {{2025, 7, 1}, 0},
        {{2025, 12, 31}, 0}, {{2014, 3, 20}, 19}, {{9999, 2, 24}, 1}, {{9999, 3, 15}, 0},
    };
    for (const auto& [date, n] : cases) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(TavirCalendar::fastDayOf(date), n);
    }
}

TEST(TavirFast, TheEveOfALateNewYearIsBothFastAndNewFaithYear) {
    const QDate eve(2026, 3, 20);
    EXPECT_EQ(TavirCalendar::fastDayOf(eve), 19);
    // The parentheses around the value are needed because the macro would otherwise split it at
    // the commas inside the braces.
    EXPECT_EQ(TavirCalendar::fromGregorian(eve), (TavirDate{183, 0, 1, false}));
}

TEST(TavirFast, TimeOfDayAndDaylightSavingDoNotShiftTheCount) {
    const QTimeZone ny("America/New_York"); // clocks go forward on 8 March 2026
    ASSERT_TRUE(ny.isValid());
    // The change on 8 March makes that day 23 hours long. From 2 March 00:00 to 9 March 00:00 is
    // then 167 hours, and whole 24-hour periods would give 6 instead of 7 and so day 7; counting
    // by dates gives day 8.
    const QList<std::pair<QDateTime, int>> cases{
        {QDateTime({2026, 3, 1}, {23, 59, 59, 999}), 0},
        {QDateTime({2026, 3, 2}, {0, 0}), 1},
        {QDateTime({2026, 3, 8}, {3, 0}, ny), 7},
        {QDateTime({2026, 3, 9}, {0, 0}, ny), 8},
        {QDateTime({2026, 3, 20}, {23, 59}, ny), 19},
        {QDateTime({2026, 3, 21}, {0, 0}, ny), 0},
    };
    for (const auto& [when, n] : cases) {
        SCOPED_TRACE(when.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(TavirCalendar::fastDayOf(when), n);
    }
}

TEST(TavirNewYear, YearsBeyondTheComputableRangeAreRefused) {
    L10nService::instance().ensureLoaded();
    // A fixed language keeps the message from depending on the settings of the device.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // Turns the outcome into text, with a marker for a call that returned normally, so the same
    // helper serves the refused years and the accepted ones at the end.
    const auto messageOf = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    const QList<std::pair<const char*, std::function<void()>>> refused{
        {"nawRuzOf 0", [] { TavirCalendar::nawRuzOf(0); }},
        {"nawRuzOf 10000", [] { TavirCalendar::nawRuzOf(10000); }},
        {"computeNawRuz -44", [] { TavirCalendar::computeNawRuz(-44); }},
        {"marchEquinoxUtc 10000", [] { TavirCalendar::marchEquinoxUtc(10000); }},
        {"fastRange 10000", [] { TavirCalendar::fastRange(10000); }},
        {"fastDayOf in 10000", [] { TavirCalendar::fastDayOf(QDate(10000, 3, 10)); }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        const QString message = messageOf(call);
        EXPECT_TRUE(message.contains(QStringLiteral("9999"))) << message.toStdString();
        // A brace left in the text would mean that a placeholder of the message was not filled in.
        EXPECT_FALSE(message.contains(QStringLiteral("{"))) << message.toStdString();
    }
    // The first and last accepted years, next to the refused 0 and 10000, fix both limits of the
    // range exactly.
    EXPECT_EQ(messageOf([] { TavirCalendar::nawRuzOf(1); }), QStringLiteral("<no error>"));
    EXPECT_EQ(messageOf([] { TavirCalendar::fastRange(9999); }), QStringLiteral("<no error>"));
    // The conversion itself has no year limit.
    EXPECT_EQ(TavirCalendar::fromGregorian(QDate(10000, 3, 20)).year, 8157);
}
