/*
 * Runs the asking side of a sync between two devices, from the hello to the last pushed change. An
 * exchange first has both sides prove the key, then pulls the peer's pages, fetches missing files
 * and pushes its own journal, in that order. From the auth step on, the token, session key,
 * request counter and byte counts live in a channel shared by the later requests. The node can be
 * deleted while a coroutine waits, so the exchange tests a guarded pointer after its waits.
 * Failures travel up as exceptions until `_syncVia` makes a result of them.
 */
#include "services/library/media_file_kinds.h"
#include "services/shell/signal_wait.h"
#include "services/sync/sync_crypto_worker.h"
#include "services/sync/sync_post_guard.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_chunk_fetch.h"
#include "services/sync/lan/sync_node_json.h"
#include "services/sync/lan/sync_page_reader.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/path_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <vector>
#include <cstring>
#include <unistd.h>

namespace zelvora {

namespace {

using ClientJson = nlohmann::ordered_json;

// Resuming the exchange from the timer's own timeout can release the race and the timer with it. A
// QObject must not be deleted inside its own signal, so that is left to the event loop.
struct ClientLaterDeleter {
    void operator()(QObject* o) const {
        if (o) o->deleteLater();
    }
};

// A request racing a time limit: whichever ends first resumes the waiting exchange; a late answer
// is dropped.
struct ClientStepRace {
    std::optional<ClientJson> value;
    std::exception_ptr error;
    bool done = false;
    bool timedOut = false;
    // Whichever side resumes the handle clears it first, so it is resumed once; the frame behind
    // it may be gone by the time `resume` returns.
    std::coroutine_handle<> waiter;
    std::unique_ptr<QTimer, ClientLaterDeleter> timer;
};

// Called without awaiting what it returns: the task starts at once and runs on by itself, even
// after a timeout, which is why it holds the race by shared pointer. An exception is stored for
// `clientWithin` to throw, as there is no one here to catch it.
QCoro::Task<> clientStepRun(QCoro::Task<ClientJson> task, std::shared_ptr<ClientStepRace> race) {
    try {
        ClientJson v = co_await std::move(task);
        race->value = std::move(v);
    } catch (...) {
        race->error = std::current_exception();
    }
    // Set before the waiter is resumed, because `clientWithin` tells an answer from a timeout by
    // this flag.
    race->done = true;
    if (race->waiter && !race->timedOut) {
        const auto h = race->waiter;
        race->waiter = {};
        h.resume();
    }
}

struct ClientStepAwait {
    std::shared_ptr<ClientStepRace> race;
    int ms;
    // A task that ended before the wait began found no waiter to resume; passing straight through
    // keeps the exchange from waiting for it until the timeout.
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> h) {
        race->waiter = h;
        race->timer.reset(new QTimer());
        race->timer->setSingleShot(true);
        // The race owns the timer, and the timer's connection owns this lambda. A strong pointer
        // here would close the ring and keep them all alive.
        std::weak_ptr<ClientStepRace> weak = race;
        QObject::connect(race->timer.get(), &QTimer::timeout, race->timer.get(), [weak] {
            const auto r = weak.lock();
            if (!r || r->done || !r->waiter) return;
            r->timedOut = true;
            const auto resume = r->waiter;
            r->waiter = {};
            resume.resume();
        });
        race->timer->start(ms);
    }
    void await_resume() const noexcept {}
};

// The answer of `task`, or SyncTimeout when none came within `ms`.
QCoro::Task<ClientJson> clientWithin(QCoro::Task<ClientJson> task, int ms) {
    auto race = std::make_shared<ClientStepRace>();
    clientStepRun(std::move(task), race);
    ClientStepAwait answered{race, ms};
    co_await answered;
    // The timeout ends the wait, not the request: the task runs to its own end and leaves its
    // answer in a race that is no longer read.
    if (!race->done) throw SyncTimeout("step timeout");
    if (race->error) std::rethrow_exception(race->error);
    co_return std::move(*race->value);
}

// Room for answers, kept across them: a file chunk's text is nearly a megabyte, and fresh room
// costs a page fault every 4 KiB on the UI thread that reads it in.
std::mutex& answerRoomLock() {
    // Rooms are taken as answers arrive and given back from the workers that opened them, so the
    // list needs a lock.
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& answerRooms() {
    static std::vector<std::string> rooms;
    return rooms;
}
// With the limit below, at most 8 rooms of 4 MiB, 32 MiB together, are kept between answers.
constexpr size_t kKeptAnswerRooms = 8;
constexpr size_t kKeptAnswerRoomBytes = size_t(4) << 20;

std::string takeAnswerRoom(size_t bytes) {
    std::string room;
    // A longer answer gets no room in advance and grows with the bytes that really come, so a
    // large announced length alone reserves nothing.
    if (bytes > kKeptAnswerRoomBytes) return room;
    {
        const std::lock_guard<std::mutex> hold(answerRoomLock());
        if (!answerRooms().empty()) {
            room = std::move(answerRooms().back());
            answerRooms().pop_back();
        }
    }
    // Its length is kept too: growing a string fills the new part, a pass that reading then repeats.
    if (room.size() < bytes) room.resize(bytes);
    // The string may be longer than asked for and still holds old bytes, so whoever fills it has
    // to count what is new.
    return room;
}

void keepAnswerRoom(std::string&& room) {
    if (room.capacity() > kKeptAnswerRoomBytes) return;
    const std::lock_guard<std::mutex> hold(answerRoomLock());
    if (answerRooms().size() < kKeptAnswerRooms) answerRooms().push_back(std::move(room));
}

// Files being fetched in this process, by kind and name: two exchanges that want the same file
// (a round and a typed-in address with one peer) must not write or move each other's bytes.
QSet<QString>& clientFetching() {
    static QSet<QString> fetching;
    return fetching;
}

struct ClientFetchClaim {
    QString key;
    // The key must be free, which the caller checks first: two claims would share one entry, and
    // the first to end would release it for both. The destructor returns it on every way out of
    // the scope, a throw included.
    explicit ClientFetchClaim(QString k) : key(std::move(k)) { clientFetching().insert(key); }
    ~ClientFetchClaim() { clientFetching().remove(key); }
    ClientFetchClaim(const ClientFetchClaim&) = delete;
    ClientFetchClaim& operator=(const ClientFetchClaim&) = delete;
};

SyncPeerResult clientResult(const QString& status, std::optional<QString> note = std::nullopt,
                            const QString& device = {}) {
    SyncPeerResult r;
    r.status = status;
    r.note = std::move(note);
    r.deviceId = device;
    return r;
}

// Counts the posts whose frames are alive, so tests can see that none outlives its node.
int clientPostsLive = 0;

} // namespace

int SyncNode::_postsLive() {
    return clientPostsLive;
}

// --- transport ---------------------------------------------------------------------------------

QNetworkAccessManager& SyncNode::_network() {
    // Made on first use and owned by the node. Redirects are not followed; one comes back as a
    // status other than 200 and fails the post.
    if (!_client) {
        _client = new QNetworkAccessManager(this);
        _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *_client;
}

void SyncNode::close() {
    // `abort` makes a reply finish at once, and what that wakes may change the set, so the loop
    // walks a copy.
    const auto open = _inFlight;
    _inFlight.clear();
    // Raised before the aborts: a post woken by one then sees that the node was closed and does
    // not try again, and a running file loop stops before its next file.
    _closings += 1;
    for (QNetworkReply* r : open) r->abort();
    if (_client) _client->clearConnectionCache();
    const auto fetches = std::exchange(_directFetches, {});
    for (const std::weak_ptr<SyncChunkFetch>& weak : fetches)
        if (const std::shared_ptr<SyncChunkFetch> fetch = weak.lock()) fetch->cancel();
}

SyncTransport SyncNode::httpPost(QString host, quint16 port) {
    QPointer<SyncNode> self(this);
    return [self, host, port](QString path, ClientJson body) -> QCoro::Task<ClientJson> {
        // This lambda is no coroutine, so the throw reaches the caller on the call itself, before
        // there is a task to await.
        if (!self) throw std::runtime_error("sync node is gone");
        return self->_post(host, port, std::move(path), std::move(body));
    };
}

// Makes one try. A single timer covers three stages in turn, connecting, waiting for the status
// and reading the body, and is restarted with the limit of each. The last limit is for the body as
// a whole: a piece that arrives does not extend it.
QCoro::Task<ClientJson> SyncNode::_post1(QString host, quint16 port, QString path, ClientJson body) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    // Kept open for the session's next requests; the server closes it after its idle limit.
    request.setRawHeader("Connection", "keep-alive");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const SyncPostLive live(clientPostsLive);
    const SyncReplyOwner owner(_network().post(request, SyncNodeJson::dump(body)));
    QNetworkReply* r = owner.reply.data();
    _inFlight.insert(r);
    struct Progress {
        // Read straight from the reply into kept room. An envelope in our own form is recognised by
        // its head, which is then left out, so the string becomes the sealed text without a move.
        std::string body;
        // How many bytes of `body` belong to this answer; the string itself can be longer, since
        // kept room comes with its old length.
        size_t filled = 0;
        // Gathers the first bytes until they match the head or differ from it. After a full match
        // it is set to the word "envelope", which tells the code after the wait which form
        // arrived.
        QByteArray head;
        // True once the head is decided either way; from then on bytes go straight into `body`.
        bool headLeftOut = false;
        bool over = false;
        bool timedOut = false;
        int phase = 0; // 0 opening, 1 waiting for the status, 2 reading the body
    };
    auto progress = std::make_shared<Progress>();
    auto* timer = new QTimer(r);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, r, [r, progress] {
        // Set before the abort, which finishes the reply: the code after the wait must be able to
        // tell a time limit from a broken connection.
        progress->timedOut = true;
        r->abort();
    });
    const Timing limits = timing;
    // Two signals can report that the request went out. The phase lets the first one count and
    // keeps later ones from restarting the timer.
    const auto sent = [timer, progress, limits] {
        if (progress->phase > 0) return;
        progress->phase = 1;
        timer->start(limits.responseMs);
    };
    connect(r, &QNetworkReply::requestSent, r, sent);
    connect(r, &QNetworkReply::uploadProgress, r, [sent](qint64 bytes, qint64) {
        if (bytes > 0) sent();
    });
    connect(r, &QNetworkReply::metaDataChanged, r, [r, timer, progress, limits] {
        if (progress->phase < 2) {
            progress->phase = 2;
            timer->start(limits.bodyMs);
        }
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // Ends an answer that announces too much before its body is read. The check in `take` is
        // still needed, as an answer may announce no length.
        if (length.isValid() && length.toLongLong() > kMaxAnswerBytes && !progress->over) {
            progress->over = true;
            r->abort();
        } else if (length.isValid() && progress->body.empty()) {
            // Taken while `body` is empty, because this signal can come again and must not replace
            // a buffer that already holds part of the answer.
            progress->body = takeAnswerRoom(size_t(length.toLongLong()));
        }
    });
    const QByteArrayView envelopeHead = SyncNodeWire::kEnvelopeHead;
    // Whatever has arrived, appended; false once the answer passes the cap.
    const auto take = [r, progress, envelopeHead] {
        Progress& p = *progress;
        // Read byte by byte, since the head can be split over several arrivals. For an answer
        // beginning {"st" the third byte differs: {"s is copied into `body`, `filled` becomes 3,
        // and the rest is appended behind it.
        while (!p.headLeftOut && p.head.size() < envelopeHead.size() && r->bytesAvailable() > 0) {
            char c = 0;
            if (!r->getChar(&c)) break;
            p.head += c;
            if (!envelopeHead.startsWith(p.head)) {
                // Not our form: the head read so far is the answer's own beginning.
                p.body.resize(std::max(p.body.size(), size_t(p.head.size())));
                std::memcpy(p.body.data(), p.head.constData(), size_t(p.head.size()));
                p.filled = size_t(p.head.size());
                p.headLeftOut = true;
                p.head.clear();
            }
        }
        if (!p.headLeftOut && p.head.size() == envelopeHead.size()) {
            p.headLeftOut = true;
            p.head = QByteArray("envelope");
        }
        const qint64 available = r->bytesAvailable();
        if (available <= 0) return true;
        // Tested before the buffer grows, so the bytes waiting in the reply cannot push it past
        // the cap.
        if (qint64(p.filled) + available > kMaxAnswerBytes) return false;
        if (p.body.size() < p.filled + size_t(available)) p.body.resize(p.filled + size_t(available));
        const qint64 got = r->read(p.body.data() + p.filled, available);
        p.filled += size_t(std::max<qint64>(got, 0));
        return true;
    };
    connect(r, &QNetworkReply::readyRead, r, [r, progress, take] {
        if (progress->over) return;
        if (!take()) {
            progress->over = true;
            progress->body = std::string();
            r->abort();
        }
    });
    timer->start(limits.connectMs);
    // The wait ends with this node too: inside its deletion, while the reply still exists, so
    // nothing is left waiting for a reply that its manager deletes next. The node may also go
    // between the reply's end and the turn this resumes in.
    QPointer<SyncNode> self(this);
    SignalWait finishing;
    finishing.endOn(r, &QNetworkReply::finished);
    finishing.endWhenGone(this);
    // A reply that is already finished would not send the signal again, and waiting for it would
    // not end.
    const SignalWait::End end = r->isFinished() ? SignalWait::End::signal : co_await finishing;
    if (end == SignalWait::End::gone || !self || !owner.reply) throw std::runtime_error("sync node is gone");
    _inFlight.remove(r);
    timer->stop();
    // Both flags are tested before the status. An aborted reply may have no status, and would then
    // pass for a broken connection, which `_post` tries again.
    if (progress->timedOut) throw SyncTimeout("timeout");
    if (progress->over) throw std::runtime_error("answer over 64 MiB");
    // Bytes that came with the end of the reply may not have been read by the handler yet.
    if (!take()) throw std::runtime_error("answer over 64 MiB");
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Status 0 means that no answer began, the one case `_post` repeats. A reply that broke after
    // its 200 is reported below with that 200, so it is not sent twice.
    if (!statusAttr.isValid()) throw SyncHttpFailure(r->errorString(), 0);
    const int status = statusAttr.toInt();
    if (status != 200) throw SyncHttpFailure(QStringLiteral("HTTP %1").arg(status), status);
    if (r->error() != QNetworkReply::NoError) throw SyncHttpFailure(r->errorString(), status);
    std::string& text = progress->body;
    // Cuts off what the kept room still holds from an earlier answer.
    text.resize(progress->filled);
    if (progress->head == "envelope") {
        // A sealed answer in our own form needs no JSON reader; a file chunk is nearly a megabyte of it.
        const QByteArrayView rest(text.data(), qsizetype(text.size()));
        const QByteArrayView tail = SyncNodeWire::kEnvelopeTail;
        // The ending alone does not settle the form: {"c":"x","d":"y"} ends the same way. A quote
        // or backslash before the tail sends the text to the JSON reader instead.
        if (rest.endsWith(tail) && SyncNodeWire::plainJsonText(rest.chopped(tail.size()))) {
            text.resize(text.size() - size_t(tail.size()));
            ClientJson envelope = ClientJson::object();
            envelope["c"] = std::move(text);
            co_return envelope;
        }
        // The head was left out while reading, and the JSON reader needs the whole text.
        text.insert(0, envelopeHead.data(), size_t(envelopeHead.size()));
    } else if (!progress->headLeftOut) {
        // Shorter than the head of an envelope.
        text.assign(progress->head.constData(), size_t(progress->head.size()));
    }
    JsonReader::Limits jsonLimits;
    jsonLimits.maxDepth = 64;
    // `fromRawData` does not copy, so `text` has to stay unchanged until the parse is done.
    const JsonReader::Result parsed = JsonReader::read(QByteArray::fromRawData(text.data(), text.size()), jsonLimits);
    if (!parsed.ok() || !parsed.value.is_object()) throw std::runtime_error("answer is not a JSON object");
    co_return parsed.value;
}

QCoro::Task<ClientJson> SyncNode::_post(QString host, quint16 port, QString path, ClientJson body) {
    const int closings = _closings;
    QPointer<SyncNode> self(this);
    try {
        // The arguments are copied into this try, so the second one can send the same request.
        auto first = _post1(host, port, path, body);
        co_return co_await first;
    } catch (const SyncHttpFailure& f) {
        // Only a connection that broke before any status is tried again; a close ends it all.
        if (f.status != 0 || !self || _closings != closings) throw;
    }
    // Stands after the handler because C++ allows no co_await inside a catch block. There is no
    // third try: a failure here goes to the caller.
    auto second = _post1(host, port, path, body);
    co_return co_await second;
}

// --- exchange ----------------------------------------------------------------------------------

QCoro::Task<SyncPeerResult> SyncNode::syncWith(QString host, quint16 port, SyncViaOptions options) {
    // The address goes along with the transport, so that files can be fetched over connections of
    // their own.
    auto exchange = _syncVia(httpPost(host, port), options, qMakePair(host, port));
    co_return co_await exchange;
}

QCoro::Task<SyncPeerResult> SyncNode::syncVia(SyncTransport transport, SyncViaOptions options) {
    // A transport alone gives no address, so the file chunks of this exchange go through the
    // transport as well.
    auto exchange = _syncVia(std::move(transport), options, std::nullopt);
    co_return co_await exchange;
}

QCoro::Task<SyncPeerResult> SyncNode::_syncVia(SyncTransport transport, SyncViaOptions options,
                                               std::optional<QPair<QString, quint16>> lan) {
    std::optional<SyncPeerResult> failed;
    try {
        auto exchange = _exchange(std::move(transport), options, std::move(lan));
        co_return co_await exchange;
    } catch (const SyncTimeout&) {
        failed = clientResult(QStringLiteral("error"), QStringLiteral("timeout"));
    } catch (const std::exception& e) {
        failed = clientResult(QStringLiteral("error"), QString::fromUtf8(e.what()));
    } catch (...) {
        failed = clientResult(QStringLiteral("error"), QStringLiteral("failure"));
    }
    debugLog("LSY", QStringLiteral("exchange failed: %1").arg(failed->note.value_or(QString())));
    co_return *failed;
}

QCoro::Task<std::string> SyncNode::_ask(std::shared_ptr<Channel> channel, QString path, ClientJson payload, qint64 n) {
    // The seal is bound to the path, the token and `n`. Token and number also travel beside it in
    // the body, since the peer needs the same values to open it.
    auto sealing = SyncCrypto::seal(channel->key, std::move(payload), requestAd(path, channel->token, n));
    const QString sealed = co_await sealing;
    ClientJson body = ClientJson::object();
    body["token"] = JsonText::str(channel->token);
    body["n"] = n;
    body["c"] = JsonText::str(sealed);
    // The byte counts are estimates: the length of the sealed text and a flat 64 on top.
    channel->bytesOut += sealed.size() + 64;
    auto posting = channel->transport(path, std::move(body));
    ClientJson answer = co_await posting;
    const auto c = answer.find("c");
    if (c == answer.end() || !c->is_string()) {
        channel->bytesIn += 64;
        throw std::runtime_error("answer without a sealed payload");
    }
    // Moved out of the JSON value, because a file chunk's text is too long to copy for nothing.
    std::string text = std::move(c->get_ref<std::string&>());
    channel->bytesIn += qint64(text.size()) + 64;
    co_return text;
}

QCoro::Task<ClientJson> SyncNode::_call(std::shared_ptr<Channel> channel, QString path, ClientJson payload) {
    channel->n += 1;
    // Kept apart from the channel's counter, which other requests may raise while this one waits;
    // the answer opens only with the number of its own request.
    const qint64 n = channel->n;
    auto asking = _ask(channel, path, std::move(payload), n);
    const std::string sealed = co_await asking;
    auto opening = SyncCrypto::open(channel->key, JsonText::qstr(sealed), answerAd(path, channel->token, n));
    ClientJson value = co_await opening;
    if (!value.is_object()) throw std::runtime_error("sealed answer is not an object");
    co_return value;
}

QCoro::Task<SyncPage> SyncNode::_pullPage(std::shared_ptr<Channel> channel, ClientJson payload) {
    const QString path = QStringLiteral("/v1/pull");
    channel->n += 1;
    const qint64 n = channel->n;
    auto asking = _ask(channel, path, std::move(payload), n);
    std::string sealed = co_await asking;
    // Unlike `_call`, which opens any answer into JSON, this hands the sealed text to the page
    // reader, with `kMaxPage` as its limit.
    auto opening = SyncPageReader::open(channel->key, std::move(sealed), answerAd(path, channel->token, n), kMaxPage);
    co_return co_await opening;
}

QCoro::Task<SyncFileChunk> SyncNode::_callChunk(std::shared_ptr<Channel> channel, ClientJson payload,
                                               std::shared_ptr<SyncFileWriter> writer, std::function<void()> arrived) {
    const QString path = QStringLiteral("/v1/file");
    channel->n += 1;
    const qint64 n = channel->n;
    std::string sealed;
    try {
        auto asking = _ask(channel, path, std::move(payload), n);
        sealed = co_await asking;
    } catch (...) {
        // `arrived` has to run for a failed request too: the window in `_fetchChunks` counts down
        // there, and a missed call would leave one place taken for good.
        arrived();
        throw;
    }
    arrived();
    // The worker gets its own copies of the key and the bound data and does not touch the channel,
    // which the coroutines go on changing. The writer lends a buffer for the decoded bytes, and
    // the text's room is given back once the chunk is open.
    auto opening = runOnSyncWorker<SyncFileChunk, SyncCryptoError>(
        [key = channel->key, sealed = std::move(sealed), ad = answerAd(path, channel->token, n), writer]() mutable {
            SyncFileChunk chunk = SyncNodeWire::openChunk(key, QByteArrayView(sealed.data(), qsizetype(sealed.size())),
                                                          ad, writer->room());
            keepAnswerRoom(std::move(sealed));
            return chunk;
        });
    co_return co_await opening;
}

QCoro::Task<SyncPeerResult> SyncNode::_exchange(SyncTransport transport, SyncViaOptions options,
                                                std::optional<QPair<QString, quint16>> lan) {
    QPointer<SyncNode> self(this);
    std::shared_ptr<SyncStore> st = store;
    qint64 bytesIn = 0, bytesOut = 0;

    // Hello: our share and nonce; the peer proves the key with its confirmation.
    SyncHandshake exchange = SyncHandshake::client(key);
    const QString nc = SyncCrypto::randomB64(16);
    ClientJson hello = ClientJson::object();
    hello["v"] = 1;
    hello["gid"] = JsonText::str(gid);
    hello["dev"] = JsonText::str(deviceId);
    hello["name"] = JsonText::str(name);
    hello["plat"] = kSyncPlatform;
    hello["nc"] = JsonText::str(nc);
    hello["pa"] = JsonText::str(exchange.share());
    hello["ep"] = JsonText::str(st->epoch());
    hello["port"] = int(port());
    ClientJson helloAnswer;
    bytesOut += 64;
    try {
        auto asking = clientWithin(transport(QStringLiteral("/v1/hello"), hello), timing.helloMs);
        helloAnswer = co_await asking;
    } catch (const SyncHttpFailure&) {
        co_return clientResult(QStringLiteral("error"), QStringLiteral("hello"));
    } catch (const SyncTimeout&) {
        co_return clientResult(QStringLiteral("error"), QStringLiteral("hello timeout"));
    }
    bytesIn += 64;
    if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
    const std::optional<QString> peer = SyncNodeJson::text(helloAnswer, "dev");
    const std::optional<QString> ns = SyncNodeJson::text(helloAnswer, "ns");
    const std::optional<QString> pb = SyncNodeJson::text(helloAnswer, "pb");
    if (!peer || !ns) throw std::runtime_error("hello answer without dev or ns");
    // The session key cannot be made without the peer's share "pb", so a missing or unusable one
    // ends the exchange as a wrong key.
    if (!pb || !exchange.finish(gid, deviceId, *peer, *pb)) co_return clientResult(QStringLiteral("badpass"), std::nullopt, *peer);
    const QString peerName = SyncNodeJson::text(helloAnswer, "name").value_or(QString());
    const QString peerPlat = SyncNodeJson::text(helloAnswer, "plat").value_or(QString());
    const QString peerEpoch = SyncNodeJson::text(helloAnswer, "ep").value_or(QString());

    const std::optional<SyncMember> known = st->member(*peer);
    // A peer that is on record with another status is turned away before our confirmation is sent.
    // One that is not on record goes on, and is entered once it has proved the key.
    if (known && known->status != u"ok" && known->status != u"left") {
        SyncPeerResult r = clientResult(QStringLiteral("revoked"), std::nullopt, *peer);
        r.peerName = peerName;
        co_return r;
    }

    // Auth: our confirmation; the answer is sealed under the session key and bound to "ns".
    ClientJson auth = ClientJson::object();
    auth["dev"] = JsonText::str(deviceId);
    auth["ns"] = JsonText::str(*ns);
    auth["m"] = JsonText::str(exchange.confirmation());
    ClientJson authAnswer;
    bytesOut += 64;
    try {
        auto asking = clientWithin(transport(QStringLiteral("/v1/auth"), auth), timing.stepMs);
        authAnswer = co_await asking;
    } catch (const SyncHttpFailure&) {
        // An HTTP failure at this step counts as a wrong key, while at the hello it is a plain
        // error.
        co_return clientResult(QStringLiteral("badpass"), std::nullopt, *peer);
    } catch (const SyncTimeout&) {
        co_return clientResult(QStringLiteral("error"), QStringLiteral("auth timeout"), *peer);
    }
    if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
    // This status comes outside the seal, so it is looked for before a sealed payload is required.
    if (SyncNodeJson::text(authAnswer, "st") == QLatin1String(kAuthLimited))
        co_return clientResult(QString::fromLatin1(kAuthLimited), std::nullopt, *peer);
    const std::optional<QString> authSealed = SyncNodeJson::text(authAnswer, "c");
    bytesIn += (authSealed ? authSealed->size() : 0) + 64;
    if (!authSealed) throw std::runtime_error("auth answer without a sealed payload");
    const QByteArray sessionKey = exchange.sessionKey();
    ClientJson admitted;
    try {
        auto opening = SyncCrypto::open(sessionKey, *authSealed, authAd(*ns));
        admitted = co_await opening;
    } catch (const SyncCryptoError&) {
        // Only a peer with another key seals what our session key cannot open.
        co_return clientResult(QStringLiteral("badpass"), std::nullopt, *peer);
    }
    if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
    if (!admitted.is_object()) throw std::runtime_error("auth answer is not an object");
    // Opening the answer is not enough; the confirmation inside has to match as well. Nothing has
    // been written to the store up to here, so a peer that fails leaves no trace in it.
    if (!exchange.confirms(SyncNodeJson::text(admitted, "m").value_or(QString())))
        co_return clientResult(QStringLiteral("badpass"), std::nullopt, *peer);
    const QString status = SyncNodeJson::text(admitted, "st").value_or(QString());
    if (status != u"ok") {
        SyncPeerResult r = clientResult(status.isEmpty() ? QStringLiteral("error") : status, std::nullopt, *peer);
        r.peerName = peerName;
        co_return r;
    }
    const std::optional<QString> token = SyncNodeJson::text(admitted, "token");
    if (!token) throw std::runtime_error("auth answer without a token");
    // On the first exchange this device enters itself as a member. Later ones skip it and keep the
    // role already stored.
    if (!st->established()) {
        st->setMeta(QStringLiteral("role"), QStringLiteral("member"));
        st->putMember(deviceId, name, QString::fromLatin1(kSyncPlatform), *peer);
    }
    // Enters a new peer, and sets one that had left back to "ok".
    if (!known || known->status == u"left") st->putMember(*peer, peerName, peerPlat, deviceId, QStringLiteral("ok"));

    auto channel = std::make_shared<Channel>();
    channel->transport = std::move(transport);
    channel->token = *token;
    channel->key = sessionKey;
    // The hello and auth steps ran before there was a channel, so their counts are carried into
    // it.
    channel->bytesIn = bytesIn;
    channel->bytesOut = bytesOut;
    channel->lan = std::move(lan);

    SyncPeerResult result;
    result.status = QStringLiteral("ok");
    result.peerName = peerName;
    result.deviceId = *peer;

    // Pull, page by page; the cursor is stored with every applied page. The next page is asked
    // for while this one is applied on the worker; still one request is in flight at a time.
    const QString cursor = syncCursorKey(*peer, peerEpoch);
    qint64 since = st->cursorOf(cursor);
    // A page size of 0 becomes 1 and one of 5000 becomes 1000.
    const int pageSize = std::clamp(options.pageSize, 1, 1000);
    const auto askPage = [this, channel, pageSize](qint64 from) {
        ClientJson ask = ClientJson::object();
        ask["since"] = from;
        ask["lim"] = pageSize;
        return _pullPage(channel, std::move(ask));
    };
    // A task starts when it is made, so this already sends the first request; awaiting it later
    // collects the answer.
    std::optional<QCoro::Task<SyncPage>> next(askPage(since));
    for (;;) {
        // Moved out before the wait, which leaves `next` free for the request of the following
        // page.
        QCoro::Task<SyncPage> calling = std::move(*next);
        next.reset();
        SyncPage page = co_await calling;
        if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
        QList<SyncChange> changes = std::move(page.changes);
        const qint64 upto = page.upto;
        const bool more = page.more;
        // A page that says "more" has to move on. With `since` at 200, an answer of 200 and "more"
        // would ask for the same page without end.
        if (more && upto <= since) throw std::runtime_error("pull page does not advance");
        if (more) next.emplace(askPage(upto));
        if (!changes.isEmpty()) {
            for (const SyncChange& c : changes)
                if (result.pulledSample.size() < 40) result.pulledSample.append(c);
            // The cursor is handed over together with the changes, so an exchange that breaks off
            // later goes on after the last applied page.
            auto applying = st->apply(changes, true, SyncCursorStep{cursor, upto});
            const SyncApplyResult applied = co_await applying;
            if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
            result.pulled += applied.applied;
            result.tables.unite(applied.tables);
        } else {
            // A page without changes can still move the position, which would otherwise be asked
            // for again next time.
            st->setCursor(cursor, upto);
        }
        since = upto;
        if (!more) break;
    }

    if (!options.skipFiles) {
        // Runs after the last page is applied, so the list of missing files is read from the store
        // as the pull left it.
        auto fetching = _fetchMissing(channel, options.fileBudgetMs);
        result.files = co_await fetching;
        if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
    }

    // Push our journal from where the peer said it stands.
    since = std::max<qint64>(0, SyncNodeJson::integer(admitted, "yourSeq").value_or(0));
    for (;;) {
        SyncPageOptions pageOptions;
        // Changes that came from this peer are not sent back to it.
        pageOptions.exceptOrigin = *peer;
        pageOptions.withSecrets = true;
        const SyncPage page = st->changesSince(since, pageOptions);
        // The position decides, not the number of changes: a page with an empty list but a higher
        // `upto` is still pushed, and the peer gets the new position.
        if (page.upto == since) break;
        ClientJson list = ClientJson::array();
        for (const SyncChange& c : page.changes) list.push_back(c.toJson());
        ClientJson push = ClientJson::object();
        push["changes"] = std::move(list);
        push["upto"] = page.upto;
        auto calling = _call(channel, QStringLiteral("/v1/push"), std::move(push));
        (void)co_await calling;
        if (!self) co_return clientResult(QStringLiteral("error"), QStringLiteral("closed"));
        for (const SyncChange& c : page.changes)
            if (result.pushedSample.size() < 40) result.pushedSample.append(c);
        result.pushed += int(page.changes.size());
        if (!page.more) break;
        since = page.upto;
    }

    // Called before "_files" is added, so the callback sees the tables the pull changed, while the
    // caller's result also tells of fetched files.
    if (!result.tables.isEmpty() && onApplied) onApplied(result.tables);
    if (result.files > 0) result.tables.insert(QStringLiteral("_files"));
    result.bytesIn = channel->bytesIn;
    result.bytesOut = channel->bytesOut;
    co_return result;
}

// --- files -------------------------------------------------------------------------------------

QCoro::Task<int> SyncNode::_fetchMissing(std::shared_ptr<Channel> channel, int budgetMs) {
    QPointer<SyncNode> self(this);
    std::shared_ptr<SyncStore> st = store;
    QElapsedTimer watch;
    watch.start();
    int fetched = 0;
    const int closings = _closings;
    const QList<QPair<QString, QString>> wanted = st->missingFiles();
    for (const auto& [kind, fileName] : wanted) {
        // The client's requests were ended: no further file is asked for.
        if (_closings != closings) break;
        // Checked between files, so a file that has begun may run past the budget. A budget of 0
        // fetches none and sets `filesLeft` if something is wanted.
        if (watch.elapsed() >= budgetMs) {
            filesLeft = true;
            break;
        }
        const std::optional<QString> folder = st->folderFor(kind);
        // Without a folder for the kind the row is kept, so a later exchange can fetch the file.
        if (!folder) continue;
        QString target;
        if (MediaSync::handles(kind)) {
            const std::optional<QString> p = MediaSync::pathIn(*folder, kind, fileName);
            // A name that gives no path cannot be fetched later either, so its row is dropped for
            // good.
            if (!p) {
                st->dropMissingFile(kind, fileName);
                continue;
            }
            target = *p;
        } else {
            if (!syncSafeFileName(fileName)) {
                st->dropMissingFile(kind, fileName);
                continue;
            }
            // Joined as text: QDir::filePath would take a name beginning with ":" for a resource.
            target = *folder + u'/' + fileName;
        }
        // The separator keeps pairs apart that would otherwise join to the same text, such as "a"
        // with "bc" and "ab" with "c".
        const QString claimKey = kind + QChar(31) + fileName;
        // Another exchange fetches it now; its row stays for whichever finishes.
        if (clientFetching().contains(claimKey)) continue;
        const ClientFetchClaim claim(claimKey);
        // The list was read before this loop's earlier fetches: another exchange may have brought
        // this file and dropped its row meanwhile.
        if (!st->wantsFile(kind, fileName)) continue;
        try {
            auto fetching = _fetchOne(channel, kind, fileName, target);
            const bool arrived = co_await fetching;
            if (!self) co_return fetched;
            if (arrived) {
                st->dropMissingFile(kind, fileName);
                fetched += 1;
                if (MediaSync::handles(kind)) MediaSync::arrived().bump();
            } else {
                // The peer had no such file or sent it short: the row stays and the try is
                // counted.
                st->bumpFileTries(kind, fileName);
            }
        } catch (const std::exception& e) {
            // A failed fetch leaves the row and its count of tries as they were, and the loop goes
            // on with the next file.
            debugLog("LSY", QStringLiteral("file fetch failed: kind=%1 error=%2").arg(kind, QString::fromUtf8(e.what())));
            if (!self) co_return fetched;
        }
    }
    co_return fetched;
}

QCoro::Task<SyncNode::ChunksEnd> SyncNode::_fetchChunks(std::shared_ptr<Channel> channel, QString kind, QString fileName,
                                                        std::shared_ptr<SyncFileWriter> writer) {
    bool complete = false;
    // Chunks asked for ahead while the earlier ones are opened and written, in order of their
    // offsets. A request leaves the window once its answer is here, so the next is asked for
    // while a worker still opens that one; the chunks not yet written are bounded all the same.
    struct Ahead {
        qint64 offset;
        QCoro::Task<SyncFileChunk> answer;
    };
    std::deque<Ahead> ahead;
    std::optional<qint64> size;
    qint64 nextAsk = 0;
    bool oneAtATime = false;
    // Cleared at the end, so that answers taken while the window is emptied do not set off new
    // requests.
    bool asking = true;
    int inFlight = 0;
    // A `std::function` declared ahead of its body, because `askAt` and `refill` call each other.
    std::function<void()> refill;
    // The lambdas refer to locals of this frame, so each request made here has to be awaited
    // before the function ends; the last loop below sees to that.
    const auto askAt = [this, channel, &kind, &fileName, writer, &inFlight, &refill](qint64 at) {
        ClientJson ask = ClientJson::object();
        ask["k"] = JsonText::str(kind);
        ask["n"] = JsonText::str(fileName);
        ask["off"] = at;
        inFlight += 1;
        return _callChunk(channel, std::move(ask), writer, [&inFlight, &refill] {
            inFlight -= 1;
            refill();
        });
    };
    refill = [&] {
        // Until the first chunk has told the size there is no end to ask up to, so the fetch
        // begins with one request.
        if (!asking || oneAtATime || !size) return;
        while (inFlight < kRequestsInFlight && int(ahead.size()) < kChunksAhead && nextAsk < *size) {
            const qint64 at = nextAsk;
            // Moved on before the request starts: one that ended at once would call `refill` from
            // inside `askAt`, and must not find the same offset. With chunks of 524288 bytes, a
            // file of 1300000 is asked for at 0, 524288 and 1048576, and then nothing more.
            nextAsk += kChunkBytes;
            ahead.push_back(Ahead{at, askAt(at)});
        }
    };
    std::exception_ptr failure;
    try {
        qint64 offset = 0;
        ahead.push_back(Ahead{0, askAt(0)});
        nextAsk = kChunkBytes;
        for (;;) {
            // Taken from the window before the wait, so its place can be filled while it is
            // awaited. Awaiting the front first hands chunks to the writer in the order of their
            // offsets, whichever answer came first.
            Ahead front = std::move(ahead.front());
            ahead.pop_front();
            SyncFileChunk answer = co_await front.answer;
            if (answer.miss) break;
            if (answer.size > kMaxFileBytes) throw std::runtime_error("file over 4 GiB");
            if (size && *size != answer.size) throw std::runtime_error("file changed between chunks");
            size = answer.size;
            const qint64 length = answer.data.size();
            // Checked before the writer gets the bytes, so the temporary file does not grow past
            // the size the peer gave.
            if (offset + length > *size) throw std::runtime_error("file chunk runs past its size");
            if (length > 0) {
                // The writer is behind the network: wait for it off the UI thread.
                if (writer->full()) {
                    auto room = runOnSyncWorker<bool, std::runtime_error>([writer] {
                        writer->waitForRoom();
                        return true;
                    });
                    co_await room;
                }
                writer->put(offset, std::move(answer.data));
            }
            offset += length;
            killPoint("sync.file_chunk");
            // An empty chunk ends the fetch even without "eof", since asking again at the same
            // offset might not get any further. An empty file ends here at once, complete with 0
            // of 0 bytes.
            if (answer.eof || length == 0) {
                complete = offset == *size;
                if (!complete) debugLog("LSY", QStringLiteral("file ended short: kind=%1 got=%2 of %3").arg(kind).arg(offset).arg(*size));
                break;
            }
            // A peer whose chunks are not of the usual length is read one chunk at a time; what
            // was asked for at other offsets is dropped unwritten.
            if (!ahead.empty() && ahead.front().offset != offset) {
                oneAtATime = true;
                while (!ahead.empty()) {
                    Ahead wrong = std::move(ahead.front());
                    ahead.pop_front();
                    (void)co_await wrong.answer;
                }
            }
            // With nothing asked ahead, the next request must start where the received bytes end.
            if (ahead.empty()) nextAsk = offset;
            refill();
            // `refill` asks for nothing in one-at-a-time mode, or when the offset has reached the
            // size without an "eof". This request keeps the loop supplied, so `front` exists on
            // its next turn.
            if (ahead.empty()) ahead.push_back(Ahead{offset, askAt(offset)});
        }
    } catch (...) {
        // Stored and thrown again at the end, because the remaining answers have to be awaited
        // first and a handler cannot do that.
        failure = std::current_exception();
    }
    // Answers still on their way are taken and dropped, so no request outlives its fetch.
    asking = false;
    if (failure) writer->cancel();
    while (!ahead.empty()) {
        Ahead left = std::move(ahead.front());
        ahead.pop_front();
        try {
            (void)co_await left.answer;
        } catch (...) {
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return ChunksEnd{complete, size};
}

// Needs the channel's address, which `_fetchOne` checks. The chunks travel over connections of the
// fetch object itself, and this coroutine waits for its end and takes over the outcome.
QCoro::Task<SyncNode::ChunksEnd> SyncNode::_fetchChunksDirect(std::shared_ptr<Channel> channel, QString kind,
                                                              QString fileName, std::shared_ptr<SyncFileWriter> writer) {
    SyncChunkFetchPlan plan;
    plan.host = channel->lan->first;
    plan.port = channel->lan->second;
    plan.token = channel->token;
    plan.key = channel->key;
    // The fetch numbers its own requests from here on, continuing the channel's counter.
    plan.firstN = channel->n + 1;
    plan.kind = kind;
    plan.name = fileName;
    plan.connectMs = timing.connectMs;
    plan.responseMs = timing.responseMs;
    plan.bodyMs = timing.bodyMs;
    plan.connections = kRequestsInFlight;
    plan.ahead = kChunksAhead;
    plan.maxAnswerBytes = kMaxAnswerBytes;
    plan.maxFileBytes = kMaxFileBytes;
    const auto fetch = std::make_shared<SyncChunkFetch>(std::move(plan), writer);
    // Listed so that `close` can cancel it; the list holds weak pointers and does not keep a
    // finished fetch alive.
    _directFetches.append(fetch);
    // The fetch's callback does no more than finish this promise; the watcher turns that into a
    // signal in this thread, where the coroutine goes on.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    QFutureWatcher<void> watcher;
    watcher.setFuture(ended->future());
    QPointer<SyncNode> self(this);
    SignalWait finishing;
    // Set up before `start`, so that a fetch that ends at once is not missed.
    finishing.endOn(&watcher, &QFutureWatcher<void>::finished);
    finishing.endWhenGone(this);
    fetch->start([ended] { ended->finish(); });
    const SignalWait::End end = co_await finishing;
    if (end == SignalWait::End::gone || !self) throw std::runtime_error("sync node is gone");
    _directFetches.removeIf([&fetch](const std::weak_ptr<SyncChunkFetch>& w) { return w.lock() == fetch; });
    const SyncChunkFetchOutcome& out = fetch->outcome();
    // Counter and byte counts are taken over before a failure is thrown, so the next request on
    // this channel does not use a number again.
    channel->n = std::max(channel->n, out.lastN);
    channel->bytesIn += out.bytesIn;
    channel->bytesOut += out.bytesOut;
    if (out.failure) {
        // Thrown as the same types a post throws, so callers need not know which way the chunks
        // came.
        if (out.timedOut) throw SyncTimeout(*out.failure);
        throw SyncHttpFailure(QString::fromStdString(*out.failure), out.status);
    }
    if (!out.miss && !out.complete)
        debugLog("LSY", QStringLiteral("file ended short: kind=%1 got=%2 of %3").arg(kind).arg(out.reached).arg(out.size.value_or(0)));
    co_return ChunksEnd{out.complete, out.size};
}

QCoro::Task<bool> SyncNode::_fetchOne(std::shared_ptr<Channel> channel, QString kind, QString fileName, QString target) {
    const QString folder = store->folderFor(kind).value_or(QString());
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    // Made before the check below, because `canonicalFilePath` is empty for a folder that does not
    // exist.
    if (!QDir().mkpath(parent)) throw std::runtime_error("cannot make the file's folder");
    // Sub-folders of a media name must not lead out of the kind's folder through a link.
    if (QFileInfo(parent).canonicalFilePath() != QFileInfo(folder).canonicalFilePath() && !isInsideFolder(parent, folder))
        throw std::runtime_error("file folder lies outside its kind's folder");
    // Only this fetch writes the file now, so what a killed earlier one left may go; the new
    // temporary name is its own all the same.
    std::error_code ec;
    const QString baseName = targetInfo.fileName();
    // For a.jpg this matches a.jpg.part and a.jpg.Ab12Cd34.part but not a.jpg.old.part. The name
    // is escaped, so its dot stands for a dot.
    const QRegularExpression leftover(QStringLiteral("^") + QRegularExpression::escape(baseName) +
                                      QStringLiteral("(\\.[A-Za-z0-9]{8})?\\.part$"));
    // `System` also lists links whose target is gone, and `Hidden` names that begin with a dot.
    for (const QFileInfo& left : QDir(parent).entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
        if (leftover.match(left.fileName()).hasMatch()) QFile::remove(left.filePath());
    // Ends in ".part" like every half-made file, which the folder scanners pass over.
    QString tag;
    // Base64 can contain characters other than letters and digits, which are passed over, so one
    // draw may give fewer than 8; the loop draws until the tag is full. The result fits the
    // pattern above, so a later fetch finds it if this one is killed.
    while (tag.size() < 8)
        for (const QChar ch : SyncCrypto::randomB64(9))
            if (tag.size() < 8 && ch.isLetterOrNumber() && ch.unicode() < 128) tag += ch;
    const QString temp = target + u'.' + tag + QStringLiteral(".part");
    const auto writer = std::make_shared<SyncFileWriter>(temp);
    bool complete = false;
    try {
        ChunksEnd end;
        // Own connections are used where the address is known and can be reached that way;
        // otherwise the chunks go through the channel's transport.
        if (channel->lan && SyncChunkFetch::reaches(channel->lan->first)) {
            auto chunks = _fetchChunksDirect(channel, kind, fileName, writer);
            end = co_await chunks;
        } else {
            auto chunks = _fetchChunks(channel, kind, fileName, writer);
            end = co_await chunks;
        }
        complete = end.complete;
        // Written out, flushed once when it is whole, and closed, on a worker.
        auto finishing = runOnSyncWorker<qint64, std::runtime_error>([writer, complete] { return writer->finish(complete); });
        const qint64 length = co_await finishing;
        // The length on disk must also equal the size the peer gave; reaching the end of the
        // chunks is not enough.
        if (complete && (!end.size || length != *end.size)) complete = false;
    } catch (...) {
        // Stops the writer before its file is removed, so chunks still queued are not written for
        // nothing.
        writer->cancel();
        QFile::remove(temp);
        throw;
    }
    if (!complete) {
        QFile::remove(temp);
        co_return false;
    }
    // rename replaces whatever is at the target, a link included, without following it.
    std::filesystem::rename(std::filesystem::path(temp.toStdString()), std::filesystem::path(target.toStdString()), ec);
    if (ec) {
        QFile::remove(temp);
        throw std::runtime_error("cannot move the file into place");
    }
    killPoint("sync.file_renamed");
    co_return true;
}

} // namespace zelvora
