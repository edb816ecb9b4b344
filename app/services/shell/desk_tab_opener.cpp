/*
 * Routes requests for desk tabs and links to the one current opener. Each static open call asks
 * deskOpenerFor, which yields the opener only while it offers that reach and the application is
 * unlocked, and then calls the matching virtual method. The offers are bits held by the opener
 * itself, so a change of the current one changes what is on offer.
 */
#include "services/shell/desk_tab_opener.h"

#include "services/settings/app_lock_state.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

namespace {

// Not owned. The destructor clears it through clearCurrent, so it does not outlive the opener it
// points at.
DeskTabOpener* gCurrentDeskTabOpener = nullptr;

unsigned deskReachBit(DeskReach reach) {
    // webTab gives 1, journeyTab 2 and link 4, so an opener that offers webTab and link holds 5.
    return 1u << unsigned(reach);
}

DeskTabOpener* deskOpenerFor(DeskReach reach) {
    if (!DeskTabOpener::offers(reach) || appLocked()) return nullptr;
    return DeskTabOpener::current();
}

} // namespace

QString deskJourneyTitle(const DeskJourney& journey) {
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko") && !journey.titleKo.isEmpty()) return journey.titleKo;
    return l10n.tE(journey.titleEn);
}

DeskTabOpener::~DeskTabOpener() {
    clearCurrent(this);
}

DeskTabOpener* DeskTabOpener::current() {
    return gCurrentDeskTabOpener;
}

void DeskTabOpener::setCurrent(DeskTabOpener* opener) {
    gCurrentDeskTabOpener = opener;
}

void DeskTabOpener::clearCurrent(DeskTabOpener* opener) {
    if (gCurrentDeskTabOpener == opener) gCurrentDeskTabOpener = nullptr;
}

bool DeskTabOpener::offersReach(DeskReach reach) const {
    return (_offered & deskReachBit(reach)) != 0;
}

void DeskTabOpener::offer(DeskReach reach) {
    _offered |= deskReachBit(reach);
}

bool DeskTabOpener::offers(DeskReach reach) {
    return gCurrentDeskTabOpener && gCurrentDeskTabOpener->offersReach(reach);
}

void DeskTabOpener::openWebTab(const QString& address, const QString& title) {
    if (DeskTabOpener* o = deskOpenerFor(DeskReach::webTab)) o->deskOpenWebTab(address, title);
}

void DeskTabOpener::openJourneyTab(const DeskJourney& journey, int stopIndex) {
    if (DeskTabOpener* o = deskOpenerFor(DeskReach::journeyTab)) o->deskOpenJourneyTab(journey, stopIndex);
}

void DeskTabOpener::openLink(const QString& address, const QString& title) {
    if (DeskTabOpener* o = deskOpenerFor(DeskReach::link)) o->deskOpenLink(address, title);
}

} // namespace zelvora
