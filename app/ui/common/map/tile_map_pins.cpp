#include "ui/common/map/tile_map_pins.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {

constexpr QRgb kPinRed = 0xFFE53935;

// A map pin 30 pixels high whose tip is at `tip`.
void drawPinShape(QPainter& painter, const QPointF& tip, double size) {
    const double r = size * 0.32;
    const QPointF centre(tip.x(), tip.y() - size + r + size * 0.04);
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(QPointF(tip.x() - r * 0.35, tip.y() - size * 0.3), QPointF(centre.x() - r, centre.y() + r * 0.9),
                 QPointF(centre.x() - r, centre.y()));
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    path.cubicTo(QPointF(centre.x() + r, centre.y() + r * 0.9), QPointF(tip.x() + r * 0.35, tip.y() - size * 0.3), tip);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter.setBrush(QColor::fromRgba(kPinRed));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(centre, r * 0.4, r * 0.4);
}

} // namespace

void TileMapPins::paint(QPainter& painter, const TileMapView& view) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(_font);
    for (const Pin& pin : _pins) {
        const QPointF tip = view.toScreen(pin.lat, pin.lng);
        if (tip.x() < -kBoxWidth || tip.x() > view.width() + kBoxWidth || tip.y() < 0 || tip.y() > view.height() + kBoxHeight)
            continue;
        drawPinShape(painter, tip, kPinSize);
        if (pin.label.isEmpty()) continue;
        const double boxTop = tip.y() - kBoxHeight;
        const double textWidth = std::min<double>(kBoxWidth - 16, metrics.horizontalAdvance(pin.label) + 1);
        const QString shown = metrics.elidedText(pin.label, Qt::ElideRight, kBoxWidth - 16);
        const QRectF box(tip.x() - (textWidth + 16) / 2, boxTop, textWidth + 16, kBoxHeight - kPinSize - 4);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.setBrush(QColor(255, 255, 255, 242));
        painter.drawRoundedRect(box, 8, 8);
        painter.setFont(_font);
        painter.setPen(QColor(0xFF212121));
        painter.drawText(box, Qt::AlignCenter, shown);
    }
}

} // namespace zelvora
