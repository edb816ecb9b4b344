/*
 * Lets the mail composer find the template tokens left in a draft's subject and body, show them as
 * chips in a bar, and replace them with values. A recompute stores the remaining token keys in the
 * shared compose state and triggers a refresh, and the bar is drawn from that list. Chips, the
 * fill-all form and auto-fill gather values in different ways, but all end in one apply step,
 * which rewrites both texts and recomputes the list. The gathering steps are coroutines, so they
 * check that the dialog still exists, is not closed and is still shown before they touch the
 * draft.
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
#include "services/mail/mail_placeholder_suggest.h"
#include "services/mail/mail_sig_ops.h"
#include "services/mail/mail_template_values.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_doc_picker.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_body_token_index.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_recipient_chips.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_translation_language_drop.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/theme/scaled_font.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

// A template language, once set, wins over detection. Otherwise one token whose captured name is a
// key of _koToKey makes the whole draft "ko", even if the other tokens are not; a draft with no
// such token, or with no tokens at all, gives "en".
QString MailComposeDialog::_fillLang() const {
    if (_st._templateLang) return *_st._templateLang;
    // One pass over the tokens: a long body is not searched once per alias.
    const QString text = _st._subject->text() + QLatin1Char('\n') + _st._body->toPlainText();
    // The globalMatch iterator stops at the first Korean alias, so the rest of the text is not
    // scanned once the answer is known.
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext())
        if (_koToKey().contains(it.next().captured(1))) return QStringLiteral("ko");
    return QStringLiteral("en");
}

// Rebuilds the ordered, duplicate-free key list. With A and B in the subject and B and C in the
// body, the result is A, B, C.
void MailComposeDialog::_recomputeUnfilled() {
    // The index belongs to one QTextDocument. Comparing its parent with the body's current
    // document catches a swapped document, for which a new index is needed.
    if (!_bodyTokens || _bodyTokens->parent() != _st._body->document()) _bodyTokens = new MailBodyTokenIndex(_st._body->document());
    // No token spans a line, so the subject's keys come first, then the body's not seen yet.
    QStringList keys = mtplTokensIn(_st._subject->text());
    for (const QString& key : _bodyTokens->keys())
        if (!keys.contains(key)) keys << key;
    // An unchanged list ends here, so edits that don't touch the set or order of tokens cost no
    // refresh.
    if (keys == _st._unfilled) return;
    _st._unfilled = keys;
    // Before the dialog is built the list is only stored, because there are no finished widgets to
    // refresh yet.
    if (_built) _refresh();
}

// Rebuilds the bar's contents from _st._unfilled, but only when something that shapes them has
// changed.
void MailComposeDialog::_placeholderBar() {
    auto& l10n = L10nService::instance();
    auto* bar = static_cast<ComposePlaceholderBar*>(_phBar);
    const QString lang = _fillLang();
    // The signature joins language, width mode and keys: Korean, wide, with keys a and b gives
    // "ko|w|a,b". Anything new that alters the bar's look must be added here, or the bar will keep
    // its old contents.
    const QString shown = lang + QLatin1Char('|') + (bar->wide() ? QStringLiteral("w|") : QStringLiteral("n|")) + _st._unfilled.join(QLatin1Char(','));
    // Skipping an identical rebuild also keeps the existing chip widgets, one of which may be the
    // anchor of an open menu. The layout test forces the first build.
    if (shown == _phShown && bar->layout()) return;
    _phShown = shown;
    // Deleting a QLayout does not delete the widgets it arranged, so its items are cleared first.
    // The layout itself must then go, because a QWidget refuses a second one while it still has
    // the first.
    if (bar->layout()) mtplClearLayout(bar->layout());
    delete bar->layout();
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new QLabel(bar);
    icon->setPixmap(composeIcon("sticky_note_2", QColor(0xE6, 0x51, 0x00), 16).pixmap(16, 16));
    head->addWidget(icon);
    auto* count = new QLabel(l10n.t(QStringLiteral("mtpl_unfilled"), {{QStringLiteral("n"), int(_st._unfilled.size())}}), bar);
    count->setObjectName(QStringLiteral("mtpl-unfilledCount"));
    QFont cf = count->font();
    cf.setBold(true);
    scaleFontSize(cf, cf, 0.9);
    count->setFont(cf);
    head->addWidget(count);
    auto* strip = new QScrollArea(bar);
    strip->setObjectName(QStringLiteral("mtpl-chips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget(strip);
    chips->setAutoFillBackground(false);
    auto* ch = new QHBoxLayout(chips);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(4);
    for (const QString& key : _st._unfilled) {
        auto* chip = new QToolButton(chips);
        chip->setObjectName(QStringLiteral("mtpl-chip-") + key);
        chip->setText(mtplTokenFor(key, lang) + QStringLiteral(" ▾"));
        chip->setToolTip(mtplPlaceholderLabel(key));
        QFont f = chip->font();
        scaleFontSize(f, f, 0.9);
        chip->setFont(f);
        // The key is captured by value since the loop variable is gone by the time the chip is
        // clicked.
        connect(chip, &QToolButton::clicked, this, [this, key, chip] { _openTokenMenu(key, chip); });
        ch->addWidget(chip);
    }
    ch->addStretch(1);
    strip->setWidget(chips);
    // The height is taken from the size hint after all chips have been added, plus 2 pixels, so
    // the row fits without a vertical scroll bar.
    strip->setFixedHeight(chips->sizeHint().height() + 2);
    // A wide bar puts the chips between the count and the buttons on one row; a narrow one gives
    // them a second row below.
    if (bar->wide()) {
        head->addWidget(strip, 1);
        _placeholderButtons(head);
        column->addLayout(head);
    } else {
        head->addStretch(1);
        _placeholderButtons(head);
        column->addLayout(head);
        column->addWidget(strip);
    }
}

// Appends the three action buttons to whichever row the caller passes; they are parented to
// _phBar, not to the row.
void MailComposeDialog::_placeholderButtons(QBoxLayout* row) {
    auto& l10n = L10nService::instance();
    auto* autoFill = new QPushButton(l10n.tr(QStringLiteral("mtpl_autoFill")), _phBar);
    autoFill->setObjectName(QStringLiteral("mtpl_autoFill"));
    autoFill->setToolTip(l10n.tr(QStringLiteral("mtpl_autoFillTip")));
    autoFill->setFlat(true);
    connect(autoFill, &QPushButton::clicked, this, [this] { _autoFill(); });
    auto* fillAll = new QPushButton(l10n.tr(QStringLiteral("mtpl_fillAll")), _phBar);
    fillAll->setObjectName(QStringLiteral("mtpl_fillAll"));
    fillAll->setFlat(true);
    connect(fillAll, &QPushButton::clicked, this, [this] { _fillAllDialog(); });
    auto* hide = new QToolButton(_phBar);
    hide->setObjectName(QStringLiteral("mtpl_hideBar"));
    hide->setToolTip(l10n.tr(QStringLiteral("mtpl_hideBar")));
    hide->setAutoRaise(true);
    hide->setText(QStringLiteral("⊘"));
    hide->setIcon(composeIcon("visibility_off", kComposeGrey, 16));
    // With an icon set, a tool button shows only the icon by default. Clearing it when the painter
    // has no such glyph makes the text symbol above appear instead.
    if (!IconPainter::knows(IconFamily::line, QStringLiteral("visibility_off"))) hide->setIcon(QIcon());
    connect(hide, &QToolButton::clicked, this, [this] {
        _st._placeholderBarHidden = true;
        _refresh();
    });
    row->addWidget(autoFill);
    row->addWidget(fillAll);
    row->addWidget(hide);
}

// The common end of each fill path. The recompute comes last so that it sees both new texts and
// drops the keys that are now filled.
void MailComposeDialog::_applyValues(const MtplValues& values) {
    const QString subject = mtplFill(_st._subject->text(), values);
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so an unchanged
    // subject is left alone.
    if (subject != _st._subject->text()) _st._subject->setText(subject);
    const QString body = mtplFill(_st._body->toPlainText(), values);
    _replaceBodyKeepingCursor(body);
    _recomputeUnfilled();
}

// Fills one key and remembers the value. Blank or whitespace-only input leaves the token in place
// and stores nothing.
void MailComposeDialog::_fillToken(const QString& key, const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return;
    _applyValues({{key, trimmed}});
    mtplRememberValue(key, trimmed);
}

// Selects the next occurrence of a token, wrapping round the body, and turns to the subject only
// if the body has none.
void MailComposeDialog::_selectToken(const QString& key) {
    const QTextCursor cur = _st._body->textCursor();
    // Starting at the end of the selection makes repeated calls step forward. With occurrences at
    // 5–10 and 40–45 and the first selected, the search starts at 10 and finds 40; from 45 it
    // finds nothing and restarts at 0.
    const int from = _st._body->hasFocus() ? cur.selectionEnd() : 0;
    const QString body = _st._body->toPlainText();
    std::optional<MtplTokenPos> at = mtplFindToken(body, key, from);
    if (!at) at = mtplFindToken(body, key, 0);
    if (at) {
        _st._body->setFocus();
        QTextCursor sel(_st._body->document());
        sel.setPosition(at->start);
        sel.setPosition(at->end, QTextCursor::KeepAnchor);
        _st._body->setTextCursor(sel);
        return;
    }
    if (const std::optional<MtplTokenPos> inSubject = mtplFindToken(_st._subject->text(), key, 0)) {
        // setSelection takes a start and a length, not an end: a token at 4–9 is selected with 4
        // and 5.
        _st._subject->setFocus();
        _st._subject->setSelection(inSubject->start, inSubject->end - inSubject->start);
    }
}

// Returns the text as typed, or nullopt if the dialog is dismissed; trimming is left to
// _fillToken. The strings are taken by value because a reference could dangle while the coroutine
// is suspended.
QCoro::Task<std::optional<QString>> MailComposeDialog::_askTokenValue(QString key, QString lang) {
    QPointer<MailComposeDialog> self(this);
    QDialog* dialog = composeDialog(this, QStringLiteral("mtpl-askValue"), mtplPlaceholderLabel(key) + QStringLiteral("  ") + mtplTokenFor(key, lang));
    // The cast relies on composeDialog having installed a QVBoxLayout.
    auto* v = static_cast<QVBoxLayout*>(dialog->layout());
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    v->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("mtpl-askValue-field"));
    field->setFixedWidth(380);
    v->addWidget(field);
    QPushButton* apply = composeDialogButtons(dialog, QStringLiteral("mtpl_apply"));
    std::optional<QString> result;
    // Capturing result by reference works because it lives in the coroutine frame, which stays
    // alive while the dialog is awaited below.
    const auto take = [dialog, field, &result] {
        result = field->text();
        dialog->accept();
    };
    connect(field, &QLineEdit::returnPressed, dialog, take);
    connect(apply, &QPushButton::clicked, dialog, take);
    co_await composeDialogRun(dialog, field);
    // The composer can be destroyed while the dialog is open, in which case the QPointer is null
    // and the answer is dropped.
    if (!self) co_return std::nullopt;
    co_return result;
}

QCoro::Task<std::optional<QDate>> MailComposeDialog::_pickDate() {
    QPointer<MailComposeDialog> self(this);
    QDialog* dialog = composeDialog(this, QStringLiteral("mtpl-datePicker"), L10nService::instance().tr(QStringLiteral("mtpl_pickDate")));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("mtpl-calendar"));
    // The calendar follows the interface language, while the inserted date text is formatted later
    // in the draft's fill language.
    calendar->setLocale(QLocale(_uiLang() == QLatin1String("ko") ? QLocale::Korean : QLocale::English));
    const QDate today = QDate::currentDate();
    calendar->setMinimumDate(QDate(today.year() - 5, 1, 1));
    // The upper bound is 1 January, so of the tenth year ahead only its first day can be chosen.
    calendar->setMaximumDate(QDate(today.year() + 10, 1, 1));
    calendar->setSelectedDate(today);
    dialog->layout()->addWidget(calendar);
    QPushButton* ok = composeDialogButtons(dialog, QStringLiteral("commonOk"));
    std::optional<QDate> result;
    const auto take = [dialog, calendar, &result] {
        result = calendar->selectedDate();
        dialog->accept();
    };
    connect(calendar, &QCalendarWidget::activated, dialog, take);
    connect(ok, &QPushButton::clicked, dialog, take);
    co_await composeDialogRun(dialog, calendar);
    if (!self) co_return std::nullopt;
    co_return result;
}

// Runs a chip's menu and carries out the pick. The language is read once before the first wait, so
// the menu, prompt and date format agree even if the draft changes meanwhile.
QCoro::Task<> MailComposeDialog::_openTokenMenu(QString key, QWidget* chip) {
    QPointer<MailComposeDialog> self(this);
    const QString lang = _fillLang();
    auto pending = mtplSuggestions(key, _st._account, lang, _st._to->text());
    const std::optional<PhPick> pick = co_await showPlaceholderMenu(chip, lang, std::move(pending), key);
    // self is tested before _st because _st is a member of the object that may be gone. The same
    // checks follow each later wait.
    if (!pick || !self || _st._closed || !_stillShown()) co_return;
    switch (pick->kind) {
    case PhPickKind::value:
        _fillToken(key, pick->value);
        break;
    case PhPickKind::find:
        _selectToken(key);
        break;
    case PhPickKind::type: {
        const std::optional<QString> typed = co_await _askTokenValue(key, lang);
        if (typed && self && !_st._closed && _stillShown()) _fillToken(key, *typed);
        break;
    }
    case PhPickKind::pickDate: {
        const std::optional<QDate> date = co_await _pickDate();
        if (date && self && !_st._closed && _stillShown()) _fillToken(key, mtplDateFor(lang, *date));
        break;
    }
    }
}

QCoro::Task<> MailComposeDialog::_fillAllDialog() {
    auto& l10n = L10nService::instance();
    // This copy fixes the keys for the life of the form, so keys and fields stay matched by index
    // even if _st._unfilled changes meanwhile. Returning on an empty list also makes
    // fields.first() below valid.
    const QStringList keys = _st._unfilled;
    if (keys.isEmpty()) co_return;
    QPointer<MailComposeDialog> self(this);
    const QString lang = _fillLang();
    QDialog* dialog = composeDialog(this, QStringLiteral("mtpl-fillAll"), l10n.tr(QStringLiteral("mtpl_fillTitle")));
    dialog->setFixedWidth(420);
    auto* v = static_cast<QVBoxLayout*>(dialog->layout());
    auto* title = new QLabel(l10n.tr(QStringLiteral("mtpl_fillTitle")), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    v->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* cv = new QVBoxLayout(content);
    auto* hint = new QLabel(l10n.tr(QStringLiteral("mtpl_fillHint")), content);
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, kComposeGrey);
    hint->setPalette(hp);
    cv->addWidget(hint);
    QList<QLineEdit*> fields;
    for (const QString& key : keys) {
        auto* label = new QLabel(mtplPlaceholderLabel(key) + QStringLiteral("  ") + mtplTokenFor(key, lang), content);
        label->setTextFormat(Qt::PlainText);
        cv->addWidget(label);
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("mtpl-fill-") + key);
        cv->addWidget(field);
        fields << field;
    }
    cv->addStretch(1);
    scroll->setWidget(content);
    scroll->setMaximumHeight(420);
    v->addWidget(scroll, 1);
    QPushButton* apply = composeDialogButtons(dialog, QStringLiteral("mtpl_apply"));
    // Stays empty unless the apply button is pressed, which is how a dismissed form is told from
    // one applied with blank fields.
    std::optional<MtplValues> values;
    connect(apply, &QPushButton::clicked, dialog, [dialog, &values, keys, fields] {
        values.emplace();
        for (int i = 0; i < keys.size(); ++i) values->insert(keys.at(i), fields.at(i)->text());
        dialog->accept();
    });
    co_await composeDialogRun(dialog, fields.first());
    if (!self || !values || _st._closed || !_stillShown()) co_return;
    // All values go in with one call, so the texts are rewritten and the keys recomputed once
    // rather than per field.
    _applyValues(*values);
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        if (!it.value().trimmed().isEmpty()) mtplRememberValue(it.key(), it.value().trimmed());
}

// Fills whatever values are already known for the account, language and recipients without asking.
// Unlike the typed paths, it does not pass them to mtplRememberValue.
QCoro::Task<> MailComposeDialog::_autoFill() {
    QPointer<MailComposeDialog> self(this);
    MtplValues values;
    try {
        values = co_await mtplKnownValues(_st._account, _fillLang(), _st._to->text());
    } catch (const std::exception&) {
        // A failed lookup ends quietly, with the draft as it was.
        co_return;
    }
    if (!self || _st._closed || !_stillShown()) co_return;
    _applyValues(values);
}

} // namespace zelvora
