/*
 * Runs runLogged on a plain callable, which answers with a bool, and on a QCoro task, which gives
 * back a task to await. Both must turn an exception into a log line, read here from captured
 * standard output.
 */
#include "util/run_logged.h"

#include "support/await_task.h"

#include <QCoroTimer>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvora;
using namespace std::chrono_literals;

namespace {

TEST(RunLogged, AFailingStepIsLoggedUnderItsNameAndReportedAsFalse) {
    bool ran = false;
    EXPECT_TRUE(runLogged(QStringLiteral("quiet step"), [&] { ran = true; }));
    EXPECT_TRUE(ran);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(runLogged(QStringLiteral("broken step"), [] { throw std::runtime_error("disk full"); }));
    // An int carries no what() text, so the line ends in a fixed wording instead.
    EXPECT_FALSE(runLogged(QStringLiteral("odd step"), [] { throw 42; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("broken step failed: disk full"), std::string::npos) << out;
    EXPECT_NE(out.find("odd step failed: unknown error"), std::string::npos) << out;
}

QCoro::Task<> failsAfterAWait(bool& reached) {
    QTimer timer;
    timer.start(10ms);
    co_await timer;
    reached = true;
    throw std::runtime_error("no network");
}

// The failure comes after the caller has gone on: it is logged, nothing escapes the event loop.
TEST(RunLogged, ATaskNobodyWaitsForLogsItsFailure) {
    bool reached = false;
    testing::internal::CaptureStdout();
    // The coroutine runs up to its co_await and then hands control back. It borrows `reached` by
    // reference, so awaitTask below has to finish it before this scope ends.
    auto task = runLogged(QStringLiteral("background step"), failsAfterAWait(reached));
    EXPECT_FALSE(reached) << "the task runs on once the caller has gone on";
    EXPECT_NO_THROW(test::awaitTask(std::move(task)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reached);
    EXPECT_NE(out.find("background step failed: no network"), std::string::npos) << out;
}

} // namespace
