/*
 * Draws labelled pins as a layer over a tile map. For each pin, painting asks the view for the
 * screen point of its place, skips points too far outside, copies a prepared pin picture there
 * and, if there is a label, paints the text box above it. The tip is the anchor for all of it: the
 * pin stands kPinSize above the tip and the box begins kBoxHeight above it.
 */
#include "ui/common/map/tile_map_pins.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <optional>

namespace zelvora {

namespace {

constexpr QRgb kPinRed = 0xFFE53935;

// A map pin 30 pixels high whose tip is at `tip`.
void drawPinShape(QPainter& painter, const QPointF& tip, double size) {
    const double r = size * 0.32;
    // For size 30, r is 9.6 and the centre lies 19.2 above the tip, so the head ends 28.8 above it
    // and leaves room for the outline.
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

// The pin drawn once per pixel ratio: a pan repaints every pin with every frame. Its tip sits at
// the middle of the bottom edge.
const QPixmap& pinPixmap(qreal dpr) {
    static QHash<int, QPixmap> kept;
    // Ratios are kept as whole hundredths, 1.25 as 125, so rounding noise in the ratio makes no
    // second picture.
    const int key = int(std::lround(dpr * 100));
    auto found = kept.find(key);
    if (found == kept.end()) {
        // The side is 32 and the tip is drawn at (16, 31); paint uses the same numbers to put the
        // tip on the place.
        const int side = TileMapPins::kPinSize + 2;
        QPixmap pixmap(QSize(side, side) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawPinShape(p, QPointF(side / 2.0, side - 1), TileMapPins::kPinSize);
        found = kept.insert(key, pixmap);
    }
    // The reference points into the hash, where a later insert may move it, so it is used at once
    // and not kept.
    return *found;
}

} // namespace

void TileMapPins::paint(QPainter& painter, const TileMapView& view) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Made on the first label only: a pan frame of pins without labels need not look up the font.
    std::optional<QFontMetricsF> metrics;
    for (const Pin& pin : _pins) {
        const QPointF tip = view.toScreen(pin.lat, pin.lng);
        // Pin and box stand above the tip, so a tip above the view shows nothing, while one up to
        // 66 pixels below it may still show its box.
        if (tip.x() < -kBoxWidth || tip.x() > view.width() + kBoxWidth || tip.y() < 0 || tip.y() > view.height() + kBoxHeight)
            continue;
        const int side = kPinSize + 2;
        painter.drawPixmap(QPointF(std::round(tip.x() - side / 2.0), std::round(tip.y() - side + 1)), pinPixmap(painter.device()->devicePixelRatioF()));
        if (pin.label.isEmpty()) continue;
        if (!metrics) metrics.emplace(_font);
        const double boxTop = tip.y() - kBoxHeight;
        const double textWidth = std::min<double>(kBoxWidth - 16, metrics->horizontalAdvance(pin.label) + 1);
        const QString shown = metrics->elidedText(pin.label, Qt::ElideRight, kBoxWidth - 16);
        // The box is 66 - 30 - 4 = 32 high, which leaves four pixels between it and the pin.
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
