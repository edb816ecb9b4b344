/*
 * Finds the node under the pointer in the flat and 3D views, and runs the hover, zoom, pan and
 * pinch logic on the shared view state. Pointer moves store the last position and start a timer
 * that repeats the hit test there, so the hover also follows nodes that move under a resting
 * pointer. A new hover target must persist for a short dwell before it is taken. Wheel, pinch and
 * animated steps all end in _orbZoomAt, which keeps the focus point in place, and their callers
 * emit the signal. Direct zooming first stops a running animated step.
 */
#include "ui/research/orbit/orbit_hit.h"

#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {
bool hitFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
// Comparisons with a value that is not a number are false, so such sizes are refused along with
// empty ones.
bool hitUsable(QSizeF z) { return z.width() > 0 && z.height() > 0 && std::isfinite(z.width()) && std::isfinite(z.height()); }

// A full flight that has not landed yet hides its node from the pointer; a quick one never does.
bool hitInFlight(const _OrbFly* fly, double now, const _RsOrbitNode& n) {
    // A node with no entry in the flight list counts as landed.
    if (!fly || !n.event) return false;
    const auto in = fly->ins.constFind(n.event->id);
    return in != fly->ins.cend() && !in->quick && now < in->start + in->dur;
}
} // namespace

// Not a pure query: it may rebuild the sequence, and with it drop the graph and the 3D selection.
// Positions are then computed from the current pan, zoom and rotation.
std::shared_ptr<_RsOrbitNode> _hit(_RsOrbitViewState& s, QPointF pos, QSizeF size) {
    if (!hitUsable(size) || !hitFinite(pos)) return nullptr;
    _OrbitUi ui{s};
    ui._ensureSeq();
    const int shown = ui._shownCount();
    const double W = size.width(), H = size.height();
    const QPointF C(W / 2, H / 2);
    const QPointF O = C + s.pan;
    // Half the shorter side, less a margin, times the zoom: 800 x 600 at zoom 2 gives 300 * 0.92 *
    // 2 = 552.
    const double R = std::min(W, H) / 2 * 0.92 * s.zoom;
    const double ex = s.expansion();
    const double rot = s.rotPhase * 2 * std::numbers::pi;
    const std::shared_ptr<_OrbFly> fly = _OrbFlyUi{s}._flyNowOrNull();
    // The time is read once, so all nodes are judged at the same moment.
    const double now = fly ? _orbFlyNow() : 0;
    const bool spread = s.zoom > 1.0001;
    // The comparison is strict, so a dot at exactly 9 px is not hit.
    double best = 9;
    std::shared_ptr<_RsOrbitNode> found;
    // Read only: a write access would copy a list that a painter shares.
    const RsOrbitNodes& seq = s.seq;
    for (int i = 0; i < shown; ++i) {
        const auto& n = seq[i];
        if (fly && hitInFlight(fly.get(), now, *n)) continue;
        // The depth spreads the dots only above zoom 1.
        const QPointF p = _orbFlatAt2(C, O, n->angle, n->radius, spread ? n->dep() : 0.5, R, ex, rot, s.zoom);
        const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
        if (d < best) best = d, found = n;
    }
    return found;
}

int _hit3(_RsOrbitViewState& s, QPointF pos, QSizeF size) {
    if (!hitUsable(size) || !hitFinite(pos)) return -1;
    _OrbitUi ui{s};
    ui._ensureSeq();
    const auto data = ui._o3Data();
    if (!data) return -1;
    // Playback shows a prefix of the sequence and the items keep its order, so the first n items
    // are the visible ones.
    const int n = std::min<int>(ui._shownCount(), int(data->items.size()));
    const _O3Cam cam = _orb3dCam(s, size);
    const std::shared_ptr<_OrbFly> fly = _OrbFlyUi{s}._flyNowOrNull();
    const double now = fly ? _orbFlyNow() : 0;
    double best = 11, bestDepth = 1e9;
    int found = -1;
    for (int i = 0; i < n; ++i) {
        const _O3& it = data->items[i];
        if (fly && it.node && hitInFlight(fly.get(), now, *it.node)) continue;
        const _O3Proj pr = cam.project(it.x, it.y, it.z);
        if (pr.fade < 0.1) continue;
        const double d = std::hypot(pr.point.x() - pos.x(), pr.point.y() - pos.y());
        // A smaller depth can beat a smaller distance: while a dot at 4 px and depth 5 is held, a
        // later one at 6 px and depth 2 replaces it, since 6 < 4 + 3. As best can grow this way,
        // the separate test against 11 keeps the hit radius fixed.
        if (d < best || (d < 11 && d < best + 3 && pr.depth < bestDepth)) found = i, best = d, bestDepth = pr.depth;
    }
    return found;
}

void _OrbHovUi::_hovMove(QPointF pos, QSizeF size) {
    _OrbAnim& a = s.anim;
    a.hovLastPos = pos;
    a.hovLastSize = size;
    // One timer serves the whole hover and runs until _hovOut. Later moves only refresh the stored
    // position and size that its ticks use.
    if (!a.hovTimer && !s.disposed()) {
        a.hovTimer = new QTimer(&s);
        a.hovTimer->setObjectName(QStringLiteral("orbHovTimer"));
        a.hovTimer->setInterval(kOrbHovTickMs);
        _RsOrbitViewState* st = &s;
        QObject::connect(a.hovTimer, &QTimer::timeout, &s, [st] { _OrbHovUi{*st}._hovTick(); });
        a.hovTimer->start();
    }
    _hovAt(pos, size, true);
}

// The first sighting of a candidate only records it. Seen at 1000 ms, it is refused at 1100 and
// accepted at 1200, because the dwell is 120 ms. A different candidate restarts the clock, and
// returning to the current target forgets it. Leaving a node for empty space waits in the same
// way.
bool _OrbHovUi::_hovDwell(const _OrbHovItem& current, const _OrbHovItem& candidate) {
    _OrbAnim& a = s.anim;
    if (candidate == current) {
        a.hovCand.reset();
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (a.hovCand && *a.hovCand == candidate) return now - a.hovCandMs >= kOrbHovDwellMs;
    a.hovCand = candidate;
    a.hovCandMs = now;
    return false;
}

void _OrbHovUi::_hovAt(QPointF pos, QSizeF size, bool moved) {
    if (s.disposed()) return;
    // A hook that returns true takes over the hover completely, including the rotation restart at
    // the end.
    if (s.anim.bbHover && s.anim.bbHover(pos, size, moved)) return;
    if (s.mode == _OrbMode::mindmap) return;
    if (s.mode == _OrbMode::flat) {
        const auto n = _hit(s, pos, size);
        if (n == s.hovNode) {
            s.anim.hovCand.reset();
            // The position is updated only for real moves, so timer ticks over the same node emit
            // nothing.
            if (moved && n && s.hovPos != pos) {
                s.hovPos = pos;
                Q_EMIT s.hover();
            }
        } else if (_hovDwell(_OrbHovItem(s.hovNode), _OrbHovItem(n))) {
            s.hovNode = n;
            s.hovPos = pos;
            s.anim.hovCand.reset();
            Q_EMIT s.hover();
        }
    } else {
        const int i = _hit3(s, pos, size);
        if (i == s.hov3) {
            s.anim.hovCand.reset();
            if (moved && i >= 0 && s.hovPos != pos) {
                s.hovPos = pos;
                Q_EMIT s.hover();
            }
        } else if (_hovDwell(_OrbHovItem(s.hov3), _OrbHovItem(i))) {
            s.hov3 = i;
            s.hovPos = pos;
            s.anim.hovCand.reset();
            Q_EMIT s.hover();
        }
    }
    s.restartRotation();
}

void _OrbHovUi::_hovTick() {
    _OrbAnim& a = s.anim;
    if (a.hovLastPos && !s.disposed()) {
        // An open immersive group keeps the hover as it is until the pointer moves.
        if (!(a.immOn && a.immSide != 0)) _hovAt(*a.hovLastPos, a.hovLastSize, false);
        return;
    }
    // With no stored position or a disposed state there is nothing to test again, so the timer
    // ends itself here.
    _hovOut();
}

// Ends the timer and the pending candidate but leaves the hovered node set; clearing that is up to
// the caller, as _exit does.
void _OrbHovUi::_hovOut() {
    _OrbAnim& a = s.anim;
    a.hovLastPos.reset();
    if (a.hovTimer) {
        // It may be the timer whose tick led here.
        a.hovTimer->stop();
        a.hovTimer->deleteLater();
        // The null pointer lets the next move create a new timer while the old one still awaits
        // deletion.
        a.hovTimer = nullptr;
    }
    a.hovCand.reset();
}

void _OrbZoomUi::_stopZoomStep() {
    if (s.zoomAnim.ctrl) s.zoomAnim.ctrl->stop();
    // Stopping a Qt animation early does not emit finished, so the flag has to be cleared by hand.
    // Otherwise the next step would build on the abandoned target.
    s.zoomAnim.active = false;
}

void _OrbZoomUi::_orbWheel(const QWheelEvent& e, QSizeF size) {
    // A notch (120 units, upward positive) is 100 px of scrolling, downward positive.
    _orbWheelDy(-wheelDy(e) / 120.0 * 100.0, e.position(), size);
}

void _OrbZoomUi::_orbWheelDy(double dy, QPointF pos, QSizeF size) {
    if (dy == 0 || !std::isfinite(dy)) return;
    // Otherwise the next animation frame would overwrite the zoom set here.
    _stopZoomStep();
    // Scrolling up zooms in; no single event by more than one notch.
    const double steps = std::clamp(-dy / 100, -1.0, 1.0);
    // Equal steps multiply equally, so a notch in and a notch out cancel: 1.25 * 0.8 = 1. Half a
    // notch gives about 1.118.
    _orbZoomAt(pos, size, s.zoom * std::pow(1.25, steps));
    Q_EMIT s.moved();
}

// Shortens the offset to the limit without changing its direction. For a shorter side of 600 and
// zoom 2 the limit is 300 * 0.92 * 1 * 1.05 = 289.8 px; at zoom 1 or below it is zero, which
// centres the picture.
QPointF _OrbZoomUi::_orbClampVo(QPointF offset, QSizeF size, double z) {
    if (!hitFinite(offset)) return {};
    const double m = std::min(size.width(), size.height());
    const double limit = std::isfinite(m) && std::isfinite(z) ? std::max(0.0, m / 2 * 0.92 * std::max(z - 1, 0.0) * 1.05) : 0;
    const double len = std::hypot(offset.x(), offset.y());
    if (len > limit && len > 0) return offset * (limit / len);
    return offset;
}

QPointF _OrbZoomUi::_orbClampP3(QPointF offset, double z) {
    if (!hitFinite(offset)) return {};
    // The limit grows from 0 at zoom 1 to 1.25 at zoom 2.5 and stays there; zoom 1.75 allows
    // 0.625.
    const double limit = std::isfinite(z) ? std::clamp((z - 1) / 1.5, 0.0, 1.0) * 1.25 : 0;
    const double len = std::hypot(offset.x(), offset.y());
    if (len > limit && len > 0) return offset * (limit / len);
    return offset;
}

void _OrbZoomUi::_orbZoomAt(QPointF focus, QSizeF size, double z) {
    if (std::isnan(z)) return;
    z = std::clamp(z, kOrbZoomMin, kOrbZoomMax);
    // The old zoom is a divisor below, so an unusable one is replaced by 1.
    const double old = std::isfinite(s.zoom) && s.zoom > 0 ? s.zoom : 1.0;
    if (std::abs(z - s.zoom) < 1e-9) return;
    const double W = std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0;
    const double H = std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0;
    const QPointF C(W / 2, H / 2);
    if (!hitFinite(focus)) focus = C;
    const QPointF m = focus - C;
    if (_bbDarkUi(s)) {
        if (z > 1) {
            const double rb = std::min(W, H) / 2 * 0.86;
            // A picture of no size has no point under the pointer to keep.
            const double k = rb > 0 ? 1 / (old * rb) - 1 / (rb * z) : 0;
            s.pan3 = _orbClampP3(s.pan3 + QPointF(m.x() * k, -m.y() * k), z);
        } else {
            s.pan3 = QPointF();
        }
    } else if (z > 1) {
        const QPointF O = C + s.pan;
        // Scales the distance from focus to origin by the zoom ratio. If the origin is 100 px left
        // of the focus and the zoom doubles, it moves to 200 px left. The clamp that follows may
        // limit this, and then the focus point shifts.
        const QPointF O2 = focus - (focus - O) * (z / old);
        s.pan = _orbClampVo(O2 - C, QSizeF(W, H), z);
    } else {
        s.pan = QPointF();
    }
    s.zoom = z;
}

void _OrbZoomUi::_orbScaleStart() { s.pinchLast = 1.0; }

void _OrbZoomUi::_orbScaleUpdate(const _OrbScaleDetails& d, QSizeF size, bool is3d) {
    bool changed = false;
    // Changes too small to act on leave pinchLast as it is, so slow pinching adds up instead of
    // being lost.
    if (d.pointers >= 2 && std::isfinite(d.scale) && d.scale > 0 && std::abs(d.scale - s.pinchLast) > 1e-4) {
        const double prev = s.pinchLast > 0 && std::isfinite(s.pinchLast) ? s.pinchLast : 1.0;
        s.pinchLast = d.scale;
        _stopZoomStep();
        // The gesture's scale is cumulative, so only its ratio to the last one is applied: going
        // from 1.5 to 1.8 multiplies the zoom by 1.2.
        _orbZoomAt(d.focal, size, s.zoom * d.scale / prev);
        changed = true;
    }
    const QPointF m = hitFinite(d.delta) ? d.delta : QPointF();
    if (!m.isNull()) {
        if (is3d) {
            s.yaw += m.x() * 0.008;
            // A drag of 100 px turns by 0.8. Pitch is bounded, while yaw may grow freely.
            s.pitch = std::clamp(s.pitch + m.y() * 0.008, -1.45, 1.45);
            changed = true;
        } else if (s.zoom > 1.01) {
            // Uses the zoom as the pinch above has just set it, so the pan limit fits the new
            // size.
            s.pan = _orbClampVo(s.pan + m, size, s.zoom);
            changed = true;
        }
    }
    if (changed) Q_EMIT s.moved();
}

void _OrbZoomUi::_orbZoomStep(bool zoomIn, QSizeF size) {
    _OrbZoomAnim& za = s.zoomAnim;
    // A second step during the first builds on its target: from zoom 1 the targets are 1.25 and
    // then 1.5625. The motion itself starts from the zoom shown now, so it does not jump.
    const double base = za.active ? za.to : s.zoom;
    const double target = std::clamp(base * (zoomIn ? 1.25 : 0.8), kOrbZoomMin, kOrbZoomMax);
    if (std::abs(target - s.zoom) < 1e-9 || s.disposed()) return;
    za.from = s.zoom;
    za.to = target;
    za.focus = QPointF(size.width() / 2, size.height() / 2);
    za.size = size;
    za.active = true;
    // The animation is created once and reused. Its callback reads the range from the state on
    // each frame, so a new step needs no new connection.
    if (!za.ctrl) {
        za.ctrl = new QVariantAnimation(&s);
        za.ctrl->setObjectName(QStringLiteral("orbZoomStep"));
        za.ctrl->setDuration(kOrbZoomStepMs);
        za.ctrl->setStartValue(0.0);
        za.ctrl->setEndValue(1.0);
        _RsOrbitViewState* st = &s;
        QObject::connect(za.ctrl, &QVariantAnimation::valueChanged, &s, [st](const QVariant& v) {
            _OrbZoomAnim& z = st->zoomAnim;
            if (st->disposed() || !z.active || !(z.from > 0)) return;
            const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v.toDouble());
            // Interpolates by ratio rather than by difference, so the zoom grows evenly to the
            // eye: from 1 to 1.25, t = 0.5 gives about 1.118.
            _OrbZoomUi{*st}._orbZoomAt(z.focus, z.size, z.from * std::pow(z.to / z.from, t));
            Q_EMIT st->moved();
        });
        QObject::connect(za.ctrl, &QVariantAnimation::finished, &s, [st] { st->zoomAnim.active = false; });
    }
    // Starting an animation that is already running does nothing in Qt, so it is stopped first to
    // run its full duration again.
    za.ctrl->stop();
    za.ctrl->start();
}

} // namespace zelvora
