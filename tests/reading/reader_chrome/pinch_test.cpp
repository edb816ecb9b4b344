/*
 * Checks the arithmetic and limits of zooming text by pinch, touchpad or Ctrl and wheel. Two tests
 * call the static functions directly. The rest attach a PinchTextScaler to a plain widget and send
 * it events; the scaler reads the size through one callback and writes it through another, and the
 * tests look at the size and the number of writes.
 */
#include "support/temp_home.h"
#include "ui/reader/pinch_text_scale.h"

#include <QDateTime>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

TEST(PinchTextScale, suppressBrieflyIsThreeHundredMillisecondsAhead) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 until = PinchTextScale::suppressBriefly();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The call happens between the two clock readings, so these bounds hold however long it takes.
    EXPECT_GE(until, before + 300);
    EXPECT_LE(until, after + 300);
}

TEST(PinchTextScale, pinchedSizeStaysWithinTenToThirtyTwo) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double startFont, startDist, dist;
        std::optional<double> expected;
    };
    // The size is startFont × dist / startDist, then clamped: 15 × 150 / 100 = 22.5, while 15 × 50
    // / 100 = 7.5 becomes 10. A dist of 0 still gives the minimum, but a start distance of 0, NaN
    // or infinity gives no size at all.
    const std::vector<Case> cases = {
        {15, 100, 150, 22.5},
        {15, 100, 50, 10},
        {20, 100, 300, 32},
        {20, 100, 100, 20},
        {15, 100, 0, 10},
        {15, 0, 0, std::nullopt},
        {15, 0, 50, std::nullopt},
        {15, nan, 50, std::nullopt},
        {15, 100, inf, std::nullopt},
        {nan, 100, 120, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = PinchTextScale::pinchedFontSize(c.startFont, c.startDist, c.dist);
        ASSERT_EQ(got.has_value(), c.expected.has_value())
            << c.startFont << " " << c.startDist << " " << c.dist;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

class Scaler : public ::testing::Test {
  protected:
    // The pointer is not kept, because the tests reach the scaler only through events sent to
    // target.
    void SetUp() override {
        new PinchTextScaler(
            &target, [this] { return font; },
            [this](double v) {
                font = v;
                ++sets;
            });
    }
    bool zoom(Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 1, QPointF(10, 10),
                              QPointF(10, 10), QPointF(10, 10), value, QPointF());
        return QCoreApplication::sendEvent(&target, &e) && e.isAccepted();
    }
    bool wheel(int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        // Events start out accepted. Without this, a plain wheel that the scaler ignores would
        // look as if it had been taken.
        e.setAccepted(false);
        QCoreApplication::sendEvent(&target, &e);
        return e.isAccepted();
    }
    QWidget target;
    double font = 15;
    int sets = 0;
};

TEST_F(Scaler, touchpadZoomScalesFromTheFontAtItsStart) {
    zoom(Qt::BeginNativeGesture, 0);
    zoom(Qt::ZoomNativeGesture, 0.2);
    EXPECT_DOUBLE_EQ(font, 18);
    zoom(Qt::ZoomNativeGesture, 0.5); // 1.2 × 1.5 of the start, not of the 18
    EXPECT_DOUBLE_EQ(font, 27);
    zoom(Qt::EndNativeGesture, 0);
    zoom(Qt::BeginNativeGesture, 0);
    zoom(Qt::ZoomNativeGesture, -0.1);
    // The new gesture starts from 27, and 27 × 0.9 = 24.3.
    EXPECT_DOUBLE_EQ(font, 24.3);
}

TEST_F(Scaler, zoomStopsAtTheLimitsAndTurnsBackAtOnce) {
    zoom(Qt::BeginNativeGesture, 0);
    for (int i = 0; i < 10; ++i)
        zoom(Qt::ZoomNativeGesture, 0.5);
    EXPECT_DOUBLE_EQ(font, 32);
    // 32 × 0.75 = 24 at the first step back. The excess of the ten steps before is not kept, or
    // the size would stay at 32 for a while.
    zoom(Qt::ZoomNativeGesture, -0.25);
    EXPECT_DOUBLE_EQ(font, 24);
    for (int i = 0; i < 10; ++i)
        zoom(Qt::ZoomNativeGesture, -0.9);
    EXPECT_DOUBLE_EQ(font, 10);
    // A gesture value that would make the scale meaningless leaves the size alone.
    const int before = sets;
    // A value of -1 would make the factor 0. Neither this nor NaN may even call the setter.
    zoom(Qt::ZoomNativeGesture, -1.0);
    zoom(Qt::ZoomNativeGesture, std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(font, 10);
    EXPECT_EQ(sets, before);
}

TEST_F(Scaler, ctrlWheelStepsOnePointPerNotchAndPlainWheelScrolls) {
    EXPECT_TRUE(wheel(120, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(font, 16);
    // Taken but only remembered: the next 60 completes the 120 units of one notch.
    EXPECT_TRUE(wheel(60, Qt::ControlModifier)); // half a notch: no step yet
    EXPECT_DOUBLE_EQ(font, 16);
    wheel(60, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(font, 17);
    // Three notches at once take three points, from 17 to 14.
    wheel(-360, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(font, 14);
    // Not accepted, which leaves the event free for scrolling.
    EXPECT_FALSE(wheel(120, Qt::NoModifier));
    EXPECT_DOUBLE_EQ(font, 14);
    for (int i = 0; i < 30; ++i)
        wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(font, 32);
    for (int i = 0; i < 40; ++i)
        wheel(-120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(font, 10);
}

} // namespace
