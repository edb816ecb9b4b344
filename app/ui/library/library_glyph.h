#pragma once

#include "ui/icons/icon_painter.h"

namespace zelvora {

// The library's rows still draw glyphs through this name.
class LibraryGlyph {
  public:
    static QPixmap pixmap(const QString& name, const QColor& color, int px, qreal dpr = 2.0) {
        return IconPainter::pixmap(IconFamily::glyph, name, color, px, dpr);
    }
};

} // namespace zelvora
