/*
 * Shows the mail compose window as a coroutine that ends when the window closes. A presenter set
 * for tests takes the call over before a dialog is built. Otherwise a window-modal dialog names
 * the account, subject and attachments of the request, and the caller stays suspended on its
 * finished signal while the event loop runs.
 */
#include "ui/mail/mail_compose_dialog.h"

#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

MailComposeDialog::Presenter& presenterOverride() {
    static MailComposeDialog::Presenter presenter;
    return presenter;
}

} // namespace

void MailComposeDialog::setPresenterForTests(Presenter presenter) {
    presenterOverride() = std::move(presenter);
}

QCoro::Task<> MailComposeDialog::show(QWidget* parent, MailComposeRequest request) {
    if (presenterOverride()) {
        auto shown = presenterOverride()(parent, request);
        co_await std::move(shown);
        co_return;
    }
    auto& l10n = L10nService::instance();
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("mailComposeDialog"));
    dialog->setWindowTitle(l10n.tr(QStringLiteral("mailComposeTitle")));
    auto* column = new QVBoxLayout(dialog);
    QStringList names;
    // Names go in without their folders: /tmp/a/report.pdf is listed as report.pdf.
    for (const QString& a : request.attachments) names << QFileInfo(a).fileName();
    const QString account = request.account.value(QStringLiteral("email_address")).toString();
    auto* text = new QLabel(l10n.t(QStringLiteral("mailComposePlaceholder"),
                                   {{QStringLiteral("account"), account},
                                    {QStringLiteral("subject"), request.subject},
                                    {QStringLiteral("attachment"), names.join(QStringLiteral(", "))}}),
                            dialog);
    // The subject and file names may contain markup, which the label's automatic format could
    // render instead of showing it as typed.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l10n.tr(QStringLiteral("commonClose")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->resize(480, 200);
    // open() returns at once and finished follows a later user action, so attaching the wait
    // afterwards misses nothing. The dialog deletes itself on closing and must not be used after
    // the co_await.
    dialog->open();
    SignalWait closed;
    closed.endOn(dialog.data(), &QDialog::finished);
    co_await closed;
}

} // namespace zelvora
