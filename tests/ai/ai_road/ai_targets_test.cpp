#include "ai_road_fixture.h"

#include "services/ai/ai_targets.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

class AiTargetsTest : public AiRoadTest {
  protected:
    void SetUp() override {
        AiRoadTest::SetUp();
        appSettings().setDeepSeekApiKey(QString());
    }
    static void setExtras(const char* json) { appSettings().setAiExtraProvidersJson(QString::fromUtf8(json)); }
};

TEST_F(AiTargetsTest, NothingConfiguredListsPrimaryAndSecondaryNotReady) {
    const QList<AiChatTarget> all = aiChatTargets();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("primary"));
    EXPECT_EQ(all[0].label, l10n().tr(QStringLiteral("aiSettingsPrimaryLabel")));
    EXPECT_EQ(all[1].id, QStringLiteral("secondary"));
    EXPECT_FALSE(all[0].ready);
    EXPECT_FALSE(all[1].ready);
    EXPECT_EQ(aiChatTargetById(QStringLiteral("secondary")).id, QStringLiteral("primary"));
    EXPECT_EQ(aiChatTargetById(QStringLiteral("nope")).id, QStringLiteral("primary"));
}

TEST_F(AiTargetsTest, SecondaryFilledButOffIsListedNotReady) {
    AppSettings& s = appSettings();
    s.setSecondaryApiUrl(QStringLiteral("https://second.example/v1/chat/completions"));
    s.setSecondaryApiModel(QStringLiteral("m2"));
    s.setSecondaryApiKey(QStringLiteral("k2"));
    EXPECT_FALSE(aiChatTargets()[1].ready);
    s.setSecondaryEnabled(true);
    EXPECT_TRUE(aiChatTargets()[1].ready);
    EXPECT_EQ(aiChatTargetById(QStringLiteral("secondary")).id, QStringLiteral("secondary"));
}

TEST_F(AiTargetsTest, ExtraProvidersTakeLabelsAndSwitchesFromTheirRecords) {
    setExtras(R"([{"id":"","name":"dropped","url":"https://a.example","model":"m","key":"k"},
                 {"id":"x1","name":"   ","url":"https://x.example/v1","model":"model-x","key":"kx"},
                 7,
                 {"id":"x2","name":" Named ","url":"https://y.example/v1","model":"model-y","key":"ky","enabled":false},
                 {"id":"x3","name":null,"url":"https://z.example/v1","model":"model-z","key":"  "}])");
    const QList<AiChatTarget> all = aiChatTargets();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[2].id, QStringLiteral("x1"));
    EXPECT_EQ(all[2].label, QStringLiteral("model-x"));
    EXPECT_TRUE(all[2].ready);
    EXPECT_EQ(all[3].label, QStringLiteral("Named"));
    EXPECT_FALSE(all[3].ready);
    EXPECT_EQ(all[4].label, QStringLiteral("model-z"));
    EXPECT_FALSE(all[4].ready);
    EXPECT_EQ(aiChatTargetById(QStringLiteral("x1")).id, QStringLiteral("x1"));
    EXPECT_EQ(aiChatTargetById(QStringLiteral("x2")).id, QStringLiteral("primary"));
}

TEST_F(AiTargetsTest, AtMostEightExtraProvidersAndNoneFromAnObject) {
    QString nine = QStringLiteral("[");
    for (int i = 0; i < 9; ++i)
        nine += QStringLiteral(R"({"id":"p%1","url":"https://p.example","model":"m","key":"k"},)").arg(i);
    nine.chop(1);
    appSettings().setAiExtraProvidersJson(nine + u']');
    const QList<AiProvider> providers = loadExtraAiProviders();
    ASSERT_EQ(providers.size(), 8);
    EXPECT_EQ(providers.last().id, QStringLiteral("p7"));
    setExtras(R"({"id":"p","url":"https://p.example","model":"m","key":"k"})");
    EXPECT_TRUE(loadExtraAiProviders().isEmpty());
}

TEST_F(AiTargetsTest, ProviderRecordKeepsItsStoredOrderAndSwitch) {
    const AiProvider p = AiProvider::fromJson(JsonText::parse(QStringLiteral(R"({"key":"k","id":"a","url":null})")));
    EXPECT_TRUE(p.enabled);
    EXPECT_TRUE(p.url.isEmpty());
    EXPECT_TRUE(p.hasKey());
    EXPECT_FALSE(p.ready());
    EXPECT_EQ(JsonText::dump(p.toJson()),
              QStringLiteral(R"({"id":"a","name":"","url":"","model":"","key":"k","enabled":true})"));
}

TEST_F(AiTargetsTest, TargetOnAnEndpointThatMayNotReceiveAKeyCarriesNone) {
    // Stored by an older version or another device, past the setter's check.
    Preferences::instance().setString(QStringLiteral("deepSeekApiUrl"), QStringLiteral("http://example.com/v1"));
    creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-plain"));
    appSettings().load();
    const AiChatTarget primary = aiChatTargets().first();
    EXPECT_TRUE(primary.key.isEmpty());
    EXPECT_FALSE(primary.ready);
}

TEST_F(AiTargetsTest, DraftReplacesTheSavedListOnlyWhenAskedAndPresent) {
    AiDraftSlot& slot = AiDraftSlot::instance();
    QSignalSpy ticks(&slot, &AiDraftSlot::tickChanged);
    const int before = aiDraftTick();
    slot.publish(AiDraft{{AiChatTarget{QStringLiteral("d"), QStringLiteral("Draft"), QStringLiteral("https://d.example"),
                                       QStringLiteral("m"), QStringLiteral("k"), true}},
                         QStringLiteral("rk"), QStringLiteral("rm")});
    slot.publish(*aiDraft());
    EXPECT_EQ(aiChatTargets(true).size(), 1);
    EXPECT_EQ(aiChatTargets(true).first().id, QStringLiteral("d"));
    EXPECT_EQ(aiChatTargets(false).first().id, QStringLiteral("primary"));
    // Raised once on the next turn for both fills.
    EXPECT_EQ(aiDraftTick(), before);
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_EQ(aiDraftTick(), before + 1);
    slot.clear();
    EXPECT_EQ(aiDraftTick(), before + 2);
    EXPECT_EQ(aiChatTargets(true).first().id, QStringLiteral("primary"));
}

TEST_F(AiTargetsTest, KeyMismatchNamesTheVendorOfAKeySentElsewhere) {
    struct Case {
        const char* url;
        const char* key;
        const char* vendor; // nullptr: none
    };
    const Case cases[] = {
        {"https://openrouter.ai/api/v1/chat/completions", "", nullptr},
        {"", "sk-ant-abc", nullptr},
        {"https://openrouter.ai/api/v1/chat/completions", "sk-ant-abc", "Anthropic"},
        {"HTTPS://API.ANTHROPIC.COM/v1/messages", "sk-ant-abc", nullptr},
        {"https://api.deepseek.com/chat", " sk-ant-abc", "Anthropic"},
        {"https://api.anthropic.com/v1/messages", "sk-or-v1-x", "OpenRouter"},
        {"https://api.deepseek.com/chat", "sk-proj-x", "OpenAI"},
        {"https://api.openai.com/v1/chat/completions", "sk-svcacct-x", nullptr},
        {"https://api.deepseek.com/chat", "sk-admin-x", "OpenAI"},
        {"https://api.deepseek.com/chat", "pplx-x", "Perplexity"},
        {"https://api.deepseek.com/chat", "AIzaSy", "Google"},
        {"https://generativelanguage.googleapis.com/v1", "AIzaSy", nullptr},
        // The plain secret-key form many vendors share is never reported.
        {"https://api.anthropic.com/v1/messages", "sk-1234", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = aiKeyMismatch(QString::fromUtf8(c.url), QString::fromUtf8(c.key));
        if (c.vendor)
            EXPECT_EQ(got, std::optional(QString::fromUtf8(c.vendor))) << c.url << " " << c.key;
        else
            EXPECT_EQ(got, std::nullopt) << c.url << " " << c.key;
    }
}

TEST_F(AiTargetsTest, ConsentRefusedInTheUiLanguageAndNothingIsSent) {
    Preferences::instance().remove(AiConsent::kPrefKey);
    // A provider is set up: what is missing is the consent alone.
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-x"));
    struct Case {
        const char* lang;
        const char* message;
    };
    const Case cases[] = {
        {"ko", "EI 사용 동의가 필요합니다 — 설정 › EI 설정에서 [저장]을 누르면 동의 창이 나옵니다."},
        {"en", "EI consent is needed — open Settings › EI Settings and press [Save] to see the consent prompt."},
    };
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromUtf8(c.lang));
        EXPECT_EQ(outcome(DeepSeekService::instance().translateToLanguage(QStringLiteral("x"), QStringLiteral("Korean"))),
                  QString::fromUtf8(c.message));
    }
    // Also with an override chosen: consent comes first.
    creds()->seed(RevisionRulesStore::kAnthropicKeyName, QStringLiteral("sk-ant-x"));
    useEngine(QStringLiteral("anthropic"));
    EXPECT_EQ(outcome(DeepSeekService::instance().proofreadAuto(QStringLiteral("x"))),
              QString::fromUtf8(cases[1].message));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zelvora::test
