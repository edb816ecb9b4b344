/*
 * Opens the research page on a small stored board and works its header by keys, clicks and menu
 * signals, then reads back the widgets and the page's state. Mode, query, kinds and the My
 * Research flag are static on TavirResearchPageState, so they can be set before a page opens and
 * outlast it. Typed text is checked at once, while most clicks are followed by a timed wait or a
 * drain because their effect may come later. The database manager is replaced by a coroutine that
 * counts its calls and gives the answer a test chose.
 */
#include "page_shell_fixture.h"

#include "services/reading/search_history.h"
#include "services/records/json_list_store.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/research/board/page/db_link_led.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/cards/rs_pill.h"
#include "ui/study/my_research_tree.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <numbers>

namespace zelvora::test {
namespace {

// A board with two events, one insight, one of an unknown kind and two stories.
const char* kMvBoard = R"({"stories":[{"id":"s1","title":"Walk","people":["Solvard"],"images":["a.png"]},
 {"id":"s2","title":"Other","places":["Seoul"]}],
 "events":[{"id":"e1","title":"Alpha","year":"1850","track":"T1","people":["Solvard","Hwang"],"places":["Seoul"]},
 {"id":"e2","title":"Beta","year":"1863","track":"T2","kind":"insight"},
 {"id":"e3","title":"Gamma","year":"1870","track":"T2","images":["a.png","b.png"]},
 {"id":"e4","title":"Rumour","year":"1871","track":"T1","kind":"rumour"}]})";

class MvHeader : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(kMvBoard));
        searchHistory().items().clear();
        searchHistory().save();
        managerCalls = 0;
        savedManager = rsMvDbManager();
        // A coroutine lambda reads its captures through the closure object, not from its own
        // frame, so the closure has to stay in place while the body runs. This body has no
        // co_await and reads managerAnswer when it runs, so a test sets the answer before it
        // clicks.
        rsMvDbManager() = [this](QWidget*) -> QCoro::Task<bool> {
            ++managerCalls;
            co_return managerAnswer;
        };
    }
    void TearDown() override {
        // The hook is shared and its lambda captures this fixture, which gtest destroys after the
        // test, so the saved manager must go back.
        rsMvDbManager() = savedManager;
        PageShellFixture::TearDown();
    }
    // Uses EXPECT because ASSERT needs a function returning void. The result can therefore be
    // null, and callers assert it before use.
    RsMasterView* openMaster() {
        page = openPage();
        RsMasterView* mv = page ? page->masterView() : nullptr;
        EXPECT_TRUE(mv);
        return mv;
    }
    // Expects each entry to be an object with text under mode and q. The test that stores odd
    // entries walks the list itself instead.
    static QStringList researchQueries() {
        QStringList out;
        for (const auto& e : searchHistory().items())
            if (e.value("mode", "") == "research") out.append(QString::fromStdString(e.value("q", "")));
        return out;
    }
    template <typename T = QWidget> T* mvFind(const char* name) { return visibleIn<T>(QString::fromLatin1(name)); }

    TavirResearchPage* page = nullptr;
    int managerCalls = 0;
    // What the manager reports on closing: true means the databases changed and the page should
    // reload, false means it should leave its cards alone.
    bool managerAnswer = false;
    RsDbManager savedManager;
};

TEST_F(MvHeader, OneCharacterNeverEntersTheHistoryALongerOneAfterTheTimerAndAnEditDropsThePendingOne) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    TavirResearchPageState* s = page->state();
    QLineEdit* field = mv->search();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("a"));
    EXPECT_EQ(TavirResearchPageState::rsMvQuery(), "a");
    ASSERT_TRUE(s->_rsHistTimer);
    EXPECT_TRUE(s->_rsHistTimer->isActive());
    EXPECT_EQ(s->_rsHistTimer->interval(), 2000);
    // Calls the timer's handler directly instead of waiting out the 2000 ms. The text is still "a"
    // at this point, so the handler runs and declines to record it.
    s->_rsHistFire();
    EXPECT_TRUE(researchQueries().isEmpty()) << "one character is never recorded";

    QTest::keyClicks(field, QStringLiteral("l"));
    QTest::keyClicks(field, QStringLiteral("p"));
    EXPECT_EQ(mv->search(), field) << "the field outlives the rebuilds of its keystrokes";
    EXPECT_EQ(field->text(), "alp");
    EXPECT_TRUE(researchQueries().isEmpty()) << "nothing before the timer fires";
    s->_rsHistFire();
    EXPECT_EQ(researchQueries(), QStringList{"alp"}) << "only the last edit's text";
    EXPECT_FALSE(s->_rsHistTimer->isActive());
    // The filter followed the keystrokes.
    EXPECT_EQ(mv->events()->size(), 1);

    // The text is now "alpha". Return records it without the timer, so the history holds two
    // entries, "alp" from the earlier firing and "alpha".
    QTest::keyClicks(field, QStringLiteral("ha"));
    EXPECT_TRUE(s->_rsHistTimer->isActive());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(s->_rsHistTimer->isActive()) << "a submit drops the pending record";
    EXPECT_EQ(researchQueries().size(), 2);
    EXPECT_TRUE(researchQueries().contains("alpha"));
}

TEST_F(MvHeader, HistoryRowsAreNewestFirstAndOddEntriesDoNotBreakTheMenu) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    QMenu* menu = mv->historyMenu();
    // The rows are built when the menu is about to show, so emitting the signal fills them without
    // opening a popup.
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "No search history yet");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    auto& items = searchHistory().items();
    using J = JsonListStore::Json;
    // Three of the six entries give rows. The scripture one has another mode, the numeric q is not
    // text and the array is not an object. A missing count and a count of -4 both show as ×1, and
    // the entry whose date is a number sorts after the dated ones.
    items.push_back(J{{"id", "research|older"}, {"mode", "research"}, {"q", "older"}, {"at", "2026-01-01"}, {"count", 3}});
    items.push_back(J{{"id", "research|newer"}, {"mode", "research"}, {"q", "newer"}, {"at", "2026-05-01"}});
    items.push_back(J{{"id", "3"}, {"mode", "scripture"}, {"q", "elsewhere"}, {"at", "2026-06-01"}});
    items.push_back(J{{"id", "research|12"}, {"mode", "research"}, {"q", 12}, {"count", "many"}});
    items.push_back(J{{"id", "research|odd at"}, {"mode", "research"}, {"at", 7}, {"q", "odd at"}, {"count", -4}});
    items.push_back(J::array({1, 2}));
    searchHistory().save();
    Q_EMIT menu->aboutToShow();
    QStringList rows;
    for (QAction* a : menu->actions()) rows.append(a->text());
    EXPECT_EQ(rows, (QStringList{"newer   ×1", "older   ×3", "odd at   ×1"}));

    menu->actions()[1]->trigger();
    pageShellDrain();
    EXPECT_EQ(mv->search()->text(), "older");
    EXPECT_EQ(TavirResearchPageState::rsMvQuery(), "older");
    int count = 0;
    // The list was seeded with an array and a numeric q, so is_object is tested first and q is
    // compared as Json; reading either as text would throw. The count was 3, so one more search
    // makes it 4.
    for (const auto& e : searchHistory().items())
        if (e.is_object() && e.value("q", J()) == "older") count = e.value("count", 0);
    EXPECT_EQ(count, 4) << "choosing a row searches it again";
}

TEST_F(MvHeader, ModeSegmentsChooseOnceAndTheOrbitSelectsNoneUntilASegmentLeavesIt) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    auto* spectrum = mvFind<QToolButton>("rsMvMode-spectrum");
    ASSERT_TRUE(spectrum);
    EXPECT_TRUE(mvFind<QToolButton>("rsMvMode-board")->isChecked());
    QTest::mouseClick(spectrum, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TavirResearchPageState::rsMvMode(), QString("spectrum"), 15000);
    // A plain checkable button would switch itself off on a second press, so this checks that the
    // chosen segment stays checked.
    QTest::mouseClick(mvFind<QToolButton>("rsMvMode-spectrum"), Qt::LeftButton);
    pageShellDrain();
    EXPECT_EQ(TavirResearchPageState::rsMvMode(), "spectrum");
    EXPECT_TRUE(mvFind<QToolButton>("rsMvMode-spectrum")->isChecked()) << "pressing it again leaves it chosen";
    EXPECT_FALSE(mvFind<QToolButton>("rsMvMode-board")->isChecked());

    page->state()->rebuild([] { TavirResearchPageState::rsMvMode() = QStringLiteral("orbit"); });
    // Orbit has no segment of its own among these four, so none may be checked while it is the
    // mode.
    for (const char* m : {"rsMvMode-board", "rsMvMode-spectrum", "rsMvMode-hline", "rsMvMode-table"})
        EXPECT_FALSE(mvFind<QToolButton>(m)->isChecked()) << m;
    EXPECT_EQ(mv->bodyKind(), "orbit");

    page->state()->rebuild([] { TavirResearchPageState::rsMvMode() = QStringLiteral("orbit"); });
    QTest::mouseClick(mvFind<QToolButton>("rsMvMode-table"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TavirResearchPageState::rsMvMode(), QString("table"), 15000);
}

TEST_F(MvHeader, MyResearchTurnsTheCardOverAndBackAndTheTreeTakesTheBoardsCardsInDateOrder) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    RsFlipCard* flip = mv->flip();
    ASSERT_TRUE(flip);
    EXPECT_EQ(flip->angle(), 0);
    QTest::mouseClick(mvFind<QPushButton>("rsMyResearch"), Qt::LeftButton);
    // Waits for the flip to start before waiting for it to end. The second wait alone could pass
    // before the first frame, with the angle still 0.
    QTRY_VERIFY_WITH_TIMEOUT(flip->animating(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!flip->animating(), 15000);
    EXPECT_DOUBLE_EQ(flip->angle(), std::numbers::pi);
    EXPECT_TRUE(flip->backShown());
    EXPECT_EQ(mvFind<QPushButton>("rsMyResearch")->text(), "Menu");
    ASSERT_TRUE(page->tree());
    const QList<MrCard> cards = page->_mrCards();
    QStringList ids;
    for (const MrCard& c : cards) ids.append(c.id);
    // The tree also takes e4, whose unknown kind keeps it out of the filtered list, so these cards
    // do not pass through the kind filter.
    EXPECT_EQ(ids, (QStringList{"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(cards[0].dateTrack, "1850 · T1");
    EXPECT_EQ(cards[1].kind, "insight");
    EXPECT_EQ(cards[0].year, 1850);

    QTest::mouseClick(mvFind<QPushButton>("rsMyResearch"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!TavirResearchPageState::rsMvMyResearch() && !flip->animating() && flip->angle() == 0, 15000);
    EXPECT_FALSE(page->tree());

    // A page opened in My Research mode starts turned over, without a flip.
    window.reset();
    pageShellDrain();
    // The flag is static, so it can be set while no page exists, and the next page must then be
    // built already at angle pi.
    TavirResearchPageState::rsMvMyResearch() = true;
    RsMasterView* again = openMaster();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->flip()->animating());
    EXPECT_DOUBLE_EQ(again->flip()->angle(), std::numbers::pi);
}

TEST_F(MvHeader, KindPillsShowOnlyKindsWithEventsCountEverythingAndToggleTheirKind) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    auto* events = mvFind<RsPill>("rsMvKind-event");
    auto* insight = mvFind<RsPill>("rsMvKind-insight");
    ASSERT_TRUE(events);
    ASSERT_TRUE(insight);
    // e1 and e3 name no kind and count as events, which gives 2. e2 is the one insight, and e4 has
    // a kind without a pill.
    EXPECT_EQ(events->label(), "Events  2");
    EXPECT_TRUE(events->on());
    EXPECT_FALSE(mvFind("rsMvKind-story")) << "story is on but no event has it";
    EXPECT_FALSE(mvFind("rsMvKind-photo"));
    EXPECT_EQ(mv->events()->size(), 3) << "the unknown kind never passes";

    QTest::mouseClick(insight, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!TavirResearchPageState::rsKindOn().contains("insight"), 15000);
    EXPECT_TRUE(TavirResearchPageState::rsKindOn().contains("story")) << "a kind without a pill keeps its place";
    // Looked up again because the rebuild after the click may have replaced the pill. It must
    // still be there while its kind is off, or the kind could not be switched back on.
    insight = mvFind<RsPill>("rsMvKind-insight");
    ASSERT_TRUE(insight);
    EXPECT_FALSE(insight->on());
    EXPECT_EQ(insight->label(), "Insights  1") << "counts ignore the filters";
    EXPECT_EQ(mv->events()->size(), 2);
    QTest::mouseClick(insight, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(TavirResearchPageState::rsKindOn().contains("insight"), 15000);
}

TEST_F(MvHeader, TheCountsLineCountsShownAndAllCardsAndDistinctNames) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    // Events show 3 of 4 because the rumour is counted but not shown. Names are counted once
    // across stories and events: Solvard and Hwang make 2 people, Seoul 1 place, and a.png and
    // b.png 2 pictures although a.png appears twice.
    EXPECT_EQ(mv->counts()->text(), "Stories 2/2 · Events 3/4 · People 2 · Places 1 · Pictures 2");
    QTest::keyClicks(mv->search(), QStringLiteral("solvard"));
    // Only s1 and e1 name Solvard, so the shown counts fall to 1. People, places and pictures stay
    // as they were, since they are taken from the whole board.
    EXPECT_EQ(mv->counts()->text(), "Stories 1/2 · Events 1/4 · People 2 · Places 1 · Pictures 2");
    page->state()->rebuild([s = page->state()] { s->_mvStoriesOn = false; });
    EXPECT_EQ(mv->counts()->text(), "Stories 0/2 · Events 1/4 · People 2 · Places 1 · Pictures 2");
}

TEST_F(MvHeader, ResetPutsFontsSizesAndZoomsBack) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    // The defaults are read before anything is changed, so the test holds whatever their values
    // are.
    const double uiDefault = appSettings().size(SizeSetting::UiScale);
    const double readerDefault = appSettings().readerFontSize();
    appSettings().setSize(SizeSetting::UiScale, uiDefault + 0.2);
    appSettings().setReaderFontSize(readerDefault + 6);
    page->state()->_hlZoom = 2.5;
    page->state()->_bdZoom = 0.5;
    QTest::mouseClick(mvFind<QToolButton>("rsMvReset"), Qt::LeftButton);
    // Waits on the zooms alone; the font and scale checks below do not wait, so the reset must
    // have restored the settings by the time both zooms are 1.
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->_hlZoom == 1 && page->state()->_bdZoom == 1, 15000);
    EXPECT_DOUBLE_EQ(appSettings().size(SizeSetting::UiScale), uiDefault);
    EXPECT_DOUBLE_EQ(appSettings().readerFontSize(), readerDefault);
}

TEST_F(MvHeader, TheResearchDbButtonReloadsOnlyAfterAChange) {
    RsMasterView* mv = openMaster();
    ASSERT_TRUE(mv);
    EXPECT_EQ(mvFind<QToolButton>("rsMvDbBtn")->toolTip(), _rdbLedSpan());
    // The stamp tells a reload from none. It has to stay equal after the answer false and differ
    // after the answer true.
    const quint64 stamp = researchStore().lastRawStamp();
    managerAnswer = false;
    QTest::mouseClick(mvFind<QToolButton>("rsMvDbBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(managerCalls, 1, 15000);
    pageShellDrain();
    EXPECT_EQ(researchStore().lastRawStamp(), stamp) << "no change, no reload";
    EXPECT_TRUE(researchStore().loaded);

    managerAnswer = true;
    // The new board is stored before the click, because the reload that follows the manager's
    // answer is what reads it.
    putList(QString::fromLatin1(ResearchStore::kBoardKey), QStringLiteral(R"({"stories":[],"events":[{"id":"n","title":"New","track":"T1"}]})"));
    QTest::mouseClick(mvFind<QToolButton>("rsMvDbBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(managerCalls, 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(researchStore().loaded && researchStore().lastRawStamp() != stamp, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(page->masterView()->counts()->text(), QString("Stories 0/0 · Events 1/1 · People 0 · Places 0 · Pictures 0"), 15000);
}

TEST_F(MvHeader, WithoutAResearchDbTheCallToActionOpensTheManager) {
    page = openPage();
    ASSERT_TRUE(page);
    researchStore().noDb = true;
    page->state()->rebuild();
    auto* cta = mvFind("rsNoDbCta");
    ASSERT_TRUE(cta);
    EXPECT_EQ(mvFind<QLabel>("rsNoDbTitle")->text(), "No research DB is open");
    EXPECT_FALSE(page->masterView());
    shot(QStringLiteral("mv_no_db_cta_en.png"));
    managerAnswer = false;
    QTest::mouseClick(mvFind<QPushButton>("rsNoDbOpen"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(managerCalls, 1, 15000);
    EXPECT_TRUE(mvFind("rsNoDbCta")) << "nothing changed: the call to action stays";
}

TEST_F(MvHeader, TheHeaderInBothLanguagesForALook) {
    for (const char* lang : {"en", "ko"}) {
        // The locale is set before the page is built, and the window is dropped at the end of each
        // pass so the next language gets a new page. The locale is shared by the process, hence
        // the return to English after the loop.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        RsMasterView* mv = openMaster();
        ASSERT_TRUE(mv);
        const bool ko = lang[0] == 'k';
        EXPECT_EQ(mvFind<QToolButton>("rsYjCenter")->text(), ko ? QStringLiteral("1844 기준") : QStringLiteral("Center 1844"));
        EXPECT_EQ(mvFind<QToolButton>("rsMvMode-board")->text(), ko ? QStringLiteral("보드") : QStringLiteral("Board"));
        shot(QStringLiteral("mv_header_%1.png").arg(QString::fromLatin1(lang)));
        if (ko) {
            researchStore().noDb = true;
            page->state()->rebuild();
            shot(QStringLiteral("mv_no_db_cta_ko.png"));
            researchStore().noDb = false;
        }
        window.reset();
        pageShellDrain();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(MvHeader, TheResizeHandleIsEightWideAndReportsEachDragStep) {
    QWidget host;
    QList<double> steps;
    QWidget* handle = rsResizeHandle([&steps](double dx) { steps.append(dx); }, &host);
    host.resize(100, 200);
    handle->setGeometry(40, 0, handle->width(), 200);
    host.show();
    EXPECT_EQ(handle->width(), 8);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 50));
    // Built by hand so that the event carries the held left button. Each step is measured from the
    // previous position, not from the press: 4 to 10 gives 6, then 10 to 7 gives -3. The last move
    // has no button down and must add nothing.
    QMouseEvent move1(QEvent::MouseMove, QPointF(10, 50), handle->mapToGlobal(QPointF(10, 50)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move1);
    QMouseEvent move2(QEvent::MouseMove, QPointF(7, 52), handle->mapToGlobal(QPointF(7, 52)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move2);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(7, 52));
    QMouseEvent after(QEvent::MouseMove, QPointF(30, 52), handle->mapToGlobal(QPointF(30, 52)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &after);
    EXPECT_EQ(steps, (QList<double>{6, -3})) << "steps while pressed only";
}

TEST_F(MvHeader, InFullScreenTheFaceBelowTheButtonFollowsTheModeWithoutAFlip) {
    page = openPage();
    ASSERT_TRUE(page);
    // Full screen has no flip card, so flip() is null and the change of face shows only in which
    // widgets are visible.
    auto* full = new RsMasterView(page, true);
    full->resize(900, 600);
    full->show();
    EXPECT_FALSE(full->flip());
    auto* rows = full->findChild<QWidget*>(QStringLiteral("rsMvRows"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->isVisible());
    TavirResearchPageState::rsMvMyResearch() = true;
    full->refresh();
    pageShellDrain();
    EXPECT_FALSE(rows->isVisible());
    QWidget* face = nullptr;
    // Other widgets of this name may exist but be hidden, so only a visible one counts as the
    // face.
    for (QWidget* w : full->findChildren<QWidget*>(QStringLiteral("rsMvPresetFace")))
        if (w->isVisible()) face = w;
    EXPECT_TRUE(face);
    TavirResearchPageState::rsMvMyResearch() = false;
    full->refresh();
    pageShellDrain();
    EXPECT_TRUE(rows->isVisible());
    // Goes before the window does, while the page it was built on is still alive.
    delete full;
}

} // namespace
} // namespace zelvora::test
