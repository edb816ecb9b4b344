/*
 * Saves a board of 3,000 events four times over and checks that a kill leaves one complete
 * generation of it. The generation number is written into every event title, so a mix of two saves
 * shows as a title that differs from the first one's number. Verify reads the stored text directly
 * and adopts it, compares its generation with the last one reported, and then saves once more.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "services/research/board/research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test::kill {
namespace {

constexpr int kBoardSaves = 4;
constexpr int kBoardEvents = 3000;

// The list store of a board without a hub folder: the store's list-store home.
std::shared_ptr<AppDatabase> bindBoardListStore() {
    // The caller keeps the returned pointer for the whole step, since the list service is bound to
    // this database.
    auto db = AppDatabase::openForPath(home() + QStringLiteral("/board-ws/ws.sqlite"));
    listDbSyncService().ensureTableAndReload(*db);
    return db;
}

// Verify takes the generation back out by splitting at spaces, so the number must stay the second
// word: "세대 2 · 사건 5" gives 2.
QString boardTitleOf(int generation, int i) {
    return QStringLiteral("세대 %1 · 사건 %2").arg(generation).arg(i);
}

// Every save writes the whole document: after a kill the stored board is the one before the save
// or the one after it, read whole, never a mix or nothing.
TEST(KilledWrite, ResearchBoardSave) {
    Scenario s;
    s.name = QStringLiteral("research_board_save");
    s.prepare = [] {
        startApp();
        auto db = bindBoardListStore();
        ResearchStore& store = researchStore();
        awaitTask(store.load());
        store.events->clear();
        for (int i = 0; i < kBoardEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("r1700000000000_%1").arg(i), QString(), QStringLiteral("t"));
            e->title = boardTitleOf(0, i);
            // 200 characters for each of 3,000 events make 600,000 characters of notes, so a save
            // has a large document to write.
            e->note = QString(200, QChar(0xAC00 + i % 100));
            store.events->append(std::move(e));
        }
        store.stories->append(std::make_shared<ResearchStory>(QStringLiteral("marker")));
        store.personTags.insert(QStringLiteral("marker"), QStringLiteral("kept"));
        awaitTask(store.save());
    };
    s.write = [] {
        startApp();
        auto db = bindBoardListStore();
        ResearchStore& store = researchStore();
        awaitTask(store.load());
        ASSERT_EQ(store.events->size(), kBoardEvents);
        for (int g = 1; g <= kBoardSaves; ++g) {
            for (int i = 0; i < kBoardEvents; ++i) store.events->at(i)->title = boardTitleOf(g, i);
            awaitTask(store.save());
            reportStep(QString::number(g));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        auto db = bindBoardListStore();
        const std::optional<QString> text = listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey));
        ASSERT_TRUE(text) << "the board is gone";
        ResearchStore& store = researchStore();
        // Text cut off in the middle fails here as unreadable, before the contents are compared.
        ASSERT_NO_THROW(store._adopt(*text));
        ASSERT_EQ(store.events->size(), kBoardEvents);
        ASSERT_EQ(store.stories->size(), 1);
        EXPECT_EQ(store.stories->at(0)->id, QStringLiteral("marker"));
        EXPECT_EQ(store.personTags.value(QStringLiteral("marker")), QStringLiteral("kept"));
        const QString first = store.events->at(0)->title;
        // A title without a number in second place gives 0, which is also the prepared generation,
        // but the loop below then fails on the title itself.
        const int generation = first.section(u' ', 1, 1).toInt();
        for (int i = 0; i < kBoardEvents; ++i)
            ASSERT_EQ(store.events->at(i)->title, boardTitleOf(generation, i)) << "a mix of two saves at " << i;
        int done = 0;
        for (int g = 1; g <= kBoardSaves; ++g)
            if (o.reported(QString::number(g))) done = g;
        EXPECT_GE(generation, done);
        // A save can be stored before its report is made: killed between the two in round 3, done
        // is 2 and the generation is 3.
        EXPECT_LE(generation, done + 1);
        if (o.completed) {
            EXPECT_EQ(generation, kBoardSaves);
        }
        // A real save after the kill.
        store.loaded = false;
        awaitTask(store.load());
        store.events->at(0)->title = QStringLiteral("after");
        awaitTask(store.save());
        EXPECT_TRUE(listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey)).value_or(QString()).contains(QStringLiteral("after")));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
