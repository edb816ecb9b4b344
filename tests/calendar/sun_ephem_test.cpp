// The calendar's astronomy against PyEphem, asked while the test runs. Each comparison prints its
// worst difference; bounds hold where the methods are meant to agree.
#include "services/calendar/sun_times.h"
#include "services/calendar/tavir_calendar.h"
#include "support/temp_home.h"
#include "tavir_calendar_internals.h"

#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>
#include <iostream>

using namespace zelvora;

namespace {

struct EphemCity {
    const char* name;
    const char* tz;
    double lat, lon;
};

// The calendar's built-in places.
const EphemCity kEphemCities[] = {
    {"Seoul", "Asia/Seoul", 37.5665, 126.978},
    {"Busan", "Asia/Seoul", 35.1796, 129.0756},
    {"Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
    {"Beijing", "Asia/Shanghai", 39.9042, 116.4074},
    {"Hong Kong", "Asia/Hong_Kong", 22.3193, 114.1694},
    {"Taipei", "Asia/Taipei", 25.033, 121.5654},
    {"Manila", "Asia/Manila", 14.5995, 120.9842},
    {"Hanoi", "Asia/Ho_Chi_Minh", 21.0278, 105.8342},
    {"Ho Chi Minh City", "Asia/Ho_Chi_Minh", 10.8231, 106.6297},
    {"Bangkok", "Asia/Bangkok", 13.7563, 100.5018},
    {"Phnom Penh", "Asia/Phnom_Penh", 11.5564, 104.9282},
    {"Singapore", "Asia/Singapore", 1.3521, 103.8198},
    {"Kuala Lumpur", "Asia/Kuala_Lumpur", 3.139, 101.6869},
    {"Jakarta", "Asia/Jakarta", -6.2088, 106.8456},
    {"New Delhi", "Asia/Kolkata", 28.6139, 77.209},
    {"Mumbai", "Asia/Kolkata", 19.076, 72.8777},
    {"Dhaka", "Asia/Dhaka", 23.8103, 90.4125},
    {"Kathmandu", "Asia/Kathmandu", 27.7172, 85.324},
    {"Ulaanbaatar", "Asia/Ulaanbaatar", 47.8864, 106.9057},
    {"Dubai", "Asia/Dubai", 25.2048, 55.2708},
    {"Haifa", "Asia/Jerusalem", 32.794, 34.9896},
    {"Istanbul", "Europe/Istanbul", 41.0082, 28.9784},
    {"Cairo", "Africa/Cairo", 30.0444, 31.2357},
    {"Nairobi", "Africa/Nairobi", -1.2921, 36.8219},
    {"Kampala", "Africa/Kampala", 0.3476, 32.5825},
    {"Kinshasa", "Africa/Kinshasa", -4.4419, 15.2663},
    {"Lagos", "Africa/Lagos", 6.5244, 3.3792},
    {"Addis Ababa", "Africa/Addis_Ababa", 8.9806, 38.7578},
    {"Johannesburg", "Africa/Johannesburg", -26.2041, 28.0473},
    {"Libreville", "Africa/Libreville", 0.4162, 9.4673},
    {"London", "Europe/London", 51.5074, -0.1278},
    {"Paris", "Europe/Paris", 48.8566, 2.3522},
    {"Frankfurt", "Europe/Berlin", 50.1109, 8.6821},
    {"Rome", "Europe/Rome", 41.9028, 12.4964},
    {"Madrid", "Europe/Madrid", 40.4168, -3.7038},
    {"Stockholm", "Europe/Stockholm", 59.3293, 18.0686},
    {"Reykjavik", "Atlantic/Reykjavik", 64.1466, -21.9426},
    {"New York", "America/New_York", 40.7128, -74.006},
    {"Chicago (Wilmette)", "America/Chicago", 42.0723, -87.7228},
    {"Los Angeles", "America/Los_Angeles", 34.0522, -118.2437},
    {"Toronto", "America/Toronto", 43.6532, -79.3832},
    {"Vancouver", "America/Vancouver", 49.2827, -123.1207},
    {"Anchorage", "America/Anchorage", 61.2181, -149.9003},
    {"Honolulu", "Pacific/Honolulu", 21.3069, -157.8583},
    {"Mexico City", "America/Mexico_City", 19.4326, -99.1332},
    {"Panama City", "America/Panama", 8.9824, -79.5199},
    {"Bogota", "America/Bogota", 4.711, -74.0721},
    {"Lima", "America/Lima", -12.0464, -77.0428},
    {"Santiago", "America/Santiago", -33.4489, -70.6693},
    {"Sao Paulo", "America/Sao_Paulo", -23.5505, -46.6333},
    {"Buenos Aires", "America/Argentina/Buenos_Aires", -34.6037, -58.3816},
    {"Sydney", "Australia/Sydney", -33.8688, 151.2093},
    {"Perth", "Australia/Perth", -31.9505, 115.8605},
    {"Auckland", "Pacific/Auckland", -36.8485, 174.7633},
    {"Apia (Samoa)", "Pacific/Apia", -13.8333, -171.7667},
    {"Port Moresby", "Pacific/Port_Moresby", -9.4438, 147.1803},
};

// Sends every request to the ephem script at once and returns its answers in order.
QStringList askEphem(const QStringList& requests) {
    const QString script = test::sourceDir() + QStringLiteral("/tests/calendar/sun_ephem.py");
    // The distribution's interpreter carries the distribution's python3-ephem.
    const QString python =
        QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess p;
    p.start(python, {script});
    if (!p.waitForStarted(60000)) {
        ADD_FAILURE() << "python3 does not start: " << p.errorString().toStdString();
        return {};
    }
    p.write(requests.join(QLatin1Char('\n')).toUtf8() + '\n');
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() != 0) {
        ADD_FAILURE() << "the ephem script failed (scripts/install-deps.sh installs python3-ephem): "
                      << err.toStdString();
        return {};
    }
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != requests.size()) {
        ADD_FAILURE() << "ephem answered " << lines.size() << " of " << requests.size() << " requests: " << err.toStdString();
        return {};
    }
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("error"))) ADD_FAILURE() << line.toStdString();
    return lines;
}

struct Worst {
    double minutes = 0;
    QString where;
    void take(double diff, const QString& at) {
        if (std::abs(diff) > std::abs(minutes)) {
            minutes = diff;
            where = at;
        }
    }
};

void report(const char* what, const Worst& w) {
    std::cout << "[ephem] " << what << ": worst " << w.minutes << " min at " << w.where.toStdString() << std::endl;
}

} // namespace

TEST(SunEphem, TheMarchEquinoxAgreesWithEphem) {
    QStringList requests;
    for (int y = 1900; y <= 2100; ++y)
        requests << QStringLiteral("eq %1").arg(y);
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());
    Worst inside, outside;
    for (int y = 1900; y <= 2100; ++y) {
        const double ours = double(TavirCalendar::marchEquinoxUtc(y).toMSecsSinceEpoch());
        const double diff = (ours - answers[y - 1900].toDouble()) / 60000.0;
        if (y >= 1951 && y <= 2050) {
            EXPECT_LE(std::abs(diff), 2.0) << y;
            inside.take(diff, QString::number(y));
        } else {
            outside.take(diff, QString::number(y));
        }
    }
    report("equinox 1951-2050", inside);
    report("equinox 1900-1950, 2051-2100", outside);
}

TEST(SunEphem, TehransSunsetAgreesWithEphem) {
    // Around every March equinox of four centuries, and through one whole year.
    QList<QDate> days;
    for (int y = 1900; y <= 2200; ++y)
        for (int d = 19; d <= 22; ++d)
            days << QDate(y, 3, d);
    for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(7))
        days << d;
    QStringList requests;
    for (const QDate& d : days)
        requests << QStringLiteral("tset %1 %2 %3").arg(d.year()).arg(d.month()).arg(d.day());
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());
    Worst worst;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QDate& d = days[i];
        const double diff = TavirCalendarInternals::sunsetMinutes(d.year(), d.month(), d.day()) - answers[i].toDouble();
        EXPECT_LE(std::abs(diff), 1.5) << d.toString(Qt::ISODate).toStdString();
        worst.take(diff, d.toString(Qt::ISODate));
    }
    report("Tehran sunset", worst);
}

TEST(SunEphem, TheNewYearFollowsTheRuleOnEphemsEquinoxAndSunset) {
    constexpr int first = 1900, last = 2200;
    QStringList eqRequests;
    for (int y = first; y <= last; ++y)
        eqRequests << QStringLiteral("eq %1").arg(y);
    const QStringList equinoxes = askEphem(eqRequests);
    ASSERT_EQ(equinoxes.size(), eqRequests.size());
    constexpr qint64 tehranOffsetMs = 210 * 60000LL;
    QList<QDate> tehranDays;
    QStringList setRequests;
    for (const QString& e : equinoxes) {
        const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(e.toDouble()) + tehranOffsetMs, Qt::UTC).date();
        tehranDays << d;
        setRequests << QStringLiteral("tset %1 %2 %3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    const QStringList sunsets = askEphem(setRequests);
    ASSERT_EQ(sunsets.size(), setRequests.size());
    QStringList close;
    int mismatches = 0;
    for (int y = first; y <= last; ++y) {
        const int i = y - first;
        const qint64 equinoxMs = qint64(equinoxes[i].toDouble());
        const qint64 sunsetMs = QDateTime(tehranDays[i], QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() +
                                std::llround(sunsets[i].toDouble() * 60000.0);
        const QDate expected = sunsetMs - equinoxMs < 1000 ? tehranDays[i].addDays(1) : tehranDays[i];
        const double marginMin = double(sunsetMs - equinoxMs) / 60000.0;
        if (std::abs(marginMin) < 10.0) {
            close << QStringLiteral("%1 (%2 min, ours %3, ephem %4)")
                         .arg(y)
                         .arg(marginMin, 0, 'f', 1)
                         .arg(TavirCalendar::computeNawRuz(y).toString(QStringLiteral("d MMM")))
                         .arg(expected.toString(QStringLiteral("d MMM")));
            continue;
        }
        if (TavirCalendar::computeNawRuz(y) != expected) ++mismatches;
        EXPECT_EQ(TavirCalendar::computeNawRuz(y), expected) << y << ", margin " << marginMin << " min";
    }
    EXPECT_EQ(mismatches, 0);
    std::cout << "[ephem] new year: equinox within 10 min of sunset in " << close.size()
              << " years: " << close.join(QStringLiteral("; ")).toStdString() << std::endl;
}

TEST(SunEphem, SunriseAndSunsetOfTheCitiesAgreeWithEphem) {
    struct Case {
        const EphemCity* city;
        QDate day;
        bool rising;
        qint64 ours;
    };
    QList<Case> cases;
    QStringList requests;
    for (const EphemCity& c : kEphemCities) {
        for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(5)) {
            const SunTimes t = SunTimes::of(d.year(), d.month(), d.day(), QString::fromLatin1(c.tz), c.lat, c.lon);
            ASSERT_EQ(t.polar, SunPolar::none) << c.name << " " << d.toString(Qt::ISODate).toStdString();
            for (const bool rising : {true, false}) {
                const QDateTime& at = rising ? *t.sunrise : *t.sunset;
                EXPECT_EQ(at.date(), d) << c.name;
                cases.append({&c, d, rising, at.toSecsSinceEpoch()});
                requests << QStringLiteral("%1 %2 %3 %4")
                                .arg(rising ? QStringLiteral("rise") : QStringLiteral("set"))
                                .arg(c.lat, 0, 'f', 4)
                                .arg(c.lon, 0, 'f', 4)
                                .arg(cases.last().ours);
            }
        }
    }
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());
    Worst low, high;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString at = QStringLiteral("%1 %2 %3")
                               .arg(QString::fromLatin1(c.city->name), c.day.toString(Qt::ISODate),
                                    c.rising ? QStringLiteral("rise") : QStringLiteral("set"));
        ASSERT_NE(answers[i], QStringLiteral("none")) << at.toStdString();
        const double diff = double(c.ours - qint64(answers[i].toDouble())) / 60.0;
        if (std::abs(c.city->lat) <= 55) {
            EXPECT_LE(std::abs(diff), 3.0) << at.toStdString();
            low.take(diff, at);
        } else {
            high.take(diff, at);
        }
    }
    report("sun times |lat| <= 55", low);
    report("sun times |lat| > 55", high);
}

TEST(SunEphem, PolarDaysAgreeWithEphemAwayFromTheirEdges) {
    QList<double> lats;
    for (int lat = 66; lat <= 80; lat += 2) {
        lats << lat;
        lats << -lat;
    }
    QList<QDate> days;
    for (QDate d(2024, 12, 31); d <= QDate(2026, 1, 1); d = d.addDays(1))
        days << d;
    QStringList requests;
    for (const double lat : lats)
        for (const QDate& d : days)
            requests << QStringLiteral("day %1 0 %2 %3 %4").arg(lat).arg(d.year()).arg(d.month()).arg(d.day());
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());
    auto name = [](SunPolar p) {
        return p == SunPolar::none ? QStringLiteral("none") : p == SunPolar::noRise ? QStringLiteral("noRise")
                                                                                      : QStringLiteral("noSet");
    };
    int compared = 0, polarDays = 0;
    for (qsizetype li = 0; li < lats.size(); ++li) {
        const qsizetype base = li * days.size();
        for (qsizetype i = 1; i + 1 < days.size(); ++i) {
            const QString& state = answers[base + i];
            if (answers[base + i - 1] != state || answers[base + i + 1] != state) continue;
            const QDate& d = days[i];
            const SunTimes t = SunTimes::of(d.year(), d.month(), d.day(), QStringLiteral("UTC"), lats[li], 0);
            EXPECT_EQ(name(t.polar), state) << lats[li] << " " << d.toString(Qt::ISODate).toStdString();
            ++compared;
            polarDays += state == QLatin1String("none") ? 0 : 1;
        }
    }
    // The latitudes reach far enough into the polar circles for both kinds to be compared.
    EXPECT_GT(polarDays, 0);
    std::cout << "[ephem] polar flags: " << compared << " days compared, " << polarDays << " of them polar" << std::endl;
}
