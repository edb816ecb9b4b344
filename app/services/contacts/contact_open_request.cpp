/*
 * Hands every caller the same notifier, created empty on the first call.
 */
#include "services/contacts/contact_open_request.h"

namespace zelvora {

ValueNotifier<std::optional<QString>>& contactOpenRequest() {
    static ValueNotifier<std::optional<QString>> request;
    return request;
}

} // namespace zelvora
