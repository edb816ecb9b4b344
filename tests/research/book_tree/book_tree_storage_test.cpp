/*
 * Checks where the book tree's text is kept: in the preferences, in the app_lists table of an open
 * workspace, and in a preferences file read by a second process. A test puts a document in one of
 * these places, loads it into the process-wide BookTreeStore or edits it there, then waits for a
 * flush or for the debounced write and compares the two sides. The store, the preferences, the
 * list service and the workspace service are shared by the whole process, so what one step leaves
 * behind is the next step's starting point. The fixtures therefore flush and drain events between
 * tests.
 */
#include "research/book_tree/book_tree_fixture.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "sync/store/sync_store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

QString docWithFolder(const QString& name) {
    Json doc = Json::object();
    // The innermost pairs of a string and a value make nlohmann build an object, and the list
    // around it makes the array, so this gives one folder object inside "folders".
    doc["folders"] = Json::array({{{"id", "f1"}, {"name", name.toStdString()}, {"parent", ""}, {"order", 0}}});
    return JsonText::dump(doc);
}

// Reads the first folder in document order. The marker text keeps an empty tree apart from a
// folder whose name is empty.
QString shownFolder() {
    const QList<BtFolder>& f = BookTreeStore::instance().folders();
    return f.isEmpty() ? QStringLiteral("<none>") : f.first().name;
}

// Creates and opens a workspace in its own directory under the temporary home. The UUID in the
// path keeps two calls with the same title from sharing files, and the returned id lets a test
// switch back later.
QString openWorkspace(const QString& title) {
    auto& ws = DatabaseWorkspaceService::instance();
    ws.initialize();
    const QString dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(dir);
    const auto made = ws.createWorkspace(title, dir, false);
    ws.openWorkspace(made.id());
    return made.id();
}

class BookTreeStorage : public BookTreeTest {
  protected:
    void TearDown() override {
        (void)store().flush();
        // Handling one posted event can post another, hence several rounds. Outside an event loop
        // the plain call leaves deleteLater() requests queued, so the second call asks for that
        // event type by name.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(BookTreeStorage, WithNoWorkspaceBoundThePreferencesCopyIsShown) {
    Preferences::instance().setString(BookTreeStore::storeKey, docWithFolder(QStringLiteral("local")));
    awaitTask(store().load());
    EXPECT_EQ(shownFolder(), "local");
    store().addFolder(QStringLiteral("more"), QString());
    awaitTask(store().flush());
    EXPECT_EQ(Preferences::instance().getString(BookTreeStore::storeKey), store()._encode());
}

// The choice between the two copies is made again on each load: a synced row with text wins, and
// an empty or absent row falls back to the preferences.
TEST_F(BookTreeStorage, TheSyncedCopyWinsWheneverItHoldsText) {
    auto db = openFreshSessionDatabase();
    ListDbSyncService::instance().ensureTableAndReload(*db);
    struct Case {
        const char* name;
        std::optional<QString> synced; // none: no row
        QString shown;
    };
    // The last case follows two that fell back to the preferences, so it also shows that a
    // fallback does not stick once synced text is there again.
    const Case cases[] = {
        {"both copies", docWithFolder(QStringLiteral("synced")), "synced"},
        {"empty synced value", QString(), "local"},
        {"no synced row", std::nullopt, "local"},
        {"synced again", docWithFolder(QStringLiteral("synced 2")), "synced 2"},
    };
    Preferences::instance().setString(BookTreeStore::storeKey, docWithFolder(QStringLiteral("local")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row goes first so that each case starts from none and the insert cannot collide with
        // the key left by the case before. Both statements go straight to the table, past the list
        // service, so load() has to find what the table holds now.
        db->sql().exec(QStringLiteral("DELETE FROM app_lists WHERE k = ?"), {BookTreeStore::storeKey});
        if (c.synced) db->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, ?)"), {BookTreeStore::storeKey, *c.synced});
        awaitTask(store().load());
        EXPECT_EQ(shownFolder(), c.shown);
    }
    // The session database is process-wide state; clearing it lets later tests start with none
    // bound.
    setSessionDatabase(nullptr);
}

TEST_F(BookTreeStorage, AWorkspaceSwitchShowsThatWorkspacesCopyOrElseThePreferences) {
    openWorkspace(QStringLiteral("A"));
    awaitTask(store().load());
    store().addFolder(QStringLiteral("from A"), QString());
    awaitTask(store().flush());
    // Kept to compare the exact text after the switch back, not just the folder name.
    const QString docA = store()._encode();

    QSignalSpy changes(&store(), &BookTreeStore::changed);
    const QString idB = openWorkspace(QStringLiteral("B"));
    // B has no synced copy: the one preferences copy (A's last write) is shown.
    QTRY_VERIFY_WITH_TIMEOUT(ListDbSyncService::instance().get(BookTreeStore::storeKey).value_or(QString()).isEmpty(), 10000);
    EXPECT_EQ(shownFolder(), "from A");
    // This put goes to the list service and not to the tree store, so the tree can change only by
    // following the service's own notice.
    ListDbSyncService::instance().put(BookTreeStore::storeKey, docWithFolder(QStringLiteral("B's own")));
    QTRY_COMPARE_WITH_TIMEOUT(shownFolder(), QStringLiteral("B's own"), 10000);

    const auto& ws = DatabaseWorkspaceService::instance();
    // A's id was not kept when it was opened, so it is looked up by title.
    for (const DatabaseWorkspace& w : ws.workspaces())
        if (w.title() == u"A") DatabaseWorkspaceService::instance().openWorkspace(w.id());
    QTRY_COMPARE_WITH_TIMEOUT(shownFolder(), QStringLiteral("from A"), 10000);
    // The text last loaded is A's document unchanged, so B's edit in between did not leak into A's
    // row.
    EXPECT_EQ(store().lastText(), docA);
    DatabaseWorkspaceService::instance().openWorkspace(idB);
    QTRY_COMPARE_WITH_TIMEOUT(shownFolder(), QStringLiteral("B's own"), 10000);
}

// The other device's workspace writes the document; its change reaches this workspace's database
// through the sync apply, and the list store's counter steps as the sync service steps it.
class RemoteChange : public BookTreeStorage {
  protected:
    // The first folder is flushed before the sync store is installed, so the workspace already has
    // a row for the remote document to replace. The sync store uses the session database's own
    // connection, which makes applied changes land in the tables the list service reads.
    void SetUp() override {
        BookTreeStorage::SetUp();
        openWorkspace(QStringLiteral("here"));
        awaitTask(store().load());
        store().addFolder(QStringLiteral("local"), QString());
        awaitTask(store().flush());
        here = std::make_shared<SyncStore>(sessionDatabase()->connection(), [](const QString&) { return std::nullopt; });
        here->install(QStringLiteral("dHERE"));
        there = makeStoreSide(QStringLiteral("dTHERE"));
    }
    // Writes `name`'s document on the other device, later than anything here, and applies it.
    void arrive(const QString& name) {
        there.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, ?, '') ON CONFLICT(k) DO UPDATE SET v = excluded.v"),
                         {BookTreeStore::storeKey, docWithFolder(name)});
        SyncPageOptions o;
        o.limit = 1000;
        o.exceptOrigin = QStringLiteral("dHERE");
        // Reads the other side's log from its start, leaving out changes that carry this device's
        // own id.
        QList<SyncChange> changes = there.store->changesSince(0, o).changes;
        // Both sides write within moments of each other, so the remote times are raised above the
        // newest local one. With a local maximum of 500, a change at 480 becomes 501 and one at
        // 700 stays. An empty log counts as 0.
        const qint64 latest = sessionDatabase()->sql().scalar(QStringLiteral("SELECT COALESCE(MAX(ts), 0) FROM sync_changes")).toLongLong();
        for (SyncChange& c : changes)
            c.ts = std::max(c.ts, latest + 1);
        const int before = ListDbSyncService::instance().changeCounter();
        const SyncApplyResult applied = here->applyNow(changes);
        ASSERT_TRUE(applied.tables.contains(QStringLiteral("app_lists")));
        ListDbSyncService::instance().syncArrived();
        EXPECT_GT(ListDbSyncService::instance().changeCounter(), before);
    }
    std::shared_ptr<SyncStore> here;
    StoreSide there;
};

TEST_F(RemoteChange, ReloadsTheTree) {
    QSignalSpy changes(&store(), &BookTreeStore::changed);
    arrive(QStringLiteral("remote"));
    EXPECT_EQ(shownFolder(), "remote");
    // One arrival gives one signal, and the store stays unmodified: taking over a stored document
    // is no edit and needs no write back.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(store().dirty());
}

TEST_F(RemoteChange, ALocalChangeInsideTheDebounceWins) {
    store().renameFolder(store().folders().first().id, QStringLiteral("local, renamed"));
    // Makes sure the arrival below falls inside the debounce; with the write already done, the
    // test would check the plain reload instead.
    ASSERT_TRUE(store().writePending());
    // The spy is set up before the arrival so that a write can't slip by uncounted.
    QSignalSpy writes(&store(), &BookTreeStore::written);
    arrive(QStringLiteral("remote"));
    EXPECT_EQ(shownFolder(), "local, renamed") << "nothing stored is applied over an unsaved change";
    ASSERT_TRUE(writes.wait(10000));
    // The local document went over the synced one, and the deferred load applied nothing.
    EXPECT_EQ(ListDbSyncService::instance().get(BookTreeStore::storeKey), store()._encode());
    EXPECT_EQ(shownFolder(), "local, renamed");
    EXPECT_EQ(store().lastText(), store()._encode());
    EXPECT_FALSE(store().dirty());
}

// Does its work only as the child process started by FreshProcessReadsWhatWasWritten. It is a
// plain TEST because the fixture's SetUp would install in-memory preferences, and the file is what
// has to be read here.
TEST(BookTreeFile, ChildReadsThePreferencesFile) {
    const QByteArray file = qgetenv("BT_PREFS_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "run by FreshProcessReadsWhatWasWritten";
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(QString::fromUtf8(file)));
    awaitTask(BookTreeStore::instance().load());
    for (const BtFolder& f : BookTreeStore::instance().folders())
        std::printf("folder=%s\n", f.name.toUtf8().constData());
    for (const BtTag& t : BookTreeStore::instance().tagsOf(QStringLiteral("b1")))
        std::printf("tag=%s:%s\n", t.type.toUtf8().constData(), t.value.toUtf8().constData());
    std::fflush(stdout);
}

TEST_F(BookTreeStorage, FreshProcessReadsWhatWasWritten) {
    const QString file = QDir(TempHome::current()->path()).filePath(QStringLiteral("support/shared_preferences.json"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    awaitTask(store().load());
    // The Korean text has to survive the JSON file, the child's reading of it and the UTF-8 pipe
    // back.
    store().addFolder(QStringLiteral("보관 Kept"), QString());
    store().addTag(QStringLiteral("b1"), QStringLiteral("저자"), QStringLiteral("K"));
    awaitTask(store().flush());
    // The order matters: the store's flush hands the text to the preferences, and this one puts it
    // in the file before the child opens it.
    Preferences::instance().flush();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BT_PREFS_FILE"), file);
    child.setProcessEnvironment(env);
    // Runs this same executable with a filter that names the child test alone, so the child cannot
    // start children of its own.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BookTreeFile.ChildReadsThePreferencesFile")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A skipped child test also exits with 0, so these two lines of output are the proof that the
    // file was read.
    EXPECT_TRUE(out.contains(QStringLiteral("folder=보관 Kept\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tag=저자:K\n"))) << out.toStdString();
}

// What the store writes is plain JSON to other tools, with the unknown keys first.
TEST_F(BookTreeStorage, OutsideToolsReadEveryWrittenDocument) {
    const char* inputs[] = {
        "",
        R"({"z":1,"a":{"deep":[1,2,{"k":null}]},"folders":[{"id":"x\u0000y","name":"탭\t줄\n","parent":"x\u0000y"}],"titles":{"b":{"ko":"\"q\"","en":"\\"}}})",
        R"({"tags":{"b\ud83d\ude00":[{"type":"😀","value":"v"}]},"v":"last"})",
        "{",
    };
    const QString folder = QDir(TempHome::current()->path()).filePath(QStringLiteral("docs"));
    QDir().mkpath(folder);
    int n = 0;
    for (const char* in : inputs) {
        SCOPED_TRACE(in);
        store()._decode(QString::fromUtf8(in));
        // An edit is needed for each input, since flush writes nothing when there is no change.
        store().addFolder(QStringLiteral("new \"one\""), QString());
        awaitTask(store().flush());
        const QString text = *Preferences::instance().getString(BookTreeStore::storeKey);
        const QString path = folder + QStringLiteral("/doc%1.json").arg(n++);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();

        QProcess jq;
        // With -e, jq's exit code follows its last result, so a document that parses but is no
        // object fails as well.
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type == \"object\""), path});
        ASSERT_TRUE(jq.waitForFinished(60000));
        EXPECT_EQ(jq.exitCode(), 0) << QString::fromUtf8(jq.readAllStandardError()).toStdString();

        QProcess py;
        // The hook keeps each object as a list of pairs, so the printed keys show the written
        // order and any repeats; a plain dict would merge repeated keys.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys\n"
                                 "pairs=json.load(open(sys.argv[1],encoding='utf-8'),object_pairs_hook=lambda p:p)\n"
                                 "print(','.join(k for k,_ in pairs))"),
                  path});
        ASSERT_TRUE(py.waitForFinished(60000));
        const QString keys = QString::fromUtf8(py.readAllStandardOutput()).trimmed();
        QStringList want;
        // For the input with "z" and "a" the wanted line is
        // z,a,folders,placement,tags,tagTypes,titles. The broken input has no unknown keys and
        // gives the five fixed ones.
        for (auto it = store().extra().begin(); it != store().extra().end(); ++it)
            want.append(JsonText::qstr(it.key()));
        want << "folders" << "placement" << "tags" << "tagTypes" << "titles";
        EXPECT_EQ(keys, want.join(u',')) << QString::fromUtf8(py.readAllStandardError()).toStdString();
    }
}

} // namespace
} // namespace zelvora::test
