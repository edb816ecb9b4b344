/*
 * Checks the conversion of UTF-16 arguments to UTF-8 and the building of the argument list from
 * argv. Both cut an argument at kMaxArgumentUnits, and the conversion gives an empty result for
 * invalid UTF-16 instead of a partly converted one.
 */
#include "command_line.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using zelvora::host::commandLineArgumentsUtf8;
using zelvora::host::kMaxArgumentUnits;
using zelvora::host::utf16ToUtf8;

namespace {

struct ConversionCase {
    const char* name;
    std::u16string input;
    QByteArray expected;
};
// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf16ToUtf8Test : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Utf16ToUtf8Test, Converts) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(utf16ToUtf8(c.input.c_str()), c.expected);
}

// One unpaired surrogate empties the whole result: "abc" before a lone high half is lost too.
// StopsAtTerminator gives its length, 5, so that the string really holds the zero and what follows
// it. The literal with \xD800 is split because "b" would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8Test,
    ::testing::Values(ConversionCase{"Ascii", u"a", QByteArray("a")},
                      ConversionCase{"Korean", u"\uB9D0\uC500", QByteArray("\xEB\xA7\x90\xEC\x94\x80")},
                      ConversionCase{"SurrogatePair", u"\U0001F600", QByteArray("\xF0\x9F\x98\x80")},
                      ConversionCase{"Empty", u"", QByteArray()},
                      ConversionCase{"StopsAtTerminator", std::u16string(u"ab\0cd", 5), QByteArray("ab")},
                      ConversionCase{"LoneHighSurrogate",
                                     u"a\xD800"
                                     u"b",
                                     QByteArray()},
                      ConversionCase{"LoneLowSurrogate", u"\xDC00", QByteArray()},
                      ConversionCase{"HighSurrogateAtEnd", u"abc\xDBFF", QByteArray()},
                      ConversionCase{"SwappedPair", u"\xDE00\xD83D", QByteArray()}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, NullIsEmpty) {
    EXPECT_TRUE(utf16ToUtf8(nullptr).isEmpty());
}

TEST(Utf16ToUtf8, OverLongArgumentIsCut) {
    // ASCII only, so one unit is one byte and the sizes can be compared directly.
    const std::u16string longArg(kMaxArgumentUnits + 500, u'x');
    const QByteArray out = utf16ToUtf8(longArg.c_str());
    EXPECT_EQ(out.size(), kMaxArgumentUnits);
    EXPECT_EQ(out, QByteArray(kMaxArgumentUnits, 'x'));

    const std::u16string exact(kMaxArgumentUnits, u'y');
    EXPECT_EQ(utf16ToUtf8(exact.c_str()).size(), kMaxArgumentUnits);
}

TEST(Utf16ToUtf8, CutThroughSurrogatePairIsInvalid) {
    // The last counted unit is the high half of a pair: what is left is not valid UTF-16.
    std::u16string arg(kMaxArgumentUnits - 1, u'x');
    // The pair adds two units, one more than the limit allows, so the cut falls between its
    // halves.
    arg += u"\U0001F600";
    EXPECT_TRUE(utf16ToUtf8(arg.c_str()).isEmpty());

    // One unit shorter, the pair fits whole.
    std::u16string fits(kMaxArgumentUnits - 2, u'x');
    // Now the units add up to exactly the limit and nothing is cut.
    fits += u"\U0001F600";
    EXPECT_TRUE(utf16ToUtf8(fits.c_str()).endsWith("\xF0\x9F\x98\x80"));
}

// Four entries give three arguments: the program path is dropped, and the empty last one is kept
// as an empty entry.
TEST(CommandLineArguments, SkipsProgramAndKeepsOrder) {
    const char* argv[] = {"/opt/zelvora/Zelvora", "a", "\xEB\xA7\x90\xEC\x94\x80", ""};
    const QList<QByteArray> args = commandLineArgumentsUtf8(4, argv);
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], "a");
    EXPECT_EQ(args[1], QByteArray("\xEB\xA7\x90\xEC\x94\x80"));
    EXPECT_EQ(args[2], QByteArray());
}

TEST(CommandLineArguments, NoArgumentsGiveEmptyList) {
    const char* argv[] = {"Zelvora"};
    EXPECT_TRUE(commandLineArgumentsUtf8(1, argv).isEmpty());
    // With a count of 0 there is not even a program name to skip, and argv may be null.
    EXPECT_TRUE(commandLineArgumentsUtf8(0, nullptr).isEmpty());
}

// The limit holds for each argument by itself; the one after the cut stays whole.
TEST(CommandLineArguments, OverLongArgumentIsCutAndOthersStay) {
    const std::string longArg(kMaxArgumentUnits + 10, 'z');
    const char* argv[] = {"Zelvora", longArg.c_str(), "next"};
    const QList<QByteArray> args = commandLineArgumentsUtf8(3, argv);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].size(), kMaxArgumentUnits);
    EXPECT_EQ(args[1], "next");
}

} // namespace
