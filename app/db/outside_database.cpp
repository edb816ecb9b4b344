#include "db/outside_database.h"

#include <sqlite3.h>

namespace zelvora {

std::shared_ptr<Database> openOutsideDatabase(const QString& path, const OutsideOpenOptions& options) {
    OpenOptions o;
    o.readOnly = !options.writable;
    o.createParentFolders = false;
    o.wal = false;
    o.foreignKeys = false;
    o.defensive = true;
    auto db = Database::openFile(path, o);
    try {
        db->ensureOpen();
        sqlite3_db_config(db->rawHandle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        if (options.quickCheck) {
            // Damaged files are refused before anything reads or writes their tables.
            const QString check = db->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
            if (check != QLatin1String("ok")) throw OutsideDamagedError(check);
        }
    } catch (...) {
        closeOutsideQuietly(db);
        throw;
    }
    return db;
}

QMap<QString, QString> readOutsideDbInfo(Database& db) {
    QMap<QString, QString> info;
    db.forEach(QStringLiteral(R"(SELECT "k", "v" FROM "db_info")"), {},
               [&info](const SqlCursor& c) { info.insert(c.text(0), c.text(1)); });
    return info;
}

void closeOutsideQuietly(const std::shared_ptr<Database>& db) {
    if (!db) return;
    try {
        db->close();
    } catch (...) {
    }
}

} // namespace zelvora
