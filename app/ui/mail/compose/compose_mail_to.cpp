/*
 * Opens the compose dialog for an address, after settling which account sends the mail.
 * composeMailTo() turns away text without an "@" and passes the rest to composeMail(), which loads
 * the accounts if needed, asks when there are several and then shows the dialog. The screen may be
 * destroyed during a wait, so it is held in a QPointer and tested again afterwards.
 */
#include "ui/mail/compose/compose_mail_to.h"

#include "repositories/email_account_repository.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace zelvora {

namespace {

// On the screen's message host, else over its window: the user always learns why nothing opened.
void ctmNotify(const QWidget* context, const QString& key) {
    // Without a context there is nowhere to show the message, and the call does nothing.
    if (context) SnackBarHost::showMessage(context, l10n().tr(key));
}

// "Which account sends it?": one option per account, its name and address; none when dismissed
// or when the screen went away meanwhile.
QCoro::Task<std::optional<EmailAccount>> ctmPickAccount(QPointer<QWidget> context, QList<EmailAccount> accounts) {
    // The dialog deletes itself on close, hence the QPointer here.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("pickMailAccount"));
    dialog->setWindowTitle(l10n().tr(QStringLiteral("contactsPickAccount")));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(l10n().tr(QStringLiteral("contactsPickAccount")), dialog));
    // Shared by the button handlers and this coroutine, so the choice can still be read after the
    // dialog and its handlers are gone.
    auto chosen = std::make_shared<std::optional<EmailAccount>>();
    for (const EmailAccount& a : accounts) {
        auto* option = new QPushButton(a.displayName + QStringLiteral(" <") + a.emailAddress + QLatin1Char('>'), dialog);
        QFont f = option->font();
        f.setPointSizeF(12.5);
        option->setFont(f);
        option->setFlat(true);
        option->setObjectName(QStringLiteral("account-") + a.id);
        // The account is captured by value; with the dialog as context object, the handler cannot
        // run once the dialog is destroyed.
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog = dialog.data(), chosen, a] {
            *chosen = a;
            dialog->accept();
        });
        column->addWidget(option);
    }
    // open() returns at once; the coroutine waits for finished below, which comes for a choice and
    // a dismissal alike. After a dismissal `chosen` is still empty.
    dialog->open();
    SignalWait closed;
    closed.endOn(dialog.data(), &QDialog::finished);
    co_await closed;
    if (!context) co_return std::nullopt;
    std::optional<EmailAccount> picked = *chosen;
    co_return picked;
}

} // namespace

QCoro::Task<> composeMailTo(QWidget* context, QString address) {
    address = address.trimmed();
    if (!address.isEmpty() && address.contains(QLatin1Char('@'))) {
        auto task = composeMail(context, address);
        co_await std::move(task);
        co_return;
    }
    ctmNotify(context, QStringLiteral("mailToNeedAddress"));
}

QCoro::Task<> composeMail(QWidget* context, QString address) {
    QPointer<QWidget> ctx(context);
    address = address.trimmed();
    try {
        // Loading the accounts sits inside the try, so a failing reload ends in the error message
        // below.
        auto& store = EmailAccountRepository::instance();
        if (!store.loaded()) store.reload();
        if (!ctx) co_return;
        // A copy, so the list stays the same while the user is choosing.
        const QList<EmailAccount> accounts = store.accounts();
        if (accounts.isEmpty()) {
            ctmNotify(ctx, QStringLiteral("contactsNoEmailAccount"));
            co_return;
        }
        // With one account nobody is asked; from two on, the user's pick replaces this one.
        EmailAccount account = accounts.first();
        if (accounts.size() >= 2) {
            auto asking = ctmPickAccount(ctx, accounts);
            const std::optional<EmailAccount> picked = co_await std::move(asking);
            if (!ctx || !picked) co_return;
            account = *picked;
        }
        MailComposeOptions options;
        // A blank address leaves initialTo unset, and the compose opens without a recipient from
        // here.
        if (!address.isEmpty()) options.initialTo = address;
        auto shown = MailComposeDialog::show(ctx, account, options);
        co_await std::move(shown);
    } catch (const std::exception& e) {
        std::printf("[MTO] compose: error=%s\n", e.what());
        if (ctx) SnackBarHost::showError(ctx, e);
    }
}

} // namespace zelvora
