#include "services/ai/ai_http.h"
#include "support/network_exit_check.h"

#include <QTcpServer>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

constexpr const char* kAiExitChildVariable = "ZELVORA_AI_EXIT_CHILD";

// The request the helper process leaves hanging; kept past main, as a coroutine frame is.
QCoro::Task<AiHttpResponse>* aiExitPending = nullptr;

// Not a test of its own: the body of the helper process that the exit test starts. Its program
// ends while an AI request waits on a server that took the connection and never answers.
TEST(AiHttpExitChild, Job) {
    if (qEnvironmentVariable(kAiExitChildVariable) != QLatin1String("1")) GTEST_SKIP() << "only runs as a helper process";
    // Reachable until the end, as the request's connection is.
    static QTcpServer* silent = new QTcpServer;
    ASSERT_TRUE(silent->listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(silent->serverPort());
    aiExitPending = new QCoro::Task<AiHttpResponse>(
        AiHttp::post(url, {}, QByteArrayLiteral("{}"), std::chrono::hours(1)));
    ASSERT_TRUE(QTest::qWaitFor([] { return silent->hasPendingConnections(); }, 60000));
    ASSERT_FALSE(aiExitPending->isReady());
    std::atexit(checkNetworkThreadsEndAtExit);
}

// A request in flight does not hold up or crash the program's end: a network thread still starting
// a connection as the process's statics went down reached Qt's freed socket tables, and none may
// be left running then.
TEST(AiHttpExit, TheNetworkThreadEndsWithTheApplication) {
    expectHelperEndsItsNetworkThreads(kAiExitChildVariable, QStringLiteral("AiHttpExitChild.Job"));
}

} // namespace
} // namespace zelvora::test
