/*
 * Runs sync passes of the service against peers on the loopback address and checks what comes
 * back: errors, back-off, forced tries, typed-in addresses and the log. The fixture starts a node
 * on a stored key and adds one peer whose port refuses connections, so a real exchange with it
 * ends in an error. Time stands still unless a test changes the fixture's clock, which makes waits
 * and log times exact. Where order matters, a local server holds connections open until the test
 * answers. Later tests check who is told after an apply and when a member counts as off the LAN.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_trace.h"
#include "support/qstring_print.h"
#include "support/refused_port.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// A set-up service with a running node, a clock the test moves, and one peer at an address where
// nothing answers.
class Exchanges : public SyncFixture {
  protected:
    // The key and the clock are set before start(), so the node comes up on a set-up service that
    // already reads the test's time. The peer goes in last, once the node runs. A fatal assertion
    // here keeps the test body from running, so tests can rely on a running node and a nonzero
    // port.
    void SetUp() override {
        SyncFixture::SetUp();
        storeKey();
        service().setClockForTests([this] { return now; });
        start();
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
        deadPort = refused.port();
        ASSERT_NE(deadPort, 0);
        service().discoveryForTests().storePeer(
            SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), deadPort});
    }
    // Runs one pass and hands back its single result. The size check does not stop the test, and
    // value(0) gives a default result for an empty list, so a wrong count is reported without
    // reading past the end.
    SyncPeerResult once(bool force = false) {
        const QList<SyncPeerResult> results = awaitTask(service().syncNow(force), 60000);
        EXPECT_EQ(results.size(), 1);
        return results.value(0);
    }

    // Milliseconds since the epoch. The clock lambda reads this field through the fixture, so
    // adding to it moves the service's time at once.
    qint64 now = 1'800'000'000'000;
    RefusedPort refused;
    int deadPort = 0;
};

// The wait doubles from 10 s to 160 s; the next doubling would be 320 s and is cut to 300 s, and
// the repeated last entry shows that it stays there. Of the fourteen passes made here, seven are
// real exchanges and seven are answered with "backoff".
TEST_F(Exchanges, FailuresBackOffLongerEachTimeUpToFiveMinutes) {
    const qint64 waits[] = {10000, 20000, 40000, 80000, 160000, 300000, 300000};
    for (qint64 wait : waits) {
        const SyncPeerResult failed = once();
        ASSERT_EQ(failed.status, QStringLiteral("error"));
        ASSERT_NE(failed.note, std::optional<QString>(QStringLiteral("backoff")));
        // One millisecond short of the wait must still be refused, and the full wait must be
        // enough. After a failure at t, the pass at t + 9999 answers "backoff" and the one at t +
        // 10000, at the top of the next turn, is a real try. The refused pass does not lengthen
        // the wait.
        now += wait - 1;
        EXPECT_EQ(once().note, std::optional<QString>(QStringLiteral("backoff"))) << wait;
        now += 1;
    }
    // Only real exchanges are logged, newest first.
    EXPECT_EQ(service().log().size(), 7);
    EXPECT_EQ(service().log().first().via, QStringLiteral("wifi"));
    EXPECT_EQ(service().log().first().status, QStringLiteral("error"));
}

// The clock is not moved between the three passes, so the back-off of the first failure still
// holds when the forced pass goes through it.
TEST_F(Exchanges, AForcedPassTriesEveryPeerAtOnce) {
    ASSERT_EQ(once().status, QStringLiteral("error"));
    EXPECT_EQ(once().note, std::optional<QString>(QStringLiteral("backoff")));
    const SyncPeerResult forced = once(true);
    EXPECT_EQ(forced.status, QStringLiteral("error"));
    EXPECT_NE(forced.note, std::optional<QString>(QStringLiteral("backoff")));
}

// The passes are forced because back-off would otherwise turn many of them into skips that leave
// no log entry.
TEST_F(Exchanges, TheLogKeepsTheNewestFifty) {
    for (int i = 0; i < 51; ++i) {
        once(true);
        now += 1000;
    }
    EXPECT_EQ(service().log().size(), 50);
    // With s as the start time, entries are made at s, s + 1000 and so on up to s + 50000, and the
    // clock ends at s + 51000. The newest is therefore now - 1000, the oldest kept is s + 1000 =
    // now - 50000, and the one made at s has been dropped.
    EXPECT_EQ(service().log().first().time, QDateTime::fromMSecsSinceEpoch(now - 1000));
    EXPECT_EQ(service().log().last().time, QDateTime::fromMSecsSinceEpoch(now - 50 * 1000));
}

// Calls the service directly, since once() expects exactly one result.
TEST_F(Exchanges, WithoutPeersAPassAnswersNothing) {
    service().discoveryForTests().clearPeers();
    EXPECT_TRUE(awaitTask(service().syncNow()).isEmpty());
}

// An empty optional means the text gave no address to try, here for a missing port and for 70000,
// which is above the highest port 65535. An address that parses but fails to connect gives a
// result with status "error" instead.
TEST_F(Exchanges, AManualAddressThatDoesNotParseGivesNone) {
    EXPECT_FALSE(awaitTask(service().connectManual(QStringLiteral("desk.local"))).has_value());
    EXPECT_FALSE(awaitTask(service().connectManual(QStringLiteral("desk.local:70000"))).has_value());
    // Blanks around the host and the port are accepted. This local hides the fixture's member of
    // the same name, so the port has to come from deadPort.
    const std::optional<SyncPeerResult> refused =
        awaitTask(service().connectManual(QStringLiteral(" 127.0.0.1 : %1 ").arg(deadPort)), 60000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, QStringLiteral("error"));
}

// The round and the typed-in address point at the same peer. The second must hold back until the
// first has ended, which the count of accepted connections shows: one while the round runs, two
// after it was answered.
TEST_F(Exchanges, ATypedInAddressWaitsForTheRoundsExchangeWithThatPeer) {
    // A peer that takes connections and answers only when the test says so.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> taken;
    // The sockets belong to the server, so the list just borrows them and is valid while the
    // server lives.
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = peer.nextPendingConnection()) taken << s;
    });
    // A complete reply with an empty body ends the exchange at once instead of letting it run into
    // a timeout. The service reports such a refusal with the note "hello".
    const auto refuse = [](QTcpSocket* s) {
        s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->flush();
        s->disconnectFromHost();
    };
    // Without the fixture's tablet the round has one peer, so both the connection count and the
    // size of the results stay predictable.
    service().discoveryForTests().clearPeers();
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dDESKDESKDESK"), QStringLiteral("Desk"), QString(), QStringLiteral("127.0.0.1"), peer.serverPort()});

    auto round = service().syncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 1; }, 20000));
    auto manual = service().connectManual(QStringLiteral("127.0.0.1:%1").arg(peer.serverPort()));
    // Ends on the expected state or on a second connection. If the typed-in address did not wait,
    // the two checks below would fail right away instead of after the full 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().manualWaitsForTests() || taken.size() > 1; }, 20000));
    EXPECT_TRUE(service().manualWaitsForTests());
    EXPECT_EQ(taken.size(), 1);

    refuse(taken.first());
    const QList<SyncPeerResult> results = awaitTask(std::move(round), 30000);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().note, std::optional<QString>(QStringLiteral("hello")));
    // Now the typed-in address has its own exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 2; }, 20000));
    refuse(taken.last());
    const std::optional<SyncPeerResult> typed = awaitTask(std::move(manual), 30000);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->note, std::optional<QString>(QStringLiteral("hello")));
    EXPECT_FALSE(service().manualWaitsForTests());
}

// The first tick gives the second one a moment to measure from. The ticks are 5000 ms apart and
// the trace says 4.0s, one second less than the gap. The old trace file is removed first so that
// an earlier line cannot satisfy the check.
TEST_F(Exchanges, AStallOfTheTickIsTraced) {
    QFile::remove(SyncTrace::defaultPath());
    service().tickForTests();
    now += 5000;
    service().tickForTests();
    QFile file(SyncTrace::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("| UI blocked 4.0s · step ")));
}

// Counters are compared as differences, because they run on across cases. Two calendar tables in
// one apply raise the calendar counter by one, not two, and the last two cases expect none of
// these three effects.
TEST_F(Exchanges, AfterAnApplyEachOwnerOfATouchedTableIsTold) {
    struct Case {
        QStringList tables;
        int lists;     // change of the synced lists' counter
        int calendar;  // change of the calendar counter
        int reconciles;
    };
    const Case cases[] = {
        {{QStringLiteral("app_lists")}, 1, 0, 0},
        {{QStringLiteral("community_events")}, 0, 1, 0},
        {{QStringLiteral("holy_day_notes"), QStringLiteral("agenda_docs")}, 0, 1, 0},
        {{QStringLiteral("kqz_paras")}, 0, 0, 1},
        {{QStringLiteral("kqz_glossary")}, 0, 0, 0},
        {{QStringLiteral("contacts")}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int lists = 0, calendar = 0;
        // A signal spy cannot be assigned, so emplace() builds a fresh one per attempt and drops
        // what the previous attempt recorded.
        std::optional<QSignalSpy> jobs, changed;
        // The service's own rounds (its start-up pass, the tick's round with the tablet) scan and
        // reconcile too: a case whose window one of them reached is run again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().kqzBusy() && syncService().roundKind().isEmpty(); }, 60000));
            QTest::qWait(20);
            // Baselines are read after the service has gone idle and just before the apply. The
            // log size serves as the sign of a foreign round, since an exchange adds an entry.
            const qsizetype logged = service().log().size();
            lists = ListDbSyncService::instance().changeCounter();
            calendar = service().calendarSyncSignal();
            jobs.emplace(&service(), &SyncService::kqzJobDone);
            changed.emplace(&service(), &SyncService::changed);
            service().afterApplied(QSet<QString>(c.tables.begin(), c.tables.end()));
            // A reconcile pass runs on past the call; the others are done at once.
            if (c.reconciles > 0) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !jobs->isEmpty() && !service().kqzBusy(); }, 60000));
            }
            // Gives late signals time to arrive, which matters most for the cases that expect
            // none. If the log has grown or a round is running afterwards, the numbers are not
            // this case's own and are taken again, up to five attempts.
            QTest::qWait(50);
            if (service().log().size() == logged && service().roundKind().isEmpty()) break;
        }
        const QString what = c.tables.join(u',');
        EXPECT_EQ(ListDbSyncService::instance().changeCounter() - lists, c.lists) << what.toStdString();
        EXPECT_EQ(service().calendarSyncSignal() - calendar, c.calendar) << what.toStdString();
        int reconciles = 0;
        // Other kinds of jobs may finish in the same window, so the count goes by the job's name
        // and not by the number of signals.
        for (const QList<QVariant>& job : *jobs)
            if (job.at(0).toString() == u"reconcile") ++reconciles;
        EXPECT_EQ(reconciles, c.reconciles) << what.toStdString();
        EXPECT_GE(changed->count(), 1) << "the member lists are refreshed last";
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(Exchanges, WithTheRelayOffASyncThroughItAnswersNothing) {
    Preferences::instance().setBool(QStringLiteral("opt_cloud_relay"), false);
    EXPECT_TRUE(awaitTask(service().cloudSyncNow()).isEmpty());
    EXPECT_FALSE(service().relayEnabled());
    // Set up, running, relay off, a peer known but away: the home screen's sync starts no relay round.
    EXPECT_FALSE(awaitTask(service().pullSyncNow(), 60000));
}

// Takes the answer through three states: no other member known, a phone that has left, and a phone
// with status "ok" that is absent from the peers.
TEST_F(Exchanges, SomeoneIsOffTheLanWhileAMemberIsNotAmongThePeers) {
    EXPECT_FALSE(service().someoneOffLan()) << "no other member is known";
    awaitTask(service().createGroup(QStringLiteral("seven blue hills")), 60000);
    awaitTask(service().reallow(SyncMember{QStringLiteral("dPHONEPHONEPH"), QStringLiteral("Phone"), QStringLiteral("Linux"), QStringLiteral("ok")}));
    // Stopping a node forgets its peers, so the tablet is stored again once a node runs for the
    // new group.
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    service().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), deadPort});
    EXPECT_FALSE(service().someoneOffLan()) << "a member that left does not count";
    SyncMember phone{QStringLiteral("dPHONEPHONEPH"), QStringLiteral("Phone"), QStringLiteral("Linux"), QStringLiteral("ok")};
    // Back to "ok" only by its own join: write the row as an approval would, and let a change of
    // another member refresh the lists.
    SyncStore store(db->connection(), [](const QString&) { return std::optional<QString>(); });
    store.putMember(phone.deviceId, phone.name, phone.platform, QString(), QStringLiteral("ok"));
    // The other device ends up as "left" whatever status is passed in, so it does not count itself
    // and the answer below rests on the phone alone.
    awaitTask(service().reallow(SyncMember{QStringLiteral("dOTHEROTHEROT"), QStringLiteral("Other"), QString(), QStringLiteral("ok")}));
    EXPECT_TRUE(service().someoneOffLan()) << "the phone is a member and not on the LAN";
}

} // namespace
} // namespace zelvora::test
