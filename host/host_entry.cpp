#include "host_entry.h"

#include "application_attributes.h"
#include "command_line.h"
#include "desktop_theme.h"
#include "engine_project.h"
#include "launch_marks.h"
#include "local_time_zone.h"
#include "ui/shell/first_content_probe.h"
#include "ui/home/life_face_fonts.h"
#include "ui/theme/theme_font.h"
#include "single_instance_lock.h"
#include "termination_signals.h"
#include "view_host_window.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QDynamicPropertyChangeEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <io.h>
#include <iostream>
#include <objbase.h>
#endif

namespace zelvora::host {

namespace {

const QString kTitle = QStringLiteral("Zelvora");
// The size the application's window options ask for, centred as they centre it: the window maps
// before the application is loaded, and its options then move nothing.
const QSize kSize(1280, 820);

QPoint centredOrigin(const QSize& size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect frame(QPoint(), size);
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

// The application's lock, taken here so that a second copy ends before it shows a window; the
// application finds it held for it. The folder is the application's ("Morwen_Desktop" in its
// support folder); false only when another copy runs.
bool takeTheApplicationsLock() {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QCoreApplication::organizationName() + QLatin1Char('/') +
                                         QCoreApplication::applicationName() + QStringLiteral("/Morwen_Desktop"));
    if (!takeSingleInstanceLock(folder)) return false;
    qApp->setProperty(kHeldInstanceLockProperty, folder);
    return true;
}

#ifdef Q_OS_WIN
// A program started from a console writes into it; one started under a debugger gets its own.
bool attachOrCreateConsole() {
    if (!::AllocConsole()) return false;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    return true;
}
#endif

// What a Windows build keeps in its version block: the names the standard folders follow and the
// version.
void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("com.Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvora"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3+95"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvora"));
}

// Waits on the application object for its first-content property to turn true.
class FirstContentWaiter : public QObject {
  public:
    explicit FirstContentWaiter(std::function<void()> job) : QObject(qApp), _job(std::move(job)) {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kFirstContentOutProperty &&
            qApp->property(kFirstContentOutProperty).toBool() && _job) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, std::move(_job));
            _job = nullptr;
            deleteLater();
        }
        return false;
    }

  private:
    std::function<void()> _job;
};

// The icon the desktop file names, as a Windows build keeps it in its icon resource. Set once the
// first content is out: looking it up in the icon themes and drawing it at its sizes is no part of
// the wait for the first screen.
void setApplicationIcon(const EngineProject& project) {
    const QString iconFile = project.assetsFolder + QStringLiteral("/icons/zelvora.svg");
    QIcon icon = QIcon::fromTheme(QStringLiteral("zelvora"));
    if (icon.isNull() && QFileInfo::exists(iconFile)) icon = QIcon(iconFile);
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

} // namespace

QFont firstTextFont(const QString& interfaceFamily) {
    return themeFontAfter(interfaceFamily);
}

void warmUpFirstTextFont(const QString& interfaceFamily) {
    // A fallback list is kept per family, slant, style hint and script, for every size and weight,
    // and Qt works each one out (a sort of every installed font) when it first loads a font of
    // several families in that script: Latin text shares the common script's lists, and Hangul,
    // which the Korean interface shows on its first screen, has lists of its own.
    const QFontMetrics metrics(firstTextFont(interfaceFamily));
    (void)metrics.height();
    (void)metrics.horizontalAdvance(QStringLiteral("\uAC00\uB098"));
}

void whenFirstContentIsOut(std::function<void()> job) {
    if (!job) return;
    if (qApp->property(kFirstContentOutProperty).toBool()) {
        QTimer::singleShot(0, qApp, std::move(job));
        return;
    }
    new FirstContentWaiter(std::move(job));
}

int runHostWindow(const EngineProject& project) {
    // Only the window's own quit-on-close ends the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        ViewHostWindow window(project);
        if (!window.create(kTitle, centredOrigin(kSize), kSize)) {
            std::fprintf(stderr, "[HOST] start: failed=%s\n", qPrintable(window.lastError()));
            return 1;
        }
        whenFirstContentIsOut([project] {
            launchMarks::mark("first content out");
            launchMarks::printOnce();
            setApplicationIcon(project);
        });
        window.setQuitOnClose(true);
        quitOnTerminationSignals();
        QCoreApplication::exec();
    }
    // Screens that went with the window resume their waiters and delete their pages on later
    // turns of the loop: give them those turns, so no flow is left suspended at exit.
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

int runHost(int argc, char** argv) {
#ifdef Q_OS_WIN
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) attachOrCreateConsole();
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    launchMarks::mark("main");
    // On Linux the program inherits its parent's terminal, so the application's output already
    // reaches the console it was started from.
    setAttributesBeforeApplication();
    pinLocalTimeZone();
    QApplication app(argc, argv);
    launchMarks::mark("application");
    launchMarks::markFirstExposure("exposed");
    // The session bus, which the accessibility bridge connects to before the window is made
    // (below), is connected to on a worker meanwhile: the UI thread would wait for the connection
    // there, and the application library's load, which comes after the bridge, with it.
    QFuture<void> bus = QtConcurrent::run([] {
        (void)QDBusConnection::sessionBus();
        launchMarks::mark("session bus");
    });
#ifdef Q_OS_WIN
    QList<QByteArray> arguments = commandLineArgumentsUtf8();
#else
    // Qt has taken its own options (-platform, …) out of argv by now.
    QList<QByteArray> arguments = commandLineArgumentsUtf8(argc, argv);
#endif
    const EngineProject project =
        EngineProject::forProgramFolder(QCoreApplication::applicationDirPath(), std::move(arguments));
    setApplicationIdentity();
    if (!takeTheApplicationsLock()) {
        bus.waitForFinished();
        std::fflush(stdout);
        return 0;
    }
    // The font database (fontconfig's configuration and its list of every installed font) is read
    // on a worker while the window maps and the application loads; the first screen's text would
    // wait for it. Not before the application object: read beside the making of it, which maps the
    // platform's libraries and plug-ins meanwhile, the configuration's reading made it 2-4 ms
    // slower, and the window later, for a font database ready no sooner than the window itself.
    // The platform's interface family is read here: the platform's theme goes with this thread.
    launchMarks::mark("lock");
    const QString interfaceFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    launchMarks::mark("interface family");
    QFuture<void> fonts = QtConcurrent::run([] {
        QFontDatabase::families();
        launchMarks::mark("font list");
    });
    // The UI thread then waits for the application library's load below: once the list is in, it
    // works out the theme font's fallback lists and sets up the fonts of the first screen's lines
    // meanwhile. The lists were the worker's work, but they come with a font engine and shaping
    // of the worker's own, which no frame draws with (Qt keeps a thread's engines for that
    // thread), and they held the font database until after the load, most starts: the UI thread
    // then made its engines with the load's wait behind it.
    QList<std::function<void()>> fontSteps{[interfaceFamily] { warmUpFirstTextFont(interfaceFamily); }};
    for (const QFont& font : life_face_fonts::firstFrameFonts(firstTextFont(interfaceFamily)))
        fontSteps << [font] { life_face_fonts::setUpForFirstFrame(font); };
    setLibraryWaitSteps([fonts] { return fonts.isFinished(); }, std::move(fontSteps));
    // What the window's making and first show would otherwise do during the load below, where it
    // would wait for it: the frame theme looks up its X11 calls, and the accessibility bridge sets
    // itself up on the session bus (whose thread the worker above started: a new thread's set-up
    // waits for a load in progress). Done now, the window is made and mapped while the library
    // loads.
    launchMarks::mark("font steps");
    resolveFrameThemeCalls();
    launchMarks::mark("frame theme");
    (void)QAccessible::isActive();
    launchMarks::mark("accessibility");
    // And the application library is loaded on another while the window is made and mapped; the
    // lock taken above lets it start the application's first reads as well.
    QFuture<void> library = preloadEngineLibrary(project, true);
    const int code = runHostWindow(project);
    // The workers read through the platform's font database and run the library's initialisers,
    // both of which need the application object: a start that ends at once must not leave them
    // running.
    library.waitForFinished();
    fonts.waitForFinished();
    bus.waitForFinished();
#ifdef Q_OS_WIN
    if (code == 0) ::CoUninitialize();
#endif
    return code;
}

} // namespace zelvora::host
