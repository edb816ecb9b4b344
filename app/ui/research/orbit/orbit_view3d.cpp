/*
 * Turns the orbit view's state into the input of one 3D frame and paints it over a dark ground.
 * The sequence is prepared first, then the count of shown events is read, and that count limits
 * which selection reaches the frame. The input is made afresh at every paint, so a change in the
 * state shows at the next repaint.
 */
#include "ui/research/orbit/orbit_view3d.h"

#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_related.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace zelvora {

_O3Cam _orb3dCam(const _RsOrbitViewState& s, QSizeF size) {
    // One unit of phase is four full turns: a phase of 0.25 adds 2π, the same view as at 0.
    const double yaw = s.yaw + (s.spin ? s.rotPhase * 8 * std::numbers::pi : 0.0);
    return _O3Cam(size, s.pan3, yaw, s.pitch, s.zoom);
}

_Orbit3DPainter _orb3dPainter(_RsOrbitViewState& s, QSizeF size) {
    _OrbitUi ui{s};
    ui._ensureSeq();
    const int shown = ui._shownCount();
    _Orbit3DPainter p;
    p.data = ui._o3Data();
    p.cam = _orb3dCam(s, size);
    p.mode = s.mode;
    p.shown = shown;
    // At progress 0.5 with 40 events in sequence this gives 20.
    p.reveal = !(s.progress < 1) ? 1e9 : s.progress * double(s.seq.size());
    p.links = s.links;
    p.rings = s.rings;
    p.hover3 = s.hov3;
    p.after = s.after;
    p.pivot = s.params.pivotYear;
    // The pulse: the fraction of the current second of the rotation clock.
    const QVariantAnimation* a = s.rotClock();
    p.twinkle = a ? double(a->currentTime() % 1000) / 1000.0 : 0.0;
    // During playback a selected event may not have appeared yet; it then counts as no selection.
    p.selected = s.sel3 >= 0 && s.sel3 < shown ? s.sel3 : -1;
    const QList<int> nb = _nbrOf(s, p.selected);
    p.neighbours = QSet<int>(nb.cbegin(), nb.cend());
    p.fly = _OrbFlyUi{s}._flyNowOrNull();
    return p;
}

_OrbView3D::_OrbView3D(_RsOrbitViewState& s, QWidget* parent) : QWidget(parent), _s(s) {
    setObjectName(QStringLiteral("orbView3d"));
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    // Every frame covers the whole picture with the night first: what lies beneath is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void _OrbView3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF05070D));
    p.setClipRect(rect());
    painter().paint(p, size());
}

_OrbView3D* _view3d(_RsOrbitViewState& s, QWidget* parent) { return new _OrbView3D(s, parent); }

} // namespace zelvora
