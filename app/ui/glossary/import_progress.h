#pragma once

#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

namespace zelvora {

// The window-modal progress of an import that runs on a worker: shown at once, polled from the
// UI thread every 50 ms by `poll` (which reads what the worker stored), `onCancel` on its button.
// The caller closes it with closeImportProgress when the worker is done.
QProgressDialog* showImportProgress(QWidget* parent, const QString& objectName, const QString& title, const QString& label,
                                    const QString& cancelText, int maximum, std::function<void()> onCancel,
                                    std::function<void(QProgressDialog&)> poll);

// Hides the dialog and lets it go once the call stack has left it: a window-modal dialog's
// setValue runs the event loop, in which the worker's end arrives, so a poll may still be inside
// the dialog when its import ends. Null does nothing.
void closeImportProgress(QProgressDialog* progress);

} // namespace zelvora
