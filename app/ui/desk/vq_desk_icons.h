#pragma once

#include "ui/icons/icon_painter.h"

namespace zelvora {

// The desk frame, its tab chips and the gem panel draw the shared line icons with a 2-unit stroke.
inline QIcon vqDeskIcon(const QString& name, const QColor& color, int px) {
    return IconPainter::icon(IconFamily::line, name, color, px, IconPainter::kDeskStroke);
}

} // namespace zelvora
