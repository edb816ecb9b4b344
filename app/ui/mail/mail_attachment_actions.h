#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "ui/mail/mail_page_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

class MailPageSource;

// What saving an attachment needs of the mail screen.
class MailAttachmentActionsHost {
  public:
    virtual ~MailAttachmentActionsHost() = default;
    // `_account` and `_current` are read, nothing is changed.
    virtual const MailPageState& pageState() const = 0;
    // `_mailboxFor` of the page: the mailbox the header's body comes from, none for the inbox.
    virtual std::optional<QString> mailboxFor(const MailHeaderItem& h) const = 0;
    // The engine the screen asks (its stand-in in tests).
    virtual MailPageSource& source() = 0;
    // The import half: `_isPackAttachment` and `_unpackPackAttachment`. A package saved in the
    // app is imported instead of stored.
    virtual bool isPackAttachment(const MailAttachmentInfo& attachment) const = 0;
    virtual QCoro::Task<> unpackPackAttachment(MailAttachmentInfo attachment) = 0;
    // Where messages and dialogs show.
    virtual QWidget* hostWidget() = 0;
    // Bumped at each fresh start of the screen: a save that began before stops quietly.
    virtual int session() const = 0;
};

// Saving the open message's attachments: into the app's attachment folder, filed by a library
// folder, or to a place picked in the platform's save dialog. Each save fetches the message again,
// so it needs an IMAP account.
class MailAttachmentActions : public QObject {
    Q_OBJECT
  public:
    static inline const QString kFolderName = QStringLiteral("MailAttachments");
    static inline const QString kRootSegment = QStringLiteral("_root");

    // Lives as long as the host's widget (its parent).
    explicit MailAttachmentActions(MailAttachmentActionsHost& host);

    QCoro::Task<> _downloadAttachment(MailAttachmentInfo attachment);
    // "inapp", "external" or none.
    QCoro::Task<std::optional<QString>> _pickDownloadLocation();

    // "agenda", "minutes" or "book", by the name's start.
    static QString _folderKind(const QString& fileName);
    // The documents folder's "MailAttachments".
    static QString _attachmentsRoot();
    // The folder a save in the app goes to for the picker's answer (a library folder id or
    // "__INBOX__"): the folder's Korean title, its id when the title is blank, "_root" for the
    // inbox choice and for a folder that is gone; made safe.
    static QString _inAppFolder(const QString& choice);

    // The file in the app for the attachment: the folder made, the name free there, checked to
    // stay in it and taken by an empty file. Throws StateError when it would not.
    static QString _inAppTarget(const QString& choice, const QString& fileName);

  private:
    void _snack(const QString& text, int seconds = 0, bool success = false);

    MailAttachmentActionsHost& _host;
};

} // namespace zelvora
