/*
 * Stores compose drafts in SQLite and mirrors IMAP ones to a server mailbox through coroutines.
 * save(), discard() and syncPending() pass through _serial(), which chains the operations on one
 * draft id by gates kept in _tails; settled() waits on the same gates. save() and discard() change
 * the local row first and call the server afterwards under a time limit, so a failed push leaves a
 * pending row for a later syncPending(). An operation keeps the connection it started with, since
 * the session database may change during a wait. mergeDraftLists() stands apart and joins local
 * and server drafts for display.
 */
#include "repositories/mail_draft_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "models/mail_local_records.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <vector>

namespace zelvora {

namespace {

const QString kMdrColumns = QStringLiteral("id, account_id, mode, to_addrs, cc_addrs, subject, body, "
                                           "attachments_json, signature_id, sig_block, quote_anchor, "
                                           "server_uid, server_mailbox, sync_state, updated_at");

bool mdrIsImap(const EmailAccount& account) {
    return account.incomingType.compare(QStringLiteral("imap"), Qt::CaseInsensitive) == 0;
}

QVariant mdrUid(const std::optional<qint64>& uid) {
    return uid ? QVariant::fromValue(*uid) : QVariant();
}

// A server step that has not ended by its limit: the caller goes on, the step's late result is
// dropped when it comes.
template <class T> struct MdrRace {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    // Set by whichever comes first, the step's end or the timer; the other then finds it set and
    // leaves the waiter alone.
    bool ended = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    QTimer* timer = new QTimer();

    // The last owner can let go while the timer's own timeout signal is still being handled, so
    // deleting the timer is left to the event loop.
    ~MdrRace() { timer->deleteLater(); }
    void end() {
        if (ended) return;
        ended = true;
        timer->stop();
        if (waiter) std::exchange(waiter, {}).resume();
    }
    struct Awaiter {
        MdrRace* race;
        // A step that finished without suspending has already ended the race; waiting then would
        // store a handle that nobody resumes.
        bool await_ready() const noexcept { return race->ended; }
        void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
        void await_resume() const noexcept {}
    };
};

// Runs the step to its end and files the outcome in the race. It owns a share of the race, so a
// step that ends after the timeout still has somewhere to write. Exceptions are stored, not
// thrown, because the caller waits on the race and not on this task.
template <class T> QCoro::Task<> mdrRunRace(QCoro::Task<T> step, std::shared_ptr<MdrRace<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            race->value.emplace(true);
        } else {
            T result = co_await std::move(step);
            race->value.emplace(std::move(result));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->end();
}

// Returns the step's value, rethrows its exception, or throws StateError once `limit` has passed.
// Nothing here tells the server to stop, so a step that timed out may still take effect there.
// With a limit of 30000 ms the message reads "server draft push timed out after 30 s".
template <class T>
QCoro::Task<T> mdrWithin(QCoro::Task<T> step, std::chrono::milliseconds limit, QString what) {
    auto race = std::make_shared<MdrRace<T>>();
    race->timer->setSingleShot(true);
    // The handler holds the race weakly: the race owns the timer, and a strong share inside the
    // timer's own connection would keep both alive for good.
    std::weak_ptr<MdrRace<T>> weak = race;
    QObject::connect(race->timer, &QTimer::timeout, race->timer, [weak] {
        // The locked share keeps the race alive while end() resumes the caller, which may finish
        // and drop its own share before end() returns.
        if (auto r = weak.lock(); r && !r->ended) {
            r->timedOut = true;
            r->end();
        }
    });
    race->timer->start(limit);
    QCoro::Task<> runner = mdrRunRace<T>(std::move(step), race);
    typename MdrRace<T>::Awaiter ending{race.get()};
    co_await ending;
    if (race->timedOut)
        throw StateError(what + QStringLiteral(" timed out after ") +
                         QString::number(limit.count() / 1000.0) + QStringLiteral(" s"));
    if (race->error) std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>) {
        T result = std::move(*race->value);
        co_return result;
    }
}

QString mdrError(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// One operation's place in a draft's queue: open once the operation has ended.
struct MailDraftRepository::QueueGate {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;
    // The gate opens before anyone is resumed, so an operation that reaches it during these
    // resumes passes straight through instead of joining a list that is no longer read.
    void release() {
        open = true;
        const std::vector<std::coroutine_handle<>> next = std::exchange(waiters, {});
        for (std::coroutine_handle<> h : next)
            h.resume();
    }
    struct Awaiter {
        std::shared_ptr<QueueGate> gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

MailDraftRepository& MailDraftRepository::instance() {
    static MailDraftRepository* repository = new MailDraftRepository();
    return *repository;
}

QString MailDraftRepository::newId() {
    return mailStoreId(QStringLiteral("drf-"), 5);
}

namespace {
// Held in a function so that it is built on first use: setDefaultServer() can then run while other
// static objects are still being set up.
MailDraftRepository::ServerFactory& mdrDefaultServer() {
    static MailDraftRepository::ServerFactory factory;
    return factory;
}
} // namespace

void MailDraftRepository::setDefaultServer(ServerFactory factory) {
    mdrDefaultServer() = std::move(factory);
}

void MailDraftRepository::setServer(std::shared_ptr<const MailDraftServerPort> server) {
    _server = std::move(server);
    _serverChosen = true;
}

std::shared_ptr<const MailDraftServerPort> MailDraftRepository::server() {
    // The first answer is kept, even a null one from a missing factory or from setServer(); pushes
    // then fail with "no server drafts box". A factory installed later counts only after
    // useDefaultServer().
    if (!_serverChosen) {
        if (mdrDefaultServer()) _server = mdrDefaultServer()();
        _serverChosen = true;
    }
    return _server;
}

void MailDraftRepository::_ensureTableIn(const std::shared_ptr<Database>& db) {
    // An expired pointer locks to null, so a new connection at the address of a closed one is not
    // mistaken for it. The mark is set only after exec() returns, so a failed creation is tried
    // again.
    if (_tableIn.lock() == db) return;
    db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mail_local_drafts (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, "
        "mode TEXT NOT NULL DEFAULT 'create', to_addrs TEXT NOT NULL DEFAULT '', cc_addrs TEXT NOT NULL "
        "DEFAULT '', "
        "subject TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', attachments_json TEXT NOT NULL "
        "DEFAULT '[]', "
        "signature_id TEXT NOT NULL DEFAULT '', sig_block TEXT NOT NULL DEFAULT '', quote_anchor TEXT NOT "
        "NULL DEFAULT '', "
        "server_uid INTEGER, server_mailbox TEXT NOT NULL DEFAULT '', sync_state TEXT NOT NULL DEFAULT "
        "'pending', "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    _tableIn = db;
}

void MailDraftRepository::ensureTable() {
    _ensureTableIn(database().connection());
}

void MailDraftRepository::unload() {
    _tableIn.reset();
}

void MailDraftRepository::_changed() {
    ++_changeCount;
    emit changed();
}

int MailDraftRepository::countFor(const QString& accountId) {
    const std::shared_ptr<Database> db = database().connection();
    _ensureTableIn(db);
    return db
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM mail_local_drafts WHERE account_id = ?"), {accountId})
        .toInt();
}

// Within one day the text "T08:00:00Z" sorts after " 09:00:00", because T is greater than a space,
// although it is the earlier time; julianday() compares the times themselves. The raw text decides
// only between times that julianday() finds equal, and the id between equal texts.
QList<MailLocalDraft> MailDraftRepository::listFor(const QString& accountId) {
    const std::shared_ptr<Database> db = database().connection();
    _ensureTableIn(db);
    QList<MailLocalDraft> drafts;
    // By the time itself: a save's "…T…Z" text and SQLite's "… …" default do not order as texts.
    for (const QVariantMap& row :
         db->query(QStringLiteral("SELECT ") + kMdrColumns +
                       QStringLiteral(" FROM mail_local_drafts WHERE account_id = ? "
                                      "ORDER BY julianday(updated_at) DESC, updated_at DESC, id DESC"),
                   {accountId}))
        drafts.append(MailLocalDraft::fromRow(row));
    return drafts;
}

std::optional<MailLocalDraft> MailDraftRepository::_byIdIn(Database& db, const QString& draftId) {
    const std::optional<QVariantMap> row = db.queryOne(
        QStringLiteral("SELECT ") + kMdrColumns + QStringLiteral(" FROM mail_local_drafts WHERE id = ?"),
        {draftId});
    if (!row) return std::nullopt;
    return MailLocalDraft::fromRow(*row);
}

std::optional<MailLocalDraft> MailDraftRepository::byId(const QString& draftId) {
    const std::shared_ptr<Database> db = database().connection();
    _ensureTableIn(db);
    return _byIdIn(*db, draftId);
}

// Inserts the draft or updates the row with its id, then returns the row as read back. The read
// matters on an update: if the caller hands in no uid while the row holds 41, the result carries
// 41, and _pushIn() then names that copy as the one to replace.
MailLocalDraft MailDraftRepository::_upsertLocal(Database& db, const MailLocalDraft& d) {
    // account_id, server_uid, server_mailbox and created_at keep what is stored: the link to the
    // server copy survives every save.
    db.exec(QStringLiteral(
                "INSERT INTO mail_local_drafts (id, account_id, mode, to_addrs, cc_addrs, subject, body, "
                "attachments_json, "
                "signature_id, sig_block, quote_anchor, server_uid, server_mailbox, sync_state, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET mode = "
                "excluded.mode, "
                "to_addrs = excluded.to_addrs, cc_addrs = excluded.cc_addrs, subject = excluded.subject, "
                "body = excluded.body, "
                "attachments_json = excluded.attachments_json, signature_id = excluded.signature_id, "
                "sig_block = excluded.sig_block, quote_anchor = excluded.quote_anchor, sync_state = "
                "excluded.sync_state, "
                "updated_at = excluded.updated_at"),
            {d.id, d.accountId, d.mode, d.to, d.cc, d.subject, d.body,
             MailLocalDraft::attachmentsJson(d.attachments), d.signatureId, d.sigBlock, d.quoteAnchor,
             mdrUid(d.serverUid), d.serverMailbox, d.syncState, isoUtcNow(6)});
    killPoint("mail.draft_saved");
    const std::optional<MailLocalDraft> stored = _byIdIn(db, d.id);
    if (!stored) throw StateError(QStringLiteral("draft not found"));
    return *stored;
}

// Runs operations on one draft id one after another, while different ids may overlap. Each call
// leaves its own gate in _tails and waits for the gate it found there: with A running, B waits for
// A and C for B. An operation must not await another _serial() call for its own id, or both wait
// forever.
template <class T>
QCoro::Task<T> MailDraftRepository::_serial(QString draftId,
                                            const std::function<QCoro::Task<T>()>& operation) {
    const std::function<QCoro::Task<T>()> op = operation;
    const std::shared_ptr<QueueGate> before = _tails.value(draftId);
    const auto mine = std::make_shared<QueueGate>();
    // No suspension lies between reading the old tail and putting in the new one, so two calls
    // cannot end up behind the same gate. A QCoro task starts when it is called, which makes call
    // order the queue order.
    _tails.insert(draftId, mine);
    if (before) {
        QueueGate::Awaiter afterBefore{before};
        co_await afterBefore;
    }
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        QCoro::Task<T> running = op();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
            result.emplace(true);
        } else {
            T value = co_await std::move(running);
            result.emplace(std::move(value));
        }
    } catch (...) {
        // Kept until the gate is open: an exception leaving here directly would block every later
        // operation on this draft.
        error = std::current_exception();
    }
    // Only the last in line clears the entry; if B has queued behind A, the tail is B's gate and
    // must stay for the next caller.
    if (_tails.value(draftId) == mine) _tails.remove(draftId);
    mine->release();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*result);
        co_return value;
    }
}

QCoro::Task<MailDraftSaveResult> MailDraftRepository::save(EmailAccount account, MailLocalDraft draft,
                                                           bool syncServer) {
    // The id is settled before queueing because it is the key of the queue.
    if (draft.id.isEmpty()) draft.id = newId();
    // A draft of no account would never be listed again.
    if (draft.accountId.isEmpty()) draft.accountId = account.id;
    const QString id = draft.id;
    const std::function<QCoro::Task<MailDraftSaveResult>()> op = [this, account, draft, syncServer] {
        return _saveQueued(account, draft, syncServer, {});
    };
    MailDraftSaveResult result = co_await _serial<MailDraftSaveResult>(id, op);
    co_return result;
}

QCoro::Task<MailDraftSaveResult> MailDraftRepository::_saveQueued(EmailAccount account, MailLocalDraft draft,
                                                                  bool syncServer,
                                                                  std::shared_ptr<Database> db) {
    // An empty db means the session database at the moment the turn comes; it is then kept for the
    // push and the read after it.
    if (!db) db = database().connection();
    _ensureTableIn(db);
    const bool imap = mdrIsImap(account);
    const MailLocalDraft stored = _upsertLocal(
        *db, draft.copyWith(draft.id, imap ? QStringLiteral("pending") : QStringLiteral("local")));
    _changed();
    if (!imap || !syncServer) co_return MailDraftSaveResult{stored, false};
    const bool ok = co_await _pushIn(account, stored, db);
    MailDraftSaveResult result{stored, ok};
    // A push changes the link and sync state in the row, so the row is read again for the caller.
    // A failure here is only logged: the save is done, and the result keeps the draft as it was
    // before the push.
    try {
        if (std::optional<MailLocalDraft> again = _byIdIn(*db, stored.id)) result.draft = *again;
    } catch (const std::exception& e) {
        debugLog("MAIL", QStringLiteral("draft not read again: id=%1 error=%2").arg(stored.id, mdrError(e)));
    }
    co_return result;
}

QCoro::Task<bool> MailDraftRepository::_pushToServer(EmailAccount account, MailLocalDraft draft) {
    const std::shared_ptr<Database> db = database().connection();
    const bool ok = co_await _pushIn(account, draft, db);
    co_return ok;
}

// Sends one draft and links its row to the new server copy; false means that a step threw. The
// copy to replace is taken from the draft argument, so that must match the current row:
// _saveQueued() passes the row read back and _pushIfPending() a fresh read.
QCoro::Task<bool> MailDraftRepository::_pushIn(EmailAccount account, MailLocalDraft draft,
                                               std::shared_ptr<Database> db) {
    // Every statement of the push goes to the database the draft was read from, even when the
    // workspace changes while the server works.
    const std::shared_ptr<const MailDraftServerPort> server = this->server();
    try {
        if (!server) throw StateError(QStringLiteral("no server drafts box"));
        const std::optional<QString> replaceMailbox =
            draft.serverMailbox.isEmpty() ? std::nullopt : std::optional<QString>(draft.serverMailbox);
        const std::optional<qint64> replaceUid = draft.serverUid;
        QCoro::Task<MailDraftServerCopy> appending =
            server->append(account, draft, replaceMailbox, replaceUid);
        const QString what = QStringLiteral("server draft push");
        const MailDraftServerCopy copy = co_await mdrWithin(std::move(appending), _serverLimit, what);
        if (_byIdIn(*db, draft.id)) {
            // updated_at is left alone, so a push does not move the draft in the order of
            // listFor().
            db->exec(
                QStringLiteral(
                    "UPDATE mail_local_drafts SET server_uid = ?, server_mailbox = ?, sync_state = 'synced' "
                    "WHERE id = ?"),
                {mdrUid(copy.uid), copy.mailboxPath, draft.id});
            killPoint("mail.draft_linked");
            _changed();
            co_return true;
        }
        // Discarded outside its queue while the append ran: the copy just made has no draft.
        if (copy.uid) {
            // Has its own catch so that a failed removal does not reach the outer one, which would
            // report the push as failed.
            try {
                QCoro::Task<> removing = server->remove(account, copy.mailboxPath, *copy.uid);
                const QString removal = QStringLiteral("server draft delete");
                co_await mdrWithin(std::move(removing), _serverLimit, removal);
            } catch (const std::exception& e) {
                debugLog(QStringLiteral("MDRF01 server draft delete failed: ") + mdrError(e));
            }
        }
        co_return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MDRF01 server draft save failed: ") + mdrError(e));
        try {
            // The link columns stay as they are, so the next push still names the old copy for
            // replacement.
            db->exec(QStringLiteral("UPDATE mail_local_drafts SET sync_state = 'pending' WHERE id = ?"),
                     {draft.id});
        } catch (const std::exception& again) {
            debugLog("MAIL",
                     QStringLiteral("draft left as it was: id=%1 error=%2").arg(draft.id, mdrError(again)));
        }
    }
    co_return false;
}

QCoro::Task<int> MailDraftRepository::syncPending(EmailAccount account) {
    if (!mdrIsImap(account)) co_return 0;
    const QList<MailLocalDraft> drafts = listFor(account.id);
    int pushed = 0;
    // The list is a snapshot, and each draft waits for the push before it. A draft may change
    // meanwhile, so only its id is passed on and _pushIfPending() reads the row anew.
    for (const MailLocalDraft& d : drafts) {
        if (d.syncState != QStringLiteral("pending")) continue;
        const QString id = d.id;
        const std::function<QCoro::Task<bool>()> op = [this, account, id]() -> QCoro::Task<bool> {
            return _pushIfPending(account, id);
        };
        if (co_await _serial<bool>(id, op)) ++pushed;
    }
    co_return pushed;
}

// Checks again inside the draft's turn: if an earlier operation in the queue has pushed or deleted
// it, nothing is sent and the draft is not counted.
QCoro::Task<bool> MailDraftRepository::_pushIfPending(EmailAccount account, QString draftId) {
    const std::shared_ptr<Database> db = database().connection();
    _ensureTableIn(db);
    const std::optional<MailLocalDraft> again = _byIdIn(*db, draftId);
    if (!again || again->syncState != QStringLiteral("pending")) co_return false;
    const bool ok = co_await _pushIn(account, *again, db);
    co_return ok;
}

QCoro::Task<> MailDraftRepository::settled() {
    // The tail gate of a draft opens only after all operations before it, so one wait per draft is
    // enough. The gates are copied because _serial() removes entries during the waits; operations
    // queued after the copy are not waited for.
    const QList<std::shared_ptr<QueueGate>> pending = _tails.values();
    for (const std::shared_ptr<QueueGate>& gate : pending) {
        QueueGate::Awaiter ended{gate};
        co_await ended;
    }
}

QCoro::Task<> MailDraftRepository::discard(EmailAccount account, QString draftId) {
    const std::function<QCoro::Task<>()> op = [this, account, draftId] {
        return _discardQueued(account, draftId, {});
    };
    co_await _serial<void>(draftId, op);
}

QCoro::Task<> MailDraftRepository::_discardQueued(EmailAccount account, QString draftId,
                                                  std::shared_ptr<Database> db) {
    if (!db) db = database().connection();
    _ensureTableIn(db);
    // Read before the delete, because the link to the server copy goes with the row.
    const std::optional<MailLocalDraft> draft = _byIdIn(*db, draftId);
    db->exec(QStringLiteral("DELETE FROM mail_local_drafts WHERE id = ?"), {draftId});
    _changed();
    // Without both a uid and a mailbox there is no server copy to address, as with a draft that
    // was never pushed.
    if (!draft || !draft->serverUid || draft->serverMailbox.isEmpty()) co_return;
    const std::shared_ptr<const MailDraftServerPort> server = this->server();
    try {
        if (!server) throw StateError(QStringLiteral("no server drafts box"));
        QCoro::Task<> removing = server->remove(account, draft->serverMailbox, *draft->serverUid);
        const QString what = QStringLiteral("server draft delete");
        co_await mdrWithin(std::move(removing), _serverLimit, what);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MDRF01 server draft delete failed: ") + mdrError(e));
    }
}

// Runs without suspending and takes no place in the draft's queue. The first call for uid 41 in a
// mailbox inserts a row; a second call for the same account, mailbox and uid returns that row with
// its local edits, whatever body and subject are passed.
MailLocalDraft MailDraftRepository::adoptServerDraft(const EmailAccount& account, const QString& body,
                                                     const QStringList& cc, const QString& mailbox,
                                                     const QString& subject, const QStringList& to,
                                                     qint64 uid) {
    const std::shared_ptr<Database> db = database().connection();
    _ensureTableIn(db);
    if (const std::optional<QVariantMap> linked = db->queryOne(
            QStringLiteral("SELECT ") + kMdrColumns +
                QStringLiteral(
                    " FROM mail_local_drafts WHERE account_id = ? AND server_uid = ? AND server_mailbox = ? "
                    "ORDER BY id LIMIT 1"),
            {account.id, uid, mailbox}))
        return MailLocalDraft::fromRow(*linked);
    const QString id = newId();
    // Columns left out take the table's defaults: an empty attachment list, no signature, and the
    // time of adoption as updated_at.
    db->exec(
        QStringLiteral(
            "INSERT INTO mail_local_drafts (id, account_id, mode, to_addrs, cc_addrs, subject, body, "
            "server_uid, server_mailbox, sync_state) VALUES (?, ?, 'create', ?, ?, ?, ?, ?, ?, 'synced')"),
        {id, account.id, to.join(QStringLiteral(", ")), cc.join(QStringLiteral(", ")), subject, body, uid,
         mailbox});
    _changed();
    const std::optional<MailLocalDraft> stored = _byIdIn(*db, id);
    if (!stored) throw StateError(QStringLiteral("draft not found"));
    return *stored;
}

// Collects the local drafts, then the server drafts not linked to one, and sorts by date. With a
// local draft at 2000 ms, a server draft at 3000 ms and one without a date, the order is server,
// local, undated.
QList<MailDraftListItem> mergeDraftLists(const QList<MailLocalDraft>& local,
                                         const QList<MailHeaderItem>& server, const QString& mailboxPath) {
    // The local zone as a zone object: a local-time QDateTime converts through mktime on every
    // use, four times the cost of the whole merge.
    const QTimeZone mdrZone = QTimeZone::systemTimeZone();
    QList<MailDraftListItem> items;
    items.reserve(local.size() + server.size());
    QSet<QString> linked;
    linked.reserve(local.size());
    for (const MailLocalDraft& d : local) {
        MailDraftListItem item;
        item.local = d;
        item.serverUid = d.serverUid;
        item.serverMailbox = d.serverMailbox;
        item.to = d.to;
        item.subject = d.subject;
        if (d.updatedAt) item.date = d.updatedAt->toTimeZone(mdrZone);
        items.append(std::move(item));
        // The mailbox is part of the key because a UID is unique only within its mailbox:
        // "Drafts|41" and "Old|41" are different messages.
        if (d.serverUid) linked.insert(d.serverMailbox + QLatin1Char('|') + QString::number(*d.serverUid));
    }
    for (const MailHeaderItem& h : server) {
        // A header without a uid is left out, since it cannot be compared with the links.
        if (!h.uid || linked.contains(mailboxPath + QLatin1Char('|') + QString::number(*h.uid))) continue;
        MailDraftListItem item;
        item.serverUid = h.uid;
        item.serverMailbox = mailboxPath;
        item.to = h.fa;
        item.subject = h.s;
        item.date = h.d;
        items.append(std::move(item));
    }
    // Undated items count as the start of year 0.
    static const qint64 undated = QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Sorting pairs of milliseconds and index converts each date once per item instead of in every
    // comparison.
    QList<QPair<qint64, qsizetype>> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append(
            {items[i].date && items[i].date->isValid() ? items[i].date->toMSecsSinceEpoch() : undated, i});
    // Stable, so equal dates keep the order built above: local before server, and each side in the
    // order it was given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<MailDraftListItem> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys)
        sorted.append(std::move(items[key.second]));
    return sorted;
}

} // namespace zelvora
