#include "plugins/register_plugins.h"

#include "plugins/avahi_dns_sd_plugin.h"
#include "plugins/desktop_media_libraries_plugin.h"
#include "plugins/desktop_share_sheet_plugin.h"
#include "plugins/libav_audio_recorder_plugin.h"
#include "plugins/named_plugin.h"
#include "plugins/qt_geolocation_plugin.h"
#include "plugins/qt_window_manager_plugin.h"
#include "plugins/sqlite_library_plugin.h"
#include "plugins/sysfs_bluetooth_plugin.h"
#include "platform/file_dialog_plugin.h"
#include "platform/video_output_plugin.h"

namespace zelvora::host {

namespace {
NativePlugin* named(PluginId id, const char* registrarName) {
    return new NamedPlugin(id, QString::fromLatin1(registrarName));
}
} // namespace

void registerPlugins(PluginRegistrar& registrar, QWidget* window) {
    // The order is fixed; each line registers one plug-in.
    registrar.registerPlugin(new SysfsBluetoothPlugin());
    registrar.registerPlugin(new AvahiDnsSdPlugin());
    registrar.registerPlugin(named(PluginId::DropTarget, "DropTargetPlugin"));
    registrar.registerPlugin(new QtFileDialogPlugin());
    registrar.registerPlugin(new SystemTimeZonePlugin());
    registrar.registerPlugin(named(PluginId::TextToSpeech, "TextToSpeechPlugin"));
    registrar.registerPlugin(new QtGeolocationPlugin());
    registrar.registerPlugin(named(PluginId::EngineContext, "EngineContextPlugin"));
    registrar.registerPlugin(named(PluginId::LocalAuth, "LocalAuthPlugin"));
    registrar.registerPlugin(new DesktopMediaLibrariesPlugin());
    registrar.registerPlugin(new MpvSoftwareVideoOutput(
        MpvRenderFunctions{&mpv_render_context_create, &mpv_render_context_render, &mpv_render_context_set_update_callback}));
    registrar.registerPlugin(new LibavAudioRecorderPlugin());
    registrar.registerPlugin(named(PluginId::ScreenInfo, "ScreenInfoPlugin"));
    registrar.registerPlugin(new DesktopShareSheetPlugin());
    registrar.registerPlugin(new SqliteLibraryPlugin());
    registrar.registerPlugin(named(PluginId::ClipboardExtensions, "ClipboardExtensionsPlugin"));
    registrar.registerPlugin(named(PluginId::UrlLauncher, "UrlLauncherPlugin"));
    registrar.registerPlugin(named(PluginId::SystemVolume, "SystemVolumePlugin"));
    registrar.registerPlugin(new QtWindowManagerPlugin(window));
}

} // namespace zelvora::host
