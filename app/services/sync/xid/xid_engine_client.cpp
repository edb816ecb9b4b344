// The client half of the "/x1/" exchange: request, handshake, share rows, pull, files, push.
#include "models/app_database.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_chunk_fetch.h"
#include "services/sync/xid/xid_engine.h"
#include "services/sync/xid/xid_worker.h"
#include "util/base64.h"
#include "util/crypto/crypto.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/whole_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHostAddress>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A partner's answer that breaks the protocol: the exchange ends as an error with this text.
struct XidBadAnswer : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::optional<qint64> clientInt(const Json& body, const char* key) {
    const Json* v = JsonText::member(body, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return JsonText::saturatedInt(*v);
}

bool clientFlag(const Json& body, const char* key) {
    const Json* v = JsonText::member(body, key);
    return v && v->is_boolean() && v->get<bool>();
}

XidResult resultOf(const QString& status) {
    XidResult r;
    r.status = status;
    return r;
}

// Words as plain literals: QStringLiteral inside a co_return trips g++ 12.
XidResult resultOf(const char* status, const char* detail = nullptr) {
    XidResult r = resultOf(QString::fromLatin1(status));
    if (detail) r.detail = QString::fromLatin1(detail);
    return r;
}

std::string xutf8(const QString& s) {
    return s.toStdString();
}

// The JSON value sealed in a partner's answer; throws SyncCryptoError when it does not open or
// is no JSON.
Json openedReply(const QByteArray& key, const std::string& sealed, const QByteArray& ad) {
    JsonReader::Result read = JsonReader::read(
        SyncCrypto::openTextNow(key, QByteArrayView(sealed.data(), qsizetype(sealed.size())), ad), JsonReader::Limits{});
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    return std::move(read.value);
}

// A link at a download's path is removed, so no write goes through it to another place.
void dropLink(const QString& path) {
    if (QFileInfo(path).isSymLink()) QFile::remove(path);
}

// The answer, or none when the partner answered with an HTTP status other than 200; a broken
// connection reaches the caller.
QCoro::Task<std::optional<Json>> plainPost(XidPost post, QString path, Json body) {
    try {
        auto posting = post(std::move(path), std::move(body));
        co_return co_await posting;
    } catch (const SyncHttpFailure& e) {
        if (e.status > 0) co_return std::nullopt;
        throw;
    }
}

// A sealed reply's text as it came, with the context it opens under.
struct XidSealedAnswer {
    std::string text;
    QByteArray ad;
};
using XidSealedPost = std::function<QCoro::Task<XidSealedAnswer>(QString path, Json body)>;

// Whether `text` at `at` starts with `word`; `at` passes it.
bool takeWord(QByteArrayView text, qsizetype& at, QByteArrayView word) {
    if (text.size() - at < word.size() || text.sliced(at, word.size()) != word) return false;
    at += word.size();
    return true;
}

// The chunk of a file answer written exactly as a partner writes it, {"sz":N,"d":"<base64>","eof":B},
// read in place: "d" is decoded straight from the text, and base64 that decodes holds only
// characters that are UTF-8 and JSON as they stand, so the JSON reader would give the same chunk.
// None for any other text (escapes, white space, other numbers), for the JSON reader to judge.
std::optional<XidChunk> quickChunk(QByteArrayView text) {
    qsizetype at = 0;
    if (!takeWord(text, at, "{\"sz\":")) return std::nullopt;
    // A whole count as JSON writes it, short enough to be exact: none with a leading zero.
    const qsizetype digitsAt = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    const qsizetype digits = at - digitsAt;
    if (digits == 0 || digits > 18 || (digits > 1 && text[digitsAt] == '0')) return std::nullopt;
    qint64 size = 0;
    for (qsizetype i = digitsAt; i < at; ++i) size = size * 10 + (text[i] - '0');
    if (!takeWord(text, at, ",\"d\":\"")) return std::nullopt;
    constexpr QByteArrayView endTrue = "\",\"eof\":true}";
    constexpr QByteArrayView endFalse = "\",\"eof\":false}";
    bool eof = false;
    qsizetype dataEnd = 0;
    if (text.endsWith(endTrue)) {
        eof = true;
        dataEnd = text.size() - endTrue.size();
    } else if (text.endsWith(endFalse)) {
        dataEnd = text.size() - endFalse.size();
    } else {
        return std::nullopt;
    }
    if (dataEnd < at) return std::nullopt;
    // What does not decode may be base64 behind escapes, or another JSON text that ends alike.
    QByteArray bytes;
    if (!base64::decodeInto(text.sliced(at, dataEnd - at), bytes)) return std::nullopt;
    XidChunk c;
    c.hasSize = true;
    if (size <= XidEngine::kMaxFileBytes) c.size = size;
    c.bytes = std::move(bytes);
    c.eof = eof;
    return c;
}

} // namespace

XidChunk XidEngine::_chunkOfText(const QByteArray& text) {
    if (std::optional<XidChunk> quick = quickChunk(text)) return std::move(*quick);
    JsonReader::Result read = JsonReader::read(text, JsonReader::Limits{});
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    if (!read.value.is_object()) throw XidBadAnswer("sealed answer is not an object");
    return _chunkOf(read.value);
}

XidChunkPost XidEngine::_chunksOver(XidPost sealed) {
    return [sealed = std::move(sealed)](Json body) -> QCoro::Task<XidChunk> {
        auto posting = sealed(QStringLiteral("/x1/file"), std::move(body));
        Json reply = co_await posting;
        auto reading = xidOnWorker<XidChunk>([reply = std::move(reply)] { return _chunkOf(reply); });
        co_return co_await reading;
    };
}

QCoro::Task<XidResult> XidEngine::syncVia(XidPost post, QString partner, XidSyncOptions options) {
    const QString pid = _norm(partner);
    XidResult result;
    try {
        std::optional<XidPartner> row = Xid::partner(*_db, pid);
        if (!row) co_return resultOf("nolink");
        const QString partnerTag = SyncCrypto::groupTag(pid);
        if (row->status == u"requested") {
            const Json req = {{"v", 1},
                              {"to", xutf8(partnerTag)},
                              {"from", xutf8(_myId)},
                              {"fromName", xutf8(_myName)},
                              {"dev", xutf8(_deviceId)},
                              {"name", xutf8(_deviceName)},
                              {"plat", xutf8(platform())},
                              {"pub", xutf8(row->myPub)}};
            auto requesting = plainPost(post, QStringLiteral("/x1/req"), req);
            const std::optional<Json> answer = co_await requesting;
            if (!answer) co_return resultOf("error", "req");
            const QString st = _str(*answer, "st");
            if (st == u"declined") {
                XidPartnerWrite w;
                w.status = QStringLiteral("declined");
                w.myPriv = QString();
                Xid::putPartner(*_db, pid, w);
                _changed();
                co_return resultOf(st);
            }
            if (st != u"ok") co_return resultOf("pending");
            const QString theirPub = _str(*answer, "pub");
            QString key;
            try {
                key = Xid::pairKey(_myId, pid, row->myPriv, row->myPub, theirPub);
            } catch (const crypto::CryptoError&) {
                // A key that gives no secret is no answer: the request stays as it was.
                co_return resultOf("badkey");
            }
            _becomeOk(pid, _str(*answer, "name"), key, theirPub);
            row = Xid::partner(*_db, pid);
            if (!row) co_return resultOf("nolink");
        }
        if (row->status == u"incoming") co_return resultOf("pending");
        if (row->status != u"ok") co_return resultOf(row->status);
        if (row->key.isEmpty()) co_return resultOf("pending");
        const QByteArray pairKey = QByteArray::fromBase64(row->key.toLatin1());

        // Handshake.
        const QString nc = SyncCrypto::randomB64(16);
        const Json hello = {{"v", 1},
                            {"to", xutf8(partnerTag)},
                            {"from", xutf8(_myId)},
                            {"dev", xutf8(_deviceId)},
                            {"name", xutf8(_deviceName)},
                            {"plat", xutf8(platform())},
                            {"nc", xutf8(nc)},
                            {"ep", xutf8(_store->epoch())}};
        auto greeting = plainPost(post, QStringLiteral("/x1/hello"), hello);
        const std::optional<Json> greeted = co_await greeting;
        if (!greeted) co_return resultOf("error", "hello");
        const Json& answer = *greeted;
        const QString st = _str(answer, "st");
        if (st != u"ok") {
            if (st == u"removed" || st == u"declined") {
                // Only the holder of the pair key can end the partnership: an unproven end is
                // treated as a partner that is not ready yet.
                const QString proof = SyncCrypto::mac(
                    pairKey, _endMacText(st, nc, _myId, _deviceId, _str(answer, "dev")));
                if (!SyncCrypto::sameMac(proof, _str(answer, "m"))) co_return resultOf("pending");
                Xid::putEndedKey(pid, row->key);
                XidPartnerWrite w;
                w.status = QStringLiteral("removed");
                w.key = QString();
                Xid::putPartner(*_db, pid, w);
                _changed();
                co_return resultOf(st);
            }
            if (st == u"nolink" || st == u"pending") co_return resultOf(st);
            co_return resultOf("error", "hello");
        }
        const QString serverDev = _str(answer, "dev");
        const QString ns = _str(answer, "ns");
        const QString serverEpoch = _str(answer, "ep");
        result.peerName = Xid::plainText(_str(answer, "name"));
        const QString helloMac = SyncCrypto::mac(pairKey, _helloMacText(nc, ns, _myId, _deviceId, serverDev));
        if (serverDev.isEmpty() || ns.isEmpty() || !SyncCrypto::sameMac(helloMac, _str(answer, "m"))) {
            XidResult bad = resultOf(QStringLiteral("badkey"));
            bad.peerName = result.peerName;
            co_return bad;
        }
        const Json auth = {{"dev", xutf8(_deviceId)},
                           {"ns", xutf8(ns)},
                           {"m", xutf8(SyncCrypto::mac(pairKey, _authMacText(nc, ns, _myId, _deviceId, serverDev)))}};
        const QByteArray sessionKey = SyncCrypto::sessionKey(pairKey, nc, ns);
        QString token;
        {
            auto authing = plainPost(post, QStringLiteral("/x1/auth"), auth);
            const std::optional<Json> authed = co_await authing;
            if (!authed) co_return resultOf("badkey");
            const Json& authAnswer = *authed;
            Json opened;
            try {
                auto opening =
                    SyncCrypto::open(sessionKey, _str(authAnswer, "c"), QByteArray("x1|/x1/auth|s|") + ns.toUtf8());
                opened = co_await opening;
            } catch (const SyncCryptoError&) {
                co_return resultOf("badkey");
            }
            const QString authSt = _str(opened, "st");
            if (authSt != u"ok") co_return authSt.isEmpty() ? resultOf("badkey") : resultOf(authSt);
            token = _str(opened, "token");
        }

        // Every later request is sealed and numbered; the answer is bound to the same number.
        auto counter = std::make_shared<qint64>(0);
        const XidSealedPost sealedRaw = [post, sessionKey, token, counter](QString path, Json body) -> QCoro::Task<XidSealedAnswer> {
            const qint64 n = ++*counter;
            auto sealing = SyncCrypto::seal(sessionKey, std::move(body), _sealAd(path, 'q', token, n));
            const QString c = co_await sealing;
            auto posting = post(path, Json{{"token", xutf8(token)}, {"n", n}, {"c", xutf8(c)}});
            Json answer = co_await posting;
            const Json* sealedReply = JsonText::member(answer, "c");
            if (!sealedReply || !sealedReply->is_string()) throw XidBadAnswer("answer without a sealed reply");
            // Moved on, not copied: a file chunk's answer is most of a megabyte.
            co_return XidSealedAnswer{std::move(answer["c"].get_ref<std::string&>()), _sealAd(path, 's', token, n)};
        };
        XidPost sealed = [sealedRaw, sessionKey](QString path, Json body) -> QCoro::Task<Json> {
            auto posting = sealedRaw(std::move(path), std::move(body));
            XidSealedAnswer answer = co_await posting;
            std::string sealedText = std::move(answer.text);
            QByteArray ad = std::move(answer.ad);
            Json reply;
            if (qsizetype(sealedText.size()) <= SyncCrypto::kInlineLimit) {
                reply = openedReply(sessionKey, sealedText, ad);
            } else {
                auto opening = xidOnWorker<Json>([sessionKey, text = std::move(sealedText), ad = std::move(ad)] {
                    return openedReply(sessionKey, text, ad);
                });
                reply = co_await opening;
            }
            if (!reply.is_object()) throw XidBadAnswer("sealed answer is not an object");
            co_return reply;
        };

        // Share rows both ways.
        Json state;
        {
            auto posting = sealed(QStringLiteral("/x1/state"), Json{{"shares", _shareRows(Xid::shares(*_db, pid))}});
            state = co_await posting;
        }
        if (const Json* rows = JsonText::member(state, "shares")) {
            if (rows->is_array() && rows->size() > size_t(kMaxStateRows)) throw XidBadAnswer("too many share rows");
            _mergeShares(pid, *rows);
        }
        const QString theirName = Xid::plainText(_str(state, "name"));
        if (!theirName.isEmpty()) {
            const std::optional<XidPartner> now = Xid::partner(*_db, pid);
            if (now && now->name != theirName) {
                XidPartnerWrite w;
                w.name = theirName;
                Xid::putPartner(*_db, pid, w);
                _changed();
            }
        }

        const XidCtx ctx = _ctx(pid);
        if (ctx.shareHash.isEmpty()) {
            result.status = QStringLiteral("ok");
            co_return result;
        }

        // Pull, page by page; the cursor moves with each applied page. The next page is asked for
        // while this one is applied (still one request out at a time). Most of a library lies
        // outside the shares, so most pages may bring nothing: their cursor is written with the
        // next page applied, or once as the pull ends, not with a commit of its own for each.
        const QString ck = _ck(serverDev, serverEpoch, ctx.shareHash);
        qint64 since = _store->cursorOf(ck);
        const auto askPull = [&sealed, &options, hash = xutf8(ctx.shareHash)](qint64 from) {
            return sealed(QStringLiteral("/x1/pull"), Json{{"since", from}, {"lim", options.pageSize}, {"h", hash}});
        };
        std::optional<QCoro::Task<Json>> next(askPull(since));
        std::optional<SyncCursorStep> unwritten;
        bool stale = false;
        std::exception_ptr failed;
        try {
            while (next) {
                QCoro::Task<Json> asking = std::move(*next);
                next.reset();
                Json page = co_await asking;
                if (clientFlag(page, "stale")) {
                    stale = true;
                    break;
                }
                Json changes = Json::array();
                if (const auto it = page.find("changes"); it != page.end() && it->is_array()) {
                    if (it->size() > size_t(kMaxPullChanges)) throw XidBadAnswer("pull page too large");
                    // Moved, not copied: the page is read no further than its counters.
                    changes = std::move(*it);
                }
                const std::optional<qint64> upto = clientInt(page, "upto");
                std::optional<SyncCursorStep> step;
                if (upto && *upto > since) step = SyncCursorStep{ck, *upto};
                // A page that moves no further cannot be followed by another.
                const bool more = upto && clientFlag(page, "more") && *upto > since;
                if (upto) since = std::max(since, *upto);
                if (more) next.emplace(askPull(since));
                if (changes.empty()) {
                    if (step) unwritten = std::move(step);
                    continue;
                }
                if (step)
                    unwritten.reset();
                else
                    step = std::exchange(unwritten, std::nullopt);
                auto applying = _applyIncoming(ctx, std::move(changes), std::move(step));
                result.pulled += co_await applying;
            }
        } catch (...) {
            failed = std::current_exception();
        }
        // A request still out uses this exchange's session: it ends before the exchange does.
        if (next) {
            try {
                co_await *next;
            } catch (...) {
            }
            next.reset();
        }
        // The pages looked at before a failure stay looked at, as when each was written.
        if (unwritten) {
            try {
                _store->setCursor(unwritten->peer, unwritten->seq);
            } catch (...) {
                if (!failed) throw;
            }
        }
        if (failed) std::rethrow_exception(failed);
        if (stale) {
            result.status = QStringLiteral("ok");
            co_return result;
        }

        if (!options.skipFiles) {
            // A chunk's answer is opened and read on one worker, its text never made a JSON value.
            const XidChunkPost chunks = [sealedRaw, sessionKey](Json body) -> QCoro::Task<XidChunk> {
                auto posting = sealedRaw(QStringLiteral("/x1/file"), std::move(body));
                XidSealedAnswer answer = co_await posting;
                auto reading = xidOnWorker<XidChunk>([sessionKey, answer = std::move(answer)] {
                    thread_local QByteArray text;
                    SyncCrypto::openTextInto(
                        sessionKey, QByteArrayView(answer.text.data(), qsizetype(answer.text.size())), answer.ad, text);
                    XidChunk c = _chunkOfText(text);
                    if (text.capacity() > (qsizetype(4) << 20)) text = QByteArray();
                    return c;
                });
                co_return co_await reading;
            };
            std::optional<XidLanFetch> lan;
            if (options.lan) lan = XidLanFetch{*options.lan, token, sessionKey, counter};
            auto fetching = _fetchPkgs(_ctx(pid), chunks, options.fileBudgetMs, options.fileChunk, std::move(lan));
            result.files = co_await fetching;
            if (result.files > 0 && onApplied) onApplied({QStringLiteral("kqz_books"), QStringLiteral("_files")});
        }

        // Push from where the partner stands. A page with nothing to send goes with the next one
        // that has some, or with the last: one push then moves the partner past all of them.
        qint64 told = std::max<qint64>(0, clientInt(state, "yourSeq").value_or(0));
        qint64 start = told;
        for (;;) {
            // Read on a worker: a page passes over up to a page of journal entries and their rows.
            auto reading = xidOnWorker<XidChangePage>(
                [store = _store, myId = _myId, ctx, start, size = options.pageSize] {
                    return _changesOf(*store, myId, ctx, start, size);
                });
            XidChangePage page = co_await reading;
            const bool more = page.more && page.upto > start;
            if (page.changes.empty() && more) {
                start = page.upto;
                continue;
            }
            if (page.upto == told) break;
            const int count = int(page.changes.size());
            // Room for the members first: growing the object would copy the changes.
            Json push = Json::object();
            push.get_ref<Json::object_t&>().reserve(3);
            push["changes"] = std::move(page.changes);
            push["upto"] = page.upto;
            push["h"] = xutf8(ctx.shareHash);
            auto posting = sealed(QStringLiteral("/x1/push"), std::move(push));
            const Json answer = co_await posting;
            if (clientFlag(answer, "stale")) break;
            result.pushed += count;
            told = page.upto;
            if (!more) break;
            start = page.upto;
        }
        result.status = QStringLiteral("ok");
        co_return result;
    } catch (const SyncTimeout&) {
        result.status = QStringLiteral("error");
        result.detail = QStringLiteral("timeout");
    } catch (const std::exception& e) {
        result.status = QStringLiteral("error");
        result.detail = QString::fromUtf8(e.what());
    }
    co_return result;
}

void XidEngine::cancelLanFetches() {
    for (const std::weak_ptr<XidChunkFetch>& weak : std::exchange(_lanFetches, {}))
        if (const std::shared_ptr<XidChunkFetch> fetch = weak.lock()) fetch->cancel();
}

XidChunk XidEngine::_chunkOf(const Json& reply) {
    XidChunk c;
    c.miss = clientFlag(reply, "miss");
    if (c.miss) return c;
    if (const Json* sz = JsonText::member(reply, "sz")) {
        c.hasSize = true;
        const std::optional<qint64> s = clientInt(reply, "sz");
        if (sz->is_number_integer() && s && *s >= 0 && *s <= XidEngine::kMaxFileBytes) c.size = s;
    }
    const Json* d = JsonText::member(reply, "d");
    const std::string& dText = d && d->is_string() ? d->get_ref<const std::string&>() : std::string();
    c.bytes = base64::decode(QByteArrayView(dText.data(), qsizetype(dText.size())));
    c.eof = clientFlag(reply, "eof");
    return c;
}

namespace {

struct XidAsked {
    qint64 offset = 0;
    QCoro::Task<XidChunk> answer;
    // Another request was out while this one was.
    bool beside = false;
};

// Waits for every request still out, whatever became of them.
QCoro::Task<> settle(std::deque<XidAsked>& out) {
    while (!out.empty()) {
        XidAsked a = std::move(out.front());
        out.pop_front();
        try {
            co_await a.answer;
        } catch (...) {
        }
    }
}

} // namespace

QCoro::Task<int> XidEngine::_fetchPkgs(XidCtx ctx, XidChunkPost ask, std::optional<qint64> budgetMs,
                                       std::optional<qint64> chunk, std::optional<XidLanFetch> lan) {
    QElapsedTimer watch;
    watch.start();
    // One answer always comes within the budget: on a slow or busy machine, a budget spent before
    // the first request would leave every download where it stood at every exchange.
    bool answered = false;
    const auto overBudget = [&] { return answered && budgetMs && watch.elapsed() >= *budgetMs; };
    const qint64 asked = std::clamp(chunk.value_or(kMaxChunk), kMinChunk, kMaxChunk);
    // Falls to one once the partner refuses a request that another overtook.
    int window = kXidFileWindow;
    int done = 0;
    const QList<QVariantMap> wanted = _store->_q(QStringLiteral(
        "SELECT kind, name FROM sync_files_missing WHERE kind IN ('kqz_pkgs', 'kqz_files') ORDER BY rowid"));
    for (const QVariantMap& entry : wanted) {
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (!syncSafeFileName(name)) continue;
        QString itemUid;
        std::optional<QString> itemFolder;
        if (kind == u"kqz_pkgs") {
            if (!name.endsWith(u".qrvpkg")) continue;
            itemUid = name.chopped(7);
            if (const auto f = ctx.tree.bookFolder.constFind(itemUid); f != ctx.tree.bookFolder.cend()) itemFolder = *f;
        } else {
            const auto f = ctx.tree.fileByName.constFind(name);
            if (f == ctx.tree.fileByName.cend()) continue;
            itemUid = *f;
            if (const auto g = ctx.tree.fileFolder.constFind(itemUid); g != ctx.tree.fileFolder.cend()) itemFolder = *g;
        }
        std::optional<QString> share;
        if (ctx.shares.contains(itemUid))
            share = itemUid;
        else if (itemFolder)
            share = ctx.shareOfFolder(*itemFolder);
        // Only what this partner owns comes from it.
        if (!share || ctx.shares.value(*share)) continue;
        const std::optional<QString> dir = _store->folderFor(kind);
        if (!dir) continue;
        if (overBudget()) break;
        QDir().mkpath(*dir);
        const QString finalPath = QDir(*dir).filePath(name);
        const QString partPath = finalPath + QStringLiteral(".xpart");
        dropLink(partPath);
        dropLink(finalPath);
        QFile part(partPath);
        qint64 offset = part.exists() ? part.size() : 0;
        if (!part.open(QIODevice::Append)) continue;
        std::optional<qint64> size;
        bool ended = false;
        bool refused = false;
        if (lan && QHostAddress(lan->at.host).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol) {
            XidChunkFetchPlan plan;
            plan.host = lan->at.host;
            plan.port = lan->at.port;
            plan.connectMs = lan->at.timing.connectMs;
            plan.responseMs = lan->at.timing.responseMs;
            plan.bodyMs = lan->at.timing.bodyMs;
            plan.token = lan->token;
            plan.sessionKey = lan->sessionKey;
            plan.firstN = *lan->counter + 1;
            plan.kind = kind;
            plan.name = name;
            plan.offset = offset;
            if (chunk) plan.len = asked;
            plan.asked = asked;
            plan.window = window;
            plan.budgetMs = budgetMs;
            plan.spentMs = watch.elapsed();
            plan.answered = answered;
            // Destroyed with this frame, a cancelled exchange's fetch stops and its thread is
            // joined before the file it writes is closed.
            const auto fetch = std::make_shared<XidChunkFetch>(std::move(plan), &part);
            _lanFetches.append(fetch);
            auto over = std::make_shared<QPromise<void>>();
            over->start();
            QFuture<void> whole = over->future();
            fetch->start([over] { over->finish(); });
            co_await whole;
            _lanFetches.removeIf([&fetch](const std::weak_ptr<XidChunkFetch>& w) { return w.expired() || w.lock() == fetch; });
            const XidChunkFetchOutcome& o = fetch->outcome();
            // As an aborted post fails.
            if (o.cancelled && !o.failure) throw SyncHttpFailure(QStringLiteral("Operation canceled"), 0);
            *lan->counter = std::max(*lan->counter, o.lastN);
            window = o.window;
            answered = o.answered;
            offset = o.offset;
            size = o.size;
            ended = o.ended;
            refused = o.refused;
            if (o.failure) std::rethrow_exception(o.failure);
        } else {
            // Requests out, in the order of their offsets. More than one goes out only once the size
            // and the partner's chunk (its first answer that is not the last) are known; an answer
            // asked for at another offset than the file has reached is passed over.
            std::deque<XidAsked> out;
            qint64 step = 0;
            qint64 nextAsk = offset;
            std::exception_ptr failed;
            try {
                for (;;) {
                    if (out.empty()) nextAsk = offset;
                    while (!overBudget() &&
                           (out.empty() || (step > 0 && size && int(out.size()) < window && nextAsk < *size))) {
                        Json body = {{"k", xutf8(kind)}, {"n", xutf8(name)}, {"off", nextAsk}};
                        if (chunk) body["len"] = asked;
                        const bool beside = !out.empty();
                        for (XidAsked& a : out) a.beside = true;
                        out.push_back({nextAsk, ask(std::move(body)), beside});
                        nextAsk += step;
                        if (step == 0) break;
                    }
                    if (out.empty()) break; // the budget: kept to resume
                    XidAsked front = std::move(out.front());
                    out.pop_front();
                    XidChunk c;
                    bool overtaken = false;
                    try {
                        c = co_await front.answer;
                    } catch (const SyncHttpFailure& e) {
                        // A partner that takes its counters only in order refuses one that another
                        // overtook: the rest is asked for one at a time. A refusal of a request that
                        // was out alone is the partner's word.
                        if (e.status <= 0 || !front.beside) throw;
                        overtaken = true;
                    }
                    if (overtaken) {
                        window = 1;
                        auto settling = settle(out);
                        co_await settling;
                        continue;
                    }
                    answered = true;
                    if (front.offset != offset) continue;
                    if (c.miss) {
                        refused = true;
                        break;
                    }
                    if (c.hasSize) {
                        // A size that is no count, too large, or moves between chunks is no file to keep.
                        if (!c.size || (size && *size != *c.size)) {
                            refused = true;
                            break;
                        }
                        size = c.size;
                    }
                    if (!c.bytes || c.bytes->size() > asked || (size && offset + c.bytes->size() > *size)) {
                        refused = true;
                        break;
                    }
                    const qint64 length = c.bytes->size();
                    auto writing = xidOnWorker<bool>([&part, &partPath, bytes = std::move(*c.bytes)] {
                        if (!bytes.isEmpty() && part.write(bytes) != bytes.size())
                            throw std::runtime_error("cannot write " + partPath.toStdString());
                        part.flush();
                        killPoint("xid.file.chunk");
                        return true;
                    });
                    co_await writing;
                    offset += length;
                    if (c.eof || length == 0) {
                        ended = true;
                        break;
                    }
                    // The requests out follow the partner's chunk; a shorter one moves the rest.
                    if (step == 0) step = length;
                    if (length != step) nextAsk = offset;
                }
            } catch (...) {
                failed = std::current_exception();
            }
            auto settling = settle(out);
            co_await settling;
            if (failed) std::rethrow_exception(failed);
        }
        const bool whole = !refused && ended && !(size && offset != *size);
        if (whole) {
            // On the disk before it takes the real name, so a file under that name is always whole,
            // after a power loss too. A copy that failed to flush is kept to resume.
            auto flushing = xidOnWorker<int>([&part] { return part.flush() ? flushToDisk(int(part.handle())) : EIO; });
            if (const int error = co_await flushing)
                throw std::runtime_error("cannot write " + partPath.toStdString() + ": " + std::strerror(error));
        }
        part.close();
        if (refused) {
            QFile::remove(partPath);
            continue;
        }
        if (!ended) break; // the budget: kept to resume
        if (size && offset != *size) {
            QFile::remove(partPath);
            continue;
        }
        dropLink(finalPath);
        QFile::remove(finalPath);
        if (!QFile::rename(partPath, finalPath)) throw std::runtime_error("cannot place " + finalPath.toStdString());
        killPoint("xid.file.placed");
        _store->dropMissingFile(kind, name);
        ++done;
    }
    co_return done;
}

} // namespace zelvora
