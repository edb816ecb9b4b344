#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zelvora {

// Day key of the day-keyed personal stores: the year as it is, "-", two-digit month, "-",
// two-digit day ("2024-03-07", "999-01-01"). Reads the date's own fields; the time is ignored.
QString ymd(const QDate& date);
QString ymd(const QDateTime& time);

} // namespace zelvora
