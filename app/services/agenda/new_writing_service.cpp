/*
 * Creates a writing under a new id with no folder and saves it before returning it; the tables are
 * ensured first because the id is sought in the database.
 */
#include "services/agenda/new_writing_service.h"

#include "repositories/agenda_doc_repository.h"
#include "services/sync/bridge/mw_bridge.h"

namespace zelvora {

AgendaDoc NewWritingService::create(const QString& title) {
    AgendaDocRepository::instance().ensureTables();
    const QString id = MwBridge::newDocId(database(), QString(), title);
    AgendaDoc doc = AgendaDoc::make(QStringLiteral("writing"), title, id);
    AgendaDocRepository::instance().upsert(doc);
    return doc;
}

} // namespace zelvora
