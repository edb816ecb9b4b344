/*
 * Checks the text comparison from word segments up to coloured spans. The diff tests compare the
 * segments of wordDiff with expected lists, rebuild both inputs from them and probe the size at
 * which the comparison gets coarser. The remaining tests cover the removal of style markup and the
 * spans that are built from two marked-up texts.
 */
#include "reader_fixture.h"
#include "util/text_diff.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using S = DiffSeg;
constexpr DiffOp same = DiffOp::same, del = DiffOp::del, ins = DiffOp::ins;

// Decodes the literal as UTF-8, so the tables can use plain C strings.
S seg(DiffOp op, const char* text) {
    return {op, QString::fromUtf8(text)};
}

// Writes segments as one line, with = for kept, - for removed and + for added text: "a b" against
// "a c" gives "=[a ]-[b]+[c]". A failed check then shows both lists readably.
std::string dump(const QList<DiffSeg>& segs) {
    std::string out;
    for (const DiffSeg& s : segs)
        out += std::string(s.op == same ? "=" : s.op == del ? "-" : "+") + "[" + s.text.toStdString() + "]";
    return out;
}

TEST(TextDiff, WordDiffCases) {
    struct Case {
        const char* oldText;
        const char* newText;
        QList<DiffSeg> want;
        QList<DiffSeg> grouped;
    };
    // White space is a token of its own, so "a  b" against "a b" replaces just the gap. Grouping
    // joins neighbouring changes across a kept space: red, blue, space, car, bus turns into "red
    // car" removed and "blue bus" added, with a kept space between the two. A removal without an
    // addition stays as it was.
    const Case cases[] = {
        {"same text", "same text", {seg(same, "same text")}, {seg(same, "same text")}},
        {"", "", {}, {}},
        {"", "new words", {seg(ins, "new words")}, {seg(ins, "new words")}},
        {"old words", "", {seg(del, "old words")}, {seg(del, "old words")}},
        {"a b", "a c", {seg(same, "a "), seg(del, "b"), seg(ins, "c")},
         {seg(same, "a "), seg(del, "b"), seg(same, " "), seg(ins, "c")}},
        {"the red car", "the blue bus",
         {seg(same, "the "), seg(del, "red"), seg(ins, "blue"), seg(same, " "), seg(del, "car"), seg(ins, "bus")},
         {seg(same, "the "), seg(del, "red car"), seg(same, " "), seg(ins, "blue bus")}},
        {"one two three", "one three", {seg(same, "one "), seg(del, "two "), seg(same, "three")},
         {seg(same, "one "), seg(del, "two "), seg(same, "three")}},
        {"a  b", "a b", {seg(same, "a"), seg(del, "  "), seg(ins, " "), seg(same, "b")},
         {seg(same, "a"), seg(del, "  "), seg(same, " "), seg(ins, " "), seg(same, "b")}},
    };
    for (const Case& c : cases) {
        const QList<DiffSeg> got = wordDiff(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText));
        EXPECT_EQ(dump(got), dump(c.want)) << c.oldText << " -> " << c.newText;
        EXPECT_EQ(dump(groupDiff(got)), dump(c.grouped)) << "grouped " << c.oldText << " -> " << c.newText;
    }
}

TEST(TextDiff, NonBreakingSpaceIsWhiteSpaceAsInJavaScript) {
    // U+00A0 and U+3000 split words: only the changed word is reported.
    const QString a = QStringLiteral("말씀\u00A0빛\u3000세상"), b = QStringLiteral("말씀\u00A0어둠\u3000세상");
    const QList<DiffSeg> got = wordDiff(a, b);
    // The four segments are the kept start with its U+00A0, the removed word, the added word, and
    // the kept end starting with U+3000.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[1], (DiffSeg{del, QStringLiteral("빛")}));
    EXPECT_EQ(got[2], (DiffSeg{ins, QStringLiteral("어둠")}));
}

TEST(TextDiff, OldAndNewTextComeBackFromTheSegments) {
    const QString a = QStringLiteral("In the beginning was the Word, and the Word was light.");
    const QString b = QStringLiteral("In the very beginning was a Word, and that Word was light!");
    QString oldBack, newBack;
    // Kept and removed segments in order must give the old text, and kept and added ones the new
    // text. This holds whichever alignment the diff chooses.
    for (const DiffSeg& s : wordDiff(a, b)) {
        ASSERT_FALSE(s.text.isEmpty());
        if (s.op != ins) oldBack += s.text;
        if (s.op != del) newBack += s.text;
    }
    EXPECT_EQ(oldBack, a);
    EXPECT_EQ(newBack, b);
}

TEST(TextDiff, TableUpToFourMillionEntriesThenWholeMiddle) {
    // Middles of 2,000 tokens a side: shared words, different separators, a different last word.
    QString oldMiddle, newMiddle;
    // A tab against a newline before each word keeps the middles from sharing a start, and w999
    // against v999 keeps them from sharing an end. Trimming therefore stops at "P" and " Q", and
    // all 2000 tokens a side reach the table, which makes exactly 4,000,000 entries.
    for (int i = 0; i < 1000; ++i) {
        const QString w = QStringLiteral("w%1").arg(i);
        oldMiddle += QStringLiteral("\t") + w;
        newMiddle += QStringLiteral("\n") + (i == 999 ? QStringLiteral("v999") : w);
    }
    const auto wrap = [](const QString& middle) { return QStringLiteral("P") + middle + QStringLiteral(" Q"); };
    const QList<DiffSeg> withTable = wordDiff(wrap(oldMiddle), wrap(newMiddle));
    EXPECT_GT(withTable.size(), 1000) << "2000 x 2000 still builds the table and keeps the shared words";

    // The addition brings a newline and a word, so the product becomes 2000 x 2002 = 4,004,000.
    // Above the limit the shared words are no longer looked for, and the middle is reported as one
    // removal and one addition.
    const QString longer = newMiddle + QStringLiteral("\nextra");
    const QList<DiffSeg> linear = wordDiff(wrap(oldMiddle), wrap(longer));
    ASSERT_EQ(linear.size(), 4) << "one token more on one side reports the middle whole";
    EXPECT_EQ(linear[0], (DiffSeg{same, QStringLiteral("P")}));
    EXPECT_EQ(linear[1], (DiffSeg{del, oldMiddle}));
    EXPECT_EQ(linear[2], (DiffSeg{ins, longer}));
    EXPECT_EQ(linear[3], (DiffSeg{same, QStringLiteral(" Q")}));
}

TEST(TextDiff, StripStyleTags) {
    struct Case {
        QString in;
        QString want;
    };
    // Nested tags are removed up to six levels deep. Six wrappers disappear completely, while
    // seven leave one behind.
    QString seven = QStringLiteral("x"), six = QStringLiteral("x");
    for (int i = 0; i < 7; ++i)
        seven = QStringLiteral("{red:") + seven + QStringLiteral("}");
    for (int i = 0; i < 6; ++i)
        six = QStringLiteral("{blue:") + six + QStringLiteral("}");
    // Malformed tags stay as text: a size of two digits is accepted, one of four is not. An empty
    // tag leaves nothing, tags inside ** are removed too, and the non-breaking hyphen U+2011
    // becomes a plain one.
    const Case cases[] = {
        {QStringLiteral("{size:12|big}"), QStringLiteral("big")},
        {QStringLiteral("{size:1234|big}"), QStringLiteral("{size:1234|big}")},
        {QStringLiteral("a{color:#FFAA00}b{/color}c"), QStringLiteral("abc")},
        {QStringLiteral("{red:}"), QString()},
        {QStringLiteral("**{green:x}**"), QStringLiteral("x")},
        {QStringLiteral("__under__ ~~gone~~ {hi:lit}"), QStringLiteral("under gone lit")},
        {seven, QStringLiteral("{red:x}")},
        {six, QStringLiteral("x")},
        {QStringLiteral("self\u2011made"), QStringLiteral("self-made")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripStyleTags(c.in), c.want) << c.in.toStdString();
}

TEST(TextDiff, SpansColourChangesAndIgnoreMarkup) {
    // Markup is stripped before comparing, so the asterisks around "red" do not count as a change.
    // The four spans are the kept start, the removed word, the added word and the kept end.
    const QList<DiffSpan> light = diffSpans(QStringLiteral("the **red** car"), QStringLiteral("the blue car"));
    ASSERT_EQ(light.size(), 4);
    EXPECT_EQ(light[0].op, same);
    // Kept text carries no colour of its own, so the field has to be tested before it is
    // dereferenced.
    EXPECT_FALSE(light[0].color);
    EXPECT_EQ(light[1].text, QStringLiteral("red"));
    EXPECT_TRUE(light[1].lineThrough);
    EXPECT_EQ(light[1].lineThickness, 2.0);
    EXPECT_EQ(*light[1].color, QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(light[2].weight, 600);
    EXPECT_EQ(*light[2].color, QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(*light[2].background, QColor(0xE8, 0xF5, 0xE9));

    const QList<DiffSpan> dark =
        diffSpans(QStringLiteral("the red car"), QStringLiteral("the blue car"), {.dark = true});
    EXPECT_EQ(*dark[1].color, QColor(0xEF, 0x9A, 0x9A));
    EXPECT_EQ(*dark[2].color, QColor(0xA5, 0xD6, 0xA7));
    // The dark background is a translucent tint, and the tolerance covers rounding in the way
    // QColor stores alpha.
    EXPECT_NEAR(dark[2].background->alphaF(), 0.2, 0.01);

    // Both hyphens are the same after stripping, so the texts are equal and a single kept span
    // remains.
    const QList<DiffSpan> hyphen = diffSpans(QStringLiteral("self\u2011made"), QStringLiteral("self-made"));
    ASSERT_EQ(hyphen.size(), 1);
    EXPECT_EQ(hyphen[0].op, same);
}

} // namespace
} // namespace zelvora::test
