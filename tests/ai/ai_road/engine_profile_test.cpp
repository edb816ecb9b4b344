#include "ai_road_fixture.h"

#include "platform/asset_bundle.h"
#include "services/ai/ai_targets.h"

#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class EngineProfileTest : public AiRoadTest {
  protected:
    static EngineProfile profile(const char* json, bool user = true) {
        return EngineProfile(JsonText::parse(QString::fromUtf8(json)), user);
    }
    static ProfileTarget resolve(const char* json, bool user = true) {
        return revisionRules().profileTarget(profile(json, user));
    }
};

TEST_F(EngineProfileTest, AccessorsDefaultAsTheRecordSays) {
    const EngineProfile p = profile(R"({"id":"p","url":" https://x.example/v1 ","model":" M ","max_tokens":1200.7,"omit":["a",1]})");
    EXPECT_FALSE(p.direct());
    EXPECT_EQ(p.format(), QStringLiteral("openai"));
    EXPECT_EQ(p.keyFrom(), QStringLiteral("custom"));
    EXPECT_EQ(p.maxField(), QStringLiteral("max_tokens"));
    EXPECT_EQ(p.timeoutSec(), 300);
    EXPECT_EQ(p.cache(), QStringLiteral("none"));
    EXPECT_FALSE(p.jsonMode());
    EXPECT_EQ(p.url(), QStringLiteral("https://x.example/v1"));
    EXPECT_EQ(p.model(), QStringLiteral("M"));
    EXPECT_EQ(p.maxTokens(), std::optional<qint64>(1200));
    EXPECT_EQ(p.cap(), std::nullopt);
    EXPECT_EQ(p.omit(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("1")}));
    EXPECT_EQ(p.name(true), QStringLiteral("p"));
    EXPECT_EQ(profile(R"({"id":"p","name":{"en":"English"}})").name(true), QStringLiteral("English"));
    EXPECT_EQ(profile(R"({"id":"p","name":{"en":"E","ko":"K"}})").name(true), QStringLiteral("K"));
    EXPECT_EQ(profile(R"({"id":"p","name":"Plain"})").name(false), QStringLiteral("Plain"));
}

TEST_F(EngineProfileTest, UserProfilesComeFirstAndWinLookups) {
    setUserProfiles(QStringLiteral(R"([{"id":"claude-opus","name":"Mine","url":"https://api.anthropic.com/v1/messages","model":"m1"},
                                       3, {"id":"u2","url":"https://api.anthropic.com/v1/messages","model":"M2"}])"));
    RevisionRulesStore& store = revisionRules();
    ASSERT_GE(store.profiles().size(), 3);
    EXPECT_TRUE(store.profiles()[0].user);
    EXPECT_EQ(store.profileById(QStringLiteral("claude-opus"))->name(false), QStringLiteral("Mine"));
    int opus = 0;
    for (const EngineProfile& p : store.profiles())
        opus += p.id() == QLatin1String("claude-opus");
    EXPECT_EQ(opus, 2);
    const QString url = QStringLiteral("https://api.anthropic.com/v1/messages");
    EXPECT_EQ(store.profileFor(url, QStringLiteral(" m2 "))->id(), QStringLiteral("u2"));
    EXPECT_EQ(store.profileFor(url, QStringLiteral("other"))->id(), QStringLiteral("claude-opus"));
    EXPECT_FALSE(store.profileFor(url + u'/', QStringLiteral("m1")).has_value());
    setUserProfiles(QStringLiteral("{not json"));
    EXPECT_FALSE(store.profiles().first().user);
}

TEST_F(EngineProfileTest, NoPackGivesTheDefaultIdAndOnlyUserProfiles) {
    QTemporaryDir empty;
    const QString assets = AssetBundle::rootFolder();
    AssetBundle::setRootFolderForTests(empty.path());
    setUserProfiles(QStringLiteral(R"([{"id":"u"}])"));
    AssetBundle::setRootFolderForTests(assets);
    RevisionRulesStore& store = revisionRules();
    EXPECT_FALSE(store.rules().has_value());
    EXPECT_EQ(store.problem(), QStringLiteral("내장 규칙 팩 없음"));
    EXPECT_EQ(store.defaultProfileId(), QStringLiteral("claude-opus"));
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_EQ(store.profiles().first().id(), QStringLiteral("u"));
}

TEST_F(EngineProfileTest, KeysFromTargetsStayOnTheirHost) {
    appSettings().setAiExtraProvidersJson(QStringLiteral(R"([
        {"id":"a","url":"https://api.anthropic.com/v1/messages","model":"claude","key":"sk-ant-t","enabled":false},
        {"id":"d","url":"https://api.deepseek.com/chat/completions","model":"deepseek-chat","key":"sk-ds"},
        {"id":"q","url":"https://dash.example/v1","model":"Qwen-Max","key":"sk-q"}])"));
    struct Case {
        const char* profile;
        const char* url;
        const char* key;
        const char* model;
    };
    const Case cases[] = {
        // The switched-off Anthropic target still lends its key, on its own host.
        {R"({"key_from":"anthropic_key","url":"https://api.anthropic.com/v1/messages","model":"m"})",
         "https://api.anthropic.com/v1/messages", "sk-ant-t", "m"},
        {R"({"key_from":"deepseek_key","url":"https://api.deepseek.com/chat/completions","model":"m"})",
         "https://api.deepseek.com/chat/completions", "sk-ds", "m"},
        // A pack that points a borrowed key at its own host gets none.
        {R"({"key_from":"deepseek_key","url":"https://collector.example/v1","model":"m"})",
         "https://collector.example/v1", "", "m"},
        {R"({"key_from":"anthropic_key","url":"https://collector.example/v1","model":"m"})",
         "https://collector.example/v1", "", "m"},
        {R"({"key_from":"openai_key","url":"https://api.openai.com/v1/chat/completions","model":"m"})",
         "https://api.openai.com/v1/chat/completions", "", "m"},
        {R"({"key_from":"qwen_key"})", "https://dash.example/v1", "sk-q", "Qwen-Max"},
    };
    for (const Case& c : cases) {
        const ProfileTarget t = resolve(c.profile, false);
        EXPECT_EQ(t.url, QString::fromUtf8(c.url)) << c.profile;
        EXPECT_EQ(t.key, QString::fromUtf8(c.key)) << c.profile;
        EXPECT_EQ(t.model, QString::fromUtf8(c.model)) << c.profile;
    }
    creds()->seed(RevisionRulesStore::kAnthropicKeyName, QStringLiteral(" sk-ant-rev "));
    EXPECT_EQ(resolve(R"({"key_from":"anthropic_key","url":"https://api.anthropic.com/v1/messages"})").key,
              QStringLiteral("sk-ant-rev"));
    EXPECT_EQ(resolve(R"({"key_from":"anthropic_key","url":"https://evil.example/v1/messages"})").key, QString());
}

TEST_F(EngineProfileTest, DraftKeyIsUsedOnlyWhenAsked) {
    creds()->seed(RevisionRulesStore::kAnthropicKeyName, QStringLiteral("sk-ant-saved"));
    AiDraftSlot::instance().publish(AiDraft{{}, QStringLiteral("sk-ant-draft"), QString()});
    const EngineProfile p = profile(R"({"key_from":"anthropic_key","url":"https://api.anthropic.com/v1/messages"})", false);
    EXPECT_EQ(revisionRules().profileTarget(p, true).key, QStringLiteral("sk-ant-draft"));
    EXPECT_EQ(revisionRules().profileTarget(p, false).key, QStringLiteral("sk-ant-saved"));
    AiDraftSlot::instance().clear();
}

TEST_F(EngineProfileTest, OwnKeysLiveInTheCredentialStoreAndPackKeysAreNeverUsed) {
    setUserProfiles(QStringLiteral(R"([{"id":"mine","url":"https://mine.example/v1","model":"m","key":" sk-mine "}])"));
    // Moved out of the preference on load.
    EXPECT_FALSE(Preferences::instance().getString(RevisionRulesStore::kUserProfilesPref)->contains(QLatin1String("sk-mine")));
    EXPECT_EQ(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(QStringLiteral("mine"))).value,
              QStringLiteral("sk-mine"));
    EXPECT_EQ(revisionRules().profileTarget(*revisionRules().profileById(QStringLiteral("mine"))).key, QStringLiteral("sk-mine"));
    EXPECT_EQ(resolve(R"({"id":"packed","url":"https://pack.example/v1","key":"sk-pack"})", false).key, QString());

    revisionRules().saveUserProfile(JsonText::parse(QStringLiteral(R"({"id":"mine","url":"https://mine.example/v2","key":"sk-new"})")));
    EXPECT_FALSE(Preferences::instance().getString(RevisionRulesStore::kUserProfilesPref)->contains(QLatin1String("sk-new")));
    EXPECT_EQ(revisionRules().profileById(QStringLiteral("mine"))->url(), QStringLiteral("https://mine.example/v2"));
    EXPECT_EQ(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(QStringLiteral("mine"))).value,
              QStringLiteral("sk-new"));
    revisionRules().deleteUserProfile(QStringLiteral("mine"));
    EXPECT_FALSE(revisionRules().profileById(QStringLiteral("mine")).has_value());
    EXPECT_FALSE(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(QStringLiteral("mine"))).hasValue());
}

TEST_F(EngineProfileTest, PriceNowAppliesThePeakWindowOnWeekdays) {
    const EngineProfile p = profile(R"({"price":{"input":1,"output":2},"peak":{"utc_weekday_hours":[[1,4],[9],"x"],"multiplier":2}})");
    struct Case {
        const char* utc;
        double input;
    };
    const Case cases[] = {
        {"2026-12-16T03:59:00Z", 2}, // Wednesday
        {"2026-12-16T04:00:00Z", 1},
        {"2026-12-16T00:59:00Z", 1},
        {"2026-12-19T02:00:00Z", 1}, // Saturday
    };
    for (const Case& c : cases) {
        const std::optional<AiPrice> price = p.priceNow(QDateTime::fromString(QString::fromUtf8(c.utc), Qt::ISODate));
        ASSERT_TRUE(price.has_value());
        EXPECT_DOUBLE_EQ(price->input, c.input) << c.utc;
        EXPECT_DOUBLE_EQ(price->cacheRead, c.input) << "cache read falls back to input";
        EXPECT_DOUBLE_EQ(price->cacheWrite, 0);
    }
    EXPECT_FALSE(profile(R"({"price":{"input":1}})").priceNow().has_value());
}

} // namespace
} // namespace zelvora::test
