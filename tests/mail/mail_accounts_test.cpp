/*
 * Checks how table rows become account records, how the repository divides an account between the
 * table and the credential store, and how duplicate accounts are merged. The fixture opens a new
 * database for each test and unloads the repository, because the repository and the store are
 * process-wide and outlive a single test. Tests either insert rows directly, to set up states such
 * as a clear password in the column, or go through the repository, and then compare the table, the
 * store and the loaded list. Rows inserted directly show up in that list only after a reload or a
 * merge.
 */
#include "models/app_database.h"
#include "models/email_account.h"
#include "models/synced_secret_name.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_template_repository.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class MailAccounts : public ::testing::Test {
  protected:
    void SetUp() override {
        db = openFreshSessionDatabase();
        // The fake has to be installed as the process-wide store before a test starts. With
        // another kind of store the cast gives null, and the fatal assertion stops the setup here,
        // so the test body does not run.
        store = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
        ASSERT_NE(store, nullptr);
        store->setReachable(true);
        EmailAccountRepository::instance().unload();
    }
    void TearDown() override {
        // The repository drops its accounts before the session database is taken away, so no list
        // from this test meets the next test's database.
        EmailAccountRepository::instance().unload();
        store->setReachable(true);
        setSessionDatabase(nullptr);
    }
    Database& sql() { return database().sql(); }
    // Writes past the repository: nothing moves to the store and the loaded list does not change.
    // Creating the table here lets a test add rows before any reload. Rows without a created time
    // share the same one, so tests that check the order pass their own.
    void addRow(const QString& id, const QString& address, const QString& password = {}, const QString& created = {}) {
        EmailAccountRepository::ensureTable(sql());
        sql().exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                  "incoming_host, incoming_port, outgoing_host, outgoing_port, created_at) "
                                  "VALUES (?, 'A', ?, 'u', ?, 'h', 993, 'h', 587, ?)"),
                   {id, address, password, created.isEmpty() ? QStringLiteral("2026-01-01 00:00:00") : created});
    }
    // Reads the table itself, so it also shows rows that a reload skipped.
    QStringList ids() {
        QStringList out;
        for (const QVariantMap& row : sql().query(QStringLiteral("SELECT id FROM email_accounts ORDER BY id")))
            out.append(row.value(QStringLiteral("id")).toString());
        return out;
    }
    // The password is part of the record and tests compare whole records, so a password lost on
    // the way shows up as an unequal account.
    static EmailAccount sample(const QString& id) {
        EmailAccount a;
        a.id = id;
        a.displayName = QStringLiteral("Ann");
        a.emailAddress = QStringLiteral("ann@example.org");
        a.username = QStringLiteral("ann");
        a.password = QStringLiteral("s3cret");
        a.incomingHost = QStringLiteral("imap.example.org");
        a.outgoingHost = QStringLiteral("smtp.example.org");
        return a;
    }
    std::shared_ptr<AppDatabase> db;
    FakeCredentialStore* store = nullptr;
};

TEST(MailAccountRecord, FromSqlMapDefaultsAndTypes) {
    struct Case {
        const char* name;
        QVariantMap row;
        int in, out;
        bool ssl;
    };
    const QString id = QStringLiteral("mail-1");
    // A missing or null incoming_ssl means on, and so does a stored 2; of these values only 0
    // turns it off. Missing ports become 993 and 587. A port of 70000 is beyond 65535 and becomes
    // 0 instead of the default, which keeps a bad stored value apart from a missing one.
    const Case cases[] = {
        {"no ports", {{QStringLiteral("id"), id}}, 993, 587, true},
        {"ssl 0", {{QStringLiteral("id"), id}, {QStringLiteral("incoming_ssl"), qint64(0)}}, 993, 587, false},
        {"ssl 2", {{QStringLiteral("id"), id}, {QStringLiteral("incoming_ssl"), qint64(2)}}, 993, 587, true},
        {"null ssl", {{QStringLiteral("id"), id}, {QStringLiteral("incoming_ssl"), QVariant()}}, 993, 587, true},
        {"ports", {{QStringLiteral("id"), id}, {QStringLiteral("incoming_port"), qint64(143)}, {QStringLiteral("outgoing_port"), qint64(25)}}, 143, 25, true},
        {"port out of range", {{QStringLiteral("id"), id}, {QStringLiteral("incoming_port"), qint64(70000)}}, 0, 587, true},
    };
    for (const Case& c : cases) {
        const EmailAccount a = EmailAccount::fromSqlMap(c.row);
        EXPECT_EQ(a.incomingPort, c.in) << c.name;
        EXPECT_EQ(a.outgoingPort, c.out) << c.name;
        EXPECT_EQ(a.incomingSsl, c.ssl) << c.name;
        EXPECT_EQ(a.incomingType, QStringLiteral("imap")) << c.name;
        EXPECT_EQ(a.outgoingSecurity, QStringLiteral("starttls")) << c.name;
        EXPECT_EQ(a.displayName, QString()) << c.name;
    }
    // The stored type counts, not the content: the text "993" is refused although it would parse
    // as a number.
    EXPECT_THROW(EmailAccount::fromSqlMap({{QStringLiteral("id"), id}, {QStringLiteral("incoming_port"), QStringLiteral("993")}}),
                 EmailAccountTypeError);
    EXPECT_THROW(EmailAccount::fromSqlMap({{QStringLiteral("id"), id}, {QStringLiteral("username"), qint64(5)}}),
                 EmailAccountTypeError);
    // The id has no default, so a row without one is an error and does not give an empty account.
    EXPECT_THROW(EmailAccount::fromSqlMap({}), EmailAccountTypeError);
}

TEST(MailAccountRecord, NewIdsHaveTheirFormAndDiffer) {
    // The anchors make the whole id count, and the hex part must be in lower case:
    // mail-1234567890123-00ff00ff00ff00ff would match.
    const QRegularExpression form(QStringLiteral("^mail-\\d{13}-[0-9a-f]{16}$"));
    // The two ids are made one right after the other, so a part that changes slowly could not keep
    // them apart.
    const QString a = EmailAccountRepository::newId(), b = EmailAccountRepository::newId();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST_F(MailAccounts, ByIdIsNullBeforeALoadEvenWhenTheTableHoldsTheAccount) {
    addRow(QStringLiteral("mail-a"), QStringLiteral("a@x.org"));
    // Lookup uses the loaded list alone and does not fetch a row it lacks. A null result can
    // therefore mean "not loaded" as well as "no such account", and loaded() tells the two apart.
    EXPECT_EQ(EmailAccountRepository::instance().byId(QStringLiteral("mail-a")), nullptr);
    EXPECT_FALSE(EmailAccountRepository::instance().loaded());
    EmailAccountRepository::instance().reload();
    ASSERT_NE(EmailAccountRepository::instance().byId(QStringLiteral("mail-a")), nullptr);
    EXPECT_EQ(EmailAccountRepository::instance().byId(QStringLiteral("mail-a"))->emailAddress, QStringLiteral("a@x.org"));
}

TEST_F(MailAccounts, UpsertKeepsThePasswordInTheStoreAndNeverInTheTable) {
    auto& repo = EmailAccountRepository::instance();
    repo.reload();
    // Attached after the reload and counted before the remove, so the count covers the two upserts
    // and nothing else.
    QSignalSpy written(&repo, &EmailAccountRepository::accountWritten);
    EmailAccount a = sample(QStringLiteral("mail-1"));
    repo.upsert(a);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT password FROM email_accounts WHERE id = 'mail-1'")).toString(), QString());
    // The name is built from table, column and id here and through passwordName further down. Both
    // have to lead to the same entry, or sync and the repository would look in different places.
    EXPECT_EQ(store->stored(syncSecretName(QStringLiteral("email_accounts"), QStringLiteral("password"), a.id)),
              std::optional<QString>(QStringLiteral("s3cret")));
    ASSERT_EQ(repo.accounts().size(), 1);
    EXPECT_EQ(repo.accounts().first(), a) << "the reload reads the password back from the store";

    // The id stays the same while three fields change. A field left out of the update would come
    // back with its old value and fail the whole-record comparison.
    a.password = QStringLiteral("other");
    a.incomingSsl = false;
    a.incomingPort = 143;
    repo.upsert(a);
    ASSERT_EQ(repo.accounts().size(), 1) << "a known id updates its row";
    EXPECT_EQ(repo.accounts().first(), a);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT incoming_ssl FROM email_accounts")).toInt(), 0);
    EXPECT_EQ(written.count(), 2) << "each write tells the pool";

    repo.remove(a.id);
    EXPECT_TRUE(repo.accounts().isEmpty());
    EXPECT_FALSE(store->stored(EmailAccountRepository::passwordName(a.id)).has_value()) << "remove deletes the credential";
}

TEST_F(MailAccounts, AClearPasswordFoundAtReloadMovesIntoTheStore) {
    addRow(QStringLiteral("mail-c"), QStringLiteral("c@x.org"), QStringLiteral("clear!"));
    // The reload itself does the move: the store receives the value, the column is blanked, and
    // the loaded account still carries the password.
    EmailAccountRepository::instance().reload();
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT password FROM email_accounts")).toString(), QString());
    EXPECT_EQ(store->stored(EmailAccountRepository::passwordName(QStringLiteral("mail-c"))), std::optional<QString>(QStringLiteral("clear!")));
    EXPECT_EQ(EmailAccountRepository::instance().accounts().first().password, QStringLiteral("clear!"));
    EXPECT_TRUE(EmailAccountRepository::instance().sessionOnlyPasswords().isEmpty());
}

TEST_F(MailAccounts, AStoreThatCannotKeepItIsReportedAndTheClearColumnStaysUntilOneCan) {
    store->setReachable(false);
    addRow(QStringLiteral("mail-s"), QStringLiteral("s@x.org"), QStringLiteral("pw"));
    auto& repo = EmailAccountRepository::instance();
    repo.reload();
    // The account stays usable with its password in memory, and its id is listed so that a caller
    // can tell that the store does not hold it.
    EXPECT_EQ(repo.sessionOnlyPasswords(), QStringList{QStringLiteral("mail-s")});
    EXPECT_EQ(repo.accounts().first().password, QStringLiteral("pw"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT password FROM email_accounts")).toString(), QStringLiteral("pw"))
        << "blanking it with nowhere to keep it would lose the password";
    store->setReachable(true);
    // Because the column still holds pw, this reload can try the move again. The column is blanked
    // only now that the store has taken the value.
    repo.reload();
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT password FROM email_accounts")).toString(), QString());
    EXPECT_TRUE(repo.sessionOnlyPasswords().isEmpty());
}

TEST_F(MailAccounts, ARowOfWrongTypesIsSkippedAndHidesNoOtherAccount) {
    // The created times lie one second apart, which fixes the order that the list comparison below
    // relies on.
    addRow(QStringLiteral("mail-1"), QStringLiteral("a@x.org"), {}, QStringLiteral("2026-01-01 00:00:01"));
    addRow(QStringLiteral("mail-2"), QStringLiteral("b@x.org"), {}, QStringLiteral("2026-01-01 00:00:02"));
    addRow(QStringLiteral("mail-3"), QStringLiteral("c@x.org"), {}, QStringLiteral("2026-01-01 00:00:03"));
    // SQLite keeps text that does not look like a number as text, so the reader meets a string
    // where it expects an integer.
    sql().exec(QStringLiteral("UPDATE email_accounts SET incoming_port = 'nine' WHERE id = 'mail-2'"));
    // A blob comes back as bytes and not as text, which makes this a wrong type in a second
    // column.
    sql().exec(QStringLiteral("UPDATE email_accounts SET display_name = x'00ff' WHERE id = 'mail-3'"));
    // Length is no type error: an address of 50000 characters loads like any other. As the row
    // comes after the two bad ones, it also shows that loading goes on past them.
    addRow(QStringLiteral("mail-4"), QString(50000, QLatin1Char('x')), {}, QStringLiteral("2026-01-01 00:00:04"));
    auto& repo = EmailAccountRepository::instance();
    ASSERT_NO_THROW(repo.reload());
    QStringList loaded;
    for (const EmailAccount& a : repo.accounts()) loaded.append(a.id);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("mail-1"), QStringLiteral("mail-4")}));
    EXPECT_EQ(ids().size(), 4) << "skipped rows stay stored";
}

TEST_F(MailAccounts, AccountsComeInCreationOrder) {
    // The expected order c, b, a differs from the insertion order b, a, c and from the id order a,
    // b, c, so neither of those can pass for creation order.
    addRow(QStringLiteral("mail-b"), QStringLiteral("b@x.org"), {}, QStringLiteral("2026-01-02 00:00:00"));
    addRow(QStringLiteral("mail-a"), QStringLiteral("a@x.org"), {}, QStringLiteral("2026-01-03 00:00:00"));
    addRow(QStringLiteral("mail-c"), QStringLiteral("c@x.org"), {}, QStringLiteral("2026-01-01 00:00:00"));
    EmailAccountRepository::instance().reload();
    QStringList loaded;
    for (const EmailAccount& a : EmailAccountRepository::instance().accounts()) loaded.append(a.id);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("mail-c"), QStringLiteral("mail-b"), QStringLiteral("mail-a")}));
}

TEST_F(MailAccounts, MergeFoldsDuplicatesAndMovesSignatureKeysIntoTheTemplateTable) {
    struct Row {
        const char* id;
        const char* address;
    };
    // Addresses are compared trimmed and without regard to case, so mail-b, mail-a and mail-c form
    // one group. The two spaces of mail-e count as empty, like the addresses of mail-d and mail-f.
    // Seven rows less two leave five.
    for (const Row& r : {Row{"mail-b", " Ann@Example.org "}, Row{"mail-a", "ann@example.org"}, Row{"mail-c", "ANN@example.org"},
                         Row{"mail-d", ""}, Row{"mail-e", "  "}, Row{"mail-f", ""}, Row{"mail-g", "bob@example.org"}})
        addRow(QString::fromLatin1(r.id), QString::fromLatin1(r.address));
    auto& templates = MailTemplateRepository::instance();
    // Signature keys end in the account id. The key of mail-b has no counterpart under mail-a and
    // can move there, while that of mail-c meets one that mail-a already has.
    templates.setValue(QStringLiteral("sig_new:mail-b"), QStringLiteral("B"));
    templates.setValue(QStringLiteral("sig_reply:mail-c"), QStringLiteral("C"));
    templates.setValue(QStringLiteral("sig_reply:mail-a"), QStringLiteral("A"));
    // Both the kept account and a dropped one have a password. The kept one must hold on to pa,
    // and pb must go with its account.
    store->seed(EmailAccountRepository::passwordName(QStringLiteral("mail-b")), QStringLiteral("pb"));
    store->seed(EmailAccountRepository::passwordName(QStringLiteral("mail-a")), QStringLiteral("pa"));

    EXPECT_EQ(EmailAccountRepository::instance().mergeDuplicateAccounts(), 2) << "three of one address lose two";
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("mail-a"), QStringLiteral("mail-d"), QStringLiteral("mail-e"),
                                  QStringLiteral("mail-f"), QStringLiteral("mail-g")}))
        << "the smallest id stays; empty addresses are never merged";
    EXPECT_EQ(templates.value(QStringLiteral("sig_new:mail-a")), std::optional<QString>(QStringLiteral("B")));
    EXPECT_EQ(templates.value(QStringLiteral("sig_reply:mail-a")), std::optional<QString>(QStringLiteral("A")))
        << "the kept account's choice wins";
    EXPECT_EQ(templates.value(QStringLiteral("sig_reply:mail-c")), std::optional<QString>(QStringLiteral("C")))
        << "a key that would overwrite stays where it was";
    EXPECT_FALSE(templates.value(QStringLiteral("sig_new:mail-b")).has_value());
    // The merge leaves the accounts loaded, so this lookup needs no reload before it.
    EXPECT_EQ(EmailAccountRepository::instance().byId(QStringLiteral("mail-a"))->password, QStringLiteral("pa"));
    EXPECT_FALSE(store->stored(EmailAccountRepository::passwordName(QStringLiteral("mail-b"))).has_value());
}

TEST_F(MailAccounts, RemoveKeepsTheRestAndOtherTables) {
    addRow(QStringLiteral("mail-1"), QStringLiteral("a@x.org"));
    addRow(QStringLiteral("mail-2"), QStringLiteral("b@x.org"));
    // The key names mail-1 but lives in another table. Removing the account leaves it alone,
    // unlike a merge, which moves such keys to the kept account.
    MailTemplateRepository::instance().setValue(QStringLiteral("sig_new:mail-1"), QStringLiteral("s"));
    EmailAccountRepository::instance().reload();
    EmailAccountRepository::instance().remove(QStringLiteral("mail-1"));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("mail-2")});
    EXPECT_EQ(MailTemplateRepository::instance().value(QStringLiteral("sig_new:mail-1")), std::optional<QString>(QStringLiteral("s")));
}

TEST_F(MailAccounts, TheTemplateTableIsMadeOnFirstLoadAndKeepsRows) {
    EXPECT_FALSE(sql().tableExists(QStringLiteral("mail_template_meta")));
    // Loading creates the table as a side effect and then finds it empty.
    EXPECT_TRUE(MailTemplateRepository::instance().load().isEmpty());
    EXPECT_TRUE(sql().tableExists(QStringLiteral("mail_template_meta")));
    MailTemplateRepository::instance().setValue(QStringLiteral("b"), QStringLiteral("2"));
    MailTemplateRepository::instance().setValue(QStringLiteral("a"), QStringLiteral("1"));
    // A second write to the same key replaces its row, so three writes leave two rows. An empty
    // value is still a row; it is remove that makes value() return nothing.
    MailTemplateRepository::instance().setValue(QStringLiteral("a"), QString());
    const auto rows = MailTemplateRepository::instance().load();
    ASSERT_EQ(rows.size(), 2);
    // Rows come back in key order: b was written first but stands second.
    EXPECT_EQ(rows[0], (QPair<QString, QString>{QStringLiteral("a"), QString()}));
    EXPECT_EQ(rows[1], (QPair<QString, QString>{QStringLiteral("b"), QStringLiteral("2")}));
    MailTemplateRepository::instance().remove(QStringLiteral("b"));
    EXPECT_FALSE(MailTemplateRepository::instance().value(QStringLiteral("b")).has_value());
}

} // namespace
} // namespace zelvora::test
