/*
 * Turns mouse events on a wrapping widget into callbacks: a press stores the global position in
 * _last, a move passes on the step since that position, and a release clears it and reports the
 * end. Also paints the grip strokes that a panel puts inside such a handle.
 */
#include "ui/research/replay/replay_drag_handle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

_BbPan::_BbPan(Move move, std::function<void()> release, std::function<void()> doubleTap,
               Qt::CursorShape cursor, QWidget* child, QWidget* parent)
    : QWidget(parent), _move(std::move(move)), _release(std::move(release)), _doubleTap(std::move(doubleTap)),
      _child(child) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Presses the child does not take itself (labels, empty space) reach the handle.
    if (child) lay->addWidget(child);
    setCursor(cursor);
}

void _BbPan::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Global coordinates, because the callback may move this widget, which would shift local ones
    // under a resting pointer.
    _last = e->globalPosition();
    e->accept();
}

void _BbPan::mouseMoveEvent(QMouseEvent* e) {
    const QPointF now = e->globalPosition();
    const QPointF delta = _last ? now - *_last : QPointF();
    _last = now;
    if (_move && !delta.isNull()) _move(delta);
    e->accept();
}

void _BbPan::mouseReleaseEvent(QMouseEvent* e) {
    if (!_last) return;
    _last.reset();
    if (_release) _release();
    e->accept();
}

// Qt sends the second press of a double tap here, so _last stays empty and the release after it
// reports nothing unless the pointer moved in between.
void _BbPan::mouseDoubleClickEvent(QMouseEvent* e) {
    if (_doubleTap) _doubleTap();
    e->accept();
}

void _BbGripPainter::paint(QPainter& p, QSizeF size) {
    const double w = size.width(), h = size.height();
    QPen pen(QColor::fromRgba(0x8C9AA3B2), 1.1);
    pen.setCapStyle(Qt::RoundCap);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    // In a 28 px box the strokes meet the right edge 6.6, 12.1 and 17.6 px above the bottom inset.
    for (const double f : {0.3, 0.55, 0.8})
        p.drawLine(QPointF(w - 3, (h - 3) - (h - 6) * f), QPointF((w - 3) - (w - 6) * f, h - 3));
    p.restore();
}

_BbGripBox::_BbGripBox(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

void _BbGripBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _BbGripPainter::paint(p, size());
}

} // namespace zelvora
