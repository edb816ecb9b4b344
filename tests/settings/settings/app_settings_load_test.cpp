/*
 * Checks what AppSettings::load() makes of the preferences store: empty, fully set, changed
 * between loads, or holding values of the wrong type. The fixture tests put raw values into prefs,
 * call load(), then compare the getters, the recorded writes and the signal count. Setters
 * normalise where load() does not, so a value such as "Dark" can be tested only by writing it to
 * the store directly. Migrations and glossary seeds leave flags in the store, so a test that
 * expects no writes must set those flags or load once beforehand. The two wrong-type tests run
 * without the fixture and install their own Preferences instance before loading.
 */
#include "settings_fixture.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::SettingsTest;

namespace {

struct SizeDefault {
    const char* key;
    double value;
};

// Defaults as the user sees them on a fresh install.
const SizeDefault kSizeDefaults[] = {
    {"uiScale", 1.0},
    {"readerFontSize", 14},
    {"sidebarFontSize", 13},
    {"tocFontSize", 12},
    {"searchResultFontSize", 11},
    {"bookmarkFontSize", 12},
    {"sidePanelFontSize", 11},
    {"aiChatFontSize", 13},
    {"glossaryFontSize", 12},
    {"subtitleFontSize", 20},
    {"searchResultRowSpacing", 6},
    {"searchBookNavWidth", 200},
    {"aiChatSessionsWidth", 200},
    {"aiChatInlinePanelWidth", 480},
    {"docViewPanelWidth", 420},
    {"sidebarWidth", 280},
    {"tocWidth", 260},
    {"bookmarkPanelWidth", 240},
    {"englishColumnWidth", 320},
    {"koreanColumnWidth", 320},
    {"refinedColumnWidth", 320},
    {"notesColumnWidth", 240},
    {"analysisColumnWidth", 300},
    {"userNoteColumnWidth", 300},
    {"note2ColumnWidth", 300},
    {"keywordsColumnWidth", 200},
    {"searchPanelHeight", 280},
};

// Finds the enum value by scanning the spec table for the stored key, so the tests depend on key
// names and not on enum order. An unknown key records a failure without stopping the test, and
// UiScale is returned only because some value must be.
SizeSetting sizeByKey(const char* key) {
    for (int i = 0; i < kSizeSettingCount; ++i) {
        if (qstrcmp(AppSettings::sizeSpec(SizeSetting(i)).key, key) == 0) return SizeSetting(i);
    }
    ADD_FAILURE() << "no size setting " << key;
    return SizeSetting::UiScale;
}

// Order counts here: the list is compared element by element, and the stored JSON array is
// expected in the same sequence.
const QStringList kDefaultHidden = {QStringLiteral("base:aiTranslate"), QStringLiteral("base:korean"),
                                    QStringLiteral("base:aiRefine"),    QStringLiteral("base:notes"),
                                    QStringLiteral("base:userNote"),    QStringLiteral("base:note2"),
                                    QStringLiteral("base:userCells"),   QStringLiteral("base:keywords")};

const QStringList kColumnFlags = {QStringLiteral("v72_korean_visible_migrated"),
                                  QStringLiteral("v73_default_columns_migrated"),
                                  QStringLiteral("v74_multilingual_visible_migrated")};

// Shared by the tests of an unloaded object, an empty store and a wrong-typed file, which must all
// look alike. Hidden columns are left to the callers. The checks do not stop at a failure, so one
// run reports every default that differs.
void expectDefaults(const AppSettings& s) {
    for (const auto& d : kSizeDefaults)
        EXPECT_DOUBLE_EQ(s.size(sizeByKey(d.key)), d.value) << d.key;
    EXPECT_EQ(s.themeMode(), QStringLiteral("light"));
    EXPECT_EQ(s.userId(), QString());
    EXPECT_EQ(s.userName(), QString());
    EXPECT_EQ(s.userNoteFont(), QString());
    EXPECT_EQ(s.aiBatchCellCount(), 1);
    EXPECT_TRUE(s.aiPanelSecOpen(QStringLiteral("polish")));
    EXPECT_TRUE(s.bookKinds().isEmpty());
    EXPECT_TRUE(s.aiChatUseGlossary());
    EXPECT_TRUE(s.legacyTransLog().isEmpty());
    EXPECT_TRUE(s.aiChatSnippetsFor(QStringLiteral("ko")).isEmpty());
    EXPECT_TRUE(s.aiChatSnippetFavoritesFor(QStringLiteral("ko")).isEmpty());
}

} // namespace

// The one-time glossary seeds and resets; each writes its flag on a fresh store.
const QStringList kGlossarySeedFlags = {
    QStringLiteral("wordlistSeedV1"),           QStringLiteral("glren03"),
    QStringLiteral("wordlistSeedTavirRulesV2"), QStringLiteral("wordlistSeedTavirRulesV3b"),
    QStringLiteral("wordlistSeedTavirRulesV3c"), QStringLiteral("koGrammarSeedV1"),
    QStringLiteral("styleRenameJondV1"),        QStringLiteral("krRulesSeedV1"),
    QStringLiteral("tobakRenameV1"),            QStringLiteral("wv712_nonko_stage_reset")};

TEST_F(SettingsTest, DefaultsHoldBeforeAnyLoad) {
    expectDefaults(*settings);
    EXPECT_EQ(settings->hiddenBaseColumnIds(), kDefaultHidden);
}

TEST_F(SettingsTest, EmptyStoreLoadsDefaultsAndSeedsTheHiddenColumns) {
    settings->load();
    expectDefaults(*settings);
    EXPECT_EQ(settings->hiddenBaseColumnIds(), kDefaultHidden);
    EXPECT_EQ(stored(QStringLiteral("hiddenBaseColumnIds")),
              QStringLiteral("[\"base:aiTranslate\",\"base:korean\",\"base:aiRefine\",\"base:notes\","
                             "\"base:userNote\",\"base:note2\",\"base:userCells\",\"base:keywords\"]"));
    for (const QString& flag : kColumnFlags)
        EXPECT_EQ(prefs->getBool(flag), true) << flag.toStdString();
    // Nothing but the column and glossary seeds is written on a fresh store.
    QStringList written = prefs->writes;
    // A key may be written more than once during one load, and the order of writes is not part of
    // the contract, so both lists are reduced to sorted sets of names. Eighteen keys are expected:
    // three column flags, ten glossary flags and five data keys.
    written.removeDuplicates();
    written.sort();
    QStringList expected = kColumnFlags + kGlossarySeedFlags;
    expected << QStringLiteral("hiddenBaseColumnIds") << QStringLiteral("domainGlossaries")
             << QStringLiteral("domainGlossaryLangs") << QStringLiteral("activeDomainGlossariesSet")
             << QStringLiteral("activeDomainGlossary");
    expected.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(SettingsTest, FullStoreIsTakenAsStoredWithoutClampsOrNormalising) {
    // Every size away from its default and from the others.
    int index = 0;
    // The running index separates sizes that share a default: the English, Korean and refined
    // columns all default to 320 but are stored as 979, 980 and 981, so a mix-up between them
    // shows.
    for (const auto& d : kSizeDefaults)
        prefs->setDouble(QString::fromLatin1(d.key), d.value * 3 + ++index);
    prefs->setDouble(QStringLiteral("readerFontSize"), 50);
    prefs->setDouble(QStringLiteral("uiScale"), 3.0);
    // The setters would turn this into "system", the user id below into "bob" and a batch count of
    // 2 into 1. Coming back unchanged proves that load() does not pass stored values through those
    // rules.
    prefs->setString(QStringLiteral("themeMode"), QStringLiteral("Dark"));
    prefs->setString(QStringLiteral("userId"), QStringLiteral(" @Bob "));
    prefs->setString(QStringLiteral("userName"), QStringLiteral("밥"));
    prefs->setString(QStringLiteral("userNoteFontV1"), QStringLiteral("Noto Serif KR"));
    prefs->setInt(QStringLiteral("aiBatchCellCount"), 2);
    // The text "no" is not a boolean false, so the "style" section is still expected to be open.
    prefs->setString(QStringLiteral("aiPanelSectionOpen"), QStringLiteral(R"({"gloss":false,"style":"no"})"));
    // B2 stands before B1 on purpose. A QJsonObject would sort the keys, while the expected list
    // keeps the order of the stored text.
    prefs->setString(QStringLiteral("bookKinds"), QStringLiteral(R"({"B2":"other","B1":"other"})"));
    prefs->setString(QStringLiteral("hiddenBaseColumnIds"), QStringLiteral(R"(["base:notes"])"));
    // With every migration and seed flag already true, load() has no one-time work left, which is
    // what lets the test demand an empty write list.
    for (const QString& flag : kColumnFlags + kGlossarySeedFlags)
        prefs->setBool(flag, true);
    prefs->setBool(QStringLiteral("aiChatUseGlossary"), false);
    prefs->setString(QStringLiteral("aiChatSnippets"),
                     QStringLiteral(R"({"en":["Summarise"],"ko":["요약"]})"));
    prefs->setString(QStringLiteral("aiChatSnippetFavorites"), QStringLiteral(R"({"ko":["요약"]})"));
    prefs->setString(QStringLiteral("transBookLog"), QStringLiteral(R"([{"id":7,"t":"Book","pa":2}])"));
    resetRecord();

    settings->load();

    // The second pass must walk the table in the same order from the same start, because each
    // expected value is rebuilt from its position.
    index = 0;
    for (const auto& d : kSizeDefaults) {
        const QString key = QString::fromLatin1(d.key);
        ++index;
        const double want = key == QStringLiteral("readerFontSize") ? 50
                            : key == QStringLiteral("uiScale")      ? 3.0
                                                                    : d.value * 3 + index;
        EXPECT_DOUBLE_EQ(settings->size(sizeByKey(d.key)), want) << d.key;
    }
    EXPECT_EQ(settings->themeMode(), QStringLiteral("Dark"));
    EXPECT_EQ(settings->userId(), QStringLiteral(" @Bob "));
    EXPECT_EQ(settings->userName(), QStringLiteral("밥"));
    EXPECT_EQ(settings->userNoteFont(), QStringLiteral("Noto Serif KR"));
    EXPECT_EQ(settings->aiBatchCellCount(), 2);
    EXPECT_FALSE(settings->aiPanelSecOpen(QStringLiteral("gloss")));
    EXPECT_TRUE(settings->aiPanelSecOpen(QStringLiteral("style")));
    const QList<QPair<QString, QString>> kinds = {{QStringLiteral("B2"), QStringLiteral("other")},
                                                  {QStringLiteral("B1"), QStringLiteral("other")}};
    EXPECT_EQ(settings->bookKinds(), kinds);
    EXPECT_EQ(settings->hiddenBaseColumnIds(), QStringList{QStringLiteral("base:notes")});
    EXPECT_FALSE(settings->aiChatUseGlossary());
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("en")), QStringList{QStringLiteral("Summarise")});
    EXPECT_EQ(settings->aiChatSnippetFavoritesFor(QStringLiteral("ko")), QStringList{QStringLiteral("요약")});
    ASSERT_EQ(settings->legacyTransLog().size(), 1);
    EXPECT_EQ(settings->legacyTransLog()[0].value(QStringLiteral("pa")).toInt(), 2);
    EXPECT_TRUE(prefs->writes.isEmpty()) << prefs->writes.join(',').toStdString();
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(SettingsTest, FontOfRetiredFamilyReadsAsDefaultButStaysStored) {
    // Unlike "Noto Serif KR" in the full-store test, this family reads as the empty default. Only
    // the value in memory changes; load() must not overwrite the user's stored choice.
    prefs->setString(QStringLiteral("userNoteFontV1"), QStringLiteral("KoPubWorld Batang"));
    settings->load();
    EXPECT_EQ(settings->userNoteFont(), QString());
    EXPECT_EQ(stored(QStringLiteral("userNoteFontV1")), QStringLiteral("KoPubWorld Batang"));
}

TEST_F(SettingsTest, SecondLoadTakesUpChangesAndRepeatsNoMigration) {
    // The first load sets all flags, the second reads the book kind "X", and the third is the one
    // measured. By then tocWidth has gone from 500 to absent, so 260 shows that an absent size
    // falls back to its default and not to the last value read.
    settings->load();
    prefs->setDouble(QStringLiteral("tocWidth"), 500);
    prefs->remove(QStringLiteral("themeMode"));
    prefs->setString(QStringLiteral("bookKinds"), QStringLiteral(R"({"X":"other"})"));
    settings->load();
    prefs->remove(QStringLiteral("tocWidth"));
    prefs->setString(QStringLiteral("themeMode"), QStringLiteral("sepia"));
    prefs->setString(QStringLiteral("bookKinds"), QStringLiteral("{broken"));
    // A set the migrations would change if they ran again.
    prefs->setString(QStringLiteral("hiddenBaseColumnIds"), QStringLiteral(R"(["base:multilingual"])"));
    resetRecord();

    settings->load();

    EXPECT_DOUBLE_EQ(settings->tocWidth(), 260); // absent again: default again
    EXPECT_EQ(settings->themeMode(), QStringLiteral("sepia"));
    // JSON that does not decode keeps what the earlier run read.
    EXPECT_EQ(settings->bookKind(QStringLiteral("X")), QStringLiteral("other"));
    EXPECT_EQ(settings->hiddenBaseColumnIds(), QStringList{QStringLiteral("base:multilingual")});
    EXPECT_TRUE(prefs->writes.isEmpty()) << prefs->writes.join(',').toStdString();
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(SettingsTest, SectionMapMergesStoredEntriesOverEarlierOnes) {
    settings->setAiPanelSecOpen(QStringLiteral("polish"), false);
    // This replaces the text the setter stored, so "polish" now exists only in memory. It is still
    // closed after the load, which shows that stored entries are laid over the map and do not
    // replace it.
    prefs->setString(QStringLiteral("aiPanelSectionOpen"), QStringLiteral(R"({"gloss":false})"));
    settings->load();
    EXPECT_FALSE(settings->aiPanelSecOpen(QStringLiteral("polish")));
    EXPECT_FALSE(settings->aiPanelSecOpen(QStringLiteral("gloss")));
}

TEST_F(SettingsTest, StringMapTakesTextFormsOfValuesAsJavaScriptPrintsThem) {
    // JavaScript switches to exponents from 1e21 upwards and below 1e-6, so 1e21 gains a plus sign
    // while 0.000001 stays decimal. A whole number loses its fraction, 3.0 giving "3", and an
    // array becomes compact JSON text. Loading also keeps values other than "other", which
    // setBookKind would not store.
    prefs->setString(QStringLiteral("bookKinds"),
                     QStringLiteral(R"({"a":3.0,"b":1.5e-7,"c":1e21,"d":0.000001,"e":null,"f":true,"g":-42,)"
                                    R"("h":123456789012.5,"i":[1,"x"]})"));
    settings->load();
    const QList<QPair<QString, QString>> want = {
        {"a", "3"},    {"b", "1.5e-7"}, {"c", "1e+21"},          {"d", "0.000001"},   {"e", "null"},
        {"f", "true"}, {"g", "-42"},    {"h", "123456789012.5"}, {"i", R"([1,"x"])"},
    };
    EXPECT_EQ(settings->bookKinds(), want);
}

// A stored value of the wrong type must not stop start-up: it reads as its default.
TEST(SettingsWrongTypes, PreferencesFileWithWrongTypesLoadsDefaults) {
    const QString path = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("wrong_types.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each value has a type its key does not take. "bookKinds" and "transBookLog", for instance,
    // are real JSON objects here, whereas the other tests store them as text that contains JSON.
    f.write(R"({
 "readerFontSize": "large",
 "uiScale": true,
 "sidebarWidth": [1, 2],
 "themeMode": 3,
 "userId": ["a", "b"],
 "userName": false,
 "userNoteFontV1": 12.5,
 "aiBatchCellCount": 3.5,
 "aiPanelSectionOpen": 1,
 "bookKinds": {"B1": "other"},
 "hiddenBaseColumnIds": true,
 "v72_korean_visible_migrated": "true",
 "aiChatUseGlossary": "no",
 "aiChatSnippets": 7,
 "aiChatSnippetFavorites": ["x"],
 "transBookLog": {"id": 1},
 "glossaryDefault_ws_tavir_en": 5
})");
    // Flushes the buffered text to disk; f is still in scope, so the preferences object would
    // otherwise open an incomplete file.
    f.close();
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(path));

    AppSettings s;
    s.load();
    expectDefaults(s);
    // The unusable set is replaced by the defaults, and the text "true" is no flag.
    EXPECT_EQ(s.hiddenBaseColumnIds(), kDefaultHidden);
    // Because the text "true" does not count as set, the column step still runs and replaces it
    // with a real boolean.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("v72_korean_visible_migrated")), true);
    EXPECT_FALSE(
        s.hasCustomDefaultForWorkspace(QStringLiteral("ws"), QStringLiteral("tavir"), QStringLiteral("en")));

    // The next setter writes a value of the right type, which the next start reads.
    s.setReaderFontSize(18);
    // A new object on the same path stands for a restart, so 18 can only come from the file.
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(path));
    AppSettings again;
    again.load();
    EXPECT_DOUBLE_EQ(again.readerFontSize(), 18);
    // No fixture tidies up after a plain TEST, so the test itself takes its store out of the
    // global slot. The ASSERT above can return early only before that store was installed.
    Preferences::setInstance(nullptr);
}

TEST(SettingsWrongTypes, IntegerInDoubleKeyIsANumberTheUserMeant) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    // Stored as an integer under a key that is read as a double. Unlike the wrong types above, it
    // must give 333 and not the default 280.
    Preferences::instance().setInt(QStringLiteral("sidebarWidth"), 333);
    AppSettings s;
    s.load();
    EXPECT_DOUBLE_EQ(s.sidebarWidth(), 333);
    Preferences::setInstance(nullptr);
}

TEST(SettingsInstance, GlobalAccessReachesOneObject) {
    EXPECT_EQ(&appSettings(), &AppSettings::instance());
    // Nothing in this test loads or sets the shared object, so the check relies on its theme still
    // being the default.
    EXPECT_EQ(appSettings().themeMode(), QStringLiteral("light"));
}
