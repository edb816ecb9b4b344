/*
 * Looks at the result list itself: which cards get widgets, whether they survive a change in the
 * history, how the list is sized on a reopened page, and what the notice and card headings say.
 * The tests search through the real page and read either the card widgets or the model behind
 * them. The two differ, because the model has a row for every hit while widgets exist just for
 * part of a long list. Some tests replace the search worker, which TearDown puts back.
 */
#include "search_screen_fixture.h"

#include "services/reading/scripture_search_service.h"
#include "services/reading/search_history.h"
#include "services/settings/l10n_service.h"
#include "shell/ui_common/await_helpers.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class SearchResults : public SearchScreen {
  protected:
    // The search service is shared by the whole process, so a replaced worker would otherwise
    // answer the searches of later tests. An empty function restores the normal one.
    void TearDown() override {
        ScriptureSearchService::instance().setWorkerForTests({});
        SearchScreen::TearDown();
    }
    QList<QWidget*> cardWidgets() const { return screen->findChildren<QWidget*>(QStringLiteral("hitCard")); }
    // Null can mean that the row has not been scrolled into view, not just that there is no such
    // hit.
    QWidget* cardWidget(const QString& num) const {
        for (QWidget* w : cardWidgets())
            if (w->property("hitNum").toString() == num) return w;
        return nullptr;
    }
    // Reads the heading from the model, so it also works for rows that have no widget yet.
    QString head(int row) const { return cards()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); }
    QLabel* capped() const { return screen->findChild<QLabel*>(QStringLiteral("searchCapped")); }
    // Every search answers as if `total` paragraphs had matched.
    static void pretendTotal(int total) {
        ScriptureSearchService::instance().setWorkerForTests([total](Database& db, const QStringList& terms, bool any) {
            QList<ScriptureSearch::Row> rows = ScriptureSearch::query(db, terms, any);
            for (ScriptureSearch::Row& row : rows) row.total = total;
            return rows;
        });
    }
};

TEST_F(SearchResults, RecordingASearchLeavesTheShownCardsAlone) {
    open();
    search(QStringLiteral("light"));
    // QPointer turns null when its widget is destroyed, which is how a rebuild of the list would
    // be noticed. All three books have a paragraph 1; the first card found will do.
    QPointer<QWidget> first = cardWidget(QStringLiteral("1"));
    ASSERT_FALSE(first.isNull());
    recordSearch(QStringLiteral("another"), QStringLiteral("word"), QStringLiteral("ko"));
    drainEvents();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(cardCount(), 6);
    EXPECT_EQ(searchHistory().items().size(), 2u);
}

TEST_F(SearchResults, OnlyTheRowsInViewGetTheirWidgets) {
    // "lamp" does not occur in the base data, so the search finds exactly these 80. Their order
    // values start at 10, after the paragraph that the book already has.
    for (int p = 0; p < 80; ++p)
        para(books[0], QString::number(p + 1), QStringLiteral("a lamp %1").arg(p), QStringLiteral("등불"), 10 + p, chapter);
    open();
    search(QStringLiteral("lamp"));
    ASSERT_EQ(cardCount(), 80);
    const auto built = cardWidgets().size();
    EXPECT_GT(built, 0);
    // The exact number depends on window and card height, so the test asks just for some widgets
    // and for fewer than half of the rows.
    EXPECT_LT(built, 40);
    EXPECT_EQ(cardWidget(QStringLiteral("80")), nullptr);
    cards()->verticalScrollBar()->setValue(cards()->verticalScrollBar()->maximum());
    drainEvents();
    QWidget* last = cardWidget(QStringLiteral("80"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisibleTo(window.get()));
    // Still below 40 after the jump to the end, so the rows passed over on the way were not all
    // given widgets.
    EXPECT_LT(cardWidgets().size(), 40);
    // A click on a card built late still selects its own hit.
    clickRow(cards(), 79);
    ASSERT_TRUE(screen->selected().has_value());
    EXPECT_EQ(screen->selected()->num, QStringLiteral("80"));
}

TEST_F(SearchResults, AReopenedSearchFillsItsPane) {
    open();
    search(QStringLiteral("light"));
    const QSize first = cards()->size();
    // No search is run on the second page: it shows the remembered one. Its list must get the same
    // size as the first page's, since results present from the start could be laid out before the
    // window has its final size.
    open();
    drainEvents();
    ASSERT_TRUE(screen->hits().has_value());
    window->grab().save(screenshotFolder() + QStringLiteral("/search_reopened.png"));
    EXPECT_GT(cards()->width(), 500);
    EXPECT_GT(cards()->height(), 400);
    EXPECT_EQ(cards()->size(), first);
    EXPECT_GT(list("searchBooks")->width(), 150);
    EXPECT_TRUE(cards()->isVisibleTo(window.get()));
}

TEST_F(SearchResults, ACutListSaysHowManyMatchedAndTheAllRowNamesAllBooks) {
    pretendTotal(965);
    open();
    search(QStringLiteral("light"));
    ASSERT_NE(capped(), nullptr);
    EXPECT_TRUE(capped()->isVisibleTo(window.get()));
    EXPECT_EQ(capped()->text(), QStringLiteral("결과 965개 중 처음 6개"));
    // The row for all books counts the six hits that are shown, while the 965 appears just in the
    // notice.
    EXPECT_EQ(list("searchBooks")->item(0)->text(), QStringLiteral("모든 책 6"));
    window->grab().save(screenshotFolder() + QStringLiteral("/search_capped.png"));
    // The page opened again still says so.
    open();
    ASSERT_NE(capped(), nullptr);
    EXPECT_TRUE(capped()->isVisibleTo(window.get()));
    EXPECT_EQ(capped()->text(), QStringLiteral("결과 965개 중 처음 6개"));

    ScriptureSearchService::instance().setWorkerForTests({});
    // Two paragraphs contain "light 1", one each in the second and third book. With the real
    // worker nothing is cut off, and the label stays in the page but is hidden.
    search(QStringLiteral("light 1"));
    EXPECT_EQ(screen->hits()->size(), 2);
    EXPECT_FALSE(capped()->isVisibleTo(window.get()));
    EXPECT_EQ(list("searchBooks")->item(0)->text(), QStringLiteral("모든 책 2"));
}

TEST_F(SearchResults, ACardHeadNamesTheChapterWhereTheBookHasMany) {
    const qint64 many = book(QStringLiteral("m"), QStringLiteral("Many"), QStringLiteral("여럿"));
    auto& repo = ScriptureRepository::instance();
    // One chapter has a title and the other has none, so the second must be named by its position:
    // order 1 counts from zero and becomes "Chapter 2" or "2장".
    const qint64 titled = repo.addChapter(many, QStringLiteral("a"), 0, QStringLiteral("Dawn"), QStringLiteral("새벽"));
    const qint64 untitled = repo.addChapter(many, QStringLiteral("b"), 1, QString(), QString());
    para(many, QStringLiteral("1"), QStringLiteral("a lamp"), QString(), 0, titled);
    para(many, QStringLiteral("1"), QStringLiteral("a lamp"), QString(), 0, untitled);
    para(books[0], QStringLiteral("9"), QStringLiteral("a lamp"), QString(), 9, chapter);

    struct Case {
        const char* lang;
        QStringList heads;
    };
    // The first book has a single chapter, so its heading leaves the chapter out. Both paragraphs
    // of the other book are numbered 1 and can be told apart by the chapter alone.
    const Case cases[] = {
        {"ko", {QStringLiteral("Book 0 · 9"), QStringLiteral("여럿 · 새벽 · 1"), QStringLiteral("여럿 · 2장 · 1")}},
        {"en", {QStringLiteral("Book 0 · 9"), QStringLiteral("Many · Dawn · 1"), QStringLiteral("Many · Chapter 2 · 1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // The language is set before the page is built, and the last search is dropped so that the
        // second round does not start from the results of the first. SetUp returns to Korean for
        // the next test.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        ScriptureSearchScreen::forgetLastSearchForTests();
        open();
        search(QStringLiteral("lamp"));
        ASSERT_EQ(cardCount(), 3);
        QStringList heads;
        for (int row = 0; row < 3; ++row) heads << head(row);
        EXPECT_EQ(heads, c.heads);
        clickRow(cards(), 2);
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("searchDetailTitle"))->text(), c.heads[2]);
    }
    window->grab().save(screenshotFolder() + QStringLiteral("/search_card_heads.png"));
}

} // namespace
} // namespace zelvora::test
