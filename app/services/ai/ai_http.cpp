#include "services/ai/ai_http.h"

#include "services/ai/provider_endpoint.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <memory>

namespace zelvora {

namespace {

struct AiReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

QNetworkAccessManager& aiNetwork() {
    static auto* manager = new QNetworkAccessManager();
    return *manager;
}

QString& anthropicOverride() {
    static QString url;
    return url;
}

QList<QSslCertificate>& extraTrust() {
    static QList<QSslCertificate> authorities;
    return authorities;
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

} // namespace

QString AiEndpoints::anthropicMessages() {
    return anthropicOverride().isEmpty() ? QStringLiteral("https://api.anthropic.com/v1/messages") : anthropicOverride();
}

void AiEndpoints::setAnthropicMessagesForTests(const QString& url) {
    anthropicOverride() = url;
}

QString AiHttp::transportErrorText(int networkError, const QString& detail) {
    QString key;
    switch (networkError) {
    case QNetworkReply::ConnectionRefusedError: key = QStringLiteral("netErrRefused"); break;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: key = QStringLiteral("netErrUnreachable"); break;
    case QNetworkReply::TimeoutError: key = QStringLiteral("netErrTimeout"); break;
    case QNetworkReply::SslHandshakeFailedError: key = QStringLiteral("netErrTls"); break;
    case QNetworkReply::RemoteHostClosedError: key = QStringLiteral("netErrClosed"); break;
    default: key = QStringLiteral("netErrOther"); break;
    }
    return L10nService::instance().t(key, {{QStringLiteral("detail"), detail}});
}

QString AiHttp::cut(const QString& body, int max) {
    return body.size() > max ? body.left(max) : body;
}

QString AiHttp::decode(const QByteArray& bytes, const QString& contentType) {
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charsetRe.match(contentType);
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

void AiHttp::setExtraTrustForTests(const QList<QSslCertificate>& authorities) {
    extraTrust() = authorities;
    // A connection made under the old trust must not carry on under the new one.
    aiNetwork().clearConnectionCache();
}

QSslConfiguration AiHttp::tlsConfiguration() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraTrust().isEmpty()) tls.addCaCertificates(extraTrust());
    return tls;
}

void AiHttp::checkRoute(const QString& url, const QString& key) {
    if (!isAllowedProviderEndpoint(url))
        throw StateError(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
    if (hasControlCharacter(key)) throw StateError(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
}

QCoro::Task<AiHttpResponse> AiHttp::post(QString url, Headers headers, QByteArray body,
                                         std::chrono::milliseconds limit, bool utf8Only) {
    checkRoute(url, QString());
    // The key travels in a header: a control character there would end the header early.
    for (const auto& header : headers)
        if (hasControlCharacter(QString::fromUtf8(header.second)))
            throw StateError(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!extraTrust().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraTrust());
        request.setSslConfiguration(tls);
    }
    std::unique_ptr<QNetworkReply, AiReplyDeleter> reply(aiNetwork().post(request, body));
    // Read as the bytes come, so an endless answer is stopped at the cap instead of filling memory.
    QByteArray received;
    bool tooLarge = false;
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &received, &tooLarge] {
        if (tooLarge) return;
        received += raw->read(kMaxBodyBytes + 1 - received.size());
        if (received.size() > kMaxBodyBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    const bool finished = co_await qCoro(raw).waitForFinished(limit);
    QObject::disconnect(raw, &QNetworkReply::readyRead, raw, nullptr);
    if (tooLarge) throw StateError(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
    if (!finished) {
        raw->abort();
        throw AiTimeout(L10nService::instance().tE(QStringLiteral("The AI request got no answer in time.")));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A cut-off body is a transport error even after a status line.
    if (!status.isValid() || (raw->error() != QNetworkReply::NoError && raw->error() < QNetworkReply::ContentAccessDenied))
        throw StateError(transportErrorText(raw->error(), raw->errorString()));
    received += raw->readAll();
    if (received.size() > kMaxBodyBytes) throw StateError(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
    const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return AiHttpResponse{status.toInt(), utf8Only ? QString::fromUtf8(received) : decode(received, contentType)};
}

} // namespace zelvora
