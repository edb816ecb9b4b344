/*
 * Routes a web address to a desk tab where one is on offer, and otherwise to a browser page pushed
 * on a navigator. Both openers share one title rule and do nothing while the application is
 * locked. The second hands over to the first when no tab is offered, so the push is written once.
 */
#include "ui/browser/inapp_browser_open.h"

#include "services/settings/app_lock_state.h"
#include "services/shell/desk_tab_opener.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_pages.h"

#include <QUrl>

namespace zelvora {

QString inAppBrowserTitle(const QString& address, const std::optional<QString>& title) {
    if (title) return *title;
    const QUrl url(address);
    if (url.isValid()) return url.host();
    return address;
}

void openInAppBrowser(QWidget* context, const QString& address, const std::optional<QString>& title) {
    if (appLocked()) return;
    QString url = address;
    if (!url.startsWith(QLatin1String("http"))) url.prepend(QStringLiteral("https://"));
    const QString shown = inAppBrowserTitle(url, title);
    if (DeskTabOpener::offers(DeskReach::webTab)) {
        DeskTabOpener::openWebTab(url, shown);
        return;
    }
    DeskNavigator* nav = context ? DeskNavigator::of(context) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav || !vqDeskPages().inAppBrowser) return;
    if (QWidget* page = vqDeskPages().inAppBrowser(url, shown)) (void)nav->push(page);
}

void openWebTab(QWidget* context, const QString& address, const std::optional<QString>& title) {
    if (!DeskTabOpener::offers(DeskReach::webTab)) {
        openInAppBrowser(context, address, title);
        return;
    }
    if (appLocked()) return;
    DeskTabOpener::openWebTab(address, inAppBrowserTitle(address, title));
}

} // namespace zelvora
