/*
 * Loads libmpv at run time and hands out its functions as one table of pointers. The first call of
 * mpvApi does the whole work: it opens the library, resolves the entries, checks that none is
 * missing and compares the major API version. Only a table that passes all of this is published;
 * otherwise callers get nullptr and the reason goes to the log.
 */
#include "services/shell/media_library.h"

#include "util/debug_log.h"

#include <QLibrary>
#include <QString>
#include <optional>

namespace zelvora {

namespace {

std::optional<MpvApi> loadMpv() {
    // Never unloaded: players made from it live as long as they are used.
    static QLibrary lib(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    // Asking for the major version picks the matching file name, such as libmpv.so.2 on Linux for
    // major 2.
    if (!lib.load()) {
        logStepFailure(QStringLiteral("media playback"), lib.errorString());
        return std::nullopt;
    }
    MpvApi api;
    api.clientApiVersion = reinterpret_cast<decltype(api.clientApiVersion)>(lib.resolve("mpv_client_api_version"));
    api.create = reinterpret_cast<decltype(api.create)>(lib.resolve("mpv_create"));
    api.initialize = reinterpret_cast<decltype(api.initialize)>(lib.resolve("mpv_initialize"));
    api.setOptionString = reinterpret_cast<decltype(api.setOptionString)>(lib.resolve("mpv_set_option_string"));
    api.terminateDestroy = reinterpret_cast<decltype(api.terminateDestroy)>(lib.resolve("mpv_terminate_destroy"));
    api.errorString = reinterpret_cast<decltype(api.errorString)>(lib.resolve("mpv_error_string"));
    api.command = reinterpret_cast<decltype(api.command)>(lib.resolve("mpv_command"));
    api.setProperty = reinterpret_cast<decltype(api.setProperty)>(lib.resolve("mpv_set_property"));
    api.getProperty = reinterpret_cast<decltype(api.getProperty)>(lib.resolve("mpv_get_property"));
    api.getPropertyString = reinterpret_cast<decltype(api.getPropertyString)>(lib.resolve("mpv_get_property_string"));
    api.observeProperty = reinterpret_cast<decltype(api.observeProperty)>(lib.resolve("mpv_observe_property"));
    api.waitEvent = reinterpret_cast<decltype(api.waitEvent)>(lib.resolve("mpv_wait_event"));
    api.setWakeupCallback = reinterpret_cast<decltype(api.setWakeupCallback)>(lib.resolve("mpv_set_wakeup_callback"));
    api.free = reinterpret_cast<decltype(api.free)>(lib.resolve("mpv_free"));
    api.renderCreate = reinterpret_cast<decltype(api.renderCreate)>(lib.resolve("mpv_render_context_create"));
    api.render = reinterpret_cast<decltype(api.render)>(lib.resolve("mpv_render_context_render"));
    api.renderUpdate = reinterpret_cast<decltype(api.renderUpdate)>(lib.resolve("mpv_render_context_update"));
    api.renderSetUpdateCallback =
        reinterpret_cast<decltype(api.renderSetUpdateCallback)>(lib.resolve("mpv_render_context_set_update_callback"));
    api.renderFree = reinterpret_cast<decltype(api.renderFree)>(lib.resolve("mpv_render_context_free"));
    // One missing entry rejects the whole table, so a caller with a non-null table may use its
    // pointers without testing them. A new member of MpvApi needs both a resolve line above and a
    // test here.
    if (!api.clientApiVersion || !api.create || !api.initialize || !api.setOptionString || !api.terminateDestroy ||
        !api.errorString || !api.command || !api.setProperty || !api.getProperty || !api.getPropertyString ||
        !api.observeProperty || !api.waitEvent || !api.setWakeupCallback || !api.free || !api.renderCreate ||
        !api.render || !api.renderUpdate || !api.renderSetUpdateCallback || !api.renderFree) {
        logStepFailure(QStringLiteral("media playback"), QStringLiteral("libmpv lacks an entry: %1").arg(lib.errorString()));
        return std::nullopt;
    }
    const unsigned long linked = api.clientApiVersion();
    // The upper 16 bits hold the major version, the lower 16 the minor: 0x20003 is 2.3. Only the
    // major must match, so a library at 2.5 passes for a build against 2.3.
    if ((linked >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        logStepFailure(QStringLiteral("media playback"),
                       QStringLiteral("libmpv client API %1.%2, built for %3.%4")
                           .arg(linked >> 16)
                           .arg(linked & 0xFFFF)
                           .arg(MPV_CLIENT_API_VERSION >> 16)
                           .arg(MPV_CLIENT_API_VERSION & 0xFFFF));
        return std::nullopt;
    }
    return api;
}

} // namespace

const MpvApi* mpvApi() {
    // The static keeps the outcome of the first call, failure included: a library installed later
    // is found only after a restart.
    static const std::optional<MpvApi> api = loadMpv();
    return api ? &*api : nullptr;
}

} // namespace zelvora
