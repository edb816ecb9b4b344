/*
 * Runs the menus and dialogs that create, rename, delete, empty, sync and mark read an account's
 * folders. wireTree ties the tree's callbacks to coroutines, which ask the user, await the host or
 * its mail source, then adjust the shared page state. IMAP mailboxes change on the server through
 * _serverStep, which reports a failure in a snack bar; device folders change in the local
 * repository through mfoDeviceStep, which logs it. A wait can outlast this object or the session
 * it began in, so a flow checks both again before it touches page state.
 */
#include "ui/mail/mail_folder_ops.h"

#include "repositories/email_account_repository.h"
#include "repositories/mail_folder_repository.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_role_look.h"
#include "ui/theme/scaled_font.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString mfoTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
QString mfoT(const char* key, const char* name, const QVariant& value) {
    return L10nService::instance().t(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

MailMenuEntry mfoEntry(const char* value, const char* icon, const QString& label, bool danger = false) {
    return MailMessageActions::_mi(QString::fromLatin1(value), IconFamily::line, QString::fromLatin1(icon), label, danger);
}
MailMenuEntry mfoDivider() { return MailMenuEntry::divider(); }

QLabel* mfoHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    scaleFontSize(f, f, 1.15);
    label->setFont(f);
    return label;
}

// Waits for a dialog opened by the caller to close; false when it was deleted meanwhile.
QCoro::Task<bool> mfoClosed(QDialog* dialog) {
    // The raw pointer may dangle once the wait is over. The guard turns null when the dialog is
    // destroyed, and that alone decides the result.
    QPointer<QDialog> guard(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    co_return !guard.isNull();
}

// A device folder change; a failure has no message of its own, only a log line.
template <typename F> bool mfoDeviceStep(const char* what, F&& change) {
    // Only exceptions derived from std::exception become false; others pass through to the caller.
    try {
        change();
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[MFO] device folder %1 failed: error=%2").arg(QLatin1String(what), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

MailFolderOpsHost::~MailFolderOpsHost() = default;

// ---- the folder name dialog ----------------------------------------------------------------

FolderNameDialog::FolderNameDialog(QWidget* parent, const QString& title, const std::optional<QString>& initial) : QDialog(parent) {
    setObjectName(QStringLiteral("mail-folder-name-dialog"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(mfoHeading(title, this));
    _ctrl = new QLineEdit(initial.value_or(QString()), this);
    _ctrl->setObjectName(QStringLiteral("mail-folder-name-field"));
    _ctrl->setPlaceholderText(mfoTr("mailFolderName"));
    _ctrl->setAccessibleName(mfoTr("mailFolderName"));
    _ctrl->setMinimumWidth(320);
    auto* caption = new QLabel(mfoTr("mailFolderName"), this);
    caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 9pt;"));
    caption->setBuddy(_ctrl);
    column->addWidget(caption);
    column->addWidget(_ctrl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(mfoTr("commonCancel"), this);
    cancel->setObjectName(QStringLiteral("mail-folder-name-cancel"));
    auto* ok = new QPushButton(mfoTr("commonOk"), this);
    ok->setObjectName(QStringLiteral("mail-folder-name-ok"));
    ok->setStyleSheet(QStringLiteral("QPushButton{background:#1565C0;color:white;border-radius:4px;padding:6px 16px;}"));
    for (QPushButton* b : {cancel, ok}) {
        // Without an auto-default button, Enter in the field submits through returnPressed alone.
        // Otherwise QDialog could also click a button for the same key press, and Cancel comes
        // first.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_ctrl, &QLineEdit::returnPressed, this, [this] { _submit(); });
    _ctrl->setFocus();
}

void FolderNameDialog::_submit() {
    // Kept as typed, even when blank; the callers drop an answer that trims to nothing. It must be
    // stored before accept(), which ends the wait in show().
    _answer = _ctrl->text();
    accept();
}

QCoro::Task<std::optional<QString>> FolderNameDialog::show(QWidget* parent, QString title, std::optional<QString> initial) {
    // No parent, a cancelled dialog and a deleted dialog all give nullopt. OK on an empty field
    // gives an empty string instead, so callers have to test for both.
    if (!parent) co_return std::nullopt;
    auto* dialog = new FolderNameDialog(parent, title, initial);
    QPointer<FolderNameDialog> guard(dialog);
    dialog->open();
    dialog->_ctrl->setFocus();
    auto closed = mfoClosed(dialog);
    const bool stayed = co_await std::move(closed);
    // The dialog is a child of the parent and can be destroyed along with it during the wait, so
    // from here on it is reached through the guard.
    if (!stayed || !guard) co_return std::nullopt;
    const std::optional<QString> answer = guard->result() == QDialog::Accepted ? guard->_answer : std::nullopt;
    // A closed dialog would otherwise stay alive as a child until its parent goes. The answer has
    // been copied out by now.
    guard->deleteLater();
    co_return answer;
}

// ---- the operations --------------------------------------------------------------------------

MailFolderOps::MailFolderOps(MailFolderOpsHost& host, QObject* parent) : QObject(parent), _host(host) {
    setObjectName(QStringLiteral("mail-folder-ops"));
}

void MailFolderOps::wireTree(MailFolderTree& tree) {
    // The tree may still call these after this object is gone; the QPointer then makes the call do
    // nothing. The discarded tasks go on running by themselves, which is why the coroutines take
    // accounts, paths and folders by value: a reference to the tree's data could dangle after the
    // first suspension.
    QPointer<MailFolderOps> self(this);
    tree.accountMenu = [self](const EmailAccount& a) {
        if (self) (void)self->_accountMenu(a);
    };
    tree.mailboxMenu = [self](const EmailAccount& a, const QString& path, MailboxRole role) {
        if (self) (void)self->_mailboxMenu(a, path, role);
    };
    tree.imapMailboxMenu = [self](const EmailAccount& a, const MailboxInfo& box) {
        if (self) (void)self->_showImapMailboxMenu(a, box);
    };
    tree.userFolderMenu = [self](const MailFolder& folder) {
        if (self) (void)self->_showUserFolderMenu(folder);
    };
    tree.addImapMailbox = [self](const EmailAccount& a) {
        if (self) (void)self->_addImapMailbox(a);
    };
    tree.addUserFolder = [self](const EmailAccount& a) {
        if (self) (void)self->_addUserFolder(a);
    };
}

const MailAccountBoxes* MailFolderOps::_boxesOf(const QString& accountId) const {
    // The result points into the page state's own map and is null when no boxes are loaded for the
    // account. Don't hold it across a co_await, because a reload may change the map; look it up
    // again instead.
    const MailPageState& s = _host.pageState();
    const auto it = s._boxesByAccount.constFind(accountId);
    return it == s._boxesByAccount.cend() ? nullptr : &*it;
}

void MailFolderOps::_snack(const QString& text) {
    // Without a parent widget the message is dropped.
    if (QWidget* where = _host.dialogParent()) TimedSnackBar::showIn(where, text);
}

QCoro::Task<bool> MailFolderOps::_serverStep(QCoro::Task<> step, int session) {
    // Awaits one server change and gives true only if it succeeded while this object lived and the
    // session stayed the same. Callers pass the session number they read at their own start, so a
    // change during an earlier dialog counts too.
    QPointer<MailFolderOps> self(this);
    try {
        co_await std::move(step);
    } catch (const std::exception& e) {
        // A failure that arrives after the session changed is not shown, since it belongs to a
        // page the user has left. The caller still gets false and stops.
        if (self && _host.session() == session)
            _snack(mfoTr("mailServerFolderError") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return self && _host.session() == session;
}

// The first argument of an entry is the value _accountMenu compares the choice with, so a new
// entry needs a branch there. For an IMAP account whose boxes are not loaded, the list is newbox,
// divider, readall, divider, sync, edit, divider, info: the two erase entries need a loaded box
// with that role.
QList<MailMenuEntry> MailFolderOps::_accountMenuEntries(const EmailAccount& account) const {
    const bool imap = account.incomingType == u"imap";
    const MailAccountBoxes* boxes = imap ? _boxesOf(account.id) : nullptr;
    const QString label = mailAccountLabel(account);
    QList<MailMenuEntry> entries{mfoEntry("newbox", "create_new_folder", mfoTr("mctx_newMailbox")), mfoDivider()};
    if (boxes && boxes->byRole(MailboxRole::trash)) entries << mfoEntry("trash", "delete_forever", mfoTr("mctx_eraseDeleted"), true);
    if (boxes && boxes->byRole(MailboxRole::junk)) entries << mfoEntry("junk", "report_off", mfoTr("mctx_eraseJunk"), true);
    if (imap) entries << mfoEntry("readall", "mark_email_read", mfoTr("mctx_markAllRead"));
    entries << mfoDivider() << mfoEntry("sync", "sync", mfoT("mctx_sync", "acct", label))
            << mfoEntry("edit", "alternate_email", mfoT("mctx_edit", "acct", label)) << mfoDivider()
            << mfoEntry("info", "info", mfoTr("mctx_info"));
    return entries;
}

// Here the role comes from the clicked row, so the erase entries don't depend on loaded boxes. The
// values are matched in _mailboxMenu.
QList<MailMenuEntry> MailFolderOps::_mailboxMenuEntries(const EmailAccount& account, MailboxRole role) const {
    QList<MailMenuEntry> entries{mfoEntry("readall", "mark_email_read", mfoTr("mctx_markAllRead"))};
    if (role == MailboxRole::trash) entries << mfoEntry("empty", "delete_forever", mfoTr("mailEmptyTrash"), true);
    if (role == MailboxRole::junk) entries << mfoEntry("emptyjunk", "report_off", mfoTr("mctx_eraseJunk"), true);
    entries << mfoDivider() << mfoEntry("sync", "sync", mfoT("mctx_sync", "acct", mailAccountLabel(account)));
    return entries;
}

QCoro::Task<> MailFolderOps::_accountMenu(EmailAccount account) {
    QPointer<MailFolderOps> self(this);
    // Read before the menu opens, so that a choice made in an older session is ignored below.
    const int session = _host.session();
    const QList<MailMenuEntry> entries = _accountMenuEntries(account);
    auto menu = _host.showActions(entries);
    const std::optional<QString> choice = co_await std::move(menu);
    if (!self || _host.session() != session || !choice) co_return;
    const bool imap = account.incomingType == u"imap";
    // Looked up after the menu has closed, because the boxes may have been reloaded while it was
    // open.
    const MailAccountBoxes* boxes = _boxesOf(account.id);
    if (*choice == u"newbox") {
        // The same entry creates a mailbox on the server for IMAP and a folder on this device for
        // any other account type.
        auto task = imap ? _addImapMailbox(account) : _addUserFolder(account);
        co_await std::move(task);
    } else if (*choice == u"trash" || *choice == u"junk") {
        const bool junk = *choice == u"junk";
        const std::optional<QString> path = boxes ? boxes->pathOf(junk ? MailboxRole::junk : MailboxRole::trash) : std::nullopt;
        // The entry was offered because a box with this role existed, but it may have gone since.
        // Without a path nothing is emptied.
        if (!path) co_return;
        auto task = _host.emptyTrash(account, *path, junk);
        co_await std::move(task);
    } else if (*choice == u"readall") {
        // No path stands for the account's INBOX.
        auto task = _markBoxRead(account, std::nullopt);
        co_await std::move(task);
    } else if (*choice == u"sync") {
        // With false, the message list is refreshed only if this account can be on show in it.
        auto task = _sync(account, false);
        co_await std::move(task);
    } else if (*choice == u"edit") {
        auto task = _openAccountManager();
        co_await std::move(task);
    } else if (*choice == u"info") {
        auto task = _showAccountInfo(account);
        co_await std::move(task);
    }
}

QCoro::Task<> MailFolderOps::_sync(EmailAccount account, bool always) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    // The boxes are reloaded in every case; the message list follows only under the test below.
    auto load = _host.loadBoxes(account);
    co_await std::move(load);
    if (!self || _host.session() != session) co_return;
    const MailPageState& s = _host.pageState();
    // Suppose account A is open without a unified view and B's account menu asks for a sync: B's
    // boxes are reloaded and the list of A stays as it is. A unified view is refreshed for
    // whichever account was synced, and `always` skips the test.
    if (!always && !(s._account && s._account->id == account.id) && !s._unifiedKind) co_return;
    auto refresh = _host.refreshCurrentList();
    co_await std::move(refresh);
}

QCoro::Task<> MailFolderOps::_openAccountManager() {
    auto task = _host.openAccountManager();
    co_await std::move(task);
}

QCoro::Task<> MailFolderOps::_showAccountInfo(EmailAccount account) {
    QWidget* parent = _host.dialogParent();
    if (!parent) co_return;
    const MailAccountBoxes* loaded = _boxesOf(account.id);
    // nullopt means that no boxes were loaded for this account, and the dialog then shows a line
    // of text in place of the rows. Nothing is fetched here: the dialog shows what the page held
    // when it opened and does not follow later changes.
    const std::optional<MailAccountBoxes> boxes = loaded ? std::optional(*loaded) : std::nullopt;

    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("mctx-info-dialog"));
    dialog->setWindowTitle(mailAccountLabel(account));
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    auto* title = new QHBoxLayout;
    title->addWidget(new MailAccountDot(account.id, 12, dialog));
    title->addSpacing(6);
    title->addWidget(mfoHeading(mailAccountLabel(account), dialog), 1);
    column->addLayout(title);

    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("mctx-info-content"));
    content->setFixedWidth(420);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 8, 0, 8);
    // Adds one line and returns its label so that the caller can name it. Plain text keeps markup
    // in a host name from being rendered.
    const auto line = [&](const QString& text, const QColor& colour = QColor(0x21, 0x21, 0x21)) {
        auto* label = new QLabel(text, content);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        lines->addWidget(label);
        return label;
    };
    // Type imap, host h, port 993 and SSL on give "IMAP  h:993 (SSL)"; with SSL off the last part
    // is left out.
    line(account.incomingType.toUpper() + QStringLiteral("  ") + account.incomingHost + u':' + QString::number(account.incomingPort) +
         (account.incomingSsl ? QStringLiteral(" (SSL)") : QString()))
        ->setObjectName(QStringLiteral("mctx-info-incoming"));
    line(QStringLiteral("SMTP  ") + account.outgoingHost + u':' + QString::number(account.outgoingPort))
        ->setObjectName(QStringLiteral("mctx-info-outgoing"));
    lines->addSpacing(8);
    if (!boxes) {
        line(mfoTr("mctx_infoNoBoxes"), QColor(0x9E, 0x9E, 0x9E))->setObjectName(QStringLiteral("mctx-info-noboxes"));
    } else {
        for (const MailboxInfo& b : boxes->selectable()) {
            auto* row = new QWidget(content);
            row->setObjectName(QStringLiteral("mctx-info-box"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* icon = new QLabel(row);
            icon->setPixmap(mailRoleIcon(b.role, QColor(0x15, 0x65, 0xC0), 16).pixmap(16, 16));
            h->addWidget(icon);
            // A box without a special role has no label of its own, so its full path tells it
            // apart from others with the same last part.
            auto* name = new QLabel(b.role == MailboxRole::other ? b.path : mailRoleLabel(b.role), row);
            name->setTextFormat(Qt::PlainText);
            name->setObjectName(QStringLiteral("mctx-info-box-name"));
            h->addWidget(name);
            // The unread count is kept for the inbox alone, and a count of zero shows nothing.
            if (b.role == MailboxRole::inbox && boxes->inboxUnseen > 0) {
                auto* unread = new QLabel(mfoT("mctx_unreadN", "n", boxes->inboxUnseen), row);
                unread->setObjectName(QStringLiteral("mctx-info-unread"));
                unread->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
                h->addWidget(unread);
            }
            h->addStretch(1);
            lines->addWidget(row);
        }
    }
    lines->addStretch(1);
    scroll->setWidget(content);
    // The content is fixed at 420, so 440 leaves 20 pixels beside it for a vertical scroll bar.
    scroll->setMinimumWidth(440);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(mfoTr("commonClose"), dialog);
    close->setObjectName(QStringLiteral("mctx-info-close"));
    close->setAutoDefault(false);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    QPointer<QDialog> guard(dialog);
    auto closed = mfoClosed(dialog);
    co_await std::move(closed);
    // The parent may have destroyed the dialog during the wait, in which case there is nothing
    // left to delete.
    if (guard) guard->deleteLater();
}

QCoro::Task<> MailFolderOps::_mailboxMenu(EmailAccount account, QString path, MailboxRole role) {
    // The entries act on server mailboxes, so other account types get no menu at all.
    if (account.incomingType != u"imap") co_return;
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    const QList<MailMenuEntry> entries = _mailboxMenuEntries(account, role);
    auto menu = _host.showActions(entries);
    const std::optional<QString> choice = co_await std::move(menu);
    if (!self || _host.session() != session || !choice) co_return;
    if (*choice == u"readall") {
        auto task = _markBoxRead(account, path);
        co_await std::move(task);
    } else if (*choice == u"empty" || *choice == u"emptyjunk") {
        auto task = _host.emptyTrash(account, path, *choice == u"emptyjunk");
        co_await std::move(task);
    } else if (*choice == u"sync") {
        // Unlike the account menu, this passes true, so the list on show is refreshed whichever
        // account it belongs to.
        auto task = _sync(account, true);
        co_await std::move(task);
    }
}

QCoro::Task<> MailFolderOps::_markBoxRead(EmailAccount account, std::optional<QString> path) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    // The server is asked first and the rows on show change only after it succeeds, so a failure
    // leaves the list as it was.
    const QString target = path.value_or(QStringLiteral("INBOX"));
    qint64 count = 0;
    try {
        auto task = _host.source().markImapMailboxRead(account, target);
        count = co_await std::move(task);
    } catch (const std::exception& e) {
        if (self && _host.session() == session) _snack(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || _host.session() != session) co_return;
    const MailPageState& s = _host.pageState();
    QList<std::pair<MailHeaderRef, MailHeaderRef>> changes;
    for (const MailHeaderRef& h : s._messages) {
        // Skips empty entries and messages that are already read, which need no replacement.
        if (!h || h->r) continue;
        const bool known = h->acc && EmailAccountRepository::instance().byId(*h->acc);
        // A header's own account counts only while the repository knows it; otherwise the open
        // account is taken as the owner. With neither, the owner is nullopt, which equals no id,
        // and the row is skipped.
        const std::optional<QString> owner = known ? h->acc : (s._account ? std::optional(s._account->id) : std::nullopt);
        if (owner != account.id) continue;
        // A header without a mailbox counts as INBOX, and case is ignored. For target "INBOX",
        // both "Inbox" and no mailbox match, while "Archive" does not.
        if (_host.mailboxFor(*h).value_or(QStringLiteral("INBOX")).compare(target, Qt::CaseInsensitive) != 0) continue;
        // The list shares its headers as const objects, so a changed copy takes the place of the
        // old one.
        MailHeaderItem read = *h;
        read.r = true;
        changes.append({h, std::make_shared<const MailHeaderItem>(read)});
    }
    // Handed over in one call after the loop, because replacing entries inside it could alter the
    // list being walked.
    if (!changes.isEmpty()) _host.replaceInList(changes);
    // This number comes from the server and can differ from the rows changed above, as the list
    // may hold just part of the mailbox.
    _snack(mfoT("mctx_markedRead", "n", count));
    (void)_host.loadBoxes(account);
}

QString MailFolderOps::_renamedPath(const MailboxInfo& box, const QString& answer) {
    // Swaps the last part of the path and keeps the parents. With delimiter "/", "Work/Old" and
    // the answer " New " give "Work/New": the delimiter is at 4, so the first 5 characters stay. A
    // path without a delimiter, such as "Old", becomes just "New".
    const QString name = answer.trimmed();
    const QString d = box.delimiter.isEmpty() ? QStringLiteral("/") : box.delimiter;
    const qsizetype cut = box.path.lastIndexOf(d);
    return cut < 0 ? name : box.path.left(cut + d.size()) + name;
}

QCoro::Task<std::optional<QString>> MailFolderOps::_editOrDelete(QString title) {
    QWidget* parent = _host.dialogParent();
    if (!parent) co_return std::nullopt;
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("mctx-folder-choice"));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->addWidget(mfoHeading(title, dialog));
    // Shared with the click handlers, so the value can still be read after the dialog is
    // destroyed. It stays empty if the dialog closes without a pick.
    auto choice = std::make_shared<std::optional<QString>>();
    const auto option = [&](const char* value, const char* icon, const char* label, const QColor& colour) {
        auto* b = new QPushButton(IconPainter::icon(IconFamily::line, QString::fromLatin1(icon), colour, 18), mfoTr(label), dialog);
        b->setObjectName(QStringLiteral("mctx-") + QString::fromLatin1(value));
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1;text-align:left;padding:8px 6px;}").arg(colour.name()));
        // The choice is stored before accept(), because finishing the dialog may resume the
        // waiting coroutine at once.
        connect(b, &QPushButton::clicked, dialog, [dialog, choice, v = QString::fromLatin1(value)] {
            *choice = v;
            dialog->accept();
        });
        column->addWidget(b);
    };
    // Both folder menus compare the result with "rename" and "delete", so these values must stay
    // in step with them.
    option("rename", "edit", "commonEdit", QColor(0x21, 0x21, 0x21));
    option("delete", "delete", "commonDelete", QColor(0xD3, 0x2F, 0x2F));
    dialog->open();
    QPointer<QDialog> guard(dialog);
    auto closed = mfoClosed(dialog);
    co_await std::move(closed);
    if (guard) guard->deleteLater();
    const std::optional<QString> picked = *choice;
    co_return picked;
}

QCoro::Task<bool> MailFolderOps::_confirmDelete(QString name) {
    QWidget* parent = _host.dialogParent();
    if (!parent) co_return false;
    // Starts as false, so closing the dialog in any way that does not confirm counts as a no.
    auto answer = std::make_shared<bool>(false);
    QString hint = mfoTr("mailDeleteFolderHint");
    hint.replace(QStringLiteral("{name}"), name);
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(parent, mfoTr("mailDeleteFolderTitle"), hint, mfoTr("commonDelete"),
                                                                   [answer](bool ok) { *answer = ok; });
    dialog->setObjectName(QStringLiteral("mctx-delete-confirm"));
    auto closed = mfoClosed(dialog);
    co_await std::move(closed);
    co_return *answer;
}

QCoro::Task<> MailFolderOps::_showImapMailboxMenu(EmailAccount account, MailboxInfo box) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    const QString shortName = mailboxShortName(box);
    auto ask = _editOrDelete(shortName);
    const std::optional<QString> choice = co_await std::move(ask);
    if (!self || _host.session() != session || !choice) co_return;
    if (*choice == u"rename") {
        auto prompt = _promptFolderName(mfoTr("mailRenameFolderTitle"), shortName);
        const std::optional<QString> answer = co_await std::move(prompt);
        // Each dialog is another wait, so the object and the session are checked again. A blank
        // name ends the rename without a message.
        if (!self || _host.session() != session || !answer || answer->trimmed().isEmpty()) co_return;
        const QString newPath = _renamedPath(box, *answer);
        auto task = _host.source().renameImapMailbox(account, box.path, newPath);
        auto step = _serverStep(std::move(task), session);
        // False covers a server error, already shown by _serverStep, and a session that changed
        // meanwhile. In both cases the page state must be left alone.
        if (!co_await std::move(step) || !self) co_return;
        MailPageState& s = _host.pageState();
        // If the renamed mailbox is the open one, the page has to follow it, or it would go on
        // asking for a path that no longer exists.
        if (s._imapPath == box.path) {
            s._imapPath = newPath;
            _host.pageChanged();
        }
        auto load = _host.loadBoxes(account);
        co_await std::move(load);
    } else if (*choice == u"delete") {
        auto confirm = _confirmDelete(shortName);
        const bool yes = co_await std::move(confirm);
        if (!self || _host.session() != session || !yes) co_return;
        auto task = _host.source().deleteImapMailbox(account, box.path);
        auto step = _serverStep(std::move(task), session);
        if (!co_await std::move(step) || !self) co_return;
        MailPageState& s = _host.pageState();
        // The open mailbox is gone, so the page falls back to the inbox. The list still holds the
        // deleted mailbox's messages until fetchInbox replaces them.
        if (s._imapPath == box.path) {
            s._imapPath.reset();
            s._view = QStringLiteral("INBOX");
            _host.pageChanged();
            _host.fetchInbox();
        }
        // Done even when another mailbox is open, as the loaded boxes still include the deleted
        // one.
        auto load = _host.loadBoxes(account);
        co_await std::move(load);
    }
}

QCoro::Task<> MailFolderOps::_showUserFolderMenu(MailFolder folder) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    auto ask = _editOrDelete(folder.name);
    const std::optional<QString> choice = co_await std::move(ask);
    if (!self || _host.session() != session || !choice) co_return;
    if (*choice == u"rename") {
        auto prompt = _promptFolderName(mfoTr("mailRenameFolderTitle"), folder.name);
        const std::optional<QString> answer = co_await std::move(prompt);
        if (!self || _host.session() != session || !answer || answer->trimmed().isEmpty()) co_return;
        // The repository call is made directly, with no wait, so the checks above still hold
        // afterwards. The page is told only about a change that worked.
        if (mfoDeviceStep("rename", [&] { MailFolderRepository::instance().renameFolder(folder.id, *answer); })) _host.pageChanged();
    } else if (*choice == u"delete") {
        auto confirm = _confirmDelete(folder.name);
        const bool yes = co_await std::move(confirm);
        if (!self || _host.session() != session || !yes) co_return;
        if (!mfoDeviceStep("delete", [&] { MailFolderRepository::instance().deleteFolder(folder.id); })) co_return;
        MailPageState& s = _host.pageState();
        // Leaving a deleted folder open would keep its id in the page state, so the view goes back
        // to the inbox first; pageChanged then reports both changes at once.
        if (s._userFolderId == folder.id) {
            s._userFolderId.reset();
            s._view = QStringLiteral("INBOX");
        }
        _host.pageChanged();
    }
}

QCoro::Task<> MailFolderOps::_addImapMailbox(EmailAccount account) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    auto prompt = _promptFolderName(mfoTr("mailAddFolderTitle"));
    const std::optional<QString> answer = co_await std::move(prompt);
    if (!self || _host.session() != session || !answer || answer->trimmed().isEmpty()) co_return;
    const MailAccountBoxes* boxes = _boxesOf(account.id);
    // The new path is worked out from the account's loaded boxes, or from an empty list when there
    // are none. The pointer is read after the dialog and not used past the next wait.
    const QString path = mailNewFolderPath(boxes ? boxes->boxes : QList<MailboxInfo>{}, *answer);
    auto task = _host.source().createImapMailbox(account, path);
    auto step = _serverStep(std::move(task), session);
    if (!co_await std::move(step) || !self) co_return;
    auto load = _host.loadBoxes(account);
    co_await std::move(load);
}

QCoro::Task<> MailFolderOps::_addUserFolder(EmailAccount account) {
    QPointer<MailFolderOps> self(this);
    const int session = _host.session();
    auto prompt = _promptFolderName(mfoTr("mailAddFolderTitle"));
    const std::optional<QString> answer = co_await std::move(prompt);
    if (!self || _host.session() != session || !answer || answer->trimmed().isEmpty()) co_return;
    // The folder is stored under the account's id on this device, so no server step or reload of
    // boxes follows.
    if (mfoDeviceStep("create", [&] { MailFolderRepository::instance().createFolder(account.id, *answer); })) _host.pageChanged();
}

QCoro::Task<std::optional<QString>> MailFolderOps::_promptFolderName(QString title, std::optional<QString> initial) {
    QWidget* parent = _host.dialogParent();
    // A null parent is passed on as it is: show() answers nullopt, which callers treat like a
    // cancelled dialog. Without `initial` the field starts empty.
    auto task = FolderNameDialog::show(parent, title, initial);
    const std::optional<QString> answer = co_await std::move(task);
    co_return answer;
}

} // namespace zelvora
