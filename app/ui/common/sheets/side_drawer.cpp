/*
 * Places a ModalOverlay's panel at full height against one side edge, with a width from the
 * opener's rule or a default.
 */
#include "ui/common/sheets/side_drawer.h"

#include <algorithm>

namespace zelvora {

SideDrawer::SideDrawer(QWidget* host, QWidget* content, Side side, WidthRule width)
    : ModalOverlay(host, content, side == Side::left ? Placement::left : Placement::right), _side(side),
      _width(std::move(width)) {
    setObjectName(QStringLiteral("sideDrawer"));
    // Runs once _side and _width are set, since panelGeometry() reads both.
    relayout();
}

QCoro::Task<QVariant> SideDrawer::open(QWidget* host, QWidget* content, Side side, bool dismissible,
                                       WidthRule width) {
    auto* drawer = new SideDrawer(host, content, side, std::move(width));
    drawer->setDismissible(dismissible);
    return drawer->result();
}

QRect SideDrawer::panelGeometry() const {
    // A rule is given the window's width, while the default measures the host: 1000 gives 304, 340
    // gives 284.
    const int wanted = _width ? _width(window() ? window()->width() : width()) : std::min(kWidth, width() - kEdgeGap);
    const int w = std::clamp(wanted, 0, std::max(0, width()));
    // Left and right are the screen's, whatever the writing direction.
    const int x = _side == Side::left ? 0 : width() - w;
    return {x, 0, w, height()};
}

} // namespace zelvora
