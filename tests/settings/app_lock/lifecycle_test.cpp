/*
 * Feeds reports of focus and minimised windows to the process-wide AppLifecycle and checks which
 * life cycle states it announces, and in what order. The table test calls the two handlers
 * directly, while the window test lets a real QWidget be minimised and waits for the state to
 * follow. Both share the singleton, so each first puts it into a known state and attaches its
 * Recorder after that.
 */
#include "services/shell/app_lifecycle.h"
#include "shell/ui_common/await_helpers.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <QTest>
#include <functional>

namespace zelvora::test {
namespace {

// The slot captures this, so the destructor must cut the connection before the list goes away.
struct Recorder {
    QStringList seen;
    QMetaObject::Connection connection;
    Recorder() {
        connection = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged,
                                      [this](AppLifecycleState s) { seen << lifecycleStateName(s); });
    }
    ~Recorder() { QObject::disconnect(connection); }
    // Hands over the states seen so far and leaves the list empty, so each step is compared with
    // its own reports.
    QStringList take() { return std::exchange(seen, {}); }
};

TEST(AppLifecycleMapping, DesktopReportsBecomeTheLifeCycleStepByStep) {
    AppLifecycle& life = AppLifecycle::instance();
    life.handleWindowsMinimised(false);
    life.handleQtState(Qt::ApplicationActive);
    Recorder r;
    // The steps depend on their order, since each starts from the state the one before left. A
    // jump passes through the states between: from resumed, a suspend reports inactive, hidden and
    // paused.
    const struct {
        std::function<void()> report;
        QStringList expected;
        const char* what;
    } steps[] = {
        {[&] { life.handleQtState(Qt::ApplicationInactive); }, {"inactive"}, "focus to another program"},
        {[&] { life.handleQtState(Qt::ApplicationActive); }, {"resumed"}, "focus back"},
        {[&] { life.handleQtState(Qt::ApplicationInactive); }, {"inactive"}, "focus away again"},
        {[&] { life.handleWindowsMinimised(true); }, {"hidden", "paused"}, "the last window minimised"},
        {[&] { life.handleQtState(Qt::ApplicationInactive); }, {}, "no change, no report"},
        {[&] { life.handleWindowsMinimised(false); }, {"hidden", "inactive"}, "window restored, not yet focused"},
        {[&] { life.handleQtState(Qt::ApplicationActive); }, {"resumed"}, "focused"},
        {[&] { life.handleQtState(Qt::ApplicationSuspended); }, {"inactive", "hidden", "paused"}, "suspended"},
        {[&] { life.handleQtState(Qt::ApplicationActive); }, {"hidden", "inactive", "resumed"}, "back"},
        {[&] { life.handleQtState(Qt::ApplicationHidden); }, {"inactive", "hidden"}, "hidden is no pause"},
    };
    for (const auto& step : steps) {
        step.report();
        EXPECT_EQ(r.take(), step.expected) << step.what;
    }
}

TEST(AppLifecycleMapping, MinimisingTheWindowPausesTheApplication) {
    AppLifecycle& life = AppLifecycle::instance();
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    life.handleQtState(Qt::ApplicationInactive);
    Recorder r;
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return life.state() == AppLifecycleState::paused; }, 15000))
        << r.seen.join(QLatin1Char(',')).toStdString();
    window.showNormal();
    // Restoring the window leads no further than inactive; resumed also needs the active report.
    life.handleQtState(Qt::ApplicationActive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return life.state() == AppLifecycleState::resumed; }, 15000));
}

} // namespace
} // namespace zelvora::test
