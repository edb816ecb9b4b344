#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace zelvora {

// libmpv, loaded at its first use instead of with the application: it brings a few hundred
// libraries of its own, which a start that plays nothing would load and relocate before the
// first frame.
struct MpvApi {
    decltype(&mpv_client_api_version) clientApiVersion = nullptr;
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    // What a player needs beyond a start.
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_set_property) setProperty = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_get_property_string) getPropertyString = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_render_context_create) renderCreate = nullptr;
    decltype(&mpv_render_context_render) render = nullptr;
    decltype(&mpv_render_context_update) renderUpdate = nullptr;
    decltype(&mpv_render_context_set_update_callback) renderSetUpdateCallback = nullptr;
    decltype(&mpv_render_context_free) renderFree = nullptr;
};

// The loaded library's entries, or nullptr when it cannot be loaded or is of another major
// version than the one built for (each said once in the log).
const MpvApi* mpvApi();

} // namespace zelvora
