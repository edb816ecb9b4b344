/*
 * Follows a user through the search page: typing a query, narrowing to a book, reading a hit,
 * opening it and resizing the panes. The expected numbers come from the fixture's three books with
 * one, two and three paragraphs. Several tests reopen the page or read the preferences to separate
 * what is stored from what belongs to one page.
 */
#include "search_screen_fixture.h"

#include "services/records/json_list_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/search/scripture_search_screen.h"
#include "shell/ui_common/await_helpers.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST_F(SearchScreen, ABlankFieldDoesNothing) {
    open();
    // Blanks alone must neither produce a result, not even an empty one, nor leave an entry in the
    // history.
    search(QStringLiteral("   "));
    EXPECT_FALSE(screen->hits().has_value());
    EXPECT_TRUE(searchHistory().items().empty());
}

TEST_F(SearchScreen, HitsAreGroupedByBookAndABookChoiceOutlivesThePage) {
    open();
    search(QStringLiteral("light"));
    ASSERT_TRUE(screen->hits().has_value());
    EXPECT_EQ(screen->hits()->size(), 6);
    QListWidget* bookRows = list("searchBooks");
    // One row for all books and one for each of the three. A book row has its count on a second
    // line, hence the line break in the check of the last row.
    ASSERT_EQ(bookRows->count(), 4);
    EXPECT_TRUE(bookRows->item(0)->text().endsWith(QStringLiteral(" 6")));
    EXPECT_TRUE(bookRows->item(3)->text().endsWith(QStringLiteral("\n3")));
    // Row 0 stands for all books, so row 2 is the second book with its two paragraphs.
    clickRow(bookRows, 2);
    EXPECT_EQ(screen->bookFilter(), books[1]);
    EXPECT_EQ(cardCount(), 2);
    ASSERT_EQ(searchHistory().items().size(), 1u);
    EXPECT_EQ(searchHistory().items()[0]["id"], "word|light");

    open();
    // The remembered search brings back both the query and the chosen book. After a reset there is
    // nothing to bring back, and the next page opens without hits.
    EXPECT_EQ(screen->bookFilter(), books[1]);
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->text(), QStringLiteral("light"));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchReset")), Qt::LeftButton);
    open();
    EXPECT_FALSE(screen->hits().has_value());
}

TEST_F(SearchScreen, TheDetailPaneOpensTheHitInTheReader) {
    open();
    search(QStringLiteral("light"));
    // The last of the six rows, counted from 0: the third paragraph of the third book. It is also
    // in the chapter that the fixture keeps, which the check of the opened chapter relies on.
    clickRow(cards(), 5);
    ASSERT_TRUE(screen->selected().has_value());
    const auto text = screen->findChild<QTextEdit*>(QStringLiteral("searchDetailText"))->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("the light 2")));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchOpenText")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(openedBook, books[2]);
    EXPECT_EQ(openedChapter, chapter);
    // The page has left the navigator by itself, so the widget below it is on top again.
    EXPECT_EQ(nav->top(), home);
}

TEST_F(SearchScreen, AnInitialQueryIsSearchedAsAPhrase) {
    open(QStringLiteral(" the light 1 "));
    // open() does not wait for the search that an initial query starts, so the test has to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hits().has_value(); }, 15000));
    EXPECT_FALSE(screen->wordMode());
    // The blanks around the query are dropped, and "the light 1" occurs once each in the second
    // and third book.
    EXPECT_EQ(screen->hits()->size(), 2);
    EXPECT_EQ(searchHistory().items()[0]["mode"], "phrase");
}

TEST_F(SearchScreen, ThePaneHandleClampsAndItsDoubleClickRestoresTheDefault) {
    open();
    search(QStringLiteral("light"));
    auto* handle = screen->findChild<QWidget*>(QStringLiteral("searchPaneHandle"));
    ASSERT_NE(handle, nullptr);
    EXPECT_DOUBLE_EQ(screen->paneFraction(), 0.26);
    const QPoint c = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, c);
    // Moving 900 pixels left in a window 1000 wide goes far past the smallest allowed share, so
    // the result must be exactly the limit.
    QTest::mouseMove(handle, c + QPoint(-900, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, c + QPoint(-900, 0));
    EXPECT_DOUBLE_EQ(screen->paneFraction(), ScriptureSearchScreen::kMinFrac);
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("wqm_search_left_tab")), ScriptureSearchScreen::kMinFrac);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
    EXPECT_DOUBLE_EQ(screen->paneFraction(), 0.26);
    // The stored value is removed instead of being overwritten with 0.26, so the page goes back to
    // its default.
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("wqm_search_left_tab")));
    window->grab().save(screenshotFolder() + QStringLiteral("/search_results.png"));
}

} // namespace
} // namespace zelvora::test
