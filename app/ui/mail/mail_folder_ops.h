#pragma once

#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "models/mail_local_records.h"
#include "services/mail/mail_mailbox_tree.h"
#include "ui/mail/mail_message_actions.h"
#include "ui/mail/mail_page_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class QLineEdit;

namespace zelvora {

class MailFolderTree;
class MailPageSource;

// What the folder operations need of the mail screen.
class MailFolderOpsHost {
  public:
    virtual ~MailFolderOpsHost();
    // The page's state; the operations read it again after every wait.
    virtual MailPageState& pageState() = 0;
    // The page shows its state again (the tree included).
    virtual void pageChanged() = 0;
    // Bumped by every fresh start of the page: an operation begun before drops its result.
    virtual int session() const = 0;
    // Parent of the dialogs and host of the snack bars.
    virtual QWidget* dialogParent() = 0;
    virtual MailPageSource& source() = 0;
    // Shows the entries as the screen's action menu (a pop-up at the last pointer-down in the
    // wide layout, else a bottom sheet); the chosen value, or none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showActions(QList<MailMenuEntry> entries) = 0;
    // Reloads the account's mailbox list; a failure keeps the old list, silently.
    virtual QCoro::Task<> loadBoxes(EmailAccount account) = 0;
    virtual QCoro::Task<> refreshCurrentList() = 0;
    // Starts the current account's inbox fetch.
    virtual void fetchInbox() = 0;
    // Asks, then empties the account's mailbox; `junk` picks the junk wording.
    virtual QCoro::Task<> emptyTrash(EmailAccount account, QString path, bool junk) = 0;
    virtual QCoro::Task<> openAccountManager() = 0;
    // Replaces list items by their changed copies in the list, the selection and the reader.
    virtual void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& changes) = 0;
    // The mailbox of a list item: its own unless that is the inbox, else the open mailbox in a
    // server-folder view, else none (the inbox).
    virtual std::optional<QString> mailboxFor(const MailHeaderItem& h) const = 0;
};

// Asks for a folder's name: one field holding `initial`, Cancel and OK; OK and Enter give the
// text as typed (trimming and the blank test are the callers').
class FolderNameDialog : public QDialog {
    Q_OBJECT
  public:
    FolderNameDialog(QWidget* parent, const QString& title, const std::optional<QString>& initial = std::nullopt);
    // The typed text, or none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget* parent, QString title, std::optional<QString> initial = std::nullopt);

    QLineEdit* field() const { return _ctrl; }
    const std::optional<QString>& answer() const { return _answer; }
    void _submit();

  private:
    QLineEdit* _ctrl = nullptr;
    std::optional<QString> _answer;
};

// The folder tree's menus and what their entries do: the account menu and its information, the
// role mailbox menu, server and device folders made, renamed, deleted, mailboxes marked read.
class MailFolderOps : public QObject {
    Q_OBJECT
  public:
    MailFolderOps(MailFolderOpsHost& host, QObject* parent = nullptr);

    // Gives the tree's menus and add buttons these operations.
    void wireTree(MailFolderTree& tree);

    QCoro::Task<> _accountMenu(EmailAccount account);
    QCoro::Task<> _showAccountInfo(EmailAccount account);
    QCoro::Task<> _mailboxMenu(EmailAccount account, QString path, MailboxRole role);
    QCoro::Task<> _markBoxRead(EmailAccount account, std::optional<QString> path);
    QCoro::Task<> _showImapMailboxMenu(EmailAccount account, MailboxInfo box);
    QCoro::Task<> _showUserFolderMenu(MailFolder folder);
    QCoro::Task<> _addImapMailbox(EmailAccount account);
    QCoro::Task<> _addUserFolder(EmailAccount account);
    QCoro::Task<std::optional<QString>> _promptFolderName(QString title, std::optional<QString> initial = std::nullopt);
    QCoro::Task<> _openAccountManager();

    // The account menu's entries as the account's state now gives them.
    QList<MailMenuEntry> _accountMenuEntries(const EmailAccount& account) const;
    QList<MailMenuEntry> _mailboxMenuEntries(const EmailAccount& account, MailboxRole role) const;
    // A folder keeps its parent when its name changes.
    static QString _renamedPath(const MailboxInfo& box, const QString& answer);

  private:
    // "rename", "delete", or none: the two-option choice titled with the folder's name.
    QCoro::Task<std::optional<QString>> _editOrDelete(QString title);
    QCoro::Task<bool> _confirmDelete(QString name);
    QCoro::Task<> _sync(EmailAccount account, bool always);
    void _snack(const QString& text);
    // Awaits one change on the server; false when it failed (after its message) or the screen
    // moved on meanwhile.
    QCoro::Task<bool> _serverStep(QCoro::Task<> step, int session);
    const MailAccountBoxes* _boxesOf(const QString& accountId) const;

    MailFolderOpsHost& _host;
};

} // namespace zelvora
