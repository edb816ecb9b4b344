#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>

class QWidget;

namespace zelvora {

// Pushes the device-sync screen as a full page on the navigator of `context`; completes when it
// is closed.
QCoro::Task<QVariant> showSyncPage(QWidget* context);

} // namespace zelvora
