/*
 * Places a ModalOverlay's panel at full height against the chosen side of its host.
 */
#include "ui/common/side_drawer.h"

#include <algorithm>

namespace zelvora {

SideDrawer::SideDrawer(QWidget* host, QWidget* content, Side side)
    : ModalOverlay(host, content, side == Side::left ? Placement::left : Placement::right), _side(side) {
    setObjectName(QStringLiteral("sideDrawer"));
    // Needed again here because the base constructor could only use its own centred geometry.
    relayout();
}

QCoro::Task<QVariant> SideDrawer::open(QWidget* host, QWidget* content, Side side, bool dismissible) {
    auto* drawer = new SideDrawer(host, content, side);
    drawer->setDismissible(dismissible);
    return drawer->result();
}

QRect SideDrawer::panelGeometry() const {
    // A host 340 wide gives 284; one narrower than the gap gives 0 rather than a negative width.
    const int w = std::max(0, std::min(kWidth, width() - kEdgeGap));
    // Left and right are the screen's, whatever the writing direction.
    const int x = _side == Side::left ? 0 : width() - w;
    return {x, 0, w, height()};
}

} // namespace zelvora
