/*
 * Checks the orbit camera's projection against matrices built separately in double precision, and
 * its star list against the python oracle. o3RotZ, o3RotX and o3Lens are multiplied so that a
 * point is first turned by yaw, then tilted by pitch, then put through the lens; o3Apply divides
 * by w and adds the screen centre. The later tests pin the derived distances, the near plane, the
 * fade and the clamps with literal numbers. Each test builds its own cameras, so nothing carries
 * over between them.
 */
#include "o3_fixture.h"
#include "ui/research/orbit/orbit_camera.h"

#include <QGenericMatrix>
#include <QMatrix4x4>
#include <QVector4D>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelvora::test {
namespace {

using O3Camera = OrbitTest;
using O3Mat = QGenericMatrix<4, 4, double>;

// Turn by yaw about z, tilt by pitch about x, then the perspective division at distance d with focal
// length f: the matrices QMatrix4x4::rotate builds, kept in double for the pixel comparison.
O3Mat o3RotZ(double a) {
    O3Mat m;
    m(0, 0) = std::cos(a), m(0, 1) = -std::sin(a);
    m(1, 0) = std::sin(a), m(1, 1) = std::cos(a);
    return m;
}
O3Mat o3RotX(double a) {
    O3Mat m;
    m(1, 1) = std::cos(a), m(1, 2) = -std::sin(a);
    m(2, 1) = std::sin(a), m(2, 2) = std::cos(a);
    return m;
}
// Screen x, screen y (before the centre), w.
O3Mat o3Lens(double f, double d, QPointF pan) {
    O3Mat m;
    // A QGenericMatrix starts as the identity; a leftover 1 at (1, 1) would add the depth to
    // screen y.
    m.fill(0);
    m(0, 0) = f, m(0, 3) = -f * pan.x();
    // Screen y grows downward while z grows upward, so this row gives -f * (z - pan.y).
    m(1, 2) = -f, m(1, 3) = f * pan.y();
    m(2, 1) = 1, m(2, 3) = d;
    m(3, 3) = 1;
    return m;
}

// Divides by row 2, where o3Lens puts w, not by row 3, which only carries the 1. Callers must skip
// points at the camera, where w is zero.
QPointF o3Apply(const O3Mat& m, double x, double y, double z, QSizeF size) {
    QGenericMatrix<1, 4, double> v;
    v(0, 0) = x, v(1, 0) = y, v(2, 0) = z, v(3, 0) = 1;
    const auto r = m * v;
    return QPointF(size.width() / 2 + r(0, 0) / r(2, 0), size.height() / 2 + r(1, 0) / r(2, 0));
}

TEST_F(O3Camera, ProjectionIsRotationAndPerspectiveUpToZoomOne) {
    const QSizeF size(1100, 760);
    const double rb = 760 / 2.0 * 0.86;
    const QPointF pans[] = {QPointF(0, 0), QPointF(0.2, -0.15)};
    int checked = 0;
    for (const double zoom : {0.5, 0.8, 1.0})
        for (const double yaw : {0.0, 0.6, -2.3, 7.5})
            for (const double pitch : {0.0, 0.55, 1.1, -1.45, 1.45})
                for (const QPointF pan : pans) {
                    const _O3Cam cam(size, pan, yaw, pitch, zoom);
                    // Up to zoom 1 the camera stays at kO3CamDist and zoom only changes f; past 1
                    // these formulas no longer hold, see DerivedValuesByZoom.
                    const double d = kO3CamDist, f = rb * kO3CamDist * zoom;
                    const O3Mat m = o3Lens(f, d, pan) * o3RotX(pitch) * o3RotZ(yaw);
                    // Qt's own single-precision matrices agree with the double ones above.
                    QMatrix4x4 qt;
                    // rotate() takes degrees and multiplies on the right, so the pitch call has to
                    // come first for yaw to act on the point first, as in the product above.
                    qt.rotate(float(pitch * 180 / std::numbers::pi), 1, 0, 0);
                    qt.rotate(float(yaw * 180 / std::numbers::pi), 0, 0, 1);
                    for (int i = 0; i < 40; ++i) {
                        const double x = std::sin(i * 1.7) * 1.2, y = std::cos(i * 2.3) * 1.1, z = std::sin(i * 0.9) * 0.8;
                        const _O3Proj pr = cam.project(x, y, z);
                        if (pr.fade <= 0) continue;
                        const QPointF want = o3Apply(m, x, y, z, size);
                        ASSERT_NEAR(pr.point.x(), want.x(), 1e-6) << zoom << " " << yaw << " " << pitch << " " << i;
                        ASSERT_NEAR(pr.point.y(), want.y(), 1e-6) << zoom << " " << yaw << " " << pitch << " " << i;
                        const QVector4D q = qt.map(QVector4D(float(x), float(y), float(z), 1));
                        const double o = d + q.y();
                        ASSERT_NEAR(pr.point.x(), size.width() / 2 + f / o * (q.x() - pan.x()), 0.05);
                        ASSERT_NEAR(pr.depth, q.y(), 1e-5);
                        ASSERT_NEAR(pr.scale, d / (d + pr.depth), 1e-12) << "no exponent at zoom <= 1";
                        ++checked;
                    }
                }
    // 3 zooms, 4 yaws, 5 pitches and 2 pans give 120 cameras with 40 points each, 4800 in all. The
    // bound keeps the test from passing when the fade check skips too many.
    EXPECT_GT(checked, 4000);
}

TEST_F(O3Camera, TheUnitCircleKeepsItsScreenRadiusAtEveryZoom) {
    const QSizeF size(800, 600);
    for (const double zoom : {0.5, 1.0, 2.0, 4.0, 30.0}) {
        const _O3Cam cam(size, {}, 0, 0, zoom);
        // The shorter side is 600, so zoom 2 gives 300 * 0.86 * 2 = 516. The two points below have
        // depth 0, which makes their offset f / d, and that equals R on both sides of zoom 1.
        EXPECT_NEAR(cam.R(), 300 * 0.86 * zoom, 1e-9);
        EXPECT_NEAR(cam.project(1, 0, 0).point.x() - 400, cam.R(), 1e-9) << zoom;
        EXPECT_NEAR(cam.project(0, 0, 1).point.y() - 300, -cam.R(), 1e-9) << zoom;
    }
}

TEST_F(O3Camera, NearPlaneAndFade) {
    const QSizeF size(500, 500);
    // A zoom whose camera distance lets a point sit exactly on the plane in floating point.
    double zoom = 1;
    // Subtracting d and adding it back can round away from kO3Near, so zooms are tried in steps of
    // 0.00029, staying below 30, until the round trip is exact. Running out of tries is caught by
    // the ASSERT_EQ below.
    for (int i = 0; i < 100000 && kO3CamDist / zoom + (kO3Near - kO3CamDist / zoom) != kO3Near; ++i)
        zoom = 1 + i * 0.00029;
    const _O3Cam cam(size, {}, 0, 0, zoom);
    const double d = cam.d();
    // With yaw and pitch 0 the view runs along +y, so y = o - d.
    const double atPlane = kO3Near - d;
    ASSERT_EQ(d + atPlane, kO3Near) << "the case needs a point exactly on the plane";
    struct Case {
        const char* name;
        double y;
        bool drawn;
        double fadeLo, fadeHi;
    };
    const Case cases[] = {
        {"at the near plane", atPlane, false, 0, 0},
        {"at the camera", -d, false, 0, 0},
        {"behind the camera", -d - 2, false, 0, 0},
        {"just past the plane fades in", atPlane + 1e-4, true, 1e-6, 0.01},
        {"halfway through the fade", atPlane + cam.fadeL() / 2, true, 0.5 - 1e-9, 0.5 + 1e-9},
        {"past the fade length", atPlane + cam.fadeL(), true, 1, 1},
        {"the pivot", 0, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _O3Proj pr = cam.project(0.1, c.y, 0.05);
        EXPECT_GE(pr.fade, c.fadeLo);
        EXPECT_LE(pr.fade, c.fadeHi);
        if (!c.drawn) {
            EXPECT_EQ(pr.point, QPointF(-100000, -100000));
            EXPECT_EQ(pr.scale, 0);
        } else {
            EXPECT_GT(pr.scale, 0);
        }
    }
    EXPECT_NEAR(_O3Cam(size, {}, 0, 0, 1).fadeL(), 0.3, 1e-12);
    EXPECT_NEAR(_O3Cam(size, {}, 0, 0, 30).fadeL(), std::clamp(0.6 * kO3CamDist / 30, 0.04, 0.3), 1e-12);
}

TEST_F(O3Camera, DerivedValuesByZoom) {
    const QSizeF size(1000, 400);
    const double rb = 200 * 0.86;
    struct Case {
        double zoom;
        // e is the exponent on the point scale: 1 up to zoom 1, 0.75 at 2 and 0.5 from 4 on.
        double d, f, e;
    };
    const Case cases[] = {
        {0.5, kO3CamDist, rb * kO3CamDist * 0.5, 1},
        {1, kO3CamDist, rb * kO3CamDist, 1},
        {2, kO3CamDist / 2, rb * kO3CamDist, 0.75},
        {4, kO3CamDist / 4, rb * kO3CamDist, 0.5},
        {30, kO3CamDist / 30, rb * kO3CamDist, 0.5},
        // Out of range or not a number: held to the bounds, or 1.
        {0.1, kO3CamDist, rb * kO3CamDist * 0.5, 1},
        {100, kO3CamDist / 30, rb * kO3CamDist, 0.5},
        {std::nan(""), kO3CamDist, rb * kO3CamDist, 1},
    };
    for (const Case& c : cases) {
        const _O3Cam cam(size, {}, 0.3, 0.5, c.zoom);
        EXPECT_NEAR(cam.d(), c.d, 1e-12) << c.zoom;
        EXPECT_NEAR(cam.f(), c.f, 1e-9) << c.zoom;
        EXPECT_NEAR(cam.e(), c.e, 1e-12) << c.zoom;
    }
    // At zoom 1 a near point grows past 4 unclamped; at zoom 4 the size is clamped and rooted.
    const _O3Cam one(size, {}, 0, 0, 1), four(size, {}, 0, 0, 4);
    const double y1 = -kO3CamDist * 0.9;
    EXPECT_NEAR(one.project(0, y1, 0).scale, 10, 1e-9);
    const double y4 = -four.d() * 0.9;
    // A tenth of d is left in front of the camera, so the ratio is 10 as at zoom 1, but here it is
    // cut to 4 and the exponent 0.5 makes it 2.
    EXPECT_NEAR(four.project(0, y4, 0).scale, 2, 1e-12);
    // Here the distance is 10 d, so the ratio 0.1 is raised to the lower bound 0.3 before the
    // root.
    EXPECT_NEAR(four.project(0, four.d() * 9, 0).scale, std::sqrt(0.3), 1e-12);
}

TEST_F(O3Camera, BadAnglesAndPointsNeverGiveNaN) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double yaw, pitch, zoom;
        double wantPitch;
    };
    // Finite pitches are held to plus or minus 1.45, so 3 becomes 1.45; a NaN or infinite pitch
    // becomes 0, not the nearer bound.
    const Case cams[] = {{0, 1.45, 1, 1.45}, {0, -1.45, 30, -1.45}, {0, 3, 0.5, 1.45}, {0, -9, 1, -1.45},
                         {nan, nan, nan, 0}, {inf, -inf, inf, 0}};
    const double pts[][3] = {{0, 0, 0}, {nan, 0, 0}, {inf, 1, 0}, {1e300, -1e300, 1e300}, {0, 0, -inf}, {0.5, -0.5, 0.9}};
    for (const Case& c : cams) {
        const _O3Cam cam(QSizeF(640, 480), QPointF(nan, inf), c.yaw, c.pitch, c.zoom);
        EXPECT_EQ(cam.pitch, c.wantPitch);
        // Both comparisons are false for NaN, so this also fails for a zoom that is not a number.
        EXPECT_TRUE(cam.zoom >= 0.5 && cam.zoom <= 30);
        for (const auto& pt : pts) {
            const _O3Proj pr = cam.project(pt[0], pt[1], pt[2]);
            EXPECT_TRUE(std::isfinite(pr.point.x()) && std::isfinite(pr.point.y()) && std::isfinite(pr.depth) &&
                        std::isfinite(pr.scale) && std::isfinite(pr.fade))
                << c.yaw << " " << c.pitch << " " << pt[0] << " " << pt[1] << " " << pt[2];
        }
    }
}

TEST_F(O3Camera, StarsAreTheOraclesEveryRun) {
    const QList<QPointF>& stars = _orbStars();
    // The same address twice: callers share one list and do not get a fresh one per call.
    EXPECT_EQ(&stars, &_orbStars());
    const QJsonArray want = o3Oracle({QStringLiteral("stars")}, {}).array();
    ASSERT_EQ(stars.size(), 360);
    ASSERT_EQ(want.size(), 360);
    for (int i = 0; i < 360; ++i) {
        EXPECT_EQ(stars[i].x(), want[i].toArray()[0].toDouble()) << i;
        EXPECT_EQ(stars[i].y(), want[i].toArray()[1].toDouble()) << i;
        EXPECT_TRUE(stars[i].x() >= -1 && stars[i].x() < 1 && stars[i].y() >= -1 && stars[i].y() < 1);
    }
}

} // namespace
} // namespace zelvora::test
