/*
 * Maps orbit coordinates to screen position, scale and opacity, by a turn in the plane or through
 * the 3D camera; the constructor works out what is fixed for the frame, and p then runs once per
 * point.
 */
#include "ui/research/replay/replay_projection.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

_BbProj::_BbProj(QSizeF size, bool f, QPointF flatPan, QPointF pan3, double z, double rotation, double yaw,
                 double pitch)
    : flat(f), zoom(z), centre(size.width() / 2, size.height() / 2), _cam(size, pan3, yaw, pitch, z) {
    flatCentre = flat ? centre + flatPan : centre;
    R = std::min(size.width(), size.height()) / 2 * (flat ? 0.92 : 0.86) * zoom;
    _cr = std::cos(rotation), _sr = std::sin(rotation);
}

void _BbProj::p(double a, double b, double c) {
    if (flat) {
        const double x = flatCentre.x() + (a * _cr - b * _sr) * R;
        const double y = flatCentre.y() + (a * _sr + b * _cr) * R;
        // mix pulls the finished point towards the canvas centre, not the panned one; 0.25
        // quarters the distance and halves the scale.
        if (mix != 1) {
            outX = centre.x() + (x - centre.x()) * mix;
            outY = centre.y() + (y - centre.y()) * mix;
            outScale = std::sqrt(mix);
        } else {
            outX = x, outY = y, outScale = 1;
        }
        outAlpha = 1;
        return;
    }
    // Before the fade factor, depth -1 gives opacity 0.95 and depth 1 gives 0.57.
    const _O3Proj q = _cam.project(a, b, c);
    outX = q.point.x(), outY = q.point.y(), outScale = q.scale;
    // Farther points are dimmer; the near fade takes them out before the camera.
    outAlpha = q.fade > 0 ? std::clamp(0.95 - (q.depth + 1) / 2 * 0.38, 0.35, 1.0) * q.fade : 0;
}

} // namespace zelvora
