#include "services/ai/ai_setup.h"

#include "services/ai/ai_targets.h"
#include "services/settings/l10n_service.h"

#include <algorithm>

namespace zelvora {

AiNotSetUp::AiNotSetUp() : StateError(L10nService::instance().tr(QStringLiteral("aiChatNoProvider"))) {}

bool aiProviderSetUp() {
    const QList<AiChatTarget> targets = aiChatTargets();
    return std::any_of(targets.cbegin(), targets.cend(), [](const AiChatTarget& t) { return t.ready; });
}

} // namespace zelvora
