/*
 * Switches the session between workspaces on disk and checks what remains after a success, a
 * failure or an overlapping request. A test creates its workspaces closed, opens one, and compares
 * the session database, the active id, the open list and the busy notices. Services and
 * repositories are reached as shared instances, so rows changed by SQL show up in them only after
 * a reload or a reopen. Failure tests spoil the target first, then expect the earlier session to
 * be open and still bound.
 */
#include "workspace_fixture.h"

#include "repositories/library_tree_repository.h"
#include "services/settings/app_settings.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/sync/adapters/trans_log_db_service.h"
#include "services/sync/adapters/work_log_db_service.h"

#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class Switch : public WorkspaceFixture {
  protected:
    // One string gives both the name and the folder, so names must differ within a test. The
    // workspace is created but not opened, which lets a test spoil its file before the first open.
    DatabaseWorkspace make(const char* name) {
        return service().createWorkspace(QString::fromLatin1(name), makeDir(QString::fromLatin1(name)),
                                         false);
    }
    // Looked up on each call, so it follows the switch. A test that needs the previous database
    // keeps the pointer from sessionDatabase() instead.
    static Database& session() { return database().sql(); }
    // A result that is not a number also converts to 0, so an expected 0 proves something only
    // when the query itself is right.
    static qint64 count(const QString& sql) { return session().scalar(sql).toLongLong(); }
};

TEST_F(Switch, OpenMakesSessionDatabaseAndEveryBoundTable) {
    service().initialize();
    const DatabaseWorkspace ws = make("alpha");
    // Watching starts after the workspace is created, so only notices of the switch itself are
    // counted.
    QSignalSpy spy(&service(), &DatabaseWorkspaceService::changed);
    service().openWorkspace(ws.id());

    EXPECT_EQ(spy.count(), 2); // busy, then done
    EXPECT_FALSE(service().busy());
    EXPECT_EQ(service().activeWorkspaceId(), ws.id());
    ASSERT_EQ(service().openWorkspaces().size(), 1);
    EXPECT_EQ(sessionDatabase()->path(), ws.databaseFilePath());
    EXPECT_EQ(session().userVersion(), AppDatabase::schemaVersion);
    for (const char* table : {"books", "paragraphs", "library_nodes", "library_files", "library_book_links",
                              "library_meta", "work_log", "app_lists", "memo_strip", "trans_book_log",
                              "para_extras", "quote_master", "crossref_snapshot"})
        EXPECT_TRUE(session().tableExists(QString::fromLatin1(table))) << table;
    // A newly made workspace already holds eight tree nodes before a test adds its own.
    EXPECT_EQ(LibraryTreeRepository::instance().nodes().size(), 8);
    EXPECT_EQ(service().ensureActiveStorageDirectory(QStringLiteral("libraryFiles")),
              joinWorkspacePath(ws.rootPath(), QStringLiteral("libraryFiles")));
    EXPECT_TRUE(QFileInfo(joinWorkspacePath(ws.rootPath(), QStringLiteral("libraryFiles"))).isDir());
}

TEST_F(Switch, SecondSwitchClosesPreviousDatabaseAndOrdersOpenList) {
    const DatabaseWorkspace a = make("a");
    const DatabaseWorkspace b = make("b");
    service().openWorkspace(a.id());
    // Kept so that the old database can still be questioned after the switch has replaced it.
    const auto first = sessionDatabase();
    service().openWorkspace(b.id());
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(sessionDatabase()->isClosed());
    EXPECT_THROW(first->sql().exec(QStringLiteral("SELECT 1")), DatabaseClosedError);

    // Both workspaces are open here. Activating a puts it last, so the list reads b, a and the
    // active workspace is at the end.
    service().activateWorkspace(a.id());
    QStringList order;
    for (const auto& ws : service().openWorkspaces())
        order.append(ws.id());
    EXPECT_EQ(order, (QStringList{b.id(), a.id()}));
    EXPECT_EQ(sessionDatabase()->path(), a.databaseFilePath());

    // Activating the active workspace does nothing at all; opening it again reopens its file.
    const auto current = sessionDatabase();
    QSignalSpy spy(&service(), &DatabaseWorkspaceService::changed);
    service().activateWorkspace(a.id());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(sessionDatabase(), current);
    service().openWorkspace(a.id());
    // A new object for the same path shows that reopening is a full switch. Later tests rely on
    // this to rerun the loading steps on one workspace.
    EXPECT_NE(sessionDatabase(), current);
    EXPECT_TRUE(current->isClosed());
}

TEST_F(Switch, UnknownIdFailsWithoutBusyOrNotification) {
    QSignalSpy spy(&service(), &DatabaseWorkspaceService::changed);
    // The id is looked up before the service turns busy, so a wrong id gives an error and no
    // notice.
    EXPECT_EQ(stateErrorOf([] { service().openWorkspace(QStringLiteral("nope")); }),
              text("svcDbInfoNotFound"));
    EXPECT_EQ(stateErrorOf([] { service().activateWorkspace(QStringLiteral("nope")); }),
              text("svcDbInfoNotFound"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(service().busy());
    // Nothing has been opened in this test, so there is no workspace root to make the folder
    // under.
    EXPECT_EQ(stateErrorOf([] { service().ensureActiveStorageDirectory(QStringLiteral("x")); }),
              text("svcNoOpenDb"));
}

// One way to make a workspace impossible to open. The label becomes part of the test name, so it
// may hold only letters, digits and underscores.
struct BrokenFile {
    const char* label;
    // Runs after the workspace is created and before its first open. The path must still be free
    // then, or the directory case could not make a folder there. A failed ASSERT inside leaves
    // only this function, not the test that called it.
    std::function<void(const QString& dbFile)> spoil;
};

// GoogleTest finds this by argument type and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const BrokenFile& c, std::ostream* os) {
    *os << c.label;
}

class FailedSwitch : public Switch, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(FailedSwitch, LeavesOldWorkspaceActiveOpenAndSession) {
    const DatabaseWorkspace good = make("good");
    const DatabaseWorkspace bad = make("bad");
    GetParam().spoil(bad.databaseFilePath());
    service().openWorkspace(good.id());
    // The marker row goes in behind the repository's back, so the reload below is needed to have
    // it in the tree as well as in the database.
    session().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES "
                                  "('mine', 'root', 'M', 'M')"));
    LibraryTreeRepository::instance().reload();
    const auto before = sessionDatabase();

    QSignalSpy spy(&service(), &DatabaseWorkspaceService::changed);
    EXPECT_ANY_THROW(service().openWorkspace(bad.id()));
    // A failed switch sends the same pair of notices as a good one, so listeners waiting for the
    // end of busy are released.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(service().busy());
    EXPECT_EQ(service().activeWorkspaceId(), good.id());
    EXPECT_EQ(sessionDatabase(), before);
    EXPECT_FALSE(before->isClosed());
    // The marker is checked twice: here in the session database, and next in the tree held in
    // memory, which a half-finished switch could have replaced.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_nodes WHERE id = 'mine'")), 1);
    EXPECT_TRUE(LibraryTreeRepository::instance().nodeById(QStringLiteral("mine")).has_value());
    QStringList order;
    for (const auto& ws : service().openWorkspaces())
        order.append(ws.id());
    EXPECT_EQ(order, QStringList{good.id()});

    // The next switch works as usual.
    const DatabaseWorkspace other = make("other");
    service().openWorkspace(other.id());
    EXPECT_EQ(service().activeWorkspaceId(), other.id());
    // The old database is closed only now, by the first switch that succeeds.
    EXPECT_TRUE(before->isClosed());
}

// The three cases stop at different depths: bytes that are no database, a path that is no file,
// and a valid database whose contents cannot be loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSwitch,
    ::testing::Values(BrokenFile{"not_sqlite",
                                 [](const QString& f) {
                                     // The file object closes when the function ends, so the bytes
                                     // are on disk before the workspace is opened.
                                     QFile file(f);
                                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                     file.write(QByteArray(4096, 'x'));
                                 }},
                      BrokenFile{"directory", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); }},
                      BrokenFile{"unreadable_tree_row",
                                 [](const QString& f) {
                                     // A library row without an id cannot be read into the tree.
                                     auto db = Database::openFile(f);
                                     // The table is made by hand with a nullable id. SQLite
                                     // accepts NULL in a primary key that is not INTEGER unless
                                     // NOT NULL is given, so the insert below succeeds.
                                     db->exec(QStringLiteral(
                                         "CREATE TABLE library_nodes (id TEXT PRIMARY KEY, "
                                         "parent_id TEXT, title_ko TEXT NOT NULL, title_en TEXT "
                                         "NOT NULL)"));
                                     db->exec(QStringLiteral(
                                         "INSERT INTO library_nodes VALUES (NULL, 'root', 'x', 'x')"));
                                     // Closed here so that the later open meets no second
                                     // connection to the file.
                                     db->close();
                                 }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Switch, FailedFirstSwitchKeepsThePlaceholder) {
    service().initialize();
    // With no workspace open, initialize() still provides a session database. A failed first
    // switch has to fall back to this one.
    const auto placeholder = sessionDatabase();
    const DatabaseWorkspace bad = make("bad");
    writeFile(bad.databaseFilePath(), QByteArray(2048, '\x7f'));
    EXPECT_ANY_THROW(service().openWorkspace(bad.id()));
    EXPECT_EQ(sessionDatabase(), placeholder);
    EXPECT_FALSE(placeholder->isClosed());
    EXPECT_FALSE(service().activeWorkspaceId().has_value());
    // The refused file keeps its bytes: a failed open neither repairs nor replaces it.
    EXPECT_EQ(readFile(bad.databaseFilePath()), QByteArray(2048, '\x7f'));
}

TEST_F(Switch, FolderThatCannotBeMadeFailsBeforeAnythingCloses) {
    const DatabaseWorkspace good = make("good");
    const DatabaseWorkspace bad = make("bad");
    service().openWorkspace(good.id());
    const auto before = sessionDatabase();
    // The folder has to go first, because a file cannot be written where a directory stands. With
    // a plain file in its place, the folder cannot be made again, while the database path is left
    // alone.
    ASSERT_TRUE(QDir(bad.pdfsFolderPath()).removeRecursively());
    writeFile(bad.pdfsFolderPath(), "a file where the folder goes");
    EXPECT_ANY_THROW(service().openWorkspace(bad.id()));
    EXPECT_EQ(sessionDatabase(), before);
    EXPECT_FALSE(before->isClosed());
    EXPECT_FALSE(service().busy());
}

TEST_F(Switch, OverlappingOpensKeepBusyUntilTheLastEnds) {
    const DatabaseWorkspace a = make("a");
    const DatabaseWorkspace b = make("b");
    QList<bool> busyAtEachNotice;
    bool nested = false;
    // The slot runs inside the notice, so b is opened while the call for a is still on the stack.
    // The flag is set before that call, because b's own notices enter this slot again and would
    // otherwise open b without end.
    QObject::connect(&service(), &DatabaseWorkspaceService::changed, [&] {
        busyAtEachNotice.append(service().busy());
        if (!nested) {
            nested = true;
            service().openWorkspace(b.id());
        }
    });
    service().openWorkspace(a.id());
    // a marks busy, b marks busy and finishes, a finishes: busy lasts until the second end.
    EXPECT_EQ(busyAtEachNotice, (QList<bool>{true, true, true, false}));
    EXPECT_FALSE(service().busy());
}

TEST_F(Switch, OpenRequestedWhileSwitchRunsRunsAfterIt) {
    const DatabaseWorkspace a = make("a");
    const DatabaseWorkspace b = make("b");
    bool requested = false;
    std::optional<QString> activeRightAfterRequest;
    QObject::connect(&service(), &DatabaseWorkspaceService::changed, [&] {
        // Waits for the notice at which a is already active, unlike the test above, which asks at
        // the first notice. The flag makes sure b is requested once.
        if (!requested && service().activeWorkspaceId() == a.id()) {
            requested = true;
            service().openWorkspace(b.id());
            activeRightAfterRequest = service().activeWorkspaceId();
        }
    });
    service().openWorkspace(a.id());
    // The inner call returned with a still active, so it was queued and not run on the spot. The
    // outer call then carries it out before returning, which is why b is active right below.
    EXPECT_EQ(activeRightAfterRequest, a.id());
    EXPECT_EQ(service().activeWorkspaceId(), b.id());
    EXPECT_EQ(sessionDatabase()->path(), b.databaseFilePath());
    EXPECT_FALSE(service().busy());
}

TEST_F(Switch, MemoListsComeFromTheSyncedListsOfTheNewWorkspace) {
    const DatabaseWorkspace a = make("a");
    service().openWorkspace(a.id());
    const QString key = QStringLiteral("memo_") + MemoStripService::findReplace().storageName();
    // The key is spelled out because stored lists are found by it; under another name, lists
    // already saved would no longer be read.
    EXPECT_EQ(key, QStringLiteral("memo_sv546_memo_strip_findreplace_v1"));
    ListDbSyncService::instance().put(key, QStringLiteral(R"([{"t":"보다→바라보다"}])"));
    const auto has = [] {
        for (const MemoStrip& m : MemoStripService::findReplace().items())
            if (m.text == QStringLiteral("보다→바라보다")) return true;
        return false;
    };
    // The strip does not follow the list service by itself. Without this check the last one could
    // pass with no reload at all.
    ASSERT_FALSE(has());
    service().openWorkspace(a.id());
    EXPECT_TRUE(has());
}

TEST_F(Switch, TreeLoopIsRepairedAtSwitchAndLogged) {
    const DatabaseWorkspace a = make("a");
    service().openWorkspace(a.id());
    // x and y are each other's parent, so neither can be reached from the root.
    session().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES "
                                  "('x', 'y', 'X', 'X'), ('y', 'x', 'Y', 'Y')"));
    service().openWorkspace(a.id());
    // Both nodes move to the root, not just one of them to break the loop, and the log entry below
    // therefore counts 2.
    EXPECT_EQ(LibraryTreeRepository::instance().nodeById(QStringLiteral("x"))->parentId,
              QStringLiteral("root"));
    EXPECT_EQ(LibraryTreeRepository::instance().nodeById(QStringLiteral("y"))->parentId,
              QStringLiteral("root"));
    bool logged = false;
    for (const QVariantMap& e : WorkLogDbService::instance().entries())
        logged = logged ||
                 e.value(QStringLiteral("detail")).toString() == QStringLiteral("노드 2개 루트로 재부착");
    EXPECT_TRUE(logged);
}

TEST_F(Switch, LegacyTranslationLogIsClearedOnlyAfterHandOver) {
    const DatabaseWorkspace a = make("a");
    service().openWorkspace(a.id());
    // Every insert into the log table fails in this workspace.
    session().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON trans_book_log BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END"));
    const QString legacy = QStringLiteral(R"([{"id":7,"t":"Book","d":"2024-01-02T03:04:05.000","ch":3}])");
    Preferences::instance().setString(QStringLiteral("transBookLog"), legacy);
    // The preference is written directly, so the settings must load again before they hold the
    // entry.
    appSettings().load();
    ASSERT_EQ(appSettings().legacyTransLog().size(), 1);

    // The refused insert does not make the switch fail. The entry stays in memory and in the
    // preferences, so a later open can try again.
    service().openWorkspace(a.id());
    EXPECT_EQ(appSettings().legacyTransLog().size(), 1);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("transBookLog")), legacy);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM trans_book_log")), 0);

    session().exec(QStringLiteral("DROP TRIGGER refuse"));
    // With the trigger gone, reopening repeats the hand-over: row 7 arrives and the old list is
    // emptied.
    service().openWorkspace(a.id());
    EXPECT_TRUE(appSettings().legacyTransLog().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM trans_book_log WHERE id = 7")), 1);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(Switch, LateFailureBindsServicesBackToTheOldDatabase) {
    const DatabaseWorkspace good = make("good");
    const DatabaseWorkspace bad = make("bad");
    // This first open creates the tables that the trigger needs. The trigger is stored in the
    // database file, so it is still there at the next open.
    service().openWorkspace(bad.id());
    // In this file the translation-log hand-over leaves a library row the tree cannot read, so the
    // switch fails only at its last step, after every service was bound to it.
    session().exec(QStringLiteral(
        "CREATE TRIGGER spoil AFTER INSERT ON trans_book_log BEGIN INSERT INTO "
        "library_nodes (id, parent_id, title_ko, title_en) VALUES (NULL, 'root', 'x', 'x'); END"));
    service().openWorkspace(good.id());
    const auto before = sessionDatabase();
    // Set only after both workspaces have been opened; otherwise an earlier switch would hand the
    // entry over and the trigger would not fire at the right time.
    Preferences::instance().setString(QStringLiteral("transBookLog"),
                                      QStringLiteral(R"([{"id":1,"t":"B","d":"x"}])"));
    appSettings().load();

    EXPECT_ANY_THROW(service().openWorkspace(bad.id()));
    EXPECT_EQ(service().activeWorkspaceId(), good.id());
    EXPECT_EQ(sessionDatabase(), before);
    EXPECT_FALSE(before->isClosed());
    EXPECT_EQ(LibraryTreeRepository::instance().nodes().size(), 8);
    // Written through the service and counted through the session: the row is found only if both
    // use the same database again.
    WorkLogDbService::instance().add(QStringLiteral("after the failed switch"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM work_log WHERE detail = 'after the failed switch'")),
              1);
}

} // namespace
} // namespace zelvora::test
