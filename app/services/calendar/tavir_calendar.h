#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

namespace zelvora {

// A day of the faith's calendar. The faith year counts from 20 March 1844 (year 1); dates
// before it fall in year 0 and below by the same arithmetic.
struct TavirDate {
    int year = 0;
    int month = 0;           // 0 to 18; 0 also on the intercalary days
    int day = 0;             // 1 to 19; 1 to 4 or 5 on the intercalary days
    bool isAyyamIHa = false; // the intercalary days between the 18th and the 19th month

    bool operator==(const TavirDate&) const = default;
};

struct TavirMonthName {
    QString nameKo;
    QString transliteration;
    QString meaningKo;
    QString meaningEn;
};

// The nineteen months in order, index 0 (Tavá) to 18 (Alá’).
const QList<TavirMonthName>& tavirMonthNames();

// Date arithmetic of the faith calendar; stateless. Gregorian dates are civil dates: only their
// year, month and day count, and every distance is a count of whole calendar days.
class TavirCalendar {
  public:
    // Gregorian years for which the new year, the equinox and the fast can be computed.
    static constexpr int kFirstYear = 1;
    static constexpr int kLastYear = 9999;

    // Every faith year starts on 20 March here, whatever the new-year date of that year.
    // The QDateTime form takes the date as the value carries it (local for a local time) and
    // ignores the time of day. Throws StateError for an invalid date.
    static TavirDate fromGregorian(const QDate& date);
    static TavirDate fromGregorian(const QDateTime& dateTime);

    // 20 or 21 March from the built-in table for 2015 to 2064, else computeNawRuz.
    // Throws StateError outside kFirstYear..kLastYear, like every operation below.
    static QDate nawRuzOf(int year);
    static QDate computeNawRuz(int year);
    // UTC, millisecond precision.
    static QDateTime marchEquinoxUtc(int year);

    // The 19 days before the new year of that Gregorian year.
    static std::pair<QDate, QDate> fastRange(int year);
    // 1 to 19 on a fast day, else 0.
    static int fastDayOf(const QDate& date);
    static int fastDayOf(const QDateTime& dateTime);

  private:
    friend struct TavirCalendarInternals; // tests reach the astronomy through it

    static QDate _nawRuzCalc(int year);
    // Tehran's sunset as minutes after 00:00 UTC of that date.
    static double _noaaSunsetUtcMinutes(int year, int month, int day);
    // The new year given the equinox's Tehran date and the instants of the sunset and equinox.
    static QDate _newYearAfter(const QDate& tehranDate, qint64 sunsetMs, qint64 equinoxMs);
    static void _checkYear(int year);
    static QDate _checkedDate(const QDate& date);
};

} // namespace zelvora
