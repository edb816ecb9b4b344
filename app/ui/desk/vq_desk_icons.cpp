/*
 * Draws a fixed set of line icons by name on a 24 by 24 unit grid. `vqDeskIcon` prepares a painter
 * with the scale, pen and empty brush, then hands it to one of the draw functions, which only add
 * shapes in grid units and rely on that setup. The same drawing is made at two pixel densities and
 * collected in one QIcon. A name without a drawing gets a filled dot.
 */
#include "ui/desk/vq_desk_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>

namespace zelvora {

namespace {

// The two lines end on the rim: 3 units from the centre of a circle of radius 9, half the chord is
// √72, about 8.5, which gives x from 3.5 to 20.5.
void drawGlobe(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawEllipse(QRectF(8, 3, 8, 18));
    p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
    p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
}

// The path starts at the right edge of the lower circle (3 + 5 = 8, at its middle height 18.5) and
// ends at the left edge of the upper one, so it touches both without entering them.
void drawRoute(QPainter& p) {
    p.drawEllipse(QRectF(3, 16, 5, 5));
    p.drawEllipse(QRectF(16, 3, 5, 5));
    QPainterPath path(QPointF(8, 18.5));
    path.lineTo(QPointF(14, 18.5));
    path.cubicTo(QPointF(18, 18.5), QPointF(18, 12), QPointF(14, 12));
    path.lineTo(QPointF(10, 12));
    path.cubicTo(QPointF(6, 12), QPointF(6, 5.5), QPointF(10, 5.5));
    path.lineTo(QPointF(16, 5.5));
    p.drawPath(path);
}

void drawHome(QPainter& p) {
    QPainterPath path(QPointF(3, 11.5));
    path.lineTo(QPointF(12, 3.5));
    path.lineTo(QPointF(21, 11.5));
    p.drawPath(path);
    // The walls start just under the roof line, which passes x = 5.5 at about y = 9.3. The door's
    // foot, 14 + 6.5 = 20.5, lies on the floor line.
    QPainterPath body(QPointF(5.5, 9.5));
    body.lineTo(QPointF(5.5, 20.5));
    body.lineTo(QPointF(18.5, 20.5));
    body.lineTo(QPointF(18.5, 9.5));
    p.drawPath(body);
    p.drawRect(QRectF(10, 14, 4, 6.5));
}

void drawClose(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

// The two directions mirror each other about x = 12, so a left and a right chevron balance when
// shown as a pair.
void drawChevron(QPainter& p, bool left) {
    QPainterPath path;
    if (left) {
        path.moveTo(15, 6);
        path.lineTo(9, 12);
        path.lineTo(15, 18);
    } else {
        path.moveTo(9, 6);
        path.lineTo(15, 12);
        path.lineTo(9, 18);
    }
    p.drawPath(path);
}

void drawDiamond(QPainter& p) {
    QPainterPath path(QPointF(7, 4));
    path.lineTo(QPointF(17, 4));
    path.lineTo(QPointF(21, 9));
    path.lineTo(QPointF(12, 20.5));
    path.lineTo(QPointF(3, 9));
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(3, 9), QPointF(21, 9));
    // The inner lines run from the top edge through the line at y = 9 to the bottom tip and back
    // up, sharing the tip with the outline.
    QPainterPath facets(QPointF(9.5, 4));
    facets.lineTo(QPointF(8, 9));
    facets.lineTo(QPointF(12, 20.5));
    facets.lineTo(QPointF(16, 9));
    facets.lineTo(QPointF(14.5, 4));
    p.drawPath(facets);
}

// The plus is centred on the front square, whose middle is (14, 10). The sheet behind shows only
// its left and bottom edges, 4 units out.
void drawLibraryAdd(QPainter& p) {
    p.drawRect(QRectF(7, 3, 14, 14));
    QPainterPath back(QPointF(3, 7));
    back.lineTo(QPointF(3, 21));
    back.lineTo(QPointF(17, 21));
    p.drawPath(back);
    p.drawLine(QPointF(14, 6.5), QPointF(14, 13.5));
    p.drawLine(QPointF(10.5, 10), QPointF(17.5, 10));
}

// Only the left and top edges of the back sheet are drawn; the empty brush means the front sheet
// would not cover the others.
void drawCopy(QPainter& p) {
    p.drawRoundedRect(QRectF(8, 7, 12, 14), 1.5, 1.5);
    QPainterPath back(QPointF(5, 17));
    back.lineTo(QPointF(5, 3.5));
    back.lineTo(QPointF(15, 3.5));
    p.drawPath(back);
}

void drawRemove(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

void drawSouthWest(QPainter& p) {
    p.drawLine(QPointF(18, 6), QPointF(6.5, 17.5));
    QPainterPath head(QPointF(6, 9));
    head.lineTo(QPointF(6, 18));
    head.lineTo(QPointF(15, 18));
    p.drawPath(head);
}

// Must list the same names as the branches in `vqDeskIcon`. A name present in only one of them
// would make `vqDeskIconKnown` disagree with what is drawn.
const QSet<QString>& knownNames() {
    static const QSet<QString> names = {
        QStringLiteral("public"),        QStringLiteral("route"),        QStringLiteral("home_outlined"),
        QStringLiteral("close"),         QStringLiteral("chevron_left"), QStringLiteral("chevron_right"),
        QStringLiteral("diamond"),       QStringLiteral("library_add"),  QStringLiteral("content_copy"),
        QStringLiteral("remove_circle_outline"), QStringLiteral("south_west")};
    return names;
}

} // namespace

bool vqDeskIconKnown(const QString& name) {
    return knownNames().contains(name);
}

QIcon vqDeskIcon(const QString& name, const QColor& color, int px) {
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        // At px = 24 the second pass makes a 48 by 48 pixel image that still measures 24 logical
        // units, so both passes use the same coordinates.
        QPixmap pm(QSize(px, px) * dpr);
        pm.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined until filled.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The scale applies to the pen as well: at px = 18 it is 0.75, so the 2-unit stroke
        // becomes 1.5 logical pixels, or 3 device pixels in the 2.0 image.
        p.scale(px / 24.0, px / 24.0);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (name == QLatin1String("public")) drawGlobe(p);
        else if (name == QLatin1String("route")) drawRoute(p);
        else if (name == QLatin1String("home_outlined")) drawHome(p);
        else if (name == QLatin1String("close")) drawClose(p);
        else if (name == QLatin1String("chevron_left")) drawChevron(p, true);
        else if (name == QLatin1String("chevron_right")) drawChevron(p, false);
        else if (name == QLatin1String("diamond")) drawDiamond(p);
        else if (name == QLatin1String("library_add")) drawLibraryAdd(p);
        else if (name == QLatin1String("content_copy")) drawCopy(p);
        else if (name == QLatin1String("remove_circle_outline")) drawRemove(p);
        else if (name == QLatin1String("south_west")) drawSouthWest(p);
        else {
            // Without a pen the dot keeps its 10-unit width; the 2-unit stroke would widen it to
            // 12.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(7, 7, 10, 10));
        }
        // Painting has to end before the icon takes its copy, as `p` is still in scope here.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace zelvora
