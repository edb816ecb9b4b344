/*
 * Checks how a study file becomes an export, from the functions that choose columns, cells, rows
 * and layout to the files written on disk. The dialog tests run in a shown host window: start
 * launches the export coroutine and waits for its dialog or its end, chips are clicked, and
 * confirm waits for the shared done flag. A fake file dialog answers the save question through
 * saveAnswer and counts how often it was asked. After that the snack bar message and the folder
 * are checked, with tools such as unzip, pdftotext and jq reading the results back.
 */
#include "study_fixture.h"
#include "study_views_support.h"

#include "services/export/notes_export_service.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/study/study_export.h"
#include "ui/study/study_four_col_view.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvora;
using namespace zelvora::test;
using namespace zelvora::studyexport;

namespace {

QString seTestTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// exitCode stays -1 when the tool cannot be started or does not finish within a minute, so that
// case does not look like the 0 of a good run.
struct SeToolRun {
    int exitCode = -1;
    QString out;
};

SeToolRun seTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// The document and the name are taken by value because the caller drops the task at once, and
// references could be gone before the export resumes. The flag is shared for the same reason: a
// later start replaces the fixture's pointer while this run may still write to its own. It is set
// only after the export has ended; an exception leaves it false.
QCoro::Task<> seRunExport(QWidget* from, QJsonObject doc, QString name, std::shared_ptr<bool> done) {
    co_await StudyExport::_exportScripture(from, std::move(doc), std::move(name));
    *done = true;
}

// A custom-column file with `count` columns c1… labelled L1…, and three paragraphs.
QJsonObject seColumnsFile(int count, const char* title = "Columns") {
    QJsonArray cols;
    for (int i = 1; i <= count; ++i)
        cols.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"label", QStringLiteral("L%1").arg(i)}});
    QJsonArray paras;
    for (int p = 1; p <= 3; ++p) {
        QJsonObject cells;
        for (int i = 1; i <= count; ++i) cells.insert(QStringLiteral("c%1").arg(i), QStringLiteral("p%1 col%2").arg(p).arg(i));
        paras.append(QJsonObject{{"num", QString::number(p)}, {"cells", cells}});
    }
    return QJsonObject{{"title", QString::fromUtf8(title)}, {"columns", cols}, {"paragraphs", paras}};
}

// Has no "columns" key, so it is read with the built-in three columns. The third paragraph has no
// number and the fourth no term, so the exports have to cope with gaps as well.
QJsonObject seFixedFile(const char* title = "Dawn") {
    return fourColFile({{"1", "In the beginning was light", "태초에 빛이 있었다", "light=빛"},
                        {"2", "And the water moved", "물이 움직였다", "water=물"},
                        {"", "No number here", "번호 없음", ""},
                        {"4", "Fourth paragraph", "넷째", ""}},
                       title);
}

class StudyExportTest : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        host = std::make_unique<QWidget>();
        host->resize(900, 900);
        SnackBarHost::install(host.get());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        host.reset();
        // Objects released with deleteLater wait for an event loop, and none runs here. Sending
        // the pending deletions destroys them now and not in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The service is shared by the whole process, so a test that ended in Korean would pass
        // its language on.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }

    // Starts the export; returns its dialog (none when nothing opened).
    StudyExportDialog* start(const QJsonObject& doc, const QString& name = QStringLiteral("open name")) {
        done = std::make_shared<bool>(false);
        (void)seRunExport(host.get(), doc, name, done);
        (void)QTest::qWaitFor([&] { return *done || host->findChild<StudyExportDialog*>() != nullptr; }, 15000);
        // Null has two meanings: the export ended without opening anything, or the wait ran out.
        // *done tells them apart.
        return host->findChild<StudyExportDialog*>();
    }
    // Chips share one object name and are told apart by their group and value properties, which
    // keeps the lookup free of the translated labels. A miss is recorded as a failure with the
    // names looked for.
    QPushButton* chip(const char* group, const QString& value) {
        for (auto* b : host->findChildren<QPushButton*>(QStringLiteral("exportChip")))
            if (b->property("group").toString() == QLatin1String(group) && b->property("value").toString() == value)
                return b;
        ADD_FAILURE() << "no chip " << group << " " << value.toStdString();
        return nullptr;
    }
    // Returns after the whole export has ended, including the save question and the writing, so
    // the message and the files can be checked straight away. A failed check leaves only this
    // helper, not the calling test.
    void confirm() {
        auto* b = host->findChild<QPushButton*>(QStringLiteral("studyExportConfirm"));
        ASSERT_NE(b, nullptr);
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 60000);
    }
    QString message() const {
        auto* bar = host->findChild<TimedSnackBar*>();
        return bar ? bar->message() : QString();
    }
    // Index 0 is the head row and 1 the first paragraph, since the children come in the order they
    // were added. An index past the end gives an empty list, which tests use to show that a row is
    // absent.
    static QStringList previewRow(QWidget* preview, int index) {
        QList<QWidget*> rows;
        for (QWidget* w : preview->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->objectName() == QLatin1String("exportPreviewHead") || w->objectName() == QLatin1String("exportPreviewRow"))
                rows << w;
        if (index >= rows.size()) return {};
        QStringList out;
        for (auto* l : rows.at(index)->findChildren<QLabel*>()) out << l->text();
        return out;
    }

    FakeFileDialogs* dialogs = nullptr;
    std::unique_ptr<QWidget> host;
    std::shared_ptr<bool> done;
};

// --- the model -----------------------------------------------------------------------------------

TEST_F(StudyExportTest, ColumnListAndCellsFollowTheFileKind) {
    struct Case {
        const char* what;
        QJsonObject doc;
        QStringList ids;
        QStringList labels;
    };
    // A missing and an empty column list both fall back to the built-in three. Odd values are
    // turned into text and not dropped: the id 7 becomes "7", a null label becomes empty, and the
    // entry that is not an object still makes a column with empty id and label.
    const QList<Case> cases = {
        {"no columns key", seFixedFile(), {"en", "done", "term"}, {"English", "Translation", "Term map"}},
        {"empty columns list",
         QJsonObject{{"columns", QJsonArray{}}, {"paragraphs", QJsonArray{}}},
         {"en", "done", "term"},
         {"English", "Translation", "Term map"}},
        {"one custom column", seColumnsFile(1), {"c1"}, {"L1"}},
        {"odd column values",
         QJsonObject{{"columns", QJsonArray{QJsonObject{{"id", 7}, {"label", QJsonValue::Null}}, QJsonValue("x")}}},
         {"7", ""},
         {"", ""}},
    };
    for (const Case& c : cases) {
        QStringList ids, labels;
        for (const Column& col : columnList(c.doc)) ids << col.id, labels << col.label;
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(labels, c.labels) << c.what;
    }
    // An empty "columns" list reads the cells from the paragraph itself.
    const QJsonObject para{{"en", "own"}, {"cells", QJsonObject{{"en", "cell"}}}};
    // customColumns is false for an empty list, so the paragraph's own "en" wins over the one
    // inside "cells"; with true the choice is reversed.
    EXPECT_EQ(cellText(para, "en", customColumns(QJsonObject{{"columns", QJsonArray{}}})), "own");
    EXPECT_EQ(cellText(para, "en", true), "cell");
    EXPECT_EQ(cellText(QJsonObject{{"en", 3.5}}, "en", false), "3.5");
    EXPECT_EQ(cellText(QJsonObject{{"cells", "not a map"}}, "en", true), "");
}

TEST_F(StudyExportTest, TitlesPreviewTextAndSliderTitles) {
    // The title comes first, then the given name, then the fixed word "scripture". In the third
    // check both texts are empty, and an empty text counts as missing.
    EXPECT_EQ(exportTitle(QJsonObject{{"title", "T"}}, "name"), "T");
    EXPECT_EQ(exportTitle(QJsonObject{}, "name"), "name");
    EXPECT_EQ(exportTitle(QJsonObject{{"title", ""}}, ""), "scripture");
    EXPECT_EQ(previewText("  123456789012345678  "), "123456789012345678");
    // The limit is 18 characters after trimming. The text above has exactly 18 and stays whole;
    // this one has 19, so it is cut to 18 and gets the ellipsis on top.
    EXPECT_EQ(previewText("1234567890123456789"), QStringLiteral("123456789012345678…"));
    // Without the decimal flag the number is rounded for display, so 10.5 shows as 11.
    EXPECT_EQ(sliderTitle("Body font", 10.5, "pt", false), "Body font 11pt");
    EXPECT_EQ(sliderTitle("Body font", 10, "pt", false), "Body font 10pt");
    EXPECT_EQ(sliderTitle("Line spacing", 1.3, "", true), "Line spacing 1.3");
}

TEST_F(StudyExportTest, RowsLabelsAndLayoutHandedToTheExporter) {
    const QJsonObject doc = seColumnsFile(1);
    QJsonArray paras = doc.value("paragraphs").toArray();
    // The second paragraph loses its number and gets a bare "§" as label, while its text still
    // comes through. With one column chosen, target and third stay empty and are not filled from
    // elsewhere.
    paras.replace(1, QJsonObject{{"cells", QJsonObject{{"c1", "no num"}}}});
    const QList<CompareExportRow> rows = compareRows(paras, columnList(doc), true);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).label, QStringLiteral("§1"));
    EXPECT_EQ(rows.at(1).label, QStringLiteral("§"));
    EXPECT_EQ(rows.at(1).source, "no num");
    EXPECT_EQ(rows.at(0).target, "");
    EXPECT_EQ(rows.at(0).third, "");

    Options o = defaultOptions(columnList(seColumnsFile(5)));
    EXPECT_EQ(o.selected, (QSet<QString>{"c1", "c2", "c3"}));
    // Three columns are the limit. With c1 to c3 picked, c4 is refused and the set stays as it
    // was; taking c2 out makes room, so c4 then goes in.
    EXPECT_FALSE(toggleColumn(o.selected, "c4"));
    EXPECT_TRUE(toggleColumn(o.selected, "c2"));
    EXPECT_TRUE(toggleColumn(o.selected, "c4"));
    // The list's order counts, not the order of picking.
    QStringList order;
    for (const Column& c : chosenColumns(columnList(seColumnsFile(5)), o.selected)) order << c.id;
    EXPECT_EQ(order, (QStringList{"c1", "c3", "c4"}));

    o.customMargin = true;
    o.customMm = 33;
    EXPECT_EQ(layoutOf(o).marginMm, std::optional<double>(33));
    o.customMargin = false;
    // The 33 is still stored in the options, but it reaches the layout only while customMargin is
    // on.
    EXPECT_EQ(layoutOf(o).marginMm, std::nullopt);
    const NoteExportLayout d = layoutOf(defaultOptions({}));
    EXPECT_EQ(d.columns, 2);
    EXPECT_FALSE(d.stacked);
    EXPECT_TRUE(d.labelColumn);
    EXPECT_FALSE(d.zebra);
    EXPECT_EQ(d.paper, NoteExportPaper::a4);
}

// --- the dialog ----------------------------------------------------------------------------------

TEST_F(StudyExportTest, PreviewFollowsEveryChange) {
    StudyExportDialog* dialog = start(seColumnsFile(5));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(previewRow(dialog->preview(), 0), (QStringList{"§", "L1", "L2", "L3"}));
    EXPECT_EQ(previewRow(dialog->preview(), 1), (QStringList{"§1", "p1 col1", "p1 col2", "p1 col3"}));
    EXPECT_TRUE(previewRow(dialog->preview(), 4).isEmpty()) << "only three paragraphs are previewed";

    chip("column", "c4")->click();
    EXPECT_FALSE(chip("column", "c4")->isChecked()) << "a fourth column is refused";
    chip("column", "c2")->click();
    chip("column", "c4")->click();
    EXPECT_EQ(previewRow(dialog->preview(), 0), (QStringList{"§", "L1", "L3", "L4"}));
    // Taking out the last column is allowed here and leaves only the number column; the refusal
    // comes on confirm.
    for (const char* id : {"c1", "c3", "c4"}) chip("column", id)->click();
    EXPECT_EQ(previewRow(dialog->preview(), 0), (QStringList{"§"}));

    chip("margin", "custom")->click();
    auto* custom = [&]() -> QSlider* {
        for (auto* s : dialog->findChildren<QSlider*>())
            if (s->property("slider") == "customMargin") return s;
        return nullptr;
    }();
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->isVisibleTo(dialog));
    custom->setValue(10);
    // The slider counts steps and not millimetres: position 10 stands for 15 mm. In the same way
    // position 7 of the body font slider below is 10.5 pt, which the title rounds to 11.
    EXPECT_EQ(dialog->options().customMm, 15);
    chip("margin", "narrow")->click();
    EXPECT_FALSE(custom->isVisibleTo(dialog));
    EXPECT_FALSE(chip("margin", "custom")->isChecked());
    EXPECT_TRUE(chip("margin", "narrow")->isChecked());
    EXPECT_FALSE(chip("margin", "normal")->isChecked());
    EXPECT_EQ(dialog->options().customMm, 15) << "the custom value stays";
    EXPECT_EQ(layoutOf(dialog->options()).marginMm, std::nullopt);

    for (auto* s : dialog->findChildren<QSlider*>())
        if (s->property("slider") == "bodyFont") s->setValue(7); // 10.5 pt
    QStringList titles;
    for (auto* l : dialog->findChildren<QLabel*>(QStringLiteral("exportSliderTitle"))) titles << l->text();
    EXPECT_TRUE(titles.contains("Body font 11pt")) << titles.join('|').toStdString();

    chip("toggle", "stripes")->click();
    EXPECT_TRUE(dialog->options().stripes);
    // Closes the dialog with an empty result. The export then has to end by itself, and waiting
    // for it keeps this run from overlapping with the next opening.
    ModalOverlay::finishFrom(dialog, {});
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);

    // A second opening starts from the defaults.
    dialog = start(seColumnsFile(5));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->options().selected, (QSet<QString>{"c1", "c2", "c3"}));
    EXPECT_FALSE(dialog->options().stripes);
    EXPECT_FALSE(dialog->options().customMargin);
    ModalOverlay::finishFrom(dialog, {});
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_EQ(dialogs->saveAsked, 0);
}

TEST_F(StudyExportTest, NothingOpensWithoutParagraphs) {
    // A missing key, an empty list and a value of the wrong type are all treated as no paragraphs.
    // Checking *done as well shows that the export ended, not that the wait ran out.
    for (const QJsonObject& doc : {QJsonObject{}, QJsonObject{{"paragraphs", QJsonArray{}}},
                                   QJsonObject{{"paragraphs", "not a list"}}}) {
        EXPECT_EQ(start(doc), nullptr);
        EXPECT_TRUE(*done);
    }
}

TEST_F(StudyExportTest, NoColumnCancelAndCancelledSaveWriteNothing) {
    const QString folder = file("out");
    QDir().mkpath(folder);
    ASSERT_NE(start(seFixedFile()), nullptr);
    for (const char* id : {"en", "done", "term"}) chip("column", id)->click();
    confirm();
    EXPECT_EQ(message(), seTestTr("exportNeedColumn"));
    EXPECT_EQ(dialogs->saveAsked, 0);

    ASSERT_NE(start(seFixedFile()), nullptr);
    host->findChild<QPushButton*>(QStringLiteral("studyExportCancel"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_EQ(dialogs->saveAsked, 0);

    // An empty answer from the fake stands for a cancelled save dialog. saveAsked reads 1
    // afterwards because the two runs above did not get that far.
    dialogs->saveAnswer.clear();
    ASSERT_NE(start(seFixedFile()), nullptr);
    confirm();
    EXPECT_EQ(dialogs->saveAsked, 1);
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Every format through the save dialog, read back, with its JSON copy.
TEST_F(StudyExportTest, EveryFormatIsWrittenAndReadsBack) {
    struct Case {
        const char* format;
        bool stacked;
    };
    const QJsonObject doc = seFixedFile("Dawn");
    for (const Case& c : {Case{"docx", false}, Case{"docx", true}, Case{"pdf", false}, Case{"pdf", true},
                          Case{"rtf", false}, Case{"rtf", true}}) {
        SCOPED_TRACE(std::string(c.format) + (c.stacked ? " stacked" : ""));
        // A folder per format and arrangement keeps a file left by one round from passing for the
        // result of another, and leaves "Dawn.json" free each time.
        const QString folder = file(QStringLiteral("%1-%2").arg(c.format).arg(c.stacked));
        // The answer has no suffix, so the export has to add the one of the chosen format;
        // "picked" becomes "picked.docx" in the first round.
        dialogs->saveAnswer = QDir(folder).filePath("picked");
        ASSERT_NE(start(doc), nullptr);
        chip("format", c.format)->click();
        if (c.stacked) chip("arrange", "stacked")->click();
        confirm();
        EXPECT_EQ(message(), seTestTr("scriptureExported"));
        EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("Dawn.") + c.format);
        const QString written = QDir(folder).filePath(QStringLiteral("picked.") + c.format);
        ASSERT_TRUE(QFileInfo::exists(written));
        if (QLatin1String(c.format) == "docx") {
            EXPECT_EQ(seTool("unzip", {"-t", "-q", written}).exitCode, 0);
            const QString out = QDir(folder).filePath("x");
            // -o lets unzip overwrite without asking; a question would wait for input that does
            // not come.
            ASSERT_EQ(seTool("unzip", {"-o", "-q", written, "-d", out}).exitCode, 0);
            EXPECT_EQ(seTool("xmllint", {"--noout", out + "/word/document.xml"}).exitCode, 0);
            const QString xml = seTool("cat", {out + "/word/document.xml"}).out;
            EXPECT_TRUE(xml.contains(QStringLiteral("태초에 빛이 있었다")));
            EXPECT_TRUE(xml.contains("Fourth paragraph"));
            // The bracketed label is expected only in the stacked arrangement, so this line also
            // shows that the chip had an effect.
            EXPECT_EQ(xml.contains(QStringLiteral("【Term map】")), c.stacked);
        } else if (QLatin1String(c.format) == "pdf") {
            EXPECT_TRUE(seTool("pdfinfo", {written}).out.contains("Pages:"));
            const QString text = seTool("pdftotext", {written, "-"}).out;
            EXPECT_TRUE(text.contains("Fourth")) << text.left(400).toStdString();
        } else {
            QFile f(written);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray rtf = f.readAll();
            EXPECT_TRUE(rtf.startsWith("{\\rtf"));
            EXPECT_TRUE(rtf.contains("\\trowd")) << "RTF is a table even when stacked";
            EXPECT_TRUE(rtf.contains("Term map"));
        }
        // The copy goes beside the export but is named after the title, not after the "picked" of
        // the save dialog.
        const QString copy = QDir(folder).filePath("Dawn.json");
        EXPECT_EQ(seTool("jq", {"-e", ".paragraphs | length", copy}).out.trimmed(), "4");
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), doc);
        // QJsonObject keeps its keys sorted, so "paragraphs" comes before "title". The indent is
        // two spaces, while Qt's own indented output uses four, so the copy is not plain
        // QJsonDocument output.
        EXPECT_TRUE(bytes.startsWith("{\n  \"paragraphs\": [\n    {")) << bytes.left(40).toStdString();
    }
}

TEST_F(StudyExportTest, JsonCopyOffIsNotWritten) {
    const QString folder = file("nojson");
    dialogs->saveAnswer = QDir(folder).filePath("doc.rtf");
    ASSERT_NE(start(seFixedFile("NoCopy")), nullptr);
    chip("format", "rtf")->click();
    // The box starts ticked, as the format test above gets its copy without touching it.
    host->findChild<QCheckBox*>(QStringLiteral("exportIncludeJson"))->setChecked(false);
    confirm();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"doc.rtf"}));
}

// The copy beside the export never replaces a file it did not write.
TEST_F(StudyExportTest, JsonCopyTakesAFreeName) {
    const QString folder = file("free");
    const QJsonObject doc = seFixedFile("Dawn");
    // The bytes this export would write. A file with exactly these bytes counts as its own earlier
    // copy and its name is used again, so repeating an export does not pile up numbered copies.
    const QByteArray own = jsonText(doc);
    struct Case {
        const char* what;
        // A name ending in a slash stands for a folder, which takes the name just as a file does.
        QList<std::pair<const char*, QByteArray>> present;
        const char* expected;
    };
    const QList<Case> cases = {
        {"nothing there", {}, "Dawn.json"},
        {"another file", {{"Dawn.json", "user's own"}}, "Dawn (2).json"},
        {"an earlier copy of this export", {{"Dawn.json", own}}, "Dawn.json"},
        {"two taken", {{"Dawn.json", "a"}, {"Dawn (2).json", "b"}}, "Dawn (3).json"},
        {"a folder of that name", {{"Dawn.json/", {}}}, "Dawn (2).json"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString dir = QDir(folder).filePath(QString::number(n++));
        QDir().mkpath(dir);
        for (const auto& [name, bytes] : c.present) {
            if (QByteArray(name).endsWith('/')) QDir(dir).mkpath(QString::fromUtf8(name));
            else writeFile(QDir(dir).filePath(QString::fromUtf8(name)), bytes);
        }
        EXPECT_EQ(jsonCopyPath(QDir(dir).filePath("out.docx"), "Dawn", own), QDir(dir).filePath(c.expected)) << c.what;
    }

    // Through the dialog: the user's file stays as it was.
    const QString dir = QDir(folder).filePath("dialog");
    writeFile(QDir(dir).filePath("Dawn.json"), "user's own");
    dialogs->saveAnswer = QDir(dir).filePath("out.rtf");
    ASSERT_NE(start(doc), nullptr);
    confirm();
    QFile mine(QDir(dir).filePath("Dawn.json"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "user's own");
    QFile copy(QDir(dir).filePath("Dawn (2).json"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(copy.readAll()).object(), doc);
}

TEST_F(StudyExportTest, OddTitlesStayInsideTheChosenFolder) {
    struct Case {
        const char* title;
        const char* copy;
    };
    // A run of forbidden characters becomes one underscore: the last title has six in a row
    // between x and y and gives "x_y". Names made of dots are kept and simply gain the suffix, so
    // ".." becomes "...json", an ordinary file name inside the folder.
    for (const Case& c : {Case{"a/b:c", "a_b_c.json"}, Case{"..", "...json"}, Case{"...", "....json"},
                          Case{"../../escape", ".._.._escape.json"}, Case{"x*?\"<>|y", "x_y.json"}}) {
        SCOPED_TRACE(c.title);
        // The title cannot be part of the path itself, so its hash makes the folder name.
        // Exporting into "in" leaves the parent without files, and one that climbed out would show
        // up there.
        const QString parent = file(QStringLiteral("odd-%1").arg(qHash(QString::fromUtf8(c.title))));
        const QString dir = QDir(parent).filePath("in");
        QDir().mkpath(dir);
        dialogs->saveAnswer = QDir(dir).filePath("out.docx");
        ASSERT_NE(start(seFixedFile(c.title)), nullptr);
        confirm();
        EXPECT_EQ(message(), seTestTr("scriptureExported"));
        EXPECT_FALSE(dialogs->saveSuggested.contains('/'));
        // Names that start with a dot are hidden on Unix, so without this flag the copies of the
        // dotted titles would not be listed.
        QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList expected{QString::fromUtf8(c.copy), "out.docx"};
        expected.sort();
        EXPECT_EQ(files, expected);
        EXPECT_EQ(QDir(parent).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing outside";
    }
    // A title too long for a file name is cut, the copy still written.
    const QString dir = file("long");
    dialogs->saveAnswer = QDir(dir).filePath("out.rtf");
    // The character takes three bytes in UTF-8, so 300 of them make 900, well over the 255 bytes
    // common file systems allow for a name.
    ASSERT_NE(start(seFixedFile(QString(300, QChar(0xD55C)).toUtf8().constData())), nullptr);
    confirm();
    EXPECT_EQ(message(), seTestTr("scriptureExported"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}

// Paths no one can write, root included: a folder under a plain file, and a target that is a folder.
TEST_F(StudyExportTest, UnwritableTargetGivesAMessageAndKeepsWhatWasThere) {
    const QString dir = file("blocked");
    writeFile(QDir(dir).filePath("plain"), "a plain file");
    writeFile(QDir(dir).filePath("out.docx/inside.txt"), "kept");
    struct Case {
        const char* what;
        QString answer;
        const char* key;
    };
    for (const Case& c : {Case{"folder under a file", QDir(dir).filePath("plain/sub/out.docx"), "notesExportFolderFailed"},
                          Case{"target is a folder", QDir(dir).filePath("out.docx"), "notesExportWriteFailed"}}) {
        SCOPED_TRACE(c.what);
        for (const char* lang : {"en", "ko"}) {
            L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
            dialogs->saveAnswer = c.answer;
            ASSERT_NE(start(seFixedFile("Dawn")), nullptr);
            confirm();
            // The fixed words of the localised message, around the path and the system's error.
            const QStringList words = L10nService::instance()
                                          .t(QString::fromLatin1(c.key), {{"path", "\x01"}, {"error", "\x01"}})
                                          .split(QChar(1), Qt::SkipEmptyParts);
            // Path and error are filled with a control character and the text is split at it,
            // leaving the fixed words. An empty list would make the loop check nothing, so it has
            // to fail here.
            ASSERT_FALSE(words.isEmpty());
            for (const QString& w : words) EXPECT_TRUE(message().contains(w)) << message().toStdString();
        }
        QFile plain(QDir(dir).filePath("plain"));
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        EXPECT_EQ(plain.readAll(), "a plain file");
        QFile inside(QDir(dir).filePath("out.docx/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
        EXPECT_EQ(inside.readAll(), "kept");
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath("Dawn.json"))) << "no copy after a failed export";
    }
}

TEST_F(StudyExportTest, PlainTextSaveWritesTheTextAsItIs) {
    // The line endings are mixed and a blank trails at the end, so a save that translated or
    // trimmed anything would differ from these bytes.
    const QString text = QStringLiteral("줄 하나\r\nline two\n\n  end ");
    const auto save = [&](const QString& answer) {
        dialogs->saveAnswer = answer;
        auto task = StudyExport::_exportText(host.get(), "words.txt", text);
        awaitTask(std::move(task), 15000);
    };
    const QString dir = file("text");
    writeFile(QDir(dir).filePath("old.txt"), "older");
    save(QDir(dir).filePath("old.txt"));
    EXPECT_EQ(dialogs->saveSuggested, "words.txt");
    EXPECT_EQ(dialogs->saveTitle, seTestTr("commonExport"));
    QFile f(QDir(dir).filePath("old.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
    EXPECT_EQ(message(), seTestTr("commonExport") + QStringLiteral(" ✓"));
    save(QDir(dir).filePath("plain"));
    EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath("plain.txt")));

    // Cancelled, or a path that cannot be written: nothing changes and nothing is said.
    qDeleteAll(host->findChildren<TimedSnackBar*>());
    // The bars of the two saves above are deleted first, since message would otherwise return
    // their text.
    save(QString());
    // old.txt is a file, so no folder can be made under that name and the write fails.
    save(QDir(dir).filePath("old.txt/under.txt"));
    EXPECT_EQ(message(), QString());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"old.txt", "plain.txt"}));

    int runs = 0;
    QWidget* button = StudyExport::_exportBtn([&runs] { ++runs; }, host.get());
    auto* b = button->findChild<QToolButton*>(QStringLiteral("studyExportButton"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), seTestTr("commonExport"));
    b->click();
    EXPECT_EQ(runs, 1);
}

// --- the four-column view and the screenshots ------------------------------------------------------

TEST_F(StudyExportTest, FourColumnViewButtonOpensTheDialog) {
    auto* view = studyFourColView(seFixedFile(), "open name", QString(), host.get());
    view->resize(900, 800);
    view->show();
    auto* button = view->findChild<QToolButton*>(QStringLiteral("scriptureExportButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), seTestTr("commonExport"));
    button->click();
    // This export is started by the view itself and not by start, so the done flag says nothing
    // about it and the dialog is waited for directly.
    QTRY_VERIFY_WITH_TIMEOUT(host->findChild<StudyExportDialog*>() != nullptr, 15000);
    EXPECT_EQ(host->findChild<StudyExportDialog*>()->columns().size(), 3);
}

TEST_F(StudyExportTest, DialogShots) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        StudyExportDialog* dialog = start(seFixedFile("Dawn"));
        ASSERT_NE(dialog, nullptr);
        // The custom margin makes its slider visible, so the pictures show it as well;
        // processEvents then gives the layout a chance to settle before they are taken.
        chip("margin", "custom")->click();
        QWidget* box = host->findChild<QWidget*>(QStringLiteral("studyExportBox"));
        ASSERT_NE(box, nullptr);
        QCoreApplication::processEvents();
        saveShot(box, (std::string("study_export_dialog_") + lang + ".png").c_str());
        saveShot(dialog, (std::string("study_export_dialog_full_") + lang + ".png").c_str());
        ModalOverlay::finishFrom(dialog, {});
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    }
}

} // namespace
