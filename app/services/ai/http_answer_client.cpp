/*
 * Sends one HTTP/1.1 request over a plain or TLS socket and delivers the answer's body piece by
 * piece as it arrives. send() connects, writes the request and returns the status once the head is
 * parsed; read(), or readAll() and readHead() on top of it, then fetches the body. Bytes move from
 * the socket through _take() into the parser, which leaves decoded body bytes in _pending until
 * read() hands them out. Each waiting loop keeps one order: take what is there, check whether the
 * connection ended, and only then wait for a signal. close() ends the client for good, and pending
 * calls fail with the closed error.
 */
#include "services/ai/http_answer_client.h"

#include "services/ai/ai_transport.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "util/state_error.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace zelvora {

namespace {

// What one read takes from the socket at most, so each step between two turns of the event loop
// stays short.
constexpr qint64 kAnswerReadPiece = 64 * 1024;

// One error for close(), a vanished socket and a socket replaced by a newer send().
StateError answerClosedError() {
    return StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
}

// The words a failed request of the network manager had for the same failure. An untrusted
// certificate stays untrusted when asked again: a refusal.
[[noreturn]] void throwSocketError(QAbstractSocket::SocketError error, const QString& detail) {
    QNetworkReply::NetworkError kind = QNetworkReply::UnknownNetworkError;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: kind = QNetworkReply::ConnectionRefusedError; break;
    case QAbstractSocket::HostNotFoundError: kind = QNetworkReply::HostNotFoundError; break;
    case QAbstractSocket::NetworkError: kind = QNetworkReply::TemporaryNetworkFailureError; break;
    case QAbstractSocket::SocketTimeoutError: kind = QNetworkReply::TimeoutError; break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: kind = QNetworkReply::SslHandshakeFailedError; break;
    case QAbstractSocket::RemoteHostClosedError: kind = QNetworkReply::RemoteHostClosedError; break;
    // Socket errors without a counterpart here keep the unknown kind; `detail` still goes along.
    default: break;
    }
    if (kind == QNetworkReply::SslHandshakeFailedError) throw AiRefusal(AiTransport::errorText(kind, detail));
    throw StateError(AiTransport::errorText(kind, detail));
}

// A body that stops too early is reported as a connection closed by the server, any other parser
// error as a protocol failure.
StateError answerFormError(HttpAnswerParser::Error error) {
    const QString detail = QString::fromLatin1(HttpAnswerParser::describe(error));
    const bool cut = error == HttpAnswerParser::Error::cutShort;
    return StateError(AiTransport::errorText(cut ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure, detail));
}

// A CR or LF inside a header would end its line, and the rest would be read as a further header.
// An empty text passes, so send() tests for an empty name itself.
bool isHeaderSafe(const QByteArray& text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

} // namespace

HttpAnswerClient::HttpAnswerClient(QObject* parent) : QObject(parent) {}

HttpAnswerClient::~HttpAnswerClient() {
    if (_socket) _socket->abort();
}

// Adds raw bytes the parser has not seen to decoded bytes not yet handed out, so it shows how much
// is queued rather than an exact body length.
qint64 HttpAnswerClient::bytesWaiting() const {
    return (_socket ? _socket->bytesAvailable() : 0) + _pending.size();
}

void HttpAnswerClient::close() {
    // Set before abort(), whose signals may run other code at once; that code must already find
    // the client closed. send() refuses to start from then on.
    _closed = true;
    if (_socket) _socket->abort();
    // Needed besides abort(), which has no socket signal to give when there is no socket or it is
    // already unconnected.
    Q_EMIT closing(QPrivateSignal());
}

// Moves at most one piece into the parser and returns whether it got any bytes, so callers loop on
// it. With 150 KiB waiting it takes at least three calls. Malformed data throws.
bool HttpAnswerClient::_take() {
    if (!_socket || _socket->bytesAvailable() <= 0) return false;
    const QByteArray bytes = _socket->read(kAnswerReadPiece);
    if (!_parser.feed(bytes, _pending)) throw answerFormError(_parser.error());
    return !bytes.isEmpty();
}

// Returns quietly while the connection is up or unread bytes remain, because a server may close
// right after its last bytes and those must be parsed first. Once the stream is over it throws,
// unless the parser accepts the end as complete.
void HttpAnswerClient::_throwIfEnded() {
    if (_closed || !_socket) throw answerClosedError();
    if (_socket->state() != QAbstractSocket::UnconnectedState || _socket->bytesAvailable() > 0) return;
    const QAbstractSocket::SocketError error = _socket->error();
    // The server's close ends a body that runs to it; the parser knows whether one did.
    if (error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError)
        throwSocketError(error, _socket->errorString());
    if (!_parser.finish()) {
        // A server that hangs up before the head is complete is reported as a closed connection,
        // not as a malformed answer.
        if (!_parser.headDone() && error == QAbstractSocket::RemoteHostClosedError)
            throwSocketError(error, _socket->errorString());
        throw answerFormError(_parser.error());
    }
}

// Returns on whichever signal comes first, without saying which, so callers have to test their
// condition again afterwards.
QCoro::Task<> HttpAnswerClient::_waitForSocket() {
    QPointer<QTcpSocket> socket = _socket;
    SignalWait more;
    more.endOn(socket.data(), &QIODevice::readyRead);
    more.endOn(socket.data(), &QAbstractSocket::stateChanged);
    more.endOn(socket.data(), &QAbstractSocket::errorOccurred);
    // During a TLS handshake the socket already counts as connected, so stateChanged does not
    // announce its end; without this signal send() could go on waiting for encryption that is
    // already there.
    if (auto* tls = qobject_cast<QSslSocket*>(socket.data())) more.endOn(tls, &QSslSocket::encrypted);
    more.endOn(this, &HttpAnswerClient::closing);
    if (co_await more == SignalWait::End::gone) throw answerClosedError();
}

QCoro::Task<int> HttpAnswerClient::post(QString url, Headers headers, QByteArray body) {
    co_return co_await send(QByteArrayLiteral("POST"), std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<int> HttpAnswerClient::send(QByteArray method, QString url, Headers headers, QByteArray body) {
    if (_closed) throw answerClosedError();
    // A new request drops the previous connection along with its parser state and undelivered
    // bytes, so nothing of an old answer can mix into the new one.
    if (_socket) {
        _socket->abort();
        _socket->deleteLater();
    }
    _parser = HttpAnswerParser();
    _pending.clear();

    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    const QString host = target.host(QUrl::FullyEncoded);
    if (!target.isValid() || (!tls && scheme != QLatin1String("http")) || host.isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
    const int defaultPort = tls ? 443 : 80;
    const quint16 port = quint16(target.port(defaultPort));

    // The caller's headers hold the key: they go out as given and are never logged.
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (target.hasQuery()) path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host needs its brackets back in the Host field. The port is added only when it
    // differs from the scheme's default: 8443 on https gives ":8443", 443 gives nothing.
    QByteArray hostField = host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1();
    if (port != defaultPort) hostField += ':' + QByteArray::number(port);
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
    bool agent = false;
    // All headers are checked before a connection is opened. Host, Content-Length, Accept-Encoding
    // and Connection are written by this method, so callers should leave them out.
    for (const auto& [name, value] : headers) {
        if (name.isEmpty() || !isHeaderSafe(name) || name.contains(':') || !isHeaderSafe(value))
            throw StateError(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
        request += name + ": " + value + "\r\n";
        agent = agent || name.compare("user-agent", Qt::CaseInsensitive) == 0;
    }
    // What Qt's network manager said before this client, which some gateways insist on.
    if (!agent) request += "User-Agent: Mozilla/5.0\r\n";
    // No compression asked for: the body is read as it comes, and a cap counts what was sent.
    if (!body.isEmpty() || method != "GET") request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n" + body;

    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* secure = new QSslSocket(this);
        QSslConfiguration settings = AiTransport::tlsConfiguration();
        // This client speaks HTTP/1.1 alone, whatever else the server would offer.
        settings.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        secure->setSslConfiguration(settings);
        secure->setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
    }
    _socket = socket;
    // What nobody reads stays in the kernel, and a full window stops the server.
    socket->setReadBufferSize(kReadBuffer);
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        secure->connectToHostEncrypted(host, port); // the certificate must name `host`
    else
        socket->connectToHost(host, port);

    // The socket can be deleted or replaced while this coroutine is suspended. After each wait
    // `watched` is therefore compared with _socket before it is used again, also by `ready`, which
    // dereferences it unchecked.
    QPointer<QTcpSocket> watched = socket;
    const auto ready = [&] {
        auto* secure = qobject_cast<QSslSocket*>(watched.data());
        return secure ? secure->isEncrypted() : watched->state() == QAbstractSocket::ConnectedState;
    };
    while (!ready()) {
        if (_closed) throw answerClosedError();
        // Connecting leaves the unconnected state at once, so finding it here means the lookup,
        // the connection or the handshake failed.
        if (watched->state() == QAbstractSocket::UnconnectedState) throwSocketError(watched->error(), watched->errorString());
        co_await _waitForSocket();
        if (!watched || watched != _socket) throw answerClosedError();
    }
    // write() only queues the bytes in the socket, so requestSent means handed over, not received
    // by the server.
    watched->write(request);
    Q_EMIT requestSent(QPrivateSignal());

    // The piece that completes the head may already hold body bytes; they stay in _pending for the
    // first read().
    while (!_parser.headDone()) {
        if (_take()) continue;
        _throwIfEnded();
        co_await _waitForSocket();
        if (!watched || watched != _socket) throw answerClosedError();
    }
    co_return _parser.status();
}

// Gives the next non-empty piece, or nullopt at the end of the body. Pending bytes are checked
// before done(), otherwise the last piece would be lost when it arrives together with the end.
QCoro::Task<std::optional<QByteArray>> HttpAnswerClient::read() {
    QPointer<QTcpSocket> watched = _socket;
    while (true) {
        if (_closed || !watched) throw answerClosedError();
        if (!_pending.isEmpty()) co_return std::exchange(_pending, QByteArray());
        if (_parser.done()) co_return std::nullopt;
        if (_take()) continue;
        _throwIfEnded();
        // _throwIfEnded() may just have completed a body that runs until the server closes.
        // Waiting then would hang, as the unconnected socket sends no further signals.
        if (_parser.done()) continue;
        co_await _waitForSocket();
    }
}

QCoro::Task<QByteArray> HttpAnswerClient::readAll(qint64 cap) {
    QByteArray all;
    while (true) {
        std::optional<QByteArray> piece = co_await read();
        if (!piece) break;
        all += *piece;
        // A body of exactly `cap` bytes is accepted. With a cap of 10, pieces of 6 and 4 pass,
        // while 6 and 5 close the client and throw.
        if (all.size() > cap) {
            close();
            throw StateError(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
        }
    }
    co_return all;
}

// Returns at most the first `max` bytes: with 100, pieces of 60 and 60 are cut to 100. Reaching
// the limit closes the client, so no further request can follow on it; a shorter body is returned
// whole and leaves it open.
QCoro::Task<QByteArray> HttpAnswerClient::readHead(qint64 max) {
    QByteArray head;
    while (head.size() < max) {
        std::optional<QByteArray> piece = co_await read();
        if (!piece) co_return head;
        head += *piece;
    }
    head.truncate(max);
    close();
    co_return head;
}

} // namespace zelvora
