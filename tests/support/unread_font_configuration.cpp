#include "support/unread_font_configuration.h"

#include <QByteArray>
#include <QFile>
#include <fontconfig/fontconfig.h>

namespace zelvora::test {

bool fontConfigurationLoaded() {
    // Loading the configuration maps the font caches it lists, and they stay mapped until it is
    // freed; fontconfig has no call that answers without loading it.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return true;
    const QByteArray all = maps.readAll();
    for (qsizetype at = all.indexOf(".cache-"); at >= 0; at = all.indexOf(".cache-", at + 1)) {
        const qsizetype start = all.lastIndexOf('\n', at) + 1;
        if (all.mid(start, at - start).contains("fontconfig/")) return true;
    }
    return false;
}

void dropUnreadFontConfiguration() {
    if (fontConfigurationLoaded()) return;
    FcConfig* empty = FcConfigCreate();
    if (!empty) return;
    // Made current, the configuration holds a reference of its own; the font database's free
    // drops that one.
    FcConfigSetCurrent(empty);
    FcConfigDestroy(empty);
}

} // namespace zelvora::test
