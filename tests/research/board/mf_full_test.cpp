/*
 * Drives the full-screen route that lies over the research page: entering and leaving it, the
 * Escape key, the layout with and without title bar and rail, panel widths, breadcrumbs and the
 * fade. The fixture installs the entry function and stores a small board, a test opens the page in
 * a navigator, and the page's own button brings up the route. Route, view, dock and side width are
 * reached through global accessors, so they are shared by page, route and tests and have to be put
 * back between cases. A fake window manager records the calls made to the platform.
 */
#include "page_shell_fixture.h"

#include "platform/plugin_registry.h"
#include "services/research/board/rs_mind_topic.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/board/views/rs_master_full.h"
#include "ui/research/board/views/rs_master_view.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The two events differ in year, track and grade. Only "Alpha" contains the query "alp" used
// below.
const char* kMfBoard = R"({"stories":[],
 "events":[{"id":"e1","title":"Alpha","year":"1844","track":"T1","grade":1},
 {"id":"e2","title":"Beta","year":"1863","track":"T2","grade":3}]})";

class MfFull : public PageShellFixture {
  protected:
    // The registry, the side width and the topic are process-wide, so each test sets them to known
    // values instead of taking over what the test before left.
    void SetUp() override {
        PageShellFixture::SetUp();
        PluginRegistry::instance().clear();
        // The accessor gives a reference to the page's full-screen hook, and this assignment
        // points it at the route's entry function.
        TavirResearchPage::enterFull() = &rsEnterFullFrom;
        rsMvSideW() = 420;
        rsMindTopic().setText(QString());
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(kMfBoard));
    }
    // The route is closed and drained while the page and navigator are still there. The registry
    // is emptied only afterwards, so the call that leaves full screen can still reach the fake
    // plugin.
    void TearDown() override {
        rsCloseFull();
        pageShellDrain();
        PageShellFixture::TearDown();
        PluginRegistry::instance().clear();
        rsMindTopic().setText(QString());
    }

    TavirResearchPage* openInNav(QSize size = QSize(1300, 820)) {
        // The callback counts how often the page asks to be left, which is how tests tell leaving
        // the route from leaving the page beneath.
        return PageShellFixture::openInNav(size, [this] { ++exits; });
    }

    // Has to run before full screen is entered for the call to be recorded. Tests that skip it run
    // without a window manager.
    FakeWindowManagerPlugin* fakeWindows() {
        auto* windows = new FakeWindowManagerPlugin;
        PluginRegistry::instance().registerPlugin(windows);
        return windows;
    }

    // Goes through the visible button as a user would. Null means that the button is not showing;
    // if the route does not come up, the failure is recorded here and the caller's own assertion
    // stops the test.
    RsFullRoute* enterByButton() {
        auto* button = visibleIn<QToolButton>(QStringLiteral("rsFullScreen"));
        if (!button) return nullptr;
        button->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return rsFullRoute() && rsFullRoute()->isVisible(); }, 15000));
        pageShellDrain();
        return rsFullRoute();
    }

    // The event goes straight to the given widget and is handled before the call returns. Focus is
    // not consulted, so a test can decide who gets each press, release or repeat of a key that is
    // held down.
    static void sendEsc(QWidget* to, QEvent::Type type, Qt::KeyboardModifiers mods, bool repeat) {
        QKeyEvent key(type, Qt::Key_Escape, mods, QString(), repeat);
        QApplication::sendEvent(to, &key);
    }

    // Both signs are needed: the route object is gone and the page's flag is cleared. Either alone
    // would leave a state that is half in full screen.
    bool leftFull() const {
        return QTest::qWaitFor([] { return !rsFullRoute() && !rsPage().full; }, 15000);
    }

    int exits = 0;
};

TEST_F(MfFull, TheButtonOpensOneRouteOverTheWindowAndTheExitButtonLeavesIt) {
    FakeWindowManagerPlugin* windows = fakeWindows();
    TavirResearchPage* page = openInNav();
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    EXPECT_EQ(nav->top(), route);
    EXPECT_TRUE(rsPage().full);
    EXPECT_TRUE(windows->fullScreen);
    EXPECT_TRUE(route->focusHolder()->hasFocus());
    // The main area is built once, inside the route, laid out for full screen.
    RsMasterView* mv = page->masterView();
    ASSERT_TRUE(mv);
    EXPECT_TRUE(route->isAncestorOf(mv));
    // The side panel tells the two layouts apart. It exists in the full-screen master view and is
    // null in the page's own, as checked after leaving.
    EXPECT_TRUE(mv->sidePanel());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("rsMainEmpty")));
    EXPECT_TRUE(route->rail() && route->rail()->isVisible());
    EXPECT_EQ(route->titleBar()->exitButton()->text(), "Exit (Esc)");

    // Again from the page or from the route: no second route, no second call.
    const QStringList calls = windows->calls();
    rsEnterFullFrom(page);
    (void)rsEnterFull(page);
    pageShellDrain();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(windows->calls(), calls);

    // A rebuild of the page rebuilds the route and keeps its master view.
    page->state()->rebuild([] { rsView().query = QStringLiteral("alp"); });
    EXPECT_EQ(page->masterView(), mv);
    EXPECT_TRUE(route->titleBar()->line()->crumbs().contains(QStringLiteral("\"alp\"")));

    QTest::mouseClick(route->titleBar()->exitButton(), Qt::LeftButton);
    ASSERT_TRUE(leftFull());
    EXPECT_EQ(nav->depth(), 0);
    // Only what came after the snapshot is compared, so exactly one call was made for leaving.
    EXPECT_EQ(windows->calls().mid(calls.size()), QStringList{"setFullScreen:false"});
    EXPECT_FALSE(windows->fullScreen);
    pageShellDrain();
    ASSERT_TRUE(page->masterView());
    EXPECT_FALSE(page->masterView()->sidePanel()) << "the page's own master view has its header on top again";
    EXPECT_TRUE(visibleIn(QStringLiteral("rsFullScreen")));
    // The route was closed without the page being asked to close.
    EXPECT_EQ(exits, 0);
}

TEST_F(MfFull, EscapeWithAModifierKeepsTheRouteAndPlainEscapeLeaves) {
    openInNav();
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier}) {
        SCOPED_TRACE(int(mod));
        // Press and release are both sent, so a route that acted on either one would be caught.
        sendEsc(route->focusHolder(), QEvent::KeyPress, mod, false);
        sendEsc(route->focusHolder(), QEvent::KeyRelease, mod, false);
        pageShellDrain();
        EXPECT_EQ(rsFullRoute(), route);
        EXPECT_EQ(nav->top(), route);
    }
    // The keypad flag is no modifier the user holds.
    sendEsc(route->focusHolder(), QEvent::KeyPress, Qt::KeypadModifier, false);
    EXPECT_TRUE(leftFull());
    EXPECT_EQ(exits, 0);
}

TEST_F(MfFull, EscapeHeldDownLeavesFullScreenOnceAndNotThePageBeneath) {
    TavirResearchPage* page = openInNav();
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    // No release follows, which leaves the key down while the route closes and the page comes back
    // under it.
    sendEsc(route->focusHolder(), QEvent::KeyPress, Qt::NoModifier, false);
    ASSERT_TRUE(leftFull());
    // The key stays down: its repeats reach the page, which must stay.
    for (int i = 0; i < 5; ++i) {
        // Release and press both carry the repeat flag, as happens on systems where a held key
        // repeats in pairs. The release must not be taken for the key coming up.
        sendEsc(page, QEvent::KeyRelease, Qt::NoModifier, true);
        sendEsc(page, QEvent::KeyPress, Qt::NoModifier, true);
    }
    pageShellDrain();
    EXPECT_EQ(exits, 0);
    // This release has no repeat flag, so it ends the hold that began in the route. Without it the
    // next press would still belong to that hold.
    sendEsc(page, QEvent::KeyRelease, Qt::NoModifier, false);
    // A new press after the key came up is the page's own again.
    sendEsc(page, QEvent::KeyPress, Qt::NoModifier, false);
    EXPECT_EQ(exits, 1);

    // A repeat while the route is up leaves it as well.
    RsFullRoute* again = enterByButton();
    ASSERT_TRUE(again);
    // Inside the route a repeat is enough to leave, unlike on the page. The count stays at 1, so
    // this Escape does not reach the page.
    sendEsc(again->focusHolder(), QEvent::KeyPress, Qt::NoModifier, true);
    EXPECT_TRUE(leftFull());
    EXPECT_EQ(exits, 1);
}

TEST_F(MfFull, TheOrbitModeAloneShowsOnlyTheOrbitOnBlack) {
    TavirResearchPage* page = openInNav();
    TavirResearchPageState* state = page->state();
    rsView().mode = QStringLiteral("orbit");
    page->rebuild();
    // The condition is checked before entering, so a failure further down points at the route and
    // not at the setup.
    ASSERT_TRUE(rsOrbOnly(state));
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->orbOnly());
    EXPECT_FALSE(route->titleBar()->isVisible());
    EXPECT_FALSE(route->rail());
    ASSERT_TRUE(page->masterView());
    // The panel is still there but hidden, so leaving this layout only has to show it again.
    EXPECT_FALSE(page->masterView()->sidePanel()->isVisible());
    EXPECT_EQ(page->masterView()->bodyKind(), "orbit");
    EXPECT_EQ(route->background(), QColor(Qt::black));

    // Each condition failing on its own brings back the title bar, the rail and the header.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    ResearchStore& store = researchStore();
    // Each entry breaks one condition and carries its own undo. The state is global, so a change
    // left in place would make the next case fail for the wrong reason.
    const Case cases[] = {
        {"mind year", [] { rsView().mindYear = 1863; }, [] { rsView().mindYear.reset(); }},
        {"mind era", [] { rsView().mindEra = QStringLiteral("x"); }, [] { rsView().mindEra.reset(); }},
        {"lexicon", [state] { state->_lexRole = QStringLiteral("glossary"); }, [state] { state->_lexRole.reset(); }},
        {"no db", [&store] { store.noDb = true; }, [&store] { store.noDb = false; }},
        {"not loaded", [&store] { store.loaded = false; }, [&store] { store.loaded = true; }},
        {"section 3", [] { rsPage().view = 3; }, [] { rsPage().view = 0; }},
        {"board", [] { rsView().mode = QStringLiteral("board"); }, [] { rsView().mode = QStringLiteral("orbit"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(rsOrbOnly(state));
        // All seven cases check the condition itself, but only these three also rebuild the route
        // and look at its widgets.
        if (std::string(c.name) == "mind year" || std::string(c.name) == "board" || std::string(c.name) == "section 3") {
            state->rebuild();
            pageShellDrain();
            EXPECT_FALSE(route->orbOnly());
            EXPECT_TRUE(route->titleBar()->isVisible());
            EXPECT_TRUE(route->rail() && route->rail()->isVisible());
            // The section outside the board need not have a master view, so the panel is checked
            // only where there is one.
            if (page->masterView()) {
                EXPECT_TRUE(page->masterView()->sidePanel()->isVisible());
            }
            EXPECT_NE(route->background(), QColor(Qt::black));
        }
        c.undo();
        EXPECT_TRUE(rsOrbOnly(state));
        // The rebuild after the undo runs for each case, so the next one starts from the
        // orbit-only layout again.
        state->rebuild();
        pageShellDrain();
        EXPECT_TRUE(route->orbOnly());
    }
}

TEST_F(MfFull, TheHeaderPanelStaysBetween260And900AndTheDockBetween340AndThreeQuarters) {
    // The window is 1600 wide so that three quarters come to 1200, the upper limit used for the
    // dock below.
    TavirResearchPage* page = openInNav(QSize(1600, 900));
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    RsMasterView* mv = page->masterView();
    QScrollArea* side = mv->sidePanel();
    EXPECT_EQ(side->width(), 420);
    // The row of modes gets 40 less than the panel's 420.
    EXPECT_EQ(mv->modes()->maximumWidth(), 380);
    QWidget* handle = mv->sideHandle();
    auto drag = [handle](int dx) {
        const QPoint at(4, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        // The move is built by hand so that it carries the held left button, which marks it as
        // part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(dx, 0)), handle->mapToGlobal(QPointF(at + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(dx, 0));
    };
    // 420 - 500 would be -80, so the width stops at 260.
    drag(-500);
    EXPECT_DOUBLE_EQ(rsMvSideW(), 260);
    // The stored width changes during the drag while the panel follows later, so the stored value
    // is compared at once and the widget is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(side->width(), 260, 15000);
    // 260 + 130 gives 390. The drag counts from the limited width, not from the -80 that the drag
    // before asked for.
    drag(130);
    EXPECT_DOUBLE_EQ(rsMvSideW(), 390);
    drag(2000);
    EXPECT_DOUBLE_EQ(rsMvSideW(), 900);
    QTRY_COMPARE_WITH_TIMEOUT(side->width(), 900, 15000);
    EXPECT_EQ(page->masterView(), mv);
    // Narrow again, so that the window need not grow for the widest dock below.
    drag(-2000);
    EXPECT_DOUBLE_EQ(rsMvSideW(), 260);

    // The docked panel shows in the route, held to 340 … three quarters of the window.
    for (const auto& [stored, shown] : {std::pair{100.0, 340}, std::pair{5000.0, 1200}, std::pair{600.0, 600}}) {
        SCOPED_TRACE(stored);
        rsDock()._rsDockW = stored;
        // Each pass docks a new panel with its own number, so the stored width is applied to a
        // fresh panel.
        rsDock().setDockPanel(new RsDockStack(int(stored)));
        RsDockHost* dock = route->dock();
        // A structured binding cannot be captured by plain name before C++20, hence the copy in
        // the capture.
        EXPECT_TRUE(QTest::qWaitFor([dock, shown = shown] { return dock->dockBox()->isVisible() && dock->dockBox()->width() == shown; }, 15000))
            << dock->dockBox()->width();
    }
    RsDockHandle* dockHandle = route->dock()->handle();
    const QPoint mid(3, dockHandle->height() / 2);
    QTest::mousePress(dockHandle, Qt::LeftButton, {}, mid);
    // Moving left widens the dock. From the last width of 600 this asks for 1500, which is cut to
    // 1200.
    QMouseEvent wider(QEvent::MouseMove, QPointF(mid - QPoint(900, 0)), dockHandle->mapToGlobal(QPointF(mid - QPoint(900, 0))),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(dockHandle, &wider);
    QTest::mouseRelease(dockHandle, Qt::LeftButton, {}, mid - QPoint(900, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return route->dock()->dockBox()->width() == 1200; }, 15000)) << route->dock()->dockBox()->width();

    // Leaving hands the panel back to the page, which keeps the widths.
    RsDockStack* panel = rsDock().rsDockPanel();
    ASSERT_TRUE(rsCloseFull());
    ASSERT_TRUE(leftFull());
    pageShellDrain();
    EXPECT_EQ(rsDock().rsDockPanel(), panel) << "the panel outlived the route";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(rsMvSideW(), 260);
}

TEST_F(MfFull, TheBreadcrumbsNameTheSectionAndInTheBoardTheViewGradesAndQuery) {
    struct Case {
        const char* lang;
        int view;
        const char* mode;
        QSet<int> grades;
        const char* query;
        const char* crumbs;
    };
    const Case cases[] = {
        {"en", 7, "board", {1, 3}, "abc", "Videos"},
        {"ko", 7, "board", {}, "", "영상"},
        {"en", 0, "hline", {3, 1}, "  abc ", "Board  \u203A  Timeline  \u203A  ◆ 1,3  \u203A  \"abc\""},
        {"ko", 0, "hline", {3, 1}, "abc", "보드  \u203A  타임라인  \u203A  ◆ 1,3  \u203A  \"abc\""},
        {"en", 0, "orbit", {}, "   ", "Board  \u203A  Orbit"},
        {"en", 0, "weird", {}, "", "Board  \u203A  weird"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crumbs);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        rsPage().view = c.view;
        rsView().mode = QString::fromLatin1(c.mode);
        rsView().gradeOn = c.grades;
        rsView().query = QString::fromUtf8(c.query);
        EXPECT_EQ(rsFullCrumbs().join(QString::fromUtf16(kRsCrumbJoin)), QString::fromUtf8(c.crumbs));
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    rsPage().view = 0;
    rsView().gradeOn.clear();
    rsView().query.clear();
    rsView().mindYear = 1863;
    // The mode is still "weird" from the last case and does not appear: a mind map takes the place
    // of the mode in the crumbs.
    EXPECT_EQ(rsFullCrumbs(), (QStringList{"Board", "1863 · Mind map"}));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(rsFullCrumbs().at(1), "1863년 · 마인드맵");
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(MfFull, TheTitleBarFollowsTheMindMapsTopicOnlyWhileAMindMapIsSet) {
    // The bar is built alone, with an empty callback and no route, so only global state feeds its
    // text.
    RsFullTitleBar bar({});
    EXPECT_TRUE(bar.line()->topic().isEmpty());
    rsMindTopic().setText(QStringLiteral("Covenant"));
    EXPECT_TRUE(bar.line()->topic().isEmpty()) << "no mind map: no topic";
    rsView().mindYear = 1844;
    // Setting the year does not notify the bar, so it has to be refreshed by hand. The topic does
    // notify it, which is why no refresh follows the changes below.
    bar.refresh();
    EXPECT_EQ(bar.line()->topic(), "Covenant");
    rsMindTopic().setText(QStringLiteral("Faith"));
    EXPECT_EQ(bar.line()->topic(), "Faith") << "a change of the topic rebuilds the crumbs";
    EXPECT_EQ(bar.line()->crumbs(), "Board  \u203A  1844 · Mind map");
    rsMindTopic().setText(QString());
    EXPECT_TRUE(bar.line()->topic().isEmpty());
}

TEST_F(MfFull, AWindowManagerThatThrowsFailsOrIsMissingLeavesTheRouteWorking) {
    for (const char* kind : {"missing", "throws", "fails later"}) {
        SCOPED_TRACE(kind);
        // Runs first in each pass, so the "missing" case has no plugin and the others do not meet
        // the one from the pass before.
        PluginRegistry::instance().clear();
        FakeWindowManagerPlugin* windows = nullptr;
        if (std::string(kind) != "missing") {
            windows = fakeWindows();
            windows->failFullScreen = std::string(kind) == "throws";
            // One flag makes the call fail while it is made, the other lets it fail afterwards.
            // Both have to end in a route that can be entered and left.
            windows->failFullScreenLater = std::string(kind) == "fails later";
        }
        openInNav();
        RsFullRoute* route = enterByButton();
        ASSERT_TRUE(route);
        EXPECT_TRUE(rsPage().full);
        sendEsc(route->focusHolder(), QEvent::KeyPress, Qt::NoModifier, false);
        sendEsc(route->focusHolder(), QEvent::KeyRelease, Qt::NoModifier, false);
        ASSERT_TRUE(leftFull());
        if (windows) {
            // The call to leave is made even though the call to enter failed, so a window that did
            // change in spite of the error is still put back.
            EXPECT_EQ(windows->calls(), (QStringList{"setFullScreen:true", "setFullScreen:false"}));
            EXPECT_FALSE(windows->fullScreen);
        }
        EXPECT_TRUE(visibleIn(QStringLiteral("rsFullScreen")));
        // The window goes at the end of the pass, so the next one opens its own page with a
        // different plugin.
        window.reset();
        pageShellDrain();
    }
}

TEST_F(MfFull, ThePageGoingWhileTheRouteIsUpStillLeavesFullScreen) {
    FakeWindowManagerPlugin* windows = fakeWindows();
    TavirResearchPage* page = openInNav();
    // A guarded pointer turns null when the page is destroyed, so the entering code can notice
    // that its page has gone.
    QPointer<TavirResearchPage> held(page);
    // The task is held but not awaited, because the page has to vanish while the route is up.
    QCoro::Task<> entering = rsEnterFull(held);
    // The window manager answered at once; the route is up. Closing the window takes the page.
    ASSERT_TRUE(QTest::qWaitFor([] { return rsFullRoute() != nullptr; }, 15000));
    window.reset();
    pageShellDrain();
    EXPECT_TRUE(QTest::qWaitFor([] { return !rsPage().full; }, 15000)) << "a later page must not find full screen up";
    // Only the last call matters here: whatever came before, the platform is told to leave full
    // screen in the end.
    EXPECT_EQ(windows->calls().last(), "setFullScreen:false");
}

// A fade counts from the request: made late, it starts partway, each frame the route's own
// picture under what the window showed before; made after the fade's time, it is done at once.
TEST_F(MfFull, AFadeCountsFromTheRequestAndShowsTheRouteUnderTheOldPicture) {
    openInNav(QSize(1400, 820));
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    QSignalSpy faded(route, &RsFullRoute::faded);
    // The opening fade has to be over before the route's own colour is read. A fade that has
    // already ended sends no further signal, so waiting without the check would run into the
    // timeout.
    if (route->fading()) { ASSERT_TRUE(faded.wait(15000)); }
    const QPoint at(route->width() / 2, route->height() - 40);
    const QColor own = route->grab().toImage().pixelColor(at);
    QPixmap under(route->size());
    // Pure red has no green or blue, so the amount of those two left in a blended pixel tells how
    // much of the route shows through.
    under.fill(QColor(255, 0, 0));
    faded.clear();
    // The second argument is the time already used up, so the fade starts halfway.
    route->fadeIn(under, kRsFullFadeMs / 2);
    const QColor mid = route->grab().toImage().pixelColor(at);
    // Half or less of the old picture is left; the rest is the route's own.
    const auto part = [&](int c, int u, int m) { return c == u ? 0.0 : double(m - c) / (u - c); };
    ASSERT_GT(own.green() + own.blue(), 100) << "the route's ground differs from red";
    const double share = part(own.green(), 0, mid.green());
    // The share may be below one half, as time goes on until the grab. The small margin allows for
    // rounding to whole colour steps.
    EXPECT_LE(share, 0.5 + 0.02) << mid.name().toStdString() << " over " << own.name().toStdString();
    EXPECT_GE(share, -0.02);
    // Green and blue must agree on the share, which shows an even blend and not some other colour.
    EXPECT_NEAR(part(own.blue(), 0, mid.blue()), share, 0.03);
    if (route->fading()) { ASSERT_TRUE(faded.wait(15000)); }
    EXPECT_EQ(route->grab().toImage().pixelColor(at), own);
    faded.clear();
    route->fadeIn(under, kRsFullFadeMs);
    // No wait comes between the call and this count, so the signal was sent while fadeIn was still
    // running.
    EXPECT_EQ(faded.count(), 1);
    EXPECT_FALSE(route->fading());
}

TEST_F(MfFull, TheRouteFadesInAndIsShotWithItsTitleBarAndDockedPanel) {
    openInNav(QSize(1400, 820));
    rsView().mode = QStringLiteral("spectrum");
    rsView().gradeOn = {1, 3};
    rsView().query = QStringLiteral("a");
    RsFullRoute* route = enterByButton();
    ASSERT_TRUE(route);
    QSignalSpy faded(route, &RsFullRoute::faded);
    // The shot needs the finished picture, but the fade may be over before the spy exists, so the
    // wait depends on the state.
    if (route->fading()) {
        EXPECT_TRUE(faded.wait(15000));
    }
    EXPECT_FALSE(route->fading());
    auto* body = new QLabel(QStringLiteral("docked panel"));
    body->setAlignment(Qt::AlignCenter);
    auto* stack = new RsDockStack(11);
    // The stack is docked before the label is pushed, so the dock opens on a panel that is filled
    // afterwards. The wait that follows covers both becoming visible.
    rsDock().setDockPanel(stack);
    (void)stack->push(body, QColor(Qt::white));
    QTRY_VERIFY_WITH_TIMEOUT(route->dock()->dockBox()->isVisible() && body->isVisible(), 15000);
    EXPECT_EQ(route->titleBar()->height(), RsFullTitleBar::kHeight);
    // The panel fades in through an effect that goes when it is fully shown.
    QTRY_VERIFY_WITH_TIMEOUT(body->parentWidget()->graphicsEffect() == nullptr, 15000);
    shot(QStringLiteral("mf_full_screen.png"));
}

} // namespace
} // namespace zelvora::test
