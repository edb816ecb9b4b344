#include "sync/relay/sync_cloud_fixture.h"

#include <QFile>

namespace zelvora::test {
namespace {

// A file that cannot be opened reads as empty bytes, so a missing file shows up as a failed
// comparison with the expected content.
QByteArray cloudFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SyncCloudExchangeTest : public SyncCloudTest {};

TEST_F(SyncCloudExchangeTest, TwoDevicesConvergeThroughTheRelayWithFilesWhenThePolicyAllows) {
    CloudSide a = device(kA);
    // B starts with an empty role, so the "member" found after the exchange can only have come
    // from it.
    CloudSide b = device(kB, QString());
    ASSERT_TRUE(a.cloud->running && b.cloud->running);

    // A announces first and finds nobody on the channel; B announces second and finds A. Swapping
    // the two calls would swap the expectations.
    const RelayPeers fromA = awaitTask(a.cloud->announceAll(), 30000);
    ASSERT_EQ(fromA.size(), 1);
    EXPECT_EQ(fromA.first().first, a.cloud->tag());
    EXPECT_TRUE(fromA.first().second.isEmpty());
    const RelayPeers fromB = awaitTask(b.cloud->announceAll(), 30000);
    ASSERT_EQ(fromB.size(), 1);
    EXPECT_EQ(fromB.first().second, QStringList{a.relayId()});

    a.side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann'), ('c2', 'Bo')"));
    writeFile(a.side->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"), "receipt one");
    // The row names the file in A's own folder. That path is of no use on B, so the exchange has
    // to rewrite it as well as carry the file.
    a.side->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES ('f1', ?)"),
                       {QStringLiteral("[\"%1/r1.jpg\"]").arg(a.side->filesOf(QStringLiteral("receipts")))});
    b.side->sql().exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key, note, ts) VALUES ('h1', 'rest', 5)"));

    SyncViaOptions options;
    // The caller turns the policy into this option. SetUp chose "cell_all", so files may travel
    // here and r.files is expected to be 1.
    options.skipFiles = !NetPolicy::filesAllowedOnCloud();
    const SyncPeerResult r = viaRelay(b, a, options);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_EQ(r.deviceId, kA);
    EXPECT_EQ(r.peerName, QStringLiteral("name-") + kA);
    // Two contacts and one finance entry come from A, and one note goes from B. The bounds are
    // lower limits, which leaves room for other rows the exchange carries.
    EXPECT_GE(r.pulled, 3);
    EXPECT_GE(r.pushed, 1);
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(cloudFileBytes(b.side->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg")),
              QByteArray("receipt one"));
    EXPECT_EQ(b.side->store->meta(QStringLiteral("role")), QStringLiteral("member"));
    for (const QString& t : {QStringLiteral("contacts"), QStringLiteral("holy_day_notes"), QStringLiteral("sync_members")})
        EXPECT_EQ(rowsOf(*a.side, t), rowsOf(*b.side, t)) << t.toStdString();
    // The receipt row names the file where it now lies on B.
    EXPECT_TRUE(b.side->text(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'f1'"))
                    .contains(b.side->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg")));
    // B asked and A's node answered, so only A's counter may have moved.
    EXPECT_GT(a.cloud->served, 3);
    EXPECT_EQ(b.cloud->served, 0);

    // And the other way round: A's client asks B's node.
    b.side->sql().exec(QStringLiteral("UPDATE contacts SET display_name = 'Ann Lee' WHERE id = 'c1'"));
    // This time the row already exists on A, so the change must replace its value and not merely
    // add a row.
    const SyncPeerResult back = viaRelay(a, b);
    ASSERT_EQ(back.status, QStringLiteral("ok")) << back.note.value_or(QString()).toStdString();
    EXPECT_EQ(back.deviceId, kB);
    EXPECT_EQ(a.side->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), QStringLiteral("Ann Lee"));
    EXPECT_GT(b.cloud->served, 0);
    // No request may be left waiting for a reply on either side once both exchanges are over.
    EXPECT_EQ(a.cloud->_waitingCount(), 0);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

TEST_F(SyncCloudExchangeTest, OnMeteredDataInCellTextFilesWaitAndChangesTravel) {
    // Replaces the "cell_all" of SetUp. With the probe reporting no Wi-Fi, this mode keeps the
    // relay enabled but forbids files; TearDown removes the probe again.
    NetPolicy::setMode(QStringLiteral("cell_text"));
    NetPolicy::setWifiProbeForTests([] { return false; });
    ASSERT_TRUE(SyncCloud::enabled());
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    writeFile(a.side->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"), "receipt one");
    a.side->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES ('f1', ?)"),
                       {QStringLiteral("[\"%1/r1.jpg\"]").arg(a.side->filesOf(QStringLiteral("receipts")))});

    SyncViaOptions options;
    options.skipFiles = !NetPolicy::filesAllowedOnCloud();
    EXPECT_TRUE(options.skipFiles);
    const SyncPeerResult r = viaRelay(b, a, options);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_EQ(r.files, 0);
    // The row arrives without its file, and B records the one absent file in sync_files_missing.
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM finance_entries")), 1);
    EXPECT_FALSE(QFile::exists(b.side->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg")));
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 1);
    for (const RelayStandIn::Message& m : std::as_const(relay.sent)) EXPECT_FALSE(m.body.contains(QStringLiteral("receipt one")));
}

TEST_F(SyncCloudExchangeTest, ThePeersLanAnswersComeThroughUnchanged) {
    // Approval needed: "pending" over the relay as over the LAN, then "ok" once approved.
    {
        CloudSide a = device(kA, QStringLiteral("owner"), true);
        CloudSide b = device(kB, QString());
        // The LAN attempt runs first and serves as the measure: the relay attempt must give the
        // same status, device and name.
        const SyncPeerResult lan = syncPair(*b.side, *a.side);
        const SyncPeerResult tunnelled = viaRelay(b, a);
        EXPECT_EQ(lan.status, QStringLiteral("pending"));
        EXPECT_EQ(tunnelled.status, lan.status);
        EXPECT_EQ(tunnelled.deviceId, lan.deviceId);
        EXPECT_EQ(tunnelled.peerName, lan.peerName);
        EXPECT_TRUE(a.node().pending.contains(kB));
        // A pending answer must not make B a member; its role stays empty until A approves and B
        // asks again.
        EXPECT_EQ(b.side->store->meta(QStringLiteral("role")), QString());
        a.node().approve(kB);
        EXPECT_EQ(viaRelay(b, a).status, QStringLiteral("ok"));
        EXPECT_EQ(b.side->store->meta(QStringLiteral("role")), QStringLiteral("member"));
    }
    // Another group key on B's node, the same channel: "badpass" as over the LAN, after an auth
    // whose confirmation is refused.
    {
        CloudSide a = device(kA);
        // Only the node gets the other group key. The relay client keeps A's key, so both are on
        // one channel and the refusal comes from A's node, not from a message that cannot be
        // opened.
        CloudSide b = device(kB, QStringLiteral("owner"), false, groupKeyB(), groupKeyA());
        const QString before = stateOf(*a.side);
        const SyncPeerResult lan = syncPair(*b.side, *a.side);
        // Read after the LAN attempt, so the two requests expected below are those of the relay
        // attempt alone.
        const int servedBefore = a.cloud->served;
        const SyncPeerResult tunnelled = viaRelay(b, a);
        EXPECT_EQ(lan.status, QStringLiteral("badpass"));
        EXPECT_EQ(tunnelled.status, QStringLiteral("badpass"));
        EXPECT_EQ(tunnelled.deviceId, kA);
        EXPECT_EQ(a.cloud->served, servedBefore + 2);
        // The state was taken before both attempts, so this shows that neither of them changed A.
        EXPECT_EQ(stateOf(*a.side), before);
    }
}

TEST_F(SyncCloudExchangeTest, RefusalsAndFailuresOfTheNodeArriveAsHttpStatuses) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    SyncTransport transport = b.cloud->postTo(a.relayId());
    try {
        // Reaching the line after this call means the refusal got lost. Just SyncHttpFailure is
        // caught, so an exception of another type fails the test too.
        awaitTask(transport(QStringLiteral("/v1/nothing"), Json::object()), 60000);
        ADD_FAILURE() << "a refused request must fail";
    } catch (const SyncHttpFailure& e) {
        EXPECT_EQ(e.status, 403);
        EXPECT_STREQ(e.what(), "HTTP 403");
    }
    // A refused request still counts as served, since the node did answer it.
    EXPECT_EQ(a.cloud->served, 1);

    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is then kept in the task and comes out when the task is awaited, instead of
    // leaving the call to serve itself.
    a.cloud->serve = [](QString, Json) -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("no node running");
        co_return std::nullopt;
    };
    try {
        awaitTask(transport(QStringLiteral("/v1/hello"), Json::object()), 60000);
        ADD_FAILURE() << "a failed serve must fail";
    } catch (const SyncHttpFailure& e) {
        EXPECT_EQ(e.status, 500);
        // The caller learns the status only; the text "no node running" stays on A.
        EXPECT_STREQ(e.what(), "HTTP 500");
    }
    // Still 1 from the refused request: a serve that throws is not counted.
    EXPECT_EQ(a.cloud->served, 1);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

TEST_F(SyncCloudExchangeTest, AStoppedOrNeverStartedClientAnnouncesNothingAndSendsNothing) {
    // Built with makeNode and makeCloud because device() would start the client at once.
    auto a = makeNode(kA);
    auto cloud = makeCloud(*a);
    EXPECT_TRUE(awaitTask(cloud->announceAll()).isEmpty());
    EXPECT_THROW(awaitTask(cloud->postTo(QStringLiteral("cXXXXXXXXXXXXXXXXXXXXXXXX"))(QStringLiteral("/v1/hello"), Json::object())),
                 std::runtime_error);
    // The start has to succeed, or the next check would repeat the never started case instead of
    // testing a stopped client.
    ASSERT_TRUE(awaitTask(cloud->start(), 30000));
    cloud->stop();
    EXPECT_TRUE(awaitTask(cloud->announceAll()).isEmpty());
    EXPECT_EQ(relay.count(QStringLiteral("/v1/send")), 0);
    EXPECT_EQ(relay.count(QStringLiteral("/v1/group/announce")), 0);
}

TEST_F(SyncCloudExchangeTest, ExtraChannelsAreAnnouncedAfterTheOwnAndCarryTheirOwnKey) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    const QByteArray pairKey(32, 'p');
    const QString xid = SyncCloud::xidTag(pairKey, QStringLiteral("ann.lee"), QStringLiteral("bo.kim"));
    // Both sides must set the same tag with the same key, as neither tells the other about the
    // channel.
    a.cloud->setExtraChannels({{xid, pairKey}});
    b.cloud->setExtraChannels({{xid, pairKey}});
    // The result is not needed; A only has to be on both channels before B announces.
    awaitTask(a.cloud->announceAll(), 30000);
    const RelayPeers peers = awaitTask(b.cloud->announceAll(), 30000);
    ASSERT_EQ(peers.size(), 2);
    EXPECT_EQ(peers[0].first, b.cloud->tag());
    EXPECT_EQ(peers[1].first, xid);
    EXPECT_EQ(peers[1].second, QStringList{a.relayId()});

    // A request on the partner channel is served and answered on it.
    SyncTransport transport = b.cloud->postTo(a.relayId(), xid);
    // The failure is expected and is itself the answer: A's node refuses the path and the status
    // travels back. The counter below confirms that the request reached A.
    EXPECT_THROW(awaitTask(transport(QStringLiteral("/x1/hello"), Json::object()), 60000), SyncHttpFailure);
    EXPECT_EQ(a.cloud->served, 1);
    bool sawChannel = false;
    // The channel tag stands outside the sealed part of a message, in "c", so it can be read here
    // without a key.
    for (const RelayStandIn::Message& m : std::as_const(relay.sent))
        sawChannel = sawChannel || Json::parse(m.body.toStdString())["c"] == xid.toStdString();
    EXPECT_TRUE(sawChannel);

    // Replacing the extra channels drops the old one from the announcements.
    a.cloud->setExtraChannels({});
    const RelayPeers left = awaitTask(a.cloud->announceAll(), 30000);
    EXPECT_EQ(left.size(), 1);
}

} // namespace
} // namespace zelvora::test
