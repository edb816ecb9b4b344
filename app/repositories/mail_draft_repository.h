#pragma once

#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "models/mail_local_draft.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// Where a pushed draft landed in the server's Drafts mailbox; no uid when the server did not say.
struct MailDraftServerCopy {
    QString mailboxPath;
    std::optional<qint64> uid;
};

// The drafts the server's Drafts mailbox holds, newest first, and that mailbox's path.
struct MailServerDrafts {
    QList<MailHeaderItem> items;
    QString mailboxPath;
};

// The server side of drafts: the account's Drafts mailbox. The mail engine provides it; the
// repository only forwards to it. Failures are thrown.
class MailDraftServerPort {
  public:
    virtual ~MailDraftServerPort() = default;
    virtual QCoro::Task<MailServerDrafts> list(EmailAccount account) const = 0;
    // Writes the draft (to, cc, subject, body, attachment files) and removes the copy it replaces.
    virtual QCoro::Task<MailDraftServerCopy> append(EmailAccount account, MailLocalDraft draft,
                                                    std::optional<QString> replaceMailbox,
                                                    std::optional<qint64> replaceUid) const = 0;
    virtual QCoro::Task<> remove(EmailAccount account, QString mailbox, qint64 uid) const = 0;
};

// `save`'s result: the stored draft and whether its push reached the server.
struct MailDraftSaveResult {
    MailLocalDraft draft;
    bool serverOk = false;
};

// One row of the drafts list: a local draft, or a server draft no local draft is linked to.
struct MailDraftListItem {
    std::optional<MailLocalDraft> local;
    std::optional<qint64> serverUid;
    QString serverMailbox;
    QString to;
    QString subject;
    std::optional<QDateTime> date;

    bool deviceOnly() const { return local && !local->isSynced(); }
};

// Owner of mail_local_drafts. The local draft is the master; an IMAP account's draft is also pushed
// to the server's Drafts mailbox, replacing its previous copy. Operations on one draft run strictly
// in call order, each after the one before has ended; `changed()` follows every local insert,
// update and deletion and every successful push.
class MailDraftRepository : public QObject {
    Q_OBJECT
  public:
    static MailDraftRepository& instance();
    // One push or server deletion at most.
    static constexpr std::chrono::milliseconds kServerLimit{30000};

    // Creates the table in the session database when it did not yet for that one.
    void ensureTable();
    int countFor(const QString& accountId);
    // Newest save first, then id descending.
    QList<MailLocalDraft> listFor(const QString& accountId);
    std::optional<MailLocalDraft> byId(const QString& draftId);

    // Stores the compose state under the draft's id (a new one when empty), "pending" for IMAP and
    // "local" otherwise, and pushes it when asked and the account is IMAP. The link to the server
    // copy survives every save.
    QCoro::Task<MailDraftSaveResult> save(EmailAccount account, MailLocalDraft draft, bool syncServer = true);
    // Deletes the local draft and then, ignoring a failure, its server copy.
    QCoro::Task<> discard(EmailAccount account, QString draftId);
    // The local draft linked to the server draft, made "synced" when there is none; never copies
    // server content over a linked draft.
    MailLocalDraft adoptServerDraft(const EmailAccount& account, const QString& body, const QStringList& cc,
                                    const QString& mailbox, const QString& subject, const QStringList& to,
                                    qint64 uid);
    // Pushes every pending draft of an IMAP account, newest first; how many pushes succeeded.
    QCoro::Task<int> syncPending(EmailAccount account);
    // Ends when every operation queued so far has ended: a server listing read after it shows what
    // those pushes and deletions left there.
    QCoro::Task<> settled();

    // "drf-" + ms since 1970 + "-" + 10 hex digits.
    static QString newId();

    // The mail engine's port, installed when the application library loads; a test may set its own
    // (or none).
    using ServerFactory = std::function<std::shared_ptr<const MailDraftServerPort>()>;
    static void setDefaultServer(ServerFactory factory);
    void setServer(std::shared_ptr<const MailDraftServerPort> server);
    // Back to the installed port.
    void useDefaultServer() {
        _server.reset();
        _serverChosen = false;
    }
    std::shared_ptr<const MailDraftServerPort> server();
    qint64 changeCount() const { return _changeCount; }
    // Forgets the database the table was made in; the next use makes it in the session one.
    void unload();
    void setServerLimitForTests(std::chrono::milliseconds limit) { _serverLimit = limit; }

    // Internal steps, public for their tests.
    MailLocalDraft _upsertLocal(Database& db, const MailLocalDraft& draft);
    QCoro::Task<bool> _pushToServer(EmailAccount account, MailLocalDraft draft);
    void _changed();

  Q_SIGNALS:
    void changed();

  private:
    MailDraftRepository() = default;
    struct QueueGate;
    template <class T>
    QCoro::Task<T> _serial(QString draftId, const std::function<QCoro::Task<T>()>& operation);
    void _ensureTableIn(const std::shared_ptr<Database>& db);
    std::optional<MailLocalDraft> _byIdIn(Database& db, const QString& draftId);
    QCoro::Task<MailDraftSaveResult> _saveQueued(EmailAccount account, MailLocalDraft draft, bool syncServer,
                                                 std::shared_ptr<Database> db);
    QCoro::Task<> _discardQueued(EmailAccount account, QString draftId, std::shared_ptr<Database> db);
    QCoro::Task<bool> _pushIfPending(EmailAccount account, QString draftId);
    QCoro::Task<bool> _pushIn(EmailAccount account, MailLocalDraft draft, std::shared_ptr<Database> db);

    QHash<QString, std::shared_ptr<QueueGate>> _tails;
    std::weak_ptr<Database> _tableIn;
    std::shared_ptr<const MailDraftServerPort> _server;
    bool _serverChosen = false;
    std::chrono::milliseconds _serverLimit = kServerLimit;
    qint64 _changeCount = 0;
};

inline MailDraftRepository& mailDraftRepository() {
    return MailDraftRepository::instance();
}

// Local drafts and the server Drafts box (at `mailboxPath`) as one list, newest first: a server
// draft appears only while no local draft is linked to its mailbox and UID.
QList<MailDraftListItem> mergeDraftLists(const QList<MailLocalDraft>& local,
                                         const QList<MailHeaderItem>& server, const QString& mailboxPath);

} // namespace zelvora
