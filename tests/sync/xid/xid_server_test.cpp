/*
 * Exercises the answering half of the partner protocol: alice's engine gets JSON bodies on /x1
 * paths, and the tests check both the answer and what it left in the database. The path under test
 * runs from a partner request to a shared pair key, then hello (nonces), auth (MAC for a token)
 * and sealed state, pull, push and file requests. The fixture's helpers play bob's device and must
 * be called in that order, since each step needs the nonce or session key of the one before. All
 * of them share one pair key and one hand-moved clock, on which rate limits, hello expiry and
 * session ends depend.
 */
#include "sync/xid/xid_engine_fixture.h"

#include "services/sync/sync_crypto.h"
#include "support/await_task.h"
#include "util/json_writer.h"

#include <QDir>
#include <QFile>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using MaybeJson = std::optional<Json>;

// Alice's device answering bob's devices, on a clock the test moves.
class XidServer : public XidEngineFixture {
  protected:
    // The base SetUp has to run first, because the following lines already use its engine and
    // database. Bob is then stored as a finished partner, so tests can start at the hello without
    // a key exchange.
    void SetUp() override {
        XidEngineFixture::SetUp();
        // The lambda reads the member at each call, so a test moves the engine's time just by
        // adding milliseconds to now.
        engine->setClockForTests([this] { return now; });
        engine->onRequest = [this](const QString& p) { requests << p; };
        pairKey = QByteArray(32, 'k');
        Xid::putPartner(db(), QStringLiteral("bob"),
                        {QString::fromLatin1(pairKey.toBase64()),
                         {},
                         QStringLiteral("ALICEPUB"),
                         QStringLiteral("Bob"),
                         QStringLiteral("ok"),
                         bobPub});
    }
    // Waits for the handler's task to finish, so a test can look at the database right after. An
    // empty result means the engine gave no answer at all, which is different from an answer whose
    // "st" refuses. The address matters only to tests that touch the limit on new requests.
    MaybeJson call(const char* path, Json body, const QString& address = QStringLiteral("10.0.0.2")) {
        return awaitTask(engine->handle(QString::fromLatin1(path), std::move(body), address));
    }
    // With no addressee given, the request goes to this engine's own group tag. The name ends in
    // U+202E, the right-to-left override, so that PartnerRequests can check that it is stored as
    // plain "Bob".
    Json req(const QString& from, const QString& pub, const QString& to = {}) {
        return {{"v", 1},
                {"to", (to.isEmpty() ? engine->myGroupTag() : to).toStdString()},
                {"from", from.toStdString()},
                {"fromName", "Bob\u202e"},
                {"dev", "dBOB000000001"},
                {"name", "Bob's"},
                {"plat", "Linux"},
                {"pub", pub.toStdString()}};
    }
    // The nonce "clientnonce" is fixed, because authMac() and the session key derivation repeat it
    // literally. A test passing another nonce here would have to compute its MAC and key itself.
    Json hello(const char* dev = "dBOB000000001", const char* from = "bob", const char* nc = "clientnonce") {
        return {{"v", 1},       {"to", engine->myGroupTag().toStdString()},
                {"from", from}, {"dev", dev},
                {"nc", nc},     {"ep", "epbob1"}};
    }
    // Proof that the client holds the pair key. The MAC covers both nonces, the partner ID and
    // both device IDs, so passing another dev yields a well-formed MAC that doesn't fit a hello
    // made by dBOB000000001.
    QString authMac(const QString& ns, const char* dev = "dBOB000000001") {
        return SyncCrypto::mac(pairKey, XidEngine::_authMacText(QStringLiteral("clientnonce"), ns,
                                                                QStringLiteral("bob"),
                                                                QString::fromLatin1(dev), side.device));
    }
    // The client's view of a session: the token names it, the key seals both directions, and n is
    // the last counter that sealedBody() handed out by itself.
    struct Session {
        QString token;
        QByteArray key;
        qint64 n = 0;
    };
    // A hello and an auth as bob's device makes them.
    std::optional<Session> open() {
        // Every call makes a new hello, so two calls give two independent sessions.
        const MaybeJson h = call("/x1/hello", hello());
        if (!h || (*h)["st"] != "ok") return std::nullopt;
        const QString ns = QString::fromStdString((*h)["ns"].get<std::string>());
        const MaybeJson a =
            call("/x1/auth",
                 {{"dev", "dBOB000000001"}, {"ns", ns.toStdString()}, {"m", authMac(ns).toStdString()}});
        if (!a) return std::nullopt;
        Session s;
        // Both ends derive this key from the pair key and the two nonces, so it's never sent. The
        // token arrives sealed under it, and a client without the pair key couldn't read it.
        s.key = SyncCrypto::sessionKey(pairKey, QStringLiteral("clientnonce"), ns);
        const Json opened = SyncCrypto::openNow(s.key, QString::fromStdString((*a)["c"].get<std::string>()),
                                                QByteArray("x1|/x1/auth|s|") + ns.toUtf8());
        s.token = QString::fromStdString(opened["token"].get<std::string>());
        return s;
    }
    // Seals body as a request. The path, the direction 'q', the token and the counter go in as
    // associated data, so changing any of them afterwards makes the opening fail. An explicit n is
    // used as it stands and leaves s.n alone; otherwise s.n is raised first, so a new session
    // starts with counter 1.
    Json sealedBody(const char* path, Session& s, const Json& body, std::optional<qint64> n = std::nullopt) {
        const qint64 counter = n ? *n : ++s.n;
        return {{"token", s.token.toStdString()},
                {"n", counter},
                {"c", SyncCrypto::sealNow(
                          s.key, body, XidEngine::_sealAd(QString::fromLatin1(path), 'q', s.token, counter))
                          .toStdString()}};
    }
    // The opened answer of one sealed request; none when there was none.
    MaybeJson sealed(const char* path, Session& s, const Json& body) {
        // Kept in a variable because the answer is sealed under the request's counter, which is
        // read back from here.
        const Json request = sealedBody(path, s, body);
        const MaybeJson answer = call(path, request);
        if (!answer) return std::nullopt;
        // An answer carries direction 's' where the request had 'q'. That keeps one from being
        // passed off as the other, although both use the same key.
        return SyncCrypto::openNow(
            s.key, QString::fromStdString((*answer)["c"].get<std::string>()),
            XidEngine::_sealAd(QString::fromLatin1(path), 's', s.token, request["n"].get<qint64>()));
    }

    // Milliseconds. Only the tests move it, so expiry never depends on how fast they run.
    qint64 now = 1'700'000'000'000;
    // The raw bytes. Bob's row holds the same key in Base64, so the two must be set together as
    // SetUp does.
    QByteArray pairKey;
    QString bobPub = Xid::newKeyPair().pub;
    // Partner IDs passed to the engine's onRequest callback, in order of arrival.
    QStringList requests;
};

// Runs each case against a fresh row for carol and compares the answer, the row's status and the
// whole database snapshot. A body that is malformed or meant for someone else gets no answer,
// whereas a known but unwelcome partner gets a status.
TEST_F(XidServer, PartnerRequests) {
    const XidKeyPair carol = Xid::newKeyPair();
    const XidKeyPair other = Xid::newKeyPair();
    const XidKeyPair mine = Xid::newKeyPair();
    struct Case {
        const char* what;
        const char* status; // carol's row before; "" for none
        QString storedPub;
        Json body;
        // Empty means that no answer is expected, not an answer without a status.
        std::optional<const char*> answer;
        const char* statusAfter;
    };
    // '!' lies outside the Base64 alphabet, so this has to be refused for its content, while the
    // 39-character case is a real key cut short.
    const QString badB64 = QString(44, u'!');
    const Case cases[] = {
        {"wrong addressee",
         "",
         {},
         req(QStringLiteral("carol"), carol.pub, QStringLiteral("0123456789abcdef")),
         std::nullopt,
         ""},
        {"invalid ID", "", {}, req(QStringLiteral("ca"), carol.pub), std::nullopt, ""},
        {"own ID", "", {}, req(QStringLiteral(" @ALICE"), carol.pub), std::nullopt, ""},
        {"a key of 39 characters",
         "",
         {},
         req(QStringLiteral("carol"), carol.pub.left(39)),
         std::nullopt,
         ""},
        {"a key that is no key", "", {}, req(QStringLiteral("carol"), badB64), std::nullopt, ""},
        {"a new request waits", "", {}, req(QStringLiteral("Carol"), carol.pub), "pending", "incoming"},
        {"waiting already", "incoming", carol.pub, req(QStringLiteral("carol"), carol.pub), "pending",
         "incoming"},
        {"declined before", "declined", carol.pub, req(QStringLiteral("carol"), carol.pub), "declined",
         "declined"},
        {"declined, asking anew", "declined", other.pub, req(QStringLiteral("carol"), carol.pub), "pending",
         "incoming"},
        {"removed, asking anew", "removed", carol.pub, req(QStringLiteral("carol"), carol.pub), "pending",
         "incoming"},
        {"partners already", "ok", carol.pub, req(QStringLiteral("carol"), carol.pub), "ok", "ok"},
        {"partners, another key", "ok", other.pub, req(QStringLiteral("carol"), carol.pub), "pending", "ok"},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, so the order of the cases doesn't matter.
        side.sql().exec(QStringLiteral("DELETE FROM xid_partners WHERE pid = 'carol'"));
        if (*c.status)
            Xid::putPartner(db(), QStringLiteral("carol"),
                            {QStringLiteral("OLDKEY"),
                             {},
                             mine.pub,
                             QStringLiteral("Carol"),
                             QString::fromLatin1(c.status),
                             c.storedPub});
        requests.clear();
        // Taken after carol's row is written, so a later difference can come only from the request
        // itself.
        const QString before = snapshot();
        // Each case uses its own address. From a single one, the limit on new requests per address
        // could refuse a later case for the wrong reason.
        const MaybeJson a = call("/x1/req", c.body, QStringLiteral("addr-") + QString::fromLatin1(c.what));
        ASSERT_EQ(a.has_value(), c.answer.has_value()) << c.what;
        const std::optional<XidPartner> row = Xid::partner(db(), QStringLiteral("carol"));
        EXPECT_EQ(row ? row->status : QString(), QString::fromLatin1(c.statusAfter)) << c.what;
        // Refused and declined requests, and those that leave the status as it was, must not
        // change a single row. The QByteArray wrappers compare the text; comparing the const char*
        // members directly would compare pointers.
        if (!a || QByteArray(*c.answer) == "declined" || QByteArray(c.status) == QByteArray(c.statusAfter)) {
            EXPECT_EQ(snapshot(), before) << c.what;
        }
        if (!a) continue;
        EXPECT_EQ((*a)["st"], *c.answer) << c.what;
        // An asker who is already a partner gets alice's stored public key again, so a client that
        // lost the first answer can still finish.
        if (QByteArray(*c.answer) == "ok") {
            EXPECT_EQ((*a)["pub"], mine.pub.toStdString());
            EXPECT_EQ((*a)["name"], "alice");
        }
        // Covers the three ways into "incoming": no row, declined with another key, and removed.
        // The callback fires once, the new public key replaces the stored one, and the old pair
        // key is gone, so OLDKEY can't outlive the partnership it belonged to.
        if (QByteArray(c.statusAfter) == "incoming" && QByteArray(c.status) != "incoming") {
            EXPECT_EQ(requests, QStringList{QStringLiteral("carol")}) << c.what;
            EXPECT_EQ(row->theirPub, carol.pub) << c.what;
            EXPECT_EQ(row->name, QStringLiteral("Bob")) << c.what;
            EXPECT_EQ(row->key, QString()) << c.what;
        }
        // A different public key under a known ID doesn't replace a working partnership. The asker
        // is told "pending" while the row keeps its status and its pair key.
        if (QByteArray(c.what) == "partners, another key") {
            EXPECT_EQ(row->key, QStringLiteral("OLDKEY"));
        }
    }
}

// Alice has asked carol, and carol's own request arrives before any answer. Since both sides want
// the link, it's completed at once with no one having to accept it.
TEST_F(XidServer, CrossedRequestsBecomePartners) {
    engine->request(QStringLiteral("carol"));
    // Copied before carol's request, because completing the link rewrites the row.
    const XidPartner mine = *Xid::partner(db(), QStringLiteral("carol"));
    const XidKeyPair carol = Xid::newKeyPair();
    const MaybeJson a = call("/x1/req", req(QStringLiteral("carol"), carol.pub));
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["st"], "ok");
    EXPECT_EQ((*a)["pub"], mine.myPub.toStdString());
    const XidPartner p = *Xid::partner(db(), QStringLiteral("carol"));
    EXPECT_EQ(p.status, QStringLiteral("ok"));
    // Once the pair key is derived, the private half has no further use and is erased from the
    // row.
    EXPECT_EQ(p.myPriv, QString());
    // Computed from carol's side, with her private key and alice's public one. Equality shows that
    // both ends reach the same key without sending it.
    EXPECT_EQ(p.key, Xid::pairKey(QStringLiteral("carol"), QStringLiteral("alice"), carol.priv, carol.pub,
                                  mine.myPub));
}

// Two limits work together: five new requests per address within a minute, and twenty waiting rows
// in total.
TEST_F(XidServer, NewRequestsAreBounded) {
    const auto ask = [&](int i, const char* address) {
        return call("/x1/req", req(QStringLiteral("user%1").arg(i), Xid::newKeyPair().pub),
                    QString::fromLatin1(address));
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ask(i, "10.0.0.9")) << i;
    // The sixth from one address gets no answer and, as the next line checks, leaves no row.
    EXPECT_FALSE(ask(5, "10.0.0.9"));
    EXPECT_FALSE(Xid::partner(db(), QStringLiteral("user5")));
    // A minute later the same address may ask again, and user5, refused before, gets through.
    now += 60'000;
    EXPECT_TRUE(ask(5, "10.0.0.9"));
    // Fourteen more users, each from its own address so that the per-address limit stays out of
    // it: 5 + 1 + 14 = 20 waiting rows.
    for (int i = 6; i < 20; ++i)
        EXPECT_TRUE(ask(i, QStringLiteral("10.1.0.%1").arg(i).toLatin1().constData())) << i;
    // Twenty wait already: no further row, from anywhere.
    EXPECT_FALSE(ask(20, "10.2.0.1"));
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM xid_partners WHERE status = 'incoming'")), 20);
    // A renewed key of one that waits still replaces its own row.
    EXPECT_TRUE(ask(3, "10.3.0.1"));
}

// A hello that is malformed or addressed elsewhere gets silence; one from a known or unknown
// partner gets a status. Only "ok" comes with a nonce that can be used for an auth.
TEST_F(XidServer, HelloAnswers) {
    Xid::putPartner(db(), QStringLiteral("rq"),
                    {{}, QStringLiteral("P"), {}, {}, QStringLiteral("requested"), {}});
    // Status "ok" alone isn't enough: without a pair key neither side could prove anything, so the
    // hello is answered "pending".
    Xid::putPartner(db(), QStringLiteral("nokey"), {QString(), {}, {}, {}, QStringLiteral("ok"), {}});
    struct Case {
        const char* what;
        Json body;
        std::optional<const char*> st;
    };
    Json wrongTo = hello();
    wrongTo["to"] = "0000000000000000";
    // The last case writes the ID as " @BOB", which has to be normalised to "bob" before the row
    // is looked up.
    const Case cases[] = {
        {"this device as the client", hello(side.device.toLatin1().constData()), std::nullopt},
        {"no device", hello(""), std::nullopt},
        {"another addressee", wrongTo, std::nullopt},
        {"no partner row", hello("dBOB000000001", "zed"), "nolink"},
        {"a request waiting", hello("dBOB000000001", "rq"), "pending"},
        {"ok without a key", hello("dBOB000000001", "nokey"), "pending"},
        {"partners", hello("dBOB000000001", " @BOB"), "ok"},
    };
    for (const Case& c : cases) {
        const MaybeJson a = call("/x1/hello", c.body);
        ASSERT_EQ(a.has_value(), c.st.has_value()) << c.what;
        if (a) {
            EXPECT_EQ((*a)["st"], *c.st) << c.what;
        }
    }
    // Of all the cases only the accepted one is remembered, so refused hellos take no room in the
    // bounded list.
    ASSERT_EQ(engine->pendingHellos().size(), 1);
    const MaybeJson ok = call("/x1/hello", hello());
    const QString ns = QString::fromStdString((*ok)["ns"].get<std::string>());
    EXPECT_EQ(ns.size(), 22);
    EXPECT_EQ((*ok)["dev"], side.device.toStdString());
    EXPECT_EQ((*ok)["ep"], side.store->epoch().toStdString());
    // The server proves itself first: the MAC over the client's nonce shows that the answering
    // device holds the pair key, before the client sends its own proof.
    const QString m = SyncCrypto::mac(
        pairKey, XidEngine::_helloMacText(QStringLiteral("clientnonce"), ns, QStringLiteral("bob"),
                                          QStringLiteral("dBOB000000001"), side.device));
    EXPECT_EQ((*ok)["m"], m.toStdString());
}

// The list of pending hellos has a fixed size, and a new hello pushes out the oldest rather than
// being refused.
TEST_F(XidServer, PendingHellosAreBoundedAndExpire) {
    const MaybeJson first = call("/x1/hello", hello());
    const QString firstNs = QString::fromStdString((*first)["ns"].get<std::string>());
    for (int i = 0; i < XidEngine::kMaxHellos; ++i) {
        // One millisecond apart, so it's clear which hello is the oldest. With the first one,
        // kMaxHellos + 1 are sent, and exactly that first one must go.
        now += 1;
        call("/x1/hello", hello());
    }
    EXPECT_EQ(engine->pendingHellos().size(), XidEngine::kMaxHellos);
    EXPECT_FALSE(engine->pendingHellos().contains(firstNs));
    // A hello 30 s on clears the expired ones.
    now += XidEngine::kHelloMs + 1000;
    call("/x1/hello", hello());
    EXPECT_EQ(engine->pendingHellos().size(), 1);
}

// A nonce is good for one auth attempt, whether it succeeds or not, so a MAC can't be guessed by
// repeated tries against one hello.
TEST_F(XidServer, AuthOpensOneSessionPerHello) {
    const MaybeJson h = call("/x1/hello", hello());
    const QString ns = QString::fromStdString((*h)["ns"].get<std::string>());
    struct Case {
        const char* what;
        Json body;
    };
    // Each refusal uses up the hello: the right MAC afterwards gets nothing either.
    const Case refused[] = {
        {"wrong MAC",
         {{"dev", "dBOB000000001"}, {"ns", ns.toStdString()}, {"m", authMac(ns, "dOTHER").toStdString()}}},
        {"right MAC, second auth",
         {{"dev", "dBOB000000001"}, {"ns", ns.toStdString()}, {"m", authMac(ns).toStdString()}}},
        {"unknown nonce",
         {{"dev", "dBOB000000001"}, {"ns", "nonce"}, {"m", authMac(QStringLiteral("nonce")).toStdString()}}},
    };
    // The order of the cases counts: the wrong MAC has to come first, so that the right one after
    // it fails only because the hello is spent.
    for (const Case& c : refused)
        EXPECT_FALSE(call("/x1/auth", c.body)) << c.what;
    const MaybeJson h2 = call("/x1/hello", hello());
    const QString ns2 = QString::fromStdString((*h2)["ns"].get<std::string>());
    // This MAC is correct for the device named beside it, but the hello came from dBOB000000001.
    // The device must match the one that said hello, and the mismatch spends this hello as well.
    EXPECT_FALSE(
        call("/x1/auth",
             {{"dev", "dOTHER"}, {"ns", ns2.toStdString()}, {"m", authMac(ns2, "dOTHER").toStdString()}}));
    EXPECT_FALSE(
        call("/x1/auth",
             {{"dev", "dBOB000000001"}, {"ns", ns2.toStdString()}, {"m", authMac(ns2).toStdString()}}));
    EXPECT_TRUE(engine->sessions().isEmpty());
    // 45 seconds after its hello, with no other hello between, the auth still opens a session.
    call("/x1/hello", hello());
    // Expired hellos are cleared when another hello arrives, and none does here, so this one is
    // still there.
    now += 45'000;
    std::optional<Session> s;
    {
        // Both earlier hellos are spent, so the one remaining key is the nonce of the hello just
        // sent.
        const QString ns3 = engine->pendingHellos().keys().value(0);
        const MaybeJson a =
            call("/x1/auth",
                 {{"dev", "dBOB000000001"}, {"ns", ns3.toStdString()}, {"m", authMac(ns3).toStdString()}});
        ASSERT_TRUE(a);
        const QByteArray key = SyncCrypto::sessionKey(pairKey, QStringLiteral("clientnonce"), ns3);
        // Bound to its nonce: it opens as the auth answer of that hello only.
        EXPECT_THROW(SyncCrypto::openNow(key, QString::fromStdString((*a)["c"].get<std::string>()),
                                         "x1|/x1/auth|s|other"),
                     SyncCryptoError);
        const Json opened = SyncCrypto::openNow(key, QString::fromStdString((*a)["c"].get<std::string>()),
                                                QByteArray("x1|/x1/auth|s|") + ns3.toUtf8());
        EXPECT_EQ(opened["st"], "ok");
        EXPECT_EQ(opened["token"].get<std::string>().size(), 24u);
    }
    EXPECT_EQ(engine->sessions().size(), 1);
}

// Alters one thing at a time in an otherwise valid request. None of the altered ones may be
// answered, and none may break the session.
TEST_F(XidServer, SealedRequestsAreBoundToPathTokenAndCounter) {
    std::optional<Session> s = open();
    ASSERT_TRUE(s);
    const MaybeJson st = sealed("/x1/state", *s, {{"shares", Json::array()}});
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)["name"], "alice");
    EXPECT_EQ((*st)["yourSeq"], 0);

    // Takes counter 2, as the state request above used 1. Sent once here, it is sent again
    // unchanged as the "replayed" case.
    const Json good = sealedBody("/x1/state", *s, {{"shares", Json::array()}});
    EXPECT_TRUE(call("/x1/state", good));
    struct Case {
        const char* what;
        const char* path;
        Json body;
    };
    Json otherToken = sealedBody("/x1/state", *s, Json::object());
    otherToken["token"] = "AAAAAAAAAAAAAAAAAAAAAAAA";
    // One sealed body, counter 4, serves two cases: as it is on another path, and with its counter
    // raised to 9. In both the associated data no longer match the seal.
    Json swapped = sealedBody("/x1/state", *s, Json::object());
    Json moved = swapped;
    moved["n"] = moved["n"].get<qint64>() + 5;
    Json noCounter = sealedBody("/x1/state", *s, Json::object());
    noCounter.erase("n");
    Json notSealed = sealedBody("/x1/state", *s, Json::object());
    notSealed["c"] = "bm90IHNlYWxlZA==";
    // Properly sealed and opened without trouble, but the content is an array where the handlers
    // need an object.
    Json notObject = sealedBody("/x1/state", *s, Json::array({1}));
    // The answer to a request, sent back as a request.
    const MaybeJson answer = call("/x1/state", sealedBody("/x1/state", *s, Json::object()));
    // The answer was sealed with direction 's' under counter 8. As a request it's opened with 'q'
    // under the counter it claims, 9, so it fails even though key and token are right.
    Json reflected = {{"token", s->token.toStdString()}, {"n", s->n + 1}, {"c", (*answer)["c"]}};
    const Case cases[] = {
        {"replayed", "/x1/state", good},
        {"an older counter", "/x1/state", sealedBody("/x1/state", *s, Json::object(), 1)},
        {"another token", "/x1/state", otherToken},
        {"sent to another path", "/x1/pull", swapped},
        {"its counter changed", "/x1/state", moved},
        {"without a counter", "/x1/state", noCounter},
        {"not sealed", "/x1/state", notSealed},
        {"a sealed array", "/x1/state", notObject},
        {"an answer reflected", "/x1/state", reflected},
        {"an unknown path", "/x1/what", sealedBody("/x1/what", *s, Json::object())},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(call(c.path, c.body)) << c.what;
    // The session still works for a request that is new.
    EXPECT_TRUE(sealed("/x1/state", *s, Json::object()));
}

// A client with several requests out may have a later one arrive first: each counter is still
// taken only once, and one far below the highest not at all.
TEST_F(XidServer, ACounterOvertakenByALaterOneIsTakenOnce) {
    // The counters are given by hand in this test, so that arrival order can differ from sending
    // order.
    std::optional<Session> s = open();
    ASSERT_TRUE(s);
    const Json first = sealedBody("/x1/state", *s, Json::object(), 1);
    const Json third = sealedBody("/x1/state", *s, Json::object(), 3);
    EXPECT_TRUE(call("/x1/state", third));
    // Counter 1 after 3 is late but unused, so it's taken. The server therefore has to remember
    // which recent counters it has seen, not just the highest.
    EXPECT_TRUE(call("/x1/state", first));
    EXPECT_FALSE(call("/x1/state", first)) << "replayed";
    EXPECT_FALSE(call("/x1/state", third)) << "replayed";
    EXPECT_TRUE(call("/x1/state", sealedBody("/x1/state", *s, Json::object(), 2)));
    EXPECT_TRUE(call("/x1/state", sealedBody("/x1/state", *s, Json::object(), 200)));
    // Counter 100 was never used, so the refusal comes from its distance to 200 alone; 199, one
    // behind, is still taken.
    EXPECT_FALSE(call("/x1/state", sealedBody("/x1/state", *s, Json::object(), 100))) << "far behind the highest";
    EXPECT_TRUE(call("/x1/state", sealedBody("/x1/state", *s, Json::object(), 199)));
}

// The sealed text of a file chunk is the compact JSON of its answer, byte for byte as a partner
// of any version writes and reads it.
TEST_F(XidServer, AFileChunkIsSealedAsTheCompactTextOfItsAnswer) {
    // Left uninitialised because the loop below writes every byte.
    QByteArray content(10000, Qt::Uninitialized);
    // Bytes that vary with the position, so a chunk read from a wrong offset wouldn't compare
    // equal. The largest product, 9999 * 7919 = 79,182,081, fits an int.
    for (int i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 3);
    QFile f(QDir(side.filesOf(QStringLiteral("kqz_pkgs"))).filePath(QStringLiteral("bO.qrvpkg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing writes out the buffered data, so the engine finds the whole file when it opens it.
    f.close();
    side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bO', '~')"));
    active(QStringLiteral("bO"), true);
    std::optional<Session> s = open();
    ASSERT_TRUE(s);
    // An absent len means the engine's largest chunk. The 10,000-byte file is cut at its edges:
    // 5904 + 4096 ends exactly at the last byte, 9000 leaves 1000 bytes, and 10000 and 20000 leave
    // none, with eof still true.
    struct Case {
        qint64 off;
        std::optional<qint64> len;
    } cases[] = {{0, 4096}, {0, std::nullopt}, {9000, 4096}, {5904, 4096}, {10000, 4096}, {20000, std::nullopt}};
    for (const Case& c : cases) {
        Json body = {{"k", "kqz_pkgs"}, {"n", "bO.qrvpkg"}, {"off", c.off}};
        if (c.len) body["len"] = *c.len;
        const Json request = sealedBody("/x1/file", *s, body);
        const MaybeJson answer = call("/x1/file", request);
        ASSERT_TRUE(answer) << c.off;
        const std::string& sealedText = (*answer)["c"].get_ref<const std::string&>();
        // Opens the seal without parsing, since parsing would hide differences in key order or
        // spacing. The view points into answer, which outlives it.
        const QByteArray text = SyncCrypto::openTextNow(
            s->key, QByteArrayView(sealedText.data(), qsizetype(sealedText.size())),
            XidEngine::_sealAd(QStringLiteral("/x1/file"), 's', s->token, request["n"].get<qint64>()));
        const QByteArray bytes = content.mid(c.off, c.len.value_or(XidEngine::kMaxChunk));
        // The ordered JSON type writes its keys in the order given here, so sz, d, eof is part of
        // what the comparison fixes.
        const Json expected = {{"sz", content.size()},
                               {"d", bytes.toBase64().toStdString()},
                               {"eof", c.off + bytes.size() >= content.size()}};
        EXPECT_EQ(text.toStdString(), JsonWriter::compact(expected)) << c.off;
    }
}

TEST_F(XidServer, SessionsEndAfterTenMinutesAndWithThePartnership) {
    std::optional<Session> s = open();
    ASSERT_TRUE(s);
    // Exactly ten minutes is still within the session. The successful request at that moment
    // doesn't extend it, as the one a second later fails: the time runs from the opening, not from
    // the last use.
    now += 600'000;
    EXPECT_TRUE(sealed("/x1/state", *s, Json::object()));
    now += 1'000;
    EXPECT_FALSE(sealed("/x1/state", *s, Json::object()));

    s = open();
    ASSERT_TRUE(s);
    // Removing the partner ends the open session at once, long before its ten minutes are up.
    engine->remove(QStringLiteral("bob"));
    EXPECT_FALSE(sealed("/x1/state", *s, Json::object()));
    // The next hello tells bob, with proof under the key that ended.
    const MaybeJson h = call("/x1/hello", hello());
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)["st"], "removed");
    // The pair key has to outlast the removal for this. The proof lets bob's device tell a real
    // ending from a forged "removed", and it covers the client's nonce so that an old one can't be
    // reused.
    EXPECT_EQ((*h)["m"], SyncCrypto::mac(pairKey, XidEngine::_endMacText(
                                                      QStringLiteral("removed"),
                                                      QStringLiteral("clientnonce"), QStringLiteral("bob"),
                                                      QStringLiteral("dBOB000000001"), side.device))
                             .toStdString());
    // A declined request never had a key: no proof to give.
    Xid::putPartner(db(), QStringLiteral("dora"), {{}, {}, {}, {}, QStringLiteral("declined"), {}});
    const MaybeJson d = call("/x1/hello", hello("dDORA", "dora"));
    EXPECT_EQ((*d)["st"], "declined");
    EXPECT_FALSE(d->contains("m"));
}

// As with hellos, a new session displaces the oldest one instead of being refused.
TEST_F(XidServer, SessionsAreBounded) {
    std::optional<Session> first = open();
    ASSERT_TRUE(first);
    for (int i = 0; i < XidEngine::kMaxSessions; ++i) {
        // Gives each session its own opening time, so the first is plainly the oldest.
        now += 1;
        ASSERT_TRUE(open()) << i;
    }
    EXPECT_EQ(engine->sessions().size(), XidEngine::kMaxSessions);
    EXPECT_FALSE(sealed("/x1/state", *first, Json::object()));
}

TEST_F(XidServer, StateMergesAndAnswersTheServersRows) {
    // Alice's own offer, which the first row from bob below replies to.
    engine->offer(QStringLiteral("bob"), QStringLiteral("fO"), QStringLiteral("Mine"));
    std::optional<Session> s = open();
    // The rows are written from bob's point of view: "mine" false is a share of alice's that he
    // accepts, "mine" true is a share of his own that he offers her.
    const Json rows =
        Json::array({Json{{"f", "fO"}, {"mine", false}, {"rs", "accepted"}},
                     Json{{"f", "fB"}, {"t", "Bob's"}, {"mine", true}, {"os", "offered"}, {"n", 1}}});
    const MaybeJson st = sealed("/x1/state", *s, {{"shares", rows}});
    ASSERT_TRUE(st);
    EXPECT_EQ(shareOf(QStringLiteral("fO")).recvState, QStringLiteral("accepted"));
    // Bob's offer creates a row that waits for alice; his word alone doesn't make the share
    // active.
    EXPECT_EQ(shareOf(QStringLiteral("fB")).recvState, QStringLiteral("pending"));
    EXPECT_EQ((*st)["shares"].size(), 2u);
    EXPECT_EQ(offers, QStringList{QStringLiteral("bob")});
    // Over a thousand rows: no answer and no merge.
    Json many = Json::array();
    // The <= makes one row more than allowed, the smallest number that must be refused.
    for (int i = 0; i <= XidEngine::kMaxStateRows; ++i)
        many.push_back(Json{{"f", "fM" + std::to_string(i)}, {"mine", true}, {"os", "offered"}});
    const QString before = snapshot();
    EXPECT_FALSE(sealed("/x1/state", *s, {{"shares", many}}));
    EXPECT_EQ(snapshot(), before);
}

// Pull and push both carry a hash of the shares the client believes are active. If it differs from
// the server's, the call is answered as stale and moves no data, so rows can't cross under an
// outdated share list.
TEST_F(XidServer, PullAndPushKeepToTheShareHash) {
    side.sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fO', '')"));
    side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bO', 'fO')"));
    // With the folder and the book this makes 1 + 1 + 30 = 32 logged changes, the number that the
    // check of "more" below relies on.
    for (int i = 0; i < 30; ++i)
        side.sql().exec(
            QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, author) VALUES (?, ?, 'bO', 'alice')"),
            {QStringLiteral("p%1").arg(i), QStringLiteral("u%1").arg(i)});
    active(QStringLiteral("fO"), true);
    // Read after the share is active, as activating it changes the hash.
    const QString h = engine->_ctx(QStringLiteral("bob")).shareHash;
    std::optional<Session> s = open();
    const qint64 first =
        side.sql()
            .scalar(QStringLiteral("SELECT MIN(seq) FROM sync_changes WHERE tbl LIKE 'kqz_%'"))
            .toLongLong();
    // lim is what the client asks for, entries the most log entries the server may go through for
    // it: 5 is raised to 10, 1000 is cut to 300, and 20 stays.
    struct Case {
        qint64 lim;
        qint64 entries;
    };
    const Case limits[] = {{5, 10}, {1000, 300}, {20, 20}};
    for (const Case& c : limits) {
        // Since is exclusive, so one less than the first sequence number includes that first
        // change.
        const MaybeJson p =
            sealed("/x1/pull", *s, {{"since", first - 1}, {"lim", c.lim}, {"h", h.toStdString()}});
        ASSERT_TRUE(p);
        const qint64 looked = side.count(
            QStringLiteral(
                "SELECT COUNT(*) FROM sync_changes WHERE seq > ? AND seq <= ? AND tbl LIKE 'kqz_%'"),
            {first - 1, (*p)["upto"].get<qint64>()});
        EXPECT_LE(looked, c.entries) << c.lim;
        // Ten or twenty entries don't reach the end of 32, so more is true; three hundred do, so
        // it's false.
        EXPECT_EQ((*p)["more"], c.entries < 32) << c.lim;
    }
    // A stale answer returns the client's own since as upto, here 7, so its position doesn't move
    // and nothing is skipped.
    const MaybeJson stale = sealed("/x1/pull", *s, {{"since", 7}, {"h", "000000000000"}});
    EXPECT_EQ(*stale, Json::parse(R"({"changes":[],"upto":7,"more":false,"stale":true})"));

    const Json para = {
        {"t", "kqz_paras"},
        {"r", "pB"},
        {"o", "u"},
        {"ts", 5},
        {"g", "dBOB000000001"},
        {"row", {{"id", "pB"}, {"uid", "uB"}, {"book_uid", "bO"}, {"author", "bob"}, {"text", "hi"}}},
        {"x", "fO"}};
    EXPECT_EQ(*sealed("/x1/push", *s, {{"changes", Json::array({para})}, {"upto", 9}, {"h", "x"}}),
              Json::parse(R"({"ok":false,"stale":true})"));
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE id = 'pB'")), 0);
    Json tooMany = Json::array();
    for (int i = 0; i <= XidEngine::kMaxPushChanges; ++i)
        tooMany.push_back(para);
    // The hash is right this time, so it's the size alone that refuses the batch, and it's refused
    // whole rather than cut to the limit.
    EXPECT_FALSE(sealed("/x1/push", *s, {{"changes", tooMany}, {"upto", 9}, {"h", h.toStdString()}}));
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE id = 'pB'")), 0);
    EXPECT_EQ(
        *sealed("/x1/push", *s, {{"changes", Json::array({para})}, {"upto", 9}, {"h", h.toStdString()}}),
        Json::parse(R"({"ok":true,"applied":1})"));
    EXPECT_EQ(side.text(QStringLiteral("SELECT text FROM kqz_paras WHERE id = 'pB'")), QStringLiteral("hi"));
    // The upto of the accepted push comes back as yourSeq, which tells bob's device how far alice
    // has taken its changes.
    EXPECT_EQ((*sealed("/x1/state", *s, Json::object()))["yourSeq"], 9);
}

// A share that is offered but not yet accepted counts for nothing: the session opens and state
// answers, but pull and push are stale.
TEST_F(XidServer, WithoutAnActiveShareEverythingIsStale) {
    Xid::putShare(db(), QStringLiteral("fP"), true, QStringLiteral("bob"),
                  {QStringLiteral("offered"), QStringLiteral("pending"), 1, {}});
    std::optional<Session> s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ((*sealed("/x1/state", *s, Json::object()))["yourSeq"], 0);
    EXPECT_EQ((*sealed("/x1/pull", *s, {{"since", 0}, {"h", ""}}))["stale"], true);
    EXPECT_EQ(*sealed("/x1/push", *s, {{"changes", Json::array()}, {"upto", 3}, {"h", ""}}),
              Json::parse(R"({"ok":false,"stale":true})"));
    // The push named upto 3, yet no cursor may be saved. Otherwise those changes would count as
    // received once a share does become active.
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM sync_cursors WHERE peer LIKE 'x|%'")), 0);
}

TEST_F(XidServer, FilesOnlyFromTheOwner) {
    const QString pkgs = side.filesOf(QStringLiteral("kqz_pkgs"));
    // Each QFile is closed by its destructor at the end of the round, so both files are complete
    // before the first request.
    for (const char* name : {"bO.qrvpkg", "bR.qrvpkg"}) {
        QFile f(QDir(pkgs).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, 'p'));
    }
    side.sql().exec(
        QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('bO', '~'), ('bR', '~')"));
    // The flag says who owns the share: bO is alice's, bR came to her from bob. Both files lie in
    // the same folder, so only the share tells them apart.
    active(QStringLiteral("bO"), true);
    active(QStringLiteral("bR"), false);
    std::optional<Session> s = open();
    // A file that may not be had is still answered, with "miss" inside the seal, unlike a broken
    // request, which gets nothing.
    struct Case {
        const char* what;
        Json body;
        bool miss;
        qint64 bytes;
        bool eof;
    };
    // The chunk sizes follow from the 10,000 bytes: a len of 10 is raised to 4096 and isn't the
    // end, offset 9000 leaves 1000 bytes and is, and offset 20000 gives zero bytes with eof set.
    // The misses all look the same to the client, whether the name, the kind or the owner is the
    // reason.
    const Case cases[] = {
        {"an owned package", {{"k", "kqz_pkgs"}, {"n", "bO.qrvpkg"}}, false, 10000, true},
        {"a chunk below the floor grows to it",
         {{"k", "kqz_pkgs"}, {"n", "bO.qrvpkg"}, {"len", 10}},
         false,
         4096,
         false},
        {"from an offset",
         {{"k", "kqz_pkgs"}, {"n", "bO.qrvpkg"}, {"off", 9000}, {"len", 4096}},
         false,
         1000,
         true},
        {"past the end", {{"k", "kqz_pkgs"}, {"n", "bO.qrvpkg"}, {"off", 20000}}, false, 0, true},
        {"a package received from the partner", {{"k", "kqz_pkgs"}, {"n", "bR.qrvpkg"}}, true, 0, false},
        {"an unsafe name", {{"k", "kqz_pkgs"}, {"n", "../bO.qrvpkg"}}, true, 0, false},
        {"another kind", {{"k", "docs"}, {"n", "bO.qrvpkg"}}, true, 0, false},
        {"a name of no file row", {{"k", "kqz_files"}, {"n", "bO.qrvpkg"}}, true, 0, false},
    };
    for (const Case& c : cases) {
        const MaybeJson a = sealed("/x1/file", *s, c.body);
        ASSERT_TRUE(a) << c.what;
        EXPECT_EQ(a->contains("miss"), c.miss) << c.what;
        if (c.miss) continue;
        EXPECT_EQ((*a)["sz"], 10000) << c.what;
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString((*a)["d"].get<std::string>())).size(),
                  c.bytes)
            << c.what;
        EXPECT_EQ((*a)["eof"], c.eof) << c.what;
    }
}

// Walks a partnership through its whole life with output captured, then searches that output for
// each secret that was in play.
TEST_F(XidServer, NoKeyReachesTheLog) {
    // An unreachable store makes the credential layer speak; it must name entries, never values.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<Session> s = open();
    // Remembered instead of asserted here: a failing ASSERT returns from the test, which would
    // leave the capture running.
    const bool opened = s.has_value();
    if (opened) sealed("/x1/state", *s, Json::object());
    creds->setReachable(false);
    engine->request(QStringLiteral("carol"));
    // Read while the request is still open, because the private key is erased from the row as soon
    // as carol's request completes the link.
    const XidPartner asked = *Xid::partner(db(), QStringLiteral("carol"));
    const XidKeyPair carol = Xid::newKeyPair();
    call("/x1/req", req(QStringLiteral("carol"), carol.pub));
    const QString carolKey = Xid::partner(db(), QStringLiteral("carol"))->key;
    engine->remove(QStringLiteral("carol"));
    // A hello after the removal also runs the code that makes the ending proof from the kept key.
    call("/x1/hello", hello("dCAROL", "carol"));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout() +
                                               testing::internal::GetCapturedStderr());
    ASSERT_TRUE(opened);
    // Shows that the pairing took place, and keeps the search meaningful: an empty string is
    // contained in every string.
    ASSERT_FALSE(carolKey.isEmpty());
    // Without any captured log line, finding no secret in the output would prove nothing.
    EXPECT_TRUE(out.contains(QStringLiteral("[CRED]")));
    for (const QString& secret : {QString::fromLatin1(pairKey.toBase64()), carolKey, asked.myPriv,
                                  QString::fromLatin1(s->key.toBase64()), s->token})
        EXPECT_FALSE(out.contains(secret)) << secret.toStdString();
}

TEST_F(XidServer, BodiesThatAreNoObjectsGetNothing) {
    // The check for an object has to come before any field is read, since nlohmann's operator[]
    // with a string key throws on an array or a string. Known and unknown paths are treated alike.
    for (const char* path : {"/x1/req", "/x1/hello", "/x1/auth", "/x1/state", "/x1/nothing"}) {
        EXPECT_FALSE(call(path, Json::array())) << path;
        EXPECT_FALSE(call(path, Json("x"))) << path;
    }
    EXPECT_FALSE(call("/x1/nothing", Json::object()));
}

} // namespace
} // namespace zelvora::test
