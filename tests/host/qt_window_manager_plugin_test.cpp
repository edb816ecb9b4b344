/*
 * Drives the window manager plug-in on live widgets and reads the outcome from the widget as well
 * as from the plug-in. The plug-in gets a plain pointer and does not own the window, so each test
 * declares the widget first and lets it outlive the plug-in, except the last, which destroys it
 * early to see the calls throw. The window system may answer late, so the tests wait for exposure
 * where a position or frame must have settled, and poll for focus and full-screen geometry.
 */
#include "plugins/qt_window_manager_plugin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace {

using namespace zelvora;
using zelvora::host::QtWindowManagerPlugin;

// The tests below write these sizes and the title out again in their expectations, so a change
// here must be made there too.
WindowOptions startupOptions() {
    WindowOptions o;
    o.size = QSize(1280, 820);
    o.center = true;
    o.minimumSize = QSize(880, 560);
    o.title = QStringLiteral("Zelvora");
    return o;
}

// One window state to start from; the name becomes the end of the test's name.
struct StateCase {
    const char* name;
    Qt::WindowState before;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowManagerReadyToShowTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(WindowManagerReadyToShowTest, LeavesFullScreenMaximisedOrMinimisedAndAppliesOptions) {
    QWidget w;
    // Title, position and size all differ from the options, so a call that did nothing would fail.
    w.setWindowTitle(QStringLiteral("before"));
    w.move(10, 10);
    w.resize(400, 300);
    w.show();
    w.setWindowState(GetParam().before);
    // A minimised window may never be exposed, so for it the result is ignored. The wait still
    // runs first and can take its whole timeout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w) || GetParam().before == Qt::WindowMinimized);

    QtWindowManagerPlugin wm(&w);
    wm.ensureInitialized();
    wm.waitUntilReadyToShow(startupOptions());

    // Masked rather than compared with WindowNoState, because an active window carries the
    // WindowActive flag as well.
    EXPECT_FALSE(w.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    EXPECT_EQ(w.size(), QSize(1280, 820));
    EXPECT_EQ(w.minimumSize(), QSize(880, 560));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvora"));
    const QPoint centre = w.screen()->availableGeometry().center();
    const QPoint windowCentre = w.frameGeometry().center();
    // QRect::center() rounds to whole pixels: a width of 1280 from x = 0 has its centre at 639. A
    // distance of 2 leaves room for one pixel on each axis.
    EXPECT_LE((windowCentre - centre).manhattanLength(), 2)
        << "window centre " << windowCentre.x() << "," << windowCentre.y() << " screen centre " << centre.x()
        << "," << centre.y();
}

INSTANTIATE_TEST_SUITE_P(States, WindowManagerReadyToShowTest,
                         ::testing::Values(StateCase{"Normal", Qt::WindowNoState},
                                           StateCase{"Maximized", Qt::WindowMaximized},
                                           StateCase{"FullScreen", Qt::WindowFullScreen},
                                           StateCase{"Minimized", Qt::WindowMinimized}),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             return std::string(info.param.name);
                         });

// The host maps its window centred at the application's size before the application asks for the
// same: the window stays where it is then (on a desktop its frame would shift it, or the user has
// moved it since), while a hidden window of that size is still centred.
TEST(WindowManager, AWindowAlreadyShownAtTheSizeAskedForIsNotMovedAgain) {
    QWidget shown;
    shown.move(30, 40);
    shown.resize(1280, 820);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Read only after exposure, when the window system has placed the window.
    const QPoint before = shown.pos();
    QtWindowManagerPlugin wm(&shown);
    wm.waitUntilReadyToShow(startupOptions());
    EXPECT_EQ(shown.pos(), before);
    // Shows that the other options were still applied although the move was left out.
    EXPECT_EQ(shown.minimumSize(), QSize(880, 560));

    QWidget hidden;
    hidden.move(30, 40);
    hidden.resize(1280, 820);
    QtWindowManagerPlugin hiddenWm(&hidden);
    hiddenWm.waitUntilReadyToShow(startupOptions());
    const QPoint centre = hidden.screen()->availableGeometry().center();
    EXPECT_LE((hidden.frameGeometry().center() - centre).manhattanLength(), 2);
}

TEST(WindowManager, OptionsLeftOutKeepTheWindowsOwn) {
    QWidget w;
    w.setWindowTitle(QStringLiteral("kept"));
    w.move(33, 44);
    w.resize(500, 400);
    QtWindowManagerPlugin wm(&w);
    // Default options must mean "leave it as it is", not an empty title or a size of nothing.
    wm.waitUntilReadyToShow(WindowOptions{});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("kept"));
    EXPECT_EQ(w.size(), QSize(500, 400));
    EXPECT_EQ(w.pos(), QPoint(33, 44));
}

TEST(WindowManager, PreventCloseRefusesClosingUntilTurnedOff) {
    QWidget w;
    w.show();
    QtWindowManagerPlugin wm(&w);
    wm.ensureInitialized();

    wm.setPreventClose(true);
    EXPECT_TRUE(wm.isPreventClose());
    // QWidget::close() returns false when the close event is refused, and the widget stays
    // visible.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());

    wm.setPreventClose(false);
    EXPECT_FALSE(wm.isPreventClose());
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST(WindowManager, PreventCloseWorksWithoutExplicitInitialisation) {
    QWidget w;
    w.show();
    QtWindowManagerPlugin wm(&w);
    // No ensureInitialized() before this: the call alone must be enough to have closing refused.
    wm.setPreventClose(true);
    EXPECT_FALSE(w.close());
}

TEST(WindowManager, ShowFocusBoundsAndPosition) {
    QWidget w;
    w.resize(640, 480);
    QtWindowManagerPlugin wm(&w);
    wm.show();
    EXPECT_TRUE(w.isVisible());
    wm.focus();
    // The window system grants activation in its own time, so this polls for up to 15 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, 15000));

    // A negative x is a valid place, partly off the left edge, and must not be clamped to 0.
    wm.setPosition(QPoint(-40, 200));
    EXPECT_EQ(wm.getBounds().topLeft(), QPoint(-40, 200));
    wm.setPosition(QPoint(0, 200));
    const QRect bounds = wm.getBounds();
    EXPECT_EQ(bounds.topLeft(), QPoint(0, 200));
    // The bounds include the window's frame, hence frameGeometry() and not size().
    EXPECT_EQ(bounds.size(), w.frameGeometry().size());
}

TEST(WindowManager, FullScreenCoversTheScreenAndLeavingGivesTheFrameBack) {
    QWidget w;
    w.move(30, 40);
    w.resize(640, 480);
    QtWindowManagerPlugin wm(&w);
    wm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect before = w.geometry();
    EXPECT_FALSE(wm.isFullScreen());

    QFuture<void> going = wm.setFullScreen(true);
    // The future is finished on return, but the geometry may follow later, which is why it is
    // polled for below.
    EXPECT_TRUE(going.isFinished());
    EXPECT_TRUE(wm.isFullScreen());
    EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.geometry() == w.screen()->geometry(); }, 15000)) << w.width() << "x" << w.height();

    wm.setFullScreen(false).waitForFinished();
    EXPECT_FALSE(wm.isFullScreen());
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
    // Only the size is compared; the place the window returns to is not checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.geometry().size() == before.size(); }, 15000)) << w.width() << "x" << w.height();
}

TEST(WindowManager, EveryCallFailsClearlyOnceTheWindowIsGone) {
    auto w = std::make_unique<QWidget>();
    QtWindowManagerPlugin wm(w.get());
    wm.ensureInitialized();
    w.reset();
    EXPECT_THROW(wm.getBounds(), std::runtime_error);
    EXPECT_THROW(wm.setPosition(QPoint(0, 0)), std::runtime_error);
    EXPECT_THROW(wm.waitUntilReadyToShow(startupOptions()), std::runtime_error);
    EXPECT_THROW(wm.show(), std::runtime_error);
    EXPECT_THROW(wm.focus(), std::runtime_error);
    EXPECT_THROW(wm.setFullScreen(true), std::runtime_error);
    EXPECT_THROW(wm.isFullScreen(), std::runtime_error);
}

} // namespace
