#pragma once

#include "models/app_database.h"

#include <QList>
#include <QString>

namespace zelvora {

// A bilingual note of a recurring community activity. The English place and the sort order stay
// in the table.
struct CalendarSnippet {
    QString id;
    QString title;
    QString location;
    QString note;
    QString titleEn;
    QString noteEn;

    bool operator==(const CalendarSnippet&) const = default;
};

// The calendar_snippets table of the active workspace database; read only, seeded when empty.
class CalendarSnippetRepository {
  public:
    static CalendarSnippetRepository& instance();

    // Creates the table in the session database; never raises. all() does not call it.
    void ensureTables();
    // The workspace switch's bind; never raises.
    void ensureTables(AppDatabase& db);

    // Raises when no session database is set or a statement fails.
    QList<CalendarSnippet> all();

  private:
    CalendarSnippetRepository() = default;
};

CalendarSnippetRepository& calendarSnippetRepository();

} // namespace zelvora
