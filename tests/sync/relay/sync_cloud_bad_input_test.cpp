#include "sync/relay/sync_cloud_fixture.h"

namespace zelvora::test {
namespace {

class SyncCloudBadInputTest : public SyncCloudTest {
  protected:
    void SetUp() override {
        SyncCloudTest::SetUp();
        useClock(20);
        // Each case waits for the poll that takes its items: an idle client polls as a busy one.
        idlePollMs = SyncCloud::kBusyPollMs;
    }
    void TearDown() override {
        // The limit is set through a static call and not held by the fixture, so a small value
        // from one test would otherwise reach the next.
        RelayLimits::setMaxAnswerBytesForTests(0);
        SyncCloudTest::TearDown();
    }

    // The item's part object with one member replaced (or removed when `value` is null).
    static Json withPart(Json item, const char* member, const Json& value) {
        // The part is JSON text inside a JSON string, so it has to be parsed, changed and dumped
        // back. The sealed text in "d" is not sealed again, so a change here touches only what
        // surrounds it.
        Json part = Json::parse(item["body"].get<std::string>());
        if (value.is_null())
            part.erase(member);
        else
            part[member] = value;
        item["body"] = part.dump();
        return item;
    }
};

TEST_F(SyncCloudBadInputTest, BadItemsAreLoggedAcknowledgedAndChangeNothing) {
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    // Gives the database some content, so that the state comparison at the end has something to
    // compare.
    a.side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    const QString me = a.relayId();
    const QString from = b.relayId();
    const QString tag = a.cloud->tag();
    const Json hello{{"p", "/v1/hello"}, {"b", Json::object()}};
    // An omitted payload is a null Json and means the hello request. Callers give each item its
    // own message id, and normally its own request id, so that no case can pass for a repeat of an
    // earlier one.
    const auto good = [&](const QString& mid, const QString& rid, const Json& payload = {}) {
        return sealedItem(mid, from, me, rid, QStringLiteral("q"), payload.is_null() ? hello : payload, groupKeyA(), tag);
    };

    struct Case {
        const char* name;
        QList<Json> items;
        std::string logged; // empty: nothing may be logged as bad
    };
    // In the sealed rows one input differs from what the receiver uses to open the item: the key,
    // channel, receiver, sender or request id. The m9 and m10 items share request id r9 on
    // purpose, so that they meet as parts of one message with counts 2 and 3.
    const QList<Case> cases = {
        {"no from", {[&] { Json i = good("m1", "r1"); i.erase("from"); return i; }()}, "item without \"from\""},
        {"no body", {[&] { Json i = good("m2", "r2"); i.erase("body"); return i; }()}, "item without \"body\""},
        {"body not JSON", {[&] { Json i = good("m3", "r3"); i["body"] = "{not json"; return i; }()},
         "envelope part is not a JSON object"},
        {"part without its text", {withPart(good("m4", "r4"), "d", nullptr)}, "part without \"d\""},
        {"unknown type", {withPart(good("m5", "r5"), "t", "x")}, "part of an unknown type"},
        {"index out of range", {withPart(good("m6", "r6"), "i", 3)}, ""},
        {"negative index", {withPart(good("m7", "r7"), "i", -1)}, ""},
        {"count above 110", {withPart(withPart(good("m8", "r8"), "n", 111), "i", 0)}, "part count out of range"},
        {"count differs between parts",
         {withPart(good("m9", "r9"), "n", 2), withPart(withPart(good("m10", "r9"), "n", 3), "i", 1)},
         "part count differs between parts"},
        {"sealed under another key",
         {sealedItem("m11", from, me, "r11", "q", hello, groupKeyB(), tag)},
         "cloud bad envelope"},
        {"sealed for another channel",
         {sealedItem("m12", from, me, "r12", "q", hello, groupKeyA(), tag,
                     SyncCloud::envelopeAd("r12", "q", from, me, QString(40, u'e')))},
         "cloud bad envelope"},
        {"sealed for another receiver",
         {sealedItem("m13", from, me, "r13", "q", hello, groupKeyA(), tag,
                     SyncCloud::envelopeAd("r13", "q", from, QStringLiteral("cZZZZZZZZZZZZZZZZZZZZZZZZ"), tag))},
         "cloud bad envelope"},
        {"from another sender than sealed it",
         {[&] { Json i = good("m14", "r14"); i["from"] = "cYYYYYYYYYYYYYYYYYYYYYYYY"; return i; }()},
         "cloud bad envelope"},
        {"another request id than sealed",
         {sealedItem("m15", from, me, "r15", "q", hello, groupKeyA(), tag,
                     SyncCloud::envelopeAd("r16", "q", from, me, tag))},
         "cloud bad envelope"},
        {"payload not an object", {good("m17", "r17", Json::array({1, 2}))}, "envelope payload is not an object"},
        {"a channel not held", {withPart(good("m18", "r18"), "c", std::string(40, 'f'))}, ""},
    };

    // Taken once, before the loop, and compared once after it, so a change made by any case shows
    // up.
    const QString before = stateOf(*a.side);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList mids;
        // The capture covers one case at a time, so a line logged for an earlier case cannot
        // satisfy a later one.
        testing::internal::CaptureStdout();
        for (const Json& item : c.items) {
            relay.inject(me, item);
            mids << QString::fromStdString(item["mid"].get<std::string>());
        }
        // The result is kept and asserted only after the capture has ended. A fatal assertion
        // before that would return with stdout still captured.
        const bool acked = waitClock([&] { return relay.inboxSize(me) == 0; }, 60000);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(acked);
        // An empty inbox alone does not show which ids were acknowledged, so the relay's record is
        // checked for each.
        for (const QString& mid : mids) EXPECT_TRUE(relay.acked.value(me).contains(mid)) << mid.toStdString();
        if (c.logged.empty())
            EXPECT_EQ(log.find("cloud bad envelope"), std::string::npos) << log;
        else
            EXPECT_NE(log.find("[LSY] cloud bad envelope"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Also covers the pair with differing counts: the first part must not stay behind when the
        // second is refused.
        EXPECT_EQ(a.cloud->_partStore().messages(), 0);
        EXPECT_EQ(a.cloud->served, 0);
        // A bad item is not a failed poll, so the client reports no error for it.
        EXPECT_FALSE(a.cloud->lastError);
    }
    EXPECT_EQ(stateOf(*a.side), before);
    // Nothing went back to the sender either.
    EXPECT_EQ(relay.count(QStringLiteral("/v1/send")), 0);

    // The same request made right is served, so the cases above were refused for their faults.
    relay.inject(me, good("m99", "r99"));
    // The counter runs over the whole test, so 1 means that none of the earlier cases was served.
    ASSERT_TRUE(waitClock([&] { return a.cloud->served == 1; }, 60000));
    ASSERT_TRUE(waitClock([&] { return relay.count(QStringLiteral("/v1/send")) == 1; }, 60000));
    EXPECT_EQ(relay.sent.first().to, from);
}

// The item count and the byte size are separate limits, and each is exceeded here while the other
// is kept. After each refusal the client must recover with the next good answer.
TEST_F(SyncCloudBadInputTest, AnInboxWithTooManyItemsOrTooManyBytesIsRefusedWhole) {
    // The answer limit the client keeps to, made small so an answer over it is quick to send.
    RelayLimits::setMaxAnswerBytesForTests(1 << 20);
    CloudSide a = device(kA);
    CloudSide b = device(kB);
    const QString me = a.relayId();
    // More than the 1001 items queued below, so the relay can put them all into one answer.
    relay.inboxItems = 5000;
    // One item over the thousand that is accepted further down. The items are tiny, so the answer
    // stays well below 1,048,576 bytes and only the count can refuse it.
    for (int i = 0; i < 1001; ++i)
        relay.inject(me, Json{{"mid", "n" + std::to_string(i)}, {"from", b.relayId().toStdString()}, {"body", "x"}});
    ASSERT_TRUE(waitClock([&] { return a.cloud->lastError.has_value(); }, 60000));
    EXPECT_EQ(a.cloud->lastError, QStringLiteral("cloud inbox holds too many items"));
    // Nothing is acknowledged, not even the first thousand, so the items stay in the inbox for a
    // later poll.
    EXPECT_FALSE(relay.acked.contains(me));
    EXPECT_EQ(relay.count(QStringLiteral("/v1/ack")), 0);

    // A thousand is still fine: all are taken and acknowledged (as bad items).
    relay.inboxItems = 1000;
    // With answers cut to 1000 items, 1001 - 1000 leaves one behind, and the good poll clears the
    // error.
    ASSERT_TRUE(waitClock([&] { return relay.inboxSize(me) == 1 && !a.cloud->lastError; }, 60000));
    EXPECT_EQ(relay.acked.value(me).size(), 1000);

    // Over the limit in one answer, and answers that are no inbox at all.
    struct Case {
        QByteArray answer;
        QString error;
    };
    // The body text alone fills the byte limit and the JSON around it goes over. The answer is
    // otherwise a well-formed inbox, so its size is the only reason to refuse it.
    const QByteArray big = R"({"items":[{"mid":"big1","from":"c1","body":")" +
                           QByteArray(RelayLimits::maxAnswerBytes(), 'b') + R"("}]})";
    for (const Case& c : {Case{big, QStringLiteral("cloud answer too large")},
                          Case{"[1,2]", QStringLiteral("cloud inbox answer is not a JSON object")},
                          Case{R"({"items":7})", QStringLiteral("cloud inbox items are not a list")},
                          Case{"\xff\xfe{", QStringLiteral("cloud inbox answer is not a JSON object")}}) {
        SCOPED_TRACE(c.error.toStdString());
        // Replaces the relay's inbox answer until it is cleared, so the real inbox is out of reach
        // meanwhile.
        relay.bodyFor.insert(QStringLiteral("/v1/inbox"), c.answer);
        ASSERT_TRUE(waitClock([&] { return a.cloud->lastError == c.error; }, 120000)) << a.cloud->lastError.value_or(QString()).toStdString();
        relay.bodyFor.clear();
        // Waiting for the error to clear keeps it from being taken for the next row's result; two
        // rows expect the same text.
        ASSERT_TRUE(waitClock([&] { return !a.cloud->lastError; }, 120000));
    }
    EXPECT_FALSE(relay.acked.value(me).contains(QStringLiteral("big1")));
    // The one real item left over was taken by a good poll between the rows, making 1000 + 1. The
    // replaced answers added nothing.
    EXPECT_EQ(relay.acked.value(me).size(), 1001);
}

// Leaves the index at its default; the tests set it when they need another slot.
RelayPart cloudPart(const char* type, int count, const QString& data = {}) {
    RelayPart part;
    part.rid = QStringLiteral("r1");
    part.type = QString::fromLatin1(type);
    part.count = count;
    part.data = data;
    return part;
}

TEST_F(SyncCloudBadInputTest, IncompleteEnvelopesExpireAndTheirTextIsBounded) {
    RelayPartStore store;
    RelayPart part = cloudPart("q", 3, QString(10, u'x'));
    // No value means that the message is still incomplete: this is one part of three.
    EXPECT_FALSE(store.add(QStringLiteral("k1"), part, 1000));
    EXPECT_EQ(store.messages(), 1);
    EXPECT_EQ(store.heldChars(), 10);
    // Ten minutes on, the message is gone; a later part starts it anew.
    store.expire(1000 + RelayLimits::kPartsExpiryMs);
    // A message exactly kPartsExpiryMs old is kept. It goes one millisecond later, at 1001 plus
    // that span.
    EXPECT_EQ(store.messages(), 1);
    store.expire(1001 + RelayLimits::kPartsExpiryMs);
    EXPECT_EQ(store.messages(), 0);
    EXPECT_EQ(store.heldChars(), 0);

    // The held text stays under its cap: the oldest incomplete message goes first.
    part.count = 2;
    part.data = QString(RelayLimits::kPartChars, u'y');
    const qint64 perMessage = RelayLimits::kPartChars;
    // How many messages of one full part each stay within the cap, rounded down.
    const int fits = int(RelayLimits::kMaxHeldChars / perMessage);
    // Adds one message more than fits. If four fitted, m0 to m4 would be added and m0 dropped. All
    // carry the time 5000, so the order of adding has to decide which is oldest.
    for (int i = 0; i <= fits; ++i) EXPECT_FALSE(store.add(QStringLiteral("m%1").arg(i), part, 5000));
    EXPECT_LE(store.heldChars(), RelayLimits::kMaxHeldChars);
    EXPECT_EQ(store.messages(), fits);
    part.index = 1;
    // The first message was dropped, so its second part starts it anew and the next oldest goes.
    EXPECT_FALSE(store.add(QStringLiteral("m0"), part, 5000));
    EXPECT_EQ(store.messages(), fits);
    // m1 made room for the return of m0, so it too starts anew here with only its second part.
    EXPECT_FALSE(store.add(QStringLiteral("m1"), part, 5000));
    // The newest message is complete with its second part.
    const std::optional<QString> whole = store.add(QStringLiteral("m%1").arg(fits), part, 5000);
    // The newest message kept its first part through the evictions made for m0 and m1, so this
    // part completes it.
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 2 * RelayLimits::kPartChars);
    EXPECT_TRUE(whole->startsWith(u'y'));
}

TEST_F(SyncCloudBadInputTest, PartsOfOneMessageJoinInIndexOrderAndDuplicatesAreIgnored) {
    RelayPartStore store;
    RelayPart part = cloudPart("s", 3);
    const QStringList pieces{QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("c")};
    // Slot 2 comes first and then again. The repeat must not count as the third part, since slot 1
    // is still missing.
    for (int i : {2, 0, 2}) {
        part.index = i;
        part.data = pieces[i];
        EXPECT_FALSE(store.add(QStringLiteral("k"), part, 1));
    }
    // A copy that differs from the first one of its slot does not replace it.
    part.index = 0;
    part.data = QStringLiteral("zz");
    EXPECT_FALSE(store.add(QStringLiteral("k"), part, 1));
    part.index = 1;
    part.data = pieces[1];
    // Joined by index, not by arrival: "aa", "bb" and "c" give "aabbc", with no trace of the late
    // "zz".
    EXPECT_EQ(store.add(QStringLiteral("k"), part, 1), QStringLiteral("aabbc"));
    // Handing out the whole text also removes the message from the store.
    EXPECT_EQ(store.messages(), 0);
    // A part longer than a part may be drops its message.
    part.index = 0;
    // One character over the limit. The store throws instead of cutting the text, and keeps
    // nothing under "k2".
    part.data = QString(RelayLimits::kPartChars + 1, u'x');
    EXPECT_THROW(store.add(QStringLiteral("k2"), part, 1), RelayInputError);
    EXPECT_EQ(store.messages(), 0);
}

} // namespace
} // namespace zelvora::test
