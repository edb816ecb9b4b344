/*
 * Offers a fixed menu of ready-made AI endpoints and writes the user's own list of extra providers
 * to the settings. A menu entry is addressed by its position in the preset table, which is also
 * how its display name is looked up and, outside a Korean interface, partly translated. Saving
 * turns the providers into one JSON text and hands it to the settings setter, which checks the
 * URLs.
 */
#include "services/ai/ai_extra_providers.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/json_text.h"

namespace zelvora {

const QList<AiExtraPreset>& aiExtraPresets() {
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid. The position is the index aiPresetName() takes: reordering entries changes
    // which name an index gives.
    static const QList<AiExtraPreset> presets = {
        {QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/chat/completions"), QStringLiteral("deepseek-chat")},
        {QStringLiteral("OpenAI"), QStringLiteral("https://api.openai.com/v1/chat/completions"), QStringLiteral("gpt-6-sol")},
        {QStringLiteral("Perplexity (Agent API · 웹 검색)"), QStringLiteral("https://api.perplexity.ai/v1/agent"),
         QStringLiteral("low")},
        {QStringLiteral("Google Gemini"),
         QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai/chat/completions"),
         QStringLiteral("gemini-3.8-flash")},
        {QStringLiteral("xAI Grok"), QStringLiteral("https://api.x.ai/v1/chat/completions"), QStringLiteral("grok-4.7")},
        {QStringLiteral("Mistral"), QStringLiteral("https://api.mistral.ai/v1/chat/completions"),
         QStringLiteral("mistral-medium-latest")},
        {QStringLiteral("Qwen (DashScope)"),
         QStringLiteral("https://dashscope-intl.aliyuncs.com/compatible-mode/v1/chat/completions"), QStringLiteral("qwen-plus")},
        {QStringLiteral("Moonshot Kimi"), QStringLiteral("https://api.moonshot.ai/v1/chat/completions"), QStringLiteral("kimi-k3")},
        {QStringLiteral("Zhipu GLM"), QStringLiteral("https://open.bigmodel.cn/api/paas/v4/chat/completions"),
         QStringLiteral("glm-5.3")},
        {QStringLiteral("MiniMax"), QStringLiteral("https://api.minimax.io/v1/chat/completions"), QStringLiteral("MiniMax-M3")},
        {QStringLiteral("Groq"), QStringLiteral("https://api.groq.com/openai/v1/chat/completions"),
         QStringLiteral("llama-3.3-70b-versatile")},
        {QStringLiteral("Together"), QStringLiteral("https://api.together.xyz/v1/chat/completions"),
         QStringLiteral("meta-llama/Llama-3.3-70B-Instruct-Turbo")},
        {QStringLiteral("Cohere"), QStringLiteral("https://api.cohere.ai/compatibility/v1/chat/completions"),
         QStringLiteral("command-a-plus")},
        {QStringLiteral("OpenRouter"), QStringLiteral("https://openrouter.ai/api/v1/chat/completions"),
         QStringLiteral("anthropic/claude-sonnet-5")},
    };
    return presets;
}

QString aiPresetName(int index) {
    const QList<AiExtraPreset>& all = aiExtraPresets();
    // Valid indexes run from 0 to 13; anything else gives an empty name instead of an out-of-range
    // access.
    if (index < 0 || index >= all.size()) return {};
    QString name = all.at(index).name;
    const L10nService& l = L10nService::instance();
    if (l.uiLanguage() == QLatin1String("ko")) return name;
    const QString web = QStringLiteral("웹 검색");
    const qsizetype at = name.indexOf(web);
    // Only the Korean words are swapped, so index 2 keeps "Perplexity (Agent API · " and the
    // closing bracket around the translated term. Names without those words come back as stored.
    if (at >= 0) name.replace(at, web.size(), l.tE(QStringLiteral("web search")));
    return name;
}

void saveExtraAiProviders(const QList<AiProvider>& providers) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The list is cut before it is serialised, so a provider beyond the limit is dropped without
    // an error and its URL is not checked either. A shorter list passes whole.
    for (const AiProvider& p : providers.mid(0, AiProviderSettings::kMaxExtraProviders)) list.push_back(p.toJson());
    appSettings().setAiExtraProvidersJson(JsonText::dump(list));
}

} // namespace zelvora
