#pragma once

#include "ui/icons/icon_painter.h"

namespace zelvora {

// The key menu and the life screens draw the shared line icons with a lighter 1.8-unit stroke.
inline QIcon keyMenuIcon(const QString& name, const QColor& color, int px) {
    return IconPainter::icon(IconFamily::line, name, color, px, IconPainter::kStroke);
}

} // namespace zelvora
