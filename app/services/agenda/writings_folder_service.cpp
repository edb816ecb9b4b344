/*
 * Hands requests for new ids, new folders and moves to MwBridge and returns its answers unchanged.
 * Each method calls ensureTables() first, so it works even as the first one to touch the
 * documents.
 */
#include "services/agenda/writings_folder_service.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "services/sync/bridge/mw_bridge.h"

namespace zelvora {

QString WritingsFolderService::newDocId(const QString& folder, const QString& title) {
    AgendaDocRepository::instance().ensureTables();
    return MwBridge::newDocId(database(), folder, title);
}

QString WritingsFolderService::createFolder(const QString& parent, const QString& name) {
    AgendaDocRepository::instance().ensureTables();
    return MwBridge::createFolder(database(), parent, name);
}

QString WritingsFolderService::moveDoc(const QString& id, const QString& target) {
    AgendaDocRepository::instance().ensureTables();
    return MwBridge::moveDoc(database(), id, target);
}

} // namespace zelvora
