/*
 * Docks a ModalOverlay's panel to the bottom edge of its host; opening, closing and awaiting stay
 * with the base class.
 */
#include "ui/common/sheets/bottom_sheet.h"

#include "ui/common/feedback/snack_bar_host.h"

#include <algorithm>

namespace zelvora {

BottomSheet::BottomSheet(QWidget* host, QWidget* content) : ModalOverlay(host, content, Placement::bottom) {
    setObjectName(QStringLiteral("bottomSheet"));
    // The base constructor laid the panel out with its own centred geometry, because virtual calls
    // made there don't reach this override.
    relayout();
}

QCoro::Task<QVariant> BottomSheet::open(QWidget* from, QWidget* content, bool dismissible) {
    auto* sheet = new BottomSheet(SnackBarHost::surfaceFor(from), content);
    sheet->setDismissible(dismissible);
    return sheet->result();
}

QRect BottomSheet::panelGeometry() const {
    const int width = std::min(this->width(), kMaxWidth);
    // In a host 1000 wide and 800 high the sheet gets 640 by at most 720, starting at x = 180.
    const QSize s = panelSizeFor(width, int(height() * kMaxHeightFraction));
    return {(this->width() - s.width()) / 2, height() - s.height(), s.width(), s.height()};
}

} // namespace zelvora
