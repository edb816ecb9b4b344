#include "services/ai/ai_http.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace zelvora::test {
namespace {

constexpr const char* kAiExitChildVariable = "ZELVORA_AI_EXIT_CHILD";

// The request the helper process leaves hanging; kept past main, as a coroutine frame is.
QCoro::Task<AiHttpResponse>* aiExitPending = nullptr;

// Whether a thread of this process runs a network manager's requests (Qt names it so, cut to the
// fifteen characters the kernel keeps).
bool aiExitNetworkThreadAlive() {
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
// sockets need go down. A thread whose manager was deleted may take a moment to leave.
void aiExitCheckAtEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (aiExitNetworkThreadAlive()) {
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
    ASSERT_TRUE(aiExitNetworkThreadAlive());
    std::atexit(aiExitCheckAtEnd);
}

// The AI road's network manager ends with the application object: its thread still starting a
// connection as the process's statics went down reached Qt's freed socket tables and crashed the
// program at its end.
TEST(AiHttpExit, TheNetworkThreadEndsWithTheApplication) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAiExitChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AiHttpExitChild.Job"), QStringLiteral("--gtest_brief=1")});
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
