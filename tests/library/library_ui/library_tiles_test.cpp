// The library browser's tiles: the model's rows laid out left to right, with the list's taps,
// long presses, selection and folder drags.
#include "library/library_ui/browser_items.h"
#include "library/library_ui/library_ui_fixture.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/book_browser.h"
#include "ui/library/book_icon_sheet.h"
#include "ui/library/library_tile_delegate.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using browser_items::bookName;
using browser_items::fileName;
using browser_items::folderName;

// Alpha in A, Beta in A > A1, Gamma in B, shown as tiles.
class BrowserTiles : public LibraryUi {
  protected:
    // The open folder and the choice of tiles are kept for the whole process, so they are reset
    // before the browser is built; otherwise it could start where an earlier test stopped. The two
    // callbacks record what they are given, which lets the tests check openings and drops without
    // a real reader or import behind the browser.
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        addSmallLibrary();
        BookBrowserOps ops;
        ops.openBook = [this](const Book& bk) { opened.append(bk.id); };
        // The pair holds the folder first and the paths second, the reverse of the callback's
        // arguments.
        ops.dropFiles = [this](const QStringList& paths, const QString& folderId) { dropped.append({folderId, paths}); };
        browser = new BookBrowser(ops);
        browser->resize(700, 760);
        browser->show();
        // Tile boxes and clicks need a window that is really laid out, so a browser that never
        // appears ends the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
        browser->setTiles(true);
    }
    // The browser goes first, while the library it shows still exists, and its pending events are
    // run before that library is torn down. Tiles are switched off again because the setting
    // outlives the browser.
    void TearDown() override {
        delete browser;
        drainEvents();
        BookBrowser::tiles() = false;
        LibraryOps::TearDown();
    }

    // The names of the tiles in display order, with the fixed entries of the top level included.
    QStringList shown() const {
        QStringList out;
        for (const auto& [box, name] : browser_items::listRows(browser, browser_items::Rows::withEntries))
            out << name;
        return out;
    }

    // Owned by the fixture. It starts as null so that TearDown can delete it even when SetUp
    // stopped early.
    BookBrowser* browser = nullptr;
    QList<qint64> opened;
    QList<std::pair<QString, QStringList>> dropped;
};

TEST_F(BrowserTiles, TilesWrapAfterTheColumnsOfTheWidthWithTheSameSpaceEveryWhere) {
    // Nine files together with A1 and Alpha make the 11 tiles expected below, enough for a second
    // line of tiles at each width tried.
    for (int i = 0; i < 9; ++i)
        repo().addFileToNode(a, source(QStringLiteral("file%1.txt").arg(i), QByteArray(10, 'x')));
    struct Case {
        int width;
        int columns;
    };
    for (const Case c : {Case{700, 4}, Case{420, 3}, Case{960, 5}, Case{1200, 6}}) {
        browser->resize(c.width, 760);
        browser->goFolder(a);
        // Lets the resize and the new layout take effect before the boxes are read.
        drainEvents();
        const QList<QPair<QRect, QString>> tiles = browser_items::listRows(browser);
        ASSERT_EQ(tiles.size(), 11) << c.width;
        const QRect first = tiles[0].first;
        EXPECT_EQ(first.height(), LibraryTileDelegate::tileHeight(first.width())) << c.width;
        for (int i = 1; i < int(tiles.size()); ++i) {
            const QRect box = tiles[i].first;
            EXPECT_EQ(box.size(), first.size()) << c.width << " tile " << i;
            EXPECT_EQ(box.x(), first.x() + (i % c.columns) * (first.width() + LibraryTileDelegate::kSpacing))
                << c.width << " tile " << i;
            EXPECT_EQ(box.y(), first.y() + (i / c.columns) * (first.height() + LibraryTileDelegate::kSpacing))
                << c.width << " tile " << i;
        }
        // The last column ends inside the body.
        EXPECT_LE(first.x() + c.columns * first.width() + (c.columns - 1) * LibraryTileDelegate::kSpacing,
                  browser->width() - 12)
            << c.width;
    }
}

TEST_F(BrowserTiles, TheTopLevelLeadsWithTheEntriesAndAFolderWithItsFoldersBooksAndFiles) {
    const QString notes = repo().addFileToNode(a, source(QStringLiteral("notes.txt"), QByteArray(100, 'x')))->id;
    const QStringList top = shown();
    EXPECT_EQ(top.mid(0, 2), (QStringList{QStringLiteral("libTile-bookList"), QStringLiteral("libTile-writings")}));
    // Being greater than 1 puts A after the two entries and also rules out -1, the answer for a
    // tile that is missing.
    EXPECT_GT(top.indexOf(folderName(a)), 1);
    EXPECT_GT(top.indexOf(folderName(b)), top.indexOf(folderName(a)));
    EXPECT_EQ(top.filter(QStringLiteral("gems")), QStringList()) << "the gems stand above the tiles";
    browser->goFolder(a);
    EXPECT_EQ(shown(), (QStringList{folderName(a1), bookName(alpha), fileName(notes)}));
    EXPECT_EQ(browser->rowModel()->listedCount(), 3);
}

TEST_F(BrowserTiles, TapsOpenAndLongPressesSelectInTheSelectionTheListShares) {
    browser->goFolder(a);
    browser_items::click(browser, bookName(alpha));
    // Outside selection mode a plain click opens the book. The recorded list must stay at this one
    // entry through the selecting clicks that follow.
    EXPECT_EQ(opened, QList<qint64>{alpha});

    // A Ctrl-click is the desktop's long press: selection starts with the book.
    browser_items::click(browser, bookName(alpha), Qt::ControlModifier);
    ASSERT_TRUE(browser->selecting());
    EXPECT_TRUE(browser->viewState()->books().contains(alpha));
    // While selecting, a tap on a folder picks it instead of opening it.
    browser_items::click(browser, folderName(a1));
    EXPECT_EQ(browser->curId(), a);
    EXPECT_TRUE(browser->selectedFolders().contains(a1));
    EXPECT_EQ(opened, QList<qint64>{alpha});

    // The selection lives in the view state and not in the tiles, so switching the layout keeps
    // both Alpha and A1. The click in the list then takes Alpha out, which leaves 1 when the tiles
    // return.
    browser->setTiles(false);
    ASSERT_TRUE(browser->selecting()) << "the list shows the same selection";
    EXPECT_EQ(browser->selCount(), 2);
    browser_items::click(browser, bookName(alpha));
    EXPECT_FALSE(browser->viewState()->books().contains(alpha));
    browser->setTiles(true);
    EXPECT_EQ(browser->selCount(), 1);

    // Once selection mode has ended, the same clicks open again: first the folder A1, then Beta
    // inside it.
    browser->exitSelection();
    browser_items::click(browser, folderName(a1));
    EXPECT_EQ(browser->curId(), a1);
    browser_items::click(browser, bookName(beta));
    EXPECT_EQ(opened, (QList<qint64>{alpha, beta}));
}

TEST_F(BrowserTiles, TheCornerPencilPicksTheBooksPictureAndDoesNotOpenIt) {
    browser->goFolder(a);
    // The click is aimed at the middle of the icon area, since a click elsewhere on the tile would
    // open the book.
    const QRect corner = browser_items::parts(browser, bookName(alpha)).iconArea;
    ASSERT_FALSE(corner.isNull());
    browser_items::click(browser, bookName(alpha), {}, corner.center());
    EXPECT_TRUE(opened.isEmpty());
    // The sheet may appear some time after the click, so the test polls for it for up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!browser->window()->findChildren<BookIconSheet*>().isEmpty(), 5000);
    for (BookIconSheet* sheet : browser->window()->findChildren<BookIconSheet*>())
        sheet->window()->close();
    drainEvents();
}

TEST_F(BrowserTiles, AFolderTileDroppedOnAnotherMovesIntoItAndEscapeGivesTheDragUp) {
    {
        // The braces end this drag before the next one begins, so the second attempt starts
        // afresh.
        browser_items::FolderDrag drag(browser, b);
        ASSERT_TRUE(drag.started());
        const QRect target = browser_items::rowBox(browser, folderName(a));
        ASSERT_FALSE(target.isNull());
        // The answer depends on where in the tile the pointer is, and the middle means into the
        // folder.
        EXPECT_EQ(drag.over(folderName(a), QPoint(target.width() / 2, target.height() / 2)), FolderDropZone::into);
        QTest::keyClick(browser->listView(), Qt::Key_Escape);
        EXPECT_FALSE(browser->listView()->draggingFolder());
    }
    // A folder at the top may have no parent id, so a missing one is read as the root.
    EXPECT_EQ(repo().nodeById(b)->parentId.value_or(Repo::rootId), Repo::rootId) << "the drag was given up";
    {
        browser_items::FolderDrag drag(browser, b);
        const QRect target = browser_items::rowBox(browser, folderName(a));
        // The zone is asserted before the drop, because a drop in another zone would not test a
        // move into A.
        ASSERT_EQ(drag.over(folderName(a), QPoint(target.width() / 2, target.height() / 2)), FolderDropZone::into);
        drag.drop();
    }
    EXPECT_EQ(repo().nodeById(b)->parentId, std::optional<QString>(a));
    // The browser still shows the top level, so B has to vanish from it while A stays.
    EXPECT_FALSE(browser_items::shows(browser, folderName(b)));
    EXPECT_TRUE(browser_items::shows(browser, folderName(a)));
}

TEST_F(BrowserTiles, FilesRestingOverAFolderTileMarkItAndOpenIt) {
    browser_items::DesktopDrag drag(browser);
    ASSERT_TRUE(drag.enter());
    drag.over(browser_items::centre(browser, folderName(b)));
    EXPECT_EQ(browser->hoverFolderId(), b);
    EXPECT_TRUE(browser_items::hovered(browser, b));
    EXPECT_FALSE(browser_items::hovered(browser, a));
    // The folder opens after the pointer has rested on it for a while, so the test waits instead
    // of checking at once.
    QTRY_COMPARE_WITH_TIMEOUT(browser->curId(), b, 10000);
    // The pointer has not moved since, yet B is now the open folder, and the files must be
    // delivered there.
    drag.drop();
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0].first, b);
}

} // namespace
} // namespace zelvora::test
