/*
 * Accepts TCP connections, cuts each byte stream into HTTP requests and writes back what an
 * asynchronous handler answers. Data goes from _accept through _read, which gathers head and body
 * in the connection's buffer, to _serve, which awaits the handler and then calls _read for
 * whatever arrived meanwhile. The busy flag holds a connection to one request at a time, so
 * answers leave in request order. SyncHttpDirect may send the start of an answer early from
 * another thread; _serve closes it first and then writes the rest. The alive flag tells a resumed
 * _serve whether the connection was dropped.
 */
#include "services/sync/lan/sync_http_server.h"

#include "util/debug_log.h"
#include "util/state_error.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace zelvora {

namespace {

// What the header block of one request says, once it has arrived whole.
struct SyncHttpHead {
    QByteArray method;
    QString path;
    // Stays 0 without a Content-Length header, so such a request has an empty body.
    qint64 length = 0;
    // Includes the blank line, so the body begins at this offset in the connection's buffer.
    qint64 headBytes = 0;
    bool keepAlive = true;
    bool expectContinue = false;
};

// Clients that write a request's head and body in two segments with Nagle on (Qt's own HTTP
// client does) wait for our ACK of the head; a delayed ACK would hold every request by ~40 ms.
void syncHttpAckAtOnce(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) return;
    int one = 1;
    (void)::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)socket;
#endif
}

// A refused head: the status to answer before the connection closes.
struct SyncHttpHeadFault {
    int status = 400;
};

QByteArray syncHttpReason(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Takes printable ASCII without HTTP's separators. A space is refused too, so "Content-Length : 5"
// fails as a header name instead of being read as the length.
bool syncHttpToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c >= 127 || ch == ':' || ch == '"' || ch == '(' || ch == ')' || ch == ',' || ch == '/' ||
            ch == ';' || ch == '<' || ch == '=' || ch == '>' || ch == '?' || ch == '@' || ch == '[' || ch == '\\' ||
            ch == ']' || ch == '{' || ch == '}')
            return false;
    }
    return true;
}

// Parses the head `block`: the request line and header lines, each ending in "\r\n", without the
// blank line after them.
std::variant<SyncHttpHead, SyncHttpHeadFault> parseSyncHttpHead(const QByteArray& block, qint64 maxBody) {
    // "POST /a HTTP/1.1\r\nHost: x\r\n" splits into "POST /a HTTP/1.1\r", "Host: x\r" and an empty
    // piece. The '\r' left on each line is what the loop checks for and cuts off.
    QList<QByteArray> lines = block.split('\n');
    // The block ends with its last line's "\r\n", which leaves one empty piece behind.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    SyncHttpHead head;
    // Kept apart from head.length so that a repeated header can be told from a first one, even
    // when the value is 0.
    std::optional<qint64> length;
    bool http10 = false;
    bool sawClose = false;
    bool sawKeepAlive = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r')) return SyncHttpHeadFault{400};
        line.chop(1);
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            // Splitting at single spaces turns a doubled space into an empty extra part, so such a
            // line is refused by the count.
            if (parts.size() != 3 || !syncHttpToken(parts[0])) return SyncHttpHeadFault{400};
            if (parts[2] == "HTTP/1.0")
                http10 = true;
            else if (parts[2] != "HTTP/1.1")
                return SyncHttpHeadFault{400};
            QByteArray target = parts[1];
            if (!target.startsWith('/')) return SyncHttpHeadFault{400};
            // The query is dropped: "/v1/pull?x=1" becomes "/v1/pull". Percent escapes stay as
            // they were sent.
            const qsizetype cut = target.indexOf('?');
            if (cut >= 0) target.truncate(cut);
            for (const char ch : target)
                if (static_cast<unsigned char>(ch) <= 32 || static_cast<unsigned char>(ch) >= 127)
                    return SyncHttpHeadFault{400};
            head.method = parts[0];
            head.path = QString::fromLatin1(target);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Covers a missing colon and an empty name. A continuation line that starts with a space
        // is refused as well: it has no colon, or the space fails the token check below.
        if (colon <= 0) return SyncHttpHeadFault{400};
        const QByteArray name = line.left(colon).toLower();
        if (!syncHttpToken(name)) return SyncHttpHeadFault{400};
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // Fifteen digits fit a qint64, so the conversion below cannot overflow; anything
            // longer is answered as too large without being read as a number.
            if (value.isEmpty() || value.size() > 15) return SyncHttpHeadFault{value.size() > 15 ? 413 : 400};
            // Checked digit by digit because toLongLong would also accept a sign, as in "+5".
            for (const char ch : value)
                if (ch < '0' || ch > '9') return SyncHttpHeadFault{400};
            const qint64 n = value.toLongLong();
            // Equal repeats pass. Two different lengths would leave it open where the body ends
            // and the next request begins.
            if (length && *length != n) return SyncHttpHeadFault{400};
            length = n;
        } else if (name == "transfer-encoding") {
            // Bodies come framed by their length only; chunked uploads are refused.
            return SyncHttpHeadFault{411};
        } else if (name == "connection") {
            for (const QByteArray& token : value.toLower().split(',')) {
                const QByteArray t = token.trimmed();
                sawClose = sawClose || t == "close";
                sawKeepAlive = sawKeepAlive || t == "keep-alive";
            }
        } else if (name == "expect") {
            if (value.toLower() != "100-continue") return SyncHttpHeadFault{400};
            head.expectContinue = true;
        }
    }
    head.length = length.value_or(0);
    if (head.length > maxBody) return SyncHttpHeadFault{413};
    // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay open, and
    // "close" wins when both tokens are present.
    head.keepAlive = !sawClose && (!http10 || sawKeepAlive);
    return head;
}

// A descriptor of the connection's own for a direct answer: it stays valid however the socket's
// one is closed meanwhile. -1 where answers go through the socket alone.
int syncHttpDirectFd(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) return -1;
    // The copy refers to the same TCP connection, so bytes sent through it join the same stream as
    // the socket's own writes. Whoever receives it must close it. A failed copy also gives -1, and
    // the answer then goes through the socket.
    return ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
#else
    (void)socket;
    return -1;
#endif
}

} // namespace

SyncHttpDirect::~SyncHttpDirect() { close(); }

qint64 SyncHttpDirect::send(int status, const QByteArray& body) {
    // Held during the whole send, so a close() from the server's thread waits until the count of
    // sent bytes is final.
    std::lock_guard<std::mutex> hold(_lock);
    if (_used) return 0;
    // Set before anything can fail: a second call sends nothing, even when this one got no byte
    // out.
    _used = true;
    _status = status;
    _bodySize = body.size();
#ifdef Q_OS_LINUX
    if (_fd < 0) return 0;
    // Must equal the head that _serve builds later, byte for byte, since _serve continues at the
    // offset reached here. Both take it from responseHead with the same keepAlive.
    const QByteArray head = SyncHttpServer::responseHead(status, body.size(), _keepAlive);
    const qint64 total = head.size() + body.size();
    while (_sent < total) {
        iovec parts[2];
        int count = 0;
        if (_sent < head.size()) {
            // iovec wants a non-const pointer, but sendmsg only reads from it. Head and body go
            // out in one call without being joined in memory first.
            parts[count++] = {const_cast<char*>(head.constData()) + _sent, size_t(head.size() - _sent)};
            if (!body.isEmpty()) parts[count++] = {const_cast<char*>(body.constData()), size_t(body.size())};
        } else {
            // With a head of 120 bytes and 500 sent so far, the next byte to send is number 380 of
            // the body, counted from 0.
            const qint64 at = _sent - head.size();
            parts[count++] = {const_cast<char*>(body.constData()) + at, size_t(body.size() - at)};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        // Never waits: what the socket does not take now, the server's thread writes later.
        const ssize_t n = ::sendmsg(_fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer and a broken connection both end the loop, and the count reached so
        // far stands.
        if (n <= 0) break;
        _sent += n;
    }
#else
    (void)body;
#endif
    return _sent;
}

// May be called repeatedly: _serve or _drop calls it first and the destructor again, and the -1
// makes the later calls do nothing. A send() that comes afterwards returns 0.
void SyncHttpDirect::close() {
    std::lock_guard<std::mutex> hold(_lock);
    if (_fd >= 0) {
#ifdef Q_OS_LINUX
        ::close(_fd);
#endif
        _fd = -1;
    }
}

qint64 SyncHttpDirect::sent() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _sent;
}

int SyncHttpDirect::status() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _status;
}

qsizetype SyncHttpDirect::bodySize() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _bodySize;
}

// Shared between _connections and a _serve that is waiting for its handler, so it can outlive its
// place in the map. The signal handlers hold it weakly.
struct SyncHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    quint32 address = 0;
    // Bytes read but not used up yet. It can already hold the start of the next request behind the
    // current one.
    QByteArray buffer;
    // Set while the head has been parsed and its body is still arriving; reset once the request is
    // taken out of the buffer.
    std::optional<SyncHttpHead> head;
    // Whether "100 Continue" went out for the current head, so that it is sent at most once.
    bool continued = false;
    // True from handing a request to the handler until its answer is written. Meanwhile _read does
    // nothing and the timer is stopped.
    bool busy = false;
    // The last answer is written and the socket is finishing; further input is ignored.
    bool closing = false;
    bool alive = true;
    // `_ticks` when the connection was taken or last answered.
    qint64 idleSince = 0;
    // The way the answer being made may go out early.
    std::shared_ptr<SyncHttpDirect> direct;
};

SyncHttpServer::SyncHttpServer(SyncHttpHandler handler, QObject* parent)
    : SyncHttpServer(std::move(handler), Limits{}, parent) {}

SyncHttpServer::SyncHttpServer(SyncHttpHandler handler, Limits limits, QObject* parent)
    : QObject(parent), _handler(std::move(handler)), _limits(limits) {}

SyncHttpServer::~SyncHttpServer() { close(); }

quint16 SyncHttpServer::listen() {
    if (_server && _server->isListening()) return _server->serverPort();
    // close() keeps the QTcpServer, so the signal is connected once however often listening starts
    // again. The port may differ each time.
    if (!_server) {
        _server = new QTcpServer(this);
        connect(_server, &QTcpServer::newConnection, this, &SyncHttpServer::_accept);
    }
    if (!_server->listen(QHostAddress::AnyIPv4, 0))
        throw StateError(QStringLiteral("sync server: ") + _server->errorString());
    return _server->serverPort();
}

quint16 SyncHttpServer::port() const { return _server && _server->isListening() ? _server->serverPort() : 0; }

bool SyncHttpServer::isListening() const { return _server && _server->isListening(); }

void SyncHttpServer::close() {
    if (_server) _server->close();
    // The copy keeps the connections alive while the maps are emptied before any socket is
    // touched.
    const auto open = _connections.values();
    _connections.clear();
    _perAddress.clear();
    for (const auto& c : open) {
        c->alive = false;
        if (c->direct) c->direct->close();
        // Cut off before abort, which emits disconnected and would call back into this server in
        // the middle of the loop.
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

QByteArray SyncHttpServer::responseHead(int status, qsizetype bodySize, bool keepAlive) {
    QByteArray out;
    out.reserve(160);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + syncHttpReason(status) + "\r\n";
    // responseHead(404, 0, true) gives the status line, "Content-Length: 0", "Connection:
    // keep-alive" and the blank line, without a content type.
    if (status == 200) out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

QByteArray SyncHttpServer::response(int status, const QByteArray& body, bool keepAlive) {
    return responseHead(status, body.size(), keepAlive) + body;
}

void SyncHttpServer::_refuse(QTcpSocket* socket, int status) {
    socket->write(response(status, {}, false));
    socket->flush();
    // This socket never enters _connections, so it has to clean up after itself. The connection is
    // made before disconnectFromHost, which may emit disconnected at once.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bounds the wait for a peer that does not take the answer. The socket is the timer's context,
    // so nothing runs if it is gone by then.
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
    socket->disconnectFromHost();
}

void SyncHttpServer::_accept() {
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        if (!socket) break;
        const quint32 address = socket->peerAddress().toIPv4Address();
        const bool full = _connections.size() >= _limits.maxConnections;
        // The address's own cap is tested first, so a peer that is over it cannot push out someone
        // else's idle connection. With the default limits, a ninth connection from one address is
        // refused even while other slots are free.
        if (_perAddress.value(address) >= _limits.maxPerAddress || (full && !_makeRoom())) {
            debugLog("LSY", QStringLiteral("http refused: from=%1").arg(socket->peerAddress().toString()));
            _refuse(socket, 503);
            continue;
        }
        _accepted += 1;
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->address = address;
        c->idleSince = ++_ticks;
        c->timer = new QTimer(socket);
        c->timer->setSingleShot(true);
        c->timer->setInterval(_limits.idleMs);
        // Data that arrives while an answer is being made waits in the socket, up to this much.
        socket->setReadBufferSize(1024 * 1024);
        // Answers go out whole in one write; nothing is gained by holding their tail back.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        syncHttpAckAtOnce(socket);
        _connections.insert(socket, c);
        _perAddress[address] += 1;
        std::weak_ptr<Connection> weak = c;
        // Arriving bytes do not restart the timer. It runs from the accept or the last answer and
        // so bounds the whole request, and it also ends a close that the peer never completes.
        connect(c->timer, &QTimer::timeout, this, [this, weak] {
            if (auto conn = weak.lock(); conn && !conn->busy) _drop(conn);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto conn = weak.lock()) _read(conn);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (auto conn = weak.lock()) _drop(conn);
        });
        c->timer->start();
        // Data that came before readyRead was connected would raise no signal of its own.
        if (socket->bytesAvailable() > 0) _read(c);
    }
}

bool SyncHttpServer::_makeRoom() {
    std::shared_ptr<Connection> victim;
    int victimCount = 0;
    for (const auto& c : std::as_const(_connections)) {
        // Only a connection between requests: never one whose request is arriving or being answered.
        if (c->busy || c->closing || c->head || !c->buffer.isEmpty()) continue;
        const int count = _perAddress.value(c->address);
        // If A holds five connections and B two, an idle one of A goes even when B's have been
        // idle longer. The idle mark decides only between equal counts.
        if (!victim || count > victimCount || (count == victimCount && c->idleSince < victim->idleSince)) {
            victim = c;
            victimCount = count;
        }
    }
    if (!victim) return false;
    debugLog("LSY", QStringLiteral("http idle closed for room: from=%1").arg(victim->socket->peerAddress().toString()));
    // Dropped after the loop, because _drop removes it from the hash the loop walks.
    _drop(victim);
    return true;
}

// Does nothing on a second call. Callers pass a shared pointer of their own: removing the map's
// copy could otherwise destroy the connection while it is still in use here.
void SyncHttpServer::_drop(const std::shared_ptr<Connection>& c) {
    if (!c->alive) return;
    c->alive = false;
    if (c->direct) c->direct->close();
    if (_connections.remove(c->socket) > 0) {
        int& n = _perAddress[c->address];
        // Addresses without connections are removed, so the map does not grow with every peer ever
        // seen.
        if (--n <= 0) _perAddress.remove(c->address);
    }
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
}

void SyncHttpServer::_answerAndClose(const std::shared_ptr<Connection>& c, int status) {
    c->closing = true;
    c->buffer.clear();
    c->socket->write(response(status, {}, false));
    // Closes only after the queued answer has been written; the timer still running drops a peer
    // that does not read it.
    c->socket->disconnectFromHost();
}

void SyncHttpServer::_read(const std::shared_ptr<Connection>& c) {
    // Each pass takes one request. The flags are tested anew because _serve may finish without
    // waiting, read further itself or drop the connection before it returns.
    while (c->alive && !c->busy && !c->closing) {
        c->buffer += c->socket->readAll();
        // Linux leaves quick-ACK mode on its own, so it is asked for again after every read.
        syncHttpAckAtOnce(c->socket);
        if (!c->head) {
            // Blank lines before a request line are tolerated.
            qsizetype lead = 0;
            while (lead + 1 < c->buffer.size() && c->buffer[lead] == '\r' && c->buffer[lead + 1] == '\n') lead += 2;
            if (lead > 0) c->buffer.remove(0, lead);
            const qsizetype end = c->buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this, a head that never ends could grow the buffer without bound. The
                // check below catches one that arrived whole but too long.
                if (c->buffer.size() > _limits.maxHeaderBytes) _answerAndClose(c, 431);
                return;
            }
            if (end + 4 > _limits.maxHeaderBytes) {
                _answerAndClose(c, 431);
                return;
            }
            // For "POST /a HTTP/1.1\r\n\r\n", end is 16: the parser gets 18 bytes, including the
            // line's own "\r\n", and headBytes becomes 20.
            auto parsed = parseSyncHttpHead(c->buffer.left(end + 2), _limits.maxBodyBytes);
            if (auto* fault = std::get_if<SyncHttpHeadFault>(&parsed)) {
                _answerAndClose(c, fault->status);
                return;
            }
            c->head = std::get<SyncHttpHead>(parsed);
            c->head->headBytes = end + 4;
            c->continued = false;
        }
        const qint64 need = c->head->headBytes + c->head->length;
        if (c->buffer.size() < need) {
            if (c->head->expectContinue && !c->continued) {
                c->continued = true;
                c->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            if (c->socket->bytesAvailable() > 0) continue;
            return;
        }
        SyncHttpRequest request;
        request.method = c->head->method;
        request.path = c->head->path;
        request.body = c->buffer.mid(c->head->headBytes, c->head->length);
        request.remote = c->socket->peerAddress();
        // Whatever follows is the next request and stays for the next pass.
        c->buffer.remove(0, need);
        const bool keepAlive = c->head->keepAlive && _limits.keepAlive;
        c->head.reset();
        if (request.method != "POST") {
            // Only POST is served; whatever else arrives is answered without the handler.
            c->socket->write(response(404, {}, keepAlive));
            if (!keepAlive) {
                c->closing = true;
                c->socket->disconnectFromHost();
                return;
            }
            c->timer->start();
            continue;
        }
        c->busy = true;
        c->timer->stop();
        // Only an answer that nothing is queued before may go out early.
        if (c->socket->bytesToWrite() == 0) {
            const int fd = syncHttpDirectFd(c->socket);
            // Takes over the descriptor. The connection keeps a share so that _drop can close it
            // while the handler's thread still holds the other.
            if (fd >= 0) c->direct = std::make_shared<SyncHttpDirect>(fd, keepAlive);
        }
        request.direct = c->direct;
        // Nobody awaits the task: it runs to its first wait here and continues by itself, with its
        // own share of the connection.
        _serve(c, std::move(request), keepAlive);
    }
}

QCoro::Task<> SyncHttpServer::_serve(std::shared_ptr<Connection> c, SyncHttpRequest request, bool keepAlive) {
    SyncHttpAnswer answer;
    try {
        auto handling = _handler(std::move(request));
        answer = co_await handling;
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("http handler failed: %1").arg(QString::fromUtf8(e.what())));
        answer = SyncHttpAnswer{500, {}};
    } catch (...) {
        answer = SyncHttpAnswer{500, {}};
    }
    // The server drops its connections before it goes, so a live connection means a live server.
    if (!c->alive) co_return;
    // Taken out of the connection so the next request starts without one. It is closed before
    // sent() is read, since a send still running could raise the count.
    const std::shared_ptr<SyncHttpDirect> direct = std::exchange(c->direct, nullptr);
    qint64 sent = 0;
    if (direct) {
        direct->close();
        sent = direct->sent();
        if (sent > 0 && (direct->status() != answer.status || direct->bodySize() != answer.body.size())) {
            // Part of another answer is out already; nothing sound can follow it.
            debugLog("LSY", QStringLiteral("http answer differs from the one sent early"));
            _drop(c);
            co_return;
        }
    }
    // The body goes to the socket as it is, without a copy behind the head: file chunks are large.
    const qsizetype bodySize = answer.body.size();
    const QByteArray head = responseHead(answer.status, bodySize, keepAlive);
    if (sent < head.size()) c->socket->write(head.constData() + sent, head.size() - sent);
    // With a head of 120 bytes and a body of 1000, 500 sent early leave none of the head and 620
    // bytes of the body from offset 380. With 50 sent, 70 bytes of the head and the whole body
    // follow.
    const qint64 bodySent = std::max<qint64>(0, sent - head.size());
    if (bodySize > bodySent) {
        if (bodySent == 0)
            c->socket->write(answer.body);
        else
            c->socket->write(answer.body.constData() + bodySent, bodySize - bodySent);
    }
    c->busy = false;
    c->idleSince = ++_ticks;
    if (!keepAlive) {
        c->closing = true;
        c->timer->start();
        c->socket->disconnectFromHost();
        co_return;
    }
    c->timer->start();
    // Bytes that arrived while busy was set were left alone by _read and may raise no further
    // signal, so they are picked up here.
    if (!c->buffer.isEmpty() || c->socket->bytesAvailable() > 0) _read(c);
}

} // namespace zelvora
