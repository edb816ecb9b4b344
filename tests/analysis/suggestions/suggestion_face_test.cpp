/*
 * Drives the suggestion list from the home screen, with real clicks, through a whole round trip.
 * Opening the list pushes a page on the navigator; a click on a card takes that page away and sets
 * the open book, the paragraph to focus and the book under review in the home state, from which
 * the reader takes its jump target. The tests differ in the way back: one uses the leading button
 * and the list page, the other a drawer dragged in from the left edge. Either way, closing from
 * the list must clear both the open book and the review.
 */
#include "shell/home/home_fixture.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/analysis/sug_seen.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/suggestions/suggestion_list_view.h"

#include <QToolButton>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class SuggestionFace : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // The marks are static and are loaded once per process, so they are cleared before and
        // after each test; otherwise one test's marks would decide what is new in the next.
        SugSeen::resetForTests();
        book = addBook(QStringLiteral("HW"), QStringLiteral("Hidden Words"), QStringLiteral("숨은 진주"));
        addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
        para = addPara(book, std::nullopt, QStringLiteral("2"), QStringLiteral("Two"), 1);
        LibraryTreeRepository::instance().ensureImportedBookInInbox(book);
        AppDatabase& db = database();
        KqzBridge::install(db);
        // A suggestion names its paragraph by uid and not by row id. Without this link the row
        // inserted below would belong to no paragraph and the list would have no card to click.
        KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(para), QStringLiteral("pX"));
        db.sql().exec(
            QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, author_name, "
                           "created_at, status) VALUES ('s1', 'pX', '한국어 둘', 'b', 'u', 'Ann', "
                           "'2025-01-01T00:00:00Z', 'open')"));
    }
    void TearDown() override {
        SugSeen::resetForTests();
        HomeFixture::TearDown();
    }
    // Finds the list inside the given widget, or takes the widget itself if it is the list, and
    // waits until its rows are loaded. A null widget gives null once the wait runs out. A list
    // whose rows never come is still returned, so a result that is not null does not prove that
    // they are there.
    SuggestionListView* list(QWidget* in) {
        SuggestionListView* v = nullptr;
        (void)QTest::qWaitFor([&] {
            v = in ? in->findChild<SuggestionListView*>() : nullptr;
            if (!v) v = qobject_cast<SuggestionListView*>(in);
            return v && v->rows().has_value();
        });
        return v;
    }
    void clickCard(SuggestionListView* v) {
        auto* card = v->findChild<QWidget*>(QStringLiteral("sugl-para-%1").arg(para));
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, 6));
        drainEvents();
    }

    qint64 book = 0, para = 0;
};

} // namespace

TEST_F(SuggestionFace, ThePageOpensAParagraphInSuggestionModeAndGoesBackToTheLibrary) {
    showHome();
    goScripture();
    face()->openSuggestionList();
    SuggestionListView* page = list(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(nav->depth(), 1);
    clickCard(page);

    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 0; }));
    const HomeState& s = home->state();
    ASSERT_TRUE(s.openBook.has_value());
    EXPECT_EQ(s.openBook->id, book);
    EXPECT_EQ(s.focusParaId, para);
    EXPECT_EQ(s.reviewBookId, book);
    // The book came in through the review, so the search must not claim it as well.
    EXPECT_FALSE(s.searchBookId.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && face()->reader(); }));
    EXPECT_EQ(face()->reader()->inputs().jumpParaId, para);
    EXPECT_TRUE(SugSeen::seenAt(para).has_value());

    // In suggestion mode the leading button leads back to the list, whose back button closes the book.
    clickBar("wqm-leading");
    page = list(nav->top());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("sugl-to-library")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 0; }));
    EXPECT_FALSE(home->state().openBook.has_value());
    EXPECT_FALSE(home->state().reviewBookId.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && face()->browser(); }));
}

TEST_F(SuggestionFace, InSuggestionModeADragFromTheLeftEdgeOpensTheDrawer) {
    showHome();
    goScripture();
    // Outside suggestion mode the edge strip may be not yet made or merely hidden; both will do.
    EXPECT_TRUE(!face()->suggestionDrawerEdge() || !face()->suggestionDrawerEdge()->isVisible());
    face()->openSuggestionList();
    SuggestionListView* page = list(nav->top());
    ASSERT_NE(page, nullptr);
    clickCard(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face() && face()->reader(); }));

    QWidget* edge = face()->suggestionDrawerEdge();
    ASSERT_NE(edge, nullptr);
    ASSERT_TRUE(edge->isVisible());
    EXPECT_LE(edge->width(), 40);
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(5, 100));
    // Built by hand so that it carries the held left button and goes straight to the strip, even
    // though x = 60 lies beyond the strip's width of at most 40.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 100), edge->mapToGlobal(QPointF(60, 100)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edge, &move);
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(60, 100));

    SideDrawer* drawer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (drawer = face()->findChild<SideDrawer*>()) != nullptr; }));
    EXPECT_EQ(drawer->side(), SideDrawer::Side::left);
    // The panel takes 92% of the drawer's width, which counts for at most 560, cut to a whole
    // number: 390 gives 358, and 800 gives 515.
    EXPECT_EQ(drawer->panelGeometry().width(), int(std::min(drawer->width(), 560) * 0.92));
    SuggestionListView* inDrawer = list(drawer);
    ASSERT_NE(inDrawer, nullptr);

    // Closing from the drawer returns to the library.
    QTest::mouseClick(inDrawer->findChild<QToolButton*>(QStringLiteral("sugl-to-library")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->state().openBook.has_value(); }));
    EXPECT_FALSE(home->state().reviewBookId.has_value());
    // The drawer may be deleted or only hidden when it closes, so either one ends the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return face()->findChild<SideDrawer*>() == nullptr || !face()->findChild<SideDrawer*>()->isVisible();
    }));
    EXPECT_FALSE(face()->suggestionDrawerEdge()->isVisible());
}

} // namespace zelvora::test
