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
    ++_bindings;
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

void ListDbSyncService::unbindForTests() {
    _db.reset();
    _ready = false;
    ++_bindings;
    _bump();
}

void ListDbSyncService::ensureTableAndReload(AppDatabase& db) {
    _bind(db.connection());
}

namespace {

// Readers call these for every passage they touch: the statement stays prepared on the
// connection, and the value is read straight from its column, with no row map between.
template <class T, class Read>
std::optional<T> readValue(const std::shared_ptr<Database>& db, const QString& key, bool* failed, Read read) {
    static const QString sql = QStringLiteral("SELECT v FROM app_lists WHERE k = ? LIMIT 1");
    try {
        std::optional<T> out;
        db->forEach(sql, {key}, [&out, &read](const SqlCursor& c) { out = read(c); });
        return out;
    } catch (const std::exception&) {
        if (failed) *failed = true;
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> ListDbSyncService::get(const QString& key, bool* failed) {
    if (failed) *failed = false;
    if (!_db) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    if (!_ready) _bind(_db);
    return readValue<QString>(_db, key, failed, [](const SqlCursor& c) { return c.text(0); });
}

std::optional<QByteArray> ListDbSyncService::getUtf8(const QString& key, bool* failed) {
    if (failed) *failed = false;
    if (!_db) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    if (!_ready) _bind(_db);
    // A TEXT column's bytes are its UTF-8: no round trip through UTF-16.
    return readValue<QByteArray>(_db, key, failed, [](const SqlCursor& c) { return c.blob(0); });
}

void ListDbSyncService::putWithin(Database& db, const QString& key, const QString& value) {
    db.exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, ?, ?) "
                           "ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d"),
            {key, value, isoLocalNow()});
}

void ListDbSyncService::put(const QString& key, const QString& value) {
    if (!putUnannounced(key, value)) return;
    try {
        _bump();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("put failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
    }
}

std::optional<ListDbSyncService::Mark> ListDbSyncService::_markLocked() {
    if (!_db || !_ready) return std::nullopt;
    try {
        Mark m;
        m.binding = _bindings;
        m.written = _db->writeGeneration(QStringLiteral("app_lists"));
        // Moves when another connection commits to the file; this connection's own writes are
        // in `written`.
        m.others = _db->scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        return m;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ListDbSyncService::Mark> ListDbSyncService::mark() {
    if (!_db) return std::nullopt;
    if (!_ready) _bind(_db);
    const std::lock_guard hold(_db->mutex());
    return _markLocked();
}

std::optional<ListDbSyncService::Mark> ListDbSyncService::putUtf8(const QString& key, const QByteArray& utf8) {
    if (!_db) return std::nullopt;
    if (!_ready) _bind(_db);
    std::optional<Mark> mine;
    try {
        // Held across the write and its mark, so that no other thread's statement comes between.
        const std::lock_guard hold(_db->mutex());
        // Bound as bytes, stored as text: the cast keeps them as they are. A null array would bind
        // as NULL, which the column refuses.
        _db->exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, CAST(? AS TEXT), ?) "
                                 "ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d"),
                  {key, utf8.isNull() ? QByteArray("") : utf8, isoLocalNow()});
        mine = _markLocked();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("put failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    try {
        _bump();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("put failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
    }
    return mine;
}

bool ListDbSyncService::putUnannounced(const QString& key, const QString& value) {
    if (!_db) return false;
    if (!_ready) _bind(_db);
    try {
        putWithin(*_db, key, value);
        return true;
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("put failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace zelvora
