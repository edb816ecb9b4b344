#include "ui/common/sync_host.h"

#include <QVBoxLayout>

namespace zelvora {

SyncHost::SyncHost(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

} // namespace zelvora
