/*
 * Kills a process while SyncStore::install turns a sync journal numbered by AUTOINCREMENT into its
 * newer form, then checks that the database holds one form or the other whole. Prepare builds the
 * old table, its trigger and 400 rows by hand, write runs the install, and verify reads the schema
 * first and picks its checks by the form it finds. Either way the journal must hold the same
 * change rows and remember the highest seq ever given, which is above the highest one still
 * stored. A second install must then reach the new form from whichever state was left.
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

const QString kJournalKillDevice = QStringLiteral("dKILLKILLKILL");
constexpr int kJournalKillRows = 400;
// The newest rows the older journal forgot: their seqs were given and stay given.
constexpr int kJournalKillForgotten = 30;

Database& journalSql() {
    return database().sql();
}

qint64 journalCount(const QString& sql) {
    return journalSql().scalar(sql).toLongLong();
}

// Tells the forms apart by the CREATE TABLE text that SQLite keeps in sqlite_master, so it works
// on whatever the kill left.
bool journalIsOlderForm() {
    return journalSql()
        .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'sync_changes'"))
        .toString()
        .contains(QLatin1String("AUTOINCREMENT"));
}

// Every journal row of a change as "seq rid op ts origin", in seq order.
QString journalRows() {
    // The filter on tbl leaves out the placeholder row of the new form, so both forms must give
    // the same string.
    return journalSql()
        .scalar(QStringLiteral("SELECT group_concat(e, ',') FROM (SELECT seq || ' ' || rid || ' ' || op || ' ' || ts "
                               "|| ' ' || origin AS e FROM sync_changes WHERE tbl <> '' ORDER BY seq)"))
        .toString();
}

// Rows 1 to 370 (400 less the 30 forgotten) as the old trigger wrote them. One arg(i) fills both
// %1 marks, so row 5 reads "5 r5 u 7 dOLD".
QString expectedJournalRows() {
    QStringList rows;
    for (int i = 1; i <= kJournalKillRows - kJournalKillForgotten; ++i)
        rows << QStringLiteral("%1 r%1 u 7 dOLD").arg(i);
    return rows.join(QLatin1Char(','));
}

TEST(KilledWrite, SyncJournalNumbering) {
    Scenario s;
    s.name = QStringLiteral("sync_journal_numbering");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("journal"));
        QDir().mkpath(folder);
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("journal"), folder, false).id());
        Database& sql = journalSql();
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL "
                                "DEFAULT '')"));
        // The journal as the version that numbered it with AUTOINCREMENT left it, its trigger of
        // that time, and its newest rows forgotten.
        sql.exec(QStringLiteral("CREATE TABLE sync_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, "
                                "rid TEXT NOT NULL, op TEXT NOT NULL, ts INTEGER NOT NULL, origin TEXT NOT NULL, "
                                "UNIQUE(tbl, rid))"));
        sql.exec(QStringLiteral(
            "CREATE TRIGGER sync_insert_contacts AFTER INSERT ON contacts BEGIN INSERT INTO sync_changes (tbl, rid, op, "
            "ts, origin) SELECT 'contacts', NEW.id, 'u', 7, 'dOLD' ON CONFLICT(tbl, rid) DO UPDATE SET seq = 1 + "
            "MAX((SELECT MAX(seq) FROM sync_changes), COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
            "'sync_changes'), 0)), op = excluded.op, ts = MAX(excluded.ts, ts + 1), origin = excluded.origin; END"));
        sql.transaction([&] {
            for (int i = 1; i <= kJournalKillRows; ++i)
                sql.exec(QStringLiteral("INSERT INTO contacts (id) VALUES (?)"), {QStringLiteral("r%1").arg(i)});
        });
        // Drops seqs 371 to 400. SQLite does not lower sqlite_sequence when rows are deleted, so
        // from here the table alone no longer shows which seqs were given.
        sql.exec(QStringLiteral("DELETE FROM sync_changes WHERE seq > ?"), {kJournalKillRows - kJournalKillForgotten});
        // The old trigger journals this row as seq 401, and the next statement forgets that entry
        // too. The journal now ends at 370 while 401 is the highest seq given: the gap the install
        // has to carry over.
        sql.exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('marker', 'kept')"));
        sql.exec(QStringLiteral("DELETE FROM sync_changes WHERE rid = 'marker'"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("journal"));
        std::make_shared<SyncStore>(database().connection(), [](const QString&) { return std::optional<QString>(); })
            ->install(kJournalKillDevice);
        reportStep(QStringLiteral("installed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("journal"));
        EXPECT_EQ(journalCount(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'marker'")), 1);
        // One form whole: the older with its sequence row, or the new with a placeholder at the
        // highest seq the older gave.
        const bool older = journalIsOlderForm();
        EXPECT_FALSE(older && (o.completed || o.reported(QStringLiteral("installed"))));
        EXPECT_EQ(journalRows(), expectedJournalRows()) << (older ? "older form" : "new form");
        if (older) {
            EXPECT_EQ(journalCount(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'sync_changes'")),
                      kJournalKillRows + 1);
        } else {
            // Without AUTOINCREMENT SQLite keeps no record of seqs once given, so a single row
            // with an empty tbl holds the number. It must read "401:401", its rid being the seq as
            // text.
            EXPECT_EQ(journalSql()
                          .scalar(QStringLiteral("SELECT group_concat(seq || ':' || rid) FROM sync_changes WHERE tbl = ''"))
                          .toString(),
                      QStringLiteral("%1:%1").arg(kJournalKillRows + 1));
            // No trigger of the older form reads the sequence table.
            EXPECT_EQ(journalCount(QStringLiteral(
                          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%sqlite_sequence%'")),
                      0);
        }
        EXPECT_EQ(journalCount(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_changes_next'")),
                  0);

        // The next start: the new form, every row, and a seq above every seq the older one gave.
        std::make_shared<SyncStore>(database().connection(), [](const QString&) { return std::optional<QString>(); })
            ->install(kJournalKillDevice);
        EXPECT_FALSE(journalIsOlderForm());
        EXPECT_EQ(journalRows(), expectedJournalRows());
        journalSql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('after')"));
        // One above the placeholder, so 402. Numbering from the remaining change rows would give
        // 371, a seq that r371 already had.
        EXPECT_EQ(journalCount(QStringLiteral("SELECT seq FROM sync_changes WHERE rid = 'after'")), kJournalKillRows + 2);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
