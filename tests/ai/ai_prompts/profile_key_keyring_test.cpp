/*
 * Proves that a custom profile key goes into a real Secret Service keyring and stays out of the
 * preferences. The outer test passes the inner test's name to runInPrivateKeyring and judges the
 * result. The inner one, disabled in an ordinary run, saves a profile, looks for its key from a
 * second program and then deletes it.
 */
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "util/json_text.h"
#include "support/private_keyring.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Must match the suite and test name below, DISABLED_ prefix included.
const char* kPkInner = "ProfileKeyKeyring.DISABLED_InsideRunningKeyring";
const QString kPkSecret = QStringLiteral("sk-profile-keyring-7f3a");

// Runs only inside a private bus with an unlocked keyring (the wrapper below starts it).
TEST(ProfileKeyKeyring, DISABLED_InsideRunningKeyring) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    CredentialStore::setInstance(std::make_unique<KeychainCredentialStore>(QStringLiteral("Zelvora"), 10000));
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    nlohmann::ordered_json profile = JsonText::parse(
        QStringLiteral(R"({"id":"user-keyring","url":"https://api.example.com/v1","model":"m","key_from":"custom"})"));
    profile["key"] = JsonText::str(kPkSecret);
    revisionRules().saveUserProfile(profile);
    // The id has to be found in the preference, or the two absence checks would also pass on an
    // empty string.
    const QString stored = Preferences::instance().getString(RevisionRulesStore::kUserProfilesPref).value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("user-keyring")));
    EXPECT_FALSE(stored.contains(kPkSecret)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("\"key\""))) << stored.toStdString();

    // secret-tool, a separate client of the same Secret Service, finds it under the profile's id.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                                               QStringLiteral("user"), RevisionRulesStore::profileKeyName(QStringLiteral("user-keyring"))});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // Both streams are joined, so the match does not depend on which one carries the secret line.
    const QString found = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    EXPECT_TRUE(found.contains(QStringLiteral("secret = ") + kPkSecret)) << found.toStdString();

    revisionRules().deleteUserProfile(QStringLiteral("user-keyring"));
    // Reading through a second store object keeps the first one's own state out of the answer.
    KeychainCredentialStore fresh(QStringLiteral("Zelvora"), 10000);
    EXPECT_EQ(fresh.read(RevisionRulesStore::profileKeyName(QStringLiteral("user-keyring"))).status, CredentialStatus::NotFound);
}

TEST(ProfileKeyKeyring, ACustomProfileKeyLivesInTheRealSecretService) {
    const PrivateKeyringRun run = runInPrivateKeyring(kPkInner);
    if (!run.skipReason.isEmpty()) GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The exit code is not enough, because gtest can also exit with 0 when a filter matches no
    // test.
    EXPECT_TRUE(run.innerPassed) << run.output.toStdString();
}

} // namespace
} // namespace zelvora::test
