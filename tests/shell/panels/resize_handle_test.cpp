/*
 * Checks a thin drag strip between two panes that reports horizontal mouse steps to its owner and
 * draws a line reacting to hover and drag. The handle keeps no width limits: its callback passes
 * on the raw distance and the owner clamps the pane. Target width and colour change at once with
 * the state, while the drawn values are animated towards them, so tests read the targets directly
 * and wait for the drawn values.
 */
#include "ui/common/gestures/resize_handle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <QEvent>
#include <QWidget>
#include <vector>

using namespace zelvora;

namespace {

// A 600 x 300 host with a 200 wide left pane, the handle and a stretching right pane. It records
// each reported distance and resizes the left pane as a real owner would.
struct Fixture {
    QWidget host;
    QWidget* left = nullptr;
    ResizeHandle* handle = nullptr;
    std::vector<double> drags;

    Fixture() {
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        left = new QWidget(&host);
        left->setFixedWidth(200);
        // The callback captures this, so the fixture has to stay at one address. The handle gets
        // its parent when it is added to the host's layout below.
        handle = new ResizeHandle([this](double dx) {
            drags.push_back(dx);
            // The owner bounds the width, as the chat page does with 80..400.
            left->setFixedWidth(std::clamp(left->width() + int(dx), 80, 400));
        });
        layout->addWidget(left);
        layout->addWidget(handle);
        layout->addWidget(new QWidget(&host), 1);
        host.resize(600, 300);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Sends the hover events straight to the handle, so the tests do not depend on the real
    // pointer.
    void enter() {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(handle, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(handle, &e);
    }
};

} // namespace

TEST(ResizeHandle, StripShape) {
    Fixture f;
    EXPECT_EQ(f.handle->width(), ResizeHandle::kWidth);
    EXPECT_EQ(f.handle->height(), f.host.height());
    EXPECT_EQ(f.handle->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_DOUBLE_EQ(f.handle->targetLineWidth(), 1.5);
    EXPECT_EQ(f.handle->targetLineColor(), QColor(0xE0, 0xE0, 0xE0));
}

TEST(ResizeHandle, DragReportsEachStepAndOwnerBounds) {
    Fixture f;
    QTest::mousePress(f.handle, Qt::LeftButton, {}, QPoint(5, 100));
    EXPECT_TRUE(f.handle->isDragging());
    QTest::mouseMove(f.handle, QPoint(35, 100));
    QTest::mouseMove(f.handle, QPoint(25, 110));
    ASSERT_EQ(f.drags.size(), 2u);
    EXPECT_DOUBLE_EQ(f.drags[0], 30);
    // Each distance is measured from the previous position, not from the press: 5 to 35 gives 30,
    // then 35 to 25 gives -10. The vertical change of 10 is ignored, and the pane ends at 200 + 30
    // - 10 = 220.
    EXPECT_DOUBLE_EQ(f.drags[1], -10);
    EXPECT_EQ(f.left->width(), 220);
    QTest::mouseRelease(f.handle, Qt::LeftButton, {}, QPoint(25, 110));
    EXPECT_FALSE(f.handle->isDragging());
    QTest::mouseMove(f.handle, QPoint(80, 110));
    EXPECT_EQ(f.drags.size(), 2u) << "moves after release are not drags";

    // Far beyond the owner's bound: the handle passes the distance, the owner clamps.
    QTest::mousePress(f.handle, Qt::LeftButton, {}, QPoint(5, 100));
    QTest::mouseMove(f.handle, QPoint(505, 100));
    EXPECT_DOUBLE_EQ(f.drags.back(), 500);
    // 220 + 500 = 720 is above the owner's limit, so the pane stops at 400.
    EXPECT_EQ(f.left->width(), 400);
    QTest::mouseRelease(f.handle, Qt::LeftButton, {}, QPoint(505, 100));
}

TEST(ResizeHandle, CancelledDragClearsMarkAndStopsDistances) {
    Fixture f;
    QTest::mousePress(f.handle, Qt::LeftButton, {}, QPoint(5, 100));
    QTest::mouseMove(f.handle, QPoint(15, 100));
    ASSERT_EQ(f.drags.size(), 1u);
    // No release is sent before this, so Escape alone has to end the drag.
    QTest::keyClick(f.handle, Qt::Key_Escape);
    EXPECT_FALSE(f.handle->isDragging());
    QTest::mouseMove(f.handle, QPoint(45, 100), 0);
    // The one recorded step is from before the cancel; the move to 45 adds nothing.
    EXPECT_EQ(f.drags.size(), 1u);
}

TEST(ResizeHandle, LineFollowsHoverAndDrag) {
    Fixture f;
    const QColor primary = f.handle->palette().color(QPalette::Highlight);
    f.enter();
    EXPECT_TRUE(f.handle->isHovered());
    EXPECT_DOUBLE_EQ(f.handle->targetLineWidth(), 3.0);
    QColor hover = primary;
    // Hover uses the highlight colour at 45% opacity; a drag uses it in full and wins over hover.
    hover.setAlphaF(0.45f);
    EXPECT_EQ(f.handle->targetLineColor(), hover);
    // The wait ends as soon as the condition holds; 15000 ms is just the upper limit for slow
    // machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.handle->lineWidth() == 3.0; }, 15000))
        << "animation reaches its target";

    QTest::mousePress(f.handle, Qt::LeftButton, {}, QPoint(5, 100));
    EXPECT_EQ(f.handle->targetLineColor(), primary);
    // Leaving during a drag clears the hover mark, which shows that hover and drag are tracked
    // apart.
    f.leave();
    EXPECT_FALSE(f.handle->isHovered());
    EXPECT_DOUBLE_EQ(f.handle->targetLineWidth(), 3.0) << "dragging alone keeps it wide";
    QTest::mouseRelease(f.handle, Qt::LeftButton, {}, QPoint(5, 100));
    // With hover already gone, the release removes the last reason for the wide line.
    EXPECT_DOUBLE_EQ(f.handle->targetLineWidth(), 1.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.handle->lineColor() == QColor(0xE0, 0xE0, 0xE0); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.handle->lineWidth() == 1.5; }, 15000));
}

TEST(ResizeHandle, HiddenHandleIgnoresMarks) {
    Fixture f;
    f.handle->hide();
    // The event is delivered directly even though the handle is hidden, so the handle itself has
    // to turn it down.
    f.enter();
    EXPECT_FALSE(f.handle->isHovered());
    EXPECT_DOUBLE_EQ(f.handle->targetLineWidth(), 1.5);
}
