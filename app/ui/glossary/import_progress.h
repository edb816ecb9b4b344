#pragma once

#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

namespace zelvora {

// The window-modal progress of an import that runs on a worker: shown at once, polled from the
// UI thread every 50 ms by `poll` (which reads what the worker stored), `onCancel` on its button.
// The caller deletes it when the worker is done.
QProgressDialog* showImportProgress(QWidget* parent, const QString& objectName, const QString& title, const QString& label,
                                    const QString& cancelText, int maximum, std::function<void()> onCancel,
                                    std::function<void(QProgressDialog&)> poll);

} // namespace zelvora
