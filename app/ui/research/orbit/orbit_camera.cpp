/*
 * Turns points given in the pivot's space into canvas positions with a depth, a size factor and a
 * fade, and makes one fixed star field. The constructor cleans its inputs and works out everything
 * that depends on the view alone, so projecting a point costs little more than two rotations and a
 * division. The derived values are not worked out again when a public field changes: a new view
 * needs a new camera.
 */
#include "ui/research/orbit/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace zelvora {

namespace {
double camOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
} // namespace

_O3Cam::_O3Cam(QSizeF sz, QPointF pan, double yw, double pt, double zm)
    : yaw(camOr(yw, 0)), pitch(std::clamp(camOr(pt, 0), -1.45, 1.45)), zoom(std::clamp(camOr(zm, 1), 0.5, 30.0)),
      size(std::isfinite(sz.width()) && std::isfinite(sz.height()) ? sz : QSizeF()), panX(camOr(pan.x(), 0)),
      panY(camOr(pan.y(), 0)) {
    _rb = std::max(0.0, std::min(size.width(), size.height())) / 2 * 0.86;
    // Up to zoom 1 the focal factor shrinks; beyond it the camera moves in instead. Either way _f
    // / _d is _rb * zoom, the pivot's scale on screen: at zoom 2 the distance halves to about
    // 1.78.
    _d = zoom <= 1 ? kO3CamDist : kO3CamDist / zoom;
    _f = _rb * kO3CamDist * std::min(zoom, 1.0);
    _e = zoom <= 1 ? 1.0 : 1 - 0.5 * std::clamp(std::log(zoom) / std::log(4.0), 0.0, 1.0);
    _fadeL = std::clamp(0.6 * _d, 0.04, 0.3);
    _cy = std::cos(yaw), _sy = std::sin(yaw);
    _cp = std::cos(pitch), _sp = std::sin(pitch);
}

_O3Proj _O3Cam::project(double x, double y, double z) const {
    const double a = x * _sy + y * _cy;
    const double depth = _cp * a - z * _sp;
    const double o = _d + depth;
    // Behind the near plane, or a point that is not a number: off screen and faded out.
    if (!(o > kO3Near)) return {QPointF(-100000, -100000), std::isfinite(depth) ? depth : 0.0, 0, 0};
    double s = _d / o;
    // The exponent falls from 1 at zoom 1 to 0.5 at zoom 4, which evens out sizes close up: 4
    // becomes 2.
    if (_e != 1) s = std::pow(std::clamp(s, 0.3, 4.0), _e);
    const double t = std::clamp((o - kO3Near) / _fadeL, 0.0, 1.0);
    const double fade = t * t * (3 - 2 * t);
    const double W = size.width(), H = size.height();
    const QPointF pt(W / 2 + _f / o * (x * _cy - y * _sy - panX), H / 2 - _f / o * (a * _sp + z * _cp - panY));
    if (!std::isfinite(pt.x()) || !std::isfinite(pt.y())) return {QPointF(-100000, -100000), depth, 0, 0};
    return {pt, depth, s, fade};
}

const QList<QPointF>& _orbStars() {
    static const QList<QPointF> stars = [] {
        // The engine's sequence is fixed by the standard; the mapping to [0, 1) is our own, so
        // every library gives the same sky.
        std::mt19937 gen(1844u);
        auto unit = [&gen] { return double(gen()) / 4294967296.0; };
        QList<QPointF> out;
        out.reserve(360);
        for (int i = 0; i < 360; ++i) {
            const double sx = unit() * 2 - 1;
            const double sy = unit() * 2 - 1;
            out.append(QPointF(sx, sy));
        }
        return out;
    }();
    return stars;
}

} // namespace zelvora
