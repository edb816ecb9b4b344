// The contact record's texts that need the UI language, kept out of the model layer.
#include "models/contact.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

QString Contact::noNameLabel() {
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? QStringLiteral("(이름 없음)") : l10n.tE(QStringLiteral("(No name)"));
}

} // namespace zelvora
