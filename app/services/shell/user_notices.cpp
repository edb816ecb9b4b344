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
    _pending.append({key, message});
    debugLog("NOTICE", QStringLiteral("key=%1").arg(key));
    emit posted();
}

void UserNotices::update(const QString& key, const QString& message) {
    if (message.isEmpty()) return;
    for (Pending& p : _pending) {
        if (p.key != key) continue;
        p.message = message;
        return;
    }
    _keys.remove(key);
    post(key, message);
}

QStringList UserNotices::takePending() {
    QStringList out;
    for (const Pending& p : std::as_const(_pending)) out.append(p.message);
    _pending.clear();
    return out;
}

void UserNotices::resetForTest() {
    _pending.clear();
    _keys.clear();
}

} // namespace zelvora
