#pragma once

#include "services/settings/l10n_service.h"

#include <QString>

namespace zelvora {

// Screens that carry their own Korean and English literals show the Korean one in a Korean UI and
// the UI-language form of the English one otherwise.
inline bool koreanUi() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

inline QString koOrE(const QString& korean, const QString& english) {
    return koreanUi() ? korean : L10nService::instance().tE(english);
}

inline QString koOrE(const char* korean, const char* english) {
    return koOrE(QString::fromUtf8(korean), QString::fromUtf8(english));
}

} // namespace zelvora
