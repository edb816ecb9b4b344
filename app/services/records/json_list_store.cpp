#include "services/records/json_list_store.h"

#include "db/sqlite_text.h"
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <algorithm>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// A read of one of the two stores: a store that fails is logged and reads as nothing there.
template <typename Read>
auto guardedRead(const char* store, const QString& key, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception& e) {
        debugLog("JLS", QStringLiteral("%1 read failed: key=%2 error=%3")
                            .arg(QLatin1String(store), key, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

std::optional<QString> sharedCopy(const QString& key) {
    return guardedRead("synced", key, [&] { return ListDbSyncService::instance().get(key); });
}

// The synced copy as its stored bytes: an unchanged list is told by them without decoding them.
std::optional<QByteArray> sharedBytes(const QString& key) {
    return guardedRead("synced", key, [&] { return ListDbSyncService::instance().getUtf8(key); });
}

std::optional<QString> localCopy(const QString& key) {
    return guardedRead("preferences", key, [&] { return Preferences::instance().getString(key); });
}

bool present(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

QString ymd(const QDate& date) {
    // Unlike "yyyy", the year is not padded to four digits.
    return QString::number(date.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ymd(const QDateTime& time) {
    return ymd(time.date());
}

JsonListStore::JsonListStore(QString key, QObject* parent) : QObject(parent), _key(std::move(key)) {}

QString JsonListStore::newId() {
    // Two entries made within one microsecond would otherwise share an id and replace each other.
    static qint64 last = 0;
    last = std::max(nowMicros(), last + 1);
    return QLatin1Char('i') + QString::number(last);
}

void JsonListStore::load() {
    if (!_subscribed) {
        _subscribed = true;
        connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this, &JsonListStore::_reloadShared);
    }
    std::optional<QByteArray> bytes = sharedBytes(_key);
    if (bytes && !bytes->isEmpty() && bytes == _readFrom) {
        // The same bytes give the same entries: a list of thousands is not parsed again.
        Q_EMIT changed();
        return;
    }
    // The text every reader of the store gets: where SQLite's conversion keeps the bytes as they
    // are, their own decoding; elsewhere the store's read (and nothing remembered of the bytes).
    std::optional<QString> text;
    if (bytes) {
        text = SqliteText::keptText(reinterpret_cast<const unsigned char*>(bytes->constData()), bytes->size());
        if (!text) {
            text = sharedCopy(_key);
            bytes.reset();
        }
    }
    Json root;
    if (present(text)) {
        root = JsonText::parse(*text);
        if (!root.is_array()) {
            bytes.reset();
            // A damaged synced copy must not hide, and at the next save overwrite, a good local one.
            const auto local = localCopy(_key);
            if (present(local)) {
                Json fallback = JsonText::parse(*local);
                if (fallback.is_array()) {
                    debugLog("JLS", QStringLiteral("load: key=%1 synced=unreadable fallback=preferences").arg(_key));
                    text = local;
                    root = std::move(fallback);
                }
            }
        }
    } else {
        bytes.reset();
        text = localCopy(_key);
        if (present(text)) root = JsonText::parse(*text);
    }
    _apply(text, std::move(root), std::move(bytes));
}

void JsonListStore::_apply(const std::optional<QString>& text, Json root, std::optional<QByteArray> readFrom) {
    _items.clear();
    if (present(text)) {
        if (root.is_array()) {
            // Taken out of the parsed list, not copied: a list is thousands of entries.
            _items.reserve(root.size());
            for (Json& e : root)
                if (e.is_object()) _items.push_back(std::move(e));
        } else {
            debugLog("JLS", QStringLiteral("apply: key=%1 stored=unreadable result=empty").arg(_key));
        }
    }
    _lastText = text;
    // Before listeners hear of it: one that edits the list marks it edited.
    _readFrom = present(text) && root.is_array() ? std::move(readFrom) : std::nullopt;
    Q_EMIT changed();
}

void JsonListStore::_reloadShared() {
    try {
        const std::optional<QString> text = sharedCopy(_key);
        if (!present(text) || text == _lastText) return;
        Json root = JsonText::parse(*text);
        if (!root.is_array()) {
            // The list in memory stays; the next save writes it over the damaged copy.
            debugLog("JLS", QStringLiteral("reload: key=%1 synced=unreadable kept=memory").arg(_key));
            _lastText = text;
            _readFrom.reset();
            return;
        }
        _apply(text, std::move(root));
    } catch (const std::exception& e) {
        debugLog("JLS", QStringLiteral("reload failed: key=%1 error=%2").arg(_key, QString::fromUtf8(e.what())));
    }
}

void JsonListStore::save() {
    Json list = Json::array();
    for (const Json& e : _items)
        list.push_back(e);
    const QString text = JsonText::dump(list);
    // Remembered first, so the change signal of our own write finds nothing new.
    _lastText = text;
    // What is held need not be what the text gives (an entry that is no object): the next load
    // reads it.
    _readFrom.reset();
    try {
        Preferences::instance().setString(_key, text);
    } catch (const std::exception& e) {
        debugLog("JLS", QStringLiteral("preferences write failed: key=%1 error=%2").arg(_key, QString::fromUtf8(e.what())));
    }
    try {
        ListDbSyncService::instance().put(_key, text);
    } catch (const std::exception& e) {
        debugLog("JLS", QStringLiteral("synced write failed: key=%1 error=%2").arg(_key, QString::fromUtf8(e.what())));
    }
    Q_EMIT changed();
}

void JsonListStore::upsert(Json& entry) {
    if (!entry.is_object()) return;
    const auto id = entry.find("id");
    if (id == entry.end() || id->is_null()) entry["id"] = JsonText::str(newId());
    const Json& key = entry["id"];
    const auto same = std::find_if(_items.begin(), _items.end(), [&](const Json& e) {
        const auto it = e.find("id");
        return it != e.end() && *it == key;
    });
    if (same != _items.end())
        *same = entry;
    else
        _items.push_back(entry);
    save();
}

void JsonListStore::remove(const QString& id) {
    const Json want = JsonText::str(id);
    std::erase_if(_items, [&](const Json& e) {
        const auto it = e.find("id");
        return it != e.end() && it->is_string() && *it == want;
    });
    save();
}

JsonListStore& prayerIntents() {
    static JsonListStore s(QStringLiteral("prayer_intents_v1"));
    return s;
}
JsonListStore& myPrayers() {
    static JsonListStore s(QStringLiteral("my_prayers_v1"));
    return s;
}
JsonListStore& meditationNotes() {
    static JsonListStore s(QStringLiteral("meditation_notes_v1"));
    return s;
}
JsonListStore& bookmarkLibrary() {
    static JsonListStore s(QStringLiteral("bookmark_library_v1"));
    return s;
}
JsonListStore& gemLibrary() {
    static JsonListStore s(QStringLiteral("gem_library_v1"));
    return s;
}
JsonListStore& searchHistory() {
    static JsonListStore s(QStringLiteral("search_history_v1"));
    return s;
}
JsonListStore& serviceActs() {
    static JsonListStore s(QStringLiteral("reflect_service_v1"));
    return s;
}
JsonListStore& studyMeets() {
    static JsonListStore s(QStringLiteral("reflect_study_meets_v1"));
    return s;
}
JsonListStore& studyBooks() {
    static JsonListStore s(QStringLiteral("reflect_study_books_v1"));
    return s;
}

} // namespace zelvora
