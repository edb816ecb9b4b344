#pragma once

#include "app_entry.h"
#include "engine_project.h"
#include "host_window.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvora::host {

// The application's entry points, resolved from its library.
struct EngineEntry {
    ZelvoraPluginRegistrarFn pluginRegistrar = nullptr;
    ZelvoraCreateViewFn createView = nullptr;
};

// Loads the project's application library and resolves its entry; nullopt with the reason on failure.
using EngineLoader = std::function<std::optional<EngineEntry>(const EngineProject&, QString* error)>;
std::optional<EngineEntry> loadEngineLibrary(const EngineProject& project, QString* error);

// Starts mapping, relocating and initialising the project's application library on a worker, so
// that it is loaded while the window is made and mapped; loadEngineLibrary waits for it. The
// returned work must be finished before the application object goes. With `readAhead` the same
// worker then starts the reads the application's start-up waits for (its read-ahead entry): only
// for a start that holds the application's lock.
QFuture<void> preloadEngineLibrary(const EngineProject& project, bool readAhead = false);

// Whether the application library may be loaded with its names bound to itself first (deep
// binding) under `preload`, the value of LD_PRELOAD: only when nothing is preloaded that must stay
// the one the library calls. Valgrind's own preloads may stay: it replaces the functions they stand
// for wherever they are called from, not by the name a library looks up.
bool deepBindingKeepsPreloads(const QByteArray& preload);

// Work for the UI thread while loadEngineLibrary waits for the preload: once `ready` holds, the
// steps run one after the other for as long as the load goes on. A step under way when the load
// ends is finished; the others are dropped. Set once, before the window is made.
void setLibraryWaitSteps(std::function<bool()> ready, QList<std::function<void()>> steps);
// What loadEngineLibrary does with them: runs `steps` in order while `going` holds, none before
// `ready` holds (looked at again every `poll` until then); returns how many ran.
int runStepsWhile(const std::function<bool()>& going, const std::function<bool()>& ready,
                  QList<std::function<void()>> steps, std::chrono::microseconds poll);

// The host window with the application's view as its only child. Creating it shows the window,
// then loads the application, creates the view at the client size and registers the plug-ins; the
// view's first frame draws over the window's plain background.
class ViewHostWindow : public HostWindow {
    Q_OBJECT
  public:
    explicit ViewHostWindow(EngineProject project, EngineLoader loader = loadEngineLibrary);
    ~ViewHostWindow() override;

    QWidget* view() const { return _view; }
    // Why the last creation failed; empty after a success.
    QString lastError() const { return _error; }

  protected:
    bool onCreate() override;
    void onDestroy() override;

  private Q_SLOTS:
    void onFirstFrame();

  private:
    void releaseView();
    void forceRedraw();

    EngineProject _project;
    EngineLoader _loader;
    QPointer<QWidget> _view;
    QMetaObject::Connection _firstFrame;
    QString _error;
};

} // namespace zelvora::host
