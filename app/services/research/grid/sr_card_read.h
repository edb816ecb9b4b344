#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace zelvora {

class AppDatabase;
class Database;

// One research file to read cards from: its connection, the version its cards carry, and its
// path for the log.
struct SrCellSource {
    std::shared_ptr<Database> handle;
    QString version;
    QString path;
};

// The book's cards in chapter and position order from the first source that has any. A source
// that fails is logged and passed over; the cards read before its fault stay.
QList<SrCell> srResearchCellsFrom(const QList<SrCellSource>& sources, const QString& bookUid);
// A user book's cards as the workspace keeps them.
QList<SrCell> srUserCellsIn(AppDatabase& db, const SrBook& book);

// What a worker needs to read every book's cards, taken on the UI thread.
struct SrCardReadPlan {
    QList<SrBook> books;
    // Path and version of the switched-on scripture files, in the hub's order.
    QList<std::pair<QString, QString>> files;
};

// On a worker: every book's cards with the overlay laid over them, handed to `each` book by book,
// read through read-only connections of its own (the hub's belong to the UI thread). Cards are not
// joined to the library. A file that cannot be opened is passed over; workspace faults are raised.
void srReadCards(const SrCardReadPlan& plan, AppDatabase& db,
                 const std::function<void(const SrBook&, QList<SrCell>&)>& each);

} // namespace zelvora
