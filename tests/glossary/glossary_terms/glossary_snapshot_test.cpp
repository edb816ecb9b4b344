/*
 * Checks the glossary snapshot on its way out and back: _snapshot() gathers the glossaries from
 * the settings, saveToDb() stores them as a row, exportJson() gives them as text, and a merge
 * brings such a text back into the settings. Merging adds lines whose key is not there yet and
 * leaves existing ones alone. The service is a singleton, so the fixture must wait for a pending
 * save and bind its own database before each test.
 */
#include "db/database.h"
#include "services/sync/adapters/glossary_db_sync_service.h"
#include "terms_fixture.h"
#include "util/state_error.h"

#include <QProcess>
#include <QTest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {

using Merge = GlossaryDbSyncService::MergedLines;
GlossaryDbSyncService& snap() { return GlossaryDbSyncService::instance(); }

struct MergeCase {
    const char* name;
    QString existing, incoming;
    int added, dup;
    QString text;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeLines : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeLines, AddsOnlyNewKeyedLines) {
    const Merge m = GlossaryDbSyncService::_mergeLines(GetParam().existing, GetParam().incoming);
    EXPECT_EQ(m.added, GetParam().added);
    EXPECT_EQ(m.dup, GetParam().dup);
    EXPECT_EQ(m.text, GetParam().text);
}

// The local text wins over the incoming one. In "DuplicatesCountedAlsoWithinIncoming" the key "a"
// is already there, "c=3" is added, and "c=4" then repeats the key just added, which makes one
// added and two duplicates. A newline is put in front of the added lines unless the text already
// ends with one, so an empty text gets it too.
INSTANTIATE_TEST_SUITE_P(
    Texts, MergeLines,
    ::testing::Values(
        MergeCase{"EmptyLocalGetsLeadingNewline", QString(), QStringLiteral("a = 1"), 1, 0, QStringLiteral("\na = 1")},
        MergeCase{"FreeLinesNeverCopied", QStringLiteral("a=1"), QStringLiteral("# heading\n\n[rule]\nb=2  "), 1, 0,
                  QStringLiteral("a=1\nb=2")},
        MergeCase{"DuplicatesCountedAlsoWithinIncoming", QStringLiteral("a=1\n"), QStringLiteral(" a = 9\nc=3\nc=4"), 1, 2,
                  QStringLiteral("a=1\nc=3")},
        MergeCase{"ArrowLinesAreKeyed", QStringLiteral("영어 → 우리말"), QStringLiteral("영어 → 다른 말\n새말 → 뜻"), 1, 1,
                  QStringLiteral("영어 → 우리말\n새말 → 뜻")},
        MergeCase{"KeysAreCaseSensitive", QStringLiteral("Abc=1"), QStringLiteral("abc=1"), 1, 0,
                  QStringLiteral("Abc=1\nabc=1")}));

class SnapshotTest : public TermsTest {
  protected:
    // qWaitFor keeps processing events while it waits, so a save that depends on the event loop
    // can still run; a plain sleep would block it.
    void SetUp() override {
        TermsTest::SetUp();
        // A save left waiting by an earlier test of the same run goes first.
        ASSERT_TRUE(QTest::qWaitFor([] { return !snap().hasPendingSave(); }, 10000));
        snap().bind(*db);
    }
};

// A domain glossary is recorded even when its text is empty, as "Alpha" is. A slot is left out
// when its text is blank, as "refine:en" is, or when its language is not one of the fixed ones, as
// "xx_snap" is.
TEST_F(SnapshotTest, SnapshotHoldsDomainsAndTheFixedLanguagesOnly) {
    AppSettings& s = appSettings();
    s.setDomainGlossary(termsU8("b용어"), QStringLiteral("x = 1"));
    s.setDomainGlossaryLangs(termsU8("b용어"), QStringLiteral("ja"), QStringLiteral("ko"));
    s.setDomainGlossary(QStringLiteral("Alpha"), QString());
    s.setTavirGlossaryFor(QStringLiteral("en"), QStringLiteral("Tavir = t\n"));
    s.setRefineGlossaryFor(QStringLiteral("en"), QStringLiteral("   "));
    s.setTavirGlossaryFor(QStringLiteral("xx_snap"), QStringLiteral("outside = 1"));

    const auto j = snap()._snapshot();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"savedAt", "domain", "slots"}));
    ASSERT_TRUE(j["domain"].contains(termsU8("b용어").toStdString()));
    const auto& d = j["domain"][termsU8("b용어").toStdString()];
    EXPECT_EQ(d["content"], "x = 1");
    EXPECT_EQ(d["src"], "ja");
    EXPECT_EQ(d["hasLangs"], true);
    EXPECT_EQ(j["domain"]["Alpha"]["hasLangs"], false);
    // "Alpha" comes first although it was set second, so the order does not follow the order of
    // saving.
    EXPECT_EQ(j["domain"].begin().key(), "Alpha");
    // Comparing the whole object proves that the slots left out have no key at all, not just an
    // empty value.
    EXPECT_EQ(j["slots"], nlohmann::ordered_json({{"tavir:en", "Tavir = t\n"}}));
}

TEST_F(SnapshotTest, SaveWritesOneRowAndMergingItBackChangesNothing) {
    AppSettings& s = appSettings();
    s.setDomainGlossary(QStringLiteral("D1"), QStringLiteral("[head]\na = 1\nb = 2"));
    s.setTavirGlossaryFor(QStringLiteral("ko"), QStringLiteral("솔 = 솔바르"));
    EXPECT_EQ(snap().saveToDb(), 1);
    EXPECT_EQ(db->connection()->scalar(QStringLiteral("SELECT count(*) FROM glossary_snapshot")).toInt(), 1);

    const int revision = s.glossaryRevision();
    // The three duplicates are "a", "b" and the one line of the Korean slot. "[head]" has no key
    // and is not counted.
    EXPECT_EQ(snap().importMergeFromDb(), (GlossaryMergeResult{0, 0, 3}));
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("D1")), QStringLiteral("[head]\na = 1\nb = 2"));
    // A merge that adds nothing must not raise the revision, or it would look like a change to the
    // glossaries.
    EXPECT_EQ(s.glossaryRevision(), revision);
}

TEST_F(SnapshotTest, WithoutARowTheMergeReportsNothingToMerge) {
    // The -1 tells a missing row from a row that had nothing new, which gives 0 as above.
    EXPECT_EQ(snap().importMergeFromDb(), (GlossaryMergeResult{-1, 0, 0}));
}

TEST_F(SnapshotTest, MergeCreatesFillsAndAppends) {
    AppSettings& s = appSettings();
    s.setDomainGlossary(QStringLiteral("Local"), QStringLiteral("a=1"));
    // A text of blanks and newlines counts as empty, so the merge replaces it whole and leaves no
    // newline in front of "r=1".
    s.setRefineGlossaryFor(QStringLiteral("ja"), QStringLiteral("  \n "));
    s.setTavirGlossaryFor(QStringLiteral("en"), QStringLiteral("x=1"));
    s.setTavirGlossaryFor(QStringLiteral("xx_merge"), QString());
    // A slot key must have exactly two parts, so "nocolon" and "a:b:c" are skipped. A first part
    // other than "tavir" goes to the refine glossary, which is how "odd:en" ends up there. A
    // language outside the fixed ones is accepted here, although _snapshot() does not record it.
    const QString incoming = QStringLiteral(R"({
      "domain": {
        "Local": {"content": "a=2\nb=3\n# note", "features": ["chat"], "active": false},
        "New": {"content": "n=1", "src": "fa", "tgt": "en", "hasLangs": true, "features": ["refine"], "active": false}
      },
      "slots": {
        "refine:ja": "r=1", "tavir:en": "x=2\ny=3", "odd:en": "z=1", "nocolon": "q=1", "a:b:c": "q=1",
        "tavir:xx_merge": "far=1"
      }
    })");
    const QStringList localFeatures = s.domainGlossaryFeatures(QStringLiteral("Local"));
    // Four texts are created or filled whole: "New", "refine:ja", "refine:en" and
    // "tavir:xx_merge". Their lines are not counted as added. The two added lines are "b=3" and
    // "y=3", and the two duplicates are "a=2" and "x=2".
    EXPECT_EQ(snap().mergeSnapshotJson(incoming), (GlossaryMergeResult{4, 2, 2}));
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("Local")), QStringLiteral("a=1\nb=3"));
    // A record's settings are not applied to a glossary that exists.
    EXPECT_EQ(s.domainGlossaryFeatures(QStringLiteral("Local")), localFeatures);
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("New")), QStringLiteral("n=1"));
    EXPECT_EQ(s.domainGlossarySrc(QStringLiteral("New")), QStringLiteral("fa"));
    EXPECT_TRUE(s.domainGlossaryHasFeature(QStringLiteral("New"), QStringLiteral("refine")));
    // Switching a feature on puts a glossary into the active set, whatever "active" said.
    EXPECT_TRUE(s.isDomainActive(QStringLiteral("New")));
    EXPECT_EQ(s.refineGlossaryFor(QStringLiteral("ja")), QStringLiteral("r=1"));
    EXPECT_EQ(s.tavirGlossaryFor(QStringLiteral("en")), QStringLiteral("x=1\ny=3"));
    EXPECT_EQ(s.refineGlossaryFor(QStringLiteral("en")), QStringLiteral("z=1"));
    EXPECT_EQ(s.tavirGlossaryFor(QStringLiteral("xx_merge")), QStringLiteral("far=1"));
}

// A merge is not rolled back: "First" and "tavir:de" come before the bad record in their snapshots
// and stay. A bad record itself is refused before its glossary is created, even when the wrong
// type sits late in it, as the 2 in the features of "Bad4" does.
TEST_F(SnapshotTest, MalformedSnapshotsRaiseAndKeepWhatWasMergedBefore) {
    AppSettings& s = appSettings();
    const std::vector<QString> bad = {
        QStringLiteral("not json"),
        QStringLiteral("[]"),
        QStringLiteral("{\"domain\": []}"),
        QStringLiteral("{\"slots\": \"x\"}"),
        QStringLiteral("{\"domain\": {\"First\": {\"content\": \"f=1\"}, \"Bad\": \"text\"}}"),
        QStringLiteral("{\"domain\": {\"Bad2\": {\"content\": 5}}}"),
        QStringLiteral("{\"domain\": {\"Bad3\": {\"content\": \"\", \"hasLangs\": true, \"src\": 1}}}"),
        QStringLiteral("{\"domain\": {\"Bad4\": {\"features\": [\"chat\", 2]}}}"),
        QStringLiteral("{\"domain\": {\"Bad5\": {\"features\": \"chat\"}}}"),
        QStringLiteral("{\"slots\": {\"tavir:de\": \"d=1\", \"refine:de\": [1]}}"),
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(snap().mergeSnapshotJson(text), StateError);
    }
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("First")), QStringLiteral("f=1"));
    EXPECT_EQ(s.tavirGlossaryFor(QStringLiteral("de")), QStringLiteral("d=1"));
    for (const char* name : {"Bad", "Bad2", "Bad3", "Bad4", "Bad5"})
        EXPECT_FALSE(s.hasDomainGlossary(QString::fromLatin1(name))) << name;
    EXPECT_THROW(snap().mergeSnapshotJson(QString(GlossaryDbSyncService::kMaxSnapshotBytes + 1, QLatin1Char(' '))),
                 StateError);
}

TEST_F(SnapshotTest, OnlyGlossaryChangesScheduleTheSave) {
    // A change of theme is a change of settings too, but it must not lead to a save of the
    // glossaries.
    appSettings().setThemeMode(QStringLiteral("dark"));
    EXPECT_FALSE(snap().hasPendingSave());
    appSettings().setDomainGlossary(QStringLiteral("Timer"), QStringLiteral("t=1"));
    appSettings().glossaryRevisionNotifier().raise();
    // The test ends with this save still waiting, which is the state that SetUp() clears before
    // the next test.
    EXPECT_TRUE(snap().hasPendingSave());
}

// python3 reads our texts back to the same bytes: the export indented, the stored row compact.
TEST_F(SnapshotTest, PythonJsonReproducesTheExportAndTheRow) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    AppSettings& s = appSettings();
    s.setDomainGlossary(termsU8("타비르 용어"), QStringLiteral("a = \"q\"\\ \t\u0001 😀"));
    s.setTavirGlossaryFor(QStringLiteral("ko"), termsU8("솔바르 = Solvard\n"));
    snap().saveToDb();
    const QString row = db->connection()->scalar(QStringLiteral("SELECT v FROM glossary_snapshot")).toString();
    QTemporaryDir dir;
    const std::vector<std::pair<QString, QString>> files = {{QStringLiteral("export.json"), snap().exportJson()},
                                                            {QStringLiteral("row.json"), row}};
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is opened without the Text flag, so line ends reach the disk unchanged on each
        // platform.
        f.write(text.toUtf8());
        f.close();
        // Python puts a blank after commas and colons by default, so the compact row needs its own
        // separators. ensure_ascii=False leaves Hangul and emoji unescaped. Writing bytes to
        // stdout.buffer avoids the console encoding and any change of line ends.
        const QString code =
            name == QLatin1String("row.json")
                ? QStringLiteral("import json,sys;d=json.load(open(sys.argv[1],encoding='utf-8'));"
                                 "sys.stdout.buffer.write(json.dumps(d,ensure_ascii=False,separators=(',',':')).encode())")
                : QStringLiteral("import json,sys;d=json.load(open(sys.argv[1],encoding='utf-8'));"
                                 "sys.stdout.buffer.write(json.dumps(d,ensure_ascii=False,indent=2).encode())");
        QProcess p;
        // With -c, the argument after the code becomes sys.argv[1], here the path of the file. No
        // shell is involved, so the code needs no quoting.
        p.start(python, {QStringLiteral("-c"), code, f.fileName()});
        ASSERT_TRUE(p.waitForFinished(60000));
        // The exit code is checked before the output, so a Python error shows its own message
        // instead of a bare mismatch of texts.
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), text);
    }
}

} // namespace
