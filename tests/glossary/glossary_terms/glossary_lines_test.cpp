/*
 * Checks how one glossary line is read: entry() splits it into term and rendering, termOf() gives
 * the term alone, withRendering() swaps the rendering and mergeKeyOf() gives the key used for
 * merging. A line without a term is a free line, such as a heading or a note; entry() returns
 * nothing for it and termOf() an empty text.
 */
#include "services/glossary/glossary_lines.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <optional>

using namespace zelvora;

namespace {

struct LineCase {
    const char* name;
    QString line;
    std::optional<std::pair<QString, QString>> entry;  // term, rendering
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineGrammar : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineGrammar, TellsEntriesFromFreeLines) {
    const auto e = GlossaryLines::entry(GetParam().line);
    // This must be an ASSERT: the lines below dereference both optionals, which is only valid once
    // they are known to agree.
    ASSERT_EQ(e.has_value(), GetParam().entry.has_value());
    if (!e) {
        EXPECT_TRUE(GlossaryLines::termOf(GetParam().line).isEmpty());
        return;
    }
    EXPECT_EQ(e->term, GetParam().entry->first);
    EXPECT_EQ(e->rendering, GetParam().entry->second);
}

using P = std::pair<QString, QString>;
// The first equals sign splits the line, so "x = a=b" gives "x" and "a=b". The byte order mark
// needs handling of its own, because U+FEFF is not white space to QString::trimmed.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineGrammar,
    ::testing::Values(
        LineCase{"Plain", QStringLiteral("Solvard = 솔바르"), P{QStringLiteral("Solvard"), QStringLiteral("솔바르")}},
        LineCase{"NoBlanks", QStringLiteral("a=b"), P{QStringLiteral("a"), QStringLiteral("b")}},
        LineCase{"EqualsFirstIsFree", QStringLiteral("=b"), std::nullopt},
        LineCase{"OnlyBlankBeforeEqualsIsFree", QStringLiteral("  \t= b"), std::nullopt},
        LineCase{"SecondEqualsBelongsToRendering", QStringLiteral("x = a=b"), P{QStringLiteral("x"), QStringLiteral("a=b")}},
        LineCase{"EmptyRendering", QStringLiteral("term ="), P{QStringLiteral("term"), QString()}},
        LineCase{"HeadingIsFree", QStringLiteral("[2. 어법 규칙]"), std::nullopt},
        LineCase{"BlankIsFree", QStringLiteral("   "), std::nullopt},
        LineCase{"CarriageReturnAndBomTrimmed", QStringLiteral("\uFEFFterm = r\r"), P{QStringLiteral("term"), QStringLiteral("r")}},
        LineCase{"InnerSpacingKept", QStringLiteral(" two  words = x"), P{QStringLiteral("two  words"), QStringLiteral("x")}}));

TEST(GlossaryLines, TermsCompareExactlyButIgnoreOuterSpace) {
    EXPECT_EQ(GlossaryLines::termOf(QStringLiteral("  Abc =x")), GlossaryLines::termOf(QStringLiteral("Abc= y")));
    EXPECT_NE(GlossaryLines::termOf(QStringLiteral("Abc=x")), GlossaryLines::termOf(QStringLiteral("abc=x")));
}

// Everything up to and including the first equals sign stays, and the new rendering follows
// without a blank: "  term  = old = x" becomes "  term  =new". A free line comes back unchanged.
TEST(GlossaryLines, ChangedRenderingKeepsTheTermPartAsItStood) {
    EXPECT_EQ(GlossaryLines::withRendering(QStringLiteral("  term  = old = x"), QStringLiteral("new")),
              QStringLiteral("  term  =new"));
    EXPECT_EQ(GlossaryLines::withRendering(QStringLiteral("[heading]"), QStringLiteral("new")), QStringLiteral("[heading]"));
}

// An equals sign goes before an arrow, so the key of "a → b = c" is "a → b". The arrow splits only
// a line without an equals sign, and an arrow with nothing before it gives no key.
TEST(GlossaryLines, MergeKeyAlsoTakesArrowLines) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a = b"), QStringLiteral("a")},
        {QStringLiteral("  영어 → 순우리말  "), QStringLiteral("영어")},
        {QStringLiteral("a → b = c"), QStringLiteral("a → b")},
        {QStringLiteral("→ b"), QString()},
        {QStringLiteral("# note"), QString()},
        {QString(), QString()},
    };
    for (const auto& [line, key] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(GlossaryLines::mergeKeyOf(line), key);
    }
}

} // namespace
