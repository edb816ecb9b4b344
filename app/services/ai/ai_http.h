#pragma once

#include "services/ai/ai_transport.h"
#include "util/state_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <utility>

namespace zelvora {

// The answer did not come within the time limit.
class AiTimeout : public StateError {
  public:
    using StateError::StateError;
};

// One HTTP answer of an AI endpoint: any status, the body decoded by its declared character set.
struct AiHttpResponse {
    int status = 0;
    QString body;
};

// The one way AI requests leave the device. Before anything is sent the URL must be an allowed
// endpoint (https, or http on loopback) and the key free of control characters; a redirect is
// followed only to the same origin, so a key never reaches another host. The body is read up to
// `kMaxBodyBytes`; beyond that, past `limit`, or on a transport error the post fails with a
// StateError.
class AiHttp {
  public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr int kErrorBodyChars = 300;

    // `utf8Only` decodes as UTF-8 whatever the answer declares.
    static QCoro::Task<AiHttpResponse> post(QString url, Headers headers, QByteArray body,
                                            std::chrono::milliseconds limit, bool utf8Only = false);
    // Throws the localised refusals (AiRefusal) of `post` without sending.
    static void checkRoute(const QString& url, const QString& key);
    // The one text of an answer with an error status, wherever it is shown or stored: the
    // localised sentence and at most the first `kErrorBodyChars` characters of the body, as one
    // line of plain text (white space and control characters folded to single spaces).
    static QString statusError(int status, const QString& body);
    // Bytes of an error body worth reading for that text and for the refusals a caller looks for.
    static constexpr qint64 kErrorBodyBytes = 64 * 1024;
    static QString decode(const QByteArray& bytes, const QString& contentType);
    // Certificate authorities trusted besides the system's; tests trust their own. TLS errors are
    // never ignored.
    static void setExtraTrustForTests(const QList<QSslCertificate>& authorities);
    // Counts the changes of that trust: other network managers drop their connections when it moved.
    static int trustGeneration();
    // The TLS settings every AI request uses: the system's authorities and those of the tests.
    static QSslConfiguration tlsConfiguration();
    // A transport failure in the user's language, Qt's own words kept as the detail.
    static QString transportErrorText(int networkError, const QString& detail);
};

// The fixed endpoints of the AI road, behind one seam so tests can point them at a stand-in.
class AiEndpoints {
  public:
    static QString anthropicMessages();
    static void setAnthropicMessagesForTests(const QString& url);
};

} // namespace zelvora
