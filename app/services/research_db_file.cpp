#include "services/research_db_file.h"

#include "db/database.h"
#include "services/spirit_fix_db.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace zelvora {

QString rdbLastComponent(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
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
    if (!file.handle) return;
    try {
        file.handle->close();
    } catch (...) {
    }
}

std::optional<RdbFile> openRdbFile(const QString& path, bool writable, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<RdbFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    // SQLite would make an empty database of a missing path; a folder or device is no database either.
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile()) return fail(QStringLiteral("not a file"));

    OpenOptions o;
    o.readOnly = !writable;
    o.createParentFolders = false;
    // The journal mode of a file from outside stays as its maker left it.
    o.wal = false;
    o.foreignKeys = false;
    o.defensive = true;
    std::shared_ptr<Database> db;
    try {
        db = Database::openFile(path, o);
        db->ensureOpen();
        sqlite3_db_config(db->rawHandle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // Damaged files are refused before anything reads or writes their tables.
        const QString check = db->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
        if (check != QLatin1String("ok")) {
            db->close();
            return fail(QStringLiteral("damaged: ") + check);
        }
        RdbFile file;
        file.path = path;
        file.writable = writable && sqlite3_db_readonly(db->rawHandle(), "main") == 0;
        if (file.writable) spiritFixDb(*db);
        db->forEach(QStringLiteral(R"(SELECT "k", "v" FROM "db_info")"), {},
                    [&file](const SqlCursor& c) { file.info.insert(c.text(0), c.text(1)); });
        file.handle = db;
        return file;
    } catch (const std::exception& e) {
        if (db) {
            try {
                db->close();
            } catch (...) {
            }
        }
        return fail(QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
