/*
 * Creates the flag tables and raises a flag for the life of a Scope: the constructor inserts a row
 * and the destructor empties the table.
 */
#include "services/sync/store/sync_quiet_tables.h"

#include "util/debug_log.h"

namespace zelvora {

void SyncQuietTables::ensureApplyingTable(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_applying (x INTEGER)"));
}

void SyncQuietTables::ensureBridgeRepairTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_quiet (x INTEGER)"));
    // A row left from an earlier run would keep the flag raised with no Scope alive to clear it.
    db.exec(QStringLiteral("DELETE FROM kqz_quiet"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_paras "
                           "(text TEXT NOT NULL DEFAULT '', base TEXT NOT NULL DEFAULT '')"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_suggestions "
                           "(text TEXT NOT NULL DEFAULT '', base TEXT NOT NULL DEFAULT '')"));
}

SyncQuietTables::Scope::Scope(Database& db, const QString& table) : _db(db), _table(table) {
    if (!_db.tableExists(_table)) return;
    // Table names come from code only.
    _db.exec(QStringLiteral("INSERT INTO %1 (x) VALUES (1)").arg(_table));
    // Set only after the insert, so the destructor touches the table only when this Scope put a
    // row there.
    _active = true;
}

SyncQuietTables::Scope::~Scope() {
    if (!_active) return;
    // An exception leaving a destructor would end the process, so a failed delete is only logged.
    try {
        _db.exec(QStringLiteral("DELETE FROM %1").arg(_table));
    } catch (const std::exception& e) {
        debugLog("SYQ", QStringLiteral("clearing %1 failed: %2").arg(_table, QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
