#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "services/mail/mail_mailbox_tree.h"
#include "services/mail/mail_mime.h"
#include "services/mail/mail_transport.h"
#include "util/insertion_ordered_map.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

// One pooled, logged-in IMAP connection of an account.
struct PooledImap {
    std::shared_ptr<ImapClient> client;
    std::optional<QString> selectedPath;
    std::optional<ImapSelected> selectedBox;
    std::optional<QList<ImapMailbox>> mailboxes;
    std::unique_ptr<QTimer> idleTimer;
};

// An outgoing message.
struct MailDraft {
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;
    QStringList attachments; // paths
    // For a reply: the answered message's Message-ID and the thread's, angle brackets included.
    std::optional<QString> inReplyTo;
    QStringList references;
    bool operator==(const MailDraft&) const = default;
};

// The outcome of an account test: a short error text for each side that failed.
struct EmailTestResult {
    bool incomingOk = false;
    std::optional<QString> incomingError;
    bool outgoingOk = false;
    std::optional<QString> outgoingError;
};

// A draft written to the server's Drafts box: where, and its UID when the server told it.
struct MailDraftAppendResult {
    QString mailboxPath;
    std::optional<qint64> uid;
    bool operator==(const MailDraftAppendResult&) const = default;
};

struct MailServerDraftList {
    QList<MailHeaderItem> items;
    QString mailboxPath;
};

// A server draft read back for the compose.
struct MailServerDraft {
    QString body;
    QStringList cc;
    QString subject;
    QStringList to;
};

// A process-wide count that tells its listeners each time it rises.
class MailCounter : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    void raise() {
        ++_value;
        emit changed();
    }
  signals:
    void changed();

  private:
    int _value = 0;
};

// Tells that a mail went but its copy could not be kept in the account's Sent box.
class MailSentCopyNotice : public QObject {
    Q_OBJECT
  public:
    void tell(const QString& accountId, const QString& reason) { emit failed(accountId, reason); }
  signals:
    void failed(const QString& accountId, const QString& reason);
};

// Limits of the mail steps; tests shorten them.
struct MailTimeLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds login{15000};
    std::chrono::milliseconds list{15000};
    std::chrono::milliseconds select{15000};
    std::chrono::milliseconds logout{15000};
    std::chrono::milliseconds fetch{60000};
    std::chrono::milliseconds idle{120000};
    std::chrono::milliseconds exitLogout{2000};
    // SMTP's steps, APPEND, CREATE and SEARCH of the Sent copy.
    std::chrono::milliseconds step{15000};
    // A pushed or deleted server draft.
    std::chrono::milliseconds draft{30000};
    // The message's hand-over to the SMTP server, counted from the last progress.
    std::chrono::milliseconds handOver{600000};
};

// The mail engine's service: one pooled IMAP connection per account for the frequent reads, the
// operations of an account run one after another on it; single-use connections for the rest.
// A pooled connection lives on a thread of its own, so the accounts' answers are read, and their
// header lists parsed, beside each other and beside the screen's work. One thread serving every
// connection measured slower: each listing's parse (about 0.2 ms) then waited for the others',
// and each server's answer still woke it on its own.
class EmailService : public QObject {
  public:
    static EmailService& instance();

    using ImapAction = std::function<QCoro::Task<>(PooledImap&)>;
    using BoxAction = std::function<QCoro::Task<>(ImapClient&, const QList<ImapMailbox>&, const ImapSelected&)>;

    // With `ownThread`, a client on a thread of its own (ImapClient::onOwnThread).
    std::shared_ptr<ImapClient> _newImap(bool ownThread = false) const;
    // Connected (TLS, or STARTTLS that is required off loopback) and logged in.
    QCoro::Task<std::shared_ptr<ImapClient>> _imapLogin(EmailAccount account, bool ownThread = false);

    // Runs the action on the account's pooled connection, behind the account's earlier
    // operations; once more on a fresh login when a connection that was already open fails.
    // The action is copied before the first suspension, so a temporary is fine.
    QCoro::Task<> _withImap(EmailAccount account, const ImapAction& action);
    // By reference and copied into `wrapped` before the first suspension: a by-value callable of a
    // coroutine is destroyed twice by g++ 12. Callers name the callable before awaiting this.
    template <class T, class F> QCoro::Task<T> _withImap(EmailAccount account, const F& action) {
        auto result = std::make_shared<std::optional<T>>();
        const ImapAction wrapped = [result, action](PooledImap& p) -> QCoro::Task<> { result->emplace(co_await action(p)); };
        co_await _withImap(account, wrapped);
        co_return std::move(**result);
    }
    void _dropPooled(const QString& accountId, bool polite = false);
    void dropAllPooled(bool polite = false);
    // At the end of the event loop: every pooled connection gets its LOGOUT, within
    // `exitLogout` for all together, and is closed.
    void shutdownForExit();
    // Work that nobody awaits (the Sent copy, a polite LOGOUT, prefetches, cache saves), started
    // and counted until it ends; a failure of it must be handled inside it.
    void runInBackground(QCoro::Task<> task);
    // The work of `runInBackground` not ended yet; a test waits for none before it ends.
    int backgroundWork() const { return _backgroundWork; }
    // Selects the path ("INBOX" in any case, or none, is the inbox); without `force` a path
    // already selected costs no command.
    QCoro::Task<ImapSelected> _selectPath(PooledImap& pooled, std::optional<QString> path, bool force = false);
    // A connection of its own: connect, log in, list, select, the action, then LOGOUT.
    QCoro::Task<> _withImapBox(EmailAccount account, std::optional<QString> path, const BoxAction& action);

    // `mailFixFileName`, then the repair of UTF-8 names that arrive as Latin-1 characters.
    static QString _fixEncodedName(const QString& name);

    // The newest 30 messages of the inbox, newest first (IMAP or POP3).
    QCoro::Task<QList<MailHeaderItem>> fetchInbox(EmailAccount account);
    // What a caller makes of a listing's rows, run where they were read, before the caller's
    // thread hears of them: it runs on another thread, so it touches only what it holds.
    using RowsStep = std::function<std::any(QList<MailHeaderItem>)>;
    // The inbox's rows as `fetchInbox` lists them, handed to `step` on the connection's thread
    // (POP3: on a header reader); the caller gets what it made, or the same error.
    QCoro::Task<std::any> fetchInboxThen(EmailAccount account, const RowsStep& step);
    QCoro::Task<QList<MailHeaderItem>> _fetchInboxImap(EmailAccount account);
    QCoro::Task<QList<MailHeaderItem>> _fetchInboxPop3(EmailAccount account);
    // The newest 30 of an IMAP mailbox; with `includeTo` the rows carry the first recipient.
    QCoro::Task<QList<MailHeaderItem>> fetchImapMailbox(EmailAccount account, QString path, bool includeTo);
    static MailHeaderItem _buildHeaderItemFromMime(const MailParsedMessage& message,
                                                   std::optional<qint64> sequenceId = std::nullopt);
    static QString _subjectOf(const MailParsedMessage& message);

    static constexpr int kListCacheRows = 60;
    static constexpr qint64 kListCacheMaxBytes = 4 * 1024 * 1024;
    // Keeps at most 60 rows in memory at once and writes them to the key's file (atomically);
    // disk errors are ignored. Callers need not wait.
    QCoro::Task<> saveListCache(QString key, QList<MailHeaderItem> rows);
    // The rows in memory, else from the key's file; none for no file or a file that is too large,
    // not JSON or of wrong types.
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key);
    // The key's file under "mail_list_cache" in the application-support folder: the key's UTF-8
    // in base64url without "=", or its SHA-256 when that name would pass 200 bytes. The folder is
    // made when `makeFolder` is set.
    static std::optional<QString> _listFile(const QString& key, bool makeFolder = true);

    static constexpr int kBodyCacheEntries = 40;
    // The texts the body cache holds at most, in bytes: a body larger than that alone is not kept.
    static constexpr qint64 kBodyCacheBytes = 64ll * 1024 * 1024;
    static constexpr qint64 kInlineImageBytes = 12ll * 1024 * 1024;
    // Account id + "|" + mailbox ("INBOX" for none or any case of it) + "|" + UID.
    static QString _bodyKey(const EmailAccount& account, const std::optional<QString>& box, qint64 uid);
    QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box, std::optional<qint64> sequenceId,
                                       std::optional<qint64> uid);
    QCoro::Task<MailBody> _fetchMessageImap(EmailAccount account, std::optional<QString> box, std::optional<qint64> uid,
                                            std::optional<qint64> sequenceId);
    QCoro::Task<MailBody> _fetchMessagePop3(EmailAccount account, qint64 number);
    // The cached body; never for a null UID. Leaves the cache's order alone.
    std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                       std::optional<qint64> uid) const;
    // Fetches the first `max` rows with a UID that are not cached, one after another, behind the
    // account's other pooled work. Never fails.
    QCoro::Task<> prefetchBodies(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> box, int max = 3);
    // One attachment of an IMAP message written to `target` on a connection of its own: the
    // candidate whose name ends like the wanted one, else the first. The bytes go to a temporary
    // file beside the target, renamed over it at the end (a link there is replaced, not
    // followed); nothing is left on failure. None when the message or attachment is missing.
    QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName, std::optional<QString> box,
                                                               QString target, std::optional<qint64> sequenceId,
                                                               std::optional<qint64> uid);
    static MailBody _buildBodyFromMime(const QByteArray& rfc822);
    static MailBody _buildBodyFromMime(const MailMimeTree& tree);
    // The same, dropping the tree's bytes as soon as the texts are made of them.
    static MailBody _buildBodyFromMime(MailMimeTree&& tree);
    // The same on a worker of the global pool: a fetched message is the server's input, and its
    // parse may take long however the limits hold it. The awaiting thread stays free meanwhile.
    static QCoro::Task<MailBody> _buildBodyOffThread(QByteArray rfc822);

    // The account's mailboxes with their roles and the inbox's unseen count; a POP3 account has
    // its one inbox without any network work.
    QCoro::Task<MailAccountBoxes> listMailboxInfos(EmailAccount account);
    static MailboxRaw _rawOf(const ImapMailbox& box);
    static QString _inlineCidImages(const MailMimeTree& message, QString html);
    static QByteArray _decodeQuotedPrintableBytes(const QString& text);

    // Sends the draft through the account's SMTP server and, for IMAP, files a copy in the Sent
    // box afterwards without waiting for it. Gives the names of attachments that were left
    // out (missing, not a file, unreadable).
    QCoro::Task<QStringList> sendMessage(EmailAccount account, MailDraft draft);
    // The copy in the account's Sent box (found, created, or already there by its Message-ID);
    // none when the account needs no copy.
    QCoro::Task<std::optional<QString>> saveSentCopy(EmailAccount account, QByteArray message);
    static std::optional<ImapMailbox> _findSentBox(const QList<ImapMailbox>& listing);
    // Both sides checked, each with its own connection; never fails.
    QCoro::Task<EmailTestResult> testAccount(EmailAccount account);
    static QString _shortError(const QString& text);
    static QString _shortError(const std::exception& error);
    // Raised by one for each Sent copy filed.
    MailCounter& sentCopySaved() { return _sentCopySaved; }
    // Emits once for each send whose Sent copy failed, with the engine's reason (not localised).
    MailSentCopyNotice& sentCopyFailed() { return _sentCopyFailed; }
    // To and Cc parsed; a missing To or an invalid entry throws MailError with its localised text.
    static MailOutgoing _checkedRecipients(const MailDraft& draft);
    // The message as it would go, readable attachments in, the rest named in `skipped`. Any
    // thread.
    static QByteArray _buildMessage(const EmailAccount& account, const MailDraft& draft, MailOutgoing addressed,
                                    QStringList* skipped);

    // The server's Drafts box: the draft appended (\Draft \Seen), its earlier copy removed.
    QCoro::Task<MailDraftAppendResult> appendDraftToServer(EmailAccount account, MailDraft draft,
                                                           std::optional<QString> replaceMailbox = std::nullopt,
                                                           std::optional<qint64> replaceUid = std::nullopt);
    // The 50 newest drafts, newest first, without those flagged \Deleted; the box is never made here.
    QCoro::Task<MailServerDraftList> listServerDrafts(EmailAccount account);
    QCoro::Task<MailServerDraft> fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid);
    QCoro::Task<> deleteServerDraft(EmailAccount account, QString mailboxPath, qint64 uid);
    QCoro::Task<ImapMailbox> _draftsBoxOrCreate(ImapClient& client);
    static std::optional<ImapMailbox> _findDraftsBox(const QList<ImapMailbox>& boxes);
    // The message as sending builds it, To may be empty.
    static QByteArray _buildDraftMime(const EmailAccount& account, const MailDraft& draft);
    static QString _plainOf(const QByteArray& message);

    // To the Trash box (true) or for good (false); POP3 deletes by sequence id, highest first.
    QCoro::Task<bool> deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path);
    static std::optional<ImapMailbox> _findTrashBox(const QList<ImapMailbox>& listing);
    QCoro::Task<> copyImapMessages(EmailAccount account, std::optional<QString> source, QList<qint64> uids, QString target);
    // Out of the source into the target: UID MOVE where offered, else copied, flagged \Deleted and
    // expunged (by UID with UIDPLUS).
    QCoro::Task<> moveImapMessage(EmailAccount account, QString source, QString target, std::optional<qint64> uid,
                                  std::optional<qint64> sequenceId);
    // A value below 0 removes the flag; else \Flagged and the keywords of bits 0 to 2.
    QCoro::Task<> setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour);
    QCoro::Task<> setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen);
    QCoro::Task<qint64> markImapMailboxRead(EmailAccount account, QString path);
    QCoro::Task<qint64> emptyImapMailbox(EmailAccount account, QString path);
    QCoro::Task<> createImapMailbox(EmailAccount account, QString path);
    QCoro::Task<> renameImapMailbox(EmailAccount account, QString path, QString newPath);
    QCoro::Task<> deleteImapMailbox(EmailAccount account, QString path);

    const MailTimeLimits& limits() const { return _limits; }
    void setTimeLimitsForTests(const MailTimeLimits& limits) { _limits = limits; }
    // Memory caches emptied, so a benchmark's next round reads again.
    void clearCachesForTests() {
        _bodyCache = {};
        _bodyCacheBytes = 0;
        _listCache = {};
    }
    // The pooled connection of an account, or null; for tests.
    std::shared_ptr<PooledImap> pooledForTests(const QString& accountId) const { return _pool.value(accountId); }

  private:
    EmailService();
    // Connected and, when the server lets us, authenticated (PLAIN, then LOGIN). With
    // `strict` (the test), a server without PLAIN or LOGIN, or one that would get the
    // credential in clear, fails.
    QCoro::Task<std::shared_ptr<SmtpClient>> _smtpOpen(EmailAccount account, bool strict);
    using ClientAction = std::function<QCoro::Task<>(ImapClient&)>;
    // A fresh connection logged in, the action, then LOGOUT whatever the action did.
    QCoro::Task<> _withFreshImap(EmailAccount account, const ClientAction& action);
    // The draft steps on a logged-in connection: the box, the append, its UID, the old copy gone.
    QCoro::Task<MailDraftAppendResult> _appendDraft(ImapClient& client, QByteArray message, std::optional<QString> replaceMailbox,
                                                    std::optional<qint64> replaceUid);
    // \Deleted on one UID of the selected box, then UID EXPUNGE of it (EXPUNGE without UIDPLUS).
    QCoro::Task<> _removeUid(ImapClient& client, qint64 uid);
    // Selects the box of that path, decoded as the listing names it.
    QCoro::Task<ImapSelected> _selectByPath(ImapClient& client, QString path);
    // One side of the account test: none when it passed, else its short error.
    QCoro::Task<std::optional<QString>> _testIncoming(EmailAccount account);
    QCoro::Task<std::optional<QString>> _testOutgoing(EmailAccount account);
    // The Sent copy after a send: the counter raised when it was filed, a failure logged and told.
    QCoro::Task<> _fileSentCopyLater(EmailAccount account, QByteArray message);
    // The Sent copy's steps on a logged-in connection (which a failed search may replace).
    QCoro::Task<QString> _fileSentCopy(std::shared_ptr<ImapClient>& client, EmailAccount account, QByteArray message);
    // By reference: both live in the frame of `_withImap`, which awaits this to its end. (A
    // std::function passed by value into this coroutine was released twice by g++ 12.)
    QCoro::Task<> _runPooled(const EmailAccount& account, const ImapAction& action);
    QCoro::Task<ImapMailbox> _findBox(ImapClient& client, const QList<ImapMailbox>& boxes, const QString& path);
    // The personal namespace's prefix: the server's NAMESPACE, else what the listing shows, else "".
    QCoro::Task<QString> _personalPrefix(ImapClient& client, const QList<ImapMailbox>& listing);
    // The box `name` made under the personal prefix (a name already under it, or the inbox, stays
    // as it is). A refused CREATE whose box the LIST after it shows counts as made: some servers
    // refuse a box that exists without saying so.
    QCoro::Task<ImapMailbox> _createUnderPrefix(ImapClient& client, const QList<ImapMailbox>& listing, QString name);
    void _armIdle(const QString& accountId, const std::shared_ptr<PooledImap>& pooled);
    QCoro::Task<QList<MailHeaderItem>> _fetchHeaderRows(EmailAccount account, QString path, bool includeTo, bool mailbox);
    // The same rows and what `step` makes of them on the connection's thread.
    QCoro::Task<std::any> _fetchHeaderRowsThen(EmailAccount account, QString path, bool includeTo, bool mailbox, const RowsStep& step);

    InsertionOrderedMap<std::shared_ptr<PooledImap>> _pool;
    // Completion of the last operation queued per account: the object is deleted when it ends.
    InsertionOrderedMap<QPointer<QObject>> _accountLocks;
    InsertionOrderedMap<std::shared_ptr<const QList<MailHeaderItem>>> _listCache;
    InsertionOrderedMap<std::shared_ptr<const MailBody>> _bodyCache;
    qint64 _bodyCacheBytes = 0;
    void _cacheBody(const QString& key, const MailBody& body);
    MailTimeLimits _limits;
    MailCounter _sentCopySaved;
    MailSentCopyNotice _sentCopyFailed;
    int _backgroundWork = 0;
};

inline EmailService& emailService() { return EmailService::instance(); }

// The server side of the local drafts: the Drafts box of the account's IMAP server. The local
// drafts reach the server only through this, so tests can stand in for it.
class ImapMailDraftServer {
  public:
    virtual ~ImapMailDraftServer() = default;
    virtual QCoro::Task<MailDraftAppendResult> append(EmailAccount account, MailDraft draft, std::optional<QString> replaceMailbox,
                                                      std::optional<qint64> replaceUid) {
        return emailService().appendDraftToServer(std::move(account), std::move(draft), std::move(replaceMailbox), replaceUid);
    }
    virtual QCoro::Task<MailServerDraftList> list(EmailAccount account) { return emailService().listServerDrafts(std::move(account)); }
    virtual QCoro::Task<> remove(EmailAccount account, QString mailboxPath, qint64 uid) {
        return emailService().deleteServerDraft(std::move(account), std::move(mailboxPath), uid);
    }
};

} // namespace zelvora
