#pragma once

#include "ui/common/sheets/modal_overlay.h"

#include <functional>

namespace zelvora {

// A drawer along the left or right edge of its host, the host's full height: 304 wide, or the
// host's width less 56 when that is narrower, unless the opener gives its own width rule.
// Awaitable like ModalOverlay.
class SideDrawer : public ModalOverlay {
    Q_OBJECT
  public:
    enum class Side { left, right };
    static constexpr int kWidth = 304;
    static constexpr int kEdgeGap = 56;
    // The panel's width for the window's width.
    using WidthRule = std::function<int(int windowWidth)>;

    SideDrawer(QWidget* host, QWidget* content, Side side, WidthRule width = {});

    // Opens `content` over `host` itself: drawers belong to the page that owns them.
    static QCoro::Task<QVariant> open(QWidget* host, QWidget* content, Side side, bool dismissible = true,
                                      WidthRule width = {});

    Side side() const { return _side; }
    QRect panelGeometry() const override;

  private:
    Side _side;
    WidthRule _width;
};

} // namespace zelvora
