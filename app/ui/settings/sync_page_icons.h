#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace zelvora {

// The small outlined icons of the device-sync screen and its prompts, drawn at `px` logical
// pixels: "at", "flag", "login", "key", "eye", "eye_off", "lock_sync", "desktop", "laptop",
// "phone", "android", "devices", "bluetooth", "wifi", "cloud", "link", "link_off". Other names
// draw a dot. `mark`: a round dot with a white rim at the lower right corner.
QPixmap syncPageIcon(const QString& name, const QColor& color, int px, const std::optional<QColor>& mark = std::nullopt);
QIcon syncPageQIcon(const QString& name, const QColor& color, int px);

// The icon name for a device's platform word: phones, a laptop for "Mac", the desktop for
// "Windows" and "Linux", else the generic devices icon.
QString platformIconName(const QString& platform);

} // namespace zelvora
