/*
 * Holds one chosen place in memory, mirrors it to the preferences as JSON, and can build it from
 * the device's position. load and set both store through _setPlace, which signals only when the
 * value differs. Saved text comes back through FastPlace::fromJson, so a malformed one leaves the
 * current place as it was. useGps chains gpsFix, deviceTz and nearestCity, then hands the result
 * to set. The city table is both a list to search and the source of the name shown for a measured
 * position.
 */
#include "services/calendar/fast_location.h"

#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "platform/time_zone_plugin.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/when_finished.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QPromise>
#include <QTimer>
#include <cmath>

namespace zelvora {

QString calendarPair(const QString& ko, const QString& en) {
    return l10n().uiLanguage() == QStringLiteral("ko") ? ko : l10n().tE(en);
}

// ---------------------------------------------------------------- the place

QJsonObject FastPlace::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("n"), name);
    o.insert(QStringLiteral("a"), lat);
    o.insert(QStringLiteral("o"), lon);
    // A place without a zone is written as an explicit null, which fromJson accepts and reads back
    // as no zone, so the round trip compares equal.
    o.insert(QStringLiteral("t"), tz ? QJsonValue(*tz) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("s"), source);
    return o;
}

std::optional<FastPlace> FastPlace::fromJson(const QJsonObject& json) {
    const QJsonValue n = json.value(QStringLiteral("n"));
    const QJsonValue a = json.value(QStringLiteral("a"));
    const QJsonValue o = json.value(QStringLiteral("o"));
    const QJsonValue t = json.value(QStringLiteral("t"));
    const QJsonValue s = json.value(QStringLiteral("s"));
    // Name and coordinates are required, and an absent key reads as undefined and fails here too.
    // Zone and source may be missing or null, but a value of another type refuses the whole
    // object.
    if (!n.isString() || !a.isDouble() || !o.isDouble()) return std::nullopt;
    if (!(t.isString() || t.isNull() || t.isUndefined())) return std::nullopt;
    if (!(s.isString() || s.isNull() || s.isUndefined())) return std::nullopt;
    FastPlace p;
    p.name = n.toString();
    p.lat = a.toDouble();
    p.lon = o.toDouble();
    // NaN fails both comparisons, so it is refused too.
    if (!(p.lat >= -90 && p.lat <= 90) || !(p.lon >= -180 && p.lon <= 180)) return std::nullopt;
    if (p.name.size() > kMaxNameLength) return std::nullopt;
    if (t.isString()) p.tz = t.toString();
    // Without a saved source the member's default "city" stays.
    if (s.isString()) p.source = s.toString();
    return p;
}

// ---------------------------------------------------------------- the cities

FastPlace FastCity::toPlace(bool isKo) const {
    FastPlace p;
    p.name = isKo ? ko : en;
    p.lat = lat;
    p.lon = lon;
    p.tz = tz;
    p.source = QStringLiteral("city");
    return p;
}

const QList<FastCity>& FastCity::all() {
    // Built on the first call and kept for the process, so the returned reference, and the
    // pointers nearestCity takes into it, stay valid.
    static const QList<FastCity> cities = [] {
        struct Row {
            const char* ko;
            const char* en;
            const char* tz;
            double lat;
            double lon;
        };
        static const Row rows[] = {
            {"서울", "Seoul", "Asia/Seoul", 37.5665, 126.978},
            {"부산", "Busan", "Asia/Seoul", 35.1796, 129.0756},
            {"도쿄", "Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
            {"베이징", "Beijing", "Asia/Shanghai", 39.9042, 116.4074},
            {"홍콩", "Hong Kong", "Asia/Hong_Kong", 22.3193, 114.1694},
            {"타이베이", "Taipei", "Asia/Taipei", 25.033, 121.5654},
            {"마닐라", "Manila", "Asia/Manila", 14.5995, 120.9842},
            {"하노이", "Hanoi", "Asia/Ho_Chi_Minh", 21.0278, 105.8342},
            {"호찌민", "Ho Chi Minh City", "Asia/Ho_Chi_Minh", 10.8231, 106.6297},
            {"방콕", "Bangkok", "Asia/Bangkok", 13.7563, 100.5018},
            {"프놈펜", "Phnom Penh", "Asia/Phnom_Penh", 11.5564, 104.9282},
            {"싱가포르", "Singapore", "Asia/Singapore", 1.3521, 103.8198},
            {"쿠알라룸푸르", "Kuala Lumpur", "Asia/Kuala_Lumpur", 3.139, 101.6869},
            {"자카르타", "Jakarta", "Asia/Jakarta", -6.2088, 106.8456},
            {"뉴델리", "New Delhi", "Asia/Kolkata", 28.6139, 77.209},
            {"뭄바이", "Mumbai", "Asia/Kolkata", 19.076, 72.8777},
            {"다카", "Dhaka", "Asia/Dhaka", 23.8103, 90.4125},
            {"카트만두", "Kathmandu", "Asia/Kathmandu", 27.7172, 85.324},
            {"울란바토르", "Ulaanbaatar", "Asia/Ulaanbaatar", 47.8864, 106.9057},
            {"두바이", "Dubai", "Asia/Dubai", 25.2048, 55.2708},
            {"하이파", "Haifa", "Asia/Jerusalem", 32.794, 34.9896},
            {"이스탄불", "Istanbul", "Europe/Istanbul", 41.0082, 28.9784},
            {"카이로", "Cairo", "Africa/Cairo", 30.0444, 31.2357},
            {"나이로비", "Nairobi", "Africa/Nairobi", -1.2921, 36.8219},
            {"캄팔라", "Kampala", "Africa/Kampala", 0.3476, 32.5825},
            {"킨샤사", "Kinshasa", "Africa/Kinshasa", -4.4419, 15.2663},
            {"라고스", "Lagos", "Africa/Lagos", 6.5244, 3.3792},
            {"아디스아바바", "Addis Ababa", "Africa/Addis_Ababa", 8.9806, 38.7578},
            {"요하네스버그", "Johannesburg", "Africa/Johannesburg", -26.2041, 28.0473},
            {"리브르빌", "Libreville", "Africa/Libreville", 0.4162, 9.4673},
            {"런던", "London", "Europe/London", 51.5074, -0.1278},
            {"파리", "Paris", "Europe/Paris", 48.8566, 2.3522},
            {"프랑크푸르트", "Frankfurt", "Europe/Berlin", 50.1109, 8.6821},
            {"로마", "Rome", "Europe/Rome", 41.9028, 12.4964},
            {"마드리드", "Madrid", "Europe/Madrid", 40.4168, -3.7038},
            {"스톡홀름", "Stockholm", "Europe/Stockholm", 59.3293, 18.0686},
            {"레이캬비크", "Reykjavík", "Atlantic/Reykjavik", 64.1466, -21.9426},
            {"뉴욕", "New York", "America/New_York", 40.7128, -74.006},
            {"시카고(윌멧)", "Chicago (Wilmette)", "America/Chicago", 42.0723, -87.7228},
            {"로스앤젤레스", "Los Angeles", "America/Los_Angeles", 34.0522, -118.2437},
            {"토론토", "Toronto", "America/Toronto", 43.6532, -79.3832},
            {"밴쿠버", "Vancouver", "America/Vancouver", 49.2827, -123.1207},
            {"앵커리지", "Anchorage", "America/Anchorage", 61.2181, -149.9003},
            {"호놀룰루", "Honolulu", "Pacific/Honolulu", 21.3069, -157.8583},
            {"멕시코시티", "Mexico City", "America/Mexico_City", 19.4326, -99.1332},
            {"파나마시티", "Panama City", "America/Panama", 8.9824, -79.5199},
            {"보고타", "Bogotá", "America/Bogota", 4.711, -74.0721},
            {"리마", "Lima", "America/Lima", -12.0464, -77.0428},
            {"산티아고", "Santiago", "America/Santiago", -33.4489, -70.6693},
            {"상파울루", "São Paulo", "America/Sao_Paulo", -23.5505, -46.6333},
            {"부에노스아이레스", "Buenos Aires", "America/Argentina/Buenos_Aires", -34.6037, -58.3816},
            {"시드니", "Sydney", "Australia/Sydney", -33.8688, 151.2093},
            {"퍼스", "Perth", "Australia/Perth", -31.9505, 115.8605},
            {"오클랜드", "Auckland", "Pacific/Auckland", -36.8485, 174.7633},
            {"아피아(사모아)", "Apia (Samoa)", "Pacific/Apia", -13.8333, -171.7667},
            {"포트모르즈비", "Port Moresby", "Pacific/Port_Moresby", -9.4438, 147.1803},
        };
        QList<FastCity> out;
        // The names hold Hangul and accented letters and need UTF-8; the zone ids are plain ASCII,
        // for which Latin-1 is enough.
        for (const Row& r : rows)
            out << FastCity{QString::fromUtf8(r.ko), QString::fromUtf8(r.en), QString::fromLatin1(r.tz), r.lat, r.lon};
        return out;
    }();
    return cities;
}

QList<FastCity> FastCity::matching(const QString& text) {
    if (text.isEmpty()) return all();
    const QString lower = text.toLower();
    QList<FastCity> out;
    // Only case is folded for English, not accents: "york" finds New York, while "bogota" does not
    // find Bogotá.
    for (const FastCity& c : all())
        if (c.ko.contains(text) || c.en.toLower().contains(lower)) out << c;
    return out;
}

// ---------------------------------------------------------------- the service

FastLocationService& FastLocationService::instance() {
    // Never deleted, so the service outlives static objects that may still use it during shutdown.
    static FastLocationService* service = new FastLocationService();
    return *service;
}

void FastLocationService::_setPlace(const FastPlace& place) {
    // Compared before the assignment, which would otherwise make both sides equal. Every field
    // counts, so a new name at the same position is a change. The signal follows the store, so a
    // directly connected slot reads the new place.
    const bool differs = !_place || !(*_place == place);
    _place = place;
    if (differs) Q_EMIT placeChanged();
}

QCoro::Task<> FastLocationService::load() {
    if (_loaded) co_return;
    // Set before the read, so a later call returns at once and a missing, malformed or failing
    // value is not tried again.
    _loaded = true;
    try {
        const std::optional<QString> text = Preferences::instance().getString(kPrefKey);
        if (!text) co_return;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) co_return;
        if (std::optional<FastPlace> p = FastPlace::fromJson(doc.object())) _setPlace(*p);
    } catch (const std::exception& e) {
        debugLog("FPL", QStringLiteral("load failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

// The place takes effect and is announced before it is saved. A failing save is only logged, so
// the place then holds for this process but is not stored.
QCoro::Task<> FastLocationService::set(FastPlace place) {
    _setPlace(place);
    try {
        Preferences::instance().setString(kPrefKey,
                                          QString::fromUtf8(QJsonDocument(place.toJson()).toJson(QJsonDocument::Compact)));
    } catch (const std::exception& e) {
        debugLog("FPL", QStringLiteral("save failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Makes the function a coroutine; nothing else in the body does, and a plain function would
    // have to return a Task.
    co_return;
}

namespace {

// The reading, or none when the plug-in has not answered within `ms`.
QFuture<std::optional<GeoReading>> readingWithin(QFuture<GeoReading> request, int ms) {
    // Timer and plug-in race to resolve one promise. It is shared because QPromise can only be
    // moved, while both callbacks need their own copy of finish.
    auto promise = std::make_shared<QPromise<std::optional<GeoReading>>>();
    auto done = std::make_shared<bool>(false);
    promise->start();
    // Has no parent, so finish must free it. deleteLater is used because finish may be running in
    // a callback tied to this very object.
    auto* context = new QObject();
    auto finish = [promise, done, context](std::optional<GeoReading> reading) {
        // The loser of the race stops here, before it touches the finished promise or the context,
        // which may be gone by then. A late reading is dropped.
        if (*done) return;
        *done = true;
        promise->addResult(reading);
        promise->finish();
        context->deleteLater();
    };
    QTimer::singleShot(ms, context, [finish] { finish(std::nullopt); });
    // The second callback yields a failed reading rather than none, which lets gpsFix tell a
    // failure from a timeout.
    whenFinished(
        request, context, [finish](GeoReading reading) { finish(reading); },
        [finish] { finish(GeoReading{GeoReading::Outcome::failed, {}}); });
    return promise->future();
}

} // namespace

// Checks the service, then the permission, then races a fresh reading against a timer. An absent
// plug-in counts as the service being off.
QCoro::Task<GeoPosition> FastLocationService::gpsFix() {
    auto* geo = PluginRegistry::instance().get<GeolocationPlugin>(PluginId::Geolocation);
    if (!geo || !geo->serviceEnabled()) throw FastLocationError(QStringLiteral("service"));
    GeoPermission permission = geo->permission();
    // Only a plain denied leads to a request, whose answer replaces the state. Whatever is not
    // granted after that ends in "denied".
    if (permission == GeoPermission::denied) {
        QFuture<GeoPermission> asked = geo->requestPermission();
        permission = co_await asked;
    }
    if (permission != GeoPermission::granted) throw FastLocationError(QStringLiteral("denied"));

    // Taken before the request, so a fallback is at hand when the wait runs out.
    const std::optional<GeoPosition> last = geo->lastKnown();
    // Without a last known position the wait is bounded too, so a caller is never busy for good.
    const int wait = last ? _lastKnownWaitMs : _noLastKnownWaitMs;
    // The plug-in is told the limit and the timer enforces it as well, so a plug-in that overruns
    // it cannot hold up the caller.
    QFuture<std::optional<GeoReading>> raced = readingWithin(geo->current(wait), wait);
    const std::optional<GeoReading> reading = co_await raced;
    if (reading && reading->outcome == GeoReading::Outcome::fix) co_return reading->position;
    if (reading && reading->outcome == GeoReading::Outcome::denied) throw FastLocationError(QStringLiteral("denied"));
    if (reading && reading->outcome == GeoReading::Outcome::serviceOff) throw FastLocationError(QStringLiteral("service"));
    // Only a timeout uses the earlier position. With the default 4000 ms and no answer, a known
    // position is returned at that point; a failed reading, or a timeout without one, goes on to
    // ask the plug-in again and ends in "nofix" if it still has none.
    if (!reading && last) co_return *last;
    if (const std::optional<GeoPosition> again = geo->lastKnown()) co_return *again;
    throw FastLocationError(QStringLiteral("nofix"));
}

// A missing plug-in and an exception both give none, so a lost zone name does not spoil a good
// fix; SunTimes::of then falls back to the device's zone.
QCoro::Task<std::optional<QString>> FastLocationService::deviceTz() {
    try {
        if (auto* zones = PluginRegistry::instance().get<TimeZoneNamePlugin>(PluginId::TimeZoneName))
            co_return zones->localZoneId();
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<FastPlace> FastLocationService::useGps(bool isKo) {
    // An error from gpsFix leaves through here before anything is stored, so the previous place
    // survives a failed attempt.
    const GeoPosition p = co_await gpsFix();
    const std::optional<QString> zone = co_await deviceTz();
    // The city lends only its name. Coordinates and zone stay the device's own, since the nearest
    // city may lie in another zone.
    const FastCity c = nearestCity(p.lat, p.lon);
    FastPlace place;
    place.name = isKo ? QStringLiteral("현재 위치 (") + c.ko + QStringLiteral(" 부근)")
                      : l10n().tF(QStringLiteral("My location (near {0})"), {c.en});
    place.lat = p.lat;
    place.lon = p.lon;
    place.tz = zone;
    place.source = QStringLiteral("gps");
    co_await set(place);
    co_return place;
}

// Compares great-circle angles by the haversine formula. The earth's radius is left out because
// only the order of distances matters.
FastCity FastLocationService::nearestCity(double lat, double lon) {
    constexpr double rad = M_PI / 180.0;
    const QList<FastCity>& cities = FastCity::all();
    const FastCity* best = &cities.first();
    double bestAngle = std::numeric_limits<double>::infinity();
    for (const FastCity& c : cities) {
        const double sLat = std::sin((c.lat - lat) * rad / 2);
        // The squared sine makes the date line harmless: from longitude 179 to Apia at -171.7667
        // the difference is -350.7667, which gives the same value as 9.2333.
        const double sLon = std::sin((c.lon - lon) * rad / 2);
        // The cosines shrink longitude steps away from the equator: between two points at latitude
        // 60 they multiply to 0.25, so a small step counts about half.
        const double h = sLat * sLat + std::cos(lat * rad) * std::cos(c.lat * rad) * sLon * sLon;
        // Rounding can lift h slightly above 1, where asin would return NaN.
        const double d = 2 * std::asin(std::sqrt(std::min(1.0, h)));
        // Strictly smaller: a tie keeps the earlier city.
        if (d < bestAngle) {
            bestAngle = d;
            best = &c;
        }
    }
    return *best;
}

void FastLocationService::resetForTests() {
    // Clears the place without a signal and leaves the preferences alone, so the next load reads
    // whatever is still saved there.
    _place.reset();
    _loaded = false;
    _lastKnownWaitMs = kLastKnownWaitMs;
    _noLastKnownWaitMs = kNoLastKnownWaitMs;
}

void FastLocationService::setWaitsForTests(int lastKnownMs, int noLastKnownMs) {
    // gpsFix picks its wait just before the race, so a race already running keeps its old limit.
    // The values hold until resetForTests.
    _lastKnownWaitMs = lastKnownMs;
    _noLastKnownWaitMs = noLastKnownMs;
}

} // namespace zelvora
