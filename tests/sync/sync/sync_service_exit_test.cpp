#include "sync/sync/sync_fixture.h"

#include "services/sync/lan/sync_discovery.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zelvora::test {
namespace {

constexpr const char* kExitChildVariable = "ZELVORA_SYNC_EXIT_CHILD";

// Whether a thread of this process runs a network manager's requests (Qt names it so, cut to the
// fifteen characters the kernel keeps).
bool exitChildNetworkThreadAlive() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("QNetworkAccess", 0) == 0) return true;
    }
    return false;
}

// Runs once main has returned and the application object is gone, before the statics that Qt's
// sockets need go down: a network thread still alive then is one that can start a connection
// through them. A thread whose manager was deleted may take a moment to leave.
void exitChildCheckNetworkThreads() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (exitChildNetworkThreadAlive()) {
        if (std::chrono::steady_clock::now() > limit) {
            std::printf("a network thread outlived the application\n");
            std::fflush(stdout);
            std::_Exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("network threads ended\n");
    std::fflush(stdout);
}

using SyncServiceExitChild = SyncFixture;

// Not a test of its own: the body of the helper process that the exit test starts. Its program
// ends while an exchange with a device that took the connection and never answers is under way.
TEST_F(SyncServiceExitChild, Job) {
    if (qEnvironmentVariable(kExitChildVariable) != QLatin1String("1")) GTEST_SKIP() << "only runs as a helper process";
    storeKey();
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    // Reachable until the end, as the exchange's connection is.
    static QTcpServer* silent = new QTcpServer;
    ASSERT_TRUE(silent->listen(QHostAddress::LocalHost));
    syncService().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dSILENTSILENT"), QStringLiteral("Silent"), QString(), QStringLiteral("127.0.0.1"), silent->serverPort()});
    ASSERT_TRUE(QTest::qWaitFor([] { return silent->hasPendingConnections(); }, 60000));
    ASSERT_TRUE(exitChildNetworkThreadAlive());
    std::atexit(exitChildCheckNetworkThreads);
}

// The sync service's network threads end with the application object: one still running as the
// process's statics went down started a connection through Qt's freed socket tables and crashed
// the program at its end.
TEST(SyncServiceExit, TheNetworkThreadsEndWithTheApplication) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kExitChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SyncServiceExitChild.Job"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(child.waitForStarted(-1));
    // A watchdog, not a measure: one that hangs is ended here.
    const bool ended = child.waitForFinished(240000);
    if (!ended) {
        child.kill();
        child.waitForFinished(-1);
    }
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    ASSERT_TRUE(ended) << "the child hung: " << out.toStdString();
    EXPECT_TRUE(out.contains("network threads ended")) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

} // namespace
} // namespace zelvora::test
