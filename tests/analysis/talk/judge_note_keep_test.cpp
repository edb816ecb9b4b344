/*
 * Tests saving a judge's note into the JSON list that follows a person's words in the note column.
 * Each case stores a row, saves through the service and reads the column back, to see that nothing
 * but the addressed item has changed.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/rev_judge_note_store.h"
#include "services/packages/book_opkg_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using json = nlohmann::ordered_json;
// Parts the person's words from the JSON tail.
const QString kSep = QStringLiteral("\n\u27E6R\u27E7");

class JudgeNoteKeep : public AnalysisFixture {};

// Entries another version wrote that are not items stay where they were, and the note goes to the
// item the reader showed at that index.
TEST_F(JudgeNoteKeep, EntriesThatAreNotItemsSurviveASave) {
    // The items are the objects at positions 1 and 4. Index 1 counts items only, so the note
    // belongs to position 4, not to position 1.
    const json stored = json::parse(R"([7, {"type":1,"old":"a","new":"b"}, "memo", null,
                                        {"type":2,"old":"c","new":"d"}, [1,2]])");
    addRow(p1, QStringLiteral("s1"), QStringLiteral("accepted"), QStringLiteral("글"),
           QStringLiteral("2024-01-01T00:00:00Z"),
           QStringLiteral("사람의 말") + kSep + JsonText::dump(stored));

    awaitTask(revSaveJudgeNote(QStringLiteral("s1"), 1, QStringLiteral("이유")));

    const QString note = col(QStringLiteral("s1"), "note");
    const qsizetype at = note.indexOf(kSep);
    ASSERT_GE(at, 0);
    EXPECT_EQ(note.left(at), QStringLiteral("사람의 말"));
    const json after = JsonText::parse(note.mid(at + kSep.size()));
    ASSERT_TRUE(after.is_array());
    ASSERT_EQ(after.size(), stored.size());
    // Every position but 4 must come back unchanged.
    for (size_t i : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(after[i], stored[i]) << i;
    EXPECT_EQ(after[4]["judge_note"], "이유");
    EXPECT_EQ(after[4]["old"], "c");
    // What the readers see agrees.
    EXPECT_EQ(revSplitNote(note).second[1]["judge_note"], "이유");
}

TEST_F(JudgeNoteKeep, ATailThatIsNotAListIsLeftAlone) {
    // The tail is valid JSON but an object, not an array. The column must stay exactly as it was,
    // and the judge's note is not stored.
    const QString note = QStringLiteral("말") + kSep + QStringLiteral("{\"type\":1}");
    addRow(p1, QStringLiteral("s2"), QStringLiteral("accepted"), QStringLiteral("글"),
           QStringLiteral("2024-01-01T00:00:00Z"), note);
    awaitTask(revSaveJudgeNote(QStringLiteral("s2"), 0, QStringLiteral("이유")));
    EXPECT_EQ(col(QStringLiteral("s2"), "note"), note);
}

} // namespace
} // namespace zelvora::test
