#pragma once

#include "ui/research/orbit/orbit_camera.h"

#include <QPointF>
#include <QSizeF>

namespace zelvora {

// Orbit coordinates to the screen for one replay frame: the flat orbit turned about the centre, or
// the 3D camera of the orbit. `p` leaves its results in the out fields, so a frame projects
// thousands of points without making anything.
class _BbProj {
  public:
    _BbProj(QSizeF size, bool flat, QPointF flatPan, QPointF pan3, double zoom, double rotation, double yaw,
            double pitch);

    void p(double a, double b, double c);

    bool flat;
    double zoom;
    QPointF centre;
    QPointF flatCentre;
    double R;
    // Radial scale about the canvas centre for the next flat point; callers set it back to 1.
    double mix = 1;
    double outX = 0, outY = 0, outScale = 0, outAlpha = 0;

    const _O3Cam& cam() const { return _cam; }
    // Camera distance, focal length, size exponent and near fade length of the 3D camera.
    double distance() const { return _cam.d(); }
    double focal() const { return _cam.f(); }
    double exponent() const { return _cam.e(); }
    double fadeLength() const { return _cam.fadeL(); }

  private:
    _O3Cam _cam;
    double _cr, _sr;
};

} // namespace zelvora
