/*
 * Runs the calendar sync only when the stored preference allows it and logs its count or error,
 * while syncNow and pushAlarm answer with fixed results.
 */
#include "services/calendar/phone_calendar_sync_service.h"

#include "platform/preferences.h"
#include "util/debug_log.h"

namespace zelvora {

QCoro::Task<> PhoneCalendarSyncService::syncIfEnabled() {
    try {
        // A preference that was never stored counts as off.
        if (!Preferences::instance().getBool(kAutoSyncKey).value_or(false)) co_return;
        const int synced = co_await syncNow();
        debugLog("CAL", QStringLiteral("phone calendar sync: events=%1").arg(synced));
    } catch (const std::exception& e) {
        debugLog("CAL", QStringLiteral("phone calendar sync passed over: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<int> PhoneCalendarSyncService::syncNow() {
    co_return 0;
}

QCoro::Task<bool> PhoneCalendarSyncService::pushAlarm(CommunityEvent event) {
    Q_UNUSED(event);
    co_return true;
}

} // namespace zelvora
