/*
 * Kills a process in the middle of a sync pull and checks that the stored cursor does not run
 * ahead of the data it stands for. One scenario pulls 1000 contacts over loopback from a second
 * device opened in the same process; the other applies a page of mail accounts whose passwords go
 * to a credential store outside the database. Devices live in folders under home(), so write and
 * verify reopen what prepare made. Verify compares the cursor with what arrived, then brings in
 * the rest and expects the full result.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "models/synced_secret_name.h"
#include "platform/credential_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/store/sync_store.h"
#include "support/await_task.h"
#include "support/file_credential_store.h"
#include "sync/store/sync_store_fixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::kill {
namespace {

const QString kPuller = QStringLiteral("dPULLPULLPULL");
const QString kSource = QStringLiteral("dSRCESRCESRCE");
// Four pages of the default size and a piece, so kills land between pages and inside them.
constexpr int kContacts = 1000;

struct PullSide {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    qint64 count(const QString& sql, const QVariantList& args = {}) { return db->sql().scalar(sql, args).toLongLong(); }
};

// The folder follows from the device id alone, so opening the same id again, even in a later
// process, finds the earlier data. The tables are created before install runs on the same
// connection. The store's callback answers nullopt whatever it is asked.
PullSide openPullSide(const QString& device) {
    PullSide side;
    const QString folder = home() + QStringLiteral("/device-") + device;
    side.db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*side.db);
    createKeeperTables(side.db->sql());
    side.store = std::make_shared<SyncStore>(side.db->connection(), [](const QString&) { return std::optional<QString>(); });
    side.store->install(device);
    return side;
}

// Both ends are built here with the same group tag and the same 32-byte key, so they differ only
// in device id and store.
std::unique_ptr<SyncNode> pullNodeOf(PullSide& side, const QString& device) {
    return std::make_unique<SyncNode>(device, device, SyncCrypto::groupTag(QStringLiteral("kill.user")),
                                      QByteArray(32, 'k'), false, side.store);
}

// The source is open only for the length of this call. Its node starts first because syncWith
// needs the port that start() returns, and client, declared last, is destroyed before the server
// and the source it talks to.
SyncPeerResult pullFromSource(PullSide& puller) {
    PullSide source = openPullSide(kSource);
    auto server = pullNodeOf(source, kSource);
    const quint16 port = server->start();
    auto client = pullNodeOf(puller, kPuller);
    return awaitTask(client->syncWith(QStringLiteral("127.0.0.1"), port), 60000);
}

// The stored cursor of the puller for the source, whatever epoch it was stored under.
qint64 cursorForSource(PullSide& puller) {
    // COALESCE turns "no cursor yet" into 0. The two conditions match the bare device id and the
    // id followed by # and a suffix, and MAX takes the furthest cursor among them.
    return puller.count(QStringLiteral("SELECT COALESCE(MAX(recv_seq), 0) FROM sync_cursors WHERE peer = ? OR peer LIKE ?"),
                        {kSource, kSource + QStringLiteral("#%")});
}

TEST(KilledWrite, SyncPullOfPages) {
    Scenario s;
    s.name = QStringLiteral("sync_pull_pages");
    s.prepare = [] {
        startApp();
        PullSide source = openPullSide(kSource);
        source.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        source.db->sql().transaction([&] {
            for (int i = 0; i < kContacts; ++i)
                source.db->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES (?, ?)"),
                                      {QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i)});
        });
        PullSide puller = openPullSide(kPuller);
        puller.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        puller.db->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('marker', 'kept')"));
    };
    s.write = [] {
        startApp();
        PullSide puller = openPullSide(kPuller);
        const SyncPeerResult r = pullFromSource(puller);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
        reportStep(QStringLiteral("pulled"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        PullSide puller = openPullSide(kPuller);
        EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'marker'")), 1);
        // Every change at or below the stored cursor is here: a cut pull never skips a page.
        const qint64 cursor = cursorForSource(puller);
        {
            // Opened in a block of its own so that this handle is gone before pullFromSource opens
            // the same device again. Contacts above the cursor may already be present without
            // harm; what fails is one missing at or below it.
            PullSide source = openPullSide(kSource);
            const QList<QVariantMap> below = source.db->sql().query(
                QStringLiteral("SELECT rid FROM sync_changes WHERE tbl = 'contacts' AND seq <= ?"), {cursor});
            for (const QVariantMap& row : below) {
                const QString rid = row.value(QStringLiteral("rid")).toString();
                EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = ?"), {rid}), 1)
                    << "cursor " << cursor << " passed " << rid.toStdString();
            }
        }
        // The marker is the puller's own row, so it is left out and the count can be compared with
        // 1000.
        const qint64 pulled = puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id <> 'marker'"));
        if (o.completed || o.reported(QStringLiteral("pulled"))) {
            EXPECT_EQ(pulled, kContacts);
        }
        // The next exchange goes on from the cursor and brings the rest.
        const SyncPeerResult again = pullFromSource(puller);
        ASSERT_EQ(again.status, QStringLiteral("ok")) << again.note.value_or(QString()).toStdString();
        EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id <> 'marker'")), kContacts);
        // The second pull may leave the cursor where it was, if the first had finished, but must
        // not move it back.
        EXPECT_GE(cursorForSource(puller), cursor);
    };
    run(s);
}

// A page of mail accounts whose passwords travel in it: the passwords go to the credential store,
// which no transaction covers, so the page's cursor moves only after they are kept.
constexpr int kAccounts = 6;
constexpr qint64 kPageEnd = 42;

// The store is backed by a file in home(), so a later process can look up the passwords a killed
// one had kept. It replaces the shared instance, and each phase does this before it opens the
// puller.
void pullKillCredentials() {
    CredentialStore::setInstance(std::make_unique<FileCredentialStore>(home() + QStringLiteral("/credentials.json")));
}

// Prepare, write and verify each call this on the same database, hence IF NOT EXISTS.
PullSide openAccountPuller() {
    PullSide puller = openPullSide(kPuller);
    puller.db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS email_accounts (id TEXT PRIMARY KEY, "
                                         "email_address TEXT NOT NULL DEFAULT '', password TEXT NOT NULL DEFAULT '')"));
    return puller;
}

// Builds an identical page at each call, with ids acct-0 to acct-5 and times 1000 to 1005, so
// applying it again in verify is a true repeat of the one that was cut.
QList<SyncChange> accountPage() {
    QList<SyncChange> page;
    for (int i = 0; i < kAccounts; ++i) {
        const QString id = QStringLiteral("acct-%1").arg(i);
        page << makeChange(QStringLiteral("email_accounts"), id, QStringLiteral("u"), 1000 + i, kSource,
                           nlohmann::ordered_json{{"id", id.toStdString()},
                                                  {"email_address", QStringLiteral("a%1@example.org").arg(i).toStdString()},
                                                  {"password", QStringLiteral("pw-%1").arg(i).toStdString()}});
    }
    return page;
}

// The name is made from table, column and row id, so the password of row 3 is looked up by
// email_accounts, password and acct-3.
QString storedPassword(int i) {
    return CredentialStore::instance()
        .read(syncSecretName(QStringLiteral("email_accounts"), QStringLiteral("password"), QStringLiteral("acct-%1").arg(i)))
        .value;
}

TEST(KilledWrite, SyncPullOfAPageWithSecrets) {
    Scenario s;
    s.name = QStringLiteral("sync_pull_secrets");
    s.prepare = [] {
        startApp();
        pullKillCredentials();
        PullSide puller = openAccountPuller();
        puller.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        puller.db->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('marker', 'kept')"));
    };
    s.write = [] {
        startApp();
        pullKillCredentials();
        PullSide puller = openAccountPuller();
        // The cursor step is handed over together with the page, so it is apply that orders the
        // two: passwords kept first, cursor moved to 42 after.
        const SyncApplyResult r = awaitTask(puller.store->apply(accountPage(), true, SyncCursorStep{kSource, kPageEnd}));
        ASSERT_EQ(r.applied, kAccounts);
        reportStep(QStringLiteral("applied"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        pullKillCredentials();
        PullSide puller = openAccountPuller();
        EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'marker'")), 1);
        const qint64 cursor = cursorForSource(puller);
        // Past the page only with every password kept: the next pull would not bring them again.
        if (cursor >= kPageEnd) {
            for (int i = 0; i < kAccounts; ++i) EXPECT_EQ(storedPassword(i), QStringLiteral("pw-%1").arg(i)) << i;
        }
        if (o.completed || o.reported(QStringLiteral("applied"))) {
            EXPECT_EQ(cursor, kPageEnd);
        }
        // The pull again brings the page from its cursor: the accounts already there keep theirs,
        // and what was cut is kept now.
        if (cursor < kPageEnd) awaitTask(puller.store->apply(accountPage(), true, SyncCursorStep{kSource, kPageEnd}));
        EXPECT_EQ(cursorForSource(puller), kPageEnd);
        // Counting empty password cells checks two things at once: all six accounts are there, and
        // none has its password in the table.
        EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM email_accounts WHERE password = ''")), kAccounts)
            << "a password was stored in the table";
        for (int i = 0; i < kAccounts; ++i) EXPECT_EQ(storedPassword(i), QStringLiteral("pw-%1").arg(i)) << i;
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
