#include "sync/relay/sync_cloud_fixture.h"

#include <QNetworkReply>
#include <QPointer>

namespace zelvora::test {
namespace {

class SyncCloudLifetimeTest : public SyncCloudTest {};

// Takes the exchange's result once it ends, whenever that is.
QCoro::Task<> keepResult(QCoro::Task<SyncPeerResult> exchange, std::optional<SyncPeerResult>* out) {
    *out = co_await std::move(exchange);
}

TEST_F(SyncCloudLifetimeTest, AClientGoneWhileAPollAwaitsTheRelayLeavesNoPostOrReplyBehind) {
    useStoppedClock();
    const int before = SyncCloud::_postsLive();
    CloudSide a = device(kA);
    ASSERT_EQ(SyncCloud::_postsLive(), before);
    relay.silent.insert(QStringLiteral("/v1/inbox"));
    ASSERT_TRUE(a.cloud->_pollIfDue());
    ASSERT_EQ(SyncCloud::_postsLive(), before + 1);
    const QList<QNetworkReply*> replies = a.cloud->findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);
    const QPointer<QNetworkReply> reply(replies.first());

    a.cloud.reset();
    // Ended inside the deletion, not on some later turn that a closing program never gives.
    EXPECT_EQ(SyncCloud::_postsLive(), before);
    EXPECT_TRUE(reply.isNull());
}

TEST_F(SyncCloudLifetimeTest, AnExchangeThroughAClientThatGoesEndsInItsDeletion) {
    useStoppedClock();
    const int before = SyncCloud::_postsLive();
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    // The hello is sent and waits for a reply that never comes: A does not poll.
    std::optional<SyncPeerResult> result;
    auto exchange = keepResult(b.node().syncVia(b.cloud->postTo(a.relayId())), &result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.sent.size() == 1 && b.cloud->_work == 0; }, 30000));
    ASSERT_EQ(b.cloud->_waitingCount(), 1);
    ASSERT_FALSE(result);

    b.cloud.reset();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, QStringLiteral("error"));
    EXPECT_EQ(result->note, QStringLiteral("cloud client stopped"));
    EXPECT_EQ(SyncCloud::_postsLive(), before);
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM sync_members")), 0);
}

} // namespace
} // namespace zelvora::test
