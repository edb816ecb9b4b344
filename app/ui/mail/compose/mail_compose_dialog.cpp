#include "ui/mail/compose/mail_compose_dialog.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/library/book_actions.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_draft_keeper.h"
#include "services/mail/mail_placeholder_suggest.h"
#include "services/mail/mail_sig_ops.h"
#include "services/mail/mail_template_values.h"
#include "services/mail/mail_translation_languages.h"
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
#include "ui/theme/scaled_font.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

namespace {

const QColor kComposeGrey(0x75, 0x75, 0x75);
const QColor kComposeErrorText(0xB7, 0x1C, 0x1C);
const QColor kComposeErrorFill(0xFD, 0xEC, 0xEA);

const QColor kComposeSavedGreen(0x2E, 0x7D, 0x32);
constexpr int kSignatureFaceWidth = 150;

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
    QRect panelGeometry() const override {
        if (_compose && _compose->state()._phoneLayout) return rect();
        return ModalOverlay::panelGeometry();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        ModalOverlay::resizeEvent(event);
        if (_compose) _compose->build();
        relayout();
    }

  private:
    QPointer<MailComposeDialog> _compose;
};

// Buttons laid left to right, each line aligned to the right, wrapping when the width runs out.
class ComposeActionFlow : public QWidget {
  public:
    explicit ComposeActionFlow(QWidget* parent) : QWidget(parent) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    void add(QWidget* w) {
        w->setParent(this);
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _arrange(width, false); }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget* i : _items) {
            w += i->sizeHint().width() + (w ? kGap : 0);
            h = std::max(h, i->sizeHint().height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override {
        int w = 0;
        for (QWidget* i : _items) w = std::max(w, i->sizeHint().width());
        return {w, _arrange(w, false)};
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = _arrange(width(), true);
        if (minimumHeight() != h) setMinimumHeight(h);
    }

  private:
    static constexpr int kGap = 8;
    int _arrange(int width, bool apply) const {
        QList<QList<QWidget*>> lines(1);
        int used = 0;
        for (QWidget* i : _items) {
            const int w = i->sizeHint().width();
            if (!lines.last().isEmpty() && used + kGap + w > width) {
                lines.append(QList<QWidget*>());
                used = 0;
            }
            used += (lines.last().isEmpty() ? 0 : kGap) + w;
            lines.last() << i;
        }
        int y = 0;
        for (const QList<QWidget*>& line : lines) {
            int lineWidth = 0, lineHeight = 0;
            for (QWidget* i : line) {
                lineWidth += (lineWidth ? kGap : 0) + i->sizeHint().width();
                lineHeight = std::max(lineHeight, i->sizeHint().height());
            }
            int x = std::max(0, width - lineWidth);
            for (QWidget* i : line) {
                const QSize s = i->sizeHint();
                if (apply) i->setGeometry(x, y + (lineHeight - s.height()) / 2, s.width(), s.height());
                x += s.width() + kGap;
            }
            y += lineHeight + (line.isEmpty() ? 0 : kGap);
        }
        return std::max(0, y - kGap);
    }
    QList<QWidget*> _items;
};

// The AI toolbar's row: under kSpanFrom it keeps its natural width and scrolls sideways, from
// there on it spans the width.
class ComposeAiStrip : public QScrollArea {
  public:
    static constexpr int kSpanFrom = 640;
    explicit ComposeAiStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xE3, 0xF2, 0xFD));
        setPalette(p);
    }
    void setRow(QWidget* row) {
        if (QWidget* old = takeWidget()) old->deleteLater();
        setWidget(row);
        row->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        _fit();
    }
    bool scrolls() const { return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff; }
    QSize sizeHint() const override {
        const int rowHeight = widget() ? widget()->sizeHint().height() : 30;
        return {QScrollArea::sizeHint().width(), rowHeight + (scrolls() ? horizontalScrollBar()->sizeHint().height() : 0)};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        _fit();
    }

  private:
    void _fit() {
        if (!widget()) return;
        const bool narrow = width() < kSpanFrom;
        setHorizontalScrollBarPolicy(narrow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        widget()->setMinimumWidth(narrow ? widget()->sizeHint().width() : 0);
        setFixedHeight(sizeHint().height());
    }
};

// The placeholder bar: it lays itself out again when its width crosses kOneLineFrom.
class ComposePlaceholderBar : public QWidget {
  public:
    static constexpr int kOneLineFrom = 560;
    ComposePlaceholderBar(QWidget* parent, std::function<void()> relayout) : QWidget(parent), _relayout(std::move(relayout)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE1));
        setPalette(p);
    }
    bool wide() const { return width() >= kOneLineFrom; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if ((event->oldSize().width() >= kOneLineFrom) != wide() && _relayout) _relayout();
    }

  private:
    std::function<void()> _relayout;
};

// The part of a path after its last "/" or "\", whichever comes later.
QString composeFileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString composeSourceText(const std::optional<MailBody>& body) {
    return body ? mailReadable(*body) : mailBodyAsText(std::nullopt, std::nullopt);
}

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
    new QVBoxLayout(dialog);
    return dialog;
}

// "commonCancel", which rejects the dialog, and the confirming button at the right; gives the
// confirming one.
QPushButton* composeDialogButtons(QDialog* dialog, const QString& confirmKey) {
    auto& l10n = L10nService::instance();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), dialog);
    cancel->setObjectName(QStringLiteral("commonCancel"));
    auto* confirm = new QPushButton(l10n.tr(confirmKey), dialog);
    confirm->setObjectName(confirmKey);
    for (QPushButton* b : {cancel, confirm}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return confirm;
}

// Opens the dialog and completes when it closed.
QCoro::Task<> composeDialogRun(QDialog* dialog, QWidget* focus = nullptr) {
    SignalWait closed;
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
    composeFitWrap(body, text);
    QTextCursor all(body->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
}

QIcon composeIcon(const char* name, const QColor& color, int px = 18, IconFamily family = IconFamily::line) {
    return IconPainter::icon(family, QString::fromLatin1(name), color, px);
}

} // namespace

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
    if (composePresenter()) {
        auto shown = composePresenter()(context, account, options);
        const std::optional<bool> sent = co_await std::move(shown);
        co_return sent;
    }
    if (!context) co_return std::nullopt;
    if (!options.fullScreen) {
        options.floating = true;
        options.inlinePane = false;
        // A reply or a forward says so in its window's title, before the account it goes from.
        const QString title = options.mode == ComposeMode::create
                                  ? accountLine(account)
                                  : L10nService::instance().tr(_titleFor(options.mode)) + QStringLiteral(" \u2014 ") + accountLine(account);
        const MailComposeWindows::Builder builder = [account, options](const MailComposeWindows::Complete& complete) -> QWidget* {
            MailComposeOptions o = options;
            o.onClose = [complete](bool sent) { complete(sent); };
            return new MailComposeDialog(account, o);
        };
        auto opening = MailComposeWindows::open(context, builder, title);
        const std::optional<bool> sent = co_await std::move(opening);
        co_return sent;
    }
    QWidget* surface = SnackBarHost::surfaceFor(context);
    if (!surface) co_return std::nullopt;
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
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toBool();
}

MailComposeDialog::MailComposeDialog(EmailAccount account, MailComposeOptions options, QWidget* parent)
    : QWidget(parent), _initialAccount(std::move(account)), _options(std::move(options)) {
    setObjectName(QStringLiteral("mailCompose"));
    setFocusPolicy(Qt::StrongFocus);
    _st._account = _initialAccount;
    _database = MailDraftKeeper::currentMark();
    _open().append(this);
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
    _open().removeAll(this);
    _st._autoSaveTimer->stop();
    if (!_st._closed && _isDirty()) _saveOnClose();
    if (_options.handle && _options.handle->_compose == this) _options.handle->_compose = nullptr;
}

QString MailComposeDialog::_withPrefix(const QString& prefix, const QString& subject) {
    if (subject.toLower().startsWith(prefix.toLower())) return subject;
    return prefix + subject;
}

QStringList MailComposeDialog::_parseAddresses(const QString& text) {
    return RecipientChips::parse(text);
}

std::optional<QString> MailComposeDialog::_invalidRecipient(const QStringList& entries) {
    for (const QString& e : entries)
        if (!RecipientChips::valid(e)) return e;
    return std::nullopt;
}

QString MailComposeDialog::_quoteDate(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) return {};
    // In the user's language and time zone, as the reader shows it.
    const QDateTime local = date->toLocalTime();
    return L10nService::instance().fullDate(local.date()) + QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm"));
}

void MailComposeDialog::_initContent() {
    auto& l10n = L10nService::instance();
    if (_options.handle) _options.handle->_compose = this;
    const std::optional<MailLocalDraft>& draft = _options.draft;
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
        if (!draft->signatureId.isEmpty()) _st._signatureId = draft->signatureId;
        if (!draft->sigBlock.isEmpty()) _st._sigBlock = draft->sigBlock;
        if (!draft->quoteAnchor.isEmpty()) _st._quoteAnchor = draft->quoteAnchor;
        _st._showCc = !cc.trimmed().isEmpty();
    }
    _st._to->setText(to);
    _st._cc->setText(cc);
    _st._subject->setText(subject);
    _st._body->setPlainText(body);
    if (draft && draft->accountId != _st._account.id)
        if (const EmailAccount* owner = EmailAccountRepository::instance().byId(draft->accountId)) _st._account = *owner;
    (void)l10n;
}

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
    if (const ModalOverlay* overlay = ModalOverlay::of(this); overlay && overlay->host()) return overlay->host()->width();
    return window()->width();
}

MailComposeDialog::Layout MailComposeDialog::_layoutFor() const {
    if (_options.floating || _options.inlinePane) return Layout::floating;
    return _screenWidth() < kPhoneBelow ? Layout::phone : Layout::modal;
}

bool MailComposeDialog::_typing() const {
    // No on-screen keyboard here: the body's focus alone stands for typing on the phone page.
    return _st._phoneLayout && _st._body->hasFocus();
}

bool MailComposeDialog::_stillShown() const {
    return StillShownGuard(const_cast<MailComposeDialog*>(this)).alive();
}

void MailComposeDialog::build() {
    const Layout want = _layoutFor();
    if (_built && want == _layout) {
        _refresh();
        return;
    }
    _rebuildFrame(want);
}

void MailComposeDialog::_rebuildFrame(Layout want) {
    _built = true;
    _layout = want;
    _st._phoneLayout = want == Layout::phone;
    _busyControls.clear();
    _placeChips(want == Layout::phone);
    if (_frame) {
        for (QScrollArea* scroll : _frame->findChildren<QScrollArea*>())
            if (scroll->widget() == _form) scroll->takeWidget();
        _form->setParent(this);
        _frame->hide();
        _frame->deleteLater();
    }
    switch (want) {
    case Layout::floating:
        _frame = _buildFloating();
        break;
    case Layout::phone:
        _frame = _buildPhone();
        break;
    case Layout::modal:
        _frame = _buildModal();
        break;
    }
    _root->addWidget(_frame);
    _refresh();
    updateGeometry();
}

QString MailComposeDialog::_titleFor(ComposeMode mode) {
    switch (mode) {
    case ComposeMode::reply:
        return QStringLiteral("mailReplyTitle");
    case ComposeMode::forward:
        return QStringLiteral("mailForwardTitle");
    case ComposeMode::create:
        break;
    }
    return QStringLiteral("mailComposeTitle");
}

QWidget* MailComposeDialog::_titleRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailComposeTitleRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 8);
    auto* icon = new QLabel(row);
    const char* name = _options.mode == ComposeMode::reply     ? "south_west"
                       : _options.mode == ComposeMode::forward ? "chevron_right"
                                                               : "history_edu";
    icon->setPixmap(composeIcon(name, palette().color(QPalette::WindowText), 20).pixmap(20, 20));
    h->addWidget(icon);
    auto* title = new QLabel(L10nService::instance().tr(_titleFor(_options.mode)), row);
    title->setObjectName(QStringLiteral("mailComposeTitle"));
    QFont f = title->font();
    f.setPointSizeF(14);
    f.setBold(true);
    title->setFont(f);
    h->addWidget(title);
    h->addStretch(1);
    h->addWidget(_fromSelector(row));
    if (_options.inlinePane) {
        auto& l10n = L10nService::instance();
        auto* pop = new QToolButton(row);
        pop->setObjectName(QStringLiteral("mlay_popOut"));
        pop->setText(l10n.tr(QStringLiteral("mlay_popOut")));
        pop->setToolTip(l10n.tr(QStringLiteral("mlay_popOut")));
        pop->setIcon(composeIcon("open_in_new", palette().color(QPalette::WindowText), 16, IconFamily::compact));
        pop->setAutoRaise(true);
        connect(pop, &QToolButton::clicked, this, [this] { _popOut(); });
        auto* close = new QToolButton(row);
        close->setObjectName(QStringLiteral("mailComposeClose"));
        close->setToolTip(l10n.tr(QStringLiteral("commonClose")));
        close->setIcon(composeIcon("close", palette().color(QPalette::WindowText), 16));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { _finish(false); });
        h->addWidget(pop);
        h->addWidget(close);
        _busyControls << pop << close;
    }
    return row;
}

QWidget* MailComposeDialog::_fromSelector(QWidget* parent, double fontSize) {
    const QString text = accountLine(_st._account);
    const QList<EmailAccount>& accounts = EmailAccountRepository::instance().accounts();
    QFont f = font();
    f.setPointSizeF(fontSize);
    if (accounts.size() < 2) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("mfrom-text"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, kComposeGrey);
        label->setPalette(p);
        return label;
    }
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("mfrom-picker"));
    button->setToolTip(L10nService::instance().tr(QStringLiteral("mfrom_change")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setFont(f);
    button->setText(text);
    button->setIcon(QIcon(MailAccountDot(_st._account.id, 8).grab()));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("mfrom-menu"));
    for (const EmailAccount& a : accounts) {
        QAction* item = menu->addAction(QIcon(MailAccountDot(a.id, 9).grab()), accountLine(a));
        item->setObjectName(QStringLiteral("mfrom-") + a.id);
        item->setCheckable(true);
        item->setChecked(a.id == _st._account.id);
        const QString id = a.id;
        connect(item, &QAction::triggered, this, [this, id] {
            if (const EmailAccount* found = EmailAccountRepository::instance().byId(id)) _switchAccount(*found);
        });
    }
    button->setMenu(menu);
    _busyControls << button;
    return button;
}

QWidget* MailComposeDialog::_actionButtons(QWidget* parent) {
    auto& l10n = L10nService::instance();
    auto* flow = new ComposeActionFlow(parent);
    flow->setObjectName(QStringLiteral("mailComposeActions"));
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")));
    cancel->setObjectName(QStringLiteral("mailComposeCancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { _finish(false); });
    auto* self = new QPushButton(composeIcon("people", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSendToSelf")));
    self->setObjectName(QStringLiteral("mailSendToSelf"));
    connect(self, &QPushButton::clicked, this, [this] { _sendToSelf(); });
    auto* draft = new QPushButton(composeIcon("save", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSaveDraft")));
    draft->setObjectName(QStringLiteral("mailSaveDraft"));
    connect(draft, &QPushButton::clicked, this, [this] { _saveDraft(); });
    _draftButton = draft;
    auto* send = new QPushButton(composeIcon("mail", Qt::white), l10n.tr(QStringLiteral("mailSendButton")));
    send->setObjectName(QStringLiteral("mailSend"));
    send->setDefault(true);
    QPalette sp = send->palette();
    sp.setColor(QPalette::Button, palette().color(QPalette::Highlight));
    sp.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    send->setPalette(sp);
    send->setAutoFillBackground(true);
    connect(send, &QPushButton::clicked, this, [this] { _send(); });
    for (QPushButton* b : {cancel, self, draft, send}) {
        flow->add(b);
        _busyControls << b;
    }
    _sendButton = send;
    return flow;
}

bool MailComposeDialog::_addressBookOverlay() const {
    return _st._bookOpen && !_options.floating && !_options.inlinePane && _screenWidth() < kBookBesideFrom;
}

QWidget* MailComposeDialog::_contentRow(bool wide, QWidget* parent) {
    if (!_addressBookOverlay()) return _contentRowWide(wide, parent);
    // The book covers the form: a line of the field it fills stands above it.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mailComposeContent"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 4, 16, 4);
    auto* summary = new QLabel(box);
    summary->setObjectName(QStringLiteral("mailComposeBookSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 4);
    _bookSummary = summary;
    _refreshBookSummary();
    v->addWidget(summary);
    v->addWidget(_addressBookPanel(box), 1);
    _form->setParent(this);
    _form->hide();
    if (wide) box->setFixedWidth(kModalWidth);
    return box;
}

QWidget* MailComposeDialog::_addressBookPanel(QWidget* parent) {
    auto* panel = new AddressBookPanel(_st._bookTarget, parent);
    panel->setObjectName(QStringLiteral("mailComposeBook"));
    panel->setGroupId(_st._bookGroup);
    panel->setQuery(_st._bookQuery);
    // The compose keeps the group and the search and hands them back to the panel.
    const QPointer<AddressBookPanel> shown(panel);
    panel->onGroup = [this, shown](const std::optional<QString>& group) {
        _st._bookGroup = group;
        if (shown) shown->setGroupId(group);
    };
    panel->onQuery = [this, shown](const QString& query) {
        _st._bookQuery = query;
        if (shown) shown->setQuery(query);
    };
    panel->onPick = [this](const QString& address) { _addAddressFromBook(address); };
    panel->onClose = [this] { QTimer::singleShot(0, this, [this] { _setBook(false, _st._bookTarget); }); };
    return panel;
}

void MailComposeDialog::_toggleBook(const QString& target) {
    if (_st._bookOpen && _st._bookTarget == target) _setBook(false, target);
    else _setBook(true, target);
}

void MailComposeDialog::_setBook(bool open, const QString& target) {
    _st._bookOpen = open;
    _st._bookTarget = target;
    _rebuildFrame(_layoutFor());
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->relayout();
}

void MailComposeDialog::_addAddressFromBook(const QString& address) {
    QLineEdit* field = _st._bookTarget == QLatin1String("cc") ? _st._cc : _st._to;
    const QString text = field->text().trimmed();
    static const QRegularExpression separator(QStringLiteral("[,;]") + jsSpaceClass() + QStringLiteral("*"));
    const QString wanted = address.toLower();
    for (const QString& piece : text.toLower().split(separator))
        if (piece.trimmed() == wanted) return;
    field->setText(text.isEmpty() ? address : text + QStringLiteral(", ") + address);
    if (_st._bookTarget == QLatin1String("cc")) _st._showCc = true;
    _refresh();
}

void MailComposeDialog::_refreshBookSummary() {
    if (!_bookSummary) return;
    const bool cc = _st._bookTarget == QLatin1String("cc");
    const QString label = cc ? QStringLiteral("Cc") : L10nService::instance().tr(QStringLiteral("mailToLabel")).remove(QLatin1Char('*')).trimmed();
    const QString value = (cc ? _st._cc : _st._to)->text().trimmed();
    _bookSummary->setText(label + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("—") : value));
}

void MailComposeDialog::_placeChips(bool phone) {
    for (QVBoxLayout* slot : {_toChipsSlot, _ccChipsSlot})
        while (QLayoutItem* item = slot->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    auto* toChips = new RecipientChips(_st._to, phone, _form);
    toChips->setObjectName(QStringLiteral("mrcp-to"));
    _toChipsSlot->addWidget(toChips);
    auto* ccChips = new RecipientChips(_st._cc, phone, _ccRow);
    ccChips->setObjectName(QStringLiteral("mrcp-cc"));
    _ccChipsSlot->addWidget(ccChips);
}

QWidget* MailComposeDialog::_contentRowWide(bool wide, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailComposeContent"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    _form->setParent(row);
    if (wide) _form->setFixedWidth(kModalWidth);
    else _form->setMinimumWidth(0), _form->setMaximumWidth(QWIDGETSIZE_MAX);
    h->addWidget(_form, wide ? 0 : 1);
    _form->show();
    if (_st._bookOpen) {
        QWidget* panel = _addressBookPanel(row);
        panel->setFixedWidth(_screenWidth() >= 720 ? 400 : 260);
        h->addWidget(panel);
    }
    return row;
}

QWidget* MailComposeDialog::_buildModal() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposeModal"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);
    v->addWidget(_titleRow(frame));
    QWidget* content = _contentRow(true, frame);
    content->setFixedHeight(kModalHeight);
    v->addWidget(content);
    auto* bar = new QWidget(frame);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 8, 16, 0);
    h->addWidget(_actionButtons(bar), 1);
    v->addWidget(bar);
    _st._body->setMinimumHeight(0);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    return frame;
}

QWidget* MailComposeDialog::_buildFloating() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposeFloating"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);
    v->addWidget(_titleRow(frame));
    v->addWidget(_contentRow(false, frame), 1);
    if (_options.floating) {
        auto* divider = new QFrame(frame);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        v->addWidget(divider);
    }
    auto* bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("mailComposeBottomBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 8, 12, 0);
    // The left part stays for the autosave hint: the buttons never take the whole bar.
    h->addWidget(_autoSavedHint(bar), 1, Qt::AlignTop);
    h->addWidget(_actionButtons(bar), 0);
    v->addWidget(bar);
    _st._body->setMinimumHeight(0);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    return frame;
}

QWidget* MailComposeDialog::_buildPhone() {
    auto& l10n = L10nService::instance();
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposePhone"));
    frame->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QWidget(frame);
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(4, 6, 8, 6);
    // Large text leaves no room for the word: a close icon says it in its tooltip.
    const qreal base = QApplication::font().pointSizeF();
    const qreal textScale = base > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / base : 1.0;
    QAbstractButton* cancel = nullptr;
    if (textScale > 1.2) {
        auto* icon = new QToolButton(top);
        icon->setIcon(composeIcon("close", palette().color(QPalette::WindowText), 20));
        icon->setToolTip(l10n.tr(QStringLiteral("commonCancel")));
        icon->setAutoRaise(true);
        cancel = icon;
    } else {
        auto* text = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), top);
        text->setFlat(true);
        text->setFixedWidth(92);
        cancel = text;
    }
    cancel->setObjectName(QStringLiteral("mcp-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { _finish(false); });
    h->addWidget(cancel);
    auto* titles = new QWidget(top);
    auto* tv = new QVBoxLayout(titles);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    auto* title = new QLabel(l10n.tr(_titleFor(_options.mode)), titles);
    title->setObjectName(QStringLiteral("mailComposeTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(14);
    title->setFont(tf);
    tv->addWidget(title);
    tv->addWidget(_fromSelector(titles, 11.5));
    h->addWidget(titles, 1);
    auto* more = new QToolButton(top);
    more->setObjectName(QStringLiteral("mcp-more"));
    more->setToolTip(l10n.tr(QStringLiteral("mtpl_more")));
    more->setText(QStringLiteral("⋮"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    QAction* self = menu->addAction(l10n.tr(QStringLiteral("mailSendToSelf")));
    self->setObjectName(QStringLiteral("self"));
    connect(self, &QAction::triggered, this, [this] { _sendToSelf(); });
    QAction* draft = menu->addAction(l10n.tr(QStringLiteral("mailSaveDraft")));
    draft->setObjectName(QStringLiteral("draft"));
    connect(draft, &QAction::triggered, this, [this] { _saveDraft(); });
    _draftAction = draft;
    more->setMenu(menu);
    h->addWidget(more);
    auto* send = new QPushButton(composeIcon("mail", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSendButton")), top);
    send->setObjectName(QStringLiteral("mcp-send"));
    connect(send, &QPushButton::clicked, this, [this] { _send(); });
    h->addWidget(send);
    _busyControls << cancel << more << send;
    _sendButton = send;
    v->addWidget(top);
    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    if (_addressBookOverlay()) {
        v->addWidget(_contentRow(false, frame), 1);
        return frame;
    }
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("mailComposePhoneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _form->setMinimumWidth(0);
    _form->setMaximumWidth(QWIDGETSIZE_MAX);
    scroll->setWidget(_form);
    _form->show();
    v->addWidget(scroll, 1);
    const int lineHeight = QFontMetrics(_st._body->font()).lineSpacing();
    _st._body->setMinimumHeight(lineHeight * 10 + 12);
    _st._body->setObjectName(QStringLiteral("mcp-body"));
    return frame;
}

QWidget* MailComposeDialog::_leftColumn(bool phone, bool typing) {
    (void)phone, (void)typing; // the form is made once; _refresh shows what the layout wants
    auto& l10n = L10nService::instance();
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("mailComposeForm"));
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(16, 4, 16, 8);
    v->setSpacing(6);
    const auto field = [&](const QString& labelKey, const QString& name) {
        auto* e = new QLineEdit(form);
        e->setObjectName(name);
        QString label = labelKey.startsWith(QLatin1String("mail")) ? l10n.tr(labelKey) : labelKey;
        e->setPlaceholderText(label);
        e->setAccessibleName(label);
        return e;
    };
    // A recipient field with its address-book button; the chips below it are made per layout.
    const auto recipientRow = [&](const QString& target, QWidget* parent, QHBoxLayout*& row) {
        auto* field = new ContactsAutocomplete(QString(), target == QLatin1String("cc") ? QStringLiteral("Cc") : l10n.tr(QStringLiteral("mailToLabel")), parent);
        field->setObjectName(target == QLatin1String("cc") ? QStringLiteral("mailComposeCcField") : QStringLiteral("mailComposeToField"));
        field->lineEdit()->setAccessibleName(field->lineEdit()->placeholderText());
        auto* book = new QToolButton(parent);
        book->setObjectName(target == QLatin1String("cc") ? QStringLiteral("mailComposeBookCc") : QStringLiteral("mailComposeBookTo"));
        book->setToolTip(l10n.tr(QStringLiteral("mailOpenAddressBook")));
        book->setAutoRaise(true);
        book->setCheckable(true);
        connect(book, &QToolButton::clicked, this, [this, target] { _toggleBook(target); });
        row->addWidget(field, 1);
        row->addWidget(book);
        return std::pair{field, book};
    };
    auto* toRow = new QWidget(form);
    auto* th = new QHBoxLayout(toRow);
    th->setContentsMargins(0, 0, 0, 0);
    std::tie(_toField, _toBook) = recipientRow(QStringLiteral("to"), toRow, th);
    _st._to = _toField->lineEdit();
    _st._to->setObjectName(QStringLiteral("mailComposeTo"));
    _ccToggle = new QPushButton(QStringLiteral("+ Cc"), toRow);
    _ccToggle->setObjectName(QStringLiteral("mailComposeCcToggle"));
    _ccToggle->setFlat(true);
    connect(_ccToggle, &QPushButton::clicked, this, [this] {
        _st._showCc = !_st._showCc;
        _refresh();
    });
    th->addWidget(_ccToggle);
    v->addWidget(toRow);
    _toChipsSlot = new QVBoxLayout;
    _toChipsSlot->setContentsMargins(0, 0, 0, 0);
    v->addLayout(_toChipsSlot);
    _ccRow = new QWidget(form);
    auto* cv = new QVBoxLayout(_ccRow);
    cv->setContentsMargins(0, 0, 0, 0);
    auto* ch = new QHBoxLayout;
    cv->addLayout(ch);
    std::tie(_ccField, _ccBook) = recipientRow(QStringLiteral("cc"), _ccRow, ch);
    _st._cc = _ccField->lineEdit();
    _st._cc->setObjectName(QStringLiteral("mailComposeCc"));
    _ccChipsSlot = new QVBoxLayout;
    _ccChipsSlot->setContentsMargins(0, 0, 0, 0);
    cv->addLayout(_ccChipsSlot);
    v->addWidget(_ccRow);
    _st._subject = field(QStringLiteral("mailSubject"), QStringLiteral("mailComposeSubject"));
    v->addWidget(_st._subject);

    _attachCount = new QLabel(form);
    _attachCount->setObjectName(QStringLiteral("mailComposeAttachCount"));
    v->addWidget(_attachCount);
    _attachBar = new QWidget(form);
    _attachBar->setObjectName(QStringLiteral("mailComposeAttachBar"));
    auto* ah = new QHBoxLayout(_attachBar);
    ah->setContentsMargins(0, 0, 0, 0);
    auto* external = new QPushButton(composeIcon("attach", palette().color(QPalette::ButtonText), 16, IconFamily::compact),
                                     l10n.tr(QStringLiteral("mattExternal")), _attachBar);
    external->setObjectName(QStringLiteral("mattExternal"));
    connect(external, &QPushButton::clicked, this, [this] { _pickAttachment(); });
    auto* library = new QPushButton(composeIcon("book", palette().color(QPalette::ButtonText), 16, IconFamily::compact),
                                    l10n.tr(QStringLiteral("mattLibrary")), _attachBar);
    library->setObjectName(QStringLiteral("mattLibrary"));
    connect(library, &QPushButton::clicked, this, [this] { _pickLibraryAttachment(); });
    ah->addWidget(external);
    ah->addWidget(library);
    _templateSigButtons(ah);
    auto* chips = new QScrollArea(_attachBar);
    chips->setObjectName(QStringLiteral("mailComposeChips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipHolder = new QWidget(chips);
    _chipRow = new QHBoxLayout(chipHolder);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->addStretch(1);
    chips->setWidget(chipHolder);
    chips->viewport()->setAutoFillBackground(false);
    chipHolder->setAutoFillBackground(false);
    chips->setFixedHeight(34);
    ah->addWidget(chips, 1);
    v->addWidget(_attachBar);
    _aiStrip = new ComposeAiStrip(form);
    _aiStrip->setObjectName(QStringLiteral("mtr-toolbar"));
    v->addWidget(_aiStrip);
    _phBar = new ComposePlaceholderBar(form, [this] { _placeholderBar(); });
    _phBar->setObjectName(QStringLiteral("mtpl-bar"));
    v->addWidget(_phBar);

    _st._body = new QPlainTextEdit(form);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    _st._body->setPlaceholderText(l10n.tr(QStringLiteral("mailBody")));
    _st._body->setAccessibleName(l10n.tr(QStringLiteral("mailBody")));
    _st._body->installEventFilter(this);
    v->addWidget(_st._body, 1);

    _errorLabel = new QLabel(form);
    _errorLabel->setObjectName(QStringLiteral("mailComposeError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 8px; }")
                                   .arg(kComposeErrorText.name(), kComposeErrorFill.name()));
    v->addWidget(_errorLabel);
    return form;
}

QWidget* MailComposeDialog::_attachmentChip(const QString& path, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("mattChip"));
    chip->setFrameShape(QFrame::StyledPanel);
    chip->setToolTip(path);
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(6, 2, 2, 2);
    h->setSpacing(4);
    auto* icon = new QLabel(chip);
    icon->setPixmap(composeIcon("page", kComposeGrey, 14, IconFamily::compact).pixmap(14, 14));
    h->addWidget(icon);
    auto* name = new QLabel(composeFileName(path), chip);
    name->setObjectName(QStringLiteral("mattChipName"));
    name->setTextFormat(Qt::PlainText);
    h->addWidget(name);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("mattRemove"));
    remove->setToolTip(L10nService::instance().tr(QStringLiteral("mattRemove")));
    remove->setAutoRaise(true);
    remove->setIcon(composeIcon("close", kComposeGrey, 14));
    connect(remove, &QToolButton::clicked, this, [this, path] { _removeAttachment(path); });
    h->addWidget(remove);
    return chip;
}

void MailComposeDialog::_refreshAttachments() {
    while (_chipRow->count() > 1) {
        QLayoutItem* item = _chipRow->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _st._attachments.size(); ++i)
        _chipRow->insertWidget(i, _attachmentChip(_st._attachments.at(i), _chipRow->parentWidget()));
}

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
    if (_phBar->isVisibleTo(_form)) _placeholderBar();
    _attachCount->setVisible(typing && !_st._attachments.isEmpty());
    _attachCount->setText(QStringLiteral("📎 %1").arg(_st._attachments.size()));
    if (_chipRow->count() - 1 != _st._attachments.size()) _refreshAttachments();
    _errorLabel->setVisible(bool(_st._error));
    _errorLabel->setText(_st._error.value_or(QString()));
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
    if (_layout == Layout::modal && _frame) return _frame->sizeHint();
    return QWidget::sizeHint();
}

void MailComposeDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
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
        if (_st._phoneLayout) QTimer::singleShot(0, this, [this] { _refresh(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MailComposeDialog::_finish(bool sent) {
    if (_options.floating || _options.inlinePane) {
        if (_options.onClose) _options.onClose(sent);
        return;
    }
    ModalOverlay::finishFrom(this, sent);
}

void MailComposeDialog::_switchAccount(const EmailAccount& account) {
    if (account.id == _st._account.id) return;
    const EmailAccount old = _st._account;
    _st._account = account;
    _st._senderValues.reset();
    // The new sender's default signature, or the chosen one rendered with the new sender's values.
    std::optional<QString> signature;
    try {
        signature = MailTemplateRepository::instance().defaultSignatureId(account.id, _isReplyMode());
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MSIG01 default signature failed: ") + QString::fromUtf8(e.what()));
    }
    if (signature || _st._signatureId) _setSignature(signature ? signature : _st._signatureId);
    // The title row shows the new sender.
    _rebuildFrame(_layoutFor());
    if (_st._lastAutoSave || _options.draft) {
        // The stored draft is the old account's: it goes, and the next autosave stores this one
        // under the new account with the same id.
        mailDraftRepository().discard(old, _st._draftId);
        _st._autoSaveTimer->start();
        _st._snapshot.clear();
        _savedParts.reset();
    }
}

void MailComposeDialog::_sendToSelf() {
    const QString address = _st._account.emailAddress.trimmed();
    if (address.isEmpty()) return;
    const QString to = _st._to->text().trimmed();
    if (to.isEmpty()) _st._to->setText(address);
    else if (!to.toLower().contains(address.toLower())) _st._to->setText(to + QStringLiteral(", ") + address);
    _refresh();
}

void MailComposeDialog::_pickAttachment() {
    try {
        QStringList picked;
        if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
            picked = dialogs->pickOpenFiles({}, true);
        else
            picked = QtFileDialogPlugin().pickOpenFiles({}, true);
        if (picked.isEmpty()) return;
        _st._attachments << picked;
    } catch (const std::exception& e) {
        _st._error = QString::fromUtf8(e.what());
        _refresh();
        return;
    }
    _refresh();
    _onEdited();
}

QCoro::Task<> MailComposeDialog::_pickLibraryAttachment() {
    QPointer<MailComposeDialog> self(this);
    const QString title = L10nService::instance().tr(QStringLiteral("mattPickTitle"));
    auto picking = showLibraryDocPicker(this, title);
    const std::optional<QList<Book>> books = co_await std::move(picking);
    if (!self || !books || !_stillShown()) co_return;
    int missing = 0;
    for (const Book& book : *books) {
        const std::optional<QString> path = BookActions::realPath(book);
        if (!path) ++missing;
        else if (!_st._attachments.contains(*path)) _st._attachments << *path;
    }
    if (missing > 0) _st._error = L10nService::instance().t(QStringLiteral("mattMissing"), {{QStringLiteral("n"), missing}});
    _refresh();
    _onEdited();
}

void MailComposeDialog::_removeAttachment(const QString& path) {
    _st._attachments.removeOne(path);
    _refresh();
    _onEdited();
}

MailDraft MailComposeDialog::_outgoing(const QStringList& to, const QStringList& cc) const {
    MailDraft mail;
    mail.to = to;
    mail.cc = cc;
    mail.subject = _st._subject->text().trimmed();
    mail.body = _st._body->toPlainText();
    mail.attachments = _st._attachments;
    if (_options.mode == ComposeMode::reply && _options.source) {
        const std::optional<QString> parent = _options.source->mid ? _options.source->mid
                                              : _options.sourceBody ? _options.sourceBody->messageId
                                                                    : std::nullopt;
        if (parent && !parent->trimmed().isEmpty()) {
            mail.inReplyTo = parent->trimmed();
            mail.references = mailReplyReferences(*mail.inReplyTo, _options.sourceBody ? _options.sourceBody->references : QStringList());
        }
    }
    return mail;
}

QCoro::Task<> MailComposeDialog::_send() {
    auto& l10n = L10nService::instance();
    if (_st._sending) co_return;
    const QStringList to = _parseAddresses(_st._to->text());
    if (to.isEmpty()) {
        _st._error = l10n.tr(QStringLiteral("mailErrorNoRecipient"));
        _refresh();
        co_return;
    }
    const QStringList cc = _parseAddresses(_st._cc->text());
    if (const std::optional<QString> bad = _invalidRecipient(to + cc)) {
        _st._error = l10n.t(QStringLiteral("mailErrorInvalidRecipient"), {{QStringLiteral("entry"), *bad}});
        _refresh();
        co_return;
    }
    _st._autoSaveTimer->stop();
    _st._sending = true;
    _st._error.reset();
    _refresh();
    const MailDraft mail = _outgoing(to, cc);
    const EmailAccount account = _st._account;
    const QString draftId = _st._draftId;
    QPointer<MailComposeDialog> self(this);
    // The window stays when the compose goes: what was left out is said there.
    const QPointer<QWidget> messenger = SnackBarHost::surfaceFor(this);
    QStringList skipped;
    try {
        auto sending = EmailService::instance().sendMessage(account, mail);
        skipped = co_await std::move(sending);
    } catch (const std::exception& e) {
        if (!self || !_stillShown()) co_return;
        _st._sending = false;
        _st._error = QString::fromUtf8(e.what());
        _refresh();
        co_return;
    }
    mailDraftRepository().discard(account, draftId);
    if (!self) co_return;
    _st._closed = true;
    if (!skipped.isEmpty() && messenger)
        TimedSnackBar::showIn(messenger, l10n.t(QStringLiteral("mailAttachmentSkipped"),
                                                {{QStringLiteral("names"), skipped.join(QStringLiteral(", "))}}));
    if (_stillShown()) _finish(true);
}

QWidget* MailComposeDialog::_autoSavedHint(QWidget* parent) {
    auto* hint = new QLabel(parent);
    hint->setObjectName(QStringLiteral("mailComposeHint"));
    hint->setMinimumWidth(60);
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

void MailComposeDialog::_refreshHint() {
    if (!_hint) return;
    if (!_st._lastAutoSave) {
        _hint->clear();
        return;
    }
    const QString text = L10nService::instance().t(QStringLiteral("mdrf_autoSaved"),
                                                    {{QStringLiteral("time"), _st._lastAutoSave->toLocalTime().toString(QStringLiteral("HH:mm"))}});
    _hint->setToolTip(text);
    _hint->setText(_hint->fontMetrics().elidedText(text, Qt::ElideRight, std::max(60, _hint->width())));
}

MailComposeDialog::SnapParts MailComposeDialog::_snapParts() const {
    return {_st._to->text(), _st._cc->text(), _st._subject->text(), _st._body->toPlainText(), _st._attachments};
}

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
    return !(*_savedParts == _snapParts());
}

void MailComposeDialog::_markSaved(const SnapParts& parts) {
    _st._snapshot = _snapText(parts);
    _savedParts = parts;
}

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

void MailComposeDialog::_onEdited() {
    if (!_isDirty()) return;
    _st._autoSaveTimer->start();
}

QCoro::Task<> MailComposeDialog::_autoSave() {
    if (!_stillShown() || _st._sending || !_isDirty()) co_return;
    QPointer<MailComposeDialog> self(this);
    const MailLocalDraft draft = _currentDraft();
    const SnapParts parts = _snapParts();
    const QDateTime now = _now();
    const bool push = _isImap() && (!_st._lastServerPush || _st._lastServerPush->msecsTo(now) > 60000);
    if (push) _st._lastServerPush = now;
    const EmailAccount account = _st._account;
    try {
        auto saving = mailDraftRepository().save(account, draft, push);
        (void)co_await std::move(saving);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MDRF01 autosave failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !_stillShown()) co_return;
    _markSaved(parts);
    _st._lastAutoSave = now;
    _refresh();
}

QCoro::Task<> MailComposeDialog::_saveDraft() {
    auto& l10n = L10nService::instance();
    QPointer<MailComposeDialog> self(this);
    _st._savingDraft = true;
    _st._error.reset();
    _refresh();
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
    _st._closed = true;
    _st._savingDraft = false;
    _refresh();
    const QPointer<QWidget> messenger = SnackBarHost::surfaceFor(this);
    if (_isImap()) {
        // The compose closes now; the push answers later on the window.
        auto pushing = [](EmailAccount account, MailLocalDraft draft, QPointer<QWidget> messenger) -> QCoro::Task<> {
            try {
                auto saving = mailDraftRepository().save(account, draft, true);
                const MailDraftSaveResult r = co_await std::move(saving);
                if (!messenger) co_return;
                TimedSnackBarOptions o;
                if (r.serverOk) o.backgroundColor = kComposeSavedGreen;
                TimedSnackBar::showIn(messenger, L10nService::instance().tr(r.serverOk ? QStringLiteral("mailDraftSaved")
                                                                                        : QStringLiteral("mdrf_savedPending")), o);
            } catch (const std::exception&) {
            }
        };
        pushing(account, draft, messenger);
    } else if (messenger) {
        TimedSnackBarOptions o;
        o.backgroundColor = kComposeSavedGreen;
        TimedSnackBar::showIn(messenger, l10n.tr(QStringLiteral("mdrf_savedLocal")), o);
    }
    _finish(false);
}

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
    ++_localSavesRunning();
    auto keeping = [](EmailAccount account, MailLocalDraft draft, QPointer<QWidget> messenger) -> QCoro::Task<> {
        MailDraftSaveResult r;
        // The device's copy first, which a quitting program waits for; the push after it.
        try {
            auto local = mailDraftRepository().save(account, draft, false);
            r = co_await std::move(local);
        } catch (const std::exception& e) {
            --_localSavesRunning();
            debugLog(QStringLiteral("MDRF01 save on close failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        --_localSavesRunning();
        if (_isImapAccount(account)) {
            try {
                auto pushing = mailDraftRepository().save(account, draft, true);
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
        o.action = SnackBarAction{l10n.tr(QStringLiteral("commonDelete")), [account, id] { mailDraftRepository().discard(account, id); }};
        const bool kept = r.serverOk || !_isImapAccount(account);
        TimedSnackBar::showIn(messenger, l10n.tr(kept ? QStringLiteral("mdrf_keptInDrafts") : QStringLiteral("mdrf_keptPending")), o);
    };
    keeping(account, draft, surface);
}

QList<QPointer<MailComposeDialog>>& MailComposeDialog::_open() {
    static QList<QPointer<MailComposeDialog>> open;
    return open;
}

int& MailComposeDialog::_localSavesRunning() {
    static int running = 0;
    return running;
}

bool MailComposeDialog::_keepInOwnDatabase() {
    if (!MailDraftKeeper::keepIn(_database, _st._account, _currentDraft())) return false;
    _markSaved(_snapParts());
    return true;
}

void MailComposeDialog::_keepAllForQuit(std::chrono::milliseconds limit) {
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
    while (_localSavesRunning() > 0 && waited.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void MailComposeDialog::_keepAllForSwitch() {
    for (const QPointer<MailComposeDialog>& c : QList<QPointer<MailComposeDialog>>(_open())) {
        if (!c || MailDraftKeeper::isCurrent(c->_database)) continue;
        c->_st._autoSaveTimer->stop();
        const bool kept = !c->_st._closed && c->_isDirty() && c->_keepInOwnDatabase();
        c->_st._closed = true;
        QWidget* surface = nullptr;
        if (const ModalOverlay* overlay = ModalOverlay::of(c); overlay && overlay->host()) surface = SnackBarHost::surfaceFor(overlay->host());
        else if (c->parentWidget()) surface = SnackBarHost::surfaceFor(c->parentWidget());
        c->_finish(false);
        if (kept && surface) TimedSnackBar::showIn(surface, L10nService::instance().tr(QStringLiteral("mdrf_keptInDrafts")));
    }
}

QCoro::Task<> MailComposeDialog::_popOut() {
    if (!_stillShown()) co_return;
    QPointer<MailComposeDialog> self(this);
    MailLocalDraft draft = _currentDraft();
    if (_isDirty()) {
        try {
            auto saving = mailDraftRepository().save(_st._account, draft, false);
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
    opening(window(), _initialAccount, o, messenger);
    _st._closed = true;
    _finish(false);
}

void MailComposeDialog::_loadTrPrefs() {
    if (_st._trPrefsLoaded) return;
    _st._trPrefsLoaded = true;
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
        if (!mailTrIsLang(_st._trTgt)) _st._trTgt = QStringLiteral("en");
        if (_st._trSrc != QLatin1String("auto") && !mailTrIsLang(_st._trSrc)) _st._trSrc = QStringLiteral("auto");
        _rebuildAiToolbar();
    });
}

void MailComposeDialog::_saveTrPrefs() {
    try {
        Preferences::instance().setString(QStringLiteral("mail_tr_src"), _st._trSrc);
        Preferences::instance().setString(QStringLiteral("mail_tr_tgt"), _st._trTgt);
    } catch (const std::exception&) {
    }
}

void MailComposeDialog::_rebuildAiToolbar() {
    static_cast<ComposeAiStrip*>(_aiStrip)->setRow(_composeAiToolbar());
}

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
    if (_st._aiBusy) {
        auto* busy = new QProgressBar(row);
        busy->setObjectName(QStringLiteral("mtr-busy"));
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
    std::optional<QString> picked;
    const auto button = [&](const QString& key, const QString& value, bool filled) {
        auto* b = new QPushButton(l10n.tr(key), dialog);
        b->setObjectName(QStringLiteral("mtr-") + value);
        b->setAutoDefault(false);
        if (filled) {
            b->setDefault(true);
            QPalette bp = b->palette();
            bp.setColor(QPalette::Button, palette().color(QPalette::Highlight));
            bp.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
            b->setPalette(bp);
            b->setAutoFillBackground(true);
        }
        connect(b, &QPushButton::clicked, dialog, [dialog, value, &picked] {
            picked = value;
            dialog->accept();
        });
        buttons->addWidget(b);
    };
    button(QStringLiteral("commonCancel"), QStringLiteral("cancel"), false);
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

QCoro::Task<> MailComposeDialog::_aiRequest(bool proofread) {
    auto& l10n = L10nService::instance();
    const QString text = _st._body->toPlainText().trimmed();
    if (text.isEmpty()) {
        TimedSnackBar::showIn(SnackBarHost::surfaceFor(this), l10n.tr(QStringLiteral("mailAiEmptyBody")));
        co_return;
    }
    QPointer<MailComposeDialog> self(this);
    _st._aiBusy = true;
    QString answer;
    try {
        const std::optional<QString> source =
            _st._trSrc == QLatin1String("auto") ? std::nullopt : std::optional<QString>(mailTrLangName(_st._trSrc));
        // The request leaves first; the toolbar shows it is busy while it travels.
        auto pending = proofread ? DeepSeekService::instance().proofreadAuto(text)
                                 : DeepSeekService::instance().translateMail(text, source, mailTrLangName(_st._trTgt));
        _rebuildAiToolbar();
        answer = co_await std::move(pending);
    } catch (const std::exception& e) {
        if (!self || !_stillShown()) co_return;
        _st._aiBusy = false;
        _rebuildAiToolbar();
        const QString key = proofread ? QStringLiteral("mailAiProofreadFail") : QStringLiteral("mailAiTranslateFail");
        TimedSnackBar::showIn(SnackBarHost::surfaceFor(this), l10n.tr(key) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !_stillShown()) co_return;
    const std::optional<QString> choice = co_await _aiResultDialog(proofread, answer);
    if (!self || !_stillShown()) co_return;
    // The body as it stands now: what was typed while the request ran stays in an append.
    if (choice == QLatin1String("replace")) composeSetBody(_st._body, answer);
    else if (choice == QLatin1String("append") && !proofread)
        composeSetBody(_st._body, _st._body->toPlainText() + QStringLiteral("\n\n---\n") + answer);
    _st._aiBusy = false;
    _rebuildAiToolbar();
}

QString MailComposeDialog::_fillLang() const {
    if (_st._templateLang) return *_st._templateLang;
    // One pass over the tokens: a long body is not searched once per alias.
    const QString text = _st._subject->text() + QLatin1Char('\n') + _st._body->toPlainText();
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext())
        if (_koToKey().contains(it.next().captured(1))) return QStringLiteral("ko");
    return QStringLiteral("en");
}

void MailComposeDialog::_recomputeUnfilled() {
    const QStringList keys = mtplTokensIn(_st._subject->text() + QLatin1Char('\n') + _st._body->toPlainText());
    if (keys == _st._unfilled) return;
    _st._unfilled = keys;
    if (_built) _refresh();
}

void MailComposeDialog::_placeholderBar() {
    auto& l10n = L10nService::instance();
    auto* bar = static_cast<ComposePlaceholderBar*>(_phBar);
    const QString lang = _fillLang();
    const QString shown = lang + QLatin1Char('|') + (bar->wide() ? QStringLiteral("w|") : QStringLiteral("n|")) + _st._unfilled.join(QLatin1Char(','));
    if (shown == _phShown && bar->layout()) return;
    _phShown = shown;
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
        connect(chip, &QToolButton::clicked, this, [this, key, chip] { _openTokenMenu(key, chip); });
        ch->addWidget(chip);
    }
    ch->addStretch(1);
    strip->setWidget(chips);
    strip->setFixedHeight(chips->sizeHint().height() + 2);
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
    if (!IconPainter::knows(IconFamily::line, QStringLiteral("visibility_off"))) hide->setIcon(QIcon());
    connect(hide, &QToolButton::clicked, this, [this] {
        _st._placeholderBarHidden = true;
        _refresh();
    });
    row->addWidget(autoFill);
    row->addWidget(fillAll);
    row->addWidget(hide);
}

void MailComposeDialog::_applyValues(const MtplValues& values) {
    const QString subject = mtplFill(_st._subject->text(), values);
    if (subject != _st._subject->text()) _st._subject->setText(subject);
    const QString body = mtplFill(_st._body->toPlainText(), values);
    _replaceBodyKeepingCursor(body);
    _recomputeUnfilled();
}

void MailComposeDialog::_fillToken(const QString& key, const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return;
    _applyValues({{key, trimmed}});
    mtplRememberValue(key, trimmed);
}

void MailComposeDialog::_selectToken(const QString& key) {
    const QTextCursor cur = _st._body->textCursor();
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
        _st._subject->setFocus();
        _st._subject->setSelection(inSubject->start, inSubject->end - inSubject->start);
    }
}

QCoro::Task<std::optional<QString>> MailComposeDialog::_askTokenValue(QString key, QString lang) {
    QPointer<MailComposeDialog> self(this);
    QDialog* dialog = composeDialog(this, QStringLiteral("mtpl-askValue"), mtplPlaceholderLabel(key) + QStringLiteral("  ") + mtplTokenFor(key, lang));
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
    const auto take = [dialog, field, &result] {
        result = field->text();
        dialog->accept();
    };
    connect(field, &QLineEdit::returnPressed, dialog, take);
    connect(apply, &QPushButton::clicked, dialog, take);
    co_await composeDialogRun(dialog, field);
    if (!self) co_return std::nullopt;
    co_return result;
}

QCoro::Task<std::optional<QDate>> MailComposeDialog::_pickDate() {
    QPointer<MailComposeDialog> self(this);
    QDialog* dialog = composeDialog(this, QStringLiteral("mtpl-datePicker"), L10nService::instance().tr(QStringLiteral("mtpl_pickDate")));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("mtpl-calendar"));
    calendar->setLocale(QLocale(_uiLang() == QLatin1String("ko") ? QLocale::Korean : QLocale::English));
    const QDate today = QDate::currentDate();
    calendar->setMinimumDate(QDate(today.year() - 5, 1, 1));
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

QCoro::Task<> MailComposeDialog::_openTokenMenu(QString key, QWidget* chip) {
    QPointer<MailComposeDialog> self(this);
    const QString lang = _fillLang();
    auto pending = mtplSuggestions(key, _st._account, lang, _st._to->text());
    const std::optional<PhPick> pick = co_await showPlaceholderMenu(chip, lang, std::move(pending), key);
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
    std::optional<MtplValues> values;
    connect(apply, &QPushButton::clicked, dialog, [dialog, &values, keys, fields] {
        values.emplace();
        for (int i = 0; i < keys.size(); ++i) values->insert(keys.at(i), fields.at(i)->text());
        dialog->accept();
    });
    co_await composeDialogRun(dialog, fields.first());
    if (!self || !values || _st._closed || !_stillShown()) co_return;
    _applyValues(*values);
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        if (!it.value().trimmed().isEmpty()) mtplRememberValue(it.key(), it.value().trimmed());
}

QCoro::Task<> MailComposeDialog::_autoFill() {
    QPointer<MailComposeDialog> self(this);
    MtplValues values;
    try {
        values = co_await mtplKnownValues(_st._account, _fillLang(), _st._to->text());
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || _st._closed || !_stillShown()) co_return;
    _applyValues(values);
}

bool MailComposeHandle::isAttached() const {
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

QCoro::Task<MtplValues> MailComposeDialog::_sender() {
    if (_st._senderValues) co_return *_st._senderValues;
    QPointer<MailComposeDialog> self(this);
    const EmailAccount account = _st._account;
    const MtplValues values = co_await mtplSenderValues(account);
    // A switch of account meanwhile asks again for the new sender.
    if (self && _st._account.id == account.id) _st._senderValues = values;
    co_return values;
}

QCoro::Task<> MailComposeDialog::_setSignature(std::optional<QString> id, bool initial, bool onlyIfFound) {
    QPointer<MailComposeDialog> self(this);
    auto& store = MailTemplateRepository::instance();
    const std::optional<MailSignature> signature = id ? store.signatureById(*id) : std::nullopt;
    QString rendered;
    if (signature) {
        MtplValues values;
        try {
            values = co_await _sender();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("MSIG01 sender values failed: ") + QString::fromUtf8(e.what()));
        }
        rendered = mtplRenderSignature(mtplCanonical(signature->body), values);
    }
    if (!self || _st._closed || !_stillShown()) co_return;
    const QString body = _st._body->toPlainText();
    if (onlyIfFound && !MailSigOps::find(body, _st._sigBlock, _isReplyMode())) co_return;
    const QString block = MailSigOps::block(rendered, store.signatureDelimiter());
    const bool unchanged = !_isDirty();
    _replaceBodyKeepingCursor(MailSigOps::apply(body, _st._quoteAnchor, block, _st._sigBlock, _isReplyMode()));
    _st._signatureId = signature ? std::optional<QString>(signature->id) : std::nullopt;
    _st._sigBlock = block.isEmpty() ? std::nullopt : std::optional<QString>(block);
    if (initial && unchanged) {
        _markSaved(_snapParts());
        _st._autoSaveTimer->stop();
    }
    _refreshSignatureFace();
}

QCoro::Task<> MailComposeDialog::_initSignatureAndTemplate() {
    QPointer<MailComposeDialog> self(this);
    if (!_options.draft) {
        std::optional<QString> id;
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
    if (_st._signatureId) co_await _setSignature(_st._signatureId, false, true);
    if (!self) co_return;
    _refreshSignatureFace();
}

QCoro::Task<> MailComposeDialog::_openTemplatePicker() {
    QPointer<MailComposeDialog> self(this);
    const std::optional<MailTemplate> picked = co_await showMailTemplatePicker(this);
    if (!picked || !self || _st._closed || !_stillShown()) co_return;
    co_await _insertTemplate(*picked);
}

QCoro::Task<> MailComposeDialog::_insertTemplate(MailTemplate t, bool askSubject, bool initial) {
    auto& l10n = L10nService::instance();
    QPointer<MailComposeDialog> self(this);
    MtplValues values;
    try {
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
    if (current.isEmpty()) {
        _st._subject->setText(subject);
    } else if (current != subject && askSubject) {
        auto* ask = new KeyboardActionsDialog(this);
        ask->setObjectName(QStringLiteral("mtpl-replaceSubject"));
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setWindowModality(Qt::WindowModal);
        ask->setWindowTitle(l10n.tr(QStringLiteral("mtpl_replaceSubjectTitle")));
        auto* column = new QVBoxLayout(ask);
        auto* question = new QLabel(l10n.t(QStringLiteral("mtpl_replaceSubjectBody"),
                                           {{QStringLiteral("old"), current}, {QStringLiteral("new"), subject}}),
                                    ask);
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
        ask->setOnConfirm([ask] { ask->done(QDialog::Accepted); });
        ask->setOnCancel([ask] { ask->done(QDialog::Rejected); });
        connect(keep, &QPushButton::clicked, ask, [ask] { ask->done(QDialog::Rejected); });
        connect(replace, &QPushButton::clicked, ask, [ask] { ask->done(QDialog::Accepted); });
        bool replaceIt = false;
        connect(ask, &QDialog::finished, this, [&replaceIt](int r) { replaceIt = r == QDialog::Accepted; });
        SignalWait answered;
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
        if (chosen && !chosen->lang.isEmpty() && chosen->lang != t.lang) {
            for (const MailSignature& s : store.signatures())
                if (s.lang == t.lang) {
                    co_await _setSignature(s.id);
                    if (!self || _st._closed || !_stillShown()) co_return;
                    break;
                }
        }
    }
    const QTextCursor selection = _st._body->textCursor();
    const std::optional<int> cursor = _st._bodyTouched ? std::optional<int>(selection.selectionStart()) : std::nullopt;
    const MailSigOps::Inserted in =
        MailSigOps::insertTemplate(_st._body->toPlainText(), text, _st._quoteAnchor, cursor, _isReplyMode(), _st._sigBlock);
    composeSetBody(_st._body, in.body);
    QTextCursor caret = _st._body->textCursor();
    caret.setPosition(std::clamp(in.caret, 0, int(in.body.size())));
    _st._body->setTextCursor(caret);
    _st._templateLang = t.lang;
    _st._placeholderBarHidden = false;
    if (initial && unchanged) {
        _markSaved(_snapParts());
        _st._autoSaveTimer->stop();
    }
    _phShown.clear();
    _recomputeUnfilled();
    _refresh();
}

void MailComposeDialog::_replaceBodyKeepingCursor(const QString& text) {
    const QString old = _st._body->toPlainText();
    if (text == old) return;
    const qsizetype limit = std::min(old.size(), text.size());
    qsizetype p = 0;
    while (p < limit && old.at(p) == text.at(p)) ++p;
    const QTextCursor was = _st._body->textCursor();
    int anchor = was.anchor(), position = was.position();
    if (p < std::max(anchor, position)) {
        const int delta = int(text.size() - old.size());
        anchor = std::clamp(anchor + delta, 0, int(text.size()));
        position = std::clamp(position + delta, 0, int(text.size()));
    }
    composeSetBody(_st._body, text);
    QTextCursor keep(_st._body->document());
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
    connect(menu, &QMenu::aboutToShow, this, [this] { _fillSignatureMenu(); });
    sig->setMenu(menu);
    _signatureButton = sig;
    bar->addWidget(tpl);
    bar->addWidget(sig);
    _refreshSignatureFace();
}

void MailComposeDialog::_refreshSignatureFace() {
    if (!_signatureButton) return;
    auto& l10n = L10nService::instance();
    std::optional<MailSignature> chosen;
    if (_st._signatureId) chosen = MailTemplateRepository::instance().signatureById(*_st._signatureId);
    const QString text = l10n.tr(QStringLiteral("msig_label")) + QStringLiteral(": ") +
                         (chosen ? chosen->name : l10n.tr(QStringLiteral("msig_none")));
    // The pen, the arrow and the padding take their share of the face.
    _signatureButton->setText(_signatureButton->fontMetrics().elidedText(text, Qt::ElideRight, kSignatureFaceWidth - 46));
}

void MailComposeDialog::_fillSignatureMenu() {
    auto& l10n = L10nService::instance();
    QMenu* menu = _signatureButton->menu();
    menu->clear();
    const auto entry = [&](const QString& label, const QString& value, bool checked) {
        QAction* a = menu->addAction(label);
        a->setData(value);
        a->setObjectName(QStringLiteral("msig-") + (value.isEmpty() ? QStringLiteral("none") : value));
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    connect(entry(l10n.tr(QStringLiteral("msig_none")), QString(), !_st._signatureId), &QAction::triggered, this,
            [this] { _setSignature(std::nullopt); });
    for (const MailSignature& s : MailTemplateRepository::instance().signatures()) {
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
