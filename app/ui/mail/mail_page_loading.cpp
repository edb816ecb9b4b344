/*
 * Loads what the mail page shows: the rows of an inbox, of one IMAP folder or of all accounts
 * merged, and the body of a picked message. A list load clears the old rows, shows a cached list
 * if there is one, then replaces it with the server's answer. The loads are coroutines that share
 * the state in _s, so a load notes _session and the chosen place before it waits and drops its
 * answer if either has changed or the page is gone. Marks put on the rows lead later steps back to
 * a row's account and mailbox.
 */
#include "ui/mail/mail_page.h"
#include "ui/mail/mail_page_parts.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_account_colors.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_unified_merge.h"
#include "ui/mail/mail_view_translation.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

// An inbox is the view with neither an IMAP path nor a unified kind, so a late inbox answer is
// refused once a folder or the merged list is open, even for the same account.
bool MailPage::_inboxStill(const QString& accountId, int session) const {
    return session == _session && !_s._unifiedKind && _s._account && _s._account->id == accountId && !_s._imapPath;
}

// The path has to match too: two folders of one account can be loading at once, and the slower
// answer must not replace the rows of the one picked last.
bool MailPage::_boxStill(const QString& accountId, const QString& path, int session) const {
    return session == _session && _s._imapPath == path && _s._account && _s._account->id == accountId && !_s._unifiedKind;
}

// Marks a row with its account and, for IMAP only, with INBOX unless it already has a box. In a
// merged list these marks let _accountFor and _mailboxFor trace the row back.
MailHeaderItem MailPage::_stampInbox(MailHeaderItem h, const EmailAccount& account) {
    h.acc = account.id;
    if (!h.box && account.incomingType == u"imap") h.box = QStringLiteral("INBOX");
    return h;
}

// Reloads whichever list is open. The unified kind is tested first and wins over the rest; the
// inbox is the fallback.
QCoro::Task<> MailPage::_refreshCurrentList() {
    if (_s._unifiedKind) {
        (void)_loadAllBoxes();
        auto task = _fetchUnified();
        co_await std::move(task);
    } else if (_s._draftsSelected()) {
        auto task = _loadDrafts(true);
        co_await std::move(task);
    } else if (_s._view == u"IMAP_FOLDER" && _s._imapPath) {
        const QString path = *_s._imapPath;
        auto task = _selectImapMailbox(path);
        co_await std::move(task);
    } else {
        auto task = _fetchInbox();
        co_await std::move(task);
    }
}

// Returns true only if stored rows went on screen. Callers set _loading and leave the first
// _changed call to this method, which makes it before a wait, or at the end when no wait was
// needed.
QCoro::Task<bool> MailPage::_showCachedList(QString key, std::function<bool()> viewTest) {
    const std::function<bool()> test = viewTest;
    const QString cacheKey = key;
    QPointer<MailPage> self(this);
    std::optional<QList<MailHeaderItem>> cached;
    bool waited = false;
    try {
        auto task = _source->loadListCache(cacheKey);
        // The loading state shows while the cache is read. A list kept in memory takes its place
        // in the same turn, before anything is painted: showing it first would only make the list
        // pane hide and show again.
        waited = !task.isReady();
        if (waited) _changed();
        cached = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] list cache read failed: key=" << cacheKey << "error=" << e.what();
        if (self && !waited) _changed();
        co_return false;
    }
    // During the wait the page can go, the view can change, or the load can end and turn _loading
    // off. Old rows must not cover newer ones, so these cases count as a miss, like an empty
    // cache.
    if (!cached || cached->isEmpty() || !self || !test() || !_s._loading) {
        if (self && !waited) _changed();
        co_return false;
    }
    _s.listLoaded(mpRefs(*cached, _list->mailModel()->rows()));
    // The rows are visible, so the loading state ends, while _bgRefreshing stays on until the
    // caller's fetch succeeds or fails.
    _s._loading = false;
    _s._bgRefreshing = true;
    _changed();
    co_return true;
}

// Loads the inbox in three steps: password if needed, cached rows, server rows. The account is
// copied because _s._account may change during the waits.
QCoro::Task<> MailPage::_fetchInbox() {
    if (!_s._account) co_return;
    EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    _s._loading = true;
    _s._listError.reset();
    _s._partialError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    if (_lacksSessionPassword(account)) {
        _changed();
        auto asking = _askSessionPasswords({account.id});
        co_await std::move(asking);
        if (!self || !_inboxStill(account.id, session)) co_return;
        // The copy taken at the start lacks what was just entered, so the account is read again.
        // If the password is still missing, the load ends with an error and no request is sent.
        const EmailAccount* fresh = EmailAccountRepository::instance().byId(account.id);
        if (!fresh || _lacksSessionPassword(*fresh)) {
            _s._loading = false;
            _s._listError = mpTr("mailSessionPasswordMissing");
            _changed();
            co_return;
        }
        account = *fresh;
    }
    // Drafts written while offline go up with the next look at the inbox.
    if (account.incomingType == u"imap") _source->syncPendingDrafts(account);
    _refreshDraftCount();
    // The read and the save must use the same key. An account with the id a7 gives a7|INBOX;
    // _selectImapMailbox builds its keys in the same form.
    const QString key = account.id + QStringLiteral("|INBOX");
    const std::function<bool()> test = [self, id = account.id, session] { return self && self->_inboxStill(id, session); };
    auto cacheTask = _showCachedList(key, test);
    const bool cached = co_await std::move(cacheTask);
    if (!self) co_return;
    try {
        auto task = _source->fetchInbox(account);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        // A stale answer is dropped without touching the loading flags, which by then belong to a
        // newer load.
        if (!self || !_inboxStill(account.id, session)) co_return;
        QList<MailHeaderItem> stamped;
        for (const MailHeaderItem& h : rows) stamped << _stampInbox(h, account);
        _s.listLoaded(mpRefs(stamped, _list->mailModel()->rows()));
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
        _paintNow();
        if (!self) co_return;
        // The rows are painted before this extra work starts. The folder list is not awaited, and
        // its failure is only logged in _loadBoxes, so it cannot spoil the inbox.
        _source->saveListCache(key, stamped);
        _source->prefetchBodies(account, stamped, mpInboxBox(account), 3);
        if (account.incomingType == u"imap") (void)_loadBoxes(account);
    } catch (const std::exception& e) {
        if (!self || !_inboxStill(account.id, session)) co_return;
        _s._bgRefreshing = false;
        // With cached rows on screen the failure is only partial; without them it becomes the
        // error of the whole list.
        if (cached) _s._partialError = mpErrorText(e);
        else _s._listError = mpErrorText(e);
        _s._loading = false;
        _changed();
    }
}

QCoro::Task<QList<MailHeaderItem>> MailPage::_fetchBox(EmailAccount account, QString path, bool withTo) {
    const EmailAccount a = account;
    const QString p = path;
    auto task = _source->fetchBox(a, p, withTo);
    QList<MailHeaderItem> rows = co_await std::move(task);
    co_return rows;
}

// Switches to one folder of the current account and loads it. The state is set before the first
// wait because _boxStill compares against it: a leftover _unifiedKind would make it refuse the
// answer.
QCoro::Task<> MailPage::_selectImapMailbox(QString path) {
    if (!_s._account) co_return;
    const QString p = path;
    const EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    _folderPicked();
    _s._unifiedKind.reset();
    _s._templateFolderId.reset();
    _s._narrowOpen = false;
    _s._view = QStringLiteral("IMAP_FOLDER");
    _s._imapPath = p;
    _s._userFolderId.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _s._loading = true;
    _s._listError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    const QString key = account.id + u'|' + p;
    const std::function<bool()> test = [self, id = account.id, p, session] { return self && self->_boxStill(id, p, session); };
    auto cacheTask = _showCachedList(key, test);
    co_await std::move(cacheTask);
    if (!self) co_return;
    const auto entry = _s._boxesByAccount.constFind(account.id);
    // True only for the account's known sent folder. While its folder list is not loaded the role
    // is unknown, and the rows are fetched without the flag.
    const bool withTo = entry != _s._boxesByAccount.constEnd() && entry->pathOf(MailboxRole::sent) == p;
    try {
        auto task = _fetchBox(account, p, withTo);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        if (!self || !_boxStill(account.id, p, session)) co_return;
        const QList<MailHeaderItem> stamped = mpStampBox(rows, account.id, p);
        _s.listLoaded(mpRefs(stamped, _list->mailModel()->rows()));
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
        _paintNow();
        if (!self) co_return;
        _source->saveListCache(key, stamped);
        _source->prefetchBodies(account, stamped, p, 3);
    } catch (const std::exception& e) {
        if (!self || session != _session || _s._imapPath != p) co_return;
        _s._listError = mpErrorText(e);
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
    }
}

// Sets the kind before fetching, as _fetchUnified reads it from _s and returns at once without it.
QCoro::Task<> MailPage::_openUnified(QString kind) {
    const QString k = kind;
    _folderPicked();
    _s._unifiedKind = k;
    _s._view = QStringLiteral("UNIFIED");
    _s._templateFolderId.reset();
    _s._template.reset();
    _s._narrowOpen = false;
    _s._imapPath.reset();
    _s._userFolderId.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _changed();
    auto task = _fetchUnified();
    co_await std::move(task);
}

// Fetches one account's share of the merged list. A failure becomes a line in errors and an empty
// share, so one unreachable server does not stop the others. The pointer must stay valid until the
// task ends.
QCoro::Task<MailUnifiedMerge::Prepared> MailPage::_fetchUnified_one(EmailAccount account, QString kind, QStringList* errors) {
    const EmailAccount a = account;
    const QString k = kind;
    QStringList* errs = errors;
    QPointer<MailPage> self(this);
    try {
        if (k == u"inbox") {
            // Stamped and put in date order where the answer was read: the step holds its own
            // copy of the account and nothing of the page, and what it makes comes back whole.
            const EmailService::RowsStep prepare = [a](QList<MailHeaderItem> rows) -> std::any {
                for (MailHeaderItem& h : rows) h = _stampInbox(std::move(h), a);
                return MailUnifiedMerge::prepare(std::move(rows));
            };
            auto task = _source->fetchInboxThen(a, prepare);
            std::any made = co_await std::move(task);
            co_return std::any_cast<MailUnifiedMerge::Prepared>(std::move(made));
        }
        // The sent list draws on IMAP accounts only; others give an empty share and no error.
        if (a.incomingType != u"imap") co_return MailUnifiedMerge::Prepared{};
        std::optional<MailAccountBoxes> boxes;
        // A folder list already known saves a request. If loading yields no list, or the list has
        // no sent folder, the account adds no rows.
        if (const auto it = _s._boxesByAccount.constFind(a.id); it != _s._boxesByAccount.constEnd()) {
            boxes = *it;
        } else {
            auto task = _loadBoxes(a);
            boxes = co_await std::move(task);
        }
        const std::optional<QString> sent = boxes ? boxes->pathOf(MailboxRole::sent) : std::nullopt;
        if (!sent || !self) co_return MailUnifiedMerge::Prepared{};
        const QString path = *sent;
        auto task = _fetchBox(a, path, true);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        co_return MailUnifiedMerge::prepare(mpStampBox(rows, a.id, path));
    } catch (const std::exception& e) {
        errs->append(a.emailAddress + QStringLiteral(": ") + mpErrorText(e));
    }
    co_return MailUnifiedMerge::Prepared{};
}

// Adds one account's rows to the shared merge. The index ties them to the account's position,
// whatever order the answers come in.
QCoro::Task<> MailPage::_fetchUnified_merge(EmailAccount account, QString kind, QStringList* errors,
                                            std::shared_ptr<MailUnifiedMerge> merge, qsizetype index) {
    const EmailAccount a = account;
    const std::shared_ptr<MailUnifiedMerge> into = merge;
    const qsizetype at = index;
    QPointer<MailPage> self(this);
    auto task = _fetchUnified_one(a, kind, errors);
    MailUnifiedMerge::Prepared rows = co_await std::move(task);
    if (!self) co_return;
    into->add(at, a.id, std::move(rows), _list->mailModel()->rows());
}

// Starts a request per account, shows cached rows meanwhile, and publishes the merged list once
// all requests have ended.
QCoro::Task<> MailPage::_fetchUnified() {
    if (!_s._unifiedKind) co_return;
    const QString kind = *_s._unifiedKind;
    const int session = _session;
    QPointer<MailPage> self(this);
    const QList<EmailAccount> accounts = EmailAccountRepository::instance().accounts();
    _s._loading = true;
    _s._listError.reset();
    _s._partialError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    const QString key = QStringLiteral("unified:") + kind;
    const std::function<bool()> test = [self, kind, session] {
        return self && session == self->_session && self->_s._unifiedKind == kind;
    };
    // Every account at once; each keeps its own error lines, joined in the accounts' order. The
    // requests go out before the cached list is shown: the servers answer while it is laid out
    // and painted. Each is awaited whatever happens to the page, as it writes into `errors`. Each
    // answer is merged into the list as it comes, while the slower servers are still on their way.
    std::vector<QStringList> errors(size_t(accounts.size()));
    const auto merge = std::make_shared<MailUnifiedMerge>(accounts.size());
    // Each task points at its own element of errors, so that vector has its full size from the
    // start; growing it would leave the pointers dangling.
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(size_t(accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i)
        tasks.push_back(_fetchUnified_merge(accounts[i], kind, &errors[size_t(i)], merge, i));
    auto cacheTask = _showCachedList(key, test);
    const bool cached = co_await std::move(cacheTask);
    for (auto& task : tasks) co_await std::move(task);
    if (!self || !test()) co_return;
    // Answers that came before the cached list was shown are matched against it now.
    merge->rematch(_list->mailModel()->rows());
    const QList<MailHeaderRef> merged = merge->refs();
    QStringList lines;
    for (const QStringList& e : errors) lines += e;
    _s._bgRefreshing = false;
    // Cached rows stay only if nothing was merged and some account failed. Two accounts answering
    // with no mail replace them with an empty list; two failing accounts leave them, with a
    // partial error.
    if (!(merged.isEmpty() && !lines.isEmpty() && cached)) _s.listLoaded(merged);
    _s._loading = false;
    if (!lines.isEmpty()) {
        if (!merged.isEmpty() || cached) _s._partialError = lines.join(u'\n');
        else _s._listError = lines.join(u'\n');
    }
    _changed();
    _paintNow();
    if (!self) co_return;
    // The cache save and the first bodies' fetches wait for the turn after the frame, so that the
    // opening ends with the list on screen and input is heard before them. The first bodies are
    // fetched once the whole list shows: begun as each inbox came, they would hold the UI thread
    // and the sockets while the other inboxes are still on their way.
    ++_afterFrameWork;
    // With the page as context, Qt drops the call if the page is destroyed first. An empty merge
    // is not saved and so does not overwrite the stored list.
    QTimer::singleShot(0, this, [this, merge, accounts, key, kind, save = !merged.isEmpty()] {
        --_afterFrameWork;
        if (save) _source->saveListCache(key, merge->takeRows());
        if (kind != u"inbox") return;
        for (qsizetype i = 0; i < accounts.size(); ++i)
            if (!merge->accountRows(i).isEmpty())
                _source->prefetchBodies(accounts[i], merge->accountRows(i), mpInboxBox(accounts[i]), 2);
    });
}

// Starts all the requests before awaiting the first, so that they overlap.
QCoro::Task<> MailPage::_loadAllBoxes() {
    const QList<EmailAccount> accounts = EmailAccountRepository::instance().accounts();
    std::vector<QCoro::Task<std::optional<MailAccountBoxes>>> tasks;
    for (const EmailAccount& a : accounts) tasks.push_back(_loadBoxes(a));
    for (auto& task : tasks) co_await std::move(task);
}

// Stores an account's folder list in _boxesByAccount. After a failure the caller gets the list
// known before, or nothing if there was none.
QCoro::Task<std::optional<MailAccountBoxes>> MailPage::_loadBoxes(EmailAccount account) {
    const EmailAccount a = account;
    const auto current = [this, id = a.id]() -> std::optional<MailAccountBoxes> {
        const auto it = _s._boxesByAccount.constFind(id);
        if (it == _s._boxesByAccount.constEnd()) return std::nullopt;
        return *it;
    };
    // One request per account at a time: a second caller gets what is known now.
    if (_s._boxesLoading.contains(a.id)) co_return current();
    const int session = _session;
    QPointer<MailPage> self(this);
    _s._boxesLoading.insert(a.id);
    std::optional<MailAccountBoxes> result;
    try {
        auto task = _source->listBoxes(a);
        MailAccountBoxes boxes = co_await std::move(task);
        if (self && session == _session) _s._boxesByAccount.insert(a.id, boxes);
        result = boxes;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] mailbox list failed: account=" << a.id << "error=" << e.what();
    }
    if (!self || session != _session) co_return std::nullopt;
    _s._boxesLoading.remove(a.id);
    if (!result) co_return current();
    co_return result;
}

// Picks the first identifier present: a uid of 42 gives uid:42 even if the others are set. In IMAP
// sequence numbers shift when messages are expunged, so the uid lasts longer. A blank message id
// counts as none.
std::optional<QString> MailPage::_messageKey(const MailHeaderItem& h) {
    if (h.uid) return QStringLiteral("uid:") + QString::number(*h.uid);
    if (h.seq) return QStringLiteral("seq:") + QString::number(*h.seq);
    if (h.mid) {
        const QString mid = h.mid->trimmed();
        if (!mid.isEmpty()) return QStringLiteral("msgid:") + mid;
    }
    return std::nullopt;
}

// An empty result stands for the inbox, whose name IMAP treats without regard to case. A row
// without a box is taken to lie in the open folder, if there is one.
std::optional<QString> MailPage::_mailboxFor(const MailHeaderItem& h) const {
    if (!h.box) return (_s._view == u"IMAP_FOLDER") ? _s._imapPath : std::nullopt;
    if (h.box->compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0) return std::nullopt;
    return h.box;
}

// The row's own mark comes first. If it is missing or names an account not in the repository, the
// current account is used.
std::optional<EmailAccount> MailPage::_accountFor(const MailHeaderItem& h) const {
    if (h.acc)
        if (const EmailAccount* a = EmailAccountRepository::instance().byId(*h.acc)) return *a;
    return _s._account;
}

// A reload can put the same message behind a new reference while its body is fetched; the key
// still recognises it. Without a key only the identical reference counts.
bool MailPage::_stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const {
    if (!_s._current) return false;
    if (_s._current == header) return true;
    return key && _messageKey(*_s._current) == key;
}

// Makes a message current and fills the reader, from the cache if the body is there and otherwise
// from the server with the loading state shown meanwhile.
QCoro::Task<> MailPage::_selectMessage(MailHeaderRef header) {
    const MailHeaderRef h = header;
    QPointer<MailPage> self(this);
    const int session = _session;
    // Picking a row of the merged list also makes its account current, so what reads _s._account
    // next works on the right one.
    if (const auto b = _accountFor(*h); b && (!_s._account || _s._account->id != b->id)) _s._account = *b;
    const std::optional<QString> key = _messageKey(*h);
    std::optional<QString> translation;
    // Translations are found by account id and message key. An empty result is stored in _s too,
    // which clears the text of the message shown before.
    if (_s._account && key) {
        try {
            if (const auto stored = MailTranslationRepository::instance().translationFor(_s._account->id, *key))
                translation = stored->translation;
        } catch (const std::exception&) {
            // No stored translation is shown.
        }
    }
    std::optional<MailBody> cached;
    if (_s._account) cached = _source->cachedBody(*_s._account, _mailboxFor(*h), h->uid);
    _s._current = h;
    _s._currentBody = cached;
    _s._bodyLoading = !cached.has_value();
    _s._bodyError.reset();
    _s._vtrText = translation;
    _changed();
    if (cached) co_return;
    if (!_s._account) {
        _s._bodyLoading = false;
        _changed();
        co_return;
    }
    const EmailAccount account = *_s._account;
    const std::optional<QString> box = _mailboxFor(*h);
    try {
        auto task = _source->fetchMessage(account, box, h->seq, h->uid);
        const MailBody body = co_await std::move(task);
        // If another message was picked meanwhile, _bodyLoading now describes that one and is left
        // alone.
        if (!self || session != _session || !_stillSelected(h, key)) co_return;
        _s._currentBody = body;
        _s._bodyLoading = false;
        _changed();
    } catch (const std::exception& e) {
        if (!self || session != _session || !_stillSelected(h, key)) co_return;
        _s._bodyError = mpErrorText(e);
        _s._bodyLoading = false;
        _changed();
    }
}

} // namespace zelvora
