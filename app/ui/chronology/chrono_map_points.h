#pragma once

#include "services/records/chronology_events.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace zelvora {

// A place on an event's map: x is the latitude, y the longitude.
struct ChronoPin {
    QPointF ll;
    QString label;
    std::optional<int> stop;
};

struct ChronoPlacePoint {
    QString name;
    QPointF ll;
};

// Where the chronology's events happened: points from the events' own fields, the documents'
// place maps, the journey stops and the coordinates written into map links, and the place-name
// index over them. Every point is a real one on the globe; anything else gives none.
class ChronoMapPoints {
  public:
    static inline const QString kWebMapSite = QStringLiteral("https://www.google.com");

    // The link with its percent escapes decoded; with a malformed escape only "%2C" becomes ",".
    static QString _safeDecode(const QString& link);
    // The point of a "q=" or "query=" parameter of a link, after decoding.
    static std::optional<QPointF> coordIn(const QString& link);
    // None outside -90..90 / -180..180 or when not finite.
    static std::optional<QPointF> checked(double lat, double lng);
    // The event's "lat" and "lng" when both are numbers that make a point.
    static std::optional<QPointF> ownPoint(const Ev& e);
    // The web map site's search for `name` at the point, `zoom` as written ("12z").
    static QString searchAddress(const QString& name, const QString& lat, const QString& lng, const QString& zoom = QStringLiteral("12z"));
    static QString searchAddress(const QString& name, const QPointF& ll);
    // A decimal number as the map site reads it: a whole number keeps ".0".
    static QString numberText(double v);
    // A link to the web map site: its host followed by "/maps".
    static bool isWebMapLink(const QString& link);
    // A web map link with coordinates becomes a search for the event's first named place.
    static QString _namedMap(const QString& link, const QStringList& places);
    // The first coordinate link of the events, in order.
    static std::optional<QPointF> _placeLatLng(const QList<EvPtr>& events);
    // The pins of an event: its own point, else one per coordinate link.
    static QList<ChronoPin> pins(const Ev& e);
    // The event's "jrNo" as a whole number.
    static std::optional<int> stopOf(const Ev& e);
    // The stops of the event's journey that have a point and a number, in stop order.
    static QList<ChronoPin> neighbours(const Ev& e, const QList<EvPtr>& journeyStops);

    // The next lookup takes in the sources again (after a load of events or journeys).
    void invalidate() { _built = false; }
    bool built() const { return _built; }
    // A name's point: the name itself, else for "X (Y)" X and then Y.
    std::optional<QPointF> _llOf(const QString& name, const QHash<QString, QPointF>& docPlaces, const QList<EvPtr>& journeyStops,
                                 const QList<EvPtr>& events);
    // The places of an event without a stop number that have a point, each from the index or the
    // pin at its position.
    QList<ChronoPlacePoint> placePoints(const Ev& e, const QList<ChronoPin>& pins, const QHash<QString, QPointF>& docPlaces,
                                        const QList<EvPtr>& journeyStops, const QList<EvPtr>& events);
    qsizetype size() const { return _index.size(); }

    // One pass over the sources into the index; names already in it keep their point.
    void build(const QHash<QString, QPointF>& docPlaces, const QList<EvPtr>& journeyStops, const QList<EvPtr>& events);

  private:
    void _put(const QString& name, const QPointF& ll);

    QHash<QString, QPointF> _index;
    bool _built = false;
};

} // namespace zelvora
