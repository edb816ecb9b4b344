/*
 * Reports the pointers that go down on one widget by filtering the events of the window that holds
 * it. The widget's own events serve only to notice a change of window and move the filter there.
 * Window events go on to _pointerEvent(), which records in _down the pointers that started on the
 * widget; releases, and moves of a pressed pointer, are reported only for ids found there.
 */
#include "ui/reader/pointer_watch.h"

#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

namespace zelvora {

PointerWatch::PointerWatch(QWidget* watched) : QObject(watched), _widget(watched) {
    _widget->installEventFilter(this);
    _attach();
}

// windowHandle() is null until the top-level widget has a native window, so the call from the
// constructor may find none; the Show and WinIdChange events try again. A change of window empties
// _down without calling onUp or onCancel.
void PointerWatch::_attach() {
    QWindow* window = _widget->window()->windowHandle();
    if (window == _window) return;
    if (_window) _window->removeEventFilter(this);
    _window = window;
    _down.clear();
    if (_window) _window->installEventFilter(this);
}

bool PointerWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::WinIdChange:
            _attach();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != _window) return false;
    switch (event->type()) {
    case QEvent::Leave:
        if (onHoverLeave) onHoverLeave();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _pointerEvent(static_cast<QPointerEvent*>(event));
        break;
    default:
        break;
    }
    return false; // never take an event away from the page
}

// Asks which child lies at the point instead of comparing rectangles, so something laid over the
// widget makes this false.
bool PointerWatch::_hits(const QPointF& windowPos) const {
    if (!_widget->isVisible()) return false;
    QWidget* top = _widget->window();
    const QPoint p = windowPos.toPoint();
    if (!top->rect().contains(p)) return false;
    QWidget* hit = top->childAt(p);
    // childAt() gives null where no child covers the window; the top-level widget is then the hit
    // itself.
    if (!hit) hit = top;
    return hit == _widget || _widget->isAncestorOf(hit);
}

QPointF PointerWatch::_local(const QPointF& windowPos) const {
    return _widget->mapFrom(_widget->window(), windowPos);
}

void PointerWatch::_emit(const Handler& handler, int id, const QPointF& windowPos) {
    if (handler) handler(id, _local(windowPos));
}

void PointerWatch::_pointerEvent(QPointerEvent* event) {
    // Mouse events are pointer events as well, so they are split off before the touch points are
    // walked.
    if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) {
        // Mouse events made up from touches were already seen as touch points; Qt may make them up
        // on its core pointer, so the event's source tells them apart too.
        if (mouse->device() && mouse->device()->type() == QInputDevice::DeviceType::TouchScreen) return;
        const Qt::MouseEventSource source = mouse->source();
        if (source == Qt::MouseEventSynthesizedByQt || source == Qt::MouseEventSynthesizedBySystem) return;
        const QPointF pos = mouse->position();
        const bool tracked = _down.contains(kMouseId);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A second button on a held mouse is still the same pointer.
            if (tracked || !_hits(pos)) return;
            _down.insert(kMouseId, true);
            _emit(onDown, kMouseId, pos);
            break;
        // While a button pressed elsewhere is held, neither handler is called: the mouse is not
        // tracked, yet buttons() is not empty.
        case QEvent::MouseMove:
            if (tracked)
                _emit(onMove, kMouseId, pos);
            else if (onHover && mouse->buttons() == Qt::NoButton)
                onHover(_local(pos), _hits(pos));
            break;
        case QEvent::MouseButtonRelease:
            // On a release buttons() lists those still held. With left and right down, letting go
            // of left leaves right, so onUp waits for the second release.
            if (!tracked || mouse->buttons() != Qt::NoButton) return;
            _down.remove(kMouseId);
            _emit(onUp, kMouseId, pos);
            break;
        default:
            break;
        }
        return;
    }
    if (event->type() == QEvent::TouchCancel) {
        // keys() returns a separate list, so entries can be removed from _down during the walk.
        const QList<int> ids = _down.keys();
        for (int id : ids) {
            // A cancelled touch does not end a held mouse button.
            if (id == kMouseId) continue;
            _down.remove(id);
            // The point is a default one, not a place on the widget.
            if (onCancel) onCancel(id, QPointF());
        }
        return;
    }
    for (const QEventPoint& point : event->points()) {
        const int id = point.id();
        const QPointF pos = point.position();
        switch (point.state()) {
        case QEventPoint::Pressed:
            // A press elsewhere is never recorded, so its later moves and release fail the checks
            // below.
            if (_down.contains(id) || !_hits(pos)) break;
            _down.insert(id, true);
            _emit(onDown, id, pos);
            break;
        case QEventPoint::Updated:
            if (_down.contains(id)) _emit(onMove, id, pos);
            break;
        case QEventPoint::Released:
            // remove() tests and clears in one step, so the id is already gone when onUp runs.
            if (!_down.remove(id)) break;
            _emit(onUp, id, pos);
            break;
        default:
            break;
        }
    }
}

} // namespace zelvora
