/*
 * Builds the Deep Research page and drives its life: it loads the board, books, names and presets,
 * reacts to signals from the research hub, the list store and the My Research bus, and saves the
 * open story on the way out. Values live in TavirResearchPageState, and a change made through its
 * rebuild() comes back as the rebuilt signal, which redraws the page. Asynchronous steps hold a
 * QPointer and check it after waiting, because the page may be closed meanwhile. Requests to edit
 * an event leave as eventEditorWanted, so the receiver has to be connected before the event loop
 * next turns.
 */
#include "ui/research/tavir_research_page.h"
#include "ui/research/board/views/rs_story_split.h"

#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/event_editor/event_editor.h"

#include "repositories/scripture_repository.h"
#include "services/glossary/nm_style_service.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_presets.h"
#include "services/shell/signal_wait.h"
#include "services/research/board/translit_names.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/common/plain_screen_page.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "util/debug_log.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <chrono>

namespace zelvora {

namespace {

// Pause between the first list change and the reload, so that a burst of changes ends in one
// reload.
constexpr int kListSettleMs = 250;
constexpr int kRsWarmDelayMs = 600;

// The presets are warmed a while after the first load, when the page has shown the board.
QCoro::Task<> rsWarmAfterLoad(QPointer<TavirResearchPageState> state) {
    // The wait is tied to the state, and the QPointer parameter is a copy held by the coroutine,
    // so the check after the wait still works when the page has gone.
    auto waiting = sleepFor(std::chrono::milliseconds(kRsWarmDelayMs), state.data());
    const bool waited = co_await std::move(waiting);
    if (!waited || !state) co_return;
    // Awaiting the presets here makes sure the list has been read before _warmPresets copies it.
    auto loading = rsLoadPresets();
    co_await std::move(loading);
    if (state && state->mounted()) (void)state->_warmPresets();
}

} // namespace

// The order of the body matters. With a board that is already loaded, _start() can run straight
// through _loadBoard and _afterLoad, which rebuilds. The state, the layout and the rebuilt
// connection must therefore exist before _start() is called.
TavirResearchPage::TavirResearchPage(std::function<void()> onExit, std::optional<QString> eventId, QWidget* parent)
    : QWidget(parent), _onExit(std::move(onExit)), _eventId(std::move(eventId)) {
    setObjectName(QStringLiteral("tavirResearchPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The state is a QObject child of the page but not a widget, so the destructor's sweep over
    // child widgets leaves it alone and it goes last, with the QObject base.
    _state = new TavirResearchPageState(this);
    // _runListReload reaches _reloadLists through this function object, so it has to be set before
    // a list change can arrive.
    _listReload = [this] { return _reloadLists(); };
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    connect(_state, &TavirResearchPageState::rebuilt, this, &TavirResearchPage::rebuild);
    _start();
    build();
}

TavirResearchPage::~TavirResearchPage() {
    // Has to come first: it may save the open story from the state's text controls and cuts the
    // outside signals before the widgets are deleted.
    dispose();
    // The views take their entries out of the state as they go: they go while it still lives.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QCoro::Task<> TavirResearchPage::push(QWidget* from) {
    co_await PlainScreenPage::pushTitled(from, QStringLiteral("tavirResearchHost"), L10nService::instance().tE(QStringLiteral("Deep Research")),
                                         [](std::function<void()> close) {
                                             auto* page = new TavirResearchPage(std::move(close));
                                             // The constructor may already have queued an
                                             // eventEditorWanted for the next turn. Connecting
                                             // here, before control returns to the event loop, is
                                             // early enough to receive it.
                                             page->_connectEventEditor();
                                             return page;
                                         });
}

// Answers eventEditorWanted by opening the event dialog. In inline mode the dialog gets a callback
// that stores its editor as _detailBuilder, and the page then shows it as its own content.
void TavirResearchPage::_connectEventEditor() {
    connect(this, &TavirResearchPage::eventEditorWanted, this, [this](const QString& id, bool inlineMode) {
        RsEventDialogArgs args;
        for (const auto& e : *researchStore().events)
            if (e->id == id) args.edit = e;
        // The event may have left the store between the request and this call; nothing opens then.
        if (!args.edit) return;
        args.books = _state->_books;
        if (inlineMode) {
            // The dialog keeps the callback and may call it late, so it holds the state weakly
            // instead of through the page.
            QPointer<TavirResearchPageState> state(_state);
            args.inline_ = [state](std::function<QWidget*()> builder) {
                if (!state) return;
                // rebuild() runs its change before it returns, so capturing these locals by
                // reference is valid. The stored _detailBuilder lives on after the call and
                // therefore takes its own copy of builder.
                state->rebuild([&state, &builder] {
                    state->_detailBuilder = [builder](QWidget* parent) {
                        QWidget* editor = builder();
                        editor->setParent(parent);
                        return editor;
                    };
                });
            };
        }
        (void)_eventDialog(_state, std::move(args));
    });
}

// Makes the connections and starts the loads. The coroutines started here are not awaited, so they
// catch their own load errors and check that the page is still there.
void TavirResearchPage::_start() {
    ResearchDbHub& hub = ResearchDbHub::instance();
    // 1. Edits of other devices reached the research databases.
    connect(&hub, &ResearchDbHub::remoteChanged, this, [this] { (void)_rsyRemote(); });
    connect(&hub, &ResearchDbHub::changed, this, &TavirResearchPage::rebuild);
    // 2. The My Research bus; a request already pending is taken after the first frame.
    connect(&MyResearchGo::instance(), &MyResearchGo::tickChanged, this, &TavirResearchPage::_goMyResearch);
    // 3. The view presets, read once per process.
    {
        // Reading the presets may end after dispose(), when the state still exists but must not
        // rebuild, hence the check of both the pointer and mounted().
        QPointer<TavirResearchPageState> state(_state);
        QCoro::connect(rsLoadPresets(), this, [state] {
            if (state && state->mounted()) state->rebuild();
        });
    }
    // 4. The board.
    (void)_loadBoard();
    // 5. The synced list store.
    connect(&listDbSyncService(), &ListDbSyncService::changed, this, &TavirResearchPage::_onListRevision);
    // 6., 7. Books and names are read after the constructor returns, so the page shows first.
    QPointer<TavirResearchPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_loadBooks();
        self->_loadNames();
    });
}

// Nobody awaits this task, so an exception is logged here. The code after the catch runs on
// failure too, so _afterLoad follows either outcome.
QCoro::Task<> TavirResearchPage::_loadBoard() {
    QPointer<TavirResearchPage> self(this);
    try {
        auto loading = researchStore().load();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        // A failed load leaves the defaults in place.
        debugLog("RSP", QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
    }
    if (self && !self->_disposed) self->_afterLoad();
}

// Runs once the first load has ended: sets the starting columns, redraws, starts the warming of
// the presets, and then either loads the single event or reopens the event that was being edited.
void TavirResearchPage::_afterLoad() {
    ResearchStore& store = researchStore();
    // Cards from research databases start with every column off, once per process.
    if (!TavirResearchPageState::rsMvAllOffDone() && store.fromDb) {
        // The flag outlives the page, so a page opened later in the same process keeps the columns
        // the user has switched on since.
        TavirResearchPageState::rsMvAllOffDone() = true;
        // The set is filled from the fixed, user and visible tracks and then from the events
        // themselves, which also catches a track named by an event alone. Duplicates merge in the
        // set.
        QSet<QString>& off = TavirResearchPageState::rsMvOffG();
        for (const QString& t : kRsTracks()) off.insert(t);
        for (const QString& t : rsUserTracks()) off.insert(t);
        for (const QString& t : kRsVisibleTracks()) off.insert(t);
        for (const auto& e : *store.events) off.insert(e->track);
    }
    _state->rebuild();
    (void)rsWarmAfterLoad(_state);
    QPointer<TavirResearchPage> self(this);
    if (detailOnly()) {
        // A board loaded already ends its load inside the constructor: the request waits a turn,
        // so whoever made the page has connected to it.
        QTimer::singleShot(0, this, [self] {
            if (self && self->_state->mounted()) self->_loadDetailOnly();
        });
        return;
    }
    RsPageVars& vars = rsPage();
    if (!vars.editingId || !_state->mounted()) return;
    // A copy, because the shared value can change before the queued call runs.
    const QString id = *vars.editingId;
    bool found = false;
    for (const auto& e : *store.events) found = found || e->id == id;
    if (!found) {
        // The event is no longer in the store; forgetting its id keeps the next page from looking
        // for it again.
        vars.editingId.reset();
        return;
    }
    // Deferred for the same reason as the detail request above: the receiver may connect after the
    // constructor returns.
    QTimer::singleShot(0, this, [self, id] {
        if (self && self->_state->mounted()) Q_EMIT self->eventEditorWanted(id, false);
    });
}

// The books are replaced after the read has succeeded, so a failed read leaves the previous list
// as it was.
void TavirResearchPage::_loadBooks() {
    try {
        QList<Book> books = ScriptureRepository::instance().getAllBooks();
        _state->rebuild([this, &books] { _state->_books = std::move(books); });
    } catch (const std::exception& e) {
        debugLog("RSP", QStringLiteral("books not read: ") + QString::fromUtf8(e.what()));
    }
}

// The steps run in order inside one try: if one throws, those after it are skipped, including the
// rebuild.
void TavirResearchPage::_loadNames() {
    try {
        NmStyleService& styles = NmStyleService::instance();
        styles.ensureLoaded();
        styles.loadGlossaryNames();
        TranslitNames::reload();
        _state->rebuild();
    } catch (const std::exception& e) {
        debugLog("RSP", QStringLiteral("names not read: ") + QString::fromUtf8(e.what()));
    }
}

// Picks up a My Research request made before the page was visible, which _goMyResearch would have
// turned away. It acts on the first show; later shows return early.
void TavirResearchPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!_firstFrame) return;
    _firstFrame = false;
    if (MyResearchGo::instance().pending()) {
        QPointer<TavirResearchPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->_goMyResearch();
        });
    }
}

// Esc leaves the full page. In detail-only mode the key goes on to QWidget, so that the
// surrounding window can handle it.
void TavirResearchPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && !detailOnly()) {
        e->accept();
        _leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The story is saved before _onExit, since that callback may close the page.
void TavirResearchPage::_leave() {
    _saveOpenStory(_state, false);
    if (_onExit) _onExit();
}

// Switches the shared view state to My Research and clears the mind map's year and era. The mode
// changes from "orbit" to "board"; other modes stay as they are.
void TavirResearchPage::_goMyResearch() {
    if (!MyResearchGo::instance().pending() || !_state->mounted() || !isVisible()) return;
    _state->rebuild([] {
        TavirResearchPageState::rsMvMyResearch() = true;
        TavirResearchPageState::rsMvMindYear().reset();
        TavirResearchPageState::rsMvMindEra().reset();
        if (TavirResearchPageState::rsMvMode() == QLatin1String("orbit")) TavirResearchPageState::rsMvMode() = QStringLiteral("board");
    });
}

void TavirResearchPage::_onListRevision() {
    if (_state->_listReloading) return;
    // Set before the wait begins, so further changes fold into this run: changes at 0, 100 and 200
    // ms give one reload at about 250 ms.
    _state->_listReloading = true;
    (void)_runListReload();
}

QCoro::Task<> TavirResearchPage::_runListReload() {
    QPointer<TavirResearchPage> self(this);
    // The wait ends with the page, so that none is left behind when it goes.
    auto settling = sleepFor(std::chrono::milliseconds(kListSettleMs), this);
    const bool settled = co_await std::move(settling);
    if (!settled || !self) co_return;
    // After an exception, again stays false, so no rebuild follows, but the flag is still cleared
    // and listReloadEnded(true) is sent.
    bool failed = false;
    bool again = false;
    try {
        auto step = self->_listReload();
        again = co_await std::move(step);
    } catch (const std::exception& e) {
        failed = true;
        debugLog("RSP", QStringLiteral("list reload failed: ") + QString::fromUtf8(e.what()));
    }
    // The reload waits too, so the page has to be checked a second time before its members are
    // touched.
    if (!self) co_return;
    self->_state->_listReloading = false;
    if (again && self->_state->mounted()) self->_state->rebuild();
    Q_EMIT self->listReloadEnded(failed);
}

// Returns true when the page must be redrawn: the store adopted new data or the number of user
// columns changed. After the first wait it touches no member of the page, which may have gone by
// then.
QCoro::Task<bool> TavirResearchPage::_reloadLists() {
    // Counted before rsUserTracksLoad() can change the list; going from 3 to 4 columns, for
    // example, returns true even if the store adopted nothing.
    const qsizetype columns = rsUserTracks().size();
    auto reloading = researchStore().reload();
    const bool adopted = co_await std::move(reloading);
    auto tracks = rsUserTracksLoad();
    co_await std::move(tracks);
    auto order = rsColOrderLoad();
    co_await std::move(order);
    co_return adopted || rsUserTracks().size() != columns;
}

// Remote edits matter here when the cards came from the research databases; otherwise the board is
// left alone.
QCoro::Task<> TavirResearchPage::_rsyRemote() {
    if (!_state->mounted() || !researchStore().fromDb) co_return;
    auto reloading = _reloadBoard();
    co_await std::move(reloading);
}

QCoro::Task<> TavirResearchPage::_reloadBoard() {
    QPointer<TavirResearchPage> self(this);
    // The main area shows its loading text until the cards are back.
    researchStore().loaded = false;
    _state->rebuild();
    try {
        auto loading = researchStore().load();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        debugLog("RSP", QStringLiteral("board reload failed: ") + QString::fromUtf8(e.what()));
    }
    if (self && self->_state->mounted()) self->_state->rebuild();
}

// Fills the editor fields first and sets _openStoryId last, inside the rebuild, so the redraw
// finds the fields already holding the new story.
void TavirResearchPage::_openDetail(const std::shared_ptr<ResearchStory>& story) {
    if (!story) return;
    TavirResearchPageState& s = *_state;
    s._stTitleCtl->setText(story->title);
    s._stYearCtl->setText(story->year);
    s._stMonCtl->setText(story->mon);
    s._stDayCtl->setText(story->day);
    s._stPeriodCtl->setText(story->period);
    s._stBodyCtl->setText(story->body);
    // The saved form of the story: title "Creed" with body "text" gives "Creed|::|text".
    s._openStorySig = story->title + QStringLiteral("|::|") + story->body;
    const QString id = story->id;
    s.rebuild([&s, id] { s._openStoryId = id; });
}

// Looks the story up by id at each call, so it returns null when none is open or when the open one
// has left the store.
std::shared_ptr<ResearchStory> TavirResearchPage::_openStory() const {
    if (!_state->_openStoryId) return nullptr;
    for (const auto& s : *researchStore().stories)
        if (s->id == *_state->_openStoryId) return s;
    return nullptr;
}

void TavirResearchPage::_loadDetailOnly() {
    TavirResearchPageState& s = *_state;
    if (!_eventId || s._detailLoadedId == _eventId || !researchStore().loaded) return;
    // Marked before the rebuild and the signal below, so a nested call for the same id stops at
    // the guard above. An event that is not found stays marked as well, until didUpdateWidget
    // clears the mark.
    s._detailLoadedId = _eventId;
    bool found = false;
    for (const auto& e : *researchStore().events) found = found || e->id == *_eventId;
    if (!found) {
        s.rebuild([&s] {
            s._detailBuilder = nullptr;
            s._detailMissing = true;
        });
        return;
    }
    s.rebuild([&s] { s._detailMissing = false; });
    // The inline editor hands its content back through _detailBuilder.
    Q_EMIT eventEditorWanted(*_eventId, true);
}

// Points the page at another event. An unchanged id returns early and keeps the editor; a new one
// drops the old editor and the loaded mark, which lets _loadDetailOnly run again.
void TavirResearchPage::didUpdateWidget(std::optional<QString> eventId) {
    const bool changed = eventId != _eventId;
    _eventId = std::move(eventId);
    if (!changed) return;
    _state->_detailLoadedId.reset();
    _state->_detailBuilder = nullptr;
    _state->_detailMissing = false;
    rebuild();
}

// May be called before the destructor, which calls it again; the flag makes the second call do
// nothing.
void TavirResearchPage::dispose() {
    if (_disposed) return;
    _disposed = true;
    disconnect(&MyResearchGo::instance(), nullptr, this, nullptr);
    disconnect(&ResearchDbHub::instance(), nullptr, this, nullptr);
    disconnect(&listDbSyncService(), nullptr, this, nullptr);
    // Unmounting comes before the save, so a rebuild() during it still applies its change but
    // redraws nothing.
    _state->dispose();
    // Closing the window or the pane keeps what was typed; an unchanged story writes nothing.
    if (rsOpenStoryChanged(_state)) _saveOpenStory(_state, false);
    // A docked side panel closes with the full page.
    if (!detailOnly()) rsDock().pageGone();
}

} // namespace zelvora
