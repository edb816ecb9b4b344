/*
 * Turns the raw mouse, touch, wheel and touchpad events of one orbit picture into taps, drags,
 * pinches and hover changes. The event filter feeds press, drag and release, which follow one
 * gesture through the press point, the last point and the drag flag; a release that did not become
 * a drag goes on to the tap logic. Zoom, pan and hover work goes to short-lived helpers built
 * around the shared view state, so that state carries the values from one event to the next. A
 * press or pinch start has to come before its updates, because it resets the scale they are
 * measured against.
 */
#include "ui/research/orbit/orbit_gestures.h"

#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

namespace zelvora {

namespace {
double ptrLen(QPointF p) { return std::hypot(p.x(), p.y()); }
} // namespace

// The centre is written before the fade test, so a caller gets the projected point even when the
// result is empty. The negated comparison also turns a fade that is not a number into no radius.
std::optional<double> _orb3dCoreRadius(const _RsOrbitViewState& s, QSizeF size, QPointF* centre) {
    const _O3Cam cam = _orb3dCam(s, size);
    const _O3Proj c = cam.project(0, 0, 0);
    if (centre) *centre = c.point;
    if (!(c.fade > 0.05)) return std::nullopt;
    return _orbCoreR(cam.R(), cam.zoom) * 0.07 * c.scale + 8;
}

// The picture is the QObject parent, so this object is deleted with it. Without mouse tracking Qt
// would send moves only while a button is down, and hovering would stop working.
_OrbPointer::_OrbPointer(_RsOrbitViewState& s, QWidget* picture, bool is3d)
    : QObject(picture), _s(s), _w(picture), _is3d(is3d) {
    setObjectName(QStringLiteral("orbPointer"));
    picture->setMouseTracking(true);
    picture->setAttribute(Qt::WA_AcceptTouchEvents);
    picture->installEventFilter(this);
    updateCursor();
}

QSizeF _OrbPointer::_size() const { return QSizeF(_w->size()); }

void _OrbPointer::updateCursor() {
    if (cursorHook) return cursorHook();
    if (_is3d)
        _w->setCursor(_s.hov3 >= 0 ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    else
        _w->setCursor(_s.hovNode ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Targets are tried in a fixed order: core, then node, then empty space. A node lying under the
// core's tap circle therefore can't be opened by a tap there.
void _OrbPointer::tap(QPointF pos) {
    if (tapHook) return tapHook(pos);
    const QSizeF size = _size();
    if (!_is3d) {
        const QPointF c = QPointF(size.width() / 2, size.height() / 2) + _s.pan;
        const double r = _orbCoreR(std::min(size.width(), size.height()) / 2 * 0.92 * _s.zoom, _s.zoom) * 0.11 + 8;
        if (ptrLen(pos - c) <= r) {
            _s.flipSide();
            return;
        }
        if (const auto n = _hit(_s, pos, size)) {
            _orbOpen(_s, n->event);
            return;
        }
        // With nothing hovered, an empty tap goes to the immersive view; otherwise the first empty
        // tap only clears the hover.
        if (!_s.hovNode) {
            _OrbImmUi{_s}._immEmptyTap();
            return;
        }
        _s.hovNode.reset();
        Q_EMIT _s.hover();
        return;
    }
    QPointF c;
    if (const auto r = _orb3dCoreRadius(_s, size, &c); r && ptrLen(pos - c) <= *r) {
        // The core shows every node: the playback stops.
        _s.hov3 = -1;
        // A progress of 1 makes _shownCount return the whole sequence. The ticker is stopped as
        // well.
        _s.progress = 1.0;
        if (_s.playing) {
            if (auto* t = _orbPlayTicker(_s)) t->stop();
            _s.playing = false;
        }
        _s.flipSide();
        return;
    }
    // _hit3 refreshes the sequence first, which may reset sel3, so the index it returns and the
    // graph fetched below belong to the same sequence.
    const int g = _hit3(_s, pos, size);
    if (g >= 0) {
        // The docked editor follows the pointer; without it the floating card opens the event.
        const auto hook = rsEditorGlobals()._rsDockEventHook;
        const auto data = _OrbitUi{_s}._o3Data();
        if (hook && *hook && data && g < data->items.size() && data->items[g].node)
            _orbOpen(_s, data->items[g].node->event);
    } else if (_s.sel3 < 0 && _OrbImmUi{_s}._immEmptyTap()) {
        return;
    }
    // Tapping the selected item again clears the selection, as does a tap on empty space: with
    // item 5 selected, hitting 5 or -1 gives -1, while hitting 7 selects 7.
    _s.sel3 = g < 0 || g == _s.sel3 ? -1 : g;
    if (_s.sel3 >= 0 && _s.spin) _s._setSpin(false);
    Q_EMIT _s.changed();
}

void _OrbPointer::_press(QPointF pos) {
    _pressAt = pos;
    _last = pos;
    _dragging = false;
    _OrbZoomUi{_s}._orbScaleStart();
}

// Handles one-finger drags and two-finger pinches alike. Until the start distance is passed _last
// stays at the press point, so the first delta covers the whole way from there and no movement is
// lost. Two pointers skip that threshold.
void _OrbPointer::_drag(QPointF pos, int pointers, double scale) {
    if (!_pressAt) return;
    if (!_dragging && ptrLen(pos - *_pressAt) < QGuiApplication::styleHints()->startDragDistance() && pointers < 2)
        return;
    if (!_dragging && _is3d) _w->setCursor(Qt::ClosedHandCursor);
    _dragging = true;
    const QPointF d = pos - _last;
    _last = pos;
    _OrbZoomUi{_s}._orbScaleUpdate({pointers, scale, pos, d}, _size(), _is3d);
}

// The outcome is read from the flags before they are cleared, and they are cleared before tap
// runs. A release without a recorded press does nothing but reset.
void _OrbPointer::_release(QPointF pos) {
    const bool wasTap = _pressAt && !_dragging;
    const bool dragged = _dragging;
    _pressAt.reset();
    _dragging = false;
    if (dragged) updateCursor();
    if (wasTap) tap(pos);
}

void _OrbPointer::_cancel() {
    _pressAt.reset();
    _dragging = false;
    _touchDist = 0;
    updateCursor();
}

// The hover timer is stopped first, so no later tick can bring back the hover that is cleared
// here.
void _OrbPointer::_exit() {
    if (exitHook) return exitHook();
    _OrbHovUi{_s}._hovOut();
    if (_is3d)
        _s.hov3 = -1;
    else
        _s.hovNode.reset();
    _s.hovPos.reset();
    Q_EMIT _s.hover();
    _s.restartRotation();
}

// Returning true keeps the event from the picture's own handlers. Other mouse buttons and Leave
// return false and still reach it.
bool _OrbPointer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _w) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        _press(e->position());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // While the left button is held, moves feed the drag and the hover is left alone.
        if (e->buttons() & Qt::LeftButton) {
            _drag(e->position(), 1, 1);
        } else {
            _OrbHovUi{_s}._hovMove(e->position(), _size());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        _release(e->position());
        return true;
    }
    case QEvent::Leave:
        _exit();
        return false;
    case QEvent::Wheel:
        _OrbZoomUi{_s}._orbWheel(*static_cast<QWheelEvent*>(event), _size());
        event->accept();
        return true;
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        if (e->gestureType() == Qt::BeginNativeGesture) {
            _pinch = 1;
            _last = e->position();
            _OrbZoomUi{_s}._orbScaleStart();
        } else if (e->gestureType() == Qt::ZoomNativeGesture) {
            // Each event brings the change since the last one.
            const double v = e->value();
            // The changes multiply up to the scale since the gesture began: two events of 0.1 give
            // 1.1 * 1.1 = 1.21. A value of -1 or less would make the scale zero or negative, so it
            // is skipped.
            if (std::isfinite(v) && v > -1) _pinch *= 1 + v;
            const QPointF d = e->position() - _last;
            _last = e->position();
            _OrbZoomUi{_s}._orbScaleUpdate({2, _pinch, e->position(), d}, _size(), _is3d);
        }
        e->accept();
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* e = static_cast<QTouchEvent*>(event);
        const auto& pts = e->points();
        if (pts.size() >= 2) {
            const QPointF a = pts[0].position(), b = pts[1].position();
            const QPointF focal = (a + b) / 2;
            const double dist = ptrLen(a - b);
            if (_touchDist <= 0) {
                // The second finger starts the pinch where the two stand now.
                _touchDist = dist;
                _pressAt = focal;
                _last = focal;
                // Marking the gesture as a drag keeps the final release from counting as a tap and
                // lets the next two-finger update pass without the start distance.
                _dragging = true;
                _OrbZoomUi{_s}._orbScaleStart();
            } else if (event->type() != QEvent::TouchEnd) {
                // The scale is relative to the starting distance: fingers 100 px apart at first
                // and 150 px now give 1.5.
                _drag(focal, 2, dist > 0 && _touchDist > 0 ? dist / _touchDist : 1);
            }
        } else if (pts.size() == 1) {
            const QPointF p = pts[0].position();
            if (event->type() == QEvent::TouchBegin) {
                _touchDist = 0;
                _press(p);
            } else if (event->type() == QEvent::TouchEnd) {
                _release(p);
                _touchDist = 0;
            } else if (_touchDist <= 0) {
                _drag(p, 1, 1);
            }
        }
        // This runs after the release above, which needs the press point to recognise a tap. It
        // also ends a touch whose last event still carries two points.
        if (event->type() == QEvent::TouchEnd) _cancel();
        e->accept();
        return true;
    }
    case QEvent::TouchCancel:
        _cancel();
        event->accept();
        return true;
    default: return false;
    }
}

} // namespace zelvora
