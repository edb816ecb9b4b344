#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One stop of a historical journey, held as its asset object with the user's edits laid over it.
// Copies share the object, so an edit shows wherever the stop is held.
class JourneyStop {
  public:
    explicit JourneyStop(nlohmann::ordered_json map) : _map(std::make_shared<nlohmann::ordered_json>(std::move(map))) {}
    const nlohmann::ordered_json& map() const { return *_map; }
    // The object itself, for the edits that change it in place.
    nlohmann::ordered_json& object() const { return *_map; }

    QString id() const;
    // Display values in the UI language; absent texts read as empty.
    QString name() const;
    QString event() const;
    QString place() const;
    QString from() const;
    QString to() const;
    QString dates() const;
    QString period() const;
    QString periodLabel() const;
    bool approx() const;
    // None unless the stored value is a finite number.
    std::optional<double> lat() const;
    std::optional<double> lng() const;
    bool mappable() const { return lat() && lng(); }
    QStringList sources() const;
    // The stop's own reference objects when it lists any; else one {"title", "url"} per source
    // address.
    QList<nlohmann::ordered_json> refs() const;
    bool edited() const;

  private:
    std::shared_ptr<nlohmann::ordered_json> _map;
};

// A historical journey: the asset object whole, its stops in travel order and the photo credits
// by stop id. The journey references of other screens keep their own light form
// (services/journeys), which holds the name `Journey`.
class JourneyData {
  public:
    const nlohmann::ordered_json& map() const { return _map; }
    QString id() const;
    QString title() const;
    const QList<JourneyStop>& stops() const { return _stops; }
    // The stop's photo asset, when the credits name the stop.
    std::optional<QString> photoOf(const QString& stopId) const;
    // The credit object of the stop's photo, when the credits name the stop.
    std::optional<nlohmann::ordered_json> creditOf(const QString& stopId) const;
    QString periodTitle(const QString& key) const;
    // Reads "credits.json" of the journey; a fault ends the read and keeps what was read.
    void loadCredits();

    // The journey asset's text read into a journey; none when it is not an object, "stops" is not
    // a list or a stop is not an object.
    static std::optional<JourneyData> fromText(const QByteArray& text);
    // Every journey that reads, in the fixed order, with its credits and the user's edits. Never
    // fails.
    static QCoro::Task<std::shared_ptr<const QList<JourneyData>>> loadAll();
    // The list of a completed loadAll, kept while the stored edits stay as they were when it was
    // laid; a change to them saved through the store or arriving by sync makes the next call load
    // again.
    static QCoro::Task<std::shared_ptr<const QList<JourneyData>>> cached();
    // What `cached` holds now, without reading; none before its first read completes. It is not
    // checked against the stored edits, so a caller that must be current compares it with a
    // `loadAll`.
    static std::shared_ptr<const QList<JourneyData>> held();
    static void forgetCacheForTests();
    // Journey id to stop id to {"ko": [...], "en": [...]}; empty until "path_sources.json" read.
    static const nlohmann::ordered_json& pathSources();
    // The asset texts, read on a worker; path sources and credits included.
    static QList<JourneyData> readAssets();

  private:
    nlohmann::ordered_json _map;
    QList<JourneyStop> _stops;
    QHash<QString, nlohmann::ordered_json> _credits;
};

using JourneyDataList = std::shared_ptr<const QList<JourneyData>>;

// A short display label for a source address: a known site's name, or the host, and the page.
QString jrnRefLabel(const QString& url);

// The user's corrections of journey stops, kept as "journey_edits_v1" in the synced list store:
// journey id to stop id to the fields that differ from the asset.
class JourneyEdits {
  public:
    static constexpr qint64 kMaxStoredBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 8;
    static const char* const kKey;

    static JourneyEdits& instance();

    // Lays the stored edits over the journey's stops, keeping each stop's asset values in "_orig".
    void applyTo(JourneyData& journey);
    // `values`: field key to the new text, or to a list of reference objects for "refs".
    void save(const QString& journeyId, const JourneyStop& stop, const nlohmann::ordered_json& values);
    void reset(const QString& journeyId, const JourneyStop& stop);

    const nlohmann::ordered_json& edits() const { return _edits; }
    // The stored text read as an edits map; none when it is empty, too large, too deep or no object.
    static std::optional<nlohmann::ordered_json> parseStored(const QByteArray& text);
    // The edits' text as the store holds it now; empty when none is stored or the store is not
    // bound, and when the read failed (which `failed` then says).
    static QByteArray storedText(bool* failed = nullptr);
    void _load();
    void _put();
    void forgetForTests() {
        _edits = nlohmann::ordered_json::object();
        _lastText.clear();
    }

  private:
    JourneyEdits() = default;
    nlohmann::ordered_json _edits = nlohmann::ordered_json::object();
    // The stored text the map was last read from or written as: the same text is not read again.
    QByteArray _lastText;
};

} // namespace zelvora
