#include "services/calendar/sun_times.h"
#include "support/device_zone.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace zelvora {

struct SunTimesInternals {
    static std::optional<double> utcHours(const QDate& day, bool rising, double lat, double lon) {
        return SunTimes::_utcHours(QDateTime(day, QTime(0, 0), Qt::UTC), rising, lat, lon);
    }
    static double norm(double v, double m) { return SunTimes::_norm(v, m); }
};

} // namespace zelvora

using namespace zelvora;

namespace {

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
    EXPECT_EQ(t.sunrise->date(), QDate(2025, 3, 20));
    EXPECT_EQ(t.sunset->date(), QDate(2025, 3, 20));
    EXPECT_NEAR(minuteOfDay(t.sunrise), 6 * 60 + 37, 1);
    EXPECT_NEAR(minuteOfDay(t.sunset), 18 * 60 + 43, 1);
    EXPECT_EQ(t.sunrise->time().second(), 0);
    EXPECT_EQ(t.sunrise->timeZone().id(), QByteArray("Asia/Seoul"));
}

TEST(SunTimes, HighLatitudesGiveThePolarCaseOfTheirSeason) {
    struct Row {
        double lat;
        int month;
        SunPolar expected;
    };
    const Row rows[] = {
        {78, 6, SunPolar::noSet},   {78, 12, SunPolar::noRise}, {-78, 6, SunPolar::noRise},
        {-78, 12, SunPolar::noSet}, {90, 6, SunPolar::noSet},   {-90, 6, SunPolar::noRise},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lat << " in month " << row.month);
        const SunTimes t = SunTimes::of(2025, row.month, 21, QStringLiteral("UTC"), row.lat, 15.0);
        EXPECT_EQ(t.polar, row.expected);
        EXPECT_FALSE(t.sunrise);
        EXPECT_FALSE(t.sunset);
    }
}

TEST(SunTimes, APositionThatIsNoNumberGivesNoTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [lat, lon] : {std::pair{nan, 10.0}, {10.0, nan}, {inf, 0.0}, {0.0, -inf}}) {
        SCOPED_TRACE(testing::Message() << lat << ", " << lon);
        EXPECT_FALSE(SunTimesInternals::utcHours(QDate(2025, 6, 1), true, lat, lon));
        EXPECT_FALSE(SunTimesInternals::utcHours(QDate(2025, 6, 1), false, lat, lon));
        const SunTimes t = SunTimes::of(2025, 6, 1, QStringLiteral("Asia/Seoul"), lat, lon);
        EXPECT_FALSE(t.sunrise || t.sunset);
        EXPECT_NE(t.polar, SunPolar::none);
    }
}

TEST(SunTimes, AMissingOrUnknownZoneUsesTheDevicesZone) {
    const test::DeviceZone device("Europe/Berlin");
    const SunTimes berlin = SunTimes::of(2025, 7, 1, QStringLiteral("Europe/Berlin"), 52.52, 13.405);
    ASSERT_TRUE(berlin.sunrise && berlin.sunset);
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
    EXPECT_NE(minuteOfDay(tokyo.sunrise), minuteOfDay(berlin.sunrise));
}

TEST(SunTimes, HmGivesTwoDigitsOrDashes) {
    EXPECT_EQ(SunTimes::hm(QDateTime(QDate(2025, 1, 1), QTime(7, 5), Qt::UTC)), QStringLiteral("07:05"));
    EXPECT_EQ(SunTimes::hm(QDateTime(QDate(2025, 1, 1), QTime(23, 59), Qt::UTC)), QStringLiteral("23:59"));
    EXPECT_EQ(SunTimes::hm(std::nullopt), QStringLiteral("--:--"));
    EXPECT_EQ(SunTimes::hm(QDateTime()), QStringLiteral("--:--"));
}

TEST(SunTimes, FarFromUtcTheTimesStayOnTheRequestedDay) {
    struct Row {
        const char* tz;
        double lat, lon;
    };
    const Row rows[] = {
        {"Pacific/Auckland", -36.8485, 174.7633},
        {"Pacific/Apia", -13.8333, -171.7667},
        {"Pacific/Honolulu", 21.3069, -157.8583},
    };
    for (const Row& row : rows) {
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
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(-30, 360), 330);
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(725, 360), 5);
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(-0.5, 24), 23.5);
    EXPECT_DOUBLE_EQ(SunTimesInternals::norm(24, 24), 0);
}

TEST(SunTimes, AnInvalidDateGivesNoTimes) {
    const SunTimes t = SunTimes::of(2025, 2, 30, QStringLiteral("Asia/Seoul"), 37.5665, 126.978);
    EXPECT_FALSE(t.sunrise || t.sunset);
}
