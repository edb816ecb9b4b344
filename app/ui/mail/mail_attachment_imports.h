#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "services/mail/mail_attachment_names.h"
#include "ui/mail/mail_page_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTemporaryDir;
class QWidget;

namespace zelvora {

// What the attachment imports need of the mail screen. `MailPage` implements it.
class MailAttachmentImportsHost {
  public:
    virtual ~MailAttachmentImportsHost();
    // The screen's state; `_account`, `_current` and `_narrow` are read, nothing is changed.
    virtual const MailPageState& pageState() const = 0;
    // `_mailboxFor` of the header: the mailbox its body comes from, none for the inbox.
    virtual std::optional<QString> mailboxFor(const MailHeaderItem& header) const = 0;
    // The engine's `downloadImapAttachment` through the screen's source: the path written, none
    // when the message or the attachment is gone; throws on any other failure.
    virtual QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName,
                                                                      std::optional<QString> box, QString target,
                                                                      std::optional<qint64> sequenceId,
                                                                      std::optional<qint64> uid) = 0;
    // `_pickImportFolder`: a library folder id, "__INBOX__" for the inbox choice, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImportFolder(QStringList kinds, QString hintKey, QString confirmKey) = 0;
    // The save action of a plain attachment row (`_downloadAttachment`); a tap on a tile's name runs it.
    virtual void downloadAttachment(const MailAttachmentInfo& attachment) = 0;
    // The screen itself: its life bounds every action, and its messages show around it.
    virtual QWidget* pageWidget() = 0;
};

// The attachment tiles of the reader for packages and minutes boxes, and the imports behind
// them. Each import fetches the attachment again into a private temporary folder that is removed
// when the import ends, whatever its outcome. Held by the screen, as long as the host's page widget
// lives.
class MailAttachmentImports {
  public:
    static inline const QString kPackFolderPrefix = QStringLiteral("uvb_mailpack_");
    static inline const QString kTminFolderPrefix = QStringLiteral("tavir_tmin_");
    // Longest name given to a fetched file, in UTF-8 bytes.
    static constexpr int kMaxNameBytes = kMailAttachmentNameMaxBytes;

    explicit MailAttachmentImports(MailAttachmentImportsHost& host) : _host(host) {}

    static bool _isTminAttachment(const MailAttachmentInfo& attachment);
    static bool _isPackAttachment(const MailAttachmentInfo& attachment);
    // The file name of a fetched attachment inside its temporary folder: one path component with
    // the reserved characters, control characters and nothing-names made safe, its ending kept.
    static QString _tempFileName(const QString& name);
    // "12.3 KB"; empty when the size is not known
    static QString _sizeText(qint64 bytes);

    QWidget* _packImportTile(const MailAttachmentInfo& attachment, QWidget* parent = nullptr);
    QWidget* _tminImportTile(const MailAttachmentInfo& attachment, QWidget* parent = nullptr);

    // Fetches a package and imports it; every failure ends in a message.
    QCoro::Task<> _unpackPackAttachment(MailAttachmentInfo attachment);
    // A box export or book package on disk; failures are thrown to the caller.
    QCoro::Task<> _importQrvPackage(QString path);
    // Fetches a minutes box and hands it to the minutes importer; every failure ends in a message.
    QCoro::Task<> _importTminAttachment(MailAttachmentInfo attachment);

  private:
    // Makes the private folder in `temp` and fetches the open message's attachment into it; the
    // caller has checked that an IMAP account and a message with a number are open.
    QCoro::Task<std::optional<QString>> _fetchIntoTemp(QString prefix, MailAttachmentInfo attachment,
                                                       std::unique_ptr<QTemporaryDir>* temp);
    void _snack(const QString& text, int seconds = 0);
    MailAttachmentImportsHost& _host;
};

} // namespace zelvora
