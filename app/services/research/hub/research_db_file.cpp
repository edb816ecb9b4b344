/*
 * Opens one research file on a defensive SQLite connection and answers questions about it from its
 * db_info rows. openRdbFile fills an RdbFile, and the accessors then work from its `info` map and
 * path without another query; bytes() alone goes back to the disk. closeRdbFile closes the
 * connection that the copies of an RdbFile share.
 */
#include "services/research/hub/research_db_file.h"

#include "db/outside_database.h"
#include "services/workspace/spirit_fix_db.h"
#include "util/path_util.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

namespace zelvora {

QString rdbLastComponent(const QString& path) {
    // lastIndexOf gives -1 for a separator that is not there, so a bare "a.qrvr" is taken whole
    // from position 0, and a path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool rdbSafeComponent(const QString& name) {
    return isPlainPathComponent(name, true);
}

bool rdbSafeRelative(const QString& path) {
    if (path.isEmpty()) return false;
    // The split keeps empty parts, so "/a", "a//b" and "a/" each hold an empty component and are
    // refused.
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(), &rdbSafeComponent);
}

QString RdbFile::uuid() const {
    const auto it = info.constFind(QStringLiteral("uuid"));
    return it == info.constEnd() ? path : *it;
}

QString RdbFile::kind() const {
    return info.value(QStringLiteral("kind"), QStringLiteral("custom"));
}

qint64 RdbFile::version() const {
    bool ok = false;
    // Text that is no whole number, such as "1.2", counts as version 0 and so ranks below every
    // positive version.
    const qint64 v = info.value(QStringLiteral("version")).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString RdbFile::nameKo() const {
    const auto it = info.constFind(QStringLiteral("name_ko"));
    return it == info.constEnd() ? rdbLastComponent(path) : *it;
}

QString RdbFile::nameEn() const {
    const auto it = info.constFind(QStringLiteral("name_en"));
    return it == info.constEnd() ? nameKo() : *it;
}

bool RdbFile::isResearch() const {
    const QString k = kind();
    return k != QLatin1String("docs") && k != QLatin1String("chronology") && k != QLatin1String("scripture");
}

qint64 RdbFile::bytes() const {
    const QFileInfo fi(path);
    return fi.isFile() ? fi.size() : 0;
}

void closeRdbFile(const RdbFile& file) {
    closeOutsideQuietly(file.handle);
}

std::optional<RdbFile> openRdbFile(const QString& path, bool writable, QString* error, bool check) {
    auto fail = [error](const QString& why) -> std::optional<RdbFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    // SQLite would make an empty database of a missing path; a folder or device is no database either.
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile()) return fail(QStringLiteral("not a file"));

    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path, {.writable = writable, .quickCheck = check});
        RdbFile file;
        file.path = path;
        // SQLite answers 0 only for a database open for writing, so a write-protected file still
        // opens but is marked read-only.
        file.writable = writable && sqlite3_db_readonly(db->rawHandle(), "main") == 0;
        // A large file is migrated on a worker and joins the hub afterwards.
        if (file.writable && spiritFixDue(*db)) {
            if (fi.size() <= spiritFixInlineBytes)
                spiritFixDb(*db);
            else
                file.termFixDue = true;
        }
        file.info = readOutsideDbInfo(*db);
        file.handle = db;
        return file;
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        return fail(QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
