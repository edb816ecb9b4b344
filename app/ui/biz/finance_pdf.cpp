/*
 * Answers a PDF export request with a translated snack bar notice; null contexts are ignored.
 */
#include "ui/biz/finance_pdf.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"

namespace zelvora {

void exportFinancePdf(QWidget* context) {
    if (!context) return;
    TimedSnackBar::showIn(context, l10n().tr(QStringLiteral("finPdfSoonQrv")));
}

} // namespace zelvora
