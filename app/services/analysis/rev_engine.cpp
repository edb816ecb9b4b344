#include "services/analysis/rev_engine.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/ai_http.h"
#include "services/ai/ai_targets.h"

#include <QUrl>

namespace zelvora {

RevEngine RevEngine::withModel(const QString& model) const {
    const QString m = model.trimmed();
    if (m.isEmpty()) return *this;
    RevEngine copy = *this;
    copy.target.model = m;
    return copy;
}

QString RevEngine::providerOf(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    QStringList labels;
    for (const QString& label : host.split(u'.'))
        if (!label.isEmpty() && label != u"api" && label != u"www") labels << label;
    if (labels.size() >= 2) return labels[labels.size() - 2];
    if (labels.size() == 1) return labels.first();
    return QStringLiteral("ei");
}

QList<RevEngine> RevEngine::all() {
    QList<RevEngine> out;
    const CredentialResult key = CredentialStore::instance().read(kAnthropicKey);
    const QString anthropicKey = key.hasValue() ? key.value.trimmed() : QString();
    if (!anthropicKey.isEmpty()) {
        const QString model = Preferences::instance().getString(kAnthropicModelPref).value_or(QString()).trimmed();
        out.append({QStringLiteral("anthropic"), QStringLiteral("Anthropic"), QStringLiteral("anthropic"),
                    RevTarget{AiEndpoints::anthropicMessages(), anthropicKey, model.isEmpty() ? kAnthropicDefaultModel : model, true}});
    }
    // The ready AI targets; a target whose URL may not receive a key carries none and is not ready.
    for (const AiChatTarget& t : aiChatTargets()) {
        if (!t.ready) continue;
        out.append({t.id, t.label, providerOf(t.url),
                    RevTarget{t.url, t.key.trimmed(), t.model.trimmed(), t.url.contains(QLatin1String(kAnthropicApiHost))}});
    }
    return out;
}

std::pair<QString, QString> RevEngine::defaultChoice() {
    const QString id = Preferences::instance().getString(kDefaultPref).value_or(QString());
    const QString model = Preferences::instance().getString(kDefaultModelPref).value_or(QString());
    return {id.isEmpty() ? QStringLiteral("prof:") : id, model};
}

void RevEngine::setDefault(const QString& id) {
    Preferences::instance().setString(kDefaultPref, id);
    Preferences::instance().remove(kDefaultModelPref);
}

} // namespace zelvora
