/*
 * Checks a message bar that closes by itself and a ring that counts down whole seconds. The
 * closing timer runs for the bar's exact duration while the ring steps once a second, so the two
 * need not end together. Bars are shown inside a host widget, where a new bar replaces the current
 * one. A closed bar is deleted, so tests that wait for this hold it in a QPointer, which turns
 * null.
 */
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include "support/qtry.h"

namespace zelvora {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

TimedSnackBarOptions lasting(std::optional<microseconds> duration,
                             SnackBarBehavior behavior = SnackBarBehavior::fixed) {
    TimedSnackBarOptions o;
    o.duration = duration;
    o.behavior = behavior;
    return o;
}

TEST(TimedSnackBar, DurationClampAndCountdownSeconds) {
    struct Case {
        const char* name;
        std::optional<microseconds> given;
        microseconds wantDuration;
        int wantCountdown;
    };
    // A missing duration becomes 4 s and one above 10 s is cut to 10 s; shorter ones stay as
    // given, even zero. The countdown drops the fraction but starts no lower than 1: 2500 ms gives
    // 2, 1800 ms gives 1 and 500 ms also gives 1.
    const Case cases[] = {
        {"none", std::nullopt, 4s, 4}, {"500 ms", 500ms, 500ms, 1}, {"1800 ms", 1800ms, 1800ms, 1},
        {"2.5 s", 2500ms, 2500ms, 2},  {"10 s", 10s, 10s, 10},      {"10 s and 1 us", 10s + 1us, 10s, 10},
        {"30 s", 30s, 10s, 10},        {"zero", 0us, 0us, 1},
    };
    for (const Case& c : cases) {
        const microseconds d = TimedSnackBar::clampDuration(c.given);
        // Comparing in microseconds makes the cut from 10 s and 1 us down to 10 s visible.
        EXPECT_EQ(d.count(), c.wantDuration.count()) << c.name;
        EXPECT_EQ(TimedSnackBar::countdownSecondsFor(d), c.wantCountdown) << c.name;
        TimedSnackBar bar(QStringLiteral("m"), lasting(c.given));
        EXPECT_EQ(bar.duration().count(), c.wantDuration.count()) << c.name;
        EXPECT_EQ(bar.countdownSeconds(), c.wantCountdown) << c.name;
        // The bar is not shown here, so nothing has ticked and the seconds left equal the start
        // value.
        EXPECT_EQ(bar.secondsLeft(), c.wantCountdown) << c.name;
    }
}

TEST(TimedSnackBar, RingCountsDownOncePerSecondAndStopsAtZero) {
    SnackCountdownRing ring(2, Qt::white);
    EXPECT_EQ(ring.left(), 2);
    EXPECT_FALSE(ring.ticking());
    // The timer is found by its object name, so that name has to stay in step with the ring.
    auto* timer = ring.findChild<QTimer*>(QStringLiteral("snackRingTimer"));
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive()) << "nothing counts before the ring is shown";
    ring.show();
    EXPECT_TRUE(ring.ticking());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(ring.left(), 2);
    // Waiting for the timer's own signal ties each check to one tick; the 15000 ms are only an
    // upper limit for a slow machine.
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(15000));
    EXPECT_EQ(ring.left(), 1) << "one step a tick";
    EXPECT_TRUE(ring.ticking());
    ASSERT_TRUE(ticks.wait(15000));
    EXPECT_EQ(ring.left(), 0);
    EXPECT_FALSE(ring.ticking()) << "nothing ticks past zero";
}

TEST(TimedSnackBar, HiddenRingStopsCounting) {
    SnackCountdownRing ring(5, Qt::white);
    ring.show();
    ASSERT_TRUE(ring.ticking());
    // Hiding stops the timer but keeps the count, which stays at 5.
    ring.hide();
    EXPECT_FALSE(ring.ticking()) << "no tick is pending for a hidden ring";
    EXPECT_EQ(ring.left(), 5);
}

TEST(TimedSnackBar, ShortBarClosesAfterItsDurationStillShowingOne) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    QPointer<TimedSnackBar> bar = TimedSnackBar::showIn(&host, QStringLiteral("Saved"), lasting(500ms));
    ASSERT_TRUE(bar);
    QSignalSpy closed(bar.data(), &TimedSnackBar::closed);
    EXPECT_TRUE(bar->isVisible());
    // Half a second still shows 1, and the bar closes before a first one-second tick could lower
    // it.
    EXPECT_EQ(bar->secondsLeft(), 1);
    // A fixed bar spans the full width of the host and sits flush with its bottom edge.
    EXPECT_EQ(bar->geometry().bottom(), host.rect().bottom());
    EXPECT_EQ(bar->width(), host.width());
    auto* closing = bar->findChild<QTimer*>(QStringLiteral("snackCloseTimer"));
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->isActive());
    EXPECT_EQ(closing->interval(), 500) << "the bar closes after its own duration";
    EXPECT_EQ(closed.count(), 0);
    QSignalSpy closeTime(closing, &QTimer::timeout);
    ASSERT_TRUE(closeTime.wait(15000));
    EXPECT_EQ(closed.count(), 1);
    // The closed signal has been counted by now, but the deletion may come later in the event
    // loop, so it is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 15000);
}

TEST(TimedSnackBar, BarWithActionClosesByItselfAndOnPress) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    int pressed = 0;
    TimedSnackBarOptions options;
    options.action = SnackBarAction{QStringLiteral("Undo"), [&] { ++pressed; }};
    options.duration = 300ms;
    QPointer<TimedSnackBar> bar = TimedSnackBar::showIn(&host, QStringLiteral("Deleted"), options);
    // Left alone, the bar disappears without running its action.
    QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 15000);
    EXPECT_EQ(pressed, 0);

    // The longer duration keeps the closing timer from removing the bar before the click.
    options.duration = 5s;
    bar = TimedSnackBar::showIn(&host, QStringLiteral("Deleted"), options);
    auto* button = bar->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 15000);
}

TEST(TimedSnackBar, NewBarReplacesTheOneShown) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    QPointer<TimedSnackBar> first = TimedSnackBar::showIn(&host, QStringLiteral("one"), lasting(5s));
    // Showing a second bar in the same host is enough to remove the first; no separate close call
    // is made.
    QPointer<TimedSnackBar> second = TimedSnackBar::showIn(&host, QStringLiteral("two"), lasting(5s));
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 15000);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->message(), QStringLiteral("two"));
}

TEST(TimedSnackBar, FloatingBarFollowsTheWindowWithAMargin) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    TimedSnackBar* bar =
        TimedSnackBar::showIn(&host, QStringLiteral("x"), lasting(5s, SnackBarBehavior::floating));
    EXPECT_GT(bar->x(), 0);
    EXPECT_LT(bar->geometry().bottom(), host.rect().bottom());
    // The bar is not shown again after this, so it has to follow the host's resize by itself.
    host.resize(600, 400);
    EXPECT_EQ(bar->width(), 600 - 2 * bar->x());
    // QRect::bottom() is top plus height minus 1, so the extra 1 gives the true gap. In a host 400
    // high, a bar with bottom() at 383 leaves 400 - 383 - 1 = 16, which must equal the left
    // margin.
    EXPECT_EQ(host.height() - bar->geometry().bottom() - 1, bar->x());
}

TEST(TimedSnackBar, Screenshot) {
    QWidget host;
    host.resize(480, 120);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0xf4, 0xf1, 0xea));
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    host.show();
    TimedSnackBar* bar =
        TimedSnackBar::showIn(&host, QStringLiteral("The translation was saved to your notes."), lasting(4s));
    ASSERT_TRUE(bar);
    // Reaching 3 proves that the countdown is running, and it leaves time for the picture before
    // the 4 s are over.
    QTRY_COMPARE_WITH_TIMEOUT(bar->secondsLeft(), 3, 15000);
    const QString folder = test::screenshotFolder();
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/timed_snack_bar.png");
    ASSERT_TRUE(host.grab().save(path));
    const QImage shot(path);
    // The bar's own dark grey at its bottom-left corner, inside the host's light background.
    EXPECT_EQ(shot.pixelColor(2, shot.height() - 2), TimedSnackBar::kDefaultBackground);
    // The top-left corner lies above the bar, so it must not have the bar's colour.
    EXPECT_NE(shot.pixelColor(2, 2), TimedSnackBar::kDefaultBackground);
}

} // namespace
} // namespace zelvora
