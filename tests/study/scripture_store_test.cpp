/*
 * Drives the scripture store's calls and then checks the files and folders they leave on disk.
 * Tests lay out a small library with writeFile, run a store coroutine to its end through run or
 * error, and read the result back as parsed JSON, raw bytes or a directory listing. A refused call
 * shows up as a StateError, which error turns into its message, so an empty string there means the
 * call went through. The store is one shared instance with its state on disk, so the fixture
 * clears the library folder before each test.
 */
#include "study_fixture.h"

#include "services/workspace/tavir_scripture_store.h"
#include "util/state_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {
using Json = TavirScriptureStore::Json;
using Meta = TavirScriptureStore::MetaEntry;

class ScriptureStore : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        QDir(store().libraryFolder()).removeRecursively();
        root = store().libraryFolder();
    }
    static TavirScriptureStore& store() { return TavirScriptureStore::instance(); }
    // Joins without cleaning the path, so "../outside.json" lands beside the library folder. Tests
    // use that to plant files the store must leave alone.
    QString at(const QString& relative) const { return QDir(root).filePath(relative); }
    // Does not throw by itself: a file that cannot be opened gives a null value and broken text
    // gives a discarded one. Calling value() on either then throws, so a missing file still fails
    // the test that reads it.
    static Json json(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }
    // jq reads it as one JSON object.
    static void expectJqObject(const QString& path) {
        // With -e, jq ends with a non-zero code when the filter gives false or null, so the exit
        // code alone tells an object from an array, and broken JSON fails too.
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type == \"object\""), path});
        ASSERT_TRUE(jq.waitForFinished(60000));
        EXPECT_EQ(jq.exitCode(), 0) << path.toStdString() << jq.readAllStandardError().toStdString();
    }
    static void drawPdf(const QString& path, const QString& text) {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(200, 200, text);
    }
    template <typename T> static T run(QCoro::Task<T>&& t) { return awaitTask(std::move(t), 30000); }
    // Only StateError counts as a refusal. Another exception type passes through and fails the
    // test, and a StateError with an empty message would look like success, so refusals need a
    // text.
    static QString error(QCoro::Task<>&& t) {
        try {
            awaitTask(std::move(t), 30000);
        } catch (const StateError& e) {
            return e.message();
        }
        return {};
    }
    QString root;
};

TEST_F(ScriptureStore, AListingTakesJsonFilesOfAnyCaseInCodeUnitOrderAndBrokenOnesByTheirTime) {
    writeFile(at("cat/a.json"), R"({"savedAt":"2024-01-02T03:04:05.006","type":"pdf"})");
    writeFile(at("cat/B.JSON"), R"({"title":"b"})");
    writeFile(at("cat/notes.txt"), "x");
    QDir().mkpath(at("cat/sub.json"));
    writeFile(at("cat/broken.json"), "{not json");
    writeFile(at("cat/list.json"), "[1]");
    // An empty savedAt counts as missing, so the file time takes its place, and the number 7 as
    // type is listed as the text "7".
    writeFile(at("cat/empty.json"), R"({"savedAt":"","type":7})");
    const QDateTime fixed = QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 10));
    for (const char* name : {"broken.json", "list.json", "empty.json", "B.JSON"}) {
        QFile f(at(QStringLiteral("cat/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(fixed, QFileDevice::FileModificationTime));
    }
    const QString mtime = QStringLiteral("2023-05-06T07:08:09.010");
    // Upper case sorts first because code units are compared: "B" is 0x42 and "a" is 0x61. Only
    // "a" shows its own savedAt; the array in list.json is treated like the broken text, with the
    // file time and no type.
    const QList<Meta> expected{{"B", mtime, std::nullopt},
                               {"a", "2024-01-02T03:04:05.006", "pdf"},
                               {"broken", mtime, std::nullopt},
                               {"empty", mtime, "7"},
                               {"list", mtime, std::nullopt}};
    EXPECT_EQ(run(store().listScripturesMeta("cat")), expected);
    EXPECT_TRUE(run(store().listScripturesMeta("missing")).isEmpty());
    // Reading with a name that leaves the library gives an empty list, the same as for a missing
    // folder. The calls that change files refuse such a name with an error instead.
    EXPECT_TRUE(run(store().listScripturesMeta("..")).isEmpty());

    writeFile(at("file.txt"), "x");
    QDir().mkpath(at("Zeta"));
    EXPECT_EQ(run(store().listCategories()), (QStringList{"Zeta", "cat"}));
}

TEST_F(ScriptureStore, CrossReferencesStillReadThroughBothForms) {
    writeFile(at("Cross References/snap.json"), R"({"kind":"crossref","title":"t","crossRef":{"a":1}})");
    writeFile(at("Cross References/bad.json"), "[]");
    // Listing needs names only, so bad.json is listed although it holds an array. The difference
    // appears on loading: a missing file gives nullopt, while a file that is not an object throws.
    EXPECT_EQ(run(store().listScripturesAsync()), (QStringList{"bad", "snap"}));
    const auto snap = run(store().loadScriptureAsync("Cross References", "snap"));
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->value("kind").toString(), "crossref");
    EXPECT_EQ(run(store().loadScriptureAsync("Cross References", "gone")), std::nullopt);
    EXPECT_THROW(run(store().loadScriptureAsync("Cross References", "bad")), StateError);
}

TEST_F(ScriptureStore, AFileOverTheReadCapIsRefusedAndListedWithoutContent) {
    const QString path = at("cat/huge.json");
    writeFile(path, "{");
    ASSERT_TRUE(QFile::resize(path, TavirScriptureStore::kMaxJsonBytes + 1));
    EXPECT_THROW(store().loadScripture("cat", "huge"), StateError);
    EXPECT_THROW(run(store().loadScriptureAsync("cat", "huge")), StateError);
    const QList<Meta> meta = run(store().listScripturesMeta("cat"));
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta.first().type, std::nullopt);
}

TEST_F(ScriptureStore, NamesAreSanitisedWhereBuiltAndRefusedWhenNothingSafeIsLeft) {
    struct Case {
        QString given;
        QString folder; // empty: refused
    };
    // Outer white space goes and each forbidden character becomes one underscore, so "  x:y*?  "
    // gives "x_y__". Dots are kept when something else is left, as in "..x", but a name that comes
    // down to nothing, "." or ".." is refused.
    const QList<Case> cases{{"a/b", "a_b"},       {"  x:y*?  ", "x_y__"}, {"<q>|\"", "_q___"}, {"..x", "..x"},
                            {"\\..", "_.."},      {"   ", ""},             {"", ""},            {"..", ""},
                            {" . ", ""},          {"\t..\n", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const QString err = error(store().addCategory(c.given));
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(err.isEmpty());
            QStringList made = run(store().listCategories());
            // The saves further down create "Cat" in the first round, so it is taken out before
            // checking that a refused name made no folder.
            made.removeAll(QStringLiteral("Cat"));
            EXPECT_EQ(made, QStringList{});
        } else {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            EXPECT_TRUE(QFileInfo(at(c.folder)).isDir());
            QDir(at(c.folder)).removeRecursively();
        }
        const QString saveErr = error(store().saveScripture("Cat", c.given, Json{{"title", "t"}}));
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(saveErr.isEmpty());
        } else {
            EXPECT_TRUE(saveErr.isEmpty()) << saveErr.toStdString();
            expectJqObject(at("Cat/" + c.folder + ".json"));
        }
    }
}

// New names are mended, but names of existing things are taken as given or refused. Mending "a/.."
// into "a_.." here would make a delete act on a different folder from the one named.
TEST_F(ScriptureStore, UnchangedNamesThatLeaveTheirFolderAreRefusedAndTouchNothing) {
    writeFile(at("../outside.json"), R"({"x":1})");
    writeFile(at("cat/in.json"), R"({"x":1})");
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/.."), QStringLiteral(""),
                               QStringLiteral("../TavirScripture")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(error(store().deleteCategory(bad)).isEmpty());
        EXPECT_FALSE(error(store().deleteScripture(bad, "in")).isEmpty());
        // The category is fine here and the file name does the climbing: "." gives "./../in",
        // which from cat points at an "in" beside that folder.
        EXPECT_FALSE(error(store().deleteScripture("cat", bad + "/../in")).isEmpty());
        EXPECT_FALSE(error(store().renameCategory(bad, "z")).isEmpty());
        EXPECT_FALSE(error(store().moveScripture(bad, "z", "in")).isEmpty());
    }
    EXPECT_TRUE(QFile::exists(at("../outside.json")));
    EXPECT_TRUE(QFile::exists(at("cat/in.json")));
    EXPECT_FALSE(QFile::exists(at("z")));
}

TEST_F(ScriptureStore, ALinkedCategoryIsRemovedAsALinkAndNothingBehindItGoes) {
    const QString elsewhere = QDir(TempHome::current()->path()).filePath("elsewhere");
    QDir(elsewhere).removeRecursively();
    writeFile(elsewhere + "/keep.json", R"({"pdfFile":"keep.pdf"})");
    writeFile(elsewhere + "/keep.pdf", "%PDF");
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::link(elsewhere, at("Linked")));
    EXPECT_FALSE(error(store().deleteScripture("Linked", "keep")).isEmpty());
    EXPECT_FALSE(error(store().moveScripture("Linked", "Other", "keep")).isEmpty());
    EXPECT_TRUE(error(store().deleteCategory("Linked")).isEmpty());
    // exists follows links and would also be false for a dangling one. The two checks below show
    // that the target is still there, so false here means the link itself is gone.
    EXPECT_FALSE(QFileInfo::exists(at("Linked")));
    EXPECT_TRUE(QFile::exists(elsewhere + "/keep.json"));
    EXPECT_TRUE(QFile::exists(elsewhere + "/keep.pdf"));
}

TEST_F(ScriptureStore, AMoveTakesAFreeNameForTheFileAndItsCompanion) {
    writeFile(at("From/Notes.json"), R"({"title":"Notes","pdfFile":"Notes.pdf","zeta":[1,2],"alpha":"a"})");
    writeFile(at("From/Notes.pdf"), "%PDF-notes");
    writeFile(at("To_x/Notes.json"), R"({"title":"other"})");
    writeFile(at("To_x/Notes (2).json"), R"({"title":"other 2"})");
    writeFile(at("To_x/Notes (3).pdf"), "%PDF-someone-elses");
    // A number is taken as soon as either file of the pair has it: plain "Notes" and "(2)" are
    // held by JSON files and "(3)" by a lone PDF, so the pair moves to "(4)".
    ASSERT_TRUE(error(store().moveScripture("From", "To:x", "Notes")).isEmpty());
    EXPECT_FALSE(QFile::exists(at("From/Notes.json")));
    EXPECT_FALSE(QFile::exists(at("From/Notes.pdf")));
    const Json moved = json(at("To_x/Notes (4).json"));
    // pdfFile has to follow the new file name, or the moved JSON would lose its PDF or point at
    // another one. The category keeps the typed "To:x" although the folder is "To_x", and as a new
    // key it goes to the end.
    EXPECT_EQ(moved.value("pdfFile", ""), "Notes (4).pdf");
    EXPECT_EQ(moved.value("category", ""), "To:x");
    // Other keys come through unchanged and in their order.
    EXPECT_EQ(moved.dump(), R"({"title":"Notes","pdfFile":"Notes (4).pdf","zeta":[1,2],"alpha":"a","category":"To:x"})");
    EXPECT_EQ(readAll(at("To_x/Notes (4).pdf")), "%PDF-notes");
    EXPECT_EQ(readAll(at("To_x/Notes (3).pdf")), "%PDF-someone-elses");
    EXPECT_EQ(json(at("To_x/Notes.json")).value("title", ""), "other");
    expectJqObject(at("To_x/Notes (4).json"));
}

TEST_F(ScriptureStore, AMoveWithoutASafeCompanionMovesTheFileAsItIs) {
    writeFile(at("outside.pdf"), "%PDF-outside");
    writeFile(at("From/elsewhere.pdf"), "%PDF-elsewhere");
    for (const char* content : {R"({"pdfFile":"missing.pdf"})", R"({"pdfFile":"../outside.pdf"})",
                                R"({"pdfFile":".."})", R"({"pdfPath":"../From/elsewhere.pdf"})", "not json"}) {
        SCOPED_TRACE(content);
        writeFile(at("From/S.json"), content);
        ASSERT_TRUE(error(store().moveScripture("From", "To", "S")).isEmpty());
        // Comparing raw bytes shows that the file is not rewritten: no category key is added, and
        // text that is not JSON moves too.
        EXPECT_EQ(readAll(at("To/S.json")), QByteArray(content));
        EXPECT_FALSE(QFile::exists(at("From/S.json")));
        QFile::remove(at("To/S.json"));
    }
    EXPECT_EQ(readAll(at("outside.pdf")), "%PDF-outside");
    EXPECT_EQ(readAll(at("From/elsewhere.pdf")), "%PDF-elsewhere");

    writeFile(at("Same/S.json"), R"({"a":1})");
    // A move into the folder the file is already in does nothing. Otherwise the file's own name
    // would count as taken and it would become "S (2).json". " Same " is the same folder once
    // trimmed.
    ASSERT_TRUE(error(store().moveScripture("Same", "Same", "S")).isEmpty());
    ASSERT_TRUE(error(store().moveScripture("Same", " Same ", "S")).isEmpty());
    EXPECT_EQ(QDir(at("Same")).entryList(QDir::Files), QStringList{"S.json"});
    ASSERT_TRUE(error(store().moveScripture("Same", "To", "absent")).isEmpty());
}

TEST_F(ScriptureStore, ARenameKeepsTheTitleAsTypedAndNeverOverwritesAnother) {
    writeFile(at("cat/old.json"), R"({"title":"old","pdfFile":"old.pdf","x":1})");
    ASSERT_TRUE(error(store().renameScripture("cat", "old", "A: B")).isEmpty());
    EXPECT_FALSE(QFile::exists(at("cat/old.json")));
    // The file name is the mended form while the title keeps "A: B". pdfFile still says "old.pdf":
    // unlike a move, a rename does not give the companion a new name.
    EXPECT_EQ(json(at("cat/A_ B.json")).dump(), R"({"title":"A: B","pdfFile":"old.pdf","x":1})");

    writeFile(at("cat/other.json"), R"({"title":"other"})");
    // A rename onto a taken name is refused, not numbered as a move would do. The source is
    // addressed by its file name "A_ B", not by its title.
    EXPECT_FALSE(error(store().renameScripture("cat", "A_ B", "other")).isEmpty());
    EXPECT_EQ(json(at("cat/other.json")).value("title", ""), "other");
    EXPECT_EQ(json(at("cat/A_ B.json")).value("title", ""), "A: B");

    // Only the case changes: on this file system two names, so a plain rename.
    ASSERT_TRUE(error(store().renameScripture("cat", "other", "OTHER")).isEmpty());
    EXPECT_EQ(QDir(at("cat")).entryList(QDir::Files), (QStringList{"A_ B.json", "OTHER.json"}));

    writeFile(at("cat/broken.json"), "{");
    ASSERT_TRUE(error(store().renameScripture("cat", "broken", "fixed")).isEmpty());
    EXPECT_EQ(json(at("cat/fixed.json")).dump(), R"({"title":"fixed"})");
    EXPECT_FALSE(error(store().renameScripture("cat", "fixed", "  ")).isEmpty());
    ASSERT_TRUE(error(store().renameScripture("cat", "absent", "new")).isEmpty());
    EXPECT_FALSE(QFile::exists(at("cat/new.json")));
    expectJqObject(at("cat/OTHER.json"));
}

// Two names of one file stand for a case-only rename where the file system ignores case.
TEST_F(ScriptureStore, ARenameOntoAnotherNameOfTheSameFileGoesThroughATemporaryName) {
    writeFile(at("cat/note.json"), R"({"title":"note"})");
    // A hard link gives one file two names. POSIX rename does nothing and reports success when
    // both names lead to the same file, so a direct rename would leave note.json in place.
    ASSERT_EQ(::link(at("cat/note.json").toLocal8Bit().constData(), at("cat/Note.json").toLocal8Bit().constData()), 0);
    ASSERT_TRUE(error(store().renameScripture("cat", "note", "Note")).isEmpty());
    EXPECT_EQ(QDir(at("cat")).entryList(QDir::Files | QDir::Hidden), QStringList{"Note.json"});
    EXPECT_EQ(json(at("cat/Note.json")).value("title", ""), "Note");
}

TEST_F(ScriptureStore, CategoriesRenameOnlyOntoAFreeName) {
    writeFile(at("One/a.json"), R"({"category":"One"})");
    writeFile(at("Two/b.json"), R"({})");
    EXPECT_FALSE(error(store().renameCategory("One", "Two")).isEmpty());
    EXPECT_TRUE(QFile::exists(at("One/a.json")));
    EXPECT_TRUE(QFile::exists(at("Two/b.json")));
    ASSERT_TRUE(error(store().renameCategory("One", "Th/ree")).isEmpty());
    // Only the folder is renamed. The files inside are not rewritten, so the category written in
    // them still says "One".
    EXPECT_EQ(readAll(at("Th_ree/a.json")), R"({"category":"One"})");
    ASSERT_TRUE(error(store().renameCategory("absent", "Four")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(at("Four")));
    EXPECT_FALSE(error(store().renameCategory("Two", "..")).isEmpty());

    ASSERT_TRUE(error(store().deleteCategory("Th_ree")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(at("Th_ree")));
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST_F(ScriptureStore, ADeleteTakesTheCompanionButNeverAnOutsidePdf) {
    writeFile(at("outside.pdf"), "%PDF");
    struct Case {
        QByteArray content;
        QString companion; // deleted with it; empty: none
    };
    // Only the first row names a companion inside the category. The others climb out, use an
    // absolute pdfPath, or lack the closing brace; the JSON file is deleted all the same, and
    // c.pdf stays.
    const QList<Case> cases{{R"({"pdfFile":"c.pdf"})", "cat/c.pdf"},
                            {R"({"pdfFile":"../outside.pdf"})", ""},
                            {R"({"pdfPath":")" + at("outside.pdf").toUtf8() + R"("})", ""},
                            {R"({"pdfFile":"c.pdf")", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        writeFile(at("cat/c.pdf"), "%PDF-c");
        writeFile(at("cat/s.json"), c.content);
        ASSERT_TRUE(error(store().deleteScripture("cat", "s")).isEmpty());
        EXPECT_FALSE(QFile::exists(at("cat/s.json")));
        EXPECT_EQ(QFile::exists(at("cat/c.pdf")), c.companion.isEmpty());
        EXPECT_TRUE(QFile::exists(at("outside.pdf")));
    }
    ASSERT_TRUE(error(store().deleteScripture("cat", "absent")).isEmpty());
}

TEST_F(ScriptureStore, AnImportTakesAFreeNameForBothFilesAndKeepsTheTitleAsTyped) {
    const QString source = file("source.pdf");
    drawPdf(source, "first");
    const QByteArray sourceBytes = readAll(source);
    ASSERT_TRUE(sourceBytes.startsWith("%PDF"));
    // A lone PDF holds number 2, so the second import has to skip to 3 for both of its files.
    writeFile(at("Cat_1/Psalm_ 1 (2).pdf"), "%PDF-kept");

    for (int i = 0; i < 2; ++i) ASSERT_TRUE(error(store().importPdfScripture("Cat:1", "Psalm: 1", source)).isEmpty());
    EXPECT_EQ(QDir(at("Cat_1")).entryList(QDir::Files),
              (QStringList{"Psalm_ 1 (2).pdf", "Psalm_ 1 (3).json", "Psalm_ 1 (3).pdf", "Psalm_ 1.json", "Psalm_ 1.pdf"}));
    EXPECT_EQ(readAll(at("Cat_1/Psalm_ 1 (2).pdf")), "%PDF-kept");
    for (const QString& n : {QStringLiteral("Psalm_ 1"), QStringLiteral("Psalm_ 1 (3)")}) {
        const Json j = json(at("Cat_1/" + n + ".json"));
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
        EXPECT_EQ(keys, (QStringList{"version", "type", "title", "category", "savedAt", "pdfFile"}));
        EXPECT_EQ(j.value("version", 0), 3);
        EXPECT_EQ(j.value("title", ""), "Psalm: 1");
        EXPECT_EQ(j.value("category", ""), "Cat:1");
        EXPECT_EQ(j.value("pdfFile", ""), (n + ".pdf").toStdString());
        EXPECT_TRUE(parseIsoTime(QString::fromStdString(j.value("savedAt", ""))).isValid());
        EXPECT_EQ(readAll(at("Cat_1/" + n + ".pdf")), sourceBytes);
        expectJqObject(at("Cat_1/" + n + ".json"));
    }
    const auto loaded = run(store().loadScriptureAsync("Cat_1", "Psalm_ 1 (3)"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(store().scripturePdfPath("Cat_1", *loaded), at("Cat_1/Psalm_ 1 (3).pdf"));
}

TEST_F(ScriptureStore, AnImportFromAMissingOrUnreadableSourceWritesNothing) {
    // Three ways to fail: nothing at the path, a folder, and on Linux a file that opens but cannot
    // be read from its start, because address 0 of the process is not mapped.
    for (const QString& source : {file("absent.pdf"), QDir(root).path(), QStringLiteral("/proc/self/mem")}) {
        SCOPED_TRACE(source.toStdString());
        const QString err = error(store().importPdfScripture("Cat", "T", source));
        EXPECT_FALSE(err.isEmpty());
        EXPECT_TRUE(QDir(at("Cat")).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ScriptureStore, ThePdfPathIsTheCompanionWhenThereIsOneElseTheOutsidePath) {
    struct Case {
        QJsonObject content;
        std::optional<QString> path;
    };
    // A non-empty pdfFile decides alone: when it leaves the folder the answer is nullopt, with no
    // falling back to pdfPath. An empty one counts as missing. The first row gets a path although
    // no a.pdf exists, so the path is built from the name without looking for the file.
    const QList<Case> cases{
        {{{"pdfFile", "a.pdf"}, {"pdfPath", "/x/b.pdf"}}, at("cat/a.pdf")},
        {{{"pdfFile", ""}, {"pdfPath", "/x/b.pdf"}}, "/x/b.pdf"},
        {{{"pdfPath", "/x/b.pdf"}}, "/x/b.pdf"},
        {{{"pdfFile", "../a.pdf"}, {"pdfPath", "/x/b.pdf"}}, std::nullopt},
        {{{"pdfFile", ".."}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.content).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(store().scripturePdfPath("cat", c.content), c.path);
    }
}

TEST_F(ScriptureStore, ASaveReplacesTheFileWholeAndWritesTwoSpaceIndentedUtf8) {
    ASSERT_TRUE(error(store().saveScripture("c", "t", Json{{"title", "말씀"}, {"paragraphs", Json::array({Json{{"num", 1}}})}})).isEmpty());
    EXPECT_EQ(readAll(at("c/t.json")), "{\n  \"title\": \"말씀\",\n  \"paragraphs\": [\n    {\n      \"num\": 1\n    }\n  ]\n}\n");
    // The second save has no paragraphs key, and the old one must be gone: a save replaces and
    // does not merge.
    ASSERT_TRUE(error(store().saveScripture("c", "t", Json{{"title", "x"}})).isEmpty());
    EXPECT_EQ(json(at("c/t.json")).dump(), R"({"title":"x"})");
    EXPECT_EQ(QDir(at("c")).entryList(QDir::Files | QDir::Hidden), QStringList{"t.json"});
}

} // namespace
