/*
 * Keeps the bridge's tables in the workspace database: the map between local ids and shared uids,
 * the device's identity, and the edits recorded for exchange. Note edits are recorded by SQL
 * triggers on para_extras, which read the map and identity that ensureUid and setIdentity write;
 * recordDirect instead files an edit as an accepted suggestion. The C++ code and the trigger text
 * share table names, kinds and meta keys as plain strings, so a change to one needs the same
 * change in the other. install must have run before the other database methods are used; of these
 * only recordDirect calls it itself.
 */
#include "services/kqz_bridge.h"

#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <memory>
#include <mutex>

namespace zelvora {

namespace {

// Must stay at 36 characters, because newUid picks from it with byte % 36 and rejects bytes on
// that basis.
const QLatin1StringView kUidAlphabet("abcdefghijklmnopqrstuvwxyz0123456789");

// Databases whose install succeeded. Weak, so a new database at a freed address is not taken for
// an installed one.
std::mutex installedMutex;
// Use only with installedMutex held. The raw pointer is just a lookup key, and the weak pointer
// does not keep a closed database alive.
QHash<const Database*, std::weak_ptr<Database>>& installedDatabases() {
    static QHash<const Database*, std::weak_ptr<Database>> map;
    return map;
}

bool isInstalled(const std::shared_ptr<Database>& db) {
    std::lock_guard lock(installedMutex);
    const auto it = installedDatabases().constFind(db.get());
    // An expired entry locks to null and so never equals a live database that reuses its address.
    return it != installedDatabases().constEnd() && it->lock() == db;
}

void markInstalled(const std::shared_ptr<Database>& db) {
    std::lock_guard lock(installedMutex);
    auto& map = installedDatabases();
    // Entries of closed databases are swept here, so the map does not grow with every workspace
    // opened.
    for (auto it = map.begin(); it != map.end();)
        it = it->expired() ? map.erase(it) : std::next(it);
    map.insert(db.get(), db);
}

// These statements leave a table that already exists untouched. A column added here reaches only
// new databases; existing ones need an ALTER TABLE, as _installOnce does for kqz_suggestions.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS kqz_folders (uid TEXT PRIMARY KEY, parent_uid TEXT NOT NULL DEFAULT '', "
    "root_uid TEXT NOT NULL DEFAULT '', title_ko TEXT NOT NULL DEFAULT '', title_en TEXT NOT NULL DEFAULT '', "
    "ord INTEGER NOT NULL DEFAULT 0, master_db TEXT NOT NULL DEFAULT '', master_name TEXT NOT NULL DEFAULT '', "
    "deleted INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS kqz_books (uid TEXT PRIMARY KEY, folder_uid TEXT NOT NULL DEFAULT '', "
    "code TEXT NOT NULL DEFAULT '', title_ko TEXT NOT NULL DEFAULT '', title_en TEXT NOT NULL DEFAULT '', "
    "pkg TEXT NOT NULL DEFAULT '', deleted INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS kqz_paras (id TEXT PRIMARY KEY, uid TEXT NOT NULL, "
    "book_uid TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '', base TEXT NOT NULL DEFAULT '', "
    "dev TEXT NOT NULL DEFAULT '', author TEXT NOT NULL DEFAULT '', author_name TEXT NOT NULL DEFAULT '', "
    "edited_at TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS kqz_suggestions (sid TEXT PRIMARY KEY, uid TEXT NOT NULL, "
    "book_uid TEXT NOT NULL DEFAULT '', text TEXT NOT NULL DEFAULT '', base TEXT NOT NULL DEFAULT '', "
    "author TEXT NOT NULL DEFAULT '', author_name TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '', "
    "status TEXT NOT NULL DEFAULT 'open')",
    "CREATE TABLE IF NOT EXISTS kqz_files (uid TEXT PRIMARY KEY, folder_uid TEXT NOT NULL DEFAULT '', "
    "name TEXT NOT NULL DEFAULT '', bytes INTEGER NOT NULL DEFAULT 0, file TEXT NOT NULL DEFAULT '', "
    "deleted INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS kqz_lstate (k TEXT PRIMARY KEY, v TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS kqz_place (uid TEXT PRIMARY KEY, node TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS kqz_sug_uid ON kqz_suggestions(uid, created_at)",
};

// The shared condition of the paragraph-note triggers, for row name NEW or OLD. Beyond the key,
// the quiet marker and the two uids, it needs a stored device id: without one the row id would be
// null and rows of one paragraph would pile up instead of replacing each other.
QString noteCondition(const QString& row) {
    // "userNote:" has 9 characters, so substr from 10 yields the paragraph id: "userNote:42" gives
    // "42". The casts are needed because kqz_ids holds local ids as text while paragraphs are
    // looked up by number.
    return QStringLiteral(
               "%R%.k LIKE 'userNote:%' AND NOT EXISTS (SELECT 1 FROM kqz_quiet) AND EXISTS (SELECT 1 FROM "
               "kqz_ids WHERE kind = 'para' AND local = substr(%R%.k, 10)) AND EXISTS (SELECT 1 FROM kqz_ids bi "
               "WHERE bi.kind = 'book' AND bi.local = (SELECT CAST(p.book_id AS TEXT) FROM paragraphs p WHERE "
               "p.id = CAST(substr(%R%.k, 10) AS INTEGER))) AND EXISTS (SELECT 1 FROM kqz_meta WHERE k = 'dev' "
               "AND v <> '')")
        .replace(QStringLiteral("%R%"), row);
}

// Replaces this device's row for the paragraph: uid "p1" on device "d7" has the row id "p1|d7",
// which is deleted and inserted anew. One row per paragraph and device remains, and its base is
// the note as it stood just before the latest edit. `text` and `base` are pasted in as SQL
// expressions, so pass column references or quoted literals, never user text.
QString recordBody(const QString& row, const QString& text, const QString& base) {
    const QString paraId = QStringLiteral("substr(%1.k, 10)").arg(row);
    return QStringLiteral("BEGIN DELETE FROM kqz_paras WHERE id = (SELECT uid FROM kqz_ids WHERE kind = 'para' "
                          "AND local = ") +
           paraId +
           QStringLiteral(
               ") || '|' || (SELECT v FROM kqz_meta WHERE k = 'dev'); INSERT INTO kqz_paras (id, uid, book_uid, "
               "text, base, dev, author, author_name, edited_at) SELECT i.uid || '|' || (SELECT v FROM kqz_meta "
               "WHERE k = 'dev'), i.uid, COALESCE((SELECT bi.uid FROM kqz_ids bi WHERE bi.kind = 'book' AND "
               "bi.local = (SELECT CAST(p.book_id AS TEXT) FROM paragraphs p WHERE p.id = CAST(i.local AS "
               "INTEGER))), ''), ") +
           text + QStringLiteral(", ") + base +
           QStringLiteral(", COALESCE((SELECT v FROM kqz_meta WHERE k = 'dev'), ''), COALESCE((SELECT v FROM "
                          "kqz_meta WHERE k = 'author'), ''), COALESCE((SELECT v FROM kqz_meta WHERE k = "
                          "'author_name'), ''), strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM kqz_ids i WHERE "
                          "i.kind = 'para' AND i.local = ") +
           paraId + QStringLiteral("; END");
}

QStringList noteTriggers() {
    // INSERT OR REPLACE has already removed the old row when the AFTER INSERT trigger runs, so the
    // BEFORE INSERT trigger saves its value in kqz_prev. Replacing "a" with "b" records text "b"
    // and base "a". For a new key nothing is saved and the base is empty.
    const QString prev = QStringLiteral("COALESCE((SELECT v FROM kqz_prev WHERE k = NEW.k), '')");
    const QString n = QStringLiteral("NEW"), o = QStringLiteral("OLD");
    // The insert and update triggers compare old and new values, so saving an unchanged note
    // records nothing. A deletion is recorded as an empty text with the removed note as its base.
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS kqz_un_bi BEFORE INSERT ON para_extras WHEN ") +
            noteCondition(n) +
            QStringLiteral(" BEGIN DELETE FROM kqz_prev WHERE k = NEW.k; INSERT INTO kqz_prev (k, v) SELECT k, v "
                           "FROM para_extras WHERE k = NEW.k; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS kqz_un_ai AFTER INSERT ON para_extras WHEN ") +
            noteCondition(n) + QStringLiteral(" AND ") + prev + QStringLiteral(" <> NEW.v ") +
            recordBody(n, QStringLiteral("NEW.v"), prev),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS kqz_un_au AFTER UPDATE ON para_extras WHEN ") +
            noteCondition(n) + QStringLiteral(" AND OLD.v <> NEW.v ") +
            recordBody(n, QStringLiteral("NEW.v"), QStringLiteral("OLD.v")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS kqz_un_ad AFTER DELETE ON para_extras WHEN ") +
            noteCondition(o) + QStringLiteral(" ") + recordBody(o, QStringLiteral("''"), QStringLiteral("OLD.v")),
    };
}

} // namespace

void KqzBridge::install(AppDatabase& db) {
    const std::shared_ptr<Database> connection = db.connection();
    if (isInstalled(connection)) return;
    // Marked only after the install returns, so one that throws is tried again on the next call.
    // The mutex is not held meanwhile; two threads may both get here, which is why each step must
    // bear being repeated.
    _installOnce(db);
    markInstalled(connection);
}

void KqzBridge::_installOnce(AppDatabase& db) {
    Database& sql = db.sql();
    sql.transaction([&] {
        // SQLite refuses a trigger on a table that does not exist, so para_extras is created here
        // even if no note was ever stored.
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_ids (kind TEXT NOT NULL, local TEXT NOT NULL, "
                                "uid TEXT NOT NULL, PRIMARY KEY (kind, local))"));
        // With the primary key this makes the map one-to-one within a kind, so localOf can match
        // one row at most.
        sql.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS kqz_ids_uid ON kqz_ids(kind, uid)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_seen (id TEXT PRIMARY KEY, edited_at TEXT NOT NULL)"));
        // Any row in this table switches the note triggers off.
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_quiet (x INTEGER)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_prev (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        // A marker left by a stopped process would silence the triggers for good.
        sql.exec(QStringLiteral("DELETE FROM kqz_quiet"));
        for (const char* statement : kTables)
            sql.exec(QString::fromLatin1(statement));

        const QStringList columns = sql.columnNames(QStringLiteral("kqz_suggestions"));
        // SQLite adds a NOT NULL column only with a non-null default; existing suggestions get the
        // empty string.
        for (const char* column : {"decided_by", "decided_name", "decided_at", "note"})
            if (!columns.contains(QLatin1StringView(column)))
                sql.exec(QStringLiteral("ALTER TABLE kqz_suggestions ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                             .arg(QLatin1StringView(column)));

        // A one-time removal of open suggestions and paragraph rows that have neither book nor
        // base. Without the marker, every install would delete such rows again.
        if (!sql.queryOne(QStringLiteral("SELECT 1 FROM kqz_meta WHERE k = 'seednoise01'"))) {
            try {
                sql.exec(QStringLiteral(
                    "DELETE FROM kqz_suggestions WHERE book_uid = '' AND base = '' AND status = 'open'"));
                sql.exec(QStringLiteral("DELETE FROM kqz_paras WHERE book_uid = '' AND base = ''"));
            } catch (const SqlError&) {
            }
        }
        // Written even when the deletes failed, so they are attempted once per database.
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_meta (k, v) VALUES ('seednoise01', '1')"));

        // Dropped first, so every database carries this program's trigger text.
        for (const char* name : {"kqz_un_bi", "kqz_un_ai", "kqz_un_au", "kqz_un_ad"})
            sql.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1StringView(name)));
        // Created last, when the tables they use are in place. SQLite checks tables named in a
        // trigger's body only when it fires, and an error there fails the note write itself.
        for (const QString& trigger : noteTriggers())
            sql.exec(trigger);
    });
}

// A key that was never set gives nullopt, which differs from a key stored with an empty value.
std::optional<QString> KqzBridge::meta(AppDatabase& db, const QString& key) {
    const auto row = db.sql().queryOne(QStringLiteral("SELECT v FROM kqz_meta WHERE k = ?"), {key});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("v")).toString();
}

void KqzBridge::setMeta(AppDatabase& db, const QString& key, const QString& value) {
    db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_meta (k, v) VALUES (?, ?)"), {key, value});
}

void KqzBridge::setIdentity(AppDatabase& db, const QString& author, const QString& authorName,
                            const QString& deviceId) {
    // The triggers read these values on each note write, so a new identity applies from the next
    // edit on. An empty device id stops them from recording.
    setMeta(db, QStringLiteral("dev"), deviceId);
    setMeta(db, QStringLiteral("author"), author);
    setMeta(db, QStringLiteral("author_name"), authorName.isEmpty() ? author : authorName);
}

// Appends 15 random characters to the prefix, one per accepted byte: 37 % 36 is 1 and gives "b".
// The result is not checked against the map; with 36^15 possibilities a clash is not to be
// expected.
QString KqzBridge::newUid(const QString& prefix) {
    QString uid = prefix;
    QRandomGenerator* random = QRandomGenerator::system();
    while (uid.size() < prefix.size() + 15) {
        // 252 is the largest multiple of 36 below 256: rejecting above it keeps every letter equally likely.
        const quint32 byte = random->generate() & 0xFF;
        if (byte >= 252) continue;
        uid += kUidAlphabet.at(byte % 36);
    }
    return uid;
}

std::optional<QString> KqzBridge::uidOf(AppDatabase& db, const QString& kind, const QString& local) {
    const auto row =
        db.sql().queryOne(QStringLiteral("SELECT uid FROM kqz_ids WHERE kind = ? AND local = ?"), {kind, local});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("uid")).toString();
}

// Decimal text without padding, the same form the triggers get from CAST(book_id AS TEXT).
std::optional<QString> KqzBridge::uidOf(AppDatabase& db, const QString& kind, qint64 local) {
    return uidOf(db, kind, QString::number(local));
}

std::optional<QString> KqzBridge::localOf(AppDatabase& db, const QString& kind, const QString& uid) {
    const auto row =
        db.sql().queryOne(QStringLiteral("SELECT local FROM kqz_ids WHERE kind = ? AND uid = ?"), {kind, uid});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("local")).toString();
}

// An existing mapping wins, even over a different `uid` passed in, so use the returned value and
// not the argument. The two built-in library folders get fixed uids such as "f-library-inbox", the
// same in every database; other items get a random one led by the first letter of their kind, "p"
// for "para".
QString KqzBridge::ensureUid(AppDatabase& db, const QString& kind, const QString& local,
                             const std::optional<QString>& uid) {
    if (auto existing = uidOf(db, kind, local)) return *existing;
    QString made;
    if (uid)
        made = *uid;
    else if (kind == u"folder" && (local == u"library-project" || local == u"library-inbox"))
        made = QStringLiteral("f-") + local;
    else
        made = newUid(kind.left(1));
    // REPLACE also acts on the unique uid index: if "p1" belongs to paragraph 5 and is now given
    // to paragraph 9, the row of paragraph 5 goes and the uid moves.
    db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"),
                  {kind, local, made});
    return made;
}

// The first 16 hex digits, or 64 bits, of the SHA-1: the same text always gives the same short id.
QString KqzBridge::hashOf(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

void KqzBridge::recordDirect(AppDatabase& db, qint64 paragraphId, const QString& before, const QString& note,
                             const QString& after) {
    // Failures, those of install included, are logged and not thrown, so the caller's own edit is
    // not interrupted by them.
    try {
        install(db);
        const std::optional<QString> paraUid = uidOf(db, QStringLiteral("para"), paragraphId);
        // A paragraph or book without a uid has no shared name to file the edit under, so nothing
        // is recorded.
        if (!paraUid) return;
        const auto paragraph =
            db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paragraphId});
        if (!paragraph) return;
        const std::optional<QString> bookUid =
            uidOf(db, QStringLiteral("book"), paragraph->value(QStringLiteral("book_id")).toLongLong());
        if (!bookUid) return;

        QString author = meta(db, QStringLiteral("author")).value_or(QString());
        if (author.isEmpty()) author = QStringLiteral("me");
        QString name = meta(db, QStringLiteral("author_name")).value_or(QString());
        if (name.isEmpty()) name = author;
        const QString at = isoTime(QDateTime::currentDateTimeUtc());
        // The time is part of the hash, so the same change made again later gets an id of its own.
        const QString sid = QStringLiteral("s") + hashOf(QStringList{*paraUid, author, after, note, at}.join(u'|'));

        SuggestionOptions options;
        // The id is chosen here and passed in so that the UPDATE below can find the same row.
        options.sid = sid;
        options.at = at;
        addSuggestion(db, author, name, before, *bookUid, after, *paraUid, options);
        // The author is also entered as the one who decided, with one timestamp for both, because
        // the edit needs no one else's approval.
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted', decided_by = ?, "
                                     "decided_name = ?, decided_at = ?, note = ? WHERE sid = ?"),
                      {author, name, at, note, sid});
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("recordDirect failed: para=%1 error=%2")
                            .arg(paragraphId)
                            .arg(QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
