/*
 * Gives the glossary tests a clean start by replacing the preferences, binding the synced list
 * store to a new database in memory and emptying the glossaries in the settings. These objects are
 * shared by the process, so a derived fixture with its own SetUp must call this one first.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/glossary/glossary_settings.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline QString termsU8(const char* s) { return QString::fromUtf8(s); }

// Fresh preferences, a synced list store bound to an in-memory workspace database, and the
// process's settings store emptied of every glossary.
class TermsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = std::make_unique<AppDatabase>(Database::openInMemory());
        ListDbSyncService::instance().ensureTableAndReload(*db);
        clearGlossaries();
    }
    static void clearGlossaries() {
        AppSettings& s = appSettings();
        for (const QString& name : s.domainGlossaryNames())
            s.removeDomainGlossary(name);
        // Glossaries kept by language are blanked with an empty text, whereas the named ones above
        // are removed.
        for (const QString& code : GlossarySettings::glossaryLanguages()) {
            s.setTavirGlossaryFor(code, QString());
            s.setRefineGlossaryFor(code, QString());
        }
    }
    Preferences& prefs() { return Preferences::instance(); }
    ListDbSyncService& store() { return ListDbSyncService::instance(); }

    // Kept as a member because the store goes on using this database after SetUp returns.
    std::unique_ptr<AppDatabase> db;
};

} // namespace zelvora::test
