/*
 * Makes a new research file from a template's schema, and holds the helpers for naming such a
 * file, recognising one and moving a file to the trash. createResearchDb reads the template into
 * memory and closes it, fills a ".part" file beside the target in one transaction, closes that and
 * renames it into place, so the target name appears only with a filled file. rdbNewInfoRows joins
 * the rows copied from the template with the user's fields. Errors raised while reading or filling
 * are exceptions, which createResearchDb turns into a failed result.
 */
#include "services/research/hub/research_db_create.h"

#include "db/outside_database.h"
#include "util/debug_log.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <chrono>
#include <sqlite3.h>

namespace zelvora {

namespace {

std::function<void()> gBeforeRename;

bool hasTable(Database& db, const char* name) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {QString::fromLatin1(name)})
                .isEmpty();
}

// The CREATE form each kind of schema entry must have; anything else in a template is refused.
bool isCreateOf(const QString& type, const QString& sql) {
    // The patterns are anchored at the start, so CREATE VIRTUAL TABLE, which SQLite lists with the
    // type table, is refused.
    static const QRegularExpression table(QStringLiteral("^CREATE\\s+TABLE\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trigger(QStringLiteral("^CREATE\\s+TRIGGER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression view(QStringLiteral("^CREATE\\s+VIEW\\b"), QRegularExpression::CaseInsensitiveOption);
    if (type == QLatin1String("table")) return table.match(sql).hasMatch();
    if (type == QLatin1String("index")) return index.match(sql).hasMatch();
    if (type == QLatin1String("trigger")) return trigger.match(sql).hasMatch();
    if (type == QLatin1String("view")) return view.match(sql).hasMatch();
    return false;
}

struct TemplateParts {
    QList<QPair<QString, QString>> schema; // type, sql
    RdbInfoRows copied;
    QStringList tracks;
};

TemplateParts readTemplate(const QString& templatePath) {
    TemplateParts parts;
    auto db = openOutsideDatabase(templatePath, {});
    try {
        // Tables come first because indexes and triggers need theirs to exist. Indexes that SQLite
        // made for a UNIQUE or PRIMARY KEY have no sql and are left out; the CREATE TABLE makes
        // them again.
        db->forEach(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'"
                                   " ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"),
                    {}, [&](const SqlCursor& row) { parts.schema.append({row.text(0), row.text(1)}); });
        for (const char* key : {"schema", "quality", "format", "license"}) {
            const std::optional<QVariantMap> row =
                db->queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = ? AND v IS NOT NULL"), {QString::fromLatin1(key)});
            if (row) parts.copied.append({QString::fromLatin1(key), row->value(QStringLiteral("v")).toString()});
        }
        // Only the track names of events not deleted are taken, for the new file's tracks row; the
        // events themselves are not copied.
        db->forEach(QStringLiteral("SELECT DISTINCT track FROM rs_event WHERE deleted=0 AND track IS NOT NULL AND track <> ''"
                                   " ORDER BY track"),
                    {}, [&](const SqlCursor& row) { parts.tracks << row.text(0); });
    } catch (...) {
        closeOutsideQuietly(db);
        throw;
    }
    closeOutsideQuietly(db);
    return parts;
}

struct NewFile {
    sqlite3* db = nullptr;
    ~NewFile() { close(); }
    // The connection's own close result: a file that did not close cleanly is not kept.
    int close() {
        if (!db) return SQLITE_OK;
        const int rc = sqlite3_close(db);
        // sqlite3_close refuses while a statement is unfinalized; the second form lets go of the
        // handle all the same.
        if (rc != SQLITE_OK) sqlite3_close_v2(db);
        db = nullptr;
        return rc;
    }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("closed"); }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(error().toStdString());
    }
    // Exactly one statement, with nothing after it.
    void runOne(const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK)
            throw std::runtime_error(error().toStdString());
        // SQLite compiles just the first statement and points tail behind it. For "CREATE TABLE
        // a(x); DROP TABLE b" the tail is " DROP TABLE b" and the entry is refused, while trailing
        // blanks are accepted.
        const bool more = tail && !QByteArray(tail).trimmed().isEmpty();
        if (!st || more) {
            sqlite3_finalize(st);
            throw std::runtime_error("schema entry is not one statement");
        }
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(error().toStdString());
    }
};

// On an exception the transaction is left open; closing the file rolls it back, and
// createResearchDb then removes the part.
void fill(NewFile& file, const TemplateParts& parts, const RdbInfoRows& rows) {
    // The template's triggers must not run while its rows are written.
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // Set before the template's SQL runs: plain SQL cannot write to the schema table, the schema
    // cannot call functions that are not marked innocuous, and no other database can be attached.
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(file.db, SQLITE_LIMIT_ATTACHED, 0);
    file.exec("BEGIN IMMEDIATE");
    for (const auto& [type, sql] : parts.schema) {
        if (!isCreateOf(type, sql)) throw std::runtime_error(("not a CREATE " + type + " statement").toStdString());
        file.runOne(sql);
    }
    sqlite3_stmt* insert = nullptr;
    // db_info comes from the template's own schema, so this can be prepared only after the loop
    // above, and it fails when the template has no such table.
    if (sqlite3_prepare_v2(file.db, "INSERT OR REPLACE INTO db_info(k, v) VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(file.error().toStdString());
    for (const auto& [k, v] : rows) {
        const QByteArray key = k.toUtf8();
        const QByteArray value = v.toUtf8();
        sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc != SQLITE_DONE) {
            const QString why = file.error();
            sqlite3_finalize(insert);
            throw std::runtime_error(why.toStdString());
        }
    }
    sqlite3_finalize(insert);
    // A template without rs_meta makes a file without the counts row.
    sqlite3_exec(file.db,
                 "INSERT OR REPLACE INTO rs_meta(k, v) VALUES ('counts', '{\"events\": 0, \"stories\": 0, \"media\": 0, \"docs\": 0}')",
                 nullptr, nullptr, nullptr);
    file.exec("COMMIT");
    sqlite3_db_config(file.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
}

} // namespace

bool rdbLooksLikeResearch(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.isFile()) return false;
    try {
        auto db = openOutsideDatabase(fi.absoluteFilePath(), {});
        bool both = false;
        // The inner try keeps a failed query from skipping the close below; the outer one catches
        // a file that does not open.
        try {
            both = hasTable(*db, "db_info") && hasTable(*db, "rs_event");
        } catch (const std::exception& e) {
            debugLog("RDB", QStringLiteral("looks like research: ") + QString::fromUtf8(e.what()));
        }
        closeOutsideQuietly(db);
        return both;
    } catch (const std::exception& e) {
        debugLog("RDB", QStringLiteral("looks like research: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

RdbExtProblem rdbExtProblem(const QString& field) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]{1,12}$"));
    // Every dot goes, not just a leading one: ".tar.gz" is checked as "targz". A blank field
    // becomes empty and is reported as format.
    const QString ext = field.trimmed().remove(QLatin1Char('.'));
    if (!allowed.match(ext).hasMatch()) return RdbExtProblem::format;
    if (ext.toLower() == QLatin1String("qrvi")) return RdbExtProblem::inventory;
    return RdbExtProblem::none;
}

// Does not validate: a field that rdbExtProblem refuses still gives a string here. " .QDB " gives
// "qdb".
QString rdbExtOf(const QString& field) {
    return field.trimmed().remove(QLatin1Char('.')).toLower();
}

// Keeps ASCII letters and digits, underscore, hyphen, space and the Hangul syllables; dots and
// slashes are dropped, so the result is one path component. "A & B: Notes" loses the & and the
// colon, which leaves two spaces after the A, and becomes "A__B_Notes".
QString rdbFileBase(const QString& englishName) {
    QString kept;
    for (const QChar c : englishName) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                           u == '-' || u == ' ';
        if (ascii || (u >= 0xAC00 && u <= 0xD7A3)) kept += c;
    }
    kept = kept.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
    return kept.isEmpty() ? QStringLiteral("Research") : kept;
}

// nameKo stands in when nameEn is blank. "Old Maps" with ".QDB" gives "QRV_Old_Maps.qdb".
QString rdbSuggestedFileName(const RdbNewFields& fields) {
    const QString ko = fields.nameKo.trimmed();
    const QString en = fields.nameEn.trimmed().isEmpty() ? ko : fields.nameEn.trimmed();
    return QStringLiteral("QRV_") + rdbFileBase(en) + QLatin1Char('.') + rdbExtOf(fields.ext);
}

// The extension must be lower case and without a dot, as rdbExtOf gives it, since it is compared
// with the lowered path. With "qdb", "Maps.QDB" stays and "Maps.txt" becomes "Maps.txt.qdb".
QString rdbPathWithExt(const QString& path, const QString& ext) {
    const QString dotted = QLatin1Char('.') + ext;
    return path.toLower().endsWith(dotted) ? path : path + dotted;
}

RdbMoment RdbMoment::now() {
    using namespace std::chrono;
    return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()};
}

QDateTime RdbMoment::local() const {
    return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

QString RdbMoment::uuid() const {
    // Whole milliseconds: 1700000000123456 gives "user-1700000000123", and two moments within one
    // millisecond give the same text.
    return QStringLiteral("user-") + QString::number(micros / 1000);
}

QString RdbMoment::version() const {
    return local().toString(QStringLiteral("yyyyMMddHHmm"));
}

QString RdbMoment::created() const {
    QString text = local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Adds the three digits below the millisecond, zeros included: micros ending in 123007 make
    // the time end in ".123007", and micros ending in 123000 leave it at ".123".
    if (const qint64 us = micros % 1000; us != 0) text += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    return text;
}

RdbInfoRows rdbNewInfoRows(const RdbInfoRows& copied, const RdbNewFields& fields, const QString& templateUuid,
                           const QStringList& tracks, const RdbMoment& at) {
    RdbInfoRows rows;
    // Replaces the value in place or appends a row, so each key occurs once and what is set later
    // wins over a copied row.
    const auto set = [&rows](const QString& k, const QString& v) {
        for (auto& row : rows)
            if (row.first == k) {
                row.second = v;
                return;
            }
        rows.append({k, v});
    };
    for (const auto& [k, v] : copied) set(k, v);
    const QString ko = fields.nameKo.trimmed();
    const QString en = fields.nameEn.trimmed();
    const QString kind = fields.kind.trimmed();
    const QString author = fields.author.trimmed();
    set(QStringLiteral("uuid"), at.uuid());
    set(QStringLiteral("kind"), kind.isEmpty() ? QStringLiteral("custom") : kind);
    set(QStringLiteral("name_ko"), ko);
    set(QStringLiteral("name_en"), en.isEmpty() ? ko : en);
    set(QStringLiteral("version"), at.version());
    set(QStringLiteral("created"), at.created());
    set(QStringLiteral("author"), author.isEmpty() ? QStringLiteral("me") : author);
    // A blank license leaves the template's copied one standing; a blank note writes no row, since
    // note is not among the keys readTemplate copies.
    if (const QString license = fields.license.trimmed(); !license.isEmpty()) set(QStringLiteral("license"), license);
    if (const QString note = fields.note.trimmed(); !note.isEmpty()) set(QStringLiteral("note"), note);
    set(QStringLiteral("ext"), rdbExtOf(fields.ext));
    set(QStringLiteral("template"), templateUuid);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& t : tracks) list.push_back(t.toStdString());
    set(QStringLiteral("tracks"), JsonText::dump(list));
    return rows;
}

bool moveFileToTrash(const QString& path, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // Qt moves the file into "files" of the working folder when it cannot make the trash.
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return fail(QStringLiteral("no trash at ") + trash);
    QFile f(path);
    if (!f.moveToTrash()) return fail(f.errorString());
    // After the move QFile's name is the new place. For ".../Trash/files/a.qdb" bin is ".../Trash"
    // and binName is "Trash"; a folder such as ".Trash-1000" passes the test below too.
    const QFileInfo moved(f.fileName());
    const QString bin = QFileInfo(moved.absolutePath()).absolutePath();
    const QString binName = QFileInfo(bin).fileName();
    if (moved.absolutePath().endsWith(QLatin1String("/files")) &&
        (binName == QLatin1String("Trash") || binName.startsWith(QLatin1String(".Trash"))))
        return true;
    // Somewhere that is no trash: put it back.
    QFile::remove(bin + QStringLiteral("/info/") + moved.fileName() + QStringLiteral(".trashinfo"));
    QFile::rename(moved.absoluteFilePath(), path);
    return fail(QStringLiteral("moved outside a trash"));
}

void setRdbCreateBeforeRenameForTests(std::function<void()> hook) {
    gBeforeRename = std::move(hook);
}

RdbCreateResult createResearchDb(const QString& templatePath, const QString& templateUuid, const QString& path,
                                 const RdbNewFields& fields, const RdbMoment& at) {
    using Outcome = RdbCreateResult::Outcome;
    const auto failed = [](const QString& why) { return RdbCreateResult{Outcome::failed, why}; };
    // exists() follows links and says no for a dangling one, so isSymLink() is asked too; the name
    // is taken all the same.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return {Outcome::exists, {}};
    const QString part = path + QStringLiteral(".part");
    TemplateParts parts;
    try {
        // Read before anything is removed or made, so a template that cannot be read changes
        // nothing on the disk.
        parts = readTemplate(templatePath);
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    }
    // A part lying there can only be left by a create that was killed: the name is ours (the path
    // itself does not exist), and keeping it would block this name for good.
    QFile::remove(part + QStringLiteral("-journal"));
    QFile::remove(part);
    {
        // The part file is ours alone: made new here, never one that was lying there.
        QFile made(part);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failed(made.errorString());
    }
    QString error;
    {
        NewFile file;
        try {
            // Opened without the create flag, so SQLite uses the file just made; an empty file is
            // a valid empty database. A failed open may still leave a handle, which error() reads
            // and NewFile closes.
            if (sqlite3_open_v2(QFile::encodeName(part).constData(), &file.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                throw std::runtime_error(file.error().toStdString());
            fill(file, parts, rdbNewInfoRows(parts.copied, fields, templateUuid, parts.tracks, at));
            // Closed here because the destructor would discard the result.
            if (file.close() != SQLITE_OK) throw std::runtime_error("the new file did not close");
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // The hook runs when the part is filled and closed but not yet renamed, the gap in which
    // another file can take the target name.
    if (error.isEmpty() && gBeforeRename) gBeforeRename();
    if (error.isEmpty()) killPoint("rdbcreate.filled");
    if (error.isEmpty() && !QFile::rename(part, path)) {
        // The rename never replaces: a file that turned up meanwhile stays as it is.
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        if (QFileInfo::exists(path)) return {Outcome::exists, {}};
        return failed(QStringLiteral("rename"));
    }
    // NewFile has left its scope by now, so its handle is let go before the part is deleted.
    if (!error.isEmpty()) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        debugLog("RDB", QStringLiteral("create: ") + error);
        return failed(error);
    }
    return {Outcome::created, {}};
}

} // namespace zelvora
