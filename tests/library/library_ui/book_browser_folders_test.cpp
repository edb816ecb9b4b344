/*
 * Drives a real book browser with synthetic mouse and key events and checks the results in the
 * repository and on screen. One group of tests covers folder drags: where a row accepts them, what
 * a drop or Escape does, scrolling near an edge and a rebuild in mid-drag. The other covers book
 * selection: clicks, the move cascade in the header and in the context menu, and the picker. Each
 * test starts from the small library that SetUp adds, and events are drained wherever the browser
 * updates on a later turn.
 */
#include "library/library_ui/browser_items.h"
#include "library/library_ui/library_ui_fixture.h"
#include "ui/common/gestures/folder_reorder_drag.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "services/sync/sync_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_doc_picker.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "support/temp_home.h"
#include "shell/ui_common/await_helpers.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The library browser over a small library: Alpha in A, Beta in A > A1, Gamma in B.
class BrowserFolders : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        addSmallLibrary();

        BookBrowserOps ops;
        // Opening a book is only recorded, so a test can tell a click that opens from a click that
        // selects.
        ops.openBook = [this](const Book& bk) { opened.append(bk.id); };
        browser = new BookBrowser(ops);
        browser->resize(520, 760);
        browser->show();
        // Synthetic mouse events need a window that is really shown, with its rows laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    }
    void TearDown() override {
        // Rests the pointer in the bottom right corner of the 520 x 760 browser before the browser
        // is deleted.
        QTest::mouseMove(browser, QPoint(510, 750));
        delete browser;
        // Work still queued by the deleted browser runs here, while the library underneath still
        // exists.
        drainEvents();
        LibraryOps::TearDown();
    }

    void click(qint64 bookId, Qt::KeyboardModifiers mods = {}) {
        browser_items::click(browser, browser_items::bookName(bookId), mods);
    }
    // The ids come in the repository's own order, so comparing two such lists also shows a
    // reorder.
    QStringList childIds(const QString& parent) const {
        QStringList out;
        for (const LibraryNode& n : repo().childrenOf(parent))
            out.append(n.id);
        return out;
    }
    // Depth 0 is the first level of the cascade. Hidden panels are passed over, and null means
    // that no cascade is showing.
    FolderCascadeLevel* firstPanel() const {
        const auto panels = browser->findChildren<FolderCascadeLevel*>();
        for (FolderCascadeLevel* p : panels)
            if (p->isVisible() && p->depth() == 0) return p;
        return nullptr;
    }

    BookBrowser* browser = nullptr;
    QList<qint64> opened;
};

TEST_F(BrowserFolders, EveryFolderRowTakesDropsAndAllButTheTrashCanBeDragged) {
    using browser_items::folderName;
    // Without rows the loop below would pass without checking anything.
    ASSERT_FALSE(browser->viewFolders().isEmpty());
    const QStringList order = childIds(Repo::rootId);
    for (const LibraryNode& n : browser->viewFolders()) {
        // Another folder dragged over the row's middle shows a zone there; a folder may go into
        // any of these, the trash included.
        const QString other = n.id == b ? a : b;
        {
            // The drag lives only for this block and is never dropped, so it has ended before the
            // row's own drag is tried below. The order taken before the loop proves that none of
            // these drags moved a folder.
            browser_items::FolderDrag drag(browser, other);
            ASSERT_TRUE(drag.started()) << other.toStdString();
            const int h = browser_items::rowBox(browser, folderName(n.id)).height();
            EXPECT_TRUE(drag.over(folderName(n.id), QPoint(20, h / 2))) << n.id.toStdString();
        }
        // The temporary drag is over at the end of this statement. For the trash started() must be
        // false, for the other rows true.
        EXPECT_EQ(browser_items::FolderDrag(browser, n.id).started(), n.id != Repo::trashId) << n.id.toStdString();
    }
    EXPECT_EQ(childIds(Repo::rootId), order) << "a drag given up moves nothing";
    // Rows inside a folder are drag rows as well.
    browser->goFolder(a);
    EXPECT_TRUE(browser_items::FolderDrag(browser, a1).started());
}

TEST_F(BrowserFolders, DraggingAFolderBelowAnotherReordersTheTopLevel) {
    using browser_items::folderName;
    const QRect target = browser_items::rowBox(browser, folderName(b));
    ASSERT_FALSE(target.isNull());
    {
        browser_items::FolderDrag drag(browser, a);
        ASSERT_TRUE(drag.started());
        EXPECT_TRUE(browser->listView()->dragLabel() && browser->listView()->dragLabel()->isVisible());
        // Three pixels above the lower edge is the zone that places the folder after the row. The
        // middle of the same row would mean into it, as the next test shows.
        EXPECT_EQ(drag.over(folderName(b), QPoint(20, target.height() - 3)), FolderDropZone::after);
        drag.drop();
    }
    EXPECT_FALSE(browser->listView()->draggingFolder());
    const QStringList top = childIds(Repo::rootId);
    EXPECT_EQ(top.indexOf(a), top.indexOf(b) + 1);
    // A reorder by hand also leaves a mark in library_meta, so both the new order and the mark are
    // checked in the stored data.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT v FROM library_meta WHERE k = 'root_manual_order'")).toString(),
              QStringLiteral("1"));
    // The list was built again in the new order.
    const QRect rowA = browser_items::rowBox(browser, folderName(a));
    const QRect rowB = browser_items::rowBox(browser, folderName(b));
    ASSERT_FALSE(rowA.isNull() || rowB.isNull());
    // The stored order alone does not show that the screen followed; A's row must also lie lower
    // than B's.
    EXPECT_GT(rowA.y(), rowB.y());
}

TEST_F(BrowserFolders, AFolderDroppedIntoAnotherMovesThereAndEscapeGivesADragUp) {
    using browser_items::folderName;
    {
        browser_items::FolderDrag drag(browser, b);
        ASSERT_TRUE(drag.started());
        const int h = browser_items::rowBox(browser, folderName(a)).height();
        EXPECT_EQ(drag.over(folderName(a), QPoint(20, h / 2)), FolderDropZone::into);
        // The key goes to the list view, which holds the drag. Both the drag state and the label
        // must be gone at once, while the drag object is still in scope.
        QTest::keyClick(browser->listView(), Qt::Key_Escape);
        EXPECT_FALSE(browser->listView()->draggingFolder());
        EXPECT_FALSE(browser->listView()->dragLabel());
    }
    // An empty parentId is read as the root here, so both ways of saying "top level" pass.
    EXPECT_EQ(repo().nodeById(b)->parentId.value_or(Repo::rootId), Repo::rootId) << "the drag was given up";
    {
        browser_items::FolderDrag drag(browser, b);
        const int h = browser_items::rowBox(browser, folderName(a)).height();
        // The same hover as in the first block, this time followed by a drop, so Escape must have
        // left nothing that blocks a second drag.
        ASSERT_EQ(drag.over(folderName(a), QPoint(20, h / 2)), FolderDropZone::into);
        drag.drop();
    }
    EXPECT_EQ(repo().nodeById(b)->parentId, std::optional<QString>(a));
    QStringList messages;
    for (TimedSnackBar* bar : browser->findChildren<TimedSnackBar*>())
        messages << bar->message();
    // The list must match exactly: one message for the drop, and none besides it from the drag
    // given up before.
    EXPECT_EQ(messages, QStringList{text("wqmFolderMoved")});
    EXPECT_FALSE(browser_items::shows(browser, folderName(b))) << "the top level was built again without it";
}

TEST_F(BrowserFolders, AFolderDraggedNearTheBottomOfTheBodyScrollsItDown) {
    using browser_items::folderName;
    // Thirty more rows make the list taller than the 760 pixel browser. The assertion on the
    // scroll bar's maximum confirms that there is something to scroll.
    for (int i = 0; i < 30; ++i)
        folder(Repo::rootId, QStringLiteral("More %1").arg(i));
    drainEvents();
    auto* body = browser->findChild<QScrollArea*>(QStringLiteral("libBody"));
    ASSERT_TRUE(body && body->verticalScrollBar()->maximum() > 0);
    ASSERT_EQ(body->verticalScrollBar()->value(), 0);
    browser_items::FolderDrag drag(browser, a);
    ASSERT_TRUE(drag.started());
    QWidget* port = browser->listView()->viewport();
    // Mouse events go to the list's viewport, but the edge that matters is the body's. The point
    // is taken ten pixels above the body's lower edge, then mapped through global coordinates into
    // the list.
    const QPoint nearBottom = port->mapFromGlobal(body->viewport()->mapToGlobal(QPoint(40, body->viewport()->height() - 10)));
    // The offset alternates 0, 1, 0, 1, 0, so each move differs from the one before by a pixel and
    // is a real movement.
    for (int i = 0; i < 5; ++i)
        QTest::mouseMove(port, nearBottom + QPoint(0, i % 2));
    EXPECT_GT(body->verticalScrollBar()->value(), 0);
    const int down = body->verticalScrollBar()->value();
    // Mapped only now, because the list has shifted against the body since nearBottom was worked
    // out.
    const QPoint middle = port->mapFromGlobal(body->viewport()->mapToGlobal(QPoint(40, body->viewport()->height() / 2)));
    QTest::mouseMove(port, middle);
    EXPECT_EQ(body->verticalScrollBar()->value(), down) << "away from the edges the body stays";
}

TEST_F(BrowserFolders, AListBuiltAgainDuringADragShowsNoRowFadedAndNoLabel) {
    browser_items::FolderDrag drag(browser, a);
    ASSERT_TRUE(drag.started());
    // Confirms that the row is faded to begin with; otherwise the empty value expected later would
    // prove nothing.
    ASSERT_EQ(browser->listView()->rowDelegate()->faded(), a);
    // The library change and the folder change both call for a new list while the drag object is
    // still alive.
    syncService().bumpLibrarySync();
    browser->goFolder(Repo::rootId);
    drainEvents();
    EXPECT_TRUE(browser->listView()->rowDelegate()->faded().isEmpty());
    for (QWidget* label : browser->findChildren<QWidget*>(QStringLiteral("folderDragFeedback")))
        EXPECT_FALSE(label->isVisible());
}

TEST_F(BrowserFolders, AClickOpensABookWhileCtrlClicksSelectAndShowTheMoveHeader) {
    browser->goFolder(a);
    click(alpha, Qt::ControlModifier);
    EXPECT_TRUE(browser->selecting());
    browser->goFolder(b);
    // The selection survives the change of folder: Alpha was picked in A and Gamma is added from
    // B.
    click(gamma, Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(browser->actions()->selectedBookIds(), (QList<qint64>{alpha, gamma}));
    ASSERT_TRUE(browser->selectionHeader());
    EXPECT_TRUE(browser->selectionHeader()->isVisible());
    // With books from two folders selected, the cascade marks the folder on screen, not the one
    // Alpha lies in.
    EXPECT_EQ(browser->actions()->moveSpec().currentFolderId, b) << "the folder shown";
    // In selection mode a click toggles; once it ends, a click opens.
    click(gamma);
    EXPECT_EQ(browser->actions()->selectedBookIds(), QList<qint64>{alpha});
    EXPECT_TRUE(opened.isEmpty());
    browser->exitSelection();
    browser->goFolder(a1);
    click(beta);
    EXPECT_EQ(opened, QList<qint64>{beta});
}

TEST_F(BrowserFolders, TheHeaderCascadeMovesTheSelectedBooks) {
    // Selects without visiting A. The current folder is nevertheless A, the one that holds Alpha.
    browser->selectBooks({alpha});
    const FolderCascadeSpec spec = browser->actions()->moveSpec();
    EXPECT_EQ(spec.currentFolderId, a);
    auto* button = browser->moveAnchor()->findChild<QToolButton*>(QStringLiteral("bookBrowserMove"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    FolderCascadeLevel* panel = firstPanel();
    ASSERT_TRUE(panel);
    // Cascade tiles are found by "fsub-" followed by the folder's id.
    FolderCascadeTile* here = panel->tile(QStringLiteral("fsub-") + a);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->entry().tag, text("moveCurrent"));
    // A single click on a tile carries out the move; there is no confirming step.
    QTest::mouseClick(panel->tile(QStringLiteral("fsub-") + b), Qt::LeftButton);
    EXPECT_EQ(foldersOf(alpha), QStringList{b});
    EXPECT_FALSE(browser->selecting()) << "the move ends the selection";
    EXPECT_FALSE(browser->moveAnchor()) << "and with it the header";
}

TEST_F(BrowserFolders, TheRightClickMenuOpensTheCascadeOnHoverAndClosesWithThePick) {
    // Sets one style for the whole application, so the picture saved below does not depend on the
    // desktop's style. QApplication takes ownership of it.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    browser->goFolder(a1);
    const auto [row, centre] = browser_items::itemAt(browser, browser_items::bookName(beta));
    ASSERT_TRUE(row);
    // The menu's position is given in the browser's coordinates, so the point inside the row
    // widget is mapped up first.
    browser->actions()->openBookMenu(beta, row->mapTo(browser, centre));
    drainEvents();
    auto* entry = browser->findChild<FolderCascadePopupEntry*>();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isVisible());
    // Opening the menu on a book that was not selected makes that book the selection, which is
    // what the move then acts on.
    EXPECT_EQ(browser->actions()->selectedBookIds(), QList<qint64>{beta});
    QTest::mouseMove(entry, entry->rect().center());
    ASSERT_TRUE(entry->menu()->isOpen());
    FolderCascadeLevel* panel = entry->menu()->panels().first();
    QTest::mouseMove(panel->tile(QStringLiteral("fsub-") + a), QPoint(30, 18));
    // The second level opens some time after the pointer rests on A. The 15 seconds are only an
    // upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->menu()->panels().size() == 2; }, 15000));
    drainEvents();
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/folder_cascade_menu.png")));

    // The overlay may be deleted once it closes. QPointer then turns null, so the checks below can
    // accept either a finished popup or one already gone.
    QPointer<ModalOverlay> popup = ModalOverlay::of(entry);
    ASSERT_TRUE(popup);
    QTest::mouseClick(entry->menu()->panels()[1]->tile(QStringLiteral("fsub-") + a1), Qt::LeftButton,
                      {}, QPoint(60, 18));
    EXPECT_EQ(foldersOf(beta), QStringList{a1}) << "A1 is where Beta already is: nothing moves";
    EXPECT_TRUE(popup && !popup->isFinished()) << "the current folder cannot be picked";

    // The first level is still open beside the second, so the panel fetched earlier can be used
    // for the pick that does count.
    QTest::mouseClick(panel->tile(QStringLiteral("fsub-") + b), Qt::LeftButton);
    EXPECT_TRUE(!popup || popup->isFinished());
    EXPECT_EQ(foldersOf(beta), QStringList{b});
    drainEvents();
    EXPECT_FALSE(popup);
}

TEST_F(BrowserFolders, PickedBooksBecomeTheSelection) {
    QTest::mouseClick(browser->pickButton(), Qt::LeftButton);
    // The picker need not exist as soon as the click returns, so the test waits for it before
    // looking it up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->findChild<LibraryDocPicker*>() != nullptr; }, 15000));
    auto* picker = browser->findChild<LibraryDocPicker*>();
    picker->toggleBook(gamma);
    picker->toggleBook(beta);
    QTest::mouseClick(picker->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->actions()->selectedBookIds().size() == 2; }, 15000));
    // Gamma was ticked before Beta, yet Beta comes first: the selection does not keep the order of
    // picking.
    EXPECT_EQ(browser->actions()->selectedBookIds(), (QList<qint64>{beta, gamma}));
    EXPECT_TRUE(browser->selectionHeader()->isVisible());
}

} // namespace
} // namespace zelvora::test
