/*
 * Turns the bundled preset asset into the quick-pick lists and model menus of the AI settings. The
 * asset names endpoints and hosts by short ids, which are mapped here to the real URLs and host
 * names, so the JSON holds no addresses of its own for them. The quick lists join the fixed
 * presets with OpenRouter entries, and the secondary one also takes the user's custom models. The
 * parsed asset and the built-in models are cached, while the lists made from them are built anew
 * at each call.
 */
#include "services/ai/ai_presets.h"

#include "platform/asset_bundle.h"
#include "services/ai/ai_provider_settings.h"
#include "services/ai/ai_targets.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora {

namespace {

const QJsonObject& apPresetAsset() {
    // The asset is read and parsed once. When it is unreadable the throw leaves the static
    // uninitialised, so the next call tries again instead of working with an empty object.
    static const QJsonObject o = [] {
        const QJsonDocument doc = QJsonDocument::fromJson(AssetBundle::loadBytes(QStringLiteral("assets/ai/presets.json")));
        if (!doc.isObject()) throw StateError(QStringLiteral("unreadable asset assets/ai/presets.json"));
        return doc.object();
    }();
    return o;
}

QList<AiModelEntry> apModelsOf(const QJsonArray& array) {
    QList<AiModelEntry> out;
    // An element that is no object, or lacks a field, still gives an entry with empty texts;
    // nothing is skipped, so the menu keeps the asset's length and order.
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        out.append({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("model")).toString()});
    }
    return out;
}

QList<AiPreset> apFixedPresets(const QString& key) {
    QList<AiPreset> out;
    // A missing key reads as an empty array and gives no presets. An endpoint id unknown to
    // endpointUrl() gives a preset with an empty URL.
    for (const QJsonValue& v : apPresetAsset().value(key).toArray()) {
        const QJsonObject o = v.toObject();
        out.append({o.value(QStringLiteral("label")).toString(),
                    AiPresets::endpointUrl(o.value(QStringLiteral("endpoint")).toString()),
                    o.value(QStringLiteral("model")).toString()});
    }
    return out;
}

void apAppendOpenRouter(QList<AiPreset>& presets, const QList<AiModelEntry>& models) {
    for (const AiModelEntry& m : models)
        presets.append({m.name + QStringLiteral(" (OpenRouter)"), QString::fromLatin1(kOpenRouterChatUrl), m.model});
}

QString apHostOf(const QString& id) {
    static const QHash<QString, QString> kHosts = {
        {QStringLiteral("openai"), QString::fromLatin1(kOpenAiApiHost)},
        {QStringLiteral("anthropic"), QString::fromLatin1(kAnthropicApiHost)},
        {QStringLiteral("deepseek"), QString::fromLatin1(kDeepSeekApiHost)},
        {QStringLiteral("google"), QString::fromLatin1(kGoogleGenLangHost)},
        {QStringLiteral("xai"), QString::fromLatin1(kXaiApiHost)},
        {QStringLiteral("mistral"), QString::fromLatin1(kMistralApiHost)},
        {QStringLiteral("dashscope"), QString::fromLatin1(kDashScopeCnHost)},
        {QStringLiteral("maas"), QString::fromLatin1(kAliyunMaasHost)},
    };
    // An unknown id gives an empty text. Callers must test for that, since an empty text counts as
    // contained in every URL.
    return kHosts.value(id);
}

} // namespace

QString AiPresets::endpointUrl(const QString& endpointId) {
    static const QHash<QString, QString> kUrls = {
        {QStringLiteral("deepseek"), QString::fromLatin1(AiProviderSettings::kDefaultDeepSeekApiUrl)},
        {QStringLiteral("openai"), QString::fromLatin1(kOpenAiChatUrl)},
        {QStringLiteral("dashscopeCn"), QString::fromLatin1(kDashScopeCnChatUrl)},
        {QStringLiteral("dashscopeIntl"), QString::fromLatin1(kDashScopeIntlChatUrl)},
        {QStringLiteral("openrouter"), QString::fromLatin1(kOpenRouterChatUrl)},
        {QStringLiteral("perplexity"), QString::fromLatin1(kPerplexityChatUrl)},
    };
    // These ids are the ones used in the asset's "endpoint" fields; renaming one here without the
    // asset leaves its presets without a URL.
    return kUrls.value(endpointId);
}

const QList<AiModelEntry>& AiPresets::builtInOpenRouterModels() {
    static const QList<AiModelEntry> models = apModelsOf(apPresetAsset().value(QStringLiteral("openRouterModels")).toArray());
    return models;
}

QList<AiModelEntry> AiPresets::_allDropdownModels() {
    // Copies the cached list before growing it, so custom models do not pile up in the shared one.
    // A custom model has no separate name and shows its id.
    QList<AiModelEntry> out = builtInOpenRouterModels();
    for (const QString& id : appSettings().customSecondaryModels()) out.append({id, id});
    return out;
}

QList<AiPreset> AiPresets::_primaryQuick() {
    QList<AiPreset> out = apFixedPresets(QStringLiteral("primary"));
    apAppendOpenRouter(out, builtInOpenRouterModels());
    return out;
}

QList<AiPreset> AiPresets::_secondaryQuick() {
    QList<AiPreset> out = apFixedPresets(QStringLiteral("secondary"));
    apAppendOpenRouter(out, _allDropdownModels());
    return out;
}

std::optional<QList<AiModelEntry>> AiPresets::_primaryModelsForCurrentHost(const QString& url) {
    const QString lower = url.toLower();
    for (const QJsonValue& v : apPresetAsset().value(QStringLiteral("hostMenus")).toArray()) {
        const QJsonObject row = v.toObject();
        const QString host = apHostOf(row.value(QStringLiteral("host")).toString());
        // The host is looked for anywhere in the lowercased URL and the first matching row of the
        // asset wins, so a more specific host must stand before one it contains. A matching row
        // without models returns an empty menu, which differs from no match.
        if (host.isEmpty() || !lower.contains(host)) continue;
        QList<AiModelEntry> models = apModelsOf(row.value(QStringLiteral("models")).toArray());
        L10nService& l10n = L10nService::instance();
        // The remarks go onto a fresh copy at each call, so they follow the current interface
        // language and are not added twice.
        for (AiModelEntry& m : models) {
            if (m.model == QLatin1String("deepseek-v4-flash"))
                m.name += u' ' + l10n.tr(QStringLiteral("modelRecommended"));
            else if (m.model == QLatin1String("deepseek-chat") || m.model == QLatin1String("deepseek-reasoner"))
                m.name += u' ' + l10n.tr(QStringLiteral("modelDeprecated724"));
        }
        return models;
    }
    return std::nullopt;
}

} // namespace zelvora
