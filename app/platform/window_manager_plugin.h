#pragma once

#include "platform/native_plugin.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace zelvora {

struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    QString title;
};

// Size, position, title, showing, focus and close handling of the top-level window.
class WindowManagerPlugin : public NativePlugin {
public:
    PluginId id() const override { return PluginId::WindowManager; }
    QString registrarName() const override { return QStringLiteral("WindowManagerPlugin"); }

    virtual void ensureInitialized() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Leaves full-screen, maximised or minimised state and applies the options; returns when applied.
    virtual void waitUntilReadyToShow(const WindowOptions& options) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Throw std::runtime_error when the window has no bounds yet.
    virtual QRect getBounds() const = 0;
    virtual void setPosition(const QPoint& topLeft) = 0;
};

} // namespace zelvora
