/*
 * Merges a second edition of a research file into the hub's copy of the first, which also holds
 * the user's edits, and checks that a kill leaves the copy wholly at one edition. Prepare imports
 * edition 1, edits the copy and builds edition 2 with 3,000 extra events. Verify reads the version
 * stored in the copy and lets it choose which full set of results must hold, while the user's
 * edits must be there in both.
 */
#include "support/kill_harness.h"

#include "platform/standard_folders.h"
#include "research/research_hub/research_fixture.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// The editions share a file name and differ by folder, as in /picked/1/korea.qrvr and
// /picked/2/korea.qrvr, so both lead to the same copy in the hub.
QString mergeEdition(int n) {
    return home() + QStringLiteral("/picked/%1/korea.qrvr").arg(n);
}

QString mergeCopy() {
    return rdb::hubFolderOf(StandardFolders::documents()) + QStringLiteral("/korea.qrvr");
}

// A missing row gives an empty string, which fails the comparisons below instead of passing
// unnoticed.
QString mergeValue(Database& db, const QString& sql) {
    return db.scalar(sql).toString();
}

TEST(KilledWrite, ResearchMerge) {
    Scenario s;
    s.name = QStringLiteral("research_merge");
    s.prepare = [] {
        startApp();
        ResearchDbHub::instance().init(StandardFolders::documents());
        rdb::researchFileFrom(mergeEdition(1), {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")});
        const std::optional<RdbFile> a = test::awaitTask(ResearchDbHub::instance().importFile(mergeEdition(1)), 60000);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->path, mergeCopy());
        // The user's edits are the marker.
        a->handle->execScript(rdb::fixtureSql(QStringLiteral("user_edits.sql")));
        // Enough rows that the merge takes a while to kill at random.
        QString more = QStringLiteral("BEGIN;");
        for (int i = 0; i < 3000; ++i)
            more += QStringLiteral("INSERT INTO rs_event (id, track, title, json, origin, edited, deleted) VALUES"
                                   " ('n%1', 't', 'new', '{\"id\":\"n%1\"}', 'received', 0, 0);")
                        .arg(i);
        // One transaction holds all the inserts, which spares SQLite a commit for each of the
        // 3,000 rows.
        more += QStringLiteral("COMMIT;");
        rdb::researchFileFrom(mergeEdition(2), {QStringLiteral("schema.sql"), QStringLiteral("edition_2.sql")}, more);
    };
    s.write = [] {
        startApp();
        ResearchDbHub::instance().init(StandardFolders::documents());
        const std::optional<RdbFile> a = test::awaitTask(ResearchDbHub::instance().importFile(mergeEdition(2)), 60000);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->version(), 2);
        reportStep(QStringLiteral("merged"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        EXPECT_EQ(rdb::integrityOf(mergeCopy()), QStringLiteral("ok"));
        auto db = rdb::look(mergeCopy());
        // The user's edits stay either way.
        EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT title FROM rs_event WHERE id = 'e2'")), QStringLiteral("my two"));
        EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT title FROM rs_event WHERE id = 'r1700000000000_1'")), QStringLiteral("added"));
        const QString version = mergeValue(*db, QStringLiteral("SELECT v FROM db_info WHERE k = 'version'"));
        // Matches the extra rows n0 to n2999 of edition 2, so the count must be 0 or 3,000.
        const qint64 added = db->scalar(QStringLiteral("SELECT count(*) FROM rs_event WHERE id LIKE 'n%'")).toLongLong();
        if (version == QLatin1String("1")) {
            // The old version is acceptable only if the merge was not reported and the step did
            // not finish.
            EXPECT_FALSE(o.completed || o.reported(QStringLiteral("merged")));
            EXPECT_EQ(added, 0);
            EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")), QStringLiteral("one"));
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM rs_meta WHERE k = 'newer'")).toLongLong(), 0);
        } else {
            EXPECT_EQ(version, QStringLiteral("2"));
            EXPECT_EQ(added, 3000);
            EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")), QStringLiteral("one v2"));
            // The merge marks e5 as deleted and keeps its row.
            EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT deleted FROM rs_event WHERE id = 'e5'")), QStringLiteral("1"));
            // The user's title of e2 was kept above, so the edition's differing version is noted
            // by id here.
            EXPECT_EQ(mergeValue(*db, QStringLiteral("SELECT v FROM rs_meta WHERE k = 'newer'")), QStringLiteral(R"(["e2"])"));
        }
        // Closed first, so this handle is gone when the hub opens the same file.
        db->close();
        // The hub opens the copy again as its one attached file.
        ResearchDbHub::instance().init(StandardFolders::documents());
        ASSERT_EQ(ResearchDbHub::instance().openFiles().size(), 1);
        EXPECT_EQ(ResearchDbHub::instance().openFiles().first().path, mergeCopy());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
