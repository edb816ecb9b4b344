/*
 * Restores a box of 1000 minutes into a workspace and checks that a cut-off restore is all or
 * nothing across two stores, the AgendaDocRepository rows and the MinutesStore details. prepare
 * writes the box as a zip and puts one unrelated detail record in the store, write opens the same
 * workspace by title and restores, and verify compares the two stores with each other, record by
 * record.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/minutes_store.h"
#include "services/backup/device_backup_zip.h"
#include "services/backup/minutes_backup.h"
#include "support/await_task.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kRestoredMinutes = 1000;

QString minutesKillBox() { return QDir(home()).filePath(QStringLiteral("box.zeqmin")); }

// A restore killed part way leaves the documents and their details as they were or as the box has
// them, never the details without the documents; a finished one has them all.
TEST(KilledWrite, MinutesBoxRestore) {
    Scenario s;
    s.name = QStringLiteral("minutes-restore");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("minutes-restore"));
        AgendaDocRepository::instance().ensureTables();
        MinutesStore::instance().load();
        // This record is not in the box, so verify can tell a restore that merges from one that
        // replaces the details.
        MinutesStore::instance().set(QStringLiteral("kill_marker"), {{"kept", true}});
        nlohmann::ordered_json minutes = nlohmann::ordered_json::array();
        for (int i = 0; i < kRestoredMinutes; ++i)
            minutes.push_back({{"id", QStringLiteral("m%1").arg(i).toStdString()},
                               {"title", QStringLiteral("Meeting %1").arg(i).toStdString()},
                               {"updatedAt", "2099-01-01T00:00:00.000"},
                               {"meta", {{"no", i}}},
                               {"deltaKo", std::string(400, 'k')}});
        ZipWriter zip(minutesKillBox());
        zip.addBytes(QStringLiteral("minutes.json"),
                     QByteArray::fromStdString(nlohmann::ordered_json{{"format", "zeq-minutes"}, {"minutes", minutes}}.dump()), 6,
                     QDateTime::currentDateTime());
        // The box has to be closed before write reads it, since the directory of a zip stands at
        // its end.
        zip.close();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("minutes-restore"));
        const MinutesRestoreCounts c = awaitTask(MinutesBackup::restoreInBackground(minutesKillBox()), 120000);
        ASSERT_EQ(c.added, kRestoredMinutes);
        reportStep(QStringLiteral("restored"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("minutes-restore"));
        MinutesStore& store = MinutesStore::instance();
        store.load();
        // The extra parentheses keep the preprocessor from splitting the braces at their comma
        // into two macro arguments.
        EXPECT_EQ(store.of(QStringLiteral("kill_marker")), (nlohmann::ordered_json{{"kept", true}}));
        const QList<AgendaDoc> docs = AgendaDocRepository::instance().byKind(QStringLiteral("minutes"));
        EXPECT_TRUE(docs.isEmpty() || docs.size() == kRestoredMinutes) << docs.size();
        for (const AgendaDoc& d : docs) {
            // The id holds the number: "m42" gives 42, so title and details are checked against
            // the same i that prepare used.
            const int i = d.id.mid(1).toInt();
            EXPECT_EQ(d.title, QStringLiteral("Meeting %1").arg(i));
            EXPECT_EQ(d.deltaKo.size(), 400);
            EXPECT_EQ(store.of(d.id), (nlohmann::ordered_json{{"no", i}})) << "a document without its details: " << d.id.toStdString();
        }
        // With no documents, a detail record for any box id would be an orphan, so each must read
        // as an empty object.
        if (docs.isEmpty()) {
            for (int i = 0; i < kRestoredMinutes; ++i)
                EXPECT_EQ(store.of(QStringLiteral("m%1").arg(i)), nlohmann::ordered_json::object()) << "details without their document: m" << i;
        }
        if (o.completed || o.reported(QStringLiteral("restored"))) { EXPECT_EQ(docs.size(), kRestoredMinutes); }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
