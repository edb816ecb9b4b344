/*
 * Checks the sync features that work without a peer by writing rows straight into the database, as
 * another device's push would leave them, and then calling afterApplied, the table set-up or a
 * single job. Results are read where the user would meet them: the library tree, the glossary
 * settings and the writings folder. Much of the work runs on after the call returns, so tests wait
 * for a signal or poll for the outcome. Several of them repeat the call to show that a second run
 * changes nothing.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/sync_trace.h"
#include "services/writing/my_writings_service.h"
#include "support/qstring_print.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// A set-up service with a running node on a fresh workspace; no peers.
class Features : public SyncFixture {
  protected:
    void SetUp() override {
        SyncFixture::SetUp();
        storeKey();
        start();
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    }
    // The glossary switch is turned off while the fixture's service is still set up, so that the
    // next test does not begin with it on.
    void TearDown() override {
        service().setGlossarySyncOn(false);
        SyncFixture::TearDown();
    }
    // A missing value also reads as 0, because an invalid QVariant converts to that.
    int count(const QString& query, const QVariantList& args = {}) { return sql().scalar(query, args).toInt(); }
    // A glossary line as another device's push leaves it.
    void glossaryRow(const QString& gname, const QString& key, const QString& line, const QString& dev = QStringLiteral("dev-b")) {
        // The id joins group and key with the control character U+001F and leaves the device out.
        // Writing the same key again for another device therefore yields the same id and replaces
        // the row.
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_glossary (id, gname, k, line, dev, author, author_name, edited_at) "
                                  "VALUES (?, ?, ?, ?, ?, 'bo', 'Bo', '2026-03-01T00:00:00Z')"),
                   {gname + QChar(31) + key, gname, key, line, dev});
    }
};

TEST_F(Features, AnotherDevicesFolderRowsReachTheLibraryWhenTheyArrive) {
    // A top-level folder: it has no parent and is its own root.
    sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, ord, deleted, updated_at) "
                              "VALUES ('fshared', '', 'fshared', '나눔', 'Shared', 0, 0, '2026-01-01T00:00:00Z')"));
    // Both spies are connected before the apply, because the pass reports through signals after
    // the call has returned.
    QSignalSpy jobs(&service(), &SyncService::kqzJobDone);
    QSignalSpy library(&service(), &SyncService::librarySyncSignalChanged);
    service().afterApplied({QStringLiteral("kqz_folders")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.isEmpty(); }, 10000));
    EXPECT_EQ(jobs.first().at(0).toString(), QStringLiteral("reconcile"));
    // The job's second argument is the number of changes, one for the single new folder.
    EXPECT_EQ(jobs.first().at(1).toInt(), 1);
    EXPECT_EQ(library.count(), 1);
    // The tree's node id is the folder's uid with "kqz-" in front, so "fshared" is found as
    // "kqz-fshared".
    const std::optional<LibraryNode> node = LibraryTreeRepository::instance().nodeById(QStringLiteral("kqz-fshared"));
    ASSERT_TRUE(node) << "the library tree was reloaded";
    EXPECT_EQ(node->titleEn, QStringLiteral("Shared"));
    EXPECT_EQ(node->titleKo, u("나눔"));

    // The same rows again change nothing: no reload signal.
    EXPECT_EQ(awaitTask(service().kqzReconcile()), 0);
    EXPECT_EQ(library.count(), 1);
}

// A failed pass returns 0, just like a pass with nothing to do. The trace line tells the two
// apart, and the busy flag must be clear again or later jobs would find the service occupied.
TEST_F(Features, ABrokenLibraryRowEndsThePassWithATraceLineAndReleasesTheJob) {
    sql().exec(QStringLiteral("DROP TABLE kqz_folders"));
    // The table exists but lacks the columns a folder row needs, so the pass fails while reading
    // or writing it.
    sql().exec(QStringLiteral("CREATE TABLE kqz_folders (uid TEXT)"));
    const QString tracePath = QDir(TempHome::current()->path()).filePath(QStringLiteral("trace.log"));
    service().trace().filePath = [tracePath] { return tracePath; };
    QSignalSpy library(&service(), &SyncService::librarySyncSignalChanged);
    EXPECT_EQ(awaitTask(service().kqzReconcile()), 0);
    // The trace belongs to the service, not to this test, so its path goes back to the default
    // before an assertion can end the test early.
    service().trace().filePath = [] { return SyncTrace::defaultPath(); };
    EXPECT_FALSE(service().kqzBusy());
    EXPECT_EQ(library.count(), 0);
    QFile trace(tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("KQZERR"));
}

// The off case runs first. Its row stays in the table, but the setting is reset to one line at the
// start of each turn, so both turns begin from the same text.
TEST_F(Features, GlossaryLinesOfAnotherDeviceReachTheSettingsOnlyWithTheSyncOn) {
    for (const bool on : {false, true}) {
        service().setGlossarySyncOn(on);
        appSettings().setTavirGlossaryFor(QStringLiteral("ko"), u("Tavir = 타비르"));
        glossaryRow(QStringLiteral("tavir:ko"), QStringLiteral("solvard"), u("Solvard = 솔바르"));
        service().afterApplied({QStringLiteral("kqz_glossary")});
        const auto arrived = [] { return appSettings().tavirGlossaryFor(QStringLiteral("ko")).contains(u("Solvard = 솔바르")); };
        if (on) {
            EXPECT_TRUE(QTest::qWaitFor(arrived, 15000));
            // This device's own line is kept and the arriving one is added below it.
            EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("ko")), u("Tavir = 타비르\nSolvard = 솔바르"));
        } else {
            // No signal says that nothing will be applied, so the test gives it a short time to
            // happen and then looks.
            QTest::qWait(100);
            EXPECT_FALSE(arrived()) << "sync off: nothing applied";
        }
    }
}

// The key is the left side of the line in lower case, so "Holy Word = 성언" is stored under "holy
// word", while the line itself keeps its capitals.
TEST_F(Features, ALocalGlossaryEditIsSentAfterAPause) {
    service().setGlossarySyncOn(true);
    // The row is looked up by this device's own id. It must not be empty, or the query would look
    // for rows without a device.
    const QString own = KqzBridge::meta(*db, QStringLiteral("dev")).value_or(QString());
    ASSERT_FALSE(own.isEmpty());
    appSettings().setTavirGlossaryFor(QStringLiteral("ko"), u("Holy Word = 성언"));
    const QString query = QStringLiteral("SELECT COUNT(*) FROM kqz_glossary WHERE k = 'holy word' AND dev = ?");
    EXPECT_EQ(count(query, {own}), 0) << "edits wait for the pause";
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(query, {own}) == 1; }, 15000));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT line FROM kqz_glossary WHERE k = 'holy word'")).toString(), u("Holy Word = 성언"));
}

// Each turn writes one glossary row and one lexicon row and then runs the table set-up. With the
// sync on both remain; with it off both go, together with their journal entries.
TEST_F(Features, WithTheSyncOffTheTableSetUpDropsSyncedGlossaryAndLexiconRows) {
    for (const bool on : {true, false}) {
        service().setGlossarySyncOn(on);
        glossaryRow(QStringLiteral("tavir:ko"), QStringLiteral("k1"), QStringLiteral("K1 = 1"));
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO lx_sync_rows (id, glossary, term, value, dev) VALUES ('lx1', 'g', 't', 'v', 'dev-b')"));
        // Proves that the journal held entries for these rows beforehand. Without this the later
        // check for 0 would also pass if nothing had ever been recorded.
        ASSERT_GE(count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl IN ('kqz_glossary', 'lx_sync_rows')")), 2)
            << "the journal records both";
        awaitTask(service().ensureAllTables(), 30000);
        const int kept = on ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_glossary WHERE dev = 'dev-b'")), kept) << on;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM lx_sync_rows")), kept) << on;
        if (!on) {
            // The clean-up's own deletes must not be journalled either, since they would be
            // counted here as changes.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl IN ('kqz_glossary', 'lx_sync_rows')")), 0);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_applying")), 0) << "the journal listens again";
    }
}

TEST_F(Features, PhoneGlossaryRowsArePurgedOnceAndTheInboxIsDesignatedOnce) {
    // The platform in the member row is what marks this device as a phone. "dev-b" has no such
    // row, so its glossary line survives the purge.
    sql().exec(QStringLiteral("INSERT OR REPLACE INTO sync_members (device_id, name, platform, status) VALUES ('dev-phone', 'P', 'iOS', 'ok')"));
    glossaryRow(QStringLiteral("tavir:ko"), QStringLiteral("p"), QStringLiteral("P = 1"), QStringLiteral("dev-phone"));
    glossaryRow(QStringLiteral("tavir:ko"), QStringLiteral("d"), QStringLiteral("D = 1"), QStringLiteral("dev-b"));
    service().setGlossarySyncOn(true);
    // This entry marks the purge as done. It is emptied because the set-up may already have run
    // when the service started; the next set-up then purges again and writes "1".
    KqzBridge::setMeta(*db, QStringLiteral("glm02"), QString());
    awaitTask(service().ensureAllTables(), 30000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_glossary WHERE dev = 'dev-phone'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_glossary WHERE dev = 'dev-b'")), 1);
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("glm02")), std::optional<QString>(QStringLiteral("1")));
    // Once: a later phone row stays.
    glossaryRow(QStringLiteral("tavir:ko"), QStringLiteral("p2"), QStringLiteral("P2 = 1"), QStringLiteral("dev-phone"));
    awaitTask(service().ensureAllTables(), 30000);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_glossary WHERE dev = 'dev-phone'")), 1);

    EXPECT_TRUE(KqzBridge::isSyncFolder(*db, QStringLiteral("library-inbox")));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("inbox_auto")), std::optional<QString>(QStringLiteral("1")));
    // The "inbox_auto" entry stays behind when the folder is taken out, which is how the next
    // set-up knows not to add it again.
    KqzBridge::undesignateFolder(*db, QStringLiteral("library-inbox"));
    awaitTask(service().ensureAllTables(), 30000);
    EXPECT_FALSE(KqzBridge::isSyncFolder(*db, QStringLiteral("library-inbox"))) << "taken out by the user: stays out";
}

// The row id is "mw:" followed by the file's name in the folder, so "mw:Plan.qdelta" becomes
// Plan.qdelta and note.txt becomes "mw:note.txt".
TEST_F(Features, WritingsTravelBetweenRowsAndTheFolder) {
    const QString root = MyWritingsService::root();
    sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES "
                              "('mw:Plan.qdelta', 'writing', 'Plan', '[{\"insert\":\"plan\\n\"}]', '', '2026-01-01T00:00:00')"));
    const int calendar = service().calendarSyncSignal();
    service().afterApplied({QStringLiteral("agenda_docs")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(root + QStringLiteral("/Plan.qdelta")); }, 10000))
        << "a writing that arrived becomes a file";
    EXPECT_EQ(service().calendarSyncSignal(), calendar + 1);
    // Lets the pass that wrote the file come to its end before another one is asked for.
    QTest::qWait(50);
    EXPECT_EQ(awaitTask(service().mwSync()), std::make_pair(0, 0)) << "nothing changed in the folder";

    QFile file(root + QStringLiteral("/note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing writes out the buffered text, so the pass below finds the finished file.
    file.close();
    // The first number counts rows written from the folder, the second files written from rows.
    const auto [rows, files] = awaitTask(service().mwSync());
    EXPECT_GE(rows, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM agenda_docs WHERE id = 'mw:note.txt'")), 1);
    EXPECT_EQ(awaitTask(service().mwSync()), std::make_pair(0, 0));
}

TEST_F(Features, AReceivedSharesPlaceIsStored) {
    service().xidSetPlace(QStringLiteral("share-1"), QStringLiteral("library-inbox"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT node FROM kqz_place WHERE uid = 'share-1'")).toString(), QStringLiteral("library-inbox"));
}

} // namespace
} // namespace zelvora::test
