/*
 * Draws a set of thin line icons in a 24-unit square, picked by an exact match on the name.
 * compact() passes the call to drawCompact(), which sets a stroke pen and no brush before the name
 * is tested, so a branch touches them just where it needs a fill. An unknown name still paints a
 * dot, but returns false. Pen and brush stay changed afterwards, so a caller that needs its own
 * must save them.
 */
#include "ui/icons/icon_drawings.h"

#include "ui/icons/icon_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvora::icon_drawings {

namespace {
namespace compact_art {

QPainterPath compactFolder() {
    return folderOutline(2.5, 21.5, 19.5);
}

bool drawCompact(QPainter& p, const QString& name, const QColor& color) {
    p.setPen(IconPainter::pen(color, IconPainter::kStroke));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("folder")) {
        // The solid folder turns the defaults round, brush on and pen off, so no stroke widens its
        // edge.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPath(compactFolder());
    } else if (name == QLatin1String("file_folder")) {
        p.drawPath(compactFolder());
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 15.5), QPointF(14, 15.5));
    } else if (name == QLatin1String("trash")) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
        // The can stays open at the top, since both ends lie on the lid line at y = 6.5.
        QPainterPath can;
        can.moveTo(6, 6.5);
        can.lineTo(7, 20);
        can.lineTo(17, 20);
        can.lineTo(18, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10, 10), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10), QPointF(14, 16.5));
    } else if (name == QLatin1String("open_in_new")) {
        QPainterPath box;
        box.moveTo(11, 4.5);
        box.lineTo(5, 4.5);
        box.quadTo(4, 4.5, 4, 5.5);
        box.lineTo(4, 19);
        box.quadTo(4, 20, 5, 20);
        box.lineTo(18.5, 20);
        box.quadTo(19.5, 20, 19.5, 19);
        box.lineTo(19.5, 13);
        p.drawPath(box);
        p.drawLine(QPointF(13.5, 4), QPointF(20, 4));
        p.drawLine(QPointF(20, 4), QPointF(20, 10.5));
        p.drawLine(QPointF(20, 4), QPointF(11, 13));
    } else if (name == QLatin1String("folder_stack")) {
        p.save();
        // A coordinate x lands on 1.5 + 0.85x, so 20 becomes 18.5. The two edge lines of the rear
        // folder use unscaled units and must follow the restore.
        p.translate(1.5, 1.5);
        p.scale(0.85, 0.85);
        p.drawPath(compactFolder());
        p.restore();
        p.drawLine(QPointF(5, 21.5), QPointF(21, 21.5));
        p.drawLine(QPointF(21, 21.5), QPointF(21, 10));
    } else if (name == QLatin1String("search")) {
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
    } else if (name == QLatin1String("attach")) {
        QPainterPath clip;
        clip.moveTo(16.5, 6);
        clip.lineTo(16.5, 17);
        // Each arc must begin where the line before it ended, or arcTo adds a joining line. Angle
        // 0 here is (16.5, 17), and -180 sweeps clockwise through the bottom to (7.5, 17).
        clip.arcTo(QRectF(7.5, 12.5, 9, 9), 0, -180);
        clip.lineTo(7.5, 5.5);
        clip.arcTo(QRectF(7.5, 2.5, 6, 6), 180, -180);
        clip.lineTo(13.5, 16);
        clip.arcTo(QRectF(10.5, 14.5, 3, 3), 0, -180);
        clip.lineTo(10.5, 7);
        p.drawPath(clip);
    } else if (name == QLatin1String("book")) {
        QPainterPath book;
        book.moveTo(12, 6.5);
        book.quadTo(8, 4, 3.5, 5);
        book.lineTo(3.5, 18.5);
        book.quadTo(8, 17.5, 12, 20);
        book.quadTo(16, 17.5, 20.5, 18.5);
        book.lineTo(20.5, 5);
        book.quadTo(16, 4, 12, 6.5);
        book.lineTo(12, 20);
        p.drawPath(book);
    } else if (name == QLatin1String("page")) {
        // Drawn from the fold: where a closed outline starts shows in its anti-aliasing at small sizes.
        QPainterPath page;
        page.moveTo(14, 3.5);
        page.lineTo(6, 3.5);
        page.lineTo(6, 20.5);
        page.lineTo(18, 20.5);
        page.lineTo(18, 7.5);
        page.closeSubpath();
        p.drawPath(page);
        // The rectangle repeats the outline's bounds, and 4 is the size of its cut corner (18 -
        // 14), so change them together.
        foldedPageMarks(p, QRectF(6, 3.5, 12, 17), 4, {12, 15.5});
    } else if (name == QLatin1String("chevron_right")) {
        p.drawLine(QPointF(9.5, 6.5), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(9.5, 17.5));
    } else if (name == QLatin1String("chevron_left")) {
        p.drawLine(QPointF(14.5, 6.5), QPointF(9, 12));
        p.drawLine(QPointF(9, 12), QPointF(14.5, 17.5));
    } else if (name == QLatin1String("expand_more")) {
        p.drawLine(QPointF(6.5, 9.5), QPointF(12, 15));
        p.drawLine(QPointF(12, 15), QPointF(17.5, 9.5));
    } else {
        // The stroke pen is still set, so the dot is outlined as well as filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        return false;
    }
    return true;
}

} // namespace compact_art
} // namespace

bool compact(QPainter& p, const QString& name, const QColor& color) {
    return compact_art::drawCompact(p, name, color);
}

} // namespace zelvora::icon_drawings
