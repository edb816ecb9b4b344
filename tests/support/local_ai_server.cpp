/*
 * Plays an HTTP or HTTPS AI service on the loopback address, answering from replies a test has
 * queued. Bytes gather per socket in _buffers until a request is whole; it is then logged in
 * _requests and either parked in _held or answered at once. An answer takes the next queued reply,
 * or asks fallback when none is left, and goes out whole, cut short, or as timed chunks.
 * Everything runs from Qt signals and timers, so the test must keep an event loop turning. The
 * static functions build the replies.
 */
#include "support/local_ai_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zelvora::test {

// A body that is not a JSON object gives an empty object, so lookups on it yield undefined values.
QJsonObject LocalAiServer::Request::json() const {
    return QJsonDocument::fromJson(body).object();
}

LocalAiServer::LocalAiServer(std::optional<QSslConfiguration> tls) {
    if (tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        _server = server;
        // With TLS a socket enters the pending queue only after its handshake, later than
        // newConnection fires, so this signal is the one that finds it there.
        connect(_server, &QTcpServer::pendingConnectionAvailable, this, &LocalAiServer::_onConnection);
    } else {
        _server = new QTcpServer(this);
        connect(_server, &QTcpServer::newConnection, this, &LocalAiServer::_onConnection);
    }
    // Port 0 lets the system pick a free port, so servers running side by side do not collide;
    // port() and url() report the one chosen.
    _server->listen(QHostAddress::LocalHost, 0);
    fallback = [](const Request&) { return chat(QStringLiteral("fallback answer")); };
}

LocalAiServer::~LocalAiServer() = default;

quint16 LocalAiServer::port() const {
    return _server->serverPort();
}

QString LocalAiServer::url(const QString& path) const {
    const bool tls = qobject_cast<QSslServer*>(_server) != nullptr;
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()).arg(path);
}

// The list is emptied before anything is answered, so the loop walks a fixed set. Requests are
// answered in arrival order, and one whose socket is gone uses up no queued reply.
void LocalAiServer::release() {
    const auto held = std::exchange(_held, {});
    for (const auto& [socket, request] : held)
        if (socket) _answer(socket, request);
}

// Stops new connections only; those already accepted go on.
void LocalAiServer::close() {
    _server->close();
}

void LocalAiServer::dropOpen() {
    // Works on a copy of the keys, because abort() emits disconnected at once and that handler
    // removes the socket from _buffers.
    const QList<QTcpSocket*> open = _buffers.keys();
    for (QTcpSocket* socket : open) socket->abort();
}

LocalAiServer::Reply LocalAiServer::chat(const QString& content) {
    return chat(content, QStringLiteral("stop"));
}

// An empty finishReason or usage leaves its field out of the JSON altogether. Content may be any
// JSON value, such as null or an array.
LocalAiServer::Reply LocalAiServer::chat(const QJsonValue& content, const QString& finishReason, const QJsonObject& usage) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    if (!finishReason.isEmpty()) choice.insert(QStringLiteral("finish_reason"), finishReason);
    QJsonObject body{{QStringLiteral("choices"), QJsonArray{choice}}};
    if (!usage.isEmpty()) body.insert(QStringLiteral("usage"), usage);
    return Reply{200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

LocalAiServer::Reply LocalAiServer::messages(const QStringList& texts, const QString& stopReason, const QJsonObject& usage) {
    QJsonArray content;
    for (const QString& text : texts)
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}});
    QJsonObject body{{QStringLiteral("type"), QStringLiteral("message")}, {QStringLiteral("content"), content}};
    if (!stopReason.isEmpty()) body.insert(QStringLiteral("stop_reason"), stopReason);
    if (!usage.isEmpty()) body.insert(QStringLiteral("usage"), usage);
    return Reply{200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Having steps is what makes _send() stream; with an empty list the reply goes out as an ordinary
// empty body.
LocalAiServer::Reply LocalAiServer::stream(const QList<Reply::Step>& steps) {
    Reply r{200, QByteArray(), QByteArrayLiteral("text/event-stream")};
    r.steps = steps;
    return r;
}

QByteArray LocalAiServer::deltaEvent(const QString& content) {
    const QJsonObject delta{{QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    const QJsonObject event{{QStringLiteral("choices"), QJsonArray{choice}}};
    // Compact JSON keeps the event on one data line, and the blank line after it ends the event.
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

LocalAiServer::Reply LocalAiServer::status(int code, const QByteArray& body, const QByteArray& contentType) {
    return Reply{code, body, contentType};
}

LocalAiServer::Reply LocalAiServer::unsupportedMaxTokens() {
    return status(400, R"({"error":{"message":"Unsupported parameter: 'max_tokens' is not supported with this model. )"
                       R"(Use 'max_completion_tokens' instead.","type":"invalid_request_error","param":"max_tokens",)"
                       R"("code":"unsupported_parameter"}})");
}

LocalAiServer::Reply LocalAiServer::unsupportedTemperatureParam() {
    return status(400, R"({"error":{"message":"This model does not support a custom value here (unsupported).",)"
                       R"("type":"invalid_request_error","param": "temperature","code":"unsupported_value"}})");
}

LocalAiServer::Reply LocalAiServer::effortRefused() {
    return status(400, R"({"type":"error","error":{"type":"invalid_request_error",)"
                       R"("message":"output_config.effort: Extra inputs are not permitted"}})");
}

LocalAiServer::Reply LocalAiServer::rateLimited(int retryAfterSeconds) {
    Reply r = status(429, R"({"error":{"message":"Rate limit reached","type":"rate_limit_error"}})");
    r.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(retryAfterSeconds)});
    return r;
}

LocalAiServer::Reply LocalAiServer::redirectTo(const QString& location) {
    // Status 307 makes a client repeat the same method and body at the new location, so a POST
    // stays a POST.
    Reply r = status(307, QByteArray(), QByteArrayLiteral("text/plain"));
    r.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return r;
}

// An index out of range, or content that is not a string, gives an empty string.
QString LocalAiServer::messageContent(const Request& request, int index) {
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    return messages.at(index).toObject().value(QStringLiteral("content")).toString();
}

void LocalAiServer::_onConnection() {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0) _onReadable(socket);
    }
}

void LocalAiServer::_onReadable(QTcpSocket* socket) {
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Until the blank line after the headers is in, the bytes stay buffered for the next
    // readyRead.
    if (headerEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // A missing length counts as 0. With headerEnd at 100 and a length of 20, the request is whole
    // at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Last use of the reference: answering may abort the socket, which removes its entry from
    // _buffers.
    buffer.clear();
    request.arrivedMs = QDateTime::currentMSecsSinceEpoch();
    _requests.append(request);
    if (_holding) {
        _held.append({QPointer<QTcpSocket>(socket), request});
        return;
    }
    _answer(socket, request);
}

void LocalAiServer::_answer(QTcpSocket* socket, const Request& request) {
    // The reply is picked before any delay, so queued replies go to requests in the order they are
    // answered, whatever their delays.
    const Reply reply = _replies.isEmpty() ? fallback(request) : _replies.takeFirst();
    if (reply.delayMs <= 0) {
        _send(socket, reply);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState) _send(guard, reply);
    });
}

void LocalAiServer::_send(QTcpSocket* socket, const Reply& reply) {
    if (reply.closeWithoutAnswer) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (!reply.steps.isEmpty()) {
        out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(out);
        _sendStep(QPointer<QTcpSocket>(socket), reply, 0);
        return;
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // Content-Length still states the full size: a 40-byte body with cutAfter 10 announces 40,
    // sends 10 and closes, which the client sees as a broken transfer.
    out += reply.cutAfter ? reply.body.left(*reply.cutAfter) : reply.body;
    socket->write(out);
    // Unlike abort(), this closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

// Sends one step per timer round and then calls itself with the next index. Socket and reply are
// passed by value because they must outlive the caller until the timer fires.
void LocalAiServer::_sendStep(QPointer<QTcpSocket> socket, Reply reply, int index) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    // An endless reply repeats its last step: with 3 steps, index 3 becomes 2. It therefore never
    // reaches the endings below.
    if (reply.endless && !reply.steps.isEmpty() && index >= reply.steps.size()) index = int(reply.steps.size()) - 1;
    if (index >= reply.steps.size()) {
        if (reply.keepOpen) return;
        if (reply.cutStream) {
            // abort() discards unsent bytes, so what was written is pushed out first; the client
            // then gets the steps but no final chunk.
            socket->flush();
            socket->abort();
            return;
        }
        // A chunk of size zero marks the proper end of a chunked body.
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const Reply::Step step = reply.steps[index];
    QTimer::singleShot(step.delayMs, this, [this, socket, reply, index, step] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        // An endless stream waits for a slow reader instead of piling its bytes up here.
        if (reply.endless && socket->bytesToWrite() > 512 * 1024) {
            // The same index is passed again, so the step is postponed, not skipped.
            QTimer::singleShot(1, this, [this, socket, reply, index] { _sendStep(socket, reply, index); });
            return;
        }
        // An empty step is a pure pause; written out, its zero size would end the stream. Sizes
        // are hexadecimal, so 26 bytes are announced as 1a.
        if (!step.bytes.isEmpty()) {
            socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
            socket->flush();
        }
        _sendStep(socket, reply, index + 1);
    });
}

} // namespace zelvora::test
