/*
 * Opens the compose window for an address, after settling which mail account sends it.
 * composeMailTo first insists on something that looks like an address, then hands over to
 * composeMail, which loads the accounts if needed and asks the user when there are two or more.
 * Both are coroutines that can outlast the calling widget, so composeMail holds it through a
 * QPointer and looks at it again after the account dialog.
 */
#include "ui/mail/compose_mail_to.h"

#include "repositories/email_account_repository.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/mail_compose_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <memory>

namespace zelvora {

QCoro::Task<> composeMailTo(QWidget* context, QString address) {
    address = address.trimmed();
    if (!address.isEmpty() && address.contains(QLatin1Char('@'))) {
        auto task = composeMail(context, address);
        co_await std::move(task);
        co_return;
    }
    if (context) TimedSnackBar::showIn(context, l10n().tr(QStringLiteral("mailToNeedAddress")));
}

// Unlike composeMailTo this accepts an empty address, and the compose window then starts with an
// empty recipient.
QCoro::Task<> composeMail(QWidget* context, QString address) {
    QPointer<QWidget> ctx(context);
    address = address.trimmed();
    auto& accounts = EmailAccountRepository::instance();
    try {
        if (!accounts.loaded()) accounts.reload();
    } catch (const std::exception& e) {
        if (ctx) TimedSnackBar::showIn(ctx, QString::fromUtf8(e.what()));
        co_return;
    }
    if (!ctx) co_return;
    const QList<QVariantMap> list = accounts.accountRows();
    if (list.isEmpty()) {
        TimedSnackBar::showIn(ctx, l10n().tr(QStringLiteral("contactsNoEmailAccount")));
        co_return;
    }
    QVariantMap account = list.first();
    // A single account is used without asking.
    if (list.size() >= 2) {
        QPointer<QDialog> dialog = new QDialog(ctx);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName(QStringLiteral("pickMailAccount"));
        dialog->setWindowTitle(l10n().tr(QStringLiteral("contactsPickAccount")));
        auto* column = new QVBoxLayout(dialog);
        auto* title = new QLabel(l10n().tr(QStringLiteral("contactsPickAccount")), dialog);
        column->addWidget(title);
        // Shared between the buttons and this coroutine, because the dialog deletes itself on
        // closing and the answer is read after that.
        auto chosen = std::make_shared<std::optional<QVariantMap>>();
        for (const QVariantMap& a : list) {
            auto* option = new QPushButton(a.value(QStringLiteral("display_name")).toString() + QStringLiteral(" <") +
                                               a.value(QStringLiteral("email_address")).toString() + QLatin1Char('>'),
                                           dialog);
            QFont f = option->font();
            f.setPointSizeF(12.5);
            option->setFont(f);
            option->setFlat(true);
            option->setObjectName(QStringLiteral("account-") + a.value(QStringLiteral("id")).toString());
            // The choice has to be stored before accept, since the finished signal is what lets
            // the coroutine go on and read it.
            QObject::connect(option, &QPushButton::clicked, dialog, [dialog = dialog.data(), chosen, a] {
                *chosen = a;
                dialog->accept();
            });
            column->addWidget(option);
        }
        dialog->open();
        SignalWait closed;
        closed.endOn(dialog.data(), &QDialog::finished);
        co_await closed;
        // Closing the dialog without pressing an account leaves chosen empty, and nothing is
        // opened.
        if (!ctx || !chosen->has_value()) co_return;
        account = **chosen;
    }
    // The rows are plain maps for display, so the full account is looked up by id, and only once
    // the choice is made. An id that is no longer known ends the call quietly.
    const EmailAccount* sender = accounts.byId(account.value(QStringLiteral("id")).toString());
    if (!sender) co_return;
    MailComposeOptions options;
    options.initialTo = address;
    auto shown = MailComposeDialog::show(ctx, *sender, options);
    co_await std::move(shown);
}

} // namespace zelvora
