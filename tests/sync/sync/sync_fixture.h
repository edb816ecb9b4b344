#pragma once

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A fresh workspace bound as the session database, the profile ID "ann.lee" and, when asked, a
// group key stored for it, as creating or joining a group leaves it.
class SyncFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        appSettings().setUserId(QStringLiteral("Ann.Lee"));
    }
    void TearDown() override {
        // A library job still running holds this workspace: it ends before the workspace closes.
        (void)QTest::qWaitFor([] { return !syncService().kqzBusy(); }, 10000);
        setSessionDatabase(nullptr);
    }

    static SyncService& service() { return syncService(); }
    static QString keyName(const QString& id = QStringLiteral("ann.lee")) {
        return QStringLiteral("sync_key_") + SyncCrypto::groupTag(id);
    }
    static void storeKey(const QString& id = QStringLiteral("ann.lee")) {
        CredentialStore::instance().write(keyName(id), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    }
    void start() { awaitTask(service().init()); }

    Database& sql() { return db->sql(); }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
