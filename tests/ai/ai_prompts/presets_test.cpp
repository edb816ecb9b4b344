/*
 * Pins the built-in model lists and the presets derived from them, including their order, because
 * the tests address entries by index. The quick lists put fixed presets first, then one OpenRouter
 * preset per built-in model, and for the secondary also the user's own models from the
 * preferences. Another group of checks covers the model menu chosen from the configured URL and
 * the translated notes in its labels. Adding, removing or moving a built-in entry means updating
 * the sizes and indexes here.
 */
#include "prompts_fixture.h"

#include "services/ai/ai_presets.h"

namespace zelvora::test {
namespace {

class Presets : public PromptsTest {};

// Folds a menu into one string such as "Grok 4=grok-4|Grok 3=grok-3", so a single comparison
// covers names, model ids and order.
QString labelsOf(const QList<AiModelEntry>& models) {
    QStringList out;
    for (const AiModelEntry& m : models) out << m.name + u'=' + m.model;
    return out.join(u'|');
}

TEST_F(Presets, TheBuiltInOpenRouterListByItsEntries) {
    const QList<AiModelEntry>& models = AiPresets::builtInOpenRouterModels();
    // Stops the test on a wrong size, since the fixed indexes below would otherwise read past the
    // end of a shorter list.
    ASSERT_EQ(models.size(), 66);
    EXPECT_EQ(models.first().name, QStringLiteral("Claude Opus 5.5"));
    EXPECT_EQ(models.first().model, QStringLiteral("anthropic/claude-opus-5.5"));
    // Two neighbouring entries are pinned, so an insertion or removal anywhere before them shows
    // up as a shift.
    EXPECT_EQ(models.at(38).model, QStringLiteral("openai/o4-mini"));
    EXPECT_EQ(models.at(39).model, QStringLiteral("openai/gpt-4.1"));
    EXPECT_EQ(models.last().model, QStringLiteral("perplexity/sonar-reasoning-pro"));
    // Model ids starting with "~" are gathered by display name; exactly these three are expected,
    // in list order.
    QStringList tilde;
    for (const AiModelEntry& m : models)
        if (m.model.startsWith(u'~')) tilde << m.name;
    EXPECT_EQ(tilde, (QStringList{QStringLiteral("DeepSeek Pro (latest)"), QStringLiteral("Grok (latest)"),
                                  QStringLiteral("Claude Opus (latest)")}));
}

TEST_F(Presets, PrimaryPresetsThenOneOpenRouterPresetPerBuiltInModel) {
    // The preference holds a JSON array as text. It takes effect in appSettings() after load(), so
    // the two calls belong together.
    Preferences::instance().setString(QStringLiteral("customSecondaryModels"), QStringLiteral("[\"my/own-model\"]"));
    appSettings().load();
    const QList<AiPreset> primary = AiPresets::_primaryQuick();
    // 10 fixed presets plus 66 built-in models make 76. The custom model stored above would make
    // it 77 if it leaked into this list.
    ASSERT_EQ(primary.size(), 76) << "custom models are not offered to the primary";
    EXPECT_EQ(primary.at(0).label, QStringLiteral("DeepSeek"));
    EXPECT_EQ(primary.at(0).url, QStringLiteral("https://api.deepseek.com/chat/completions"));
    EXPECT_EQ(primary.at(0).model, QStringLiteral("deepseek-v4-flash"));
    EXPECT_EQ(primary.at(2).label, QStringLiteral("Qwen (DashScope·北京)"));
    EXPECT_EQ(primary.at(3).url, QString::fromLatin1(kDashScopeIntlChatUrl));
    EXPECT_EQ(primary.at(9).label, QStringLiteral("Qwen Plus (DashScope·Intl)"));
    // Index 10 is the first entry after the fixed block: the first built-in model, with "
    // (OpenRouter)" added to its name.
    EXPECT_EQ(primary.at(10).label, QStringLiteral("Claude Opus 5.5 (OpenRouter)"));
    EXPECT_EQ(primary.at(10).url, QStringLiteral("https://openrouter.ai/api/v1/chat/completions"));
    // A preset carries the complete endpoint, not a base address, so the path has to be part of
    // each URL.
    for (const AiPreset& p : primary) EXPECT_TRUE(p.url.endsWith(QStringLiteral("/chat/completions"))) << p.label;

    const QList<AiPreset> secondary = AiPresets::_secondaryQuick();
    // Five fixed presets, the 66 built-in models and one custom model, 72 in all.
    ASSERT_EQ(secondary.size(), 5 + 66 + 1);
    EXPECT_EQ(secondary.at(0).label, QStringLiteral("Anthropic Claude (OpenRouter)"));
    EXPECT_EQ(secondary.at(4).url, QString::fromLatin1(kPerplexityChatUrl));
    EXPECT_EQ(secondary.at(4).model, QStringLiteral("sonar-pro"));
    // A custom model has no display name, so its id serves as the label.
    EXPECT_EQ(secondary.last().label, QStringLiteral("my/own-model (OpenRouter)"));
    EXPECT_EQ(secondary.last().model, QStringLiteral("my/own-model"));

    Preferences::instance().setString(QStringLiteral("customSecondaryModels"), QStringLiteral("[\"a/b\", \"c/d\"]"));
    appSettings().load();
    EXPECT_EQ(AiPresets::_secondaryQuick().size(), 5 + 66 + 2) << "built anew at each call";
    // The full dropdown list also ends with the custom models, in their stored order.
    EXPECT_EQ(AiPresets::_allDropdownModels().last().name, QStringLiteral("c/d"));
}

TEST_F(Presets, TheModelMenuFollowsTheHostInTheUrl) {
    const QString qwen = QStringLiteral("Qwen Plus=qwen-plus|Qwen Max=qwen-max|Qwen Flash=qwen-flash|Qwen Turbo=qwen-turbo|"
                                        "Qwen3 Max=qwen3-max|Qwen2.5 72B=qwen2.5-72b-instruct");
    const struct {
        QString url;
        // An empty value means that no menu is expected, except for the "via=" row, which the loop
        // handles separately.
        std::optional<QString> menu;
    } cases[] = {
        {QString::fromLatin1(kDashScopeCnChatUrl), qwen},
        {QString::fromLatin1(kDashScopeIntlChatUrl), std::nullopt},
        {QStringLiteral("https://maas.aliyuncs.com/v1/chat/completions"), qwen},
        {QStringLiteral("HTTPS://API.X.AI/v1/chat/completions"), QStringLiteral("Grok 4=grok-4|Grok 3=grok-3")},
        {QStringLiteral("https://proxy.example/forward/api.anthropic.com/v1"),
         QStringLiteral("Claude Opus 4.5=claude-opus-4-5|Claude Sonnet 4.5=claude-sonnet-4-5|Claude Haiku 4.5=claude-haiku-4-5")},
        {QStringLiteral("https://api.deepseek.com/x?via=api.openai.com"), std::nullopt},
        {QStringLiteral("https://example.org/v1/chat/completions"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = AiPresets::_primaryModelsForCurrentHost(c.url);
        if (!c.menu) {
            // This URL matches two rows of the lookup table, DeepSeek by host and OpenAI by query.
            // Getting "gpt-5" shows that table order decides, not the position in the URL, so
            // reordering the table can change the result.
            if (c.url.contains(QStringLiteral("via=api.openai.com"))) {
                ASSERT_TRUE(got.has_value());
                EXPECT_EQ(got->first().model, QStringLiteral("gpt-5")) << "the first row of the table wins";
            } else {
                EXPECT_FALSE(got.has_value()) << c.url;
            }
            continue;
        }
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << c.url;
        EXPECT_EQ(labelsOf(*got), *c.menu) << c.url;
    }
}

TEST_F(Presets, DeepSeekEntriesCarryTheirNotesInTheUiLanguage) {
    for (const char* ui : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(ui));
        // Fetched again after each locale change, since the notes are translated when the menu is
        // built. A menu cached from the English pass would fail in the Korean one.
        const auto menu = AiPresets::_primaryModelsForCurrentHost(QStringLiteral("https://api.deepseek.com/chat/completions"));
        ASSERT_TRUE(menu.has_value());
        ASSERT_EQ(menu->size(), 4);
        L10nService& l = L10nService::instance();
        EXPECT_EQ(menu->at(0).name, QStringLiteral("DeepSeek V4 Flash ") + l.tr(QStringLiteral("modelRecommended"))) << ui;
        EXPECT_EQ(menu->at(1).name, QStringLiteral("DeepSeek V4 Pro")) << ui;
        EXPECT_EQ(menu->at(2).name, QStringLiteral("DeepSeek Chat ") + l.tr(QStringLiteral("modelDeprecated724"))) << ui;
        EXPECT_EQ(menu->at(3).name, QStringLiteral("DeepSeek Reasoner ") + l.tr(QStringLiteral("modelDeprecated724"))) << ui;
    }
    // Guards the loop above: if both languages had the same text, it would pass even with labels
    // stuck in one language. trFor() names its language, so the locale left over from the loop
    // does not matter.
    EXPECT_NE(L10nService::instance().trFor(QStringLiteral("en"), QStringLiteral("modelRecommended")),
              L10nService::instance().trFor(QStringLiteral("ko"), QStringLiteral("modelRecommended")));
}

} // namespace
} // namespace zelvora::test
