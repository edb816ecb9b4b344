/*
 * Keeps the one builder for the side panel's content and announces changes through changed(),
 * while a reservation can hold the place until a builder arrives.
 */
#include "ui/desk/vq_desk_side.h"

#include "ui/desk/vq_desk_openers.h"

#include <utility>

namespace zelvora {

void VqDeskSide::setValue(std::optional<VqDeskSideBuilder> builder) {
    // An empty function counts as none.
    if (builder && !*builder) builder.reset();
    const bool wasReserved = std::exchange(_reserved, false);
    // Ending a reservation notifies even without a builder; otherwise the frame would keep its
    // empty panel.
    if (!builder && !_builder && !wasReserved) return;
    _builder = std::move(builder);
    Q_EMIT changed();
}

void VqDeskSide::reserve() {
    if (takesPlace()) return;
    _reserved = true;
    Q_EMIT changed();
}

VqDeskSide& vqDeskSide() {
    static VqDeskSide side;
    return side;
}

void vqDeskSideShow(bool show, VqDeskSideBuilder keyMenu, QWidget* homeContext) {
    if (show) vqDeskSide().setValue(std::move(keyMenu));
    else vqDeskSide().setValue(std::nullopt);
    vqDeskOfferLink(homeContext);
    if (show) vqDeskOfferTabs();
}

void vqDeskSideReserve() {
    vqDeskSide().reserve();
}

} // namespace zelvora
