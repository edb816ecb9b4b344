/*
 * Follows a device through its life in a sync group: creating, joining, pausing, renaming,
 * revoking others and leaving. A group needs a valid user ID and a key in the credential store;
 * with those the service runs a node, and pausing or leaving stops it. The steps are also written
 * to a trace file, which several tests read back to check their order. Two tests use a local
 * server that keeps an exchange open, to see what leaving and the watchdog do in the middle of a
 * round.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_trace.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Reads the trace without the first 11 characters of each line, so that tests can compare the text
// that follows. A file that cannot be opened gives an empty list, which is why callers check for
// that before they use last().
QStringList traceLines() {
    QFile file(SyncTrace::defaultPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        out.append(line.mid(11));
    return out;
}

using Group = SyncFixture;

// Blanks and the "@" signs are stripped and the rest is put in lower case, so "  @@Ab " becomes
// "ab", which is too short. The failure must come before the key is stored, or the service would
// count as configured with an ID that cannot sync.
TEST_F(Group, AnIdThatCannotSyncFailsWithItsReasonAndStoresNoKey) {
    start();
    appSettings().setUserId(QStringLiteral("  @@Ab "));
    try {
        awaitTask(service().createGroup(QStringLiteral("pw")), 30000);
        // FAIL() returns from the test, so the checks below are reached just when the expected
        // error was caught.
        FAIL() << "an ID of two characters was taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ID ab — ") + L10nService::instance().tr(QStringLiteral("lsy_idInvalid")));
    }
    EXPECT_FALSE(CredentialStore::instance().read(keyName(QStringLiteral("ab"))).hasValue());
    EXPECT_FALSE(service().configured());
    const QStringList lines = traceLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("JOIN "))) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" | ERROR "))) << lines.last().toStdString();
}

TEST_F(Group, CreatingMakesThisDeviceTheOwnerAndUnpauses) {
    start();
    // Pausing first gives the creation something to undo, both in the service and in the stored
    // preference. The trace is removed after that, so it starts with the creation's own steps.
    service().setPaused(true);
    QFile::remove(SyncTrace::defaultPath());
    awaitTask(service().createGroup(QStringLiteral("seven blue hills")), 60000);
    EXPECT_TRUE(service().configured());
    EXPECT_FALSE(service().paused());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sync_paused")), false);
    EXPECT_EQ(service().role(), QStringLiteral("owner"));
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    ASSERT_EQ(service().members().size(), 1);
    EXPECT_EQ(service().members().first().deviceId, service().deviceId());
    EXPECT_EQ(service().members().first().status, QStringLiteral("ok"));
    EXPECT_EQ(service().members().first().platform, QString::fromLatin1(kSyncPlatform));
    QStringList texts;
    // Takes the text after the first " | " and of that the first word, so "JOIN x | create 5"
    // would give "create". The list is compared as a whole, so a new or moved trace step during
    // creation has to be entered here too.
    for (const QString& line : traceLines())
        texts.append(line.section(QStringLiteral(" | "), 1).section(u' ', 0, 0));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("create"), QStringLiteral("prepare"), QStringLiteral("load"), QStringLiteral("tables"),
                                  QStringLiteral("key"), QStringLiteral("store"), QStringLiteral("seed")}));
    EXPECT_TRUE(traceLines().last().endsWith(QStringLiteral("ms · ready")));
}

// A joining device already has its key and a running node, but its role stays empty while it waits
// with status "join". Leaving undoes both: the node stops and the key is gone from the credential
// store.
TEST_F(Group, JoiningWaitsWithAnEmptyRoleAndLeavingForgetsTheKey) {
    start();
    awaitTask(service().joinGroup(QStringLiteral("seven blue hills")), 60000);
    EXPECT_EQ(service().status(), QStringLiteral("join"));
    EXPECT_EQ(service().role(), QString());
    EXPECT_TRUE(service().configured());
    EXPECT_TRUE(service().nodeRunning());
    awaitTask(service().leave(), 30000);
    EXPECT_FALSE(service().configured());
    EXPECT_FALSE(service().nodeRunning());
    EXPECT_FALSE(CredentialStore::instance().read(keyName()).hasValue());
}

// Leaving has to reach the peer by a push of its own, since the exchange already under way cannot
// carry the new row. The first connection is the round's; the second may come once that one has
// been answered, and it is the leave telling the peer.
TEST_F(Group, LeavingDuringAnExchangeTellsThePeerOnceThatExchangeHasEnded) {
    start();
    awaitTask(service().createGroup(QStringLiteral("seven blue hills")), 60000);
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    // A peer that takes connections and answers only when the test says so.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> taken;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = peer.nextPendingConnection()) taken << s;
    });
    // The reply closes the connection, so a further exchange has to connect anew and shows up as
    // another entry in the list.
    const auto refuse = [](QTcpSocket* s) {
        s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->flush();
        s->disconnectFromHost();
    };
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), peer.serverPort()});
    auto round = service().syncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 1; }, 20000));
    // The running exchange read the journal before the "left" row was written.
    auto leaving = service().leave();
    refuse(taken.first());
    awaitTask(std::move(round), 30000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 2; }, 20000)) << "the leave's own push never came";
    refuse(taken.last());
    // The peer refused the push as well, and leaving still completes.
    awaitTask(std::move(leaving), 30000);
    EXPECT_FALSE(service().configured());
}

// An unchanged port and a kept peer show that the second start() left the node alone, because a
// stop would have cleared the peer list.
TEST_F(Group, BindingAgainKeepsTheRunningNodeAndAPauseStopsIt) {
    storeKey();
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    const int port = service().port();
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), 9});
    start();
    EXPECT_EQ(service().port(), port) << "the sync screen's init binds again without a new node";
    EXPECT_EQ(service().peers().size(), 1);
    service().setPaused(true);
    EXPECT_FALSE(service().nodeRunning());
    EXPECT_TRUE(service().peers().isEmpty()) << "a stop forgets the peers";
    // The pause takes effect within the call, while resuming brings the node up later, hence the
    // wait.
    service().setPaused(false);
    EXPECT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
}

// Names are trimmed before they are compared. Blanks alone leave nothing to set, and the old name
// with blanks around it equals itself, so neither sends a signal.
TEST_F(Group, RenamingToTheSameNameOrBlanksDoesNothing) {
    start();
    const QString name = service().deviceName();
    QSignalSpy changed(&service(), &SyncService::changed);
    service().setDeviceName(QStringLiteral("   "));
    service().setDeviceName(QStringLiteral(" ") + name + QStringLiteral(" "));
    EXPECT_EQ(changed.count(), 0);
    service().setDeviceName(QStringLiteral(" Study desk "));
    EXPECT_EQ(service().deviceName(), QStringLiteral("Study desk"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("sync_device_name")), QStringLiteral("Study desk"));
}

// Lifting a revocation does not make the device a member again. It moves from "revoked" to "left",
// although the record passed in says "ok".
TEST_F(Group, AReallowedMemberIsLeftNotOk) {
    start();
    awaitTask(service().createGroup(QStringLiteral("seven blue hills")), 60000);
    SyncMember tablet{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QStringLiteral("Linux"), QStringLiteral("ok")};
    awaitTask(service().revoke(tablet));
    // Looks the status up afresh on each call. An unknown device gives an empty string, which
    // matches neither expected status.
    const auto statusOf = [](const QString& id) {
        for (const SyncMember& m : syncService().members())
            if (m.deviceId == id) return m.status;
        return QString();
    };
    EXPECT_EQ(statusOf(tablet.deviceId), QStringLiteral("revoked"));
    awaitTask(service().reallow(tablet));
    EXPECT_EQ(statusOf(tablet.deviceId), QStringLiteral("left"));
}

TEST_F(Group, AHangingRoundIsReleasedByTheWatchdog) {
    qint64 now = 1'800'000'000'000;
    storeKey();
    service().setClockForTests([&now] { return now; });
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    // A peer that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), silent.serverPort()});
    QFile::remove(SyncTrace::defaultPath());
    // The round is marked as running before the call returns, so its kind can be checked without
    // waiting.
    auto round = service().runEditSync();
    ASSERT_EQ(service().roundKind(), QStringLiteral("edit"));
    ASSERT_TRUE(service().syncing());
    // 361 seconds pass on the test's clock in one step, enough for the watchdog to regard the
    // round as stuck.
    now += 361000;
    // With both switches off, the tick that releases the stuck round does not begin a new one,
    // which would set the round's kind again and spoil the checks below.
    service().setAllSync(false);
    service().setEditSync(false);
    service().tickForTests();
    // Released: the flags are clear, so the next tick may start a round beside the stuck one.
    EXPECT_EQ(service().roundKind(), QString());
    EXPECT_FALSE(service().syncing());
    const QStringList lines = traceLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("WATCHDOG %1 | edit round stuck since %2 · step - · bg - · released")
                                   .arg(SyncTrace::hm(QDateTime::fromMSecsSinceEpoch(now)),
                                        SyncTrace::hm(QDateTime::fromMSecsSinceEpoch(now - 361000)))))
        << lines.join(u'\n').toStdString();
    // Closing the server just stops it from listening; connections already accepted stay open.
    // They are aborted one by one so that the stuck exchange fails and the round can be awaited to
    // its end, while the server and the clock variable still exist.
    silent.close();
    for (QTcpSocket* s : silent.findChildren<QTcpSocket*>())
        s->abort();
    awaitTask(std::move(round), 120000);
}

} // namespace
} // namespace zelvora::test
