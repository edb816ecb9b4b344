/*
 * Drives the orbit view with synthetic mouse, wheel, touch and touchpad events and checks the view
 * state they leave behind. Helpers work out where a node lies on the flat canvas or in the 3D
 * picture with the view's own projection functions, then send events to that widget. The events
 * are delivered synchronously, so a test reads zoom, pan, selection or playback right after a
 * gesture; zoom steps are animated and need a wait or a fixed time. A computed position holds only
 * until zoom, pan or rotation changes, so it must be taken afresh after such a change.
 */
#include "bars_fixture.h"
#include "support/qtry.h"

#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_float_cards.h"
#include "ui/research/orbit/orbit_gestures.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

class OrbitPointerGesture : public OrbitTest {
  protected:
    void TearDown() override {
        // The hook is global and its lambdas capture a test's local list by reference. It must go
        // even when an ASSERT ends the test early, or a later tap would write to a dead list.
        rsEditorGlobals()._rsDockEventHook.reset();
        OrbitTest::TearDown();
    }
};

// Ten events, each sharing a person with the next, on two tracks.
RsEventList gestEvents() {
    // Event i carries P(i) and P(i+1), so g3 shares P3 with g2 and P4 with g4. That chain gives
    // the 3D selection its neighbours. The dates run from 1830 to 1893 in steps of 7.
    RsEventList evs;
    for (int i = 0; i < 10; ++i) {
        const QByteArray id = "g" + QByteArray::number(i);
        auto e = orbEv(id.constData(), i % 2 ? "Research notes" : "오케브 생애", QByteArray::number(1830 + i * 7).constData());
        e->people = {QStringLiteral("P%1").arg(i), QStringLiteral("P%1").arg(i + 1)};
        evs.push_back(e);
    }
    return evs;
}

// The caller owns the view and must keep it alive while it uses the state. An onOpen that captures
// locals needs those locals to outlive the view's last event.
std::unique_ptr<RsOrbitView> gestView(std::function<void(const std::shared_ptr<ResearchEvent>&)> onOpen = {}) {
    RsOrbitViewParams p;
    auto view = barsShownView(gestEvents());
    view->state().params.onOpen = std::move(onOpen);
    view->show();
    return view;
}

// Repeats the canvas geometry for node i: the centre shifted by the pan, and a radius of 0.92 of
// half the shorter side times the zoom. With a shorter side of 760 and zoom 1 that is 349.6.
// rotPhase counts whole turns, hence the factor of 2 pi.
QPointF gestFlatAt(RsOrbitView& v, int i) {
    _RsOrbitViewState& s = v.state();
    const QSizeF z = v.canvas()->size();
    const QPointF C(z.width() / 2, z.height() / 2);
    const auto& n = s.seq[i];
    return _orbFlatAt2(C, C + s.pan, n->angle, n->radius, n->dep(), std::min(z.width(), z.height()) / 2 * 0.92 * s.zoom,
                       s.expansion(), s.rotPhase * 2 * std::numbers::pi, s.zoom);
}

// Projects item i through the camera for the current state and widget size. The index is the same
// as in s.seq, so it can be compared with sel3.
QPointF gest3dAt(RsOrbitView& v, int i) {
    _RsOrbitViewState& s = v.state();
    const auto data = _OrbitUi{s}._o3Data();
    const _O3& o = data->items[i];
    return _orb3dCam(s, v.view3d()->size()).project(o.x, o.y, o.z).point;
}

// A node of the 3D picture that a tap reaches alone and away from the core.
int gest3dTappable(RsOrbitView& v) {
    _RsOrbitViewState& s = v.state();
    const QSizeF z = v.view3d()->size();
    QPointF c;
    // Without a core the radius counts as 0, and only the margin of 12 is left to keep.
    const double core = _orb3dCoreRadius(s, z, &c).value_or(0);
    for (int i = 0; i < s.seq.size(); ++i) {
        const QPointF p = gest3dAt(v, i);
        // The hit test has to answer with this very node: another one in front of it, or the core
        // near it, would take the tap. Callers must check for -1 before they use the result as an
        // index.
        if (std::hypot(p.x() - c.x(), p.y() - c.y()) > core + 12 && _hit3(s, p, z) == i) return i;
    }
    return -1;
}

// buttons is the state after the event, so a press passes the left button and a release passes
// none. sendEvent returns after the widget has handled the event, which is why the event may live
// on the stack.
void gestMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void gestTap(QWidget* w, QPointF at) {
    gestMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    gestMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Moves in equal parts: 120, 40 in four steps gives 30, 10 each. The release repeats the last
// position and so adds no movement of its own.
void gestDrag(QWidget* w, QPointF from, QPointF by, int steps = 4) {
    gestMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) gestMouse(w, QEvent::MouseMove, from + by * (double(i) / steps), Qt::LeftButton);
    gestMouse(w, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

// For a zoom gesture value is the change and not the factor: 0.25 asks for 1.25 times the zoom.
void gestNative(QWidget* w, Qt::NativeGestureType type, double value, QPointF at) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, w->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(w, &e);
}

TEST_F(OrbitPointerGesture, FlatTapsOpenTheDotFlipTheCoreAndGoThroughTheDockedEditor) {
    QStringList opened;
    auto view = gestView([&](const auto& e) { opened.append(e->id); });
    _RsOrbitViewState& s = view->state();
    const QPointF at = gestFlatAt(*view, 3);
    // Checks the computed position first, so a wrong position shows up here and not as a tap that
    // opened nothing.
    ASSERT_EQ(_hit(s, at, view->canvas()->size()), s.seq[3]);
    gestTap(view->canvas(), at + QPointF(2, 2));
    EXPECT_EQ(opened, QStringList{s.seq[3]->event->id});
    // With the docked editor open the event goes there instead.
    QStringList docked;
    // While the hook is set it takes the event in place of onOpen, so opened keeps its single
    // entry.
    rsEditorGlobals()._rsDockEventHook =
        std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>([&](auto e) { docked.append(e->id); });
    gestTap(view->canvas(), at);
    EXPECT_EQ(docked, QStringList{s.seq[3]->event->id});
    EXPECT_EQ(opened.size(), 1);
    // The core flips the side and leaves a running playback alone.
    _togglePlay(s);
    ASSERT_TRUE(s.playing);
    const bool after = s.after;
    // Ten pixels beside the centre is still inside the core.
    gestTap(view->canvas(), QPointF(view->width() / 2.0 + 10, view->height() / 2.0));
    EXPECT_NE(s.after, after);
    EXPECT_TRUE(s.playing);
    _stopPlay(s);
}

TEST_F(OrbitPointerGesture, ZoomStepsAreGeometricStopAtTheLimitsAndMultiplyTheirTarget) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _OrbZoomBox* box = view->zoomBox();
    ASSERT_TRUE(box);
    struct Case {
        double zoom;
        bool in;
    } limits[] = {{30, true}, {0.5, false}};
    // At 30 a step in and at 0.5 a step out must not even start an animation, or the zoom would
    // pass its limit or the box would repaint for nothing.
    for (const Case& c : limits) {
        s.zoom = c.zoom;
        (c.in ? box->zoomInButton() : box->zoomOutButton())->click();
        EXPECT_FALSE(s.zoomAnim.active) << c.zoom;
        // The controller may not exist before the first step, so it is tested before use.
        EXPECT_FALSE(s.zoomAnim.ctrl && s.zoomAnim.ctrl->state() == QAbstractAnimation::Running);
        EXPECT_DOUBLE_EQ(s.zoom, c.zoom);
    }
    s.zoom = 1;
    box->zoomInButton()->click();
    // The second click comes while the first step still runs. It multiplies the target and not the
    // zoom reached so far: 1 times 1.25 times 1.25 is 1.5625, which the box rounds to 156%.
    box->zoomInButton()->click();
    EXPECT_DOUBLE_EQ(s.zoomAnim.to, 1.5625);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.zoomAnim.active; }, 5000));
    EXPECT_NEAR(s.zoom, 1.5625, 1e-9);
    EXPECT_EQ(view->zoomBox()->percent()->text(), QStringLiteral("156%"));
    // A wheel turn during a step stops it where it stands.
    view->zoomBox()->zoomOutButton()->click();
    ASSERT_TRUE(s.zoomAnim.active);
    // Two sources must not drive the zoom at once; if the step kept running, its next tick would
    // overwrite what the wheel set.
    _OrbZoomUi{s}._orbWheelDy(-100, QPointF(550, 380), view->size());
    EXPECT_FALSE(s.zoomAnim.active);
    const double z = s.zoom;
    // Runs the event loop, so that an animation left running gets a chance to show itself.
    QTest::qWait(1);
    EXPECT_DOUBLE_EQ(s.zoom, z);
}

TEST_F(OrbitPointerGesture, TheRotateButtonTogglesSpinWithItsTooltip) {
    // The tooltips depend on the language, so it is set before the view is built.
    ui("en");
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    EXPECT_FALSE(s.spin);
    EXPECT_EQ(view->zoomBox()->spinButton()->toolTip(), QStringLiteral("Rotate"));
    view->zoomBox()->spinButton()->click();
    EXPECT_TRUE(s.spin);
    EXPECT_EQ(view->zoomBox()->spinButton()->toolTip(), QStringLiteral("Pause"));
    EXPECT_EQ(view->zoomBox()->zoomInButton()->toolTip(), QStringLiteral("Zoom in"));
    s._setSpin(false);
}

TEST_F(OrbitPointerGesture, FlatDragPansOnlyWhenZoomedInAndWithinItsBounds) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    // At zoom 1 the drag leaves the pan at zero.
    gestDrag(view->canvas(), QPointF(300, 300), QPointF(120, 40));
    EXPECT_EQ(s.pan, QPointF());
    s.zoom = 2;
    // Within the bounds the picture follows the pointer one to one.
    gestDrag(view->canvas(), QPointF(300, 300), QPointF(60, 20));
    EXPECT_NEAR(s.pan.x(), 60, 1e-9);
    EXPECT_NEAR(s.pan.y(), 20, 1e-9);
    gestDrag(view->canvas(), QPointF(300, 300), QPointF(1e9, 1e9));
    // The bound applies to the length of the pan and not to each axis. At zoom 2 and a shorter
    // side of 760 it is 349.6 times 1.05, which is 367.08.
    EXPECT_NEAR(std::hypot(s.pan.x(), s.pan.y()), 760 / 2.0 * 0.92 * 1.05, 1e-6);
    // A drag is no tap.
    EXPECT_FALSE(s.hovNode);
}

TEST_F(OrbitPointerGesture, AViewResizedToNothingDuringADragStaysWhole) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    // Zoomed in, because at zoom 1 the drag would not pan and the test would prove nothing.
    s.zoom = 3;
    QWidget* c = view->canvas();
    gestMouse(c, QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
    gestMouse(c, QEvent::MouseMove, QPointF(340, 300), Qt::LeftButton);
    // The drag goes on with a size of zero, where ratios to the size could turn into infinity or
    // NaN. The pan must fall back to zero and the zoom must stay finite and within 0.5 to 30.
    view->resize(0, 0);
    gestMouse(c, QEvent::MouseMove, QPointF(380, 330), Qt::LeftButton);
    gestNative(c, Qt::ZoomNativeGesture, 0.5, QPointF(10, 10));
    gestMouse(c, QEvent::MouseButtonRelease, QPointF(380, 330), Qt::NoButton);
    EXPECT_EQ(s.pan, QPointF());
    EXPECT_TRUE(std::isfinite(s.zoom) && s.zoom >= 0.5 && s.zoom <= 30);
    view->resize(900, 600);
    EXPECT_EQ(view->canvas()->size(), QSize(900, 600));
}

TEST_F(OrbitPointerGesture, ThreeDTapsSelectDeselectAndStopTheRotationOnce) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::network);
    ASSERT_TRUE(view->view3d() && view->view3d()->isVisible());
    // Leaves the rotation off at a known phase, so that the positions computed below do not drift.
    s._setSpin(true);
    s.rotPhase = 0;
    s._setSpin(false);
    const int g = gest3dTappable(*view);
    ASSERT_GE(g, 0);
    // Sets just the flag and does not go through _setSpin, so the test can see the tap clear it.
    s.spin = true;
    gestTap(view->view3d(), gest3dAt(*view, g));
    EXPECT_EQ(s.sel3, g);
    EXPECT_FALSE(s.spin);
    EXPECT_TRUE(view->relWindow() && view->relWindow()->isVisible());
    // The floating cards: the selection first, then its neighbours.
    ASSERT_TRUE(view->floatCards());
    const auto cards = view->floatCards()->cards();
    // One card for the selection and one for each neighbour.
    EXPECT_EQ(cards.size(), 1 + _nbrOf(s, g).size());
    EXPECT_TRUE(cards.contains(g));
    // A second tap on the selected node takes the selection back, and its cards with it. The
    // rotation stays off; deselecting does not start it again.
    gestTap(view->view3d(), gest3dAt(*view, g));
    EXPECT_EQ(s.sel3, -1);
    EXPECT_FALSE(s.spin);
    EXPECT_TRUE(view->floatCards()->cards().isEmpty());
}

TEST_F(OrbitPointerGesture, AThreeDNodeTapOpensOnlyThroughTheDockedEditor) {
    QStringList opened;
    auto view = gestView([&](const auto& e) { opened.append(e->id); });
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::universe);
    const int g = gest3dTappable(*view);
    ASSERT_GE(g, 0);
    gestTap(view->view3d(), gest3dAt(*view, g));
    EXPECT_EQ(s.sel3, g);
    // Without the docked editor a tap on a node just selects it; opening takes a second tap, on
    // the card.
    EXPECT_TRUE(opened.isEmpty());
    // The selection's floating card opens it.
    QWidget* card = view->floatCards()->cards().value(g);
    ASSERT_TRUE(card);
    auto* body = card->findChild<QWidget*>(QStringLiteral("orbFloatCardSel"));
    ASSERT_TRUE(body);
    gestTap(body, QPointF(10, 10));
    EXPECT_EQ(opened, QStringList{s.seq[g]->event->id});
    QStringList docked;
    rsEditorGlobals()._rsDockEventHook =
        std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>([&](auto e) { docked.append(e->id); });
    // Cleared by hand, because a tap on a node that is still selected would deselect it.
    s.sel3 = -1;
    gestTap(view->view3d(), gest3dAt(*view, g));
    EXPECT_EQ(docked, QStringList{s.seq[g]->event->id});
    EXPECT_EQ(s.sel3, g);
}

TEST_F(OrbitPointerGesture, TheThreeDCoreStopsPlaybackAndShowsEverything) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::universe);
    _togglePlay(s);
    // Partway through, so that the jump to 1.0 shows. Unlike the flat core, which lets playback
    // run on, this core ends it and shows the full span.
    s.progress = 0.3;
    ASSERT_TRUE(s.playing);
    QPointF c;
    ASSERT_TRUE(_orb3dCoreRadius(s, view->view3d()->size(), &c));
    const bool after = s.after;
    gestTap(view->view3d(), c + QPointF(3, 0));
    EXPECT_FALSE(s.playing);
    EXPECT_DOUBLE_EQ(s.progress, 1.0);
    EXPECT_NE(s.after, after);
    EXPECT_EQ(s.hov3, -1);
}

TEST_F(OrbitPointerGesture, PinchesZoomTurnAndRefuseBadScales) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::galaxy);
    _OrbZoomUi z{s};
    const QSizeF size = view->size();
    struct Case {
        double scale;
        QPointF move;
        double zoomAfter;
        double yawBy;
    } cases[] = {
        {1 + 5e-5, {10, 0}, 1, 0.08},  // too small to zoom, still turns
        {2, {}, 2, 0},
        {0, {}, 1, 0},
        {-3, {}, 1, 0},
        {qQNaN(), {0, 0}, 1, 0},
        {qInf(), {}, 1, 0},
        {1e9, {}, 30, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the same picture, since the scale multiplies the zoom held at
        // _orbScaleStart. A move of 10 pixels turns the yaw by 0.08, so 0.008 for each pixel.
        // Scales of zero, below zero, NaN or infinity leave the zoom as it was, and 1e9 stops at
        // 30.
        s.zoom = 1, s.pan3 = {}, s.yaw = 0.6, s.pitch = 0.5;
        z._orbScaleStart();
        z._orbScaleUpdate({2, c.scale, QPointF(550, 380), c.move}, size, true);
        EXPECT_NEAR(s.zoom, c.zoomAfter, 1e-9) << c.scale;
        EXPECT_NEAR(s.yaw, 0.6 + c.yawBy, 1e-12) << c.scale;
    }
    // One pointer never zooms.
    s.zoom = 1;
    // A scale of 3 that comes with a single pointer is ignored.
    z._orbScaleUpdate({1, 3, QPointF(550, 380), {}}, size, true);
    EXPECT_DOUBLE_EQ(s.zoom, 1);
    // The pitch stops at 1.45.
    s.pitch = 1.45;
    gestDrag(view->view3d(), QPointF(500, 300), QPointF(0, 200));
    EXPECT_DOUBLE_EQ(s.pitch, 1.45);
    gestDrag(view->view3d(), QPointF(500, 300), QPointF(0, -1e9));
    EXPECT_DOUBLE_EQ(s.pitch, -1.45);
}

TEST_F(OrbitPointerGesture, TouchpadPinchesAndTwoFingerTouchesZoomAboutTheirFocus) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    QWidget* c = view->canvas();
    gestNative(c, Qt::BeginNativeGesture, 0, QPointF(550, 380));
    gestNative(c, Qt::ZoomNativeGesture, 0.25, QPointF(550, 380));
    EXPECT_NEAR(s.zoom, 1.25, 1e-9);
    // Touchpad steps multiply: 1.25 times 1.2 is 1.5.
    gestNative(c, Qt::ZoomNativeGesture, 0.2, QPointF(550, 380));
    EXPECT_NEAR(s.zoom, 1.5, 1e-9);
    // The values -1 and -5 would make factors of 0 and -4, and NaN or infinity would spoil the
    // zoom for good, so such steps are dropped and the gesture goes on.
    for (const double bad : {qQNaN(), -1.0, -5.0, qInf()}) gestNative(c, Qt::ZoomNativeGesture, bad, QPointF(550, 380));
    EXPECT_NEAR(s.zoom, 1.5, 1e-9);
    gestNative(c, Qt::EndNativeGesture, 0, QPointF(550, 380));

    s.zoom = 1;
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    // A touch sequence is sent when its temporary dies at the end of the statement, so press and
    // move arrive as two events. The fingers go from 100 to 200 pixels apart, which doubles the
    // zoom.
    QTest::touchEvent(c, touch.get()).press(0, QPoint(500, 380)).press(1, QPoint(600, 380));
    QTest::touchEvent(c, touch.get()).move(0, QPoint(450, 380)).move(1, QPoint(650, 380));
    EXPECT_NEAR(s.zoom, 2, 1e-9);
    // A cancelled touch ends the gesture without a tap.
    QTouchEvent cancel(QEvent::TouchCancel, touch.get());
    QApplication::sendEvent(c, &cancel);
    const bool after = s.after;
    // One finger after the cancel must start a new gesture. It pans, which the zoom of 2 allows,
    // and neither zooms against the old finger distance nor counts as a tap.
    QTest::touchEvent(c, touch.get()).press(0, QPoint(700, 300));
    QTest::touchEvent(c, touch.get()).move(0, QPoint(760, 300));
    QTest::touchEvent(c, touch.get()).release(0, QPoint(760, 300));
    EXPECT_EQ(s.after, after);
    EXPECT_NEAR(s.zoom, 2, 1e-9);
    EXPECT_GT(std::hypot(s.pan.x(), s.pan.y()), 0);
}

TEST_F(OrbitPointerGesture, TheWheelOverEitherPictureZooms) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    // Puts the turn into the angle delta, where 120 is one notch of a usual wheel, and leaves the
    // pixel delta empty.
    auto wheel = [](QWidget* w, int dy) {
        const QPointF at(300, 200);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(w, &e);
    };
    wheel(view->canvas(), 120);
    EXPECT_NEAR(s.zoom, 1.25, 1e-9);
    // Two notches in one event still give one step: 1.25 goes back to 1.0. In the same way 12000
    // below gives 1.25 and no more.
    wheel(view->canvas(), -240);
    EXPECT_NEAR(s.zoom, 1.0, 1e-9);
    _setMode(s, _OrbMode::universe);
    wheel(view->view3d(), 12000);
    EXPECT_NEAR(s.zoom, 1.25, 1e-9);
}

// A zoom or a turn moves the picture without a rebuild: what stands by the picture's places moves
// with it, and the zoom box shows the new figure, whichever gesture made it.
TEST_F(OrbitPointerGesture, ZoomsAndTurnsMoveTheFloatingCardsAndTheZoomFigure) {
    ui("en");
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::galaxy);
    // The rotation is off so that the yaw changes through the gestures alone and the cards stand
    // still while they are compared.
    s._setSpin(false);
    const int sel = gest3dTappable(*view);
    ASSERT_GE(sel, 0);
    gestTap(view->view3d(), gest3dAt(*view, sel));
    ASSERT_EQ(s.sel3, sel);
    ASSERT_FALSE(view->floatCards()->cards().isEmpty());
    QWidget* pic = view->view3d();
    struct Case {
        const char* name;
        std::function<void()> gesture;
    } cases[] = {
        {"wheel",
         [&] {
             const QPointF at(500, 380);
             QWheelEvent e(at, pic->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
             QApplication::sendEvent(pic, &e);
         }},
        {"pinch",
         [&] {
             gestNative(pic, Qt::BeginNativeGesture, 0, QPointF(520, 380));
             gestNative(pic, Qt::ZoomNativeGesture, 0.3, QPointF(560, 400));
             gestNative(pic, Qt::EndNativeGesture, 0, QPointF(560, 400));
         }},
        {"drag", [&] { gestDrag(pic, QPointF(400, 300), QPointF(90, 40)); }},
        {"zoom step",
         [&] {
             _OrbZoomUi{s}._orbZoomStep(false, view->size());
             // Holds the animation at half its time, so the check sees a zoom in the middle of a
             // step without depending on the clock.
             s.zoomAnim.ctrl->pause();
             s.zoomAnim.ctrl->setCurrentTime(kOrbZoomStepMs / 2);
         }},
    };
    for (const Case& c : cases) {
        const double zoom = s.zoom, yaw = s.yaw;
        c.gesture();
        // Guards the checks below: a gesture that did nothing would leave the cards in the right
        // place anyway.
        ASSERT_TRUE(s.zoom != zoom || s.yaw != yaw) << c.name;
        EXPECT_EQ(view->zoomBox()->percent()->text(), QString::number(std::lround(s.zoom * 100)) + u'%') << c.name;
        const auto data = _OrbitUi{s}._o3Data();
        const _O3Cam cam = _orb3dCam(s, pic->size());
        const auto cards = view->floatCards()->cards();
        for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
            const _O3& o = data->items[it.key()];
            const _O3Proj pr = cam.project(o.x, o.y, o.z);
            // Items that are almost faded out are left out of the comparison. Written as a
            // negation, the test also skips a fade that is NaN.
            if (!(pr.fade > 0.05)) continue;
            // Widget positions are whole pixels, so the expected place is rounded in the same way.
            EXPECT_EQ((*it)->pos(), _floatCardAt(pr.point, pic->size()).toPoint()) << c.name << " card " << it.key();
        }
    }
    s.zoomAnim.ctrl->stop();
}

TEST_F(OrbitPointerGesture, ASelectionBeyondTheShownCountShowsNothing) {
    auto view = gestView();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::universe);
    // There are ten events with indexes 0 to 9, so 10 is the first one past the end. -7 checks
    // that negative values other than the usual -1 count as no selection too.
    for (const int sel : {10, 100000, -7}) {
        s.sel3 = sel;
        // Setting sel3 directly triggers nothing, so the rebuild is called by hand.
        view->build();
        EXPECT_TRUE(view->floatCards()->cards().isEmpty()) << sel;
        EXPECT_FALSE(view->relWindow() && view->relWindow()->isVisible()) << sel;
        // Renders the picture, so that the painting code meets the bad index as well.
        view->view3d()->grab();
    }
}

} // namespace
} // namespace zelvora::test
