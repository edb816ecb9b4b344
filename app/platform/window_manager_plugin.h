#pragma once

#include "platform/native_plugin.h"

#include <QFuture>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace zelvora {

// What waitUntilReadyToShow applies; an invalid size or a null title leaves that property as it is.
struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    QString title;
};

// Size, position, title, showing, focus and close handling of the top-level window. Calls may throw
// std::runtime_error when the window is gone.
class WindowManagerPlugin : public NativePlugin {
public:
    PluginId id() const override { return PluginId::WindowManager; }
    QString registrarName() const override { return QStringLiteral("WindowManagerPlugin"); }

    virtual void ensureInitialized() = 0;
    // While set, closing the window is refused.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Leaves full-screen, maximised or minimised state and applies the options; returns when applied.
    virtual void waitUntilReadyToShow(const WindowOptions& options) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // The window's frame in logical pixels.
    virtual QRect getBounds() const = 0;
    // Moves the frame's top-left corner.
    virtual void setPosition(const QPoint& topLeft) = 0;
    // Covers the whole screen with the window, or gives it back its normal frame; the future
    // finishes once the window took the state.
    virtual QFuture<void> setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;
};

} // namespace zelvora
