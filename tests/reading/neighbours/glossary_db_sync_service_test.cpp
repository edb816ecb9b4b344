/*
 * Tests when the glossary snapshot service begins to listen and when a glossary change schedules a
 * save. The service is a singleton whose binding outlasts a test, so the check of the unbound
 * state needs a process in which nothing has called `bind` yet.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/sync/adapters/glossary_db_sync_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {
class GlossarySyncTest : public ::testing::Test {
  protected:
    // Renews the preferences alone; the service keeps its state.
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    static GlossaryDbSyncService& service() { return GlossaryDbSyncService::instance(); }
    // Only glossary changes schedule the snapshot; they raise the glossary revision.
    static void touchSettings() { appSettings().glossaryRevisionNotifier().raise(); }
};
} // namespace

TEST_F(GlossarySyncTest, ChangesBeforeTheFirstBindScheduleNothing) {
    touchSettings();
    EXPECT_FALSE(service().isListening());
    EXPECT_FALSE(service().hasPendingSave());
}

TEST_F(GlossarySyncTest, BindRemembersTheLatestDatabaseAndListensOnce) {
    AppDatabase first(Database::openInMemory());
    AppDatabase second(Database::openInMemory());
    service().bind(first);
    EXPECT_EQ(service().boundDatabase(), first.connection());
    EXPECT_TRUE(service().isListening());
    // Binding again has to replace the database while the service goes on listening.
    service().bind(second);
    EXPECT_EQ(service().boundDatabase(), second.connection());

    touchSettings();
    EXPECT_TRUE(service().hasPendingSave());
}

TEST_F(GlossarySyncTest, AClosedDatabaseIsStillBound) {
    AppDatabase db(Database::openInMemory());
    // Closed before `bind`, which must neither throw nor refuse the binding.
    db.close();
    EXPECT_NO_THROW(service().bind(db));
    EXPECT_TRUE(service().isBound());
}
