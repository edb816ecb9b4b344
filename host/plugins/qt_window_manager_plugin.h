#pragma once

#include "platform/window_manager_plugin.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace zelvora::host {

// Drives the host's top-level window through Qt. Every call throws std::runtime_error once the
// window is gone.
class QtWindowManagerPlugin final : public WindowManagerPlugin {
  public:
    explicit QtWindowManagerPlugin(QWidget* window);
    ~QtWindowManagerPlugin() override;

    void ensureInitialized() override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return _preventClose; }
    void waitUntilReadyToShow(const WindowOptions& options) override;
    void show() override;
    void focus() override;
    QRect getBounds() const override;
    void setPosition(const QPoint& topLeft) override;
    QFuture<void> setFullScreen(bool on) override;
    bool isFullScreen() const override;

  private:
    class CloseGuard;
    QWidget& window() const;

    QPointer<QWidget> _window;
    std::unique_ptr<CloseGuard> _closeGuard;
    bool _preventClose = false;
};

} // namespace zelvora::host
