#include "services/chat/chat_http_client.h"
#include "platform/app_network.h"

#include "services/ai/ai_http.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "util/state_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace zelvora {

namespace {

// One manager for every chat request, so a request does not pay for setting one up; each client
// owns only its reply.
QNetworkAccessManager& chatNetwork() {
    static AppNetwork network([](QNetworkAccessManager& m) { m.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); });
    return network.manager();
}

// What one read hands over at most, so each step between two turns of the event loop stays short.
// The reply's own buffer is left unlimited: a limit there only moves the pile into the network
// thread, where no cap sees it; the chat counts what waits in the reply against its cap instead.
constexpr qint64 kReadPiece = 64 * 1024;
constexpr qint64 kWorkPerTurnMs = 8;

} // namespace

ChatHttpClient::ChatHttpClient(QObject* parent) : QObject(parent) {}

ChatHttpClient::~ChatHttpClient() {
    if (_reply) {
        _reply->abort();
        _reply->deleteLater();
    }
}

qint64 ChatHttpClient::bytesWaiting() const {
    return _reply ? _reply->bytesAvailable() : 0;
}

void ChatHttpClient::close() {
    _closed = true;
    if (_reply) _reply->abort();
}

void ChatHttpClient::_throwIfFailed() const {
    if (_closed) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    if (!_reply) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    const QNetworkReply::NetworkError error = _reply->error();
    // A status from the server is an answer; only transport errors fail here. After a success
    // status every error is one: a body cut short comes as a protocol failure as often as a
    // closed connection.
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool success = status >= 200 && status < 300;
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || success))
        throw StateError(_reply->errorString());
    if (error != QNetworkReply::NoError && !_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw StateError(_reply->errorString());
}

QCoro::Task<int> ChatHttpClient::post(QString url, Headers headers, QByteArray body) {
    if (_closed) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    if (_reply) {
        _reply->abort();
        _reply->deleteLater();
    }
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(AiHttp::tlsConfiguration());
    _reply = chatNetwork().post(request, body);
    QPointer<QNetworkReply> reply = _reply;
    while (reply && !reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        SignalWait head;
        head.endOn(reply.data(), &QNetworkReply::metaDataChanged);
        head.endOn(reply.data(), &QNetworkReply::finished);
        head.endOn(reply.data(), &QNetworkReply::readyRead);
        head.endWhenGone(this);
        if (co_await head == SignalWait::End::gone) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    }
    if (!reply || reply != _reply) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    _throwIfFailed();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QCoro::Task<std::optional<QByteArray>> ChatHttpClient::read() {
    QPointer<QNetworkReply> reply = _reply;
    while (true) {
        if (!reply || _closed) _throwIfFailed();
        if (reply->bytesAvailable() > 0) {
            // A stream that arrives faster than it is read would keep the caller from ever
            // letting the event loop turn: it gets its turn after each few milliseconds of work.
            if (_sinceTurn.isValid() && _sinceTurn.elapsed() >= kWorkPerTurnMs) {
                if (!co_await sleepFor(std::chrono::milliseconds(0), this))
                    throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
                _sinceTurn.invalidate();
                continue;
            }
            if (!_sinceTurn.isValid()) _sinceTurn.start();
            co_return reply->read(kReadPiece);
        }
        _sinceTurn.invalidate();
        if (reply->isFinished()) {
            _throwIfFailed();
            co_return std::nullopt;
        }
        SignalWait more;
        more.endOn(reply.data(), &QNetworkReply::readyRead);
        more.endOn(reply.data(), &QNetworkReply::finished);
        more.endWhenGone(this);
        if (co_await more == SignalWait::End::gone) throw StateError(L10nService::instance().tr(QStringLiteral("aiChatRequestClosed")));
    }
}

QCoro::Task<QByteArray> ChatHttpClient::readAll(qint64 cap) {
    QByteArray all;
    while (true) {
        std::optional<QByteArray> piece = co_await read();
        if (!piece) break;
        all += *piece;
        if (all.size() > cap) {
            close();
            throw StateError(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
        }
    }
    co_return all;
}

QCoro::Task<QByteArray> ChatHttpClient::readHead(qint64 max) {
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
