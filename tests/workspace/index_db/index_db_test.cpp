/*
 * Tests the index database service from import to sync, using small SQLite files built on the
 * spot. A picked file is copied into the index folder, its terms are replaced in the copy, and
 * hub.json records the attachment and the enabled flag. Readers then serve the entries, while
 * edits go to ix_edit and out as items through the list sync service. Tests call init() before
 * they import, and those that look at synced items bind a workspace database first. A second plain
 * connection checks what really landed in the file.
 */
#include "db/database.h"
#include "models/app_database.h"
#include "services/workspace/index_db.h"
#include "services/sync/adapters/item_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/temp_home.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

using namespace zelvora;
using json = nlohmann::ordered_json;

namespace {

QString home() {
    return test::TempHome::current()->path();
}
QString docs() {
    return test::TempHome::current()->documents();
}
// Native separators are needed because the tests compare these paths as text with what dir() and
// attached() return.
QString indexFolder() {
    return QDir::toNativeSeparators(docs() + QStringLiteral("/index_db"));
}

// The write-ahead log is switched off so that the content sits in the one file, which the tests
// copy, rename and compare byte by byte.
std::shared_ptr<Database> plain(const QString& path) {
    OpenOptions o;
    o.wal = false;
    return Database::openFile(path, o);
}

// A small index file: entries are code -> json (deleted when the json starts with "-").
QString makeIndex(const QString& name, const QString& uuid, const QString& version,
                  const std::vector<std::pair<QString, QString>>& entries, const QString& extraSql = {},
                  const QString& kind = QStringLiteral("index")) {
    const QString path = home() + QLatin1Char('/') + name;
    // Some tests build the same name twice. A leftover file would make the CREATE TABLE statements
    // fail.
    QFile::remove(path);
    auto db = plain(path);
    db->execScript(QStringLiteral(
        "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
        "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER, deleted "
        "INTEGER);"
        "CREATE TABLE ix_ref_link (token TEXT, url TEXT);"
        "CREATE TABLE ix_meta (k TEXT PRIMARY KEY, v TEXT);"
        "CREATE TABLE ix_edit (code TEXT PRIMARY KEY, fields TEXT, updated_at TEXT, author TEXT)"));
    db->exec(QStringLiteral("INSERT INTO db_info VALUES ('kind', ?)"), {kind});
    // An empty uuid or version leaves the row out instead of storing an empty text, so a test can
    // build a file that has no uuid at all.
    if (!uuid.isEmpty()) db->exec(QStringLiteral("INSERT INTO db_info VALUES ('uuid', ?)"), {uuid});
    if (!version.isEmpty()) db->exec(QStringLiteral("INSERT INTO db_info VALUES ('version', ?)"), {version});
    for (const auto& [code, j] : entries) {
        // The dash is a mark for this helper and is cut off: -{"n":3} is stored as {"n":3} with
        // deleted set to 1.
        const bool deleted = j.startsWith(QLatin1Char('-'));
        db->exec(QStringLiteral("INSERT INTO ix_entry VALUES (?, 'f', ?, 1, ?)"),
                 {code, deleted ? j.mid(1) : j, deleted ? 1 : 0});
    }
    // The url ends in the version, which lets a test tell whose links are being read after an
    // update.
    db->exec(QStringLiteral("INSERT INTO ix_ref_link VALUES ('tok', ?)"),
             {QStringLiteral("https://example.org/") + version});
    db->exec(QStringLiteral("INSERT INTO ix_meta VALUES ('topic_map', '영적 지도')"));
    if (!extraSql.isEmpty()) db->execScript(extraSql);
    // Closed before the path is handed out, so the importer meets a finished file with no other
    // connection on it.
    db->close();
    return path;
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exceptions are off: a missing or broken hub.json gives a discarded value, and the comparison in
// the test fails instead of the parse throwing.
json hub() {
    return json::parse(bytes(indexFolder() + QStringLiteral("/hub.json")).toStdString(), nullptr, false);
}

// Sync items are kept in a workspace database, so this runs before edits are published. The caller
// holds the returned pointer to keep that database alive for the whole test.
std::shared_ptr<AppDatabase> bindStore() {
    auto db = AppDatabase::openForPath(home() + QStringLiteral("/ws.sqlite"));
    listDbSyncService().ensureTableAndReload(*db);
    return db;
}

// Runs the coroutine to its end on the event loop and returns its result, the number of items
// applied.
int apply() {
    auto task = indexDb().ixsyApply();
    return QCoro::waitFor(task);
}

} // namespace

TEST(IndexDb, NothingWorksBeforeInit) {
    // The file itself is a proper index, so the refusal below comes from the missing init().
    const QString f = makeIndex(QStringLiteral("a.qrvi"), QStringLiteral("u1"), QStringLiteral("1"), {});
    EXPECT_FALSE(indexDb().importFile(f));
    EXPECT_FALSE(indexDb().inventoryJson());
    EXPECT_FALSE(indexDb().checkFile());
    EXPECT_FALSE(indexDb().dir());
}

TEST(IndexDb, ImportAttachesACopyAndLeavesThePickedFileAlone) {
    // The entries are out of order on purpose. The inventory must list a before b, drop c because
    // it is deleted, and drop d because its JSON is empty.
    const QString picked = makeIndex(QStringLiteral("pick.qrvi"), QStringLiteral("u1"), QStringLiteral("2"),
                                     {{QStringLiteral("b"), QStringLiteral(R"({"n":"영적"})")},
                                      {QStringLiteral("a"), QStringLiteral(R"({"n":1})")},
                                      {QStringLiteral("c"), QStringLiteral("-{\"n\":3}")},
                                      {QStringLiteral("d"), QString()}});
    const QByteArray before = bytes(picked);
    indexDb().init(docs());
    EXPECT_EQ(indexDb().dir(), indexFolder());
    EXPECT_FALSE(indexDb().isOpen());

    ASSERT_TRUE(indexDb().importFile(picked));
    EXPECT_EQ(bytes(picked), before);
    ASSERT_TRUE(indexDb().attached());
    // The attachment is the copy, under the picked file's own name, in the index folder.
    EXPECT_EQ(*indexDb().attached(), indexFolder() + QDir::separator() + QStringLiteral("pick.qrvi"));
    EXPECT_EQ(indexDb().path(), indexDb().attached());
    EXPECT_EQ(hub()["attached"], indexDb().attached()->toStdString());
    EXPECT_EQ(hub()["enabled"], true);
    EXPECT_EQ(indexDb().version(), 2);
    EXPECT_EQ(indexDb().syncKey(), QStringLiteral("syncmap:ix:u1"));
    // The term fix ran on the copy only.
    EXPECT_EQ(indexDb().inventoryJson(), QStringLiteral(R"({"entries":[{"n":1},{"n":"정신적"}]})"));
    // The term fix covers ix_meta too, not just the entries.
    EXPECT_EQ(indexDb().metaValue(QStringLiteral("topic_map")), QStringLiteral("정신적 지도"));
    EXPECT_FALSE(indexDb().metaValue(QStringLiteral("nope")));
    EXPECT_EQ(indexDb().refLinks()->value(QStringLiteral("tok")), QStringLiteral("https://example.org/2"));
}

TEST(IndexDb, RefusesFilesThatAreNoIndex) {
    const QString junk = home() + QStringLiteral("/junk.qrvi");
    {
        // The inner scope closes the file, so its text is on disk before the import reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all, just text padding it out to a page......");
    }
    const QString noInfo = home() + QStringLiteral("/noinfo.qrvi");
    // The connection is a temporary and is released at the end of the statement, which leaves the
    // file free for the import.
    plain(noInfo)->execScript(QStringLiteral("CREATE TABLE ix_entry (code TEXT)"));
    // This db_info returns the right kind but is a view. It has to be a real table for the file to
    // be accepted.
    const QString viewInfo = home() + QStringLiteral("/view.qrvi");
    plain(viewInfo)->execScript(
        QStringLiteral("CREATE TABLE t (k TEXT, v TEXT); INSERT INTO t VALUES ('kind', 'index');"
                       "CREATE VIEW db_info AS SELECT k, v FROM t"));
    // The research file has the full set of tables and differs in its kind alone, so it shows that
    // the kind is really compared.
    const std::vector<QString> files = {junk, noInfo, viewInfo, home() + QStringLiteral("/missing.qrvi"),
                                        makeIndex(QStringLiteral("research.qrvi"), QStringLiteral("u9"),
                                                  QStringLiteral("1"), {}, {}, QStringLiteral("research"))};
    indexDb().init(docs());
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_FALSE(indexDb().importFile(f));
        EXPECT_FALSE(indexDb().isOpen());
        EXPECT_FALSE(indexDb().attached());
    }
    // A refused import must leave nothing behind: no settings that point to the file and no
    // half-made copy.
    EXPECT_FALSE(QFile::exists(indexFolder() + QStringLiteral("/hub.json")));
    EXPECT_EQ(QDir(indexFolder()).entryList(QDir::Files), QStringList());
}

TEST(IndexDb, UpdatesFromANewerVersionKeepingEdits) {
    auto store = bindStore();
    indexDb().init(docs());
    ASSERT_TRUE(
        indexDb().importFile(makeIndex(QStringLiteral("v1.qrvi"), QStringLiteral("u1"), QStringLiteral("1"),
                                       {{QStringLiteral("a"), QStringLiteral(R"({"v":1})")}})));
    indexDb().saveEdit(QStringLiteral("a"), {{QStringLiteral("note"), QStringLiteral("mine")}});
    const int rev = indexDb().revision();

    // Same uuid and same version: the import reports success but changes nothing. Entry z must not
    // appear and the revision must stay, so that nobody reloads for no reason.
    const QString same = makeIndex(QStringLiteral("v1b.qrvi"), QStringLiteral("u1"), QStringLiteral("1"),
                                   {{QStringLiteral("z"), QStringLiteral(R"({"v":9})")}});
    EXPECT_TRUE(indexDb().importFile(same));
    EXPECT_EQ(indexDb().revision(), rev);
    EXPECT_EQ(indexDb().inventoryJson(), QStringLiteral(R"({"entries":[{"v":1}]})"));

    // Version 2 over version 1 replaces entries and links and raises the revision by one. Entry a
    // is gone from the new file, yet the user's edit of a has to outlive it.
    const QString newer = makeIndex(QStringLiteral("v2.qrvi"), QStringLiteral("u1"), QStringLiteral("2"),
                                    {{QStringLiteral("b"), QStringLiteral(R"({"v":2})")}});
    EXPECT_TRUE(indexDb().importFile(newer));
    EXPECT_EQ(indexDb().revision(), rev + 1);
    EXPECT_EQ(indexDb().version(), 2);
    EXPECT_EQ(indexDb().inventoryJson(), QStringLiteral(R"({"entries":[{"v":2}]})"));
    EXPECT_EQ(indexDb().refLinks()->value(QStringLiteral("tok")), QStringLiteral("https://example.org/2"));
    EXPECT_EQ(indexDb().loadEdits().value(QStringLiteral("a")).value(QStringLiteral("note")),
              QStringLiteral("mine"));
    // The update is written into the attached file, so the path keeps the name v1.qrvi and no
    // second copy takes over.
    EXPECT_EQ(indexDb().path(), indexFolder() + QDir::separator() + QStringLiteral("v1.qrvi"));
    // The term-fix marker of the attached file stays.
    auto check = plain(*indexDb().path());
    // makeIndex() writes no such row, so replacing db_info with the newer file's rows must not
    // wipe it.
    EXPECT_TRUE(check->queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = 'spirit1012'")));
}

TEST(IndexDb, AnotherUuidReplacesTheAttachmentWithoutOverwritingIt) {
    indexDb().init(docs());
    ASSERT_TRUE(indexDb().importFile(
        makeIndex(QStringLiteral("same.qrvi"), QStringLiteral("u1"), QStringLiteral("1"), {})));
    const QString first = *indexDb().attached();
    // Rebuilds the picked file under the same name and version, with uuid u2. The uuid alone makes
    // it a different index, so its copy needs a new name and the first copy must stay on disk.
    ASSERT_TRUE(indexDb().importFile(
        makeIndex(QStringLiteral("same.qrvi"), QStringLiteral("u2"), QStringLiteral("1"), {})));
    EXPECT_NE(*indexDb().attached(), first);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(indexDb().dbInfo().value(QStringLiteral("uuid")), QStringLiteral("u2"));
    EXPECT_EQ(hub()["attached"], indexDb().attached()->toStdString());
}

TEST(IndexDb, SettingsAreReadAndAMovedFileIsFoundByName) {
    QDir().mkpath(indexFolder());
    const QString src = makeIndex(QStringLiteral("moved.qrvi"), QStringLiteral("u1"), QStringLiteral("1"),
                                  {{QStringLiteral("a"), QStringLiteral("{}")}});
    // Places the file in the index folder by hand, so init() finds an attachment that no import
    // has set up.
    ASSERT_TRUE(QFile::rename(src, indexFolder() + QStringLiteral("/moved.qrvi")));
    {
        QFile f(indexFolder() + QStringLiteral("/hub.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The stored path uses backslashes and leads to another folder. Only its last part,
        // moved.qrvi, is of use: init() must cut it out on every platform and look for it in the
        // index folder.
        f.write(R"({"enabled":false,"attached":"C:\\Users\\me\\Downloads\\moved.qrvi"})");
    }
    indexDb().init(docs());
    EXPECT_FALSE(indexDb().enabled());
    ASSERT_TRUE(indexDb().isOpen());
    EXPECT_EQ(*indexDb().attached(), indexFolder() + QDir::separator() + QStringLiteral("moved.qrvi"));
    // The corrected path is written back to the settings, and the enabled flag keeps its stored
    // value of false.
    EXPECT_EQ(hub()["attached"], indexDb().attached()->toStdString());
    EXPECT_EQ(hub()["enabled"], false);
    // Disabled: the readers give nothing, edits still work.
    EXPECT_FALSE(indexDb().inventoryJson());
    EXPECT_FALSE(indexDb().refLinks());
    EXPECT_FALSE(indexDb().metaValue(QStringLiteral("topic_map")));
    // Field values are kept as text, so the number 1 is read back as "1".
    indexDb().saveEdit(QStringLiteral("a"), {{QStringLiteral("x"), 1}});
    EXPECT_EQ(indexDb().loadEdits().value(QStringLiteral("a")).value(QStringLiteral("x")),
              QStringLiteral("1"));

    // The file disappears and comes back.
    const QString path = *indexDb().attached();
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
    // checkFile() tells whether the state changed, not whether the file is there. It gives true
    // when the file vanishes, false when asked again, and true once more when the file returns.
    EXPECT_TRUE(indexDb().checkFile());
    EXPECT_FALSE(indexDb().isOpen());
    EXPECT_FALSE(indexDb().checkFile());
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".away"), path));
    EXPECT_TRUE(indexDb().checkFile());
    EXPECT_TRUE(indexDb().isOpen());
}

TEST(IndexDb, AnOutsideAttachmentIsCopiedBeforeUse) {
    const QString outside = makeIndex(QStringLiteral("out.qrvi"), QStringLiteral("u1"), QStringLiteral("1"),
                                      {{QStringLiteral("a"), QStringLiteral(R"({"t":"성령"})")}});
    const QByteArray before = bytes(outside);
    QDir().mkpath(indexFolder());
    {
        QFile f(indexFolder() + QStringLiteral("/hub.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The settings point straight at a file outside the index folder. init() has to copy it
        // before the term fix runs, or the user's own file would be rewritten.
        f.write(QByteArray(R"({"enabled":true,"attached":")") + outside.toUtf8() + "\"}");
    }
    indexDb().init(docs());
    ASSERT_TRUE(indexDb().isOpen());
    EXPECT_EQ(*indexDb().attached(), indexFolder() + QDir::separator() + QStringLiteral("out.qrvi"));
    EXPECT_EQ(bytes(outside), before);
    // This word has a replacement of its own, which shows that the fix works from more than one
    // term.
    EXPECT_EQ(indexDb().inventoryJson(), QStringLiteral(R"({"entries":[{"t":"성스런 정신"}]})"));
}

TEST(IndexDb, HostileSchemaDoesNotRun) {
    // The extra SQL runs after the rows are in, and its UPDATE comes before the triggers exist, so
    // pwn starts empty. Later the term fix updates ix_entry and saveEdit() writes to ix_edit.
    // Either would add a row to pwn if the file's triggers were allowed to fire.
    const QString f = makeIndex(
        QStringLiteral("hostile.qrvi"), QStringLiteral("u1"), QStringLiteral("1"),
        {{QStringLiteral("a"), QStringLiteral("{}")}},
        QStringLiteral(
            "UPDATE ix_entry SET json = '{\"q\":\"영성\"}';"
            "CREATE TABLE pwn (x TEXT);"
            "CREATE TRIGGER t_edit AFTER INSERT ON ix_edit BEGIN INSERT INTO pwn VALUES ('edit'); END;"
            "CREATE TRIGGER t_meta AFTER UPDATE ON ix_entry BEGIN INSERT INTO pwn VALUES ('fix'); END;"
            "CREATE TABLE \"ta\"\"b'le\" (t TEXT); INSERT INTO \"ta\"\"b'le\" VALUES ('영적')"));
    indexDb().init(docs());
    ASSERT_TRUE(indexDb().importFile(f));
    indexDb().saveEdit(QStringLiteral("a"), {{QStringLiteral("x"), QStringLiteral("y")}});
    EXPECT_EQ(indexDb().loadEdits().size(), 1);
    EXPECT_EQ(indexDb().inventoryJson(), QStringLiteral(R"({"entries":[{"q":"정신성"}]})"));
    auto check = plain(*indexDb().path());
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT count(*) FROM pwn")).toInt(), 0);
    // The table's name is ta"b'le, with both kinds of quote in it. The term fix reaches tables
    // outside the known set, so it has to quote their names correctly.
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT t FROM \"ta\"\"b'le\"")).toString(),
              QStringLiteral("정신적"));
}

TEST(IndexDb, AViewInPlaceOfATableReadsAsNothing) {
    const QString f = home() + QStringLiteral("/viewy.qrvi");
    plain(f)->execScript(
        QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT); INSERT INTO db_info VALUES ('kind', 'index');"
                       "CREATE TABLE src (json TEXT, deleted INTEGER, code TEXT);"
                       "CREATE VIEW ix_entry AS SELECT json, deleted, code FROM src"));
    indexDb().init(docs());
    // The import succeeds because db_info is a real table with the right kind. The view is noticed
    // only when the entries are read, and then the result is empty instead of an error.
    ASSERT_TRUE(indexDb().importFile(f));
    EXPECT_FALSE(indexDb().inventoryJson());
}

TEST(IndexDb, EditsTravelAsItemsAndApplyOnce) {
    auto store = bindStore();
    indexDb().init(docs());
    ASSERT_TRUE(indexDb().importFile(makeIndex(QStringLiteral("s.qrvi"), QString(), QStringLiteral("1"),
                                               {{QStringLiteral("a"), QStringLiteral("{}")}})));
    // The file was built without a uuid, so the key falls back to "index" where the uuid would
    // stand.
    const QString key = QStringLiteral("syncmap:ix:index");
    ASSERT_EQ(indexDb().syncKey(), key);

    indexDb().saveEdit(QStringLiteral("a"), {{QStringLiteral("title"), QStringLiteral("T")}});
    json map = ItemSync::read(key);
    // An edit becomes an item keyed by "c:" and the entry's code, with its fields and a time
    // stamp.
    EXPECT_EQ(map["c:a"]["fields"], (json{{"title", "T"}}));
    EXPECT_EQ(apply(), 0); // its own edit does not come back

    // Another device: a newer edit of "b", a tombstone for "a", and an item of no entry.
    const qint64 later = map["c:a"]["ts"].get<qint64>() + 10;
    map["c:b"] = json{{"fields", {{"n", 2}}}, {"ts", later}};
    map["c:a"] = json{{"del", true}, {"ts", later}};
    map["x:other"] = json{{"ts", later}};
    // Puts the changed map in place as if it had come from another device. Both items are 10 later
    // than the local edit, so they win over it.
    listDbSyncService().put(key, QString::fromStdString(map.dump()));
    const int rev = indexDb().revision();
    // Two items count: the edit of b and the tombstone for a. The x: item is passed over, and the
    // two changes together raise the revision once.
    EXPECT_EQ(apply(), 2);
    EXPECT_EQ(indexDb().revision(), rev + 1);
    const auto edits = indexDb().loadEdits();
    EXPECT_FALSE(edits.contains(QStringLiteral("a")));
    EXPECT_EQ(edits.value(QStringLiteral("b")).value(QStringLiteral("n")), QStringLiteral("2"));
    auto check = plain(*indexDb().path());
    // The author column sets edits that came in through sync apart from others.
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT author FROM ix_edit WHERE code = 'b'")).toString(),
              QStringLiteral("sync"));
    // Applying the same items again must find nothing new, or each sync would raise the revision.
    EXPECT_EQ(apply(), 0);

    // Clearing an edit publishes a tombstone.
    indexDb().saveEdit(QStringLiteral("b"), {});
    // Saving an empty field list removes the edit here, but the item stays with "del" set so that
    // other devices learn of the removal.
    EXPECT_TRUE(ItemSync::read(key)["c:b"]["del"].get<bool>());
    EXPECT_TRUE(indexDb().loadEdits().isEmpty());
}
