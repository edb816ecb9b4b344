#include "services/ai/provider_endpoint.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QUrl>
#include <algorithm>

namespace zelvora {

namespace {

bool isLoopbackHost(const QString& host) {
    // QUrl gives the host lower-cased and an IPv6 literal without its brackets.
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

} // namespace

bool isAllowedProviderEndpoint(const QString& url) {
    if (url.isEmpty()) return false;
    // Strict parsing: a URL that only a tolerant reader would repair (spaces, stray characters) is
    // not one we hand a key to.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.isRelative()) return false;
    const QString host = u.host();
    if (host.isEmpty()) return false;
    const QString scheme = u.scheme();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(host);
}

void requireAllowedProviderEndpoint(const QString& url) {
    if (url.isEmpty() || isAllowedProviderEndpoint(url)) return;
    throw StateError(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
}

bool isAcceptableProviderKey(const QString& key) {
    return std::none_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace zelvora
