/*
 * Collects the engines that can be offered for the first pass: usable profiles, then Anthropic,
 * then the other chat targets. Each source has its own test, and entries that fail it are left out
 * without a notice.
 */
#include "services/ai/tr_engine.h"

#include "platform/credential_store.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"

namespace zelvora {

QList<TrEngineChoice> trEngineChoices() {
    QList<TrEngineChoice> out;
    RevisionRulesStore& store = revisionRules();
    store.ensure();
    // The draft's keys count as they would after Save; a key still goes only to its vendor's host.
    for (const EngineProfile& p : store.profiles()) {
        const ProfileTarget t = store.profileTarget(p, true);
        if (t.url.isEmpty() || t.key.isEmpty() || t.model.isEmpty()) continue;
        out.append({QStringLiteral("prof:") + p.id(), p.name(true) + QStringLiteral(" · ") + t.model});
    }
    QString revKey;
    // While a draft exists its key alone decides, so a key cleared in the dialog hides the
    // Anthropic entry even if the credential store still holds one.
    if (aiDraft()) {
        revKey = aiDraft()->revKey;
    } else {
        const CredentialResult r = CredentialStore::instance().read(RevisionRulesStore::kAnthropicKeyName);
        if (r.hasValue()) revKey = r.value;
    }
    if (!revKey.trimmed().isEmpty()) out.append({QStringLiteral("anthropic"), QStringLiteral("Anthropic")});
    for (const AiChatTarget& t : aiChatTargets(true)) {
        if (!t.ready || t.id == QLatin1String("primary")) continue;
        out.append({t.id, t.label + QStringLiteral(" · ") + t.model});
    }
    return out;
}

} // namespace zelvora
