#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;

namespace zelvora {

// The library's glyphs, named after the Material icons they stand for ("menu_book",
// "folder_rounded", "picture_as_pdf", "sync", …), drawn on a 24-unit grid. A name without a
// drawing of its own draws the family it belongs to (a book, a folder, a page), else a dot.
class LibraryGlyph {
  public:
    static void paint(QPainter& painter, const QString& name, const QColor& color, const QRectF& box);
    static QPixmap pixmap(const QString& name, const QColor& color, int px, qreal dpr = 2.0);
};

} // namespace zelvora
