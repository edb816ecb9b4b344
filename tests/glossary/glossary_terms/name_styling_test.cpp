/*
 * Checks how a text is cut into plain runs and name runs, and how the service behind nmStyledSpans
 * gathers its names. The fixture replaces the service's clock and its deferred-work hook, so a
 * test moves time by changing `now` and performs queued loads by calling runLater. Tests about
 * matching load at once through loadWith or ensureLoaded, while the two about load timing let
 * nmStyledSpans queue the work. The service is one instance for the process, so it is reset on
 * both sides of a test.
 */
#include "services/glossary/nm_style_service.h"
#include "terms_fixture.h"
#include "ui/reader/formatted_text.h"
#include "ui/reader/name_styling.h"

#include <functional>
#include <vector>

using namespace zelvora;
using namespace zelvora::test;

namespace zelvora {
void PrintTo(const NmRun& r, std::ostream* os) { *os << '"' << r.text.toStdString() << "\"/" << int(r.kind); }
} // namespace zelvora

namespace {

using K = NmRunKind;

class NameStyling : public TermsTest {
  protected:
    void SetUp() override {
        TermsTest::SetUp();
        NmStyleService& s = svc();
        s._reset();
        // Both hooks capture this fixture, so neither may be called after the test object is gone.
        s.clock = [this] { return now; };
        s.startLater = [this](std::function<void()> work) { later.push_back(std::move(work)); };
    }
    void TearDown() override { svc()._reset(); }
    static NmStyleService& svc() { return NmStyleService::instance(); }
    void runLater() {
        // The queue is moved out before it runs, so work that a job queues in turn waits for the
        // next runLater instead of growing the vector being walked. clear() is needed because a
        // moved-from vector has no guaranteed content.
        auto work = std::move(later);
        later.clear();
        for (auto& w : work)
            w();
    }
    // The glossary must be stored first, because ensureLoaded reads it on the spot, without going
    // through `later`.
    void loadWith(const QString& glossary) {
        appSettings().setDomainGlossary(termsU8("타비르 음차 규칙"), glossary);
        svc().ensureLoaded();
    }

    // Milliseconds: the retry test steps by 2001 to get past a wait of 2 s.
    qint64 now = 100000;
    std::vector<std::function<void()>> later;
};

TEST_F(NameStyling, FirstCallStylesWithWhatIsLoadedAndStartsTheLoad) {
    appSettings().setDomainGlossary(termsU8("타비르 음차 규칙"), termsU8("Ridvar = 리드바르"));
    EXPECT_EQ(nmStyledSpans(termsU8("리드바르")), (QList<NmRun>{{termsU8("리드바르"), K::plain}}));
    // Still plain, as the load has not run. This second call must not queue another load, hence
    // one entry in `later`.
    nmStyledSpans(termsU8("리드바르"));
    ASSERT_EQ(later.size(), 1u);
    runLater();
    EXPECT_TRUE(svc().isLoaded());
    EXPECT_EQ(svc().version(), 2);
    EXPECT_EQ(NmStyleService::nmStyleVersion(), 2);
    EXPECT_EQ(nmStyledSpans(termsU8("리드바르")), (QList<NmRun>{{termsU8("리드바르"), K::name}}));
}

struct StyleCase {
    const char* name;
    const char* text;
    QList<std::pair<const char*, K>> runs;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class KoreanNames : public NameStyling, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(KoreanNames, MarksNamesAtWordStarts) {
    // The rows feed several cases at once. "tavirs" starts in lower case, "아브" has two syllables
    // and "페르시아" is an excluded word, so none of these adds a name, while "아-브" counts with its
    // hyphen and "Qájár" with its accents.
    loadWith(termsU8("Ridvar = 리드바르\nRidvar Garden = 리드바르 정원\nPersia = 페르시아\ntavirs = 타비르인\nAb = 아브\n"
                "A-b = 아-브\nQájár = 카자르"));
    QList<NmRun> expected;
    for (const auto& [t, k] : GetParam().runs)
        expected.append(NmRun{termsU8(t), k});
    // Plain stretches are compared too, so the runs joined together must give the whole input
    // back.
    EXPECT_EQ(nmStyledSpans(termsU8(GetParam().text)), expected);
}

// A name with a hyphen is marked without any glossary row, after its particles are cut: "바하-울라에게서"
// gives "바하-울라", and "가-나다라은는" loses both 은 and 는. In "가나-에게서" the cut would leave nothing behind
// the hyphen, so the particle stays in the name. In "타비르인" the lower-case row adds nothing, so
// just the built-in "타비르" is marked.
INSTANTIATE_TEST_SUITE_P(
    Texts, KoreanNames,
    ::testing::Values(
        StyleCase{"BuiltinWithParticle", "솔바르께서는", {{"솔바르", K::builtinName}, {"께서는", K::plain}}},
        StyleCase{"InsideALongerWordStaysPlain", "가솔바르와 x", {{"가솔바르와 x", K::plain}}},
        StyleCase{"LongestGlossaryNameFirst", "리드바르 정원에서 리드바르",
                  {{"리드바르 정원", K::name}, {"에서 ", K::plain}, {"리드바르", K::name}}},
        StyleCase{"HyphenatedNameLosesItsParticle", "(바하-울라에게서)", {{"(", K::plain}, {"바하-울라", K::name}, {"에게서)", K::plain}}},
        StyleCase{"ShortLastPartKeepsTheParticle", "가나-에게서", {{"가나-에게서", K::name}}},
        StyleCase{"TwoParticlesAtMost", "가-나다라은는", {{"가-나다라", K::name}, {"은는", K::plain}}},
        StyleCase{"ExcludedWordNeverMarked", "페르시아와 콘스탄-티노플", {{"페르시아와 ", K::plain}, {"콘스탄-티노플", K::name}}},
        StyleCase{"LowerCaseSourceAddsNothing", "타비르인", {{"타비르", K::builtinName}, {"인", K::plain}}},
        StyleCase{"TwoSyllableNameLeftOut", "아브 아-브", {{"아브 ", K::plain}, {"아-브", K::name}}},
        StyleCase{"AccentedSourceCounts", "카자르 왕조", {{"카자르", K::name}, {" 왕조", K::plain}}}));

TEST_F(NameStyling, StylingOffGivesOnePlainRun) {
    // With the switch off even a built-in name stays plain, and an empty text still gives one run,
    // not an empty list.
    prefs().setBool(QStringLiteral("sv959_nm_style_on"), false);
    svc().ensureLoaded();
    EXPECT_EQ(nmStyledSpans(termsU8("솔바르")), (QList<NmRun>{{termsU8("솔바르"), K::plain}}));
    EXPECT_EQ(nmStyledSpans(QString()), (QList<NmRun>{{QString(), K::plain}}));
}

TEST_F(NameStyling, UserNamesFromBothStores) {
    prefs().setStringList(QStringLiteral("sv956_nm_names"), {termsU8(" 가람빛 "), QStringLiteral("  ")});
    // Names in the store are separated by U+0001. The doubled separator leaves an empty piece
    // between the two names, which must not disturb either of them; the padded name from the
    // preferences is expected trimmed.
    store().put(QStringLiteral("sv956_nm_names"), termsU8("누리솔") + QChar(1) + QChar(1) + termsU8("다온"));
    svc().ensureLoaded();
    for (const char* n : {"가람빛", "누리솔", "다온"})
        EXPECT_TRUE(svc().nameSet().contains(termsU8(n))) << n;
    EXPECT_EQ(nmStyledSpans(termsU8("다온")), (QList<NmRun>{{termsU8("다온"), K::name}}));
}

TEST_F(NameStyling, EnglishFormsMatchCaseInsensitivelyAtWordEnds) {
    loadWith(termsU8("Tihrán = 테헤란\nMount Carmel = 카멜산\nAb = 아브라"));
    // A digit ends a word, so "tihrán" is marked in front of the 2. A following s or é, or an x in
    // front, is a letter and blocks the match. The runs keep the spelling of the text, not that of
    // the glossary.
    const QString text = QStringLiteral("TIHRÁN, tihrán2 Tihráns Tihráné xtihrán mount carmel.");
    EXPECT_EQ(nmStyledSpans(text), (QList<NmRun>{{QStringLiteral("TIHRÁN"), K::englishName},
                                                 {QStringLiteral(", "), K::plain},
                                                 {QStringLiteral("tihrán"), K::englishName},
                                                 {QStringLiteral("2 Tihráns Tihráné xtihrán "), K::plain},
                                                 {QStringLiteral("mount carmel"), K::englishName},
                                                 {QStringLiteral("."), K::plain}}));
    // Forms shorter than three letters are left out.
    EXPECT_EQ(nmStyledSpans(QStringLiteral("ab")), (QList<NmRun>{{QStringLiteral("ab"), K::plain}}));
}

TEST_F(NameStyling, GlossaryWithoutNamesIsRetriedEveryTwoSecondsAtMost41Times) {
    // Neither line yields a name: one has a lower-case source, the other is no pair. The glossary
    // therefore counts as not loaded and stays open to retries.
    appSettings().setDomainGlossary(QStringLiteral("my translit list"), QStringLiteral("lower = 소문자\n[rule]"));
    svc().ensureLoaded();
    EXPECT_FALSE(svc().glossaryLoaded());
    EXPECT_EQ(svc().glossaryAttempts(), 1);
    // The clock has not moved since ensureLoaded, yet this first retry is queued at once; the 2 s
    // wait shows from the next call on.
    nmStyledSpans(termsU8("가"));
    runLater();
    EXPECT_EQ(svc().glossaryAttempts(), 2);
    nmStyledSpans(termsU8("가"));  // within 2 s of the last attempt
    EXPECT_TRUE(later.empty());
    // Without a limit, 60 more rounds would bring the count from 2 to 62; it has to stop at
    // kMaxGlossaryRuns.
    for (int i = 0; i < 60; ++i) {
        now += 2001;
        nmStyledSpans(termsU8("가"));
        runLater();
    }
    EXPECT_EQ(svc().glossaryAttempts(), NmStyleService::kMaxGlossaryRuns);

    // Once the attempts are used up, even a glossary with a proper name is no longer picked up.
    appSettings().setDomainGlossary(QStringLiteral("my translit list"), termsU8("Nawruz = 나우루즈"));
    now += 2001;
    nmStyledSpans(termsU8("가"));
    runLater();
    EXPECT_FALSE(svc().nameSet().contains(termsU8("나우루즈")));
}

TEST_F(NameStyling, IndexesFollowTheVersion) {
    loadWith(termsU8("Ridvar = 리드바르\nRidvar Garden = 리드바르 정원"));
    // Names are grouped by their first character, longer ones first, so "리드바르 정원" is tried before
    // the "리드바르" it begins with. The English index does the same with lower-cased forms.
    const QStringList group = svc().index().value(termsU8("리").at(0));
    EXPECT_EQ(group, (QStringList{termsU8("리드바르 정원"), termsU8("리드바르")}));
    EXPECT_EQ(svc().enIndex().value(QLatin1Char('r')), (QStringList{QStringLiteral("ridvar garden"), QStringLiteral("ridvar")}));
}

TEST_F(NameStyling, TheReaderDrawsMarkedNamesInTheirStyles) {
    installNameStyling();
    svc().ensureLoaded();
    FormattedTextStyle base;
    base.fontSize = 15;
    const QList<FormattedSpan> spans = FormattedText::parse(termsU8("솔바르께서 Solvard"), base);
    ASSERT_GE(spans.size(), 2);
    EXPECT_EQ(spans.at(0).text, termsU8("솔바르"));
    EXPECT_EQ(spans.at(0).style.weight, 800);
    EXPECT_EQ(spans.at(0).style.color, QColor(0x75, 0x75, 0x75));
    // The mark changes weight and colour but takes the size from the base style, and the text
    // after the name is back to the base style entirely.
    EXPECT_EQ(spans.at(0).style.fontSize, 15);
    EXPECT_EQ(spans.at(1).style, base);
    EXPECT_EQ(nameStyleFor(K::name, base).color, QColor(0x0D, 0x47, 0xA1));
    EXPECT_EQ(nameStyleFor(K::englishName, base).background, QColor(0xFF, 0xF5, 0x9D));
    // The styler is set for FormattedText as a whole, so it is taken out again before other tests
    // parse text.
    FormattedText::setNameStyler({});
}

} // namespace
