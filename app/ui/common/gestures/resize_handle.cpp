/*
 * Draws a thin line centred in a fixed strip and turns a left-button drag on it into horizontal
 * steps passed to a callback. Hover and drag are two flags whose setters start the animations;
 * their ticks write the line's current width and colour and request a repaint, so painting only
 * reads those values. A drag ends by release, Escape, a lost mouse grab or hiding, and moves after
 * that go to the base class.
 */
#include "ui/common/gestures/resize_handle.h"

#include "ui/theme/palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace zelvora {

namespace {}

ResizeHandle::ResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent)
    : QWidget(parent), _onDrag(std::move(onDrag)), _lineColor(palette::kGrey300) {
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SizeHorCursor);
    setMouseTracking(true);
    // A click gives the strip keyboard focus, without which Escape would not reach keyPressEvent
    // during a drag.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);

    _widthAnim = new QVariantAnimation(this);
    _widthAnim->setDuration(kAnimationMs);
    connect(_widthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _lineWidth = v.toDouble();
        update();
    });
    _colorAnim = new QVariantAnimation(this);
    _colorAnim->setDuration(kAnimationMs);
    connect(_colorAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _lineColor = v.value<QColor>();
        update();
    });
}

double ResizeHandle::targetLineWidth() const {
    return (_hover || _dragging) ? kActiveLine : kRestLine;
}

QColor ResizeHandle::targetLineColor() const {
    QColor primary = palette().color(QPalette::Highlight);
    // Tested before hover, since both flags can be set at once and a drag shows the full colour.
    if (_dragging) return primary;
    if (_hover) {
        primary.setAlphaF(0.45f);
        return primary;
    }
    return palette::kGrey300;
}

// Both animations start from the values now on screen, not from the rest values, so a change of
// mind midway does not jump: a line that has reached 2.25 when the pointer leaves shrinks from
// 2.25 to 1.5.
void ResizeHandle::_animateToTarget() {
    _widthAnim->stop();
    _widthAnim->setStartValue(_lineWidth);
    _widthAnim->setEndValue(targetLineWidth());
    _widthAnim->start();
    _colorAnim->stop();
    _colorAnim->setStartValue(_lineColor);
    _colorAnim->setEndValue(targetLineColor());
    _colorAnim->start();
}

void ResizeHandle::_setHover(bool hover) {
    if (!isVisible() || _hover == hover) return;
    _hover = hover;
    _animateToTarget();
}

void ResizeHandle::_setDragging(bool dragging) {
    if (!isVisible() || _dragging == dragging) return;
    _dragging = dragging;
    _animateToTarget();
}

void ResizeHandle::_finishDrag() {
    _setDragging(false);
}

void ResizeHandle::cancelDrag() {
    if (_dragging && mouseGrabber() == this) releaseMouse();
    _finishDrag();
}

void ResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At rest x is (10 - 1.5) / 2 = 4.25 and at full width 3.5, so the line grows equally to both
    // sides.
    const double x = (width() - _lineWidth) / 2.0;
    p.fillRect(QRectF(x, 0, _lineWidth, height()), _lineColor);
}

void ResizeHandle::enterEvent(QEnterEvent* event) {
    _setHover(true);
    QWidget::enterEvent(event);
}

void ResizeHandle::leaveEvent(QEvent* event) {
    _setHover(false);
    QWidget::leaveEvent(event);
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The drag counts from the press, so the first move already reports a distance.
    _lastX = event->globalPosition().x();
    _setDragging(true);
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    // Global coordinates, because the strip itself can move when the callback resizes a panel.
    // Positions 100, 104, 101 report 4 and then -3.
    const double x = event->globalPosition().x();
    const double dx = x - _lastX;
    _lastX = x;
    if (dx != 0 && _onDrag) _onDrag(dx);
    event->accept();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _finishDrag();
    event->accept();
}

void ResizeHandle::keyPressEvent(QKeyEvent* event) {
    if (_dragging && event->key() == Qt::Key_Escape) {
        cancelDrag();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResizeHandle::hideEvent(QHideEvent* event) {
    // Marks live only while on screen; clear them before the visibility guard applies.
    _dragging = false;
    // Set directly, because _setHover does nothing on a widget that is not visible.
    _hover = false;
    _widthAnim->stop();
    _colorAnim->stop();
    _lineWidth = kRestLine;
    _lineColor = palette::kGrey300;
    QWidget::hideEvent(event);
}

bool ResizeHandle::event(QEvent* event) {
    // Once the grab is lost the release may go elsewhere, so the drag is ended here.
    if (event->type() == QEvent::UngrabMouse) cancelDrag();
    return QWidget::event(event);
}

} // namespace zelvora
