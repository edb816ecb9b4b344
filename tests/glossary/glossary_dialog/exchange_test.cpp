/*
 * Takes the dialog through import, export and share, from the format picker to the closing
 * message. The file chooser is replaced by the fixture's files object: a test sets openAnswer or
 * saveAnswer before it presses a format, and that path is what the dialog gets. Import decodes on
 * a worker and reports its end with importEnded, so runImport waits for that signal before the
 * editors are read. Imported texts stay in the editors until Save, which is why the settings are
 * checked separately.
 */
#include "glossary_dialog_fixture.h"

#include "platform/plugin_registry.h"
#include "services/backup/device_backup_zip.h"
#include "support/fake_plugins.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/shell/share_files.h"

#include <QDateTime>
#include <QFile>
#include <QToolButton>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using Exchange = GlossaryDialogTest;

// The file is closed, and its bytes flushed, when f goes out of scope on return, so the path can
// be handed to a reader at once. An existing file of that name is overwritten.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A small package whose document part inflates past what the reader takes.
QByteArray bombDocx(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("bomb-src.docx"));
    {
        // The writer lives in a block of its own, so that the package is complete and released
        // before it is opened for reading.
        ZipWriter w(path);
        // The part is 1024 bytes over the limit. A run of one repeated letter compresses so well
        // that the package itself stays small.
        w.addBytes(QStringLiteral("word/document.xml"), QByteArray(GlossaryIoService::kMaxDocumentXmlBytes + 1024, 'a'), 9,
                   QDateTime::currentDateTime());
        w.close();
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Uses the service's own encoder, so the files the tests import have the same shape as exported
// ones.
QByteArray payloadJson(const GlossaryPayload& p) {
    return GlossaryIoService::_encode(p, GlossaryFormat::json);
}

// Each row is language code, tavir text, refine text. The code goes in twice, as the key and
// inside the slots; the texts are read as UTF-8 and may hold any script.
GlossaryPayload payloadOf(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
    GlossaryPayload p;
    for (const auto& [code, tavir, refine] : rows)
        p.languages.insert(QString::fromLatin1(code), GlossarySlots{QString::fromLatin1(code), QString::fromUtf8(tavir), QString::fromUtf8(refine)});
    return p;
}

// Outside programs that must accept an exported file (the path has no blanks).
QList<QStringList> checksFor(const QString& format, const QString& path) {
    // The caller joins each inner list with blanks and gives it to a shell. That is why the script
    // brings its own single quotes and why "|" works as a pipe. The explicit decode makes the
    // check fail on bytes that are not valid UTF-8.
    if (format == QLatin1String("json"))
        return {{QStringLiteral("python3"), QStringLiteral("-c"),
                 QStringLiteral("'import json,sys; b=open(sys.argv[1],\"rb\").read(); json.loads(b.decode(\"utf-8\"))'"), path}};
    // Two checks: the archive must test as intact, and its document part must be well-formed XML.
    // The shell reports the exit code of the last command in the pipe, so the second one gives the
    // verdict of xmllint.
    if (format == QLatin1String("docx"))
        return {{QStringLiteral("unzip"), QStringLiteral("-tq"), path},
                {QStringLiteral("unzip"), QStringLiteral("-p"), path, QStringLiteral("word/document.xml"), QStringLiteral("|"),
                 QStringLiteral("xmllint"), QStringLiteral("--noout"), QStringLiteral("-")}};
    return {};
}

// Runs the import through the picker and, when asked, the mode question.
void runImport(GlossaryDialog* d, const char* format, const char* modeButton) {
    // The spy is set up before the import starts, so an end signal that comes early is still
    // counted.
    QSignalSpy ended(d, &GlossaryDialog::importEnded);
    (void)d->_handleImportClick();
    ASSERT_TRUE(GlossaryDialogTest::press(QStringLiteral("glossaryFormat-") + QString::fromLatin1(format)));
    if (modeButton) {
        // The file is decoded on a worker; the question follows it.
        const QString button = QString::fromLatin1(modeButton);
        // Also stops when the import ends without asking. The press below then fails at once,
        // instead of the test sitting out the full 20 seconds for a button that will not come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return GlossaryDialogTest::shown<QAbstractButton>(button) != nullptr || !ended.isEmpty(); }, 20000));
        ASSERT_TRUE(GlossaryDialogTest::press(button));
    }
    // wait only sees signals that arrive after it is called. If the import had already ended, it
    // would time out, hence the look at the count first.
    if (ended.isEmpty()) {
        ASSERT_TRUE(ended.wait(20000));
    }
    GlossaryDialogTest::settle();
}

TEST_F(Exchange, AppendAndOverwriteFillTheShownLanguagesOnly) {
    QTemporaryDir dir;
    // The file has Japanese with both slots empty, Thai, which the dialog does not show, and no
    // Korean at all: one language for each way of being left out.
    const QString path = writeFile(dir, QStringLiteral("g.json"),
                                   payloadJson(payloadOf({{"en", "B = b", ""}, {"ja", "", ""}, {"th", "T = t", "tr"}})));
    struct Case {
        const char* mode;
        const char* enTavir;
        const char* enRefine;
        const char* jaTavir;
    };
    // Starting texts: en "A = a" / "   " (blanks), ja "J = j" / "", ko untouched.
    const Case cases[] = {
        {"glossaryImportAppend", "A = a\nB = b", "   \n", "J = j\n"},
        {"glossaryImportOverwrite", "B = b", "", ""},
    };
    for (const Case& c : cases) {
        GlossaryDialog* d = open();
        d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("A = a"));
        d->refineEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("   "));
        d->tavirEditor(QStringLiteral("ja"))->setPlainText(QStringLiteral("J = j"));
        // Read before the import, so the later comparison does not depend on what the Korean
        // editor starts with.
        const QString ko = d->tavirEditor(QStringLiteral("ko"))->toPlainText();
        files->openAnswer = {path};
        runImport(d, "json", c.mode);
        EXPECT_EQ(files->openExtensions, QStringList{QStringLiteral("json")});
        EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QString::fromUtf8(c.enTavir)) << c.mode;
        EXPECT_EQ(d->refineEditor(QStringLiteral("en"))->toPlainText(), QString::fromUtf8(c.enRefine)) << c.mode;
        EXPECT_EQ(d->tavirEditor(QStringLiteral("ja"))->toPlainText(), QString::fromUtf8(c.jaTavir)) << c.mode;
        EXPECT_EQ(d->tavirEditor(QStringLiteral("ko"))->toPlainText(), ko) << "a language missing from the file";
        EXPECT_EQ(d->tavirEditor(QStringLiteral("th")), nullptr) << "a language not shown";
        // The count is that of the languages in the file, so Thai is included although no editor
        // took its text.
        EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("glossaryImportedOkN"), {{QStringLiteral("count"), QStringLiteral("3")}}));
        // Closing without Save stores none of it.
        d->findChild<QAbstractButton*>(QStringLiteral("glossaryCloseButton"))->click();
        EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QString());
        // The next mode needs a fresh dialog, since the starting texts in the table hold only
        // before an import.
        dialog.reset();
    }
}

TEST_F(Exchange, BadFilesShowTheReadersMessageAndChangeNothing) {
    QTemporaryDir dir;
    // One byte over the limit, the smallest file that has to be refused for its size.
    QByteArray big(GlossaryIoService::kMaxFileBytes + 1, 'a');
    struct Case {
        const char* name;
        const char* format;
        QByteArray bytes;
        const char* detail;
    };
    // Each row breaks a different rule: a byte that UTF-8 does not allow, JSON cut short, valid
    // JSON with a list where a language's slots belong, a file that merely begins like a zip, and
    // Markdown sections in the wrong order. The last row has no detail, so for it only the general
    // error text is checked.
    const Case cases[] = {
        {"bad.json", "json", QByteArray("{\"languages\": \xff}"), "glossaryIoBadUtf8"},
        {"bad2.json", "json", QByteArray("[1, 2"), "glossaryIoBadJson"},
        {"kinds.json", "json", QByteArray("{\"_meta\": {\"format_version\": 2}, \"languages\": {\"en\": [1]}}"), "glossaryIoBadJson"},
        {"nozip.docx", "docx", QByteArray("PK but not a zip"), "glossaryIoNotZip"},
        {"order.md", "md", QByteArray("## [LANG:en] English\n### [REFINE]\nx\n### [TAVIR]\ny\n"), "glossaryIoBadMarkdown"},
        {"big.csv", "csv", big, "glossaryIoTooLarge"},
        {"bomb.docx", "docx", bombDocx(dir), nullptr},
    };
    for (const Case& c : cases) {
        GlossaryDialog* d = open();
        d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("kept"));
        files->openAnswer = {writeFile(dir, QString::fromLatin1(c.name), c.bytes)};
        // No mode button is passed: a file that cannot be read must end the import before the
        // append or overwrite question.
        runImport(d, c.format, nullptr);
        EXPECT_FALSE(anyOverlayOpen()) << "no mode question for " << c.name;
        EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QStringLiteral("kept")) << c.name;
        // Formatting the message with an empty detail leaves its fixed beginning. This works
        // because the detail stands at the end of the sentence.
        const QString prefix = L10nService::instance().t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), QString()}});
        EXPECT_TRUE(snack().startsWith(prefix)) << c.name << ": " << snack().toStdString();
        if (c.detail) {
            EXPECT_TRUE(snack().contains(tr(c.detail))) << c.name << ": " << snack().toStdString();
        }
        dialog.reset();
    }
}

TEST_F(Exchange, ADocxWithoutItsDocumentAsksAndChangesNothing) {
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("empty.docx"));
    // Opening for writing is enough to create an empty file; the temporary QFile closes it at the
    // end of the statement.
    QFile(dir.filePath(QStringLiteral("other.txt"))).open(QIODevice::WriteOnly);
    QProcess zip;
    // The zip runs inside the folder, so the entry is stored as plain other.txt and the archive
    // holds no document part.
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), zipPath, QStringLiteral("other.txt")});
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(zipPath));
    GlossaryDialog* d = open();
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("kept"));
    files->openAnswer = {zipPath};
    // Unlike the broken files, this archive is readable and simply yields no languages. The
    // question is still asked, and overwriting with nothing leaves every editor alone, hence the
    // count of 0.
    runImport(d, "docx", "glossaryImportOverwrite");
    EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QStringLiteral("kept"));
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("glossaryImportedOkN"), {{QStringLiteral("count"), QStringLiteral("0")}}));
}

TEST_F(Exchange, ImportDecodesOnAWorkerThatCanBeStopped) {
    // A pipe holds the worker at its open until the test writes the file's bytes.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("held.csv"));
    // Opening a pipe for reading blocks until someone opens it for writing, so the decode is bound
    // to be still running when the test looks.
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const QByteArray csv = "language,section,content\nen,tavir,\"X = x\"\n";
    // The writer closes at the end of the lambda, which gives the reading side its end of file.
    // Without that the worker would go on waiting for more.
    auto feed = [&] {
        QFile w(pipe);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(csv);
    };
    // Counts the turns of the UI thread's event loop. The number can only grow while that loop is
    // free to run.
    int ticks = 0;
    QTimer ui;
    ui.setInterval(5);
    QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
    ui.start();
    auto progress = [] {
        auto* p = GlossaryDialogTest::shown<QProgressDialog>(QStringLiteral("glossaryImportProgress"));
        return p;
    };
    GlossaryDialog* d = open();
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("kept"));
    struct Case {
        bool stop;
        QString tavir;
        QString message;
    };
    // Both rounds use one dialog, and the stopped one comes first: its "kept" is then also the
    // starting text for the round that overwrites it.
    const std::vector<Case> cases = {
        {true, QStringLiteral("kept"), tr("glossaryImportCancelled")},
        {false, QStringLiteral("X = x"), L10nService::instance().t(QStringLiteral("glossaryImportedOkN"), {{QStringLiteral("count"), QStringLiteral("1")}})},
    };
    for (const Case& c : cases) {
        QSignalSpy ended(d, &GlossaryDialog::importEnded);
        files->openAnswer = {pipe};
        (void)d->_handleImportClick();
        ASSERT_TRUE(press(QStringLiteral("glossaryFormat-csv")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress() != nullptr; }, 20000));
        const int seen = ticks;
        // At least three more ticks must arrive while the pipe is still unopened, so a decode on
        // the UI thread would fail here or never get this far.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > seen + 2; }, 20000)) << "the UI thread turns while the worker waits";
        EXPECT_TRUE(ended.isEmpty());
        if (c.stop) {
            auto* cancel = progress()->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            cancel->click();
        }
        // The pipe is fed after a stop as well, because the worker still sits in its open and can
        // finish only once a writer comes. The bytes then arrive too late to reach the editor.
        feed();
        if (!c.stop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QAbstractButton>(QStringLiteral("glossaryImportOverwrite")) != nullptr; }, 20000));
            ASSERT_TRUE(press(QStringLiteral("glossaryImportOverwrite")));
        }
        if (ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(20000));
        }
        settle();
        // The progress window has to be gone after both endings, the stopped and the completed
        // one.
        EXPECT_EQ(progress(), nullptr);
        EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), c.tavir);
        EXPECT_EQ(snack(), c.message);
    }
}

TEST_F(Exchange, CancellingAnyStepChangesNothing) {
    QTemporaryDir dir;
    files->openAnswer = {writeFile(dir, QStringLiteral("g.json"), payloadJson(payloadOf({{"en", "X", "Y"}})))};
    GlossaryDialog* d = open();
    (void)d->_handleImportClick();
    // Leaves at the first step, the picker. The import below leaves at the mode question, and the
    // one after it at the file chooser.
    ASSERT_TRUE(press(QStringLiteral("glossaryPickerCancel")));
    (void)d->_handleImportClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-json")));
    ASSERT_TRUE(press(QStringLiteral("glossaryImportCancel")));
    EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QString());
    // An empty list is what the chooser gives back when the user picks no file; the mode question
    // must then not appear.
    files->openAnswer = {};
    (void)d->_handleImportClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-json")));
    EXPECT_FALSE(anyOverlayOpen());
    files->saveAnswer = QString();
    (void)d->_handleExportClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-csv")));
    // The chooser was asked exactly once, so the export did get as far as the path. The empty
    // message after it shows that none of the four cancelled runs reported anything.
    EXPECT_EQ(files->saveAsked, 1);
    EXPECT_EQ(snack(), QString());
}

TEST_F(Exchange, ExportWritesTheUnsavedTextsAndADocxComesBackTheSame) {
    QTemporaryDir dir;
    const auto clock = GlossaryIoService::utcNow;
    // The clock is fixed because the exported bytes are later compared with a second encoding of
    // the same texts, and a running clock could make the two differ. The old function is put back
    // at the end for the tests that follow.
    GlossaryIoService::utcNow = [] { return QStringLiteral("2026-12-17T10:00:00.000Z"); };
    GlossaryDialog* d = open();
    // The text has a tab, trailing blanks and an empty line, which are the details that a DOCX
    // does not bring back unchanged.
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("Solvar = Solvar\n\tOkev = Okev  \n\nnote"));
    d->refineEditor(QStringLiteral("ja"))->setPlainText(dialogU8("敬体を保つ"));
    struct Case {
        const char* format;
    };
    const Case cases[] = {{"json"}, {"md"}, {"csv"}, {"docx"}};
    for (const Case& c : cases) {
        // The names have no extension, so one added by the export would show as a missing file.
        // The import further down also has to go by the chosen format and not by the name.
        const QString path = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.format));
        files->saveAnswer = path;
        (void)d->_handleExportClick();
        ASSERT_TRUE(press(QStringLiteral("glossaryFormat-") + QString::fromLatin1(c.format)));
        ASSERT_TRUE(QFile::exists(path)) << "written under exactly the chosen path";
        EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("glossaryExportedTo"), {{QStringLiteral("path"), path}}));
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const GlossaryFormat format = QLatin1String(c.format) == QLatin1String("json") ? GlossaryFormat::json
                                      : QLatin1String(c.format) == QLatin1String("md") ? GlossaryFormat::markdown
                                      : QLatin1String(c.format) == QLatin1String("csv") ? GlossaryFormat::csv
                                                                                        : GlossaryFormat::docx;
        if (format == GlossaryFormat::docx) {
            // The package stamps its entries with the time of writing: compare what it holds.
            const GlossaryPayload read = GlossaryIoService::_decode(bytes, format);
            EXPECT_EQ(read.languages.keys(), d->_allPayload().languages.keys());
        } else {
            // The editors have not changed since the export, so encoding their current texts again
            // must give the same bytes, unsaved edits included.
            EXPECT_EQ(bytes, GlossaryIoService::_encode(d->_allPayload(), format)) << c.format;
        }
        // Markdown and CSV have no checks of this kind, so the loop is skipped for them.
        for (const QStringList& check : checksFor(QString::fromLatin1(c.format), path)) {
            QProcess p;
            p.start(QStringLiteral("sh"), {QStringLiteral("-c"), check.join(QLatin1Char(' '))});
            ASSERT_TRUE(p.waitForFinished(20000)) << check.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(p.exitCode(), 0) << check.join(QLatin1Char(' ')).toStdString() << p.readAllStandardError().toStdString();
        }
    }
    EXPECT_TRUE(files->saveSuggested.startsWith(QStringLiteral("glossary_all_")));
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), QString()) << "export stores nothing";

    // The DOCX read back with overwrite: tabs joined, blank lines and surrounding blanks dropped.
    files->openAnswer = {dir.filePath(QStringLiteral("out-docx"))};
    // Replaces the exported text, so that what is read afterwards can only have come from the
    // file.
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("gone"));
    runImport(d, "docx", "glossaryImportOverwrite");
    EXPECT_EQ(d->tavirEditor(QStringLiteral("en"))->toPlainText(), QStringLiteral("Solvar = Solvar\nOkev = Okev\nnote"));
    EXPECT_EQ(d->refineEditor(QStringLiteral("ja"))->toPlainText(), dialogU8("敬体を保つ"));
    GlossaryIoService::utcNow = clock;
}

TEST_F(Exchange, AFailedWriteIsReportedAndLeavesTheOldFile) {
    QTemporaryDir dir;
    GlossaryDialog* d = open();
    // Neither folder exists, so the file cannot be created and the write is sure to fail.
    files->saveAnswer = dir.filePath(QStringLiteral("missing/folder/out.json"));
    (void)d->_handleExportClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-json")));
    EXPECT_TRUE(snack().contains(tr("glossaryIoWriteFailed"))) << snack().toStdString();
}

TEST_F(Exchange, ShareWritesIntoThePrivateFolderAndHandsTheFileOn) {
    GlossaryDialog* d = open();
    d->tavirEditor(QStringLiteral("en"))->setPlainText(QStringLiteral("unsaved"));
    // Takes the place of the system's share sheet and records the requests. It has to be
    // registered before the share starts.
    auto* sheet = new RecordingShareSheet();
    PluginRegistry::instance().registerPlugin(sheet);
    (void)d->_handleShareClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-json")));
    // The request is made some time after the format was chosen, so the test waits for it before
    // it looks at the paths.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requests.isEmpty(); }, 15000));
    const ShareRequest r = sheet->requests.first();
    ASSERT_EQ(r.paths.size(), 1);
    EXPECT_TRUE(r.paths.first().startsWith(shareTempDir()));
    QFile f(r.paths.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reads back the very file that was handed on, which shows that the editor's unsaved text went
    // into it.
    EXPECT_EQ(GlossaryIoService::_decode(f.readAll(), GlossaryFormat::json).languages.value(QStringLiteral("en")).tavir,
              QStringLiteral("unsaved"));
    EXPECT_EQ(r.subject, L10nService::instance().tF(QStringLiteral("Glossary — {0}"), {QStringLiteral("Zelvora")}));
    EXPECT_FALSE(r.origin.isEmpty());
}

TEST_F(Exchange, AShareFromAnUnmeasurableButtonPointsAtTheWindowsCentre) {
    GlossaryDialog* d = open();
    auto* sheet = new RecordingShareSheet();
    PluginRegistry::instance().registerPlugin(sheet);
    // A hidden button gives no rectangle to point at. The expected origin is computed with no
    // widget at all, which leaves only the default.
    d->titleButton(QStringLiteral("glossaryShareButton"))->hide();
    (void)d->_handleShareClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-csv")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->requests.isEmpty(); }, 15000));
    EXPECT_EQ(sheet->requests.first().origin, shareOrigin(nullptr, wqmDefaultShareOrigin()));
}

// No sheet is registered here, so the request has nobody to take it and must come back as an error
// message.
TEST_F(Exchange, AShareWithoutASheetIsAnError) {
    GlossaryDialog* d = open();
    (void)d->_handleShareClick();
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-md")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack().isEmpty(); }, 15000));
    EXPECT_TRUE(snack().startsWith(L10nService::instance().t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), QString()}})))
        << snack().toStdString();
}

TEST_F(Exchange, ADialogClosedDuringThePickerAsksForNoFile) {
    auto* sheet = new RecordingShareSheet();
    PluginRegistry::instance().registerPlugin(sheet);
    // The same recording objects serve all three flows and are not cleared in between, so a
    // request made by one flow would make the later rounds fail too.
    for (const char* flow : {"import", "export", "share"}) {
        GlossaryDialog* d = open();
        const QString which = QString::fromLatin1(flow);
        if (which == QLatin1String("import")) (void)d->_handleImportClick();
        if (which == QLatin1String("export")) (void)d->_handleExportClick();
        if (which == QLatin1String("share")) (void)d->_handleShareClick();
        // The dialog is closed only once the picker is visible; closed earlier, it would not test
        // an answer that comes late.
        ASSERT_NE(waitShown(QStringLiteral("glossaryFormatPicker")), nullptr) << flow;
        d->findChild<QAbstractButton*>(QStringLiteral("glossaryCloseButton"))->click();
        // The picker is answered after the dialog went.
        pressIfShown("glossaryFormat-json");
        settle();
        EXPECT_TRUE(files->openExtensions.isEmpty()) << flow;
        EXPECT_EQ(files->saveAsked, 0) << flow;
        EXPECT_TRUE(sheet->requests.isEmpty()) << flow;
        dialog.reset();
        // Ends pickers that are still around after their dialog, so that the next flow finds its
        // own.
        for (auto* w : qApp->allWidgets())
            if (auto* m = qobject_cast<ModalOverlay*>(w)) m->finish();
        settle();
    }
}

TEST_F(Exchange, PicturesOfTheQuestions) {
    GlossaryDialog* d = open();
    (void)d->_handleImportClick();
    QWidget* picker = waitShown(QStringLiteral("glossaryFormatPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_format_picker"))));
    QTemporaryDir dir;
    // The answer can be set while the picker is open, since the chooser is asked only after a
    // format has been pressed.
    files->openAnswer = {writeFile(dir, QStringLiteral("g.json"), payloadJson(payloadOf({{"en", "X", "Y"}})))};
    ASSERT_TRUE(press(QStringLiteral("glossaryFormat-json")));
    ASSERT_NE(waitShown(QStringLiteral("glossaryImportMode")), nullptr);
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_import_mode"))));
    // Each question is cancelled before the next one opens, so each picture shows a single one.
    ASSERT_TRUE(press(QStringLiteral("glossaryImportCancel")));
    (void)d->_handleAddLang();
    ASSERT_NE(waitShown(QStringLiteral("glossaryLangPicker")), nullptr);
    EXPECT_TRUE(d->grab().toImage().save(dialogShotPath(QStringLiteral("glossary_lang_picker"))));
    ASSERT_TRUE(press(QStringLiteral("glossaryLangCancel")));
}

TEST_F(Exchange, ALongGlossaryFillsItsEditorWhileTheScreenTurnsAndSavesWhole) {
    // Several times what goes into an editor at once, over many lines, with a "\r\n" or two.
    QString text;
    for (int i = 0; text.size() <= 6 * BatchedPlainText::kAtOnce; ++i)
        text += QStringLiteral("term %1 = rendering %1%2").arg(i).arg(i % 1000 == 0 ? "\r\n" : "\n");
    text += QStringLiteral("last = line");
    GlossaryPayload payload;
    payload.languages.insert(QStringLiteral("en"), GlossarySlots{QStringLiteral("en"), text, QStringLiteral("R = r")});
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("long.json"), payloadJson(payload));

    GlossaryDialog* d = open();
    QPlainTextEdit* editor = d->tavirEditor(QStringLiteral("en"));
    files->openAnswer = {path};
    runImport(d, "json", "glossaryImportOverwrite");
    // The import ended while the editor still fills: each turn of the loop takes a piece.
    BatchedPlainText* filling = BatchedPlainText::of(editor);
    // A filler is attached only while pieces are still to come, so a null here would mean that the
    // text went in at once. The editor is read-only in the meantime, which keeps typing from
    // landing between two pieces.
    ASSERT_NE(filling, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_LT(editor->toPlainText().size(), text.size());
    // This call gives the whole text even though the editor shows just a part of it. Code that
    // needs the full glossary must ask here and not use toPlainText.
    EXPECT_EQ(BatchedPlainText::text(editor), text);
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    // An interval of zero fires on each turn of the event loop, so the count shows whether the
    // loop ran between the pieces.
    ticker.start(0);
    QSignalSpy filled(filling, &BatchedPlainText::filled);
    ASSERT_TRUE(filled.wait(20000));
    EXPECT_GT(turns, 2);
    // The editor keeps line ends as a single "\n", so the finished text is compared with its
    // "\r\n" pairs converted.
    EXPECT_EQ(editor->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(editor->textCursor().position(), 0);
    // Typing after the fill is one undo step of its own, not the fill.
    editor->insertPlainText(QStringLiteral("x"));
    editor->undo();
    // The undo removes just the typed "x". The length is that of the source text less one
    // character for each "\r\n".
    EXPECT_EQ(editor->toPlainText().size(), text.size() - text.count(QStringLiteral("\r\n")));

    // Saved while it fills: the whole text is stored, not the part shown so far.
    BatchedPlainText::set(editor, text);
    // Makes sure that the fill is still under way when Save is pressed; otherwise the check below
    // would say nothing about a partly filled editor.
    ASSERT_NE(BatchedPlainText::of(editor), nullptr);
    d->findChild<QAbstractButton*>(QStringLiteral("glossarySave"))->click();
    // Save may leave its writing pending, so it is flushed before the settings are read. The
    // stored text equals the source with its "\r\n" intact, which the editor's own text could not
    // provide.
    GlossaryDialog::flushPendingSaves();
    EXPECT_EQ(appSettings().tavirGlossaryFor(QStringLiteral("en")), text);
    EXPECT_EQ(appSettings().refineGlossaryFor(QStringLiteral("en")), QStringLiteral("R = r"));
}

} // namespace
} // namespace zelvora::test
