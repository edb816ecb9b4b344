/*
 * Drives the AI provider settings through setters and through values placed straight into the
 * stores, then checks getters, written preference keys and notification counts. The fixture shares
 * a settings object, a recording preference store, a credential store and a spy among the steps of
 * a test. Seeded values count only after load(), while a setter acts at once. resetRecord() starts
 * a new count between the phases of a test, so later expectations cover just the calls after it.
 * The cases separate two paths: setters clean their input, whereas load takes stored texts as they
 * stand.
 */
#include "ai_settings_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::AiSettingsTest;

namespace {

// The expected primary default, written out here so that a changed default in the settings class
// fails these tests. It is also the result expected when the primary provider stays in effect.
const QString kPrimaryUrl = QStringLiteral("https://api.deepseek.com/chat/completions");
const QString kSecondaryUrl = QStringLiteral("https://api.example.org/v1/chat/completions");

} // namespace

// load() stands at the end of the loop body, so the first pass sees the object as constructed and
// the second sees it after reading an empty store. Both must show the same defaults.
TEST_F(AiSettingsTest, DefaultsBeforeAndAfterLoadingAnEmptyStore) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "constructed" : "loaded");
        EXPECT_EQ(settings->deepSeekApiUrl(), kPrimaryUrl);
        EXPECT_EQ(settings->deepSeekModel(), QStringLiteral("deepseek-chat"));
        EXPECT_EQ(settings->deepSeekApiKey(), QString());
        EXPECT_EQ(settings->secondaryApiUrl(), QString());
        EXPECT_FALSE(settings->secondaryEnabled());
        EXPECT_TRUE(settings->secondaryRoutedLangs().isEmpty());
        EXPECT_TRUE(settings->customSecondaryModels().isEmpty());
        EXPECT_TRUE(settings->aiExtraProviders().isEmpty());
        EXPECT_EQ(settings->translationEngine(), QStringLiteral("ai"));
        EXPECT_EQ(settings->papagoClientId(), QString());
        settings->load();
    }
    // These checks come after two loads: absent credentials must not be reported as unreadable,
    // nor as held for the session only.
    EXPECT_TRUE(settings->credentialsUnreadable().isEmpty());
    EXPECT_TRUE(AiProviderSettings::credentialsKeptForSessionOnly().isEmpty());
}

TEST_F(AiSettingsTest, EffectiveProviderFollowsThePrimaryKeyAndTheSecondarySwitch) {
    // One row of the rule table. secondaryWins is the expected outcome; the other fields are
    // stored before load().
    struct Case {
        const char* label;
        const char* primaryKey;
        bool secondaryEnabled;
        const char* secondaryKey;
        const char* secondaryUrl;
        bool secondaryWins;
    };
    // The secondary provider wins when its switch is on, its key is not blank and the primary key
    // is blank. Each losing row breaks one of these conditions. The URL takes no part in the
    // choice: the last row wins with an empty one.
    const Case cases[] = {
        {"blank secondary key", "", true, "   ", "https://api.example.org/v1/chat/completions", false},
        {"blank primary key", " \t", true, "sk-2", "https://api.example.org/v1/chat/completions", true},
        {"secondary switched off", "", false, "sk-2", "https://api.example.org/v1/chat/completions", false},
        {"primary key set", "sk-1", true, "sk-2", "https://api.example.org/v1/chat/completions", false},
        {"secondary url empty", "", true, "sk-2", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from new settings, so its result does not rest on the object that the
        // previous row loaded.
        makeSettings();
        // Stored values are taken as they are, so blanks survive to the rule.
        creds->seed(QStringLiteral("deepSeekApiKey"), QString::fromUtf8(c.primaryKey));
        creds->seed(QStringLiteral("secondaryApiKey"), QString::fromUtf8(c.secondaryKey));
        prefs->setBool(QStringLiteral("secondaryEnabled"), c.secondaryEnabled);
        prefs->setString(QStringLiteral("secondaryApiUrl"), QString::fromUtf8(c.secondaryUrl));
        prefs->setString(QStringLiteral("secondaryApiModel"), QStringLiteral("other-model"));
        settings->load();
        if (c.secondaryWins) {
            // URL and model must change over together with the key; a mix would send one
            // provider's key or model name to the other's address.
            EXPECT_EQ(settings->effectiveApiUrl(), QString::fromUtf8(c.secondaryUrl));
            EXPECT_EQ(settings->effectiveApiModel(), QStringLiteral("other-model"));
            // The key only goes with a URL it may be sent to; an empty URL is none.
            EXPECT_EQ(settings->effectiveApiKey(), *c.secondaryUrl ? QStringLiteral("sk-2") : QString());
        } else {
            EXPECT_EQ(settings->effectiveApiUrl(), kPrimaryUrl);
            EXPECT_EQ(settings->effectiveApiModel(), QStringLiteral("deepseek-chat"));
            // The key comes back exactly as stored. In the first and third rows that is an empty
            // string, since losing the secondary does not invent a primary key.
            EXPECT_EQ(settings->effectiveApiKey(), QString::fromUtf8(c.primaryKey));
        }
    }
}

// The primary setters trim first, then put the default in place of an empty result, and write even
// when nothing changed. The secondary setters differ in that last point.
TEST_F(AiSettingsTest, PrimarySettersTrimFallBackToDefaultsAndAlwaysWrite) {
    settings->setDeepSeekApiUrl(QStringLiteral("   "));
    EXPECT_EQ(stored(QStringLiteral("deepSeekApiUrl")), kPrimaryUrl);
    // U+3000 is the ideographic space, which Qt counts as white space when trimming, so this input
    // is as blank as plain spaces and the default model is stored.
    settings->setDeepSeekModel(QStringLiteral(" \u3000"));
    EXPECT_EQ(stored(QStringLiteral("deepSeekModel")), QStringLiteral("deepseek-chat"));
    settings->setDeepSeekModel(QStringLiteral("  deepseek-reasoner "));
    EXPECT_EQ(settings->deepSeekModel(), QStringLiteral("deepseek-reasoner"));
    // Drops the three writes made so far; without it the exact list below would also hold the keys
    // from the first half.
    resetRecord();

    settings->setDeepSeekModel(QStringLiteral("deepseek-reasoner"));
    settings->setDeepSeekApiUrl(kPrimaryUrl);
    settings->setTranslationEngine(QStringLiteral("ai"));
    // All three values equal the current ones, yet each call writes and notifies. Comparing whole
    // lists also fixes the order of the writes and rules out extra keys.
    EXPECT_EQ(prefs->writes, (QStringList{QStringLiteral("deepSeekModel"), QStringLiteral("deepSeekApiUrl"),
                                          QStringLiteral("translationEngine")}));
    EXPECT_EQ(spy->count(), 3);
}

// These setters trim and then compare with the current value, so an equal value ends the call
// before anything is written or announced.
TEST_F(AiSettingsTest, SecondarySettersStopOnAnEqualValue) {
    settings->setSecondaryApiUrl(QStringLiteral(" ") + kSecondaryUrl);
    settings->setSecondaryApiModel(QStringLiteral("m1 "));
    settings->setSecondaryEnabled(true);
    settings->setSecondaryApiKey(QStringLiteral(" sk-2 "));
    // Four setters with four new values give one notification each, which is the baseline for the
    // zero expected further down.
    EXPECT_EQ(spy->count(), 4);
    EXPECT_EQ(settings->secondaryApiUrl(), kSecondaryUrl);
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-2"));
    resetRecord();

    // The trailing newline goes before the comparison, so this text equals the stored URL.
    // Comparing the raw text instead would cause a needless write.
    settings->setSecondaryApiUrl(kSecondaryUrl + QStringLiteral("\n"));
    settings->setSecondaryApiModel(QStringLiteral("m1"));
    settings->setSecondaryEnabled(true);
    settings->setSecondaryApiKey(QStringLiteral("sk-2"));
    EXPECT_TRUE(prefs->writes.isEmpty());
    // The write record covers preferences only, so this count is what shows that the equal key was
    // also ignored.
    EXPECT_EQ(spy->count(), 0);
}

// Four calls, two changes: adding "ja" again and removing the absent "en" leave the set as it was,
// so only the first "ja" and "zh_TW" are written and announced.
TEST_F(AiSettingsTest, RoutedLanguagesAreASetWrittenOncePerChange) {
    settings->setSecondaryRouted(QStringLiteral("ja"), true);
    settings->setSecondaryRouted(QStringLiteral("ja"), true);
    settings->setSecondaryRouted(QStringLiteral("zh_TW"), true);
    settings->setSecondaryRouted(QStringLiteral("en"), false);
    EXPECT_EQ(prefs->writes.count(QStringLiteral("secondaryRoutedLangs")), 2);
    EXPECT_EQ(spy->count(), 2);
    // The set is stored as compact JSON text under one key, so the comparison is sensitive to
    // spacing and order.
    EXPECT_EQ(stored(QStringLiteral("secondaryRoutedLangs")), QStringLiteral(R"(["ja","zh_TW"])"));

    settings->setSecondaryRouted(QStringLiteral("ja"), false);
    EXPECT_EQ(stored(QStringLiteral("secondaryRoutedLangs")), QStringLiteral(R"(["zh_TW"])"));
    EXPECT_EQ(settings->secondaryRoutedLangs(), QStringList{QStringLiteral("zh_TW")});
}

// The two lists follow different rules. Routed languages drop repeats, so the four entries ja, ko,
// ja, 3 become three, with the number read as text. Custom models keep both copies of "b" and
// their order.
TEST_F(AiSettingsTest, LoadReadsListsOnlyFromArraysAndKeepsThemOtherwise) {
    prefs->setString(QStringLiteral("secondaryRoutedLangs"), QStringLiteral(R"(["ja","ko","ja",3])"));
    prefs->setString(QStringLiteral("customSecondaryModels"), QStringLiteral(R"(["b","a","b"])"));
    settings->load();
    EXPECT_EQ(settings->secondaryRoutedLangs(),
              (QStringList{QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("3")}));
    EXPECT_EQ(settings->customSecondaryModels(),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}));

    // Empty, blank, an object, a cut-off array and a bare string: none is a JSON array, so load
    // leaves both lists as the last good load set them. The size of three is therefore carried
    // over, not read anew.
    for (const char* bad : {"", "  ", "{\"a\":1}", "[\"x\"", "\"ja\""}) {
        SCOPED_TRACE(bad);
        prefs->setString(QStringLiteral("secondaryRoutedLangs"), QString::fromUtf8(bad));
        prefs->setString(QStringLiteral("customSecondaryModels"), QString::fromUtf8(bad));
        settings->load();
        EXPECT_EQ(settings->secondaryRoutedLangs().size(), 3);
        EXPECT_EQ(settings->customSecondaryModels().size(), 3);
    }
}

// Loading does not trim: the model keeps its outer spaces here, although the setter would have
// removed them.
TEST_F(AiSettingsTest, PlainKeysTakeStoredTextsAndTheirDefaultsWhenAbsent) {
    prefs->setString(QStringLiteral("deepSeekApiUrl"),
                     QStringLiteral("https://llm.example.net/chat/completions"));
    prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral(" spaced "));
    prefs->setString(QStringLiteral("papagoClientId"), QStringLiteral("client-1"));
    prefs->setString(QStringLiteral("translationEngine"), QStringLiteral("papago"));
    settings->load();
    EXPECT_EQ(settings->deepSeekApiUrl(), QStringLiteral("https://llm.example.net/chat/completions"));
    EXPECT_EQ(settings->deepSeekModel(), QStringLiteral(" spaced "));
    EXPECT_EQ(settings->papagoClientId(), QStringLiteral("client-1"));
    EXPECT_EQ(settings->translationEngine(), QStringLiteral("papago"));

    // An absent key resets its value to the default on the next load, instead of keeping the
    // previous one as the lists do for unusable text.
    for (const char* key : {"deepSeekApiUrl", "deepSeekModel", "papagoClientId", "translationEngine"})
        prefs->remove(QString::fromLatin1(key));
    settings->load();
    EXPECT_EQ(settings->deepSeekApiUrl(), kPrimaryUrl);
    EXPECT_EQ(settings->deepSeekModel(), QStringLiteral("deepseek-chat"));
    EXPECT_EQ(settings->papagoClientId(), QString());
    EXPECT_EQ(settings->translationEngine(), QStringLiteral("ai"));
}

// The first three entries have no usable id and are skipped without using up a place. Ten valid
// ones follow, p0 to p9, and the limit of eight keeps p0 to p7.
TEST_F(AiSettingsTest, ExtraProvidersReadAsAtMostEightEntriesWithIds) {
    QJsonArray arr;
    arr.append(QStringLiteral("not an object"));
    arr.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("no id")}});
    arr.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("")}});
    // The numeric model checks that a value which is not a string is turned into text: 7 is read
    // as "7".
    arr.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p0")},
                           {QStringLiteral("name"), QStringLiteral("First")},
                           {QStringLiteral("url"), QStringLiteral("https://a.example/chat/completions")},
                           {QStringLiteral("model"), 7},
                           {QStringLiteral("key"), QStringLiteral("k0")}});
    arr.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")}, {QStringLiteral("enabled"), false}});
    arr.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p2")},
                           {QStringLiteral("enabled"), QStringLiteral("false")}});
    for (int i = 3; i < 10; ++i)
        arr.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p%1").arg(i)}});
    settings->setAiExtraProvidersJson(QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact)));

    const QList<AiExtraProvider> list = settings->aiExtraProviders();
    // A fatal check, because the lines below index into the list and would run past its end if it
    // were shorter.
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first().id, QStringLiteral("p0"));
    EXPECT_EQ(list.last().id, QStringLiteral("p7"));
    EXPECT_EQ(list[0].name, QStringLiteral("First"));
    EXPECT_EQ(list[0].model, QStringLiteral("7"));
    EXPECT_EQ(list[0].key, QStringLiteral("k0"));
    EXPECT_TRUE(list[0].enabled);
    EXPECT_FALSE(list[1].enabled);
    EXPECT_TRUE(list[2].enabled) << "only the JSON value false switches a provider off";
    // p3 has only an id, so its missing fields must read as empty instead of making the entry
    // invalid.
    EXPECT_EQ(list[3].url, QString());

    // Text that is no array gives no providers at all. The earlier list must not survive, unlike
    // the routed languages when load meets bad text.
    for (const char* bad : {"", "[", "{\"id\":\"x\"}", "null"}) {
        SCOPED_TRACE(bad);
        settings->setAiExtraProvidersJson(QString::fromUtf8(bad));
        EXPECT_TRUE(settings->aiExtraProviders().isEmpty());
    }
}

// The JSON text carries provider keys, so the whole of it goes to the credential store and nothing
// appears under that name in the preferences.
TEST_F(AiSettingsTest, ExtraProvidersSetterStopsOnEqualTextAndKeepsItInTheCredentialStore) {
    const QString json =
        QStringLiteral(R"([{"id":"a","url":"https://a.example/chat/completions","key":"sk-extra"}])");
    settings->setAiExtraProvidersJson(json);
    EXPECT_EQ(creds->stored(QStringLiteral("aiExtraProviders")), json);
    EXPECT_FALSE(prefs->contains(QStringLiteral("aiExtraProviders")));
    EXPECT_EQ(spy->count(), 1);
    // The same text again ends early: the count stays at one, with no reset in between.
    settings->setAiExtraProvidersJson(json);
    EXPECT_EQ(spy->count(), 1);
}
