/*
 * Holds the one instance, created on first use, without any state.
 */
#include "services/library/drag_io_service.h"

namespace zelvora {

DragIoService& DragIoService::instance() {
    static DragIoService service;
    return service;
}

} // namespace zelvora
