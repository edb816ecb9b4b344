#include "services/import/ocr_service.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

namespace zelvora {

OcrService& OcrService::instance() {
    static OcrService s;
    return s;
}

OcrService& ocrService() {
    return OcrService::instance();
}

bool OcrService::isVisionAvailable() {
    const QMutexLocker lock(&_lock);
    if (!_visionAvailable) _visionAvailable = false;
    return *_visionAvailable;
}

QString OcrService::ocrPdfWithVision(const QString&) {
    throw StateError(L10nService::instance().tr(QStringLiteral("ocrVisionMacosOnly")));
}

} // namespace zelvora
