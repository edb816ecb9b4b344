/*
 * Follows the way from the library browser to the research page and back, with the application's
 * own database hub, store and manager panel. The fixture imports a research database first, then
 * puts the browser in a navigator inside a shown window. Tests click through to the page and look
 * widgets up on the navigator's top page. Loading and page changes run through the event loop, so
 * steps wait on a condition or drain events before they check. The store and page variables are
 * global, so they are reset both before and after each test.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "platform/standard_folders.h"
#include "research/research_db_panel/panel_fixture.h"
#include "shell/ui_common/await_helpers.h"
#include "services/research/board/research_store.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/board/page/db_link_led.h"
#include "ui/research/board/views/rs_board_view.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/research_db_panel.h"
#include "ui/research/tavir_research_page.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The library browser in a navigator of a window, with one research database attached so that
// its "Deep Research" button shows.
class PageFrameFromBrowser : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        researchStore()._reset();
        rsPage() = RsPageVars{};
        ResearchDbHub& hub = ResearchDbHub::instance();
        hub.init(StandardFolders::documents());
        const QString source = rdbpanel::researchFile(TempHome::current()->path() + QStringLiteral("/incoming/events.qrvr"),
                                                      QStringLiteral("qrv-browser"), QStringLiteral("world"));
        // The import has to finish before the browser is built, because its Deep Research button
        // depends on an attached database. If this assertion fails, gtest skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(awaitTask(hub.importFile(source), 60000));
        browser = new BookBrowser(BookBrowserOps{});
        nav = new DeskNavigator(browser);
        window = showWindowed(nav, QSize(1300, 800), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
    }
    void TearDown() override {
        // The window goes first, and pending events are drained, so that no page is still using
        // the store when it is reset.
        window.reset();
        drainEvents();
        researchStore()._reset();
        rsPage() = RsPageVars{};
        forgetResearch();
        LibraryUi::TearDown();
    }
    // Searches only the top page, since the browser stays alive beneath an open research page.
    // Hidden widgets are passed over, and the result is null when nothing visible has the name.
    template <class T = QWidget> T* onTop(const QString& name) const {
        drainEvents();
        if (!nav->top()) return nullptr;
        for (T* w : nav->top()->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    TavirResearchPage* openFromBrowser() {
        QWidget* button = nullptr;
        for (QWidget* w : browser->findChildren<QWidget*>(QStringLiteral("libDb-research")))
            if (w->isVisible()) button = w;
        EXPECT_TRUE(button) << "the Deep Research button";
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TavirResearchPage* page = nullptr;
        // The condition also assigns page, so the pointer is set as soon as the top page holds a
        // research page. The page can appear before its cards are read, hence the separate wait
        // for loaded. After a timeout page may be null, which callers assert.
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() && (page = nav->top()->findChild<TavirResearchPage*>()); }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
        drainEvents();
        return page;
    }

    BookBrowser* browser = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST_F(PageFrameFromBrowser, DeepResearchOpensThePageWhoseRailLightAndExitWorkAndReopeningKeepsTheSection) {
    TavirResearchPage* page = openFromBrowser();
    ASSERT_TRUE(page);
    EXPECT_TRUE(researchStore().fromDb);
    ASSERT_TRUE(onTop(QStringLiteral("rsRail")));
    QTest::mouseClick(onTop<QToolButton>(QStringLiteral("rsRail-6")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return onTop(QStringLiteral("rsAiBoard")) != nullptr; }, 15000));

    // The light opens the manager; switching research off there reloads the page's cards.
    auto* led = nav->top()->findChild<DbLinkLed*>();
    ASSERT_TRUE(led);
    EXPECT_TRUE(led->linked());
    QTest::mouseClick(led, Qt::LeftButton);
    ResearchDbPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = window->findChild<ResearchDbPanel*>()) && panel->isVisible(); }, 30000));
    auto* master = panel->findChild<QAbstractButton*>(QStringLiteral("rdbMasterSwitch"));
    ASSERT_TRUE(master);
    master->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ResearchDbHub::instance().enabled(); }, 15000));
    QPushButton* done = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (done = panel->findChild<QPushButton*>(QStringLiteral("rdbDone"))) && done->isVisible(); }, 15000));
    QTest::mouseClick(done, Qt::LeftButton);
    // The flag loaded was already true from the first read, so it proves a new read only together
    // with fromDb turning false.
    EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded && !researchStore().fromDb; }, 30000))
        << "the page read the board again without the research databases " << researchStore().loaded << researchStore().fromDb
        << researchStore().noDb << ResearchDbHub::instance().hasResearch();

    // The exit button returns to the browser; opening again shows the same section.
    auto* exit = onTop<QToolButton>(QStringLiteral("rsExit"));
    ASSERT_TRUE(exit);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return nav->top() == browser; }, 15000));
    // The section number lives in rsPage(), outside the page, so it is still 6 after the page has
    // closed and the next one opens there.
    EXPECT_EQ(rsPage().view, 6);
    // Undoes the master switch pressed in the panel, so the second opening starts with research
    // on, as the first did.
    ResearchDbHub::instance().setEnabled(true);
    drainEvents();
    page = openFromBrowser();
    ASSERT_TRUE(page);
    auto* ai = onTop<QToolButton>(QStringLiteral("rsRail-6"));
    ASSERT_TRUE(ai);
    EXPECT_TRUE(ai->property("selected").toBool());
    EXPECT_TRUE(onTop(QStringLiteral("rsAiBoard")));

    // Esc leaves too.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return nav->top() == browser; }, 15000));
}

TEST_F(PageFrameFromBrowser, DeepResearchOpensAtTheMasterViewWithEveryResearchDbColumnOff) {
    // View state outlasts a page, so it is cleared here to test a first opening and not what an
    // earlier test left.
    rsView() = RsViewState{};
    const QString source = rdbpanel::researchFile(
        TempHome::current()->path() + QStringLiteral("/incoming/cards.qrvr"), QStringLiteral("qrv-cards"), QStringLiteral("world"),
        QStringLiteral("INSERT INTO rs_event VALUES ('ev1', 'T1', '1850', 'Alpha', "
                       "'{\"id\":\"ev1\",\"title\":\"Alpha\",\"year\":\"1850\",\"track\":\"T1\"}', '', 0, '', '', 0),"
                       " ('ev2', 'T2', '1863', 'Beta', "
                       "'{\"id\":\"ev2\",\"title\":\"Beta\",\"year\":\"1863\",\"track\":\"T2\"}', '', 0, '', '', 0);"));
    ASSERT_TRUE(awaitTask(ResearchDbHub::instance().importFile(source), 60000));
    drainEvents();
    TavirResearchPage* page = openFromBrowser();
    ASSERT_TRUE(page);
    ASSERT_TRUE(researchStore().fromDb);
    RsMasterView* mv = page->masterView();
    ASSERT_TRUE(mv);
    EXPECT_TRUE(mv->isVisible());
    EXPECT_TRUE(onTop(QStringLiteral("rsMvTitle")));
    auto* board = qobject_cast<RsBoardView*>(onTop(QStringLiteral("rsBoard")));
    ASSERT_TRUE(board) << "the Board mode shows the board";
    EXPECT_TRUE(board->columns().isEmpty());
    // The total comes from the store, and it must be above 0: with no events at all, the empty
    // filtered list below would say nothing about columns being off.
    const qsizetype all = researchStore().events->size();
    ASSERT_GT(all, 0);
    EXPECT_TRUE(TavirResearchPageState::rsMvAllOffDone());
    EXPECT_TRUE(mv->events()->isEmpty()) << "every column starts off";
    // Until the column pickers come, switching the tracks on is the test's.
    page->state()->rebuild([] { TavirResearchPageState::rsMvOffG().clear(); });
    EXPECT_EQ(mv->events()->size(), all);
    // Taken again from the view, as the rebuild may have put a new board in place of the one found
    // before. Its columns are the tracks of the two inserted events.
    board = qobject_cast<RsBoardView*>(mv->body());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->columns(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
}

} // namespace
} // namespace zelvora::test
