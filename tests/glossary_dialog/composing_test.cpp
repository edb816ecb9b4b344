/*
 * Checks how text still being composed by an input method is marked: first the format ranges built
 * for a given length, then a real editor that is sent input method events. Composing text is drawn
 * but stays out of the document until a commit.
 */
#include "ui/common/composing_highlight_controller.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(ComposingHighlight, OnlyAComposingRangeIsMarked) {
    EXPECT_TRUE(ComposingHighlightController::buildTextSpan(0).isEmpty());
    // A length alone is not enough: with the flag false nothing is marked.
    EXPECT_TRUE(ComposingHighlightController::buildTextSpan(2, false).isEmpty());
    const auto runs = ComposingHighlightController::buildTextSpan(2);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].length, 2);
    EXPECT_EQ(runs[0].format.background().color(), ComposingHighlightController::kComposingBackground);
    EXPECT_EQ(runs[0].format.background().color().alpha(), 115);
    EXPECT_TRUE(runs[0].format.fontUnderline());
}

TEST(ComposingHighlight, TheEditorShowsTheSyllableBeingComposedThenCommitsIt) {
    ComposingHighlightController editor(QStringLiteral("ab"));
    editor.show();
    // The commit goes in at the cursor, so "한" must land after "ab".
    editor.moveCursor(QTextCursor::End);
    // The event carries no attributes, so the amber found below is the editor's own.
    QInputMethodEvent composing(QString::fromUtf8("하"), {});
    QApplication::sendEvent(&editor, &composing);
    EXPECT_EQ(editor.composingText(), QString::fromUtf8("하"));
    const QTextLayout* layout = editor.document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    bool amber = false;
    for (const auto& r : layout->formats())
        amber = amber || r.format.background().color() == ComposingHighlightController::kComposingBackground;
    EXPECT_TRUE(amber) << "the composing syllable is drawn on amber";
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab")) << "composing text is not yet part of the text";

    // The preedit text is empty here, which ends the composing while the commit string enters the
    // document.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("한"));
    QApplication::sendEvent(&editor, &commit);
    EXPECT_EQ(editor.composingText(), QString());
    EXPECT_EQ(editor.toPlainText(), QString::fromUtf8("ab한"));
}

} // namespace
} // namespace zelvora::test
