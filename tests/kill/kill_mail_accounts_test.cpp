/*
 * Saves mail accounts whose passwords are kept in a credential store apart from the account table,
 * and checks that a kill between the two writes never leaves an account without its password.
 * Prepare plants an old row with a clear password, write reloads the repository to move it and
 * then saves three accounts, and verify reloads and compares. Each phase opens the workspace and
 * installs the credential store before it uses the repository.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "repositories/email_account_repository.h"
#include "support/file_credential_store.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// The store is backed by a file in the child's home, so passwords written by one phase can be read
// by the next process.
void mailKillCredentials() {
    CredentialStore::setInstance(std::make_unique<FileCredentialStore>(home() + QStringLiteral("/credentials.json")));
}

// Built from the number alone, so verify can make the same account again and compare passwords.
EmailAccount mailKillAccount(int i) {
    EmailAccount a;
    a.id = QStringLiteral("mail-kill-%1").arg(i);
    a.emailAddress = QStringLiteral("k%1@example.org").arg(i);
    a.username = QStringLiteral("k%1").arg(i);
    a.password = QStringLiteral("pw-%1").arg(i);
    a.incomingHost = QStringLiteral("imap.example.org");
    return a;
}

// Accounts saved one by one while an old row's clear password moves into the store: whatever the
// kill hits, every account that is there still has its password, and none lies in the table.
TEST(KilledWrite, MailAccountsAndTheirPasswords) {
    Scenario s;
    s.name = QStringLiteral("mail-accounts");
    s.hookedKills = 12;
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("mail"));
        mailKillCredentials();
        Database& sql = database().sql();
        EmailAccountRepository::ensureTable(sql);
        // Written with plain SQL, past the repository, so that the password stays in the table's
        // own column.
        sql.exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                "incoming_host, incoming_port, outgoing_host, outgoing_port) "
                                "VALUES ('mail-old', 'Old', 'old@example.org', 'old', 'clear-pw', 'h', 993, 'h', 587)"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("mail"));
        mailKillCredentials();
        auto& repo = EmailAccountRepository::instance();
        repo.reload();
        reportStep(QStringLiteral("moved"));
        for (int i = 1; i <= 3; ++i) {
            repo.upsert(mailKillAccount(i));
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("mail"));
        mailKillCredentials();
        auto& repo = EmailAccountRepository::instance();
        // This reload also finishes a move the kill cut short, which is why the count of clear
        // passwords below must be 0 even if "moved" was never reported.
        repo.reload();
        const EmailAccount* old = repo.byId(QStringLiteral("mail-old"));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->password, QStringLiteral("clear-pw"));
        for (int i = 1; i <= 3; ++i) {
            const EmailAccount* a = repo.byId(mailKillAccount(i).id);
            // A reported account must exist. An unreported one may exist as well, if the kill came
            // after its save, but then it needs its password too.
            if (o.reported(QString::number(i))) { EXPECT_NE(a, nullptr) << i; }
            if (a) { EXPECT_EQ(a->password, mailKillAccount(i).password) << i; }
        }
        EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM email_accounts WHERE password <> ''")).toInt(), 0)
            << "the reload of this start moved any clear password";
        // A real write after the kill.
        repo.upsert(mailKillAccount(9));
        EXPECT_EQ(repo.byId(mailKillAccount(9).id)->password, mailKillAccount(9).password);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
