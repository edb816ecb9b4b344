/*
 * Turns the content of the compose fields into a local draft and stores it: on autosave, on
 * request, on closing, on quitting, on a workspace switch and before the compose moves to another
 * window. Whether there is anything to store rests on _savedParts, the field values of the last
 * save, which _markSaved sets together with their JSON form. _autoSave and _saveDraft copy the
 * draft and the account before they wait, then check that the dialog still exists and is shown.
 * The saves for closing and quitting work on copies alone and are counted in _localSavesRunning,
 * which the quit path waits for.
 */
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_compose_parts.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_draft_keeper.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/library/library_doc_picker.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_recipient_chips.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

QWidget* MailComposeDialog::_autoSavedHint(QWidget* parent) {
    auto* hint = new QLabel(parent);
    hint->setObjectName(QStringLiteral("mailComposeHint"));
    hint->setMinimumWidth(60);
    // Ignored makes the layout disregard the width of the text, so a long hint cannot widen the
    // bar; the label gets what is left, down to its minimum of 60 pixels.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint->setTextFormat(Qt::PlainText);
    hint->installEventFilter(this);
    QFont f = hint->font();
    f.setPointSizeF(9.5);
    hint->setFont(f);
    QPalette p = hint->palette();
    p.setColor(QPalette::WindowText, kComposeGrey);
    hint->setPalette(p);
    _hint = hint;
    return hint;
}

// The text is cut for the width the label has at this call, so a label resized later needs another
// call. The tooltip keeps the uncut text.
void MailComposeDialog::_refreshHint() {
    if (!_hint) return;
    if (!_st._lastAutoSave) {
        _hint->clear();
        return;
    }
    const QString text = L10nService::instance().t(QStringLiteral("mdrf_autoSaved"),
                                                    {{QStringLiteral("time"), _st._lastAutoSave->toLocalTime().toString(QStringLiteral("HH:mm"))}});
    _hint->setToolTip(text);
    // A width of 180 is used as it is; a width of 40 counts as 60.
    _hint->setText(_hint->fontMetrics().elidedText(text, Qt::ElideRight, std::max(60, _hint->width())));
}

// These five values alone decide whether the compose is dirty. The account, the signature id and
// the quote anchor go into the draft but are not compared.
MailComposeDialog::SnapParts MailComposeDialog::_snapParts() const {
    return {_st._to->text(), _st._cc->text(), _st._subject->text(), _st._body->toPlainText(), _st._attachments};
}

// A JSON array keeps the field borders apart: To "a,b" with an empty Cc gives ["a,b","",...],
// while To "a" with Cc "b" gives ["a","b",...]. Joined by plain commas the two could look alike.
QString MailComposeDialog::_snapText(const SnapParts& p) {
    const QJsonArray list{p.to, p.cc, p.subject, p.body, QJsonArray::fromStringList(p.attachments)};
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QString MailComposeDialog::_snap() const {
    return _snapText(_snapParts());
}

bool MailComposeDialog::_isDirty() const {
    // Field by field against what was saved: the JSON of a long body on every key costs too much.
    // Nothing saved under this account yet (the snapshot was emptied at a switch): dirty.
    if (!_savedParts) return true;
    // Compares content, not key strokes: a letter typed and deleted again leaves the compose
    // clean.
    return !(*_savedParts == _snapParts());
}

// Both forms of the saved state are set here together; setting one alone would let them drift
// apart.
void MailComposeDialog::_markSaved(const SnapParts& parts) {
    _st._snapshot = _snapText(parts);
    _savedParts = parts;
}

// Reads the fields as they stand at the call, so callers that wait take it before the wait. Unset
// optional values become empty strings, and the state is "pending" whatever an earlier save
// achieved.
MailLocalDraft MailComposeDialog::_currentDraft() const {
    MailLocalDraft d;
    d.id = _st._draftId;
    d.accountId = _st._account.id;
    d.mode = composeModeName(_options.mode);
    d.to = _st._to->text();
    d.cc = _st._cc->text();
    d.subject = _st._subject->text();
    d.body = _st._body->toPlainText();
    d.attachments = _st._attachments;
    d.signatureId = _st._signatureId.value_or(QString());
    d.sigBlock = _st._sigBlock.value_or(QString());
    d.quoteAnchor = _st._quoteAnchor.value_or(QString());
    d.syncState = QStringLiteral("pending");
    return d;
}

// Starting a running timer begins its interval anew, so the autosave waits for a pause in typing.
// An edit that returns to the saved content does not stop a timer already running; _autoSave
// therefore tests for changes again.
void MailComposeDialog::_onEdited() {
    if (!_isDirty()) return;
    _st._autoSaveTimer->start();
}

QCoro::Task<> MailComposeDialog::_autoSave() {
    if (!_stillShown() || _st._sending || !_isDirty()) co_return;
    // The dialog can be destroyed during the wait below; this pointer then turns null, and no
    // member may be touched.
    QPointer<MailComposeDialog> self(this);
    const MailLocalDraft draft = _currentDraft();
    const SnapParts parts = _snapParts();
    const QDateTime now = _now();
    // The server is asked for a push on the first autosave of an IMAP account, then only when more
    // than a minute has passed. After a push at 12:00:00, a save at 12:00:40 (40000 ms) stays
    // local and one at 12:01:05 (65000 ms) pushes again.
    const bool push = _isImap() && (!_st._lastServerPush || _st._lastServerPush->msecsTo(now) > 60000);
    // Set before the save runs, so a failed push also counts and the next one still waits out the
    // minute.
    if (push) _st._lastServerPush = now;
    const EmailAccount account = _st._account;
    try {
        auto saving = mailDraftRepository().save(account, draft, push);
        (void)co_await std::move(saving);
    } catch (const std::exception& e) {
        // Nothing is marked as saved on this path: the compose stays dirty, and the next edit
        // starts the timer again.
        debugLog(QStringLiteral("MDRF01 autosave failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !_stillShown()) co_return;
    // Takes the parts read before the wait, not the present fields, so text typed while the save
    // ran still counts as unsaved.
    _markSaved(parts);
    _st._lastAutoSave = now;
    _refresh();
}

// The dialog closes only after the local save has succeeded. On failure it stays open and shows
// the error; the push to the server comes afterwards and does not hold up the closing.
QCoro::Task<> MailComposeDialog::_saveDraft() {
    auto& l10n = L10nService::instance();
    QPointer<MailComposeDialog> self(this);
    _st._savingDraft = true;
    _st._error.reset();
    _refresh();
    // Keeps an autosave that is already due from firing beside this save.
    _st._autoSaveTimer->stop();
    const MailLocalDraft draft = _currentDraft();
    const EmailAccount account = _st._account;
    try {
        auto saving = mailDraftRepository().save(account, draft, false);
        (void)co_await std::move(saving);
    } catch (const std::exception& e) {
        if (!self || !_stillShown()) co_return;
        _st._savingDraft = false;
        _st._error = l10n.tr(QStringLiteral("mailDraftFailed")) + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
        _refresh();
        co_return;
    }
    if (!self || !_stillShown()) co_return;
    _markSaved(_snapParts());
    // Set before _finish: _keepAllForQuit passes over closed dialogs and so does not store this
    // draft again.
    _st._closed = true;
    _st._savingDraft = false;
    _refresh();
    const QPointer<QWidget> messenger = SnackBarHost::surfaceFor(this);
    if (_isImap()) {
        // The compose closes now; the push answers later on the window.
        auto pushing = [](EmailAccount account, MailLocalDraft draft, QPointer<QWidget> messenger) -> QCoro::Task<> {
            // What the coroutine needs comes in as parameters, which live in its own frame.
            // Captures would live in the lambda object, which is gone when the block ends while
            // the push may still be waiting.
            try {
                auto saving = mailDraftRepository().save(account, draft, true);
                const MailDraftSaveResult r = co_await std::move(saving);
                if (!messenger) co_return;
                TimedSnackBarOptions o;
                // Green stands for a draft the server has taken; otherwise the bar keeps its
                // default colour and says the draft is pending.
                if (r.serverOk) o.backgroundColor = kComposeSavedGreen;
                TimedSnackBar::showIn(messenger, L10nService::instance().tr(r.serverOk ? QStringLiteral("mailDraftSaved")
                                                                                        : QStringLiteral("mdrf_savedPending")), o);
            } catch (const std::exception&) {
            }
        };
        // Nobody awaits this task: a QCoro task starts at once and runs on after its handle is
        // dropped.
        pushing(account, draft, messenger);
    } else if (messenger) {
        TimedSnackBarOptions o;
        o.backgroundColor = kComposeSavedGreen;
        TimedSnackBar::showIn(messenger, l10n.tr(QStringLiteral("mdrf_savedLocal")), o);
    }
    _finish(false);
}

// Everything the save needs is copied here, because the dialog may be gone before the save ends.
// The message goes to the surface of the overlay's host or of the parent, not to the closing
// dialog; with neither there is no message.
void MailComposeDialog::_saveOnClose() {
    // Another workspace is active: the draft belongs to the one the compose opened in.
    if (!MailDraftKeeper::isCurrent(_database)) {
        _keepInOwnDatabase();
        return;
    }
    const MailLocalDraft draft = _currentDraft();
    const EmailAccount account = _st._account;
    QWidget* surface = nullptr;
    if (const ModalOverlay* overlay = ModalOverlay::of(this); overlay && overlay->host()) surface = SnackBarHost::surfaceFor(overlay->host());
    else if (parentWidget()) surface = SnackBarHost::surfaceFor(parentWidget());
    // Counted before the coroutine starts, so a quit that comes right after already sees this
    // save.
    ++_localSavesRunning();
    auto keeping = [](EmailAccount account, MailLocalDraft draft, QPointer<QWidget> messenger) -> QCoro::Task<> {
        MailDraftSaveResult r;
        // The device's copy first, which a quitting program waits for; the push after it.
        try {
            auto local = mailDraftRepository().save(account, draft, false);
            r = co_await std::move(local);
        } catch (const std::exception& e) {
            // The count has to fall on the failing path too, or a quit would wait out its whole
            // limit.
            --_localSavesRunning();
            debugLog(QStringLiteral("MDRF01 save on close failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        // Lowered before the push, so that quitting waits for the device's copy and not for the
        // server.
        --_localSavesRunning();
        if (_isImapAccount(account)) {
            try {
                auto pushing = mailDraftRepository().save(account, draft, true);
                // If the push throws, r still holds the result of the local save, and the message
                // below works from that.
                r = co_await std::move(pushing);
            } catch (const std::exception& e) {
                debugLog(QStringLiteral("MDRF01 save on close failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (!messenger || !messenger->isVisible()) co_return;
        auto& l10n = L10nService::instance();
        TimedSnackBarOptions o;
        o.duration = std::chrono::seconds(6);
        const QString id = r.draft.id;
        // The action can be clicked long after this coroutine has ended, so it holds copies. The
        // id is the one the save returned.
        o.action = SnackBarAction{l10n.tr(QStringLiteral("commonDelete")), [account, id] { mailDraftRepository().discard(account, id); }};
        // An account without IMAP counts as kept after the local save; an IMAP account needs the
        // server's yes, or the text says pending.
        const bool kept = r.serverOk || !_isImapAccount(account);
        TimedSnackBar::showIn(messenger, l10n.tr(kept ? QStringLiteral("mdrf_keptInDrafts") : QStringLiteral("mdrf_keptPending")), o);
    };
    keeping(account, draft, surface);
}

// The entries turn null when a dialog is destroyed, so each loop over the list checks them.
QList<QPointer<MailComposeDialog>>& MailComposeDialog::_open() {
    static QList<QPointer<MailComposeDialog>> open;
    return open;
}

// Counts the local saves started by closing and quitting; autosaves and _saveDraft are not in it.
int& MailComposeDialog::_localSavesRunning() {
    static int running = 0;
    return running;
}

// Stores the draft in the database the compose was opened with, not in the active one. The fields
// count as saved only if the keeper took the draft.
bool MailComposeDialog::_keepInOwnDatabase() {
    if (!MailDraftKeeper::keepIn(_database, _st._account, _currentDraft())) return false;
    _markSaved(_snapParts());
    return true;
}

void MailComposeDialog::_keepAllForQuit(std::chrono::milliseconds limit) {
    // Walks a copy, since dialogs may leave the list while the loop runs.
    for (const QPointer<MailComposeDialog>& c : QList<QPointer<MailComposeDialog>>(_open())) {
        if (!c || c->_st._closed || !c->_isDirty()) continue;
        c->_st._autoSaveTimer->stop();
        // Local only: the server gets it from the next sync of pending drafts.
        c->_st._closed = true;
        if (!MailDraftKeeper::isCurrent(c->_database)) {
            c->_keepInOwnDatabase();
            continue;
        }
        ++_localSavesRunning();
        auto keeping = [](EmailAccount account, MailLocalDraft draft) -> QCoro::Task<> {
            try {
                auto saving = mailDraftRepository().save(account, draft, false);
                (void)co_await std::move(saving);
            } catch (const std::exception& e) {
                debugLog(QStringLiteral("MDRF01 save on quit failed: ") + QString::fromUtf8(e.what()));
            }
            --_localSavesRunning();
        };
        keeping(c->_st._account, c->_currentDraft());
        c->_markSaved(c->_snapParts());
    }
    QElapsedTimer waited;
    waited.start();
    // The saves finish through the event loop, so it has to keep turning here; a plain sleep would
    // stall them. Saves begun earlier by _saveOnClose are waited for as well, and at the limit the
    // wait ends even if some still run.
    while (_localSavesRunning() > 0 && waited.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Has to be called once the new workspace is active: it picks the dialogs whose database is no
// longer the current one, and before the switch it would find none of them.
void MailComposeDialog::_keepAllForSwitch() {
    for (const QPointer<MailComposeDialog>& c : QList<QPointer<MailComposeDialog>>(_open())) {
        if (!c || MailDraftKeeper::isCurrent(c->_database)) continue;
        c->_st._autoSaveTimer->stop();
        // Reads the closed flag before the next line sets it. The result is true only if there
        // were changes and they were stored, and only then does a message appear.
        const bool kept = !c->_st._closed && c->_isDirty() && c->_keepInOwnDatabase();
        c->_st._closed = true;
        QWidget* surface = nullptr;
        if (const ModalOverlay* overlay = ModalOverlay::of(c); overlay && overlay->host()) surface = SnackBarHost::surfaceFor(overlay->host());
        else if (c->parentWidget()) surface = SnackBarHost::surfaceFor(c->parentWidget());
        c->_finish(false);
        if (kept && surface) TimedSnackBar::showIn(surface, L10nService::instance().tr(QStringLiteral("mdrf_keptInDrafts")));
    }
}

// Hands the content over to a new compose as a draft in its options, then closes this one.
QCoro::Task<> MailComposeDialog::_popOut() {
    if (!_stillShown()) co_return;
    QPointer<MailComposeDialog> self(this);
    MailLocalDraft draft = _currentDraft();
    if (_isDirty()) {
        try {
            auto saving = mailDraftRepository().save(_st._account, draft, false);
            // The stored draft replaces the local copy, so the new compose continues with what the
            // save returned. If the save throws, the copy taken before it is handed over.
            draft = (co_await std::move(saving)).draft;
        } catch (const std::exception&) {
        }
        if (!self || !_stillShown()) co_return;
    }
    const QPointer<QWidget> messenger = SnackBarHost::surfaceFor(this);
    MailComposeOptions o;
    o.mode = _options.mode;
    o.source = _options.source;
    o.sourceBody = _options.sourceBody;
    o.draft = draft;
    auto opening = [](QWidget* context, EmailAccount account, MailComposeOptions options, QPointer<QWidget> messenger) -> QCoro::Task<> {
        auto shown = show(context, account, options);
        const std::optional<bool> sent = co_await std::move(shown);
        if (sent && *sent && messenger) TimedSnackBar::showIn(messenger, L10nService::instance().tr(QStringLiteral("mailSentHint")));
    };
    // The window serves as context because this dialog is about to finish. The draft carries the
    // id of the account chosen now, while the new compose is opened with the initial one.
    opening(window(), _initialAccount, o, messenger);
    _st._closed = true;
    _finish(false);
}

} // namespace zelvora
