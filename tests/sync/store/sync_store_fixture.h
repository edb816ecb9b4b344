/*
 * Builds complete devices for the sync tests and moves changes between them. makeStoreSide gives a
 * device its own folder, database and tables and then installs the journal, and restartStore
 * closes and reopens that database as a program start would. Tests write with plain SQL through
 * sql() and read the outcome with count, text and entry. Devices made by separate calls meet only
 * through passChanges, which reads one journal and applies it to the other store. A copied
 * StoreSide is not a new device: it shares the database and store of the first.
 */
#pragma once

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/store/sync_store.h"
#include "services/sync/xid/xid.h"
#include "support/temp_home.h"
#include "support/write_test_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// One device: a workspace database file of its own with the tables the synced keepers make, its
// file folders ("<kind>" under files/) and a store installed for its device id.
struct StoreSide {
    // The id under which install journals local writes. passChanges uses it to leave out changes
    // the receiver made itself.
    QString device;
    QString folder;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;

    Database& sql() { return db->sql(); }
    QString filesOf(const QString& kind) const { return folder + QStringLiteral("/files/") + kind; }
    // A NULL answer reads as 0, so an expected 0 does not tell an empty result from a counted one.
    qint64 count(const QString& sqlText, const QVariantList& args = {}) {
        return sql().scalar(sqlText, args).toLongLong();
    }
    QString text(const QString& sqlText, const QVariantList& args = {}) {
        return sql().scalar(sqlText, args).toString();
    }
    // The journal row of a table row: op, origin and ts; empty op when there is none.
    struct Entry {
        QString op;
        QString origin;
        qint64 ts = 0;
        qint64 seq = 0;
    };
    // The triggers upsert on (tbl, rid), so a key has at most one journal row and the query needs
    // no order.
    Entry entry(const QString& table, const QString& rid) {
        const auto row = sql().queryOne(
            QStringLiteral("SELECT op, origin, ts, seq FROM sync_changes WHERE tbl = ? AND rid = ?"), {table, rid});
        if (!row) return {};
        return {row->value(QStringLiteral("op")).toString(), row->value(QStringLiteral("origin")).toString(),
                row->value(QStringLiteral("ts")).toLongLong(), row->value(QStringLiteral("seq")).toLongLong()};
    }
};

// Tables of keepers that are not built yet, with the columns they are likely to have.
inline void createKeeperTables(Database& sql) {
    sql.execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', "
        "first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
        "email TEXT NOT NULL DEFAULT '', org TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', "
        "photo_path TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
        "sort_order INTEGER NOT NULL DEFAULT 0, folder TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS contact_group_members (contact_id TEXT NOT NULL, group_id TEXT NOT NULL "
        "REFERENCES contact_groups(id) ON DELETE CASCADE, PRIMARY KEY (contact_id, group_id));"
        "CREATE TABLE IF NOT EXISTS holy_day_notes (storage_key TEXT PRIMARY KEY, note TEXT NOT NULL DEFAULT '', "
        "ts INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS community_events (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', title "
        "TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS finance_entries (id TEXT PRIMARY KEY, amount REAL NOT NULL DEFAULT 0, memo TEXT "
        "NOT NULL DEFAULT '', receipts_json TEXT NOT NULL DEFAULT '[]', updated_at TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS sync_prefs (k TEXT PRIMARY KEY, v TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL "
        "DEFAULT '')"));
}

// Used both to create the folders and to resolve kinds, so a kind added here gets the two
// together.
inline const QStringList& storeFileKinds() {
    static const QStringList kinds = {QStringLiteral("contact_photos"), QStringLiteral("kqz_pkgs"),
                                      QStringLiteral("kqz_files"),      QStringLiteral("receipts"),
                                      QStringLiteral("docs"),           QStringLiteral("pil")};
    return kinds;
}

inline std::shared_ptr<SyncStore> makeStoreOf(StoreSide& side) {
    const QString files = side.folder + QStringLiteral("/files/");
    // The path is captured by value because the store keeps calling this after makeStoreOf has
    // returned. A kind that is not listed gives nullopt and is never joined to a path.
    return std::make_shared<SyncStore>(side.db->connection(), [files](const QString& kind) -> std::optional<QString> {
        if (!storeFileKinds().contains(kind)) return std::nullopt;
        return files + kind;
    });
}

// A fresh device; `install` false leaves the journal to the test.
inline StoreSide makeStoreSide(const QString& device, bool install = true) {
    StoreSide side;
    side.device = device;
    // The random part keeps devices apart even when a test makes two with the same id.
    side.folder = QDir(TempHome::current()->path())
                      .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    side.db = AppDatabase::openForPath(side.folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*side.db);
    Xid::install(*side.db);
    createKeeperTables(side.sql());
    for (const QString& kind : storeFileKinds()) QDir().mkpath(side.filesOf(kind));
    side.store = makeStoreOf(side);
    // Comes after the tables: install makes triggers only for synced tables that exist by then,
    // and a table created later goes unjournaled until the next install.
    if (install) side.store->install(device);
    return side;
}

// The device started again: its database file opened anew, a new store over it installed.
inline void restartStore(StoreSide& side) {
    // The store works over the database's connection, so it is released first. The path has to be
    // read while the database is still held.
    side.store.reset();
    const QString path = side.db->sql().path();
    side.db.reset();
    side.db = AppDatabase::openForPath(path);
    side.store = makeStoreOf(side);
    side.store->install(side.device);
}

// Every change of `from` that `to` did not make, applied on `to`.
inline SyncApplyResult passChanges(StoreSide& from, StoreSide& to, qint64 since = 0, bool ownGroup = true) {
    SyncPageOptions o;
    // Far more than a test writes, so one page is enough and no loop over pages is needed.
    o.limit = 10000;
    o.exceptOrigin = to.device;
    o.withSecrets = ownGroup;
    return to.store->applyNow(from.store->changesSince(since, o).changes, ownGroup);
}

// Leaving out `row` gives a change without column values, as for a delete.
inline SyncChange makeChange(const QString& table, const QString& rid, const QString& op, qint64 ts,
                             const QString& origin, std::optional<nlohmann::ordered_json> row = std::nullopt) {
    SyncChange c;
    c.table = table;
    c.rid = rid;
    c.op = op;
    c.ts = ts;
    c.origin = origin;
    c.row = std::move(row);
    return c;
}

// What the sqlite3 command-line tool prints for one statement on a database file.
inline QString sqliteCli(const QString& file, const QString& statement) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, statement});
    // A failure is returned as text, so the comparison that fails prints the tool's error. This
    // branch also covers a sqlite3 that cannot be started or runs longer than 30 seconds.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError()) + QLatin1Char('>');
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace zelvora::test
