/*
 * Drives the HTTP client connection against a small scripted server on loopback and checks how it
 * frames answers, keeps or drops its socket, retries and reports failures. Each connection test
 * builds a ScriptedServer, whose own thread accepts, records requests and sends what the script
 * returns, while the test thread runs exchange(), which sends one request and polls until it is
 * answered or has failed. The two threads share the connection counter, the stop flag and the
 * locked list of requests. The server must be declared before the client, so that the client goes
 * first and the server thread is not left waiting on it.
 */
#include "services/sync/lan/sync_http_connection.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvora::test {
namespace {

// A loopback server that reads each request whole and does what its script says with it: the
// script gets the connection's number and the request's number on it and returns the bytes to
// send back; an empty answer closes the connection unanswered, and `closeAfter` closes it once
// the answer is sent.
class ScriptedServer {
  public:
    struct Reply {
        QByteArray bytes;
        bool closeAfter = false;
    };
    using Script = std::function<Reply(int connection, int request)>;

    // The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
    // back; parallel runs cannot collide. Listening starts before the thread does, so a client may
    // connect as soon as the constructor returns: it waits in the backlog until accept takes it.
    explicit ScriptedServer(Script script) : _script(std::move(script)) {
        _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listen, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(_listen, 8);
        socklen_t length = sizeof at;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    // Shutting the listening socket down wakes a blocked accept, which then fails and ends the
    // thread. The descriptor is closed only after the join, since the thread uses it until then. A
    // thread still inside readRequest is not woken by this: it leaves when its client closes.
    ~ScriptedServer() {
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
    }

    quint16 port = 0;
    std::atomic<int> connections{0};
    // Returns a copy made under the lock, as the server thread may be appending.
    std::vector<QByteArray> requests() {
        std::lock_guard<std::mutex> hold(_lock);
        return _requests;
    }

  private:
    // Serves one connection at a time: a second one waits in the backlog until the first is
    // closed. Send results are ignored, because a client that has rejected an answer may close
    // while the rest is still going out; MSG_NOSIGNAL keeps that from killing the test process
    // with SIGPIPE.
    void serve() {
        while (!_stop) {
            const int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0) return;
            // Connections count from 1, and requests count from 1 again on each connection.
            const int number = ++connections;
            for (int request = 1;; ++request) {
                QByteArray got;
                if (!readRequest(fd, got)) break;
                {
                    std::lock_guard<std::mutex> hold(_lock);
                    // Recorded before the script runs, so a test that has its answer also finds
                    // the request in the list.
                    _requests.push_back(got);
                }
                const Reply reply = _script(number, request);
                if (reply.bytes.isEmpty()) break;
                // In small pieces, so the reader meets heads and chunk lines cut anywhere.
                for (qsizetype at = 0; at < reply.bytes.size(); at += 7)
                    (void)::send(fd, reply.bytes.constData() + at, size_t(std::min<qsizetype>(7, reply.bytes.size() - at)),
                                 MSG_NOSIGNAL);
                if (reply.closeAfter) break;
            }
            ::close(fd);
        }
    }

    // Reads until the head and the body it announces are in, or returns false when the client
    // closes or the read fails. The header name must be spelled exactly as here; without it the
    // body counts as empty. Nothing is carried over to the next call, so a client must wait for
    // its answer before it sends another request.
    static bool readRequest(int fd, QByteArray& got) {
        char buffer[4096];
        for (;;) {
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = got.indexOf("Content-Length: ");
                // The name with its colon and space is 16 bytes. In kRequest it starts at 27, the
                // value at 43 and its line ends at 44, which leaves one digit, 4. The head ends at
                // 68, so 68 + 4 + 4 = 76 bytes make the request whole.
                const qsizetype length = at >= 0 ? got.mid(at + 16, got.indexOf("\r\n", at) - at - 16).toLongLong() : 0;
                if (got.size() >= end + 4 + length) return true;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            got.append(buffer, n);
        }
    }

    Script _script;
    int _listen = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    // Guards _requests, which the server thread fills and the test thread reads.
    std::mutex _lock;
    std::vector<QByteArray> _requests;
};

// Content-Length must match the four bytes of "ping": were it larger, the server would wait for
// bytes that never come.
const QByteArray kRequest = "POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\nping";

// The body is filled only for an answered request, the failure only for one that was not.
struct Result {
    SyncHttpConnection::Step step = SyncHttpConnection::Step::pending;
    QByteArray body;
    SyncHttpConnection::Failure failure;
};

// One request driven to its end by poll, as a fetcher drives it.
Result exchange(SyncHttpConnection& c, const SyncHttpAddress& to, const SyncHttpConnection::Terms& terms) {
    Result r;
    // send may already settle the request, so the loop looks at the step before it polls.
    r.step = c.send(to, terms, kRequest);
    while (r.step == SyncHttpConnection::Step::pending) {
        // Descriptor and events are asked for on every turn, because a retry moves the request to
        // another socket.
        pollfd polled{c.fd, c.events(), 0};
        // A timeout of 30 seconds or a poll error leaves the step pending, so the caller's own
        // check on the step fails too.
        if (::poll(&polled, 1, 30000) <= 0) {
            ADD_FAILURE() << "the connection never moved";
            return r;
        }
        r.step = c.step(to, terms);
    }
    // The body lies in one piece between headEnd and bodyEnd, for chunked answers too. It is
    // copied out because the next request reuses that buffer.
    if (r.step == SyncHttpConnection::Step::answered)
        r.body = QByteArray(c.in.data.get() + c.headEnd, qsizetype(c.bodyEnd - c.headEnd));
    else
        r.failure = c.failure();
    return r;
}

SyncHttpAddress loopback(quint16 port) {
    SyncHttpAddress to;
    EXPECT_TRUE(to.set(QStringLiteral("127.0.0.1"), port));
    return to;
}

TEST(SyncHttpConnection, AnswersAreReadWholeHoweverTheirBodyIsFramed) {
    // The stray bytes case leans on the server's pieces of 7: its head is 38 bytes, so the body
    // fills 38 to 40 and the piece from 35 to 41 carries the first byte too many along with the
    // last one of the body. Such a connection cannot be kept, as the leftovers would be read as
    // the next answer.
    const struct Case {
        const char* what;
        QByteArray answer;
        QByteArray body;
        // Whether the connection is kept for the next request.
        bool kept;
    } cases[] = {
        {"a length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world", true},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         "hello world", true},
        {"chunked, ending at once", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc", true},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok", true},
        {"a length, headers in another case", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 3\r\nCONNECTION: Keep-Alive\r\n\r\nabc", "abc", true},
        {"a length and the close asked", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", "abc", false},
        {"HTTP/1.0 kept only when asked", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", "abc", false},
        {"bytes past the answer", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1", "abc", false},
        {"an identity encoding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 1\r\n\r\nz", "z", true},
    };
    for (const Case& k : cases) {
        // The server is never the one to close here, so a negative descriptor below means that the
        // client closed.
        ScriptedServer server([&k](int, int) { return ScriptedServer::Reply{k.answer, false}; });
        SyncHttpConnection c;
        const SyncHttpAddress to = loopback(server.port);
        const Result r = exchange(c, to, {});
        ASSERT_EQ(r.step, SyncHttpConnection::Step::answered) << k.what << ": " << r.failure.message;
        EXPECT_EQ(r.body, k.body) << k.what;
        EXPECT_EQ(c.status, 200) << k.what;
        EXPECT_FALSE(c.busy()) << k.what;
        EXPECT_EQ(c.fd >= 0, k.kept) << k.what;
        ASSERT_FALSE(server.requests().empty()) << k.what;
        EXPECT_EQ(server.requests().front(), kRequest) << k.what << ": the request goes out as given";
    }
}

TEST(SyncHttpConnection, ABodyThatRunsToTheCloseEndsThere) {
    // With neither a length nor chunks only the close marks the end, so the server has to close
    // after sending.
    ScriptedServer server([](int, int) { return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\n\r\nto the end", true}; });
    SyncHttpConnection c;
    const Result r = exchange(c, loopback(server.port), {});
    ASSERT_EQ(r.step, SyncHttpConnection::Step::answered) << r.failure.message;
    EXPECT_EQ(r.body, "to the end");
    EXPECT_LT(c.fd, 0);
}

TEST(SyncHttpConnection, BadAnswersFailWithWhatTheRequestReports) {
    SyncHttpConnection::Terms terms;
    // A small limit puts each case just past it: a length of 101, a chunk of hex 65, which is 101,
    // and two chunks of hex 40, which are 64 each and pass alone but make 128. The message keeps
    // its fixed wording whatever limit is set.
    terms.maxAnswerBytes = 100;
    const struct Case {
        const char* what;
        QByteArray answer;
        std::string message;
        int status;
        bool overLimit;
    } cases[] = {
        {"an error status", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", "HTTP 503", 503, false},
        {"no HTTP status line", "HELLO 200 OK\r\n\r\n", "malformed answer", 0, false},
        {"a status that is no number", "HTTP/1.1 2x0 OK\r\n\r\n", "malformed answer", 0, false},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 1a\r\n\r\n", "malformed answer", 200, false},
        {"a length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n", "answer over 64 MiB", 0, true},
        {"an encoding not asked for", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nz",
         "answer in an encoding not asked for", 200, false},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n",
         "malformed answer", 200, false},
        {"a chunk over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n", "malformed answer", 200, false},
        {"chunks over the limit together",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'a') + "\r\n40\r\n" + QByteArray(64, 'b') +
             "\r\n",
         "answer over 64 MiB", 0, true},
        {"a head that never ends", "HTTP/1.1 200 OK\r\n" + QByteArray(70 * 1024, 'h'), "malformed answer", 0, false},
    };
    for (const Case& k : cases) {
        // The connection stays open after the answer, so the failure has to come from the bytes
        // themselves. The endless head, for one, must be given up on its size.
        ScriptedServer server([&k](int, int) { return ScriptedServer::Reply{k.answer, false}; });
        SyncHttpConnection c;
        const Result r = exchange(c, loopback(server.port), terms);
        ASSERT_EQ(r.step, SyncHttpConnection::Step::failed) << k.what;
        EXPECT_EQ(r.failure.message, k.message) << k.what;
        EXPECT_EQ(r.failure.status, k.status) << k.what;
        EXPECT_EQ(r.failure.overLimit, k.overLimit) << k.what;
        EXPECT_FALSE(c.busy()) << k.what;
        EXPECT_LT(c.fd, 0) << k.what << ": a connection that failed is not kept";
        EXPECT_EQ(server.connections.load(), 1) << k.what << ": an answer that came is not asked for again";
    }
}

// A kept connection the other side closed before answering is no failure of the request: it is
// sent once more on a new connection, and only once.
TEST(SyncHttpConnection, AConnectionClosedBeforeItsAnswerIsTriedOnceMore) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    {
        // Both blocks start with a fresh client, so the single retry holds for a new connection as
        // well as a kept one.
        ScriptedServer server([&ok](int connection, int) { return ScriptedServer::Reply{connection == 1 ? "" : ok, false}; });
        SyncHttpConnection c;
        const Result r = exchange(c, loopback(server.port), {});
        ASSERT_EQ(r.step, SyncHttpConnection::Step::answered) << r.failure.message;
        EXPECT_EQ(r.body, "ok");
        EXPECT_EQ(server.connections.load(), 2);
        const std::vector<QByteArray> requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0], kRequest);
        EXPECT_EQ(requests[1], kRequest);
    }
    {
        ScriptedServer server([](int, int) { return ScriptedServer::Reply{}; });
        SyncHttpConnection::Terms terms;
        // This text becomes the failure's message when the retry is closed unanswered too.
        terms.closedText = "the far side closed";
        SyncHttpConnection c;
        const Result r = exchange(c, loopback(server.port), terms);
        ASSERT_EQ(r.step, SyncHttpConnection::Step::failed);
        EXPECT_EQ(r.failure.message, "the far side closed");
        EXPECT_EQ(r.failure.status, 0);
        EXPECT_FALSE(r.failure.overLimit);
        EXPECT_EQ(server.connections.load(), 2);
    }
}

// Once an answer has begun, a close is the request's failure, with the answer's status: a request
// whose answer was under way might have done its work, and is not sent again.
TEST(SyncHttpConnection, AConnectionClosedMidAnswerFailsWithItsStatus) {
    // Both heads are complete, so the status is known, but the bodies fall short: 3 bytes of 10,
    // and 2 of a chunk of 5.
    const QByteArray cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
    };
    for (const QByteArray& answer : cases) {
        ScriptedServer server([&answer](int, int) { return ScriptedServer::Reply{answer, true}; });
        SyncHttpConnection c;
        const Result r = exchange(c, loopback(server.port), {});
        ASSERT_EQ(r.step, SyncHttpConnection::Step::failed) << answer.constData();
        EXPECT_EQ(r.failure.message, "the peer closed the connection") << answer.constData();
        EXPECT_EQ(r.failure.status, 200) << answer.constData();
        EXPECT_EQ(server.connections.load(), 1) << answer.constData();
    }
}

TEST(SyncHttpConnection, AKeptConnectionCarriesTheNextRequestAndItsRoom) {
    ScriptedServer server([](int, int request) {
        // Request numbers restart on each connection, so "second" can only come over the same one.
        // The first body is large to make the buffer grow, and the second fits in what is there.
        const QByteArray body = request == 1 ? QByteArray(300 * 1024, 'a') : QByteArray("second");
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                     false};
    });
    SyncHttpConnection c;
    const SyncHttpAddress to = loopback(server.port);
    const Result first = exchange(c, to, {});
    ASSERT_EQ(first.step, SyncHttpConnection::Step::answered) << first.failure.message;
    EXPECT_EQ(first.body, QByteArray(300 * 1024, 'a'));
    // An equal descriptor alone proves little, since a reopened socket can get the same number;
    // the server's count of one connection settles it.
    const int fd = c.fd;
    const char* room = c.in.data.get();
    const Result second = exchange(c, to, {});
    ASSERT_EQ(second.step, SyncHttpConnection::Step::answered) << second.failure.message;
    EXPECT_EQ(second.body, "second");
    EXPECT_EQ(c.fd, fd);
    EXPECT_EQ(c.in.data.get(), room) << "the room of one answer serves the next";
    EXPECT_EQ(server.connections.load(), 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

// IPv6 hosts need brackets in the header, or the port could not be told from the address. The
// length has to be that of the family's own structure, not of the larger storage around it.
TEST(SyncHttpConnection, AddressesNameTheirHost) {
    const struct Case {
        const char* host;
        int family;
        QByteArray header;
    } cases[] = {
        {"192.168.1.20", AF_INET, "192.168.1.20:8443"},
        {"fe80::1", AF_INET6, "[fe80::1]:8443"},
        {"::1", AF_INET6, "[::1]:8443"},
    };
    for (const Case& k : cases) {
        SyncHttpAddress to;
        EXPECT_TRUE(to.set(QString::fromLatin1(k.host), 8443)) << k.host;
        EXPECT_EQ(to.address.ss_family, k.family) << k.host;
        EXPECT_EQ(to.hostHeader, k.header) << k.host;
        EXPECT_EQ(to.length, socklen_t(k.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6))) << k.host;
        const in_port_t port = k.family == AF_INET ? reinterpret_cast<const sockaddr_in&>(to.address).sin_port
                                                   : reinterpret_cast<const sockaddr_in6&>(to.address).sin6_port;
        EXPECT_EQ(ntohs(port), 8443) << k.host;
    }
    // A host name is refused outright.
    SyncHttpAddress named;
    EXPECT_FALSE(named.set(QStringLiteral("peer.local"), 8443)) << "only literal addresses are reached";
}

} // namespace
} // namespace zelvora::test
