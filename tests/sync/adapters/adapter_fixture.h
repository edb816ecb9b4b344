#pragma once

#include "sync/store/sync_store_fixture.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QVariantList>

namespace zelvora::test {

// Korean literals in tests are UTF-8.
inline QString u(const char* s) {
    return QString::fromUtf8(s);
}

// A book with the given code and titles; returns its id.
inline qint64 addBook(StoreSide& side, const QString& code, const QString& ko = {}, const QString& en = {}) {
    return side.sql().insert(QStringLiteral("INSERT INTO books (code, title_ko, title_en) VALUES (?, ?, ?)"), {code, ko, en});
}

// A paragraph of a book; a null number gives a paragraph without one.
inline qint64 addParagraph(StoreSide& side, qint64 book, const QVariant& number, const QString& ko = QStringLiteral("본문"),
                           qint64 order = 0) {
    return side.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, order_index) VALUES "
                                            "(?, ?, ?, 'body', ?)"),
                             {book, number, ko, order});
}

// The number of journal rows; a write that changes nothing leaves it as it was.
inline qint64 journalSize(StoreSide& side) {
    return side.count(QStringLiteral("SELECT count(*) FROM sync_changes"));
}

} // namespace zelvora::test
