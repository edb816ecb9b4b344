/*
 * Runs complete exports through the notes export service and checks what reaches the disk, for
 * plain notes and for source and target comparisons. A test sets the scripted answer of the save
 * dialog in `dialogs`, waits for the export, then reads back the file at the returned path. The
 * text forms are held against the service's own builders, while RTF, DOCX and PDF also go through
 * outside readers, which have to be installed for the tests to pass. An empty result stands for a
 * cancelled dialog; refusals and failed writes arrive as StateError with a translated message.
 */
#include "export_fixture.h"
#include "services/import/text_import_service.h"
#include "support/await_task.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <vector>

namespace zelvora::test {
namespace {

using Svc = NotesExportService;

// The braces are group marks in RTF, the line break has to survive inside a quoted CSV field and a
// JSON string, and the tab turns into a space in the PDF. The Korean text brings out any loss in
// encoding.
const QList<NoteExportEntry> kNotes = {
    {QStringLiteral("\uCCAB \uBA54\uBAA8"), QStringLiteral("Body {one}\n\uB458\uC9F8 \uC904")},
    {QStringLiteral("Two"), QStringLiteral("tab\there")},
};

// With the default empty overridePath the service asks the save dialog, so a test must set
// dialogs->saveAnswer first. The result is the path really written, which can differ from the
// chosen one by an added extension, or nullopt after a cancel.
std::optional<QString> exportNotes(NoteExportFormat format, const QString& title = QStringLiteral("Notes"),
                                   const QString& overridePath = {}) {
    return awaitTask(notesExportService().exportNotes(kNotes, format, title, overridePath), 120000);
}

// Only StateError is turned into text; any other exception leaves this helper and fails the test.
// The marker returned at the end makes a run without an error stand out in a failed comparison,
// where an empty string would say little.
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class ExportFlow : public ExportTest {};

TEST_F(ExportFlow, CancelGivesNothingAndWritesNothing) {
    // A null answer and one of three spaces both count as a cancel. A check for an empty string
    // alone would take the spaces for a file name.
    for (const QString& answer : {QString(), QStringLiteral("   ")}) {
        dialogs->saveAnswer = answer;
        EXPECT_FALSE(exportNotes(NoteExportFormat::txt, QStringLiteral("Notes: why?")));
        // The name is suggested before the answer is known, so it can be checked on a cancelled
        // run too. The colon and the question mark each become an underscore and the space stays:
        // "Notes: why?" gives "Notes_ why_" and then the extension.
        EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("Notes_ why_.txt"));
        EXPECT_EQ(dialogs->saveTitle, L10nService::instance().tr(QStringLiteral("notesCompleteExportDialog")));
        // Both sides of the line above use the same lookup, so a missing translation that fell
        // back to its key would still match there. This line rules that out.
        EXPECT_NE(dialogs->saveTitle, QStringLiteral("notesCompleteExportDialog"));
    }
    EXPECT_EQ(dialogs->saveAsked, 2);
    // AllEntries takes in folders as well as files, so a folder made before the dialog was
    // answered would be noticed here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The extension is compared without regard to case and is added, never swapped. "LOUD.TXT" stays
// as it is for txt, while "notes.txt" chosen for md becomes "notes.txt.md".
TEST_F(ExportFlow, ChosenPathGetsTheExtensionUnlessItHasItInAnyCase) {
    struct Case {
        QString chosen;
        NoteExportFormat format;
        QString written;
    };
    const std::vector<Case> cases = {
        {"plain", NoteExportFormat::txt, "plain.txt"},
        {"LOUD.TXT", NoteExportFormat::txt, "LOUD.TXT"},
        {"notes.txt", NoteExportFormat::md, "notes.txt.md"},
        {"sub/deeper/Mixed.Md", NoteExportFormat::md, "sub/deeper/Mixed.Md"},
        {"table", NoteExportFormat::csv, "table.csv"},
    };
    for (const Case& c : cases) {
        // The test makes no folder for "sub/deeper", so that case also needs the export to create
        // missing parents of a path picked in the dialog.
        dialogs->saveAnswer = path(c.chosen);
        const std::optional<QString> written = exportNotes(c.format);
        // ASSERT ends the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(written) << c.chosen.toStdString();
        EXPECT_EQ(*written, path(c.written));
        // The expected text comes from the same builder the export uses. This proves that the
        // right bytes land at the right path in UTF-8; it says nothing about the layout of the
        // text itself.
        EXPECT_EQ(QString::fromUtf8(readFileBytes(path(c.written))), Svc::buildText(kNotes, c.format, QStringLiteral("Notes")));
    }
}

TEST_F(ExportFlow, EveryFormatWritesItsFileWhole) {
    struct Case {
        NoteExportFormat format;
        // Only the first bytes are compared, since the rest of a DOCX or PDF is not spelled out
        // here. A DOCX is a ZIP archive, hence "PK", and a PDF opens with "%PDF-".
        QByteArray starts;
    };
    const std::vector<Case> cases = {
        {NoteExportFormat::txt, "Notes\n===="}, {NoteExportFormat::md, "# Notes\n"},
        {NoteExportFormat::json, "{\n  \"title\": \"Notes\""}, {NoteExportFormat::csv, "\"heading\",\"body\"\r\n"},
        {NoteExportFormat::rtf, "{\\rtf1"}, {NoteExportFormat::docx, "PK"}, {NoteExportFormat::pdf, "%PDF-"},
    };
    for (const Case& c : cases) {
        // The files share the base name "all" and differ by extension. The reader checks after the
        // loop open out/all.docx, out/all.rtf and out/all.pdf, so the loop has to run first.
        const QString chosen = path(QStringLiteral("out/all.") + NoteExportFormatX::extension(c.format));
        dialogs->saveAnswer = chosen;
        // An empty optional is unequal to any string, so this one comparison catches a cancel as
        // well as a wrong path.
        ASSERT_EQ(exportNotes(c.format), chosen);
        EXPECT_TRUE(readFileBytes(chosen).startsWith(c.starts)) << chosen.toStdString();
    }
    // The app's own importer reads the DOCX back. simplified() folds line breaks, tabs and
    // paragraph ends into single spaces, so only the words and their order count: "tab\there" is
    // expected as "tab here".
    const QString docx = TextImportService::instance().extractDocxText(path(QStringLiteral("out/all.docx")));
    EXPECT_EQ(docx.simplified(), QStringLiteral("Notes \uCCAB \uBA54\uBAA8 Body {one} \uB458\uC9F8 \uC904 Two tab here"));
    // "Body {one}" comes back whole only if the braces were escaped, because a bare brace opens or
    // closes an RTF group and would not be shown as text.
    const ToolRun rtf = runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path(QStringLiteral("out/all.rtf"))});
    EXPECT_EQ(rtf.exitCode, 0) << rtf.err.toStdString();
    for (const QString& piece : {QStringLiteral("Notes"), QStringLiteral("Body {one}"), QStringLiteral("Two")})
        EXPECT_TRUE(rtf.out.contains(piece)) << piece.toStdString() << " in " << rtf.out.toStdString();
    // The last argument "-" sends the text to standard output, and the fixed UTF-8 encoding lets
    // the Korean pieces be compared whatever the locale is.
    const QString pdf = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                              path(QStringLiteral("out/all.pdf")), QStringLiteral("-")}).out;
    EXPECT_TRUE(pdf.contains(QStringLiteral("\uCCAB \uBA54\uBAA8"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("\uB458\uC9F8 \uC904")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("tab here")));
}

// No dialog answer is set here. The given path is used as it stands, and its three missing folders
// are made on the way.
TEST_F(ExportFlow, OverridePathSkipsTheDialogAndMakesItsFolders) {
    const QString target = path(QStringLiteral("a/b/c/print.pdf"));
    ASSERT_EQ(exportNotes(NoteExportFormat::pdf, QStringLiteral("T"), target), target);
    EXPECT_EQ(dialogs->saveAsked, 0);
    EXPECT_TRUE(readFileBytes(target).startsWith("%PDF-"));
}

// The format list has an mp3 value, but both export calls refuse it with the same message before
// the dialog is asked. The answer is set all the same, so that an export that did go ahead would
// leave speech.mp3 behind for the last check to find.
TEST_F(ExportFlow, SpeechIsNotOfferedAsAFile) {
    dialogs->saveAnswer = path(QStringLiteral("speech.mp3"));
    const QString expected = L10nService::instance().tr(QStringLiteral("notesExportNoSpeech"));
    EXPECT_EQ(messageOf([] { (void)exportNotes(NoteExportFormat::mp3); }), expected);
    // Comparisons enter the service through their own call, so the refusal has to hold there too.
    EXPECT_EQ(messageOf([] {
                  (void)awaitTask(notesExportService().exportCompare(NoteExportFormat::mp3, NoteExportLayout{}, "S", "T", {}, std::nullopt,
                                                                     "C"));
              }),
              expected);
    EXPECT_EQ(dialogs->saveAsked, 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("speech.mp3"))));
}

TEST_F(ExportFlow, FailedWritesLeaveTheOlderFile) {
    auto& l10n = L10nService::instance();
    // A folder that cannot be made: a file stands where it would go.
    ASSERT_TRUE(writeFileBytes(path(QStringLiteral("blocker")), "file"));
    // "blocker" is a plain file, so "blocker/sub" can't be created below it. The message has to
    // name that folder, not the notes file that was asked for.
    const QString inside = path(QStringLiteral("blocker/sub/notes.txt"));
    EXPECT_EQ(messageOf([&] { (void)exportNotes(NoteExportFormat::txt, QStringLiteral("T"), inside); }),
              l10n.t(QStringLiteral("notesExportFolderFailed"), {{QStringLiteral("path"), path(QStringLiteral("blocker/sub"))}}));

    // A name one byte short of the limit: the file itself can exist, its save copy beside it cannot.
    const QString longName = path(repeated(QStringLiteral("n"), 251) + QStringLiteral(".txt"));
    ASSERT_TRUE(writeFileBytes(longName, "older notes"));
    const QString message = messageOf([&] { (void)exportNotes(NoteExportFormat::txt, QStringLiteral("T"), longName); });
    // The message is compared by its start, with an empty error filled in, because the system's
    // own wording follows and varies. This works as long as the error stands last in the
    // translated text.
    EXPECT_TRUE(message.startsWith(l10n.t(QStringLiteral("notesExportWriteFailed"),
                                          {{QStringLiteral("path"), longName}, {QStringLiteral("error"), QString()}})))
        << message.toStdString();
    // The new text goes to a copy beside the target first, so a failure at that step never touches
    // the older content.
    EXPECT_EQ(readFileBytes(longName), QByteArray("older notes"));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // The two files are the blocker and the older notes. A third one in the list would be a save
    // copy left lying after the failure.
    EXPECT_EQ(left.size(), 2) << left.join(' ').toStdString();
}

TEST_F(ExportFlow, AnExistingFileIsReplacedWhole) {
    const QString target = path(QStringLiteral("notes.md"));
    // The older file is far longer than the new text. Writing over it without cutting it off would
    // leave a tail of x letters after the notes, and the comparison below would fail.
    ASSERT_TRUE(writeFileBytes(target, QByteArray(100000, 'x')));
    dialogs->saveAnswer = target;
    ASSERT_EQ(exportNotes(NoteExportFormat::md), target);
    EXPECT_EQ(QString::fromUtf8(readFileBytes(target)), Svc::buildText(kNotes, NoteExportFormat::md, QStringLiteral("Notes")));
}

TEST_F(ExportFlow, TempSharePathIsPrivateAndSafe) {
    // The title is cleaned as it is for the dialog's suggestion: the colon and the question mark
    // turn into underscores, and .pdf is added.
    const QString temp = awaitTask(notesExportService().tempSharePath(QStringLiteral("Print: me?")));
    EXPECT_EQ(QFileInfo(temp).fileName(), QStringLiteral("Print_ me_.pdf"));
    // The file sits directly in the private folder. The next two lines place that folder below the
    // system's temp folder and make sure that it isn't the shared temp folder itself.
    EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(privateTempFolder()).absoluteFilePath());
    EXPECT_NE(QFileInfo(temp).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(temp).absolutePath().startsWith(QFileInfo(QDir::tempPath()).absoluteFilePath()));
    // The mask keeps just the read and write bits of group and others, and the result has to be
    // empty. Without the read bit, other accounts can't list the titles of shared notes in there.
    EXPECT_EQ(QFileInfo(privateTempFolder()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());
    ASSERT_EQ(exportNotes(NoteExportFormat::pdf, QStringLiteral("Print: me?"), temp), temp);
    EXPECT_TRUE(readFileBytes(temp).startsWith("%PDF-"));
    // Removed by hand, because this path came from the service and not from the fixture's path().
    QFile::remove(temp);
}

// Hostile texts in every format: each file is written and its readers accept it.
TEST_F(ExportFlow, BadInputGivesWellFormedFilesInEveryFormat) {
    const QString nasty = QStringLiteral("a\x01b\x0B\fc\td\u200Be\u2028f\uFFFEg\uFFFFh") + QChar(0xD800) + QStringLiteral("i") +
                          QChar(0xDC00) + QStringLiteral("<&>\"'{}\\ \r\n\u202Ej\U0001F600");
    const QList<NoteExportEntry> entries = {
        {nasty, nasty},
        {QStringLiteral("Long body"), repeated(QStringLiteral("w"), 5000)},
        {QStringLiteral("Lines"), repeated(QStringLiteral("short line\n"), 120)},
        {repeated(QStringLiteral("\uD55C"), 300), QString()},
    };
    const QString title = QStringLiteral("Title: *bad* <name>?|") + nasty;
    for (const NoteExportFormat f : {NoteExportFormat::txt, NoteExportFormat::md, NoteExportFormat::json, NoteExportFormat::csv,
                                     NoteExportFormat::rtf, NoteExportFormat::docx, NoteExportFormat::pdf}) {
        // The chosen name has no extension, so each format adds its own and no round overwrites
        // the file of another.
        dialogs->saveAnswer = path(QStringLiteral("bad/file"));
        const std::optional<QString> written = awaitTask(notesExportService().exportNotes(entries, f, title), 120000);
        ASSERT_TRUE(written) << NoteExportFormatX::extension(f).toStdString();
        EXPECT_FALSE(dialogs->saveSuggested.contains(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]"))));
        EXPECT_LE(Svc::_nfdBytes(dialogs->saveSuggested), 235);
        const QByteArray bytes = readFileBytes(*written);
        ASSERT_FALSE(bytes.isEmpty());
        switch (f) {
        case NoteExportFormat::json: {
            // The parser rejects broken UTF-8 and raw control characters inside strings, so
            // parsing without an exception shows that both were dealt with. The variable is
            // declared outside the macro because it is needed after it.
            nlohmann::ordered_json doc;
            EXPECT_NO_THROW(doc = nlohmann::ordered_json::parse(bytes.toStdString()));
            // The last entry has an empty body and still counts as one of the four.
            EXPECT_EQ(doc["entries"].size(), 4u);
            break;
        }
        case NoteExportFormat::rtf:
            for (const char c : bytes) EXPECT_GT(static_cast<unsigned char>(c), 0) << "NUL in the RTF";
            EXPECT_EQ(runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), *written}).exitCode, 0);
            break;
        case NoteExportFormat::docx: {
            const QString out = path(QStringLiteral("bad/unzipped"));
            // -o overwrites without asking; a question from unzip would have nobody to answer it.
            ASSERT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), *written, QStringLiteral("-d"), out}).exitCode, 0);
            // xmllint only parses here and prints nothing. An exit code other than 0 means that
            // the main part of the document is not well-formed XML.
            const ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out + QStringLiteral("/word/document.xml")});
            EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
            // The signs must come back exactly as they went in. Escaping them twice would show up
            // as text such as "&lt;" here.
            EXPECT_TRUE(TextImportService::instance().extractDocxText(*written).contains(QStringLiteral("<&>\"'{}")));
            break;
        }
        case NoteExportFormat::pdf: {
            const ToolRun info = runTool(QStringLiteral("pdfinfo"), {*written});
            EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
            const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), *written,
                                                                       QStringLiteral("-")}).out;
            EXPECT_TRUE(text.contains(QStringLiteral("short line")));
            // The body of 5000 letters w has no place to break, so it is cut and wrapped at many
            // points. Three letters in a row are enough to show that it was drawn.
            EXPECT_TRUE(text.contains(QStringLiteral("www")));
            break;
        }
        default:
            EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("short line")));
            break;
        }
    }
}

// --- comparisons -----------------------------------------------------------------------------------

const QList<CompareExportRow> kRows = {
    {QStringLiteral("\u00A71"), QStringLiteral("In the beginning {was}"), QStringLiteral("\uD0DC\uCD08\uC5D0"), QStringLiteral("third one")},
    {QString(), QStringLiteral("Second\tsource"), QStringLiteral("Second target"), QString()},
};

// `third` is the name of the third column, and it decides whether that column appears at all. With
// nullopt the third texts in kRows are left out, although the first row has one. The title holds a
// colon and a slash, which can't stay in the suggested file name.
std::optional<QString> exportCompare(NoteExportFormat format, const NoteExportLayout& layout,
                                     const std::optional<QString>& third = std::nullopt) {
    return awaitTask(notesExportService().exportCompare(format, layout, QStringLiteral("Source"), QStringLiteral("Target"), kRows, third,
                                                        QStringLiteral("Compare: A/B")),
                     120000);
}

// Each section is a name in lenticular brackets, a line break and the text, with a blank line
// between sections. The third section needs both a name and a text in the row: without the name,
// or with an empty text, the body ends after the target.
TEST(CompareStackedBody, SectionsAndTheOptionalThird) {
    const CompareExportRow row{QStringLiteral("L"), QStringLiteral("src"), QStringLiteral("tgt"), QStringLiteral("3rd")};
    EXPECT_EQ(Svc::stackedBody(row, "S", "T", std::nullopt), QStringLiteral("\u3010S\u3011\nsrc\n\n\u3010T\u3011\ntgt"));
    EXPECT_EQ(Svc::stackedBody(row, "S", "T", QStringLiteral("K")),
              QStringLiteral("\u3010S\u3011\nsrc\n\n\u3010T\u3011\ntgt\n\n\u3010K\u3011\n3rd"));
    CompareExportRow noThird = row;
    noThird.third.clear();
    EXPECT_EQ(Svc::stackedBody(noThird, "S", "T", QStringLiteral("K")), QStringLiteral("\u3010S\u3011\nsrc\n\n\u3010T\u3011\ntgt"));
}

TEST(CompareRtf, TableEdgesRowsAndEscapes) {
    // This is the definition of one cell: a single line on each of its four sides, then \cellx,
    // which takes the position of the cell's right edge as the number appended to it.
    const QString border = QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx");
    const QString two = Svc::_buildRtfCompare(QStringLiteral("T{}"), QStringLiteral("S"), QStringLiteral("G"),
                                              {{QString(), QStringLiteral("a\\b"), QStringLiteral("\uD55C"), QStringLiteral("x")}},
                                              std::nullopt);
    // The label column ends at 1000 and the other columns share the 9000 up to 10000 evenly. Two
    // text columns end at 5500 and 10000; three end at 4000, 7000 and 10000.
    const QString edges2 = QStringLiteral("\\trowd\\trgaph100") + border + "1000" + border + "5500" + border + "10000\n";
    EXPECT_EQ(two, QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Malgun Gothic;}}"
                                  "{\\colortbl ;\\red198\\green40\\blue40;\\red21\\green101\\blue192;}\\f0\\fs22 "
                                  "\\b\\fs28 T\\{\\}\\b0\\fs22\\par\\par\n") +
                       edges2 + QStringLiteral("\\intbl \\b \\u167?\\b0 \\cell \\intbl \\b S\\b0 \\cell \\intbl \\b G\\b0 \\cell \\row\n") +
                       edges2 + QStringLiteral("\\intbl \\cell \\intbl a\\\\b\\cell \\intbl \\u-10916?\\cell \\row\n}"));
    const QString three = Svc::_buildRtfCompare(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("G"),
                                                {{QStringLiteral("L"), QStringLiteral("a"), QStringLiteral("b"), QString()}},
                                                QStringLiteral("K"));
    EXPECT_TRUE(three.contains(QStringLiteral("\\trowd\\trgaph100") + border + "1000" + border + "4000" + border + "7000" + border +
                               "10000\n"));
    EXPECT_TRUE(three.contains(QStringLiteral("\\intbl \\b K\\b0 \\cell \\row")));
    // An empty third text still gets its \cell. The row defines four edges, and each needs a
    // matching cell.
    EXPECT_TRUE(three.contains(QStringLiteral("\\intbl L\\cell \\intbl a\\cell \\intbl b\\cell \\intbl \\cell \\row")));
}

TEST_F(ExportFlow, CompareCancelWritesNothing) {
    dialogs->saveAnswer.clear();
    EXPECT_FALSE(exportCompare(NoteExportFormat::docx, NoteExportLayout{}));
    // The slash has to go as well, or the suggestion would read as a folder and a file in it.
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("Compare_ A_B.docx"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ExportFlow, CompareTextFormatsAreStackedNotes) {
    QList<NoteExportEntry> stacked;
    // The label becomes the heading, and source and target are folded into one body. The layout
    // passed below doesn't ask for stacking, so text formats are stacked regardless of it.
    for (const CompareExportRow& r : kRows) stacked.append({r.label, Svc::stackedBody(r, "Source", "Target", std::nullopt)});
    for (const NoteExportFormat f : {NoteExportFormat::txt, NoteExportFormat::md, NoteExportFormat::csv}) {
        dialogs->saveAnswer = path(QStringLiteral("cmp"));
        const std::optional<QString> written = exportCompare(f, NoteExportLayout{});
        ASSERT_TRUE(written);
        EXPECT_EQ(QString::fromUtf8(readFileBytes(*written)), Svc::buildText(stacked, f, QStringLiteral("Compare: A/B")));
    }
    dialogs->saveAnswer = path(QStringLiteral("cmp.json"));
    // The returned optional is dereferenced at once, which relies on the dialog answer set on the
    // line above; a cancel would leave nothing to read.
    const auto doc = nlohmann::ordered_json::parse(readFileBytes(*exportCompare(NoteExportFormat::json, NoteExportLayout{})).toStdString());
    ASSERT_EQ(doc["entries"].size(), 2u);
    EXPECT_EQ(QString::fromStdString(doc["entries"][0]["heading"]), QStringLiteral("\u00A71"));
    EXPECT_EQ(QString::fromStdString(doc["entries"][0]["body"]), stacked.at(0).body);
}

TEST_F(ExportFlow, CompareTablesAndStackedForms) {
    NoteExportLayout table;
    NoteExportLayout stacked;
    stacked.stacked = true;

    // The RTF is a table whether stacked or not.
    dialogs->saveAnswer = path(QStringLiteral("t.rtf"));
    const QByteArray rtf = readFileBytes(*exportCompare(NoteExportFormat::rtf, stacked, QStringLiteral("Third")));
    EXPECT_EQ(QString::fromUtf8(rtf), Svc::_buildRtfCompare(QStringLiteral("Compare: A/B"), "Source", "Target", kRows, QStringLiteral("Third")));
    const ToolRun unrtf = runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path(QStringLiteral("t.rtf"))});
    EXPECT_EQ(unrtf.exitCode, 0);
    for (const QString& piece : {QStringLiteral("Compare: A/B"), QStringLiteral("In the beginning {was}"), QStringLiteral("Second target"),
                                 QStringLiteral("third one")})
        EXPECT_TRUE(unrtf.out.contains(piece)) << piece.toStdString() << " in " << unrtf.out.toStdString();

    dialogs->saveAnswer = path(QStringLiteral("t.docx"));
    const QString tableDocx = TextImportService::instance().extractDocxText(*exportCompare(NoteExportFormat::docx, table)).simplified();
    // After simplified() the header cells read in column order. The lenticular brackets come only
    // from the stacked form, so finding them or not tells the two layouts apart here and in the
    // PDF checks below.
    EXPECT_TRUE(tableDocx.contains(QStringLiteral("\u00A7 Source Target"))) << tableDocx.toStdString();
    EXPECT_FALSE(tableDocx.contains(QStringLiteral("\u3010")));
    dialogs->saveAnswer = path(QStringLiteral("s.docx"));
    const QString stackedDocx = TextImportService::instance().extractDocxText(*exportCompare(NoteExportFormat::docx, stacked)).simplified();
    // In the stacked form the row label comes first as a heading, followed by the bracketed source
    // name and its text.
    EXPECT_TRUE(stackedDocx.contains(QStringLiteral("\u00A71 \u3010Source\u3011 In the beginning {was}"))) << stackedDocx.toStdString();

    auto pdfText = [&](const QString& file) {
        return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")}).out;
    };
    dialogs->saveAnswer = path(QStringLiteral("t.pdf"));
    const QString tablePdf = pdfText(*exportCompare(NoteExportFormat::pdf, table));
    EXPECT_TRUE(tablePdf.contains(QStringLiteral("\uD0DC\uCD08\uC5D0"))) << tablePdf.toStdString();
    EXPECT_TRUE(tablePdf.contains(QStringLiteral("Second source")));  // the tab became a space
    EXPECT_FALSE(tablePdf.contains(QStringLiteral("\u3010")));
    dialogs->saveAnswer = path(QStringLiteral("s.pdf"));
    const QString stackedPdf = pdfText(*exportCompare(NoteExportFormat::pdf, stacked));
    EXPECT_TRUE(stackedPdf.contains(QStringLiteral("\u3010Source\u3011"))) << stackedPdf.toStdString();
}

} // namespace
} // namespace zelvora::test
