/*
 * Follows a mail password from one device's credential store into another's by way of a sync page.
 * Each side has a database of its own, but the credential store is one process-wide instance, so
 * the test swaps it before it acts as the next device. The page read from the first side is
 * applied to a second with the flag true and to a third with it false, and a hand-built change
 * brings a fourth side a password in clear.
 */
#include "sync/store/sync_store_fixture.h"

#include "repositories/email_account_repository.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"
#include "util/iso_time.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Creates the mail table before install runs, so the store is set up on a database that already
// has it.
StoreSide mailStoreSide(const QString& device) {
    StoreSide side = makeStoreSide(device, false);
    EmailAccountRepository::ensureTable(side.sql());
    side.store->install(device);
    return side;
}

TEST(MailAccountSync, APeersPasswordArrivesInTheKeyringAndTheColumnStaysEmpty) {
    // The raw pointer is taken before ownership moves into setInstance, and aCreds is used only
    // while this store is the installed one.
    auto aOwn = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* aCreds = aOwn.get();
    CredentialStore::setInstance(std::move(aOwn));
    StoreSide a = mailStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = mailStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    StoreSide c = mailStoreSide(QStringLiteral("dCCCCCCCCCCCC"));
    const QString name = EmailAccountRepository::passwordName(QStringLiteral("mail-1"));
    a.sql().exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                "incoming_host, incoming_port, outgoing_host, outgoing_port) "
                                "VALUES ('mail-1', 'Ann', 'ann@x.org', 'ann', '', 'imap.x.org', 993, 'smtp.x.org', 587)"));
    aCreds->seed(name, QStringLiteral("peer-secret"));

    SyncPageOptions sealed;
    sealed.withSecrets = true;
    sealed.limit = 10000;
    // The row's password column is empty, so peer-secret can reach the page only from the store.
    // The page therefore has to be read before the next store is installed.
    const QList<SyncChange> page = a.store->changesSince(0, sealed).changes;

    auto bOwn = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* bCreds = bOwn.get();
    CredentialStore::setInstance(std::move(bOwn));
    const SyncApplyResult r = b.store->applyNow(page, true);
    EXPECT_GE(r.applied, 1);
    EXPECT_EQ(bCreds->stored(name), std::optional<QString>(QStringLiteral("peer-secret")));
    // The two bars side by side in mail-1||ann are the empty password between the id and the
    // username.
    EXPECT_EQ(sqliteCli(b.db->path(), QStringLiteral("SELECT id || '|' || password || '|' || username FROM email_accounts")),
              QStringLiteral("mail-1||ann"));

    // Another group's page carries no password and leaves the keyring alone.
    auto cOwn = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* cCreds = cOwn.get();
    CredentialStore::setInstance(std::move(cOwn));
    c.store->applyNow(page, false);
    EXPECT_TRUE(cCreds->storedNames().isEmpty());
    EXPECT_EQ(sqliteCli(c.db->path(), QStringLiteral("SELECT password FROM email_accounts")), QString());

    // A clear password in an incoming row (an older peer) goes to the keyring, not the table.
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
    auto* dCreds = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
    StoreSide d = mailStoreSide(QStringLiteral("dDDDDDDDDDDDD"));
    d.store->applyNow({makeChange(QStringLiteral("email_accounts"), QStringLiteral("mail-2"), QStringLiteral("u"), nowMs(),
                                  QStringLiteral("dAAAAAAAAAAAA"),
                                  nlohmann::ordered_json{{"id", "mail-2"}, {"display_name", "B"}, {"email_address", "b@x.org"},
                                                         {"username", "b"}, {"password", "in-clear"}, {"incoming_host", "h"},
                                                         {"incoming_port", 993}, {"outgoing_host", "h"}, {"outgoing_port", 587}})},
                      true);
    EXPECT_EQ(dCreds->stored(EmailAccountRepository::passwordName(QStringLiteral("mail-2"))),
              std::optional<QString>(QStringLiteral("in-clear")));
    EXPECT_EQ(sqliteCli(d.db->path(), QStringLiteral("SELECT password FROM email_accounts WHERE id = 'mail-2'")), QString());
    // Replaces the store that holds in-clear, so later tests do not find that entry.
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

} // namespace
} // namespace zelvora::test
