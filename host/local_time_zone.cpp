#include "local_time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace zelvora::host {

void pinLocalTimeZone() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    // glibc and Qt both read ":/etc/localtime" as the system's own zone.
    if (QFileInfo::exists(QStringLiteral("/etc/localtime"))) qputenv("TZ", ":/etc/localtime");
}

} // namespace zelvora::host
