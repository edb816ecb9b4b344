#include "support/await_task.h"
#include "support/relay_stand_in.h"
#include "util/crypto/ed25519.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// The id is "c" plus the first 24 hex digits of a SHA-256 over a fixed prefix and the raw public
// key, 25 characters in all. The relay must derive the same id, or registration ends in
// "wrong_id".
QString keyRelayId(const QByteArray& publicKey) {
    return QStringLiteral("c") +
           QString::fromLatin1(QCryptographicHash::hash("zv-relay1|" + publicKey, QCryptographicHash::Sha256).toHex().left(24));
}

// A device as the relay sees it: a key, its id, and hand-made signed posts.
struct RawDevice {
    // The seed is fixed, so two default RawDevices are the same device. A test that needs a second
    // one must replace the key.
    Ed25519Key key = *Ed25519Key::fromSeed(QByteArray(32, 'k'));
    // Computed once, from the key declared above it. Assigning a new key later does not update it,
    // so both must be set together.
    QString id = keyRelayId(key.publicKey());
};

class RelayStandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        // A fatal failure here keeps the test body from running against a relay that did not
        // start.
        ASSERT_TRUE(relay.start(&error)) << error.toStdString();
    }

    struct Reply {
        // Stays 0 when no HTTP answer came, because a missing status attribute converts to 0.
        int status = 0;
        Json body;
    };

    // POSTs `body` with the given headers; `signer` signs the exact bytes sent unless told otherwise.
    Reply post(const QString& path, const QByteArray& body, const QHash<QByteArray, QByteArray>& headers) {
        QNetworkRequest request(QUrl(relay.endpoint() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key(), it.value());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the default CA list for this request, so the relay's certificate is checked
        // against relay.trust() alone.
        tls.setCaCertificates(relay.trust());
        request.setSslConfiguration(tls);
        QNetworkReply* r = nam.post(request, body);
        // Runs the event loop while waiting, which the network reply needs to make progress. A
        // timeout is recorded but does not stop the function.
        EXPECT_TRUE(QTest::qWaitFor([r] { return r->isFinished(); }, 10000));
        Reply out;
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray text = r->readAll();
        // With exceptions off, text that is not JSON gives a discarded value instead of a throw,
        // and errorOf() then returns an empty word.
        out.body = Json::parse(text.toStdString(), nullptr, false);
        r->deleteLater();
        return out;
    }

    // The signed text is four lines: POST, the path, the timestamp and the hex SHA-256 of the
    // body. `shiftMs` moves the timestamp away from the relay's time, and `by` signs with another
    // key while x-id still names `d`.
    QHash<QByteArray, QByteArray> signedHeaders(const RawDevice& d, const QString& path, const QByteArray& body,
                                                qint64 shiftMs = 0, const Ed25519Key* by = nullptr) {
        const QByteArray ts = QByteArray::number(relay.clock->now() + shiftMs);
        const QByteArray text = "POST\n" + path.toUtf8() + '\n' + ts + '\n' +
                                QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        return {{"x-id", d.id.toUtf8()}, {"x-ts", ts}, {"x-sig", (by ? by : &d.key)->sign(text).toBase64()}};
    }

    Reply signedPost(const RawDevice& d, const QString& path, const Json& body) {
        // Dumped once, so that the hash in the signature and the body on the wire cover the same
        // bytes.
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        return post(path, bytes, signedHeaders(d, path, bytes));
    }

    // The id is passed apart from the device so that a body can claim an id that does not belong
    // to its sig_pub.
    static QByteArray registration(const RawDevice& d, const QString& id) {
        return QByteArray::fromStdString(Json{{"id", id.toStdString()},
                                              {"enc_pub", QByteArray(32, 'e').toBase64().toStdString()},
                                              {"sig_pub", d.key.publicKey().toBase64().toStdString()}}
                                             .dump());
    }

    // The object check comes first because value() throws on any other kind of JSON.
    static std::string errorOf(const Reply& r) { return r.body.is_object() ? r.body.value("error", "") : ""; }

    // Declared before `nam`, so the network manager is destroyed while the relay still exists.
    test::RelayStandIn relay;
    QNetworkAccessManager nam;
};

TEST_F(RelayStandInTest, RegistrationNeedsTheKeysOwnSignatureAndId) {
    RawDevice d;
    RawDevice other;
    other.key = *Ed25519Key::fromSeed(QByteArray(32, 'o'));
    other.id = keyRelayId(other.key.publicKey());
    const QByteArray body = registration(d, d.id);
    const QString path = QStringLiteral("/v1/register");

    struct Case {
        const char* name;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers;
        int status;
        const char* error;
    };
    // Each row spoils one thing and leaves the rest valid, so its error word points to a single
    // check. The last row is dated six minutes ahead, 360,000 ms.
    const Case cases[] = {
        {"unsigned", body, {}, 401, "unsigned"},
        {"signed by another key", body, signedHeaders(d, path, body, 0, &other.key), 401, "bad_sig"},
        {"an id that is not the key's", registration(d, other.id),
         [&] {
             // Only the id changes and the key stays d's, so the signature verifies and the
             // refusal comes from comparing id and key.
             RawDevice claimed = d;
             claimed.id = other.id;
             return signedHeaders(claimed, path, registration(d, other.id));
         }(),
         403, "wrong_id"},
        {"out of the time window", body, signedHeaders(d, path, body, 6 * 60 * 1000), 401, "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = post(path, c.body, c.headers);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(errorOf(r), c.error);
    }
    // Checked before the first good registration, to show that no refused case left an entry
    // behind.
    EXPECT_TRUE(relay.registered.isEmpty());

    EXPECT_EQ(post(path, body, signedHeaders(d, path, body)).status, 200);
    EXPECT_EQ(relay.registered.value(d.id), d.key.publicKey());
    // Again with the same key is fine; an id held by another key is taken.
    EXPECT_EQ(post(path, body, signedHeaders(d, path, body)).status, 200);
    // Puts the other key under d's id directly. A posted registration could not reach this state,
    // since it would be refused as "wrong_id".
    relay.hold(d.id, other.key.publicKey());
    const Reply taken = post(path, body, signedHeaders(d, path, body));
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(errorOf(taken), "id_taken");
}

TEST_F(RelayStandInTest, CallsAreCheckedAgainstTheBodyHashAndTime) {
    RawDevice d;
    relay.hold(d.id, d.key.publicKey());
    const QString path = QStringLiteral("/v1/inbox");
    const QByteArray body = R"({"kind":"sync"})";
    // The same JSON value with one more space: the hash covers bytes, not meaning, so the old
    // signature no longer fits.
    const QByteArray altered = R"({"kind":"sync" })";
    RawDevice stranger;
    stranger.key = *Ed25519Key::fromSeed(QByteArray(32, 's'));
    stranger.id = keyRelayId(stranger.key.publicKey());

    EXPECT_EQ(errorOf(post(path, body, {})), "unsigned");
    EXPECT_EQ(errorOf(post(path, altered, signedHeaders(d, path, body))), "bad_sig");
    // The path is part of the signed text, so a signature made for one call cannot serve another.
    EXPECT_EQ(errorOf(post(path, body, signedHeaders(d, QStringLiteral("/v1/ack"), body))), "bad_sig");
    // Two seconds beyond five minutes in the past, 302,000 ms.
    EXPECT_EQ(errorOf(post(path, body, signedHeaders(d, path, body, -5 * 60 * 1000 - 2000))), "stale");
    // The signature is right for the stranger's key. The call fails because that key was never
    // held.
    EXPECT_EQ(errorOf(post(path, body, signedHeaders(stranger, path, body))), "unknown_id");
    // Inside the window either way it passes.
    EXPECT_EQ(post(path, body, signedHeaders(d, path, body, -4 * 60 * 1000)).status, 200);
    EXPECT_EQ(post(path, body, signedHeaders(d, path, body, 4 * 60 * 1000)).status, 200);
    // One entry for each of the five refused calls above; the two accepted ones add none.
    EXPECT_EQ(relay.refusals().size(), 5);
}

TEST_F(RelayStandInTest, KeepsTagsAndInboxesPerDevice) {
    RawDevice a;
    RawDevice b;
    b.key = *Ed25519Key::fromSeed(QByteArray(32, 'b'));
    b.id = keyRelayId(b.key.publicKey());
    relay.hold(a.id, a.key.publicKey());
    relay.hold(b.id, b.key.publicKey());
    EXPECT_EQ(signedPost(a, QStringLiteral("/v1/group/announce"), {{"tag", "t1"}}).status, 200);
    EXPECT_EQ(signedPost(b, QStringLiteral("/v1/group/announce"), {{"tag", "t1"}}).status, 200);
    // One device may stand under several tags: b is now under t1 and t2.
    EXPECT_EQ(signedPost(b, QStringLiteral("/v1/group/announce"), {{"tag", "t2"}}).status, 200);
    EXPECT_EQ(signedPost(a, QStringLiteral("/v1/group/peers"), {{"tag", "t1"}}).body["peers"],
              Json::array({{{"id", b.id.toStdString()}}}));
    // A tag nobody announced gives an empty list, not an error.
    EXPECT_EQ(signedPost(a, QStringLiteral("/v1/group/peers"), {{"tag", "t3"}}).body["peers"], Json::array());

    const Reply unknown = signedPost(a, QStringLiteral("/v1/send"),
                                     {{"mid", "m1"}, {"to", "cnobody"}, {"kind", "sync"}, {"body", "x"}});
    // A refused send does not use up its message id: "m1" is sent again below and accepted.
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(signedPost(a, QStringLiteral("/v1/send"),
                         {{"mid", "m1"}, {"to", b.id.toStdString()}, {"kind", "sync"}, {"body", "hello"}})
                  .status,
              200);
    EXPECT_EQ(signedPost(a, QStringLiteral("/v1/inbox"), {{"kind", "sync"}}).body["items"], Json::array());
    const Json items = signedPost(b, QStringLiteral("/v1/inbox"), {{"kind", "sync"}}).body["items"];
    // Fatal, because the next lines index the first item.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["from"], a.id.toStdString());
    EXPECT_EQ(items[0]["body"], "hello");
    // Someone else's ack removes nothing; the receiver's does.
    signedPost(a, QStringLiteral("/v1/ack"), {{"mids", {"m1"}}});
    // Still 1 after b's own fetch as well: reading an inbox does not empty it, only the receiver's
    // ack does.
    EXPECT_EQ(relay.inboxSize(b.id), 1);
    signedPost(b, QStringLiteral("/v1/ack"), {{"mids", {"m1"}}});
    EXPECT_EQ(relay.inboxSize(b.id), 0);

    // Overrides the answer for this path. The same signed call succeeded above, so the 503 comes
    // from the override alone.
    relay.statusFor.insert(QStringLiteral("/v1/group/peers"), 503);
    const Reply forced = signedPost(a, QStringLiteral("/v1/group/peers"), {{"tag", "t1"}});
    EXPECT_EQ(forced.status, 503);
    EXPECT_EQ(errorOf(forced), "forced");
}

} // namespace
} // namespace zelvora
