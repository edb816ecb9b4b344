#include "sync/sync/sync_fixture.h"

#include "services/sync/lan/sync_discovery.h"
#include "support/network_exit_check.h"

#include <QTcpServer>
#include <cstdlib>

namespace zelvora::test {
namespace {

constexpr const char* kExitChildVariable = "ZELVORA_SYNC_EXIT_CHILD";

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
    ASSERT_TRUE(networkThreadAlive());
    std::atexit(checkNetworkThreadsEndAtExit);
}

// The sync service's network threads end with the application object: one still running as the
// process's statics went down started a connection through Qt's freed socket tables and crashed
// the program at its end.
TEST(SyncServiceExit, TheNetworkThreadsEndWithTheApplication) {
    expectHelperEndsItsNetworkThreads(kExitChildVariable, QStringLiteral("SyncServiceExitChild.Job"));
}

} // namespace
} // namespace zelvora::test
