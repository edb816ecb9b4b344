/*
 * Checks how a PDF's stored layout map is exported to DOCX, HTML and PDF: which blocks appear,
 * where they land, how files are named and which failures are reported. The fixture draws a
 * four-page PDF in a temporary directory and stores a ten-page map for it, so a test can tell
 * whether an export follows the map or the PDF. Tests either await a full export and inspect the
 * file it wrote, or hand a JSON map straight to the service's static builders. Full exports find
 * the map through the PDF's path, so it has to be on disk before the call. Page ranges are 0-based
 * and inclusive, and checks that need an external program run only where it is installed.
 */
#include "layout_fixture.h"
#include "services/backup/device_backup_zip.h"
#include "services/pdf/pdf_layout_export_service.h"
#include "services/pdf/pdf_document.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::layouttest;
using zelvora::test::awaitTask;

namespace {

// The code of -1 stands until a process has finished, so a tool that fails to start or overruns
// its time fails a check for exit code 0.
struct ToolRun {
    int code = -1;
    QString out;
};

// Runs a program to its end and returns its exit code with standard output followed by standard
// error, so a failed check can print the tool's own complaint.
ToolRun exportTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    // A tool told to read "-" waits for the end of its input; without closing the channel it would
    // run into the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// A block 200 wide and 14 high without a translation; callers add "tr", "trLang" or "trErr" to
// make the other kinds. The size of 10 is ordinary print, while 5 is small enough for the length
// of the text to decide whether the block is exported.
PdfLayoutJson exportBlock(double x, double y, const char* t, double fs = 10) {
    return {{"x", x}, {"y", y}, {"w", 200.0}, {"h", 14.0}, {"fs", fs}, {"ind", 0.0}, {"t", t}};
}

// Ten pages; page index 3 is 600 × 900. Each page: a translated block, an untranslated one, tiny
// print of 11 and 12 characters; page 0 also a refused block, an indented one and hostile text.
PdfLayoutJson exportMap(int pages = 10) {
    PdfLayoutJson map = {{"v", 7}, {"src", "x"}, {"pages", PdfLayoutJson::array()}};
    for (int i = 0; i < pages; ++i) {
        PdfLayoutJson blocks = PdfLayoutJson::array();
        PdfLayoutJson tr = exportBlock(72, 90.5, "Source text");
        tr["t"] = QStringLiteral("Source of page %1").arg(i + 1).toStdString();
        tr["tr"] = QStringLiteral("Translation of page %1").arg(i + 1).toStdString();
        tr["trLang"] = "ko";
        blocks.push_back(tr);
        blocks.push_back(exportBlock(72, 200, "Untranslated <b> & more"));
        // With the next block this brackets the limit for tiny print: at size 5, 11 characters are
        // left out and 12 are kept.
        blocks.push_back(exportBlock(72, 300, "tiny words!", 5));
        blocks.push_back(exportBlock(72, 320, "tiny words!!", 5));
        if (i == 0) {
            // A refused block carries its message in "tr" and is marked by "trErr"; the DOCX must
            // show that message in the error colour and the HTML must give it the class "err".
            PdfLayoutJson refused = exportBlock(300, 400, "Refused source");
            refused["tr"] = "No translation";
            refused["trLang"] = "ko";
            refused["trErr"] = 1;
            blocks.push_back(refused);
            // The translation is in another language than the "ko" the tests ask for, so the block
            // has to count as untranslated and show its source.
            PdfLayoutJson other = exportBlock(300, 500, "Japanese only");
            other["tr"] = "日本語";
            other["trLang"] = "ja";
            blocks.push_back(other);
            PdfLayoutJson indented = exportBlock(300, 600, "Indented block");
            indented["ind"] = 18.0;
            blocks.push_back(indented);
            PdfLayoutJson hostile = exportBlock(300, 700, "Hostile");
            // U+0001 and U+FFFF are characters XML 1.0 forbids, and the exports must yield
            // "badchars here". The literal is split after \x01 because the "c" of "chars" would
            // otherwise be read as another hex digit.
            hostile["tr"] = "bad\x01" "chars\xEF\xBF\xBF here";
            hostile["trLang"] = "ko";
            blocks.push_back(hostile);
        }
        const bool odd = i == 3;
        map["pages"].push_back({{"w", odd ? 600.0 : 595.0}, {"h", odd ? 900.0 : 842.0}, {"blocks", blocks}});
    }
    return map;
}

// Each test gets its own directory, PDF and map, so files exported by one test can't change the
// numbered names or the listings another one sees.
class LayoutExport : public ::testing::Test {
  protected:
    void SetUp() override {
        // The locale belongs to a shared instance, so it is set for each test and not left to
        // whichever ran before.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        pdf = dir.filePath("guide.pdf");
        QList<LayoutPage> pages;
        // Four pages against the map's ten; the last one is 600 × 900 like page index 3 of the
        // map, which lets a test see that sizes are taken page by page.
        for (int i = 0; i < 4; ++i) {
            LayoutPage p;
            if (i == 3) p.w = 600, p.h = 900;
            p.texts << FixtureText{72, 90, 10, QStringLiteral("Source of page %1").arg(i + 1)};
            pages << p;
        }
        ASSERT_TRUE(writeFixturePdf(pdf, pages));
        writeMap(exportMap());
    }
    // Replaces the map the next export will read. ASSERT_TRUE returns from the function it stands
    // in, which therefore has to be void; a failure here during SetUp still keeps the test body
    // from running.
    void writeMap(const PdfLayoutJson& map) {
        ASSERT_TRUE(PdfLayoutMapService::writeFile(PdfLayoutMapService::mapPathFor(pdf), PdfLayoutMapService::serialise(map)));
    }
    // Both page numbers are 0-based and inclusive: opts(2, 3) exports the pages whose texts say 3
    // and 4. By default only the translation is shown; `multi` adds the source, on a line above it
    // when `stacked` and otherwise on one line with "  |  " between them.
    static PdfLayoutExportOptions opts(int from, int to, bool multi = false, bool stacked = true) {
        PdfLayoutExportOptions o;
        o.lang = QStringLiteral("ko");
        o.fromPage = from;
        o.toPage = to;
        o.multi = multi;
        o.stacked = stacked;
        return o;
    }
    // Turns the outcome of an export into a string: the message of a StateError, or an empty
    // string when the task completes. Other exceptions pass through to the test. The task is taken
    // by rvalue because awaiting consumes it.
    QString error(QCoro::Task<QString>&& task) {
        try {
            awaitTask(std::move(task), 60000);
        } catch (const StateError& e) {
            return e.message();
        }
        return {};
    }
    // Lists exported files by the "_fmt_" in their names, which leaves out the PDF itself.
    QStringList written() const {
        return QDir(dir.path()).entryList({QStringLiteral("*_fmt_*")}, QDir::Files);
    }
    QTemporaryDir dir;
    QString pdf;
};

// Reads one part out of a DOCX package, which is a ZIP archive. A missing part comes back empty,
// so it is the caller's check of the content that fails.
QByteArray exportEntry(const QString& docx, const char* name) {
    ZipReader zip(docx);
    const auto index = zip.indexOf(QString::fromLatin1(name));
    return index ? zip.read(*index, 64 << 20) : QByteArray();
}

} // namespace

TEST(LayoutExportNames, BesideThePdfCountingUp) {
    QTemporaryDir dir;
    // The cases fix the naming rules: one ".pdf" ending is dropped whatever its case, so
    // "a.pdf.pdf" keeps the first; a name that is nothing but ".pdf" stays whole; a name without
    // the ending is used as it is. In the language, letters and the underscore stay and the six
    // characters of "../../" become six underscores, so the result can't leave the PDF's
    // directory.
    struct Case {
        const char* file;
        const char* lang;
        const char* out;
    } cases[] = {
        {"guide.pdf", "ko", "guide_fmt_ko.pdf"},
        {"Guide.PDF", "ko", "Guide_fmt_ko.pdf"},
        {".pdf", "ko", ".pdf_fmt_ko.pdf"},
        {"a.pdf.pdf", "zh_TW", "a.pdf_fmt_zh_TW.pdf"},
        {"notes", "ja", "notes_fmt_ja.pdf"},
        {"x.pdf", "../../etc", "x_fmt_______etc.pdf"},
    };
    for (const Case& c : cases) {
        const QString out = PdfLayoutExportService::_outPath(dir.filePath(c.file), QString::fromUtf8(c.lang));
        EXPECT_EQ(out, dir.path() + "/" + c.out) << c.file;
    }
    const QString pdf = dir.filePath("guide.pdf");
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString out = PdfLayoutExportService::_outPathExt(pdf, QStringLiteral("ko"), QStringLiteral("html"));
        names << QFileInfo(out).fileName();
        QFile f(out);
        // Creating the file is what makes the next round count up: the name is chosen by what
        // already exists, so the second call gives "(2)" and the third "(3)".
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(names, (QStringList{"guide_fmt_ko.html", "guide_fmt_ko(2).html", "guide_fmt_ko(3).html"}));
}

TEST_F(LayoutExport, NoMapFailsEveryFormatAndWritesNothing) {
    // Two ways to have nothing to export: the null value stands for a map file that is absent, the
    // other is a map of the right version whose page list is empty. Both must give the same error
    // in each format.
    for (const PdfLayoutJson& map : {PdfLayoutJson(), PdfLayoutJson{{"v", 7}, {"pages", PdfLayoutJson::array()}}}) {
        if (map.is_null()) QFile::remove(PdfLayoutMapService::mapPathFor(pdf));
        else writeMap(map);
        auto& s = pdfLayoutExportService();
        EXPECT_EQ(error(s.exportTranslated(pdf, opts(0, 9), false)), QStringLiteral("no-map"));
        EXPECT_EQ(error(s.exportDocxAsSeen(pdf, opts(0, 9))), QStringLiteral("no-map"));
        EXPECT_EQ(error(s.exportHtml(pdf, opts(0, 9))), QStringLiteral("no-map"));
    }
    // Checked after both rounds, so an export that created its file before noticing the lack of a
    // map would show up here.
    EXPECT_TRUE(written().isEmpty()) << written().join(",").toStdString();
}

TEST_F(LayoutExport, DocxOfARangeIsAValidPackageSizedByItsLastPage) {
    const QString path = awaitTask(pdfLayoutExportService().exportDocxAsSeen(pdf, opts(2, 3)), 60000);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("guide_fmt_ko.docx"));
    if (haveTool("unzip")) {
        const ToolRun t = exportTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
        EXPECT_EQ(t.code, 0) << t.out.toStdString();
    }
    // Read outside the tool checks, because the assertions on the text below run even where
    // neither unzip nor xmllint is installed.
    const QByteArray doc = exportEntry(path, "word/document.xml");
    if (haveTool("xmllint")) {
        for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"}) {
            const ToolRun t = exportTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")},
                                         exportEntry(path, part));
            EXPECT_EQ(t.code, 0) << part << ": " << t.out.toStdString();
        }
    }
    const QString xml = QString::fromUtf8(doc);
    // Two pages need one break between them; a second would mean an empty page at the end.
    EXPECT_EQ(xml.count(QStringLiteral("<w:br w:type=\"page\"/>")), 1);
    // Sizes are in twentieths of a point: 600 × 20 = 12000 and 900 × 20 = 18000, the size of page
    // index 3, the last of the range. The first page of the range is 595 × 842.
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:pgSz w:w=\"12000\" w:h=\"18000\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Translation of page 3")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Translation of page 4")));
    EXPECT_FALSE(xml.contains(QStringLiteral("page 5")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Source of page 3"))); // without multi the translation alone
    // Per page: translated, untranslated and the 12-character tiny block; the 11-character one is out.
    // Each is a paragraph of the body: no floating box hides its text from a reader of the file.
    EXPECT_EQ(xml.count(QStringLiteral("<w:t xml:space=\"preserve\">")), 6);
    EXPECT_FALSE(xml.contains(QStringLiteral("txbxContent")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<wp:anchor")));
    EXPECT_TRUE(xml.contains(QStringLiteral("tiny words!!")));
    EXPECT_FALSE(xml.contains(QStringLiteral("tiny words!<")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Untranslated &lt;b&gt; &amp; more")));
    // Page 3's first block at 72, 90.5 points, 200 wide on a page of 595: its place by the space
    // before it and its indents (twips); the next one 200 points down, below the first's line.
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:spacing w:before=\"1810\" w:after=\"0\" w:line=\"181\" w:lineRule=\"exact\"/>"
                                            "<w:ind w:left=\"1440\" w:right=\"6420\"/>")));
    // The first block starts at 90.5 points, or 1810, and its line takes 181, so it ends at 1991;
    // the next one belongs at 200 points, or 4000, and 4000 - 1991 = 2009. The right indent above
    // follows from a box of 202: (595 - 72 - 202) × 20 = 6420.
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:spacing w:before=\"2009\" ")));
}

// The DOCX export reads the map file as it streams, without its tree: on every text it must find
// what the tree's reader finds, or refuse what that one refuses.
TEST_F(LayoutExport, DocxReadsTheMapFileAsTheTreeReaderDoes) {
    const QByteArray standard = PdfLayoutMapService::serialise(exportMap());
    // The texts go to disk as they stand, so that repeated keys, odd types and broken JSON reach
    // both readers. No case states whether it is readable: the tree's reader decides that in the
    // loop below.
    const QByteArray cases[] = {
        standard,
        // a repeated key counts by its last value, in the map, a page and a block
        R"({"v":7,"pages":[{"w":1,"blocks":[]}],"pages":[{"w":500,"h":700,"w":520,"blocks":[{"x":1,"t":"first","x":30,"t":"second long enough","fs":9}]},{}]})",
        R"({"v":7,"pages":[{"blocks":[{"t":"dropped text here","fs":10}],"blocks":0,"w":300},{"blocks":{"t":"no"},"h":"  640 "}]})",
        R"({"v":7,"pages":[{"blocks":[{"t":"dropped text here","fs":10}],"blocks":[{"t":"kept text here","tr":"번역","trLang":"ko"}]}]})",
        // pages and blocks that are not objects
        R"({"v":7,"pages":[3,"p",[1,{"blocks":[1]}],null,{"blocks":[5,[],"s",{"t":"kept block text","fs":"  11 "}]}]})",
        // values the cells read whole, and numbers as text, out of range and of every kind
        R"({"v":7,"pages":[{"blocks":[{"t":{"a":[1,2,{"b":null}],"a":"dup"},"tr":[true,1.5,-3,{}],"trLang":"ko","fs":10,"x":"12.5"},)"
        R"({"t":123456789012,"tr":7.0,"trLang":"ko","fs":1e300,"y":-0.0},{"t":false,"tr":null,"trLang":"ko","fs":5,"trErr":1.0},)"
        R"({"t":"tiny?","fs":"5"},{"t":"a big number of points","fs":18446744073709551615,"w":-4,"ind":"x"}]}]})",
        R"({"v":7,"pages":[{"blocks":[{"t":"a number past a double","fs":1e400}]}]})",
        // the keys the reader looks for, deeper than where they count
        R"({"v":7,"src":{"deep":[[[{"pages":[],"v":8}]]]},"pages":[{"extra":{"blocks":[{"t":"not a block"}]},"w":{"w":1},)"
        R"("blocks":[{"t":"real block text","fs":10,"other":{"t":"x","blocks":[]}}]}],"more":[{"v":9}]})",
        R"({"pages":[{"blocks":[{"t":"the version after the pages"}]}],"v":7.0})",
        // what the tree's reader refuses
        R"({"v":"7","pages":[{}]})",
        R"({"v":8,"pages":[{}]})",
        R"({"pages":[{}]})",
        R"({"v":7,"pages":{}})",
        R"({"v":7,"pages":[{}],"pages":1})",
        R"({"v":7,"pages":[]})",
        R"({"v":{"v":7},"pages":[{}]})",
        R"([{"v":7,"pages":[{}]}])",
        R"("text")",
        R"({"v":7,"pages":[{}]} 1)",
        R"({"v":7,"pages":[{"blocks":[{"t":"cut)",
        "{\"v\":7,\"pages\":[{\"blocks\":[{\"t\":\"bad \xC3\x28 text\"}]}]}",
        "",
    };
    // Several of the maps have a single page, so a range of page index 1 lies past their end; the
    // export must still succeed there and match what the tree gives.
    PdfLayoutExportOptions ranged = opts(1, 1, true, false);
    PdfLayoutExportOptions scaled = opts(0, 9, true, true);
    // A scale other than 1 and outlines bring more of the number formatting into the comparison.
    scaled.scale = 1.7;
    scaled.boxes = true;
    const QString out = dir.filePath(QStringLiteral("read.docx"));
    for (const QByteArray& text : cases) {
        {
            // The inner scope closes the file, and with that flushes it, before either reader
            // opens it.
            QFile f(PdfLayoutMapService::mapPathFor(pdf));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
        }
        const PdfLayoutMap tree = PdfLayoutMapService::loadMap(pdf);
        const PdfLayoutJson* pages = tree ? PdfLayoutMapService::array(*tree, "pages") : nullptr;
        // An array of pages with at least one entry is what makes a map exportable; a null tree, a
        // missing or wrongly typed "pages" and an empty list all have to end in "no-map".
        const bool readable = pages && !pages->empty();
        for (PdfLayoutExportOptions o : {opts(0, 9), ranged, scaled}) {
            o.outPath = out;
            // The output path is the same for each round, so a file left from the round before
            // would hide an export that wrote nothing and would break the check that a refused map
            // leaves no file.
            QFile::remove(out);
            if (!readable) {
                EXPECT_EQ(error(pdfLayoutExportService().exportDocxAsSeen(pdf, o)), QStringLiteral("no-map")) << text.toStdString();
                EXPECT_FALSE(QFileInfo::exists(out)) << text.toStdString();
                continue;
            }
            ASSERT_EQ(error(pdfLayoutExportService().exportDocxAsSeen(pdf, o)), QString()) << text.toStdString();
            // Byte equality with the document built from the tree covers the choice of blocks,
            // their places and their escaping at once.
            EXPECT_EQ(exportEntry(out, "word/document.xml"), PdfLayoutExportService::_docxDocumentXml(*tree, o))
                << text.toStdString();
        }
    }
}

// Works on the document part alone, without a package, so each case is a plain search in the XML.
// Sizes there are in half points, so "16" is 8 points, and indents are in twentieths: the left
// edge of 300 points gives 6000, the first-line indent of 18 gives 360.
TEST_F(LayoutExport, DocxColoursMultiAndForbiddenCharacters) {
    struct Case {
        // `has` includes the colour run right before a text, which ties the colour to that block
        // and not just to the document.
        bool multi, stacked;
        QStringList has;
        QStringList hasNot;
    };
    const QList<Case> cases = {
        {false, true,
         {"<w:color w:val=\"00695C\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">Translation of page 1<",
          "<w:color w:val=\"D32F2F\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">No translation<",
          ">Japanese only<", "<w:ind w:left=\"6000\" w:right=\"1860\" w:firstLine=\"360\"/>", ">badchars here<",
          "w:line=\"181\""},
         {"日本語", "\x01"}},
        {true, true,
         {"<w:color w:val=\"1A1A2E\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">Source of page 1<",
          "<w:color w:val=\"1A1A2E\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">Untranslated"},
         {}},
        {true, false, {">Source of page 1  |  Translation of page 1<"}, {}},
    };
    for (const Case& c : cases) {
        const QString xml =
            QString::fromUtf8(PdfLayoutExportService::_docxDocumentXml(exportMap(1), opts(0, 0, c.multi, c.stacked)));
        for (const QString& s : c.has) EXPECT_TRUE(xml.contains(s)) << c.multi << c.stacked << " " << s.toStdString();
        for (const QString& s : c.hasNot) EXPECT_FALSE(xml.contains(s)) << s.toStdString();
        if (haveTool("xmllint")) {
            const ToolRun t = exportTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, xml.toUtf8());
            EXPECT_EQ(t.code, 0) << t.out.toStdString();
        }
    }
    // Outlines are the paragraphs' borders.
    PdfLayoutExportOptions boxed = opts(0, 0);
    boxed.boxes = true;
    // Page 0 has eight blocks: the four common to all pages plus the refused, Japanese, indented
    // and hostile ones. The 11-character tiny one is left out, which leaves seven bordered
    // paragraphs.
    EXPECT_EQ(QString::fromUtf8(PdfLayoutExportService::_docxDocumentXml(exportMap(1), boxed)).count(QStringLiteral("<w:pBdr>")), 7);
    EXPECT_FALSE(QString::fromUtf8(PdfLayoutExportService::_docxDocumentXml(exportMap(1), opts(0, 0))).contains(QStringLiteral("<w:pBdr>")));
}

TEST_F(LayoutExport, HtmlPlacesBoxesAndParsesAsHtml) {
    const QString path = awaitTask(pdfLayoutExportService().exportHtml(pdf, opts(0, 9, true, true)), 60000);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("guide_fmt_ko.html"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // All ten pages of the map appear although the PDF has four: the HTML export goes by the map.
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"pg\"")), 10);
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"pg\" style=\"width:600.0px;height:900.0px\">")));
    // The box is 202 wide for a block of 200, the same 2 points of room as in the DOCX. In the
    // stacked form the source and the translation share one box, separated by a line break.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<div class=\"c tr\" style=\"left:72.0px;top:90.5px;width:202.0px;height:21.8px;font-size:7.8px\">"
        "Source of page 1\nTranslation of page 1</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"c err\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"c src\" style=\"left:300.0px;top:500.0px")));
    EXPECT_TRUE(html.contains(QStringLiteral(";text-indent:18.0px\">Indented block<")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Untranslated &lt;b&gt; &amp; more<")));
    EXPECT_TRUE(html.contains(QStringLiteral("Hostile\nbadchars here")));
    EXPECT_FALSE(html.contains(QStringLiteral("outline:0.4px")));
    if (haveTool("xmllint")) {
        const ToolRun t = exportTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
        EXPECT_EQ(t.code, 0) << t.out.toStdString();
        // The parser can print a complaint about HTML and still exit with 0, so the output has to
        // be empty as well.
        EXPECT_TRUE(t.out.isEmpty()) << t.out.toStdString();
    }
    PdfLayoutExportOptions side = opts(0, 0, true, false);
    side.boxes = true;
    // Scaling applies to the box height and the type alike: 21.8 × 2 = 43.6 and 7.8 × 2 = 15.6,
    // against the values of the unscaled export above.
    side.scale = 2;
    const QString two = QString::fromUtf8(PdfLayoutExportService::_html(exportMap(1), side));
    EXPECT_TRUE(two.contains(QStringLiteral(".c{outline:0.4px solid #bbb}")));
    EXPECT_TRUE(two.contains(QStringLiteral("height:43.6px;font-size:15.6px\">Source of page 1  |  Translation of page 1<")));
}

TEST_F(LayoutExport, PdfOfARangeHasThosePagesAndTheirTranslations) {
    // Nearly everything checked here is read back with these tools, so without them the whole test
    // is skipped and not just a part of it.
    if (!haveTool("pdfinfo") || !haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    QList<std::pair<int, int>> progress;
    QObject context;
    // The callback writes to locals by reference, so `progress` has to outlive the last call; the
    // wait near the end of the test sees to that.
    std::function<void(int, int)> onProgress = [&](int d, int n) { progress.append({d, n}); };
    const QString path = awaitTask(pdfLayoutExportService().exportTranslated(pdf, QStringLiteral("ko"), 2, 3, false, true,
                                                                             false, false, 1.0, onProgress, &context),
                                   120000);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("guide_fmt_ko.pdf"));
    // With a first and last page given, pdfinfo prints a size line for each page, here for both
    // pages of the result.
    const ToolRun info = exportTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), "1", "-l", "2", path});
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595 x 842"))));
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+600 x 900"))));
    const ToolRun text = exportTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Translation of page 3"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Translation of page 4")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("tiny words!!")));
    EXPECT_FALSE(text.out.contains(QStringLiteral("page 2")));
    // Progress calls may arrive after the task has finished, so the event loop is run until both
    // are in, for at most ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.size() == 2; }, 10000));
    // The pairs are 1-based page numbers of the source and not counts of the range: pages 3 and 4
    // are reported as 3 of 4 and 4 of 4.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{3, 4}, {4, 4}}));
}

TEST_F(LayoutExport, PdfOverImagesNeedsATranslationAndStopsAtThePdfsPages) {
    if (!haveTool("pdfinfo") || !haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    // The map has ten pages, the PDF four: only the PDF's are exported.
    const QString path = awaitTask(pdfLayoutExportService().exportTranslated(pdf, opts(0, 9), true), 120000);
    const ToolRun info = exportTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n")))) << info.out.toStdString();
    const ToolRun text = exportTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Translation of page 1")));
    EXPECT_FALSE(text.out.contains(QStringLiteral("Untranslated"))) << "over the image only translated blocks are drawn";
    // A look at the first exported page, with the side-by-side form of the same page beside it.
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/pdf_layout");
    QDir().mkpath(shots);
    PdfLayoutExportOptions side = opts(0, 0, true, false);
    side.boxes = true;
    const QString sidePath = awaitTask(pdfLayoutExportService().exportTranslated(pdf, side, false), 120000);
    for (const auto& [file, shot] : {std::pair{path, "export_on_image.png"}, std::pair{sidePath, "export_side_by_side.png"}}) {
        const auto doc = PdfDocument::open(file);
        ASSERT_TRUE(doc);
        const QImage page = doc->renderPage(0, 1.5);
        // A page that can't be drawn gives a null image, and this check stops the test before it
        // tries to save one.
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(page.save(shots + QLatin1Char('/') + QString::fromLatin1(shot)));
    }

    // Only "tr" is removed and "trLang" stays, so this also shows that a language without a text
    // doesn't count as a translation.
    PdfLayoutJson bare = exportMap(4);
    for (auto& page : bare["pages"])
        for (auto& b : page["blocks"]) b.erase("tr");
    writeMap(bare);
    // The exports above have already left files here, so the failed one is checked against this
    // listing and not against an empty directory.
    const QStringList before = written();
    EXPECT_EQ(error(pdfLayoutExportService().exportTranslated(pdf, opts(0, 9), true)), QStringLiteral("no-translation"));
    EXPECT_EQ(written(), before);
    // Without the image the sources are exported.
    EXPECT_TRUE(error(pdfLayoutExportService().exportTranslated(pdf, opts(0, 0), false)).isEmpty());
}

// Only the PDF file is spoiled; the map stored by SetUp stays valid. The PDF export has to open
// the document and names it in its error, while the HTML export gets all it needs from the map.
TEST_F(LayoutExport, AnUnopenablePdfFailsThePdfExportOnly) {
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a pdf");
    // The bytes may still sit in the buffer until the file is closed, and the export reads the
    // file from disk.
    f.close();
    EXPECT_TRUE(error(pdfLayoutExportService().exportTranslated(pdf, opts(0, 0), false)).contains(QStringLiteral("guide.pdf")));
    EXPECT_TRUE(error(pdfLayoutExportService().exportHtml(pdf, opts(0, 0))).isEmpty());
}

// The export deflates the document part on a thread of its own while it reads the map: the
// package must be, byte for byte, the one libzip makes of the three parts at level 6, also when
// the part spans many pieces and when the map's pages start over after some were deflated.
TEST_F(LayoutExport, DocxPackageIsTheOneLibzipMakesOfTheParts) {
    PdfLayoutJson big = exportMap(1);
    // A copy and not a reference: the loop appends to the array this page sits in, and growing it
    // can move its elements.
    const PdfLayoutJson page = big["pages"][0];
    // Makes 401 pages of seven exported blocks each, about 2800 paragraphs, so that the document
    // part is far larger than one piece.
    for (int i = 0; i < 400; ++i) big["pages"].push_back(page);
    const QByteArray bigText = PdfLayoutMapService::serialise(big);
    // Two cases extend the serialised text by hand. With "pages" repeated only the second list
    // counts, so whatever was deflated from the first has to be discarded. The last case cuts off
    // the closing brace to add a key, which relies on the serialised map ending in exactly that
    // character.
    const QByteArray cases[] = {
        PdfLayoutMapService::serialise(exportMap()),
        bigText,
        // the pages start over after a part's worth of them
        "{\"v\":7,\"pages\":" + PdfLayoutMapService::serialise(big["pages"]) + ",\"pages\":[{\"blocks\":[{\"t\":\"the second pages\"}]}]}",
        // a number the quick pass leaves to the library, after many pages
        bigText.left(bigText.size() - 1) + ",\"n\":123456789012345678901234567890123}",
    };
    // ZIP entries carry a modification time, so both packages are given the same one; with the
    // current time the bytes could differ. The even second fits the format's steps of two seconds.
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
    for (const QByteArray& text : cases) {
        {
            QFile f(PdfLayoutMapService::mapPathFor(pdf));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
        }
        const PdfLayoutMap tree = PdfLayoutMapService::loadMap(pdf);
        ASSERT_TRUE(tree);
        PdfLayoutExportOptions boxed = opts(0, 300, true, true);
        boxed.boxes = true;
        // The ranges run past the last page, start in the middle, and stop at page index 300 of
        // the 401 in the big map, so the reader also has to end early with pages still to come.
        for (const PdfLayoutExportOptions& o : {opts(0, 1000), opts(5, 7, true, false), boxed}) {
            const QByteArray made = PdfLayoutExportService::_docxPackageOfFile(pdf, o, when);
            const QByteArray libzip = PdfLayoutExportService::_docxPackage(PdfLayoutExportService::_docxDocumentXml(*tree, o), when);
            EXPECT_EQ(made.size(), libzip.size());
            // Compared as a truth value, so a mismatch doesn't print two whole packages; the start
            // of the map's text tells which case it was. The sizes are compared separately to give
            // a first hint.
            EXPECT_TRUE(made == libzip) << text.left(40).toStdString();
        }
    }
}

// A block's text reaches the document part as the map's UTF-8: what XML 1.0 allows stays byte
// for byte, what it refuses is dropped, and the three markup characters are escaped.
TEST_F(LayoutExport, DocxKeepsWhatXmlAllowsAndDropsTheRest) {
    struct Case {
        const char* json; // the block's text as the map file writes it
        const char* xml;  // what the part holds
    } cases[] = {
        {R"(tab\there, a\rb\nc)", "tab\there, a\rb\nc"},
        // one refused character a case: a text with any of them takes the slower way whole
        {R"(nul\u0000 gone)", "nul gone"},
        {R"(unit separator\u001f gone)", "unit separator gone"},
        {R"(backspace\u0008 gone)", "backspace gone"},
        {"\xEF\xBF\xBE" "FFFE gone", "FFFE gone"},
        {"FFFF" "\xEF\xBF\xBF" " gone", "FFFF gone"},
        {"kept \xEF\xBF\xBD \xED\x9F\xBF \xEE\x80\x80 \x7F \xC2\x80 edges", "kept \xEF\xBF\xBD \xED\x9F\xBF \xEE\x80\x80 \x7F \xC2\x80 edges"},
        {R"(pair \ud83d\ude00 and raw )" "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "pair \xF0\x9F\x98\x80 and raw \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 & <b> \\u00e9", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 &amp; &lt;b&gt; \xC3\xA9"},
    };
    for (const Case& c : cases) {
        // The case's text is pasted between the quotes unescaped, so it must already be valid
        // inside a JSON string. At size 10 even the eight characters of "nul gone" are exported;
        // as tiny print they would be left out.
        const QByteArray text = QByteArray(R"({"v":7,"pages":[{"blocks":[{"fs":10,"t":")") + c.json + R"("}]}]})";
        {
            QFile f(PdfLayoutMapService::mapPathFor(pdf));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
        }
        // With the opening and closing tags included, the search matches only if the run holds
        // exactly this text and nothing before or after it.
        const QByteArray want = QByteArray("<w:t xml:space=\"preserve\">") + c.xml + "</w:t>";
        const QByteArray streamed = PdfLayoutExportService::_docxDocumentXmlOfFile(pdf, opts(0, 0));
        EXPECT_TRUE(streamed.contains(want)) << c.json << "\n" << streamed.toStdString();
        const PdfLayoutMap tree = PdfLayoutMapService::loadMap(pdf);
        ASSERT_TRUE(tree) << c.json;
        // The same text is expected from the tree, so the streaming reader and the tree's one are
        // held to the same rule and not just to each other.
        EXPECT_TRUE(PdfLayoutExportService::_docxDocumentXml(*tree, opts(0, 0)).contains(want)) << c.json;
    }
}
