/*
 * Runs _migrateNotesToDocs, which turns the entries of the JSON lists myPrayers and
 * meditationNotes into agenda_docs rows of kind prayer and meditation. The tests fill and save a
 * list, await the migration, then read back the documents, the topics (keyed "pr:" or "med:" plus
 * an id) and what is left in the lists. Some begin from the state an interrupted run leaves, where
 * an entry carries the id of its document in movingToDoc, and check that the next run ends with
 * one document for each entry. StatementLog watches the SQL of a run for the test that counts
 * statements, and the last test calls newAgendaDocId directly.
 */
#include "records/reflection/jq_check.h"
#include "records/reflection/reflection_fixture.h"
#include "services/records/prayer_collections.h"
#include "support/await_task.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zelvora::test {
namespace {

// The statements a connection starts while it lives, each with whether a transaction was open.
class StatementLog {
  public:
    struct Ran {
        QString sql;
        bool inTransaction;
    };
    // SQLite is handed `this` as the callback's context, so the object must keep its address while
    // it traces; that is why copying is deleted. A connection has one trace callback at a time, so
    // a second log on the same handle would silence the first.
    explicit StatementLog(sqlite3* h) : _h(h) { sqlite3_trace_v2(_h, SQLITE_TRACE_STMT, &StatementLog::started, this); }
    // A zero mask with a null callback ends the tracing. Without it the connection would go on
    // calling into a dead object. The handle must still be open here, so the log has to go before
    // the connection does.
    ~StatementLog() { sqlite3_trace_v2(_h, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    std::vector<Ran> ran;

  private:
    // For SQLITE_TRACE_STMT the third argument is the prepared statement. sqlite3_sql gives its
    // text with the ? placeholders still in place, so tests can match on a prefix whatever values
    // were bound.
    static int started(unsigned, void* self, void* stmt, void*) {
        auto* log = static_cast<StatementLog*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        // Autocommit is off between BEGIN and COMMIT, so 0 means that a transaction is open. The
        // callback comes as a statement starts, so a BEGIN itself is logged as outside.
        log->ran.push_back({QString::fromUtf8(sql ? sql : ""), sqlite3_get_autocommit(log->_h) == 0});
        return 0;
    }
    sqlite3* _h;
};

class PrayerMigration : public ReflectionFixture {
  protected:
    // Scans the documents of one kind, so an id that exists under another kind gives nullopt.
    static std::optional<AgendaDoc> docById(const QString& kind, const QString& id) {
        for (const AgendaDoc& d : agendaDocRepository().byKind(kind))
            if (d.id == id) return d;
        return std::nullopt;
    }
    // Counts prayer and meditation rows only. Tests can therefore fill the table with rows of kind
    // writing without changing this number.
    int docCount() { return int(db->sql().query(QStringLiteral("SELECT id FROM agenda_docs WHERE kind IN ('prayer','meditation')")).size()); }
};

TEST_F(PrayerMigration, LegacyNotesBecomeDocumentsWithTheirTopics) {
    const QString t1 = reflectTags().add(QStringLiteral("Patience")).id;
    const QString t2 = reflectTags().add(QStringLiteral("Joy")).id;
    // Three shapes of old data: a title of blanks only, which counts as no title; a title that is
    // the number 5, which becomes the text "5"; and a bare string, which yields no document.
    myPrayers().items() = {
        Json{{"id", "p1"}, {"title", "  "}, {"text", "O God, guide me"}, {"at", "2023-05-05T08:00:00.000"}},
        Json{{"id", "p2"}, {"title", 5}, {"text", ""}, {"at", "not a time"}},
        Json("not a record"),
    };
    myPrayers().save();
    meditationNotes().items() = {Json{{"id", "m1"}, {"title", "Morning <b>light</b>"}, {"text", "line one\nline two"}, {"at", 7}}};
    meditationNotes().save();
    reflectTags().setTags(QStringLiteral("pr:p1"), {t1, t2});
    reflectTags().setTags(QStringLiteral("med:m1"), {t2});
    // Has to come before the migration, because the title made up for an untitled entry is worded
    // in the current language. The loop below tells the two prayers apart by that Korean word.
    setLang("ko");

    awaitTask(_migrateNotesToDocs());

    const QList<AgendaDoc> prayers = agendaDocRepository().byKind(QStringLiteral("prayer"));
    const QList<AgendaDoc> notes = agendaDocRepository().byKind(QStringLiteral("meditation"));
    ASSERT_EQ(prayers.size(), 2);
    ASSERT_EQ(notes.size(), 1);
    // The order of byKind is not relied on. If both documents fell on the same side, the other
    // optional would stay empty and the ASSERT would stop the test before it is read.
    std::optional<AgendaDoc> blank, numbered;
    for (const AgendaDoc& d : prayers)
        (d.title.startsWith(QStringLiteral("기도")) ? blank : numbered) = d;
    ASSERT_TRUE(blank && numbered);
    // The date is taken from the entry's own "at": 2023-05-05T08:00:00.000 gives 2023-05-05.
    EXPECT_EQ(blank->title, QStringLiteral("기도 · 2023-05-05"));
    // The text becomes a single insert with a newline added at its end. Both sides are compared as
    // parsed JSON, so spacing does not matter.
    EXPECT_EQ(JsonText::parse(blank->deltaKo), Json::parse(R"([{"insert":"O God, guide me\n"}])"));
    EXPECT_TRUE(blank->deltaEn.isEmpty());
    EXPECT_EQ(numbered->title, QStringLiteral("5"));
    EXPECT_TRUE(numbered->deltaKo.isEmpty()); // an empty text makes no delta
    EXPECT_EQ(notes[0].title, QStringLiteral("Morning <b>light</b>"));
    EXPECT_EQ(JsonText::parse(notes[0].deltaKo), Json::parse(R"([{"insert":"line one\nline two\n"}])"));
    for (const AgendaDoc& d : prayers + notes) {
        EXPECT_TRUE(d.id.startsWith(QStringLiteral("ag-"))) << d.id.toStdString();
        if (!d.deltaKo.isEmpty()) jqAccepts(d.deltaKo);
    }
    // The topics moved to the new keys; the old keys hold none.
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("pr:") + blank->id), (QStringList{t1, t2}));
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("med:") + notes[0].id), QStringList{t2});
    EXPECT_TRUE(reflectTags().tagsOf(QStringLiteral("pr:p1")).isEmpty());
    EXPECT_TRUE(reflectTags().tagsOf(QStringLiteral("pr:") + numbered->id).isEmpty());
    // Every entry left the lists (the list store keeps no value that is no record), whose stored
    // texts parse.
    EXPECT_TRUE(myPrayers().items().empty());
    EXPECT_TRUE(meditationNotes().items().empty());
    // Reads the stored text under each list's key, since an emptied list in memory would not show
    // that the migration also saved it.
    for (JsonListStore* s : {&myPrayers(), &meditationNotes()}) {
        const QString stored = shared().get(s->key()).value_or(QString());
        EXPECT_EQ(JsonText::parse(stored), Json(s->items()));
        jqAccepts(stored);
    }
    // A second start creates nothing more.
    awaitTask(_migrateNotesToDocs());
    // Two prayers and one meditation note, as after the first run.
    EXPECT_EQ(docCount(), 3);
}

TEST_F(PrayerMigration, AnEnglishTitleAndAnUnreadableTimeTakeToday) {
    // There is no title field at all, and "someday" is no time, so both halves of the title have
    // to be made up.
    myPrayers().items() = {Json{{"id", "p1"}, {"text", "x"}, {"at", "someday"}}};
    myPrayers().save();
    setLang("en");
    awaitTask(_migrateNotesToDocs());
    const QList<AgendaDoc> prayers = agendaDocRepository().byKind(QStringLiteral("prayer"));
    ASSERT_EQ(prayers.size(), 1);
    EXPECT_EQ(prayers[0].title, QStringLiteral("Prayer · ") + ymd(QDate::currentDate()));
}

TEST_F(PrayerMigration, AMigrationThatStoppedMidwayNeitherDoublesNorLosesEntries) {
    // An earlier start wrote the first entry's document, then stopped before the entry left the list.
    AgendaDoc earlier = AgendaDoc::make(QStringLiteral("prayer"), QStringLiteral("old title"), QStringLiteral("ag-1"));
    agendaDocRepository().upsert(earlier);
    const QString t = reflectTags().add(QStringLiteral("Hope")).id;
    // The topic still hangs on the old key, so the resumed run has to move it to "pr:ag-1" even
    // though it writes no document for this entry.
    reflectTags().setTags(QStringLiteral("pr:a"), {t});
    myPrayers().items() = {Json{{"id", "a"}, {"title", "First"}, {"text", "one"}, {"movingToDoc", "ag-1"}},
                           Json{{"id", "b"}, {"title", "Second"}, {"text", "two"}}};
    myPrayers().save();
    awaitTask(_migrateNotesToDocs());
    EXPECT_EQ(docCount(), 2);
    // The document written before the stop stays as it is (it may have been edited since).
    const auto first = docById(QStringLiteral("prayer"), QStringLiteral("ag-1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("old title"));
    const QList<AgendaDoc> all = agendaDocRepository().byKind(QStringLiteral("prayer"));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const AgendaDoc& d) { return d.title == QLatin1String("Second"); }), 1);
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("pr:ag-1")), QStringList{t});
    EXPECT_TRUE(myPrayers().items().empty());
}

TEST_F(PrayerMigration, AFailureMidwayLeavesInTheListExactlyTheEntriesNotYetMoved) {
    myPrayers().items() = {Json{{"id", "a"}, {"title", "A"}}, Json{{"id", "b"}, {"title", "B"}}, Json{{"id", "c"}, {"title", "C"}},
                           Json{{"id", "d"}, {"title", "D"}}};
    myPrayers().save();
    // The third document is written, then the move fails before that entry is done with.
    int docs = 0;
    // The observer counts only the "prayer.migrate.doc" points and throws once, at the third. A
    // and B are finished by then; C has its document but is still in the list.
    setKillPointObserverForTests([&](const char* point) {
        if (std::string_view(point) == "prayer.migrate.doc" && ++docs == 3) throw std::runtime_error("disk gone");
    });
    awaitTask(_migrateNotesToDocs());
    // The observer holds a reference to the local `docs` and must not outlive this test. The
    // second run below also has to go through undisturbed.
    setKillPointObserverForTests({});
    QStringList left;
    for (const Json& e : myPrayers().items())
        left << JsonText::field(e, "title");
    EXPECT_EQ(left, (QStringList{"C", "D"}));
    EXPECT_EQ(docCount(), 3);
    // The next start takes it up: the document written before the failure is not made again.
    myPrayers().save();
    awaitTask(_migrateNotesToDocs());
    QStringList titles;
    for (const AgendaDoc& d : agendaDocRepository().byKind(QStringLiteral("prayer")))
        titles << d.title;
    titles.sort();
    // A second document for C would show here as A, B, C, C, D.
    EXPECT_EQ(titles, (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(myPrayers().items().empty());
}

// An id on the entry is no proof that its document exists. The run has to look, and then write the
// missing document under that same id.
TEST_F(PrayerMigration, AnEntryGivenItsIdWhoseDocumentWasNeverWrittenIsWrittenNow) {
    myPrayers().items() = {Json{{"id", "a"}, {"title", "First"}, {"text", "one"}, {"movingToDoc", "ag-7"}}};
    myPrayers().save();
    awaitTask(_migrateNotesToDocs());
    const auto doc = docById(QStringLiteral("prayer"), QStringLiteral("ag-7"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title, QStringLiteral("First"));
    EXPECT_TRUE(myPrayers().items().empty());
}

TEST_F(PrayerMigration, IdsFromElsewhereThatCannotBeThisMovesGetFreshOnes) {
    agendaDocRepository().upsert(AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("kept"), QStringLiteral("ag-w")));
    // Entries a and b claim the same free id, so at most one of them can have it. Entry c names an
    // id that a document of another kind holds, and the id of d is a number instead of a text.
    myPrayers().items() = {Json{{"id", "a"}, {"title", "A"}, {"movingToDoc", "ag-9"}},
                           Json{{"id", "b"}, {"title", "B"}, {"movingToDoc", "ag-9"}},
                           Json{{"id", "c"}, {"title", "C"}, {"movingToDoc", "ag-w"}},
                           Json{{"id", "d"}, {"title", "D"}, {"movingToDoc", 5}}};
    myPrayers().save();
    awaitTask(_migrateNotesToDocs());
    QStringList titles;
    for (const AgendaDoc& d : agendaDocRepository().byKind(QStringLiteral("prayer")))
        titles << d.title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"A", "B", "C", "D"}));
    // Had entry c been written under ag-w, this title would now be "C" or the document would have
    // left its kind.
    EXPECT_EQ(docById(QStringLiteral("writing"), QStringLiteral("ag-w"))->title, QStringLiteral("kept"));
    EXPECT_TRUE(myPrayers().items().empty());
}

TEST_F(PrayerMigration, AMoveLooksAtTheSchemaAsOftenForFortyEntriesAsForThreeAndTakesItsIdsInOneRead) {
    struct Looks {
        int schema = 0;
        int ids = 0;
        int idsOutsideATransaction = 0;
    };
    // Runs on across both calls so that entry ids do not repeat: the first move uses p0 to p2, the
    // second p3 to p42.
    int made = 0;
    const auto move = [&](int entries) {
        auto& items = myPrayers().items();
        items.clear();
        for (int i = 0; i < entries; ++i)
            items.push_back(Json{{"id", "p" + std::to_string(made + i)}, {"title", "T"}, {"text", "x"}});
        made += entries;
        myPrayers().save();
        Looks looks;
        // Starts after the save, so that only the statements of the migration are counted.
        StatementLog log(db->sql().rawHandle());
        awaitTask(_migrateNotesToDocs());
        for (const StatementLog::Ran& r : log.ran) {
            if (r.sql.contains(QLatin1String("sqlite_master")) || r.sql.startsWith(QLatin1String("CREATE"))) ++looks.schema;
            // Matches the wording of the check whether an id is taken. If that statement is
            // reworded, the count drops to 0 and the expectation of at least 40 fails.
            if (r.sql.startsWith(QLatin1String("SELECT 1 FROM agenda_docs WHERE id"))) {
                ++looks.ids;
                if (!r.inTransaction) ++looks.idsOutsideATransaction;
            }
        }
        return looks;
    };
    const Looks few = move(3);
    const Looks many = move(40);
    EXPECT_EQ(docCount(), 43);
    EXPECT_TRUE(myPrayers().items().empty());
    // Equal, not merely close: a single schema look per entry would put the second move 37 ahead
    // of the first.
    EXPECT_EQ(many.schema, few.schema);
    EXPECT_GE(many.ids, 40);
    EXPECT_EQ(many.idsOutsideATransaction, 0);
}

TEST_F(PrayerMigration, NewDocumentIdsStepPastTakenOnesAndNeverRepeat) {
    const qint64 now = nowMicros();
    db->sql().transaction([&] {
        // Takes the 3000 ids from now to now + 2999 without a gap. Their kind is writing, which
        // docCount leaves out.
        for (qint64 i = 0; i < 3000; ++i)
            db->sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'writing', 'kept', '', '', '')"),
                           {QStringLiteral("ag-%1").arg(now + i)});
    });
    // From a start inside the taken run: past its end, then past the id just handed out.
    EXPECT_EQ(newAgendaDocId(now + 10), QStringLiteral("ag-%1").arg(now + 3000));
    // Nothing has stored now + 3000 in the table, so stepping past it shows that ids already
    // handed out are remembered too.
    EXPECT_EQ(newAgendaDocId(now + 10), QStringLiteral("ag-%1").arg(now + 3001));
    // A free start is returned as it is, even when it lies below ids given out before.
    EXPECT_EQ(newAgendaDocId(now - 5), QStringLiteral("ag-%1").arg(now - 5));
    const QString a = newAgendaDocId();
    const QString b = newAgendaDocId();
    EXPECT_NE(a, b);
    for (const QString& id : {a, b})
        EXPECT_FALSE(db->sql().queryOne(QStringLiteral("SELECT 1 FROM agenda_docs WHERE id = ?"), {id}));
    // A migration with such ids replaces none of the documents there.
    myPrayers().items() = {Json{{"id", "p"}, {"title", "T"}, {"text", "x"}}};
    myPrayers().save();
    awaitTask(_migrateNotesToDocs());
    // A replaced document would have lost the title "kept", and the count would fall below 3000.
    EXPECT_EQ(db->sql().query(QStringLiteral("SELECT id FROM agenda_docs WHERE title = 'kept'")).size(), 3000);
    EXPECT_EQ(docCount(), 1);
}

} // namespace
} // namespace zelvora::test
