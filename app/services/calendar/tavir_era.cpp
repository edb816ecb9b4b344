/*
 * Groups dates into faith years and months by converting them with TavirCalendar and finds where
 * each period starts and ends. Periods are half-open: a month ends where the next one starts, so
 * teMonthStart and teMonthEndEx must agree, and shifting and spans are built on them or on the
 * same month numbers.
 */
#include "services/calendar/tavir_era.h"

#include "services/calendar/tavir_calendar.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

namespace {

// The faith year counts on the astronomical Gregorian year; Qt has no year 0 (1 BC is -1).
QDate marchOf(int astronomicalYear, int day) {
    return QDate(astronomicalYear <= 0 ? astronomicalYear - 1 : astronomicalYear, 3, day);
}

int monthNumber(const TavirDate& t) {
    // Intercalary days carry month 0, so without this test they would be counted in month 1.
    return t.isAyyamIHa ? 18 : t.month + 1;
}

} // namespace

int teYearOf(const QDate& date) {
    return TavirCalendar::fromGregorian(date).year;
}

int teMonthOf(const QDate& date) {
    return monthNumber(TavirCalendar::fromGregorian(date));
}

QDate teYearStart(int year) {
    return marchOf(year + 1843, 20);
}

QDate teMonthStart(int year, int month) {
    // Month 19 cannot be reached by steps of 19 days, because month 18 lasts 23 or 24 days with
    // the intercalary days. Month 3 can: 20 March plus 38 days is 27 April.
    if (month >= 19) return marchOf(year + 1844, 1);
    return teYearStart(year).addDays(19LL * (month - 1));
}

QDate teMonthEndEx(int year, int month) {
    return month < 19 ? teMonthStart(year, month + 1) : teYearStart(year + 1);
}

QString teYearLabel(int year) {
    return QStringLiteral("T.E. ") + QString::number(year);
}

QString tePeriodKey(const QDate& date, bool yearOnly) {
    const TavirDate t = TavirCalendar::fromGregorian(date);
    // Zero padding makes text order equal date order for years 0 to 9999.
    QString key = QString::number(t.year).rightJustified(4, QLatin1Char('0'));
    if (yearOnly) return key;
    return key + QLatin1Char('-') + QString::number(monthNumber(t)).rightJustified(2, QLatin1Char('0'));
}

QString teMonthName(int month) {
    if (month < 1 || month > 19) return {};
    const TavirMonthName& name = tavirMonthNames()[month - 1];
    return l10n().uiLanguage() == QLatin1String("ko") ? name.nameKo : name.transliteration;
}

QDate teShiftYears(const QDate& date, int years) {
    const int y = teYearOf(date);
    const int m = teMonthOf(date);
    const qint64 k = teMonthStart(y, m).daysTo(date);
    const QDate s = teMonthStart(y + years, m);
    const qint64 length = s.daysTo(teMonthEndEx(y + years, m));
    // Only month 18 changes length. 29 February 2024 has k = 23 there; a year later the month has
    // 23 days, so the result is offset 22, 28 February 2025.
    return s.addDays(k < length ? k : length - 1);
}

int teMonthsSpan(const QDate& start, const QDate& endExclusive) {
    if (!(start < endExclusive)) {
        // Still refuses a date that is no date, as every other function does.
        TavirCalendar::fromGregorian(start);
        TavirCalendar::fromGregorian(endExclusive);
        return 1;
    }
    // The end is exclusive, so the last day inside decides: 20 March to 8 April touches one month,
    // 20 March to 9 April two.
    const QDate last = endExclusive.addDays(-1);
    const int f = (teYearOf(last) - teYearOf(start)) * 19 + teMonthOf(last) - teMonthOf(start) + 1;
    return f < 1 ? 1 : f;
}

} // namespace zelvora
