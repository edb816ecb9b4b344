#pragma once

#include "db/database.h"
#include "models/app_database.h"

#include <QString>
#include <memory>
#include <ostream>
#include "support/qstring_print.h"

namespace zelvora::test {

// A small workspace database with the library tables the extras read. Uses IF NOT EXISTS so
// it also fits a database whose migration already made them.
inline std::shared_ptr<AppDatabase> makeWorkspaceDb() {
    auto adb = std::make_shared<AppDatabase>(Database::openInMemory());
    adb->sql().execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS books (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, "
        "title_en TEXT NOT NULL, title_ko TEXT NOT NULL, display_settings TEXT);"
        "CREATE TABLE IF NOT EXISTS paragraphs (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT "
        "NULL "
        "REFERENCES books (id) ON DELETE CASCADE, body_en TEXT NOT NULL DEFAULT '', body_ko TEXT NOT NULL "
        "DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS paragraph_histories (id INTEGER PRIMARY KEY AUTOINCREMENT, paragraph_id "
        "INTEGER "
        "NOT NULL REFERENCES paragraphs (id) ON DELETE CASCADE, field_name TEXT NOT NULL, old_value TEXT NOT "
        "NULL, "
        "new_value TEXT NOT NULL, note TEXT);"
        "INSERT OR IGNORE INTO books (id, code, title_en, title_ko) VALUES (1, 'b1', 'Book', '책')"));
    return adb;
}

inline void addParagraph(AppDatabase& db, qint64 id, const QString& en = {}, const QString& ko = {}) {
    db.sql().exec(
        QStringLiteral("INSERT INTO paragraphs (id, book_id, body_en, body_ko) VALUES (?, 1, ?, ?)"),
        {id, en, ko});
}

inline QVariant rowValue(AppDatabase& db, const QString& key) {
    return db.sql().scalar(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"), {key});
}

// Makes every write of one para_extras key fail, the way a full disk or a constraint would.
inline void failWritesOf(AppDatabase& db, const QString& key) {
    const QString quoted = QString(key).replace(QLatin1Char('\''), QStringLiteral("''"));
    db.sql().execScript(
        QStringLiteral("CREATE TRIGGER fail_ins BEFORE INSERT ON para_extras WHEN NEW.k = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'write refused'); END;"
                       "CREATE TRIGGER fail_del BEFORE DELETE ON para_extras WHEN OLD.k = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'write refused'); END;")
            .arg(quoted));
}

} // namespace zelvora::test
