/*
 * Checks that network threads are gone when a helper process exits: the parent starts this program
 * again for one test, and the child's exit handler waits for the threads and prints a line that
 * the parent looks for.
 */
#include "support/network_exit_check.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace zelvora::test {

bool networkThreadAlive() {
    std::error_code error;
    // A /proc that cannot be read, or a thread that left between listing and reading, counts as no
    // network thread.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("QNetworkAccess", 0) == 0) return true;
    }
    return false;
}

void checkNetworkThreadsEndAtExit() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (networkThreadAlive()) {
        if (std::chrono::steady_clock::now() > limit) {
            std::printf("a network thread outlived the application\n");
            std::fflush(stdout);
            // _Exit because std::exit may not be called again from an exit handler; it need not
            // flush stdout, hence the fflush before it.
            std::_Exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("network threads ended\n");
    std::fflush(stdout);
}

void expectHelperEndsItsNetworkThreads(const char* variable, const QString& childTest) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest, QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(child.waitForStarted(-1));
    // A watchdog, not a measure: one that hangs is ended here.
    const bool ended = child.waitForFinished(240000);
    if (!ended) {
        child.kill();
        child.waitForFinished(-1);
    }
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    ASSERT_TRUE(ended) << "the child hung: " << out.toStdString();
    // A filter that matches no test also exits with 0, so the printed line is the proof that the
    // handler ran.
    EXPECT_TRUE(out.contains("network threads ended")) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

} // namespace zelvora::test
