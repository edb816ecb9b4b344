#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zelvora {

struct AiPreset {
    QString label;
    QString url;
    QString model;
};

struct AiModelEntry {
    QString name;
    QString model;
};

// Chat-completions endpoints and API hosts of the providers the presets name.
inline constexpr const char* kOpenAiChatUrl = "https://api.openai.com/v1/chat/completions";
inline constexpr const char* kDashScopeCnChatUrl = "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions";
inline constexpr const char* kDashScopeIntlChatUrl =
    "https://dashscope-intl.aliyuncs.com/compatible-mode/v1/chat/completions";
inline constexpr const char* kOpenRouterChatUrl = "https://openrouter.ai/api/v1/chat/completions";
inline constexpr const char* kPerplexityChatUrl = "https://api.perplexity.ai/chat/completions";
inline constexpr const char* kGoogleGenLangHost = "generativelanguage.googleapis.com";
inline constexpr const char* kXaiApiHost = "api.x.ai";
inline constexpr const char* kMistralApiHost = "api.mistral.ai";
inline constexpr const char* kDashScopeCnHost = "dashscope.aliyuncs.com";
inline constexpr const char* kAliyunMaasHost = "maas.aliyuncs.com";

// Ready-made endpoint and model pairs of the AI settings cards, and the primary provider's model
// menu per host. The lists are read from "assets/ai/presets.json".
class AiPresets {
  public:
    static QList<AiPreset> _primaryQuick();
    // Grows by the custom secondary models of the settings, read at each call.
    static QList<AiPreset> _secondaryQuick();
    static QList<AiModelEntry> _allDropdownModels();
    static const QList<AiModelEntry>& builtInOpenRouterModels();
    // The menu for a primary URL, or none when no known host occurs in it.
    static std::optional<QList<AiModelEntry>> _primaryModelsForCurrentHost(const QString& url);
    static QString endpointUrl(const QString& endpointId);
};

} // namespace zelvora
