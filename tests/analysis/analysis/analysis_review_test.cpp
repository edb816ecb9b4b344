/*
 * Checks the life of an analysis proposal: which row a paragraph shows, how its note is taken
 * apart, and what deciding, saving and proposing write to the tables. Most tests insert a row,
 * fetch it through shownAnalysisRows() as a value and hand that to AnalysisReview, then read the
 * columns back with SQL. Because the fetched row is a copy, it has to be fetched again after a
 * save. Saving keeps the earlier text in a row of its own with the status "kept", which the review
 * never shows as a proposal.
 */
#include "analysis_fixture.h"

#include "services/analysis/analysis_review.h"
#include "util/json_text.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Review = AnalysisFixture;

// A note has a human part, the mark between U+27E6 and U+27E7, and a JSON array. This array mixes
// a numeric type, a type given as text and a bare 7, so one note covers the tolerant paths of the
// parser.
const QString kNote = QStringLiteral("검토 요약 [QRV Intelligence · opus] ·\n\u27E6R\u27E7"
                                     "[{\"type\":1,\"old\":\"비친다\",\"new\":\"빛난다\",\"reason\":\"뜻\"},"
                                     "{\"type\":\"3\",\"old\":\"빛\",\"new\":\"광명\",\"reason\":\"  \"},7]");

// Open rows go first, the oldest of them winning; without one, the newest decided row is shown.
// Kept rows never count, and a note without the mark is no analysis.
TEST_F(Review, EachParagraphShowsItsOldestOpenElseItsNewestOtherProposalNeverAKeptOne) {
    const Book other = addBook(QStringLiteral("X"));
    const qint64 elsewhere = addParagraph(other.id, 0, QStringLiteral("x"), QStringLiteral("x"));
    // p1: two open ones, and a decided one between them.
    addRow(p1, QStringLiteral("a1"), QStringLiteral("accepted"), QStringLiteral("t"), QStringLiteral("2024-01-01T00:00:00Z"));
    addRow(p1, QStringLiteral("a2"), QStringLiteral("open"), QStringLiteral("t"), QStringLiteral("2024-01-02T00:00:00Z"));
    addRow(p1, QStringLiteral("a3"), QStringLiteral("open"), QStringLiteral("t"), QStringLiteral("2024-01-03T00:00:00Z"));
    // p2: only decided ones, the newest a kept version.
    addRow(p2, QStringLiteral("b1"), QStringLiteral("accepted"), QStringLiteral("t"), QStringLiteral("2024-01-01T00:00:00Z"));
    addRow(p2, QStringLiteral("b2"), QStringLiteral("rejected"), QStringLiteral("t"), QStringLiteral("2024-01-02T00:00:00Z"));
    addRow(p2, QStringLiteral("b2v1"), QStringLiteral("kept"), QStringLiteral("t"), QStringLiteral("2024-01-03T00:00:00Z"));
    // p3: a kept row and a plain suggestion without analysis items.
    addRow(p3, QStringLiteral("c1"), QStringLiteral("kept"), QStringLiteral("t"), QStringLiteral("2024-01-01T00:00:00Z"));
    addRow(p3, QStringLiteral("c2"), QStringLiteral("open"), QStringLiteral("t"), QStringLiteral("2024-01-02T00:00:00Z"),
           QStringLiteral("plain note"));
    // Open and with the default analysis note, so only its book keeps this row out of the result.
    addRow(elsewhere, QStringLiteral("d1"), QStringLiteral("open"), QStringLiteral("t"),
           QStringLiteral("2024-01-01T00:00:00Z"));

    const auto shown = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id);
    // Only p1 and p2 have a row to show: p3 has a kept version and a plain note, neither of which
    // qualifies.
    EXPECT_EQ(shown.size(), 2);
    // a2 wins over a3 by age and over the still older a1 by being open.
    EXPECT_EQ(shown.value(p1).id, QStringLiteral("a2"));
    // b2v1 is newer but kept, so the choice falls between b1 and b2, and the later date wins.
    EXPECT_EQ(shown.value(p2).id, QStringLiteral("b2"));
    EXPECT_FALSE(shown.contains(p3));
    EXPECT_EQ(shown.value(p1).paragraphId, p1);
}

TEST_F(Review, TheNoteGivesItsCleanedSummaryObjectItemsAndTheTalkSummary) {
    // Both the bracketed engine tag and the separator dot left behind it must go, along with
    // everything from the mark on.
    EXPECT_EQ(AnalysisReview::cleanSummary(kNote), QStringLiteral("검토 요약"));
    // A summary that consists of a tag alone cleans down to nothing.
    EXPECT_EQ(AnalysisReview::cleanSummary(QStringLiteral("[EI]")), QString());
    const auto items = AnalysisReview::itemsOf(kNote);
    // The bare 7 is dropped because it is not an object. The check is fatal since both items are
    // indexed next.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(AnalysisReview::typeOf(items[0]), 1);
    // The type was the text "3"; digits in a string count as a number, while "x" below falls back
    // to 0.
    EXPECT_EQ(AnalysisReview::typeOf(items[1]), 3);
    EXPECT_EQ(AnalysisReview::typeOf(JsonText::parse(QStringLiteral("{\"type\":\"x\"}"))), 0);
    // A blank reason has no dash part.
    EXPECT_EQ(AnalysisReview::itemsSummary(kNote),
              QStringLiteral("- 비친다 \u2192 빛난다 \u2014 뜻\n- 빛 \u2192 광명"));
    // A mark followed by broken JSON and a note without a mark both yield an empty result, not an
    // error.
    EXPECT_TRUE(AnalysisReview::itemsOf(QStringLiteral("요약\n\u27E6R\u27E7not json")).isEmpty());
    EXPECT_TRUE(AnalysisReview::itemsSummary(QStringLiteral("no mark")).isEmpty());
}

// Accepting touches three places: the user's translation, the suggestion row and the history. The
// last argument is the final text before the decision and ends up as both the row's base and the
// history's old value.
TEST_F(Review, AcceptingWritesTheTranslationTheHistoryAndTheDecisionWithThePreviousFinalText) {
    // Only the display name is set, so the decider's id falls back to "me" while the name is
    // "Mina".
    KqzBridge::setMeta(*db, QStringLiteral("author_name"), QStringLiteral("Mina"));
    // The outer spaces are deliberate: the accepted text must be trimmed before it reaches the
    // translation and the history.
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral(" 빛이 빛난다. "),
           QStringLiteral("2024-01-01T00:00:00Z"), kNote);
    const ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    AnalysisReview::decide(*db, row, QStringLiteral("accepted"), std::nullopt, QStringLiteral("빛이 비친다."));

    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("빛이 빛난다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("s1"), "base"), QStringLiteral("빛이 비친다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_by"), QStringLiteral("me"));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_name"), QStringLiteral("Mina"));
    EXPECT_FALSE(col(QStringLiteral("s1"), "decided_at").isEmpty());
    const auto history = db->sql().queryOne(
        QStringLiteral("SELECT old_value, new_value, note FROM paragraph_histories WHERE paragraph_id = ?"), {p1});
    // Guards the dereferences below, as queryOne() gives an empty result when no row matches.
    ASSERT_TRUE(history);
    EXPECT_EQ(history->value(QStringLiteral("old_value")).toString(), QStringLiteral("빛이 비친다."));
    EXPECT_EQ(history->value(QStringLiteral("new_value")).toString(), QStringLiteral("빛이 빛난다."));
    EXPECT_EQ(history->value(QStringLiteral("note")).toString(), QStringLiteral("상세 분석 수락 \u2190 QRV Intelligence"));
}

// A rejection changes only the decision columns. The base stays as inserted even though a current
// text is passed in, and neither a translation nor a history entry appears.
TEST_F(Review, RejectingOnlyDecides) {
    // Here the id is set without a name, the reverse of the accepting test, so the id also serves
    // as the name.
    KqzBridge::setMeta(*db, QStringLiteral("author"), QStringLiteral("u7"));
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("새 글"), QStringLiteral("2024-01-01T00:00:00Z"));
    const ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    AnalysisReview::decide(*db, row, QStringLiteral("rejected"), std::nullopt, QStringLiteral("빛이 비친다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("rejected"));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_by"), QStringLiteral("u7"));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_name"), QStringLiteral("u7"));
    EXPECT_EQ(col(QStringLiteral("s1"), "base"), QStringLiteral("옛 글"));
    EXPECT_TRUE(ParagraphExtrasService::instance().userNoteOf(p1).isEmpty());
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories")).toInt(), 0);
}

// Each save that changes the text copies the old version into a kept row, then updates the
// original in place under the same sid. Two saves in a row show that marks, items and kept
// versions add up.
TEST_F(Review, SavingKeepsTheOldVersionAddsAPolishItemAndReopens) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("빛이 환히 비친다."),
           QStringLiteral("2024-01-01T00:00:00Z"), kNote);
    ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);

    // The same text writes nothing.
    EXPECT_FALSE(AnalysisReview::save(*db, row, QStringLiteral("빛이 환히 비친다."), AnalysisReview::kSaveEdit, QString()));
    // Still the one inserted row: an unchanged text must not leave a kept version behind.
    EXPECT_EQ(rows(QStringLiteral("1")), 1);

    ASSERT_TRUE(AnalysisReview::save(*db, row, QStringLiteral("빛이 밝게 비친다."), AnalysisReview::kSaveEdit,
                                     QStringLiteral("지금 글")));
    const auto kept = db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status = 'kept'"));
    ASSERT_TRUE(kept);
    // The kept row's sid is the original's plus "v" and a suffix, which ties a version to its
    // proposal.
    EXPECT_TRUE(kept->value(QStringLiteral("sid")).toString().startsWith(QStringLiteral("s1v")));
    EXPECT_EQ(kept->value(QStringLiteral("text")).toString(), QStringLiteral("빛이 환히 비친다."));
    // The proposal was never decided, so the kept row takes the creation time as its date.
    EXPECT_EQ(kept->value(QStringLiteral("decided_at")).toString(), QStringLiteral("2024-01-01T00:00:00Z"));
    // The remark about the earlier version goes at the end of the human part, before the mark;
    // placed after it, it would break the JSON.
    EXPECT_TRUE(kept->value(QStringLiteral("note")).toString().startsWith(
        QStringLiteral("검토 요약 [QRV Intelligence · opus] · \u00B7 이전 판(모바일 고침 전)\n\u27E6R\u27E7[")));

    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("빛이 밝게 비친다."));
    // An open proposal keeps its base.
    EXPECT_EQ(col(QStringLiteral("s1"), "base"), QStringLiteral("옛 글"));
    const QString note = col(QStringLiteral("s1"), "note");
    EXPECT_TRUE(note.contains(QStringLiteral(" \u00B7 모바일 고침\n\u27E6R\u27E7")));
    const auto items = AnalysisReview::itemsOf(note);
    // Two objects from the original note plus the new polish item; the bare 7 is not counted.
    ASSERT_EQ(items.size(), 3);
    // The item holds only the differing word, not the sentences: both texts share their first and
    // last words, so just the middle one appears as old and new.
    EXPECT_EQ(JsonText::dump(items.last()),
              QStringLiteral("{\"type\":7,\"old\":\"환히\",\"new\":\"밝게\",\"reason\":\"모바일에서 고침\",\"talk\":true}"));

    // A second save appends the mark again and a second polish item.
    row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    // The row was fetched again above, as the earlier copy still holds the text from before the
    // first save and would give the wrong old version and difference.
    ASSERT_TRUE(AnalysisReview::save(*db, row, QStringLiteral("빛이 밝게 비친다. 늘."), AnalysisReview::kSaveFromTalk,
                                     QString()));
    const QString twice = col(QStringLiteral("s1"), "note");
    EXPECT_EQ(AnalysisReview::humanPart(twice).count(QStringLiteral("모바일 고침")), 2);
    const auto after = AnalysisReview::itemsOf(twice);
    ASSERT_EQ(after.size(), 4);
    // Only added text: an empty "old".
    EXPECT_EQ(AnalysisReview::field(after.last(), "old"), QString());
    EXPECT_EQ(AnalysisReview::field(after.last(), "new"), QStringLiteral("늘."));
    // One kept row for each of the two saves.
    EXPECT_EQ(rows(QStringLiteral("status = 'kept'")), 2);

    // Newest first; each tells what changed towards its successor.
    row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    const QList<KeptVersion> versions = AnalysisReview::keptVersions(*db, row);
    ASSERT_EQ(versions.size(), 2);
    // The newest kept text is compared with the current proposal, which only gained a word at the
    // end.
    EXPECT_EQ(versions[0].added, QStringLiteral("늘."));
    // The older version is compared with the next kept one, not with the current text, so the word
    // added by the second save is absent here.
    EXPECT_EQ(versions[1].removed, QStringLiteral("환히"));
    EXPECT_EQ(versions[1].added, QStringLiteral("밝게"));
    EXPECT_EQ(versions[1].label, QStringLiteral("모바일 고침"));
    EXPECT_TRUE(versions[1].at.isValid());
}

// Saving over a decided row opens it again and clears the decision, since the new text has not
// been judged yet.
TEST_F(Review, EditingADecidedProposalReopensItAgainstTheCurrentText) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("accepted"), QStringLiteral("빛이 빛난다."),
           QStringLiteral("2024-01-01T00:00:00Z"), kNote);
    // addRow() does not fill the decision columns, so they are set here to give the save something
    // to clear and to hand on.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_by = 'me', decided_name = 'Mina', "
                                  "decided_at = '2024-02-01T00:00:00Z' WHERE sid = 's1'"));
    const ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    ASSERT_TRUE(AnalysisReview::save(*db, row, QStringLiteral("빛이 환하다."), AnalysisReview::kSaveEdit,
                                     QStringLiteral("빛이 빛난다.")));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    // Unlike an open proposal, a reopened one takes the current text as its base, because the old
    // base predates the accepted change.
    EXPECT_EQ(col(QStringLiteral("s1"), "base"), QStringLiteral("빛이 빛난다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_by"), QString());
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_at"), QString());
    const auto kept = db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status = 'kept'"));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->value(QStringLiteral("note")).toString().contains(QStringLiteral("이전 판(수락본 · 모바일 고침 전)")));
    // The decision's date and name move to the kept row, where the creation time would have stood
    // for an undecided one. The record of who accepted the text thus survives the reopening.
    EXPECT_EQ(kept->value(QStringLiteral("decided_at")).toString(), QStringLiteral("2024-02-01T00:00:00Z"));
    EXPECT_EQ(kept->value(QStringLiteral("decided_name")).toString(), QStringLiteral("Mina"));
}

// A zero-width space stands for a blank proposal, which keeps it distinct from an empty text.
TEST_F(Review, ABlankProposalIsOneZeroWidthSpaceAndTheSameProposalIsNotAddedTwice) {
    // U+200B is not white space to Qt's trimming, so spaces around it and the character itself
    // have to be reduced to one stored form.
    EXPECT_TRUE(AnalysisReview::propose(*db, p2, QStringLiteral(" \u200B "), QStringLiteral("사랑이 원인이다.")));
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT text FROM kqz_suggestions")).toString(), QString(QChar(0x200B)));
    // This input differs from the first as typed but reduces to the same stored text, so it counts
    // as a repeat and adds no second row.
    EXPECT_FALSE(AnalysisReview::propose(*db, p2, QStringLiteral("\u200B"), QStringLiteral("사랑이 원인이다.")));
    EXPECT_EQ(rows(QStringLiteral("1")), 1);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT status FROM kqz_suggestions")).toString(), QStringLiteral("open"));
}

} // namespace
} // namespace zelvora::test
