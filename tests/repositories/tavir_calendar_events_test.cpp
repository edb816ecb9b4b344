/*
 * Exercises the calendar event repository against a real SQL database, from widening an older
 * table to writing, ordered reading, moving and removing events. The fixture installs in-memory
 * preferences and a new session database before each of its tests. Rows go in either through
 * upsertEvent or as raw SQL, and what the repository returns is compared with the stored rows,
 * with a plain SQL query or with its own fuller read. Several tests read twice, because the
 * repository remembers things between reads and the second answer must match the first. The two
 * CommunityEventRecord tests need no database and check how an event interprets its time and
 * reminder texts.
 */
#include "db/database.h"
#include "platform/preferences.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/calendar/phone_calendar_sync_service.h"
#include "services/reading/daily_reading_service.h"
#include "support/await_task.h"
#include "support/device_zone.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "util/iso_time.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;

namespace {

// The fixture holds the repository by reference and never rebuilds it, so what separates the tests
// is the new database and the new preferences made in SetUp. A test that depends on something the
// repository has not seen before must therefore use texts or ids of its own.
struct CalendarEvents : ::testing::Test {
    std::shared_ptr<AppDatabase> db;
    TavirCalendarRepository& repo = tavirCalendarRepository();

    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = test::openFreshSessionDatabase();
        // The tables must exist before a test inserts raw rows. Tests that need another schema
        // drop the table afterwards.
        repo.ensureTables();
    }
    // Detaches the session from this test's database, so later code cannot reach it through the
    // session. The fixture's own shared pointer still holds it until the fixture is destroyed.
    void TearDown() override { setSessionDatabase(nullptr); }

    QStringList columns(const QString& table) const {
        QStringList names;
        for (const QVariantMap& row : db->sql().query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            names << row.value(QStringLiteral("name")).toString();
        return names;
    }
    // Every stored value of the table, so a read can be shown to leave it as it was.
    QList<QVariantMap> storedRows() const {
        // The fixed order by id makes two snapshots comparable with ==, whatever order the rows
        // were written in.
        return db->sql().query(QStringLiteral("SELECT * FROM community_events ORDER BY id"));
    }
    // A row as another device or a partner may have written it, checked by nobody.
    void insertRaw(const QString& id, const QVariant& date, const QVariant& time = {}, const QVariant& remind = {},
                   const QVariant& createdAt = QStringLiteral("2025-01-01T08:00:00.000")) {
        // The location and note columns are not named and stay NULL, as do time and remind when
        // their arguments are left at the default. The title is derived from the id, which lets a
        // test check that a row kept its own title.
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at, time, remind) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {id, date, QStringLiteral("t ") + id, createdAt, time, remind});
    }
    // Builds an event at local midnight of the day and then replaces its id, so that a test can
    // find, overwrite or remove the row by a name it knows.
    static CommunityEvent on(const QDate& day, const QString& id) {
        CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), QStringLiteral("모임 ") + id);
        e.id = id;
        return e;
    }
};

// The order matters because the lists are compared element by element. SQLite appends added
// columns at the end, so time and remind come last in a widened table too.
const QStringList kEventColumns{"id", "date", "title", "location", "note", "created_at", "time", "remind"};

TEST_F(CalendarEvents, EnsureTablesWidensAnOlderTableOnceAndKeepsItsRows) {
    // SetUp has already created the current table, so it has to go before the narrower one can
    // take its name.
    db->sql().exec(QStringLiteral("DROP TABLE community_events"));
    db->sql().exec(QStringLiteral("CREATE TABLE community_events (id TEXT PRIMARY KEY, date TEXT NOT NULL, "
                                  "title TEXT NOT NULL, location TEXT, note TEXT, created_at TEXT NOT NULL)"));
    // Without a column list the six values are matched by position, so their order must follow the
    // CREATE TABLE above. The note is NULL, while time and remind do not exist yet.
    db->sql().exec(QStringLiteral("INSERT INTO community_events VALUES ('old', '2024-05-01T00:00:00.000', 'Old', "
                                  "'Hall', NULL, '2024-04-01T10:00:00.000')"));
    repo.ensureTables();
    EXPECT_EQ(columns(QStringLiteral("community_events")), kEventColumns);
    // The snapshot is taken after the first widening, since the rows gain two columns there.
    // Comparing with a snapshot from before would differ even if no value had changed.
    const auto rowsAfterFirst = storedRows();
    repo.ensureTables(); // over columns already there: nothing changes, nothing is thrown
    EXPECT_EQ(columns(QStringLiteral("community_events")), kEventColumns);
    EXPECT_EQ(storedRows(), rowsAfterFirst);
    EXPECT_EQ(columns(QStringLiteral("holy_day_notes")),
              (QStringList{"storage_key", "base_event_id", "year", "note", "location", "time", "updated_at"}));

    const QList<CommunityEvent> all = repo.allEvents();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].location, QStringLiteral("Hall"));
    // A stored NULL and the two columns added later must both read as no value, not as an empty
    // text.
    EXPECT_EQ(all[0].note, std::nullopt);
    EXPECT_EQ(all[0].time, std::nullopt);
    EXPECT_EQ(all[0].remind, std::nullopt);
    EXPECT_EQ(all[0].createdAt, QDateTime(QDate(2024, 4, 1), QTime(10, 0)));
}

// Setting up tables is allowed to do nothing when no database is open, but a read may not pretend
// that the calendar is empty. Hence the first call must be silent and the second must throw.
TEST_F(CalendarEvents, EnsureTablesWithoutADatabaseDoesNotThrow) {
    setSessionDatabase(nullptr);
    EXPECT_NO_THROW(repo.ensureTables());
    EXPECT_ANY_THROW(repo.allEvents()) << "reads and writes pass the missing database on";
}

// Callers tell the database's errors from others by their type.
TEST_F(CalendarEvents, AReadOfAMissingTableThrowsTheDatabasesError) {
    db->sql().exec(QStringLiteral("DROP TABLE community_events"));
    EXPECT_THROW(repo.allEvents(), SqlError);
}

// Checks both halves of the round trip separately: first the raw row, then the event read back.
// Comparing only the events would miss a change of the stored format that the reader happens to
// undo.
TEST_F(CalendarEvents, AnEventIsStoredAsLocalIsoTextAndComesBackTheSame) {
    CommunityEvent e = on(QDate(2025, 3, 21), QStringLiteral("ev-1"));
    e.location = QStringLiteral("서울");
    e.time = QStringLiteral("19:30");
    // The irregular reminder text has to survive unchanged, blanks and the stray x included. It is
    // split into numbers only when remindMinutes is asked.
    e.remind = QStringLiteral("300, 60 ,x");
    // The creation time is fixed so that its text can be predicted, and it has milliseconds so
    // that a loss of precision shows: 9:15:02 and 250 ms must be stored as 09:15:02.250.
    e.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 2, 250));
    repo.upsertEvent(e);
    const QVariantMap row = storedRows().value(0);
    EXPECT_EQ(row.value("date").toString(), QStringLiteral("2025-03-21T00:00:00.000"));
    EXPECT_EQ(row.value("created_at").toString(), QStringLiteral("2025-03-01T09:15:02.250"));
    EXPECT_EQ(row.value("time").toString(), QStringLiteral("19:30"));
    EXPECT_TRUE(row.value("note").isNull()) << "none is stored as NULL";
    const QList<CommunityEvent> all = repo.allEvents();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], e);
}

TEST_F(CalendarEvents, EventsComeBackInDateOrder) {
    const QList<QDate> days{QDate(2026, 1, 2), QDate(2024, 12, 31), QDate(2025, 6, 1), QDate(2024, 1, 1)};
    for (int i = 0; i < days.size(); ++i)
        repo.upsertEvent(on(days[i], QStringLiteral("ev-%1").arg(i)));
    // Shares its day with ev-2. Two events on one date must both be kept, since the id and not the
    // date identifies an event.
    repo.upsertEvent(on(QDate(2025, 6, 1), QStringLiteral("ev-same")));
    QList<QDate> got;
    // The date list cannot tell whether one of the two events of 1 June was returned twice. Five
    // distinct ids rule that out, and the order of those two is left open here.
    QSet<QString> ids;
    for (const CommunityEvent& e : repo.allEvents()) {
        got << e.date.date();
        ids << e.id;
    }
    EXPECT_EQ(got, (QList<QDate>{QDate(2024, 1, 1), QDate(2024, 12, 31), QDate(2025, 6, 1), QDate(2025, 6, 1),
                                 QDate(2026, 1, 2)}));
    EXPECT_EQ(ids.size(), 5);
}


// Stored date texts of several forms, some the prefix of another, many rows on one date: the
// order is that of the texts' bytes, rows of one text in the order they were written.
TEST_F(CalendarEvents, EventsComeInTheOrderOfTheirDateTextsAndRowsOfOneDateAsWritten) {
    // In byte order the text with the leading blank comes first, because a blank is lower than any
    // digit. A prefix comes before its longer forms, so 2025-03-22 precedes 2025-03-22T00:00:00,
    // then the form with .000 and then the one with .0001, although all of them lie on the same
    // day.
    const QStringList dates{"2025-03-22T00:00:00.000", "2025-03-22", "2025-03-21T23:59:59.999", "2025-03-22T00:00:00",
                            " 2025-03-20T00:00:00.000", "garbage", "2025-03-22T00:00:00.0001", "2024-12-31"};
    // 37 shares no factor with 90, so the ids r00 to r89 each occur once but not in insertion
    // order: r00, r37, r74, r21 and so on. Sorting by id can therefore not pass for the order of
    // writing. The step of 5 spreads the eight dates over the rows in the same way.
    for (int i = 0; i < 90; ++i)
        insertRaw(QStringLiteral("r%1").arg((i * 37) % 90, 2, 10, QLatin1Char('0')), dates[(i * 5) % dates.size()]);
    QStringList expected;
    // SQLite supplies the expected order: its default text comparison goes by bytes, and the rowid
    // separates equal texts by insertion. Rows dated garbage are left out because the repository
    // passes over them.
    for (const QVariantMap& row :
         db->sql().query(QStringLiteral("SELECT id FROM community_events WHERE date <> 'garbage' ORDER BY date, rowid")))
        expected << row.value(QStringLiteral("id")).toString();
    QStringList got;
    testing::internal::CaptureStdout(); // the unreadable rows' log
    for (const CommunityEvent& e : repo.allEvents()) got << e.id;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, expected);
}


// The marked read is the full read's events whose note starts with the readings' mark, exactly
// (case, place, a note that is only the mark), in the same order, with the same fields.
TEST_F(CalendarEvents, TheMarkedReadIsTheFullReadsEventsWhoseNoteStartsWithTheMark) {
    const QString mark = DailyReading::kMarker;
    // Of the ten notes only those at positions 0, 5 and 7 start with the exact mark. The rest come
    // close: no note, an empty one, lower case, a blank or a word in front, the mark's first four
    // characters, and another digit.
    const QList<QVariant> notes{mark + QStringLiteral("B0|12|3\n말씀"), QVariant(), QStringLiteral("[dr1]B0|1|1"),
                                QStringLiteral(" ") + mark + QStringLiteral("B0|1|1"), mark.left(4), mark,
                                QStringLiteral("모임 ") + mark, mark + QStringLiteral("책|7|"), QString(),
                                QStringLiteral("[DR2]B0|1|1")};
    const QStringList dates{"2025-03-22T00:00:00.000", "2025-03-21T00:00:00.000", "garbage", "2025-03-22"};
    // The ids run through e00 to e39 once each in mixed order, since 13 and 40 share no factor.
    // Location and time are present in some rows and NULL in others, so the comparison of whole
    // events also covers the optional fields.
    for (int i = 0; i < 40; ++i)
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, location, note, created_at, time, remind) "
                                      "VALUES (?, ?, ?, ?, ?, '2025-01-01T08:00:00.000', ?, '60')"),
                       {QStringLiteral("e%1").arg((i * 13) % 40, 2, 10, QLatin1Char('0')), dates[(i * 3) % dates.size()],
                        QStringLiteral("오늘의 말씀 · %1").arg(i), i % 2 ? QVariant(QStringLiteral("Hall")) : QVariant(),
                        notes[i % notes.size()], i % 3 ? QVariant(QStringLiteral("9:30")) : QVariant()});
    testing::internal::CaptureStdout(); // the unreadable rows' log
    const QList<CommunityEvent> all = repo.allEvents();
    const QList<CommunityEvent> marked = repo.markedEvents(mark);
    testing::internal::GetCapturedStdout();
    QList<CommunityEvent> expected;
    for (const CommunityEvent& e : all)
        if (e.note.value_or(QString()).startsWith(mark)) expected << e;
    // Forty rows run through the ten notes four times, which gives 4 × 3 = 12 marked rows. The
    // garbage date falls on rows 2, 6, 10 and so on, and of these rows 10 and 30 are marked, which
    // leaves ten. The fixed count keeps the comparison from passing on two empty lists.
    ASSERT_EQ(expected.size(), 10) << "twelve marked rows, two of them on a date that does not read";
    EXPECT_TRUE(marked == expected);
    // Comparing whole events above yields just true or false. The id lists repeat the check in a
    // form whose failure message names the missing or misplaced row.
    QStringList got;
    for (const CommunityEvent& e : marked) got << e.id;
    QStringList want;
    for (const CommunityEvent& e : expected) want << e.id;
    EXPECT_EQ(got, want);
}

// The narrow marked read is the marked read's events, in its order, with their id, day, title and
// note as that read gives them: odd and invalid UTF-8, a note that is the mark alone, unreadable
// dates passed over.
TEST_F(CalendarEvents, TheStoredMarkedReadHoldsTheMarkedReadsEventsCellForCell) {
    const QString mark = DailyReading::kMarker;
    // The bytes \xff, a \xc3 without its continuation and an encoded surrogate are not valid
    // UTF-8. U+FFFF and the byte order mark are valid but easily altered by a conversion. Both
    // reads must turn each of them into the same text.
    const QList<QByteArray> notes{(mark + QStringLiteral("B0|12|3\n말씀")).toUtf8(), "[DR1]B\xff|1|\xc3(",
                                  "[DR1]", "[dr1]B0|1|1", "[DR1]\xed\xa0\x80|2|", "[DR1]x\xef\xbf\xbf|3|4\n\xef\xbb\xbf"};
    const QList<QByteArray> titles{"오늘의 말씀 · 책", "t\xff", "", "\xef\xbf\xbe", "\xef\xbb\xbf말씀"};
    const QStringList dates{"2025-03-22T00:00:00.000", "2025-03-21T00:00:00.000", "garbage", "2025-03-22"};
    // The texts are bound as byte arrays, so that Qt does not repair the bad sequences first, and
    // the CAST stores those bytes as text instead of a blob. Each fifth row gets an id with an
    // invalid byte, and the number after it keeps these ids distinct.
    for (int i = 0; i < 36; ++i)
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, location, note, created_at) "
                                      "VALUES (CAST(? AS TEXT), ?, CAST(? AS TEXT), 'Hall', CAST(? AS TEXT), '2025-01-01T08:00:00.000')"),
                       {i % 5 ? QStringLiteral("e%1").arg((i * 7) % 36, 2, 10, QLatin1Char('0')).toUtf8() : QByteArray("id\xfe") + QByteArray::number(i),
                        dates[(i * 3) % dates.size()], titles[i % titles.size()], notes[i % notes.size()]});
    testing::internal::CaptureStdout(); // the unreadable rows' log
    const QList<CommunityEvent> want = repo.markedEvents(mark);
    const MarkedEventsStored got = repo.markedStored(mark);
    testing::internal::GetCapturedStdout();
    // One note in six is unmarked, so 36 rows give 30 marked ones. The garbage date falls on rows
    // 2, 6, 10 up to 34, nine in all. These are even, while the unmarked rows 3, 9, 15 and so on
    // are odd, so all nine come off the thirty.
    ASSERT_EQ(want.size(), 21) << "thirty marked rows, nine of them on a date that does not read";
    ASSERT_EQ(qsizetype(got.rows.size()), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        // A row's id, title and note become text only through the result that holds the row, so
        // keep that result for as long as its rows are read.
        const MarkedEventsStored::Row& row = got.rows[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.text(row.id), want[i].id);
        EXPECT_EQ(row.date, want[i].date);
        EXPECT_EQ(got.text(row.title), want[i].title);
        EXPECT_EQ(got.text(row.note), want[i].note.value_or(QString()));
    }
}

// Rows of one read share the texts their reminders repeat; a shared text must never stand for
// another row's value, an empty text for none, or none for an empty text.
TEST_F(CalendarEvents, EachRowKeepsItsOwnOptionalTextsInOneRead) {
    struct Row {
        const char* id;
        QVariant remind;
        QVariant location;
    };
    const QVariant none;
    // Neighbouring values are chosen to be confusable: 6, 60 and 60,10 are prefixes of each other,
    // as are the two Korean places, and empty texts alternate with missing ones. Some reminders
    // recur with a different location, so a reminder that is shared must not bring the other field
    // along.
    const QList<Row> rows{
        {"a", "60", none},        {"b", "60,10", ""},  {"c", none, "서울"}, {"d", "", none},
        {"e", "60", "서울 강남"}, {"f", "6", ""},      {"g", "십분", none}, {"h", none, none},
        {"i", "60,10", "Hall"},   {"j", "", "Hall"},
        // A text the fast reader leaves to SQLite's own conversion, twice.
        {"k", QStringLiteral("60\uFFFF"), none}, {"l", QStringLiteral("60\uFFFF"), "Hall"},
    };
    // Integer division puts three rows on each day: rows 0 to 2 on 10 March, up to rows 9 to 11 on
    // 13 March. Values therefore repeat both within one date and across dates.
    for (int i = 0; i < rows.size(); ++i)
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, location, created_at, remind) "
                                      "VALUES (?, ?, 'x', ?, '2025-01-01T08:00:00.000', ?)"),
                       {QString::fromLatin1(rows[i].id), QStringLiteral("2025-03-%1T00:00:00.000").arg(10 + i / 3),
                        rows[i].location, rows[i].remind});
    // SQLite's own conversion reads the noncharacter back as U+FFFD.
    const auto expected = [](const QVariant& v) {
        // Tests for NULL before converting, because toString would turn a missing value into an
        // empty text and hide the very difference this test is about.
        return v.isNull() ? std::optional<QString>() : std::optional<QString>(v.toString().replace(QChar(0xFFFF), QChar(0xFFFD)));
    };
    // The second pass reads the same rows again, so anything the repository kept from the first
    // read must still give each row its own values.
    for (int pass = 0; pass < 2; ++pass) {
        QMap<QString, CommunityEvent> byId;
        for (const CommunityEvent& e : repo.allEvents()) byId.insert(e.id, e);
        ASSERT_EQ(byId.size(), rows.size());
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            EXPECT_EQ(byId[QString::fromLatin1(r.id)].remind, expected(r.remind));
            EXPECT_EQ(byId[QString::fromLatin1(r.id)].location, expected(r.location));
        }
    }
}
TEST(CommunityEventRecord, RemindMinutesAreTheIntegerPiecesInOrder) {
    struct Case {
        std::optional<QString> remind;
        QList<qint64> minutes;
    };
    // The text is split at commas and blanks around a piece are ignored. A piece that is not a
    // whole number is dropped without affecting its neighbours: 1.5,-30,+2 gives -30 and 2. Order,
    // repeats and negative values are kept, so a caller must not assume distinct or positive
    // minutes.
    const Case cases[] = {
        {QStringLiteral("300, 60 ,x"), {300, 60}},
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral(" 15 "), {15}},
        {QStringLiteral("10,,5,"), {10, 5}},
        {QStringLiteral("1.5,-30,+2"), {-30, 2}},
        {QStringLiteral("60,60"), {60, 60}},
        {QStringLiteral("x,y"), {}},
    };
    for (const Case& c : cases) {
        CommunityEvent e;
        e.remind = c.remind;
        EXPECT_EQ(e.remindMinutes(), c.minutes) << c.remind.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(CommunityEventRecord, StartAtIsTheDayAtTheTimeRolledOverOrNone) {
    const QDate day(2025, 3, 21);
    struct Case {
        std::optional<QString> time;
        std::optional<QDateTime> start;
    };
    // A time needs exactly two whole numbers around one colon, but they may lie outside the clock
    // and are then carried over. 48:30 is two days and 30 minutes after midnight, and 0:-5 is
    // 23:55 on the day before. In the last case the hours are the largest 64-bit number, where the
    // result must be none and not a wrapped date.
    const Case cases[] = {
        {QStringLiteral("9:5"), QDateTime(day, QTime(9, 5))},
        {QStringLiteral("19:30"), QDateTime(day, QTime(19, 30))},
        {QStringLiteral("00:00"), QDateTime(day, QTime(0, 0))},
        {QStringLiteral("24:00"), QDateTime(day.addDays(1), QTime(0, 0))},
        {QStringLiteral("23:60"), QDateTime(day.addDays(1), QTime(0, 0))},
        {QStringLiteral("48:30"), QDateTime(day.addDays(2), QTime(0, 30))},
        {QStringLiteral("-1:0"), QDateTime(day.addDays(-1), QTime(23, 0))},
        {QStringLiteral("0:-5"), QDateTime(day.addDays(-1), QTime(23, 55))},
        {QStringLiteral("09:05:00"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("9:"), std::nullopt},
        {QStringLiteral(":5"), std::nullopt},
        {QStringLiteral("9.5:00"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("9223372036854775807:0"), std::nullopt},
    };
    for (const Case& c : cases) {
        CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), QStringLiteral("t"));
        e.time = c.time;
        EXPECT_EQ(e.startAt(), c.start) << c.time.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Moving relies on two things together: copyWith keeps the id, and upsertEvent replaces the row
// that has this id. With a new id the old date would stay in the calendar as a second event.
TEST_F(CalendarEvents, CopyWithMovesTheEventInsteadOfAddingASecond) {
    CommunityEvent e = on(QDate(2025, 3, 21), QStringLiteral("ev-move"));
    e.note = QStringLiteral("n");
    e.time = QStringLiteral("9:5");
    e.remind = QStringLiteral("60");
    repo.upsertEvent(e);
    // A bystander dated before both the old and the new day. It fixes the positions, so the moved
    // event is at index 1, and it shows that neither the move nor the removal touches another row.
    repo.upsertEvent(on(QDate(2025, 1, 1), QStringLiteral("ev-other")));
    const CommunityEvent moved = e.copyWith(QDateTime(QDate(2026, 2, 2), QTime(0, 0)));
    EXPECT_EQ(moved.id, e.id);
    EXPECT_EQ(moved.createdAt, e.createdAt);
    // The start is not stored but worked out from the day and the time text, so the kept 9:5 now
    // applies to the new day.
    EXPECT_EQ(moved.startAt(), QDateTime(QDate(2026, 2, 2), QTime(9, 5)));
    repo.upsertEvent(moved);
    const QList<CommunityEvent> all = repo.allEvents();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1], moved);
    repo.removeEvent(QStringLiteral("ev-move"));
    ASSERT_EQ(repo.allEvents().size(), 1);
    EXPECT_EQ(repo.allEvents()[0].id, QStringLiteral("ev-other"));
}

TEST_F(CalendarEvents, RowsFromOtherDevicesWithUnreadableDatesHideNoOtherEvent) {
    struct Row {
        QString id;
        QVariant date;
        QVariant time;
        QVariant remind;
        QVariant createdAt;
        std::optional<QDateTime> readAs; // none: passed over
    };
    const QVariant noValue;
    const QString goodCreated = QStringLiteral("2025-01-01T08:00:00.000");
    // The first six rows have a readable date, though in differing forms: day alone, microseconds
    // cut to 123 ms, UTC, or blanks around it. Odd times, reminders and creation times are
    // attached to them because such a flaw must not cost the event. The other seven have dates
    // that cannot be read, including 30 February, which must not roll into March.
    const QList<Row> rows{
        {"plain", "2025-03-21T00:00:00.000", noValue, noValue, goodCreated, QDateTime(QDate(2025, 3, 21), QTime(0, 0))},
        {"dayOnly", "2025-03-22", "24:00", "300, 60 ,x", goodCreated, QDateTime(QDate(2025, 3, 22), QTime(0, 0))},
        {"micros", "2025-03-23T00:00:00.123456", "9:5", "", goodCreated,
         QDateTime(QDate(2025, 3, 23), QTime(0, 0, 0, 123))},
        {"utc", "2025-03-24T10:00:00Z", "abc", "x", goodCreated,
         QDateTime(QDate(2025, 3, 24), QTime(10, 0), Qt::UTC)},
        {"padded", " 2025-03-25T00:00:00.000 ", "09:05:00", "5,,", "not a time",
         QDateTime(QDate(2025, 3, 25), QTime(0, 0))},
        {"badCreated", "2025-03-26T00:00:00.000", noValue, noValue, "", QDateTime(QDate(2025, 3, 26), QTime(0, 0))},
        {"garbage", "garbage", "9:5", "60", goodCreated, std::nullopt},
        {"empty", "", noValue, noValue, goodCreated, std::nullopt},
        {"feb30", "2025-02-30T00:00:00.000", noValue, noValue, goodCreated, std::nullopt},
        {"month13", "2025-13-01T00:00:00.000", noValue, noValue, goodCreated, std::nullopt},
        {"slashes", "21/03/2025", noValue, noValue, goodCreated, std::nullopt},
        {"number", 1.5, noValue, noValue, goodCreated, std::nullopt},
        {"korean", "2025년 3월 21일", noValue, noValue, goodCreated, std::nullopt},
    };
    for (const Row& r : rows)
        insertRaw(r.id, r.date, r.time, r.remind, r.createdAt);
    const auto before = storedRows();

    // Taken before the first read, because an event with an unreadable creation time gets the time
    // of the read. The exact value cannot be known, so it is checked against this lower bound.
    const QDateTime readStart = QDateTime::currentDateTime();
    QList<CommunityEvent> first, second;
    std::string failure;
    testing::internal::CaptureStdout();
    // The exception is caught so that the output capture below is always ended and the message can
    // be reported. Left to escape, it would leave the capture switched on for whatever runs next.
    try {
        first = repo.allEvents();
        second = repo.allEvents();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_EQ(failure, "") << "one unreadable row fails the whole read";

    QMap<QString, CommunityEvent> byId;
    for (const CommunityEvent& e : first)
        byId.insert(e.id, e);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id.toStdString());
        if (!r.readAs) {
            EXPECT_FALSE(byId.contains(r.id));
            // The line end is part of the search text, so an id cannot match the beginning of a
            // longer one. The count covers both reads, so the repository has to remember which
            // rows it has already reported.
            EXPECT_EQ(log.count(QStringLiteral("id=") + r.id + QLatin1Char('\n')), 1) << "logged once over two reads";
            continue;
        }
        ASSERT_TRUE(byId.contains(r.id));
        EXPECT_EQ(byId[r.id].date, *r.readAs);
        EXPECT_EQ(byId[r.id].title, QStringLiteral("t ") + r.id);
        // Applies to the rows padded and badCreated, whose creation texts are "not a time" and
        // empty.
        if (r.createdAt.toString() != goodCreated) {
            EXPECT_GE(byId[r.id].createdAt, readStart);
        }
    }
    EXPECT_EQ(first.size(), 6);
    EXPECT_EQ(second.size(), first.size());
    // The day is 22 March and the time 24:00, which is midnight at the start of 23 March.
    EXPECT_EQ(byId[QStringLiteral("dayOnly")].startAt(), QDateTime(QDate(2025, 3, 23), QTime(0, 0)));
    EXPECT_EQ(byId[QStringLiteral("dayOnly")].remindMinutes(), (QList<qint64>{300, 60}));
    // The time replaces the clock part of the stored date instead of being added to it: the 123 ms
    // of the date do not appear in 9:05.
    EXPECT_EQ(byId[QStringLiteral("micros")].startAt(), QDateTime(QDate(2025, 3, 23), QTime(9, 5)));
    EXPECT_EQ(byId[QStringLiteral("utc")].startAt(), std::nullopt);
    EXPECT_EQ(byId[QStringLiteral("padded")].startAt(), std::nullopt);
    EXPECT_EQ(byId[QStringLiteral("padded")].remindMinutes(), QList<qint64>{5});
    EXPECT_EQ(storedRows(), before) << "reading changes nothing stored";
}

// The creation time is read by hand in the written form and by the general parser otherwise;
// both reads agree on every form, the second read (from the memo) as the first.
TEST_F(CalendarEvents, CreationTimesOfEveryFormReadAsTheGeneralParserReadsThem) {
    struct Row {
        const char* createdAt;
        std::optional<QDateTime> readAs; // none: unreadable, so the time of the read
    };
    const QDate mar2(2025, 3, 2);
    // The expected value is spelled out where the rule is plain: fractions are cut and not
    // rounded, so .123999 gives 123 ms, and 18:00 at +09:00 is 09:00 UTC. For 24:00 and for a
    // fraction of one digit the expected value is whatever parseIsoTime gives, since agreement
    // with it is the rule under test.
    QList<Row> rows{
        {"2025-03-02T00:00:00.000", QDateTime(mar2, QTime(0, 0))},
        {"2025-03-02T07:08:09", QDateTime(mar2, QTime(7, 8, 9))},
        {"2025-03-02T07:08:09.123456", QDateTime(mar2, QTime(7, 8, 9, 123))},
        {"2025-03-02T07:08:09.123999", QDateTime(mar2, QTime(7, 8, 9, 123))},
        // Fields the written form allows but no calendar has: never the day they would roll to.
        {"2025-02-30T00:00:00.000", std::nullopt},
        {"2025-02-29T00:00:00.000", std::nullopt},
        {"2025-13-01T00:00:00.000", std::nullopt},
        {"2025-03-02T07:60:00.000", std::nullopt},
        // Other forms, left to the general parser.
        {"2025-03-02T09:00:00Z", QDateTime(mar2, QTime(9, 0), Qt::UTC)},
        {"2025-03-02T18:00:00+09:00", QDateTime(mar2, QTime(9, 0), Qt::UTC)},
        {"2025-03-02T07:08", QDateTime(mar2, QTime(7, 8))},
        {"2025-03-01T24:00:00.000", parseIsoTime(QStringLiteral("2025-03-01T24:00:00.000"))},
        {"0000-03-02T00:00:00.000", std::nullopt},
        {"2025-03-02T07:08:09.1", parseIsoTime(QStringLiteral("2025-03-02T07:08:09.1"))},
        {"2025-03-02 07:08:09.000", QDateTime(mar2, QTime(7, 8, 9))},
        {"2025-03-02T07:08:09.12x", std::nullopt},
    };
    // Texts one digit apart, each digit in turn: the memo keeps them apart.
    const QByteArray base("2014-01-12T12:34:45.678");
    // The base text has 17 digits from 0 to 8, so the list grows to 18 texts. A 9 would be
    // skipped, because the character after it is a colon and no digit. A memo that compared only
    // part of a text, or took equal hashes for equal texts, would mix up some of these.
    QList<QByteArray> oneDigitApart{base};
    for (qsizetype at = 0; at < base.size(); ++at)
        if (base[at] >= '0' && base[at] <= '8') oneDigitApart << QByteArray(base).replace(at, 1, QByteArray(1, char(base[at] + 1)));
    // A row keeps just a pointer to the characters, which belong to the byte arrays in
    // oneDigitApart. That list must stay alive and unchanged for as long as rows is used.
    for (const QByteArray& text : oneDigitApart) rows.append({text.constData(), parseIsoTime(QString::fromLatin1(text))});
    // The row number becomes the milliseconds of the event date, from .000 upwards. The read sorts
    // by date, so result i belongs to rows[i] and can be compared by index.
    for (int i = 0; i < rows.size(); ++i)
        insertRaw(QStringLiteral("c%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("2025-04-01T00:00:00.%1").arg(i, 3, 10, QChar(u'0')), {}, {},
                  QString::fromLatin1(rows[i].createdAt));

    const QDateTime readStart = QDateTime::currentDateTime();
    const QList<CommunityEvent> first = repo.allEvents();
    const QList<CommunityEvent> second = repo.allEvents();
    ASSERT_EQ(first.size(), rows.size());
    ASSERT_EQ(second.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].createdAt);
        ASSERT_EQ(first[i].id, QStringLiteral("c%1").arg(i, 2, 10, QChar(u'0')));
        for (const CommunityEvent* e : {&first[i], &second[i]}) {
            if (rows[i].readAs) {
                // Some expected values come from the parser itself. An invalid one has to stop the
                // test, as comparing with it would prove nothing.
                ASSERT_TRUE(rows[i].readAs->isValid());
                EXPECT_EQ(e->createdAt, *rows[i].readAs);
            } else {
                EXPECT_GE(e->createdAt, readStart);
            }
        }
    }
}

TEST_F(CalendarEvents, StoredLocalTimesAreReadAgainInTheZoneTheDeviceMovedTo) {
    const QDate day(2025, 3, 21);
    const qint64 utcMidnight = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    {
        // The inner block ends the Seoul zone before the next one is set. Midnight in Seoul is
        // 15:00 UTC of the previous day, hence nine hours less than UTC midnight. Reading here
        // also gives the repository the chance to remember the converted date, which must not be
        // reused after the move.
        test::DeviceZone seoul("Asia/Seoul");
        repo.upsertEvent(on(day, QStringLiteral("ev-z")));
        ASSERT_EQ(repo.allEvents().value(0).date.toMSecsSinceEpoch(), utcMidnight - 9 * 3600 * 1000);
    }
    test::DeviceZone newYork("America/New_York"); // daylight time from 9 March
    const QList<CommunityEvent> all = repo.allEvents();
    ASSERT_EQ(all.size(), 1);
    // New York is four hours behind UTC on this day, so its midnight is 04:00 UTC. The stored text
    // names a local day and no instant: the day stays 21 March while the instant moves by 13
    // hours.
    EXPECT_EQ(all[0].date.toMSecsSinceEpoch(), utcMidnight + 4 * 3600 * 1000);
    EXPECT_EQ(all[0].date.date(), day);
    EXPECT_EQ(storedRows().value(0).value("date").toString(), QStringLiteral("2025-03-21T00:00:00.000"));
}

TEST_F(CalendarEvents, PhoneCalendarSyncChangesNothingWithTheSettingUnsetOrSet) {
    repo.upsertEvent(on(QDate(2025, 3, 21), QStringLiteral("ev-1")));
    // The stored rows are the measure for the whole test. Every sync call that follows has to
    // leave them as they are here.
    const auto before = storedRows();
    Preferences& prefs = Preferences::instance();

    test::awaitTask(PhoneCalendarSyncService::syncIfEnabled());
    EXPECT_FALSE(prefs.contains(PhoneCalendarSyncService::kAutoSyncKey)) << "reading the setting does not set it";

    prefs.setBool(PhoneCalendarSyncService::kAutoSyncKey, true);
    test::awaitTask(PhoneCalendarSyncService::syncIfEnabled());
    EXPECT_EQ(prefs.getBool(PhoneCalendarSyncService::kAutoSyncKey), true);
    EXPECT_EQ(storedRows(), before);
    // A sync asked for directly reports zero events, and pushing an alarm reports success, yet
    // neither may write to the event table.
    EXPECT_EQ(test::awaitTask(PhoneCalendarSyncService::syncNow()), 0);
    EXPECT_TRUE(test::awaitTask(PhoneCalendarSyncService::pushAlarm(repo.allEvents().value(0))));
    EXPECT_EQ(storedRows(), before);

    // A setting of the wrong type is passed over like an unset one.
    prefs.setString(PhoneCalendarSyncService::kAutoSyncKey, QStringLiteral("yes"));
    // The setting now holds a text where a bool is expected. The task is awaited inside the check,
    // so an exception raised while it runs counts as well as one thrown by the call.
    EXPECT_NO_THROW(test::awaitTask(PhoneCalendarSyncService::syncIfEnabled()));
    EXPECT_EQ(storedRows(), before);
}

} // namespace
