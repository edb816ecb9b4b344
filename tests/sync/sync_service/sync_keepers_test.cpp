/*
 * Checks the classes that own the synced tables: that they create and upgrade those tables, merge
 * duplicate mail accounts and reload when synced rows arrive. Table set-up runs repeatedly, so it
 * must accept tables that are already there, with or without their later columns. After an apply
 * the service passes the names of the touched tables on, and each owner answers with its changed
 * signal, which the last test counts.
 */
#include "sync/sync/sync_fixture.h"

#include "repositories/biz_repository.h"
#include "repositories/contact_map_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "support/qstring_print.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Keepers = SyncFixture;

TEST_F(Keepers, TheTableSetUpMakesEveryKeepersTablesAndIsSafeToRepeat) {
    awaitTask(service().ensureAllTables(), 30000);
    awaitTask(service().ensureAllTables(), 30000);
    for (const char* table : {"app_lists", "contacts", "contact_groups", "contact_group_members", "community_events",
                              "holy_day_notes", "email_accounts", "biz_settings", "finance_entries", "mkt_campaigns",
                              "mkt_channels", "mkt_activities", "agenda_docs", "contact_maps", "kqz_ids", "xid_partners"})
        EXPECT_TRUE(sql().tableExists(QString::fromLatin1(table))) << table;
    // A table can exist and still lack columns that were added to it later, so these are checked
    // by name.
    const QStringList contactColumns = sql().columnNames(QStringLiteral("contacts"));
    for (const char* column : {"english_name", "photo_path", "kakao_id", "card_path"})
        EXPECT_TRUE(contactColumns.contains(QString::fromLatin1(column))) << column;
    EXPECT_TRUE(sql().columnNames(QStringLiteral("finance_entries")).contains(QStringLiteral("series_id")));
}

// The table is made first in a shorter form, with a row in it. Creating it only if missing would
// leave it as it is, so the set-up has to add the columns itself and fill the old row with
// defaults: "[]" for the receipts and an empty series id. The second call must notice that they
// are there, since SQLite refuses to add a column twice.
TEST_F(Keepers, AnOlderFinanceTableGetsItsLaterColumnsOnce) {
    sql().exec(QStringLiteral("CREATE TABLE finance_entries (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', "
                              "fund_account TEXT NOT NULL DEFAULT '')"));
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date) VALUES ('fin1', '2026-03-01')"));
    BizRepository::ensureTables(sql());
    BizRepository::ensureTables(sql());
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'fin1'")).toString(), QStringLiteral("[]"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT series_id FROM finance_entries WHERE id = 'fin1'")).toString(), QString());
}

TEST_F(Keepers, DuplicateMailAccountsMergeIntoTheFirstById) {
    EmailAccountRepository::ensureTable(sql());
    // The account set-up above is not relied on for this table, so the test makes it by hand.
    sql().exec(QStringLiteral("CREATE TABLE mail_template_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"));
    const auto add = [this](const char* id, const char* address) {
        sql().exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                  "incoming_host, incoming_port, outgoing_host, outgoing_port) VALUES (?, 'A', ?, 'u', '', 'h', 993, 'h', 587)"),
                   {QString::fromLatin1(id), QString::fromLatin1(address)});
    };
    add("acc-b", " Ann@Example.org ");
    add("acc-a", "ann@example.org");
    add("acc-c", "ann@example.org");
    add("acc-d", "");
    add("acc-e", "bob@example.org");
    // Signature choices move along with the merged account. acc-a has no "sig_new" entry and takes
    // over the "B" of acc-b, but it has its own "sig_reply", so the "C" of acc-c is not used.
    sql().exec(QStringLiteral("INSERT INTO mail_template_meta (key, value) VALUES ('sig_new:acc-b', 'B'), ('sig_reply:acc-c', 'C'), "
                              "('sig_reply:acc-a', 'A')"));
    QSignalSpy changed(&EmailAccountRepository::instance(), &EmailAccountRepository::changed);
    EXPECT_EQ(EmailAccountRepository::instance().mergeDuplicateAccounts(), 2);
    EXPECT_EQ(changed.count(), 1) << "merging reloads once";
    QStringList ids;
    for (const QVariantMap& row : sql().query(QStringLiteral("SELECT id FROM email_accounts ORDER BY id")))
        ids.append(row.value(QStringLiteral("id")).toString());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("acc-a"), QStringLiteral("acc-d"), QStringLiteral("acc-e")}));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT value FROM mail_template_meta WHERE key = 'sig_new:acc-a'")).toString(), QStringLiteral("B"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT value FROM mail_template_meta WHERE key = 'sig_reply:acc-a'")).toString(), QStringLiteral("A"))
        << "a kept signature choice is not overwritten";
    EXPECT_EQ(EmailAccountRepository::instance().mergeDuplicateAccounts(), 0);
    EXPECT_EQ(changed.count(), 1) << "nothing merged: no reload";
}

// The tables are created first, so that the owners have something to read when they reload.
TEST_F(Keepers, AnApplyReloadsTheOwnersOfItsTables) {
    awaitTask(service().ensureAllTables(), 30000);
    struct Case {
        QStringList tables;
        int contacts, contactMaps, mail, biz;
    };
    // A touched contact map reloads the contacts as well as the maps, and "_files" counts as a
    // contact table. In the sixth case the single business reload comes from biz_settings;
    // app_lists has no owner among these four. agenda_docs reloads none of them.
    const Case cases[] = {
        {{QStringLiteral("contact_maps")}, 1, 1, 0, 0},
        {{QStringLiteral("contact_groups")}, 1, 0, 0, 0},
        {{QStringLiteral("_files")}, 1, 0, 0, 0},
        {{QStringLiteral("email_accounts")}, 0, 0, 1, 0},
        {{QStringLiteral("finance_entries")}, 0, 0, 0, 1},
        {{QStringLiteral("biz_settings"), QStringLiteral("app_lists")}, 0, 0, 0, 1},
        {{QStringLiteral("agenda_docs")}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // New spies for each case start their counts at zero.
        QSignalSpy contacts(&ContactRepository::instance(), &ContactRepository::changed);
        QSignalSpy maps(&ContactMapRepository::instance(), &ContactMapRepository::changed);
        QSignalSpy mail(&EmailAccountRepository::instance(), &EmailAccountRepository::changed);
        QSignalSpy biz(&BizRepository::instance(), &BizRepository::changed);
        service().afterApplied(QSet<QString>(c.tables.begin(), c.tables.end()));
        const std::string what = c.tables.join(u',').toStdString();
        // The counts are read right after the call without waiting, so the owners have to reload
        // and signal within afterApplied itself.
        EXPECT_EQ(contacts.count(), c.contacts) << what;
        EXPECT_EQ(maps.count(), c.contactMaps) << what;
        EXPECT_EQ(mail.count(), c.mail) << what;
        EXPECT_EQ(biz.count(), c.biz) << what;
    }
}

} // namespace
} // namespace zelvora::test
