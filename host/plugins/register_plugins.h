#pragma once

#include "platform/native_plugin.h"

class QWidget;

namespace zelvora::host {

// Registers the nineteen native plug-ins with the application, once each, in their fixed order.
// `window` is the host's top-level window, which the window manager drives.
void registerPlugins(PluginRegistrar& registrar, QWidget* window);

} // namespace zelvora::host
