#pragma once

#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "services/mail/mail_mailbox_tree.h"
#include "ui/mail/mail_page_state.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

namespace zelvora {

class MailPageSource;

// Dragged message rows carry their drag keys (the page's `_dragKey`: the message key behind its
// account) as a UTF-8 JSON array.
inline const QString kMailKeysMime = QStringLiteral("application/x-zelvora-mail-keys");
QByteArray mailEncodeDragKeys(const QStringList& keys);
// None unless the bytes are a JSON array of non-empty texts, at most `kMailDragMaxBytes` long.
std::optional<QStringList> mailDecodeDragKeys(const QByteArray& bytes);
inline constexpr qsizetype kMailDragMaxBytes = 1 << 20;
// A new object for QDrag, which takes it over.
QMimeData* mailDragMimeData(const QStringList& keys);
std::optional<QStringList> mailDragKeysOf(const QMimeData* mime);

// What the moves need of the mail screen.
class MailMoveCopyHost {
  public:
    virtual ~MailMoveCopyHost() = default;
    // The screen's state; a server move takes the row out of `_messages` and `_selected`, and
    // clears `_current` and `_currentBody` when they show it.
    virtual MailPageState& pageState() = 0;
    // After a change of the state or of the device folders: every pane shows them again.
    virtual void pageChanged() = 0;
    // `_accountFor` and `_mailboxFor` of the page.
    virtual std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const = 0;
    virtual std::optional<QString> mailboxFor(const MailHeaderItem& h) const = 0;
    // The device-folder key of a message (`_effectiveId`).
    virtual std::optional<QString> effectiveId(const MailHeaderItem& h) const = 0;
    // Started, not awaited: `_loadBoxes` (account) and `_refreshCurrentList`.
    virtual void loadBoxes(const EmailAccount& account) = 0;
    virtual void refreshCurrentList() = 0;
    // The engine the screen asks (its stand-in in tests).
    virtual MailPageSource& source() = 0;
    // Where snack bars and dialogs show.
    virtual QWidget* hostWidget() = 0;
    // Bumped at each fresh start of the screen (a workspace switch): later answers are dropped.
    virtual int session() const = 0;
};

// A library folder offered by the import folder picker.
struct MailLibraryFolderChoice {
    int depth = 0;
    QString id;
    QString label;
    bool operator==(const MailLibraryFolderChoice&) const = default;
};

struct MailImportFolderKeys {
    QString hintKey = QStringLiteral("mailTminPickFolderHint");
    QString confirmKey = QStringLiteral("mailTminImportButton");
};

// Moving and copying messages of the mail screen: drops on the folder tree, the move and copy
// dialogs, the device folders of accounts without server folders, and the library folder picker.
class MailMoveCopy : public QObject {
    Q_OBJECT
  public:
    static inline const QString kInboxChoice = QStringLiteral("__INBOX__");

    // Lives as long as the host's widget (its parent).
    explicit MailMoveCopy(MailMoveCopyHost& host);

    // One message to a server mailbox of `account`: off the list at once, then the server's copy
    // and deleted flag. A message of another account is refused.
    QCoro::Task<> _dropToImapMailbox(MailHeaderRef message, EmailAccount account, QString path);
    // The inbox row of an account without server folders: back to the inbox of the message's
    // own account, whichever inbox row took it.
    QCoro::Task<> _dropToInbox(MailHeaderRef message);
    void _dropToUserFolder(const MailHeaderRef& message, const QString& folderId);
    QCoro::Task<> _moveMessageToFolder(MailHeaderRef message);
    // A failure of the server reaches the caller.
    QCoro::Task<> _copyMessageToFolder(MailHeaderRef message, EmailAccount account);
    QCoro::Task<> _moveMessageToLocalFolder(MailHeaderRef message);

    // A library folder id, "__INBOX__" or none.
    static QCoro::Task<std::optional<QString>> _pickImportFolder(QWidget* parent, QSet<QString> kinds,
                                                                 MailImportFolderKeys keys = {});
    // Every folder below the root but the trash and what lies in it, depth first.
    static QList<MailLibraryFolderChoice> _libraryFolderChoices();

    // The selectable mailboxes of the account's loaded list but `current` (any letter case), in
    // list order, once each; none when the list is not loaded.
    QList<MailboxInfo> _boxChoices(const EmailAccount& account, const QString& current) const;

  private:
    void _snack(const QString& text, int seconds = 0);
    bool _still(const QPointer<MailMoveCopy>& self, int session) const;

    MailMoveCopyHost& _host;
};

} // namespace zelvora
