/*
 * Picks a journey's title by UI language and keeps the hooks in function-local statics, handed out
 * by reference so that an assignment through one call is seen by the next.
 */
#include "services/shell/desk_tab_hooks.h"

#include "services/settings/l10n_service.h"

namespace zelvora {

QString deskJourneyTitle(const DeskJourney& journey) {
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko") && !journey.titleKo.isEmpty()) return journey.titleKo;
    return l10n.tE(journey.titleEn);
}

DeskTabHooks& deskTabHooks() {
    static DeskTabHooks hooks;
    return hooks;
}

std::function<void(const RefCard& card)>& editorInsertRefHook() {
    static std::function<void(const RefCard&)> hook;
    return hook;
}

} // namespace zelvora
