/*
 * Checks which drags over a page count as a back, right-edge or left swipe. The fixture wraps a
 * label in EdgeSwipeBack, gives it callbacks that append their names to a list, and replaces its
 * clock with a number the tests advance. Most tests run a table of mouse drags through that and
 * compare the names; two send touch frames to follow single fingers. The last test sets no back
 * callback and lets a DeskNavigator close the page instead.
 */
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"

#include <QLabel>
#include <QPointingDevice>
#include <QWindow>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "support/qtry.h"

using namespace zelvora;

namespace {

// A drag in window coordinates. The end point may lie outside the window, and ms is the time the
// swipe's clock shows between press and release.
struct Swipe {
    const char* name;
    QPointF from;
    QPointF to;
    qint64 ms;
    const char* expected; // "back", "right", "left" or "" for nothing
};

class EdgeSwipe : public ::testing::Test {
  protected:
    // Set withRight and withLeft before calling this: the callbacks are installed only here, and a
    // direction without a callback runs nothing.
    void make(EdgeSwipeBackOptions options, QSize size = {400, 600}) {
        options.onBack = [this] { ran << QStringLiteral("back"); };
        if (withRight) options.onRightEdgeSwipe = [this] { ran << QStringLiteral("right"); };
        if (withLeft) options.onSwipeLeft = [this] { ran << QStringLiteral("left"); };
        swipe = std::make_unique<EdgeSwipeBack>(new QLabel(QStringLiteral("page")), options);
        // The time limit is measured on this clock, so a slow machine cannot turn a quick swipe
        // into a slow one.
        swipe->setClock([this] { return now; });
        swipe->resize(size);
        swipe->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(swipe.get()));
    }

    // Sends one drag and returns the names of the callbacks it ran, joined by commas, so two
    // callbacks for one swipe would show up as a mismatch.
    QString drag(QPointF from, QPointF to, qint64 ms) {
        ran.clear();
        QWindow* w = swipe->windowHandle();
        QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(w, ((from + to) / 2).toPoint());
        // The clock moves on before the last move and the release, so both see the full ms since
        // the press.
        now += ms;
        QTest::mouseMove(w, to.toPoint());
        QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
        return ran.join(QLatin1Char(','));
    }

    void check(const std::vector<Swipe>& swipes) {
        for (const Swipe& s : swipes)
            EXPECT_EQ(drag(s.from, s.to, s.ms), QString::fromLatin1(s.expected)) << s.name;
    }

    std::unique_ptr<EdgeSwipeBack> swipe;
    QStringList ran;
    // Grows from drag to drag and is not reset; the swipe depends on differences.
    qint64 now = 1'700'000'000'000;
    bool withRight = false;
    bool withLeft = false;
};

TEST_F(EdgeSwipe, fromTheLeftEdgeGoesBackAndElsewhereNot) {
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    make(o);
    // The drop may be at most half the way across: 45 down on 90 right passes, 46 does not. 1200
    // ms is still in time. A start at 29 lies outside the 28-pixel zone.
    check({
        {"90 right, 30 down", {20, 300}, {110, 330}, 500, "back"},
        {"exactly half as steep", {20, 300}, {110, 345}, 500, "back"},
        {"steeper than half", {20, 300}, {110, 346}, 500, ""},
        {"120 right in 1.3 s", {20, 300}, {140, 300}, 1300, ""},
        {"1200 ms is still quick", {20, 300}, {140, 300}, 1200, "back"},
        {"79 right is too short", {20, 300}, {99, 300}, 200, ""},
        {"from the middle", {200, 300}, {320, 300}, 200, ""},
        {"just outside the zone", {29, 300}, {150, 300}, 200, ""},
        {"to the left without callbacks", {380, 300}, {200, 300}, 200, ""},
    });
}

TEST_F(EdgeSwipe, leftZoneIsAFractionOfTheWidthAfterMinStartX) {
    EdgeSwipeBackOptions o;
    o.edgeFraction = 0.6;
    o.minStartX = 40;
    make(o);
    // The zone ends at 0.6 × 400 = 240, so 230 is inside and 250 is not. Each drag is 120 long and
    // flat, which leaves the start as the only reason to refuse one.
    check({
        {"left of minStartX", {30, 300}, {150, 300}, 200, ""},
        {"inside 0.6 of 400", {230, 300}, {350, 300}, 200, "back"},
        {"beyond 0.6 of 400", {250, 300}, {370, 300}, 200, ""},
    });
}

TEST_F(EdgeSwipe, swipesToTheLeftRunTheRightCallback) {
    withRight = true;
    withLeft = true;
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    o.rightEdgeWidth = 28;
    make(o);
    // The right zone begins at 400 - 28 = 372. A leftward drag from there runs the right-edge
    // callback, and from elsewhere the left one, even when it starts in the left zone. 80 pixels
    // are enough, 79 are not.
    check({
        {"from the right edge", {390, 300}, {300, 300}, 200, "right"},
        {"from the middle", {250, 300}, {170, 300}, 200, "left"},
        {"79 to the left", {250, 300}, {171, 300}, 200, ""},
        {"from the middle to the right", {200, 300}, {320, 300}, 200, ""},
        {"from the left edge to the left", {20, 300}, {-70, 300}, 200, "left"},
    });
}

TEST_F(EdgeSwipe, pressInBothZonesCountsAsRightOnly) {
    withRight = true;
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    make(o, {40, 300}); // the two 28-pixel zones overlap from 12 to 28
    // A press at 20 lies in both zones and is taken for the right one, so moving right from it
    // does nothing. At 5 only the left zone applies.
    check({{"right from the overlap", {20, 150}, {110, 150}, 200, ""},
           {"left from the overlap", {20, 150}, {-70, 150}, 200, "right"},
           {"right from the left zone only", {5, 150}, {95, 150}, 200, "back"}});
}

TEST_F(EdgeSwipe, disabledWatchesNothing) {
    withLeft = true;
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    o.enabled = false;
    make(o);
    check({{"back", {20, 300}, {140, 300}, 200, ""}, {"left", {250, 300}, {100, 300}, 200, ""}});
    // The switch works on the existing widget; no new one has to be made.
    swipe->setSwipeEnabled(true);
    check({{"back once enabled", {20, 300}, {140, 300}, 200, "back"}});
}

TEST_F(EdgeSwipe, secondFingerNeitherEndsNorChangesTheSwipe) {
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    make(o);
    // The test owns the device it makes; a deleted device leaves the registry.
    const std::unique_ptr<QPointingDevice> ownTouch(QTest::createTouchDevice());
    QPointingDevice* touch = ownTouch.get();
    QWindow* w = swipe->windowHandle();
    // Each QTest::touchEvent statement is one touch frame, sent when its temporary object is
    // destroyed at the semicolon.
    QTest::touchEvent(w, touch).press(0, QPoint(20, 300));
    // Finger 0 is listed as stationary so the frame still says that it is down.
    QTest::touchEvent(w, touch).stationary(0).press(1, QPoint(200, 100));
    // Finger 1 went 300 straight down. Were it mixed into the swipe, the path would be too steep.
    QTest::touchEvent(w, touch).stationary(0).release(1, QPoint(200, 400));
    EXPECT_TRUE(swipe->watching());
    EXPECT_TRUE(ran.isEmpty());
    now += 300;
    QTest::touchEvent(w, touch).move(0, QPoint(80, 300));
    // Finger 0 in all: 100 right and 10 down in 300 ms, a valid back swipe.
    QTest::touchEvent(w, touch).release(0, QPoint(120, 310));
    EXPECT_EQ(ran, QStringList{"back"});
    EXPECT_FALSE(swipe->watching());
}

TEST_F(EdgeSwipe, cancelledTouchRunsNothing) {
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    make(o);
    // The test owns the device it makes; a deleted device leaves the registry.
    const std::unique_ptr<QPointingDevice> ownTouch(QTest::createTouchDevice());
    QPointingDevice* touch = ownTouch.get();
    QWindow* w = swipe->windowHandle();
    QTest::touchEvent(w, touch).press(0, QPoint(20, 300));
    EXPECT_TRUE(swipe->watching());
    // Finger 0 is still down here, so only the cancel can end the watching.
    QTouchEvent cancel(QEvent::TouchCancel, touch);
    QCoreApplication::sendEvent(w, &cancel);
    EXPECT_FALSE(swipe->watching());
    EXPECT_TRUE(ran.isEmpty());
}

TEST(EdgeSwipeNavigator, withoutOnBackTheNavigatorClosesThePage) {
    DeskNavigator navigator(new QLabel(QStringLiteral("home")));
    navigator.resize(400, 600);
    EdgeSwipeBackOptions o;
    o.edgeWidth = 28;
    auto* swipe = new EdgeSwipeBack(new QLabel(QStringLiteral("page")), o);
    // The clock stands still, so neither drag can be too slow.
    qint64 now = 0;
    swipe->setClock([&] { return now; });
    auto pushed = navigator.push(swipe);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    ASSERT_EQ(navigator.depth(), 1);
    QWindow* w = navigator.windowHandle();

    // A drag from the middle leaves the page where it is.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseMove(w, QPoint(330, 300));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(330, 300));
    // Lets the event loop run, so that a page closed with a delay would be gone before the check.
    QTest::qWait(5);
    EXPECT_EQ(navigator.depth(), 1);

    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 300));
    QTest::mouseMove(w, QPoint(140, 300));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(140, 300));
    QTRY_COMPARE_WITH_TIMEOUT(navigator.depth(), 0, 1000);
}

} // namespace
