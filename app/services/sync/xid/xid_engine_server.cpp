/*
 * Answers the /x1/ requests that devices of other users send to this one, from a first partner
 * request to the sealed exchange of library rows and files. A hello leaves a pending entry under a
 * fresh server nonce, an auth spends that entry to open a session with a token, and state, pull,
 * push and file requests then run inside the session, each under a counter it has not used. Pull
 * and push move rows only when both sides name the same hash of the active shares. Pending hellos,
 * sessions and request times are members of the engine and are pruned when new ones come in. An
 * empty result means the request is refused without a reason.
 */
#include "models/app_database.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "services/sync/xid/xid_worker.h"
#include "util/base64.h"
#include "util/crypto/crypto.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;
using MaybeJson = std::optional<Json>;

// Fixed labels of three characters, the same on every installation.
constexpr char kHelloLabel[] = "xh|";
// Hello and auth MACs cover the same five fields in the same order under the same key. The label
// alone keeps them apart, so the MAC a hello answer carries does not pass as the proof that auth
// expects.
constexpr char kAuthLabel[] = "xa|";
constexpr char kEndLabel[] = "xe|";
// sizeof counts the closing null, so three characters give 4.
static_assert(sizeof(kHelloLabel) == 4 && sizeof(kAuthLabel) == 4 && sizeof(kEndLabel) == 4);

// Reads an integer member of a request. A missing member, a text such as "5" and a fraction such
// as 5.0 all come back empty, and each caller then either refuses or takes its default.
std::optional<qint64> serverInt(const Json& body, const char* key) {
    const Json* v = JsonText::member(body, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return JsonText::saturatedInt(*v);
}

QString xidMacText(const char* label, const QStringList& fields) {
    return QLatin1String(label) + fields.join(u'|');
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Drops the entry made first while the map is at its cap.
template <typename T> void dropOldest(QHash<QString, T>& map, int cap, qint64 T::*made) {
    // The loop also runs at the cap itself, so the insert that follows leaves at most `cap`
    // entries: with a cap of 3 and three held, one goes. The cap must be above zero, as an empty
    // map has no entry to erase.
    while (map.size() >= cap) {
        auto oldest = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it)
            if ((*it).*made < (*oldest).*made) oldest = it;
        map.erase(oldest);
    }
}

// True for base64 text that decodes without a stray character to exactly the length of an X25519
// key. Its 32 bytes take 44 characters with padding, within the bounds of 40 to 64, which are
// tested first so that a long text is never decoded.
bool isPublicKey(const QString& pub) {
    if (pub.size() < 40 || pub.size() > 64) return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(pub.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == crypto::kX25519Bytes;
}

// The sealed text of the answer to a file request: {"sz":N,"d":"<base64>","eof":B} of the bytes
// from `off`, or {"miss":true} when the file does not open. The reply is written as the JSON writer
// writes that object (base64 holds nothing a JSON text escapes), so its text is neither checked
// nor copied again; read, written and sealed on a worker.
std::string sealedFileReply(const QString& path, qint64 off, qint64 len, const QByteArray& key, const QByteArray& ad) {
    // Chunks are served one after another on the same workers: their room is kept.
    thread_local QByteArray bytes;
    thread_local QByteArray text;
    thread_local QByteArray sealed;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        text = QByteArrayLiteral("{\"miss\":true}");
    } else {
        const qint64 size = f.size();
        // Drops what the previous chunk on this thread left. An offset at or past the end skips
        // the read, so the reply then holds no data and says eof.
        bytes.resize(0);
        if (off < size && f.seek(off)) {
            bytes.resize(len);
            const qint64 got = f.read(bytes.data(), len);
            // A failed read returns -1 and counts as no bytes. With the offset still before the
            // end, the reply is then an empty chunk with eof false.
            bytes.resize(std::max<qint64>(got, 0));
        }
        f.close();
        // For a file of 1000 bytes, 300 bytes from offset 600 end at 900 and eof is false; the
        // next request from 900 gets 100 bytes, reaches 1000 and eof is true.
        const bool eof = off + bytes.size() >= size;
        char number[24];
        const auto written = std::to_chars(number, number + sizeof number, size);
        constexpr QByteArrayView head = "{\"sz\":";
        constexpr QByteArrayView mid = ",\"d\":\"";
        const QByteArrayView tail = eof ? QByteArrayView("\",\"eof\":true}") : QByteArrayView("\",\"eof\":false}");
        const qsizetype numberLength = written.ptr - number;
        const qsizetype encoded = base64::encodedSize(bytes.size());
        // The pieces below are copied through a bare pointer with no bounds check, so this sum
        // must name exactly what is written. Three bytes of a three-byte file give 6 + 1 + 6 + 4 +
        // 13 = 30 characters: {"sz":3,"d":"AQID","eof":true}.
        text.resize(head.size() + numberLength + mid.size() + encoded + tail.size());
        char* o = text.data();
        const auto put = [&o](QByteArrayView piece) {
            std::memcpy(o, piece.data(), size_t(piece.size()));
            o += piece.size();
        };
        put(head);
        put(QByteArrayView(number, numberLength));
        put(mid);
        base64::encodeInto(bytes, o);
        o += encoded;
        put(tail);
    }
    SyncCrypto::sealBytesInto(key, text, ad, sealed);
    std::string out(size_t(base64::encodedSize(sealed.size())), '\0');
    base64::encodeInto(sealed, out.data());
    // Four MiB. A buffer that grew beyond this is given back after its reply, since a thread-local
    // one would otherwise keep that memory as long as its worker thread lives.
    constexpr qsizetype kKeptRoom = qsizetype(4) << 20;
    if (bytes.capacity() > kKeptRoom) bytes = QByteArray();
    if (text.capacity() > kKeptRoom) text = QByteArray();
    if (sealed.capacity() > kKeptRoom) sealed = QByteArray();
    return out;
}

} // namespace

// Milliseconds. Hello and session lifetimes and the request rate are all measured with this, so a
// clock set in _clock moves them together and must count in the same unit.
qint64 XidEngine::_now() const {
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

// Both ends must build this text character for character, so the field order is part of the
// protocol. The two nonces tie a MAC to one hello, the ids and devices to one pair of ends.
QString XidEngine::_helloMacText(const QString& nc, const QString& ns, const QString& clientId,
                                 const QString& clientDev, const QString& serverDev) {
    return xidMacText(kHelloLabel, {nc, ns, clientId, clientDev, serverDev});
}

QString XidEngine::_authMacText(const QString& nc, const QString& ns, const QString& clientId,
                                const QString& clientDev, const QString& serverDev) {
    return xidMacText(kAuthLabel, {nc, ns, clientId, clientDev, serverDev});
}

// No server nonce exists when a partnership has ended, so the client's nonce alone makes the
// answer fresh. The status is covered too: a proof of "removed" does not hold for "declined".
QString XidEngine::_endMacText(const QString& status, const QString& nc, const QString& clientId,
                               const QString& clientDev, const QString& serverDev) {
    return xidMacText(kEndLabel, {nc, status, clientId, clientDev, serverDev});
}

// The associated data of a sealed text, for example x1|/x1/pull|s|TOKEN|7. It ties the text to one
// path, one direction, one session and one counter: 'q' marks the request and 's' the answer, so
// neither opens in the place of the other.
QByteArray XidEngine::_sealAd(const QString& path, char side, const QString& token, qint64 counter) {
    return QByteArray("x1|") + path.toUtf8() + '|' + side + '|' + token.toUtf8() + '|' +
           QByteArray::number(counter);
}

// Names the stored position in one device's journal. The epoch and the share hash are part of the
// name, so a device with a new epoch or a changed set of shares gets a position of its own instead
// of going on from the old one.
QString XidEngine::_ck(const QString& device, const QString& epoch, const QString& hash) {
    return QStringLiteral("x|") + device + u'#' + epoch + u'#' + hash;
}

// Reads the row from the database at each call. Auth and every sealed request ask here, so a
// partnership that has ended stops a session that is still open.
std::optional<XidPartner> XidEngine::_okPartner(const QString& pid) {
    std::optional<XidPartner> row = Xid::partner(*_db, pid);
    if (!row || row->status != u"ok" || row->key.isEmpty()) return std::nullopt;
    return row;
}

// The arguments come by value because the coroutine may still need them after its caller's
// expression is gone. The inner tasks are awaited inside the try, so what they throw is also
// turned into a refusal, the same answer an unknown path gets.
QCoro::Task<MaybeJson> XidEngine::handle(QString path, Json body, QString address) {
    try {
        if (!body.is_object()) co_return std::nullopt;
        if (path == u"/x1/req") co_return _req(body, address);
        if (path == u"/x1/hello") co_return _hello(body);
        if (path == u"/x1/auth") {
            auto authing = _auth(std::move(body));
            co_return co_await authing;
        }
        if (path == u"/x1/state" || path == u"/x1/pull" || path == u"/x1/push" || path == u"/x1/file") {
            auto sealed = _sealed(path, std::move(body));
            co_return co_await sealed;
        }
    } catch (const std::exception&) {
        // A database error or a key that does not decode: refused like any other failed check.
    }
    co_return std::nullopt;
}

// The stored status decides. An accepted partner repeating its key gets the same answer again, a
// request that crosses this user's own completes the link, and a repeated waiting or declined one
// only hears its state. Anything else, such as a declined sender with a new key, goes on to be
// stored as incoming, within the limits below.
MaybeJson XidEngine::_req(const Json& body, const QString& address) {
    if (_str(body, "to") != _myGroupTag) return std::nullopt;
    const QString from = _norm(_str(body, "from"));
    const QString pub = _str(body, "pub");
    if (!SyncCrypto::validId(from) || from == _myId || !isPublicKey(pub)) return std::nullopt;
    const std::optional<XidPartner> row = Xid::partner(*_db, from);
    const QString status = row ? row->status : QString();
    const Json okAnswer = {
        {"st", "ok"}, {"pub", utf8(row ? row->myPub : QString())}, {"name", utf8(_myName)}};
    if (status == u"ok") {
        // Only the pair key changes a partnership: another key waits until this user starts over.
        if (row->theirPub == pub) return okAnswer;
        return Json{{"st", "pending"}};
    }
    if (status == u"requested") {
        // Both users asked each other. This user's key pair has been in the row since its own
        // request, so the pair key can be derived at once, and the answer built above already
        // carries the public half the other side needs.
        _becomeOk(from, _str(body, "fromName"), Xid::pairKey(_myId, from, row->myPriv, row->myPub, pub), pub);
        return okAnswer;
    }
    if (status == u"incoming" && row->theirPub == pub) return Json{{"st", "pending"}};
    if (status == u"declined" && row->theirPub == pub) return Json{{"st", "declined"}};
    // A new row: bounded per sender and in all.
    const qint64 now = _now();
    // Addresses that went quiet are forgotten, so the map stays as small as the last minute.
    if (_requestTimes.size() > kMaxHellos)
        for (auto it = _requestTimes.begin(); it != _requestTimes.end();)
            it = it->isEmpty() || now - it->last() >= 60'000 ? _requestTimes.erase(it) : std::next(it);
    // The lookup makes an empty list for a new address, and a refused request leaves it empty,
    // which is why the sweep above tests isEmpty before it calls last.
    QList<qint64>& times = _requestTimes[address];
    times.erase(std::remove_if(times.begin(), times.end(), [&](qint64 t) { return now - t >= 60'000; }),
                times.end());
    if (times.size() >= kRequestsPerMinute) return std::nullopt;
    // A sender already waiting only has its row replaced, which adds nothing to the count, so the
    // cap does not apply to it.
    if (status != u"incoming" &&
        _db->sql()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM xid_partners WHERE status = 'incoming'"))
                .toLongLong() >= kMaxIncoming)
        return std::nullopt;
    // Counted only after both limits let the request through: refused tries do not lengthen the
    // wait.
    times.append(now);
    // The pair key and the own key pair are written as empty, so nothing of an earlier partnership
    // carries over. Until this user accepts, _okPartner refuses the row for its status and its
    // missing key.
    XidPartnerWrite w;
    w.name = _str(body, "fromName");
    w.status = QStringLiteral("incoming");
    w.key = QString();
    w.myPriv = QString();
    w.myPub = QString();
    w.theirPub = pub;
    Xid::putPartner(*_db, from, w);
    Xid::putEndedKey(from, QString());
    _changed();
    if (onRequest) onRequest(from);
    return Json{{"st", "pending"}};
}

// The MAC in the "ok" answer shows that this device holds the pair key. The caller has proved
// nothing yet: its proof comes with _auth, which finds the entry stored here by `ns`.
MaybeJson XidEngine::_hello(const Json& body) {
    const QString dev = _str(body, "dev");
    if (_str(body, "to") != _myGroupTag || dev.isEmpty() || dev == _deviceId) return std::nullopt;
    const QString from = _norm(_str(body, "from"));
    const QString nc = _str(body, "nc");
    const std::optional<XidPartner> row = Xid::partner(*_db, from);
    if (!row) return Json{{"st", "nolink"}};
    if (row->status == u"ok" && !row->key.isEmpty()) {
        const QByteArray key = QByteArray::fromBase64(row->key.toLatin1());
        const qint64 now = _now();
        for (auto it = _pendingHellos.begin(); it != _pendingHellos.end();)
            it = it->expires < now ? _pendingHellos.erase(it) : std::next(it);
        dropOldest(_pendingHellos, kMaxHellos, &XidPendingHello::made);
        const QString ns = SyncCrypto::randomB64(16);
        _pendingHellos.insert(ns, XidPendingHello{nc, dev, from, _str(body, "ep"), now + kHelloMs, now});
        return Json{{"st", "ok"},
                    {"dev", utf8(_deviceId)},
                    {"name", utf8(_deviceName)},
                    {"plat", utf8(platform())},
                    {"ns", utf8(ns)},
                    {"ep", utf8(_store->epoch())},
                    {"m", utf8(SyncCrypto::mac(key, _helloMacText(nc, ns, from, dev, _deviceId)))}};
    }
    if (row->status == u"removed" || row->status == u"declined") {
        Json out = {{"st", utf8(row->status)}};
        // Without proof the partner's device keeps its row: anyone could claim the end.
        const QString ended = Xid::endedKey(from);
        if (!ended.isEmpty()) {
            out["dev"] = utf8(_deviceId);
            out["m"] = utf8(SyncCrypto::mac(QByteArray::fromBase64(ended.toLatin1()),
                                            _endMacText(row->status, nc, from, dev, _deviceId)));
        }
        return out;
    }
    // What remains is a request not yet accepted, or an accepted row without a key.
    return Json{{"st", "pending"}};
}

QCoro::Task<MaybeJson> XidEngine::_auth(Json body) {
    const QString ns = _str(body, "ns");
    const auto it = _pendingHellos.constFind(ns);
    if (it == _pendingHellos.constEnd()) co_return std::nullopt;
    // One try per hello, whatever its outcome.
    const XidPendingHello hello = *it;
    _pendingHellos.remove(ns);
    // The token of a hello belongs to the device that said it; another device has to start with a
    // hello of its own.
    if (hello.device != _str(body, "dev")) co_return std::nullopt;
    const std::optional<XidPartner> row = _okPartner(hello.partner);
    if (!row) co_return std::nullopt;
    const QByteArray key = QByteArray::fromBase64(row->key.toLatin1());
    // Built from what the hello stored, not from the fields of this request, so the proof must
    // match the partner, device and nonce seen then.
    const QString expected =
        SyncCrypto::mac(key, _authMacText(hello.clientNonce, ns, hello.partner, hello.device, _deviceId));
    if (!SyncCrypto::sameMac(expected, _str(body, "m"))) co_return std::nullopt;
    const qint64 now = _now();
    for (auto s = _sessions.begin(); s != _sessions.end();)
        s = s->expires < now ? _sessions.erase(s) : std::next(s);
    dropOldest(_sessions, kMaxSessions, &XidSession::opened);
    XidSession session;
    // Both nonces go into the key, so two sessions of the same pair of devices do not share one.
    session.sessionKey = SyncCrypto::sessionKey(key, hello.clientNonce, ns);
    session.device = hello.device;
    session.partner = hello.partner;
    session.epoch = hello.epoch;
    session.expires = now + kSessionMs;
    session.opened = now;
    const QString token = SyncCrypto::randomB64(18);
    _sessions.insert(token, session);
    // The token travels sealed, so reading it takes the pair key. Neither token nor counter is
    // known to the client yet, so the server nonce stands in the associated data instead.
    auto sealing = SyncCrypto::seal(session.sessionKey, Json{{"st", "ok"}, {"token", utf8(token)}},
                                    QByteArray("x1|/x1/auth|s|") + ns.toUtf8());
    const QString c = co_await sealing;
    co_return Json{{"c", utf8(c)}};
}

QCoro::Task<MaybeJson> XidEngine::_sealed(QString path, Json body) {
    const QString token = _str(body, "token");
    const std::optional<qint64> counter = serverInt(body, "n");
    auto found = _sessions.constFind(token);
    if (found == _sessions.constEnd() || !counter) co_return std::nullopt;
    // A used counter or an ended session is refused here, before any work goes into opening the
    // text.
    if (_now() > found->expires || !found->counters.fresh(*counter)) co_return std::nullopt;
    if (!_okPartner(found->partner)) co_return std::nullopt;
    // A copy, because other requests may add or erase sessions while this one is suspended, which
    // would leave the iterator dangling.
    const XidSession session = *found;
    Json request;
    try {
        auto opening =
            SyncCrypto::open(session.sessionKey, _str(body, "c"), _sealAd(path, 'q', token, *counter));
        request = co_await opening;
    } catch (const SyncCryptoError&) {
        co_return std::nullopt;
    }
    if (!request.is_object()) co_return std::nullopt;
    // Taken only once the request proved itself, so a forged one cannot burn counters.
    found = _sessions.constFind(token);
    // Tested again after the wait: two requests with the same counter can both pass the first test
    // while their texts are being opened, and only the one that gets here first may go on. The
    // session itself may be gone by now.
    if (found == _sessions.constEnd() || !found->counters.fresh(*counter)) co_return std::nullopt;
    _sessions[token].counters.take(*counter);
    const QByteArray answerAd = _sealAd(path, 's', token, *counter);
    if (path == u"/x1/file") {
        // A file the partner may not have falls through to the "miss" reply at the end, the same
        // content as for a file that does not open.
        const std::optional<QString> file = _filePath(session, request);
        if (file) {
            const qint64 off = std::max<qint64>(0, serverInt(request, "off").value_or(0));
            // A missing length asks for the largest chunk; others are brought into the range, so
            // the buffer on the worker stays bounded. A negative offset has become 0 above.
            const qint64 len = std::clamp(serverInt(request, "len").value_or(kMaxChunk), kMinChunk, kMaxChunk);
            auto serving = xidOnWorker<std::string>([file = *file, off, len, key = session.sessionKey, answerAd] {
                return sealedFileReply(file, off, len, key, answerAd);
            });
            std::string c = co_await serving;
            co_return Json{{"c", std::move(c)}};
        }
    }
    if (path == u"/x1/pull") {
        auto pulling = _pull(session, std::move(request), answerAd);
        std::string c = co_await pulling;
        co_return Json{{"c", std::move(c)}};
    }
    MaybeJson reply;
    if (path == u"/x1/state")
        reply = _state(session, request);
    else if (path == u"/x1/push") {
        auto pushing = _push(session, std::move(request));
        reply = co_await pushing;
    } else
        reply = Json{{"miss", true}};
    // State and push give no reply when a list is over its limit. The counter stays taken, so a
    // retry needs a new one.
    if (!reply) co_return std::nullopt;
    auto sealing = SyncCrypto::sealUtf8(session.sessionKey, std::move(*reply), answerAd);
    std::string c = co_await sealing;
    co_return Json{{"c", std::move(c)}};
}

// The partner's shares are merged first, so the context, the hash and the rows sent back already
// reflect them. `yourSeq` tells the caller how far its pushes were taken in, under the name _push
// stores; it is 0 while no share is active.
MaybeJson XidEngine::_state(const XidSession& session, const Json& body) {
    const Json* shares = JsonText::member(body, "shares");
    if (shares && shares->is_array() && shares->size() > size_t(kMaxStateRows)) return std::nullopt;
    _mergeShares(session.partner, shares ? *shares : Json::array());
    const XidCtx ctx = _ctx(session.partner);
    const qint64 yourSeq =
        ctx.shareHash.isEmpty() ? 0 : _store->cursorOf(_ck(session.device, session.epoch, ctx.shareHash));
    return Json{{"shares", _shareRows(Xid::shares(*_db, session.partner))},
                {"yourSeq", yourSeq},
                {"name", utf8(_myName)}};
}

QCoro::Task<std::string> XidEngine::_pull(XidSession session, Json body, QByteArray answerAd) {
    XidCtx ctx = _ctx(session.partner);
    const qint64 since = std::max<qint64>(0, serverInt(body, "since").value_or(0));
    // The two sides differ on the active shares, so no rows go out. `upto` repeats the caller's
    // own `since`: asked from 40, the answer says 40 and the caller skips nothing.
    if (ctx.shareHash.isEmpty() || ctx.shareHash != _str(body, "h")) {
        auto sealing = SyncCrypto::sealUtf8(
            session.sessionKey, Json{{"changes", Json::array()}, {"upto", since}, {"more", false}, {"stale", true}},
            std::move(answerAd));
        co_return co_await sealing;
    }
    // A request for 5 reads 10, one for 1000 reads 300, and one without a limit reads 300.
    const int lim = int(std::clamp<qint64>(serverInt(body, "lim").value_or(300), 10, 300));
    // Reading a page passes over up to `lim` journal entries and their rows: the serving device's
    // UI thread does none of it. The worker holds the store and a copy of the context, not the engine.
    auto serving = xidOnWorker<std::string>(
        [store = _store, myId = _myId, ctx = std::move(ctx), since, lim, key = session.sessionKey,
         ad = std::move(answerAd)] {
            XidChangePage page = _changesOf(*store, myId, ctx, since, lim);
            // An object keeps its members in a vector whose growth copies them, the page's changes
            // with them: room for all three first.
            Json out = Json::object();
            out.get_ref<Json::object_t&>().reserve(3);
            out["changes"] = std::move(page.changes);
            out["upto"] = page.upto;
            out["more"] = page.more;
            const std::string text = JsonWriter::compact(out);
            const QByteArray sealed = SyncCrypto::sealBytesNow(key, QByteArrayView(text.data(), qsizetype(text.size())), ad);
            std::string c(size_t(base64::encodedSize(sealed.size())), '\0');
            base64::encodeInto(sealed, c.data());
            return c;
        });
    co_return co_await serving;
}

// Too many changes are refused outright, while a differing share hash is answered as stale so that
// the caller can tell the two apart. No row is applied in either case.
QCoro::Task<MaybeJson> XidEngine::_push(XidSession session, Json body) {
    const Json* changes = JsonText::member(body, "changes");
    if (changes && changes->is_array() && changes->size() > size_t(kMaxPushChanges)) co_return std::nullopt;
    const XidCtx ctx = _ctx(session.partner);
    if (ctx.shareHash.isEmpty() || ctx.shareHash != _str(body, "h"))
        co_return Json{{"ok", false}, {"stale", true}};
    // The new position is handed over together with the rows, and _applyIncoming stores it even
    // when it keeps none of them, so refused rows are not sent again and again. Without a positive
    // `upto` the stored position stays as it is.
    std::optional<SyncCursorStep> step;
    if (const std::optional<qint64> upto = serverInt(body, "upto"); upto && *upto > 0)
        step = SyncCursorStep{_ck(session.device, session.epoch, ctx.shareHash), *upto};
    auto applying = _applyIncoming(ctx, changes ? *changes : Json::array(), std::move(step));
    const int applied = co_await applying;
    co_return Json{{"ok", true}, {"applied", applied}};
}

// Finds the share a file belongs to by its name alone, then asks the store for the path. The
// context is built anew for each chunk, so a share that ends during a download stops the chunks
// that follow.
std::optional<QString> XidEngine::_filePath(const XidSession& session, const Json& body) {
    const QString name = _str(body, "n");
    const QString kind = _str(body, "k");
    if (!syncSafeFileName(name)) return std::nullopt;
    const XidCtx ctx = _ctx(session.partner);
    std::optional<QString> share;
    // A package is named after its book: taking the 7 characters of ".qrvpkg" off "abc.qrvpkg"
    // leaves the uid "abc". Other files are looked up by name in the tree, which gives their uid.
    if (kind == u"kqz_pkgs" && name.endsWith(u".qrvpkg"))
        share = ctx.shareOfBook(name.chopped(7));
    else if (kind == u"kqz_files" && ctx.tree.fileByName.contains(name))
        share = ctx.shareOfFile(ctx.tree.fileByName.value(name));
    else
        return std::nullopt;
    // Only the owner serves files: what came from the partner goes back to no one.
    if (!share || !ctx.shares.value(*share)) return std::nullopt;
    return _store->servePath(kind, name);
}

} // namespace zelvora
