/*
 * Takes the scripture search page through its two ways out: opening a hit, and pressing Esc. Both
 * tests start from the scripture face, get the page on top of the navigator, and end by checking
 * that the depth is back at 0. A search runs on after the click, so hits are read only once they
 * are there and the page is no longer busy.
 */
#include "home_fixture.h"

#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/search/scripture_search_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using SearchOpen = HomeFixture;

// The search page over the scripture face: a hit opens its book at its chapter in the reader.
TEST_F(SearchOpen, AHitOpensItsBookAtItsChapter) {
    // The last search is remembered outside the page, so it is cleared here to keep one test's
    // query and hits out of another.
    ScriptureSearchScreen::forgetLastSearchForTests();
    const qint64 book = addBook(QStringLiteral("okeb"), QStringLiteral("The Okeb"), QStringLiteral("오케브"));
    addChapter(book, QStringLiteral("Dawn"), QStringLiteral("새벽"), 0);
    const qint64 road = addChapter(book, QStringLiteral("Road"), QStringLiteral("길"), 1);
    // A paragraph outside any chapter comes first, so opening the book at its start would not pass
    // for opening it at the hit.
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("The seekers gathered"), 0);
    // The only paragraph with the word searched for; it sits in the second chapter, so `road` must
    // become the open chapter.
    addPara(book, road, QStringLiteral("2"), QStringLiteral("The road is measured in kindness"), 1);
    showHome(QSize(1000, 720));
    goScripture();
    clickBar("wqm-overflow");
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = face()->findChild<QMenu*>(QStringLiteral("wqm-overflow-menu"))) &&
                                             menu->isVisible(); },
                                2000));
    menu->findChild<QAction*>(QStringLiteral("search"))->trigger();
    menu->close();
    drainEvents();
    auto* search = qobject_cast<ScriptureSearchScreen*>(nav->top());
    ASSERT_NE(search, nullptr);
    search->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("kindness"));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
    // Both conditions are needed: `hits()` is empty until there is a result, and the page may
    // still be busy when one is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hits() && !search->busy(); }, 15000));
    drainEvents();
    ASSERT_EQ(search->hits()->size(), 1);
    root->grab().save(screenshotFolder() + QStringLiteral("/search_hits_over_home.png"));

    QAbstractItemView* cards = search->findChild<QAbstractItemView*>(QStringLiteral("searchHits"));
    // The click on the card picks the hit; the button clicked next opens it.
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualRect(cards->model()->index(0, 0)).center());
    drainEvents();
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("searchOpenText")), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->depth(), 0);
    ASSERT_TRUE(home->state().openBook.has_value());
    EXPECT_EQ(home->state().openBook->id, book);
    EXPECT_EQ(home->state().openChapterId, road);
    ASSERT_NE(face()->reader(), nullptr);
    // Cell positions mean something only when the reader has finished its layout, so this wait
    // comes before they are measured.
    waitReaderSettled(root.get());
    // The first paragraph starts below the bar laid over the reader, not under it.
    const auto cells = face()->reader()->findChildren<ParagraphCell*>();
    // The loop below would pass without checking anything if no cell had been built.
    ASSERT_FALSE(cells.isEmpty());
    // The cell's top left corner is mapped into the face, where the bar takes the rows from 0 up
    // to `kBarHeight`; a cell may start at that height or lower.
    for (ParagraphCell* cell : cells)
        EXPECT_GE(cell->mapTo(face(), QPoint(0, 0)).y(), ScriptureFace::kBarHeight);
    root->grab().save(screenshotFolder() + QStringLiteral("/reader_from_search_hit.png"));
}

// Esc leaves the search page from its field, with or without results, as its back button does.
TEST_F(SearchOpen, EscLeavesTheSearchPage) {
    ScriptureSearchScreen::forgetLastSearchForTests();
    const qint64 book = addBook(QStringLiteral("okeb"), QStringLiteral("The Okeb"), QStringLiteral("오케브"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("The road is measured in kindness"), 0);
    showHome(QSize(1000, 720));
    goScripture();
    // Keyboard focus belongs to the active window. Without activation `focusWidget()` would be
    // null further down.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // Each round opens a page and must leave it by Esc. The second round does so with results
    // shown, when the focus may have moved.
    for (const bool searched : {false, true}) {
        home->openScriptureSearch(std::nullopt);
        drainEvents();
        auto* search = qobject_cast<ScriptureSearchScreen*>(nav->top());
        ASSERT_NE(search, nullptr);
        auto* field = search->findChild<QLineEdit*>(QStringLiteral("searchField"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        if (searched) {
            field->setText(QStringLiteral("kindness"));
            QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return search->hits() && !search->busy(); }, 15000));
            drainEvents();
        }
        // Esc goes to whichever widget has the focus now, as a real key press would, and not
        // straight to the field.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // If the focus had stayed behind on the face, Esc could not say anything about the search
        // page; the message names the widget that had it.
        ASSERT_TRUE(search->isAncestorOf(focused)) << focused->metaObject()->className();
        QTest::keyClick(focused, Qt::Key_Escape);
        drainEvents();
        EXPECT_EQ(nav->depth(), 0) << "searched " << searched;
    }
}

} // namespace
} // namespace zelvora::test
