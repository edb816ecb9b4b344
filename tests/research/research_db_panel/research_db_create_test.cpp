/*
 * Checks how a new research database is made from a template, in two layers. The RdbNewRules tests
 * feed tables of input to the naming, time and info row functions and need no fixture. The
 * RdbCreateTest tests run createResearchDb on real SQLite files under a temporary home and read
 * the result back with the sqlite3 program, so the check does not rest on the code being tested.
 * SetUp hashes the template, and tests compare that hash again after creating from it. The hook
 * before the rename and the busy wait outlive a single test, so TearDown puts both back.
 */
#include "panel_fixture.h"

#include "db/outside_database.h"
#include "services/research/hub/research_db_create.h"

#include <QDateTime>
#include <sqlite3.h>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test::rdbpanel;

namespace {

// The parts are read as local time, which is also how the expected version and created texts are
// written. Milliseconds since the epoch are scaled by 1000 before the extra microseconds are
// added, so ms 999 and us 7 end in .999007.
qint64 microsAt(int y, int mo, int d, int h, int mi, int s, int ms, int us) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() * 1000 + us;
}

// Leaves licence and note at their defaults; a test that needs them sets them on the returned
// copy.
RdbNewFields named(const QString& ko, const QString& en = {}) {
    RdbNewFields f;
    f.nameKo = ko;
    f.nameEn = en;
    f.ext = QStringLiteral("qrvr");
    f.kind = QStringLiteral("custom");
    f.author = QStringLiteral("me");
    return f;
}

TEST(RdbNewRules, ExtensionsNamesAndPaths) {
    struct Ext {
        QString field;
        RdbExtProblem problem;
        QString ext;
    };
    // The rows show that outer blanks and all dots go and letters are lowered before the result is
    // judged: " a.b.c " becomes abc. Twelve characters pass and thirteen do not. The reserved qrvi
    // is matched after the same clean-up, so " q.rvi " is refused as inventory and not as a format
    // problem.
    const QList<Ext> exts{
        {"qrvr", RdbExtProblem::none, "qrvr"},          {".QRVR", RdbExtProblem::none, "qrvr"},
        {" a.b.c ", RdbExtProblem::none, "abc"},        {"abc_123", RdbExtProblem::none, "abc_123"},
        {"abcdefghijkl", RdbExtProblem::none, "abcdefghijkl"},
        {"abcdefghijklm", RdbExtProblem::format, {}},   {"a-b", RdbExtProblem::format, {}},
        {"", RdbExtProblem::format, {}},                {"   ", RdbExtProblem::format, {}},
        {"...", RdbExtProblem::format, {}},             {"연표", RdbExtProblem::format, {}},
        {"qrvi", RdbExtProblem::inventory, {}},         {"QrVi", RdbExtProblem::inventory, {}},
        {" q.rvi ", RdbExtProblem::inventory, {}},
    };
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.field.toStdString());
        EXPECT_EQ(rdbExtProblem(e.field), e.problem);
        // A refused field has no extension to compare, so its expected text is left empty in the
        // table.
        if (e.problem == RdbExtProblem::none) {
            EXPECT_EQ(rdbExtOf(e.field), e.ext);
        }
    }
    // Each inner blank turns into its own underscore and other signs are dropped, so the blanks
    // around the slash in "World / History" leave two underscores. Han characters and single
    // Korean letters are dropped too, and the underscores then left at the start go with them.
    // When nothing remains, the base is Research.
    const QList<QPair<QString, QString>> bases{{"World / History: 2", "World__History_2"},
                                               {"세계 연표", "세계_연표"},
                                               {"  spaced  out ", "spaced__out"},
                                               {"a-b_c", "a-b_c"},
                                               {"!!! ???", "Research"},
                                               {"", "Research"},
                                               {"漢字 ㄱ 가힣", "가힣"}};
    for (const auto& [name, base] : bases) EXPECT_EQ(rdbFileBase(name), base) << name.toStdString();
    // Without an English name the Korean one gives the file name; the next case has both, and
    // there the English one wins.
    EXPECT_EQ(rdbSuggestedFileName(named("세계 연표")), "QRV_세계_연표.qrvr");
    RdbNewFields other = named("세계", " World / History: 2 ");
    other.ext = " .Data ";
    EXPECT_EQ(rdbSuggestedFileName(other), "QRV_World__History_2.data");
    // An ending that already matches, in either case, is kept as typed. Just the last suffix
    // counts, so new.qrvr.bak still gets the extension added.
    EXPECT_EQ(rdbPathWithExt("/a/new", "qrvr"), "/a/new.qrvr");
    EXPECT_EQ(rdbPathWithExt("/a/New.QRVR", "qrvr"), "/a/New.QRVR");
    EXPECT_EQ(rdbPathWithExt("/a/new.qrvr.bak", "qrvr"), "/a/new.qrvr.bak.qrvr");
}

TEST(RdbNewRules, OneMomentGivesUuidVersionAndCreatedTime) {
    // Zero microseconds below the millisecond give a created time with three decimals; the 7 in
    // the second moment below makes it six.
    const RdbMoment a{microsAt(2025, 3, 4, 5, 6, 7, 89, 0)};
    EXPECT_EQ(a.version(), "202503040506");
    EXPECT_EQ(a.created(), "2025-03-04T05:06:07.089");
    // The uuid is cut to the millisecond, so two moments within the same millisecond would share
    // one.
    EXPECT_EQ(a.uuid(), "user-" + QString::number(a.micros / 1000));
    const RdbMoment b{microsAt(2025, 3, 4, 5, 6, 59, 999, 7)};
    EXPECT_EQ(b.created(), "2025-03-04T05:06:59.999007");
    // The same minute, another millisecond: one version, two uuids.
    EXPECT_EQ(a.version(), b.version());
    EXPECT_NE(a.uuid(), b.uuid());
}

TEST(RdbNewRules, InfoRowsKeepTheirFirstPlaceAndTheLastValue) {
    const RdbInfoRows copied{{"schema", "7"}, {"quality", "checked"}, {"format", "qrv"}, {"license", "CC BY 4.0"}};
    const RdbMoment at{microsAt(2025, 1, 2, 3, 4, 5, 6, 0)};
    struct Case {
        const char* name;
        RdbNewFields fields;
        RdbInfoRows copied;
        RdbInfoRows expected;
    };
    // Blank and empty fields fall back: kind to custom, author to me, and the missing English name
    // to the trimmed Korean one. The blank licence keeps the copied value, and the empty note adds
    // no row.
    RdbNewFields plain = named(" 연표 ");
    plain.kind = "  ";
    plain.author = "";
    // With every field filled, MIT replaces the copied licence in fourth place and does not move
    // to the end. In the last case no licence was copied, so its row comes after author and before
    // note.
    RdbNewFields full = named("연표", "Chronicle");
    full.license = " MIT ";
    full.note = " a note ";
    full.kind = " mine ";
    full.ext = "QRVR";
    const QString tracks = R"(["a","b"])";
    const QList<Case> cases{
        {"blank fields",
         plain,
         copied,
         {{"schema", "7"}, {"quality", "checked"}, {"format", "qrv"}, {"license", "CC BY 4.0"}, {"uuid", at.uuid()},
          {"kind", "custom"}, {"name_ko", "연표"}, {"name_en", "연표"}, {"version", at.version()}, {"created", at.created()},
          {"author", "me"}, {"ext", "qrvr"}, {"template", "qrv-world-history"}, {"tracks", tracks}}},
        {"every field",
         full,
         copied,
         {{"schema", "7"}, {"quality", "checked"}, {"format", "qrv"}, {"license", "MIT"}, {"uuid", at.uuid()},
          {"kind", "mine"}, {"name_ko", "연표"}, {"name_en", "Chronicle"}, {"version", at.version()},
          {"created", at.created()}, {"author", "me"}, {"note", "a note"}, {"ext", "qrvr"},
          {"template", "qrv-world-history"}, {"tracks", tracks}}},
        {"a template without licence",
         full,
         {{"schema", "7"}},
         {{"schema", "7"}, {"uuid", at.uuid()}, {"kind", "mine"}, {"name_ko", "연표"}, {"name_en", "Chronicle"},
          {"version", at.version()}, {"created", at.created()}, {"author", "me"}, {"license", "MIT"}, {"note", "a note"},
          {"ext", "qrvr"}, {"template", "qrv-world-history"}, {"tracks", tracks}}},
    };
    // All cases share the one fixed moment, so the uuid, version and created rows can be compared
    // exactly. The comparison covers the order of the rows as well as their values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rdbNewInfoRows(c.copied, c.fields, "qrv-world-history", {"a", "b"}, at), c.expected);
    }
}

// Gives each test its own template file and a short way to create from it.
class RdbCreateTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // This call also makes the outside folder, which later tests rely on when they write files
        // straight into it.
        templ = sqliteFile(outside("world.qrvr"), QStringLiteral("template.sql"));
        templSha = shaOf(templ);
    }
    void TearDown() override {
        // These run even when an assertion has ended the test early. A hook left in place would
        // run inside the creates of later tests, and a short wait would make them give up on a
        // busy file too soon.
        setRdbCreateBeforeRenameForTests({});
        setOutsideBusyWaitMsForTests(OpenOptions{}.busyTimeoutMs);
        PanelFixture::TearDown();
    }
    RdbCreateResult create(const QString& path, const RdbNewFields& fields = named("새 연표", "New chronicle"),
                           const QString& from = {}) {
        // An empty source stands for the fixture's template. The moment is the real clock, so
        // tests can check the uuid by its prefix but not by its full value.
        return createResearchDb(from.isEmpty() ? templ : from, QStringLiteral("qrv-world-history"), path, fields,
                                RdbMoment::now());
    }
    QString templ;
    // Hash of the template as built, before any create has read it.
    QByteArray templSha;
};

TEST_F(RdbCreateTest, TheNewFileHasTheTemplatesSchemaItsOwnInfoAndNoRows) {
    const QString made = outside("made/QRV_New.qrvr");
    // The folder has to exist first, since a create into a missing folder fails.
    QDir().mkpath(QFileInfo(made).absolutePath());
    RdbNewFields fields = named("새 연표", "New chronicle");
    // An empty licence lets the template's CC BY 4.0 through, which is checked below.
    fields.license = "";
    fields.note = "mine";
    ASSERT_EQ(create(made, fields).outcome, RdbCreateResult::Outcome::created);
    EXPECT_EQ(schemaOf(made), schemaOf(templ));
    EXPECT_TRUE(schemaOf(made).contains("CREATE VIEW rs_tracks"));
    // Ordering by rowid shows the order in which the rows were written: the four copied from the
    // template first, then the new ones.
    EXPECT_EQ(scalarOf(made, "SELECT group_concat(k, ',') FROM (SELECT k FROM db_info ORDER BY rowid)"),
              "schema,quality,format,license,uuid,kind,name_ko,name_en,version,created,author,note,ext,template,tracks");
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'license'"), "CC BY 4.0");
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'tracks'"), R"(["a-track","b-track"])");
    EXPECT_TRUE(scalarOf(made, "SELECT v FROM db_info WHERE k = 'uuid'").startsWith("user-"));
    // The counts row is written anew with zeros, to agree with the emptied tables.
    EXPECT_EQ(scalarOf(made, "SELECT v FROM rs_meta WHERE k = 'counts'"), R"({"events": 0, "stories": 0, "media": 0, "docs": 0})");
    // The single row in rs_meta is that counts row. The last table has a blank and double quotes
    // in its name, so it is found here only if the name was quoted properly on the way.
    EXPECT_EQ(scalarOf(made, "SELECT (SELECT count(*) FROM rs_event) || ' ' || (SELECT count(*) FROM rs_story) || ' ' ||"
                             " (SELECT count(*) FROM rs_meta) || ' ' || (SELECT count(*) FROM \"odd \"\"name\"\"\")"),
              "0 0 1 0");
    // The template's trigger on db_info did not run while the rows were written.
    EXPECT_EQ(scalarOf(made, "SELECT count(*) FROM rs_log"), "0");
    EXPECT_EQ(scalarOf(made, "PRAGMA integrity_check"), "ok");
    // Listing hidden files as well shows that no part file or journal stays beside the result.
    EXPECT_EQ(QDir(QFileInfo(made).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"QRV_New.qrvr"});
    EXPECT_EQ(shaOf(templ), templSha);
}

TEST_F(RdbCreateTest, NothingHalfMadeStaysAndNothingIsOverwritten) {
    const QString made = outside("QRV_X.qrvr");
    QDir().mkpath(QFileInfo(made).absolutePath());
    // Templates whose schema holds more than one CREATE statement in an entry, or another kind of entry.
    const QString twoStatements = sqliteFile(outside("two.qrvr"), QStringLiteral("tables.sql"),
                                             "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql ||"
                                             " '; CREATE TABLE pwn (x)' WHERE name = 'rs_meta';");
    // A virtual table brings shadow tables of its own along, so its schema cannot be copied entry
    // by entry like that of plain tables.
    const QString virtualTable =
        sqliteFile(outside("fts.qrvr"), QStringLiteral("tables.sql"), "CREATE VIRTUAL TABLE rs_find USING fts5 (title);");
    // The stored text breaks off inside its column list, so SQLite cannot parse the schema.
    const QString damaged = sqliteFile(outside("damaged.qrvr"), QStringLiteral("tables.sql"),
                                       "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE rs_meta (k'"
                                       " WHERE name = 'rs_meta';");
    QFile text(outside("text.qrvr"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all");
    text.close();
    const QString noEvents = sqliteFile(outside("noevents.qrvr"), QStringLiteral("info_only.sql"));
    struct Case {
        const char* name;
        QString from;
    };
    const QList<Case> cases{{"two statements", twoStatements},
                            {"a virtual table", virtualTable},
                            {"a damaged schema text", damaged},
                            {"no database", text.fileName()},
                            {"a missing template", outside("none.qrvr")},
                            {"no rs_event", noEvents}};
    // Every case aims at the same path, so a file left by one would turn the next outcome from
    // failed into exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the missing template shaOf gives an empty array. Comparing again afterwards shows
        // that opening the path did not create a file, since even an empty file has a 32-byte
        // hash.
        const QByteArray before = shaOf(c.from);
        const RdbCreateResult r = create(made, named("x"), c.from);
        EXPECT_EQ(r.outcome, RdbCreateResult::Outcome::failed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(made));
        EXPECT_FALSE(QFileInfo::exists(made + ".part"));
        EXPECT_FALSE(QFileInfo::exists(made + ".part-journal"));
        EXPECT_EQ(shaOf(c.from), before);
    }

    // A file at the path, before or during the making, stays as it was.
    QFile existing(made);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    EXPECT_EQ(create(made).outcome, RdbCreateResult::Outcome::exists);
    EXPECT_EQ(shaOf(made), QCryptographicHash::hash("mine", QCryptographicHash::Sha256));
    QFile::remove(made);
    // The file appears after the create has begun, so a check at the start alone would miss it,
    // and a plain POSIX rename would replace it without an error.
    setRdbCreateBeforeRenameForTests([made] {
        QFile late(made);
        // The local QFile closes and flushes as the hook returns, so the text is on disk before
        // the rename is tried.
        if (late.open(QIODevice::WriteOnly)) late.write("late");
    });
    EXPECT_EQ(create(made).outcome, RdbCreateResult::Outcome::exists);
    EXPECT_EQ(shaOf(made), QCryptographicHash::hash("late", QCryptographicHash::Sha256));
    EXPECT_FALSE(QFileInfo::exists(made + ".part"));
    // Cleared here because the next create would otherwise meet the late file again and end with
    // exists.
    setRdbCreateBeforeRenameForTests({});

    // A part a killed create left is never reused, and never blocks the name: a new one is made.
    QFile::remove(made);
    QFile stale(made + ".part");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    EXPECT_EQ(create(made).outcome, RdbCreateResult::Outcome::created);
    EXPECT_FALSE(QFileInfo::exists(made + ".part"));
    // Equal schemas show that the result was built from the template and holds nothing of the
    // stale text.
    EXPECT_EQ(schemaOf(made), schemaOf(templ));
    // A folder that is not there.
    EXPECT_EQ(create(outside("no/such/folder/x.qrvr")).outcome, RdbCreateResult::Outcome::failed);
    EXPECT_EQ(shaOf(templ), templSha);
}

TEST_F(RdbCreateTest, ATemplateWithoutMetaMakesAFileWithoutTheCountsRow) {
    // This template has no rs_meta, so there is nowhere to put the counts, and the create must
    // still succeed.
    const QString bare = sqliteFile(outside("bare.qrvr"), QStringLiteral("looks_like.sql"));
    const QString made = outside("QRV_Bare.qrvr");
    ASSERT_EQ(create(made, named("b"), bare).outcome, RdbCreateResult::Outcome::created);
    EXPECT_EQ(schemaOf(made), schemaOf(bare));
    // The tracks row is written even when the template has no tracks, as an empty JSON list.
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'tracks'"), "[]");
}

TEST_F(RdbCreateTest, ResearchLookingFilesNeedDbInfoAndRsEvent) {
    QFile text(outside("text.db"));
    QDir().mkpath(QFileInfo(text.fileName()).absolutePath());
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Far longer than the 100-byte SQLite header, so it is the content and not the length that
    // rules this file out.
    text.write(QByteArray(8192, 'x'));
    text.close();
    const QString truncated = outside("cut.db");
    QFile::copy(sqliteFile(outside("whole.db"), QStringLiteral("looks_like.sql")), truncated);
    QFile cut(truncated);
    // Exactly the 100-byte header survives: the file still starts like a database, but its first
    // page is incomplete.
    ASSERT_TRUE(cut.resize(100));
    // Another program holds the whole file for itself; the look gives up as after SQLite's
    // whole busy wait, only sooner.
    setOutsideBusyWaitMsForTests(50);
    const QString locked = sqliteFile(outside("locked.db"), QStringLiteral("looks_like.sql"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(locked).constData(), &holder), SQLITE_OK);
    // Rollback journal mode matters here, because in WAL mode an exclusive transaction would still
    // let others read. Setting v to itself makes the transaction write without changing a value.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; UPDATE db_info SET v = v", nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct Case {
        QString path;
        bool looks;
    };
    // The locked file comes from the same script as a.db, so the lock alone makes its answer
    // differ. The last path ends in a slash and names the folder itself.
    const QList<Case> cases{{sqliteFile(outside("a.db"), QStringLiteral("looks_like.sql")), true},
                            {sqliteFile(outside("b.sqlite"), QStringLiteral("info_only.sql")), false},
                            {text.fileName(), false},
                            {truncated, false},
                            {outside("missing.db"), false},
                            {locked, false},
                            {outside(""), false}};
    for (const Case& c : cases) {
        // Looking must not change a file. For the missing path both hashes are empty, which also
        // shows that the look did not create it.
        const QByteArray before = shaOf(c.path);
        EXPECT_EQ(rdbLooksLikeResearch(c.path), c.looks) << c.path.toStdString();
        EXPECT_EQ(shaOf(c.path), before);
    }
    // With the lock gone the same file is accepted, so the earlier no came from the lock and not
    // from its content.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(rdbLooksLikeResearch(locked));
}

} // namespace
