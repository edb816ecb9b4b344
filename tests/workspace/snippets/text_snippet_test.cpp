/*
 * Runs the two snippet repositories against in-memory databases and checks seeding, ordering, the
 * upgrade of an older table, and failures. The repository accessors take no database and read the
 * session one, so a test first installs a fresh database, or null, and may then write rows by raw
 * SQL to the same database. Results come back through all(), which for text snippets also creates
 * the table and seeds it when empty, while the calendar table has to be ensured first. The session
 * database is shared state that outlives a test, so a new test that skips the install step would
 * see what the last one left.
 */
#include "services/workspace/calendar_snippet_repository.h"
#include "services/workspace/text_snippet_repository.h"
#include "util/state_error.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {
// The caller keeps the returned pointer so that its raw SQL reaches the database the repositories
// read. The new database has no snippet tables yet, so a test that inserts by raw SQL must create
// them first.
std::shared_ptr<AppDatabase> sessionDb() {
    auto db = AppDatabase::inMemory();
    setSessionDatabase(db);
    return db;
}

// Keeps the order of the list, so comparing the result checks both which rows came back and in
// what order.
QStringList idsOf(const QList<TextSnippet>& list) {
    QStringList out;
    for (const auto& s : list)
        out << s.id;
    return out;
}

// Writes past add(), which would choose the id and sort order itself. The table must exist
// already. The English text is stored as an empty string, not as NULL.
void insertSnippet(AppDatabase& db, const QString& id, int sortOrder) {
    db.sql().exec(QStringLiteral("INSERT INTO text_snippets (id, content, content_en, sort_order) "
                                 "VALUES (?, ?, '', ?)"),
                  {id, QStringLiteral("내용 ") + id, sortOrder});
}
} // namespace

// No ensureTables() call comes first: the read itself has to create the table. The second read and
// the row count show that the seeds are stored rows and are not inserted again.
TEST(TextSnippets, FirstReadOfAnEmptyTableGivesTheTwoSeedsOnce) {
    auto db = sessionDb();
    const QList<TextSnippet> first = textSnippetRepository().all();
    const QList<TextSnippet> expected{
        {"seed-0", QStringLiteral("회의는 기도로 시작 되었습니다."), "The meeting opened with prayer.", 0},
        {"seed-1", QStringLiteral("전번 회의록 인준"), "Approval of previous minutes", 1},
    };
    EXPECT_EQ(first, expected);
    EXPECT_EQ(textSnippetRepository().all(), expected);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM text_snippets")).toInt(), 2);
}

TEST(TextSnippets, AddPutsTheNewRowAfterTheGreatestSortOrder) {
    struct Case {
        const char* name;
        QList<std::pair<QString, int>> rows; // written before the add; none = empty table
        // The greatest stored order plus one: rows at 0 and 7 give 8, not the free 1. For an empty
        // table the seeds go in first with orders 0 and 1, so the new row gets 2.
        int expectedOrder;
    };
    const QList<Case> cases{
        {"empty table is seeded first", {}, 2},
        {"only the seeds", {{"seed-0", 0}, {"seed-1", 1}}, 2},
        {"gaps below the greatest stay free", {{"seed-0", 0}, {"sn-1", 7}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so that rows of the case before cannot raise the greatest
        // order.
        auto db = sessionDb();
        // This creates the table without seeding it; otherwise the rows inserted next would stand
        // beside seeds the case did not ask for.
        textSnippetRepository().ensureTables();
        for (const auto& [id, order] : c.rows)
            insertSnippet(*db, id, order);
        textSnippetRepository().add(QStringLiteral("새 문구"), QStringLiteral("New phrase"));

        const QList<TextSnippet> all = textSnippetRepository().all();
        ASSERT_FALSE(all.isEmpty());
        // The list is sorted by order, so the row with the greatest one comes last.
        const TextSnippet& added = all.last();
        EXPECT_EQ(added.sortOrder, c.expectedOrder);
        EXPECT_EQ(added.content, QStringLiteral("새 문구"));
        EXPECT_EQ(added.contentEn, QStringLiteral("New phrase"));
        EXPECT_TRUE(added.id.startsWith(QStringLiteral("sn-")));
        bool numeric = false;
        // mid(3) drops the "sn-" prefix and leaves the number. A present-day time in milliseconds
        // is about a thousand times smaller and would fail this bound.
        EXPECT_GT(added.id.mid(3).toLongLong(&numeric), 1'600'000'000'000'000LL); // microseconds
        EXPECT_TRUE(numeric);
        // Two seeds or the case's own rows, plus the added one. A table that already had rows must
        // not gain the seeds.
        EXPECT_EQ(all.size(), (c.rows.isEmpty() ? 2 : c.rows.size()) + 1);
    }
}

// Ids are built from the time in microseconds, so adds this close together put their uniqueness to
// the test; a clash would lose a row or raise.
TEST(TextSnippets, QuickSuccessiveAddsKeepEveryRow) {
    auto db = sessionDb();
    for (int i = 0; i < 20; ++i)
        textSnippetRepository().add(QStringLiteral("문구 %1").arg(i), QString());
    const QList<TextSnippet> all = textSnippetRepository().all();
    // Twenty added rows and the two seeds that the first add put into the empty table.
    ASSERT_EQ(all.size(), 22);
    for (int i = 0; i < 20; ++i) {
        // The seeds take indexes 0 and 1, so phrase 0 is at index 2 with order 2, and phrase 19 at
        // index 21 with order 21.
        EXPECT_EQ(all[i + 2].content, QStringLiteral("문구 %1").arg(i));
        EXPECT_EQ(all[i + 2].sortOrder, i + 2);
    }
}

TEST(TextSnippets, SeedsReturnOnlyWhenTheTableIsEmpty) {
    auto db = sessionDb();
    textSnippetRepository().add(QStringLiteral("내 문구"), QString());
    // The id is generated, so it has to be read back. The table now holds seed-0, seed-1 and this
    // row.
    const QString mine = textSnippetRepository().all().last().id;

    // A seed that was removed stays away as long as some other row is left.
    textSnippetRepository().remove(QStringLiteral("seed-0"));
    EXPECT_EQ(idsOf(textSnippetRepository().all()), (QStringList{"seed-1", mine}));

    // Removing an unknown id changes nothing and raises nothing.
    textSnippetRepository().remove(QStringLiteral("no-such-id"));
    EXPECT_EQ(idsOf(textSnippetRepository().all()), (QStringList{"seed-1", mine}));

    textSnippetRepository().remove(QStringLiteral("seed-1"));
    // This takes the last row, so the next read finds an empty table and brings back both seeds,
    // seed-0 included.
    textSnippetRepository().remove(mine);
    EXPECT_EQ(idsOf(textSnippetRepository().all()), (QStringList{"seed-0", "seed-1"}));
}

TEST(TextSnippets, EqualSortOrdersAreListedByIdText) {
    auto db = sessionDb();
    textSnippetRepository().ensureTables();
    // The rows go in out of order on purpose: neither insertion order nor numeric order of the ids
    // would give the expected list.
    insertSnippet(*db, "sn-9", 3);
    insertSnippet(*db, "sn-10", 3);
    insertSnippet(*db, "a", 4);
    insertSnippet(*db, "z", 1);
    // Text order: "sn-10" sorts before "sn-9".
    EXPECT_EQ(idsOf(textSnippetRepository().all()), (QStringList{"z", "sn-10", "sn-9", "a"}));
}

TEST(TextSnippets, AnOlderTableGainsTheEnglishColumnAndNullReadsEmpty) {
    auto db = sessionDb();
    // A table without content_en. The insert below names no columns, so it relies on this order of
    // three.
    db->sql().exec(QStringLiteral("CREATE TABLE text_snippets (id TEXT PRIMARY KEY, content TEXT NOT NULL, "
                                  "sort_order INTEGER NOT NULL)"));
    db->sql().exec(QStringLiteral("INSERT INTO text_snippets VALUES ('old', '옛 문구', 5)"));

    // This read has to add the missing column before it can select it. The stored row keeps its
    // order of 5 and no seeds join it.
    const QList<TextSnippet> all = textSnippetRepository().all();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], (TextSnippet{"old", QStringLiteral("옛 문구"), "", 5}));
    EXPECT_TRUE(
        db->sql().columnNames(QStringLiteral("text_snippets")).contains(QStringLiteral("content_en")));

    db->sql().exec(QStringLiteral("UPDATE text_snippets SET content_en = NULL"));
    // In Qt a null QString equals an empty one, so this accepts either form.
    EXPECT_EQ(textSnippetRepository().all()[0].contentEn, QString());
}

TEST(TextSnippets, BindCreatesTheTableInTheGivenDatabase) {
    auto session = sessionDb();
    auto other = AppDatabase::inMemory();
    // The argument takes precedence over the session database, which must stay untouched.
    textSnippetRepository().ensureTables(*other);
    EXPECT_TRUE(other->sql().tableExists(QStringLiteral("text_snippets")));
    EXPECT_FALSE(session->sql().tableExists(QStringLiteral("text_snippets")));
}

TEST(Snippets, WithoutASessionDatabaseReadsAndWritesRaiseButEnsureDoesNot) {
    // With no session database there is nothing to ensure, so that call passes quietly, whereas
    // reading, adding and removing raise StateError.
    setSessionDatabase(nullptr);
    EXPECT_NO_THROW(textSnippetRepository().ensureTables());
    EXPECT_NO_THROW(calendarSnippetRepository().ensureTables());
    EXPECT_THROW(textSnippetRepository().all(), StateError);
    EXPECT_THROW(textSnippetRepository().add(QStringLiteral("x"), QString()), StateError);
    EXPECT_THROW(textSnippetRepository().remove(QStringLiteral("seed-0")), StateError);
    EXPECT_THROW(calendarSnippetRepository().all(), StateError);
}

TEST(Snippets, EnsureSwallowsAFailingStatement) {
    auto db = sessionDb();
    // The session database is still set but its statements now fail, which is why the read raises
    // SqlError here and not StateError.
    db->close();
    EXPECT_NO_THROW(textSnippetRepository().ensureTables());
    EXPECT_NO_THROW(textSnippetRepository().ensureTables(*db));
    EXPECT_NO_THROW(calendarSnippetRepository().ensureTables());
    EXPECT_THROW(textSnippetRepository().all(), SqlError);
}

TEST(CalendarSnippets, FirstReadOfAnEmptyTableGivesTheSixSeedsInOrder) {
    auto db = sessionDb();
    // Needed before the read: the calendar repository does not create its table in all().
    calendarSnippetRepository().ensureTables();
    const QList<CalendarSnippet> all = calendarSnippetRepository().all();
    const QList<std::pair<QString, QString>> titles{
        {"re dad ur", "Vuver Udedudadu Zizadodi Vodudor"},
        {QStringLiteral("19일 잔치"), "Zavaziri Dud Ororo"},
        {QStringLiteral("이야기 모임"), "Devotional Gathering"},
        {QStringLiteral("어린이 수업"), "Children's Class"},
        {QStringLiteral("청소년 모임"), "Junior Youth Group"},
        {QStringLiteral("공부회"), "Study Circle"},
    };
    ASSERT_EQ(all.size(), titles.size());
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], (CalendarSnippet{QStringLiteral("cal-seed-%1").arg(i), titles[i].first, "", "",
                                           titles[i].second, ""}));
    }
    // The compared records carry no sort order, so it is checked in the table: six seeds numbered
    // from 0 end at 5.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT MAX(sort_order) FROM calendar_snippets")).toInt(), 5);
    EXPECT_EQ(calendarSnippetRepository().all(), all);
}

TEST(CalendarSnippets, StoredRowsAreListedWithoutSeedsByOrderThenId) {
    auto db = sessionDb();
    calendarSnippetRepository().ensureTables(*db);
    // Rows b and a share order 1 and go in as b, then a, so the id has to decide between them. Row
    // c goes in last but has order 0 and leads. The two short inserts rely on column defaults.
    db->sql().execScript(
        QStringLiteral("INSERT INTO calendar_snippets (id, title, location, note, sort_order, title_en, "
                       "location_en, note_en) "
                       "VALUES ('b', 'B', '곳', '메모', 1, 'Bee', 'Place', 'Memo');"
                       "INSERT INTO calendar_snippets (id, title, sort_order) VALUES ('a', 'A', 1);"
                       "INSERT INTO calendar_snippets (id, title, sort_order) VALUES ('c', 'C', 0)"));
    const QList<CalendarSnippet> all = calendarSnippetRepository().all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, QStringLiteral("c"));
    EXPECT_EQ(all[1].id, QStringLiteral("a"));
    // The sixth value is the English note; the stored English location, 'Place', is not part of
    // the compared record.
    EXPECT_EQ(all[2],
              (CalendarSnippet{"b", "B", QStringLiteral("곳"), QStringLiteral("메모"), "Bee", "Memo"}));
}

TEST(CalendarSnippets, ReadWithoutTheTableRaises) {
    auto db = sessionDb();
    // The text snippet repository would create its table at this point; this one raises.
    EXPECT_THROW(calendarSnippetRepository().all(), SqlError);
}
