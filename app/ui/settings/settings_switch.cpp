/*
 * Paints a checkable button as a track and thumb, straight from its checked and enabled state,
 * without animation or state of its own.
 */
#include "ui/settings/settings_switch.h"

#include "ui/theme/palette.h"

#include <QPainter>

namespace zelvora {

namespace {

constexpr double kScale = 0.8;
constexpr double kTrackW = 52 * kScale;
constexpr double kTrackH = 32 * kScale;

} // namespace

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize SettingsSwitch::sizeHint() const {
    // The track measures 41.6 by 25.6, so this gives 45 by 29: whole pixels with a margin of about
    // 2 around the track.
    return QSize(int(kTrackW) + 4, int(kTrackH) + 4);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(2, 2, kTrackW, kTrackH);
    const bool on = isChecked();
    const QColor& brand = palette::kBrand;
    p.setPen(on ? Qt::NoPen : QPen(QColor(0x79, 0x74, 0x7E), 1.6));
    p.setBrush(on ? brand : QColor(0xE6, 0xE0, 0xE9));
    if (!isEnabled()) p.setOpacity(0.45);
    // Insetting by 0.8, half the pen width of 1.6, keeps the outline inside the track.
    p.drawRoundedRect(track.adjusted(0.8, 0.8, -0.8, -0.8), kTrackH / 2, kTrackH / 2);
    const double d = on ? 24 * kScale : 16 * kScale;
    // The thumb centre stays half a track height from its end: x is 30.8 when on, 14.8 when off.
    const double cx = on ? track.right() - kTrackH / 2 : track.left() + kTrackH / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(Qt::white) : QColor(0x79, 0x74, 0x7E));
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

} // namespace zelvora
