#pragma once

#include "ui/common/modal_overlay.h"

namespace zelvora {

// A drawer along the left or right edge of its host, the host's full height: 304 wide, or the
// host's width less 56 when that is narrower. Awaitable like ModalOverlay.
class SideDrawer : public ModalOverlay {
    Q_OBJECT
  public:
    enum class Side { left, right };
    static constexpr int kWidth = 304;
    static constexpr int kEdgeGap = 56;

    SideDrawer(QWidget* host, QWidget* content, Side side);

    // Opens `content` over `host` itself: drawers belong to the page that owns them.
    static QCoro::Task<QVariant> open(QWidget* host, QWidget* content, Side side, bool dismissible = true);

    Side side() const { return _side; }
    QRect panelGeometry() const override;

  private:
    Side _side;
};

} // namespace zelvora
