#include "services/import/import_service.h"

namespace zelvora {

ImportService& ImportService::instance() {
    static ImportService s;
    return s;
}

QList<ImportResult> ImportService::autoImportSeedAssets() {
    return {};
}

} // namespace zelvora
