/*
 * Runs the mail compose form: opens it in a window or over the screen, fills it from a draft, a
 * source mail or given texts, and keeps its widgets in step with the state in _st. show() picks
 * the host, the constructor fills the fields and starts listening for edits, and _finish() reports
 * the result back to that host. Changes to _st become visible through _refresh(). A form destroyed
 * with unsaved edits saves them in its destructor, so being closed by its host does not lose them.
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
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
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
#include "ui/mail/mail_account_dot.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

namespace {

// Empty unless a test sets it; _now() then falls back to the system clock. The reference lets the
// same function serve for setting and reading.
std::function<QDateTime()>& composeClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

MailComposeDialog::Presenter& composePresenter() {
    static MailComposeDialog::Presenter presenter;
    return presenter;
}

// The modal dialog's host: centred over the window, or covering it whole as the phone page.
class ComposeOverlay : public ModalOverlay {
  public:
    ComposeOverlay(QWidget* host, MailComposeDialog* compose) : ModalOverlay(host, compose), _compose(compose) {
        setObjectName(QStringLiteral("mailComposeOverlay"));
    }
    // The overlay asks for this whenever it places the form, so the phone page covers the host and
    // other layouts keep the base class's placing.
    QRect panelGeometry() const override {
        if (_compose && _compose->state()._phoneLayout) return rect();
        return ModalOverlay::panelGeometry();
    }

  protected:
    // The form is built for the new size before relayout(), which places it by the state that
    // build leaves behind.
    void resizeEvent(QResizeEvent* event) override {
        ModalOverlay::resizeEvent(event);
        if (_compose) _compose->build();
        relayout();
    }

  private:
    QPointer<MailComposeDialog> _compose;
};

// A source mail whose body is absent still gives a text, so the quote and forward builders need no
// case for it.
QString composeSourceText(const std::optional<MailBody>& body) {
    return body ? mailReadable(*body) : mailBodyAsText(std::nullopt, std::nullopt);
}

} // namespace

QString accountLine(const EmailAccount& a) {
    return a.displayName + QStringLiteral(" <") + a.emailAddress + QLatin1Char('>');
}

// A window-modal dialog over the compose that deletes itself when closed.
QDialog* composeDialog(QWidget* parent, const QString& name, const QString& title) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    // The layout attaches itself to the dialog; composeDialogButtons() relies on finding a
    // QVBoxLayout there.
    new QVBoxLayout(dialog);
    return dialog;
}

// "commonCancel", which rejects the dialog, and the confirming button at the right; gives the
// confirming one.
QPushButton* composeDialogButtons(QDialog* dialog, const QString& confirmKey) {
    // The confirming button is not connected to anything here: the caller decides what it does and
    // when the dialog is accepted.
    auto& l10n = L10nService::instance();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), dialog);
    cancel->setObjectName(QStringLiteral("commonCancel"));
    auto* confirm = new QPushButton(l10n.tr(confirmKey), dialog);
    confirm->setObjectName(confirmKey);
    for (QPushButton* b : {cancel, confirm}) {
        // In a QDialog, Enter in a text field would otherwise press an auto-default button.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // An unchecked cast: the dialog must have a QVBoxLayout, as those from composeDialog() have.
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return confirm;
}

// Opens the dialog and completes when it closed.
QCoro::Task<> composeDialogRun(QDialog* dialog, QWidget* focus) {
    SignalWait closed;
    // The wait is attached before the dialog opens, so even an immediate close is noticed. A
    // dialog from composeDialog() deletes itself on closing, so callers should not count on the
    // pointer afterwards.
    closed.endOn(dialog, &QDialog::finished);
    dialog->open();
    if (focus) focus->setFocus();
    co_await closed;
}

// Wrapping a line of hundreds of thousands of characters takes the text layout minutes; such a
// text (an AI answer without line breaks) is shown unwrapped instead.
void composeFitWrap(QPlainTextEdit* edit, const QString& text) {
    constexpr qsizetype kLongestWrapped = 20000;
    qsizetype longest = 0, start = 0;
    // Measures the longest line. For "ab\ncde" the lines run from 0 to 2 and from 3 to 6, giving
    // 3; start then becomes 7 and the loop ends. An empty text makes one round with length 0. A
    // line of exactly 20000 characters is still wrapped.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    edit->setLineWrapMode(longest > kLongestWrapped ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

// One edit of the body's undo history, so Ctrl+Z brings the text before it back.
void composeSetBody(QPlainTextEdit* body, const QString& text) {
    // Set before the text goes in, so that a very long line is not laid out wrapped first.
    composeFitWrap(body, text);
    QTextCursor all(body->document());
    all.beginEditBlock();
    // Replacing the selection keeps the undo history, which setPlainText() would clear; the edit
    // block joins removal and insertion into one undo step.
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
}

QIcon composeIcon(const char* name, const QColor& color, int px, IconFamily family) {
    return IconPainter::icon(family, QString::fromLatin1(name), color, px);
}

QString composeModeName(ComposeMode mode) {
    switch (mode) {
    case ComposeMode::reply:
        return QStringLiteral("reply");
    case ComposeMode::forward:
        return QStringLiteral("forward");
    case ComposeMode::create:
        break;
    }
    return QStringLiteral("create");
}

void MailComposeDialog::setPresenterForTests(Presenter presenter) {
    composePresenter() = std::move(presenter);
}

void MailComposeDialog::setClockForTests(std::function<QDateTime()> clock) {
    composeClock() = std::move(clock);
}

QDateTime MailComposeDialog::_now() {
    return composeClock() ? composeClock()() : QDateTime::currentDateTime();
}

bool MailComposeDialog::_isImapAccount(const EmailAccount& account) {
    return account.incomingType.toLower() == QLatin1String("imap");
}

QCoro::Task<std::optional<bool>> MailComposeDialog::show(QWidget* context, EmailAccount account, MailComposeOptions options) {
    // A presenter set by a test replaces the whole dialog, so it comes even before the check for a
    // missing context.
    if (composePresenter()) {
        auto shown = composePresenter()(context, account, options);
        const std::optional<bool> sent = co_await std::move(shown);
        co_return sent;
    }
    if (!context) co_return std::nullopt;
    // Unless a full screen form is asked for, the compose gets a window of its own, and the
    // caller's floating and inline flags are overwritten.
    if (!options.fullScreen) {
        options.floating = true;
        options.inlinePane = false;
        // A reply or a forward says so in its window's title, before the account it goes from.
        const QString title = options.mode == ComposeMode::create
                                  ? accountLine(account)
                                  : L10nService::instance().tr(_titleFor(options.mode)) + QStringLiteral(" \u2014 ") + accountLine(account);
        const MailComposeWindows::Builder builder = [account, options](const MailComposeWindows::Complete& complete) -> QWidget* {
            MailComposeOptions o = options;
            // Set on a copy of the options made for this form. _finish() calls it, and so the
            // window's host learns whether the mail was sent.
            o.onClose = [complete](bool sent) { complete(sent); };
            return new MailComposeDialog(account, o);
        };
        auto opening = MailComposeWindows::open(context, builder, title);
        const std::optional<bool> sent = co_await std::move(opening);
        co_return sent;
    }
    QWidget* surface = SnackBarHost::surfaceFor(context);
    if (!surface) co_return std::nullopt;
    // Over the screen the result travels through the overlay, so the flags and callback that would
    // send _finish() the other way are cleared.
    options.floating = false;
    options.inlinePane = false;
    options.onClose = {};
    auto* compose = new MailComposeDialog(std::move(account), std::move(options));
    auto* overlay = new ComposeOverlay(surface, compose);
    // A press beside the form must not throw away what was written.
    overlay->setDismissible(false);
    // Made again over the window: its width picks the layout and its font the text scale.
    compose->_built = false;
    compose->build();
    overlay->relayout();
    auto closed = overlay->result();
    const QVariant result = co_await std::move(closed);
    // No value means the form closed without giving a result; false means it was closed without
    // sending.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toBool();
}

// The order matters: the fields are filled first, _markSaved() then records that content as the
// saved state, and only afterwards are the textChanged handlers connected. Connected earlier, the
// first fill would count as an edit by the user.
MailComposeDialog::MailComposeDialog(EmailAccount account, MailComposeOptions options, QWidget* parent)
    : QWidget(parent), _initialAccount(std::move(account)), _options(std::move(options)) {
    setObjectName(QStringLiteral("mailCompose"));
    setFocusPolicy(Qt::StrongFocus);
    _st._account = _initialAccount;
    _database = MailDraftKeeper::currentMark();
    _open().append(this);
    // A static initialiser runs once per process, so the two hooks are set by the first compose
    // and not again by later ones.
    static const bool hooked = [] {
        // Before the loop ends and the database closes, open composes keep what was written.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { _keepAllForQuit(); });
        MailDraftKeeper::onSwitch([] { _keepAllForSwitch(); });
        return true;
    }();
    (void)hooked;
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    _form = _leftColumn();
    _st._autoSaveTimer = new QTimer(this);
    _st._autoSaveTimer->setObjectName(QStringLiteral("mailComposeAutoSave"));
    // The timer fires once per start and has to be started again for each further autosave.
    _st._autoSaveTimer->setSingleShot(true);
    _st._autoSaveTimer->setTimerType(Qt::PreciseTimer);
    _st._autoSaveTimer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(autoSaveDelay));
    connect(_st._autoSaveTimer, &QTimer::timeout, this, [this] { _autoSave(); });
    _initContent();
    _rebuildAiToolbar();
    _recomputeUnfilled();
    _markSaved(_snapParts());
    for (QLineEdit* e : {_st._to, _st._cc, _st._subject}) connect(e, &QLineEdit::textChanged, this, [this] { _onEdited(); });
    for (QLineEdit* e : {_st._to, _st._cc}) connect(e, &QLineEdit::textChanged, this, [this] { _refreshBookSummary(); });
    connect(_st._body, &QPlainTextEdit::textChanged, this, [this] { _onEdited(); });
    for (QLineEdit* e : {_st._to, _st._cc, _st._subject}) connect(e, &QLineEdit::textChanged, this, [this] { _recomputeUnfilled(); });
    connect(_st._body, &QPlainTextEdit::textChanged, this, [this] { _recomputeUnfilled(); });
    build();
    // The signatures load without holding the compose up; the body's signature step reads them.
    QTimer::singleShot(0, this, [this] {
        try {
            MailTemplateRepository::instance().ensureSignatures();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("MSIG01 signatures load failed: ") + QString::fromUtf8(e.what()));
        }
        _initSignatureAndTemplate();
    });
}

MailComposeDialog::~MailComposeDialog() {
    // Leaves the list of open forms first, so the handlers for quitting and switching no longer
    // find a form that is being destroyed.
    _open().removeAll(this);
    _st._autoSaveTimer->stop();
    // A form marked closed is left alone; otherwise unsaved edits are stored now, while the fields
    // still exist.
    if (!_st._closed && _isDirty()) _saveOnClose();
    // The handle may already point to a newer form, which must not be detached by the end of this
    // one.
    if (_options.handle && _options.handle->_compose == this) _options.handle->_compose = nullptr;
}

QString MailComposeDialog::_withPrefix(const QString& prefix, const QString& subject) {
    // The case is ignored, so "RE: Plan" stays as it is while "Plan" becomes "Re: Plan".
    if (subject.toLower().startsWith(prefix.toLower())) return subject;
    return prefix + subject;
}

QStringList MailComposeDialog::_parseAddresses(const QString& text) {
    return RecipientChips::parse(text);
}

std::optional<QString> MailComposeDialog::_invalidRecipient(const QStringList& entries) {
    // Gives the first bad entry, so a message can name it; no value means that none was found,
    // which includes an empty list.
    for (const QString& e : entries)
        if (!RecipientChips::valid(e)) return e;
    return std::nullopt;
}

QString MailComposeDialog::_quoteDate(const std::optional<QDateTime>& date) {
    // A missing or invalid date gives an empty string, and the header line is then built without
    // one.
    if (!date || !date->isValid()) return {};
    // In the user's language and time zone, as the reader shows it.
    const QDateTime local = date->toLocalTime();
    return L10nService::instance().fullDate(local.date()) + QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm"));
}

// Later sources win. Reply or forward values come first, then initialTo replaces the recipient.
// Without a draft, the initial subject and body replace theirs; with one, the draft's recipient,
// Cc, subject and body replace everything, even when they are empty.
void MailComposeDialog::_initContent() {
    auto& l10n = L10nService::instance();
    if (_options.handle) _options.handle->_compose = this;
    const std::optional<MailLocalDraft>& draft = _options.draft;
    // A reopened draft keeps its id, so saving goes on under the same entry; other forms get a new
    // one.
    _st._draftId = draft && !draft->id.isEmpty() ? draft->id : MailDraftRepository::newId();
    _st._attachments = draft ? draft->attachments : _options.initialAttachments;
    QString to, subject, body;
    if (_options.mode == ComposeMode::reply && _options.source) {
        to = _options.source->fa;
        subject = _withPrefix(QStringLiteral("Re: "), _options.source->s);
        body = _buildQuoteBody(*_options.source, _options.sourceBody);
    } else if (_options.mode == ComposeMode::forward && _options.source) {
        subject = _withPrefix(QStringLiteral("Fwd: "), _options.source->s);
        body = _buildForwardBody(*_options.source, _options.sourceBody);
    }
    if (_options.initialTo && !_options.initialTo->isEmpty()) to = *_options.initialTo;
    QString cc;
    if (!draft) {
        if (_options.initialSubject) subject = *_options.initialSubject;
        if (_options.initialBody) body = *_options.initialBody;
    } else {
        to = draft->to;
        cc = draft->cc;
        subject = draft->subject;
        body = draft->body;
        // Empty values in the draft leave the state as it is, so a quote anchor set by the reply
        // or forward step above survives.
        if (!draft->signatureId.isEmpty()) _st._signatureId = draft->signatureId;
        if (!draft->sigBlock.isEmpty()) _st._sigBlock = draft->sigBlock;
        if (!draft->quoteAnchor.isEmpty()) _st._quoteAnchor = draft->quoteAnchor;
        _st._showCc = !cc.trimmed().isEmpty();
    }
    _st._to->setText(to);
    _st._cc->setText(cc);
    _st._subject->setText(subject);
    _st._body->setPlainText(body);
    // The draft opens under the account it was written with; if that account no longer exists, the
    // one passed in stays.
    if (draft && draft->accountId != _st._account.id)
        if (const EmailAccount* owner = EmailAccountRepository::instance().byId(draft->accountId)) _st._account = *owner;
    (void)l10n;
}

// Puts three line feeds above the quote as room for the answer, then the header and the source
// with "> " before each line: "a\nb" becomes "> a\n> b", and an empty line becomes "> ". The
// finished header is kept as the quote anchor, so it must be the exact text that goes into the
// body.
QString MailComposeDialog::_buildQuoteBody(const MailHeaderItem& source, const std::optional<MailBody>& body) {
    auto& l10n = L10nService::instance();
    const QString text = composeSourceText(body);
    QString header = l10n.tr(QStringLiteral("mailReplyHeader"));
    header.replace(QStringLiteral("{from}"), source.fa);
    header.replace(QStringLiteral("{date}"), _quoteDate(source.d));
    _st._quoteAnchor = header;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line.prepend(QStringLiteral("> "));
    return QStringLiteral("\n\n\n") + header + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// Unlike a reply, the source text goes in without line marks, under its sender, date and subject.
// The anchor is the first header line only.
QString MailComposeDialog::_buildForwardBody(const MailHeaderItem& source, const std::optional<MailBody>& body) {
    auto& l10n = L10nService::instance();
    const QString text = composeSourceText(body);
    const QString header = l10n.tr(QStringLiteral("mailForwardHeader"));
    _st._quoteAnchor = header;
    return QStringLiteral("\n\n\n") + header + QLatin1Char('\n') + l10n.tr(QStringLiteral("mailFrom")) + QStringLiteral(": ") +
           source.fa + QLatin1Char('\n') + l10n.tr(QStringLiteral("mailDate")) + QStringLiteral(": ") + _quoteDate(source.d) +
           QLatin1Char('\n') + l10n.tr(QStringLiteral("mailSubject")) + QStringLiteral(": ") + source.s + QStringLiteral("\n\n") + text;
}

int MailComposeDialog::_screenWidth() const {
    // Inside an overlay the form may be narrower than the screen, so the host's width is the one
    // that counts; otherwise it is the width of the form's window.
    if (const ModalOverlay* overlay = ModalOverlay::of(this); overlay && overlay->host()) return overlay->host()->width();
    return window()->width();
}

MailComposeDialog::Layout MailComposeDialog::_layoutFor() const {
    if (_options.floating || _options.inlinePane) return Layout::floating;
    // Floating and inline forms never take the phone layout, however narrow they are. A width of
    // exactly kPhoneBelow still counts as modal.
    return _screenWidth() < kPhoneBelow ? Layout::phone : Layout::modal;
}

bool MailComposeDialog::_typing() const {
    // No on-screen keyboard here: the body's focus alone stands for typing on the phone page.
    return _st._phoneLayout && _st._body->hasFocus();
}

bool MailComposeDialog::_stillShown() const {
    return StillShownGuard(const_cast<MailComposeDialog*>(this)).alive();
}

// Sets the widgets from _st and may be called at any time, as it does not depend on what changed.
// While the user is typing on the phone page, the attachment, AI and placeholder bars are hidden
// to leave room for the body.
void MailComposeDialog::_refresh() {
    auto& l10n = L10nService::instance();
    const bool typing = _typing();
    _ccRow->setVisible(_st._showCc);
    _toBook->setChecked(_st._bookOpen && _st._bookTarget == QLatin1String("to"));
    _ccBook->setChecked(_st._bookOpen && _st._bookTarget == QLatin1String("cc"));
    for (QToolButton* b : {_toBook, _ccBook})
        b->setIcon(composeIcon("people", b->isChecked() ? palette().color(QPalette::Highlight) : kComposeGrey, 18));
    _refreshBookSummary();
    _ccToggle->setText(_st._showCc ? QStringLiteral("−") : QStringLiteral("+ Cc"));
    _attachBar->setVisible(!typing);
    _aiStrip->setVisible(!typing);
    _phBar->setVisible(!typing && !_st._unfilled.isEmpty() && !_st._placeholderBarHidden);
    // isVisibleTo() answers for the bar within the form, so the bar is filled even while the
    // window itself is not on screen yet.
    if (_phBar->isVisibleTo(_form)) _placeholderBar();
    _attachCount->setVisible(typing && !_st._attachments.isEmpty());
    _attachCount->setText(QStringLiteral("📎 %1").arg(_st._attachments.size()));
    // The row holds one item besides the chips: three attachments make a count of 4. The chips are
    // made again only when the numbers differ.
    if (_chipRow->count() - 1 != _st._attachments.size()) _refreshAttachments();
    _errorLabel->setVisible(bool(_st._error));
    _errorLabel->setText(_st._error.value_or(QString()));
    // Some of these controls may have been deleted since they were listed, hence the QPointers and
    // the check.
    for (const QPointer<QWidget>& w : _busyControls)
        if (w) w->setEnabled(!_st._sending);
    if (_draftButton) {
        _draftButton->setEnabled(!_st._sending && !_st._savingDraft);
        _draftButton->setIcon(composeIcon(_st._savingDraft ? "sync" : "save", _draftButton->palette().color(QPalette::ButtonText)));
    }
    if (_draftAction) _draftAction->setEnabled(!_st._savingDraft);
    _refreshHint();
    if (_sendButton) {
        _sendButton->setText(l10n.tr(_st._sending ? QStringLiteral("mailSending") : QStringLiteral("mailSendButton")));
        _sendButton->setIcon(composeIcon(_st._sending ? "sync" : "mail", _sendButton->palette().color(QPalette::ButtonText)));
    }
}

QSize MailComposeDialog::sizeHint() const {
    // Only the modal layout is sized by its frame; the others fill what their host gives them.
    if (_layout == Layout::modal && _frame) return _frame->sizeHint();
    return QWidget::sizeHint();
}

void MailComposeDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted in every case, so Escape does not travel on to a parent widget, even while
        // sending, when it does nothing here.
        event->accept();
        // The first Escape closes an address book lying over the form; the next one closes the
        // form.
        if (_addressBookOverlay()) _setBook(false, _st._bookTarget);
        else if (!_st._sending) _finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MailComposeDialog::eventFilter(QObject* watched, QEvent* event) {
    // The hint is cut to the width it gets.
    if (_hint && watched == _hint && event->type() == QEvent::Resize) _refreshHint();
    if (_st._body && watched == _st._body && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn) _st._bodyTouched = true;
        // Put off until the focus event has been delivered, since _refresh() asks which widget has
        // the focus. The base class's answer lets the body handle the event as usual.
        if (_st._phoneLayout) QTimer::singleShot(0, this, [this] { _refresh(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Every way of closing the form from inside should end here, because the host decides how the
// result is passed on: by callback for a window or pane, by the overlay otherwise.
void MailComposeDialog::_finish(bool sent) {
    if (_options.floating || _options.inlinePane) {
        if (_options.onClose) _options.onClose(sent);
        return;
    }
    ModalOverlay::finishFrom(this, sent);
}

void MailComposeDialog::_switchAccount(const EmailAccount& account) {
    if (account.id == _st._account.id) return;
    // Copied before the change, because the stored draft has to be discarded under the old
    // account.
    const EmailAccount old = _st._account;
    _st._account = account;
    // Dropped before the signature is set below, which would otherwise be rendered with the
    // previous sender's values.
    _st._senderValues.reset();
    // The new sender's default signature, or the chosen one rendered with the new sender's values.
    std::optional<QString> signature;
    try {
        signature = MailTemplateRepository::instance().defaultSignatureId(account.id, _isReplyMode());
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MSIG01 default signature failed: ") + QString::fromUtf8(e.what()));
    }
    // A failed lookup leaves `signature` empty, and the signature already chosen is rendered
    // again. With neither of the two, the body is not touched.
    if (signature || _st._signatureId) _setSignature(signature ? signature : _st._signatureId);
    // The title row shows the new sender.
    _rebuildFrame(_layoutFor());
    // True when a draft may be stored already: either an autosave has run or the form was opened
    // from a draft.
    if (_st._lastAutoSave || _options.draft) {
        // The stored draft is the old account's: it goes, and the next autosave stores this one
        // under the new account with the same id.
        mailDraftRepository().discard(old, _st._draftId);
        _st._autoSaveTimer->start();
        // Nothing is stored under the new account yet, so the record of what was saved is cleared
        // along with the old draft.
        _st._snapshot.clear();
        _savedParts.reset();
    }
}

void MailComposeDialog::_sendToSelf() {
    const QString address = _st._account.emailAddress.trimmed();
    if (address.isEmpty()) return;
    const QString to = _st._to->text().trimmed();
    // An empty field gets just the address; otherwise it is added after a comma, unless the field
    // already contains it in any mix of upper and lower case.
    if (to.isEmpty()) _st._to->setText(address);
    else if (!to.toLower().contains(address.toLower())) _st._to->setText(to + QStringLiteral(", ") + address);
    _refresh();
}

bool MailComposeHandle::isAttached() const {
    // The form must still exist, must not be marked closed and must still be shown; the methods
    // below do nothing otherwise.
    return _compose && !_compose->state()._closed && StillShownGuard(_compose.data()).alive();
}

QCoro::Task<> MailComposeHandle::popOut() {
    if (!isAttached()) co_return;
    co_await _compose->_popOut();
}

QCoro::Task<> MailComposeHandle::insertTemplate(MailTemplate t) {
    if (!isAttached()) co_return;
    co_await _compose->_insertTemplate(std::move(t), true, false);
}

} // namespace zelvora
