/*
 * Gives places their coordinates and builds the map links for them. The synchronous functions
 * answer from what is at hand: the place's own map text, links on events, and earlier search
 * results. rsGeocode asks the search service and stores the outcome where rsPlaceLLSync finds it
 * the next time. All of this shares one GeoState without a lock, so its users must run in one
 * thread, and since a co_await lets other calls change the tables, no iterator into them may be
 * held across one.
 */
#include "services/research/board/place_geocode.h"

#include "services/ai/http_answer_client.h"
#include "services/ai/provider_endpoint.h"
#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"
#include "services/shell/signal_wait.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace zelvora {

namespace {

using Found = std::optional<RsLatLng>;

// The patterns follow JavaScript's: \s is any Unicode blank, digits are ASCII only.
QRegularExpression jsRe(const char* pattern) {
    // With this option \d would match the digits of other scripts as well, which is why the
    // patterns spell out [0-9].
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

struct GeoState {
    // Keyed by the place text exactly as given. An entry without a value means that the search was
    // made and brought nothing.
    QHash<QString, Found> cache;
    QHash<QString, QFuture<Found>> underWay;
    bool linkCoordsBuilt = false;
    QHash<QString, RsLatLng> linkCoords;
    QElapsedTimer clock;
    // The earliest time, in milliseconds on the clock above, at which the next search may leave.
    qint64 nextSlotMs = 0;
    std::chrono::milliseconds spacing{1100};
    std::chrono::milliseconds connectLimit{8000};
    std::chrono::milliseconds answerLimit{10000};
};

GeoState& geo() {
    static GeoState state;
    if (!state.clock.isValid()) state.clock.start();
    return state;
}

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded.
QString uriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

// A query component with blanks as "+".
QString queryComponent(const QString& text) {
    // Blanks are spared from encoding and then become "+"; a real plus sign is already %2B by
    // then, so the two stay distinct: "a+b c" gives "a%2Bb+c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(" "))).replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString siteBase() {
    QString base = appSettings().mapSiteBase();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Map searches leave the application only as https links to a web host.
    if (base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) base = QStringLiteral("https://") + base.mid(7);
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || QUrl(base).host().isEmpty())
        base = QStringLiteral("https://www.google.com");
    return base;
}

bool namesMapSite(const QString& text) {
    QString google = QUrl(appSettings().mapSiteBase()).host();
    if (google.startsWith(QLatin1String("www."))) google.remove(0, 4);
    if (!google.isEmpty() && text.contains(google + QLatin1String("/maps"), Qt::CaseInsensitive)) return true;
    return text.contains(QLatin1String("maps.apple.com"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("openstreetmap.org"), Qt::CaseInsensitive);
}

Found pairOf(const QRegularExpressionMatch& m) {
    if (!m.hasMatch()) return std::nullopt;
    bool latOk = false;
    bool lngOk = false;
    const double lat = m.captured(1).toDouble(&latOk);
    const double lng = m.captured(2).toDouble(&lngOk);
    if (!latOk || !lngOk || !std::isfinite(lat) || !std::isfinite(lng)) return std::nullopt;
    return RsLatLng{lat, lng};
}

// The name as written has precedence over its trimmed form; a place with no map text gives an
// empty string.
QString mapTextOf(const QString& place) {
    const auto& maps = ResearchStore::instance().placeMaps;
    const QString text = maps.contains(place) ? maps.value(place) : maps.value(place.trimmed());
    return text.trimmed();
}

// Reads coordinates out of event links, once, on the first lookup that needs them. For a
// single-place event, a map link with q=37.5665,126.9780 gives that place 37.5665 and 126.978.
void buildLinkCoords(GeoState& state) {
    static const QRegularExpression linkRe =
        jsRe("(?:q=|query=|@)(-?[0-9]+\\.[0-9]+)(?:,|%2C)\\s*(-?[0-9]+\\.[0-9]+)");
    state.linkCoordsBuilt = true;
    for (const auto& event : *ResearchStore::instance().events) {
        // With several places there is no telling which of them a link means.
        if (!event || event->places.size() != 1) continue;
        for (const QString& link : event->links) {
            if (!link.contains(QLatin1String("map"))) continue;
            const Found ll = pairOf(linkRe.match(link));
            if (!ll) continue;
            // The first event in store order that gives a place coordinates decides; later ones do
            // not overwrite it.
            if (!state.linkCoords.contains(event->places.first())) state.linkCoords.insert(event->places.first(), *ll);
            break;
        }
    }
}

// A decimal number as text; NaN, infinities and numbers too large for a double do not count.
std::optional<double> decimalOf(const QJsonValue& value) {
    static const QRegularExpression numberRe(QStringLiteral("^\\s*-?[0-9]+(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?\\s*$"));
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString();
        if (!numberRe.match(text).hasMatch()) return std::nullopt;
        bool ok = false;
        number = text.trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// One search on the wire; none on any failure.
QCoro::Task<Found> searchOnce(QString place, Found reference) {
    QString base = appSettings().geocoderBase();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Tested before a client exists, so a refused address causes no traffic.
    if (!isAllowedProviderEndpoint(base)) co_return std::nullopt;
    const QUrl url(base + QLatin1String("/search?format=json&limit=6&q=") + queryComponent(place), QUrl::StrictMode);
    if (!url.isValid()) co_return std::nullopt;
    // The client asks for the connection's close itself and follows no redirect: a 3xx answer is
    // read like any other below 400, whose body is no usable list.
    const HttpAnswerClient::Headers headers{{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Orvendale-Research/1.0")},
                                            {QByteArrayLiteral("Accept-Language"), QByteArrayLiteral("ko,en")}};
    HttpAnswerClient client;
    // The request has its limit until it is sent and the answer its own from then on. One timer
    // holds whichever runs and closes the client when it runs out, which ends the pending wait.
    const GeoState& state = geo();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &client, &HttpAnswerClient::close);
    // Starting the running timer again replaces the connect limit. With the defaults, a request
    // has 8 seconds to be sent, then 10 seconds for the status and the body together.
    QObject::connect(&client, &HttpAnswerClient::requestSent, &limit,
                     [&limit, answer = state.answerLimit] { limit.start(answer); });
    limit.start(state.connectLimit);
    QByteArray received;
    try {
        QCoro::Task<int> sent = client.send(QByteArrayLiteral("GET"), url.toString(QUrl::FullyEncoded), headers, {});
        const int status = co_await sent;
        if (status >= 400) co_return std::nullopt;
        // Read up to the cap, so an endless answer stops there instead of filling memory.
        QCoro::Task<QByteArray> body = client.readAll(kRsGeoMaxBody);
        received = co_await body;
    } catch (const StateError&) {
        // Only StateError ends here, as a search that found nothing. Other exceptions pass on to
        // rsGeocode, which logs the standard ones and stores an empty result.
        co_return std::nullopt;
    }
    co_return rsGeoPick(received, reference);
}

} // namespace

// Returns the two numbers as they were written, so no digit is lost by way of a double. Both need
// a decimal part: "37.5665, 126.9780" gives "37.5665,126.9780", while "37, 127" gives none.
std::optional<QString> rsLatLngIn(const QString& mapText) {
    static const QRegularExpression pairRe =
        jsRe("(-?[0-9]{1,3}\\.[0-9]+)\\s*(?:,|%2C|%2c)\\s*(-?[0-9]{1,3}\\.[0-9]+)");
    static const QRegularExpression bareRe = jsRe("^-?[0-9]{1,3}\\.[0-9]+\\s*,\\s*-?[0-9]{1,3}\\.[0-9]+$");
    const QString text = mapText.trimmed();
    const QRegularExpressionMatch m = pairRe.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // A pair inside longer text counts only if the text names a map site; otherwise any two
    // decimals in a note could pass for a position.
    if (!bareRe.match(text).hasMatch() && !namesMapSite(text)) return std::nullopt;
    return m.captured(1) + QLatin1Char(',') + m.captured(2);
}

// Coordinates come first, so even a full map link that holds a pair is rebuilt to carry the name:
// "Seoul" with "37.5665, 126.9780" ends in /maps/search/Seoul/@37.5665,126.9780,14z. Another http
// link is returned unchanged, and any other text becomes a search.
QString rsNamedMap(const QString& name, const QString& mapText) {
    if (const auto ll = rsLatLngIn(mapText))
        return siteBase() + QLatin1String("/maps/search/") + uriComponent(name) + QLatin1String("/@") + *ll +
               QLatin1String(",14z");
    if (mapText.startsWith(QLatin1String("http"))) return mapText;
    return siteBase() + QLatin1String("/maps/search/?api=1&query=") + uriComponent(mapText.isEmpty() ? name : mapText);
}

// Looser than rsLatLngIn: whole numbers count and the text around them does not matter, so "near
// 37, 127" gives 37 and 127. The first pair is taken.
std::optional<RsLatLng> _rsLL(const QString& text) {
    static const QRegularExpression re = jsRe("(-?[0-9]+(?:\\.[0-9]+)?)\\s*,\\s*(-?[0-9]+(?:\\.[0-9]+)?)");
    return pairOf(re.match(text));
}

bool rsIsWorldWord(const QString& place) {
    static const QStringList words{
        QStringLiteral("세계"),  QStringLiteral("전 세계"), QStringLiteral("전세계"), QStringLiteral("세계 각국"),
        QStringLiteral("각국"),  QStringLiteral("국제"),    QStringLiteral("World"),  QStringLiteral("world"),
        QStringLiteral("해외"),  QStringLiteral("여러 나라")};
    return words.contains(place.trimmed());
}

// Links without a usable pair leave no gap, so a position in the result is not the position of its
// link.
QList<RsLatLng> rsLinkCoordsOf(const QStringList& links) {
    static const QRegularExpression googleRe(QStringLiteral("google\\."));
    static const QRegularExpression coordRe =
        jsRe("[?&@](?:q=|query=)?(-?[0-9]+(?:\\.[0-9]+)?)(?:,|%2C)\\s*(-?[0-9]+(?:\\.[0-9]+)?)");
    QList<RsLatLng> out;
    for (const QString& link : links) {
        if (!link.contains(googleRe) || !link.contains(QLatin1String("map"))) continue;
        if (const Found ll = pairOf(coordRe.match(link))) out.append(*ll);
    }
    return out;
}

// Never starts a search. The place's own map text outranks event links, and those outrank an
// earlier search.
std::optional<RsLatLng> rsPlaceLLSync(const QString& place) {
    if (const Found ll = _rsLL(mapTextOf(place))) return ll;
    GeoState& state = geo();
    if (!state.linkCoordsBuilt) buildLinkCoords(state);
    const auto link = state.linkCoords.constFind(place);
    if (link != state.linkCoords.constEnd()) return *link;
    // None stands both for a failed search and for one never made; rsGeoCached tells them apart.
    return state.cache.value(place, std::nullopt);
}

QList<RsMapEntry> rsPlaceMapEntries(const QStringList& places, const QStringList& links) {
    const QList<RsLatLng> linkLL = rsLinkCoordsOf(links);
    QStringList kept;
    for (const QString& place : places)
        if (!rsIsWorldWord(place)) kept.append(place);
    QList<RsMapEntry> entries;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        Found ll = rsPlaceLLSync(kept[i]);
        // The pairing goes by order among the places kept. With "World" and "Seoul" and a single
        // link pair, "World" is dropped, so "Seoul" has index 0 and takes that pair if it has no
        // coordinates of its own.
        if (!ll && i < linkLL.size()) ll = linkLL[i];
        if (ll) entries.append({kept[i], *ll});
    }
    // If no place is left, the first link pair still gives one entry, without a name.
    if (kept.isEmpty() && !linkLL.isEmpty()) entries.append({QString(), linkLL.first()});
    return entries;
}

std::optional<RsLatLng> rsGeoPick(const QByteArray& body, std::optional<RsLatLng> reference) {
    if (body.size() > kRsGeoMaxBody) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    Found best;
    double bestDistance = 0;
    for (const QJsonValue& entry : doc.array()) {
        if (!entry.isObject()) continue;
        const QJsonObject object = entry.toObject();
        const auto lat = decimalOf(object.value(QLatin1String("lat")));
        const auto lng = decimalOf(object.value(QLatin1String("lon")));
        if (!lat || !lng) continue;
        // Without a reference the service's own order decides, and the first usable entry wins.
        if (!reference) return RsLatLng{*lat, *lng};
        const double dLat = *lat - reference->lat;
        const double dLng = *lng - reference->lng;
        // Squared degrees are enough for comparing. From 37,127 the entry 38,127 scores 1 and
        // 37,129 scores 4, so the first is chosen; on a tie the earlier entry stays.
        const double distance = dLat * dLat + dLng * dLng;
        if (!best || distance < bestDistance) {
            best = RsLatLng{*lat, *lng};
            bestDistance = distance;
        }
    }
    return best;
}

bool rsGeoCached(const QString& place) {
    return geo().cache.contains(place);
}

// Answers from the cache, joins a search under way for the same place, or starts one. Both tables
// go by place alone, so the reference of the call that starts the search decides the answer for
// everyone.
QCoro::Task<std::optional<RsLatLng>> rsGeocode(QString place, std::optional<RsLatLng> reference) {
    GeoState& state = geo();
    if (const auto hit = state.cache.constFind(place); hit != state.cache.constEnd()) {
        const Found known = *hit;
        co_return known;
    }
    if (const auto running = state.underWay.constFind(place); running != state.underWay.constEnd()) {
        QFuture<Found> pending = *running;
        const Found found = co_await pending;
        co_return found;
    }
    QPromise<Found> promise;
    promise.start();
    // Entered before the first co_await, so a second call for this place finds the future instead
    // of sending another request.
    state.underWay.insert(place, promise.future());
    Found found;
    try {
        // The service allows about one request a second from the whole program: each search takes
        // the next free slot before it waits, so searches started together leave one by one.
        const qint64 now = state.clock.elapsed();
        // With a spacing of 1100, three searches begun at clock 5000 get the slots 5000, 6100 and
        // 7200.
        const qint64 at = std::max(now, state.nextSlotMs);
        state.nextSlotMs = at + state.spacing.count();
        if (at > now) {
            QCoro::Task<bool> spaced = sleepFor(std::chrono::milliseconds(at - now));
            co_await spaced;
        }
        QCoro::Task<Found> search = searchOnce(place, reference);
        Found result = co_await search;
        found = result;
    } catch (const std::exception& e) {
        qInfo("[RSGEO] search failed: %s", e.what());
        found = std::nullopt;
    }
    // An empty result is kept too, so a failed place is not searched again until the cache is
    // cleared. No co_await separates this from the removal below, so other calls find the place in
    // one table or the other.
    state.cache.insert(place, found);
    state.underWay.remove(place);
    promise.addResult(found);
    promise.finish();
    co_return found;
}

// Searches under way are not stopped, and one that ends later still puts its result in the cache.
// The time limits and the spacing stay as set.
void rsGeoResetForTests() {
    GeoState& state = geo();
    state.cache.clear();
    state.linkCoords.clear();
    state.linkCoordsBuilt = false;
    state.nextSlotMs = 0;
}

void rsGeoSetTimingForTests(std::chrono::milliseconds spacing, std::chrono::milliseconds connect,
                            std::chrono::milliseconds answer) {
    GeoState& state = geo();
    state.spacing = spacing;
    state.connectLimit = connect;
    state.answerLimit = answer;
}

} // namespace zelvora
