#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/research/study/guardian_anthology_store.h"
#include "services/research/study/study_user_rows.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <gtest/gtest.h>
#include "support/qstring_print.h"

namespace zelvora::test {

// Preferences that refuse every write, like a full disk.
class RefusingPreferences : public MemoryPreferences {
  public:
    void setRaw(const QString&, const QVariant&, Type) override { throw std::runtime_error("disk full"); }
};

// Fresh in-memory preferences and a synced list store bound to an in-memory workspace database.
class StudyStoresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        _db = std::make_shared<AppDatabase>(Database::openInMemory());
        ListDbSyncService::instance().ensureTableAndReload(*_db);
    }
    void TearDown() override {
        // Both stores load once per process: the next test loads its own preferences and list store.
        StudyUserRows::instance().resetForTests();
        GuardianAnthologyStore::instance().resetForTests();
        Preferences::setInstance(nullptr);
    }

    Preferences& prefs() { return Preferences::instance(); }
    ListDbSyncService& lists() { return ListDbSyncService::instance(); }
    // Makes every write to the list store fail from now on.
    void refuseListWrites() {
        _db->sql().execScript(QStringLiteral(
            "CREATE TRIGGER no_ins BEFORE INSERT ON app_lists BEGIN SELECT RAISE(ABORT, 'refused'); END;"
            "CREATE TRIGGER no_upd BEFORE UPDATE ON app_lists BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }

    static void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    std::shared_ptr<AppDatabase> _db;
};

inline QString joined(std::initializer_list<QString> parts, QChar sep) {
    return QStringList(parts).join(sep);
}

} // namespace zelvora::test
