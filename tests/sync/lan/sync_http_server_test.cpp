#include "services/sync/lan/sync_http_server.h"

#include "sync/lan/curl_run.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zelvora::test {
namespace {

// What the test handler saw; "/slow" answers after 100 ms, "/throw" fails. "/early" sends
// `early` from a worker through the request's direct way once `release` is set, then answers
// `answer` (`early` when that is unset).
struct HttpProbe {
    int calls = 0;
    int ended = 0; // handlers that returned or threw
    QList<SyncHttpRequest> seen;
    QByteArray early;
    std::optional<SyncHttpAnswer> answer;
    bool release = true;
    bool hadDirect = false;
    std::atomic<qint64> sentEarly{-1};
};

// A body that shows any byte out of place.
QByteArray patternedBody(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    // Through one pointer: unoptimised, operator[]'s sharing check at every byte cost seconds.
    char* const out = body.data();
    for (qsizetype i = 0; i < size; ++i) out[i] = char('a' + (i * 7 + i / 251) % 26);
    return body;
}

QCoro::Task<SyncHttpAnswer> probeAnswer(HttpProbe* probe, SyncHttpRequest r) {
    probe->calls += 1;
    struct Ended {
        HttpProbe* probe;
        ~Ended() { probe->ended += 1; }
    } ended{probe};
    probe->seen.append(r);
    if (r.path == QStringLiteral("/early")) {
        while (!probe->release) {
            auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await wait;
        }
        probe->hadDirect = r.direct != nullptr;
        if (r.direct) {
            auto sending = QtConcurrent::run([direct = r.direct, body = probe->early, probe] {
                probe->sentEarly = direct->send(200, body);
            });
            co_await sending;
        }
        co_return probe->answer.value_or(SyncHttpAnswer{200, probe->early});
    }
    if (r.path == QStringLiteral("/slow")) {
        auto wait = QCoro::sleepFor(std::chrono::milliseconds(100));
        co_await wait;
    }
    if (r.path == QStringLiteral("/throw")) throw std::runtime_error("handler broke");
    const QByteArray body = "{\"m\":\"" + r.method + "\",\"p\":\"" + r.path.toUtf8() + "\",\"n\":" +
                            QByteArray::number(r.body.size()) + "}";
    co_return SyncHttpAnswer{200, body};
}

class SyncHttpServerTest : public ::testing::Test {
  protected:
    void make(SyncHttpServer::Limits limits = {}) {
        HttpProbe* p = &probe;
        server = std::make_unique<SyncHttpServer>(
            [p](SyncHttpRequest r) { return probeAnswer(p, std::move(r)); }, limits);
        port = server->listen();
        ASSERT_GT(port, 0);
    }
    // A handler still running when the test ends would stay suspended past it.
    void TearDown() override {
        probe.release = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.ended == probe.calls; }, 30000));
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    // A raw connection from `from` (any 127.x address works on loopback).
    std::unique_ptr<QTcpSocket> connectRaw(const QString& from = QStringLiteral("127.0.0.1")) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from), 0);
        s->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        if (!s->waitForConnected(3000)) return nullptr;
        return s;
    }
    // Reads until the peer closes or `ms` pass; returns what came.
    static QByteArray readUntilClosed(QTcpSocket& s, int ms) {
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += s.readAll();
                return s.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        got += s.readAll();
        return got;
    }

    // Whether one request on the kept connection `s` is answered with 200.
    static bool served(QTcpSocket& s) {
        s.write("POST /v1/ok HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
        QByteArray got;
        return QTest::qWaitFor(
                   [&] {
                       got += s.readAll();
                       return got.contains("\"p\":\"/v1/ok\"") || s.state() == QAbstractSocket::UnconnectedState;
                   },
                   15000) &&
               got.startsWith("HTTP/1.1 200 ");
    }

    HttpProbe probe;
    std::unique_ptr<SyncHttpServer> server;
    quint16 port = 0;
};

TEST_F(SyncHttpServerTest, AnswersStatusesByMethodFramingAndSize) {
    SyncHttpServer::Limits limits;
    limits.maxBodyBytes = 1000;
    make(limits);
    struct Case {
        const char* name;
        QStringList extra;
        QString path;
        QByteArray body;
        int status;
    };
    const QByteArray bigHeader = "X-Filler: " + QByteArray(17 * 1024, 'a');
    const std::vector<Case> cases{
        {"post", {}, "/v1/hello", "{}", 200},
        {"post at the body limit", {}, "/v1/x", QByteArray(1000, 'b'), 200},
        {"post over the body limit", {}, "/v1/x", QByteArray(1001, 'b'), 413},
        {"get", {"-X", "GET"}, "/v1/hello", "", 404},
        {"put", {"-X", "PUT"}, "/v1/hello", "{}", 404},
        {"chunked upload", {"-H", "Transfer-Encoding: chunked"}, "/v1/x", "{}", 411},
        {"headers over 16 KiB", {"-H", QString::fromLatin1(bigHeader)}, "/v1/x", "{}", 431},
        {"handler failure", {}, "/throw", "{}", 500},
    };
    for (const Case& c : cases) {
        const int calls = probe.calls;
        EXPECT_EQ(curlStatus(url(c.path), c.body, c.extra), c.status) << c.name;
        const bool reachesHandler = c.status == 200 || c.status == 500;
        EXPECT_EQ(probe.calls, calls + (reachesHandler ? 1 : 0)) << c.name;
    }
}

TEST_F(SyncHttpServerTest, HandsOnPathWithoutQueryBodyAndAddress) {
    make();
    const CurlOutcome o = runCurl({"--data-binary", "@-", url("/v1/pull?x=1&y=2")}, "{\"a\":\"\xc3\xa9\"}");
    ASSERT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "{\"m\":\"POST\",\"p\":\"/v1/pull\",\"n\":10}");
    ASSERT_EQ(probe.seen.size(), 1);
    EXPECT_EQ(probe.seen[0].body, QByteArray("{\"a\":\"\xc3\xa9\"}"));
    EXPECT_EQ(probe.seen[0].remote.toString(), QStringLiteral("127.0.0.1"));
}

TEST_F(SyncHttpServerTest, KeepsConnectionsAliveAcrossAsynchronousAnswers) {
    make();
    // Two transfers of one curl run share a connection when the server keeps it open.
    const CurlOutcome o = runCurl({"-w", "|%{num_connects}|", "--data-binary", "@-", url("/slow"), "--next",
                                   "-w", "|%{num_connects}|", "--data-binary", "@-", url("/v1/b")},
                                  "{}");
    ASSERT_EQ(o.exitCode, 0) << o.out.constData();
    EXPECT_TRUE(o.out.contains("\"p\":\"/slow\"")) << o.out.constData();
    EXPECT_TRUE(o.out.contains("\"p\":\"/v1/b\"")) << o.out.constData();
    EXPECT_TRUE(o.out.contains("|1|")) << o.out.constData();
    EXPECT_TRUE(o.out.contains("|0|")) << o.out.constData();
}

TEST_F(SyncHttpServerTest, AnswersPipelinedRequestsInOrderAndClosesWhenAsked) {
    make();
    auto s = connectRaw();
    ASSERT_TRUE(s);
    s->write("POST /slow HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"
             "POST /v1/two HTTP/1.1\r\nContent-Length: 3\r\nConnection: close\r\n\r\n[1]");
    const QByteArray got = readUntilClosed(*s, 3000);
    const qsizetype first = got.indexOf("\"p\":\"/slow\"");
    const qsizetype second = got.indexOf("\"p\":\"/v1/two\",\"n\":3");
    EXPECT_GE(first, 0) << got.constData();
    EXPECT_GT(second, first) << got.constData();
    EXPECT_TRUE(got.contains("Connection: close")) << got.constData();
    EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
}

TEST_F(SyncHttpServerTest, CutsSlowRequestsAtTheIdleLimitEvenWhileBytesTrickle) {
    SyncHttpServer::Limits limits;
    limits.idleMs = 400;
    make(limits);
    auto s = connectRaw();
    ASSERT_TRUE(s);
    QElapsedTimer clock;
    clock.start();
    s->write("POST /v1/pull HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    // One byte every 100 ms: each arrives well inside the limit, the request never does.
    (void)QTest::qWaitFor(
        [&] {
            if (s->state() != QAbstractSocket::ConnectedState) return true;
            s->write(" ");
            QTest::qWait(100);
            return false;
        },
        3000);
    EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(server->connectionCount(), 0);

    // A connection that sends nothing at all goes the same way.
    auto quiet = connectRaw();
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(readUntilClosed(*quiet, 2000).isEmpty());
    EXPECT_EQ(quiet->state(), QAbstractSocket::UnconnectedState);
}

TEST_F(SyncHttpServerTest, AFullNodeClosesTheIdlestConnectionOfTheBusiestAddressForANewcomer) {
    make();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int a = 2; a <= 5; ++a) {
        for (int i = 0; i < 8; ++i) {
            held.push_back(connectRaw(QStringLiteral("127.0.0.%1").arg(a)));
            ASSERT_TRUE(held.back());
        }
        if (a == 2) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 8; }, 15000));
            auto ninth = connectRaw(QStringLiteral("127.0.0.2"));
            ASSERT_TRUE(ninth);
            EXPECT_TRUE(readUntilClosed(*ninth, 3000).startsWith("HTTP/1.1 503 "));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 32; }, 15000));
    // A kept connection in use is the last of its address to go.
    ASSERT_TRUE(served(*held[9]));

    // Eight more from a fifth address: each gets in and is served, and the four full addresses
    // give up their idlest connections in turn.
    std::vector<std::unique_ptr<QTcpSocket>> newcomers;
    for (int i = 0; i < 8; ++i) {
        newcomers.push_back(connectRaw(QStringLiteral("127.0.0.6")));
        ASSERT_TRUE(newcomers.back());
        EXPECT_TRUE(served(*newcomers.back())) << i;
    }
    EXPECT_EQ(server->connectionCount(), 32);
    const auto closed = [&](int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i) n += held[i]->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(0, 32) == 8; }, 15000));
    for (int a = 0; a < 4; ++a) EXPECT_EQ(closed(a * 8, a * 8 + 8), 2) << "address 127.0.0." << a + 2;
    EXPECT_EQ(held[0]->state(), QAbstractSocket::UnconnectedState) << "the idlest of all went first";
    EXPECT_TRUE(served(*held[9]));
    // The per-address limit holds as before.
    auto ninth = connectRaw(QStringLiteral("127.0.0.6"));
    ASSERT_TRUE(ninth);
    EXPECT_TRUE(readUntilClosed(*ninth, 3000).startsWith("HTTP/1.1 503 "));
}

TEST_F(SyncHttpServerTest, ANodeWhoseConnectionsAreAllAnsweringRefusesANewcomer) {
    SyncHttpServer::Limits limits;
    limits.maxConnections = 4;
    make(limits);
    probe.release = false;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(connectRaw(QStringLiteral("127.0.0.%1").arg(2 + i % 2)));
        ASSERT_TRUE(held.back());
        held.back()->write("POST /early HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.calls == 4; }, 15000));
    // A connection whose request has only begun to arrive is not idle either.
    held[3]->write("POST /v1/x HTTP/1.1\r\nContent-Len");
    auto refused = connectRaw(QStringLiteral("127.0.0.4"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(readUntilClosed(*refused, 3000).startsWith("HTTP/1.1 503 "));
    probe.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.ended == 4; }, 15000));
    for (auto& s : held) EXPECT_NE(s->state(), QAbstractSocket::UnconnectedState);
    // Answered and idle now (but the one with half a request): room is made again.
    auto later = connectRaw(QStringLiteral("127.0.0.4"));
    ASSERT_TRUE(later);
    EXPECT_TRUE(served(*later));
    EXPECT_NE(held[3]->state(), QAbstractSocket::UnconnectedState);
}

TEST_F(SyncHttpServerTest, RefusesMalformedHeads) {
    make();
    const std::vector<QByteArray> heads{
        "POST /v1/x HTTP/2.0\r\nContent-Length: 0\r\n\r\n",
        "POST v1/x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "POST /v1/x HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST /v1/x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "POST /v1/x HTTP/1.1\r\nNo colon here\r\n\r\n",
        "POST /v1/x HTTP/1.1\nContent-Length: 0\r\n\r\n",
    };
    for (const QByteArray& head : heads) {
        auto s = connectRaw();
        ASSERT_TRUE(s);
        s->write(head);
        EXPECT_TRUE(readUntilClosed(*s, 3000).startsWith("HTTP/1.1 400 ")) << head.constData();
    }
    auto s = connectRaw();
    ASSERT_TRUE(s);
    s->write("POST /v1/x HTTP/1.1\r\nContent-Length: 999999999999999999\r\n\r\n");
    EXPECT_TRUE(readUntilClosed(*s, 3000).startsWith("HTTP/1.1 413 "));
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(SyncHttpServerTest, CloseDropsConnectionsAndDiscardsAnswersInFlight) {
    make();
    auto s = connectRaw();
    ASSERT_TRUE(s);
    s->write("POST /slow HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.calls == 1; }, 15000));
    server->close();
    EXPECT_EQ(server->port(), 0);
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_TRUE(readUntilClosed(*s, 15000).isEmpty());
    // Closed: nothing can arrive later.
    EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(s->readAll(), QByteArray());
    // It listens again on a new port.
    port = server->listen();
    EXPECT_EQ(curlStatus(url("/v1/again"), "{}"), 200);
}

// A large answer sent from the worker that made it: what the socket did not take at once follows
// from the server, the bytes arrive exact and in order, and the connection serves the next request.
TEST_F(SyncHttpServerTest, AnAnswerSentEarlyFromAWorkerArrivesWholeAndTheConnectionIsKept) {
    make();
    probe.early = patternedBody(24 * 1024 * 1024);
    auto s = connectRaw();
    ASSERT_TRUE(s);
    // The client takes nothing while the worker sends, so the socket cannot take the whole answer.
    s->setReadBufferSize(64 * 1024);
    s->write("POST /early HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.sentEarly.load() >= 0; }, 30000));
    ASSERT_TRUE(probe.hadDirect);
    const QByteArray expected = SyncHttpServer::response(200, probe.early, true);
    EXPECT_GT(probe.sentEarly.load(), 0);
    EXPECT_LT(probe.sentEarly.load(), expected.size());
    s->setReadBufferSize(0);
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += s->readAll();
            return got.size() >= expected.size();
        },
        60000));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the answer arrived out of order";
    s->write("POST /v1/next HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const QByteArray next = readUntilClosed(*s, 10000);
    EXPECT_TRUE(next.startsWith("HTTP/1.1 200 OK\r\n")) << next.left(200).constData();
    EXPECT_TRUE(next.contains("\"p\":\"/v1/next\"")) << next.left(200).constData();
}

// Once part of an answer is out, a handler that answers otherwise gets the connection dropped, not
// a second head behind the first.
TEST_F(SyncHttpServerTest, AHandlerThatAnswersOtherwiseThanItSentEarlyHasTheConnectionDropped) {
    make();
    probe.early = "{\"ok\":true}";
    probe.answer = SyncHttpAnswer{403, {}};
    auto s = connectRaw();
    ASSERT_TRUE(s);
    s->write("POST /early HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    const QByteArray got = readUntilClosed(*s, 10000);
    ASSERT_TRUE(probe.hadDirect);
    EXPECT_EQ(got, SyncHttpServer::response(200, probe.early, true));
    EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(server->connectionCount(), 0);
}

// A worker that has its answer ready only after the server closed sends nothing.
TEST_F(SyncHttpServerTest, AnAnswerReadyAfterTheCloseIsNotSentEarly) {
    make();
    probe.early = patternedBody(1024);
    probe.release = false;
    auto s = connectRaw();
    ASSERT_TRUE(s);
    s->write("POST /early HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.calls == 1; }, 10000));
    server->close();
    probe.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.sentEarly.load() >= 0; }, 10000));
    ASSERT_TRUE(probe.hadDirect);
    EXPECT_EQ(probe.sentEarly.load(), 0);
    EXPECT_TRUE(readUntilClosed(*s, 10000).isEmpty());
}

} // namespace
} // namespace zelvora::test
