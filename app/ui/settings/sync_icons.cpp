/*
 * Paints the sync icons as vector strokes on transparent pixmaps, with sizes and line widths
 * derived from the requested pixel size. Each glyph starts from a canvas that carries the screen's
 * pixel ratio, so the drawing code works in logical pixels throughout. The status mark, where
 * there is one, goes on last, because it covers the glyph and changes the painter's pen and brush.
 */
#include "ui/settings/sync_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace zelvora {

namespace {

QPixmap canvas(int px) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At 24 logical pixels and a ratio of 1.5 the pixmap holds 36 by 36 device pixels, while
    // painting still uses coordinates from 0 to 24.
    QPixmap pm(QSize(px, px) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

void drawMark(QPainter& p, int px, const std::optional<QColor>& mark) {
    if (!mark) return;
    const qreal r = px * 0.2;
    // At 20 pixels the radius is 4 and the centre 15.5, so the dot itself ends half a pixel before
    // the edge.
    const QPointF c(px - r - 0.5, px - r - 0.5);
    p.setPen(QPen(Qt::white, std::max(1.0, px * 0.08)));
    p.setBrush(*mark);
    p.drawEllipse(c, r, r);
}

// An arrow head at the end of an arc, pointing along it.
void arrowHead(QPainter& p, const QPointF& tip, qreal angleDeg, qreal size) {
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-size, -size * 0.7);
    head.lineTo(-size, size * 0.7);
    head.closeSubpath();
    p.save();
    p.translate(tip);
    p.rotate(angleDeg);
    // The head takes the current pen's colour, so the caller must set the pen first.
    p.fillPath(head, p.pen().color());
    p.restore();
}

} // namespace

QPixmap syncGlyph(const QColor& color, int px, bool disabled, const std::optional<QColor>& mark) {
    QPixmap pm = canvas(px);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.5, px / 11.0);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = px * 0.2;
    const QRectF box(inset, inset, px - 2 * inset, px - 2 * inset);
    // Two arcs of the circle with a head each: the arrows of "sync".
    p.drawArc(box, 30 * 16, 140 * 16);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arcs cover 30 to 170 and 210 to 350 degrees, which leaves two gaps of 40 for the heads.
    p.drawArc(box, 210 * 16, 140 * 16);
    const QPointF c = box.center();
    const qreal r = box.width() / 2;
    const auto at = [&](qreal deg) {
        const qreal rad = qDegreesToRadians(deg);
        // The sine is subtracted because y grows downwards on the screen while arc angles grow
        // counter-clockwise.
        return QPointF(c.x() + r * std::cos(rad), c.y() - r * std::sin(rad));
    };
    // Painter rotation runs clockwise, so 90 points this head down at the left end and 270 points
    // the other up at the right end, both following the arcs.
    arrowHead(p, at(170), 90, stroke * 2.2);
    arrowHead(p, at(350), 270, stroke * 2.2);
    if (disabled) p.drawLine(QPointF(px * 0.15, px * 0.15), QPointF(px * 0.85, px * 0.85));
    drawMark(p, px, mark);
    return pm;
}

QPixmap spinnerGlyph(const QColor& color, int px, int angle, const std::optional<QColor>& mark) {
    QPixmap pm = canvas(px);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.5, px / 10.0);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = px * 0.2;
    // The negative start turns the arc clockwise as the angle grows; the span of 270 degrees
    // leaves a quarter open, which makes the turning visible.
    p.drawArc(QRectF(inset, inset, px - 2 * inset, px - 2 * inset), -angle * 16, 270 * 16);
    drawMark(p, px, mark);
    return pm;
}

QPixmap bluetoothGlyph(const QColor& color, int px) {
    QPixmap pm = canvas(px);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.3, px / 12.0);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal x = px * 0.38, top = px * 0.14, bottom = px * 0.86, w = px * 0.17;
    // One continuous path, so the round join applies at its corners.
    QPainterPath rune;
    rune.moveTo(x - w, px * 0.32);
    rune.lineTo(x + w, px * 0.68);
    rune.lineTo(x, bottom);
    rune.lineTo(x, top);
    rune.lineTo(x + w, px * 0.32);
    rune.lineTo(x - w, px * 0.68);
    p.drawPath(rune);
    // Searching: two arcs to the right.
    p.drawArc(QRectF(px * 0.5, px * 0.36, px * 0.18, px * 0.28), -60 * 16, 120 * 16);
    p.drawArc(QRectF(px * 0.54, px * 0.26, px * 0.3, px * 0.48), -60 * 16, 120 * 16);
    return pm;
}

} // namespace zelvora
