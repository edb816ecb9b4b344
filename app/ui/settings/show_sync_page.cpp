#include "ui/settings/show_sync_page.h"

#include "ui/common/plain_screen_page.h"

namespace zelvora {

QCoro::Task<QVariant> showSyncPage(QWidget* context) {
    // The device-sync screen itself (set-up, members, log) comes with pairing; until then the
    // page names it.
    auto opened = PlainScreenPage::push(context, QStringLiteral("lsy_title"));
    co_return co_await std::move(opened);
}

} // namespace zelvora
