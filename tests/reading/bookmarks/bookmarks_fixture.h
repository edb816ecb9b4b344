/*
 * Gives a bookmark test a fresh session database and a known UI language, and clears what an
 * earlier test may have left in the shared services. The database is opened first, since the
 * paragraph extras and the synced lists are then loaded from it. Teardown drops the opener and the
 * pending focus before it unbinds the database.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/scripture_repository.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QEvent>
#include <memory>

namespace zelvora::test {

// A workspace database of its own, bound with its paragraph extras and synced lists, in a Korean
// UI, with no home page hook installed.
class BookmarksFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = openFreshSessionDatabase();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        ListDbSyncService::instance().ensureTableAndReload(*db);
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        shell.reset();
        ShellOpener::pendingSrcFocus().reset();
    }
    void TearDown() override {
        shell.reset();
        ShellOpener::pendingSrcFocus().reset();
        setSessionDatabase(nullptr);
    }

    static ScriptureRepository& repo() { return ScriptureRepository::instance(); }
    static ParagraphExtrasService& extras() { return ParagraphExtrasService::instance(); }

  public:
    // Deferred deletions are not carried out by processEvents alone, so they are sent explicitly.
    // Several rounds are run because a handler may post further events. It is public so that
    // helpers outside the fixture can call it.
    static void drain() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

  protected:

    std::shared_ptr<AppDatabase> db;
    std::optional<FakeShellOpener> shell;
};

} // namespace zelvora::test
