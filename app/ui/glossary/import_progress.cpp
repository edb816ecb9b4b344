/*
 * Puts up a progress dialog that carries its own polling timer, and takes it down by stopping the
 * timer at once and deleting the dialog later.
 */
#include "ui/glossary/import_progress.h"

#include <QProgressDialog>
#include <QTimer>

namespace zelvora {

QProgressDialog* showImportProgress(QWidget* parent, const QString& objectName, const QString& title, const QString& label,
                                    const QString& cancelText, int maximum, std::function<void()> onCancel,
                                    std::function<void(QProgressDialog&)> poll) {
    auto* progress = new QProgressDialog(parent);
    progress->setObjectName(objectName);
    progress->setWindowTitle(title);
    progress->setLabelText(label);
    progress->setCancelButtonText(cancelText);
    progress->setRange(0, maximum);
    // It closes when its caller says so, not when a value reaches the end.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // With the default the dialog would first wait to judge whether the work is long enough to be
    // worth showing.
    progress->setMinimumDuration(0);
    progress->setWindowModality(Qt::WindowModal);
    QObject::connect(progress, &QProgressDialog::canceled, progress, std::move(onCancel));
    // The timer is a child of the dialog, so polling can't outlive the object it updates.
    auto* tick = new QTimer(progress);
    tick->setInterval(50);
    QObject::connect(tick, &QTimer::timeout, progress, [progress, poll = std::move(poll)] { poll(*progress); });
    tick->start();
    progress->show();
    return progress;
}

void closeImportProgress(QProgressDialog* progress) {
    if (!progress) return;
    // The dialog lives on until the event loop deletes it; a timer left running could call poll
    // once more after the import has ended.
    for (QTimer* tick : progress->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) tick->stop();
    progress->hide();
    progress->deleteLater();
}

} // namespace zelvora
