/*
 * Checks what a talk about a paragraph gets to know of it: the paragraph itself, the name of its
 * book and, on request, the proposal shown for it. cellOf() takes no database argument and reads
 * the session's database, so the tests clear that to see the empty answers. The last test compares
 * calls that go through the session with calls that are handed the database.
 */
#include "analysis_fixture.h"

#include "services/analysis/analysis_review.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_talk_store.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using TalkCell = AnalysisFixture;

TEST_F(TalkCell, TheBookIsNamedInKoreanUnlessThatTitleIsBlank) {
    struct Case {
        const char* ko;
        const char* expected;
    };
    // Numbers the books L1 to L3, so that each case has a book of its own.
    int n = 0;
    for (const Case& c : {Case{"빛의 책", "빛의 책"}, Case{"  ", "Book of Light"}, Case{"", "Book of Light"}}) {
        const Book b = addBook(QStringLiteral("L%1").arg(++n), QStringLiteral("Book of Light"), QString::fromUtf8(c.ko));
        const qint64 pid = addParagraph(b.id, 0, QStringLiteral("Light."), QStringLiteral("빛."), std::nullopt,
                                        QStringLiteral("4"));
        const RevTalkStore::TalkCell cell = RevTalkStore::cellOf(pid, false);
        // An ASSERT, since the lines below dereference the paragraph.
        ASSERT_TRUE(cell.paragraph) << c.ko;
        EXPECT_EQ(cell.paragraph->id, pid);
        EXPECT_EQ(cell.paragraph->number, QStringLiteral("4"));
        EXPECT_EQ(cell.book, QString::fromUtf8(c.expected)) << c.ko;
    }
}

// The same paragraph is asked for with and without the flag, so the missing proposal is due to the
// flag and not to the data.
TEST_F(TalkCell, TheShownProposalComesOnlyWhenAskedFor) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("빛이 빛난다."),
           QStringLiteral("2024-01-01T00:00:00Z"));
    const RevTalkStore::TalkCell asked = RevTalkStore::cellOf(p1, true);
    ASSERT_TRUE(asked.shown);
    EXPECT_EQ(asked.shown->id, QStringLiteral("s1"));
    EXPECT_FALSE(RevTalkStore::cellOf(p1, false).shown);
    EXPECT_FALSE(RevTalkStore::cellOf(p2, true).shown) << "p2 has no proposal";
}

TEST_F(TalkCell, NothingIsToldOfAParagraphThatIsNotThere) {
    // An id well past the fixture's last paragraph. The answer is an empty cell, not an exception.
    const RevTalkStore::TalkCell missing = RevTalkStore::cellOf(p3 + 1000, true);
    EXPECT_FALSE(missing.paragraph);
    EXPECT_TRUE(missing.book.isEmpty());
    EXPECT_FALSE(missing.shown);
    setSessionDatabase(nullptr);
    // p1 does exist, so the empty cell comes from the missing session alone.
    EXPECT_FALSE(RevTalkStore::cellOf(p1, true).paragraph);
}

TEST_F(TalkCell, ABrokenSuggestionTableKeepsWhatWasRead) {
    db->sql().exec(QStringLiteral("DROP TABLE kqz_suggestions"));
    // The new table lacks nearly all columns, so reading the proposal fails. The paragraph and the
    // book come from other tables and must survive that failure.
    db->sql().exec(QStringLiteral("CREATE TABLE kqz_suggestions (sid TEXT)"));
    const RevTalkStore::TalkCell cell = RevTalkStore::cellOf(p1, true);
    ASSERT_TRUE(cell.paragraph);
    EXPECT_EQ(cell.book, QStringLiteral("숨은 진주"));
    EXPECT_FALSE(cell.shown);
}

TEST_F(TalkCell, TheOpenWorkspaceAnswersTheTalkLogAndTheKeptVersions) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("빛이 빛난다."),
           QStringLiteral("2024-01-02T00:00:00Z"));
    // The digits after "s1v" are microseconds since the epoch and mean the same moment as the
    // creation time given to the row.
    addRow(p1, QStringLiteral("s1v1704067200000000"), QStringLiteral("kept"), QStringLiteral("빛이 비친다."),
           QStringLiteral("2024-01-01T00:00:00Z"));
    RevTalkStore::ensure(*db);
    RevTalkRow message;
    message.sid = QStringLiteral("s1");
    message.pid = p1;
    message.role = QStringLiteral("user");
    message.content = QStringLiteral("왜?");
    message.at = QStringLiteral("2024-01-03T00:00:00.000000");
    RevTalkStore::insert(*db, message);
    // Maps each paragraph of the book to its shown row; the open s1 is taken for p1, not the kept
    // version.
    const ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);

    const QList<KeptVersion> kept = AnalysisReview::keptVersions(row);
    ASSERT_EQ(kept.size(), 1);
    // The overload without a database must find the same version as the one that is handed it.
    EXPECT_EQ(kept.first().removed, AnalysisReview::keptVersions(*db, row).first().removed);
    const QList<RevTalkRow> log = RevTalkStore::log(p1, QStringList(QStringLiteral("s1")));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().content, QStringLiteral("왜?"));

    setSessionDatabase(nullptr);
    // The row is still in hand and the database object still exists, but without a session both
    // calls answer with an empty list.
    EXPECT_TRUE(AnalysisReview::keptVersions(row).isEmpty());
    EXPECT_TRUE(RevTalkStore::log(p1, QStringList(QStringLiteral("s1"))).isEmpty());
}

} // namespace
} // namespace zelvora::test
