/*
 * Checks what a records save contains, where it goes and when the automatic copy is made.
 * buildMyRecords gathers list texts and document rows into one JSON object, saveMyRecords writes
 * it to the backups folder, and autoMyRecordsIfDue keeps a single copy under a fixed name and
 * notes its time in the preferences. That time decides whether the next copy is due, so it may
 * change only after a successful write. inspectMyRecords and listMyRecords are tested on planted
 * files, with content deciding for the first and name and time for the second.
 */
#include "my_records_fixture.h"

#include <QRegularExpression>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class MyRecordsSave : public MyRecordsFixture {};

// Returns the keys in stored order, so comparing the result checks the order as well as the set.
QStringList keysOf(const Json& object) {
    QStringList out;
    for (const auto& [k, v] : object.items()) out << JsonText::qstr(k);
    return out;
}

TEST_F(MyRecordsSave, ContentCarriesListTextsAndDocumentRowsInOrder) {
    // Written out of table order, one empty and one key that is not carried.
    lists().put(QStringLiteral("search_history_v1"), QStringLiteral("[{\"id\":\"s|기도\"}]"));
    lists().put(QStringLiteral("reflect_tags_v1"), QStringLiteral("{\"tags\":[{\"id\":\"t1\"}],\"links\":{},\"pairs\":{}}"));
    lists().put(QStringLiteral("gem_library_v1"), QString());
    lists().put(QStringLiteral("pray_done_v1"), QStringLiteral("2025-3-7|morning\n2025-3-8|fast"));
    lists().put(QStringLiteral("unrelated_v1"), QStringLiteral("[1]"));
    addDoc(QStringLiteral("ag-2"), QStringLiteral("writing"), QStringLiteral("글 하나"), QStringLiteral("{\"ops\":[]}"));
    addDoc(QStringLiteral("ag-1"), QStringLiteral("memo"), QStringLiteral("memo"), {}, QStringLiteral("x"));

    const Json content = buildMyRecords();
    EXPECT_EQ(keysOf(content), (QStringList{"kind", "version", "at", "lists", "docs"}));
    EXPECT_EQ(content["kind"], "zeq-my-records");
    EXPECT_EQ(content["version"], 1);
    const QString at = JsonText::of(content["at"]);
    EXPECT_TRUE(parseIsoTime(at).isValid()) << at.toStdString();
    EXPECT_FALSE(at.endsWith(QLatin1Char('Z')) || at.contains(QLatin1Char('+'))) << "local time without an offset";
    EXPECT_LT(std::abs(parseIsoTime(at).secsTo(QDateTime::currentDateTime())), 60);

    // search_history_v1 was put first but comes after reflect_tags_v1, so the order does not
    // follow the writes. The empty gem_library_v1 and the unlisted unrelated_v1 are left out.
    EXPECT_EQ(keysOf(content["lists"]), (QStringList{"reflect_tags_v1", "search_history_v1", "pray_done_v1"}));
    EXPECT_TRUE(content["lists"]["reflect_tags_v1"].is_string()) << "list texts travel as strings";
    EXPECT_EQ(JsonText::of(content["lists"]["search_history_v1"]), QStringLiteral("[{\"id\":\"s|기도\"}]"));
    EXPECT_EQ(JsonText::of(content["lists"]["pray_done_v1"]), QStringLiteral("2025-3-7|morning\n2025-3-8|fast"));

    ASSERT_EQ(content["docs"].size(), 2u);
    const Json& first = content["docs"][0];
    EXPECT_EQ(keysOf(first), (QStringList{"id", "kind", "title", "delta_ko", "delta_en", "updated_at"}));
    // ag-2 was inserted before ag-1, and sorting by id would turn them round.
    EXPECT_EQ(first["id"], "ag-2") << "the table's own order";
    EXPECT_EQ(JsonText::of(first["title"]), QStringLiteral("글 하나"));
    EXPECT_EQ(first["delta_ko"], "{\"ops\":[]}");
    EXPECT_EQ(first["updated_at"], "2025-01-02T03:04:05.000006");
    EXPECT_EQ(content["docs"][1]["delta_en"], "x");
}

TEST_F(MyRecordsSave, SavedFileIsCompactUtf8UnderADatedName) {
    lists().put(QStringLiteral("my_prayers_v1"), QStringLiteral("[{\"id\":\"p1\",\"text\":\"주님\"}]"));
    const QString path = awaitTask(saveMyRecords());
    const QString name = QFileInfo(path).fileName();
    // Eight digits and then four, as in MyRecords_20250101_0900.zeqrec, so two saves within the
    // same minute share a stamp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^MyRecords_\\d{8}_\\d{4}\\.zeqrec$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), backups());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Line breaks inside list texts are escaped in JSON, so a raw newline byte could only come
    // from indented output.
    EXPECT_FALSE(bytes.contains('\n')) << "written compactly";
    EXPECT_TRUE(bytes.contains(QStringLiteral("주님").toUtf8())) << "non-ASCII text as UTF-8, not escaped";
    const Json back = JsonText::parse(QString::fromUtf8(bytes));
    EXPECT_EQ(JsonText::of(back["lists"]["my_prayers_v1"]), QStringLiteral("[{\"id\":\"p1\",\"text\":\"주님\"}]"));
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(kMyRecordsAutoAtKey))) << "a manual save leaves the time alone";

    const std::optional<MyRecordsSummary> summary = inspectMyRecords(path);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->lists, 1);
    EXPECT_EQ(summary->docs, 0);
    EXPECT_EQ(summary->at, JsonText::of(back["at"]));
}

// One row of the table for the automatic copy. written is the expected outcome, and withRecords
// decides whether a document is added before the check.
struct AutoCase {
    const char* name;
    std::optional<qint64> lastHoursAgo; // none: never made; the text "garbage" when -1
    bool withRecords;
    bool written;
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

// The shared fixture derives from plain Test, so the parameter support is mixed in through
// WithParamInterface.
class MyRecordsAuto : public MyRecordsFixture, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(MyRecordsAuto, CopiesOnlyWhenDueAndThereIsSomethingToKeep) {
    const AutoCase c = GetParam();
    const QString key = QString::fromLatin1(kMyRecordsAutoAtKey);
    QString before;
    if (c.lastHoursAgo) {
        // A negative value stands for an unreadable time; any other is turned into a real time
        // that many hours back.
        before = *c.lastHoursAgo < 0 ? QStringLiteral("garbage")
                                     : isoTime(QDateTime::currentDateTime().addSecs(-*c.lastHoursAgo * 3600));
        prefs().setString(key, before);
    }
    // Records of either kind make a copy worth keeping; a blank list text is no record.
    lists().put(QStringLiteral("meditation_notes_v1"), QString());
    // addDoc creates the tables itself, so in both branches the check meets an existing table,
    // filled or empty.
    if (c.withRecords) addDoc(QStringLiteral("ag-9"), QStringLiteral("minutes"), QStringLiteral("회의"));
    else ensureAgendaDocTables(db->sql());

    awaitTask(autoMyRecordsIfDue());

    EXPECT_EQ(QFileInfo::exists(autoPath()), c.written);
    if (c.written) {
        const QDateTime stored = parseIsoTime(prefs().getString(key).value_or(QString()));
        ASSERT_TRUE(stored.isValid());
        EXPECT_LT(std::abs(stored.secsTo(QDateTime::currentDateTime())), 60);
        EXPECT_EQ(readJson(autoPath())["docs"][0]["id"], "ag-9");
    } else {
        // Without a copy the noted time must stay exactly as it was, and stay absent if it was
        // never set.
        EXPECT_EQ(prefs().getString(key), c.lastHoursAgo ? std::optional<QString>(before) : std::nullopt);
    }
}

// A copy 22 hours old is recent and one 24 hours old is due, so the limit lies between them. A
// missing or unreadable time also counts as due. Having nothing to keep outweighs all of that, as
// the case of 30 hours without records shows.
INSTANTIATE_TEST_SUITE_P(Cases, MyRecordsAuto,
                         ::testing::Values(AutoCase{"recent", 22, true, false},
                                           AutoCase{"due", 24, true, true},
                                           AutoCase{"never", std::nullopt, true, true},
                                           AutoCase{"unreadableTime", -1, true, true},
                                           AutoCase{"nothingToKeep", std::nullopt, false, false},
                                           AutoCase{"dueButNothingToKeep", 30, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MyRecordsSave, AutomaticCopyReplacesTheLastOne) {
    lists().put(QStringLiteral("gem_library_v1"), QStringLiteral("[{\"id\":\"g1\"}]"));
    awaitTask(autoMyRecordsIfDue());
    ASSERT_TRUE(QFileInfo::exists(autoPath()));
    // The first copy has just noted the current time, so without this step back of two days the
    // second call would not be due and g1 would stay in the file.
    prefs().setString(QString::fromLatin1(kMyRecordsAutoAtKey), isoTime(QDateTime::currentDateTime().addDays(-2)));
    lists().put(QStringLiteral("gem_library_v1"), QStringLiteral("[{\"id\":\"g2\"}]"));
    awaitTask(autoMyRecordsIfDue());
    // The single entry shows that the second copy took the place of the first and left nothing
    // beside it.
    EXPECT_EQ(backupEntries(), QStringList{QString::fromLatin1(kMyRecordsAutoName)});
    EXPECT_EQ(JsonText::of(readJson(autoPath())["lists"]["gem_library_v1"]), QStringLiteral("[{\"id\":\"g2\"}]"));
}

TEST_F(MyRecordsSave, FailedWriteLeavesNoPartialFileAndTheAutomaticCopyIsSwallowed) {
    lists().put(QStringLiteral("gem_library_v1"), QStringLiteral("[{\"id\":\"g1\"}]"));
    // A folder where the copy belongs: the finished file can never take its place.
    ASSERT_TRUE(QDir().mkpath(autoPath()));

    // The automatic copy runs without anyone asking for it, so its failure must not reach the
    // caller, unlike that of the direct save further down.
    EXPECT_NO_THROW(awaitTask(autoMyRecordsIfDue()));
    EXPECT_EQ(backupEntries(), QStringList{QString::fromLatin1(kMyRecordsAutoName)}) << "no temporary file left";
    EXPECT_TRUE(QFileInfo(autoPath()).isDir());
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(kMyRecordsAutoAtKey))) << "tried again at the next start";

    // With true the save goes to the automatic name, where the folder blocks it. The error has to
    // reach the caller here and name the path in the platform's own notation.
    try {
        awaitTask(saveMyRecords(true));
        ADD_FAILURE() << "the save reported success";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(autoPath()))) << e.message().toStdString();
    }
    EXPECT_EQ(backupEntries(), QStringList{QString::fromLatin1(kMyRecordsAutoName)});
}

TEST_F(MyRecordsSave, ListingShowsOnlyRecordsFilesNewestFirst) {
    const QDateTime t = QDateTime::currentDateTime().addDays(-5);
    // A larger number of minutes means a newer file. Opening with ReadWrite keeps the content just
    // written, and the file must be open for setFileTime to work. A failed assertion leaves only
    // this lambda.
    const auto make = [&](const char* name, int minutes) {
        const QString path = QDir(backups()).filePath(QString::fromLatin1(name));
        writeFile(path, "{}");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t.addSecs(minutes * 60), QFileDevice::FileModificationTime));
    };
    // The times are chosen so that sorting by name would give another order. The two files with
    // the newest times, 9 and 8, are those with a different or upper-case suffix, so they would
    // head the list if the filter let them through. The folder has the right suffix but is no
    // file.
    make("MyRecords_20250101_0900.zeqrec", 1);
    make("MyRecords_auto.zeqrec", 3);
    make("old.zeqrec", 2);
    make("QRV_Auto_1.qrvbak", 9);
    make("upper.ZEQREC", 8);
    QDir().mkpath(QDir(backups()).filePath(QStringLiteral("folder.zeqrec")));
    QStringList names;
    for (const QFileInfo& fi : listMyRecords()) names << fi.fileName();
    EXPECT_EQ(names, (QStringList{"MyRecords_auto.zeqrec", "old.zeqrec", "MyRecords_20250101_0900.zeqrec"}));
}

TEST_F(MyRecordsSave, InspectRefusesAnythingButARecordsFile) {
    const QString dir = backups();
    // A records file needs the right kind, an object for lists and an array for docs, and the bad
    // cases each break at least one of these. The file names have no suffix, so the verdict rests
    // on the content alone.
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"ok", R"({"kind":"zeq-my-records","version":1,"lists":{"a":"[]"},"docs":[{},{}]})", true},
        {"otherKind", R"({"kind":"zeq-minutes","lists":{},"docs":[]})", false},
        {"listsNotObject", R"({"kind":"zeq-my-records","lists":[],"docs":[]})", false},
        {"docsMissing", R"({"kind":"zeq-my-records","lists":{}})", false},
        {"notJson", "PK\x03\x04 zip bytes", false},
        {"array", "[]", false},
    };
    for (const auto& c : cases) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        const std::optional<MyRecordsSummary> s = inspectMyRecords(path);
        EXPECT_EQ(s.has_value(), c.valid) << c.name;
        if (s) {
            // The only list holds "[]", so this counts keys and not the items inside them.
            EXPECT_EQ(s->lists, 1);
            EXPECT_EQ(s->docs, 2);
            EXPECT_EQ(s->at, QString()) << "a missing time reads as empty";
        }
    }
    // A missing file gives an empty result here, whereas restoreMyRecords throws for one.
    EXPECT_FALSE(inspectMyRecords(QDir(dir).filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace zelvora::test
