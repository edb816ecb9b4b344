#pragma once

#include "repositories/tavir_calendar_repository.h"

#include <QCoro/QCoroTask>

namespace zelvora {

// The bridge to a phone's calendar and alarms. This desktop has neither, so it syncs nothing
// and rings nothing: reminders stay stored on the events only.
class PhoneCalendarSyncService {
  public:
    static inline const QString kAutoSyncKey = QStringLiteral("wqm_cal_autosync");

    // Runs syncNow when "wqm_cal_autosync" is true; every error is passed over.
    static QCoro::Task<> syncIfEnabled();
    // The number of events synced: always 0 here.
    static QCoro::Task<int> syncNow();
    // Whether the event's alarm was handed on: always true, there being nothing to hand it to.
    static QCoro::Task<bool> pushAlarm(CommunityEvent event);
};

} // namespace zelvora
