#include "services/sync/adapters/item_sync.h"

#include "util/json_reader.h"
#include "util/json_writer.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QObject>
#include <QTimer>
#include <string>
#include <limits>
#include <mutex>
#include <utility>
#include <unordered_map>

namespace zelvora {

namespace {

struct Registry {
    std::vector<std::pair<QString, ItemSync::Applier>> appliers;
    bool listening = false;
    bool running = false;
    QTimer* timer = nullptr;
    QObject* context = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

void kick();

QCoro::Task<> runAppliers() {
    Registry& r = registry();
    r.running = true;
    try {
        const auto snapshot = r.appliers;
        for (const auto& [name, applier] : snapshot) {
            try {
                co_await applier();
            } catch (const std::exception& e) {
                debugLog("ISY", QStringLiteral("applier failed: name=%1 error=%2")
                                    .arg(name, QString::fromUtf8(e.what())));
            } catch (...) {
                debugLog("ISY", QStringLiteral("applier failed: name=%1").arg(name));
            }
        }
    } catch (...) {
        r.running = false;
        debugLog("ISY", QStringLiteral("run failed"));
        co_return;
    }
    r.running = false;
}

void onTimer() {
    if (registry().running) {
        kick();
        return;
    }
    // The task runs on; its errors are caught inside.
    runAppliers();
}

void kick() {
    Registry& r = registry();
    if (!r.timer) {
        r.context = new QObject();
        r.timer = new QTimer(r.context);
        r.timer->setSingleShot(true);
        r.timer->setInterval(ItemSync::debounceMs);
        QObject::connect(r.timer, &QTimer::timeout, r.context, &onTimer);
    }
    r.timer->start(); // restarting replaces the pending run
}

} // namespace

void ItemSync::registerApplier(const QString& name, Applier applier) {
    Registry& r = registry();
    bool replaced = false;
    for (auto& entry : r.appliers) {
        if (entry.first == name) {
            entry.second = std::move(applier);
            replaced = true;
            break;
        }
    }
    if (!replaced) r.appliers.emplace_back(name, std::move(applier));
    if (!r.listening) {
        r.listening = true;
        kick(); // makes the context object the connection below needs
        QObject::connect(&listDbSyncService(), &ListDbSyncService::changed, r.context, [] { kick(); });
    }
    kick();
}

bool ItemSync::ready() {
    return listDbSyncService().isReady();
}

namespace {

// The item map of stored text: an empty object when the text is none or not an object, members
// that are not objects left out.
nlohmann::ordered_json mapOf(const std::optional<QByteArray>& text) {
    auto result = nlohmann::ordered_json::object();
    if (!text) return result;
    try {
        // Read as the stored bytes: the map is long and JsonText would take it through UTF-16 and back.
        static const JsonReader::Limits stored = [] {
            JsonReader::Limits l;
            l.refuseHugeNumbers = false;
            return l;
        }();
        JsonReader::Result r = JsonReader::read(*text, stored);
        if (!r.ok()) return result;
        nlohmann::ordered_json parsed = std::move(r.value);
        if (!parsed.is_object()) return result;
        // Filtered in place: a member lookup in an ordered object is a scan, and maps hold thousands.
        for (auto it = parsed.begin(); it != parsed.end();) {
            if (it->is_object())
                ++it;
            else
                it = parsed.erase(it);
        }
        result = std::move(parsed);
    } catch (const std::exception&) {
        return nlohmann::ordered_json::object();
    }
    return result;
}

// The map the last publish wrote and where the store stood right after that write: a channel
// published again while the store's mark has not moved (no row of it changed since) is taken
// from here instead of read and parsed again.
struct LastPublished {
    QString key;
    ListDbSyncService::Mark mark;
    nlohmann::ordered_json map;
    std::size_t textBytes = 0;
};

LastPublished& lastPublished() {
    static LastPublished last;
    return last;
}

// A publish may come from a worker (the glossary sweep's).
std::mutex& lastPublishedLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

nlohmann::ordered_json ItemSync::read(const QString& key) {
    if (!ready()) return nlohmann::ordered_json::object();
    try {
        return mapOf(listDbSyncService().getUtf8(key));
    } catch (const std::exception&) {
        return nlohmann::ordered_json::object();
    }
}

qint64 ItemSync::publish(const QString& key, const Changes& changes) {
    if (changes.empty() || !ready()) return 0;
    return publish(key, Changes(changes));
}

qint64 ItemSync::publish(const QString& key, Changes&& changes, std::vector<std::string>&& written) {
    if (changes.empty() || !ready()) return 0;
    nlohmann::ordered_json map;
    // The length of the text the map was read from or written as.
    std::size_t heldBytes = 0;
    {
        // Taken, so that a publish that fails on the way leaves nothing to be trusted.
        LastPublished last;
        {
            const std::lock_guard<std::mutex> hold(lastPublishedLock());
            last = std::exchange(lastPublished(), {});
        }
        // The stored text is what the writer made of the map, which reads back as the same map.
        if (const std::optional<ListDbSyncService::Mark> now = listDbSyncService().mark();
            now && last.key == key && *now == last.mark) {
            map = std::move(last.map);
            heldBytes = last.textBytes;
        } else {
            const std::optional<QByteArray> held = listDbSyncService().getUtf8(key);
            heldBytes = held ? std::size_t(held->size()) : 0;
            map = mapOf(held);
        }
    }
    qint64 stamp = nowMs();
    // The map grows with every item ever published and a member lookup in an ordered object is a
    // scan: members are found through a hash, and keep their places; new ones go at the end.
    auto& members = map.get_ref<nlohmann::ordered_json::object_t&>();
    std::unordered_map<std::string, std::size_t> at;
    at.reserve(members.size() + changes.size());
    // Its operator[] takes a key: members are reached by position through iterators.
    std::size_t place = 0;
    for (const auto& member : members)
        at.emplace(member.first, place++);
    // A change supersedes what the map holds for its item: it is stamped after it, whatever the
    // clock of the device that wrote that said, or the other devices would keep the older one.
    for (const auto& change : changes) {
        const auto found = at.find(change.first.toStdString());
        if (found == at.end()) continue;
        const nlohmann::ordered_json& held = (members.begin() + std::ptrdiff_t(found->second))->second;
        const auto ts = held.is_object() ? held.find("ts") : held.end();
        if (ts == held.end() || !ts->is_number_integer()) continue;
        const qint64 heldStamp = ts->get<qint64>();
        if (heldStamp >= stamp && heldStamp < std::numeric_limits<qint64>::max()) stamp = heldStamp + 1;
    }
    // Per member, the item's text when its value came written: the value's members, then "ts".
    std::unordered_map<std::size_t, std::string> itemTexts;
    const std::string stampText = std::to_string(stamp);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto& [id, value] = changes[i];
        nlohmann::ordered_json item;
        std::string itemText;
        if (!value) {
            item = nlohmann::ordered_json::object();
            item["ts"] = stamp;
            item["del"] = true;
        } else {
            // A "ts" of the value's own keeps its place in the item: the text is written anew.
            if (i < written.size() && !written[i].empty() && value->is_object() && !value->contains("ts")) {
                itemText = std::move(written[i]);
                itemText.pop_back();
                if (!value->empty()) itemText += ',';
                itemText.append("\"ts\":").append(stampText) += '}';
            }
            item = value->is_object() ? std::move(*value) : nlohmann::ordered_json::object();
            item["ts"] = stamp;
        }
        const auto [found, fresh] = at.try_emplace(id.toStdString(), members.size());
        if (fresh)
            members.emplace_back(found->first, std::move(item));
        else
            (members.begin() + std::ptrdiff_t(found->second))->second = std::move(item);
        if (!itemText.empty())
            itemTexts.insert_or_assign(found->second, std::move(itemText));
        else
            itemTexts.erase(found->second);
    }
    // Stored as the bytes written: a map of thousands of cards is not turned into UTF-16 and back
    // on its way to the database.
    std::string text;
    if (itemTexts.empty()) {
        text = JsonWriter::compact(map);
    } else {
        // A map of thousands of cards is megabytes: made at about its length at once, not
        // doubled up to it.
        std::size_t newBytes = 0;
        for (const auto& entry : itemTexts)
            newBytes += entry.second.size();
        text.reserve(heldBytes + newBytes + 64 * changes.size());
        text += '{';
        std::size_t i = 0;
        for (const auto& [id, item] : members) {
            if (i > 0) text += ',';
            JsonWriter::appendString(text, id);
            text += ':';
            if (const auto it = itemTexts.find(i); it != itemTexts.end())
                text += it->second;
            else
                JsonWriter::appendCompact(text, item);
            ++i;
        }
        text += '}';
    }
    // Bound from the text itself, which outlives the write: not copied on the way.
    const std::optional<ListDbSyncService::Mark> stored =
        listDbSyncService().putUtf8(key, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    // Kept only as the store holds it: a write that failed leaves other text, and the next
    // publish reads that. A map of a longer text is not held for the life of the program.
    constexpr std::size_t kKeptTextBytes = 8 * 1024 * 1024;
    if (stored && text.size() <= kKeptTextBytes) {
        const std::lock_guard<std::mutex> hold(lastPublishedLock());
        lastPublished() = {key, *stored, std::move(map), text.size()};
    }
    return stamp;
}

bool ItemSync::isRunning() {
    return registry().running;
}

bool ItemSync::isPending() {
    const Registry& r = registry();
    return r.timer && r.timer->isActive();
}

} // namespace zelvora
