/*
 * Paints frames with hand-made flight records and checks single pixels or whole images. A record
 * gets a start reckoned back from the clock and goes into an _OrbFly, which the 2D or 3D painter
 * shares with the test; _path2, _path3 and the camera then tell at which pixel the dot must be.
 * Frames without flights serve as the reference. Since the painter reads the shared object,
 * replacing a record between two paints is enough to show the next stage. Flights last 100 s here,
 * so the time spent on painting hardly shifts the result.
 */
#include "fly_fixture.h"
#include "ui/research/orbit/orbit_painter.h"
#include "ui/research/orbit/orbit_painter3d.h"

#include <QDir>
#include <QImage>
#include <cmath>

namespace zelvora::test {
namespace {

using FlyPaint = FlyTest;

constexpr int kFlySide = 400;
// Has no green or blue, so a dot of this colour passes flyReddish, while white, black and grey,
// with their equal channels, do not.
constexpr QRgb kFlyRed = 0xFFE00000;

std::shared_ptr<_RsOrbitNode> flyNode(const char* id, double radius, double angle, qint64 yd = 33) {
    auto n = o3Node(QString::fromUtf8(id), radius, angle, {}, {}, kFlyRed);
    n->yearDelta = yd;
    return n;
}

// Makes a new painter for each frame, so that only fly carries over from one to the next. A null
// fly gives the plain picture.
QImage flyPaint2(const RsOrbitNodes& nodes, std::shared_ptr<_OrbFly> fly) {
    _RsOrbitPainter painter;
    painter.nodes = nodes;
    painter.pivot = 1817;
    painter.fly = std::move(fly);
    QImage img(kFlySide, kFlySide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    painter.paint(p, QSizeF(kFlySide, kFlySide));
    p.end();
    return img;
}

// floor picks the pixel that holds the point: 200.9 lies in pixel 200, which rounding would miss.
QColor flyPx(const QImage& img, QPointF at) { return img.pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))); }

// The node's place on the 400 px canvas at zoom 1, no pan, no turn.
QPointF flyPlace(const _RsOrbitNode& n) {
    // These numbers have to agree with the painter's own layout, here 400 / 2 × 0.92 = 184 px
    // around the centre (200, 200). If that layout changes, the pixel checks look in the wrong
    // spot.
    const QPointF c(kFlySide / 2.0, kFlySide / 2.0);
    return _orbFlatAt2(c, c, n.angle, n.radius, n.dep(), kFlySide / 2.0 * 0.92, 1, 0, 1);
}

// A flight at progress p of a long flight, so the clock's running on hardly moves it.
_OrbFlyIn flyAt(double p, bool quick = false, double spin = 0.6) {
    // start is now − p × 100: p = 0.5 began 50 s ago, and p = −0.2 begins in 20 s. A frame that
    // takes 0.1 s moves the progress by only 0.001.
    const double dur = 100;
    return _OrbFlyIn{_orbFlyNow() - p * dur, dur, 100, spin, 0.4, quick};
}

bool flyReddish(QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }

TEST_F(FlyPaint, SpiralPathsStartFarOutAndEndOnTheTarget) {
    const QPointF o(100, 100);
    // c is the part of the way still to go, 1 at the outer end and 0 on the target. The distance
    // from o is r + (far − r) × c, and the angle is the target's plus spin × c. In the third row r
    // = 50 and c = 0.5 give 50 + 250 × 0.5 = 175 at π/2 − 0.2 × 0.5.
    struct Row {
        QPointF target;
        double spin, c;
        QPointF want;
    };
    const double far = 300;
    const Row rows[] = {
        {{150, 100}, 0.5, 0, {150, 100}},
        {{150, 100}, 0.5, 1, o + QPointF(std::cos(0.5), std::sin(0.5)) * far},
        {{100, 150}, -0.2, 0.5, o + QPointF(std::cos(M_PI / 2 - 0.1), std::sin(M_PI / 2 - 0.1)) * 175},
        // At the centre the direction comes from the spin.
        {{100.3, 100}, 0.1, 1, o + QPointF(std::cos(0.8), std::sin(0.8)) * (0.3 + (far - 0.3))},
        {{100, 100}, 0.1, 0.5, o + QPointF(std::cos(0.75), std::sin(0.75)) * 150},
    };
    // The last two rows use 7 × spin in place of the target's angle: 0.1 gives 0.7, and with c =
    // 0.5 another 0.05 makes 0.75. A target 0.3 px off already counts as the centre, or its row
    // would expect the angle 0.1 and not 0.8.
    for (const Row& r : rows) {
        const QPointF at = _OrbFly::_path2(r.target, o, far, r.spin, r.c);
        EXPECT_NEAR(at.x(), r.want.x(), 1e-9) << r.target.x() << "," << r.target.y() << " c " << r.c;
        EXPECT_NEAR(at.y(), r.want.y(), 1e-9);
    }
    // In 3D the outer end lies at radius 3.2, the angle gains 1.6 × spin × c and the height gains
    // lift × c. The second row turns by 1.6 × 0.3 = 0.48 and rises to 0.2 + 0.4 = 0.6.
    struct Row3 {
        std::array<double, 3> target;
        double spin, lift, c;
        std::array<double, 3> want;
    };
    const Row3 rows3[] = {
        {{0.5, 0, 0.2}, 0.3, 0.4, 0, {0.5, 0, 0.2}},
        {{0.5, 0, 0.2}, 0.3, 0.4, 1, {3.2 * std::cos(0.48), 3.2 * std::sin(0.48), 0.6}},
        {{0, 0, 0}, 0.1, -0.5, 1, {3.2 * std::cos(0.86), 3.2 * std::sin(0.86), -0.5}},
        {{0, 0.00005, 1}, 0.1, 0, 0.5, {1.6 * std::cos(0.78), 1.6 * std::sin(0.78), 1}},
    };
    for (const Row3& r : rows3) {
        const auto at = _OrbFly::_path3(r.target[0], r.target[1], r.target[2], r.spin, r.lift, r.c);
        // Looser than in 2D because the last row leaves out its tiny start radius: the exact
        // distance is 1.600025, the row says 1.6.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[size_t(k)], r.want[size_t(k)], 1e-4) << r.c << " axis " << k;
    }
    // The distance to the farthest corner plus 36. From (100, 50) in 400 × 300 that corner is 300
    // across and 250 down, so a flight starts outside the picture whatever its direction.
    EXPECT_DOUBLE_EQ(_OrbFly::farFrom(QPointF(100, 50), QSizeF(400, 300)), std::hypot(300, 250) + 36);
}

TEST_F(FlyPaint, AnArrivalIsHiddenFliesWithItsStreakAndGlowsWhenItLands) {
    const auto node = flyNode("a", 0.8, 0.3);
    const QPointF target = flyPlace(*node);
    const QImage empty = flyPaint2({}, nullptr);
    const QImage still = flyPaint2({node}, nullptr);
    ASSERT_TRUE(flyReddish(flyPx(still, target)));

    auto fly = std::make_shared<_OrbFly>();
    // Not started: the dot is left out of the frame.
    fly->ins.insert(QStringLiteral("a"), flyAt(-0.2));
    // Compares whole images, so a streak or glow drawn too early would fail as well as the dot.
    EXPECT_EQ(flyPaint2({node}, fly), empty);

    // Half-way: the dot rides the spiral's head, the streak trails behind, the place is empty.
    fly->ins.insert(QStringLiteral("a"), flyAt(0.5));
    const QImage mid = flyPaint2({node}, fly);
    const QPointF c(kFlySide / 2.0, kFlySide / 2.0);
    const double far = _OrbFly::farFrom(c, QSizeF(kFlySide, kFlySide));
    // For an arrival c is (1 − progress)³, which slows the dot down towards its place: half-way it
    // is 0.5³ = 0.125, with only an eighth of the way left.
    const QPointF head = _OrbFly::_path2(target, c, far, 0.6, 0.125);
    // The streak reaches back to where the dot was 0.085 of the flight earlier: (1 − 0.415)³ ≈
    // 0.2.
    const QPointF tail = _OrbFly::_path2(target, c, far, 0.6, std::pow(1 - 0.415, 3));
    EXPECT_TRUE(flyReddish(flyPx(mid, head))) << flyPx(mid, head).name().toStdString();
    EXPECT_EQ(flyPx(mid, target), flyPx(empty, target));
    // The middle of the straight line from head to tail is near enough to the curve to fall on the
    // streak. On a light canvas red paint shows as a loss of green, so green is what is compared.
    const QColor along = flyPx(mid, (head + tail) / 2), alongEmpty = flyPx(empty, (head + tail) / 2);
    EXPECT_LT(along.green(), alongEmpty.green() - 15);
    EXPECT_LT(along.green(), along.red());

    // Landed: the dot on its place with a glow around it, which fades while it settles.
    const QPointF beside = target + QPointF(9, 0);
    fly->ins.insert(QStringLiteral("a"), _OrbFlyIn{_orbFlyNow() - 100, 100, 100, 0.6, 0, false});
    const QImage landed = flyPaint2({node}, fly);
    EXPECT_TRUE(flyReddish(flyPx(landed, target)));
    EXPECT_LT(flyPx(landed, beside).green(), flyPx(still, beside).green() - 15);
    // The flight and the settling end after 100 + 100 = 200 s. Half a second later the record is
    // still in ins but must leave no trace in the frame.
    fly->ins.insert(QStringLiteral("a"), _OrbFlyIn{_orbFlyNow() - 200.5, 100, 100, 0.6, 0, false});
    EXPECT_EQ(flyPaint2({node}, fly), still);
}

TEST_F(FlyPaint, QuickOnesFadeOnTheirPlaceAndDeparturesFlyOut) {
    const auto node = flyNode("a", 0.6, 2.0);
    const QPointF place = flyPlace(*node);
    const QImage empty = flyPaint2({}, nullptr);
    const QImage still = flyPaint2({node}, nullptr);
    auto fly = std::make_shared<_OrbFly>();
    fly->ins.insert(QStringLiteral("a"), flyAt(0.5, true));
    const QColor half = flyPx(flyPaint2({node}, fly), place);
    // Between the full dot and the empty canvas.
    EXPECT_GT(half.green(), flyPx(still, place).green() + 20);
    EXPECT_LT(half.green(), flyPx(empty, place).green() - 20);

    fly->ins.clear();
    const double now = _orbFlyNow();
    fly->outs.append(_OrbFlyOut{node, now - 50, 100, 0.6, 0, false});
    // The node list is empty, as a departing event is no longer in the layout; the dot is drawn
    // from the node that the record holds.
    const QImage out = flyPaint2({}, fly);
    const QPointF c(kFlySide / 2.0, kFlySide / 2.0);
    // For a departure c is progress², here 0.5² = 0.25, so it sets off slowly and gains speed. It
    // turns against its spin, hence −0.6.
    const QPointF head = _OrbFly::_path2(place, c, _OrbFly::farFrom(c, QSizeF(kFlySide, kFlySide)), -0.6, 0.25);
    EXPECT_TRUE(flyReddish(flyPx(out, head))) << flyPx(out, head).name().toStdString();
    EXPECT_EQ(flyPx(out, place), flyPx(empty, place));
    // A quick departure fades where it stands.
    fly->outs[0].quick = true;
    const QColor fading = flyPx(flyPaint2({}, fly), place);
    EXPECT_LT(fading.green(), flyPx(empty, place).green() - 20);
    EXPECT_GT(fading.green(), flyPx(still, place).green() + 20);
    // Over: nothing left.
    fly->outs[0].start = now - 200;
    EXPECT_EQ(flyPaint2({}, fly), empty);
}

TEST_F(FlyPaint, AMovingDotGlidesTheShortWayRound) {
    const auto node = flyNode("a", 0.7, -3.0);
    auto fly = std::make_shared<_OrbFly>();
    _OrbFlyMove m;
    // From 3.0 to −3.0 the short way crosses π, a turn of about 0.283. A plain mean of the two
    // angles would be 0 and put the dot on the opposite side.
    m.fromAngle = 3.0, m.fromRadius = 0.5, m.dur = 100, m.start = _orbFlyNow() - 50;
    fly->moves.insert(QStringLiteral("a"), m);
    const QImage img = flyPaint2({node}, fly);
    // Never painted: it only gives flyPlace the middle of the glide, radius 0.6 and angle about
    // 3.142.
    auto between = flyNode("b", 0.6, 3.0 + _ofWrap(-3.0 - 3.0) * 0.5);
    EXPECT_TRUE(flyReddish(flyPx(img, flyPlace(*between))));
    EXPECT_FALSE(flyReddish(flyPx(img, flyPlace(*node))));
}

// The 3D fixture: a 600 px square seen with yaw and pitch 0.
_Orbit3DPainter flyFrame3(const std::shared_ptr<_O3Data>& d, std::shared_ptr<_OrbFly> fly) {
    _Orbit3DPainter p;
    p.data = d;
    p.cam = _O3Cam(QSizeF(600, 600), {}, 0, 0, 1);
    p.shown = int(d->items.size());
    p.pivot = 1817;
    // Links stay off, so that frames differ by their flights alone; a test that wants them sets
    // the flag on the returned painter.
    p.links = false;
    p.fly = std::move(fly);
    return p;
}

QImage flyPaint3(const _Orbit3DPainter& painter) {
    QImage img(600, 600, QImage::Format_ARGB32_Premultiplied);
    // On black, added light shows as a rise of the channels; on white they would be full already.
    img.fill(Qt::black);
    QPainter p(&img);
    painter.paint(p, QSizeF(600, 600));
    p.end();
    return img;
}

std::shared_ptr<_O3Data> flyData3() {
    auto d = std::make_shared<_O3Data>();
    auto n = flyNode("top", 0.5, 0, 0);
    d->items = {_O3{n, 0.5, 0, 0.3}};
    return d;
}

TEST_F(FlyPaint, InThreeDAnArrivalFliesDownFromTheOuterCircleAndGlowsAdditively) {
    const auto d = flyData3();
    // The same camera values as in flyFrame3, or the projected points would miss what is drawn.
    const _O3Cam cam(QSizeF(600, 600), {}, 0, 0, 1);
    const QPointF place = cam.project(0.5, 0, 0.3).point;
    const QImage still = flyPaint3(flyFrame3(d, nullptr));
    ASSERT_TRUE(flyReddish(flyPx(still, place)));

    auto fly = std::make_shared<_OrbFly>();
    fly->ins.insert(QStringLiteral("top"), flyAt(-0.1));
    const QImage before = flyPaint3(flyFrame3(d, fly));
    EXPECT_FALSE(flyReddish(flyPx(before, place)));

    fly->ins.insert(QStringLiteral("top"), flyAt(0.5, false, 0.3));
    const QImage mid = flyPaint3(flyFrame3(d, fly));
    // With c = 0.125 the head is at radius 0.5 + 2.7 × 0.125 = 0.8375, turned by 1.6 × 0.3 × 0.125
    // = 0.06 and at height 0.3 + 0.4 × 0.125 = 0.35.
    const auto h = _OrbFly::_path3(0.5, 0, 0.3, 0.3, 0.4, 0.125);
    const QPointF head = cam.project(h[0], h[1], h[2]).point;
    EXPECT_FALSE(flyReddish(flyPx(mid, place)));
    // Read beside the head and against the same pixel of the still frame, so that what the sky
    // shows there cancels out.
    const QColor glow = flyPx(mid, head + QPointF(6, 0)), sky = flyPx(still, head + QPointF(6, 0));
    // The light colour of red laid on the sky: every channel rises, red most.
    EXPECT_GT(glow.red(), sky.red() + 40);
    EXPECT_GT(glow.green(), sky.green());
    EXPECT_GE(glow.red(), glow.green());

    // Landed: a glow around the place; settled: the plain frame.
    fly->ins.insert(QStringLiteral("top"), _OrbFlyIn{_orbFlyNow() - 100, 100, 100, 0.3, 0.4, false});
    const QColor ring = flyPx(flyPaint3(flyFrame3(d, fly)), place + QPointF(14, 0));
    EXPECT_GT(ring.red(), flyPx(still, place + QPointF(14, 0)).red() + 30);
    fly->ins.insert(QStringLiteral("top"), _OrbFlyIn{_orbFlyNow() - 300, 100, 100, 0.3, 0.4, false});
    EXPECT_EQ(flyPaint3(flyFrame3(d, fly)), still);
}

TEST_F(FlyPaint, InThreeDOnlyDeparturesWithAPlaceAreDrawn) {
    auto d = std::make_shared<_O3Data>();
    const QImage sky = flyPaint3(flyFrame3(d, nullptr));
    const _O3Cam cam(QSizeF(600, 600), {}, 0, 0, 1);
    auto fly = std::make_shared<_OrbFly>();
    // x, y and z are filled in while has3d is false, so the first frame proves that the painter
    // goes by the flag and not by the numbers.
    _OrbFlyOut o{flyNode("gone", 0.5, 0, 0), _orbFlyNow() - 50, 100, 0.3, 0.4, false, false, -0.4, 0, -0.2};
    fly->outs.append(o);
    EXPECT_EQ(flyPaint3(flyFrame3(d, fly)), sky);
    fly->outs[0].has3d = true;
    const QImage img = flyPaint3(flyFrame3(d, fly));
    // As in 2D, a departure turns against its spin and has c = 0.5² = 0.25.
    const auto h = _OrbFly::_path3(-0.4, 0, -0.2, -0.3, 0.4, 0.25);
    const QPointF head = cam.project(h[0], h[1], h[2]).point;
    EXPECT_GT(flyPx(img, head).red(), flyPx(sky, head).red() + 60);
}

TEST_F(FlyPaint, FullBuffersDropWhatDoesNotFitAndAreNeverMadeAnew) {
    // 1,200 full flights and 800 quick ones over 2,000 shown events, and 2,000 departures.
    RsOrbitNodes nodes;
    auto fly = std::make_shared<_OrbFly>();
    for (int i = 0; i < 2000; ++i) {
        auto n = flyNode(QStringLiteral("e%1").arg(i).toUtf8().constData(), 0.2 + 0.8 * (i % 97) / 97.0, i * 0.37);
        nodes.append(n);
        // The progress runs from 0.1 to 0.1 + 0.8 × 12/13 ≈ 0.84, so all arrivals are under way in
        // each frame and compete for the buffers.
        fly->ins.insert(n->event->id, flyAt(0.1 + 0.8 * (i % 13) / 13.0, i >= 1200, 0.2 + (i % 7) * 0.1));
        fly->outs.append(_OrbFlyOut{n, _orbFlyNow() - 10, 100, 0.5, 0.1, false, true, 0.3, 0.2, 0.1});
    }
    // Addresses taken before the first frame: a buffer that was swapped for another during
    // painting would show up below as a different address.
    const float* v = fly->streaks.positions.data();
    const QRgb* vc = fly->streaks.colours.data();
    const float* t = fly->glows.transforms.data();
    for (int frame = 0; frame < 3; ++frame) {
        flyPaint2(nodes, fly);
        EXPECT_LE(fly->streaks.count, kOrbFlyVerts);
        EXPECT_LE(fly->glows.count, kOrbFlySprites);
    }
    // More was asked than fits: the buffers are full, and still the same memory.
    EXPECT_GT(fly->streaks.count, kOrbFlyVerts - 6);
    auto d = std::make_shared<_O3Data>();
    for (const auto& n : nodes) d->items.append(_O3{n, std::cos(n->angle) * n->radius, std::sin(n->angle) * n->radius, 0});
    flyPaint3(flyFrame3(d, fly));
    EXPECT_EQ(fly->streaks.positions.data(), v);
    EXPECT_EQ(fly->streaks.colours.data(), vc);
    EXPECT_EQ(fly->glows.transforms.data(), t);
    EXPECT_EQ(fly->streaks.capacity(), kOrbFlyVerts);
    EXPECT_EQ(fly->glows.capacity(), kOrbFlySprites);
}

TEST_F(FlyPaint, FlightsHalfWayLookRight) {
    RsOrbitNodes nodes;
    auto fly = std::make_shared<_OrbFly>();
    const QRgb palette[] = {0xFFC62828, 0xFF1565C0, 0xFF2E7D32, 0xFFEF6C00};
    for (int i = 0; i < 60; ++i) {
        auto n = o3Node(QStringLiteral("e%1").arg(i), 0.25 + 0.7 * (i % 11) / 11.0, i * 0.41, {}, {}, palette[i % 4]);
        n->yearDelta = (i % 3) - 1;
        nodes.append(n);
        // Every second node flies, at a progress from 0.3 to 0.62, so a picture shows flights and
        // resting dots side by side.
        if (i % 2 == 0) fly->ins.insert(n->event->id, flyAt(0.3 + 0.4 * (i % 5) / 5.0, false, 0.2 + (i % 7) * 0.1));
    }
    const QImage flat = flyPaint2(nodes, fly);
    auto d = std::make_shared<_O3Data>();
    for (const auto& n : nodes)
        d->items.append(_O3{n, std::cos(n->angle) * n->radius, std::sin(n->angle) * n->radius, 0.1 * (n->yearDelta)});
    _Orbit3DPainter p3 = flyFrame3(d, fly);
    p3.links = true;
    const QImage deep = flyPaint3(p3);
    const QString dir = screenshotFolder();
    // The pictures are for looking at; the test itself fails only if a file cannot be written.
    EXPECT_TRUE(flat.save(QDir(dir).filePath(QStringLiteral("orbit_fly_2d_halfway.png"))));
    EXPECT_TRUE(deep.save(QDir(dir).filePath(QStringLiteral("orbit_fly_3d_halfway.png"))));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(FlyPaint, FlatFramesLayTheBuffersOverAndThreeDFramesAddThem) {
    struct Row {
        bool deep;
        bool greenKept; // additive keeps the grey under a red glow, laying over covers it
    };
    for (const Row& r : {Row{false, false}, Row{true, true}}) {
        _OrbFly fly;
        // begin comes before anything is added and gets the size of the picture. One glow and one
        // streak are then put in by hand, and a single flush draws both.
        fly.begin(QSizeF(60, 60));
        fly.glows.add(0, _ca(0xFF0000, 0.8), 30, 30, 20);
        fly.streaks.seg(_ca(0xFF0000, 0.8), _ca(0xFF0000, 0.8), 5, 50, 55, 50, 4, 4);
        QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(100, 100, 100));
        QPainter p(&img);
        if (r.deep)
            fly.flush3d(p);
        else
            fly.flushFlat(p);
        p.end();
        // The points are the glow's centre and the middle of the streak. Red at alpha 0.8 laid
        // over grey 100 brings green down to 100 × 0.2 = 20; added to it, green stays at 100 and
        // red stops at 255.
        for (const QPoint at : {QPoint(30, 30), QPoint(30, 50)}) {
            const QColor c = img.pixelColor(at);
            EXPECT_GT(c.red(), 150) << r.deep;
            EXPECT_EQ(c.green() >= 100, r.greenKept) << r.deep << " " << c.name().toStdString();
        }
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(FlyPaint, ALinkGrowsFromAnEventThatHasJustLanded) {
    auto d = std::make_shared<_O3Data>();
    d->items = {_O3{flyNode("left", 0.5, 0, 0), -0.5, 0, 0.5}, _O3{flyNode("right", 0.5, 0, 0), 0.5, 0, 0.5}};
    // An edge names its ends by their index in items: 0 is left, 1 is right.
    d->edges = {{0, 1}};
    const _O3Cam cam(QSizeF(600, 600), {}, 0, 0, 1);
    const QPointF a = cam.project(-0.5, 0, 0.5).point, b = cam.project(0.5, 0, 0.5).point;
    auto fly = std::make_shared<_OrbFly>();
    const double now = _orbFlyNow();
    // Landed 40 s ago with a settle of 50: the link is half-way grown, 0.875 of its length eased.
    fly->ins.insert(QStringLiteral("left"), _OrbFlyIn{now - 140, 100, 50, 0.3, 0.2, false});
    _Orbit3DPainter bare = flyFrame3(d, fly);
    // The copy shares fly with bare, so both always show the same flights, and a pixel that
    // differs between them can only come from the link.
    _Orbit3DPainter linked = bare;
    linked.links = true;
    const QImage off = flyPaint3(bare), on = flyPaint3(linked);
    // One sample lies on the part already grown, the other past its tip and short of the right
    // event. A link drawn at full length at once would change both.
    const QPointF grown = a + (b - a) * 0.5, beyond = a + (b - a) * 0.95;
    EXPECT_NE(flyPx(on, grown), flyPx(off, grown));
    EXPECT_EQ(flyPx(on, beyond), flyPx(off, beyond));
    // Still in flight: no link at all.
    fly->ins.insert(QStringLiteral("left"), flyAt(0.5, false, 0.3));
    const QImage flying = flyPaint3(linked);
    // The streak and glow of the flight are in both frames, so equal pixels mean that no link was
    // drawn.
    EXPECT_EQ(flyPx(flying, grown), flyPx(flyPaint3(bare), grown));
}

} // namespace
} // namespace zelvora::test
