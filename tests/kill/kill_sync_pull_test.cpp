#include "support/kill_harness.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/store/sync_store.h"
#include "support/await_task.h"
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

std::unique_ptr<SyncNode> pullNodeOf(PullSide& side, const QString& device) {
    return std::make_unique<SyncNode>(device, device, SyncCrypto::groupTag(QStringLiteral("kill.user")),
                                      QByteArray(32, 'k'), false, side.store);
}

SyncPeerResult pullFromSource(PullSide& puller) {
    PullSide source = openPullSide(kSource);
    auto server = pullNodeOf(source, kSource);
    const quint16 port = server->start();
    auto client = pullNodeOf(puller, kPuller);
    return awaitTask(client->syncWith(QStringLiteral("127.0.0.1"), port), 60000);
}

// The stored cursor of the puller for the source, whatever epoch it was stored under.
qint64 cursorForSource(PullSide& puller) {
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
            PullSide source = openPullSide(kSource);
            const QList<QVariantMap> below = source.db->sql().query(
                QStringLiteral("SELECT rid FROM sync_changes WHERE tbl = 'contacts' AND seq <= ?"), {cursor});
            for (const QVariantMap& row : below) {
                const QString rid = row.value(QStringLiteral("rid")).toString();
                EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = ?"), {rid}), 1)
                    << "cursor " << cursor << " passed " << rid.toStdString();
            }
        }
        const qint64 pulled = puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id <> 'marker'"));
        if (o.completed || o.reported(QStringLiteral("pulled"))) {
            EXPECT_EQ(pulled, kContacts);
        }
        // The next exchange goes on from the cursor and brings the rest.
        const SyncPeerResult again = pullFromSource(puller);
        ASSERT_EQ(again.status, QStringLiteral("ok")) << again.note.value_or(QString()).toStdString();
        EXPECT_EQ(puller.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id <> 'marker'")), kContacts);
        EXPECT_GE(cursorForSource(puller), cursor);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
