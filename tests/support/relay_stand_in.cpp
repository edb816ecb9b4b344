/*
 * Plays the relay for a test: an HTTPS server on loopback that keeps registered keys, group tags
 * and inboxes in memory and misbehaves where the test asks. _accept hands each connection to
 * _read, which cuts the bytes into requests; _answer checks them and picks the reply, and _write
 * and _pump send it in slices. Messages pass through _send, where a fate decides when or whether
 * _deliver puts them in the receiver's inbox. They stay there until acknowledged, so repeated
 * polls list them again.
 */
#include "support/relay_stand_in.h"

#include "util/crypto/crypto.h"
#include "util/crypto/ed25519.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <utility>

namespace zelvora::test {

std::optional<LoopbackTls> makeLoopbackTls(const QString& folder, QString* error) {
    const QString keyPath = folder + QStringLiteral("/relay_key.pem");
    const QString certPath = folder + QStringLiteral("/relay_cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    const auto fail = [error](const QString& why) -> std::optional<LoopbackTls> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return fail(QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAllStandardError()));
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certPath);
    if (certs.size() != 1) return fail(QStringLiteral("no certificate"));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) return fail(QStringLiteral("no key"));
    const QSslKey key(&keyFile, QSsl::Ec);
    if (key.isNull()) return fail(QStringLiteral("unreadable key"));
    LoopbackTls tls;
    tls.server = QSslConfiguration::defaultConfiguration();
    tls.server.setLocalCertificate(certs.first());
    tls.server.setPrivateKey(key);
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.trust = certs;
    return tls;
}

RelayStandIn::RelayStandIn() = default;

RelayStandIn::~RelayStandIn() {
    if (_server) _server->close();
}

bool RelayStandIn::start(QString* error) {
    if (!QSslSocket::supportsSsl()) {
        if (error) *error = QStringLiteral("no TLS");
        return false;
    }
    const std::optional<LoopbackTls> tls = makeLoopbackTls(_dir.path(), error);
    if (!tls) return false;
    _tls = *tls;
    _server = new QSslServer(this);
    _server->setSslConfiguration(_tls.server);
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &RelayStandIn::_accept);
    if (!_server->listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = _server->errorString();
        return false;
    }
    return true;
}

QString RelayStandIn::endpoint() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(_server ? _server->serverPort() : 0);
}

bool RelayStandIn::writeTrust(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (const QSslCertificate& c : _tls.trust)
        if (file.write(c.toPem()) < 0) return false;
    // QFile buffers writes, so a full disk may show up first at this flush.
    return file.flush();
}

void RelayStandIn::_accept() {
    while (_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(_server->nextPendingConnection());
        if (!socket) continue;
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { _read(socket); });
        // Bytes that went out make room for further slices from _out; without this a large answer
        // would stall after the first ones.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { _pump(socket); });
        // State keyed by the socket pointer goes before the socket does, or a later socket at the
        // same address would inherit it. deleteLater because this runs inside one of the socket's
        // own signals.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _out.remove(socket);
            _waitingAnswer.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected raise no new signal by themselves.
        if (socket->bytesAvailable() > 0) _read(socket);
    }
}

namespace {

QByteArray standInAnswerBytes(int status, const QByteArray& text) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(text.size()) + "\r\nConnection: keep-alive\r\n\r\n" + text;
}

// The relay's own reading of the id rule: "c" and 24 hex digits of SHA-256 over the label and the key.
QString relayIdOfKey(const QByteArray& publicKey) {
    // 24 hex digits are the first 12 bytes of the digest, so an id is 25 characters long.
    const QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("zv-relay1|") + publicKey, QCryptographicHash::Sha256);
    return QStringLiteral("c") + QString::fromLatin1(digest.toHex().left(24));
}

QString standInText(const nlohmann::ordered_json& body, const char* name) {
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// Consumes whole requests from the socket's buffer and leaves a partial one for the next
// readyRead. While an inbox answer is held the loop stops, so later requests on that connection
// wait in the buffer and answers keep their order; answerNow calls this again to go on.
void RelayStandIn::_read(QSslSocket* socket) {
    // Acknowledged at once: Qt's HTTP client writes without TCP_NODELAY, so on a kept connection
    // a delayed acknowledgement would hold the rest of every large upload back by some 40 ms. The
    // kernel clears the flag again by itself, so it is set on every read.
    const int quick = 1;
    setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    // Several requests may come on one kept-alive connection, each answered in turn.
    while (!_waitingAnswer.contains(socket)) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > 64 * 1024) socket->abort();
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qint64 length = request.headers.value("content-length", "0").toLongLong();
        // Decided from the head alone, before the body is waited for. The connection ends because
        // the rest of the body would otherwise be taken for the next request.
        if (length < 0 || length > maxBodyBytes) {
            calls.append({QString::fromUtf8(request.path), {}, clock->now(), 413, QStringLiteral("too_large")});
            _write(socket, standInAnswerBytes(413, R"({"error":"too_large"})"));
            socket->disconnectFromHost();
            buffer.clear();
            return;
        }
        // The 4 is the blank line's CRLF CRLF: a head ending at 200 with a length of 50 needs 254
        // bytes. Until they are here nothing is removed, and the head is parsed afresh on the next
        // read.
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        QString from;
        const std::optional<Answer> answer = _answer(request, from);
        if (!answer) continue; // a silent path: no answer ever
        Call call{QString::fromUtf8(request.path), from, clock->now(), answer->status, {}};
        const bool inbox = call.path == u"/v1/inbox" && answer->status == 200;
        // inboxTurn gets the sender and a count, from 0, of that sender's inbox calls that would
        // pass; refused calls do not advance it.
        const InboxTurn turn = inbox && inboxTurn ? inboxTurn(from, _inboxCalls[from]++) : InboxTurn{};
        if (turn.status != 200) call.status = turn.status;
        if (call.status >= 400) call.error = turn.status != 200 ? QStringLiteral("forced") : standInText(answer->body, "error");
        calls.append(call);
        // A signed call that would pass gets the bytes the test chose instead.
        const bool chosen = answer->status == 200 && bodyFor.contains(call.path);
        const QByteArray bytes =
            turn.status != 200 ? standInAnswerBytes(turn.status, R"({"error":"forced"})")
                               : standInAnswerBytes(answer->status, chosen ? bodyFor.value(call.path)
                                                                           : QByteArray::fromStdString(JsonWriter::compact(answer->body)));
        if (!inbox) {
            _write(socket, bytes);
            continue;
        }
        inboxOpen[from] += 1;
        inboxMostOpen[from] = std::max(inboxMostOpen.value(from), inboxOpen[from]);
        QPointer<QSslSocket> kept(socket);
        // A held answer lists the inbox as it stands when it goes out.
        auto answerNow = [this, kept, from, bytes, turn, chosen] {
            // Runs even when the client has left, or the open count would never come back down.
            inboxOpen[from] -= 1;
            if (!kept) return;
            _waitingAnswer.remove(kept);
            if (turn.cut) {
                kept->abort();
                return;
            }
            const bool listed = turn.status == 200 && !chosen;
            // Forced statuses and chosen bodies go out as prepared; a plain list is built again,
            // so messages that arrived during the wait are in it.
            _write(kept, listed ? standInAnswerBytes(200, QByteArray::fromStdString(JsonWriter::compact(_inboxOf(from).body)))
                                : bytes);
            _read(kept);
        };
        if (turn.delayMs == 0 && !turn.cut) {
            inboxOpen[from] -= 1;
            _write(socket, bytes);
            continue;
        }
        _waitingAnswer.insert(socket);
        // Below zero the answer waits for releaseInbox. A cut with no delay also takes the timer,
        // and drops the connection from the event loop.
        if (turn.delayMs < 0)
            _heldInbox.append(answerNow);
        else
            QTimer::singleShot(turn.delayMs, this, answerNow);
    }
}

void RelayStandIn::releaseInbox() {
    // Answering runs _read, which may hold another poll; with the list swapped out first, that one
    // waits for the next release instead of changing the list being walked.
    const QList<std::function<void()>> held = std::exchange(_heldInbox, {});
    for (const auto& answer : held) answer();
}

namespace {
constexpr qsizetype kStandInSlice = 256 * 1024;
}

// Cuts the answer into slices of at most 256 KiB and queues them behind whatever is still to be
// sent: 700 KiB become 256, 256 and 188.
void RelayStandIn::_write(QSslSocket* socket, const QByteArray& bytes) {
    QList<QByteArray>& out = _out[socket];
    for (qsizetype at = 0; at < bytes.size(); at += kStandInSlice) out.append(bytes.mid(at, kStandInSlice));
    _pump(socket);
}

void RelayStandIn::_pump(QSslSocket* socket) {
    QList<QByteArray>& out = _out[socket];
    // Writing pauses once 1 MiB (4 slices) waits in the socket, plain and encrypted bytes
    // together.
    while (!out.isEmpty() && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * kStandInSlice)
        socket->write(out.takeFirst());
}

// Gives the id whose key signed the request, or sets `error` for the first check that failed:
// headers, known key, time, signature. `key` is for registration, where no key is stored yet; null
// means the registered one.
std::optional<QString> RelayStandIn::_signer(const Request& request, const QByteArray* key, QString& error) const {
    const QString id = QString::fromUtf8(request.headers.value("x-id"));
    const QByteArray ts = request.headers.value("x-ts");
    const QByteArray sig = QByteArray::fromBase64(request.headers.value("x-sig"));
    if (id.isEmpty() || ts.isEmpty() || sig.isEmpty()) {
        error = QStringLiteral("unsigned");
        return std::nullopt;
    }
    const QByteArray publicKey = key ? *key : registered.value(id);
    if (publicKey.isEmpty()) {
        error = QStringLiteral("unknown_id");
        return std::nullopt;
    }
    bool ok = false;
    const qint64 at = ts.toLongLong(&ok);
    // Clocks may differ either way: with windowMs at 1000, a stamp 1000 ms off passes and one 1001
    // ms off is stale.
    if (!ok || qAbs(clock->now() - at) > windowMs) {
        error = QStringLiteral("stale");
        return std::nullopt;
    }
    // OpenSSL's hash: Qt's own runs at a fraction of its speed on the large parts of a file.
    const QByteArray digest = crypto::sha256(request.body).toHex();
    // The signed text is four lines: POST, the path, x-ts as it was sent, and the body's hash in
    // lower-case hex. The client must build the same bytes.
    if (!Ed25519Key::verify(publicKey, "POST\n" + request.path + '\n' + ts + '\n' + digest, sig)) {
        error = QStringLiteral("bad_sig");
        return std::nullopt;
    }
    return id;
}

// The test's overrides come first, so a silent path or a forced status applies even to unsigned or
// unreadable requests. After that the body must be a JSON object, and paths other than register
// need a valid signature: an unsigned call to an unknown path gets 401, not 404. `from` is the id
// as claimed in the header, for the call log.
std::optional<RelayStandIn::Answer> RelayStandIn::_answer(const Request& request, QString& from) {
    const QString path = QString::fromUtf8(request.path);
    from = QString::fromUtf8(request.headers.value("x-id"));
    if (silent.contains(path)) return std::nullopt;
    if (statusFor.contains(path)) return Answer{statusFor.value(path), {{"error", "forced"}}};
    JsonReader::Result parsed = JsonReader::read(request.body, JsonReader::Limits{});
    if (!parsed.ok() || !parsed.value.is_object()) return Answer{400, {{"error", "bad_json"}}};
    const Json body = std::move(parsed.value);
    if (path == u"/v1/register") return _register(request, body);
    QString error;
    const std::optional<QString> signer = _signer(request, nullptr, error);
    if (!signer) return Answer{401, {{"error", error.toStdString()}}};
    // Announcing twice lists an id once. The asker is left out of its peers: with a, b and c under
    // one tag, b is told a and c.
    if (path == u"/v1/group/announce" || path == u"/v1/group/peers") {
        const QString tag = standInText(body, "tag");
        if (tag.isEmpty()) return Answer{400, {{"error", "no_tag"}}};
        QStringList& ids = _tags[tag];
        if (path == u"/v1/group/announce") {
            if (!ids.contains(*signer)) ids.append(*signer);
            return Answer{200, {{"ok", true}}};
        }
        Json peers = Json::array();
        for (const QString& id : std::as_const(ids))
            if (id != *signer) peers.push_back({{"id", id.toStdString()}});
        return Answer{200, {{"peers", peers}}};
    }
    if (path == u"/v1/send") return _send(*signer, body);
    if (path == u"/v1/inbox") return _inboxOf(*signer);
    if (path == u"/v1/ack") {
        const auto mids = body.find("mids");
        if (mids == body.end() || !mids->is_array()) return Answer{400, {{"error", "no_mids"}}};
        QSet<QString> gone;
        for (const Json& mid : *mids)
            if (mid.is_string()) gone.insert(QString::fromStdString(mid.get<std::string>()));
        QList<Json>& inbox = _inbox[*signer];
        // Every copy with an acknowledged mid goes, so one ack clears a duplicated message.
        inbox.removeIf([&](const Json& item) { return gone.contains(standInText(item, "mid")); });
        // Mids the inbox never held are logged too; going through the set, repeats within a call
        // collapse and their order is lost.
        acked[*signer] += QStringList(gone.cbegin(), gone.cend());
        return Answer{200, {{"ok", true}}};
    }
    return Answer{404, {{"error", "no_path"}}};
}

// Stores the key that later calls are verified with. Registering again with the same key succeeds
// and changes nothing; a stored id with another key gets 409.
RelayStandIn::Answer RelayStandIn::_register(const Request& request, const Json& body) {
    const QString id = standInText(body, "id");
    const QByteArray publicKey = QByteArray::fromBase64(standInText(body, "sig_pub").toLatin1());
    if (id.isEmpty() || publicKey.size() != Ed25519Key::kPublicBytes ||
        QByteArray::fromBase64(standInText(body, "enc_pub").toLatin1()).size() != 32)
        return Answer{400, {{"error", "bad_keys"}}};
    // Proof of the key: the call is signed by it, and the id is the key's own.
    QString error;
    const std::optional<QString> signer = _signer(request, &publicKey, error);
    if (!signer) return Answer{401, {{"error", error.toStdString()}}};
    // The id must agree in three places: the x-id header, the body and the hash of the key.
    if (*signer != id || relayIdOfKey(publicKey) != id) return Answer{403, {{"error", "wrong_id"}}};
    if (registered.contains(id) && registered.value(id) != publicKey) return Answer{409, {{"error", "id_taken"}}};
    registered.insert(id, publicKey);
    return Answer{200, {{"ok", true}}};
}

RelayStandIn::Answer RelayStandIn::_send(const QString& from, const Json& body) {
    Message m{standInText(body, "mid"), from, standInText(body, "to"), standInText(body, "body")};
    if (m.mid.isEmpty() || m.body.isEmpty() || standInText(body, "kind") != u"sync")
        return Answer{400, {{"error", "bad_message"}}};
    if (!registered.contains(m.to)) return Answer{404, {{"error", "unknown_to"}}};
    // Recorded before the fate is applied, and the sender is told ok whatever the fate, so a
    // dropped message shows here and not in the sender's result.
    sent.append(m);
    switch (fate ? fate(m) : Fate::deliver) {
    case Fate::drop:
        break;
    case Fate::duplicate:
        _deliver(m);
        _deliver(m);
        break;
    case Fate::hold:
        _held.append(m);
        break;
    case Fate::delay:
        QTimer::singleShot(delayMs, this, [this, m] { _deliver(m); });
        break;
    case Fate::deliver:
        _deliver(m);
        break;
    }
    return Answer{200, {{"ok", true}}};
}

// Keeps a copy for replay, since an ack removes the inbox item. A second delivery of a mid adds
// another item.
void RelayStandIn::_deliver(const Message& m) {
    _delivered.insert(m.mid, m);
    _inbox[m.to].append(Json{{"mid", m.mid.toStdString()}, {"from", m.from.toStdString()}, {"body", m.body.toStdString()}});
}

// Lists the oldest items up to both limits and removes none. An item counts its body plus 64
// bytes: with inboxBytes at 1000 and two bodies of 500, the first takes 564 and the second would
// make 1128, so one is listed.
RelayStandIn::Answer RelayStandIn::_inboxOf(const QString& from) {
    Json items = Json::array();
    qint64 bytes = 0;
    for (const Json& item : _inbox.value(from)) {
        const auto body = item.find("body");
        const qint64 size = qint64(body != item.end() && body->is_string() ? body->get_ref<const std::string&>().size() : 0) + 64;
        // The first item is exempt from the byte limit, or one large message would block its inbox
        // for good. Stopping instead of skipping keeps the order.
        if (int(items.size()) >= inboxItems || (!items.empty() && bytes + size > inboxBytes)) break;
        items.push_back(item);
        bytes += size;
    }
    return Answer{200, {{"items", items}}};
}

void RelayStandIn::releaseHeld(bool reversed) {
    QList<Message> held = std::exchange(_held, {});
    if (reversed) std::reverse(held.begin(), held.end());
    for (const Message& m : std::as_const(held)) _deliver(m);
}

bool RelayStandIn::release(const QString& mid) {
    for (qsizetype i = 0; i < _held.size(); ++i) {
        if (_held[i].mid != mid) continue;
        const Message m = _held.takeAt(i);
        _deliver(m);
        return true;
    }
    return false;
}

// Puts a delivered message into its inbox again, acknowledged or not; false for a mid that was
// never delivered, such as one still held.
bool RelayStandIn::replay(const QString& mid) {
    const auto it = _delivered.constFind(mid);
    if (it == _delivered.cend()) return false;
    _deliver(*it);
    return true;
}

// Goes around registration, signatures and _send, so the item may have any shape. It is not kept
// for replay.
void RelayStandIn::inject(const QString& to, const Json& item) {
    _inbox[to].append(item);
}

// Requests to silent paths are not in `calls`, so they count as 0 here.
int RelayStandIn::count(const QString& path, int status) const {
    int n = 0;
    for (const Call& c : calls) n += (c.path == path && c.status == status) ? 1 : 0;
    return n;
}

// Matches the sender as claimed in x-id, refused calls included; those over the body limit are
// logged without a sender.
QList<qint64> RelayStandIn::times(const QString& path, const QString& from) const {
    QList<qint64> out;
    for (const Call& c : calls)
        if (c.path == path && c.from == from) out.append(c.at);
    return out;
}

QList<RelayStandIn::Call> RelayStandIn::refusals() const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.status >= 400) out.append(c);
    return out;
}

} // namespace zelvora::test
