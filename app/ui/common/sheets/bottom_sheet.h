#pragma once

#include "ui/common/sheets/modal_overlay.h"

namespace zelvora {

// A sheet that rises from the bottom edge of its host: as tall as its content needs, at most
// 0.9 of the host's height, full width on narrow hosts and at most 640 wide (centred) on wide
// ones. Awaitable like ModalOverlay.
class BottomSheet : public ModalOverlay {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 640;
    static constexpr double kMaxHeightFraction = 0.9;

    BottomSheet(QWidget* host, QWidget* content);

    // Opens `content` over the surface of `from` and completes when it closes.
    static QCoro::Task<QVariant> open(QWidget* from, QWidget* content, bool dismissible = true);

    QRect panelGeometry() const override;
};

} // namespace zelvora
