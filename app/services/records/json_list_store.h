#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora {

// Day key of the day-keyed personal stores: the year as it is, "-", two-digit month, "-",
// two-digit day ("2024-03-07", "999-01-01"). Reads the date's own fields; the time is ignored.
QString ymd(const QDate& date);
QString ymd(const QDateTime& time);

// One personal list of JSON objects, kept as one JSON array text under `key` both in the
// preferences and in the synced list store; the synced copy wins when it holds one. Every entry
// has an "id" text unique within the list. Storage errors are swallowed: the list goes on from
// memory and the next save writes it over both copies.
class JsonListStore : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    explicit JsonListStore(QString key, QObject* parent = nullptr);

    const QString& key() const { return _key; }
    const std::vector<Json>& items() const { return _items; }
    // For bulk edits (clearing unpinned searches); call save() right after.
    std::vector<Json>& items() { return _items; }
    // The text last applied or saved.
    const std::optional<QString>& lastText() const { return _lastText; }

    // Reads the stored list afresh on every call; subscribes to the synced store on the first.
    void load();
    // Writes the list to both stores, then notifies.
    void save();
    // Gives `entry` an "id" when it has none (the caller's object receives it), replaces the entry
    // with that id in place or appends it, then saves.
    void upsert(Json& entry);
    // Removes every entry whose "id" is this text, then saves, also when none had it.
    void remove(const QString& id);

    // "i" and the current microseconds; never the same twice in one process.
    static QString newId();

  Q_SIGNALS:
    void changed();

  private:
    // `root` is `text` as read: a list is parsed once, not once to check it and again to keep it.
    void _apply(const std::optional<QString>& text, Json root);
    void _reloadShared();

    QString _key;
    std::vector<Json> _items;
    bool _subscribed = false;
    std::optional<QString> _lastText;
};

// The named stores, one per process, created on first use.
JsonListStore& prayerIntents();
JsonListStore& myPrayers();
JsonListStore& meditationNotes();
JsonListStore& bookmarkLibrary();
JsonListStore& gemLibrary();
JsonListStore& searchHistory();
JsonListStore& serviceActs();
JsonListStore& studyMeets();
JsonListStore& studyBooks();

} // namespace zelvora
