#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvora {

// Meeting details per minutes document, the institutions with their members, and the history of
// decision tags: three JSON texts in the synced list store, mirrored in the preferences. Never
// reports a failure: what cannot be read counts as absent, what does not decode as empty.
class MinutesStore : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    static inline const QString kMetaKey = QStringLiteral("minutes_meta_v1");
    static inline const QString kBodiesKey = QStringLiteral("service_bodies_v1");
    static inline const QString kTagsKey = QStringLiteral("minutes_tags_v1");
    static constexpr int kTagCap = 60;

    static MinutesStore& instance();

    // Document id to entry (an object), in insertion order. Changed only through this class, which
    // keeps the text it stands for (metaText()).
    Json meta = Json::object();
    // Institution objects in the user's order.
    QList<Json> bodies;
    QStringList tags;

    // Reads the three values; notifies when the entries or institutions changed. The first call
    // also reloads on every change of the list store from then on.
    void load();
    void set(const QString& docId, const Json& entry);
    // Puts a whole map in place with its text (storedText(merged)), written once: a restore brings
    // thousands of entries.
    // `listStoreHasIt`: the caller committed the text to the list store itself (with its own rows),
    // so only the preferences' mirror is written and the caller announces the list store's change.
    void replaceMeta(Json merged, const QString& text, bool listStoreHasIt = false);
    // The same for the institutions.
    void replaceBodies(QList<Json> list, const QString& text, bool listStoreHasIt = false);
    // Tells the list store's listeners of rows the caller committed and this store already took
    // (replaceMeta() and replaceBodies() with `listStoreHasIt`): every other listener reloads, this
    // one does not read back the thousands of entries it holds.
    void announceListStore();
    // `meta` with `entries` set in it in one pass: an id already there keeps its place, a new one
    // goes last, and the last of an id given twice wins. Safe on a worker.
    // The entries are taken: a restore hands over thousands.
    static Json withEntries(const Json& meta, std::vector<std::pair<std::string, Json>> entries);
    // The stored text of a map, and of a list of institutions.
    static QString storedText(const Json& meta);
    static QString bodiesText(const QList<Json>& list);
    // `meta` as a text, without writing it out: a worker makes the map of it with metaFrom().
    struct MetaText {
        QString text;
        // storedText(meta) itself; else the text `meta` was read from, which metaFrom() reads as
        // load() read it.
        bool stored = true;
    };
    const MetaText& metaText() const { return _metaText; }
    // The map a MetaText stands for; none when a stored text does not read back. Safe on a worker.
    static std::optional<Json> metaFrom(const MetaText& text);
    void saveBodies();
    void useTags(const QStringList& used);

    // The stored entry, or a new empty object.
    Json of(const QString& docId) const;
    // A copy of the record, or {"on": true, "m": []}.
    Json attOf(const QString& docId, const QString& institutionId) const;
    static QStringList membersOf(const Json& institution);
    // A value as text, the way the other devices print one that is no text.
    static QString textOf(const Json& value);
    QString attendeesText(const QString& docId, bool english) const;

    bool subscribed() const { return _subscribed; }
    // Moves on every change of the entries, institutions or tags made through this class (each
    // announced by changed()): a worker's copy taken at one revision is still current at it.
    quint64 revision() const { return _revision; }
    // Forgets everything, as at the start of a run (the subscription stays).
    void resetForTests();

  Q_SIGNALS:
    void changed();

  private:
    MinutesStore() = default;
    std::optional<QString> _read(const QString& key) const;
    void _write(const QString& key, const QString& text, bool listStoreToo = true);
    void _announce();

    bool _subscribed = false;
    quint64 _revision = 0;
    std::optional<QString> _lastMeta;
    MetaText _metaText{QStringLiteral("{}"), true};
    std::optional<QString> _lastBodies;
    // The list store's change counter after this store's announcement of rows it already holds.
    std::optional<int> _ownChange;
};

MinutesStore& minutesStore();

QString minutesTagNorm(const QString& tag);
// The one key a tag files under: the normalised English form of a built-in pair it matches (in
// Korean, English or the UI language), else the tag itself.
QString minutesTagKey(const QString& tag);
// "yyyy-MM-dd HH:mm" of an ISO-8601 text as it states it; "" when it does not parse.
QString minutesWhen(const QString& iso);
// The running meeting number of a proposed minutes number, else the trimmed number.
QString minutesShortNo(const QString& number);

struct MinutesTagPair {
    QString ko;
    QString en;
};
// The 16 built-in tag pairs in their fixed order.
const QList<MinutesTagPair>& minutesBuiltInTags();

} // namespace zelvora
