#include "services/sync/xid/xid_chunk_fetch.h"

#include "services/sync/lan/sync_http_connection.h"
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

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;
using FetchClock = std::chrono::steady_clock;
const QString kFilePath = QStringLiteral("/x1/file");

// Ends the thread's loop at once: nothing is waited for or written after it.
struct FetchCancelled {};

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

// A connection and the request it carries.
struct Connection : SyncHttpConnection {
    quint64 asked = 0;
};

std::exception_ptr failureOf(const SyncHttpConnection::Failure& failure) {
    if (failure.overLimit) return std::make_exception_ptr(std::runtime_error(failure.message));
    return std::make_exception_ptr(SyncHttpFailure(QString::fromLocal8Bit(failure.message.c_str()), failure.status));
}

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
    SyncHttpAddress to;
    SyncHttpConnection::Terms terms;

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
        for (Connection& c : conns) c.close();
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
        qint64 writeBackFrom = offset;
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
            // The copy's write-back is started in ranges as it grows, so that the flush before its
            // rename finds little left to write.
            if (offset - writeBackFrom >= kFileWriteBackBytes) {
                (void)::sync_file_range(int(part->handle()), off_t(writeBackFrom), off_t(offset - writeBackFrom),
                                        SYNC_FILE_RANGE_WRITE);
                writeBackFrom = offset;
            }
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
        const QByteArray request = "POST /x1/file HTTP/1.1\r\nHost: " + to.hostHeader +
                                   "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                   QByteArray::number(text.size()) + "\r\nConnection: keep-alive\r\n\r\n" + text;
        Asked a;
        a.id = nextId++;
        a.offset = at;
        a.n = n;
        a.beside = beside;
        c.asked = a.id;
        out.push_back(std::move(a));
        took(c, c.send(to, terms, request));
    }

    // The request's end: the connection is free for the next.
    void fail(Connection& c, std::exception_ptr error) {
        c.close();
        c.phase = Connection::Phase::idle;
        if (Asked* a = askedOf(c.asked)) {
            a->done = true;
            a->error = std::move(error);
        }
    }

    // What a step of the connection came to.
    void took(Connection& c, SyncHttpConnection::Step step) {
        if (step == SyncHttpConnection::Step::failed) fail(c, failureOf(c.failure()));
        if (step == SyncHttpConnection::Step::answered) finished(c);
    }

    // Waits for the connections and moves each as far as it can.
    void turn() {
        std::vector<pollfd> polled;
        std::vector<Connection*> whose;
        if (std::none_of(conns.begin(), conns.end(), [](const Connection& c) { return c.busy(); }))
            throw std::logic_error("nothing to wait for");
        const int ready = SyncHttpConnection::poll(conns, wake[0], polled, whose);
        if (ready < 0 && errno != EINTR)
            throw SyncHttpFailure(QString::fromLocal8Bit(std::strerror(errno)), 0);
        checkCancelled();
        for (size_t i = 0; i < whose.size(); ++i) {
            Connection& c = *whose[i];
            if (polled[i].revents != 0 && c.fd == polled[i].fd && c.busy()) took(c, c.step(to, terms));
        }
        const auto now = FetchClock::now();
        for (Connection& c : conns)
            if (c.busy() && now >= c.deadline) fail(c, std::make_exception_ptr(SyncTimeout("timeout")));
    }

    void finished(Connection& c) {
        Asked* a = askedOf(c.asked);
        if (!a) return;
        a->done = true;
        try {
            a->chunk = opened(QByteArrayView(c.in.data.get() + c.headEnd, qsizetype(c.bodyEnd - c.headEnd)), a->n);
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
    for (int& fd : _s->wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void XidChunkFetch::start(std::function<void()> done) {
    State& s = *_s;
    s.done = std::move(done);
    if (!s.to.set(s.plan.host, s.plan.port)) {
        s.outcome.failure = std::make_exception_ptr(SyncHttpFailure(QStringLiteral("Host not found"), 0));
        s.ended = true;
        if (s.done) s.done();
        return;
    }
    s.terms.connectMs = s.plan.connectMs;
    s.terms.responseMs = s.plan.responseMs;
    s.terms.bodyMs = s.plan.bodyMs;
    s.terms.maxAnswerBytes = SyncNode::kMaxAnswerBytes;
    s.terms.closedText = "the partner closed the connection";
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
