#include "view_host_window.h"

#include "launch_marks.h"
#include "plugins/register_plugins.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QThread>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>
#include <vector>

namespace zelvora::host {

namespace {

QFuture<void>& preloading() {
    static QFuture<void> work;
    return work;
}

struct LibraryWaitSteps {
    std::function<bool()> ready;
    QList<std::function<void()>> steps;
};

LibraryWaitSteps& libraryWaitSteps() {
    static LibraryWaitSteps steps;
    return steps;
}

// The library looks itself up first. Bound the usual way, each of the some 7,000 names it both
// defines and refers to (its classes' tables and type data, template statics) is first searched
// for in every object the program has loaded, and missed there: that search was half of the
// load's work. Names it does not define are found in the libraries it names, as before.
// Sanitizer run-times refuse such a load, and a preloaded allocator or shim must stay the one the
// library calls, so those loads bind the usual way.
QLibrary::LoadHints engineLoadHints() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return {};
#else
    if (!deepBindingKeepsPreloads(qgetenv("LD_PRELOAD"))) return {};
    return QLibrary::DeepBindHint;
#endif
}

} // namespace

bool deepBindingKeepsPreloads(const QByteArray& preload) {
    // The loader splits the list at colons and white space.
    for (const QByteArray& entry : preload.simplified().replace(' ', ':').split(':')) {
        if (entry.isEmpty()) continue;
        const QByteArray file = entry.mid(entry.lastIndexOf('/') + 1);
        if (!file.startsWith("vgpreload_")) return false;
    }
    return true;
}

QFuture<void> preloadEngineLibrary(const EngineProject& project, bool readAhead) {
    if (!QFileInfo(project.appLibraryPath).isFile()) return {};
    // A library that fails to load here fails again, with its reason, in loadEngineLibrary.
    preloading() = QtConcurrent::run([path = project.appLibraryPath, readAhead] {
        launchMarks::mark("library load");
        QLibrary lib(path);
        lib.setLoadHints(engineLoadHints());
        const bool loaded = lib.load();
        launchMarks::mark("library loaded");
        if (!loaded || !readAhead) return;
        // Begun here, the reads run while the UI thread is still setting up its fonts, rather
        // than from the start-up's first step on. The UI thread's wait ends with them, not with
        // the load: they set up services the start-up then uses without a lock.
        if (auto start = reinterpret_cast<ZelvoraReadAheadFn>(lib.resolve("zelvora_read_ahead"))) {
            start();
            launchMarks::mark("read ahead");
        }
    });
    return preloading();
}

void setLibraryWaitSteps(std::function<bool()> ready, QList<std::function<void()>> steps) {
    libraryWaitSteps() = {std::move(ready), std::move(steps)};
}

int runStepsWhile(const std::function<bool()>& going, const std::function<bool()>& ready,
                  QList<std::function<void()>> steps, std::chrono::microseconds poll) {
    int ran = 0;
    while (!steps.isEmpty() && going()) {
        if (ready && !ready()) {
            QThread::usleep(std::chrono::duration_cast<std::chrono::microseconds>(poll).count());
            continue;
        }
        const std::function<void()> step = steps.takeFirst();
        if (step) step();
        ++ran;
    }
    return ran;
}

std::optional<EngineEntry> loadEngineLibrary(const EngineProject& project, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<EngineEntry> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!QFileInfo(project.dataFolder).isDir())
        return fail(QStringLiteral("no data folder at ") + project.dataFolder);
    if (!QFileInfo(project.appLibraryPath).isFile())
        return fail(QStringLiteral("no application file at ") + project.appLibraryPath);
    // The UI thread has nothing else to do until the load is through.
    LibraryWaitSteps wait = std::exchange(libraryWaitSteps(), {});
    runStepsWhile([] { return !preloading().isFinished(); }, wait.ready, std::move(wait.steps),
                  std::chrono::microseconds(100));
    launchMarks::mark("wait steps");
    // Two loads at once would both open the file; the second only counts once the first is through.
    preloading().waitForFinished();
    // Never unloaded: the plug-ins it keeps and the widgets it made live until the process ends.
    QLibrary lib(project.appLibraryPath);
    lib.setLoadHints(engineLoadHints());
    if (!lib.load()) return fail(lib.errorString());
    EngineEntry entry;
    entry.pluginRegistrar =
        reinterpret_cast<ZelvoraPluginRegistrarFn>(lib.resolve("zelvora_plugin_registrar"));
    entry.createView = reinterpret_cast<ZelvoraCreateViewFn>(lib.resolve("zelvora_create_view"));
    if (!entry.pluginRegistrar || !entry.createView) return fail(lib.errorString());
    return entry;
}

ViewHostWindow::ViewHostWindow(EngineProject project, EngineLoader loader)
    : _project(std::move(project)), _loader(std::move(loader)) {}

ViewHostWindow::~ViewHostWindow() {
    releaseView();
}

bool ViewHostWindow::onCreate() {
    if (!HostWindow::onCreate()) return false;
    _error.clear();
    releaseView();
    // Mapped before the application is loaded, with its plain background, at the pace of a bare
    // window; the view's first frame then draws over it.
    show();
    launchMarks::mark("shown");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const std::optional<EngineEntry> entry = _loader ? _loader(_project, &_error) : std::nullopt;
    launchMarks::mark("library");
    if (!entry || !entry->createView || !entry->pluginRegistrar) {
        if (_error.isEmpty()) _error = QStringLiteral("no application entry");
        return false;
    }
    std::vector<const char*> argv;
    argv.reserve(size_t(_project.entrypointArguments.size()));
    for (const QByteArray& a : _project.entrypointArguments)
        argv.push_back(a.constData());
    _view = entry->createView(int(argv.size()), argv.data());
    launchMarks::mark("view");
    PluginRegistrar* registrar = entry->pluginRegistrar();
    if (!_view || !registrar) {
        _error = QStringLiteral("the application made no view");
        releaseView();
        return false;
    }
    _view->resize(clientArea().size());

    registerPlugins(*registrar, window());
    setChildContent(_view);

    // The view's signal is found by name: the host does not link the application.
    _firstFrame = connect(_view, SIGNAL(firstFrame()), this, SLOT(onFirstFrame()));
    if (!_firstFrame) {
        // A view that tells no frames is shown at once rather than never.
        show();
        return true;
    }
    forceRedraw();
    return true;
}

void ViewHostWindow::onDestroy() {
    releaseView();
}

void ViewHostWindow::onFirstFrame() {
    disconnect(_firstFrame);
    show();
}

void ViewHostWindow::releaseView() {
    disconnect(_firstFrame);
    delete _view.data();
}

void ViewHostWindow::forceRedraw() {
    if (!_view) return;
    if (_view->isVisible()) {
        _view->update();
        return;
    }
    // A hidden widget never paints by itself, so render one pixel of it off screen: that is the
    // frame the window waits for.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    _view->render(&pixel, QPoint(), QRegion(0, 0, 1, 1));
}

} // namespace zelvora::host
