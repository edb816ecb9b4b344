#pragma once

#include "board_fixture.h"

#include "models/app_database.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/hub/research_db_hub.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"

#include <memory>

namespace zelvora::test {

// An empty list store of its own, an empty board and no user columns or column order.
class BoardColumnsTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*_db);
        researchStore()._reset();
        rsUserTracks().clear();
        rsUserMade().clear();
        rsColOrder().clear();
    }
    void TearDown() override {
        // A test that attached research files leaves no tracks of them to the next.
        ResearchDbHub::instance().resetForTests();
        researchStore()._reset();
        rsUserTracks().clear();
        rsUserMade().clear();
        rsColOrder().clear();
        BoardTest::TearDown();
    }
    static void putList(const char* key, const QString& text) { listDbSyncService().put(QString::fromLatin1(key), text); }
    static std::optional<QString> storedList(const char* key) { return listDbSyncService().get(QString::fromLatin1(key)); }
    // A new events list holding one event per track, ids e1, e2, …
    static void eventsIn(const QStringList& tracks) {
        auto list = std::make_shared<RsEventList>();
        int n = 0;
        for (const QString& t : tracks)
            list->append(std::make_shared<ResearchEvent>(QStringLiteral("e%1").arg(++n), QString(), t));
        researchStore().events = list;
    }

    std::unique_ptr<AppDatabase> _db;
};

} // namespace zelvora::test
