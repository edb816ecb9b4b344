/*
 * Fetches one file from a peer in chunks over several kept HTTP connections and hands the bytes to
 * a writer strictly in offset order. One fetch thread sends the sealed requests, polls the sockets
 * and decides what to ask for next. Opener threads take whole answers from a queue, open them and
 * wake the fetch thread through a pipe. Answers may be opened in any order, so opened chunks wait
 * in a map until those before them are written. The queues between the threads are shared under
 * one lock, while the connections belong to the fetch thread alone.
 */
#include "services/sync/lan/sync_chunk_fetch.h"

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_http_connection.h"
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

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zelvora {

namespace {

using FetchClock = std::chrono::steady_clock;
const QString kFetchPath = QStringLiteral("/v1/file");
std::atomic<int> fetchesStarted{0};

// A failure reported as the exchange's requests report theirs.
struct FetchRequestError : std::runtime_error {
    // A status of 0 goes with failures that carry no HTTP status here: a cancel, a passed deadline
    // or a failed poll.
    FetchRequestError(const std::string& message, int status, bool timedOut = false)
        : std::runtime_error(message), status(status), timedOut(timedOut) {}
    int status;
    bool timedOut;
};

using FetchBuffer = SyncHttpConnection::Buffer;

// A whole answer for an opener: its body lies in `buffer` from `from` to `to`.
struct FetchJob {
    qint64 offset = 0, n = 0;
    // The generation at the time the answer was handed over; the opener only passes it on, and the
    // fetch thread compares it.
    int generation = 0;
    FetchBuffer buffer;
    size_t from = 0, to = 0;
};

// Holds either `chunk` or, when opening threw, `error`; `bytesIn` is counted in both cases.
struct FetchOpened {
    qint64 offset = 0;
    int generation = 0;
    std::optional<SyncFileChunk> chunk;
    std::string error;
    qint64 bytesIn = 0;
};

// A connection and the chunk request it carries.
struct FetchConnection : SyncHttpConnection {
    // `n` is kept beside the offset because the answer can only be opened with the counter its
    // request was sealed with.
    qint64 offset = 0, n = 0;
};

// An answer over the size limit becomes a plain runtime_error, so run() records its message but
// leaves the status at 0; other failures keep their status.
[[noreturn]] void fetchThrow(const SyncHttpConnection::Failure& failure) {
    if (failure.overLimit) throw std::runtime_error(failure.message);
    throw FetchRequestError(failure.message, failure.status);
}

} // namespace

struct SyncChunkFetch::State {
    SyncChunkFetchPlan plan;
    std::shared_ptr<SyncFileWriter> writer;
    SyncChunkFetchOutcome outcome;
    std::function<void()> done;
    std::thread thread;
    // Set by cancel() from other threads and read by the fetch thread between its steps, hence
    // atomic.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    // A pipe polled together with the sockets: openers and cancel() write to wake[1], and the
    // fetch thread reads wake[0].
    int wake[2] = {-1, -1};

    std::vector<FetchConnection> conns;
    // Answers are opened by threads of their own while this one reads the next.
    std::mutex openLock;
    // Signalled when a job is queued or the openers must stop; openLock guards `jobs`, `results`,
    // `spare` and `stopping`.
    std::condition_variable openWork;
    std::deque<FetchJob> jobs;
    std::deque<FetchOpened> results;
    // Buffers given back by the openers, so that a connection can read its next answer without new
    // room.
    std::vector<FetchBuffer> spare;
    std::vector<std::thread> openers;
    bool stopping = false;
    // Requests dropped unread belong to an earlier generation; what they bring is passed over.
    int generation = 0;
    // The counter the next request will take; it moves on even if that request then fails to go
    // out.
    qint64 nextN = 1;
    SyncHttpAddress to;
    SyncHttpConnection::Terms terms;

    // Exceptions end here, since one that left the thread would end the process. The openers are
    // joined and the connections closed before `done`, so the callback sees a final outcome and no
    // thread still using the writer.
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
        for (FetchConnection& c : conns) c.close();
        outcome.lastN = nextN - 1;
        // Set before the callback, so a cancel() made from within `done` or later does not touch
        // the writer.
        ended = true;
        if (done) done();
    }

    void checkCancelled() const {
        if (cancelled.load()) throw FetchRequestError("Operation canceled", 0);
    }

    // The first request goes out alone because the file's size is known only from its answer.
    // After that a window of requests is kept open, and each turn writes what is next in order,
    // refills the window, waits and collects opened chunks.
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
            // Only the front of `asked` may be written. If offsets 0, A and B were asked for in
            // that order and B is opened first, it stays in `opened` until 0 and A have been
            // written.
            while (!asked.empty() && opened.count(asked.front())) {
                SyncFileChunk chunk = std::move(opened.at(asked.front()));
                opened.erase(asked.front());
                asked.pop_front();
                if (chunk.miss) {
                    outcome.miss = true;
                    return;
                }
                if (chunk.size > plan.maxFileBytes) throw std::runtime_error("file over 4 GiB");
                // Each chunk repeats the size of the whole file; a different value means the
                // pieces would come from two states of the file.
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
                    // A cancel may have come during the wait for room; checking again keeps this
                    // chunk from being put after it.
                    checkCancelled();
                    writer->put(offset, std::move(chunk.data));
                }
                offset += length;
                outcome.reached = offset;
                killPoint("sync.file_chunk");
                // An empty chunk ends the loop as eof does, since the offset would not move and
                // the same request would repeat forever. Ending short of the declared size is not
                // a failure here, but `complete` stays false.
                if (chunk.eof || length == 0) {
                    outcome.complete = offset == chunk.size;
                    return;
                }
                // A peer whose chunks are not of the usual length is read one chunk at a time;
                // what was asked for at other offsets is dropped unwritten.
                if (!asked.empty() && asked.front() != offset) {
                    oneAtATime = true;
                    // Dropping the connections does not recall answers already with the openers;
                    // the new number lets their results be recognised and skipped.
                    generation += 1;
                    asked.clear();
                    opened.clear();
                    for (FetchConnection& c : conns)
                        if (c.busy()) drop(c);
                }
                // With nothing outstanding, the next request must start where the written bytes
                // end, not where full-length chunks would have put it.
                if (asked.empty()) nextAsk = offset;
            }
            if (outcome.size && !oneAtATime) {
                // `asked` also counts chunks that are opened but not yet written, so a slow front
                // chunk limits how far ahead the fetch runs. With 4 connections and `ahead` 8, at
                // most 4 requests are in flight and at most 8 chunks are held or awaited.
                while (inFlight() < int(conns.size()) && int(asked.size()) < plan.ahead && nextAsk < *outcome.size) {
                    askAt(nextAsk);
                    nextAsk += SyncNodeWire::kChunkBytes;
                }
            }
            // Reached for each chunk in one-at-a-time mode, and also when all bytes up to the size
            // are written but no eof was seen; one more request at that offset then brings the
            // end.
            if (asked.empty()) askAt(offset);
            wait();
            // The batch of results for this turn, not the state's `done` callback; swapping keeps
            // the lock short.
            std::deque<FetchOpened> done;
            {
                std::lock_guard<std::mutex> hold(openLock);
                done.swap(results);
            }
            for (FetchOpened& r : done) {
                // Counted before the generation test, because a skipped answer was still received.
                outcome.bytesIn += r.bytesIn;
                if (r.generation != generation) continue;
                // An opener's error is raised again on this thread, where run() turns it into the
                // outcome.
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

    void drop(FetchConnection& c) { c.drop(); }

    // The request for `at` on a connection that has none in flight, a kept one first.
    void send(qint64 at) {
        FetchConnection* pick = nullptr;
        // Takes the first free connection, but trades one without a socket for a later one that
        // has it: with free connections whose fds are -1, 12 and 15, the one with 12 is used.
        for (FetchConnection& c : conns)
            if (!c.busy() && (!pick || (pick->fd < 0 && c.fd >= 0))) pick = &c;
        if (!pick) throw std::logic_error("no connection free");
        FetchConnection& c = *pick;
        nlohmann::ordered_json ask = nlohmann::ordered_json::object();
        ask["k"] = JsonText::str(plan.kind);
        ask["n"] = JsonText::str(plan.name);
        ask["off"] = at;
        // Must be set before sealing, as the counter goes into both the sealed request's
        // `requestAd` and the plain body, and the two have to agree.
        c.n = nextN++;
        c.offset = at;
        const QString sealed = SyncCrypto::sealNow(plan.key, ask, SyncNode::requestAd(kFetchPath, plan.token, c.n));
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["token"] = JsonText::str(plan.token);
        body["n"] = c.n;
        body["c"] = JsonText::str(sealed);
        // Counts the sealed text plus a flat 64, as open() does for answers, and not the exact
        // size of the HTTP request.
        outcome.bytesOut += sealed.size() + 64;
        const QByteArray text = SyncNodeJson::dump(body);
        const QByteArray request = "POST /v1/file HTTP/1.1\r\nHost: " + to.hostHeader +
                                   "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                   QByteArray::number(text.size()) + "\r\nConnection: keep-alive\r\n\r\n" + text;
        if (c.send(to, terms, request) == SyncHttpConnection::Step::failed) fetchThrow(c.failure());
    }

    // Waits for the connections and moves each as far as it can; an answer that is whole, opened.
    void wait() {
        std::vector<pollfd> polled;
        std::vector<FetchConnection*> whose;
        const int ready = SyncHttpConnection::poll(conns, wake[0], polled, whose);
        // A poll interrupted by a signal is no failure; the fetch goes on and polls again next
        // turn.
        if (ready < 0 && errno != EINTR) throw FetchRequestError(std::strerror(errno), 0);
        checkCancelled();
        // The wake pipe is the last entry, after the sockets, so polled[i] and whose[i] belong
        // together for every index of `whose`.
        if (polled.back().revents != 0) {
            char drained[64];
            // The pipe is non-blocking, so this ends once it is empty. Bytes left in it would make
            // every later poll return at once.
            while (::read(wake[0], drained, sizeof drained) > 0) {
            }
        }
        for (size_t i = 0; i < whose.size(); ++i) {
            FetchConnection& c = *whose[i];
            // The readiness was reported for the descriptor that was polled; a connection that now
            // has another one waits for the next poll.
            if (polled[i].revents == 0 || c.fd != polled[i].fd) continue;
            // One answer at a time: the next is taken on the next turn, once the window is refilled.
            if (step(c)) break;
        }
        const auto now = FetchClock::now();
        for (FetchConnection& c : conns)
            if (c.busy() && now >= c.deadline) throw FetchRequestError("timeout", 0, true);
    }

    // True once an answer is whole and handed to an opener.
    bool step(FetchConnection& c) {
        switch (c.step(to, terms)) {
        case SyncHttpConnection::Step::pending:
            return false;
        case SyncHttpConnection::Step::failed:
            // fetchThrow never returns, so this case does not run on into the next.
            fetchThrow(c.failure());
        case SyncHttpConnection::Step::answered:
            break;
        }
        finished(c);
        return true;
    }

    // The answer goes to an opener with its room; the connection takes spare room for the next.
    void finished(FetchConnection& c) {
        // The buffer moves with the job, so the opener can read the body without the lock while
        // the connection goes on to another request.
        FetchJob job{c.offset, c.n, generation, std::move(c.in), c.headEnd, c.bodyEnd};
        {
            std::lock_guard<std::mutex> hold(openLock);
            if (!spare.empty()) {
                c.in = std::move(spare.back());
                spare.pop_back();
            }
            jobs.push_back(std::move(job));
        }
        // Needed with or without a spare buffer, so that the next answer is read in from the
        // start.
        c.in.len = 0;
        openWork.notify_one();
    }

    void openLoop() {
        for (;;) {
            FetchJob job;
            {
                std::unique_lock<std::mutex> hold(openLock);
                openWork.wait(hold, [this] { return !jobs.empty() || stopping; });
                // Stopping wins over queued jobs: the fetch is over by then and nobody would read
                // their results.
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            FetchOpened result{job.offset, job.generation, {}, {}, 0};
            try {
                // `bytesIn` is passed by reference so that the count survives when open() throws.
                result.chunk = open(job, result.bytesIn);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
            {
                std::lock_guard<std::mutex> hold(openLock);
                // The view made in open() points into this buffer, so it is given back only after
                // opening has ended.
                job.buffer.len = 0;
                spare.push_back(std::move(job.buffer));
                results.push_back(std::move(result));
            }
            // New results do not show on any socket, so without this the poll could sleep until a
            // socket stirs or a deadline nears.
            poke();
        }
    }

    SyncFileChunk open(const FetchJob& job, qint64& bytesIn) const {
        const QByteArrayView body(job.buffer.data.get() + job.from, qsizetype(job.to - job.from));
        const QByteArray ad = SyncNode::answerAd(kFetchPath, plan.token, job.n);
        // The short way takes the sealed text straight from the body; only a body it does not
        // recognise goes through the JSON parser below.
        if (const std::optional<QByteArrayView> sealed = SyncNodeWire::envelopeSealed(body)) {
            bytesIn += sealed->size() + 64;
            return SyncNodeWire::openChunk(plan.key, *sealed, ad, writer->room());
        }
        JsonReader::Limits limits;
        limits.maxDepth = 64;
        // fromRawData does not copy, so the job's buffer must outlive the parse.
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
        // The result is ignored on purpose: if the pipe is full, unread bytes already guarantee a
        // wake-up.
        if (wake[1] >= 0) (void)!::write(wake[1], &one, 1);
    }

    void stopOpeners() {
        {
            // Set under the lock so that an opener cannot check the condition, miss the change and
            // then sleep through the notify.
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
    // Until a request is sent, the last counter is the one before the first: with firstN 7 it is
    // 6.
    _s->outcome.lastN = _s->plan.firstN - 1;
}

// The descriptors are closed only after the join, since the fetch thread polls the pipe and its
// openers write to it.
SyncChunkFetch::~SyncChunkFetch() {
    cancel();
    if (_s->thread.joinable()) _s->thread.join();
    for (int& fd : _s->wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int SyncChunkFetch::_started() { return fetchesStarted.load(); }

// Call it once per object: assigning to a std::thread that is still joinable ends the process. The
// state is filled in before the thread starts, because the thread reads it without a lock.
void SyncChunkFetch::start(std::function<void()> done) {
    fetchesStarted += 1;
    State& s = *_s;
    s.done = std::move(done);
    // Only an address `reaches` takes is given.
    (void)s.to.set(s.plan.host, s.plan.port);
    s.terms.connectMs = s.plan.connectMs;
    s.terms.responseMs = s.plan.responseMs;
    s.terms.bodyMs = s.plan.bodyMs;
    s.terms.maxAnswerBytes = s.plan.maxAnswerBytes;
    // Without the pipe no thread is started, so the failure is reported by calling `done` directly
    // on the caller's thread.
    if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        s.outcome.failure = std::strerror(errno);
        if (s.done) s.done();
        return;
    }
    // The raw pointer holds because the destructor joins this thread before the state is freed.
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
