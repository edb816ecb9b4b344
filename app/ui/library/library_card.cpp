#include "ui/library/library_card.h"

#include "ui/library/library_look.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace zelvora {

LibraryCard::LibraryCard(Frame frame, QWidget* parent) : QWidget(parent), _frame(frame) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(kLongPressMs);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_pressed) return;
        _longFired = true;
        Q_EMIT longPressed();
    });
}

void LibraryCard::setFrame(Frame frame) {
    _frame = frame;
    update();
}

void LibraryCard::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    update();
}

void LibraryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_hovered) {
        QColor tint = LibraryLook::kAccent;
        tint.setAlphaF(_outlineOnly ? 0.0 : 0.08);
        const LibRowDecoration deco = libRowDeco(tint, LibraryLook::kAccent);
        LibRowDecoration d = deco;
        if (_outlineOnly) d.lineWidth = 2;
        paintLibRowDeco(p, r, d);
        return;
    }
    if (_outlineOnly) return;
    switch (_frame) {
    case Frame::box: {
        LibRowDecoration deco;
        deco.fill = Qt::white;
        deco.line = kBorder;
        deco.lineWidth = 0.8;
        deco.radius = 10;
        paintLibRowDeco(p, r, deco);
        break;
    }
    case Frame::design:
        paintLibRowDeco(p, r, libRowDeco());
        break;
    case Frame::none:
        break;
    }
}

void LibraryCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    _longFired = false;
    _pressAt = event->position().toPoint();
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) {
        _longFired = true;
        Q_EMIT longPressed();
        return;
    }
    _timer->start();
}

void LibraryCard::mouseMoveEvent(QMouseEvent* event) {
    if (_pressed && (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _timer->stop();
    QWidget::mouseMoveEvent(event);
}

void LibraryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    _timer->stop();
    const bool moved = (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance();
    if (_longFired || moved || !rect().contains(event->position().toPoint())) return;
    // The tap may rebuild the browser and delete this card: it is the last thing done here.
    Q_EMIT tapped();
}

} // namespace zelvora
