/*
 * Edits the glossary texts of the enabled languages and the Korean boxes, and moves them to and
 * from files. The constructor creates hidden editors with the stored texts; a turn later _build
 * makes the tabs, whose pages are built when first shown and put those editors into cards.
 * Switches and chips write straight to appSettings, whose changed signal leads to _refresh. Card
 * texts stay in the editors until _saveAll copies them into a PendingSave, which outlives the
 * dialog. Prompts, import, export and share are coroutines that use a StillShownGuard to stop once
 * the dialog is gone.
 */
#include "ui/glossary/glossary_dialog.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/glossary_card.h"
#include "ui/glossary/glossary_format_picker_dialog.h"
#include "ui/glossary/glossary_lang_picker.h"
#include "ui/glossary/glossary_prompts.h"
#include "ui/glossary/glossary_strip.h"
#include "ui/glossary/import_progress.h"
#include "ui/settings/settings_switch.h"
#include "ui/shell/share_files.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/locale_table.h"
#include "util/state_error.h"

#include <QApplication>
#include <algorithm>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

const char* kDialogTag = "glossary_dialog";

void dlog(const QString& text) {
    GlossaryIoService::log(kDialogTag, text);
}

// Texts that Save copied before the dialog closed, written a moment later. Pending jobs also
// run when the application quits first, so a Save right before quitting loses nothing.
class PendingSave : public QObject {
  public:
    // The lists pair a locale code or a box number with a copy of its text, so the job needs no
    // editor when it runs. The surface is a QPointer because the window that shows the final
    // message may be gone by then.
    QList<QPair<QString, QString>> tavir;
    QList<QPair<QString, QString>> refine;
    QList<QPair<int, QString>> boxes;
    QPointer<QWidget> surface;
    QString savedText;

    // The registry of living jobs. A job enters it in the constructor and leaves it in the
    // destructor, so between run and the deferred deletion a finished job is still listed.
    static QList<PendingSave*>& all() {
        static QList<PendingSave*> jobs;
        return jobs;
    }

    explicit PendingSave(QObject* parent) : QObject(parent) {
        all().append(this);
        // A static local is initialised once per process, so the first job installs the quit hook
        // and later jobs add no second one.
        static const bool hooked = [] {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { GlossaryDialog::flushPendingSaves(); });
            return true;
        }();
        (void)hooked;
    }
    ~PendingSave() override { all().removeAll(this); }

    void run() {
        // Both the timer and the quit hook can get here. Setting _done before the writes makes a
        // second call return at once, even one that comes from a handler of a settings change.
        if (_done) return;
        _done = true;
        auto& s = appSettings();
        for (const auto& [code, text] : tavir)
            s.setTavirGlossaryFor(code, text);
        for (const auto& [code, text] : refine)
            s.setRefineGlossaryFor(code, text);
        for (const auto& [box, text] : boxes)
            s.setKoBoxText(box, text);
        if (surface) SnackBarHost::showMessage(surface, savedText);
        deleteLater();
    }
    bool done() const { return _done; }

  private:
    bool _done = false;
};

QLabel* smallLabel(const QString& text, QWidget* parent, int px = 12, const QString& colour = QString()) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setWordWrap(true);
    if (!colour.isEmpty()) l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// One row of the Korean page. The title and help are translation keys, looked up when the page is
// built, and the slot names the card in its object name, its presets and its stored defaults.
struct BoxCardSpec {
    int box;
    const char* slot;
    const char* title;
    const char* help;
    QColor accent;
};

// The row order is the order of the cards on the page, 1, 5, 4, 3, 6, 7, and not that of the box
// numbers. Box 1 has no editor of its own: _koreanBody gives it the Korean "tavir" editor.
const QList<BoxCardSpec>& boxCards() {
    static const QList<BoxCardSpec> cards = {
        {1, "tavir", "glossaryKoTavirTitle", "glossaryKoTavirHelp", QColor(0x1D, 0x60, 0x73)},
        {5, "beautiful", "glossaryKoBox5Title", "glossaryKoBox5Help", QColor(0x2E, 0x7D, 0x32)},
        {4, "loanword", "glossaryKoBox4Title", "glossaryKoLoanwordHelp", QColor(0x6A, 0x1B, 0x9A)},
        {3, "box3", "glossaryKoBox3Title", "glossaryKoBox3Help", QColor(0xAD, 0x14, 0x57)},
        {6, "grammar", "glossaryKoBox6Title", "glossaryKoGrammarHelp", QColor(0xE6, 0x51, 0x00)},
        {7, "box7", "glossaryKoBox7Title", "glossaryKoBox7Help", QColor(0x00, 0x69, 0x5C)},
    };
    return cards;
}

} // namespace

// Creates the editors but not the page. Until the timer below has run, _ready is false and only
// the progress bar shows, so members set by _build, such as _tabBar and _content, cannot be relied
// on yet.
GlossaryDialog::GlossaryDialog(CloseCallback onClose, QWidget* parent) : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("glossaryDialog"));
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    auto& l10n = L10nService::instance();
    l10n.ensureLoaded();
    (void)l10n.availableLocaleCodes();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _loading = new QWidget(this);
    auto* lc = new QVBoxLayout(_loading);
    auto* spinner = new QProgressBar(_loading);
    spinner->setObjectName(QStringLiteral("glossaryLoading"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    lc->addStretch(1);
    lc->addWidget(spinner, 0, Qt::AlignCenter);
    lc->addStretch(1);
    layout->addWidget(_loading);

    // Editors of every shown language first, then the boxes in their fixed order.
    const QList<GlossaryLang> langs = _langs();
    // Both texts of every enabled language get an editor here, while the pages come later. Save
    // and export read these tables, so a language whose tab was never opened is still included.
    for (const GlossaryLang& lang : langs) {
        _tavirCtls.insert(lang.code, _newEditor(appSettings().tavirGlossaryFor(lang.code)));
        _refineCtls.insert(lang.code, _newEditor(appSettings().refineGlossaryFor(lang.code)));
    }
    auto box = [this](int n) {
        auto* e = new ComposingTextEdit(appSettings().koBoxText(n), this);
        e->setObjectName(QStringLiteral("glossaryBox%1").arg(n));
        e->hide();
        return e;
    };
    // All six have to exist from the start: _saveAll reads boxes 3 to 8 through boxEditor without
    // testing for null.
    _loanwordCtl = box(4);
    _beautifulCtl = box(5);
    _grammarCtl = box(6);
    _box3Ctl = box(3);
    _box7Ctl = box(7);
    _box8Ctl = box(8);

    QStringList codes;
    for (const GlossaryLang& lang : langs)
        codes << lang.code;
    // The tables load on the next turn, so the page shows its progress first.
    QTimer::singleShot(0, this, [this, codes] {
        // Having the dialog as the timer's context drops the call if the dialog is destroyed
        // first. The guard covers the time spent inside ensureLocaleCodes, so that nothing is
        // built on a dialog that has gone.
        StillShownGuard shown(this);
        L10nService::instance().ensureLocaleCodes(codes);
        if (!shown.alive()) return;
        _ready = true;
        _build();
    });
    // Connected before the page exists. A change that arrives early is ignored by the test at the
    // top of _refresh, and _build calls _refresh itself at the end.
    connect(&appSettings(), &AppSettings::changed, this, &GlossaryDialog::_refresh);
}

GlossaryDialog::~GlossaryDialog() = default;

// Asks the language service anew on each call, so the answer can differ from _tabOrder between
// enabling or disabling a language and the next _rebuildTabController.
QList<GlossaryLang> GlossaryDialog::_langs() const {
    QList<GlossaryLang> out;
    for (const QString& code : L10nService::instance().enabledLocaleCodes())
        out << _langOf(code);
    return out;
}

GlossaryLang GlossaryDialog::_langOf(const QString& code) const {
    return GlossaryLang{code, localeNativeName(code), localeFlag(code)};
}

// English and the interface language cannot be removed: their pages get no remove button.
bool GlossaryDialog::_isLocked(const QString& code) {
    return code == QLatin1String("en") || code == L10nService::instance().uiLanguage();
}

QString GlossaryDialog::_advancedProofLabel(const QString& uiLang) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("ko"), QStringLiteral("고급 교정·집필")},
        {QStringLiteral("ja"), QStringLiteral("高度な校正・執筆")},
        {QStringLiteral("zh"), QStringLiteral("高级校对与著述")},
        {QStringLiteral("zh_TW"), QStringLiteral("進階校對與著述")},
        {QStringLiteral("zh_HK"), QStringLiteral("進階校對與著述")},
        {QStringLiteral("en"), QStringLiteral("Advanced Proof and Writings")},
    };
    // Interface languages outside the table get the English label passed through the language
    // service.
    const auto it = labels.constFind(uiLang);
    if (it != labels.constEnd()) return *it;
    return L10nService::instance().tE(QStringLiteral("Advanced Proof and Writings"));
}

// The editor starts as a hidden child of the dialog, because its page may not exist yet.
// GlossaryCard reparents and shows it later.
QPlainTextEdit* GlossaryDialog::_newEditor(const QString& text, bool batched) {
    auto* e = new QPlainTextEdit(this);
    // A glossary may run to megabytes: it goes in piece by piece. The strips store every change,
    // so theirs goes in whole.
    if (batched) BatchedPlainText::set(e, text);
    else e->setPlainText(text);
    e->hide();
    return e;
}

ComposingTextEdit* GlossaryDialog::boxEditor(int box) const {
    // Box 1 is absent on purpose: its text is the Korean entry of _tavirCtls. Any number outside 3
    // to 8 gives null, which callers with a free number must test.
    switch (box) {
    case 3: return _box3Ctl;
    case 4: return _loanwordCtl;
    case 5: return _beautifulCtl;
    case 6: return _grammarCtl;
    case 7: return _box7Ctl;
    case 8: return _box8Ctl;
    default: return nullptr;
    }
}

// Fills gaps only: an editor that exists keeps its unsaved text. The strip editors are first made
// here, when a page is built, while the constructor has already made the other two for the
// languages enabled then.
void GlossaryDialog::_ensureCtls(const QString& code) {
    auto& s = appSettings();
    if (!_tavirCtls.contains(code)) _tavirCtls.insert(code, _newEditor(s.tavirGlossaryFor(code), true));
    if (!_refineCtls.contains(code)) _refineCtls.insert(code, _newEditor(s.refineGlossaryFor(code), true));
    if (!_honorTermsCtls.contains(code)) _honorTermsCtls.insert(code, _newEditor(GlossaryStrip::termsText(code)));
    if (!_honorRuleCtls.contains(code)) _honorRuleCtls.insert(code, _newEditor(s.aiHonorificRuleFor(code)));
    if (!_replaceCtls.contains(code)) _replaceCtls.insert(code, _newEditor(GlossaryStrip::replaceText(code)));
}

void GlossaryDialog::_removeEditors(const QString& code) {
    for (auto* table : {&_tavirCtls, &_refineCtls, &_honorTermsCtls, &_honorRuleCtls, &_replaceCtls}) {
        // take also removes the table entry, so adding the language again makes new editors from
        // the stored texts, and edits not saved are gone. A language whose page was never built
        // has no strip editors; take then returns null and is skipped.
        if (QPlainTextEdit* e = table->take(code)) e->deleteLater();
    }
}

// --- building -----------------------------------------------------------------------------------

void GlossaryDialog::_build() {
    auto& l10n = L10nService::instance();
    _loading->hide();
    // Has to exist before _titleBar and _footer are called, since both use it as the parent of
    // what they create.
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("glossaryContent"));
    _content->setStyleSheet(QStringLiteral("QPushButton[chip=\"true\"] { border: 1px solid %1; border-radius: 12px; padding: 4px 12px; }"
                                           "QPushButton[chip=\"true\"]:checked { background: %1; color: white; }")
                                .arg(palette::kBrand.name()));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    column->addWidget(_titleBar());

    _tabBar = new QTabBar(_content);
    _tabBar->setObjectName(QStringLiteral("glossaryTabs"));
    _tabBar->setExpanding(false);
    _tabBar->setUsesScrollButtons(true);
    column->addWidget(_tabBar);

    // Between the title and the footer the settings scroll when the page is shorter than they need.
    auto* scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("glossaryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(6);

    // Full glossary cache.
    auto* cacheRow = new QHBoxLayout;
    auto* cacheText = new QVBoxLayout;
    auto* cacheTitle = new QLabel(l10n.tr(QStringLiteral("glossaryFullCacheTitle")), _content);
    QFont bf = cacheTitle->font();
    bf.setBold(true);
    cacheTitle->setFont(bf);
    cacheText->addWidget(cacheTitle);
    cacheText->addWidget(smallLabel(l10n.tr(QStringLiteral("glossaryFullCacheSub")), _content, 12, QStringLiteral("#666")));
    auto* warn = smallLabel(l10n.tr(QStringLiteral("glossaryFullCacheWarn")), _content, 12, palette::kFieldError.name());
    QFont wf = warn->font();
    wf.setBold(true);
    warn->setFont(wf);
    cacheText->addWidget(warn);
    cacheRow->addLayout(cacheText, 1);
    _fullCache = new SettingsSwitch(_content);
    _fullCache->setObjectName(QStringLiteral("glossaryFullCache"));
    // The click flips the stored value. The position of the switch is set by _refresh from that
    // same value.
    connect(_fullCache, &SettingsSwitch::clicked, this,
            [] { appSettings().setFullGlossaryCache(!appSettings().fullGlossaryCache()); });
    cacheRow->addWidget(_fullCache);
    bodyColumn->addLayout(cacheRow);

    // AI batch size.
    auto* batchRow = new QHBoxLayout;
    auto* batchText = new QVBoxLayout;
    auto* batchTitle = new QLabel(l10n.tr(QStringLiteral("aiBatchTitle")), _content);
    batchTitle->setFont(bf);
    batchText->addWidget(batchTitle);
    batchText->addWidget(smallLabel(l10n.tr(QStringLiteral("aiBatchSub")), _content, 12, QStringLiteral("#666")));
    batchRow->addLayout(batchText, 1);
    _batch = new QButtonGroup(_content);
    _batch->setExclusive(true);
    // The button ids are the batch sizes themselves, so idClicked can hand its number straight to
    // the setting and _refresh can find the button by the stored count.
    for (int n : {1, 3}) {
        auto* seg = new QPushButton(l10n.tr(n == 1 ? QStringLiteral("aiBatch1") : QStringLiteral("aiBatch3")), _content);
        seg->setObjectName(QStringLiteral("glossaryBatch%1").arg(n));
        seg->setCheckable(true);
        seg->setProperty("chip", true);
        _batch->addButton(seg, n);
        batchRow->addWidget(seg);
    }
    connect(_batch, &QButtonGroup::idClicked, this, [](int n) { appSettings().setAiBatchCellCount(n); });
    bodyColumn->addLayout(batchRow);

    _stack = new QStackedWidget(_content);
    bodyColumn->addWidget(_stack, 1);
    scroll->setWidget(body);
    // The page's own background shows through, as before the settings scrolled.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(_footer());
    layout()->addWidget(_content);

    connect(_tabBar, &QTabBar::currentChanged, this, &GlossaryDialog::_showTab);
    // The first tab is that of the interface language, or tab 0 when that language is not among
    // the enabled ones. With en, ko, ja enabled and a Korean interface, initial becomes 1.
    const QList<GlossaryLang> langs = _langs();
    int initial = 0;
    for (int i = 0; i < langs.size(); ++i) {
        if (langs[i].code == l10n.uiLanguage()) initial = i;
    }
    // _stack and the currentChanged connection are in place by now. This call also builds the
    // first page, so the _refresh after it has chips, cards and strips to paint.
    _rebuildTabController(initial);
    _refresh();
}

QToolButton* GlossaryDialog::_iconToolButton(const QColor& colour, const QString& icon, std::function<void()> action,
                                             const QString& tooltip, const QString& name) {
    auto* b = new QToolButton(_content);
    b->setObjectName(name);
    b->setText(icon);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; padding: 2px 6px; }").arg(colour.name()));
    connect(b, &QToolButton::clicked, this, [action] { action(); });
    // Kept by object name for titleButton, so the names have to stay distinct.
    _titleButtons.insert(name, b);
    return b;
}

QToolButton* GlossaryDialog::titleButton(const QString& name) const {
    // An unknown name, or a call before _build, gives null.
    return _titleButtons.value(name);
}

QWidget* GlossaryDialog::_titleBar() {
    auto& l10n = L10nService::instance();
    auto* bar = new QWidget(_content);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QStringLiteral("📚"), bar);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(l10n.tr(QStringLiteral("glossaryTitle")), bar);
    title->setObjectName(QStringLiteral("glossaryTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    texts->addWidget(title);
    auto* subtitle = new ElidedLabel(l10n.tr(QStringLiteral("glossarySubtitle")), 1, bar);
    subtitle->setStyleSheet(QStringLiteral("color: #666;"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    const QColor ink = palette::kBrand;
    row->addWidget(_iconToolButton(ink, QStringLiteral("⊕"), [this] { (void)_handleAddLang(); },
                                   l10n.tr(QStringLiteral("glossaryAddLang")), QStringLiteral("glossaryAddLangButton")));
    row->addWidget(_iconToolButton(ink, QStringLiteral("⬆"), [this] { (void)_handleImportClick(); },
                                   l10n.tr(QStringLiteral("glossaryImport")), QStringLiteral("glossaryImportButton")));
    row->addWidget(_iconToolButton(ink, QStringLiteral("⬇"), [this] { (void)_handleExportClick(); },
                                   l10n.tr(QStringLiteral("glossaryExport")), QStringLiteral("glossaryExportButton")));
    // Kept in a member because _handleShareClick takes its place on the screen as the origin of
    // the share sheet.
    _shareButton = _iconToolButton(ink, QStringLiteral("⇪"), [this] { (void)_handleShareClick(); },
                                   l10n.tr(QStringLiteral("glossaryShare")), QStringLiteral("glossaryShareButton"));
    row->addWidget(_shareButton);
    row->addWidget(_iconToolButton(QColor(0x55, 0x55, 0x55), QStringLiteral("✕"),
                                   [this] {
                                       if (_onClose) _onClose();
                                   },
                                   l10n.tr(QStringLiteral("commonClose")), QStringLiteral("glossaryCloseButton")));
    return bar;
}

QWidget* GlossaryDialog::_footer() {
    auto& l10n = L10nService::instance();
    auto* bar = new QWidget(_content);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("ⓘ"), bar));
    auto* note = new ElidedLabel(l10n.tr(QStringLiteral("aiSettingsSaveToApply")), 1, bar);
    note->setStyleSheet(QStringLiteral("color: #666;"));
    row->addWidget(note, 1);
    auto* close = new QPushButton(l10n.tr(QStringLiteral("commonClose")), bar);
    close->setObjectName(QStringLiteral("glossaryFooterClose"));
    close->setFlat(true);
    // Closing this way stores nothing: the card texts reach the settings through _saveAll alone.
    // The switches and chips have already written their changes.
    connect(close, &QPushButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    row->addWidget(close);
    auto* save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), l10n.tr(QStringLiteral("commonSave")), bar);
    save->setObjectName(QStringLiteral("glossarySave"));
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 16px; border-radius: 6px; }")
                            .arg(palette::kBrand.name()));
    connect(save, &QPushButton::clicked, this, &GlossaryDialog::_saveAll);
    row->addWidget(save);
    return bar;
}

// Brings the tabs in line with the enabled languages. Pages of languages that stay are kept with
// their editors and edits; the others are deleted, and the QPointers to their cards, strips and
// rows turn null.
void GlossaryDialog::_rebuildTabController(int index) {
    const QList<GlossaryLang> langs = _langs();
    const int count = int(langs.size());
    // The inner max keeps the upper bound at 0 when there are no languages, because std::clamp
    // needs low <= high. _showTab then returns, as index 0 is outside the empty _tabOrder.
    index = std::clamp(index, 0, std::max(0, count - 1));
    QStringList codes;
    for (const GlossaryLang& lang : langs)
        codes << lang.code;
    // Pages of languages no longer shown go with their tab.
    for (const QString& code : _pages.keys()) {
        if (!codes.contains(code)) {
            QWidget* page = _pages.take(code);
            _stack->removeWidget(page);
            page->deleteLater();
        }
    }
    // Removing and adding tabs changes the current index several times. With the signals blocked
    // _showTab does not run on a half-filled bar, and so it has to be called by hand at the end.
    const QSignalBlocker block(_tabBar);
    while (_tabBar->count() > 0)
        _tabBar->removeTab(0);
    // _tabOrder translates a tab index into a code for _showTab, so it must be replaced before
    // that call and keep the same order as the tabs added below.
    _tabOrder = codes;
    for (const GlossaryLang& lang : langs)
        _tabBar->addTab(lang.flag + QLatin1Char(' ') + lang.nativeName);
    _tabBar->setCurrentIndex(index);
    _showTab(index);
}

QStringList GlossaryDialog::tabCodes() const {
    return _tabOrder;
}

int GlossaryDialog::currentTab() const {
    // -1 stands for the time before _build, when there is no tab bar.
    return _tabBar ? _tabBar->currentIndex() : -1;
}

void GlossaryDialog::selectTab(int index) {
    // The page follows through currentChanged, so choosing the tab that is already current does
    // nothing.
    if (_tabBar) _tabBar->setCurrentIndex(index);
}

void GlossaryDialog::_showTab(int index) {
    if (index < 0 || index >= _tabOrder.size()) return;
    const QString code = _tabOrder[index];
    QWidget* page = _pages.value(code);
    // Pages are built on first showing and then kept in _pages. The new editors also need the
    // glossary font, which an earlier _applyFont may have set before these editors existed.
    if (!page) {
        page = _glossaryPair(_langOf(code));
        _pages.insert(code, page);
        _stack->addWidget(page);
        _applyFont();
    }
    _stack->setCurrentWidget(page);
}

QWidget* GlossaryDialog::_glossaryPair(const GlossaryLang& lang) {
    auto& l10n = L10nService::instance();
    // Must come before the body and the strips, which read the editors out of the tables with
    // value() and would get null for a missing one.
    _ensureCtls(lang.code);
    auto* page = new QWidget(_stack);
    page->setObjectName(QStringLiteral("glossaryPage-") + lang.code);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(_glossaryPairBody(lang), 1);
    for (const auto& [icon, key] : {std::pair{"👤", "aiHonorificMoved"}, std::pair{"⇄", "aiReplaceMoved"}}) {
        auto* notice = smallLabel(QString::fromUtf8(icon) + QStringLiteral("  ") + l10n.tr(QString::fromLatin1(key)), page, 12);
        notice->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px 8px;").arg(palette::kBrandWash.name()));
        column->addWidget(notice);
    }
    // The honorific strip works on two editors, terms and rule. The replacement strip has a single
    // one and gets null in the other's place.
    auto* honor = new GlossaryStrip(GlossaryStrip::Kind::honorific, lang.code, lang.nativeName,
                                    _honorTermsCtls.value(lang.code), _honorRuleCtls.value(lang.code), page);
    auto* replace = new GlossaryStrip(GlossaryStrip::Kind::replace, lang.code, lang.nativeName,
                                      _replaceCtls.value(lang.code), nullptr, page);
    _strips << honor << replace;
    column->addWidget(honor);
    column->addWidget(replace);
    return page;
}

GlossaryCard* GlossaryDialog::_card(const QString& code, const QString& slotKey, const QString& title,
                                    const QString& help, const QString& icon, QPlainTextEdit* editor,
                                    std::optional<int> box, const QColor& accent) {
    GlossaryCardParams p;
    p.accent = accent;
    p.background = QColor(Qt::white);
    p.editor = editor;
    p.help = help;
    p.icon = icon;
    p.slotKey = slotKey;
    p.lang = code;
    p.title = title;
    p.box = box;
    // Made without a parent; the layout that the caller adds it to gives it one. The card is
    // passed along with the menu value because one handler serves all cards and needs its language
    // and slot.
    auto* card = new GlossaryCard(p);
    connect(card, &GlossaryCard::menuChosen, this, [this, card](const QString& value) { _onCardMenu(card, value); });
    _cards << card;
    return card;
}

QWidget* GlossaryDialog::_glossaryPairBody(const GlossaryLang& lang) {
    // Korean has a page of its own with box cards and a preset bar, so the stage chips, the remove
    // button and the "refine" card below are left out for it.
    if (lang.code == QLatin1String("ko")) return _koreanBody();
    auto& l10n = L10nService::instance();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_glossaryToggleRow(lang.code));
    if (!_isLocked(lang.code)) {
        auto* remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), l10n.tr(QStringLiteral("glossaryRemoveLang")), body);
        remove->setObjectName(QStringLiteral("glossaryRemoveLang"));
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kFieldError.name()));
        const QString code = lang.code;
        connect(remove, &QPushButton::clicked, this, [this, code] { (void)_handleRemoveLang(code); });
        column->addWidget(remove, 0, Qt::AlignRight);
    }
    // Starts in the direction that fits the present width and joins _foldingRows, so that
    // resizeEvent can turn it later. A page first opened in a narrow window thus begins stacked.
    auto* cards = new QBoxLayout(_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _foldingRows << cards;
    cards->addWidget(_card(lang.code, QStringLiteral("tavir"), l10n.tr(QStringLiteral("glossaryTavirTitle")),
                           l10n.tr(QStringLiteral("glossaryTavirHelp")), QStringLiteral("📖"),
                           _tavirCtls.value(lang.code), std::nullopt, palette::kBrand),
                     1);
    cards->addWidget(_card(lang.code, QStringLiteral("refine"), l10n.tr(QStringLiteral("glossaryRefineTitle")),
                           l10n.tr(QStringLiteral("glossaryRefineHelp")), QStringLiteral("✨"),
                           _refineCtls.value(lang.code), std::nullopt, QColor(0x6A, 0x1B, 0x9A)),
                     1);
    column->addLayout(cards, 1);
    return body;
}

QWidget* GlossaryDialog::_glossaryToggleRow(const QString& code) {
    auto& l10n = L10nService::instance();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("glossaryToggleRow"));
    // The chips wrap when the row runs out of width; narrow, the proof button goes below them.
    auto* layout = new QBoxLayout(_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, row);
    _foldingRows << layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(l10n.tr(QStringLiteral("glossaryAiAllStages")), row));
    auto* chips = new QWidget(row);
    // The chips take the row's own spacing, or 6 pixels when the layout reports a negative one.
    auto* flow = new FlowLayout(chips, layout->spacing() >= 0 ? layout->spacing() : 6, 6);
    static const std::pair<const char*, const char*> stages[] = {{"translate", "glossaryAiTranslate"},
                                                                 {"refine", "glossaryAiRefine"},
                                                                 {"termmap", "glossaryAiTermmap"},
                                                                 {"analysis", "glossaryAiAnalysis"}};
    for (const auto& [stage, key] : stages) {
        auto* chip = new QPushButton(l10n.tr(QString::fromLatin1(key)), chips);
        const QString stageKey = QString::fromLatin1(stage);
        chip->setObjectName(QStringLiteral("glossaryChip-") + stageKey);
        chip->setCheckable(true);
        chip->setProperty("chip", true);
        chip->setProperty("stage", stageKey);
        // Flips the stored flag of this stage and language. The lambda keeps its own copies of
        // both keys, since the lang argument belongs to the caller and stageKey to the loop.
        connect(chip, &QPushButton::clicked, this, [stageKey, code] {
            auto& s = appSettings();
            s.setGlossaryTypeEnabledFor(stageKey, code, !s.glossaryTypeEnabledFor(stageKey, code));
        });
        flow->addWidget(chip);
    }
    layout->addWidget(chips, 1);
    auto* proof = new QPushButton(QStringLiteral("☑ ") + _advancedProofLabel(l10n.uiLanguage()), row);
    proof->setObjectName(QStringLiteral("glossaryAdvancedProof"));
    connect(proof, &QPushButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    layout->addWidget(proof, 0, Qt::AlignRight);
    // _refresh reads this code together with each chip's "stage" property to find the flag a chip
    // stands for.
    row->setProperty("lang", code);
    _chipRows << row;
    return row;
}

QWidget* GlossaryDialog::_koPolishPresetBar() {
    auto& l10n = L10nService::instance();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("glossaryKoPresetBar"));
    auto* flow = new FlowLayout(bar, 8, 6);
    auto* label = new QLabel(l10n.tr(QStringLiteral("glossaryKoPresetLabel")), bar);
    QFont bf = label->font();
    bf.setBold(true);
    label->setFont(bf);
    flow->addWidget(label);
    for (const auto& [preset, key] : {std::pair{"basic", "glossaryKoPresetBasic"}, std::pair{"pure", "glossaryKoPresetPure"},
                                      std::pair{"custom", "glossaryKoPresetCustom"}}) {
        const QString name = QString::fromLatin1(preset);
        auto* chip = new QPushButton(l10n.tr(QString::fromLatin1(key)), bar);
        chip->setObjectName(QStringLiteral("glossaryKoPreset-") + name);
        chip->setCheckable(true);
        chip->setProperty("chip", true);
        // "custom" has no set of values to apply. Qt has already toggled the clicked chip, so
        // _refresh follows to set the chips from the stored preset: clicking "custom" while
        // "basic" is stored leaves "basic" checked.
        connect(chip, &QPushButton::clicked, this, [this, name] {
            if (name != QLatin1String("custom")) appSettings().applyKoPolishPreset(name);
            _refresh();
        });
        flow->addWidget(chip);
    }
    flow->addWidget(smallLabel(l10n.tr(QStringLiteral("glossaryKoPresetHint1")), bar, 11, QStringLiteral("#777")));
    flow->addWidget(smallLabel(l10n.tr(QStringLiteral("glossaryKoPresetHint2")), bar, 11, QStringLiteral("#777")));
    _presetBars << bar;
    return bar;
}

QWidget* GlossaryDialog::_koreanBody() {
    auto& l10n = L10nService::instance();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("glossaryKoreanBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(_koPolishPresetBar());
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* flow = new FlowLayout(holder, 10, 10);
    for (const BoxCardSpec& spec : boxCards()) {
        const QString slot = QString::fromLatin1(spec.slot);
        // Box 1 shares the Korean "tavir" editor, which _saveAll therefore stores with the
        // languages and not with the boxes.
        QPlainTextEdit* editor = spec.box == 1 ? _tavirCtls.value(QStringLiteral("ko")) : boxEditor(spec.box);
        const QString title = spec.box == 1 ? QStringLiteral("① ") + l10n.tr(QString::fromLatin1(spec.title))
                                            : l10n.tr(QString::fromLatin1(spec.title));
        GlossaryCard* card = _card(QStringLiteral("ko"), slot, title, l10n.tr(QString::fromLatin1(spec.help)), QString(),
                                   editor, spec.box, spec.accent);
        // The fixed size lets FlowLayout place as many cards in a row as fit. Horizontal scrolling
        // is off, so a narrower window means more rows and a longer vertical scroll.
        card->setFixedSize(240, 440);
        flow->addWidget(card);
    }
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return body;
}

// --- refresh ------------------------------------------------------------------------------------

void GlossaryDialog::_refresh() {
    // Settings can change before the page is built, when _fullCache and _batch are not there yet.
    if (!_ready || !_content) return;
    auto& s = appSettings();
    _fullCache->setChecked(s.fullGlossaryCache());
    // button() returns null when the stored count is neither 1 nor 3, and the segments then stay
    // as they are.
    if (QAbstractButton* seg = _batch->button(s.aiBatchCellCount())) seg->setChecked(true);
    // This list and the ones below are not pruned when a page goes. Their QPointers turn null, so
    // each loop tests them.
    for (const QPointer<QWidget>& row : std::as_const(_chipRows)) {
        if (!row) continue;
        const QString code = row->property("lang").toString();
        for (auto* chip : row->findChildren<QPushButton*>()) {
            const QString stage = chip->property("stage").toString();
            // The search also finds the proof button in the same row. It has no "stage" property,
            // and the empty string leaves it out.
            if (!stage.isEmpty()) chip->setChecked(s.glossaryTypeEnabledFor(stage, code));
        }
    }
    const QString preset = s.koPolishPreset();
    for (const QPointer<QWidget>& bar : std::as_const(_presetBars)) {
        if (!bar) continue;
        for (auto* chip : bar->findChildren<QPushButton*>()) {
            // Compares the whole object name, so exactly the chip of the stored preset is checked
            // and bold, and a stored name that has no chip leaves all of them off.
            const bool on = chip->objectName() == QStringLiteral("glossaryKoPreset-") + preset;
            chip->setChecked(on);
            QFont f = chip->font();
            f.setBold(on);
            chip->setFont(f);
        }
    }
    for (const QPointer<GlossaryCard>& card : std::as_const(_cards)) {
        if (card) card->refresh();
    }
    for (const QPointer<GlossaryStrip>& strip : std::as_const(_strips)) {
        if (strip) strip->refresh();
    }
    _applyFont();
}

void GlossaryDialog::_applyFont() {
    const double size = appSettings().glossaryFontSize();
    auto apply = [size](QPlainTextEdit* e) {
        if (!e) return;
        QFont f = e->font();
        // Setting a font lays the whole text out again, which is slow for a long glossary.
        // _refresh comes here after every settings change, so an unchanged size has to cost
        // nothing.
        if (f.pointSizeF() == size) return;
        f.setPointSizeF(size);
        e->setFont(f);
    };
    for (auto* table : {&_tavirCtls, &_refineCtls}) {
        for (QPlainTextEdit* e : std::as_const(*table))
            apply(e);
    }
    // Covers the box editors, which are not in the two tables. The strips' editors are not touched
    // here.
    for (int box = 3; box <= 8; ++box)
        apply(boxEditor(box));
}

void GlossaryDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool narrow = width() < kNarrowBelow;
    // The layouts are turned only when the width crosses kNarrowBelow, not at each step of a drag.
    // Rows whose page has been deleted are null and skipped.
    if (narrow == _narrow) return;
    _narrow = narrow;
    for (const QPointer<QBoxLayout>& row : std::as_const(_foldingRows))
        if (row) row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool GlossaryDialog::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            // The size at the start of the pinch is the base for all its steps. The setter stores
            // each result, and the settings' changed signal brings it to the editors through
            // _refresh.
            _pinchBase = appSettings().glossaryFontSize();
            _pinchScale = 1.0;
            return true;
        case Qt::ZoomNativeGesture:
            // A zoom step can come without a begin event, or after the end has cleared the base,
            // so the pinch then starts from the size stored now.
            if (!_pinchBase) {
                _pinchBase = appSettings().glossaryFontSize();
                _pinchScale = 1.0;
            }
            // Qt reports each step of the pinch as a change of the scale.
            _pinchScale *= 1.0 + g->value();
            // Each step works from the base and the whole scale, not from the size stored a step
            // ago. With base 12 and two steps of 0.1 the scale is 1.1 and then 1.21, so the sizes
            // are 13.2 and 14.52.
            appSettings().setGlossaryFontSize(*_pinchBase * _pinchScale);
            return true;
        case Qt::EndNativeGesture:
            _pinchBase.reset();
            return true;
        default: break;
        }
    }
    return QWidget::event(e);
}

// --- save ---------------------------------------------------------------------------------------

void GlossaryDialog::_saveAll() {
    // The application owns the job, not this dialog, because _onClose below may destroy the dialog
    // before the texts are written.
    auto* job = new PendingSave(qApp);
    for (const GlossaryLang& lang : _langs()) {
        // The texts are copied now, while the editors exist. Languages that were disabled are not
        // in _langs and are not written.
        if (QPlainTextEdit* e = _tavirCtls.value(lang.code)) job->tavir.append({lang.code, BatchedPlainText::text(e)});
        if (QPlainTextEdit* e = _refineCtls.value(lang.code)) job->refine.append({lang.code, BatchedPlainText::text(e)});
    }
    // Box 8 is stored with the others although it has no row in boxCards.
    for (int box = 3; box <= 8; ++box)
        job->boxes.append({box, boxEditor(box)->toPlainText()});
    // The surface is looked up while the dialog is still in its window; after closing there would
    // be no way from the dialog to it.
    job->surface = SnackBarHost::surfaceFor(this);
    job->savedText = L10nService::instance().tr(QStringLiteral("glossarySaved"));
    // From here on only the job and local variables are used, as this object may be gone. The
    // texts are written kSaveDelayMs later, which lets the page close first.
    if (_onClose) _onClose();
    QPointer<PendingSave> guard(job);
    // The job is the timer's context, so a job deleted after an early flush gets no call. If it
    // was flushed but not yet deleted, run returns at its _done test.
    QTimer::singleShot(kSaveDelayMs, job, [guard] {
        if (guard) guard->run();
    });
}

bool GlossaryDialog::hasPendingSaves() {
    const QList<PendingSave*>& jobs = PendingSave::all();
    // Tests done() rather than the length of the list, because a finished job stays listed until
    // its deferred deletion.
    return std::any_of(jobs.begin(), jobs.end(), [](const PendingSave* job) { return !job->done(); });
}

void GlossaryDialog::flushPendingSaves() {
    // Works on a copy of the list: writing settings runs handlers that may add or delete jobs, and
    // that must not disturb the loop. Jobs that have already run are passed over by their own
    // _done test.
    const QList<PendingSave*> jobs = PendingSave::all();
    for (PendingSave* job : jobs)
        job->run();
}

// --- languages ----------------------------------------------------------------------------------

QCoro::Task<> GlossaryDialog::_handleAddLang() {
    StillShownGuard shown(this);
    try {
        auto& l10n = L10nService::instance();
        QStringList candidates = l10n.availableLocaleCodes();
        // When the language service offers no codes, the built-in locale table supplies them.
        if (candidates.isEmpty()) {
            for (const LocaleInfo& row : kLocaleByCode())
                candidates << row.code;
        }
        const QStringList shownCodes = tabCodes();
        // Languages that already have a tab are left out. If none is left the user gets a message
        // instead of an empty picker.
        candidates.removeIf([&](const QString& c) { return shownCodes.contains(c); });
        if (candidates.isEmpty()) {
            _showMessage(l10n.tr(QStringLiteral("glossaryAddLangNone")));
            co_return;
        }
        const std::optional<QString> chosen = co_await GlossaryLangPicker::open(this, candidates);
        if (!shown || !chosen) co_return;
        // Enabling comes first, because the rebuild reads the enabled languages. The editors are
        // made before the rebuild, and the last tab is then selected.
        l10n.setEnabled(*chosen, true);
        _ensureCtls(*chosen);
        _rebuildTabController(int(_langs().size()) - 1);
        _applyFont();
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
    }
}

QCoro::Task<> GlossaryDialog::_handleRemoveLang(QString code) {
    StillShownGuard shown(this);
    try {
        auto& l10n = L10nService::instance();
        const QString text = l10n.t(QStringLiteral("glossaryRemoveLangConfirm"), {{QStringLiteral("lang"), localeNativeName(code)}});
        const bool yes = co_await GlossaryPrompts::confirm(this, QString(), text, l10n.tr(QStringLiteral("commonDelete")), true);
        if (!shown || !yes) co_return;
        // The index is taken while _tabOrder still holds the language. The tab to its left is
        // selected afterwards: removing tab 2 selects tab 1, and removing tab 0, or a code that is
        // not found, selects tab 0.
        const int i = int(tabCodes().indexOf(code));
        // The language has to be disabled before the rebuild, which would otherwise find it still
        // enabled and keep its page and tab.
        l10n.setEnabled(code, false);
        _removeEditors(code);
        _rebuildTabController(i <= 0 ? 0 : i - 1);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
    }
}

// --- cards --------------------------------------------------------------------------------------

void GlossaryDialog::_onCardMenu(GlossaryCard* card, const QString& value) {
    // Sends the menu value to its handler. The coroutines take their strings by value, so they
    // keep them while a prompt is open even if the card is deleted. "save" stores both texts of
    // the language, while "clear" drops the default of this card's slot alone.
    const GlossaryCardParams& p = card->params();
    if (value == QLatin1String("save")) {
        (void)_saveAsDbDefault(p.lang);
    } else if (value == QLatin1String("restore")) {
        // Boxes from 3 up have built-in texts of their own. Box 1 carries the slot "tavir", so it
        // goes past this test and the "refine" test to _resetTavir.
        if (p.box && *p.box >= 3) {
            _resetBox(*p.box);
        } else if (p.slotKey == QLatin1String("refine")) {
            (void)_resetRefine(p.lang);
        } else {
            (void)_resetTavir(p.lang);
        }
    } else if (value == QLatin1String("preset_save")) {
        (void)_savePreset(p.lang, p.slotKey, BatchedPlainText::text(p.editor));
    } else if (value == QLatin1String("preset_load")) {
        (void)_loadPreset(p.lang, p.slotKey, p.editor);
    } else if (value == QLatin1String("clear")) {
        (void)_clearDbDefault(p.lang, p.slotKey);
    }
}

void GlossaryDialog::_resetBox(int box) {
    QPlainTextEdit* editor = boxEditor(box);
    // Built-in texts are used for boxes 3 to 7; other numbers are ignored. No question is asked,
    // and the change stays in the editor until Save.
    if (!editor || box < 3 || box > 7) return;
    editor->setPlainText(AppSettings::defaultKoBoxText(box));
}

QCoro::Task<QString> GlossaryDialog::_defaultTavirFor(QString code) {
    // A default saved for the active workspace wins over the built-in text. With no workspace
    // active, or none saved for this language, the built-in one is returned.
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspaceId();
    if (ws) {
        if (const auto stored = appSettings().customDefaultForWorkspace(*ws, QStringLiteral("tavir"), code)) co_return *stored;
    }
    co_return AppSettings::builtinTavirDefaultFor(code);
}

QCoro::Task<QString> GlossaryDialog::_defaultRefineFor(QString code) {
    // The same order as for "tavir": the workspace's saved "refine" default first, then the
    // built-in text.
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspaceId();
    if (ws) {
        if (const auto stored = appSettings().customDefaultForWorkspace(*ws, QStringLiteral("refine"), code)) co_return *stored;
    }
    co_return AppSettings::defaultRefineGlossaryFor(code);
}

QCoro::Task<> GlossaryDialog::_resetTavir(QString code) {
    StillShownGuard shown(this);
    auto& l10n = L10nService::instance();
    // The question is put in the language of the glossary, while the title and button of the
    // prompt use the interface language.
    const QString message =
        l10n.tFor(code, QStringLiteral("aiSettingsResetTavirConfirm"), {{QStringLiteral("lang"), localeNativeName(code)}});
    const bool yes = co_await GlossaryPrompts::confirm(this, l10n.tr(QStringLiteral("aiSettingsResetTitle")), message,
                                                       l10n.tr(QStringLiteral("aiSettingsResetButton")), false);
    if (!shown || !yes) co_return;
    const QString text = co_await _defaultTavirFor(code);
    if (!shown) co_return;
    // The language may have been removed while the prompt was open. This makes its editor again if
    // need be, so the lookup below does not give null.
    _ensureCtls(code);
    BatchedPlainText::set(_tavirCtls.value(code), text);
}

QCoro::Task<> GlossaryDialog::_resetRefine(QString code) {
    StillShownGuard shown(this);
    auto& l10n = L10nService::instance();
    const QString message =
        l10n.tFor(code, QStringLiteral("aiSettingsResetRefineConfirm"), {{QStringLiteral("lang"), localeNativeName(code)}});
    const bool yes = co_await GlossaryPrompts::confirm(this, l10n.tr(QStringLiteral("aiSettingsResetTitle")), message,
                                                       l10n.tr(QStringLiteral("aiSettingsResetButton")), false);
    if (!shown || !yes) co_return;
    // Fetched after the answer, so it uses the workspace that is active then. Only the editor
    // changes; the settings keep the old text until Save.
    const QString text = co_await _defaultRefineFor(code);
    if (!shown) co_return;
    _ensureCtls(code);
    BatchedPlainText::set(_refineCtls.value(code), text);
}

QCoro::Task<> GlossaryDialog::_saveAsDbDefault(QString code) {
    StillShownGuard shown(this);
    auto& l10n = L10nService::instance();
    // Read before the question, so the default goes to the workspace that was active at the click
    // even if another one is opened while the prompt is up.
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspaceId();
    if (!ws) {
        _showMessage(l10n.tr(QStringLiteral("glossaryNoActiveDb")));
        co_return;
    }
    const QString body = l10n.t(QStringLiteral("glossarySaveDefaultBody"), {{QStringLiteral("lang"), localeNativeName(code)}});
    const bool yes = co_await GlossaryPrompts::confirm(this, l10n.tr(QStringLiteral("glossarySaveDefaultTitle")), body,
                                                       l10n.tr(QStringLiteral("commonSave")), false);
    if (!shown || !yes) co_return;
    _ensureCtls(code);
    // The texts come from the editors as they stand after the answer, so edits not yet saved
    // become part of the default. Both slots are written, whichever card the menu belonged to.
    appSettings().saveCustomDefaultForWorkspace(*ws, QStringLiteral("tavir"), code, BatchedPlainText::text(_tavirCtls.value(code)));
    appSettings().saveCustomDefaultForWorkspace(*ws, QStringLiteral("refine"), code, BatchedPlainText::text(_refineCtls.value(code)));
    if (shown) _showMessage(l10n.tr(QStringLiteral("glossarySaveDefaultOk")));
}

QCoro::Task<> GlossaryDialog::_clearDbDefault(QString code, QString slotKey) {
    StillShownGuard shown(this);
    auto& l10n = L10nService::instance();
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspaceId();
    if (!ws) co_return;
    // Tested before the question, so nobody is asked to confirm the removal of a default that does
    // not exist.
    if (!appSettings().hasCustomDefaultForWorkspace(*ws, slotKey, code)) {
        _showMessage(l10n.tr(QStringLiteral("glossaryClearDefaultNone")));
        co_return;
    }
    const bool yes = co_await GlossaryPrompts::confirm(this, l10n.tr(QStringLiteral("glossaryClearDefaultTitle")),
                                                       l10n.tr(QStringLiteral("glossaryClearDefaultBody")),
                                                       l10n.tr(QStringLiteral("glossaryDefaultClear")), true);
    if (!shown || !yes) co_return;
    appSettings().clearCustomDefaultForWorkspace(*ws, slotKey, code);
    _showMessage(l10n.tr(QStringLiteral("glossaryClearDefaultOk")));
}

QCoro::Task<> GlossaryDialog::_savePreset(QString code, QString slotKey, QString text) {
    StillShownGuard shown(this);
    auto& l10n = L10nService::instance();
    const std::optional<QString> name =
        co_await GlossaryPrompts::askName(this, l10n.tr(QStringLiteral("glossaryPresetSave")), l10n.tr(QStringLiteral("glossaryPresetName")),
                                          l10n.tr(QStringLiteral("glossaryPresetNameHint")));
    // A name of nothing but spaces counts as a cancel. The text to store was copied when the menu
    // was used, so what is typed while the prompt is open does not get into the preset.
    if (!shown || !name || name->trimmed().isEmpty()) co_return;
    appSettings().saveBoxPreset(_boxKey(code, slotKey), name->trimmed(), text);
    if (shown) _showMessage(l10n.t(QStringLiteral("glossaryPresetSaved"), {{QStringLiteral("name"), name->trimmed()}}), 2);
}

QCoro::Task<> GlossaryDialog::_loadPreset(QString code, QString slotKey, QPlainTextEdit* editor) {
    StillShownGuard shown(this);
    // The editor can be deleted while the picker is open, for instance when its language is
    // removed, so it is held weakly and tested after the wait.
    QPointer<QPlainTextEdit> target(editor);
    auto& l10n = L10nService::instance();
    const QString key = _boxKey(code, slotKey);
    // A local copy: deleting a preset in the picker changes the settings but not this list, which
    // the loop below still searches.
    const AppSettings::NamedTexts presets = appSettings().boxPresets(key);
    if (!shown) co_return;
    if (presets.isEmpty()) {
        _showMessage(l10n.tr(QStringLiteral("glossaryPresetNone")));
        co_return;
    }
    QStringList names;
    for (const auto& [name, text] : presets)
        names << name;
    // Captures just the key, by value, so it does not depend on the dialog or on this coroutine's
    // variables.
    GlossaryPrompts::DeletePreset onDelete = [key](const QString& name) { appSettings().deleteBoxPreset(key, name); };
    const std::optional<QString> chosen =
        co_await GlossaryPrompts::pickPreset(this, l10n.tr(QStringLiteral("glossaryPresetLoad")), names, onDelete);
    if (!shown || !chosen || !target) co_return;
    for (const auto& [name, text] : presets) {
        if (name != *chosen) continue;
        BatchedPlainText::set(target, text);
        _refresh();
        _showMessage(l10n.t(QStringLiteral("glossaryPresetLoaded"), {{QStringLiteral("name"), name}}), 3);
        co_return;
    }
}

// --- import, export, share ----------------------------------------------------------------------

GlossaryPayload GlossaryDialog::_allPayload() const {
    GlossaryPayload payload;
    for (const GlossaryLang& lang : _langs()) {
        QPlainTextEdit* tavir = _tavirCtls.value(lang.code);
        QPlainTextEdit* refine = _refineCtls.value(lang.code);
        // Takes the texts from the editors, so export and share include edits that are not saved
        // yet. A language without both editors is left out rather than exported as empty.
        if (!tavir || !refine) continue;
        payload.languages.insert(lang.code, GlossarySlots{lang.nativeName, BatchedPlainText::text(tavir), BatchedPlainText::text(refine)});
    }
    return payload;
}

void GlossaryDialog::_showMessage(const QString& text, int seconds) {
    TimedSnackBarOptions options;
    // With seconds at 0 or below the duration stays at the default of TimedSnackBarOptions.
    if (seconds > 0) options.duration = std::chrono::seconds(seconds);
    SnackBarHost::showMessage(this, text, options);
}

void GlossaryDialog::_showIoError(const char* operation, const std::exception& e) {
    const QString what = QString::fromUtf8(e.what());
    // Logged before anything is shown, with the name of the operation, which the message on the
    // screen does not carry.
    GlossaryIoService::logFailure(kDialogTag, QString::fromLatin1(operation), what);
    // Errors of the readers and writers already carry the whole localised message.
    if (dynamic_cast<const StateError*>(&e)) {
        _showMessage(what);
        return;
    }
    _showMessage(L10nService::instance().t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), what}}));
}

QCoro::Task<> GlossaryDialog::_handleExportClick() {
    StillShownGuard shown(this);
    dlog(QStringLiteral("export clicked"));
    const std::optional<GlossaryFormat> format =
        co_await GlossaryFormatPickerDialog::open(this, GlossaryFormatPickerMode::exportFile);
    dlog(QStringLiteral("export picker returned: ") +
         (format ? GlossaryIoService::extensionOf(*format) : QStringLiteral("nothing")));
    if (!format || !shown) co_return;
    try {
        // Collected after the format is chosen, so the file holds the texts as they are at that
        // moment.
        const GlossaryPayload payload = _allPayload();
        dlog(QStringLiteral("export languages=%1").arg(payload.languages.size()));
        const std::optional<QString> path = GlossaryIoService::exportToFile(payload, *format);
        dlog(QStringLiteral("export path: ") + path.value_or(QStringLiteral("none")));
        // No path means that no file was written, and the export ends without a message.
        if (!shown || !path) co_return;
        _showMessage(L10nService::instance().t(QStringLiteral("glossaryExportedTo"), {{QStringLiteral("path"), *path}}));
    } catch (const std::exception& e) {
        if (shown) _showIoError("export", e);
    }
}

QCoro::Task<> GlossaryDialog::_handleImportClick() {
    StillShownGuard shown(this);
    // Every way out says so once, for whoever waits on the import.
    struct Ended {
        // The destructor runs at each co_return below, so no exit needs its own emit. The weak
        // pointer keeps it silent when the dialog has been destroyed in the meantime.
        QPointer<GlossaryDialog> dialog;
        ~Ended() {
            if (dialog) Q_EMIT dialog->importEnded();
        }
    } ended{this};
    dlog(QStringLiteral("import clicked"));
    const std::optional<GlossaryFormat> format =
        co_await GlossaryFormatPickerDialog::open(this, GlossaryFormatPickerMode::importFile);
    dlog(QStringLiteral("import picker returned: ") +
         (format ? GlossaryIoService::extensionOf(*format) : QStringLiteral("nothing")));
    if (!format || !shown) co_return;
    QString path;
    try {
        path = GlossaryIoService::pickImportFile(*format);
    } catch (const std::exception& e) {
        if (shown) _showIoError("import", e);
        co_return;
    }
    if (path.isEmpty() || !shown) co_return;
    // A big file takes seconds to decode: a worker does it while this dialog follows and can stop it.
    auto control = std::make_shared<GlossaryReadControl>();
    L10nService& l10n = L10nService::instance();
    // CSV reading reports in thousandths, so the bar runs to 1000 and a value of 250 means a
    // quarter done. The other formats get a maximum of 0, which Qt shows as a busy bar without a
    // value.
    QPointer<QProgressDialog> progress = showImportProgress(
        this, QStringLiteral("glossaryImportProgress"), l10n.tr(QStringLiteral("glossaryImport")),
        l10n.tr(QStringLiteral("glossaryImportReading")), l10n.tr(QStringLiteral("commonCancel")),
        *format == GlossaryFormat::csv ? 1000 : 0, [control] { control->cancel.store(true); },
        [control](QProgressDialog& bar) {
            // A relaxed load is enough, since the number is only displayed and no other data is
            // read on the strength of it.
            if (bar.maximum() > 0) bar.setValue(control->permille.load(std::memory_order_relaxed));
        });
    auto reading = GlossaryIoService::decodeFileOnWorker(path, *format, control);
    const GlossaryRead read = co_await std::move(reading);
    // Closed before the checks below, so that the bar goes away after a cancel, an error or the
    // end of the dialog as well.
    closeImportProgress(progress);
    if (!shown) co_return;
    if (read.cancelled) {
        _showMessage(L10nService::instance().tr(QStringLiteral("glossaryImportCancelled")));
        co_return;
    }
    if (read.error) {
        // Wrapped in a StateError so that _showIoError shows the text as it is, without putting
        // the general error message around it.
        _showIoError("import", StateError(*read.error));
        co_return;
    }
    const std::optional<GlossaryPayload>& payload = read.payload;
    if (!payload) co_return;
    const std::optional<GlossaryImportMode> mode = co_await GlossaryPrompts::askImportMode(this);
    if (!mode || !shown) co_return;
    // Only languages that are enabled here and have both editors take in texts; others in the file
    // are passed over. The result stays in the editors until Save.
    for (const GlossaryLang& lang : _langs()) {
        if (!payload->languages.contains(lang.code)) continue;
        QPlainTextEdit* tavir = _tavirCtls.value(lang.code);
        QPlainTextEdit* refine = _refineCtls.value(lang.code);
        if (!tavir || !refine) continue;
        // Hides the outer read inside this loop: from here the name means the two texts of one
        // language, not the result of the worker.
        const GlossarySlots read = payload->languages.value(lang.code);
        for (const auto& [editor, text] : {std::pair{tavir, read.tavir}, std::pair{refine, read.refine}}) {
            if (*mode == GlossaryImportMode::overwrite) {
                BatchedPlainText::set(editor, text);
            } else {
                const QString current = BatchedPlainText::text(editor);
                // Appending puts one line break between old and new: "a" and "b" become "a", a
                // break, "b". An empty editor takes the new text alone, so it does not begin with
                // a blank line.
                BatchedPlainText::set(editor, current.isEmpty() ? text : current + QLatin1Char('\n') + text);
            }
        }
    }
    _refresh();
    if (shown) {
        _showMessage(L10nService::instance().t(QStringLiteral("glossaryImportedOkN"),
                                               {{QStringLiteral("count"), QString::number(payload->languages.size())}}));
    }
}

QCoro::Task<> GlossaryDialog::_handleShareClick() {
    StillShownGuard shown(this);
    dlog(QStringLiteral("share clicked"));
    const std::optional<GlossaryFormat> format =
        co_await GlossaryFormatPickerDialog::open(this, GlossaryFormatPickerMode::share);
    dlog(QStringLiteral("share picker returned: ") +
         (format ? GlossaryIoService::extensionOf(*format) : QStringLiteral("nothing")));
    if (!format || !shown) co_return;
    // Stays empty when the button is missing, hidden or without a size. The share then opens at
    // wqmDefaultShareOrigin instead of at a rectangle that means nothing.
    std::optional<QRectF> anchor;
    if (!_shareButton) {
        dlog(QStringLiteral("share button has no context"));
    } else if (!_shareButton->isVisible() || _shareButton->size().isEmpty()) {
        dlog(QStringLiteral("share button has no laid-out box"));
    } else {
        // The share sheet is placed on the screen, so the button's corner is converted from its
        // own coordinates to global ones.
        anchor = QRectF(QPointF(_shareButton->mapToGlobal(QPoint(0, 0))), QSizeF(_shareButton->size()));
        dlog(QStringLiteral("share anchor: %1,%2 %3x%4")
                 .arg(anchor->x())
                 .arg(anchor->y())
                 .arg(anchor->width())
                 .arg(anchor->height()));
    }
    try {
        const QString path = GlossaryIoService::writeShareFile(_allPayload(), *format, shareTempDir());
        ShareOptions options;
        options.origin = anchor ? *anchor : wqmDefaultShareOrigin();
        options.subject = L10nService::instance().tF(QStringLiteral("Glossary — {0}"), {QStringLiteral("Zelvora")});
        std::optional<ShareResult> result;
        // The inner catch keeps just the text, and an empty result marks the failure. The error is
        // thrown again below as a StateError that holds the full message, so _showIoError in the
        // outer catch shows it without wrapping it a second time.
        QString failure;
        try {
            auto share = shareFilesSafe({path}, options);
            result = co_await std::move(share);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!result) {
            // The sheet's own errors name no file: say it was the glossary share that failed.
            throw StateError(L10nService::instance().t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), failure}}));
        }
        dlog(QStringLiteral("share done: status=%1 raw=%2").arg(int(result->status)).arg(result->raw));
    } catch (const std::exception& e) {
        if (shown) _showIoError("share", e);
    }
}

// --- opening ------------------------------------------------------------------------------------

QCoro::Task<QVariant> GlossaryDialog::push(QWidget* from) {
    // Named before the await: g++ 12 destroys a temporary inside co_await twice.
    const PlainScreenPage::Content content = [](std::function<void()> close) -> QWidget* { return new GlossaryDialog(std::move(close)); };
    // The page hands its close function to the factory, and the new dialog keeps it as _onClose.
    // The close buttons and Save therefore end this page, and its result is what the caller
    // awaits.
    auto pushing = PlainScreenPage::pushTitled(from, QStringLiteral("glossaryPage"), L10nService::instance().tr(QStringLiteral("glossaryTitle")), content);
    co_return co_await pushing;
}

} // namespace zelvora
