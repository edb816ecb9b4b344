/*
 * Answers the sync requests of other devices on top of a SyncStore. A peer sends hello, which
 * leaves a handshake record, then auth, which uses that record up and gives an accepted member a
 * session with a token and key. Later requests carry the token; _openSealed turns them into plain
 * payloads for _pull, _push, _snap or _sealedChunk, and the results are sealed with the same
 * session key. Handshakes and sessions live in memory until stop(). Where members are used after a
 * co_await, a QPointer is tested first, because the node may have been deleted during the wait.
 */
#include "services/sync/lan/sync_node.h"

#include "services/sync/sync_crypto_worker.h"
#include "services/sync/lan/sync_http_server.h"
#include "services/sync/lan/sync_node_json.h"
#include "services/sync/lan/sync_wire_text.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <exception>

namespace zelvora {

namespace {

using NodeJson = nlohmann::ordered_json;

// Drops the expired entries of a map of handshakes or sessions, then the oldest until one more
// fits under `cap`. All entries of a map live equally long, so the oldest expires first.
template <class Map> void nodeMakeRoom(Map& map, qint64 now, int cap) {
    // With a cap of 3 and entries expiring at 100, 200 and 300, a call at 150 removes the first
    // and has room. A call at 50 finds none expired and drops the one due at 100. The cap must be
    // at least 1, or the second loop would reach an empty map.
    for (auto it = map.begin(); it != map.end();) {
        if (it->expires < now)
            it = map.erase(it);
        else
            ++it;
    }
    while (map.size() >= cap) {
        auto oldest = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it->expires < oldest->expires) oldest = it;
        map.erase(oldest);
    }
}

// Whether a text's JSON form is its own bytes between quotes: printable ASCII without a quote or
// a backslash, as base64 is. Read in blocks the compiler can test many bytes of at once.
bool nodePlainText(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const auto bad = [](unsigned char c) -> unsigned char {
        // Joined with | instead of ||, so every byte takes the same steps without a branch. Bytes
        // from 0x80 up fail the 0x7e test, which sends any non-ASCII text to the JSON writer.
        return (c < 0x20) | (c > 0x7e) | (c == '"') | (c == '\\');
    };
    size_t i = 0;
    // The result is tested once per block: a text of 100 bytes takes one block of 64 and then 36
    // single steps. An empty text passes.
    for (; i + 64 <= n; i += 64) {
        unsigned char any = 0;
        for (size_t k = 0; k < 64; ++k) any |= bad(p[i + k]);
        if (any) return false;
    }
    for (; i < n; ++i)
        if (bad(p[i])) return false;
    return true;
}

// The text of an answer. A sealed one, {"c":"<base64>"}, is most of a page or a chunk: its envelope
// is written around it in one buffer, as the JSON writer would write it, without the writer's
// UTF-8 check and its two copies.
QByteArray nodeAnswerText(const NodeJson& answer) {
    // The short way needs exactly one key, "c", with plain text in it. Every other answer, such as
    // that of a hello, goes to the JSON writer at the end.
    if (answer.is_object() && answer.size() == 1) {
        const auto it = answer.begin();
        if (it.key() == "c" && it->is_string()) {
            const std::string& text = it->get_ref<const std::string&>();
            if (nodePlainText(text)) {
                const QByteArrayView head = SyncNodeWire::kEnvelopeHead, tail = SyncNodeWire::kEnvelopeTail;
                // Left uninitialized because the three copies below fill it exactly; a change to
                // one length must be made in the size as well.
                QByteArray out(head.size() + qsizetype(text.size()) + tail.size(), Qt::Uninitialized);
                char* o = out.data();
                std::memcpy(o, head.data(), size_t(head.size()));
                std::memcpy(o + head.size(), text.data(), text.size());
                std::memcpy(o + head.size() + qsizetype(text.size()), tail.data(), size_t(tail.size()));
                return out;
            }
        }
    }
    return SyncNodeJson::dump(answer);
}

} // namespace

SyncNode::SyncNode(QString deviceId, QString name, QString gid, QByteArray key, bool requireApproval,
                   std::shared_ptr<SyncStore> store, QObject* parent)
    : QObject(parent), deviceId(std::move(deviceId)), name(std::move(name)), gid(std::move(gid)), key(std::move(key)),
      requireApproval(requireApproval), store(std::move(store)) {}

// The client's requests are not aborted here: their waits end as this object goes, inside the
// deletion, where nothing takes the node for alive and starts another one.
SyncNode::~SyncNode() {
    stop();
}

// In milliseconds. Every expiry and the window of failed auths is measured with it, so a clock set
// from outside moves them all.
qint64 SyncNode::_now() const { return clock ? clock() : QDateTime::currentMSecsSinceEpoch(); }

quint16 SyncNode::start() {
    if (!_server) {
        // The server is a child of this node and goes with it, so the captured pointer stays valid
        // for as long as requests can arrive.
        _server = new SyncHttpServer([this](SyncHttpRequest r) { return _handle(std::move(r)); }, this);
    }
    return _server->listen();
}

quint16 SyncNode::port() const { return _server ? _server->port() : 0; }

void SyncNode::stop() {
    if (_server) _server->close();
    // Peers must shake hands again after a restart. Devices waiting for approval and the failed
    // auths are kept, so stopping and starting does not lift a block.
    _sessions.clear();
    _handshakes.clear();
}

bool SyncNode::established() { return store->established(); }

// requestAd("/v1/pull", "T", 7) gives "v1|/v1/pull|q|T|7". A request is opened with this text
// beside its key, which ties it to its path, token and number. The answer's text has "s" in place
// of "q", so the two differ even for the same request.
QByteArray SyncNode::requestAd(const QString& path, const QString& token, qint64 n) {
    return ("v1|" + path + "|q|" + token + "|" + QString::number(n)).toUtf8();
}

QByteArray SyncNode::answerAd(const QString& path, const QString& token, qint64 n) {
    return ("v1|" + path + "|s|" + token + "|" + QString::number(n)).toUtf8();
}

// No token exists yet at this point, so the nonce that the hello's answer carried stands in its
// place.
QByteArray SyncNode::authAd(const QString& serverNonce) { return ("v1|/v1/auth|s|" + serverNonce).toUtf8(); }

// --- HTTP --------------------------------------------------------------------------------------

QCoro::Task<SyncHttpAnswer> SyncNode::_handle(SyncHttpRequest request) {
    JsonReader::Limits limits;
    // Bounds the nesting before anything is known about the sender, as this parse comes ahead of
    // any check of a session.
    limits.maxDepth = 64;
    const JsonReader::Result parsed = JsonReader::read(request.body, limits);
    if (!parsed.ok() || !parsed.value.is_object()) co_return SyncHttpAnswer{400, {}};
    // Counts only bodies that parsed as an object; refused ones return above.
    servedIn += request.body.size();
    QPointer<SyncNode> self(this);
    if (_servesChunks(request.path)) {
        // The envelope goes out as the worker wrote it; it is all base64, one character a byte.
        std::optional<QByteArray> envelope;
        try {
            // The request's direct way out is handed on here and on no other path.
            auto serving = _sealedChunk(request.path, parsed.value, request.direct);
            envelope = co_await serving;
        } catch (const std::exception& e) {
            debugLog("LSY", QStringLiteral("request failed: %1").arg(QString::fromUtf8(e.what())));
        }
        // A bad token, a bad offset and an exception all end in the same 403, so the peer is not
        // told which it was.
        if (!self || !envelope) co_return SyncHttpAnswer{403, {}};
        servedOut += envelope->size();
        // Has to be the status and the bytes the worker may have sent already, since the server
        // completes the early part from this answer.
        co_return SyncHttpAnswer{200, std::move(*envelope)};
    }
    std::optional<QHostAddress> remote;
    if (!request.remote.isNull()) remote = request.remote;
    auto handling = handleRequest(request.path, parsed.value, remote);
    const std::optional<NodeJson> answer = co_await handling;
    if (!self || !answer) co_return SyncHttpAnswer{403, {}};
    QByteArray bytes = nodeAnswerText(*answer);
    servedOut += bytes.size();
    co_return SyncHttpAnswer{200, std::move(bytes)};
}

// Turns every exception below into an empty answer, which _handle sends as 403; the reason goes to
// the log alone.
QCoro::Task<std::optional<NodeJson>> SyncNode::handleRequest(QString path, NodeJson body,
                                                             std::optional<QHostAddress> remote) {
    try {
        auto dispatching = _dispatch(std::move(path), std::move(body), std::move(remote));
        co_return co_await dispatching;
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("request failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog("LSY", QStringLiteral("request failed"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<NodeJson>> SyncNode::_dispatch(QString path, NodeJson body,
                                                         std::optional<QHostAddress> remote) {
    if (!body.is_object()) co_return std::nullopt;
    const bool ipv4 = remote && remote->protocol() == QAbstractSocket::IPv4Protocol;
    // Stays empty for anything but IPv4. The count of failed auths per address then does not
    // apply, only the one per pool.
    const QString address = ipv4 ? remote->toString() : QString();
    if (path == u"/v1/hello") {
        std::optional<NodeJson> answer = _hello(body, address);
        const auto portIt = body.find("port");
        std::optional<qint64> peerPort;
        // A hello without a port is still answered but records no address. One whose port is not
        // an integer gets no answer.
        if (portIt != body.end()) {
            peerPort = SyncNodeJson::integer(*portIt);
            if (!peerPort) co_return std::nullopt;
        }
        const std::optional<QString> dev = SyncNodeJson::text(body, "dev");
        // Only a hello that was answered records an address, so refused ones leave nothing behind.
        if (answer && peerPort && *peerPort > 0 && *peerPort <= 65535 && ipv4 && dev)
            _peerAddr.insert(*dev, {address, quint16(*peerPort)});
        co_return answer;
    }
    if (path == u"/v1/auth") {
        std::optional<NodeJson> answer = _auth(body, address);
        const QString dev = SyncNodeJson::text(body, "dev").value_or(QString());
        const auto recorded = _peerAddr.find(dev);
        std::optional<QPair<QString, quint16>> at;
        if (recorded != _peerAddr.end()) {
            at = *recorded;
            // Taken out whatever the auth's outcome, so an address serves for one auth and a later
            // one needs a new hello.
            _peerAddr.erase(recorded);
        }
        // Not enough by itself: a pending or revoked device also gets a sealed "c", hence the
        // member check below. The answer for too many wrong auths has only "st".
        const bool admitted = answer && answer->contains("c");
        if (at && admitted && _accepted(dev) && onPeerContact) {
            const auto info = _peerInfo.value(dev);
            onPeerContact(dev, at->first, at->second, info.first, info.second);
        }
        co_return answer;
    }
    if (_servesChunks(path)) {
        // Reached through handleRequest, as _handle takes the chunk paths itself. Without a direct
        // way out, the worker only returns the envelope, and its sealed text is put into a JSON
        // object here.
        auto serving = _sealedChunk(path, std::move(body));
        const std::optional<QByteArray> envelope = co_await serving;
        if (!envelope) co_return std::nullopt;
        const QByteArrayView sealed = SyncNodeWire::envelopeSealed(*envelope).value_or(QByteArrayView());
        NodeJson answer = NodeJson::object();
        answer["c"] = std::string(sealed.data(), size_t(sealed.size()));
        co_return answer;
    }
    // Stays null for a path that is none of the three, which then falls through to the checks
    // below.
    Handler handler = nullptr;
    if (path == u"/v1/pull") handler = &SyncNode::_pull;
    if (path == u"/v1/push") handler = &SyncNode::_push;
    if (path == u"/v1/snap") handler = &SyncNode::_snap;
    if (handler) {
        auto serving = _sealed(path, std::move(body), handler);
        co_return co_await serving;
    }
    if (path.startsWith(u"/x1/")) {
        // These requests skip the session step of the sealed ones: the body is passed on as it
        // arrived. An unset handler is answered like an unknown path.
        if (!xidHandler) co_return std::nullopt;
        auto handling = xidHandler(path, std::move(body), remote ? remote->toString() : QString());
        co_return co_await handling;
    }
    co_return std::nullopt;
}

// --- handshake ---------------------------------------------------------------------------------

bool SyncNode::_authsBlocked(const QString& address, bool member) {
    // Entries are appended as they happen, so the expired ones stand at the front and removal can
    // stop at the first that is still inside the window.
    const qint64 since = _now() - kAuthWindowMs;
    while (!_failedAuths.isEmpty() && _failedAuths.first().at <= since) _failedAuths.removeFirst();
    // Failures that name an accepted member are counted apart from all others, so wrong tries
    // under unknown device names do not use up the members' pool. The count per address takes in
    // both pools.
    int inPool = 0, fromAddress = 0;
    for (const FailedAuth& failed : _failedAuths) {
        if (failed.member == member) inPool += 1;
        if (!address.isEmpty() && failed.address == address) fromAddress += 1;
    }
    return inPool >= kMaxFailedAuthsInAll || fromAddress >= kMaxFailedAuths;
}

void SyncNode::_noteFailedAuth(const QString& address, bool member) {
    _failedAuths.append({_now(), address, member});
    // Only the newest of a pool matter once it is full.
    int inPool = 0;
    for (const FailedAuth& failed : _failedAuths) inPool += failed.member == member ? 1 : 0;
    // Removes the oldest of this pool and leaves the other alone. As every call trims, at most one
    // entry goes each time, and the list never holds more than two full pools.
    for (auto it = _failedAuths.begin(); inPool > kMaxFailedAuthsInAll && it != _failedAuths.end();) {
        if (it->member == member) {
            it = _failedAuths.erase(it);
            inPool -= 1;
        } else {
            ++it;
        }
    }
}

std::optional<NodeJson> SyncNode::_hello(const NodeJson& body, const QString& address) {
    const std::optional<QString> peerGid = SyncNodeJson::text(body, "gid");
    const std::optional<QString> dev = SyncNodeJson::text(body, "dev");
    // Refuses another group and also this device's own id, which it would meet when reaching
    // itself over the network.
    if (!peerGid || *peerGid != gid || !dev || *dev == deviceId) return std::nullopt;
    // The fields are read and checked before the key exchange starts, so a malformed hello costs
    // no cryptography and leaves no record.
    const std::optional<QString> nc = SyncNodeJson::text(body, "nc");
    const std::optional<QString> pa = SyncNodeJson::text(body, "pa");
    const std::optional<QString> peerName = SyncNodeJson::optionalText(body, "name");
    const std::optional<QString> plat = SyncNodeJson::optionalText(body, "plat");
    const std::optional<QString> ep = SyncNodeJson::optionalText(body, "ep");
    if (!nc || !pa || !peerName || !plat || !ep) return std::nullopt;

    SyncHandshake exchange = SyncHandshake::server(key);
    if (!exchange.finish(gid, *dev, deviceId, *pa)) return std::nullopt;
    // Names the handshake record and goes back to the peer, whose auth must repeat it to find that
    // record.
    const QString ns = SyncCrypto::randomB64(16);
    const qint64 now = _now();
    // Room is made before the insert, so a flood of hellos pushes out the oldest handshakes
    // instead of growing the map.
    nodeMakeRoom(_handshakes, now, kMaxHandshakes);
    _handshakes.insert(ns, Handshake{*nc, *dev, now + kHandshakeMs, address, exchange});
    // Kept per device, not per handshake: a later hello of the same device replaces name, platform
    // and epoch, and _auth uses the latest.
    _peerInfo.insert(*dev, {*peerName, *plat});
    _peerEpoch.insert(*dev, *ep);

    NodeJson answer = NodeJson::object();
    answer["ep"] = JsonText::str(store->epoch());
    answer["dev"] = JsonText::str(deviceId);
    answer["name"] = JsonText::str(name);
    answer["plat"] = kSyncPlatform;
    answer["ns"] = JsonText::str(ns);
    // The server's confirmation waits for the auth: here it would tell a client whether its
    // guess of the key was right without any auth to count.
    answer["pb"] = JsonText::str(exchange.share());
    return answer;
}

bool SyncNode::_accepted(const QString& device) {
    const std::optional<SyncMember> m = store->member(device);
    return m && m->ok();
}

std::optional<NodeJson> SyncNode::_auth(const NodeJson& body, const QString& address) {
    const std::optional<QString> ns = SyncNodeJson::text(body, "ns");
    const QString dev = SyncNodeJson::text(body, "dev").value_or(QString());
    if (!ns) return std::nullopt;
    const auto found = _handshakes.find(*ns);
    if (found == _handshakes.end()) return std::nullopt;
    // A record is used once, whatever the outcome.
    const Handshake record = *found;
    // Erased before any check, so each further try at the key needs a new hello. The record above
    // is a copy and outlives this.
    _handshakes.erase(found);
    // The device must be the one the hello named, because the key exchange was finished for that
    // id.
    if (record.expires < _now() || record.deviceId != dev) return std::nullopt;
    // Checked before the proof, so a blocked guesser learns nothing from it. The answer says so
    // unsealed: it tells nothing about the key, and a right client must not think its password wrong.
    const bool claimsMember = _accepted(dev);
    if (_authsBlocked(address, claimsMember)) {
        debugLog("LSY", QStringLiteral("auth refused, too many wrong: dev=%1 from=%2").arg(dev, address));
        NodeJson limited = NodeJson::object();
        limited["st"] = kAuthLimited;
        return limited;
    }
    const QString m = SyncNodeJson::optionalText(body, "m").value_or(QString());
    if (!record.exchange.confirms(m)) {
        // Only a wrong proof counts. An unknown or expired handshake returned earlier without
        // adding to the failures.
        _noteFailedAuth(address, claimsMember);
        debugLog("LSY", QStringLiteral("auth refused: dev=%1 from=%2").arg(dev, address));
        return std::nullopt;
    }
    const QByteArray sessionKey = record.exchange.sessionKey();
    const auto info = _peerInfo.value(dev);
    const std::optional<SyncMember> member = store->member(dev);

    QString status;
    // From here on the peer has proved the key, and the status says what it may do. A device that
    // left is treated like a new one; any other known member is either ok or revoked.
    if (!member || member->status == u"left") {
        // A store that is not established admits no new device, with or without approval.
        if (!store->established()) {
            status = QStringLiteral("notready");
        } else if (requireApproval) {
            // A repeated auth keeps the first entry's name and platform, while the callback fires
            // each time.
            if (!pending.contains(dev)) pending.insert(dev, SyncPending{dev, info.first, info.second});
            if (onPending) onPending(pending.value(dev));
            status = QStringLiteral("pending");
        } else {
            store->putMember(dev, info.first, info.second, deviceId, QStringLiteral("ok"));
            status = QStringLiteral("ok");
        }
    } else {
        status = member->ok() ? QStringLiteral("ok") : QStringLiteral("revoked");
    }

    NodeJson payload = NodeJson::object();
    payload["st"] = JsonText::str(status);
    // The server's own proof, held back from the hello until the client's had been checked.
    payload["m"] = JsonText::str(record.exchange.confirmation());
    // Only this status brings a token. A pending device has to authenticate again once it is
    // approved.
    if (status == u"ok") {
        const qint64 now = _now();
        const QString token = SyncCrypto::randomB64(18);
        nodeMakeRoom(_sessions, now, kMaxSessions);
        // Built from the device and the epoch of its latest hello. The session keeps it for _push,
        // which passes it to the store with the position reached.
        const QString cursor = syncCursorKey(dev, _peerEpoch.value(dev));
        _sessions.insert(token, Session{sessionKey, dev, cursor, now + kSessionMs, {}});
        payload["token"] = JsonText::str(token);
        payload["yourSeq"] = store->cursorOf(cursor);
        payload["name"] = JsonText::str(name);
    }
    NodeJson answer = NodeJson::object();
    // The other statuses are sealed as well, so a pending or revoked peer that knows the session
    // key can still read its state.
    answer["c"] = JsonText::str(SyncCrypto::sealNow(sessionKey, payload, authAd(*ns)));
    return answer;
}

void SyncNode::approve(const QString& device) {
    // Also works for a device that is not waiting: name and platform then come from its last
    // hello, as they do when the waiting entry has them empty.
    const std::optional<SyncPending> waiting = pending.contains(device) ? std::optional(pending.take(device)) : std::nullopt;
    const auto info = _peerInfo.value(device);
    const QString n = waiting && !waiting->name.isEmpty() ? waiting->name : info.first;
    const QString p = waiting && !waiting->platform.isEmpty() ? waiting->platform : info.second;
    store->putMember(device, n, p, deviceId, QStringLiteral("ok"));
}

// Takes the request off the list and writes nothing to the store, so the device may ask again.
std::optional<SyncPending> SyncNode::reject(const QString& device) {
    if (!pending.contains(device)) return std::nullopt;
    return pending.take(device);
}

// --- sealed requests ---------------------------------------------------------------------------

QCoro::Task<std::optional<SyncNode::OpenedRequest>> SyncNode::_openSealed(QString path, NodeJson body) {
    const std::optional<QString> token = SyncNodeJson::text(body, "token");
    const std::optional<QString> sealed = SyncNodeJson::text(body, "c");
    const std::optional<qint64> n = SyncNodeJson::integer(body, "n");
    if (!token || !sealed || !n) co_return std::nullopt;
    auto found = _sessions.find(*token);
    // Token, expiry and number are checked before decrypting, so a stale or repeated request costs
    // little.
    if (found == _sessions.end() || found->expires < _now() || !found->counters.fresh(*n)) co_return std::nullopt;
    // Asked of the store on every request, so a revoked member is refused even while its session
    // has time left.
    if (!_accepted(found->deviceId)) co_return std::nullopt;
    // A copy, because the map may change during the wait and the iterator may then no longer be
    // valid.
    const Session session = *found;
    QPointer<SyncNode> self(this);
    auto opening = SyncCrypto::open(session.key, *sealed, requestAd(path, *token, *n));
    NodeJson payload = co_await opening;
    if (!self || !payload.is_object()) co_return std::nullopt;
    // Checked again after the wait: a copy of the same request that arrived meanwhile is refused.
    found = _sessions.find(*token);
    if (found == _sessions.end() || !found->counters.fresh(*n)) co_return std::nullopt;
    // The number is used up only once the payload has opened; otherwise a request with a made-up
    // body could spend the number of a real one.
    found->counters.take(*n);
    co_return OpenedRequest{std::move(payload), session, *token, *n};
}

QCoro::Task<std::optional<NodeJson>> SyncNode::_sealed(QString path, NodeJson body, Handler handler) {
    QPointer<SyncNode> self(this);
    auto opening = _openSealed(path, std::move(body));
    std::optional<OpenedRequest> request = co_await opening;
    if (!self || !request) co_return std::nullopt;
    // The handler returns plain JSON text and knows nothing of the sealing. It gets a copy of the
    // session, so an expiry during its work does not disturb the answer.
    auto handling = (this->*handler)(std::move(request->payload), request->session);
    std::optional<QByteArray> result = co_await handling;
    if (!self || !result) co_return std::nullopt;
    auto sealing =
        SyncCrypto::sealText(request->session.key, std::move(*result), answerAd(path, request->token, request->n));
    const QString answerText = co_await sealing;
    // Needs no test of the node: only locals are used after this wait.
    NodeJson answer = NodeJson::object();
    answer["c"] = JsonText::str(answerText);
    co_return answer;
}

// Asked by both _handle and _dispatch, so a new chunk path has to be added here and in _chunkFile.
bool SyncNode::_servesChunks(const QString& path) { return path == u"/v1/file" || path == u"/v1/snapget"; }

std::optional<QString> SyncNode::_chunkFile(const QString& path, const NodeJson& payload) {
    if (path == u"/v1/file") return store->servePath(JsonText::field(payload, "k"), JsonText::field(payload, "n"));
    QString rel = JsonText::field(payload, "r");
    // Done before the checks, so that "a\..\b" is seen as "a/../b" and refused.
    rel.replace(u'\\', u'/');
    if (rel.startsWith(u'/')) return std::nullopt;
    if (!rel.isEmpty()) {
        // "a/b" passes; "a//b", "a/" and "a/../b" do not. An empty path skips the loop and is left
        // to snapshotFile.
        for (const QString& part : rel.split(u'/'))
            if (part.isEmpty() || part == u"..") return std::nullopt;
    }
    const std::optional<QString> file = snapshotFile ? snapshotFile(JsonText::field(payload, "a"), rel) : std::nullopt;
    // A directory or a path that does not exist becomes a miss, like an unknown snapshot.
    if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
    return file;
}

QCoro::Task<std::optional<QByteArray>> SyncNode::_sealedChunk(QString path, NodeJson body,
                                                               std::shared_ptr<SyncHttpDirect> direct) {
    QPointer<SyncNode> self(this);
    auto opening = _openSealed(path, std::move(body));
    const std::optional<OpenedRequest> request = co_await opening;
    if (!self || !request) co_return std::nullopt;
    const QByteArray key = request->session.key;
    const QByteArray ad = answerAd(path, request->token, request->n);
    const std::optional<QString> file = _chunkFile(path, request->payload);
    // A missing file is a sealed answer of its own and not a refusal, so the peer can tell it from
    // a request that was turned down.
    if (!file) {
        SyncFileChunk miss;
        miss.miss = true;
        co_return SyncNodeWire::sealedEnvelope(key, SyncNodeWire::chunkPayload(miss), ad);
    }
    qint64 offset = 0;
    const auto offIt = request->payload.find("off");
    // An absent or null offset means the start of the file. Any other value that is not an integer
    // refuses the request, as does a negative one.
    if (offIt != request->payload.end() && !offIt->is_null()) {
        const std::optional<qint64> off = SyncNodeJson::integer(*offIt);
        if (!off) co_return std::nullopt;
        offset = *off;
    }
    if (offset < 0) co_return std::nullopt;
    // The worker that sealed the chunk also sends it: the answer goes out with no hand-over back.
    auto serving = runOnSyncWorker<std::optional<QByteArray>, SyncCryptoError>(
        [file = *file, offset, key, ad, direct = std::move(direct)] {
            // Runs on a worker thread, so it works on captured copies and touches nothing of the
            // node, which may be gone by then.
            std::optional<QByteArray> envelope = SyncNodeWire::servedChunk(file, offset, key, ad);
            // Sends what the connection takes at once. The same envelope is still returned,
            // because the server needs it to write the remainder.
            if (envelope && direct) direct->send(200, *envelope);
            return envelope;
        });
    co_return co_await serving;
}

QCoro::Task<std::optional<QByteArray>> SyncNode::_pull(NodeJson payload, Session session) {
    const auto limIt = payload.find("lim");
    qint64 limit = kMaxPage;
    if (limIt != payload.end()) {
        const std::optional<qint64> lim = SyncNodeJson::integer(*limIt);
        if (!lim) co_return std::nullopt;
        limit = *lim;
    }
    // A request for 3 changes gets up to 10, and one for more than the maximum gets the maximum.
    limit = std::clamp<qint64>(limit, 10, kMaxPage);
    std::optional<qint64> since = SyncNodeJson::integer(payload, "since");
    if (!since) co_return std::nullopt;
    // A position beyond the newest change cannot come from this store's present numbering, so the
    // peer starts over: with maxSeq 40, a since of 90 becomes 0 and not an empty page.
    if (*since > 0 && *since > store->maxSeq()) since = 0;
    SyncPageOptions options;
    options.limit = int(limit);
    // Leaves out changes that came from the asking device, so it does not get its own back.
    options.exceptOrigin = session.deviceId;
    options.withSecrets = true;
    const SyncPageText page = store->changesTextSince(std::max<qint64>(*since, 0), options);
    // {"changes": [...], "upto": n, "more": b}, as a document of them would dump.
    std::string answer;
    // The fixed parts take at most 33 bytes, which leaves 15 digits for the number; a longer one
    // only makes the string grow.
    answer.reserve(page.changes.size() + 48);
    answer += "{\"changes\":";
    answer += page.changes;
    answer += ",\"upto\":";
    SyncWireText::appendInt(answer, page.upto);
    answer += page.more ? ",\"more\":true}" : ",\"more\":false}";
    co_return QByteArray(answer.data(), qsizetype(answer.size()));
}

QCoro::Task<std::optional<QByteArray>> SyncNode::_push(NodeJson payload, Session session) {
    const auto changesIt = payload.find("changes");
    const std::optional<qint64> upto = SyncNodeJson::integer(payload, "upto");
    if (changesIt == payload.end() || !changesIt->is_array() || !upto) co_return std::nullopt;
    QList<SyncChange> changes;
    changes.reserve(qsizetype(changesIt->size()));
    // Each change is moved out of the payload, which is not read again afterwards.
    for (NodeJson& c : *changesIt) changes.append(SyncChange::fromJson(std::move(c)));
    // The local share keeps the store alive until the changes are applied, even if the node is
    // deleted during the wait.
    std::shared_ptr<SyncStore> keep = store;
    QPointer<SyncNode> self(this);
    // The peer's new position goes to the store in the same call as its changes. Moved separately,
    // it could run ahead of changes that were not applied and leave them out.
    auto applying = keep->apply(std::move(changes), true, SyncCursorStep{session.cursorKey, *upto});
    const SyncApplyResult result = co_await applying;
    // The store's work is done by now; with the node gone, only the callback and the answer are
    // left out.
    if (!self) co_return std::nullopt;
    if (!result.tables.isEmpty() && onApplied) onApplied(result.tables);
    NodeJson answer = NodeJson::object();
    answer["ok"] = true;
    answer["applied"] = result.applied;
    co_return SyncNodeJson::dump(answer);
}

QCoro::Task<std::optional<QByteArray>> SyncNode::_snap(NodeJson, Session) {
    NodeJson answer = NodeJson::object();
    if (!snapshotManifest) {
        // Not a refusal: the peer receives this as a regular sealed answer.
        answer["err"] = "nosnap";
    } else {
        auto making = snapshotManifest();
        answer = co_await making;
    }
    co_return SyncNodeJson::dump(answer);
}

} // namespace zelvora
