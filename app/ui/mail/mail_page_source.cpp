#include "ui/mail/mail_page_source.h"

#include "repositories/mail_draft_repository.h"
#include "services/mail/email_service.h"

#include <QDebug>

namespace zelvora {

MailPageSource::~MailPageSource() = default;

namespace {

QCoro::Task<> mpsSaveDetached(QString key, QList<MailHeaderItem> rows) {
    try {
        co_await emailService().saveListCache(key, rows);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] list cache save failed: key=" << key << "error=" << e.what();
    }
}

QCoro::Task<> mpsPrefetchDetached(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> box, int max) {
    try {
        co_await emailService().prefetchBodies(account, rows, box, max);
    } catch (const std::exception&) {
        // A body that was not prefetched is fetched when it is opened.
    }
}

QCoro::Task<> mpsSyncDetached(EmailAccount account) {
    try {
        auto task = MailDraftRepository::instance().syncPending(account);
        co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] pending drafts push failed: account=" << account.id << "error=" << e.what();
    }
}

class EngineMailSource final : public MailPageSource {
  public:
    QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account) override {
        co_return co_await emailService().fetchInbox(account);
    }
    QCoro::Task<QList<MailHeaderItem>> fetchBox(EmailAccount account, QString path, bool withTo) override {
        co_return co_await emailService().fetchImapMailbox(account, path, withTo);
    }
    QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) override {
        co_return co_await emailService().listMailboxInfos(account);
    }
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) override {
        co_return co_await emailService().loadListCache(key);
    }
    void saveListCache(const QString& key, const QList<MailHeaderItem>& rows) override { (void)mpsSaveDetached(key, rows); }
    void prefetchBodies(const EmailAccount& account, const QList<MailHeaderItem>& rows, const std::optional<QString>& box,
                        int max) override {
        (void)mpsPrefetchDetached(account, rows, box, max);
    }
    void syncPendingDrafts(const EmailAccount& account) override { (void)mpsSyncDetached(account); }
    std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                       std::optional<qint64> uid) override {
        if (!uid) return std::nullopt;
        return emailService().cachedBody(account, box, uid);
    }
    QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box, std::optional<qint64> seq,
                                       std::optional<qint64> uid) override {
        co_return co_await emailService().fetchMessage(account, box, seq, uid);
    }
};

} // namespace

MailPageSource& MailPageSource::engine() {
    static EngineMailSource source;
    return source;
}

} // namespace zelvora
