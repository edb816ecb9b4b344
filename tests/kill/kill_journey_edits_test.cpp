/*
 * Kills a child process while it saves edits to the five stops of one journey, and checks that
 * what is stored afterwards is an unbroken run from the first stop. The prepare step makes the
 * workspace and the asset file, the write step saves in stop order and reports each save, and the
 * verify step compares the edited stops with the last reported number. Each step opens the
 * workspace and then sets the asset root; journeys are loaded after both.
 */
#include "support/kill_harness.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/journey_data.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kJrnEdits = 5;
const QString kJrnWorkspace = QStringLiteral("Journey edits");

// The journey assets live in the child's HOME, so every phase reads the same ones.
void useJourneyAssets() {
    const QString root = home() + QStringLiteral("/jrn_assets");
    const QString folder = root + QStringLiteral("/assets/data/journeys");
    // The phase that finds no folder writes the file; later phases reuse it and just set the root.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        nlohmann::ordered_json stops = nlohmann::ordered_json::array();
        for (int i = 1; i <= kJrnEdits; ++i) stops.push_back({{"id", "s" + std::to_string(i)}, {"name_en", "Stop " + std::to_string(i)}});
        QFile f(folder + QStringLiteral("/dannor.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(nlohmann::ordered_json({{"id", "dannor"}, {"stops", stops}}).dump()));
    }
    AssetBundle::setRootFolderForTests(root);
}

// Each save writes the whole edits map in one statement: a kill leaves the map of the saves done
// so far, or one more, never a torn one.
Scenario journeyEdits() {
    Scenario s;
    s.name = QStringLiteral("journey_edits");
    s.prepare = [] {
        openNewWorkspace(kJrnWorkspace);
        useJourneyAssets();
        // std::_Exit runs no destructors or exit handlers and need not flush stdio, so buffered
        // output is flushed first.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [] {
        openWorkspaceTitled(kJrnWorkspace);
        useJourneyAssets();
        ASSERT_TRUE(ListDbSyncService::instance().isReady());
        const JourneyDataList all = awaitTask(JourneyData::loadAll(), 20000);
        ASSERT_EQ(all->size(), 1);
        reportStep(QStringLiteral("started"));
        for (int i = 0; i < kJrnEdits; ++i) {
            JourneyEdits::instance().save(QStringLiteral("dannor"), all->first().stops()[i],
                                          nlohmann::ordered_json{{"name_en", "Edited " + std::to_string(i + 1)}});
            // Reported after the save returns, so a kill between the two leaves one edit more than
            // was reported.
            reportStep(QString::number(i + 1));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(kJrnWorkspace);
        useJourneyAssets();
        int done = 0;
        for (int i = 1; i <= kJrnEdits; ++i)
            if (o.reported(QString::number(i))) done = i;
        const JourneyDataList all = awaitTask(JourneyData::loadAll(), 20000);
        ASSERT_EQ(all->size(), 1);
        int edited = 0;
        // Counts the run of edited stops from the front. With stops 1, 2 and 4 edited it ends at
        // 2, and the loop below then fails on index 3.
        for (const JourneyStop& stop : all->first().stops()) {
            if (!stop.edited()) break;
            ++edited;
            EXPECT_EQ(stop.name(), QStringLiteral("Edited %1").arg(edited));
        }
        for (int i = edited; i < kJrnEdits; ++i) EXPECT_FALSE(all->first().stops()[i].edited()) << "edits in order, none torn";
        EXPECT_GE(edited, done);
        EXPECT_LE(edited, done + 1);
        if (o.completed) {
            EXPECT_EQ(edited, kJrnEdits);
        }
        // The stored map still takes another edit.
        JourneyEdits::instance().reset(QStringLiteral("dannor"), all->first().stops()[0]);
        // Read through the list loaded before the reset, so stops already in memory must show it
        // too.
        EXPECT_FALSE(all->first().stops()[0].edited());
    };
    return s;
}

TEST(KilledWrite, JourneyStopEdits) {
    run(journeyEdits());
}

} // namespace
} // namespace zelvora::test::kill
