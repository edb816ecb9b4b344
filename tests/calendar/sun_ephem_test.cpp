// The calendar's astronomy against PyEphem, asked while the test runs. Each comparison prints its
// worst difference; bounds hold where the methods are meant to agree.
#include "services/calendar/fast_location.h"
#include "services/calendar/sun_times.h"
#include "services/calendar/tavir_calendar.h"
#include "services/calendar/tavir_holy_days.h"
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

// Sends every request to the ephem script at once and returns its answers in order.
QStringList askEphem(const QStringList& requests) {
    // Answers are matched to requests by position alone. Any failure is recorded here and gives an
    // empty list, and the callers assert on the size before they index it.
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
    // The final newline ends the last request; the others are separated by the join.
    p.write(requests.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing the input tells the script that no more requests come. Without it, a script reading
    // to the end of its input and the wait below would hold each other up forever.
    p.closeWriteChannel();
    // No time limit is set, since some tests send thousands of requests. QProcess collects the
    // output while it waits, so a full pipe does not stall the script.
    p.waitForFinished(-1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() != 0) {
        ADD_FAILURE() << "the ephem script failed (scripts/install-deps.sh installs python3-ephem): "
                      << err.toStdString();
        return {};
    }
    // The newline after the last answer would otherwise count as one more, empty answer.
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One lost line would shift every later answer onto the wrong request, so a short or long
    // reply is thrown away whole.
    if (lines.size() != requests.size()) {
        ADD_FAILURE() << "ephem answered " << lines.size() << " of " << requests.size() << " requests: " << err.toStdString();
        return {};
    }
    // An error line fails the test but stays in the list, which keeps the positions of the other
    // answers right.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("error"))) ADD_FAILURE() << line.toStdString();
    return lines;
}

// Keeps the signed difference that is largest in size, with the place or day it came from. Callers
// pass ours minus ephem's, so a positive figure means that our time is later.
struct Worst {
    double minutes = 0;
    QString where;
    void take(double diff, const QString& at) {
        // The comparison is strict, so the first of equal differences stays: 0.4, then -1.2, then
        // 1.2 leaves -1.2. If every difference is zero, the place stays empty.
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
    // The years 1951 to 2050 are held to a bound; the years on either side are only measured and
    // printed.
    Worst inside, outside;
    for (int y = 1900; y <= 2100; ++y) {
        const double ours = double(TavirCalendar::marchEquinoxUtc(y).toMSecsSinceEpoch());
        // Both moments are in milliseconds since the epoch, so dividing by 60000 gives minutes.
        // The year minus 1900 finds the answer because the requests were made in that order.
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
    // Four days in each of 301 years make 1204 dates, and the weekly walk through 2025 adds 53,
    // from 1 January to 31 December.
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
        // Both figures are minutes after 00:00 UTC of the date, not Tehran clock time: 880 stands
        // for 14:40 UTC, which is 18:10 at Tehran's offset of three and a half hours.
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
    // The 210 minutes are Tehran's offset of 3:30, used unchanged for all the years, with no
    // summer time.
    constexpr qint64 tehranOffsetMs = 210 * 60000LL;
    QList<QDate> tehranDays;
    QStringList setRequests;
    for (const QString& e : equinoxes) {
        // Adding the offset and reading the result as UTC gives Tehran's date. An equinox at 21:30
        // UTC on 20 March becomes 01:00 on 21 March, so the sunset asked for is that of the 21st.
        const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(e.toDouble()) + tehranOffsetMs, Qt::UTC).date();
        tehranDays << d;
        setRequests << QStringLiteral("tset %1 %2 %3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    // The script is run a second time because the dates to ask about come out of its first
    // answers.
    const QStringList sunsets = askEphem(setRequests);
    ASSERT_EQ(sunsets.size(), setRequests.size());
    QStringList close;
    int mismatches = 0;
    for (int y = first; y <= last; ++y) {
        const int i = y - first;
        const qint64 equinoxMs = qint64(equinoxes[i].toDouble());
        // The sunset is in minutes of the UTC day, so it is added to midnight UTC of the Tehran
        // date. That puts it on the same scale as the equinox.
        const qint64 sunsetMs = QDateTime(tehranDays[i], QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() +
                                std::llround(sunsets[i].toDouble() * 60000.0);
        // An equinox at least one second before sunset makes that day the new year; a later one
        // moves it to the next. With sunset at 14:40:00 UTC, 14:30:00 keeps the day, while
        // 14:39:59.5 leaves only 500 ms and 14:45:00 is past, so both give the day after.
        const QDate expected = sunsetMs - equinoxMs < 1000 ? tehranDays[i].addDays(1) : tehranDays[i];
        const double marginMin = double(sunsetMs - equinoxMs) / 60000.0;
        // So near to sunset, the small differences between the two methods can decide the day: the
        // tests above allow two minutes for the equinox and 1.5 for the sunset. These years are
        // listed with both dates instead of being compared.
        if (std::abs(marginMin) < 10.0) {
            close << QStringLiteral("%1 (%2 min, ours %3, ephem %4)")
                         .arg(y)
                         .arg(marginMin, 0, 'f', 1)
                         .arg(TavirCalendar::computeNawRuz(y).toString(QStringLiteral("d MMM")))
                         .arg(expected.toString(QStringLiteral("d MMM")));
            continue;
        }
        // The count repeats the expectation below, so that the total stands at the end after the
        // single years.
        if (TavirCalendar::computeNawRuz(y) != expected) ++mismatches;
        EXPECT_EQ(TavirCalendar::computeNawRuz(y), expected) << y << ", margin " << marginMin << " min";
    }
    EXPECT_EQ(mismatches, 0);
    std::cout << "[ephem] new year: equinox within 10 min of sunset in " << close.size()
              << " years: " << close.join(QStringLiteral("; ")).toStdString() << std::endl;
}

TEST(SunEphem, SunriseAndSunsetOfTheCitiesAgreeWithEphem) {
    struct Case {
        // Points into the list that FastCity::all() gives, which therefore has to outlive the
        // cases.
        const FastCity* city;
        QDate day;
        bool rising;
        qint64 ours;
    };
    QList<Case> cases;
    QStringList requests;
    for (const FastCity& c : FastCity::all()) {
        // Every fifth day gives 73 days for each city, with a sunrise and a sunset on each.
        for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(5)) {
            const SunTimes t = SunTimes::of(d.year(), d.month(), d.day(), c.tz, c.lat, c.lon);
            // The times are dereferenced just below, and a polar day may have none, so the test
            // stops here if a listed city ever gives one.
            ASSERT_EQ(t.polar, SunPolar::none) << c.en.toStdString() << " " << d.toString(Qt::ISODate).toStdString();
            for (const bool rising : {true, false}) {
                const QDateTime& at = rising ? *t.sunrise : *t.sunset;
                // Only a summer sunset far north falls after midnight, on the next date.
                const bool nextNight = !rising && at.date() == d.addDays(1) && at.time() < QTime(3, 0) && c.lat > 55;
                EXPECT_TRUE(at.date() == d || nextNight) << c.en.toStdString() << " " << d.toString(Qt::ISODate).toStdString();
                cases.append({&c, d, rising, at.toSecsSinceEpoch()});
                // The request names no day. Our own time, sent as the last number, is what ties
                // the answer to this sunrise or sunset, so the case has to be appended before the
                // request is built. Four decimals place the city to about 11 metres.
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
                               .arg(c.city->en, c.day.toString(Qt::ISODate),
                                    c.rising ? QStringLiteral("rise") : QStringLiteral("set"));
        // The word would turn into 0 as a number and show up as a difference of decades, so it is
        // caught before the subtraction.
        ASSERT_NE(answers[i], QStringLiteral("none")) << at.toStdString();
        const double diff = double(c.ours - qint64(answers[i].toDouble())) / 60.0;
        // Cities up to 55 degrees from the equator, north or south, are held to three minutes.
        // Those beyond are measured and printed without a bound.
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
    // Eight latitudes from 66 to 80, each taken north and south, make 16 in the order 66, -66, 68
    // and so on.
    for (int lat = 66; lat <= 80; lat += 2) {
        lats << lat;
        lats << -lat;
    }
    QList<QDate> days;
    // One day is added at either end of 2025, so that each day of that year has both neighbours
    // among the answers.
    for (QDate d(2024, 12, 31); d <= QDate(2026, 1, 1); d = d.addDays(1))
        days << d;
    QStringList requests;
    for (const double lat : lats)
        for (const QDate& d : days)
            requests << QStringLiteral("day %1 0 %2 %3 %4").arg(lat).arg(d.year()).arg(d.month()).arg(d.day());
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());
    // Gives our flag the spelling of the script's answers, so that the two can be compared as
    // text.
    auto name = [](SunPolar p) {
        return p == SunPolar::none ? QStringLiteral("none") : p == SunPolar::noRise ? QStringLiteral("noRise")
                                                                                      : QStringLiteral("noSet");
    };
    int compared = 0, polarDays = 0;
    for (qsizetype li = 0; li < lats.size(); ++li) {
        // The answers lie latitude after latitude, 367 days to each. The third latitude, 68,
        // therefore starts at 734.
        const qsizetype base = li * days.size();
        // The first and last day serve only as neighbours. Comparing them as well would read into
        // the block of another latitude or past the end of the list.
        for (qsizetype i = 1; i + 1 < days.size(); ++i) {
            const QString& state = answers[base + i];
            // A day counts only if ephem gives the same state on the day before and the day after.
            // At the edge of a polar period the sun just grazes the horizon, and two methods may
            // change over a day apart.
            if (answers[base + i - 1] != state || answers[base + i + 1] != state) continue;
            const QDate& d = days[i];
            // Zone and longitude match the request, which asks for longitude 0, so both sides mean
            // the same day.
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

namespace {

// North and east are positive. The zone is an IANA name, used both for the local midnight sent to
// ephem and for our own times.
struct AlmanacCity {
    const char* name;
    const char* tz;
    double lat, lon;
};

// Mid latitudes of both hemispheres, the far north, and zones whose clock runs far from the sun's
// (Honolulu's evening is the next UTC day; Apia's and Kiritimati's clocks run a day ahead of their
// longitude).
const AlmanacCity kAlmanacCities[] = {
    {"Seoul", "Asia/Seoul", 37.5665, 126.978},
    {"Reykjavik", "Atlantic/Reykjavik", 64.1466, -21.9426},
    {"Haifa", "Asia/Jerusalem", 32.794, 34.9896},
    {"New York", "America/New_York", 40.7128, -74.006},
    {"Sydney", "Australia/Sydney", -33.8688, 151.2093},
    {"Tehran", "Asia/Tehran", 35.6892, 51.389},
    {"Honolulu", "Pacific/Honolulu", 21.3069, -157.8583},
    {"Apia", "Pacific/Apia", -13.8333, -171.7667},
    {"Kiritimati", "Pacific/Kiritimati", 1.8721, -157.4278},
};

} // namespace

// Every day of 2024 to 2030: the minute shown is the almanac's minute, and the sunset is that
// evening's, on the next date where it falls after midnight (Reykjavik in June).
TEST(SunEphem, TheShownMinutesAreTheAlmanacsMinutesEveryDayOfSevenYears) {
    struct Case {
        const AlmanacCity* city;
        QDate day;
        SunTimes ours;
    };
    QList<Case> cases;
    QStringList requests;
    for (const AlmanacCity& c : kAlmanacCities) {
        const QTimeZone zone(c.tz);
        // With an unknown zone each midnight below would be wrong, so the test stops and names it.
        ASSERT_TRUE(zone.isValid()) << c.tz;
        // Seven years with two leap days make 2557 days, which is 5114 sunrises and sunsets for
        // each city.
        for (QDate d(2024, 1, 1); d.year() <= 2030; d = d.addDays(1)) {
            cases.append({&c, d, SunTimes::of(d.year(), d.month(), d.day(), QString::fromLatin1(c.tz), c.lat, c.lon)});
            // The local midnight is sent as a moment, so that the city's own day is meant.
            // Honolulu is ten hours behind UTC, and its sunset at 19:00 is already 05:00 of the
            // next UTC day.
            requests << QStringLiteral("evening %1 %2 %3")
                            .arg(c.lat, 0, 'f', 4)
                            .arg(c.lon, 0, 'f', 4)
                            .arg(QDateTime(d, QTime(0, 0), zone).toSecsSinceEpoch());
        }
    }
    const QStringList answers = askEphem(requests);
    ASSERT_EQ(answers.size(), requests.size());

    // One city's results in whole minutes: how many agree, how many are off by more than one, the
    // signed sum for the mean, and how often each difference occurs. The mean shows a steady lean
    // that the worst case alone would not.
    struct Tally {
        int times = 0, same = 0, off = 0;
        qint64 sum = 0;
        Worst worst;
        QMap<qint64, int> spread;
    };
    QMap<QString, Tally> tallies;
    int afterMidnight = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString at = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.city->name), c.day.toString(Qt::ISODate));
        const QStringList pair = answers[i].split(QLatin1Char(' '));
        // Each answer holds the sunrise and then the sunset, in seconds since the epoch. These
        // checks come before anything is indexed or dereferenced.
        ASSERT_EQ(pair.size(), 2) << at.toStdString() << ": " << answers[i].toStdString();
        ASSERT_EQ(c.ours.polar, SunPolar::none) << at.toStdString();
        ASSERT_TRUE(c.ours.sunrise && c.ours.sunset) << at.toStdString();
        Tally& t = tallies[QString::fromLatin1(c.city->name)];
        // Pointers to the two optionals are paired with ephem's seconds, so one loop handles both
        // events; comparing the pointer later tells which one it was.
        const std::pair<const std::optional<QDateTime>*, double> both[] = {{&c.ours.sunrise, pair[0].toDouble()},
                                                                            {&c.ours.sunset, pair[1].toDouble()}};
        for (const auto& [ours, ephemSecs] : both) {
            const qint64 shown = (*ours)->toSecsSinceEpoch();
            // Our time must be a whole minute, which makes the division below exact. If ephem
            // gives 18:10:40, its minute is 18:11: a shown 18:11 counts as 0, a shown 18:10 as -1.
            EXPECT_EQ(shown % 60, 0) << at.toStdString();
            // The almanac's time rounded to its minute, as a printed almanac shows it.
            const qint64 diff = shown / 60 - std::llround(ephemSecs / 60.0);
            ++t.times;
            t.sum += diff;
            t.same += diff == 0;
            t.off += std::abs(diff) > 1;
            ++t.spread[diff];
            t.worst.take(double(diff), at + (ours == &c.ours.sunrise ? QStringLiteral(" rise") : QStringLiteral(" set")));
        }
        // A sunset on another date is accepted only if that date is the next one; the count proves
        // at the end that such evenings were among those compared.
        if (c.ours.sunset->date() != c.day) {
            ++afterMidnight;
            EXPECT_EQ(c.ours.sunset->date(), c.day.addDays(1)) << at.toStdString();
        }
    }
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        const Tally& t = it.value();
        SCOPED_TRACE(it.key().toStdString());
        std::cout << "[ephem] " << it.key().toStdString() << ": " << t.same << " of " << t.times
                  << " minutes the same, mean " << double(t.sum) / t.times << ", worst " << t.worst.minutes << " at "
                  << t.worst.where.toStdString() << ";";
        // Prints each difference with its count, in rising order because the map is sorted by key.
        for (auto d = t.spread.cbegin(); d != t.spread.cend(); ++d) std::cout << " " << d.key() << ":" << d.value();
        std::cout << std::endl;
        // Both sides take the sun's centre 50' below the horizon, without refraction, so what is
        // left is the method: the published almanac's short series for the sun against ephem's
        // full theory, up to two minutes. Rounded, the minutes scatter evenly around ephem's; a
        // time cut to its minute sits half a minute early on average and matches on half the days.
        EXPECT_LT(std::abs(double(t.sum) / t.times), 0.15);
        if (it.key() == QLatin1String("Reykjavik")) {
            // Far north the sun meets the horizon at a shallow slant: a small error of the short
            // series in the sun's height moves the crossing by minutes.
            EXPECT_LE(std::abs(t.worst.minutes), 3.0);
            // The product is taken before the whole-number division: 5114 times 3 over 10 asks for
            // at least 1534 equal minutes.
            EXPECT_GE(t.same, t.times * 3 / 10);
        } else {
            EXPECT_LE(std::abs(t.worst.minutes), 2.0);
            // Of 5114 times, at most 25 may be more than a minute off, and at least 3068 have to
            // be equal.
            EXPECT_LE(t.off, t.times / 200);
            EXPECT_GE(t.same, t.times * 6 / 10);
        }
    }
    EXPECT_GT(afterMidnight, 0) << "Reykjavik's June sunsets fall after midnight";
}

// The new-year holy day of 2024 to 2030 is the day ephem's equinox and Tehran sunset give by the
// rule (the day on whose Tehran sunset the equinox has passed). In 2026 the equinox falls within
// seconds of that sunset: there the published table's 21 March holds.
TEST(SunEphem, TheNewYearHolyDayIsTheDayOfEphemsEquinox) {
    QStringList eqRequests;
    for (int y = 2024; y <= 2030; ++y)
        eqRequests << QStringLiteral("eq %1").arg(y);
    const QStringList equinoxes = askEphem(eqRequests);
    ASSERT_EQ(equinoxes.size(), eqRequests.size());
    constexpr qint64 tehranOffsetMs = 210 * 60000LL;
    QList<QDate> tehranDays;
    QStringList setRequests;
    for (const QString& e : equinoxes) {
        // As in the longer test above, the date is Tehran's, and the sunset of that date is
        // fetched in a second run.
        const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(e.toDouble()) + tehranOffsetMs, Qt::UTC).date();
        tehranDays << d;
        setRequests << QStringLiteral("tset %1 %2 %3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    const QStringList sunsets = askEphem(setRequests);
    ASSERT_EQ(sunsets.size(), setRequests.size());
    for (int y = 2024; y <= 2030; ++y) {
        const int i = y - 2024;
        const qint64 equinoxMs = qint64(equinoxes[i].toDouble());
        const qint64 sunsetMs = QDateTime(tehranDays[i], QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() +
                                std::llround(sunsets[i].toDouble() * 60000.0);
        // The same one-second rule as for the computed new year, but checked here against the date
        // that the list of holy days shows.
        const QDate byEphem = sunsetMs - equinoxMs < 1000 ? tehranDays[i].addDays(1) : tehranDays[i];
        // Relies on the new year being the first entry of the year's list.
        const QDate shown = TavirHolyDays::forYear(y).first().dateIn(y);
        // Under a minute, ephem's own result is too fine to decide the day, so it is set aside and
        // the table's date is required. Another year coming this close fails on the first
        // expectation instead of passing unnoticed.
        if (std::abs(sunsetMs - equinoxMs) < 60000) {
            EXPECT_EQ(y, 2026) << "only 2026 is that close";
            EXPECT_EQ(shown, QDate(y, 3, 21));
        } else {
            EXPECT_EQ(shown, byEphem) << y;
        }
    }
}
