/*
 * Draws the sync page's icons by name and keeps the finished pixmaps in a cache. A request is
 * first looked up under a key made of everything that affects the picture. On a miss the icon is
 * painted on a grid of 24 units scaled to the wanted size, and the status mark is added in plain
 * pixels. platformIconName supplies names that the drawing code knows. The cache has no lock, so
 * calls belong on the GUI thread, as pixmaps do.
 */
#include "ui/settings/sync_page_icons.h"

#include "ui/icons/icon_painter.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zelvora {

namespace {

// Drawn on a 24-unit grid, like the application's other line icons.
void drawSyncPageIcon(QPainter& p, const QString& name, const QColor& c) {
    p.setPen(IconPainter::pen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    if (name == u"at") {
        p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        QPainterPath outer;
        // The tail starts at the inner ring's right edge, 12 + 3.6 = 15.6, and hooks over to (20,
        // 12), where the outer circle begins. The arc then runs 300 degrees counter-clockwise,
        // leaving its gap at the lower right, beside the tail.
        outer.moveTo(15.6, 12);
        outer.lineTo(15.6, 13.6);
        outer.cubicTo(15.6, 16.5, 20, 16.5, 20, 13.2);
        outer.lineTo(20, 12);
        outer.arcTo(QRectF(4, 4, 16, 16), 0, 300);
        p.drawPath(outer);
    } else if (name == u"flag") {
        p.drawLine(QPointF(6, 21), QPointF(6, 4));
        QPainterPath flag;
        flag.moveTo(6, 4.5);
        flag.lineTo(18, 4.5);
        flag.lineTo(15.5, 8.5);
        flag.lineTo(18, 12.5);
        // The outline stays open on the left, where the pole already closes it.
        flag.lineTo(6, 12.5);
        p.drawPath(flag);
    } else if (name == u"login") {
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
    } else if (name == u"key") {
        p.drawEllipse(QPointF(8, 12), 3.8, 3.8);
        p.drawLine(QPointF(11.8, 12), QPointF(20, 12));
        p.drawLine(QPointF(17, 12), QPointF(17, 15));
        p.drawLine(QPointF(20, 12), QPointF(20, 15));
    } else if (name == u"eye" || name == u"eye_off") {
        QPainterPath lid;
        lid.moveTo(2.5, 12);
        // A quadratic curve goes only halfway to its control point: the lid peaks at y = 7.25, not
        // 2.5, which leaves room above the pupil's top at 9.
        lid.quadTo(12, 2.5, 21.5, 12);
        lid.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(lid);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (name == u"eye_off") p.drawLine(QPointF(4, 4), QPointF(20, 20));
    } else if (name == u"lock_sync") {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // The shackle's half circle ends at y = 9, the middle of its box; the two short lines
        // carry it down to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        p.drawArc(QRectF(9.5, 13, 5, 5), 30 * 16, 260 * 16);
    } else if (name == u"desktop") {
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
    } else if (name == u"laptop") {
        p.drawRoundedRect(QRectF(5, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
    } else if (name == u"phone" || name == u"android") {
        p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
        if (name == u"phone")
            p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        else
            p.drawArc(QRectF(9, 7, 6, 6), 0, 180 * 16);
    } else if (name == u"bluetooth") {
        QPainterPath rune;
        rune.moveTo(7, 7.5);
        rune.lineTo(16.5, 16);
        rune.lineTo(12, 20.5);
        rune.lineTo(12, 3.5);
        rune.lineTo(16.5, 8);
        rune.lineTo(7, 16.5);
        p.drawPath(rune);
    } else if (name == u"wifi") {
        // The three boxes share the centre (12, 15) with radii 10, 6.5 and 3. Changing one box
        // means keeping that centre, or the waves are no longer concentric.
        p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
        p.drawArc(QRectF(5.5, 8.5, 13, 13), 45 * 16, 90 * 16);
        p.drawArc(QRectF(9, 12, 6, 6), 45 * 16, 90 * 16);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 19), 1.2, 1.2);
    } else if (name == u"cloud") {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        // Path arcs take whole degrees, unlike drawArc with its sixteenths, and a negative sweep
        // runs clockwise. The three bumps go from left to right, arcTo joins each to the next with
        // a line, and closing the path draws the base.
        cloud.arcTo(QRectF(2.5, 10.5, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6.5, 5, 10, 10), 160, -150);
        cloud.arcTo(QRectF(14, 10, 8, 8.5), 100, -190);
        cloud.closeSubpath();
        p.drawPath(cloud);
    } else if (name == u"link" || name == u"link_off") {
        p.drawRoundedRect(QRectF(2.5, 9, 10, 6), 3, 3);
        p.drawRoundedRect(QRectF(11.5, 9, 10, 6), 3, 3);
        if (name == u"link_off") {
            // The stroke across the links is heavier than the links themselves, so that it stands
            // out where it crosses them.
            p.setPen(IconPainter::pen(c, 2.2));
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        }
    } else if (name == u"devices") {
        IconPainter::paint(p, IconFamily::line, QStringLiteral("devices"), c, QRectF(0, 0, 24, 24));
    } else {
        // An unknown name gives a filled dot in the middle, not an empty picture.
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 3, 3);
    }
}

} // namespace

QPixmap syncPageIcon(const QString& name, const QColor& color, int px, const std::optional<QColor>& mark) {
    const qreal ratio = qApp ? std::max<qreal>(1.0, qApp->devicePixelRatio()) : 1.0;
    // The screen rebuilds its rows often and draws the same few icons each time.
    static QHash<QString, QPixmap> drawn;
    // A key looks like "wifi|#ff102030|20||1", with an empty field when there is no mark. The
    // colours keep their alpha and the ratio is included, so a change of screen scale does not
    // bring back a pixmap of the wrong resolution. A new parameter that affects the drawing must
    // be added here.
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(px) + u'|' +
                        (mark ? mark->name(QColor::HexArgb) : QString()) + u'|' + QString::number(ratio);
    if (const auto it = drawn.constFind(key); it != drawn.cend()) return *it;
    QPixmap pm(QSize(px, px) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    // At 18 pixels one grid unit becomes 0.75 pixels. The scale is undone before the mark, which
    // is measured in pixels.
    p.scale(px / 24.0, px / 24.0);
    drawSyncPageIcon(p, name, color);
    p.restore();
    if (mark) {
        const qreal r = px * 0.18;
        p.setPen(QPen(Qt::white, std::max(1.0, px * 0.08)));
        p.setBrush(*mark);
        p.drawEllipse(QPointF(px - r - 0.5, px - r - 0.5), r, r);
    }
    // Painting ends before the pixmap is shared with the cache and the caller.
    p.end();
    // The cache is emptied as a whole once it holds more than 256 entries, which caps it at 257.
    // Pixmaps already handed out stay valid, because they share their data by reference count.
    if (drawn.size() > 256) drawn.clear();
    drawn.insert(key, pm);
    return pm;
}

QIcon syncPageQIcon(const QString& name, const QColor& color, int px) {
    return QIcon(syncPageIcon(name, color, px));
}

// The match is exact and case-sensitive; an empty or unknown platform gets the general "devices"
// icon. Each name returned must have a branch in drawSyncPageIcon, or the fallback dot appears.
QString platformIconName(const QString& platform) {
    if (platform == u"iOS") return QStringLiteral("phone");
    if (platform == u"Android") return QStringLiteral("android");
    if (platform == u"Mac") return QStringLiteral("laptop");
    if (platform == u"Windows" || platform == u"Linux") return QStringLiteral("desktop");
    return QStringLiteral("devices");
}

} // namespace zelvora
