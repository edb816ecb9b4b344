/*
 * Shows the settings dialog for the primary and secondary AI provider and saves both. Stored
 * settings fill six line edits that the two cards share; an edit runs _onDraftEdit(), which
 * publishes the unsaved values to AiDraftSlot and updates the unsaved mark. Dirty checks and
 * publishing both compare the text from signature(). Saving goes through _validate(), a consent
 * question if a key is present, the setters and _finish(); closing asks first when there are
 * changes. Save and close are coroutines that can outlive the dialog, so they check that it still
 * exists before touching it after a wait.
 */
#include "ui/settings/ai_settings_dialog.h"

#include "services/ai/ai_targets.h"
#include "services/ai/provider_endpoint.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/modal_overlay.h"
#include "ui/common/page_pop_guard.h"
#include "ui/common/snack_bar_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/settings/ai_consent_dialog.h"
#include "ui/settings/rev_rules_panel.h"
#include "ui/theme/palette.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace zelvora {

namespace {

bool dlgKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString dlgKoOrEn(const QString& ko, const QString& en) {
    return dlgKorean() ? ko : L10nService::instance().tE(en);
}

QString dlgTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QLineEdit* dlgNewField(const QString& name, const QString& text) {
    auto* f = new QLineEdit(text);
    f->setObjectName(name);
    return f;
}

// Returns save, discard or an empty text. The empty one comes from Cancel, and _confirmClose()
// takes anything but the first two as staying open. A result without text, such as an invalid
// QVariant, also becomes empty in toString().
QCoro::Task<QString> dlgAskSaveChanges(QWidget* from) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aiSaveChangesQuestion"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(dlgKoOrEn(QStringLiteral("저장할까요?"), QStringLiteral("Save changes?")), content);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* text = new QLabel(dlgKoOrEn(QStringLiteral("EI 설정에 저장하지 않은 변경이 있습니다."),
                                   QStringLiteral("There are unsaved changes in EI settings.")),
                            content);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto button = [&](const QString& name, const QString& label, const QString& answer) {
        auto* b = new QPushButton(label, content);
        b->setObjectName(name);
        row->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, content, [content, answer] { ModalOverlay::finishFrom(content, answer); });
        return b;
    };
    button(QStringLiteral("aiDiscard"), dlgKoOrEn(QStringLiteral("저장 안 함"), QStringLiteral("Don't save")),
           QStringLiteral("discard"));
    button(QStringLiteral("aiCancelClose"), dlgKoOrEn(QStringLiteral("취소"), QStringLiteral("Cancel")), QString());
    button(QStringLiteral("aiSaveFromQuestion"), dlgKoOrEn(QStringLiteral("저장"), QStringLiteral("Save")),
           QStringLiteral("save"))
        ->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                            .arg(palette::hex(palette::kBrand)));
    col->addLayout(row);
    QCoro::Task<QVariant> shown = ModalOverlay::open(from, content);
    const QVariant answer = co_await std::move(shown);
    co_return answer.toString();
}

} // namespace

AiSettingsDialog::AiSettingsDialog(bool embedded, QWidget* parent) : QWidget(parent), _embedded(embedded) {
    setObjectName(QStringLiteral("aiSettingsDialog"));
    AppSettings& s = appSettings();
    // Opening the dialog is enough to select this engine; it does not wait for Save. The test
    // skips the setter when the engine is already selected.
    if (s.translationEngine() != QLatin1String("ai")) s.setTranslationEngine(QStringLiteral("ai"));
    // The fields get their stored texts before any signal is connected, so loading does not count
    // as editing. They have no parent yet; the cards adopt them and receive _p and _s by
    // reference.
    _p.url = dlgNewField(QStringLiteral("aiPrimaryUrl"), s.deepSeekApiUrl());
    _p.model = dlgNewField(QStringLiteral("aiPrimaryModel"), s.deepSeekModel());
    _p.key = dlgNewField(QStringLiteral("aiPrimaryKey"), s.deepSeekApiKey());
    _s.url = dlgNewField(QStringLiteral("aiSecondaryUrl"), s.secondaryApiUrl());
    _s.model = dlgNewField(QStringLiteral("aiSecondaryModel"), s.secondaryApiModel());
    _s.key = dlgNewField(QStringLiteral("aiSecondaryKey"), s.secondaryApiKey());
    _s.enabled = s.secondaryEnabled();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 10, 8, 10);
    auto* sparkle = new QLabel(this);
    sparkle->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("auto_awesome"), palette::kBrand, 20));
    titleBar->addWidget(sparkle);
    auto* title = new QLabel(dlgTr("aiSettingsTitle"), this);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    titleBar->addWidget(title, 1);
    auto* closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("aiCloseIcon"));
    closeIcon->setAutoRaise(true);
    closeIcon->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette::kInk, 20));
    closeIcon->setToolTip(dlgTr("commonClose"));
    titleBar->addWidget(closeIcon);
    col->addLayout(titleBar);
    auto divider = [this, col] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        col->addWidget(line);
    };
    divider();

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("aiSettingsBody"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("aiSettingsBodyInner"));
    body->setStyleSheet(QStringLiteral("#aiSettingsBodyInner { background: #F8FAFC; }"));
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(16, 14, 16, 14);
    // A plain QBoxLayout, as in the footer, since _applyWidth() has to turn its direction.
    _cards = new QBoxLayout(QBoxLayout::LeftToRight);
    _cards->setSpacing(12);
    _primary = new AiProviderCard(AiProviderCard::Role::primary, _p, body);
    _secondary = new AiProviderCard(AiProviderCard::Role::secondary, _s, body);
    _cards->addWidget(_primary, 1);
    _cards->addWidget(_secondary, 1);
    bodyCol->addLayout(_cards);
    auto* rulesTitle = new QLabel(dlgKoOrEn(QStringLiteral("교정 규칙"), QStringLiteral("Revision rules")), body);
    QFont rf = rulesTitle->font();
    rf.setBold(true);
    rulesTitle->setFont(rf);
    bodyCol->addSpacing(8);
    bodyCol->addWidget(rulesTitle);
    bodyCol->addWidget(new RevRulesPanel(body));
    bodyCol->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    divider();

    _footer = new QBoxLayout(QBoxLayout::LeftToRight);
    _footer->setContentsMargins(16, 10, 16, 12);
    auto* notes = new QHBoxLayout;
    auto* info = new QLabel(this);
    info->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("info"), palette::kCoolGrey500, 16));
    notes->addWidget(info);
    auto* hint = new QLabel(dlgTr("aiSettingsSaveToApply"), this);
    hint->setStyleSheet(QStringLiteral("color: #64748B;"));
    // Lets the hint be clipped on a narrow window instead of setting a least width for the whole
    // dialog.
    hint->setMinimumWidth(1);
    notes->addWidget(hint, 1);
    _unsaved = new QLabel(QStringLiteral("<span style='color:%1'>●</span> %2")
                              .arg(palette::kOrange800.name(),
                                   dlgKoOrEn(QStringLiteral("저장 안 한 변경"), QStringLiteral("Unsaved changes"))),
                          this);
    _unsaved->setObjectName(QStringLiteral("aiUnsavedMark"));
    _unsaved->hide();
    notes->addWidget(_unsaved);
    _footer->addLayout(notes, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(dlgTr("commonClose"), this);
    close->setObjectName(QStringLiteral("aiCloseButton"));
    close->setFlat(true);
    buttons->addWidget(close);
    _save = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("save"), Qt::white, 16), dlgTr("commonSave"),
                            this);
    _save->setObjectName(QStringLiteral("aiSaveButton"));
    _save->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                             .arg(palette::hex(palette::kBrand)));
    buttons->addWidget(_save);
    _footer->addLayout(buttons);
    col->addLayout(_footer);
    setStyleSheet(QStringLiteral("#aiSettingsDialog { background: white; border-radius: 14px; }"));

    // Typing reaches the draft through textChanged; the cards' edited() adds what changes no text,
    // such as the secondary switch. One action may trigger both, and _pushDraft() drops the repeat
    // by its signature.
    for (QLineEdit* f : {_p.url, _p.model, _p.key, _s.url, _s.model, _s.key})
        connect(f, &QLineEdit::textChanged, this, &AiSettingsDialog::_onDraftEdit);
    connect(_primary, &AiProviderCard::edited, this, &AiSettingsDialog::_onDraftEdit);
    connect(_secondary, &AiProviderCard::edited, this, &AiSettingsDialog::_onDraftEdit);
    // Named before they are started: the tasks run detached from the buttons' signals.
    const auto runClose = [this] {
        QCoro::Task<> task = _close();
        (void)task;
    };
    const auto runSave = [this] {
        QCoro::Task<> task = _saveAll();
        (void)task;
    };
    connect(closeIcon, &QToolButton::clicked, this, runClose);
    connect(close, &QPushButton::clicked, this, runClose);
    connect(_save, &QPushButton::clicked, this, runSave);

    // Nothing else arrives later here, so what was read is what counts as saved.
    _savedSignature = signature();
    // Fills the slot at once, so it holds the stored providers before the first edit.
    _pushDraft();
}

// Covers a dialog destroyed without passing through _finish(), so that its draft does not stay
// published after it.
AiSettingsDialog::~AiSettingsDialog() {
    AiDraftSlot::instance().clear();
}

// Based on the parent's window, or on 1280 by 900 when there is none to measure, which gives 1200
// by 820. The size aims at 80 less than the window within fixed bounds, then is cut to 24 less: a
// 700 by 600 window yields 900 by 640 at first and 676 by 576 in the end. Below kAiNarrowWidth the
// full window is taken.
QSize AiSettingsDialog::sizeHint() const {
    const QWidget* host = parentWidget() ? parentWidget()->window() : window();
    const QSize screen = host && host != this ? host->size() : QSize(1280, 900);
    if (screen.width() < kAiNarrowWidth) return screen;
    const int w = std::max(0, std::min(std::clamp(screen.width() - 80, 900, 1500), screen.width() - 24));
    const int h = std::max(0, std::min(std::clamp(screen.height() - 80, 640, 1000), screen.height() - 24));
    return {w, h};
}

void AiSettingsDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _applyWidth();
}

void AiSettingsDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _applyWidth();
}

void AiSettingsDialog::_applyWidth() {
    const bool narrow = aiNarrow(this);
    _cards->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _footer->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _primary->setNarrow(narrow);
    _secondary->setNarrow(narrow);
}

// Holds the seven values that _saveAll() writes, for comparison only. JSON quoting keeps
// neighbours apart, so model ab with key c differs from model a with key bc. Primary texts are
// trimmed and secondary ones taken as typed, as _saveAll() passes them on: a trailing space counts
// as a change only in the secondary fields. Whether a key is shown is left out, so the eye button
// does not make the dialog dirty.
QString AiSettingsDialog::signature() const {
    const QJsonArray values = {_p.url->text().trimmed(), _p.model->text().trimmed(), _p.key->text().trimmed(),
                               _s.url->text(),           _s.model->text(),           _s.key->text(),
                               _s.enabled};
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// An empty _savedSignature means that none has been taken yet; signature() itself is never empty,
// since even blank fields give a JSON array.
bool AiSettingsDialog::_dirty() const {
    return !_savedSignature.isEmpty() && signature() != _savedSignature;
}

void AiSettingsDialog::_onDraftEdit() {
    // _finish() clears the slot after setting this flag, and a late signal must not fill it again.
    if (_closed) return;
    _pushDraft();
    _unsaved->setVisible(_dirty());
}

void AiSettingsDialog::_pushDraft() {
    const QString sig = signature();
    if (sig == _publishedSignature) return;
    _publishedSignature = sig;
    AiDraft draft;
    const auto target = [](const QString& id, const QString& label, const AiProviderFields& f, bool on) {
        AiChatTarget t;
        t.id = id;
        t.label = label;
        t.url = f.url->text().trimmed();
        t.model = f.model->text().trimmed();
        // The key goes into the draft only for a URL that isAllowedProviderEndpoint() accepts. For
        // any other URL it stays empty, and ready is then false too, because it needs URL, model
        // and key.
        t.key = isAllowedProviderEndpoint(t.url) ? f.key->text().trimmed() : QString();
        t.ready = on && !t.url.isEmpty() && !t.model.isEmpty() && !t.key.isEmpty();
        return t;
    };
    // The order is primary, secondary, then the extras as loaded. The primary has no switch, so
    // its on argument is fixed to true.
    draft.targets << target(QStringLiteral("primary"), dlgTr("aiSettingsPrimaryLabel"), _p, true)
                  << target(QStringLiteral("secondary"), dlgTr("aiSettingsSecondaryLabel"), _s, _s.enabled);
    for (const AiProvider& extra : loadExtraAiProviders()) {
        AiChatTarget t;
        t.id = extra.id;
        t.label = extra.name.isEmpty() ? extra.model : extra.name;
        t.url = extra.url;
        t.model = extra.model;
        t.key = extra.requestKey();
        t.ready = extra.ready();
        draft.targets << t;
    }
    AiDraftSlot::instance().publish(std::move(draft));
}

// Judges all four fields without stopping at the first bad one, so the errors show together and an
// earlier error on a field that is now good is cleared. Once ok is false it stays false.
bool AiSettingsDialog::_validate() {
    const AppSettings& s = appSettings();
    // The secondary fields cannot be edited while its switch is off, and their setters skip an
    // unchanged value, so only what was changed is judged there.
    const bool secondaryUrlChanged = _s.url->text().trimmed() != s.secondaryApiUrl();
    const bool secondaryKeyChanged = _s.key->text().trimmed() != s.secondaryApiKey();
    bool ok = true;
    const auto judgeUrl = [&](QLineEdit* url, bool judged) {
        const QString t = url->text().trimmed();
        // An empty URL passes: the primary setter puts its default in place, and a secondary
        // target without a URL is not ready in _pushDraft().
        const bool good = !judged || t.isEmpty() || isAllowedProviderEndpoint(t);
        AiProviderCard::setFieldError(url, good ? QString() : dlgTr("aiEndpointNotAllowed"));
        ok = ok && good;
    };
    const auto judgeKey = [&](QLineEdit* key, bool judged) {
        const bool good = !judged || isAcceptableProviderKey(key->text().trimmed());
        AiProviderCard::setFieldError(key, good ? QString() : dlgTr("aiKeyControlChar"));
        ok = ok && good;
    };
    judgeUrl(_p.url, true);
    judgeUrl(_s.url, secondaryUrlChanged);
    judgeKey(_p.key, true);
    judgeKey(_s.key, secondaryKeyChanged);
    return ok;
}

QCoro::Task<> AiSettingsDialog::_saveAll() {
    // The coroutine can be suspended at the consent question, and _saving turns away a second
    // start during that time. A way out that leaves the dialog in use has to reset it, or Save
    // would stay dead.
    if (_saving || _closed) co_return;
    _saving = true;
    QPointer<AiSettingsDialog> self(this);
    try {
        if (!_validate()) {
            _saving = false;
            co_return;
        }
        const QList<AiProvider> extras = loadExtraAiProviders();
        // Consent is asked only when some provider has a key, stored extras included; if all keys
        // are blank, saving goes straight on.
        const bool anyKey = !_p.key->text().trimmed().isEmpty() || !_s.key->text().trimmed().isEmpty() ||
                            std::any_of(extras.cbegin(), extras.cend(),
                                        [](const AiProvider& p) { return !p.key.trimmed().isEmpty(); });
        if (anyKey) {
            QCoro::Task<bool> asked = AiConsentDialog::ask(this);
            const bool agreed = co_await std::move(asked);
            // The dialog may have been deleted or closed while the question was open. If it was
            // deleted, not even _saving may be touched.
            if (!self) co_return;
            if (!agreed || _closed) {
                _saving = false;
                co_return;
            }
        }
        AppSettings& s = appSettings();
        s.setDeepSeekApiUrl(_p.url->text().trimmed());
        s.setDeepSeekModel(_p.model->text().trimmed());
        s.setDeepSeekApiKey(_p.key->text().trimmed());
        s.setSecondaryApiUrl(_s.url->text());
        s.setSecondaryApiModel(_s.model->text());
        s.setSecondaryApiKey(_s.key->text());
        s.setSecondaryEnabled(_s.enabled);
        // What the setters made of the texts (defaults for an empty primary) is what reopening shows.
        _p.url->setText(s.deepSeekApiUrl());
        _p.model->setText(s.deepSeekModel());
        // Taken after the texts were read back, so defaults now in the fields count as saved and
        // no question about changes follows.
        _savedSignature = signature();
        _saving = false;
        // Looked up before _finish(), since the dialog may be detached or gone after it; no member
        // is used from there on.
        QWidget* below = parentWidget() ? parentWidget()->window() : nullptr;
        Q_EMIT saved();
        _finish();
        if (below) SnackBarHost::showMessage(below, dlgTr("aiSettingsSaved"));
    } catch (const std::exception& e) {
        // An exception from the consent wait can arrive after the dialog was deleted. When a
        // setter throws, _savedSignature is still the old one, so the dialog stays dirty, and with
        // _saving reset Save can be tried again.
        if (!self) co_return;
        _saving = false;
        SnackBarHost::showError(this, e);
    }
}

// _closed is set before the overlay is finished, so a nested call returns at once and dlgMayPop()
// lets the closing through without a question. If finishFrom() returns false, the dialog just
// hides itself.
void AiSettingsDialog::_finish() {
    if (_closed) return;
    _closed = true;
    AiDraftSlot::instance().clear();
    if (!ModalOverlay::finishFrom(this, true)) hide();
}

// True means that the caller may close. After "save" the answer is still false: on success
// _saveAll() has already run _finish(), and after a failed check or refused consent the dialog has
// to stay open.
QCoro::Task<bool> AiSettingsDialog::_confirmClose() {
    if (!_dirty()) co_return true;
    QPointer<AiSettingsDialog> self(this);
    QCoro::Task<QString> asked = dlgAskSaveChanges(this);
    const QString answer = co_await std::move(asked);
    if (!self) co_return false;
    if (answer == QLatin1String("save")) {
        QCoro::Task<> saving = _saveAll();
        co_await std::move(saving);
        co_return false;
    }
    co_return answer == QLatin1String("discard");
}

QCoro::Task<> AiSettingsDialog::_close() {
    QPointer<AiSettingsDialog> self(this);
    QCoro::Task<bool> asked = _confirmClose();
    const bool may = co_await std::move(asked);
    // The pointer is tested because the dialog can be gone after the wait, and _finish() would use
    // its members.
    if (self && may) _finish();
}

namespace {

// As a free function it keeps its own copy of the QPointer in the coroutine; a coroutine lambda
// would lose its captures once the lambda object is destroyed. A dialog that is gone or already
// closed does not hold up the closing.
QCoro::Task<bool> dlgMayPop(QPointer<AiSettingsDialog> dialog) {
    if (!dialog || dialog->closed()) co_return true;
    QCoro::Task<bool> asked = dialog->_confirmClose();
    co_return co_await std::move(asked);
}

// Full screen on narrow windows; otherwise the dialog's own size, centred within its margins.
class AiDialogOverlay : public ModalOverlay {
  public:
    using ModalOverlay::ModalOverlay;
    // Caps the content's size hint so that the margins stay free. In a 1280 by 900 area a hint of
    // 1200 by 820 fits within 1200 by 852 and lands at (40, 40); in 700 by 600 the small margins
    // leave at most 676 by 576, placed at (12, 12). The max() calls keep a tiny area from giving a
    // negative size.
    QRect panelGeometry() const override {
        const QSize area = size();
        if (area.width() < kAiNarrowWidth) return rect();
        const int sideMargin = area.width() >= 980 ? 40 : 12;
        const int endMargin = area.height() >= 720 ? 24 : 12;
        const QSize wanted = content() ? content()->sizeHint() : area;
        const int w = std::min(wanted.width(), std::max(0, area.width() - 2 * sideMargin));
        const int h = std::min(wanted.height(), std::max(0, area.height() - 2 * endMargin));
        return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
    }
};

} // namespace

QCoro::Task<> showAiSettingsAdaptive(QWidget* from) {
    auto* dialog = new AiSettingsDialog(false);
    QPointer<AiSettingsDialog> guarded(dialog);
    // The check holds a QPointer, not the raw pointer, because it may be called after the dialog
    // was deleted; dlgMayPop() then answers true.
    PagePopGuard::install(dialog, PagePopGuard::AsyncCheck([guarded] { return dlgMayPop(guarded); }));
    auto* overlay = new AiDialogOverlay(SnackBarHost::surfaceFor(from), dialog);
    QCoro::Task<QVariant> shown = overlay->result();
    (void)co_await std::move(shown);
}

} // namespace zelvora
