#include "sync/sync_pair/killed_fetch.h"

#include "support/relay_stand_in.h"

#include <QTemporaryDir>

namespace zelvora::test::killed_fetch {
namespace {

// Two running copies that know no address of each other, through the relay stand-in. The file has
// 12 MiB, the killed fetch's 4 MiB (eight chunks: it is killed at a named chunk midway), or both
// ZELVORA_RELAY_FILE_MIB (scripts/relay-big-file.sh runs them with 200).
class RelayPairFile : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(relay.start(&error)) << error.toStdString();
        ASSERT_TRUE(relay.writeTrust(pem));
        route.pair = [this](PeerProcess& a, PeerProcess& b) {
            ASSERT_TRUE(a.useRelayOnly(relay.endpoint(), pem)) << a.log().toStdString();
            ASSERT_TRUE(b.useRelayOnly(relay.endpoint(), pem)) << b.log().toStdString();
            ASSERT_EQ(a.ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok"));
            ASSERT_TRUE(a.askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                            .contains(QStringLiteral("running=1")));
            const QString bId = b.ask(QStringLiteral("id"));
            ASSERT_EQ(b.ask(QStringLiteral("join ") + kPairPassword), QStringLiteral("ok"));
            const QString first = b.askUntil(QStringLiteral("cloud"), [](const QString& s) { return startsWith(s, "pending"); }, 90000);
            ASSERT_TRUE(startsWith(first, "pending")) << first.toStdString() << b.log().toStdString();
            ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId), bId) << a.log().toStdString();
            ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
            const QString joined = b.askUntil(QStringLiteral("cloud"), [](const QString& s) { return startsWith(s, "ok"); }, 90000);
            ASSERT_TRUE(startsWith(joined, "ok")) << joined.toStdString() << b.log().toStdString();
        };
        route.startFetch = [](PeerProcess& b) { b.send(QStringLiteral("cloud")); };
        // The relay's certificate is the user's to give again.
        route.reconnect = [this](PeerProcess& b) { ASSERT_TRUE(b.useRelayOnly(relay.endpoint(), pem)) << b.log().toStdString(); };
        // A relay round fetches for a while and the next goes on; each round ends before the next.
        route.fetchUntilWhole = [](PeerProcess& b, const QString& made, QDeadlineTimer& deadline) {
            QString arrived = QStringLiteral("none");
            while (arrived != made && !deadline.hasExpired()) {
                const QString round = b.ask(QStringLiteral("cloud"), 700000);
                arrived = b.ask(QStringLiteral("sha pil ") + kFile, 300000);
                if (arrived != made && !startsWith(round, "ok")) QTest::qWait(500);
            }
            return arrived;
        };
    }

    int mib(int unset = 12) const {
        return qEnvironmentVariableIsSet("ZELVORA_RELAY_FILE_MIB") ? qEnvironmentVariableIntValue("ZELVORA_RELAY_FILE_MIB") : unset;
    }

    QTemporaryDir dir;
    RelayStandIn relay;
    const QString pem = dir.filePath(QStringLiteral("relay.pem"));
    Route route;
};

TEST_F(RelayPairFile, AMediaFileArrivesWholeThroughTheRelay) {
    PeerProcess a({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Desk")});
    PeerProcess b({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Laptop")});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    ASSERT_NO_FATAL_FAILURE(route.pair(a, b));

    const QString made = a.ask(QStringLiteral("mkfile pil ") + kFile + u' ' + QString::number(mib()), 300000);
    ASSERT_EQ(made.size(), 64) << made.toStdString() << a.log().toStdString();
    ASSERT_EQ(b.ask(QStringLiteral("sha pil ") + kFile), QStringLiteral("none"));
    ASSERT_EQ(b.ask(QStringLiteral("want pil ") + kFile), QStringLiteral("ok"));
    QDeadlineTimer deadline(std::max(300000, mib() * 6000));
    EXPECT_EQ(route.fetchUntilWhole(b, made, deadline), made) << b.log().toStdString();
    EXPECT_TRUE(b.ask(QStringLiteral("state")).contains(QStringLiteral("peers=0"))) << "nothing went over the LAN";
}

// The receiver is killed with SIGKILL while the file comes in, started again on the same home,
// and then has it whole.
TEST_F(RelayPairFile, AFetchKilledMidwayArrivesWholeAfterARestart) {
    runKilledMidway(route, mib(4));
}

} // namespace
} // namespace zelvora::test::killed_fetch
