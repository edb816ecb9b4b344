/*
 * Checks the honorific names, switches and rules and the replacement prompts, which are kept per
 * language in four JSON objects in the preferences. Language codes are folded first, so that
 * locales of one language share an entry. Older keys that served Korean alone are taken over in
 * memory by load() and reach the per-language keys only with the next honorific change. Where the
 * user has set no names or no rule, built-in ones apply, if the language has them.
 */
#include "ai_settings_fixture.h"
#include "services/settings/app_settings_internal.h"

#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::AiSettingsTest;

namespace {

const QStringList kKoreanNames = {QStringLiteral("솔바르"), QStringLiteral("오케브"),
                                  QStringLiteral("메로넬"), QStringLiteral("단노르"),
                                  QStringLiteral("온누리회당")};

// The stored object under `key`, decoded.
QJsonObject storedObject(const test::RecordingPreferences& p, const QString& key) {
    return QJsonDocument::fromJson(p.getString(key).value_or(QString()).toUtf8()).object();
}

} // namespace

TEST(HonorLangKey, FoldsCodesAndLocalesIntoOneKeyPerLanguage) {
    // Case and region are dropped, so "EN-gb" gives "en". Chinese is split by script instead: TW,
    // HK and MO mean traditional, other codes simplified, and a script in the code beats the
    // region, so "zh-Hant-CN" is "zh-Hant". "-x" has no language before the dash and stays as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"ko", "ko"},
        {"ko_KR", "ko"},
        {"en_US", "en"},
        {"EN-gb", "en"},
        {"zh", "zh-Hans"},
        {"zh_CN", "zh-Hans"},
        {"zh-Hans", "zh-Hans"},
        {"zh_TW", "zh-Hant"},
        {"zh_HK", "zh-Hant"},
        {"zh_MO", "zh-Hant"},
        {"zh-Hant-CN", "zh-Hant"},
        {"pt_BR", "pt"},
        {"-x", "-x"},
        {"", ""},
        {"fa", "fa"},
    };
    for (const auto& [code, key] : cases)
        EXPECT_EQ(HonorificSettings::honorLangKey(QString::fromUtf8(code)), QString::fromUtf8(key)) << code;
}

TEST_F(AiSettingsTest, FreshInstallationFallsBackToTheBuiltIns) {
    settings->load();
    EXPECT_FALSE(settings->aiHonorificOnFor(QStringLiteral("ko")));
    // The switch is off, yet the names are there: the list does not depend on the switch.
    EXPECT_EQ(settings->aiHonorificEffectiveFor(QStringLiteral("ko")), kKoreanNames);
    // The call without a language code answers for Korean.
    EXPECT_EQ(settings->aiHonorificEffective(), kKoreanNames);
    EXPECT_TRUE(settings->aiHonorificEffectiveFor(QStringLiteral("en")).isEmpty());
    EXPECT_EQ(settings->aiHonorificRuleFor(QStringLiteral("en_US")),
              QStringLiteral("Use the reverential register for these names: capitalize pronouns referring to "
                             "Them and avoid casual verbs. Do not alter quoted text."));
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QString());
    // Migration happens in memory only.
    EXPECT_FALSE(prefs->contains(QStringLiteral("aiHonorificOnL")));
}

TEST(HonorificDefaults, EveryNamedLanguageHasFiveNamesAndARule) {
    const QStringList withNames = {QStringLiteral("ko"),    QStringLiteral("ja"), QStringLiteral("zh"),
                                   QStringLiteral("zh_TW"), QStringLiteral("th"), QStringLiteral("fa"),
                                   QStringLiteral("ar")};
    QSet<QString> seen;
    for (const QString& code : withNames) {
        SCOPED_TRACE(code.toStdString());
        const QStringList names = HonorificSettings::aiHonorificDefaultFor(code);
        // A wrong count stops the test here, before the names are looked at one by one.
        ASSERT_EQ(names.size(), 5);
        for (const QString& n : names)
            EXPECT_EQ(settings_detail::jsTrim(n), n);
        EXPECT_FALSE(HonorificSettings::aiHonorificRuleDefaultFor(code).isEmpty());
        // Each language writes the names in its own script, not a copy of another language's.
        EXPECT_FALSE(seen.contains(names.join(QLatin1Char('|'))));
        // The whole list is compared as one joined string: two languages may share a single name,
        // but not all five in the same order.
        seen.insert(names.join(QLatin1Char('|')));
    }
    EXPECT_EQ(HonorificSettings::aiHonorificDefaultFor(QStringLiteral("ko_KR")), kKoreanNames);
    for (const char* code : {"en", "fr", "de", "mn"})
        EXPECT_TRUE(HonorificSettings::aiHonorificDefaultFor(QString::fromLatin1(code)).isEmpty()) << code;
    // Names and rules are independent: French has a rule but no names, and German has neither.
    EXPECT_FALSE(HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("fr")).isEmpty());
    EXPECT_TRUE(HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("de")).isEmpty());
    // The Thai rule quotes two words with straight quotation marks of its own.
    EXPECT_EQ(HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("th")).count(QLatin1Char('"')), 4);
    EXPECT_TRUE(HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("ko"))
                    .startsWith(QStringLiteral("X는·X은 → X께서는")));
}

TEST_F(AiSettingsTest, ChineseScriptsShareOneEntryEach) {
    settings->setAiHonorificTermsFor(QStringLiteral("zh_TW"), {QStringLiteral("索爾瓦德")});
    // TW and HK both fold to "zh-Hant", so a list set for one is read for the other.
    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("zh_HK")),
              QStringList{QStringLiteral("索爾瓦德")});
    // Empty although simplified Chinese has five built-in names: aiHonorificTermsFor() gives only
    // what was entered, and the fallback belongs to aiHonorificEffectiveFor().
    EXPECT_TRUE(settings->aiHonorificTermsFor(QStringLiteral("zh")).isEmpty());
    EXPECT_EQ(storedObject(*prefs, QStringLiteral("aiHonorificTermsL")).keys(),
              QStringList{QStringLiteral("zh-Hant")});
}

TEST_F(AiSettingsTest, NamesAreStoredTrimmedWithoutBlankLinesAndSurviveALoad) {
    // Splitting gives five lines: the first name with blanks around it, an empty line, a blank and
    // a tab, the second name, and an empty end. Two remain after trimming, and they are stored as
    // one string with a line break between them.
    settings->setAiHonorificTermsFor(
        QStringLiteral("ja"), QStringLiteral("  ソルヴァルド \n\n \t\nオケブ\n").split(QLatin1Char('\n')));
    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("ja")),
              (QStringList{QStringLiteral("ソルヴァルド"), QStringLiteral("オケブ")}));
    EXPECT_EQ(
        storedObject(*prefs, QStringLiteral("aiHonorificTermsL")).value(QStringLiteral("ja")).toString(),
        QStringLiteral("ソルヴァルド\nオケブ"));
    // One signal for the change, although it writes four keys.
    EXPECT_EQ(spy->count(), 1);
    // All four maps are written with every change.
    for (const char* key : {"aiHonorificTermsL", "aiHonorificOnL", "aiHonorificRuleL", "aiReplacePromptL"})
        EXPECT_TRUE(prefs->writes.contains(QString::fromLatin1(key))) << key;

    makeSettings();
    settings->load();
    // A new object reads the stored text back, and "ja_JP" folds to the "ja" entry.
    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("ja_JP")),
              (QStringList{QStringLiteral("ソルヴァルド"), QStringLiteral("オケブ")}));
}

TEST_F(AiSettingsTest, RulesAndPromptsAreTrimmedAndBlankMeansBuiltIn) {
    settings->setAiHonorificRuleFor(QStringLiteral("en"), QStringLiteral("  \n "));
    EXPECT_EQ(settings->aiHonorificRuleFor(QStringLiteral("en")),
              HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("en")));
    settings->setAiHonorificRuleFor(QStringLiteral("en"), QStringLiteral(" Be reverent. "));
    EXPECT_EQ(settings->aiHonorificRuleFor(QStringLiteral("en")), QStringLiteral("Be reverent."));

    // A rule stored as white space only (by hand, another device) also reads as the built-in.
    prefs->setString(QStringLiteral("aiHonorificRuleL"), QStringLiteral(R"({"fr":" \t "})"));
    // The value was put in past the setter, so no trimming took place on saving. The blank has to
    // be recognised when the rule is loaded or read.
    settings->load();
    EXPECT_EQ(settings->aiHonorificRuleFor(QStringLiteral("fr")),
              HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("fr")));

    settings->setAiReplacePromptFor(QStringLiteral("ko"), QStringLiteral("  바꿔 주세요  "));
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QStringLiteral("바꿔 주세요"));
    // The older key was never set here: legacyReplacePrompt() follows the Korean entry.
    EXPECT_EQ(settings->legacyReplacePrompt(), QStringLiteral("바꿔 주세요"));
}

TEST_F(AiSettingsTest, OlderKoreanOnlyKeysMigrateIntoTheKoreanEntries) {
    prefs->setString(QStringLiteral("aiReplacePrompt"), QStringLiteral(" 옛 프롬프트 "));
    prefs->setString(QStringLiteral("aiHonorificTerms"), QStringLiteral(" 솔바르 \n\n오케브\n"));
    prefs->setBool(QStringLiteral("aiHonorificOn"), true);
    // The older names were one text with blanks and an empty line in it. Taking them over cleans
    // them in the same way as a save does, which leaves two names.
    settings->load();

    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QStringLiteral("옛 프롬프트"));
    EXPECT_TRUE(settings->aiReplacePromptFor(QStringLiteral("ja")).isEmpty());
    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("ko")),
              (QStringList{QStringLiteral("솔바르"), QStringLiteral("오케브")}));
    EXPECT_EQ(settings->aiHonorificEffective(),
              (QStringList{QStringLiteral("솔바르"), QStringLiteral("오케브")}));
    EXPECT_TRUE(settings->aiHonorificOnFor(QStringLiteral("ko")));
    EXPECT_FALSE(settings->aiHonorificOnFor(QStringLiteral("ja")));

    // The first honorific change writes the migrated values under the per-language keys.
    resetRecord();
    settings->setAiHonorificOnFor(QStringLiteral("ja"), true);
    const QJsonObject on = storedObject(*prefs, QStringLiteral("aiHonorificOnL"));
    // Only Japanese was changed. Korean appears as well because each change writes the maps in
    // full, including what was taken over in memory.
    EXPECT_EQ(on.value(QStringLiteral("ko")), QJsonValue(true));
    EXPECT_EQ(on.value(QStringLiteral("ja")), QJsonValue(true));
    EXPECT_EQ(
        storedObject(*prefs, QStringLiteral("aiHonorificTermsL")).value(QStringLiteral("ko")).toString(),
        QStringLiteral("솔바르\n오케브"));
    // The older keys are never written.
    for (const char* key : {"aiReplacePrompt", "aiHonorificTerms", "aiHonorificOn"})
        EXPECT_FALSE(prefs->writes.contains(QString::fromLatin1(key))) << key;
}

TEST_F(AiSettingsTest, TheOlderPromptServesKoreanOnly) {
    prefs->setString(QStringLiteral("aiReplacePrompt"), QStringLiteral("옛 프롬프트\n"));
    settings->load();
    // Taken over as the Korean entry, the prompt loses its line break at the end.
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QStringLiteral("옛 프롬프트"));
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ja")), QString());

    // A blank Korean entry of its own: the older prompt is given back as it was stored.
    prefs->setString(QStringLiteral("aiReplacePromptL"), QStringLiteral(R"({"ko":"  ","ja":" "})"));
    settings->load();
    // The line break is back. A Korean entry that exists, even a blank one, keeps the older prompt
    // from being taken over and trimmed, so the getter falls back to the older value itself.
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QStringLiteral("옛 프롬프트\n"));
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ja")), QString());

    prefs->setString(QStringLiteral("aiReplacePrompt"), QStringLiteral(" \t"));
    settings->load();
    // With both prompts blank the answer is an empty string, not the stored blank and tab.
    EXPECT_EQ(settings->aiReplacePromptFor(QStringLiteral("ko")), QString());
}

TEST_F(AiSettingsTest, PerLanguageEntriesWinOverOlderKeysAndBadMapsAreEmpty) {
    prefs->setString(QStringLiteral("aiHonorificTerms"), QStringLiteral("옛 이름"));
    prefs->setBool(QStringLiteral("aiHonorificOn"), true);
    prefs->setString(QStringLiteral("aiHonorificTermsL"), QStringLiteral(R"({"ko":"새 이름\n둘째","th":7})"));
    prefs->setString(QStringLiteral("aiHonorificOnL"),
                     QStringLiteral(R"({"ko":false,"ja":"true","th":true})"));
    // Neither this array nor the broken text in the next call is a JSON object. Loading has to get
    // past both, and the rule check below then gives the built-in rule.
    prefs->setString(QStringLiteral("aiHonorificRuleL"), QStringLiteral("[1,2]"));
    prefs->setString(QStringLiteral("aiReplacePromptL"), QStringLiteral("{not json"));
    settings->load();

    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("ko")),
              (QStringList{QStringLiteral("새 이름"), QStringLiteral("둘째")}));
    // A number in the names map is read as its text, so 7 becomes the single name "7".
    EXPECT_EQ(settings->aiHonorificTermsFor(QStringLiteral("th")), QStringList{QStringLiteral("7")});
    // The older switch is on, but the Korean entry says false and wins: what counts is that the
    // entry exists, not that it is true.
    EXPECT_FALSE(settings->aiHonorificOnFor(QStringLiteral("ko")));
    EXPECT_FALSE(settings->aiHonorificOnFor(QStringLiteral("ja"))) << "only the JSON value true is on";
    EXPECT_TRUE(settings->aiHonorificOnFor(QStringLiteral("th")));
    EXPECT_EQ(settings->aiHonorificRuleFor(QStringLiteral("ko")),
              HonorificSettings::aiHonorificRuleDefaultFor(QStringLiteral("ko")));
    // The dialog's Korean list is still the older one.
    EXPECT_EQ(settings->aiHonorificEffective(), QStringList{QStringLiteral("옛 이름")});
}

TEST_F(AiSettingsTest, AReloadForgetsEntriesRemovedFromTheStore) {
    settings->setAiHonorificOnFor(QStringLiteral("ja"), true);
    // Removes the entry behind the back of the settings object, which still has Japanese switched
    // on in memory. The load has to rebuild its maps from the preferences; merging into the old
    // ones would keep the switch on.
    prefs->remove(QStringLiteral("aiHonorificOnL"));
    settings->load();
    EXPECT_FALSE(settings->aiHonorificOnFor(QStringLiteral("ja")));
}
