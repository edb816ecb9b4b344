#pragma once

#include "models/library_tree_records.h"
#include "services/ai/usage/ai_price.h"
#include "services/analysis/rev_engine.h"
#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

class AppDatabase;
class LibraryTreeRepository;

// A library book as the add-book dialog lists it.
struct SrLibBook {
    qint64 id = 0;
    QString code;
    QString titleEn;
    QString titleKo;
    // Paragraphs with English text: the cards it would make.
    qint64 n = 0;
    std::optional<QString> uid;
    QString title() const { return titleKo.isEmpty() ? titleEn : titleKo; }
};

struct SrLibChapter {
    QString code;
    QString t;
    qint64 n = 0;
};

// The statement behind srLibBooks, for comparing it with the same statement elsewhere.
QString srLibBooksSql();
// Every library book with its card count and sync uid, by shown title. Safe on a worker.
QList<SrLibBook> srLibBooks(AppDatabase& db);
// The same, read on a worker.
QCoro::Task<QList<SrLibBook>> srLibBooksOffThread();
// The book's chapters that would make cards, in chapter order.
QList<SrLibChapter> srLibChapters(AppDatabase& db, qint64 bookId);

// The library tree as the dialog walks it.
struct SrLibTree {
    std::function<QList<LibraryNode>(const QString&)> childrenOf;
    std::function<QList<LibraryBookLink>(const QString&)> linksOf;
    static SrLibTree of(const LibraryTreeRepository& repo);
};

inline const QString kSrUnsortedId = QStringLiteral("__unsorted");

struct SrLibRow {
    bool isFolder = false;
    int depth = 0;
    // Folder rows: the folder (id "__unsorted" for the Unsorted group) and its count.
    LibraryNode folder;
    int count = 0;
    bool open = false;
    // Book rows: index into the book list.
    int book = -1;
};

// The first dialog's list: the books, where the library tree places them, and which are taken.
class SrLibList {
  public:
    SrLibList(QList<SrLibBook> books, SrLibTree tree, QSet<QString> researchUids);

    const QList<SrLibBook>& books() const { return _books; }
    bool marked(qint64 bookId) const { return _marked.contains(bookId); }
    // Already a research book: shown, not chosen.
    bool added(const SrLibBook& b) const { return b.uid && _researchUids.contains(*b.uid); }
    // Another book row has the same pair of titles.
    bool severalCopies(const SrLibBook& b) const;
    // `search` as typed; it is trimmed and lower-cased here.
    QList<SrLibRow> rows(const QString& search, const QSet<QString>& expanded) const;

  private:
    struct Pass;
    void _mark(const QString& folder, QSet<QString>& seen);
    const QList<LibraryNode>& _children(const QString& folder) const;
    const QList<int>& _placed(const QString& folder) const;
    int _count(const QString& folder, Pass& pass) const;
    void _walk(const QString& folder, int depth, Pass& pass) const;

    QList<SrLibBook> _books;
    SrLibTree _tree;
    QSet<QString> _researchUids;
    QSet<qint64> _marked;
    QHash<qint64, int> _byId;
    mutable QHash<QString, QList<LibraryNode>> _kids;
    mutable QHash<QString, QList<int>> _links;
    QHash<QString, int> _copies;
};

// Cards × (9,000 input + 3,000 output tokens) at the price per million tokens.
double srAddEstimate(qint64 cells, const AiPrice& price);

// The engine and price an "Add + analyze" would use.
struct SrAddEngine {
    std::optional<RevEngine> engine;
    std::optional<AiPrice> price;
};
SrAddEngine srAddEngine();

// What the user confirmed in the second dialog.
struct SrAddChoice {
    qint64 bookId = 0;
    QSet<QString> chapters;
    QString folder;
    QString instructions;
    bool analyse = false;
};
// Adds the book, keeps its instructions, places it in the book tree and announces it. Each step
// runs after the one before it succeeded; the new book's uid.
QCoro::Task<QString> srAddLibraryBook(SrAddChoice choice);

struct SrAdded {
    QString bookUid;
    bool analyse = false;
    bool operator==(const SrAdded&) const = default;
};
// The last added book until the research screen takes it.
ValueNotifier<std::optional<SrAdded>>& srAddedBook();

} // namespace zelvora
