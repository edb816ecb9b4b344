/*
 * Tests how Korean person and place names, source citations and track labels are translated for
 * the UI language. Each fixture test gets an asset folder of its own and points the asset loader
 * at it, then writes a chronology table if the case needs one, loads it and picks a language. The
 * loaded table, the UI tables, the preferences and the name source belong to the whole process, so
 * the fixture puts them back after each test. Two tests go without the fixture: one feeds the
 * citation rules directly, the other loads the shipped table.
 */
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/research/tavir_i18n.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QHash>
#include <memory>
#include <vector>
#include "support/qstring_print.h"

using namespace zelvora;

namespace {

// A private asset folder with the chronology table (when given) and one UI-language table.
class TavirI18nTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The table loads once per process: this test's assets are read afresh.
        tavirI18nResetForTests();
        ASSERT_TRUE(_root.isValid());
        QDir(_root.path()).mkpath(QStringLiteral("assets/chronology"));
        QDir(_root.path()).mkpath(QStringLiteral("assets/i18n_ui"));
        // The empty value for Stories feeds the case of an entry that exists but has no text.
        write(QStringLiteral("assets/i18n_ui/ja.json"), R"({"Economy": "経済", "Stories": ""})");
        AssetBundle::setRootFolderForTests(_root.path());
        // UI tables kept from an earlier root would hide the ja.json written above, so they are
        // dropped once the new root is set.
        l10n().forgetUiTablesForTests();
    }
    // Clearing the name source matters because a test may install a lambda that refers to its own
    // local variables, which are gone by now.
    void TearDown() override {
        AssetBundle::setRootFolderForTests(QString());
        l10n().forgetUiTablesForTests();
        tavirI18nResetForTests();
        setTavirNameEnSource({});
        Preferences::setInstance(nullptr);
    }
    // Replaces the whole file at a path relative to the temporary root. Its folder must exist
    // already, since opening a file does not create one. A failed assertion returns from this
    // helper alone; the calling test runs on, marked as failed.
    void write(const QString& path, const QByteArray& bytes) {
        QFile f(QDir(_root.path()).filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeChronology(const QByteArray& json) {
        write(QStringLiteral("assets/chronology/i18n_en.json"), json);
    }
    // Blocks until the load task has finished, so the lookups after it see the result.
    static void load() { QCoro::waitFor(tavirI18nEnsure()); }
    static void ui(const char* code) { l10n().setLocaleByCode(QString::fromLatin1(code)); }

    QTemporaryDir _root;
};

// clang-format off
const QByteArray kChronology = R"J({
  "people": {"솔바르": "Solvard", "파리": "Paris (person)", "메로넬": "Meronel"},
  "places": {"파리": "Paris"},
  "sources": {"타비르 한국공동체 연혁": "Chronicle of the Tavir Community of Korea"}
})J";
// clang-format on

} // namespace

// No table is loaded here, so the names that change, such as 메로넬 to Meronel, come from the rules
// themselves. An unknown name stays Korean while the text around it is translated: 알 수 없는 길  12 번
// ends as 알 수 없는 길 #12.
TEST(TavirSourceRules, TranslatesCitationsByTheFixedRules) {
    struct Case {
        QString in;
        QString out;
    };
    // Some inputs look alike but must come out differently. 성력 140-2호 splits into T.E. 140 and no.
    // 2, while 제 12-3호 keeps 12-3 as one number. 제3호 becomes no. 3 after a portrait credit but
    // stays Korean after a bulletin title.
    const std::vector<Case> cases = {
        {"따라가기 · 솔바르의 유배 3번", "Follow · The Exiles of Solvard #3"},
        {"  따라가기·알 수 없는 길  12 번 ", "Follow · 알 수 없는 길 #12"},
        // Ideographic and no-break spaces count as white space.
        {QStringLiteral("따라가기\u3000·\u00A0메로넬의 파리 2번"), "Follow · Meronel in Paris #2"},
        {"사진(회보): 1985년 사진", "Photo (Korean Tavir News): 1985년 사진"},
        {"사진: 1985년 사진", "Photo: 1985년 사진"},
        {"인물 사진(미상 작가): 제3호", "Portrait (미상 작가): no. 3"},
        {"연도: 책·자료에서 확인 못 함(대략 자리)",
         "Year: not found in books or sources (approximate placement)"},
        {"연도 근거: 1844경", "Year basis: c. 1844"},
        {"사진(회보): 연도 근거: 연도:  1921 ", "Photo (Korean Tavir News): Year basis: Year: 1921"},
        {"한국 타비르 회보 『타비르 7일 축제회보』 제3호",
         "Korean Tavir News “Tavir Zavaziri Dud Ororo Bulletin”, 제3호"},
        {"한국 타비르 회보 『알리오』", "Korean Tavir News “Allio”"},
        {"한국 타비르 회보 『새 이름』 12쪽", "Korean Tavir News “새 이름”, 12쪽"},
        {"성력 140-2호", "T.E. 140, no. 2"},
        {"제 12-3호", "no. 12-3"},
        {"통권 제5호", "no. 5"},
        {"Quillane, 『솔바르의 계시』 3권 45쪽", "Quillane, The Revelation of Solvard, vol. 3 p. 45"},
        {"히즈라력 1260, 제4장 문단 7", "AH 1260, ch. 4 para 7"},
        {"타비르소식 3·4월호, 1990년 철", "타비르소식 3–4 issue, 1990 volume"},
        {"작자 미상,  『솔바르 시대의 고귀한 신자들 이야기』   2 권",
         "Unknown author, Stories of Solvard and Some Notable Believers vol. 2"},
        {"『다른 책』 원문 출처", "다른 책 Original source"},
        // Digits of other scripts are not numbers to the rules.
        {QStringLiteral("제\u0663호"), QStringLiteral("제\u0663호")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavirSourceRules(c.in), c.out) << c.in.toStdString();
}

// The loaded table holds Solvard for 솔바르, yet under Korean the name and the citation come back
// unchanged. tavirSourceRules translates whatever the language is, so the language check belongs
// to tavirSource. Track labels can still change, from one Korean wording to another.
TEST_F(TavirI18nTest, KoreanUiLeavesNamesAndSourcesAndRelabelsTracks) {
    writeChronology(kChronology);
    load();
    ui("ko");
    EXPECT_EQ(tavirName(QStringLiteral("솔바르")), QStringLiteral("솔바르"));
    EXPECT_EQ(tavirSource(QStringLiteral("통권 제5호")), QStringLiteral("통권 제5호"));
    EXPECT_EQ(tavirSourceRules(QStringLiteral("통권 제5호")), QStringLiteral("no. 5"));
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("솔바르의 저작")), QStringLiteral("솔바르의 경전"));
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("경제")), QStringLiteral("경제"));
}

TEST_F(TavirI18nTest, NamesComeFromTheTableThenTheResearchDatabasesThenStayAsTheyAre) {
    writeChronology(kChronology);
    // Counts how often the database source is asked; it must stay at 0 while the table has the
    // answer.
    int calls = 0;
    setTavirNameEnSource([&] {
        ++calls;
        // The second key keeps its spaces, so a lookup that trims its input cannot find it. It
        // shows which lookups use the raw text.
        return QHash<QString, QString>{{QStringLiteral("단노르"), QStringLiteral("Dannor")},
                                       {QStringLiteral(" 오케브 "), QStringLiteral("untrimmed key")}};
    });
    load();
    ui("en");
    EXPECT_EQ(tavirName(QStringLiteral("솔바르")), QStringLiteral("Solvard"));
    EXPECT_EQ(tavirName(QStringLiteral("파리")), QStringLiteral("Paris")); // the place replaces the person
    // Checked before the first name the table lacks, because that lookup needs the source.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tavirName(QStringLiteral("  단노르 ")), QStringLiteral("Dannor"));
    // The leading space misses the table, and the database source has no 솔바르 either, so the input
    // returns with its space kept.
    EXPECT_EQ(tavirName(QStringLiteral(" 솔바르")), QStringLiteral(" 솔바르")); // table keys are exact
    EXPECT_EQ(tavirName(QStringLiteral("모르는 이")), QStringLiteral("모르는 이"));

    // Photo credits look up the name as written, without trimming.
    EXPECT_EQ(tavirSource(QStringLiteral("사진(메로넬): 강연")), QStringLiteral("Photo (Meronel): 강연"));
    EXPECT_EQ(tavirSource(QStringLiteral("사진( 오케브 ): 강연")),
              QStringLiteral("Photo (untrimmed key): 강연"));
    EXPECT_EQ(tavirSource(QStringLiteral("사진(단노르): 강연")), QStringLiteral("Photo (Dannor): 강연"));
    EXPECT_EQ(tavirSource(QStringLiteral("타비르 한국공동체 연혁")),
              QStringLiteral("Chronicle of the Tavir Community of Korea"));
    // This text is no key of the sources table, whose entry ends in 연혁, so the rules translate the
    // part they know and leave 소식.
    EXPECT_EQ(tavirSource(QStringLiteral("타비르 한국공동체 소식")),
              QStringLiteral("Tavir Community of Korea 소식"));
}

// A Korean label becomes an English one, which is then looked up in the UI table: 경제 gives
// Economy, and ja.json maps that to 経済. No chronology table is needed.
TEST_F(TavirI18nTest, TrackLabelsPassThroughTheUiLanguage) {
    ui("ja");
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("경제")), QStringLiteral("経済"));
    // An empty translation falls back to the English label instead of showing a blank.
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("스토리")), QStringLiteral("Stories")); // empty entry
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("없는 트랙")), QStringLiteral("없는 트랙"));
    ui("en");
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("솔바르의 저작")), QStringLiteral("Writings of Solvard"));
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("메로넬의 서방 여행")),
              QStringLiteral("Meronel's Journey to America"));
    EXPECT_EQ(tavirTrackLabel(QStringLiteral("없는 트랙")), QStringLiteral("없는 트랙"));
}

// The first file breaks off in the middle of its JSON. A valid table replaces it before the second
// load, so the name that stays Korean shows that the failed attempt counted as the one load.
TEST_F(TavirI18nTest, ABrokenTableIsNotReadAgainAndTheRulesStillWork) {
    writeChronology("{ \"people\": ");
    ui("en");
    EXPECT_NO_THROW(load());
    writeChronology(kChronology);
    load();
    EXPECT_EQ(tavirName(QStringLiteral("솔바르")), QStringLiteral("솔바르"));
    EXPECT_EQ(tavirSource(QStringLiteral("통권 제5호")), QStringLiteral("no. 5"));
}

// No chronology file is written, so the load meets a missing asset: it must not throw, and names
// keep their Korean text.
TEST_F(TavirI18nTest, AMissingTableLeavesTheMapsEmpty) {
    ui("en");
    EXPECT_NO_THROW(load());
    EXPECT_EQ(tavirName(QStringLiteral("솔바르")), QStringLiteral("솔바르"));
}

// Here people is absent and sources is an array instead of an object; neither may stop places from
// loading.
TEST_F(TavirI18nTest, MissingMembersCountAsEmpty) {
    writeChronology(R"({"places": {"서울": "Seoul"}, "sources": []})");
    ui("en");
    load();
    EXPECT_EQ(tavirName(QStringLiteral("서울")), QStringLiteral("Seoul"));
    EXPECT_EQ(tavirSource(QStringLiteral("작자 미상")), QStringLiteral("Unknown author"));
}

// Reads the program's own assets, so when it shares a process with the fixture tests it depends on
// their teardown having cleared the test root and the loaded table.
TEST(TavirI18nShipped, TheShippedTableLoads) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    l10n().setLocaleByCode(QStringLiteral("en"));
    QCoro::waitFor(tavirI18nEnsure());
    EXPECT_EQ(tavirName(QStringLiteral("솔바르")), QStringLiteral("Solvard"));
    EXPECT_EQ(tavirName(QStringLiteral("런던")), QStringLiteral("London"));
    Preferences::setInstance(nullptr);
}
