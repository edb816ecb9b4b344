#include "services/ai/ai_transport.h"

#include "services/settings/l10n_service.h"

#include <QNetworkReply>

namespace zelvora {

namespace {

QList<QSslCertificate>& extraTrust() {
    static QList<QSslCertificate> authorities;
    return authorities;
}

int& trustChanges() {
    static int changes = 0;
    return changes;
}

} // namespace

QString AiTransport::errorText(int networkError, const QString& detail) {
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

QSslConfiguration AiTransport::tlsConfiguration() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraTrust().isEmpty()) tls.addCaCertificates(extraTrust());
    return tls;
}

void AiTransport::setExtraTrust(const QList<QSslCertificate>& authorities) {
    extraTrust() = authorities;
    ++trustChanges();
}

int AiTransport::trustGeneration() {
    return trustChanges();
}

} // namespace zelvora
