/*
 * Checks the text shown as a preview of Word, PowerPoint and Excel packages and of plain text
 * files. Small XML parts are built in memory, zipped by the OfficeFiles base into a temporary
 * folder, and read back either by path through officePreviewFileText or as bytes through
 * officePreviewText. Failures are expected as StateError with a localised message, compared whole
 * or up to its first placeholder. The last test covers the calls that return a future, where a
 * failure is carried in the result instead of being thrown.
 */
#include "services/import/office_preview_text.h"

#include "../office/office_fixture.h"
#include "support/held_pool.h"

#include <QProcess>
#include <QStandardPaths>

using namespace zelvora;
using zelvora::test::OfficeEntries;

namespace {

// Wraps the body in a document part that declares the w prefix. Elements in the body need that
// prefix to count: the cases below expect nothing from x:p or from a bare p.
QByteArray wordDoc(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
           body + "</w:body></w:document>";
}

// Puts the paragraphs in the text body of a single shape. The namespace names are just "p" and
// "a", so the expected texts do not depend on the real PresentationML ones.
QByteArray slide(const char* paragraphs) {
    return QByteArray("<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:txBody>") + paragraphs +
           "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Cells are given without a reference attribute, so a value's column follows from its place in the
// row.
QByteArray sheet(const char* rows) {
    return QByteArray("<worksheet xmlns=\"s\"><sheetData>") + rows + "</sheetData></worksheet>";
}

// Makes the strings s0 to s(count - 1), so that a cell's index can be read off its text: with a
// count of 5, index 1 gives "s1" and index 7 is out of range.
QByteArray sharedStrings(int count) {
    QByteArray s = "<sst>";
    for (int i = 0; i < count; ++i) s += "<si><t>s" + QByteArray::number(i) + "</t></si>";
    return s + "</sst>";
}

// One package and its full expected text, trailing line ends included. The entries are written to
// the archive in the order given, which the sorting and duplicate cases rely on.
struct PreviewTextCase {
    const char* name;
    OfficePreviewKind kind;
    OfficeEntries entries;
    QString expected;
};

class OfficePreviewText : public zelvora::test::OfficeFiles {
  protected:
    // The cases share the one name case.zip, so each has to be read before the next is written.
    // The extension tells nothing about the content; the kind is passed separately.
    QString textOf(OfficePreviewKind kind, const OfficeEntries& entries) {
        return officePreviewFileText(kind, writeZip(QStringLiteral("case.zip"), entries));
    }
    // The localised message of `key` up to its first placeholder.
    static QString messageStart(const char* key) {
        // Placeholders are filled with values when the error is made, so just the fixed words
        // before the first brace can be compared with what the user sees.
        const QString text = tr(key);
        const qsizetype brace = text.indexOf(QLatin1Char('{'));
        return brace < 0 ? text : text.left(brace);
    }
};

// Word paragraphs each end in one line end. Slides get a numbered heading and sheets a numbered
// heading with a Markdown table, both ordered by the number in the entry name and not by archive
// position.
TEST_F(OfficePreviewText, BuildsTheTextOfEachKindByItsOwnRules) {
    // This follows each slide, the last one too, so a single slide still ends with it. The two
    // spaces that end a slide's lines are Markdown's hard line break.
    const QString slideRule = QStringLiteral("\n\n---\n\n");
    // Two cases worked through: in the nested paragraph the outer one collects A, B and C in
    // document order and gives "ABC", then the inner one gives "B" again on its own line. In the
    // sheet with blank rows the three blank cells and the empty row write nothing, so h1 and h2
    // become the header and set two separator columns; the later row stays one cell wide, and its
    // "|" turns into "/" so that it cannot split the cell.
    const PreviewTextCase cases[] = {
        {"runs of one paragraph join", OfficePreviewKind::docx,
         {{"word/document.xml", wordDoc("<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>")}},
         "Hello\n"},
        {"an empty paragraph is an empty line, tabs and breaks add nothing", OfficePreviewKind::docx,
         {{"word/document.xml",
           wordDoc("<w:p><w:r><w:t>a</w:t><w:tab/><w:br/><w:t>b</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>c</w:t></w:r></w:p>")}},
         "ab\n\nc\n"},
        {"a nested paragraph counts twice, outer line first", OfficePreviewKind::docx,
         {{"word/document.xml",
           wordDoc("<w:p><w:r><w:t>A</w:t></w:r><w:p><w:r><w:t>B</w:t></w:r></w:p><w:r><w:t>C</w:t></w:r></w:p>")}},
         "ABC\nB\n"},
        {"entities and CDATA are text, other prefixes are not paragraphs", OfficePreviewKind::docx,
         {{"word/document.xml",
           wordDoc("<w:p><w:r><w:t>a&amp;b<![CDATA[<c>]]></w:t></w:r></w:p><x:p xmlns:x=\"x\"><x:t>no</x:t></x:p>"
                   "<p><t>no</t></p>")}},
         "a&b<c>\n"},
        {"the document part is found by its exact name only", OfficePreviewKind::docx,
         {{"Word/document.xml", wordDoc("<w:p><w:r><w:t>x</w:t></w:r></w:p>")}},
         ""},
        {"slides sort as numbers whatever their order in the archive", OfficePreviewKind::pptx,
         {{"ppt/slides/slide10.xml", slide("<a:p><a:r><a:t>Ten</a:t></a:r></a:p>")},
          {"ppt/slides/slide2.xml", slide("<a:p><a:r><a:t>Two</a:t></a:r></a:p>")},
          {"ppt/slides/slide1.xml", slide("<a:p><a:r><a:t>One</a:t></a:r></a:p>")}},
         "### Slide 1\n\nOne  \n" + slideRule + "### Slide 2\n\nTwo  \n" + slideRule + "### Slide 10\n\nTen  \n" +
             slideRule},
        {"blank paragraphs drop, others are trimmed, an empty slide keeps its heading", OfficePreviewKind::pptx,
         {{"ppt/slides/slide1.xml",
           slide("<a:p><a:r><a:t>   </a:t></a:r></a:p><a:p><a:r><a:t>  lead</a:t></a:r><a:r><a:t>ing </a:t></a:r></a:p>")},
          {"ppt/slides/slide2.xml", slide("")}},
         "### Slide 1\n\nleading  \n" + slideRule + "### Slide 2\n\n" + slideRule},
        {"slide1 and slide01 are one slide, the later entry wins", OfficePreviewKind::pptx,
         {{"ppt/slides/slide1.xml", slide("<a:p><a:r><a:t>first</a:t></a:r></a:p>")},
          {"ppt/slides/slide01.xml", slide("<a:p><a:r><a:t>later</a:t></a:r></a:p>")}},
         "### Slide 1\n\nlater  \n" + slideRule},
        {"notes, layouts, odd names and numbers past an integer are not slides", OfficePreviewKind::pptx,
         {{"ppt/notesSlides/notesSlide1.xml", slide("<a:p><a:r><a:t>note</a:t></a:r></a:p>")},
          {"ppt/slideLayouts/slideLayout1.xml", slide("<a:p><a:r><a:t>layout</a:t></a:r></a:p>")},
          {"ppt/slides/Slide3.xml", slide("<a:p><a:r><a:t>case</a:t></a:r></a:p>")},
          {"ppt/slides/slide4.xml.rels", slide("<a:p><a:r><a:t>rels</a:t></a:r></a:p>")},
          {"ppt/slides/slide-5.xml", slide("<a:p><a:r><a:t>sign</a:t></a:r></a:p>")},
          {"ppt/slides/slide99999999999999999999.xml", slide("<a:p><a:r><a:t>huge</a:t></a:r></a:p>")},
          {"ppt/slides/slide7.xml", slide("<a:p><a:r><a:t>seven</a:t></a:r></a:p>")}},
         "### Slide 7\n\nseven  \n" + slideRule},
        {"a package without slides gives no text", OfficePreviewKind::pptx, {{"ppt/presentation.xml", "<p/>"}}, ""},
        {"a package without sheets gives no text", OfficePreviewKind::xlsx,
         {{"xl/sharedStrings.xml", sharedStrings(2)}, {"xl/worksheets/Sheet1.xml", sheet("<row><c><v>1</v></c></row>")}},
         ""},
        {"shared strings out of range or not numbers show empty", OfficePreviewKind::xlsx,
         {{"xl/sharedStrings.xml", sharedStrings(5)},
          {"xl/worksheets/sheet1.xml",
           sheet("<row><c t=\"s\"><v>1</v></c><c t=\"s\"><v>7</v></c><c t=\"s\"><v>x</v></c><c><v>3</v></c></row>")}},
         "### Sheet 1\n\n| s1 |  |  | 3 |\n| --- | --- | --- | --- |\n\n\n"},
        {"an inline string without v, an empty v over t", OfficePreviewKind::xlsx,
         {{"xl/worksheets/sheet1.xml",
           sheet("<row><c t=\"inlineStr\"><is><t>in</t><r><t>line</t></r></is></c><c><v></v><is><t>hidden</t></is></c>"
                 "</row>")}},
         "### Sheet 1\n\n| inline |  |\n| --- | --- |\n\n\n"},
        {"blank rows are skipped and the separator follows the first written row", OfficePreviewKind::xlsx,
         {{"xl/worksheets/sheet1.xml",
           sheet("<row><c><v> </v></c><c><v></v></c><c/></row><row/><row><c><v>h1</v></c><c><v>h2</v></c></row>"
                 "<row><c><v>a|b</v></c></row>")}},
         "### Sheet 1\n\n| h1 | h2 |\n| --- | --- |\n| a/b |\n\n\n"},
        {"rich and phonetic runs join into one shared string", OfficePreviewKind::xlsx,
         {{"xl/sharedStrings.xml", "<sst><si><r><t>Ri</t></r><r><t>ch</t></r><rPh><t>ph</t></rPh></si></sst>"},
          {"xl/worksheets/sheet1.xml", sheet("<row><c t=\"s\"><v>0</v></c></row>")}},
         "### Sheet 1\n\n| Richph |\n| --- |\n\n\n"},
        {"sheet2 stored before sheet1 comes second", OfficePreviewKind::xlsx,
         {{"xl/worksheets/sheet2.xml", sheet("<row><c><v>two</v></c></row>")},
          {"xl/worksheets/sheet1.xml", sheet("<row><c><v>one</v></c></row>")}},
         "### Sheet 1\n\n| one |\n| --- |\n\n\n### Sheet 2\n\n| two |\n| --- |\n\n\n"},
        {"shared cells without a shared-string part are empty", OfficePreviewKind::xlsx,
         {{"xl/worksheets/sheet1.xml", sheet("<row><c t=\"s\"><v>0</v></c><c t=\"b\"><v>1</v></c></row>")}},
         "### Sheet 1\n\n|  | 1 |\n| --- | --- |\n\n\n"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    for (const PreviewTextCase& c : cases) EXPECT_EQ(textOf(c.kind, c.entries), c.expected) << c.name;
}

TEST_F(OfficePreviewText, BadPackagesFailWithALocalisedMessage) {
    const QString good = writeZip(QStringLiteral("good.docx"), {{"word/document.xml", wordDoc("<w:p/>")}});
    // Half of these bytes make the truncated case: a zip's central directory lies at its end, so
    // the cut removes what a reader needs to find the entries.
    const QByteArray goodBytes = readAll(good);
    // The spaces alone are one byte over the entry cap, and the opening tag adds 12 more. They
    // deflate to very little, so the limit is met by the inflated size and not by the size of the
    // archive.
    QByteArray bomb(ZipLimits::document().maxEntryBytes + 1, ' ');
    bomb.prepend("<w:document>");
    // If expanded, b would be ten times a, 100 letters. The text has to equal that of a document
    // with an empty w:t, which shows that the reference adds nothing.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaa\">"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><w:document><w:p><w:t>&b;</w:t></w:p></w:document>";
    struct BadCase {
        const char* name;
        QByteArray bytes;
        const char* key;
    };
    // In the part that is not UTF-8, byte E9 would open a three-byte sequence, but "<" follows it.
    // The part that is not XML leaves its elements open.
    const BadCase cases[] = {
        {"not an archive", "plain words, no zip", "previewNotPackage"},
        {"an empty file", "", "previewNotPackage"},
        {"a truncated archive", goodBytes.left(goodBytes.size() / 2), "previewNotPackage"},
        {"a part that is not UTF-8",
         readAll(writeZip(QStringLiteral("latin.docx"), {{"word/document.xml", "<w:p><w:t>caf\xE9</w:t></w:p>"}})),
         "previewNotUtf8"},
        {"a part that is not XML",
         readAll(writeZip(QStringLiteral("broken.docx"), {{"word/document.xml", "<w:p><w:t>open"}})), "previewNotXml"},
        {"a part inflating past the entry cap",
         readAll(writeZip(QStringLiteral("bomb.docx"), {{"word/document.xml", bomb}}, 1)), "previewPackageTooLarge"},
    };
    // A declaration of entities is passed over, none of them expanded, and the text is shown.
    EXPECT_EQ(officePreviewText(OfficePreviewKind::docx,
                                readAll(writeZip(QStringLiteral("laughs.docx"), {{"word/document.xml", laughs}}))),
              officePreviewText(OfficePreviewKind::docx,
                                readAll(writeZip(QStringLiteral("plain.docx"),
                                                 {{"word/document.xml", "<w:document><w:p><w:t/></w:p></w:document>"}}))));
    // nbsp is neither declared here nor predefined by XML, so it drops out and "No" meets "break",
    // while the predefined amp still becomes "&".
    const QByteArray undeclared = "<!DOCTYPE w:document><w:document><w:p><w:t>No&nbsp;break &amp; more</w:t></w:p>"
                                  "</w:document>";
    EXPECT_TRUE(officePreviewText(OfficePreviewKind::docx,
                                  readAll(writeZip(QStringLiteral("undeclared.docx"), {{"word/document.xml", undeclared}})))
                    .contains(QLatin1String("Nobreak & more")));
    for (const BadCase& c : cases) {
        try {
            (void)officePreviewText(OfficePreviewKind::docx, c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const StateError& e) {
            // Comparing the start also works for messages with filled placeholders, which
            // expectStateError would reject because it compares the whole unfilled text.
            EXPECT_TRUE(e.message().startsWith(messageStart(c.key))) << c.name << ": " << e.message().toStdString();
        }
    }
}

TEST_F(OfficePreviewText, SheetsTogetherPastTheTotalCapFail) {
    // Each part is under the entry cap; together they pass the total.
    const ZipLimits limits = ZipLimits::document();
    // One part more than fits at full size. If the total cap were 4 times the entry cap, this
    // gives 5 parts.
    const int parts = int(limits.maxTotalBytes / limits.maxEntryBytes) + 1;
    // The two tags take 23 bytes, so each part ends up 77 bytes under the entry cap and cannot
    // fail on its own.
    QByteArray big = "<worksheet>" + QByteArray(limits.maxEntryBytes - 100, ' ') + "</worksheet>";
    OfficeEntries entries;
    // QByteArray shares its data between copies, so the list holds one buffer however many parts
    // there are.
    for (int i = 1; i <= parts; ++i) entries.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), big});
    const QByteArray bytes = readAll(writeZip(QStringLiteral("many.xlsx"), entries, 1));
    // Both have to go before the read: the entries share the buffer of big, so clearing just one
    // of them would keep that memory in use while the package is inflated.
    big.clear();
    entries.clear();
    zelvora::test::expectStateError([&] { (void)officePreviewText(OfficePreviewKind::xlsx, bytes); },
                                    "previewPackageTooLarge");
}

TEST_F(OfficePreviewText, PackagesOfTooManyEntriesFail) {
    OfficeEntries entries{{"xl/worksheets/sheet1.xml", sheet("<row><c><v>1</v></c></row>")}};
    // The sheet is already in the list, so adding maxEntries fillers makes one entry too many.
    // They are one byte each, which keeps the size caps out of play.
    for (qint64 i = 0; i < ZipLimits::document().maxEntries; ++i) entries.append({QStringLiteral("x/%1").arg(i), "x"});
    const QByteArray bytes = readAll(writeZip(QStringLiteral("crowd.xlsx"), entries, 0));
    zelvora::test::expectStateError([&] { (void)officePreviewText(OfficePreviewKind::xlsx, bytes); },
                                    "previewPackageTooLarge");
    // Now there are exactly maxEntries, which is still allowed, and the fillers add nothing to the
    // text.
    entries.removeLast();
    const QByteArray under = readAll(writeZip(QStringLiteral("full.xlsx"), entries, 0));
    EXPECT_EQ(officePreviewText(OfficePreviewKind::xlsx, under), QStringLiteral("### Sheet 1\n\n| 1 |\n| --- |\n\n\n"));
}

TEST_F(OfficePreviewText, AnEncryptedArchiveFails) {
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    ASSERT_FALSE(zip.isEmpty()) << "zip is installed by scripts/install-deps.sh";
    write(QStringLiteral("src/word/document.xml"), wordDoc("<w:p><w:r><w:t>secret</w:t></w:r></w:p>"));
    QProcess p;
    // zip stores the name as given relative to this folder, so the entry becomes
    // word/document.xml. Under another name the part would not be found and the text would be
    // empty, with no error to test.
    p.setWorkingDirectory(path(QStringLiteral("src")));
    p.start(zip, {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), path(QStringLiteral("locked.docx")),
                  QStringLiteral("word/document.xml")});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    try {
        (void)officePreviewFileText(OfficePreviewKind::docx, path(QStringLiteral("locked.docx")));
        ADD_FAILURE() << "an encrypted part was read";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().startsWith(messageStart("previewNotPackage"))) << e.message().toStdString();
    }
}

TEST_F(OfficePreviewText, PandocDocumentsGiveTheirText) {
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    ASSERT_FALSE(pandoc.isEmpty()) << "pandoc is installed by scripts/install-deps.sh";
    // Each top-level heading starts a slide of its own in the pptx, so this source gives two
    // slides. The bold word becomes a separate run, which has to join its neighbours without a
    // break.
    const QString md = write(QStringLiteral("in.md"), "# 제목 Title\n\nFirst **bold** paragraph.\n\n# Second\n\nLast line.\n");
    for (const char* out : {"out.docx", "out.pptx"}) {
        QProcess p;
        p.start(pandoc, {md, QStringLiteral("-o"), path(QLatin1String(out))});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << out;
    }
    const QString docx = officePreviewFileText(OfficePreviewKind::docx, path(QStringLiteral("out.docx")));
    EXPECT_EQ(docx, QStringLiteral("제목 Title\nFirst bold paragraph.\nSecond\nLast line.\n"));
    // The start of each slide is enough here; the exact form with its rules is covered by the
    // table of cases.
    const QString pptx = officePreviewFileText(OfficePreviewKind::pptx, path(QStringLiteral("out.pptx")));
    EXPECT_TRUE(pptx.contains(QStringLiteral("### Slide 1\n\n제목 Title  \nFirst bold paragraph.  \n"))) << pptx.toStdString();
    EXPECT_TRUE(pptx.contains(QStringLiteral("### Slide 2\n\nSecond  \nLast line.  \n"))) << pptx.toStdString();
}

TEST_F(OfficePreviewText, TextFilesAreStrictUtf8AndCappedUnread) {
    const QString small = write(QStringLiteral("a.txt"), "한글 text\n");
    EXPECT_EQ(previewPlainFileText(small), QStringLiteral("한글 text\n"));
    // "한글" in EUC-KR.
    const QString euc = write(QStringLiteral("euc.txt"), "\xC7\xD1\xB1\xDB");
    // C7 would open a two-byte UTF-8 sequence, but D1 cannot continue it, so the file is refused
    // and not shown with replacement characters.
    zelvora::test::expectStateError([&] { (void)previewPlainFileText(euc); }, "previewNotUtf8");
    // The cap itself is still allowed, one byte more is not.
    for (const qint64 size : {kPreviewTextFileCap, kPreviewTextFileCap + 1}) {
        const QString p = path(QStringLiteral("big.log"));
        {
            // The block closes the file before it is read. Opening it for writing also empties
            // what the round before left.
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(size));   // sparse: nothing written
        }
        if (size > kPreviewTextFileCap) {
            zelvora::test::expectStateError([&] { (void)previewPlainFileText(p); }, "previewTooLarge");
        } else {
            // The file reads as zero bytes, and each is one valid UTF-8 character, so characters
            // and bytes count the same.
            EXPECT_EQ(previewPlainFileText(p).size(), size);
        }
    }
    try {
        (void)previewPlainFileText(path(QStringLiteral("missing.txt")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().startsWith(messageStart("previewUnreadable")));
    }
}

TEST_F(OfficePreviewText, PendingTextsAreMadeOnTheWorkerPool) {
    const QString docx = writeZip(QStringLiteral("w.docx"), {{"word/document.xml", wordDoc("<w:p><w:r><w:t>w</w:t></w:r></w:p>")}});
    const QString bad = write(QStringLiteral("bad.xlsx"), "no zip");
    // The pool has to be held before the two calls below; otherwise a free worker could finish
    // first and the check that nothing is done yet would depend on timing.
    zelvora::test::HeldPool held;
    QFuture<PreviewText> text = _docxText(docx);
    QFuture<PreviewText> failing = _xlsxText(bad);
    // Every worker is held: nothing can have been read yet.
    EXPECT_FALSE(text.isFinished());
    // The workers are let go before the waits, so that both texts can be made on the pool.
    held.release();
    text.waitForFinished();
    failing.waitForFinished();
    ASSERT_FALSE(text.result().failed);
    EXPECT_EQ(text.result().text, QStringLiteral("w\n"));
    // The bad package does not throw from result(): the failure arrives as a flag with the
    // localised message beside it.
    EXPECT_TRUE(failing.result().failed);
    EXPECT_TRUE(failing.result().error.startsWith(messageStart("previewNotPackage")));
}

} // namespace
