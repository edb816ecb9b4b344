#include "services/sync/adapters/item_sync.h"

#include "util/json_reader.h"
#include "util/json_writer.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <string_view>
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

// One item of a published map: its id, its compact text, and its "ts" when that is an integer.
struct Member {
    std::string id;
    std::string text;
    std::optional<qint64> ts;
};

// The items the last publish wrote, as their texts, and where the store stood right after that
// write: a channel published again while the store's mark has not moved (no row of it changed
// since) starts from these instead of the stored text read and parsed again, and the items it
// does not change go out as they were written.
struct LastPublished {
    QString key;
    ListDbSyncService::Mark mark;
    std::vector<Member> members;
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

// The items of the map under `key` a publish starts from, and the length of the text they were
// read from or written as.
std::vector<Member> heldMembers(const QString& key, std::size_t& heldBytes) {
    // Taken, so that a publish that fails on the way leaves nothing to be trusted.
    LastPublished last;
    {
        const std::lock_guard<std::mutex> hold(lastPublishedLock());
        last = std::exchange(lastPublished(), {});
    }
    if (const std::optional<ListDbSyncService::Mark> now = listDbSyncService().mark();
        now && last.key == key && *now == last.mark) {
        heldBytes = last.textBytes;
        return std::move(last.members);
    }
    const std::optional<QByteArray> held = listDbSyncService().getUtf8(key);
    heldBytes = held ? std::size_t(held->size()) : 0;
    nlohmann::ordered_json map = mapOf(held);
    std::vector<Member> members;
    members.reserve(map.size());
    for (auto& [id, item] : map.get_ref<nlohmann::ordered_json::object_t&>()) {
        const auto ts = item.find("ts");
        std::optional<qint64> stamp;
        if (ts != item.end() && ts->is_number_integer()) stamp = ts->get<qint64>();
        members.push_back({id, JsonWriter::compact(item), stamp});
    }
    return members;
}

// `text` is the compact text of an object without a "ts": the same with "ts" = `stamp` last.
std::string stampedText(std::string text, const std::string& stamp) {
    if (text.empty()) text = "{}";
    text.pop_back();
    if (text.size() > 1) text += ',';
    text.append("\"ts\":").append(stamp) += '}';
    return text;
}

// Writes the items `ids` into the map under `key`, each item's text made by `itemText(i, stamp)`
// once the stamp is known, and returns the stamp; 0 when the store took nothing.
qint64 publishItems(const QString& key, const std::vector<std::string>& ids,
                    const std::function<std::string(std::size_t, qint64)>& itemText) {
    std::size_t heldBytes = 0;
    std::vector<Member> members = heldMembers(key, heldBytes);
    // Members are found through a hash of views of their ids, which stay where they are: room for
    // every change is made first. They keep their places; new ones go at the end.
    members.reserve(members.size() + ids.size());
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(members.size() + ids.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        at.emplace(members[i].id, i);
    qint64 stamp = nowMs();
    // A change supersedes what the map holds for its item: it is stamped after it, whatever the
    // clock of the device that wrote that said, or the other devices would keep the older one.
    for (const std::string& id : ids) {
        const auto found = at.find(id);
        if (found == at.end()) continue;
        const std::optional<qint64> held = members[found->second].ts;
        if (held && *held >= stamp && *held < std::numeric_limits<qint64>::max()) stamp = *held + 1;
    }
    std::size_t newBytes = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string text = itemText(i, stamp);
        newBytes += text.size();
        if (const auto found = at.find(ids[i]); found != at.end()) {
            Member& m = members[found->second];
            m.text = std::move(text);
            m.ts = stamp;
        } else {
            members.push_back({ids[i], std::move(text), stamp});
            at.emplace(members.back().id, members.size() - 1);
        }
    }
    // Stored as the bytes written: a map of thousands of cards is megabytes, made at about its
    // length at once and not turned into UTF-16 and back on its way to the database.
    std::string text;
    text.reserve(heldBytes + newBytes + 16 * ids.size() + 2);
    text += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ',';
        JsonWriter::appendString(text, members[i].id);
        text += ':';
        text += members[i].text;
    }
    text += '}';
    // Bound from the text itself, which outlives the write: not copied on the way.
    const std::optional<ListDbSyncService::Mark> stored =
        listDbSyncService().putUtf8(key, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    // Kept only as the store holds it: a write that failed leaves other text, and the next
    // publish reads that. The items of a longer text are not held for the life of the program.
    constexpr std::size_t kKeptTextBytes = 8 * 1024 * 1024;
    if (stored && text.size() <= kKeptTextBytes) {
        const std::lock_guard<std::mutex> hold(lastPublishedLock());
        lastPublished() = {key, *stored, std::move(members), text.size()};
    }
    return stamp;
}

template <class Changes> std::vector<std::string> idsOf(const Changes& changes) {
    std::vector<std::string> ids;
    ids.reserve(changes.size());
    for (const auto& change : changes)
        ids.push_back(change.first.toStdString());
    return ids;
}

std::string removalText(qint64 stamp) {
    return JsonWriter::compact(nlohmann::ordered_json{{"ts", stamp}, {"del", true}});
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
    return publishItems(key, idsOf(changes), [&](std::size_t i, qint64 stamp) {
        std::optional<nlohmann::ordered_json>& value = changes[i].second;
        if (!value) return removalText(stamp);
        // A "ts" of the value's own keeps its place in the item: the text is written anew.
        if (i < written.size() && !written[i].empty() && value->is_object() && !value->contains("ts"))
            return stampedText(std::move(written[i]), std::to_string(stamp));
        nlohmann::ordered_json item = value->is_object() ? std::move(*value) : nlohmann::ordered_json::object();
        item["ts"] = stamp;
        return JsonWriter::compact(item);
    });
}

qint64 ItemSync::publishWritten(const QString& key, WrittenChanges&& changes) {
    if (changes.empty() || !ready()) return 0;
    return publishItems(key, idsOf(changes), [&](std::size_t i, qint64 stamp) {
        std::optional<std::string>& text = changes[i].second;
        if (!text) return removalText(stamp);
        return stampedText(std::move(*text), std::to_string(stamp));
    });
}

bool ItemSync::isRunning() {
    return registry().running;
}

bool ItemSync::isPending() {
    const Registry& r = registry();
    return r.timer && r.timer->isActive();
}

} // namespace zelvora
