/*
 * Runs the hub's importFile against small SQLite research databases built from SQL scripts and
 * checks what ends up in the hub folder, in the attached file and in the log. The usual path is a
 * fresh documents folder, init, a first import that leaves a copy attached, then a second import
 * of a file with the same database id. Row snapshots taken before and after that second import are
 * compared, so an unexpected change shows as well as a missing one. Tests that act during a merge
 * park its worker thread at a named kill point and release it once they are done. The hub is one
 * shared object reached through theHub(), so each test points it at its own folder before
 * importing.
 */
#include "research/research_hub/research_fixture.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "util/kill_point.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using namespace zelvora;
namespace rt = zelvora::test::rdb;

namespace {

// Waits up to 30 seconds for the import to finish. A test that has to do something while an import
// is under way calls importFile itself and keeps the task instead.
std::optional<RdbFile> importNow(const QString& path) {
    return test::awaitTask(rt::theHub().importFile(path), 30000);
}

// Every row of every table of a file, by table and first column, as text.
std::map<QString, QString> rowsOf(const QString& path) {
    // The key is "table/first column", for example "rs_event/e1", so two rows of a table that
    // share their first column would collapse into one entry.
    std::map<QString, QString> out;
    auto db = rt::look(path);
    const QList<QVariantMap> tables = db->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    // The table list is read from the file itself, so a table added or dropped by an import shows
    // up in the comparison without being named here.
    for (const QVariantMap& t : tables) {
        const QString table = t.value(QStringLiteral("name")).toString();
        db->forEach(QStringLiteral("SELECT * FROM \"%1\"").arg(table), {}, [&](const SqlCursor& c) {
            QStringList cells;
            // Column names are part of the text, so a new or renamed column counts as a change.
            // Values are written in hex, which cannot contain the '|' and '=' separators, and NULL
            // is spelled out so that it differs from an empty value.
            for (int i = 0; i < c.columnCount(); ++i)
                cells << c.columnName(i) + QLatin1Char('=') +
                             (c.isNull(i) ? QStringLiteral("NULL") : QString::fromLatin1(c.blob(i).toHex()));
            out[table + QLatin1Char('/') + c.text(0)] = cells.join(QLatin1Char('|'));
        });
    }
    db->close();
    return out;
}

// Gives the keys that were added, altered or removed. With before {a:1, b:2} and after {a:1, b:3,
// c:4} the result is b, c. The list is sorted, so an expected list in a test has to be written in
// sorted order too.
QStringList changedKeys(const std::map<QString, QString>& before, const std::map<QString, QString>& after) {
    QStringList keys;
    for (const auto& [k, v] : after) {
        const auto it = before.find(k);
        if (it == before.end() || it->second != v) keys << k;
    }
    // The first loop sees only keys present afterwards; this one adds those that vanished. A key
    // cannot be added by both.
    for (const auto& [k, v] : before)
        if (!after.count(k)) keys << k;
    keys.sort();
    return keys;
}

// The doubled quote inside the quoted name is SQL escaping for a column whose name contains a
// quote character, which checks that names are quoted properly on the way through. A missing id
// gives an empty map, which callers test with isEmpty.
QVariantMap eventRow(const RdbFile& f, const QString& id) {
    return f.handle
        ->queryOne(QStringLiteral("SELECT title, deleted, edited, origin, \"we\"\"ird\" AS weird FROM rs_event WHERE id = ?"), {id})
        .value_or(QVariantMap());
}

// Hidden files are listed as well, so a leftover whose name starts with a dot would also break an
// exact comparison.
QStringList hubEntries(const QString& docs) {
    return QDir(rt::hubFolderOf(docs)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The scripts run in order on a new file: the schema first, then the rows of the edition. Edition
// one carries version 1 and edition two version 2.
const QStringList editionOne = {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")};
const QStringList editionTwo = {QStringLiteral("schema.sql"), QStringLiteral("edition_2.sql")};

// Holds a merge at the end of its first table until released, when it runs off the UI thread; a
// pass on the UI thread is only noted, since holding it there would hold the test too.
class MergeGate {
  public:
    // The observer captures this and is called on whichever thread reaches the kill point, so the
    // gate must exist before the import starts and outlive the merge's passes through it.
    MergeGate() {
        setKillPointObserverForTests([this](const char* name) {
            if (std::strcmp(name, "research.merge.table") != 0) return;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                // The flag lets a waiting test stop at once and report the wrong thread instead of
                // running into its timeout.
                onUi = true;
                return;
            }
            // The kill point is reached once per table. The counter is read before it is raised,
            // so the first pass sees 0 and waits, while later ones see 1 or more and go straight
            // through.
            if (_passes++ > 0) return;
            // Set before blocking, because the test thread polls this flag to learn that the
            // worker is parked.
            held = true;
            // Bounded only so that a broken merge cannot hang the run.
            _go.tryAcquire(1, 120000);
        });
    }
    ~MergeGate() {
        // A test that leaves early through a failed assertion never calls release, so the worker
        // is let go here first. A second release after a normal one only leaves a spare permit.
        _go.release();
        setKillPointObserverForTests({});
    }
    void release() { _go.release(); }

    // Both flags are written inside the observer and polled by the test, possibly from different
    // threads, hence atomics.
    std::atomic<bool> held{false};
    std::atomic<bool> onUi{false};

  private:
    // Starts with no permits, so the first acquire blocks until release is called.
    QSemaphore _go;
    std::atomic<int> _passes{0};
};

} // namespace

// Covers the row rules of a merge in one pass: the user's edits are made on the attached copy, the
// second edition is imported over it, and then each kind of row is checked by itself before the
// whole file is compared.
TEST(ResearchImport, ANewerEditionKeepsTheUsersRowsAndTakesTheUntouchedOnes) {
    const QString docs = rt::freshDocs(QStringLiteral("merge"));
    rt::theHub().init(docs);
    const QString picked1 = rt::researchFileFrom(docs + QStringLiteral("/in/korea.qrvr"), editionOne);
    const std::optional<RdbFile> a = importNow(picked1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(rt::theHub().isAppCopy(*a));
    // The edits go into the hub's copy, not the picked file, and come before the snapshot, so they
    // belong to the baseline and do not count as changes made by the merge.
    a->handle->execScript(rt::fixtureSql(QStringLiteral("user_edits.sql")));
    const auto before = rowsOf(a->path);

    const QString picked2 = rt::researchFileFrom(docs + QStringLiteral("/in2/korea.qrvr"), editionTwo);
    const QByteArray pickedBytes = rt::fileBytes(picked2);
    const qint64 generation = rt::theHub().generation();
    std::optional<RdbFile> merged;
    const QString log = rt::printedBy([&] { merged = importNow(picked2); });
    ASSERT_TRUE(merged);
    // The merge happens in place: same path, one open file and one attached entry, with the
    // generation raised exactly once.
    EXPECT_EQ(merged->path, a->path);
    EXPECT_EQ(merged->version(), 2);
    EXPECT_EQ(rt::theHub().openFiles().size(), 1);
    EXPECT_EQ(rt::theHub().attached(), QStringList{a->path});
    EXPECT_EQ(rt::theHub().generation(), generation + 1);
    EXPECT_EQ(rt::fileBytes(picked2), pickedBytes) << "a picked file is only read";
    EXPECT_TRUE(log.contains(QStringLiteral("merge leaves out columns: table=rs_event columns=note\", x"))) << log.toStdString();

    struct Case {
        const char* id;
        const char* title;
        int deleted;
        const char* weird;
    };
    // A row missing from the new edition is not erased but marked deleted, as e5 shows: it keeps
    // its title "five" and gets deleted = 1.
    const std::vector<Case> cases = {
        {"e1", "one v2", 0, "w1 v2"},           // untouched: the edition's row
        {"e2", "my two", 0, "w2"},              // edited: the user's row
        {"e3", "mine", 0, "w3"},                // edited, the edition agrees: still the user's
        {"e5", "five", 1, "w5"},                // untouched, gone from the edition
        {"e6", "six", 0, "w6"},                 // new in the edition
        {"e7", "seven v2", 0, "w7 v2"},         // withdrawn without an edit counts as untouched
        {"e8", "eight", 1, "w8"},               // withdrawn by the edition
        {"r1700000000000_1", "added", 0, ""},   // the user's own card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QVariantMap row = eventRow(*merged, QString::fromLatin1(c.id));
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(row.value(QStringLiteral("deleted")).toInt(), c.deleted);
        EXPECT_EQ(row.value(QStringLiteral("weird")).toString(), QString::fromLatin1(c.weird));
    }
    Database& db = *merged->handle;
    // The list names e2 but not e3: both were edited by the user, but for e3 the edition agrees
    // with the user's version, so there is nothing newer to point out.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'newer'")).toString(), QStringLiteral(R"(["e2"])"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")).toString(), QStringLiteral("2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT hex(data) FROM rs_media WHERE id = 'm1'")).toString(), QStringLiteral("FF"))
        << "a picture the user replaced stays";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT hex(data) FROM rs_media WHERE id = 'm2'")).toString(), QStringLiteral("0D0E"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM rs_doc")).toString(), QStringLiteral("Doc v2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM rs_story WHERE id = 's1'")).toString(), QStringLiteral("story v2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT title FROM rs_story WHERE id = 's2'")).toString(), QStringLiteral("new story"));

    // Nothing else of the file changed.
    EXPECT_EQ(changedKeys(before, rowsOf(a->path)),
              QStringList({"db_info/version", "rs_doc/https://x/doc", "rs_event/e1", "rs_event/e5", "rs_event/e6",
                           "rs_event/e7", "rs_event/e8", "rs_media/m2", "rs_meta/newer", "rs_story/s1", "rs_story/s2"}));
    // A logical comparison would not notice a damaged page or index, so SQLite's own check of the
    // file follows.
    EXPECT_EQ(rt::integrityOf(a->path), QStringLiteral("ok"));
}

TEST(ResearchImport, AnEditionsValuesAreStoredAsTheProgramStoresEveryText) {
    // What reaches the copy is what a read into the program and a write back would store: SQLite's
    // UTF-16 conversion mends bad UTF-8 and drops a leading byte order mark; other values keep their type.
    struct Case {
        const char* label;
        const char* value; // SQL for the edition's value of e1's column "we""ird"
        const char* hex;
        const char* type;
    };
    // In the second case FF is not valid UTF-8 and becomes U+FFFD, stored as EFBFBD, so 61 FF 62
    // turns into 61 EFBFBD 62. In the third the three bytes EDA080 are replaced together by a
    // single EFBFBD. A blob holding similar bytes is left alone.
    const std::vector<Case> cases = {
        {"Hangul", "'한국'", "ED959CEAB5AD", "text"},
        {"a stray byte", "CAST(X'61FF62' AS TEXT)", "61EFBFBD62", "text"},
        {"a surrogate in UTF-8", "CAST(X'EDA08061' AS TEXT)", "EFBFBD61", "text"},
        {"a byte order mark first", "CAST(X'EFBBBF616263' AS TEXT)", "616263", "text"},
        {"a byte order mark later", "CAST(X'61EFBBBF' AS TEXT)", "61EFBBBF", "text"},
        {"a blob", "X'00FF'", "00FF", "blob"},
        {"nothing", "NULL", "", "null"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("values-%1").arg(++n));
        rt::theHub().init(docs);
        const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/a.qrvr"), editionOne));
        ASSERT_TRUE(a);
        // The extra SQL runs after the edition's own scripts, so it overrides the value they gave
        // e1. The row is untouched in the copy, so the merge takes this value.
        const QString edition = rt::researchFileFrom(
            docs + QStringLiteral("/in2/a.qrvr"), editionTwo,
            QStringLiteral("UPDATE rs_event SET \"we\"\"ird\" = %1 WHERE id = 'e1'").arg(QString::fromUtf8(c.value)));
        const std::optional<RdbFile> merged = importNow(edition);
        ASSERT_TRUE(merged);
        ASSERT_EQ(merged->version(), 2);
        // Bytes and type are asked from SQLite itself, because reading the value as a QString
        // would apply the same conversion that is being tested. hex(NULL) is an empty string, so
        // typeof is needed to tell NULL from empty text.
        const std::optional<QVariantMap> row = merged->handle->queryOne(
            QStringLiteral("SELECT hex(\"we\"\"ird\") AS h, typeof(\"we\"\"ird\") AS t FROM rs_event WHERE id = 'e1'"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value(QStringLiteral("h")).toString(), QString::fromLatin1(c.hex));
        EXPECT_EQ(row->value(QStringLiteral("t")).toString(), QString::fromLatin1(c.type));
    }
}

TEST(ResearchImport, TheSameOrALowerVersionChangesNothingButTheGeneration) {
    struct Case {
        const char* label;
        const char* version;
    };
    // The attached copy has version 1, so an equal number, a smaller one and text that is no
    // number must each fail to count as newer.
    const std::vector<Case> cases = {{"same", "1"}, {"lower", "0"}, {"not a number", "v9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("same-") + QString::fromLatin1(c.label).replace(' ', '-'));
        rt::theHub().init(docs);
        const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/a.qrvr"), editionOne));
        ASSERT_TRUE(a);
        const auto before = rowsOf(a->path);
        // The picked file holds the second edition's rows and only its version is altered, so a
        // merge started by mistake would show up as changed rows.
        const QString other = rt::researchFileFrom(
            docs + QStringLiteral("/in2/a.qrvr"), editionTwo,
            QStringLiteral("UPDATE db_info SET v = '%1' WHERE k = 'version'").arg(QString::fromLatin1(c.version)));
        const qint64 generation = rt::theHub().generation();
        // Created after the first import so that it counts only the signals of the second.
        QSignalSpy spy(&rt::theHub(), &ResearchDbHub::changed);
        const std::optional<RdbFile> kept = importNow(other);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->path, a->path);
        EXPECT_EQ(kept->version(), 1);
        EXPECT_EQ(rt::theHub().generation(), generation + 1);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(changedKeys(before, rowsOf(a->path)).isEmpty());
        // The exact list also shows that no second copy and no temporary file was left behind.
        EXPECT_EQ(hubEntries(docs), QStringList({QStringLiteral("a.qrvr"), QStringLiteral("hub.json")}));
    }
}

// Each case breaks the merge on one side, either in the attached copy or in the picked edition.
// Unlike a stopped merge, a failed one still returns the attached file, at its old version.
TEST(ResearchImport, AFailedMergeLeavesTheAttachedFileAsItWasAndStillYieldsIt) {
    struct Case {
        const char* label;
        QString attachedSql; // after the first edition, on the copy
        QString editionSql;  // after the second edition, on the picked file
    };
    // The cases cover a missing table on either side, a missing column, a picture of 9,000,000
    // bytes, which is enough to be turned down, and a view standing where a table is expected.
    const std::vector<Case> cases = {
        {"no rs_meta in the copy", QStringLiteral("DROP TABLE rs_meta"), {}},
        {"no rs_story in the edition", {}, QStringLiteral("DROP TABLE rs_story")},
        {"no json column in the edition", {}, QStringLiteral("ALTER TABLE rs_event DROP COLUMN json")},
        {"a 9 MB picture", {}, QStringLiteral("INSERT INTO rs_media VALUES ('big', 'image/png', 0, zeroblob(9000000), '', '')")},
        {"rs_story a view in the edition", {},
         QStringLiteral("DROP TABLE rs_story; CREATE VIEW rs_story AS SELECT * FROM rs_event")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("fail-%1").arg(++n));
        rt::theHub().init(docs);
        const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/a.qrvr"), editionOne));
        ASSERT_TRUE(a);
        // The copy is changed through a separate connection that is closed again before the
        // import, and the snapshot below is taken afterwards, so the dropped table is part of the
        // state that must survive.
        if (!c.attachedSql.isEmpty()) {
            auto own = rt::look(a->path);
            own->execScript(c.attachedSql);
            own->close();
        }
        const auto before = rowsOf(a->path);
        const QString edition = rt::researchFileFrom(docs + QStringLiteral("/in2/a.qrvr"), editionTwo, c.editionSql);
        std::optional<RdbFile> kept;
        const QString log = rt::printedBy([&] { kept = importNow(edition); });
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->path, a->path);
        EXPECT_EQ(kept->version(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("[RDB] merge rolled back"))) << log.toStdString();
        EXPECT_TRUE(changedKeys(before, rowsOf(a->path)).isEmpty());
        EXPECT_EQ(rt::integrityOf(a->path), QStringLiteral("ok"));
    }
}

// The attached file lies beside the hub folder instead of in it, so it belongs to the user. The
// newer edition must neither be merged into it nor replace it, and the import answers with the old
// file at version 1.
TEST(ResearchImport, AMergeIntoAFileOutsideTheHubFolderIsRefusedByItsReadOnlyHandle) {
    const QString docs = rt::freshDocs(QStringLiteral("outside"));
    const QString theirs = rt::researchFileFrom(docs + QStringLiteral("/elsewhere/a.qrvr"), editionOne);
    rt::startHubWith(docs, {theirs});
    ASSERT_EQ(rt::theHub().openFiles().size(), 1);
    const QByteArray before = rt::fileBytes(theirs);
    const std::optional<RdbFile> kept = importNow(rt::researchFileFrom(docs + QStringLiteral("/in2/a.qrvr"), editionTwo));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, theirs);
    EXPECT_EQ(kept->version(), 1);
    // Bytes are compared instead of rows, since even a rewrite that keeps the same rows would mean
    // the file had been written to.
    EXPECT_EQ(rt::fileBytes(theirs), before);
}

TEST(ResearchImport, CopiesTakeTheirNameOrTheNextFreeNumber) {
    const QString docs = rt::freshDocs(QStringLiteral("names"));
    rt::theHub().init(docs);
    struct Case {
        const char* picked;
        const char* uuid;
        const char* copy;
    };
    // Each file gets its own uuid, otherwise the second would be taken for the same database and
    // not be copied. The number goes before the extension, and repeated .qrvr endings are all
    // dropped first: x.qrvr.qrvr gives x_2.qrvr. Another extension stays part of the name, so
    // notes.db gives notes.db_2.qrvr.
    const std::vector<Case> cases = {
        {"a/r.qrvr", "u1", "r.qrvr"},
        {"b/r.qrvr", "u2", "r_2.qrvr"},
        {"c/r.qrvr", "u3", "r_3.qrvr"},
        {"d/x.qrvr.qrvr", "u4", "x.qrvr.qrvr"},
        {"e/x.qrvr.qrvr", "u5", "x_2.qrvr"},
        {"f/notes.db", "u6", "notes.db"},
        {"g/notes.db", "u7", "notes.db_2.qrvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        const QString picked = rt::researchFileFrom(
            docs + QStringLiteral("/in/") + QString::fromLatin1(c.picked), editionOne,
            QStringLiteral("UPDATE db_info SET v = '%1' WHERE k = 'uuid'").arg(QString::fromLatin1(c.uuid)));
        const std::optional<RdbFile> f = importNow(picked);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->path, rt::hubFolderOf(docs) + QLatin1Char('/') + QString::fromLatin1(c.copy));
        EXPECT_EQ(f->uuid(), QString::fromLatin1(c.uuid));
        EXPECT_EQ(rt::integrityOf(f->path), QStringLiteral("ok"));
    }
    // All seven files stay attached side by side, since a shared file name does not make them the
    // same database.
    EXPECT_EQ(rt::theHub().openFiles().size(), int(cases.size()));
    EXPECT_FALSE(hubEntries(docs).join(QLatin1Char(' ')).contains(QStringLiteral(".tmp")));
}

TEST(ResearchImport, ACopyAlreadyInTheHubFolderIsAttachedInsteadOfASecond) {
    const QString docs = rt::freshDocs(QStringLiteral("again"));
    rt::theHub().init(docs);
    const QString picked = rt::researchFileFrom(docs + QStringLiteral("/in/a.qrvr"), editionOne);
    const std::optional<RdbFile> first = importNow(picked);
    ASSERT_TRUE(first);
    // The same edition again while it is open: nothing is copied.
    EXPECT_EQ(importNow(picked)->path, first->path);
    // Detaching closes the file but leaves it in the folder, which the next import relies on.
    rt::theHub().detach(first->uuid());
    EXPECT_TRUE(rt::theHub().openFiles().isEmpty());

    // Detached, its copy stays in the folder and is found again; an older copy is not taken.
    const std::optional<RdbFile> again = importNow(picked);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(hubEntries(docs), QStringList({QStringLiteral("a.qrvr"), QStringLiteral("hub.json")}));
    rt::theHub().detach(again->uuid());
    // Nothing is attached now, so there is no file to merge into. The copy in the folder has
    // version 1 and the picked file version 2, so the picked one gets a copy of its own under the
    // next free name.
    const std::optional<RdbFile> newer = importNow(rt::researchFileFrom(docs + QStringLiteral("/in2/a.qrvr"), editionTwo));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->path, rt::hubFolderOf(docs) + QStringLiteral("/a_2.qrvr"));
    EXPECT_EQ(newer->version(), 2);
}

TEST(ResearchImport, AttachingForgetsOtherPathsOfTheDatabaseAndSwitchesItOn) {
    const QString docs = rt::freshDocs(QStringLiteral("step7"));
    // This path is never created; it stands for a file that was attached once and can no longer be
    // found.
    const QString gone = docs + QStringLiteral("/usb/korea.qrvr");
    const QString other = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/other.qrvr"), editionOne,
                                               QStringLiteral("UPDATE db_info SET v = 'u-other' WHERE k = 'uuid'"));
    // The saved state lists both paths as attached. "ids" maps a path to its database id, while
    // "off" holds ids, so the database stays switched off whichever path it is found under.
    rt::startHubWith(docs, {gone, other},
                     QStringLiteral(R"(,"ids":{"%1":"qrv-research-korea","%2":"u-other"},"off":["qrv-research-korea"])")
                         .arg(gone, other));
    ASSERT_EQ(rt::theHub().missing(), QStringList{gone});

    const std::optional<RdbFile> f = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/korea.qrvr"), editionOne));
    ASSERT_TRUE(f);
    // The new copy has the same id as the missing path, so that path is dropped and the copy goes
    // to the end of the list. The unrelated database keeps its place.
    EXPECT_EQ(rt::theHub().attached(), QStringList({other, f->path}));
    EXPECT_TRUE(rt::theHub().missing().isEmpty());
    EXPECT_FALSE(rt::theHub().ids().contains(gone));
    EXPECT_EQ(rt::theHub().ids().value(f->path), QStringLiteral("qrv-research-korea"));
    EXPECT_TRUE(rt::theHub().off().isEmpty());
    EXPECT_EQ(rt::theHub().onFiles().size(), 2);
    // The checks above read the hub's memory; this one makes sure the forgotten path is gone from
    // the saved file too, or it would return at the next start.
    const QByteArray saved = rt::fileBytes(rt::hubFolderOf(docs) + QStringLiteral("/hub.json"));
    EXPECT_FALSE(saved.contains(gone.toUtf8())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(f->path.toUtf8())) << saved.toStdString();
}

TEST(ResearchImport, FilesThatAreNoResearchDatabaseAttachNothing) {
    const QString docs = rt::freshDocs(QStringLiteral("bad"));
    rt::theHub().init(docs);
    const QString in = docs + QStringLiteral("/in/");
    // QFile creates a file but not its folder, so the folder must exist before the first write.
    QDir().mkpath(in);
    auto write = [&in](const char* name, const QByteArray& bytes) {
        QFile f(in + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Only the bytes of the valid file are used, to build one that begins like a real database but
    // is cut in half.
    const QByteArray good = rt::fileBytes(rt::researchFileFrom(in + QStringLiteral("good.qrvr"), editionOne));
    // The noinfo file is a valid SQLite database with an rs_event table but no db_info, so being
    // readable by SQLite is not enough. The last two are a path that does not exist and one that
    // is not absolute.
    const QStringList bad = {
        write("text.qrvr", "plain text, not a database\n"),
        write("empty.qrvr", {}),
        write("cut.qrvr", good.left(good.size() / 2)),
        rt::researchFileFrom(in + QStringLiteral("noinfo.qrvr"), {}, QStringLiteral("CREATE TABLE rs_event (id TEXT)")),
        in + QStringLiteral("absent.qrvr"),
        QStringLiteral("relative.qrvr"),
    };
    const qint64 generation = rt::theHub().generation();
    for (const QString& p : bad) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(importNow(p));
    }
    // An import that attaches nothing does not raise the generation, whereas importing a known
    // database at the same version does. The folder stays empty as well, without even a hub.json.
    EXPECT_EQ(rt::theHub().generation(), generation);
    EXPECT_TRUE(rt::theHub().attached().isEmpty());
    EXPECT_TRUE(hubEntries(docs).isEmpty()) << hubEntries(docs).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(rt::theHub().openFiles().isEmpty());
}

TEST(ResearchImport, ANewerEditionMergesOffTheUiThreadWhileTheScreensReadTheOldRows) {
    const QString docs = rt::freshDocs(QStringLiteral("merge-worker"));
    rt::theHub().init(docs);
    const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/korea.qrvr"), editionOne));
    ASSERT_TRUE(a);
    a->handle->execScript(rt::fixtureSql(QStringLiteral("user_edits.sql")));
    const auto before = rowsOf(a->path);
    const QString picked = rt::researchFileFrom(docs + QStringLiteral("/in2/korea.qrvr"), editionTwo);

    // Installed after the first import and before the second starts, so the pass it holds belongs
    // to the merge.
    MergeGate gate;
    // The task is kept instead of awaited, so the test can look at the hub while the merge is
    // parked.
    QCoro::Task<std::optional<RdbFile>> importing = rt::theHub().importFile(picked);
    QTRY_VERIFY_WITH_TIMEOUT(gate.held || gate.onUi, 30000);
    EXPECT_FALSE(gate.onUi) << "the merge ran on the UI thread";
    ASSERT_TRUE(gate.held);
    // Mid-merge the event loop turns and the hub's own connection still reads the file as it was.
    bool turned = false;
    // A zero timer fires only when the event loop gets a turn, so this would time out if the
    // import were blocking the UI thread.
    QTimer::singleShot(0, QCoreApplication::instance(), [&turned] { turned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(turned, 30000);
    const RdbFile& open = rt::theHub().openFiles().first();
    // The worker has already gone through a table, but its work is not committed, so this
    // connection still sees version 1, the old title of e1 and the user's own title of e2.
    EXPECT_EQ(open.version(), 1);
    EXPECT_EQ(open.handle->scalar(QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")).toString(), QStringLiteral("one"));
    EXPECT_EQ(open.handle->scalar(QStringLiteral("SELECT title FROM rs_event WHERE id = 'e2'")).toString(), QStringLiteral("my two"));
    // Must come before the await: the gate holds for up to 120 seconds, longer than the 30 the
    // await allows.
    gate.release();

    const std::optional<RdbFile> merged = test::awaitTask(std::move(importing), 30000);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->path, a->path);
    EXPECT_EQ(merged->version(), 2);
    EXPECT_EQ(rt::theHub().openFiles().first().version(), 2);
    // The hub's connection sees the worker's commit.
    EXPECT_EQ(merged->handle->scalar(QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")).toString(), QStringLiteral("one v2"));
    // The same keys as in the plain merge test: reading during the merge does not alter its
    // outcome.
    EXPECT_EQ(changedKeys(before, rowsOf(a->path)),
              QStringList({"db_info/version", "rs_doc/https://x/doc", "rs_event/e1", "rs_event/e5", "rs_event/e6",
                           "rs_event/e7", "rs_event/e8", "rs_media/m2", "rs_meta/newer", "rs_story/s1", "rs_story/s2"}));
}

// The file being merged stops belonging to the hub halfway through, by a move to another documents
// folder or by a detach. The merge must then be undone and the import return nothing, as there is
// no attached file left to hand back.
TEST(ResearchImport, AMoveToAnotherFolderOrADetachMidMergeLeavesTheFileAsItWas) {
    struct Case {
        const char* label;
        std::function<void(const QString& docs, const QString& uuid)> act;
    };
    const std::vector<Case> cases = {
        {"another folder", [](const QString& docs, const QString&) { rt::theHub().init(docs + QStringLiteral("/elsewhere")); }},
        {"a detach", [](const QString&, const QString& uuid) { rt::theHub().detach(uuid); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("merge-stop-%1").arg(++n));
        rt::theHub().init(docs);
        const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/korea.qrvr"), editionOne));
        ASSERT_TRUE(a);
        a->handle->execScript(rt::fixtureSql(QStringLiteral("user_edits.sql")));
        const auto before = rowsOf(a->path);
        const QString picked = rt::researchFileFrom(docs + QStringLiteral("/in2/korea.qrvr"), editionTwo);

        std::optional<RdbFile> result;
        // The whole import runs inside the capture, so that messages printed after the release are
        // in the log too.
        const QString log = rt::printedBy([&] {
            MergeGate gate;
            QCoro::Task<std::optional<RdbFile>> importing = rt::theHub().importFile(picked);
            QTRY_VERIFY_WITH_TIMEOUT(gate.held, 30000);
            // Runs while the worker is parked inside the merge, so the change is already in place
            // when the merge goes on.
            c.act(docs, a->uuid());
            gate.release();
            result = test::awaitTask(std::move(importing), 30000);
        });
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.contains(QStringLiteral("[RDB] merge stopped"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("[RDB] merged:"))) << log.toStdString();
        // The snapshot is read by path through a connection of its own, so it works although the
        // hub has let go of the file.
        EXPECT_TRUE(changedKeys(before, rowsOf(a->path)).isEmpty());
        EXPECT_EQ(rt::integrityOf(a->path), QStringLiteral("ok"));
    }
}

TEST(ResearchImport, WritesFromTheScreenMidMergeReturnAtOnceAndLandAfterIt) {
    const QString docs = rt::freshDocs(QStringLiteral("merge-save"));
    rt::theHub().init(docs);
    const std::optional<RdbFile> a = importNow(rt::researchFileFrom(docs + QStringLiteral("/in/korea.qrvr"), editionOne));
    ASSERT_TRUE(a);
    a->handle->execScript(rt::fixtureSql(QStringLiteral("user_edits.sql")));
    // The document is loaded before the merge, so what is saved later is based on the first
    // edition's rows. That is what makes the check of e1 below meaningful.
    nlohmann::ordered_json doc = rt::loadNow();
    nlohmann::ordered_json* own = rt::cardIn(doc, "events", "r1700000000000_1");
    ASSERT_TRUE(own);
    const QString picked = rt::researchFileFrom(docs + QStringLiteral("/in2/korea.qrvr"), editionTwo);

    MergeGate gate;
    QCoro::Task<std::optional<RdbFile>> importing = rt::theHub().importFile(picked);
    QTRY_VERIFY_WITH_TIMEOUT(gate.held || gate.onUi, 30000);
    ASSERT_TRUE(gate.held);
    (*own)["title"] = "added, then edited mid-merge";
    const QByteArray turned("\x89PNG turned");
    // A task cannot be created empty and assigned from inside the capture, so the optional holds
    // it until it is awaited near the end.
    std::optional<QCoro::Task<bool>> replacing;
    const QString log = rt::printedBy([&] {
        rt::theHub().saveDocMap(doc);
        replacing.emplace(rt::theHub().replaceMediaAfterMerges(QStringLiteral("rdb:qrv-research-korea/m1"), turned));
    });
    // The merge is still held open: neither write waited for it.
    EXPECT_TRUE(gate.held);
    // The import is still pending, so both calls came back while the merge was parked.
    EXPECT_FALSE(importing.isReady());
    EXPECT_FALSE(log.contains(QStringLiteral("save rolled back"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("media not replaced"))) << log.toStdString();
    gate.release();

    const std::optional<RdbFile> merged = test::awaitTask(std::move(importing), 30000);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->version(), 2);
    // The saved document still held the old title of e1, yet the edition's title stands: a late
    // save must not put back rows the user did not touch.
    EXPECT_EQ(rt::rowOf(a->path, QStringLiteral("rs_event"), QStringLiteral("e1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("one v2"));
    const QVariantMap mine = rt::rowOf(a->path, QStringLiteral("rs_event"), QStringLiteral("r1700000000000_1"));
    EXPECT_EQ(mine.value(QStringLiteral("title")).toString(), QStringLiteral("added, then edited mid-merge"));
    // The result of the replacement is known only once the merge has finished, so it is awaited
    // after the import.
    EXPECT_TRUE(test::awaitTask(std::move(*replacing), 30000));
    // m1 ends with the bytes given during the merge, while m2, which nobody replaced, has the
    // edition's picture.
    EXPECT_EQ(rt::rowOf(a->path, QStringLiteral("rs_media"), QStringLiteral("m1")).value(QStringLiteral("data")).toByteArray(), turned);
    EXPECT_EQ(rt::rowOf(a->path, QStringLiteral("rs_media"), QStringLiteral("m2")).value(QStringLiteral("data")).toByteArray(),
              QByteArray("\x0D\x0E"));
    EXPECT_EQ(rt::integrityOf(a->path), QStringLiteral("ok"));
}
