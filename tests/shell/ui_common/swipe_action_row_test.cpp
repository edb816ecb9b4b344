/*
 * Checks a row that slides left to uncover a rename and a delete button, from the plain speed
 * calculation up to mouse and touch events. The tests either call dragBegin(), dragMove() and
 * dragEnd() themselves or send events, in both cases with made-up timestamps, so the release speed
 * is exact and does not depend on the machine. offset() is 0 at rest and negative while the row is
 * open; shown() gives that distance as a positive number. A release starts a movement, so its
 * resting place is read after waitStill().
 */
#include "services/settings/l10n_service.h"
#include "support/animations_settled.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/swipe_action_row.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using K = SwipeRowConstants;

// A row of the given width in a window of its own, with a button as its content.
class SwipeRow : public ::testing::Test {
  protected:
    // Adding the row to the layout hands it to the window, so a second call replaces the window
    // and deletes the old row with it. The counters are not reset. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void make(int width, bool enabled = true) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QPushButton(QStringLiteral("Genesis notes"));
        content->setMinimumHeight(64);
        QObject::connect(content, &QPushButton::clicked, [this] { ++contentTaps; });
        row = new SwipeActionRow(
            content, [this] { ++renames; }, [this] { ++deletes; }, enabled, 14);
        layout->addWidget(row);
        layout->addStretch();
        window->resize(width, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(row->width(), width);
    }
    // A slow drag: its samples lie a second apart, so its speed is 0.
    void slowDragTo(double shown) {
        row->dragBegin(QPointF(300, 10), 0);
        row->dragMove(QPointF(300 - shown, 10), 1000);
        row->dragEnd(QPointF(300 - shown, 10), 2000);
    }
    // A slow drag to the right, as far as it goes: the row closes.
    void rest() {
        // 1000 px is more than any width used here; the row stops at 0 by itself, so the drag
        // closes it from wherever it was.
        row->dragBegin(QPointF(0, 10), 0);
        row->dragMove(QPointF(1000, 10), 1000);
        row->dragEnd(QPointF(1000, 10), 2000);
        waitStill();
        ASSERT_DOUBLE_EQ(row->offset(), 0);
    }
    // Where a movement lands, not how it runs: each running one ends at once, as its time running
    // out would, and so does a movement its end starts.
    void waitStill() {
        // The comma expression ends the running animations on each poll and only then asks whether
        // the row still moves; a movement started by such an end is caught by a later poll.
        QTRY_VERIFY_WITH_TIMEOUT((finishAnimations(row), !row->moving()), 15000);
    }
    // A movement left to run its course.
    void waitStillOnItsOwn() { QTRY_VERIFY_WITH_TIMEOUT(!row->moving(), 15000); }

    // Qt reports no button as the cause of a move, only the buttons held. A release has none held
    // any more, so callers pass Qt::NoButton for it.
    void mouse(QEvent::Type type, QWidget* target, QPointF local, qint64 t,
               Qt::MouseButtons buttons = Qt::LeftButton) {
        // Screen positions from the row: the content moves under the pointer.
        QMouseEvent e(type, local, row->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        // The release speed is worked out from these times, so they must be set by hand for the
        // result to be predictable.
        e.setTimestamp(ulong(t));
        QApplication::sendEvent(target, &e);
    }

    std::unique_ptr<QWidget> window;
    QPushButton* content = nullptr;
    SwipeActionRow* row = nullptr;
    int renames = 0;
    int deletes = 0;
    int contentTaps = 0;
};

TEST(SwipeReleaseSpeed, OnlyTheLast100MsCount) {
    struct Case {
        const char* name;
        QVector<std::pair<qint64, double>> samples;
        double speed;
    };
    // Samples are pairs of milliseconds and x, and the speed is in px per second, negative to the
    // left. In the fourth case the samples from 1000 to 1100 count, the one exactly 100 ms old
    // included: (90 - 290) / 0.1 s = -2000. After the pause only one sample is left in the window,
    // which gives 0, as does an empty list.
    const QList<Case> cases = {
        {"none", {}, 0},
        {"one sample", {{5, 10}}, 0},
        {"steady", {{0, 100}, {50, 50}, {100, 0}}, -1000},
        {"a quick end after a slow start", {{0, 300}, {1000, 290}, {1050, 190}, {1100, 90}}, -2000},
        {"what came before the last 100 ms drops out", {{0, 300}, {1000, 100}, {1100, 90}}, -100},
        {"a pause before letting go", {{0, 300}, {50, 100}, {400, 100}}, 0},
        {"to the right", {{0, 0}, {80, 80}}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(swipeReleaseSpeed(c.samples), c.speed);
    }
}

TEST_F(SwipeRow, WhereADragEndsDecidesTheRest) {
    struct Case {
        const char* name;
        double shown;
        double velocity;
        double offset;
        int deletes;
    };
    // The cases sit on both sides of each limit at a width of 360. 60.8 px still closes and 61
    // opens; 223.2 still opens and 223.3 deletes. For speed, -2200 is not yet a fling that
    // deletes, while 600 to the right already closes a row that its 120 px would otherwise leave
    // open.
    const QList<Case> cases = {
        {"short and slow springs back", 60.8, 0, 0, 0},
        {"past the threshold rests open", 61, 0, -K::kOpenWidth, 0},
        {"up to the full-swipe point rests open", 223.2, 0, -K::kOpenWidth, 0},
        {"past the full-swipe point deletes", 223.3, 0, 0, 1},
        {"a fast fling deletes with little shown", 10, -2201, 0, 1},
        {"a fling of exactly 2200 does not", 10, -2200, 0, 0},
        {"a fling to the right at 600 closes", 120, 600, 0, 0},
        {"just under 600 to the right opens", 120, 599, -K::kOpenWidth, 0},
    };
    make(360);
    // At this width the point lies at 0.62 of the row: 360 * 0.62 = 223.2.
    EXPECT_DOUBLE_EQ(SwipeActionRow::fullSwipePoint(row->rowWidth()), 223.2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletes = 0;
        // Starting at x = 0 makes the distance exactly the number in the table. Starting at 300
        // could round it, which matters for values right on a limit and for the exact comparison
        // below.
        row->dragBegin(QPointF(0, 10), 0);
        row->dragMove(QPointF(-c.shown, 10), 1000);
        EXPECT_EQ(row->shown(), c.shown);
        // Called in place of dragEnd(), so the speed is given and not measured from the samples.
        row->settle(c.velocity);
        waitStill();
        EXPECT_DOUBLE_EQ(row->offset(), c.offset);
        EXPECT_EQ(deletes, c.deletes);
        EXPECT_EQ(renames, 0);
        // Back to rest for the next case.
        rest();
    }
}

TEST_F(SwipeRow, TheButtonsShareTheStrip) {
    make(360);
    struct Case {
        double shown;
        int rename;
        int del;
    };
    // Up to 152 px the two buttons split the strip evenly, so 100 gives 50 and 50. Beyond that
    // rename stays at 76 and delete takes the rest: 200 - 76 = 124.
    for (const Case& c : {Case{100, 50, 50}, Case{152, 76, 76}, Case{200, 76, 124}}) {
        SCOPED_TRACE(c.shown);
        row->dragBegin(QPointF(300, 10), 0);
        row->dragMove(QPointF(300 - c.shown, 10), 1000);
        EXPECT_EQ(row->renameButton()->width(), c.rename);
        EXPECT_EQ(row->deleteButton()->width(), c.del);
        EXPECT_EQ(row->renameButton()->x(), 360 - int(c.shown));
        // QRect::right() is the last pixel inside, hence 359 for a row 360 wide.
        EXPECT_EQ(row->deleteButton()->geometry().right(), 359);
        EXPECT_EQ(row->content()->x(), -int(c.shown));
        // All three distances lie between 60.8 and 223.2 and the drag is slow, so each release
        // rests open and none deletes.
        row->dragEnd(QPointF(300 - c.shown, 10), 1000);
        waitStill();
        rest();
    }
    // At rest the buttons are hidden, not merely covered by the content.
    EXPECT_FALSE(row->renameButton()->isVisible());
}

TEST_F(SwipeRow, ADragNeverMovesTheRowRightOfRestOrPastItsWidth) {
    make(300);
    // From 100 to 180 is 80 px to the right and is held at 0; from 100 to -900 is 1000 px to the
    // left and is held at the width of 300.
    row->dragBegin(QPointF(100, 10), 0);
    row->dragMove(QPointF(180, 10), 1000);
    EXPECT_DOUBLE_EQ(row->offset(), 0);
    row->dragMove(QPointF(-900, 10), 2000);
    EXPECT_DOUBLE_EQ(row->offset(), -300);
}

TEST_F(SwipeRow, AnInterruptedMovementsCompletionDoesNotRun) {
    make(360);
    // Only 10 px are shown, so it is the speed of -5000 alone that starts the full swipe, and a
    // settle at speed 0 from there closes. The delete belongs to the end of the full swipe and
    // must be dropped when another movement takes over.
    row->dragBegin(QPointF(300, 10), 0);
    row->dragMove(QPointF(290, 10), 1000);
    row->settle(-5000); // full swipe under way
    ASSERT_TRUE(row->moving());
    row->settle(0); // taken over: closes from where it is
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), 0);
    EXPECT_EQ(deletes, 0);

    // Left alone, the full swipe deletes once and snaps back.
    row->dragBegin(QPointF(300, 10), 0);
    row->dragMove(QPointF(290, 10), 1000);
    row->settle(-5000);
    // The animations run in real time here, so the delete and the snap back come from their own
    // ends and not from being cut short.
    waitStillOnItsOwn();
    EXPECT_EQ(deletes, 1);
    EXPECT_DOUBLE_EQ(row->offset(), 0);
}

TEST_F(SwipeRow, ButtonsCloseTheRowAndActAtOnce) {
    make(360);
    // 100 px is past the opening threshold and short of the full swipe, so the row goes on to its
    // open width.
    slowDragTo(100);
    waitStill();
    ASSERT_DOUBLE_EQ(row->offset(), -K::kOpenWidth);
    QTest::mouseClick(row->renameButton(), Qt::LeftButton);
    EXPECT_EQ(renames, 1) << "before the closing movement ends";
    EXPECT_TRUE(row->moving());
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), 0);

    slowDragTo(100);
    waitStill();
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes, 1);
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), 0);
}

TEST_F(SwipeRow, WhileOpenATapOnTheContentOnlyCloses) {
    make(360);
    // Up to 4 px shown the content takes taps as usual.
    row->dragBegin(QPointF(300, 10), 0);
    // Exactly 4 px, the largest distance at which a tap still goes through; the drag is still held
    // during the click.
    row->dragMove(QPointF(296, 10), 1000);
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(contentTaps, 1);
    row->dragEnd(QPointF(296, 10), 1000);
    waitStill();

    slowDragTo(100);
    waitStill();
    // Looks up whichever widget really lies at that point, as a real press would, because the
    // content need not be the one on top while the row is open.
    QWidget* under = window->childAt(row->mapTo(window.get(), QPoint(40, 20)));
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), row->mapTo(window.get(), QPoint(40, 20))));
    EXPECT_EQ(contentTaps, 1) << "the tap does not reach the content";
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), 0);
}

TEST_F(SwipeRow, MouseDragsOpenTheRowAndVerticalOnesPassBy) {
    make(360);
    const QPointF at(200, 20);
    mouse(QEvent::MouseButtonPress, content, at, 0);
    // Ten steps of 10 px, one every 100 ms, make about 100 px per second. That is far from a
    // fling, so the distance of 100 px decides and the row opens.
    for (int i = 1; i <= 10; ++i) mouse(QEvent::MouseMove, content, at - QPointF(10.0 * i, 0), 100 * i);
    mouse(QEvent::MouseButtonRelease, content, at - QPointF(100, 0), 1000, Qt::NoButton);
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), -K::kOpenWidth);
    EXPECT_EQ(contentTaps, 0) << "a drag is no click";
    rest();

    mouse(QEvent::MouseButtonPress, content, at, 0);
    // 15 px to the left against 100 px down: mostly vertical, so the row must leave the movement
    // alone.
    for (int i = 1; i <= 5; ++i) mouse(QEvent::MouseMove, content, at + QPointF(-3.0 * i, 20.0 * i), 50 * i);
    mouse(QEvent::MouseButtonRelease, content, at + QPointF(-15, 100), 300, Qt::NoButton);
    EXPECT_DOUBLE_EQ(row->offset(), 0);

    // A quick flick: 90 px in the last 30 ms deletes.
    mouse(QEvent::MouseButtonPress, content, at, 0);
    mouse(QEvent::MouseMove, content, at - QPointF(10, 0), 500);
    // 90 px in 30 ms is 3000 px per second to the left, beyond the limit of 2200. The 100 px shown
    // would by themselves only open the row.
    mouse(QEvent::MouseMove, content, at - QPointF(100, 0), 530);
    mouse(QEvent::MouseButtonRelease, content, at - QPointF(100, 0), 530, Qt::NoButton);
    waitStill();
    EXPECT_EQ(deletes, 1);
}

TEST_F(SwipeRow, TouchDragsMoveTheRowAndTouchTapsReachTheContent) {
    make(360);
    // Static, so that the device is registered with Qt once and then reused.
    static QPointingDevice* screen = QTest::createTouchDevice();
    auto touch = [&](QEvent::Type type, QEventPoint::State state, QPointF local, qint64 t) {
        const QPointF global = row->mapToGlobal(local);
        // The same point id throughout makes the events one finger's track.
        QEventPoint point(1, state, local, global);
        QTouchEvent e(type, screen, Qt::NoModifier, {point});
        e.setTimestamp(ulong(t));
        QApplication::sendEvent(row, &e);
    };
    const QPointF at(250, 20);
    touch(QEvent::TouchBegin, QEventPoint::Pressed, at, 0);
    // 15 px every 150 ms is again about 100 px per second, and the 120 px reached are enough to
    // open.
    for (int i = 1; i <= 8; ++i) touch(QEvent::TouchUpdate, QEventPoint::Updated, at - QPointF(15.0 * i, 0), 150 * i);
    touch(QEvent::TouchEnd, QEventPoint::Released, at - QPointF(120, 0), 1300);
    waitStill();
    EXPECT_DOUBLE_EQ(row->offset(), -K::kOpenWidth);
    rest();

    // The events go to the row, not to the button, so the row itself has to pass a tap on. The
    // count of 1 also shows that the drag before it gave no tap.
    touch(QEvent::TouchBegin, QEventPoint::Pressed, at, 0);
    touch(QEvent::TouchEnd, QEventPoint::Released, at, 50);
    EXPECT_EQ(contentTaps, 1);
}

TEST_F(SwipeRow, ARowNotEnabledIsTheContentAlone) {
    make(360, false);
    // With the row not enabled both buttons are null, so code that uses them has to check first.
    EXPECT_FALSE(row->renameButton());
    EXPECT_FALSE(row->deleteButton());
    const QPointF at(200, 20);
    mouse(QEvent::MouseButtonPress, content, at, 0);
    // 200 px would be enough to open an enabled row.
    for (int i = 1; i <= 10; ++i) mouse(QEvent::MouseMove, content, at - QPointF(20.0 * i, 0), 100 * i);
    mouse(QEvent::MouseButtonRelease, content, at - QPointF(200, 0), 1000, Qt::NoButton);
    EXPECT_DOUBLE_EQ(row->offset(), 0);
    // The direct calls are refused as well, not only the mouse events.
    row->dragBegin(at, 0);
    row->dragMove(at - QPointF(100, 0), 100);
    EXPECT_DOUBLE_EQ(row->offset(), 0);
}

TEST_F(SwipeRow, ShotsHalfOpenAndOpen) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        make(360);
        QDir().mkpath(screenshotFolder());
        // 152 px is the strip with both buttons at their full 76, and 76 is half of it.
        for (const auto& [name, shown] : {std::pair{"half", 76.0}, std::pair{"open", 152.0}}) {
            row->dragBegin(QPointF(300, 10), 0);
            row->dragMove(QPointF(300 - shown, 10), 1000);
            const QString path = screenshotFolder() + QStringLiteral("/swipe_row_%1_%2.png").arg(QString::fromLatin1(name),
                                                                                                QString::fromLatin1(lang));
            // Taken while the drag is still held, before the release can start a movement.
            EXPECT_TRUE(window->grab(QRect(QPoint(0, 0), QSize(360, row->height()))).save(path)) << path.toStdString();
            row->dragEnd(QPointF(300 - shown, 10), 1000);
            waitStill();
            slowDragTo(0);
            waitStill();
        }
    }
    // The language outlives the test in its singleton, so it is put to English at the end.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
