#pragma once

#include "models/agenda_doc.h"
#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace zelvora {

inline constexpr char kProductTitle[] = "Zelvora";

class AppLockScreen;
class HomeAppLock;
class HomeCardSwitch;
class ModalOverlay;
class KeyMenu;
class LifeFace;
struct LifeNavActions;
class ScriptureFace;
class WqmReaderChrome;

// What the faces of the home screen share. It lives in memory only, as long as the page.
struct HomeState {
    std::optional<Book> openBook;
    std::optional<QString> rememberedWorkspaceId;
    bool scriptureFace = false; // false: the life face, which the application starts on
    std::optional<qint64> openChapterId;
    QString marksDrawerTab = QStringLiteral("toc"); // "toc", "hl" or "bm"
    QString viewMode = QStringLiteral("both");      // "both", "ko" or "en"
    bool translit = false;
    bool chromeVisible = true;
    bool requireUnlock = false;
    bool minutes = true;
    bool locked = false;
    bool shareInReady = false;
    QStringList queuedSharedPaths;
    std::optional<QString> netMode; // the sync network mode last read or chosen in the settings
    std::optional<qint64> focusParaId;
    std::optional<qint64> reviewBookId;
    std::optional<qint64> searchBookId;
    std::optional<QString> returnPlaceId;
    std::optional<qint64> returnPlaceBookId;
    std::optional<QString> returnEventKey;
    std::optional<QString> returnEventLabel;
    std::optional<qint64> returnEventBookId;
};

// The application's root page: it runs the start-up duties that need the documents folder,
// shows one face at a time (the scripture face or the life face) and turns between them, and
// carries the operations through which other screens open a book at a paragraph.
class MobileHomePage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kChromeHideMs = 3600;
    static constexpr int kMyRecordsDelayMs = 20'000;
    static constexpr int kDeviceBackupDelayMs = 180'000;
    // The writing editor opens as a side panel from this window width on.
    static constexpr int kReflectPanelMinWidth = 760;

    explicit MobileHomePage(QWidget* parent = nullptr);
    ~MobileHomePage() override;

    const HomeState& state() const { return _s; }
    HomeCardSwitch* cardSwitch() const { return _switch; }
    // The face shown now (the other one is null).
    ScriptureFace* scriptureFace() const;
    LifeFace* lifeFace() const;
    WqmReaderChrome* readerChrome() const { return _readerChrome; }
    bool chromeTimerActive() const;
    // Whether the documents-folder steps have run.
    bool docsDirKnown() const { return _docsDir.has_value(); }

    // The hooks the screen openers install before they push their page; each points at this page.
    // Calendar, chronology, reflection, prayer and daily reading:
    void installShellOpenParaHook();
    // Pilgrimage journal (both) and links page (the book hook only):
    void installShellOpenBookHooks(bool withParaHook = true);
    // Calendar:
    void installChronologyFocusHook();
    // Agenda lists and the reflection-writing editor:
    void installAgendaShellHooks();

    // The return rule: a book opened from a pilgrimage place or a chronology event is open.
    bool returnsToPilgrim() const;
    bool returnsToChrono() const;

    // The platform's documents folder when it becomes known; tests may call it to stand in.
    void onDocumentsFolder(const QString& path);

    // The minutes row of the key menu; a change builds the side panel's menu again.
    void setMinutesShown(bool shown);
    // Puts the key menu into the desk frame's side panel (show) or takes the side panel away.
    void deskSideShow(bool show) { _deskSideShow(show); }

    // The app lock: its settings, the lock screen, the password dialogs and the life cycle.
    HomeAppLock* appLock() const { return _appLock; }
    AppLockScreen* lockScreen() const;
    // The platform's file-open dialog for several files (`extensions` without dots; empty for
    // any file). Tests replace it.
    using PickFiles = std::function<QStringList(QWidget* parent, const QStringList& extensions)>;
    static PickFiles& pickFilesHook();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    friend class ScriptureFace;
    friend class KeyMenu;
    friend class HomeAppLock;
    friend class UnifiedSettingsSheet;
    friend struct HomeShareInProbe;

    // ---- share-in and drop import (mobile_home_page_share_in.cpp) ----
    void _onSharedFiles(QStringList paths);
    QCoro::Task<> _importSharedDbs(QStringList paths);
    QCoro::Task<> _sharedToLibrary(QStringList paths);
    // A new book in the inbox with the document attached; the file is copied before the book exists.
    QCoro::Task<> _addAttachmentBook(QString path);
    QCoro::Task<> _sharedCopyTo(QStringList paths, QString folderName, QString label);
    QCoro::Task<> _dropIntoLibrary(QStringList paths, QString folderId);
    QCoro::Task<> _importBook(QString folderId);
    QCoro::Task<> _importFiles(QString folderId = {});
    void _openShareInSheet(const QStringList& paths);
    QCoro::Task<> _showShareInSheet(QStringList paths);
    // A centred spinner that cannot be dismissed; closed through the returned overlay.
    ModalOverlay* _openImportProgress();
    // Closes every page and dialog above the home page.
    void _closeAboveHome();
    static bool _isBookPackage(const QString& path);
    static bool _isBoxFile(const QString& path);
    static bool _isPkgOrZip(const QString& path);
    static bool _isPkgExt(const QString& path);
    static QString _extOf(const QString& path);
    // The English writings book package, imported once.
    QCoro::Task<> _ensureEnglishWritings();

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
    static QCoro::Task<> _openReflectWritingOn(QPointer<MobileHomePage> home, AgendaDoc doc, bool panel);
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
    // Pushes the page that stands for a screen not built yet, in the life wrapper when `wrap`
    // (with `current` as its current item), themed and grey as asked.
    QCoro::Task<> _pushScreen(QString titleKey, bool wrap, std::optional<QString> current, bool themed, bool grey);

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
    bool _rebuildQueued = false;
    QMetaObject::Connection _shareInSubscription;
    QMetaObject::Connection _workspaceListener;
};

} // namespace zelvora
