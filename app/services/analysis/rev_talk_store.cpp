/*
 * Keeps the messages of analysis talks as rows of the rev_talk table, takes in older talk files
 * and appends to the backup file of suggestions. A room is a sid with an index; index -1 is the
 * talk about the whole paragraph, which is also found by paragraph id. insert() and the reading
 * functions call ensure() first, so no separate setup is needed. Older files come in one at a time
 * when a room opens or together through migrateFiles(), and are renamed afterwards. _dbAdd(), the
 * two migrations and cellOf() log a standard exception and carry on; the plain queries let it
 * through.
 */
#include "services/analysis/rev_talk_store.h"

#include "models/app_database.h"
#include "util/json_text.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <mutex>

namespace zelvora {

namespace {

// Reads by column name, so it fits SELECT * whatever the column order. A missing or NULL column
// gives an empty string or 0.
RevTalkRow talkRowOf(const QVariantMap& r) {
    RevTalkRow row;
    row.id = r.value(QStringLiteral("id")).toLongLong();
    row.sid = r.value(QStringLiteral("sid")).toString();
    row.idx = r.value(QStringLiteral("idx")).toInt();
    row.pid = r.value(QStringLiteral("pid")).toLongLong();
    row.cell = r.value(QStringLiteral("cell")).toString();
    row.book = r.value(QStringLiteral("book")).toString();
    row.type = r.value(QStringLiteral("type")).toInt();
    row.itemOld = r.value(QStringLiteral("item_old")).toString();
    row.itemNew = r.value(QStringLiteral("item_new")).toString();
    row.role = r.value(QStringLiteral("role")).toString();
    row.content = r.value(QStringLiteral("content")).toString();
    row.at = r.value(QStringLiteral("at")).toString();
    row.engine = r.value(QStringLiteral("engine")).toString();
    row.usd = r.value(QStringLiteral("usd")).toDouble();
    row.applied = r.value(QStringLiteral("applied")).toInt() == 1;
    return row;
}

// rowsWhere() reads these columns by position, from id at 0 to applied at 14. A column added or
// moved here has to be matched there.
const QString kTalkColumns = QStringLiteral(
    "SELECT id, sid, idx, pid, cell, book, type, item_old, item_new, role, content, at, engine, usd, applied FROM rev_talk ");

// Straight from the statement: rooms are opened often and can be long.
QList<RevTalkRow> rowsWhere(AppDatabase& db, const QString& where, const QVariantList& params) {
    QList<RevTalkRow> out;
    db.sql().forEach(kTalkColumns + where, params, [&](const SqlCursor& c) {
        RevTalkRow row;
        row.id = c.int64(0);
        row.sid = c.text(1);
        row.idx = int(c.int64(2));
        row.pid = c.int64(3);
        row.cell = c.text(4);
        row.book = c.text(5);
        row.type = int(c.int64(6));
        row.itemOld = c.text(7);
        row.itemNew = c.text(8);
        row.role = c.text(9);
        row.content = c.text(10);
        row.at = c.text(11);
        row.engine = c.text(12);
        row.usd = c.real(13);
        row.applied = c.int64(14) == 1;
        out.append(std::move(row));
    });
    return out;
}

// The counterpart of rowsWhere() for results that come as maps; the order of the query is kept.
QList<RevTalkRow> rowsOf(const QList<QVariantMap>& rows) {
    QList<RevTalkRow> out;
    out.reserve(rows.size());
    for (const QVariantMap& r : rows)
        out.append(talkRowOf(r));
    return out;
}

// Only text members count; a number or a list reads as empty.
QString text(const nlohmann::ordered_json& obj, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(obj, key);
    return v && v->is_string() ? JsonText::qstr(v->get_ref<const std::string&>()) : QString();
}

// Accepts a type written as a whole number, a fraction or text: 3 gives 3, 3.7 gives 3, "4" gives
// 4. Text that is no number, another kind of value or no type at all gives 0.
int typeNumber(const nlohmann::ordered_json& item) {
    if (!item.is_object() || !item.contains("type")) return 0;
    const auto& t = item["type"];
    if (t.is_number_integer()) return t.get<int>();
    if (t.is_number()) return int(t.get<double>());
    if (t.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(t.get<std::string>()).toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// An older talk file beyond this is no talk this program wrote; it is left where it is.
constexpr qint64 kMaxTalkFile = 32LL * 1024 * 1024;

// Throws when the file cannot be opened or is too large; both migrations catch that and leave the
// file in place.
nlohmann::ordered_json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable talk file");
    if (file.size() > kMaxTalkFile) throw std::runtime_error("talk file too large");
    // The read has its own limit, so a file that grows after the size test still cannot fill
    // memory without bound.
    return JsonText::parse(QString::fromUtf8(file.read(kMaxTalkFile + 1)));
}

void moveAside(const QString& path) {
    // An earlier copy moved aside under the same name was taken in already.
    const QString target = path + QStringLiteral(".moved");
    // QFile::rename does not overwrite, so an older target has to go first.
    if (QFile::exists(target)) QFile::remove(target);
    // The new name ends in .moved, so neither the *.json listing nor roomFile() finds the file
    // again. The throw matters to migrateRoomFile(), which must not insert from a file that stays
    // in place.
    if (!QFile::rename(path, target)) throw std::runtime_error("talk file not moved");
}

} // namespace

// Can be called any number of times, as each statement does nothing when its table or index
// exists. It does not alter a table that is already there, so a new column would need a step of
// its own.
void RevTalkStore::ensure(AppDatabase& db) {
    // AUTOINCREMENT never reuses an id, so ids grow in the order of insertion and can break ties
    // between equal times.
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rev_talk (id INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT NOT NULL, "
        "idx INTEGER NOT NULL, pid INTEGER, cell TEXT, book TEXT, type INTEGER, item_old TEXT, item_new TEXT, "
        "role TEXT, content TEXT, at TEXT, engine TEXT, usd REAL, applied INTEGER DEFAULT 0)"));
    // The talk history groups a book's rows by paragraph and reads a room's rows in order.
    db.sql().exec(QStringLiteral("CREATE INDEX IF NOT EXISTS rev_talk_pid ON rev_talk (pid)"));
    db.sql().exec(QStringLiteral("CREATE INDEX IF NOT EXISTS rev_talk_room ON rev_talk (sid, idx, id)"));
}

// The fourteen values stand in the order of the column list and must stay so. The id is left out
// because the database assigns it; row.id is ignored and the new id is returned.
qint64 RevTalkStore::insert(AppDatabase& db, const RevTalkRow& row) {
    ensure(db);
    return db.sql().insert(
        QStringLiteral("INSERT INTO rev_talk (sid, idx, pid, cell, book, type, item_old, item_new, role, content, at, "
                       "engine, usd, applied) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {row.sid, row.idx, row.pid, row.cell, row.book, row.type, row.itemOld, row.itemNew, row.role, row.content,
         row.at, row.engine, row.usd, row.applied ? 1 : 0});
}

// Fills only what belongs to the room; role, content, time, engine and price are left to the
// caller. The item's wording is the one held at this moment, so rows written after an agreement
// carry the newer text.
RevTalkRow RevTalkStore::rowOf(const RevTalkRoom& room) {
    RevTalkRow row;
    row.sid = room.sid;
    row.idx = room.idx;
    row.pid = room.pid;
    row.cell = room.cell;
    row.book = room.book;
    row.type = room.itemType;
    row.itemOld = room.itemOld;
    row.itemNew = room.itemNew;
    return row;
}

// Writes the new row id back into the message, which is why it is taken by reference. With no
// database or a failed insert the id stays as it was, 0 for a new message, and markApplied() later
// skips it.
void RevTalkStore::_dbAdd(const RevTalkRoom& room, RevTalkMessage& message, const QString& engine) {
    try {
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) return;
        RevTalkRow row = rowOf(room);
        row.role = message.role;
        row.content = message.content;
        row.at = message.at;
        row.engine = engine;
        row.usd = message.usd;
        row.applied = message.applied;
        message.id = RevTalkStore::insert(*db, row);
    } catch (const std::exception& e) {
        // The message stays on screen without a row.
        debugLog("REV", QStringLiteral("talk row not stored: ") + QString::fromUtf8(e.what()));
    }
}

// Adds the time and the origin to the caller's entries and writes them as one line. Entries are
// copied last, so an "at" or "by" among them replaces the value set here. Anything but an object
// leaves just those two.
void RevTalkStore::backup(const QString& dataDir, const nlohmann::ordered_json& entries) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["at"] = isoLocalNow().toStdString();
    line["by"] = "talk";
    if (entries.is_object())
        for (const auto& [key, value] : entries.items())
            line[key] = value;
    appendBackupLine(dataDir, line);
}

bool RevTalkStore::appendBackupLine(const QString& dataDir, const nlohmann::ordered_json& line) {
    return appendBackupLines(dataDir, {line});
}

// Turns all lines into one block of bytes and writes it in a single call. True means written and
// flushed, or that there was nothing to write; false means the failure was logged, and a cut write
// may have left part of the block in the file.
bool RevTalkStore::appendBackupLines(const QString& dataDir, const QList<nlohmann::ordered_json>& lines) {
    if (lines.isEmpty()) return true;
    // One lock for the whole process, so blocks from different threads do not mix. The text is
    // built before the lock is taken to keep the hold short.
    static std::mutex writer;
    QString text;
    for (const nlohmann::ordered_json& line : lines) text += JsonText::dump(line) + u'\n';
    const QByteArray bytes = text.toUtf8();
    const std::lock_guard lock(writer);
    QFile file(QDir(dataDir).filePath(QStringLiteral("revision_refix_backup.jsonl")));
    // Append-only: the line is the user's record for recovering a suggestion by hand. The folder
    // is made only when the file cannot be opened, not on every write.
    const auto open = [&] { return file.open(QIODevice::WriteOnly | QIODevice::Append); };
    if (!open() && !(QDir().mkpath(dataDir) && open())) {
        debugLog("REV", QStringLiteral("backup line dropped: ") + file.errorString());
        return false;
    }
    // Flushed before the change it describes is made, so a killed process leaves it behind.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        debugLog("REV", QStringLiteral("backup line cut: ") + file.errorString());
        return false;
    }
    return true;
}

void RevTalkStore::markApplied(AppDatabase& db, qint64 id) {
    // Id 0 belongs to a message that never got a row, so there is nothing to mark.
    if (id <= 0) return;
    db.sql().exec(QStringLiteral("UPDATE rev_talk SET applied = 1 WHERE id = ?"), {id});
}

// Reads one room in time order. For index -1 with a known paragraph it also takes the
// whole-paragraph rows stored under other sids: sid "a", index -1, paragraph 7 gives the rows of
// "a" at -1 and each row at -1 with pid 7. For index 2 only sid and index count. A row that meets
// both conditions comes once.
QList<RevTalkRow> RevTalkStore::room(AppDatabase& db, const QString& sid, int idx, qint64 paragraphId) {
    ensure(db);
    return rowsWhere(db,
                     QStringLiteral("WHERE (sid = ? AND idx = ?) OR (? = -1 AND ? > 0 AND idx = -1 AND pid = ?) "
                                    "ORDER BY at, id"),
                     {sid, idx, idx, paragraphId, paragraphId});
}

// Whole-paragraph rows only, by sid or by paragraph, so a desktop talk about the whole paragraph
// shows up here too while talks about single items do not. A paragraph id of 0 or less turns the
// second condition off, or rows without a paragraph would be mixed in.
QList<RevTalkRow> RevTalkStore::mobileHistory(AppDatabase& db, const QString& sid, qint64 paragraphId) {
    ensure(db);
    return rowsOf(db.sql().query(QStringLiteral("SELECT * FROM rev_talk WHERE idx = -1 AND (sid = ? OR (? > 0 AND "
                                                "pid = ?)) ORDER BY at, id"),
                                 {sid, paragraphId, paragraphId}));
}

// Gathers the talks of a paragraph at every index: by its id, by the sid derived from it and by
// the sids given. Being one OR query, it returns a row once even when several conditions hold.
QList<RevTalkRow> RevTalkStore::log(AppDatabase& db, qint64 paragraphId, const QStringList& sids) {
    ensure(db);
    QString sql = QStringLiteral("SELECT * FROM rev_talk WHERE pid = ? OR sid = ?");
    QVariantList params{paragraphId, cellSid(paragraphId)};
    // Each sid adds one mark to the query and one value to the list, so the two must grow
    // together. An empty sid is skipped, as it would match rows stored without one.
    for (const QString& sid : sids) {
        if (sid.isEmpty()) continue;
        sql += QStringLiteral(" OR sid = ?");
        params << sid;
    }
    return rowsOf(db.sql().query(sql + QStringLiteral(" ORDER BY at, id"), params));
}

// Builds the path of a room's older file, or an empty string when the sid cannot be part of a
// name. Colons become underscores: sid "a:12" with index 3 gives revision_talk/a_12_3.json.
QString RevTalkStore::roomFile(const QString& dataDir, const QString& sid, int idx) {
    // Sids come from synced rows: only plain names make a file name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_:.-]+$"));
    if (!plain.match(sid).hasMatch() || sid.contains(QLatin1String(".."))) return QString();
    return dataDir + QStringLiteral("/revision_talk/") + QString(sid).replace(u':', u'_') + u'_' +
           QString::number(idx) + QStringLiteral(".json");
}

// Returns the number of messages taken in. 0 covers no file, a room that already has rows, a file
// without usable messages and a failure, so the caller reads the rows again only for a positive
// count. `room` serves as the template for each row.
int RevTalkStore::migrateRoomFile(AppDatabase& db, const QString& dataDir, const RevTalkRow& room) {
    try {
        const QString path = roomFile(dataDir, room.sid, room.idx);
        if (path.isEmpty() || !QFile::exists(path)) return 0;
        // Rows in the table win over the file. For index -1 this includes rows found by paragraph
        // id, as room() looks there too.
        if (!RevTalkStore::room(db, room.sid, room.idx, room.pid).isEmpty()) return 0;
        const nlohmann::ordered_json doc = readJson(path);
        QList<RevTalkRow> rows;
        if (doc.is_object() && doc.contains("messages") && doc["messages"].is_array()) {
            for (const auto& m : doc["messages"]) {
                if (!m.is_object()) continue;
                RevTalkRow row = room;
                row.role = text(m, "role");
                row.content = text(m, "content");
                row.at = text(m, "at");
                row.applied = m.contains("applied") && m["applied"].is_boolean() && m["applied"].get<bool>();
                // The template carries the label of the engine chosen now; messages that are not
                // answers must not bear it.
                if (row.role != u"assistant") row.engine.clear();
                row.usd = 0;
                rows.append(row);
            }
        }
        // The rows were built in memory first, and the file is moved before the first insert. If
        // the move fails, it throws and nothing is inserted, so a file left in place has not been
        // taken in.
        moveAside(path);
        for (const RevTalkRow& row : rows)
            insert(db, row);
        return int(rows.size());
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk file not moved in: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

// Takes in every older talk file of the folder in the order of names. Here the room is read from
// the file itself and not from its name. One try surrounds the loop: an exception ends the pass,
// files already moved stay moved and the others stay where they are.
void RevTalkStore::migrateFiles(AppDatabase& db, const QString& dataDir) {
    try {
        ensure(db);
        const QDir folder(dataDir + QStringLiteral("/revision_talk"));
        if (!folder.exists()) return;
        for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const nlohmann::ordered_json doc = readJson(info.filePath());
            // Valid JSON that is not an object is left untouched, and the pass goes on with the
            // next file.
            if (!doc.is_object()) continue;
            const QString sid = text(doc, "sid");
            // Reading through double accepts 2 as well as 2.0. A missing or non-numeric index
            // counts as 0, the same as a missing paragraph below.
            const int idx = doc.contains("index") && doc["index"].is_number() ? int(doc["index"].get<double>()) : 0;
            const qint64 pid = doc.contains("para") && doc["para"].is_number() ? qint64(doc["para"].get<double>()) : 0;
            const nlohmann::ordered_json item =
                doc.contains("item") && doc["item"].is_object() ? doc["item"] : nlohmann::ordered_json::object();
            const bool known = db.sql().queryOne(QStringLiteral("SELECT 1 FROM rev_talk WHERE sid = ? AND idx = ?"),
                                                 {sid, idx})
                                   .has_value();
            // A room that already has rows gets nothing added, but its file is still moved aside,
            // so the next pass does not read it again.
            if (!known) {
                RevTalkRow room;
                room.sid = sid;
                room.idx = idx;
                room.pid = pid;
                // Cell and book are looked up because the rows store them beside the text. The
                // LEFT JOIN keeps the number of a paragraph whose book row is missing; with no
                // such paragraph both stay empty.
                if (const auto p = db.sql().queryOne(
                        QStringLiteral("SELECT p.number, b.title_ko, b.title_en FROM paragraphs p LEFT JOIN books b "
                                       "ON b.id = p.book_id WHERE p.id = ?"),
                        {pid})) {
                    room.cell = p->value(QStringLiteral("number")).toString();
                    const QString ko = p->value(QStringLiteral("title_ko")).toString();
                    room.book = ko.isEmpty() ? p->value(QStringLiteral("title_en")).toString() : ko;
                }
                room.type = typeNumber(item);
                room.itemOld = text(item, "old");
                room.itemNew = text(item, "new");
                if (doc.contains("messages") && doc["messages"].is_array()) {
                    for (const auto& m : doc["messages"]) {
                        if (!m.is_object()) continue;
                        RevTalkRow row = room;
                        row.role = text(m, "role");
                        row.content = text(m, "content");
                        row.at = text(m, "at");
                        row.applied = m.contains("applied") && m["applied"].is_boolean() && m["applied"].get<bool>();
                        insert(db, row);
                    }
                }
            }
            // Unlike in migrateRoomFile(), the move comes after the inserts; if it fails, the next
            // pass finds the room known and only moves the file.
            moveAside(info.filePath());
        }
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk files pass ended: ") + QString::fromUtf8(e.what()));
    }
}

// The same log from the session's database; an absent database reads as an empty log.
QList<RevTalkRow> RevTalkStore::log(qint64 paragraphId, const QStringList& sids) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    return db ? log(*db, paragraphId, sids) : QList<RevTalkRow>();
}

// Fills the result step by step and returns what it has when a step fails, so a caller has to test
// `paragraph` before using the rest. An unknown id or an absent database gives an empty result.
RevTalkStore::TalkCell RevTalkStore::cellOf(qint64 paragraphId, bool withShownProposal) {
    TalkCell out;
    try {
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) return out;
        out.paragraph = db->getParagraph(paragraphId);
        if (!out.paragraph) return out;
        const qint64 bookId = out.paragraph->bookId;
        if (const auto b = db->sql().queryOne(QStringLiteral("SELECT title_ko, title_en FROM books WHERE id = ?"),
                                              {bookId})) {
            const QString ko = b->value(QStringLiteral("title_ko")).toString();
            // The English title stands in when the Korean one is missing or holds only spaces.
            out.book = ko.trimmed().isEmpty() ? b->value(QStringLiteral("title_en")).toString() : ko;
        }
        if (withShownProposal) {
            // The lookup loads the shown suggestions of the whole book to pick one paragraph,
            // which is why the caller has to ask for it.
            const QHash<qint64, ParagraphSuggestion> shown = ParagraphSuggestionStore::shownAnalysisRows(*db, bookId);
            if (shown.contains(paragraphId)) out.shown = shown.value(paragraphId);
        }
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk paragraph not read: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace zelvora
