#pragma once

#include "models/library_tables.h"

#include <QList>

namespace zelvora {

class Database;

// Every book row of a workspace database in library order. Apart from AppDatabase so that its
// books watcher can run it without knowing the database type that hands it out.
class BooksQuery {
  public:
    static QList<Book> all(Database& db);
};

} // namespace zelvora
