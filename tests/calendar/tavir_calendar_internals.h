/*
 * Forwards to two underscore-prefixed TavirCalendar members, so tests can read Tehran's sunset and
 * supply exact instants themselves.
 */
#pragma once

#include "services/calendar/tavir_calendar.h"

namespace zelvora {

struct TavirCalendarInternals {
    static double sunsetMinutes(int y, int m, int d) { return TavirCalendar::_noaaSunsetUtcMinutes(y, m, d); }
    static QDate newYearAfter(const QDate& d, qint64 sunsetMs, qint64 equinoxMs) {
        return TavirCalendar::_newYearAfter(d, sunsetMs, equinoxMs);
    }
};

} // namespace zelvora
