/*
 * Starts, pauses and stops the replay on a shown orbit view, then reads back the view's state and
 * its widgets. ReplayWiring builds one view from a fixed set of events and keeps a pointer to its
 * state; tests act through buttons, mode chips, wheel and mouse events or direct calls, and check
 * `s->anim` and which picture is visible. Frames, card fades and the immersive start come later
 * than the call that causes them, so those checks wait up to five seconds. The panel places
 * `_bbBarPos` and `_bbLegPos` live outside the view, so the test that moves them puts them back.
 */
#include "bars_fixture.h"
#include "fly_fixture.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include "ui/research/replay/replay_bar_panel.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_legend_panel.h"
#include "ui/research/replay/replay_panel_layout.h"
#include "ui/research/replay/replay_view.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_hover_card.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_speed.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

// Builds 36 events over three tracks, twelve on each. Even i counts down from 1816 (i = 34 gives
// 1680) and odd i counts up from 1823 (i = 35 gives 1925), so each side of the pivot has 18
// events. The tests that hold the replay late need enough of them on the after side.
RsEventList wireEvents() {
    RsEventList evs;
    const char* tracks[] = {"오케브 생애", "Research notes", "세계 타비르 역사"};
    for (int i = 0; i < 36; ++i) {
        const QByteArray id = "w" + QByteArray::number(i);
        // Half up to the pivot, half after it.
        const int year = i % 2 ? 1820 + i * 3 : 1816 - i * 4;
        evs.push_back(orbEv(id.constData(), tracks[i % 3], QByteArray::number(year).constData(),
                            QStringLiteral("Replay event %1").arg(i).toUtf8().constData()));
    }
    return evs;
}

class ReplayWiring : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        // The tests compare button texts and tool tips with English strings, so the language is
        // set before the view is built.
        ui("en");
        view = barsShownView(wireEvents());
        view->show();
        s = &view->state();
    }
    void TearDown() override {
        view.reset();
        OrbitTest::TearDown();
    }
    // `type` and `buttons` have to agree the way Qt reports them: a move names no button of its
    // own, and `buttons` is what is still held after the event. A press therefore passes
    // LeftButton, a release NoButton, and a move LeftButton while dragging or NoButton while
    // hovering.
    void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Looks from the top picture down: the replay first, then the 3D view, and the flat canvas as
    // the fallback without asking whether it is visible. Both others are null-checked because they
    // need not exist in a view that has not shown them yet.
    QWidget* mainPicture() const {
        if (view->replayView() && view->replayView()->isVisible()) return view->replayView();
        if (view->view3d() && view->view3d()->isVisible()) return view->view3d();
        return view->canvas();
    }
    // Holds the replay at t and waits for a frame of the after side, so the dots' screen data are
    // those of t.
    bool holdAfterAt(double t) {
        s->anim.bbCtrl->setValue(t);
        view->replayView()->update();
        // A frame of the before side may still be in the buffer when the value is set, so both
        // conditions are polled. More than three drawn dots give the caller a real leftmost and
        // rightmost to choose from.
        return QTest::qWaitFor([&] { return s->anim.bbBuf->side && s->anim.bbBuf->drawn > 3; }, 5000);
    }
    bool cardIn() {
        // A card fades in, so it can be current and still half transparent. Waiting for full
        // opacity keeps a screenshot or a pointer comparison from catching it midway.
        return QTest::qWaitFor(
            [&] { return view->hoverLayer()->current() && _OrbHovFade::opacityOf(view->hoverLayer()->current()) >= 1; },
            5000);
    }
    std::unique_ptr<RsOrbitView> view;
    // Points into `view`, so it is valid from SetUp until TearDown resets the view.
    _RsOrbitViewState* s = nullptr;
};

// Runs a full start and stop in four modes on the same view. Each round ends with the replay
// stopped, which the next round relies on: it expects the Animate label and no stop button before
// its first click. The buttons are fetched from the play bar again for each check, because the
// stop button exists while the replay is up and is null otherwise.
TEST_F(ReplayWiring, AnimateStartsItInEveryModeAndStopEndsIt) {
    for (const _OrbMode mode : {_OrbMode::flat, _OrbMode::universe, _OrbMode::galaxy, _OrbMode::network}) {
        SCOPED_TRACE(_orbModeText(mode).toStdString());
        _setMode(*s, mode);
        ASSERT_TRUE(view->playBar()->animateButton());
        EXPECT_EQ(view->playBar()->animateButton()->text(), QStringLiteral("▶ Animate"));
        EXPECT_FALSE(view->playBar()->animStopButton());
        view->playBar()->animateButton()->click();
        ASSERT_TRUE(s->anim.bbOn);
        EXPECT_TRUE(_OrbitAnimUi{*s}._bbRunning());
        ASSERT_TRUE(view->replayView());
        EXPECT_EQ(mainPicture(), view->replayView());
        EXPECT_EQ(view->replayView()->geometry(), view->rect());
        EXPECT_EQ(view->replayView()->is3d(), mode != _OrbMode::flat);
        EXPECT_FALSE(view->canvas()->isVisible());
        if (view->view3d()) {
            EXPECT_FALSE(view->view3d()->isVisible());
        }
        EXPECT_FALSE(view->progressBar()->isVisible());
        EXPECT_FALSE(view->summaryLegend()->isVisible());
        if (view->trackLegend()) {
            EXPECT_FALSE(view->trackLegend()->isVisible());
        }
        EXPECT_EQ(view->playBar()->animateButton()->text(), QStringLiteral("⏸ Pause"));
        ASSERT_TRUE(view->playBar()->animStopButton());
        EXPECT_EQ(view->playBar()->animStopButton()->toolTip(), QStringLiteral("Stop the animation"));
        // The replay repaints by itself while it runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbBuf->drawn > 0; }, 5000));

        view->playBar()->animStopButton()->click();
        EXPECT_FALSE(s->anim.bbOn);
        EXPECT_FALSE(_OrbitAnimUi{*s}._bbRunning());
        EXPECT_EQ(s->anim.bbCtrl->value(), 0);
        EXPECT_FALSE(view->replayView()->isVisible());
        // Stopping gives the place back to the picture of the mode: the canvas for flat, the 3D
        // view for the three others. The casts give both branches of the conditional the one
        // pointer type it needs.
        EXPECT_EQ(mainPicture(), mode == _OrbMode::flat ? static_cast<QWidget*>(view->canvas())
                                                        : static_cast<QWidget*>(view->view3d()));
        EXPECT_TRUE(view->progressBar()->isVisible());
        EXPECT_TRUE(view->summaryLegend()->isVisible());
        EXPECT_FALSE(view->playBar()->animStopButton());
    }
}

TEST_F(ReplayWiring, ThePanelsFloatBelowTheTopBarsAndAnyViewChoiceLeavesTheReplay) {
    // A short view, where the legend's place at the right edge reaches up into the play bar.
    view->resize(1100, 420);
    view->build();
    view->playBar()->animateButton()->click();
    ASSERT_TRUE(s->anim.bbOn);
    ASSERT_TRUE(view->replayLegend() && view->replayBar());
    // The geometry checks below mean something only once the bar has a height and the legend is on
    // screen, and both come with a later frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbBarH > 0 && view->replayLegend()->isVisible(); }, 5000));
    EXPECT_TRUE(view->grab().save(screenshotFolder() + QStringLiteral("/orbit_replay_panels_below_bars.png")));
    // Checks the legend and the replay bar against the mode bar, the zoom box and the play bar.
    // `where` and the bar's object name go into the message, since the same lambda runs for two
    // layouts. Its ASSERT_TRUE leaves the lambda alone and not the test.
    const auto clearOfTheBars = [&](const char* where) {
        for (QWidget* bar : {static_cast<QWidget*>(view->modeBar()), static_cast<QWidget*>(view->zoomBox()),
                             static_cast<QWidget*>(view->playBar())}) {
            EXPECT_FALSE(view->replayLegend()->geometry().intersects(bar->geometry())) << where << " " << bar->objectName().toStdString();
            EXPECT_FALSE(view->replayBar()->geometry().intersects(bar->geometry())) << where << " " << bar->objectName().toStdString();
        }
        // The play bar's stop button is what a click there reaches.
        QAbstractButton* stop = view->playBar()->animStopButton();
        ASSERT_TRUE(stop);
        // childAt returns the deepest visible widget at the point, so a panel lying over the
        // button would be returned in its place. A child of the button counts as a hit too.
        QWidget* hit = view->childAt(stop->mapTo(view.get(), stop->rect().center()));
        EXPECT_TRUE(hit == stop || stop->isAncestorOf(hit)) << where;
    };
    clearOfTheBars("by default");
    // Panels dragged to the very top still stop below the bars.
    const auto barPos = _bbBarPos, legPos = _bbLegPos;
    // Zero is the top as a fraction of the height, so both panels are asked to sit where the bars
    // are. The old places are restored below because other tests in the process read the same
    // variables.
    _bbBarPos = QPointF(1, 0);
    _bbLegPos = QPointF(0, 0);
    view->build();
    clearOfTheBars("dragged to the top");
    _bbBarPos = barPos;
    _bbLegPos = legPos;

    // Every view's chip leaves the replay, the one it runs over too.
    for (const _OrbMode mode : {_OrbMode::flat, _OrbMode::universe, _OrbMode::mindmap}) {
        SCOPED_TRACE(_orbModeText(mode).toStdString());
        // The chip clicked in the round before ended the replay, so it is started again here; in
        // the first round it is still running from above.
        if (!s->anim.bbOn) view->playBar()->animateButton()->click();
        ASSERT_TRUE(s->anim.bbOn);
        view->build();
        QAbstractButton* chip = nullptr;
        // Chips are matched by visible text, since several share one object name and a hidden one
        // may carry the same label.
        for (QAbstractButton* c : view->modeBar()->findChildren<QAbstractButton*>(QStringLiteral("orbModeChip")))
            if (c->isVisible() && c->text().contains(_orbModeName(mode))) chip = c;
        ASSERT_TRUE(chip);
        chip->click();
        EXPECT_FALSE(s->anim.bbOn);
        EXPECT_FALSE(s->anim.bbCtrl->isAnimating());
        EXPECT_EQ(s->mode, mode);
        view->build();
        EXPECT_FALSE(view->replayView()->isVisible());
        if (mode == _OrbMode::mindmap) break; // the mind map has no play bar to start it again
    }
}

// Follows one button through three clicks: the first starts the replay, the second pauses it and
// the third resumes it. A pause leaves `bbOn` true and only `_bbRunning()` false, which is how a
// held replay differs from a stopped one. The event playback and the replay then exclude each
// other in both directions.
TEST_F(ReplayWiring, AnimateTogglesPauseAndResumeAndThePlaybackEndsTheReplay) {
    view->playBar()->animateButton()->click();
    view->playBar()->animateButton()->click();
    EXPECT_TRUE(s->anim.bbOn);
    EXPECT_FALSE(_OrbitAnimUi{*s}._bbRunning());
    EXPECT_EQ(view->playBar()->animateButton()->text(), QStringLiteral("▶ Animate"));
    view->playBar()->animateButton()->click();
    EXPECT_TRUE(_OrbitAnimUi{*s}._bbRunning());
    // Starting the event playback stops and hides the replay.
    view->playBar()->playButton()->click();
    EXPECT_TRUE(s->playing);
    EXPECT_FALSE(s->anim.bbOn);
    EXPECT_EQ(s->anim.bbCtrl->value(), 0);
    EXPECT_FALSE(view->replayView()->isVisible());
    // And the replay's start stops the playback.
    view->playBar()->animateButton()->click();
    EXPECT_FALSE(s->playing);
    EXPECT_TRUE(s->anim.bbOn);
}

TEST_F(ReplayWiring, ASpeedChangeRetimesTheRunningReplay) {
    view->playBar()->animateButton()->click();
    ASSERT_EQ(s->anim.bbCtrl->duration(), 18000000);
    struct Row {
        double speed;
        qint64 micros;
    };
    // The duration is 18 s divided by the speed, in microseconds: 18 / 12 is 1.5 s and 18 / 1.5 is
    // 12 s. At 0.001 it is 18,000 s, or 18,000,000,000 µs, which does not fit in 32 bits, hence
    // the qint64.
    for (const Row& r : {Row{12, 1500000}, Row{0.001, 18000000000}, Row{1.5, 12000000}}) {
        _bbSpdSet(*s, r.speed);
        EXPECT_EQ(s->anim.bbCtrl->duration(), r.micros) << r.speed;
    }
    // The play bar's slider goes the same way: log2 of ×2 is 1.
    view->playBar()->speedSlider()->setValue(1000);
    EXPECT_EQ(s->playSpeed, 2);
    EXPECT_EQ(s->anim.bbCtrl->duration(), 9000000);
    EXPECT_TRUE(_OrbitAnimUi{*s}._bbRunning());
}

TEST_F(ReplayWiring, EnteringImmersiveModeStartsTheReplayOnItsSchedule) {
    ASSERT_FALSE(s->anim.bbOn);
    view->playBar()->hideMenusButton()->click();
    EXPECT_TRUE(s->anim.immOn);
    // Immersive mode is on at once but the replay is not: its start is scheduled, so the next
    // check has to wait for it.
    EXPECT_FALSE(s->anim.bbOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbOn && _OrbitAnimUi{*s}._bbRunning(); }, 5000));
    EXPECT_TRUE(view->replayView()->isVisible());
    // Calling a group back holds it; sending it away runs it again.
    _OrbImmUi{*s}._immSetSide(1);
    EXPECT_FALSE(_OrbitAnimUi{*s}._bbRunning());
    _OrbImmUi{*s}._immSetSide(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _OrbitAnimUi{*s}._bbRunning(); }, 5000));
    _OrbImmUi{*s}._immToggle(false);
    // Leaving immersive mode does not end the replay it started.
    EXPECT_TRUE(s->anim.bbOn);
}

TEST_F(ReplayWiring, TheReplaysSurfaceZoomsAndTurnsWithTheOrbitsGestures) {
    struct Row {
        _OrbMode mode;
        double zoomBefore;
        bool turns; // a drag turns the camera (3D) or pans the zoomed flat picture
    };
    // The flat row begins at zoom 2 because a drag there pans a picture that is already zoomed.
    // One wheel notch of 120 multiplies the zoom by 1.25, so flat goes from 2 to 2.5 and galaxy
    // from 1 to 1.25.
    for (const Row& r : {Row{_OrbMode::flat, 2, false}, Row{_OrbMode::galaxy, 1, true}}) {
        SCOPED_TRACE(_orbModeText(r.mode).toStdString());
        _setMode(*s, r.mode);
        if (!s->anim.bbOn) view->playBar()->animateButton()->click();
        ASSERT_TRUE(s->anim.bbOn);
        QWidget* pic = view->replayView();
        s->zoom = r.zoomBefore;
        const QPointF mid(pic->width() / 2.0, pic->height() / 2.0);
        QWheelEvent wheel(mid, pic->mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(pic, &wheel);
        EXPECT_NEAR(s->zoom, r.zoomBefore * 1.25, 1e-9);
        const double yaw = s->yaw;
        const QPointF pan = s->pan;
        mouse(pic, QEvent::MouseButtonPress, mid, Qt::LeftButton);
        QMouseEvent move(QEvent::MouseMove, mid + QPointF(60, 0), pic->mapToGlobal(mid + QPointF(60, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pic, &move);
        mouse(pic, QEvent::MouseButtonRelease, mid + QPointF(60, 0), Qt::NoButton);
        if (r.turns) {
            EXPECT_NE(s->yaw, yaw);
        } else {
            EXPECT_EQ(s->yaw, yaw);
            EXPECT_NE(s->pan, pan);
        }
        // A drag is no tap: the replay runs on.
        EXPECT_TRUE(_OrbitAnimUi{*s}._bbRunning());
    }
}

using ReplayFly = FlyTest;

TEST_F(ReplayFly, FlightsHideWhileTheReplayIsUp) {
    _RsOrbitViewState s(orbParams({}));
    diff(s, {}, flyNodes("in", 3));
    ASSERT_TRUE(s.anim.fly->busy());
    _OrbFlyUi ui{s};
    EXPECT_TRUE(ui._flyNowOrNull());
    // Sets the flag directly, without a replay behind it. The flights are withheld while it is set
    // and come back when it is cleared, so the fly itself is not discarded.
    s.anim.bbOn = true;
    EXPECT_FALSE(ui._flyNowOrNull());
    s.anim.bbOn = false;
    EXPECT_TRUE(ui._flyNowOrNull());
}

// Walks one card through its life: hover, pin by tap, pointer leaving, tap on the card, tap on
// empty space. The replay is held at 0.97 first, so the dot positions read from the buffer stay
// those on screen while the events are sent.
TEST_F(ReplayWiring, HoverAndAPinnedCardNearTheRightEdgeInTheFlatOrbit) {
    view->playBar()->animateButton()->click();
    ASSERT_TRUE(holdAfterAt(0.97));
    const _BbBuf& b = *s->anim.bbBuf;
    QWidget* pic = view->replayView();
    const double W = pic->width();
    // The leftmost dot, whose card opens to its right, and the rightmost, past 62 % of the width.
    int left = 0, right = 0;
    for (int i = 1; i < b.drawn; ++i) {
        if (b.x[size_t(i)] < b.x[size_t(left)]) left = i;
        if (b.x[size_t(i)] > b.x[size_t(right)]) right = i;
    }
    // These two conditions make the sides testable. With a width of 1000 the left dot must lie
    // before 370, leaving room for a card on its right, and the right dot at 620 or beyond.
    ASSERT_LT(b.x[size_t(left)], 0.62 * W - 250);
    ASSERT_GE(b.x[size_t(right)], 0.62 * W);
    const QPointF leftAt(b.x[size_t(left)], b.y[size_t(left)]), rightAt(b.x[size_t(right)], b.y[size_t(right)]);
    // Dots may overlap, so this confirms that a hit at the left dot's centre finds that dot and
    // not a neighbour drawn over it.
    ASSERT_EQ(_OrbitAnimUi{*s}._bbHit(leftAt), left);

    mouse(pic, QEvent::MouseMove, leftAt, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbHov == left; }, 5000));
    EXPECT_FALSE(s->anim.bbPinned);
    ASSERT_TRUE(cardIn());
    QWidget* card = view->hoverLayer()->current();
    EXPECT_EQ(card->pos(), _OrbitAnimUi{*s}._bbCardAt(pic->size())->toPoint());
    EXPECT_GT(card->x(), leftAt.x());
    EXPECT_EQ(pic->cursor().shape(), Qt::PointingHandCursor);
    // The card keeps its place over the next frames instead of fading out and in.
    for (int i = 0; i < 3; ++i) {
        pic->repaint();
        QCoreApplication::processEvents();
    }
    // Compares the widget pointer: a card rebuilt for each frame would look alike but be a
    // different object.
    EXPECT_EQ(view->hoverLayer()->current(), card);
    EXPECT_TRUE(view->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("replay_hover_card.png"))));

    mouse(pic, QEvent::MouseButtonPress, rightAt, Qt::LeftButton);
    mouse(pic, QEvent::MouseButtonRelease, rightAt, Qt::NoButton);
    EXPECT_EQ(s->anim.bbHov, right);
    EXPECT_TRUE(s->anim.bbPinned);
    // Pinning the other dot brings a new card, and the old one may still be current for a moment.
    // Both the changed pointer and full opacity are needed before its geometry is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* c = view->hoverLayer()->current();
            return c && c != card && _OrbHovFade::opacityOf(c) >= 1;
        },
        5000));
    QWidget* pinned = view->hoverLayer()->current();
    // Near the right edge the card opens to the left of its dot.
    EXPECT_LT(pinned->geometry().right(), rightAt.x());
    // The pointer leaving does not take a pinned card away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pic, &leave);
    EXPECT_EQ(s->anim.bbHov, right);
    EXPECT_TRUE(view->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("replay_pinned_right.png"))));

    // A tap on the pinned card opens its event; one on empty space closes it.
    QList<QString> opened;
    s->params.onOpen = [&opened](const std::shared_ptr<ResearchEvent>& e) { opened.append(e->id); };
    // The tap is sent to the replay's picture at the card's position, not to the card widget, so
    // the picture itself has to find out that the point lies on the card.
    const QPointF onCard = QRectF(pinned->geometry()).center();
    mouse(pic, QEvent::MouseButtonPress, onCard, Qt::LeftButton);
    mouse(pic, QEvent::MouseButtonRelease, onCard, Qt::NoButton);
    ASSERT_EQ(opened.size(), 1);
    // The index of a drawn dot is also its index in `bbPost`, the list that belongs to the after
    // side held here.
    EXPECT_EQ(opened[0], s->anim.bbPost[size_t(right)].event->id);
    const QPointF corner(5, pic->height() - 5);
    ASSERT_EQ(_OrbitAnimUi{*s}._bbHit(corner), -1);
    mouse(pic, QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(pic, QEvent::MouseButtonRelease, corner, Qt::NoButton);
    EXPECT_EQ(s->anim.bbHov, -1);
    EXPECT_FALSE(s->anim.bbPinned);
}

} // namespace
} // namespace zelvora::test
