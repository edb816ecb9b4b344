/*
 * Checks the geometry of the zoomable picture view: fitting, zooming about a point, the scale
 * limits and panning. Input is sent straight to one small view with round sizes, so the expected
 * rectangles can be worked out by hand. Scale 1 is the fitted size, and the offset shifts the
 * picture from its centred place. Both decide the rectangle that the tests read back.
 */
#include "ui/preview/zoomable_image.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// A 200 by 100 picture in a 400 by 400 view: fitted 400 by 200, centred.
struct ZoomViewFixture {
    // The fit takes the smaller ratio of view to picture, min(400 / 200, 400 / 100) = 2. That
    // gives 400 by 200, with (400 - 200) / 2 = 100 left free above and below.
    ZoomViewFixture() {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::blue);
        view.setImage(image);
        view.resize(400, 400);
        view.show();
    }
    // Qt counts 120 units for one notch; a positive count zooms in. The event is delivered by a
    // direct call, so the new scale can be read right after it.
    void wheel(QPointF at, int notches) {
        QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &e);
    }
    ZoomableImage view;
};

TEST(ZoomableImageView, FitsAndCentresThePicture) {
    ZoomViewFixture f;
    EXPECT_EQ(f.view.imageRect(), QRectF(0, 100, 400, 200));
}

TEST(ZoomableImageView, TheWheelZoomsAboutThePointerWithinItsLimits) {
    ZoomViewFixture f;
    const QPointF at(300, 150);
    // The picture point under the pointer before the zoom.
    const QRectF before = f.view.imageRect();
    // Place of the pointer as a fraction of the picture: 300 / 400 = 0.75 across and (150 - 100) /
    // 200 = 0.25 down.
    const QPointF rel((at.x() - before.left()) / before.width(), (at.y() - before.top()) / before.height());
    f.wheel(at, 1);
    EXPECT_DOUBLE_EQ(f.view.scale(), ZoomableImage::kWheelStep);
    const QRectF after = f.view.imageRect();
    // At 480 wide the left edge must move to 300 - 0.75 * 480 = -60 to keep the same picture point
    // under the pointer.
    EXPECT_NEAR(after.left() + rel.x() * after.width(), at.x(), 1e-6);
    // 240 high in a view of 400 the picture stays centred across.
    (void)rel.y();
    EXPECT_DOUBLE_EQ(after.center().y(), 200);
    // More notches than are needed to reach either end. The scale must stop exactly on its limit,
    // not at the last step before it.
    for (int i = 0; i < 30; ++i) f.wheel(at, 1);
    EXPECT_DOUBLE_EQ(f.view.scale(), ZoomableImage::kMaxScale);
    for (int i = 0; i < 60; ++i) f.wheel(at, -1);
    EXPECT_DOUBLE_EQ(f.view.scale(), ZoomableImage::kMinScale);
    // Smaller than the view, the picture is centred again.
    EXPECT_EQ(f.view.imageRect().center(), QPointF(200, 200));
}

TEST(ZoomableImageView, APinchZooms) {
    ZoomViewFixture f;
    // The gesture's value is an increase and not the new scale: 1.0 takes the view from 1 to 2.
    // The second gesture asks for far more than the maximum and is cut there.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 200),
                              QPointF(200, 200), f.view.mapToGlobal(QPointF(200, 200)), 1.0, QPointF(), 1);
    QCoreApplication::sendEvent(&f.view, &pinch);
    EXPECT_DOUBLE_EQ(f.view.scale(), 2.0);
    QNativeGestureEvent wide(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 200),
                             QPointF(200, 200), f.view.mapToGlobal(QPointF(200, 200)), 10.0, QPointF(), 1);
    QCoreApplication::sendEvent(&f.view, &wide);
    EXPECT_DOUBLE_EQ(f.view.scale(), ZoomableImage::kMaxScale);
}

TEST(ZoomableImageView, DraggingPansAZoomedPictureUpToItsEdges) {
    ZoomViewFixture f;
    // Unzoomed the picture fits: a drag moves nothing.
    QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&f.view, QPoint(260, 200));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(260, 200));
    EXPECT_EQ(f.view.offset(), QPointF());

    // Zooming about the view's centre leaves the offset at zero, so the offset read after the drag
    // is the drag itself: (250 - 200, 180 - 200) = (50, -20).
    f.view.zoomTo(3, QPointF(200, 200));   // 1200 by 600 over 400 by 400
    QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&f.view, QPoint(250, 180));
    EXPECT_EQ(f.view.offset(), QPointF(50, -20));
    // The pointer has now moved 1800 each way since the press, but the picture overlaps the view
    // by just (1200 - 400) / 2 = 400 across and (600 - 400) / 2 = 100 down. The offset stops
    // there.
    QTest::mouseMove(&f.view, QPoint(2000, 2000));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(2000, 2000));
    // The left and top edges stop at the view's.
    EXPECT_EQ(f.view.imageRect().topLeft(), QPointF(0, 0));
}

} // namespace
