// Legacy prayer and meditation lists as another device or an older build may have stored them: the
// input is the synced text of "my_prayers_v1". The move into documents must end, empty the list of
// its records, make one document per record and never replace a document that was there before.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    fuzz::openScratchWorkspace();
    Database& sql = database().sql();
    agendaDocRepository().ensureTables();
    ListDbSyncService::instance().ensureTableAndReload(database());
    sql.exec(QStringLiteral("DELETE FROM agenda_docs"));
    agendaDocRepository().upsert(AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("kept"), QStringLiteral("ag-kept")));
    ListDbSyncService::instance().put(QStringLiteral("my_prayers_v1"), QString::fromUtf8(fuzz::bytesOf(data, size)));
    myPrayers().load();
    size_t records = 0;
    for (const auto& e : myPrayers().items())
        records += e.is_object();
    fuzz::runToEnd(_migrateNotesToDocs());
    const auto docs = sql.query(QStringLiteral("SELECT id, title FROM agenda_docs WHERE kind = 'prayer'"));
    if (size_t(docs.size()) != records) __builtin_trap();
    if (!sql.queryOne(QStringLiteral("SELECT 1 FROM agenda_docs WHERE id = 'ag-kept' AND title = 'kept'"))) __builtin_trap();
    for (const auto& e : myPrayers().items())
        if (e.is_object()) __builtin_trap();
    return 0;
}
