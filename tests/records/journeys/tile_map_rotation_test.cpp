/*
 * Checks a map that can be turned: the conversion between pixels and positions, turning by Ctrl
 * drag and by a native gesture, zooming and panning while turned, and the tiles painted under an
 * angle. Tests open a view through the fixture on a chosen tile base, act on it with synthetic
 * events, and compare where known positions land on the screen. Positions travel as points with
 * longitude in x and latitude in y, so they are swapped when handed to toScreen or tileFor. Only
 * the painting test runs a tile server; the others need geometry alone.
 */
#include "research/board/tile_map_fixture.h"

#include "services/settings/app_settings.h"
#include "support/qtry.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <numbers>

namespace zelvora::test {
namespace {

constexpr double kTurnLat = 35.6892;
constexpr double kTurnLng = 51.3890;

class TurnedMap : public ::testing::Test {
  protected:
    void SetUp() override {
        _before = appSettings().mapTileBase();
        // Tiles left on disk by an earlier run could otherwise stand in for the ones a test serves
        // itself.
        TileMapView::clearDiskCacheForTests();
    }
    void TearDown() override {
        _view.reset();
        appSettings().setMapTileBase(_before == QStringLiteral("https://tile.openstreetmap.org") ? QString() : _before);
    }
    // Sets the base before building the view. A second call destroys the first view, so a
    // reference returned earlier must not be used after it. The size of 512 by 340 puts the centre
    // at pixel (256, 170), which the tests rely on by number.
    TileMapView& open(const QString& base, bool turnable) {
        appSettings().setMapTileBase(base);
        _view = std::make_unique<TileMapView>();
        _view->resize(512, 340);
        _view->setCenter(kTurnLat, kTurnLng);
        _view->setZoom(8);
        _view->setRotationEnabled(turnable);
        _view->show();
        return *_view;
    }
    // Sends a press, eight even moves and a release straight to the view with Ctrl held. From
    // (356, 170) to (256, 270) each move adds (-12.5, 12.5), so the first lands on (343.5, 182.5)
    // and the last exactly on the end point. A move names no button of its own, only the left one
    // as held.
    void ctrlDrag(const QPointF& from, const QPointF& to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, _view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(_view.get(), &press);
        for (int i = 1; i <= 8; ++i) {
            const QPointF at = from + (to - from) * (i / 8.0);
            QMouseEvent move(QEvent::MouseMove, at, _view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
            QApplication::sendEvent(_view.get(), &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, _view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::ControlModifier);
        QApplication::sendEvent(_view.get(), &release);
    }
    static void expectNear(const QPointF& got, const QPointF& want, double tolerance, const char* what) {
        EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
        EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
    }

    QString _before;
    std::unique_ptr<TileMapView> _view;
};

TEST_F(TurnedMap, PointsMapBackToTheirPositionsAndTurnAboutTheCentre) {
    TileMapView& view = open(QStringLiteral("http://example.invalid"), true);
    const QPointF centre(256, 170);
    const QPointF probes[] = {{40, 30}, {500, 300}, {256, 20}, {10, 330}};
    QList<QPointF> positions;
    // Taken while the map is still unturned, these positions are the reference for every angle
    // below.
    for (const QPointF& p : probes) positions << view.toPosition(p);
    for (const double degrees : {90.0, 37.5, -120.0}) {
        view.setRotation(degrees);
        const double a = degrees * std::numbers::pi / 180.0;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            // For 90 degrees the probe (40, 30) lies (-216, -140) from the centre, turns to (140,
            // -216) and should show at (396, -46). That is outside the widget, so the conversion
            // has to hold beyond its edges too.
            const QPointF d = probes[i] - centre;
            // Clockwise on the screen, whose y grows downwards.
            const QPointF want = centre + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a));
            const QPointF shown = view.toScreen(positions[i].y(), positions[i].x());
            expectNear(shown, want, 1e-6, "turned place");
            const QPointF back = view.toPosition(shown);
            expectNear(back, positions[i], 1e-9, "position under the point");
        }
        expectNear(view.toScreen(kTurnLat, kTurnLng), centre, 1e-6, "centre stays");
    }
    // Angles wrap into a full turn, so -90 reads back as 270. NaN is ignored, and the second check
    // sees the angle set here.
    view.setRotation(-90);
    EXPECT_DOUBLE_EQ(view.rotation(), 270);
    view.setRotation(std::nan(""));
    EXPECT_DOUBLE_EQ(view.rotation(), 270);
}

TEST_F(TurnedMap, CtrlDragTurnsOnlyWhereTheViewAllowsIt) {
    {
        TileMapView& view = open(QStringLiteral("http://example.invalid"), true);
        const QPointF grabbed = view.toPosition({356, 170});
        // A quarter turn about the centre: from right of it to below it.
        ctrlDrag({356, 170}, {256, 270});
        // The pointer follows the straight line rather than an arc, so its distance from the
        // centre falls from 100 to about 71 pixels midway; only its direction should count. Twelve
        // degrees at a radius of 100 are about 21 pixels, which the 25 allowed for the grabbed
        // place below cover.
        EXPECT_NEAR(view.rotation(), 90, 12);
        expectNear(view.toScreen(kTurnLat, kTurnLng), {256, 170}, 1e-6, "centre stays while turning");
        // The place under the pointer followed it round.
        expectNear(view.toScreen(grabbed.y(), grabbed.x()), {256, 270}, 25, "grabbed place follows");
        const QPointF under = view.toPosition({256, 270});
        // On the turned map a wheel step keeps the place under the cursor where it is.
        QWheelEvent wheel({256, 270}, view.mapToGlobal(QPointF(256, 270)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The cursor is 100 pixels below the middle, so a zoom about the centre would shift this
        // place and fail the check.
        QApplication::sendEvent(&view, &wheel);
        expectNear(view.toScreen(under.y(), under.x()), {256, 270}, 1e-6, "zoom about the cursor");
        // A plain drag on the turned map moves the grabbed place with the pointer.
        const QPointF held = view.toPosition({200, 100});
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(&view, QPoint(230, 140));
        QTest::mouseMove(&view, QPoint(260, 180));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(260, 180));
        expectNear(view.toScreen(held.y(), held.x()), {260, 180}, 1e-6, "pan on a turned map");
    }
    // Opening this map destroys the turned one, whose reference ended with the block above. The
    // same Ctrl drag now has to act as a plain pan.
    TileMapView& fixed = open(QStringLiteral("http://example.invalid"), false);
    const QPointF grabbed = fixed.toPosition({356, 170});
    ctrlDrag({356, 170}, {256, 270});
    EXPECT_DOUBLE_EQ(fixed.rotation(), 0);
    expectNear(fixed.toScreen(grabbed.y(), grabbed.x()), {256, 270}, 1e-6, "a fixed map pans");
    QNativeGestureEvent turn(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {256, 170}, {256, 170},
                             fixed.mapToGlobal(QPointF(256, 170)), 30, {});
    QApplication::sendEvent(&fixed, &turn);
    EXPECT_DOUBLE_EQ(fixed.rotation(), 0);
    // The very same event is sent again, so the changed answer can only come from the switch.
    fixed.setRotationEnabled(true);
    QApplication::sendEvent(&fixed, &turn);
    EXPECT_DOUBLE_EQ(fixed.rotation(), 30);
}

TEST_F(TurnedMap, TurnedTilesShowWhereTheirPositionsMapOnTheScreen) {
    PyTileServer server;
    const TileKey middle = TileMapView::tileFor(kTurnLat, kTurnLng, 8);
    server.drawAround(middle, 3);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    TileMapView& view = open(base, true);
    view.setRotation(50);
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 20000);
    const QImage shot = view.grab().toImage();
    int checked = 0;
    // The grid has 9 columns and 7 rows, 63 points in all. At least 41 must pass the filter below,
    // so the test cannot succeed by skipping nearly everything.
    for (int x = 20; x < 512; x += 61)
        for (int y = 15; y < 340; y += 47) {
            const QPointF ll = view.toPosition(QPointF(x, y));
            const TileKey key = TileMapView::tileFor(ll.y(), ll.x(), 8);
            // Tile edges blend under the turn; look only well inside a tile.
            const TileKey nearby[] = {TileMapView::tileFor(view.toPosition(QPointF(x + 3, y + 3)).y(), view.toPosition(QPointF(x + 3, y + 3)).x(), 8),
                                      TileMapView::tileFor(view.toPosition(QPointF(x - 3, y - 3)).y(), view.toPosition(QPointF(x - 3, y - 3)).x(), 8),
                                      TileMapView::tileFor(view.toPosition(QPointF(x + 3, y - 3)).y(), view.toPosition(QPointF(x + 3, y - 3)).x(), 8),
                                      TileMapView::tileFor(view.toPosition(QPointF(x - 3, y + 3)).y(), view.toPosition(QPointF(x - 3, y + 3)).x(), 8)};
            // With all four corners of a small square in the same tile the whole square lies
            // inside it, and the pixel in its middle is free of blending from a neighbour.
            if (!std::all_of(std::begin(nearby), std::end(nearby), [&](const TileKey& k) { return k == key; })) continue;
            EXPECT_EQ(shot.pixelColor(x, y).rgb(), tileColour(key).rgb()) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 40);
}

} // namespace
} // namespace zelvora::test
