/*
 * Exercises the agenda document store against SQLite: rows go in through the fixture's putRow, raw
 * SQL or the repository's own upsert, and come back through its listings, whose ids, texts and
 * times are then compared. Documents live in agenda_docs and move to agenda_trash and back, so
 * many checks count rows in both tables. Listings of documents order rows by the stored updated_at
 * text, latest first, which is why the tests write ISO texts out of order. The heads tests also
 * pass an earlier list back into the read and check what was reused, and what survives a read that
 * fails.
 */
#include "agenda_fixture.h"

#include "util/iso_time.h"
#include "util/state_error.h"

#include <sqlite3.h>

namespace zelvora::test {
namespace {

// One day in microseconds, the unit of nowMicros() and timeText(): 86400 * 1000000 = 86400000000.
// That is past 32 bits, so the LL suffix has to stay on the first factor.
constexpr qint64 kDay = 86400LL * 1000000;

class AgendaRepository : public AgendaFixture {};

// The source document is dated 2020, so a copy that kept the old time would fail the comparison
// with the clock read just before copying.
TEST_F(AgendaRepository, CopyWithATitleKeepsBodiesAndTakesTheCurrentTime) {
    AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_A"), QStringLiteral("ag-1"),
                                    QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    doc.deltaKo = QStringLiteral("[{\"insert\":\"ko\\n\"}]");
    doc.deltaEn = QStringLiteral("[{\"insert\":\"en\\n\"}]");
    const QDateTime before = QDateTime::currentDateTime();
    const AgendaDoc copy = doc.copyWith(QStringLiteral("Memo_B"));
    EXPECT_EQ(copy.id, doc.id);
    EXPECT_EQ(copy.kind, doc.kind);
    EXPECT_EQ(copy.title, QStringLiteral("Memo_B"));
    EXPECT_EQ(copy.deltaKo, doc.deltaKo);
    EXPECT_EQ(copy.deltaEn, doc.deltaEn);
    EXPECT_GE(copy.updatedAt, before);
    // nullopt means "keep the field" while a null QString is a value that replaces it: here the
    // title is kept, the Korean body is emptied and the English body, not passed at all, stays.
    EXPECT_EQ(doc.copyWith(std::nullopt, QString()).deltaEn, doc.deltaEn);
    EXPECT_TRUE(doc.copyWith(std::nullopt, QString()).deltaKo.isEmpty());
}

// Walks one kind through save, remove and restore. The ids are chosen so that the order after each
// step differs from the one that a wrong time would give.
TEST_F(AgendaRepository, SavingPutsADocumentFirstAndRestoringBringsBackItsOldPlace) {
    putRow("agenda_docs", QStringLiteral("old"), QStringLiteral("agenda"), QStringLiteral("2024-01-01T00:00:00.000"));
    putRow("agenda_docs", QStringLiteral("mid"), QStringLiteral("agenda"), QStringLiteral("2024-02-01T00:00:00.000"));
    putRow("agenda_docs", QStringLiteral("new"), QStringLiteral("agenda"), QStringLiteral("2024-03-01T00:00:00.000"));
    // A row of another kind with the latest time of all: it would head the agenda list if the
    // filter on kind were lost.
    putRow("agenda_docs", QStringLiteral("memo"), QStringLiteral("memo"), QStringLiteral("2024-04-01T00:00:00.000"));
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("agenda"))), (QStringList{"new", "mid", "old"}));

    AgendaDoc doc = repo().byKind(QStringLiteral("agenda")).last();
    // The year 2000 would keep "old" at the end if upsert stored the record's own time. It comes
    // out first, so the time of the write was stored instead.
    doc.updatedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    repo().upsert(doc);
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("agenda"))), (QStringList{"old", "new", "mid"}))
        << "the write's own time, not the record's";

    repo().remove(QStringLiteral("mid"));
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("agenda"))), (QStringList{"old", "new"}));
    repo().restore(QStringLiteral("mid"));
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("agenda"))), (QStringList{"old", "new", "mid"}));
    // Read from the column itself, since the restored row has to carry its text unchanged. A
    // restore that stamped the current time would also have put "mid" at the top.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT updated_at FROM agenda_docs WHERE id = 'mid'")).toString(),
              QStringLiteral("2024-02-01T00:00:00.000"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash")), 0);
}

TEST_F(AgendaRepository, AListingGivesEachDocumentItsOwnTitleAndBodiesInTheOrderOfTheirTimes) {
    // Written in another order than their times, one with an empty English body.
    const struct {
        const char* id;
        const char* at;
    } rows[] = {{"b", "2024-02-01T00:00:00.000"}, {"c", "2024-03-01T00:00:00.000"}, {"a", "2024-01-01T00:00:00.000"}};
    // Title and bodies are built from the id, so a text that slipped from one row to its neighbour
    // shows up as a mismatch when the list is checked.
    for (const auto& r : rows) {
        const QString id = QString::fromLatin1(r.id);
        sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, ?, ?, ?)"),
                   {id, QStringLiteral("제목 ") + id, QStringLiteral("[{\"insert\":\"본문 %1\\n\"}]").arg(id),
                    id == u"c" ? QString() : QStringLiteral("en ") + id, QString::fromLatin1(r.at)});
    }
    putRow("agenda_docs", QStringLiteral("other"), QStringLiteral("agenda"), QStringLiteral("2024-04-01T00:00:00.000"));
    const QList<AgendaDoc> docs = repo().byKind(QStringLiteral("memo"));
    ASSERT_EQ(ids(docs), (QStringList{"c", "b", "a"}));
    for (const AgendaDoc& d : docs) {
        EXPECT_EQ(d.kind, QStringLiteral("memo"));
        EXPECT_EQ(d.title, QStringLiteral("제목 ") + d.id);
        EXPECT_EQ(d.deltaKo, QStringLiteral("[{\"insert\":\"본문 %1\\n\"}]").arg(d.id));
        // QString compares null and empty as equal, so this holds for "c" whether its missing body
        // comes back as NULL or as an empty text.
        EXPECT_EQ(d.deltaEn, d.id == u"c" ? QString() : QStringLiteral("en ") + d.id);
    }
    EXPECT_EQ(docs.last().updatedAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
}

// More documents than one read of rows takes, written in another order than their times and
// among rows of another kind: every one comes once, newest first, with its own texts.
TEST_F(AgendaRepository, ALongListingReadsEveryRowInTheOrderOfTheTimesWithItsOwnTexts) {
    // 907 is prime and 389 is smaller, so (i * 389) % 907 takes each value from 0 to 906 once. For
    // i = 1, 2, 3 the minutes are 389, 778 and 260: no two times are equal, and the order of the
    // rows is not the order of the times.
    constexpr int kDocs = 907;
    // One transaction around the inserts spares a commit for each of the more than a thousand
    // rows.
    sql().transaction([&] {
        for (int i = 0; i < kDocs; ++i) {
            // A step prime to the count: the times are a shuffle of the rows' order.
            const int minute = (i * 389) % kDocs;
            const QString id = QStringLiteral("d%1").arg(i);
            // The largest step is 906 minutes, 15:06 on the same day. The format has a fixed
            // width, so sorting the texts gives the same order as sorting the times.
            const QString at = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(minute * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, ?, ?, ?)"),
                       {id, QStringLiteral("제목 ") + id, QStringLiteral("ko ") + id, i % 5 ? QStringLiteral("en ") + id : QString(), at});
            // Every seventh step adds an agenda row with the very time of its memo neighbour, so
            // rows to be skipped lie all through the range being read.
            if (i % 7 == 0) putRow("agenda_docs", QStringLiteral("o%1").arg(i), QStringLiteral("agenda"), at);
        }
    });
    const QList<AgendaDoc> docs = repo().byKind(QStringLiteral("memo"));
    ASSERT_EQ(docs.size(), kDocs);
    QSet<QString> seen;
    for (qsizetype k = 0; k < docs.size(); ++k) {
        const AgendaDoc& d = docs[k];
        seen.insert(d.id);
        // The number after the "d" is the loop index at writing, from which the expected time and
        // the presence of an English body are worked out again.
        const int i = d.id.mid(1).toInt();
        EXPECT_EQ(d.kind, QStringLiteral("memo")) << d.id.toStdString();
        EXPECT_EQ(d.title, QStringLiteral("제목 ") + d.id);
        EXPECT_EQ(d.deltaKo, QStringLiteral("ko ") + d.id);
        EXPECT_EQ(d.deltaEn, i % 5 ? QStringLiteral("en ") + d.id : QString());
        EXPECT_EQ(d.updatedAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(((i * 389) % kDocs) * 60)) << d.id.toStdString();
        if (k > 0) {
            // Strictly greater is right because the minutes are all different; equal neighbours
            // would mean a row read twice or a wrong time.
            EXPECT_GT(docs[k - 1].updatedAt, d.updatedAt) << "newest first at " << k;
        }
    }
    // The size check above allows for one row lost and another doubled; 907 different ids rule
    // that out.
    EXPECT_EQ(seen.size(), kDocs) << "each row once";
}

// Reads the same rows as full documents and as heads and compares them pairwise. The rows include
// a time with microseconds, one with a zone mark, one that is no time, and a kind that merely
// begins with "memo".
TEST_F(AgendaRepository, TheHeadsListingHoldsWhatTheFullListingDoesButTheBodiesInItsOrder) {
    struct Row {
        const char* id;
        const char* kind;
        const char* at;
    } rows[] = {{"b", "memo", "2024-02-01T00:00:00.000"},   {"c", "memo", "2024-03-01T00:00:00.000123"},
                {"a", "memo", "2024-01-01T00:00:00.000"},   {"z", "memo", "2024-05-01T09:00:00Z"},
                {"x", "memo", "not a time"},                {"o", "agenda", "2024-04-01T00:00:00.000"},
                {"m", "memos", "2024-04-01T00:00:00.000"}};
    for (const Row& r : rows)
        sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, 'ko', 'en', ?)"),
                   {QString::fromLatin1(r.id), QString::fromLatin1(r.kind), QStringLiteral("제목 ") + QString::fromLatin1(r.id),
                    QString::fromLatin1(r.at)});
    // Taken before both reads, because the unreadable time of "x" turns into the current time at
    // some moment after this.
    const QDateTime before = QDateTime::currentDateTime();
    const QList<AgendaDoc> full = repo().byKind(QStringLiteral("memo"));
    const QList<AgendaDocHead> heads = repo().headsByKind(QStringLiteral("memo"));
    ASSERT_EQ(ids(heads), ids(full));
    // The order is that of the texts, not of parsed times: "not a time" begins with a letter,
    // which sorts after the digit 2, so "x" leads a descending list.
    EXPECT_EQ(ids(heads), (QStringList{"x", "z", "c", "b", "a"})) << "newest stored text first";
    for (qsizetype i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(heads[i].kind, full[i].kind) << heads[i].id.toStdString();
        EXPECT_EQ(heads[i].title, full[i].title) << heads[i].id.toStdString();
        // "x" is left out of the comparison with the full listing because each side takes its own
        // current time, and the two need not be equal.
        if (heads[i].id == u"x") EXPECT_GE(heads[i].updatedAt(), before) << "a text that is no time reads as now, as a document's";
        else EXPECT_EQ(heads[i].updatedAt(), full[i].updatedAt) << heads[i].id.toStdString();
    }
    // Index 1 is "z", whose trailing Z makes it nine o'clock UTC and not local time. QDateTime
    // compares moments, so the check does not depend on the machine's zone.
    EXPECT_EQ(heads[1].updatedAt(), QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    EXPECT_TRUE(repo().headsByKind(QStringLiteral("Memo")).isEmpty()) << "the kind is matched as it is written";
}

// A list read again with the list read before takes the unchanged texts from it and reads every
// changed one: the heads are a fresh read's, whatever moved, changed, went or came, however far a
// row moved from its place in the list known, whether the rows are compared with the list's texts
// or with the stored bytes the read before kept, and whoever wrote the rows.
TEST_F(AgendaRepository, HeadsReadAgainWithTheListReadBeforeAreAFreshReadsHeads) {
    // Pads the second to two digits so the texts sort correctly, and appends extra digits after
    // the milliseconds: time(12, "001") gives 2024-01-01T00:00:12.000001.
    const auto time = [](int second, const char* micros = "") {
        return QStringLiteral("2024-01-01T00:00:%1.000").arg(second, 2, 10, QLatin1Char('0')) + QString::fromLatin1(micros);
    };
    // Writes with plain SQL, not through upsert, so the test picks the time itself and the
    // repository is not told of the change.
    const auto put = [&](const QString& id, const QString& title, const QString& at) {
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, '', '', ?)"),
                   {id, title, at});
    };
    // The whole scenario runs twice, so both ways of finding unchanged rows must give the same
    // result. The table is emptied at the start of each pass because the first one leaves it
    // changed.
    for (const bool withBytes : {false, true}) {
        SCOPED_TRACE(withBytes ? "compared with the stored bytes" : "compared with the texts");
        sql().exec(QStringLiteral("DELETE FROM agenda_docs"));
        // m0 to m11 get the seconds 10 to 21, which leaves room below for the special rows at 5, 4
        // and 3 and above for a later save.
        for (int i = 0; i < 12; ++i) put(QStringLiteral("m%1").arg(i), QStringLiteral("제목 %1").arg(i), time(10 + i));
        put(QStringLiteral("blank"), QString(), time(5));
        put(QStringLiteral("z"), QStringLiteral("끝"), time(3));
        // A title whose bytes are no UTF-8 that Qt's decoder reads as SQLite does.
        sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                                  "VALUES ('odd', 'memo', CAST(X'61EDA080EFBFBF' AS TEXT), '', '', ?)"),
                   {time(4)});
        // Read twice before the changes: the first read of a list makes every text from its cells.
        AgendaHeadBytes bytes;
        // An empty known list offers no texts to reuse, yet the read still fills the bytes, one
        // entry for each head returned.
        QList<AgendaDocHead> none;
        QList<AgendaDocHead> first = repo().headsByKind(QStringLiteral("memo"), &none, &bytes);
        EXPECT_EQ(bytes.size(), first.size());
        const QList<AgendaDocHead> plain = repo().headsByKind(QStringLiteral("memo"));
        // Handing over a list and a byte store must not alter the result, so this first read is
        // compared with a plain one, including the oddly encoded title.
        ASSERT_EQ(ids(first), ids(plain));
        for (qsizetype i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].kind, plain[i].kind);
            EXPECT_EQ(first[i].title, plain[i].title) << first[i].id.toStdString();
            EXPECT_EQ(first[i].updatedAtText, plain[i].updatedAtText) << first[i].id.toStdString();
        }
        // With bytes, the list comes from a second read that was itself given the first list, so
        // its texts may be reused ones. Without them a plain read is enough.
        const QList<AgendaDocHead> known = withBytes ? repo().headsByKind(QStringLiteral("memo"), &first, &bytes)
                                                     : repo().headsByKind(QStringLiteral("memo"));
        // Twelve numbered rows plus "blank", "z" and "odd".
        ASSERT_EQ(known.size(), 15);

        // The time stays at second 13 and the title keeps its length, so neither the row's place
        // nor a length check gives the change away; the contents have to be compared.
        put(QStringLiteral("m3"), QStringLiteral("제묵 3"), time(13));          // one unit of the title, in place
        put(QStringLiteral("m5"), QStringLiteral("제목 5"), time(40));          // saved: to the top
        // Still between m1 at 11 and m3 at 13, so the row keeps its place and its title; the
        // longer time text is the sole difference.
        put(QStringLiteral("m2"), QStringLiteral("제목 2"), time(12, "001"));   // the time, by its last digit
        put(QStringLiteral("m10"), QStringLiteral("제목 10"), time(1));         // from near the top to the end
        // Falls at 17.000500, just above the place of m7, which is deleted below: one row goes and
        // another comes at nearly the same position, and the total stays 15.
        put(QStringLiteral("n"), QStringLiteral("새 글"), time(17, "500"));     // a new one among the others
        put(QStringLiteral("blank"), QStringLiteral("이름"), time(5));          // a title where there was none
        // The last row's title and time joined are the same bytes, split at another place.
        put(QStringLiteral("z"), QStringLiteral("끝2"), time(3).mid(1));
        sql().exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = 'm7'"));

        // Given a list that shares its array with the one kept here, which must not change.
        QList<AgendaDocHead> giving = known;
        const QList<AgendaDocHead> again = withBytes ? repo().headsByKind(QStringLiteral("memo"), &giving, &bytes)
                                                     : repo().headsByKind(QStringLiteral("memo"), &giving);
        const QList<AgendaDocHead> fresh = repo().headsByKind(QStringLiteral("memo"));
        // The plain read is the reference. Equal ids in equal order come first, as the loop below
        // compares by position.
        ASSERT_EQ(ids(again), ids(fresh));
        for (qsizetype i = 0; i < again.size(); ++i) {
            const std::string id = again[i].id.toStdString();
            EXPECT_EQ(again[i].kind, QStringLiteral("memo")) << id;
            EXPECT_EQ(again[i].title, fresh[i].title) << id;
            EXPECT_EQ(again[i].updatedAtText, fresh[i].updatedAtText) << id;
        }
        // Found by id, since the changes have moved rows to other positions.
        EXPECT_EQ(again[ids(again).indexOf(QStringLiteral("m3"))].title, QStringLiteral("제묵 3"));
        EXPECT_EQ(again[ids(again).indexOf(QStringLiteral("m2"))].updatedAtText, time(12, "001"));
        ASSERT_GE(again.size(), 2);
        // m10 now has second 1, the lowest time that begins with 2024. "z" lost the first digit of
        // its time and begins with 0, so it sorts below and is last.
        EXPECT_EQ(again[again.size() - 2].id, QStringLiteral("m10"));
        EXPECT_EQ(again.last().title, QStringLiteral("끝2"));
        const AgendaDocHead& kept = again[ids(again).indexOf(QStringLiteral("m8"))];
        const AgendaDocHead& before = known[ids(known).indexOf(QStringLiteral("m8"))];
        // isSharedWith is true when two strings use the same buffer. Equal text in a new buffer
        // would pass a comparison but fail here, so this proves reuse.
        EXPECT_TRUE(kept.title.isSharedWith(before.title) && kept.updatedAtText.isSharedWith(before.updatedAtText))
            << "an unchanged row's texts are the ones read before, not made again";
        EXPECT_EQ(before.title, QStringLiteral("제목 8")) << "the list shared with the one given is whole";
        EXPECT_EQ(known.size(), 15);
        // A head whose strings were moved away would have an empty id, so non-empty ids show that
        // nothing was taken out of the shared list.
        for (const AgendaDocHead& h : known) EXPECT_FALSE(h.id.isEmpty());

        // A read that fails leaves the list given as it was, and the bytes kept with it: the read
        // after it, with another writer's change of a title to one of the same length, is fresh.
        // A table of the same name without titles, in front of the documents.
        sql().exec(QStringLiteral("CREATE TEMP TABLE agenda_docs (id TEXT, kind TEXT, updated_at TEXT)"));
        QList<AgendaDocHead> held = again;
        // SQLite looks up a bare table name among the temporary tables first, so the listing meets
        // one without a title column and fails before it delivers a row.
        EXPECT_THROW(withBytes ? repo().headsByKind(QStringLiteral("memo"), &held, &bytes) : repo().headsByKind(QStringLiteral("memo"), &held),
                     std::exception);
        // The list was handed over as something the read may take from, so after the failure its
        // ids and titles are compared with the untouched copy.
        ASSERT_EQ(ids(held), ids(again));
        for (qsizetype i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].title, again[i].title);
        // With the temporary table gone, the bare name reaches the real documents again.
        sql().exec(QStringLiteral("DROP TABLE temp.agenda_docs"));
        // '제목 6' becomes '제목 4' with the same length and the same time. If the failed read had
        // left bytes that no longer match the held list, the old title could be taken for current.
        sql().exec(QStringLiteral("UPDATE agenda_docs SET title = '제목 4' WHERE id = 'm6'"));
        const QList<AgendaDocHead> after = withBytes ? repo().headsByKind(QStringLiteral("memo"), &held, &bytes)
                                                     : repo().headsByKind(QStringLiteral("memo"), &held);
        const QList<AgendaDocHead> afterFresh = repo().headsByKind(QStringLiteral("memo"));
        ASSERT_EQ(ids(after), ids(afterFresh));
        for (qsizetype i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].title, afterFresh[i].title) << after[i].id.toStdString();
            EXPECT_EQ(after[i].updatedAtText, afterFresh[i].updatedAtText) << after[i].id.toStdString();
        }
    }
}

// The known heads' texts move into the new list as its rows come: a read cut off among its rows
// gives every text it took back, and the read after it is whole.
TEST_F(AgendaRepository, HeadsReadCutOffAmongTheRowsLeaveTheListGivenAsItWas) {
    // Forty rows at seconds 0 to 39. They are written once for both passes, so each pass has to
    // leave the table as it found it.
    for (int i = 0; i < 40; ++i)
        sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, '', '', ?)"),
                   {QStringLiteral("m%1").arg(i), QStringLiteral("제목 %1").arg(i), QStringLiteral("2024-01-01T00:00:%1.000").arg(i, 2, 10, QLatin1Char('0'))});
    for (const bool withBytes : {false, true}) {
        SCOPED_TRACE(withBytes ? "compared with the stored bytes" : "compared with the texts");
        AgendaHeadBytes bytes;
        QList<AgendaDocHead> none;
        QList<AgendaDocHead> first = repo().headsByKind(QStringLiteral("memo"), &none, &bytes);
        // The byte pass uses a list from a second read, made with known texts at hand; the other
        // pass takes the first list as it is.
        QList<AgendaDocHead> held = withBytes ? repo().headsByKind(QStringLiteral("memo"), &first, &bytes) : first;
        ASSERT_EQ(held.size(), 40);
        // Counted once for the whole read, then cut off at three quarters: past the sort, among the rows.
        sqlite3* db = sql().rawHandle();
        // Counts the calls of the progress handler and holds the call at which to stop. Counting
        // starts at 1, so -1 is never met and the first read runs to its end.
        struct Trip {
            long calls = 0;
            long at = -1;
        } trip;
        // SQLite takes a plain C function pointer, to which a lambda converts only if it captures
        // nothing, so the counter travels through the void pointer. A non-zero return interrupts
        // the running statement.
        const auto handler = [](void* t) {
            auto* p = static_cast<Trip*>(t);
            return ++p->calls == p->at ? 1 : 0;
        };
        // A period of 1 asks for a call after every single step of SQLite's virtual machine, which
        // lets the cut fall at a chosen step and not merely near it.
        sqlite3_progress_handler(db, 1, handler, &trip);
        held = repo().headsByKind(QStringLiteral("memo"), &held, withBytes ? &bytes : nullptr);
        // More steps than rows, so that a fraction of the count can land inside the work on the
        // rows.
        ASSERT_GT(trip.calls, 40);
        const QList<AgendaDocHead> copy = held;
        // Starts the count again with a limit: a read of 1000 steps would be stopped at step 750.
        // The same query over unchanged rows makes the measured count usable here.
        trip = {0, trip.calls * 3 / 4};
        QList<AgendaDocHead> given = held;
        // Gives the list an array of its own. While it was shared, the read could leave the
        // original whole just by copying, and putting texts back would not be tested.
        given.detach();
        EXPECT_THROW(repo().headsByKind(QStringLiteral("memo"), &given, withBytes ? &bytes : nullptr), std::exception);
        // Removed before further SQL runs. The handler holds a pointer to trip, which ceases to
        // exist at the end of this pass.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        ASSERT_EQ(given.size(), copy.size());
        for (qsizetype i = 0; i < given.size(); ++i) {
            EXPECT_EQ(given[i].id, copy[i].id) << i;
            EXPECT_EQ(given[i].kind, copy[i].kind) << i;
            EXPECT_EQ(given[i].title, copy[i].title) << i;
            EXPECT_EQ(given[i].updatedAtText, copy[i].updatedAtText) << i;
        }
        // One minute is later than second 39, so m3 moves to the top with a new title while the
        // other rows could still use the texts put back.
        sql().exec(QStringLiteral("UPDATE agenda_docs SET title = '새 제목', updated_at = '2024-01-01T00:01:00.000' WHERE id = 'm3'"));
        const QList<AgendaDocHead> after = repo().headsByKind(QStringLiteral("memo"), &given, withBytes ? &bytes : nullptr);
        const QList<AgendaDocHead> fresh = repo().headsByKind(QStringLiteral("memo"));
        ASSERT_EQ(ids(after), ids(fresh));
        for (qsizetype i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].title, fresh[i].title) << i;
            EXPECT_EQ(after[i].updatedAtText, fresh[i].updatedAtText) << i;
        }
        // Puts m3 back to its first title and time, so the second pass starts from the same forty
        // rows.
        sql().exec(QStringLiteral("UPDATE agenda_docs SET title = '제목 3', updated_at = '2024-01-01T00:00:03.000' WHERE id = 'm3'"));
    }
}

// The time lies after the bodies: a list of a kind that had to reach it through the rows would
// read every body of the kind and sort them, instead of taking the times from the index in order.
TEST_F(AgendaRepository, AFileMadeBeforeTheListIndexGetsItAndListsOfAKindSortNoRows) {
    // Puts the table in the state of a file without the index. Each listing below goes through the
    // repository, which must have made the index by the time the first one returns.
    sql().exec(QStringLiteral("DROP INDEX IF EXISTS idx_agenda_docs_kind_time"));
    putRow("agenda_docs", QStringLiteral("b"), QStringLiteral("memo"), QStringLiteral("2024-02-01T00:00:00.000"));
    // A different kind with the latest time: an index on time alone would have to step over it,
    // one that leads with the kind does not.
    putRow("agenda_docs", QStringLiteral("w"), QStringLiteral("writing"), QStringLiteral("2024-05-01T00:00:00.000"));
    putRow("agenda_docs", QStringLiteral("c"), QStringLiteral("memo"), QStringLiteral("2024-03-01T00:00:00.000"));
    putRow("agenda_docs", QStringLiteral("a"), QStringLiteral("memo"), QStringLiteral("2024-01-01T00:00:00.000"));

    EXPECT_EQ(ids(repo().headsByKind(QStringLiteral("memo"))), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'agenda_docs' "
                                   "AND name = 'idx_agenda_docs_kind_time'")),
              1);
    // What the heads, the full listing and the stored listing order their rows by.
    for (const char* select : {"SELECT id, title, updated_at FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC",
                               "SELECT rowid FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC"}) {
        QStringList plan;
        // The fourth column of EXPLAIN QUERY PLAN, index 3, holds the readable description of a
        // step. The steps are joined so that one search covers the whole plan.
        sql().forEach(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(select), {QStringLiteral("memo")},
                      [&plan](const SqlCursor& c) { plan << c.text(3); });
        const QString steps = plan.join(QLatin1String(" | "));
        EXPECT_TRUE(steps.contains(QLatin1String("idx_agenda_docs_kind_time"))) << select << ": " << steps.toStdString();
        // SQLite names a TEMP B-TREE in the plan when it must sort the rows itself, so its absence
        // shows that the index already delivers them in order.
        EXPECT_FALSE(steps.contains(QLatin1String("TEMP B-TREE"))) << select << ": " << steps.toStdString();
    }
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("memo"))), (QStringList{"c", "b", "a"}));
}

TEST_F(AgendaRepository, DocumentsByIdComeWithTheirBodiesInTheOrderAskedAndMissingOnesLeftOut) {
    // More ids than one statement takes.
    QList<AgendaDoc> docs;
    for (int i = 0; i < 450; ++i) {
        AgendaDoc d = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("t%1").arg(i), QStringLiteral("ag-%1").arg(i));
        d.deltaKo = QStringLiteral("[{\"insert\":\"본문 %1\\n\"}]").arg(i);
        d.deltaEn = QStringLiteral("en %1").arg(i);
        docs << d;
    }
    // Writes the batch in one call; document number i has the id "ag-i", so docs can later be
    // indexed by the number in the id.
    AgendaDocRepository::upsertAll(sql(), docs);
    QStringList asked;
    // Asks for the odd numbers from 449 down to 1, which are 225 ids, against the order of
    // writing. The result can match only if it is arranged by the request.
    for (int i = 449; i >= 0; i -= 2) asked << QStringLiteral("ag-%1").arg(i);
    // The unknown id sits near the front, so leaving it out has to close the gap without shifting
    // texts to the wrong ids. With ag-0 added, 227 are asked for and 226 come back.
    asked.insert(3, QStringLiteral("ag-none"));
    asked << QStringLiteral("ag-0");
    const QList<AgendaDoc> read = repo().byIds(asked);
    QStringList expected = asked;
    expected.removeAll(QStringLiteral("ag-none"));
    ASSERT_EQ(ids(read), expected);
    for (const AgendaDoc& d : read) {
        const int i = d.id.mid(3).toInt();
        EXPECT_EQ(d.title, QStringLiteral("t%1").arg(i));
        EXPECT_EQ(d.deltaKo, docs[i].deltaKo);
        EXPECT_EQ(d.deltaEn, docs[i].deltaEn);
    }
    // An empty request gives an empty list and must not fail on an id list with nothing in it.
    EXPECT_TRUE(repo().byIds({}).isEmpty());
    EXPECT_FALSE(repo().byId(QStringLiteral("ag-none")).has_value());
    EXPECT_EQ(repo().byId(QStringLiteral("ag-7")).value().deltaEn, QStringLiteral("en 7"));
}

TEST_F(AgendaRepository, TrashListsTheLastRemovedFirstAndPurgeEmptiesOnlyTheTrash) {
    // All three share one updated_at, so the order of the trash below cannot come from it and has
    // to follow the removals.
    for (const char* id : {"a", "b", "c"})
        putRow("agenda_docs", QString::fromLatin1(id), QStringLiteral("minutes"), QStringLiteral("2024-01-01T00:00:00.000"));
    repo().remove(QStringLiteral("b"));
    repo().remove(QStringLiteral("a"));
    const QList<AgendaDoc> trash = repo().trashByKind(QStringLiteral("minutes"));
    EXPECT_EQ(ids(trash), (QStringList{"a", "b"}));
    EXPECT_EQ(trash.first().updatedAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0))) << "the last save, not the removal";
    EXPECT_TRUE(repo().trashByKind(QStringLiteral("memo")).isEmpty());

    // Purging is final for the one id named: "b" stays in the trash and the live "c" is untouched.
    repo().purge(QStringLiteral("a"));
    EXPECT_EQ(ids(repo().trashByKind(QStringLiteral("minutes"))), (QStringList{"b"}));
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("minutes"))), (QStringList{"c"}));
    repo().restore(QStringLiteral("a"));
    EXPECT_EQ(ids(repo().byKind(QStringLiteral("minutes"))), (QStringList{"c"})) << "restore after purge changes nothing";

    // Removing an unknown id is no error and leaves no entry; the count of 1 is "b" from before.
    repo().remove(QStringLiteral("nobody"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash")), 1);
    EXPECT_FALSE(sql().scalar(QStringLiteral("SELECT deleted_at FROM agenda_trash WHERE id = 'b'")).isNull());
}

// Old trash is cleared as a side effect of the first call of a run, not by a call of its own. The
// test places removals on both sides of the limit and then makes an ordinary listing.
TEST_F(AgendaRepository, TheFirstCallOfARunPurgesTrashOlderThanThirtyDaysOnce) {
    const qint64 now = nowMicros();
    // d30 lies 60000000 microseconds, one minute, past thirty days and must go, while d29 is a
    // full day inside and stays. The margins keep the outcome clear of the short time the test
    // takes.
    const struct {
        const char* id;
        qint64 ago;
        bool stays;
    } rows[] = {{"d31", 31 * kDay, false}, {"d30", 30 * kDay + 60000000LL, false}, {"d29", 29 * kDay, true}, {"d1", kDay, true}};
    for (const auto& r : rows)
        putRow("agenda_trash", QString::fromLatin1(r.id), QStringLiteral("memo"), QStringLiteral("2024-01-01T00:00:00.000"),
               AgendaDocRepository::timeText(now - r.ago));
    // The repository remembers that it has purged, and an earlier call may already have set that
    // mark. Without the reset the old rows could stay.
    repo().resetPurgeForTests();
    repo().byKind(QStringLiteral("memo"));
    EXPECT_TRUE(repo().purgeStarted());
    // The flag compares with the count as 1 or 0: one row if it stays, none if it was purged.
    for (const auto& r : rows)
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash WHERE id = ?"), {QString::fromLatin1(r.id)}), r.stays)
            << r.id;

    // Forty days old and so well past the limit, but put in after the purge. It survives the next
    // call only because the purge does not run twice.
    putRow("agenda_trash", QStringLiteral("late"), QStringLiteral("memo"), QStringLiteral("2024-01-01T00:00:00.000"),
           AgendaDocRepository::timeText(now - 40 * kDay));
    repo().trashByKind(QStringLiteral("memo"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash WHERE id = 'late'")), 1) << "once per run";
}

TEST_F(AgendaRepository, RemoveAndRestoreChangeBothTablesOrNeither) {
    putRow("agenda_docs", QStringLiteral("x"), QStringLiteral("memo"), QStringLiteral("2024-01-01T00:00:00.000"));
    // Makes sure that both tables exist before triggers are attached to them and before their rows
    // are counted.
    repo().ensureTables();
    sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_doc_delete BEFORE DELETE ON agenda_docs BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // RAISE(ABORT) undoes only the statement that failed. A copy already placed in the trash would
    // stay unless remove holds both steps in one transaction and rolls it back.
    EXPECT_THROW(repo().remove(QStringLiteral("x")), std::exception);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_docs WHERE id = 'x'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash WHERE id = 'x'")), 0) << "no copy left behind";
    sql().exec(QStringLiteral("DROP TRIGGER refuse_doc_delete"));

    repo().remove(QStringLiteral("x"));
    // The same check the other way round: restore has to take the row out of the trash, and when
    // that is refused the document must not be live as well.
    sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_trash_delete BEFORE DELETE ON agenda_trash BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(repo().restore(QStringLiteral("x")), std::exception);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_docs WHERE id = 'x'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_trash WHERE id = 'x'")), 1);
}

TEST_F(AgendaRepository, DocumentWritesAreJournaledAndTheTrashIsNot) {
    const AgendaDoc doc = AgendaDoc::make(QStringLiteral("agenda"), QStringLiteral("Task_Plan"));
    repo().upsert(doc);
    // The journal is looked up by table name and row id. The same query gives "u" after the save
    // and "d" after the removal.
    const QString journal = QStringLiteral("SELECT op FROM sync_changes WHERE tbl = ? AND rid = ?");
    EXPECT_EQ(sql().scalar(journal, {QStringLiteral("agenda_docs"), doc.id}).toString(), QStringLiteral("u"));
    repo().remove(doc.id);
    EXPECT_EQ(sql().scalar(journal, {QStringLiteral("agenda_docs"), doc.id}).toString(), QStringLiteral("d"));
    // The removal also wrote a row to agenda_trash, so this count shows that such a write leaves
    // no journal entry.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sync_changes WHERE tbl = 'agenda_trash'")), 0);
}

// Feeds hand-made rows straight to the conversion, which allows NULLs and texts that the
// repository's own writes would not produce.
TEST_F(AgendaRepository, RowsWithNullsOrABadTimeStillRead) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const struct {
        QVariant title;
        QVariant at;
        bool now;
    } rows[] = {{QVariant(), QStringLiteral("not a time"), true},
                {QStringLiteral("Memo_\x01\x7f\u200e"), QVariant(), true},
                {QStringLiteral("t"), QStringLiteral("2026-12-14T23:04:53.123456"), false}};
    for (const auto& r : rows) {
        // delta_en is left out of the map altogether while delta_ko is present but null; both must
        // read as an empty body.
        QVariantMap row{{"id", "i"}, {"kind", "memo"}, {"title", r.title}, {"delta_ko", QVariant()}, {"updated_at", r.at}};
        const AgendaDoc doc = AgendaDocRepository::_rowToDoc(row);
        EXPECT_EQ(doc.title, r.title.toString());
        EXPECT_TRUE(doc.deltaKo.isEmpty());
        EXPECT_TRUE(doc.deltaEn.isEmpty());
        EXPECT_TRUE(doc.updatedAt.isValid());
        EXPECT_EQ(doc.updatedAt >= before, r.now) << r.at.toString().toStdString();
    }
    // Goes through the database with a tab, a control character and a line break in the title, to
    // show that neither saving nor reading trims or replaces them.
    AgendaDoc odd = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_\t\x01line\nbreak"));
    repo().upsert(odd);
    EXPECT_EQ(repo().byKind(QStringLiteral("memo")).value(0).title, odd.title) << "a title is stored as given";
}

TEST_F(AgendaRepository, TimesHaveMillisecondsAndMicrosecondsOnlyWhenThereAreAny) {
    // Built from local time, as the expected texts have no zone mark, and scaled from milliseconds
    // to microseconds so single microseconds can be added below.
    const qint64 base = QDateTime(QDate(2026, 12, 14), QTime(23, 4, 53, 123)).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(AgendaDocRepository::timeText(base), QStringLiteral("2026-12-14T23:04:53.123"));
    EXPECT_EQ(AgendaDocRepository::timeText(base + 456), QStringLiteral("2026-12-14T23:04:53.123456"));
    // Seven microseconds are padded to three digits, "007". Without the padding the text would
    // read as 123.7 milliseconds and sort wrongly.
    EXPECT_EQ(AgendaDocRepository::timeText(base + 7), QStringLiteral("2026-12-14T23:04:53.123007"));
    EXPECT_EQ(AgendaDocRepository::timeText(base + 876999), QStringLiteral("2026-12-14T23:04:53.999999"));
    // 123000 + 877000 microseconds make a whole second, so the carry reaches the seconds. Nothing
    // remains below the millisecond, and the text goes back to three digits.
    EXPECT_EQ(AgendaDocRepository::timeText(base + 877000), QStringLiteral("2026-12-14T23:04:54.000"));
    EXPECT_EQ(AgendaDocRepository::timeText(base - 123000), QStringLiteral("2026-12-14T23:04:53.000"));
    EXPECT_EQ(AgendaDocRepository::timeText(base - 123001), QStringLiteral("2026-12-14T23:04:52.999999"));
    // One microsecond before 1970 is a negative count. Plain integer division would round -1 /
    // 1000 to 0; the split has to round down, to millisecond -1 with 999 microseconds over.
    const qint64 epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(AgendaDocRepository::timeText(epoch - 1),
              isoTime(QDateTime::fromMSecsSinceEpoch(-1), 3) + QStringLiteral("999"));
}

// A restore writes its documents in one go: they keep the order they came in, newest last, and
// each carries a time of the write that reads back.
TEST_F(AgendaRepository, ManyDocumentsWrittenTogetherKeepTheirOrderAndReadableTimes) {
    QList<AgendaDoc> docs;
    for (int i = 0; i < 300; ++i)
        docs.append(AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("M_%1").arg(i), QStringLiteral("m-%1").arg(i)));
    // Cut down to whole milliseconds, because QDateTime compares at that precision; the upper
    // bound gets some slack for the same reason.
    const qint64 before = nowMicros() / 1000;
    AgendaDocRepository::upsertAll(database().sql(), docs);
    const qint64 after = nowMicros() / 1000 + 1;
    const QList<AgendaDoc> read = repo().byKind(QStringLiteral("minutes"));
    ASSERT_EQ(read.size(), docs.size());
    QStringList want;
    // The last document written has the latest time, so the listing is the batch read backwards.
    for (auto it = docs.crbegin(); it != docs.crend(); ++it) want << it->id;
    EXPECT_EQ(ids(read), want);
    QSet<QString> texts;
    // Reads the stored texts directly: byKind would turn an unreadable time into the current one,
    // and that would pass the range check.
    database().sql().forEach(QStringLiteral("SELECT updated_at FROM agenda_docs"), {}, [&](const SqlCursor& c) {
        const QString text = c.text(0);
        texts.insert(text);
        const QDateTime t = parseIsoTime(text);
        EXPECT_TRUE(t.isValid()) << text.toStdString();
        EXPECT_GE(t.toMSecsSinceEpoch(), before) << text.toStdString();
        EXPECT_LE(t.toMSecsSinceEpoch(), after + 1) << text.toStdString();
    });
    // As many different texts as documents: times are distinct even within one quick batch. Equal
    // ones would leave the order of those rows to chance.
    EXPECT_EQ(texts.size(), docs.size());
}

// Without a session database, making the tables is simply skipped, while reads and writes throw,
// so a lost save is not mistaken for a successful one.
TEST_F(AgendaRepository, WithoutASessionDatabaseOnlyEnsureTablesIsQuiet) {
    setSessionDatabase(nullptr);
    EXPECT_NO_THROW(repo().ensureTables());
    EXPECT_THROW(repo().byKind(QStringLiteral("memo")), std::exception);
    EXPECT_THROW(repo().upsert(AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("m"))), std::exception);
    // The fixture's database is set again before counting; the zero shows that the refused upsert
    // left no row behind.
    setSessionDatabase(db);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM agenda_docs")), 0);
}

} // namespace
} // namespace zelvora::test
