#include "board_fixture.h"
#include "research/research_hub/research_fixture.h"
#include "services/glossary/nm_style_service.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/app_settings.h"
#include "support/await_task.h"

#include <QHash>

namespace zelvora::test {
namespace {

// Each test starts with no domain glossary, an unloaded name list and an empty name-styling set.
class TranslitNamesTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        clearTranslitGlossaries();
        NmStyleService::instance()._reset();
        TranslitNames::_reset();
        // An earlier case may have read the chronology's own name table, which knows these places.
        tavirI18nResetForTests();
    }
    void TearDown() override {
        clearTranslitGlossaries();
        NmStyleService::instance()._reset();
        TranslitNames::_reset();
        BoardTest::TearDown();
    }
    static void clearTranslitGlossaries() {
        AppSettings& s = appSettings();
        for (const QString& name : s.domainGlossaryNames())
            s.removeDomainGlossary(name);
    }
    static void glossary(const char* name, const QString& text) { appSettings().setDomainGlossary(u8(name), text); }
    static std::optional<QString> enOf(const char* ko) {
        const auto it = TranslitNames::enOf().constFind(u8(ko));
        if (it == TranslitNames::enOf().constEnd()) return std::nullopt;
        return *it;
    }
};

struct TranslitLineCase {
    const char* line;
    const char* ko;  // nullptr: the line is skipped
    const char* en;  // nullptr: no English form
};

TEST_F(TranslitNamesTest, GlossaryLinesGiveNamesAndEnglishForms) {
    const TranslitLineCase cases[] = {
        {"Tehran = 테헤란", "테헤란", "Tehran"},
        {"Tehran=테헤란", "테헤란", "Tehran"},
        {"= 테헤란", nullptr, nullptr},
        {"Tehran 테헤란", nullptr, nullptr},
        {"  = 테헤란", "테헤란", nullptr},
        {"A = 가", nullptr, nullptr},
        {"A = abc", nullptr, nullptr},
        {"Tehran = \u00a0테헤란\u3000", "테헤란", "Tehran"},
        // The first "=" splits, so the rest is the Korean side as it stands.
        {"a=b = 테헤란", "b = 테헤란", "a"},
    };
    for (const TranslitLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        glossary("타비르 음차 규칙", u8(c.line));
        TranslitNames::reload();
        if (!c.ko) {
            EXPECT_TRUE(TranslitNames::ko().isEmpty()) << TranslitNames::ko().join(u'|').toStdString();
            EXPECT_FALSE(TranslitNames::loaded());
            EXPECT_TRUE(TranslitNames::enOf().isEmpty());
            continue;
        }
        EXPECT_EQ(TranslitNames::ko(), QStringList{u8(c.ko)});
        EXPECT_TRUE(TranslitNames::loaded());
        EXPECT_EQ(enOf(c.ko), c.en ? std::optional<QString>(u8(c.en)) : std::nullopt);
    }
}

TEST_F(TranslitNamesTest, TheFirstLineOfANameDecidesItsEnglishForm) {
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란\nTeheran = 테헤란\n = 시라즈\nShiraz = 시라즈\n가 = 나\r\nBaghdad = 바그다드"));
    TranslitNames::reload();
    EXPECT_EQ(enOf("테헤란"), u8("Tehran"));
    // Met first without an English form, it keeps none.
    EXPECT_EQ(enOf("시라즈"), std::nullopt);
    EXPECT_EQ(TranslitNames::ko(), (QStringList{u8("바그다드"), u8("시라즈"), u8("테헤란")}));
}

TEST_F(TranslitNamesTest, TheMainGlossaryAloneUnlessItIsBlank) {
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란"));
    glossary("지명 음차", u8("Shiraz = 시라즈"));
    glossary("My Translit names", u8("Akka = 아카"));
    glossary("다른 용어", u8("Baghdad = 바그다드"));
    TranslitNames::reload();
    EXPECT_EQ(TranslitNames::ko(), QStringList{u8("테헤란")});

    // Blank after trimming: every glossary whose name says transliteration, in name order, so
    // the first of two that name 아카 decides.
    glossary("타비르 음차 규칙", u8(" \n\t"));
    glossary("Translit extra", u8("Acre = 아카"));
    TranslitNames::reload();
    EXPECT_EQ(TranslitNames::ko(), (QStringList{u8("시라즈"), u8("아카")}));
    EXPECT_EQ(enOf("아카"), u8("Akka"));
}

TEST_F(TranslitNamesTest, KnownNamesOfTheNameServiceJoinWithoutEnglish) {
    glossary("타비르 음차 규칙", u8("Ridvar = 리드바르\nPersia = 페르시아"));
    NmStyleService::instance().ensureLoaded();
    ASSERT_FALSE(NmStyleService::instance().nameSet().isEmpty());
    TranslitNames::reload();
    QStringList want = NmStyleService::instance().nameSet().values();
    for (const char* n : {"리드바르", "페르시아"})
        if (!want.contains(u8(n))) want << u8(n);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(TranslitNames::ko(), want);
    EXPECT_EQ(enOf("리드바르"), u8("Ridvar"));
    for (const QString& n : NmStyleService::instance().nameSet())
        if (n != u8("리드바르") && n != u8("페르시아")) {
            EXPECT_FALSE(TranslitNames::enOf().contains(n)) << n.toStdString();
        }
}

TEST_F(TranslitNamesTest, AnEmptyFillIsTriedAgainAndALoadedOneIsKept) {
    TranslitNames::ensure();
    EXPECT_FALSE(TranslitNames::loaded());
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란"));
    TranslitNames::ensure();
    EXPECT_EQ(TranslitNames::ko(), QStringList{u8("테헤란")});
    // Loaded: a later edit waits for the next reload.
    glossary("타비르 음차 규칙", u8("Shiraz = 시라즈"));
    TranslitNames::ensure();
    EXPECT_EQ(TranslitNames::ko(), QStringList{u8("테헤란")});
    TranslitNames::reload();
    EXPECT_EQ(TranslitNames::ko(), QStringList{u8("시라즈")});
}

// A name typed into the picker stays for the rest of the run: reopening the research page reads
// the glossaries again, and the name must survive it, once, beside what the read gives.
TEST_F(TranslitNamesTest, AnAddedNameOutlivesAReloadAndAnEmptyFillStaysUnloaded) {
    TranslitNames::add(u8("무스타파"));
    TranslitNames::reload();
    EXPECT_EQ(TranslitNames::ko(), QStringList{u8("무스타파")});
    EXPECT_FALSE(TranslitNames::loaded()) << "an added name alone is no read of the glossaries";
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란\nMustafa = 무스타파"));
    TranslitNames::ensure();
    EXPECT_TRUE(TranslitNames::loaded());
    EXPECT_EQ(TranslitNames::ko(), (QStringList{u8("무스타파"), u8("테헤란")}));
    EXPECT_EQ(enOf("무스타파"), u8("Mustafa"));
    TranslitNames::reload();
    EXPECT_EQ(TranslitNames::ko(), (QStringList{u8("무스타파"), u8("테헤란")}));
}

TEST_F(TranslitNamesTest, RomanizationTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"테헤란", "Teheran"},   {"서울", "Soul"},         {"김 철수", "Gim Cholsu"},
        {"프란츠", "Pranch"},    {"즈음", "Zeum"},         {"집", "Jib"},
        {"꽃", "Kkoch"},         {"(런던)", "(Rondon)"},   {"조지-워싱턴", "Joji-Wosington"},
        {"서울 city", "Soul City"}, {"london", "london"}, {"ㄱ", "ㄱ"},
        {"스", "S"},             {"츠", "Ch"},             {"으", "Eu"},
        {"즉", "Jeuk"},          {"", ""},                 {"조지\u2010워싱턴", "Joji\u2010Wosington"},
        {"가\t나", "Ga\tNa"},    {"가_나", "Ga_na"},       {"가\u3000나", "Ga\u3000Na"},
        {"𝐀 가", "𝐀 Ga"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(rsRomanize(u8(in)), u8(out)) << in;
    // A lone surrogate passes through as it stands.
    const QString lone = QString(QChar(0xD800)) + u8("가");
    EXPECT_EQ(rsRomanize(lone), QString(QChar(0xD800)) + u8("ga"));
    EXPECT_EQ(rsRomanize(u8("\uD7A3\uAC00")), u8("Hihga"));
}

struct NameShownCase {
    const char* lang;
    const char* name;
    const char* shown;
    bool showable;
};

TEST_F(TranslitNamesTest, DisplayFormsByLanguage) {
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란\n이란 = 이란사람\n  = 가나"));
    TranslitNames::reload();
    awaitTask(tavirI18nEnsure(), 30000);
    const NameShownCase cases[] = {
        {"ko", "테헤란", "테헤란", true},
        {"ko", "이란사람", "이란사람", true},
        {"ko", " 아무개 ", " 아무개 ", true},
        {"en", "테헤란", "Tehran", true},
        // An English form that itself holds Hangul cannot be shown.
        {"en", "이란사람", "이란", false},
        {"en", "가나", "Gana", true},
        // The built-in table answers before the transcription.
        {"en", "런던", "London", true},
        {"en", "(런던)", "(Rondon)", true},
        {"en", "김 철수", "Gim Cholsu", true},
        {"ja", "테헤란", "Tehran", true},
        {"en", "London", "London", true},
    };
    for (const NameShownCase& c : cases) {
        ui(c.lang);
        EXPECT_EQ(rsName(u8(c.name)), u8(c.shown)) << c.lang << " " << c.name;
        EXPECT_EQ(rsNameShowable(u8(c.name)), c.showable) << c.lang << " " << c.name;
    }
}

TEST_F(TranslitNamesTest, TheGlossaryIsLookedUpUntrimmedTheHubTrimmed) {
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란"));
    TranslitNames::reload();
    EXPECT_EQ(rsNameEnOf(u8("테헤란")), u8("Tehran"));
    EXPECT_EQ(rsNameEnOf(u8(" 테헤란")), std::nullopt);
    EXPECT_EQ(rsNameEnOf(u8("시라즈")), std::nullopt);
}

TEST_F(TranslitNamesTest, AResearchDatabaseFormWinsOverTheGlossary) {
    namespace rt = rdb;
    glossary("타비르 음차 규칙", u8("Tehran = 테헤란\nShiraz = 시라즈"));
    TranslitNames::reload();
    const QString docs = rt::freshDocs(QStringLiteral("translit"));
    const QString file = rt::researchFileFrom(
        rt::hubFolderOf(docs) + QStringLiteral("/names.qrvr"), {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")},
        QStringLiteral("CREATE TABLE rs_name_en (name TEXT, en TEXT);"
                       "INSERT INTO rs_name_en VALUES ('테헤란', 'Teheran (capital)'), ('바그다드', 'Baghdad');"));
    rt::startHubWith(docs, {file});
    ui("en");
    EXPECT_EQ(rsNameEnOf(u8(" 테헤란 ")), u8("Teheran (capital)"));
    EXPECT_EQ(rsName(u8("테헤란")), u8("Teheran (capital)"));
    EXPECT_EQ(rsName(u8("시라즈")), u8("Shiraz"));
    EXPECT_EQ(rsName(u8("바그다드")), u8("Baghdad"));

    // Switching the file off takes its names away at the next lookup.
    rt::theHub().setOn(QStringLiteral("qrv-research-korea"), false);
    EXPECT_EQ(rsName(u8("테헤란")), u8("Tehran"));
    EXPECT_EQ(rsName(u8("바그다드")), u8("Bagdad"));

    // Leave the hub on an empty folder for the tests that follow in this process.
    rt::startHubWith(rt::freshDocs(QStringLiteral("translit-none")), {});
}

} // namespace
} // namespace zelvora::test
