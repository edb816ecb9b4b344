#pragma once

#include "app_entry.h"
#include "engine_project.h"
#include "host_window.h"

#include <QFuture>
#include <QPointer>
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
// returned work must be finished before the application object goes.
QFuture<void> preloadEngineLibrary(const EngineProject& project);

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
