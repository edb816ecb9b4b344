#include "startup.h"

#include "single_instance_lock.h"

#include "app_view.h"
#include "platform/asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "platform/window_manager_plugin.h"
#include "services/backup/staged_restore_apply.h"
#include "services/settings/app_settings.h"
#include "repositories/library_tree_repository.h"
#include "services/workspace/database_workspace.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/index_db.h"
#include "ui/shell/keyboard_state_recovery.h"
#include "services/glossary/kr_user_dict_seed.h"
#include "services/settings/l10n_service.h"
#include "services/records/life_edition.h"
#include "services/research/hub/research_db_hub.h"
#include "services/glossary/pure_korean_dict.h"
#include "services/writing/ref_tray_service.h"
#include "services/shell/self_test.h"
#include "services/shell/signal_wait.h"
#include "services/shell/startup_trace.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/sug_lang.h"
#include "services/sync/xid/xid.h"
#include "services/analysis/var_analysis_store.h"
#include "ui/common/licence_registry.h"
#include "ui/common/feedback/screen_error_panel.h"
#include "ui/common/form_wheel_guard.h"
#include "ui/home/life_face.h"
#include "ui/icons/icon_painter.h"
#include "ui/reader/name_styling.h"
#include "ui/root/tavir_scripture_app.h"
#include "ui/shell/first_content_probe.h"
#include "ui/shell/shared_gl_context.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"
#include "util/safe_copy.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace zelvora {

namespace {

const QString kAppFolderName = QStringLiteral("Morwen_Desktop");
const QString kDefaultWorkspaceName = QStringLiteral("Morwen_Desktop");

// The first-run demo locale belongs to demo builds only; this build has none.
constexpr bool kDemoBuild = false;

void wqmDemoPrepareLocale() {
    if constexpr (kDemoBuild) {
        try {
            Preferences& prefs = Preferences::instance();
            if (prefs.getBool(QStringLiteral("demo_locale_set_v1")).value_or(false)) return;
            prefs.setString(QStringLiteral("app_locale"), QString());
            prefs.setBool(QStringLiteral("demo_locale_set_v1"), true);
        } catch (...) {
        }
    }
}

void prepareFolders() {
    // Qt carries the date formats of every locale; there is nothing to load for them.
    // The first folder that fails ends this step.
    const QString temporary = StandardFolders::temporary();
    if (temporary.isEmpty() || !QDir().mkpath(temporary)) return;
    const QString support = StandardFolders::applicationSupport();
    if (support.isEmpty()) return;
    QDir().mkpath(support);
}

void registerFontLicence() {
    LicenceRegistry::instance().addCollector([] { return fontLicenceEntry(); });
}

void initializeMediaPlayback() {
    // libmpv refuses to create a player under any numeric locale but "C". The library itself is
    // loaded, and its version checked, when media first plays (mpvApi()).
    std::setlocale(LC_NUMERIC, "C");
}

// The registered workspace of `folder` when its metadata is whole and its folders are there: it
// opens as it stands. Anything less goes through the registration, which repairs it.
std::optional<QString> wholeRegisteredWorkspace(const DatabaseWorkspaceService& workspaces, const QString& folder) {
    const WorkspaceMetadataReading reading = WorkspaceMetadata::readSalvaged(folder);
    const WorkspaceMetadata& meta = reading.metadata;
    if (reading.state != WorkspaceMetadataReading::State::whole || reading.wrongType || !meta.id || !meta.title ||
        !meta.createdAt)
        return std::nullopt;
    const QString root = normalizeWorkspacePath(folder);
    for (const DatabaseWorkspace& ws : workspaces.workspaces()) {
        if (ws.rootPath() != root || ws.id() != *meta.id) continue;
        for (const QString& part : {ws.databaseFolderPath(), ws.sourcesFolderPath(), ws.pdfsFolderPath()})
            if (!QFileInfo(part).isDir()) return std::nullopt;
        return ws.id();
    }
    return std::nullopt;
}

void ensureDefaultWorkspace() {
    DatabaseWorkspaceService& workspaces = DatabaseWorkspaceService::instance();
    if (workspaces.activeWorkspaceId() || !workspaces.openWorkspaces().isEmpty()) return;
    const QString documents = StandardFolders::documents();
    // A fresh account may have no documents folder yet; the workspace needs its parent.
    QDir().mkpath(documents);
    const QString folder = QDir(documents).filePath(kDefaultWorkspaceName);
    if (QFileInfo(folder).isDir()) {
        // Registering again would write the same metadata with its sync on every start.
        if (const auto id = wholeRegisteredWorkspace(workspaces, folder)) {
            workspaces.openWorkspace(*id);
            return;
        }
        workspaces.registerWorkspaceFolder(folder);
    } else {
        workspaces.createWorkspaceInParentFolder(documents, kDefaultWorkspaceName, true);
    }
}

// The touch runs on a worker: its syncs take from milliseconds to a second and more on a busy
// disk, and the screen stays live meanwhile. A quit before or during it waits for it, so a program
// closed right after its first frame still leaves this start's time stamp.
void touchFixedFoldersAfterFirstContent() {
    static QFuture<void> running;
    const auto start = [] {
        const std::function<void()> touch = LibraryTreeRepository::instance().releaseFixedFolderTouch();
        if (!touch) return;
        running = QtConcurrent::run([touch] {
            try {
                touch();
            } catch (const std::exception& e) {
                logStepFailure(QStringLiteral("library folders' touch"), e);
            }
        });
    };
    afterFirstContent(start);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [start] {
        start();
        running.waitForFinished();
    });
}

QCoro::Task<> runStartup(QPointer<AppView> view) {
    // 1. The toolkit is bound: the host made the application object before loading us.
    // The lock comes before anything touches the user's files: a second copy that read the
    // preferences would fold the first one's journal and remove it under the running copy.
    if (!acquireSingleInstanceLock()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }

    startupTrace::mark("lock");
    // A restore staged by the last run goes in place before the settings and any database are read.
    StagedRestoreApply::runAtStart();
    // The UI language's table is parsed on a worker while the window step and the caches run.
    L10nService::instance().readUiLanguageInBackground();
    // The window's options, then, when the window is not on screen yet, one turn of the event loop,
    // in which the host shows it at the view's first frame: it maps, already sized, while the steps
    // below run. Under the self-test there is no window step.
    const bool selfTest = selfTestRequested(qgetenv("SBX_SELFTEST"));
    if (!selfTest) {
        try {
            if (auto* windows = PluginRegistry::instance().get<WindowManagerPlugin>(PluginId::WindowManager)) {
                setUpWindow(*windows);
            } else {
                debugLog("START", QStringLiteral("window: no window-management plug-in registered"));
            }
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("start-up window"), e);
        }
        startupTrace::mark("window");
        // The host maps its window before it loads us: a window already on screen needs no turn.
        if (!view || !view->window()->isVisible()) co_await sleepFor(std::chrono::milliseconds(0));
        startupTrace::mark("shown");
    }
    prepareFolders();
    // A save copy killed midway left its temporary beside the user's file; under the lock, so no
    // other copy of the program is writing one.
    removeAbandonedCopies();
    // The first screen shows no variant analysis: its cache is read after it, or when first asked.
    VarAnalysisStore::instance().load();
    afterFirstContent([] { VarAnalysisStore::instance().readPending(); });
    // Icons drawn ahead for a first screen that did not show them.
    afterFirstContent([] { IconPainter::dropDrawnAhead(); });
    installScreenErrorPanel();
    registerFontLicence();

    initializeMediaPlayback();
    if (selfTest) co_await runSandboxSelfTest(); // never returns

    startupTrace::mark("caches");
    KeyboardStateRecovery::instance().install();
    installCtrlWheelHorizontal();
    installFormWheelGuard();
    installLibraryUndoKeyHandler();
    installNameStyling();
    makeSharedGlContextForTheFirstGlWidget();

    // The home's first build, the largest step before the first frame, finds its face's fonts made:
    // on this thread, whose font engines are its own, in its waits first, the rest before the build.
    const QList<QFont> faceFonts = LifeFace::firstFrameFonts(colorTheme().font);
    qsizetype faceFontsMade = 0;
    try {
        startupTrace::mark("hooks");
        wqmDemoPrepareLocale();
        // The worker may still be reading the UI language's table, which the next step waits for:
        // the face's fonts, which must be made on this thread, are made meanwhile.
        while (faceFontsMade < faceFonts.size() && L10nService::instance().readingUiLanguage())
            LifeFace::setUpFirstFrameFont(faceFonts[faceFontsMade++]);
        L10nService::instance().ensureLoaded();
        startupTrace::mark("ui table");
        // The fallback tables, which a text missing from the UI language's table needs.
        afterFirstContent([] { L10nService::instance().ensureLocaleCodes({QStringLiteral("en"), QStringLiteral("ko")}); });
        SugLang::init();
        ParagraphSuggestionStore::setForeignOwnerLookup(&Xid::foreignOwnerOfBook);

        startupTrace::mark("localisation");
        appSettings().load();
        // The keychain may take a message-bus round per key: the first screen shows none of them.
        afterFirstContent([] { appSettings().readCredentialsNow(); });
        // Each write is a journal append with its sync: none when the stored value already holds.
        if (Preferences::instance().getBool(QStringLiteral("sidebarVisible")).value_or(true))
            appSettings().setSidebarVisible(false);
        // What the restore at the top of the start refused, now in the UI's language.
        StagedRestoreApply::postNotices();
        startupTrace::mark("settings");
        RefTrayService::instance().load();
        PureKoreanDict::instance().load();
        startupTrace::mark("stores");
    } catch (const std::exception& e) {
        // These steps carry no guard of their own: report and still show the application.
        logStepFailure(QStringLiteral("start-up"), e);
    }

    // The workspace opens below for the first screen to read; its fixed folders' time stamp, a
    // commit with its syncs to disk, is written once the first content is out.
    LibraryTreeRepository::instance().holdFixedFolderTouch();
    touchFixedFoldersAfterFirstContent();
    try {
        DatabaseWorkspaceService::instance().initialize();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("databaseWorkspaceService.initialize()"), e);
    }
    try {
        ensureDefaultWorkspace();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("_ensureDefaultWorkspace"), e);
    }
    try {
        // Until the home page takes over the duties that need the documents folder.
        IndexDb::instance().init(StandardFolders::documents());
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("IndexDb.init"), e);
    }
    // The research files are opened and checked on a worker; the home page's init of the same
    // folder then finds the hub started.
    ResearchDbHub::instance().initInBackground(StandardFolders::documents());
    KeyboardStateRecovery::instance().scheduleResync();
    seedKrUserDictsOnce();
    LifeEdition::setOn(true);
    startupTrace::mark("workspaces");
    // The rest of the face's fonts. Most starts the host made them while we were loaded; when its
    // font worker was still listing the installed fonts then, the steps above, which draw no text,
    // ran meanwhile.
    while (faceFontsMade < faceFonts.size())
        LifeFace::setUpFirstFrameFont(faceFonts[faceFontsMade++]);
    startupTrace::mark("face fonts");

    // Made in its place: moving a built tree into the view would restyle all of it once more.
    if (view) view->setRoot(buildScreenPart([&view] { return new TavirScriptureApp(view.data()); }));
    startupTrace::mark("root");
    co_return;
}

} // namespace

QString appSupportDirScoped() {
    const QString folder = QDir(StandardFolders::applicationSupport()).filePath(kAppFolderName);
    QDir().mkpath(folder);
    return folder;
}

bool acquireSingleInstanceLock(const QString& folder) {
    return takeSingleInstanceLock(folder);
}

bool acquireSingleInstanceLock() {
    const QString folder = appSupportDirScoped();
    return hostHoldsInstanceLock(folder) || acquireSingleInstanceLock(folder);
}

bool selfTestRequested(const QByteArray& value) {
    return value == "1";
}

void setUpWindow(WindowManagerPlugin& windows) {
    windows.ensureInitialized();
    windows.setPreventClose(false);
    WindowOptions options;
    options.size = QSize(1280, 820);
    options.center = true;
    options.minimumSize = QSize(880, 560);
    options.title = QStringLiteral("Zelvora");
    windows.waitUntilReadyToShow(options);
    QTimer::singleShot(0, qApp, [&windows] { showWindowStep(windows); });
}

void showWindowStep(WindowManagerPlugin& windows) {
    windows.show();
    windows.focus();
    try {
        const QRect bounds = windows.getBounds();
        if (bounds.left() < 0 || bounds.top() < 0)
            windows.setPosition(QPoint(qMax(0, bounds.left()), qMax(0, bounds.top())));
    } catch (const std::exception&) {
        // A window without bounds yet stays where the platform put it.
    }
}

LicenceEntry fontLicenceEntry() {
    const QStringList attributions = {
        QStringLiteral(
            "Noto Sans, Noto Sans KR, Noto Sans SC, Noto Sans JP, Noto Serif KR, Noto Serif Tibetan and the "
            "Noto Sans fonts for Arabic, Bengali, Devanagari, Ethiopic, Hebrew, Khmer, Myanmar, Sinhala, "
            "Tamil and Thai: Copyright The Noto Project Authors (https://github.com/notofonts)."),
        QStringLiteral(
            "EB Garamond: Copyright The EB Garamond Project Authors, Georg Duffner and Octavio Pardo "
            "(https://github.com/octaviopardo/EBGaramond12)."),
        QStringLiteral("Carlito: Copyright tyPoland Lukasz Dziedzic, the Carlito Project Authors "
                       "(https://github.com/googlefonts/carlito)."),
    };
    QString text = attributions.join(QLatin1Char('\n'));
    text += QStringLiteral("\n\nThese fonts are licensed under the SIL Open Font License, Version 1.1.\n\n");
    if (auto licence = AssetBundle::tryLoadBytes(QStringLiteral("assets/licenses/OFL.txt")))
        text += QString::fromUtf8(*licence);
    return {QStringLiteral("Bundled fonts (SIL Open Font License 1.1)"), text};
}

void startApplication(AppView* view) {
    QPointer<AppView> guard(view);
    // Runs on the event loop; an error never leaves the coroutine unobserved.
    [](QPointer<AppView> v) -> QCoro::Task<> {
        try {
            co_await runStartup(v);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("startApplication"), e);
        }
    }(guard);
}

} // namespace zelvora
