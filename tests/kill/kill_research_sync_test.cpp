/*
 * Covers two ways into the hub's database: importing a picked file as a copy, and applying rows
 * received through the list store. Each scenario works on 3,000 events and expects all of them or
 * none after a kill. Both then run the operation again, which has to end with one attached copy in
 * the first case and apply just what is still missing in the second. The hub folder and file name
 * are shared by both scenarios, so the path helpers must keep agreeing with where the hub puts its
 * copy.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "research/research_hub/research_fixture.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kRows = 3000;

// Builds the inserts as one transaction, with ids made of the prefix and a number: "n" gives n0 to
// n2999. The prefix is filled in before the number, so it must not contain a place marker such as
// %2 itself. Statements appended to the result run after the COMMIT.
QString rowsSql(const char* prefix) {
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 0; i < kRows; ++i)
        sql += QStringLiteral("INSERT INTO rs_event (id, track, title, json, origin, edited, deleted) VALUES"
                              " ('%1%2', 't', 'shipped', '{\"id\":\"%1%2\"}', 'received', 0, 0);")
                   .arg(QLatin1String(prefix))
                   .arg(i);
    return sql + QStringLiteral("COMMIT;");
}

QString pickedFile() {
    return home() + QStringLiteral("/picked/korea.qrvr");
}

QString hubFolder() {
    return rdb::hubFolderOf(StandardFolders::documents());
}

QString copyPath() {
    return hubFolder() + QStringLiteral("/korea.qrvr");
}

TEST(KilledWrite, ResearchImportCopy) {
    Scenario s;
    s.name = QStringLiteral("research_import_copy");
    s.prepare = [] {
        startApp();
        ResearchDbHub::instance().init(StandardFolders::documents());
        // The blob of 4,000,000 bytes makes the file larger than its rows alone would, and its
        // length is checked in the copy.
        rdb::researchFileFrom(pickedFile(), {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")},
                              rowsSql("n") + QStringLiteral("INSERT INTO rs_media VALUES ('big', 'image/png', 0, zeroblob(4000000), '', '');"));
    };
    s.write = [] {
        startApp();
        ResearchDbHub::instance().init(StandardFolders::documents());
        const std::optional<RdbFile> copy = test::awaitTask(ResearchDbHub::instance().importFile(pickedFile()), 60000);
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->path, copyPath());
        reportStep(QStringLiteral("imported"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        ResearchDbHub& hub = ResearchDbHub::instance();
        hub.init(StandardFolders::documents());
        // No half copy under any name: a copy in the hub folder is whole.
        const QStringList copies = QDir(hubFolder()).entryList({QStringLiteral("*.qrvr")}, QDir::Files | QDir::Hidden);
        EXPECT_LE(copies.size(), 1) << copies.join(u',').toStdString();
        if (!copies.isEmpty()) {
            EXPECT_EQ(copies.first(), QStringLiteral("korea.qrvr"));
            EXPECT_EQ(rdb::integrityOf(copyPath()), QStringLiteral("ok"));
            auto db = rdb::look(copyPath());
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM rs_event WHERE id LIKE 'n%'")).toInt(), kRows);
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT length(data) FROM rs_media WHERE id = 'big'")).toInt(), 4000000);
            db->close();
        } else {
            // No copy is fine unless the import was reported or the step finished.
            EXPECT_FALSE(o.completed || o.reported(QStringLiteral("imported")));
        }
        if (o.completed || o.reported(QStringLiteral("imported"))) {
            ASSERT_EQ(hub.openFiles().size(), 1);
            EXPECT_EQ(hub.openFiles().first().path, copyPath());
        }
        // The picked file is only read, and a new import ends with one attached copy.
        EXPECT_EQ(rdb::integrityOf(pickedFile()), QStringLiteral("ok"));
        // Runs whether or not a copy survived: a missing one is made now, and an existing one must
        // not gain a second beside it.
        const std::optional<RdbFile> again = test::awaitTask(hub.importFile(pickedFile()), 60000);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->path, copyPath());
        EXPECT_EQ(hub.openFiles().size(), 1);
    };
    run(s);
}

QString workspacePath() {
    return home() + QStringLiteral("/rdb-ws/ws.sqlite");
}

// The returned pointer must be held while the list service is in use, as the service works on this
// database.
std::shared_ptr<AppDatabase> bindListStore() {
    auto db = AppDatabase::openForPath(workspacePath());
    listDbSyncService().ensureTableAndReload(*db);
    return db;
}

TEST(KilledWrite, ResearchRemoteApply) {
    Scenario s;
    s.name = QStringLiteral("research_remote_apply");
    s.prepare = [] {
        startApp();
        // Built directly at the hub's path, so this scenario doesn't depend on an import.
        const QString file = rdb::researchFileFrom(copyPath(), {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")},
                                                   rowsSql("r1700000000000_") +
                                                       QStringLiteral("INSERT INTO rs_place_map VALUES ('marker', '1,2', '');"));
        rdb::startHubWith(StandardFolders::documents(), {file});
        auto ws = bindListStore();
        nlohmann::ordered_json items = nlohmann::ordered_json::object();
        for (int i = 0; i < kRows; ++i) {
            const std::string id = "r1700000000000_" + std::to_string(i);
            // Keys look like "e:r1700000000000_0" and match the ids of the seeded rows. Each
            // timestamp is one higher than the last, and the title changes from "shipped" to
            // "remote", which verify can count.
            items["e:" + id] = {{"ts", 1700000000000LL + i}, {"json", {{"id", id}, {"title", "remote"}, {"year", 1950}}}};
        }
        listDbSyncService().put(ResearchDbHub::rsy2Key(QStringLiteral("qrv-research-korea")), QString::fromStdString(items.dump()));
    };
    s.write = [] {
        startApp();
        // The received items are in the list store, so it is bound before the hub applies them.
        auto ws = bindListStore();
        ResearchDbHub::instance().init(StandardFolders::documents());
        ASSERT_EQ(test::awaitTask(ResearchDbHub::instance().rsy2Apply(), 60000), kRows);
        reportStep(QStringLiteral("applied"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        EXPECT_EQ(rdb::integrityOf(copyPath()), QStringLiteral("ok"));
        auto db = rdb::look(copyPath());
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT latlng FROM rs_place_map WHERE name = 'marker'")).toString(), QStringLiteral("1,2"));
        // Seeded rows are titled "shipped", so this counts just the rows the apply has rewritten.
        const int synced = db->scalar(QStringLiteral("SELECT count(*) FROM rs_event WHERE author = 'sync' AND title = 'remote'")).toInt();
        const QString marks = db->scalar(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'rsy2_applied'")).toString();
        db->close();
        // The rows and their marks went in together, or neither did.
        if (synced == 0) {
            EXPECT_FALSE(o.completed || o.reported(QStringLiteral("applied")));
            EXPECT_TRUE(marks.isEmpty()) << marks.left(200).toStdString();
        } else {
            // A count between 0 and 3,000 lands here and fails, since it means the rows were
            // applied in part.
            EXPECT_EQ(synced, kRows);
            // Counted through a sorted map: the ordered one looks each of 3,000 keys up one by one.
            EXPECT_EQ(nlohmann::json::parse(marks.toStdString()).size(), std::size_t(kRows));
        }
        // What is left is applied at the next run, and nothing twice.
        auto ws = bindListStore();
        ResearchDbHub::instance().init(StandardFolders::documents());
        // After a kill that left nothing applied, this run must apply all 3,000. After a complete
        // apply the marks must hold it to 0.
        EXPECT_EQ(test::awaitTask(ResearchDbHub::instance().rsy2Apply(), 60000), synced == 0 ? kRows : 0);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
