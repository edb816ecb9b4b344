/*
 * Paints a pill with a diamond and the tray's card count, and pulses when that count changes. It
 * listens to the tray only while shown and reads the count afresh when it is shown again. One
 * animated value between 0 and 1 drives both the glow effect and the outline, so each tick updates
 * the effect and asks for a repaint.
 */
#include "ui/common/ref_tray_chip.h"

#include "services/writing/ref_tray_service.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {
const QColor kBlue(0x2F, 0x6B, 0xD8);
constexpr double kDiamond = 14.0;
constexpr double kNumberPx = 11.5;
constexpr int kGap = 5;
constexpr int kPadX = 9;

QFont numberFont(const QFont& base) {
    QFont f = base;
    // Setting the point size drops the base's pixel size.
    f.setPointSizeF(kNumberPx);
    f.setBold(true);
    return f;
}

void drawDiamond(QPainter& p, QPointF centre, double size, const QColor& colour) {
    const double h = size / 2.0;
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() - h);
    path.lineTo(centre.x() + h, centre.y());
    path.lineTo(centre.x(), centre.y() + h);
    path.lineTo(centre.x() - h, centre.y());
    path.closeSubpath();
    p.fillPath(path, colour);
}
} // namespace

// The tray is held by plain pointer and not owned, so it has to outlive the chip.
RefTrayChip::RefTrayChip(QWidget* parent, RefTrayService* tray)
    : QWidget(parent), _tray(tray ? tray : &refTray()) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _pulse.setDuration(900);
    _pulse.setStartValue(0.0);
    _pulse.setEndValue(1.0);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _value = v.toDouble();
        _applyGlow();
        update();
    });
    // Three times down and up: six legs, each turning the direction round.
    connect(&_pulse, &QVariantAnimation::finished, this, [this] {
        // _kick starts the first leg and this handler the other five, 900 ms each, 5.4 s in all.
        // The last one runs forward and so ends on 1.0.
        if (--_legsLeft <= 0) return;
        _pulse.setDirection(_pulse.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                              : QAbstractAnimation::Forward);
        _pulse.start();
    });
    _glow = new QGraphicsDropShadowEffect(this);
    _glow->setOffset(0, 0);
    setGraphicsEffect(_glow);
    _applyGlow();
}

RefTrayService& RefTrayChip::tray() const {
    return *_tray;
}

QSize RefTrayChip::sizeHint() const {
    const QFontMetrics fm(numberFont(font()));
    // Without cards the width is 18 + 14 = 32; a count adds the gap of 5 and the width of its
    // digits.
    int w = kPadX * 2 + int(kDiamond);
    if (_count > 0) w += kGap + fm.horizontalAdvance(QString::number(_count));
    return {w, 28};
}

void RefTrayChip::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A second show with no hide between must not connect again, or each change would be handled
    // twice.
    if (!_subscription) {
        _subscription = connect(_tray, &RefTrayService::changed, this, &RefTrayChip::_onTray);
        _count = int(_tray->cards().size());
        if (_count > 0) _kick();
        updateGeometry();
        _applyGlow();
        update();
    }
}

void RefTrayChip::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Changes made while hidden go unheard, which is why showEvent reads the count again. The
    // empty handle is what lets it connect anew.
    disconnect(_subscription);
    _subscription = {};
    _pulse.stop();
    _legsLeft = 0;
}

void RefTrayChip::_kick() {
    // A change during a pulse begins the six legs again from the start.
    _pulse.stop();
    ++_kicks;
    _legsLeft = 6;
    // From the resting value 1.0 down and up again, so the chip rests bright.
    _pulse.setDirection(QAbstractAnimation::Backward);
    _pulse.start();
}

void RefTrayChip::_onTray() {
    const int n = int(_tray->cards().size());
    // Compared before _count is overwritten. A removal from 3 to 2 pulses as well; an unchanged
    // count or an emptied tray does not.
    if (n != _count && n > 0) _kick();
    _count = n;
    updateGeometry();
    _applyGlow();
    update();
}

void RefTrayChip::_applyGlow() {
    if (!_glow) return;
    if (_count <= 0) {
        _glow->setEnabled(false);
        return;
    }
    // x runs from 0.35 to 1.0, so the glow dims without going out: alpha from 0.1225 to 0.35, blur
    // radius from 12.8 to 18.
    const double x = 0.35 + 0.65 * _value;
    QColor c = kBlue;
    c.setAlphaF(float(0.35 * x));
    _glow->setColor(c);
    _glow->setBlurRadius(10 + 8 * x);
    _glow->setEnabled(true);
}

void RefTrayChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 because the outline is drawn astride the edge and would otherwise be cut off by
    // the widget's bounds.
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = pill.height() / 2.0;
    const QPointF diamondAt(pill.left() + kPadX + kDiamond / 2.0, pill.center().y());
    if (_count <= 0) {
        p.setOpacity(0.45);
        p.setPen(QPen(Qt::gray, 1.2));
        p.drawRoundedRect(pill, radius, radius);
        drawDiamond(p, diamondAt, kDiamond, Qt::gray);
        return;
    }
    QColor outline = kBlue;
    outline.setAlphaF(float(0.5 + 0.5 * _value));
    p.setPen(QPen(outline, 1.4));
    p.setBrush(palette().base());
    p.drawRoundedRect(pill, radius, radius);
    drawDiamond(p, diamondAt, kDiamond, kBlue);
    p.setFont(numberFont(font()));
    p.setPen(kBlue);
    // The number starts at x 29, from 1 + 9 + 14 + 5, matching the parts sizeHint adds up.
    const QRectF numberBox(diamondAt.x() + kDiamond / 2.0 + kGap, pill.top(), pill.width(), pill.height());
    p.drawText(numberBox, Qt::AlignLeft | Qt::AlignVCenter, QString::number(_count));
}

void RefTrayChip::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the chip is no tap, so a press can be taken back by moving off it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    QWidget::mouseReleaseEvent(e);
}

} // namespace zelvora
