/*
 * Draws a narrow grip and turns a left-button drag on it into horizontal steps for a callback. A
 * press stores the pointer's x, a move reports the distance since the last one, and a release
 * forgets it, so moves outside a drag do nothing.
 */
#include "ui/research/board/views/rs_resize_handle.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

RsResizeHandle::RsResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent)
    : QWidget(parent), _onDrag(std::move(onDrag)) {
    setObjectName(QStringLiteral("rsResizeHandle"));
    setFixedWidth(8);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RsResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(width() / 2.0 - 1, 0, 2, height()), QColor(0xD5DCE4));
}

void RsResizeHandle::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Global x, since the handle itself may move while its owner applies a step.
    _lastX = e->globalPosition().x();
    e->accept();
}

void RsResizeHandle::mouseMoveEvent(QMouseEvent* e) {
    if (!_lastX) return;
    const double x = e->globalPosition().x();
    const double dx = x - *_lastX;
    _lastX = x;
    if (dx != 0 && _onDrag) _onDrag(dx);
    e->accept();
}

void RsResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
    _lastX.reset();
    e->accept();
}

QWidget* rsResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent) {
    return new RsResizeHandle(std::move(onDrag), parent);
}

} // namespace zelvora
