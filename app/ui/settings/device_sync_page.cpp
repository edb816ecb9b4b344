#include "ui/settings/device_sync_page.h"

#include "services/library/bilingual_text.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/styled_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/settings/settings_switch.h"
#include "ui/settings/sync_icons.h"
#include "ui/settings/sync_page_icons.h"
#include "ui/settings/sync_prompts.h"
#include "ui/sync/xid_section.h"
#include "ui/theme/palette.h"
#include "util/state_error.h"

#include <QAction>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kPageInk = palette::kSheetInk;
const QColor kPageGrey = palette::kGrey600;
const QColor kPendingWash(0xFF, 0xF8, 0xE1);

QString trKey(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Colour and size through the palette and font: a style sheet per label would cost the
// rebuild most of its frame.
QLabel* pageText(const QString& text, const QColor& colour, int px, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QLabel* glyphLabel(const QPixmap& pm, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pm);
    label->setFixedSize(pm.deviceIndependentSize().toSize());
    return label;
}

QPushButton* pageTextButton(const QString& text, const QString& objectName, const QColor& colour, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 6px 10px; border: none; font-weight: 600; }")
                         .arg(palette::hex(colour)));
    return b;
}

QPushButton* pageFilledButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; "
                                    "border: none; } QPushButton:disabled { background: %2; }")
                         .arg(palette::hex(palette::kBrand), palette::hex(palette::kGrey500)));
    return b;
}

QString nameOrId(const QString& name, const QString& deviceId) {
    const QString shown = peerLine(name);
    return shown.trimmed().isEmpty() ? peerLine(deviceId) : shown;
}

void launch(QCoro::Task<>&& task) {
    Q_UNUSED(task);
}

} // namespace

namespace {

// One row of the member list or the log, painted rather than made of labels: a rebuild builds
// twenty of each, and labels would spend the frame shaping text that is not even on screen. Its
// texts are plain by construction and cut with "…" at its width; the full texts stay readable
// as properties.
class PaintedRow : public QWidget {
  public:
    PaintedRow(const QPixmap& icon, const QString& lead, const QString& title, const QString& subtitle, int textLines)
        : _icon(icon), _lead(lead), _title(title), _subtitle(subtitle), _lines(std::max(1, textLines)) {
        setProperty("titleText", title);
        setProperty("subtitleText", subtitle);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = font();
        f.setPixelSize(_subtitle.isNull() ? 12 : 14);
        _titleFont = f;
        f.setPixelSize(12);
        _smallFont = f;
        _leadFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        _leadFont.setPixelSize(12);
        const QFontMetrics titleMetrics(_titleFont), small(_smallFont);
        const int textHeight =
            _subtitle.isNull() ? titleMetrics.lineSpacing() * _lines : titleMetrics.lineSpacing() + small.lineSpacing() + 2;
        setFixedHeight(std::max(int(_icon.deviceIndependentSize().height()), textHeight) + 8);
    }
    void setStruck(bool on) {
        _titleFont.setStrikeOut(on);
        setProperty("struck", on);
    }
    void setTitleColour(const QColor& c) { _titleInk = c; }
    // Room kept at the right for a button laid over the row.
    void setTrailing(int px) { _trailing = px; }
    QSize sizeHint() const override { return {240, height()}; }
    QSize minimumSizeHint() const override { return {80, height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        int x = 0;
        const int iconH = int(_icon.deviceIndependentSize().height());
        if (!_icon.isNull()) {
            p.drawPixmap(QPointF(0, _subtitle.isNull() ? 4 : (height() - iconH) / 2.0), _icon);
            x += int(_icon.deviceIndependentSize().width()) + 10;
        }
        if (!_lead.isEmpty()) {
            p.setFont(_leadFont);
            p.setPen(palette::kGrey600);
            const QFontMetrics fm(_leadFont);
            p.drawText(QPointF(x, 4 + fm.ascent()), _lead);
            x += fm.horizontalAdvance(_lead) + 8;
        }
        const int width = std::max(1, this->width() - x - _trailing);
        p.setFont(_titleFont);
        p.setPen(_titleInk);
        const QFontMetrics tm(_titleFont);
        int y = 4;
        if (_subtitle.isNull()) {
            // Up to `_lines` wrapped lines, the last one cut.
            QString rest = _title;
            for (int line = 0; line < _lines && !rest.isEmpty(); ++line) {
                QString shown = rest;
                if (line == _lines - 1) {
                    shown = tm.elidedText(rest, Qt::ElideRight, width);
                    rest.clear();
                } else {
                    int cut = rest.size();
                    while (cut > 0 && tm.horizontalAdvance(rest.left(cut)) > width) {
                        const qsizetype space = rest.lastIndexOf(u' ', cut - 1);
                        cut = space > 0 ? int(space) : cut - 1;
                    }
                    if (cut <= 0) cut = 1;
                    shown = rest.left(cut);
                    rest = rest.mid(cut).trimmed();
                }
                p.drawText(QPointF(x, y + tm.ascent()), shown);
                y += tm.lineSpacing();
            }
            return;
        }
        y = (height() - tm.lineSpacing() - QFontMetrics(_smallFont).lineSpacing() - 2) / 2;
        p.drawText(QPointF(x, y + tm.ascent()), tm.elidedText(_title, Qt::ElideRight, width));
        y += tm.lineSpacing() + 2;
        p.setFont(_smallFont);
        p.setPen(palette::kGrey600);
        const QFontMetrics sm(_smallFont);
        p.drawText(QPointF(x, y + sm.ascent()), sm.elidedText(_subtitle, Qt::ElideRight, width));
    }

  private:
    QPixmap _icon;
    QString _lead, _title, _subtitle;
    int _lines;
    int _trailing = 0;
    QFont _titleFont, _smallFont, _leadFont;
    QColor _titleInk = palette::kSheetInk;
};

} // namespace

DeviceSyncView DeviceSyncView::fromService() {
    const SyncService& s = syncService();
    DeviceSyncView v;
    v.configured = s.configured();
    v.groupForgotten = s.groupForgotten();
    v.role = s.role();
    v.paused = s.paused();
    v.useBluetooth = s.useBluetooth();
    v.requireApproval = s.requireApproval();
    v.status = s.status();
    v.roundRunning = s.syncing() || !s.roundKind().isEmpty();
    v.pending = s.pending();
    v.members = s.members();
    for (auto it = s.peers().cbegin(); it != s.peers().cend(); ++it)
        v.peers.insert(it.key());
    v.lastSync = s.lastSync();
    v.lastVia = s.lastVia();
    v.log = s.log();
    v.deviceId = s.deviceId();
    v.port = s.port();
    v.glossaryOn = s.glossarySyncOn();
    v.storedId = appSettings().userId();
    return v;
}

DeviceSyncPage::DeviceSyncPage(QWidget* parent)
    : QWidget(parent), _clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("syncPage"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    auto& l10n = L10nService::instance();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lsy-bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 8, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("lsy-back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    back->setToolTip(l10n.tr(QStringLiteral("homePlainBack")));
    connect(back, &QToolButton::clicked, this, [this] {
        if (ModalOverlay::finishFrom(this, {})) return;
        if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
    });
    barRow->addWidget(back);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("lsy-title"));
    QFont tf = _title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    _title->setFont(tf);
    barRow->addWidget(_title, 1);
    _syncNow = new QToolButton(bar);
    _syncNow->setObjectName(QStringLiteral("lsy-sync-now"));
    _syncNow->setAutoRaise(true);
    _syncNow->setIconSize(QSize(20, 20));
    _syncNow->setCursor(Qt::PointingHandCursor);
    connect(_syncNow, &QToolButton::clicked, this, [this] { launch(_syncNowRun()); });
    barRow->addWidget(_syncNow);
    root->addWidget(bar);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("lsy-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(_scroll, 1);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("lsy-body"));
    auto* centre = new QHBoxLayout(_body);
    centre->setContentsMargins(16, 4, 16, 24);
    auto* columnBox = new QWidget(_body);
    columnBox->setMaximumWidth(kMaxWidth);
    _column = new QVBoxLayout(columnBox);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    centre->addWidget(columnBox, 1);
    _scroll->setWidget(_body);

    _idField = new QLineEdit(appSettings().userId(), this);
    _idField->setObjectName(QStringLiteral("lsy-id"));
    _idField->setMaxLength(256);
    _idField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLowercase);
    _idField->addAction(syncPageQIcon(QStringLiteral("at"), kPageGrey, 18), QLineEdit::LeadingPosition);
    connect(_idField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only a valid ID is stored; an invalid one leaves the stored ID, and the set-up card
        // that depends on it, as they were.
        if (SyncCrypto::validId(text)) appSettings().setUserId(text);
        rebuild();
    });

    _pw = new QLineEdit(this);
    _pw->setObjectName(QStringLiteral("lsy-pw"));
    _pw2 = new QLineEdit(this);
    _pw2->setObjectName(QStringLiteral("lsy-pw2"));
    for (QLineEdit* field : {_pw, _pw2}) {
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(1024);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        field->addAction(syncPageQIcon(QStringLiteral("key"), kPageGrey, 18), QLineEdit::LeadingPosition);
    }
    QAction* reveal = _pw->addAction(QIcon(), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("lsy-pw-toggle"));
    connect(reveal, &QAction::triggered, this, [this] {
        _pwShown = !_pwShown;
        rebuild();
    });
    connect(_pw, &QLineEdit::returnPressed, this, [this] { launch(_start()); });
    connect(_pw2, &QLineEdit::returnPressed, this, [this] { launch(_start()); });

    _nameField = new QLineEdit(syncService().deviceName(), this);
    _nameField->setObjectName(QStringLiteral("lsy-name"));
    _nameField->setMaxLength(64);
    _nameField->addAction(syncPageQIcon(QStringLiteral("desktop"), kPageGrey, 18), QLineEdit::LeadingPosition);
    _nameTimer = new QTimer(this);
    _nameTimer->setSingleShot(true);
    _nameTimer->setInterval(kNameDebounceMs);
    connect(_nameTimer, &QTimer::timeout, this, [this] { syncService().setDeviceName(_nameField->text()); });
    connect(_nameField, &QLineEdit::textEdited, this, [this] { _nameTimer->start(); });
    connect(_nameField, &QLineEdit::returnPressed, this, [this] { _saveNameNow(); });

    _addrField = new QLineEdit(this);
    _addrField->setObjectName(QStringLiteral("lsy-manual"));
    _addrField->setMaxLength(256);
    _addrField->setPlaceholderText(QStringLiteral("192.168.0.10:50123"));
    _addrField->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly);
    connect(_addrField, &QLineEdit::returnPressed, this, [this] { launch(_connect()); });

    for (QLineEdit* field : {_idField, _pw, _pw2, _nameField, _addrField})
        field->hide();

    connect(&syncService(), &SyncService::changed, this, &DeviceSyncPage::rebuild);
    connect(&L10nService::instance(), &L10nService::changed, this, &DeviceSyncPage::rebuild);
    rebuild();
    launch(_init());
}

DeviceSyncPage::~DeviceSyncPage() {
    _closeDown();
}

bool DeviceSyncPage::nameSavePending() const {
    return _nameTimer->isActive();
}

void DeviceSyncPage::setSourceForTests(Source source) {
    _source = std::move(source);
    rebuild();
}

bool DeviceSyncPage::_open() const {
    return !_closed && StillShownGuard(const_cast<DeviceSyncPage*>(this)).alive();
}

void DeviceSyncPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!StillShownGuard(this).alive()) _closeDown();
}

void DeviceSyncPage::_saveNameNow() {
    _nameTimer->stop();
    syncService().setDeviceName(_nameField->text());
}

void DeviceSyncPage::_closeDown() {
    if (_closed) return;
    _closed = true;
    if (_nameTimer->isActive()) _saveNameNow();
    disconnect(&syncService(), nullptr, this, nullptr);
    disconnect(&L10nService::instance(), nullptr, this, nullptr);
    // Typed passwords do not outlive the screen.
    _pw->clear();
    _pw2->clear();
}

QCoro::Task<> DeviceSyncPage::_init() {
    QPointer<DeviceSyncPage> self(this);
    try {
        auto starting = syncService().init();
        co_await std::move(starting);
    } catch (const std::exception&) {
        // The service reports its own binding failures.
    }
    if (!self || !self->_open()) co_return;
    _nameField->setText(syncService().deviceName());
    _loadAddrs();
}

void DeviceSyncPage::_loadAddrs() {
    try {
        _addrs = syncService().localAddresses();
        _addrsPort = syncService().port();
    } catch (const std::exception&) {
        _addrs.clear();
    }
    rebuild();
}

QString DeviceSyncPage::ago(qint64 ms, qint64 nowMs) {
    if (ms < 1) return QStringLiteral("—");
    const qint64 span = nowMs - ms;
    const L10nService& l10n = L10nService::instance();
    if (span < 60'000) return l10n.tr(QStringLiteral("lsy_justNow"));
    const qint64 minutes = span / 60'000;
    if (minutes < 60) return l10n.t(QStringLiteral("lsy_minAgo"), {{QStringLiteral("n"), minutes}});
    const qint64 days = span / 86'400'000;
    if (days >= 1) return l10n.t(QStringLiteral("lsy_dayAgo"), {{QStringLiteral("n"), days}});
    return l10n.t(QStringLiteral("lsy_hourAgo"), {{QStringLiteral("n"), span / 3'600'000}});
}

QString DeviceSyncPage::statusText(const QString& word) {
    if (word.isEmpty()) return QString();
    static const QHash<QString, QString> keys = {
        {QStringLiteral("ok"), QStringLiteral("lsy_stOk")},
        {QStringLiteral("pending"), QStringLiteral("lsy_stPending")},
        {QStringLiteral("badpass"), QStringLiteral("lsy_stBadpass")},
        {QStringLiteral("limited"), QStringLiteral("lsy_stLimited")},
        {QStringLiteral("revoked"), QStringLiteral("lsy_stRevoked")},
        {QStringLiteral("notready"), QStringLiteral("lsy_stNotready")},
        {QStringLiteral("notmember"), QStringLiteral("lsy_stNotmember")},
        {QStringLiteral("join"), QStringLiteral("lsy_stJoin")},
    };
    return L10nService::instance().tr(keys.value(word, QStringLiteral("lsy_stError")));
}

// ---------------------------------------------------------------- building

QWidget* DeviceSyncPage::_section(const QString& title, const QList<QWidget*>& children, const QString& objectName) {
    auto* box = new QWidget;
    if (!objectName.isEmpty()) box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 14, 0, 4);
    column->setSpacing(6);
    QLabel* heading = pageText(title, palette::kBrand, 13, box);
    heading->setObjectName(QStringLiteral("lsy-heading"));
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    column->addWidget(heading);
    for (QWidget* child : children) {
        column->addWidget(child);
        child->show();
    }
    return box;
}

QWidget* DeviceSyncPage::_switchRow(const QString& id, const QString& icon, const QString& title, const QString& subtitle,
                              bool on, std::function<void(bool)> toggled) {
    auto* row = new QWidget;
    row->setObjectName(id + QStringLiteral("-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    if (!icon.isEmpty()) line->addWidget(glyphLabel(syncPageIcon(icon, kPageGrey, 20), row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(pageText(title, kPageInk, 14, row));
    if (!subtitle.isEmpty()) {
        QLabel* sub = pageText(subtitle, kPageGrey, 12, row);
        sub->setObjectName(id + QStringLiteral("-sub"));
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    auto* sw = new SettingsSwitch(row);
    sw->setObjectName(id);
    sw->setChecked(on);
    QObject::connect(sw, &QAbstractButton::clicked, row, [toggled, on] { toggled(!on); });
    line->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

void DeviceSyncPage::rebuild() {
    if (_closed) return;
    const DeviceSyncView v = _source ? _source() : DeviceSyncView::fromService();
    // The node starts after the set-up returns: addresses read before it carry no port.
    if (!_source && _addrsPort >= 0 && v.port != _addrsPort) {
        try {
            _addrs = syncService().localAddresses();
        } catch (const std::exception&) {
            _addrs.clear();
        }
        _addrsPort = v.port;
    }
    QWidget* focused = nullptr;
    for (QLineEdit* field : {_idField, _pw, _pw2, _nameField, _addrField})
        if (field->hasFocus()) focused = field;
    const int scrolled = _scroll->verticalScrollBar()->value();

    _next.clear();
    QList<QWidget*> parts;
    const QString lang = L10nService::instance().uiLanguage() + u'|';
    if (QWidget* w = _reuse(lang + QStringLiteral("intro"))) {
        parts << w;
    } else {
        QLabel* intro = pageText(trKey("lsy_intro"), kPageGrey, 13);
        intro->setObjectName(QStringLiteral("lsy-intro"));
        parts << _keep(lang + QStringLiteral("intro"), intro);
    }
    if (v.configured) {
        const QString key = lang + QStringLiteral("glossary|") + QString::number(v.glossaryOn);
        if (QWidget* w = _reuse(key)) {
            parts << w;
        } else {
            const QString sub = trKey("kqzGlossarySyncSub") + u'\n' +
                                koOrE("외장 용어집 DB(용어집·음차집 .qrvl)에서 고친 줄도 함께 맞춥니다.",
                                      "Rows edited in the external glossary DBs (glossary · transliteration .qrvl) are synced too.");
            QPointer<DeviceSyncPage> self(this);
            parts << _keep(key, _switchRow(QStringLiteral("lsy-glossary"), QString(), trKey("kqzGlossarySync"), sub, v.glossaryOn,
                                           [self](bool on) {
                                               syncService().setGlossarySyncOn(on);
                                               if (self) self->rebuild();
                                           }));
        }
    }
    {
        const QString typed = _idField->text().trimmed();
        const bool idError = !v.configured && !typed.isEmpty() && !SyncCrypto::validId(typed);
        const QString key = lang + QStringLiteral("profile|%1|%2|%3").arg(v.configured).arg(idError).arg(v.storedId);
        QWidget* w = _reuse(key);
        parts << (w ? w : _keep(key, _profileSection(v)));
    }
    if (!v.configured && SyncCrypto::validId(v.storedId)) {
        // A device that lost its group key had joined one: joining again is what it needs.
        if (!_modeChosen) _createMode = !v.groupForgotten;
        const QString key =
            lang + QStringLiteral("setup|%1|%2|%3|%4|").arg(_createMode).arg(_pwShown).arg(_busy).arg(v.groupForgotten) + _error;
        QWidget* w = _reuse(key);
        parts << (w ? w : _keep(key, _setupCard(v.groupForgotten)));
    }
    if (v.configured) parts << _runningCards(v, lang);

    // Sections no longer shown go; the fields they hold stay with the screen.
    for (auto it = _cache.cbegin(); it != _cache.cend(); ++it) {
        QWidget* stale = it.value();
        if (!stale || parts.contains(stale)) continue;
        for (QLineEdit* field : {_idField, _pw, _pw2, _nameField, _addrField})
            if (stale->isAncestorOf(field)) field->setParent(this);
        if (_xid && stale->isAncestorOf(_xid)) {
            _xid->hide();
            _xid->setParent(this);
        }
        stale->hide();
        stale->setParent(nullptr);
        stale->deleteLater();
    }
    _cache = _next;
    while (QLayoutItem* item = _column->takeAt(0))
        delete item;
    for (QWidget* part : parts) {
        _column->addWidget(part);
        part->show();
    }
    _column->addStretch(1);
    ++_rebuilds;
    _updateBar(v);
    if (focused && !focused->hasFocus()) focused->setFocus(Qt::OtherFocusReason);
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* DeviceSyncPage::_reuse(const QString& key) {
    QWidget* w = _cache.value(key);
    if (w) _next.insert(key, w);
    return w;
}

QWidget* DeviceSyncPage::_keep(const QString& key, QWidget* section) {
    _next.insert(key, section);
    return section;
}

void DeviceSyncPage::_updateBar(const DeviceSyncView& v) {
    _title->setText(trKey("lsy_title"));
    _syncNow->setToolTip(trKey("lsy_syncNow"));
    _syncNow->setVisible(v.configured && !v.role.isEmpty());
    _syncNow->setEnabled(!v.roundRunning && !v.paused);
    const QColor ink = palette::kBrand;
    _syncNow->setIcon(QIcon(v.roundRunning ? spinnerGlyph(ink, 20, 0) : syncGlyph(ink, 20, false)));
}

QWidget* DeviceSyncPage::_profileSection(const DeviceSyncView& v) {
    QList<QWidget*> children;
    if (v.configured) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("lsy-id-fixed"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        line->addWidget(glyphLabel(syncPageIcon(QStringLiteral("at"), kPageGrey, 20), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* id = pageText(v.storedId, kPageInk, 14, row);
        id->setObjectName(QStringLiteral("lsy-id-text"));
        texts->addWidget(id);
        texts->addWidget(pageText(trKey("lsy_idFixed"), kPageGrey, 12, row));
        line->addLayout(texts, 1);
        children << row;
    } else {
        _idField->setPlaceholderText(trKey("userProfileIdHint"));
        children << _idField;
        const QString typed = _idField->text().trimmed();
        if (!typed.isEmpty() && !SyncCrypto::validId(typed)) {
            QLabel* error = pageText(trKey("userProfileIdInvalid"), palette::kRed700, 12);
            error->setObjectName(QStringLiteral("lsy-id-error"));
            children << error;
        }
    }
    return _section(trKey("userProfileId"), children, QStringLiteral("lsy-profile"));
}

QWidget* DeviceSyncPage::_setupCard(bool groupForgotten) {
    QList<QWidget*> children;
    auto* modes = new QWidget;
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    for (const bool create : {true, false}) {
        auto* segment = new QPushButton(trKey(create ? "lsy_create" : "lsy_join"), modes);
        segment->setObjectName(create ? QStringLiteral("lsy-mode-create") : QStringLiteral("lsy-mode-join"));
        segment->setCheckable(true);
        segment->setChecked(_createMode == create);
        segment->setCursor(Qt::PointingHandCursor);
        const bool chosen = _createMode == create;
        segment->setIcon(syncPageQIcon(create ? QStringLiteral("flag") : QStringLiteral("login"),
                                       chosen ? palette::kBrand : kPageGrey, 18));
        segment->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 12px; border: 1px solid %1; %2 background: %3; "
                                              "color: %4; }")
                                   .arg(palette::hex(palette::kBlueGrey200),
                                        create ? QStringLiteral("border-top-left-radius: 16px; border-bottom-left-radius: 16px;")
                                               : QStringLiteral("border-top-right-radius: 16px; border-bottom-right-radius: 16px;"),
                                        chosen ? QStringLiteral("#D7EAEF") : QStringLiteral("transparent"),
                                        palette::hex(chosen ? palette::kBrand : kPageInk)));
        connect(segment, &QPushButton::clicked, this, [this, create] {
            _createMode = create;
            _modeChosen = true;
            _error.clear();
            rebuild();
        });
        modeRow->addWidget(segment, 1);
    }
    children << modes;
    if (groupForgotten) {
        QLabel* forgotten = pageText(trKey("lsy_groupForgotten"), palette::kBrand, 12);
        forgotten->setObjectName(QStringLiteral("lsy-forgotten"));
        children << forgotten;
    }
    children << pageText(trKey(_createMode ? "lsy_createHint" : "lsy_joinHint"), kPageGrey, 12);

    const QLineEdit::EchoMode echo = _pwShown ? QLineEdit::Normal : QLineEdit::Password;
    _pw->setEchoMode(echo);
    _pw2->setEchoMode(echo);
    _pw->setPlaceholderText(trKey("lsy_password"));
    _pw2->setPlaceholderText(trKey("lsy_passwordAgain"));
    if (QAction* reveal = _pw->findChild<QAction*>(QStringLiteral("lsy-pw-toggle"))) {
        reveal->setToolTip(trKey(_pwShown ? "lsy_pwHide" : "lsy_pwShow"));
        reveal->setIcon(syncPageQIcon(_pwShown ? QStringLiteral("eye_off") : QStringLiteral("eye"), kPageGrey, 18));
    }
    children << _pw;
    if (_createMode) children << _pw2;
    if (!_error.isEmpty()) {
        QLabel* error = pageText(_error, palette::kRed700, 12);
        error->setObjectName(QStringLiteral("lsy-error"));
        children << error;
    }
    auto* startRow = new QWidget;
    auto* startLine = new QHBoxLayout(startRow);
    startLine->setContentsMargins(0, 4, 0, 0);
    startLine->addStretch(1);
    QPushButton* start = pageFilledButton(trKey(_createMode ? "lsy_create" : "lsy_join"), QStringLiteral("lsy-start"), startRow);
    start->setIcon(QIcon(_busy ? spinnerGlyph(Qt::white, 18, 0) : syncPageIcon(QStringLiteral("lock_sync"), Qt::white, 18)));
    start->setEnabled(!_busy);
    connect(start, &QPushButton::clicked, this, [this] { launch(_start()); });
    startLine->addWidget(start);
    children << startRow;
    return _section(trKey("lsy_setup"), children, QStringLiteral("lsy-setup"));
}

QList<QWidget*> DeviceSyncPage::_runningCards(const DeviceSyncView& v, const QString& lang) {
    QList<QWidget*> cards;
    // A section whose inputs are unchanged is kept as it is: a notification mostly changes one.
    const auto cached = [this, &cards, &lang](const QString& name, const QString& inputs) {
        QWidget* w = _reuse(lang + name + u'|' + inputs);
        if (w) cards << w;
        return w != nullptr;
    };
    const auto add = [this, &cards, &lang](const QString& name, const QString& inputs, QWidget* section) {
        cards << _keep(lang + name + u'|' + inputs, section);
    };
    if (v.role.isEmpty() && !cached(QStringLiteral("waiting"), QString())) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(glyphLabel(spinnerGlyph(palette::kBrand, 18, 0), row), 0, Qt::AlignTop);
        line->addWidget(pageText(trKey("lsy_waitApprove"), kPageInk, 13, row), 1);
        add(QStringLiteral("waiting"), QString(), _section(trKey("lsy_join"), {row}, QStringLiteral("lsy-waiting")));
    }

    const QString deviceInputs = QStringLiteral("%1|%2|").arg(v.paused).arg(v.requireApproval) + v.status;
    if (!cached(QStringLiteral("device"), deviceInputs)) {
        QList<QWidget*> device;
        device << pageText(trKey("lsy_deviceName"), kPageGrey, 12);
        device << _nameField;
        device << _switchRow(QStringLiteral("lsy-on"), QString(), trKey("lsy_on"),
                             v.paused ? trKey("lsy_offHint") : statusText(v.status), !v.paused,
                             [](bool on) { syncService().setPaused(!on); });
        // No Bluetooth transport exists on a desktop: no switch that could only be on for nothing.
        device << _switchRow(QStringLiteral("lsy-approval"), QString(), trKey("lsy_approval"), trKey("lsy_approvalHint"),
                             v.requireApproval, [](bool on) { syncService().setRequireApproval(on); });
        add(QStringLiteral("device"), deviceInputs, _section(trKey("lsy_thisDevice"), device, QStringLiteral("lsy-this-device")));
    }

    QStringList pendingInputs;
    for (const SyncPending& p : v.pending)
        pendingInputs << p.deviceId << p.name << p.platform;
    if (!v.pending.isEmpty() && !cached(QStringLiteral("pending"), pendingInputs.join(QChar(0x1F)))) {
        QList<QWidget*> requests;
        for (const SyncPending& p : v.pending)
            requests << _pendingCard(p);
        add(QStringLiteral("pending"), pendingInputs.join(QChar(0x1F)),
            _section(trKey("lsy_pending"), requests, QStringLiteral("lsy-pending")));
    }

    QStringList memberInputs{v.deviceId, QString::number(_clock() / 60'000)};
    for (const SyncMember& m : v.members)
        memberInputs << m.deviceId << m.name << m.platform << m.status << QString::number(v.peers.contains(m.deviceId))
                     << QString::number(v.lastSync.value(m.deviceId, 0)) << v.lastVia.value(m.deviceId);
    if (!cached(QStringLiteral("members"), memberInputs.join(QChar(0x1F)))) {
        QList<QWidget*> members;
        bool anyOk = false;
        for (const SyncMember& m : v.members)
            anyOk = anyOk || m.ok();
        if (!anyOk) {
            QLabel* none = pageText(trKey("lsy_noMembers"), kPageGrey, 13);
            none->setObjectName(QStringLiteral("lsy-no-members"));
            members << none;
        }
        for (const SyncMember& m : v.members)
            if (m.ok()) members << _memberTile(v, m);
        for (const SyncMember& m : v.members)
            if (m.status == u"revoked") members << _memberTile(v, m);
        add(QStringLiteral("members"), memberInputs.join(QChar(0x1F)), _section(trKey("lsy_members"), members, QStringLiteral("lsy-members")));
    }

    if (!cached(QStringLiteral("partners"), QString())) {
        // The section keeps its typed ID and its pending request across rebuilds of the page.
        if (!_xid) _xid = new XidSection(this);
        _xid->rebuild();
        add(QStringLiteral("partners"), QString(), _section(trKey("xid_title"), {_xid}, QStringLiteral("lsy-partners")));
    }

    const QString manualInputs = QString::number(v.port) + u'|' + _addrs.join(u' ');
    if (!cached(QStringLiteral("manual"), manualInputs)) {
        QList<QWidget*> manual;
        manual << pageText(trKey("lsy_manualHint"), kPageGrey, 12);
        if (!_addrs.isEmpty() && v.port > 0) {
            QLabel* mine = pageText(trKey("lsy_myAddress") + QStringLiteral(": ") + _addrs.join(QStringLiteral("   ")),
                                    kPageInk, 12);
            mine->setObjectName(QStringLiteral("lsy-my-address"));
            mine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            mine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            manual << mine;
        }
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(_addrField, 1);
        _addrField->show();
        QPushButton* connectButton = pageFilledButton(trKey("lsy_connect"), QStringLiteral("lsy-connect"), row);
        connect(connectButton, &QPushButton::clicked, this, [this] { launch(_connect()); });
        line->addWidget(connectButton);
        manual << row;
        add(QStringLiteral("manual"), manualInputs, _section(trKey("lsy_manual"), manual, QStringLiteral("lsy-manual-section")));
    }

    QStringList logInputs;
    for (qsizetype i = 0; i < v.log.size() && i < kLogRows; ++i) {
        const SyncLogEntry& e = v.log.at(i);
        logInputs << QString::number(e.time.toMSecsSinceEpoch()) << e.peer << e.via << e.status << QString::number(e.pulled)
                  << QString::number(e.pushed) << QString::number(e.files) << e.note;
    }
    if (!cached(QStringLiteral("log"), logInputs.join(QChar(0x1F)))) {
        QList<QWidget*> log;
        if (v.log.isEmpty()) {
            QLabel* empty = pageText(trKey("lsy_logEmpty"), kPageGrey, 13);
            empty->setObjectName(QStringLiteral("lsy-log-empty"));
            log << empty;
        }
        for (qsizetype i = 0; i < v.log.size() && i < kLogRows; ++i)
            log << _logRow(v.log.at(i));
        add(QStringLiteral("log"), logInputs.join(QChar(0x1F)), _section(trKey("lsy_log"), log, QStringLiteral("lsy-log")));
    }

    if (!cached(QStringLiteral("what"), QString()))
        add(QStringLiteral("what"), QString(), _section(trKey("lsy_what"), {pageText(trKey("lsy_whatBody"), kPageGrey, 13)}, QStringLiteral("lsy-what")));
    if (cached(QStringLiteral("leave"), QString())) return cards;

    auto* leaveRow = new QWidget;
    auto* leaveLine = new QHBoxLayout(leaveRow);
    leaveLine->setContentsMargins(0, 12, 0, 0);
    QPushButton* leave = pageTextButton(trKey("lsy_leave"), QStringLiteral("lsy-leave"), palette::kRed700, leaveRow);
    leave->setIcon(syncPageQIcon(QStringLiteral("link_off"), palette::kRed700, 18));
    connect(leave, &QPushButton::clicked, this, [this] { launch(_leave()); });
    leaveLine->addWidget(leave);
    leaveLine->addStretch(1);
    add(QStringLiteral("leave"), QString(), leaveRow);
    return cards;
}

QWidget* DeviceSyncPage::_pendingCard(const SyncPending& p) {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("lsy-approve-") + p.deviceId);
    // Styled by a property, not by its name: the name holds the other device's id.
    card->setProperty("lsyCard", true);
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("*[lsyCard=\"true\"] { background: %1; border-radius: 10px; }").arg(kPendingWash.name()));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(12, 8, 8, 8);
    line->setSpacing(10);
    line->addWidget(glyphLabel(syncPageIcon(platformIconName(p.platform), palette::kBrand, 24), card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* name = plainPeerLabel(nameOrId(p.name, p.deviceId), 1, card);
    name->setObjectName(QStringLiteral("lsy-pending-name"));
    styleLabel(name, 14, true, kPageInk);
    texts->addWidget(name);
    texts->addWidget(pageText(trKey("lsy_wantsJoin"), kPageGrey, 12, card));
    line->addLayout(texts, 1);
    QPushButton* reject = pageTextButton(trKey("lsy_reject"), QStringLiteral("lsy-reject"), palette::kBrand, card);
    QPushButton* allow = pageFilledButton(trKey("lsy_allow"), QStringLiteral("lsy-allow"), card);
    const QString id = p.deviceId;
    connect(reject, &QPushButton::clicked, this, [id] { syncService().reject(id); });
    connect(allow, &QPushButton::clicked, this, [this, id] { launch(_approve(id)); });
    line->addWidget(reject);
    line->addWidget(allow);
    return card;
}

QWidget* DeviceSyncPage::_memberTile(const DeviceSyncView& v, const SyncMember& m) {
    const L10nService& l10n = L10nService::instance();
    const bool ok = m.ok();
    const bool me = m.deviceId == v.deviceId;
    const bool online = v.peers.contains(m.deviceId);
    QString title = nameOrId(m.name, m.deviceId);
    if (me) title += QStringLiteral("  (") + l10n.tr(QStringLiteral("lsy_me")) + u')';
    QString subtitle;
    const QString platform = peerLine(m.platform);
    if (m.status == u"revoked") {
        subtitle = l10n.tr(QStringLiteral("lsy_revoked")) + QStringLiteral(" · ") + peerLine(m.deviceId);
    } else if (me) {
        subtitle = platform;
    } else {
        subtitle = platform + QStringLiteral(" · ") + l10n.tr(online ? QStringLiteral("lsy_online") : QStringLiteral("lsy_offline")) +
                   QStringLiteral(" · ") + l10n.tr(QStringLiteral("lsy_last")) + u' ' +
                   ago(v.lastSync.value(m.deviceId, 0), _clock());
        if (v.lastVia.contains(m.deviceId)) {
            const QString via = v.lastVia.value(m.deviceId);
            subtitle += QStringLiteral(" · ") + (via == u"cloud" ? koOrE("클라우드", "Cloud")
                                                 : via == u"bt"  ? l10n.tr(QStringLiteral("lsy_viaBt"))
                                                                 : l10n.tr(QStringLiteral("lsy_viaWifi")));
        }
    }
    const QColor mark = me || online ? palette::kGreen600 : palette::kGrey500;
    const QString iconName = platformIconName(m.platform);
    auto* row = new PaintedRow(syncPageIcon(iconName, ok ? palette::kBrand : palette::kGrey500, 26, mark), QString(), title,
                               subtitle.isNull() ? QStringLiteral("") : subtitle, 1);
    row->setObjectName(QStringLiteral("lsy-member-") + m.deviceId);
    row->setProperty("status", m.status);
    row->setProperty("online", me || online);
    row->setProperty("platformIcon", iconName);
    row->setStruck(!ok);
    if (!ok) row->setTitleColour(palette::kGrey600);

    if (!me) {
        row->setTrailing(36);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        auto* action = new QToolButton(row);
        action->setAutoRaise(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setIconSize(QSize(20, 20));
        const SyncMember member = m;
        if (ok) {
            action->setObjectName(QStringLiteral("lsy-revoke-") + m.deviceId);
            action->setIcon(syncPageQIcon(QStringLiteral("link_off"), palette::kRed700, 20));
            action->setToolTip(l10n.tr(QStringLiteral("lsy_revoke")));
            connect(action, &QToolButton::clicked, this, [this, member] { launch(_revoke(member)); });
        } else {
            action->setObjectName(QStringLiteral("lsy-reallow-") + m.deviceId);
            action->setIcon(syncPageQIcon(QStringLiteral("link"), palette::kGreen700, 20));
            action->setToolTip(l10n.tr(QStringLiteral("lsy_reallow")));
            connect(action, &QToolButton::clicked, this, [this, member] { launch(_reallow(member)); });
        }
        line->addWidget(action);
    }
    return row;
}

QWidget* DeviceSyncPage::_logRow(const SyncLogEntry& e) {
    const QString icon = e.via == u"bt" ? QStringLiteral("bluetooth") : e.via == u"cloud" ? QStringLiteral("cloud") : QStringLiteral("wifi");
    const bool ok = e.status == u"ok";
    const L10nService& l10n = L10nService::instance();
    const QString peer = peerLine(e.peer);
    const QString note = peerLine(e.note);
    QString text;
    if (ok) {
        text = peer + QStringLiteral(" · ") +
               l10n.t(QStringLiteral("lsy_logLine"),
                      {{QStringLiteral("p"), e.pulled}, {QStringLiteral("s"), e.pushed}, {QStringLiteral("f"), e.files}});
    } else if (e.via == u"cloud" && e.status == u"error") {
        text = peer + QStringLiteral(" · ");
        if (note == u"timeout" || note == u"cloud_slow") {
            text += koOrE("클라우드 · 아직 맞추는 중(다음 바퀴에 이어서)", "Cloud · still syncing (continues next round)");
        } else {
            text += koOrE("클라우드 · 상대 기기 응답 늦음(다음 바퀴에 다시)", "Cloud · other device slow to answer (retrying)");
            if (!note.isEmpty()) text += QStringLiteral(" (") + note + u')';
        }
    } else {
        text = peer + QStringLiteral(" · ") + statusText(e.status);
        if (e.status == u"error" && !note.isEmpty()) text += QStringLiteral(" (") + note + u')';
    }
    auto* row = new PaintedRow(syncPageIcon(icon, ok ? palette::kGreen700 : palette::kOrange800, 18),
                               e.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")), text, QString(), 2);
    row->setObjectName(QStringLiteral("lsy-log-row"));
    row->setProperty("icon", icon);
    row->setProperty("ok", ok);
    return row;
}

// ---------------------------------------------------------------- actions

QCoro::Task<> DeviceSyncPage::_start() {
    if (_busy) co_return;
    // Taken as typed: blanks around a password are part of it.
    const QString password = _pw->text();
    if (password.size() < 8) {
        _error = trKey("lsy_pwShort");
        rebuild();
        co_return;
    }
    if (_createMode && _pw2->text() != password) {
        _error = trKey("lsy_pwMismatch");
        rebuild();
        co_return;
    }
    _busy = true;
    _error.clear();
    rebuild();
    QPointer<DeviceSyncPage> self(this);
    const bool create = _createMode;
    bool done = false;
    QString failure;
    try {
        auto running = create ? syncService().createGroup(password) : syncService().joinGroup(password);
        co_await std::move(running);
        done = true;
    } catch (const StateError& e) {
        failure = QStringLiteral("Exception: ") + e.message();
    } catch (const std::exception& e) {
        failure = SnackBarHost::messageFor(e);
    }
    if (!self || !self->_open()) co_return;
    if (done) {
        _pw->clear();
        _pw2->clear();
        _loadAddrs();
    } else {
        _error = failure;
    }
    _busy = false;
    rebuild();
}

QCoro::Task<> DeviceSyncPage::_syncNowRun() {
    try {
        SyncService& s = syncService();
        if (!s.peers().isEmpty()) {
            auto lan = s.syncNow();
            co_await std::move(lan);
        }
        if (s.relayEnabled() && s.someoneOffLan()) {
            auto cloud = s.cloudSyncNow();
            co_await std::move(cloud);
        }
    } catch (const std::exception& e) {
        // The service's own notifications show what happened; a failure here only goes to the log.
        Q_UNUSED(e);
    }
}

QCoro::Task<> DeviceSyncPage::_connect() {
    QPointer<DeviceSyncPage> self(this);
    const QString text = _addrField->text();
    std::optional<SyncPeerResult> result;
    try {
        auto connecting = syncService().connectManual(text);
        result = co_await std::move(connecting);
    } catch (const std::exception& e) {
        if (self && self->_open()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!self || !self->_open()) co_return;
    SnackBarHost::showMessage(this, result ? statusText(result->status) : trKey("lsy_badAddress"));
}

QCoro::Task<> DeviceSyncPage::_approve(QString deviceId) {
    try {
        auto approving = syncService().approve(deviceId);
        co_await std::move(approving);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
    }
}

QCoro::Task<> DeviceSyncPage::_revoke(SyncMember member) {
    QPointer<DeviceSyncPage> self(this);
    const L10nService& l10n = L10nService::instance();
    auto asking = syncConfirm(this, QStringLiteral("lsy-revoke-dialog"), QString(),
                              l10n.t(QStringLiteral("lsy_revokeConfirm"), {{QStringLiteral("name"), peerLine(member.name)}}),
                              l10n.tr(QStringLiteral("lsy_revoke")), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !self->_open()) co_return;
    try {
        auto revoking = syncService().revoke(member);
        co_await std::move(revoking);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

QCoro::Task<> DeviceSyncPage::_reallow(SyncMember member) {
    QPointer<DeviceSyncPage> self(this);
    const L10nService& l10n = L10nService::instance();
    auto asking = syncConfirm(this, QStringLiteral("lsy-reallow-dialog"), l10n.tr(QStringLiteral("lsy_reallow")),
                              l10n.t(QStringLiteral("lsy_reallowConfirm"),
                                     {{QStringLiteral("name"), nameOrId(member.name, member.deviceId)}}),
                              l10n.tr(QStringLiteral("lsy_reallow")), false);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !self->_open()) co_return;
    try {
        auto reallowing = syncService().reallow(member);
        co_await std::move(reallowing);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

QCoro::Task<> DeviceSyncPage::_leave() {
    QPointer<DeviceSyncPage> self(this);
    const L10nService& l10n = L10nService::instance();
    auto asking = syncConfirm(this, QStringLiteral("lsy-leave-dialog"), QString(), l10n.tr(QStringLiteral("lsy_leaveConfirm")),
                              l10n.tr(QStringLiteral("lsy_leave")), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !self->_open()) co_return;
    try {
        auto leaving = syncService().leave();
        co_await std::move(leaving);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

} // namespace zelvora
