/*
 * Carries sync requests and replies between devices through a relay that has to be polled. A
 * transport made by `postTo` seals its request, sends it in parts and waits under its request id
 * in `_waiting`. A poll queues the inbox items; `_drain` takes them in turn, has their parts
 * joined and opened, and then either serves a request or wakes the wait that a reply belongs to.
 * How soon the next poll goes out follows from the deadlines that sending, serving and receiving
 * push forward. Much of this runs as coroutines that can outlast the client, so they check for it
 * after waiting.
 */
#include "services/sync/relay/sync_cloud.h"

#include "services/shell/signal_wait.h"
#include "services/sync/sync_crypto.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace zelvora {

namespace {

// Counts a send or a serve of the client while it runs (tests wait for none to run).
struct CloudWork {
    // A guarded pointer, because the coroutine holding this counter may end after the client is
    // deleted; the count is then left alone.
    QPointer<SyncCloud> cloud;
    explicit CloudWork(SyncCloud* c) : cloud(c) { c->_work += 1; }
    ~CloudWork() {
        if (cloud) cloud->_work -= 1;
    }
    CloudWork(const CloudWork&) = delete;
    CloudWork& operator=(const CloudWork&) = delete;
};

} // namespace


// --- what the relay hands us ---------------------------------------------------------------------

namespace {

using CloudJson = nlohmann::ordered_json;

CloudJson readRelayObject(const QByteArray& bytes, const char* what) {
    JsonReader::Limits limits;
    // Bounds the nesting of text that comes from outside before anything walks through it.
    limits.maxDepth = 16;
    const JsonReader::Result r = JsonReader::read(bytes, limits);
    if (!r.ok() || !r.value.is_object()) throw RelayInputError(std::string(what) + " is not a JSON object");
    return r.value;
}

// The text of a member, or the JSON text of any other value; none when absent.
std::optional<QString> relayMemberText(const CloudJson& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

int relayPartNumber(const CloudJson& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) throw RelayInputError(std::string("part without \"") + name + "\"");
    const qint64 v = it->get<qint64>();
    // Checked as 64 bits before narrowing to int. Whether the number makes sense for a message is
    // decided in `RelayPartStore::add`.
    if (v < -1'000'000 || v > 1'000'000) throw RelayInputError(std::string("part \"") + name + "\" out of range");
    return int(v);
}

QString relayPartText(const CloudJson& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) throw RelayInputError(std::string("part without \"") + name + "\"");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

namespace {
// Zero stands for no override, and `maxAnswerBytes` then gives the built-in limit. Relaxed order
// is enough, since no other data is published along with this number.
std::atomic<qint64> g_testAnswerLimit{0};
} // namespace

qint64 RelayLimits::maxAnswerBytes() {
    const qint64 limit = g_testAnswerLimit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : kMaxAnswerBytes;
}

void RelayLimits::setMaxAnswerBytesForTests(qint64 bytes) { g_testAnswerLimit.store(bytes, std::memory_order_relaxed); }

// Throws when the answer as a whole is unusable, but is lenient with single items: missing or
// mistyped members stay unset, and `_takeItem` refuses such an item later without losing its
// neighbours. A missing or null list is an empty inbox.
QList<RelayItem> parseRelayInbox(const QByteArray& answer) {
    if (answer.size() > RelayLimits::maxAnswerBytes()) throw RelayInputError("inbox answer too large");
    const CloudJson doc = readRelayObject(answer, "inbox answer");
    const auto items = doc.find("items");
    QList<RelayItem> out;
    if (items == doc.end() || items->is_null()) return out;
    if (!items->is_array()) throw RelayInputError("inbox items are not a list");
    if (items->size() > std::size_t(RelayLimits::kMaxInboxItems)) throw RelayInputError("inbox holds too many items");
    for (const CloudJson& item : *items) {
        if (!item.is_object()) {
            // An empty item has no id, so it is neither marked nor acknowledged; it only ends as a
            // logged bad envelope.
            out.append(RelayItem{});
            continue;
        }
        RelayItem r;
        r.mid = relayMemberText(item, "mid");
        if (const auto from = item.find("from"); from != item.end() && from->is_string())
            r.from = QString::fromStdString(from->get<std::string>());
        if (const auto body = item.find("body"); body != item.end() && body->is_string())
            r.body = QString::fromStdString(body->get<std::string>());
        out.append(std::move(r));
    }
    return out;
}

// Reads one part strictly: any missing or mistyped member throws, except the channel, which may be
// absent and then means the client's own `tag()` in `_takeItem`.
RelayPart parseRelayPart(const QString& body) {
    const CloudJson doc = readRelayObject(body.toUtf8(), "envelope part");
    RelayPart p;
    p.rid = relayPartText(doc, "r");
    p.type = relayPartText(doc, "t");
    p.index = relayPartNumber(doc, "i");
    p.count = relayPartNumber(doc, "n");
    if (const auto c = doc.find("c"); c != doc.end() && !c->is_null()) {
        if (!c->is_string()) throw RelayInputError("part channel is not a text");
        p.channel = QString::fromStdString(c->get<std::string>());
    }
    p.data = relayPartText(doc, "d");
    // The id goes into the key of the part store and into the list of served requests, so its
    // length is bounded here.
    if (p.rid.isEmpty() || p.rid.size() > 64) throw RelayInputError("part with a bad request id");
    if (p.type != u"q" && p.type != u"s") throw RelayInputError("part of an unknown type");
    return p;
}

// Keeps `_messages`, `_order` and `_held` in step; removing a message any other way would leave
// the held total wrong. A key that is not held changes nothing, which `add` relies on when the
// very first part is bad.
void RelayPartStore::_drop(const QString& key) {
    const auto it = _messages.find(key);
    if (it == _messages.end()) return;
    _held -= it->chars;
    _messages.erase(it);
    std::erase(_order, key);
}

// `_order` runs by the arrival of each message's first part, so the loop can stop at the first one
// still young enough. A message exactly `kPartsExpiryMs` old is kept.
void RelayPartStore::expire(qint64 now) {
    while (!_order.empty()) {
        const auto it = _messages.constFind(_order.front());
        if (it != _messages.cend() && now - it->since <= RelayLimits::kPartsExpiryMs) break;
        _drop(_order.front());
    }
}

// Returns the whole text with the part that completes it, and nothing until then. Parts may come
// in any order: of three, 2 and 0 fill their slots and leave one missing, then 1 brings it to zero
// and the slots are joined as 0, 1, 2.
std::optional<QString> RelayPartStore::add(const QString& key, const RelayPart& part, qint64 now) {
    expire(now);
    auto it = _messages.find(key);
    // Tested before the slots are sized, so a part cannot demand an arbitrary allocation. A bad
    // count also discards what was gathered under the same key.
    if (part.count < 1 || part.count > RelayLimits::kMaxParts) {
        _drop(key);
        throw RelayInputError("part count out of range");
    }
    if (it != _messages.end() && it->pieces.size() != part.count) {
        _drop(key);
        throw RelayInputError("part count differs between parts");
    }
    // Ignored without dropping the message: the other parts can still complete it.
    if (part.index < 0 || part.index >= part.count) return std::nullopt;
    if (part.data.size() > RelayLimits::kPartChars) {
        _drop(key);
        throw RelayInputError("part longer than a part may be");
    }
    if (it == _messages.end()) {
        Message m;
        m.pieces.resize(part.count);
        m.missing = part.count;
        // Set by the first part only, so later parts do not prolong a message's life.
        m.since = now;
        it = _messages.insert(key, m);
        _order.push_back(key);
    }
    if (it->pieces[part.index]) return std::nullopt; // a duplicate: the first copy stands
    it->pieces[part.index] = part.data;
    it->missing -= 1;
    // Counted per message and in total: `_drop` subtracts the first number from the second.
    it->chars += part.data.size();
    _held += part.data.size();
    if (it->missing == 0) {
        QString whole;
        whole.reserve(it->chars);
        for (const auto& slot : it->pieces) whole += *slot;
        // Forgotten once joined, so a part that is repeated later starts a new incomplete message
        // under this key, which expires or is pushed out like the others.
        _drop(key);
        return whole;
    }
    // Held text is bounded: the oldest incomplete messages go first.
    while (_held > RelayLimits::kMaxHeldChars && !_order.empty()) _drop(_order.front());
    return std::nullopt;
}

// --- envelopes out --------------------------------------------------------------------------------

QCoro::Task<> SyncCloud::_sendEnvelope(QString receiver, QString rid, QString type, Json payload, QString channel) {
    // A channel without a key of its own is sealed with the client's main `key`.
    const QByteArray channelKey = _keyOf(channel).value_or(key);
    // `_takeItem` builds the same value from what it received, with the sender before the
    // receiver. Both sides must keep this order and these five values, or envelopes no longer
    // open.
    const QByteArray ad = envelopeAd(rid, type, *relayId, receiver, channel);
    // The client may be deleted during any co_await below, so `self` is tested before a member is
    // used again.
    QPointer<SyncCloud> self(this);
    const CloudWork working(this);
    auto sealing = SyncCrypto::seal(channelKey, std::move(payload), ad);
    const QString sealed = co_await sealing;
    if (!self) co_return;
    const qsizetype length = sealed.size();
    // Rounds up: a text one character longer than a full part gives 2 parts. An empty text still
    // goes out as one part.
    const qsizetype parts = std::max<qsizetype>(1, (length + RelayLimits::kPartChars - 1) / RelayLimits::kPartChars);
    // A peer drops anything longer, so it is not sent at all.
    if (parts > RelayLimits::kMaxParts) throw std::runtime_error("cloud envelope too large");
    for (qsizetype i = 0; i < parts; ++i) {
        const Json part{{"r", rid.toStdString()},
                        {"t", type.toStdString()},
                        {"i", i},
                        {"n", parts},
                        {"c", channel.toStdString()},
                        {"d", sealed.mid(i * RelayLimits::kPartChars, RelayLimits::kPartChars).toStdString()}};
        // The type is in the id because a reply reuses the request's id: for `abc` the request's
        // parts are `abcq0`, `abcq1` and the reply's start at `abcs0`.
        const Json message{{"mid", (rid + type + QString::number(i)).toStdString()},
                           {"to", receiver.toStdString()},
                           {"kind", "sync"},
                           {"body", JsonWriter::compact(part)}};
        auto sent = _call(QStringLiteral("/v1/send"), message);
        // Parts go out one after another; when a call throws, the rest are not sent and the
        // failure reaches the caller.
        co_await sent;
        if (!self) co_return;
    }
}

// --- the transport --------------------------------------------------------------------------------

// The reply a transport waits for: filled by the poll, or given up at the time limit. Its bell
// rings on a later turn, so the exchange never goes on inside the poll that took the reply.
struct SyncCloud::Reply {
    // Still empty when the wait ends means that no reply came in time.
    std::optional<Json> payload;
    bool done = false;
    QTimer bell;
    Reply() { bell.setSingleShot(true); }
    // Called both by the time limit and by an arriving reply; the first one counts and later calls
    // do nothing.
    void finish() {
        if (done) return;
        done = true;
        bell.start(0);
    }
};

// Every wait of the client (posts, replies) ends in its deletion; see `_post` and `_transport`.
SyncCloud::~SyncCloud() = default;

SyncTransport SyncCloud::postTo(QString receiver, std::optional<QString> channel) {
    QPointer<SyncCloud> self(this);
    const QString on = channel.value_or(tag());
    // The lambda is not a coroutine itself: it hands its values on to `_transport`, which keeps
    // its own copies, so the transport object need not outlive the exchange.
    return [self, receiver, on](QString path, Json body) -> QCoro::Task<Json> {
        if (!self) throw std::runtime_error("cloud client stopped");
        return self->_transport(receiver, on, std::move(path), std::move(body));
    };
}

// Timers may fire a little early; the wait ends only once the clock has reached its deadline.
void SyncCloud::_giveUpAt(std::shared_ptr<Reply> reply, qint64 deadline) {
    // Sets itself again until the clock is there: fired with 1 ms left, it waits once more. After
    // a reply has come, the pending timer still runs out, holding the `Reply` alive until then,
    // and changes nothing.
    const qint64 left = deadline - clock->now();
    if (left <= 0 || reply->done) {
        reply->finish();
        return;
    }
    QTimer::singleShot(clock->real(left), Qt::PreciseTimer, this, [this, reply, deadline] { _giveUpAt(reply, deadline); });
}

QCoro::Task<SyncCloud::Json> SyncCloud::_transport(QString receiver, QString channel, QString path, Json body) {
    if (!running || !relayId) throw std::runtime_error("cloud client not running");
    QPointer<SyncCloud> self(this);
    const qint64 now = clock->now();
    const QString rid = _rid(now);
    auto reply = std::make_shared<Reply>();
    // Ends when the reply is in or given up, or with this client: a transport waiting on a
    // client that is gone would never resume.
    SignalWait replied;
    replied.endOn(&reply->bell, &QTimer::timeout);
    replied.endWhenGone(this);
    // Entered before sending, and with the bell already connected, because a poll may bring the
    // reply while the last part is still being posted. The receiver is kept so that only its reply
    // is accepted.
    _waiting.insert(rid, Waiting{receiver, reply});
    _busyUntil = now + kSentBusyMs;
    _activeUntil = now + kActiveMs;
    const auto forget = [self, rid] {
        // Does nothing when `_takeItem` has already removed the entry.
        if (self) self->_waiting.remove(rid);
    };
    try {
        auto sending = _sendEnvelope(receiver, rid, QStringLiteral("q"), Json{{"p", path.toStdString()}, {"b", body}},
                                     channel);
        co_await sending;
    } catch (...) {
        forget();
        throw;
    }
    if (!self) throw std::runtime_error("cloud client stopped");
    _activeUntil = clock->now() + kActiveMs;
    _pollNow();
    // The time limit starts after the whole request is out, so slow sending does not use it up.
    _giveUpAt(reply, clock->now() + replyMs);
    const SignalWait::End end = co_await replied;
    forget();
    if (end == SignalWait::End::gone) throw std::runtime_error("cloud client stopped");
    if (!reply->payload) throw SyncTimeout("timeout");
    const Json& answer = *reply->payload;
    // A reply without a numeric status counts as a failure, not as success.
    int status = 500;
    if (const auto st = answer.find("st"); st != answer.end() && st->is_number()) status = st->get<int>();
    if (status != 200) throw SyncHttpFailure(QStringLiteral("HTTP ") + QString::number(status), status);
    const auto b = answer.find("b");
    co_return (b == answer.end() || b->is_null()) ? Json::object() : *b;
}

// --- polling --------------------------------------------------------------------------------------

void SyncCloud::_arm() {
    // With a poll out no timer is set; `_nextAfter` does it when the last answer is in.
    if (!running || !timerPolls || !_timer || !_pollsSent.empty()) return;
    _timer->start(clock->real(std::max<qint64>(_pollAt - clock->now(), 1)));
}

void SyncCloud::_pollNow() {
    // Set even when no poll may start here, so that with timer polls off `_pollIfDue` finds one
    // due.
    _pollAt = clock->now();
    if (!running || !timerPolls) return;
    if (int(_pollsSent.size()) >= kPollsInFlight) {
        // The next answer taken asks again at once.
        _pollWanted = true;
        return;
    }
    // Left to run on its own. It runs up to its first wait within this call, so its number is
    // already in `_pollsSent` on return.
    auto poll = _poll();
    Q_UNUSED(poll);
}

bool SyncCloud::_pollIfDue() {
    if (!running || !_pollsSent.empty() || clock->now() < _pollAt) return false;
    auto poll = _poll();
    Q_UNUSED(poll);
    return true;
}

QCoro::Task<> SyncCloud::_tickPoll() {
    // A poll still out sets the next one when its answer is taken; a timer that fired early only
    // sets itself again.
    if (!running || !_pollsSent.empty()) co_return;
    if (clock->now() < _pollAt) {
        _arm();
        co_return;
    }
    auto poll = _poll();
    co_await poll;
}

// Only waits on a device heard from within `kActiveMs` count; a silent receiver does not cause one
// request right after another.
bool SyncCloud::_replyAwaited(qint64 now) const {
    for (const Waiting& w : _waiting) {
        const auto heard = _heardFrom.constFind(w.receiver);
        if (heard != _heardFrom.cend() && now - *heard < kActiveMs) return true;
    }
    return false;
}

QCoro::Task<> SyncCloud::_poll() {
    // The cadence runs from the poll's start.
    const qint64 started = clock->now();
    // Numbers the polls in the order they start, which lets `_queueItems` tell whether an answer
    // was asked for before an acknowledgement.
    const qint64 number = ++_pollNumber;
    _pollsSent.insert(number);
    _pollWanted = false;
    QPointer<SyncCloud> self(this);
    QList<RelayItem> items;
    try {
        auto fetched = _post(QStringLiteral("/v1/inbox"), QByteArrayLiteral(R"({"kind":"sync"})"), kCallMs);
        const Answer answer = co_await fetched;
        if (!self) co_return;
        if (answer.status >= 400) {
            // The relay's refusal in its own words when it gave them.
            std::optional<QString> error;
            try {
                // A refusal that is not readable JSON is reported by its status, as in `cloud
                // 503`.
                error = relayMemberText(readRelayObject(answer.body, "answer"), "error");
            } catch (const RelayInputError&) {
            }
            throw std::runtime_error(("cloud " + error.value_or(QString::number(answer.status))).toStdString());
        }
        try {
            items = parseRelayInbox(answer.body);
        } catch (const RelayInputError& e) {
            throw std::runtime_error(std::string("cloud ") + e.what());
        }
        lastError.reset();
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Failures are kept, not thrown: the poll goes on below with no items, so the next one
        // still gets scheduled.
        lastError = QString::fromUtf8(e.what());
    } catch (...) {
        if (!self) co_return;
        lastError = QStringLiteral("cloud failure");
    }
    // Must come before the two calls below, as both judge by which polls are still out.
    _pollsSent.erase(_pollsSent.find(number));
    _polls += 1;
    const bool fresh = _queueItems(std::move(items), number);
    // The next request goes out before this answer's items are taken.
    _nextAfter(started, fresh);
    auto draining = _drain();
    Q_UNUSED(draining);
}

// Queues items not seen yet and tells whether one of them had an id. Say an id was acknowledged
// when the newest poll was 8: a copy in the answer to poll 8 is skipped, while one in the answer
// to poll 9 is taken as new. An id not yet acknowledged is skipped in every answer.
bool SyncCloud::_queueItems(QList<RelayItem> items, qint64 poll) {
    bool fresh = false;
    for (RelayItem& item : items) {
        if (item.mid) {
            const auto mark = _marks.constFind(*item.mid);
            // Another poll's answer brought it first; this one was answered before its acknowledgement.
            if (mark != _marks.cend() && (!mark->acked || poll <= mark->lastPollBefore)) continue;
            _marks.insert(*item.mid, Mark{});
            // An item without an id cannot be acknowledged and comes again: it is no news.
            fresh = true;
        }
        _queue.push_back(std::move(item));
    }
    // An acknowledged id matters only while a poll asked before its acknowledgement is out.
    const qint64 oldestOut = _pollsSent.empty() ? _pollNumber + 1 : *_pollsSent.begin();
    _marks.removeIf([oldestOut](const std::pair<const QString&, Mark&>& m) {
        return m.second.acked && m.second.lastPollBefore < oldestOut;
    });
    return fresh;
}

void SyncCloud::_nextAfter(qint64 started, bool fresh) {
    const qint64 now = clock->now();
    // Cleared in any case, so one wish for a poll leads to one poll.
    const bool wanted = std::exchange(_pollWanted, false);
    // A page of the inbox was just taken and more may follow it; an awaited answer is asked for
    // again at once, by one request at a time.
    const bool awaited = (_replyAwaited(now) || now < _followUntil) && _pollsSent.empty();
    if (fresh || wanted || awaited) {
        _pollNow();
        return;
    }
    if (!_pollsSent.empty()) return;
    // The shortest deadline state wins. The intervals count from the poll's start, so after a slow
    // answer the time may already have passed, and `_arm` then waits just a moment.
    if (now < _activeUntil)
        _pollAt = started + kActivePollMs;
    else if (now < _busyUntil || !_waiting.isEmpty())
        _pollAt = started + kBusyPollMs;
    else
        _pollAt = started + idlePollMs;
    _arm();
}

QCoro::Task<> SyncCloud::_drain() {
    // One run at a time: items queued meanwhile are found by the loop already running, which keeps
    // them in order.
    if (_draining) co_return;
    _draining = true;
    QPointer<SyncCloud> self(this);
    const CloudWork working(this);
    for (;;) {
        while (!_queue.empty()) {
            RelayItem item = std::move(_queue.front());
            _queue.pop_front();
            // Noted before the item is taken, so one that throws is acknowledged like the others.
            if (item.mid) _toAck.append(*item.mid);
            try {
                auto taken = _takeItem(std::move(item));
                co_await taken;
            } catch (const std::exception& e) {
                debugLog("LSY", QStringLiteral("cloud bad envelope ") + QString::fromUtf8(e.what()));
            } catch (...) {
                debugLog("LSY", QStringLiteral("cloud bad envelope"));
            }
            if (!self) co_return;
        }
        // The queue is emptied first, so one call acknowledges the whole batch. Items that arrive
        // during that call are picked up by the next round.
        if (_toAck.isEmpty()) break;
        // Messages that failed to open are acknowledged too, so the relay does not bring them again.
        const QStringList mids = std::exchange(_toAck, {});
        Json list = Json::array();
        for (const QString& mid : mids) list.push_back(mid.toStdString());
        try {
            auto acked = _call(QStringLiteral("/v1/ack"), Json{{"mids", std::move(list)}});
            co_await acked;
            if (!self) co_return;
        } catch (const std::exception& e) {
            if (!self) co_return;
            lastError = QString::fromUtf8(e.what());
            // Still held as taken: the next answer sends the acknowledgement again. Past a bound
            // the oldest are let go, and the relay brings them once more.
            _toAck = mids + _toAck;
            if (_toAck.size() > kMaxSeen) {
                const qsizetype over = _toAck.size() - kMaxSeen;
                // Without its mark the id counts as new when the relay brings it again.
                for (qsizetype i = 0; i < over; ++i) _marks.remove(_toAck[i]);
                _toAck.remove(0, over);
            }
            // Leaves instead of trying again at once; the next poll's `_drain` repeats the call.
            break;
        }
        for (const QString& mid : mids) {
            const auto mark = _marks.find(mid);
            if (mark == _marks.end()) continue;
            mark->acked = true;
            // Polls started up to now may have been answered before the acknowledgement, so their
            // copies are still to be skipped.
            mark->lastPollBefore = _pollNumber;
        }
    }
    _draining = false;
}

void SyncCloud::_heard(const QString& sender) {
    const qint64 now = clock->now();
    // Only devices heard from lately count; the rest are forgotten before the list grows.
    if (_heardFrom.size() >= 64) _heardFrom.removeIf([now](const std::pair<const QString&, qint64&>& h) { return now - h.second >= kActiveMs; });
    _heardFrom.insert(sender, now);
}

// True the first time a request id is seen. Old ids leave from the front by age or when the list
// is full, before the new one is added, so it holds at most `kMaxSeen`. A repeat does not renew
// the id's time.
bool SyncCloud::_firstServe(const QString& rid, qint64 now) {
    while (!_seenOrder.empty() && (now - _seenOrder.front().second > kSeenMs || int(_seenOrder.size()) >= kMaxSeen)) {
        _seen.remove(_seenOrder.front().first);
        _seenOrder.pop_front();
    }
    if (_seen.contains(rid)) return false;
    _seen.insert(rid, now);
    _seenOrder.emplace_back(rid, now);
    return true;
}

QCoro::Task<> SyncCloud::_takeItem(RelayItem item) {
    if (!item.from) throw RelayInputError("item without \"from\"");
    if (!item.body) throw RelayInputError("item without \"body\"");
    const RelayPart part = parseRelayPart(*item.body);
    const QString channel = part.channel.value_or(tag());
    const std::optional<QByteArray> channelKey = _keyOf(channel);
    if (!channelKey) co_return; // not a channel of ours
    const qint64 now = clock->now();
    // Keyed by sender too, so no one can mix parts into another sender's message.
    const std::optional<QString> sealed = _parts.add(*item.from + u'|' + part.rid + u'|' + part.type, part, now);
    if (!sealed) co_return;
    const QString sender = *item.from;
    QPointer<SyncCloud> self(this);
    auto opening = SyncCrypto::open(*channelKey, *sealed, envelopeAd(part.rid, part.type, sender, *relayId, channel));
    Json payload = co_await opening;
    if (!self) co_return;
    if (!payload.is_object()) throw RelayInputError("envelope payload is not an object");
    // Noted only after the envelope opened, so a sender name on an unreadable item does not speed
    // up polling.
    _heard(sender);
    if (part.type == u"q") {
        // Checked after opening too: an envelope that does not open cannot use up a request id.
        if (!_firstServe(part.rid, clock->now())) {
            debugLog("LSY", QStringLiteral("cloud replayed request ") + part.rid);
            co_return;
        }
        _busyUntil = clock->now() + kServedBusyMs;
        _activeUntil = clock->now() + kActiveMs;
        // Not awaited, so a slow answer does not hold up the rest of the queue.
        auto serving = _serve(part.rid, std::move(payload), sender, channel);
        Q_UNUSED(serving);
        co_return;
    }
    const auto waiting = _waiting.constFind(part.rid);
    // A reply from a device other than the one asked is dropped, and the wait goes on.
    if (waiting == _waiting.cend() || waiting->receiver != sender || waiting->reply->done) {
        debugLog("LSY", QStringLiteral("cloud reply dropped ") + part.rid);
        co_return;
    }
    _activeUntil = clock->now() + kActiveMs;
    // Taken once: the wait ends here, and a second copy finds nobody waiting.
    const std::shared_ptr<Reply> reply = waiting->reply;
    _waiting.erase(waiting);
    // Stored before `finish`, because the woken transport reads a missing payload as a timeout.
    reply->payload = std::move(payload);
    reply->finish();
}

// Answers with status 200 and a body, 403 when `serve` gives no answer, or 500 when it throws. On
// the other side `_transport` turns anything but 200 into a `SyncHttpFailure`.
QCoro::Task<> SyncCloud::_serve(QString rid, Json payload, QString sender, QString channel) {
    QPointer<SyncCloud> self(this);
    const CloudWork working(this);
    Json reply;
    try {
        const auto p = payload.find("p");
        const QString path = (p != payload.end() && p->is_string()) ? QString::fromStdString(p->get<std::string>())
                                                                     : QString();
        const auto b = payload.find("b");
        Json body = (b == payload.end() || b->is_null()) ? Json::object() : *b;
        if (!serve) throw std::runtime_error("no node to serve");
        auto answering = serve(path, std::move(body));
        std::optional<Json> answer = co_await answering;
        if (!self) co_return;
        reply = answer ? Json{{"st", 200}, {"b", std::move(*answer)}} : Json{{"st", 403}};
        // Refusals with 403 are counted as well; exceptions are not.
        served += 1;
    } catch (const std::exception& e) {
        if (!self) co_return;
        reply = Json{{"st", 500}, {"e", e.what()}};
    } catch (...) {
        if (!self) co_return;
        reply = Json{{"st", 500}, {"e", "failure"}};
    }
    try {
        // The same request id and channel lead the reply back to its wait; type `s` marks it as a
        // reply.
        auto sending = _sendEnvelope(sender, rid, QStringLiteral("s"), std::move(reply), channel);
        co_await sending;
        if (!self) co_return;
        // The requester's next request follows its reply at once.
        _activeUntil = clock->now() + kActiveMs;
        // Until then `_nextAfter` polls again right after each answer, as if a reply were awaited.
        _followUntil = clock->now() + kFollowMs;
        _pollNow();
    } catch (const std::exception& e) {
        // Only logged: the requester gets no word of it and runs into its own time limit.
        debugLog("LSY", QStringLiteral("cloud reply failed ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
