#include "sync/relay/sync_cloud_fixture.h"

#include "services/shell/signal_wait.h"

#include <QTimer>
#include <vector>

namespace zelvora::test {
namespace {

using Turn = RelayStandIn::InboxTurn;

class SyncCloudPipelineTest : public SyncCloudTest {
  protected:
    // Serves "/t/echo" with the length of its "x", in the order the requests are taken.
    SyncCloud::Serve echo() {
        return [this](QString path, Json body) -> QCoro::Task<std::optional<Json>> {
            if (path != u"/t/echo") co_return std::nullopt;
            const std::size_t n = body.value("x", std::string()).size();
            served.append(int(n));
            co_return Json{{"n", n}};
        };
    }
    static SyncTransport::result_type ask(CloudSide& from, CloudSide& to, int n) {
        return from.cloud->postTo(to.relayId())(QStringLiteral("/t/echo"), Json{{"x", std::string(std::size_t(n), 'z')}});
    }
    // Request parts `from` has sent since the relay's `since`-th part.
    int requestsSent(const CloudSide& from, qsizetype since = 0) const {
        int n = 0;
        for (qsizetype i = since; i < relay.sent.size(); ++i)
            n += relay.sent[i].from == from.relayId() && relay.sent[i].mid.contains(u'q') ? 1 : 0;
        return n;
    }
    // One poll of `d` at the clock's present time, run to its end.
    static void pollOnce(CloudSide& d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.cloud->_work == 0; }, 30000));
        const int before = d.cloud->_pollsDone();
        ASSERT_TRUE(d.cloud->_pollIfDue()) << "no poll was due";
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.cloud->_pollsDone() > before && d.cloud->_work == 0; }, 30000));
    }

    QList<int> served;
};

TEST_F(SyncCloudPipelineTest, WhileAnAnswerIsAwaitedPollsFollowAtOnceAndAnEmptyPollWaitsTheCadenceAgain) {
    useStoppedClock();
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    QTimer gate;
    gate.setSingleShot(true);
    bool entered = false;
    a.cloud->serve = [&](QString path, Json) -> QCoro::Task<std::optional<Json>> {
        if (path == u"/t/wait") {
            entered = true;
            SignalWait opened;
            opened.endOn(&gate, &QTimer::timeout);
            co_await opened;
        }
        co_return Json{{"ok", true}};
    };
    const QList<SyncCloud*> both{a.cloud.get(), b.cloud.get()};
    std::optional<Json> first, second;
    const auto keep = [](SyncTransport::result_type asking, std::optional<Json>* out) -> QCoro::Task<> {
        *out = co_await asking;
    };
    // The first request waits for the idle peer's poll: the exchange is under way from its reply.
    auto one = keep(b.cloud->postTo(a.relayId())(QStringLiteral("/t/echo"), Json::object()), &first);
    const qint64 t0 = clock->now();
    while (!first && clock->now() < t0 + 60000) stepClock(250, both);
    ASSERT_TRUE(first);

    auto two = keep(b.cloud->postTo(a.relayId())(QStringLiteral("/t/wait"), Json::object()), &second);
    while (!entered && clock->now() < t0 + 120000) stepClock(250, both);
    ASSERT_TRUE(entered);

    // A serves and its reply is awaited: B's empty polls follow each other with no time between.
    const qint64 waiting = clock->now();
    for (int i = 0; i < 3; ++i) {
        pollOnce(b);
        EXPECT_EQ(b.cloud->_nextPoll(), waiting) << "poll " << i;
    }
    int atOnce = 0;
    for (qint64 t : relay.times(QStringLiteral("/v1/inbox"), b.relayId())) atOnce += t == waiting ? 1 : 0;
    EXPECT_GE(atOnce, 3);

    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.cloud->_work == 0 && relay.inboxSize(b.relayId()) == 1; }, 30000));
    pollOnce(b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 30000));
    EXPECT_EQ(*second, (Json{{"ok", true}}));

    // The reply taken, B asks at once whether more came; then, awaiting nothing, an empty poll
    // waits the exchange's cadence again.
    EXPECT_EQ(b.cloud->_nextPoll(), waiting);
    pollOnce(b);
    EXPECT_EQ(b.cloud->_nextPoll(), waiting + SyncCloud::kActivePollMs);

    // A has replied: its next request follows at once, so A polls without a pause for a while,
    // and once that time is over an empty poll waits the cadence again.
    pollOnce(a);
    EXPECT_EQ(a.cloud->_nextPoll(), waiting);
    pollOnce(a);
    EXPECT_EQ(a.cloud->_nextPoll(), waiting);
    clock->advance(SyncCloud::kFollowMs);
    pollOnce(a);
    EXPECT_EQ(a.cloud->_nextPoll(), clock->now() + SyncCloud::kActivePollMs);
}

TEST_F(SyncCloudPipelineTest, NoMoreThanFourInboxRequestsAreOutAtOnce) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    a.cloud->serve = echo();
    ASSERT_EQ(awaitTask(ask(b, a, 1), 60000), (Json{{"n", 1}}));

    // B's inbox answers wait while B sends eight requests; each send asks for a poll.
    bool holding = true;
    relay.inboxTurn = [&](const QString& from, int) { return from == b.relayId() && holding ? Turn{-1} : Turn{}; };
    const qsizetype since = relay.sent.size();
    std::vector<SyncTransport::result_type> asks;
    for (int n = 1; n <= 8; ++n) asks.push_back(ask(b, a, n));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsSent(b, since) == 8 && b.cloud->_work == 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.inboxOpen.value(b.relayId()) == SyncCloud::kPollsInFlight; }, 30000));
    EXPECT_EQ(b.cloud->_pollsOut(), SyncCloud::kPollsInFlight);

    holding = false;
    relay.releaseInbox();
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(awaitTask(std::move(asks[std::size_t(n - 1)]), 60000), (Json{{"n", n}}));
    EXPECT_EQ(relay.inboxMostOpen.value(b.relayId()), SyncCloud::kPollsInFlight);
}

TEST_F(SyncCloudPipelineTest, AnswersThatCrossOrFailLoseNoMessageAndTakeEachOnceInTheOrderItCame) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    a.cloud->serve = echo();
    ASSERT_EQ(awaitTask(ask(b, a, 1), 60000), (Json{{"n", 1}}));
    served.clear();

    // B's inbox answers wait; the second is refused and the third cut when they go out.
    bool holding = true;
    relay.inboxTurn = [&](const QString& from, int call) {
        if (from != b.relayId() || !holding) return Turn{};
        return Turn{-1, call == 1 ? 500 : 200, call == 2};
    };
    testing::internal::CaptureStdout();
    // Sent one after another, so A's inbox holds them in this order.
    const qsizetype since = relay.sent.size();
    std::vector<SyncTransport::result_type> asks;
    for (int n = 1; n <= 6; ++n) {
        asks.push_back(ask(b, a, n));
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsSent(b, since) == n; }, 60000));
    }
    // Every reply waits in B's inbox while B's polls are out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.inboxSize(b.relayId()) == 6 && a.cloud->_work == 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.inboxOpen.value(b.relayId()) == SyncCloud::kPollsInFlight; }, 30000));

    // Out together: two answers list the same six replies, one is refused, one never comes.
    holding = false;
    relay.releaseInbox();
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(awaitTask(std::move(asks[std::size_t(n - 1)]), 60000), (Json{{"n", n}}));
    const bool emptied = waitClock([&] { return relay.inboxSize(b.relayId()) == 0; }, 30000);
    const bool cleared = waitClock([&] { return !b.cloud->lastError.has_value(); }, 30000);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(cleared) << b.cloud->lastError.value_or(QString()).toStdString();
    EXPECT_GE(relay.count(QStringLiteral("/v1/inbox"), 500), 1);
    // Each message was taken once: a request taken again is logged as replayed, a reply as dropped.
    EXPECT_EQ(log.find("cloud replayed request"), std::string::npos) << log;
    EXPECT_EQ(log.find("cloud reply dropped"), std::string::npos) << log;
    EXPECT_EQ(served, (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

TEST_F(SyncCloudPipelineTest, AnExchangeOfManyPagesArrivesWholeWhilePollsCrossFailAndAreCut) {
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    a.side->sql().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                      "INSERT INTO contacts (id, display_name, note) "
                                      "SELECT printf('c%04d', i), 'Member ' || i, 'note ' || i FROM n"));
    // Some answers take longer than the next, some are refused, some connections are cut.
    relay.inboxTurn = [](const QString&, int call) {
        if (call % 7 == 3) return Turn{0, 500};
        if (call % 11 == 5) return Turn{0, 200, true};
        return Turn{call % 3 == 1 ? 30 : 0};
    };
    SyncViaOptions options;
    options.pageSize = 20;
    const SyncPeerResult r = viaRelay(b, a, options);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_GE(r.pulled, 600);
    EXPECT_EQ(rowsOf(*b.side, QStringLiteral("contacts")), rowsOf(*a.side, QStringLiteral("contacts")));
    EXPECT_GE(relay.count(QStringLiteral("/v1/inbox"), 500), 1);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

} // namespace
} // namespace zelvora::test
