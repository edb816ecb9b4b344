// The per-database services the workspace switch binds, in the order it binds them. They are
// registered when the application library loads, so a test that switches workspaces without the
// application's start-up gets every one of them bound as well.

#include "models/app_database.h"
#include "repositories/biz_repository.h"
#include "repositories/contact_map_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "repositories/library_tree_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_template_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/analysis/repolish_service.h"
#include "services/glossary/kr_user_dict_seed.h"
#include "services/glossary/qa_check_service.h"
#include "services/import/import_service.h"
#include "services/packages/unfinished_imports.h"
#include "services/research/cards/quote_xref_service.h"
#include "services/settings/app_settings.h"
#include "services/sync/adapters/glossary_db_sync_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/adapters/memo_strip_db_sync_service.h"
#include "services/sync/adapters/trans_log_db_service.h"
#include "services/sync/adapters/work_log_db_service.h"
#include "services/workspace/calendar_snippet_repository.h"
#include "services/workspace/cross_ref_service.h"
#include "services/workspace/find_exclusion_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/workspace/text_snippet_repository.h"
#include "services/workspace/workspace_participants.h"
#include "services/writing/memo_strip_service.h"
#include "util/debug_log.h"

namespace zelvora {

namespace {

using When = WorkspaceParticipant::When;

void registerWorkspaceSwitchParticipants() {
    WorkspaceParticipants& all = WorkspaceParticipants::instance();

    all.add({QStringLiteral("work log"), 10,
             [](AppDatabase& db) { WorkLogDbService::instance().ensureTableAndReload(db); }});

    // The synced lists, the term-dictionary seed (it runs later on the event loop), then the
    // memo-strip lists kept in the synced lists.
    all.add({QStringLiteral("synced lists"), 20, [](AppDatabase& db) {
                 ListDbSyncService& lists = ListDbSyncService::instance();
                 lists.ensureTableAndReload(db);
                 seedKrUserDictsOnce();
                 for (MemoStripService* strip :
                      {&MemoStripService::findReplace(), &MemoStripService::josaVariants()}) {
                     const auto json = lists.get(QStringLiteral("memo_") + strip->storageName());
                     if (json && !json->isEmpty()) strip->replaceAllFromJson(*json);
                 }
             }});

    // The glossary snapshot; its error ends the switch.
    all.add({QStringLiteral("glossary snapshot"), 30,
             [](AppDatabase& db) {
                 GlossaryDbSyncService::instance().bind(db);
                 QaCheckService::instance();
             },
             true});

    all.add({QStringLiteral("memo strip table"), 40,
             [](AppDatabase& db) { MemoStripDbSyncService::instance().bind(db); }});

    // The settings' old translation log moves into the table; it is cleared only once the table
    // holds it.
    all.add({QStringLiteral("translation log"), 50, [](AppDatabase& db) {
                 TransLogDbService& log = TransLogDbService::instance();
                 log.ensureTableAndReload(db);
                 const QList<QJsonObject> legacy = appSettings().legacyTransLog();
                 if (!legacy.isEmpty() && log.migrateFromPrefs(legacy)) appSettings().clearLegacyTransLog();
             }});

    // Per-paragraph tables; the first failure skips the rest of the group.
    all.add({QStringLiteral("paragraph tables"), 60, [](AppDatabase& db) {
                 ParagraphExtrasService::instance().ensureTableAndReload(db);
                 FindExclusionService::instance().ensureTableAndReload(db);
                 RepolishService::instance().ensureTableAndReload(db);
                 QuoteXrefService::instance().ensureTables(db);
                 CrossRefService::instance().bind(db);
                 TextSnippetRepository::instance().ensureTables(db);
                 CalendarSnippetRepository::instance().ensureTables(db);
             }});

    // Seeded opens ask for seed documents, of which there are none.
    all.add({QStringLiteral("seed import"), 70,
             [](AppDatabase&) { (void)ImportService::instance().autoImportSeedAssets(); }, false,
             When::SeededBind});

    all.add({QStringLiteral("tree repair"), 80,
             [](AppDatabase&) {
                 const int moved = LibraryTreeRepository::instance().repairTreeCycles();
                 if (moved <= 0) return;
                 debugLog(QStringLiteral("SV462 tree cycles repaired: %1").arg(moved));
                 WorkLogDbService::instance().add(QStringLiteral("노드 %1개 루트로 재부착").arg(moved));
             },
             false, When::AfterSwitch});

    // A book package import cut short by a killed process: its partial book and file go.
    all.add({QStringLiteral("unfinished package imports"), 90,
             [](AppDatabase& db) { UnfinishedImports::dropLeftovers(db); }, false, When::AfterSwitch});

    // The contacts in memory are the old database's rows: a save by their ids would land in the new
    // one. Forgotten, and read again from it when they had been read.
    all.add({QStringLiteral("contacts"), 91, [](AppDatabase& db) {
                 ContactRepository::instance().rebind(db.sql());
                 ContactMapRepository::instance().rebind(db.sql());
             }});

    // The mail accounts in memory are the old database's rows; the next reader loads the new ones.
    all.add({QStringLiteral("mail accounts"), 92, [](AppDatabase&) { EmailAccountRepository::instance().unload(); },
             false, When::AfterSwitch});

    // The device's mail stores and the templates hold the old database's rows and tables; the next
    // use makes and reads them in the new one.
    all.add({QStringLiteral("mail stores"), 93,
             [](AppDatabase&) {
                 MailFolderRepository::instance().unload();
                 MailTranslationRepository::instance().unload();
                 MailAttachmentFileRepository::instance().unload();
                 MailDraftRepository::instance().unload();
                 MailTemplateRepository::instance().unload();
             },
             false, When::AfterSwitch});

    // The finance store, once it has loaded, follows the switch to the new workspace's rows.
    all.add({QStringLiteral("finance store"), 94, [](AppDatabase&) { BizRepository::instance()._onWorkspaceNotified(); },
             false, When::AfterSwitch});
}

[[maybe_unused]] const bool workspaceSwitchParticipantsRegistered = (registerWorkspaceSwitchParticipants(), true);

} // namespace

} // namespace zelvora
