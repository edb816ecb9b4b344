/*
 * Turns Gregorian dates into days of the faith calendar and finds, for a Gregorian year, the
 * new-year date and the 19-day fast before it. The two do not share an anchor: fromGregorian
 * counts whole days from a fixed 20 March, while nawRuzOf follows the equinox and may give the
 * 21st. A year is checked for range, then read from the table or computed by comparing the instant
 * of the equinox with Tehran's sunset on that date. The fast functions step back from nawRuzOf's
 * answer.
 */
#include "services/calendar/tavir_calendar.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {

constexpr double kPi = std::numbers::pi;

double rad(double degrees) {
    return degrees * kPi / 180.0;
}

double deg(double radians) {
    return radians * 180.0 / kPi;
}

// Qt has no year 0: 1 BC is year -1. The faith year needs the astronomical count.
int astronomicalYear(const QDate& d) {
    // Year -1 becomes 0 and -2 becomes -1, so the count runs unbroken into year 1.
    return d.year() < 0 ? d.year() + 1 : d.year();
}

// New-year day in March for 2015 to 2064, as fixed by the faith's own table.
constexpr int kTableFirstYear = 2015;
// Entry i belongs to year 2015 + i, so new rows go at the end with the size raised to match;
// nawRuzOf takes its upper bound from that size.
constexpr std::array<int, 50> kNawRuzDay{
    21, 20, 20, 21, 21, 20, 20, 21, 21, 20, // 2015-2024
    20, 21, 21, 20, 20, 20, 21, 20, 20, 20, // 2025-2034
    21, 20, 20, 20, 21, 20, 20, 20, 21, 20, // 2035-2044
    20, 20, 21, 20, 20, 20, 21, 20, 20, 20, // 2045-2054
    21, 20, 20, 20, 20, 20, 20, 20, 20, 20, // 2055-2064
};

// Periodic terms of the equinox (amplitude, phase in degrees, rate in degrees per century).
struct PeriodicTerm {
    double a, b, c;
};
constexpr std::array<PeriodicTerm, 24> kEquinoxTerms{{
    {485, 324.96, 1934.136},  {203, 337.23, 32964.467}, {199, 342.08, 20.186},
    {182, 27.85, 445267.112}, {156, 73.14, 45036.886},  {136, 171.52, 22518.443},
    {77, 222.54, 65928.934},  {74, 296.72, 3034.906},   {70, 243.58, 9037.513},
    {58, 119.81, 33718.147},  {52, 297.17, 150.678},    {50, 21.02, 2281.226},
    {45, 247.54, 29929.562},  {44, 325.15, 31555.956},  {29, 60.93, 4443.417},
    {18, 155.12, 67555.328},  {17, 288.79, 4562.452},   {16, 198.04, 62894.029},
    {14, 199.76, 31436.921},  {12, 95.39, 14577.848},   {12, 287.11, 31931.756},
    {12, 320.81, 34777.259},  {9, 227.73, 1222.114},    {8, 15.45, 16859.074},
}};

constexpr double kTehranLatitude = 35.6892;
constexpr qint64 kTehranOffsetMs = (3 * 60 + 30) * 60 * 1000LL;
constexpr qint64 kMsPerDay = 86400000LL;

} // namespace

const QList<TavirMonthName>& tavirMonthNames() {
    // Position is the key: TavirDate::month indexes this list directly, so moving a row renames
    // months.
    static const QList<TavirMonthName> names{
        {QStringLiteral("타바"), QStringLiteral("Tavá"), QStringLiteral("타바의 달"), QStringLiteral("Splendour")},
        {QStringLiteral("잘랄"), QStringLiteral("Jalál"), QStringLiteral("영광의 달"), QStringLiteral("Glory")},
        {QStringLiteral("자말"), QStringLiteral("Jamál"), QStringLiteral("미려의 달"), QStringLiteral("Beauty")},
        {QStringLiteral("아자마트"), QStringLiteral("‘Azamat"), QStringLiteral("장엄의 달"), QStringLiteral("Grandeur")},
        {QStringLiteral("누르"), QStringLiteral("Núr"), QStringLiteral("광명의 달"), QStringLiteral("Light")},
        {QStringLiteral("라흐맛"), QStringLiteral("Raḥmat"), QStringLiteral("자비의 달"), QStringLiteral("Mercy")},
        {QStringLiteral("칼레마트"), QStringLiteral("Kalimát"), QStringLiteral("말씀의 달"), QStringLiteral("Words")},
        {QStringLiteral("카말"), QStringLiteral("Kamál"), QStringLiteral("완전의 달"), QStringLiteral("Perfection")},
        {QStringLiteral("아스마"), QStringLiteral("Asmá’"), QStringLiteral("명칭의 달"), QStringLiteral("Names")},
        {QStringLiteral("에잩"), QStringLiteral("‘Izzat"), QStringLiteral("권능의 달"), QStringLiteral("Might")},
        {QStringLiteral("마쉬얕"), QStringLiteral("Mashíyyat"), QStringLiteral("의지의 달"), QStringLiteral("Will")},
        {QStringLiteral("일름"), QStringLiteral("‘Ilm"), QStringLiteral("지식의 달"), QStringLiteral("Knowledge")},
        {QStringLiteral("꼬두라트"), QStringLiteral("Qudrat"), QStringLiteral("위력의 달"), QStringLiteral("Power")},
        {QStringLiteral("꼬울"), QStringLiteral("Qawl"), QStringLiteral("발언의 달"), QStringLiteral("Speech")},
        {QStringLiteral("마사엘"), QStringLiteral("Masá’il"), QStringLiteral("질문의 달"), QStringLiteral("Questions")},
        {QStringLiteral("샤라프"), QStringLiteral("Sharaf"), QStringLiteral("영예의 달"), QStringLiteral("Honour")},
        {QStringLiteral("솔탄"), QStringLiteral("Sulṭán"), QStringLiteral("주권의 달"), QStringLiteral("Sovereignty")},
        {QStringLiteral("몰크"), QStringLiteral("Mulk"), QStringLiteral("지배의 달"), QStringLiteral("Dominion")},
        {QStringLiteral("알라"), QStringLiteral("Alá’"), QStringLiteral("지존의 달"), QStringLiteral("Loftiness")},
    };
    return names;
}

void TavirCalendar::_checkYear(int year) {
    if (year < kFirstYear || year > kLastYear)
        throw StateError(L10nService::instance().t(
            QStringLiteral("svcCalendarYearOutOfRange"),
            {{QStringLiteral("year"), year}, {QStringLiteral("first"), kFirstYear}, {QStringLiteral("last"), kLastYear}}));
}

QDate TavirCalendar::_checkedDate(const QDate& date) {
    if (!date.isValid()) throw StateError(L10nService::instance().tr(QStringLiteral("svcCalendarInvalidDate")));
    return date;
}

TavirDate TavirCalendar::fromGregorian(const QDate& date) {
    const QDate d = _checkedDate(date);
    QDate start(d.year(), 3, 20);
    // Dates from 1 January to 19 March belong to the faith year begun the March before: 1 March
    // 2025 counts from 20 March 2024, giving year 2024 - 1843 = 181.
    if (d < start) start = start.addYears(-1);
    const QDate next = start.addYears(1);
    const int f = int(start.daysTo(d));

    TavirDate out;
    out.year = astronomicalYear(start) - 1843;
    // The first 18 months take 342 days. At the limit, f = 341 gives month 341 / 19 = 17 and day
    // 341 % 19 + 1 = 19.
    if (f <= 341) {
        out.month = f / 19;
        out.day = f % 19 + 1;
        return out;
    }
    const int length = int(start.daysTo(next));
    // With length 365, f from 342 to 345 gives intercalary days 1 to 4, and f = 346 gives day 346
    // - 365 + 20 = 1 of the last month. A 29 February in the span makes length 366 and adds a
    // fifth day. Counting back from the next 20 March keeps the last month on 1 to 19 March either
    // way.
    if (f < length - 19) {
        out.month = 0;
        out.day = f - 341;
        out.isAyyamIHa = true;
    } else {
        out.month = 18;
        out.day = f - length + 20;
    }
    return out;
}

TavirDate TavirCalendar::fromGregorian(const QDateTime& dateTime) {
    // A null date is passed on so that the QDate form raises its usual error.
    if (!dateTime.isValid()) return fromGregorian(QDate());
    return fromGregorian(dateTime.date());
}

QDate TavirCalendar::nawRuzOf(int year) {
    _checkYear(year);
    // 2026 gives index 11 and so 21 March; 2014 gives -1 and 2065 gives 50, and both are computed
    // instead.
    const int i = year - kTableFirstYear;
    if (i >= 0 && i < int(kNawRuzDay.size())) return QDate(year, 3, kNawRuzDay[size_t(i)]);
    return computeNawRuz(year);
}

QDate TavirCalendar::computeNawRuz(int year) {
    return _nawRuzCalc(year);
}

QDate TavirCalendar::_nawRuzCalc(int year) {
    _checkYear(year);
    const qint64 equinoxMs = marchEquinoxUtc(year).toMSecsSinceEpoch();
    // Adding the offset and reading the sum as UTC yields Tehran's calendar date without a time
    // zone lookup.
    const QDate tehranDate = QDateTime::fromMSecsSinceEpoch(equinoxMs + kTehranOffsetMs, Qt::UTC).date();
    const double s = _noaaSunsetUtcMinutes(tehranDate.year(), tehranDate.month(), tehranDate.day());
    // The sunset is counted from 00:00 UTC, so the base is UTC midnight of the Tehran date,
    // without the offset. Both instants are then UTC milliseconds and can be compared.
    const qint64 midnightMs = QDateTime(tehranDate, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return _newYearAfter(tehranDate, midnightMs + std::llround(s * 60000.0), equinoxMs);
}

// An equinox at or after sunset moves the new year to the next civil date. With 1000 ms left
// before sunset the date stands; with 999 ms it moves on.
QDate TavirCalendar::_newYearAfter(const QDate& tehranDate, qint64 sunsetMs, qint64 equinoxMs) {
    // An equinox within the last second before sunset already belongs to the next day.
    return sunsetMs - equinoxMs < 1000 ? tehranDate.addDays(1) : tehranDate;
}

QDateTime TavirCalendar::marchEquinoxUtc(int year) {
    _checkYear(year);
    // The polynomial for the mean equinox runs on thousands of years from 2000: for 2000 itself y
    // is 0 and jde0 is 2451623.80984. The periodic terms then correct it by a fraction of a day.
    const double y = (year - 2000) / 1000.0;
    const double jde0 = 2451623.80984 + 365242.37404 * y + 0.05169 * y * y - 0.00411 * y * y * y -
                        0.00057 * y * y * y * y;
    const double t = (jde0 - 2451545.0) / 36525.0;
    const double w = 35999.373 * t - 2.47;
    const double dl = 1 + 0.0334 * std::cos(rad(w)) + 0.0007 * std::cos(rad(2 * w));
    double s = 0;
    for (const PeriodicTerm& term : kEquinoxTerms)
        s += term.a * std::cos(rad(term.b + term.c * t));
    const double jde = jde0 + 0.00001 * s / dl;
    const double dtYears = year - 2000;
    // Seconds by which dynamical time, in which the equinox was found, runs ahead of universal
    // time: 62.92 for the year 2000. Dividing by 86400 turns them into days, the unit of jde.
    const double deltaT = 62.92 + 0.32217 * dtYears + 0.005589 * dtYears * dtYears;
    const double jd = jde - deltaT / 86400.0;
    // 2440587.5 is the Julian day of the Unix epoch, 1 January 1970 00:00 UTC.
    const qint64 ms = std::llround((jd - 2440587.5) * double(kMsPerDay));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

double TavirCalendar::_noaaSunsetUtcMinutes(int year, int month, int day) {
    // The Julian day number is built on a year that starts in March, which puts February's varying
    // length last: March gives a = 0 and m = 0, January a = 1 and m = 10. The divisions must stay
    // integer ones.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    const int jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    const double phi = rad(kTehranLatitude);

    // The Sun's position depends on the very moment being sought, so each pass places the Sun at
    // the previous pass's sunset, starting from a guess of 882 minutes, 14:42 UTC.
    double s = 882;
    for (int i = 0; i < 3; ++i) {
        // A Julian day number stands for noon, hence the 12 hours taken off: 882 minutes is 14.7
        // h, so 2.7 h or 0.1125 day past noon.
        const double t = (jdn + (s / 60 - 12) / 24 - 2451545) / 36525;
        double l0 = std::fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360.0);
        if (l0 < 0) l0 += 360.0;
        const double mAnom = 357.52911 + t * (35999.05029 - 0.0001537 * t);
        const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
        const double c = std::sin(rad(mAnom)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                         std::sin(rad(2 * mAnom)) * (0.019993 - 0.000101 * t) +
                         0.000289 * std::sin(rad(3 * mAnom));
        const double omega = 125.04 - 1934.136 * t;
        const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(rad(omega));
        const double eps =
            23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - 0.001813 * t))) / 60) / 60 + 0.00256 * std::cos(rad(omega));
        const double decl = std::asin(std::sin(rad(eps)) * std::sin(rad(lambda)));
        const double yy = std::pow(std::tan(rad(eps) / 2), 2);
        const double eqTime =
            4 * deg(yy * std::sin(2 * rad(l0)) - 2 * e * std::sin(rad(mAnom)) +
                    4 * e * yy * std::sin(rad(mAnom)) * std::cos(2 * rad(l0)) - 0.5 * yy * yy * std::sin(4 * rad(l0)) -
                    1.25 * e * e * std::sin(2 * rad(mAnom)));
        // Hour angle at which the Sun's centre is 90.833 degrees from the zenith, just under the
        // horizontal. At Tehran's latitude the argument of acos stays within -1 to 1 all year, so
        // there is no polar case.
        const double h = deg(std::acos(std::cos(rad(90.833)) / (std::cos(phi) * std::cos(decl)) -
                                       std::tan(phi) * std::tan(decl)));
        // The first two terms give solar noon in UTC minutes. The sky turns one degree in 4
        // minutes, so 4 * h is the time from noon to sunset.
        s = 514.444 - eqTime + 4 * h;
    }
    return s;
}

std::pair<QDate, QDate> TavirCalendar::fastRange(int year) {
    const QDate n = nawRuzOf(year);
    // Both ends are inclusive. A new year on 20 March gives 1 to 19 March and one on the 21st
    // gives 2 to 20 March, a day later than the 19th month of fromGregorian.
    return {n.addDays(-19), n.addDays(-1)};
}

int TavirCalendar::fastDayOf(const QDate& date) {
    const QDate d = _checkedDate(date);
    // The fast lies wholly in March, so the date's own Gregorian year is enough. A valid date
    // outside the calendar's years throws here.
    const QDate n = nawRuzOf(d.year());
    const QDate first = n.addDays(-19);
    if (d < first || d >= n) return 0;
    return int(first.daysTo(d)) + 1;
}

int TavirCalendar::fastDayOf(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return fastDayOf(QDate());
    return fastDayOf(dateTime.date());
}

} // namespace zelvora
