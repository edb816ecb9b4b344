#include "sync/sync_pair/peer_process.h"

#include "support/qstring_print.h"
#include "support/relay_stand_in.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Copies of one group that reach each other only through the relay stand-in.
class RelayDepartedPeers : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(relay.start(&error)) << error.toStdString();
        ASSERT_TRUE(relay.writeTrust(pem));
    }
    static bool startsWith(const QString& text, const char* prefix) { return text.startsWith(QLatin1String(prefix)); }

    // `joiner` joins `owner`'s group through the relay and is approved there.
    void join(PeerProcess& owner, PeerProcess& joiner) {
        ASSERT_TRUE(joiner.useRelayOnly(relay.endpoint(), pem)) << joiner.log().toStdString();
        const QString id = joiner.ask(QStringLiteral("id"));
        ASSERT_EQ(joiner.ask(QStringLiteral("join ") + kPairPassword), QStringLiteral("ok"));
        const QString first = joiner.askUntil(QStringLiteral("cloud"), [](const QString& s) { return s.contains(QStringLiteral("pending")); }, 120000);
        ASSERT_TRUE(first.contains(QStringLiteral("pending"))) << first.toStdString() << joiner.log().toStdString();
        ASSERT_EQ(owner.askUntilEqual(QStringLiteral("pending"), id), id) << owner.log().toStdString();
        ASSERT_EQ(owner.ask(QStringLiteral("approve")), id);
        const QString joined = joiner.askUntil(QStringLiteral("cloud"), [](const QString& s) { return s.contains(QStringLiteral("ok")); }, 120000);
        ASSERT_TRUE(joined.contains(QStringLiteral("ok"))) << joined.toStdString() << joiner.log().toStdString();
    }

    QTemporaryDir dir;
    RelayStandIn relay;
    const QString pem = dir.filePath(QStringLiteral("relay.pem"));
};

// A copy that left for good stays announced on the channel; "sync now" answers from the live
// copy without waiting for the departed one's hello limit first.
TEST_F(RelayDepartedPeers, ASyncNowAnswersFromTheLiveCopyWhileADepartedOneIsStillAsked) {
    PeerProcess a({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Desk")});
    PeerProcess b({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Laptop")});
    PeerProcess c({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Old tablet")});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    ASSERT_TRUE(c.started());
    ASSERT_TRUE(a.useRelayOnly(relay.endpoint(), pem)) << a.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok"));
    ASSERT_TRUE(a.askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                    .contains(QStringLiteral("running=1")));
    ASSERT_NO_FATAL_FAILURE(join(a, b));
    ASSERT_NO_FATAL_FAILURE(join(a, c));
    ASSERT_TRUE(c.kill());

    // One answer, the live copy's: the departed copy's exchange is still waiting for its hello.
    const QString round = a.ask(QStringLiteral("cloud"), 300000);
    EXPECT_TRUE(startsWith(round, "ok:")) << round.toStdString() << a.log().toStdString();
    EXPECT_FALSE(round.contains(u',')) << round.toStdString();
}

} // namespace
} // namespace zelvora::test
