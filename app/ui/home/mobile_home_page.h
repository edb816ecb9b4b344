#pragma once

#include "models/agenda_doc.h"
#include "models/library_tables.h"
#include "services/shell/share_in_ask.h"
#include "services/shell/share_in_service.h"
#include "services/shell/shell_opener.h"
#include "ui/shell/home_state.h"
#include "ui/shell/navigator.h"
#include "ui/shell/product_title.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace zelvora {

class AppLockScreen;
class HomeAppLock;
class HomeCardSwitch;
class ModalOverlay;
class KeyMenu;
class LifeFace;
struct LifeNavActions;
class ScriptureFace;
class WqmReaderChrome;


// The application's root page: it runs the start-up duties that need the documents folder,
// shows one face at a time (the scripture face or the life face) and turns between them, and
// carries the operations through which other screens open a book at a paragraph. It is the
// Navigator of the screens it shows, the ShellOpener of services and the share-in question, the
// current one of each while it lives.
class MobileHomePage : public QWidget, public Navigator, public ShellOpener, public ShareInAsk {
    Q_OBJECT
  public:
    static constexpr int kChromeHideMs = 3600;
    // Tests make the bars' hide delay (kChromeHideMs) of pages made after this short, so that a
    // test of what holds the bars waits a moment, not seconds; std::nullopt puts it back.
    static void setChromeHideMsForTests(std::optional<int> ms);
    static int chromeHideMs();
    static constexpr int kMyRecordsDelayMs = 20'000;
    static constexpr int kDeviceBackupDelayMs = 180'000;
    // The writing editor opens as a side panel from this window width on.
    static constexpr int kReflectPanelMinWidth = 760;

    // With `whenPlaced` the first face waits for buildFirstFace(), called once the page stands in
    // its window's tree: built in place it is styled once, not again at every wrapper put round it.
    enum class FirstFace { now, whenPlaced };
    explicit MobileHomePage(QWidget* parent = nullptr, FirstFace first = FirstFace::now);
    void buildFirstFace();
    ~MobileHomePage() override;

    const HomeState& state() const override { return _s; }
    HomeState& homeState() override { return _s; }
    HomeCardSwitch* cardSwitch() const { return _switch; }
    // The face shown now (the other one is null).
    ScriptureFace* scriptureFace() const;
    LifeFace* lifeFace() const;
    WqmReaderChrome* readerChrome() const override { return _readerChrome; }
    bool chromeTimerActive() const;
    // Whether the documents-folder steps have run.
    bool docsDirKnown() const { return _docsDir.has_value(); }

    // What the screen openers offer before they push their page (ShellReach).
    void offerOpenPara() { offer(ShellReach::para); }
    void offerOpenBooks(bool withPara = true);
    void offerChronologyFocus() { offer(ShellReach::chronology); }
    void offerAgendaReach() override { offer(ShellReach::agenda); }

    // The return rule: a book opened from a pilgrimage place or a chronology event is open.
    bool returnsToPilgrim() const override;
    bool returnsToChrono() const;

    // The platform's documents folder when it becomes known; tests may call it to stand in.
    void onDocumentsFolder(const QString& path);

    // The minutes row of the key menu; a change builds the side panel's menu again.
    void setMinutesShown(bool shown) override;
    // Puts the key menu into the desk frame's side panel (show) or takes the side panel away.
    void deskSideShow(bool show) override { _deskSideShow(show); }

    // The app lock: its settings, the lock screen, the password dialogs and the life cycle.
    HomeAppLock* appLock() const override { return _appLock; }
    AppLockScreen* lockScreen() const;
    // The platform's file-open dialog for several files (`extensions` without dots; empty for
    // any file). Tests replace it.
    using PickFiles = std::function<QStringList(QWidget* parent, const QStringList& extensions)>;
    static PickFiles& pickFilesHook();

    // ShareInAsk: the sheet that asks where shared files go.
    QCoro::Task<QString> askWhere(QStringList paths, bool library, bool media) override;

    // ---- Navigator: each forwards to the page's own operation ----
    QWidget* navigatorWidget() override { return this; }
    void rebuild() override { _rebuild(); }
    void scheduleRebuild() override { _scheduleRebuild(); }
    void wakeChrome() override { _wakeChrome(); }
    void goScripture() override { _goScripture(); }
    void backToPilgrim() override { _backToPilgrim(); }
    void closeBook() override { _closeBook(); }
    void openBookFromBrowser(const Book& book) override { _openBookFromBrowser(book); }
    void openBookAtChapter(const Book& book, std::optional<qint64> chapterId) override {
        _openBookAtChapter(book, chapterId);
    }
    void openForReview(const Book& book, qint64 paragraphId, bool forgetSearch) override {
        _openForReview(book, paragraphId, forgetSearch);
    }
    void leaveReview() override { _leaveReview(); }
    QCoro::Task<> openDailyPara(QString bookCode, qint64 paraId, QString paraNumber) override {
        return _openDailyPara(std::move(bookCode), paraId, std::move(paraNumber));
    }
    void openScriptureSearch(std::optional<QString> initialQuery) override {
        _openScriptureSearch(std::move(initialQuery));
    }
    QCoro::Task<> importFiles(QString folderId) override { return _importFiles(std::move(folderId)); }
    QCoro::Task<> importBook(QString folderId) override { return _importBook(std::move(folderId)); }
    QCoro::Task<> dropIntoLibrary(QStringList paths, QString folderId) override {
        return _dropIntoLibrary(std::move(paths), std::move(folderId));
    }
    QCoro::Task<> openCalendar() override { return _openCalendar(); }
    QCoro::Task<> openChronology() override { return _openChronology(); }
    QCoro::Task<> openAgenda(QString kind) override { return _openAgenda(std::move(kind)); }
    QCoro::Task<> openContacts() override { return _openContacts(); }
    QCoro::Task<> openMail() override { return _openMail(); }
    QCoro::Task<> openSpiritualReflection() override { return _openSpiritualReflection(); }
    QCoro::Task<> openPilgrimage(std::optional<QString> placeId) override { return _openPilgrimage(std::move(placeId)); }
    QCoro::Task<> openPrayerMeditation(int tab) override { return _openPrayerMeditation(tab); }
    QCoro::Task<> openDailyReading() override { return _openDailyReading(); }
    QCoro::Task<> openTavirLinks() override { return _openTavirLinks(); }
    QCoro::Task<> openAiChat() override { return _openAiChat(); }
    QCoro::Task<> openFinance() override { return _openFinance(); }
    QCoro::Task<> openDocsFolder() override { return _openDocsFolder(); }
    QCoro::Task<> openPhotoAlbum() override { return _openPhotoAlbum(); }
    QCoro::Task<> openMap() override { return _openMap(); }
    QCoro::Task<> openQiblih() override { return _openQiblih(); }
    void openPlain(const QString& titleKey) override { _openPlain(titleKey); }
    bool opens(ShellReach reach) const override { return offersReach(reach); }
    QCoro::Task<> openBookAtPara(QString bookCode, qint64 paraId, QString paraNumber) override {
        return ShellOpener::openPara(std::move(bookCode), paraId, std::move(paraNumber));
    }
    QCoro::Task<> openBookById(qint64 bookId) override { return ShellOpener::openBook(bookId); }
    QCoro::Task<> openBookByIdAtPara(qint64 bookId, QString paraNumber) override {
        return ShellOpener::openBookPara(bookId, std::move(paraNumber));
    }
    QCoro::Task<> openWriting(AgendaDoc doc, bool panel) override {
        return ShellOpener::openReflectWriting(std::move(doc), panel);
    }
    QCoro::Task<> openChronologyEntry(std::optional<QString> id, std::optional<QString> query) override {
        return ShellOpener::focusChronology(std::move(id), std::move(query));
    }
    void openDeskWebTab(const QString& address, const QString& title) override {
        DeskTabOpener::openWebTab(address, title);
    }
    void openDeskJourneyTab(const DeskJourney& journey, int stopIndex) override {
        DeskTabOpener::openJourneyTab(journey, stopIndex);
    }
    // Also the ShellOpener's documents folder.
    std::optional<QString> documentsFolder() const override { return _docsDir; }
    // The research board's single-event form; the chronology's comes with its screen.
    bool offersEventView(EventView kind) const override {
        return kind == EventView::research || kind == EventView::chronology;
    }
    QWidget* eventView(EventView kind, const QString& id, QWidget* parent) override;
    void openUnifiedSettings() override { _openUnifiedSettings(); }
    void openSettingsPage(const QString& which) override { _openSettingsPage(which); }
    void openViewerSettings() override { _openViewerSettings(); }
    QCoro::Task<> openAbout() override { return _openAbout(); }
    void pickLanguage() override { _pickLanguage(); }

  protected:
    void showEvent(QShowEvent* event) override;

    // ---- ShellOpener: each goes to the page's own operation ----
    QCoro::Task<> shellOpenPara(QString bookCode, qint64 paraId, QString paraNumber) override {
        return _openDailyPara(std::move(bookCode), paraId, std::move(paraNumber));
    }
    QCoro::Task<> shellOpenBook(qint64 bookId) override { return _openBookFromWeb(bookId); }
    QCoro::Task<> shellOpenBookPara(qint64 bookId, QString paraNumber) override {
        return _openBookPara(bookId, std::move(paraNumber));
    }
    QCoro::Task<> shellOpenReflectWriting(AgendaDoc doc, bool panel) override {
        return _openReflectWriting(std::move(doc), panel);
    }
    QCoro::Task<> shellFocusChronology(std::optional<QString> id, std::optional<QString> query) override;
    void shellAgendaSearch(const QString& query) override { _openScriptureSearch(query); }
    void shellAgendaScripture() override { _goScripture(); }
    void shellAgendaHome() override { _goHome(); }
    void shellAgendaGemPanel() override;
    std::optional<QString> shellDocumentsFolder() const override { return _docsDir; }
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    friend struct HomeShareInProbe;

    // ---- share-in and drop import (mobile_home_page_share_in.cpp) ----
    // Shows what the share-in service reports and answers its question while the page is shown.
    void _listenToShareIn();
    void _stopListeningToShareIn();
    void _onDatabasesAttached(const QStringList& marks);
    void _onHeadingToLibrary(bool onlyBoxes);
    void _onImportStarted(int batch);
    void _onLibraryImported(const ShareInLibraryReport& report);
    void _onLibraryLanded(const ShareInLibraryReport& report);
    void _onLibraryFailed(int batch, std::exception_ptr error);
    void _onCopied(int count, const QString& label);
    void _finishImportProgress(int batch);
    QCoro::Task<> _dropIntoLibrary(QStringList paths, QString folderId);
    QCoro::Task<> _importBook(QString folderId);
    QCoro::Task<> _importFiles(QString folderId = {});
    void _showImportOutcome(int count, const QString& error, const QStringList& keptAsFiles);
    // A centred spinner that cannot be dismissed; closed through the returned overlay.
    ModalOverlay* _openImportProgress();
    // Closes every page and dialog above the home page.
    void _closeAboveHome();

    // A rebuild: the face choice, the wrapping and the state shown by the face.
    void _rebuild();
    void _scheduleRebuild();
    void _firstShow();
    // First-run seeding through FirstRunSeedService, then the share-in ready flag
    // (mobile_home_page_seed.cpp).
    QCoro::Task<> _bootstrapShareIn();
    void _onWorkspaceChanged();
    void _applyReturnWrapping();
    void _systemBack();

    // Opening books (the shell hooks point here).
    QCoro::Task<> _openDailyPara(QString bookCode, qint64 paraId, QString paraNumber);
    QCoro::Task<> _openBookPara(qint64 bookId, QString paraNumber);
    QCoro::Task<> _openBookFromWeb(qint64 bookId);
    void _goScripture();
    void _goHome();
    void _popToFirst();

    // The scripture face's operations that live on the page.
    void _wakeChrome();
    void _showChrome();
    void _setChromeVisible(bool visible);
    void _backToPilgrim();
    void _openBookFromBrowser(const Book& book);
    // The suggestion list's choices: a paragraph opened for review, and back to the library.
    void _openForReview(const Book& book, qint64 paragraphId, bool forgetSearch);
    void _leaveReview();
    // A search hit: the book at its chapter on the scripture face.
    void _openBookAtChapter(const Book& book, std::optional<qint64> chapterId);
    void _closeBook();

    void _deskSideShow(bool show);

    // The life screens: the wrapper around opened pages, the navigation and the language picker.
    LifeNavActions _lifeActions();
    QWidget* _withLifeNav(QWidget* page, std::optional<QString> current);
    void _lifeGo(const QString& itemId);
    void _pickLanguage();

    // Openers of other screens. Each completes when its page is closed (the search at once).
    QCoro::Task<> _openCalendar();
    QCoro::Task<> _openChronology();
    QCoro::Task<> _openAgenda(QString kind);
    QCoro::Task<> _openContacts();
    QCoro::Task<> _openMail();
    QCoro::Task<> _openSpiritualReflection();
    QCoro::Task<> _openReflectWriting(AgendaDoc doc, bool panel = false);
    // What the hook calls: the coroutine keeps its arguments, not the hook's captures.
    QCoro::Task<> _openPilgrimage(std::optional<QString> placeId);
    QCoro::Task<> _openPrayerMeditation(int tab = 0);
    QCoro::Task<> _openDailyReading();
    QCoro::Task<> _openTavirLinks();
    QCoro::Task<> _openAiChat();
    QCoro::Task<> _openFinance();
    QCoro::Task<> _openDocsFolder();
    QCoro::Task<> _openPhotoAlbum();
    QCoro::Task<> _openMap();
    QCoro::Task<> _openQiblih();
    void _openScriptureSearch(std::optional<QString> initialQuery);
    void _openUnifiedSettings();
    // "ai", "glossary" or "domain".
    void _openSettingsPage(const QString& which);
    void _openViewerSettings();
    QCoro::Task<> _openAbout();
    void _openPlain(const QString& titleKey);

    HomeState _s;
    HomeCardSwitch* _switch = nullptr;
    QPointer<ScriptureFace> _scripture;
    QPointer<QWidget> _swipe; // the edge swipe around the scripture face
    QPointer<LifeFace> _life;
    QPointer<QWidget> _lockFace;
    HomeAppLock* _appLock = nullptr;
    WqmReaderChrome* _readerChrome = nullptr;
    QTimer* _chromeTimer = nullptr;
    std::optional<QString> _docsDir;
    QString _themeMode;
    bool _started = false;
    bool _firstFaceWaits = false;
    bool _rebuildQueued = false;
    QList<QMetaObject::Connection> _shareInSubscriptions;
    QHash<int, QPointer<ModalOverlay>> _importProgress; // by import batch
    QMetaObject::Connection _workspaceListener;
};

} // namespace zelvora
