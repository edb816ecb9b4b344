#pragma once

#include "services/writing/ref_tray_service.h"

#include <QString>
#include <optional>

namespace zelvora {

// The id of a contact the contacts screen is asked to open; the screen empties it once it acted.
ValueNotifier<std::optional<QString>>& contactOpenRequest();

} // namespace zelvora
