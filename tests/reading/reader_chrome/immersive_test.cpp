/*
 * Checks how the bars of a reading page hide after a delay and return on a tap. The fixture builds
 * a WqmImmersiveScaffold whose body is a text browser wrapped in WqmTapWake. A tap enters through
 * the window and reaches that wrapper, which wakes the chrome; the bars show again and the hide
 * timer restarts. Two clocks are at work: the length of a press is read from a number the tests
 * advance, while the hide delay is a real timer that tests can lengthen or end by hand.
 */
#include "support/temp_home.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QDir>
#include <QLabel>
#include <QPointingDevice>
#include <QPushButton>
#include <QTextBrowser>
#include <QWindow>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "support/qtry.h"

using namespace zelvora;
using namespace std::chrono_literals;

namespace {

// A page with a text body wrapped in the tap wake, as the document pages make it.
class ImmersivePage : public ::testing::Test {
  protected:
    // Builds the page without showing it, so a test can still choose the hide delay before the
    // timer starts.
    void SetUp() override {
        page = std::make_unique<WqmImmersiveScaffold>(
            QStringLiteral("A rather long book title that will not fit into the bar of a narrow window"),
            [](QWidget* context) {
                auto* more = new QPushButton(QStringLiteral("⋮"), context);
                more->setObjectName(QStringLiteral("more"));
                return QList<QWidget*>{more};
            },
            [this](QWidget* context, WqmReaderChrome* chrome) {
                text = new QTextBrowser();
                text->setPlainText(QStringLiteral("In the beginning was the word.\n").repeated(40));
                // The body reaches up under the title bar; the padding keeps the first lines of
                // text clear of it.
                text->setStyleSheet(QStringLiteral("QTextBrowser { padding-top: 56px; border: none; }"));
                auto* wake = new WqmTapWake(chrome, text, context);
                wake->setClock([this] { return now; });
                tap = wake;
                chrome->setOnSeek([](double) {});
                return wake;
            },
            QColor(0xFA, 0xF6, 0xEE));
        page->resize(420, 560);
    }

    void show() {
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    QWindow* window() const { return page->windowHandle(); }
    // Lies over the body, away from the title bar at the top and the progress bar.
    QPoint middle() const { return QPoint(200, 280); }

    std::unique_ptr<WqmImmersiveScaffold> page;
    QTextBrowser* text = nullptr;
    WqmTapWake* tap = nullptr;
    // Read by the tap wake only. Advancing it does not shorten the hide delay.
    qint64 now = 1000;
};

TEST_F(ImmersivePage, barsHideAfterTheDelayAndATapBringsThemBack) {
    // Read before the override below, so this checks the built-in delay.
    EXPECT_EQ(WqmImmersiveScaffold::kHideDelay, 1800ms);
    // The delay's end is driven by the test, so a busy machine cannot end it early.
    page->setHideDelay(1h);
    show();
    EXPECT_TRUE(page->chrome()->visible());
    EXPECT_TRUE(page->hideTimerRunning());
    // Does what the timer would do at its end, without waiting for it.
    page->endHideDelayForTests();
    EXPECT_FALSE(page->chrome()->visible());
    EXPECT_TRUE(page->titleBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(page->progressBar()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::mousePress(window(), Qt::LeftButton, {}, middle());
    // 120 ms without movement is short enough for a tap.
    now += 120;
    QTest::mouseRelease(window(), Qt::LeftButton, {}, middle());
    EXPECT_TRUE(page->chrome()->visible());
    EXPECT_FALSE(page->titleBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Waking must also start the timer again, or the bars would stay up for good.
    EXPECT_TRUE(page->hideTimerRunning());
    page->endHideDelayForTests();
    EXPECT_FALSE(page->chrome()->visible());
}

TEST_F(ImmersivePage, aTapWhileShownRestartsTheDelay) {
    page->setHideDelay(10s);
    show();
    // Wait until a good part of the delay has run, then tap: the delay starts over.
    QTRY_VERIFY_WITH_TIMEOUT(page->hideTimeLeft() < 9s, 15000);
    const auto before = page->hideTimeLeft();
    QTest::mousePress(window(), Qt::LeftButton, {}, middle());
    QTest::mouseRelease(window(), Qt::LeftButton, {}, middle());
    EXPECT_TRUE(page->chrome()->visible());
    // The time left can only shrink by itself, so a larger value proves a restart.
    EXPECT_GT(page->hideTimeLeft(), before);
    page->endHideDelayForTests();
    EXPECT_FALSE(page->chrome()->visible());
}

TEST_F(ImmersivePage, bodyStillGetsTheEventsOfATap) {
    show();
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QPoint start = text->viewport()->mapTo(page.get(), QPoint(8, 70));
    QTest::mousePress(window(), Qt::LeftButton, {}, start);
    // A drag of 150 pixels is no tap, but the browser can select text only if the wake wrapper
    // passes on the press, the move and the release.
    QTest::mouseMove(window(), start + QPoint(150, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, start + QPoint(150, 0));
    EXPECT_FALSE(text->textCursor().selectedText().isEmpty());
}

// A press that must not wake the bars, either for how far it moves or for how long it is held.
struct NoTapCase {
    const char* name;
    QPoint moveBy;
    qint64 heldMs;
};

TEST_F(ImmersivePage, pressesThatAreNoTapLeaveTheBarsAlone) {
    // The distance is measured in a straight line: {9, 9} stays under 12 on each axis but is about
    // 12.7 pixels long. A hold of exactly 400 ms is already too long.
    const std::vector<NoTapCase> cases = {
        {"moved 13 pixels", {13, 0}, 50},
        {"moved diagonally beyond 12", {9, 9}, 50},
        {"held 400 ms", {0, 0}, 400},
        {"held long", {0, 0}, 900},
    };
    show();
    for (const NoTapCase& c : cases) {
        // Hidden again before each press, so bars that are visible afterwards mean this press woke
        // them.
        page->chrome()->setVisible(false);
        QTest::mousePress(window(), Qt::LeftButton, {}, middle());
        now += c.heldMs;
        QTest::mouseMove(window(), middle() + c.moveBy);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, middle() + c.moveBy);
        EXPECT_FALSE(page->chrome()->visible()) << c.name;
    }
    // And the same press, still and quick, is a tap.
    QTest::mousePress(window(), Qt::LeftButton, {}, middle());
    now += 399;
    // 12 pixels and 399 ms, the last values on the tap side of both limits.
    QTest::mouseMove(window(), middle() + QPoint(12, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, middle() + QPoint(12, 0));
    EXPECT_TRUE(page->chrome()->visible());
}

TEST_F(ImmersivePage, twoFingersAreNoTapButOneFingerIs) {
    show();
    // The test owns the device it makes; a deleted device leaves the registry.
    const std::unique_ptr<QPointingDevice> ownTouch(QTest::createTouchDevice());
    QPointingDevice* touch = ownTouch.get();
    page->chrome()->setVisible(false);
    // Quick and unmoved, so the second finger is the only thing that rules out a tap.
    QTest::touchEvent(window(), touch).press(0, middle()).press(1, middle() + QPoint(40, 0));
    now += 60;
    QTest::touchEvent(window(), touch).release(0, middle()).release(1, middle() + QPoint(40, 0));
    EXPECT_FALSE(page->chrome()->visible());

    // The two-finger touch must leave nothing behind that would spoil this one.
    QTest::touchEvent(window(), touch).press(0, middle());
    now += 60;
    QTest::touchEvent(window(), touch).release(0, middle());
    EXPECT_TRUE(page->chrome()->visible());
}

TEST_F(ImmersivePage, aTapOnTheTitleBarIsNotATapOnTheBody) {
    show();
    int woken = 0;
    // The counter becomes the wake hook, so taps are counted here rather than read from the bars.
    page->chrome()->setWakeHook([&] { ++woken; });
    const QPoint onTitle(100, 20);
    QTest::mousePress(window(), Qt::LeftButton, {}, onTitle);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(woken, 0);
    page->chrome()->setVisible(false); // the bar lets the tap through to the body now
    QTest::mousePress(window(), Qt::LeftButton, {}, onTitle);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(woken, 1);
}

TEST_F(ImmersivePage, timerAfterThePageIsGoneDoesNothing) {
    page->setHideDelay(20ms);
    show();
    QPointer<WqmReaderChrome> chrome = page->chrome();
    page.reset();
    // The chrome goes with its page, so a timer that outlived them would act on deleted objects.
    EXPECT_TRUE(chrome.isNull());
    // Twice the 20 ms delay, time enough for a timer left running to fire.
    QTest::qWait(40);
}

TEST_F(ImmersivePage, screenshotWithBarsShown) {
    show();
    page->chrome()->setProgress(0.414);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->progressBar()->labelText() == "41%"; }, 15000));
    EXPECT_TRUE(page->chrome()->visible());
    const QString folder = test::screenshotFolder();
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/reader_chrome_immersive.png");
    ASSERT_TRUE(page->grab().save(path));
    EXPECT_EQ(page->progressBar()->labelText(), "41%");
}

} // namespace
