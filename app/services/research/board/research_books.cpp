/*
 * Finds a book by linear scan of the caller's list, and builds a label on that lookup even when
 * nothing matches.
 */
#include "services/research/board/research_books.h"

#include "services/settings/l10n_service.h"
#include "util/js_text.h"

namespace zelvora {

const Book* _bookOf(const QList<Book>& books, qint64 id) {
    // The result points into `books`, so it lasts only while that list lives unchanged.
    for (const Book& book : books)
        if (book.id == id) return &book;
    return nullptr;
}

QString _bookLabel(const QList<Book>& books, qint64 id) {
    const Book* book = _bookOf(books, id);
    if (!book) {
        L10nService& l = l10n();
        if (l.uiLanguage() == u"ko") return QStringLiteral("책 #") + QString::number(id);
        return l.tF(QStringLiteral("Book #{0}"), {id});
    }
    return jsTrimmed(book->titleKo).isEmpty() ? book->titleEn : book->titleKo;
}

} // namespace zelvora
