/*
 * Runs the real service against a second user's node on loopback, to check how partner devices
 * found on the LAN are accepted, contacted and backed off. discover() feeds in a resolved DNS-SD
 * record, which makes the service start an exchange; syncAll() runs one on demand and returns its
 * results. Both share a single exchange slot, so the tests wait until syncing() is false before
 * going on. Backoff times follow the fixture's clock, while connections and time-outs run in real
 * time.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/lan/sync_discovery.h"
#include "services/sync/xid/xid.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"
#include "support/refused_port.h"
#include "sync/store/sync_store_fixture.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The store, the engine, the node and the discovery record must all carry this same id, or the
// discovered device would not match the one that answers.
const QString kXidLanBobDevice = QStringLiteral("dBOB000000001");

// The user's service on a clock the test moves, and bob, another user, whose device's node runs
// on loopback in this process and answers "/x1/" through its own engine.
class XidLan : public SyncFixture {
  protected:
    void SetUp() override {
        // Put in place before the fixture and storeKey() run, so the key is stored in the fake.
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
        SyncFixture::SetUp();
        storeKey();
        service().setClockForTests([this] { return now; });
        start();
        // The node and the engine come up asynchronously, and the tests need both.
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning() && syncService().xidEngine(); }, 10000));
        bobSide = makeStoreSide(kXidLanBobDevice);
        bob = std::make_shared<XidEngine>(bobSide.db, bobSide.store, QStringLiteral("bo.kim"), QStringLiteral("Bo"),
                                          kXidLanBobDevice, QStringLiteral("Bo's PC"));
        bobNode = std::make_unique<SyncNode>(kXidLanBobDevice, QStringLiteral("Bo's PC"), SyncCrypto::groupTag(QStringLiteral("bo.kim")),
                                             QByteArray(32, 'b'), false, bobSide.store);
        // The handler holds its own shared pointer, so the engine lives as long as the node can
        // call it, even if the fixture's pointer is reset.
        bobNode->xidHandler = [engine = bob](QString path, Json body, QString address) {
            return engine->handle(std::move(path), std::move(body), std::move(address));
        };
        // The port is known only once the node has started; the tests pass it to discover().
        bobPort = bobNode->start();
    }
    void TearDown() override {
        // The node goes first, since its handler calls the engine and both use bob's store.
        bobNode->stop();
        bobNode.reset();
        bob.reset();
        // The clock set in SetUp reads a member of this fixture, so it must be replaced before the
        // fixture is destroyed.
        service().setClockForTests([] { return QDateTime::currentMSecsSinceEpoch(); });
        SyncFixture::TearDown();
    }
    // Bob's device as DNS-SD resolves it.
    void discover(int port, const QString& group = SyncCrypto::groupTag(QStringLiteral("bo.kim"))) {
        DnsSdService s;
        s.name = QStringLiteral("Bo's PC");
        s.type = SyncDiscovery::kServiceType;
        s.addresses = {QStringLiteral("127.0.0.1")};
        s.port = port;
        // The group tag decides whether the device belongs to a partner, and d names the device.
        s.txt.insert(QStringLiteral("g"), group.toLatin1());
        s.txt.insert(QStringLiteral("d"), kXidLanBobDevice.toLatin1());
        // Differs on purpose from the service name above: the peer's name is expected to be "Bo
        // PC", so it is taken from this entry.
        s.txt.insert(QStringLiteral("n"), QByteArrayLiteral("Bo PC"));
        service().discoveryForTests().resolved(s);
    }
    // Bob's own record of the tested user, read from his database and not from ours.
    std::optional<XidPartner> bobsRow() { return Xid::partner(*bobSide.db, QStringLiteral("ann.lee")); }
    // The tests read results with value(0), which gives a default result for an empty list, so a
    // missing result fails the comparison and does not crash.
    QList<XidResult> syncAll() { return awaitTask(service().xidSyncNow(true), 60000); }

    qint64 now = 1'800'000'000'000;
    StoreSide bobSide;
    std::shared_ptr<XidEngine> bob;
    std::unique_ptr<SyncNode> bobNode;
    quint16 bobPort = 0;
};

TEST_F(XidLan, ADiscoveredPartnerDeviceCarriesTheRequestAndThenThePartnership) {
    discover(bobPort);
    EXPECT_TRUE(service().xidPeers().isEmpty()) << "no partner yet: bob's devices are not ours to talk to";

    ASSERT_EQ(awaitTask(service().xidRequest(QStringLiteral("Bo.Kim"))), std::nullopt);
    // The first discovery was dropped because bob was no partner then, so the device has to be
    // announced again after the request. The id typed as "Bo.Kim" matches the group of "bo.kim".
    discover(bobPort);
    ASSERT_EQ(service().xidPeers().size(), 1);
    EXPECT_EQ(service().xidPeers().value(kXidLanBobDevice).name, QStringLiteral("Bo PC"));
    EXPECT_TRUE(service().xidOnline(QStringLiteral("bo.kim")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bobsRow() && bobsRow()->status == u"incoming"; }, 20000))
        << "the exchange started by discovery took the request to bob";
    // Waits for the slot to be free; otherwise the exchange below could answer busy.
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().syncing(); }, 20000));

    // Accepts on bob's side only. Our side learns of it through the next exchange, after which
    // both rows must hold the same key.
    ASSERT_TRUE(bob->accept(QStringLiteral("ann.lee")));
    const QList<XidResult> results = syncAll();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().status, QStringLiteral("ok")) << results.first().detail.value_or(QString()).toStdString();
    const std::optional<XidPartner> mine = Xid::partner(*db, QStringLiteral("bo.kim"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, QStringLiteral("ok"));
    EXPECT_EQ(mine->key, bobsRow()->key);
    EXPECT_EQ(service().xidPartners().first().status, QStringLiteral("ok")) << "the picture follows";
}

TEST_F(XidLan, DevicesOfOtherGroupsAreNoPartnerDevices) {
    ASSERT_EQ(awaitTask(service().xidRequest(QStringLiteral("bo.kim"))), std::nullopt);
    // Device id, address and port are the same as in the other tests; only the group differs, so
    // it alone causes the refusal.
    discover(bobPort, SyncCrypto::groupTag(QStringLiteral("someone.else")));
    EXPECT_TRUE(service().xidPeers().isEmpty());
    EXPECT_TRUE(service().someoneOffLan()) << "the partner has no device on the LAN";
}

TEST_F(XidLan, AFailedExchangeBacksTheDeviceOffByItsKind) {
    ASSERT_EQ(awaitTask(service().xidRequest(QStringLiteral("bo.kim"))), std::nullopt);
    // A port where connections are refused, and one where nothing is ever answered.
    const RefusedPort refused;
    const quint16 refusedPort = refused.port();
    ASSERT_NE(refusedPort, 0);
    // Listens but never reads or replies: the connection succeeds, and the exchange ends only when
    // the response time runs out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Keeps the time-out case short; it has no effect on the backoff, which uses the test's clock.
    service().nodeForTests()->timing.responseMs = 300;
    service().nodeForTests()->timing.connectMs = 2000;
    struct Case {
        const char* what;
        quint16 port;
        qint64 backoffMs;
    } cases[] = {{"refused", refusedPort, 10'000}, {"a time-out", silent.serverPort(), 30'000}};
    for (const Case& c : cases) {
        discover(c.port);
        ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().syncing(); }, 20000)) << c.what;
        EXPECT_EQ(syncAll().value(0).detail, QStringLiteral("backoff")) << c.what;
        // The clock stood still during the failure, so the backoff is counted from here. After a
        // refusal, 9,999 ms is still too early and 10,001 ms is late enough; after a time-out the
        // limits are 29,999 and 30,001 ms.
        const qint64 start = now;
        now = start + c.backoffMs - 1;
        EXPECT_EQ(syncAll().value(0).detail, QStringLiteral("backoff")) << c.what;
        now = start + c.backoffMs + 1;
        const XidResult tried = syncAll().value(0);
        EXPECT_EQ(tried.status, QStringLiteral("error")) << c.what;
        EXPECT_NE(tried.detail, QStringLiteral("backoff")) << c.what;
        // The retry failed as well and started a new backoff; a minute takes the clock past it
        // before the next case.
        now += 60'000;
    }
}

TEST_F(XidLan, ABusyAnswerLeavesNoBackoff) {
    ASSERT_EQ(awaitTask(service().xidRequest(QStringLiteral("bo.kim"))), std::nullopt);
    discover(bobPort);
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().syncing(); }, 20000));
    // An own device that takes the connection and never answers keeps the one exchange slot.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Long enough for the slot to be seen as taken and for the call below to meet it, yet it ends
    // by itself within the waiting time.
    service().nodeForTests()->timing.responseMs = 2000;
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), silent.serverPort()});
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().syncing(); }, 20000));
    EXPECT_EQ(syncAll().value(0).detail, QStringLiteral("busy"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().syncing(); }, 20000));
    // The clock has not moved since the busy answer, so a backoff set by it would still apply
    // here. The status is pending because bob has not accepted in this test.
    const XidResult after = syncAll().value(0);
    EXPECT_EQ(after.status, QStringLiteral("pending")) << after.detail.value_or(QString()).toStdString();
}

} // namespace
} // namespace zelvora::test
