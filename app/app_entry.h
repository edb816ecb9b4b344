#pragma once

// The application's entry, resolved by the host from data/libapp.so.

class QWidget;

namespace zelvora {
class PluginRegistrar;
}

extern "C" {
// The registry the host fills with its plug-ins.
__attribute__((visibility("default"))) zelvora::PluginRegistrar* zelvora_plugin_registrar();
// Creates the view and schedules the start-up sequence on the event loop; arguments are UTF-8.
__attribute__((visibility("default"))) QWidget* zelvora_create_view(int argc, const char* const* argv);
// Starts on workers what the start-up would otherwise do or wait for on the UI thread (the UI
// language's table, the first screen's icons). Callable from any thread once the application
// object is made and the application's lock is held, before the view is made.
__attribute__((visibility("default"))) void zelvora_read_ahead();
}

using ZelvoraPluginRegistrarFn = zelvora::PluginRegistrar* (*)();
using ZelvoraCreateViewFn = QWidget* (*)(int, const char* const*);
using ZelvoraReadAheadFn = void (*)();
