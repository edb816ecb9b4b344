#pragma once

#include "ui/common/line_icons.h"

namespace zelvora {

// The desk frame, its tab chips and the gem panel draw the shared line icons with a 2-unit stroke.
inline QIcon vqDeskIcon(const QString& name, const QColor& color, int px) {
    return lineIcon(name, color, px, 2.0);
}

} // namespace zelvora
