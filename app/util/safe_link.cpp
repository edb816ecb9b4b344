#include "util/safe_link.h"

namespace zelvora {

bool isSafeLinkTarget(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto")) return !url.path().trimmed().isEmpty();
    return false;
}

std::optional<QUrl> safeLinkTarget(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isSafeLinkTarget(url)) return std::nullopt;
    return url;
}

} // namespace zelvora
