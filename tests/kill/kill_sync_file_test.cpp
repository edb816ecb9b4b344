/*
 * Kills the transfer of one large file between two devices that both live in the test process and
 * talk over the loopback address. The prepare step gives the holder the file and the fetcher a row
 * saying it is missing; the write step runs one exchange. The verify step checks the file against
 * that row and, where the row is still there, runs a second exchange that has to finish the job.
 * Each device keeps its state in its own folder, which is reopened in every step.
 */
#include "support/kill_harness.h"
#include "support/patterned_bytes.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/store/sync_store.h"
#include "support/await_task.h"
#include "sync/store/sync_store_fixture.h"
#include "util/crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::kill {
namespace {

const QString kFetcher = QStringLiteral("dFETCHFETCHFE");
const QString kHolder = QStringLiteral("dHOLDHOLDHOLD");
const QString kFileName = QStringLiteral("big.bin");
// Sixteen chunks and a piece, so kills land between chunks, after the rename and around the rows.
constexpr qint64 kFileBytes = 16 * SyncNode::kChunkBytes + 4321;

QByteArray fileBytes() { return patternedBytes(kFileBytes, 0); }

// One device of the pair, in its own folder of the prepared home.
struct FileSide {
    // The store works on this database's connection. Members are destroyed in reverse order, so
    // the store lets go before the database does.
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    QString receipts;
    qint64 count(const QString& sql, const QVariantList& args = {}) { return db->sql().scalar(sql, args).toLongLong(); }
};

FileSide openSide(const QString& device) {
    FileSide side;
    const QString folder = home() + QStringLiteral("/device-") + device;
    side.receipts = folder + QStringLiteral("/files/receipts");
    QDir().mkpath(side.receipts);
    side.db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*side.db);
    createKeeperTables(side.db->sql());
    // A separate copy for the callback to capture by value: the store keeps the callback after
    // this function has returned, when a reference to the local side could dangle.
    const QString receipts = side.receipts;
    side.store = std::make_shared<SyncStore>(side.db->connection(), [receipts](const QString& kind) -> std::optional<QString> {
        if (kind != u"receipts") return std::nullopt;
        return receipts;
    });
    // Comes last, when the tables it works with have been created.
    side.store->install(device);
    return side;
}

// Both devices get the same group tag and the same key, which makes them members of one group;
// only the device id differs.
std::unique_ptr<SyncNode> nodeOf(FileSide& side, const QString& device) {
    return std::make_unique<SyncNode>(device, device, SyncCrypto::groupTag(QStringLiteral("kill.user")),
                                      QByteArray(32, 'k'), false, side.store);
}

// The holder and both nodes live only for this one exchange. The server has to stay in scope until
// the awaited sync has ended, while the fetcher belongs to the caller, who goes on to query its
// database.
SyncPeerResult fetchFromHolder(FileSide& fetcher) {
    FileSide holder = openSide(kHolder);
    auto server = nodeOf(holder, kHolder);
    const quint16 port = server->start();
    auto client = nodeOf(fetcher, kFetcher);
    return awaitTask(client->syncWith(QStringLiteral("127.0.0.1"), port), 60000);
}

// Matches names such as "big.bin.part" or "big.bin.x.part", hidden ones included, so a partial
// file cannot escape the check by its attributes.
QStringList partsIn(const QString& folder) {
    return QDir(folder).entryList({kFileName + QStringLiteral(".*part")}, QDir::Files | QDir::Hidden | QDir::System);
}

TEST(KilledWrite, SyncFileFetch) {
    Scenario s;
    s.name = QStringLiteral("sync_file_fetch");
    s.prepare = [] {
        startApp();
        FileSide holder = openSide(kHolder);
        holder.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        writeFile(holder.receipts + u'/' + kFileName, fileBytes());
        FileSide fetcher = openSide(kFetcher);
        fetcher.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        fetcher.db->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('marker', 'kept')"));
        // This row is what makes the fetcher ask for the file; without it the exchange would have
        // nothing to fetch and r.files would not be 1.
        fetcher.store->addMissingFile(QStringLiteral("receipts"), kFileName);
    };
    s.write = [] {
        startApp();
        FileSide fetcher = openSide(kFetcher);
        const SyncPeerResult r = fetchFromHolder(fetcher);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
        ASSERT_EQ(r.files, 1);
        reportStep(QStringLiteral("fetched"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        FileSide fetcher = openSide(kFetcher);
        EXPECT_EQ(fetcher.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'marker'")), 1);
        const QString target = fetcher.receipts + u'/' + kFileName;
        // The expected bytes are generated again from the same pattern, and comparing hashes keeps
        // a failure message short where the raw bytes would fill megabytes.
        const QByteArray whole = crypto::sha256(fileBytes());
        const auto readTarget = [&] {
            QFile f(target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const qint64 wanted =
            fetcher.count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE name = ?"), {kFileName});
        // Under its real name a file is whole, whenever the fetch was killed.
        if (QFileInfo::exists(target)) {
            EXPECT_EQ(QFileInfo(target).size(), kFileBytes);
            EXPECT_EQ(crypto::sha256(readTarget()), whole);
        }
        // The row goes only once the file is in place.
        if (wanted == 0) {
            EXPECT_TRUE(QFileInfo::exists(target));
        }
        if (o.completed || o.reported(QStringLiteral("fetched"))) {
            EXPECT_EQ(wanted, 0);
        }
        if (wanted > 0) {
            // Still wanted: the next exchange fetches it again, and what a killed fetch left goes.
            const SyncPeerResult again = fetchFromHolder(fetcher);
            // The assertion stops here on a failed exchange, since the checks after it only make
            // sense once the file has been fetched again.
            ASSERT_EQ(again.status, QStringLiteral("ok")) << again.note.value_or(QString()).toStdString();
            EXPECT_EQ(again.files, 1);
            EXPECT_EQ(crypto::sha256(readTarget()), whole);
            EXPECT_EQ(fetcher.count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0);
            // Partial files are looked for only after a second exchange, as it is that exchange
            // which clears them.
            EXPECT_TRUE(partsIn(fetcher.receipts).isEmpty()) << partsIn(fetcher.receipts).join(u',').toStdString();
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
