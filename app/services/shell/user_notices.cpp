#include "services/shell/user_notices.h"

#include "util/debug_log.h"

namespace zelvora {

UserNotices& UserNotices::instance() {
    static UserNotices notices;
    return notices;
}

void UserNotices::post(const QString& key, const QString& message) {
    if (message.isEmpty() || _keys.contains(key)) return;
    _keys.insert(key);
    _pending.append(message);
    debugLog("NOTICE", QStringLiteral("key=%1").arg(key));
    emit posted();
}

QStringList UserNotices::takePending() {
    QStringList out;
    out.swap(_pending);
    return out;
}

void UserNotices::resetForTest() {
    _pending.clear();
    _keys.clear();
}

} // namespace zelvora
