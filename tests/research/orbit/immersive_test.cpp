/*
 * Checks immersive mode, in which the orbit's controls slide out of the picture in a left and a
 * right group. Keys, buttons, edge drags, swipes, taps and back requests all end in the same few
 * state values: immOn says whether the mode is on, and immSide which group is called back, with -1
 * for left, 1 for right and 0 for neither. The tests send real events or call _OrbImmUi directly,
 * then compare that state with the widgets. The slides are animated, so positions are compared
 * only once settled() holds for both sides. The last test follows the hooks that pause and restart
 * the replay around these changes.
 */
#include "bars_fixture.h"
#include "support/qtry.h"

#include "ui/common/gestures/page_pop_guard.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_gestures.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace zelvora::test {
namespace {

class OrbitImmersive : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        ui("en");
        view = barsShownView({orbEv("i1", "오케브 생애", "1830"), orbEv("i2", "Research notes", "1900")});
        view->show();
        // Points into the view, so it is good only for as long as the view lives.
        s = &view->state();
    }
    void TearDown() override {
        // The view goes before the base fixture takes down what it set up.
        view.reset();
        OrbitTest::TearDown();
    }
    // Presses a key on the focus node as the application delivers it; true when it was handled.
    bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        // A key press that a widget ignores is passed on to its parents, so a key sent to a
        // control can still be handled further up.
        QApplication::sendEvent(to ? to : view->immKeys(), &e);
        return e.isAccepted();
    }
    // `buttons` is what is held after the event and `button` the one that changed, so a release
    // passes NoButton and the left button. An `ms` of 0 leaves the timestamp unset; gestures
    // judged by speed need real ones.
    void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons, quint64 ms = 0,
               Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        if (ms) e.setTimestamp(ms);
        QApplication::sendEvent(w, &e);
    }
    // A slide of 0 means in place and 1 fully away. A group is settled when it has reached the end
    // that belongs to its present state.
    bool settled(int side) { return view->immGroup(side)->slide() == (view->immGroup(side)->shownNow() ? 0.0 : 1.0); }
    std::unique_ptr<RsOrbitView> view;
    _RsOrbitViewState* s = nullptr;
};

TEST_F(OrbitImmersive, HWithoutControlMetaOrAltFlipsItAndEscapeLeavesOnlyWhenOn) {
    // The rows share one view and run in order, so each starts from the onAfter of the row before.
    // Escape is refused while the mode is off, then Shift+H turns it on, Ctrl+H changes nothing,
    // and the same Escape now turns it off.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool handled;
        bool onAfter;
    } cases[] = {
        {Qt::Key_H, Qt::ControlModifier, false, false},
        {Qt::Key_H, Qt::MetaModifier, false, false},
        {Qt::Key_H, Qt::AltModifier, false, false},
        {Qt::Key_Escape, Qt::NoModifier, false, false},
        {Qt::Key_H, Qt::ShiftModifier, true, true},
        {Qt::Key_H, Qt::ControlModifier, false, true},
        {Qt::Key_Escape, Qt::NoModifier, true, false},
        {Qt::Key_H, Qt::NoModifier, true, true},
        {Qt::Key_H, Qt::NoModifier, true, false},
        {Qt::Key_J, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key(c.key, c.mods), c.handled) << c.key << " " << c.mods;
        EXPECT_EQ(s->anim.immOn, c.onAfter) << c.key << " " << c.mods;
    }
    // Pressed again and again: it ends where the count says.
    for (int i = 0; i < 101; ++i) key(Qt::Key_H);
    EXPECT_TRUE(s->anim.immOn);
    // A key a control of the orbit leaves alone comes up to the orbit.
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::NoModifier, view->playBar()->playButton()));
    EXPECT_FALSE(s->anim.immOn);
}

TEST_F(OrbitImmersive, EnteringHidesBothGroupsShowsTheDimReturnAndTheHint) {
    // The replay this starts would widen the play bar; its part is tested on its own.
    s->anim.immReplayHold = nullptr;
    s->anim.immReplayRun = nullptr;
    ASSERT_TRUE(view->playBar()->hideMenusButton());
    EXPECT_EQ(view->playBar()->hideMenusButton()->toolTip(), QStringLiteral("Hide menus (H)"));
    // Taken before anything slides; the later positions are measured from these.
    const QPoint playAt = view->playBar()->pos(), modeAt = view->modeBar()->pos();
    // Puts up a hover card without waiting for the pointer to rest, so that entering has one to
    // clear.
    s->hovNode = s->seq.first();
    s->hovPos = QPointF(300, 300);
    view->build();
    ASSERT_TRUE(view->hoverLayer()->current());
    view->playBar()->hideMenusButton()->click();
    EXPECT_TRUE(s->anim.immOn);
    EXPECT_EQ(s->anim.immSide, 0);
    EXPECT_FALSE(s->hovPos);
    EXPECT_FALSE(s->hovNode);
    EXPECT_EQ(view->hoverLayer()->key(), QStringLiteral("orb-hv-none"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(-1) && settled(1); }, 5000));
    // A hidden group is shifted by 60 % of the view's width, the right one to the right and the
    // left one to the left: 600 pixels in a view 1000 wide.
    EXPECT_EQ(view->playBar()->x(), playAt.x() + int(std::lround(view->width() * 0.6)));
    EXPECT_EQ(view->modeBar()->x(), modeAt.x() - int(std::lround(view->width() * 0.6)));
    // Rebuilds while hidden keep the slide where it is, for members placed anew or not.
    const QPoint filtAt = view->filterPanel()->pos();
    for (int i = 0; i < 3; ++i) view->build();
    EXPECT_EQ(view->playBar()->x(), playAt.x() + int(std::lround(view->width() * 0.6)));
    EXPECT_EQ(view->filterPanel()->pos(), filtAt);
    // The hidden members are moved, not closed, so they must also let the mouse through to the
    // picture.
    for (QWidget* w : {static_cast<QWidget*>(view->playBar()), static_cast<QWidget*>(view->modeBar()),
                       static_cast<QWidget*>(view->zoomBox()), view->summaryLegend()})
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents)) << w->objectName().toStdString();
    _OrbImmChrome* chrome = view->immChrome();
    ASSERT_TRUE(chrome->returnButton() && chrome->returnButton()->isVisible());
    // QRect's bottom() is the last row inside the rectangle, hence the extra 1 beyond the margin
    // of 12.
    EXPECT_EQ(chrome->returnButton()->geometry().bottom(), view->height() - 12 - 1);
    // With whole-pixel geometry the middle can be half a pixel off.
    EXPECT_NEAR(QRectF(chrome->returnButton()->geometry()).center().x(), view->width() / 2.0, 0.5);
    ASSERT_TRUE(chrome->hint() && chrome->hint()->isVisible());
    EXPECT_EQ(chrome->hint()->text(), QStringLiteral("Press H or Return to come back"));
    EXPECT_TRUE(chrome->strip(-1)->isVisible() && chrome->strip(1)->isVisible());
    EXPECT_EQ(chrome->strip(1)->geometry(), QRect(view->width() - 24, 0, 24, view->height()));
    // The hint goes by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chrome->hint()->isVisible(); }, 8000));
    EXPECT_TRUE(s->anim.immOn);
    // The return button leaves, and every group is back in place.
    static_cast<QAbstractButton*>(chrome->returnButton())->click();
    EXPECT_FALSE(s->anim.immOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(-1) && settled(1); }, 5000));
    EXPECT_EQ(view->playBar()->pos(), playAt);
    EXPECT_FALSE(view->playBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(chrome->strip(-1)->isVisible());
}

TEST_F(OrbitImmersive, AnEdgeDragCallsAGroupBackOnlyWhenLongOrFastEnough) {
    // A drag towards the middle counts when it is longer than 30 pixels or quick. 31 in 500 ms is
    // enough and 30 is not, while 20 in 20 ms, or 1000 pixels a second, passes on speed. The right
    // side mirrors the signs, and an outward drag does nothing however fast it is.
    struct Case {
        int side;
        double dx;
        quint64 ms;
        int sideAfter;
    } cases[] = {
        {-1, 31, 500, -1},  {-1, 30, 500, 0}, {-1, 20, 20, -1}, {-1, -40, 20, 0},
        {1, -31, 500, 1},   {1, -30, 500, 0}, {1, -20, 20, 1},  {1, 50, 20, 0},
    };
    for (const Case& c : cases) {
        _OrbImmUi{*s}._immToggle(true);
        QWidget* strip = view->immChrome()->strip(c.side);
        ASSERT_TRUE(strip && strip->isVisible());
        // The middle of the strip, which is 24 wide. The later points may lie outside it but still
        // go to the strip, as they do while a button is held.
        const QPointF at(12, 300);
        mouse(strip, QEvent::MouseButtonPress, at, Qt::LeftButton, 1000);
        // Half the way in half the time keeps the speed even over the whole drag.
        mouse(strip, QEvent::MouseMove, at + QPointF(c.dx / 2, 0), Qt::LeftButton, 1000 + c.ms / 2);
        mouse(strip, QEvent::MouseMove, at + QPointF(c.dx, 0), Qt::LeftButton, 1000 + c.ms);
        mouse(strip, QEvent::MouseButtonRelease, at + QPointF(c.dx, 0), Qt::NoButton, 1000 + c.ms);
        EXPECT_EQ(s->anim.immSide, c.sideAfter) << c.side << " " << c.dx << " " << c.ms;
        // Turning the mode off makes the next case start again with no group called back.
        _OrbImmUi{*s}._immToggle(false);
    }
}

TEST_F(OrbitImmersive, ACalledGroupShowsItsReturnButtonAndGoesWithASwipeOrAnEmptyTap) {
    _OrbImmUi imm{*s};
    imm._immToggle(true);
    imm._immSetSide(1);
    // Calling a group back also ends the hint, without waiting for its time to run out.
    EXPECT_FALSE(s->anim.immHint);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(-1) && settled(1); }, 5000));
    EXPECT_FALSE(view->playBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view->modeBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget* ret = view->immGroup(1)->returnButton();
    ASSERT_TRUE(ret && ret->isVisible());
    EXPECT_EQ(ret->geometry().right(), view->width() - 10 - 1);
    // The called group brings its own return button, so the dim one at the bottom goes. The strip
    // on the other side stays, so that group can still be called.
    EXPECT_FALSE(view->immChrome()->returnButton()->isVisible());
    EXPECT_FALSE(view->immChrome()->strip(1)->isVisible());
    EXPECT_TRUE(view->immChrome()->strip(-1)->isVisible());
    // A tap on empty space sends it away.
    const QPointF empty(60, 60);
    // The tap must miss every dot, or it would not be a tap on empty space.
    ASSERT_FALSE(_hit(*s, empty, view->canvas()->size()));
    view->pointer2d()->tap(empty);
    EXPECT_EQ(s->anim.immSide, 0);
    EXPECT_TRUE(s->anim.immOn);
    // A tap with nothing called back does nothing of immersive mode.
    EXPECT_FALSE(imm._immEmptyTap());

    // Swipes over the right group's part of the view.
    const double W = view->width();
    // A swipe has to start over the group's part, go outwards, be long enough, stay fairly level
    // and be quick. From 80 % of the width 90 pixels send the group away and 79 do not; a start at
    // 50 %, a drift of 51 over 100, a delay of 800 ms or the wrong direction each fail.
    struct Case {
        QPointF from;
        QPointF by;
        qint64 late;
        bool away;
    } cases[] = {
        {{0.8 * W, 300}, {90, 10}, 0, true},   {{0.8 * W, 300}, {79, 0}, 0, false},
        {{0.5 * W, 300}, {150, 0}, 0, false},  {{0.8 * W, 300}, {100, 51}, 0, false},
        {{0.8 * W, 300}, {100, 0}, 800, false}, {{0.8 * W, 300}, {-120, 0}, 0, false},
    };
    for (const Case& c : cases) {
        imm._immSetSide(1);
        ASSERT_EQ(s->anim.immSide, 1);
        QWidget* c2 = view->canvas();
        mouse(c2, QEvent::MouseButtonPress, c.from, Qt::LeftButton);
        // Sets the start of the swipe back in time, which makes it late without a real wait. This
        // has to come after the press, which records that start.
        s->anim.immSwipeAt -= c.late;
        mouse(c2, QEvent::MouseMove, c.from + c.by, Qt::LeftButton);
        mouse(c2, QEvent::MouseButtonRelease, c.from + c.by, Qt::NoButton);
        // The release ends the swipe whether or not it counted, so nothing carries over into the
        // next case.
        EXPECT_FALSE(s->anim.immSwipeFrom);
        if (c.away) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return s->anim.immSide == 0; }, 5000)) << c.from.x() << " " << c.by.x();
        } else {
            // Gives a change that was only queued by the release the chance to show up before the
            // group is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(s->anim.immSide, 1) << c.from.x() << " " << c.by.x() << " " << c.by.y() << " " << c.late;
        }
    }
    // Leaving with a group shown: both groups are simply there again.
    imm._immSetSide(1);
    imm._immToggle(false);
    EXPECT_TRUE(view->immGroup(-1)->shownNow() && view->immGroup(1)->shownNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(-1) && settled(1); }, 5000));
    EXPECT_FALSE(view->modeBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OrbitImmersive, BackRequestsLeaveImmersiveModeInsteadOfThePage) {
    EXPECT_TRUE(QCoro::waitFor(PagePopGuard::mayClose(view.get())));
    _OrbImmUi{*s}._immToggle(true);
    // The refusal itself ends the mode, so one request leaves immersive mode and the next may
    // close the page.
    EXPECT_FALSE(QCoro::waitFor(PagePopGuard::mayClose(view.get())));
    EXPECT_FALSE(s->anim.immOn);
    // The mouse's back button is a back request too.
    _OrbImmUi{*s}._immToggle(true);
    mouse(view->canvas(), QEvent::MouseButtonPress, QPointF(300, 300), Qt::BackButton, 0, Qt::BackButton);
    EXPECT_FALSE(s->anim.immOn);
    // With the mode off, asking has no effect of its own, so the answer stays the same however
    // often it is asked.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(QCoro::waitFor(PagePopGuard::mayClose(view.get())));
}

TEST_F(OrbitImmersive, TheReplaysHooksArePausedAndRunOnTheirSchedule) {
    int holds = 0, runs = 0;
    s->anim.immReplayHold = [&] { ++holds; };
    s->anim.immReplayRun = [&] { ++runs; };
    _OrbImmUi imm{*s};
    imm._immToggle(true);
    // Entering holds the replay at once, while the run is left to a timer, so it waits for the
    // change to finish.
    EXPECT_EQ(holds, 1);
    ASSERT_TRUE(s->anim.immRunTimer && s->anim.immRunTimer->isActive());
    // A group called back at once cancels the pending run and holds again.
    imm._immSetSide(-1);
    EXPECT_FALSE(s->anim.immRunTimer->isActive());
    EXPECT_EQ(holds, 2);
    imm._immSetSide(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_FALSE(s->anim.immHeld);
    // Leaving while held runs it; leaving after it ran does not run it again.
    imm._immSetSide(1);
    imm._immToggle(false);
    EXPECT_EQ(runs, 2);
    imm._immToggle(true);
    // Stands in for a run that has already happened, without waiting for the timer. Leaving goes
    // by this flag, so runs stays at 2, and the timer started on entering is stopped.
    s->anim.immHeld = false;
    imm._immToggle(false);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(s->anim.immRunTimer->isActive());
}

} // namespace
} // namespace zelvora::test
