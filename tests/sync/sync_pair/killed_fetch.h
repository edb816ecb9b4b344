#pragma once

#include "sync/sync_pair/peer_process.h"

#include "services/sync/lan/sync_node.h"
#include "support/qstring_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace zelvora::test::killed_fetch {

inline const QString kFile = QStringLiteral("big.bin");

inline bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix));
}

inline QFileInfoList partsIn(const QString& folder) {
    return QDir(folder).entryInfoList({kFile + QStringLiteral(".*part")}, QDir::Files | QDir::Hidden | QDir::System);
}

inline qint64 partBytes(const QString& folder) {
    qint64 most = 0;
    for (const QFileInfo& part : partsIn(folder)) most = std::max(most, part.size());
    return most;
}

// How the two copies reach each other: what differs between a LAN and a relay run.
struct Route {
    // Both copies started: B joins A's group and is a member.
    std::function<void(PeerProcess& a, PeerProcess& b)> pair;
    // B wants the file: it starts fetching it, without waiting for the fetch to end.
    std::function<void(PeerProcess& b)> startFetch;
    // B restarted on its home: it reaches A again, as a user would.
    std::function<void(PeerProcess& b)> reconnect;
    // B fetches until the file's SHA-256 is `made` or the deadline passes; its last answer.
    std::function<QString(PeerProcess& b, const QString& made, QDeadlineTimer& deadline)> fetchUntilWhole;
};

// Two running copies; the receiver of a large media file is killed with SIGKILL while the file
// comes in, started again on the same home, and then has the file whole with no wanted row and no
// partial file left.
inline void runKilledMidway(const Route& route, int mib) {
    ASSERT_GE(mib, 4);
    const qint64 chunks = qint64(mib) * 1024 * 1024 / SyncNode::kChunkBytes;
    QTemporaryDir homes;
    const QStringList laptop = QStringList{QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Laptop"),
                                           QStringLiteral("--home"), homes.filePath(QStringLiteral("laptop"))};

    PeerProcess a(QStringList{QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Desk")});
    // The test kills the receiver once part of the file is in; should the transfer outrun it, the
    // copy kills itself with SIGKILL once all but two chunks are written, so the kill always lands
    // midway with chunks on the disk. Counted where they are written, not where they arrive: the
    // writer's thread may lag the network by its whole backlog on a busy machine.
    QProcessEnvironment killLate;
    killLate.insert(QStringLiteral("ZELVORA_KILL_AT"), QStringLiteral("sync.file_written:%1").arg(chunks - 2));
    auto b = std::make_unique<PeerProcess>(laptop, killLate);
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b->started());
    const QString bId = b->ask(QStringLiteral("id"));
    ASSERT_NO_FATAL_FAILURE(route.pair(a, *b));
    const auto member = [](const QString& s) { return startsWith(s, "role=member"); };
    ASSERT_TRUE(member(b->askUntil(QStringLiteral("state"), member))) << b->log().toStdString();

    const QString made = a.ask(QStringLiteral("mkfile pil ") + kFile + u' ' + QString::number(mib), 300000);
    ASSERT_EQ(made.size(), 64) << made.toStdString() << a.log().toStdString();
    const QString folder = b->ask(QStringLiteral("dir pil"));
    ASSERT_TRUE(QFileInfo(folder).isAbsolute()) << folder.toStdString();
    const QString target = QDir(folder).filePath(kFile);
    ASSERT_EQ(b->ask(QStringLiteral("want pil ") + kFile), QStringLiteral("ok"));
    route.startFetch(*b);

    QDeadlineTimer deadline(std::max(300000, mib * 6000));
    while (partBytes(folder) < 2 * SyncNode::kChunkBytes && !b->crashed() && !deadline.hasExpired()) QTest::qWait(5);
    ASSERT_TRUE(b->kill());
    ASSERT_TRUE(b->crashed());
    ASSERT_FALSE(QFileInfo::exists(target)) << "the kill came after the file was whole: it tests nothing";
    ASSERT_FALSE(partsIn(folder).isEmpty()) << "the killed fetch left its partial file";
    EXPECT_GE(partBytes(folder), 2 * SyncNode::kChunkBytes);

    // Started again on the same home it is the same device in the same group, and still wants the file.
    b = std::make_unique<PeerProcess>(laptop);
    ASSERT_TRUE(b->started());
    EXPECT_EQ(b->ask(QStringLiteral("id")), bId);
    ASSERT_TRUE(member(b->askUntil(QStringLiteral("state"), member))) << b->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("wanted")), QStringLiteral("pil/") + kFile);
    ASSERT_NO_FATAL_FAILURE(route.reconnect(*b));
    const QString arrived = route.fetchUntilWhole(*b, made, deadline);
    EXPECT_EQ(arrived, made) << b->log().toStdString();
    EXPECT_EQ(QFileInfo(target).size(), qint64(mib) * 1024 * 1024);
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("wanted"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(partsIn(folder).isEmpty()) << partsIn(folder).value(0).fileName().toStdString();
}

} // namespace zelvora::test::killed_fetch
