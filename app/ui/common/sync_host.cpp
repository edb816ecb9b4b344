#include "ui/common/sync_host.h"

#include "services/sync/sync_service.h"
#include "util/debug_log.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

SyncHost::SyncHost(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

void SyncHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    // After the first frame: binding reads the credential store, which may take a moment.
    QPointer<SyncHost> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        try {
            auto task = syncService().init();
            Q_UNUSED(task);
        } catch (const std::exception& e) {
            debugLog("LSY", QStringLiteral("init: ") + QString::fromUtf8(e.what()));
        }
    });
}

} // namespace zelvora
