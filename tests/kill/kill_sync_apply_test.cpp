/*
 * Kills a device while it applies two pages of changes from a peer, and checks that each page went
 * in as one transaction. The prepare step opens a workspace, creates the synced tables, installs
 * the sync store and adds local rows; the write step applies the pages in order and reports each.
 * The verify step counts rows, journal entries and merged list keys per page, then makes a local
 * insert to see that journaling still works.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "services/sync/store/sync_store.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// The journal stores the origin of each change, so these two ids tell the device's own writes from
// those taken over from the peer.
const QString kSyncKillDevice = QStringLiteral("dKILLKILLKILL");
const QString kSyncKillPeer = QStringLiteral("dPEERPEERPEER");
constexpr int kSyncKillPage = 300;

qint64 syncKillCount(const QString& sql, const QVariantList& params = {}) {
    return database().sql().scalar(sql, params).toLongLong();
}

// The callback answers with no folder for every kind, since the pages here carry table rows and no
// files.
std::shared_ptr<SyncStore> syncKillStore() {
    return std::make_shared<SyncStore>(database().connection(), [](const QString&) { return std::optional<QString>(); });
}

QList<SyncChange> syncKillPage(int page) {
    QList<SyncChange> changes;
    for (int i = 0; i < kSyncKillPage; ++i) {
        SyncChange c;
        c.table = QStringLiteral("contacts");
        // Ids run from "p1-0" to "p1-299" for page 1 and likewise with "p2-" for page 2, so a LIKE
        // on the prefix picks out exactly one page.
        c.rid = QStringLiteral("p%1-%2").arg(page).arg(i);
        c.op = QStringLiteral("u");
        c.ts = 1000;
        c.origin = kSyncKillPeer;
        c.row = nlohmann::ordered_json{{"id", c.rid.toStdString()}, {"display_name", "peer"}};
        changes << c;
    }
    // Loses to the local list and is merged into it as a local write inside the same transaction.
    SyncChange list;
    list.table = QStringLiteral("app_lists");
    list.rid = QStringLiteral("syncmap:kill");
    list.op = QStringLiteral("u");
    list.ts = 1;
    list.origin = kSyncKillPeer;
    // Each page brings its own key, {"p1":{"ts":1}} and then {"p2":{"ts":1}}, so the merged list
    // shows which pages went in.
    list.row = nlohmann::ordered_json{{"k", "syncmap:kill"}, {"v", QStringLiteral(R"({"p%1":{"ts":1}})").arg(page).toStdString()}};
    changes << list;
    return changes;
}

// One page is all there or not there: rows, journal entries, the merged list item.
void expectSyncPage(int page, bool done) {
    const QString like = QStringLiteral("p%1-%").arg(page);
    const qint64 rows = syncKillCount(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id LIKE ?"), {like});
    const qint64 journal = syncKillCount(
        QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'contacts' AND rid LIKE ? AND origin = ?"),
        {like, kSyncKillPeer});
    const bool merged = database().sql().scalar(QStringLiteral("SELECT v FROM app_lists WHERE k = 'syncmap:kill'"))
                            .toString()
                            .contains(QStringLiteral("\"p%1\"").arg(page));
    EXPECT_TRUE(rows == 0 || rows == kSyncKillPage) << "page " << page << " rows " << rows;
    // All three traces must agree. With 300 rows there must be 300 journal entries from the peer
    // and the page's key in the list; with no rows, none of either.
    EXPECT_EQ(journal, rows) << "page " << page;
    EXPECT_EQ(merged, rows > 0) << "page " << page;
    if (done) {
        EXPECT_EQ(rows, kSyncKillPage) << "page " << page;
    }
}

TEST(KilledWrite, SyncApply) {
    Scenario s;
    s.name = QStringLiteral("sync_apply");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("sync"));
        QDir().mkpath(folder);
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("sync"), folder, false).id());
        Database& sql = database().sql();
        // Both tables are created before install(), because SQLite can put a trigger only on a
        // table that already exists.
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '')"));
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL "
                                "DEFAULT '')"));
        syncKillStore()->install(kSyncKillDevice);
        // Written after install(), so these count as local changes; the empty list is the local
        // side that the peer's older entry is merged into.
        sql.exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('marker', 'kept')"));
        sql.exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('syncmap:kill', '{}')"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("sync"));
        const auto store = syncKillStore();
        for (int page = 1; page <= 2; ++page) {
            store->applyNow(syncKillPage(page));
            // Reported only after applyNow() has returned, so verify may demand the whole page
            // once it sees the step.
            reportStep(QStringLiteral("page%1").arg(page));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("sync"));
        EXPECT_EQ(syncKillCount(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'marker'")), 1);
        // The flag lives inside the transaction: a killed apply never leaves the triggers silenced.
        EXPECT_EQ(syncKillCount(QStringLiteral("SELECT COUNT(*) FROM sync_applying")), 0);
        for (int page = 1; page <= 2; ++page)
            expectSyncPage(page, o.completed || o.reported(QStringLiteral("page%1").arg(page)));
        // Pages go in strictly in order: a row of page 2 means that all 300 of page 1 are there.
        if (syncKillCount(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id LIKE 'p2-%'")) > 0) {
            EXPECT_EQ(syncKillCount(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id LIKE 'p1-%'")), kSyncKillPage);
        }
        // A new local row must be journaled exactly once under this device's id. None would mean
        // the triggers no longer record, and a different origin would not be counted.
        database().sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('after')"));
        EXPECT_EQ(syncKillCount(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE rid = 'after' AND origin = ?"),
                                {kSyncKillDevice}),
                  1);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
