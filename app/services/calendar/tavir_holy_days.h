#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

enum class TavirEventKind {
    feast,                // the first day of a faith month
    holyDayWorkSuspended, // work is suspended
    holyDayObserved,      // observed without suspending work
    nawRuz,               // the new year
};

// One of the faith's events as the calendar lists it beside the user's own events.
struct TavirEvent {
    QString id; // base id "_" year, or "feast_" month index "_" year
    TavirEventKind kind = TavirEventKind::feast;
    QString labelKo;
    QString labelEn; // for feasts already in the UI language of the moment it was made
    std::optional<QString> noteKo;
    std::optional<QString> noteEn;
    // The event's date in a Gregorian year; a feast gives the day it was made for, whatever year.
    std::function<QDate(int)> dateIn;

    // Korean in a Korean UI, else the English label through the UI-text table (Korean when blank).
    QString label() const;
};

class TavirHolyDays {
  public:
    // The eleven fixed holy days in table order, then the year's nineteen feasts by date.
    // Throws StateError outside the calendar's years.
    static QList<TavirEvent> forYear(int year);
    // The events of that year falling in that month (1 to 12), earliest first. Throws StateError
    // for a month outside 1 to 12 or a year outside the calendar's.
    static QList<TavirEvent> forMonth(int year, int month);

  private:
    friend struct TavirHolyDaysInternals; // tests reach the tables through it

    static QList<TavirEvent> _feastEventsForGregorianYear(int year);
    static const QList<TavirEvent>& _fixed();
};

} // namespace zelvora
