#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QPointF>
#include <QSizeF>
#include <optional>

class QWheelEvent;

namespace zelvora {

// The flat node nearest `pos` within 9 px among those playback shows; nodes still flying in
// (not quick, not landed) are skipped. Of two at the same distance the earlier in play order wins.
std::shared_ptr<_RsOrbitNode> _hit(_RsOrbitViewState& s, QPointF pos, QSizeF size);
// The shown 3D item nearest `pos` within 11 px; a nearer-to-the-viewer dot within 3 px of the best
// distance wins. Dots faded below 0.1 and flights not landed are skipped. -1 for none.
int _hit3(_RsOrbitViewState& s, QPointF pos, QSizeF size);

inline constexpr int kOrbHovDwellMs = 120;
inline constexpr int kOrbHovTickMs = 100;

// The hover cycle of one view's state.
struct _OrbHovUi {
    _RsOrbitViewState& s;

    void _hovMove(QPointF pos, QSizeF size);
    void _hovAt(QPointF pos, QSizeF size, bool moved);
    // Whether the hover may switch from `current` to `candidate` now; records the candidate.
    bool _hovDwell(const _OrbHovItem& current, const _OrbHovItem& candidate);
    void _hovTick();
    void _hovOut();
};

// What one pinch or drag update brings: the number of pointers, the gesture's scale since its
// start, its focal point and how far that moved since the last update.
struct _OrbScaleDetails {
    int pointers = 1;
    double scale = 1;
    QPointF focal;
    QPointF delta;
};

inline constexpr double kOrbZoomMin = 0.5;
inline constexpr double kOrbZoomMax = 30;
inline constexpr int kOrbZoomStepMs = 200;

// Zoom, pan and pinch of one view's state. Each entry point that changes the state emits
// `changed` once.
struct _OrbZoomUi {
    _RsOrbitViewState& s;

    void _orbWheel(const QWheelEvent& e, QSizeF size);
    // A scroll of `dy` px (downward positive) at a local position.
    void _orbWheelDy(double dy, QPointF pos, QSizeF size);
    // Sets the zoom about a focus point without emitting.
    void _orbZoomAt(QPointF focus, QSizeF size, double z);
    static QPointF _orbClampVo(QPointF offset, QSizeF size, double z);
    static QPointF _orbClampP3(QPointF offset, double z);
    void _orbScaleStart();
    void _orbScaleUpdate(const _OrbScaleDetails& d, QSizeF size, bool is3d);
    // One animated step about the picture's centre; a step during a step multiplies its target.
    void _orbZoomStep(bool zoomIn, QSizeF size);
    // Stops a running step where it stands.
    void _stopZoomStep();
};

} // namespace zelvora
