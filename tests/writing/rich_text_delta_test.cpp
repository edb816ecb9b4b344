/*
 * Loads Quill deltas into a text document, edits or inspects it, and compares the delta written
 * back with the expected one. Loading, position counting, line breaks, numeric limits, refusals
 * and cursor edits are each checked on small inputs. The panel's reader is tested along the same
 * path, since it accepts plain text as well as deltas. Image embeds have their own tests for
 * parsing, writing and the width at which they are shown.
 */
#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/writing/writing_editor_panel.h"
#include "util/json_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <gtest/gtest.h>

using namespace zelvora;
using Json = RichTextDelta::Json;

namespace {

// The bytes are read as UTF-8, so Korean text and characters such as U+2028 in the literals arrive
// whole.
Json parse(const char* text) {
    return JsonText::parse(QString::fromUtf8(text));
}

TEST(RichTextDelta, DocumentsReadBackToTheSameDelta) {
    // Each case ends in a line break and is already in the form the writer produces, with
    // neighbouring text of equal attributes joined. An input written differently could load well
    // and still fail the comparison.
    const char* cases[] = {
        R"([{"insert":"\n"}])",
        R"([{"insert":"plain line\n"}])",
        R"([{"insert":"a "},{"insert":"bold","attributes":{"bold":true}},{"insert":" and "},{"insert":"mixed","attributes":{"italic":true,"underline":true,"strike":true}},{"insert":"\n"}])",
        R"([{"insert":"x","attributes":{"color":"#ff0000","background":"#00ff00","font":"NotoSerifKR","size":"18"}},{"insert":"\n"}])",
        R"([{"insert":"H","attributes":{"script":"sub"}},{"insert":"2","attributes":{"script":"super"}},{"insert":"code","attributes":{"code":true}},{"insert":"link","attributes":{"link":"https://example.org"}},{"insert":"\n"}])",
        R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"dot"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])",
        R"([{"insert":"q"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"int x;"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"in"},{"insert":"\n","attributes":{"indent":2,"align":"right","line-height":1.5}}])",
        // Attributes and embeds the editor does not know survive.
        R"([{"insert":"odd","attributes":{"x-colour-key":{"a":[1,2]},"bold":true}},{"insert":"\n","attributes":{"x-line":"keep"}},{"insert":{"video":"https://v"}},{"insert":"\n"}])",
        R"([{"insert":{"image":"{\"p\":\"/a/b.png\",\"w\":120,\"a\":\"left\"}"}},{"insert":"\n"},{"insert":{"image":"/bare/path.png"}},{"insert":{"image":"/bare/path.png"}},{"insert":"\n"}])",
        R"([{"insert":"한글 텍스트 🙂 surrogate\n\n\nempty lines above\n"}])",
        "[{\"insert\":\"soft\u2028break\\n\"}]",
    };
    for (const char* text : cases) {
        DeltaDocument doc;
        const Json ops = parse(text);
        // Catches a mistyped literal before it is taken for a loading error.
        ASSERT_TRUE(ops.is_array()) << text;
        ASSERT_TRUE(RichTextDelta::load(doc, ops)) << text;
        EXPECT_EQ(RichTextDelta::toDelta(doc), ops) << text << "\n got " << RichTextDelta::toText(doc).toStdString();
    }
}

TEST(RichTextDelta, PositionsCountAnEmbedAsOneCharacterAndTheFinalBreak) {
    DeltaDocument doc;
    ASSERT_TRUE(RichTextDelta::load(doc, parse(R"([{"insert":"ab"},{"insert":{"image":"/p.png"}},{"insert":"c\n"}])")));
    // Quill's length: a, b, the embed, c and the final line break.
    EXPECT_EQ(doc.characterCount(), 5);
    // Positions run a 0, b 1, embed 2, c 3, final break 4, so only 2 gives an object; text and the
    // break give null.
    EXPECT_TRUE(RichTextDelta::embedAt(doc, 2).is_object());
    EXPECT_TRUE(RichTextDelta::embedAt(doc, 1).is_null());
    EXPECT_TRUE(RichTextDelta::embedAt(doc, 4).is_null());
}

TEST(RichTextDelta, CarriageReturnsAndParagraphSeparatorsAreLineBreaks) {
    DeltaDocument doc;
    // CR LF counts as one break, and a lone CR and U+2029 as one each, which leaves the four lines
    // a, b, c and d. They are all written back as a plain line feed.
    ASSERT_TRUE(RichTextDelta::load(doc, parse("[{\"insert\":\"a\\r\\nb\\rc\u2029d\\n\"}]")));
    EXPECT_EQ(doc.blockCount(), 4);
    EXPECT_EQ(RichTextDelta::toDelta(doc), parse(R"([{"insert":"a\nb\nc\nd\n"}])"));
}

// A file opens, saves and opens again to the same document, whether it is a delta or plain text,
// even when it holds the characters the document keeps for its own frames and embeds.
TEST(RichTextDelta, WhatOpensSavesAndReopensAsTheSame) {
    // U+FFFC is the character Qt puts in the text where an embedded object sits, so a file that
    // holds it could be mistaken for one with an object.
    const QString objectMark(QChar::ObjectReplacementCharacter);
    // Deltas and plain text are mixed here. The last case starts like a delta but is broken JSON,
    // so it has to open as text.
    const QString cases[] = {
        QStringLiteral(R"([{"insert":"a%1b\n"}])").arg(objectMark),
        QStringLiteral("plain %1 text").arg(objectMark),
        QStringLiteral("[{\"insert\":\"x") + QChar(0xFDD0) + QStringLiteral("y") + QChar(0xFDD1) + QStringLiteral("\\n\"}]"),
        QStringLiteral("one") + QChar(0xFDD0) + QStringLiteral("two\r\nthree\rfour") + QChar::ParagraphSeparator +
            QStringLiteral("five"),
        QStringLiteral(R"([{"insert":"Title"},{"insert":"\n","attributes":{"headerim%1R":"bold"}}, not a delta)").arg(objectMark),
    };
    for (const QString& text : cases) {
        DeltaDocument doc;
        WritingEditorPanel::readDocument(doc, text, false);
        // The second round is compared with the first save, not with the source text, because
        // reading may already have changed line breaks and reserved characters.
        const Json saved = RichTextDelta::toDelta(doc);
        DeltaDocument again;
        ASSERT_TRUE(RichTextDelta::load(again, saved)) << text.toStdString();
        EXPECT_EQ(RichTextDelta::toDelta(again), saved) << text.toStdString();
        EXPECT_EQ(again.characterCount(), doc.characterCount()) << text.toStdString();
    }
    // The mark is no object of the document: it stays as a visible stand-in, not dropped on save.
    DeltaDocument doc;
    WritingEditorPanel::readDocument(doc, cases[1], false);
    EXPECT_EQ(RichTextDelta::toDelta(doc), parse("[{\"insert\":\"plain \uFFFD text\\n\"}]"));
}

// A line's numbers may be anything a file holds: out of range they are bounded, never wrapped.
TEST(RichTextDelta, LineNumbersOutOfRangeAreBounded) {
    DeltaDocument doc;
    const Json ops = parse(R"([{"insert":"deep"},{"insert":"\n","attributes":{"indent":1e45}},)"
                           R"({"insert":"back"},{"insert":"\n","attributes":{"indent":-1e45,"header":1e45}},)"
                           R"({"insert":"item"},{"insert":"\n","attributes":{"list":"bullet","indent":"1e300"}}])");
    ASSERT_TRUE(RichTextDelta::load(doc, ops));
    // The indent stops at 8 above and 0 below, and a heading level out of range gives an ordinary
    // line.
    EXPECT_EQ(doc.begin().blockFormat().indent(), 8);
    EXPECT_EQ(doc.begin().next().blockFormat().indent(), 0);
    EXPECT_EQ(doc.begin().next().blockFormat().headingLevel(), 0);
    ASSERT_NE(doc.lastBlock().textList(), nullptr);
    // A list has one level of its own, so the bounded indent of 8 becomes 9 in the list format.
    // The number is read even though it is stored as a string.
    EXPECT_EQ(doc.lastBlock().textList()->format().indent(), 9);
    // Only the display is bounded: the delta keeps the numbers as they were loaded, so saving does
    // not alter the file.
    EXPECT_EQ(RichTextDelta::toDelta(doc), ops);
}

TEST(RichTextDelta, ListLinesBecomeListsAndBlocksKeepTheirLook) {
    DeltaDocument doc;
    ASSERT_TRUE(RichTextDelta::load(doc, parse(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"c"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"T"},{"insert":"\n","attributes":{"header":1}}])")));
    const QTextBlock a = doc.begin();
    const QTextBlock b = a.next();
    const QTextBlock c = b.next();
    ASSERT_TRUE(a.textList() && c.textList());
    // Neighbouring lines of the same kind share one list, which keeps the numbering running; the
    // change to bullets starts another.
    EXPECT_EQ(a.textList(), b.textList());
    EXPECT_NE(a.textList(), c.textList());
    EXPECT_EQ(a.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(c.textList()->format().style(), QTextListFormat::ListDisc);
    QTextCursor t(c.next());
    // The character format is that of the character before the caret, so the caret steps past T.
    // The bold weight comes from the heading, as the delta has no bold attribute.
    t.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(t.charFormat().fontWeight(), QFont::Bold);
}

TEST(RichTextDelta, RefusesWhatIsNoListOfOperations) {
    // The cases fail at different levels: the whole value is no array, an operation is no object,
    // the insert is missing, a number or an empty object, or the attributes are no map.
    const char* cases[] = {
        R"({"insert":"x"})", R"(42)", R"([{"insert":5}])", R"([{"text":"x"}])", R"([{"insert":"x","attributes":[1]}])",
        R"(["x"])", R"([{"insert":{}}])", R"([null])",
    };
    for (const char* text : cases) {
        DeltaDocument doc;
        QTextCursor(&doc).insertText(QStringLiteral("before"));
        QString why;
        EXPECT_FALSE(RichTextDelta::load(doc, parse(text), &why)) << text;
        EXPECT_FALSE(why.isEmpty());
        // A refused load leaves the document empty, not with its former text, so a caller that
        // still needs that text must keep it beforehand.
        EXPECT_EQ(doc.toPlainText(), QString()) << text;
    }
}

TEST(RichTextDelta, InlineAndLineEditsReachTheDelta) {
    DeltaDocument doc;
    ASSERT_TRUE(RichTextDelta::load(doc, parse(R"([{"insert":"hello world\nsecond\n"}])")));
    QTextCursor c(&doc);
    // "hello " takes positions 0 to 5, so 6 to 11 selects "world" without the line break.
    c.setPosition(6);
    c.setPosition(11, QTextCursor::KeepAnchor);
    RichTextDelta::setInline(c, "bold", true);
    // A line attribute applies to the whole line, though only part of it is selected, and is
    // stored on its line break.
    RichTextDelta::setLine(c, "header", 2);
    EXPECT_EQ(RichTextDelta::toDelta(doc),
              parse(R"([{"insert":"hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}},{"insert":"second\n"}])"));
    // Removing both gives the plain document back, with no empty attribute maps left behind.
    RichTextDelta::setInline(c, "bold", Json());
    RichTextDelta::setLine(c, "header", Json());
    EXPECT_EQ(RichTextDelta::toDelta(doc), parse(R"([{"insert":"hello world\nsecond\n"}])"));
    // Across two lines, a list attribute lands on both.
    c.setPosition(0);
    // The first line's break is at 11 and the second line starts at 12, so 14 lies inside "second"
    // and the selection touches both lines.
    c.setPosition(14, QTextCursor::KeepAnchor);
    RichTextDelta::setLine(c, "list", "bullet");
    EXPECT_EQ(RichTextDelta::toDelta(doc),
              parse(R"([{"insert":"hello world"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"second"},{"insert":"\n","attributes":{"list":"bullet"}}])"));
    EXPECT_EQ(doc.begin().textList(), doc.begin().next().textList());
}

TEST(RichTextDelta, TypedTextTakesTheAttributesOfTheCaret) {
    DeltaDocument doc;
    ASSERT_TRUE(RichTextDelta::load(doc, parse(R"([{"insert":"ab","attributes":{"italic":true}},{"insert":"\n"}])")));
    QTextCursor c(&doc);
    // The caret stands after b, and typed text takes the format of the character before it. The
    // three letters therefore come back as one operation.
    c.setPosition(2);
    c.insertText(QStringLiteral("c"));
    EXPECT_EQ(RichTextDelta::toDelta(doc), parse(R"([{"insert":"abc","attributes":{"italic":true}},{"insert":"\n"}])"));
}

TEST(ImageEmbedData, ReadsEveryFormItMeets) {
    struct Case {
        QString data;
        QString path;
        std::optional<int> width;
        QString align;
    };
    // Text that is no JSON object is taken whole as the path. A width is rounded (120.6 gives 121)
    // and capped (1e9 gives 1000000), and one that is no number counts as unset. An unknown
    // alignment becomes center, and a path that is no string becomes empty.
    const std::vector<Case> cases = {
        {QStringLiteral(R"({"p":"/a.png","w":120.6,"a":"right"})"), QStringLiteral("/a.png"), 121, QStringLiteral("right")},
        {QStringLiteral("/bare.png"), QStringLiteral("/bare.png"), std::nullopt, QStringLiteral("center")},
        {QStringLiteral("{not json"), QStringLiteral("{not json"), std::nullopt, QStringLiteral("center")},
        {QStringLiteral(R"({"p":"/x","w":"wide","a":"top"})"), QStringLiteral("/x"), std::nullopt, QStringLiteral("center")},
        {QStringLiteral(R"({"w":50})"), QString(), 50, QStringLiteral("center")},
        {QStringLiteral(R"({"p":7,"w":1e9})"), QString(), 1000000, QStringLiteral("center")},
    };
    for (const Case& c : cases) {
        const ImageEmbedData d = ImageEmbedData::parse(c.data);
        EXPECT_EQ(d.path, c.path) << c.data.toStdString();
        EXPECT_EQ(d.width, c.width) << c.data.toStdString();
        EXPECT_EQ(d.align, c.align) << c.data.toStdString();
    }
    ImageEmbedData d;
    d.path = QStringLiteral("/p.png");
    // An unset width is left out of the text altogether, not written as null or 0.
    EXPECT_EQ(d.dump(), QStringLiteral(R"({"p":"/p.png","a":"center"})"));
    d.width = 87;
    EXPECT_EQ(d.dump(), QStringLiteral(R"({"p":"/p.png","w":87,"a":"center"})"));
}

TEST(ImageEmbedData, ShownWidthFollowsTheLine) {
    // Takes the width stored in the embed, if there is one, and the width of the line it stands
    // in.
    auto shown = [](std::optional<int> w, double a) {
        ImageEmbedData d;
        d.width = w;
        return DeltaDocument::shownWidth(d, a);
    };
    EXPECT_DOUBLE_EQ(shown(std::nullopt, 700), 480);
    EXPECT_DOUBLE_EQ(shown(std::nullopt, 300), 300);
    // Widths below 80 are raised to 80, but the line has the last word: in the final case a line
    // of 60 wins over both 200 and that minimum.
    EXPECT_DOUBLE_EQ(shown(50, 500), 80);
    EXPECT_DOUBLE_EQ(shown(900, 500), 500);
    // A line width that is not a number sets no limit, so the default of 480 is used.
    EXPECT_DOUBLE_EQ(shown(std::nullopt, std::nan("")), 480);
    EXPECT_DOUBLE_EQ(shown(200, 60), 60);
}

} // namespace
