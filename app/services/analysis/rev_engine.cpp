#include "services/analysis/rev_engine.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/ai/provider_endpoint.h"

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
                    RevTarget{kAnthropicUrl, anthropicKey, model.isEmpty() ? kAnthropicDefaultModel : model, true}});
    }
    const AppSettings& settings = AppSettings::instance();
    const auto addTarget = [&out](const QString& id, const QString& name, const QString& url, const QString& model,
                                  const QString& key) {
        if (url.trimmed().isEmpty() || model.trimmed().isEmpty() || key.trimmed().isEmpty()) return;
        // A key is never paired with an endpoint it may not be sent to.
        if (!isAllowedProviderEndpoint(url)) return;
        out.append({id, name, providerOf(url),
                    RevTarget{url, key.trimmed(), model.trimmed(), url.contains(QLatin1String("api.anthropic.com"))}});
    };
    auto& l10n = L10nService::instance();
    addTarget(QStringLiteral("primary"), l10n.tr(QStringLiteral("aiSettingsPrimaryLabel")), settings.deepSeekApiUrl(),
              settings.deepSeekModel(), settings.deepSeekApiKey());
    if (settings.secondaryEnabled())
        addTarget(QStringLiteral("secondary"), l10n.tr(QStringLiteral("aiSettingsSecondaryLabel")),
                  settings.secondaryApiUrl(), settings.secondaryApiModel(), settings.secondaryApiKey());
    for (const AiExtraProvider& p : settings.aiExtraProviders())
        if (p.enabled) addTarget(p.id, p.name.isEmpty() ? p.model : p.name, p.url, p.model, p.requestKey());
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
