#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One stop of a historical journey, held as its asset object.
class JourneyStop {
  public:
    explicit JourneyStop(nlohmann::ordered_json map) : _map(std::move(map)) {}
    const nlohmann::ordered_json& map() const { return _map; }
    QString id() const;
    // The stop's own reference objects when it lists any; else one {"title", "url"} per source
    // address.
    QList<nlohmann::ordered_json> refs() const;

  private:
    nlohmann::ordered_json _map;
};

// A historical journey as the chronology reads it: the asset object whole, its stops in travel
// order and the photo credits by stop id. The journey references of other screens keep their own
// light form (services/journeys).
class JourneyData {
  public:
    const nlohmann::ordered_json& map() const { return _map; }
    QString id() const;
    const QList<JourneyStop>& stops() const { return _stops; }
    // The stop's photo asset, when the credits name the stop.
    std::optional<QString> photoOf(const QString& stopId) const;

    // The journey asset's text read into a journey; none when it is not an object, "stops" is not
    // a list or a stop is not an object.
    static std::optional<JourneyData> fromText(const QByteArray& text);
    // Every journey that reads, in the fixed order, with its credits. Never fails.
    static QCoro::Task<std::shared_ptr<const QList<JourneyData>>> loadAll();

  private:
    nlohmann::ordered_json _map;
    QList<JourneyStop> _stops;
    QHash<QString, nlohmann::ordered_json> _credits;
};

using JourneyDataList = std::shared_ptr<const QList<JourneyData>>;

} // namespace zelvora
