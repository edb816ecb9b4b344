/*
 * Asks for an account's password in a window-modal dialog and hands the answer to a waiting
 * coroutine. `ask` opens the dialog and suspends until it finishes; the constructor wires buttons
 * and keyboard actions to the same two outcomes, accepted with text or rejected. The dialog
 * deletes itself on closing, so the typed text is copied out while it is finishing.
 */
#include "ui/mail/mail_session_password_dialog.h"

#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora {

MailSessionPasswordDialog::MailSessionPasswordDialog(const EmailAccount& account, QWidget* parent)
    : KeyboardActionsDialog(parent) {
    setObjectName(QStringLiteral("mail-session-password"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const L10nService& t = l10n();
    const QString who = account.emailAddress.isEmpty() ? account.displayName : account.emailAddress;
    const QString title = t.t(QStringLiteral("mailSessionPasswordTitle"), {{QStringLiteral("account"), who}});
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    // The title carries the account's name; as plain text, a name such as "<b>x</b>" shows
    // literally instead of being read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* note = new QLabel(t.tr(QStringLiteral("emailPasswordSessionOnly")), this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    column->addWidget(note);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("mail-session-password-field"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setPlaceholderText(t.tr(QStringLiteral("emailFieldPassword")));
    column->addWidget(_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.tr(QStringLiteral("commonCancel")), this);
    auto* ok = new QPushButton(t.tr(QStringLiteral("commonOk")), this);
    for (QPushButton* b : {cancel, ok}) {
        // Without this, QDialog could make one of them the default and click it on Enter; the
        // confirm and cancel actions set below answer instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // Nothing typed answers nothing: Cancel and Escape decline.
    ok->setEnabled(false);
    connect(_field, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    // The confirm action does not pass through the OK button, so its disabled state is no guard
    // there; the text is checked again here.
    const auto answer = [this] {
        if (!_field->text().isEmpty()) done(QDialog::Accepted);
    };
    setOnConfirm(answer);
    setOnCancel([this] { done(QDialog::Rejected); });
    connect(ok, &QPushButton::clicked, this, answer);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    _field->setFocus();
}

QCoro::Task<std::optional<QString>> MailSessionPasswordDialog::ask(QWidget* parent, EmailAccount account) {
    QPointer<MailSessionPasswordDialog> dialog = new MailSessionPasswordDialog(account, parent);
    // The dialog deletes itself as it closes: its answer is taken as it comes.
    auto typed = std::make_shared<std::optional<QString>>();
    // Connected before the wait is, so `typed` is filled by the time the coroutine resumes. The
    // dialog is also the connection's context, which keeps the raw `d` from being used after its
    // deletion.
    connect(dialog.data(), &QDialog::finished, dialog.data(), [typed, d = dialog.data()](int result) {
        if (result == QDialog::Accepted) *typed = d->_field->text();
    });
    // Returns at once without an event loop of its own; the coroutine does the waiting.
    dialog->open();
    SignalWait closed;
    closed.endOn(dialog.data(), &QDialog::finished);
    co_await closed;
    const std::optional<QString> out = *typed;
    co_return out;
}

} // namespace zelvora
