/*
 * Puts signatures and templates into the body of a compose. Each change computes a complete new
 * text with MailSigOps, guided by _st._sigBlock, the signature text last put in, and by
 * _st._quoteAnchor, and then replaces the body as a whole. At opening the default signature goes
 * in before the initial template; later changes come from the two buttons and the menu built here.
 * The steps are coroutines, so after a wait they check that the dialog still exists before they
 * touch its state. What is put into an untouched compose at opening is marked as saved and does
 * not count as an edit.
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
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_draft_keeper.h"
#include "services/mail/mail_sig_ops.h"
#include "services/mail/mail_template_values.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_doc_picker.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_recipient_chips.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

// Answers from the cache when it can. The values are returned even if the dialog went away during
// the wait, since they are held locally.
QCoro::Task<MtplValues> MailComposeDialog::_sender() {
    if (_st._senderValues) co_return *_st._senderValues;
    QPointer<MailComposeDialog> self(this);
    // A copy, because _st may be destroyed or switched to another account while the values are
    // fetched.
    const EmailAccount account = _st._account;
    const MtplValues values = co_await mtplSenderValues(account);
    // A switch of account meanwhile asks again for the new sender.
    if (self && _st._account.id == account.id) _st._senderValues = values;
    co_return values;
}

// Swaps the signature in the body for the one with this id; no id, or an id the store no longer
// knows, leaves the rendered text empty. With initial set, an untouched compose stays unmodified.
// With onlyIfFound set, nothing happens unless the present signature block is still in the body.
QCoro::Task<> MailComposeDialog::_setSignature(std::optional<QString> id, bool initial, bool onlyIfFound) {
    QPointer<MailComposeDialog> self(this);
    auto& store = MailTemplateRepository::instance();
    const std::optional<MailSignature> signature = id ? store.signatureById(*id) : std::nullopt;
    QString rendered;
    if (signature) {
        MtplValues values;
        // Missing sender values do not stop the signature; it is then rendered with an empty set
        // of values.
        try {
            values = co_await _sender();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("MSIG01 sender values failed: ") + QString::fromUtf8(e.what()));
        }
        rendered = mtplRenderSignature(mtplCanonical(signature->body), values);
    }
    if (!self || _st._closed || !_stillShown()) co_return;
    // Read after the wait, so that what the user typed in the meantime is kept.
    const QString body = _st._body->toPlainText();
    // A user who deleted or rewrote the block by hand does not get it back through a refresh.
    if (onlyIfFound && !MailSigOps::find(body, _st._sigBlock, _isReplyMode())) co_return;
    const QString block = MailSigOps::block(rendered, store.signatureDelimiter());
    // Has to be asked before the body is replaced, as the replacement itself would make the
    // compose dirty.
    const bool unchanged = !_isDirty();
    // The old _sigBlock tells apply() which text to replace, so it may be overwritten only after
    // this call.
    _replaceBodyKeepingCursor(MailSigOps::apply(body, _st._quoteAnchor, block, _st._sigBlock, _isReplyMode()));
    _st._signatureId = signature ? std::optional<QString>(signature->id) : std::nullopt;
    // An empty block is stored as no block, so later calls do not search for an empty text.
    _st._sigBlock = block.isEmpty() ? std::nullopt : std::optional<QString>(block);
    // The timer is stopped as well, because the replacement may have started it and there is
    // nothing of the user's to save.
    if (initial && unchanged) {
        _markSaved(_snapParts());
        _st._autoSaveTimer->stop();
    }
    _refreshSignatureFace();
}

// A compose opened from a draft gets no default signature; its body is taken as it was stored. The
// signature goes first, so that _insertTemplate() already knows its block.
QCoro::Task<> MailComposeDialog::_initSignatureAndTemplate() {
    QPointer<MailComposeDialog> self(this);
    if (!_options.draft) {
        std::optional<QString> id;
        // A failed lookup is only logged, and the compose opens without a signature.
        try {
            id = MailTemplateRepository::instance().defaultSignatureId(_st._account.id, _isReplyMode());
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("MSIG01 default signature failed: ") + QString::fromUtf8(e.what()));
        }
        if (id) co_await _setSignature(id, true);
        if (!self || _st._closed) co_return;
    }
    if (_options.initialTemplate) co_await _insertTemplate(*_options.initialTemplate, false, true);
}

QCoro::Task<> MailComposeDialog::_openSignatureManager() {
    QPointer<MailComposeDialog> self(this);
    co_await showMailSignatureManager(this, _st._account);
    if (!self || _st._closed || !_stillShown()) co_return;
    // The chosen signature may have been edited or deleted in the manager, so it is rendered
    // again, but only where its block is still found.
    if (_st._signatureId) co_await _setSignature(_st._signatureId, false, true);
    if (!self) co_return;
    // _setSignature() can return early without touching the button, and the name may have changed
    // all the same.
    _refreshSignatureFace();
}

QCoro::Task<> MailComposeDialog::_openTemplatePicker() {
    QPointer<MailComposeDialog> self(this);
    const std::optional<MailTemplate> picked = co_await showMailTemplatePicker(this);
    if (!picked || !self || _st._closed || !_stillShown()) co_return;
    co_await _insertTemplate(*picked);
}

// The template is taken by value, because a reference could dangle once the coroutine waits. The
// order is: values, subject, signature language, body. Every wait is followed by a new check of
// the dialog.
QCoro::Task<> MailComposeDialog::_insertTemplate(MailTemplate t, bool askSubject, bool initial) {
    auto& l10n = L10nService::instance();
    QPointer<MailComposeDialog> self(this);
    MtplValues values;
    try {
        // If the known values cannot be fetched, the template still goes in with just the date
        // filled.
        values = co_await mtplKnownValues(_st._account, t.lang, _st._to->text());
    } catch (const std::exception&) {
        values = {{QStringLiteral("date"), mtplDateFor(t.lang)}};
    }
    if (!self || _st._closed || !_stillShown()) co_return;
    const bool unchanged = !_isDirty();
    // One pass: a value that looks like a token goes in as the text it is.
    const QString subject = mtplFill(mtplDisplay(t.subject, t.lang), values).trimmed();
    const QString text = mtplFill(mtplDisplay(t.body, t.lang), values);
    const QString current = _st._subject->text().trimmed();
    // An empty subject takes the template's, and an equal one needs nothing. A different one is
    // replaced only after a question, and without askSubject it is kept silently.
    if (current.isEmpty()) {
        _st._subject->setText(subject);
    } else if (current != subject && askSubject) {
        auto* ask = new KeyboardActionsDialog(this);
        ask->setObjectName(QStringLiteral("mtpl-replaceSubject"));
        // The dialog deletes itself once closed, so its answer is copied out through finished()
        // and the pointer is not used after the wait.
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setWindowModality(Qt::WindowModal);
        ask->setWindowTitle(l10n.tr(QStringLiteral("mtpl_replaceSubjectTitle")));
        auto* column = new QVBoxLayout(ask);
        auto* question = new QLabel(l10n.t(QStringLiteral("mtpl_replaceSubjectBody"),
                                           {{QStringLiteral("old"), current}, {QStringLiteral("new"), subject}}),
                                    ask);
        // Both subjects are shown in the question, and either could contain text that looks like
        // markup.
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        column->addWidget(question);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* keep = new QPushButton(l10n.tr(QStringLiteral("mtpl_keepSubject")), ask);
        keep->setObjectName(QStringLiteral("mtpl_keepSubject"));
        auto* replace = new QPushButton(l10n.tr(QStringLiteral("mtpl_replaceSubject")), ask);
        replace->setObjectName(QStringLiteral("mtpl_replaceSubject"));
        for (QPushButton* b : {keep, replace}) {
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        column->addLayout(row);
        // Confirm and cancel end the dialog with the same results as the two buttons, so a single
        // handler reads the answer.
        ask->setOnConfirm([ask] { ask->done(QDialog::Accepted); });
        ask->setOnCancel([ask] { ask->done(QDialog::Rejected); });
        connect(keep, &QPushButton::clicked, ask, [ask] { ask->done(QDialog::Rejected); });
        connect(replace, &QPushButton::clicked, ask, [ask] { ask->done(QDialog::Accepted); });
        bool replaceIt = false;
        // Connected before the wait, as Qt runs slots in the order of their connection: the answer
        // is stored before the coroutine goes on. replaceIt lives in the coroutine's frame, so the
        // reference holds during the wait.
        connect(ask, &QDialog::finished, this, [&replaceIt](int r) { replaceIt = r == QDialog::Accepted; });
        SignalWait answered;
        // Armed before open(), so that no early finish is missed.
        answered.endOn(ask, &QDialog::finished);
        ask->open();
        replace->setFocus();
        co_await answered;
        if (!self || _st._closed || !_stillShown()) co_return;
        if (replaceIt) _st._subject->setText(subject);
    }
    if (_st._signatureId) {
        auto& store = MailTemplateRepository::instance();
        const std::optional<MailSignature> chosen = store.signatureById(*_st._signatureId);
        // A signature in another language gives way to the first one in the template's language.
        // With a "de" signature and an "en" template, the first "en" signature is set; if there is
        // none, the "de" one stays. A signature without a language is never swapped.
        if (chosen && !chosen->lang.isEmpty() && chosen->lang != t.lang) {
            for (const MailSignature& s : store.signatures())
                if (s.lang == t.lang) {
                    co_await _setSignature(s.id);
                    if (!self || _st._closed || !_stillShown()) co_return;
                    // Leaving right after the wait also means that the loop does not go on through
                    // a list that may have changed meanwhile.
                    break;
                }
        }
    }
    const QTextCursor selection = _st._body->textCursor();
    // The caret counts only if the user has worked in the body; otherwise insertTemplate() gets no
    // position and decides on its own.
    const std::optional<int> cursor = _st._bodyTouched ? std::optional<int>(selection.selectionStart()) : std::nullopt;
    // The body is read again here, since the signature swap above may have changed it together
    // with _sigBlock.
    const MailSigOps::Inserted in =
        MailSigOps::insertTemplate(_st._body->toPlainText(), text, _st._quoteAnchor, cursor, _isReplyMode(), _st._sigBlock);
    composeSetBody(_st._body, in.body);
    QTextCursor caret = _st._body->textCursor();
    // The caret belongs to the new text and is clamped to it, because setPosition() refuses
    // positions outside the document.
    caret.setPosition(std::clamp(in.caret, 0, int(in.body.size())));
    _st._body->setTextCursor(caret);
    _st._templateLang = t.lang;
    // A bar that was hidden for an earlier template may show again for this one.
    _st._placeholderBarHidden = false;
    if (initial && unchanged) {
        _markSaved(_snapParts());
        _st._autoSaveTimer->stop();
    }
    _phShown.clear();
    _recomputeUnfilled();
    _refresh();
}

// Replaces the body and moves the cursor along with the text behind the change. p is the length of
// the common start. From "Hi\n--A" to "Hi\n--Bob" p is 5 and the text grows by 2: a cursor at 6
// moves to 8, while one at 2 stays.
void MailComposeDialog::_replaceBodyKeepingCursor(const QString& text) {
    const QString old = _st._body->toPlainText();
    // Equal text returns early, which also avoids an empty step in the undo history.
    if (text == old) return;
    const qsizetype limit = std::min(old.size(), text.size());
    qsizetype p = 0;
    while (p < limit && old.at(p) == text.at(p)) ++p;
    const QTextCursor was = _st._body->textCursor();
    int anchor = was.anchor(), position = was.position();
    // Both ends move by the same amount, so a selection keeps its length unless the clamp cuts it.
    if (p < std::max(anchor, position)) {
        const int delta = int(text.size() - old.size());
        anchor = std::clamp(anchor + delta, 0, int(text.size()));
        position = std::clamp(position + delta, 0, int(text.size()));
    }
    composeSetBody(_st._body, text);
    QTextCursor keep(_st._body->document());
    // The anchor is set first and the position then drawn away from it, which restores the
    // selection with its direction.
    keep.setPosition(std::clamp(anchor, 0, int(text.size())));
    keep.setPosition(std::clamp(position, 0, int(text.size())), QTextCursor::KeepAnchor);
    _st._body->setTextCursor(keep);
}

void MailComposeDialog::_templateSigButtons(QHBoxLayout* bar) {
    auto& l10n = L10nService::instance();
    auto* tpl = new QToolButton(_attachBar);
    tpl->setObjectName(QStringLiteral("mtpl_button"));
    tpl->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tpl->setIcon(composeIcon("description", palette().color(QPalette::ButtonText), 16));
    tpl->setText(l10n.tr(QStringLiteral("mtpl_button")));
    tpl->setToolTip(l10n.tr(QStringLiteral("mtpl_button")));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(tpl, &QToolButton::clicked, this, [this] { _openTemplatePicker(); });
    auto* sig = new QToolButton(_attachBar);
    sig->setObjectName(QStringLiteral("msig_button"));
    sig->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sig->setPopupMode(QToolButton::InstantPopup);
    sig->setIcon(composeIcon("history_edu", palette().color(QPalette::ButtonText), 16));
    sig->setToolTip(l10n.tr(QStringLiteral("msig_label")));
    sig->setMaximumWidth(kSignatureFaceWidth);
    auto* menu = new QMenu(sig);
    menu->setObjectName(QStringLiteral("msig_menu"));
    // Filled each time it opens, so it shows the store and the chosen signature as they are then.
    connect(menu, &QMenu::aboutToShow, this, [this] { _fillSignatureMenu(); });
    sig->setMenu(menu);
    // Must be set before _refreshSignatureFace(), which does nothing without a button.
    _signatureButton = sig;
    bar->addWidget(tpl);
    bar->addWidget(sig);
    _refreshSignatureFace();
}

void MailComposeDialog::_refreshSignatureFace() {
    // Signature changes call this too, possibly before the bar has been built.
    if (!_signatureButton) return;
    auto& l10n = L10nService::instance();
    std::optional<MailSignature> chosen;
    // An id whose signature was deleted finds nothing and reads as "none" on the button.
    if (_st._signatureId) chosen = MailTemplateRepository::instance().signatureById(*_st._signatureId);
    const QString text = l10n.tr(QStringLiteral("msig_label")) + QStringLiteral(": ") +
                         (chosen ? chosen->name : l10n.tr(QStringLiteral("msig_none")));
    // The pen, the arrow and the padding take their share of the face.
    _signatureButton->setText(_signatureButton->fontMetrics().elidedText(text, Qt::ElideRight, kSignatureFaceWidth - 46));
}

void MailComposeDialog::_fillSignatureMenu() {
    auto& l10n = L10nService::instance();
    QMenu* menu = _signatureButton->menu();
    // Removes the entries of the last opening; those the menu owns are deleted, and their
    // connections go with them.
    menu->clear();
    const auto entry = [&](const QString& label, const QString& value, bool checked) {
        QAction* a = menu->addAction(label);
        a->setData(value);
        a->setObjectName(QStringLiteral("msig-") + (value.isEmpty() ? QStringLiteral("none") : value));
        a->setCheckable(true);
        // The entries form no exclusive group. The mark comes from _st each time the menu is
        // filled.
        a->setChecked(checked);
        return a;
    };
    connect(entry(l10n.tr(QStringLiteral("msig_none")), QString(), !_st._signatureId), &QAction::triggered, this,
            [this] { _setSignature(std::nullopt); });
    for (const MailSignature& s : MailTemplateRepository::instance().signatures()) {
        // The handler runs long after the loop, so it needs its own copy of the id.
        const QString id = s.id;
        connect(entry(s.name, id, _st._signatureId == id), &QAction::triggered, this, [this, id] { _setSignature(id); });
    }
    menu->addSeparator();
    QAction* manage = menu->addAction(composeIcon("history_edu", palette().color(QPalette::WindowText), 16),
                                      l10n.tr(QStringLiteral("msig_manage")));
    manage->setData(QStringLiteral("__manage__"));
    manage->setObjectName(QStringLiteral("msig-__manage__"));
    connect(manage, &QAction::triggered, this, [this] { _openSignatureManager(); });
}

} // namespace zelvora
