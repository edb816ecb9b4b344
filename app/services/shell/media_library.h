#pragma once

#include <mpv/client.h>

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
};

// The loaded library's entries, or nullptr when it cannot be loaded or is of another major
// version than the one built for (each said once in the log).
const MpvApi* mpvApi();

} // namespace zelvora
