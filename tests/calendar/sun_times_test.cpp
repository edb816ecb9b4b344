/*
 * Checks the sunrise and sunset times that SunTimes::of gives for a date, zone and position. Most
 * tests call it and compare the minute of the day within a tolerance; a few go through
 * SunTimesInternals to the raw UTC hour and the remainder helper beneath it. The recurring
 * question is which calendar day a time belongs to, since the UTC hour of a place can fall on a
 * neighbouring date and a far northern sunset can come after midnight. When a time is absent, the
 * polar field tells the reason.
 */
#include "services/calendar/sun_times.h"
#include "services/settings/l10n_service.h"
#include "support/device_zone.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace zelvora {

struct SunTimesInternals {
    static std::optional<double> utcHours(const QDate& day, bool rising, double lat, double lon) {
        // The day is turned into midnight UTC, so no zone takes part and the hour that comes back
        // can belong to a neighbouring date on the local clock.
        return SunTimes::_utcHours(QDateTime(day, QTime(0, 0), Qt::UTC), rising, lat, lon);
    }
    static double norm(double v, double m) { return SunTimes::_norm(v, m); }
};

} // namespace zelvora

using namespace zelvora;

namespace {

// Drops the seconds, so 06:37:59 gives 397 like 06:37:00. An empty time gives -1, outside the real
// range 0 to 1439, but two empty times compare equal, so assert presence before comparing two
// results.
int minuteOfDay(const std::optional<QDateTime>& t) {
    return t ? t->time().hour() * 60 + t->time().minute() : -1;
}

} // namespace

TEST(SunTimes, SeoulOnTheEquinoxIsMovedBackOntoItsOwnDay) {
    const auto r = SunTimesInternals::utcHours(QDate(2025, 3, 20), true, 37.5665, 126.978);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, 21.6, 0.1); // 06:37 of 21 March in Seoul before the conversion moves it

    const SunTimes t = SunTimes::of(2025, 3, 20, QStringLiteral("Asia/Seoul"), 37.5665, 126.978);
    EXPECT_EQ(t.polar, SunPolar::none);
    ASSERT_TRUE(t.sunrise && t.sunset);
    // 21.6 h UTC plus Seoul's 9 h is 30.6 h, which is past midnight; without the step back by a
    // day this date would be 21 March.
    EXPECT_EQ(t.sunrise->date(), QDate(2025, 3, 20));
    EXPECT_EQ(t.sunset->date(), QDate(2025, 3, 20));
    EXPECT_NEAR(minuteOfDay(t.sunrise), 6 * 60 + 37, 1);
    EXPECT_NEAR(minuteOfDay(t.sunset), 18 * 60 + 43, 1);
    // Times are whole minutes, so seconds left over from the fractional hour would show here.
    EXPECT_EQ(t.sunrise->time().second(), 0);
    EXPECT_EQ(t.sunrise->timeZone().id(), QByteArray("Asia/Seoul"));
}

TEST(SunTimes, HighLatitudesGiveThePolarCaseOfTheirSeason) {
    struct Row {
        double lat;
        int month;
        SunPolar expected;
    };
    // The hemispheres mirror each other: the same month that has no sunset at 78 has no sunrise at
    // -78. The poles are rows of their own because the cosine of the latitude is practically zero
    // there, an edge for hour angle arithmetic.
    const Row rows[] = {
        {78, 6, SunPolar::noSet},   {78, 12, SunPolar::noRise}, {-78, 6, SunPolar::noRise},
        {-78, 12, SunPolar::noSet}, {90, 6, SunPolar::noSet},   {-90, 6, SunPolar::noRise},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lat << " in month " << row.month);
        // The 21st of June and of December lies at or next to a solstice, so at these latitudes
        // the season leaves no doubt about the expected case.
        const SunTimes t = SunTimes::of(2025, row.month, 21, QStringLiteral("UTC"), row.lat, 15.0);
        EXPECT_EQ(t.polar, row.expected);
        EXPECT_FALSE(t.sunrise);
        EXPECT_FALSE(t.sunset);
    }
}

TEST(SunTimes, APositionThatIsNoNumberGivesNoTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only the first pair names its type and the others take theirs from it, so whichever row
    // comes first must spell out std::pair. Each row spoils one coordinate and leaves the other
    // usable.
    for (const auto& [lat, lon] : {std::pair{nan, 10.0}, {10.0, nan}, {inf, 0.0}, {0.0, -inf}}) {
        SCOPED_TRACE(testing::Message() << lat << ", " << lon);
        EXPECT_FALSE(SunTimesInternals::utcHours(QDate(2025, 6, 1), true, lat, lon));
        EXPECT_FALSE(SunTimesInternals::utcHours(QDate(2025, 6, 1), false, lat, lon));
        const SunTimes t = SunTimes::of(2025, 6, 1, QStringLiteral("Asia/Seoul"), lat, lon);
        EXPECT_FALSE(t.sunrise || t.sunset);
        // The value must differ from none, so that empty times do not pass for an ordinary day;
        // which polar case it is stays open.
        EXPECT_NE(t.polar, SunPolar::none);
    }
}

TEST(SunTimes, AMissingOrUnknownZoneUsesTheDevicesZone) {
    // The object needs a name so that it lives to the end of the test; an unnamed one would be
    // destroyed at the end of this statement.
    const test::DeviceZone device("Europe/Berlin");
    const SunTimes berlin = SunTimes::of(2025, 7, 1, QStringLiteral("Europe/Berlin"), 52.52, 13.405);
    ASSERT_TRUE(berlin.sunrise && berlin.sunset);
    // Several of these contain a real zone's name, as a path or with a trailing line break.
    // Trimming or loose matching would give Seoul's clock, seven hours from Berlin's in July, and
    // fail the comparison below.
    const std::optional<QString> names[] = {
        std::nullopt,
        QString(),
        QStringLiteral("Mars/Olympus_Mons"),
        QStringLiteral("../../../../etc/passwd"),
        QStringLiteral("/usr/share/zoneinfo/Asia/Seoul"),
        QStringLiteral("Asia/Seoul\n"),
        QStringLiteral("아시아/서울"),
        QString(300, QLatin1Char('A')),
    };
    for (const std::optional<QString>& name : names) {
        SCOPED_TRACE(name ? name->toStdString() : std::string("none"));
        const SunTimes t = SunTimes::of(2025, 7, 1, name, 52.52, 13.405);
        ASSERT_TRUE(t.sunrise && t.sunset);
        EXPECT_EQ(t.sunrise->date(), berlin.sunrise->date());
        EXPECT_EQ(minuteOfDay(t.sunrise), minuteOfDay(berlin.sunrise));
        EXPECT_EQ(minuteOfDay(t.sunset), minuteOfDay(berlin.sunset));
    }
    // A known zone is the place's, not the device's.
    const SunTimes tokyo = SunTimes::of(2025, 7, 1, QStringLiteral("Asia/Tokyo"), 52.52, 13.405);
    ASSERT_TRUE(tokyo.sunrise);
    // The position is still Berlin's and only the clock changes: UTC+9 against UTC+2 in summer
    // moves the reading by about seven hours.
    EXPECT_NE(minuteOfDay(tokyo.sunrise), minuteOfDay(berlin.sunrise));
}

TEST(SunTimes, HmGivesTwoDigitsOrDashes) {
    EXPECT_EQ(SunTimes::hm(QDateTime(QDate(2025, 1, 1), QTime(7, 5), Qt::UTC)), QStringLiteral("07:05"));
    EXPECT_EQ(SunTimes::hm(QDateTime(QDate(2025, 1, 1), QTime(23, 59), Qt::UTC)), QStringLiteral("23:59"));
    EXPECT_EQ(SunTimes::hm(std::nullopt), QStringLiteral("--:--"));
    // This is a value that holds no valid time, unlike the nullopt above, and it has to end in the
    // same dashes.
    EXPECT_EQ(SunTimes::hm(QDateTime()), QStringLiteral("--:--"));
}

TEST(SunTimes, FarFromUtcTheTimesStayOnTheRequestedDay) {
    struct Row {
        const char* tz;
        double lat, lon;
    };
    // The rows cross the date line of UTC in both directions. Auckland's 06:10 at UTC+13 is 17:10
    // UTC on the day before, while an 18:00 sunset in Honolulu at UTC-10 is 04:00 UTC on the day
    // after.
    const Row rows[] = {
        {"Pacific/Auckland", -36.8485, 174.7633},
        {"Pacific/Apia", -13.8333, -171.7667},
        {"Pacific/Honolulu", 21.3069, -157.8583},
    };
    for (const Row& row : rows) {
        // Starting at 1 January takes in the change of year as well, because Auckland's sunrise
        // that day falls on 31 December in UTC.
        for (int day = 1; day <= 31; ++day) {
            SCOPED_TRACE(testing::Message() << row.tz << " January " << day);
            const SunTimes t = SunTimes::of(2025, 1, day, QString::fromLatin1(row.tz), row.lat, row.lon);
            ASSERT_TRUE(t.sunrise && t.sunset);
            EXPECT_EQ(t.sunrise->date(), QDate(2025, 1, day));
            EXPECT_EQ(t.sunset->date(), QDate(2025, 1, day));
            EXPECT_LT(*t.sunrise, *t.sunset);
        }
    }
    // Auckland's summer sunrise is about 06:10, its sunset about 20:40.
    const SunTimes t = SunTimes::of(2025, 1, 15, QStringLiteral("Pacific/Auckland"), -36.8485, 174.7633);
    EXPECT_NEAR(minuteOfDay(t.sunrise), 6 * 60 + 10, 15);
    EXPECT_NEAR(minuteOfDay(t.sunset), 20 * 60 + 40, 15);
}

TEST(SunTimes, NormNeverGivesANegativeRemainder) {
    // A plain fmod keeps the sign and would give -30 here; the helper has to add the modulus once
    // more.
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(-30, 360), 330);
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(725, 360), 5);
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(-0.5, 24), 23.5);
    // The range excludes the modulus itself, so hour 24 becomes hour 0.
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(24, 24), 0);
}

TEST(SunTimes, AnInvalidDateGivesNoTimes) {
    // The date arrives as three plain numbers, so 30 February gets as far as this call and must
    // come back as empty times.
    const SunTimes t = SunTimes::of(2025, 2, 30, QStringLiteral("Asia/Seoul"), 37.5665, 126.978);
    EXPECT_FALSE(t.sunrise || t.sunset);
}

// Reykjavik's June sunsets come after midnight (ephem: 00:03:59.7 on 22 June 2024 for the
// evening of 21 June; 15 June holds no sunset at all, its evening's comes at 00:00:39 on 16 June).
TEST(SunTimes, ASunsetAfterMidnightIsThatEveningsWithItsDate) {
    const auto reykjavik = [](int month, int day) {
        return SunTimes::of(2024, month, day, QStringLiteral("Atlantic/Reykjavik"), 64.1466, -21.9426);
    };
    const SunTimes solstice = reykjavik(6, 21);
    ASSERT_EQ(solstice.polar, SunPolar::none);
    ASSERT_TRUE(solstice.sunrise && solstice.sunset);
    // The day field keeps the date asked for even when the sunset carries the next one, so
    // comparing the two shows a sunset past midnight.
    EXPECT_EQ(solstice.day, QDate(2024, 6, 21));
    EXPECT_EQ(solstice.sunrise->date(), QDate(2024, 6, 21));
    EXPECT_EQ(solstice.sunset->date(), QDate(2024, 6, 22));
    EXPECT_NEAR(minuteOfDay(solstice.sunset), 4, 3);
    EXPECT_LT(*solstice.sunrise, *solstice.sunset);

    for (int day = 15; day <= 27; ++day) {
        SCOPED_TRACE(day);
        const SunTimes t = reykjavik(6, day);
        ASSERT_TRUE(t.sunset);
        // The outer days are left out of the date check because they lie too near midnight: the
        // evening of 15 June ends only 39 seconds after it.
        if (day >= 17 && day <= 25) {
            EXPECT_EQ(t.sunset->date(), QDate(2024, 6, day + 1));
        }
        // Whichever side of midnight, it is the sunset that ends this day's daylight.
        EXPECT_GT(t.sunset->toSecsSinceEpoch() - t.sunrise->toSecsSinceEpoch(), 20 * 3600);
        // Daylight lasts about 21 hours here. The sunset of the evening before would give about -3
        // hours and that of the evening after about 45, so the two bounds admit one evening only.
        EXPECT_LT(t.sunset->toSecsSinceEpoch() - t.sunrise->toSecsSinceEpoch(), 22 * 3600);
    }
    // Away from the solstice the sunset is on its own day again.
    for (const int day : {1, 5, 10}) {
        const SunTimes t = reykjavik(6, day);
        ASSERT_TRUE(t.sunset);
        EXPECT_EQ(t.sunset->date(), QDate(2024, 6, day));
        EXPECT_GT(minuteOfDay(t.sunset), 23 * 60);
    }
}

TEST(SunTimes, HmOnNamesTheDateOfATimeAfterTheDay) {
    const QDate day(2024, 6, 21);
    EXPECT_EQ(SunTimes::hmOn(QDateTime(day, QTime(23, 58), Qt::UTC), day), QStringLiteral("23:58"));
    const QString next = SunTimes::hmOn(QDateTime(day.addDays(1), QTime(0, 4), Qt::UTC), day);
    // The date is written by L10nService, so the test fixes the start and the end of the text and
    // leaves the localised part to the service.
    EXPECT_TRUE(next.startsWith(QStringLiteral("00:04 ("))) << next.toStdString();
    EXPECT_TRUE(next.endsWith(L10nService::instance().monthDay(6, 22) + QLatin1Char(')'))) << next.toStdString();
    EXPECT_EQ(SunTimes::hmOn(std::nullopt, day), QStringLiteral("--:--"));
}

// A clock a day ahead of its longitude: the evening is the almanac's day before, and the times
// stay on the day asked for, sunrise before sunset.
TEST(SunTimes, ZonesADayAheadOfTheSunKeepTheirEveningOnTheirDay) {
    struct Row {
        const char* tz;
        double lat, lon;
    };
    // Kiritimati keeps UTC+14 while its longitude corresponds to about UTC-10.5, which puts the
    // clock some 24.5 hours ahead of the sun. Moving a time by date alone can then pick the wrong
    // evening.
    const Row rows[] = {{"Pacific/Kiritimati", 1.8721, -157.4278}, {"Pacific/Apia", -13.8333, -171.7667}};
    for (const Row& row : rows)
        for (const QDate& d : {QDate(2025, 1, 15), QDate(2025, 7, 1)}) {
            SCOPED_TRACE(testing::Message() << row.tz << " " << d.toString(Qt::ISODate).toStdString());
            const SunTimes t = SunTimes::of(d.year(), d.month(), d.day(), QString::fromLatin1(row.tz), row.lat, row.lon);
            ASSERT_TRUE(t.sunrise && t.sunset);
            EXPECT_EQ(t.sunset->date(), d);
            EXPECT_LT(*t.sunrise, *t.sunset);
            // After 17:00 means a real evening, so a sunset that has the right date but was
            // confused with the sunrise fails.
            EXPECT_GT(minuteOfDay(t.sunset), 17 * 60);
        }
}

// Into the midnight sun: each evening's sunset comes later, past midnight, until the evening has
// none and the day says the sun does not set; never a sunset before its own sunrise.
TEST(SunTimes, TheLastSunsetsBeforeTheMidnightSunStayAfterTheirSunrise) {
    // These counters make sure the month really holds both kinds of evening; otherwise the checks
    // inside the loop could pass without meeting them.
    int afterMidnight = 0, noSet = 0;
    std::optional<QDateTime> previous;
    for (QDate d(2024, 5, 1); d <= QDate(2024, 5, 31); d = d.addDays(1)) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        const SunTimes t = SunTimes::of(d.year(), d.month(), d.day(), QStringLiteral("Europe/Oslo"), 69.6492, 18.9553);
        if (!t.sunset) {
            EXPECT_EQ(t.polar, SunPolar::noSet);
            ++noSet;
            continue;
        }
        ASSERT_TRUE(t.sunrise);
        EXPECT_EQ(t.polar, SunPolar::none);
        EXPECT_LT(*t.sunrise, *t.sunset);
        EXPECT_LE(t.sunset->date(), d.addDays(1));
        if (previous) {
            // The bound is exactly one day in seconds, so a sunset at the same clock time as the
            // evening before is not enough.
            EXPECT_GT(t.sunset->toSecsSinceEpoch() - previous->toSecsSinceEpoch(), 86400) << "each evening's is later";
        }
        // Reached only on days with a sunset, so the comparison runs against the last sunset seen.
        previous = t.sunset;
        afterMidnight += t.sunset->date() > d;
    }
    EXPECT_GT(afterMidnight, 0);
    EXPECT_GT(noSet, 0);
}
