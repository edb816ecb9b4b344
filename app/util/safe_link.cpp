/*
 * Decides which links may be opened directly and prepares pieces of web addresses. safeLinkTarget
 * parses text and leaves the verdict to isSafeLinkTarget; the other two functions stand alone.
 */
#include "util/safe_link.h"

namespace zelvora {

bool isSafeLinkTarget(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    // "mailto:?subject=x" has an empty path, so it is refused for naming no recipient.
    if (scheme == QLatin1String("mailto")) return !url.path().trimmed().isEmpty();
    return false;
}

std::optional<QUrl> safeLinkTarget(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Strict mode makes malformed text invalid instead of repairing it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isSafeLinkTarget(url)) return std::nullopt;
    return url;
}

QString uriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString httpsWebBase(const QString& setting, const QString& fallback) {
    QString base = setting.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) base = QStringLiteral("https://") + base.mid(7);
    const QUrl url(base, QUrl::StrictMode);
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || !url.isValid() || url.host().isEmpty() ||
        !url.query().isEmpty() || !url.fragment().isEmpty())
        return fallback;
    return base;
}

} // namespace zelvora
