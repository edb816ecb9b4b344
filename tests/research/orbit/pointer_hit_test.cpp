#include "o3_fixture.h"
#include "support/qtry.h"

#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_view3d.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>

namespace zelvora::test {
namespace {

using OrbitPointerHit = OrbitTest;

// A state without a view: the rotation stands, the opening is complete, and the play sequence is
// the given nodes in date order (ties by id).
std::unique_ptr<_RsOrbitViewState> hitState(RsOrbitNodes nodes) {
    auto s = std::make_unique<_RsOrbitViewState>(RsOrbitViewParams{});
    s->spin = false;
    s->nodes = std::move(nodes);
    _OrbitUi{*s}._ensureSeq();
    return s;
}

constexpr QSizeF kHitSize(400, 400);

// Where a flat node stands at zoom 1 without pan in kHitSize: R = 184.
QPointF hitFlatAt(double radius, double angle) {
    return QPointF(200, 200) + QPointF(std::cos(angle), std::sin(angle)) * (radius * 184);
}

TEST_F(OrbitPointerHit, FlatHitIsStrictlyWithinNinePixels) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
    const QPointF p = hitFlatAt(0.5, 0);
    ASSERT_NEAR(p.x(), 292, 1e-9);
    struct Case {
        double dx, dy;
        bool hit;
    } cases[] = {{9, 0, false}, {8.9, 0, true}, {0, -9, false}, {0, 8.9, true}, {6.3, 6.3, true}, {6.4, 6.4, false}};
    for (const Case& c : cases) {
        const auto n = _hit(*s, p + QPointF(c.dx, c.dy), kHitSize);
        EXPECT_EQ(bool(n), c.hit) << c.dx << "," << c.dy;
        if (n) {
            EXPECT_EQ(n->event->id, QStringLiteral("a"));
        }
    }
}

TEST_F(OrbitPointerHit, FlatTieGoesToTheEarlierInPlayOrderAndPlaybackHidesTheRest) {
    // Same year: play order is by id, so "a" plays before "b" whatever the list order.
    auto s = hitState({o3Node(QStringLiteral("b"), 0.5, 0.2), o3Node(QStringLiteral("a"), 0.5, -0.2)});
    ASSERT_EQ(s->seq.first()->event->id, QStringLiteral("a"));
    const QPointF pa = hitFlatAt(0.5, -0.2), pb = hitFlatAt(0.5, 0.2);
    const QPointF mid = (pa + pb) / 2;
    // Farther than 9 px from both unless they are close: move them together first.
    auto close = hitState({o3Node(QStringLiteral("b"), 0.5, 0.02), o3Node(QStringLiteral("a"), 0.5, -0.02)});
    const QPointF m2 = (hitFlatAt(0.5, 0.02) + hitFlatAt(0.5, -0.02)) / 2;
    ASSERT_LT(std::hypot(m2.x() - hitFlatAt(0.5, 0.02).x(), m2.y() - hitFlatAt(0.5, 0.02).y()), 9);
    EXPECT_EQ(_hit(*close, m2, kHitSize)->event->id, QStringLiteral("a"));
    EXPECT_EQ(_hit(*s, pb, kHitSize)->event->id, QStringLiteral("b"));
    EXPECT_FALSE(_hit(*s, mid, kHitSize));
    // During playback only the first half of the sequence is shown.
    s->progress = 0.5;
    EXPECT_FALSE(_hit(*s, pb, kHitSize));
    EXPECT_EQ(_hit(*s, pa, kHitSize)->event->id, QStringLiteral("a"));
}

TEST_F(OrbitPointerHit, FlatAndThreeDHitsFollowTheFlights) {
    struct Case {
        const char* name;
        bool quick;
        double startFromNow;
        double dur;
        bool hittable;
    } cases[] = {
        {"flying", false, -0.1, 10, false},
        {"quick", true, -0.1, 10, true},
        {"landed", false, -20, 1, true},
        {"not started", false, 5, 1, false},
    };
    for (const Case& c : cases) {
        auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
        auto fly = std::make_shared<_OrbFly>();
        _OrbFlyIn in;
        in.start = _orbFlyNow() + c.startFromNow;
        in.dur = c.dur;
        in.quick = c.quick;
        fly->ins.insert(QStringLiteral("a"), in);
        s->anim.fly = fly;
        EXPECT_EQ(bool(_hit(*s, hitFlatAt(0.5, 0), kHitSize)), c.hittable) << c.name;
        s->mode = _OrbMode::universe;
        const auto data = _OrbitUi{*s}._o3Data();
        const _O3& o = data->items[0];
        const QPointF at = _orb3dCam(*s, kHitSize).project(o.x, o.y, o.z).point;
        EXPECT_EQ(_hit3(*s, at, kHitSize) == 0, c.hittable) << c.name;
    }
}

// Puts the given 3D points in place of the built graph, camera looking along +y (yaw and pitch 0).
void hitPlace3d(_RsOrbitViewState& s, const QList<std::array<double, 3>>& pts) {
    s.mode = _OrbMode::universe;
    s.yaw = 0;
    s.pitch = 0;
    auto data = std::make_shared<_O3Data>(*_OrbitUi{s}._o3Data());
    for (qsizetype i = 0; i < pts.size(); ++i) data->items[i].x = pts[i][0], data->items[i].y = pts[i][1], data->items[i].z = pts[i][2];
    s.o3 = data;
}

TEST_F(OrbitPointerHit, ThreeDFrontDotBeatsABackDotUpToThreePixelsNearer) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0), o3Node(QStringLiteral("b"), 0.5, 1)});
    // "a" behind (larger y is farther along the view), "b" in front; 5 px apart on screen.
    hitPlace3d(*s, {{0.0, 0.6, 0.0}, {0.0, -0.6, 0.0}});
    const _O3Cam cam = _orb3dCam(*s, kHitSize);
    const _O3Proj back = cam.project(0, 0.6, 0), front = cam.project(0, -0.6, 0);
    ASSERT_GT(back.depth, front.depth);
    ASSERT_NEAR(back.point.x(), front.point.x(), 1e-9);
    // Move the front one 5 px to the right by its x.
    auto data = std::make_shared<_O3Data>(*s->o3);
    const double dxWorld = 5 / (cam.f() / (cam.d() + front.depth));
    data->items[1].x = dxWorld;
    s->o3 = data;
    const QPointF f = cam.project(dxWorld, -0.6, 0).point, b = back.point;
    ASSERT_NEAR(f.x() - b.x(), 5, 1e-6);
    struct Case {
        double toBack, toFront;
        int expect;
    } cases[] = {
        {4, 6, 1},       // 2 px nearer the back dot: the front one wins
        {2.6, 5.5, 1},   // just under 3 px
        {2.4, 5.5, 0},   // just over 3 px
        {1.5, 5.0, 0},   // 3.5 px nearer: the back dot
        {9, 10.9, 1},    // both in reach
        {10.5, 12, 0},   // the front dot is out of reach
    };
    for (const Case& c : cases) {
        // The pointer where its distances to the two are as given (the two circles meet).
        const double d = 5, x = (c.toBack * c.toBack - c.toFront * c.toFront + d * d) / (2 * d);
        const double y = std::sqrt(std::max(0.0, c.toBack * c.toBack - x * x));
        const QPointF at = b + QPointF(x, y);
        EXPECT_EQ(_hit3(*s, at, kHitSize), c.expect) << c.toBack << " " << c.toFront << " at " << at.x() << "," << at.y()
                                                     << " b " << b.x() << "," << b.y() << " f " << f.x() << "," << f.y();
    }
}

TEST_F(OrbitPointerHit, ThreeDDotFadedBelowATenthIsNotHittable) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
    const double nearY = -kO3CamDist + kO3Near;
    struct Case {
        double y;
        bool hit;
    } cases[] = {{nearY + 0.03, false}, {nearY + 0.09, true}, {0.0, true}, {nearY - 0.01, false}};
    for (const Case& c : cases) {
        hitPlace3d(*s, {{0.0, c.y, 0.0}});
        const _O3Proj pr = _orb3dCam(*s, kHitSize).project(0, c.y, 0);
        EXPECT_EQ(pr.fade >= 0.1, c.hit) << c.y << " fade " << pr.fade;
        EXPECT_EQ(_hit3(*s, QPointF(200, 200), kHitSize) == 0, c.hit) << c.y;
    }
}

TEST_F(OrbitPointerHit, HitTestsTakeNoSizeAndNoNumberQuietly) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
    for (const QSizeF z : {QSizeF(0, 0), QSizeF(-5, 400), QSizeF(qQNaN(), 400)}) {
        EXPECT_FALSE(_hit(*s, QPointF(200, 200), z));
        EXPECT_EQ(_hit3(*s, QPointF(200, 200), z), -1);
    }
    EXPECT_FALSE(_hit(*s, QPointF(qQNaN(), 1), kHitSize));
}

// Moves the dwell's start back, as if the candidate had been seen `ms` earlier.
void hitAge(_RsOrbitViewState& s, qint64 ms) { s.anim.hovCandMs -= ms; }

TEST_F(OrbitPointerHit, SweepingNeverSwitchesAndRestingDoes) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.3, 0), o3Node(QStringLiteral("b"), 0.6, 0),
                       o3Node(QStringLiteral("c"), 0.9, 0)});
    _OrbHovUi h{*s};
    // Each move sees a new candidate: nothing switches, however slow the machine.
    for (const double r : {0.3, 0.6, 0.9}) h._hovAt(hitFlatAt(r, 0), kHitSize, true);
    EXPECT_TRUE(s->anim.hovCand);
    // Stopping on empty space, which is what is hovered already, leaves nothing pending.
    h._hovAt(QPointF(5, 5), kHitSize, true);
    EXPECT_FALSE(s->hovNode);
    EXPECT_FALSE(s->anim.hovCand);
    // Resting on "c": the 100 ms tick commits it between 120 and 220 ms.
    QElapsedTimer clock;
    clock.start();
    h._hovMove(hitFlatAt(0.9, 0), kHitSize);
    EXPECT_FALSE(s->hovNode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(s->hovNode); }, 5000));
    EXPECT_GE(clock.elapsed(), kOrbHovDwellMs);
    EXPECT_EQ(s->hovNode->event->id, QStringLiteral("c"));
    EXPECT_FALSE(s->anim.hovCand);
    EXPECT_EQ(s->hovPos, hitFlatAt(0.9, 0));
    // Over the same dot the card follows the pointer at once.
    h._hovMove(hitFlatAt(0.9, 0) + QPointF(2, 1), kHitSize);
    EXPECT_EQ(s->hovPos, hitFlatAt(0.9, 0) + QPointF(2, 1));
    // To "b" and back within the dwell: "c" stays and nothing is pending.
    h._hovAt(hitFlatAt(0.6, 0), kHitSize, true);
    EXPECT_TRUE(s->anim.hovCand);
    h._hovAt(hitFlatAt(0.9, 0), kHitSize, true);
    EXPECT_EQ(s->hovNode->event->id, QStringLiteral("c"));
    EXPECT_FALSE(s->anim.hovCand);
    // Empty space drops the hover only after the dwell.
    clock.restart();
    h._hovMove(QPointF(5, 5), kHitSize);
    EXPECT_TRUE(s->hovNode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->hovNode; }, 5000));
    EXPECT_GE(clock.elapsed(), kOrbHovDwellMs);
    h._hovOut();
    EXPECT_FALSE(s->anim.hovTimer);
    EXPECT_FALSE(s->anim.hovLastPos);
}

TEST_F(OrbitPointerHit, DwellTimeAndTheImmersivePanelDecideATick) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
    _OrbHovUi h{*s};
    h._hovMove(hitFlatAt(0.5, 0), kHitSize);
    ASSERT_TRUE(s->anim.hovCand);
    struct Case {
        bool imm;
        int side;
        qint64 age;
        bool commits;
    } cases[] = {{true, 1, 500, false}, {true, -1, 500, false}, {true, 0, 500, true}, {false, 0, 500, true},
                 {false, 0, 0, false}};
    for (const Case& c : cases) {
        s->hovNode.reset();
        s->anim.hovCand = _OrbHovItem(s->seq.first());
        s->anim.hovCandMs = QDateTime::currentMSecsSinceEpoch();
        hitAge(*s, c.age);
        s->anim.immOn = c.imm;
        s->anim.immSide = c.side;
        h._hovTick();
        EXPECT_EQ(bool(s->hovNode), c.commits) << c.imm << c.side << c.age;
    }
    // Pointer moves still evaluate while a panel is open.
    s->hovNode.reset();
    s->anim.immOn = true, s->anim.immSide = 1;
    hitAge(*s, 500);
    h._hovAt(hitFlatAt(0.5, 0), kHitSize, true);
    EXPECT_TRUE(s->hovNode);
    h._hovOut();
}

TEST_F(OrbitPointerHit, ThreeDHoverDwellsOnIndices) {
    auto s = hitState({o3Node(QStringLiteral("a"), 0.5, 0)});
    hitPlace3d(*s, {{0.0, 0.0, 0.0}});
    _OrbHovUi h{*s};
    h._hovMove(QPointF(200, 200), kHitSize);
    EXPECT_EQ(s->hov3, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->hov3 == 0; }, 5000));
    h._hovMove(QPointF(5, 5), kHitSize);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->hov3 == -1; }, 5000));
    h._hovOut();
    // The mind map has no hover.
    s->mode = _OrbMode::mindmap;
    h._hovAt(QPointF(200, 200), kHitSize, true);
    EXPECT_FALSE(s->anim.hovCand);
}

TEST_F(OrbitPointerHit, WheelZoomsByAtMostOneNotch) {
    struct Case {
        double dy;
        double factor;
    } cases[] = {{-40, std::pow(1.25, 0.4)}, {-250, 1.25}, {-10000, 1.25}, {100, 0.8}, {10000, 0.8},
                 {0.001, std::pow(1.25, -0.00001)}, {0, 1}, {qQNaN(), 1}};
    for (const Case& c : cases) {
        auto s = hitState({});
        s->zoom = 2;
        _OrbZoomUi{*s}._orbWheelDy(c.dy, QPointF(200, 200), kHitSize);
        EXPECT_NEAR(s->zoom, 2 * c.factor, 1e-9) << c.dy;
    }
    EXPECT_NEAR(std::pow(1.25, 0.4), 1.093, 5e-4);
}

TEST_F(OrbitPointerHit, ZoomStopsAtItsBoundsAndRecentresAtOne) {
    for (const _OrbMode mode : {_OrbMode::flat, _OrbMode::galaxy}) {
        auto s = hitState({});
        s->mode = mode;
        s->zoom = 0.6;
        s->pan = QPointF(30, 0);
        s->pan3 = QPointF(0.4, 0);
        _OrbZoomUi z{*s};
        for (int i = 0; i < 5; ++i) z._orbWheelDy(10000, QPointF(10, 10), kHitSize);
        EXPECT_DOUBLE_EQ(s->zoom, 0.5);
        // The pan of the mode's kind is back in the centre; the other one keeps its value.
        EXPECT_EQ(mode == _OrbMode::flat ? s->pan : s->pan3, QPointF());
        EXPECT_EQ(mode == _OrbMode::flat ? s->pan3 : s->pan, mode == _OrbMode::flat ? QPointF(0.4, 0) : QPointF(30, 0));
        for (int i = 0; i < 40; ++i) z._orbWheelDy(-10000, QPointF(399, 0), kHitSize);
        EXPECT_DOUBLE_EQ(s->zoom, 30);
        z._orbZoomAt(QPointF(1, 1), kHitSize, qQNaN());
        z._orbZoomAt(QPointF(1, 1), kHitSize, qInf());
        EXPECT_DOUBLE_EQ(s->zoom, 30);
        z._orbZoomAt(QPointF(1, 1), kHitSize, -4);
        EXPECT_DOUBLE_EQ(s->zoom, 0.5);
    }
}

TEST_F(OrbitPointerHit, PanLimits) {
    struct Case {
        double zoom;
        double flatLimitOfMin;
        double p3Limit;
    } cases[] = {{0.5, 0, 0}, {1, 0, 0}, {2, 0.483, 1.25 / 1.5}, {2.5, 0.7245, 1.25}, {30, 14.007, 1.25}};
    for (const Case& c : cases) {
        const QPointF far(1e9, -1e9);
        const QPointF v = _OrbZoomUi::_orbClampVo(far, QSizeF(400, 600), c.zoom);
        EXPECT_NEAR(std::hypot(v.x(), v.y()), c.flatLimitOfMin * 400, 1e-6) << c.zoom;
        const QPointF p = _OrbZoomUi::_orbClampP3(far, c.zoom);
        EXPECT_NEAR(std::hypot(p.x(), p.y()), c.p3Limit, 1e-9) << c.zoom;
        // Direction kept.
        if (c.zoom > 1) {
            EXPECT_NEAR(v.x(), -v.y(), 1e-6);
        }
    }
    // Within the limit nothing changes; bad offsets and sizes give no pan.
    EXPECT_EQ(_OrbZoomUi::_orbClampVo(QPointF(3, 4), QSizeF(400, 600), 2), QPointF(3, 4));
    EXPECT_EQ(_OrbZoomUi::_orbClampVo(QPointF(qQNaN(), 4), QSizeF(400, 600), 2), QPointF());
    EXPECT_EQ(_OrbZoomUi::_orbClampVo(QPointF(3, 4), QSizeF(0, 0), 2), QPointF());
    EXPECT_EQ(_OrbZoomUi::_orbClampP3(QPointF(qInf(), 0), 3), QPointF());
}

TEST_F(OrbitPointerHit, FlatZoomKeepsThePointUnderThePointer) {
    auto s = hitState({});
    s->zoom = 1.5;
    s->pan = QPointF(10, -5);
    const QPointF focus(230, 190);
    // A node of depth 0.5 is not spread by the zoom: it stands where the ring puts it.
    auto at = [&](double angle, double radius) {
        const double R = 200 * 0.92 * s->zoom;
        return _orbFlatAt2(QPointF(200, 200), QPointF(200, 200) + s->pan, angle, radius, 0.5, R, 1, 0, s->zoom);
    };
    // The ring point under the focus before the zoom.
    const QPointF o = QPointF(200, 200) + s->pan;
    const QPointF v = (focus - o) / (200 * 0.92 * 1.5);
    const double angle = std::atan2(v.y(), v.x()), radius = std::hypot(v.x(), v.y());
    ASSERT_NEAR(at(angle, radius).x(), focus.x(), 1e-9);
    _OrbZoomUi{*s}._orbZoomAt(focus, kHitSize, 2.0);
    EXPECT_DOUBLE_EQ(s->zoom, 2.0);
    EXPECT_NEAR(at(angle, radius).x(), focus.x(), 1e-9);
    EXPECT_NEAR(at(angle, radius).y(), focus.y(), 1e-9);
    // A picture of no size keeps every number finite.
    _OrbZoomUi{*s}._orbZoomAt(focus, QSizeF(0, 0), 3.0);
    s->mode = _OrbMode::network;
    _OrbZoomUi{*s}._orbZoomAt(focus, QSizeF(0, 0), 4.0);
    EXPECT_TRUE(std::isfinite(s->pan.x()) && std::isfinite(s->pan3.x()) && std::isfinite(s->pan3.y()));
}

TEST_F(OrbitPointerHit, ThreeDZoomKeepsTheWorldPointUnderThePointer) {
    auto s = hitState({});
    s->mode = _OrbMode::universe;
    s->yaw = 0;
    s->pitch = 0;
    s->zoom = 1.6;
    // A point on the plane through the pivot facing the camera (y = 0).
    const QPointF focus(215, 190);
    auto screenOf = [&](double x, double z) { return _orb3dCam(*s, kHitSize).project(x, 0, z).point; };
    // Find the world point under the focus by two probes (projection is linear in x and z there).
    const _O3Cam cam = _orb3dCam(*s, kHitSize);
    const double k = cam.f() / cam.d();
    const double wx = (focus.x() - 200) / k + s->pan3.x(), wz = -(focus.y() - 200) / k + s->pan3.y();
    ASSERT_NEAR(screenOf(wx, wz).x(), focus.x(), 1e-6);
    _OrbZoomUi{*s}._orbZoomAt(focus, kHitSize, 1.9);
    EXPECT_NEAR(screenOf(wx, wz).x(), focus.x(), 1e-6);
    EXPECT_NEAR(screenOf(wx, wz).y(), focus.y(), 1e-6);
}

} // namespace
} // namespace zelvora::test
