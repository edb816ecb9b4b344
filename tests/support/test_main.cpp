#include "support/fake_credential_store.h"
#include "support/kill_harness.h"
#include "support/temp_home.h"
#include "ui/theme/cached_text_style.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace zelvora::test {
// What a test program sets before its application object exists; a program whose code under test
// needs what the host sets there gives its own.
__attribute__((weak)) void beforeApplication() {}

namespace {
// Temporary homes go to a RAM file system when one with room is there and no TMPDIR is chosen.
// The program syncs what it writes (SQLite's commits, a copy's last flush); on a shared disk each
// sync waits for whatever the other jobs wrote, and most of a test's time went there. A killed
// process leaves the same files on either; only a power cut, which no test makes, tells them apart.
void useRamTemporaryFolder() {
    if (!qEnvironmentVariableIsEmpty("TMPDIR")) return;
    constexpr const char* kRam = "/dev/shm";
    // A container's /dev/shm is often 64 MB, too small for the suite's parallel homes.
    constexpr unsigned long long kRoomBytes = 2ULL << 30;
    struct statfs fs {};
    if (::statfs(kRam, &fs) != 0 || fs.f_type != TMPFS_MAGIC) return;
    if ((unsigned long long)fs.f_bavail * (unsigned long long)fs.f_bsize < kRoomBytes) return;
    if (::access(kRam, W_OK | X_OK) != 0) return;
    qputenv("TMPDIR", kRam);
}

// A temporary folder of this process's own inside the chosen one, removed when the process ends:
// what a test, a program it starts or a copy it kills leaves in the temporary folder (an export
// with nowhere else to go, a killed start's private folder) goes with the test. Others may pass
// through it (the test mail server's users need to), not list it. A copy of the test program
// that a test starts writes inside its test's folder already; a folder of its own there would
// only lengthen its paths, and a socket's path has room for 107 bytes.
constexpr const char* kOwnTemporaryVariable = "ZELVORA_TEST_OWN_TMP";
std::unique_ptr<QTemporaryDir> useOwnTemporaryFolder() {
    if (!qEnvironmentVariableIsEmpty(kOwnTemporaryVariable)) return nullptr;
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zt-XXXXXX"));
    if (!dir->isValid()) return nullptr;
    ::chmod(QFile::encodeName(dir->path()).constData(), 0711);
    qputenv("TMPDIR", QFile::encodeName(dir->path()));
    qputenv(kOwnTemporaryVariable, QFile::encodeName(dir->path()));
    return dir;
}
} // namespace
} // namespace zelvora::test

// Every test process runs with an offscreen application, a private HOME and an in-memory
// credential store, so no test reaches the user's keychain unless it makes a store of its own.
int main(int argc, char** argv) {
    // Killed-process tests fork their children from here: what runs below is each child's start.
    zelvora::test::kill::serveStartsIfAsked();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    zelvora::test::useRamTemporaryFolder();
    const auto ownTemporary = zelvora::test::useOwnTemporaryFolder();
    zelvora::test::TempHome home;
    zelvora::test::beforeApplication();
    QApplication app(argc, argv);
    // Widgets paint with the program's own style, so every picture a test compares also checks
    // that its kept lines of text land where drawText puts them.
    QApplication::setStyle(new zelvora::CachedTextStyle);
    zelvora::CredentialStore::setInstance(std::make_unique<zelvora::test::FakeCredentialStore>());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the last test's widgets completed as they went (an awaited page or sheet) resumes its
    // waiter on a later turn of the event loop, and pages popped last are deleted later: give them
    // those turns, or their coroutines stay suspended and their objects undeleted at exit.
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
