/*
 * Prepares data and a page for tests that search through the user interface. SetUp writes the
 * books, open() builds the window and pushes the page, and search() types a query, presses the
 * button and waits for the result. The callback given to the page stores the book and chapter it
 * was asked to open, so tests can check this without a reader. The widget pointers are set by
 * open() and are null before its first call.
 */
#pragma once

#include "search_fixture.h"

#include "support/desk_frame.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/search/scripture_search_screen.h"
#include "shell/ui_common/await_helpers.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// Three books of one chapter each, "the light" in every paragraph, and the search page pushed
// on a navigator in a window with a snack bar host.
class SearchScreen : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        ScriptureSearchScreen::forgetLastSearchForTests();
        // Book b gets b + 1 paragraphs, so a search for "light" finds 1 + 2 + 3 = 6. Numbers start
        // at 1 but the texts at 0: paragraph 3 of the last book reads "the light 2".
        for (int b = 0; b < 3; ++b) {
            const qint64 id = book(QStringLiteral("b%1").arg(b), QStringLiteral("Book %1").arg(b));
            books << id;
            // Overwritten on each pass, so after the loop it holds the chapter of the last book.
            chapter = ScriptureRepository::instance().addChapter(id, QStringLiteral("c"), 0, QStringLiteral("C"),
                                                                 QStringLiteral("장"));
            for (int p = 0; p <= b; ++p)
                para(id, QString::number(p + 1), QStringLiteral("the light %1").arg(p), QStringLiteral("빛"), p, chapter);
        }
    }
    // Removes the window while the fixture still exists, because the page's callback writes into
    // its members.
    void TearDown() override {
        window.reset();
        drainEvents();
    }

    // A second call replaces the whole page, which lets tests see what is remembered between
    // pages. Without an initial query the page shows the last search, if there is one.
    void open(std::optional<QString> initial = std::nullopt, QSize size = QSize(1000, 700)) {
        window.reset();
        drainEvents();
        home = new QWidget;
        nav = new DeskNavigator(home);
        window = showWindowed(nav, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new ScriptureSearchScreen(std::move(initial), [this](const Book& b, std::optional<qint64> c) {
            openedBook = b.id;
            openedChapter = c;
        });
        (void)nav->push(screen);
        drainEvents();
    }
    // Waits until the page is idle and not until hits exist, so a query that starts no search also
    // returns.
    void search(const QString& text) {
        auto* field = screen->findChild<QLineEdit*>(QStringLiteral("searchField"));
        field->setText(text);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 15000));
        drainEvents();
    }
    QListWidget* list(const char* name) const { return screen->findChild<QListWidget*>(QString::fromLatin1(name)); }
    // The result cards, reached through their view and model.
    QAbstractItemView* cards() const { return screen->findChild<QAbstractItemView*>(QStringLiteral("searchHits")); }
    int cardCount() const { return cards()->model()->rowCount(); }
    // Scrolls first, since a row outside the viewport has no point there that could be clicked.
    // Rows count from 0.
    void clickRow(QAbstractItemView* l, int row) {
        l->scrollTo(l->model()->index(row, 0));
        drainEvents();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(l->model()->index(row, 0)).center());
        drainEvents();
    }

    QList<qint64> books;
    qint64 chapter = 0;
    std::unique_ptr<QWidget> window;
    QWidget* home = nullptr;
    DeskNavigator* nav = nullptr;
    ScriptureSearchScreen* screen = nullptr;
    // Empty until the page asks for a book to be opened.
    std::optional<qint64> openedBook;
    std::optional<qint64> openedChapter;
};

} // namespace zelvora::test
