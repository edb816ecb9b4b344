#include "services/calendar/sun_times.h"

#include "services/settings/l10n_service.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace zelvora {

namespace {

constexpr double kSunPi = std::numbers::pi;
constexpr qint64 kSecsPerDay = 86400;

double sunRad(double degrees) {
    return degrees * kSunPi / 180.0;
}

double sunDeg(double radians) {
    return radians * 180.0 / kSunPi;
}

// Zones are parsed from tzdata once per name and kept: building a QTimeZone reads its file.
struct ZoneCache {
    std::mutex mutex;
    QSet<QByteArray> known;
    QHash<QByteArray, QTimeZone> zones;
};

ZoneCache& zoneCache() {
    static ZoneCache cache;
    return cache;
}

std::once_flag& tzLoadedFlag() {
    static std::once_flag flag;
    return flag;
}

// Only names of the database's own form reach the lookup, so no odd text becomes a file path.
bool plausibleZoneName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith('/') || name.contains(".."))
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '_' || c == '-' || c == '+' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::optional<QTimeZone> knownZone(const QByteArray& name) {
    if (!plausibleZoneName(name)) return std::nullopt;
    ZoneCache& cache = zoneCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.zones.constFind(name);
    if (found != cache.zones.cend()) return found->isValid() ? std::optional(*found) : std::nullopt;
    // Without a name list (a bare tzdata) the zone itself says whether it exists.
    if (!cache.known.isEmpty() && !cache.known.contains(name)) return std::nullopt;
    const QTimeZone zone(name);
    if (zone.isValid() || cache.zones.size() < 1024) cache.zones.insert(name, zone);
    if (!zone.isValid()) return std::nullopt;
    return zone;
}

QTimeZone deviceZone() {
    if (auto zone = knownZone(QTimeZone::systemTimeZoneId())) return *zone;
    return QTimeZone::systemTimeZone();
}

// Hours after a UTC midnight as seconds, to the nearest whole minute: a time cut to its minute
// runs up to a minute early, and a sunset shown early is the unsafe side for breaking a fast.
qint64 sunMinuteSecs(double hours) {
    return 60 * std::llround(hours * 60.0);
}

QDateTime sunWall(qint64 t, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(t, zone);
    return at.addSecs(-at.time().second());
}

// The wall clock of a UTC hour kept on the requested local day.
QDateTime wallClock(qint64 dayUtcSecs, double hours, const QDate& day, const QTimeZone& zone) {
    qint64 t = dayUtcSecs + sunMinuteSecs(hours);
    const QDate local = QDateTime::fromSecsSinceEpoch(t, zone).date();
    if (local > day) t -= kSecsPerDay;
    else if (local < day) t += kSecsPerDay;
    return sunWall(t, zone);
}

} // namespace

void SunTimes::ensureTz() {
    std::call_once(tzLoadedFlag(), [] {
        const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
        ZoneCache& cache = zoneCache();
        std::lock_guard lock(cache.mutex);
        cache.known = QSet<QByteArray>(ids.cbegin(), ids.cend());
    });
}

double SunTimes::_norm(double value, double modulus) {
    return std::fmod(std::fmod(value, modulus) + modulus, modulus);
}

std::optional<double> SunTimes::_utcHours(const QDateTime& dayUtc, bool rising, double lat, double lon) {
    const QDate day = dayUtc.toUTC().date();
    const double n = double(QDate(day.year(), 1, 1).daysTo(day) + 1);
    const double lngHour = lon / 15.0;
    const double t = n + ((rising ? 6.0 : 18.0) - lngHour) / 24.0;
    const double m = 0.9856 * t - 3.289;
    const double l = _norm(m + 1.916 * std::sin(sunRad(m)) + 0.020 * std::sin(sunRad(2 * m)) + 282.634, 360.0);
    double ra = _norm(sunDeg(std::atan(0.91764 * std::tan(sunRad(l)))), 360.0);
    ra = (ra + std::floor(l / 90.0) * 90.0 - std::floor(ra / 90.0) * 90.0) / 15.0;
    const double sinDec = 0.39782 * std::sin(sunRad(l));
    const double cosDec = std::cos(std::asin(sinDec));
    const double cosH = (std::cos(sunRad(90.833)) - sinDec * std::sin(sunRad(lat))) / (cosDec * std::cos(sunRad(lat)));
    // At a pole (or for a position that is not a number) the ratio is no number at all: no crossing.
    if (!std::isfinite(cosH) || cosH > 1.0 || cosH < -1.0) return std::nullopt;
    double h = rising ? 360.0 - sunDeg(std::acos(cosH)) : sunDeg(std::acos(cosH));
    h /= 15.0;
    const double localT = h + ra - 0.06571 * t - 6.622;
    return _norm(localT - lngHour, 24.0);
}

SunTimes SunTimes::of(int year, int month, int day, const std::optional<QString>& tzName, double lat, double lon) {
    ensureTz();
    SunTimes out;
    const QDate date(year, month, day);
    out.day = date;
    if (!date.isValid()) {
        out.polar = SunPolar::noRise;
        return out;
    }
    std::optional<QTimeZone> zone;
    if (tzName && !tzName->isEmpty()) zone = knownZone(tzName->toUtf8());
    const QTimeZone used = zone ? *zone : deviceZone();

    const QDateTime dayUtc(date, QTime(0, 0), Qt::UTC);
    const std::optional<double> r = _utcHours(dayUtc, true, lat, lon);
    out.sunset = _eveningSunset(date, used, lat, lon);
    if (!r || !out.sunset) {
        const double dayOfYear = double(date.dayOfYear());
        const double decl = 23.44 * std::sin(sunRad((360.0 / 365.0) * (dayOfYear - 81.0)));
        out.polar = lat * decl > 0 ? SunPolar::noSet : SunPolar::noRise;
    }
    const qint64 dayUtcSecs = dayUtc.toSecsSinceEpoch();
    if (r) out.sunrise = wallClock(dayUtcSecs, *r, date, used);
    return out;
}

std::optional<QDateTime> SunTimes::_eveningSunset(const QDate& day, const QTimeZone& zone, double lat, double lon) {
    if (!std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
    const double lngHour = lon / 15.0;
    // The almanac's day runs on the sun's mean time at this longitude; a clock that runs a day
    // ahead of it (the Line Islands, Samoa) has its evening on the almanac's day before.
    const double lead = QDateTime(day, QTime(12, 0), zone).offsetFromUtc() / 3600.0 - lngHour;
    const double shift = std::clamp(std::ceil((6.0 - (18.0 + lead)) / 24.0), -1.0, 1.0);
    const QDate almanacDay = day.addDays(qint64(shift));
    const QDateTime dayUtc(almanacDay, QTime(0, 0), Qt::UTC);
    const std::optional<double> h = _utcHours(dayUtc, false, lat, lon);
    if (!h) return std::nullopt;
    // The hour comes back modulo a day; the setting lies within half a day of the almanac's first
    // guess, 18:00 of mean time, which puts it on its own date, after midnight where it is so.
    const double guess = 18.0 - lngHour;
    const double hours = *h + 24.0 * std::round((guess - *h) / 24.0);
    return sunWall(dayUtc.toSecsSinceEpoch() + sunMinuteSecs(hours), zone);
}

QString SunTimes::hm(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("--:--");
    return time->time().toString(QStringLiteral("HH:mm"));
}

QString SunTimes::hmOn(const std::optional<QDateTime>& time, const QDate& day) {
    const QString clock = hm(time);
    if (!time || !time->isValid() || !day.isValid() || time->date() == day) return clock;
    const QDate on = time->date();
    return clock + QStringLiteral(" (") + L10nService::instance().monthDay(on.month(), on.day()) + QLatin1Char(')');
}

} // namespace zelvora
