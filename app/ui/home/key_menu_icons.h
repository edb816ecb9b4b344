#pragma once

#include "ui/common/line_icons.h"

namespace zelvora {

// The key menu and the life screens draw the shared line icons with a lighter 1.8-unit stroke.
inline QIcon keyMenuIcon(const QString& name, const QColor& color, int px) {
    return lineIcon(name, color, px, 1.8);
}

} // namespace zelvora
