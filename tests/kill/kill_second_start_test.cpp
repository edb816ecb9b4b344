/*
 * Runs three child processes on one temporary home: a first copy takes the lock and changes
 * preferences, a start of the real program must then end by itself, and after the first copy is
 * killed a restart reads the preferences back. Two of the children are this same test program,
 * filtered down to this one test and sent by an environment variable into their own function.
 * Parent and first copy keep in step through lines on standard output and input.
 */
#include "platform/preferences.h"
#include "startup.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace zelvora::test {
namespace {

// The copy already running: a child of this test program that holds the lock and the preferences
// as the program does, changes a preference when told, then waits to be killed.
constexpr const char* kPhase = "ZELVORA_SECOND_START_PHASE";
// Carries the home path apart from HOME, so childSetUp can set HOME again whatever it holds by
// then.
constexpr const char* kHome = "ZELVORA_SECOND_START_HOME";
// Limits each single wait, not the whole test; waitForLine starts it anew for every piece of
// output.
constexpr int kLimitMs = 60'000;

// The child sees the folders the program sees: the real HOME layout, not the test mode's.
void childSetUp() {
    // Both child phases call this before they touch the lock or the preferences, so that both are
    // looked for under the shared home.
    qputenv("HOME", qgetenv(kHome));
    QStandardPaths::setTestModeEnabled(false);
    Preferences::setInstance(nullptr);
}

// Leaves only through _Exit or the kill, so neither destructors nor the rest of the test run in
// the child. Exit code 3 means the lock was not obtained.
[[noreturn]] void runFirstCopy() {
    childSetUp();
    if (!acquireSingleInstanceLock()) std::_Exit(3);
    Preferences& prefs = Preferences::instance();
    prefs.setString(QStringLiteral("written"), QStringLiteral("whole"));
    // Only this first value is flushed. The three keys thus cover a flushed change, an unflushed
    // one before the second start, and an unflushed one after it.
    prefs.flush();
    // Journalled, as a change of a running copy is.
    prefs.setString(QStringLiteral("before"), QStringLiteral("journalled"));
    // The endl flushes the pipe; without it the parent could wait for a line still in the buffer.
    // The lock is already held when the line appears.
    std::cout << "FIRST-READY" << std::endl;
    std::string line;
    // Blocks until the parent has seen the second copy exit; what the line says does not matter.
    std::getline(std::cin, line);
    prefs.setString(QStringLiteral("after"), QStringLiteral("kept"));
    std::cout << "FIRST-CHANGED" << std::endl;
    std::getline(std::cin, line); // until the kill
    std::_Exit(0);
}

// A missing key prints as a dash, so a lost change shows as "after=-" and fails the parent's
// check.
[[noreturn]] void runRestart() {
    childSetUp();
    if (!acquireSingleInstanceLock()) std::_Exit(3);
    Preferences& prefs = Preferences::instance();
    for (const char* key : {"written", "before", "after"})
        std::cout << key << "=" << prefs.getString(QString::fromLatin1(key)).value_or(QStringLiteral("-")).toStdString()
                  << std::endl;
    std::_Exit(0);
}

// Gathers the output, so a line split over two reads is still found. Whatever arrives behind the
// line in the same read is dropped, so the child must not print the next awaited line before it is
// told to go on.
bool waitForLine(QProcess& p, const QByteArray& line) {
    if (!p.waitForStarted(kLimitMs)) return false;
    QByteArray seen;
    while (!seen.contains(line)) {
        if (p.state() != QProcess::Running || !p.waitForReadyRead(kLimitMs)) return false;
        seen += p.readAllStandardOutput();
    }
    return true;
}

// A null phase adds no phase variable; the real program is started that way.
QProcessEnvironment childEnv(const QString& home, const char* phase) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QString::fromLatin1(kHome), home);
    if (phase) env.insert(QString::fromLatin1(kPhase), QString::fromLatin1(phase));
    return env;
}

// Works only inside a running test, as there is no current test info outside one.
QString ownFilter() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                      QString::fromLatin1(info->name()));
}

// A second start while the first copy runs leaves the first copy's journal alone: a change the
// first copy makes afterwards survives its kill.
TEST(KilledWrite, ASecondStartLeavesTheRunningCopysPreferences) {
    // Must stay ahead of the parent's code, or each child would start children of its own. Neither
    // function returns.
    const QByteArray phase = qgetenv(kPhase);
    if (phase == "first") runFirstCopy();
    if (phase == "restart") runRestart();

    const QString program = buildDir() + QStringLiteral("/Zelvora");
    ASSERT_TRUE(QFile::exists(program)) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcess first;
    first.setProcessEnvironment(childEnv(home.path(), "first"));
    first.start(QCoreApplication::applicationFilePath(), {ownFilter()});
    ASSERT_TRUE(waitForLine(first, "FIRST-READY")) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(childEnv(home.path(), nullptr));
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(kLimitMs)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), std::string()) << "the second copy printed";

    first.write("go\n");
    ASSERT_TRUE(waitForLine(first, "FIRST-CHANGED"));
    // A kill gives the child no chance to flush, so "after" survives only if it was stored when it
    // was set.
    first.kill();
    // The first copy must be gone before the restart asks for the lock, otherwise the restart ends
    // with code 3.
    ASSERT_TRUE(first.waitForFinished(kLimitMs));

    QProcess restart;
    restart.setProcessEnvironment(childEnv(home.path(), "restart"));
    restart.start(QCoreApplication::applicationFilePath(), {ownFilter()});
    ASSERT_TRUE(restart.waitForFinished(kLimitMs));
    ASSERT_EQ(restart.exitCode(), 0) << "the restart found the lock still held";
    const QByteArray seen = restart.readAllStandardOutput();
    EXPECT_TRUE(seen.contains("written=whole\n")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("before=journalled\n")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("after=kept\n")) << seen.toStdString();
}

} // namespace
} // namespace zelvora::test
