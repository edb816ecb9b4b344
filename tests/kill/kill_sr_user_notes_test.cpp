/*
 * Kills the process during a series of saves to three note stores and checks that the reported
 * saves, and a marker saved before them, are still there. Each step opens its workspace and loads
 * the three stores before it reads or writes a note. The write step reports once per round, after
 * the last of the three stores, so a report vouches for all of them.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "services/research/grid/sr_synced_map.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_links.h"
#include "services/research/grid/sr_user_research.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kNoteSteps = 4;

// Needs an open workspace. The loads are awaited one by one, so the stores are ready when this
// returns.
void loadUserNotes() {
    awaitTask(SrUserResearch::load());
    awaitTask(SrTermNotes::load());
    awaitTask(SrUserLinks::load());
}

// Each note saved is there after a kill, or the store is as it was before it; nothing stored
// earlier is lost and the stored values stay readable.
TEST(KilledWrite, ScriptureResearchUserNotes) {
    Scenario s;
    s.name = QStringLiteral("sr_user_notes");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("main"));
        loadUserNotes();
        // The marker goes into each of the three stores, so the loss of earlier data shows in
        // whichever store it happens.
        awaitTask(SrUserResearch::set(QStringLiteral("marker"), QStringLiteral("kept")));
        awaitTask(SrTermNotes::set(QStringLiteral("marker"), QStringLiteral("Torah"), QStringLiteral("law"),
                                   QString()));
        awaitTask(
            SrUserLinks::upsert(QStringLiteral("marker"),
                                {QStringLiteral("l1"), QStringLiteral("text"), QStringLiteral("kept"), {}}));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        loadUserNotes();
        // A kill between two stores leaves the round unreported, and the verify step then accepts
        // that p2, say, has a note but no link.
        for (int i = 1; i <= kNoteSteps; ++i) {
            const QString uid = QStringLiteral("p%1").arg(i);
            awaitTask(SrUserResearch::set(uid, QStringLiteral("note %1").arg(i)));
            awaitTask(
                SrTermNotes::set(uid, QStringLiteral("Torah"), QStringLiteral("n%1").arg(i), QString()));
            awaitTask(SrUserLinks::upsert(
                uid, {QStringLiteral("l%1").arg(i), QStringLiteral("text"), QStringLiteral("v"), {}}));
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        loadUserNotes();
        // Asked after the load and before any new write: a value kept under a store's key with
        // ".bad" added counts as a failure.
        for (const QString& key : {SrUserResearch::storeKey, SrTermNotes::storeKey, SrUserLinks::storeKey})
            EXPECT_FALSE(listDbSyncService().get(key + QStringLiteral(".bad")))
                << "a stored value was unreadable";
        EXPECT_EQ(SrUserResearch::of(QStringLiteral("marker")), QStringLiteral("kept"));
        ASSERT_TRUE(SrTermNotes::of(QStringLiteral("marker"), QStringLiteral("Torah")));
        // Exactly one link: the marker's link was neither lost nor doubled.
        EXPECT_EQ(SrUserLinks::of(QStringLiteral("marker")).size(), 1);
        for (int i = 1; i <= kNoteSteps; ++i) {
            const QString uid = QStringLiteral("p%1").arg(i);
            // After a kill in round 3, p1 and p2 are checked in full and p3 and p4 are left open;
            // a completed run checks all four.
            if (o.reported(QString::number(i)) || o.completed) {
                EXPECT_EQ(SrUserResearch::of(uid), QStringLiteral("note %1").arg(i));
                EXPECT_TRUE(SrTermNotes::of(uid, QStringLiteral("Torah")));
                EXPECT_EQ(SrUserLinks::of(uid).size(), 1);
            }
        }
        // A real write after the kill.
        awaitTask(SrUserResearch::set(QStringLiteral("after"), QStringLiteral("written")));
        // The new note must join the stored ones, not replace them.
        EXPECT_EQ(SrUserResearch::of(QStringLiteral("marker")), QStringLiteral("kept"));
        // Reads the stored value itself and not through SrUserResearch, which shows that the new
        // note reached the list store.
        EXPECT_TRUE(listDbSyncService()
                        .get(SrUserResearch::storeKey)
                        .value_or(QString())
                        .contains(QStringLiteral("written")));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
