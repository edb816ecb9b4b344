#pragma once

#include "ui/research/orbit/orbit_hit.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

// The pointer of one orbit picture (the flat canvas or the 3D view): hover, exit, wheel, taps,
// drags, touchpad pinches and two-finger touches. Installed as the picture's event filter.
class _OrbPointer : public QObject {
    Q_OBJECT
  public:
    _OrbPointer(_RsOrbitViewState& s, QWidget* picture, bool is3d);

    // A tap at a point of the picture, as a release without a drag gives it.
    void tap(QPointF pos);
    // The cursor for the present hover.
    void updateCursor();
    // A surface that takes the picture's place (the replay) brings its own taps, exit and cursor;
    // the drags, pinches and wheel stay the orbit's.
    std::function<void(QPointF)> tapHook;
    std::function<void()> exitHook;
    std::function<void()> cursorHook;
    void setIs3d(bool is3d) { _is3d = is3d; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _press(QPointF pos);
    void _drag(QPointF pos, int pointers, double scale);
    void _release(QPointF pos);
    void _cancel();
    void _exit();
    QSizeF _size() const;

    _RsOrbitViewState& _s;
    QWidget* _w;
    bool _is3d;
    std::optional<QPointF> _pressAt;
    QPointF _last;
    bool _dragging = false;
    // A touchpad pinch: its scale since the gesture began.
    double _pinch = 1;
    // Two touch points: their distance at the start.
    double _touchDist = 0;
};

// The 3D core's tap radius for a picture of the given size, or none while the centre is faded.
std::optional<double> _orb3dCoreRadius(const _RsOrbitViewState& s, QSizeF size, QPointF* centre = nullptr);

} // namespace zelvora
