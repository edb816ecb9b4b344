/*
 * Opens web pages and journeys as desk tabs, and links in the in-app browser. Opening a tab works
 * out its id and the selection to return to, registers the tab with a closure that can show the
 * page again, then pushes the page on the current desk navigator. A detached coroutine waits for
 * that page to leave and gives the selection back. The single `VqDeskTabOpener` carries requests
 * made through the general opener interface to these functions, once the offer functions have made
 * it current.
 */
#include "ui/desk/vq_desk_openers.h"

#include "services/settings/app_lock_state.h"
#include "services/shell/desk_tabs.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/desk/desk_navigator.h"
#include "util/debug_log.h"

#include <QPointer>

namespace zelvora {

namespace {

// Pushes the page and, once it is gone, gives the selection back when it still names the tab.
QCoro::Task<> pushTabPage(QWidget* page, QString tabId, std::optional<QString> returnSel) {
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    if (!nav) {
        // No navigator took ownership of the page, so it is deleted here.
        delete page;
        co_return;
    }
    try {
        co_await nav->push(page);
    } catch (const std::exception& e) {
        debugLog("DESK", QStringLiteral("tab page failed: id=%1 error=%2").arg(tabId, QString::fromUtf8(e.what())));
    }
    // If the user has selected another tab by now, that choice stands. This also runs after a
    // failed push, because the exception is caught above.
    if (vqTabSel().value() == tabId) vqTabSel().setValue(returnSel);
}

void openWebPage(const QString& address, const QString& title, const QString& tabId,
                 const std::optional<QString>& returnSel) {
    // Checked on each call, not just when the tab is made, because the tab's closure may run much
    // later, when the app is locked or the navigator gone. The checks come before the page is
    // created, so none is built without a place to go.
    if (appLocked() || !vqDeskNavKey().currentNavigator() || !vqDeskPages().inAppBrowser) return;
    QWidget* page = vqDeskPages().inAppBrowser(address, title);
    // A QCoro task starts at once and keeps running when its handle is discarded.
    if (page) (void)pushTabPage(page, tabId, returnSel);
}

void openJourneyPage(const DeskJourney& journey, int stopIndex, const QString& tabId,
                     const std::optional<QString>& returnSel) {
    if (appLocked() || !vqDeskNavKey().currentNavigator() || !vqDeskPages().journey) return;
    QWidget* page = vqDeskPages().journey(journey, stopIndex);
    if (page) (void)pushTabPage(page, tabId, returnSel);
}

// A QPointer, so the context reads as null once that widget is deleted.
QPointer<QWidget>& linkFallbackContext() {
    static QPointer<QWidget> context;
    return context;
}

} // namespace

void vqDeskOpenWebTab(const QString& address, const QString& title) {
    if (appLocked()) return;
    const QString tabTitle = vqTabTitle(title);
    // The id comes from the tab title, not the address, so two addresses with the same tab title
    // share an id.
    const QString tabId = vqWebTabId(tabTitle);
    // Read before `vqTabOpen` selects the new tab, while the earlier selection is still there to
    // be found.
    const std::optional<QString> returnSel = vqTabReturnSel(tabId);
    VqTab tab;
    tab.id = tabId;
    tab.title = tabTitle;
    tab.icon = kVqGlobeIcon;
    tab.color = kVqWebTabColor;
    tab.open = [address, title, tabId, returnSel] { openWebPage(address, title, tabId, returnSel); };
    tab.returnSel = returnSel;
    vqTabOpen(tab);
    openWebPage(address, title, tabId, returnSel);
}

void vqDeskOpenJourneyTab(const DeskJourney& journey, int stopIndex) {
    if (appLocked()) return;
    const QString tabId = vqJourneyTabId(journey.id);
    const std::optional<QString> returnSel = vqTabReturnSel(tabId);
    VqTab tab;
    tab.id = tabId;
    // A closure rather than a fixed title, so the title can be worked out again from the journey
    // when needed.
    tab.retitle = [journey] { return vqTabTitle(deskJourneyTitle(journey)); };
    tab.icon = kVqRouteIcon;
    tab.color = kVqJourneyTabColor;
    tab.open = [journey, tabId, returnSel] { openJourneyPage(journey, 0, tabId, returnSel); };
    tab.returnSel = returnSel;
    vqTabOpen(tab);
    openJourneyPage(journey, stopIndex, tabId, returnSel);
}

void vqDeskOpenInAppBrowser(QWidget* context, const QString& address, const QString& title) {
    openInAppBrowser(context, address, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

void vqDeskOfferLink(QWidget* fallbackContext) {
    VqDeskTabOpener& desk = vqDeskTabOpener();
    // Done even when links are already on offer: a repeated call makes the desk current again but
    // keeps the first context.
    DeskTabOpener::setCurrent(&desk);
    if (desk.offersReach(DeskReach::link)) return;
    linkFallbackContext() = fallbackContext;
    desk.offer(DeskReach::link);
}

void vqDeskOfferTabs() {
    VqDeskTabOpener& desk = vqDeskTabOpener();
    DeskTabOpener::setCurrent(&desk);
    desk.offer(DeskReach::webTab);
    desk.offer(DeskReach::journeyTab);
}

VqDeskTabOpener& vqDeskTabOpener() {
    static VqDeskTabOpener desk;
    return desk;
}

void VqDeskTabOpener::deskOpenWebTab(const QString& address, const QString& title) {
    vqDeskOpenWebTab(address, title);
}

void VqDeskTabOpener::deskOpenJourneyTab(const DeskJourney& journey, int stopIndex) {
    vqDeskOpenJourneyTab(journey, stopIndex);
}

void VqDeskTabOpener::deskOpenLink(const QString& address, const QString& title) {
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    QWidget* context = nav ? nav->top() : nullptr;
    // A navigator's top is at least its home, so the fallback serves mainly when no navigator is
    // attached. It may be null too, if its widget has been deleted.
    if (!context) context = linkFallbackContext();
    vqDeskOpenInAppBrowser(context, address, title);
}

} // namespace zelvora
