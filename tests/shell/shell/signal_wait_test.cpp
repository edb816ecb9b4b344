/*
 * Checks how a SignalWait ends, with signal, timeout or gone, and whether that happens inside the
 * call that causes it or on a later turn of the event loop. awaitNext wraps one wait as a task,
 * and recordWaitEnd stores its result in a shared WaitOutcome. A QCoro task runs at once up to its
 * first suspension, so a test can look at the outcome straight after a call.
 */
#include "services/shell/signal_wait.h"
#include "support/await_task.h"

#include <QObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

using namespace std::chrono_literals;
using End = SignalWait::End;

// Empty means still waiting. For sleepFor a stored false is an answer too, so its test looks at
// the optional first and then at the bool.
template <typename T> struct WaitOutcome { std::optional<T> value; };

// Records the end of `task` as it happens, so a test sees whether it ended inside a call.
template <typename T> QCoro::Task<> recordWaitEnd(QCoro::Task<T> task, std::shared_ptr<WaitOutcome<T>> out) {
    T value = co_await task;
    out->value = value;
}

template <typename Sender, typename Signal>
QCoro::Task<End> awaitNext(const Sender* sender, Signal signal, std::chrono::milliseconds timeout) {
    SignalWait wait(timeout);
    // The signal is attached before the co_await, and wait lives in the coroutine's frame, so it
    // lasts through the suspension.
    wait.endOn(sender, signal);
    const End end = co_await wait;
    co_return end;
}

// QTimer::timeout carries a private tag, the case QCoro's own signal awaiter gets wrong.
TEST(SignalWait, ASignalWithAPrivateTagEndsItBeforeItsTime) {
    QTimer source;
    source.setSingleShot(true);
    auto out = std::make_shared<WaitOutcome<End>>();
    auto runner = recordWaitEnd(awaitNext(&source, &QTimer::timeout, 2000ms), out);
    EXPECT_FALSE(out->value) << "nothing came yet";
    source.start(0);
    // Longer than the 2000 ms of the wait, so a missed signal shows as timeout in the check below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->value.has_value(); }, 15000));
    EXPECT_EQ(*out->value, End::signal);
}

// A waiter that resumed inside the emission could free the sender while it is mid-way through the
// change it announces.
TEST(SignalWait, TheWaiterResumesAfterTheEmissionNotInsideIt) {
    QObject sender;
    auto out = std::make_shared<WaitOutcome<End>>();
    auto runner = recordWaitEnd(awaitNext(&sender, &QObject::objectNameChanged, -1ms), out);
    sender.setObjectName(QStringLiteral("changed"));
    EXPECT_FALSE(out->value);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->value.has_value(); }, 15000));
    EXPECT_EQ(*out->value, End::signal);
}

TEST(SignalWait, TheTimeRunsOutWhenNoSignalComes) {
    QObject quiet;
    EXPECT_EQ(awaitTask(awaitNext(&quiet, &QObject::objectNameChanged, 20ms)), End::timeout);
}

TEST(SignalWait, ASenderThatGoesOrIsMissingEndsItAtOnce) {
    auto* sender = new QObject;
    auto out = std::make_shared<WaitOutcome<End>>();
    auto runner = recordWaitEnd(awaitNext(sender, &QObject::objectNameChanged, -1ms), out);
    EXPECT_FALSE(out->value);
    delete sender;
    ASSERT_TRUE(out->value) << "resumed inside the delete, not on a later turn";
    EXPECT_EQ(*out->value, End::gone);

    // Typed, because Sender cannot be deduced from a bare nullptr.
    const QObject* none = nullptr;
    auto missing = std::make_shared<WaitOutcome<End>>();
    auto again = recordWaitEnd(awaitNext(none, &QObject::objectNameChanged, -1ms), missing);
    ASSERT_TRUE(missing->value);
    EXPECT_EQ(*missing->value, End::gone);
}

TEST(SleepFor, PassesItsTimeUnlessItsOwnerGoesFirst) {
    QObject stays;
    EXPECT_TRUE(awaitTask(sleepFor(10ms, &stays)));
    EXPECT_TRUE(awaitTask(sleepFor(10ms)));

    auto* owner = new QObject;
    auto out = std::make_shared<WaitOutcome<bool>>();
    // An hour is far beyond the run of the test, so the delete is what ends it.
    auto runner = recordWaitEnd(sleepFor(1h, owner), out);
    EXPECT_FALSE(out->value);
    delete owner;
    ASSERT_TRUE(out->value);
    EXPECT_FALSE(*out->value);
}

} // namespace
} // namespace zelvora::test
