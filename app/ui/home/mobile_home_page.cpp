/*
 * Switches one card between the lock screen, the scripture face and the life face, chosen in
 * _rebuild from the page's stored state. Code that opens or closes a book changes that state first
 * and then rebuilds, while language and settings changes come in through one queued rebuild. The
 * first show and the documents folder start the databases and background services in steps. The
 * opener coroutines prepare what a screen needs, look for a desk navigator, push the screen and
 * wait until it closes. A single-shot timer hides the reading bars over an open book, and
 * remembered return targets lead from a book back to the chronology or the pilgrimage journal.
 */
#include "ui/biz/finance_page.h"
#include "repositories/biz_repository.h"
#include "ui/docs/docs_folder_screen.h"
#include "ui/calendar/qiblih_compass_screen.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "services/calendar/phone_calendar_sync_service.h"
#include "ui/home/mobile_home_page.h"
#include "ui/prayer/prayer_meditation_screen.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/agenda/agenda_editor_inserts.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_list_screen.h"
#include "repositories/agenda_doc_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_template_repository.h"
#include "repositories/mail_translation_repository.h"
#include "models/app_database.h"

#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/app_settings.h"
#include "services/workspace/calendar_snippet_repository.h"
#include "services/records/chronology_lookups.h"
#include "ui/chronology/tavir_chronology_screen.h"
#include "services/workspace/database_workspace_service.h"
#include "services/shell/desk_tabs.h"
#include "services/backup/device_backup_service.h"
#include "services/sync/adapters/docs_sync.h"
#include "services/workspace/index_db.h"
#include "services/settings/l10n_service.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/records/my_records.h"
#include "services/records/pilgrimage_store.h"
#include "services/records/prayer_collections.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/share_in_service.h"
#include "services/shell/startup_trace.h"
#include "services/reading/src_focus.h"
#include "services/reading/viewer_prefs.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/contacts/contacts_page.h"
#include "ui/mail/mail_page.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/desk/vq_desk_side.h"
#include "ui/desk/vq_gem_panel.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/settings/about_license_screen.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/lock/app_lock_screen.h"
#include "ui/browser/links_screen.h"
#include "ui/bookmarks/daily_reading_screen.h"
#include "ui/records/journeys/journey_tab_page.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/lock/home_app_lock.h"
#include "ui/home/home_card_switch.h"
#include "ui/home/key_menu.h"
#include "ui/reader/language_picker_sheet.h"
#include "ui/research/tavir_research_page.h"
#include "ui/home/life_face.h"
#include "ui/common/plain_screen_page.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/glossary_dialog.h"
#include "ui/search/scripture_search_screen.h"
#include "ui/home/scripture_face.h"
#include "ui/shell/first_content_probe.h"
#include "ui/settings/settings_net_mode.h"
#include "ui/settings/unified_settings_sheet.h"
#include "ui/reader/viewer_settings_sheet.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/prayer/gem_picker.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"

#include "util/run_logged.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace zelvora {

namespace {

// Goes to the switch with the scripture face, as LifeFace::kKey does with the life face and the
// object name with the lock screen.
constexpr char kScriptureKey[] = "scripture";

// One value for the whole process, made at the first call; while it is empty the built-in delay
// holds.
std::optional<int>& chromeHideOverride() {
    static std::optional<int> ms;
    return ms;
}

} // namespace

// The constructor reads the delay once into the timer, so an override has to be set before the
// page is made. Passing nullopt brings kChromeHideMs back.
void MobileHomePage::setChromeHideMsForTests(std::optional<int> ms) {
    chromeHideOverride() = ms;
}

// An override of 0 counts as set and gives 0, not the default; only an empty one falls back.
int MobileHomePage::chromeHideMs() {
    return chromeHideOverride().value_or(kChromeHideMs);
}

// With FirstFace::whenPlaced the constructor makes no face; buildFirstFace does it later, at the
// latest when the page is shown. Otherwise the first face stands when the constructor returns.
MobileHomePage::MobileHomePage(QWidget* parent, FirstFace first)
    : QWidget(parent), _readerChrome(new WqmReaderChrome(this)), _chromeTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("mobileHomePage"));
    // The page registers itself in two global places, and the destructor clears both with this
    // same pointer; a new registration here needs its counterpart there.
    Navigator::setCurrent(this);
    ShellOpener::setCurrent(this);
    // The gem panel of the desk imports from the gem library through the home screen's picker.
    vqGemPanelActions().pickGemsFromLibrary = [](QWidget* context) { (void)pickGemsFromLibrary(context); };
    // Like the hooks around it, this one captures nothing of the page and works from its arguments
    // alone, so it stays valid after the page is gone and the destructor leaves it in place.
    vqGemPanelActions().createWritingAndInsert = [](QWidget* context, DeskNavigator* nav, const RefCard& card) {
        (void)createWritingAndInsert(context, nav, card);
    };
    // A journey tab's page becomes the journey screen at the stop once the journeys are loaded.
    vqDeskPages().journey = [](const DeskJourney& journey, int stopIndex) -> QWidget* {
        return new JourneyTabPage(journey.id, stopIndex);
    };
    setProperty("page", true);
    // A QWidget subclass without its own painting shows a style sheet background only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    // keyPressEvent needs the keyboard focus; the page takes it by a click and stays out of the
    // Tab order.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _switch = new HomeCardSwitch(this);
    layout->addWidget(_switch);
    _appLock = new HomeAppLock(this);

    // Fires once for each start, so the bars go away a full interval after the last _wakeChrome
    // and the timer then rests.
    _chromeTimer->setSingleShot(true);
    _chromeTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 per cent early
    _chromeTimer->setInterval(chromeHideMs());
    connect(_chromeTimer, &QTimer::timeout, this, [this] {
        // Checked at the timeout and not at the start, because the book may have been closed or
        // the page hidden meanwhile. In that case the bars stay as they are.
        if (isVisible() && _s.openBook) _setChromeVisible(false);
    });
    // Both signals take the queued way, so a burst of changes ends in one rebuild after the code
    // that made them has returned.
    connect(&L10nService::instance(), &L10nService::changed, this, &MobileHomePage::_scheduleRebuild);
    connect(&appSettings(), &AppSettings::changed, this, &MobileHomePage::_scheduleRebuild);
    _firstFaceWaits = first == FirstFace::whenPlaced;
    if (!_firstFaceWaits) _rebuild();
}

// The flag is cleared before the build, so a second call does nothing. A page that built its face
// in the constructor returns at once, which lets showEvent call this at every show.
void MobileHomePage::buildFirstFace() {
    if (!_firstFaceWaits) return;
    _firstFaceWaits = false;
    _rebuild();
}

MobileHomePage::~MobileHomePage() {
    Navigator::clearCurrent(this);
    ShellOpener::clearCurrent(this);
    // Release: the share-in subscription, the chrome timer and the workspace listener.
    _stopListeningToShareIn();
    _chromeTimer->stop();
    // Cut by hand, since QObject drops its connections only in its own destructor, when the
    // members _onWorkspaceChanged uses are already gone. On a page never shown the handle is empty
    // and the call has no effect.
    disconnect(_workspaceListener);
}

// Null before the first build and while the life face or the lock screen is up, so callers have to
// check. The same holds for lifeFace with the roles exchanged.
ScriptureFace* MobileHomePage::scriptureFace() const {
    return _scripture;
}

LifeFace* MobileHomePage::lifeFace() const {
    return _life;
}

bool MobileHomePage::chromeTimerActive() const {
    return _chromeTimer->isActive();
}

// The face is made before the base class handles the show, so the first frame has content. Show
// events come again after each hide, and _started keeps the start work to the first one.
void MobileHomePage::showEvent(QShowEvent* event) {
    buildFirstFace();
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    _firstShow();
}

// Spreads the start over three moments: what the first frame depends on runs at once, the
// documents folder waits for the next turn of the event loop, and the side menu and the first-run
// steps wait for the first content.
void MobileHomePage::_firstShow() {
    startupTrace::mark("home shown");
    // The delayed callbacks below may run after the page is destroyed; each tests this pointer
    // before it touches the page.
    QPointer<MobileHomePage> self(this);
    // The side menu once the first content is out: a turn of the loop is not enough, since the
    // window may not be mapped yet. Its state is read when it is built, so a change made before
    // (the minutes row, the lock) is what the menu shows.
    afterFirstContent([self] {
        if (self) self->_deskSideShow(!self->_s.locked);
    });
    // A zero timer lets this show event return before the databases are opened. An empty path
    // means the platform names no documents folder, and then nothing is started here.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!docs.isEmpty()) self->onDocumentsFolder(docs);
    });
    _appLock->observeLifecycle();
    // Shared files wait again until this page's first-run seeding is through.
    shareInService().setWorkspaceReady(false);
    _listenToShareIn();
    runLogged(QStringLiteral("security settings"), _appLock->loadSecurityPrefs());
    // The menu's place is taken now, so the first frame lays the landing out at the width and
    // place it keeps once the menu is in.
    if (!_s.locked) vqDeskSideReserve();
    // Remembered before the listener is connected, so a change signal that names the same
    // workspace is recognised and does not close the open book.
    _s.rememberedWorkspaceId = DatabaseWorkspaceService::instance().activeWorkspaceId();
    _workspaceListener = connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this,
                                 &MobileHomePage::_onWorkspaceChanged);
    ViewerPrefs::i().load();
    // The first-run steps (the sample workspace made active again among them) once the first
    // content is out: neither face shows the workspace before that.
    afterFirstContent([self] {
        if (!self) return;
        // Nothing waits for this task. A QCoro coroutine runs on after its Task object is
        // destroyed, so the steps go on when the callback returns.
        auto bootstrap = self->_bootstrapShareIn();
        Q_UNUSED(bootstrap);
    });
    startupTrace::mark("home started");
}

// The first folder wins: _docsDir is set before any service starts, and every later call returns
// at once, even with another path. The services below are therefore started at most once for a
// page.
void MobileHomePage::onDocumentsFolder(const QString& path) {
    if (_docsDir) return;
    _docsDir = path;
    const QString docs = path;
    ResearchDbHub::instance().init(path);
    runLogged(QStringLiteral("lexicon databases start"), LexiconDb::instance().init(path));
    runLogged(QStringLiteral("prayer collections start"), initPrayerCollections());
    offer(ShellReach::reflectWriting);
    // Once, counted from now, like the device backup below.
    QTimer::singleShot(kMyRecordsDelayMs, QCoreApplication::instance(),
                       [] { runLogged(QStringLiteral("automatic My Records"), autoMyRecordsIfDue()); });
    // This start reports failure by an exception. It is caught and logged here so that the
    // pilgrimage store, the calendar sync and the backup below still start.
    try {
        IndexDb::instance().init(path);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("index database start"), e);
    }
    runLogged(QStringLiteral("pilgrimage store load"), PilgrimageStore::instance().load());
    runLogged(QStringLiteral("phone calendar sync"), PhoneCalendarSyncService::syncIfEnabled());
    DocsSync::start();
    // Once, counted from now; neither repeated nor cancelled when the page goes.
    QTimer::singleShot(kDeviceBackupDelayMs, QCoreApplication::instance(), [] {
        runLogged(QStringLiteral("automatic device backup"), DeviceBackupService::instance().autoIfDue());
    });
    // The faces may have been built before the databases were open, so they are refreshed now that
    // the folder is known.
    _rebuild();
}

// Joins requests into one rebuild. If the language and a setting change in the same turn, the
// first call sets the flag and the timer, the second returns, and _rebuild runs once.
void MobileHomePage::_scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QPointer<MobileHomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the rebuild, so that a change signalled while it runs can queue the next
        // one instead of being lost.
        self->_rebuildQueued = false;
        self->_rebuild();
    });
}

// Brings the switch into line with the stored state and may be called at any time: a face that is
// already up is refreshed, and a new one is made only when the state asks for another. Change the
// state first, then call this.
void MobileHomePage::_rebuild() {
    const QString mode = appSettings().themeMode();
    // Qt compares a null and an empty string as equal, so without the isNull test a first run with
    // an empty mode would leave the switch unthemed. Later runs set the theme again only when the
    // mode has changed.
    if (mode != _themeMode || _themeMode.isNull()) {
        _themeMode = mode.isNull() ? QStringLiteral("") : mode;
        applyTheme(_switch, mobileTheme(mode));
        einkFilter(_switch, mode);
    }
    // The lock screen comes first while the app lock holds; the faces under it go and are made
    // again from the page's state after the unlock.
    if (_s.locked) {
        // A rebuild during the lock, say after a settings change, keeps the lock screen that is up
        // instead of making a second one.
        if (!_lockFace) {
            // The pointers are emptied together so that the first rebuild after the unlock finds
            // no face and builds one, instead of refreshing one the switch has let go.
            _scripture = nullptr;
            _swipe = nullptr;
            _life = nullptr;
            AppLockScreen* screen = _appLock->makeLockScreen();
            reportFirstContent(screen, nullptr);
            _lockFace = screen;
            _switch->setFace(screen, screen->objectName());
        }
        // Needed on this early exit too: under the lock no return holds, so the swipe and the
        // guard of an earlier open book are taken away.
        _applyReturnWrapping();
        return;
    }
    // Forgotten at the first unlocked rebuild, so the next lock makes a new screen and
    // lockScreen() answers null until then.
    _lockFace = nullptr;
    if (_s.scriptureFace) {
        if (!_scripture) {
            auto* face = new ScriptureFace(this);
            EdgeSwipeBackOptions options;
            QPointer<MobileHomePage> self(this);
            // The return is tested when the swipe ends, since the book or its return target may
            // have changed since the face was made.
            options.onBack = [self] {
                if (self && self->returnsToPilgrim()) self->_backToPilgrim();
            };
            // The four values from here match those of the writing page's swipe in
            // _openReflectWriting, so the gesture feels the same in both places.
            options.edgeWidth = 28;
            options.edgeFraction = 0.35;
            options.minStartX = 0;
            options.minDistance = 80;
            // Off at first; _applyReturnWrapping at the end of the rebuild turns it on only while
            // there is somewhere to return to.
            options.enabled = false;
            auto* swipe = new EdgeSwipeBack(face, options);
            swipe->setObjectName(QStringLiteral("scriptureSwipe"));
            _scripture = face;
            _swipe = swipe;
            // Exactly one of the two faces is remembered. Emptying the other pointer makes the way
            // back build a new life face.
            _life = nullptr;
            // Laid out at its place first, so the turn shows it as it will stand.
            swipe->setParent(_switch);
            swipe->setGeometry(_switch->rect());
            face->resize(_switch->size());
            face->refresh();
            // The switch gets the swipe wrapper, not the face inside it; _scripture keeps the
            // inner face for refreshes and _swipe the wrapper for turning the gesture on and off.
            _switch->setFace(swipe, QString::fromLatin1(kScriptureKey));
        } else {
            _scripture->refresh();
        }
    } else {
        if (!_life) {
            QPointer<MobileHomePage> self(this);
            LifeNavActions actions = _lifeActions();
            // The life face is the home page itself: nothing to pop.
            actions.goScripture = [self] {
                if (!self) return;
                self->_s.scriptureFace = true;
                self->_rebuild();
            };
            // Made in its place: put there later, its styled subtree would be styled once more.
            auto* life = new LifeFace(actions, _switch);
            reportFirstContent(life, nullptr);
            _life = life;
            _scripture = nullptr;
            _swipe = nullptr;
            _switch->setFace(life, QString::fromLatin1(LifeFace::kKey));
        }
        // Runs for a face just made as well as for a kept one, so both end with the texts and date
        // of this moment.
        _life->retranslate();
    }
    _applyReturnWrapping();
}

// Keeps the two ways back, the edge swipe and the close guard, in step. Both are active only when
// the page is unlocked, shows the scripture face and has a return target for the open book. Each
// path through _rebuild ends here, so a change of state needs no separate call.
void MobileHomePage::_applyReturnWrapping() {
    const bool wrap = !_s.locked && _s.scriptureFace && returnsToPilgrim();
    if (auto* swipe = qobject_cast<EdgeSwipeBack*>(_swipe.data())) swipe->setSwipeEnabled(wrap);
    if (wrap) {
        // Rebuilds come often while a return holds. Without this test each would connect another
        // guard, and one press of Back could start the return several times.
        if (!PagePopGuard::of(this)) {
            // The check refuses every time, and that is its purpose: the refused signal is what
            // starts the return.
            PagePopGuard* guard = PagePopGuard::install(this, PagePopGuard::Check([] { return false; }));
            connect(guard, &PagePopGuard::refused, this, [this] {
                if (returnsToPilgrim()) _backToPilgrim();
            });
        }
    } else {
        PagePopGuard::remove(this);
    }
}

// Alt+Left counts only with Alt as the sole modifier, while the Back key counts with any. Keys not
// handled here go to QWidget, which passes them on to the parent.
void MobileHomePage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        _systemBack();
        event->accept();
        return;
    }
    // Esc leaves an open book as its back arrow does, whether its bars show or not.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && _s.openBook && _s.scriptureFace &&
        _scripture) {
        event->accept();
        _scripture->leaveBook();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The mouse's back button takes the same way as the Back key, on release; other buttons keep their
// usual handling.
void MobileHomePage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        _systemBack();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MobileHomePage::_systemBack() {
    // The root page never closes; its guard, while a return holds, turns the refusal into the return.
    (void)PagePopGuard::mayClose(this);
}

void MobileHomePage::_onWorkspaceChanged() {
    const std::optional<QString> id = DatabaseWorkspaceService::instance().activeWorkspaceId();
    // The service may signal a change without another workspace becoming active; the reader's book
    // then stays open.
    if (id == _s.rememberedWorkspaceId) return;
    _s.rememberedWorkspaceId = id;
    // With no open book returnsToPilgrim is false, so the rebuild below also switches off the
    // swipe and removes the guard.
    _s.openBook.reset();
    _s.openChapterId.reset();
    _rebuild();
    _showChrome();
}

// ---- hooks -------------------------------------------------------------------------------

void MobileHomePage::offerOpenBooks(bool withPara) {
    offer(ShellReach::book);
    if (withPara) offer(ShellReach::bookPara);
}

QCoro::Task<> MobileHomePage::shellFocusChronology(std::optional<QString> id, std::optional<QString> query) {
    // The focus is set before the screen is made. Without an id no focus is set here and the query
    // is not used.
    if (id) chronologyFocus(*id, query.value_or(QString()));
    co_await _openChronology();
}

void MobileHomePage::shellAgendaGemPanel() {
    vqDeskGemOpen().toggle();
}

// ---- opening books -----------------------------------------------------------------------

bool MobileHomePage::returnsToChrono() const {
    // The return belongs to one book. If an event opened book 7 and the reader then picks book 9,
    // the ids differ and the answer is false; the stored event stays, so going back to book 7
    // makes it true again. No open book gives false.
    return _s.returnEventKey && _s.openBook && _s.returnEventBookId == _s.openBook->id;
}

// True for either target, a pilgrimage place or a chronology event. When both hold, _backToPilgrim
// takes the event first.
bool MobileHomePage::returnsToPilgrim() const {
    const bool place = _s.returnPlaceId && _s.openBook && _s.returnPlaceBookId == _s.openBook->id;
    return place || returnsToChrono();
}

void MobileHomePage::_popToFirst() {
    // The nearest navigator above the page comes first, then the desk's own; the openers below
    // search in the same order. With neither there is nothing to close.
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (nav) nav->popToFirst();
}

// Opens the book with this code, at the paragraph if it can be found. The parameters are taken by
// value because a coroutine may outlive its caller's arguments.
QCoro::Task<> MobileHomePage::_openDailyPara(QString bookCode, qint64 paraId, QString paraNumber) {
    // Taken first, whatever follows: a focus set for this call never reaches a later one.
    const std::optional<SrcFocus> focus = std::exchange(ShellOpener::pendingSrcFocus(), std::nullopt);
    QPointer<MobileHomePage> self(this);
    std::optional<Book> book;
    std::optional<Paragraph> found;
    try {
        for (const Book& b : ScriptureRepository::instance().getAllBooks()) {
            if (b.code == bookCode) {
                book = b;
                break;
            }
        }
        if (book) {
            const QList<Paragraph> paragraphs = ScriptureRepository::instance().getParagraphsByBook(book->id);
            for (const Paragraph& p : paragraphs) {
                // The id is tried over the whole book before the number is looked at, so an exact
                // match wins even if an earlier paragraph carries the same number.
                if (p.id == paraId) {
                    found = p;
                    break;
                }
            }
            // An empty number has to be kept out: paragraphs without a number read as empty text
            // below, and the first of them would match. A stored " 12 " matches "12", but the
            // number passed in is compared untrimmed.
            if (!found && !paraNumber.isEmpty()) {
                for (const Paragraph& p : paragraphs) {
                    if (p.number.value_or(QString()).trimmed() == paraNumber) {
                        found = p;
                        break;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("open at paragraph"), e);
        if (self) SnackBarHost::showError(self, e);
        co_return;
    }
    // Only a missing book stops the opening and tells the reader. A missing paragraph still opens
    // the book, just without a focus.
    if (!book) {
        if (self)
            SnackBarHost::showMessage(self, koreanUi() ? QStringLiteral("이 기기에 그 책이 없습니다(동기화 폴더로 받아 주세요)")
                                                       : L10nService::instance().tE(QStringLiteral(
                                                             "That book is not on this device")));
        co_return;
    }
    if (!self) co_return;
    _popToFirst();
    // An anchor is taken for a chronology event unless it starts with one of the three prefixes. A
    // key such as "bm:41" therefore opens the paragraph but leaves no way back to the chronology.
    const bool eventReturn = focus && found && !focus->anchorKey.isEmpty() &&
                             !focus->anchorKey.startsWith(QLatin1String("gem:")) &&
                             !focus->anchorKey.startsWith(QLatin1String("bm:")) &&
                             !focus->anchorKey.startsWith(QLatin1String("xref:"));
    if (eventReturn) {
        _s.returnEventKey = focus->anchorKey;
        _s.returnEventLabel = focus->focusLabel;
        _s.returnEventBookId = book->id;
    } else {
        // An event left from an earlier opening has to go, or returnsToChrono would still hold
        // when this call opens the same book.
        _s.returnEventKey.reset();
        _s.returnEventLabel.reset();
        _s.returnEventBookId.reset();
    }
    if (focus && found) {
        // The copy gets the ids found here, not those the caller had; they differ when the
        // paragraph was found by its number.
        SrcFocus published = *focus;
        published.bookId = book->id;
        published.paraId = found->id;
        srcFocus().set(published);
    } else {
        // Clears the focus of an earlier opening, which would otherwise stay published beside the
        // new book.
        srcFocus().set(std::nullopt);
    }
    _s.scriptureFace = true;
    _s.openBook = book;
    _s.openChapterId.reset();
    _s.focusParaId = found ? std::optional<qint64>(found->id) : std::nullopt;
    _s.reviewBookId.reset();
    _rebuild();
    // After the rebuild, since the timer starts only with an open book and the bars are applied to
    // the scripture face, which the rebuild may just have made.
    _wakeChrome();
}

// Opens a book by its id, at a paragraph number if one is given. A read error is only logged and a
// missing book ends quietly; an unknown number opens the book without a focus.
QCoro::Task<> MobileHomePage::_openBookPara(qint64 bookId, QString paraNumber) {
    QPointer<MobileHomePage> self(this);
    std::optional<Book> book;
    std::optional<qint64> found;
    try {
        book = ScriptureRepository::instance().getBook(bookId);
        if (book && !paraNumber.isEmpty()) {
            for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(bookId)) {
                if (p.number.value_or(QString()).trimmed() == paraNumber) {
                    found = p.id;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("open book at number"), e);
        co_return;
    }
    if (!book || !self) co_return;
    // The exchange empties the pending place while reading it, so one request gives a way back to
    // one opening and the next does not inherit it.
    const std::optional<QString> place = std::exchange(ShellOpener::pendingReturnPlaceId(), std::nullopt);
    _popToFirst();
    _s.scriptureFace = true;
    _s.openBook = book;
    _s.openChapterId.reset();
    _s.focusParaId = found;
    _s.reviewBookId.reset();
    _s.searchBookId.reset();
    _s.returnPlaceId = place;
    // The place and its book are set together or emptied together; returnsToPilgrim compares this
    // id with the open book.
    _s.returnPlaceBookId = place ? std::optional<qint64>(bookId) : std::nullopt;
    _rebuild();
    _wakeChrome();
}

// The book is looked up before anything changes, so an unknown id or a read error leaves the pages
// and the face as they were.
QCoro::Task<> MobileHomePage::_openBookFromWeb(qint64 bookId) {
    QPointer<MobileHomePage> self(this);
    std::optional<Book> book;
    try {
        book = ScriptureRepository::instance().getBook(bookId);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("open book"), e);
        co_return;
    }
    if (!book || !self) co_return;
    _popToFirst();
    _s.scriptureFace = true;
    _s.openBook = book;
    _s.openChapterId.reset();
    _s.reviewBookId.reset();
    _rebuild();
    _wakeChrome();
}

// The open book is not touched, so a reader who left for the life face finds it again here.
void MobileHomePage::_goScripture() {
    _popToFirst();
    _s.scriptureFace = true;
    _rebuild();
}

// Only the face changes. An open book stays remembered, but its swipe and guard are off while the
// life face is up.
void MobileHomePage::_goHome() {
    _popToFirst();
    _s.scriptureFace = false;
    _rebuild();
}

// Leaves the face choice and the pages above alone, so the book appears at once only if the
// scripture face is already showing.
void MobileHomePage::_openBookFromBrowser(const Book& book) {
    _s.openBook = book;
    _s.openChapterId.reset();
    _s.reviewBookId.reset();
    _rebuild();
    _wakeChrome();
}

// Unlike the openings, this ends with _showChrome: without a book the bars have to stay.
void MobileHomePage::_closeBook() {
    _s.openBook.reset();
    _s.openChapterId.reset();
    _rebuild();
    _showChrome();
}

// ---- chrome ------------------------------------------------------------------------------

void MobileHomePage::_setChromeVisible(bool visible) {
    // The flag, the reader chrome and the face change together, so go through here instead of
    // setting the flag alone. On the life face there is no scripture face to apply it to.
    _s.chromeVisible = visible;
    _readerChrome->setVisible(visible);
    if (_scripture) _scripture->applyChrome();
}

// Shows the bars and begins the full wait again, so repeated calls keep them up. Without an open
// book the timer stays stopped and nothing hides them.
void MobileHomePage::_wakeChrome() {
    _chromeTimer->stop();
    if (!_s.chromeVisible) _setChromeVisible(true);
    if (_s.openBook) _chromeTimer->start();
}

// Shows the bars for good: the timer is stopped and not started again until the next _wakeChrome.
void MobileHomePage::_showChrome() {
    _chromeTimer->stop();
    if (!_s.chromeVisible) _setChromeVisible(true);
}

// Closes the book and reopens the screen it was reached from. The return target is used up by
// this, so opening the same book later offers no way back unless a new one is set.
void MobileHomePage::_backToPilgrim() {
    if (returnsToChrono()) {
        // Copied before the resets below empty the fields. returnsToChrono has just shown that the
        // key is there, so it can be read without another test.
        const QString key = *_s.returnEventKey;
        const QString label = _s.returnEventLabel.value_or(QString());
        _s.openBook.reset();
        _s.openChapterId.reset();
        _s.returnEventKey.reset();
        _s.returnEventLabel.reset();
        _s.returnEventBookId.reset();
        srcFocus().set(std::nullopt);
        _rebuild();
        _showChrome();
        // Set before the chronology opens, so the new screen can start at the event the reader
        // came from.
        chronologyFocus(key, label);
        (void)_openChronology();
        return;
    }
    const std::optional<QString> place = _s.returnPlaceId;
    _s.openBook.reset();
    _s.openChapterId.reset();
    _s.returnPlaceId.reset();
    _s.returnPlaceBookId.reset();
    _rebuild();
    _showChrome();
    (void)_openPilgrimage(place);
}

// ---- desk side panel and life screens ------------------------------------------------------

void MobileHomePage::_deskSideShow(bool show) {
    QPointer<MobileHomePage> self(this);
    // The panel keeps the builder and calls it when it needs the menu, which may be after this
    // page is gone; it then gets null.
    vqDeskSideShow(
        show, [self]() -> QWidget* { return self ? new KeyMenu(self) : nullptr; }, this);
}

// The value is stored even when the panel has no builder yet; a menu built later reads it then.
void MobileHomePage::setMinutesShown(bool shown) {
    if (_s.minutes == shown) return;
    _s.minutes = shown;
    // A new builder, so the panel builds the menu again with or without the minutes row.
    if (vqDeskSide().hasBuilder()) _deskSideShow(true);
}

// Faces and wrappers hold these callbacks for as long as they live. Each goes through a weak
// pointer and does nothing once the page is gone.
LifeNavActions MobileHomePage::_lifeActions() {
    QPointer<MobileHomePage> self(this);
    LifeNavActions actions;
    actions.goScripture = [self] {
        if (self) self->_goScripture();
    };
    actions.pickLanguage = [self] {
        if (self) self->_pickLanguage();
    };
    actions.go = [self](const QString& id) {
        if (self) self->_lifeGo(id);
    };
    actions.openCalendar = [self] {
        if (self) (void)self->_openCalendar();
    };
    return actions;
}

// Returned without a parent, for the caller to push. An empty current leaves the bar without a
// marked item.
QWidget* MobileHomePage::_withLifeNav(QWidget* page, std::optional<QString> current) {
    return new LifeNavWrapper(page, std::move(current), _lifeActions());
}

void MobileHomePage::_lifeGo(const QString& itemId) {
    // Closing the open pages first makes the four items replace one another: going from the
    // calendar to the mail leaves one page above the home page, not two. An unknown id therefore
    // only closes pages.
    _popToFirst();
    if (itemId == QLatin1String("calendar")) (void)_openCalendar();
    else if (itemId == QLatin1String("mail")) (void)_openMail();
    else if (itemId == QLatin1String("friends")) (void)_openContacts();
    else if (itemId == QLatin1String("agenda")) (void)_openAgenda(QStringLiteral("agenda"));
}

void MobileHomePage::_pickLanguage() {
    showLanguagePicker(this);
}

// ---- openers -----------------------------------------------------------------------------

QCoro::Task<> MobileHomePage::_openCalendar() {
    QPointer<MobileHomePage> self(this);
    offerOpenPara();
    offerChronologyFocus();
    try {
        // The tables have to exist before the screen reads them. If either step fails, the error
        // is logged and no page opens.
        TavirCalendarRepository::instance().ensureTables();
        CalendarSnippetRepository::instance().ensureTables();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("calendar tables"), e);
        co_return;
    }
    if (!self) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    // Tested before the page is created, so leaving here has no unowned widget to clean up.
    if (!nav) co_return;
    QWidget* page = _withLifeNav(new TavirCalendarMobileScreen, QStringLiteral("calendar"));
    einkFilter(page);
    // Resumes when the page closes, perhaps long after and with the home page gone; the code that
    // follows uses no member.
    co_await nav->push(page);
    // Events changed on the page reach the phone's calendar when it closes.
    runLogged(QStringLiteral("phone calendar sync"), PhoneCalendarSyncService::syncIfEnabled());
}

// Takes no focus of its own. Callers that want the screen to start at an event call
// chronologyFocus first.
QCoro::Task<> MobileHomePage::_openChronology() {
    offerOpenPara();
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* screen = new TavirChronologyScreen;
    screen->setObjectName(QStringLiteral("chronology"));
    QWidget* page = _withLifeNav(screen, std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

// The kind serves twice, as the list to show and as the navigation item to mark. "agenda" is one
// of the bar's items; "writing" is not, so that list opens with none marked.
QCoro::Task<> MobileHomePage::_openAgenda(QString kind) {
    QPointer<MobileHomePage> self(this);
    // The search hook first, the other three once the tables are ready: all four together here.
    offerAgendaReach();
    try {
        AgendaDocRepository::instance().ensureTables();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("agenda tables"), e);
        co_return;
    }
    if (!self) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* list = new AgendaListScreen(kind);
    PlainScreenPage::applyPageTheme(list);
    QWidget* page = _withLifeNav(list, kind);
    applyTheme(page, mobileTheme());
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openContacts() {
    QPointer<MobileHomePage> self(this);
    try {
        // Tables first, then the reload that reads them, and only then the page, so it starts with
        // current contacts.
        ContactRepository::ensureTables(database().sql());
        ContactRepository::instance().reload();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("contacts tables"), e);
        co_return;
    }
    if (!self) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QPointer<DeskNavigator> navigator(nav);
    // The page may call this after the navigator is gone, so the navigator is held by a weak
    // pointer.
    auto* screen = new ContactsPage([navigator] {
        if (navigator && navigator->depth() > 0) navigator->pop();
    });
    PlainScreenPage::applyPageTheme(screen);
    QWidget* page = _withLifeNav(screen, QStringLiteral("friends"));
    applyTheme(page, mobileTheme());
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openMail() {
    QPointer<MobileHomePage> self(this);
    try {
        // The screen reads these at once: the accounts, the device's own stores and the signatures.
        EmailAccountRepository::ensureTable(database().sql());
        EmailAccountRepository::instance().reload();
        MailAttachmentFileRepository::instance().ensureTable();
        MailFolderRepository::instance().ensureTables();
        MailTranslationRepository::instance().ensureTable();
        MailDraftRepository::instance().ensureTable();
        MailTemplateRepository::instance().ensureSignatures();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("mail tables"), e);
        co_return;
    }
    if (!self) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QPointer<DeskNavigator> navigator(nav);
    auto* screen = new MailPage([navigator] {
        if (navigator && navigator->depth() > 0) navigator->pop();
    });
    PlainScreenPage::applyPageTheme(screen);
    QWidget* page = _withLifeNav(screen, QStringLiteral("mail"));
    applyTheme(page, mobileTheme());
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openSpiritualReflection() {
    offerOpenPara();
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QPointer<MobileHomePage> self(this);
    ReflectionNav openers;
    // A coroutine lambda keeps its captures in the lambda object, which may be destroyed while the
    // coroutine waits. For that reason none of these openers reads self after its co_await.
    openers.openCalendar = [self]() -> QCoro::Task<> {
        if (self) co_await self->_openCalendar();
    };
    openers.openDailyReading = [self]() -> QCoro::Task<> {
        if (self) co_await self->_openDailyReading();
    };
    openers.openGems = [self]() -> QCoro::Task<> {
        // Gems are reached as tab 1 of the prayer and meditation screen, not as a screen of their
        // own.
        if (self) co_await self->_openPrayerMeditation(1);
    };
    openers.openWritings = [self]() -> QCoro::Task<> {
        if (!self) co_return;
        auto task = self->_openAgenda(QStringLiteral("writing"));
        co_await std::move(task);
    };
    openers.openFinance = [self]() -> QCoro::Task<> {
        if (self) co_await self->_openFinance();
    };
    openers.openPilgrimage = [self](std::optional<QString> placeId) -> QCoro::Task<> {
        if (!self) co_return;
        auto task = self->_openPilgrimage(std::move(placeId));
        co_await std::move(task);
    };
    openers.openWriting = [self](AgendaDoc doc, bool panel) -> QCoro::Task<> {
        if (!self) co_return;
        auto task = self->_openReflectWriting(std::move(doc), panel);
        co_await std::move(task);
    };
    QWidget* page = _withLifeNav(new SpiritualReflectionScreen(std::move(openers)), std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

// Shows the editor in a drawer at the right when the caller asks for a panel and the window is
// wide enough; otherwise the same editor becomes a full page. In both cases the task ends when the
// editor closes.
QCoro::Task<> MobileHomePage::_openReflectWriting(AgendaDoc doc, bool panel) {
    offerAgendaReach();
    // Measured on the whole window, since the drawer's limit concerns that and not the room this
    // page has beside the side menu.
    const int width = window() ? window()->width() : this->width();
    auto* editor = new AgendaEditorScreen(std::move(doc));
    PlainScreenPage::applyPageTheme(editor);
    if (panel && width >= kReflectPanelMinWidth) {
        einkFilter(editor);
        // The drawer takes 48 per cent of the width it is given, held between 460 and 720: 1200
        // gives 576, 900 gives 432 and so 460, and 1600 gives 768 and so 720.
        auto drawer = SideDrawer::open(SnackBarHost::surfaceFor(this), editor, SideDrawer::Side::right, true,
                                       [](int w) { return std::clamp(int(w * 0.48), 460, 720); });
        co_await drawer;
        co_return;
    }
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) {
        // The editor was made without a parent before the navigator was looked up, so nothing else
        // would delete it on this exit.
        delete editor;
        co_return;
    }
    // The life wrapper's swipe; without its own back action it closes the page if it may.
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.edgeFraction = 0.35;
    options.minStartX = 0;
    options.minDistance = 80;
    auto* swipe = new EdgeSwipeBack(editor, options);
    swipe->setObjectName(QStringLiteral("writingSwipe"));
    einkFilter(swipe);
    co_await nav->push(swipe);
}

// A place id starts the journal at that place, as _backToPilgrim does with the one it remembered;
// nullopt names none.
QCoro::Task<> MobileHomePage::_openPilgrimage(std::optional<QString> placeId) {
    offerOpenBooks(true);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QWidget* page = _withLifeNav(new PilgrimageJournalScreen(std::move(placeId)), std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openPrayerMeditation(int tab) {
    offerOpenPara();
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QWidget* page = _withLifeNav(new PrayerMeditationScreen(tab), std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openDailyReading() {
    offerOpenPara();
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QWidget* page = _withLifeNav(new DailyReadingScreen(), std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openTavirLinks() {
    // The links page is offered the opening of whole books only; the pilgrimage journal passes
    // true and gets paragraphs as well.
    offerOpenBooks(false);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QWidget* page = _withLifeNav(new TavirLinksScreen(), std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openAiChat() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    QPointer<DeskNavigator> navigator(nav);
    auto* chat = new AiChatPage([navigator] {
        if (navigator) navigator->pop();
    });
    chat->setObjectName(QStringLiteral("aichat"));
    QWidget* page = _withLifeNav(chat, std::nullopt);
    applyTheme(page, mobileTheme());
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openFinance() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    // The store's reload makes its tables before the page reads them.
    BizRepository::instance().reload();
    QPointer<DeskNavigator> navigator(nav);
    auto* page = new FinancePage([navigator] {
        if (navigator && navigator->depth() > 1) navigator->pop();
    });
    QWidget* wrapped = _withLifeNav(page, std::nullopt);
    applyTheme(wrapped, mobileTheme());
    co_await nav->push(wrapped);
}

QCoro::Task<> MobileHomePage::_openDocsFolder() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* page = new DocsFolderScreen(DocsFolderScreen::Config{});
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openPhotoAlbum() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    DocsFolderScreen::Config config;
    // The album is the documents folder screen with this one flag set. Both are pushed bare,
    // without the life strip and navigation bar.
    config.photoAlbum = true;
    auto* page = new DocsFolderScreen(config);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openMap() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    LifeMapMobileScreen* map = LifeMapMobileScreen::normal();
    map->setObjectName(QStringLiteral("lifeMap"));
    QWidget* page = _withLifeNav(map, std::nullopt);
    einkFilter(page);
    co_await nav->push(page);
}

QCoro::Task<> MobileHomePage::_openQiblih() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* compass = new QiblihCompassScreen();
    einkFilter(compass);
    co_await nav->push(compass);
}

// Returns as soon as the page is pushed, unlike the coroutine openers, which wait for it to close.
// A chosen result comes back later through the callback and opens at its chapter.
void MobileHomePage::_openScriptureSearch(std::optional<QString> initialQuery) {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    QPointer<MobileHomePage> self(this);
    auto* page = new ScriptureSearchScreen(std::move(initialQuery), [self](const Book& book, std::optional<qint64> chapter) {
        if (self) self->_openBookAtChapter(book, chapter);
    });
    applyTheme(page, mobileTheme());
    einkFilter(page);
    (void)nav->push(page);
}

// A paragraph chosen in the suggestion list opens for review; the search's book is forgotten
// only when the list was a page of its own.
void MobileHomePage::_openForReview(const Book& book, qint64 paragraphId, bool forgetSearch) {
    _s.openBook = book;
    _s.openChapterId.reset();
    _s.focusParaId = paragraphId;
    // Marks this opening as a review. The ordinary ways of opening a book clear it, so the same
    // book opened normally is not taken for one.
    _s.reviewBookId = book.id;
    if (forgetSearch) _s.searchBookId.reset();
    _rebuild();
    _wakeChrome();
}

// Also ends the review mark, which _closeBook does not touch. The search's book stays as
// _openForReview left it.
void MobileHomePage::_leaveReview() {
    _s.openBook.reset();
    _s.openChapterId.reset();
    _s.reviewBookId.reset();
    _rebuild();
    _showChrome();
}

void MobileHomePage::_openBookAtChapter(const Book& book, std::optional<qint64> chapterId) {
    _s.scriptureFace = true;
    _s.openBook = book;
    _s.openChapterId = chapterId;
    // A paragraph focus from an earlier opening would compete with the chapter asked for, so it is
    // dropped.
    _s.focusParaId.reset();
    _s.reviewBookId.reset();
    _rebuild();
    _wakeChrome();
}

// Asks the app lock only while the lock screen is up in the switch; at other times callers get
// null.
AppLockScreen* MobileHomePage::lockScreen() const {
    return _lockFace ? _appLock->lockScreen() : nullptr;
}

void MobileHomePage::_openUnifiedSettings() {
    (void)BottomSheet::open(this, new UnifiedSettingsSheet(this));
}

// Two names are tested; whatever else is passed, a mistyped name included, ends at the domain
// glossary.
void MobileHomePage::_openSettingsPage(const QString& which) {
    if (which == QLatin1String("glossary")) {
        (void)GlossaryDialog::push(this);
        return;
    }
    if (which == QLatin1String("ai")) {
        (void)showAiSettingsAdaptive(this);
        return;
    }
    (void)DomainGlossaryDialog::push(this);
}

void MobileHomePage::_openViewerSettings() {
    showWqmViewerSettings(this);
}

QCoro::Task<> MobileHomePage::_openAbout() {
    QPointer<MobileHomePage> self(this);
    // The privacy text follows the sync network mode, read once when the settings have not yet.
    QString mode = _s.netMode.value_or(QString());
    if (mode.isEmpty()) {
        mode = co_await SettingsNetMode::mode();
        // The read may suspend, and the page may be destroyed meanwhile; this test has to come
        // before the result is stored.
        if (!self) co_return;
        // Kept for the next opening, which then skips the read. An empty mode counts as not read
        // and is asked for again.
        _s.netMode = mode;
    }
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* page = new AboutLicenseScreen(mode);
    applyTheme(page, mobileTheme());
    einkFilter(page);
    co_await nav->push(page);
}

// Builds a view for the two kinds known here and answers null for any other, which the caller has
// to handle. The id goes to the view, and ownership follows the parent passed in.
QWidget* MobileHomePage::eventView(EventView kind, const QString& id, QWidget* parent) {
    if (kind == EventView::chronology) return new TavirChronologyScreen(id, parent);
    if (kind != EventView::research) return nullptr;
    auto* page = new TavirResearchPage({}, id, parent);
    page->_connectEventEditor();
    return page;
}

// One key has a sheet of its own and is diverted to it; every other key is taken as the title of a
// plain screen.
void MobileHomePage::_openPlain(const QString& titleKey) {
    if (titleKey == QLatin1String("homeScreenSettings")) {
        _openUnifiedSettings();
        return;
    }
    (void)PlainScreenPage::push(this, titleKey);
}

} // namespace zelvora
