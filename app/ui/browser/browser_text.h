#pragma once

#include "services/settings/l10n_service.h"

#include <QString>

namespace zelvora {

// The browser's screens speak Korean to a Korean interface and pass English through the UI-text
// table otherwise.
inline QString browserText(const QString& ko, const QString& en) {
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? ko : l10n.tE(en);
}

} // namespace zelvora
