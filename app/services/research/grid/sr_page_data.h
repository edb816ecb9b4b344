#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvora {

class AppDatabase;

// The library side of the Scripture Research screen: which research books the library holds,
// and the joined library book's code and chapters that order and title the cards.
struct SrLibraryChapters {
    QString code;
    QHash<QString, qint64> order;
    // In the UI language (Korean when asked and present), and in English.
    QHash<QString, QString> titles;
    QHash<QString, QString> titlesEn;
};

// The sync uids of the library's books; none when the query fails.
std::optional<QSet<QString>> srLibraryBookUids(AppDatabase& db);
// The research books to offer: those the library holds, all of them when it holds none of its
// books by uid or the query failed.
QList<SrBook> srOfferedBooks(const QList<SrBook>& books, const std::optional<QSet<QString>>& libraryUids);
// What could be read before a failure stays.
SrLibraryChapters srLibraryChapters(AppDatabase& db, qint64 bookId, bool ko);

// Codes as natural text: every digit run counts as left-padded with zeros to 5 digits. The padded
// texts are walked in place, never built, so a run of thousands of digits costs no memory.
int srNaturalCompare(const QString& a, const QString& b);
// "ch_…" first, "apndx…"/"app…" last, the rest between.
int srChapterGroup(const QString& code);
// Cards by the library's chapter order and position, else by group, natural code and position.
bool srCardLess(const SrCell& a, const SrCell& b, const QHash<QString, qint64>& order);
void srSortCards(QList<SrCell>& cells, const QHash<QString, qint64>& order);

} // namespace zelvora
