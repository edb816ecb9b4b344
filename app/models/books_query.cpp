/*
 * Reads all books in one query sorted by order_index, building the SQL text once and mapping each
 * row into the returned list.
 */
#include "models/books_query.h"

#include "db/database.h"

namespace zelvora {

QList<Book> BooksQuery::all(Database& db) {
    static const QString sql = QStringLiteral("SELECT ") + Books::def().selectList() + QStringLiteral(" FROM ") +
                               Books::def().name + QStringLiteral(" ORDER BY order_index ASC");
    QList<Book> out;
    db.forEach(sql, {}, [&](const SqlCursor& c) { out.append(Books::map(c, 0)); });
    return out;
}

} // namespace zelvora
