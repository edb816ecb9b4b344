#include "services/ai/ai_targets.h"

#include "services/ai/provider_endpoint.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"

#include <QTimer>

namespace zelvora {

AiDraftSlot& AiDraftSlot::instance() {
    static auto* slot = new AiDraftSlot();
    return *slot;
}

void AiDraftSlot::publish(AiDraft draft) {
    _draft = std::move(draft);
    // Several fills in one turn raise the counter once.
    if (_pendingPublish++ > 0) return;
    QTimer::singleShot(0, this, [this] {
        _pendingPublish = 0;
        _raise();
    });
}

void AiDraftSlot::clear() {
    _draft.reset();
    _raise();
}

void AiDraftSlot::_raise() {
    ++_tick;
    emit tickChanged(_tick);
}

QList<AiProvider> loadExtraAiProviders() {
    return appSettings().aiExtraProviders();
}

namespace {

AiChatTarget targetOf(const QString& id, const QString& label, const QString& url, const QString& model,
                      const QString& key, bool on) {
    AiChatTarget t{id, label, url, model, isAllowedProviderEndpoint(url) ? key : QString(), false};
    t.ready = on && !t.url.trimmed().isEmpty() && !t.model.trimmed().isEmpty() && !t.key.trimmed().isEmpty();
    return t;
}

} // namespace

QList<AiChatTarget> aiChatTargets(bool draft) {
    if (draft && aiDraft()) return aiDraft()->targets;
    const AppSettings& s = appSettings();
    const L10nService& l = L10nService::instance();
    QList<AiChatTarget> out;
    out.append(targetOf(QStringLiteral("primary"), l.tr(QStringLiteral("aiSettingsPrimaryLabel")), s.deepSeekApiUrl(),
                        s.deepSeekModel(), s.deepSeekApiKey(), true));
    out.append(targetOf(QStringLiteral("secondary"), l.tr(QStringLiteral("aiSettingsSecondaryLabel")),
                        s.secondaryApiUrl(), s.secondaryApiModel(), s.secondaryApiKey(), s.secondaryEnabled()));
    for (const AiProvider& p : loadExtraAiProviders()) {
        const QString label = p.name.trimmed().isEmpty() ? p.model : p.name.trimmed();
        out.append(targetOf(p.id, label, p.url, p.model, p.key, p.enabled));
    }
    return out;
}

AiChatTarget aiChatTargetById(const QString& id) {
    const QList<AiChatTarget> all = aiChatTargets();
    for (const AiChatTarget& t : all)
        if (t.id == id && t.ready) return t;
    return all.first();
}

std::optional<QString> aiKeyMismatch(const QString& url, const QString& key) {
    struct Form {
        const char* prefix;
        const char* vendor;
        const char* domain;
    };
    // The first prefix that fits counts: the vendor-specific "sk-…-" forms before anything shorter.
    static constexpr Form forms[] = {
        {"sk-ant-", "Anthropic", "anthropic.com"}, {"sk-or-", "OpenRouter", "openrouter.ai"},
        {"sk-proj-", "OpenAI", "api.openai.com"},   {"sk-svcacct-", "OpenAI", "api.openai.com"},
        {"sk-admin-", "OpenAI", "api.openai.com"},  {"pplx-", "Perplexity", "perplexity.ai"},
        {"AIza", "Google", "googleapis.com"},
    };
    const QString k = key.trimmed();
    const QString u = url.toLower();
    if (k.isEmpty() || u.isEmpty()) return std::nullopt;
    for (const Form& f : forms) {
        if (!k.startsWith(QLatin1String(f.prefix))) continue;
        if (u.contains(QLatin1String(f.domain))) return std::nullopt;
        return QString::fromLatin1(f.vendor);
    }
    return std::nullopt;
}

} // namespace zelvora
