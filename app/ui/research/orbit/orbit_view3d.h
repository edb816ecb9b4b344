#pragma once

#include "ui/research/orbit/orbit_painter3d.h"
#include "ui/research/orbit/orbit_state.h"

#include <QWidget>

namespace zelvora {

// The painter input of one 3D frame for a picture of the given size.
_Orbit3DPainter _orb3dPainter(_RsOrbitViewState& s, QSizeF size);
// The camera of the 3D picture: the rotation turns its yaw while it spins.
_O3Cam _orb3dCam(const _RsOrbitViewState& s, QSizeF size);

// The 3D modes' picture: repaints on the rotation and opening clocks and on every rebuild. Its
// pointer, wheel and tap handling join with the hover and gesture views.
class _OrbView3D : public QWidget {
    Q_OBJECT
  public:
    _OrbView3D(_RsOrbitViewState& s, QWidget* parent);
    // The painter of the next frame.
    _Orbit3DPainter painter() {
        _Orbit3DPainter p = _orb3dPainter(_s, size());
        p.cache = _cache;
        return p;
    }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    _RsOrbitViewState& _s;
    // The sky and the dot pictures, kept from frame to frame.
    std::shared_ptr<_OrbPaintCache> _cache = std::make_shared<_OrbPaintCache>();
};

_OrbView3D* _view3d(_RsOrbitViewState& s, QWidget* parent);

} // namespace zelvora
