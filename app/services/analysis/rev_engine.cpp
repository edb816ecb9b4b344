/*
 * Collects the engines an analysis request can go to and keeps the user's choice among them.
 * revEngines joins three sources in a fixed order: profiles when rules are passed in, the
 * Anthropic entry when a key exists, then the app's chat targets that are ready. An id shows its
 * source: "prof:" plus a profile id, "anthropic", or the chat target's own id. revDefaultEngine
 * builds its fallback id in the same "prof:" form, so the two must change together.
 */
#include "services/analysis/rev_engine.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/ai_http.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QUrl>

namespace zelvora {

RevEngine RevEngine::withModel(const QString& model) const {
    // A blank model means no override, so the engine comes back with the model it had.
    const QString m = model.trimmed();
    if (m.isEmpty()) return *this;
    RevEngine copy = *this;
    copy.target.model = m;
    return copy;
}

QString revProviderOf(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    QStringList labels;
    // Takes the second to last label as the provider: api, example, com loses api and gives
    // "example". A single label such as localhost is used as it is, and a URL that does not parse
    // gives "ei".
    for (const QString& label : host.split(u'.'))
        if (!label.isEmpty() && label != u"api" && label != u"www") labels << label;
    if (labels.size() >= 2) return labels[labels.size() - 2];
    if (labels.size() == 1) return labels.first();
    return QStringLiteral("ei");
}

QString revAnthropicUrl() {
    const QString stored = Preferences::instance().getString(RevEngine::kAnthropicUrlPref).value_or(QString()).trimmed();
    return stored.isEmpty() ? AiEndpoints::anthropicMessages() : stored;
}

std::pair<QString, QString> revLoadClaudeKey() {
    const CredentialResult key = CredentialStore::instance().read(RevEngine::kAnthropicKey);
    const QString model = Preferences::instance().getString(RevEngine::kAnthropicModelPref).value_or(QString());
    // A credential without a value becomes an empty key, which revEngines takes as no Anthropic
    // engine.
    return {key.hasValue() ? key.value.trimmed() : QString(), model.trimmed()};
}

bool revSaveClaudeKey(const QString& key, const QString& model) {
    const QString k = key.trimmed();
    // A blank key removes the stored one. The result tells about the key alone, as the model is
    // saved whatever happened to the key.
    const CredentialResult stored = k.isEmpty() ? CredentialStore::instance().remove(RevEngine::kAnthropicKey)
                                                : CredentialStore::instance().write(RevEngine::kAnthropicKey, k);
    Preferences::instance().setString(RevEngine::kAnthropicModelPref, model.trimmed());
    return stored.status == CredentialStatus::Ok || stored.status == CredentialStatus::SessionOnly;
}

QList<RevEngine> revEngines(const std::optional<RevRules>& rules, bool all, bool draft) {
    QList<RevEngine> out;
    RevisionRulesStore& store = revisionRules();
    if (rules) {
        const bool ko = koreanUi();
        // The user's own profiles first, as the store lists them, then the pack's.
        QList<EngineProfile> profiles;
        for (const EngineProfile& p : store.profiles())
            if (p.user) profiles << p;
        for (const nlohmann::ordered_json& data : rules->engineProfiles()) profiles << EngineProfile(data, false);
        for (const EngineProfile& profile : profiles) {
            const ProfileTarget t = store.profileTarget(profile, draft);
            RevEngine e{QStringLiteral("prof:") + profile.id(), profile.name(ko), profile.provider(),
                        RevTarget{t.url, t.key, t.model, profile.direct()}, profile};
            // `all` lets through profiles that are not ready; it has no effect on the two sources
            // below.
            if (all || e.ready()) out.append(e);
        }
    }
    const std::optional<AiDraft>& pending = aiDraft();
    const bool useDraft = draft && pending.has_value();
    auto [key, model] = revLoadClaudeKey();
    // The draft replaces the stored values field by field, so a draft key with a blank model still
    // goes with the stored model.
    if (useDraft && !pending->revKey.trimmed().isEmpty()) key = pending->revKey.trimmed();
    if (useDraft && !pending->revModel.trimmed().isEmpty()) model = pending->revModel.trimmed();
    if (!key.isEmpty()) {
        // The model is the first that is not blank of draft, saved preference, the pack's call
        // settings and the built-in default.
        if (model.isEmpty() && rules) model = JsonText::field(rules->call(), "model").trimmed();
        if (model.isEmpty()) model = RevEngine::kAnthropicDefaultModel;
        out.append({QStringLiteral("anthropic"), QStringLiteral("Anthropic"), QStringLiteral("anthropic"),
                    RevTarget{revAnthropicUrl(), key, model, true}, std::nullopt});
    }
    // A target whose URL may not receive a key carries none and is not ready.
    for (const AiChatTarget& t : aiChatTargets(draft)) {
        if (!t.ready) continue;
        const bool anthropic = QUrl(t.url).host().toLower() == QLatin1String(kAnthropicApiHost);
        out.append({t.id, t.label, revProviderOf(t.url), RevTarget{t.url, t.key.trimmed(), t.model.trimmed(), anthropic},
                    std::nullopt});
    }
    return out;
}

std::pair<QString, QString> revDefaultEngine() {
    const QString id = Preferences::instance().getString(RevEngine::kDefaultPref).value_or(QString());
    const QString model = Preferences::instance().getString(RevEngine::kDefaultModelPref).value_or(QString());
    // Without a saved id the store's default profile is named; if the rules cannot be had, the id
    // is a bare "prof:" with no profile after it.
    if (!id.isEmpty()) return {id, model};
    RevisionRulesStore& store = revisionRules();
    return {store.ensure() ? QStringLiteral("prof:") + store.defaultProfileId() : QStringLiteral("prof:"), model};
}

void revSetDefaultEngine(const QString& id) {
    Preferences::instance().setString(RevEngine::kDefaultPref, id);
    // The saved model was picked for the former engine, and revDefaultEngine would otherwise
    // return it beside the new id.
    Preferences::instance().remove(RevEngine::kDefaultModelPref);
}

} // namespace zelvora
