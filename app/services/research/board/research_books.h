#pragma once

#include "models/library_tables.h"

#include <QList>
#include <QString>

namespace zelvora {

// The first book of `books` with that id, else null. `books` is the research page's copy of the
// library, read once when the page starts: the database is not asked again.
const Book* _bookOf(const QList<Book>& books, qint64 id);
// The Korean title when it is not blank (as stored), else the English one; for a book that is
// not among `books`, "책 #id" in Korean and "Book #id" otherwise.
QString _bookLabel(const QList<Book>& books, qint64 id);

} // namespace zelvora
