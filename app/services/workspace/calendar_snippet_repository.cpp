/*
 * Serves the calendar snippets of the session database and fills their table from a built-in list
 * whenever a read finds it empty. Creating the table logs its errors and goes on, while reading
 * and seeding let errors through to the caller. The table must therefore exist before the snippets
 * are read, as the reading path does not create it.
 */
#include "services/workspace/calendar_snippet_repository.h"

#include "util/debug_log.h"

namespace zelvora {

namespace {
const QString kCreateCalendarSnippets = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS calendar_snippets (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
    "location TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL, "
    "title_en TEXT NOT NULL DEFAULT '', location_en TEXT NOT NULL DEFAULT '', "
    "note_en TEXT NOT NULL DEFAULT '')");
// The row reader picks columns by position, so this order must match the fields of
// CalendarSnippet. Rows with the same sort_order fall back to id, which keeps the order stable.
const QString kSelectCalendarSnippets = QStringLiteral(
    "SELECT id, title, location, note, title_en, note_en FROM calendar_snippets ORDER BY sort_order, id");

struct CalendarSnippetSeed {
    const char* title;
    const char* titleEn;
};
constexpr CalendarSnippetSeed kCalendarSnippetSeeds[] = {
    {"re dad ur", "Vuver Udedudadu Zizadodi Vodudor"},
    {"19일 잔치", "Zavaziri Dud Ororo"},
    {"이야기 모임", "Devotional Gathering"},
    {"어린이 수업", "Children's Class"},
    {"청소년 모임", "Junior Youth Group"},
    {"공부회", "Study Circle"},
};

QList<CalendarSnippet> selectCalendarSnippets(Database& db) {
    QList<CalendarSnippet> out;
    db.forEach(kSelectCalendarSnippets, {}, [&](const SqlCursor& c) {
        // A NULL column becomes an empty text, so one incomplete row does not stop the listing.
        auto text = [&](int i) { return c.optText(i).value_or(QString()); };
        out.append({text(0), text(1), text(2), text(3), text(4), text(5)});
    });
    return out;
}

void createCalendarSnippetsIn(Database& db) {
    try {
        db.exec(kCreateCalendarSnippets);
    } catch (const std::exception& e) {
        debugLog("SNP", QStringLiteral("calendar snippets table: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace

CalendarSnippetRepository& CalendarSnippetRepository::instance() {
    static CalendarSnippetRepository r;
    return r;
}

CalendarSnippetRepository& calendarSnippetRepository() {
    return CalendarSnippetRepository::instance();
}

void CalendarSnippetRepository::ensureTables() {
    if (hasSessionDatabase()) createCalendarSnippetsIn(database().sql());
}

void CalendarSnippetRepository::ensureTables(AppDatabase& db) {
    createCalendarSnippetsIn(db.sql());
}

QList<CalendarSnippet> CalendarSnippetRepository::all() {
    Database& db = database().sql();
    QList<CalendarSnippet> rows = selectCalendarSnippets(db);
    if (!rows.isEmpty()) return rows;
    int order = 0;
    for (const CalendarSnippetSeed& s : kCalendarSnippetSeeds) {
        // Ids come from the position in the seed list, cal-seed-0 to cal-seed-5, and OR IGNORE
        // skips an id that already exists. Reordering the list would thus give an existing id
        // another title.
        db.exec(
            QStringLiteral("INSERT OR IGNORE INTO calendar_snippets (id, title, location, note, sort_order, "
                           "title_en, location_en, note_en) VALUES (?, ?, '', '', ?, ?, '', '')"),
            {QStringLiteral("cal-seed-%1").arg(order), QString::fromUtf8(s.title), order,
             QString::fromUtf8(s.titleEn)});
        ++order;
    }
    // Read back from the table, so the first call returns the same ids and order as later ones.
    return selectCalendarSnippets(db);
}

} // namespace zelvora
