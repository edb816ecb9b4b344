/*
 * Draws line icons by name for the settings screens. A table maps each name to a function that
 * draws with the pen it is given on a 24 by 24 grid; settingsIcon prepares pixmap, scale and pen,
 * then calls it. Names without an entry go to the shared line icons at the same stroke width, so
 * both kinds look alike side by side.
 */
#include "ui/mobile/settings_icons.h"

#include "ui/common/line_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zelvora {

namespace {

using Draw = void (*)(QPainter&);

void lockOpen(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    QPainterPath shackle(QPointF(8, 10.5));
    shackle.lineTo(QPointF(8, 7));
    // Qt counts angles counterclockwise from three o'clock, so -180 from 180 runs over the top
    // from (8, 7) to (16, 7). The right leg thus ends above the body, whose top is at 10.5, and
    // the lock looks open.
    shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
    shackle.lineTo(QPointF(16, 5.5));
    p.drawPath(shackle);
    p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
}

void devices(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 5, 13, 10), 1.5, 1.5);
    p.drawLine(QPointF(5, 18.5), QPointF(13, 18.5));
    p.drawLine(QPointF(9, 15), QPointF(9, 18.5));
    p.drawRoundedRect(QRectF(16.5, 8, 5.5, 11), 1.2, 1.2);
}

void backupRestore(QPainter& p) {
    QPainterPath arc;
    arc.arcMoveTo(QRectF(4, 4, 16, 16), 160);
    // Runs clockwise from 160 degrees through 300, leaving a gap of 60 on the left. The circle has
    // centre (12, 12) and radius 8, so its start lies near (4.5, 9.3), where the two strokes of
    // the arrowhead meet.
    arc.arcTo(QRectF(4, 4, 16, 16), 160, -300);
    p.drawPath(arc);
    p.drawLine(QPointF(4.5, 9.3), QPointF(3, 13));
    p.drawLine(QPointF(4.5, 9.3), QPointF(7.8, 11.2));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(14.5, 14));
}

void save(QPainter& p) {
    QPainterPath body(QPointF(4, 4));
    body.lineTo(QPointF(16.5, 4));
    body.lineTo(QPointF(20, 7.5));
    body.lineTo(QPointF(20, 20));
    body.lineTo(QPointF(4, 20));
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(7.5, 4, 8, 5));
    p.drawEllipse(QPointF(12, 14.5), 2.5, 2.5);
}

void storage(QPainter& p) {
    for (int i = 0; i < 3; ++i) {
        // Boxes 5 high start at 3.5, 9.5 and 15.5, leaving 1 unit between them; the dots at 6, 12
        // and 18 sit at mid height.
        p.drawRoundedRect(QRectF(3.5, 3.5 + i * 6, 17, 5), 1, 1);
        p.drawPoint(QPointF(7, 6 + i * 6));
    }
}

void lan(QPainter& p) {
    p.drawRect(QRectF(9, 3, 6, 5));
    p.drawRect(QRectF(2.5, 16, 6, 5));
    p.drawRect(QRectF(15.5, 16, 6, 5));
    p.drawLine(QPointF(12, 8), QPointF(12, 12));
    // The crossbar ends at 5.5 and 18.5, the middles of the two lower boxes, so the drops meet
    // them centrally.
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
    p.drawLine(QPointF(5.5, 12), QPointF(5.5, 16));
    p.drawLine(QPointF(18.5, 12), QPointF(18.5, 16));
}

void info(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    // With the round pen cap a point comes out as a dot as wide as the stroke.
    p.drawPoint(QPointF(12, 7.8));
}

void atSign(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
    QPainterPath outer;
    outer.moveTo(QPointF(15.5, 9));
    outer.lineTo(QPointF(15.5, 13.5));
    outer.cubicTo(QPointF(15.5, 16.5), QPointF(20.5, 16.5), QPointF(20.5, 12));
    // Angle 0 of this rectangle is (20.5, 12), just where the curve ended; otherwise arcTo would
    // add a joining line. The sweep of 300 leaves the ring open at the lower right.
    outer.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
    p.drawPath(outer);
}

void reader(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
    p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
    // Text lines at 8.5, 11.5 and 14.5, on the right page only.
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(14.5, 8.5 + i * 3), QPointF(19, 8.5 + i * 3));
}

void robot(QPainter& p) {
    p.drawRoundedRect(QRectF(4.5, 8, 15, 11.5), 3, 3);
    p.drawLine(QPointF(12, 4.5), QPointF(12, 8));
    p.drawPoint(QPointF(12, 4));
    p.drawEllipse(QPointF(9, 13), 1.2, 1.2);
    p.drawEllipse(QPointF(15, 13), 1.2, 1.2);
    p.drawLine(QPointF(2.5, 12), QPointF(2.5, 15.5));
    p.drawLine(QPointF(21.5, 12), QPointF(21.5, 15.5));
}

void label(QPainter& p) {
    QPainterPath tag(QPointF(3.5, 6.5));
    tag.lineTo(QPointF(15.5, 6.5));
    tag.lineTo(QPointF(20.5, 12));
    tag.lineTo(QPointF(15.5, 17.5));
    tag.lineTo(QPointF(3.5, 17.5));
    tag.closeSubpath();
    p.drawPath(tag);
}

void description(QPainter& p) {
    QPainterPath page(QPointF(5, 3));
    page.lineTo(QPointF(14, 3));
    page.lineTo(QPointF(19, 8));
    page.lineTo(QPointF(19, 21));
    page.lineTo(QPointF(5, 21));
    page.closeSubpath();
    p.drawPath(page);
    p.drawLine(QPointF(14, 3), QPointF(14, 8));
    p.drawLine(QPointF(14, 8), QPointF(19, 8));
    p.drawLine(QPointF(8, 13), QPointF(16, 13));
    p.drawLine(QPointF(8, 16.5), QPointF(16, 16.5));
}

void translate(QPainter& p) {
    p.drawLine(QPointF(3, 6), QPointF(13, 6));
    p.drawLine(QPointF(8, 4), QPointF(8, 6));
    QPainterPath s(QPointF(11, 6));
    s.cubicTo(QPointF(10, 10), QPointF(7, 13), QPointF(3.5, 15));
    p.drawPath(s);
    p.drawLine(QPointF(6, 9), QPointF(11.5, 14));
    p.drawLine(QPointF(13, 20.5), QPointF(17, 10.5));
    p.drawLine(QPointF(17, 10.5), QPointF(21, 20.5));
    p.drawLine(QPointF(14.4, 17), QPointF(19.6, 17));
}

// Built on the first call and shared from then on. A new icon needs its function above and an
// entry here.
const QHash<QString, Draw>& drawers() {
    static const QHash<QString, Draw> table = {
        {QStringLiteral("lock_open"), lockOpen},
        {QStringLiteral("devices"), devices},
        {QStringLiteral("settings_backup_restore"), backupRestore},
        {QStringLiteral("save"), save},
        {QStringLiteral("storage"), storage},
        {QStringLiteral("lan"), lan},
        {QStringLiteral("info"), info},
        {QStringLiteral("alternate_email"), atSign},
        {QStringLiteral("chrome_reader_mode"), reader},
        {QStringLiteral("smart_toy"), robot},
        {QStringLiteral("label"), label},
        {QStringLiteral("description"), description},
        {QStringLiteral("translate"), translate},
    };
    return table;
}

} // namespace

QIcon settingsIcon(const QString& name, const QColor& color, int px) {
    const Draw draw = drawers().value(name, nullptr);
    if (!draw) return lineIcon(name, color, px, 1.7);
    QIcon icon;
    // One pixmap for plain and one for double density screens, so the icon stays sharp on both: px
    // 20 gives 20 and 40 device pixels.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(px, px) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The pixmap's ratio already covers the density, so only the grid is scaled: at px 20 the
        // factor is 0.83 and the 1.7 pen is about 1.4 wide.
        p.scale(px / 24.0, px / 24.0);
        p.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p);
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace zelvora
