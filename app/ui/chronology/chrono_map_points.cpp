/*
 * Finds the map points of events, from their own "lat" and "lng" fields or from the coordinates in
 * their links, and builds map search addresses. Points pass through checked() and carry the
 * latitude in x and the longitude in y. For places without a point of their own, build() fills an
 * index from place names to points, which _llOf() consults and builds on first use. pins() gives
 * an event's own markers, and placePoints() combines them with the index to find one point per
 * place.
 */
#include "ui/chronology/chrono_map_points.h"

#include "services/research/tavir_i18n.h"
#include "util/json_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

bool hexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// A number written as a JSON string counts as missing; integers are converted.
std::optional<double> numberField(const Json& map, const char* key) {
    const Json* v = JsonText::member(map, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

} // namespace

namespace {

// What a link's escapes are: none, only encoded commas, others that decode, or malformed ones.
enum class ChronoEscapes { none, commas, decodable, malformed };

// A malformed escape settles the answer at once, and a single escape other than a comma outranks
// the commas before and after it. So "%2C%20" is decodable, while "%2C%2" is malformed because its
// last escape is cut short.
ChronoEscapes chronoEscapesOf(QStringView link) {
    ChronoEscapes found = ChronoEscapes::none;
    for (qsizetype i = link.indexOf(u'%'); i >= 0; i = link.indexOf(u'%', i + 1)) {
        if (i + 2 >= link.size() || !hexDigit(link[i + 1]) || !hexDigit(link[i + 2])) return ChronoEscapes::malformed;
        const bool comma = link[i + 1] == u'2' && (link[i + 2] == u'C' || link[i + 2] == u'c');
        if (!comma) found = ChronoEscapes::decodable;
        else if (found == ChronoEscapes::none) found = ChronoEscapes::commas;
    }
    return found;
}

// The full decoding of a link whose escapes all decode; none when they are no UTF-8, which a
// strict URI decoder refuses as malformed.
std::optional<QString> chronoDecoded(const QString& link) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(link.toUtf8());
    // Stateless makes a sequence cut off at the end, such as a lone "%C3", an error instead of
    // input held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (utf8.hasError()) return std::nullopt;
    return decoded;
}

} // namespace

// Links with malformed escapes, or with escapes that are not UTF-8, keep their text except for the
// encoded commas. coordIn() reads links by the same rules without calling this, so the two must
// change together.
QString ChronoMapPoints::_safeDecode(const QString& link) {
    if (chronoEscapesOf(link) == ChronoEscapes::decodable)
        if (std::optional<QString> decoded = chronoDecoded(link)) return *decoded;
    QString out = link;
    out.replace(QStringLiteral("%2C"), QStringLiteral(","), Qt::CaseInsensitive);
    return out;
}

// The limits themselves are allowed. NaN needs the explicit test, since it would pass all four
// range comparisons.
std::optional<QPointF> ChronoMapPoints::checked(double lat, double lng) {
    if (!std::isfinite(lat) || !std::isfinite(lng) || lat < -90 || lat > 90 || lng < -180 || lng > 180) return std::nullopt;
    return QPointF(lat, lng);
}

std::optional<QPointF> ChronoMapPoints::coordIn(const QString& link) {
    // The search "[?&](?:q|query)=(-?\d+(?:\.\d+)?),\s*(-?\d+(?:\.\d+)?)" after _safeDecode, by
    // hand: every link of every event passes here when the place index is built. Where decoding
    // would change only encoded commas, "%2C" is read as the comma in place: the comma is the one
    // character of the pattern it can stand for.
    const ChronoEscapes escapes = chronoEscapesOf(link);
    // Declared at this level because `text` below is only a view into it.
    std::optional<QString> decoded;
    if (escapes == ChronoEscapes::decodable) decoded = chronoDecoded(link);
    // True also for malformed links and for those that failed to decode: there too "%2C" stands
    // for a comma. After a full decoding a remaining "%2C" is literal text and must not match.
    const bool encodedCommas = escapes != ChronoEscapes::none && !decoded;
    const QStringView text = decoded ? QStringView(*decoded) : QStringView(link);
    const qsizetype n = text.size();
    const auto isDigit = [&](qsizetype i) { return i < n && text[i] >= u'0' && text[i] <= u'9'; };
    // The end of a number starting at `i`, or -1.
    const auto number = [&](qsizetype i) -> qsizetype {
        if (i < n && text[i] == u'-') ++i;
        if (!isDigit(i)) return -1;
        while (isDigit(i)) ++i;
        // The point belongs to the number only when a digit follows, so "48." ends before its
        // point. No shorter number needs to be tried, as a comma could not follow it.
        if (i < n && text[i] == u'.' && isDigit(i + 1)) {
            ++i;
            while (isDigit(i)) ++i;
        }
        return i;
    };
    // The length of the comma at `i`: 1, 3 for an encoded one, 0 for none.
    const auto comma = [&](qsizetype i) -> qsizetype {
        if (i >= n) return 0;
        if (text[i] == u',') return 1;
        if (encodedCommas && text[i] == u'%' && i + 2 < n && text[i + 1] == u'2' && (text[i + 2] == u'C' || text[i + 2] == u'c')) return 3;
        return 0;
    };
    // For "?q=48.85%2C2.35" j is 3, the latitude ends at 8, the comma takes 3 characters, and the
    // longitude runs from 11 to 15. A candidate that breaks off anywhere only moves the search on
    // to the next "?" or "&".
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'?' && text[i] != u'&') continue;
        qsizetype j = i + 1;
        if (text.mid(j, 2) == QLatin1String("q=")) j += 2;
        else if (text.mid(j, 6) == QLatin1String("query=")) j += 6;
        else continue;
        const qsizetype latEnd = number(j);
        if (latEnd < 0) continue;
        const qsizetype commaLength = comma(latEnd);
        if (!commaLength) continue;
        // The white space skipped here is that of a pattern's \s in which U+FEFF counts and U+0085
        // does not, unlike isSpace(). Space before the comma is not accepted.
        qsizetype k = latEnd + commaLength;
        while (k < n && ((text[k].isSpace() && text[k] != QChar(0x85)) || text[k] == QChar(0xFEFF))) ++k;
        const qsizetype lngEnd = number(k);
        if (lngEnd < 0) continue;
        // The first pair that matches decides, even when it is out of range:
        // "?q=95,10&query=50,10" gives none.
        return checked(text.mid(j, latEnd - j).toDouble(), text.mid(k, lngEnd - k).toDouble());
    }
    return std::nullopt;
}

std::optional<QPointF> ChronoMapPoints::ownPoint(const Ev& e) {
    const std::optional<double> lat = numberField(e.map(), "lat");
    const std::optional<double> lng = numberField(e.map(), "lng");
    if (!lat || !lng) return std::nullopt;
    return checked(*lat, *lng);
}

// The shortest digits that read back as the same value, with ".0" added to whole numbers: 48
// becomes "48.0", and 48.85 stays as it is.
QString ChronoMapPoints::numberText(double v) {
    QString t = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

QString ChronoMapPoints::searchAddress(const QString& name, const QString& lat, const QString& lng, const QString& zoom) {
    // The characters listed stay as they are; others outside the unreserved set are escaped, so a
    // "/" in a name becomes "%2F" and cannot split the path.
    return kWebMapSite + QStringLiteral("/maps/search/") + QString::fromLatin1(QUrl::toPercentEncoding(name, "!~*'()")) +
           QStringLiteral("/@") + lat + QLatin1Char(',') + lng + QLatin1Char(',') + zoom;
}

QString ChronoMapPoints::searchAddress(const QString& name, const QPointF& ll) {
    return searchAddress(name, numberText(ll.x()), numberText(ll.y()));
}

bool ChronoMapPoints::isWebMapLink(const QString& link) { return link.contains(QLatin1String("google.com/maps")); }

// Swaps a link holding a coordinate pair for a search under the first non-blank place name. The
// pair must have decimals on both sides and lie in range, otherwise the link comes back unchanged.
// The captured digits are passed on as text, so they are not rounded or reformatted.
QString ChronoMapPoints::_namedMap(const QString& link, const QStringList& places) {
    static const QRegularExpression pair(
        QStringLiteral("(-?[0-9]{1,3}\\.[0-9]+)[\\s\\x{FEFF}]*(?:,|%2C|%2c)[\\s\\x{FEFF}]*(-?[0-9]{1,3}\\.[0-9]+)"));
    const QRegularExpressionMatch m = pair.match(link);
    if (!m.hasMatch() || !checked(m.captured(1).toDouble(), m.captured(2).toDouble())) return link;
    for (const QString& p : places)
        if (!p.trimmed().isEmpty()) return searchAddress(tavirName(p), m.captured(1), m.captured(2), QStringLiteral("14z"));
    return link;
}

// The order of the events, then of their links, decides: the first usable link wins.
std::optional<QPointF> ChronoMapPoints::_placeLatLng(const QList<EvPtr>& events) {
    for (const EvPtr& e : events)
        for (const QString& l : e->links())
            if (const std::optional<QPointF> ll = coordIn(l)) return ll;
    return std::nullopt;
}

// An event's own point takes precedence over its links and gives a single pin, the only kind here
// that carries a stop number.
QList<ChronoPin> ChronoMapPoints::pins(const Ev& e) {
    const QStringList places = e.places();
    QList<ChronoPin> out;
    if (const std::optional<QPointF> own = ownPoint(e)) {
        out << ChronoPin{*own, places.isEmpty() ? e.title() : tavirName(places.first()), stopOf(e)};
        return out;
    }
    for (const QString& l : e.links()) {
        const std::optional<QPointF> ll = coordIn(l);
        if (!ll) continue;
        const qsizetype k = out.size();
        // Places are matched to the pins made so far, not to the links, so a link without
        // coordinates uses up no name. With places A and B and three usable links the labels are
        // A, B and A again.
        const QString label = places.size() > k ? tavirName(places[k]) : places.isEmpty() ? e.title() : tavirName(places.first());
        out << ChronoPin{*ll, label, std::nullopt};
    }
    return out;
}

std::optional<int> ChronoMapPoints::stopOf(const Ev& e) {
    const std::optional<double> n = numberField(e.map(), "jrNo");
    // The bound keeps the conversion to int defined. A fraction is cut off, so 3.7 is stop 3.
    if (!n || !std::isfinite(*n) || std::abs(*n) >= 1e9) return std::nullopt;
    return int(*n);
}

// The event itself is among the results when it is in the list with a point and a number. Stops
// lacking either are dropped, which is what lets the sort below dereference the numbers; equal
// numbers keep their list order.
QList<ChronoPin> ChronoMapPoints::neighbours(const Ev& e, const QList<EvPtr>& journeyStops) {
    QList<ChronoPin> out;
    const QString track = e.track();
    for (const EvPtr& s : journeyStops) {
        if (s->track() != track) continue;
        const std::optional<QPointF> ll = ownPoint(*s);
        const std::optional<int> n = stopOf(*s);
        if (!ll || !n) continue;
        out << ChronoPin{*ll, s->title(), n};
    }
    std::stable_sort(out.begin(), out.end(), [](const ChronoPin& a, const ChronoPin& b) { return *a.stop < *b.stop; });
    return out;
}

void ChronoMapPoints::_put(const QString& name, const QPointF& ll) {
    // One look-up: a name met for the first time takes the point, a known one keeps its own.
    const qsizetype before = _index.size();
    QPointF& slot = _index[name];
    if (_index.size() > before) slot = ll;
}

// Since _put() keeps the first point of a name, the order of the three passes is the order of
// precedence: document places, journey stops, then links of events. The index is not emptied
// first, so names from an earlier build keep their points.
void ChronoMapPoints::build(const QHash<QString, QPointF>& docPlaces, const QList<EvPtr>& journeyStops, const QList<EvPtr>& events) {
    _built = true;
    _index.reserve(_index.size() + docPlaces.size() + journeyStops.size() + events.size());
    for (auto it = docPlaces.cbegin(); it != docPlaces.cend(); ++it)
        if (const std::optional<QPointF> ll = checked(it->x(), it->y())) _put(it.key(), *ll);
    for (const EvPtr& s : journeyStops) {
        const QStringList places = s->places();
        if (places.isEmpty()) continue;
        if (const std::optional<QPointF> ll = ownPoint(*s)) _put(places.first(), *ll);
    }
    // Read from the maps as they stand: this pass meets every event of the chronology.
    const auto textOf = [](const Json& v) { return v.is_null() ? QString() : JsonText::of(v); };
    for (const EvPtr& e : events) {
        const Json* places = JsonText::member(e->map(), "places");
        // Only events with exactly one place count, because with several it would be unclear which
        // of them a link shows.
        if (!places || !places->is_array() || places->size() != 1) continue;
        const Json* links = JsonText::member(e->map(), "links");
        if (!links || !links->is_array() || links->empty()) continue;
        const QString name = textOf(places->front());
        // _put() would keep the old point anyway; leaving here spares the reading of the links.
        if (_index.contains(name)) continue;
        for (const Json& l : *links)
            if (const std::optional<QPointF> ll = coordIn(textOf(l))) {
                _put(name, *ll);
                break;
            }
    }
}

std::optional<QPointF> ChronoMapPoints::_llOf(const QString& name, const QHash<QString, QPointF>& docPlaces,
                                              const QList<EvPtr>& journeyStops, const QList<EvPtr>& events) {
    // The three sources matter only for the first look-up: once the index is built, later
    // arguments are ignored.
    if (!_built) build(docPlaces, journeyStops, events);
    if (const auto it = _index.constFind(name); it != _index.cend()) return *it;
    // A name of the form "X (Y)" is tried whole, then as X, then as Y. The first group takes as
    // little as it can, so "A (B) (C)" splits into "A" and "B) (C".
    static const QRegularExpression withPart(QStringLiteral("^(.*?)[\\s\\x{FEFF}]*\\((.*?)\\)[\\s\\x{FEFF}]*$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = withPart.match(name);
    if (!m.hasMatch()) return std::nullopt;
    for (const QString& part : {m.captured(1).trimmed(), m.captured(2).trimmed()})
        if (const auto it = _index.constFind(part); it != _index.cend()) return *it;
    return std::nullopt;
}

QList<ChronoPlacePoint> ChronoMapPoints::placePoints(const Ev& e, const QList<ChronoPin>& pins, const QHash<QString, QPointF>& docPlaces,
                                                     const QList<EvPtr>& journeyStops, const QList<EvPtr>& events) {
    QList<ChronoPlacePoint> out;
    // Tests whether a stop number exists, not its value, so stop 0 also gives an empty list.
    if (stopOf(e)) return out;
    const QStringList places = e.places();
    for (qsizetype i = 0; i < places.size(); ++i) {
        // The index comes first, and the pin at the same position is the fallback. With places A,
        // B and C, two pins and only B in the index, A takes the first pin, B its indexed point,
        // and C is left out, so the result can be shorter than the list of places.
        if (const std::optional<QPointF> ll = _llOf(places[i], docPlaces, journeyStops, events)) out << ChronoPlacePoint{places[i], *ll};
        else if (i < pins.size()) out << ChronoPlacePoint{places[i], pins[i].ll};
    }
    return out;
}

} // namespace zelvora
