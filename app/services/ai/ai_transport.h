#pragma once

#include "util/state_error.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace zelvora {

// A refusal that asking again will not change (an endpoint or key that may not be used, a redirect
// to another origin, a certificate that is not trusted): nothing retries it.
class AiRefusal : public StateError {
  public:
    using StateError::StateError;
};

// What every EI request shares below its HTTP client: the words for a failed transport and the
// TLS settings with the trust of the tests.
class AiTransport {
  public:
    // A transport failure in the user's language, Qt's own words kept as the detail.
    static QString errorText(int networkError, const QString& detail);
    // The system's authorities and those of the tests.
    static QSslConfiguration tlsConfiguration();
    static void setExtraTrust(const QList<QSslCertificate>& authorities);
    // Counts the changes of that trust.
    static int trustGeneration();
};

} // namespace zelvora
