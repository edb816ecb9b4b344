#include "ui/settings/ai_setup_notice.h"

#include "services/ai/ai_setup.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/settings/ai_settings_dialog.h"
#include "util/run_logged.h"

#include <QPointer>
#include <QWidget>
#include <chrono>

namespace zelvora {

TimedSnackBar* showAiSetupNotice(QWidget* from) {
    const L10nService& l10n = L10nService::instance();
    QPointer<QWidget> page(from);
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(8);
    options.action = SnackBarAction{l10n.tr(QStringLiteral("aiChatOpenSettings")), [page] {
                                        if (page) (void)runLogged(QStringLiteral("ai.openSettings"), showAiSettingsAdaptive(page));
                                    }};
    return SnackBarHost::showMessage(from, AiNotSetUp().message(), options);
}

bool showAiSetupNoticeFor(QWidget* from, const std::exception& error) {
    if (!dynamic_cast<const AiNotSetUp*>(&error)) return false;
    showAiSetupNotice(from);
    return true;
}

} // namespace zelvora
