#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace zelvora {

// A position in degrees; no range is checked anywhere.
struct RsLatLng {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const RsLatLng&, const RsLatLng&) = default;
};

// The coordinate pair written in a map text ("35.6892,51.3890"), as written and joined by ",":
// only when the text is the bare pair or a link of a known map site.
std::optional<QString> rsLatLngIn(const QString& mapText);

// The map-site link that shows `name`: centred on the coordinates of `mapText` when it has some,
// else `mapText` itself when it is a link, else a search for `mapText` (or the name).
QString rsNamedMap(const QString& name, const QString& mapText);

// The first "number, number" of a text (integers count here).
std::optional<RsLatLng> _rsLL(const QString& text);

// Place names that stand for no one place ("세계", "World", ...), compared trimmed.
bool rsIsWorldWord(const QString& place);

// The coordinates of a card's Google Maps links, one pair per link that holds one, in order.
QList<RsLatLng> rsLinkCoordsOf(const QStringList& links);

// The coordinates known without the network: the place's map text, the board's map links, then
// an earlier search.
std::optional<RsLatLng> rsPlaceLLSync(const QString& place);

// One pin of a map block: an empty name marks a pin without a label.
struct RsMapEntry {
    QString name;
    RsLatLng ll;
};
// The pins of a card's places and links: known places in order, a place without coordinates
// taking the link coordinates at its own position, and a nameless pin when only links have any.
QList<RsMapEntry> rsPlaceMapEntries(const QStringList& places, const QStringList& links);

// The result a geocoder answer gives: the first usable entry, or the one nearest `reference`.
// Anything but a JSON array of entries with numeric "lat" and "lon" gives none.
std::optional<RsLatLng> rsGeoPick(const QByteArray& body, std::optional<RsLatLng> reference);

// A place's coordinates from the geocoding service, asked once per name for the whole run (a miss
// or a failure is remembered too). Searches are spaced across the process and a name already being
// searched is awaited, not asked again. Never throws.
QCoro::Task<std::optional<RsLatLng>> rsGeocode(QString place, std::optional<RsLatLng> reference = std::nullopt);

// Whether a search result (or a miss) is remembered for the name.
bool rsGeoCached(const QString& place);

// The geocoder's answers are read up to this size; a larger one is a failure.
inline constexpr qint64 kRsGeoMaxBody = 1024 * 1024;

// Test seams: forget every search and the link memo; shorten the spacing and the time limits.
void rsGeoResetForTests();
void rsGeoSetTimingForTests(std::chrono::milliseconds spacing, std::chrono::milliseconds connect,
                            std::chrono::milliseconds answer);

} // namespace zelvora
