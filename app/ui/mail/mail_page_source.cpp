/*
 * Gives the mail page one interface to mail: the base class forwards server actions to the shared
 * EmailService, and EngineMailSource adds reading, caching and background work over the same
 * service. The awaited calls are coroutines that own their arguments, by value or by a copy made
 * before the first suspension, because the caller's objects may be gone when they resume. Cache
 * saves, body prefetching and the draft push are handed to runInBackground instead, so their
 * callers get no result, and their helpers deal with standard exceptions themselves. Callers reach
 * the one shared instance through engine().
 */
#include "ui/mail/mail_page_source.h"

#include "repositories/mail_draft_repository.h"
#include "services/mail/email_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>

namespace zelvora {

MailPageSource::~MailPageSource() = default;

// Fetches through the virtual fetchInbox, then runs the step on a thread-pool thread, so a slow
// step does not hold up the event loop. The step must therefore not touch widgets. If the fetch
// throws, the step is not run and the exception reaches whoever awaits this task.
QCoro::Task<std::any> MailPageSource::fetchInboxThen(EmailAccount account, const EmailService::RowsStep& step) {
    const EmailService::RowsStep then = step; // copied before the first suspension
    auto task = fetchInbox(std::move(account));
    const QList<MailHeaderItem> rows = co_await std::move(task);
    // The worker gets its own copies of the step and the rows; the list is implicitly shared, so
    // copying it is cheap.
    QFuture<std::any> making = QtConcurrent::run([then, rows] { return then(rows); });
    co_return co_await making;
}

// As in the forwarders below, parameters are taken by value so that they live in the coroutine
// frame, and are then moved on because nothing here uses them again. Reference parameters could
// dangle after a suspension.
QCoro::Task<> MailPageSource::setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen) {
    co_await emailService().setImapSeen(std::move(account), std::move(path), std::move(uids), seen);
}

QCoro::Task<> MailPageSource::setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour) {
    co_await emailService().setImapFlag(std::move(account), std::move(path), std::move(uids), colour);
}

QCoro::Task<bool> MailPageSource::deleteMessages(EmailAccount account, QList<MailHeaderItem> rows,
                                                 std::optional<QString> path) {
    co_return co_await emailService().deleteMessages(std::move(account), std::move(rows), std::move(path));
}

QCoro::Task<> MailPageSource::moveImapMessage(EmailAccount account, QString source, QString target,
                                              std::optional<qint64> uid, std::optional<qint64> sequenceId) {
    // uid goes before sequenceId here, while downloadImapAttachment and fetchMessage take the
    // sequence number first. Both have the same type, so the compiler does not notice a swap.
    co_await emailService().moveImapMessage(std::move(account), std::move(source), std::move(target), uid, sequenceId);
}

QCoro::Task<> MailPageSource::copyImapMessages(EmailAccount account, std::optional<QString> source, QList<qint64> uids,
                                               QString target) {
    co_await emailService().copyImapMessages(std::move(account), std::move(source), std::move(uids), std::move(target));
}

QCoro::Task<qint64> MailPageSource::markImapMailboxRead(EmailAccount account, QString path) {
    co_return co_await emailService().markImapMailboxRead(std::move(account), std::move(path));
}

QCoro::Task<qint64> MailPageSource::emptyImapMailbox(EmailAccount account, QString path) {
    co_return co_await emailService().emptyImapMailbox(std::move(account), std::move(path));
}

QCoro::Task<> MailPageSource::createImapMailbox(EmailAccount account, QString path) {
    co_await emailService().createImapMailbox(std::move(account), std::move(path));
}

QCoro::Task<> MailPageSource::renameImapMailbox(EmailAccount account, QString path, QString newPath) {
    // The old path comes first and the new one second; both are plain strings, so only the order
    // tells them apart.
    co_await emailService().renameImapMailbox(std::move(account), std::move(path), std::move(newPath));
}

QCoro::Task<> MailPageSource::deleteImapMailbox(EmailAccount account, QString path) {
    co_await emailService().deleteImapMailbox(std::move(account), std::move(path));
}

QCoro::Task<MailServerDraftList> MailPageSource::listServerDrafts(EmailAccount account) {
    co_return co_await emailService().listServerDrafts(std::move(account));
}

QCoro::Task<MailServerDraft> MailPageSource::fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) {
    co_return co_await emailService().fetchServerDraft(std::move(account), std::move(mailboxPath), uid);
}

QCoro::Task<> MailPageSource::deleteServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) {
    co_await emailService().deleteServerDraft(std::move(account), std::move(mailboxPath), uid);
}

QCoro::Task<std::optional<QString>> MailPageSource::downloadImapAttachment(EmailAccount account, QString fileName,
                                                                           std::optional<QString> box, QString target,
                                                                           std::optional<qint64> sequenceId,
                                                                           std::optional<qint64> uid) {
    co_return co_await emailService().downloadImapAttachment(std::move(account), std::move(fileName), std::move(box),
                                                             std::move(target), sequenceId, uid);
}

namespace {

// Resumes its coroutine on the event loop's next pass, after what was posted before it: the frame
// that shows a fresh list is painted and flushed before the work that can wait for it begins.
struct MpsNextPass {
    // Without an application object there is nothing to post to, so the coroutine goes on at once
    // and await_suspend never meets a null instance.
    bool await_ready() const noexcept { return !QCoreApplication::instance(); }
    void await_suspend(std::coroutine_handle<> waiter) const {
        // The queued connection posts the resume even when already on the application's thread; a
        // direct call would resume at once and lose the delay. The coroutine continues on the
        // application object's thread, and its frame must stay alive until the posted call runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Taken by value because the first line already suspends: by the time the save starts, the
// caller's key and rows may no longer exist.
QCoro::Task<> mpsSaveDetached(QString key, QList<MailHeaderItem> rows) {
    co_await MpsNextPass{};
    try {
        co_await emailService().saveListCache(key, std::move(rows));
    } catch (const std::exception& e) {
        // saveListCache returns nothing, so a failure has no caller to go to; it is logged, and
        // the list on screen is not affected.
        qDebug().noquote() << "[MAIL] list cache save failed: key=" << key << "error=" << e.what();
    }
}

// The arguments stay in this frame until the prefetch has ended, so they outlast the whole await
// even where they are passed on without a move.
QCoro::Task<> mpsPrefetchDetached(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> box, int max) {
    co_await MpsNextPass{};
    try {
        co_await emailService().prefetchBodies(account, rows, box, max);
    } catch (const std::exception&) {
        // A body that was not prefetched is fetched when it is opened.
    }
}

// Unlike the two above, this does not wait for the next pass. QCoro tasks start eagerly, so the
// work up to the first suspension runs inside the call to syncPendingDrafts.
QCoro::Task<> mpsSyncDetached(EmailAccount account) {
    try {
        auto task = MailDraftRepository::instance().syncPending(account);
        co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] pending drafts push failed: account=" << account.id << "error=" << e.what();
    }
}

// Adds no data of its own, so one instance can serve several requests at once; what they share
// lives in emailService().
class EngineMailSource final : public MailPageSource {
  public:
    QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account) override {
        co_return co_await emailService().fetchInbox(account);
    }
    QCoro::Task<std::any> fetchInboxThen(EmailAccount account, const EmailService::RowsStep& step) override {
        const EmailService::RowsStep then = step; // copied before the first suspension
        // Replaces the base version's fetch and thread-pool step: the service receives both and
        // decides how the step is run.
        co_return co_await emailService().fetchInboxThen(account, then);
    }
    QCoro::Task<QList<MailHeaderItem>> fetchBox(EmailAccount account, QString path, bool withTo) override {
        co_return co_await emailService().fetchImapMailbox(account, path, withTo);
    }
    QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) override {
        co_return co_await emailService().listMailboxInfos(account);
    }
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) override {
        // The optional is passed on untouched, so no value and an empty list remain two different
        // answers for the caller.
        co_return co_await emailService().loadListCache(key);
    }
    void saveListCache(const QString& key, QList<MailHeaderItem> rows) override {
        // The key is copied into the task's frame during this call, so the caller's reference need
        // not outlive it. With an application running, the write begins only after this method has
        // returned.
        emailService().runInBackground(mpsSaveDetached(key, std::move(rows)));
    }
    void prefetchBodies(const EmailAccount& account, const QList<MailHeaderItem>& rows, const std::optional<QString>& box,
                        int max) override {
        emailService().runInBackground(mpsPrefetchDetached(account, rows, box, max));
    }
    void syncPendingDrafts(const EmailAccount& account) override { emailService().runInBackground(mpsSyncDetached(account)); }
    std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                       std::optional<qint64> uid) override {
        // Without a uid this counts as a miss and the cache is not asked. fetchMessage can still
        // be called for such a message, since it also takes a sequence number.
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
    // Built on the first call, with initialisation that is thread-safe by the language, and kept
    // until the program ends. Callers borrow the reference and must not delete it.
    static EngineMailSource source;
    return source;
}

} // namespace zelvora
