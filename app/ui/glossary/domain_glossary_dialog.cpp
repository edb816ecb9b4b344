/*
 * Builds the page where glossaries of terms are listed, edited, created from several sources and
 * exchanged with a file or database snapshot. The stored glossaries live in the app settings: a
 * press in the list or a button changes the settings, and their change signal brings control back
 * to _refresh, which rebuilds the rows, labels and editor title. The editor holds one glossary's
 * text, and _current, _dirty and _loadingText tie that text to its stored copy. Pending edits must
 * therefore be saved or deliberately dropped before _current moves to another name. Prompts run as
 * coroutines that test after an await whether the page is still shown before they touch it.
 */
#include "ui/glossary/domain_glossary_dialog.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/glossary/domain_template_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/glossary_db_sync_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/memo_strip_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/domain_ai_generate_dialog.h"
#include "ui/glossary/domain_glossary_prompts.h"
#include "ui/glossary/domain_tree_picker_dialog.h"
#include "ui/glossary/domain_glossary_list.h"
#include "ui/glossary/glossary_prompts.h"
#include "ui/glossary/lexicon_db_card.h"
#include "ui/theme/app_theme.h"
#include "util/locale_table.h"

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

L10nService& dgL10n() { return L10nService::instance(); }
QString dgTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// Names starting with this prefix are writing styles: they get their own sort rank, count as built
// in, and take their shown label from dgStyleTable.
const QString kDgStylePrefix = QStringLiteral("스타일_");
const QColor kDgGold(0xD4, 0xA0, 0x17);

// The key is a plain char pointer to UTF-8 text, so it has to be read with fromUtf8; fromLatin1
// would garble the Korean and no name would match.
struct DgStyleLabels {
    const char* key;
    QHash<QString, QString> byLang;
};

// Built once, on first use. Each row's key is the part of a style name after the prefix and before
// any '@'.
const QList<DgStyleLabels>& dgStyleTable() {
    static const QList<DgStyleLabels> table = [] {
        const auto row = [](const char* key, std::initializer_list<const char*> labels) {
            // Labels are matched to these codes by position alone. A new language needs an entry
            // here and a label at the same place in each row, and a row with more labels than
            // codes would read past the array.
            static const char* langs[] = {"ko", "ja", "zh", "zh_TW", "zh_HK", "en"};
            DgStyleLabels s{key, {}};
            int i = 0;
            for (const char* l : labels)
                s.byLang.insert(QString::fromLatin1(langs[i++]), QString::fromUtf8(l));
            return s;
        };
        return QList<DgStyleLabels>{
            row("간결명료", {"간결명료", "簡潔・明快", "简洁明快", "簡潔明快", "簡潔明快", "Concise & clear"}),
            row("친근한대화체", {"친근한대화체", "親しみやすい会話体", "亲切口语体", "親切口語體", "親切口語體",
                                 "Friendly conversational"}),
            row("격식비즈니스", {"격식비즈니스", "フォーマル・ビジネス", "正式商务", "正式商務", "正式商務", "Formal business"}),
            row("소셜포스트", {"소셜포스트", "ソーシャル投稿", "社交媒体帖", "社群貼文", "社群貼文", "Social post"}),
            row("설득", {"설득", "説得", "说服", "說服", "說服", "Persuasive"}),
        };
    }();
    return table;
}

// Pairs the stored code with the text shown in the language menu: "zh_TW" stays the code and
// becomes the label "ZH-TW". The menu keeps this order.
const QList<QPair<QString, QString>>& dgPairLanguages() {
    static const QList<QPair<QString, QString>> langs = [] {
        QList<QPair<QString, QString>> out;
        for (const char* code : {"en", "ko", "ja", "zh", "zh_TW", "zh_HK", "es", "fr", "de", "ru", "ar", "fa", "th",
                                 "vi", "pt", "it", "hi", "id", "mn"}) {
            const QString c = QString::fromLatin1(code);
            out.append({c, QString(c).replace(QLatin1Char('_'), QLatin1Char('-')).toUpper()});
        }
        return out;
    }();
    return langs;
}

// A registered plugin wins; otherwise one Qt implementation is created on first need and shared.
// The reference stays valid after the call because the fallback is static.
FileDialogPlugin& dgFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// Reads a picked file up to the cap; nothing when it cannot be read or is larger.
std::optional<QByteArray> dgReadCapped(const QString& path, qint64 cap, QString* why = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why) *why = f.errorString();
        return std::nullopt;
    }
    // The size is tested first, so an oversized file is turned down without being read into
    // memory. The message gives the cap in whole megabytes, rounded down by the integer division.
    if (f.size() > cap) {
        if (why) *why = dgL10n().t(QStringLiteral("dgFileTooLarge"), {{QStringLiteral("mb"), cap / (1024 * 1024)}});
        return std::nullopt;
    }
    // One byte more than the cap is asked for. If the file grew after the size test, or its
    // reported size was too small, the extra byte shows it; reading just cap bytes would pass a
    // cut-off text as complete.
    QByteArray bytes = f.read(cap + 1);
    if (bytes.size() > cap) {
        if (why) *why = dgL10n().t(QStringLiteral("dgFileTooLarge"), {{QStringLiteral("mb"), cap / (1024 * 1024)}});
        return std::nullopt;
    }
    return bytes;
}

// Word wrap is on, so long translated hints break into lines instead of forcing the page wider.
QLabel* dgSmallLabel(const QString& text, QWidget* parent, const QString& colour = QStringLiteral("#777")) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// The drag handle between the panes.
class DgPaneHandle : public QWidget {
  public:
    // Receives the horizontal movement since the previous mouse event, not since the press, so the
    // receiver has to add the steps up. May be left empty.
    std::function<void(double)> onDrag;
    explicit DgPaneHandle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("domainPaneHandle"));
        setFixedWidth(10);
        setCursor(Qt::SizeHorCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 0, 1, height()), QColor(0xDD, 0xDD, 0xDD));
    }
    // Global coordinates are needed because the handle itself moves as the panes are resized; a
    // position relative to the handle would shift with it and distort the next step.
    void mousePressEvent(QMouseEvent* e) override { _last = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        const double x = e->globalPosition().x();
        if (onDrag) onDrag(x - _last);
        _last = x;
    }

  private:
    double _last = 0;
};

} // namespace

// --- kinds, order and names ---

int DomainGlossaryDialog::_glossaryCatRank(const QString& name) {
    // The longer prefix "번역_타비르" has to be tested before "번역_", which it also starts with; in the
    // other order those names would get rank 1 instead of 0.
    if (name.startsWith(QStringLiteral("타비르")) || name.startsWith(QStringLiteral("번역_타비르"))) return 0;
    if (name.startsWith(QStringLiteral("번역_"))) return 1;
    if (name.startsWith(kDgStylePrefix)) return 2;
    return 3;
}

// A name is custom when it begins with none of the prefixes below. The test looks at the name
// only, so a user's glossary that is given such a prefix counts as built in.
bool DomainGlossaryDialog::_isCustomGlossary(const QString& name) {
    static const QStringList kBuiltIn = {QStringLiteral("타비르"), QStringLiteral("번역_타비르"), QStringLiteral("번역_"),
                                         kDgStylePrefix, QStringLiteral("윤문_"), QStringLiteral("채팅_")};
    return std::none_of(kBuiltIn.begin(), kBuiltIn.end(), [&](const QString& p) { return name.startsWith(p); });
}

// Orders by rank first. Within rank 3 the stored position decides, and a name without one gets -1
// and comes before those that have one; in the other ranks, and on equal positions, the names are
// compared. With stored positions B=0 and A=1, two rank 3 names come out as B, A.
bool DomainGlossaryDialog::_glossaryCmp(const QString& a, const QString& b, const QHash<QString, qsizetype>& storedOrder) {
    const int ra = _glossaryCatRank(a);
    const int rb = _glossaryCatRank(b);
    if (ra != rb) return ra < rb;
    if (ra == 3) {
        const qsizetype pa = storedOrder.value(a, -1);
        const qsizetype pb = storedOrder.value(b, -1);
        if (pa != pb) return pa < pb;
    }
    return a < b;
}

// Turns a stored name into the text for the screen. A style is looked up by its key in the
// glossary's target language: "스타일_설득@x" with target "ja" gives "説得  ·  Persuasive", and with
// target "en" just "Persuasive". Other names go through the template service.
QString DomainGlossaryDialog::_glossDisplay(const QString& name) {
    if (name.startsWith(kDgStylePrefix)) {
        QString key = name.mid(kDgStylePrefix.size());
        // Whatever follows '@' is cut off for the lookup, but the target language is still asked
        // for with the full stored name.
        if (const qsizetype at = key.indexOf(QLatin1Char('@')); at >= 0) key.truncate(at);
        for (const DgStyleLabels& s : dgStyleTable()) {
            if (key != QString::fromUtf8(s.key)) continue;
            const QString en = s.byLang.value(QStringLiteral("en"));
            // A target language without a label falls back to the English one, and then the two
            // are equal and the text is shown once.
            const QString label = s.byLang.value(appSettings().domainGlossaryTgt(name), en);
            return label == en ? label : label + QStringLiteral("  ·  ") + en;
        }
        // A style that isn't in the table shows its bare key.
        return key;
    }
    return DomainTemplateService::instance().displayName(name, dgL10n().currentCode());
}

QString DomainGlossaryDialog::_langFolderName(const QString& code) {
    static const QHash<QString, QString> kNames = {
        {QStringLiteral("ko"), QStringLiteral("한국어")},       {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("zh"), QStringLiteral("简体中文")},     {QStringLiteral("zh_TW"), QStringLiteral("繁體中文")},
        {QStringLiteral("zh_HK"), QStringLiteral("繁體中文(香港)")}, {QStringLiteral("en"), QStringLiteral("English")}};
    // The fixed names come first and the locale table fills in the rest. The English name is added
    // in brackets only if there is one and it differs, so a language is never shown as the same
    // word twice.
    const QString name = kNames.value(code, localeNativeName(code));
    const QString english = localeEnglishName(code);
    if (!english.isEmpty() && english != name) return name + QLatin1Char('(') + english + QLatin1Char(')');
    return name;
}

// Returns the base itself when it is unused, otherwise the first unused numbered name: with "Law"
// and "Law 2" stored, "Law" gives "Law 3". Nothing is reserved, so the caller should store the
// glossary before asking for another name.
QString DomainGlossaryDialog::_freeName(const QString& base) {
    const AppSettings& s = appSettings();
    if (!s.hasDomainGlossary(base)) return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!s.hasDomainGlossary(candidate)) return candidate;
    }
}

int DomainGlossaryDialog::_countMatches(const QString& haystack, const QString& needle) {
    // Without this test an empty needle would match at the same place again and again, since the
    // search moves on by the needle's length, and the loop would not end.
    if (needle.isEmpty()) return 0;
    const QString h = haystack.toLower();
    const QString n = needle.toLower();
    int count = 0;
    // Searching resumes behind the match just found, so overlapping matches count once: "aa"
    // occurs twice in "aaaa", not three times.
    for (qsizetype at = h.indexOf(n); at >= 0; at = h.indexOf(n, at + n.size()))
        ++count;
    return count;
}

QString DomainGlossaryDialog::_exportFileName(const QString& name) {
    // A merged snapshot may bring any name; the suggestion must stay one component in the folder
    // the save dialog opens on.
    QString safe;
    // Path separators, characters reserved in Windows file names and control characters each
    // become an underscore, so "a/b:c" leads to "a_b_c.txt".
    for (const QChar c : name) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        safe += bad ? QLatin1Char('_') : c;
    }
    safe = safe.trimmed();
    // Leading dots go, so the suggestion is neither a hidden file nor a step up the folder tree:
    // "../x" has become ".._x" by now and ends as "_x".
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    // A name made up of nothing but dots or blanks has nothing left at this point and gets a fixed
    // name.
    if (safe.trimmed().isEmpty()) safe = QStringLiteral("glossary");
    return safe + QStringLiteral(".txt");
}

// A glossary belongs to the list when its target language is the interface language; the source
// language plays no part.
bool DomainGlossaryDialog::_uiLang(const QString& name) const {
    return appSettings().domainGlossaryTgt(name) == dgL10n().currentCode();
}

// Produces the list's lines: one folder header for the interface language, then its glossaries if
// the folder is open. With no glossary in that language there isn't even a header. The header's
// count covers the whole folder, open or closed.
QList<DomainGlossaryDialog::Entry> DomainGlossaryDialog::_folderEntries() {
    const QString ui = dgL10n().currentCode();
    QStringList names;
    for (const QString& n : appSettings().domainGlossaryNames())
        if (_uiLang(n)) names << n;
    // The folder is opened by default once only. Doing it on each call would reopen a folder the
    // user has just closed, because _toggleFolder redraws through here.
    if (!_foldersSeeded) {
        _openFolders.insert(ui);
        _foldersSeeded = true;
    }
    QList<Entry> out;
    if (names.isEmpty()) return out;
    QHash<QString, qsizetype> order;
    // Positions are put in a hash up front so that the comparator doesn't have to search the
    // stored list for each comparison.
    const QStringList stored = appSettings().domainGlossaryNamesInOrder();
    for (qsizetype i = 0; i < stored.size(); ++i)
        order.insert(stored[i], i);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return _glossaryCmp(a, b, order); });
    out.append(Entry{true, ui, int(names.size()), {}});
    if (_openFolders.contains(ui))
        for (const QString& n : names)
            out.append(Entry{false, {}, 0, n});
    return out;
}

// --- life ---

DomainGlossaryDialog::DomainGlossaryDialog(std::optional<QString> initialName, CloseCallback onClose, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("domainGlossaryDialog"));
    dgL10n().ensureLoaded();
    AppSettings& s = appSettings();
    const QString primary = s.activeDomainGlossary();
    // The first choice is the primary active glossary, provided it still exists and targets the
    // interface language. After that comes the first stored glossary in that language, and if
    // there is none the page opens with no selection.
    if (!primary.isEmpty() && s.hasDomainGlossary(primary) && _uiLang(primary)) {
        _current = primary;
    } else {
        for (const QString& n : s.domainGlossaryNames()) {
            if (!_uiLang(n)) continue;
            _current = n;
            break;
        }
    }
    // A requested name overrides that choice whatever its language, so the editor can show a
    // glossary that has no row in the list. An unknown name is ignored.
    if (initialName && s.domainGlossaryNames().contains(*initialName)) _current = *initialName;
    _build();
    // The font goes on before a long text is laid out, not after.
    _applyFont();
    if (_current) _loadEditor(s.domainGlossaryContent(*_current));
    // Connected after the widgets are built and the text is loaded, because _refresh uses the
    // list, the labels and the editor without testing for null.
    connect(&s, &AppSettings::changed, this, &DomainGlossaryDialog::_refresh);
    _refresh();
}

DomainGlossaryDialog::~DomainGlossaryDialog() = default;

// Creates the widgets and their layout but fills in no glossary data; that is left to _refresh and
// _loadEditor. Widgets made here with the dialog as parent move to the scroll body once their
// layout joins its column, so they scroll along.
void DomainGlossaryDialog::_build() {
    // Above the close button everything scrolls when the page is smaller than it needs.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("domainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("🗂"), this));
    auto* heading = new QLabel(dgTr("domainTitle"), this);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    title->addWidget(heading);
    title->addStretch(1);
    title->addWidget(dgSmallLabel(dgTr("domainActiveLabel"), this, QStringLiteral("#555")));
    _activeLabel = new QLabel(this);
    _activeLabel->setObjectName(QStringLiteral("domainActiveList"));
    _activeLabel->setMaximumWidth(280);
    _activeLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kDgGold.name()));
    title->addWidget(_activeLabel);
    column->addLayout(title);
    column->addWidget(dgSmallLabel(dgTr("domainHint"), this));
    column->addWidget(_buttonRow());
    // The card is given two callbacks: one writes pending edits to the settings, the other reloads
    // the editor from the stored text.
    _lexCard = new LexiconDbCard([this] { _saveCurrent(); }, [this] { _lexRefresh(); }, this);
    column->addWidget(_lexCard);

    auto* hint = new QHBoxLayout;
    hint->addWidget(new QLabel(QStringLiteral("💡"), this));
    hint->addWidget(dgSmallLabel(dgTr("domainFeatureHint"), this), 1);
    column->addLayout(hint);

    _panes = new QBoxLayout(QBoxLayout::LeftToRight);
    _panes->setSpacing(0);
    _panes->addWidget(_listPane());
    auto* handle = new DgPaneHandle(this);
    // The step is added to the unrounded _listWidth, so fractions of a pixel aren't lost between
    // mouse events.
    handle->onDrag = [this](double dx) { _setListWidth(_listWidth + dx); };
    _paneHandle = handle;
    _panes->addWidget(handle);
    _panes->addWidget(_editorPane(), 1);
    column->addLayout(_panes, 1);
    scroll->setWidget(body);
    // The page's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(dgTr("commonClose"), this);
    close->setObjectName(QStringLiteral("domainCloseButton"));
    // Edits are stored before the callback, which may take the page down. The callback can be
    // empty, and then the button just saves.
    connect(close, &QPushButton::clicked, this, [this] {
        _saveCurrent();
        if (_onClose) _onClose();
    });
    bottom->addWidget(close);
    outer->addLayout(bottom);
}

void DomainGlossaryDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placePanes();
}

// Switches between panes side by side and, below kStackBelow, the list above the editor. It runs
// on each resize and each step of the handle, so it has to give the same result when repeated.
void DomainGlossaryDialog::_placePanes() {
    const bool stacked = width() < kStackBelow;
    // The button row is rebuilt only when the mode flips, since _layOutButtons throws the old
    // layout away each time.
    if (stacked != _stacked) {
        _stacked = stacked;
        _layOutButtons(stacked);
    }
    _panes->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _paneHandle->setVisible(!stacked);
    if (stacked) {
        _listPaneWidget->setMinimumSize(0, kStackedListHeight);
        // The side-by-side mode fixes the width by setting both minimum and maximum. The maximum
        // has to be lifted again here, or the stacked list would keep its old width.
        _listPaneWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        _listPaneWidget->setMinimumHeight(0);
        _listPaneWidget->setFixedWidth(int(_listWidth));
    }
    // Stacked, the editor gets a minimum height, so the page scrolls instead of squeezing the
    // editor to a few lines.
    _content->setMinimumHeight(stacked ? kStackedEditorHeight : 0);
}

QWidget* DomainGlossaryDialog::_buttonRow() {
    auto* bar = new QWidget(this);
    _buttonBar = bar;
    // Buttons become children of the bar in the order of these calls, and _layOutButtons relies on
    // that order. The translation key is kept as a property so that a button can be told apart
    // whatever the interface language.
    const auto add = [&](const char* key, std::function<void()> action, const QString& style = QString()) {
        auto* b = new QPushButton(dgTr(key), bar);
        b->setObjectName(QStringLiteral("domainAction"));
        b->setProperty("key", QString::fromLatin1(key));
        if (!style.isEmpty()) b->setStyleSheet(style);
        connect(b, &QPushButton::clicked, this, std::move(action));
    };
    add("commonSave", [this] { (void)_save(); },
        QStringLiteral("QPushButton { background: #1565C0; color: white; padding: 5px 12px; border-radius: 6px; }"));
    add("dgDbSave", [this] { _syncSaveDb(); });
    add("dgDbImport", [this] { _syncImportDb(); });
    add("dgFileExport", [this] { _syncExportFile(); });
    add("dgFileImport", [this] { _syncImportFile(); });
    add("dgMigrateBoxes", [this] { _migratePolishBoxes(); }, QStringLiteral("QPushButton { color: #00796B; }"));
    _layOutButtons(false);
    return bar;
}

void DomainGlossaryDialog::_layOutButtons(bool wrap) {
    // One row as wide as the page allows; narrow, the buttons wrap to further lines instead.
    delete _buttonBar->layout();
    QLayout* row = wrap ? static_cast<QLayout*>(new FlowLayout(_buttonBar, 6, 6)) : new QHBoxLayout(_buttonBar);
    row->setContentsMargins(0, 0, 0, 0);
    // Children are found in the order they were created, so both layouts show the buttons in the
    // same sequence.
    for (auto* b : _buttonBar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        row->addWidget(b);
    // The stretch at the end keeps the buttons at the left in the single row; the wrapping layout
    // gets none.
    if (auto* line = qobject_cast<QHBoxLayout*>(row)) line->addStretch(1);
}

QWidget* DomainGlossaryDialog::_listPane() {
    _listPaneWidget = new QWidget(this);
    _listPaneWidget->setObjectName(QStringLiteral("domainListPane"));
    _listPaneWidget->setFixedWidth(int(_listWidth));
    auto* column = new QVBoxLayout(_listPaneWidget);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new DomainGlossaryList(_listPaneWidget);
    _list->onPress = [this](int row, const QString& part, const QRect& rect) { _listPressed(row, part, rect); };
    column->addWidget(_list, 1);
    // The label shares the column with the list, and _refresh shows one or the other.
    _emptyLabel = dgSmallLabel(dgTr("domainEmpty"), _listPaneWidget, QStringLiteral("#888"));
    _emptyLabel->setObjectName(QStringLiteral("domainEmpty"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(_emptyLabel, 1);
    auto* add = new QPushButton(QStringLiteral("＋ ") + dgTr("domainAdd"), _listPaneWidget);
    add->setObjectName(QStringLiteral("domainAddButton"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. That is why the coroutine has to check for itself whether the page is still shown.
    connect(add, &QPushButton::clicked, this, [this] { (void)_addProfile(); });
    column->addWidget(add);
    return _listPaneWidget;
}

// Holds both the prompt to select a glossary and the editor box; _refresh shows one of the two,
// depending on whether _current is set.
QWidget* DomainGlossaryDialog::_editorPane() {
    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(8, 0, 0, 0);
    _selectPrompt = new QLabel(dgTr("domainSelectPrompt"), pane);
    _selectPrompt->setObjectName(QStringLiteral("domainSelectPrompt"));
    _selectPrompt->setAlignment(Qt::AlignCenter);
    _selectPrompt->setStyleSheet(QStringLiteral("color: #888;"));
    column->addWidget(_selectPrompt, 1);

    _editorBox = new QWidget(pane);
    auto* box = new QVBoxLayout(_editorBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    _editorTitle = new QLabel(_editorBox);
    _editorTitle->setObjectName(QStringLiteral("domainEditorTitle"));
    head->addWidget(_editorTitle, 1);
    auto* search = new QToolButton(_editorBox);
    search->setObjectName(QStringLiteral("domainFindButton"));
    search->setText(QStringLiteral("🔍"));
    search->setToolTip(dgTr("dgFindShortcut"));
    search->setAutoRaise(true);
    connect(search, &QToolButton::clicked, this, &DomainGlossaryDialog::_openFind);
    head->addWidget(search);
    box->addLayout(head);

    _findBar = new QWidget(_editorBox);
    _findBar->setObjectName(QStringLiteral("domainFindBar"));
    auto* fb = new QHBoxLayout(_findBar);
    fb->setContentsMargins(0, 0, 0, 0);
    _findCtrl = new QLineEdit(_findBar);
    _findCtrl->setObjectName(QStringLiteral("domainFindField"));
    _findCtrl->setPlaceholderText(dgTr("dgFindTerm"));
    fb->addWidget(_findCtrl, 1);
    _findCount = new QLabel(_findBar);
    _findCount->setObjectName(QStringLiteral("domainFindCount"));
    fb->addWidget(_findCount);
    const auto tool = [&](const QString& text, const char* tip, const QString& name, std::function<void()> action) {
        auto* b = new QToolButton(_findBar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(dgTr(tip));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, std::move(action));
        fb->addWidget(b);
    };
    tool(QStringLiteral("▲"), "commonPrevious", QStringLiteral("domainFindPrev"), [this] { _find(false); });
    tool(QStringLiteral("▼"), "commonNext", QStringLiteral("domainFindNext"), [this] { _find(true); });
    tool(QStringLiteral("✕"), "commonClose", QStringLiteral("domainFindClose"), [this] { _closeFind(); });
    // An empty field shows no count at all instead of zero matches.
    connect(_findCtrl, &QLineEdit::textChanged, this, [this] {
        _findCount->setText(_findCtrl->text().isEmpty()
                                ? QString()
                                : dgL10n().t(QStringLiteral("dgNMatches"), {{QStringLiteral("n"), _matchCount()}}));
    });
    connect(_findCtrl, &QLineEdit::returnPressed, this, [this] { _find(true); });
    _findBar->hide();
    box->addWidget(_findBar);

    _content = new ComposingTextEdit(QString(), _editorBox);
    _content->setObjectName(QStringLiteral("domainEditor"));
    _content->setPlaceholderText(dgTr("domainContentHint"));
    // Runs for typed text and for text set by code. Both make the lower-cased copy stale, but only
    // typing makes an unsaved edit, which is what _loadingText tells apart.
    connect(_content, &QPlainTextEdit::textChanged, this, [this] {
        _lowerValid = false;
        if (!_loadingText) _dirty = true;
    });
    // The shortcut belongs to the editor with widget scope, so the find key works while the editor
    // has the focus and leaves the same key free elsewhere on the page.
    auto* findKey = new QShortcut(QKeySequence::Find, _content, nullptr, nullptr, Qt::WidgetShortcut);
    connect(findKey, &QShortcut::activated, this, &DomainGlossaryDialog::_openFind);
    box->addWidget(_content, 1);
    column->addWidget(_editorBox, 1);
    return pane;
}

// --- redraw ---

void DomainGlossaryDialog::_refresh() {
    // Redraws from the settings but does not touch the editor's text, so it can run at any time,
    // also while the user types, without losing unsaved edits. New stored text has to be brought
    // in with _loadEditor.
    AppSettings& s = appSettings();
    QStringList active = s.activeDomainGlossaries();
    // Sorted by stored name, so the label doesn't depend on the order in which the settings return
    // the active glossaries.
    std::sort(active.begin(), active.end());
    QStringList shownNames;
    for (const QString& n : active)
        shownNames << _glossDisplay(n);
    const QString activeText = shownNames.isEmpty() ? dgTr("domainNone") : shownNames.join(QStringLiteral(", "));
    _activeLabel->setToolTip(activeText);
    // The label holds only the shortened text. The full one is kept as a property for
    // activeListText.
    _activeLabel->setProperty("fullText", activeText);
    _activeLabel->setText(_activeLabel->fontMetrics().elidedText(activeText, Qt::ElideRight, 280));

    // This looks at glossaries of all languages, while the rows below cover the interface language
    // alone.
    const bool none = s.domainGlossaryNames().isEmpty();
    _emptyLabel->setVisible(none);
    _list->setVisible(!none);
    QList<DomainListRow> rows;
    for (const Entry& e : _folderEntries()) {
        DomainListRow row;
        if (e.header) {
            row.header = true;
            row.lang = e.lang;
            row.title = _langFolderName(e.lang);
            row.count = e.count;
            row.open = _openFolders.contains(e.lang);
        } else {
            row.name = e.name;
            row.display = _glossDisplay(e.name);
            row.active = s.isDomainActive(e.name);
            row.custom = _isCustomGlossary(e.name);
            row.current = _current && *_current == e.name;
            for (const QStringView line : QStringView(s.domainGlossaryContent(e.name)).split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty()) ++row.lines;
            for (size_t i = 0; i < 3; ++i)
                row.features[i] = s.domainGlossaryHasFeature(e.name, QString::fromLatin1(DomainGlossaryList::features()[i].key));
            // Style glossaries have no language pair to show. The test here is on the prefix
            // without the underscore, which is wider than kDgStylePrefix.
            row.hasPair = !e.name.startsWith(QStringLiteral("스타일"));
            row.src = s.domainGlossarySrc(e.name);
            row.tgt = s.domainGlossaryTgt(e.name);
        }
        rows.append(row);
    }
    _list->setRows(std::move(rows));

    const bool hasCurrent = _current.has_value();
    _selectPrompt->setVisible(!hasCurrent);
    _editorBox->setVisible(hasCurrent);
    if (hasCurrent) _editorTitle->setText(dgTr("domainContentLabel") + QStringLiteral(" — ") + _glossDisplay(*_current));
    // Called on each redraw so that a changed font size in the settings reaches the editor too.
    _applyFont();
}

void DomainGlossaryDialog::_listPressed(int row, const QString& part, const QRect& rect) {
    // A press outside the rows, or on a row that has gone in the meantime, is ignored.
    if (row < 0 || row >= _list->rows().size()) return;
    // A copy, not a reference: the actions below change settings or open a menu, and a redraw in
    // between replaces the list's rows.
    const DomainListRow line = _list->rows()[row];
    if (line.header) {
        _toggleFolder(line.lang);
        return;
    }
    const QString name = line.name;
    const QPoint below = _list->viewport()->mapToGlobal(rect.bottomLeft());
    // The part says what was hit. A header toggles its folder whatever the part; after "tick",
    // "menu", "src", "tgt" and "row", any other value is taken as the key of a feature to switch.
    if (part == QLatin1String("tick")) {
        appSettings().setDomainActive(name, !appSettings().isDomainActive(name));
    } else if (part == QLatin1String("menu")) {
        QMenu menu(_list);
        menu.setObjectName(QStringLiteral("domainRowMenu"));
        for (const auto& [value, key] : {std::pair{"activate", "domainSetActive"}, std::pair{"movelang", "dgLangMove"},
                                         std::pair{"export", "commonExport"}, std::pair{"rename", "domainRename"},
                                         std::pair{"delete", "domainDelete"}})
            menu.addAction(dgTr(key))->setData(QString::fromLatin1(value));
        QPointer<DomainGlossaryDialog> self(this);
        QAction* picked = menu.exec(below);
        // A menu closed without a choice returns null and nothing changes.
        if (!self || !picked) return;
        _onRowMenu(name, picked->data().toString());
    } else if (part == QLatin1String("src") || part == QLatin1String("tgt")) {
        const bool source = part == QLatin1String("src");
        const QString current = source ? line.src : line.tgt;
        QMenu menu(_list);
        menu.setObjectName(QStringLiteral("domainPairMenu"));
        // The label is for the eye, and the code travels in the action's data. The current side's
        // language is ticked.
        for (const auto& [c, label] : dgPairLanguages()) {
            QAction* a = menu.addAction(label);
            a->setData(c);
            a->setCheckable(true);
            a->setChecked(c == current);
        }
        QPointer<DomainGlossaryDialog> self(this);
        QAction* picked = menu.exec(below);
        if (!self || !picked) return;
        _choosePairLanguage(name, source, picked->data().toString());
    } else if (part == QLatin1String("row")) {
        _selectProfile(name);
    } else {
        // A feature chip.
        appSettings().setDomainGlossaryFeature(name, part, !appSettings().domainGlossaryHasFeature(name, part));
    }
}

QRect DomainGlossaryDialog::rowPart(const QString& name, const QString& part) const {
    return _list->partRect(_list->indexOf(name), part);
}

// Finds a glossary among the rows now in the list. One in a closed folder or with another target
// language has no row and yields nothing, even though it is stored.
std::optional<DomainListRow> DomainGlossaryDialog::shownRow(const QString& name) const {
    const int at = _list->indexOf(name);
    if (at < 0) return std::nullopt;
    return _list->rows()[at];
}

void DomainGlossaryDialog::_choosePairLanguage(const QString& name, bool source, const QString& code) {
    // The pair as the row showed it; only the chosen side changes.
    const QString src = appSettings().domainGlossarySrc(name);
    const QString tgt = appSettings().domainGlossaryTgt(name);
    // With en to ko stored, choosing ja as source gives ja to ko, and choosing ja as target gives
    // en to ja. A target other than the interface language takes the glossary out of the list at
    // the next redraw.
    appSettings().setDomainGlossaryLangs(name, source ? code : src, source ? tgt : code);
}

QString DomainGlossaryDialog::activeListText() const {
    return _activeLabel->property("fullText").toString();
}

void DomainGlossaryDialog::_applyFont() {
    QFont f = _content->font();
    const double px = appSettings().glossaryFontSize();
    // The size is cut to whole pixels before the comparison, so 14.2 and 14.8 are the same font.
    // Leaving early avoids laying out a long text again on each redraw.
    if (f.pixelSize() == int(px)) return;
    f.setPixelSize(int(px));
    _content->setFont(f);
}

// The width stays within its limits here, so other code can use _listWidth as it is.
void DomainGlossaryDialog::_setListWidth(double w) {
    _listWidth = std::clamp(w, kMinListWidth, kMaxListWidth);
    _placePanes();
}

void DomainGlossaryDialog::_toggleFolder(const QString& lang) {
    // remove reports whether the folder was open; if it wasn't, it gets opened.
    if (!_openFolders.remove(lang)) _openFolders.insert(lang);
    _refresh();
}

// --- editor ---

void DomainGlossaryDialog::_loadEditor(const QString& text) {
    // setPlainText emits textChanged before it returns. Without the flag the handler would take
    // the loaded text for an edit.
    _loadingText = true;
    _content->setPlainText(text);
    _loadingText = false;
    // Loading drops whatever edits were pending, so callers that want to keep them must call
    // _saveCurrent first.
    _dirty = false;
}

// Writes the editor's text back under _current, and does nothing without a selection or without
// edits, so it may be called freely.
void DomainGlossaryDialog::_saveCurrent() {
    if (!_current || !_dirty) return;
    // Cleared before the write, so that code reached through the settings' change signal finds no
    // edit still pending.
    _dirty = false;
    appSettings().setDomainGlossary(*_current, _content->toPlainText());
}

void DomainGlossaryDialog::_selectProfile(const QString& name) {
    // Has to come before _current changes; otherwise the old glossary's edits would be stored
    // under the new name.
    _saveCurrent();
    _current = name;
    _loadEditor(appSettings().domainGlossaryContent(name));
    _refresh();
}

// Does not save pending edits itself. The caller has to have stored or dropped them, and passes
// the text that now belongs to the name.
void DomainGlossaryDialog::_makeCurrent(const QString& name, const QString& text) {
    _current = name;
    _loadEditor(text);
    _refresh();
}

// Stores a new glossary and opens it in the editor, after saving the edits of the previous one. It
// doesn't test whether the name is taken: callers use _freeName or check beforehand.
void DomainGlossaryDialog::_newGlossary(const QString& name, const QString& text) {
    _saveCurrent();
    AppSettings& s = appSettings();
    s.setDomainGlossary(name, text);
    // The target is the interface language, which is what makes the new glossary appear in the
    // list; _folderEntries leaves out others.
    s.setDomainGlossaryLangs(name, QStringLiteral("en"), dgL10n().currentCode());
    _makeCurrent(name, text);
}

void DomainGlossaryDialog::_lexRefresh() {
    if (!StillShownGuard(this)) return;
    // The text is read again from the settings and replaces the editor's content, so pending edits
    // must have been saved before; the card's first callback is there for that.
    if (_current) _loadEditor(appSettings().domainGlossaryContent(*_current));
    _dirty = false;
}

// --- find ---

int DomainGlossaryDialog::_matchCount() const {
    // Counts in the same way as _countMatches, without overlaps, but keeps the lower-cased text
    // between calls. The editor's textChanged handler marks that copy stale, so a long glossary
    // isn't converted again for each key typed in the find field.
    const QString needle = _findCtrl->text();
    if (needle.isEmpty()) return 0;
    // The lower-cased text is kept between keystrokes in the find field.
    if (!_lowerValid) {
        _lowerText = _content->toPlainText().toLower();
        _lowerValid = true;
    }
    const QString n = needle.toLower();
    int count = 0;
    for (qsizetype at = _lowerText.indexOf(n); at >= 0; at = _lowerText.indexOf(n, at + n.size()))
        ++count;
    return count;
}

void DomainGlossaryDialog::_openFind() {
    _findOpen = true;
    _findBar->show();
    // Focus is set on the next turn of the event loop, after the bar has been shown. The field is
    // the timer's context object, so the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, _findCtrl, [this] {
        _findCtrl->setFocus();
        _findCtrl->selectAll();
    });
}

void DomainGlossaryDialog::_closeFind() {
    _findOpen = false;
    _findBar->hide();
    _content->setFocus();
}

// Selects the next or previous match regardless of case and wraps around at the ends. In "ab ab"
// with the first "ab" selected, forward searches from 2 and finds 3; once more, it searches from
// 5, finds nothing and wraps to 0.
void DomainGlossaryDialog::_find(bool forward) {
    const QString needle = _findCtrl->text().toLower();
    if (needle.isEmpty()) return;
    const QString text = _content->toPlainText().toLower();
    const QTextCursor sel = _content->textCursor();
    qsizetype at = -1;
    if (forward) {
        at = text.indexOf(needle, sel.selectionEnd());
        if (at < 0) at = text.indexOf(needle);
    } else {
        const int start = sel.selectionStart();
        // Starting one character before the selection keeps the current match from being found
        // again. At position 0 there is nothing before it, and the search goes straight to the
        // last match.
        if (start > 0) at = text.lastIndexOf(needle, start - 1);
        if (at < 0) at = text.lastIndexOf(needle);
    }
    if (at < 0) return;
    QTextCursor c(_content->document());
    c.setPosition(int(at));
    // The match is left selected, since the next search takes its starting point from the
    // selection.
    c.setPosition(int(at + needle.size()), QTextCursor::KeepAnchor);
    _content->setTextCursor(c);
    _content->setFocus();
}

// The scale is the total since the gesture began, so it is applied to the size noted at the start:
// 14 at 1.5 gives 21. Multiplying the current size each time would compound the steps. No value
// ends the gesture and forgets the base.
void DomainGlossaryDialog::_pinch(std::optional<double> scale) {
    if (!scale) {
        _pinchBase.reset();
        return;
    }
    if (!_pinchBase) _pinchBase = appSettings().glossaryFontSize();
    appSettings().setGlossaryFontSize(*_pinchBase * *scale);
}

bool DomainGlossaryDialog::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            _pinchScale = 1.0;
            _pinchBase.reset();
            _pinch(1.0);
            return true;
        case Qt::ZoomNativeGesture:
            // A zoom event carries the change since the previous one, so the factors multiply: two
            // events of 0.1 give 1.21.
            _pinchScale *= 1.0 + g->value();
            _pinch(_pinchScale);
            return true;
        case Qt::EndNativeGesture:
            _pinch(std::nullopt);
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

// Messages may come due after a prompt or a slow step, so nothing is shown once the page has gone.
void DomainGlossaryDialog::_showMessage(const QString& text) {
    if (!StillShownGuard(this)) return;
    SnackBarHost::showMessage(this, text, TimedSnackBarOptions{});
}

// --- list actions ---

void DomainGlossaryDialog::_onRowMenu(const QString& name, const QString& value) {
    // The values are those attached to the actions in _listPressed, and an unknown one does
    // nothing. The coroutine actions are started and left to run on their own.
    if (value == QLatin1String("activate")) {
        appSettings().setDomainActive(name, !appSettings().isDomainActive(name));
    } else if (value == QLatin1String("movelang")) {
        (void)_moveLanguage(name);
    } else if (value == QLatin1String("export")) {
        _exportProfile(name);
    } else if (value == QLatin1String("rename")) {
        (void)_renameProfile(name);
    } else if (value == QLatin1String("delete")) {
        (void)_deleteProfile(name);
    }
}

QCoro::Task<> DomainGlossaryDialog::_addProfile() {
    StillShownGuard shown(this);
    QList<DomainChoice> choices = {
        {dgTr("domainAddFromTemplate"), dgTr("domainAddFromTemplateSub"), QStringLiteral("template")},
        {dgTr("domainAddFromCsv"), dgTr("domainAddFromCsvSub"), QStringLiteral("csv")},
        {dgTr("domainAddFromAi"), dgTr("domainAddFromAiSub"), QStringLiteral("ai")},
        {dgTr("domainAddEmpty"), dgTr("domainAddEmptySub"), QStringLiteral("empty")},
    };
    // The task gets a name before the await for the reason given in push; the other prompts here
    // follow the same pattern.
    auto asked = DomainGlossaryPrompts::choose(this, dgTr("domainAddTitle"), choices);
    const std::optional<QString> choice = co_await asked;
    // The page may have gone while the prompt was open, so both the answer and the guard are
    // tested before going on.
    if (!choice || !shown) co_return;
    if (*choice == QLatin1String("template")) {
        co_await _addFromTemplate();
    } else if (*choice == QLatin1String("csv")) {
        co_await _addFromCsv();
    } else if (*choice == QLatin1String("ai")) {
        co_await _addFromAi();
    } else {
        co_await _addEmptyProfile();
    }
}

QCoro::Task<> DomainGlossaryDialog::_addFromTemplate() {
    StillShownGuard shown(this);
    const QStringList keys = DomainTemplateService::availableKeys();
    // There has to be at least one template key, as first must not be called on an empty list.
    // With exactly one key the user isn't asked to choose.
    QString key = keys.first();
    if (keys.size() > 1) {
        QList<DomainChoice> choices;
        for (const QString& k : keys) {
            // Loaded just to get the title in the interface language. If that fails, the key
            // itself serves as title and the template stays in the choice.
            auto loading = DomainTemplateService::instance().load(k);
            const std::optional<DomainTemplate> tpl = co_await loading;
            if (!shown) co_return;
            choices.append({tpl ? tpl->nameFor(dgL10n().currentCode()) : k, QString(), k});
        }
        auto asked = DomainGlossaryPrompts::choose(this, dgTr("domainPickTemplate"), choices);
        const std::optional<QString> picked = co_await asked;
        if (!picked || !shown) co_return;
        key = *picked;
    }
    auto picking = DomainTreePickerDialog::open(this, key);
    const std::optional<DomainTreePickerResult> result = co_await picking;
    if (!result || !shown) co_return;
    _newGlossary(_freeName(result->name), result->content);
}

QCoro::Task<> DomainGlossaryDialog::_addFromCsv() {
    StillShownGuard shown(this);
    QStringList picked;
    try {
        picked = dgFileDialogs().pickOpenFiles({QStringLiteral("csv"), QStringLiteral("txt")}, false);
    } catch (const std::exception&) {
        co_return;
    }
    if (picked.isEmpty() || !shown) co_return;
    const std::optional<QByteArray> bytes = dgReadCapped(picked.first(), kMaxPickedBytes);
    // A file that can't be read or is too large ends the action without a message; no reason
    // string is asked for here.
    if (!bytes) co_return;
    const QString text = DomainTemplateService::csvToContent(QString::fromUtf8(*bytes));
    QString initial = QFileInfo(picked.first()).fileName();
    // The extension is dropped from the suggested name, so "terms.csv" offers "terms". The test is
    // case-sensitive, and "terms.CSV" is offered whole.
    if (initial.endsWith(QStringLiteral(".csv")) || initial.endsWith(QStringLiteral(".txt"))) initial.chop(4);
    auto asking = DomainGlossaryPrompts::askName(this, dgTr("domainAddFromCsv"), initial);
    const std::optional<QString> answer = co_await asking;
    if (!answer || !shown || answer->trimmed().isEmpty()) co_return;
    _newGlossary(_freeName(answer->trimmed()), text);
}

QCoro::Task<> DomainGlossaryDialog::_addFromAi() {
    StillShownGuard shown(this);
    auto generating = DomainAiGenerateDialog::open(this, _current);
    const std::optional<DomainAiGenerateResult> result = co_await generating;
    if (!result || !shown) co_return;
    // _current is looked at again after the await, because the selection the dialog was opened
    // with may have changed. Without a selection the result becomes a new glossary, even in append
    // mode.
    if (result->mode == QLatin1String("append") && _current && !_current->isEmpty()) {
        // The editor's text is the base, so pending edits go into the stored text too.
        QString base = _content->toPlainText();
        // Trailing white space is removed so that exactly one line break separates old and new:
        // "a\n\n" and "b" become "a\nb". A blank base is replaced altogether, which avoids an
        // empty first line.
        while (!base.isEmpty() && base.back().isSpace())
            base.chop(1);
        const QString text = base.trimmed().isEmpty() ? result->content : base + QLatin1Char('\n') + result->content;
        // The joined text already contains the pending edits, so they no longer count as unsaved.
        _dirty = false;
        appSettings().setDomainGlossary(*_current, text);
        _makeCurrent(*_current, text);
        co_return;
    }
    const QString base = result->name.isEmpty() ? QStringLiteral("EI") : result->name;
    _newGlossary(_freeName(base), result->content);
}

QCoro::Task<> DomainGlossaryDialog::_addEmptyProfile() {
    StillShownGuard shown(this);
    auto asking = DomainGlossaryPrompts::askName(this, dgTr("domainAddEmpty"), QString());
    const std::optional<QString> answer = co_await asking;
    if (!answer || !shown) co_return;
    const QString name = answer->trimmed();
    if (name.isEmpty()) co_return;
    // A name that exists opens that glossary instead of emptying it or creating a numbered one,
    // unlike the other ways of adding.
    if (appSettings().hasDomainGlossary(name)) {
        _selectProfile(name);
        co_return;
    }
    _newGlossary(name, QString());
}

// The name is taken by value because the coroutine goes on after the caller has returned, when a
// reference could point to a string that is gone. The same holds for the two actions below.
QCoro::Task<> DomainGlossaryDialog::_renameProfile(QString name) {
    StillShownGuard shown(this);
    auto asking = DomainGlossaryPrompts::askName(this, dgTr("domainRenameTitle"), name);
    const std::optional<QString> answer = co_await asking;
    if (!answer || !shown) co_return;
    const QString next = answer->trimmed();
    // An empty, unchanged or already used name leaves everything as it was, so a rename can't
    // overwrite another glossary.
    if (next.isEmpty() || next == name || appSettings().hasDomainGlossary(next)) co_return;
    // Edits are stored while _current still holds the old name, so that they move along with the
    // rename.
    _saveCurrent();
    appSettings().renameDomainGlossary(name, next);
    if (_current && *_current == name) _current = next;
    _refresh();
}

QCoro::Task<> DomainGlossaryDialog::_moveLanguage(QString name) {
    StillShownGuard shown(this);
    const QString src = appSettings().domainGlossarySrc(name);
    const QString tgt = appSettings().domainGlossaryTgt(name);
    const QString title = dgL10n().t(QStringLiteral("dgLangMoveTitle"), {{QStringLiteral("v"), _glossDisplay(name)}});
    auto picking = DomainGlossaryPrompts::pickTargetLanguage(this, title, tgt);
    const std::optional<QString> code = co_await picking;
    if (!code || !shown) co_return;
    // The source stays as it was and only the target changes. If that is no longer the interface
    // language, the redraw drops the row from the list, while the editor keeps showing the
    // glossary if it was current.
    appSettings().setDomainGlossaryLangs(name, src, *code);
    _refresh();
}

QCoro::Task<> DomainGlossaryDialog::_deleteProfile(QString name) {
    StillShownGuard shown(this);
    const QString text = dgL10n().t(QStringLiteral("domainDeleteConfirm"), {{QStringLiteral("name"), name}});
    auto asking = GlossaryPrompts::confirm(this, dgTr("domainDeleteTitle"), text, dgTr("commonDelete"), true);
    const bool yes = co_await asking;
    if (!yes || !shown) co_return;
    // If edits of the deleted glossary stayed marked as pending, the next _saveCurrent would store
    // it again under its old name.
    const bool wasCurrent = _current && *_current == name;
    // Pending edits of the glossary go with it.
    if (wasCurrent) _dirty = false;
    appSettings().removeDomainGlossary(name);
    if (wasCurrent) {
        const QStringList rest = appSettings().domainGlossaryNames();
        // The replacement is the first stored glossary in any language; if none is left, the
        // selection is cleared and the editor emptied.
        _current = rest.isEmpty() ? std::nullopt : std::optional<QString>(rest.first());
        _loadEditor(_current ? appSettings().domainGlossaryContent(*_current) : QString());
    }
    _refresh();
}

// Writes the stored text as UTF-8, so edits not yet saved from the editor aren't included.
void DomainGlossaryDialog::_exportProfile(const QString& name) {
    QString path;
    try {
        path = dgFileDialogs().pickSaveFile(_exportFileName(name), dgTr("commonExport"));
    } catch (const std::exception&) {
        return;
    }
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
    // keeps its content if something fails earlier.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(appSettings().domainGlossaryContent(name).toUtf8());
    (void)f.commit();
}

// --- snapshot, file and migration ---

QCoro::Task<> DomainGlossaryDialog::_save() {
    StillShownGuard shown(this);
    int stored = 0;
    try {
        stored = GlossaryDbSyncService::instance().saveToDb();
    } catch (const std::exception&) {
        co_return;
    }
    // A negative count means the database wasn't open; otherwise it is the number reported to the
    // user.
    _showMessage(stored < 0 ? dgTr("dgDbClosed")
                            : dgL10n().t(QStringLiteral("dgSnapshotSaved"), {{QStringLiteral("a0"), stored}}));
    for (MemoStripService* strip : {&MemoStripService::findReplace(), &MemoStripService::josaVariants()}) {
        // An unread strip would be written out empty.
        strip->load();
        strip->_save();
        // The strip's JSON goes to the list database under its storage name with "memo_" in front,
        // so each strip has an entry of its own.
        ListDbSyncService::instance().put(QStringLiteral("memo_") + strip->storageName(), strip->exportJson());
    }
    if (shown) _showMessage(dgTr("dgSavedBoth"));
}

// Stores the glossary snapshot alone; unlike _save it leaves the memo strips out.
void DomainGlossaryDialog::_syncSaveDb() {
    int stored = 0;
    try {
        stored = GlossaryDbSyncService::instance().saveToDb();
    } catch (const std::exception&) {
        return;
    }
    _showMessage(stored < 0 ? dgTr("dgDbClosed")
                            : dgL10n().t(QStringLiteral("dgSnapshotSaved"), {{QStringLiteral("a0"), stored}}));
}

void DomainGlossaryDialog::_syncImportDb() {
    GlossaryMergeResult r;
    try {
        r = GlossaryDbSyncService::instance().importMergeFromDb();
    } catch (const std::exception&) {
        return;
    }
    // A negative glossary count stands for a missing snapshot, which is told apart from a merge
    // that brought in nothing.
    if (r.gloss < 0) {
        _showMessage(dgTr("wqmNoGlossarySnapshot"));
        return;
    }
    _refresh();
    _showMessage(dgL10n().t(QStringLiteral("wqmGlossaryMerged"),
                          {{QStringLiteral("g"), r.gloss}, {QStringLiteral("l"), r.lines}, {QStringLiteral("d"), r.dup}}));
}

void DomainGlossaryDialog::_syncExportFile() {
    const QString suggested =
        QStringLiteral("Zelvora_Glossaries_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
        QStringLiteral(".json");
    QString path;
    try {
        path = dgFileDialogs().pickSaveFile(suggested, dgTr("dgFileExport"));
        if (path.isEmpty()) return;
        QSaveFile f(path);
        // Failures are thrown so that opening, writing and committing all end in the one message
        // below. The text travels as UTF-8 in the exception and is read back as such, which keeps
        // localized messages readable.
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error(f.errorString().toStdString());
        f.write(GlossaryDbSyncService::instance().exportJson().toUtf8());
        // The result of write needn't be tested: QSaveFile remembers a write error, and commit
        // then fails and leaves the target untouched.
        if (!f.commit()) throw std::runtime_error(f.errorString().toStdString());
    } catch (const std::exception& e) {
        _showMessage(dgL10n().t(QStringLiteral("wqmExportFail"), {{QStringLiteral("e"), QString::fromUtf8(e.what())}}));
        return;
    }
    _showMessage(dgL10n().t(QStringLiteral("wqmExportDone"), {{QStringLiteral("path"), path}}));
}

void DomainGlossaryDialog::_syncImportFile() {
    const auto fail = [this](const QString& why) {
        _showMessage(dgL10n().t(QStringLiteral("wqmImportFail"), {{QStringLiteral("e"), why}}));
    };
    GlossaryMergeResult r;
    try {
        const QStringList picked = dgFileDialogs().pickOpenFiles({QStringLiteral("json")}, false);
        if (picked.isEmpty()) return;
        QString why;
        // Here the reason is wanted, so the user learns whether the file was too large or couldn't
        // be opened.
        const std::optional<QByteArray> bytes = dgReadCapped(picked.first(), kMaxPickedBytes, &why);
        if (!bytes) {
            fail(why);
            return;
        }
        r = GlossaryDbSyncService::instance().mergeSnapshotJson(QString::fromUtf8(*bytes));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    _refresh();
    _showMessage(dgL10n().t(QStringLiteral("wqmGlossaryMerged"),
                          {{QStringLiteral("g"), r.gloss}, {QStringLiteral("l"), r.lines}, {QStringLiteral("d"), r.dup}}));
}

// Copies the text of four polish boxes into glossaries of their own and switches those boxes off.
// It can be repeated: a box with text counts as made on the first run and as existing on the next,
// and its glossary isn't written again.
void DomainGlossaryDialog::_migratePolishBoxes() {
    // Each box number goes with the ending of its glossary's name, so box 3 becomes
    // "윤문_글다듬기_일본어_정정". Changing an ending would make a later run miss the glossary created
    // earlier and create a second one.
    static const QList<QPair<int, QString>> kBoxes = {{3, QStringLiteral("일본어_정정")},
                                                      {4, QStringLiteral("외래어_우리말")},
                                                      {6, QStringLiteral("어법_맞춤법_표기")},
                                                      {7, QStringLiteral("자유_순우리말")}};
    AppSettings& s = appSettings();
    int made = 0, existing = 0, off = 0;
    for (const auto& [box, suffix] : kBoxes) {
        const QString text = s.koBoxText(box).trimmed();
        const QString name = QStringLiteral("윤문_글다듬기_") + suffix;
        if (!text.isEmpty()) {
            if (s.domainGlossaryNames().contains(name)) {
                ++existing;
            } else {
                s.setDomainGlossary(name, text);
                // The target is always Korean, whatever the interface language, so these
                // glossaries are listed only while the interface is Korean.
                s.setDomainGlossaryLangs(name, QStringLiteral("en"), QStringLiteral("ko"));
                s.setDomainGlossaryFeature(name, QStringLiteral("refine"), true);
                s.setDomainActive(name, true);
                ++made;
            }
        }
        // Done for a box without text as well, and for one whose glossary already existed. Only
        // boxes that were on are counted.
        if (s.polishBoxEnabled(box)) {
            s.setPolishBox(box, false);
            ++off;
        }
    }
    _refresh();
    _showMessage(dgL10n().t(QStringLiteral("dgMigrateDone"),
                          {{QStringLiteral("n"), made}, {QStringLiteral("m"), existing}, {QStringLiteral("k"), off}}));
}

// --- page ---

QCoro::Task<QVariant> DomainGlossaryDialog::push(QWidget* from) {
    // Named before the await: g++ 12 destroys a temporary inside co_await twice.
    const PlainScreenPage::Content content = [](std::function<void()> close) -> QWidget* { return new DomainGlossaryDialog(std::nullopt, std::move(close)); };
    // The page calls the factory with its own close function, which becomes the dialog's close
    // callback. No name is passed on, so the dialog picks its first glossary itself.
    auto pushing = PlainScreenPage::pushTitled(from, QStringLiteral("domainGlossaryPage"), dgTr("wqmDomainTerms"), content);
    co_return co_await pushing;
}

} // namespace zelvora
