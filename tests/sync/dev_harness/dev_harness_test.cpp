/*
 * Drives the development harness from outside, through the files it shares with its caller: a JSON
 * command goes into a private folder, one poll runs it, and the state file it leaves is read back.
 * The fixture gives each test its own workspace, session database and harness folder, and its
 * run() does write, poll and read in that order. What an operation did is then checked twice, in
 * the harness's log and extra results and in the database itself. Snapshot, addressing and gzip
 * tests call the harness's static functions directly. Storage helpers in the middle insert rows by
 * hand, so that broken trees can be set up too.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/packages/library_feed.h"
#include "services/sync/sync_service.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/dev_harness/dev_harness.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>
#include <array>
#include <set>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = DevHarness::Json;

// Fixture for the tests that need a workspace. The log, the database and the recorded callbacks
// all belong to one test, since gtest builds a new fixture object for each.
class DevHarnessTest : public ::testing::Test {
  protected:
    // The order matters: in-memory preferences are in place before settings load, and the session
    // database is taken only once a workspace is open, because the repositories and the bridge
    // work on that database.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        // A registered workspace: package imports open one of their own when none is active.
        const QString folder = QDir(TempHome::current()->path()).filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // A failed ASSERT in SetUp returns from SetUp, and gtest then skips the test body, so no
        // test runs on half a fixture.
        ASSERT_TRUE(QDir().mkpath(folder));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("main"), folder, false).id());
        db = sessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        KqzBridge::install(*db);
        dir = QDir(TempHome::current()->path()).filePath(QStringLiteral("harness-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(dir));
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        // The folder has to be private and named in the environment before install() looks for it.
        // With mode 0755 install() returns false, as FolderThatIsNotPrivateIsRefused checks.
        qputenv(DevHarness::kFolderVariable, QFile::encodeName(dir));
        ASSERT_TRUE(DevHarness::install());
    }
    // Environment and session database are global to the process, so both are cleared here or the
    // next test would start with this one's. The db member still holds its reference until the
    // fixture object is destroyed.
    void TearDown() override {
        qunsetenv(DevHarness::kFolderVariable);
        setSessionDatabase(nullptr);
    }

    // Wraps the operations in an envelope the harness accepts. The id is fixed at 7, which
    // TwoOpsWriteProgressTwice expects to find again in the progress file.
    Json command(Json ops) const {
        return Json{{"magic", DevHarness::kMagic.toStdString()}, {"token", DevHarness::token().toStdString()}, {"id", 7}, {"ops", ops}};
    }
    // Takes raw bytes, so that input that is not JSON can be written as well. The file closes when
    // the function returns, which flushes it before any poll reads it.
    void writeCommand(const QByteArray& bytes) const {
        QFile file(DevHarness::commandPath(dir));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Runs one poll over the command; the state file, or null when none was written.
    Json run(const QByteArray& bytes) {
        writeCommand(bytes);
        // Stands in for the real designation: it notes "folderId|title" and gives back no value,
        // which the harness still logs as success. The lambda is a coroutine whose captures live
        // in this object, so the object has to outlive the poll.
        DevHarness::Designate designate = [this](QString folderId, QString title) -> QCoro::Task<std::optional<QString>> {
            designated.append(folderId + QLatin1Char('|') + title);
            co_return std::nullopt;
        };
        // Reads the progress file at the moment of each call, because a later write replaces what
        // is there. A call made while the file is absent adds nothing, so the list's size counts
        // the progress states seen.
        DevHarness::Bump bump = [this] {
            QFile progress(DevHarness::progressPath(dir));
            if (progress.open(QIODevice::ReadOnly)) progressSeen.push_back(Json::parse(progress.readAll().toStdString()));
        };
        // The poll is awaited to its end before the state is read; an exception thrown inside it
        // reaches the test instead of a state.
        awaitTask(DevHarness::poll(designate, bump, {}), 30000);
        return readState();
    }
    // Expects a list of operations, not a single one. Callers build it with Json::array, since a
    // bare brace list of string pairs would turn into an object.
    Json run(const Json& ops) { return run(QByteArray::fromStdString(command(ops).dump())); }
    // Gives JSON null when there is no state file. The fixture does not remove an earlier one, so
    // null shows a refusal as long as no earlier command in the same test wrote a state.
    Json readState() const {
        QFile file(DevHarness::statePath(dir));
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        return Json::parse(file.readAll().toStdString());
    }
    // Reads the first column of the first row, so the query has to return a row. A plain COUNT(*)
    // does so even on an empty table.
    static qint64 count(const QString& sql) {
        return database().sql().query(sql).first().first().toLongLong();
    }
    // Stores paragraphs whose number, position and text agree: with paragraphs = 3 the second has
    // number "2", order_index 2 and body "문단 2". Tests rely on this to tell which paragraph was
    // picked.
    static qint64 addBook(const QString& title, int paragraphs) {
        // The random code keeps books apart, so a test can add two with the same title.
        const qint64 id = ScriptureRepository::instance().addBook(QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(12),
                                                                  QStringLiteral("user-tree"), title, title);
        for (int i = 1; i <= paragraphs; ++i)
            database().sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, order_index) VALUES (?, ?, ?, ?)"),
                                  {id, QString::number(i), QStringLiteral("문단 ") + QString::number(i), i});
        return id;
    }

    // Shared with the session; direct calls such as snapshot(*db) use this, while count() goes
    // through database().
    std::shared_ptr<AppDatabase> db;
    QString dir;
    // One "folderId|title" entry per designation, in call order.
    QStringList designated;
    // Grows over all run() calls of a test, so a test that checks its size should run one command
    // only.
    std::vector<Json> progressSeen;
};

// Reduces the log to (operation, error) pairs. A missing error becomes "", which stands for
// success, and an operation that is not a string becomes "" too. Entries must carry an "op"
// member, if only null, because indexing a const JSON object needs the key to exist.
std::vector<std::pair<std::string, std::string>> logOf(const Json& state) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json& e : state["log"]) out.emplace_back(e["op"].is_string() ? e["op"].get<std::string>() : "", e.value("err", ""));
    return out;
}

// A refusal has to leave no trace except that the command file is gone. Deleting it means that the
// same bad command is not met again at the next poll.
TEST_F(DevHarnessTest, RefusedCommandsAreDeletedAndWriteNothing) {
    const std::string token = DevHarness::token().toStdString();
    const std::string magic = DevHarness::kMagic.toStdString();
    const Json ops = Json::array({Json{{"op", "addFolder"}, {"path", "X"}}});
    // Several cases are nearly right, to pin down what is compared: "wrong token" is the right
    // token with a "0" added, so a matching start is not enough, and "not an object" is an array
    // holding both right values.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no magic", QByteArray::fromStdString(Json{{"token", token}, {"ops", ops}}.dump())},
        {"other magic", QByteArray::fromStdString(Json{{"magic", "QRV-DEV-HARNESS-v2"}, {"token", token}, {"ops", ops}}.dump())},
        {"no token", QByteArray::fromStdString(Json{{"magic", magic}, {"ops", ops}}.dump())},
        {"wrong token", QByteArray::fromStdString(Json{{"magic", magic}, {"token", token + "0"}, {"ops", ops}}.dump())},
        {"token as number", QByteArray::fromStdString(Json{{"magic", magic}, {"token", 5}, {"ops", ops}}.dump())},
        {"not json", "{\"magic\": "},
        {"not an object", QByteArray::fromStdString(Json::array({magic, token}).dump())},
        {"not utf-8", QByteArray("{\"magic\":\"QRV-DEV-HARNESS-v1\",\"token\":\"") + token.c_str() + "\xff\"}"},
    };
    // Had the addFolder operation run in any case, this count would have grown by the end of the
    // loop.
    const qint64 folders = count(QStringLiteral("SELECT COUNT(*) FROM library_nodes"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run(c.bytes).is_null());
        EXPECT_FALSE(QFile::exists(DevHarness::commandPath(dir)));
        EXPECT_FALSE(QFile::exists(DevHarness::progressPath(dir)));
        // The busy flag must be down again after a refusal, not only after a completed batch.
        EXPECT_FALSE(DevHarness::busy());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_nodes")), folders);
}

TEST_F(DevHarnessTest, FolderThatIsNotPrivateIsRefused) {
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // Permissions are looked at again here, after SetUp's install() had already accepted the same
    // folder with mode 0700.
    EXPECT_FALSE(DevHarness::_dir());
    EXPECT_FALSE(DevHarness::install());
    writeCommand(QByteArray::fromStdString(command(Json::array()).dump()));
    // The command itself is valid, so only the folder's mode can stop it. Unlike a command with a
    // bad token, which is deleted, this one stays on disk.
    awaitTask(DevHarness::poll({}, {}, {}), 30000);
    // Not read, not run.
    EXPECT_TRUE(QFile::exists(DevHarness::commandPath(dir)));
    EXPECT_TRUE(readState().is_null());
}

// Both "id" and "ops" are left out. The command still counts as valid: the id comes back as null,
// the log and the extras are empty, and the snapshot is written all the same.
TEST_F(DevHarnessTest, NoOpsWritesEmptyLogAndSnapshot) {
    const Json state = run(QByteArray::fromStdString(Json{{"magic", DevHarness::kMagic.toStdString()},
                                                          {"token", DevHarness::token().toStdString()}}.dump()));
    // Fatal, because the lines below index into the object and would be meaningless on null.
    ASSERT_TRUE(state.is_object());
    EXPECT_TRUE(state["id"].is_null());
    EXPECT_TRUE(state["log"].empty());
    EXPECT_TRUE(state["extra"].empty());
    EXPECT_TRUE(state["state"]["roots"].is_array());
    EXPECT_TRUE(state["state"]["trash"]["books"].is_array());
    EXPECT_TRUE(state["state"]["rows"]["missing"].is_array());
    // The keyword struct is needed since POSIX gives the type and the function the same name.
    // Masking with 0777 drops the file type bits, leaving the permissions: 0600 lets only the
    // owner read and write.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(DevHarness::statePath(dir)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Folders (id, parent, Korean title), book titles and file names linked to nodes, and the synced
// folders that name their local folders, as the library and the bridge store them.
void addFolders(Database& sql, const std::vector<std::array<const char*, 3>>& folders) {
    // The rows bypass the library repository, which lets a test store a parent that does not exist
    // or two folders that contain each other. The English title is simply the id.
    for (const auto& [id, parent, title] : folders)
        sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES (?, ?, ?, ?)"),
                 {QString::fromUtf8(id), QString::fromUtf8(parent), QString::fromUtf8(title), QString::fromUtf8(id)});
}
// The node id is stored as given, so a book may hang on a folder that has no row, as "ghost" does
// below. The new book's row id from the insert is what the link refers to.
void linkBooks(Database& sql, const std::vector<std::array<const char*, 2>>& books) {
    for (const auto& [node, title] : books) {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, collection) VALUES (?, ?, ?, 'user-tree')"),
                                     {QUuid::createUuid().toString(), QString::fromUtf8(title), QString::fromUtf8(title)});
        sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES (?, ?, ?)"),
                 {QUuid::createUuid().toString(), QString::fromUtf8(node), id});
    }
}
// Only rows are written; no file appears on disk for the stored path.
void addFiles(Database& sql, const std::vector<std::array<const char*, 2>>& files) {
    for (const auto& [node, name] : files)
        sql.exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name) VALUES (?, ?, ?, ?)"),
                 {QUuid::createUuid().toString(), QString::fromUtf8(node), QStringLiteral("files/") + QString::fromUtf8(name),
                  QString::fromUtf8(name)});
}
// Pairs a synced folder with the library folder it stands for. An empty parentUid makes it a root,
// ord sets its place among the roots, and deleted is 0 or 1.
struct SyncedFolder {
    const char* uid;
    const char* parentUid;
    int ord;
    int deleted;
    const char* local;
};
// Two rows per folder are needed: one for its place in the synced tree, one that maps its uid to
// the local node id. The snapshot needs the second to find the books and files.
void addSyncedFolders(Database& sql, const std::vector<SyncedFolder>& folders) {
    for (const SyncedFolder& f : folders) {
        sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, ord, deleted) VALUES (?, ?, ?, ?)"),
                 {QString::fromUtf8(f.uid), QString::fromUtf8(f.parentUid), f.ord, f.deleted});
        sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('folder', ?, ?)"),
                 {QString::fromUtf8(f.local), QString::fromUtf8(f.uid)});
    }
}

// Folder "fo" and its book are missing from the expected result: its parent does not exist and no
// synced folder names it, so nothing leads to it.
TEST_F(DevHarnessTest, SnapshotHoldsEachSyncedRootsTreeTheTrashAndTheRowCounts) {
    Database& sql = db->sql();
    // Siblings stored out of title order; a folder whose parent is gone; a synced root that is a
    // local id without a folder; one folder both a root and inside another root.
    addFolders(sql, {{"fa", "root", "나무"}, {"fc", "fa", "잎"}, {"fb", "fa", "가지"}, {"fd", "fb", "뿌리"},
                     {"ft", "library-trash", "버린 폴더"}, {"fo", "nowhere", "고아"}});
    // "책 나" is stored before "책 가" and must come back after it; the files "b.txt" and "a.txt"
    // below do the same for file names.
    linkBooks(sql, {{"fa", "책 나"}, {"fa", "책 가"}, {"fb", "책 다"}, {"ghost", "유령의 책"}, {"library-trash", "버린 책"},
                    {"fo", "고아의 책"}});
    addFiles(sql, {{"fb", "b.txt"}, {"fb", "a.txt"}, {"library-trash", "old.txt"}, {"ghost", "g.txt"}});
    // Roots follow ord, not storage order: fa (1), ghost (2), fb (3). The entry for fc is marked
    // deleted and the one for fd has a parent, so neither becomes a root, yet both count in the
    // rows: four with deleted 0 and one with deleted 1.
    addSyncedFolders(sql, {{"ub", "", 3, 0, "fb"}, {"ua", "", 1, 0, "fa"}, {"ug", "", 2, 0, "ghost"},
                           {"ux", "", 0, 1, "fc"}, {"uy", "ua", 0, 0, "fd"}});
    sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, deleted) VALUES ('kb1', 0), ('kb2', 1), ('kb3', 0)"));
    sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, deleted) VALUES ('kf1', 0)"));
    // The table is created here if need be, so that its rows can be counted. The three rows below
    // group into one "book" and two "file", listed by kind.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_files_missing (kind TEXT NOT NULL, name TEXT NOT NULL, tries INTEGER NOT NULL DEFAULT 0)"));
    sql.exec(QStringLiteral("INSERT INTO sync_files_missing (kind, name) VALUES ('file', 'x'), ('book', 'y'), ('file', 'z')"));

    // Used twice in the expected text, since fb is listed under its parent fa and again as a root
    // of its own.
    const char* branch = R"({"name":"가지","parent":"fa","books":["책 다"],"files":["a.txt","b.txt"],"folders":[
                             {"name":"뿌리","parent":"fb","books":[],"files":[],"folders":[]}]})";
    // The local id "ghost" has no folder row, so its name and parent are null while its book and
    // file are still listed. Parsing and dumping this text removes its line breaks, leaving just
    // content and member order to compare.
    const Json want = Json::parse(std::string(R"({"roots":[
        {"name":"나무","parent":"root","books":["책 가","책 나"],"files":[],"folders":[)") + branch + R"(,
            {"name":"잎","parent":"fa","books":[],"files":[],"folders":[]}]},
        {"name":null,"parent":null,"books":["유령의 책"],"files":["g.txt"],"folders":[]},)" + branch + R"(],
      "trash":{"books":["버린 책"],"files":["old.txt"],"folders":["버린 폴더"]},
      "rows":{"folders":[{"deleted":0,"n":4},{"deleted":1,"n":1}],"books":[{"deleted":0,"n":2},{"deleted":1,"n":1}],
              "files":[{"deleted":0,"n":1}],"missing":[{"kind":"book","n":1},{"kind":"file","n":2}]}})");
    // As written to the state file: the same bytes, members in the same order.
    EXPECT_EQ(DevHarness::snapshot(*db).dump(), want.dump());
}

// With c1 inside c2 and c2 inside c1, a walk without a limit would not end. The snapshot does not
// drop repeated folders; it goes round the ring until the depth limit cuts it off.
TEST_F(DevHarnessTest, SnapshotOfAFolderCycleStopsAtItsDepthListingEveryVisit) {
    Database& sql = db->sql();
    addFolders(sql, {{"c1", "c2", "고리 하나"}, {"c2", "c1", "고리 둘"}});
    linkBooks(sql, {{"c1", "고리 책"}});
    addFiles(sql, {{"c2", "ring.txt"}});
    addSyncedFolders(sql, {{"uc", "", 0, 0, "c1"}});
    const Json snapshot = DevHarness::snapshot(*db);
    ASSERT_EQ(snapshot["roots"].size(), 1u);
    int levels = 0;
    // Walks down the single chain of children. Even levels are c1, which has the book, and odd
    // ones c2, which has the file. The ASSERTs leave the test at the first wrong level, so a bad
    // tree cannot lead the walk astray.
    for (const Json* node = &snapshot["roots"][0];; node = &(*node)["folders"][0]) {
        const bool first = levels % 2 == 0;
        ASSERT_EQ((*node)["name"], first ? "고리 하나" : "고리 둘") << levels;
        ASSERT_EQ((*node)["books"], first ? Json::array({"고리 책"}) : Json::array()) << levels;
        ASSERT_EQ((*node)["files"], first ? Json::array() : Json::array({"ring.txt"})) << levels;
        ++levels;
        // At the limit the children are left out although the folder has one: level 256 is c1
        // again, with its book but an empty folder list.
        if ((*node)["folders"].empty()) break;
        ASSERT_EQ((*node)["folders"].size(), 1u);
    }
    // The root and 256 levels below it.
    EXPECT_EQ(levels, 257);
}

// Progress is written before an operation starts, and "done" counts those already finished: 0 with
// addFolder as the current one, then 1. No third entry follows the last operation.
TEST_F(DevHarnessTest, TwoOpsWriteProgressTwice) {
    const Json state = run(Json::array({Json{{"op", "addFolder"}, {"path", "A"}}, Json{{"op", "state"}}}));
    ASSERT_EQ(progressSeen.size(), 2u);
    EXPECT_EQ(progressSeen[0]["done"], 0);
    EXPECT_EQ(progressSeen[0]["op"], "addFolder");
    EXPECT_EQ(progressSeen[1]["done"], 1);
    EXPECT_EQ(progressSeen[1]["id"], 7);
    ASSERT_EQ(state["log"].size(), 2u);
    EXPECT_TRUE(state["log"][0]["ok"].get<bool>());
    EXPECT_TRUE(state["log"][0]["ms"].is_number_integer());
}

// An entry that is no object, here the number 3, stops the whole batch, whereas an operation that
// fails is only logged. What ran before it stays: folder A exists, B was never reached, and no
// state file is written.
TEST_F(DevHarnessTest, NonObjectOpEndsTheBatch) {
    writeCommand(QByteArray::fromStdString(command(Json::array({Json{{"op", "addFolder"}, {"path", "A"}}, 3,
                                                                  Json{{"op", "addFolder"}, {"path", "B"}}})).dump()));
    EXPECT_THROW(awaitTask(DevHarness::poll({}, {}, {}), 30000), std::runtime_error);
    // The flag has to be cleared on the way out of an exception too, or later commands would find
    // the harness still busy.
    EXPECT_FALSE(DevHarness::busy());
    EXPECT_TRUE(readState().is_null());
    EXPECT_TRUE(DevHarness::_folder(QStringLiteral("A")));
    EXPECT_FALSE(DevHarness::_folder(QStringLiteral("B")));
}

// Runs good and failing operations in one batch: each of the 19 gets its own log entry, and a
// failure does not stop the ones after it.
TEST_F(DevHarnessTest, OperationsAndTheirFailures) {
    addBook(QStringLiteral("Same"), 1);
    // Added second, so this is the book that an address by title is expected to find.
    const qint64 newer = addBook(QStringLiteral("Same"), 1);
    const Json state = run(Json::array({
        Json{{"op", "addFolder"}, {"path", "A"}},
        Json{{"op", "addFolder"}, {"path", "A/B"}},
        Json{{"op", "addFolder"}, {"path", "A/B/C"}},
        Json{{"op", "addFolder"}, {"path", "Q/R/S"}},
        Json{{"op", "moveFolder"}, {"path", "nowhere"}, {"into", "Z"}},
        Json{{"op", "addFile"}, {"folder", "A"}, {"name", "plain.txt"}},
        Json{{"op", "addFile"}, {"folder", "A"}, {"name", "empty.txt"}, {"text", ""}},
        Json{{"op", "addFile"}, {"folder", "A"}, {"name", "../escape.txt"}, {"text", "x"}},
        Json{{"op", "addFile"}, {"folder", "A"}, {"name", "a/b.txt"}, {"text", "x"}},
        Json{{"op", "addFile"}, {"folder", "A"}, {"name", ""}, {"text", "x"}},
        Json{{"op", "renameFile"}, {"folder", "A"}, {"name", "missing.txt"}, {"to", "x"}},
        Json{{"op", "renameBook"}, {"title", "Same"}, {"to", "Renamed"}},
        Json{{"op", "renameBook"}, {"title", "Nobody"}, {"to", "x"}},
        Json{{"op", "addBook"}, {"title", "Fresh"}, {"folder", "A/B"}},
        Json{{"op", "designate"}, {"path", "A/B"}},
        Json{{"op", "wait"}, {"ms", 0.7}},
        Json{{"op", "wait"}, {"ms", "100"}},
        Json{{"op", "nothing-like-it"}},
        Json{{"path", "A"}},
    }));
    // The errors show the order of the checks. "Q/R/S" fails on its parent "Q/R", as missing
    // parents are not created, and moveFolder names the missing target "Z" although its source
    // does not exist either. A file without text or with empty text is fine, but a name that is
    // empty or contains a slash is not. A wait of 0.7 passes while the string "100" does not.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"addFolder", ""},
        {"addFolder", ""},
        {"addFolder", ""},
        {"addFolder", "Bad state: no folder Q/R"},
        {"moveFolder", "Bad state: no folder Z"},
        {"addFile", ""},
        {"addFile", ""},
        {"addFile", "addFile failed"},
        {"addFile", "addFile failed"},
        {"addFile", "addFile failed"},
        {"renameFile", "Bad state: no file missing.txt"},
        {"renameBook", ""},
        {"renameBook", "no book Nobody"},
        {"addBook", ""},
        {"designate", ""},
        {"wait", ""},
        {"wait", "wait: ms is not a number"},
        {"nothing-like-it", "unknown op"},
        {"", "unknown op"},
    };
    EXPECT_EQ(logOf(state), want);
    // Only the newer of the two books took the new title.
    EXPECT_EQ(DevHarness::_bookId(QStringLiteral("Renamed")), newer);
    // The older book keeps its title, so it can still be found under it.
    EXPECT_TRUE(DevHarness::_bookId(QStringLiteral("Same")));
    const auto files = database().sql().query(QStringLiteral("SELECT name, path FROM library_files ORDER BY name"));
    // Five addFile operations ran, and just the two that logged success left rows.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].value("name").toString(), QStringLiteral("empty.txt"));
    EXPECT_EQ(files[1].value("name").toString(), QStringLiteral("plain.txt"));
    // The callback received the folder's id and its own title "B", not the path "A/B".
    EXPECT_EQ(designated, QStringList{*DevHarness::_folder(QStringLiteral("A/B")) + QStringLiteral("|B")});
    const QString fresh = *DevHarness::_folder(QStringLiteral("A/B"));
    // Checks the link as well as the book: "Fresh" must hang on the inner folder B.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links l JOIN books b ON b.id = l.book_id WHERE b.title_en = 'Fresh' "
                                   "AND l.node_id = '") + fresh + QStringLiteral("'")),
              1);
    EXPECT_FALSE(QFile::exists(QDir(TempHome::current()->path()).filePath(QStringLiteral("escape.txt"))));
}

// Covers how paths, titles and paragraph references are resolved, without running a command.
TEST_F(DevHarnessTest, AddressingRules) {
    LibraryTreeRepository& tree = LibraryTreeRepository::instance();
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Twin"), QStringLiteral("Twin"));
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Twin"), QStringLiteral("Twin"));
    const auto twins = database().sql().query(QStringLiteral("SELECT id FROM library_nodes WHERE title_en = 'Twin' ORDER BY order_index, rowid"));
    ASSERT_EQ(twins.size(), 2);
    // When two folders share a title, the first in library order wins, with the row id deciding
    // between equal positions.
    EXPECT_EQ(DevHarness::_folder(QStringLiteral("Twin")), twins[0].value("id").toString());
    EXPECT_FALSE(DevHarness::_folder(QString()));
    EXPECT_FALSE(DevHarness::_folder(QStringLiteral("Twin/none")));

    const qint64 book = addBook(QStringLiteral("Numbers"), 12);
    const auto paras = database().sql().query(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? ORDER BY order_index"), {book});
    // A "#" refers to a position counted from 1, anything else to the paragraph's number with
    // blanks trimmed: "#3" gives index 2 and " 12 " gives index 11. Positions below 1, such as
    // "#0" and "#-4", are raised to the first paragraph.
    const struct {
        const char* ref;
        int index;
    } refs[] = {{"#3", 2}, {" 12 ", 11}, {"#0", 0}, {"#-4", 0}, {"1", 0}};
    for (const auto& r : refs)
        EXPECT_EQ(DevHarness::_paraId(QStringLiteral("Numbers"), QString::fromLatin1(r.ref)), paras[r.index].value("id").toLongLong()) << r.ref;
    // Text that is no number fails inside the conversion, so the exception's type is left open
    // here. A position past the end, 13 of 12, and an unknown book are the harness's own
    // StateError.
    EXPECT_ANY_THROW(DevHarness::_paraId(QStringLiteral("Numbers"), QStringLiteral("#x")));
    EXPECT_THROW(DevHarness::_paraId(QStringLiteral("Numbers"), QStringLiteral("#13")), StateError);
    EXPECT_THROW(DevHarness::_paraId(QStringLiteral("Nope"), QStringLiteral("1")), StateError);
    EXPECT_EQ(DevHarness::_bodyKo(paras[1].value("id").toLongLong()), QStringLiteral("문단 2"));
}

// Lower case and leading blanks are accepted, and so is one closing semicolon; a second statement
// after a semicolon is refused. In the last query the WITH sits inside a subquery, so the text
// still begins with SELECT.
TEST_F(DevHarnessTest, SqlIsReadOnly) {
    addBook(QStringLiteral("Kept"), 3);
    const QString path = database().path();
    const qint64 books = count(QStringLiteral("SELECT COUNT(*) FROM books"));
    const Json state = run(Json::array({
        Json{{"op", "sql"}, {"q", "   select title_en from books"}},
        Json{{"op", "sql"}, {"q", "DELETE FROM books"}},
        Json{{"op", "sql"}, {"q", "SELECT 1; DELETE FROM books"}},
        Json{{"op", "sql"}, {"q", "SELECT COUNT(*) AS n FROM paragraphs;"}},
        Json{{"op", "sql"}, {"q", "SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) SELECT x FROM c)"}},
    }));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"sql", ""}, {"sql", "Bad state: SELECT only"}, {"sql", "Bad state: SELECT only"}, {"sql", ""}, {"sql", ""}};
    EXPECT_EQ(logOf(state), want);
    const Json& results = state["extra"]["sql"];
    // Refused queries add no result, so three remain of five and results[1] belongs to the fourth
    // operation.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["q"], "select title_en from books");
    EXPECT_EQ(results[0]["rows"][0]["title_en"], "Kept");
    EXPECT_EQ(results[1]["rows"][0]["n"], 3);
    // The recursive query yields 1500 rows, and the harness returns no more than its cap.
    EXPECT_EQ(results[2]["rows"].size(), size_t(DevHarness::kSqlRowCap));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), books);
    // Running queries must not switch the session to another database.
    EXPECT_EQ(database().path(), path);
}

TEST_F(DevHarnessTest, ParagraphOperations) {
    const qint64 book = addBook(QStringLiteral("Psalms"), 3);
    // Has to come before the uidOf calls: they are dereferenced at once and need the paragraphs to
    // have their uids by then.
    const QString bookUid = KqzBridge::ensureBookIds(*db, book);
    const auto paras = database().sql().query(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? ORDER BY order_index"), {book});
    const qint64 second = paras[1].value("id").toLongLong();
    const qint64 third = paras[2].value("id").toLongLong();
    const QString uid2 = *KqzBridge::uidOf(*db, QStringLiteral("para"), second);
    const QString uid3 = *KqzBridge::uidOf(*db, QStringLiteral("para"), third);
    // The two times differ, so there is a clear oldest among suggestions of the same person.
    SuggestionOptions older, newer;
    older.at = QStringLiteral("2026-01-01T10:00:00.000000");
    newer.at = QStringLiteral("2026-01-02T10:00:00.000000");
    // Five suggestions are open at the start: two by Ann on paragraph 2, then two by Bob and one
    // by Cy on paragraph 3. The blanks around "first" are there to show that accepting trims the
    // text.
    ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u-ann"), QStringLiteral("Ann"), QStringLiteral("문단 2"), bookUid, QStringLiteral(" first "), uid2, older));
    ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u-ann"), QStringLiteral("Ann"), QStringLiteral("문단 2"), bookUid, QStringLiteral("second"), uid2, newer));
    ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u-bob"), QStringLiteral("Bob"), QStringLiteral("문단 3"), bookUid, QStringLiteral("b1"), uid3, older));
    ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u-bob"), QStringLiteral("Bob"), QStringLiteral("문단 3"), bookUid, QStringLiteral("b2"), uid3, newer));
    ASSERT_TRUE(KqzBridge::addSuggestion(*db, QStringLiteral("u-cy"), QStringLiteral("Cy"), QStringLiteral("문단 3"), bookUid, QStringLiteral("c1"), uid3, newer));
    const Json state = run(Json::array({
        Json{{"op", "mark"}, {"book", "Psalms"}, {"n", "1"}, {"quote", "문단"}},
        Json{{"op", "mark"}, {"book", "Psalms"}, {"n", "1"}, {"memo", "again"}},
        Json{{"op", "edit"}, {"book", "Psalms"}, {"n", "#1"}, {"text", "my words"}},
        Json{{"op", "decide"}, {"book", "Psalms"}, {"n", "2"}, {"status", "accepted"}},
        Json{{"op", "decide"}, {"book", "Psalms"}, {"n", "3"}, {"status", "rejected"}, {"from", "u-bob"}},
        Json{{"op", "decide"}, {"book", "Psalms"}, {"n", "3"}, {"status", "rejected"}, {"from", "nobody"}},
        Json{{"op", "highlight"}, {"book", "Psalms"}, {"n", "3"}, {"quote", "단"}},
        Json{{"op", "marksOf"}, {"book", "Psalms"}},
        Json{{"op", "bookState"}, {"book", "Psalms"}, {"ns", Json::array({3, "#1"})}},
        Json{{"op", "mark"}, {"book", "Psalms"}, {"n", "#x"}},
        Json{{"op", "edit"}, {"book", "Gone"}, {"n", "1"}, {"text", "x"}},
    }));
    std::vector<std::pair<std::string, std::string>> want = {
        {"mark", ""}, {"mark", ""}, {"edit", ""}, {"decide", ""}, {"decide", ""}, {"decide", "no open suggestion"},
        {"highlight", ""}, {"marksOf", ""}, {"bookState", ""}, {"mark", ""}, {"edit", "Bad state: no book Gone"}};
    const auto log = logOf(state);
    // Fatal, since entry 9 is indexed right after.
    ASSERT_EQ(log.size(), want.size());
    // The number-format failure's text is the library's; only that it failed matters.
    EXPECT_FALSE(state["log"][9]["ok"].get<bool>());
    want[9].second = log[9].second;
    EXPECT_EQ(log, want);
    const qint64 first = paras[0].value("id").toLongLong();
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    EXPECT_TRUE(extras.isBookmarked(first));
    EXPECT_EQ(extras.note2Of(first), QStringLiteral("again"));
    // Each of the two marks added a row of its own, which is why "tag-1" appears twice in the tags
    // below, while the paragraph is listed just once among the gems.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM key_words WHERE paragraph_id = ") + QString::number(first)), 2);
    // The history of an edit without a translation keeps the Korean body as what came before.
    const auto hist = database().sql().query(QStringLiteral("SELECT old_value, new_value, note FROM paragraph_histories WHERE paragraph_id = ?"), {first});
    ASSERT_EQ(hist.size(), 1);
    EXPECT_EQ(hist[0].value("old_value").toString(), QStringLiteral("문단 1"));
    EXPECT_EQ(hist[0].value("new_value").toString(), QStringLiteral("my words"));
    // Accepting takes only the oldest open one and its trimmed text.
    EXPECT_EQ(extras.userNoteOf(second), QStringLiteral("first"));
    EXPECT_EQ(state["extra"]["decided"], 2);
    const Json& marks = state["extra"]["marks"];
    // Only the mark with a quote left a highlight. The prefix tells the two sources apart: "g:"
    // comes from mark, "y:" from the highlight operation.
    EXPECT_EQ(marks["paras"][0]["bm"], true);
    EXPECT_EQ(marks["paras"][0]["hl"], Json::array({"g:문단"}));
    EXPECT_EQ(marks["paras"][0]["tags"], Json::array({"tag-1", "tag-1"}));
    EXPECT_EQ(marks["gems"], Json::array({"Psalms 1"}));
    const Json& bookState = state["extra"]["book"];
    EXPECT_EQ(bookState["id"], book);
    EXPECT_EQ(bookState["uid"], bookUid.toStdString());
    ASSERT_EQ(bookState["paras"].size(), 2u);
    // The request named "3" first and then "#1"; the paragraphs come back in book order.
    EXPECT_EQ(bookState["paras"][0]["n"], "1");
    EXPECT_EQ(bookState["paras"][0]["text"], "my words");
    EXPECT_EQ(bookState["paras"][0]["hist"], 1);
    EXPECT_EQ(bookState["paras"][1]["n"], "3");
    EXPECT_EQ(bookState["paras"][1]["hl"], Json::array({"y:단"}));
    // A multiset, because Bob's two entries are equal and their order does not matter. Rejecting
    // with "from" set to u-bob closed both of his and left Cy's open, unlike accepting, which
    // takes one.
    std::multiset<std::string> statuses;
    for (const Json& s : bookState["paras"][1]["sug"]) statuses.insert(s["by"].get<std::string>() + ":" + s["st"].get<std::string>());
    EXPECT_EQ(statuses, (std::multiset<std::string>{"Bob:rejected", "Bob:rejected", "Cy:open"}));
}

// Exports a real package first, so that the import cases have valid bytes to work with.
TEST_F(DevHarnessTest, SyncPackageAndLanguageOperations) {
    addBook(QStringLiteral("Pack"), 2);
    const QString docs = StandardFolders::documents();
    ASSERT_TRUE(QDir().mkpath(docs));
    const Json exported = run(Json::array({Json{{"op", "pkgExport"}, {"book", "Pack"}}}));
    ASSERT_EQ(logOf(exported), (std::vector<std::pair<std::string, std::string>>{{"pkgExport", ""}}));
    const QString packageFile = QString::fromStdString(exported["extra"]["pkgExport"]["path"].get<std::string>());
    EXPECT_EQ(exported["extra"]["pkgExport"]["bytes"], QFileInfo(packageFile).size());
    const QString inDocs = QDir(docs).filePath(QStringLiteral("copy-") + QFileInfo(packageFile).fileName());
    ASSERT_TRUE(QFile::copy(packageFile, inDocs));
    // Same valid bytes as the copy in the documents folder, so its refusal can only come from
    // where it lies.
    const QString outside = QDir(TempHome::current()->path()).filePath(QStringLiteral("outside.pkg"));
    ASSERT_TRUE(QFile::copy(packageFile, outside));
    {
        // Begins with the ZIP signature but holds no archive. The inner block closes the file, so
        // its bytes are on disk before the import reads them.
        QFile broken(QDir(docs).filePath(QStringLiteral("broken.zip")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("PK\x03\x04 not really");
    }
    const qint64 booksBefore = count(QStringLiteral("SELECT COUNT(*) FROM books"));
    const Json state = run(Json::array({
        Json{{"op", "wait"}, {"ms", 2500.7}},
        Json{{"op", "wait"}},
        Json{{"op", "syncApproveAll"}},
        Json{{"op", "glSyncOn"}, {"on", false}},
        Json{{"op", "glSyncOn"}},
        Json{{"op", "glSyncOn"}, {"on", false}},
        Json{{"op", "glSyncOn"}, {"on", nullptr}},
        Json{{"op", "pkgImport"}, {"path", "../outside.pkg"}},
        Json{{"op", "pkgImport"}, {"path", "broken.zip"}},
        Json{{"op", "uiLang"}, {"code", "en"}},
        Json{{"op", "syncInfo"}},
    }));
    const auto log = logOf(state);
    ASSERT_EQ(log.size(), 11u);
    // Entries 7 and 8 are the two imports that must fail; all others succeed.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 9, 10}) EXPECT_EQ(log[i].second, "") << i;
    // Qt's coarse timers may fire up to 5% early.
    EXPECT_GE(state["log"][0]["ms"].get<qint64>(), 2375);
    // A wait without "ms" is expected to take a second: 950 is 1000 less 5%, just as 2375 is 2500
    // less 5%.
    EXPECT_GE(state["log"][1]["ms"].get<qint64>(), 950);
    EXPECT_EQ(log[7].second, "pkgImport: path outside the documents folder");
    EXPECT_FALSE(state["log"][8]["ok"].get<bool>());
    // The last of the four switches was null, which turns syncing on just as a missing value does.
    EXPECT_EQ(state["extra"]["glSyncOn"], true);
    EXPECT_EQ(state["extra"]["uiLang"], "en");
    EXPECT_EQ(state["extra"]["sync"]["pending"], Json::array());
    // Neither failed import may leave a book behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), booksBefore);
    // A relative name is read from the documents folder.
    const Json imported = run(Json::array({Json{{"op", "pkgImport"}, {"path", QFileInfo(inDocs).fileName().toStdString()}}}));
    ASSERT_EQ(logOf(imported), (std::vector<std::pair<std::string, std::string>>{{"pkgImport", ""}}));
    EXPECT_GT(imported["extra"]["pkgImport"]["bookId"].get<qint64>(), 0);
}

TEST_F(DevHarnessTest, GlossarySyncSwitchReadsBack) {
    // Only a real JSON false switches syncing off; a missing value, null and even the text "false"
    // switch it on. "false again" sits between two of these, so that null has to turn the switch
    // on anew. The absent flag is needed because a missing key and a null value would otherwise
    // look the same.
    const struct {
        const char* name;
        Json on;
        bool absent;
        bool want;
    } cases[] = {{"false", false, false, false}, {"absent", nullptr, true, true}, {"false again", false, false, false},
                 {"null", nullptr, false, true}, {"text false", "false", false, true}};
    for (const auto& c : cases) {
        Json op{{"op", "glSyncOn"}};
        if (!c.absent) op["on"] = c.on;
        const Json state = run(Json::array({op}));
        // The reported value and the service's own must agree, so the harness cannot merely echo
        // its input.
        EXPECT_EQ(state["extra"]["glSyncOn"], c.want) << c.name;
        EXPECT_EQ(syncService().glossarySyncOn(), c.want) << c.name;
    }
}

TEST_F(DevHarnessTest, CatalogueRecordsLexiconAndProbes) {
    // A closed port: the catalogue check fails at once with its own error word.
    Preferences::instance().setString(LibraryFeed::kSitePref, QStringLiteral("127.0.0.1:1"));
    // A new empty folder, so the perfDb operation finds no data to measure.
    const QString empty = QDir(TempHome::current()->path()).filePath(QStringLiteral("rdb-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
    ASSERT_TRUE(QDir().mkpath(empty));
    const qint64 books = count(QStringLiteral("SELECT COUNT(*) FROM books"));
    const Json state = run(Json::array({
        Json{{"op", "libfeedCheck"}},
        Json{{"op", "libfeedPreselect"}},
        Json{{"op", "libfeedApplyAll"}, {"withDeleted", true}},
        Json{{"op", "recSave"}},
        Json{{"op", "lexInfo"}},
        Json{{"op", "lexGet"}, {"glossary", "g"}, {"term", "t"}},
        Json{{"op", "perfDb"}, {"base", empty.toStdString()}},
    }));
    const auto log = logOf(state);
    ASSERT_EQ(log.size(), 7u);
    // The failed catalogue check is not a failed operation: its error word goes into the extra
    // results, and the log entry stays free of errors.
    for (const auto& [op, err] : log) EXPECT_EQ(err, "") << op;
    EXPECT_EQ(state["extra"]["libfeed"]["error"], "net");
    EXPECT_EQ(state["extra"]["libfeed"]["items"], Json::array());
    // After a failed check there is nothing to preselect or apply, and both operations report that
    // as empty results, even with withDeleted set.
    EXPECT_EQ(state["extra"]["libfeedPreselect"]["ko"], Json::array());
    EXPECT_EQ(state["extra"]["libfeedApply"]["added"], 0);
    const Json& rec = state["extra"]["recSave"];
    EXPECT_TRUE(QFile::exists(QString::fromStdString(rec["path"].get<std::string>())));
    EXPECT_TRUE(rec["lists"].is_number_integer()) << rec.dump();
    EXPECT_TRUE(state["extra"]["lexInfo"].is_array());
    EXPECT_EQ(state["extra"]["lexGet"], Json::array());
    const Json& perf = state["extra"]["perfDb"];
    EXPECT_EQ(perf["base"], empty.toStdString());
    // With no data in the base folder the size is 0 and the gzip figure is left out altogether,
    // while the index timing is still taken.
    EXPECT_EQ(perf["docJsonKB"], 0);
    EXPECT_TRUE(perf["indexInitMs"].is_number_integer());
    EXPECT_FALSE(perf.contains("gzKB"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books")), books);
}

// Needs no fixture, as packing works on bytes alone. The text repeats one short piece 5000 times,
// so it must shrink to less than a tenth.
TEST(DevHarnessGzip, ItsStreamPassesGzipAndRoundTrips) {
    const QByteArray text = QStringLiteral("{\"events\":[\"사건\"]} ").repeated(5000).toUtf8();
    const QByteArray packed = DevHarness::gzip(text);
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_LT(packed.size(), text.size() / 10);
    // The cap is inclusive: an output of exactly that many bytes passes, while one byte less gives
    // an empty result and not a shortened text.
    EXPECT_EQ(DevHarness::gunzip(packed, text.size()), text);
    // Past the cap, or cut short, nothing comes back.
    EXPECT_TRUE(DevHarness::gunzip(packed, text.size() - 1).isEmpty());
    EXPECT_TRUE(DevHarness::gunzip(packed.left(packed.size() / 2), text.size()).isEmpty());
    QTemporaryDir temp;
    QFile file(temp.filePath(QStringLiteral("perf_snap.gz")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(packed);
    // Closed by hand because the other process reads the file next, and buffered bytes would be
    // missing from it.
    file.close();
    QProcess gzip;
    // An independent check of header, data and checksum by the system's gzip, which must be on the
    // path. The .gz ending matters, since gzip skips names with an unknown suffix.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-t"), file.fileName()});
    ASSERT_TRUE(gzip.waitForFinished(60000));
    EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();
}

} // namespace
} // namespace zelvora::test
