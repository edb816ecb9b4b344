/*
 * Hands out one shared service object, created on first use, whose import refuses every call by
 * raising UnimplementedOperationError, so a caller never gets a result.
 */
#include "services/agenda/minutes_clone_service.h"

namespace zelvora {

MinutesCloneService& MinutesCloneService::instance() {
    static MinutesCloneService service;
    return service;
}

MinutesCloneService& minutesCloneService() {
    return MinutesCloneService::instance();
}

MinutesCloneImportResult MinutesCloneService::importClone(const QString&) {
    throw UnimplementedOperationError(QStringLiteral("TMIN 첨부 import 는 host Zelvora 에서 미지원입니다."));
}

} // namespace zelvora
