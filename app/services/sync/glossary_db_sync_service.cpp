#include "services/sync/glossary_db_sync_service.h"

#include "models/app_database.h"
#include "services/settings/app_settings.h"

namespace zelvora {

GlossaryDbSyncService& GlossaryDbSyncService::instance() {
    static GlossaryDbSyncService service;
    return service;
}

GlossaryDbSyncService::GlossaryDbSyncService() {
    _pendingSave.setSingleShot(true);
    _pendingSave.setInterval(3000);
}

void GlossaryDbSyncService::bind(AppDatabase& db) {
    _db = db.connection();
    if (_listening) return;
    connect(&appSettings(), &AppSettings::changed, this, &GlossaryDbSyncService::_onChanged);
    // The revision also moves on saves that other glossary owners make without a notification.
    connect(&appSettings().glossaryRevisionNotifier(), &GlossaryRevision::changed, this,
            &GlossaryDbSyncService::_onChanged);
    _listening = true;
}

void GlossaryDbSyncService::_onChanged() {
    if (!_db) return;
    // A burst of changes ends in one save 3 s after the last of them.
    _pendingSave.start();
}

} // namespace zelvora
