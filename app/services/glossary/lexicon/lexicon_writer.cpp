/*
 * Writes terms into lexicon databases: bulk imports, decisions on proposed terms, and rules saved
 * from the app. Each write passes through _run, which opens the file, takes the write lock, works
 * out the next version, runs the caller's body and commits, so a file changes completely or not at
 * all. The bodies stamp the rows they write with that version, and each added, edited or restored
 * entry also gets a history row. Imports use prepared statements on the raw connection, while the
 * smaller writes go through the general statement path. lexUpsertRules sits on top: it picks the
 * files that hold a glossary, writes them on a worker and then has the hub read them again.
 */
#include "services/glossary/lexicon/lexicon_writer.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <sqlite3.h>

namespace zelvora {

namespace {

QString writerText(const QVariant& v) {
    return v.isNull() || !v.isValid() ? QString() : v.toString();
}

// An entry as it stood before a write. Its old value goes into the history, and its deleted flag
// decides between "edit" and "restore".
struct FoundEntry {
    QString id;
    QString value;
    bool deleted = false;
    QString note;
};

// Rows marked deleted are found as well, so a term that comes back reuses its row and id. NULL
// columns read as empty text or zero.
std::optional<FoundEntry> findEntry(Database& db, const QString& glossary, const QString& term) {
    std::optional<FoundEntry> found;
    db.forEach(QStringLiteral("SELECT id, value, deleted, note FROM lx_entry WHERE glossary = ? AND term = ? LIMIT 1"),
               {glossary, term}, [&found](const SqlCursor& c) {
                   found = FoundEntry{c.optText(0).value_or(QString()), c.optText(1).value_or(QString()),
                                      c.optInt64(2).value_or(0) != 0, c.optText(3).value_or(QString())};
               });
    return found;
}

// Builds the reason stored in the history. Two methods get a readable name, others appear as they
// are, and an empty method leaves only the base text.
QString methodReason(const QString& method) {
    const QString base = QStringLiteral("New 확인 저장");
    if (method.isEmpty()) return base;
    QString name = method;
    if (method == QLatin1String("rule")) name = QStringLiteral("룰(r개정)");
    else if (method == QLatin1String("idiom")) name = QStringLiteral("관용어");
    return base + QStringLiteral(" · ") + QStringLiteral("처리 방법 선택: ") + name;
}

// One prepared statement of a bulk write on the writer's own connection: the rows of an import
// are bound as they are, without the per-call lookups of the general statement path.
class BulkStatement {
  public:
    BulkStatement(sqlite3* db, const char* sql) : _db(db) {
        // If this throws, the destructor does not run; SQLite leaves the statement null when
        // preparing fails, so nothing is left to finalize.
        if (sqlite3_prepare_v2(db, sql, -1, &_st, nullptr) != SQLITE_OK) fail(QString::fromUtf8(sql));
    }
    ~BulkStatement() { sqlite3_finalize(_st); }
    // The object owns its statement, and a copy would finalize it a second time.
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // UTF-8, as the file stores it; the bytes must live until the statement is reset.
    void bind(int i, const QByteArray& text) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so a temporary must not be
        // passed. An empty QByteArray still has a non-null pointer and is stored as an empty text,
        // not as NULL.
        sqlite3_bind_text(_st, i, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    void bindInt(int i, qint64 v) { sqlite3_bind_int64(_st, i, v); }
    // Steps once: true while there is a row to read, false at the end, and an exception for other
    // results. After a row the statement stays active until it is reset.
    bool row() {
        const int rc = sqlite3_step(_st);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_sql(_st)));
        return false;
    }
    void run() {
        row();
        reset();
    }
    void reset() {
        // sqlite3_reset keeps the bindings, so they are cleared too; otherwise the statement would
        // go on holding pointers into byte arrays that are gone by the next row.
        sqlite3_reset(_st);
        sqlite3_clear_bindings(_st);
    }
    QByteArray text(int i) const {
        // The text is fetched before its length, since sqlite3_column_bytes then counts the bytes
        // of that very form. The bytes are copied because SQLite's pointer lasts only until the
        // next step or reset. NULL becomes an empty text.
        const unsigned char* p = sqlite3_column_text(_st, i);
        return p ? QByteArray(reinterpret_cast<const char*>(p), sqlite3_column_bytes(_st, i)) : QByteArray("");
    }
    qint64 int64(int i) const { return sqlite3_column_int64(_st, i); }

  private:
    [[noreturn]] void fail(const QString& sql) {
        // Code and message belong to the latest call on the connection, so they are read before
        // another call can replace them.
        throw SqlError(sqlite3_extended_errcode(_db), QString::fromUtf8(sqlite3_errmsg(_db)), sql);
    }
    sqlite3* _db;
    sqlite3_stmt* _st = nullptr;
};

} // namespace

QString LexWriter::_newId() {
    // Six random bytes give twelve hex digits, so an id has thirteen characters with the leading
    // L.
    return QStringLiteral("L") + QString::fromLatin1(crypto::randomBytes(6).toHex());
}

QString LexWriter::_nowIso() {
    return isoLocalNow(0);
}

QString LexWriter::_nextVer(const QString& old) {
    return LexiconDb::nextVer(old);
}

QString LexWriter::_defaultAuthor() {
    // Settings that cannot be read must not stop a write, so an exception counts like a blank name
    // and the fixed name is used.
    try {
        const QString name = appSettings().userName().trimmed();
        if (!name.isEmpty()) return name;
    } catch (...) {
    }
    return QStringLiteral("Vesk");
}

QString LexWriter::_p2(int n) {
    // Pads to two digits, so 7 becomes "07"; longer numbers are not cut and 123 stays "123".
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Runs body inside one transaction on the file and returns nullopt or an error text. The body
// signals failure by throwing, which undoes its rows together with the version.
std::optional<QString> LexWriter::_run(const QString& path, const Body& body, Report report) {
    // Opening for writing would create a missing file; a lexicon database is only ever copied.
    if (path.isEmpty() || !lexfile::isRegularFile(path)) return lexMsg(QStringLiteral("lexWrNoFile"), {path});
    std::shared_ptr<Database> db;
    // True only between BEGIN and COMMIT, so a failure to open the file or to get the lock does
    // not lead to a ROLLBACK without a transaction.
    bool begun = false;
    QString version;
    try {
        OutsideOpenOptions options;
        options.writable = true;
        db = openOutsideDatabase(path, options);
        // The write lock comes before the version is read, so two writers never bump the same one.
        db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        begun = true;
        version = _nextVer(writerText(db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'"))));
        body(*db, version);
        // The new version is stored after the body and in the same transaction, so readers do not
        // see new rows under the old version.
        db->exec(QStringLiteral("INSERT OR REPLACE INTO db_info (k, v) VALUES ('version', ?)"), {version});
        killPoint("lexwrite.commit");
        db->exec(QStringLiteral("COMMIT"));
        begun = false;
        closeOutsideQuietly(db);
    } catch (const Unchanged&) {
        try {
            db->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        closeOutsideQuietly(db);
        return std::nullopt;
    } catch (const std::exception& e) {
        if (begun) {
            try {
                db->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        closeOutsideQuietly(db);
        const QString error = QString::fromUtf8(e.what());
        debugLog("LEX", QStringLiteral("write failed: file=%1 error=%2").arg(path, error));
        return error;
    }
    // Reported only after the commit and once the connection has been closed.
    if (report == Report::yes) LexiconDb::reportWrite(path, version);
    return std::nullopt;
}

// Adds one history row in the caller's transaction, so it is committed or undone together with the
// change it describes.
void LexWriter::_hist(Database& db, const QString& entryId, const QString& glossary, const QString& term,
                      const QString& op, const QString& oldValue, const QString& newValue, const QString& author,
                      const QString& reason, const QString& version) {
    db.exec(QStringLiteral("INSERT INTO lx_history (entry_id, glossary, term, op, old_value, new_value, at, author, "
                           "reason, db_ver) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entryId, glossary, term, op, oldValue, newValue, _nowIso(), author, reason, version});
}

// Adds or updates one entry per row from the feed, counting into result. It must run inside the
// transaction of _run, which undoes the rows already written when something here throws.
void LexWriter::_importBody(Database& db, const QString& version, const RowFeed& feed, const QString& author,
                            const QString& reason, const QString& source, LexImportResult& result,
                            LexImportControl* control) {
    // The raw handle bypasses Database's own calls, so its mutex is held for the whole import.
    std::lock_guard lock(db.mutex());
    sqlite3* h = db.rawHandle();
    // Entry ids are random, so a big import touches pages of the id index all over the file; a
    // page cache of a few tens of MiB keeps them from being written out and read back again.
    sqlite3_exec(h, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    // The file may have no index on glossary and term, and a lookup per row would then scan the
    // table each time: one pass keeps where each pair lives, and new rows are added as they go in.
    QHash<QByteArray, qint64> where;
    {
        // Only text pairs are taken: a NULL would read back as an empty text and be mistaken for
        // an entry whose glossary or term really is empty.
        BulkStatement all(h, "SELECT glossary, term, rowid FROM lx_entry WHERE typeof(glossary) = 'text' AND typeof(term) = 'text'");
        while (all.row()) {
            const QByteArray glossary = all.text(0);
            // The byte length in front keeps pairs apart that would join to the same text: "ab"
            // with "c" gives 2:abc, while "a" with "bc" gives 1:abc. The key built for each
            // incoming row must follow the same form.
            const QByteArray key = QByteArray::number(glossary.size()) + ':' + glossary + all.text(1);
            // If the table holds a pair more than once, the first row met in the scan is the one
            // the import updates.
            if (!where.contains(key)) where.insert(key, all.int64(2));
        }
    }
    // Values are read afresh by rowid, because an earlier row of the same import may have changed
    // them. If a new pair comes twice with values a and b, the first is an add and the second an
    // edit from a to b.
    BulkStatement find(h, "SELECT id, value, deleted, note FROM lx_entry WHERE rowid = ?1");
    BulkStatement update(h, "UPDATE lx_entry SET value = ?1, deleted = 0, note = ?2, source = ?3, updated_at = ?4, "
                            "author = ?5, ver = ?6 WHERE rowid = ?7");
    BulkStatement insert(h, "INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, note, "
                            "source, ver) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9)");
    BulkStatement hist(h, "INSERT INTO lx_history (entry_id, glossary, term, op, old_value, new_value, at, author, "
                          "reason, db_ver) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    // One time and one version serve the whole import. These arrays also have to outlive the
    // loop's bindings, which only point to their bytes.
    const QByteArray now = _nowIso().toUtf8(), ver = version.toUtf8(), by = author.toUtf8(), why = reason.toUtf8(),
                     from = source.toUtf8();
    const QByteArray opAdd("add"), opEdit("edit"), opRestore("restore"), none("");
    qint64 done = 0;
    feed([&](const LexImportRow& row) {
        // Checked once per row before it is written. The exception ends the feed and makes _run
        // roll back the rows already written, while the flag lets the caller tell a cancel from an
        // error.
        if (control && control->cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            throw std::runtime_error(lexMsg(QStringLiteral("lexCsvCancelled")).toStdString());
        }
        const QByteArray glossary = row.glossary.toUtf8(), term = row.term.toUtf8(), value = row.value.toUtf8(),
                         rowNote = row.note.toUtf8();
        const QByteArray key = QByteArray::number(glossary.size()) + ':' + glossary + term;
        const auto at = where.constFind(key);
        const bool found = at != where.constEnd();
        const qint64 rowid = found ? at.value() : 0;
        QByteArray id, oldValue = none, oldNote = none;
        bool wasDeleted = false;
        if (found) {
            find.bindInt(1, rowid);
            // The map was built under the same write lock, so a missing row means its premise no
            // longer holds, and the import is given up.
            if (!find.row()) throw std::runtime_error("lexicon row vanished during the import");
            id = find.text(0);
            oldValue = find.text(1);
            wasDeleted = find.int64(2) != 0;
            oldNote = find.text(3);
            find.reset();
        } else {
            id = _newId().toUtf8();
        }
        // Reports at each multiple of 512, as 511 masks the low nine bits. The count is taken
        // before the unchanged rows return, so they are included. With 1300 rows the calls are
        // 512, 1024 and, at the end, 1300.
        if (control && control->progress && (++done & 511) == 0) control->progress(done);
        const QByteArray* op = &opAdd;
        if (found) {
            // Value and deleted flag alone decide. Such a row gets neither an update nor a history
            // entry, and a differing note does not make it a change.
            if (oldValue == value && !wasDeleted) {
                ++result.unchanged;
                return;
            }
            // An empty note in the row means no statement about the note, so the stored one is
            // kept.
            const QByteArray& note = rowNote.isEmpty() ? oldNote : rowNote;
            update.bind(1, value);
            update.bind(2, note);
            update.bind(3, from);
            update.bind(4, now);
            update.bind(5, by);
            update.bind(6, ver);
            update.bindInt(7, rowid);
            update.run();
            // The update clears the deleted flag, so a row that was marked deleted counts as
            // restored even if its value is the same.
            op = wasDeleted ? &opRestore : &opEdit;
            ++result.changed;
        } else {
            insert.bind(1, id);
            insert.bind(2, glossary);
            insert.bind(3, term);
            insert.bind(4, value);
            insert.bind(5, now);
            insert.bind(6, by);
            insert.bind(7, rowNote);
            insert.bind(8, from);
            insert.bind(9, ver);
            // The new rowid must be read right after this insert: the history insert further down
            // would change what sqlite3_last_insert_rowid returns. Adding it to the map lets a
            // later row with the same pair find this entry.
            insert.run();
            where.insert(key, sqlite3_last_insert_rowid(h));
            ++result.added;
        }
        hist.bind(1, id);
        hist.bind(2, glossary);
        hist.bind(3, term);
        hist.bind(4, *op);
        hist.bind(5, oldValue);
        hist.bind(6, value);
        hist.bind(7, now);
        hist.bind(8, by);
        hist.bind(9, why);
        hist.bind(10, ver);
        hist.run();
        killPoint("lexwrite.row");
    });
    if (control && control->progress) control->progress(done);
}

LexImportResult LexWriter::importRows(const QString& path, const QList<LexImportRow>& rows, const QString& author,
                                      const QString& reason, const QString& source, LexImportControl* control) {
    // Wraps the list as a feed. Capturing it by reference is enough, because importFeed finishes
    // before this method returns.
    const RowFeed feed = [&rows](const std::function<void(const LexImportRow&)>& row) {
        for (const LexImportRow& r : rows) row(r);
    };
    return importFeed(path, feed, author, reason, source, control);
}

// An exception from the feed itself also passes through _run, so it undoes the import and ends up
// in result.error.
LexImportResult LexWriter::importFeed(const QString& path, const RowFeed& feed, const QString& author,
                                      const QString& reason, const QString& source, LexImportControl* control) {
    LexImportResult result;
    result.error = _run(path, [&](Database& db, const QString& version) {
        _importBody(db, version, feed, author, reason, source, result, control);
    });
    return result;
}

// Confirms proposed terms: each one becomes an entry, its proposal is marked confirmed, and a
// chosen method is stored with its rule. All rows share one transaction and one version.
std::optional<QString> LexWriter::confirmNew(const QString& path, const QList<NewRow>& rows,
                                             const QMap<QString, QString>& edited, const QString& author,
                                             const QMap<QString, QString>& methods) {
    return _run(path, [&](Database& db, const QString& version) {
        const QString now = _nowIso();
        const QString source = QStringLiteral("New 확인 저장");
        for (const NewRow& row : rows) {
            // A value edited by the user replaces the proposed one. If it is empty after trimming,
            // the exception undoes the rows confirmed before it as well.
            const QString value = edited.value(row.id, row.value).trimmed();
            if (value.isEmpty())
                throw std::runtime_error(lexMsg(QStringLiteral("lexWrValueEmpty"), {row.term}).toStdString());
            const QString glossary = row.glossary.isEmpty() ? QStringLiteral("타비르 음차 규칙") : row.glossary;
            const QString method = methods.value(row.id);
            const QString reason = methodReason(method);
            const std::optional<FoundEntry> found = findEntry(db, glossary, row.term);
            // Unlike the import, an entry found with the same value is still updated and gets a
            // history row, so the confirmation itself is recorded.
            if (found) {
                const QString note = row.note.isEmpty() ? found->note : row.note;
                db.exec(QStringLiteral("UPDATE lx_entry SET value = ?, deleted = 0, note = ?, source = ?, "
                                       "updated_at = ?, author = ?, ver = ? WHERE id = ?"),
                        {value, note, source, now, author, version, found->id});
                _hist(db, found->id, glossary, row.term,
                      found->deleted ? QStringLiteral("restore") : QStringLiteral("edit"), found->value, value,
                      author, reason, version);
            } else {
                const QString id = _newId();
                db.exec(QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, "
                                       "note, source, ver) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
                        {id, glossary, row.term, value, now, author, row.note, source, version});
                _hist(db, id, glossary, row.term, QStringLiteral("add"), QString(), value, author, reason, version);
            }
            db.exec(QStringLiteral("UPDATE lx_new SET status = 'confirmed', value = ?, decided_at = ?, decided_by = ?, "
                                   "ver = ? WHERE id = ?"),
                    {value, now, author, version, row.id});
            // Without a chosen method the rule keeps the method and the decision it already has.
            if (!method.isEmpty())
                db.exec(QStringLiteral("UPDATE lx_rule SET method = ?, decided_at = ?, decided_by = ? "
                                       "WHERE glossary = ? AND term = ?"),
                        {method, now, author, glossary, row.term});
        }
    });
}

// Only the proposals change: entries and history are not touched, so a term already in the
// glossary stays as it is.
std::optional<QString> LexWriter::rejectNew(const QString& path, const QList<NewRow>& rows, const QString& author) {
    return _run(path, [&](Database& db, const QString& version) {
        const QString now = _nowIso();
        for (const NewRow& row : rows)
            db.exec(QStringLiteral("UPDATE lx_new SET status = 'rejected', decided_at = ?, decided_by = ?, ver = ? "
                                   "WHERE id = ?"),
                    {now, author, version, row.id});
    });
}

// Writes the lines into each in-app database that has the glossary. Each file has its own
// transaction, so an error in one does not undo the others.
QCoro::Task<QString> lexUpsertRules(QString glossary, QList<LexRuleLine> lines, QString reason) {
    LexiconDb& hub = LexiconDb::instance();
    if (!hub.dirPath()) co_await hub.init();
    QList<LexFile> targets;
    for (const LexFile& f : hub.files())
        if (f.glossaries.contains(glossary)) targets << f;
    if (targets.isEmpty()) co_return lexMsg(QStringLiteral("lexWrNoTarget"), {glossary});

    QList<LexImportRow> rows;
    rows.reserve(lines.size());
    for (const LexRuleLine& l : std::as_const(lines)) rows << LexImportRow{glossary, l.term, l.value, l.note};
    // Read before the worker starts, so one author name applies to all files and the worker does
    // not touch the settings.
    const QString author = LexWriter::_defaultAuthor();
    // On a worker, as the hub's reads: a file another program is writing holds the write for the
    // busy wait, and the screen that saved goes on meanwhile.
    QFuture<QList<LexImportResult>> writing = QtConcurrent::run([targets, rows, author, reason] {
        QList<LexImportResult> out;
        for (const LexFile& f : targets) out << LexWriter::importRows(f.path, rows, author, reason, QStringLiteral("app"));
        return out;
    });
    const QList<LexImportResult> results = co_await writing;
    int added = 0, changed = 0;
    QStringList errors;
    for (const LexImportResult& r : results) {
        // The counts of a failed file are left out, because its rows were rolled back even if some
        // had been counted.
        if (r.error) {
            errors << *r.error;
        } else {
            added += r.added;
            changed += r.changed;
        }
    }
    // The hub is read again even after an error, since other files may have been written. The
    // totals add up over the files: three new terms in two databases are reported as 6 added.
    co_await hub.init();
    if (!errors.isEmpty()) co_return lexMsg(QStringLiteral("lexWrWriteFailed"), {errors.first()});
    co_return lexMsg(QStringLiteral("lexWrSaved"),
                     {QString::number(added), QString::number(changed), QString::number(targets.size())});
}

// Saves a single rule as a list of one line, so it follows the same path; an empty note therefore
// keeps the stored one.
QCoro::Task<QString> lexUpsertRule(QString glossary, QString term, QString value, QString note, QString reason) {
    QList<LexRuleLine> lines{LexRuleLine{term, value, note}};
    auto task = lexUpsertRules(std::move(glossary), std::move(lines), std::move(reason));
    co_return co_await std::move(task);
}

} // namespace zelvora
