/*
 * Fixes what the text markup means by parsing short inputs and comparing the resulting runs,
 * written out as strings by describeAll. The tables cover complete, broken and overlapping forms;
 * further tests cover the base style, the centre marker and the hook that restyles names, which is
 * shared by the whole process. A test with random input checks what must hold for arbitrary text,
 * and the last table covers stripColorMarkers, which removes colour markup and leaves other forms
 * alone.
 */
#include "markup_support.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// One row of the table. name also becomes part of the test's name, so it must be unique in the
// table and consist of letters and digits.
struct ParseCase {
    const char* name;
    QString input;
    // One string for each run: its text, followed by what differs from the plain style. w is the
    // weight, s the size, c the colour, bg the background, i italic, u underline, x strike and dc
    // the colour of the underline; an arrow leads to the link target. A line end inside a run is
    // written as a backslash and an n.
    QStringList runs;
};

// GoogleTest finds this function through the namespace of ParseCase and uses it to print the
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

const FormattedTextStyle kPlain{};

class FormattedTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FormattedTextParse, GivesTheRuns) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(describeAll(FormattedText::parse(c.input, kPlain)), c.runs) << c.input.toStdString();
}

// Two opening colour markers and the closing one. Colours form a stack: A, 1, B, 2, E, 3, E, 4
// puts 2 in the second colour, 3 back in the first and 4 in none. A colour left open runs to the
// end, and a surplus closing marker is dropped without effect.
const QString A = QStringLiteral("{color:#112233}");
const QString B = QStringLiteral("{color:#445566}");
const QString E = QStringLiteral("{/color}");

// Text that is not a complete form stays in the output as typed. Sizes have one to three digits
// and are held between 6 and 96, so 3 gives 6 and 200 gives 96, while 1234 is plain text. In a
// colour, three digits are doubled, so abc gives AABBCC, and eight digits start with the alpha
// value; four digits are hidden but set no colour, and nine are text. Forms do not nest: in
// **{red:x}** the inner part is shown as bold text. An open colour reaches into the other forms,
// except the named colours and the headings.
INSTANTIATE_TEST_SUITE_P(
    Table, FormattedTextParse,
    ::testing::Values(
        ParseCase{"empty", QString(), {}},
        ParseCase{"plain", QStringLiteral("그냥 글 plain"), {QStringLiteral("그냥 글 plain")}},
        ParseCase{"twoBoldOnOneLine",
                  QStringLiteral("**a** and **b**"),
                  {QStringLiteral("a w=700"), QStringLiteral(" and "), QStringLiteral("b w=700")}},
        ParseCase{"italic", QStringLiteral("x *i* y"), {"x ", QStringLiteral("i i"), " y"}},
        ParseCase{"underline", QStringLiteral("__u__"), {QStringLiteral("u u")}},
        ParseCase{"strike", QStringLiteral("~~s~~"), {QStringLiteral("s x")}},
        ParseCase{"highlight", QStringLiteral("{hi:h}"), {QStringLiteral("h bg=#FFF59D")}},
        ParseCase{"namedColours",
                  QStringLiteral("{red:r}{blue:b}{green:g}{orange:o}{purple:p}"),
                  {QStringLiteral("r c=#D32F2F w=500"), QStringLiteral("b c=#1976D2 w=500"),
                   QStringLiteral("g c=#388E3C w=500"), QStringLiteral("o c=#EF6C00 w=500"),
                   QStringLiteral("p c=#7B1FA2 w=500")}},
        ParseCase{"namedColourFirstBraceCloses",
                  QStringLiteral("{red:a}b}"),
                  {QStringLiteral("a c=#D32F2F w=500"), QStringLiteral("b}")}},
        ParseCase{"capitalColourNameIsText", QStringLiteral("{Red:r}"), {QStringLiteral("{Red:r}")}},
        ParseCase{"sizesClamped",
                  QStringLiteral("{size:3|a}{size:200|b}{size:20|c}"),
                  {QStringLiteral("a s=6"), QStringLiteral("b s=96"), QStringLiteral("c s=20")}},
        ParseCase{"fourDigitSizeIsText", QStringLiteral("{size:1234|a}"), {QStringLiteral("{size:1234|a}")}},
        // \d is ASCII: other scripts' digits do not make a size.
        ParseCase{"nonAsciiDigitsAreText",
                  QStringLiteral("{size:\u0663|a}{size:\uFF11\uFF12|b}"),
                  {QStringLiteral("{size:\u0663|a}{size:\uFF11\uFF12|b}")}},
        ParseCase{"footnoteVanishes", QStringLiteral("x{fn:note\nmore}y"), {"x", "y"}},
        ParseCase{"headings",
                  QStringLiteral("{h1:Title}{h2:Sub}"),
                  {QStringLiteral("Title s=20.3 w=800"), QStringLiteral("Sub s=16.8 w=700")}},
        ParseCase{"headingKeepsLineEnd", QStringLiteral("{h1:A\nB}"), {QStringLiteral("A\\nB s=20.3 w=800")}},
        ParseCase{"level3IsText", QStringLiteral("{h3:x}"), {QStringLiteral("{h3:x}")}},
        ParseCase{"nameMarkWithoutSize", QStringLiteral("{nm:Koral}"), {QStringLiteral("Koral s=12.5 i")}},
        ParseCase{"threeDigitColour",
                  QStringLiteral("{color:#abc}A{/color}B"),
                  {QStringLiteral("A c=#AABBCC"), QStringLiteral("B")}},
        ParseCase{"eightDigitColourHasAlpha",
                  QStringLiteral("{color:#80112233}x"),
                  {QStringLiteral("x c=#80112233")}},
        ParseCase{"fourDigitColourHiddenButNoColour", QStringLiteral("{color:#abcd}A"), {QStringLiteral("A")}},
        ParseCase{"nineDigitsAreText",
                  QStringLiteral("{color:#123456789}A"),
                  {QStringLiteral("{color:#123456789}A")}},
        ParseCase{"colourStack",
                  A + "1" + B + "2" + E + "3" + E + "4",
                  {QStringLiteral("1 c=#112233"), QStringLiteral("2 c=#445566"), QStringLiteral("3 c=#112233"),
                   QStringLiteral("4")}},
        ParseCase{"unclosedColourRunsToEnd", A + "abc", {QStringLiteral("abc c=#112233")}},
        ParseCase{"surplusCloseDoesNothing", "a" + E + "b", {"a", "b"}},
        ParseCase{"colourReachesFormsButNotNamedOrHeadings",
                  A + "**b**{hi:h}{nm:n}{red:r}{h2:t}",
                  {QStringLiteral("b c=#112233 w=700"), QStringLiteral("h c=#112233 bg=#FFF59D"),
                   QStringLiteral("n c=#112233 s=12.5 i"), QStringLiteral("r c=#D32F2F w=500"),
                   QStringLiteral("t s=16.8 w=700")}},
        ParseCase{"linkInsideAndOutsideColour",
                  A + "[in](https://a.org/x)" + E + " [out](https://b.org)",
                  {QStringLiteral("in c=#112233 u dc=#112233 ->https://a.org/x"), " ",
                   QStringLiteral("out c=#1769D2 u dc=#1769D2 ->https://b.org")}},
        ParseCase{"linkLabelMaySpanLines",
                  QStringLiteral("[two\nlines](https://a.org)"),
                  {QStringLiteral("two\\nlines c=#1769D2 u dc=#1769D2 ->https://a.org")}},
        ParseCase{"linkTargetWithSpaceIsText", QStringLiteral("[a](x y)"), {QStringLiteral("[a](x y)")}},
        // \s is Unicode white space: a no-break or ideographic space ends a link target too, while
        // U+0085 (not white space to JavaScript) does not.
        ParseCase{"linkTargetWithUnicodeSpaceIsText",
                  QStringLiteral("[a](x\u00A0y) [b](x\u3000y)"),
                  {QStringLiteral("[a](x\u00A0y) [b](x\u3000y)")}},
        ParseCase{"nelIsNotWhiteSpace",
                  QStringLiteral("[a](x\u0085y)"),
                  {QStringLiteral("a c=#1769D2 u dc=#1769D2 ->x\u0085y")}},
        ParseCase{"linkTargetWithParenthesisIsText",
                  QStringLiteral("[a](x(y))"),
                  {QStringLiteral("[a](x(y))")}},
        ParseCase{"boldAcrossLineEndIsText", QStringLiteral("**a\nb**"), {QStringLiteral("**a\\nb**")}},
        // "." stops at every JavaScript line terminator, not only at \n.
        ParseCase{"italicAcrossCrIsText", QStringLiteral("*a\rb*"), {QStringLiteral("*a\rb*")}},
        ParseCase{"boldAcrossLineSeparatorIsText",
                  QStringLiteral("**c\u2028d** ~~e\u2029f~~"),
                  {QStringLiteral("**c\u2028d** ~~e\u2029f~~")}},
        ParseCase{"noNesting", QStringLiteral("**{red:x}**"), {QStringLiteral("{red:x} w=700")}},
        ParseCase{"boldBeforeItalic", QStringLiteral("**x*"), {QStringLiteral("*x i")}},
        ParseCase{"loneStar", QStringLiteral("a * b"), {QStringLiteral("a * b")}},
        ParseCase{"unclosedForms",
                  QStringLiteral("[label]( ~~a {size:|x} {h3:y}\n{hi:open\n{fn:}"),
                  {QStringLiteral("[label]( ~~a {size:|x} {h3:y}\\n{hi:open\\n{fn:}")}},
        ParseCase{"badColourHex", QStringLiteral("{color:#zzz}x"), {QStringLiteral("{color:#zzz}x")}},
        ParseCase{"centreMarkerDropped", QStringLiteral("{center}Hello"), {QStringLiteral("Hello")}},
        ParseCase{"spaceBeforeCentreMarkerShowsIt",
                  QStringLiteral(" {center}Hello"),
                  {QStringLiteral(" {center}Hello")}},
        ParseCase{"utf16Surrogates",
                  QStringLiteral("**\U0001F600**\U0001F600"),
                  {QStringLiteral("\U0001F600 w=700"), QStringLiteral("\U0001F600")}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(FormattedText, SizesFollowTheBaseStyle) {
    FormattedTextStyle base;
    base.fontSize = 20;
    base.color = QColor(0x20, 0x20, 0x20);
    base.italic = true;
    EXPECT_EQ(describeAll(FormattedText::parse(QStringLiteral("{nm:n}{h2:h}{h1:g}x"), base)),
              (QStringList{QStringLiteral("n c=#202020 s=18.5 i"), QStringLiteral("h c=#202020 s=24 w=700 i"),
                           QStringLiteral("g c=#202020 s=29 w=800 i"), QStringLiteral("x c=#202020 s=20 i")}));
}

TEST(FormattedText, CentreMarker) {
    // The marker counts only at the very start and in lower case; a single space before it turns
    // it into ordinary text.
    EXPECT_TRUE(FormattedText::isCentered(QStringLiteral("{center}x")));
    EXPECT_FALSE(FormattedText::isCentered(QStringLiteral(" {center}x")));
    EXPECT_FALSE(FormattedText::isCentered(QStringLiteral("{Center}x")));
    // One marker is taken off for each call, so a doubled marker leaves one in the text.
    EXPECT_EQ(FormattedText::stripCenter(QStringLiteral("{center}{center}x")), QStringLiteral("{center}x"));
    EXPECT_EQ(FormattedText::stripCenter(QStringLiteral(" {center}x")), QStringLiteral(" {center}x"));
}

class NameStylerTest : public ::testing::Test {
  protected:
    // The styler is static and would otherwise stay in place for later tests. The one set below
    // also holds a reference to a local list that is gone by then. An empty function switches
    // styling off.
    void TearDown() override { FormattedText::setNameStyler({}); }
};

TEST_F(NameStylerTest, PlainStretchesGoThroughTheStylerWithTheCurrentStyle) {
    QList<std::pair<QString, std::optional<QColor>>> calls;
    // Marks "Koral" and returns the rest unchanged, the way the name marker does.
    FormattedText::setNameStyler([&calls](const QString& text, const FormattedTextStyle& style) {
        // Notes the text and the colour in force for each call, so the test can see which
        // stretches reach the styler and in which style.
        calls.append({text, style.color});
        QList<FormattedSpan> out;
        const qsizetype at = text.indexOf(QStringLiteral("Koral"));
        if (at < 0) return QList<FormattedSpan>{FormattedSpan{text, style, std::nullopt, {}}};
        // Works on a copy of the style it was given, so the name becomes bold and keeps the
        // surrounding colour.
        FormattedTextStyle name = style;
        name.weight = 700;
        // Empty pieces are left out: " Koral" gives a space and the name, with nothing after it.
        // The 5 below is the length of the name.
        if (at > 0) out.append(FormattedSpan{text.left(at), style, std::nullopt, {}});
        out.append(FormattedSpan{QStringLiteral("Koral"), name, std::nullopt, {}});
        if (at + 5 < text.size()) out.append(FormattedSpan{text.mid(at + 5), style, std::nullopt, {}});
        return out;
    });
    const auto spans = FormattedText::parse(
        QStringLiteral("see Koral, ") + A + QStringLiteral("then **b** Koral") + E + QStringLiteral("."), kPlain);
    EXPECT_EQ(describeAll(spans),
              (QStringList{"see ", QStringLiteral("Koral w=700"), ", ", QStringLiteral("then  c=#112233"),
                           QStringLiteral("b c=#112233 w=700"), QStringLiteral("  c=#112233"),
                           QStringLiteral("Koral c=#112233 w=700"), "."}));
    // The plain stretches are "see Koral, ", "then ", " Koral" and ".". The bold b is a form of
    // its own and does not go through the styler. The fatal check comes first because the lines
    // below index into the list.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].first, QStringLiteral("see Koral, "));
    EXPECT_FALSE(calls[0].second.has_value());
    EXPECT_EQ(calls[1].first, QStringLiteral("then "));
    EXPECT_EQ(calls[1].second, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(calls[2].first, QStringLiteral(" Koral"));
    EXPECT_EQ(calls[3].first, QStringLiteral("."));
    // The closing marker has ended the colour, so the last stretch is passed on without one.
    EXPECT_FALSE(calls[3].second.has_value());
}

TEST_F(NameStylerTest, WithoutStylerAMarkupFreeTextIsOneRun) {
    const auto spans = FormattedText::parse(QStringLiteral("a\nb"), kPlain);
    // A line end does not split a run; the text stays in one piece with the base style unchanged
    // and nothing to tap.
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].text, QStringLiteral("a\nb"));
    EXPECT_EQ(spans[0].style, kPlain);
    EXPECT_FALSE(spans[0].onTap);
}

// Random runs of markup characters never break the parse: every run is a non-empty slice of the
// input, in input order.
TEST(FormattedText, RandomInputNeverBreaksAndShowsPiecesInOrder) {
    // Besides the markup characters it holds the letters of the keywords, so that pieces of real
    // forms can arise by chance.
    const QString alphabet = QStringLiteral("*_~{}[]()#:|/\n abc12hinmcolorsizefnred\u00A0");
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        QString input;
        // The upper bound is exclusive: lengths run from 0 to 39, so empty input is among them and
        // must give no runs that break the checks below.
        const int len = int(rng.bounded(40));
        for (int i = 0; i < len; ++i)
            input.append(alphabet.at(int(rng.bounded(alphabet.size()))));
        // A complete colour marker would hardly ever come about by chance, so about one round in
        // four gets one. Adding 1 to the size allows the very end as a position and keeps the
        // bound above zero for empty input.
        if (rng.bounded(4) == 0) input.insert(int(rng.bounded(input.size() + 1)), QStringLiteral("{color:#abc}"));
        const auto spans = FormattedText::parse(input, kPlain);
        qsizetype from = 0;
        for (const FormattedSpan& s : spans) {
            ASSERT_FALSE(s.text.isEmpty()) << input.toStdString();
            // The search starts where the previous run ended, so runs may skip markup but not
            // overlap or change places. Taking the earliest match leaves the most room for the
            // runs that follow, so repeated characters cannot cause a false failure.
            const qsizetype at = input.indexOf(s.text, from);
            ASSERT_GE(at, 0) << input.toStdString();
            from = at + s.text.size();
        }
    }
}

// input is the text with markup and output the text that must remain; name serves as part of the
// test's name, as in ParseCase.
struct StripCase {
    const char* name;
    QString input;
    QString output;
};
// An overload for this struct, so that failures show the case name and not the bytes of the
// parameter.
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

class StripColorMarkers : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripColorMarkers, RemovesOnlyColourMarkup) {
    EXPECT_EQ(stripColorMarkers(GetParam().input), GetParam().output);
}

// Colour markers vanish and a named colour leaves its inner text, so "a {red:b} {purple:c}"
// becomes "a b c" and an empty one disappears. Inner text may hold a line end but no brace:
// {red:a{b}c} stays as it is. Markers with two or nine digits are not colours and remain, as do
// bold, highlight, size and a colour name with a capital.
INSTANTIATE_TEST_SUITE_P(
    Table, StripColorMarkers,
    ::testing::Values(
        StripCase{"markers", QStringLiteral("{color:#abc}x{/color} {color:#11223344}y"), QStringLiteral("x y")},
        StripCase{"namedToInner", QStringLiteral("a {red:b} {purple:c}"), QStringLiteral("a b c")},
        StripCase{"emptyInner", QStringLiteral("a{green:}b"), QStringLiteral("ab")},
        StripCase{"innerLineEnd", QStringLiteral("{blue:line\nbreak}"), QStringLiteral("line\nbreak")},
        StripCase{"innerBracesUnchanged", QStringLiteral("{red:a{b}c}"), QStringLiteral("{red:a{b}c}")},
        StripCase{"otherFormsStay", QStringLiteral("**b** {hi:h} {Red:x} {size:9|s}"),
                  QStringLiteral("**b** {hi:h} {Red:x} {size:9|s}")},
        StripCase{"badMarkersStay", QStringLiteral("{color:#12}x{color:#123456789}"),
                  QStringLiteral("{color:#12}x{color:#123456789}")}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvora::test
