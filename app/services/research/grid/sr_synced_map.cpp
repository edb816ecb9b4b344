#include "services/research/grid/sr_synced_map.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/workspace_participants.h"
#include "services/writing/ref_tray_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

namespace zelvora {

namespace {

QList<SrSyncedMap*>& followers() {
    static QList<SrSyncedMap*> list;
    return list;
}

// The last workspace's notes are not this one's: every store loads the new database's value.
[[maybe_unused]] const bool userStoresFollowSwitches = [] {
    WorkspaceParticipants::instance().add({QStringLiteral("research user stores"), 97,
                                           [](AppDatabase&) {
                                               for (SrSyncedMap* m : followers()) {
                                                   m->reset();
                                                   m->load();
                                               }
                                               if (!followers().isEmpty())
                                                   Q_EMIT srUserStoresChanged().changed();
                                           },
                                           false, WorkspaceParticipant::When::AfterSwitch});
    return true;
}();

// Members go straight to the end: the keys come from a map, so they are unique already.
void appendMember(SrSyncedMap::Json& object, const QString& key, SrSyncedMap::Json value) {
    auto& members = static_cast<std::vector<std::pair<const std::string, SrSyncedMap::Json>>&>(
        object.get_ref<SrSyncedMap::Json::object_t&>());
    members.emplace_back(key.toStdString(), std::move(value));
}

} // namespace

ChangeNotifier& srUserStoresChanged() {
    static ChangeNotifier n;
    return n;
}

SrSyncedMap::SrSyncedMap(QString key, ReadMember read, WriteMember write)
    : _key(std::move(key)), _readMember(std::move(read)), _writeMember(std::move(write)) {}

SrSyncedMap& SrSyncedMap::make(QString key, ReadMember read, WriteMember write) {
    // Never destroyed: views may still ask for notes while the process ends.
    auto* m = new SrSyncedMap(std::move(key), std::move(read), std::move(write));
    m->followSwitches();
    return *m;
}

void SrSyncedMap::followSwitches() {
    if (!followers().contains(this)) followers().append(this);
}

void SrSyncedMap::reset() {
    _m.clear();
    _dirty.clear();
    _seen.reset();
    _loaded = false;
    _unbound = false;
}

std::optional<BtOrderedMap<SrSyncedMap::Json>> SrSyncedMap::decode(const QByteArray& text) const {
    const Json doc = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    BtOrderedMap<Json> out;
    out.reserve(doc.size());
    for (const auto& [name, value] : doc.items()) {
        std::optional<Json> member = _readMember(value);
        if (!member) return std::nullopt;
        out[QString::fromStdString(name)] = std::move(*member);
    }
    return out;
}

QString SrSyncedMap::encode() const {
    const QString now = isoLocalNow(3);
    Json doc = Json::object();
    doc.get_ref<Json::object_t&>().reserve(_m.size());
    for (const auto& [k, v] : _m)
        if (std::optional<Json> member = _writeMember(v, now)) appendMember(doc, k, std::move(*member));
    return QString::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SrSyncedMap::_read() {
    bool failed = false;
    const std::optional<QByteArray> stored = listDbSyncService().getUtf8(_key, &failed);
    _unbound = failed;
    if (!failed) _absorb(stored.value_or(QByteArray()));
}

bool SrSyncedMap::_absorb(const QByteArray& text) {
    if (_seen && *_seen == text) return true;
    if (text.isEmpty()) {
        // Nothing stored: what is here is all there is.
        _seen = text;
        return true;
    }
    std::optional<BtOrderedMap<Json>> theirs = decode(text);
    if (!theirs) {
        debugLog("SRU",
                 QStringLiteral("stored value unreadable: key=%1 bytes=%2").arg(_key).arg(text.size()));
        _seen.reset();
        return false;
    }
    for (const QString& k : std::as_const(_dirty)) {
        if (const Json* mine = _m.find(k))
            (*theirs)[k] = *mine;
        else
            theirs->remove(k);
    }
    _m = std::move(*theirs);
    _seen = text;
    return true;
}

void SrSyncedMap::load() {
    if (_loaded) return;
    _read();
    _loaded = true;
    Q_EMIT srUserStoresChanged().changed();
}

void SrSyncedMap::change(const QString& k, std::optional<Json> value) {
    update(k, [&value](const Json*) { return std::move(value); });
}

void SrSyncedMap::update(const QString& k,
                         const std::function<std::optional<Json>(const Json* current)>& make) {
    load();
    // The change is made on what is stored now (another device's changes included), also when
    // this store was loaded before a database was bound.
    _read();
    std::optional<Json> value = make(_m.find(k));
    if (value)
        _m[k] = std::move(*value);
    else
        _m.remove(k);
    _dirty.insert(k);
    save();
    // What is shown follows memory, written or not.
    Q_EMIT srUserStoresChanged().changed();
}

void SrSyncedMap::save() {
    ListDbSyncService& lists = listDbSyncService();
    bool failed = false;
    const std::optional<QByteArray> stored = lists.getUtf8(_key, &failed);
    // A value that could not be read is never written over.
    if (failed) return;
    const QByteArray text = stored.value_or(QByteArray());
    // Replaced by this write, but kept beside it.
    if (!_absorb(text)) lists.put(_key + QStringLiteral(".bad"), QString::fromUtf8(text));
    const QString out = encode();
    const int before = lists.changeCounter();
    killPoint("srUserStore.write");
    lists.put(_key, out);
    killPoint("srUserStore.written");
    if (lists.changeCounter() == before) return;
    _seen = out.toUtf8();
    _dirty.clear();
}

} // namespace zelvora
