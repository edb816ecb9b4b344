/*
 * Drives RsStBodyField through setBody(), key presses, paste, copy, cut and undo, then reads the
 * text back with body(). The field holds one long line as several text blocks, so the tests work
 * with two counts: document positions, where a join between blocks takes one, and text indexes,
 * where it takes none. Expected texts come from plain QString edits on the source line, and the
 * place of a join is read from the first block's length instead of being assumed.
 */
#include "ui/research/board/views/rs_story_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A line of `n` characters: words of seven letters and a blank, so it has places to cut.
QString bodyWords(qsizetype n) {
    // The loop can run past `n` by up to seven characters, so the result is trimmed: bodyWords(10)
    // builds sixteen and returns "abcdefg ab".
    QString out;
    while (out.size() < n) out += QStringLiteral("abcdefg ");
    return out.left(n);
}

// `position` is a document position, so beyond the first join of a line it runs ahead of the index
// into body().
void putBodyCursor(RsStBodyField& field, int position) {
    QTextCursor c = field.textCursor();
    c.setPosition(position);
    field.setTextCursor(c);
}

TEST(StoryBodyField, TextComesBackExactlyAndLongLinesAreHeldInShortBlocks) {
    // The emoji is two UTF-16 units, so the loop stops at 5002, and a cut at an odd index would
    // halve a pair.
    QString emoji;
    while (emoji.size() < 5001) emoji += QStringLiteral("😀");
    const QString noBlank(7000, QLatin1Char('x'));
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"one letter", QStringLiteral("a")},
        {"only a line break", QStringLiteral("\n")},
        {"blank lines", QStringLiteral("a\n\n\nb\n")},
        {"no-break space kept", QStringLiteral("a\u00A0b")},
        {"exactly one chunk", bodyWords(RsStBodyField::kChunk)},
        {"a long line with blanks", bodyWords(9000)},
        {"a long line without blanks", noBlank},
        {"surrogate pairs", emoji},
        {"long lines between short ones", QStringLiteral("첫 줄\n") + bodyWords(4500) + QStringLiteral("\n\n끝")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RsStBodyField field;
        field.setBody(c.text);
        EXPECT_EQ(field.body(), c.text);
        for (QTextBlock b = field.document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_LE(b.text().size(), RsStBodyField::kChunk);
            // A block that starts with a low surrogate means the cut before it split a character.
            if (!b.text().isEmpty()) {
                EXPECT_FALSE(b.text().front().isLowSurrogate());
            }
        }
        EXPECT_FALSE(field.document()->isUndoAvailable()) << "opening a story is nothing to undo";
    }
    RsStBodyField field;
    field.setBody(bodyWords(9000));
    EXPECT_GE(field.document()->blockCount(), 5);
    // Cut after a blank, so words stay whole.
    EXPECT_TRUE(field.document()->begin().text().endsWith(QLatin1Char(' ')));
}

TEST(StoryBodyField, LineEndsOfOtherSystemsReadAsTheSameTextSoOpeningChangesNothing) {
    // body() returns a CRLF as a single \n, so comparing it with the stored text would report a
    // change on mere opening. holds() has to see the two as equal.
    for (const QString& stored : {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\rb"), QStringLiteral("a\u2029b")}) {
        SCOPED_TRACE(stored.toStdString());
        RsStBodyField field;
        field.setBody(stored);
        EXPECT_TRUE(field.holds(stored));
        // Without this, a holds() that accepts any text would pass.
        EXPECT_FALSE(field.holds(stored + QLatin1Char('x')));
    }
    RsStBodyField field;
    field.setBody(QStringLiteral("a\r\nb"));
    EXPECT_EQ(field.body(), QStringLiteral("a\nb")) << "a CRLF pair is one line break";
}

TEST(StoryBodyField, KeysAtAJoinOfOneLinesBlocksEditTheTextNotTheJoin) {
    const QString line = bodyWords(5000);
    struct Case {
        const char* name;
        Qt::Key key;
        bool atSecondBlockStart; // else at the first block's end
        // Takes the join as a text index, which is known once the field has cut the line.
        std::function<QString(qsizetype join)> expect;
    };
    const Case cases[] = {
        {"backspace", Qt::Key_Backspace, true, [&](qsizetype j) { return QString(line).remove(j - 1, 1); }},
        {"delete", Qt::Key_Delete, false, [&](qsizetype j) { return QString(line).remove(j, 1); }},
        {"enter", Qt::Key_Return, true, [&](qsizetype j) { return QString(line).insert(j, QLatin1Char('\n')); }},
        {"a letter", Qt::Key_Q, true, [&](qsizetype j) { return QString(line).insert(j, QLatin1Char('q')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsStBodyField field;
        field.setBody(line);
        const QTextBlock second = field.document()->findBlockByNumber(1);
        ASSERT_TRUE(second.isValid());
        // Read before the key press, because an edit may move the cut. With a first block of 100
        // characters the join is text index 100, the first block ends at position 100 and the
        // second starts at 101.
        const qsizetype join = field.document()->begin().text().size();
        putBodyCursor(field, c.atSecondBlockStart ? second.position() : second.position() - 1);
        QTest::keyClick(&field, c.key);
        EXPECT_EQ(field.body(), c.expect(join));
        // A single undo must restore the line, including any blocks the edit made the field cut
        // again.
        field.undo();
        EXPECT_EQ(field.body(), line) << "one undo step";
    }
    // Enter typed inside a continuing block stays a line break after later edits.
    RsStBodyField field;
    field.setBody(line);
    putBodyCursor(field, field.document()->findBlockByNumber(1).position() + 3);
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("zz"));
    const qsizetype join = field.document()->begin().text().size();
    EXPECT_EQ(field.body(), QString(line).insert(join + 3, QStringLiteral("\nzz")));
}

TEST(StoryBodyField, PasteKeepsLineBreaksAndCopyingAcrossAJoinAddsNone) {
    RsStBodyField field;
    field.setBody(QStringLiteral("start"));
    putBodyCursor(field, 5);
    const QString pasted = QStringLiteral("\n둘째 줄\n") + bodyWords(4200) + QStringLiteral("\n끝");
    QApplication::clipboard()->setText(pasted);
    field.paste();
    EXPECT_EQ(field.body(), QStringLiteral("start") + pasted);
    field.undo();
    EXPECT_EQ(field.body(), QStringLiteral("start"));

    const QString line = bodyWords(5000);
    field.setBody(line);
    QTextCursor c = field.textCursor();
    const int join = field.document()->findBlockByNumber(1).position();
    // Ten characters either side of the join (which takes a position of its own in the document).
    c.setPosition(join - 11);
    // With a first block of 100 characters `join` is 101: the selection runs from 90 to 111, which
    // is 21 positions but 20 characters, and `at` below is 90.
    c.setPosition(join + 10, QTextCursor::KeepAnchor);
    field.setTextCursor(c);
    field.copy();
    const qsizetype at = field.document()->begin().text().size() - 10;
    EXPECT_EQ(QApplication::clipboard()->text(), line.mid(at, 20));
    // copy() leaves the selection standing, so the cut takes the same twenty characters.
    field.cut();
    EXPECT_EQ(field.body(), QString(line).remove(at, 20));
}

} // namespace
} // namespace zelvora::test
