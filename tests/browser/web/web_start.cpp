#include "application_attributes.h"

#include <QByteArray>
#include <unistd.h>

namespace zelvora::test {

// This program starts as the host does: what the host sets before its application object is set
// here by the same call, and the browser screen loads the web engine later, as its module.
void beforeApplication() {
    // Chromium will not start as root with its sandbox.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    host::setAttributesBeforeApplication();
}

} // namespace zelvora::test
