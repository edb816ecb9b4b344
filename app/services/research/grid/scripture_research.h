#pragma once

#include "services/research/hub/research_db_file.h"
#include "services/research/grid/sr_card_read.h"
#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

class AppDatabase;
struct SrHit;

// Local paragraph id -> para uid, as the last joins of the active workspace found them.
QHash<qint64, QString>& srParaUidByPid();

// Scripture Research's data: whether it is offered at all, the research books of the attached
// scripture databases and the user's own, their cards joined to the library, and the set of
// library books some research book maps to. Reads the hub's open files only; never writes them.
// Notifies `changed()` when the set of library books changes.
class ScriptureResearch : public QObject {
    Q_OBJECT
  public:
    static ScriptureResearch& instance();

    // The hub's switched-on files whose kind is "scripture", in the hub's order.
    QList<RdbFile> files() const;
    // Research is linked (on, a research-kind file on, nothing missing) and a scripture file is on.
    bool hasAny() const;
    // The research books, each uid once, from the first database that lists it, then the user
    // books no database lists. Read anew each call.
    QList<SrBook> books() const;
    // The book's cards in chapter and position order with the overlay laid over them, and the
    // library book they were joined to (none when the library lacks the book). Workspace faults
    // on a user book's cells or an outdated overlay row are raised.
    std::pair<QList<SrCell>, std::optional<qint64>> cells(const SrBook& book);
    std::optional<SrCell> cellByUid(const QString& paraUid);
    // The books and files a worker reads the cards of (srReadCards).
    SrCardReadPlan cardReadPlan() const;
    // The library book's cleaned title when there is one, else the research book's own.
    QString displayTitle(const SrBook& book, bool ko);
    // Cards of every scripture database holding each word of the query in one of their searchable
    // columns, at most 400 in all, databases in order. A database that fails keeps its hits so far.
    QList<SrHit> searchAll(const QString& query);
    // The library paragraph a cross-reference target names, as (paragraph id, book code): by its
    // paragraph uid, else by its book and number. Any failure gives none.
    QCoro::Task<std::optional<std::pair<qint64, QString>>> resolveTarget(nlohmann::ordered_json target);

    // Matches the research books to library books again when the scripture databases or the
    // workspace changed.
    void refreshBookIds();
    void clearBookMemo();
    const QSet<qint64>& localBookIds() const { return _localBookIds; }
    // The stamp of the scripture databases at the last refresh that changed it.
    QString stamp() const { return _stamp; }

    const QList<SrBook>& userBooks() const { return _userBooks; }
    // Reads the user research books of the active workspace; a failure keeps the previous list.
    void loadUserBooks();

    // The library book a research book stands for: by sync uid, code, base code, then titles.
    std::optional<qint64> _localBook(const SrBook& book);

    // The title normalised for matching: lower case without blanks, underscores, quotes, colons,
    // commas, full stops and hyphens.
    static QString _normTitle(const QString& title);
    // The code without its trailing "_dup…" / "_imp…" parts.
    static QString _baseCode(const QString& code);
    // A JSON column as a list of texts; anything but a JSON array gives none.
    static QStringList _strs(const QVariant& value);
    // A JSON column's object elements; anything but a JSON array gives none.
    static QList<nlohmann::ordered_json> _maps(const QVariant& value);

    // A new workspace is active: what was read from the old one goes.
    void _workspaceSwitched();

  Q_SIGNALS:
    void changed();

  private:
    ScriptureResearch();
    QString _currentStamp() const;
    std::optional<qint64> _localBook0(const SrBook& book);
    QList<SrCell> _researchCells(const SrBook& book) const;
    QList<SrCell> _userCells(const SrBook& book);
    void _joinParagraphs(AppDatabase& db, QList<SrCell>& cells, qint64 bookId);

    QSet<qint64> _localBookIds;
    QString _stamp;
    // The workspace database the stamp was taken in.
    QString _stampWorkspace;
    QList<SrBook> _userBooks;
    // Found matches by book uid; a miss is tried again at the next lookup.
    QHash<QString, qint64> _localMemo;
};

ScriptureResearch& scriptureResearch();

} // namespace zelvora
