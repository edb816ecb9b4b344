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
    if (!api.clientApiVersion || !api.create || !api.initialize || !api.setOptionString || !api.terminateDestroy ||
        !api.errorString) {
        logStepFailure(QStringLiteral("media playback"), QStringLiteral("libmpv lacks an entry: %1").arg(lib.errorString()));
        return std::nullopt;
    }
    const unsigned long linked = api.clientApiVersion();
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
    static const std::optional<MpvApi> api = loadMpv();
    return api ? &*api : nullptr;
}

} // namespace zelvora
