#pragma once

#include "models/library_tables.h"

#include <QList>
#include <QObject>
#include <memory>

namespace zelvora {

class Database;

// The books of one workspace database, kept current: re-queried after every typed write that names
// `books`. Plain SQL writes tell nothing, so it does not see them.
class BooksWatcher : public QObject {
    Q_OBJECT
  public:
    // Queries at once; throws what the query throws (a closed database, a bad row).
    explicit BooksWatcher(std::shared_ptr<Database> db, QObject* parent = nullptr);

    const QList<Book>& books() const { return _books; }

  Q_SIGNALS:
    void booksChanged(const QList<zelvora::Book>& books);
    // A re-query failed (for example the database was closed by a switch); the last list stays.
    void failed(const QString& error);

  private:
    void _onTablesChanged(const QStringList& tables);

    std::weak_ptr<Database> _db;
    QList<Book> _books;
};

} // namespace zelvora
