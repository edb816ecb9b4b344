/*
 * Animates the change between two page widgets with still pictures instead of the live widgets.
 * setFace() grabs both faces at the current size, hides them and starts a clock and a frame timer;
 * each tick asks for a repaint, and paintEvent() works out the progress from the clock. Once the
 * time is up, _finish() deletes the old face, drops the pictures and shows the new face. An active
 * timer is what marks a turn as running.
 */
#include "ui/home/home_card_switch.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// The toolkit-neutral cubic curves the switch is timed with.
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve& easeIn() {
    static const QEasingCurve c = cubic(0.42, 0, 1, 1);
    return c;
}

const QEasingCurve& easeOut() {
    static const QEasingCurve c = cubic(0, 0, 0.58, 1);
    return c;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// A face not shown yet may still lack its final size and layout, so both are settled before the
// grab. No widget gives a null pixmap, which the painting skips.
QPixmap shotOf(QWidget* w, const QSize& size) {
    if (!w) return {};
    w->resize(size);
    if (w->layout()) w->layout()->activate();
    return w->grab(QRect(QPoint(0, 0), size));
}

} // namespace

HomeCardSwitch::HomeCardSwitch(QWidget* parent) : QWidget(parent), _frames(new QTimer(this)) {
    setObjectName(QStringLiteral("homeCardSwitch"));
    _frames->setInterval(16);
    connect(_frames, &QTimer::timeout, this, [this] {
        if (_clock.elapsed() >= kDurationMs) {
            _finish();
            return;
        }
        update();
    });
}

bool HomeCardSwitch::animating() const {
    return _frames->isActive();
}

double HomeCardSwitch::incomingValue(double t) {
    // Zero up to t = 0.5, then eased up: t = 0.75 gives (0.75 - 0.5) / 0.5 = 0.5 before easing.
    return easeOut().valueForProgress(clamp01((clamp01(t) - 0.5) / 0.5));
}

double HomeCardSwitch::outgoingValue(double t) {
    // The outgoing face runs the same interval backwards.
    return easeIn().valueForProgress(clamp01((1.0 - clamp01(t) - 0.5) / 0.5));
}

// Value 1 is angle 0, flat to the viewer; value 0 is a quarter turn, edge on. The rotation is
// about the centre, hence the shift there and back.
QTransform HomeCardSwitch::faceTransform(double value, const QSizeF& size) {
    const double angle = (1.0 - value) * M_PI / 2.0;
    // Rotation about the vertical axis, then the perspective divide w = 1 + p·z.
    const QTransform turn(std::cos(angle), 0, -kPerspective * std::sin(angle), 0, 1, 0, 0, 0, 1);
    const double cx = size.width() / 2.0;
    const double cy = size.height() / 2.0;
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx, cy);
}

void HomeCardSwitch::setFace(QWidget* face, const QString& key) {
    if (!face) return;
    if (face == _face) {
        _key = key;
        return;
    }
    const bool turn = _face && key != _key && isVisible() && width() > 0 && height() > 0;
    // A turn still running is ended first; otherwise its old face would be overwritten in
    // _outgoing and stay alive under this widget.
    if (_outgoing) _finish();
    face->setParent(this);
    face->setGeometry(rect());
    if (!turn) {
        if (_face) _face->deleteLater();
        _face = face;
        _key = key;
        face->show();
        return;
    }
    _fromShot = shotOf(_face, size());
    _toShot = shotOf(face, size());
    _outgoing = _face;
    _outgoing->hide();
    _face = face;
    _key = key;
    face->hide();
    _clock.start();
    _frames->start();
    update();
}

void HomeCardSwitch::_finish() {
    _frames->stop();
    if (_outgoing) _outgoing->deleteLater();
    _outgoing = nullptr;
    _fromShot = {};
    _toShot = {};
    if (_face) {
        _face->setGeometry(rect());
        _face->show();
    }
    update();
}

void HomeCardSwitch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pictures of a running turn keep the size they were grabbed at.
    if (_face) _face->setGeometry(rect());
}

void HomeCardSwitch::paintEvent(QPaintEvent*) {
    if (!animating()) return;
    const double t = std::min(1.0, double(_clock.elapsed()) / kDurationMs);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const auto draw = [&](const QPixmap& shot, double value) {
        if (shot.isNull() || value <= 0.0) return;
        p.setTransform(faceTransform(value, QSizeF(shot.size()) / shot.devicePixelRatio()));
        p.drawPixmap(0, 0, shot);
    };
    draw(_fromShot, outgoingValue(t));
    draw(_toShot, incomingValue(t));
}

} // namespace zelvora
