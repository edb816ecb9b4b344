#include "services/ai/ai_http.h"
#include "platform/app_network.h"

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
    static AppNetwork network;
    return network.manager();
}

QString& anthropicOverride() {
    static QString url;
    return url;
}

QList<QSslCertificate>& extraTrust() {
    static QList<QSslCertificate> authorities;
    return authorities;
}

int& aiTrustChanges() {
    static int changes = 0;
    return changes;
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

QString AiHttp::statusError(int status, const QString& body) {
    QString line;
    line.reserve(std::min<qsizetype>(body.size(), kErrorBodyChars) + 1);
    bool space = false;
    bool more = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            space = !line.isEmpty();
            continue;
        }
        const qsizetype width = c.isHighSurrogate() && i + 1 < body.size() ? 2 : 1;
        if (line.size() + (space ? 1 : 0) + width > kErrorBodyChars) {
            more = true;
            break;
        }
        if (space) line += QLatin1Char(' ');
        space = false;
        line += QStringView(body).mid(i, width);
        i += width - 1;
    }
    if (more) line += QChar(0x2026);
    // Without its table (a program that loads none) the sentence is the English one.
    const auto sentence = [](const QString& key, const char* english) {
        const QString text = L10nService::instance().tr(key);
        return text == key ? QString::fromUtf8(english) : text;
    };
    const QString code = QString::number(status);
    if (line.isEmpty())
        return sentence(QStringLiteral("aiRequestFailedStatus"), "The EI server answered with an error (HTTP {status}).")
            .replace(QLatin1String("{status}"), code);
    // The body goes in last: a "{status}" in it is the server's text, not a placeholder.
    QString text = sentence(QStringLiteral("aiRequestFailedBody"), "The EI server answered with an error (HTTP {status}): {body}")
                       .replace(QLatin1String("{status}"), code);
    const qsizetype at = text.indexOf(QLatin1String("{body}"));
    return at < 0 ? text + QLatin1Char(' ') + line : text.replace(at, 6, line);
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

int AiHttp::trustGeneration() {
    return aiTrustChanges();
}

void AiHttp::setExtraTrustForTests(const QList<QSslCertificate>& authorities) {
    extraTrust() = authorities;
    ++aiTrustChanges();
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
        throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
    if (hasControlCharacter(key)) throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
}

QCoro::Task<AiHttpResponse> AiHttp::post(QString url, Headers headers, QByteArray body,
                                         std::chrono::milliseconds limit, bool utf8Only) {
    checkRoute(url, QString());
    // The key travels in a header: a control character there would end the header early.
    for (const auto& header : headers)
        if (hasControlCharacter(QString::fromUtf8(header.second)))
            throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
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
    if (!status.isValid() || (raw->error() != QNetworkReply::NoError && raw->error() < QNetworkReply::ContentAccessDenied)) {
        switch (raw->error()) {
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::SslHandshakeFailedError:
            throw AiRefusal(transportErrorText(raw->error(), raw->errorString()));
        default: throw StateError(transportErrorText(raw->error(), raw->errorString()));
        }
    }
    received += raw->readAll();
    if (received.size() > kMaxBodyBytes) throw StateError(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
    const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return AiHttpResponse{status.toInt(), utf8Only ? QString::fromUtf8(received) : decode(received, contentType)};
}

} // namespace zelvora
