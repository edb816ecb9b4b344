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
    // For bulk edits (clearing unpinned searches); call save() right after. The list counts as
    // edited from here on: the next load() parses the stored text even when it is unchanged.
    std::vector<Json>& items() {
        _readFrom.reset();
        return _items;
    }
    // The text last applied or saved.
    const std::optional<QString>& lastText() const { return _lastText; }

    // Reads the stored list, then notifies; subscribes to the synced store on the first call. A
    // synced text the same as the one the entries were read from, with no edit since, is not
    // parsed again: it gives the entries held.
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
    // `readFrom`: the synced copy's bytes that `text` was decoded from, when it was.
    void _apply(const std::optional<QString>& text, Json root, std::optional<QByteArray> readFrom = std::nullopt);
    void _reloadShared();

    QString _key;
    std::vector<Json> _items;
    bool _subscribed = false;
    std::optional<QString> _lastText;
    // The synced copy's bytes whose text gave `_items`, as long as nothing has edited them.
    std::optional<QByteArray> _readFrom;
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
