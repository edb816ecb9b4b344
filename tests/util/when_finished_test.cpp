#include "util/when_finished.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kRounds = 100000;

// Each slot starts a batch of short jobs on the busy pool and attaches to each after a varying
// pause, so that many of them finish on their workers while the UI thread attaches. Every job must
// be delivered once, on the context's thread.
int attachWhileFinishing() {
    constexpr int kPerSlot = 256;
    QObject context;
    std::vector<int> delivered(kRounds, 0);
    int wrongThread = 0;
    int rounds = 0;
    int done = 0;
    std::function<void()> slot = [&] {
        for (int k = 0; k < kPerSlot && rounds < kRounds; ++k) {
            const int index = rounds++;
            QFuture<int> work = QtConcurrent::run([index] { return index; });
            static std::atomic<int> sink{0};
            for (int spin = 0; spin < (index % 64) * 8; ++spin) sink.fetch_add(1, std::memory_order_relaxed);
            whenFinished(work, &context, [&, ctx = &context](int i) {
                if (QThread::currentThread() != ctx->thread()) ++wrongThread;
                ++delivered[size_t(i)];
                ++done;
            });
        }
        if (rounds < kRounds) QMetaObject::invokeMethod(&context, slot, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&context, slot, Qt::QueuedConnection);
    while (rounds < kRounds || done < kRounds) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    int wrong = wrongThread;
    for (int count : delivered)
        if (count != 1) ++wrong;
    std::printf("rounds=%d delivered=%d wrong=%d\n", rounds, done, wrong);
    std::fflush(stdout);
    return wrong == 0 && done == kRounds ? 0 : 1;
}

} // namespace

// Not a test of its own: the body of the helper process that the race test starts, so that a crash
// or a hang of the UI thread shows as a failed child instead of stopping the suite.
TEST(WhenFinishedChild, Job) {
    if (qEnvironmentVariable("ZELVORA_WHEN_FINISHED_CHILD") != QLatin1String("race"))
        GTEST_SKIP() << "only runs as a helper process";
    std::_Exit(attachWhileFinishing());
}

// A future that finishes on its worker while the UI thread attaches to it is delivered once, and
// neither crashes nor holds the UI thread.
TEST(WhenFinished, AFutureFinishingAsItIsAttachedIsDeliveredOnce) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVORA_WHEN_FINISHED_CHILD"), QStringLiteral("race"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WhenFinishedChild.Job"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(child.waitForStarted(-1));
    // A watchdog, not a measure: the child needs a second or two; one that hangs is ended here.
    const bool ended = child.waitForFinished(240000);
    if (!ended) {
        child.kill();
        child.waitForFinished(-1);
    }
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    ASSERT_TRUE(ended) << "the child hung: " << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("rounds=100000 delivered=100000 wrong=0")) << out.toStdString();
}

TEST(WhenFinished, AContextGoneBeforeTheResultReceivesNothing) {
    QSemaphore release;
    int delivered = 0;
    auto* context = new QObject;
    QFuture<int> work = QtConcurrent::run([&release] {
        release.acquire();
        return 7;
    });
    whenFinished(work, context, [&delivered](int) { ++delivered; });
    delete context;
    release.release();
    work.waitForFinished();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

// What the work ends in decides which of the two is called, once.
TEST(WhenFinished, AResultAFailureAndACancelReachTheirOwnCallbacks) {
    enum class End { value, thrown, cancelled };
    struct Case {
        End end;
        int results;
        int failures;
        int value;
    };
    const Case cases[] = {{End::value, 1, 0, 42}, {End::thrown, 0, 1, 0}, {End::cancelled, 0, 0, 0}};
    for (const Case& c : cases) {
        QObject context;
        int results = 0, failures = 0, value = 0;
        QFuture<int> work;
        if (c.end == End::value) {
            work = QtConcurrent::run([] { return 42; });
        } else if (c.end == End::thrown) {
            work = QtConcurrent::run([]() -> int { throw std::runtime_error("disk full"); });
        } else {
            QFutureInterface<int> promise;
            promise.reportStarted();
            promise.reportCanceled();
            promise.reportFinished();
            work = promise.future();
        }
        whenFinished(
            work, &context,
            [&](int v) {
                ++results;
                value = v;
            },
            [&] { ++failures; });
        QTRY_VERIFY_WITH_TIMEOUT(results + failures > 0 || (work.isFinished() && c.end == End::cancelled), 60000);
        // Whatever else is queued for the watcher arrives before the counts are read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(results, c.results) << int(c.end);
        EXPECT_EQ(failures, c.failures) << int(c.end);
        EXPECT_EQ(value, c.value) << int(c.end);
    }
}

TEST(WhenFinished, AVoidFutureCallsItsCallbackOnTheContextsThread) {
    QObject context;
    std::atomic<bool> ran{false};
    QThread* calledOn = nullptr;
    QFuture<void> work = QtConcurrent::run([&ran] { ran = true; });
    whenFinished(work, &context, [&calledOn] { calledOn = QThread::currentThread(); });
    QTRY_VERIFY_WITH_TIMEOUT(calledOn != nullptr, 60000);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(calledOn, context.thread());
}
