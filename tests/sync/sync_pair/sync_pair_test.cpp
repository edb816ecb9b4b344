#include "sync/sync_pair/sync_pair_fixture.h"

#include "support/qstring_print.h"
#include "support/relay_stand_in.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

TEST_F(SyncPair, AJoinedDeviceWaitsForApprovalThenChangesTravelBothWays) {
    pair();
    ASSERT_EQ(a->ask(QStringLiteral("put from-a 1")), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("put from-b 2")), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("get from-a"), QStringLiteral("1")), QStringLiteral("1")) << b->log().toStdString();
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("get from-b"), QStringLiteral("2")), QStringLiteral("2")) << a->log().toStdString();
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("member ") + bId, QStringLiteral("ok")), QStringLiteral("ok"));
    // A learnt B from B's own contact: no address was typed on A.
    EXPECT_TRUE(a->ask(QStringLiteral("state")).contains(QStringLiteral("peers=1")));
}

// The library designated for sync on one device arrives on the other through the package the
// rounds carry: the folder is made there and the book imported into it; a book of a folder kept
// out of sync stays home.
TEST_F(SyncPair, ADesignatedFolderArrivesWithItsBookInTheOtherLibrary) {
    pair();
    const QString shared = a->ask(QStringLiteral("folder Shared"));
    const QString home = a->ask(QStringLiteral("folder Private"));
    ASSERT_NE(shared, QStringLiteral("none"));
    ASSERT_NE(a->ask(QStringLiteral("book ") + shared + QStringLiteral(" Gift")).toLongLong(), 0);
    ASSERT_NE(a->ask(QStringLiteral("book ") + home + QStringLiteral(" Diary")).toLongLong(), 0);
    ASSERT_EQ(a->ask(QStringLiteral("designate ") + shared), QStringLiteral("ok")) << a->log().toStdString();
    const auto arrived = [](const QString& library) { return library.contains(QStringLiteral("Gift@Shared")); };
    const QString library = b->askUntil(QStringLiteral("library"), arrived, 120000);
    EXPECT_TRUE(arrived(library)) << library.toStdString() << b->log().toStdString();
    EXPECT_FALSE(library.contains(QStringLiteral("Diary")));
}

TEST_F(SyncPair, ARevokedDeviceIsRefusedUntilItIsReallowed) {
    pair();
    ASSERT_EQ(a->ask(QStringLiteral("revoke ") + bId), QStringLiteral("ok"));
    ASSERT_EQ(a->ask(QStringLiteral("member ") + bId), QStringLiteral("revoked"));
    // B's own exchanges are refused by A from now on.
    ASSERT_EQ(b->ask(QStringLiteral("put after-revoke 1")), QStringLiteral("ok"));
    const QString refused = b->askUntil(QStringLiteral("sync"), [](const QString& s) { return s.startsWith(QStringLiteral("revoked")); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("revoked"))) << refused.toStdString() << b->log().toStdString();
    EXPECT_EQ(a->ask(QStringLiteral("get after-revoke")), QStringLiteral("none"));
    // A does not exchange with B either.
    EXPECT_TRUE(a->ask(QStringLiteral("sync")).startsWith(QStringLiteral("revoked")));

    ASSERT_EQ(a->ask(QStringLiteral("reallow ") + bId), QStringLiteral("ok"));
    // Re-allowed it is no longer refused; it is a member again once its own round comes back,
    // which on a quick tick may already have happened.
    const QString reallowed = a->ask(QStringLiteral("member ") + bId);
    EXPECT_TRUE(reallowed == u"left" || reallowed == u"ok") << reallowed.toStdString();
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("member ") + bId, QStringLiteral("ok")), QStringLiteral("ok")) << a->log().toStdString();
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("get after-revoke"), QStringLiteral("1")), QStringLiteral("1"))
        << "what B wrote while refused arrives now";
}

TEST_F(SyncPair, APausedDeviceTakesNothingUntilItGoesOn) {
    pair();
    ASSERT_EQ(b->ask(QStringLiteral("pause 1")), QStringLiteral("ok"));
    EXPECT_TRUE(b->ask(QStringLiteral("state")).contains(QStringLiteral("running=0")));
    ASSERT_EQ(a->ask(QStringLiteral("put while-paused 1")), QStringLiteral("ok"));
    const QString tried = a->ask(QStringLiteral("sync"));
    EXPECT_TRUE(tried.startsWith(QStringLiteral("error"))) << tried.toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("get while-paused")), QStringLiteral("none"));

    ASSERT_EQ(b->ask(QStringLiteral("pause 0")), QStringLiteral("ok"));
    ASSERT_TRUE(pairRunning(b->askUntil(QStringLiteral("state"), pairRunning)));
    // The stop forgot the peers; without DNS-SD the user types the address again.
    EXPECT_EQ(b->ask(QStringLiteral("connect 127.0.0.1:") + aPort), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("get while-paused"), QStringLiteral("1"), 90000), QStringLiteral("1"))
        << b->log().toStdString();
}

TEST_F(SyncPair, LeavingTellsTheOthersAndForgetsTheKey) {
    pair();
    ASSERT_EQ(b->ask(QStringLiteral("leave")), QStringLiteral("ok"));
    EXPECT_TRUE(b->ask(QStringLiteral("state")).contains(QStringLiteral("configured=0")));
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("member ") + bId, QStringLiteral("left")), QStringLiteral("left"));
}

TEST_F(SyncPair, AWorkspaceSwitchRebindsTheNodeToTheNewDatabase) {
    pair();
    ASSERT_EQ(b->ask(QStringLiteral("put kept 1")), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("switch other")), QStringLiteral("ok"));
    // The new workspace is not in the group yet: the node runs for it as for a joining device.
    const QString state = b->askUntil(QStringLiteral("state"), [](const QString& s) {
        return s.startsWith(QStringLiteral("role= ")) && s.contains(QStringLiteral("running=1"));
    });
    EXPECT_TRUE(state.startsWith(QStringLiteral("role= "))) << state.toStdString() << b->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("get kept")), QStringLiteral("none")) << "the row belongs to the first workspace";
    EXPECT_TRUE(b->ask(QStringLiteral("state")).contains(QStringLiteral("peers=0"))) << "the old node's peers are gone";
}

TEST_F(SyncPair, WithAllSyncOffTheRelayPairsAndConvergesTheTwo) {
    QTemporaryDir dir;
    RelayStandIn relay;
    QString error;
    ASSERT_TRUE(relay.start(&error)) << error.toStdString();
    const QString pem = dir.filePath(QStringLiteral("relay.pem"));
    ASSERT_TRUE(relay.writeTrust(pem));
    for (PeerProcess* p : {a.get(), b.get()}) ASSERT_TRUE(p->useRelayOnly(relay.endpoint(), pem)) << p->log().toStdString();
    ASSERT_EQ(a->ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok"));
    ASSERT_TRUE(pairRunning(a->askUntil(QStringLiteral("state"), pairRunning)));
    bId = b->ask(QStringLiteral("id"));
    ASSERT_EQ(b->ask(QStringLiteral("join ") + kPairPassword), QStringLiteral("ok"));
    // No address is known on either side: B meets A through the relay alone.
    const QString first = b->askUntil(QStringLiteral("cloud"), [](const QString& s) { return s.startsWith(QStringLiteral("pending")); }, 90000);
    ASSERT_TRUE(first.startsWith(QStringLiteral("pending"))) << first.toStdString() << b->log().toStdString();
    ASSERT_EQ(a->askUntilEqual(QStringLiteral("pending"), bId), bId) << a->log().toStdString();
    ASSERT_EQ(a->ask(QStringLiteral("approve")), bId);
    ASSERT_EQ(a->ask(QStringLiteral("put relayed-a 1")), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("put relayed-b 2")), QStringLiteral("ok"));
    const QString done = b->askUntil(QStringLiteral("cloud"), [](const QString& s) { return s.startsWith(QStringLiteral("ok")); }, 90000);
    ASSERT_TRUE(done.startsWith(QStringLiteral("ok"))) << done.toStdString() << b->log().toStdString();
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("get relayed-a"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("get relayed-b"), QStringLiteral("2")), QStringLiteral("2"));
    EXPECT_TRUE(b->ask(QStringLiteral("state")).startsWith(QStringLiteral("role=member")));
    EXPECT_TRUE(b->ask(QStringLiteral("state")).contains(QStringLiteral("peers=0"))) << "nothing went over the LAN";
}

} // namespace
} // namespace zelvora::test
