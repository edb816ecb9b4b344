#include "services/sync/lan/sync_chunk_fetch.h"

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_node_json.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QHostAddress>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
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

using FetchClock = std::chrono::steady_clock;
constexpr qsizetype kFetchMaxHead = 64 * 1024;
const QString kFetchPath = QStringLiteral("/v1/file");
std::atomic<int> fetchesStarted{0};

// A failure reported as the exchange's requests report theirs.
struct FetchRequestError : std::runtime_error {
    FetchRequestError(const std::string& message, int status, bool timedOut = false)
        : std::runtime_error(message), status(status), timedOut(timedOut) {}
    int status;
    bool timedOut;
};

// Grows without filling what it adds and keeps its room across answers: a chunk's answer is
// nearly a megabyte, and fresh room costs a page fault every 4 KiB.
struct FetchBuffer {
    std::unique_ptr<char[]> data;
    size_t cap = 0, len = 0;
    FetchBuffer() = default;
    FetchBuffer(FetchBuffer&& o) noexcept
        : data(std::move(o.data)), cap(std::exchange(o.cap, 0)), len(std::exchange(o.len, 0)) {}
    FetchBuffer& operator=(FetchBuffer&& o) noexcept {
        data = std::move(o.data);
        cap = std::exchange(o.cap, 0);
        len = std::exchange(o.len, 0);
        return *this;
    }
    void reserve(size_t n) {
        if (n <= cap) return;
        const size_t grown = std::max(n, cap + cap / 2);
        std::unique_ptr<char[]> more(new char[grown]);
        if (len) std::memcpy(more.get(), data.get(), len);
        data = std::move(more);
        cap = grown;
    }
};

// A whole answer for an opener: its body lies in `buffer` from `from` to `to`.
struct FetchJob {
    qint64 offset = 0, n = 0;
    int generation = 0;
    FetchBuffer buffer;
    size_t from = 0, to = 0;
};

struct FetchOpened {
    qint64 offset = 0;
    int generation = 0;
    std::optional<SyncFileChunk> chunk;
    std::string error;
    qint64 bytesIn = 0;
};

struct FetchConnection {
    enum class Phase { idle, connecting, sending, heading, body };
    int fd = -1;
    Phase phase = Phase::idle;
    QByteArray out;
    qsizetype outAt = 0;
    FetchBuffer in;
    size_t headEnd = 0;
    // The body's length from its head; none while it is chunked or runs to the close.
    std::optional<qint64> length;
    bool chunked = false;
    bool toClose = false;
    bool closeAfter = false;
    // Chunked bodies are decoded in place: raw bytes from `rawAt`, decoded ones up to `bodyEnd`.
    size_t rawAt = 0, bodyEnd = 0;
    int status = 0;
    qint64 offset = 0, n = 0;
    bool retried = false;
    bool answered = false;
    FetchClock::time_point deadline;

    bool busy() const { return phase != Phase::idle; }
};

void fetchCloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool fetchHeaderIs(QByteArrayView line, QByteArrayView name, QByteArray& value) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    if (line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    value = line.sliced(name.size() + 1).trimmed().toByteArray().toLower();
    return true;
}

} // namespace

struct SyncChunkFetch::State {
    SyncChunkFetchPlan plan;
    std::shared_ptr<SyncFileWriter> writer;
    SyncChunkFetchOutcome outcome;
    std::function<void()> done;
    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    int wake[2] = {-1, -1};

    std::vector<FetchConnection> conns;
    // Answers are opened by threads of their own while this one reads the next.
    std::mutex openLock;
    std::condition_variable openWork;
    std::deque<FetchJob> jobs;
    std::deque<FetchOpened> results;
    std::vector<FetchBuffer> spare;
    std::vector<std::thread> openers;
    bool stopping = false;
    // Requests dropped unread belong to an earlier generation; what they bring is passed over.
    int generation = 0;
    qint64 nextN = 1;
    QByteArray hostHeader;
    sockaddr_storage address{};
    socklen_t addressLength = 0;

    void run() {
        try {
            fetchAll();
        } catch (const FetchRequestError& e) {
            outcome.failure = e.what();
            outcome.status = e.status;
            outcome.timedOut = e.timedOut;
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        stopOpeners();
        outcome.cancelled = cancelled.load();
        for (FetchConnection& c : conns) fetchCloseFd(c.fd);
        outcome.lastN = nextN - 1;
        ended = true;
        if (done) done();
    }

    void checkCancelled() const {
        if (cancelled.load()) throw FetchRequestError("Operation canceled", 0);
    }

    void fetchAll() {
        conns.resize(size_t(std::max(1, plan.connections)));
        for (int i = 0; i < std::max(1, plan.openers); ++i) openers.emplace_back([this] { openLoop(); });
        // Asked for and not yet written, in the order of their offsets; the opened ones wait in
        // `opened` for those before them.
        std::deque<qint64> asked;
        std::map<qint64, SyncFileChunk> opened;
        qint64 offset = 0, nextAsk = 0;
        bool oneAtATime = false;
        const auto askAt = [&](qint64 at) {
            asked.push_back(at);
            send(at);
        };
        askAt(0);
        nextAsk = SyncNodeWire::kChunkBytes;
        for (;;) {
            checkCancelled();
            while (!asked.empty() && opened.count(asked.front())) {
                SyncFileChunk chunk = std::move(opened.at(asked.front()));
                opened.erase(asked.front());
                asked.pop_front();
                if (chunk.miss) {
                    outcome.miss = true;
                    return;
                }
                if (chunk.size > plan.maxFileBytes) throw std::runtime_error("file over 4 GiB");
                if (outcome.size && *outcome.size != chunk.size) throw std::runtime_error("file changed between chunks");
                outcome.size = chunk.size;
                const qint64 length = chunk.data.size();
                if (offset + length > chunk.size) throw std::runtime_error("file chunk runs past its size");
                if (length > 0) {
                    if (writer->full()) {
                        // The disk's pace is not the peer's: the wait is no part of any request's time.
                        const auto from = FetchClock::now();
                        writer->waitForRoom();
                        const auto waited = FetchClock::now() - from;
                        for (FetchConnection& c : conns)
                            if (c.busy()) c.deadline += waited;
                    }
                    checkCancelled();
                    writer->put(offset, std::move(chunk.data));
                }
                offset += length;
                outcome.reached = offset;
                killPoint("sync.file_chunk");
                if (chunk.eof || length == 0) {
                    outcome.complete = offset == chunk.size;
                    return;
                }
                // A peer whose chunks are not of the usual length is read one chunk at a time;
                // what was asked for at other offsets is dropped unwritten.
                if (!asked.empty() && asked.front() != offset) {
                    oneAtATime = true;
                    generation += 1;
                    asked.clear();
                    opened.clear();
                    for (FetchConnection& c : conns)
                        if (c.busy()) drop(c);
                }
                if (asked.empty()) nextAsk = offset;
            }
            if (outcome.size && !oneAtATime) {
                while (inFlight() < int(conns.size()) && int(asked.size()) < plan.ahead && nextAsk < *outcome.size) {
                    askAt(nextAsk);
                    nextAsk += SyncNodeWire::kChunkBytes;
                }
            }
            if (asked.empty()) askAt(offset);
            wait();
            std::deque<FetchOpened> done;
            {
                std::lock_guard<std::mutex> hold(openLock);
                done.swap(results);
            }
            for (FetchOpened& r : done) {
                outcome.bytesIn += r.bytesIn;
                if (r.generation != generation) continue;
                if (!r.chunk) throw std::runtime_error(r.error);
                opened.emplace(r.offset, std::move(*r.chunk));
            }
        }
    }

    int inFlight() const {
        int busy = 0;
        for (const FetchConnection& c : conns) busy += c.busy() ? 1 : 0;
        return busy;
    }

    void drop(FetchConnection& c) {
        fetchCloseFd(c.fd);
        c.phase = FetchConnection::Phase::idle;
        c.in.len = 0;
    }

    // The request for `at` on a connection that has none in flight, a kept one first.
    void send(qint64 at) {
        FetchConnection* pick = nullptr;
        for (FetchConnection& c : conns)
            if (!c.busy() && (!pick || (pick->fd < 0 && c.fd >= 0))) pick = &c;
        if (!pick) throw std::logic_error("no connection free");
        FetchConnection& c = *pick;
        nlohmann::ordered_json ask = nlohmann::ordered_json::object();
        ask["k"] = JsonText::str(plan.kind);
        ask["n"] = JsonText::str(plan.name);
        ask["off"] = at;
        c.n = nextN++;
        c.offset = at;
        c.retried = false;
        const QString sealed = SyncCrypto::sealNow(plan.key, ask, SyncNode::requestAd(kFetchPath, plan.token, c.n));
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["token"] = JsonText::str(plan.token);
        body["n"] = c.n;
        body["c"] = JsonText::str(sealed);
        outcome.bytesOut += sealed.size() + 64;
        const QByteArray text = SyncNodeJson::dump(body);
        c.out = "POST /v1/file HTTP/1.1\r\nHost: " + hostHeader +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(text.size()) +
                "\r\nConnection: keep-alive\r\n\r\n" + text;
        begin(c);
        // A kept connection takes the request at once, without a turn of the wait.
        if (c.phase == FetchConnection::Phase::sending) (void)step(c);
    }

    // Sends the connection's request from its start, on a new connection when it has none.
    void begin(FetchConnection& c) {
        c.outAt = 0;
        c.in.len = 0;
        c.headEnd = 0;
        c.length.reset();
        c.chunked = c.toClose = c.closeAfter = c.answered = false;
        c.rawAt = c.bodyEnd = 0;
        c.status = 0;
        c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.connectMs);
        if (c.fd >= 0) {
            c.phase = FetchConnection::Phase::sending;
            return;
        }
        c.fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) throw FetchRequestError(std::strerror(errno), 0);
        const int on = 1;
        (void)::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0 || errno == EINPROGRESS) {
            c.phase = FetchConnection::Phase::connecting;
            return;
        }
        broken(c, std::strerror(errno));
    }

    // The connection broke: before any answer, the request is sent once more on a new one, as
    // a kept connection the peer closed meanwhile is no failure of the request.
    void broken(FetchConnection& c, const std::string& why) {
        const bool before = !c.answered;
        drop(c);
        if (before && !c.retried) {
            c.retried = true;
            begin(c);
            return;
        }
        throw FetchRequestError(why, before ? 0 : c.status);
    }

    // Waits for the connections and moves each as far as it can; an answer that is whole, opened.
    void wait() {
        std::vector<pollfd> polled;
        std::vector<FetchConnection*> whose;
        auto soonest = FetchClock::time_point::max();
        for (FetchConnection& c : conns) {
            if (!c.busy()) continue;
            const bool out = c.phase == FetchConnection::Phase::connecting || c.phase == FetchConnection::Phase::sending;
            polled.push_back(pollfd{c.fd, short(out ? POLLOUT : POLLIN), 0});
            whose.push_back(&c);
            soonest = std::min(soonest, c.deadline);
        }
        polled.push_back(pollfd{wake[0], POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - FetchClock::now()).count();
        const int ms = int(std::clamp<qint64>(left + 1, 0, 60000));
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), ms);
        if (ready < 0 && errno != EINTR) throw FetchRequestError(std::strerror(errno), 0);
        checkCancelled();
        if (polled.back().revents != 0) {
            char drained[64];
            while (::read(wake[0], drained, sizeof drained) > 0) {
            }
        }
        for (size_t i = 0; i < whose.size(); ++i) {
            FetchConnection& c = *whose[i];
            if (polled[i].revents == 0 || c.fd != polled[i].fd) continue;
            // One answer at a time: the next is taken on the next turn, once the window is refilled.
            if (step(c)) break;
        }
        const auto now = FetchClock::now();
        for (FetchConnection& c : conns)
            if (c.busy() && now >= c.deadline) throw FetchRequestError("timeout", 0, true);
    }

    bool step(FetchConnection& c) {
        using Phase = FetchConnection::Phase;
        if (c.phase == Phase::connecting) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            if (error != 0) {
                broken(c, std::strerror(error));
                return false;
            }
            c.phase = Phase::sending;
        }
        if (c.phase == Phase::sending) {
            while (c.outAt < c.out.size()) {
                const ssize_t n = ::send(c.fd, c.out.constData() + c.outAt, size_t(c.out.size() - c.outAt), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
                if (n <= 0) {
                    broken(c, std::strerror(errno));
                    return false;
                }
                c.outAt += n;
            }
            c.phase = Phase::heading;
            c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.responseMs);
            return false;
        }
        for (;;) {
            const size_t need = c.length ? c.headEnd + size_t(*c.length) : c.in.len + 256 * 1024;
            c.in.reserve(std::max(need, c.in.len + 1));
            const ssize_t n = ::recv(c.fd, c.in.data.get() + c.in.len, c.in.cap - c.in.len, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (n <= 0) {
                const std::string why = n == 0 ? "the peer closed the connection" : std::strerror(errno);
                if (c.phase == Phase::body && !c.length && !c.chunked) {
                    c.bodyEnd = c.in.len;
                    c.toClose = true;
                    finished(c);
                    return true;
                }
                broken(c, why);
                return false;
            }
            c.in.len += size_t(n);
            if (c.phase == Phase::heading && !head(c)) continue;
            if (c.phase == Phase::body && bodyDone(c)) return true;
        }
    }

    // Reads the head once it is all here; false while it is not.
    bool head(FetchConnection& c) {
        for (;;) {
            const QByteArrayView have(c.in.data.get(), qsizetype(c.in.len));
            const qsizetype end = have.indexOf("\r\n\r\n");
            if (end < 0) {
                if (have.size() > kFetchMaxHead) throw FetchRequestError("malformed answer", 0);
                return false;
            }
            c.answered = true;
            const QByteArray block = have.first(end).toByteArray();
            const QList<QByteArray> rows = block.split('\n');
            const QByteArray first = rows.value(0).trimmed();
            const QList<QByteArray> parts = first.split(' ');
            bool numeric = false;
            const int status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
            if (!first.startsWith("HTTP/1.") || !numeric || status < 100 || status > 999)
                throw FetchRequestError("malformed answer", 0);
            const size_t rest = size_t(end + 4);
            if (status < 200) {
                // An interim answer: the real one follows.
                std::memmove(c.in.data.get(), c.in.data.get() + rest, c.in.len - rest);
                c.in.len -= rest;
                continue;
            }
            c.status = status;
            if (status != 200) throw FetchRequestError("HTTP " + std::to_string(status), status);
            bool keep = first.startsWith("HTTP/1.1");
            for (qsizetype i = 1; i < rows.size(); ++i) {
                const QByteArray row = rows[i].trimmed();
                QByteArray value;
                if (fetchHeaderIs(row, "content-length", value)) {
                    bool ok = false;
                    const qint64 length = value.toLongLong(&ok);
                    if (!ok || length < 0) throw FetchRequestError("malformed answer", status);
                    if (length > plan.maxAnswerBytes) throw std::runtime_error("answer over 64 MiB");
                    c.length = length;
                } else if (fetchHeaderIs(row, "transfer-encoding", value)) {
                    c.chunked = value.endsWith("chunked");
                } else if (fetchHeaderIs(row, "connection", value)) {
                    if (value.contains("close")) keep = false;
                    if (value.contains("keep-alive")) keep = true;
                } else if (fetchHeaderIs(row, "content-encoding", value)) {
                    if (value != "identity") throw FetchRequestError("answer in an encoding not asked for", status);
                }
            }
            if (c.chunked) c.length.reset();
            c.closeAfter = !keep;
            c.headEnd = rest;
            c.rawAt = c.bodyEnd = rest;
            c.phase = FetchConnection::Phase::body;
            c.deadline = FetchClock::now() + std::chrono::milliseconds(plan.bodyMs);
            return true;
        }
    }

    // The whole answer, opened, once its body is here.
    bool bodyDone(FetchConnection& c) {
        if (c.in.len - c.headEnd > size_t(plan.maxAnswerBytes) + 64 * 1024) throw std::runtime_error("answer over 64 MiB");
        if (c.length) {
            if (c.in.len < c.headEnd + size_t(*c.length)) return false;
            // Our requests go one at a time per connection: anything past the answer is no answer of ours.
            if (c.in.len > c.headEnd + size_t(*c.length)) c.closeAfter = true;
            c.bodyEnd = c.headEnd + size_t(*c.length);
            finished(c);
            return true;
        }
        if (!c.chunked) return false;
        for (;;) {
            char* base = c.in.data.get();
            const QByteArrayView raw(base + c.rawAt, qsizetype(c.in.len - c.rawAt));
            const qsizetype eol = raw.indexOf("\r\n");
            if (eol < 0) {
                if (raw.size() > 1024) throw FetchRequestError("malformed answer", c.status);
                return false;
            }
            QByteArray sizeText = raw.first(eol).toByteArray();
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0) sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || size > plan.maxAnswerBytes) throw FetchRequestError("malformed answer", c.status);
            if (size == 0) {
                // The trailer ends at an empty line.
                const qsizetype trailerEnd = raw.indexOf("\r\n\r\n", eol);
                if (trailerEnd != eol && trailerEnd < 0) return false;
                finished(c);
                return true;
            }
            if (raw.size() < eol + 2 + size + 2) return false;
            std::memmove(base + c.bodyEnd, raw.data() + eol + 2, size_t(size));
            c.bodyEnd += size_t(size);
            c.rawAt += size_t(eol + 2 + size + 2);
            if (c.bodyEnd - c.headEnd > size_t(plan.maxAnswerBytes)) throw std::runtime_error("answer over 64 MiB");
        }
    }

    // The answer goes to an opener with its room; the connection takes spare room for the next.
    void finished(FetchConnection& c) {
        c.phase = FetchConnection::Phase::idle;
        if (c.closeAfter || c.toClose) fetchCloseFd(c.fd);
        FetchJob job{c.offset, c.n, generation, std::move(c.in), c.headEnd, c.bodyEnd};
        {
            std::lock_guard<std::mutex> hold(openLock);
            if (!spare.empty()) {
                c.in = std::move(spare.back());
                spare.pop_back();
            }
            jobs.push_back(std::move(job));
        }
        c.in.len = 0;
        openWork.notify_one();
    }

    void openLoop() {
        for (;;) {
            FetchJob job;
            {
                std::unique_lock<std::mutex> hold(openLock);
                openWork.wait(hold, [this] { return !jobs.empty() || stopping; });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            FetchOpened result{job.offset, job.generation, {}, {}, 0};
            try {
                result.chunk = open(job, result.bytesIn);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
            {
                std::lock_guard<std::mutex> hold(openLock);
                job.buffer.len = 0;
                spare.push_back(std::move(job.buffer));
                results.push_back(std::move(result));
            }
            poke();
        }
    }

    SyncFileChunk open(const FetchJob& job, qint64& bytesIn) const {
        const QByteArrayView body(job.buffer.data.get() + job.from, qsizetype(job.to - job.from));
        const QByteArray ad = SyncNode::answerAd(kFetchPath, plan.token, job.n);
        if (const std::optional<QByteArrayView> sealed = SyncNodeWire::envelopeSealed(body)) {
            bytesIn += sealed->size() + 64;
            return SyncNodeWire::openChunk(plan.key, *sealed, ad, writer->room());
        }
        JsonReader::Limits limits;
        limits.maxDepth = 64;
        const JsonReader::Result parsed = JsonReader::read(QByteArray::fromRawData(body.data(), body.size()), limits);
        if (!parsed.ok() || !parsed.value.is_object()) throw std::runtime_error("answer is not a JSON object");
        const auto field = parsed.value.find("c");
        if (field == parsed.value.end() || !field->is_string()) {
            bytesIn += 64;
            throw std::runtime_error("answer without a sealed payload");
        }
        const std::string& text = field->get_ref<const std::string&>();
        bytesIn += qint64(text.size()) + 64;
        return SyncNodeWire::openChunk(plan.key, QByteArrayView(text.data(), qsizetype(text.size())), ad, writer->room());
    }

    void poke() const {
        const char one = 1;
        if (wake[1] >= 0) (void)!::write(wake[1], &one, 1);
    }

    void stopOpeners() {
        {
            std::lock_guard<std::mutex> hold(openLock);
            stopping = true;
        }
        openWork.notify_all();
        for (std::thread& t : openers)
            if (t.joinable()) t.join();
        openers.clear();
    }
};

bool SyncChunkFetch::reaches(const QString& host) {
    QHostAddress address;
    return address.setAddress(host) &&
           (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol);
}

SyncChunkFetch::SyncChunkFetch(SyncChunkFetchPlan plan, std::shared_ptr<SyncFileWriter> writer)
    : _s(std::make_unique<State>()) {
    _s->plan = std::move(plan);
    _s->writer = std::move(writer);
    _s->nextN = _s->plan.firstN;
    _s->outcome.lastN = _s->plan.firstN - 1;
}

SyncChunkFetch::~SyncChunkFetch() {
    cancel();
    if (_s->thread.joinable()) _s->thread.join();
    for (int& fd : _s->wake) fetchCloseFd(fd);
}

int SyncChunkFetch::_started() { return fetchesStarted.load(); }

void SyncChunkFetch::start(std::function<void()> done) {
    fetchesStarted += 1;
    State& s = *_s;
    s.done = std::move(done);
    QHostAddress address(s.plan.host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&s.address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(s.plan.port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        s.addressLength = sizeof(sockaddr_in);
        s.hostHeader = s.plan.host.toLatin1() + ':' + QByteArray::number(s.plan.port);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&s.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(s.plan.port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        in6->sin6_scope_id = address.scopeId().toUInt();
        s.addressLength = sizeof(sockaddr_in6);
        s.hostHeader = '[' + address.toString().toLatin1() + "]:" + QByteArray::number(s.plan.port);
    }
    if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        s.outcome.failure = std::strerror(errno);
        if (s.done) s.done();
        return;
    }
    s.thread = std::thread([state = _s.get()] { state->run(); });
}

void SyncChunkFetch::cancel() {
    // A fetch that has ended leaves its writer to whoever finishes the file.
    if (_s->ended.load() || _s->cancelled.exchange(true)) return;
    if (_s->writer) _s->writer->cancel();
    if (_s->wake[1] >= 0) {
        const char poke = 1;
        (void)!::write(_s->wake[1], &poke, 1);
    }
}

const SyncChunkFetchOutcome& SyncChunkFetch::outcome() const { return _s->outcome; }

} // namespace zelvora
