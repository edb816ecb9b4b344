#pragma once

#include <QString>

namespace zelvora {

// The native plug-ins the host registers, in their fixed order of registration.
enum class PluginId {
    BluetoothLe = 1,
    DnsSd,
    DropTarget,
    FileDialogs,
    TimeZoneName,
    TextToSpeech,
    Geolocation,
    EngineContext,
    LocalAuth,
    MediaLibraries,
    VideoOutput,
    AudioRecorder,
    ScreenInfo,
    ShareSheet,
    Sqlite,
    ClipboardExtensions,
    UrlLauncher,
    SystemVolume,
    WindowManager,
    PhoneContacts, // phones only: the host registers none
};
// The plug-ins the desktop host registers.
constexpr int kPluginCount = 19;

// Base of every plug-in. Interfaces are header-only and free of QObject so that the host,
// which does not link the application, can implement them.
class NativePlugin {
public:
    virtual ~NativePlugin() = default;
    virtual PluginId id() const = 0;
    virtual QString registrarName() const = 0;
};

// What the host sees of the application's registry.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    // Takes ownership. Registering an id twice keeps the first and deletes the second.
    virtual void registerPlugin(NativePlugin* plugin) = 0;
};

} // namespace zelvora
