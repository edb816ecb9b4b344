#include "services/sync/xid/xid_chunk_fetch.h"

#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_node_chunk.h"
#include "services/sync/lan/sync_node_json.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;
using FetchClock = std::chrono::steady_clock;
constexpr qsizetype kMaxHead = 64 * 1024;
const QString kFilePath = QStringLiteral("/x1/file");

// Ends the thread's loop at once: nothing is waited for or written after it.
struct FetchCancelled {};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool headerIs(QByteArrayView line, QByteArrayView name, QByteArray& value) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    if (line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    value = line.sliced(name.size() + 1).trimmed().toByteArray().toLower();
    return true;
}

// One request and what became of it.
struct Asked {
    quint64 id = 0;
    qint64 offset = 0;
    qint64 n = 0;
    // Another request was out while this one was.
    bool beside = false;
    bool done = false;
    XidChunk chunk;
    std::exception_ptr error;
};

struct Connection {
    enum class Phase { idle, connecting, sending, heading, body };
    int fd = -1;
    Phase phase = Phase::idle;
    quint64 asked = 0;
    QByteArray out;
    qsizetype outAt = 0;
    QByteArray in;
    qsizetype inLen = 0;
    qsizetype headEnd = 0;
    std::optional<qint64> length;
    bool chunked = false;
    bool closeAfter = false;
    // Chunked bodies are decoded in place: raw bytes from `rawAt`, decoded ones up to `bodyEnd`.
    qsizetype rawAt = 0, bodyEnd = 0;
    int status = 0;
    bool answered = false;
    bool retried = false;
    FetchClock::time_point deadline;

    bool busy() const { return phase != Phase::idle; }
};

} // namespace

struct XidChunkFetch::State {
    XidChunkFetchPlan plan;
    QFile* part = nullptr;
    XidChunkFetchOutcome outcome;
    std::function<void()> done;
    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    int wake[2] = {-1, -1};
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    QByteArray hostHeader;

    std::vector<Connection> conns;
    std::deque<Asked> out;
    quint64 nextId = 1;
    qint64 nextN = 1;
    QElapsedTimer watch;
    // Room of the opened answers, kept from chunk to chunk.
    QByteArray plain;

    void run() {
        try {
            fetch();
        } catch (const FetchCancelled&) {
        } catch (...) {
            outcome.failure = std::current_exception();
            // The requests still out end before the exchange goes on in the same session.
            try {
                settle();
            } catch (...) {
            }
        }
        outcome.cancelled = cancelled.load();
        for (Connection& c : conns) closeFd(c.fd);
        outcome.lastN = nextN - 1;
        ended = true;
        if (done) done();
    }

    bool overBudget() const {
        return outcome.answered && plan.budgetMs && plan.spentMs + watch.elapsed() >= *plan.budgetMs;
    }

    void checkCancelled() const {
        if (cancelled.load()) throw FetchCancelled{};
    }

    void fetch() {
        watch.start();
        outcome.offset = plan.offset;
        outcome.answered = plan.answered;
        outcome.window = std::clamp(plan.window, 1, kXidFileWindow);
        conns.resize(size_t(outcome.window));
        qint64& offset = outcome.offset;
        std::optional<qint64>& size = outcome.size;
        // Requests out, in the order of their offsets. More than one goes out only once the size
        // and the partner's chunk (its first answer that is not the last) are known; an answer
        // asked for at another offset than the file has reached is passed over.
        qint64 step = 0;
        qint64 nextAsk = offset;
        for (;;) {
            checkCancelled();
            if (out.empty()) nextAsk = offset;
            while (!overBudget() &&
                   (out.empty() || (step > 0 && size && int(out.size()) < outcome.window && nextAsk < *size))) {
                const bool beside = !out.empty();
                for (Asked& a : out) a.beside = true;
                ask(nextAsk, beside);
                nextAsk += step;
                if (step == 0) break;
            }
            if (out.empty()) return; // the budget: kept to resume
            while (!out.front().done) turn();
            Asked front = std::move(out.front());
            out.pop_front();
            if (front.error) {
                // A partner that takes its counters only in order refuses one that another
                // overtook: the rest is asked for one at a time. A refusal of a request that was
                // out alone is the partner's word.
                try {
                    std::rethrow_exception(front.error);
                } catch (const SyncHttpFailure& e) {
                    if (e.status <= 0 || !front.beside) throw;
                }
                outcome.window = 1;
                settle();
                continue;
            }
            outcome.answered = true;
            if (front.offset != offset) continue;
            XidChunk& c = front.chunk;
            if (c.miss) {
                outcome.refused = true;
                break;
            }
            if (c.hasSize) {
                // A size that is no count, too large, or moves between chunks is no file to keep.
                if (!c.size || (size && *size != *c.size)) {
                    outcome.refused = true;
                    break;
                }
                size = c.size;
            }
            if (!c.bytes || c.bytes->size() > plan.asked || (size && offset + c.bytes->size() > *size)) {
                outcome.refused = true;
                break;
            }
            const qint64 length = c.bytes->size();
            checkCancelled();
            if (length > 0 && part->write(*c.bytes) != length)
                throw std::runtime_error("cannot write " + part->fileName().toStdString());
            part->flush();
            killPoint("xid.file.chunk");
            offset += length;
            if (c.eof || length == 0) {
                outcome.ended = true;
                break;
            }
            // The requests out follow the partner's chunk; a shorter one moves the rest.
            if (step == 0) step = length;
            if (length != step) nextAsk = offset;
        }
        settle();
    }

    // Waits for every request still out, whatever became of them.
    void settle() {
        while (!out.empty()) {
            if (!out.front().done) {
                turn();
                continue;
            }
            out.pop_front();
        }
    }

    Asked* askedOf(quint64 id) {
        for (Asked& a : out)
            if (a.id == id) return &a;
        return nullptr;
    }

    // The request for `at` on a connection with none out, a kept one first.
    void ask(qint64 at, bool beside) {
        Connection* pick = nullptr;
        for (Connection& c : conns)
            if (!c.busy() && (!pick || (pick->fd < 0 && c.fd >= 0))) pick = &c;
        if (!pick) throw std::logic_error("no connection free");
        Connection& c = *pick;
        Json body = {{"k", plan.kind.toStdString()}, {"n", plan.name.toStdString()}, {"off", at}};
        if (plan.len) body["len"] = *plan.len;
        const qint64 n = nextN++;
        const QString sealed = SyncCrypto::sealNow(plan.sessionKey, body, XidEngine::_sealAd(kFilePath, 'q', plan.token, n));
        const QByteArray text =
            SyncNodeJson::dump(Json{{"token", plan.token.toStdString()}, {"n", n}, {"c", sealed.toStdString()}});
        c.out = "POST /x1/file HTTP/1.1\r\nHost: " + hostHeader +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(text.size()) +
                "\r\nConnection: keep-alive\r\n\r\n" + text;
        Asked a;
        a.id = nextId++;
        a.offset = at;
        a.n = n;
        a.beside = beside;
        c.asked = a.id;
        c.retried = false;
        out.push_back(std::move(a));
        begin(c);
        if (c.phase == Connection::Phase::sending) step(c);
    }

    // Sends the connection's request from its start, on a new connection when it has none.
    void begin(Connection& c) {
        c.outAt = 0;
        c.inLen = 0;
        c.headEnd = 0;
        c.length.reset();
        c.chunked = c.closeAfter = c.answered = false;
        c.rawAt = c.bodyEnd = 0;
        c.status = 0;
        c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.connectMs);
        if (c.fd >= 0) {
            c.phase = Connection::Phase::sending;
            return;
        }
        c.fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            fail(c, std::make_exception_ptr(SyncHttpFailure(QString::fromLocal8Bit(std::strerror(errno)), 0)));
            return;
        }
        const int on = 1;
        (void)::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0 || errno == EINPROGRESS) {
            c.phase = Connection::Phase::connecting;
            return;
        }
        broken(c, std::strerror(errno));
    }

    // The request's end: the connection is free for the next.
    void fail(Connection& c, std::exception_ptr error) {
        closeFd(c.fd);
        c.phase = Connection::Phase::idle;
        if (Asked* a = askedOf(c.asked)) {
            a->done = true;
            a->error = std::move(error);
        }
    }

    // Before any answer the request is sent once more on a new connection, as the node's post
    // does: a kept connection the partner closed meanwhile is no failure of the request.
    void broken(Connection& c, const std::string& why) {
        const bool before = !c.answered;
        closeFd(c.fd);
        c.phase = Connection::Phase::idle;
        if (before && !c.retried) {
            c.retried = true;
            begin(c);
            return;
        }
        fail(c, std::make_exception_ptr(SyncHttpFailure(QString::fromLocal8Bit(why.c_str()), before ? 0 : c.status)));
    }

    // Waits for the connections and moves each as far as it can.
    void turn() {
        std::vector<pollfd> polled;
        std::vector<Connection*> whose;
        auto soonest = FetchClock::time_point::max();
        for (Connection& c : conns) {
            if (!c.busy()) continue;
            const bool sending = c.phase == Connection::Phase::connecting || c.phase == Connection::Phase::sending;
            polled.push_back(pollfd{c.fd, short(sending ? POLLOUT : POLLIN), 0});
            whose.push_back(&c);
            soonest = std::min(soonest, c.deadline);
        }
        if (whose.empty()) throw std::logic_error("nothing to wait for");
        polled.push_back(pollfd{wake[0], POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - FetchClock::now()).count();
        const int ms = int(std::clamp<qint64>(left + 1, 0, 60000));
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), ms);
        if (ready < 0 && errno != EINTR)
            throw SyncHttpFailure(QString::fromLocal8Bit(std::strerror(errno)), 0);
        checkCancelled();
        for (size_t i = 0; i < whose.size(); ++i) {
            Connection& c = *whose[i];
            if (polled[i].revents != 0 && c.fd == polled[i].fd && c.busy()) step(c);
        }
        const auto now = FetchClock::now();
        for (Connection& c : conns)
            if (c.busy() && now >= c.deadline) fail(c, std::make_exception_ptr(SyncTimeout("timeout")));
    }

    void step(Connection& c) {
        using Phase = Connection::Phase;
        if (c.phase == Phase::connecting) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            if (error == EINPROGRESS) return;
            if (error != 0) return broken(c, std::strerror(error));
            c.phase = Phase::sending;
        }
        if (c.phase == Phase::sending) {
            while (c.outAt < c.out.size()) {
                const ssize_t n = ::send(c.fd, c.out.constData() + c.outAt, size_t(c.out.size() - c.outAt), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                if (n <= 0) return broken(c, std::strerror(errno));
                c.outAt += n;
            }
            c.phase = Phase::heading;
            c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.responseMs);
            return;
        }
        for (;;) {
            const qsizetype need = c.length ? c.headEnd + qsizetype(*c.length) : c.inLen + 256 * 1024;
            if (c.in.size() < std::max(need, c.inLen + 1)) c.in.resize(std::max({need, c.inLen + 1, c.in.size() * 3 / 2}));
            const ssize_t n = ::recv(c.fd, c.in.data() + c.inLen, size_t(c.in.size() - c.inLen), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                if (c.phase == Phase::body && !c.length && !c.chunked) {
                    c.bodyEnd = c.inLen;
                    c.closeAfter = true;
                    return finished(c);
                }
                return broken(c, n == 0 ? "the partner closed the connection" : std::strerror(errno));
            }
            c.inLen += n;
            if (c.phase == Phase::heading && !head(c)) continue;
            if (c.phase == Phase::idle) return;
            if (c.phase == Phase::body && bodyDone(c)) return;
        }
    }

    // Reads the head once it is all here; false while it is not.
    bool head(Connection& c) {
        for (;;) {
            const QByteArrayView have(c.in.constData(), c.inLen);
            const qsizetype end = have.indexOf("\r\n\r\n");
            if (end < 0) {
                if (have.size() > kMaxHead) fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("malformed answer"), 0)));
                return c.phase == Connection::Phase::idle;
            }
            c.answered = true;
            const QList<QByteArray> rows = have.first(end).toByteArray().split('\n');
            const QByteArray first = rows.value(0).trimmed();
            const QList<QByteArray> parts = first.split(' ');
            bool numeric = false;
            const int status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
            if (!first.startsWith("HTTP/1.") || !numeric || status < 100 || status > 999) {
                fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("malformed answer"), 0)));
                return true;
            }
            const qsizetype rest = end + 4;
            if (status < 200) {
                // An interim answer: the real one follows.
                std::memmove(c.in.data(), c.in.constData() + rest, size_t(c.inLen - rest));
                c.inLen -= rest;
                continue;
            }
            c.status = status;
            if (status != 200) {
                fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("HTTP %1").arg(status), status)));
                return true;
            }
            bool keep = first.startsWith("HTTP/1.1");
            for (qsizetype i = 1; i < rows.size(); ++i) {
                const QByteArray row = rows[i].trimmed();
                QByteArray value;
                if (headerIs(row, "content-length", value)) {
                    bool ok = false;
                    const qint64 length = value.toLongLong(&ok);
                    if (!ok || length < 0) {
                        fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("malformed answer"), status)));
                        return true;
                    }
                    if (length > SyncNode::kMaxAnswerBytes) {
                        fail(c, std::make_exception_ptr(std::runtime_error("answer over 64 MiB")));
                        return true;
                    }
                    c.length = length;
                } else if (headerIs(row, "transfer-encoding", value)) {
                    c.chunked = value.endsWith("chunked");
                } else if (headerIs(row, "connection", value)) {
                    if (value.contains("close")) keep = false;
                    if (value.contains("keep-alive")) keep = true;
                } else if (headerIs(row, "content-encoding", value) && value != "identity") {
                    fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("answer in an encoding not asked for"), status)));
                    return true;
                }
            }
            if (c.chunked) c.length.reset();
            c.closeAfter = !keep;
            c.headEnd = c.rawAt = c.bodyEnd = rest;
            c.phase = Connection::Phase::body;
            c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.bodyMs);
            return true;
        }
    }

    // The whole answer, opened, once its body is here.
    bool bodyDone(Connection& c) {
        if (c.inLen - c.headEnd > qsizetype(SyncNode::kMaxAnswerBytes) + 64 * 1024) {
            fail(c, std::make_exception_ptr(std::runtime_error("answer over 64 MiB")));
            return true;
        }
        if (c.length) {
            if (c.inLen < c.headEnd + qsizetype(*c.length)) return false;
            // One request at a time per connection: anything past the answer is no answer of ours.
            if (c.inLen > c.headEnd + qsizetype(*c.length)) c.closeAfter = true;
            c.bodyEnd = c.headEnd + qsizetype(*c.length);
            finished(c);
            return true;
        }
        if (!c.chunked) return false;
        for (;;) {
            char* base = c.in.data();
            const QByteArrayView raw(base + c.rawAt, c.inLen - c.rawAt);
            const qsizetype eol = raw.indexOf("\r\n");
            if (eol < 0) {
                if (raw.size() > 1024) {
                    fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("malformed answer"), c.status)));
                    return true;
                }
                return false;
            }
            QByteArray sizeText = raw.first(eol).toByteArray();
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0) sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || size > SyncNode::kMaxAnswerBytes) {
                fail(c, std::make_exception_ptr(SyncHttpFailure(QStringLiteral("malformed answer"), c.status)));
                return true;
            }
            if (size == 0) {
                // The trailer ends at an empty line.
                const qsizetype trailerEnd = raw.indexOf("\r\n\r\n", eol);
                if (trailerEnd != eol && trailerEnd < 0) return false;
                finished(c);
                return true;
            }
            if (raw.size() < eol + 2 + size + 2) return false;
            std::memmove(base + c.bodyEnd, raw.data() + eol + 2, size_t(size));
            c.bodyEnd += qsizetype(size);
            c.rawAt += eol + 2 + qsizetype(size) + 2;
            if (c.bodyEnd - c.headEnd > SyncNode::kMaxAnswerBytes) {
                fail(c, std::make_exception_ptr(std::runtime_error("answer over 64 MiB")));
                return true;
            }
        }
    }

    void finished(Connection& c) {
        c.phase = Connection::Phase::idle;
        if (c.closeAfter) closeFd(c.fd);
        Asked* a = askedOf(c.asked);
        if (!a) return;
        a->done = true;
        try {
            a->chunk = opened(QByteArrayView(c.in.constData() + c.headEnd, c.bodyEnd - c.headEnd), a->n);
        } catch (...) {
            a->error = std::current_exception();
        }
    }

    // The chunk an answer's sealed reply says, read as the exchange reads it.
    XidChunk opened(QByteArrayView body, qint64 n) {
        const QByteArray ad = XidEngine::_sealAd(kFilePath, 's', plan.token, n);
        const QByteArrayView head = SyncNodeWire::kEnvelopeHead, tail = SyncNodeWire::kEnvelopeTail;
        QByteArrayView sealed;
        Json parsedValue;
        if (body.startsWith(head) && body.endsWith(tail) && body.size() >= head.size() + tail.size() &&
            SyncNodeWire::plainJsonText(body.sliced(head.size(), body.size() - head.size() - tail.size()))) {
            sealed = body.sliced(head.size(), body.size() - head.size() - tail.size());
        } else {
            JsonReader::Limits limits;
            limits.maxDepth = 64;
            JsonReader::Result parsed = JsonReader::read(QByteArray::fromRawData(body.data(), body.size()), limits);
            if (!parsed.ok() || !parsed.value.is_object()) throw std::runtime_error("answer is not a JSON object");
            parsedValue = std::move(parsed.value);
            const Json* c = JsonText::member(parsedValue, "c");
            if (!c || !c->is_string()) throw std::runtime_error("answer without a sealed reply");
            const std::string& text = c->get_ref<const std::string&>();
            sealed = QByteArrayView(text.data(), qsizetype(text.size()));
        }
        SyncCrypto::openTextInto(plan.sessionKey, sealed, ad, plain);
        XidChunk chunk = XidEngine::_chunkOfText(plain);
        if (plain.capacity() > (qsizetype(4) << 20)) plain = QByteArray();
        return chunk;
    }
};

XidChunkFetch::XidChunkFetch(XidChunkFetchPlan plan, QFile* part) : _s(std::make_unique<State>()) {
    _s->plan = std::move(plan);
    _s->part = part;
    _s->nextN = _s->plan.firstN;
    _s->outcome.lastN = _s->plan.firstN - 1;
    _s->outcome.offset = _s->plan.offset;
}

XidChunkFetch::~XidChunkFetch() {
    cancel();
    if (_s->thread.joinable()) _s->thread.join();
    for (int& fd : _s->wake) closeFd(fd);
}

void XidChunkFetch::start(std::function<void()> done) {
    State& s = *_s;
    s.done = std::move(done);
    const QHostAddress address(s.plan.host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&s.address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(s.plan.port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        s.addressLength = sizeof(sockaddr_in);
        s.hostHeader = s.plan.host.toLatin1() + ':' + QByteArray::number(s.plan.port);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&s.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(s.plan.port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        in6->sin6_scope_id = address.scopeId().toUInt();
        s.addressLength = sizeof(sockaddr_in6);
        s.hostHeader = '[' + address.toString().toLatin1() + "]:" + QByteArray::number(s.plan.port);
    } else {
        s.outcome.failure = std::make_exception_ptr(SyncHttpFailure(QStringLiteral("Host not found"), 0));
        s.ended = true;
        if (s.done) s.done();
        return;
    }
    if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        s.outcome.failure = std::make_exception_ptr(SyncHttpFailure(QString::fromLocal8Bit(std::strerror(errno)), 0));
        s.ended = true;
        if (s.done) s.done();
        return;
    }
    s.thread = std::thread([state = _s.get()] { state->run(); });
}

void XidChunkFetch::cancel() {
    if (_s->ended.load() || _s->cancelled.exchange(true)) return;
    if (_s->wake[1] >= 0) {
        const char poke = 1;
        (void)!::write(_s->wake[1], &poke, 1);
    }
}

const XidChunkFetchOutcome& XidChunkFetch::outcome() const { return _s->outcome; }

} // namespace zelvora
