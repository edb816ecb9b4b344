#include "services/shell/share_in_service.h"

namespace zelvora {

ShareInService& ShareInService::i() {
    static ShareInService service;
    return service;
}

void ShareInService::drain() {}

} // namespace zelvora
