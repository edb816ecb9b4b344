#include "services/mail/mail_thread_hop.h"

#include <memory>

namespace zelvora {

QObject* mailThreadAnchor() {
    // Ends with its thread, when no event loop of it runs any more.
    thread_local std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
    return anchor.get();
}

} // namespace zelvora
