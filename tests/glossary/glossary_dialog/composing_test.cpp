/*
 * Sends input method events straight to the editor, so no real input method is needed. The first
 * carries an uncommitted syllable, whose highlight is found in the layout's formats and not in the
 * document.
 */
#include "ui/common/text/composing_text_edit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(ComposingHighlight, TheEditorShowsTheSyllableBeingComposedThenCommitsIt) {
    ComposingTextEdit editor(QStringLiteral("ab"));
    editor.show();
    editor.moveCursor(QTextCursor::End);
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

    // A default event has an empty preedit text, so this one ends the composition and inserts its
    // commit string at the cursor, which was moved behind "ab".
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("한"));
    QApplication::sendEvent(&editor, &commit);
    EXPECT_EQ(editor.composingText(), QString());
    EXPECT_EQ(editor.toPlainText(), QString::fromUtf8("ab한"));
}

} // namespace
} // namespace zelvora::test
