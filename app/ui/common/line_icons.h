#pragma once

#include "ui/icons/icon_painter.h"

namespace zelvora {

// ui/home and ui/desk still draw line icons through this name.
inline QIcon lineIcon(const QString& name, const QColor& color, int px, qreal stroke) {
    return IconPainter::icon(IconFamily::line, name, color, px, stroke);
}

} // namespace zelvora
