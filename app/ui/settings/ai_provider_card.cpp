/*
 * Builds the two provider cards and the small widgets they use: a key lamp, a pair that stacks on
 * narrow windows, a labelled field and a preset picker. The line edits and flags live in an
 * AiProviderFields that the card holds by reference, so card and owner see the same state. A
 * preset or menu choice writes into those line edits, their textChanged signals run refresh() and
 * the picker's refreshChip(), and edited() then tells the owner. refresh() derives the card's look
 * from the fields, so a handler changes a field or flag first and refreshes afterwards.
 */
#include "ui/settings/ai_provider_card.h"

#include "platform/credential_store.h"
#include "services/ai/ai_targets.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/settings/settings_switch.h"
#include "ui/theme/palette.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

namespace zelvora {

namespace {

// Colours that carry meaning on the cards.
const QColor kCardNavy(0x1E, 0x3A, 0x8A);
const QColor kCardPink(0xDB, 0x27, 0x77);
const QColor& kCardRimOff = palette::kSlateCardLine;
const QColor& kCardMuted = palette::kSlateMuted;
const QColor& kCardWarnAmber = palette::kWarnText;
const QColor kCardCheckBlue(0x25, 0x63, 0xEB);

bool cardKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString cardKoOrEn(const QString& ko, const QString& en) {
    return cardKorean() ? ko : L10nService::instance().tE(en);
}

QString cardTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QLabel* cardSmallLabel(const QString& text, const QColor& color, int px, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The pixmap has 36 device pixels at ratio 2, so drawing happens on an 18 by 18 grid with the
// pupil at its middle, (9, 9). refresh() passes keyShown as crossed, so the stroke appears while
// the key is readable.
QIcon cardEyeIcon(bool crossed, const QColor& color) {
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    QPainterPath eye;
    eye.moveTo(2, 9);
    eye.quadTo(9, 2, 16, 9);
    eye.quadTo(9, 16, 2, 9);
    p.drawPath(eye);
    p.setBrush(color);
    p.drawEllipse(QPointF(9, 9), 2.2, 2.2);
    if (crossed) p.drawLine(QPointF(3, 15), QPointF(15, 3));
    return QIcon(pm);
}

QString cardHostOrText(const QString& url) {
    const QUrl u(url);
    return u.isValid() ? u.host() : url;
}

} // namespace

// --- lamp ----------------------------------------------------------------------------------------

AiKeyLed::AiKeyLed(QWidget* parent) : QWidget(parent) {
    // Inside the constructor the virtual sizeHint() resolves to this class's own 17 by 17. The
    // set() call that follows supplies the tooltip, which the initial state alone would leave
    // empty.
    setFixedSize(sizeHint());
    set(false, std::nullopt);
}

// The warning is tested first, so a mismatched key shows amber even when hasKey is false, as it is
// for a switched-off secondary provider. Each branch sets state and tooltip together, so colour
// and text cannot disagree.
void AiKeyLed::set(bool hasKey, const std::optional<QString>& warning) {
    if (warning) {
        _state = State::mismatch;
        setToolTip(*warning);
    } else if (hasKey) {
        _state = State::ready;
        setToolTip(cardTr("aiLedReady"));
    } else {
        _state = State::none;
        setToolTip(cardTr("aiLedNoKey"));
    }
    update();
}

void AiKeyLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill, rim;
    switch (_state) {
    case State::ready: fill = QColor(0x22, 0xC5, 0x5E); rim = QColor(0x15, 0x80, 0x3D); break;
    case State::mismatch: fill = palette::kAmberAccent; rim = palette::kWarnText; break;
    case State::none: fill = palette::kSlateCardLine; rim = palette::kSlateControlLine; break;
    }
    // For the 17 pixel widget the integer centre is (8, 8), half a pixel short of the middle;
    // adding 0.5 gives (8.5, 8.5), so the glow radius of 8.5 just reaches all four edges.
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    if (_state == State::ready) {
        // The gradient starts to fade at 0.55 of 8.5, about 4.7 pixels, which lies under the 5.5
        // pixel lamp painted afterwards. The glow therefore shows only as a ring outside the lamp,
        // without a hard inner edge.
        QRadialGradient glow(c, 8.5);
        QColor g = fill;
        g.setAlpha(110);
        glow.setColorAt(0.55, g);
        g.setAlpha(0);
        glow.setColorAt(1.0, g);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 8.5, 8.5);
    }
    p.setPen(QPen(rim, 0.8));
    p.setBrush(fill);
    p.drawEllipse(c, 5.5, 5.5);
}

// --- pair ----------------------------------------------------------------------------------------

AiPair::AiPair(QWidget* a, QWidget* b, int fa, int fb, int gap, Qt::Alignment cross, QWidget* parent)
    : QWidget(parent), _a(a), _b(b), _fa(fa), _fb(fb), _cross(cross) {
    // The layout starts left to right because _narrow starts false; setNarrow() returns early on
    // an equal value and relies on the two agreeing. With shares 2 and 3 and a gap of 8, a width
    // of 508 gives 200 and 300 when the minimum widths allow it.
    _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(gap);
    _box->addWidget(a, fa, cross);
    _box->addWidget(b, fb, cross);
}

void AiPair::setNarrow(bool narrow) {
    if (narrow == _narrow) return;
    _narrow = narrow;
    _box->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacked, the shares would divide the height 2 to 3, so they drop to 0. The empty alignment
    // lets a piece fill its whole cell. _fa, _fb and _cross keep the wide values for the way back.
    _box->setStretchFactor(_a, narrow ? 0 : _fa);
    _box->setStretchFactor(_b, narrow ? 0 : _fb);
    _box->setAlignment(_a, narrow ? Qt::Alignment() : _cross);
    _box->setAlignment(_b, narrow ? Qt::Alignment() : _cross);
}

// Measures the top-level window, not the widget itself, so all widgets of a window get the same
// answer. The limit is exclusive: 599 is narrow, 600 is not. A null widget counts as wide.
bool aiNarrow(const QWidget* anyInWindow) {
    const QWidget* w = anyInWindow ? anyInWindow->window() : nullptr;
    return w && w->width() < kAiNarrowWidth;
}

// --- texts ---------------------------------------------------------------------------------------

QString aiKeyWarn(const QString& vendor, const QString& url) {
    const QString host = cardHostOrText(url);
    if (cardKorean())
        return QStringLiteral("⚠ 이 키는 ") + vendor + QStringLiteral(" 키입니다 — 주소(") + host +
               QStringLiteral(")와 맞지 않아 인증이 실패합니다");
    return L10nService::instance().tF(
        QStringLiteral("⚠ This is a {0} key — it does not match the URL ({1}), so authentication will fail"),
        {vendor, host});
}

// Both texts are trimmed first, so spaces pasted along with a key or URL do not affect the
// verdict. An empty result means that aiKeyMismatch() named no vendor, and refresh() then hides
// the warning line.
std::optional<QString> aiKeyWarnFor(const QString& url, const QString& key) {
    const std::optional<QString> vendor = aiKeyMismatch(url.trimmed(), key.trimmed());
    if (!vendor) return std::nullopt;
    return aiKeyWarn(*vendor, url.trimmed());
}

QString aiFieldSheet() {
    return QStringLiteral("QLineEdit[aiField=\"true\"] { border: 1px solid %1; border-radius: 6px; padding: 5px 8px; "
                          "background: white; lineedit-password-character: 8226; }")
        .arg(palette::hex(palette::kSlateControlLine));
}

// Returns a box without a parent, for the caller to place. The field becomes a direct child of the
// box, beside a hidden label named aiFieldError: setFieldError() and fieldError() start at the
// field's parent and search for that name, so moving the field into another container or renaming
// the label cuts them off.
QWidget* aiLabeledField(QLineEdit* field, const QString& hint, const QString& label, bool obscure, QWidget* suffix) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(cardSmallLabel(label, kCardMuted, 12, QFont::DemiBold, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    field->setParent(box);
    field->setPlaceholderText(hint);
    // Styled by aiFieldSheet() on the dialog: a sheet per field costs more than the dialog's other widgets.
    field->setProperty("aiField", true);
    if (obscure) field->setEchoMode(QLineEdit::Password);
    row->addWidget(field, 1);
    if (suffix) row->addWidget(suffix);
    col->addLayout(row);
    auto* error = cardSmallLabel(QString(), palette::kFieldError, 11, QFont::Normal, box);
    error->setObjectName(QStringLiteral("aiFieldError"));
    error->setWordWrap(true);
    error->hide();
    col->addWidget(error);
    return box;
}

// --- quick picker ----------------------------------------------------------------------------------

AiQuickPicker::AiQuickPicker(QList<AiPreset> presets, QLineEdit* url, QLineEdit* model, const QColor& accent,
                             QWidget* parent)
    : QWidget(parent), _presets(std::move(presets)), _url(url), _model(model) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(cardSmallLabel(cardKoOrEn(QStringLiteral("제공자·모델 고르기(고른 것이 아래 칩으로)"),
                                     QStringLiteral("Choose provider · model (shown as a chip below)")),
                              kCardMuted, 11, QFont::Normal, this));
    _combo = new QComboBox(this);
    _combo->setObjectName(QStringLiteral("aiQuickPicker"));
    for (const AiPreset& p : std::as_const(_presets)) _combo->addItem(p.label + QStringLiteral(" · ") + p.model);
    _combo->setPlaceholderText(
        cardKoOrEn(QStringLiteral("제공자·모델 고르기"), QStringLiteral("Choose provider · model")));
    // No entry stays selected: the combo acts as a menu, and the chip tells what the fields hold,
    // including values typed by hand.
    _combo->setCurrentIndex(-1);
    _combo->setMaxVisibleItems(16);
    // The longest preset would otherwise set the card's least width.
    _combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _combo->setMinimumContentsLength(12);
    col->addWidget(_combo);
    _chip = cardSmallLabel(QString(), accent, 12, QFont::DemiBold, this);
    _chip->setObjectName(QStringLiteral("aiPresetChip"));
    QColor tint = accent;
    tint.setAlpha(28);
    _chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 10px; padding: 2px 10px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alpha()));
    _chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // An explicit minimum width replaces the one derived from the text, so a long model name is
    // clipped instead of widening the card.
    _chip->setMinimumWidth(1);
    col->addWidget(_chip, 0, Qt::AlignLeft);
    // The activated signal fires for the user's choices only, so the reset to -1 inside pick()
    // does not call pick() again.
    connect(_combo, &QComboBox::activated, this, &AiQuickPicker::pick);
    connect(model, &QLineEdit::textChanged, this, &AiQuickPicker::refreshChip);
    connect(url, &QLineEdit::textChanged, this, &AiQuickPicker::refreshChip);
    refreshChip();
}

// Writing the URL and then the model can emit textChanged twice, so refreshChip() may briefly see
// the new URL with the old model; the second call settles it. The index is reset even when it is
// out of range or a field is gone, so the combo returns to its placeholder each time.
void AiQuickPicker::pick(int index) {
    if (index >= 0 && index < _presets.size() && _url && _model) {
        _url->setText(_presets.at(index).url);
        _model->setText(_presets.at(index).model);
    }
    _combo->setCurrentIndex(-1);
}

void AiQuickPicker::refreshChip() {
    const QString url = _url ? _url->text().trimmed() : QString();
    const QString model = _model ? _model->text().trimmed() : QString();
    if (model.isEmpty()) {
        _chip->clear();
        _chip->hide();
        return;
    }
    // The host is the fallback name; a preset's label replaces it only when URL and model both
    // match exactly. Host h with an unlisted model m1 gives "⚡ h · m1". The first match wins if
    // two presets share both values.
    QString name = QUrl(url).host();
    for (const AiPreset& p : std::as_const(_presets)) {
        if (p.url == url && p.model == model) {
            name = p.label;
            break;
        }
    }
    _chip->setText(QStringLiteral("⚡ ") + name + QStringLiteral(" · ") + model);
    _chip->show();
}

// --- cards ---------------------------------------------------------------------------------------

AiProviderCard::AiProviderCard(Role role, AiProviderFields& fields, QWidget* parent)
    : QFrame(parent), _role(role), _f(fields), _accent(role == Role::primary ? kCardNavy : kCardPink) {
    // _f is a reference, so the struct has to outlive the card's use of it, and its three line
    // edits must exist before the card is built. They are moved into the card's boxes here, while
    // the struct keeps plain pointers to them.
    const bool primary = role == Role::primary;
    setObjectName(primary ? QStringLiteral("aiPrimaryCard") : QStringLiteral("aiSecondaryCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    _title = cardSmallLabel(cardTr(primary ? "aiSettingsPrimaryLabel" : "aiSettingsSecondaryLabel"), _accent, 15, QFont::Bold, this);
    titles->addWidget(_title);
    titles->addWidget(cardSmallLabel(cardTr(primary ? "aiSettingsPrimarySubtitle" : "aiSettingsSecondarySubtitle"), kCardMuted, 11,
                                 QFont::Normal, this));
    header->addLayout(titles, 1);
    _led = new AiKeyLed(this);
    header->addWidget(_led, 0, Qt::AlignTop);
    if (!primary) {
        _switch = new SettingsSwitch(this);
        _switch->setObjectName(QStringLiteral("aiSecondarySwitch"));
        _switch->setCheckable(true);
        _switch->setChecked(_f.enabled);
        header->addWidget(_switch, 0, Qt::AlignTop);
        connect(_switch, &SettingsSwitch::clicked, this, [this] {
            // The flag decides, not the switch: refresh() writes _f.enabled back into the switch,
            // and edited() goes out last so that the owner reads the new value.
            _f.enabled = !_f.enabled;
            refresh();
            Q_EMIT edited();
        });
    }
    col->addLayout(header);

    // The switch sits in the header, outside _body, so disabling _body leaves the means to turn
    // the provider on again.
    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    _picker = new AiQuickPicker(primary ? AiPresets::_primaryQuick() : AiPresets::_secondaryQuick(), _f.url, _f.model,
                                _accent, _body);
    body->addWidget(_picker);
    // The picker connected its own pick() to this signal first, and Qt runs slots in connection
    // order, so both fields already hold the preset when edited() is sent.
    connect(_picker->combo(), &QComboBox::activated, this, [this] { Q_EMIT edited(); });
    body->addWidget(aiLabeledField(_f.url,
                                   primary ? QString::fromLatin1(AiProviderSettings::kDefaultDeepSeekApiUrl)
                                           : QString::fromLatin1(kOpenRouterChatUrl),
                                   cardTr("aiSettingsApiUrl")));

    _buildModelField(_body);
    _eye = new QToolButton;
    _eye->setObjectName(primary ? QStringLiteral("aiPrimaryEye") : QStringLiteral("aiSecondaryEye"));
    _eye->setAutoRaise(true);
    connect(_eye, &QToolButton::clicked, this, [this] {
        _f.keyShown = !_f.keyShown;
        refresh();
        Q_EMIT edited();
    });
    QWidget* keyField = aiLabeledField(_f.key, primary ? QStringLiteral("sk-…") : QStringLiteral("sk-or-v1-…"),
                                       cardTr("aiSettingsApiKey"), true, _eye);
    _f.key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _pair = new AiPair(_modelField, keyField, 2, 3, 8, Qt::AlignTop, _body);
    body->addWidget(_pair);
    // Where the key is typed: said only when true, that it will not outlive this run.
    _sessionOnly = cardSmallLabel(cardTr("aiKeySessionOnly"), kCardWarnAmber, 11, QFont::Normal, _body);
    _sessionOnly->setObjectName(primary ? QStringLiteral("aiPrimarySessionOnly") : QStringLiteral("aiSecondarySessionOnly"));
    _sessionOnly->setWordWrap(true);
    body->addWidget(_sessionOnly);

    _warn = cardSmallLabel(QString(), kCardWarnAmber, 12, QFont::DemiBold, _body);
    _warn->setObjectName(primary ? QStringLiteral("aiPrimaryWarn") : QStringLiteral("aiSecondaryWarn"));
    _warn->setWordWrap(true);
    _warn->setContentsMargins(0, 4, 0, 0);
    body->addWidget(_warn);

    if (!primary) {
        auto* line = new QFrame(_body);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kSlateRule)));
        body->addWidget(line);
        auto* note = new QHBoxLayout;
        _noteIcon = new QLabel(_body);
        note->addWidget(_noteIcon, 0, Qt::AlignTop);
        _noteText = cardSmallLabel(QString(), kCardMuted, 11, QFont::Normal, _body);
        auto* noteText = _noteText;
        noteText->setWordWrap(true);
        note->addWidget(noteText, 1);
        body->addLayout(note);
        _fade = new QGraphicsOpacityEffect(_body);
        // Set directly, without the animation: refresh() at the end of the constructor then finds
        // the target opacity already reached, and a switched-off card opens dimmed instead of
        // fading.
        _fade->setOpacity(_f.enabled ? 1.0 : 0.45);
        _body->setGraphicsEffect(_fade);
    }
    col->addWidget(_body);
    col->addStretch(1);

    // Connected only once everything is built, because refresh() uses _led, _warn, _sessionOnly
    // and _eye without a null test.
    connect(_f.key, &QLineEdit::textChanged, this, &AiProviderCard::refresh);
    connect(_f.url, &QLineEdit::textChanged, this, &AiProviderCard::refresh);
    connect(_f.model, &QLineEdit::textChanged, this, &AiProviderCard::refresh);
    refresh();
}

void AiProviderCard::_buildModelField(QWidget* host) {
    const bool primary = _role == Role::primary;
    QWidget* suffix = nullptr;
    if (primary) {
        _menuButton = new QToolButton;
        _menuButton->setObjectName(QStringLiteral("aiModelMenuButton"));
        _menuButton->setAutoRaise(true);
        _menuButton->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("expand_more"), kCardMuted, 18));
        _menuButton->setToolTip(cardTr("aiSettingsPickModel"));
        connect(_menuButton, &QToolButton::clicked, this, [this] {
            // Built anew for each press, since the list depends on the URL's host and the tick on
            // the model now in the field. popup() returns at once, so the choice arrives later
            // through eventFilter() or the action's signal.
            QMenu* menu = buildModelMenu();
            if (!menu) return;
            const QWidget* field = _f.model;
            menu->popup(field->mapToGlobal(QPoint(0, field->height())));
        });
        suffix = _menuButton;
    }
    _modelField = aiLabeledField(_f.model, primary ? QStringLiteral("deepseek-v4-flash") : QStringLiteral("anthropic/claude-sonnet-4.5"),
                                 cardTr("aiSettingsModel"), false, suffix);
    _modelField->setParent(host);
}

// Returns null when the URL's host has no model list; refresh() hides the button by the same test.
// The previous menu goes by deleteLater(), as it may still be handling an event.
QMenu* AiProviderCard::buildModelMenu() {
    const std::optional<QList<AiModelEntry>> models = AiPresets::_primaryModelsForCurrentHost(_f.url->text());
    if (!models) return nullptr;
    if (_menu) _menu->deleteLater();
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("aiModelMenu"));
    const QString current = _f.model->text().trimmed();
    for (const AiModelEntry& m : *models) {
        const bool on = m.model == current;
        auto* action = new QWidgetAction(_menu);
        auto* row = new QLabel;
        row->setObjectName(QStringLiteral("aiModelMenuRow"));
        row->setTextFormat(Qt::RichText);
        row->setContentsMargins(10, 5, 14, 5);
        const QString check = on ? QStringLiteral("<span style='color:%1'>✓</span>&nbsp;").arg(kCardCheckBlue.name())
                                 : QStringLiteral("<span style='color:transparent'>✓</span>&nbsp;");
        // Names and ids are escaped because the row is rich text: a less-than sign in a name would
        // otherwise be read as the start of a tag.
        const QString label = on ? QStringLiteral("<b>%1</b>").arg(m.name.toHtmlEscaped()) : m.name.toHtmlEscaped();
        row->setText(check + label +
                     QStringLiteral("&nbsp;&nbsp;<span style='color:%1; font-family:monospace; font-size:11px'>%2</span>")
                         .arg(palette::hex(palette::kSlateControlLine), m.model.toHtmlEscaped()));
        row->setProperty("modelId", m.model);
        action->setDefaultWidget(row);
        action->setData(m.model);
        _menu->addAction(action);
        // A widget row takes the click itself, so it picks its model and closes the menu.
        row->installEventFilter(this);
        // Covers a choice that reaches the action itself, such as by keyboard; a click is used up
        // in eventFilter(), so edited() is not sent from both. The id is copied, as the list ends
        // with this function.
        connect(action, &QAction::triggered, this, [this, id = m.model] {
            _f.model->setText(id);
            Q_EMIT edited();
        });
    }
    return _menu;
}

// Recognises a menu row by its modelId property rather than by address, so one filter serves the
// rows of every rebuilt menu. The release is consumed once the model is set and the menu closed;
// other events go on to QFrame.
bool AiProviderCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("modelId").isValid()) {
        _f.model->setText(watched->property("modelId").toString());
        if (_menu) _menu->close();
        Q_EMIT edited();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// An empty text hides the label, so the same call sets and clears an error. For a field outside a
// box from aiLabeledField() nothing happens.
void AiProviderCard::setFieldError(QLineEdit* field, const QString& error) {
    QWidget* box = field->parentWidget();
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("aiFieldError")) : nullptr;
    if (!label) return;
    label->setText(error);
    label->setVisible(!error.isEmpty());
}

QString AiProviderCard::fieldError(const QLineEdit* field) {
    const QWidget* box = field->parentWidget();
    const auto* label = box ? box->findChild<QLabel*>(QStringLiteral("aiFieldError")) : nullptr;
    // isHidden() reads the label's own flag. isVisible() would also be false while the window is
    // not on screen yet, and an error set earlier would be missed.
    return label && !label->isHidden() ? label->text() : QString();
}

void AiProviderCard::setNarrow(bool narrow) {
    _pair->setNarrow(narrow);
}

// Writes no field text, so although textChanged leads here, it does not loop. Everything is worked
// out again from the fields, the flags and the credential store, with nothing remembered from the
// last call.
void AiProviderCard::refresh() {
    const bool primary = _role == Role::primary;
    const QString key = _f.key->text().trimmed();
    const std::optional<QString> warning = aiKeyWarnFor(_f.url->text(), _f.key->text());
    const bool on = primary || _f.enabled;
    // A switched-off secondary provider with a key passes false and gets the grey lamp, unless
    // there is a warning, which set() puts first.
    _led->set(!key.isEmpty() && on, warning);
    _warn->setText(warning.value_or(QString()));
    _warn->setVisible(warning.has_value());
    const bool sessionOnly = CredentialStore::instance().keepsForSessionOnly();
    _sessionOnly->setVisible(sessionOnly);
    if (_noteText) _noteText->setText(cardTr(sessionOnly ? "aiProvidersNoteSession" : "aiProvidersNote"));
    _f.key->setEchoMode(_f.keyShown ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setIcon(cardEyeIcon(_f.keyShown, kCardMuted));
    if (primary) _eye->setToolTip(cardTr(_f.keyShown ? "aiSettingsHideKey" : "aiSettingsShowKey"));
    if (_menuButton) _menuButton->setVisible(AiPresets::_primaryModelsForCurrentHost(_f.url->text()).has_value());
    const QColor rim = on ? _accent : kCardRimOff;
    // A new sheet re-polishes every widget of the card: set only when the rim changes, not per keystroke.
    const QString sheet = QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 12px; }")
                              .arg(objectName(), rim.name());
    if (styleSheet() != sheet) setStyleSheet(sheet);
    if (!primary) {
        // The card's style sheet wins over a palette, so the title's colour is a style sheet too.
        const QString titleSheet = QStringLiteral("color: %1;").arg((on ? _accent : kCardMuted).name());
        if (_title->styleSheet() != titleSheet) _title->setStyleSheet(titleSheet);
        _switch->setChecked(_f.enabled);
        _body->setEnabled(_f.enabled);
        _noteIcon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("info"), on ? _accent : kCardMuted, 14));
        const qreal target = _f.enabled ? 1.0 : 0.45;
        // A keystroke also runs refresh() but leaves the target as it was; the comparison keeps it
        // from starting an animation on a settled card. No start value is given, so a switch
        // flipped during a fade continues from the current opacity, for example from 0.7 to 0.45.
        if (!qFuzzyCompare(_fade->opacity(), target)) {
            auto* anim = new QPropertyAnimation(_fade, "opacity", _fade);
            anim->setDuration(180);
            anim->setEndValue(target);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

} // namespace zelvora
