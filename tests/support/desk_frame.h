#pragma once

#include "services/shell/desk_tabs.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/vq_desk_side.h"

#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace zelvora::test {

// The desk values every frame test starts from: no tabs, nothing selected, the gem panel shut
// and no side panel.
inline void resetDeskGlobals() {
    vqTabs().setValue({});
    vqTabSel().setValue(std::nullopt);
    vqDeskGemOpen().setValue(false);
    vqDeskSide().setValue(std::nullopt);
}

// A new window whose only widget is `content`, edge to edge, shown at `size`; with `snackHost`
// it carries a snack bar host. The caller waits for it to be exposed.
inline std::unique_ptr<QWidget> showWindowed(QWidget* content, QSize size, bool snackHost) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (snackHost) SnackBarHost::install(window.get());
    layout->addWidget(content);
    window->resize(size);
    window->show();
    return window;
}

} // namespace zelvora::test
