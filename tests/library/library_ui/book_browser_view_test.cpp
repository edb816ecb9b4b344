/*
 * Runs the library browser in a real window over a small seeded library and checks what it lists,
 * counts, opens, selects and accepts by drag. The fixture fills the database before a browser
 * exists, so a test can add its own folders and books first and then call the helper that builds
 * the window. The operations handed to the browser are recorders: a click or drop ends as an entry
 * in a list that the test compares. Ordinary rows are painted by a list view and are not widgets,
 * so they are found through the browser_items helpers, while buttons, labels and special rows are
 * looked up by object name. The folder path and the layout are static state that outlives a
 * browser, which is why they are reset before each test.
 */
#include "library/library_ui/browser_items.h"
#include "library/library_ui/library_ui_fixture.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "services/library/book_icon_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_actions.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/gestures/folder_reorder_drag.h"
#include "ui/library/gem_bookmark_row.h"
#include "ui/library/library_card.h"
#include "ui/library/library_look.h"
#include "ui/library/library_list_view.h"
#include "ui/common/plain_screen_page.h"
#include "ui/home/edge_swipe_back.h"
#include "shell/ui_common/await_helpers.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QCoroTimer>
#include <QScrollArea>
#include <QUrl>
#include <QWheelEvent>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The browser over a library with a folder that holds a sub-folder, a plain file and two books.
class BrowserView : public LibraryUi {
  protected:
    // Builds the library without a browser. Shelf directly holds Inner, One, Two and notes.txt,
    // and Inner holds Deep, so the sub-tree of Shelf has four items when folders are left out. The
    // count tests rely on these numbers.
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        shelf = folder(Repo::rootId, QStringLiteral("Shelf"));
        inner = folder(shelf, QStringLiteral("Inner"));
        one = book(QStringLiteral("One"));
        two = book(QStringLiteral("Two"));
        deep = book(QStringLiteral("Deep"));
        repo().linkBookToNode(one, shelf);
        repo().linkBookToNode(two, shelf);
        repo().linkBookToNode(deep, inner);
        // The 2048 bytes are what the size text is checked against later: 2048 / 1024 gives "2KB".
        fileId = repo().addFileToNode(shelf, source(QStringLiteral("notes.txt"), QByteArray(2048, 'x')))->id;
    }
    // The browser goes first and its pending events are run while the library is still up, so
    // nothing left in the queue reaches for a repository that has been taken down.
    void TearDown() override {
        browser.reset();
        drainEvents();
        forgetResearch();
        LibraryOps::TearDown();
    }

    // Writes straight to the books table and links the book to no folder; callers do that with
    // linkBookToNode(). The code is the title in lower case, so "One" gets the code "one", which
    // the research test matches on. An empty pdf is stored as NULL, not as an empty string.
    qint64 book(const QString& title, const QString& pdf = QString()) {
        return sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index, pdf_path) "
                                           "VALUES (?, ?, ?, 0, ?)"),
                            {title.toLower(), title, QString(), pdf.isEmpty() ? QVariant() : QVariant(pdf)});
    }

    // Creates the browser with recording operations and waits until its window is exposed, since
    // visibility and row positions mean little before that. The default width of 900 is well above
    // the 520 at which the header shows all its buttons. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void show(QSize size = QSize(900, 700)) {
        BookBrowserOps ops;
        ops.openBook = [this](const Book& b) { opened << b.id; };
        ops.importFiles = [this](const QString& id) { calls << QStringLiteral("files:") + id; };
        ops.importBook = [this](const QString& id) { calls << QStringLiteral("book:") + id; };
        // Keeps the number of paths, not the paths: one file dropped on Shelf is logged as
        // "drop:", the id of Shelf and ":1".
        ops.dropFiles = [this](const QStringList& paths, const QString& id) {
            calls << QStringLiteral("drop:") + id + QLatin1Char(':') + QString::number(paths.size());
        };
        ops.openSmartSearch = [this] { calls << QStringLiteral("search"); };
        ops.openWritings = [this] { calls << QStringLiteral("writings"); };
        // The call is logged before the wait, so a test sees it at once. The 30 milliseconds keep
        // the task unfinished for a while, which gives the tests a time in which refreshing() is
        // true and a second request can be turned away.
        ops.refresh = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("refresh");
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        };
        browser = std::make_unique<BookBrowser>(ops);
        browser->resize(size);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        drainEvents();
    }

    // Object names of the visible rows or tiles in the body, top to bottom and left to right.
    QStringList bodyOrder() const {
        // Lets pending rebuilds finish first, so that the order read is that of the current rows
        // and not of ones about to be replaced.
        drainEvents();
        QList<QPair<QPoint, QString>> found;
        // Special rows are widgets of their own and are gathered here; the painted entries come
        // from listRows() below. Both positions are in the browser's coordinates, as otherwise the
        // two groups could not be sorted together.
        for (auto* card : browser->body()->findChildren<LibraryCard*>())
            if (card->isVisible() && card->objectName().startsWith(QLatin1String("lib")))
                found.append({card->mapTo(browser.get(), QPoint()), card->objectName()});
        for (const auto& [box, name] : browser_items::listRows(browser.get(), browser_items::Rows::withEntries))
            found.append({box.topLeft(), name});
        // Rows sort by their top edge, and entries with the same top by their left edge. Tiles at
        // (0, 100), (200, 100) and (0, 250) thus come out in reading order.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
        });
        QStringList out;
        for (const auto& f : found)
            out << f.second;
        return out;
    }
    // Gives the first shown widget that has both the name and the type T, or null. The type
    // matters: "libSearch" is a QToolButton in a narrow window and a QPushButton in a wide one.
    // Hidden widgets of the same name are passed over, also those hidden through a parent.
    template <class T = QWidget> T* visible(const QString& name) const {
        drainEvents();
        for (T* w : browser->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static QString bookName(qint64 id) { return QStringLiteral("libBook-") + QString::number(id); }
    // Taken from the present layout, so a point has to be asked for again after a folder opens or
    // the rows move.
    QPoint centre(const QString& folderId) const { return browser_items::centre(browser.get(), browser_items::folderName(folderId)); }

    QString shelf, inner, fileId;
    qint64 one = 0, two = 0, deep = 0;
    // Empty until show() runs; the lookup helpers above dereference it without a check, so they
    // can be used only after that.
    std::unique_ptr<BookBrowser> browser;
    QList<qint64> opened;
    // What the browser asked for, in order, with the target folder's id after the colon where
    // there is one.
    QStringList calls;
};

TEST_F(BrowserView, TheTopLevelHidesTheFixedFoldersAndPutsTheTrashLast) {
    // The trash first by order index still comes last.
    sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = -5 WHERE id = ?"), {Repo::trashId});
    // The UPDATE went past the repository, which has to read the nodes again to know the new
    // order.
    repo().reload();
    show();
    QStringList ids;
    for (const LibraryNode& n : browser->viewFolders())
        ids << n.id;
    for (const QString& hidden : {Repo::defaultId, Repo::mediaId, Repo::researchId, Repo::mindmapsId})
        EXPECT_FALSE(ids.contains(hidden)) << hidden.toStdString();
    // Calling last() on an empty list is not allowed, so the test stops here if nothing is listed.
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.last(), Repo::trashId);
    EXPECT_TRUE(ids.contains(shelf));
    EXPECT_EQ(browser->findChild<QLabel*>(QStringLiteral("libTitle"))->text(), text("wqmLibrary"));
}

// The default folder is where a first start puts its books: the top level lists it, under its display title,
// as soon as it or a folder below it holds something; the other fixed folders stay hidden whatever they hold.
TEST_F(BrowserView, TheTopLevelListsTheDefaultFolderOnceItHoldsSomething) {
    // Reads the folders afresh at each call, since the same question is asked at the top, inside
    // the default folder and after it is emptied.
    const auto listed = [this] {
        QStringList ids;
        for (const LibraryNode& n : browser->viewFolders())
            ids << n.id;
        return ids;
    };
    // The book lies one level below the default folder, which itself holds only this sub-folder.
    // The test thereby covers a folder that counts as filled through its sub-tree.
    const QString below = folder(Repo::defaultId, QStringLiteral("Bilingual"));
    const qint64 held = book(QStringLiteral("Held"));
    repo().linkBookToNode(held, below);
    // These folders get a book each so that their absence from the top level can't be put down to
    // their being empty.
    for (const QString& other : {Repo::mediaId, Repo::researchId, Repo::mindmapsId})
        repo().linkBookToNode(book(QStringLiteral("In ") + other), other);
    show();
    QStringList ids = listed();
    EXPECT_TRUE(ids.contains(Repo::defaultId)) << "a sub-folder holds a book";
    for (const QString& hidden : {Repo::mediaId, Repo::researchId, Repo::mindmapsId})
        EXPECT_FALSE(ids.contains(hidden)) << hidden.toStdString();
    EXPECT_EQ(ids.last(), Repo::trashId);
    const QString card = browser_items::folderName(Repo::defaultId);
    const int cardRow = browser_items::listRow(browser.get(), card);
    ASSERT_GE(cardRow, 0);
    // The row is painted, so its title and its count are asked of the delegate instead of being
    // read from a label.
    const LibraryCard::Painted look = browser->listView()->rowDelegate()->folderLook(browser->rowModel()->row(cardRow));
    EXPECT_EQ(look.title, text("folderMyBooks"));
    // The one book in the sub-folder is counted; the sub-folder is not, or this would be 2.
    EXPECT_EQ(look.trailing, QStringLiteral("1"));
    browser->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("library_root_default_folder.png")));

    // Opened, it leads to its sub-folder and so to the book.
    browser_items::click(browser.get(), card);
    ASSERT_EQ(browser->curId(), Repo::defaultId);
    ids = listed();
    EXPECT_EQ(ids, QStringList{below});

    // Emptied, it leaves the top level again.
    ASSERT_TRUE(repo().moveFolder(below, Repo::rootId));
    browser->goFolder(Repo::rootId);
    EXPECT_FALSE(listed().contains(Repo::defaultId));
}

TEST_F(BrowserView, InAListFilesComeBeforeBooksAndInTilesAfter) {
    show();
    browser->goFolder(shelf);
    // The order here is the book-list row, folders, files, books. The tiles below put the same
    // file after the books.
    EXPECT_EQ(bodyOrder(), (QStringList{QStringLiteral("libRow-bookList"), QStringLiteral("libFolder-") + inner,
                                        QStringLiteral("libFile-") + fileId, bookName(one), bookName(two)}));
    browser->setTiles(true);
    EXPECT_EQ(bodyOrder(), (QStringList{QStringLiteral("libFolder-") + inner, bookName(one), bookName(two),
                                        QStringLiteral("libFile-") + fileId}))
        << "no book-list row among the tiles";
    // Read from the row's data, so this checks the byte count that the row carries and the
    // formatter, not the painted text.
    const std::optional<LibraryRow> file = browser_items::listed(browser.get(), QStringLiteral("libFile-") + fileId);
    ASSERT_TRUE(file);
    EXPECT_EQ(LibraryLook::fileSizeText(file->file.bytes), QStringLiteral("2KB"));
}

TEST_F(BrowserView, TheTopLevelListLeadsToTheSpecialRowsBeforeTheFolders) {
    show();
    const QStringList order = bodyOrder();
    // No extra database here: their block stays empty.
    const QStringList special{QStringLiteral("libRow-bookList"), QStringLiteral("libRow-writings"),
                              QStringLiteral("libRow-gems")};
    // Only the start of the list is compared, as folders follow; the length is checked first so
    // that a short list fails clearly.
    ASSERT_GE(order.size(), special.size());
    EXPECT_EQ(order.mid(0, special.size()), special) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(order.contains(QStringLiteral("libRow-study"))) << "the study row is for a Korean UI";
}

TEST_F(BrowserView, CountsTakeInTheWholeSubTreeAndTheTopLevelTheTrashToo) {
    show();
    // Inner is not counted itself, only Deep inside it: One, Two, notes.txt and Deep make 4.
    EXPECT_EQ(browser->countOf(shelf), 4) << "two books and a file here, one book below";
    browser->goFolder(shelf);
    EXPECT_EQ(browser->headerCount(), 4);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libCount"))->text(),
              text("wqmNBooks").replace(QStringLiteral("{n}"), QStringLiteral("4")));
    // A folder holding two books goes into the trash: three items there.
    const QString bin = folder(Repo::rootId, QStringLiteral("Bin"));
    const qint64 x = book(QStringLiteral("X")), y = book(QStringLiteral("Y"));
    repo().linkBookToNode(x, bin);
    repo().linkBookToNode(y, bin);
    ASSERT_TRUE(repo().moveFolder(bin, Repo::trashId));
    browser->goFolder(Repo::rootId);
    // The trash counts the folder as an item too: Bin, X and Y make 3, whereas countOf() leaves
    // folders out.
    EXPECT_EQ(browser->trashCount(), 3);
    // Four items under Shelf plus X and Y, now below the trash, make 6. The trash hangs under the
    // root, so moving Bin there does not lower this number.
    EXPECT_EQ(browser->countOf(Repo::rootId), 6) << "the root's sub-tree takes in the trash's books as well";
    // The header counts what the top level lists, the fixed entries aside.
    QStringList listed = bodyOrder().filter(QRegularExpression(QStringLiteral("^lib(Folder|Book|File)-")));
    EXPECT_TRUE(listed.contains(QStringLiteral("libFolder-") + shelf));
    EXPECT_TRUE(listed.contains(QStringLiteral("libFolder-") + Repo::trashId));
    EXPECT_EQ(browser->headerCount(), listed.size()) << listed.join(u' ').toStdString();
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libCount"))->text(),
              text("wqmNBooks").replace(QStringLiteral("{n}"), QString::number(listed.size())));
    browser->goFolder(Repo::trashId);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libTrashCount"))->text(),
              text("folderTrash") + QStringLiteral(" · 3"));
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("libTrashRestoreAll"))->isEnabled());
    EXPECT_FALSE(bodyOrder().contains(QStringLiteral("libRow-bookList"))) << "no book-list row in the trash";
    // The button is looked up anew for each use, because a rebuild of the bar may replace the
    // widget.
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libTrashRestoreAll")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(browser->trashCount(), 0);
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("libEmpty"))) << "an empty trash shows the text";
    EXPECT_TRUE(visible(QStringLiteral("libTrashBar"))) << "under the trash bar";
    EXPECT_FALSE(visible<QToolButton>(QStringLiteral("libTrashRestoreAll"))->isEnabled());
}

TEST_F(BrowserView, AnEmptyFolderShowsTheEmptyTextAndNoSpecialRows) {
    const QString empty = folder(Repo::rootId, QStringLiteral("Empty"));
    show();
    browser->goFolder(empty);
    ASSERT_TRUE(visible<QLabel>(QStringLiteral("libEmpty")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libEmpty"))->text(), text("wqmEmpty"));
    // The book-list row is missing as well, although a folder with content shows it at the top of
    // its list.
    EXPECT_TRUE(bodyOrder().isEmpty());
}

TEST_F(BrowserView, GoFolderBuildsThePathAndAnUnknownIdShowsTheTop) {
    show();
    // Jumps two levels down in one call; the browser has to work out the folders in between by
    // itself.
    browser->goFolder(inner);
    // The root is not part of the stack: for Inner it holds Shelf and Inner, and at the top it is
    // empty of folders to go back to.
    ASSERT_EQ(BookBrowser::stack().size(), 2);
    EXPECT_EQ(BookBrowser::stack()[0].id, shelf);
    EXPECT_EQ(browser->curId(), inner);
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libBack")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(browser->curId(), shelf);
    // The edge swipe goes one folder up, only inside a folder and outside selection mode.
    auto* swipe = browser->findChild<EdgeSwipeBack*>();
    ASSERT_TRUE(swipe);
    EXPECT_TRUE(swipe->options().enabled);
    EXPECT_EQ(swipe->options().minStartX, 40);
    EXPECT_EQ(swipe->options().edgeFraction, 0.6);
    EXPECT_EQ(swipe->options().minDistance, 80);
    // Selection mode alone must switch the swipe off here, as the browser is still inside Shelf
    // and could go up.
    browser->selectBooks({one});
    EXPECT_FALSE(swipe->options().enabled);
    browser->exitSelection();
    // The callback is called directly, so the step from Shelf to the top is tested without
    // imitating the gesture.
    swipe->options().onBack();
    EXPECT_EQ(browser->curId(), Repo::rootId);
    EXPECT_FALSE(swipe->options().enabled) << "nothing above the top";
    browser->goFolder(QStringLiteral("node-gone"));
    EXPECT_EQ(browser->curId(), Repo::rootId);
    EXPECT_FALSE(visible(QStringLiteral("libBack")));
}

TEST_F(BrowserView, AFolderDeletedWhileOpenSendsTheBrowserToItsNearestAncestor) {
    show();
    browser->goFolder(inner);
    // The browser is not told by the test; it has to learn of the deletion from the repository and
    // drop the lost folder from its path.
    repo().deleteFolder(inner);
    drainEvents();
    EXPECT_EQ(browser->curId(), shelf);
    // Now the open folder is a direct child of the root, so the nearest ancestor left is the top
    // itself.
    repo().deleteFolder(shelf);
    drainEvents();
    EXPECT_EQ(browser->curId(), Repo::rootId);
}

TEST_F(BrowserView, ThePlaceAndTheLayoutOutliveTheBrowser) {
    show();
    browser->goFolder(shelf);
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libLayout")), Qt::LeftButton);
    drainEvents();
    // Asked of the class, not of the object: the layout is shared state, and so is the path.
    EXPECT_TRUE(BookBrowser::tiles());
    const QRect tile = browser_items::rowBox(browser.get(), bookName(one));
    ASSERT_FALSE(tile.isEmpty());
    // The click lands in the middle of the tile's width and 8 pixels above its lower edge, worked
    // out from the box since a tile's size differs from that of a row.
    browser_items::click(browser.get(), bookName(one), {}, QPoint(tile.width() / 2, tile.height() - 8));
    EXPECT_EQ(opened, QList<qint64>{one});
    // The old browser is fully gone before the next is built, so whatever the new one shows can
    // only come from the state kept outside the widget.
    browser.reset();
    drainEvents();
    show();
    EXPECT_EQ(browser->curId(), shelf);
    EXPECT_TRUE(browser->findChild<QWidget*>(QStringLiteral("libTiles")));
}

TEST_F(BrowserView, ANarrowWindowMovesCountLayoutAndImportsIntoTheMoreMenu) {
    // One pixel below the switch: 519 gives the narrow header, and 520 further down gives the wide
    // one.
    show(QSize(519, 700));
    browser->goFolder(shelf);
    for (const char* name : {"libCount", "libLayout", "libImportFile", "libImportBook"})
        EXPECT_FALSE(visible(QString::fromLatin1(name))) << name;
    auto* search = visible<QToolButton>(QStringLiteral("libSearch"));
    ASSERT_TRUE(search) << "an icon button";
    auto* more = visible<QToolButton>(QStringLiteral("libMore"));
    ASSERT_TRUE(more && more->menu());
    QStringList entries;
    for (QAction* a : more->menu()->actions())
        entries << a->data().toString();
    // The first entry carries no data and is disabled, as it only shows the count. The order
    // matters below, where entries 2 and 3 are triggered by their index.
    EXPECT_EQ(entries, (QStringList{QString(), QStringLiteral("tile"), QStringLiteral("file"), QStringLiteral("book")}));
    EXPECT_FALSE(more->menu()->actions().first()->isEnabled());
    more->menu()->actions()[2]->trigger();
    more->menu()->actions()[3]->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("files:") + shelf, QStringLiteral("book:") + shelf}));

    // Resizing the same window must swap the header in both parts: the moved buttons return and
    // the menu goes.
    browser->resize(520, 700);
    drainEvents();
    EXPECT_TRUE(visible(QStringLiteral("libCount")));
    EXPECT_FALSE(visible(QStringLiteral("libMore")));
    auto* wide = visible<QPushButton>(QStringLiteral("libSearch"));
    ASSERT_TRUE(wide) << "the outlined button";
    QTest::mouseClick(wide, Qt::LeftButton);
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libImportFile")), Qt::LeftButton);
    // The first two entries were logged through the menu, so the comparison starts at the third.
    EXPECT_EQ(calls.mid(2), (QStringList{QStringLiteral("search"), QStringLiteral("files:") + shelf}));
}

using browser_items::DesktopDrag;

// Follows one drag down two levels. Both folders open only because the drag rests on them, and the
// drop has to reach Inner while the browser then returns to the top.
TEST_F(BrowserView, FilesRestingOverFoldersOpenThemAndTheDropGoesToTheLastOpened) {
    show();
    DesktopDrag drag(browser.get());
    ASSERT_TRUE(drag.enter());
    EXPECT_TRUE(browser->dropActive());
    EXPECT_TRUE(visible(QStringLiteral("libDropOverlay")));
    drag.over(centre(shelf));
    EXPECT_EQ(browser->hoverFolderId(), shelf);
    EXPECT_TRUE(browser_items::hovered(browser.get(), shelf));
    // The folder opens from a timer, so the event loop has to run; the 15 seconds are a limit for
    // slow machines, not the expected wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->curId() == shelf; }, 15000));
    // The position of Inner can be asked for only now, since its row does not exist until Shelf is
    // open.
    drag.over(centre(inner));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->curId() == inner; }, 15000));
    drag.drop();
    EXPECT_EQ(calls, QStringList{QStringLiteral("drop:") + inner + QStringLiteral(":1")});
    EXPECT_EQ(browser->curId(), Repo::rootId) << "back where the drag began";
    EXPECT_FALSE(browser->dropActive());
    EXPECT_FALSE(visible(QStringLiteral("libDropOverlay")));
}

// Resting on a row marks it, but the target stays the folder on show until that row has opened. A
// drop before the delay is up thus goes to Shelf, not to Inner under the pointer.
TEST_F(BrowserView, AQuickDropOverARowGoesToTheFolderShown) {
    show();
    browser->goFolder(shelf);
    DesktopDrag drag(browser.get());
    ASSERT_TRUE(drag.enter());
    const QPoint row = centre(inner);
    drag.over(row);
    EXPECT_EQ(browser->hoverFolderId(), inner);
    drag.drop(row);
    EXPECT_EQ(calls, QStringList{QStringLiteral("drop:") + shelf + QStringLiteral(":1")});
    EXPECT_FALSE(browser->hoverFolderId());
    // No folder was opened during this drag, so returning to its start leaves Shelf open.
    EXPECT_EQ(browser->curId(), shelf);
}

// Compares the time left on one timer before and after a move to another row, so no fixed wait has
// to be guessed.
TEST_F(BrowserView, MovingOnBeforeTheDelayRestartsItAndTheTrashNeverOpens) {
    const QString other = folder(Repo::rootId, QStringLiteral("Other"));
    show();
    DesktopDrag drag(browser.get());
    ASSERT_TRUE(drag.enter());
    auto* spring = browser->findChild<QTimer*>(QStringLiteral("libSpringTimer"));
    ASSERT_TRUE(spring);
    drag.over(centre(shelf));
    ASSERT_TRUE(spring->isActive());
    // Let some of the delay pass, read what is left before and after the move: a restart shows as
    // more time left, however slow the machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spring->remainingTime() < BookBrowser::kSpringOpenMs - 100; }, 15000));
    const int before = spring->remainingTime();
    // A stopped QTimer reports -1, which would also satisfy the wait above. Still being at the top
    // shows that the first folder has not opened in the meantime.
    ASSERT_EQ(browser->curId(), Repo::rootId);
    drag.over(centre(other));
    // Before the move less than the full delay minus 100 ms was left. Had the timer merely run on,
    // the value could not have grown.
    EXPECT_GT(spring->remainingTime(), before) << "the wait started anew over the second row";
    EXPECT_EQ(browser->hoverFolderId(), other);
    // The trash clears the pending folder instead of replacing it, so the timer that ran for the
    // other row must stop as well.
    drag.over(centre(Repo::trashId));
    EXPECT_FALSE(browser->hoverFolderId());
    EXPECT_FALSE(spring->isActive()) << "nothing is pending over the trash";
    EXPECT_EQ(browser->curId(), Repo::rootId);
}

// A drag that crosses the window's edge may come straight back, so leaving starts a timer instead
// of ending the drag. The test leaves twice: once with a return in time, once without.
TEST_F(BrowserView, LeavingBrieflyKeepsTheOpenedFoldersLeavingLongerReturnsToTheStart) {
    show();
    DesktopDrag drag(browser.get());
    ASSERT_TRUE(drag.enter());
    auto* leaving = browser->findChild<QTimer*>(QStringLiteral("libLeaveTimer"));
    ASSERT_TRUE(leaving);
    drag.over(centre(shelf));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->curId() == shelf; }, 15000));
    drag.leave();
    EXPECT_TRUE(leaving->isActive()) << "a leave only ends the drag after a delay";
    ASSERT_TRUE(drag.enter());
    EXPECT_FALSE(leaving->isActive()) << "coming back in time keeps the opened folders";
    EXPECT_EQ(browser->curId(), shelf);
    EXPECT_TRUE(browser->dropActive());
    drag.leave();
    // This time nobody comes back, so the timer runs out, the drop state ends and the browser
    // closes the folders the drag had opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->dropActive(); }, 15000));
    EXPECT_EQ(browser->curId(), Repo::rootId);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(BrowserView, FolderRowsDragOnlyOutsideSelectionAndTheTrashOnlyReceives) {
    using browser_items::folderName;
    const QString other = folder(Repo::rootId, QStringLiteral("Other"));
    show();
    // The drag lives in a temporary object that ends with the expression, so one probe is over
    // before the next begins.
    const auto sourceOf = [&](const QString& id) { return browser_items::FolderDrag(browser.get(), id).started(); };
    // Tells whether a row accepts a dragged folder. The started() test comes first, so while
    // selecting, when no drag begins, the answer is false without any move over the target.
    const auto targetOf = [&](const QString& id, const QString& dragged) {
        browser_items::FolderDrag drag(browser.get(), dragged);
        const QRect box = browser_items::rowBox(browser.get(), folderName(id));
        // Half the row's height aims at its middle, away from the edges above and below; an empty
        // result means that nothing is accepted at that point.
        return drag.started() && drag.over(folderName(id), QPoint(20, box.height() / 2)).has_value();
    };
    EXPECT_TRUE(sourceOf(shelf));
    EXPECT_FALSE(sourceOf(Repo::trashId));
    EXPECT_TRUE(targetOf(Repo::trashId, shelf));
    EXPECT_TRUE(targetOf(shelf, other));
    // A single selected book is enough to turn dragging off for the folders too.
    browser->setSelection({one}, {}, {});
    EXPECT_FALSE(sourceOf(shelf));
    EXPECT_FALSE(targetOf(shelf, other));
    EXPECT_TRUE(browser->selecting()) << "a press while selecting picks, it does not drag";
}

// Imports two research databases, of which only the one of kind "scripture" names a book, and
// checks that the badge shows on that book alone.
TEST_F(BrowserView, BooksWithScriptureResearchCarryItsBadge) {
    const QString dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("research-in"));
    // Writes a small database with its description in db_info and, if a code is given, one row in
    // sr_book. The uuid also serves as the file name, so two calls need different ones.
    const auto researchFile = [&](const QString& kind, const QString& uuid, const QString& bookCode) {
        const QString path = dir + QLatin1Char('/') + uuid + QStringLiteral(".qrvr");
        auto db = createSqliteFile(path,
                                   QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                                                  "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"),
                                   {{QStringLiteral("kind"), kind}, {QStringLiteral("uuid"), uuid},
                                    {QStringLiteral("version"), QStringLiteral("4")}});
        if (!bookCode.isEmpty())
            db->exec(QStringLiteral("INSERT INTO sr_book VALUES ('u1', ?, '', '')"), {bookCode});
        // Closed before the path is handed on, so the import opens a finished file that no
        // connection here still holds.
        db->close();
        return path;
    };
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(TempHome::current()->documents());
    ASSERT_TRUE(awaitTask(hub.importFile(researchFile(QStringLiteral("scripture"), QStringLiteral("s1"), QStringLiteral("one")))));
    ASSERT_TRUE(awaitTask(hub.importFile(researchFile(QStringLiteral("custom"), QStringLiteral("r1"), QString()))));
    // Matches the codes in the imported data with the library: "one" is the code that book() gave
    // to the title "One". The result is checked before the window is built, so a failure in the
    // matching is not mistaken for one in the painting.
    ScriptureResearch::instance().refreshBookIds();
    ASSERT_EQ(ScriptureResearch::instance().localBookIds(), QSet<qint64>{one});
    show();
    browser->goFolder(shelf);
    // The research badge makes the icon 4 pixels wider and 3 taller than the plain glyph.
    const QSize plain(36, 36), badged(40, 39);
    const auto iconOf = [&](qint64 id) -> QSize {
        drainEvents();
        LibraryListView* list = browser->listView();
        const int row = browser_items::listRow(browser.get(), bookName(id));
        if (!list || row < 0) return {};
        // The size is taken without the screen's scale: at a ratio of 2 a pixmap of 80 by 78 still
        // counts as 40 by 39.
        return list->rowDelegate()->iconOf(list->rowModel()->row(row)).deviceIndependentSize().toSize();
    };
    // Asks the delegate for the tip at the middle of the icon, as painted rows have no widget of
    // their own to carry one.
    const auto tipOf = [&](qint64 id) {
        LibraryListView* list = browser->listView();
        const int row = browser_items::listRow(browser.get(), bookName(id));
        const QRect box = list->rowRect(row);
        const auto parts = browser_items::parts(browser.get(), bookName(id));
        return list->rowDelegate()->toolTipAt(list->rowModel()->row(row), list->font(), box.width(),
                                              parts.iconArea.center());
    };
    EXPECT_EQ(iconOf(one), badged);
    EXPECT_EQ(tipOf(one), QStringLiteral("Scripture Research"));
    EXPECT_EQ(iconOf(two), plain);
    EXPECT_EQ(tipOf(two), QString());
    QDir().mkpath(screenshotFolder());
    browser->grab().save(screenshotFolder() + QStringLiteral("/library_research_badge.png"));
    // A picture of one's own takes the badge's place.
    QImage green(32, 32, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString pic = QDir(TempHome::current()->path()).filePath(QStringLiteral("badge.png"));
    ASSERT_TRUE(green.save(pic));
    // Only the picture is set. It replaces the whole icon, so the size falls back from 40 by 39 to
    // 36 by 36 and the tip goes too.
    BookIconService::instance().set(BookIconService::keyBook(one), BookIconChoice{std::nullopt, std::nullopt, pic});
    drainEvents();
    EXPECT_EQ(iconOf(one), plain);
    EXPECT_EQ(tipOf(one), QString());
}

TEST_F(BrowserView, ALongPressSelectsAndEscapeEndsTheSelection) {
    show();
    browser->goFolder(shelf);
    const auto [pressed, at] = browser_items::itemAt(browser.get(), bookName(two), QPoint(300, 10));
    // A QPointer turns null when its widget is deleted, which makes the check before the release
    // below possible.
    QPointer<QWidget> row = pressed;
    ASSERT_TRUE(row);
    // Pressed without a release: the selection has to start while the button is still down.
    QTest::mousePress(row, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->selecting(); }, 10000));
    // The long press rebuilt the rows: the pressed one may be gone by the release.
    if (row) QTest::mouseRelease(row, Qt::LeftButton, {}, at);
    drainEvents();
    EXPECT_TRUE(browser->selecting());
    EXPECT_EQ(browser->actions()->selectedBookIds(), QList<qint64>{two});
    EXPECT_TRUE(opened.isEmpty()) << "the release after a long press is no tap";
    EXPECT_FALSE(browser_items::parts(browser.get(), bookName(two)).badge.isNull()) << "the row wears the ticked circle";
    // A tap on a folder now selects it instead of opening it.
    const QRect folderRow = browser_items::rowBox(browser.get(), browser_items::folderName(inner));
    // Uses the same kind of click that opens a folder outside selection mode; staying in Shelf
    // with Inner selected shows the difference.
    browser_items::click(browser.get(), browser_items::folderName(inner), {}, QPoint(folderRow.width() / 2, 10));
    EXPECT_EQ(browser->curId(), shelf);
    EXPECT_TRUE(browser->selectedFolders().contains(inner));
    browser->setFocus();
    QTest::keyClick(browser.get(), Qt::Key_Escape);
    EXPECT_FALSE(browser->selecting());
    EXPECT_TRUE(browser->actions()->selectedBookIds().isEmpty());
    EXPECT_TRUE(browser->selectedFolders().isEmpty());
}

TEST_F(BrowserView, PullingTheListDownAtItsTopOrTheButtonGetsNewBooksOnceAtATime) {
    show();
    // Sends one wheel event to the viewport of the body; 120 is one notch and a positive value
    // scrolls up. The list starts at its top, where scrolling up has nothing left to move and
    // counts as pulling.
    auto wheel = [&](int dy) {
        auto* area = visible<QScrollArea>(QStringLiteral("libBody"));
        ASSERT_TRUE(area);
        QWidget* port = area->viewport();
        QWheelEvent e(QPointF(20, 20), port->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &e);
    };
    wheel(120);
    wheel(120);
    EXPECT_TRUE(calls.isEmpty()) << "two notches are no pull yet";
    wheel(120);
    EXPECT_EQ(calls, QStringList{QStringLiteral("refresh")});
    EXPECT_TRUE(browser->refreshing());
    // The button and the pull share the same guard: while the first refresh runs, a click adds no
    // call.
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libGetNewBooks")), Qt::LeftButton);
    EXPECT_EQ(calls.size(), 1) << "one refresh at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->refreshing(); }, 15000));
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("libGetNewBooks")), Qt::LeftButton);
    EXPECT_EQ(calls.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->refreshing(); }, 15000));
    // The notch down must not be carried over: added to the 360 it would leave 240, the two
    // notches that were too little above. One event of 360 does as much as three of 120.
    wheel(-120);
    wheel(360);
    EXPECT_EQ(calls.size(), 3);
    // Its wait ends before the test does, or it would still hold a timer at exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->refreshing(); }, 15000));
}

TEST_F(BrowserView, TheGemsPanelUnfoldedPushesTheRowsBelowItDownAndFoldedLetsThemUp) {
    // The state is kept outside the browser, so the test sets its own start instead of relying on
    // what ran before.
    GemBookmarkState::unfolded() = false;
    show();
    const QString row = browser_items::folderName(shelf);
    const int folded = browser_items::rowBox(browser.get(), row).y();
    // The panel's lower edge in the browser's coordinates, comparable with the top of a row; -1
    // stands for no panel.
    const auto panelBottom = [&] {
        auto* panel = browser->findChild<GemBookmarkRow*>();
        return panel ? panel->mapTo(browser.get(), QPoint(0, panel->height())).y() : -1;
    };
    ASSERT_GT(folded, 0);
    EXPECT_LE(panelBottom(), folded);
    QTest::mouseClick(visible(QStringLiteral("libRow-gems")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(GemBookmarkState::unfolded());
    // The rows move through the event loop, so the new place is waited for and not read straight
    // after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser_items::rowBox(browser.get(), row).y() > folded; }, 10000));
    EXPECT_LE(panelBottom(), browser_items::rowBox(browser.get(), row).y()) << "the panel never covers the rows";
    QTest::mouseClick(visible(QStringLiteral("libRow-gems")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_FALSE(GemBookmarkState::unfolded());
    // Folding must bring the row back to exactly the height it had, not merely further up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser_items::rowBox(browser.get(), row).y() == folded; }, 10000));
}

TEST_F(BrowserView, SpecialRowsCallTheirOperationOrNameTheScreenTheyLeadTo) {
    BookBrowserOps ops;
    ops.openWritings = [this] { calls << QStringLiteral("writings"); };
    // Built here because it has to sit inside a navigator. The fixture's own browser stays empty,
    // so its lookup helpers can't be used and browser_items is given this page instead.
    auto* page = new BookBrowser(ops);
    DeskNavigator nav(page);
    nav.resize(800, 700);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    drainEvents();
    ASSERT_TRUE(browser_items::shows(page, QStringLiteral("libRow-writings")));
    browser_items::click(page, QStringLiteral("libRow-writings"), {}, QPoint(100, 20));
    EXPECT_EQ(calls, QStringList{QStringLiteral("writings")});
    // The book list is the guide of the workspace: without one open nothing is pushed.
    ASSERT_TRUE(browser_items::shows(page, QStringLiteral("libRow-bookList")));
    browser_items::click(page, QStringLiteral("libRow-bookList"), {}, QPoint(100, 20));
    // A depth of 0 means that no screen lies above the browser.
    EXPECT_EQ(nav.depth(), 0);
}

TEST_F(BrowserView, TheNewFolderDialogMakesATrimmedFolderAndIgnoresBlanks) {
    show();
    browser->goFolder(shelf);
    // The blank name goes first: its dialog must close like the other, yet leave no folder behind.
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral("  Psalms  ")}) {
        QTest::mouseClick(visible<QToolButton>(QStringLiteral("libNewFolder")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("libNewFolderName")) != nullptr; }, 15000));
        auto* field = visible<QLineEdit>(QStringLiteral("libNewFolderName"));
        field->setText(typed);
        QTest::mouseClick(visible<QPushButton>(QStringLiteral("libNewFolderOk")), Qt::LeftButton);
        // Waits for the dialog to go before the next round, as otherwise the lookup could find the
        // old field.
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("libNewFolderName")) == nullptr; }, 15000));
        drainEvents();
    }
    QStringList titles;
    for (const LibraryNode& n : repo().childrenOf(shelf))
        titles << n.titleEn;
    // The spaces around Psalms are gone, and Inner is the only other child: the blank name made
    // nothing.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Inner"), QStringLiteral("Psalms")}));
}

TEST_F(BrowserView, AChosenPictureShowsInTheRowAndAMissingOneFallsBackToTheGlyph) {
    show();
    browser->goFolder(shelf);
    auto pixmapOf = [&](qint64 id) {
        drainEvents();
        LibraryListView* list = browser->listView();
        const int row = browser_items::listRow(browser.get(), bookName(id));
        return list && row >= 0 ? list->rowDelegate()->iconOf(list->rowModel()->row(row)).toImage() : QImage();
    };
    // Kept to be compared with the icon at the end, pixel by pixel.
    const QImage glyph = pixmapOf(one);
    ASSERT_FALSE(glyph.isNull());
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QString path = QDir(TempHome::current()->path()).filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(green.save(path));
    BookIconService::instance().set(BookIconService::keyBook(one), BookIconChoice{std::nullopt, std::nullopt, path});
    const QImage shown = pixmapOf(one);
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The picture is filled with green 200 and red 0. The wide limits leave room for small changes
    // from scaling, while a glyph of another colour would still fail.
    EXPECT_GT(centre.green(), 150);
    EXPECT_LT(centre.red(), 60);
    QFile::remove(path);
    // Opening the folder again makes the browser look at the picture file anew; the stored choice
    // still names the deleted path.
    browser->goFolder(shelf);
    EXPECT_EQ(pixmapOf(one), glyph) << "the glyph again once the file is gone";
}

// Fills the library with the variants worth looking at and saves four pictures. The images are not
// compared with anything; apart from the two badge checks, the test asks only that saving works.
TEST_F(BrowserView, PicturesOfTheListAndTheTiles) {
    // The ending is in capitals and the badge is still expected below. No file is created at this
    // path; the row goes by the path alone.
    const qint64 pdf = book(QStringLiteral("Scan_Report"), QStringLiteral("/docs/Scan.PDF"));
    repo().linkBookToNode(pdf, shelf);
    // 3 << 20 is 3145728 bytes, so this file has a size in megabytes next to the 2 KB of
    // notes.txt.
    repo().addFileToNode(shelf, source(QStringLiteral("photo.jpg"), QByteArray(3 << 20, 'p')));
    BookIconChoice star;
    star.glyph = QStringLiteral("star");
    star.colour = 4;
    BookIconService::instance().set(BookIconService::keyBook(two), star);
    BookIconChoice people;
    people.glyph = QStringLiteral("people");
    people.colour = 3;
    // Folders and books take their choices from the same service under different keys.
    BookIconService::instance().set(BookIconService::keyFolder(inner), people);
    show(QSize(700, 640));
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/library_browser_root_list.png")));
    browser->goFolder(shelf);
    EXPECT_FALSE(browser_items::parts(browser.get(), bookName(pdf)).kind.isNull()) << "the PDF's row wears its badge";
    EXPECT_TRUE(browser_items::parts(browser.get(), bookName(one)).kind.isNull());
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/library_browser_folder_list.png")));
    browser->setTiles(true);
    drainEvents();
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/library_browser_folder_tiles.png")));
    browser->goFolder(Repo::rootId);
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/library_browser_root_tiles.png")));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// More rows than the window holds: the body scrolls down to the last one.
TEST_F(BrowserView, AFolderOfManyBooksScrollsToItsLastRow) {
    // The ids are kept in the order of insertion, in which the last one is also expected at the
    // end of the list.
    QList<qint64> many;
    for (int i = 0; i < 40; ++i) {
        many << book(QStringLiteral("Many %1").arg(i));
        repo().linkBookToNode(many.last(), shelf);
    }
    show(QSize(700, 500));
    browser->goFolder(shelf);
    // Painted at once, as a folder opened by a tap is: the rows are measured in the paint.
    browser->repaint();
    drainEvents();
    auto* area = visible<QScrollArea>(QStringLiteral("libBody"));
    ASSERT_TRUE(area);
    LibraryListView* list = browser->listView();
    ASSERT_TRUE(list);
    // The maximum of the bar is the body's height less that of the viewport. The 40 books at 56
    // pixels would make 2240, and the folder's other rows add to the height.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 40 * 56) << "the body is as tall as its rows";
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    drainEvents();
    const auto [widget, at] = browser_items::itemAt(browser.get(), bookName(many.last()));
    ASSERT_TRUE(widget);
    // The item's point is in its widget's coordinates, while being in sight is a matter of the
    // viewport, so it is mapped before the test.
    const QPoint inBody = widget->mapTo(area->viewport(), at);
    EXPECT_TRUE(area->viewport()->rect().contains(inBody)) << "the last row comes into sight";
    browser_items::click(browser.get(), bookName(many.last()));
    EXPECT_EQ(opened, QList<qint64>{many.last()});
}

// A book's own sync mark changes its row alone: the rows stay, nothing is built again.
TEST_F(BrowserView, ASyncMarkRepaintsItsRowWithoutRebuilding) {
    show();
    browser->goFolder(shelf);
    drainEvents();
    // A QPointer, because a new view could be built at the address of a deleted one and a plain
    // pointer would then look unchanged.
    QPointer<LibraryListView> list = browser->listView();
    ASSERT_TRUE(list);
    QSignalSpy looks(browser->rowModel(), &LibraryRowModel::lookChanged);
    browser->viewState()->setLoose({two}, {});
    drainEvents();
    // Exactly one signal for one changed book; its argument is the number of the row to repaint.
    ASSERT_EQ(looks.size(), 1);
    EXPECT_EQ(looks.at(0).at(0).toInt(), browser_items::listRow(browser.get(), bookName(two)));
    EXPECT_EQ(browser->listView(), list.data()) << "the same view, not a new one";
    // While selecting, the header says whether all that is selected syncs: it is built again.
    browser->setSelection({one}, {}, {});
    // Read again, since entering selection mode may itself have replaced the view; the comparison
    // below must start from the one on show now.
    list = browser->listView();
    // Clears the mark on Two, which is not selected. Even so the rebuild is expected, as it
    // depends on selection mode being on.
    browser->viewState()->setLoose({}, {});
    drainEvents();
    EXPECT_NE(browser->listView(), list.data());
}

} // namespace
} // namespace zelvora::test
