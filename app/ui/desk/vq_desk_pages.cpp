/*
 * Holds the single table of page factories, made on the first call with the in-app browser set and
 * the journey entry left empty.
 */
#include "ui/desk/vq_desk_pages.h"

#include "ui/browser/inapp_browser_screen.h"

namespace zelvora {

VqDeskPages& vqDeskPages() {
    static VqDeskPages pages = [] {
        VqDeskPages filled;
        filled.inAppBrowser = [](const QString& address, const QString& title) -> QWidget* {
            return new InAppBrowserScreen(address, title);
        };
        return filled;
    }();
    return pages;
}

} // namespace zelvora
