/*
 * Checks that an account password survives the trip through a real keyring service. The outer test
 * starts the disabled inner test by its full name and judges it by exit code and reported pass.
 * The inner test installs the keychain store before it touches the repository, then writes,
 * reloads and removes one account, comparing table, keyring and loaded record as it goes.
 */
#include "repositories/email_account_repository.h"
#include "support/fake_credential_store.h"
#include "support/private_keyring.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Has to match the suite and test name below letter for letter, since the inner test is selected
// by this string.
const char* kMailKeyringInner = "MailAccountKeyring.DISABLED_PasswordRoadInsideRunningKeyring";

// Runs only inside a private bus with an unlocked keyring (see the wrapper below).
TEST(MailAccountKeyring, DISABLED_PasswordRoadInsideRunningKeyring) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    CredentialStore::setInstance(std::make_unique<KeychainCredentialStore>(QStringLiteral("Zelvora"), 10000));
    auto db = openFreshSessionDatabase();
    auto& repo = EmailAccountRepository::instance();
    repo.reload();
    EmailAccount a;
    a.id = EmailAccountRepository::newId();
    a.emailAddress = QStringLiteral("ann@example.org");
    a.username = QStringLiteral("ann");
    a.password = QStringLiteral("mail-keyring-7f3a");
    a.incomingHost = QStringLiteral("imap.example.org");
    repo.upsert(a);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT password FROM email_accounts")).toString(), QString());
    EXPECT_TRUE(repo.sessionOnlyPasswords().isEmpty());
    // A second store object reads the entry, so the value cannot come from the object the
    // repository wrote through.
    KeychainCredentialStore fresh(QStringLiteral("Zelvora"), 10000);
    const CredentialResult read = fresh.read(EmailAccountRepository::passwordName(a.id));
    EXPECT_EQ(read.status, CredentialStatus::Ok);
    EXPECT_EQ(read.value, a.password);
    // The column was seen to be empty above, so the password found after this reload cannot come
    // from the table.
    repo.unload();
    repo.reload();
    ASSERT_NE(repo.byId(a.id), nullptr);
    EXPECT_EQ(repo.byId(a.id)->password, a.password);
    repo.remove(a.id);
    EXPECT_EQ(fresh.read(EmailAccountRepository::passwordName(a.id)).status, CredentialStatus::NotFound);
    repo.unload();
    setSessionDatabase(nullptr);
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

TEST(MailAccountKeyring, PasswordsGoThroughGnomeKeyring) {
    const PrivateKeyringRun run = runInPrivateKeyring(kMailKeyringInner);
    if (!run.skipReason.isEmpty()) GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_TRUE(run.finished) << "keyring test did not finish\n" << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.innerPassed) << run.output.toStdString();
}

} // namespace
} // namespace zelvora::test
