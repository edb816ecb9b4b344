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
#include "plugins/system_library.h"
#include "platform/file_dialog_plugin.h"
#include "platform/video_output_plugin.h"

namespace zelvora::host {

namespace {
NativePlugin* named(PluginId id, const char* registrarName) {
    return new NamedPlugin(id, QString::fromLatin1(registrarName));
}

// libmpv's render functions, looked up when a player first draws: the application has loaded
// libmpv by then, and a start that plays nothing never loads it.
template <typename Fn>
Fn mpvFunction(const char* name) {
    static QLibrary lib(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    Fn fn = nullptr;
    resolveInto(lib, name, fn);
    return fn;
}

int mpvRenderContextCreate(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    static const auto fn = mpvFunction<decltype(&mpv_render_context_create)>("mpv_render_context_create");
    return fn ? fn(res, mpv, params) : MPV_ERROR_UNSUPPORTED;
}

int mpvRenderContextRender(mpv_render_context* ctx, mpv_render_param* params) {
    static const auto fn = mpvFunction<decltype(&mpv_render_context_render)>("mpv_render_context_render");
    return fn ? fn(ctx, params) : MPV_ERROR_UNSUPPORTED;
}

void mpvRenderContextSetUpdateCallback(mpv_render_context* ctx, mpv_render_update_fn callback, void* callbackCtx) {
    static const auto fn =
        mpvFunction<decltype(&mpv_render_context_set_update_callback)>("mpv_render_context_set_update_callback");
    if (fn) fn(ctx, callback, callbackCtx);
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
        MpvRenderFunctions{&mpvRenderContextCreate, &mpvRenderContextRender, &mpvRenderContextSetUpdateCallback}));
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
