#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// True when the file opens as SQLite and has the tables db_info and rs_event. The file is opened
// read-only and defensively and closed again; any failure is false.
bool rdbLooksLikeResearch(const QString& path);

// What the user typed for a new research database, as typed.
struct RdbNewFields {
    QString nameKo;
    QString nameEn;
    QString ext;
    QString kind;
    QString author;
    QString license;
    QString note;
};

enum class RdbExtProblem { none, format, inventory };
// Whether the extension field can name the new file: 1 to 12 letters, digits or "_" once blanks
// are trimmed and dots removed, and never the inventory's "qrvi".
RdbExtProblem rdbExtProblem(const QString& field);
// The extension as the file name uses it: trimmed, without dots, in lower case.
QString rdbExtOf(const QString& field);
// The file name's base from the English name: letters, digits, Hangul syllables, "_", "-" and
// blanks kept, trimmed, blanks as "_"; "Research" when nothing is left.
QString rdbFileBase(const QString& englishName);
// "QRV_<base>.<ext>".
QString rdbSuggestedFileName(const RdbNewFields& fields);
// The chosen path with ".<ext>" appended unless it already ends so (any letter case).
QString rdbPathWithExt(const QString& path, const QString& ext);

// One moment, to the microsecond, that the uuid, version and creation time are all taken from.
struct RdbMoment {
    qint64 micros = 0; // since 1970 UTC
    static RdbMoment now();
    QDateTime local() const;
    QString uuid() const;    // "user-<milliseconds>"
    QString version() const; // yyyyMMddHHmm, local
    QString created() const; // local ISO-8601 with milliseconds, and microseconds when not zero
};

using RdbInfoRows = QList<QPair<QString, QString>>;
// The new file's db_info rows in writing order; a key set twice keeps its first place and its last
// value. `copied` holds what the template has of "schema", "quality", "format" and "license".
RdbInfoRows rdbNewInfoRows(const RdbInfoRows& copied, const RdbNewFields& fields, const QString& templateUuid,
                           const QStringList& tracks, const RdbMoment& at);

struct RdbCreateResult {
    enum class Outcome { created, exists, failed };
    Outcome outcome = Outcome::failed;
    QString error; // the reason, for failed
};

// Makes `path` as an empty research database with the schema of the template file: every table,
// then indexes, triggers and views, each one CREATE statement and nothing else, run with triggers
// off on the new file only. The template is read on a read-only, defensive connection. The file is
// built as "<path>.part" beside it and renamed to `path` only while that is still free; on any
// failure the part file goes and nothing at `path` changes.
RdbCreateResult createResearchDb(const QString& templatePath, const QString& templateUuid, const QString& path,
                                 const RdbNewFields& fields, const RdbMoment& at);

// Moves a file into the desktop's trash; false when it stays where it is. A trash that cannot be
// made is a failure: the file is never moved anywhere else.
bool moveFileToTrash(const QString& path, QString* error = nullptr);

// Runs between the filled part file and its rename, for a test to put a file in the way.
void setRdbCreateBeforeRenameForTests(std::function<void()> hook);

} // namespace zelvora
