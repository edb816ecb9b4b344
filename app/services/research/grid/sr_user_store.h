#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvora {

class AppDatabase;

// The user's own research books: library books taken into Scripture Research, one empty card per
// paragraph, in the workspace database (sr_user_book, sr_user_cell; not synced). Every call
// creates the tables first and raises database failures.
class SrUserStore {
  public:
    static void ensure(AppDatabase& db);
    // Oldest added first.
    static QList<QVariantMap> books(AppDatabase& db);
    // The book's cells in position order.
    static QList<QVariantMap> cells(AppDatabase& db, const QString& bookUid);
    static std::optional<QString> bookOfCell(AppDatabase& db, const QString& paraUid);
    // Takes the library book in (every chapter when `chapters` is empty) and gives its uid. Cells
    // already there stay; the book row and the new cells are written together or not at all.
    // A book that does not exist raises a StateError with a localised message.
    static QString addBook(AppDatabase& db, qint64 bookId, const QSet<QString>& chapters = {});
    // New titles for the user book and for its library book; an unknown uid changes nothing.
    static void rename(AppDatabase& db, const QString& bookUid, const QString& titleKo, const QString& titleEn);
};

} // namespace zelvora
