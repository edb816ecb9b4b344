#include "sync/sync_pair/killed_fetch.h"

namespace zelvora::test::killed_fetch {
namespace {

// Over the LAN. The file has 4 MiB (eight chunks: it is killed at a named chunk midway), or
// ZELVORA_LAN_FILE_MIB (scripts/lan-big-file.sh runs it with 200).
TEST(LanPairFile, AFetchKilledMidwayArrivesWholeAfterARestart) {
    const int mib = qEnvironmentVariableIsSet("ZELVORA_LAN_FILE_MIB") ? qEnvironmentVariableIntValue("ZELVORA_LAN_FILE_MIB") : 4;
    QString aPort;
    Route lan;
    lan.pair = [&aPort](PeerProcess& a, PeerProcess& b) {
        ASSERT_EQ(a.ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
        ASSERT_EQ(b.ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
        ASSERT_EQ(a.ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok")) << a.log().toStdString();
        ASSERT_TRUE(a.askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                        .contains(QStringLiteral("running=1")));
        aPort = a.ask(QStringLiteral("port"));
        const QString bId = b.ask(QStringLiteral("id"));
        ASSERT_EQ(b.ask(QStringLiteral("join ") + kPairPassword), QStringLiteral("ok")) << b.log().toStdString();
        ASSERT_EQ(b.ask(QStringLiteral("connect 127.0.0.1:") + aPort), QStringLiteral("pending")) << b.log().toStdString();
        ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId), bId) << a.log().toStdString();
        ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
    };
    // B's own edit rounds with A fetch the file.
    lan.startFetch = [](PeerProcess&) {};
    // The restart forgot A's address, which a user types again without DNS-SD.
    lan.reconnect = [&aPort](PeerProcess& b) {
        EXPECT_EQ(b.ask(QStringLiteral("connect 127.0.0.1:") + aPort, 300000), QStringLiteral("ok")) << b.log().toStdString();
    };
    lan.fetchUntilWhole = [](PeerProcess& b, const QString& made, QDeadlineTimer& deadline) {
        return b.askUntilEqual(QStringLiteral("sha pil ") + kFile, made, int(std::max<qint64>(60000, deadline.remainingTime())));
    };
    runKilledMidway(lan, mib);
}

} // namespace
} // namespace zelvora::test::killed_fetch
