/*
 * Exercises the research database code at two levels: opening one file with openRdbFile, and
 * running the hub that keeps a set of attached files. Most hub tests go the same way: they build
 * small SQLite files in a folder of their own, write hub.json beside them, call init, and then
 * compare the hub's lists, its saved settings, its generation number and its changed signal. The
 * order matters, because init reads the settings at that moment and a second init on the same
 * folder reads nothing again. The hub is one object for the whole process, so its state carries
 * over from test to test and generation is compared with a value taken just before.
 */
#include "db/database.h"
#include "services/sync/adapters/item_sync.h"
#include "services/research/hub/research_db_file.h"
#include "services/research/hub/research_db_hub.h"
#include "research/research_hub/research_fixture.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QFileInfo>
#include <memory>
#include <thread>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

// The same object on each call. Whatever folder, switches and open files one test leaves behind
// are still there when the next begins, until init moves the hub to another folder.
ResearchDbHub& hub() {
    return ResearchDbHub::instance();
}

QString home() {
    return test::TempHome::current()->path();
}

// Each test starts the hub on a documents folder of its own, so the tests also hold when they
// share one process.
QString docsFor(const QString& name) {
    // The same name gives the same folder again, so two tests must not share a name: the later
    // init would find the hub already there and skip reading the new hub.json.
    const QString d = home() + QStringLiteral("/docs-") + name;
    QDir().mkpath(d);
    return d;
}

// The hub derives this folder from the documents folder by itself; tests need the path beforehand
// to put files and hub.json in place before init runs.
QString hubDir(const QString& docs) {
    return docs + QStringLiteral("/research_db");
}

using Info = test::DbInfoRows;

// A small research file: db_info rows as given, one event whose title carries a word the one-time
// term fix rewrites.
QString makeRdb(const QString& path, const Info& info, const QString& extraSql = {}) {
    // The stored title is '영적 여정'. Opened writable through the code under test, it becomes '정신적
    // 여정', so reading the title back tells whether a file was written to or left alone.
    auto db = test::createSqliteFile(
        path,
        QStringLiteral(
            "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
            "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT,"
            " edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
            "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT, edited "
            "INTEGER,"
            " updated_at TEXT, author TEXT, deleted INTEGER);"
            "INSERT INTO rs_event (id, title, json, origin, edited, deleted) VALUES ('e1', '영적 여정', '{}',"
            " 'received', 0, 0)"),
        info);
    // Extra statements run on the same connection after the base tables exist, so they may refer
    // to rs_event and rs_story.
    if (!extraSql.isEmpty()) db->execScript(extraSql);
    db->close();
    return path;
}

// A path that cannot be opened, such as an absent file or a folder, gives an empty array.
// Before-and-after comparisons therefore work for those too, but need a separate check of
// existence.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeHubFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves just this helper, not the test that called it; the macro also needs
    // the function to return void. The data reaches the disk when f is destroyed at the end.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Reads through the file's own handle, so the file must still be open. The id 'e1' is the one
// event that makeRdb inserts.
QString titleOf(const RdbFile& f) {
    return f.handle->scalar(QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")).toString();
}

// What the hub printed while `f` ran.
QString logOf(const std::function<void()>& f) {
    // The capture swaps file descriptor 1 for the duration of the call, so output that other
    // threads write to stdout meanwhile lands in the result as well.
    return test::rdb::printedBy(f);
}

// ru_maxrss counts kilobytes on Linux, hence the factor of 1024. The figure is a high-water mark
// that does not go down, so what counts is the difference between two readings around a call.
qint64 peakResidentBytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Another program writing the file: until the returned connection commits, opening it waits.
std::shared_ptr<Database> lockExclusively(const QString& path) {
    // WAL stays off because readers can go on during an exclusive transaction in that mode; with a
    // rollback journal they are kept out too. The caller has to run COMMIT on the returned
    // connection to let others in.
    OpenOptions o;
    o.wal = false;
    o.createParentFolders = false;
    auto db = Database::openFile(path, o);
    db->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    return db;
}

// Keeps the order of the list, so comparing the result with a QStringList checks the order of the
// files along with their presence.
QStringList pathsOf(const QList<RdbFile>& files) {
    QStringList out;
    for (const RdbFile& f : files)
        out << f.path;
    return out;
}

} // namespace

// Runs a table of db_info contents through one path and checks what the accessors make of them.
// The path is reused, so the file is closed at the end of each turn before the next one is built
// in its place.
TEST(ResearchDbFile, DefaultsComeFromThePathWhenDbInfoIsSilent) {
    // One set of db_info rows with the values expected from it. `research` is the expected answer
    // of isResearch, which turns on the kind alone in these cases.
    struct Case {
        const char* label;
        Info info;
        QString uuid, kind, nameKo, nameEn;
        qint64 version;
        bool research;
    };
    // The space in the name is deliberate test data: without a stored name, the whole last part of
    // the path, extension included, has to come back as the name. The full path stands in for a
    // missing uuid.
    const QString path = home() + QStringLiteral("/files/Korea 2024.qrvr");
    // Version text that is no plain number counts as 0, so "v12" does not become 12. The value
    // 202401021530 does not fit in 32 bits and checks that the version is carried in 64. A lone
    // name_ko serves for both languages. An unfamiliar kind such as "velmar" still counts as
    // research, while docs, chronology and scripture do not.
    const std::vector<Case> cases = {
        {"no rows", {}, path, "custom", "Korea 2024.qrvr", "Korea 2024.qrvr", 0, true},
        {"empty version",
         {{"version", ""}, {"uuid", "u1"}},
         "u1",
         "custom",
         "Korea 2024.qrvr",
         "Korea 2024.qrvr",
         0,
         true},
        {"text version",
         {{"version", "v12"}, {"kind", "docs"}},
         path,
         "docs",
         "Korea 2024.qrvr",
         "Korea 2024.qrvr",
         0,
         false},
        {"number version",
         {{"version", "202401021530"}, {"kind", "chronology"}, {"name_ko", "연표"}},
         path,
         "chronology",
         "연표",
         "연표",
         202401021530,
         false},
        {"both names",
         {{"kind", "scripture"}, {"name_ko", "경전"}, {"name_en", "Scripture"}},
         path,
         "scripture",
         "경전",
         "Scripture",
         0,
         false},
        {"other kind", {{"kind", "velmar"}}, path, "velmar", "Korea 2024.qrvr", "Korea 2024.qrvr", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        makeRdb(path, c.info);
        const std::optional<RdbFile> f = openRdbFile(path, true);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->uuid(), c.uuid);
        EXPECT_EQ(f->kind(), c.kind);
        EXPECT_EQ(f->version(), c.version);
        EXPECT_EQ(f->nameKo(), c.nameKo);
        EXPECT_EQ(f->nameEn(), c.nameEn);
        EXPECT_EQ(f->isResearch(), c.research);
        EXPECT_EQ(f->bytes(), QFileInfo(path).size());
        closeRdbFile(*f);
    }
    // A path written with Windows separators names its file after the last "\".
    RdbFile foreign;
    foreign.path = QStringLiteral("C:\\Users\\me\\research\\World.qrvr");
    EXPECT_EQ(foreign.nameKo(), QStringLiteral("World.qrvr"));
    // Nothing exists at that path and no handle was set, so the size has to come out as 0 rather
    // than as an error.
    EXPECT_EQ(foreign.bytes(), 0);
}

// Puts seven unusable paths and one good file through openRdbFile. A refusal must come with an
// error text and leave the disk as it was; the good file must open with SQLite's protections
// switched on.
TEST(ResearchDbFile, OpensDefensivelyAndRefusesWhatIsNoResearchFile) {
    const QString dir = home() + QStringLiteral("/open-cases");
    // A trigger would fire on the term fix's update if the file's schema were trusted.
    const QString good = makeRdb(dir + QStringLiteral("/good.qrvr"), {{"uuid", "g"}},
                                 QStringLiteral("CREATE TABLE fired (x TEXT);"
                                                "CREATE TRIGGER t AFTER UPDATE ON rs_event BEGIN"
                                                " INSERT INTO fired VALUES ('yes'); END"));
    writeHubFile(dir + QStringLiteral("/text.qrvr"), "this is not a database at all, only some text\n");
    // SQLite accepts a file of zero bytes as a new, empty database, so this one has to be turned
    // down for what it lacks and not for a bad header.
    writeHubFile(dir + QStringLiteral("/empty.qrvr"), QByteArray());
    // Sound schema and db_info, one damaged page further on that only a check of the whole file sees.
    QByteArray damaged = bytesOf(makeRdb(dir + QStringLiteral("/damaged.qrvr"), {{"uuid", "d"}}));
    // More than 12288 bytes means at least four pages of 4096, which keeps the page overwritten
    // below well away from the first one, where the schema starts.
    ASSERT_GT(damaged.size(), 3 * 4096);
    // Overwrites the last 4096 bytes in place. The length does not change, so the page count in
    // the header still agrees with the file and the size alone gives no hint of the damage.
    for (qsizetype i = damaged.size() - 4096; i < damaged.size(); ++i)
        damaged[i] = char(0xA5 ^ (i & 0xFF));
    writeHubFile(dir + QStringLiteral("/damaged.qrvr"), damaged);
    // A header that promises pages the file does not have.
    writeHubFile(dir + QStringLiteral("/cut.qrvr"), bytesOf(good).left(200));
    OpenOptions o;
    o.wal = false;
    // A sound database that even has an rs_event table, but no db_info. Having the right kind of
    // content table must not be enough.
    auto noInfo = Database::openFile(dir + QStringLiteral("/noinfo.qrvr"), o);
    noInfo->exec(QStringLiteral("CREATE TABLE rs_event (id TEXT)"));
    noInfo->close();
    // A folder with the extension of a research file: its name and its existence look right, yet
    // there is nothing to open as a database.
    QDir().mkpath(dir + QStringLiteral("/folder.qrvr"));

    for (const char* name : {"text.qrvr", "empty.qrvr", "damaged.qrvr", "cut.qrvr", "noinfo.qrvr",
                             "folder.qrvr", "absent.qrvr"}) {
        SCOPED_TRACE(name);
        const QString p = dir + QLatin1Char('/') + QLatin1String(name);
        // Existence is noted as well as the bytes, because SQLite by default creates an absent
        // file when opening it. Such a file could be empty, and bytesOf would then give the same
        // answer before and after.
        const bool existed = QFileInfo::exists(p);
        const QByteArray before = bytesOf(p);
        QString error;
        EXPECT_FALSE(openRdbFile(p, true, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(QFileInfo::exists(p), existed);
        EXPECT_EQ(bytesOf(p), before);
    }
    EXPECT_FALSE(openRdbFile(QStringLiteral("relative/good.qrvr"), true));

    // The good file is opened after the refusals, since the term fix changes its bytes and
    // cut.qrvr was made from the unchanged ones.
    const std::optional<RdbFile> f = openRdbFile(good, true);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->writable);
    EXPECT_EQ(f->handle->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 0);
    EXPECT_EQ(titleOf(*f), QStringLiteral("정신적 여정"));
    // The new title just read proves that the update on rs_event took place, so a count of 0 means
    // the trigger did not run, not that it had no occasion to.
    EXPECT_EQ(f->handle->scalar(QStringLiteral("SELECT count(*) FROM fired")).toInt(), 0);
    // Defensive mode: the schema cannot be rewritten through SQL.
    f->handle->exec(QStringLiteral("PRAGMA writable_schema = ON"));
    EXPECT_THROW(f->handle->exec(QStringLiteral("UPDATE sqlite_master SET sql = sql")), SqlError);
    closeRdbFile(*f);
}

// Small files whose schema is costly to evaluate. SQLite evaluates CHECK expressions for stored
// rows during an integrity check, so one row is enough to set off the large allocation if no limit
// stands in the way.
TEST(ResearchDbFile, HostileSchemasAreRefusedWithoutAGiantAllocation) {
    // A schema that must be refused, and the reason looked for in the error. Each schema names its
    // table rs_note, so one INSERT that gives just a rowid fits them all, whatever their columns.
    struct Case {
        const char* label;
        QString schema;
        const char* why; // a piece of SQLite's own message
    };
    // The connection that builds the file accepts 300 columns, so the refusal must come from
    // tighter limits at opening. The test after this one sets the other bound: a table of 40
    // columns has to open.
    QStringList manyColumns;
    for (int i = 0; i < 300; ++i)
        manyColumns << QStringLiteral("c%1 TEXT").arg(i);
    // Joined with "+", these make one expression nested about 200 levels deep, since each addition
    // takes the result of the previous one as its left side.
    QStringList ones(200, QStringLiteral("1"));
    // The 900 million bytes asked for in the first two cases lie below SQLite's default length
    // limit of one billion, so a connection with default limits would go ahead and build the
    // value.
    const std::vector<Case> cases = {
        {"900 MB string in a CHECK",
         QStringLiteral("CREATE TABLE rs_note (id TEXT, body TEXT CHECK (printf('%.*c', 9e8, 'x') <> ''))"),
         "printf"},
        {"zeroblob in a CHECK",
         QStringLiteral("CREATE TABLE rs_note (id TEXT, body TEXT CHECK (length(zeroblob(900000000)) > 0))"),
         "too big"},
        {"300 columns", QStringLiteral("CREATE TABLE rs_note (%1)").arg(manyColumns.join(QStringLiteral(", "))),
         "too many columns"},
        {"deep CHECK expression",
         QStringLiteral("CREATE TABLE rs_note (id TEXT, body TEXT CHECK (%1 > 0))").arg(ones.join(QLatin1Char('+'))),
         "too large"},
    };
    const QString dir = home() + QStringLiteral("/hostile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.label).replace(QLatin1Char(' '), QLatin1Char('_')) +
                             QStringLiteral(".qrvr");
        // A few kilobytes on the disk; the row goes in without its CHECK being run here.
        makeRdb(path, {{"uuid", "hostile"}},
                c.schema + QStringLiteral(";PRAGMA ignore_check_constraints = ON;"
                                          "INSERT INTO rs_note (rowid) VALUES (1)"));
        // Guards the point of the test: the file itself is tiny, so a rise in memory can come from
        // evaluating the schema but not from reading the data.
        ASSERT_LT(QFileInfo(path).size(), 64 * 1024);

        // Taken after the file is built, so that the memory used for building it is already part
        // of the starting figure.
        const qint64 peakBefore = peakResidentBytes();
        QString error;
        EXPECT_FALSE(openRdbFile(path, true, &error));
        // A string of hundreds of megabytes would raise the process's peak by as much.
        EXPECT_LT(peakResidentBytes() - peakBefore, 64 * 1024 * 1024);
        // Looks for the expected reason, because a file refused for some unrelated fault would
        // pass the checks above as well.
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

// The counterpart of the test before: limits strict enough for those schemas must still let big
// but ordinary content through, and without cutting it short.
TEST(ResearchDbFile, LargeButRealisticFilesStillOpen) {
    // A topic map of a few megabytes, a long story, a wide table and a CHECK of the usual kind.
    QStringList columns;
    for (int i = 0; i < 40; ++i)
        columns << QStringLiteral("c%1 TEXT").arg(i);
    const QString path = makeRdb(
        home() + QStringLiteral("/large/big.qrvr"), {{"uuid", "big"}},
        QStringLiteral("CREATE TABLE rs_meta (k TEXT PRIMARY KEY, v TEXT CHECK (v <> ''));"
                       "INSERT INTO rs_meta VALUES ('topic_map', json_array(printf('%.*c', 3000000, 't')));"
                       "INSERT INTO rs_story (id, title, json, deleted) VALUES"
                       " ('s1', 'long', json_object('text', printf('%.*c', 1000000, 's')), 0);"
                       "CREATE TABLE rs_wide (%1);")
            .arg(columns.join(QStringLiteral(", "))));
    QString error;
    const std::optional<RdbFile> f = openRdbFile(path, true, &error);
    ASSERT_TRUE(f) << error.toStdString();
    // json_array wraps the 3000000 characters in [" and "], four more, which gives 3000004.
    EXPECT_EQ(f->handle->scalar(QStringLiteral("SELECT length(v) FROM rs_meta WHERE k = 'topic_map'")).toInt(),
              3000004);
    // The object is {"text":" with 9 characters, then 1000000 letters, then "} with 2, which gives
    // 1000011.
    EXPECT_EQ(f->handle->scalar(QStringLiteral("SELECT json FROM rs_story WHERE id = 's1'")).toString().size(),
              1000011);
    closeRdbFile(*f);
}

// Calls the hub's methods with no folder set. They must return quietly, change nothing and emit no
// signal.
TEST(ResearchHub, NothingHappensBeforeInit) {
    // Once another test in this process has called init, the hub has a folder and cannot go back
    // to the state wanted here, so the test is skipped instead of failing.
    if (hub().hubFolder()) GTEST_SKIP() << "needs a process of its own";
    RdbFile f;
    f.path = QStringLiteral("/x/research_db/a.qrvr");
    QSignalSpy spy(&hub(), &ResearchDbHub::changed);
    hub().rescan();
    hub().setOn(QStringLiteral("u"), false);
    hub().setEnabled(false);
    hub().forgetMissing(QStringLiteral("/x"));
    hub().detach(QStringLiteral("u"));
    EXPECT_FALSE(hub().checkFiles());
    EXPECT_FALSE(hub().isAppCopy(f));
    EXPECT_FALSE(hub().hubFolder());
    EXPECT_TRUE(hub().onFiles().isEmpty());
    // Still true although setEnabled(false) was called above: without a folder the call is
    // dropped, not remembered for later.
    EXPECT_TRUE(hub().enabled());
    EXPECT_EQ(hub().generation(), 0);
    EXPECT_EQ(spy.count(), 0);
}

// One init with a hub.json that uses every key these tests know, with a few odd values mixed in.
// The files stand in the hub folder, so they are opened writable.
TEST(ResearchHub, InitReadsSettingsAndOpensTheAttachedFiles) {
    const QString docs = docsFor(QStringLiteral("init"));
    const QString dir = hubDir(docs);
    const QString a = makeRdb(dir + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}, {"kind", "korea"}});
    const QString b = makeRdb(dir + QStringLiteral("/b.qrvr"), {{"uuid", "ub"}, {"kind", "docs"}});
    const QString c = makeRdb(dir + QStringLiteral("/c.qrvr"), {{"uuid", "uc"}, {"kind", "world"}});
    writeHubFile(dir + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"enabled":true,"off":["uc",7],"attached":["%1","%2","%3"],)"
                             R"("ids":{"%1":"ua","%2":"ub","%3":"uc"},)"
                             R"("names":{"ua":{"ko":" 내 자료 ","en":""},"ub":"skip me"},"writeTo":"ua"})")
                  .arg(a, b, c)
                  .toUtf8());
    QSignalSpy spy(&hub(), &ResearchDbHub::changed);
    const qint64 generation = hub().generation();
    hub().init(docs);

    EXPECT_EQ(hub().hubFolder(), dir);
    EXPECT_EQ(hub().attached(), QStringList({a, b, c}));
    // Switched off is not closed: uc is among the open files but missing from the files that are
    // on. Both lists keep the order of "attached".
    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({a, b, c}));
    EXPECT_EQ(pathsOf(hub().onFiles()), QStringList({a, b}));
    // The number 7 in the settings is kept as the text "7" and does not spoil the list.
    EXPECT_EQ(hub().off(), QStringList({QStringLiteral("uc"), QStringLiteral("7")}));
    EXPECT_EQ(hub().writeTo(), QStringLiteral("ua"));
    EXPECT_EQ(hub().ids().value(b), QStringLiteral("ub"));
    // Its entry is a string where an object with ko and en belongs. That entry alone is dropped;
    // the name of ua next to it survives.
    EXPECT_FALSE(hub().names().contains(QStringLiteral("ub")));
    // Blanks around the stored name are gone. The second argument picks the language: false asks
    // for the ko name, true for the en name.
    EXPECT_EQ(hub().customName(hub().openFiles()[0], false), QStringLiteral("내 자료"));
    EXPECT_FALSE(hub().customName(hub().openFiles()[1], true));
    EXPECT_TRUE(hub().missing().isEmpty());
    EXPECT_TRUE(hub().hasResearch());
    EXPECT_TRUE(hub().linked());
    EXPECT_TRUE(hub().koreaOn());
    EXPECT_TRUE(hub().isAppCopy(hub().openFiles()[0]));
    // Three files were opened, but the whole start counts as one change: one step of the
    // generation and one signal.
    EXPECT_EQ(hub().generation(), generation + 1);
    EXPECT_EQ(spy.count(), 1);
    // Files of the hub folder are writable and got the one-time term fix.
    EXPECT_TRUE(hub().openFiles()[0].writable);
    EXPECT_EQ(titleOf(hub().openFiles()[0]), QStringLiteral("정신적 여정"));
    EXPECT_TRUE(hub().openFiles()[0].info.contains(QStringLiteral("spirit1012")));
}

// A folder without hub.json is a normal first start. The hub makes its folder but writes no
// settings, and with nothing attached linked() is false.
TEST(ResearchHub, InitCreatesTheFolderAndFindsNothingWithoutSettings) {
    const QString docs = docsFor(QStringLiteral("bare"));
    const qint64 generation = hub().generation();
    hub().init(docs);
    EXPECT_TRUE(QFileInfo(hubDir(docs)).isDir());
    EXPECT_TRUE(hub().openFiles().isEmpty());
    EXPECT_FALSE(hub().hasResearch());
    EXPECT_FALSE(hub().linked());
    EXPECT_FALSE(QFileInfo::exists(hubDir(docs) + QStringLiteral("/hub.json")));
    EXPECT_EQ(hub().generation(), generation + 1);
}

// Checks both sides of the rule that the folder decides: the same one keeps the open handles, a
// different one closes them and starts over.
TEST(ResearchHub, SecondInitAtTheSameFolderDoesNothingMore) {
    const QString docs = docsFor(QStringLiteral("twice"));
    const QString a = makeRdb(hubDir(docs) + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}});
    writeHubFile(hubDir(docs) + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"attached":["%1"]})").arg(a).toUtf8());
    hub().init(docs);
    ASSERT_EQ(hub().openFiles().size(), 1);
    // Holding a reference keeps the connection object alive after the hub lets go of it, so
    // isClosed can still be asked further down.
    const std::shared_ptr<Database> handle = hub().openFiles()[0].handle;
    const qint64 generation = hub().generation();

    QSignalSpy spy(&hub(), &ResearchDbHub::changed);
    // The trailing slash checks that the folders are compared after tidying the path, not as raw
    // text.
    hub().init(docs + QStringLiteral("/"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(hub().generation(), generation);
    ASSERT_EQ(hub().openFiles().size(), 1);
    EXPECT_EQ(hub().openFiles()[0].handle, handle);
    EXPECT_FALSE(handle->isClosed());

    // Another folder restarts the hub there: old handles closed, its own settings read.
    const QString other = docsFor(QStringLiteral("twice-other"));
    const QString b = makeRdb(hubDir(other) + QStringLiteral("/b.qrvr"), {{"uuid", "ub"}});
    writeHubFile(hubDir(other) + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"enabled":false,"attached":["%1"]})").arg(b).toUtf8());
    hub().init(other);
    EXPECT_TRUE(handle->isClosed());
    EXPECT_EQ(hub().hubFolder(), hubDir(other));
    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({b}));
    EXPECT_FALSE(hub().enabled());
    EXPECT_FALSE(hub().hasResearch());
    EXPECT_FALSE(hub().koreaOn());
    // The spy has watched both calls, so this one signal belongs to the move; the repeated init
    // added none. The file is open all the same, and the research is off because its settings say
    // enabled false.
    EXPECT_EQ(spy.count(), 1);
}

// Holds one attached file locked so that the background start cannot finish, then checks what the
// hub answers in the meantime and what it hands over afterwards.
TEST(ResearchHub, BackgroundStartLeavesTheCallerFreeAndHandsTheFilesOverWithOneChange) {
    const QString docs = docsFor(QStringLiteral("background"));
    const QString dir = hubDir(docs);
    const QString a = makeRdb(dir + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}});
    const QString gone = dir + QStringLiteral("/gone.qrvr");
    writeHubFile(dir + QStringLiteral("/hub.json"), QStringLiteral(R"({"attached":["%1","%2"]})").arg(a, gone).toUtf8());
    const std::shared_ptr<Database> holder = lockExclusively(a);
    QSignalSpy spy(&hub(), &ResearchDbHub::changed);
    const qint64 generation = hub().generation();

    // The file stays locked until after these calls: had one of them waited for the start, it
    // would never return, or return with the files open.
    hub().initInBackground(docs);
    // What the home page asks next, with the same folder.
    hub().init(docs);
    // While the start is running there is nothing to compare with the disk, so checkFiles reports
    // no change. The folder is known at once, the files are not.
    EXPECT_FALSE(hub().checkFiles());
    EXPECT_EQ(hub().hubFolder(), dir);
    EXPECT_TRUE(hub().openFiles().isEmpty());
    // qWait runs the event loop, so a notice already posted to this thread would be delivered now
    // and counted.
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0) << "the start cannot have opened the locked file yet";

    holder->exec(QStringLiteral("COMMIT"));
    holder->close();
    // The result needs this thread's event loop to arrive; qWaitFor runs it while waiting, where a
    // plain sleep would block the handover.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 10000));
    EXPECT_EQ(hub().generation(), generation + 1);
    ASSERT_EQ(pathsOf(hub().openFiles()), QStringList({a}));
    EXPECT_EQ(hub().missing(), QStringList({gone}));
    const RdbFile f = hub().openFiles()[0];
    EXPECT_TRUE(f.writable);
    EXPECT_EQ(titleOf(f), QStringLiteral("정신적 여정"));
    // The handle must belong to this thread once it is handed over, even though the start ran in
    // the background.
    EXPECT_EQ(f.handle->thread(), QThread::currentThread());
    // Gives a second notice the chance to arrive, so the count after it shows that the missing
    // file did not cause a change of its own.
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 1);
}

// Calls setOn while the start is still held up by a lock. Had setOn worked on the hub's still
// empty lists and saved them, the attached files and names in hub.json would be lost.
TEST(ResearchHub, AChangeAskedDuringTheBackgroundStartWaitsForItAndKeepsWhatItRead) {
    const QString docs = docsFor(QStringLiteral("background-change"));
    const QString dir = hubDir(docs);
    const QString a = makeRdb(dir + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}});
    const QString b = makeRdb(dir + QStringLiteral("/b.qrvr"), {{"uuid", "ub"}});
    writeHubFile(dir + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"attached":["%1","%2"],"names":{"ub":{"ko":"둘","en":"two"}}})").arg(a, b).toUtf8());
    const std::shared_ptr<Database> holder = lockExclusively(a);
    hub().initInBackground(docs);
    QSignalSpy spy(&hub(), &ResearchDbHub::changed);

    // The lock goes from another thread while this one waits inside setOn.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Runs on the helper thread. This thread leaves the connection alone until join has
        // returned, so the two do not use it at the same time.
        holder->exec(QStringLiteral("COMMIT"));
    });
    hub().setOn(QStringLiteral("ua"), false);
    release.join();

    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({a, b}));
    EXPECT_EQ(pathsOf(hub().onFiles()), QStringList({b}));
    // Two changes: the files taken over from the start, then the switch of ua. Both have been
    // signalled by the time setOn returns.
    EXPECT_EQ(spy.count(), 2);
    // The saved settings are the start's with the change on top, not an empty list with it.
    const QByteArray saved = bytesOf(dir + QStringLiteral("/hub.json"));
    EXPECT_TRUE(saved.contains(a.toUtf8())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(b.toUtf8())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QByteArray(R"("off":["ua"])"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("둘").toUtf8())) << saved.toStdString();
    // The start's own notice arrives later and finds nothing left to do.
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 2);
    holder->close();
}

// An empty, a blank and a relative path are refused with a log line, and the hub stays on whatever
// folder it had, or on none.
TEST(ResearchHub, InitWithoutAUsableFolderDoesNothing) {
    const std::optional<QString> before = hub().hubFolder();
    for (const QString& bad : {QString(), QStringLiteral("  "), QStringLiteral("relative/docs")}) {
        SCOPED_TRACE(bad.toStdString());
        const QString log = logOf([&] { hub().init(bad); });
        EXPECT_EQ(hub().hubFolder(), before);
        EXPECT_TRUE(log.contains(QStringLiteral("[RDB] init refused"))) << log.toStdString();
    }
    // Shows that the relative path was not created below the working directory either.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

// Feeds faulty settings to init. The hub must start in each case, keep the values read before the
// fault and use the defaults for the rest.
TEST(ResearchHub, HostileSettingsKeepWhatWasReadBeforeTheFault) {
    struct Case {
        // The text of hub.json and what should remain of it. `attached` is a number of entries,
        // not of open files: /nowhere/a.qrvr does not exist but still counts as attached.
        const char* label;
        QByteArray text;
        QStringList off;
        bool enabled;
        int attached;
        bool logged;
    };
    // With writeTo as a number, off has been read and stays {"u"}, while enabled false comes too
    // late and the default true remains. With a bad entry in attached, enabled false has been
    // taken over, but the list is dropped as a whole, so the count is 0 and not 1. The text
    // "false" for enabled is no fault: it counts as true and logs nothing. The last case exceeds 5
    // MiB and none of its values are used.
    const std::vector<Case> cases = {
        {"not json", "{\"off\":[\"u\"", {}, true, 0, true},
        {"an array", "[1,2]", {}, true, 0, true},
        {"off not a list", R"({"off":"u","enabled":false})", {}, true, 0, true},
        {"writeTo a number", R"({"off":["u"],"writeTo":5,"enabled":false})", {"u"}, true, 0, true},
        {"attached with a number",
         R"({"off":["u"],"enabled":false,"attached":["/nowhere/a.qrvr",3]})",
         {"u"},
         false,
         0,
         true},
        {"ids with a list",
         R"({"attached":["/nowhere/a.qrvr"],"ids":{"/nowhere/a.qrvr":[1]}})",
         {},
         true,
         1,
         true},
        {"enabled not boolean", R"({"enabled":"false","attached":["/nowhere/a.qrvr"]})", {}, true, 1, false},
        {"too large",
         QByteArray(R"({"enabled":false,"x":")") + QByteArray(5 * 1024 * 1024, 'x') + "\"}",
         {},
         true,
         0,
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The counter gives each case a new folder; on a folder already in use init would not read
        // the new settings.
        const QString docs = docsFor(QStringLiteral("hostile-%1").arg(++n));
        writeHubFile(hubDir(docs) + QStringLiteral("/hub.json"), c.text);
        const QString log = logOf([&] { hub().init(docs); });
        EXPECT_EQ(hub().hubFolder(), hubDir(docs));
        EXPECT_EQ(hub().off(), c.off);
        EXPECT_EQ(hub().enabled(), c.enabled);
        EXPECT_EQ(hub().attached().size(), c.attached);
        EXPECT_FALSE(hub().writeTo());
        EXPECT_TRUE(hub().ids().isEmpty());
        EXPECT_EQ(log.contains(QStringLiteral("[RDB] settings")), c.logged) << log.toStdString();
    }
}

// Attaches paths that point outside the hub folder, through a link, through ".." or to files that
// are no database. Each gets its own treatment: opened read-only, left closed, reported missing or
// refused.
TEST(ResearchHub, HostilePathsNeverReachFilesOutsideTheHubFolder) {
    const QString docs = docsFor(QStringLiteral("paths"));
    const QString dir = hubDir(docs);
    // A research file elsewhere on the disk, one the term fix would change.
    const QString outside = makeRdb(home() + QStringLiteral("/elsewhere/theirs.qrvr"), {{"uuid", "theirs"}});
    // Taken before init, so that the comparison covers opening the file as well as the update
    // tried on it later.
    const QByteArray outsideBefore = bytesOf(outside);
    writeHubFile(dir + QStringLiteral("/text.qrvr"), "plain text, no database\n");
    // A link inside the hub folder to it counts as outside too.
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/link.qrvr")));
    QByteArray damaged = bytesOf(makeRdb(dir + QStringLiteral("/damaged.qrvr"), {{"uuid", "d"}}));
    // Everything after the first page is overwritten, so the schema can still be read but the
    // tables behind it cannot.
    for (qsizetype i = 4096; i < damaged.size(); ++i)
        damaged[i] = char(0x5A ^ (i & 0xFF));
    writeHubFile(dir + QStringLiteral("/damaged.qrvr"), damaged);
    const QString ok = makeRdb(dir + QStringLiteral("/ok.qrvr"), {{"uuid", "ok"}});
    // The link comes after its target on purpose: both lead to the same database, and the first
    // one listed is the one that opens. A good file at the end shows that the bad entries before
    // it do not stop the rest.
    const QStringList attached = {outside,
                                  dir + QStringLiteral("/link.qrvr"),
                                  QStringLiteral("../../elsewhere/theirs.qrvr"),
                                  dir + QStringLiteral("/sub/.."),
                                  dir + QStringLiteral("/.."),
                                  dir + QStringLiteral("/text.qrvr"),
                                  dir + QStringLiteral("/damaged.qrvr"),
                                  ok};
    QStringList quoted;
    for (const QString& p : attached)
        quoted << QLatin1Char('"') + p + QLatin1Char('"');
    // The ids give the relative path the uuid of a real file and the parent folder a uuid too, so
    // the search that relinks missing files has something to go on and must still leave them
    // alone.
    writeHubFile(
        dir + QStringLiteral("/hub.json"),
        QStringLiteral(R"({"attached":[%1],"ids":{"../../elsewhere/theirs.qrvr":"theirs","%2/..":"x"}})")
            .arg(quoted.join(QLatin1Char(',')), dir)
            .toUtf8());

    const QString log = logOf([&] { hub().init(docs); });

    EXPECT_EQ(bytesOf(outside), outsideBefore);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("-journal")));
    // The outside file is readable but never written.
    const QList<RdbFile> open = hub().openFiles();
    // Of the eight entries two remain: the link is a second copy, three paths count as missing,
    // and text.qrvr and damaged.qrvr exist but fail to open.
    ASSERT_EQ(pathsOf(open), QStringList({outside, ok}));
    EXPECT_FALSE(open[0].writable);
    EXPECT_EQ(titleOf(open[0]), QStringLiteral("영적 여정"));
    // The refusal comes from the connection itself, so a later write through this handle fails too
    // and is not merely avoided during the start.
    EXPECT_THROW(open[0].handle->exec(QStringLiteral("UPDATE rs_event SET title = 'x'")), SqlError);
    EXPECT_EQ(bytesOf(outside), outsideBefore);
    EXPECT_TRUE(open[1].writable);
    // The relative path and the ".." names are missing, not relinked to the folder or its parent.
    EXPECT_EQ(hub().missing(), QStringList({QStringLiteral("../../elsewhere/theirs.qrvr"),
                                            dir + QStringLiteral("/sub/.."), dir + QStringLiteral("/..")}));
    // Entries that could not be opened stay in the list unchanged; a failed start does not remove
    // them from the settings.
    EXPECT_EQ(hub().attached(), attached);
    for (const char* line : {"[RDB] open failed: path=", "[RDB] missing: path=", "[RDB] read-only: path=",
                             "[RDB] second copy left closed"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(dir + QStringLiteral("/text.qrvr"))) << log.toStdString();
    EXPECT_TRUE(log.contains(dir + QStringLiteral("/damaged.qrvr"))) << log.toStdString();
    // The entries ending in ".." lead to these two folders, so both must still be there as folders
    // afterwards.
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QFileInfo(docs).isDir());
}

// Three attached paths no longer exist. World.qrvr is found in the hub folder by its name,
// korea.qrvr by its uuid under another name, and lost.qrvr not at all.
TEST(ResearchHub, MovedFilesAreRelinkedByNameThenByUuid) {
    const QString docs = docsFor(QStringLiteral("relink"));
    const QString dir = hubDir(docs);
    const QString byName = makeRdb(dir + QStringLiteral("/World.qrvr"), {{"uuid", "uw"}, {"kind", "world"}});
    const QString renamed = makeRdb(dir + QStringLiteral("/renamed.qrvr"), {{"uuid", "uk"}});
    makeRdb(dir + QStringLiteral("/other.qrvr"), {{"uuid", "someone-else"}});
    const QString winPath = QStringLiteral("C:\\Users\\me\\World.qrvr");
    const QString gone = home() + QStringLiteral("/usb/korea.qrvr");
    const QString lost = home() + QStringLiteral("/usb/lost.qrvr");
    // The backslashes of the Windows path are doubled because JSON reads a single one as the start
    // of an escape.
    writeHubFile(dir + QStringLiteral("/hub.json"),
              QStringLiteral(
                  R"({"attached":["%1","%2","%3"],"ids":{"%1":"uw","%2":"uk","%3":"ul"},"writeTo":"%1"})")
                  .arg(QString(winPath).replace(QStringLiteral("\\"), QStringLiteral("\\\\")), gone, lost)
                  .toUtf8());
    hub().init(docs);

    EXPECT_EQ(hub().attached(), QStringList({byName, renamed, lost}));
    // writeTo named the old Windows path, so it has to move along with the entry it points to.
    EXPECT_EQ(hub().writeTo(), byName);
    // The ids keep the order in which they were added. A relinked entry is taken out and added
    // again under its new path, so the untouched lost path ends up first.
    EXPECT_EQ(hub().ids().keys(), QStringList({lost, byName, renamed}));
    EXPECT_EQ(hub().ids().value(byName), QStringLiteral("uw"));
    EXPECT_EQ(hub().ids().value(renamed), QStringLiteral("uk"));
    EXPECT_EQ(hub().missing(), QStringList({lost}));
    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({byName, renamed}));
    EXPECT_TRUE(hub().hasResearch());
    // One missing file is enough to make linked() false, although the two others are open and
    // count as research.
    EXPECT_FALSE(hub().linked());
    // The new paths were saved.
    const QByteArray saved = bytesOf(dir + QStringLiteral("/hub.json"));
    EXPECT_TRUE(saved.contains(renamed.toUtf8())) << saved.toStdString();
    EXPECT_FALSE(saved.contains(gone.toUtf8()));

    // The lost file comes back: checkFiles notices and opens it.
    makeRdb(lost, {{"uuid", "ul"}});
    // True means that something changed and was acted on: the file that came back is already open
    // when the call returns.
    EXPECT_TRUE(hub().checkFiles());
    EXPECT_TRUE(hub().missing().isEmpty());
    EXPECT_TRUE(hub().linked());
    EXPECT_EQ(hub().openFiles().size(), 3);
    // Nothing has changed since the last call, so the answer is false; a true here would make a
    // caller that polls refresh without end.
    EXPECT_FALSE(hub().checkFiles());
    // An open file vanishes.
    ASSERT_TRUE(QFile::remove(lost));
    EXPECT_TRUE(hub().checkFiles());
    EXPECT_EQ(hub().missing(), QStringList({lost}));
}

// The files are two, but the uuid is one and decides what counts as the same database. The second
// stays attached and is not reported missing, since it does exist.
TEST(ResearchHub, TwoPathsOfOneDatabaseOpenOnlyTheFirst) {
    const QString docs = docsFor(QStringLiteral("dup"));
    const QString a = makeRdb(hubDir(docs) + QStringLiteral("/a.qrvr"), {{"uuid", "same"}});
    const QString b = makeRdb(hubDir(docs) + QStringLiteral("/b.qrvr"), {{"uuid", "same"}});
    writeHubFile(hubDir(docs) + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"attached":["%1","%2"]})").arg(a, b).toUtf8());
    hub().init(docs);
    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({a}));
    EXPECT_TRUE(hub().missing().isEmpty());
    EXPECT_EQ(hub().attached().size(), 2);
}

// Changes each setting in turn, then compares hub.json as exact text, so the order of keys, the
// spacing and the leaving out of unused keys are all part of what is checked.
TEST(ResearchHub, SwitchesNamesAndForgettingSaveTheSettingsInTheirFixedForm) {
    const QString docs = docsFor(QStringLiteral("switch"));
    const QString dir = hubDir(docs);
    const QString a = makeRdb(dir + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}, {"name_ko", "한국 연구"}});
    const QString gone = home() + QStringLiteral("/gone.qrvr");
    writeHubFile(
        dir + QStringLiteral("/hub.json"),
        QStringLiteral(R"({"attached":["%1","%2"],"ids":{"%1":"ua","%2":"ug"}})").arg(a, gone).toUtf8());
    hub().init(docs);
    ASSERT_EQ(hub().openFiles().size(), 1);
    const RdbFile file = hub().openFiles()[0];
    EXPECT_TRUE(hub().koreaOn());
    QSignalSpy spy(&hub(), &ResearchDbHub::changed);

    hub().setOn(QStringLiteral("ua"), false);
    hub().setOn(QStringLiteral("ua"), false);
    // Switching off twice lists the uuid once.
    EXPECT_EQ(hub().off(), QStringList({QStringLiteral("ua")}));
    EXPECT_TRUE(hub().onFiles().isEmpty());
    EXPECT_FALSE(hub().hasResearch());
    hub().setOn(QStringLiteral("ua"), true);
    EXPECT_TRUE(hub().hasResearch());
    hub().setEnabled(false);
    EXPECT_FALSE(hub().koreaOn());
    EXPECT_FALSE(hub().hasResearch());
    // Names are trimmed before they are kept. The blank one becomes empty text, and the entry
    // stays because the other name has content.
    hub().setCustomName(file, QStringLiteral("  "), QStringLiteral(" Mine "));
    EXPECT_EQ(hub().customName(file, true), QStringLiteral("Mine"));
    hub().forgetMissing(gone);
    EXPECT_TRUE(hub().missing().isEmpty());
    // Six calls, six signals: three of setOn, then setEnabled, setCustomName and forgetMissing.
    // The repeated setOn counts too, although it altered nothing.
    EXPECT_EQ(spy.count(), 6);
    // forgetMissing took the path out of both attached and ids. No writeTo was set, so that key
    // does not appear.
    EXPECT_EQ(QString::fromUtf8(bytesOf(dir + QStringLiteral("/hub.json"))),
              QStringLiteral(R"({"enabled":false,"off":[],"attached":["%1"],"ids":{"%1":"ua"},)"
                             R"("names":{"ua":{"ko":"","en":"Mine"}}})")
                  .arg(a));
    // With both names blank the entry goes away, and as it was the last one, the "names" key
    // disappears from the file with it.
    hub().setCustomName(file, QString(), QStringLiteral(" "));
    EXPECT_FALSE(hub().customName(file, false));
    EXPECT_EQ(QString::fromUtf8(bytesOf(dir + QStringLiteral("/hub.json"))),
              QStringLiteral(R"({"enabled":false,"off":[],"attached":["%1"],"ids":{"%1":"ua"}})").arg(a));

    // The saved settings are what a fresh start reads.
    hub().setEnabled(true);
    // The detour through another folder is needed: init on the current folder would return early
    // and prove nothing about what was saved.
    hub().init(docsFor(QStringLiteral("switch-away")));
    hub().init(docs);
    EXPECT_TRUE(hub().enabled());
    EXPECT_EQ(pathsOf(hub().openFiles()), QStringList({a}));
}

// Detaches one file with an ordinary uuid and one whose uuid is "..", and checks what goes, what
// stays in the settings and what is left on the disk.
TEST(ResearchHub, DetachForgetsTheFileAndOnlyItsOwnCacheFolder) {
    const QString docs = docsFor(QStringLiteral("detach"));
    const QString dir = hubDir(docs);
    const QString a = makeRdb(dir + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}});
    const QString dots = makeRdb(dir + QStringLiteral("/dots.qrvr"), {{"uuid", ".."}});
    writeHubFile(dir + QStringLiteral("/.cache/ua/m1"), "media");
    writeHubFile(dir + QStringLiteral("/.cache/ua@3/m1"), "versioned media");
    writeHubFile(dir + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"off":["ua"],"attached":["%1","%2"],"ids":{"%1":"ua"},)"
                             R"("names":{"ua":{"ko":"가","en":"A"}}})")
                  .arg(a, dots)
                  .toUtf8());
    hub().init(docs);
    ASSERT_EQ(hub().openFiles().size(), 2);
    const std::shared_ptr<Database> handle = hub().openFiles()[0].handle;

    const QByteArray before = bytesOf(dir + QStringLiteral("/hub.json"));
    const qint64 generation = hub().generation();
    // An unknown uuid is ignored entirely: no new generation and no rewriting of hub.json.
    hub().detach(QStringLiteral("not-open"));
    EXPECT_EQ(hub().generation(), generation);
    EXPECT_EQ(bytesOf(dir + QStringLiteral("/hub.json")), before);

    hub().detach(QStringLiteral("ua"));
    EXPECT_TRUE(handle->isClosed());
    EXPECT_EQ(hub().attached(), QStringList({dots}));
    EXPECT_TRUE(hub().off().isEmpty());
    // Detaching clears the file from attached and off, while its id and its custom name stay in
    // the settings.
    EXPECT_EQ(hub().ids().value(a), QStringLiteral("ua"));
    EXPECT_TRUE(hub().names().contains(QStringLiteral("ua")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/.cache/ua")));
    // The folder to delete must match the uuid exactly; "ua@3" merely begins with it and is kept.
    // The research file itself is not deleted either.
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/.cache/ua@3/m1")));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(hub().generation(), generation + 1);

    // A uuid of ".." names the hub folder itself: nothing is deleted.
    const QString log = logOf([] { hub().detach(QStringLiteral("..")); });
    // The file is detached in the normal way; it is just the deleting that is held back, because
    // .cache/.. leads to the hub folder with the settings and research files in it.
    EXPECT_TRUE(hub().openFiles().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/hub.json")));
    EXPECT_TRUE(QFileInfo::exists(dots));
    EXPECT_TRUE(log.contains(QStringLiteral("[RDB] cache left alone"))) << log.toStdString();
}

// The stamp joins the generation, the enabled flag, the uuids that are off and a part for each
// research file that is on, so a change in one of them gives a different text.
TEST(ResearchHub, DataStampFollowsSettingsAndTheFilesOnTheDisk) {
    const QString docs = docsFor(QStringLiteral("stamp"));
    const QString a = makeRdb(hubDir(docs) + QStringLiteral("/a.qrvr"), {{"uuid", "ua"}});
    const QString d = makeRdb(hubDir(docs) + QStringLiteral("/d.qrvr"), {{"uuid", "ud"}, {"kind", "docs"}});
    writeHubFile(hubDir(docs) + QStringLiteral("/hub.json"),
              QStringLiteral(R"({"attached":["%1","%2"]})").arg(a, d).toUtf8());
    hub().init(docs);
    // Read after init, because opening the file runs the term fix and may change it on the disk.
    const QFileInfo fa(a);
    const qint64 generation = hub().generation();
    // For example, generation 7 and a file of 28672 bytes give a stamp that starts with
    // "7|true||28672:". Nothing is off, so the third part is empty.
    const QString expected = QStringLiteral("%1|true||%2:").arg(generation).arg(fa.size());
    const QString first = hub().dataStamp();
    EXPECT_TRUE(first.startsWith(expected)) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QLatin1Char(';')));
    EXPECT_EQ(first.count(QLatin1Char(';')), 1); // the docs file and absent "-wal" add nothing

    // A write to the file changes the stamp without any bump.
    QTest::qWait(5);
    hub().openFiles()[0].handle->exec(QStringLiteral("INSERT INTO rs_story (id, title) VALUES ('s1', 't')"));
    // A small insert can fit in a page that already exists and leave the size as it was, so the
    // size alone would not be enough to tell the two stamps apart.
    const QString second = hub().dataStamp();
    EXPECT_NE(second, first);
    EXPECT_EQ(hub().generation(), generation);

    hub().setOn(QStringLiteral("ua"), false);
    // ua was the one research file that was on. With it off its part is gone, its uuid stands in
    // the third field, and the docs file still adds nothing.
    EXPECT_EQ(hub().dataStamp(), QStringLiteral("%1|true|ua|").arg(generation + 1));
}

// Decided from the path alone: none of the three files exists. The folder "research_db2" starts
// with the same letters as the hub folder, so comparing without the separator after the name would
// wrongly accept it.
TEST(ResearchHub, IsAppCopyNeedsTheHubFolderItself) {
    const QString docs = docsFor(QStringLiteral("copy"));
    hub().init(docs);
    RdbFile inside, sibling, outside;
    inside.path = hubDir(docs) + QStringLiteral("/a.qrvr");
    sibling.path = hubDir(docs) + QStringLiteral("2/a.qrvr");
    outside.path = home() + QStringLiteral("/a.qrvr");
    EXPECT_TRUE(hub().isAppCopy(inside));
    EXPECT_FALSE(hub().isAppCopy(sibling));
    EXPECT_FALSE(hub().isAppCopy(outside));
}
