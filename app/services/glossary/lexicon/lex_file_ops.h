#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora::lexfile {

// A plain file: no link, folder, pipe or device, so opening it can neither block nor lead elsewhere.
bool isRegularFile(const QString& path);
// Removes the -wal, -shm and -journal beside `path`: a replaced database must not meet them.
void removeSidecars(const QString& path);
// Inflates a gzip stream; none when it is no gzip or would inflate past `cap` bytes.
std::optional<QByteArray> gunzip(const QByteArray& packed, qint64 cap);
// "target.part", with what a killed write left under that name removed. Never the target of another
// part: a part is written whole and then moved, so nothing is ever made beside a part.
QString startPart(const QString& target);
// Writes `data` to `path` with flushing; on failure nothing is left there. The error, or empty.
QString writeWhole(const QByteArray& data, const QString& path);
// Writes `data` to "target.part" with flushing, then moves it over the target. The error, or empty.
QString writeThroughPart(const QByteArray& data, const QString& target);
// Copies a database that may be live (open elsewhere, with a WAL or a hot journal): the SQLite backup
// API from a read-only connection into "target.part", which then replaces the target once the
// target's stale sidecars are gone. A source that does not open as SQLite is copied as bytes. The
// error text, or empty on success; the target is untouched on failure.
QString copyDatabase(const QString& source, const QString& target);
// The first function outside a short list of cheap, bounded ones that a table's CHECK, DEFAULT or
// generated column, or an index's expression, calls in `sql` (its sqlite_master text; `isIndex`
// for an index); none when it calls only those. Such calls run on every later write or read.
std::optional<QString> schemaCallOutsideList(const QString& sql, bool isIndex,
                                             const std::function<bool(const QString&)>& alsoAllowed = {});

// What a database from outside holds that must not run in a file of ours.
struct SchemaFault {
    enum class Kind { damaged, trigger, view, call, check };
    Kind kind = Kind::damaged;
    // The quick check's answer or the error, the entry's name, "entry:function", "table:check".
    QString detail;
};
// What the program makes itself in the kind of file checked: none of either by default.
struct SchemaRules {
    std::function<bool(const QString& triggerName)> ownTrigger;
    // Functions beyond the short cheap list that the program's own schema of the kind calls.
    std::function<bool(const QString& function)> ownCall;
    // A CHECK constraint's expression as its tokens, lower case, joined by single spaces
    // ("checked in ( 0 , 1 )"); any CHECK passes when this is empty.
    std::function<bool(const QString& tokens)> ownCheck;
};
// Opens `path` defensively, runs the quick check and looks for triggers and views the program
// does not make, costly schema calls and CHECK constraints it does not write. The first fault,
// or none for a sound file.
std::optional<SchemaFault> schemaFault(const QString& path, const SchemaRules& rules = {});

} // namespace zelvora::lexfile
