#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace zelvora {

struct _O3Proj {
    QPointF point;
    // Behind the pivot along the view direction; negative is nearer.
    double depth = 0;
    double scale = 0;
    // 0 at and before the near plane, 1 past the fade length.
    double fade = 0;
};

inline constexpr double kO3CamDist = 3.555555555555556;
inline constexpr double kO3Near = 0.035;

// A perspective camera orbiting the pivot, for one canvas size.
class _O3Cam {
  public:
    // Angles and zoom that are not finite count as 0, 0 and 1; the pitch is held within ±1.45 and
    // the zoom within 0.5..30.
    explicit _O3Cam(QSizeF size = {}, QPointF pan = {}, double yaw = 0, double pitch = 0, double zoom = 1);

    double yaw;
    double pitch;
    double zoom;
    QSizeF size;
    double panX;
    double panY;

    _O3Proj project(double x, double y, double z) const;

    double rb() const { return _rb; }
    double d() const { return _d; }
    double f() const { return _f; }
    double e() const { return _e; }
    double fadeL() const { return _fadeL; }
    // The unit circle's radius on screen.
    double R() const { return _rb * zoom; }

  private:
    double _rb, _d, _f, _e, _fadeL, _cy, _sy, _cp, _sp;
};

// The star field, each point in [-1, 1)²: the same 360 points in every run.
const QList<QPointF>& _orbStars();

} // namespace zelvora
