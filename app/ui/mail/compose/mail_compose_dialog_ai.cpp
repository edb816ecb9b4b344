/*
 * Runs the AI toolbar of the compose: it offers a source and target language, sends the body off
 * for translation or proofreading, and puts the answer back if the user agrees. The toolbar is
 * never updated in place; code changes the language or busy fields in `_st` and then has the whole
 * row built again from them. Both buttons lead to one request coroutine, which marks the compose
 * busy, awaits the service, shows the answer in a dialog and applies the choice. The compose can
 * close during either wait, so the code checks that it still exists before touching it again.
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
#include "services/mail/mail_translation_languages.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/hangul_translate_icon.h"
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
#include "ui/mail/compose/mail_translation_language_drop.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/scaled_font.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

// Reads the stored language pair once per compose. The flag goes up before the read because the
// rebuild at the end calls _composeAiToolbar, which calls this again; without it each rebuild
// would schedule another read and another rebuild. A failed read is therefore not retried, and the
// initial "auto" and "en" stay.
void MailComposeDialog::_loadTrPrefs() {
    if (_st._trPrefsLoaded) return;
    _st._trPrefsLoaded = true;
    // Deferred to the event loop because the caller is still in the middle of building a row; that
    // row is finished with the current values first and replaced afterwards. With `this` as
    // context, the call is dropped if the compose is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        std::optional<QString> src, tgt;
        try {
            src = Preferences::instance().getString(QStringLiteral("mail_tr_src"));
            tgt = Preferences::instance().getString(QStringLiteral("mail_tr_tgt"));
        } catch (const std::exception&) {
            return;
        }
        _st._trSrc = src.value_or(QStringLiteral("auto"));
        _st._trTgt = tgt.value_or(QStringLiteral("en"));
        // A stored code that is no longer a known language falls back instead of reaching the
        // drops and the request. The source may also be "auto", so that value is let through
        // before the language test; the target gets no such exception.
        if (!mailTrIsLang(_st._trTgt)) _st._trTgt = QStringLiteral("en");
        if (_st._trSrc != QLatin1String("auto") && !mailTrIsLang(_st._trSrc)) _st._trSrc = QStringLiteral("auto");
        _rebuildAiToolbar();
    });
}

// Best effort: when storing fails, the choice still holds for this compose, since the toolbar and
// the request read `_st` and not the preferences.
void MailComposeDialog::_saveTrPrefs() {
    try {
        Preferences::instance().setString(QStringLiteral("mail_tr_src"), _st._trSrc);
        Preferences::instance().setString(QStringLiteral("mail_tr_tgt"), _st._trTgt);
    } catch (const std::exception&) {
    }
}

// The cast relies on `_aiStrip` having been created as a ComposeAiStrip, although the member is
// declared as a plain QScrollArea; it must be set before the first call.
void MailComposeDialog::_rebuildAiToolbar() {
    static_cast<ComposeAiStrip*>(_aiStrip)->setRow(_composeAiToolbar());
}

// Builds a new row from the current state and returns it without a parent, so the caller has to
// place it.
QWidget* MailComposeDialog::_composeAiToolbar() {
    auto& l10n = L10nService::instance();
    _loadTrPrefs();
    const QColor blue(0x15, 0x65, 0xC0);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("mtr-row"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(HangulTranslateIcon::icon(14, blue).pixmap(14, 14));
    h->addWidget(icon);
    auto* label = new QLabel(l10n.tr(QStringLiteral("mailAiTranslate")), row);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, blue);
    label->setPalette(lp);
    h->addWidget(label);
    // While a request runs, the row ends here with a spinner. Leaving out the drops and buttons is
    // what keeps the user from starting a second request or changing languages from the toolbar.
    if (_st._aiBusy) {
        auto* busy = new QProgressBar(row);
        busy->setObjectName(QStringLiteral("mtr-busy"));
        // An empty range turns the bar into an endless busy indicator, as the request reports no
        // progress.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(14, 14);
        h->addWidget(busy);
        h->addStretch(1);
        return row;
    }
    h->addWidget(mailTrLangDrop(_st._trSrc, QStringLiteral("mtr"), [this](const QString& code) {
        _st._trSrc = code;
        _rebuildAiToolbar();
        _saveTrPrefs();
    }, true, row));
    auto* arrow = new QLabel(QStringLiteral("→"), row);
    h->addWidget(arrow);
    h->addWidget(mailTrLangDrop(_st._trTgt, QStringLiteral("mtr"), [this](const QString& code) {
        _st._trTgt = code;
        _rebuildAiToolbar();
        _saveTrPrefs();
    }, false, row));
    auto* go = new QToolButton(row);
    go->setObjectName(QStringLiteral("mtr-go"));
    go->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    go->setAutoRaise(true);
    go->setIcon(composeIcon("language", blue, 16));
    go->setText(l10n.tr(QStringLiteral("mailAiTranslateGo")));
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // Nobody sees an exception from it here, so _aiRequest handles service failures itself.
    connect(go, &QToolButton::clicked, this, [this] { _translateBody(); });
    h->addWidget(go);
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(18);
    h->addWidget(divider);
    auto* proof = new QToolButton(row);
    proof->setObjectName(QStringLiteral("mtr-proof"));
    proof->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    proof->setAutoRaise(true);
    proof->setIcon(composeIcon("checklist", QColor(0x2E, 0x7D, 0x32), 16));
    proof->setText(l10n.tr(QStringLiteral("mailAiProofreadAuto")));
    connect(proof, &QToolButton::clicked, this, [this] { _proofreadBody(); });
    h->addWidget(proof);
    h->addStretch(1);
    return row;
}

QCoro::Task<std::optional<QString>> MailComposeDialog::_aiResultDialog(bool proofread, QString text) {
    auto& l10n = L10nService::instance();
    QPointer<MailComposeDialog> self(this);
    const QString titleKey = proofread ? QStringLiteral("mailAiProofreadResultTitle") : QStringLiteral("mailAiResultTitle");
    QDialog* dialog = composeDialog(this, proofread ? QStringLiteral("mtr-proofResult") : QStringLiteral("mtr-result"), l10n.tr(titleKey));
    auto* v = static_cast<QVBoxLayout*>(dialog->layout());
    auto* titleRow = new QHBoxLayout;
    if (proofread) {
        auto* icon = new QLabel(dialog);
        icon->setPixmap(composeIcon("checklist", QColor(0x2E, 0x7D, 0x32), 18).pixmap(18, 18));
        titleRow->addWidget(icon);
    }
    auto* title = new QLabel(l10n.tr(titleKey), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    scaleFontSize(tf, tf, 1.15);
    title->setFont(tf);
    titleRow->addWidget(title, 1);
    v->addLayout(titleRow);
    auto* hint = new QLabel(l10n.tr(proofread ? QStringLiteral("mailAiProofreadHint") : QStringLiteral("mailAiResultHint")), dialog);
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, kComposeGrey);
    hint->setPalette(hp);
    v->addWidget(hint);
    auto* answer = new QPlainTextEdit(dialog);
    answer->setObjectName(QStringLiteral("mtr-answer"));
    answer->setReadOnly(true);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    composeFitWrap(answer, text);
    answer->setPlainText(text);
    if (proofread) {
        QTextCursor all(answer->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
    }
    QFont af = answer->font();
    af.setPointSizeF(12 * 0.75);
    answer->setFont(af);
    answer->setFixedWidth(proofread ? 520 : 480);
    answer->setMaximumHeight(proofread ? 320 : 280);
    answer->setStyleSheet(proofread ? QStringLiteral("QPlainTextEdit{background:#F1F8E9;border:1px solid #C5E1A5;border-radius:6px;}")
                                    : QStringLiteral("QPlainTextEdit{background:#FAFAFA;border:1px solid #E0E0E0;border-radius:6px;}"));
    v->addWidget(answer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Lives in the coroutine frame, which stays alive while the dialog is awaited, so the buttons
    // may write to it by reference. It stays empty when the dialog closes without a button.
    std::optional<QString> picked;
    const auto button = [&](const QString& key, const QString& value, bool filled) {
        auto* b = new QPushButton(l10n.tr(key), dialog);
        b->setObjectName(QStringLiteral("mtr-") + value);
        // Buttons in a dialog are auto-default and would take over Enter when focused; with that
        // off, Enter belongs to the filled button.
        b->setAutoDefault(false);
        if (filled) {
            b->setDefault(true);
            QPalette bp = b->palette();
            bp.setColor(QPalette::Button, palette().color(QPalette::Highlight));
            bp.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
            b->setPalette(bp);
            b->setAutoFillBackground(true);
        }
        // Cancel accepts the dialog too; only the value in `picked` tells the buttons apart.
        connect(b, &QPushButton::clicked, dialog, [dialog, value, &picked] {
            picked = value;
            dialog->accept();
        });
        buttons->addWidget(b);
    };
    button(QStringLiteral("commonCancel"), QStringLiteral("cancel"), false);
    // A proofread answer is a corrected version of the same text, so it can only replace the body,
    // not follow it.
    if (!proofread) button(QStringLiteral("mailAiAppend"), QStringLiteral("append"), false);
    button(proofread ? QStringLiteral("mailAiProofreadApply") : QStringLiteral("mailAiReplace"), QStringLiteral("replace"), true);
    v->addLayout(buttons);
    _aiDialog = dialog;
    co_await composeDialogRun(dialog);
    if (!self) co_return std::nullopt;
    co_return picked;
}

QCoro::Task<> MailComposeDialog::_translateBody() {
    co_await _aiRequest(false);
}

QCoro::Task<> MailComposeDialog::_proofreadBody() {
    co_await _aiRequest(true);
}

// Shared path of both buttons. `this` is a raw pointer inside the coroutine, so after each wait
// `self` is tested first and _stillShown, a member call, only after it.
QCoro::Task<> MailComposeDialog::_aiRequest(bool proofread) {
    auto& l10n = L10nService::instance();
    const QString text = _st._body->toPlainText().trimmed();
    // Whitespace alone counts as empty, and the return comes before the busy flag is set, so the
    // toolbar needs no reset.
    if (text.isEmpty()) {
        TimedSnackBar::showIn(SnackBarHost::surfaceFor(this), l10n.tr(QStringLiteral("mailAiEmptyBody")));
        co_return;
    }
    QPointer<MailComposeDialog> self(this);
    _st._aiBusy = true;
    QString answer;
    try {
        // "auto" becomes no source at all, leaving the language open; otherwise the service gets
        // language names, not the stored codes.
        const std::optional<QString> source =
            _st._trSrc == QLatin1String("auto") ? std::nullopt : std::optional<QString>(mailTrLangName(_st._trSrc));
        // The request leaves first; the toolbar shows it is busy while it travels.
        auto pending = proofread ? DeepSeekService::instance().proofreadAuto(text)
                                 : DeepSeekService::instance().translateMail(text, source, mailTrLangName(_st._trTgt));
        _rebuildAiToolbar();
        answer = co_await std::move(pending);
    } catch (const std::exception& e) {
        if (!self || !_stillShown()) co_return;
        // Cleared before the rebuild, since the new row reads the flag; the other way round the
        // spinner would stay.
        _st._aiBusy = false;
        _rebuildAiToolbar();
        const QString key = proofread ? QStringLiteral("mailAiProofreadFail") : QStringLiteral("mailAiTranslateFail");
        TimedSnackBar::showIn(SnackBarHost::surfaceFor(this), l10n.tr(key) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !_stillShown()) co_return;
    // The toolbar stays busy while the dialog is open. Cancel and dismissal match neither branch
    // below and leave the body as it is. Append keeps the body and adds a divider: "Hi" with the
    // answer "Salut" becomes "Hi", an empty line, "---" and "Salut".
    const std::optional<QString> choice = co_await _aiResultDialog(proofread, answer);
    if (!self || !_stillShown()) co_return;
    // The body as it stands now: what was typed while the request ran stays in an append.
    if (choice == QLatin1String("replace")) composeSetBody(_st._body, answer);
    else if (choice == QLatin1String("append") && !proofread)
        composeSetBody(_st._body, _st._body->toPlainText() + QStringLiteral("\n\n---\n") + answer);
    _st._aiBusy = false;
    _rebuildAiToolbar();
}

} // namespace zelvora
