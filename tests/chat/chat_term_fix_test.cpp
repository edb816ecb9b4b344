/*
 * Checks how a chat answer is brought in line with a glossary of "source = rendering" lines.
 * ChatGlossary::parse sorts the lines into entries, Korean corrections and other lines, and
 * chatTermKey folds spellings so that they can be compared. fixChatTerms uses the parsed glossary
 * to replace wrong renderings in an answer, with _josa covering the particle that follows a Korean
 * word. relevantChatGlossary goes the other way and picks the lines that matter for a given text,
 * while chatGlossaryOf keeps a parsed glossary for reuse.
 */
#include "services/chat/chat_term_fix.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora {
namespace {

// One row: the glossary text, the answer before and after the fix, and the fixes to be reported.
// The fixes are compared apart from the text because the text can change with none listed, as in
// the one-syllable row.
struct FixCase {
    const char* glossary;
    const char* answer;
    const char* expected;
    QStringList fixes;
};

class FixChatTermsCases : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixChatTermsCases, CorrectsAnswer) {
    const FixCase& c = GetParam();
    const ChatGlossary g = ChatGlossary::parse(QString::fromUtf8(c.glossary));
    const ChatTermFixResult r = fixChatTerms(QString::fromUtf8(c.answer), g);
    EXPECT_EQ(r.text, QString::fromUtf8(c.expected));
    EXPECT_EQ(r.fixes, c.fixes);
}

// A reported fix is the wrong word, an arrow and the glossary's rendering.
const QString kFix = QStringLiteral("규약 → 헌장");

// A word set beside its source term is the evidence for a fix. In "규약(Charter)과 이 규약을" the word
// before the parenthesis is replaced by 헌장, and the pair learned there also changes the bare 규약
// later on, yet is listed once. In "헌장(Charter)과 규약이" the word beside the term is already right,
// so nothing is learned and the later 규약 stays.
INSTANTIATE_TEST_SUITE_P(
    AnswerTable, FixChatTermsCases,
    ::testing::Values(
        FixCase{"Charter = 헌장", "규약(Charter)은 중요하다", "헌장(Charter)은 중요하다", {kFix}},
        FixCase{"Charter = 헌장", "규약(Charter, 1912)은", "헌장(Charter, 1912)은", {kFix}},
        FixCase{"Charter = 헌장", "「규약」(Charter)", "「헌장」(Charter)", {kFix}},
        FixCase{"Charter = 헌장", "헌장(Charter)과 규약이", "헌장(Charter)과 규약이", {}},
        FixCase{"Charter = 헌장", "규약(Charter)과 이 규약을", "헌장(Charter)과 이 헌장을", {kFix}},
        FixCase{"Charter = 헌장", "Charter=규약", "Charter=헌장", {kFix}},
        // The particle follows the new last syllable, which has no final consonant.
        FixCase{"Council = 협의회", "위원단(Council)을", "협의회(Council)를", {QStringLiteral("위원단 → 협의회")}},
        // One syllable is replaced but not learned, so nothing is listed.
        FixCase{"Charter = 헌장", "법(Charter)을 본다", "헌장(Charter)을 본다", {}},
        // Two-word rendering: the nearest word already right, the farther one unrelated.
        FixCase{"Universal House = 만국 회관", "그 회관(Universal House)", "그 회관(Universal House)", {}},
        // Two-word rendering whose words are found one by one.
        FixCase{"Universal House = 만국 회관", "만방 회당(Universal House)에", "만국 회관(Universal House)에",
                {QStringLiteral("만방 회당 → 만국 회관")}},
        // A source term of the glossary with a dash and a number after it.
        FixCase{"Charter = 헌장", "**규약** (Charter – 1912)", "**헌장** (Charter – 1912)", {kFix}},
        // Korean corrections: two syllables inside a longer word stay, three before 께서 change.
        FixCase{"규약 = 헌장", "규약이다", "규약이다", {}},
        FixCase{"수호자님 = 보호자님", "수호자님께서 말씀", "보호자님께서 말씀", {QStringLiteral("수호자님 → 보호자님")}},
        FixCase{"규약 = 헌장", "규약이 있다", "헌장이 있다", {kFix}},
        // A term with no entry or no Latin letter is left alone.
        FixCase{"Charter = 헌장", "규약(계약)은", "규약(계약)은", {}}));

TEST(ChatGlossary, ParsesEntriesCorrectionsAndOtherLines) {
    // The lines mix usable entries with near misses: a repeated key, a parenthesized source, a
    // rendering equal to its source, a Korean source, an empty source, a one-letter key and a
    // blank line.
    const ChatGlossary g = ChatGlossary::parse(QStringLiteral("# Names\n"
                                                              "Charter = 헌장, 규약; 법\n"
                                                              "charter = 두번째\n"
                                                              "(Note) = 메모\n"
                                                              "Vesk = Vesk\n"
                                                              "규약 = 헌장\n"
                                                              "·점 = 점\n"
                                                              "= 앞이 비었음\n"
                                                              "x = 한\n"
                                                              "   \n"));
    // The rendering ends at the first comma or semicolon, so "헌장, 규약; 법" gives 헌장. The first line
    // of a key wins: the later "charter" does not replace it here.
    EXPECT_EQ(g.byKey.value(QStringLiteral("charter")), QStringLiteral("헌장"));
    // Both charter lines are kept as entries although they share a key; the lines for (Note), Vesk
    // and x give none.
    ASSERT_EQ(g.entries.size(), 2);
    EXPECT_EQ(g.entries[1].rendering, QStringLiteral("두번째"));
    EXPECT_FALSE(g.byKey.contains(QStringLiteral("x"))); // key of one character
    // A Korean source makes a correction instead of an entry, and its line is also kept among the
    // other lines below.
    EXPECT_EQ(g.koFix.value(QStringLiteral("규약")), QStringLiteral("헌장"));
    // A source that starts with a punctuation mark is no correction, but its line is not lost
    // either.
    EXPECT_FALSE(g.koFix.contains(QStringLiteral("·점")));
    // Other lines keep their wording and order. The blank line and the rejected (Note), Vesk and x
    // lines do not appear among them.
    EXPECT_EQ(g.otherLines, (QStringList{QStringLiteral("# Names"), QStringLiteral("규약 = 헌장"), QStringLiteral("·점 = 점"),
                                         QStringLiteral("= 앞이 비었음")}));
}

TEST(ChatTermKey, FoldsLikeTheGlossary) {
    struct Case {
        QString in;
        QString out;
    };
    // Case, diacritics, runs of spaces, the ideographic space, curly apostrophes and long dashes
    // are all folded. A leading "the" is dropped only when a word follows, since "the" alone would
    // otherwise leave an empty key.
    const QList<Case> cases{
        {QStringLiteral("The  Ṣáfí  Ḥall"), QStringLiteral("safi hall")},
        {QStringLiteral("  Bāb’l-Ḥaqq — Ġate "), QStringLiteral("bab'l-haqq - gate")},
        {QStringLiteral("the"), QStringLiteral("the")},
        {QStringLiteral("THE Çañón"), QStringLiteral("canon")},
        {QStringLiteral("Ẓuhūr\u3000Ṭāhirih"), QStringLiteral("zuhur tahirih")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatTermKey(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(chatTermKey(QStringLiteral("The  Ṣáfí  Ḥall")), chatTermKey(QStringLiteral("safi hall")));
}

TEST(ChatJosa, FollowsTheFinalConsonantOfTheNfdSyllable) {
    // Two words end in a final consonant and two do not. 길 ends in ㄹ and still takes the consonant
    // forms of the particles tested here.
    for (const QString& word : {QStringLiteral("헌장"), QStringLiteral("협의회"), QStringLiteral("길"), QStringLiteral("바다")}) {
        // A syllable with a final consonant decomposes into three jamo.
        const bool final = word.right(1).normalized(QString::NormalizationForm_D).size() == 3;
        // The particle passed in names the pair, not the form wanted: 는 comes back as 은 after 헌장
        // and as 는 after 협의회.
        EXPECT_EQ(_josa(word, QStringLiteral("는")), final ? QStringLiteral("은") : QStringLiteral("는")) << word.toStdString();
        EXPECT_EQ(_josa(word, QStringLiteral("이")), final ? QStringLiteral("이") : QStringLiteral("가"));
        EXPECT_EQ(_josa(word, QStringLiteral("를")), final ? QStringLiteral("을") : QStringLiteral("를"));
        EXPECT_EQ(_josa(word, QStringLiteral("와")), final ? QStringLiteral("과") : QStringLiteral("와"));
        // 의 has a single form, so it is returned unchanged after either kind of syllable.
        EXPECT_EQ(_josa(word, QStringLiteral("의")), QStringLiteral("의"));
    }
    // A Latin ending has no Korean syllable to judge by, so the particle stays as given.
    EXPECT_EQ(_josa(QStringLiteral("Charter"), QStringLiteral("은")), QStringLiteral("은"));
    EXPECT_EQ(_josa(QStringLiteral("헌장"), std::nullopt), QString());
    EXPECT_EQ(_josa(QStringLiteral("헌장"), QString()), QString());
}

TEST(RelevantChatGlossary, PicksNamedEntriesAfterOtherLines) {
    const ChatGlossary g = ChatGlossary::parse(QStringLiteral("## Rules\n"
                                                              "Ark = 방주\n"
                                                              "Charter = 헌장\n"
                                                              "Universal House = 만국 회관\n"
                                                              "Charter = 헌장\n"
                                                              "Solvard = 솔바르의집\n"
                                                              "Vesk = 베스크\n"));
    const QString out = relevantChatGlossary(g, QStringLiteral("What does the Universal House say on the charter, and the Ark?"));
    // "ark" is too short to be found by key; the duplicate line comes once; longest key first.
    EXPECT_EQ(out, QStringLiteral("## Rules\nUniversal House = 만국 회관\nCharter = 헌장"));
    // A key inside a longer word is no hit; a rendering of 3+ characters in the text is.
    EXPECT_EQ(relevantChatGlossary(g, QStringLiteral("charters and 솔바르의집")), QStringLiteral("## Rules\nSolvard = 솔바르의집"));
    // Other lines are returned even when the text names no entry.
    EXPECT_EQ(relevantChatGlossary(g, QStringLiteral("nothing here")), QStringLiteral("## Rules"));
}

TEST(RelevantChatGlossary, CapsEntryLinesAt400) {
    QString text;
    QString ask;
    for (int i = 0; i < 450; ++i) {
        // The x closes the number, so no key is the start of another: "term1x" does not occur in
        // "term10x". The glossary has no other lines, so each line of the result is an entry.
        text += QStringLiteral("Term%1x = 용어%1\n").arg(i);
        ask += QStringLiteral(" term%1x").arg(i);
    }
    const ChatGlossary g = ChatGlossary::parse(text);
    EXPECT_EQ(relevantChatGlossary(g, ask).split(QLatin1Char('\n')).size(), 400);
}

TEST(ChatGlossaryOf, ParsesOncePerText) {
    const auto a = chatGlossaryOf(QStringLiteral("Charter = 헌장"));
    const auto b = chatGlossaryOf(QStringLiteral("Charter = 헌장"));
    EXPECT_EQ(a.get(), b.get());
    const auto c = chatGlossaryOf(QStringLiteral("Council = 협의회"));
    // The first glossary is still held here, so the second cannot sit at its old address and pass
    // for the same object.
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(c->byKey.value(QStringLiteral("council")), QStringLiteral("협의회"));
}

TEST(FixChatTerms, OddGlossaryAndAnswerNeverBreak) {
    const ChatGlossary g = ChatGlossary::parse(QStringLiteral("=\n==\n( = )\nA=\n=한\n\"Q\" = \"큐\"\n(((= 괄호\nCharter = 헌장"));
    // These answers have unmatched or empty parentheses, a source term with no word beside it, and
    // an embedded NUL. QStringLiteral takes its length from the literal, so the text after the NUL
    // is part of the answer too.
    for (const QString& answer :
         {QString(), QStringLiteral("("), QStringLiteral("()()"), QStringLiteral("\"(Charter)"), QStringLiteral("》(Charter)"),
          QStringLiteral("(Charter)은"), QStringLiteral("Charter==="), QStringLiteral("=규약"), QString(200, QChar(u'(')),
          QStringLiteral("a\u0000b(Charter)")}) {
        const ChatTermFixResult r = fixChatTerms(answer, g);
        EXPECT_EQ(r.fixes.isEmpty(), r.text == answer || !r.fixes.isEmpty()) << answer.toStdString();
    }
    // A closing mark with no word inside leaves nothing to replace, so the mark must survive.
    EXPECT_EQ(fixChatTerms(QStringLiteral("》(Charter)"), g).text, QStringLiteral("》(Charter)"));
}

} // namespace
} // namespace zelvora
