/*
 * Tests how a node behaves as the asking side when its peer breaks off, stays silent or sends bad
 * data. The first tests post single requests to a raw TCP server and look at the exception thrown
 * and at the number of connections made, which shows whether a request was repeated. The later
 * ones run whole exchanges through a replaceable transport function, which may hold a path back or
 * answer in place of a network peer. There a failure does not throw but ends in a result with
 * status "error" and, where checked, a note naming the step.
 */
#include "sync/lan/sync_node_fixture.h"

#include "services/shell/signal_wait.h"
#include "services/sync/relay/sync_cloud.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <functional>
#include <vector>

namespace zelvora::test {
namespace {

// A hand-written peer: each connection's whole request is handed to `answer` with the connection's
// number, which writes what it likes (or nothing) on the socket.
class RawPeer : public QObject {
  public:
    // The count goes up when a connection is accepted, before any request is read, so it also
    // covers connections that are dropped at once. The callback runs only after a request has
    // arrived in full.
    explicit RawPeer(std::function<void(QTcpSocket*, int)> answer) : _answer(std::move(answer)) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained each
            // time.
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                const int index = connections++;
                // Each connection has its own buffer, owned by the handler below, since a request
                // may arrive over several reads.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, index, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    // Header names may come in any case, so the search runs on a lowered copy.
                    const QByteArray head = buffer->left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // 15 is the length of "content-length:". With "content-length: 7" at position
                    // 0 and the line end at 17, the two characters " 7" are taken and trimmed to
                    // 7. Without the header the body counts as empty.
                    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // The 4 is the blank line after the headers. If they end at 100 and the body
                    // has 7 bytes, the answer waits until 111 bytes are there.
                    if (buffer->size() < end + 4 + length) return;
                    // Emptied before the callback, so a further request on the same connection is
                    // not measured together with this one.
                    buffer->clear();
                    _answer(s, index);
                });
            }
        });
        // Port 0 lets the system pick a free port; port() tells which one it was.
        _server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    quint16 port() const { return _server.serverPort(); }
    int connections = 0;

    static void reply(QTcpSocket* s, int status, const QByteArray& body) {
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        // Unlike abort(), this lets the bytes already written go out before the socket closes.
        s->disconnectFromHost();
    }

  private:
    QTcpServer _server;
    std::function<void(QTcpSocket*, int)> _answer;
};

class SyncTransportTest : public SyncNodeTest {
  protected:
    void SetUp() override { a = makeNode(QStringLiteral("dAAAAAAAAAAAA")); }
    // The wait `ms` belongs to the test alone; the node's own limits in `timing` have to run out
    // first for a timeout test to mean anything.
    Json post(quint16 port, int ms = 10000) {
        Json body = Json::object();
        body["x"] = 1;
        return awaitTask(a->node->_post(QStringLiteral("127.0.0.1"), port, QStringLiteral("/v1/hello"), body), ms);
    }
    std::unique_ptr<NodeSide> a;
};

TEST_F(SyncTransportTest, AConnectionBrokenBeforeTheStatusIsTriedOnceMore) {
    // Only the first connection is cut, before any byte of an answer, so the repeat finds a
    // working peer.
    RawPeer peer([](QTcpSocket* s, int index) {
        if (index == 0)
            s->abort();
        else
            RawPeer::reply(s, 200, "{\"ok\":true}");
    });
    EXPECT_EQ(post(peer.port()), Json({{"ok", true}}));
    EXPECT_EQ(peer.connections, 2);

    // Broken twice: the second failure is the answer.
    RawPeer dead([](QTcpSocket* s, int) { s->abort(); });
    try {
        post(dead.port());
        ADD_FAILURE() << "a broken connection went through";
    } catch (const SyncHttpFailure& f) {
        // Status 0 marks a failure in which no HTTP status arrived, as opposed to a refusal such
        // as 403.
        EXPECT_EQ(f.status, 0);
        EXPECT_FALSE(QString::fromUtf8(f.what()).startsWith(u"HTTP "));
    }
    // Ours is one repeat; Qt's HTTP channel may add one reconnect of its own on a fresh connection.
    EXPECT_GE(dead.connections, 2);
    // Two tries, each doubled at most by Qt, give the upper bound of 4.
    EXPECT_LE(dead.connections, 4);
}

TEST_F(SyncTransportTest, StatusFailuresTimeoutsAndOversizedAnswersAreNotRepeated) {
    RawPeer refusing([](QTcpSocket* s, int) { RawPeer::reply(s, 403, ""); });
    try {
        post(refusing.port());
        ADD_FAILURE() << "a 403 went through";
    } catch (const SyncHttpFailure& f) {
        EXPECT_EQ(f.status, 403);
        EXPECT_STREQ(f.what(), "HTTP 403");
    }
    EXPECT_EQ(refusing.connections, 1);

    // The peer accepts and reads the request but sends no status, so the limit on the response is
    // the one that runs out.
    a->node->timing.responseMs = 300;
    RawPeer silent([](QTcpSocket*, int) {});
    EXPECT_THROW(post(silent.port()), SyncTimeout);
    EXPECT_EQ(silent.connections, 1);

    // The defaults come back first, so that only the body limit is short. The peer sends the
    // headers and 1 of 100 promised bytes, which gets past the wait for a response.
    a->node->timing = SyncNode::Timing{};
    a->node->timing.bodyMs = 300;
    RawPeer trickling([](QTcpSocket* s, int) { s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"); });
    EXPECT_THROW(post(trickling.port()), SyncTimeout);
    EXPECT_EQ(trickling.connections, 1);

    a->node->timing = SyncNode::Timing{};
    RawPeer huge([](QTcpSocket* s, int) {
        // Just one body byte is sent, so the refusal must come from the announced length, one byte
        // over the limit, and not from data received.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(SyncNode::kMaxAnswerBytes + 1) + "\r\n\r\n{");
    });
    try {
        post(huge.port());
        ADD_FAILURE() << "an answer over the limit went through";
    } catch (const SyncHttpFailure&) {
        ADD_FAILURE() << "an oversized answer counted as a broken connection";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"64 MiB")) << e.what();
    }
    EXPECT_EQ(huge.connections, 1);

    // A list is valid JSON, yet an answer has to be an object, so this must throw as well.
    RawPeer garbage([](QTcpSocket* s, int) { RawPeer::reply(s, 200, "[1]"); });
    EXPECT_THROW(post(garbage.port()), std::runtime_error);
    EXPECT_EQ(garbage.connections, 1);
}

// Takes the exchange's result once it ends, whenever that is.
QCoro::Task<> keepResult(QCoro::Task<SyncPeerResult> exchange, std::optional<SyncPeerResult>* out) {
    *out = co_await std::move(exchange);
}

TEST_F(SyncTransportTest, AnExchangeWaitingForAPeerEndsWhenItsNodeClosesOrGoes) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "closed");
        auto c = makeNode(kC);
        int asked = 0;
        RawPeer silent([&asked](QTcpSocket*, int) { asked += 1; });
        // The counter is shared by all nodes in the process, so the checks compare it with its
        // value at the start of the round.
        const int before = SyncNode::_postsLive();
        // A transport that asks once more whenever a request fails, as long as it is let.
        SyncTransport http = c->node->httpPost(QStringLiteral("127.0.0.1"), silent.port());
        SyncTransport persistent = [http](QString path, Json body) -> QCoro::Task<Json> {
            try {
                auto first = http(path, body);
                co_return co_await first;
            } catch (const std::exception&) {
            }
            // The second try stands after the handler because C++ does not allow co_await inside a
            // catch block.
            auto second = http(path, body);
            co_return co_await second;
        };
        std::optional<SyncPeerResult> result;
        // The exchange starts running at once and writes into `result` when it ends, so the test
        // can watch it without awaiting it.
        auto exchange = keepResult(c->node->syncVia(deleted ? persistent : http), &result);
        // Once the peer has the whole request and stays silent, the exchange is known to be
        // waiting for an answer, which is the state to interrupt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 30000));
        ASSERT_EQ(SyncNode::_postsLive(), before + 1);
        ASSERT_FALSE(result);
        if (deleted) {
            // Here the persistent transport is in use: its first request fails with the deletion
            // and it asks again at once, with the node already going. That second request must
            // fail too, without waiting.
            c->node.reset();
            // Ended inside the deletion, not on some later turn that a closing program never gives.
            ASSERT_TRUE(result);
            EXPECT_EQ(result->note, QStringLiteral("sync node is gone"));
        } else {
            c->node->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
            EXPECT_EQ(result->note, QStringLiteral("hello"));
        }
        EXPECT_EQ(result->status, QStringLiteral("error"));
        // Back at the starting value, the counter shows that no request outlived its node.
        EXPECT_EQ(SyncNode::_postsLive(), before);
        EXPECT_EQ(asked, 1) << "a closed or deleted node asked again";
    }
}

// A transport that does not answer the path it is told to hold while `owner` lives; its wait
// ends with the owner, so no request outlives the test.
QCoro::Task<Json> transportHolding(SyncTransport http, QString hold, QString path, Json body, QPointer<QObject> owner) {
    if (path == hold) {
        auto wait = sleepFor(std::chrono::minutes(5), owner.data());
        // The wait may end early because the owner is being destroyed, and the pointer is checked
        // again since it turns null once the owner is gone. Either way nothing is posted through a
        // node that no longer exists.
        if (!co_await wait || !owner) throw std::runtime_error("held until its owner went");
    }
    auto posting = http(std::move(path), std::move(body));
    co_return co_await posting;
}

TEST_F(SyncTransportTest, HelloAndAuthMustBeAnsweredWithinTheirTimeLimit) {
    auto b = makeNode(QStringLiteral("dBBBBBBBBBBBB"));
    // Both limits are far below the 3000 ms the test waits, so the exchange has to end by its own
    // limits.
    b->node->timing.helloMs = 200;
    b->node->timing.stepMs = 200;
    // The hello's own limit is the longer one: longer than the relay's idle poll.
    EXPECT_GT(SyncNode::Timing{}.helloMs, SyncCloud::kIdlePollMs);
    // Requests that are not held reach a real node, so in the second round the hello is truly
    // answered and only the auth hangs.
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    for (const QString& hold : {QStringLiteral("/v1/hello"), QStringLiteral("/v1/auth")}) {
        QPointer<QObject> owner(b->node.get());
        SyncTransport held = [http, hold, owner](QString path, Json body) {
            return transportHolding(http, hold, std::move(path), std::move(body), owner);
        };
        const SyncPeerResult r = awaitTask(b->node->syncVia(held), 3000);
        EXPECT_EQ(r.status, QStringLiteral("error"));
        if (hold == u"/v1/hello") {
            EXPECT_EQ(r.note, QStringLiteral("hello timeout"));
            EXPECT_TRUE(r.deviceId.isEmpty());
        } else {
            EXPECT_EQ(r.note, QStringLiteral("auth timeout"));
            // The peer's id comes with the hello answer, so it is known when the auth times out
            // but still empty when the hello does.
            EXPECT_EQ(r.deviceId, a->device);
        }
    }
    // A peer that is not there at all.
    const SyncPeerResult gone = awaitTask(b->node->syncWith(QStringLiteral("127.0.0.1"), 1), 10000);
    EXPECT_EQ(gone.status, QStringLiteral("error"));
    // A connection that cannot be made gives the plain step name, which sets it apart from "hello
    // timeout".
    EXPECT_EQ(gone.note, QStringLiteral("hello"));
}

// A peer that speaks the protocol rightly up to its pull answers, which `page` makes.
struct HostilePeer {
    // Receives the position the client asks to continue from and returns the page in plain form;
    // answer() seals it.
    std::function<Json(qint64 since)> page;
    QByteArray sessionKey;
    QString confirmation;
    QString token = QStringLiteral("hostile-token-000000000");
    int pulls = 0;

    // The calls must come in protocol order: the hello derives the session key and confirmation
    // that auth and all later answers are sealed with or carry.
    Json answer(const QString& path, const Json& body) {
        if (path == u"/v1/hello") {
            SyncHandshake hs = SyncHandshake::server(groupKeyA());
            hs.finish(groupId(), QString::fromStdString(body["dev"].get<std::string>()), kM,
                      QString::fromStdString(body["pa"].get<std::string>()));
            sessionKey = hs.sessionKey();
            confirmation = hs.confirmation();
            return Json{{"ep", "epochepoch00"}, {"dev", kM.toStdString()}, {"name", "M"}, {"plat", "Linux"},
                        {"ns", "server-nonce"}, {"pb", hs.share().toStdString()}};
        }
        if (path == u"/v1/auth") {
            const Json admitted{{"st", "ok"}, {"m", confirmation.toStdString()}, {"token", token.toStdString()}, {"yourSeq", 0}, {"name", "M"}};
            return Json{{"c", SyncCrypto::sealNow(sessionKey, admitted, SyncNode::authAd(QStringLiteral("server-nonce"))).toStdString()}};
        }
        // The request's counter is bound into the seal together with path and token, and the
        // answer is sealed with the same counter, so neither opens under another call's number.
        const qint64 n = body["n"].get<qint64>();
        const Json asked = SyncCrypto::openNow(sessionKey, QString::fromStdString(body["c"].get<std::string>()),
                                               SyncNode::requestAd(path, token, n));
        Json result = Json::object();
        if (path == u"/v1/pull") {
            pulls += 1;
            result = page(asked["since"].get<qint64>());
        } else if (path == u"/v1/push") {
            result = Json{{"ok", true}, {"applied", 0}};
        } else {
            // Any other path gets a plain "miss", so the exchange can go on without this peer
            // holding files.
            result = Json{{"miss", true}};
        }
        return Json{{"c", SyncCrypto::sealNow(sessionKey, result, SyncNode::answerAd(path, token, n)).toStdString()}};
    }
};

// As a coroutine parameter the pointer is copied into the coroutine's frame, but the peer itself
// is not, so it must outlive the exchange.
QCoro::Task<Json> hostileAnswer(HostilePeer* peer, QString path, Json body) { co_return peer->answer(path, body); }

// Builds changes with ids h0, h1 and so on. `count`, `upto` and `more` are independent, so a page
// can contradict itself, such as no changes with more to come.
Json contactChanges(int count, qint64 upto, bool more) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"t", "contacts"}, {"r", "h" + std::to_string(i)}, {"o", "u"}, {"ts", 5}, {"g", "dMMMMMMMMMMMM"},
                            {"row", Json{{"id", "h" + std::to_string(i)}}}});
    return Json{{"changes", list}, {"upto", upto}, {"more", more}};
}

TEST_F(SyncTransportTest, APeerThatSendsOversizedOrStuckPagesIsLeftWithNothingApplied) {
    struct Case {
        const char* name;
        std::function<Json(qint64)> page;
        int pulls;
    };
    // 301 is one above the 300 that the fair page below gets through. The second page returns the
    // asked position as its end, so asking again would bring the same page forever. Each case must
    // stop after a single pull.
    const std::vector<Case> cases{
        {"a page of 301 changes", [](qint64) { return contactChanges(301, 301, false); }, 1},
        {"more pages that never advance", [](qint64 since) { return contactChanges(0, since, true); }, 1},
        {"a page whose changes do not decode", [](qint64) {
             Json p = contactChanges(2, 2, false);
             // The first change stays whole and only the second is spoiled, so an empty table
             // afterwards shows that a page is not applied in part.
             p["changes"][1].erase("g");
             return p;
         }, 1},
    };
    for (const Case& c : cases) {
        HostilePeer peer;
        peer.page = c.page;
        HostilePeer* p = &peer;
        SyncTransport hostile = [p](QString path, Json body) { return hostileAnswer(p, std::move(path), std::move(body)); };
        const SyncPeerResult r = awaitTask(a->node->syncVia(hostile), 10000);
        EXPECT_EQ(r.status, QStringLiteral("error")) << c.name;
        EXPECT_EQ(peer.pulls, c.pulls) << c.name;
        EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 0) << c.name;
        // The cursor is kept per device and epoch, here those from the peer's hello. Had it moved,
        // a later exchange would skip changes that were never applied.
        EXPECT_EQ(a->store->cursorOf(syncCursorKey(kM, QStringLiteral("epochepoch00"))), 0) << c.name;
    }
    // The same peer with a fair page is taken.
    HostilePeer fair;
    // Exactly 300 changes still pass. Since handshake and sealing are the same as above, this also
    // shows that the earlier errors came from the pages.
    fair.page = [](qint64) { return contactChanges(300, 300, false); };
    HostilePeer* p = &fair;
    SyncTransport honest = [p](QString path, Json body) { return hostileAnswer(p, std::move(path), std::move(body)); };
    const SyncPeerResult r = awaitTask(a->node->syncVia(honest), 10000);
    EXPECT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.pulled, 300);
}

} // namespace
} // namespace zelvora::test
