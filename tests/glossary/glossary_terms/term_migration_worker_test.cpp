/*
 * Follows files too large to be migrated on the spot, which are handed to a worker and join their
 * service afterwards. makeLarge builds a file above the size limit with one term in a research
 * table and one in an index table, so both tests can use it. Each test first checks that the file
 * is pending and not yet usable, then waits, then reads the rewritten term and the marker through
 * the service.
 */
#include "db/database.h"
#include "services/research/hub/research_db_hub.h"
#include "services/workspace/index_db.h"
#include "services/workspace/spirit_fix_db.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// A file past the inline size: its text cells are few, a blob makes it large.
void makeLarge(const QString& path, const QString& kind, const QString& uuid) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    OpenOptions o;
    // Without write-ahead logging the rows go into the main file itself, so its size can be
    // checked and the file stands alone.
    o.wal = false;
    auto db = Database::openFile(path, o);
    db->execScript(QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                                  "CREATE TABLE rs_event (id TEXT, title TEXT);"
                                  "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER,"
                                  " deleted INTEGER);"
                                  "CREATE TABLE pad (b BLOB);"
                                  "INSERT INTO rs_event VALUES ('e1', '영적 여정');"
                                  "INSERT INTO ix_entry VALUES ('a', NULL, '{\"n\":\"영성\"}', 1, 0);"));
    // A blob of twice the limit guarantees the size whatever the other tables take, and it holds
    // no text to rewrite.
    db->exec(QStringLiteral("INSERT INTO pad VALUES (zeroblob(?))"), {qint64(spiritFixInlineBytes) * 2});
    db->exec(QStringLiteral("INSERT INTO db_info VALUES ('kind', ?), ('uuid', ?), ('version', '1')"), {kind, uuid});
    db->close();
    ASSERT_GT(QFileInfo(path).size(), spiritFixInlineBytes);
}

TEST(TermMigrationWorker, ALargeResearchFileJoinsTheHubOnceMigrated) {
    test::TempHome home;
    const QString docs = home.path() + QStringLiteral("/docs-worker");
    const QString file = docs + QStringLiteral("/research_db/big.qrvr");
    makeLarge(file, QStringLiteral("research"), QStringLiteral("ubig"));
    // The hub's settings must be on disk before init, which finds the attached file through them.
    QFile settings(docs + QStringLiteral("/research_db/hub.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral(R"({"attached":["%1"]})").arg(file).toUtf8());
    settings.close();

    ResearchDbHub& hub = ResearchDbHub::instance();
    // The spy has to be in place before init, or the signal of the first rescan would be missing
    // from the count below.
    QSignalSpy spy(&hub, &ResearchDbHub::changed);
    hub.init(docs);
    // Opened, checked and handed to a worker: not part of the hub yet.
    EXPECT_TRUE(hub.openFiles().isEmpty());
    EXPECT_TRUE(hub.termFixesPending());
    // qWaitFor keeps processing events while it waits, so work posted back to this thread can be
    // delivered; a blocking wait would hold it up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.openFiles().size() == 1; }, 60000));
    EXPECT_FALSE(hub.termFixesPending());
    const RdbFile& f = hub.openFiles().at(0);
    EXPECT_TRUE(f.writable);
    EXPECT_EQ(f.handle->scalar(QStringLiteral("SELECT title FROM rs_event")).toString(), QStringLiteral("정신적 여정"));
    // The info held by the hub already shows the marker, so it was read after the migration and
    // not before.
    EXPECT_TRUE(f.info.contains(QStringLiteral("spirit1012")));
    EXPECT_EQ(spy.count(), 2);  // the rescan, then the file joining

    // Done once: the next opening takes it at once.
    hub.rescan();
    EXPECT_EQ(hub.openFiles().size(), 1);
    EXPECT_FALSE(hub.termFixesPending());
}

TEST(TermMigrationWorker, ALargeIndexFileIsAttachedOnceMigrated) {
    test::TempHome home;
    const QString source = home.path() + QStringLiteral("/big.qrvi");
    makeLarge(source, QStringLiteral("index"), QStringLiteral("ix1"));
    IndexDb& index = IndexDb::instance();
    index.init(home.documents());
    // The import reports success although the index is not open yet: true here means accepted, and
    // attaching follows once the worker is done.
    ASSERT_TRUE(index.importFile(source));
    EXPECT_FALSE(index.isOpen());
    EXPECT_TRUE(index.termFixPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return index.isOpen(); }, 60000));
    EXPECT_FALSE(index.termFixPending());
    // The entry's JSON was stored with the old term, so the new one here shows that the index
    // serves the migrated content.
    EXPECT_EQ(index.inventoryJson(), QStringLiteral(R"({"entries":[{"n":"정신성"}]})"));
    EXPECT_TRUE(index.dbInfo().contains(QStringLiteral("spirit1012")));
}

} // namespace
