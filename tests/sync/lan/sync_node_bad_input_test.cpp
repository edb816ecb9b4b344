/*
 * Sends one sync node malformed, forged, replayed and out-of-range requests and checks that each
 * is turned down in the expected way while good ones still get through. Requests reach the node as
 * raw HTTP through curl, as direct plain asks, or as sealed calls, which need a session first:
 * hello yields the server's share, auth proves the key, and the session from that seals the rest.
 * Most tests take a text snapshot of the node's state before the bad input and compare it
 * afterwards. Time is the shared `now`, which tests push forward to cross a lifetime or rate-limit
 * window instead of sleeping.
 */
#include "sync/lan/sync_node_fixture.h"
#include "sync/lan/curl_run.h"
#include "util/json_writer.h"

#include <QFile>
#include <vector>

namespace zelvora::test {
namespace {

// GoogleTest builds a new fixture object for each test, so the node held here, with its sessions
// and failure counts, starts afresh every time.
class SyncBadInputTest : public SyncNodeTest {
  protected:
    // The seeded values are relied on further down: contact c1 is the row hostile pushes try to
    // rename, B is the known member, and r1.jpg is the one file that may be served.
    void SetUp() override {
        a = makeNode(kA);
        a->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
        a->store->putMember(kB, QStringLiteral("B"), QStringLiteral("Linux"), kA);
        // Cursor 3 matters to the push test, which reports `upto` 2 and expects the cursor not to
        // move back.
        a->store->setCursor(syncCursorKey(kB, QString()), 3);
        // The content is seven bytes long; the file test expects that size and uses offset 7 as
        // the exact end of the file.
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"), "receipt");
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(a->port).arg(path); }
    // Gives a complete, well-typed hello. Tests spoil one member of it at a time, so a refusal can
    // be put down to that member alone.
    static Json hello(const QString& device, const QString& pa) {
        Json h = Json::object();
        h["v"] = 1;
        h["gid"] = groupId().toStdString();
        h["dev"] = device.toStdString();
        h["nc"] = "client-nonce";
        h["pa"] = pa.toStdString();
        return h;
    }
    // One auth claiming `device` from `from` whose confirmation comes from `key`: its answer, none
    // when refused outright.
    static std::optional<Json> authAnswer(SyncNode& server, const QString& device, const QByteArray& key,
                                          std::optional<QHostAddress> from) {
        // The key enters only through this client handshake, so a wrong key still gets an ordinary
        // hello answer and shows up first in the confirmation sent with the auth.
        SyncHandshake hs = SyncHandshake::client(key);
        const std::optional<Json> answer = ask(server, QStringLiteral("/v1/hello"), hello(device, hs.share()), from);
        // `finish` takes in the server's share `pb` and has to succeed before `confirmation()` is
        // asked for below. The ids go in as group, client, server.
        if (!answer || !hs.finish(groupId(), device, server.deviceId, QString::fromStdString((*answer)["pb"].get<std::string>())))
            return std::nullopt;
        Json auth = Json::object();
        auth["dev"] = device.toStdString();
        // The `ns` from the hello answer is sent back unchanged, which ties this auth to the
        // handshake record that hello left on the server.
        auth["ns"] = (*answer)["ns"];
        auth["m"] = hs.confirmation().toStdString();
        return ask(server, QStringLiteral("/v1/auth"), auth, from);
    }
    // Whether such an auth got in: only an admission is sealed.
    static bool authOnce(SyncNode& server, const QString& device, const QByteArray& key, const QHostAddress& from) {
        // Having an answer is not enough to count as admitted: a rate-limited auth is answered
        // too, but with a plain `st` and no `c`.
        const std::optional<Json> answer = authAnswer(server, device, key, from);
        return answer && answer->contains("c");
    }
    // Compares the whole object, so an answer that carries anything besides the limit status does
    // not count as limited.
    static bool limited(const std::optional<Json>& answer) {
        return answer && *answer == Json{{"st", kAuthLimited}};
    }

    // The server side of every test here; tests that need a second node make it themselves.
    std::unique_ptr<NodeSide> a;
};

// The statuses fall into three groups: 400 when the body cannot be read as a JSON object, 403 when
// it can but the request is refused, and 404 for the wrong method.
TEST_F(SyncBadInputTest, GarbageOverHttpGetsItsStatusAndChangesNothing) {
    const QString before = stateOf(*a);
    // Kept as text so that a case can swap one piece by byte replacement and leave the rest valid.
    // Each case edits its own copy, because `replace` changes the array it is called on.
    const QByteArray goodHello = QByteArray::fromStdString(hello(kB, SyncHandshake::client(groupKeyA()).share()).dump());
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        QStringList extra;
        int status;
    };
    const std::vector<Case> cases{
        {"not JSON", "/v1/hello", "{not json", {}, 400},
        {"malformed UTF-8", "/v1/hello", "{\"gid\":\"\xff\xfe\"}", {}, 400},
        {"a JSON list", "/v1/hello", "[1,2]", {}, 400},
        {"a JSON text", "/v1/pull", "\"x\"", {}, 400},
        {"nesting beyond any page", "/v1/push", QByteArray(5000, '[') + QByteArray(5000, ']'), {}, 400},
        {"unknown path", "/v1/nothing", "{}", {}, 403},
        {"cross-ID without its handler", "/x1/offer", "{}", {}, 403},
        {"GET", "/v1/hello", "", {"-X", "GET"}, 404},
        {"wrong group", "/v1/hello", QByteArray(goodHello).replace(groupId().toUtf8(), "0123456789abcdef"), {}, 403},
        {"own device id", "/v1/hello", QByteArray(goodHello).replace(kB.toUtf8(), kA.toUtf8()), {}, 403},
        {"a share that is no point", "/v1/hello", QByteArray(goodHello).replace("\"pa\":\"", "\"pa\":\"AAAA"), {}, 403},
        {"auth without its hello", "/v1/auth", "{\"dev\":\"dBBBBBBBBBBBB\",\"ns\":\"nope\",\"m\":\"x\"}", {}, 403},
        {"sealed with no session", "/v1/pull", "{\"token\":\"t\",\"n\":1,\"c\":\"AAAA\"}", {}, 403},
        {"sealed with the wrong types", "/v1/push", "{\"token\":1,\"n\":\"1\",\"c\":[]}", {}, 403},
    };
    for (const Case& c : cases) EXPECT_EQ(curlStatus(url(c.path), c.body, c.extra), c.status) << c.name;
    // Checked once after all the cases: no refused request may leave a session behind, not even
    // one that named a real member.
    EXPECT_EQ(a->node->_sessionCount(), 0);
    EXPECT_EQ(stateOf(*a), before);
}

TEST_F(SyncBadInputTest, HelloFieldsOfTheWrongTypeAreRefused) {
    // One share serves all the cases as well as the good hello at the end, so the share cannot be
    // what makes the difference.
    const QString pa = SyncHandshake::client(groupKeyA()).share();
    std::vector<std::pair<const char*, Json>> cases;
    Json noNonce = hello(kB, pa);
    noNonce.erase("nc");
    cases.emplace_back("no nonce", noNonce);
    Json noShare = hello(kB, pa);
    noShare.erase("pa");
    cases.emplace_back("no share", noShare);
    Json numberName = hello(kB, pa);
    numberName["name"] = 5;
    cases.emplace_back("a number as name", numberName);
    Json textPort = hello(kB, pa);
    textPort["port"] = "80";
    cases.emplace_back("a text as port", textPort);
    Json numberDev = hello(kB, pa);
    numberDev["dev"] = 7;
    cases.emplace_back("a number as device", numberDev);
    for (const auto& [label, body] : cases) EXPECT_FALSE(ask(*a->node, QStringLiteral("/v1/hello"), body)) << label;
    // The control: the same hello with nothing spoiled is answered. Without it the refusals above
    // would also pass on a node that refuses everything.
    EXPECT_TRUE(ask(*a->node, QStringLiteral("/v1/hello"), hello(kB, pa)));
}

// Two ways to lose a handshake record are tried, a first auth that does not match it and the
// passing of time. In both, the confirmation itself is right, so neither may count as a wrong
// guess.
TEST_F(SyncBadInputTest, AHandshakeRecordServesOneAuthWithinItsLifetime) {
    SyncHandshake hs = SyncHandshake::client(groupKeyA());
    const std::optional<Json> answer = ask(*a->node, QStringLiteral("/v1/hello"), hello(kB, hs.share()));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(hs.finish(groupId(), kB, kA, QString::fromStdString((*answer)["pb"].get<std::string>())));
    // The hello answer holds nothing that tells a guessing client whether its key was right.
    EXPECT_EQ(answer->count("m"), 0u);
    Json auth = Json::object();
    auth["dev"] = kB.toStdString();
    auth["ns"] = (*answer)["ns"];
    auth["m"] = hs.confirmation().toStdString();
    // Only the device differs; the nonce and the confirmation are those of the valid auth, which
    // is sent right after and must find the record gone.
    Json otherDevice = auth;
    otherDevice["dev"] = kM.toStdString();
    EXPECT_FALSE(ask(*a->node, QStringLiteral("/v1/auth"), otherDevice));
    // A device mismatch used the record up.
    EXPECT_FALSE(ask(*a->node, QStringLiteral("/v1/auth"), auth));

    // A fresh record: expired after 30 s.
    SyncHandshake late = SyncHandshake::client(groupKeyA());
    const std::optional<Json> lateAnswer = ask(*a->node, QStringLiteral("/v1/hello"), hello(kB, late.share()));
    ASSERT_TRUE(lateAnswer);
    ASSERT_TRUE(late.finish(groupId(), kB, kA, QString::fromStdString((*lateAnswer)["pb"].get<std::string>())));
    // One millisecond past the lifetime, so the otherwise correct auth below can fail on age
    // alone.
    now += SyncNode::kHandshakeMs + 1;
    Json lateAuth = Json::object();
    lateAuth["dev"] = kB.toStdString();
    lateAuth["ns"] = (*lateAnswer)["ns"];
    lateAuth["m"] = late.confirmation().toStdString();
    EXPECT_FALSE(ask(*a->node, QStringLiteral("/v1/auth"), lateAuth));

    // None of these was a wrong confirmation: a right proof gets in.
    const std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    // Exactly one session: the three refused auths made none.
    EXPECT_EQ(a->node->_sessionCount(), 1);
}

TEST_F(SyncBadInputTest, FiveWrongConfirmationsFromOneAddressBlockItForAMinute) {
    // An address of its own, so that its failures stay apart from those of the address
    // `openSession` uses by default.
    const QHostAddress guesser(QStringLiteral("127.0.0.7"));
    // Every round runs a full new handshake, since a record serves one auth only. The index in the
    // message shows at which attempt an unexpected admission happened.
    for (int i = 0; i < SyncNode::kMaxFailedAuths; ++i) EXPECT_FALSE(authOnce(*a->node, kM, groupKeyB(), guesser)) << i;
    // Now even the right key is refused from that address, whatever id it claims.
    EXPECT_FALSE(authOnce(*a->node, kM, groupKeyA(), guesser));
    // Another device id with the right key from the same address: the block follows the address,
    // not the id that was claimed.
    EXPECT_FALSE(openSession(*a->node, kC, groupKeyA(), guesser));
    // Devices elsewhere are not affected.
    EXPECT_TRUE(openSession(*a->node, kB));
    // Tests both sides of the window's end: one second before it the address is still blocked, and
    // one second after it the address is let in. The refused tries in between therefore do not
    // prolong the block.
    now += SyncNode::kAuthWindowMs - 1000;
    EXPECT_FALSE(openSession(*a->node, kC, groupKeyA(), guesser));
    now += 2000;
    EXPECT_TRUE(openSession(*a->node, kC, groupKeyA(), guesser));
}

// If failures were counted against the claimed id alone, anyone could shut B out by failing in its
// name. Each case makes noise as B from another address, then B connects from its own.
TEST_F(SyncBadInputTest, NobodyLocksADeviceOutByClaimingItsId) {
    const QHostAddress other(QStringLiteral("127.0.0.8"));
    struct Case {
        const char* label;
        // How many hellos are left without an auth, and how many complete handshakes end in a
        // wrong confirmation.
        int hellos;
        int wrongAuths;
    };
    const Case cases[] = {{"hellos alone", 50, 0}, {"wrong confirmations from another address", 0, SyncNode::kMaxFailedAuths}};
    for (const Case& c : cases) {
        // Every one of these hellos must be answered, although none is followed by an auth: open
        // handshakes must not pile up into a refusal.
        for (int i = 0; i < c.hellos; ++i)
            ASSERT_TRUE(ask(*a->node, QStringLiteral("/v1/hello"), hello(kB, SyncHandshake::client(groupKeyB()).share()), other)) << c.label;
        for (int i = 0; i < c.wrongAuths; ++i) EXPECT_FALSE(authOnce(*a->node, kB, groupKeyB(), other)) << c.label;
        // B itself, from its own address, gets in at once.
        EXPECT_TRUE(openSession(*a->node, kB)) << c.label;
        // Lets the failures of this case run out, so that the next one starts with nothing
        // counted.
        now += SyncNode::kAuthWindowMs + 1;
    }
}

TEST_F(SyncBadInputTest, GuessingThroughManyAddressesIsSlowedForTheWholeNode) {
    // Under unknown ids and claiming a member's: each has the node-wide budget of its own. Four
    // wrong confirmations from each address, so no address reaches its own limit.
    struct Case {
        const char* label;
        QString claimed;
        // The third part of the loopback address. It differs per case, so the second case does not
        // reuse addresses that already failed in the first.
        int subnet;
    };
    const Case cases[] = {{"unknown ids", kM, 1}, {"a member's id", kB, 3}};
    for (const Case& c : cases) {
        // Counts the wrong confirmations over all hosts, and both loops stop on it. With 5 allowed
        // per address and 30 in all, hosts 10 to 16 make four each, 28 together, and host 17 makes
        // the last two.
        int made = 0;
        for (int host = 10; made < SyncNode::kMaxFailedAuthsInAll; ++host)
            for (int i = 0; i < SyncNode::kMaxFailedAuths - 1 && made < SyncNode::kMaxFailedAuthsInAll; ++i, ++made)
                EXPECT_FALSE(authOnce(*a->node, c.claimed, groupKeyB(), QHostAddress(QStringLiteral("127.0.%1.%2").arg(c.subnet).arg(host))))
                    << c.label;
        // The right key from a fresh address is refused, saying why; through the relay there is
        // no address, and the node's limit holds there too.
        EXPECT_TRUE(limited(authAnswer(*a->node, c.claimed, groupKeyA(), QHostAddress(QStringLiteral("127.0.2.1"))))) << c.label;
        // A missing address must not be a way round the limit: there is no per-address count to
        // apply here, only the node-wide one.
        EXPECT_TRUE(limited(authAnswer(*a->node, c.claimed, groupKeyA(), std::nullopt))) << c.label;
        // Once the window has passed, the address that was just refused gets in, so the refusal
        // came from the node's budget and left no lasting mark on the address.
        now += SyncNode::kAuthWindowMs + 1;
        EXPECT_TRUE(authOnce(*a->node, kB, groupKeyA(), QHostAddress(QStringLiteral("127.0.2.1")))) << c.label;
    }
}

// The counterpart of the test above: here only unknown ids use up the budget, and the known member
// must not feel it, while a device that is new to the node does.
TEST_F(SyncBadInputTest, StrangersWrongAuthsNeverLockAMemberOut) {
    auto b = makeNode(kB, QString());
    // The first sync has to come before the wrong auths, so that B is already an established
    // member when the strangers' budget runs out.
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    // Added after the first sync, so B can only have it if the later sync really moved data.
    a->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c2', 'Bo')"));
    // 35 wrong auths, five from each of seven addresses, under unknown ids: the last five find
    // the strangers' budget spent.
    int refusedForTheLimit = 0;
    for (int host = 2; host <= 8; ++host) {
        for (int i = 0; i < SyncNode::kMaxFailedAuths; ++i) {
            // Host and index make every id different, from dSTRANGER20 to dSTRANGER84, so a limit
            // per id could not explain the refusals.
            const QString stranger = QStringLiteral("dSTRANGER%1%2").arg(host).arg(i);
            const std::optional<Json> answer =
                authAnswer(*a->node, stranger, groupKeyB(), QHostAddress(QStringLiteral("127.0.0.%1").arg(host)));
            // A limited answer is allowed here and an admission is not; this is why the answer's
            // content is checked and not just whether there is one.
            EXPECT_FALSE(answer && answer->contains("c"));
            refusedForTheLimit += limited(answer) ? 1 : 0;
        }
    }
    // 7 × 5 − 30 = 5. A higher number would mean that some tries were counted twice or that an
    // address was cut off early, a lower one that some were not counted.
    EXPECT_EQ(refusedForTheLimit, 7 * SyncNode::kMaxFailedAuths - SyncNode::kMaxFailedAuthsInAll);

    // The member syncs over the LAN and through the relay (no address) all the same.
    const SyncPeerResult member = syncPair(*b, *a);
    ASSERT_EQ(member.status, QStringLiteral("ok")) << member.note.value_or(QString()).toStdString();
    // The status alone could be ok with nothing transferred; the row shows that the change
    // arrived.
    EXPECT_EQ(b->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c2'")), QStringLiteral("Bo"));
    // The session through the relay has no address, so it must be the member's own standing that
    // lets it in.
    EXPECT_TRUE(openSession(*a->node, kB, groupKeyA(), std::nullopt));
    // A new device with the right password is told it was rate-limited, not that its password differs.
    auto newcomer = makeNode(kC, QString());
    // The newcomer's id is unknown to the node, so it falls under the budget the strangers have
    // spent, although its key is right.
    EXPECT_EQ(syncPair(*newcomer, *a).status, QString::fromLatin1(kAuthLimited));
    // A refused first sync must not leave the new node believing that it belongs to the group.
    EXPECT_FALSE(newcomer->store->established());
}

TEST_F(SyncBadInputTest, AClientWithAnotherKeyIsToldBadpassAndCountsAsOneWrongConfirmation) {
    // A whole second node holding the other group key, so the refusal is seen as a real client
    // reports it and not just as a missing answer.
    auto probe = makeNode(kM, QString(), false, groupKeyB());
    // All five tries must say badpass. If one sync counted as two wrong confirmations, the limit
    // would be reached early and a later round would report the limit instead.
    for (int i = 0; i < SyncNode::kMaxFailedAuths; ++i) EXPECT_EQ(syncPair(*probe, *a).status, QStringLiteral("badpass")) << i;
    // The probe's address (loopback) is blocked now; its next try learns nothing but that.
    const SyncPeerResult blocked = syncPair(*probe, *a);
    EXPECT_EQ(blocked.status, QString::fromLatin1(kAuthLimited));
    // B has the right key and is still refused, because it comes from the same address as the
    // probe.
    EXPECT_FALSE(openSession(*a->node, kB));
    now += SyncNode::kAuthWindowMs + 1;
    EXPECT_TRUE(openSession(*a->node, kB));
}

// Each forged request differs from a good one in a single respect where possible, and several
// carry an unused counter so that replay protection alone cannot explain the refusal.
TEST_F(SyncBadInputTest, SealedRequestsRefuseReplayedCutReflectedAndSwappedPayloads) {
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    const QString before = stateOf(*a);
    Json pull = Json::object();
    pull["since"] = 0;

    // Starting at 70 instead of 1 leaves lower counters free for the checks on both edges of the
    // replay window.
    const Json first = sealedBody(*s, QStringLiteral("/v1/pull"), pull, 70);
    const std::optional<Json> answer = ask(*a->node, QStringLiteral("/v1/pull"), first);
    ASSERT_TRUE(answer);
    // The answer opens only as the answer of this request.
    const QString answerText = QString::fromStdString((*answer)["c"].get<std::string>());
    // The answer is bound to path, token and request counter. Opened with counter 71 instead of
    // 70, the same text must fail, so an answer cannot be passed off as the reply to another
    // request.
    EXPECT_NO_THROW(SyncCrypto::openNow(s->key, answerText, SyncNode::answerAd(QStringLiteral("/v1/pull"), s->token, 70)));
    EXPECT_THROW(SyncCrypto::openNow(s->key, answerText, SyncNode::answerAd(QStringLiteral("/v1/pull"), s->token, 71)),
                 SyncCryptoError);

    std::vector<std::pair<const char*, std::pair<QString, Json>>> cases;
    // Same counter, same payload: 70 was used up by the good request above.
    cases.push_back({"the same request again", {QStringLiteral("/v1/pull"), first}});
    cases.push_back({"a counter the window has passed",
                     {QStringLiteral("/v1/pull"), sealedBody(*s, QStringLiteral("/v1/pull"), pull, 70 - SyncReplayWindow::kSize)}});
    // The outer counter is new, but the payload was sealed for 70, so it does not open as request
    // 71.
    Json renumbered = first;
    renumbered["n"] = 71;
    cases.push_back({"a replay with a new counter", {QStringLiteral("/v1/pull"), renumbered}});
    // Properly sealed and then shortened to 40 characters, so the payload no longer matches what
    // was sealed.
    Json cut = sealedBody(*s, QStringLiteral("/v1/pull"), pull, 72);
    cut["c"] = cut["c"].get<std::string>().substr(0, 40);
    cases.push_back({"a cut payload", {QStringLiteral("/v1/pull"), cut}});
    // The server's own answer is valid under the session key, so only the separation of requests
    // from answers and the bound counter can refuse it.
    Json reflected = first;
    reflected["n"] = 73;
    reflected["c"] = answerText.toStdString();
    cases.push_back({"the answer sent back", {QStringLiteral("/v1/pull"), reflected}});
    // Sealed for the pull path and delivered to push: the path is part of what the seal covers.
    Json swapped = sealedBody(*s, QStringLiteral("/v1/pull"), pull, 74);
    cases.push_back({"a pull sent as a push", {QStringLiteral("/v1/push"), swapped}});
    // The token is that of the live session and only the key is different, so finding the session
    // is not enough.
    Json otherKey = sealedBody(HandSession{s->token, groupKeyB(), 0}, QStringLiteral("/v1/pull"), pull, 75);
    cases.push_back({"sealed under another key", {QStringLiteral("/v1/pull"), otherKey}});
    Json noCounter = sealedBody(*s, QStringLiteral("/v1/pull"), pull, 76);
    noCounter.erase("n");
    cases.push_back({"no counter", {QStringLiteral("/v1/pull"), noCounter}});
    for (const auto& [label, request] : cases) EXPECT_FALSE(ask(*a->node, request.first, request.second)) << label;

    // A failed request does not use up its counter; the next good one still goes through.
    EXPECT_TRUE(ask(*a->node, QStringLiteral("/v1/pull"), sealedBody(*s, QStringLiteral("/v1/pull"), pull, 71)));
    // An older counter inside the window (a request overtaken on another connection) goes once.
    const Json overtaken = sealedBody(*s, QStringLiteral("/v1/pull"), pull, 71 - SyncReplayWindow::kSize + 1);
    EXPECT_TRUE(ask(*a->node, QStringLiteral("/v1/pull"), overtaken));
    EXPECT_FALSE(ask(*a->node, QStringLiteral("/v1/pull"), overtaken));
    // Pulls only read, so even the accepted ones must leave the state as it was.
    EXPECT_EQ(stateOf(*a), before);
}

// One session goes through the changes that can end it: its member row, its age and the stop of
// the node.
TEST_F(SyncBadInputTest, SessionsExpireEndAtStopAndFollowTheMemberRow) {
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    Json pull = Json::object();
    pull["since"] = 0;
    EXPECT_TRUE(call(*a->node, *s, QStringLiteral("/v1/pull"), pull));
    // The session is left alone and only the member row changes. The refusal, and the success once
    // the row is ok again, show that the row is looked at on each request and that revoking does
    // not destroy the session.
    a->store->putMember(kB, QString(), QString(), QString(), QStringLiteral("revoked"));
    EXPECT_FALSE(call(*a->node, *s, QStringLiteral("/v1/pull"), pull));
    a->store->putMember(kB, QString(), QString(), QString(), QStringLiteral("ok"));
    EXPECT_TRUE(call(*a->node, *s, QStringLiteral("/v1/pull"), pull));
    now += SyncNode::kSessionMs + 1;
    EXPECT_FALSE(call(*a->node, *s, QStringLiteral("/v1/pull"), pull));

    // The first session has expired, so a new one is needed for its refusal after the stop to mean
    // anything.
    s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    // Put in by hand to check below that stopping drops sessions but keeps the pending devices.
    a->node->pending.insert(kM, SyncPending{kM, QStringLiteral("M"), QStringLiteral("Linux")});
    a->node->stop();
    EXPECT_EQ(a->node->port(), 0);
    EXPECT_FALSE(call(*a->node, *s, QStringLiteral("/v1/pull"), pull));
    EXPECT_EQ(a->node->pending.size(), 1);
}

TEST_F(SyncBadInputTest, HostilePushesChangeNothing) {
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    const QString before = stateOf(*a);
    const qint64 cursorBefore = a->store->cursorOf(syncCursorKey(kB, QString()));
    // Builds a change with all its members filled in, so each case can spoil one part, such as the
    // table, the row or the row id.
    const auto change = [](const char* table, const QString& rid, Json row) {
        Json c = Json::object();
        c["t"] = table;
        c["r"] = rid.toStdString();
        c["o"] = "u";
        c["ts"] = 9000000000000LL;
        c["g"] = "dBBBBBBBBBBBB";
        c["row"] = std::move(row);
        return c;
    };
    // Sends the changes sealed in B's session and gives no value when the node refuses the whole
    // request, as opposed to answering that it applied nothing.
    const auto push = [&](Json changes) {
        Json p = Json::object();
        p["changes"] = std::move(changes);
        p["upto"] = 2;
        return call(*a->node, *s, QStringLiteral("/v1/push"), p);
    };
    // Changes that cannot be decoded fail the whole request, also the good one before them.
    Json good = change("contacts", QStringLiteral("c1"), Json{{"id", "c1"}, {"display_name", "Mallory"}});
    // The good change comes first on purpose: if changes were stored as they are decoded, Mallory
    // would already be in the table when the second one fails.
    EXPECT_FALSE(push(Json::array({good, Json{{"t", "contacts"}}})));
    EXPECT_FALSE(push(Json::array({good, 5})));
    Json noRow = good;
    noRow["row"] = Json::array({1});
    EXPECT_FALSE(push(Json::array({noRow})));
    // Even an empty list needs `upto`; without it the request is malformed and refused.
    Json noUpto = Json::object();
    noUpto["changes"] = Json::array();
    EXPECT_FALSE(call(*a->node, *s, QStringLiteral("/v1/push"), noUpto));
    EXPECT_EQ(stateOf(*a), before);

    // Changes the store does not take are skipped: unknown tables, unknown columns, wrong row ids.
    const std::optional<Json> skipped =
        push(Json::array({change("sqlite_master", QStringLiteral("x"), Json{{"name", "x"}}),
                          change("contacts", QStringLiteral("c1"), Json{{"no_such_column", "x"}}),
                          change("contact_group_members", QStringLiteral("only-one-part"),
                                 Json{{"contact_id", "c1"}, {"group_id", "g1"}})}));
    // These are well-formed changes, so the request is answered. One unusable change must not
    // block the sync, unlike the malformed ones above.
    ASSERT_TRUE(skipped);
    EXPECT_EQ((*skipped)["applied"], 0);
    EXPECT_EQ(a->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), QStringLiteral("Ann"));
    // The row names both a contact and a group, but its row id has a single part, so the two do
    // not agree and nothing is inserted.
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM contact_group_members")), 0);
    // The snapshot is text, so its sync_changes entries are counted by their prefix and compared
    // with the rows there now: a skipped change must not enter the log either.
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM sync_changes")),
              before.count(QStringLiteral("sync_changes:")));
    // The cursor stays where it was: 2 is below it.
    EXPECT_EQ(a->store->cursorOf(syncCursorKey(kB, QString())), cursorBefore);
}

// A name that leaves the folder, a link and a file that does not exist all get the same miss, so
// the answer does not tell the asker which of these it was.
TEST_F(SyncBadInputTest, FileRequestsServeOnlyKnownFilesInsideTheirFolder) {
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    // Lies one level above the receipts. The link made next has a harmless name and sits inside
    // the folder, so checking the name alone would let it through.
    writeFile(a->folder + QStringLiteral("/secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(a->folder + QStringLiteral("/secret.txt"),
                            a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/link.jpg")));
    const QString before = stateOf(*a);
    const auto file = [&](const QString& kind, const QString& name, qint64 off = 0) {
        Json p = Json::object();
        p["k"] = kind.toStdString();
        p["n"] = name.toStdString();
        p["off"] = off;
        return call(*a->node, *s, QStringLiteral("/v1/file"), p);
    };
    for (const QString& name : {QStringLiteral("../secret.txt"), QStringLiteral(".."), QStringLiteral("a/r1.jpg"),
                                QStringLiteral("..\\secret.txt"), QString(), QStringLiteral("link.jpg"),
                                QStringLiteral("nothing.jpg")}) {
        const std::optional<Json> got = file(QStringLiteral("receipts"), name);
        // The request itself must succeed: a bad name is answered with a miss, not refused like a
        // negative offset.
        ASSERT_TRUE(got) << name.toStdString();
        EXPECT_EQ(*got, Json({{"miss", true}})) << name.toStdString();
    }
    EXPECT_EQ(*file(QStringLiteral("no_such_kind"), QStringLiteral("r1.jpg")), Json({{"miss", true}}));
    const std::optional<Json> real = file(QStringLiteral("receipts"), QStringLiteral("r1.jpg"));
    ASSERT_TRUE(real);
    EXPECT_EQ((*real)["sz"], 7);
    EXPECT_EQ((*real)["d"], QByteArray("receipt").toBase64().toStdString());
    EXPECT_EQ((*real)["eof"], true);
    // Offset 7 is exactly the file size, which is a valid request: it gets no data and `eof` true,
    // not a miss.
    const std::optional<Json> past = file(QStringLiteral("receipts"), QStringLiteral("r1.jpg"), 7);
    ASSERT_TRUE(past);
    EXPECT_EQ((*past)["d"], "");
    EXPECT_EQ((*past)["eof"], true);
    // A negative offset is malformed, so there is no answer at all.
    EXPECT_FALSE(file(QStringLiteral("receipts"), QStringLiteral("r1.jpg"), -1));
    EXPECT_EQ(stateOf(*a), before);
}

TEST_F(SyncBadInputTest, SnapshotPathsThatLeaveTheirAreaAreMissed) {
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    // Records every path that gets as far as the callback, which lets the test tell a path stopped
    // before it from one the callback was asked about.
    QStringList asked;
    const QString real = a->folder + QStringLiteral("/snap.sqlite");
    writeFile(real, "snapshot");
    // Says yes to anything, so a miss can only come from the path check in front of it. It holds
    // references to locals of this test and must not be called after the test returns.
    a->node->snapshotFile = [&](const QString& area, const QString& path) -> std::optional<QString> {
        asked << area + u':' + path;
        return real;
    };
    const auto get = [&](const QString& rel) {
        Json p = Json::object();
        p["a"] = "db";
        p["r"] = rel.toStdString();
        return call(*a->node, *s, QStringLiteral("/v1/snapget"), p);
    };
    // Covers stepping up, an absolute path, an empty part in the middle, an empty part at the end,
    // and stepping up with backslashes.
    for (const QString& rel : {QStringLiteral("../x"), QStringLiteral("/etc/passwd"), QStringLiteral("a//b"),
                               QStringLiteral("a/"), QStringLiteral("a\\..\\b")})
        EXPECT_EQ(*get(rel), Json({{"miss", true}})) << rel.toStdString();
    EXPECT_TRUE(asked.isEmpty());
    // Backslashes count as separators and are turned into slashes before the callback sees them,
    // so `sub\file.sqlite` is asked for as `sub/file.sqlite`.
    const std::optional<Json> ok = get(QStringLiteral("sub\\file.sqlite"));
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["sz"], 8);
    EXPECT_EQ(asked, QStringList{QStringLiteral("db:sub/file.sqlite")});
    // Without the manifest callback the snapshot answers "nosnap".
    EXPECT_EQ(*call(*a->node, *s, QStringLiteral("/v1/snap"), Json::object()), Json({{"err", "nosnap"}}));
}

TEST_F(SyncBadInputTest, PullLimitsAreClampedAndAStaleCursorReadsFromTheStart) {
    // 400 rows are more than the largest page of 300, so the upper limit is what ends a page. One
    // transaction spares a commit per row.
    a->sql().transaction([&] {
        for (int i = 0; i < 400; ++i)
            a->sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES (?)"), {QStringLiteral("p%1").arg(i)});
    });
    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    // Leaves `lim` out altogether when none is given, which is a case of its own. It dereferences
    // the answer, so a refused pull is not expected here.
    const auto pull = [&](qint64 since, std::optional<qint64> lim) {
        Json p = Json::object();
        p["since"] = since;
        if (lim) p["lim"] = *lim;
        return *call(*a->node, *s, QStringLiteral("/v1/pull"), p);
    };
    // A limit of 5 is raised to 10 and 1000 is lowered to 300; with no limit the page is 300 as
    // well.
    EXPECT_EQ(pull(0, 5)["changes"].size(), 10u);
    EXPECT_EQ(pull(0, 1000)["changes"].size(), 300u);
    EXPECT_EQ(pull(0, std::nullopt)["changes"].size(), 300u);
    // A cursor 50 past the newest change cannot belong to this log as it stands. Taken literally
    // it would give an empty page for good; instead the answer starts over with 10 changes and
    // says there are more.
    const Json stale = pull(a->store->maxSeq() + 50, 10);
    EXPECT_EQ(stale["changes"].size(), 10u);
    EXPECT_EQ(stale["more"], true);
    // Only the members of the answer travel.
    std::vector<std::string> keys;
    // The list is compared in order, so this fixes the sequence of the members as well as their
    // names.
    for (auto it = stale.begin(); it != stale.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"changes", "upto", "more"}));
}

TEST_F(SyncBadInputTest, CrossIdRequestsGoToTheirHandler) {
    // The parameters are taken by value because this is a coroutine: its frame then owns them,
    // whatever becomes of the caller's arguments.
    a->node->xidHandler = [](QString path, Json body, QString) -> QCoro::Task<std::optional<Json>> {
        Json answer = Json::object();
        answer["path"] = path.toStdString();
        answer["body"] = std::move(body);
        co_return answer;
    };
    Json body = Json::object();
    body["x"] = 1;
    // No session or handshake comes first, and no address is given. The first test gets 403 for
    // this same path as no handler is set there.
    const std::optional<Json> answer = ask(*a->node, QStringLiteral("/x1/offer"), body, std::nullopt);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["path"], "/x1/offer");
    EXPECT_EQ((*answer)["body"]["x"], 1);
}

TEST_F(SyncBadInputTest, AnAnswerGoesOutAsTheJsonWriterWritesIt) {
    // Sealed text, and texts of one member that the writer escapes or replaces.
    const std::string sealed = SyncCrypto::sealNow(QByteArray(32, 'k'), Json{{"st", "ok"}}, "ad").toStdString();
    const std::string texts[] = {sealed,
                                 "",
                                 std::string(100, 'A') + "\"" + std::string(100, 'A'),
                                 std::string(70, 'B') + "\\",
                                 "line\nbreak",
                                 std::string(64, 'C') + "\x7f",
                                 "\xed\x95\x9c\xea\xb8\x80",
                                 std::string(80, 'D') + "\xff"};
    for (const std::string& text : texts) {
        // The same text as a lone `c`, the shape of a sealed answer, as `c` beside another member,
        // and under another name, so that a shortcut for one shape cannot differ from the writer
        // unnoticed.
        std::vector<Json> answers = {Json{{"c", text}}, Json{{"c", text}, {"n", 1}}, Json{{"d", text}}};
        for (const Json& given : answers) {
            // The captured answer lives in the lambda object and not in the coroutine's frame, so
            // the handler must stay in place until the coroutine has finished. `awaitTask` below
            // sees to that before the next round replaces it.
            a->node->xidHandler = [given](QString, Json, QString) -> QCoro::Task<std::optional<Json>> {
                co_return given;
            };
            // Goes straight into the node's handler without a socket, so the body can be compared
            // byte for byte as the node produced it.
            SyncHttpRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/x1/state");
            request.body = "{}";
            const SyncHttpAnswer answer = awaitTask(a->node->_handle(std::move(request)));
            ASSERT_EQ(answer.status, 200);
            const std::string expected = JsonWriter::compact(given);
            EXPECT_EQ(answer.body.toStdString(), expected) << given.begin().key() << " of " << text.size() << " bytes";
        }
    }
}

} // namespace
} // namespace zelvora::test
