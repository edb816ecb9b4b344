/*
 * Tests the focus that leads a reader to a passage: the shared holder that announces changes, the
 * check for cross-reference keys, and the text search behind the copied quote. The search folds
 * body and needle to a common form, finds the needle there, and uses a map of positions to cut the
 * passage from the untouched body, running on to the end of the sentence. The copy text then adds
 * quotes and the number, or falls back to the whole body.
 */
#include "services/reading/src_focus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <ostream>
#include <optional>
#include "support/qstring_print.h"

using namespace zelvora;

namespace {

// Fills the fields that the tests do not vary. The number 12 is the one that shows up in the
// copied text below.
SrcFocus focusOf(const char* key, std::optional<QString> find = std::nullopt,
                 std::optional<QString> alt = std::nullopt) {
    SrcFocus f;
    f.bookId = 3;
    f.paraId = 7;
    f.num = QStringLiteral("12");
    f.anchorKey = QString::fromUtf8(key);
    f.findText = std::move(find);
    f.findTextAlt = std::move(alt);
    return f;
}

} // namespace

// The holder is one object for the whole process, so the test expects it empty at the start and
// clears it again at the end.
TEST(SrcFocusHolder, NotifiesOnlyWhenTheValueChanges) {
    SrcFocusHolder& holder = srcFocus();
    EXPECT_EQ(&holder, &SrcFocusHolder::instance());
    EXPECT_FALSE(holder.value());

    QSignalSpy spy(&holder, &SrcFocusHolder::changed);
    holder.set(std::nullopt);
    EXPECT_EQ(spy.count(), 0);

    const SrcFocus gem = focusOf("gem:5", QStringLiteral("light"));
    holder.set(gem);
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(holder.value());
    EXPECT_EQ(*holder.value(), gem);

    // Setting an equal value is silent, so the count stays at 1.
    holder.set(gem);
    EXPECT_EQ(spy.count(), 1);

    // A change in the second text alone makes the focus a different value and is announced.
    SrcFocus other = gem;
    other.findTextAlt = QStringLiteral("light");
    holder.set(other);
    EXPECT_EQ(spy.count(), 2);

    holder.set(std::nullopt);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(holder.value());
}

// The prefix must match exactly, with its colon, case and position: "xref:" with nothing after it
// counts, while "XREF:p1", " xref:p1" and "xre:f" do not.
TEST(SrcFocusIsXref, OnlyAGivenFocusWhoseKeyStartsWithXref) {
    EXPECT_FALSE(srcFocusIsXref(std::nullopt));
    EXPECT_TRUE(srcFocusIsXref(focusOf("xref:p123")));
    EXPECT_TRUE(srcFocusIsXref(focusOf("xref:")));
    for (const char* key : {"gem:1", "bm:2", "evt-9", "", "XREF:p1", " xref:p1", "xre:f"})
        EXPECT_FALSE(srcFocusIsXref(focusOf(key))) << key;
}

TEST(SrcNormalizeMap, FoldsQuotesSpaceAndCaseAndMapsBack) {
    // Two spaces, A’s, three spaces, Word, one space.
    const SrcNormalized n = srcNormalizeMap(QStringLiteral("  A\u2019s   Word "));
    EXPECT_EQ(n.text, QStringLiteral("a's word"));
    // One entry per unit of the folded text, giving its place in the original. A, the quote and s
    // stand at 2 to 4, the three blanks from 5 to 7 become one at 5, and Word follows at 8 to 11.
    // The outer blanks leave no entry.
    EXPECT_EQ(n.map, (QList<qsizetype>{2, 3, 4, 5, 8, 9, 10, 11}));

    EXPECT_EQ(srcNormalize(QStringLiteral("\u201CSay\u201D \u2018so\u2019\t\n\u3000Now")),
              QStringLiteral("\"say\" 'so' now"));
    // Dashes are not folded, so a needle with a plain hyphen would not match this one.
    EXPECT_EQ(srcNormalize(QStringLiteral("Grace\u2014Love")), QStringLiteral("grace\u2014love"));

    // A run of mixed white space is one blank at the position of its first character.
    const SrcNormalized run = srcNormalizeMap(QStringLiteral("  A\t\n B\u2019s  "));
    EXPECT_EQ(run.text, QStringLiteral("a b's"));
    EXPECT_EQ(run.map, (QList<qsizetype>{2, 3, 6, 7, 8}));

    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\u00A0\uFEFF")}) {
        const SrcNormalized e = srcNormalizeMap(blank);
        EXPECT_TRUE(e.text.isEmpty());
        EXPECT_TRUE(e.map.isEmpty());
    }
}

TEST(SrcNormalizeMap, WhiteSpaceIsJavaScriptsClass) {
    // The byte-order mark is white space there; U+0085 is not (QChar::isSpace says the opposite).
    EXPECT_EQ(srcNormalize(QStringLiteral("a\uFEFFb")), QStringLiteral("a b"));
    EXPECT_EQ(srcNormalize(QStringLiteral("a\u0085b")), QStringLiteral("a\u0085b"));
    EXPECT_EQ(srcNormalize(QStringLiteral("a\u2009\u202F\u205Fb")), QStringLiteral("a b"));
}

// The map counts UTF-16 units, not letters: the blank at 0 is dropped, the capital's two units
// keep 1 and 2, and x keeps 3. With one entry per letter, positions after such a letter would be
// off.
TEST(SrcNormalizeMap, LettersOutsideTheBasicPlaneKeepOnePositionPerUnit) {
    // Deseret capital long I lowers to its small letter, both two units long.
    const SrcNormalized n = srcNormalizeMap(QStringLiteral(" \U00010400x"));
    EXPECT_EQ(n.text, QStringLiteral("\U00010428x"));
    EXPECT_EQ(n.map, (QList<qsizetype>{1, 2, 3}));
}

struct FoundCase {
    const char* name;
    const char* body;
    const char* needle;
    // No value means that no passage may be found.
    std::optional<const char*> want;
};

class SrcFoundSentenceCases : public ::testing::TestWithParam<FoundCase> {};

TEST_P(SrcFoundSentenceCases, Passage) {
    const FoundCase& c = GetParam();
    const auto got = srcFoundSentence(QString::fromUtf8(c.body), QString::fromUtf8(c.needle));
    // An unexpected passage is printed, and the early return keeps the comparison below from
    // reading a value that is not wanted.
    if (!c.want) {
        EXPECT_FALSE(got) << c.name << ": " << got.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, QString::fromUtf8(*c.want)) << c.name;
}

// The sentence end is looked for from the end of the needle, not from its start: "two. three"
// passes over its own full stop and runs to "four.", while a needle already ending in one, "alpha
// beta.", is not carried on to "Gamma." A full stop counts when white space or the end of the body
// follows, with closing quotes and brackets allowed between, so neither "3.5" nor "no."x ends
// anything. Without an end, the needle's own stretch is returned. Tests are named by index because
// the descriptions hold blanks, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Table, SrcFoundSentenceCases,
    ::testing::Values(
        FoundCase{"runs on to the end of its sentence", "First part. The love of God is great. Then more.",
                  "love of god", "love of God is great."},
        FoundCase{"keeps its own beginning", "He said that the world is one. Next.", "the world", "the world is one."},
        FoundCase{"case, typographic quotes and spacing differ; body spacing kept",
                  "Intro. He said, \xE2\x80\x9CThe  earth is\n but one country.\xE2\x80\x9D And then.",
                  "\"the earth is but", "\xE2\x80\x9CThe  earth is\n but one country.\xE2\x80\x9D"},
        FoundCase{"closing quote and bracket runs are kept", "Words (he said \"go.\"]) next one.", "he said",
                  "he said \"go.\"])"},
        FoundCase{"closers followed by a letter end nothing", "Say \"no.\"x more. End.", "say",
                  "Say \"no.\"x more."},
        FoundCase{"a full stop inside a number is no sentence end", "It costs 3.5 units today. Then.", "costs",
                  "costs 3.5 units today."},
        FoundCase{"an end directly after the passage counts", "Alpha beta. Gamma.", "alpha beta.", "Alpha beta."},
        FoundCase{"a passage across a sentence end runs to the next one", "One two. Three four. Five.",
                  "two. three", "two. Three four."},
        FoundCase{"no end after the passage leaves the end", "Start here and never stop", "here and",
                  "here and"},
        FoundCase{"the ideographic full stop ends a sentence", "前. 道는 빛이다。 다음", "道는", "道는 빛이다。"},
        FoundCase{"question and exclamation marks end sentences", "Why not? Who knows! Then", "who",
                  "Who knows!"},
        FoundCase{"an end at the very end of the body", "Only this sentence.", "this", "this sentence."},
        FoundCase{"the first occurrence wins", "A cat sat. A cat ran.", "a cat", "A cat sat."},
        FoundCase{"not found", "Some body text.", "absent", std::nullopt},
        FoundCase{"blank needle", "Some body text.", "  \t ", std::nullopt},
        FoundCase{"empty body", "", "x", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The second text is tried when the first is missing or not found. "the moon" wins although "sun"
// stands earlier in the body; "nowhere" gives way to "sun", which yields "sun rises." With no text
// that can be found there is no passage.
TEST(SrcFoundSentence, FocusFallsBackToItsSecondText) {
    const QString body = QStringLiteral("The sun rises. The moon sets slowly. Night.");
    EXPECT_EQ(srcFoundSentence(body, focusOf("gem:1", QStringLiteral("the moon"), QStringLiteral("sun"))),
              QStringLiteral("The moon sets slowly."));
    EXPECT_EQ(srcFoundSentence(body, focusOf("gem:1", QStringLiteral("nowhere"), QStringLiteral("sun"))),
              QStringLiteral("sun rises."));
    EXPECT_EQ(srcFoundSentence(body, focusOf("gem:1", std::nullopt, QStringLiteral("night"))),
              QStringLiteral("Night."));
    EXPECT_FALSE(srcFoundSentence(body, focusOf("gem:1", QStringLiteral("nowhere"), std::nullopt)));
    EXPECT_FALSE(srcFoundSentence(body, focusOf("gem:1")));
}

// A passage runs from the found word, so "moon" gives "moon sets." without its article. If neither
// text is found, the body is quoted whole, without its outer blanks.
TEST(SrcFoundCopyText, QuotesThePassageOrElseTheWholeBody) {
    const QString body = QStringLiteral("  The sun rises. The moon sets.  ");
    EXPECT_EQ(srcFoundCopyText(body, focusOf("bm:1", QStringLiteral("moon"))),
              QStringLiteral("\u201Cmoon sets.\u201D (12)"));
    EXPECT_EQ(srcFoundCopyText(body, focusOf("bm:1", QStringLiteral("stars"), QStringLiteral("stars too"))),
              QStringLiteral("\u201CThe sun rises. The moon sets.\u201D (12)"));
    // A body that is empty or blank gives no copy text at all, not an empty pair of quotes with a
    // number.
    EXPECT_FALSE(srcFoundCopyText(QString(), focusOf("bm:1", QStringLiteral("moon"))));
    EXPECT_FALSE(srcFoundCopyText(QStringLiteral(" \n "), focusOf("bm:1")));
}
