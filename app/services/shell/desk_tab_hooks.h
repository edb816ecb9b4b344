#pragma once

#include "services/shell/lock_gated_hook.h"
#include "services/writing/ref_tray_service.h"

#include <QString>
#include <functional>

namespace zelvora {

// What the desk needs of a journey to give it a tab and open it again: its id and its two titles.
struct DeskJourney {
    QString id;
    QString titleKo;
    QString titleEn;
    bool operator==(const DeskJourney&) const = default;
};

// The journey's title in the UI language: the Korean one in Korean when it is not empty, else
// the English one through the UI-text table.
QString deskJourneyTitle(const DeskJourney& journey);

// Hooks through which services and screens open web addresses and journeys as desk tabs. The
// desk frame installs them when its side panel is first shown; they stay empty until then, are
// never removed, and callers read them at the moment of use and skip their action when empty.
// While the application is locked they do nothing.
struct DeskTabHooks {
    LockGatedHook<void(const QString& address, const QString& title)> deskWebTabHook;
    LockGatedHook<void(const DeskJourney& journey, int stopIndex)> deskJourneyTabHook;
    // Opens the address in the in-app browser on the desk navigator.
    LockGatedHook<void(const QString& address, const QString& title)> deskLinkHook;
};

DeskTabHooks& deskTabHooks();

// Set by the writing editor while it is open: inserts a card at its cursor. Empty otherwise.
std::function<void(const RefCard& card)>& editorInsertRefHook();

} // namespace zelvora
