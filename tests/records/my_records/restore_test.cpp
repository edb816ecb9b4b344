/*
 * Checks the restore of a records file on two levels. The merge and count functions are called
 * directly with plain texts, while the fixture tests send whole files through restoreMyRecords and
 * read the lists and documents back. One rule runs through both: what is already there wins, and
 * the file only fills gaps. The numbers returned are those of the items and documents added, so
 * restoring the same file twice has to report zero the second time.
 */
#include "my_records_fixture.h"

#include <QSignalSpy>
#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// One row of the merge table. The name becomes part of the test name, so it must be unique and
// hold only letters, digits or underscores. An unset local means the key is absent, which is a
// different input from a blank text, and added counts the items taken from incoming, not the size
// of merged.
struct MergeCase {
    const char* name;
    const char* key;
    std::optional<const char*> local;
    const char* incoming;
    const char* merged;
    int added;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MyRecordsMerge : public ::testing::TestWithParam<MergeCase> {};

// How items are matched depends on the key. In dr_read_v1 the part before the bar identifies a
// line, so r1 keeps its local time and the second r2 is dropped. In pray_done_v1 the whole line
// counts, so "fast" and "morning" on the same day are two marks. In ref_tray_cards_v1 nothing is
// mixed: a tray with cards stays as it is, and an empty one takes the whole file.
TEST_P(MyRecordsMerge, AddsOnlyWhatIsMissing) {
    const MergeCase c = GetParam();
    const std::optional<QString> local = c.local ? std::optional<QString>(QString::fromUtf8(*c.local)) : std::nullopt;
    const auto [merged, added] = _merge(QString::fromLatin1(c.key), local, QString::fromUtf8(c.incoming));
    EXPECT_EQ(merged, QString::fromUtf8(c.merged));
    EXPECT_EQ(added, c.added);
}

// In localItemKeptMissingAppended the file offers a, b, 7 and b again: a exists, 7 is no object
// and the second b repeats the first, so one item is added. In idsCompareAsText the number 5
// equals the text "5", and the object without an id is appended. In topicLinksGrowOnce tags, links
// and pairs each grow, while the local t1, the pair value 1 and the extra "order" key stay. Local
// text that cannot be parsed, or that differs in shape from the file, is returned unchanged with a
// count of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MyRecordsMerge,
    ::testing::Values(
        MergeCase{"missingLocalTakesTheFile", "prayer_intents_v1", std::nullopt, R"([{"id":"a"},{"id":"b"}])",
                  R"([{"id":"a"},{"id":"b"}])", 2},
        MergeCase{"blankLocalTakesTheFile", "pray_done_v1", "  \n", "2025-3-7|fast\n\n2025-3-8|morning",
                  "2025-3-7|fast\n\n2025-3-8|morning", 2},
        MergeCase{"emptyListCountsNothing", "gem_library_v1", std::nullopt, "[]", "[]", 0},
        MergeCase{"localItemKeptMissingAppended", "prayer_intents_v1", R"([{"id":"a","who":"me"}])",
                  R"([{"id":"a","who":"them"},{"id":"b","who":"x"},7,{"id":"b"}])",
                  R"([{"id":"a","who":"me"},{"id":"b","who":"x"}])", 1},
        MergeCase{"idsCompareAsText", "my_prayers_v1", R"([{"id":5}])", R"([{"id":"5"},{"n":1}])",
                  R"([{"id":5},{"n":1}])", 1},
        MergeCase{"readingMarkedKeepsItsTime", "dr_read_v1", "r1|2025-01-01T08:00:00",
                  "r1|2025-02-02T09:00:00\nr2|2025-02-02T09:00:00\nr2|later",
                  "r1|2025-01-01T08:00:00\nr2|2025-02-02T09:00:00", 1},
        MergeCase{"prayerMarksByWholeLine", "pray_done_v1", "2025-3-7|fast\n", "2025-3-7|morning\n2025-3-7|fast",
                  "2025-3-7|fast\n2025-3-7|morning", 1},
        MergeCase{"trayWithCardsKeepsThem", "ref_tray_cards_v1", R"([{"text":"mine"}])", R"([{"text":"file"}])",
                  R"([{"text":"mine"}])", 0},
        MergeCase{"emptyTrayTakesTheFile", "ref_tray_cards_v1", "[]", R"([{"text":"a"},{"text":"b"}])",
                  R"([{"text":"a"},{"text":"b"}])", 2},
        MergeCase{"topicLinksGrowOnce", "reflect_tags_v1",
                  R"({"tags":[{"id":"t1"}],"links":{"gem:1":["t1"]},"pairs":{"p":{"a":1}},"order":[1]})",
                  R"({"tags":[{"id":"t1","name":"x"},{"id":"t2"}],"links":{"gem:1":["t2","t3","t1"],"gem:2":["t1"]},"pairs":{"p":{"a":2},"q":{}}})",
                  R"({"tags":[{"id":"t1"},{"id":"t2"}],"links":{"gem:1":["t1","t2","t3"],"gem:2":["t1"]},"pairs":{"p":{"a":1},"q":{}},"order":[1]})",
                  4},
        MergeCase{"objectsByKey", "reflect_activity_v1", R"({"2025-01-01":{"sec":5}})",
                  R"({"2025-01-01":{"sec":9},"2025-01-02":{"sec":1}})",
                  R"({"2025-01-01":{"sec":5},"2025-01-02":{"sec":1}})", 1},
        MergeCase{"unknownKeyByShape", "someone_elses_v9", R"([{"id":"x"}])", R"([{"id":"y"}])",
                  R"([{"id":"x"},{"id":"y"}])", 1},
        MergeCase{"brokenLocalKeepsItsText", "gem_library_v1", "[{broken", R"([{"id":"a"}])", "[{broken", 0},
        MergeCase{"shapesDiffer", "minutes_meta_v1", R"({"d1":{}})", R"([{"id":"d2"}])", R"({"d1":{}})", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MyRecordsCount, CountsItemsByShape) {
    // Only the empty line is skipped; the line holding a single space still counts, which makes
    // three.
    EXPECT_EQ(_count(QStringLiteral("dr_read_v1"), QStringLiteral("a|1\n\n \nb|2")), 3);
    EXPECT_EQ(_count(QStringLiteral("gem_library_v1"), QStringLiteral("[1,2]")), 2);
    // For this key the tags alone are counted, so the link adds nothing here and a text without
    // tags gives 0.
    EXPECT_EQ(_count(QStringLiteral("reflect_tags_v1"), QStringLiteral(R"({"tags":[{},{}],"links":{"a":[]}})")), 2);
    EXPECT_EQ(_count(QStringLiteral("reflect_tags_v1"), QStringLiteral(R"({"links":{}})")), 0);
    EXPECT_EQ(_count(QStringLiteral("minutes_meta_v1"), QStringLiteral(R"({"a":{},"b":{},"c":{}})")), 3);
    // Text that is not JSON, or is neither a list nor an object like 42, counts as one item and
    // not as none.
    EXPECT_EQ(_count(QStringLiteral("gem_library_v1"), QStringLiteral("not json")), 1);
    EXPECT_EQ(_count(QStringLiteral("gem_library_v1"), QStringLiteral("42")), 1);
}

class MyRecordsRestore : public MyRecordsFixture {
  protected:
    // Each call overwrites the same file, so a path from an earlier call then leads to the newer
    // content.
    QString saveFile(const Json& content) {
        const QString path = QDir(backups()).filePath(QStringLiteral("in.zeqrec"));
        writeFile(path, JsonText::dump(content).toUtf8());
        return path;
    }
    // A small file with the awkward parts in it: an empty list, a document without texts or time,
    // and an element that is no document. List values are strings that hold JSON or lines, not
    // nested JSON.
    static Json recordsFile() {
        Json lists = Json::object();
        lists["prayer_intents_v1"] = R"([{"id":"a","who":"file"},{"id":"b"}])";
        lists["dr_read_v1"] = "r1|t\nr2|t";
        lists["gem_library_v1"] = "[]";
        Json docs = Json::array();
        docs.push_back(Json{{"id", "ag-1"}, {"kind", "writing"}, {"title", "from file"}, {"delta_ko", "k"},
                            {"delta_en", "e"}, {"updated_at", "2030-01-01T00:00:00.000000"}});
        docs.push_back(Json{{"id", "ag-2"}, {"kind", "memo"}, {"title", "no time"}});
        docs.push_back("not a document");
        return Json{{"kind", "zeq-my-records"}, {"version", 1}, {"at", "2025-01-01T00:00:00.000000"},
                    {"lists", lists}, {"docs", docs}};
    }
};

TEST_F(MyRecordsRestore, FreshInstallTakesEverythingAndASecondRunAddsNothing) {
    const QString path = saveFile(recordsFile());
    const MyRecordsRestored first = restoreMyRecords(path);
    // Two prayer intents and two reading lines; the empty library list adds none.
    EXPECT_EQ(first.items, 4);
    // The plain string in the docs array is skipped without failing the restore.
    EXPECT_EQ(first.docs, 2);
    EXPECT_EQ(lists().get(QStringLiteral("prayer_intents_v1")), QStringLiteral(R"([{"id":"a","who":"file"},{"id":"b"}])"));
    EXPECT_EQ(lists().get(QStringLiteral("dr_read_v1")), QStringLiteral("r1|t\nr2|t"));
    EXPECT_EQ(lists().get(QStringLiteral("gem_library_v1")), std::nullopt) << "an empty list is not written";
    const QList<QVariantMap> rows = docs();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("title").toString(), QStringLiteral("from file"));
    EXPECT_EQ(rows[0].value("updated_at").toString(), QStringLiteral("2030-01-01T00:00:00.000000"));
    // QString() equals both a null and an empty string, so the test accepts either form for the
    // missing text.
    EXPECT_EQ(rows[1].value("delta_ko").toString(), QString());
    // The file gives ag-2 no time, so the restore has to supply the current one.
    const QDateTime inserted = parseIsoTime(rows[1].value("updated_at").toString());
    ASSERT_TRUE(inserted.isValid());
    EXPECT_LT(std::abs(inserted.secsTo(QDateTime::currentDateTime())), 60);

    // Created after the first restore, so it sees only the signals of the second.
    QSignalSpy writes(&lists(), &ListDbSyncService::changed);
    const MyRecordsRestored second = restoreMyRecords(path);
    EXPECT_EQ(second.items, 0);
    EXPECT_EQ(second.docs, 0);
    EXPECT_EQ(writes.count(), 0) << "nothing is written again";
}

TEST_F(MyRecordsRestore, LocalRecordsAreNeverOverwritten) {
    lists().put(QStringLiteral("prayer_intents_v1"), QStringLiteral(R"([{"id":"a","who":"mine"}])"));
    // The local row is ten years older than the file's ag-1, so a rule that lets the newest win
    // would replace it.
    addDoc(QStringLiteral("ag-1"), QStringLiteral("writing"), QStringLiteral("mine"), {}, {},
           QStringLiteral("2020-01-01T00:00:00.000000"));
    const MyRecordsRestored done = restoreMyRecords(saveFile(recordsFile()));
    EXPECT_EQ(done.items, 3); // b, r1, r2
    EXPECT_EQ(done.docs, 1);
    EXPECT_EQ(lists().get(QStringLiteral("prayer_intents_v1")),
              QStringLiteral(R"([{"id":"a","who":"mine"},{"id":"b"}])"));
    const QList<QVariantMap> rows = docs();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("title").toString(), QStringLiteral("mine")) << "an older local document still stays";
}

TEST_F(MyRecordsRestore, OtherFilesAreRefusedAndChangeNothing) {
    lists().put(QStringLiteral("gem_library_v1"), QStringLiteral(R"([{"id":"g"}])"));
    Json other = recordsFile();
    other["kind"] = "zeq-minutes";
    for (const QString& path :
         {saveFile(other), QDir(backups()).filePath(QStringLiteral("missing.zeqrec"))}) {
        EXPECT_THROW(restoreMyRecords(path), StateError) << path.toStdString();
    }
    // These four bytes open a ZIP file, so the content is not JSON at all. The try block is used
    // because the message is checked along with the type.
    writeFile(QDir(backups()).filePath(QStringLiteral("bytes.zeqrec")), "PK\x03\x04");
    try {
        restoreMyRecords(QDir(backups()).filePath(QStringLiteral("bytes.zeqrec")));
        ADD_FAILURE() << "a ZIP was taken for records";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("myRecordsNotRecords")));
    }
    EXPECT_EQ(lists().get(QStringLiteral("gem_library_v1")), QStringLiteral(R"([{"id":"g"}])"));
    EXPECT_TRUE(docs().isEmpty());
}

TEST_F(MyRecordsRestore, SavedRecordsRestoreIntoAnEmptyWorkspace) {
    lists().put(QStringLiteral("service_bodies_v1"), QStringLiteral(R"([{"id":"i1","name":"LSA","m":["a"]}])"));
    lists().put(QStringLiteral("reflect_tags_v1"), QStringLiteral(R"({"tags":[{"id":"t"}],"links":{},"pairs":{}})"));
    addDoc(QStringLiteral("ag-7"), QStringLiteral("writing_dir"), QStringLiteral("folder"));
    const QString path = awaitTask(saveMyRecords());

    // The list service is a singleton, so it must be moved to the new database before the restore.
    // Reassigning db also makes docs() read from the new one.
    db = openFreshSessionDatabase();
    lists().ensureTableAndReload(*db);
    const MyRecordsRestored done = restoreMyRecords(path);
    // One service body and one tag; the empty links and pairs add nothing to the count.
    EXPECT_EQ(done.items, 2);
    EXPECT_EQ(done.docs, 1);
    EXPECT_EQ(lists().get(QStringLiteral("reflect_tags_v1")),
              QStringLiteral(R"({"tags":[{"id":"t"}],"links":{},"pairs":{}})"));
    ASSERT_EQ(docs().size(), 1);
    EXPECT_EQ(docs()[0].value("kind").toString(), QStringLiteral("writing_dir"));
}

} // namespace
} // namespace zelvora::test
