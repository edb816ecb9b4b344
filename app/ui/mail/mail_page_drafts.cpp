/*
 * Loads, opens and deletes the current account's drafts, and starts and ends composing for new
 * mail, replies, forwards and drafts. Draft loading shows the device's rows first and merges the
 * server's rows in when they arrive. Opening a draft or answering a message ends in one routine,
 * which puts the form in the right pane or in a window; both kinds of closing meet again in one
 * follow-up that may reload the drafts. The work runs in coroutines that share the page state, so
 * after a wait they check that the page still exists and, where it matters, that session, account
 * or view are unchanged.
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
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_view_translation.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

void MailPage::_onDraftsChanged() {
    _refreshDraftCount();
    // A local change rereads only the device's drafts. The task is dropped on purpose: it has
    // already started, and discarding it does not cancel it.
    if (_s._draftsSelected()) (void)_loadDrafts(false);
}

// Works in two passes: the device's drafts go on screen before the first wait, then, for IMAP
// accounts, the server's box is listed and merged. With `serverToo` false only the first pass
// runs.
QCoro::Task<> MailPage::_loadDrafts(bool serverToo) {
    if (!_s._account) co_return;
    const bool withServer = serverToo;
    const EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    // True while the page lives and shows the same session and account as at the start. `self` is
    // tested first, since the members may not be read once the page is gone.
    const auto still = [this, self, session, id = account.id] {
        return self && session == _session && _s._account && _s._account->id == id;
    };
    QList<MailLocalDraft> local;
    try {
        local = MailDraftRepository::instance().listFor(account.id);
    } catch (const std::exception& e) {
        if (still()) {
            _s._draftsError = mpErrorText(e);
            _changed();
        }
        co_return;
    }
    if (!still()) co_return;
    // Server-only rows of the last merge stay until the fresh merge replaces them.
    QSet<QString> linked;
    // Keys such as "Drafts|42" name the server copies that local drafts stand for. An old
    // server-only row with UID 42 in that mailbox is left out below once a local draft carries the
    // same pair, or the draft would be listed twice.
    for (const MailLocalDraft& d : local)
        if (d.serverUid) linked.insert(d.serverMailbox + u'|' + QString::number(*d.serverUid));
    QList<MailDraftListItem> next = mergeDraftLists(local, {}, QString());
    for (const MailDraftListItem& row : _s._drafts)
        if (!row.local && !(row.serverUid && linked.contains(row.serverMailbox + u'|' + QString::number(*row.serverUid))))
            next << row;
    // Counts local drafts only; server-only rows are listed but not counted.
    _s._draftCount = int(local.size());
    _s._drafts = next;
    // A local-only pass leaves the loading flag and the error alone, so a server read still under
    // way keeps its loading state.
    if (withServer) {
        _s._draftsServerLoading = account.incomingType == u"imap";
        _s._draftsError.reset();
    }
    _changed();
    if (!withServer || !_s._draftsServerLoading) co_return;
    // Numbers the server reads so that only the latest may write its result. If read 3 answers
    // after read 4 has started, the counter is 4, and read 3 leaves the list and the loading flag
    // to its successor.
    const quint64 read = ++_s._draftsServerRead;
    const auto newest = [this, self, read] { return self && _s._draftsServerRead == read; };
    try {
        // Pending local changes are pushed before the box is listed, so the listing is taken after
        // them.
        auto push = MailDraftRepository::instance().syncPending(account);
        co_await std::move(push);
        // A draft just sent or deleted may still be on its way out of the server's box.
        auto queued = MailDraftRepository::instance().settled();
        co_await std::move(queued);
        if (!still()) co_return;
        auto listing = _source->listServerDrafts(account);
        const MailServerDraftList server = co_await std::move(listing);
        if (!still() || !newest()) co_return;
        // Read again, because local drafts may have been added, changed or removed during the
        // waits; the list from the first pass could bring back old rows.
        const QList<MailLocalDraft> fresh = MailDraftRepository::instance().listFor(account.id);
        _s._drafts = mergeDraftLists(fresh, server.items, server.mailboxPath);
        _s._draftCount = int(fresh.size());
        _s._draftsServerLoading = false;
        _changed();
    } catch (const std::exception& e) {
        // On failure the rows from the first pass stay on screen; only the loading flag and the
        // error change.
        if (!self || session != _session || !newest()) co_return;
        _s._draftsServerLoading = false;
        _s._draftsError = mpErrorText(e);
        _changed();
    }
}

void MailPage::_buildDraftsList() {
    // The search terms filter only what is shown. The state keeps the full list, so removing a
    // term brings rows back without a new load.
    _draftsList->showDrafts(MailDraftsList::filtered(_s._drafts, _s._searchTerms), _s._draftsServerLoading, _s._draftsError);
}

void MailPage::_snack(const QString& text) { TimedSnackBar::showIn(this, text); }

// A server-only draft is first fetched and adopted as a local one, so composing starts from a
// local draft in either case. A row with neither a local draft nor a server UID opens nothing.
QCoro::Task<> MailPage::_openDraft(MailDraftListItem item) {
    if (!_s._account) co_return;
    const MailDraftListItem row = item;
    const EmailAccount account = *_s._account;
    const QString view = _s._view;
    const int session = _session;
    QPointer<MailPage> self(this);
    std::optional<MailLocalDraft> local = row.local;
    if (!local && row.serverUid) {
        try {
            auto fetch = _source->fetchServerDraft(account, row.serverMailbox, *row.serverUid);
            const MailServerDraft server = co_await std::move(fetch);
            if (!self) co_return;
            local = MailDraftRepository::instance().adoptServerDraft(account, server.body, server.cc, row.serverMailbox,
                                                                     server.subject, server.to, *row.serverUid);
        } catch (const std::exception& e) {
            if (self) _snack(mpTr("mailBodyError") + QStringLiteral(": ") + mpErrorText(e));
            co_return;
        }
        // The draft is kept on the device now; a compose for a view the user has left would
        // come out of nowhere.
        if (session != _session || !_s._account || _s._account->id != account.id || _s._view != view) co_return;
    }
    if (!local || !self) co_return;
    // The draft stores its mode by name; a name that matches none of the three opens as a new
    // mail.
    ComposeMode mode = ComposeMode::create;
    for (ComposeMode m : {ComposeMode::create, ComposeMode::reply, ComposeMode::forward})
        if (composeModeName(m) == local->mode) mode = m;
    auto task = _startCompose(mode, local);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_deleteDraft(MailDraftListItem item) {
    if (!_s._account) co_return;
    const MailDraftListItem row = item;
    // Taken before the question is asked, so the deletion goes to the account the row came from
    // even if another is chosen while the dialog is open.
    const EmailAccount account = *_s._account;
    QPointer<MailPage> self(this);
    // Shared with the dialog's callback, so either side may outlive the other. It starts as false,
    // so a dialog closed without an answer deletes nothing.
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(this, mpTr("commonDelete"), mpTr("mdrf_deleteConfirm"),
                                                                   mpTr("commonDelete"), [answer](bool yes) { *answer = yes; });
    dialog->setObjectName(QStringLiteral("mdrf-delete-confirm"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    if (!*answer || !self) co_return;
    // A row with a local draft goes through the repository, a server-only row straight to the
    // server. A failure is shown but does not end the routine: the reload below then shows what is
    // really left.
    if (!row.local && row.serverUid) {
        try {
            auto removing = _source->deleteServerDraft(account, row.serverMailbox, *row.serverUid);
            co_await std::move(removing);
        } catch (const std::exception& e) {
            if (self) _snack(mpTr("mailSendError") + QStringLiteral(": ") + mpErrorText(e));
        }
    } else if (row.local) {
        try {
            auto discarding = MailDraftRepository::instance().discard(account, row.local->id);
            co_await std::move(discarding);
        } catch (const std::exception& e) {
            qDebug().noquote() << "MDRF01 draft delete failed: error=" << e.what();
            if (self) _snack(mpTr("mailSendError") + QStringLiteral(": ") + mpErrorText(e));
        }
    }
    if (!self) co_return;
    auto reload = _loadDrafts(true);
    co_await std::move(reload);
}

// The right pane gets what the folder and list panes leave. With a layout of 1200, a folder pane
// of 220 and a list of 420, 560 remain and the form fits; a list of 480 leaves 500, below the 520
// needed.
bool MailPage::_inlineFits() const {
    return !_s._narrow && _s._layoutW - _s._folderPaneW - _s._listPaneW >= kInlineComposeMin;
}

MailComposeDialog* MailPage::inlineCompose() const { return _composeHandle->attachedState(); }

// The inline path only records the compose in the state and returns at once; its end arrives later
// through `_closeInline`. The window path waits here until the window closes and then runs the
// same follow-up itself.
QCoro::Task<> MailPage::_startCompose(ComposeMode mode, std::optional<MailLocalDraft> draft, MailHeaderRef source,
                                      std::optional<MailBody> sourceBody, std::optional<MailTemplate> templ) {
    if (!_s._account) co_return;
    const ComposeMode m = mode;
    const std::optional<MailLocalDraft> d = draft;
    const MailHeaderRef src = source;
    const std::optional<MailBody> srcBody = sourceBody;
    const std::optional<MailTemplate> t = templ;
    QPointer<MailPage> self(this);
    if (_inlineFits()) {
        if (_s._inlineCompose && _composeHandle->isAttached()) {
            // Asking for a blank mail while a form in create mode is open keeps that form. Any
            // other request moves the open form to a window first, since the pane holds one.
            const bool plainNew = m == ComposeMode::create && !t && !d;
            if (plainNew && _s._inlineCompose->mode == composeModeName(ComposeMode::create)) co_return;
            // The open form keeps its text in a window and closes its pane on the way.
            auto popping = _composeHandle->popOut();
            co_await std::move(popping);
            if (!self) co_return;
        }
        // The account is checked again because it may have changed or gone while the form moved
        // out; the new form takes the account current now.
        if (!_s._account) co_return;
        _s._inlineCompose = MailInlineCompose{*_s._account, d, composeModeName(m), src, srcBody, t};
        // A new number tells this compose from the previous one even when mode and draft are
        // equal.
        ++_s._composeSeq;
        _changed();
        co_return;
    }
    MailComposeOptions options;
    options.mode = m;
    if (src) options.source = *src;
    options.sourceBody = srcBody;
    options.draft = d;
    options.initialTemplate = t;
    options.fullScreen = _s._narrow;
    const EmailAccount account = *_s._account;
    auto shown = MailComposeDialog::show(this, account, options);
    const std::optional<bool> sent = co_await std::move(shown);
    if (!self) co_return;
    // A window that closes without a result counts as not sent.
    _afterComposeClosed(sent.value_or(false));
}

QCoro::Task<> MailPage::_composeOnCurrent(ComposeMode mode) {
    if (!_s._account || !_s._current) co_return;
    const ComposeMode m = mode;
    const MailHeaderRef source = _s._current;
    // Still none while the body loads.
    const std::optional<MailBody> body = _s._currentBody;
    auto task = _startCompose(m, std::nullopt, source, body);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_openReply() { return _composeOnCurrent(ComposeMode::reply); }

QCoro::Task<> MailPage::_openForward() { return _composeOnCurrent(ComposeMode::forward); }

void MailPage::_afterComposeClosed(bool sent) {
    if (sent) {
        _snack(mpTr("mailSentHint"));
        if (_isImap()) {
            // Covers both an account whose mailbox list is not loaded yet and one whose loaded
            // list has no Sent mailbox.
            const auto it = _s._boxesByAccount.constFind(_s._account->id);
            if (it == _s._boxesByAccount.constEnd() || !it->pathOf(MailboxRole::sent)) {
                // The send may have made the Sent mailbox.
                auto* later = new QTimer(this);
                later->setObjectName(QStringLiteral("mail-sent-boxes-reload"));
                later->setSingleShot(true);
                const EmailAccount account = *_s._account;
                const int session = _session;
                connect(later, &QTimer::timeout, this, [this, later, account, session] {
                    later->deleteLater();
                    // Dropped after a fresh start of the page. A mere account switch does not stop
                    // it, since the boxes are loaded for the captured account.
                    if (session == _session) (void)_loadBoxes(account);
                });
                later->start(kSentBoxesReloadMs);
            }
        }
    }
    // Runs for unsent forms too, as closing one may have left a changed draft.
    if (_s._draftsSelected()) (void)_loadDrafts(true);
}

void MailPage::_closeInline(bool sent) {
    // The state is cleared and redrawn before the follow-up, and only when a compose is still
    // recorded; otherwise the follow-up alone runs.
    if (_s._inlineCompose) {
        _s._inlineCompose.reset();
        _changed();
    }
    _afterComposeClosed(sent);
}

QCoro::Task<> MailPage::_insertTemplate(MailTemplate templ) {
    const MailTemplate t = templ;
    // Templates go only into an inline form; with none open the call does nothing.
    if (!_s._inlineCompose) co_return;
    auto inserting = _composeHandle->insertTemplate(t);
    co_await std::move(inserting);
}

} // namespace zelvora
