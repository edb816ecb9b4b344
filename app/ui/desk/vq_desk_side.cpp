#include "ui/desk/vq_desk_side.h"

#include "ui/desk/vq_desk_openers.h"

namespace zelvora {

void VqDeskSide::setValue(std::optional<VqDeskSideBuilder> builder) {
    if (builder && !*builder) builder.reset();
    if (!builder && !_builder) return;
    _builder = std::move(builder);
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

} // namespace zelvora
