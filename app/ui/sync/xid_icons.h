#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace zelvora {

// The icons of the cross-ID screens at `px` logical pixels: "person" (an outlined person),
// "share", "person_add", "folder", "folder_shared", "inbox", "home", "event", "note", "link_off".
// `dot`: a round mark with a white rim at the lower right corner; `badge` above 0: a red count
// at the upper right corner.
QPixmap xidIcon(const QString& name, const QColor& color, int px, const std::optional<QColor>& dot = std::nullopt,
                int badge = 0);
QIcon xidQIcon(const QString& name, const QColor& color, int px, int badge = 0);

} // namespace zelvora
