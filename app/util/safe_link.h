#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace zelvora {

// Whether a link may be handed to the desktop's URL handler without asking: only web pages (http and
// https with a host) and mail addresses (mailto with an address). Anything else (file:, javascript:,
// data:, custom schemes, relative text) could start a program or run script, so callers ask first.
bool isSafeLinkTarget(const QUrl& url);

// The trimmed text parsed strictly as a URL when it passes isSafeLinkTarget; nothing otherwise.
std::optional<QUrl> safeLinkTarget(const QString& link);

// As JavaScript's encodeURIComponent: only letters, digits and "-_.!~*'()" stay.
QString uriComponent(const QString& text);

// A host setting as the base of a web address: trimmed, without trailing "/", http raised to
// https; anything but an https web host without query or fragment gives `fallback`.
QString httpsWebBase(const QString& setting, const QString& fallback);

} // namespace zelvora
