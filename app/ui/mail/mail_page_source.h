#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "services/mail/mail_mailbox_tree.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace zelvora {

// What the mail screen asks of the mail engine, in one place: the engine itself in the program,
// a stand-in in tests that decides when each answer arrives.
class MailPageSource {
  public:
    virtual ~MailPageSource();

    virtual QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account) = 0;
    virtual QCoro::Task<QList<MailHeaderItem>> fetchBox(EmailAccount account, QString path, bool withTo) = 0;
    virtual QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) = 0;
    virtual QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) = 0;
    virtual void saveListCache(const QString& key, const QList<MailHeaderItem>& rows) = 0;
    // Runs on by itself; its failures are the engine's to ignore.
    virtual void prefetchBodies(const EmailAccount& account, const QList<MailHeaderItem>& rows,
                                const std::optional<QString>& box, int max) = 0;
    virtual std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                               std::optional<qint64> uid) = 0;
    // Pushes the account's pending local drafts to its Drafts mailbox; runs on by itself.
    virtual void syncPendingDrafts(const EmailAccount& account) = 0;
    virtual QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box,
                                               std::optional<qint64> seq, std::optional<qint64> uid) = 0;

    // The mail engine's.
    static MailPageSource& engine();
};

} // namespace zelvora
