/*
 * Pins the exact text that the office readers take from Word, slide, spreadsheet, Hangul, iWork
 * and EPUB files, mostly built on the spot from a few entries each. The tests either go through
 * the service's extractors with a file on disk or call the static helpers beneath them with a
 * string or a list of entries. Three things recur: which parts are read, in what order they are
 * joined, and what is left out without an error. Parts are joined by a blank line, and the text is
 * normalised, so tabs and runs of spaces in the input come out as single spaces.
 */
#include "import/office/office_fixture.h"

#include "services/library/file_format.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace zelvora::test {
namespace {

using OfficeExtract = OfficeFiles;

// The body goes in unescaped. The prefix w is bound to a made-up namespace, so any reader that
// gives text from this goes by local names and not by Word's own namespace address.
QByteArray wordDocument(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="urn:w"><w:body>)" + body + "</w:body></w:document>";
}

// Little-endian UTF-16 bytes of a text.
QByteArray utf16le(const QString& text) {
    // Low byte first: U+BD84 becomes 84 BD. A character beyond U+FFFF is two QChars and so four
    // bytes. No byte order mark and no terminator is added; callers append their own zero bytes.
    QByteArray out;
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Pads with a control byte to an even length, so 16-bit units start where the text does.
QByteArray padEven(QByteArray bytes) {
    // The padding byte is no readable character, so it also ends a run that reaches the end of the
    // 8-bit part. Whatever a caller puts in front of the result must be of even length too.
    if (bytes.size() % 2) bytes.append('\x01');
    return bytes;
}

TEST_F(OfficeExtract, WordParagraphsKeepTabsBreaksAndNestedTextBoxes) {
    struct Case {
        const char* name;
        QByteArray xml;
        QString expected;
    };
    // The tab stop inside w:tabs gives nothing, while the w:tab in the run becomes a space, and
    // the empty paragraph adds no extra blank line. The text box case reads "Inner" twice on
    // purpose: once where it stands in the outer paragraph and once as a paragraph of its own.
    // "Se" and "en" join to "Seen" because text of the same w:t goes on after a foreign child,
    // whose own text is skipped.
    const Case cases[] = {
        {"tabs and breaks; tab stops and empty paragraphs leave nothing",
         wordDocument(R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>One</w:t>)"
                      R"(<w:tab/><w:t>two</w:t><w:br/><w:t>three</w:t></w:r></w:p><w:p/>)"
                      R"(<w:p><w:r><w:t xml:space="preserve">  Four  </w:t></w:r></w:p>)"),
         QStringLiteral("One two\nthree\n\nFour")},
        {"a text box paragraph is read inside its paragraph and again on its own",
         wordDocument(R"(<w:p><w:r><w:t>Outer</w:t><w:pict><w:txbxContent><w:p><w:r><w:t>Inner</w:t></w:r></w:p>)"
                      R"(</w:txbxContent></w:pict><w:t xml:space="preserve"> end</w:t></w:r></w:p>)"),
         QStringLiteral("OuterInner end\n\nInner")},
        {"only text directly inside t counts",
         wordDocument(R"(<w:p><w:r><w:instrText>PAGE</w:instrText><w:t>Se<w:x>hidden</w:x>en</w:t></w:r></w:p>)"),
         QStringLiteral("Seen")},
        {"references decode; any prefix or none",
         R"(<doc><p><t>&lt;tag&gt; &#x48;&#105;</t></p><x:p xmlns:x="urn:x"><x:t>Pref&amp;ixed</x:t><x:cr/><x:t>next</x:t></x:p></doc>)",
         QStringLiteral("<tag> Hi\n\nPref&ixed\nnext")},
        {"a paragraph of a byte-order mark is empty",
         wordDocument("<w:p><w:r><w:t>\uFEFF</w:t></w:r></w:p><w:p><w:r><w:t>Only</w:t></w:r></w:p>"),
         QStringLiteral("Only")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(c.xml)), c.expected) << c.name;
    // A part that is no XML has no text to take, and its markup never reaches a book.
    expectStateError([] { TextImportService::_extractWordprocessingXmlText(QStringLiteral("<w:document><w:p><w:t>Broken"
                                                                                          " &amp;\r\n\r\nhalf</w:t>")); },
                     "textImportKeptDamaged");
}

TEST_F(OfficeExtract, DocxGivesBodyThenFootnotesThenEndnotes) {
    EXPECT_EQ(svc().extractDocxText(fixture("footnote.docx")),
              QStringLiteral("The river ran east through the valley.\n\nIt was evening when the boats came home.\n\n"
                             "The valley is now a lake."));
    // Names as stored differ in case and separators; the order is the parts', not the archive's.
    const QString docx = writeZip(
        QStringLiteral("notes.docx"),
        {{QStringLiteral("word/media/../endnotes.xml"), wordDocument("<w:p><w:r><w:t>End note.</w:t></w:r></w:p>")},
         {QStringLiteral("Word/FootNotes.xml"), wordDocument("<w:p><w:r><w:t>Foot note.</w:t></w:r></w:p>")},
         {QStringLiteral("word//document.xml"), wordDocument("<w:p><w:r><w:t>Body caf\xc3\xa9 \xff.</w:t></w:r></w:p>")},
         {QStringLiteral("word/header1.xml"), wordDocument("<w:p><w:r><w:t>Header</w:t></w:r></w:p>")}});
    // "word/media/../endnotes.xml" and "word//document.xml" count as word/endnotes.xml and
    // word/document.xml, and the stray byte FF becomes U+FFFD. The header part is not read at all.
    EXPECT_EQ(svc().extractDocxText(docx), QStringLiteral("Body caf\u00e9 \uFFFD.\n\nFoot note.\n\nEnd note."));
    // A sound archive without a main document part gives an empty text, not an exception.
    EXPECT_EQ(svc().extractDocxText(writeZip(QStringLiteral("empty.docx"), {{QStringLiteral("other.xml"), "<a>x</a>"}})),
              QString());
}

TEST_F(OfficeExtract, SlidesComeInNameOrderAndOtherwiseTheArchiveSections) {
    // Names are ordered as text, not by number, so slide 10 comes right after slide 1 and before
    // slide 2. The list is spelled out in that order to fix it.
    QStringList expected;
    for (int n : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9})
        expected << QStringLiteral("Slide %1\nBody of slide number %1.").arg(n);
    EXPECT_EQ(svc().extractPptxText(fixture("slides.pptx")), expected.join(QStringLiteral("\n\n")));

    const QString noSlides =
        writeZip(QStringLiteral("odd.pptx"), {{QStringLiteral("ppt/slides/slideA.xml"), "<p>Not a slide name</p>"},
                                              {QStringLiteral("ppt/notesSlides/notesSlide1.xml"), "<p>Speaker note</p>"},
                                              {QStringLiteral("a.txt"), "Loose  text"}});
    // "slideA.xml" lacks the number of a slide name, so no slide is found and every readable part
    // is taken instead, by name: a.txt, then notesSlides, then slides.
    EXPECT_EQ(svc().extractPptxText(noSlides), QStringLiteral("Loose text\n\nSpeaker note\n\nNot a slide name"));
    const QString withSlide = writeZip(QStringLiteral("one.pptx"), {{QStringLiteral("PPT/Slides/Slide7.XML"), "<p>Seven</p>"},
                                                                     {QStringLiteral("a.txt"), "not read"}});
    // One real slide, matched whatever its capitals, is enough to switch that fallback off, so
    // a.txt stays out.
    EXPECT_EQ(svc().extractPptxText(withSlide), QStringLiteral("Seven"));
}

TEST_F(OfficeExtract, SpreadsheetsByTheirExtension) {
    // The entries are out of order on purpose: the shared strings must come first and then the
    // sheets by name, where sheet10 stands before sheet2. The relationships part and
    // docProps/app.xml are there to be left out.
    const OfficeEntries workbook = {
        {QStringLiteral("xl/worksheets/sheet2.xml"), "<worksheet><sheetData><row><c><v>20</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>Alpha</t></si><si><t>Beta words</t></si></sst>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         R"(<worksheet><sheetData><row><c r="A1"><v>1</v></c><c r="A2"><v>2.5</v></c><c r="A3"><v>3</v></c>)"
         R"(<c r="A4" t="s"><v>1</v></c></row></sheetData></worksheet>)"},
        {QStringLiteral("xl/worksheets/sheet10.xml"), "<worksheet><sheetData><row><c><v>10</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), "<Relationships><r>rel</r></Relationships>"},
        {QStringLiteral("docProps/app.xml"), "<Properties><Company>Acme</Company></Properties>"}};
    // Cell A4 has type "s" and value 1, an index into the shared strings, yet it comes out as the
    // bare "1" and not as "Beta words". The strings appear once, in their own block at the front.
    const QString sheets = QStringLiteral("Alpha\nBeta words\n\n1\n2.5\n3\n1\n\n10\n\n20");
    EXPECT_EQ(svc().extractSpreadsheetText(writeZip(QStringLiteral("book.xlsx"), workbook)), sheets);
    EXPECT_EQ(svc().extractSpreadsheetText(writeZip(QStringLiteral("book.XLSM"), workbook)), sheets);

    const QString bare = writeZip(QStringLiteral("bare.xlsx"), {{QStringLiteral("notes.txt"), "Loose  note"},
                                                                {QStringLiteral("docProps/app.xml"), "<P><C>Acme Ltd</C></P>"},
                                                                {QStringLiteral("pic.png"), "Acme png"}});
    // With no part under xl, the readable parts of the whole archive are used, now including
    // docProps/app.xml, which a proper workbook leaves out. The picture's bytes are not taken,
    // though they are plain letters.
    EXPECT_EQ(svc().extractSpreadsheetText(bare), QStringLiteral("Acme Ltd\n\nLoose note"));

    const QByteArray content = R"(<office:document-content xmlns:office="o" xmlns:text="t"><office:body>)"
                               R"(<text:p>Cell one</text:p><text:p>Cell two</text:p></office:body></office:document-content>)";
    // Each text node gets its own line, so two paragraphs are parted by one newline and not by the
    // blank line that a Word document gives.
    EXPECT_EQ(svc().extractSpreadsheetText(writeZip(QStringLiteral("calc.ods"), {{QStringLiteral("Content.XML"), content}})),
              QStringLiteral("Cell one\nCell two"));
    EXPECT_EQ(svc().extractSpreadsheetText(writeZip(QStringLiteral("none.ods"), {{QStringLiteral("styles.xml"), "<a>s</a>"}})),
              QString());

    EXPECT_EQ(svc().extractSpreadsheetText(write(QStringLiteral("t.tsv"), "name\tcount\r\nfigs\t12\n")),
              QStringLiteral("name count\nfigs 12"));
    // A lone E9 is Latin-1, not UTF-8, and the file is refused. Inside an XML part a bad byte
    // merely turns into U+FFFD.
    expectStateError([&] { svc().extractSpreadsheetText(write(QStringLiteral("bad.tsv"), "caf\xe9\t1")); }, "textImportNotUtf8");

    // Old binary workbooks give their readable runs: 8-bit text once (UTF-8 and Latin-1 agree),
    // 16-bit text, and nothing of a run under 12 characters.
    const QByteArray binary = padEven("\xD0\xCF\x11\xE0\x01\x02p q r s t u v w x y z\x01short run\x02") +
                              utf16le(QStringLiteral("분기별 매출 보고서 요약입니다 올해 전체")) + QByteArray(4, '\0');
    const QString runs = QStringLiteral("p q r s t u v w x y z\n\n분기별 매출 보고서 요약입니다 올해 전체");
    // Each wears its kind's signature: a compound file, a ZIP archive.
    const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The signatures are 8 and 4 bytes long, both even, so the 16-bit text behind them still
    // starts at an even offset. The 21 characters from p to z pass the limit, "short run" with its
    // 9 does not.
    EXPECT_EQ(svc().extractSpreadsheetText(write(QStringLiteral("old.xls"), compound + binary)), runs);
    EXPECT_EQ(svc().extractSpreadsheetText(write(QStringLiteral("old.xlsb"), "PK\x03\x04" + binary)), runs);
    // A file of the right kind without any long run gives an empty text and no error.
    EXPECT_EQ(svc().extractSpreadsheetText(write(QStringLiteral("tiny.xls"), compound + "\x01short\x02")), QString());
    // These bytes share only the first four of the compound file signature's eight, which is not
    // enough to pass as an XLS.
    expectWrongKind([&] { svc().extractSpreadsheetText(write(QStringLiteral("lying.xls"), binary)); }, "XLS");
}

TEST_F(OfficeExtract, HangulDocumentsTakeEveryXmlPartInArchiveOrder) {
    const QString hwpx = writeZip(
        QStringLiteral("doc.HWPX"),
        {{QStringLiteral("mimetype"), "application/hwp+zip"},
         {QStringLiteral("Contents/section0.xml"), "<sec><p><t>본문 첫 문단</t></p><p><t>Second line</t></p></sec>"},
         {QStringLiteral("Contents/header.xml"), "<head><title>Header words</title></head>"},
         {QStringLiteral("META-INF/container.xml"), "<container/>"},
         {QStringLiteral("Preview/PrvText.txt"), "Preview text is not read"}});
    // section0 comes before header because it is stored first; sorted by name they would change
    // places. The empty container part leaves no block behind, and the text preview is not read.
    EXPECT_EQ(svc().extractHwpText(hwpx), QStringLiteral("본문 첫 문단\nSecond line\n\nHeader words"));

    // The signature run is 17 characters: a result under 20 is dropped, the 16-bit body is kept.
    const QByteArray hwp = padEven(QByteArray("HWP Document File") + QByteArray(15, '\0')) +
                           utf16le(QStringLiteral("한글 문서의 본문 텍스트가 여기에 있습니다")) + QByteArray(2, '\0');
    EXPECT_EQ(svc().extractHwpText(write(QStringLiteral("doc.hwp"), hwp)), QStringLiteral("한글 문서의 본문 텍스트가 여기에 있습니다"));
}

TEST_F(OfficeExtract, IWorkArchivesGiveTheirSectionsAndOtherwiseReadableRuns) {
    const QString pages = writeZip(QStringLiteral("a.pages"), {{QStringLiteral("preview.html"), "<p>Preview words</p>"},
                                                               {QStringLiteral("Index/Document.iwa"), "\x01\x02binary"},
                                                               {QStringLiteral("Data/notes.md"), "# Heading"},
                                                               {QStringLiteral("Metadata/Properties.plist"), "<plist>p</plist>"}});
    // Sections follow their names, Data before preview. Markdown is taken as it stands, with its
    // hash sign, while the .iwa and .plist entries are left out.
    EXPECT_EQ(svc().extractIWorkText(pages), QStringLiteral("# Heading\n\nPreview words"));

    // Stored, so the text stands in the file's bytes.
    const QString binaryOnly = writeZip(QStringLiteral("b.key"), {{QStringLiteral("Index/Slide.iwa"),
                                                                    "\x01The keynote speaks of rivers\x01"}}, 0);
    // Only containment is checked, because the runs are taken from the whole file, where the ZIP
    // headers and the entry name stand beside the text.
    EXPECT_TRUE(svc().extractIWorkText(binaryOnly).contains(QStringLiteral("The keynote speaks of rivers")));

    // A damaged archive gives its readable runs; a file that is no archive at all is no iWork document.
    const QByteArray damaged = padEven("PK\x03\x04junk\x01\x02p q r s t u v w x y z\x02");
    EXPECT_EQ(svc().extractIWorkText(write(QStringLiteral("c.numbers"), damaged)), QStringLiteral("p q r s t u v w x y z"));
    // Dropping two bytes removes the "PK" and with it the archive signature. The readable run is
    // still there, but it no longer counts.
    expectWrongKind([&] { svc().extractIWorkText(write(QStringLiteral("d.numbers"), damaged.mid(2))); }, "NUMBERS");
}

TEST_F(OfficeExtract, PackageFoldersAreWalkedWithoutFollowingLinks) {
    // The linked targets lie outside the package and hold plain text, so they would show up as
    // extra blocks if a link were followed.
    const QString outside = write(QStringLiteral("outside/secret.txt"), "Secret words");
    write(QStringLiteral("outside/dir/inner.txt"), "Outside words");
    const QString pkg = path(QStringLiteral("Doc.pages"));
    write(QStringLiteral("Doc.pages/Index.xml"), "<doc><p>Folder words</p></doc>");
    write(QStringLiteral("Doc.pages/Data/readme.TXT"), "Plain  note");
    // Bytes that are not UTF-8 make this one file add nothing; the other files of the folder are
    // still read.
    write(QStringLiteral("Doc.pages/Data/bad.txt"), "\xff\xfe bad bytes");
    write(QStringLiteral("Doc.pages/preview.htm"), "<p>Html &amp; words</p>");
    write(QStringLiteral("Doc.pages/Data/image.jpg"), "jpg words");
    // These are asserted because without the links in place the rest of the test would pass and
    // prove nothing about them. One points to a file, the other to a folder.
    ASSERT_TRUE(QFile::link(outside, pkg + QStringLiteral("/Data/link.txt")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/dir")), pkg + QStringLiteral("/Linked")));

    // The blocks are sorted before the comparison, so the test does not depend on the order in
    // which the folder is walked.
    QStringList blocks = svc().extractIWorkText(pkg).split(QStringLiteral("\n\n"));
    blocks.sort();
    EXPECT_EQ(blocks, (QStringList{QStringLiteral("Folder words"), QStringLiteral("Html & words"), QStringLiteral("Plain note")}));
    // A missing folder is an error, not an empty text.
    EXPECT_ANY_THROW(svc()._extractTextFromDirectory(path(QStringLiteral("missing"))));
}

TEST_F(OfficeExtract, ArchiveSectionsGoByLowerCasedExtensionInNameOrder) {
    const QList<ZipFileEntry> archive = {
        {QStringLiteral("b.xml"), "<r>Bee</r>"},       {QStringLiteral("A.txt"), "Ay"},
        {QStringLiteral("a.html"), "<p>small a</p>"}, {QStringLiteral("c.bin"), "Binary"},
        {QStringLiteral("d.HTM"), "<b>Dee</b>"},       {QStringLiteral("e.md"), "Em"},
        {QStringLiteral("empty.txt"), "   "},          {QStringLiteral("xml"), "<r>no extension</r>"},
        {QStringLiteral("dir.xml/plain"), "no extension either"}};
    // A.txt comes before a.html, which it would not if case were ignored, since h sorts before t.
    // Case does not count for extensions, neither in the archive nor in the list asked for. The
    // blank empty.txt gives no section, and "dir.xml/plain" has no extension because the dot
    // stands in the folder's name.
    EXPECT_EQ(TextImportService::_extractArchiveTextSections(
                  archive, {QStringLiteral("XML"), QStringLiteral("txt"), QStringLiteral("html"), QStringLiteral("htm")}),
              (QStringList{QStringLiteral("Ay"), QStringLiteral("small a"), QStringLiteral("Bee"), QStringLiteral("Dee")}));
}

TEST_F(OfficeExtract, ArchiveNamesCompareAsNormalisedPaths) {
    const QList<ZipFileEntry> archive = {{QStringLiteral("word/document.xml"), "d"},
                                         {QStringLiteral("OEBPS/Text/ch1.xhtml"), "c"},
                                         {QStringLiteral("Word\\styles.xml"), "s"}};
    // A folder stepped out of by ".." need not exist, as "styles" does not here, but a ".." that
    // leads out of the archive finds nothing. A stored backslash is no separator:
    // "word/styles.xml" does not find "Word\styles.xml".
    const std::pair<const char*, int> cases[] = {
        {"WORD/Document.XML", 0},  {"./word//document.xml", 0}, {"/word/document.xml", 0},
        {"oebps/styles/../text/ch1.xhtml", 1}, {"OEBPS/Text/./ch1.xhtml", 1}, {"../word/document.xml", -1},
        {"word/document.xm", -1}, {"word/styles.xml", -1},     {"", -1}};
    for (const auto& [name, index] : cases) {
        const ZipFileEntry* found = TextImportService::_findArchiveFile(archive, QString::fromUtf8(name));
        // The pointer refers into the list's own storage, so the distance from its start is the
        // entry's index; a null pointer stands for no match and maps to -1.
        EXPECT_EQ(found ? int(found - archive.data()) : -1, index) << name;
    }
}

TEST_F(OfficeExtract, EpubPartsAreFoundByNormalisedPaths) {
    // The decoy is stored ahead of the real package and would give only "First file", so the
    // container's full-path must decide. The links are resolved from the package's folder:
    // "./text//One.xhtml" leads to OPS/Text/one.xhtml whatever the capitals. The spine, b before
    // a, sets the order, not the manifest.
    const QString epub = writeZip(
        QStringLiteral("b.epub"),
        {{QStringLiteral("META-INF/container.xml"), R"(<container><rootfiles><rootfile full-path="OPS//content.opf"/></rootfiles></container>)"},
         {QStringLiteral("AAA/decoy.opf"), R"(<package><manifest><item id="a" href="../OPS/Text/one.xhtml"/></manifest>)"
                                            R"(<spine><itemref idref="a"/></spine></package>)"},
         {QStringLiteral("OPS/content.opf"),
          R"(<package><manifest><item id="a" href="./text//One.xhtml"/><item id="b" href="../OPS/text/two.xhtml"/></manifest>)"
          R"(<spine><itemref idref="b"/><itemref idref="a"/></spine></package>)"},
         {QStringLiteral("OPS/Text/one.xhtml"), "<p>First file</p>"},
         {QStringLiteral("ops/text/TWO.xhtml"), "<p>Spine first</p>"}});
    EXPECT_EQ(svc().extractEpubText(epub), QStringLiteral("Spine first\n\nFirst file"));
}

TEST_F(OfficeExtract, TheXmlWalkerWritesTrimmedTextNodesOrNothing) {
    // Eight references on each level: lol1 stands for 24 characters and lol6 for 3 times 8 to the
    // sixth power, or 786,432.
    const QString laughs = QStringLiteral(
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
        R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;"><!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
        R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">]><lolz>&lol6;</lolz>)");
    // Each expansion stays under the limit, but a million of them would not.
    const QString repeated = QStringLiteral(R"(<!DOCTYPE a [<!ENTITY x "%1">]><a>%2</a>)")
                                 .arg(QString(4000, QLatin1Char('x')), QStringLiteral("&x;").repeated(1'000'000));
    // References stay within their text node and do not split it, whereas the CDATA section adds
    // nothing. An error anywhere empties the whole result: "<a>unclosed" does not even give the
    // word already read. A reference to an undeclared or an outside entity counts as such an error
    // here, unlike in the Word reader, which drops the reference and keeps the rest.
    const std::pair<const char*, QString> cases[] = {
        {"<a> one <b>two</b>  <c/> three </a>", QStringLiteral("one\ntwo\nthree")},
        {R"(<a x="attribute"><!-- comment --><?pi data?><![CDATA[cdata]]>text &amp; &#x48;&#105;</a>)", QStringLiteral("text & Hi")},
        {"<a>\u201Cquoted\u201D\t\ttabs</a>", QStringLiteral("\"quoted\" tabs")},
        {"<a><b>\uFEFF </b><c> x\uFEFF</c></a>", QStringLiteral("x")},
        {"<a>unclosed", QString()},
        {"", QString()},
        {"plain words", QString()},
        {R"(<!DOCTYPE a [<!ENTITY x SYSTEM "file:///etc/hostname">]><a>&x;</a>)", QString()},
        {"<a>&undeclared;</a>", QString()},
    };
    for (const auto& [xml, expected] : cases)
        EXPECT_EQ(TextImportService::_extractGenericXmlText(QString::fromUtf8(xml)), expected) << xml;
    EXPECT_EQ(TextImportService::_extractGenericXmlText(laughs), QString());
    // Here one short entity is used a million times: 4,000 characters each time would come to 4
    // billion.
    EXPECT_EQ(TextImportService::_extractGenericXmlText(repeated), QString());
    // Word's own reader skips the declarations too: no paragraph, no text, never the expansion.
    const QString docx = writeZip(QStringLiteral("lol.docx"), {{QStringLiteral("word/document.xml"), laughs.toUtf8()}});
    EXPECT_EQ(svc().extractDocxText(docx), QString());
}

TEST_F(OfficeExtract, ReadableRunsAreTwelveCharactersOrMore) {
    // Twelve characters pass and eleven do not, counted after trimming: the second case is 17 long
    // but only 11 without its outer spaces. The emoji ends a run, so "abcdefgh" is lost with its 8
    // and the 12 after it stay. Newlines, tabs and the ellipsis do not end one. Hiragana does not
    // count as readable, so 16 of them give nothing. Literals are split after \x01 because the
    // escape would otherwise take in the letters that follow.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("short\x01" "abcdefghijkl\x01" "abcdefghijk"), QStringLiteral("abcdefghijkl")},
        {QStringLiteral("   abcdefghijk   \x01"), QString()},
        {QStringLiteral("한국어로 된 긴 문장입니다\x01漢字漢字漢字漢字漢字漢字\u00AB"), QStringLiteral("한국어로 된 긴 문장입니다\n漢字漢字漢字漢字漢字漢字")},
        {QStringLiteral("abcdefgh\U0001F600ijklmnopqrst"), QStringLiteral("ijklmnopqrst")},
        {QStringLiteral("line one is here\nline two\tx\u2026"), QStringLiteral("line one is here\nline two\tx\u2026")},
        {QStringLiteral("ひらがなひらがなひらがなひらがな"), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(TextImportService::_extractReadableRuns(in), expected) << in.toStdString();
}

TEST_F(OfficeExtract, EveryOfficeFormatIsDispatched) {
    const QString hwpx = writeZip(QStringLiteral("d.hwpx"), {{QStringLiteral("Contents/section0.xml"), "<p>Hangul body</p>"}});
    const QString xlsx = writeZip(QStringLiteral("d.xlsx"), {{QStringLiteral("xl/sharedStrings.xml"), "<t>Cells</t>"}});
    const QString pages = writeZip(QStringLiteral("d.pages"), {{QStringLiteral("index.xml"), "<p>Pages body</p>"}});
    const QString keynote = writeZip(QStringLiteral("d.keynote"), {{QStringLiteral("index.xml"), "<p>Keynote body</p>"}});
    const QString numbers = writeZip(QStringLiteral("d.numbers"), {{QStringLiteral("index.xml"), "<p>Numbers body</p>"}});
    const QString rtf = write(QStringLiteral("d.rtf"), "{\\rtf1 Rich {\\b body}\\par}");
    const std::pair<QString, QString> cases[] = {
        {fixture("footnote.docx"), QStringLiteral("The river ran east through the valley.")},
        {fixture("slides.pptx"), QStringLiteral("Slide 1\nBody of slide number 1.")},
        {hwpx, QStringLiteral("Hangul body")}, {xlsx, QStringLiteral("Cells")}, {pages, QStringLiteral("Pages body")},
        {keynote, QStringLiteral("Keynote body")}, {numbers, QStringLiteral("Numbers body")}, {rtf, QStringLiteral("Rich body")},
    };
    // Only the start is compared, since the two fixture documents go on after it. The format comes
    // from detectFormat on the same path, so each case covers detection and dispatch together.
    for (const auto& [file, start] : cases)
        EXPECT_TRUE(svc().extractTextByFormat(file, detectFormat(file)).startsWith(start)) << file.toStdString();
}

} // namespace
} // namespace zelvora::test
