#include "sync/sync_pair/peer_process.h"

#include "support/qstring_print.h"
#include "support/relay_stand_in.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

const QString kId = QStringLiteral("ann.lee");
const QString kPassword = QStringLiteral("seven blue hills");

bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix));
}

// Two running copies of the program that know no address of each other pair through the relay
// stand-in, and a media file made on one arrives whole on the other. The file has 12 MiB, or
// ZELVORA_RELAY_FILE_MIB (scripts/relay-big-file.sh runs it with 200).
TEST(RelayPairFile, AMediaFileArrivesWholeThroughTheRelay) {
    const int mib = qEnvironmentVariableIsSet("ZELVORA_RELAY_FILE_MIB") ? qEnvironmentVariableIntValue("ZELVORA_RELAY_FILE_MIB") : 12;
    ASSERT_GT(mib, 0);
    QTemporaryDir dir;
    RelayStandIn relay;
    QString error;
    ASSERT_TRUE(relay.start(&error)) << error.toStdString();
    const QString pem = dir.filePath(QStringLiteral("relay.pem"));
    ASSERT_TRUE(relay.writeTrust(pem));
    PeerProcess a({QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Desk")});
    PeerProcess b({QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Laptop")});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    for (PeerProcess* p : {&a, &b}) {
        ASSERT_EQ(p->ask(QStringLiteral("edit 0")), QStringLiteral("ok"));
        ASSERT_EQ(p->ask(QStringLiteral("all 0")), QStringLiteral("ok"));
        ASSERT_EQ(p->ask(QStringLiteral("relay ") + relay.endpoint() + u' ' + pem), QStringLiteral("ok"));
    }
    ASSERT_EQ(a.ask(QStringLiteral("create ") + kPassword), QStringLiteral("ok"));
    ASSERT_TRUE(a.askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                    .contains(QStringLiteral("running=1")));
    const QString bId = b.ask(QStringLiteral("id"));
    ASSERT_EQ(b.ask(QStringLiteral("join ") + kPassword), QStringLiteral("ok"));
    const QString first = b.askUntil(QStringLiteral("cloud"), [](const QString& s) { return startsWith(s, "pending"); }, 90000);
    ASSERT_TRUE(startsWith(first, "pending")) << first.toStdString() << b.log().toStdString();
    ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId), bId) << a.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
    const QString joined = b.askUntil(QStringLiteral("cloud"), [](const QString& s) { return startsWith(s, "ok"); }, 90000);
    ASSERT_TRUE(startsWith(joined, "ok")) << joined.toStdString() << b.log().toStdString();

    const QString made = a.ask(QStringLiteral("mkfile pil big.bin ") + QString::number(mib), 300000);
    ASSERT_EQ(made.size(), 64) << made.toStdString() << a.log().toStdString();
    ASSERT_EQ(b.ask(QStringLiteral("sha pil big.bin")), QStringLiteral("none"));
    ASSERT_EQ(b.ask(QStringLiteral("want pil big.bin")), QStringLiteral("ok"));
    // A relay round fetches for a while and the next goes on; each round ends before the next.
    QDeadlineTimer deadline(std::max(300000, mib * 6000));
    QString arrived = QStringLiteral("none");
    while (arrived != made && !deadline.hasExpired()) {
        const QString round = b.ask(QStringLiteral("cloud"), 700000);
        arrived = b.ask(QStringLiteral("sha pil big.bin"), 300000);
        if (arrived != made && !startsWith(round, "ok")) QTest::qWait(500);
    }
    EXPECT_EQ(arrived, made) << b.log().toStdString();
    EXPECT_TRUE(b.ask(QStringLiteral("state")).contains(QStringLiteral("peers=0"))) << "nothing went over the LAN";
}

} // namespace
} // namespace zelvora::test
