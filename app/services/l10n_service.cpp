/*
 * Fills {name} placeholders in a looked-up text from a parameter map, so "Hi {who}" with who = Ann
 * gives "Hi Ann".
 */
#include "services/l10n_service.h"

namespace zelvora {

L10nService& L10nService::instance() {
    static L10nService s;
    return s;
}

QString L10nService::tr(const QString& key) const { return key; }

QString L10nService::t(const QString& key, const QVariantMap& params) const {
    QString s = tr(key);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        s.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return s;
}

} // namespace zelvora
