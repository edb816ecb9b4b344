/*
 * Sets up what the agenda tests share: in-memory preferences, loaded texts and a session database
 * with the agenda tables and a sync store on its connection. Tests reach the data through the
 * repository or, where exact rows matter, through SQL. SetUp makes `db` and `store` anew for each
 * test, so a derived fixture calls the base SetUp first and the base TearDown last.
 */
#pragma once

#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/store/sync_store.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A workspace database of its own with the sync triggers, the synced list store bound to it and
// fresh preferences; the interface in English unless a test switches it.
class AgendaFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        // The sync triggers come with the store's install below, and a trigger needs its table to
        // exist.
        ensureAgendaDocTables(db->sql());
        store = std::make_unique<SyncStore>(db->connection(), [](const QString&) { return std::optional<QString>(); });
        store->install(QStringLiteral("dev-a"));
        ListDbSyncService::instance().ensureTableAndReload(*db);
    }
    void TearDown() override {
        // The store was built on this database's connection, so it goes before the session lets go
        // of the database.
        store.reset();
        setSessionDatabase(nullptr);
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }

    static AgendaDocRepository& repo() { return AgendaDocRepository::instance(); }
    Database& sql() { return db->sql(); }

    // Writes a row past the repository, so that a test can choose the times itself. The id also
    // serves as the title and both deltas are empty. `deletedAt` counts only for agenda_trash;
    // with another table name the row goes into agenda_docs.
    void putRow(const char* table, const QString& id, const QString& kind, const QString& at,
                const QString& deletedAt = {}) {
        if (QLatin1String(table) == QLatin1String("agenda_trash"))
            sql().exec(QStringLiteral("INSERT INTO agenda_trash (id, kind, title, delta_ko, delta_en, updated_at, deleted_at) "
                                      "VALUES (?, ?, ?, '', '', ?, ?)"),
                       {id, kind, id, at, deletedAt});
        else
            sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                                      "VALUES (?, ?, ?, '', '', ?)"),
                       {id, kind, id, at});
    }
    int count(const QString& sqlText, const QVariantList& args = {}) { return sql().scalar(sqlText, args).toInt(); }
    // Of documents or of their heads.
    template <typename Doc> static QStringList ids(const QList<Doc>& docs) {
        QStringList out;
        for (const Doc& d : docs) out << d.id;
        return out;
    }

    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<SyncStore> store;
};

} // namespace zelvora::test
