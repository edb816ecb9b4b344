/*
 * Builds the SQL that copies talk messages between a local table and a table exchanged with other
 * devices, and installs it as triggers. While sync_applying is empty, a new local message is
 * copied out and then marked with its uid; while it holds a row, rows written to the exchange
 * table are carried back in. The schema step must come before the seed, which handles messages
 * still without a uid. Shared text fragments keep the triggers and the seed in the same column
 * order.
 */
#include "services/sync/adapters/rev_talk_bridge.h"

#include "db/database.h"

namespace zelvora {

namespace {

// sync_uid is not among these columns; revTalkSyncSchema() adds it afterwards, for new and
// existing tables alike.
const char* const kRevTalkTable =
    "CREATE TABLE IF NOT EXISTS rev_talk (id INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT NOT NULL, idx INTEGER "
    "NOT NULL, pid INTEGER, cell TEXT, book TEXT, type INTEGER, item_old TEXT, item_new TEXT, role TEXT, content "
    "TEXT, at TEXT, engine TEXT, usd REAL, applied INTEGER DEFAULT 0)";

// There is no pid here, because that number is local to a device; para_uid stands in for it. The
// primary key lets INSERT OR IGNORE skip a message already copied.
const char* const kRevTalkSyncTable =
    "CREATE TABLE IF NOT EXISTS rev_talk_sync (uid TEXT PRIMARY KEY, para_uid TEXT, sid TEXT, idx INTEGER, cell "
    "TEXT, book TEXT, type INTEGER, item_old TEXT, item_new TEXT, role TEXT, content TEXT, at TEXT, engine TEXT, "
    "usd REAL, applied INTEGER DEFAULT 0)";

// The paragraph uid of a local message `t`: by its paragraph id, its suggestion, or its "cell:" subject.
QString revTalkParaUid(const QString& t) {
    // COALESCE takes the first source that yields a uid, and '' when none does. For sid "cell:42",
    // substr from position 6 gives "42", compared as text with the local id.
    return QStringLiteral("COALESCE((SELECT uid FROM kqz_ids WHERE kind = 'para' AND %1.pid > 0 AND local = "
                          "CAST(%1.pid AS TEXT)), (SELECT uid FROM kqz_suggestions WHERE sid = %1.sid), (SELECT "
                          "uid FROM kqz_ids WHERE kind = 'para' AND %1.sid LIKE 'cell:%' AND local = "
                          "substr(%1.sid, 6)), '')")
        .arg(t);
}

// The values follow the order of kRevTalkSyncColumns, so the two must change together. Device "d1"
// and id 7 give uid "d1-7". A sid "cell:42" goes out as "cell:*", since the local number does not
// carry over to another device.
QString revTalkOutValues(const QString& t) {
    return QStringLiteral("(SELECT v FROM sync_meta WHERE k = 'device') || '-' || %1.id, ").arg(t) +
           revTalkParaUid(t) +
           QStringLiteral(", CASE WHEN %1.sid LIKE 'cell:%' THEN 'cell:*' ELSE %1.sid END, %1.idx, %1.cell, "
                          "%1.book, %1.type, %1.item_old, %1.item_new, %1.role, %1.content, %1.at, %1.engine, "
                          "%1.usd, %1.applied")
               .arg(t);
}

const char* const kRevTalkSyncColumns =
    "uid, para_uid, sid, idx, cell, book, type, item_old, item_new, role, content, at, engine, usd, applied";

// An incoming row as a new local message, with the local paragraph of its paragraph uid.
const char* const kRevTalkInColumns =
    "sid, idx, pid, cell, book, type, item_old, item_new, role, content, at, engine, usd, applied, sync_uid";
// Follows the order of kRevTalkInColumns. "cell:*" becomes "cell:" plus the local paragraph id; a
// paragraph unknown here gives "cell:?" and pid 0.
const char* const kRevTalkInValues =
    "CASE WHEN NEW.sid = 'cell:*' THEN 'cell:' || COALESCE((SELECT local FROM kqz_ids WHERE kind = 'para' AND "
    "uid = NEW.para_uid), '?') ELSE NEW.sid END, NEW.idx, COALESCE((SELECT CAST(local AS INTEGER) FROM kqz_ids "
    "WHERE kind = 'para' AND uid = NEW.para_uid), 0), NEW.cell, NEW.book, NEW.type, NEW.item_old, NEW.item_new, "
    "NEW.role, NEW.content, NEW.at, NEW.engine, NEW.usd, NEW.applied, NEW.uid";

const char* const kRevTalkInApplied =
    "UPDATE rev_talk SET applied = NEW.applied WHERE sync_uid = NEW.uid AND applied <> NEW.applied";

// A missing device row and an empty device id both count as having none.
const char* const kHasDevice = "COALESCE((SELECT v FROM sync_meta WHERE k = 'device'), '') <> ''";

// SQLite's ADD COLUMN has no IF NOT EXISTS, so a repeated run raises an SqlError, which must not
// stop the rest of the schema.
void runIgnoringFailure(const SyncStatementRunner& run, const QString& sql) {
    try {
        run(sql, {});
    } catch (const SqlError&) {
        // The column or index exists already.
    }
}

} // namespace

void revTalkSyncSchema(const SyncStatementRunner& run) {
    const QString columns = QString::fromLatin1(kRevTalkSyncColumns);
    const QString inColumns = QString::fromLatin1(kRevTalkInColumns);
    const QString inValues = QString::fromLatin1(kRevTalkInValues);
    run(QString::fromLatin1(kRevTalkTable), {});
    runIgnoringFailure(run, QStringLiteral("ALTER TABLE rev_talk ADD COLUMN sync_uid TEXT"));
    run(QString::fromLatin1(kRevTalkSyncTable), {});
    runIgnoringFailure(run, QStringLiteral("CREATE INDEX IF NOT EXISTS rev_talk_sync_uid ON rev_talk (sync_uid)"));
    // Without a device id every uid would be NULL and the rows would pile up under it; such
    // messages wait for the seed that follows the first install. Older files hold the trigger
    // without that test, so it is made again.
    run(QStringLiteral("DROP TRIGGER IF EXISTS rt_sync_out_ins"), {});
    // The closing UPDATE sets sync_uid and not applied, so it does not fire the applied trigger
    // below.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rt_sync_out_ins AFTER INSERT ON rev_talk WHEN NOT EXISTS "
                       "(SELECT 1 FROM sync_applying) AND NEW.sync_uid IS NULL AND ") +
            QString::fromLatin1(kHasDevice) + QStringLiteral(" BEGIN INSERT OR IGNORE INTO rev_talk_sync (") +
            columns + QStringLiteral(") VALUES (") + revTalkOutValues(QStringLiteral("NEW")) +
            QStringLiteral("); UPDATE rev_talk SET sync_uid = (SELECT v FROM sync_meta WHERE k = 'device') || "
                           "'-' || NEW.id WHERE id = NEW.id; END"),
        {});
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rt_sync_out_upd AFTER UPDATE OF applied ON rev_talk WHEN NOT "
                       "EXISTS (SELECT 1 FROM sync_applying) AND NEW.sync_uid IS NOT NULL BEGIN UPDATE "
                       "rev_talk_sync SET applied = NEW.applied WHERE uid = NEW.sync_uid; END"),
        {});
    // The applying flag also silences the outgoing trigger, so the message inserted here is not
    // sent back out.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rt_sync_in_ins AFTER INSERT ON rev_talk_sync WHEN EXISTS "
                       "(SELECT 1 FROM sync_applying) AND NOT EXISTS (SELECT 1 FROM rev_talk WHERE sync_uid = "
                       "NEW.uid) BEGIN INSERT INTO rev_talk (") +
            inColumns + QStringLiteral(") VALUES (") + inValues + QStringLiteral("); END"),
        {});
    // This gives the same result whether it fires before or after the insert trigger above,
    // because a newly inserted message already carries the incoming mark.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rt_sync_in_applied AFTER INSERT ON rev_talk_sync WHEN EXISTS "
                       "(SELECT 1 FROM sync_applying) BEGIN ") +
            QString::fromLatin1(kRevTalkInApplied) + QStringLiteral("; END"),
        {});
    // Apply updates a row it has in place instead of replacing it, so a changed row comes as an
    // UPDATE: it brings the mark, and the message when this device has lost it.
    run(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rt_sync_in_upd AFTER UPDATE ON rev_talk_sync WHEN EXISTS "
                       "(SELECT 1 FROM sync_applying) BEGIN INSERT INTO rev_talk (") +
            inColumns + QStringLiteral(") SELECT ") + inValues +
            QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM rev_talk WHERE sync_uid = NEW.uid); ") +
            QString::fromLatin1(kRevTalkInApplied) + QStringLiteral("; END"),
        {});
}

// Copying comes first: both statements pick rows by a NULL sync_uid, so marking them earlier would
// leave nothing to copy.
void revTalkSyncSeed(const SyncStatementRunner& run) {
    run(QStringLiteral("INSERT OR IGNORE INTO rev_talk_sync (") + QString::fromLatin1(kRevTalkSyncColumns) +
            QStringLiteral(") SELECT ") + revTalkOutValues(QStringLiteral("t")) +
            QStringLiteral(" FROM rev_talk t WHERE t.sync_uid IS NULL AND ") + QString::fromLatin1(kHasDevice),
        {});
    // This must build the same uid as revTalkOutValues(), or later applied changes would not find
    // their row.
    run(QStringLiteral("UPDATE rev_talk SET sync_uid = (SELECT v FROM sync_meta WHERE k = 'device') || '-' || id "
                       "WHERE sync_uid IS NULL AND ") +
            QString::fromLatin1(kHasDevice),
        {});
}

} // namespace zelvora
