/*
 * Tracks each running import twice: as a table row that survives a kill, and as a key in an
 * in-process set that does not. A row without a live key therefore belongs to an import that died,
 * and `dropLeftovers` removes the book and file it names.
 */
#include "services/packages/unfinished_imports.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "util/debug_log.h"

#include <QFile>
#include <QSet>
#include <mutex>

namespace zelvora {

namespace {
// Imports under way in this process: a switch back to their workspace must not take them away.
std::mutex liveMutex;
QSet<QString> live;
// Row ids repeat between databases, so record 3 of two workspaces is told apart by the database
// path.
QString liveKey(Database& db, qint64 record) { return db.path() + QLatin1Char('#') + QString::number(record); }

void ensureTable(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pkg_unfinished_import "
                           "(id INTEGER PRIMARY KEY, book_id INTEGER, file TEXT)"));
}
} // namespace

qint64 UnfinishedImports::begin(Database& db, const std::optional<QString>& attachmentPath) {
    ensureTable(db);
    const qint64 record = db.transaction([&] {
        return db.insert(QStringLiteral("INSERT INTO pkg_unfinished_import (file) VALUES (?)"),
                         {attachmentPath ? QVariant(*attachmentPath) : QVariant()});
    });
    std::lock_guard lock(liveMutex);
    live.insert(liveKey(db, record));
    return record;
}

void UnfinishedImports::setBook(Database& db, qint64 record, qint64 bookId) {
    db.exec(QStringLiteral("UPDATE pkg_unfinished_import SET book_id = ? WHERE id = ?"), {bookId, record});
}

void UnfinishedImports::finish(Database& db, qint64 record) {
    // The row goes before the live key. In the other order a concurrent `dropLeftovers` could find
    // the row without its key and delete a finished book.
    db.exec(QStringLiteral("DELETE FROM pkg_unfinished_import WHERE id = ?"), {record});
    std::lock_guard lock(liveMutex);
    live.remove(liveKey(db, record));
}

int UnfinishedImports::dropLeftovers(AppDatabase& appDb) {
    Database& db = appDb.sql();
    // A database that never began an import has no table, and nothing to drop.
    if (!db.tableExists(QStringLiteral("pkg_unfinished_import"))) return 0;
    const QList<QVariantMap> rows = db.query(QStringLiteral("SELECT id, book_id, file FROM pkg_unfinished_import"));
    int dropped = 0;
    for (const QVariantMap& r : rows) {
        {
            std::lock_guard lock(liveMutex);
            if (live.contains(liveKey(db, r.value(QStringLiteral("id")).toLongLong()))) continue;
        }
        ++dropped;
        const QVariant book = r.value(QStringLiteral("book_id"));
        // Each step can run again: a kill during this leaves the record for the next switch.
        if (!book.isNull()) {
            // A null book means the import stopped before `setBook`, so only its file is left to
            // handle.
            LibraryTreeRepository::instance().removeAllLinksForBook(book.toLongLong());
            ScriptureRepository::instance().deleteBook(book.toLongLong());
        }
        const QString file = r.value(QStringLiteral("file")).toString();
        // Runs after the book is deleted, so its own row no longer counts. The file stays if
        // another book still uses that path.
        if (!file.isEmpty() &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE pdf_path = ?"), {file}).toInt() == 0)
            QFile::remove(file);
        finish(db, r.value(QStringLiteral("id")).toLongLong());
    }
    if (dropped > 0) debugLog("PKG", QStringLiteral("unfinished imports removed: %1").arg(dropped));
    return dropped;
}

} // namespace zelvora
