/*
 * Builds the account list from the repository and redraws it whole after a change. Button clicks
 * start coroutines that open another dialog, wait for it to close and call rebuild() only when
 * something was saved or deleted. The list holds no account state of its own, so the repository
 * must be changed before rebuild() runs. Because a coroutine can outlast the dialog that started
 * it, each one that waits on a dialog holds a QPointer and checks it before touching the list
 * again.
 */
#include "ui/mail/email_accounts_list_dialog.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_account_colors.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/email_account_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/button_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Plain text is forced because account names and addresses come from the user: a name such as
// "<b>Work</b>" shows as typed instead of being rendered as markup.
QLabel* ealText(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// Lets a plain click handler start a coroutine. The task runs at once up to its first wait, and
// the empty callback is there only because connect() needs one. Losing the context drops that
// callback but does not cancel the coroutine, hence the QPointer checks in the coroutines
// themselves.
void ealStart(QCoro::Task<>&& task, QObject* context) { QCoro::connect(std::move(task), context, [] {}); }

} // namespace

EmailAccountsListDialog::EmailAccountsListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("emailAccountsListDialog"));
    setModal(true);
    const L10nService& t = l10n();
    setWindowTitle(t.tr(QStringLiteral("emailAccountsTitle")));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("mail"), QColor(0x15, 0x65, 0xC0), 22, devicePixelRatioF()));
    title->addWidget(icon);
    title->addWidget(ealText(windowTitle(), this, QStringLiteral("font-size:17px;font-weight:600;")), 1);
    auto* add = new QPushButton(QStringLiteral("+"), this);
    add->setObjectName(QStringLiteral("emailAccountsAdd"));
    add->setToolTip(t.tr(QStringLiteral("emailAdd")));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then click one
    // of them.
    add->setAutoDefault(false);
    add->setFixedSize(32, 32);
    // A circle: no padding, or the mark has no room inside it, and the sheet's own height, since
    // the application's minimum height replaces the fixed one when the sheet is applied.
    add->setStyleSheet(filledButtonSheet(palette().color(QPalette::Highlight), palette(),
                                         {16, QStringLiteral("0px"), QStringLiteral("font-size: 18px; min-height: 32px; max-height: 32px;")}));
    connect(add, &QPushButton::clicked, this, [this] { ealStart(_add(), this); });
    title->addWidget(add);
    outer->addLayout(title);
    auto* content = new QWidget(this);
    content->setFixedWidth(480);
    // rebuild() fills this layout and finds the parent for new rows through it, so it must exist
    // before the call at the end of the constructor.
    _rows = new QVBoxLayout(content);
    _rows->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = new QPushButton(t.tr(QStringLiteral("commonClose")), this);
    close->setObjectName(QStringLiteral("emailAccountsClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(close);
    outer->addLayout(actions);
    rebuild();
}

// Empties the layout and fills it again, with either the empty hint or one row per account. It can
// be called any number of times, and the title bar and Close button lie outside the part it
// clears.
void EmailAccountsListDialog::rebuild() {
    while (QLayoutItem* item = _rows->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget, so both need freeing. The widget
        // goes through deleteLater() so that a row whose button is still handling its click is not
        // destroyed underneath it.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const L10nService& t = l10n();
    QWidget* host = _rows->parentWidget();
    const EmailAccountRepository& repository = EmailAccountRepository::instance();
    // A repository that has not loaded yet counts as having no accounts, so the constructor can
    // draw the list before _ensureLoaded() has run.
    const QList<EmailAccount> accounts = repository.loaded() ? repository.accounts() : QList<EmailAccount>();
    if (accounts.isEmpty()) {
        auto* empty = new QWidget(host);
        empty->setObjectName(QStringLiteral("emailAccountsEmpty"));
        auto* col = new QVBoxLayout(empty);
        auto* inbox = new QLabel(empty);
        inbox->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("inbox"), QColor(0x9E, 0x9E, 0x9E), 48, devicePixelRatioF()));
        inbox->setAlignment(Qt::AlignCenter);
        col->addWidget(inbox);
        QLabel* hint = ealText(t.tr(QStringLiteral("emailEmptyHint")), empty, QStringLiteral("color:#888;"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        col->addWidget(hint);
        auto* add = new QPushButton(QStringLiteral("+ ") + t.tr(QStringLiteral("emailAdd")), empty);
        add->setObjectName(QStringLiteral("emailAccountsAddEmpty"));
        add->setAutoDefault(false);
        add->setStyleSheet(QStringLiteral("QPushButton{background:#1565C0;color:white;border-radius:4px;padding:6px 14px;}"));
        connect(add, &QPushButton::clicked, this, [this] { ealStart(_add(), this); });
        col->addWidget(add, 0, Qt::AlignCenter);
        _rows->addWidget(empty);
        return;
    }
    bool first = true;
    for (const EmailAccount& account : accounts) {
        // Lines go between rows only: three accounts give two lines, with none above the first or
        // below the last.
        if (!first) {
            auto* line = new QFrame(host);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
            _rows->addWidget(line);
        }
        first = false;
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("emailAccountRow-") + account.id);
        auto* h = new QHBoxLayout(row);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("emailAccountColour"));
        const QColor colour = mailAccountColors().of(account.id);
        // The colour is also kept as a property, since it can't be read back reliably from the
        // painted pixmap.
        icon->setProperty("accountColour", colour);
        icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("mail"), colour, 22, devicePixelRatioF()));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->addWidget(ealText(account.displayName, row, QStringLiteral("font-weight:600;")));
        texts->addWidget(ealText(account.emailAddress, row, QStringLiteral("color:#555;font-size:12px;")));
        // With type "imap", host "mail" and ports 993 and 465 this reads "IMAP mail:993 · SMTP
        // mail:465".
        texts->addWidget(ealText(account.incomingType.toUpper() + QLatin1Char(' ') + account.incomingHost + QLatin1Char(':') +
                                     QString::number(account.incomingPort) + QStringLiteral(" · SMTP ") + account.outgoingHost +
                                     QLatin1Char(':') + QString::number(account.outgoingPort),
                                 row, QStringLiteral("color:#888;font-size:11px;")));
        h->addLayout(texts, 1);
        auto* edit = new QPushButton(QStringLiteral("\u270E"), row);
        edit->setObjectName(QStringLiteral("emailAccountEdit"));
        edit->setToolTip(t.tr(QStringLiteral("commonEdit")));
        edit->setAutoDefault(false);
        edit->setFlat(true);
        // The account is captured by value because the loop's list is gone by the time of a click.
        // The handler thus sees the account as it was at the last rebuild, which is why a saved
        // edit has to redraw the rows.
        connect(edit, &QPushButton::clicked, this, [this, account] { ealStart(_edit(account), this); });
        auto* remove = new QPushButton(QStringLiteral("\U0001F5D1"), row);
        remove->setObjectName(QStringLiteral("emailAccountDelete"));
        remove->setToolTip(t.tr(QStringLiteral("commonDelete")));
        remove->setAutoDefault(false);
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("color:#EF5350;"));
        connect(remove, &QPushButton::clicked, this, [this, account] { ealStart(_confirmDelete(account), this); });
        h->addWidget(edit, 0, Qt::AlignTop);
        h->addWidget(remove, 0, Qt::AlignTop);
        _rows->addWidget(row);
    }
}

// Reads the accounts only if that has not been done, then redraws in either case. Nothing in here
// waits, so the work is finished by the time the call returns its task.
QCoro::Task<> EmailAccountsListDialog::_ensureLoaded() {
    if (!EmailAccountRepository::instance().loaded()) EmailAccountRepository::instance().reload();
    rebuild();
    co_return;
}

QCoro::Task<> EmailAccountsListDialog::_add() {
    QPointer<EmailAccountsListDialog> self(this);
    // Without an account argument the editor starts on a new one. Cancelling gives false and
    // leaves the rows alone.
    const bool saved = co_await EmailAccountDialog::show(this);
    if (saved && self) rebuild();
}

// The account is taken by value so that the coroutine owns its copy: the click handler that passed
// it belongs to a row that may be deleted during the wait.
QCoro::Task<> EmailAccountsListDialog::_edit(EmailAccount account) {
    QPointer<EmailAccountsListDialog> self(this);
    const std::optional<EmailAccount> existing = account;
    const bool saved = co_await EmailAccountDialog::show(this, existing);
    if (saved && self) rebuild();
}

// Asks first, then removes the account by its id. Nothing is deleted unless the answer was an
// explicit yes and the list dialog still exists.
QCoro::Task<> EmailAccountsListDialog::_confirmDelete(EmailAccount account) {
    QPointer<EmailAccountsListDialog> self(this);
    const L10nService& t = l10n();
    QString hint = t.tr(QStringLiteral("email.deleteConfirmHint"));
    hint.replace(QStringLiteral("{name}"), account.displayName);
    // Shared between the callback and this coroutine, because the confirmation dialog deletes
    // itself on closing and can't be asked afterwards. It stays empty until an answer arrives, and
    // empty is read as no.
    auto answer = std::make_shared<std::optional<bool>>();
    const std::function<void(bool)> done = [answer](bool yes) { *answer = yes; };
    QPointer<KeyboardActionsDialog> confirm =
        KeyboardActionsDialog::confirm(this, t.tr(QStringLiteral("emailDeleteConfirmTitle")), hint, t.tr(QStringLiteral("commonDelete")), done);
    confirm->setObjectName(QStringLiteral("emailDeleteConfirm"));
    SignalWait closed;
    // confirm() has connected its own handler to finished before this one, and slots run in
    // connection order, so the answer is stored before the wait ends.
    closed.endOn(confirm.data(), &QDialog::finished);
    co_await closed;
    if (!answer->value_or(false) || !self) co_return;
    EmailAccountRepository::instance().remove(account.id);
    rebuild();
}

// open() returns at once instead of blocking as exec() would, so the caller is held by awaiting
// finished. The dialog deletes itself on closing, which is why it is tracked by a QPointer and
// checked before the second wait.
QCoro::Task<> EmailAccountsListDialog::show(QWidget* parent) {
    QPointer<EmailAccountsListDialog> dialog = new EmailAccountsListDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QCoro::Task<> loading = dialog->_ensureLoaded();
    co_await std::move(loading);
    if (!dialog) co_return;
    SignalWait closed;
    closed.endOn(dialog.data(), &QDialog::finished);
    co_await closed;
}

} // namespace zelvora
