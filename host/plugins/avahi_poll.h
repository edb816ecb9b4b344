#pragma once

#include <avahi-common/watch.h>

namespace zelvora::host {

// Avahi's main-loop abstraction on the Qt event loop: watches are socket notifiers, timeouts are
// single-shot timers, so Avahi's callbacks run on the UI thread.
const AvahiPoll* qtAvahiPoll();

} // namespace zelvora::host
