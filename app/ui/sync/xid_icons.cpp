/*
 * Draws a named icon into a transparent pixmap and, on request, adds a dot and a count on top. The
 * shape is painted on a 24 by 24 grid, either by hand here or by `IconPainter`, and is then scaled
 * to the requested size. Finished pixmaps are kept in a cache local to `xidIcon`, and `xidQIcon`
 * goes through that same cache.
 */
#include "ui/sync/xid_icons.h"

#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {

constexpr qreal kXidIconDpr = 2.0;

void drawPerson(QPainter& p, const QColor& c) {
    p.setPen(IconPainter::pen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 8), 3.6, 3.6);
    QPainterPath body;
    body.moveTo(4.5, 20);
    body.cubicTo(4.5, 15, 8, 13.5, 12, 13.5);
    body.cubicTo(16, 13.5, 19.5, 15, 19.5, 20);
    body.closeSubpath();
    p.drawPath(body);
}

void drawShare(QPainter& p, const QColor& c) {
    p.setPen(IconPainter::pen(c, 1.8));
    p.drawLine(QPointF(7, 12), QPointF(17, 6));
    p.drawLine(QPointF(7, 12), QPointF(17, 18));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    for (const QPointF& at : {QPointF(6, 12), QPointF(18, 5.5), QPointF(18, 18.5)})
        p.drawEllipse(at, 2.8, 2.8);
}

// The name in the painted families that draws the same thing.
void drawNamed(QPainter& p, const QString& name, const QColor& c) {
    // Two shapes are drawn by hand and five names map to a painter icon. Any other name, such as
    // "link_off", goes to the glyph family unchanged.
    if (name == u"person") return drawPerson(p, c);
    if (name == u"share") return drawShare(p, c);
    const QRectF box(0, 0, 24, 24);
    if (name == u"inbox") return IconPainter::paint(p, IconFamily::line, QStringLiteral("inbox"), c, box);
    if (name == u"home") return IconPainter::paint(p, IconFamily::line, QStringLiteral("home_outlined"), c, box);
    if (name == u"event") return IconPainter::paint(p, IconFamily::line, QStringLiteral("calendar_month"), c, box);
    if (name == u"note") return IconPainter::paint(p, IconFamily::line, QStringLiteral("sticky_note_2"), c, box);
    if (name == u"folder") return IconPainter::paint(p, IconFamily::glyph, QStringLiteral("folder_rounded"), c, box);
    IconPainter::paint(p, IconFamily::glyph, name, c, box);
}

} // namespace

QPixmap xidIcon(const QString& name, const QColor& color, int px, const std::optional<QColor>& dot, int badge) {
    // Every tile of a rebuild asks for the same few.
    static QHash<QString, QPixmap> drawn;
    // Every input that changes the picture must be part of this key, or one icon would be returned
    // for another. `rgba()` includes alpha, and a missing dot leaves an empty field that no colour
    // number can equal.
    const QString key = name + u'|' + QString::number(color.rgba()) + u'|' + QString::number(px) + u'|' +
                        (dot ? QString::number(dot->rgba()) : QString()) + u'|' + QString::number(badge);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd()) return *it;
    // A badge widens the pixmap by a third so the count can reach past the icon. At 24 px it
    // becomes 32 wide and stays 24 high.
    const int wide = badge > 0 ? px + px / 3 : px;
    QPixmap pm(QSize(wide, px) * kXidIconDpr);
    pm.setDevicePixelRatio(kXidIconDpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the shape uses the 24-unit grid. The restore returns to logical pixels, which the dot
    // and badge below are measured in.
    p.save();
    p.scale(px / 24.0, px / 24.0);
    drawNamed(p, name, color);
    p.restore();
    if (dot) {
        // Placed from `px`, not `wide`, so the dot stays on the icon's own corner when a badge
        // widens the pixmap. At 22 px the radius is 4.18 and the centre is at 17.32.
        const qreal r = px * 0.19;
        const QPointF at(px - r - 0.5, px - r - 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(at, r + 1.2, r + 1.2);
        p.setBrush(*dot);
        p.drawEllipse(at, r, r);
    }
    if (badge > 0) {
        QFont f;
        f.setPixelSize(std::max(8, px / 2));
        f.setBold(true);
        p.setFont(f);
        const QString n = badge > 99 ? QStringLiteral("99+") : QString::number(badge);
        const qreal h = px * 0.55;
        // Never narrower than high, so a short count gets a round mark and a longer one such as
        // "99+" stretches it.
        const qreal w = std::max(h, QFontMetricsF(f).horizontalAdvance(n) + 5);
        const QRectF pill(wide - w, 0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kRed700);
        p.drawRoundedRect(pill, h / 2, h / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, n);
    }
    p.end();
    // Nothing is evicted. Once 256 pictures are held, new combinations are drawn again on each
    // call, while the stored ones still hit.
    if (drawn.size() < 256) drawn.insert(key, pm);
    return pm;
}

QIcon xidQIcon(const QString& name, const QColor& color, int px, int badge) {
    return QIcon(xidIcon(name, color, px, std::nullopt, badge));
}

} // namespace zelvora
