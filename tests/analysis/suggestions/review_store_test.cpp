/*
 * Tests ParagraphSuggestionStore without any UI: accepting, deciding and reverting a suggestion,
 * then reading histories and library-wide lists. A test plants rows with put(), fetches one with
 * row(), hands it to the store and compares three places: the suggestion row, the user note that
 * holds the translation, and the paragraph's history table. The failure test checks that these
 * stay in step when a write throws.
 */
#include "review_fixture.h"
#include <gtest/gtest.h>

using namespace zelvora;
using test::ReviewFixture;

namespace {

class ReviewStore : public ReviewFixture {
  protected:
    // The book is left outside every folder. That is enough for calls on a single paragraph; the
    // test of the lists builds its own folder tree.
    void SetUp() override {
        ReviewFixture::SetUp();
        book = addBook(QStringLiteral("A"), QStringLiteral("가"), QStringLiteral("A"));
        p1 = addParagraph(book, 0, QStringLiteral("e1"), QStringLiteral("k1"));
        p2 = addParagraph(book, 1, QStringLiteral("e2"), QStringLiteral("k2"));
    }
    qint64 book = 0, p1 = 0, p2 = 0;
};

} // namespace

TEST_F(ReviewStore, AcceptingStoresTheTrimmedTextAsTranslationWritesHistoryAndDecides) {
    put(QStringLiteral("s1"), p1, QStringLiteral("  새 번역  "), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("k1"));
    // The text to store is passed apart from the row, so a caller may hand in an edited version.
    // The next argument is the translation being replaced, and it becomes old_value in the
    // history.
    ParagraphSuggestionStore::accept(*db, p1, row(p1, QStringLiteral("s1")), QStringLiteral("  새 번역  "),
                                     QStringLiteral("k1"), QStringLiteral("accepted"),
                                     QStringLiteral("좋음"));

    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("새 번역"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    // Trimming affects the stored translation and the history; the suggestion keeps its text as it
    // was sent, spaces included.
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("  새 번역  "));
    EXPECT_EQ(col(QStringLiteral("s1"), "note"), QStringLiteral("좋음"));
    // The decider is the local author set by the fixture, not "u1", who wrote the suggestion.
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_by"), QStringLiteral("me1"));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_name"), QStringLiteral("Mina"));
    EXPECT_FALSE(col(QStringLiteral("s1"), "decided_at").isEmpty());

    const QList<QVariantMap> h = histories(p1);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].value("field_name").toString(), QStringLiteral("userNote"));
    EXPECT_EQ(h[0].value("old_value").toString(), QStringLiteral("k1"));
    EXPECT_EQ(h[0].value("new_value").toString(), QStringLiteral("새 번역"));
    // The history note joins the status, the suggestion's author and the decision note, with the
    // dot placed before the note.
    EXPECT_EQ(h[0].value("note").toString(), QStringLiteral("TRK01 accepted \u2190 Ann \u00B7 좋음"));
}

TEST_F(ReviewStore, AcceptingWithoutANoteEndsTheHistoryWithTheAuthorAndEmptiesTheRowNote) {
    // The row starts with a note of its own, so the check below can tell an emptied note from one
    // that was never there.
    put(QStringLiteral("s1"), p1, QStringLiteral("t"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("k1"), QStringLiteral("u1"),
        QStringLiteral("Ann"), QStringLiteral("why\n\u27E6R\u27E7[]"));
    // The accepted text "edited" differs from the suggested "t": the translation takes the first
    // and the row keeps the second.
    ParagraphSuggestionStore::accept(*db, p1, row(p1, QStringLiteral("s1")), QStringLiteral("edited"),
                                     QStringLiteral("k1"), QStringLiteral("merged"), QString());
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("edited"));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("t"));
    EXPECT_EQ(col(QStringLiteral("s1"), "note"), QString());
    // value(0) yields an empty map if no history was written, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(histories(p1).value(0).value("note").toString(), QStringLiteral("TRK01 merged \u2190 Ann"));
}

TEST_F(ReviewStore, KeepingAndRejectingChangeOnlyTheRow) {
    // A translation is set beforehand, so that an unwanted overwrite by either decision would
    // show.
    ParagraphExtrasService::instance().setUserNote(p1, QStringLiteral("mine"));
    put(QStringLiteral("s1"), p1, QStringLiteral("a"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    put(QStringLiteral("s2"), p1, QStringLiteral("b"), QStringLiteral("open"),
        QStringLiteral("2025-01-02T00:00:00Z"));
    // decide() takes no paragraph id and no text. It sets status and note on the row, and leaves
    // the translation and the history as they were.
    ParagraphSuggestionStore::decide(*db, row(p1, QStringLiteral("s1")), QStringLiteral("kept"),
                                     QStringLiteral("later"));
    ParagraphSuggestionStore::decide(*db, row(p1, QStringLiteral("s2")), QStringLiteral("rejected"),
                                     QString());
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("kept"));
    EXPECT_EQ(col(QStringLiteral("s1"), "note"), QStringLiteral("later"));
    EXPECT_EQ(col(QStringLiteral("s2"), "status"), QStringLiteral("rejected"));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("mine"));
    EXPECT_TRUE(histories(p1).isEmpty());
}

// s1 has a base with spaces around it and s2 a base of spaces only, which separates a base that
// needs trimming from one that is blank.
TEST_F(ReviewStore, RevertingPutsTheBaseBackAndKeepsTheNote) {
    ParagraphExtrasService::instance().setUserNote(p1, QStringLiteral("accepted text"));
    put(QStringLiteral("s1"), p1, QStringLiteral("accepted text"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("  old  "), QStringLiteral("u1"),
        QStringLiteral("Ann"), QStringLiteral("kept note"));
    put(QStringLiteral("s2"), p1, QStringLiteral("x"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-02T00:00:00Z"), QStringLiteral("  "));

    // A blank base has nothing to go back to.
    ParagraphSuggestionStore::revert(*db, p1, row(p1, QStringLiteral("s2")), QStringLiteral("accepted text"));
    // The blank case runs first, so the empty history here proves that the call wrote nothing, and
    // the single entry counted further down must come from s1.
    EXPECT_EQ(col(QStringLiteral("s2"), "status"), QStringLiteral("accepted"));
    EXPECT_TRUE(histories(p1).isEmpty());

    ParagraphSuggestionStore::revert(*db, p1, row(p1, QStringLiteral("s1")), QStringLiteral("accepted text"));
    // The base "  old  " comes back trimmed as "old".
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("old"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("reverted"));
    // The row's note survives a revert, unlike an accept without a note, which empties it. The
    // history entry names the author but does not repeat the note.
    EXPECT_EQ(col(QStringLiteral("s1"), "note"), QStringLiteral("kept note"));
    const QList<QVariantMap> h = histories(p1);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].value("old_value").toString(), QStringLiteral("accepted text"));
    EXPECT_EQ(h[0].value("new_value").toString(), QStringLiteral("old"));
    EXPECT_EQ(h[0].value("note").toString(), QStringLiteral("SUGM02 reverted \u2190 Ann"));
}

TEST_F(ReviewStore, AFailingTranslationWriteLeavesTheRowOpen) {
    put(QStringLiteral("s1"), p1, QStringLiteral("t"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    // Fetched outside the throwing expression, so a failure to read the row is not mistaken for
    // the expected one.
    const ParagraphSuggestion r = row(p1, QStringLiteral("s1"));
    // The trigger aborts inserts into para_extras, the write that stores the translation, so
    // accept() fails at that step.
    sql().exec(QStringLiteral(
        "CREATE TRIGGER no_notes BEFORE INSERT ON para_extras BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_ANY_THROW(ParagraphSuggestionStore::accept(*db, p1, r, QStringLiteral("t"), QStringLiteral("k1"),
                                                      QStringLiteral("accepted"), QString()));
    // If the row were already decided here, the suggestion would be closed although its text never
    // reached the translation.
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_TRUE(histories(p1).isEmpty());
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QString());
}

TEST_F(ReviewStore, HistoryIsNewestFirstFilteredAndEmptyWithoutAUid) {
    put(QStringLiteral("a"), p1, QStringLiteral("old"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    put(QStringLiteral("b"), p1, QStringLiteral("new"), QStringLiteral("open"),
        QStringLiteral("2025-02-01T00:00:00Z"));
    put(QStringLiteral("c"), p1, QStringLiteral("hidden"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    QStringList ids;
    for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionHistoryFor(*db, p1))
        ids << s.id;
    // The rows were put in from oldest to newest, so this order comes from created_at and not from
    // insertion.
    EXPECT_EQ(ids, (QStringList{"c", "b", "a"}));

    setSuggestionTextFilter([](const QString& t) { return t != u"hidden"; });
    ids.clear();
    for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionHistoryFor(*db, p1))
        ids << s.id;
    // The filter takes "c" out of the history while "a" stays, since a decided status is no reason
    // to leave it out.
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
    ids.clear();
    for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionsFor(*db, p1))
        ids << s.id;
    // suggestionsFor applies the same filter and also drops the accepted "a", which leaves the
    // open "b".
    EXPECT_EQ(ids, (QStringList{"b"}));

    // Removes the link between p2 and its uid. The row put in next still carries that uid, yet the
    // history is empty, because the paragraph can no longer be led to it.
    sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE local = ?"), {QString::number(p2)});
    put(QStringLiteral("d"), p2, QStringLiteral("x"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    EXPECT_TRUE(ParagraphSuggestionStore::suggestionHistoryFor(*db, p2).isEmpty());
}

TEST_F(ReviewStore, ListsCoverOnlyTheLiveLibraryInTitleOrder) {
    // The titles 가, 나, 다 sort in that order, which puts the fixture's book first, then this one,
    // then the trashed one.
    const qint64 other = addBook(QStringLiteral("B"), QStringLiteral("나"), QStringLiteral("B"));
    const qint64 q1 = addParagraph(other, 0, QStringLiteral("oe"), QStringLiteral("ok"));
    const qint64 trashed = addBook(QStringLiteral("T"), QStringLiteral("다"), QStringLiteral("T"));
    const qint64 t1 = addParagraph(trashed, 0, QStringLiteral("te"), QStringLiteral("tk"));
    addFolder(QStringLiteral("root"), QString());
    addFolder(QStringLiteral("lib"), QStringLiteral("root"));
    addFolder(QStringLiteral("sub"), QStringLiteral("lib"));
    addFolder(QStringLiteral("library-trash"), QStringLiteral("root"));
    // The trashed book sits one level below the trash folder, so leaving out direct children of
    // the trash alone would not be enough. In the same way "sub" shows that nested live folders
    // count.
    addFolder(QStringLiteral("in-trash"), QStringLiteral("library-trash"));
    place(other, QStringLiteral("sub"));
    // Linked after the other book, so link order cannot account for the title order expected
    // below.
    place(book, QStringLiteral("lib"));
    place(trashed, QStringLiteral("in-trash"));

    put(QStringLiteral("a1"), p1, QStringLiteral("first"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("base"), QStringLiteral("u1"),
        QStringLiteral("Ann"));
    put(QStringLiteral("a2"), p1, QStringLiteral("second"), QStringLiteral("open"),
        QStringLiteral("2025-01-03T00:00:00Z"), QStringLiteral("base"), QStringLiteral("u2"),
        QStringLiteral("Bo"));
    put(QStringLiteral("a3"), p1, QStringLiteral("done"), QStringLiteral("rejected"),
        QStringLiteral("2025-01-02T00:00:00Z"));
    put(QStringLiteral("b1"), p2, QStringLiteral("only done"), QStringLiteral("kept"),
        QStringLiteral("2025-01-05T00:00:00Z"), QStringLiteral("base"), QStringLiteral("me1"),
        QStringLiteral(""));
    put(QStringLiteral("c1"), q1, QStringLiteral("other book"), QStringLiteral("open"),
        QStringLiteral("2025-01-04T00:00:00Z"));
    put(QStringLiteral("t"), t1, QStringLiteral("in the trash"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-04T00:00:00Z"));

    const QList<SuggestionParaRow> rows = ParagraphSuggestionStore::suggestionParaList(*db);
    // Five of the six rows belong to live books and they fall on three paragraphs: p1, p2 and q1.
    // The paragraph t1 is left out although it has an accepted row.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].pid, p1);
    EXPECT_EQ(rows[1].pid, p2);
    EXPECT_EQ(rows[2].pid, q1);
    // p1 has a1 and a2 open and a3 rejected, hence 2 and 1.
    EXPECT_EQ(rows[0].nopen, 2);
    EXPECT_EQ(rows[0].ndone, 1);
    // The last fields describe the newest row, a2 of January 3rd, and not a3, which was put in
    // later but is dated the 2nd.
    EXPECT_EQ(rows[0].at, QStringLiteral("2025-01-03T00:00:00Z"));
    EXPECT_EQ(rows[0].lastText, QStringLiteral("second"));
    EXPECT_EQ(rows[0].lastStatus, QStringLiteral("open"));
    EXPECT_EQ(rows[0].lastAuthor, QStringLiteral("u2"));
    EXPECT_EQ(rows[0].lastWho, QStringLiteral("Bo"));
    EXPECT_EQ(rows[0].bko, QStringLiteral("가"));
    EXPECT_EQ(rows[0].ko, QStringLiteral("k1"));
    EXPECT_EQ(rows[1].nopen, 0);
    // A kept suggestion counts as done, so p2 is listed without an open row.
    EXPECT_EQ(rows[1].ndone, 1);

    const QList<OpenSuggestionRow> open = ParagraphSuggestionStore::openSuggestionList(*db);
    // p2 drops out here because it has nothing open.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].pid, p1);
    EXPECT_EQ(open[0].n, 2);
    EXPECT_EQ(open[0].sug, QStringLiteral("second"));
    // The names of the open rows are joined with a comma, while sug holds the newest open text
    // alone.
    EXPECT_EQ(open[0].who, QStringLiteral("Ann,Bo"));
    EXPECT_EQ(open[1].pid, q1);

    // p1 counts through a3 and p2 through b1. q1 has just an open row, and t1 is decided but lies
    // in the trash.
    EXPECT_EQ(ParagraphSuggestionStore::decidedParaIds(*db), (QSet<qint64>{p1, p2}));

    // The filter tests the newest text of the paragraph list and each decided row's text.
    setSuggestionTextFilter([](const QString& t) { return t != u"second" && t != u"done"; });
    QList<qint64> pids;
    for (const SuggestionParaRow& r : ParagraphSuggestionStore::suggestionParaList(*db))
        pids << r.pid;
    // p1 disappears whole, because its newest text "second" is refused, even though "first" would
    // pass.
    EXPECT_EQ(pids, (QList<qint64>{p2, q1}));
    // The open list goes from two rows to one under the same filter.
    EXPECT_EQ(ParagraphSuggestionStore::openSuggestionList(*db).size(), 1);
    // p1's sole decided row has the text "done", so refusing it takes p1 out of the set and leaves
    // p2.
    EXPECT_EQ(ParagraphSuggestionStore::decidedParaIds(*db), (QSet<qint64>{p2}));
}
