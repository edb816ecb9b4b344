/*
 * Checks that a bound snapshot service listens to the glossary revision itself, so a raise without
 * any setter call still leaves a save pending.
 */
#include "db/database.h"
#include "glossary_fixture.h"
#include "models/app_database.h"
#include "services/sync/adapters/glossary_db_sync_service.h"
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

TEST_F(GlossaryTest, TheSnapshotHearsRevisionsThatCameWithoutAChangeNotification) {
    AppDatabase db(Database::openInMemory());
    GlossaryDbSyncService& snapshot = GlossaryDbSyncService::instance();
    snapshot.bind(db);
    // Binding alone must leave nothing to save, or the check after the raise would prove nothing.
    ASSERT_FALSE(snapshot.hasPendingSave());
    // A saver called by another glossary owner raises the revision only.
    appSettings().glossaryRevisionNotifier().raise();
    EXPECT_TRUE(snapshot.hasPendingSave());
}
