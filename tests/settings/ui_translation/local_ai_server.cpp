/*
 * Accepts loopback connections, gathers bytes per socket until one HTTP request is complete,
 * records it, then answers it or parks it while holding. Everything runs from Qt signals, so the
 * owning thread's event loop must be running for requests to be served. Each reply closes its
 * connection, so a socket carries one request.
 */
#include "local_ai_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace zelvora::test {

LocalAiServer::LocalAiServer() : _server(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port, so several servers can run side by side; url()
    // reads the chosen one.
    _server->listen(QHostAddress::LocalHost, 0);
    connect(_server, &QTcpServer::newConnection, this, &LocalAiServer::_onConnection);
    fallback = [](const Request&) { return chat(QStringLiteral("fallback answer")); };
}

LocalAiServer::~LocalAiServer() = default;

QString LocalAiServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(_server->serverPort());
}

void LocalAiServer::release() {
    // Empties the list before answering, so held() is 0 at once and the loop works on a copy
    // nothing else changes. Holding stays on, so later requests are still parked.
    const auto held = std::exchange(_held, {});
    // The QPointer is null once the client has hung up and the socket was deleted.
    for (const auto& [socket, request] : held)
        if (socket) _answer(socket, request);
}

LocalAiServer::Reply LocalAiServer::chat(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    const QJsonObject body{{QStringLiteral("choices"), QJsonArray{choice}}};
    return Reply{200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QString LocalAiServer::messageContent(const Request& request, int index) {
    // A malformed body or an index out of range gives an empty string, as each missing step yields
    // an empty value.
    const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages")).toArray();
    return messages.at(index).toObject().value(QStringLiteral("content")).toString();
}

void LocalAiServer::_onConnection() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Buffers are keyed by pointer, and a later socket could get the same address, so the
            // entry goes with the socket.
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalAiServer::_onReadable(QTcpSocket* socket) {
    // A request may arrive in pieces; the early returns below leave the bytes here for the next
    // readyRead.
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // With the header end at 120 and a length of 50, 174 bytes are needed, 4 of them for the blank
    // line. No Content-Length counts as 0.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    request.arrivedMs = QDateTime::currentMSecsSinceEpoch();
    // Recorded before the holding check, so requests() includes unanswered ones.
    _requests.append(request);
    if (_holding) {
        _held.append({QPointer<QTcpSocket>(socket), request});
        return;
    }
    _answer(socket, request);
}

void LocalAiServer::_answer(QTcpSocket* socket, const Request& request) {
    // Chosen when answering, not on arrival, so a held request gets whatever is queued at its
    // release.
    const Reply reply = _replies.isEmpty() ? fallback(request) : _replies.takeFirst();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

} // namespace zelvora::test
