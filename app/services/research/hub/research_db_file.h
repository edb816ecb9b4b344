#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// One attached, open research database (".qrvr"): its path, its connection and its db_info rows.
// Copies share the connection; the hub closes it at the next rescan or when the file is detached,
// so holders ask the hub again instead of keeping a copy.
struct RdbFile {
    QString path;
    std::shared_ptr<Database> handle;
    QMap<QString, QString> info;
    // False when the file was opened for reading only (write-protected, or outside the hub folder).
    bool writable = false;
    // The one-time term migration has not run on it yet (only looked at for writable files).
    bool termFixDue = false;

    QString uuid() const;    // "uuid", else the path
    QString kind() const;    // "kind", else "custom"
    qint64 version() const;  // "version" as a whole number, else 0
    QString nameKo() const;  // "name_ko", else the last component of the path
    QString nameEn() const;  // "name_en", else nameKo()
    bool isResearch() const; // kind is none of "docs", "chronology", "scripture"
    qint64 bytes() const;    // the file's length on the disk now, 0 when it cannot be read
};

// The last component of a path written with "\" or "/" separators.
QString rdbLastComponent(const QString& path);
// One plain path component: not empty, ".", "..", and without separators, drives or NUL.
bool rdbSafeComponent(const QString& name);
// A relative path of plain components separated by "/" (names in files and from peers).
bool rdbSafeRelative(const QString& path);

// Opens a research file defensively (no triggers, views, untrusted schema or extensions), checks
// it with quick_check (unless `check` is false: a copy just made from a checked file), runs the
// one-time term fix when `writable` and reads db_info. A file that is not SQLite, is damaged or
// has no db_info yields nothing and `error` says why.
std::optional<RdbFile> openRdbFile(const QString& path, bool writable, QString* error = nullptr, bool check = true);

// Closes the connection; errors are ignored.
void closeRdbFile(const RdbFile& file);

} // namespace zelvora
