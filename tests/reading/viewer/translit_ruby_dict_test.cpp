/*
 * Runs the static name dictionary in a controlled world and checks which name it finds at a text
 * position, how it chooses between names, and when it builds itself anew. A test edits the
 * fixture's language, clock or glossaries, and the next query reads them through the injected
 * sources. The dictionary keeps its state between queries, so the order of edits, clock steps and
 * queries inside a test is part of what is tested. The RubyGlossaries tests pass their input as
 * arguments and need no fixture.
 */
#include "services/glossary/translit_ruby_dict.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using Dict = TranslitRubyDict;
using Match = std::optional<std::pair<qsizetype, QString>>;

// A controllable world: the UI language, the clock and the user's glossaries.
class RubyDict : public ::testing::Test {
  protected:
    // The reset comes before the sources so that nothing built by an earlier test can answer a
    // query. The lambdas capture the fixture rather than values, so assigning lang, now or
    // glossaries later in a test is enough.
    void SetUp() override {
        Dict::reset();
        Dict::setLanguageSource([this] { return lang; });
        Dict::setClock([this] { return now; });
        Dict::setGlossarySource([this] { return glossaries; });
    }
    // The sources point into this fixture, which is destroyed after the test, so they must be
    // cleared here.
    void TearDown() override {
        Dict::setLanguageSource(nullptr);
        Dict::setClock(nullptr);
        Dict::setGlossarySource(nullptr);
        Dict::reset();
    }
    // Replaces the whole list with one glossary. Its name contains "translit", which is what gets
    // a glossary selected as a source of names.
    void useGlossary(const QString& content, const QString& target = QStringLiteral("ko")) {
        glossaries = {{QStringLiteral("Names translit"), target, content}};
    }

    QString lang = QStringLiteral("ko");
    // Milliseconds: the two-second quiet time is tested with steps of 1999 and 1.
    qint64 now = 1'000'000;
    QList<TranslitGlossary> glossaries;
};

// The end is the index just past the name, counted in the text as written: "(코랄라)" asked at 1
// gives 4.
Match m(qsizetype end, const char* term) {
    return std::make_pair(end, QString::fromUtf8(term));
}

TEST_F(RubyDict, KoreanNameMustBeAWholeWordOrEndInAParticle) {
    useGlossary(QStringLiteral("Koral=코랄라\nOther=하바나스"));
    struct Case {
        const char* text;
        qsizetype pos;
        Match want;
    };
    // Separators inside a name count towards the end: in "코 랄 라는" the syllables stand at 0, 2 and
    // 4, so the end is 5. A particle is accepted only if the word ends with it, so 가 before a full
    // stop passes and 가다 does not. A position that is negative, at the end of the text or in the
    // middle of a word gives no match.
    const Case cases[] = {
        {"코랄라는", 0, m(3, "Koral")},     {"코랄라", 0, m(3, "Koral")},
        {"코랄라.", 0, m(3, "Koral")},      {"(코랄라)", 1, m(4, "Koral")},
        {"코랄라이라고", 0, m(3, "Koral")}, {"코랄라가.", 0, m(3, "Koral")},
        {"코 랄 라는", 0, m(5, "Koral")},   {"코-랄·라의 말", 0, m(5, "Koral")},
        {"코랄라스트", 0, std::nullopt},    {"코랄라가다", 0, std::nullopt},
        {"가코랄라는", 1, std::nullopt},    {"코랄라는", 1, std::nullopt},
        {" 코랄라", 0, std::nullopt},       {"코랄라", 3, std::nullopt},
        {"코랄라", -1, std::nullopt},       {"", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dict::matchAt(QString::fromUtf8(c.text), c.pos), c.want) << c.text << " @" << c.pos;
    EXPECT_TRUE(translitRubyReady());
}

TEST_F(RubyDict, ShortestTermWinsAndTheFirstOfEqualsStays) {
    // Koral wins over the earlier Koralius because it is shorter. Abc and Xyz are equally long, so
    // the first line stays.
    useGlossary(QStringLiteral("Koralius=코랄라\nKoral=코랄라\nAbc=하바나\nXyz=하바나\nLonger=하바나"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("하바나"), 0), m(3, "Abc"));
}

TEST_F(RubyDict, LongestAcceptableNameIsTaken) {
    useGlossary(QStringLiteral("Hava=하바나\nHavana=하바나스루"));
    // Both keys start at 0. The longer one ends at 5, just before the particle 는.
    EXPECT_EQ(Dict::matchAt(QStringLiteral("하바나스루는"), 0), m(5, "Havana"));
    // The long one does not end well here; the short one does.
    EXPECT_EQ(Dict::matchAt(QStringLiteral("하바나는"), 0), m(3, "Hava"));
}

TEST_F(RubyDict, ShortKeysDependOnTheScript) {
    useGlossary(QStringLiteral("Ra=코랄"));
    EXPECT_FALSE(translitRubyReady()) << "two syllables are too short in Korean";
    lang = QStringLiteral("ja");
    // Far less than the quiet time, so the Japanese dictionary cannot be owed to the periodic
    // check.
    now += 10;
    useGlossary(QStringLiteral("Kana=カナ"), QStringLiteral("ja"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("これはカナです"), 3), m(5, "Kana"));
    // Written without spaces: a name may start right after another name character.
    EXPECT_EQ(Dict::matchAt(QStringLiteral("アカナ"), 1), m(3, "Kana"));
}

TEST_F(RubyDict, RegionalCodeUsesTheRangesOfItsBase) {
    lang = QStringLiteral("zh_TW");
    // Two characters are enough here, as in Japanese, and the characters around the name do not
    // prevent the match.
    useGlossary(QStringLiteral("Kor=科拉"), QStringLiteral("zh_TW"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("我見科拉了"), 2), m(4, "Kor"));
}

TEST_F(RubyDict, IgnoredLines) {
    // Every line here is unusable: no ruby at all, and nothing breaks.
    useGlossary(QStringLiteral("=코랄라\nKoral=\nKoral 코랄라\n   =코랄라\nKoral=abcd\nTavir=타비르\n"
                               "Solvar= 솔바르 \nMero=메로 넬\n\n\r\n"));
    EXPECT_FALSE(translitRubyReady());
    EXPECT_TRUE(Dict::findAll(QStringLiteral("타비르와 솔바르와 메로 넬과 코랄라")).isEmpty());
}

TEST_F(RubyDict, EuEPairAlsoMakesTheContractedKey) {
    // 스 followed by 에 becomes 세, so this one line gives a key of five syllables and another of
    // four. Both lead to the same term, and the end follows the spelling found in the text.
    useGlossary(QStringLiteral("Christena=크리스에나"));
    EXPECT_EQ(Dict::contract(QStringLiteral("크리스에나")), QStringLiteral("크리세나"));
    EXPECT_EQ(Dict::contract(QStringLiteral("그에")), QStringLiteral("게"));
    EXPECT_EQ(Dict::contract(QStringLiteral("극에")), QStringLiteral("극에")) << "a final consonant stays";
    EXPECT_EQ(Dict::contract(QStringLiteral("가에")), QStringLiteral("가에")) << "only the eu vowel";
    EXPECT_EQ(Dict::matchAt(QStringLiteral("크리세나는"), 0), m(4, "Christena"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("크리스에나는"), 0), m(5, "Christena"));
}

TEST_F(RubyDict, EditsAreNoticedThroughTheSignatureAfterTwoSeconds) {
    useGlossary(QStringLiteral("Koral=코랄라"));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));

    // With a single glossary the signature is the length of its content: it goes from 9 to 7 here.
    useGlossary(QStringLiteral("Kor=코랄라")); // shorter text: another signature
    now += 1999;
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral")) << "within the quiet time";
    now += 1;
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Kor"));

    // The length is 7 again, so the signature is equal and waiting longer changes nothing.
    useGlossary(QStringLiteral("Kxr=코랄라")); // same length: not noticed
    now += 5000;
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Kor"));
}

TEST_F(RubyDict, DictionaryThatComesOutEmptyKeepsThePreviousOne) {
    useGlossary(QStringLiteral("Koral=코랄라"));
    ASSERT_TRUE(translitRubyReady());
    // The length differs from before, so a rebuild is tried once the quiet time is over. It yields
    // no names, and the old dictionary goes on serving.
    useGlossary(QStringLiteral("nothing usable here at all"));
    now += 3000;
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));
}

TEST_F(RubyDict, LanguagesWithoutNameCharactersNeverShowRuby) {
    for (const char* code : {"en", "de", "pt_BR"}) {
        lang = QString::fromLatin1(code);
        now += 3000;
        // The second line would be usable in Korean; it must not count merely because the text
        // contains Hangul.
        useGlossary(QStringLiteral("Koral=Coral\nKoral=코랄라"), lang);
        EXPECT_FALSE(translitRubyReady()) << code;
        EXPECT_FALSE(Dict::matchAt(QStringLiteral("Coral 코랄라"), 0)) << code;
    }
}

TEST_F(RubyDict, SwitchingLanguageUsesThatLanguagesDictionary) {
    // An empty target stands for Korean, and the blanks around "ru" are trimmed. The clock stands
    // still in this test, so only the change of language can bring in the other dictionary.
    glossaries = {{QStringLiteral("KO 음차"), QString(), QStringLiteral("Koral=코랄라")},
                  {QStringLiteral("RU translit"), QStringLiteral(" ru "), QStringLiteral("Koral=Корал")}};
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));
    lang = QStringLiteral("ru");
    EXPECT_EQ(Dict::matchAt(QStringLiteral("Корал"), 0), m(5, "Koral"))
        << "a language change is seen at once";
    EXPECT_FALSE(Dict::matchAt(QStringLiteral("Коралл"), 0)) << "a name inside a longer word";
    EXPECT_FALSE(Dict::matchAt(QStringLiteral("코랄라"), 0));
}

TEST(RubyGlossaries, TransliterationGlossariesOfALanguage) {
    const QList<TranslitGlossary> all = {
        {"zeta translit", "ko", "a"},  {"Translit EN", "en", "b"},  {"인명 음차", " ko ", "c"},
        {"plain terms", "ko", "d"},    {"TRANSLIT blank", "", "e"}, {"음차 일본", "ja", "f"},
        {"alpha TransLit", "ko", "g"},
    };
    const auto contents = [&](const QString& lang) {
        QStringList out;
        for (const TranslitGlossary& g : Dict::transliterationGlossaries(all, lang))
            out << g.content;
        return out;
    };
    // Names are compared by character code, so capitals come first: "TRANSLIT blank", "alpha
    // TransLit", "zeta translit", then the Hangul name. "plain terms" has neither marker in its
    // name and drops out.
    EXPECT_EQ(contents("ko"), (QStringList{"e", "g", "a", "c"})) << "sorted by name, blank target is Korean";
    EXPECT_EQ(contents("ja"), (QStringList{"f"}));
    EXPECT_EQ(contents("en"), (QStringList{"b"}));
    EXPECT_TRUE(contents("de").isEmpty());
}

TEST(RubyGlossaries, SignatureDependsOnLengthsAndOrder) {
    const TranslitGlossary one{"a", "ko", "x"}, two{"b", "ko", "yy"};
    EXPECT_EQ(Dict::signatureOf({}), 0);
    // Each step multiplies by 31 and adds the content length, so swapping the two glossaries turns
    // 33 into 63.
    EXPECT_EQ(Dict::signatureOf({one, two}), 1 * 31 + 2);
    EXPECT_EQ(Dict::signatureOf({two, one}), 2 * 31 + 1);
    // Many glossaries wrap around in 64 bits instead of failing.
    QList<TranslitGlossary> many(40, TranslitGlossary{"g", "ko", QString(1000, u'가')});
    // Unsigned, because overflow of a signed integer would be undefined behaviour in the test
    // itself.
    quint64 want = 0;
    for (int i = 0; i < 40; ++i)
        want = want * 31u + 1000u;
    EXPECT_EQ(Dict::signatureOf(many), qint64(want));
}

TEST_F(RubyDict, FinderWalksAParagraph) {
    useGlossary(QStringLiteral("Koral=코랄라\nHavana=하바나스"));
    const QString text = QStringLiteral("코랄라는 하바나스에서 코랄라스트를 만나고 하 바 나 스와 코랄라.");
    const QList<RubyMatch> found = Dict::findAll(text);
    // 코랄라스트를 is skipped, since the name there runs on into a longer word.
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0], (RubyMatch{0, 3, "Koral"}));
    EXPECT_EQ(found[1], (RubyMatch{5, 9, "Havana"}));
    EXPECT_EQ(text.mid(found[2].start, found[2].end - found[2].start), QStringLiteral("하 바 나 스"));
    EXPECT_EQ(found[3].term, QStringLiteral("Koral"));
    // The last name stops before the full stop, which is the final character.
    EXPECT_EQ(found[3].end, text.size() - 1);
    EXPECT_TRUE(Dict::findAll(QString()).isEmpty());
}

TEST_F(RubyDict, DirectRebuildServesUntilGlossariesGiveAnother) {
    // No glossary source has anything: the dictionary built by hand stays.
    EXPECT_TRUE(Dict::rebuild(QStringLiteral("Koral=코랄라"), QStringLiteral("ko"), 77));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));
    // A rebuild that gives no names returns false and leaves the Korean dictionary in place,
    // whether the language has no name characters or the content is empty.
    EXPECT_FALSE(Dict::rebuild(QStringLiteral("Koral=Coral"), QStringLiteral("en"), 1));
    EXPECT_FALSE(Dict::rebuild(QString(), QStringLiteral("ko"), 78));
    EXPECT_EQ(Dict::matchAt(QStringLiteral("코랄라"), 0), m(3, "Koral"));
}

} // namespace
} // namespace zelvora::test
