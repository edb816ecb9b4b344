/*
 * Runs SourceMapService::splitSentences over a table of texts and compares the pieces it gives, in
 * order, with the expected ones. Each row of the table becomes a test of its own, so a new rule or
 * edge case needs only a new row.
 */
#include "services/research/cards/source_map_service.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using zelvora::SourceMapService;

namespace {
// One text with the sentences it should give. The name also becomes part of the gtest name, so it
// must be unique in the table and made of letters, digits and underscores.
struct SplitCase {
    const char* name;
    QString text;
    QStringList sentences;
};
// gtest finds this through the argument's type, so it has to stay in the same namespace as
// SplitCase. Failure messages then show the short name instead of the raw contents.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitSentences : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSentences, GivesTheExpectedSentences) {
    EXPECT_EQ(SourceMapService::splitSentences(GetParam().text), GetParam().sentences);
}

// Both are well over the 25 characters a piece needs to be kept, so rows built from them test the
// splitting and not the length rule.
const QString kLong1 = QStringLiteral("The first sentence is long enough.");
const QString kLong2 = QStringLiteral("And the second one is long as well!");

// A cut needs a full stop, question mark or exclamation mark followed by white space, so "3.14"
// stays whole. Stops of known abbreviations do not cut, in either case of letters, and come back
// unchanged in the result. Pieces are trimmed and dropped below 25 characters: the 24 letters up
// to "x" give nothing, the 25 up to "y" give one piece. A text without any stop counts as one
// piece, and an empty one gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitSentences,
    ::testing::Values(
        SplitCase{"TwoSentences", kLong1 + QStringLiteral("  ") + kLong2, {kLong1, kLong2}},
        SplitCase{
            "QuestionAndNewline",
            QStringLiteral("Where did the travellers go?\nThey went to the mountain."),
            {QStringLiteral("Where did the travellers go?"), QStringLiteral("They went to the mountain.")}},
        SplitCase{"AbbreviationsOfAnyCaseKeepTheirStop",
                  QStringLiteral("MR. Smith met dr. Jones on the road. Then VOL. 3 was read by all of them."),
                  {QStringLiteral("MR. Smith met dr. Jones on the road."),
                   QStringLiteral("Then VOL. 3 was read by all of them.")}},
        SplitCase{
            "IeAndEgComeBackUnchanged",
            QStringLiteral("Some words, i.e. these ones, stay together. Others, e.g. those, do too here."),
            {QStringLiteral("Some words, i.e. these ones, stay together."),
             QStringLiteral("Others, e.g. those, do too here.")}},
        SplitCase{"AbbreviationInsideAWordStillEndsTheSentence",
                  QStringLiteral("The assembly finally closed. Next morning they all went home."),
                  {QStringLiteral("The assembly finally closed."),
                   QStringLiteral("Next morning they all went home.")}},
        SplitCase{"EtAlAndNumber",
                  QStringLiteral(
                      "Smith et al. wrote it in No. 5 of the series. The rest of it came much later on."),
                  {QStringLiteral("Smith et al. wrote it in No. 5 of the series."),
                   QStringLiteral("The rest of it came much later on.")}},
        SplitCase{"ShortPiecesAreDropped",
                  QStringLiteral("Too short. ") + kLong1 + QStringLiteral(" Tiny."),
                  {kLong1}},
        SplitCase{"OnlyAShortSentence", QStringLiteral("Short one."), {}},
        SplitCase{"NoBreakGivesTheTrimmedText",
                  QStringLiteral("  a text without any final full stop at all  "),
                  {QStringLiteral("a text without any final full stop at all")}},
        SplitCase{"TwentyFourCharactersAreTooFew", QStringLiteral("abcdefghijklmnopqrstuvwx"), {}},
        SplitCase{"TwentyFiveCharactersAreEnough",
                  QStringLiteral("abcdefghijklmnopqrstuvwxy"),
                  {QStringLiteral("abcdefghijklmnopqrstuvwxy")}},
        SplitCase{"StopWithoutSpaceDoesNotSplit",
                  QStringLiteral("The numbers 3.14 and 2.71 are known to all."),
                  {QStringLiteral("The numbers 3.14 and 2.71 are known to all.")}},
        // Unicode spaces count as white space, as in the texts' own tools.
        SplitCase{"NoBreakSpaceAndIdeographicSpaceSplit",
                  kLong1 + QChar(0x00A0) + kLong2 + QChar(0x3000) + kLong1,
                  {kLong1, kLong2, kLong1}},
        // U+0085 is not white space there: no split, and it is not trimmed away.
        SplitCase{
            "NextLineIsNotWhiteSpace", kLong1 + QChar(0x0085) + kLong2, {kLong1 + QChar(0x0085) + kLong2}},
        SplitCase{"ByteOrderMarkIsTrimmed", QChar(0xFEFF) + kLong1, {kLong1}},
        // Only ASCII letters spell an abbreviation: the long s does not stand for "s".
        SplitCase{"LongSIsNoAbbreviationLetter",
                  QStringLiteral("The pilgrims finally came to \u017Ft. After that day they never left."),
                  {QStringLiteral("The pilgrims finally came to \u017Ft."),
                   QStringLiteral("After that day they never left.")}},
        SplitCase{"EmptyText", QString(), {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
} // namespace
