/*
 * Caches the list of books, reads it again when the connection reports a change to the books
 * table, and emits the new list or an error text.
 */
#include "models/books_watcher.h"

#include "db/database.h"
#include "models/books_query.h"

namespace zelvora {

BooksWatcher::BooksWatcher(std::shared_ptr<Database> db, QObject* parent) : QObject(parent), _db(db) {
    _books = BooksQuery::all(*db);
    connect(db.get(), &Database::tablesChanged, this, &BooksWatcher::_onTablesChanged);
}

void BooksWatcher::_onTablesChanged(const QStringList& tables) {
    if (!tables.contains(QStringLiteral("books"))) return;
    const auto db = _db.lock();
    if (!db) return;
    try {
        // If the query throws, the assignment does not happen and the former list stays.
        _books = BooksQuery::all(*db);
    } catch (const std::exception& e) {
        // A slot must not let an exception reach the event loop.
        Q_EMIT failed(QString::fromUtf8(e.what()));
        return;
    }
    Q_EMIT booksChanged(_books);
}

} // namespace zelvora
