/*
 * Builds DOCX packages from notes and from comparison tables and checks their XML as plain text,
 * so even a changed attribute order in the builder shows up as a failure. The fixture writes the
 * bytes into the test's folder and reads single parts back through the zip reader. Two tests also
 * hand the package to unzip and xmllint, which must be installed, and two read the text back
 * through the import service.
 */
#include "export_fixture.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/text_import_service.h"
#include "support/await_task.h"

#include <QRegularExpression>
#include <vector>

namespace zelvora::test {
namespace {

using Svc = NotesExportService;

// A search for "<w:p>" with its closing bracket finds bare paragraph tags only, not "<w:pPr>" or
// "<w:pgSz".
int occurrences(const QString& text, const QString& what) {
    return int(text.count(what));
}

// The parts of a DOCX in archive order, and the checks outside tools make of it.
class DocxFile : public ExportTest {
  protected:
    QStringList entryNames(const QByteArray& docx) {
        const QString file = path(QStringLiteral("check.docx"));
        EXPECT_TRUE(writeFileBytes(file, docx));
        return zipFileEntryNames(file);
    }
    QString part(const QByteArray& docx, const QString& name) {
        const QString file = path(QStringLiteral("part.docx"));
        EXPECT_TRUE(writeFileBytes(file, docx));
        for (const ZipFileEntry& e : readZipFileEntries(file))
            if (e.name == name) return QString::fromUtf8(e.bytes);
        // The test goes on with an empty text. A check that something is absent would then pass,
        // but the failure is already on record.
        ADD_FAILURE() << "no part " << name.toStdString();
        return {};
    }
    // unzip -t on the package, xmllint --noout on each of its parts.
    void expectToolsAccept(const QByteArray& docx) {
        const QString file = path(QStringLiteral("tools.docx"));
        ASSERT_TRUE(writeFileBytes(file, docx));
        const ToolRun test = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
        EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
        const QString out = path(QStringLiteral("unzipped"));
        // A second call in the same test would otherwise unpack over the parts of the first.
        QDir(out).removeRecursively();
        ASSERT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), file, QStringLiteral("-d"), out}).exitCode, 0);
        // Each entry is taken for XML, the .rels files included. That fits the packages checked
        // here; one with a picture inside would fail the lint.
        for (const QString& name : zipFileEntryNames(file)) {
            const ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QDir(out).filePath(name)});
            EXPECT_EQ(lint.exitCode, 0) << name.toStdString() << ": " << lint.err.toStdString();
        }
    }
};

TEST(NotesDocxParagraph, RunsBreaksTabsAndMarks) {
    struct Case {
        QString text;
        bool bold;
        double line;
        std::optional<double> size;
        QString xml;
    };
    // The font is named for Latin and for East Asian text, since Word picks the font by script and
    // Hangul goes by the eastAsia name.
    const QString fonts = QStringLiteral("<w:rFonts w:ascii=\"Malgun Gothic\" w:eastAsia=\"Malgun Gothic\" w:hAnsi=\"Malgun Gothic\"/>");
    // Line spacing is written in 240ths of a line, so 1.5 gives 360, and 1.0 writes no element.
    // Sizes are in half points: 10 gives 20 and 10.5 gives 21. "\r\n" and a lone "\r" each make
    // one break, and each line after the first is a run of its own that opens with the break. A
    // form feed is dropped, a leading tab leaves no empty text element before it, and an empty
    // text still gets a run.
    const std::vector<Case> cases = {
        {QString(), false, 1.0, std::nullopt,
         "<w:p><w:pPr><w:rPr></w:rPr></w:pPr><w:r><w:rPr>" + fonts + "</w:rPr></w:r></w:p>"},
        {QStringLiteral("a\tb"), true, 1.5, 10.0,
         "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:rPr><w:b/><w:sz w:val=\"20\"/></w:rPr></w:pPr>"
         "<w:r><w:rPr><w:b/><w:sz w:val=\"20\"/>" + fonts + "</w:rPr><w:t xml:space=\"preserve\">a</w:t><w:tab/>"
         "<w:t xml:space=\"preserve\">b</w:t></w:r></w:p>"},
        {QStringLiteral("x\r\ny\rz"), false, 1.0, 10.5,
         "<w:p><w:pPr><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:pPr>"
         "<w:r><w:rPr><w:sz w:val=\"21\"/>" + fonts + "</w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"21\"/>" + fonts + "</w:rPr><w:br/><w:t xml:space=\"preserve\">y</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"21\"/>" + fonts + "</w:rPr><w:br/><w:t xml:space=\"preserve\">z</w:t></w:r></w:p>"},
        {QStringLiteral("\t<&>\"'\f"), false, 1.0, std::nullopt,
         "<w:p><w:pPr><w:rPr></w:rPr></w:pPr><w:r><w:rPr>" + fonts + "</w:rPr><w:tab/>"
         "<w:t xml:space=\"preserve\">&lt;&amp;&gt;&quot;&apos;</w:t></w:r></w:p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Svc::_paragraph(c.text, c.bold, c.line, c.size), c.xml) << c.text.toStdString();
}

TEST_F(DocxFile, NotesPackageInItsOrderWithTitleNotesAndSection) {
    const QList<NoteExportEntry> entries = {{QStringLiteral("Head <1>"), QStringLiteral("body\twith tab\fand feed")},
                                            {QString(), QStringLiteral("\uD55C\uAD6D\uC5B4")}};
    const QByteArray docx = Svc::_buildDocx(QStringLiteral("Title & more"), entries, NoteExportLayout{});
    // The first note has markup characters, a tab and a form feed; the second has no heading.
    EXPECT_EQ(entryNames(docx),
              (QStringList{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
    const QString types = part(docx, QStringLiteral("[Content_Types].xml"));
    // The picture types are declared although this package holds no picture.
    for (const char* ext : {"rels", "xml", "png", "jpg", "jpeg"})
        EXPECT_TRUE(types.contains(QStringLiteral("Extension=\"%1\"").arg(QLatin1String(ext)))) << ext;
    EXPECT_TRUE(types.contains(QStringLiteral("PartName=\"/word/document.xml\"")));
    const QString doc = part(docx, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(doc.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("xmlns:wp=")));
    // Title, then per note heading, body and a blank paragraph.
    EXPECT_EQ(occurrences(doc, QStringLiteral("<w:p>")), 1 + 3 * 2);
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:sz w:val=\"28\"/>")));   // the title at 14 pt
    EXPECT_TRUE(doc.contains(QStringLiteral("Title &amp; more")));
    // The tab splits the text in two, and the dropped form feed leaves "tab" and "and" joined.
    EXPECT_TRUE(doc.contains(QStringLiteral("body</w:t><w:tab/><w:t xml:space=\"preserve\">with taband feed</w:t>")));
    // XML 1.0 doesn't allow this character, not even escaped, so one left in would make the part
    // unreadable.
    EXPECT_FALSE(doc.contains(QChar(0x0C)));
    // These are twentieths of a point, 1440 to the inch: 11906 by 16838 is A4 and the margins are
    // one inch.
    EXPECT_TRUE(doc.endsWith(QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                            "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/>"
                                            "</w:sectPr></w:body></w:document>")));
    expectToolsAccept(docx);
}

TEST_F(DocxFile, PaperOrientationColumnsAndSpacing) {
    struct Case {
        NoteExportPaper paper;
        NoteExportOrientation orientation;
        int columns;
        QString pageSize;
        bool cols;
    };
    // Letter is 8.5 by 11 inches, and times 1440 that is 12240 by 15840. Landscape swaps the two
    // numbers and adds the orient attribute.
    const std::vector<Case> cases = {
        {NoteExportPaper::a4, NoteExportOrientation::landscape, 1, "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>", false},
        {NoteExportPaper::letter, NoteExportOrientation::portrait, 2, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>", true},
        {NoteExportPaper::letter, NoteExportOrientation::landscape, 3, "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>", true},
    };
    for (const Case& c : cases) {
        NoteExportLayout layout;
        layout.paper = c.paper;
        layout.orientation = c.orientation;
        layout.columns = c.columns;
        layout.lineSpacing = 1.5;
        layout.marginMm = 20;
        const QString doc = part(Svc::_buildDocx(QStringLiteral("T"), {{QStringLiteral("h"), QStringLiteral("b")}}, layout),
                                 QStringLiteral("word/document.xml"));
        EXPECT_TRUE(doc.contains(c.pageSize)) << c.pageSize.toStdString();
        // The last case asks for three columns and must still get two.
        EXPECT_EQ(doc.contains(QStringLiteral("<w:cols w:num=\"2\" w:space=\"708\"/>")), c.cols);
        // 20 mm / 25.4 * 1440 = 1133.9, rounded to 1134.
        EXPECT_TRUE(doc.contains(QStringLiteral("<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\"/>")));
        // Heading and body carry the spacing; the title and the blank paragraph do not.
        EXPECT_EQ(occurrences(doc, QStringLiteral("<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>")), 2);
        // The title, then heading, body and blank paragraph of the one note.
        EXPECT_EQ(occurrences(doc, QStringLiteral("<w:p>")), 4);
    }
}

TEST_F(DocxFile, OurDocxReaderReadsTheExportBack) {
    const QList<NoteExportEntry> entries = {{QStringLiteral("\uC81C\uBAA9 One"), QStringLiteral("First line\nSecond line")},
                                            {QStringLiteral("Two"), QStringLiteral("A & B < C")}};
    const QString file = path(QStringLiteral("back.docx"));
    ASSERT_TRUE(writeFileBytes(file, Svc::_buildDocx(QStringLiteral("Notes"), entries, NoteExportLayout{})));
    const QString text = TextImportService::instance().extractDocxText(file);
    // Runs of spaces and line breaks become one space, so the test doesn't depend on how the
    // reader parts the paragraphs. The "&" and "<" must come back as typed, with the escaping
    // undone.
    const QString flat = text.simplified();
    EXPECT_EQ(flat, QStringLiteral("Notes \uC81C\uBAA9 One First line Second line Two A & B < C")) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("First line")), text.indexOf(QStringLiteral("Second line")));
}

TEST_F(DocxFile, CompareTableGridWidthsAndBorders) {
    struct Case {
        bool labelColumn;
        bool third;
        QStringList grid;
        QString textWidth;
    };
    // The table is 8900 wide and the label column takes 700 of it; the text columns share the
    // rest, cut to whole numbers. With label and third text (8900 - 700) / 3 gives 2733, without
    // the label 8900 / 3 gives 2966, and two text columns get 4100 or 4450. The grid may thus add
    // up to a little less than 8900, as in 700 + 3 * 2733 = 8899.
    const std::vector<Case> cases = {
        {true, true, {"700", "2733", "2733", "2733"}, "2733"},
        {false, true, {"2966", "2966", "2966"}, "2966"},
        {true, false, {"700", "4100", "4100"}, "4100"},
        {false, false, {"4450", "4450"}, "4450"},
    };
    // The row has a third text in all cases; whether it is printed depends on the third heading
    // alone, which is what the search for ">3rd<" shows.
    const QList<CompareExportRow> rows = {{QStringLiteral("\u00A71"), QStringLiteral("src"), QStringLiteral("tgt"), QStringLiteral("3rd")}};
    for (const Case& c : cases) {
        NoteExportLayout layout;
        layout.labelColumn = c.labelColumn;
        const QString doc = part(Svc::_buildDocxCompare(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("G"), rows, layout,
                                                        c.third ? std::optional<QString>(QStringLiteral("K")) : std::nullopt),
                                 QStringLiteral("word/document.xml"));
        QStringList grid;
        static const QRegularExpression col(QStringLiteral("<w:gridCol w:w=\"(\\d+)\"/>"));
        for (auto it = col.globalMatch(doc); it.hasNext();) grid << it.next().captured(1);
        EXPECT_EQ(grid, c.grid);
        EXPECT_TRUE(doc.contains(QStringLiteral("<w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(c.textWidth)));
        EXPECT_EQ(doc.contains(QStringLiteral("<w:tcW w:w=\"700\" w:type=\"dxa\"/>")), c.labelColumn);
        EXPECT_EQ(doc.contains(QStringLiteral(">3rd<")), c.third);
        EXPECT_TRUE(doc.contains(QStringLiteral("<w:tblW w:w=\"8900\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>")));
        EXPECT_FALSE(doc.contains(QStringLiteral("w:cols")));
        EXPECT_FALSE(doc.contains(QStringLiteral("xmlns:wp")));
    }

    // Each text runs from the opening to the closing tag, so a side too many or too few breaks the
    // match. The width 4 is in eighths of a point, that is half a point. Without borders the
    // element is left out altogether.
    const std::vector<std::pair<NoteExportBorder, QString>> borders = {
        {NoteExportBorder::all, "<w:tcBorders><w:top w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/><w:bottom w:val=\"single\" "
                                "w:sz=\"4\" w:color=\"CCCCCC\"/><w:left w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/>"
                                "<w:right w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/></w:tcBorders>"},
        {NoteExportBorder::rowsOnly, "<w:tcBorders><w:top w:val=\"single\" w:sz=\"4\" w:color=\"D2D2D2\"/><w:bottom w:val=\"single\" "
                                     "w:sz=\"4\" w:color=\"D2D2D2\"/></w:tcBorders>"},
        {NoteExportBorder::none, QString()},
    };
    for (const auto& [border, xml] : borders) {
        NoteExportLayout layout;
        layout.border = border;
        const QString doc = part(Svc::_buildDocxCompare(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("G"), rows, layout,
                                                        std::nullopt),
                                 QStringLiteral("word/document.xml"));
        // Three cells in each of the two rows.
        if (xml.isEmpty()) EXPECT_FALSE(doc.contains(QStringLiteral("w:tcBorders")));
        else EXPECT_EQ(occurrences(doc, xml), 6);
    }
}

TEST_F(DocxFile, CompareZebraRowsLabelsAndFooter) {
    QList<CompareExportRow> rows;
    // Four rows, the third without a label, to see that its label cell stays in place.
    for (int i = 1; i <= 4; ++i)
        rows.append({i == 3 ? QString() : QStringLiteral("\u00A7%1").arg(i), QStringLiteral("s%1").arg(i), QStringLiteral("t%1").arg(i), {}});
    NoteExportLayout layout;
    layout.zebra = true;
    layout.pageNumbers = true;
    const QByteArray docx = Svc::_buildDocxCompare(QStringLiteral("Compare"), QStringLiteral("Source"), QStringLiteral("Target"), rows,
                                                   layout, std::nullopt);
    // Page numbers add two parts to the basic three: the footer and the relationships that tie it
    // to the document.
    EXPECT_EQ(entryNames(docx), (QStringList{"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/footer1.xml",
                                            "word/_rels/document.xml.rels"}));
    const QString doc = part(docx, QStringLiteral("word/document.xml"));
    const QStringList trs = doc.split(QStringLiteral("<w:tr>"));
    // The piece before the first row tag comes first, then the header row and the four data rows:
    // 1 + 5. Data row n is therefore at index n + 1.
    ASSERT_EQ(trs.size(), 1 + 5);
    const QString shade = QStringLiteral("<w:shd w:val=\"clear\" w:fill=\"F6F8FB\"/>");
    EXPECT_FALSE(trs.at(1).contains(shade)); // header
    EXPECT_FALSE(trs.at(2).contains(shade));
    // Data rows 2 and 4 are shaded, at index 3 and 5, in each of their three cells. The header
    // isn't counted in the alternation.
    EXPECT_EQ(occurrences(trs.at(3), shade), 3);
    EXPECT_FALSE(trs.at(4).contains(shade));
    EXPECT_EQ(occurrences(trs.at(5), shade), 3);
    // The empty label is an empty bold cell.
    EXPECT_TRUE(trs.at(4).contains(QStringLiteral("<w:tcW w:w=\"700\" w:type=\"dxa\"/>")));
    // The schema wants the footer reference ahead of the page size.
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF1\"/><w:pgSz")));
    // The footer is tied in by three things: the reference in the section, a content type for the
    // part and a relationship to its file. The checks here and below look for the other two.
    EXPECT_TRUE(part(docx, QStringLiteral("[Content_Types].xml")).contains(QStringLiteral("PartName=\"/word/footer1.xml\"")));
    EXPECT_FALSE(part(docx, QStringLiteral("[Content_Types].xml")).contains(QStringLiteral("Extension=\"png\"")));
    const QString footer = part(docx, QStringLiteral("word/footer1.xml"));
    EXPECT_TRUE(footer.contains(QStringLiteral("<w:jc w:val=\"center\"/>")));
    // PAGE is a field instruction; the word processor puts in the number when it lays out the
    // page.
    EXPECT_TRUE(footer.contains(QStringLiteral("<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>")));
    EXPECT_TRUE(part(docx, QStringLiteral("word/_rels/document.xml.rels")).contains(QStringLiteral("Target=\"footer1.xml\"")));
    expectToolsAccept(docx);

    const QString file = path(QStringLiteral("cmp.docx"));
    ASSERT_TRUE(writeFileBytes(file, docx));
    const QString text = TextImportService::instance().extractDocxText(file).simplified();
    // Only the presence of the pieces is checked, from the first and the last row, so the order in
    // which the reader gives the cells is left open.
    for (const char* piece : {"Compare", "Source", "Target", "s1", "t1", "s4", "t4"})
        EXPECT_TRUE(text.contains(QLatin1String(piece))) << piece << " in " << text.toStdString();
}

} // namespace
} // namespace zelvora::test
