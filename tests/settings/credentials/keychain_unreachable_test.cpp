/*
 * Runs the real KeychainCredentialStore with no session bus to talk to, once with the address
 * unset and once with it pointing at a missing socket. Keys must then live in memory for the
 * session, with the outcome told through the result status. The tests also capture the output to
 * check that the log names the entry, keeps the secret out, and does not repeat that the keyring
 * is unavailable.
 */
#include "store_contract.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

struct NoBus {
    const char* label;
    bool bogusAddress; // point at a socket that does not exist, or leave the variable unset
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of NoBus; without
// it, a failing case would be printed as raw bytes.
void PrintTo(const NoBus& c, std::ostream* os) {
    *os << c.label;
}

class KeychainWithoutBus : public ::testing::TestWithParam<NoBus> {
  protected:
    void SetUp() override {
        // No session bus anywhere: not from the variable, not from the runtime folder, not autolaunched.
        const QString home = test::TempHome::current()->path();
        // The folder exists but is empty, so a bus looked up through the runtime folder finds no
        // socket there.
        QDir(home).mkpath(QStringLiteral("runtime"));
        qputenv("XDG_RUNTIME_DIR", QDir(home).filePath(QStringLiteral("runtime")).toUtf8());
        // D-Bus autolaunch works through the X11 display, so without one it cannot start a bus
        // behind the test's back.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // Both branches write the variable, so neither case depends on what the surrounding
        // session or the case before it left there.
        if (GetParam().bogusAddress) {
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    ("unix:path=" + QDir(home).filePath(QStringLiteral("no-bus"))).toUtf8());
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
};

} // namespace

TEST_P(KeychainWithoutBus, KeyIsKeptForTheSessionOnlyAndNeverInTheClear) {
    const QString secret = QStringLiteral("sk-never-on-disk-7f3a9c");
    const QString key = QStringLiteral("deepSeekApiKey");
    KeychainCredentialStore store(QStringLiteral("Zelvora"), 5000);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The five calls run first and their results are checked after the capture has ended, so
    // messages from failed checks are printed as usual and do not mix with the store's own output.
    const auto before = store.read(key);
    const auto w = store.write(key, secret);
    const auto r = store.read(key);
    // Removing drops the value held in memory but still reports Unavailable, because an older copy
    // in the keyring could not be deleted.
    const auto gone = store.remove(key);
    const auto afterRemove = store.read(key);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(before.status, CredentialStatus::Unavailable);
    EXPECT_EQ(w.status, CredentialStatus::SessionOnly);
    EXPECT_EQ(r.status, CredentialStatus::SessionOnly);
    EXPECT_EQ(r.value, secret);
    EXPECT_EQ(gone.status, CredentialStatus::Unavailable);
    EXPECT_EQ(afterRemove.status, CredentialStatus::Unavailable);
    EXPECT_FALSE(store.isSessionOnly(key));

    // The caller is told through the result; the log names the entry but never the value.
    EXPECT_NE(out.find("deepSeekApiKey"), std::string::npos) << out;
    EXPECT_EQ(out.find(secret.toStdString()), std::string::npos) << out;
    EXPECT_EQ(err.find(secret.toStdString()), std::string::npos) << err;
    // Searches the files under the temporary home, in case the value was written to disk as a
    // fallback without being logged.
    EXPECT_TRUE(test::filesContaining(test::TempHome::current()->path(), secret).isEmpty());
}

TEST_P(KeychainWithoutBus, StartUpReadsSayOnceThatKeysStayForTheSession) {
    KeychainCredentialStore store(QStringLiteral("Zelvora"), 5000);
    const QString secret = QStringLiteral("sk-only-in-memory-2d81");

    // What a start does: each provider's key is read; later a key is saved and read again.
    ::testing::internal::CaptureStdout();
    for (const char* name : {"deepSeekApiKey", "openAiApiKey", "papagoClientId", "papagoClientSecret"})
        EXPECT_EQ(store.read(QString::fromLatin1(name)).status, CredentialStatus::Unavailable) << name;
    // Ends the first capture, so that the start and the later calls can be judged apart: one
    // notice is expected in the first part and none in the second.
    const std::string startUp = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(store.write(QStringLiteral("openAiApiKey"), secret).status, CredentialStatus::SessionOnly);
    EXPECT_EQ(store.remove(QStringLiteral("openAiApiKey")).status, CredentialStatus::Unavailable);
    EXPECT_EQ(store.read(QStringLiteral("deepSeekApiKey")).status, CredentialStatus::Unavailable);
    const std::string later = ::testing::internal::GetCapturedStdout();

    const QStringList lines = QString::fromStdString(startUp).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four failed reads must give one line in total, or each start without a keyring would fill
    // the log with one notice per provider.
    ASSERT_EQ(lines.size(), 1) << startUp;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[CRED] "))) << startUp;
    EXPECT_TRUE(lines[0].contains(QStringLiteral("unavailable"))) << startUp;
    EXPECT_TRUE(lines[0].contains(QStringLiteral("session only"))) << startUp;
    // Once said, the keyring's failures are not repeated; a key kept in memory is still named.
    EXPECT_EQ(QString::fromStdString(later).count(QStringLiteral("unavailable")), 0) << later;
    EXPECT_NE(later.find("kept for this session only: name=openAiApiKey"), std::string::npos) << later;
    EXPECT_EQ(later.find(secret.toStdString()), std::string::npos) << later;
}

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(NoSessionBus, KeychainWithoutBus,
                         ::testing::Values(NoBus{"unset", false}, NoBus{"bogusAddress", true}),
                         [](const auto& info) { return std::string(info.param.label); });
