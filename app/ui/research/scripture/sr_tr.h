#pragma once

#include "services/settings/l10n_service.h"

namespace zelvora {

// A text of the Scripture Research screen in the interface language, by its catalogue key.
inline QString srTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

} // namespace zelvora
