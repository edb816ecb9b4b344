/*
 * Tests the data layer under the dataset tabs without opening a page: reading the data file, the
 * labels, widths and colours of columns, and the stored notes and cell replacements. The edit
 * tests put raw text into the preferences, call loadEdits() so that the store reads it as a new
 * process would, then change it through set() and setCell() and inspect the stored JSON. Loading
 * also runs the migration of old column numbers, so the raw text has to be in place before
 * loadEdits(). Stored JSON is examined with the external jq program, which must be on the path.
 */
#include "ds_fixture.h"

#include <QProcess>
#include <QTemporaryFile>

namespace zelvora::test {
namespace {

using namespace StudyDatasetRules;

// Nothing is loaded in set-up, which leaves each test free to seed the preferences before it calls
// loadEdits().
class DsServicesTest : public DsFixture {};

// What jq makes of a stored text with `filter`.
QString dsJq(const QString& text, const QString& filter) {
    QProcess jq;
    // With -c the result is one compact line. Keys keep the order of the stored text, so the
    // expected strings pin that order too.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter});
    jq.write(text.toUtf8());
    // jq reads to the end of its input, so without this it would wait for more and run into the
    // timeout.
    jq.closeWriteChannel();
    EXPECT_TRUE(jq.waitForFinished(60000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
}

TEST_F(DsServicesTest, DataFileReadsItsKeysWithDefaultsAndDropsBadIndexes) {
    QJsonObject d = dsObject(QStringLiteral("svWorks"), {QStringLiteral("번호"), QStringLiteral("아랍어 원문")},
                             {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("extra")}, {}});
    // Of these entries just the 1 is a valid column index: 7 is past the two columns, -1 is
    // negative, "1" is a string and 0.5 is not whole.
    d.insert(QStringLiteral("rtl"), QJsonArray{1, 7, -1, QStringLiteral("1"), 0.5});
    QJsonArray rows = d.value(QStringLiteral("rows")).toArray();
    // The number and the null become empty cells and are not dropped, so "ok" stays in column 2.
    rows.append(QJsonArray{3, QJsonValue::Null, QStringLiteral("ok")});
    // An entry that is no list becomes an empty row. It keeps its place, which matters because
    // edits are keyed by row index.
    rows.append(QStringLiteral("not a row"));
    d.insert(QStringLiteral("rows"), rows);
    loadDatasets({d, QJsonObject{{QStringLiteral("other"), 1}}});
    ASSERT_TRUE(studyDatasets().loaded());
    const auto& sets = studyDatasets().datasets();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].id, QStringLiteral("svWorks"));
    EXPECT_EQ(sets[0].rtl, QSet<int>{1});
    ASSERT_EQ(sets[0].rows.size(), 4);
    // A row longer than the column list keeps its extra cell.
    EXPECT_EQ(sets[0].rows[0].size(), 3);
    EXPECT_EQ(sets[0].rows[2], (QStringList{QString(), QString(), QStringLiteral("ok")}));
    EXPECT_TRUE(sets[0].rows[3].isEmpty());
    // An object with none of the known keys still counts as a dataset, with default values
    // throughout.
    EXPECT_EQ(sets[1], StudyDataset{});
}

TEST_F(DsServicesTest, AFileThatIsNoDataFileLeavesTheListEmptyAndLoaded) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the "non-object entry" case the single 3 voids the whole list, including the sound entry
    // before it.
    const QList<Case> cases{
        {"not json", QByteArrayLiteral("{\"datasets\": [")},
        {"a list", QByteArrayLiteral("[]")},
        {"non-object entry", QByteArrayLiteral("{\"datasets\": [{\"id\":\"a\"}, 3]}")},
        {"datasets not a list", QByteArrayLiteral("{\"datasets\": {\"id\":\"a\"}}")},
        {"no datasets key", QByteArrayLiteral("{\"other\": 1}")},
    };
    for (const Case& c : cases) {
        loadDataFile(c.bytes);
        // loaded() tells that loading has ended, not that it found data; a page waiting for it
        // would otherwise never stop waiting.
        EXPECT_TRUE(studyDatasets().loaded()) << c.name;
        EXPECT_TRUE(studyDatasets().datasets().isEmpty()) << c.name;
    }
    // A missing file: the test root has none.
    AssetBundle::setRootFolderForTests(file(QStringLiteral("empty-root")));
    studyDatasets().reset();
    awaitTask(studyDatasets().ensureLoaded());
    AssetBundle::setRootFolderForTests({});
    EXPECT_TRUE(studyDatasets().loaded());
    EXPECT_TRUE(studyDatasets().datasets().isEmpty());
}

TEST_F(DsServicesTest, ShippedDataFileHasTheShape) {
    studyDatasets().reset();
    awaitTask(studyDatasets().ensureLoaded());
    EXPECT_TRUE(studyDatasets().loaded());
    // loaded() is also true for a refused file, so the shape is proved by parsing the bytes
    // directly.
    EXPECT_TRUE(StudyDatasets::_parse(AssetBundle::loadBytes(StudyDatasets::kAsset)).has_value());
}

TEST_F(DsServicesTest, LabelsFollowKeysThenTheUiLanguage) {
    auto& l10n = L10nService::instance();
    struct Case {
        QString lang;
        QString name;
        QString label;
    };
    // Names are trimmed for the lookup: " 번호 " becomes "No." in English. In Korean that name comes
    // back with its blanks, whereas " 어원 분류 " comes back trimmed.
    const QList<Case> cases{
        {QStringLiteral("en"), QStringLiteral("라틴어"), l10n.trFor(QStringLiteral("en"), QStringLiteral("geCatLatin"))},
        {QStringLiteral("en"), QStringLiteral(" 번호 "), QStringLiteral("No.")},
        {QStringLiteral("ko"), QStringLiteral(" 번호 "), QStringLiteral(" 번호 ")},
        {QStringLiteral("en"), QStringLiteral("unknown col"), QStringLiteral("unknown col")},
        {QStringLiteral("ko"), QStringLiteral(" 어원 분류 "), QStringLiteral("어원 분류")},
        {QStringLiteral("en"), QStringLiteral("Dannor 영문 설명 (출처)"), QStringLiteral("Dannor English note (source)")},
    };
    for (const Case& c : cases) {
        l10n.setLocaleByCode(c.lang);
        EXPECT_EQ(geLoc(c.name), c.label) << c.lang.toStdString() << " " << c.name.toStdString();
    }
    // The first case compares two lookups of the same key and would pass even if both returned the
    // bare key. This pins the actual word.
    EXPECT_EQ(l10n.trFor(QStringLiteral("en"), QStringLiteral("geCatLatin")), QStringLiteral("Latin"));
}

TEST_F(DsServicesTest, WidthsTonesAndAccents) {
    struct Flex {
        const char* id;
        int col, count, flex;
    };
    // The width depends on the column count as well as the column: column 2 of "svWorks" gets 11
    // among 10 columns but 12 among 9. An unknown id falls back to 1.
    for (const Flex& f : {Flex{"svWorks", 2, 10, 11}, Flex{"svWorks", 2, 9, 12}, Flex{"svWorks", 12, 10, 8},
                          Flex{"mrTablets", 6, 7, 16}, Flex{"concepts", 7, 8, 1}, Flex{"concepts", 3, 5, 26},
                          Flex{"svTimeline", 12, 13, 8}, Flex{"svTimeline", 1, 11, 3}, Flex{"guardianStyle", 9, 10, 8},
                          Flex{"guardianEnglish", 0, 5, 10}, Flex{"guardianEnglish", 5, 6, 1}, Flex{"zzz", 0, 3, 1}})
        EXPECT_EQ(colFlex(QString::fromLatin1(f.id), f.col, f.count), f.flex) << f.id << " " << f.col;

    struct Tone {
        const char16_t* col;
        bool rtl;
        std::optional<QString> tone;
    };
    // The right-to-left flag alone gives the red tone, whatever the name. Names must match exactly
    // here: " 구간" with a leading blank has no tone, unlike in geLoc(), which trims for its lookup.
    for (const Tone& t : {Tone{u"아랍어 원문", false, QStringLiteral("#9B1C1C")}, Tone{u"번호", true, QStringLiteral("#9B1C1C")},
                          Tone{u"번호", false, std::nullopt}, Tone{u"영문 로마자", false, QStringLiteral("#0F5F5C")},
                          Tone{u"한국어 음차", false, QStringLiteral("#7A4A12")},
                          Tone{u"Dannor 영문 설명 (출처)", false, QStringLiteral("#1E3A8A")},
                          Tone{u"예문 번역", false, QStringLiteral("#166534")}, Tone{u"구간", false, QStringLiteral("#6B4E9B")},
                          Tone{u"어원 소스", false, QStringLiteral("#5B6475")}, Tone{u" 구간", false, std::nullopt}})
        EXPECT_EQ(colTone(QString::fromUtf16(t.col), t.rtl), t.tone) << QString::fromUtf16(t.col).toStdString();

    // The colour of an id is fixed for good, not only within one run.
    EXPECT_EQ(accent(QStringLiteral("svWorks")), QStringLiteral("#EF6C00"));
    EXPECT_EQ(accent(QStringLiteral("guardianEnglish")), QStringLiteral("#1565C0"));
    EXPECT_EQ(accent(QString()), QStringLiteral("#8A6D2F"));
}

TEST_F(DsServicesTest, NotesAndReplacementsAreTrimmedStoredAndCleared) {
    loadEdits();
    auto& e = studyDatasetEdits();
    EXPECT_EQ(e.of(QStringLiteral("none"), 0), QString());
    EXPECT_EQ(e.cellOf(QStringLiteral("none"), 0, 1), QString());
    awaitTask(e.set(QStringLiteral("concepts"), 5, QStringLiteral("노트")));
    awaitTask(e.setCell(QStringLiteral("concepts"), 5, 2, QStringLiteral(" 가 ")));
    EXPECT_EQ(e.of(QStringLiteral("concepts"), 5), QStringLiteral("노트"));
    EXPECT_EQ(e.cellOf(QStringLiteral("concepts"), 5, 2), QStringLiteral("가"));
    EXPECT_EQ(e.cellOf(QStringLiteral("concepts"), 5, 1), QString());
    // Shows the stored layout: the key "5" is the note of row 5, and "5:2" is the replacement for
    // cell 2 of that row.
    EXPECT_EQ(dsJq(pref(StudyDatasetEdits::kPref), QStringLiteral(".concepts")), QStringLiteral("{\"5\":\"노트\",\"5:2\":\"가\"}"));

    // Saving blank text removes the entry instead of storing an empty string.
    awaitTask(e.set(QStringLiteral("concepts"), 5, QStringLiteral("  ")));
    awaitTask(e.setCell(QStringLiteral("concepts"), 5, 2, QString()));
    EXPECT_EQ(e.of(QStringLiteral("concepts"), 5), QString());
    // The id stays, empty.
    EXPECT_EQ(dsJq(pref(StudyDatasetEdits::kPref), QStringLiteral(".")), QStringLiteral("{\"concepts\":{}}"));
}

TEST_F(DsServicesTest, MigrationShiftsCellColumnsOnceAndRaisesItsFlag) {
    // The text is in the old column numbering, and the migration flag has not been set yet.
    Preferences::instance().setString(
        StudyDatasetEdits::kPref,
        QStringLiteral(R"({"svTimeline":{"3:1":"a","3:2":"b","3:4":"c","3":"n","3:x":"k"},"svWorks":{"0:0":"p","0:1":"q"},"other":{"1:5":"z"}})"));
    loadEdits();
    const QString stored = pref(StudyDatasetEdits::kPref);
    // In "svTimeline" the cells from column 2 on move up by one: 3:2 becomes 3:3 and 3:4 becomes
    // 3:5, while 3:1 stays. The note "3" and the odd key "3:x" are left alone.
    EXPECT_EQ(dsJq(stored, QStringLiteral(".svTimeline")),
              QStringLiteral(R"({"3":"n","3:1":"a","3:3":"b","3:5":"c","3:x":"k"})"));
    // "svWorks" starts moving one column earlier, so 0:1 becomes 0:2. Datasets such as "other"
    // keep their keys.
    EXPECT_EQ(dsJq(stored, QStringLiteral(".svWorks")), QStringLiteral(R"({"0:0":"p","0:2":"q"})"));
    EXPECT_EQ(dsJq(stored, QStringLiteral(".other")), QStringLiteral(R"({"1:5":"z"})"));
    EXPECT_EQ(Preferences::instance().getBool(StudyDatasetEdits::kMigPref), std::optional<bool>(true));
    // A second load must find the flag and change nothing; shifting again would push 3:3 on to
    // 3:4.
    loadEdits();
    EXPECT_EQ(pref(StudyDatasetEdits::kPref), stored);
    EXPECT_EQ(studyDatasetEdits().cellOf(QStringLiteral("svTimeline"), 3, 5), QStringLiteral("c"));
}

TEST_F(DsServicesTest, MigrationFlagIsSetAlsoWhenNothingMoves) {
    loadEdits();
    EXPECT_EQ(Preferences::instance().getBool(StudyDatasetEdits::kMigPref), std::optional<bool>(true));
    // Raising the flag must not create an empty edits text.
    EXPECT_FALSE(Preferences::instance().getString(StudyDatasetEdits::kPref).has_value());
}

TEST_F(DsServicesTest, DamagedStoredEditsAreKeptAsideBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        QString stored;
        QString keptNote; // the note of concepts row 1 that survives the load
    };
    // In the last case the members of the wrong type are dropped one by one, so the note "a"
    // beside them survives.
    const QList<Case> cases{
        {"not json", QStringLiteral("{\"concepts\": {\"1\": \"a\""), QString()},
        {"a list", QStringLiteral("[1,2]"), QString()},
        {"wrong member types", QStringLiteral(R"({"concepts":{"1":"a","2":7},"svWorks":"x"})"), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        // Fresh preferences for each case, so that neither the copy set aside nor the migration
        // flag of the case before can influence it.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setString(StudyDatasetEdits::kPref, c.stored);
        loadEdits();
        EXPECT_EQ(studyDatasetEdits().of(QStringLiteral("concepts"), 1), c.keptNote) << c.name;
        // This write replaces the damaged text, so the original must have been copied to kBadPref
        // by the time it is done.
        awaitTask(studyDatasetEdits().set(QStringLiteral("concepts"), 9, QStringLiteral("new")));
        EXPECT_EQ(pref(StudyDatasetEdits::kBadPref), c.stored) << c.name;
        EXPECT_EQ(dsJq(pref(StudyDatasetEdits::kPref), QStringLiteral(".concepts.\"9\"")), QStringLiteral("\"new\""));
    }
    // A sound text is not copied aside.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    Preferences::instance().setString(StudyDatasetEdits::kPref, QStringLiteral(R"({"concepts":{"1":"a"}})"));
    loadEdits();
    awaitTask(studyDatasetEdits().set(QStringLiteral("concepts"), 9, QStringLiteral("new")));
    EXPECT_FALSE(Preferences::instance().getString(StudyDatasetEdits::kBadPref).has_value());
}

// Preferences whose writes of the edits fail while `failing` is set.
class DsFailingPrefs final : public MemoryPreferences {
  public:
    bool failing = true;
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        // Fails for the edits key alone. The migration flag could still be written, which is what
        // lets the test show that it is not.
        if (failing && key == StudyDatasetEdits::kPref) throw std::runtime_error("disk full");
        MemoryPreferences::setRaw(key, value, type);
    }
};

TEST_F(DsServicesTest, AMigrationThatCouldNotBeWrittenIsFlaggedOnlyWithTheMapThatHoldsIt) {
    auto owned = std::make_unique<DsFailingPrefs>();
    // Preferences takes ownership in the next line; this pointer stays usable as long as that
    // instance is installed.
    DsFailingPrefs* prefs = owned.get();
    Preferences::setInstance(std::move(owned));
    // The qualified call goes round the override, which would throw here because `failing` is
    // already true.
    prefs->MemoryPreferences::setRaw(StudyDatasetEdits::kPref, QStringLiteral(R"({"svTimeline":{"3:2":"b"}})"),
                                     Preferences::Type::String);
    // The failed write must not escape from loading. The shifted map is still used in memory, so
    // the replacement from 3:2 is found at 3:3.
    EXPECT_NO_THROW(loadEdits());
    EXPECT_TRUE(studyDatasetEdits().loaded());
    EXPECT_EQ(studyDatasetEdits().cellOf(QStringLiteral("svTimeline"), 3, 3), QStringLiteral("b"));
    // Were the flag raised now, the next process would read the unshifted text, skip the migration
    // and show "b" in the wrong column for good.
    EXPECT_NE(Preferences::instance().getBool(StudyDatasetEdits::kMigPref), std::optional<bool>(true));
    // A failed edit keeps its change in memory and reports the failure.
    EXPECT_THROW(awaitTask(studyDatasetEdits().set(QStringLiteral("svTimeline"), 0, QStringLiteral("n"))), std::exception);
    EXPECT_EQ(studyDatasetEdits().of(QStringLiteral("svTimeline"), 0), QStringLiteral("n"));
    prefs->failing = false;
    // A write stores the whole map, so this one also saves the shift and the note "n" whose own
    // write failed, and the flag may follow.
    awaitTask(studyDatasetEdits().set(QStringLiteral("svTimeline"), 1, QStringLiteral("m")));
    EXPECT_EQ(Preferences::instance().getBool(StudyDatasetEdits::kMigPref), std::optional<bool>(true));
    // The next process reads the shifted map and shifts nothing again.
    loadEdits();
    EXPECT_EQ(studyDatasetEdits().cellOf(QStringLiteral("svTimeline"), 3, 3), QStringLiteral("b"));
    EXPECT_EQ(dsJq(pref(StudyDatasetEdits::kPref), QStringLiteral(".svTimeline")), QStringLiteral(R"({"0":"n","1":"m","3:3":"b"})"));
}

} // namespace
} // namespace zelvora::test
