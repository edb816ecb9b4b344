#include "sync/sync_pair/peer_process.h"

#include "services/sync/lan/sync_node.h"
#include "support/qstring_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::lan_file {
namespace {

const QString kId = QStringLiteral("ann.lee");
const QString kPassword = QStringLiteral("seven blue hills");
const QString kFile = QStringLiteral("big.bin");

bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix));
}

QFileInfoList partsIn(const QString& folder) {
    return QDir(folder).entryInfoList({kFile + QStringLiteral(".*part")}, QDir::Files | QDir::Hidden | QDir::System);
}

qint64 partBytes(const QString& folder) {
    qint64 most = 0;
    for (const QFileInfo& part : partsIn(folder)) most = std::max(most, part.size());
    return most;
}

QStringList laptopArguments(const QString& home) {
    return {QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Laptop"), QStringLiteral("--home"), home};
}

// Two running copies paired over the LAN; the receiver of a large media file is killed with SIGKILL
// while the file comes in, started again on the same home, and then has the file whole. The file
// has 24 MiB, or ZELVORA_LAN_FILE_MIB (scripts/lan-big-file.sh runs it with 200).
TEST(LanPairFile, AFetchKilledMidwayArrivesWholeAfterARestart) {
    const int mib = qEnvironmentVariableIsSet("ZELVORA_LAN_FILE_MIB") ? qEnvironmentVariableIntValue("ZELVORA_LAN_FILE_MIB") : 24;
    ASSERT_GE(mib, 4);
    const qint64 chunks = qint64(mib) * 1024 * 1024 / SyncNode::kChunkBytes;
    QTemporaryDir homes;
    const QString laptopHome = homes.filePath(QStringLiteral("laptop"));

    PeerProcess a({QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Desk")});
    // The test kills the receiver once part of the file is in; should the transfer outrun it, the
    // copy kills itself with SIGKILL two chunks before the end, so the kill always lands midway.
    QProcessEnvironment killLate;
    killLate.insert(QStringLiteral("ZELVORA_KILL_AT"), QStringLiteral("sync.file_chunk:%1").arg(chunks - 2));
    auto b = std::make_unique<PeerProcess>(laptopArguments(laptopHome), killLate);
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b->started());
    ASSERT_EQ(a.ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));

    ASSERT_EQ(a.ask(QStringLiteral("create ") + kPassword), QStringLiteral("ok")) << a.log().toStdString();
    ASSERT_TRUE(a.askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                    .contains(QStringLiteral("running=1")));
    const QString aPort = a.ask(QStringLiteral("port"));
    const QString bId = b->ask(QStringLiteral("id"));
    ASSERT_EQ(b->ask(QStringLiteral("join ") + kPassword), QStringLiteral("ok")) << b->log().toStdString();
    ASSERT_EQ(b->ask(QStringLiteral("connect 127.0.0.1:") + aPort), QStringLiteral("pending")) << b->log().toStdString();
    ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId), bId) << a.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
    const auto member = [](const QString& s) { return startsWith(s, "role=member"); };
    ASSERT_TRUE(member(b->askUntil(QStringLiteral("state"), member))) << b->log().toStdString();

    const QString made = a.ask(QStringLiteral("mkfile pil ") + kFile + u' ' + QString::number(mib), 300000);
    ASSERT_EQ(made.size(), 64) << made.toStdString() << a.log().toStdString();
    const QString folder = b->ask(QStringLiteral("dir pil"));
    ASSERT_TRUE(QFileInfo(folder).isAbsolute()) << folder.toStdString();
    const QString target = QDir(folder).filePath(kFile);
    ASSERT_EQ(b->ask(QStringLiteral("want pil ") + kFile), QStringLiteral("ok"));

    // B's own edit rounds with A fetch the file; it is killed once two chunks of it are on disk.
    QDeadlineTimer deadline(std::max(300000, mib * 6000));
    while (partBytes(folder) < 2 * SyncNode::kChunkBytes && !b->crashed() && !deadline.hasExpired()) QTest::qWait(5);
    ASSERT_TRUE(b->kill());
    ASSERT_TRUE(b->crashed());
    ASSERT_FALSE(QFileInfo::exists(target)) << "the kill came after the file was whole: it tests nothing";
    ASSERT_FALSE(partsIn(folder).isEmpty()) << "the killed fetch left its partial file";
    const qint64 leftBytes = partBytes(folder);
    EXPECT_GE(leftBytes, 2 * SyncNode::kChunkBytes);

    // Started again on the same home it is the same device in the same group, and still wants the file.
    b = std::make_unique<PeerProcess>(laptopArguments(laptopHome));
    ASSERT_TRUE(b->started());
    EXPECT_EQ(b->ask(QStringLiteral("id")), bId);
    ASSERT_TRUE(member(b->askUntil(QStringLiteral("state"), member))) << b->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("wanted")), QStringLiteral("pil/") + kFile);
    // The restart forgot A's address, which a user types again without DNS-SD.
    const QString connected = b->ask(QStringLiteral("connect 127.0.0.1:") + aPort, int(deadline.remainingTime()));
    EXPECT_EQ(connected, QStringLiteral("ok")) << b->log().toStdString();
    const QString arrived = b->askUntilEqual(QStringLiteral("sha pil ") + kFile, made, int(std::max<qint64>(60000, deadline.remainingTime())));
    EXPECT_EQ(arrived, made) << b->log().toStdString();
    EXPECT_EQ(QFileInfo(target).size(), qint64(mib) * 1024 * 1024);
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("wanted"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(partsIn(folder).isEmpty()) << partsIn(folder).value(0).fileName().toStdString();
}

} // namespace
} // namespace zelvora::test::lan_file
