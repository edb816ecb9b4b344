/*
 * Supplies the add-book dialogs and carries out the add. One SQL statement reads the books, on a
 * worker when called through the coroutine, and SrLibList joins them with the library tree. Its
 * constructor indexes the books and marks those linked from a folder; a call of rows() then
 * filters by the search, counts matches folder by folder and flattens the open folders into a
 * list. srAddEngine picks the engine and price, and srAddLibraryBook stores the confirmed choice,
 * ending with the notifier that announces the new book.
 */
#include "services/research/tree/sr_added_book.h"

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/ai/usage/ai_prices.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_user_store.h"
#include "services/research/tree/book_tree_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

const QString kTrash = QStringLiteral("library-trash");
const QString kMindmaps = QStringLiteral("library-mindmaps");

// Marking, counting and walking all stop at these two folders, so a book linked only from inside
// them stays unmarked and is listed under Unsorted.
bool excluded(const QString& folder) { return folder == kTrash || folder == kMindmaps; }

// A paragraph makes a card when its English text holds more than blanks, tabs and line ends.
const char* const kHasText =
    "length(trim(COALESCE(p.body_en, ''), ' ' || char(9) || char(10) || char(13))) > 0";

} // namespace

// kqz_ids holds local ids as text, hence the cast of b.id; a book without an id row gives NULL for
// the uid. NULLIF turns an empty Korean title into NULL so that the book sorts by its English one,
// and b.id settles equal titles.
QString srLibBooksSql() {
    return QStringLiteral(
               "SELECT b.id, COALESCE(b.code, ''), COALESCE(b.title_en, ''), COALESCE(b.title_ko, ''), "
               "(SELECT COUNT(*) FROM paragraphs p WHERE p.book_id = b.id AND %1), "
               "(SELECT i.uid FROM kqz_ids i WHERE i.kind = 'book' AND i.local = CAST(b.id AS TEXT)) "
               "FROM books b ORDER BY COALESCE(NULLIF(b.title_ko, ''), b.title_en), b.id")
        .arg(QLatin1String(kHasText));
}

QList<SrLibBook> srLibBooks(AppDatabase& db) {
    // The statement reads kqz_ids, so the bridge has to be installed before it runs.
    KqzBridge::install(db);
    QList<SrLibBook> out;
    db.sql().forEach(srLibBooksSql(), {}, [&out](const SqlCursor& c) {
        SrLibBook b;
        b.id = c.int64(0);
        b.code = c.text(1);
        b.titleEn = c.text(2);
        b.titleKo = c.text(3);
        b.n = c.int64(4);
        b.uid = c.optText(5);
        // An empty uid is turned into none, so that added() treats the book as having no uid at
        // all.
        if (b.uid && b.uid->isEmpty()) b.uid.reset();
        out.append(std::move(b));
    });
    return out;
}

namespace {

// The caller looks at error first; books means something only when error is empty.
struct LibBooksOutcome {
    QList<SrLibBook> books;
    std::optional<QString> error;
};

// Outside the coroutine: GCC 12 destroys a coroutine's captured shared pointer twice.
QFuture<LibBooksOutcome> libBooksOnWorker(std::shared_ptr<AppDatabase> db) {
    // Caught on the worker: an exception crossing QtConcurrent loses its message.
    return QtConcurrent::run([db = std::move(db)] {
        LibBooksOutcome r;
        try {
            r.books = srLibBooks(*db);
        } catch (const StateError& e) {
            r.error = e.message();
        } catch (const std::exception& e) {
            r.error = QString::fromUtf8(e.what());
        }
        return r;
    });
}

} // namespace

QCoro::Task<QList<SrLibBook>> srLibBooksOffThread() {
    // The worker's lambda takes over this pointer, which keeps the database object alive until the
    // read ends, whatever the session does meanwhile.
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(QStringLiteral("no workspace"));
    // The bridge's tables are made here, on the UI thread; the worker only reads.
    KqzBridge::install(*db);
    const LibBooksOutcome o = co_await libBooksOnWorker(std::move(db));
    if (o.error) throw StateError(*o.error);
    co_return o.books;
}

QList<SrLibChapter> srLibChapters(AppDatabase& db, qint64 bookId) {
    QList<SrLibChapter> out;
    db.sql().forEach(QStringLiteral("SELECT COALESCE(c.code, ''), COALESCE(NULLIF(c.title_ko, ''), c.title_en, ''), "
                                    "(SELECT COUNT(*) FROM paragraphs p WHERE p.chapter_id = c.id AND %1) AS n "
                                    "FROM chapters c WHERE c.book_id = ? ORDER BY c.order_index, c.id")
                         .arg(QLatin1String(kHasText)),
                     {bookId}, [&out](const SqlCursor& c) {
                         // A chapter whose paragraphs are all blank in English would make no
                         // cards, so it is dropped here.
                         if (c.int64(2) > 0) out.append({c.text(0), c.text(1), c.int64(2)});
                     });
    return out;
}

SrLibTree SrLibTree::of(const LibraryTreeRepository& repo) {
    // Both functions hold the repository by reference, so it must outlive the SrLibTree and a
    // SrLibList built from it, which still asks for folders while rows() runs.
    return {[&repo](const QString& id) { return repo.childrenOf(id); },
            [&repo](const QString& id) { return repo.linksOf(id); }};
}

// What one rebuild knows: the search, which books pass, the counts so far and the rows.
struct SrLibList::Pass {
    QString search;
    // Refers to the caller's set, so a Pass must not outlive the rows() call that made it.
    const QSet<QString>& expanded;
    // Parallel to _books: ok[i] tells whether book i has cards and matches the search.
    QList<bool> ok;
    QHash<QString, int> counts;
    QSet<QString> walked;
    QList<SrLibRow> rows;
};

SrLibList::SrLibList(QList<SrLibBook> books, SrLibTree tree, QSet<QString> researchUids)
    : _books(std::move(books)), _tree(std::move(tree)), _researchUids(std::move(researchUids)) {
    for (int i = 0; i < _books.size(); ++i) {
        _byId.insert(_books[i].id, i);
        // severalCopies must build the same key: Korean title, "|", English title. Two books both
        // titled "가" and "A" share "가|A", which then counts 2.
        _copies[_books[i].titleKo + QLatin1Char('|') + _books[i].titleEn] += 1;
    }
    QSet<QString> seen;
    _mark(LibraryTreeRepository::rootId, seen);
}

// A folder met again (a loop the sync brought before it was repaired) ends that branch.
void SrLibList::_mark(const QString& folder, QSet<QString>& seen) {
    if (excluded(folder) || seen.contains(folder)) return;
    seen.insert(folder);
    for (const LibraryBookLink& l : _tree.linksOf(folder)) _marked.insert(l.bookId);
    for (const LibraryNode& child : _children(folder)) _mark(child.id, seen);
}

const QList<LibraryNode>& SrLibList::_children(const QString& folder) const {
    auto it = _kids.find(folder);
    if (it == _kids.end()) it = _kids.insert(folder, _tree.childrenOf(folder));
    return *it;
}

const QList<int>& SrLibList::_placed(const QString& folder) const {
    auto it = _links.find(folder);
    if (it == _links.end()) {
        QList<int> rows;
        QSet<int> once;
        for (const LibraryBookLink& l : _tree.linksOf(folder)) {
            const auto at = _byId.constFind(l.bookId);
            // A link to a book that is not in _books is dropped, and a book linked twice from one
            // folder is placed once, at its first link.
            if (at != _byId.cend() && !once.contains(*at)) {
                once.insert(*at);
                rows.append(*at);
            }
        }
        it = _links.insert(folder, rows);
    }
    return *it;
}

bool SrLibList::severalCopies(const SrLibBook& b) const {
    return _copies.value(b.titleKo + QLatin1Char('|') + b.titleEn) > 1;
}

// Passing books in the folder itself plus the counts of its subfolders: 1 of its own and a
// subfolder with 2 give 3. A book placed in both is counted in both. The result is kept in the
// pass, because _walk asks again for folders that a parent's count has already covered.
int SrLibList::_count(const QString& folder, Pass& pass) const {
    if (const auto it = pass.counts.constFind(folder); it != pass.counts.cend()) return *it;
    // Counted as 0 while its own count runs: a loop back to it adds nothing.
    pass.counts.insert(folder, 0);
    int n = 0;
    for (int b : _placed(folder))
        if (pass.ok[b]) ++n;
    for (const LibraryNode& child : _children(folder))
        if (!excluded(child.id)) n += _count(child.id, pass);
    pass.counts.insert(folder, n);
    return n;
}

void SrLibList::_walk(const QString& folder, int depth, Pass& pass) const {
    if (pass.walked.contains(folder)) return;
    pass.walked.insert(folder);
    for (const LibraryNode& child : _children(folder)) {
        // A folder already walked in this pass is not listed again, whether it is met through a
        // loop or under a second parent.
        if (excluded(child.id) || pass.walked.contains(child.id)) continue;
        const int n = _count(child.id, pass);
        // A folder with no passing book below it gets no row, so a search also thins out the
        // folders.
        if (n == 0) continue;
        // While searching, listed folders are open whatever `expanded` says; otherwise the hits
        // would stay hidden in closed ones.
        const bool open = !pass.search.isEmpty() || pass.expanded.contains(child.id);
        SrLibRow row;
        row.isFolder = true;
        row.depth = depth;
        row.folder = child;
        row.count = n;
        row.open = open;
        pass.rows.append(row);
        if (!open) continue;
        _walk(child.id, depth + 1, pass);
        // The folder's own books come after its subfolders and their contents, one level deeper
        // than the folder's row.
        for (int b : _placed(child.id))
            if (pass.ok[b]) pass.rows.append({false, depth + 1, {}, 0, false, b});
    }
}

QList<SrLibRow> SrLibList::rows(const QString& search, const QSet<QString>& expanded) const {
    Pass pass{search.trimmed().toLower(), expanded, {}, {}, {}, {}};
    pass.ok.reserve(_books.size());
    for (const SrLibBook& b : _books) {
        // A book that would make no cards is never listed, with or without a search.
        bool ok = b.n > 0;
        if (ok && !pass.search.isEmpty())
            ok = (b.titleKo + QLatin1Char(' ') + b.titleEn + QLatin1Char(' ') + b.code).toLower().contains(pass.search);
        pass.ok.append(ok);
    }
    _walk(LibraryTreeRepository::rootId, 0, pass);
    QList<int> unsorted;
    // _marked was filled without regard to the search, so a book placed in a folder does not slip
    // into this group when a search changes.
    for (int i = 0; i < _books.size(); ++i)
        if (pass.ok[i] && !_marked.contains(_books[i].id)) unsorted.append(i);
    if (!unsorted.isEmpty()) {
        SrLibRow group;
        group.isFolder = true;
        group.folder.id = kSrUnsortedId;
        group.count = int(unsorted.size());
        group.open = !pass.search.isEmpty() || expanded.contains(kSrUnsortedId);
        pass.rows.append(group);
        if (group.open)
            for (int b : unsorted) pass.rows.append({false, 1, {}, 0, false, b});
    }
    return pass.rows;
}

// 100 cards at 2 per million input and 10 per million output: 100 × (18,000 + 30,000) / 1,000,000
// = 4.8.
double srAddEstimate(qint64 cells, const AiPrice& price) {
    return double(cells) * (9000.0 * price.input + 3000.0 * price.output) / 1e6;
}

SrAddEngine srAddEngine() {
    SrAddEngine out;
    const std::optional<RevRules> rules = revisionRules().ensure();
    // Without rules the list is empty, so the result has neither engine nor price.
    const QList<RevEngine> engines = rules ? revEngines(rules) : QList<RevEngine>{};
    const auto [id, model] = srCardEngine();
    for (const RevEngine& e : engines)
        if (e.id == id) {
            // The card engine setting names an engine and a model; the engine found by id is
            // switched to that model before its price is looked up.
            out.engine = e.withModel(model);
            break;
        }
    if (!out.engine) return out;
    if (out.engine->profile) out.price = out.engine->profile->priceNow();
    // The profile's own price wins; the price by model name is asked for only when the profile is
    // missing or gives none.
    if (!out.price) out.price = oaiPrice(out.engine->target.model);
    return out;
}

QCoro::Task<QString> srAddLibraryBook(SrAddChoice choice) {
    const QString uid = SrUserStore::addBook(database(), choice.bookId, choice.chapters);
    const QString instructions = choice.instructions.trimmed();
    // Blank instructions write nothing. The key ends in the new uid, so this can only follow
    // addBook.
    if (!instructions.isEmpty()) Preferences::instance().setString(kSrBookInstrPrefix + uid, instructions);
    ScriptureResearch& research = ScriptureResearch::instance();
    // Reloaded before moveBook, which is handed research.books() and needs the new book among
    // them.
    research.loadUserBooks();
    BookTreeStore& store = BookTreeStore::instance();
    if (!choice.folder.isEmpty()) store.moveBook(uid, choice.folder, research.books());
    co_await store.flush();
    // Set last: a listener hears of the book after the tree has been flushed, and an exception in
    // an earlier step leaves the notifier as it was.
    srAddedBook().set(SrAdded{uid, choice.analyse});
    co_return uid;
}

ValueNotifier<std::optional<SrAdded>>& srAddedBook() {
    // Made on the first call and shared by all callers for the rest of the process.
    static ValueNotifier<std::optional<SrAdded>> added;
    return added;
}

} // namespace zelvora
