#pragma once

#include <QDate>
#include <QString>

namespace zelvora {

// Faith-calendar periods for grouping by year and month. Every faith year starts on 20 March;
// months are 1 to 19, month 18 takes in the intercalary days and month 19 is 1 to 19 March.
// Dates are calendar dates; an invalid one throws StateError.

int teYearOf(const QDate& date);
int teMonthOf(const QDate& date);
QDate teYearStart(int year);
// Month 19 or above starts on 1 March of the next Gregorian year.
QDate teMonthStart(int year, int month);
// The first day after the month.
QDate teMonthEndEx(int year, int month);
// "T.E. 182"
QString teYearLabel(int year);
// "0182-03", or "0182" for the year alone.
QString tePeriodKey(const QDate& date, bool yearOnly = false);
// The month's name in the UI language; empty outside 1 to 19.
QString teMonthName(int month);
// The same place within the faith month n faith years later, clamped to the month's last day.
QDate teShiftYears(const QDate& date, int years);
// The faith months that [start, endExclusive) touches; at least 1.
int teMonthsSpan(const QDate& start, const QDate& endExclusive);

} // namespace zelvora
