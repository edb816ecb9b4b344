/*
 * Opens a newly made, themed sync page on the navigator around the context, or on the current one
 * if that gives none; without either it returns an invalid QVariant and creates no page.
 */
#include "ui/settings/show_sync_page.h"

#include "ui/common/plain_screen_page.h"
#include "ui/desk/desk_navigator.h"
#include "ui/settings/device_sync_page.h"
#include "ui/theme/app_theme.h"

namespace zelvora {

QCoro::Task<QVariant> showSyncPage(QWidget* context) {
    DeskNavigator* nav = context ? DeskNavigator::of(context) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return QVariant();
    auto* page = new DeviceSyncPage();
    PlainScreenPage::applyPageTheme(page);
    einkFilter(page);
    auto pushed = nav->push(page);
    co_return co_await std::move(pushed);
}

} // namespace zelvora
