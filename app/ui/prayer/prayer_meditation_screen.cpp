/*
 * Builds a five-tab prayer screen and drives its loading, searching and document actions. The
 * constructor lays out the header, tab bar, search row and scroll area, then starts _init, which
 * loads the stores and documents while a progress bar stands in for the page. Store changes, tab
 * switches and new queries all go through _rebuild, which queues one _rebuildNow; that either
 * refreshes the tab that stands or puts a new widget into the scroll area. The document tabs and
 * their counts read _prayerDocs and _medDocs, copies which only _loadDocs replaces, so creating,
 * editing or trashing a document ends by calling it. Coroutines here can outlive the screen, so
 * those that touch it after a wait hold a QPointer and test it first.
 */
#include "ui/prayer/prayer_meditation_screen.h"

#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/shell/signal_wait.h"
#include "services/sync/sync_service.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_ui.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "ui/records/my_records_sheet.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>

namespace zelvora {

using prayerui::kPrayerAccent;
using prayerui::kPrayerGrey;
using prayerui::kPrayerInk;
using prayerui::prayerLabel;

namespace {

// The tabs this screen offers, in their order.
constexpr int kPrayerOfferedTabs[] = {PrayerMeditationScreen::calendarTab, PrayerMeditationScreen::gemsTab,
                                      PrayerMeditationScreen::bookmarksTab, PrayerMeditationScreen::prayersTab,
                                      PrayerMeditationScreen::meditationTab};

// The function-local static is one value for the whole process. Returning it by reference lets the
// test setter write the same value that _init reads.
std::chrono::milliseconds& prayerInitPause() {
    static std::chrono::milliseconds pause(300);
    return pause;
}

// Escaping has to come before the newline replacement: done the other way round, the inserted <br>
// tags would themselves be escaped and show up as text.
QString htmlPlain(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

} // namespace


QString prayerDocTitleUi(const QString& kind) { return prayerDocTitle(kind, QDateTime::currentDateTime()); }

// Applies to every screen whose _init has not yet reached the pause, since the value is read there
// and not at construction. Zero or less skips the wait.
void PrayerMeditationScreen::setInitPauseForTests(std::chrono::milliseconds pause) { prayerInitPause() = pause; }

QString PrayerMeditationScreen::title() { return koOrE("나의 기도와 명상", "My Prayers & Meditation"); }

PrayerMeditationScreen::PrayerMeditationScreen(int firstTab, QWidget* parent) : QWidget(parent), tab(firstTab) {
    setObjectName(QStringLiteral("prayerMeditation"));
    setFocusPolicy(Qt::StrongFocus);
    const QDate today = QDate::currentDate();
    // _month is set to the first day of its month, while _selDay holds the exact day chosen.
    _month = QDate(today.year(), today.month(), 1);
    _selDay = today;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header());

    _tabBar = new QTabBar(this);
    _tabBar->setObjectName(QStringLiteral("prayerTabs"));
    _tabBar->setUsesScrollButtons(true);
    _tabBar->setExpanding(false);
    _tabBar->setDrawBase(false);
    // Each tab carries its Tab value as tab data, so code that needs to know which tab is meant
    // reads the data and not the bar position. The texts start empty and are filled by
    // _updateTabLabels, which finds the tabs through this data.
    for (int index : kPrayerOfferedTabs)
        _tabBar->setTabData(_tabBar->addTab(QString()), index);
    _updateTabLabels();
    const int wanted = std::clamp(firstTab, 0, 4);
    // currentChanged is connected further down, so this first selection asks for no rebuild. The
    // member `tab` keeps the unclamped argument.
    setCurrentTab(wanted);
    column->addWidget(_tabBar);

    auto* area = new QWidget(this);
    _stack = new QStackedLayout(area);
    _progress = new QWidget(area);
    auto* pc = new QVBoxLayout(_progress);
    auto* bar = new QProgressBar(_progress);
    bar->setObjectName(QStringLiteral("prayerProgress"));
    // A range of 0 to 0 turns the bar into Qt's busy indicator, as the loading steps report no
    // progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    pc->addStretch(1);
    pc->addWidget(bar, 0, Qt::AlignCenter);
    pc->addStretch(1);
    _page = new QWidget(area);
    auto* pv = new QVBoxLayout(_page);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(0);
    _searchRow = _searchBox();
    pv->addWidget(_searchRow);
    _scroll = new QScrollArea(_page);
    _scroll->setObjectName(QStringLiteral("prayerList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // More rows are asked for 600 pixels before the end, so that they are there before the user
    // reaches it. With a maximum of 2000 this starts at 1400; with a maximum under 600 any scroll
    // movement does it.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() - 600) _moreRows();
    });
    // A list too short to scroll never emits valueChanged, so growth and shrinking of the range
    // are followed separately.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &PrayerMeditationScreen::_queueFill);
    pv->addWidget(_scroll, 1);
    _stack->addWidget(_progress);
    _stack->addWidget(_page);
    _stack->setCurrentWidget(_progress);
    column->addWidget(area, 1);

    connect(_tabBar, &QTabBar::currentChanged, this, [this](int) { _rebuild(); });
    // The stores share one slot because a rebuild reads whatever it shows afresh. A burst of
    // changes from several of them still costs a single pass.
    for (JsonListStore* s : {&gemLibrary(), &bookmarkLibrary(), &myPrayers(), &meditationNotes(), &prayerIntents()})
        connect(s, &JsonListStore::changed, this, &PrayerMeditationScreen::_ch);
    connect(&reflectTags(), &ReflectionTagService::changed, this, &PrayerMeditationScreen::_ch);
    // A sync can change the agenda documents, which the screen holds as copies, so they are read
    // again; a plain rebuild would show the old ones.
    connect(&SyncService::instance(), &SyncService::calendarSyncSignalChanged, this, [this](int) { (void)_loadDocs(); });
    (void)_init();
}

PrayerMeditationScreen::~PrayerMeditationScreen() = default;

// Gives the Tab value of the selected tab, not its position in the bar, and -1 when the bar has no
// selection.
int PrayerMeditationScreen::currentTab() const {
    const int i = _tabBar->currentIndex();
    return i < 0 ? -1 : _tabBar->tabData(i).toInt();
}

// Compares by distance between Tab values. The strict comparison keeps the earlier tab on a tie,
// and an exact match has distance 0 and so wins. With tabs 0 to 4, asking for 7 selects 4 and
// asking for -1 selects 0.
void PrayerMeditationScreen::setCurrentTab(int index) {
    // A tab not offered gives way to the nearest one that is.
    int best = 0;
    for (int i = 0; i < _tabBar->count(); ++i)
        if (std::abs(_tabBar->tabData(i).toInt() - index) < std::abs(_tabBar->tabData(best).toInt() - index)) best = i;
    _tabBar->setCurrentIndex(best);
}

// The numbers are totals and ignore the search query. Gem and bookmark counts come straight from
// the stores, the other two from the copies made by _loadDocs, so those move only after a reload.
void PrayerMeditationScreen::_updateTabLabels() {
    for (int i = 0; i < _tabBar->count(); ++i) {
        QString label;
        switch (_tabBar->tabData(i).toInt()) {
        case calendarTab: label = koOrE("기도 달력", "Prayer calendar"); break;
        // Read through the stores' const side: the other marks a list edited, read again at its next load.
        case gemsTab:
            label = koOrE("보석글", "Gems") + QLatin1Char(' ') + QString::number(std::as_const(gemLibrary()).items().size());
            break;
        case bookmarksTab:
            label = koOrE("책갈피", "Bookmarks") + QLatin1Char(' ') + QString::number(std::as_const(bookmarkLibrary()).items().size());
            break;
        case prayersTab: label = koOrE("내 기도문", "My prayers") + QLatin1Char(' ') + QString::number(_prayerDocs.size()); break;
        default: label = koOrE("명상 노트", "Meditation notes") + QLatin1Char(' ') + QString::number(_medDocs.size()); break;
        }
        // An unchanged text leaves the bar as it is: each new one lays out all its tabs again.
        if (_tabBar->tabText(i) != label) _tabBar->setTabText(i, label);
    }
}

QWidget* PrayerMeditationScreen::_header() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("prayerHeader"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 6);
    h->setSpacing(8);
    QPointer<PrayerMeditationScreen> self(this);
    auto* back = new QToolButton(row);
    back->setObjectName(QStringLiteral("prayerBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kPrayerInk, 24, 2));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    // QCoro tasks start at once and run on when the returned task is dropped, so the cast to void
    // starts the action without waiting for it.
    connect(back, &QToolButton::clicked, this, [self] {
        if (self) (void)self->_back();
    });
    h->addWidget(back);
    QLabel* name = prayerLabel(row, title(), 20, true, kPrayerInk, false);
    name->setObjectName(QStringLiteral("prayerTitle"));
    h->addWidget(name, 1);
    auto* backup = new QToolButton(row);
    backup->setObjectName(QStringLiteral("prayerBackup"));
    backup->setToolTip(koOrE("나의 기록 백업 · 불러오기", "My Records backup · restore"));
    backup->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), kPrayerAccent, 22, 2));
    backup->setIconSize(QSize(22, 22));
    backup->setAutoRaise(true);
    connect(backup, &QToolButton::clicked, this, [self] {
        if (self) (void)self->_backup();
    });
    h->addWidget(backup);
    return row;
}

QCoro::Task<> PrayerMeditationScreen::_backup() {
    auto sheet = showMyRecordsBackup(this);
    co_await std::move(sheet);
}

// Does nothing when the screen is not inside a desk navigator.
QCoro::Task<> PrayerMeditationScreen::_back() {
    if (DeskNavigator* desk = DeskNavigator::of(this)) co_await desk->maybePop();
}

// Escape acts like the back button and is accepted so that it does not travel on to the parent
// widgets. The strong focus policy set in the constructor is what lets the screen itself receive
// keys.
void PrayerMeditationScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        (void)_back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* PrayerMeditationScreen::_searchBox() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("prayerSearchRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 4);
    _search = new QLineEdit(row);
    _search->setObjectName(QStringLiteral("prayerSearch"));
    _search->setPlaceholderText(koOrE("찾기", "Search"));
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), kPrayerGrey, 18, 2),
                       QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &PrayerMeditationScreen::_setQuery);
    h->addWidget(_search);
    return row;
}

// Trimming and lower-casing come before the comparison, so adding a space or changing case causes
// no rebuild: "Light" and " light " both become "light". The filters can then compare with
// lower-cased text directly.
void PrayerMeditationScreen::_setQuery(const QString& text) {
    const QString q = text.trimmed().toLower();
    if (q == _query) return;
    _query = q;
    const bool ascii = std::all_of(q.begin(), q.end(), [](QChar c) { return c.unicode() < 0x80; });
    // An empty _asciiQuery has two meanings: there is no query, or the query has a character
    // outside ASCII. Only _query tells them apart.
    _asciiQuery = ascii ? q.toLatin1() : QByteArray();
    _rebuild();
}

// Loads in a fixed order: collections, tags, bookmark sync, an optional pause, documents, then the
// books present. _loaded is set only at the end, so rebuilds asked for by store signals in between
// refresh the tab labels and leave the progress bar up.
QCoro::Task<> PrayerMeditationScreen::_init() {
    QPointer<PrayerMeditationScreen> self(this);
    co_await initPrayerCollections();
    if (!self) co_return;
    reflectTags().load();
    co_await syncBookmarkLibrary();
    if (!self) co_return;
    if (prayerInitPause().count() > 0) {
        const bool waited = co_await sleepFor(prayerInitPause(), this);
        if (!waited || !self) co_return;
    }
    // A failed read is handled inside _loadDocs, so loading goes on with the document lists as
    // they were. The rebuild it requests is queued and joins the one asked for at the end.
    co_await _loadDocs();
    if (!self) co_return;
    // Read where the store holds them: a copy of thousands of entries, made and freed at every
    // opening, cost more than reading the documents. Nothing below waits or writes the list.
    const std::vector<nlohmann::ordered_json>& entries = std::as_const(bookmarkLibrary()).items();
    QSet<QString> present;
    QSet<QString> asked;
    // Thousands of entries share a few codes: one seen before as these bytes is passed over
    // without being made a text again.
    std::unordered_set<std::string> seenBytes;
    // Two filters keep bookPresent to one call per distinct code. The byte set catches repeated
    // string codes before any conversion. The text set catches what passes it, such as entries
    // with a missing or null code, which all become the empty text. Three entries with codes "a",
    // "a" and none lead to two lookups.
    for (const auto& e : entries) {
        const auto it = e.find("code");
        if (it != e.end() && it->is_string() && !seenBytes.insert(it->get_ref<const std::string&>()).second) continue;
        const QString code = it == e.end() || it->is_null() ? QString() : JsonText::of(*it);
        if (asked.contains(code)) continue;
        asked.insert(code);
        if (bookPresent(code)) present.insert(code);
    }
    if (!self) co_return;
    // The set is built in a local and assigned whole, so a rebuild sees either the old set or the
    // complete new one.
    _presentCodes = present;
    _loaded = true;
    _rebuild();
}

void PrayerMeditationScreen::_ch() {
    _rebuild();
}

// Both kinds are read into locals before either member is replaced. If the second read throws, the
// two lists stay as they were and still belong to the same load, and no rebuild is asked for.
QCoro::Task<> PrayerMeditationScreen::_loadDocs() {
    QPointer<PrayerMeditationScreen> self(this);
    try {
        QList<AgendaDoc> prayers = agendaDocRepository().byKind(QStringLiteral("prayer"));
        QList<AgendaDoc> notes = agendaDocRepository().byKind(QStringLiteral("meditation"));
        if (!self) co_return;
        _prayerDocs = std::move(prayers);
        _medDocs = std::move(notes);
    } catch (const std::exception& e) {
        std::printf("[PRS] docs load failed: error=%s\n", e.what());
        co_return;
    }
    _rebuild();
}

void PrayerMeditationScreen::_rebuild() {
    // The flag stays set from the first request until _rebuildNow starts, and requests in between
    // return here. Qt drops the queued call if the screen is destroyed first.
    if (_rebuildPending) return;
    _rebuildPending = true;
    QMetaObject::invokeMethod(this, &PrayerMeditationScreen::_rebuildNow, Qt::QueuedConnection);
}

// Picks the cheapest way to bring the tab up to date: refill the library cards in place, refill
// the calendar in place, or build the tab anew. Each of these ends with rebuilt(), but the early
// return while loading does not emit it.
void PrayerMeditationScreen::_rebuildNow() {
    // Cleared before any work, so a change that arrives during the build queues another pass and
    // is not lost.
    _rebuildPending = false;
    _updateTabLabels();
    if (!_loaded) {
        _stack->setCurrentWidget(_progress);
        return;
    }
    _stack->setCurrentWidget(_page);
    const int shown = currentTab();
    _searchRow->setVisible(shown != calendarTab);
    // Read before the content is replaced, because the new widget brings its own scroll range.
    const int scrollAt = _content ? _scroll->verticalScrollBar()->value() : 0;
    QWidget* next = nullptr;
    if (_refillLibrary(shown)) {
        Q_EMIT rebuilt();
        return;
    }
    // The row state belongs to the content about to go. Its maker also holds the captured document
    // list of a prayer or meditation tab, which is freed here.
    _rowColumn = nullptr;
    _rowMaker = nullptr;
    _lib = {};
    // Refilling needs the calendar box to be alive, to be the widget now on show and to have been
    // built in the current language, since its fixed texts are not written again. The QPointer
    // turns null once the scroll area has deleted the box, so a stale one fails the first test.
    if (shown == calendarTab && _cal.box && _cal.box == _content && _cal.ko == koreanUi()) {
        _fillCalendar(); // the tab stands: only its month, marks and rows change
        Q_EMIT rebuilt();
        return;
    }
    switch (shown) {
    case calendarTab: next = _calendarTab(); break;
    case gemsTab: next = _gemsTab(); break;
    case bookmarksTab: next = _bookmarksTab(); break;
    // The short prefix becomes part of each document's tag key, so changing it would cut documents
    // off from tags stored under the old key.
    case prayersTab: next = _docsTab(QStringLiteral("prayer"), QStringLiteral("pr")); break;
    case meditationTab: next = _docsTab(QStringLiteral("meditation"), QStringLiteral("med")); break;
    default: next = new QWidget; break;
    }
    _scroll->setWidget(next); // deletes the one before
    // The old widget is already deleted at this point, so _content must move to the new one before
    // anything reads it.
    _content = next;
    // The scroll bar clamps the value to the range it has now: a saved 900 on content with a
    // maximum of 400 ends at 400.
    _scroll->verticalScrollBar()->setValue(scrollAt);
    Q_EMIT rebuilt();
}

// Serves both document tabs; any kind other than "prayer" gets the meditation texts, object name
// and list. Matching documents are gathered first, and their cards are made by the row maker
// handed to _lazyRows.
QWidget* PrayerMeditationScreen::_docsTab(const QString& kind, const QString& prefix) {
    const bool prayer = kind == QLatin1String("prayer");
    auto* box = new QWidget;
    box->setObjectName(prayer ? QStringLiteral("prayerDocsTab") : QStringLiteral("meditationDocsTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    auto* row = new QHBoxLayout;
    QLabel* hint = prayerLabel(box,
                               prayer ? koOrE("직접 적은 기도 — 메모 편집기(번역·서식)로 씁니다",
                                              "Your own prayers — written in the memo editor (translation · formatting)")
                                      : koOrE("묵상하며 떠오른 것 — 메모 편집기로 씁니다",
                                              "What comes in meditation — written in the memo editor"),
                               12, false, kPrayerGrey, true);
    row->addWidget(hint, 1);
    QPushButton* add = prayerui::prayerButton(box, QStringLiteral("prayerDocNew"), koOrE("새로 쓰기", "New"), true);
    QPointer<PrayerMeditationScreen> self(this);
    connect(add, &QPushButton::clicked, this, [self, kind] {
        if (self) (void)self->_newDoc(kind);
    });
    row->addWidget(add);
    v->addLayout(row);
    // Shared with the row maker, which may run long after this function has returned. It also
    // keeps rows stable if _loadDocs replaces the member lists before the next rebuild.
    auto docs = std::make_shared<QList<AgendaDoc>>();
    // Title and preview are joined by a space and searched as one text, so a query can run across
    // both: title "Evening" with preview "thanks" matches "evening thanks". An empty query keeps
    // every document in its order.
    for (const AgendaDoc& d : prayer ? _prayerDocs : _medDocs)
        if (_query.isEmpty() || (d.title + QLatin1Char(' ') + agendaPreview(d)).toLower().contains(_query)) docs->append(d);
    if (docs->isEmpty()) {
        QLabel* none = prayerLabel(box, koOrE("아직 없습니다 — 「새로 쓰기」를 누르면 편집기가 열립니다",
                                              "Nothing yet — tap “New” to open the editor"),
                                   13, false, kPrayerGrey, true);
        none->setObjectName(QStringLiteral("prayerDocsEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addSpacing(24);
        v->addWidget(none);
    }
    v->addStretch(1);
    // The second argument, a card offered for reuse, is ignored: document cards are built anew for
    // each row.
    _lazyRows(v, int(docs->size()), [this, docs, kind, prefix](int i, QWidget*) { return _docCard(docs->at(i), kind, prefix); });
    return box;
}

// The button and tap handlers capture copies of the document, so they stay valid when the list it
// came from is replaced, but they act on the version the card was built from.
QWidget* PrayerMeditationScreen::_docCard(const AgendaDoc& doc, const QString& kind, const QString& prefix) {
    const bool prayer = kind == QLatin1String("prayer");
    auto* card = new PrayerCard(QStringLiteral("prayerDocCard"));
    card->setProperty("docId", doc.id);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 10, 14, 8);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(card);
    icon->setPixmap(IconPainter::icon(IconFamily::glyph, prayer ? QStringLiteral("edit_note") : QStringLiteral("self_improvement"),
                                      kPrayerAccent, 20, 2)
                        .pixmap(20, 20));
    head->addWidget(icon);
    // The fallback title is only for display. The tag picker and the delete question get the
    // stored title, even when it is empty.
    const QString shownTitle = doc.title.isEmpty() ? (prayer ? koOrE("내 기도문", "My prayer") : koOrE("명상 노트", "Meditation note"))
                                                   : doc.title;
    QLabel* title = prayerLabel(card, shownTitle, 15, true, kPrayerInk, false);
    title->setObjectName(QStringLiteral("prayerDocTitle"));
    title->setMinimumWidth(40);
    // The ignored width hint lets a long title shrink with the card, down to 40 pixels, so it does
    // not widen the card or push the date out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(title, 1);
    QLabel* date = prayerLabel(card, _date(isoTime(doc.updatedAt)), 11, false, kPrayerGrey, false);
    date->setObjectName(QStringLiteral("prayerDocDate"));
    head->addWidget(date);
    v->addLayout(head);
    const QString preview = agendaPreview(doc);
    if (!preview.isEmpty()) {
        QLabel* p = prayerLabel(card, preview, 13, false, kPrayerInk, true);
        p->setObjectName(QStringLiteral("prayerDocPreview"));
        // Caps the preview at four lines and 2 spare pixels: a line spacing of 18 gives 18 * 4 + 2
        // = 74. Shorter previews take less.
        p->setMaximumHeight(p->fontMetrics().lineSpacing() * 4 + 2);
        v->addWidget(p);
    }
    // Kind prefix and id make the tag key, for example "pr:" followed by the id for a prayer. The
    // chips and the tag picker must use the same key to speak of the same document.
    const QString key = prefix + QLatin1Char(':') + doc.id;
    // A null result means there are no chips to show, and the card then gets no row for them.
    if (QWidget* chips = reflectTagChips(key, {}, card)) v->addWidget(chips);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPointer<PrayerMeditationScreen> self(this);
    QPushButton* tags = prayerui::prayerButton(card, QStringLiteral("prayerDocTags"), koOrE("태그", "Tags"), false);
    const QString docTitle = doc.title;
    connect(tags, &QPushButton::clicked, this, [self, key, docTitle] {
        if (self) (void)pickReflectTags(self, key, docTitle);
    });
    actions->addWidget(tags);
    QPushButton* open = prayerui::prayerButton(card, QStringLiteral("prayerDocOpen"), koOrE("편집기로 열기", "Open in editor"), false);
    connect(open, &QPushButton::clicked, this, [self, doc] {
        if (self) (void)self->_openDoc(doc);
    });
    actions->addWidget(open);
    QPushButton* trash = prayerui::prayerButton(card, QStringLiteral("prayerDocTrash"), koOrE("휴지통으로", "Move to trash"), false);
    connect(trash, &QPushButton::clicked, this, [self, doc] {
        if (self) (void)self->_trashDoc(doc);
    });
    actions->addWidget(trash);
    v->addLayout(actions);
    new ReflectTap(card, [self, doc] {
        if (self) (void)self->_openDoc(doc);
    });
    return card;
}

// The document is written to the repository before the editor opens, so the editor works on a
// stored one. `kind` is taken by value because a coroutine may run on after its caller's string is
// gone.
QCoro::Task<> PrayerMeditationScreen::_newDoc(QString kind) {
    AgendaDoc doc;
    try {
        doc = AgendaDoc::make(kind, prayerDocTitleUi(kind), newAgendaDocId());
        agendaDocRepository().upsert(doc);
    } catch (const std::exception& e) {
        std::printf("[PRS] new document failed: error=%s\n", e.what());
        // Nothing is opened and the lists stay as they were; the user is told.
        SnackBarHost::showMessage(this, koOrE("새 글을 만들지 못했습니다", "The new document could not be made"));
        co_return;
    }
    co_await _openDoc(std::move(doc));
}

// Returns without effect when the shell offers no writing editor. Otherwise it waits until the
// editor is done and then reloads, as title, preview and date may have changed there.
QCoro::Task<> PrayerMeditationScreen::_openDoc(AgendaDoc doc) {
    if (!ShellOpener::offers(ShellReach::reflectWriting)) co_return;
    QPointer<PrayerMeditationScreen> self(this);
    auto editor = ShellOpener::openReflectWriting(std::move(doc), true);
    co_await std::move(editor);
    if (self) co_await self->_loadDocs();
}

// Removes the document only after a yes. A failed removal shows a message and keeps the lists; a
// successful one reloads them from the repository instead of taking the entry out by hand.
QCoro::Task<> PrayerMeditationScreen::_trashDoc(AgendaDoc doc) {
    QPointer<PrayerMeditationScreen> self(this);
    auto asked = _sure(doc.title);
    const bool yes = co_await std::move(asked);
    // The screen can be destroyed while the question is open, so `self` is tested before any
    // member is used.
    if (!self || !yes) co_return;
    try {
        agendaDocRepository().remove(doc.id);
    } catch (const std::exception& e) {
        std::printf("[PRS] trash failed: error=%s\n", e.what());
        SnackBarHost::showMessage(this, koOrE("휴지통으로 옮기지 못했습니다", "It could not be moved to the trash"));
        co_return;
    }
    co_await _loadDocs();
}

// The name goes into the sentence first and the whole is escaped afterwards, so a title holding
// markup such as <b> is shown letter by letter. Any valid answer from the dialog counts as yes; an
// invalid one counts as no.
QCoro::Task<bool> PrayerMeditationScreen::_sure(QString name) {
    const QString text = koreanUi() ? QStringLiteral("‘") + name + QStringLiteral("’ 을(를) 지울까요?")
                                    : L10nService::instance().tF(QStringLiteral("Delete “{0}”?"), {name});
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("prayerSure"), QString(), htmlPlain(text), std::nullopt,
                                      koOrE("취소", "Cancel"), koOrE("지우기", "Delete"), prayerui::kPrayerRed);
    const QVariant yes = co_await std::move(asked);
    co_return yes.isValid();
}

// Text that does not parse as a time gives an empty string, so the card shows a blank date.
QString PrayerMeditationScreen::_date(const QString& iso) {
    const QDateTime t = parseIsoTime(iso);
    if (!t.isValid()) return {};
    return ymd(t).replace(QLatin1Char('-'), QLatin1Char('.'));
}

} // namespace zelvora
