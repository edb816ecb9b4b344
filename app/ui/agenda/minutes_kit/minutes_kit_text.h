#pragma once

#include "services/settings/l10n_service.h"

#include <QString>

namespace zelvora {

inline bool minutesKitKo() {
    return l10n().uiLanguage() == QLatin1String("ko");
}

// Korean under a Korean interface, else the English text as it stands.
inline QString minutesKitText(const char* ko, const char* en) {
    return QString::fromUtf8(minutesKitKo() ? ko : en);
}

// The same, the English passed through the interface language's translation.
inline QString minutesKitTextT(const char* ko, const char* en) {
    return minutesKitKo() ? QString::fromUtf8(ko) : l10n().tE(QString::fromUtf8(en));
}

} // namespace zelvora
