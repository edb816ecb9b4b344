/*
 * Runs the scripture research screen: it lists the books, reads the chosen book's cards into
 * _cells, turns those that pass the chapter filter and search into _items, and shows them in a
 * grid or, below 700 pixels, in the phone layout. _init picks the book, _loadCells reads it, and
 * rebuild redraws the frame from the current state. Signals from the hub, the stores and the
 * settings lead back into these methods. The loads are coroutines, so each run takes a number from
 * a counter and gives up when a newer run has raised it. The book, chapter and scroll offset live
 * in one static place that outlasts the page.
 */
#include "ui/research/scripture/scripture_research_page.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_page_data.h"
#include "services/research/tree/book_tree_store.h"
#include "services/research/tree/sr_added_book.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/strip_scroll_bar.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_sel.h"
#include "ui/research/bt_picker.h"
#include "ui/research/scripture/sr_bar_cache.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_search_ctl.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/scripture/sr_xrefs.h"
#include "ui/research/scripture/sr_shade.h"
#include "ui/research/scripture/sr_phone.h"
#include "ui/research/scripture/sr_toc_glide.h"
#include "ui/research/sr_card_batch_dialog.h"
#include "ui/research/scripture/sr_toc.h"
#include "ui/research/scripture/sr_user_columns.h"
#include "ui/research/scripture/sr_user_links_col.h"
#include "services/research/grid/sr_synced_map.h"
#include "ui/research/tree/bt_phone_book_button.h"
#include "ui/theme/app_theme.h"
#include "util/run_logged.h"

#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/hangul_translate_icon.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Where a card scrolled to lies in the view: a little below the top, with its neighbour above.
constexpr double kSrTargetAlign = 0.15;

// Shared by all pages and changeable through setBookLookPauseMsForTests, so the retry loop in
// _init need not wait the normal pause under test.
int bookLookPauseMs = ScriptureResearchPage::kBookLookPauseMs;

// Asked anew at each use, so a change of the interface language shows the next time a text is
// made.
bool pageKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// Green when on, grey when off. _loadTranslit and _toggleTranslit both set it together with the
// checked state, so the two agree.
QIcon HangulTranslateIconFor(bool on) {
    return HangulTranslateIcon::icon(19, QColor::fromRgba(on ? 0xFF2E7D32 : 0xFF6B7C85));
}

} // namespace

// Created on first use and kept until the program ends, so a page opened later finds the book,
// chapter and offset that _remember or _selectBook left here.
SrRememberedPlace& srRememberedPlace() {
    static SrRememberedPlace place;
    return place;
}

// Takes the navigator that holds `from`, else the current one, and opens nothing when neither
// exists. The coroutine stays suspended after the push until the navigator's task ends.
QCoro::Task<> openScriptureResearch(QWidget* from) {
    ResearchDbHub::instance().checkFiles();
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QPointer<DeskNavigator> navPtr(nav);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("scriptureResearch"));
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> holderPtr(holder);
    // The close callback can run when the holder or its navigator is gone, hence the two guarded
    // pointers. It pops only while the holder is on top, as otherwise it would close whatever page
    // lies over it.
    col->addWidget(new ScriptureResearchPage([holderPtr, navPtr] {
        if (holderPtr && navPtr && navPtr->top() == holderPtr) navPtr->pop();
    }));
    PlainScreenPage::applyPageTheme(holder);
    einkFilter(holder);
    (void)co_await nav->push(holder);
}

// The order counts: _buildFrame uses the dock, card and shade controllers, and _loadTranslit needs
// the button that _buildFrame makes. _init comes last, when the widgets stand, the stored widths
// are read and the signals are connected.
ScriptureResearchPage::ScriptureResearchPage(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("scriptureResearchPage"));
    // Takes the tint off a card 2.4 seconds after a scroll has landed on it. _scrollStep starts
    // the timer and _scrollToUid stops it.
    _tintClear.setSingleShot(true);
    _tintClear.setInterval(2400);
    connect(&_tintClear, &QTimer::timeout, this, [this] { _setTarget({}); });
    _dock = new RevDockCtl(this);
    _cards = new SrCards(this);
    _shading = new SrShade(this);
    _buildFrame();
    _shading->_loadShade();
    _loadTranslit();
    _loadW();
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, &ScriptureResearchPage::_onHub);
    connect(&ParagraphExtrasService::instance(), &ParagraphExtrasService::changed, this,
            &ScriptureResearchPage::_onExtras);
    connect(&RevisionOverlay::instance(), &RevisionOverlay::changed, this, &ScriptureResearchPage::_onExtras);
    RevisionOverlay::instance().reload();
    connect(&srCardState(), &ChangeNotifier::changed, this, &ScriptureResearchPage::_onCard);
    connect(&srUserStoresChanged(), &ChangeNotifier::changed, this, &ScriptureResearchPage::_onExtras);
    srLoadUserStores();
    connect(&BookTreeStore::instance(), &BookTreeStore::changed, this, &ScriptureResearchPage::_onExtras);
    connect(&srAddedBook(), &ChangeNotifier::changed, this, &ScriptureResearchPage::_onAdded);
    BookTreeStore::instance().load();
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ScriptureResearchPage::_onExtras);
    _gl = std::make_unique<SrGlossEditors>(_glKey, this, [this] { _redrawRows(); }, [this] { return _reloadKeep(); });
    _glEditors = _gl.get();
    _gl->installHooks();
    // The contents follow the chapter only through its buttons, so a scroll of this list asks
    // nothing here; the phone layout's own list moves its open cell sheet as it scrolls (SrPhone).
    _init();
}

// The body runs before QWidget deletes the child widgets, so _remember can still read the list's
// scroll offset here. Clearing _alive first makes the handlers that test it return at once.
ScriptureResearchPage::~ScriptureResearchPage() {
    _alive = false;
    _remember();
    _gl->clearHooks();
}

// ---- Spine -------------------------------------------------------------------------------------

QList<SrBook> ScriptureResearchPage::_srBooks() const {
    // Without a session database the full list is offered. With one, the library's own book uids
    // take part in choosing which books to offer.
    const QList<SrBook> books = ScriptureResearch::instance().books();
    if (!hasSessionDatabase()) return books;
    return srOfferedBooks(books, srLibraryBookUids(database()));
}

// Changes the pause for every page in the process, and it stays changed until set again.
void ScriptureResearchPage::setBookLookPauseMsForTests(int ms) {
    bookLookPauseMs = ms;
}

// Finds the books, picks the remembered one or else the first, loads its cards and goes back to
// the remembered place. It ends with initEnded, true when a newer start or a book choice overtook
// it. Nothing is emitted when the page died meanwhile.
QCoro::Task<> ScriptureResearchPage::_init() {
    // Raising the counter is what cancels an earlier run: its own number no longer matches at its
    // next check. _selectBook raises it for the same reason.
    const quint64 gen = ++_initGen;
    QPointer<ScriptureResearchPage> self(this);
    // A newer start, or a book chosen meanwhile, makes this run's results stale.
    auto stale = [&] { return !self || gen != _initGen; };
    ScriptureResearch::instance().loadUserBooks();
    srLoadEngineName();
    QList<SrBook> books = _srBooks();
    // The first look has already happened without a wait. Each further look follows one pause, up
    // to kBookLooks of them, because the books may become available only after the page opens.
    for (int i = 0; books.isEmpty() && i < kBookLooks; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(bookLookPauseMs));
        if (stale()) {
            if (self) emit initEnded(true);
            co_return;
        }
        books = _srBooks();
    }
    if (stale()) {
        if (self) emit initEnded(true);
        co_return;
    }
    _books = books;
    // Turns an empty list from "still looking" into "none found": _refreshBody shows the progress
    // page before this and the missing-database message after it.
    _ready = true;
    if (_books.isEmpty()) {
        _book.reset();
        _loading = false;
        rebuild();
        emit initEnded(false);
        co_return;
    }
    _fillTitles();
    SrRememberedPlace& place = srRememberedPlace();
    // The first book stands when nothing is remembered or the remembered book is no longer
    // offered.
    _book = _books.first();
    for (const SrBook& b : _books)
        if (place.bookUid && b.bookUid == *place.bookUid) {
            _book = b;
            break;
        }
    const bool restoring = place.bookUid && _book->bookUid == *place.bookUid;
    // Copied before the wait below, because the place is shared and another choice or page may
    // change it while the cards load.
    const std::optional<QString> ch = place.ch;
    const double offset = place.offset;
    // Despite its name, true here asks _loadCells for the jump to the done position. A restored
    // place goes without it, or the jump would compete with _backTo for the scroll offset.
    _jumpDone = !restoring;
    co_await _loadCells();
    if (stale()) {
        if (self) emit initEnded(true);
        co_return;
    }
    // The load has just cleared the chapter filter, so the remembered chapter and offset can be
    // put back only now.
    if (restoring) co_await _backTo(ch, offset);
    if (self) emit initEnded(false);
}

// Reads the cards of _book and replaces the shown ones. Only the newest run gets through: a
// superseded one returns without touching the cards and without emitting cellsLoaded.
QCoro::Task<> ScriptureResearchPage::_loadCells() {
    const quint64 gen = ++_cellsGen;
    QPointer<ScriptureResearchPage> self(this);
    _loading = true;
    // Rebuilding while _loading is set empties the rows and shows the progress page, which stays
    // up during the read.
    rebuild();
    if (!_book) {
        _loading = false;
        rebuild();
        co_return;
    }
    // Lets the progress show before the read.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The wait let other events run, so the page may be gone, a newer load begun or the book
    // dropped.
    if (!self || gen != _cellsGen || !_book) co_return;
    // A copy, so the rest of the run speaks of one book even if _book is set to another.
    const SrBook book = *_book;
    std::pair<QList<SrCell>, std::optional<qint64>> loaded;
    try {
        loaded = ScriptureResearch::instance().cells(book);
    } catch (const std::exception&) {
        // A failed read counts as an empty book without a library counterpart: no cards, and the
        // notice that it is not in the library.
        loaded = {};
    }
    SrLibraryChapters chapters;
    // Chapter order and titles come from the library, so they need both a library book id and an
    // open database. Without them the order stays empty and _chLabel falls back to the bare
    // chapter code.
    if (loaded.second && hasSessionDatabase()) chapters = srLibraryChapters(database(), *loaded.second, pageKo());
    srSortCards(loaded.first, chapters.order);
    if (!self || gen != _cellsGen) co_return;
    _cards->_doneLoad();
    // The cards being replaced are freed once the new ones are on screen.
    QTimer::singleShot(0, this, [gone = std::exchange(_cells, std::move(loaded.first))] {});
    _evMap.clear();
    _bookCode = chapters.code;
    _chTitles = chapters.titles;
    _chTitlesEn = chapters.titlesEn;
    _noLocal = !loaded.second;
    // The filter holds a chapter code of the cards just replaced. Callers that want it kept save
    // it first and hand it to _backTo.
    _chFilter.reset();
    _loading = false;
    if (!_pendingUid.isEmpty()) {
        // The hit's row comes first, tinted: no row above it is made for a view that leaves them at
        // once, nor the hit's own row again for its tint.
        _targetUid = _pendingUid;
        _openAtUid = _pendingUid;
    }
    rebuild();
    // Holds for the one rebuild above. Left set, it would pull the list back to this card at each
    // later rebuild.
    _openAtUid.clear();
    _loadRev(loaded.second, gen);
    // Compared with the loaded book, so the request waits if another book is loaded first.
    if (_buildUid && *_buildUid == book.bookUid) {
        // A book added with card analysis: its cards go to one batch once they are drawn.
        _buildUid.reset();
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->isVisible() || self->_cells.isEmpty()) return;
            runLogged(QStringLiteral("sr.addedBatch"),
                      srCardRunBatch(self, self->_cells, self->_srBookTitle(),
                                     [self](const QString& code) { return self ? self->_chLabel(code) : code; },
                                     pageKo() ? QStringLiteral("가져온 책") : QStringLiteral("added book")));
        });
    }
    if (!_pendingUid.isEmpty()) {
        // Copied and cleared before the scroll is queued, so the next load does not jump to the
        // same card again. An awaited card also takes the place of the jump to the done position.
        const QString uid = _pendingUid;
        _pendingUid.clear();
        _jumpDone = false;
        QTimer::singleShot(0, this, [this, uid] { _scrollToUid(uid); });
    } else if (_jumpDone) {
        // The jump to the done position comes with the done marks.
        _jumpDone = false;
        _cards->_doneLoad();
        // A hidden page skips the jump, though its flag is already spent.
        if (isVisible()) _cards->_doneJump();
    }
    emit cellsLoaded();
}

// Loads the same book again and returns the reader to the same chapter and offset. Both are saved
// first because _loadCells drops the filter and the rows.
QCoro::Task<> ScriptureResearchPage::_reloadKeep() {
    QPointer<ScriptureResearchPage> self(this);
    const std::optional<QString> ch = _chFilter;
    const double offset = _list->scrollOffset();
    std::optional<QString> uid;
    // Takes the paragraph number from the middle of an editor key: "note|42|x" gives 42. Keys of
    // another shape leave pid at 0, and no card is looked for.
    static const QRegularExpression editorKey(QStringLiteral("^[a-z]+\\|(\\d+)\\|"));
    qint64 pid = 0;
    if (_glKey)
        if (const auto m = editorKey.match(*_glKey); m.hasMatch()) pid = m.captured(1).toLongLong();
    if (pid >= 1)
        for (const SrCell& c : _cells)
            if (c.pid == pid) {
                // The uid is kept rather than the index, since the reload may put the card in
                // another position.
                uid = c.paraUid;
                break;
            }
    co_await _loadCells();
    if (!self) co_return;
    co_await _backTo(ch, offset);
    if (!self) co_return;
    // Above offset 0 the restored offset already leads back to where the reader was. At the top,
    // the card whose editor was open is scrolled to instead.
    if (uid && offset <= 0) _scrollToUid(*uid);
}

// Without a book the uid becomes empty, so the next _init starts at its first book. Without a list
// the earlier offset stays.
void ScriptureResearchPage::_remember() {
    SrRememberedPlace& place = srRememberedPlace();
    place.bookUid = _book ? std::optional<QString>(_book->bookUid) : std::nullopt;
    place.ch = _chFilter;
    if (_list) place.offset = _list->scrollOffset();
}

// Changes to a listed book and starts at its top. An unknown uid changes nothing.
void ScriptureResearchPage::_selectBook(const QString& uid) {
    for (const SrBook& b : _books)
        if (b.bookUid == uid) {
            ++_initGen; // a start-up still retrying must not take the choice back
            _book = b;
            SrRememberedPlace& place = srRememberedPlace();
            // The place is overwritten at once, so that a restart of _init during the load returns
            // to this book and not to a chapter or offset of the former one.
            place.bookUid = uid;
            place.ch.reset();
            place.offset = 0;
            // Asks _loadCells to jump to the done position once the cards are there, unless a
            // particular card is awaited.
            _jumpDone = true;
            // Not awaited: the task runs on by itself from its first suspension, and its
            // generation check settles quick choices in favour of the last.
            _loadCells();
            return;
        }
}

// A title set in the book tree comes first, then the display title kept by _fillTitles, then the
// book's own title in the interface language.
QString ScriptureResearchPage::_bookTitle(const SrBook& book) const {
    const bool ko = pageKo();
    const BookTreeStore& tree = BookTreeStore::instance();
    if (tree.hasTitle(book.bookUid)) {
        const auto [koTitle, enTitle] = tree.titlePair(book);
        // The other language stands in for a missing title: a Korean interface with only an
        // English title returns the English one, and an English interface with only a Korean title
        // the Korean one.
        if ((!ko || koTitle.isEmpty()) && !enTitle.isEmpty()) return enTitle;
        return koTitle;
    }
    if (auto it = _titles.constFind(book.bookUid); it != _titles.constEnd()) return *it;
    return ko && !book.titleKo.isEmpty() ? book.titleKo : book.titleEn;
}

// Independent of the interface language. A book with titleKo "창세기" and titleEn "Genesis" gives
// "창세기 (Genesis)"; with an empty titleKo it gives "Genesis".
QString ScriptureResearchPage::_srBookTitle() const {
    if (!_book) return {};
    if (!_book->titleKo.isEmpty()) return _book->titleKo + QStringLiteral(" (") + _book->titleEn + QLatin1Char(')');
    return _book->titleEn;
}

QString ScriptureResearchPage::_chLabel(const QString& code) const {
    const QString t = _chTitles.value(code);
    return t.isEmpty() ? code : t;
}

// Starts over only when it matters to this page: the number of offered books changed, or the
// current book is no longer among them.
void ScriptureResearchPage::_onHub() {
    if (!_alive || _hubBusy) return;
    const QList<SrBook> books = _srBooks();
    if (!_books.isEmpty() && books.size() == _books.size() && _book) {
        for (const SrBook& b : books)
            if (b.bookUid == _book->bookUid) return;
    }
    // Signals that arrive during the restart are ignored until it ends, so one restart does not
    // set off another.
    _hubBusy = true;
    // _init reads the place back to restore it. With no books yet there is nothing to save, and
    // saving would wipe the place an earlier page left.
    if (!_books.isEmpty()) _remember();
    QPointer<ScriptureResearchPage> self(this);
    // The pointer is a parameter, not a capture. Parameters are copied into the coroutine's frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](QPointer<ScriptureResearchPage> self) -> QCoro::Task<> {
        co_await self->_init();
        if (self) self->_hubBusy = false;
    }(self);
}

// Keeps only the titles that differ from what _bookTitle would fall back to, so a book without an
// entry still gets its plain title.
void ScriptureResearchPage::_fillTitles() {
    const bool ko = pageKo();
    for (const SrBook& b : _books) {
        const QString t = ScriptureResearch::instance().displayTitle(b, ko);
        if (t != (ko && !b.titleKo.isEmpty() ? b.titleKo : b.titleEn)) _titles.insert(b.bookUid, t);
    }
}

// A user research book just added elsewhere: listed, selected, and its cards analysed when asked.
void ScriptureResearchPage::_onAdded() {
    // A notification without a value, such as one from the clearing below, ends here. A hidden
    // page also leaves the value in place, for a visible page to take.
    const std::optional<SrAdded> added = srAddedBook().value();
    if (!added || !_alive || !isVisible()) return;
    // Clears the shared value so the book is handled once; `added` is a copy and stays usable.
    srAddedBook().set(std::nullopt);
    ScriptureResearch::instance().loadUserBooks();
    _books = _srBooks();
    _fillTitles();
    const bool listed = std::any_of(_books.cbegin(), _books.cend(), [&](const SrBook& b) { return b.bookUid == added->bookUid; });
    if (!listed) return;
    // Must be set before _selectBook, whose load checks it to start the batch analysis.
    if (added->analyse) _buildUid = added->bookUid;
    rebuild();
    _selectBook(added->bookUid);
}

// Compares the published state of each card with the one last seen and handles only the changes. A
// card outside this book is noted as seen and otherwise skipped.
void ScriptureResearchPage::_onCard() {
    const QHash<QString, QString> states = srCardState().value();
    bool redraw = false;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        // value() gives an empty string for an unknown key too, so contains() is needed to tell a
        // first sighting with an empty state from an unchanged one.
        if (_cardSeen.value(it.key()) == it.value() && _cardSeen.contains(it.key())) continue;
        _cardSeen.insert(it.key(), it.value());
        const qsizetype at = std::find_if(_cells.cbegin(), _cells.cend(),
                                          [&](const SrCell& c) { return c.paraUid == it.key(); }) -
                             _cells.cbegin();
        // The search result is a distance from the beginning, and equals the size when no card has
        // this uid.
        if (at >= _cells.size()) continue;
        redraw = true;
        // Other states only need the row drawn again; "ok" also means the stored analysis is read
        // anew.
        if (it.value() != QLatin1String("ok")) continue;
        std::optional<SrCell> fresh;
        try {
            fresh = ScriptureResearch::instance().cellByUid(it.key());
        } catch (const std::exception&) {
        }
        if (!fresh) continue;
        // Only the analysis fields are taken over. The texts, the paragraph number and the chapter
        // keep their values, so _items and an edited note stay valid without a reload.
        SrCell& c = _cells[at];
        c.keywordsEn = fresh->keywordsEn;
        c.meaningEn = fresh->meaningEn;
        c.themesEn = fresh->themesEn;
        c.themesKo = fresh->themesKo;
        c.crossrefs = fresh->crossrefs;
        c.keywordsKo = fresh->keywordsKo;
        c.terms = fresh->terms;
        c.meaningKo = fresh->meaningKo;
        c.people = fresh->people;
        c.model = fresh->model;
        c.at = fresh->at;
    }
    if (redraw) _redrawRows();
}

// Serves several signals, from notes and revisions to the book tree and the settings, so it
// refreshes everything they can touch: note texts, the book button and the visible rows.
void ScriptureResearchPage::_onExtras() {
    if (!_alive) return;
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    for (SrCell& c : _cells) {
        // A number below 1 marks a card without a library paragraph, which has no user note to
        // look up.
        if (c.pid < 1) continue;
        const QString note = extras.userNoteOf(c.pid).trimmed();
        if (!note.isEmpty() && note != c.ko) c.ko = note;
    }
    // The book tree can supply titles of its own, so the button is made again with them.
    _fillBookSlot();
    _redrawRows();
}

// Gives the row in the displayed list, headings counted, or -1 when the card is unknown or hidden
// by the filter or the search.
int ScriptureResearchPage::itemOfUid(const QString& uid) const {
    for (int i = 0; i < _items.size(); ++i)
        if (!_items[i].heading && _cells[_items[i].cell].paraUid == uid) return i;
    return -1;
}

// Searches all loaded cards, shown or not. The pointer goes into _cells and holds only until that
// list is replaced, so it must not be kept across a load.
const SrCell* ScriptureResearchPage::cellOfUid(const QString& uid) const {
    for (const SrCell& c : _cells)
        if (c.paraUid == uid) return &c;
    return nullptr;
}

// ---- Frame -------------------------------------------------------------------------------------

void ScriptureResearchPage::rebuild() {
    ++_tick;
    // resizeEvent uses the same 700 pixels. The two must agree, or a resize could change the
    // layout without a rebuild or rebuild at every step.
    _phone = width() < 700;
    _fillBookSlot();
    // Comes before _refreshBody, whose status line and row layout read the new items.
    _refreshItems();
    _refreshBody();
}

// Puts a heading before the first card and wherever the chapter differs from that of the card
// before. Cards of chapters 1, 1, 2 give five items: heading, card, card, heading, card. Each item
// holds an index into _cells, so the items must be made anew whenever the cards are replaced.
void ScriptureResearchPage::_refreshItems() {
    _items.clear();
    QString last;
    bool first = true;
    // While a book loads the grid is hidden: no rows are made for the cards being replaced.
    for (int i : _loading ? QList<int>() : srShownIndexes(_cells, _chFilter, _q)) {
        const SrCell& c = _cells[i];
        if (first || c.ch != last) _items << SrDisplayItem{true, c.ch, -1};
        first = false;
        last = c.ch;
        // Asked for just before the card is added, when the size equals the row it is about to
        // get: for the very first card the heading is row 0 and the card row 1.
        if (!_openAtUid.isEmpty() && c.paraUid == _openAtUid && !_phone && _list && _model)
            _list->alignAtNextReset(int(_items.size()), kSrTargetAlign);
        _items << SrDisplayItem{false, c.ch, i};
    }
    // Comes after the loop, so the list asks for rows only when the items are complete and the
    // alignment row is set.
    if (_model) _model->resetAll();
    if (_phoneUi) _phoneUi->itemsChanged();
}

int ScriptureResearchPage::_shownCount() const {
    int n = 0;
    for (const SrDisplayItem& it : _items) n += it.heading ? 0 : 1;
    return n;
}

// The page numbers follow the order in which _buildFrame fills the stack: 0 progress, 1 missing
// database, 2 cards.
void ScriptureResearchPage::_refreshBody() {
    if (_books.isEmpty()) _body->setCurrentIndex(_ready ? 1 : 0);
    else if (_loading) _body->setCurrentIndex(0);
    else _body->setCurrentIndex(2);
    _noLocalStrip->setVisible(_noLocal);
    // The wide layout shows either the contents with their drag handle or the narrow strip that
    // opens them; the phone layout shows neither.
    const bool tocShown = _tocOpen && !_phone;
    _toc->setVisible(tocShown);
    _tocHandle->setVisible(tocShown);
    _tocStrip->setVisible(!_tocOpen && !_phone);
    _toc->setFixedWidth(int(_tocW));
    // The chapters and counts of the book being replaced stay until its successor is read.
    if (!_loading) {
        _toc->rebuild();
        _updateStatus();
    }
    _placeColBar();
    _layoutGrid();
    _search->refresh();
    if (_events) _events->refresh();
    if (_phoneUi) _phoneUi->sync();
}

// Headings do not count. With twelve cards shown, nine of them with a paragraph number above 0,
// the line reads 12 cells and 9 linked.
void ScriptureResearchPage::_updateStatus() {
    int shown = 0, linked = 0;
    for (const SrDisplayItem& it : _items) {
        if (it.heading) continue;
        ++shown;
        if (_cells[it.cell].pid > 0) ++linked;
    }
    if (pageKo())
        _status->setText(QStringLiteral("셀 %1 · 서재 본문 연결 %2 · 열 경계를 끌어 폭 조절(두 번 누르면 처음 폭)")
                             .arg(shown)
                             .arg(linked));
    else
        _status->setText(L10nService::instance().tF(
            QStringLiteral("{0} cells · {1} linked · drag column edges to resize (double-click resets)"), {shown, linked}));
}

// Fits the columns to the viewport and lays out the visible rows again, keeping their widgets
// where the factory can adapt them.
void ScriptureResearchPage::_layoutGrid() {
    const int avail = std::max(1, _hScroll->viewport()->width());
    _cols.fit(avail);
    double total = 0;
    for (int i = 0; i < kSrCols; ++i) total += _cols.wFit[i];
    // Rounded up so the last column is not cut, and at least the viewport's width: fitted columns
    // totalling 1180.4 give 1181 in a viewport of 1000, but 1300 in one of 1300.
    _gridWidth = std::max(int(std::ceil(total)), avail);
    // A drag or a move only lays the live rows out again; making their cells anew cost a frame.
    QList<int> fitted;
    const int first = _list->firstVisibleRow();
    for (int row = first; first >= 0 && row <= _list->lastVisibleRow(); ++row) {
        QWidget* cell = _list->cellWidget(row);
        // A row whose cell is missing or cannot be laid out again is reported to the model
        // instead, which has it made anew.
        if (cell && _factory->relayout(cell)) fitted << row;
        else _model->touch(row);
    }
    // The height is the viewport's own, so the outer area scrolls only sideways and vertical
    // scrolling stays with the list inside.
    _gridInner->setFixedSize(_gridWidth, std::max(1, _hScroll->viewport()->height()));
    _header->rebuild();
    // Follows the new grid width and header, so the rows are measured again at the width they now
    // have.
    for (int row : fitted) _list->invalidateRow(row);
    _factory->relayoutPrepared();
}

void ScriptureResearchPage::_redrawRows() {
    // Rows out of view are made anew, and measured, when they scroll in.
    if (_list->firstVisibleRow() >= 0) _model->touchRange(_list->firstVisibleRow(), _list->lastVisibleRow());
}

void ScriptureResearchPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool phone = width() < 700;
    // A rebuild ends in _layoutGrid as well, so crossing the phone width needs no second layout.
    if (phone != _phone) rebuild();
    else _layoutGrid();
}

// Watches several widgets at once: resizes of the grid's viewport, the wheel, drags of the
// contents handle, and presses on widgets that carry a card's uid.
bool ScriptureResearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == _hScroll->viewport()) {
        _layoutGrid();
        return false;
    }
    if (event->type() == QEvent::Wheel && _hScroll) {
        auto* e = static_cast<QWheelEvent*>(event);
        // With the Meta modifier the wheel moves the grid sideways and the event ends here;
        // otherwise the list scrolls as usual.
        if (e->modifiers() & Qt::MetaModifier) {
            QScrollBar* bar = _hScroll->horizontalScrollBar();
            // Some devices report the turn on the horizontal axis when a modifier is held, so that
            // value is used when the vertical one is 0.
            const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
            bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
            return true;
        }
        return false;
    }
    if (watched == _tocHandle) {
        // The handle also hears polish, show and paint events: only mouse events are read as such.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            // Global coordinates, because the handle itself moves as the panel grows and local
            // ones would shift under the pointer.
            _tocDragX = static_cast<QMouseEvent*>(event)->globalPosition().x();
        } else if (type == QEvent::MouseMove && _tocDragX) {
            const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
            // Each move adds its own difference: from 220, a move of 30 to the right gives 250.
            // The limits are the same that _loadW applies to the stored width.
            _tocW = std::clamp(_tocW + x - *_tocDragX, 140.0, 480.0);
            _tocDragX = x;
            _toc->setFixedWidth(int(_tocW));
        } else if (type == QEvent::MouseButtonRelease && _tocDragX) {
            _tocDragX.reset();
            // Stored on release only, not at every step of the drag.
            _saveW();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->property("srUid").isValid()) {
            const QString uid = w->property("srUid").toString();
            // Rows made ahead carry the tint of the card current when they were made.
            if (_curCell != uid) _factory->dropPrepared();
            // The press goes on to the base class, so picking the card does not keep its widgets
            // from the click.
            _curCell = uid;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties the slot and puts in a new button for the present books, titles and layout. With no
// books it stays empty.
void ScriptureResearchPage::_fillBookSlot() {
    if (!_bookSlot) return;
    // _buildAppBar gives the slot a horizontal box layout; the cast relies on that.
    auto* line = static_cast<QHBoxLayout*>(_bookSlot->layout());
    while (QLayoutItem* item = line->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Choosing a book leads here through _selectBook and rebuild while the old button may
            // still be running its own callback. So it is hidden now and deleted only once control
            // is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        // Deletes the layout's item only; the widget is not owned by it.
        delete item;
    }
    if (_books.isEmpty()) return;
    // The button's callbacks can outlast the page, for instance in an open picker, so they hold it
    // by a guarded pointer.
    auto titleOf = [self = QPointer<ScriptureResearchPage>(this)](const SrBook& b) {
        return self ? self->_bookTitle(b) : b.titleEn;
    };
    auto select = [self = QPointer<ScriptureResearchPage>(this)](const QString& uid) {
        if (self) self->_selectBook(uid);
    };
    if (_phone) {
        line->addWidget(btPhoneBookButton(_books, this, select,
                                          _book ? std::optional<QString>(_book->bookUid) : std::nullopt, titleOf));
        return;
    }
    auto* button = new BookTreeButton(_books, titleOf, _book, select, _bookSlot);
    button->setObjectName(QStringLiteral("srBookTitle"));
    line->addWidget(button);
}

// Needs _shading to exist, and makes _search, _translitButton and _bookSlot, which _buildFrame and
// the constructor rely on afterwards.
void ScriptureResearchPage::_buildAppBar() {
    L10nService& l10n = L10nService::instance();
    _appBar = new QWidget(this);
    _appBar->setObjectName(QStringLiteral("srAppBar"));
    _appBar->setAttribute(Qt::WA_StyledBackground, true);
    _appBar->setStyleSheet(QStringLiteral("#srAppBar { background: #E6F4F1; }"));
    _appBarRow = new QHBoxLayout(_appBar);
    _appBarRow->setContentsMargins(12, 6, 8, 6);
    auto* title = new QLabel(QStringLiteral("📖 ") + l10n.tE(QStringLiteral("Scripture Research")), _appBar);
    title->setObjectName(QStringLiteral("srTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C; font-size: 16px;"));
    _appBarRow->addWidget(title);
    _bookSlot = new QWidget(_appBar);
    _bookSlot->setObjectName(QStringLiteral("srBookTreeSlot"));
    auto* slotLine = new QHBoxLayout(_bookSlot);
    slotLine->setContentsMargins(8, 0, 0, 0);
    _appBarRow->addWidget(_bookSlot);
    _appBarRow->addStretch(1);
    // One maker for both chapter buttons: the sign of the step decides name, sign and tooltip, and
    // the click passes the step to _chNav.
    auto navButton = [&](int step) {
        auto* b = new QToolButton(_appBar);
        b->setObjectName(step < 0 ? QStringLiteral("srPrevChapter") : QStringLiteral("srNextChapter"));
        b->setText(step < 0 ? QStringLiteral("‹") : QStringLiteral("›"));
        b->setAutoRaise(true);
        b->setToolTip(tr(step < 0 ? "srPrevChapter" : "srNextChapter"));
        connect(b, &QToolButton::clicked, this, [this, step] { _chNav(step); });
        _appBarRow->addWidget(b);
    };
    navButton(-1);
    navButton(1);
    _numField = new QLineEdit(_appBar);
    _numField->setObjectName(QStringLiteral("srNumField"));
    _numField->setFixedSize(96, 28);
    _numField->setPlaceholderText(srTr("srNumHint"));
    // The sign is a label laid over the field, not part of its text, so _goNum receives only what
    // was typed. The text margin keeps the typing clear of it.
    auto* section = new QLabel(QStringLiteral("§"), _numField);
    section->setGeometry(6, 0, 10, 28);
    _numField->setTextMargins(12, 0, 0, 0);
    connect(_numField, &QLineEdit::returnPressed, this, [this] { _goNum(_numField->text()); });
    _appBarRow->addWidget(_numField);
    _search = new SrSearchCtl(this);
    _search->addBarControls(_appBarRow, _appBar);
    _translitButton = new QToolButton(_appBar);
    _translitButton->setObjectName(QStringLiteral("srTranslit"));
    _translitButton->setCheckable(true);
    _translitButton->setAutoRaise(true);
    _translitButton->setToolTip(srTr("srTranslitTip"));
    connect(_translitButton, &QToolButton::clicked, this, [this] { _toggleTranslit(); });
    _appBarRow->addWidget(_translitButton);
    _appBarRow->addWidget(_shading->_shadeBtn(_appBar));
    auto* reset = new QToolButton(_appBar);
    reset->setObjectName(QStringLiteral("srResetFont"));
    // "&" in a button text marks a shortcut letter.
    reset->setText(QStringLiteral("↺ ") + srTr("srResetFontSize").replace(QLatin1Char('&'), QStringLiteral("&&")));
    reset->setAutoRaise(true);
    connect(reset, &QToolButton::clicked, this, [this] { _resetFontAndSize(); });
    _appBarRow->addWidget(reset);
    auto* close = new QToolButton(_appBar);
    close->setObjectName(QStringLiteral("srClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    _appBarRow->addWidget(close);
}

// Builds the widgets from the outside in, then the phone layout beside the grid. _buildAppBar must
// come early, since the banner and result list further down belong to the search controller it
// makes.
void ScriptureResearchPage::_buildFrame() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("srPage"));
    // A palette, not a style sheet: a sheet here would put every cell of the grid under the
    // style sheet style, whose polish of each new widget is most of a row's cost.
    page->setAutoFillBackground(true);
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, Qt::white);
    page->setPalette(ground);
    _shading->attach(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new RevDockHost(_dock, page, this));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _buildAppBar();
    _appBar->setParent(page);
    col->addWidget(_appBar);
    // _refreshBody picks the stack's pages by number, so they must be added as progress, missing,
    // cards.
    _body = new QStackedWidget(page);
    col->addWidget(_body, 1);

    auto* progress = new QLabel(QStringLiteral("…"), _body);
    progress->setObjectName(QStringLiteral("srProgress"));
    progress->setAlignment(Qt::AlignCenter);
    _body->addWidget(progress);
    _missing = new QLabel(srTr("srNoDatabase"), _body);
    _missing->setObjectName(QStringLiteral("srMissing"));
    _missing->setAlignment(Qt::AlignCenter);
    _missing->setWordWrap(true);
    _body->addWidget(_missing);

    _cardArea = new QWidget(_body);
    // The contents and the detail pane at their widths must not hold a narrowing window above
    // the phone width, where neither stands beside the cards.
    _cardArea->setMinimumWidth(1);
    auto* area = new QHBoxLayout(_cardArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    _toc = new SrTocPanel(this, _cardArea);
    area->addWidget(_toc);
    _tocHandle = new QWidget(_cardArea);
    _tocHandle->setObjectName(QStringLiteral("srTocHandle"));
    _tocHandle->setFixedWidth(6);
    _tocHandle->setCursor(Qt::SplitHCursor);
    _tocHandle->installEventFilter(this);
    area->addWidget(_tocHandle);
    auto* strip = new QToolButton(_cardArea);
    strip->setObjectName(QStringLiteral("srTocStrip"));
    strip->setText(QStringLiteral("»\n\n") + srTr("srContents"));
    strip->setToolTip(srTr("srExpandContents"));
    strip->setFixedWidth(26);
    strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    strip->setStyleSheet(QStringLiteral("QToolButton { background: #F1F7F6; border: none; border-right: 1px solid #D5E3E0; }"));
    connect(strip, &QToolButton::clicked, this, [this] { _setTocOpen(true); });
    _tocStrip = strip;
    area->addWidget(strip);

    auto* main = new QWidget(_cardArea);
    auto* mainCol = new QVBoxLayout(main);
    mainCol->setContentsMargins(0, 0, 0, 0);
    mainCol->setSpacing(0);
    _noLocalStrip = new QLabel(srTr("srNotInLibrary"), main);
    _noLocalStrip->setObjectName(QStringLiteral("srNoLocal"));
    _noLocalStrip->setWordWrap(true);
    _noLocalStrip->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; padding: 6px 12px; }"));
    mainCol->addWidget(_noLocalStrip);
    _status = new QLabel(main);
    _status->setObjectName(QStringLiteral("srStatus"));
    _status->setStyleSheet(QStringLiteral("QLabel { color: #6B7C85; font-size: 12px; padding: 4px 12px; }"));
    mainCol->addWidget(_status);
    _colBarSlot = new QWidget(main);
    _colBarSlot->setObjectName(QStringLiteral("srColBarSlot"));
    new QVBoxLayout(_colBarSlot);
    _colBarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    mainCol->addWidget(_colBarSlot);

    _hScroll = new QScrollArea(main);
    _hScroll->setObjectName(QStringLiteral("srGrid"));
    // _layoutGrid sets the inner widget's size itself; an area that resized its content would
    // override it.
    _hScroll->setWidgetResizable(false);
    _hScroll->setFrameShape(QFrame::NoFrame);
    _hScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _hScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _hScroll->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: 10px; }"));
    SrBarCache::attach(_hScroll->horizontalScrollBar());
    _gridInner = new QWidget;
    auto* gridCol = new QVBoxLayout(_gridInner);
    gridCol->setContentsMargins(0, 0, 0, 0);
    gridCol->setSpacing(0);
    _header = new SrHeaderRow(this, _gridInner);
    gridCol->addWidget(_header);
    _search->addBanner(gridCol, _gridInner);
    _model = new SrGridModel(this);
    _factory = std::make_unique<SrRowFactory>(this);
    _list = new ParagraphListView(_gridInner);
    _list->setObjectName(QStringLiteral("srRows"));
    _list->replaceVerticalScrollBar(new StripScrollBar(_list));
    SrBarCache::attach(_list->verticalScrollBar());
    _factory->follow(_list, _model);
    _list->setCellFactory(_factory.get());
    _list->setModel(_model);
    // Lets eventFilter see the wheel over the rows, for the sideways scroll.
    _list->viewport()->installEventFilter(this);
    gridCol->addWidget(_selWrap(_list), 1);
    // A column drag makes the grid a few pixels wider or narrower on each step: what it shows
    // runs on unchanged to the left of the dragged edge, so these paint only the strip a new
    // width uncovers, and the rows' cells that only move are copied on the screen.
    for (QWidget* w : {_gridInner, static_cast<QWidget*>(_list), _list->viewport()}) w->setAttribute(Qt::WA_StaticContents);
    _hScroll->setWidget(_gridInner);
    // The viewport can change size without the page doing so, as when the contents panel is
    // dragged; its resize is what fits the columns again.
    _hScroll->viewport()->installEventFilter(this);
    mainCol->addWidget(_hScroll, 1);
    _search->addResults(mainCol, main, _hScroll);
    area->addWidget(main, 1);
    _events = new SrEventsCtl(this);
    _events->addDetail(area, _cardArea, main);
    // A card's link to a research-board event opens it in the pane, on its "Deep Research" side.
    srOpenEventHook() = [](SrPageState* state, const SrEvent& event) {
        if (auto* page = dynamic_cast<ScriptureResearchPage*>(state); page && page->events()) page->events()->openEvent(event, 1);
    };
    _body->addWidget(_cardArea);
    // The phone layout reaches the page's actions through these callbacks, so a number jump or a
    // copy runs the same code in both layouts.
    SrPhoneHost host;
    host.view = this;
    host.rebuild = [this] { rebuild(); };
    host.saveW = [this] { _saveW(); };
    host.resetFontAndSize = [this] { _resetFontAndSize(); };
    host.goNum = [this](const QString& text) { _goNum(text); };
    host.scrollToUid = [this](const QString& uid) { _scrollToUid(uid); };
    host.setFlipOn = [this](bool on) { _setFlipOn(on); };
    host.copyText = [this](const QString& text, const QString& label) { runLogged(QStringLiteral("sr.copy"), _copyText(text, label)); };
    host.sendCell = [this](const SrCell& cell) { runLogged(QStringLiteral("sr.send"), _sendLogged(cell)); };
    host.searchRow = [this](QWidget* parent) { return _search->_phoneSearchRow(parent); };
    host.allBooks = [this] { _search->_phoneAll(); };
    host.status = _status;
    host.grid = _hScroll;
    _phoneUi = new SrPhone(this, std::move(host));
    // Inserting at the status line's index pushes that line down, which puts the phone's search
    // row directly above it.
    mainCol->insertWidget(mainCol->indexOf(_status), _phoneUi->searchSlot());
    mainCol->addWidget(_phoneUi->area(), 1);
    _refreshBody();
}

// ---- Columns -----------------------------------------------------------------------------------

void ScriptureResearchPage::_loadW() {
    Preferences& prefs = Preferences::instance();
    // A stored value of the wrong type, or not a usable list, leaves its default.
    if (const auto s = prefs.getString(QStringLiteral("sr_col_w_v1")))
        if (const auto w = srParseWidths(*s)) _cols.w = *w;
    // An absent setting leaves the value the columns began with.
    if (const auto b = prefs.getBool(QStringLiteral("sr_fit_win"))) _cols.fitWin = *b;
    if (const auto s = prefs.getString(QStringLiteral("sr_col_order_v1")))
        if (const auto o = srParseOrder(*s)) _cols.order = *o;
    if (const auto s = prefs.getString(QStringLiteral("sr_col_vis_v1")))
        if (const auto v = srParseVis(*s)) _cols.vis = *v;
    // Accepts only finite numbers and brings them into range: a stored contents width of 900
    // becomes 480, while a missing or infinite one leaves the default.
    auto width = [&](const char* key, double& into, double lo, double hi) {
        if (const auto d = prefs.getDouble(QString::fromLatin1(key)); d && std::isfinite(*d))
            into = std::clamp(*d, lo, hi);
    };
    width("sr_toc_w", _tocW, 140, 480);
    _tocOpen = prefs.getBool(QStringLiteral("sr_toc_open")).value_or(true);
    _flipOn = prefs.getBool(QStringLiteral("sr_flip_on")).value_or(false);
    width("sr_hit_w", _hitW, 200, 1600);
    width("sr_detail_w", _detailW, 360, 1100);
}

// Stores the column layout and the panel widths together. The open state of the contents, the flip
// switch and the transliteration switch are stored by their own setters.
void ScriptureResearchPage::_saveW() {
    Preferences& prefs = Preferences::instance();
    prefs.setString(QStringLiteral("sr_col_w_v1"), srWidthsJson(_cols.w));
    prefs.setString(QStringLiteral("sr_col_vis_v1"), srVisJson(_cols.vis));
    prefs.setString(QStringLiteral("sr_col_order_v1"), srOrderJson(_cols.order));
    prefs.setBool(QStringLiteral("sr_fit_win"), _cols.fitWin);
    prefs.setDouble(QStringLiteral("sr_toc_w"), _tocW);
    prefs.setDouble(QStringLiteral("sr_hit_w"), _hitW);
    prefs.setDouble(QStringLiteral("sr_detail_w"), _detailW);
}

// Also stores the new order, as a move is a single finished step, unlike a resize.
void ScriptureResearchPage::_moveCol(int dragged, int target) {
    _cols.moveCol(dragged, target);
    ++_tick;
    _layoutGrid();
    _saveW();
}

// Called for every step of a column drag. The preferences are written only when `done` is set, and
// a final call with dx 0 stores without another layout.
void ScriptureResearchPage::_resizeCol(int i, double dx, bool done) {
    if (dx != 0) {
        _cols.resize(i, dx);
        ++_tick;
        _layoutGrid();
    }
    if (done) _saveW();
}

void ScriptureResearchPage::_resetCol(int i) {
    _cols.resetWidth(i);
    ++_tick;
    _layoutGrid();
    _saveW();
}

// Resets fonts, sizes, column widths and the two panel widths. The order and visibility of the
// columns and the width of the search results stay as they are.
void ScriptureResearchPage::_resetFontAndSize() {
    AppSettings::instance().resetFonts();
    AppSettings::instance().resetSizes();
    for (int i = 0; i < kSrCols; ++i) _cols.w[i] = kSrColDefaultW[i];
    _detailW = 560;
    _tocW = 220;
    rebuild();
    _saveW();
}

// ---- Text --------------------------------------------------------------------------------------

void ScriptureResearchPage::_loadTranslit() {
    // A setting not yet stored counts as off.
    const bool on = Preferences::instance().getBool(QStringLiteral("sr_translit_v1")).value_or(false);
    _translit = on;
    _translitButton->setChecked(on);
    _translitButton->setIcon(HangulTranslateIconFor(on));
}

void ScriptureResearchPage::_toggleTranslit() {
    _translit = !_translit;
    _translitButton->setChecked(_translit);
    _translitButton->setIcon(HangulTranslateIconFor(_translit));
    // The reading dictionary is asked for before the rebuild, whose rows are the ones to show the
    // readings.
    if (_translit) TranslitRubyDict::ensure();
    rebuild();
    Preferences::instance().setBool(QStringLiteral("sr_translit_v1"), _translit);
}

void ScriptureResearchPage::_setFlipOn(bool on) {
    _flipOn = on;
    rebuild();
    Preferences::instance().setBool(QStringLiteral("sr_flip_on"), on);
}

// Finds the paragraph a selected text belongs to, among the shown cards with a library number. The
// flag is true when the match lay in the card's `en` text.
std::optional<std::pair<qint64, bool>> ScriptureResearchPage::_talkPidFor(const QString& selected) const {
    // A selection can carry line breaks and spaces that the stored text lacks, so both sides are
    // compared without white space: "In the", a line break and "beginning" become
    // "Inthebeginning".
    auto squeeze = [](QString s) {
        s.remove(QRegularExpression(QStringLiteral("\\s")));
        return s;
    };
    QString probe = squeeze(selected);
    // Fewer than two characters would match almost anywhere, so they give no result. Of longer
    // selections the first 40 characters decide, which also lets one that runs on into the next
    // cell match.
    if (probe.size() < 2) return std::nullopt;
    probe = probe.left(40);
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    // All cards are gone through once per pass, so the kind of text outranks the position: a
    // revision match in the last card wins over a note match in the first, and `en` text is tried
    // last.
    for (int pass = 0; pass < 3; ++pass)
        for (const SrDisplayItem& it : _items) {
            if (it.heading) continue;
            const SrCell& c = _cells[it.cell];
            if (c.pid < 1) continue;
            if (pass == 0) {
                for (const RevRow& r : RevisionOverlay::instance().byPara().value(c.pid))
                    if (squeeze(r.text).contains(probe) || squeeze(r.note).contains(probe) ||
                        squeeze(r.rawNote).contains(probe))
                        return std::pair{c.pid, false};
            } else if (pass == 1) {
                if (squeeze(c.ko).contains(probe) || squeeze(extras.userNoteOf(c.pid)).contains(probe))
                    return std::pair{c.pid, false};
            } else if (squeeze(c.en).contains(probe)) {
                return std::pair{c.pid, true};
            }
        }
    return std::nullopt;
}

// Wraps the list so that text can be selected across it. _selText follows each change of the
// selection, and _talkPidFor tells which paragraph a selection is from.
QWidget* ScriptureResearchPage::_selWrap(QWidget* body) {
    auto* area = new RevSel(body, 0);
    area->setObjectName(QStringLiteral("srSelArea"));
    area->setTalkFor([this](const QString& text) { return _talkPidFor(text); });
    connect(area, &RevSel::selectionTextChanged, this, [this](const QString& text) { _selText = text; });
    return area;
}

// The narrow form of _onExtras, for one card. An empty note changes nothing and saves the redraw.
void ScriptureResearchPage::_refreshKo(const QString& uid) {
    for (SrCell& c : _cells)
        if (c.paraUid == uid) {
            const QString note = ParagraphExtrasService::instance().userNoteOf(c.pid).trimmed();
            if (note.isEmpty()) return;
            c.ko = note;
            _redrawRows();
            return;
        }
}

// ---- Contents and navigation -------------------------------------------------------------------

QStringList ScriptureResearchPage::_chs() const {
    // Chapters in the order of their first card, each once, taken from all cards so that the
    // filter does not shorten the list _chNav steps through.
    QStringList out;
    QSet<QString> seen;
    for (const SrCell& c : _cells)
        if (!seen.contains(c.ch)) {
            seen.insert(c.ch);
            out << c.ch;
        }
    return out;
}

// The filtered chapter if there is one, else the chapter being read at the top of the list, else
// that of the first card. Empty only without cards.
std::optional<QString> ScriptureResearchPage::_curCh() const {
    if (_chFilter) return _chFilter;
    if (_cells.isEmpty()) return std::nullopt;
    // The last row that begins above the line 20 % down the viewport.
    const int line = int(0.2 * _list->viewport()->height());
    int best = -1;
    for (int r = std::max(0, _list->firstVisibleRow()); r >= 0 && r <= _list->lastVisibleRow(); ++r)
        if (_list->rowRect(r).top() <= line) best = r;
    // Headings carry their chapter too, so any kind of row gives the answer.
    if (best >= 0 && best < _items.size()) return _items[best].ch;
    return _cells.first().ch;
}

void ScriptureResearchPage::_setTocOpen(bool open) {
    _tocOpen = open;
    rebuild();
    Preferences::instance().setBool(QStringLiteral("sr_toc_open"), open);
}

// Setting the same filter again returns early and so keeps the scroll position. A new one starts
// at the top, as the old offset belonged to other rows.
void ScriptureResearchPage::_setChFilter(const std::optional<QString>& ch) {
    if (_chFilter == ch) return;
    _chFilter = ch;
    _refreshItems();
    _updateStatus();
    _list->setScrollOffset(0);
}

// Moves by whole chapters and stops at both ends: with chapters 1, 2, 3, a step of 1 from 2 goes
// to 3, and from 3 nowhere.
void ScriptureResearchPage::_chNav(int step) {
    const std::optional<QString> cur = _curCh();
    if (!cur) return;
    const QStringList chs = _chs();
    const qsizetype at = chs.indexOf(*cur);
    if (at < 0) return;
    const qsizetype to = at + step;
    if (to < 0 || to >= chs.size()) return;
    _goChapter(chs[to]);
}

void ScriptureResearchPage::_goChapter(const QString& ch) {
    // Deferred so the glide runs after the rebuild below, which makes the contents anew.
    QTimer::singleShot(0, this, [this, ch] { srTocGlideToChapter(_toc->list(), ch); });
    // While a filter is on, the chapter replaces it and the list starts at its top. Without one
    // the full list stays and scrolls to the chapter's first card.
    if (_chFilter) {
        _chFilter = ch;
        rebuild();
        _list->setScrollOffset(0);
        return;
    }
    for (const SrCell& c : _cells)
        if (c.ch == ch) {
            _scrollToUid(c.paraUid);
            return;
        }
}

void ScriptureResearchPage::_goNum(const QString& text) {
    const QString query = srNumQuery(text);
    if (query.isEmpty()) return;
    // One number for each card, in the same order, so the index found is valid in _cells.
    QList<QString> nums;
    for (const SrCell& c : _cells) nums << c.num;
    const int at = srFindNum(nums, query);
    if (at >= 0) {
        // The search and the filter are lifted first, since either could hide the card and leave
        // it without a row to scroll to.
        _allMode = false;
        _q.clear();
        _chFilter.reset();
        rebuild();
        _scrollToUid(_cells[at].paraUid);
        return;
    }
    // Other places are tried before the message; true means the search has dealt with the number.
    if (_search->numElsewhere(query)) return;
    const QString message = pageKo() ? QStringLiteral("이 책에 §") + query + QStringLiteral(" 번이 없습니다")
                                   : L10nService::instance().tF(QStringLiteral("No §{0} in this book"), {query});
    TimedSnackBar::showIn(this, message);
}

// Moves the tint from one card to another; an empty uid only removes it.
void ScriptureResearchPage::_setTarget(const QString& uid) {
    const QString was = _targetUid;
    // Set before any row is touched, because a row made anew reads it to decide on its tint.
    _targetUid = uid;
    if (was != uid) _model->touch(itemOfUid(was));
    // A row made while its card was the target shows the tint already: made again, it would cost
    // the frame after the one that showed it.
    const int row = itemOfUid(uid);
    const QWidget* live = row >= 0 ? _list->cellWidget(row) : nullptr;
    if (!live || !live->property("srTinted").toBool()) _model->touch(row);
    if (_phoneUi) _phoneUi->retint();
}

void ScriptureResearchPage::_scrollToUid(const QString& uid) {
    // Set before the scroll, so that rows made on the way already carry the tint.
    _targetUid = uid;
    // A timer still running from an earlier landing would otherwise clear the new target before or
    // just after it is reached.
    _tintClear.stop();
    QTimer::singleShot(0, this, [this, uid] { _scrollStep(uid, 0); });
}

// Moves towards the card in repeated tries until its row has a widget. It reports through
// scrollToEnded: true on arrival, false after 15 tries.
void ScriptureResearchPage::_scrollStep(const QString& uid, int attempt) {
    if (!_alive) return;
    if (attempt >= 15) {
        emit scrollToEnded(uid, false);
        return;
    }
    // The phone list when the phone layout shows.
    ParagraphListView* rows = _phone && _phoneUi ? _phoneUi->list() : _list;
    // Looked up again at each try, since a rebuild in between may have moved or hidden the row.
    const int row = itemOfUid(uid);
    // A row with a live widget can be aligned exactly. Only then does the tint's timer start, so
    // its time counts from the arrival.
    if (row >= 0 && rows->cellWidget(row)) {
        rows->scrollToRow(row, kSrTargetAlign);
        _setTarget(uid);
        _tintClear.start();
        emit scrollToEnded(uid, true);
        return;
    }
    const qsizetype index = std::find_if(_cells.cbegin(), _cells.cend(), [&](const SrCell& c) { return c.paraUid == uid; }) -
                            _cells.cbegin();
    if (row >= 0 && index < _cells.size() && !_cells.isEmpty()) {
        // Without a widget the place is estimated from the row's share of all rows: row 50 of 200
        // with a greatest offset of 8000 gives 2000.
        const double at = double(row) / double(std::max<qsizetype>(1, _items.size())) * rows->maxScrollOffset();
        rows->setScrollOffset(std::clamp(int(at), 0, rows->maxScrollOffset()));
        if (!rows->cellWidget(row)) rows->scrollToRow(row, kSrTargetAlign);
    }
    // Returning to the event loop lets the list make and measure rows before the next try.
    QTimer::singleShot(0, this, [this, uid, attempt] { _scrollStep(uid, attempt + 1); });
}

// A filter on another chapter would hide the card, so it is moved to the card's chapter first;
// without a filter none is set.
void ScriptureResearchPage::_jumpToCell(const QString& uid) {
    if (const SrCell* c = cellOfUid(uid); c && _chFilter && *_chFilter != c->ch) {
        _chFilter = c->ch;
        rebuild();
    }
    QTimer::singleShot(0, this, [this, uid] { _scrollToUid(uid); });
}

// Restores a chapter filter and an offset after a load. A chapter that no longer has cards is
// ignored, and the full list is shown.
QCoro::Task<> ScriptureResearchPage::_backTo(std::optional<QString> ch, double offset) {
    QPointer<ScriptureResearchPage> self(this);
    if (ch)
        for (const SrCell& c : _cells)
            if (c.ch == *ch) {
                _chFilter = ch;
                rebuild();
                break;
            }
    // The new rows have no scroll range until they are laid out, and an offset set before that
    // would be clamped to 0. The range is looked for every 60 milliseconds, for at most 1.5
    // seconds.
    for (int i = 0; i < 25; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(60));
        if (!self) co_return;
        if (_list->maxScrollOffset() > 0 || offset <= 0) {
            // The reloaded list may be shorter than before, so the offset is limited to its
            // present end.
            _list->setScrollOffset(std::clamp(int(offset), 0, _list->maxScrollOffset()));
            break;
        }
    }
    // Also emitted when the range never appeared, so a listener is not left waiting.
    emit backToEnded();
}

} // namespace zelvora
