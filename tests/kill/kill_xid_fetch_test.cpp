/*
 * Kills a process while one user's device fetches a package file from a partner's device, then
 * checks that the file is either absent under its final name or complete. Owner and fetcher are
 * separate device folders opened in one process, and the same scenario runs twice: once with the
 * owner's engine called directly, once through a node on loopback. Prepare links the two as
 * partners, gives the package to the owner and records it as missing at the fetcher. Verify weighs
 * three things against each other, the target file, the partial copy and the missing-file row, and
 * repeats the fetch if the row is still there.
 */
#include "support/kill_harness.h"
#include "support/patterned_bytes.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "support/await_task.h"
#include "support/file_credential_store.h"
#include "sync/store/sync_store_fixture.h"
#include "util/crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::kill {
namespace {

using Json = nlohmann::ordered_json;

const QString kXOwnerDev = QStringLiteral("dXOWNXOWNXOWN");
const QString kXFetchDev = QStringLiteral("dXGETXGETXGET");
// Twelve chunks and a piece: kills land between chunks and around the rename. The fetch asks for
// chunks of 32 KiB, as a relay round asks for its own size, so the package is small.
constexpr qint64 kXChunk = 32 << 10;
// The build stops here if the engine's limits ever move past this chunk size, instead of the tests
// running with a size the engine does not take.
static_assert(kXChunk >= XidEngine::kMinChunk && kXChunk <= XidEngine::kMaxChunk);
// 12 * 32768 + 777 = 393,993 bytes, so the last chunk is a short one.
constexpr qint64 kXPkgBytes = 12 * kXChunk + 777;
const QByteArray kXPairKey(32, 'x');

QByteArray xPkgBytes() { return patternedBytes(kXPkgBytes, 0); }

// One user's device in its own folder of the prepared home, sharing folder fB with the other.
struct XSide {
    QString pkgs;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<XidEngine> engine;
    qint64 count(const QString& sql) { return db->sql().scalar(sql).toLongLong(); }
};

// Opens or reopens a device by its id. Both sides use one credentials file, so opening the second
// side in the same process replaces the shared store with one on the same path.
XSide openXSide(const QString& device, const QString& user) {
    CredentialStore::setInstance(std::make_unique<FileCredentialStore>(home() + QStringLiteral("/credentials.json")));
    XSide side;
    const QString folder = home() + QStringLiteral("/device-") + device;
    side.pkgs = folder + QStringLiteral("/files/kqz_pkgs");
    QDir().mkpath(side.pkgs);
    side.db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*side.db);
    Xid::install(*side.db);
    createKeeperTables(side.db->sql());
    // The callback captures this copy rather than side, since side is returned to the caller and a
    // reference into it could dangle.
    const QString pkgs = side.pkgs;
    side.store = std::make_shared<SyncStore>(side.db->connection(), [pkgs](const QString& kind) -> std::optional<QString> {
        if (kind != u"kqz_pkgs") return std::nullopt;
        return pkgs;
    });
    side.store->install(device);
    side.engine = std::make_unique<XidEngine>(side.db, side.store, user, user, device, device);
    return side;
}

// Run once on each side with the other user's name. Both get the same pair key, and owns is true
// for the owner and false for the fetcher. The folder and book rows place b1 inside the shared
// folder fB on both devices.
void xPartners(XSide& side, const QString& other, bool owns) {
    XidPartnerWrite w;
    w.status = QStringLiteral("ok");
    w.key = QString::fromLatin1(kXPairKey.toBase64());
    w.myPub = QString::fromLatin1(QByteArray(32, 'm').toBase64());
    w.theirPub = QString::fromLatin1(QByteArray(32, 't').toBase64());
    Xid::putPartner(*side.db, other, w);
    Xid::putShare(*side.db, QStringLiteral("fB"), owns, other, {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    side.db->sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_folders (uid, root_uid) VALUES ('fB', 'fB')"));
    side.db->sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_books (uid, folder_uid) VALUES ('b1', 'fB')"));
}

// Path and body are taken by value, so they live in the coroutine's own frame across the co_await;
// owner is a bare pointer and must outlive the task. An engine that gives no answer becomes a 403
// failure for the fetcher.
QCoro::Task<Json> xServe(XidEngine* owner, QString path, Json body) {
    std::optional<Json> answer = co_await owner->handle(std::move(path), std::move(body), QStringLiteral("10.0.0.7"));
    if (!answer) throw SyncHttpFailure(QStringLiteral("HTTP 403"), 403);
    co_return *answer;
}

// One exchange of the fetcher with the owner's engine, in this process.
XidResult xFetch(XSide& fetcher) {
    // The owner is a local here, and the callback keeps only a pointer to its engine. That holds
    // because awaitTask waits for the exchange before the function returns.
    XSide owner = openXSide(kXOwnerDev, QStringLiteral("bo.kim"));
    XidEngine* engine = owner.engine.get();
    XidSyncOptions options;
    options.fileChunk = kXChunk;
    return awaitTask(fetcher.engine->syncVia([engine](QString path, Json body) { return xServe(engine, std::move(path), std::move(body)); },
                                             QStringLiteral("bo.kim"), options),
                     60000);
}

// The same exchange with the owner's engine behind a node on loopback, as a partner device on the
// local network is reached: the chunks then come on connections of the fetch's own.
XidResult xFetchOverLan(XSide& fetcher) {
    XSide owner = openXSide(kXOwnerDev, QStringLiteral("bo.kim"));
    XidEngine* engine = owner.engine.get();
    SyncNode ownerNode(kXOwnerDev, kXOwnerDev, SyncCrypto::groupTag(QStringLiteral("bo.kim")), QByteArray(32, 'g'), false,
                       owner.store);
    // Set before start(), so the first request to arrive already finds its handler.
    ownerNode.xidHandler = [engine](QString path, Json body, QString address) {
        return engine->handle(std::move(path), std::move(body), std::move(address));
    };
    const quint16 port = ownerNode.start();
    // This node is not started: the fetcher only borrows its httpPost and its timing. Tag and key
    // differ from the owner's, as the two nodes stand for different users.
    SyncNode fetcherNode(kXFetchDev, kXFetchDev, SyncCrypto::groupTag(QStringLiteral("ann.lee")), QByteArray(32, 'h'), false,
                         fetcher.store);
    XidSyncOptions options;
    options.fileChunk = kXChunk;
    options.lan = XidLanAddress{QStringLiteral("127.0.0.1"), port, fetcherNode.timing};
    return awaitTask(fetcher.engine->syncVia(fetcherNode.httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"),
                                             options),
                     60000);
}

// The fetch function is a parameter so that write and the repeat in verify go by the same route.
void partnerFetchScenario(const QString& name, XidResult (*fetch)(XSide&)) {
    Scenario s;
    s.name = name;
    s.prepare = [] {
        startApp();
        XSide owner = openXSide(kXOwnerDev, QStringLiteral("bo.kim"));
        xPartners(owner, QStringLiteral("ann.lee"), true);
        QFile pkg(owner.pkgs + QStringLiteral("/b1.qrvpkg"));
        ASSERT_TRUE(pkg.open(QIODevice::WriteOnly));
        pkg.write(xPkgBytes());
        XSide fetcher = openXSide(kXFetchDev, QStringLiteral("ann.lee"));
        xPartners(fetcher, QStringLiteral("bo.kim"), false);
        fetcher.db->sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES ('marker', 'kept')"));
        // With this row the fetcher knows that it lacks the package. Verify later reads the same
        // table to tell whether the fetch was still open.
        fetcher.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg"));
    };
    s.write = [fetch] {
        startApp();
        XSide fetcher = openXSide(kXFetchDev, QStringLiteral("ann.lee"));
        const XidResult r = fetch(fetcher);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.detail.value_or(QString()).toStdString();
        ASSERT_EQ(r.files, 1);
        reportStep(QStringLiteral("fetched"));
    };
    s.verify = [fetch](const Outcome& o) {
        startApp();
        XSide fetcher = openXSide(kXFetchDev, QStringLiteral("ann.lee"));
        EXPECT_EQ(fetcher.count(QStringLiteral("SELECT COUNT(*) FROM community_events WHERE id = 'marker'")), 1);
        const QString target = fetcher.pkgs + QStringLiteral("/b1.qrvpkg");
        const QByteArray whole = crypto::sha256(xPkgBytes());
        // An unreadable file gives empty bytes, whose hash differs from the package's, so the
        // comparison fails rather than being skipped.
        const auto readTarget = [&] {
            QFile f(target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const qint64 wanted = fetcher.count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE name = 'b1.qrvpkg'"));
        // Under its own name a package is whole, whenever the fetch was killed.
        if (QFileInfo::exists(target)) { EXPECT_EQ(crypto::sha256(readTarget()), whole); }
        // The missing row may go only once the package is in place. The reverse, a whole package
        // with its row still there, is accepted, since a kill can fall between the two.
        if (wanted == 0) { EXPECT_TRUE(QFileInfo::exists(target)); }
        if (o.completed || o.reported(QStringLiteral("fetched"))) { EXPECT_EQ(wanted, 0); }
        // A partial copy is never longer than the package; the next exchange resumes it.
        const QFileInfo part(target + QStringLiteral(".xpart"));
        if (part.exists()) { EXPECT_LE(part.size(), kXPkgBytes); }
        if (wanted > 0) {
            const XidResult again = fetch(fetcher);
            ASSERT_EQ(again.status, QStringLiteral("ok")) << again.detail.value_or(QString()).toStdString();
            EXPECT_EQ(again.files, 1);
            EXPECT_EQ(crypto::sha256(readTarget()), whole);
            // Asks the disk again by path: part is a QFileInfo from before the second fetch and
            // may answer from its cache.
            EXPECT_FALSE(QFileInfo::exists(part.filePath()));
        }
    };
    run(s);
}

TEST(KilledWrite, PartnerPackageFetch) { partnerFetchScenario(QStringLiteral("xid_package_fetch"), xFetch); }

TEST(KilledWrite, PartnerPackageFetchOverTheLan) {
    partnerFetchScenario(QStringLiteral("xid_package_fetch_lan"), xFetchOverLan);
}

} // namespace
} // namespace zelvora::test::kill
