/*
 * Ties local folders, books and paragraphs to uids that packages carry between databases, and
 * records note edits and suggestions under those uids. install creates the tables and the triggers
 * that copy note changes from para_extras into kqz_paras; they record nothing until setIdentity
 * has stored a device id and both paragraph and book have uids. For export, manifestBlock gathers
 * a book's uids and suggestions. On import, mergeAsSuggestions handles a book that is already here
 * and adoptImported one that was just added; both resolve uids through kqz_ids and pass
 * suggestions to addSuggestion.
 */
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/bridge/kqz_bridge_state.h"

#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <memory>
#include <mutex>

namespace zelvora {

namespace {

// newUid has the length 36 built in, both in its modulus and in its limit of 252; all three must
// change together.
const QLatin1StringView kUidAlphabet("abcdefghijklmnopqrstuvwxyz0123456789");

// Databases whose install succeeded. Weak, so a new database at a freed address is not taken for
// an installed one.
std::mutex installedMutex;
// Hands out a reference to shared state, so a caller must hold installedMutex for as long as it
// uses the map.
QHash<const Database*, std::weak_ptr<Database>>& installedDatabases() {
    static QHash<const Database*, std::weak_ptr<Database>> map;
    return map;
}

bool isInstalled(const std::shared_ptr<Database>& db) {
    std::lock_guard lock(installedMutex);
    const auto it = installedDatabases().constFind(db.get());
    return it != installedDatabases().constEnd() && it->lock() == db;
}

void markInstalled(const std::shared_ptr<Database>& db) {
    std::lock_guard lock(installedMutex);
    auto& map = installedDatabases();
    // Entries of destroyed databases are swept at each install, so the map does not grow with
    // every database opened. erase already returns the next position, hence the loop header has no
    // step of its own.
    for (auto it = map.begin(); it != map.end();)
        it = it->expired() ? map.erase(it) : std::next(it);
    map.insert(db.get(), db);
}

// IF NOT EXISTS lets these run again, but it also leaves an existing table as it is. A column
// added here would not reach older databases, so later columns need their own step, as the
// decision columns of kqz_suggestions have in _installOnce.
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
    // The nine characters of "userNote:" are skipped by substr(k, 10), as SQLite counts from 1:
    // 'userNote:42' gives '42'. That text is compared with kqz_ids.local and cast to an integer
    // for paragraphs.id. A single row in kqz_quiet, whatever its value, silences the triggers.
    return QStringLiteral(
               "%R%.k LIKE 'userNote:%' AND NOT EXISTS (SELECT 1 FROM kqz_quiet) AND EXISTS (SELECT 1 FROM "
               "kqz_ids WHERE kind = 'para' AND local = substr(%R%.k, 10)) AND EXISTS (SELECT 1 FROM kqz_ids bi "
               "WHERE bi.kind = 'book' AND bi.local = (SELECT CAST(p.book_id AS TEXT) FROM paragraphs p WHERE "
               "p.id = CAST(substr(%R%.k, 10) AS INTEGER))) AND EXISTS (SELECT 1 FROM kqz_meta WHERE k = 'dev' "
               "AND v <> '')")
        .replace(QStringLiteral("%R%"), row);
}

// `text` and `base` are SQL expressions pasted into the trigger, not values, and `row` names the
// side that has the key, as a delete has no NEW. The id joins paragraph uid and device id, such as
// 'pabc|d1', so one row per paragraph and device holds the latest edit. DELETE plus INSERT is used
// because in SQLite the conflict clause of the outer statement overrides one inside a trigger.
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

// INSERT OR REPLACE removes the old row before an AFTER INSERT trigger can read it, so the BEFORE
// trigger saves the old value in kqz_prev and the AFTER trigger takes it as base. Replacing 'a'
// with 'b' records text 'b' with base 'a'; writing 'a' over 'a' records nothing. A plain UPDATE
// has OLD at hand, and a delete is recorded as an empty text.
QStringList noteTriggers() {
    // No saved value counts as '', so a first note has an empty base, and a first insert of an
    // empty text is not recorded.
    const QString prev = QStringLiteral("COALESCE((SELECT v FROM kqz_prev WHERE k = NEW.k), '')");
    const QString n = QStringLiteral("NEW"), o = QStringLiteral("OLD");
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

// Marked only after _installOnce returns, so a failed install is tried again at the next call. The
// mutex is not held in between, so the install can run more than once; its statements have to stay
// repeatable.
void KqzBridge::install(AppDatabase& db) {
    const std::shared_ptr<Database> connection = db.connection();
    if (isInstalled(connection)) return;
    _installOnce(db);
    markInstalled(connection);
}

void KqzBridge::_installOnce(AppDatabase& db) {
    Database& sql = db.sql();
    // SQLite rolls back schema changes too, so a failure midway cannot leave the triggers dropped
    // and not yet created again.
    sql.transaction([&] {
        // The triggers are attached to this table, so it must exist before they are created, even
        // in a database without notes.
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_ids (kind TEXT NOT NULL, local TEXT NOT NULL, "
                                "uid TEXT NOT NULL, PRIMARY KEY (kind, local))"));
        // Together with the primary key this makes the mapping one to one within a kind: localOf
        // finds at most one item for a uid.
        sql.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS kqz_ids_uid ON kqz_ids(kind, uid)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_seen (id TEXT PRIMARY KEY, edited_at TEXT NOT NULL)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_quiet (x INTEGER)"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_prev (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
        // A marker left by a stopped process would silence the triggers for good.
        sql.exec(QStringLiteral("DELETE FROM kqz_quiet"));
        for (const char* statement : kTables)
            sql.exec(QString::fromLatin1(statement));

        // SQLite's ADD COLUMN has no IF NOT EXISTS, so the present columns are read first. New
        // databases pass through here as well, because kTables creates the table without these
        // four.
        const QStringList columns = sql.columnNames(QStringLiteral("kqz_suggestions"));
        for (const char* column : {"decided_by", "decided_name", "decided_at", "note"})
            if (!columns.contains(QLatin1StringView(column)))
                sql.exec(QStringLiteral("ALTER TABLE kqz_suggestions ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                             .arg(QLatin1StringView(column)));

        // Runs once per database, with the kqz_meta row as the mark. It clears suggestions that
        // are still open and paragraph rows, where both book and base are empty. The mark is
        // written even after an SqlError, so the clearing is not repeated.
        if (!sql.queryOne(QStringLiteral("SELECT 1 FROM kqz_meta WHERE k = 'seednoise01'"))) {
            try {
                sql.exec(QStringLiteral(
                    "DELETE FROM kqz_suggestions WHERE book_uid = '' AND base = '' AND status = 'open'"));
                sql.exec(QStringLiteral("DELETE FROM kqz_paras WHERE book_uid = '' AND base = ''"));
            } catch (const SqlError&) {
            }
        }
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_meta (k, v) VALUES ('seednoise01', '1')"));

        // Dropped first, so every database carries this program's trigger text.
        for (const char* name : {"kqz_un_bi", "kqz_un_ai", "kqz_un_au", "kqz_un_ad"})
            sql.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1StringView(name)));
        for (const QString& trigger : noteTriggers())
            sql.exec(trigger);
    });
}

// nullopt means that no row exists, which differs from a stored empty string; callers that treat
// both alike use value_or(QString()).
std::optional<QString> KqzBridge::meta(AppDatabase& db, const QString& key) {
    const auto row = db.sql().queryOne(QStringLiteral("SELECT v FROM kqz_meta WHERE k = ?"), {key});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("v")).toString();
}

void KqzBridge::setMeta(AppDatabase& db, const QString& key, const QString& value) {
    db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_meta (k, v) VALUES (?, ?)"), {key, value});
}

// The triggers read these values at the moment of an edit, so a new identity applies from the next
// edit on and leaves earlier rows alone. An empty device id switches the recording off. A changed
// one starts new rows in kqz_paras, because it is part of their id.
void KqzBridge::setIdentity(AppDatabase& db, const QString& author, const QString& authorName,
                            const QString& deviceId) {
    setMeta(db, QStringLiteral("dev"), deviceId);
    setMeta(db, QStringLiteral("author"), author);
    setMeta(db, QStringLiteral("author_name"), authorName.isEmpty() ? author : authorName);
}

// Appends 15 random characters to the prefix. That gives about 2.2e23 values, and uniqueness rests
// on this number alone: the table is not asked.
QString KqzBridge::newUid(const QString& prefix) {
    QString uid = prefix;
    QRandomGenerator* random = QRandomGenerator::system();
    while (uid.size() < prefix.size() + 15) {
        // 252 is the largest multiple of 36 below 256: rejecting above it keeps every letter equally likely.
        const quint32 byte = random->generate() & 0xFF;
        if (byte >= 252) continue;
        // A byte of 38 gives index 2, the letter 'c'; a byte of 253 never gets here.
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

// The local column is text because folder ids are strings. Numbers are looked up in plain decimal,
// 42 as '42', the same form that the SQL here gets from CAST(... AS TEXT).
std::optional<QString> KqzBridge::uidOf(AppDatabase& db, const QString& kind, qint64 local) {
    return uidOf(db, kind, QString::number(local));
}

std::optional<QString> KqzBridge::localOf(AppDatabase& db, const QString& kind, const QString& uid) {
    const auto row =
        db.sql().queryOne(QStringLiteral("SELECT local FROM kqz_ids WHERE kind = ? AND uid = ?"), {kind, uid});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("local")).toString();
}

// An item that already has a uid keeps it, even when the caller passes another one, so the
// returned value is the one to use.
QString KqzBridge::ensureUid(AppDatabase& db, const QString& kind, const QString& local,
                             const std::optional<QString>& uid) {
    // Looked up and written under one lock: two designations on two workers must not give one
    // item two uids.
    return db.sql().transaction([&]() -> QString {
        if (auto existing = uidOf(db, kind, local)) return *existing;
        // The two built-in folders get uids made from their names, so they are equal in every
        // database: 'library-inbox' becomes 'f-library-inbox'. Other items get the first letter of
        // their kind plus random characters, so a 'para' uid starts with 'p'.
        QString made;
        if (uid)
            made = *uid;
        else if (kind == u"folder" && (local == u"library-project" || local == u"library-inbox"))
            made = QStringLiteral("f-") + local;
        else
            made = newUid(kind.left(1));
        // REPLACE also settles a clash on the unique (kind, uid) index by deleting the other row.
        // A passed uid that another item holds would thus be taken from it, which is why
        // adoptImported asks localOf first.
        db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"),
                      {kind, local, made});
        return made;
    });
}

// Keeps 16 of the 40 hex digits of SHA-1, which is 64 bits: a short fingerprint for comparing
// texts and building ids.
QString KqzBridge::hashOf(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// Stores a change from `before` to `after` as a suggestion that its own author has accepted.
// Nothing is recorded when the paragraph or its book has no uid. Standard exceptions end in the
// log, so a failure to record does not break the caller's edit.
void KqzBridge::recordDirect(AppDatabase& db, qint64 paragraphId, const QString& before, const QString& note,
                             const QString& after) {
    try {
        install(db);
        const std::optional<QString> paraUid = uidOf(db, QStringLiteral("para"), paragraphId);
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
        // The time is part of the hash, so repeating the same edit later gives a new sid. It is
        // computed here, not left to addSuggestion, because the UPDATE below needs it to find the
        // row and set the decision fields.
        const QString sid = QStringLiteral("s") + hashOf(QStringList{*paraUid, author, after, note, at}.join(u'|'));

        SuggestionOptions options;
        options.sid = sid;
        options.at = at;
        addSuggestion(db, author, name, before, *bookUid, after, *paraUid, options);
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'accepted', decided_by = ?, "
                                     "decided_name = ?, decided_at = ?, note = ? WHERE sid = ?"),
                      {author, name, at, note, sid});
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("recordDirect failed: para=%1 error=%2")
                            .arg(paragraphId)
                            .arg(QString::fromUtf8(e.what())));
    }
}

namespace {

using Json = nlohmann::ordered_json;

// A package's times are its own word: one that does not parse or lies ahead of this clock
// becomes the moment of import, so an imported decision never passes for newer than a local one.
QString importedTime(const QString& claimed) {
    const QDateTime at = parseIsoTime(claimed.trimmed());
    // With the clock at 12:00 UTC, a claimed 11:59 is returned as it was written, while 12:01 or
    // an unreadable text gives the current time.
    if (!at.isValid() || at > QDateTime::currentDateTimeUtc()) return isoUtcNow();
    return claimed;
}

// Adds the package's suggestions to a book of this library; `skipAuthor` filters out this
// library's own ones when it is not empty.
int addPackageSuggestions(AppDatabase& db, const Json& sync, const QString& bookUid, const QString& skipAuthor) {
    // A missing list, or one of another type, counts as no suggestions. Items that are not objects
    // or have no uid are passed over one by one, so they do not stop the rest.
    const auto list = sync.find("suggestions");
    if (list == sync.end() || !list->is_array()) return 0;
    int added = 0;
    for (const Json& s : *list) {
        if (!s.is_object()) continue;
        const QString author = JsonText::field(s, "author");
        if (!skipAuthor.isEmpty() && author == skipAuthor) continue;
        const QString uid = JsonText::field(s, "uid");
        const QString text = JsonText::field(s, "text");
        if (uid.isEmpty()) continue;
        SuggestionOptions o;
        if (const QString sid = JsonText::field(s, "sid"); !sid.isEmpty()) o.sid = sid;
        if (const QString at = JsonText::field(s, "created_at"); !at.isEmpty()) o.at = importedTime(at);
        o.note = JsonText::field(s, "note");
        o.status = JsonText::field(s, "status");
        if (o.status.isEmpty()) o.status = QStringLiteral("open");
        o.decidedBy = JsonText::field(s, "decided_by");
        o.decidedName = JsonText::field(s, "decided_name");
        o.decidedAt = JsonText::field(s, "decided_at");
        // An empty time means that nothing was decided yet. It has to bypass importedTime, which
        // would turn it into the current moment.
        if (!o.decidedAt.isEmpty()) o.decidedAt = importedTime(o.decidedAt);
        if (const auto r = s.find("rationale"); r != s.end() && !r->is_null()) o.rationale = *r;
        o.evolve = true;
        if (KqzBridge::addSuggestion(db, author, JsonText::field(s, "author_name"), JsonText::field(s, "base"), bookUid, text, uid, o))
            ++added;
    }
    return added;
}

} // namespace

// Finds the local book for a uid and checks that its row still exists. When only the mapping is
// left, the mapping and the orphaned chapters and paragraphs are removed; otherwise adoptImported
// would see the uid as taken and not give it to a newly imported book. A failed cleanup is logged
// and the answer is still nullopt.
std::optional<qint64> KqzBridge::liveBookOf(AppDatabase& db, const QString& bookUid) {
    if (bookUid.isEmpty()) return std::nullopt;
    const std::optional<QString> local = localOf(db, QStringLiteral("book"), bookUid);
    if (!local) return std::nullopt;
    bool ok = false;
    const qint64 id = local->toLongLong(&ok);
    if (ok && db.sql().queryOne(QStringLiteral("SELECT 1 FROM books WHERE id = ?"), {id})) return id;
    try {
        Database& sql = db.sql();
        sql.transaction([&] {
            // If the stored local id is not a number, `id` is no real book id, so only the mapping
            // row is removed.
            if (ok) {
                sql.exec(QStringLiteral("DELETE FROM paragraphs WHERE book_id = ?"), {id});
                sql.exec(QStringLiteral("DELETE FROM chapters WHERE book_id = ?"), {id});
            }
            sql.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = 'book' AND local = ?"), {*local});
        });
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("liveBookOf cleanup failed: %1").arg(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

Json KqzBridge::manifestBlock(AppDatabase& db, qint64 bookId) {
    // Comes before the reading, because the join below lists only paragraphs that have a row in
    // kqz_ids.
    const QString bookUid = ensureBookIds(db, bookId);
    Database& sql = db.sql();
    QString folder;
    const QList<QVariantMap> links = sql.query(
        QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ? ORDER BY rowid"), {bookId});
    // The oldest link whose folder has a uid decides. Folders without one are passed over and not
    // given one here, so the field can stay empty.
    for (const QVariantMap& l : links) {
        if (const auto uid = uidOf(db, QStringLiteral("folder"), l.value(QStringLiteral("node_id")).toString())) {
            folder = *uid;
            break;
        }
    }
    Json block = Json::object();
    block["v"] = 1;
    block["book"] = JsonText::str(bookUid);
    block["folder"] = JsonText::str(folder);
    block["db"] = JsonText::str(dbUid(db));
    block["author"] = JsonText::str(meta(db, QStringLiteral("author")).value_or(QString()));
    block["authorName"] = JsonText::str(meta(db, QStringLiteral("author_name")).value_or(QString()));
    // Maps this database's paragraph ids to uids, for instance "12" to "pabc". The importing side
    // needs it to get from the ids in the package to its own paragraphs.
    Json paras = Json::object();
    sql.forEach(QStringLiteral("SELECT p.id, i.uid FROM paragraphs p JOIN kqz_ids i ON i.kind = 'para' AND "
                               "i.local = CAST(p.id AS TEXT) WHERE p.book_id = ? ORDER BY p.id"),
                {bookId}, [&](const SqlCursor& c) {
                    // Ids are unique: appending skips the ordered map's search for an earlier key.
                    paras.get_ref<Json::object_t&>().emplace_back(std::to_string(c.int64(0)), JsonText::str(c.text(1)));
                });
    block["paras"] = std::move(paras);
    Json suggestions = Json::array();
    // Paired with the SELECT below by position: a new column has to go into both lists at the same
    // place, and the loop bound of 13 has to grow with them.
    static const char* const columns[] = {"sid",        "uid",    "book_uid",   "text",         "base",
                                          "author",     "author_name", "created_at", "status", "decided_by",
                                          "decided_name", "decided_at", "note"};
    // Decided suggestions are included only when their note contains kAnalysisMark. Sorting by sid
    // after the time gives rows with equal times a fixed order.
    sql.forEach(QStringLiteral("SELECT sid, uid, book_uid, text, base, author, author_name, created_at, status, "
                               "decided_by, decided_name, decided_at, note FROM kqz_suggestions WHERE book_uid = ? "
                               "AND (status = 'open' OR note LIKE ?) ORDER BY created_at, sid"),
                {bookUid, QStringLiteral("%") + kAnalysisMark + QStringLiteral("%")}, [&](const SqlCursor& c) {
                    Json row = Json::object();
                    for (int i = 0; i < 13; ++i)
                        row[columns[i]] = JsonText::str(c.text(i));
                    suggestions.push_back(std::move(row));
                });
    block["suggestions"] = std::move(suggestions);
    return block;
}

// Compares a package with the local copy of the same book and offers each differing paragraph as a
// suggestion instead of writing it into the paragraph. nullopt means that there is no sync block
// or no live local book, which differs from a result with 0 added. The transaction makes the
// suggestions of one package go in together or not at all.
std::optional<std::pair<qint64, int>> KqzBridge::mergeAsSuggestions(AppDatabase& db, const Json& manifest,
                                                                    const UserNoteLookup& userNoteOf) {
    const auto syncIt = manifest.is_object() ? manifest.find("sync") : manifest.end();
    if (syncIt == manifest.end() || !syncIt->is_object()) return std::nullopt;
    const Json& sync = *syncIt;
    const QString bookUid = JsonText::field(sync, "book");
    const std::optional<qint64> local = liveBookOf(db, bookUid);
    if (!local) return std::nullopt;
    const QString me = meta(db, QStringLiteral("author")).value_or(QString());
    const QString author = JsonText::field(sync, "author");
    const QString authorName = JsonText::field(sync, "authorName");
    int added = 0;
    Database& sql = db.sql();
    sql.transaction([&] {
        const auto paras = sync.find("paras");
        const auto list = manifest.find("paragraphs");
        const Json* notes = nullptr;
        if (const auto extras = manifest.find("extras"); extras != manifest.end() && extras->is_object())
            if (const auto n = extras->find("userNote"); n != extras->end() && n->is_object()) notes = &*n;
        // Texts are compared only when the package has another author, since an own package would
        // offer this library its own earlier text. Two empty authors count as the same. The
        // package's suggestion list is read in either case.
        if (paras != sync.end() && paras->is_object() && list != manifest.end() && list->is_array() && author != me) {
            for (const Json& p : *list) {
                if (!p.is_object()) continue;
                const QString pid = JsonText::field(p, "id");
                // The way leads from package id to uid, from uid to local id and on to the row:
                // "12" in the package may be 'pabc' and that may be paragraph 87 here. A paragraph
                // is skipped when one of these steps finds nothing.
                const auto uidIt = paras->find(pid.toStdString());
                if (pid.isEmpty() || uidIt == paras->end() || !uidIt->is_string()) continue;
                const QString uid = JsonText::qstr(uidIt->get<std::string>());
                const std::optional<QString> localPara = localOf(db, QStringLiteral("para"), uid);
                bool ok = false;
                const qint64 localId = localPara ? localPara->toLongLong(&ok) : 0;
                if (!ok) continue;
                const auto row = sql.queryOne(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {localId});
                if (!row) continue;
                // On both sides the user note outranks the body text, and a note of only spaces
                // counts as none, so the two sides are chosen by the same rule before they are
                // compared.
                QString incoming = notes ? JsonText::field(*notes, pid.toUtf8().constData()) : QString();
                if (incoming.trimmed().isEmpty()) incoming = JsonText::field(p, "bodyKo");
                QString current = userNoteOf ? userNoteOf(localId) : QString();
                if (current.trimmed().isEmpty()) current = row->value(QStringLiteral("body_ko")).toString();
                // Spaces at the ends make no difference by themselves, but a text that does differ
                // is passed on untrimmed.
                if (incoming.trimmed() == current.trimmed()) continue;
                if (addSuggestion(db, author, authorName, current, bookUid, incoming, uid)) ++added;
            }
        }
        added += addPackageSuggestions(db, sync, bookUid, me);
    });
    return std::make_pair(*local, added);
}

// Binds the uids of a package to the book just imported, so that later packages for it are
// recognised. paragraphIdMap leads from the package's paragraph ids to the new local ones: with
// "12" as 'pabc' in the package and 12 mapped to 87, paragraph 87 gets 'pabc'.
void KqzBridge::adoptImported(AppDatabase& db, const Json& sync, const QHash<qint64, qint64>& paragraphIdMap,
                              qint64 newBookId) {
    Database& sql = db.sql();
    sql.transaction([&] {
        const QString bookUid = JsonText::field(sync, "book");
        if (!bookUid.isEmpty()) {
            // A uid that another local book holds stays with that book.
            if (!localOf(db, QStringLiteral("book"), bookUid))
                ensureUid(db, QStringLiteral("book"), QString::number(newBookId), bookUid);
            // A book without a row in kqz_books counts as not deleted, so the '~gone' state is
            // written only when the row says 1 or 2.
            const auto gone = sql.queryOne(QStringLiteral("SELECT deleted FROM kqz_books WHERE uid = ?"), {bookUid});
            const int deleted = gone ? gone->value(QStringLiteral("deleted")).toInt() : 0;
            if (deleted == 1 || deleted == 2)
                sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_lstate (k, v) VALUES (?, '~gone')"),
                         {QStringLiteral("b:") + bookUid});
        }
        if (const auto paras = sync.find("paras"); paras != sync.end() && paras->is_object()) {
            for (const auto& [key, value] : paras->items()) {
                bool ok = false;
                const qint64 old = JsonText::qstr(key).toLongLong(&ok);
                if (!ok || !paragraphIdMap.contains(old) || !value.is_string()) continue;
                const QString uid = JsonText::qstr(value.get<std::string>());
                // A uid that is already bound stays with its paragraph; ensureUid would otherwise
                // move it, since its insert replaces the holder's row.
                if (uid.isEmpty() || localOf(db, QStringLiteral("para"), uid)) continue;
                const qint64 paraId = paragraphIdMap.value(old);
                ensureUid(db, QStringLiteral("para"), QString::number(paraId), uid);
                // The package was written at designation; its text may be older than what the
                // user's devices hold now, and the paragraph step needs to know it still shows it.
                const auto note = sql.queryOne(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"),
                                               {QStringLiteral("userNote:") + QString::number(paraId)});
                // A paragraph without a note gets the hash of the empty text, so the key exists
                // for every uid bound in this loop.
                sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_lstate (k, v) VALUES (?, ?)"),
                         {kqz::packageTextKey(uid), hashOf(note ? note->value(QStringLiteral("v")).toString() : QString())});
            }
        }
        // Has to follow the binding above: ensureUid keeps whatever uid it finds, so ids created
        // earlier would shut out those of the package. The returned uid is used for the
        // suggestions because it differs from the package's when another local book holds that
        // one.
        const QString uid = ensureBookIds(db, newBookId);
        // The empty author switches the filter off, so this library's own suggestions come back
        // with the book, unlike in mergeAsSuggestions.
        addPackageSuggestions(db, sync, uid, QString());
    });
}

} // namespace zelvora
