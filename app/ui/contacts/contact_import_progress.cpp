/*
 * Puts up a panel for a running import once it has taken long enough, and lets the user stop it.
 * follow sets a one-shot timer against a watcher on the same future: if the work ends first, no
 * panel is ever built. Once built, the panel reads progress from the future through a watcher of
 * its own and asks for a stop through the shared control. Pressing Cancel is only a request, so
 * the panel stays up until the future finishes and the overlay is closed from there.
 */
#include "ui/contacts/contact_import_progress.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

ContactImportProgress::ContactImportProgress(const QString& title, QFuture<void> work, std::shared_ptr<ContactImportControl> control,
                                             QWidget* parent)
    : QWidget(parent), _control(std::move(control)) {
    setObjectName(QStringLiteral("ct-import-progress"));
    setMinimumWidth(320);
    L10nService& l10n = L10nService::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(plainHeading(title, this, 17));
    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("ct-import-bar"));
    _bar->setRange(0, 0);
    _bar->setTextVisible(false);
    column->addWidget(_bar);
    _count = new QLabel(l10n.tr(QStringLiteral("contactsImporting")), this);
    _count->setObjectName(QStringLiteral("ct-import-count"));
    _count->setTextFormat(Qt::PlainText);
    column->addWidget(_count);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    _cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    _cancel->setObjectName(QStringLiteral("ct-import-cancel"));
    row->addWidget(_cancel);
    column->addLayout(row);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        _control->cancel();
        // One request is enough; the greyed button shows it was taken while the worker winds down.
        _cancel->setEnabled(false);
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this,
            [this, watcher](int value) { _progress(value, watcher->progressMaximum()); });
    connect(watcher, &QFutureWatcherBase::progressRangeChanged, this,
            [this, watcher](int, int maximum) { _progress(watcher->progressValue(), maximum); });
    // Set after both connections, so that no progress signal goes out before someone listens.
    watcher->setFuture(work);
}

void ContactImportProgress::_progress(int done, int total) {
    // A total of 0 gives the range 0 to 0, which QProgressBar draws as busy, and the text stays as
    // it was. With 50 of 200 the bar stands at a quarter.
    _bar->setRange(0, std::max(total, 0));
    if (total > 0) {
        _bar->setValue(std::min(done, total));
        _count->setText(L10nService::instance().t(QStringLiteral("contactsImportProgress"),
                                                  {{QStringLiteral("n"), done}, {QStringLiteral("total"), total}}));
    }
}

void ContactImportProgress::follow(QWidget* context, const QString& title, QFuture<void> work,
                                   std::shared_ptr<ContactImportControl> control) {
    if (!context || work.isFinished()) return;
    auto* wait = new QTimer(context);
    wait->setObjectName(QStringLiteral("ct-import-progress-wait"));
    wait->setSingleShot(true);
    // A child of the timer, which is a child of the context: when the context goes, both go and
    // neither handler runs.
    auto* ended = new QFutureWatcher<void>(wait);
    // Both handlers share this slot. The QPointer inside turns null when the overlay is destroyed,
    // so a late end of the work does not touch a dead one.
    auto overlay = std::make_shared<QPointer<ModalOverlay>>();
    QObject::connect(wait, &QTimer::timeout, context, [context, title, work, control, overlay] {
        // The timer can fire after the work has ended but before the finished signal is handled.
        if (work.isFinished()) return;
        auto* panel = new ContactImportProgress(title, work, control);
        *overlay = new ModalOverlay(SnackBarHost::surfaceFor(context), panel);
        // Esc or the back button stop the import as Cancel does; the panel goes when the work ends.
        QObject::connect(*overlay, &ModalOverlay::finished, panel, [control, work] {
            // A close that follows the end of the work must not ask for a cancel.
            if (!work.isFinished()) control->cancel();
        });
    });
    QObject::connect(ended, &QFutureWatcherBase::finished, wait, [wait, overlay] {
        if (*overlay) (*overlay)->finish();
        wait->deleteLater();
    });
    ended->setFuture(work);
    wait->start(kShowAfterMs);
}

} // namespace zelvora
