/*
 * Draws one picture from three values: the size that fits the current widget, a scale on top of
 * that fit, and the offset of the picture's centre from the widget's. Wheel, native zoom and pinch
 * events end in zoomTo, left-button drags in panBy, and both pass the new offset through
 * clampOffset before they repaint and emit viewChanged. The fit is worked out afresh from the
 * widget size at each use, so a resize keeps the scale and needs just the offset clamped again.
 */
#include "ui/preview/zoomable_image.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

ZoomableImage::ZoomableImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomableImage"));
    grabGesture(Qt::PinchGesture);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void ZoomableImage::setImage(const QImage& image) {
    _image = image;
    resetView();
}

QSizeF ZoomableImage::fitted() const {
    if (_image.isNull() || width() <= 0 || height() <= 0) return {};
    return QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

QRectF ZoomableImage::imageRect() const {
    const QSizeF s = fitted() * _scale;
    const QPointF c = QPointF(width() / 2.0, height() / 2.0) + _offset;
    return {c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()};
}

// The free range on each axis is half of what overhangs the view: a picture 600 wide in a view 400
// wide may move 100 either way. Without an image the range is 0, which brings the offset back to
// the centre.
void ZoomableImage::clampOffset() {
    // Larger than the view, the picture cannot be pulled off an edge; smaller, it stays centred.
    const QSizeF s = fitted() * _scale;
    const double freeX = std::max(0.0, (s.width() - width()) / 2);
    const double freeY = std::max(0.0, (s.height() - height()) / 2);
    _offset = {std::clamp(_offset.x(), -freeX, freeX), std::clamp(_offset.y(), -freeY, freeY)};
}

void ZoomableImage::zoomTo(double scale, QPointF anchor) {
    const double next = std::clamp(scale, _minScale, _maxScale);
    if (next == _scale) return;
    // The picture point under the anchor stays under it.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
    const QPointF fromCentre = anchor - centre - _offset;
    // With the view centre at 200, the anchor at 300 and no offset, going from scale 1 to 2 gives
    // 100 - 200 = -100: the picture's centre moves to 100, and the point that was 100 right of it
    // is now 200 right, still at 300. The division needs the old _scale, so that is replaced
    // afterwards.
    _offset += fromCentre - fromCentre * (next / _scale);
    _scale = next;
    clampOffset();
    update();
    emit viewChanged();
}

void ZoomableImage::panBy(QPointF delta) {
    const QPointF before = _offset;
    _offset += delta;
    clampOffset();
    // A drag against an edge changes nothing after clamping, so it neither repaints nor signals.
    if (_offset == before) return;
    update();
    emit viewChanged();
}

void ZoomableImage::resetView() {
    _scale = 1.0;
    _offset = {};
    update();
    emit viewChanged();
}

void ZoomableImage::setScaleLimits(double lowest, double highest) {
    _minScale = lowest;
    _maxScale = std::max(lowest, highest);
    zoomTo(std::clamp(_scale, _minScale, _maxScale), QPointF(width() / 2.0, height() / 2.0));
}

bool ZoomableImage::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            zoomTo(_scale * (1 + g->value()), g->position());
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            // scaleFactor is the change since the last pinch update, not since the pinch began,
            // which is why it multiplies the current scale.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomTo(_scale * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            g->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomableImage::paintEvent(QPaintEvent*) {
    if (_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), _image);
}

void ZoomableImage::resizeEvent(QResizeEvent*) { clampOffset(); }

void ZoomableImage::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return QWidget::wheelEvent(event);
    // A fine wheel or touchpad sends parts of a notch: a delta of 60 is half a notch and zooms by
    // the square root of kWheelStep, so two of them equal one full notch.
    zoomTo(_scale * std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void ZoomableImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    _dragFrom = event->position();
}

void ZoomableImage::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    const QPointF now = event->position();
    panBy(now - _dragFrom);
    // Moves on even when the pan was clamped, so the picture follows at once when the pointer
    // turns back from an edge.
    _dragFrom = now;
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace zelvora
