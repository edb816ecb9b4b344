#include "services/sync/adapters/list_db_sync_service.h"

#include "util/debug_log.h"
#include "util/iso_time.h"

namespace zelvora {

ListDbSyncService& ListDbSyncService::instance() {
    static ListDbSyncService s;
    return s;
}

ListDbSyncService& listDbSyncService() {
    return ListDbSyncService::instance();
}

void ListDbSyncService::_bump() {
    ++_revision;
    Q_EMIT changed();
}

void ListDbSyncService::_bind(std::shared_ptr<Database> db) {
    _db = std::move(db);
    try {
        _db->exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS app_lists "
                           "(k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')"));
        _ready = true;
        _bump();
    } catch (const std::exception& e) {
        _ready = false;
        debugLog("LSY",
                 QStringLiteral("bind failed: db=%1 error=%2").arg(_db->path(), QString::fromUtf8(e.what())));
    }
}

void ListDbSyncService::ensureTableAndReload(AppDatabase& db) {
    _bind(db.connection());
}

std::optional<QString> ListDbSyncService::get(const QString& key, bool* failed) {
    if (failed) *failed = false;
    if (!_db) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    if (!_ready) _bind(_db);
    // Readers call this for every passage they touch: the statement stays prepared on the
    // connection, and the value is read straight from its column, with no row map between.
    static const QString sql = QStringLiteral("SELECT v FROM app_lists WHERE k = ? LIMIT 1");
    try {
        std::optional<QString> out;
        _db->forEach(sql, {key}, [&out](const SqlCursor& c) { out = c.text(0); });
        return out;
    } catch (const std::exception&) {
        if (failed) *failed = true;
        return std::nullopt;
    }
}

void ListDbSyncService::put(const QString& key, const QString& value) {
    if (!_db) return;
    if (!_ready) _bind(_db);
    try {
        _db->exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, ?, ?) "
                                 "ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d"),
                  {key, value, isoLocalNow()});
        _bump();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("put failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
