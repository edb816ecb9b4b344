#include "sync/relay/sync_cloud_fixture.h"

#include <QRegularExpression>

namespace zelvora::test {
namespace {

// A part's type letter and index end its message id.
bool cloudPartOf(const RelayStandIn::Message& m, const char* type) {
    return QRegularExpression(QStringLiteral("%1\\d+$").arg(QLatin1String(type))).match(m.mid).hasMatch();
}

QString cloudRidOf(const RelayStandIn::Message& m) {
    return QString::fromStdString(Json::parse(m.body.toStdString())["r"].get<std::string>());
}

class SyncCloudEnvelopeTest : public SyncCloudTest {
  protected:
    // Serves "/t/echo" with the length of its "x"; refuses everything else.
    static SyncCloud::Serve echo() {
        return [](QString path, Json body) -> QCoro::Task<std::optional<Json>> {
            if (path != u"/t/echo") co_return std::nullopt;
            co_return Json{{"n", body.value("x", std::string()).size()}};
        };
    }
    // A reply wait of half the program's: still twice the idle poll that the first request of
    // an exchange may wait for, and a test of a lost or late reply waits it out a moment sooner.
    static constexpr qint64 kShortReplyMs = SyncCloud::kReplyMs / 2;
    static_assert(kShortReplyMs >= 2 * SyncCloud::kIdlePollMs);

    static QStringList inboxGaps(const QList<qint64>& times) {
        QStringList gaps;
        for (qsizetype i = 1; i < times.size(); ++i) gaps << QString::number(times[i] - times[i - 1]);
        return gaps;
    }
};

TEST_F(SyncCloudEnvelopeTest, ALongEnvelopeTravelsInThreePartsAndOpensWhenTheLastArrives) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    a.cloud->serve = echo();
    relay.fate = [](const RelayStandIn::Message& m) {
        return cloudPartOf(m, "q") ? RelayStandIn::Fate::hold : RelayStandIn::Fate::deliver;
    };
    // Sealed text of nonce, JSON and tag in base64: 1,500,000 characters are 1,125,000 bytes.
    const std::string prefix = R"({"p":"/t/echo","b":{"x":")";
    const std::size_t x = 1125000 - 28 - prefix.size() - 3;
    auto task = b.cloud->postTo(a.relayId())(QStringLiteral("/t/echo"), Json{{"x", std::string(x, 'z')}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldCount() == 3; }, 30000));

    ASSERT_EQ(relay.sent.size(), 3);
    const QString rid = cloudRidOf(relay.sent[0]);
    QList<int> lengths;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(relay.sent[i].mid, rid + QStringLiteral("q") + QString::number(i));
        const Json part = Json::parse(relay.sent[i].body.toStdString());
        EXPECT_EQ(part["i"], i);
        EXPECT_EQ(part["n"], 3);
        EXPECT_EQ(part["c"], a.cloud->tag().toStdString());
        lengths << int(part["d"].get<std::string>().size());
    }
    EXPECT_EQ(lengths, (QList<int>{614400, 614400, 271200}));

    // The last part and the first in one fetch, the middle one in a later fetch.
    ASSERT_TRUE(relay.release(rid + QStringLiteral("q2")));
    ASSERT_TRUE(relay.release(rid + QStringLiteral("q0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.acked.value(a.relayId()).size() == 2; }, 30000));
    EXPECT_EQ(a.cloud->_partStore().messages(), 1);
    EXPECT_EQ(a.cloud->served, 0);
    ASSERT_TRUE(relay.release(rid + QStringLiteral("q1")));
    const Json answer = awaitTask(std::move(task), 60000);
    EXPECT_EQ(answer, (Json{{"n", x}}));
    EXPECT_EQ(a.cloud->served, 1);
    EXPECT_EQ(a.cloud->_partStore().messages(), 0);
    EXPECT_EQ(a.cloud->_partStore().heldChars(), 0);
}

TEST_F(SyncCloudEnvelopeTest, PollsAreTwentySecondsApartWhenIdleFastWhileAnExchangeRunsAndTwoAfter) {
    useStoppedClock();
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    a.cloud->serve = echo();
    const QList<SyncCloud*> both{a.cloud.get(), b.cloud.get()};
    const qint64 t0 = clock->now();
    const auto inbox = [&](const CloudSide& d, qint64 from) {
        QList<qint64> times;
        for (qint64 t : relay.times(QStringLiteral("/v1/inbox"), d.relayId()))
            if (t >= from) times << t;
        return times;
    };
    while (clock->now() < t0 + 70000) stepClock(250, both);
    EXPECT_EQ(inboxGaps(inbox(b, t0)), (QStringList{QStringLiteral("20000"), QStringLiteral("20000"), QStringLiteral("20000")}));

    const qint64 sent = clock->now();
    std::optional<Json> answer;
    const auto ask = [&]() -> QCoro::Task<> {
        auto posting = b.cloud->postTo(a.relayId())(QStringLiteral("/t/echo"), Json{{"x", "abc"}});
        answer = co_await posting;
    };
    auto asking = ask();
    while (!answer && clock->now() < sent + 60000) stepClock(250, both);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"n", 3}}));
    const qint64 answered = clock->now();
    // The first request waits for the idle peer's next poll; its reply is taken at once.
    EXPECT_LE(answered - sent, 20000 + 2 * 250);
    while (clock->now() < sent + 200000) stepClock(250, both);

    // Each side as a string of its gaps: "f" 250 ms, "b" 2 s, "i" 20 s. The requester polls fast
    // from its send, keeps polling every 2 s while the idle peer has not answered yet, fast again
    // once it has, then every 2 s until its busy time ends, then idle. The server polls fast from
    // the request it took, then 2 s, then idle.
    struct Side {
        const char* label;
        const CloudSide& device;
        qint64 busyMs;
        QRegularExpression shape;
    };
    for (const Side& side : {Side{"requester", b, 150000, QRegularExpression(QStringLiteral("^f+b*f+b+i+$"))},
                             Side{"server", a, 90000, QRegularExpression(QStringLiteral("^i?f+b+i+$"))}}) {
        const QList<qint64> polls = inbox(side.device, sent);
        ASSERT_GE(polls.size(), 3) << side.label;
        QString shape;
        for (qsizetype i = 1; i < polls.size(); ++i) {
            const qint64 gap = polls[i] - polls[i - 1];
            shape += gap == 250 ? u'f' : gap == 2000 ? u'b' : gap == 20000 ? u'i' : u'?';
        }
        const auto gapText = inboxGaps(polls).join(u' ').toStdString();
        EXPECT_TRUE(side.shape.match(shape).hasMatch()) << side.label << ": " << gapText;
        // Fast polling ends 10 s after the exchange's last message.
        const qint64 lastFast = polls.value(shape.lastIndexOf(u'f') + 1);
        EXPECT_GE(lastFast, sent + 10000 - 250) << side.label << ": " << gapText;
        EXPECT_LE(lastFast, answered + 10000 + 250) << side.label << ": " << gapText;
        // Busy polling ends with its time after the exchange.
        const qint64 lastBusy = polls.value(shape.lastIndexOf(u'b') + 1);
        EXPECT_GE(lastBusy, sent + side.busyMs) << side.label << ": " << gapText;
        EXPECT_LE(lastBusy, answered + side.busyMs + 2000) << side.label << ": " << gapText;
    }
    // The requester polled at once after its send.
    EXPECT_LE(inbox(b, sent).value(0) - sent, 250);
}

TEST_F(SyncCloudEnvelopeTest, AReplyAfterItsWaitIsDroppedAndAcknowledged) {
    useClock(20);
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    EXPECT_EQ(b.cloud->replyMs, SyncCloud::kReplyMs) << "a client waits the program's time unless told otherwise";
    b.cloud->replyMs = kShortReplyMs;
    relay.fate = [](const RelayStandIn::Message& m) {
        return cloudPartOf(m, "s") ? RelayStandIn::Fate::hold : RelayStandIn::Fate::deliver;
    };
    const qint64 start = clock->now();
    EXPECT_THROW(awaitTask(b.cloud->postTo(a.relayId())(QStringLiteral("/v1/nothing"), Json::object()), 60000),
                 SyncTimeout);
    EXPECT_GE(clock->now() - start, kShortReplyMs);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
    ASSERT_EQ(relay.heldCount(), 1);
    EXPECT_EQ(a.cloud->served, 1);

    testing::internal::CaptureStdout();
    relay.releaseHeld();
    const QString mid = relay.sent.last().mid;
    const bool acked = waitClock([&] { return relay.acked.value(b.relayId()).contains(mid); }, 30000);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(acked);
    EXPECT_NE(log.find("[LSY] cloud reply dropped " + cloudRidOf(relay.sent.last()).toStdString()), std::string::npos)
        << log;
    EXPECT_EQ(relay.inboxSize(b.relayId()), 0);
}

TEST_F(SyncCloudEnvelopeTest, OnlyTheReplyOfTheDeviceAskedIsTakenAndOnlyOnce) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    CloudSide c = device(kC);
    relay.fate = [](const RelayStandIn::Message& m) {
        return cloudPartOf(m, "q") ? RelayStandIn::Fate::hold : RelayStandIn::Fate::duplicate;
    };
    auto task = b.cloud->postTo(a.relayId())(QStringLiteral("/v1/nothing"), Json::object());
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldCount() == 1; }, 30000));
    const QString rid = cloudRidOf(relay.sent.first());
    const QString tag = b.cloud->tag();

    testing::internal::CaptureStdout();
    // C holds the group key and answers first, in its own name: opened, but not from A.
    relay.inject(b.relayId(), sealedItem(QStringLiteral("fake1"), c.relayId(), b.relayId(), rid, QStringLiteral("s"),
                                         Json{{"st", 200}, {"b", {{"fake", true}}}}, groupKeyA(), tag));
    // The same answer with A's name put on it by the relay does not open.
    relay.inject(b.relayId(), [&] {
        Json item = sealedItem(QStringLiteral("fake2"), c.relayId(), b.relayId(), rid, QStringLiteral("s"),
                               Json{{"st", 200}, {"b", {{"fake", true}}}}, groupKeyA(), tag);
        item["from"] = a.relayId().toStdString();
        return item;
    }());
    const bool acked = waitClock([&] { return relay.acked.value(b.relayId()).size() >= 2; }, 30000);
    relay.releaseHeld();
    // A's reply comes twice under one id (duplicated); the first copy ends the wait.
    bool refused = false;
    try {
        awaitTask(std::move(task), 60000);
    } catch (const SyncHttpFailure& e) {
        refused = e.status == 403;
    }
    const bool dupAcked = waitClock([&] { return relay.inboxSize(b.relayId()) == 0; }, 30000);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(acked);
    EXPECT_TRUE(refused) << "A's own answer (403) must be the one taken";
    EXPECT_TRUE(dupAcked);
    const std::string dropped = "[LSY] cloud reply dropped " + rid.toStdString();
    EXPECT_NE(log.find(dropped), std::string::npos) << log;
    EXPECT_NE(log.find("[LSY] cloud bad envelope"), std::string::npos) << log;
    // C's answer was dropped; A's second copy bears the id of the first and is not taken again.
    std::size_t drops = 0;
    for (std::size_t at = log.find(dropped); at != std::string::npos; at = log.find(dropped, at + 1)) ++drops;
    EXPECT_EQ(drops, 1u) << log;
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

TEST_F(SyncCloudEnvelopeTest, DuplicatedAndReplayedRequestsAreServedOnce) {
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    a.side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    relay.fate = [](const RelayStandIn::Message&) { return RelayStandIn::Fate::duplicate; };
    testing::internal::CaptureStdout();
    const SyncPeerResult r = viaRelay(b, a);
    QSet<QString> requests;
    for (const RelayStandIn::Message& m : std::as_const(relay.sent))
        if (cloudPartOf(m, "q")) requests.insert(cloudRidOf(m));
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_EQ(b.side->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), QStringLiteral("Ann"));
    ASSERT_TRUE(waitClock([&] { return relay.inboxSize(a.relayId()) == 0 && relay.inboxSize(b.relayId()) == 0; }, 30000));
    EXPECT_EQ(a.cloud->served, requests.size());

    // A request replayed later is not served again, nor is its push applied twice.
    relay.fate = {};
    const QString pushMid = [&] {
        QString last;
        for (const RelayStandIn::Message& m : std::as_const(relay.sent))
            if (cloudPartOf(m, "q")) last = m.mid;
        return last;
    }();
    const QString before = stateOf(*a.side);
    ASSERT_TRUE(relay.replay(pushMid));
    ASSERT_TRUE(waitClock([&] { return relay.inboxSize(a.relayId()) == 0; }, 30000));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[LSY] cloud replayed request " + cloudRidOf(relay.sent.last()).toStdString()), std::string::npos)
        << log;
    EXPECT_EQ(a.cloud->served, requests.size());
    EXPECT_EQ(stateOf(*a.side), before);
}

TEST_F(SyncCloudEnvelopeTest, ALostPartEndsTheExchangeInATimeoutWithNothingApplied) {
    useClock(20);
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    b.cloud->replyMs = kShortReplyMs;
    a.side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    // Hello and auth go through; the first pull is lost.
    int requests = 0;
    relay.fate = [&](const RelayStandIn::Message& m) {
        if (cloudPartOf(m, "q")) ++requests;
        return cloudPartOf(m, "q") && requests == 3 ? RelayStandIn::Fate::drop : RelayStandIn::Fate::deliver;
    };
    const SyncPeerResult r = viaRelay(b, a);
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(r.note, QStringLiteral("timeout"));
    EXPECT_EQ(r.pulled, 0);
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 0);
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM sync_cursors")), 0);
    EXPECT_EQ(a.cloud->served, 2);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
}

TEST_F(SyncCloudEnvelopeTest, RelayRefusalsReachTheExchangeAndThePoll) {
    useClock(20);
    CloudSide a = device(kA);
    CloudSide b = device(kB, QString());
    a.side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    relay.statusFor.insert(QStringLiteral("/v1/send"), 503);
    const SyncPeerResult r = viaRelay(b, a);
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(r.note, QStringLiteral("cloud forced"));
    EXPECT_EQ(b.side->count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 0);
    EXPECT_EQ(b.cloud->_waitingCount(), 0);
    try {
        awaitTask(b.cloud->postTo(a.relayId())(QStringLiteral("/v1/pull"), Json::object()), 30000);
        ADD_FAILURE() << "a refused send must fail";
    } catch (const SyncHttpFailure&) {
        ADD_FAILURE() << "a refusal of the relay is not the peer's status";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cloud forced");
    }
    relay.statusFor.clear();

    // A refused inbox call sets the error; the next good poll clears it.
    relay.statusFor.insert(QStringLiteral("/v1/inbox"), 500);
    ASSERT_TRUE(waitClock([&] { return a.cloud->lastError.has_value(); }, 60000));
    EXPECT_EQ(a.cloud->lastError, QStringLiteral("cloud forced"));
    relay.statusFor.clear();
    ASSERT_TRUE(waitClock([&] { return !a.cloud->lastError.has_value(); }, 60000));

    // An inbox that never answers times out and polling goes on.
    relay.silent.insert(QStringLiteral("/v1/inbox"));
    ASSERT_TRUE(waitClock([&] { return a.cloud->lastError.has_value(); }, 120000));
    EXPECT_EQ(a.cloud->lastError, QStringLiteral("cloud timeout"));
    relay.silent.clear();
    ASSERT_TRUE(waitClock([&] { return !a.cloud->lastError.has_value(); }, 120000));
}

} // namespace
} // namespace zelvora::test
