#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_mailbox_tree.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <any>
#include <optional>

namespace zelvora {

// What the mail screen asks of the mail engine, in one place: the engine itself in the program,
// a stand-in in tests that decides when each answer arrives.
class MailPageSource {
  public:
    virtual ~MailPageSource();

    virtual QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account) = 0;
    // What `step` makes of the inbox's rows, made off the caller's thread: where the engine read
    // them, or on a worker after `fetchInbox`. The caller sees nothing of it before the task ends.
    virtual QCoro::Task<std::any> fetchInboxThen(EmailAccount account, const EmailService::RowsStep& step);
    virtual QCoro::Task<QList<MailHeaderItem>> fetchBox(EmailAccount account, QString path, bool withTo) = 0;
    virtual QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) = 0;
    virtual QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) = 0;
    // Takes the rows: a list handed over whole is cut to the cache's length in place. The engine
    // begins the save and the prefetch below on the event loop's next pass, after the frame that
    // shows the list; each counts as the engine's background work from the call on.
    virtual void saveListCache(const QString& key, QList<MailHeaderItem> rows) = 0;
    // Runs on by itself; its failures are the engine's to ignore.
    virtual void prefetchBodies(const EmailAccount& account, const QList<MailHeaderItem>& rows,
                                const std::optional<QString>& box, int max) = 0;
    virtual std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                               std::optional<qint64> uid) = 0;
    // Pushes the account's pending local drafts to its Drafts mailbox; runs on by itself.
    virtual void syncPendingDrafts(const EmailAccount& account) = 0;
    virtual QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box,
                                               std::optional<qint64> seq, std::optional<qint64> uid) = 0;

    // The actions on messages, mailboxes and server drafts: the engine's own by default, so a
    // stand-in replaces only those its test is about.
    virtual QCoro::Task<> setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen);
    virtual QCoro::Task<> setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour);
    virtual QCoro::Task<bool> deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path);
    virtual QCoro::Task<> moveImapMessage(EmailAccount account, QString source, QString target, std::optional<qint64> uid,
                                          std::optional<qint64> sequenceId);
    virtual QCoro::Task<> copyImapMessages(EmailAccount account, std::optional<QString> source, QList<qint64> uids,
                                           QString target);
    virtual QCoro::Task<qint64> markImapMailboxRead(EmailAccount account, QString path);
    virtual QCoro::Task<qint64> emptyImapMailbox(EmailAccount account, QString path);
    virtual QCoro::Task<> createImapMailbox(EmailAccount account, QString path);
    virtual QCoro::Task<> renameImapMailbox(EmailAccount account, QString path, QString newPath);
    virtual QCoro::Task<> deleteImapMailbox(EmailAccount account, QString path);
    virtual QCoro::Task<MailServerDraftList> listServerDrafts(EmailAccount account);
    virtual QCoro::Task<MailServerDraft> fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid);
    virtual QCoro::Task<> deleteServerDraft(EmailAccount account, QString mailboxPath, qint64 uid);
    virtual QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName,
                                                                       std::optional<QString> box, QString target,
                                                                       std::optional<qint64> sequenceId,
                                                                       std::optional<qint64> uid);

    // The mail engine's.
    static MailPageSource& engine();
};

} // namespace zelvora
