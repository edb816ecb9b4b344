/*
 * Exercises taking a library book into the research store, from the row list and the cost line up
 * to the finished addition. The list and summary tests need no database: they work on in-memory
 * trees and hand-made engines. The fixture tests open a fresh session database, fill it with
 * library(), call engineReady() when an engine matters, and use start() to launch the flow and get
 * its first dialog. Results are read from shared state: the srAddedBook() value, the user store
 * and the folder store. That is why SetUp clears the announced book and TearDown detaches the
 * database.
 */
#include "research/bt_editor/bt_editor_fixture.h"

#include "db/database.h"
#include "platform/credential_store.h"
#include "repositories/library_tree_repository.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_user_store.h"
#include "services/research/tree/sr_added_book.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/held_pool.h"
#include "support/session_workspace.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "util/state_error.h"
#include "ui/research/bt_editor.h"
#include "ui/research/sr_add_book.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

namespace zelvora::test {
namespace {

// A library tree held in lists, for shapes a real tree cannot be put into.
struct ListTree {
    // Keyed by parent id, in order of insertion; an id without an entry reads as an empty list, so
    // a leaf folder needs no setup.
    QHash<QString, QList<LibraryNode>> kids;
    QHash<QString, QList<LibraryBookLink>> links;
    // The id doubles as the title in both languages. Neither the parent nor the id is checked,
    // which is what lets a test build a loop.
    void folder(const QString& id, const QString& parent) {
        LibraryNode n;
        n.id = id;
        n.parentId = parent;
        n.titleEn = n.titleKo = id;
        kids[parent].append(n);
    }
    // The first member joins folder and book, so placing book 7 in F1 twice gives two links that
    // are both "F17", a duplicate the list has to fold into one row.
    void place(const QString& folder, qint64 book) { links[folder].append({folder + QString::number(book), folder, book, {}, 0}); }
    // Both callbacks capture this, so the ListTree must outlive any use of the returned tree.
    SrLibTree tree() const {
        return {[this](const QString& id) { return kids.value(id); }, [this](const QString& id) { return links.value(id); }};
    }
};

// The code is the title in lower case and the Korean title stays empty. Leaving uid out means the
// book has not been taken.
SrLibBook libBook(qint64 id, const QString& en, qint64 n, std::optional<QString> uid = std::nullopt) {
    return {id, en.toLower(), en, QString(), n, std::move(uid)};
}

// "[folder]@depth:count" (open folders with "+"), "Title@depth" for books.
QStringList libShape(const SrLibList& list, const QList<SrLibRow>& rows) {
    QStringList out;
    // r.book is an index into list.books(), not a book id, while a folder row carries its own
    // node.
    for (const SrLibRow& r : rows)
        out.append(r.isFolder ? QStringLiteral("[%1%2]@%3:%4").arg(r.folder.id, r.open ? "+" : "").arg(r.depth).arg(r.count)
                              : QStringLiteral("%1@%2").arg(list.books()[r.book].titleEn).arg(r.depth));
    return out;
}

// The ids are spelled out as plain text, so the expected rows hold only while the list code knows
// the root, the trash and the mind maps by these same strings.
const QString kRoot = QStringLiteral("root");
const QString kTrash = QStringLiteral("library-trash");
const QString kMaps = QStringLiteral("library-mindmaps");

// Alpha (taken), Beta (no English text), Gamma, Delta (trash only), Eps (in a trash subfolder),
// Zeta (mind maps only), Eta in two folders, Theta nowhere.
ListTree sampleTree() {
    ListTree t;
    t.folder("F1", kRoot);
    t.folder("F2", kRoot);
    t.folder("F3", kRoot);
    // F3 gets no book of its own; its count of 1 comes up from F3a.
    t.folder("F3a", "F3");
    t.folder("F4", kRoot);
    // The trash hangs under the root like an ordinary folder, so it can only be told apart by its
    // id.
    t.folder(kTrash, kRoot);
    t.folder("T1", kTrash);
    t.folder(kMaps, kRoot);
    t.place("F1", 1);
    t.place("F1", 2);
    t.place("F1", 7);
    t.place("F1", 7);
    // F2 holds just Beta, whose count is 0, so the folder has nothing to show and must vanish from
    // the rows.
    t.place("F2", 2);
    t.place("F3a", 3);
    t.place("F4", 7);
    t.place(kTrash, 4);
    t.place("T1", 5);
    t.place(kMaps, 6);
    return t;
}

QList<SrLibBook> sampleBooks() {
    // The third value is the number of English cells. Beta's 0 keeps it out of rows, counts and
    // searches, which makes F1 show 2 (Alpha and Eta) although four links point into it.
    return {libBook(1, "Alpha", 3, "u-alpha"), libBook(2, "Beta", 0),  libBook(3, "Gamma", 2), libBook(4, "Delta", 1),
            libBook(5, "Eps", 1),               libBook(6, "Zeta", 1),  libBook(7, "Eta", 4),   libBook(8, "Theta", 1)};
}

TEST(SrAddBookList, TheListFollowsPlacesSearchAndOpenFolders) {
    const ListTree t = sampleTree();
    const SrLibList list(sampleBooks(), t.tree(), {"u-alpha"});
    struct Case {
        const char* name;
        QString search;
        QSet<QString> open;
        QStringList want;
    };
    const Case cases[] = {
        {"closed: empty folders hidden, books of trash and mind maps unsorted", "", {},
         {"[F1]@0:2", "[F3]@0:1", "[F4]@0:1", "[__unsorted]@0:4"}},
        {"open: subfolders first, then the folder's own books, each once", "", {"F1", "F3", "__unsorted"},
         {"[F1+]@0:2", "Alpha@1", "Eta@1", "[F3+]@0:1", "[F3a]@1:1", "[F4]@0:1", "[__unsorted+]@0:4", "Delta@1", "Eps@1",
          "Zeta@1", "Theta@1"}},
        {"search opens every folder on the way", " GAMMA ", {}, {"[F3+]@0:1", "[F3a+]@1:1", "Gamma@2"}},
        {"search opens the Unsorted group", "delta", {}, {"[__unsorted+]@0:1", "Delta@1"}},
        {"search by code", "eta", {}, {"[F1+]@0:2", "Zeta@1"} /* placeholder replaced below */},
        {"a book without English text is never found", "beta", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts under a search cover the matches only: F1 falls from 2 to 1 here because "alpha"
        // does not contain "eta".
        if (QString(c.name) == "search by code") {
            // "eta" is in Eta, Zeta and Theta: Eta in both of its folders, the others unsorted.
            EXPECT_EQ(libShape(list, list.rows(c.search, c.open)),
                      QStringList({"[F1+]@0:1", "Eta@1", "[F4+]@0:1", "Eta@1", "[__unsorted+]@0:2", "Zeta@1", "Theta@1"}));
            continue;
        }
        EXPECT_EQ(libShape(list, list.rows(c.search, c.open)), c.want);
    }
    EXPECT_TRUE(list.added(list.books()[0]));
    EXPECT_FALSE(list.added(list.books()[2])) << "a book without a uid can always be chosen";
    // Eta has places in F1 and F4. Delta lies in the trash alone, which does not count as a place
    // and so leads to the Unsorted group.
    EXPECT_TRUE(list.marked(7));
    EXPECT_FALSE(list.marked(4));
}

TEST(SrAddBookList, AFolderLoopEndsTheWalk) {
    ListTree t = sampleTree();
    // Sync brought loops before they were repaired: the root among its own children, and a
    // subfolder holding its parent.
    t.folder(kRoot, kRoot);
    // Index 2 is F3, the third folder put under the root; the looping root was appended at the end
    // and does not shift it. F3 now contains F3a, which contains F3.
    t.kids["F3a"].append(t.kids[kRoot][2]);
    const SrLibList list(sampleBooks(), t.tree(), {});
    EXPECT_TRUE(list.marked(3));
    // F3 must not appear again below F3a, and its count must stay 1. A walk without a memory of
    // visited folders would never return here.
    EXPECT_EQ(libShape(list, list.rows("", {"F3", "F3a"})),
              QStringList({"[F1]@0:2", "[F3+]@0:1", "[F3a+]@1:1", "Gamma@2", "[F4]@0:1", "[__unsorted]@0:4"}));
    EXPECT_EQ(libShape(list, list.rows("gamma", {})), QStringList({"[F3+]@0:1", "[F3a+]@1:1", "Gamma@2"}));
}

TEST(SrAddBookSummary, CellsEngineAndEstimate) {
    // The summary is localised text, so the strings have to be loaded and the language fixed
    // before anything is compared.
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    RevEngine bare;
    bare.name = QStringLiteral("Primary");
    bare.target.model = QStringLiteral("m-1");
    // Differs from bare only by the profile, whose name takes the place of the engine's own and
    // follows the language.
    RevEngine profiled = bare;
    profiled.profile = EngineProfile(nlohmann::ordered_json::parse(R"({"id":"p","name":{"ko":"프로","en":"Pro"}})"), false);
    struct Case {
        const char* name;
        qint64 cells;
        SrAddEngine engine;
        QString want;
    };
    // The priced cases agree with a cost per cell of 0.009 times the first price plus 0.003 times
    // the second: 200 × (0.01125 + 0.03) = 8.25, and 1 × (9000000 + 3000000) = 12000000. A missing
    // price reads "no price", whereas a price of 0 is a real amount, and a huge sum is written out
    // without an exponent.
    const Case cases[] = {
        {"no engine", 5, {}, "Cells 5 · ⚠ no engine · Estimate: no price"},
        {"the engine's own name, no price", 0, {bare, {}}, "Cells 0 · Engine: Primary · m-1 · Estimate: no price"},
        {"the profile's name; 200 cells at 1.25 and 10", 200, {profiled, AiPrice{1.25, 10.0}}, "Cells 200 · Engine: Pro · m-1 · Estimate: US$8.25"},
        {"a price of 0", 200, {bare, AiPrice{0, 0}}, "Cells 200 · Engine: Primary · m-1 · Estimate: US$0.00"},
        {"a price of 10^9", 1, {bare, AiPrice{1e9, 1e9}}, "Cells 1 · Engine: Primary · m-1 · Estimate: US$12000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(srAddSummary(c.cells, c.engine), c.want);
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(srAddSummary(200, {profiled, AiPrice{1.25, 10.0}}), QStringLiteral("셀 200 · 엔진: 프로 · m-1 · 예상 금액: US$8.25"));
    EXPECT_EQ(srAddSummary(3, {}), QStringLiteral("셀 3 · ⚠ 엔진 없음(설정 › EI) · 예상 금액: 단가 없음"));
    // The locale is shared by the whole process. EXPECT checks do not leave the function, so this
    // reset runs even after a mismatch and later tests still compare English text.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// A real workspace: library books, chapters and paragraphs, the library tree with its trash and
// mind maps, a book in two folders, one book already taken in.
class SrAddBookTest : public BtScreenTest {
  protected:
    void SetUp() override {
        BtScreenTest::SetUp();
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        // A random directory name gives the test its own hub, so nothing written by an earlier
        // test in the same temporary home can be read back.
        ResearchDbHub::instance().init(QDir(TempHome::current()->path()).filePath("hub-" + QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // The announced book is global and would survive from the previous test, breaking the
        // checks that expect no value.
        srAddedBook().set(std::nullopt);
    }
    // ScriptureResearch is a singleton that outlives the test, so its user books are reloaded
    // after the base teardown, and only then is the session database detached.
    void TearDown() override {
        BtScreenTest::TearDown();
        ScriptureResearch::instance().loadUserBooks();
        setSessionDatabase(nullptr);
    }
    // Inserts the row directly, past the library tree, so the book starts without a place. The
    // QVariant parameters let a test pass null as well as odd text. Returns the new row id.
    qint64 addBook(const QVariant& code, const QVariant& en, const QVariant& ko) {
        return db->sql().insert("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)", {code, en, ko});
    }
    // The English title is the same for each chapter, so only the code and the Korean title tell
    // chapters apart.
    qint64 addChapter(qint64 book, const QVariant& code, const QString& ko, const QVariant& order) {
        return db->sql().insert("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES (?, ?, ?, 'Ch', ?)",
                                {book, code, order, ko});
    }
    // A null chapter stores paragraphs that belong to the book but to no chapter. Number and order
    // are the same in each row, so tests must not depend on their sequence.
    void addParas(qint64 book, const QVariant& chapter, const QStringList& bodies) {
        for (const QString& body : bodies)
            db->sql().insert("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) VALUES (?, ?, '1', ?, '', 0)",
                             {book, chapter, body});
    }
    // The new id is found by title among the parent's children, so a title should be unique there;
    // with duplicates the first one wins. ADD_FAILURE records the miss but does not stop the test,
    // and the caller goes on with an empty id.
    QString folder(const QString& parent, const QString& title) {
        LibraryTreeRepository& tree = LibraryTreeRepository::instance();
        tree.createFolder(parent, title, title);
        for (const LibraryNode& n : tree.childrenOf(parent))
            if (n.titleEn == title) return n.id;
        ADD_FAILURE() << "no folder " << title.toStdString();
        return {};
    }
    // Psalms (two chapters: 2 and 1 cards), taken; Hymns in two folders with a chapter of 3 cards;
    // two copies of "Songs"; Empty without English text; Lost in the trash only.
    void library() {
        psalms = addBook("ps", "Psalms", "시편");
        // The third body is only white space and does not count, so this chapter has 2 cells and
        // Psalms 3 in total.
        addParas(psalms, addChapter(psalms, "1", "첫째", 0), {"a", "b", " \t\n"});
        addParas(psalms, addChapter(psalms, "2", "둘째", 1), {"c"});
        hymns = addBook("hy", "Hymns", "찬송");
        addParas(hymns, addChapter(hymns, "h1", "", 0), {"x", "y", "z"});
        // Has no paragraphs at all, for the check that a chapter without cells is left out of the
        // options.
        addChapter(hymns, "h0", "빈 장", 1);
        songs1 = addBook("s1", "Songs", "노래");
        addParas(songs1, addChapter(songs1, "1", "장", 0), {"s"});
        songs2 = addBook("s2", "Songs", "노래");
        // The text counts as one cell of the book, yet there is no chapter to choose it by.
        addParas(songs2, QVariant(), {"no chapter"});
        empty = addBook("em", "Empty", "빈 책");
        addParas(empty, addChapter(empty, "1", "장", 0), {"", "  "});
        lost = addBook("lo", "Lost", "잃은 책");
        addParas(lost, addChapter(lost, "1", "장", 0), {"l"});
        LibraryTreeRepository& tree = LibraryTreeRepository::instance();
        tree.ensureInitialized();
        // Drops any place these two already have, so that Shelf and Other are their only folders.
        // Otherwise the folder counts of 2 and 1, and the four rows found for "hymn", would not
        // hold.
        tree.removeAllLinksForBook(hymns);
        tree.removeAllLinksForBook(psalms);
        shelf = folder(LibraryTreeRepository::rootId, "Shelf");
        other = folder(LibraryTreeRepository::rootId, "Other");
        tree.linkBookToNode(hymns, shelf);
        tree.linkBookToNode(psalms, shelf);
        tree.linkBookToNode(hymns, other);
        tree.trashAllLinksForBook(lost);
        // Goes straight to the user store instead of through the dialogs; the reload after it
        // makes the shared book list agree with the store.
        takenUid = SrUserStore::addBook(*db, psalms);
        ScriptureResearch::instance().loadUserBooks();
        store().addFolder("Research", "");
        // Waiting for the write means a test starts with nothing pending, so a later
        // writePending() check speaks about the flow and not about this setup.
        awaitTask(store().flush());
    }
    // Needs the fake credential store to be installed already, since the cast result is used at
    // once. The key is seeded before the settings load. The URL points at the local machine, so no
    // request could reach a real service. Tests that skip this call see the "no engine" state.
    void engineReady() {
        auto* creds = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
        creds->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(QStringLiteral("http://127.0.0.1:9/v1/chat/completions"));
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        revisionRules().ensure();
        srSetCardEngine(QStringLiteral("primary"));
    }
    // Starts the flow over the page; the first dialog once shown.
    SrAddBookList* start(bool* done, std::optional<QString>* error = nullptr) {
        // The lambda captures nothing and takes its state as parameters, because parameters are
        // copied into the coroutine frame while captures would die with the lambda when start()
        // returns. The pointers must stay valid until the flow ends.
        auto run = [](QWidget* p, bool* d, std::optional<QString>* err) -> QCoro::Task<> {
            try {
                co_await showSrAddBook(p);
            } catch (const std::exception& e) {
                // done is set after a failure too, so it tells that the flow ended, not that it
                // succeeded; a caller that cares passes error.
                if (err) *err = SnackBarHost::messageFor(e);
            }
            *d = true;
        };
        // The task runs at once up to its first wait and continues after t is destroyed, which is
        // why the end is signalled through done.
        auto t = run(&page, done, error);
        Q_UNUSED(t);
        return waitFor<SrAddBookList>();
    }
    // Finds only tiles that exist and are visible at this moment, so the wanted row must be
    // scrolled into view first; otherwise the result is null.
    QWidget* tileOf(SrAddBookList* d, const char* name, const QString& prop, const QVariant& value) {
        for (QWidget* w : d->list()->findChildren<QWidget*>(name))
            if (w->property(prop.toUtf8()) == value && w->isVisible()) return w;
        return nullptr;
    }
    qint64 bookIdAt(SrAddBookList* d, int row) {
        // The comma expression scrolls first, so that the row has a widget when it is asked for.
        // No widget gives -1, and a cell without the property gives 0.
        QWidget* cell = (d->list()->scrollToRow(row, 0.5), d->list()->cellWidget(row));
        return cell ? cell->property("bookId").toLongLong() : -1;
    }
    // Opening or closing a folder shifts the rows below it, so tests look the index up again
    // before each tap instead of keeping it. Returns -1 for a folder that is not listed.
    int folderRow(SrAddBookList* d, const QString& id) {
        for (int i = 0; i < d->rows().size(); ++i)
            if (d->rows()[i].isFolder && d->rows()[i].folder.id == id) return i;
        return -1;
    }
    static QString lineOf(QWidget* tile) {
        auto* l = tile->findChild<QLabel*>("srAddBookLine");
        return l ? l->text() : QString();
    }

    std::shared_ptr<AppDatabase> db;
    // These stay 0 until library() has run.
    qint64 psalms = 0, hymns = 0, songs1 = 0, songs2 = 0, empty = 0, lost = 0;
    QString shelf, other, takenUid;
};

TEST_F(SrAddBookTest, ReadingTheLibraryCountsOnlyParagraphsWithText) {
    library();
    // A book with empty code and titles must still be read, with its one real paragraph counted
    // and the line of white space ignored.
    const qint64 odd = addBook("", "", "");
    addParas(odd, addChapter(odd, "", "", 0), {"text", "\r\n\t "});
    // Path parts, a control character and 300 further letters in the code must not keep the book
    // from being listed.
    const qint64 slashes = addBook("../a/b\u0001" + QString(300, 'x'), "Slash", "");
    addParas(slashes, QVariant(), {"q"});
    QHash<qint64, SrLibBook> byId;
    for (const SrLibBook& b : srLibBooks(*db)) byId.insert(b.id, b);
    struct Case {
        qint64 id;
        qint64 n;
        bool uid;
    };
    // Psalms gives 3 from 2 + 1 over its two chapters, and it alone has a uid because library()
    // took it in.
    for (const Case& c : {Case{psalms, 3, true}, Case{hymns, 3, false}, Case{empty, 0, false}, Case{songs2, 1, false},
                          Case{odd, 1, false}, Case{slashes, 1, false}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(byId.contains(c.id));
        EXPECT_EQ(byId[c.id].n, c.n);
        EXPECT_EQ(byId[c.id].uid.has_value(), c.uid);
    }
    EXPECT_EQ(byId[psalms].uid, takenUid);
    EXPECT_EQ(byId[odd].title(), QString());
    const QList<SrLibChapter> chapters = srLibChapters(*db, odd);
    ASSERT_EQ(chapters.size(), 1) << "a chapter without a code or order is still listed";
    EXPECT_EQ(chapters[0].code, QString());
    EXPECT_EQ(chapters[0].n, 1);
    EXPECT_TRUE(srLibChapters(*db, hymns).size() == 1) << "the chapter without cards is dropped";
    EXPECT_TRUE(srLibChapters(*db, songs2).isEmpty());
}

TEST_F(SrAddBookTest, TheFirstDialogShowsFoldersUnsortedAddedAndCopies) {
    library();
    bool done = false;
    SrAddBookList* d = start(&done);
    ASSERT_TRUE(d);
    // The Unsorted group holds the book only the trash holds; the empty book is nowhere.
    EXPECT_GE(folderRow(d, kSrUnsortedId), 0);
    EXPECT_EQ(d->rows()[folderRow(d, kSrUnsortedId)].count, 1);
    EXPECT_EQ(d->rows()[folderRow(d, shelf)].count, 2) << "the taken book counts";
    EXPECT_EQ(d->rows()[folderRow(d, other)].count, 1) << "a book in two folders counts in both";
    tapRow(d->list(), folderRow(d, shelf));
    QTRY_VERIFY_WITH_TIMEOUT(d->expanded().contains(shelf) && d->rows().size() > 4, 10000);
    // The two Songs copies were placed in a folder this test does not name, so the remaining
    // listed root folders are opened as well. Folders without a row, such as the trash, give -1
    // and are passed over.
    for (const LibraryNode& n : LibraryTreeRepository::instance().childrenOf(LibraryTreeRepository::rootId))
        if (const int row = folderRow(d, n.id); row >= 0 && n.id != shelf) {
            tapRow(d->list(), row);
            QTRY_VERIFY_WITH_TIMEOUT(d->rows()[folderRow(d, n.id)].open, 10000);
        }
    tapRow(d->list(), folderRow(d, kSrUnsortedId));
    QTRY_VERIFY_WITH_TIMEOUT(d->rows()[folderRow(d, kSrUnsortedId)].open, 10000);
    // tileOf() needs visible tiles, and the taps above may have left the list elsewhere; the event
    // pass lets the layout settle.
    d->list()->scrollToRow(0, 0);
    QCoreApplication::processEvents();
    QWidget* taken = tileOf(d, "srAddBook", "bookId", psalms);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->property("added").toBool());
    EXPECT_TRUE(taken->findChild<QLabel*>("srAddBookAdded"));
    EXPECT_EQ(lineOf(taken), "Psalms · English cells 3");
    // Tapping the taken book does nothing.
    QTest::mouseClick(taken, Qt::LeftButton, {}, QPoint(20, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->isVisible());
    QWidget* copy = tileOf(d, "srAddBook", "bookId", songs1);
    ASSERT_TRUE(copy);
    // Two books share the title, so the line adds code and row id, the only parts by which a user
    // can tell them apart.
    EXPECT_EQ(lineOf(copy), QStringLiteral("Songs · English cells 1 · s1 #%1 · same title — several copies").arg(songs1));
    shoot("sr_add_book_list_en.png");

    // A search opens everything and taps on folders do nothing; clearing it restores the state.
    const QSet<QString> before = d->expanded();
    d->searchField()->setText("hymn");
    EXPECT_EQ(d->rows().size(), 4) << "Shelf, Hymns, Other, Hymns";
    tapRow(d->list(), 0);
    QCoreApplication::processEvents();
    // The folders a search opens are not written to expanded(), so clearing the text can bring the
    // earlier view back unchanged.
    EXPECT_EQ(d->expanded(), before);
    d->searchField()->setText("");
    EXPECT_EQ(d->expanded(), before);
    d->searchField()->setText("nothing like this");
    EXPECT_TRUE(d->rows().isEmpty());
    EXPECT_TRUE(d->findChild<QLabel*>("srAddBookEmpty")->isVisible());
    shoot("sr_add_book_empty_en.png");
    click("srAddBookCancel");
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    EXPECT_FALSE(srAddedBook().value().has_value());
}

TEST_F(SrAddBookTest, KoreanShots) {
    library();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    bool done = false;
    SrAddBookList* d = start(&done);
    ASSERT_TRUE(d);
    for (const QString& id : {shelf, other, kSrUnsortedId}) {
        tapRow(d->list(), folderRow(d, id));
        QTRY_VERIFY_WITH_TIMEOUT(d->expanded().contains(id) && d->rows()[folderRow(d, id)].open, 10000);
    }
    shoot("sr_add_book_list_ko.png");
    d->searchField()->setText("없는 책");
    shoot("sr_add_book_empty_ko.png");
    d->searchField()->setText("찬송");
    // Row 0 is the first folder holding Hymns and row 1 is the book itself, found here by its
    // Korean title.
    tapRow(d->list(), 1);
    auto* o = waitFor<SrAddBookOptions>();
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->summary().contains(QStringLiteral("엔진 없음")));
    shoot("sr_add_book_options_no_engine_ko.png");
    click("srAddCancel");
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
}

TEST_F(SrAddBookTest, ChaptersFolderAndInstructionsAddTheBookWithTheAnalyseFlag) {
    library();
    engineReady();
    bool done = false;
    SrAddBookList* d = start(&done);
    ASSERT_TRUE(d);
    d->searchField()->setText("psalms 시편");
    EXPECT_TRUE(d->rows().isEmpty()) << "the search text is one piece";
    d->searchField()->setText("songs");
    ASSERT_EQ(d->rows().size(), 3) << "the folder they were placed in and both copies";
    // The order of two equal titles is not assumed: the id in row 1 decides which row holds the
    // copy without chapters.
    tapRow(d->list(), bookIdAt(d, 1) == songs2 ? 1 : 2);
    auto* second = waitFor<SrAddBookOptions>();
    ASSERT_TRUE(second);
    // The copy without chapters lists none: neither add button can be pressed.
    EXPECT_TRUE(second->findChildren<QCheckBox*>("srAddChapter").isEmpty());
    EXPECT_FALSE(second->addOnly()->isEnabled());
    EXPECT_FALSE(second->addAnalyse()->isEnabled());
    click("srAddCancel");
    // Cancelling the second dialog ends the whole flow instead of going back to the list.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    EXPECT_FALSE(srAddedBook().value().has_value());

    // Again, with Lost from the Unsorted group: two chapters? one; and Hymns for the chapter checks.
    const qint64 hymn2 = addBook("h2", "Hymns Two", "");
    addParas(hymn2, addChapter(hymn2, "a", "가", 0), {"1", "2"});
    addParas(hymn2, addChapter(hymn2, "b", "나", 1), {"3"});
    done = false;
    std::optional<QString> error;
    d = start(&done, &error);
    ASSERT_TRUE(d) << error.value_or("no error").toStdString() << done << page.findChildren<SrAddBookList*>().size();
    d->searchField()->setText("hymns two");
    ASSERT_EQ(d->rows().size(), 2) << "a new book is placed on opening";
    tapRow(d->list(), 1);
    second = waitFor<SrAddBookOptions>();
    ASSERT_TRUE(second);
    const QList<QCheckBox*> checks = second->findChildren<QCheckBox*>("srAddChapter");
    ASSERT_EQ(checks.size(), 2);
    // The label takes the Korean chapter title although the interface is English, followed by the
    // number of cells.
    EXPECT_EQ(checks[0]->text(), "가 · 2");
    EXPECT_TRUE(second->summary().startsWith("Cells 3 · Engine: ")) << second->summary().toStdString();
    EXPECT_TRUE(second->summary().endsWith("test-model · Estimate: no price"));
    EXPECT_TRUE(second->addAnalyse()->isEnabled());
    shoot("sr_add_book_options_en.png");
    // Unticking chapter a takes away its 2 cells and leaves the 1 of chapter b.
    checks[0]->click();
    EXPECT_TRUE(second->summary().startsWith("Cells 1 · "));
    click("srAddNone");
    EXPECT_TRUE(second->summary().startsWith("Cells 0 · "));
    EXPECT_FALSE(second->addOnly()->isEnabled());
    EXPECT_FALSE(second->addAnalyse()->isEnabled());
    click("srAddAll");
    EXPECT_TRUE(second->summary().startsWith("Cells 3 · "));
    // After "all" both are ticked again, so this leaves chapter a alone for the addition.
    checks[1]->click();
    EXPECT_EQ(second->selected(), QSet<QString>({"a"}));
    // Index 1 is the Research folder from library(), as the folderOf() check further down
    // confirms.
    second->folderBox()->setCurrentIndex(1);
    const QString instructions = QStringLiteral("Plain style.\nNo people.");
    // The outer spaces and the final line break must be trimmed, while the break between the two
    // sentences has to survive.
    second->findChild<QPlainTextEdit*>("srAddInstructions")->setPlainText("  " + instructions + "\n");
    click("srAddAnalyse");
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    const std::optional<SrAdded> added = srAddedBook().value();
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->analyse);
    // localOf() leads from the research uid back to the library row, proving that the right book
    // was taken and not one with a similar title.
    EXPECT_EQ(KqzBridge::localOf(*db, "book", added->bookUid), QString::number(hymn2));
    EXPECT_EQ(SrUserStore::cells(*db, added->bookUid).size(), 2) << "chapter a only";
    EXPECT_EQ(srBookInstructions(added->bookUid), instructions);
    EXPECT_EQ(store().folderOf(added->bookUid), store().folders().first().id);
    EXPECT_FALSE(store().writePending()) << "the tree was written";
    EXPECT_TRUE(std::any_of(ScriptureResearch::instance().userBooks().cbegin(), ScriptureResearch::instance().userBooks().cend(),
                            [&](const SrBook& b) { return b.bookUid == added->bookUid; }));
}

TEST_F(SrAddBookTest, TheOpeningQueryRunsOffTheUiThreadAndAGoneScreenStopsIt) {
    library();
    auto* screen = new QWidget(&page);
    screen->resize(800, 600);
    screen->show();
    bool done = false;
    // Nothing is caught here, so done becomes true only if the flow returns normally after its
    // parent widget has gone.
    auto run = [](QWidget* p, bool* d) -> QCoro::Task<> {
        co_await showSrAddBook(p);
        *d = true;
    };
    // Every worker is held, so the query cannot end before the screen goes.
    HeldPool pool;
    auto t = run(screen, &done);
    Q_UNUSED(t);
    // The call came back while the query waits for a worker: nothing is shown yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_FALSE(page.findChild<SrAddBookList*>());
    // The order matters: the screen must go while the query is still held, so that the flow
    // resumes with its parent already destroyed.
    delete screen;
    pool.release();
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    EXPECT_FALSE(page.findChild<SrAddBookList*>());
    // The one remaining book is Psalms, which library() took in.
    EXPECT_EQ(SrUserStore::books(*db).size(), 1);
}

TEST_F(SrAddBookTest, TheEditorsAddFromLibraryOpensTheDialogAndItsErrorReachesTheScreen) {
    library();
    bool closed = false;
    auto run = [](QWidget* p, bool* d) -> QCoro::Task<> {
        co_await showBookTreeEditor(p, ScriptureResearch::instance().books(), [](const SrBook& b) { return b.titleEn; });
        *d = true;
    };
    auto t = run(&page, &closed);
    Q_UNUSED(t);
    ASSERT_TRUE(waitFor<BtEditor>());
    click("btAddFromLibrary");
    SrAddBookList* d = waitFor<SrAddBookList>();
    ASSERT_TRUE(d);
    d->searchField()->setText("lost");
    // The Unsorted row and the book below it, as Lost has no place outside the trash.
    ASSERT_EQ(d->rows().size(), 2);
    tapRow(d->list(), 1);
    auto* second = waitFor<SrAddBookOptions>();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->addAnalyse()->isEnabled()) << "no engine";
    // The book goes while the dialog is open: the store's refusal reaches the screen, nothing is kept.
    db->sql().exec("DELETE FROM paragraphs WHERE book_id = ?", {lost});
    db->sql().exec("DELETE FROM chapters WHERE book_id = ?", {lost});
    db->sql().exec("DELETE FROM books WHERE id = ?", {lost});
    // Adding without analysis needs no engine, so this button works where the other one is
    // disabled.
    click("srAddOnly");
    // The lambda has no catch, so closed turning true shows that the editor dealt with the error
    // itself and its task still ended normally.
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    auto* bar = page.findChild<TimedSnackBar*>();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->message().isEmpty());
    EXPECT_FALSE(srAddedBook().value().has_value());
    EXPECT_EQ(SrUserStore::books(*db).size(), 1);
}

TEST_F(SrAddBookTest, TheAdditionKeepsLongInstructionsAndAFailingStepStopsTheRest) {
    library();
    const QString folderId = store().folders().first().id;
    // 1 << 20 is 1048576 characters, and this one takes three bytes in UTF-8, so about 3 MB must
    // come back unchanged.
    const QString instructions = QString(1 << 20, QChar(u'말'));
    // The single spaces around the text are there to be trimmed. The longer waiting time allows
    // for the size of the write.
    const QString uid = awaitTask(srAddLibraryBook({hymns, {"h1"}, folderId, " " + instructions + " ", false}), 30000);
    EXPECT_EQ(srBookInstructions(uid), instructions);
    EXPECT_EQ(store().folderOf(uid), folderId);
    EXPECT_EQ(srAddedBook().value(), (SrAdded{uid, false}));

    // The preference write fails: the book is in the user store, but it is neither placed nor announced.
    srAddedBook().set(std::nullopt);
    // Swapped in only after the first addition, so the failure hits the second one alone.
    Preferences::setInstance(std::make_unique<FailingPreferences>());
    EXPECT_THROW(awaitTask(srAddLibraryBook({songs1, {"1"}, folderId, "x", true})), std::runtime_error);
    // Working preferences return before the checks, so that neither these nor the teardown run
    // into the failing ones.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    // A uid for the book shows that the first step stayed in place: a later failure stops the
    // addition but does not roll it back.
    const std::optional<QString> songsUid = KqzBridge::uidOf(*db, "book", songs1);
    ASSERT_TRUE(songsUid);
    EXPECT_TRUE(store().folderOf(*songsUid).isEmpty());
    EXPECT_FALSE(srAddedBook().value().has_value());
}

} // namespace
} // namespace zelvora::test
