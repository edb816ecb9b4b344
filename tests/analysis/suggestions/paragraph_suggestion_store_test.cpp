/*
 * Tests how suggestions for a paragraph are added, merged, decided and read back for the reader. A
 * suggestion normally becomes a row under a sid derived from paragraph, author and text; an
 * evolving one instead updates the live analysis revision of its paragraph, archives the old state
 * and remembers the incoming sid. What marks an analysis revision is a block inside the note, so
 * many cases turn on whether the note has one. The reader tests write rows directly and check the
 * summary computed per book, including the effect of the global text filter.
 */
#include "services/analysis/paragraph_suggestion_store.h"
#include "suggestion_fixture.h"
#include "util/state_error.h"

#include <QTest>
#include <QHash>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace zelvora;
using test::SuggestionDb;

namespace {

// Separates the human part of a note from the JSON list of items after it. A note with this mark
// counts as an analysis note, one without it as plain.
const QString kSep = QStringLiteral("\n\u27E6R\u27E7");

class Store : public SuggestionDb {
  protected:
    // Paragraph, author and book are fixed by default, so unless the options carry a sid, the text
    // alone decides whether two calls mean the same row.
    bool add(const QString& text, SuggestionOptions o = {}, const QString& base = QStringLiteral("base"),
             const QString& paraUid = QStringLiteral("p11")) {
        return KqzBridge::addSuggestion(*db, QStringLiteral("u1"), QStringLiteral("Ann"), base, QStringLiteral("bA"),
                                        text, paraUid, o);
    }
    // A row written as it stands, for the read tests.
    void put(const QString& sid, const QString& uid, const QString& text, const QString& status,
             const QString& createdAt, const QString& note = {}) {
        // Bypasses addSuggestion, so no sid is derived, no duplicate is merged and any status or
        // time can be set. Columns not named here take the table's defaults.
        sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, status, created_at, note) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {sid, uid, text, status, createdAt, note});
    }
    static SuggestionOptions withNote(const QString& note) {
        SuggestionOptions o;
        o.note = note;
        return o;
    }
};

} // namespace

TEST_F(Store, AddingTheSameTextTwiceKeepsOneRowAndOnlyARicherNote) {
    const QString sid = KqzBridge::sidOf(QStringLiteral("p11"), QStringLiteral("u1"), QStringLiteral("new"));
    EXPECT_EQ(sid, QStringLiteral("s") + KqzBridge::hashOf(QStringLiteral("p11|u1|new")));

    EXPECT_TRUE(add(QStringLiteral("new"), withNote(QStringLiteral("plain"))));
    // The result tells whether a suggestion was added or a revision changed, not whether anything
    // was written: the calls below return false even when they replace the note.
    EXPECT_FALSE(add(QStringLiteral("new"), withNote(QStringLiteral("other plain"))));
    EXPECT_EQ(col(sid, "note"), QStringLiteral("plain"));

    const QString rich = QStringLiteral("why") + kSep + QStringLiteral("[]");
    // A note with a block replaces a plain one, but a plain one never replaces a note with a
    // block. "other plain" is dropped, "why" with its block is taken, "plain again" is dropped.
    EXPECT_FALSE(add(QStringLiteral("new"), withNote(rich)));
    EXPECT_EQ(col(sid, "note"), rich);
    EXPECT_FALSE(add(QStringLiteral("new"), withNote(QStringLiteral("plain again"))));
    EXPECT_EQ(col(sid, "note"), rich);
    EXPECT_EQ(count(), 1);

    // An empty stored note takes any note.
    EXPECT_TRUE(add(QStringLiteral("bare")));
    const QString bare = KqzBridge::sidOf(QStringLiteral("p11"), QStringLiteral("u1"), QStringLiteral("bare"));
    EXPECT_FALSE(add(QStringLiteral("bare"), withNote(QString())));
    EXPECT_EQ(col(bare, "note"), QString());
    EXPECT_FALSE(add(QStringLiteral("bare"), withNote(QStringLiteral("later"))));
    EXPECT_EQ(col(bare, "note"), QStringLiteral("later"));
}

TEST_F(Store, AddingStoresDefaultsAndAppendsTheRationale) {
    SuggestionOptions o = withNote(QStringLiteral("note"));
    // An empty status is stored as open, and the empty author name passed below is stored as the
    // author id.
    o.status = QString();
    // The ordered JSON type keeps "type" before "a" as written; the default type would sort the
    // keys and change the expected note text.
    o.rationale = nlohmann::ordered_json::array({{{"type", "term"}, {"a", 1}}});
    // A given sid and time are stored as they stand instead of being derived.
    o.sid = QStringLiteral("given");
    o.at = QStringLiteral("2024-01-02T03:04:05.000000Z");
    EXPECT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u2"), QString(), QStringLiteral("b"), QString(),
                                         QStringLiteral("t"), QStringLiteral("p12"), o));
    EXPECT_EQ(col("given", "status"), QStringLiteral("open"));
    EXPECT_EQ(col("given", "author_name"), QStringLiteral("u2"));
    EXPECT_EQ(col("given", "created_at"), QStringLiteral("2024-01-02T03:04:05.000000Z"));
    EXPECT_EQ(col("given", "note"), QStringLiteral("note") + kSep + QStringLiteral(R"([{"type":"term","a":1}])"));

    // A note that already has a block gets no second one.
    o.sid = QStringLiteral("second");
    // The options still carry the rationale from above, so only the block already in the note
    // keeps a second one from being appended.
    o.note = QStringLiteral("n") + kSep + QStringLiteral("[1]");
    EXPECT_TRUE(add(QStringLiteral("t2"), o));
    EXPECT_EQ(col("second", "note"), QStringLiteral("n") + kSep + QStringLiteral("[1]"));
}

TEST_F(Store, EvolvingAnIdenticalRevisionOnlyRecordsTheImport) {
    const QString items = QStringLiteral("old") + kSep + QStringLiteral("[{\"k\":1}]");
    // The stored revision needs a block in its note, otherwise the evolving suggestion would not
    // find it.
    SuggestionOptions live = withNote(items);
    live.sid = QStringLiteral("live");
    ASSERT_TRUE(add(QStringLiteral("text"), live));

    SuggestionOptions in = withNote(QStringLiteral("incoming") + kSep + QStringLiteral("[]"));
    // With evolve set, the suggestion is merged into the paragraph's live revision, here the row
    // 'live', instead of getting a row of its own.
    in.evolve = true;
    in.sid = QStringLiteral("in1");
    // The text equals the live one, so the row stays untouched, even its note, and only the pair
    // in1 and live is written to rev_imported.
    EXPECT_FALSE(add(QStringLiteral("text"), in));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(col("live", "note"), items);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT into_sid FROM rev_imported WHERE sid = 'in1'")).toString(),
              QStringLiteral("live"));

    // Delivered again, even with another text, it is refused at once.
    EXPECT_FALSE(add(QStringLiteral("changed"), in));
    // The refusal rests on the recorded sid 'in1', not on the text. Without that record, "changed"
    // would have overwritten the live row.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(col("live", "text"), QStringLiteral("text"));
}

TEST_F(Store, EvolvingAgainstAnAcceptedRevisionArchivesItAndReopens) {
    // The spaces around "human" check that the human part is trimmed before the archive label is
    // added to it.
    SuggestionOptions live = withNote(QStringLiteral("  human  ") + kSep + QStringLiteral("[{\"k\":1}]"));
    live.sid = QStringLiteral("live");
    live.status = QStringLiteral("accepted");
    live.decidedBy = QStringLiteral("u9");
    live.decidedName = QStringLiteral("Bo");
    live.decidedAt = QStringLiteral("2024-02-02T00:00:00.000000Z");
    live.at = QStringLiteral("2024-01-01T00:00:00.000000Z");
    ASSERT_TRUE(add(QStringLiteral("old text"), live, QStringLiteral("old base")));

    const QString incoming = QStringLiteral("rev") + kSep + QStringLiteral("[{\"k\":2}]");
    SuggestionOptions in = withNote(incoming);
    in.evolve = true;
    in.sid = QStringLiteral("in2");
    // The result is true although no row 'in2' appears: the new text went into 'live', and the
    // second row is the archived copy.
    EXPECT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u3"), QString(), QStringLiteral("new base"),
                                         QStringLiteral("bA"), QStringLiteral("new text"), QStringLiteral("p11"), in));
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_suggestions WHERE sid = 'in2'")));

    const auto kept = sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status = 'kept'"));
    ASSERT_TRUE(kept);
    // The copy gets a sid that starts with the old one plus "v", since 'live' itself stays in use.
    EXPECT_TRUE(kept->value("sid").toString().startsWith(QStringLiteral("livev")));
    EXPECT_EQ(kept->value("text").toString(), QStringLiteral("old text"));
    EXPECT_EQ(kept->value("base").toString(), QStringLiteral("old base"));
    // Decision and times move to the copy unchanged, so the archive still shows who accepted the
    // old text and when.
    EXPECT_EQ(kept->value("decided_by").toString(), QStringLiteral("u9"));
    EXPECT_EQ(kept->value("decided_at").toString(), QStringLiteral("2024-02-02T00:00:00.000000Z"));
    EXPECT_EQ(kept->value("created_at").toString(), QStringLiteral("2024-01-01T00:00:00.000000Z"));
    // The label goes between the human part and the block, so the item list after the separator
    // stays readable as before.
    EXPECT_EQ(kept->value("note").toString(),
              QStringLiteral("human · 이전 판(수락본 · 개정안 들여오기 전)") + kSep + QStringLiteral("[{\"k\":1}]"));

    // The live row keeps its sid and creation time but takes text, base, author and note from the
    // incoming suggestion. It is open again, so the old decision must be cleared.
    EXPECT_EQ(col("live", "status"), QStringLiteral("open"));
    EXPECT_EQ(col("live", "text"), QStringLiteral("new text"));
    EXPECT_EQ(col("live", "base"), QStringLiteral("new base"));
    EXPECT_EQ(col("live", "author"), QStringLiteral("u3"));
    EXPECT_EQ(col("live", "author_name"), QStringLiteral("u3"));
    EXPECT_EQ(col("live", "note"), incoming);
    EXPECT_EQ(col("live", "created_at"), QStringLiteral("2024-01-01T00:00:00.000000Z"));
    for (const char* c : {"decided_by", "decided_name", "decided_at"})
        EXPECT_EQ(col("live", c), QString()) << c;
    // The record points to the row that took the text, as no row carries the incoming sid.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT into_sid FROM rev_imported WHERE sid = 'in2'")).toString(),
              QStringLiteral("live"));
}

TEST_F(Store, EvolvingAnOpenRevisionWithoutDecisionTimeLabelsItAsWaiting) {
    // This first row has no block, so the evolving suggestion must pass it over even though it is
    // open and belongs to the same paragraph.
    SuggestionOptions live = withNote(QStringLiteral("plain human note"));
    live.sid = QStringLiteral("plain");
    ASSERT_TRUE(add(QStringLiteral("t0"), live));
    live.note = QStringLiteral("h") + kSep + QStringLiteral("[]");
    live.sid = QStringLiteral("live");
    live.at = QStringLiteral("2024-03-03T00:00:00.000000Z");
    ASSERT_TRUE(add(QStringLiteral("t1"), live));

    SuggestionOptions in = withNote(QStringLiteral("r") + kSep + QStringLiteral("[]"));
    in.evolve = true;
    EXPECT_TRUE(add(QStringLiteral("t2"), in));
    const auto kept = sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status = 'kept'"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->value("sid").toString().startsWith(QStringLiteral("livev")));
    // The label differs from the accepted case, because this revision was still waiting for a
    // decision.
    EXPECT_EQ(kept->value("note").toString(),
              QStringLiteral("h · 이전 판(대기본 · 개정안 들여오기 전)") + kSep + QStringLiteral("[]"));
    // An open revision has no decision time, so the archived copy takes the creation time in its
    // place.
    EXPECT_EQ(kept->value("decided_at").toString(), QStringLiteral("2024-03-03T00:00:00.000000Z"));
    EXPECT_EQ(col("plain", "text"), QStringLiteral("t0"));
}

TEST_F(Store, AnEvolvingSuggestionWithoutALiveRevisionIsInserted) {
    SuggestionOptions kept = withNote(QStringLiteral("h") + kSep + QStringLiteral("[]"));
    // A rejected revision is not live even with a block in its note. The incoming one therefore
    // gets its own row under its own sid, and nothing is archived.
    kept.status = QStringLiteral("rejected");
    kept.sid = QStringLiteral("rejected");
    ASSERT_TRUE(add(QStringLiteral("t0"), kept));
    SuggestionOptions in = withNote(QStringLiteral("r") + kSep + QStringLiteral("[]"));
    in.evolve = true;
    in.sid = QStringLiteral("fresh");
    EXPECT_TRUE(add(QStringLiteral("t1"), in));
    EXPECT_EQ(col("fresh", "status"), QStringLiteral("open"));
    EXPECT_EQ(count(), 2);
}

TEST_F(Store, ProposeEditWithoutIdentityIsMeAndMakesTheParagraphUid) {
    // Only the book gets a uid here; proposeEdit has to create the one for the paragraph itself.
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("1"), QStringLiteral("bA"));
    EXPECT_TRUE(KqzBridge::proposeEdit(*db, 11, QStringLiteral("better"), QStringLiteral("k1")));
    // Paragraph uid, author and text are the same as before, so the derived sid is too and no
    // second row is written.
    EXPECT_FALSE(KqzBridge::proposeEdit(*db, 11, QStringLiteral("better"), QStringLiteral("k1")));
    const auto uid = KqzBridge::uidOf(*db, QStringLiteral("para"), 11);
    ASSERT_TRUE(uid);
    EXPECT_TRUE(uid->startsWith(u'p'));
    const auto r = sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("uid").toString(), *uid);
    EXPECT_EQ(r->value("book_uid").toString(), QStringLiteral("bA"));
    EXPECT_EQ(r->value("author").toString(), QStringLiteral("me"));
    EXPECT_EQ(r->value("author_name").toString(), QStringLiteral("me"));
    EXPECT_EQ(r->value("status").toString(), QStringLiteral("open"));
    EXPECT_EQ(count(), 1);

    // A book without a uid leaves the book uid empty.
    EXPECT_TRUE(KqzBridge::proposeEdit(*db, 21, QStringLiteral("x"), QStringLiteral("l1")));
    // Unlike recordDirect, which writes nothing when the book has no uid, a proposal is stored
    // with an empty book uid.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT book_uid FROM kqz_suggestions WHERE text = 'x'")).toString(),
              QString());
}

TEST_F(Store, DecidingTakesTheIdentityOrLeavesItEmpty) {
    put(QStringLiteral("s1"), QStringLiteral("p11"), QStringLiteral("t"), QStringLiteral("open"), QStringLiteral("1"));
    // Without an identity the decider stays empty. This differs from proposing and recording,
    // which write "me".
    KqzBridge::decideSuggestion(*db, QStringLiteral("s1"), QStringLiteral("rejected"), QStringLiteral("no"));
    EXPECT_EQ(col("s1", "status"), QStringLiteral("rejected"));
    EXPECT_EQ(col("s1", "decided_by"), QString());
    EXPECT_EQ(col("s1", "decided_name"), QString());
    EXPECT_TRUE(col("s1", "decided_at").endsWith(u'Z'));
    EXPECT_EQ(col("s1", "note"), QStringLiteral("no"));

    KqzBridge::setMeta(*db, QStringLiteral("author"), QStringLiteral("u1"));
    // The row is already rejected, yet it can be decided again. The new decision replaces the old
    // one completely, so the empty note also wipes out "no".
    KqzBridge::decideSuggestion(*db, QStringLiteral("s1"), QStringLiteral("accepted"), QString());
    EXPECT_EQ(col("s1", "decided_by"), QStringLiteral("u1"));
    EXPECT_EQ(col("s1", "decided_name"), QStringLiteral("u1"));
    EXPECT_EQ(col("s1", "note"), QString());
    KqzBridge::setMeta(*db, QStringLiteral("author_name"), QStringLiteral("Ann"));
    // The name is read at the time of the decision, so the same author is now stored as "Ann"
    // instead of "u1".
    KqzBridge::decideSuggestion(*db, QStringLiteral("s1"), QStringLiteral("kept"), QString());
    EXPECT_EQ(col("s1", "decided_name"), QStringLiteral("Ann"));
}

// --- the reader's state -------------------------------------------------------------------------------

class ReaderState : public Store {
  protected:
    // The base set-up comes first, because the uids and rows below are written to the database it
    // prepares.
    void SetUp() override {
        Store::SetUp();
        for (qint64 p : {11, 12, 13, 21})
            giveUids(p);
        const QString mark = QStringLiteral("h") + kSep + QStringLiteral("[]");
        // Paragraph 11 gets two open rows and a decided one dated between them, so the newest open
        // text must be found by date and status together.
        put("o1", "p11", "open old", "open", "2024-01-01");
        put("o2", "p11", "open new", "open", "2024-01-03");
        put("d1", "p11", "done", "accepted", "2024-01-02");
        put("d2", "p12", "refused", "rejected", "2024-01-01");
        put("x1", "p21", "other book", "open", "2024-01-01");
        put("x2", "p21", "other book done", "accepted", "2024-01-01");
        // No paragraph has the uid p99, so this open row must not show up in any count.
        put("gone", "p99", "no paragraph", "open", "2024-01-01");
        // Analysis rows: paragraph 12 has an open one between others, 13 only decided ones.
        put("a1", "p12", "r1", "accepted", "2024-02-01", mark);
        // Two open analysis rows, a2 and a3, lie between an older and a newer decided one, so
        // neither the first nor the last row by date is a right answer.
        put("a2", "p12", "r2", "open", "2024-02-02", mark);
        put("a3", "p12", "r3", "open", "2024-02-03", mark);
        put("a4", "p12", "r4", "rejected", "2024-02-04", mark);
        put("b1", "p13", "q1", "accepted", "2024-02-01", mark);
        put("b2", "p13", "q2", "rejected", "2024-02-02", mark);
        put("b3", "p13", "q3", "kept", "2024-02-03", mark);
        // The newest row of paragraph 13 has no block in its note, so it must not be picked as the
        // analysis row.
        put("b4", "p13", "plain", "reverted", "2024-02-04", QStringLiteral("no items"));
    }
    // Takes plain literals to keep the rows above short. It hides the base version of the same
    // name, so the call inside has to name Store.
    void put(const char* sid, const char* uid, const char* text, const char* status, const char* at,
             const QString& note = {}) {
        Store::put(QString::fromUtf8(sid), QString::fromUtf8(uid), QString::fromUtf8(text), QString::fromUtf8(status),
                   QString::fromUtf8(at), note);
    }
};

TEST_F(ReaderState, CountsLatestDecidedAndAnalysisRowsOfTheBook) {
    const ReaderSuggestionState s = ParagraphSuggestionStore::readerStateForBook(*db, 1);
    // Paragraph 12 counts a2 and a3. Paragraph 13 has no open row and is missing from the map
    // instead of standing there with 0.
    EXPECT_EQ(s.openCounts, (QHash<qint64, int>{{11, 2}, {12, 2}}));
    EXPECT_EQ(s.latestOpen, (QHash<qint64, QString>{{11, QStringLiteral("open new")}, {12, QStringLiteral("r3")}}));
    // One decided row is enough: 11 is in through d1 although it also has open suggestions.
    EXPECT_EQ(s.decided, (QSet<qint64>{11, 12, 13}));

    ASSERT_EQ(s.analysisRows.size(), 2);
    // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the test.
    const ParagraphSuggestion& twelve = s.analysisRows.value(12);
    // The analysis row is a2, the earlier of the two open ones, while latestOpen above gives r3
    // from a3. The two results follow different orders.
    EXPECT_EQ(twelve.id, QStringLiteral("a2"));
    EXPECT_EQ(twelve.paragraphId, 12);
    EXPECT_EQ(twelve.status, QStringLiteral("open"));
    EXPECT_EQ(twelve.textAfter, QStringLiteral("r2"));
    EXPECT_EQ(twelve.paraUid, QStringLiteral("p12"));
    EXPECT_TRUE(twelve.note.contains(u'\u27E6'));
    // No open one: the newest that is not kept.
    EXPECT_EQ(s.analysisRows.value(13).id, QStringLiteral("b2"));

    // The second book sees only the rows of paragraph 21: x1 is counted as open and x2 makes it
    // decided.
    const ReaderSuggestionState other = ParagraphSuggestionStore::readerStateForBook(*db, 2);
    EXPECT_EQ(other.openCounts, (QHash<qint64, int>{{21, 1}}));
    EXPECT_EQ(other.decided, (QSet<qint64>{21}));
    EXPECT_TRUE(other.analysisRows.isEmpty());
}

TEST_F(ReaderState, TheFilterDropsRowsByText) {
    // The newest open text fails: the newest one that passes wins.
    setSuggestionTextFilter([](const QString& t) { return t != QStringLiteral("open new") && t != u"refused"; });
    // Without o2 the count for paragraph 11 drops from 2 to 1, and o1 supplies the latest text.
    const ReaderSuggestionState s = ParagraphSuggestionStore::readerStateForBook(*db, 1);
    EXPECT_EQ(s.latestOpen.value(11), QStringLiteral("open old"));
    EXPECT_EQ(s.openCounts.value(11), 1);
    // The filter also drops d2 with the text "refused", but paragraph 12 stays decided through a1
    // and a4.
    EXPECT_EQ(s.decided, (QSet<qint64>{11, 12, 13}));

    // A filter that refuses every text empties the summary but deletes nothing, as the final row
    // count shows.
    setSuggestionTextFilter([](const QString&) { return false; });
    const ReaderSuggestionState none = ParagraphSuggestionStore::readerStateForBook(*db, 1);
    EXPECT_TRUE(none.openCounts.isEmpty());
    EXPECT_TRUE(none.latestOpen.isEmpty());
    EXPECT_TRUE(none.decided.isEmpty());
    EXPECT_GT(count(), 0);
}

TEST(ReaderStateSession, ReadsTheSessionDatabaseAndInstallsItsTables) {
    // Nothing installs the bridge tables here before the read, so the read through the session
    // database has to create them itself.
    auto db = std::make_shared<AppDatabase>(Database::openInMemory());
    setSessionDatabase(db);
    const ReaderSuggestionState s = ParagraphSuggestionStore::instance().readerStateForBook(1);
    EXPECT_TRUE(s.openCounts.isEmpty());
    EXPECT_TRUE(db->sql().tableExists(QStringLiteral("kqz_suggestions")));

    db->close();
    // A closed session database raises an error; an empty result would look like a book without
    // suggestions.
    EXPECT_THROW(ParagraphSuggestionStore::instance().readerStateForBook(1), StateError);
}
