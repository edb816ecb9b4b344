#include "services/sync/store/sync_store.h"

#include "services/ai/ai_provider_settings.h"
#include "services/sync/bridge/qrv_prefs_bridge.h"
#include "services/sync/adapters/rev_talk_bridge.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/path_util.h"

#include <QMutexLocker>
#include <QRandomGenerator>

namespace zelvora {

namespace {

SyncTableSpec plainSyncTable(const char* name, const char* key) {
    return SyncTableSpec{QString::fromLatin1(name), {QString::fromLatin1(key)}, {}, {}};
}

SyncTableSpec fileSyncTable(const char* name, const char* key, const char* column, const char* kind, bool list) {
    return SyncTableSpec{QString::fromLatin1(name),
                         {QString::fromLatin1(key)},
                         {},
                         {SyncFileCol{QString::fromLatin1(column), QString::fromLatin1(kind), list}}};
}

const QString& journalNowMs() {
    static const QString s = QStringLiteral("CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
    return s;
}

// The device id as a literal of the trigger's text: a lookup of the meta row for every journalled
// write costs more than the rest of the trigger's own work. Only install stores the id, and it
// writes the triggers again whenever their text differs, so a new id reaches them there.
QString journalDevice(const QString& deviceId) {
    return QLatin1Char('\'') + QString(deviceId).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

const char* const kJournalTables[] = {
    "CREATE TABLE IF NOT EXISTS sync_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS sync_changes (seq INTEGER PRIMARY KEY, tbl TEXT NOT NULL, rid TEXT NOT NULL, op "
    "TEXT NOT NULL, ts INTEGER NOT NULL, origin TEXT NOT NULL, UNIQUE(tbl, rid))",
    "CREATE TABLE IF NOT EXISTS sync_applying (x INTEGER)",
    "CREATE TABLE IF NOT EXISTS sync_cursors (peer TEXT PRIMARY KEY, recv_seq INTEGER NOT NULL DEFAULT 0, "
    "last_sync INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sync_members (device_id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', platform "
    "TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'ok', added_by TEXT NOT NULL DEFAULT '', ts INTEGER "
    "NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sync_files_missing (kind TEXT NOT NULL, name TEXT NOT NULL, tries INTEGER NOT NULL "
    "DEFAULT 0, PRIMARY KEY(kind, name))",
};

// SQLite numbers a new row one above the highest row there, which costs nothing more, but a seq
// once given must never come again: peers and readers hold cursors "after seq N", and journal
// rows are deleted (a table's changes forgotten, members reset). When the newest row leaves, a
// placeholder (empty tbl, the seq as rid) takes its seq, so the highest never goes back; the one
// it displaces below is dropped. Every reader of changes passes over placeholders.
const char* const kKeepTopTrigger =
    "CREATE TRIGGER IF NOT EXISTS sync_changes_keep_top AFTER DELETE ON sync_changes WHEN OLD.seq > "
    "COALESCE((SELECT MAX(seq) FROM sync_changes), 0) BEGIN INSERT INTO sync_changes (seq, tbl, rid, op, ts, origin) "
    "VALUES (OLD.seq, '', OLD.seq, '-', 0, ''); DELETE FROM sync_changes WHERE tbl = '' AND seq < OLD.seq; END";

QString storeText(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// --- tables -------------------------------------------------------------------------------------

QString SyncTableSpec::ridExpr(const QString& alias) const {
    QStringList parts;
    for (const QString& key : keys) parts << alias + QLatin1Char('.') + key;
    return parts.join(QStringLiteral(" || char(31) || "));
}

std::optional<QStringList> SyncTableSpec::splitRid(const QString& rid) const {
    if (keys.size() == 1) return QStringList{rid};
    QStringList parts = rid.split(QChar(31));
    if (parts.size() != keys.size()) return std::nullopt;
    return parts;
}

const QList<SyncTableSpec>& syncTables() {
    static const QList<SyncTableSpec> tables = {
        fileSyncTable("contacts", "id", "photo_path", "contact_photos", false),
        plainSyncTable("contact_groups", "id"),
        SyncTableSpec{QStringLiteral("contact_group_members"),
                      {QStringLiteral("contact_id"), QStringLiteral("group_id")},
                      {},
                      {}},
        plainSyncTable("community_events", "id"),
        plainSyncTable("holy_day_notes", "storage_key"),
        plainSyncTable("agenda_docs", "id"),
        plainSyncTable("contact_maps", "id"),
        plainSyncTable("kqz_folders", "uid"),
        fileSyncTable("kqz_books", "uid", "pkg", "kqz_pkgs", false),
        plainSyncTable("kqz_paras", "id"),
        plainSyncTable("kqz_suggestions", "sid"),
        fileSyncTable("kqz_files", "uid", "file", "kqz_files", false),
        plainSyncTable("kqz_glossary", "id"),
        plainSyncTable("lx_sync_rows", "id"),
        plainSyncTable("sync_marks", "id"),
        plainSyncTable("email_accounts", "id"),
        fileSyncTable("finance_entries", "id", "receipts_json", "receipts", true),
        plainSyncTable("biz_settings", "key"),
        plainSyncTable("sync_prefs", "k"),
        plainSyncTable("sync_members", "device_id"),
        plainSyncTable("xid_partners", "pid"),
        plainSyncTable("xid_shares", "id"),
        plainSyncTable("app_lists", "k"),
        plainSyncTable("rev_talk_sync", "uid"),
    };
    return tables;
}

const SyncTableSpec* syncTableSpec(const QString& table) {
    for (const SyncTableSpec& spec : syncTables())
        if (spec.name == table) return &spec;
    return nullptr;
}

QStringList syncSecretColumns(const QString& table) {
    // AI keys join here when their keeper syncs them.
    if (table == u"xid_partners") return {QStringLiteral("key"), QStringLiteral("my_priv")};
    if (table == u"email_accounts") return {QStringLiteral("password")};
    return {};
}

const SyncRowSecret* syncRowSecret(const QString& table, const QString& column, const QString& rid) {
    static const QList<SyncRowSecret> rules = {
        // The AI keys stay in the credential store; their preference rows hold fingerprints.
        SyncRowSecret{QStringLiteral("sync_prefs"), QStringLiteral("v"),
                      [](const QString& rid) { return AiProviderSettings::isCredentialKey(rid); },
                      [](const QString& rid) { return QrvPrefsBridge::credentialEncoding(rid); },
                      [](const QString&, const QString& value) { return QrvPrefsBridge::fingerprintForm(value); },
                      [](const QString& rid, const QString& value) { QrvPrefsBridge::takeCredential(rid, value); }},
    };
    for (const SyncRowSecret& rule : rules)
        if (rule.table == table && rule.column == column && rule.applies(rid)) return &rule;
    return nullptr;
}

bool syncSafeFileName(const QString& name) {
    return isPlainPathComponent(name);
}

QString syncCursorKey(const QString& deviceId, const QString& epoch) {
    return epoch.isEmpty() ? deviceId : deviceId + QLatin1Char('#') + epoch;
}

// --- store --------------------------------------------------------------------------------------

SyncStore::SyncStore(std::shared_ptr<Database> db, SyncFolderResolver folders)
    : _db(std::move(db)), _folders(std::move(folders)) {}

void SyncStore::_x(const QString& sql, const QVariantList& args) {
    _db->exec(sql, args);
}

QList<QVariantMap> SyncStore::_q(const QString& sql, const QVariantList& args) {
    return _db->query(sql, args);
}

bool SyncStore::_tableExists(const QString& table) {
    return _db->tableExists(table);
}

QStringList SyncStore::_cols(const QString& table) {
    {
        QMutexLocker lock(&_colsLock);
        const auto it = _colsCache.constFind(table);
        if (it != _colsCache.cend()) return *it;
    }
    const QStringList cols = _db->columnNames(table);
    // A table that does not exist yet is asked again once its keeper made it.
    if (!cols.isEmpty()) {
        QMutexLocker lock(&_colsLock);
        _colsCache.insert(table, cols);
    }
    return cols;
}

void SyncStore::_dropCols(const QString& table) {
    QMutexLocker lock(&_colsLock);
    _colsCache.remove(table);
}

QString SyncStore::_keyWhere(const SyncTableSpec& spec) {
    QStringList parts;
    for (const QString& key : spec.keys) parts << key + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

QString SyncStore::_quoted(const QString& column) {
    return QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

namespace {

// One journal row for a row id, made or moved to a new seq above every seq given so far (a new row
// is numbered so by SQLite, the highest row being a placeholder when the newest change left). A row
// pushed with a clock ahead of ours keeps its time; the local change is stamped just after it, so
// it still wins on every device.
QString journalUpsert(const QString& table, const QString& rid, char op, const QString& device,
                      const QString& condition) {
    // VALUES where no condition needs a SELECT: SQLite runs a SELECT's row through a coroutine.
    const bool values = condition.isEmpty();
    return QStringLiteral("INSERT INTO sync_changes (tbl, rid, op, ts, origin) ") +
           (values ? QStringLiteral("VALUES ('") : QStringLiteral("SELECT '")) + table +
           QStringLiteral("', ") + rid + QStringLiteral(", '") + QLatin1Char(op) + QStringLiteral("', ") +
           journalNowMs() + QStringLiteral(", ") + device + (values ? QStringLiteral(")") : condition) +
           QStringLiteral(" ON CONFLICT(tbl, rid) DO UPDATE SET seq = 1 + (SELECT MAX(seq) FROM sync_changes), op = "
                          "excluded.op, ts = MAX(excluded.ts, ts + 1), origin = excluded.origin");
}

} // namespace

QString SyncStore::_trigger(const SyncTableSpec& spec, const QString& event, const QString& deviceId) const {
    const bool deleting = event == u"DELETE";
    const QString rid = spec.ridExpr(deleting ? QStringLiteral("OLD") : QStringLiteral("NEW"));
    const QString& t = spec.name;
    const QString device = journalDevice(deviceId);
    QString body;
    if (event == u"UPDATE") {
        // A changed key leaves the old row id behind: a tombstone, so peers drop that row too.
        const QString oldRid = spec.ridExpr(QStringLiteral("OLD"));
        body = journalUpsert(t, oldRid, 'd', device,
                             QStringLiteral(" WHERE ") + oldRid + QStringLiteral(" IS NOT ") + rid) +
               QStringLiteral("; ");
    }
    // An upsert rather than a delete and an insert: one statement per change is the journal's
    // main cost on local writes, and the stored time is at hand for the stamp.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS sync_") + event.toLower() + QLatin1Char('_') + t +
           QStringLiteral(" AFTER ") + event + QStringLiteral(" ON ") + t +
           QStringLiteral(" WHEN NOT EXISTS (SELECT 1 FROM sync_applying) BEGIN ") + body +
           journalUpsert(t, rid, deleting ? 'd' : 'u', device, QString()) + QStringLiteral("; END");
}

void SyncStore::install(const QString& deviceId) {
    for (const char* statement : kJournalTables) _x(QString::fromLatin1(statement));
    _convertJournal(deviceId);
    _x(QString::fromLatin1(kKeepTopTrigger));
    _x(QStringLiteral("DELETE FROM sync_applying"));
    try {
        const qint64 latest = nowMs() + kMostAheadMs;
        _x(QStringLiteral("UPDATE sync_changes SET ts = ? WHERE tbl = 'app_lists' AND ts > ?"), {latest, latest});
    } catch (const SqlError& e) {
        debugLog("LSY", QStringLiteral("install: list times not clamped: %1").arg(QString::fromUtf8(e.what())));
    }
    if (_tableExists(QStringLiteral("community_events"))) {
        for (const char* column : {"time", "remind"}) {
            try {
                _x(QStringLiteral("ALTER TABLE community_events ADD COLUMN %1 TEXT").arg(QLatin1StringView(column)));
            } catch (const SqlError&) {
                // The column exists.
            }
        }
        _dropCols(QStringLiteral("community_events"));
    }
    const SyncStatementRunner run = [this](const QString& sql, const QVariantList& args) { _x(sql, args); };
    try {
        revTalkSyncSchema(run);
    } catch (const SqlError& e) {
        debugLog("LSY", QStringLiteral("install: talk schema: %1").arg(QString::fromUtf8(e.what())));
    }
    _writeTriggers(deviceId);
    try {
        revTalkSyncSeed(run);
    } catch (const SqlError& e) {
        debugLog("LSY", QStringLiteral("install: talk seed: %1").arg(QString::fromUtf8(e.what())));
    }
}

void SyncStore::_convertJournal(const QString& deviceId) {
    const QString form = storeText(_db->scalar(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'sync_changes'")));
    if (!form.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) return;
    // The older journal was numbered by AUTOINCREMENT. It is rebuilt in one transaction with every
    // row, a placeholder at the highest seq it gave when that row is gone, and triggers that no
    // longer read the sequence table, so a kill leaves one form whole.
    _db->transaction([&] {
        _x(QStringLiteral("DROP TABLE IF EXISTS sync_changes_next"));
        _x(QStringLiteral("CREATE TABLE sync_changes_next (seq INTEGER PRIMARY KEY, tbl TEXT NOT NULL, rid TEXT NOT "
                          "NULL, op TEXT NOT NULL, ts INTEGER NOT NULL, origin TEXT NOT NULL, UNIQUE(tbl, rid))"));
        _x(QStringLiteral("INSERT INTO sync_changes_next (seq, tbl, rid, op, ts, origin) SELECT seq, tbl, rid, op, "
                          "ts, origin FROM sync_changes"));
        _x(QStringLiteral("INSERT INTO sync_changes_next (seq, tbl, rid, op, ts, origin) SELECT s, '', s, '-', 0, '' "
                          "FROM (SELECT MAX(seq) AS s FROM sqlite_sequence WHERE name = 'sync_changes') WHERE s > "
                          "COALESCE((SELECT MAX(seq) FROM sync_changes), 0)"));
        killPoint("sync.journal_copied");
        _x(QStringLiteral("DROP TABLE sync_changes"));
        // The synced tables' triggers name sync_changes; the rename leaves their text as it is
        // rather than failing on them while the name is free. They are written anew below.
        _x(QStringLiteral("PRAGMA legacy_alter_table = ON"));
        try {
            _x(QStringLiteral("ALTER TABLE sync_changes_next RENAME TO sync_changes"));
        } catch (...) {
            _x(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            throw;
        }
        _x(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        _x(QString::fromLatin1(kKeepTopTrigger));
        _writeTriggers(deviceId);
    });
    debugLog("LSY", QStringLiteral("journal numbering converted"));
}

void SyncStore::_writeTriggers(const QString& deviceId) {
    // The triggers hold the device id as a literal: it and they change together or not at all,
    // so no write is ever journaled under another device's id.
    _db->transaction([&] {
        setMeta(QStringLiteral("device"), deviceId);
        for (const SyncTableSpec& spec : syncTables()) {
            if (!_tableExists(spec.name)) continue;
            for (const QString& event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
                const QString create = _trigger(spec, event, deviceId);
                const QString name = QStringLiteral("sync_") + event.toLower() + QLatin1Char('_') + spec.name;
                const QVariant stored = _db->scalar(
                    QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {name});
                // SQLite keeps the text without "IF NOT EXISTS"; a trigger of an older journal is replaced.
                if (!stored.isNull()) {
                    if (stored.toString() == QString(create).replace(QStringLiteral(" IF NOT EXISTS"), QString()))
                        continue;
                    _x(QStringLiteral("DROP TRIGGER ") + name);
                }
                _x(create);
            }
        }
    });
}

void SyncStore::followDevice(const QString& deviceId) {
    if (!_tableExists(QStringLiteral("sync_meta"))) return;
    const QString stored = meta(QStringLiteral("device"));
    if (stored.isEmpty() || stored == deviceId) return;
    debugLog("LSY", QStringLiteral("journal moves to this device: was=%1 now=%2").arg(stored, deviceId));
    _writeTriggers(deviceId);
}

void SyncStore::seedExisting() {
    const QString device = meta(QStringLiteral("device"));
    _db->transaction([&] {
        for (const SyncTableSpec& spec : syncTables()) {
            if (!_tableExists(spec.name)) continue;
            const QStringList cols = _cols(spec.name);
            QString time = QStringLiteral("1");
            if (cols.contains(QLatin1String("updated_at")))
                time = QStringLiteral("COALESCE(CAST((julianday(updated_at) - 2440587.5) * 86400000 AS INTEGER), 1)");
            else if (cols.contains(QLatin1String("ts")))
                time = QStringLiteral("MAX(ts, 1)");
            else if (spec.name == u"app_lists" && cols.contains(QLatin1String("d")))
                time = QStringLiteral(
                    "COALESCE(CAST((julianday(d, 'utc') - 2440587.5) * 86400000 AS INTEGER), 1)");
            _x(QStringLiteral("INSERT OR IGNORE INTO sync_changes (tbl, rid, op, ts, origin) SELECT '") + spec.name +
                   QStringLiteral("', ") + spec.ridExpr(spec.name) + QStringLiteral(", 'u', ") + time +
                   QStringLiteral(", ? FROM ") + spec.name,
               {device});
        }
    });
}

void SyncStore::resetMembership() {
    // One transaction: the flag cannot outlive a failure.
    _db->transaction([&] {
        _x(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
        _x(QStringLiteral("DELETE FROM sync_members"));
        _x(QStringLiteral("DELETE FROM sync_applying"));
        _x(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members'"));
        _x(QStringLiteral("DELETE FROM sync_cursors"));
    });
}

QString SyncStore::meta(const QString& k) {
    return storeText(_db->scalar(QStringLiteral("SELECT v FROM sync_meta WHERE k = ?"), {k}));
}

void SyncStore::setMeta(const QString& k, const QString& v) {
    _x(QStringLiteral("INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)"), {k, v});
}

QString SyncStore::epoch() {
    QString e = meta(QStringLiteral("epoch"));
    if (!e.isEmpty()) return e;
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 12; ++i) e += QLatin1Char(alphabet[random->bounded(36)]);
    setMeta(QStringLiteral("epoch"), e);
    return e;
}

qint64 SyncStore::cursorOf(const QString& peer) {
    return _db->scalar(QStringLiteral("SELECT recv_seq FROM sync_cursors WHERE peer = ?"), {peer}).toLongLong();
}

void SyncStore::setCursor(const QString& peer, qint64 seq) {
    _raiseCursor(peer, seq);
}

void SyncStore::_raiseCursor(const QString& peer, qint64 seq) {
    _x(QStringLiteral("INSERT INTO sync_cursors (peer, recv_seq, last_sync) VALUES (?, ?, ?) ON CONFLICT(peer) DO "
                      "UPDATE SET recv_seq = MAX(recv_seq, excluded.recv_seq), last_sync = excluded.last_sync"),
       {peer, seq, nowMs()});
}

QMap<QString, qint64> SyncStore::lastSyncTimes() {
    QMap<QString, qint64> out;
    for (const QVariantMap& row : _q(QStringLiteral("SELECT peer, last_sync FROM sync_cursors ORDER BY last_sync"))) {
        const QString peer = storeText(row.value(QStringLiteral("peer")));
        out.insert(peer.section(QLatin1Char('#'), 0, 0), row.value(QStringLiteral("last_sync")).toLongLong());
    }
    return out;
}

namespace {
SyncMember memberOfRow(const QVariantMap& row) {
    SyncMember m;
    m.deviceId = storeText(row.value(QStringLiteral("device_id")));
    m.name = storeText(row.value(QStringLiteral("name")));
    m.platform = storeText(row.value(QStringLiteral("platform")));
    const QVariant status = row.value(QStringLiteral("status"));
    m.status = status.isNull() ? QStringLiteral("ok") : status.toString();
    return m;
}
} // namespace

QList<SyncMember> SyncStore::members() {
    QList<SyncMember> out;
    for (const QVariantMap& row : _q(QStringLiteral("SELECT * FROM sync_members ORDER BY ts")))
        out.append(memberOfRow(row));
    return out;
}

std::optional<SyncMember> SyncStore::member(const QString& deviceId) {
    const auto row = _db->queryOne(QStringLiteral("SELECT * FROM sync_members WHERE device_id = ?"), {deviceId});
    if (!row) return std::nullopt;
    return memberOfRow(*row);
}

void SyncStore::putMember(const QString& deviceId, const QString& name, const QString& platform,
                          const QString& addedBy, const QString& status) {
    _x(QStringLiteral("INSERT INTO sync_members (device_id, name, platform, status, added_by, ts) VALUES (?, ?, ?, "
                      "?, ?, ?) ON CONFLICT(device_id) DO UPDATE SET name = COALESCE(NULLIF(excluded.name, ''), "
                      "name), platform = COALESCE(NULLIF(excluded.platform, ''), platform), status = "
                      "excluded.status, ts = excluded.ts"),
       {deviceId, name, platform, status, addedBy, nowMs()});
}

qint64 SyncStore::maxSeq() {
    return _db->scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) AS m FROM sync_changes WHERE tbl <> ''")).toLongLong();
}

bool SyncStore::established() {
    return !meta(QStringLiteral("role")).isEmpty();
}

// --- wanted files ---------------------------------------------------------------------------------

QList<QPair<QString, QString>> SyncStore::missingFiles() {
    QList<QPair<QString, QString>> out;
    for (const QVariantMap& row :
         _q(QStringLiteral("SELECT kind, name FROM sync_files_missing WHERE tries < 20 ORDER BY CASE kind WHEN "
                           "'kqz_pkgs' THEN 0 ELSE 1 END, tries LIMIT ?"),
            {40}))
        out.append({storeText(row.value(QStringLiteral("kind"))), storeText(row.value(QStringLiteral("name")))});
    return out;
}

void SyncStore::addMissingFile(const QString& kind, const QString& name) {
    _x(QStringLiteral("INSERT OR IGNORE INTO sync_files_missing (kind, name, tries) VALUES (?, ?, 0)"), {kind, name});
}

void SyncStore::resetFileTries() {
    _x(QStringLiteral("UPDATE sync_files_missing SET tries = 0 WHERE tries > 0"));
}

void SyncStore::dropMissingFile(const QString& kind, const QString& name) {
    _x(QStringLiteral("DELETE FROM sync_files_missing WHERE kind = ? AND name = ?"), {kind, name});
}

bool SyncStore::wantsFile(const QString& kind, const QString& name) {
    return !_q(QStringLiteral("SELECT 1 FROM sync_files_missing WHERE kind = ? AND name = ?"), {kind, name}).isEmpty();
}

void SyncStore::bumpFileTries(const QString& kind, const QString& name) {
    _x(QStringLiteral("UPDATE sync_files_missing SET tries = tries + 1 WHERE kind = ? AND name = ?"), {kind, name});
}

std::optional<QString> SyncStore::folderFor(const QString& kind) const {
    if (!_folders) return std::nullopt;
    return _folders(kind);
}

} // namespace zelvora
