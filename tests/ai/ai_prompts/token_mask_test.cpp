/*
 * Pins down how names are swapped for numbered tokens such as ⟦T0⟧ and how an answer gets its
 * renderings back. Masking first unifies apostrophes and accents, then returns the changed text
 * together with a list of token and rendering pairs. Unmasking needs that same list, because it
 * replaces just the numbers found there, whatever brackets the answer put around them. What still
 * opens with ⟦ afterwards is counted, sampled and refused by the guard. The cases call the
 * functions directly on literal strings; the guard tests also need the localisation service, which
 * their fixture prepares.
 */
#include "services/ai/token_mask.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "qstring_stream.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Builds tokens through the code under test, so list keys follow its spelling. The tables further
// down write ⟦T3⟧ by hand and would notice if that spelling changed.
QString T(int n) {
    return TokenMask::token(u'T', n);
}

TEST(NormApos, ComposesTheTwentyPairsAsNfcDoes) {
    // The composed code points as python3's unicodedata.normalize("NFC", …) gives them.
    const struct {
        // Base and mark fit one UTF-16 unit each, so a decomposed case is two QChars long. The
        // result is a char32_t because it is compared with the output of toUcs4().
        char16_t base;
        char16_t mark;
        char32_t nfc;
    } cases[] = {
        {u'a', 0x301, 0xE1},   {u'e', 0x301, 0xE9},   {u'i', 0x301, 0xED},   {u'o', 0x301, 0xF3},
        {u'u', 0x301, 0xFA},   {u'A', 0x301, 0xC1},   {u'E', 0x301, 0xC9},   {u'I', 0x301, 0xCD},
        {u'O', 0x301, 0xD3},   {u'U', 0x301, 0xDA},   {u'h', 0x323, 0x1E25}, {u'H', 0x323, 0x1E24},
        {u't', 0x323, 0x1E6D}, {u'T', 0x323, 0x1E6C}, {u's', 0x323, 0x1E63}, {u'S', 0x323, 0x1E62},
        {u'd', 0x323, 0x1E0D}, {u'D', 0x323, 0x1E0C}, {u'z', 0x323, 0x1E93}, {u'Z', 0x323, 0x1E92},
    };
    for (const auto& c : cases) {
        const QString decomposed = QString(QChar(c.base)) + QChar(c.mark);
        const QString got = TokenMask::_normApos(decomposed);
        // Comparing the whole code point list also proves that the mark is gone: a with U+0301
        // must give the single value 0xE1, not 0x61 followed by 0x301.
        EXPECT_EQ(got.toUcs4(), QList<uint>({uint(c.nfc)})) << decomposed;
        // Qt's own composition is a second witness beside the table, so a mistyped table value
        // shows up as a disagreement between the two checks.
        EXPECT_EQ(got, decomposed.normalized(QString::NormalizationForm_C)) << decomposed;
    }
}

TEST(NormApos, UnifiesApostrophesAndLeavesOtherMarks) {
    // Six look-alikes go in, the backtick among them, and six plain apostrophes come out. The
    // replacement is one for one, so a run is not collapsed.
    EXPECT_EQ(TokenMask::_normApos(QStringLiteral("Bah\u2019\u2018\u02BC\u02BB\u00B4`i")), QStringLiteral("Bah''''''i"));
    // A grave accent over a letter is not one of the twenty and stays decomposed.
    EXPECT_EQ(TokenMask::_normApos(QStringLiteral("a\u0300 e\u0301")), QStringLiteral("a\u0300 \u00E9"));
    // The acute accent joins listed base letters only. With x both code points have to survive.
    EXPECT_EQ(TokenMask::_normApos(QStringLiteral("x\u0301")), QStringLiteral("x\u0301"));
}

// The upper bound is probed from outside: U+0250 must not count. U+1D400 is stored as the units
// D835 DC00, and the scan has to go on behind it to find U+1EF9. A lone surrogate gives false.
TEST(Translit, DiacriticTestReadsCodePoints) {
    const struct {
        QString name;
        bool expected;
    } cases[] = {
        {QStringLiteral("Tabriz"), false},
        {QStringLiteral("\u1E24asan"), true},
        {QStringLiteral("Mu\u2019min"), true},
        {QStringLiteral("\u00C0dam"), true},
        {QStringLiteral("\u0250x"), false},   // past Latin Extended-B
        {QStringLiteral("\U0001D400bc"), false}, // a surrogate pair is one code point, not two marks
        {QStringLiteral("\U0001D400\u1EF9"), true},
        {QString(QChar(0xD800)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TokenMask::_hasDiacriticOrHamza(c.name), c.expected) << c.name;
}

// A line becomes a name when its left side carries an accent or hamza and a rendering follows. The
// single letter Á is accented, yet it goes to the rest.
TEST(Translit, SplitKeepsAccentedNamesAndPassesTheRestOn) {
    const TranslitSplit split = TokenMask::_splitTranslit(QStringLiteral(
        "  \u1E24asan = 하산, 핫산  \n"
        "Tabriz = 타브리즈   \n"
        "\u00C1 = 아\n"
        "no separator here\n"
        "\n"
        "Mu\u2019min =   \n"
        "\u1E24asan = 하싼\n"
        "  (note) 'Ali = 알리"));
    // Eight input lines leave two names, as the two Ḥasan lines share one entry. The ASSERT stops
    // the test before at() could read past a shorter list.
    ASSERT_EQ(split.names.size(), 2);
    EXPECT_EQ(split.names.at(0), std::make_pair(QStringLiteral("\u1E24asan"), QStringLiteral("하싼")))
        << "a later line replaces the rendering and keeps the place";
    EXPECT_EQ(split.names.at(1), std::make_pair(QStringLiteral("(note) 'Ali"), QStringLiteral("알리")));
    // The remaining lines come back trimmed and in their order. Mu’min lands here because its
    // rendering is empty, while the blank line and the one without a separator are dropped.
    EXPECT_EQ(split.rest, QStringLiteral("Tabriz = 타브리즈\n\u00C1 = 아\nMu\u2019min ="));
}

TEST(Translit, MaskTakesLongNamesFirstAndWholeWordsOnly) {
    // Ḥasan stands before the longer Ḥasan ʻAli. If the list order decided, the text would begin
    // with a token for Ḥasan followed by a stray 'Ali.
    const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("\u1E24asan"), QStringLiteral("하산")},
        {QStringLiteral("\u1E24asan \u02BBAli"), QStringLiteral("하산 알리")},
        {QStringLiteral("Ra\u2019uf"), QStringLiteral("라우프")},
        {QStringLiteral("Absent\u00E9"), QStringLiteral("없음")},
    };
    // Decomposed accent and a curly apostrophe in the text; a Hangul particle right after a name.
    const MaskedText m = TokenMask::_maskTranslit(
        QStringLiteral("H\u0323asan 'Ali met \u1E24asan는 and Ra\u2018uf, not X\u1E24asan or \u1E24asan2."), names);
    // XḤasan and Ḥasan2 stay because a letter or digit touches the name, while the Hangul particle
    // 는 does not count as part of the word. Absenté does not occur and uses up no number, so Ra’uf
    // gets 2.
    EXPECT_EQ(m.text, T(0) + QStringLiteral(" met ") + T(1) + QStringLiteral("는 and ") + T(2) +
                          QStringLiteral(", not X\u1E24asan or \u1E24asan2."));
    ASSERT_EQ(m.list.size(), 3);
    EXPECT_EQ(m.list.at(0).second, QStringLiteral("하산 알리"));
    EXPECT_EQ(m.list.at(1).second, QStringLiteral("하산"));
    EXPECT_EQ(m.list.at(2).second, QStringLiteral("라우프"));
    EXPECT_EQ(TokenMask::_maskTranslit(QStringLiteral("plain `x"), names).text, QStringLiteral("plain 'x"))
        << "the text comes back normalised also without a name";
}

TEST(Unmask, EveryBracketFormOfAKnownNumberIsReplacedWhole) {
    // Just 0 and 3 are known, which makes T7 and T30 foreign numbers. Those keep their brackets
    // too: (T7) stays (T7), while (T3) is replaced together with its parentheses.
    const MaskList list = {{T(0), QStringLiteral("영")}, {T(3), QStringLiteral("삼")}};
    const struct {
        QString answer;
        QString expected;
    } cases[] = {
        {QStringLiteral("a ⟦T3⟧ b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T 3 ⟧ b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T\u30003⟧ b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T3〉 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T3⟩ b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T3] b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ⟦T3 b"), QStringLiteral("a 삼b")}, // the space after a damaged token goes with it
        {QStringLiteral("a 「T3」 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a 『T3』 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a 〔T3〕 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ［T3］ b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a 〈T3〉 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a [T3] b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a (T3) b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a ( T 3 ) b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("a T3 b"), QStringLiteral("a 삼 b")},
        {QStringLiteral("T3는"), QStringLiteral("삼는")},
        {QStringLiteral("XT3 T3a T30"), QStringLiteral("XT3 T3a T30")},
        {QStringLiteral("⟦T7⟧ (T7) T7"), QStringLiteral("⟦T7⟧ (T7) T7")},
        {QStringLiteral("⟦Q3⟧"), QStringLiteral("⟦Q3⟧")},
        {QStringLiteral("⟦T0⟧⟦T3⟧"), QStringLiteral("영삼")},
    };
    // The kind letter narrows the match, so ⟦Q3⟧ stays although 3 is in the list. A bare T3 is
    // replaced before 는 but not inside XT3 or T3a.
    for (const auto& c : cases) EXPECT_EQ(TokenMask::_unmaskIdx(c.answer, list, u'T'), c.expected) << c.answer;
}

TEST(Unmask, ListsOfOtherKindsAndRangesLeaveEachOtherAlone) {
    const MaskList translit = {{T(0), QStringLiteral("하산")}};
    const MaskList names = {{T(500), QStringLiteral("호수의 정원")}};
    const QString answer = T(0) + QStringLiteral(" / ") + T(500);
    // Both lists are of kind T and are told apart by number alone. The first pass does not know
    // 500 and leaves that token for the second; overlapping numbers would give a name the wrong
    // rendering.
    const QString once = TokenMask::_unmaskIdx(answer, translit, u'T');
    EXPECT_EQ(once, QStringLiteral("하산 / ") + T(500));
    EXPECT_EQ(TokenMask::_unmaskIdx(once, names, u'T'), QStringLiteral("하산 / 호수의 정원"));

    const MaskList quotes = {{TokenMask::token(u'Q', 1), QStringLiteral("인용")}};
    // The blank inside the token and the wrong closing bracket are both tolerated. The curly
    // quotation marks belong to the sentence and stay around the rendering.
    EXPECT_EQ(TokenMask::_unmaskQuotes(QStringLiteral("\u201C⟦Q 1〕\u201D and Q1 and T1"), quotes),
              QStringLiteral("\u201C인용\u201D and 인용 and T1"));
    const MaskList standards = {{TokenMask::token(u'S', 0), QStringLiteral("표준")}};
    EXPECT_EQ(TokenMask::_unmaskStd(QStringLiteral("[S0] ⟦Q1⟧"), standards), QStringLiteral("표준 ⟦Q1⟧"));
    // With an empty list no number is known, so the answer passes through unchanged.
    EXPECT_EQ(TokenMask::_unmaskIdx(QStringLiteral("T0"), {}, u'T'), QStringLiteral("T0"));
}

// The refusal's text comes from the localisation tables.
class Guard : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        // The service is one shared instance, so each test sets English itself instead of relying
        // on the locale an earlier test left behind.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override { Preferences::setInstance(nullptr); }
};

TEST_F(Guard, CountsAndSamplesLeftTokens) {
    // A leak needs the opening ⟦. Other brackets and bare tokens pass, even though unmasking would
    // have accepted those forms for a known number.
    EXPECT_NO_THROW(TokenMask::_guardTokens(QStringLiteral("clean 「T3」 T3 (T5) text")));
    const struct {
        QString answer;
        int count;
        // The count takes in each occurrence, while the samples are distinct and stop at six:
        // seven leaks give count 7 and six samples. A missing number or an odd closing bracket
        // does not hide a leak.
        QStringList samples;
    } cases[] = {
        {QStringLiteral("x ⟦T7⟧ y"), 1, {QStringLiteral("⟦T7⟧")}},
        {QStringLiteral("⟦T7⟧ ⟦T7⟧ ⟦ Q 2 ⟡"), 3, {QStringLiteral("⟦T7⟧"), QStringLiteral("⟦ Q 2 ⟡")}},
        {QStringLiteral("a ⟦T bare ⟦S"), 2, {QStringLiteral("⟦T"), QStringLiteral("⟦S")}},
        {QStringLiteral("⟦T1⟧⟦T2⟧⟦T3⟧⟦T4⟧⟦T5⟧⟦T6⟧⟦T7⟧"), 7,
         {QStringLiteral("⟦T1⟧"), QStringLiteral("⟦T2⟧"), QStringLiteral("⟦T3⟧"), QStringLiteral("⟦T4⟧"),
          QStringLiteral("⟦T5⟧"), QStringLiteral("⟦T6⟧")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenMask::tokenLeakCount(c.answer), c.count) << c.answer;
        EXPECT_EQ(TokenMask::tokenLeakSamples(c.answer), c.samples) << c.answer;
        try {
            TokenMask::_guardTokens(c.answer);
            // Reached only when the guard returned without throwing, which would otherwise let the
            // case pass silently.
            ADD_FAILURE() << "no refusal for " << c.answer;
        } catch (const TokenLeakException& e) {
            EXPECT_EQ(e.count, c.count);
            EXPECT_EQ(e.samples, c.samples);
            EXPECT_TRUE(e.toString().contains(QString::number(c.count))) << e.toString();
            EXPECT_TRUE(e.toString().contains(c.samples.join(QStringLiteral(" · ")))) << e.toString();
        }
    }
    // X is not a token kind, the lower-case t does not match, and a closing bracket without its
    // opening one is no leak.
    EXPECT_EQ(TokenMask::tokenLeakCount(QStringLiteral("⟦X1⟧ ⟦t1⟧ T1⟧")), 0);
}

TEST_F(Guard, MessageIsLocalised) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The locale is back to English before either text is read, so the check below holds only if
    // the exception fixes its message when it is constructed.
    const TokenLeakException ko(2, {QStringLiteral("⟦T1⟧")});
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const TokenLeakException en(2, {QStringLiteral("⟦T1⟧")});
    EXPECT_NE(ko.toString(), en.toString());
    EXPECT_TRUE(ko.toString().contains(QStringLiteral("토큰"))) << ko.toString();
    // A placeholder left in the message would mean that the count was not filled in.
    EXPECT_FALSE(en.toString().contains(QStringLiteral("{n}"))) << en.toString();
}

} // namespace
} // namespace zelvora::test
