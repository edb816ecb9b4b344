/*
 * Builds the settings sheet of the home page and keeps its controls in step with the stored state.
 * The constructor adds the rows from top to bottom; refresh() then sets the switches, chips and
 * radio buttons from the Navigator's state, AppSettings and SugLang. Click handlers change the
 * stored value and call refresh() again, so a control does not decide its own state. Navigation
 * rows close the sheet before their action runs on the home page. The network mode and the app
 * lock change in coroutines that can outlast the sheet, so these hold guarded references and test
 * them after each wait.
 */
#include "ui/settings/unified_settings_sheet.h"

#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "services/analysis/sug_lang.h"
#include "services/library/bilingual_text.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/backup/backup_restore_screen.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/lock/home_app_lock.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/records/my_records_sheet.h"
#include "ui/research/research_db_panel.h"
#include "ui/settings/settings_net_mode.h"
#include "ui/settings/settings_switch.h"
#include "ui/settings/show_sync_page.h"
#include "ui/settings/sync_mode_buttons.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using palette::kBrand;
// Shown when the application version does not have the form version+build; see versionChipText.
const QString kFallbackVersion = QStringLiteral("QRV_1844_Ver_1.0 · 574");

QLabel* iconLabel(const QString& icon, QWidget* parent, int px = 20) {
    auto* l = new QLabel(parent);
    l->setPixmap(
        IconPainter::icon(IconFamily::line, icon, kBrand, px, IconPainter::kSettingsStroke).pixmap(px, px));
    // The label is 4 pixels larger than the icon each way: a 20 pixel icon sits centred in a 24
    // pixel box with 2 pixels around it.
    l->setFixedSize(px + 4, px + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E3E5; border: none;"));
    return line;
}

QLabel* titleLabel(const QString& text, QWidget* parent, bool bold) {
    auto* l = new QLabel(text, parent);
    // Wrapping makes a row's height depend on its width, which is why the sheet's size is worked
    // out through heightForWidth.
    l->setWordWrap(true);
    l->setStyleSheet(
        bold ? QStringLiteral("color: %1; font-weight: bold; font-size: 14px;")
                   .arg(palette::hex(palette::kSheetInk))
             : QStringLiteral("color: %1; font-size: 14px;").arg(palette::hex(palette::kSheetInk)));
    return l;
}

QLabel* subtitleLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #6F7979; font-size: 12px;"));
    return l;
}

// One choice of the network section. `value` is the key passed to SettingsNetMode::setMode,
// compared with the home state's netMode and used to find the radio button; it is read as Latin-1.
// The Ko and En texts are the two arguments of koOrE.
struct NetModeText {
    const char* value;
    const char* titleKo;
    const char* titleEn;
    const char* subKo;
    const char* subEn;
};

// "local" has to stay in this table, because refresh() selects it while no mode is known.
const NetModeText kNetModes[] = {
    {"local", "가까운 기기만 (Wi-Fi · 블루투스)", "Nearby devices only (Wi-Fi · Bluetooth)",
     "같은 Wi-Fi 나 블루투스로 상대 기기가 보일 때만 맞춥니다. 모바일 데이터를 쓰지 않습니다(클라우드·SNS 꺼짐). (기본)",
     "Syncs only when the other device is visible on the same Wi-Fi or Bluetooth. Uses no mobile data (cloud and SNS "
     "off). (default)"},
    {"wifi", "클라우드도 — Wi-Fi 에서만", "Also via cloud — on Wi-Fi only",
     "멀리 있는 기기와도 클라우드 중계로 맞추되, Wi-Fi 일 때만.",
     "Also syncs with distant devices through the cloud relay, only while on Wi-Fi."},
    {"cell_text", "클라우드도 — 모바일 데이터 포함 (글만)", "Also via cloud — incl. mobile data (text only)",
     "5G·LTE 에서는 글만 맞추고, 사진·영상·파일은 Wi-Fi 에서 받습니다.",
     "On 5G/LTE only text is synced; photos, videos and files wait for Wi-Fi."},
    {"cell_all", "클라우드도 — 모바일 데이터 포함 (모두)", "Also via cloud — incl. mobile data (everything)",
     "5G·LTE 에서도 사진·영상·파일까지 모두 맞춥니다(데이터 사용 많음).",
     "Syncs everything on 5G/LTE too, including photos, videos and files (uses more data)."},
};

QString chipStyle() {
    return QStringLiteral("QPushButton { border: 1px solid #BFC8CA; border-radius: 8px; padding: 5px 12px;"
                          " background: white; color: %1; }"
                          "QPushButton:checked { background: #CDE7EE; border-color: %2; color: %3;"
                          " font-weight: 600; }")
        .arg(palette::hex(palette::kSheetInk), palette::hex(palette::kBrand),
             palette::hex(palette::kBrandDeep));
}

} // namespace

// Returns a reference to one shared factory, so assigning to it changes the sheets built
// afterwards. The constructor leaves the buttons out when the factory is empty or returns null.
std::function<QWidget*(QWidget* parent)>& UnifiedSettingsSheet::syncModeButtons() {
    static std::function<QWidget*(QWidget*)> factory = [](QWidget* parent) -> QWidget* {
        return new SyncModeButtons(parent);
    };
    return factory;
}

// Shortens a build number to its last three digits, without leading zeros: "12574" gives "574" and
// "2005" gives "5". When the remainder is 0, as for "2000" or for text that is not a number, the
// input is returned unchanged.
QString UnifiedSettingsSheet::buildText(const QString& buildNumber) {
    bool ok = false;
    qint64 n = buildNumber.trimmed().toLongLong(&ok);
    if (!ok) n = 0;
    // The remainder is taken as 0..999 whatever the sign.
    const qint64 rest = ((n % 1000) + 1000) % 1000;
    return rest != 0 ? QString::number(rest) : buildNumber;
}

// Splits at the first plus sign: "1.0+2574" becomes the version label followed by "1.0 (574)".
QString UnifiedSettingsSheet::versionChipText(const QString& applicationVersion) {
    const qsizetype plus = applicationVersion.indexOf(QLatin1Char('+'));
    // An index of -1 means there is no plus sign and 0 means nothing stands before it; the second
    // test catches a plus sign with no build after it.
    if (plus <= 0 || plus == applicationVersion.size() - 1) return kFallbackVersion;
    const QString version = applicationVersion.left(plus);
    const QString build = applicationVersion.mid(plus + 1);
    const QString label = koreanUi() ? QStringLiteral("버전") : L10nService::instance().tE(QStringLiteral("Version"));
    return label + QLatin1Char(' ') + version + QStringLiteral(" (") + buildText(build) + QLatin1Char(')');
}

// `home` may be null: the rows are still built, and the handlers that need the home page test for
// it first.
UnifiedSettingsSheet::UnifiedSettingsSheet(Navigator* home, QWidget* parent) : QWidget(parent), _home(home) {
    setObjectName(QStringLiteral("unifiedSettingsSheet"));
    applyTheme(this, colorTheme());
    const L10nService& l10n = L10nService::instance();
    // No layout of its own: the sheet's height then comes from heightForWidth below.
    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap and only vertical scrolling is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("settingsContent"));
    _content->setStyleSheet(QStringLiteral("QWidget#settingsContent { background: transparent; }"));
    scroll->setWidget(_content);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(4);

    // Widgets created with the sheet as parent, like this one, are reparented to _content when its
    // layout takes them, and so scroll with the rows.
    auto* grip = new QFrame(this);
    grip->setFixedSize(42, 4);
    grip->setStyleSheet(QStringLiteral("background: #C4C7C5; border-radius: 2px;"));
    column->addWidget(grip, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(_header());

    column->addWidget(_switchRow(l10n.tr(QStringLiteral("wqmRequireUnlock")), l10n.tr(QStringLiteral("wqmRequireUnlockDesc")),
                                 &_lock));
    // The handlers here listen to clicked, not toggled: setChecked does not emit clicked, so
    // refresh() can set a control without starting its action again.
    connect(_lock, &QAbstractButton::clicked, this, [this] { (void)_toggleLock(); });
    column->addWidget(divider(this));
    column->addWidget(_themeRow());
    if (const auto& factory = syncModeButtons()) {
        if (QWidget* buttons = factory(this)) column->addWidget(buttons, 0, Qt::AlignRight);
    }
    column->addWidget(divider(this));

    _navRow(column, QStringLiteral("sync"), QStringLiteral("devices"), l10n.tr(QStringLiteral("lsy_title")),
            [](Navigator* h) { (void)showSyncPage(h->navigatorWidget()); });
    _navRow(column, QStringLiteral("backup"), QStringLiteral("settings_backup_restore"),
            koOrE("백업 · 복원", "Backup & Restore"), [](Navigator* h) { (void)showBackupRestore(h->navigatorWidget()); });
    _navRow(column, QStringLiteral("myRecords"), QStringLiteral("save"),
            koOrE("나의 기록 백업 · 불러오기", "My Records backup · restore"),
            [](Navigator* h) { (void)showMyRecordsBackup(h->navigatorWidget()); });
    _navRow(column, QStringLiteral("researchDbs"), QStringLiteral("storage"), koOrE("추가 DB 가져오기", "Import additional DBs"),
            [](Navigator* h) {
                NavigatorRef self(h);
                // The reference is passed as a parameter and not captured. A coroutine copies its
                // parameters into its frame, while captures would stay in the temporary lambda
                // object, which is gone once this statement ends.
                [](NavigatorRef page) -> QCoro::Task<> {
                    const bool changed = page ? co_await showResearchDbManager(page.widget()) : false;
                    // The page is tested again because it may have been closed while the manager
                    // was open.
                    if (changed && page) page->scheduleRebuild();
                }(self);
            });

    column->addWidget(_switchRow(koOrE("3자 번역", "Third-party translation"),
                                 koOrE("켜면 서재에 업데이트 제안이 보입니다(한국어로 쓴 제안만)",
                                       "Shows update suggestions in the library (only those written in this display "
                                       "language)"),
                                 &_sug));
    connect(_sug, &QAbstractButton::clicked, this, [this] {
        // The new value is the opposite of the stored setting, not the state the switch shows;
        // refresh() then brings the switch into line. The home page is rebuilt because the setting
        // affects what the library shows.
        SugLang::set(!SugLang::enabled());
        refresh();
        if (_home) _home->scheduleRebuild();
    });

    column->addWidget(_netModeSection());

    column->addWidget(_switchRow(koOrE("나의 봉사 회의록", "My Service Minutes"),
                                 koOrE("켜면 메뉴에 회의록(참석 체크·인쇄)이 보입니다",
                                       "Show meeting minutes (attendance, print) in the menu"),
                                 &_minutes, QStringLiteral("checklist")));
    connect(_minutes, &QAbstractButton::clicked, this, [this] {
        if (!_home) return;
        // The value is derived from the home state, saved in the preferences and then handed to
        // the home page. refresh() comes last because it reads that state back.
        const bool on = !_home->state().minutes;
        Preferences::instance().setBool(QStringLiteral("opt_minutes"), on);
        _home->setMinutesShown(on);
        _home->scheduleRebuild();
        refresh();
    });

    _navRow(column, QStringLiteral("language"), QStringLiteral("language"), l10n.tr(QStringLiteral("wqmLanguage")),
            [](Navigator* h) { h->pickLanguage(); });
    _navRow(column, QStringLiteral("about"), QStringLiteral("info"), koOrE("정보 · 라이선스", "About · Licenses"),
            [](Navigator* h) { (void)h->openAbout(); });
    _navRow(column, QStringLiteral("mailAccounts"), QStringLiteral("alternate_email"),
            l10n.tr(QStringLiteral("wqmMailAccounts")), [](Navigator* h) {
                // The table is made and the accounts read before the list shows them.
                try {
                    EmailAccountRepository::instance().reload();
                } catch (const std::exception& e) {
                    // The sheet is already closed at this point, so the message appears on the
                    // home page's widget, and the list is not opened.
                    TimedSnackBar::showIn(h->navigatorWidget(), QString::fromUtf8(e.what()));
                    return;
                }
                QCoro::Task<> list = EmailAccountsListDialog::show(h->navigatorWidget());
                QCoro::connect(std::move(list), h->navigatorWidget(), [] {});
            });
    _navRow(column, QStringLiteral("viewer"), QStringLiteral("chrome_reader_mode"),
            l10n.tr(QStringLiteral("wqmViewerSettings")), [](Navigator* h) { h->openViewerSettings(); });
    _navRow(column, QStringLiteral("ai"), QStringLiteral("smart_toy"), l10n.tr(QStringLiteral("wqmAiSettings")),
            [](Navigator* h) { h->openSettingsPage(QStringLiteral("ai")); });
    _navRow(column, QStringLiteral("glossary"), QStringLiteral("menu_book"), l10n.tr(QStringLiteral("wqmGlossaryTitle")),
            [](Navigator* h) { h->openSettingsPage(QStringLiteral("glossary")); });
    _navRow(column, QStringLiteral("domain"), QStringLiteral("label"), l10n.tr(QStringLiteral("wqmDomainTerms")),
            [](Navigator* h) { h->openSettingsPage(QStringLiteral("domain")); });

    // Settings changed elsewhere while the sheet is open show up at once. Qt drops the connection
    // when the sheet is destroyed.
    connect(&appSettings(), &AppSettings::changed, this, &UnifiedSettingsSheet::refresh);
    // Must come after all the rows are built: refresh() uses the switches, the chips and the radio
    // buttons without testing them for null.
    refresh();
    _loadNetMode();
}

QWidget* UnifiedSettingsSheet::_header() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("settings"), header, 22));
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("wqmSettings")), header);
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 17px;")
                             .arg(palette::hex(palette::kSheetInk)));
    row->addWidget(title);
    _version = new QLabel(versionChipText(QCoreApplication::applicationVersion()), header);
    _version->setObjectName(QStringLiteral("settingsVersion"));
    _version->setStyleSheet(QStringLiteral("QLabel { color: %1; background: #E3F2E5; border-radius: 9px;"
                                           " padding: 2px 8px; font-size: 11px; }")
                                .arg(palette::hex(palette::kGreen900)));
    _version->setWordWrap(false);
    row->addWidget(_version, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("settingsClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x44, 0x47, 0x46), 20,
                                     IconPainter::kSettingsStroke));
    close->setAutoRaise(true);
    close->setToolTip(koOrE("닫기", "Close"));
    // Closes with an empty result, as the navigation rows do; the sheet has no answer to give.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    _close = close;
    row->addWidget(close);
    return header;
}

// Builds a row with an optional icon, the texts and a switch. The switch is handed back through
// `out`, which must not be null; it belongs to the row, and the caller connects it and leaves its
// state to refresh().
QWidget* UnifiedSettingsSheet::_switchRow(const QString& title, const QString& subtitle, SettingsSwitch** out,
                                          const QString& icon) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 6, 0, 6);
    row->setSpacing(10);
    if (!icon.isEmpty()) row->addWidget(iconLabel(icon, box));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel(title, box, true));
    texts->addWidget(subtitleLabel(subtitle, box));
    row->addLayout(texts, 1);
    auto* sw = new SettingsSwitch(box);
    row->addWidget(sw, 0, Qt::AlignVCenter);
    *out = sw;
    return box;
}

QWidget* UnifiedSettingsSheet::_themeRow() {
    const L10nService& l10n = L10nService::instance();
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 6, 0, 6);
    row->setSpacing(8);
    row->addWidget(titleLabel(l10n.tr(QStringLiteral("wqmTheme")), box, true));
    row->addStretch(1);
    _colorChip = new QPushButton(l10n.tr(QStringLiteral("wqmThemeColor")), box);
    _einkChip = new QPushButton(l10n.tr(QStringLiteral("wqmThemeEink")), box);
    for (QPushButton* chip : {_colorChip, _einkChip}) {
        // The two chips are not in a button group, so nothing but refresh() keeps exactly one of
        // them checked.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle());
        row->addWidget(chip);
    }
    // Either chip sets its mode whatever is selected: the colour chip turns dark or sepia into light.
    connect(_colorChip, &QPushButton::clicked, this, [this] {
        appSettings().setThemeMode(QStringLiteral("light"));
        // Clicking the chip that is already selected unchecks it, and the mode does not change;
        // this call puts the check back.
        refresh();
    });
    connect(_einkChip, &QPushButton::clicked, this, [this] {
        appSettings().setThemeMode(QStringLiteral("eink"));
        refresh();
    });
    return box;
}

QWidget* UnifiedSettingsSheet::_netModeSection() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settingsNetMode"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(4, 8, 0, 4);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(QStringLiteral("lan"), box));
    head->addWidget(titleLabel(koOrE("동기화 통신", "Sync network"), box, true), 1);
    column->addLayout(head);
    _netGroup = new QButtonGroup(box);
    _netGroup->setExclusive(true);
    for (const NetModeText& m : kNetModes) {
        const QString value = QString::fromLatin1(m.value);
        auto* radio = new QRadioButton(koOrE(m.titleKo, m.titleEn), box);
        radio->setObjectName(QStringLiteral("netMode-") + value);
        radio->setStyleSheet(QStringLiteral("QRadioButton { color: %1; font-size: 13px; }")
                                 .arg(palette::hex(palette::kSheetInk)));
        _netGroup->addButton(radio);
        // Lets refresh() find the button for a stored mode by its key.
        _netRadios.insert(value, radio);
        column->addWidget(radio);
        auto* sub = subtitleLabel(koOrE(m.subKo, m.subEn), box);
        // Indents the explanation so that it lines up under the radio button's text rather than
        // its circle.
        sub->setContentsMargins(26, 0, 0, 4);
        column->addWidget(sub);
        connect(radio, &QRadioButton::clicked, this, [this, value] { (void)_chooseNetMode(value); });
    }
    return box;
}

// Adds a clickable row whose `action` runs with the home navigator. `id` names the button and is
// its key in _rows, so it must be unique within the sheet; _rowOrder keeps the ids in the order
// they were added.
void UnifiedSettingsSheet::_navRow(QVBoxLayout* column, const QString& id, const QString& icon, const QString& title,
                                   std::function<void(Navigator*)> action) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("settingsRow-") + id);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; text-align: left; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(palette::hex(palette::kBrandHover)));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, button));
    QLabel* text = titleLabel(title, button, false);
    text->setObjectName(QStringLiteral("settingsRowTitle"));
    // The mouse passes through the label to the button below, so the text is part of the clickable
    // area.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    QLabel* chevron = iconLabel(QStringLiteral("chevron_right"), button, 18);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    column->addWidget(button);
    _rows.insert(id, button);
    _rowOrder << id;
    connect(button, &QPushButton::clicked, this, [this, action] {
        // The sheet closes first; the row's action then runs on the home page.
        NavigatorRef home = _home;
        // The action and the navigator are copied to locals before closing, because closing may
        // delete the sheet, and with it this connection and everything the lambda captured.
        const auto run = action;
        ModalOverlay::finishFrom(this, {});
        if (home) run(home.get());
    });
}

QSize UnifiedSettingsSheet::sizeHint() const {
    // As tall as the rows need; the sheet caps it and the rows scroll.
    const QSize inner = _content->sizeHint();
    const int width = std::max(inner.width(), 360);
    // Before the sheet has a width, the height is estimated for 600 pixels. The suggested width is
    // at least 360, so content that asks for 300 still gets 360.
    return {width, heightForWidth(this->width() > 0 ? this->width() : 600)};
}

int UnifiedSettingsSheet::heightForWidth(int width) const {
    // The wrapped texts give the content a height that depends on its width; the plain size hint
    // serves only when its layout reports no such dependence.
    const int h = _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    return h + 2;
}

void UnifiedSettingsSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With no layout on the sheet, nothing else resizes the scroll area.
    _scroll->setGeometry(rect());
}

QString UnifiedSettingsSheet::versionText() const {
    return _version->text();
}

// Copies the stored state into the controls and changes no setting, so it can be called at any
// time after construction. Without a home page the lock and minutes switches keep the state they
// have.
void UnifiedSettingsSheet::refresh() {
    if (_home) {
        _lock->setChecked(_home->state().requireUnlock);
        _minutes->setChecked(_home->state().minutes);
    }
    // The switch stays disabled while a lock change is waiting for its answer.
    _lock->setEnabled(!_lockBusy);
    _sug->setChecked(SugLang::enabled());
    const bool eink = appSettings().themeMode() == QLatin1String("eink");
    // Any mode other than "eink" counts as colour, so dark and sepia also light up the colour
    // chip.
    _colorChip->setChecked(!eink);
    _einkChip->setChecked(eink);
    // Until the mode has been loaded into the home state, or when there is no home page, "local"
    // is shown.
    const QString mode = _home && _home->state().netMode ? *_home->state().netMode : QStringLiteral("local");
    // A mode with no radio button gives a null pointer here, and the selection stays as it was.
    if (QRadioButton* r = _netRadios.value(mode)) r->setChecked(true);
    // The connection is looked at only when refresh() runs; between calls the buttons keep their
    // last enabled state.
    for (QRadioButton* r : std::as_const(_netRadios))
        r->setEnabled(SettingsNetMode::connected());
}

// Fetches the network mode for the home state. It does nothing when a mode is already there, so a
// later sheet on the same home page reuses it, or while this sheet's own request is still running.
void UnifiedSettingsSheet::_loadNetMode() {
    if (!_home || _home->state().netMode || _netLoading) return;
    _netLoading = true;
    QPointer<UnifiedSettingsSheet> self(this);
    [](QPointer<UnifiedSettingsSheet> sheet, NavigatorRef home) -> QCoro::Task<> {
        const QString mode = co_await SettingsNetMode::mode();
        if (!home) co_return;
        // The mode is stored even if the sheet was closed meanwhile; only the repaint of the
        // controls depends on the sheet.
        home->homeState().netMode = mode;
        if (sheet) {
            sheet->_netLoading = false;
            sheet->refresh();
        }
    }(self, _home);
}

// Saves the chosen mode first and records it in the home state only on success. By then the
// clicked radio button is already selected, so a failure has to undo that: with "local" stored and
// "wifi" clicked, an exception leaves netMode alone and refresh() selects "local" again.
QCoro::Task<> UnifiedSettingsSheet::_chooseNetMode(QString mode) {
    QPointer<UnifiedSettingsSheet> self(this);
    NavigatorRef home = _home;
    try {
        co_await SettingsNetMode::setMode(mode);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("sync network mode"), e);
        if (self) self->refresh();
        co_return;
    }
    // The home page and the sheet are tested separately, since either may have gone during the
    // wait; a closed sheet must not keep the new mode from reaching the home page.
    if (home) {
        home->homeState().netMode = mode;
        home->scheduleRebuild();
    }
    if (self) self->refresh();
}

// Asks the app lock to switch to the opposite of the stored state. With the lock off, a click
// first flips the switch on, refresh() sets it back to off, and `on` is true for the request; the
// final refresh() shows whatever state resulted, so a refused or failed change leaves the switch
// off.
QCoro::Task<> UnifiedSettingsSheet::_toggleLock() {
    QPointer<UnifiedSettingsSheet> self(this);
    NavigatorRef home = _home;
    // The switch shows the stored state until the password dialog has agreed.
    refresh();
    if (!home || _lockBusy) co_return;
    // Set before the wait, so that a second click returns at the test above; the refresh() that
    // follows also disables the switch.
    _lockBusy = true;
    refresh();
    const bool on = !home->state().requireUnlock;
    bool changed = false;
    try {
        changed = co_await home->appLock()->switchLock(on);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("app lock switch"), e);
    }
    // The sheet may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) co_return;
    _lockBusy = false;
    refresh();
    Q_UNUSED(changed);
}

// Draws the white background as a sheet rising from the bottom edge: square corners below, and
// rounded ones of 18 pixels above. Each curve uses the corner itself as its control point, so it
// starts and ends flush with the straight edges. What lies outside the curves is left unpainted.
void UnifiedSettingsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const double radius = 18;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

} // namespace zelvora
