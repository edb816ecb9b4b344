// Every format the library takes, dropped from the desktop on a folder of the running home page:
// documents become books with their sidecar and kept source, the rest library files.
#include "shell/share_in/share_in_fixture.h"

#include "support/qstring_print.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using LibraryDrop = ShareInFixture;

// Readable runs inside bytes that are no text, as old binary office files hold them.
QByteArray binaryWithText(const QByteArray& words) {
    // A compound file's signature, as XLS and HWP files start.
    return QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + words + QByteArray("\x00\x03\x04\x00", 4);
}

QByteArray epubBytes(const QString& path) {
    writeZip(path, {{QStringLiteral("mimetype"), "application/epub+zip"},
                    {QStringLiteral("META-INF/container.xml"),
                     R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)"},
                    {QStringLiteral("OEBPS/content.opf"),
                     R"(<package><manifest><item id="c1" href="c1.xhtml"/></manifest><spine><itemref idref="c1"/></spine></package>)"},
                    {QStringLiteral("OEBPS/c1.xhtml"), "<html><body><p>Words of the book.</p><p>More of them.</p></body></html>"}});
    return readAll(path);
}

// All sources are written first and then dropped in a single pair of events, so one import has to
// carry 23 documents and 3 plain files together. Results are looked up by title, and bookByTitle
// returns the first match, so a document added here needs a title no other one has.
TEST_F(LibraryDrop, EveryFormatDroppedOnAFolderBecomesABookOrALibraryFile) {
    showHome(QSize(1200, 900));
    goScripture();
    BookBrowser* browser = face()->browser();
    ASSERT_NE(browser, nullptr);
    auto& tree = LibraryTreeRepository::instance();
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Drops"), QStringLiteral("드롭"));
    // The new folder's id is read back from the root's children, which relies on the folder being
    // the last of them.
    const QString folder = tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    // The browser has to stand in the folder before the drop, because the drop event itself names
    // no folder.
    browser->goFolder(folder);
    drainEvents();

    // The name each document's book takes, and a word its text must hold.
    struct Doc {
        QString path;
        QString title;
        QString word;
    };
    QList<Doc> docs;
    // Writes the file under in/, apart from the scratch archives, and derives the expected title
    // by cutting the last suffix: "Old letter.doc" gives "Old letter".
    const auto doc = [&](const QString& name, const QByteArray& bytes, const char* word) {
        docs << Doc{write(QStringLiteral("in/") + name, bytes), QFileInfo(name).completeBaseName(), QString::fromUtf8(word)};
    };
    const QString in = file(QStringLiteral("in"));
    doc(QStringLiteral("Plain.txt"), "A plain text.\n\nIts second paragraph.", "second");
    doc(QStringLiteral("Notes.md"), "# Notes\n\nMarked down words.", "Marked");
    doc(QStringLiteral("Talk.srt"), "1\n00:00:01,000 --> 00:00:02,000\nSpoken words here.\n", "Spoken");
    doc(QStringLiteral("Captions.vtt"), "WEBVTT\n\n00:01.000 --> 00:02.000\nCaptioned words.\n", "Captioned");
    doc(QStringLiteral("Page.html"), "<html><body><p>Web words.</p></body></html>", "Web");
    doc(QStringLiteral("Letter.rtf"), readAll(fixturePath(QStringLiteral("office/sample.rtf"))), "");
    doc(QStringLiteral("Footnote.docx"), readAll(fixturePath(QStringLiteral("office/footnote.docx"))), "");
    doc(QStringLiteral("Old letter.doc"), readAll(fixturePath(QStringLiteral("office/letter.doc"))), "");
    doc(QStringLiteral("Slides.pptx"), readAll(fixturePath(QStringLiteral("office/slides.pptx"))), "");
    doc(QStringLiteral("Book.epub"), epubBytes(file(QStringLiteral("book.epub.zip"))), "Words");
    const QByteArray sheet = R"(<sst><si><t>Sheet words one</t></si><si><t>Sheet words two</t></si></sst>)";
    // The scratch archive is rewritten in each round, so its bytes are read before the next one.
    // arg() fills both marks, giving "Sheet xlsx.xlsx" and "Sheet xlsm.xlsm"; the extension inside
    // the base name keeps the two titles apart.
    for (const char* ext : {"xlsx", "xlsm"}) {
        writeZip(file(QStringLiteral("sheet.zip")), {{QStringLiteral("xl/sharedStrings.xml"), sheet}});
        doc(QStringLiteral("Sheet %1.%1").arg(QLatin1String(ext)), readAll(file(QStringLiteral("sheet.zip"))), "Sheet");
    }
    writeZip(file(QStringLiteral("ods.zip")), {{QStringLiteral("content.xml"), "<office><p>Open sheet words</p></office>"}});
    doc(QStringLiteral("Open.ods"), readAll(file(QStringLiteral("ods.zip"))), "Open sheet");
    doc(QStringLiteral("Table.tsv"), "name\tplace\nAnn\tSeoul\n", "Seoul");
    doc(QStringLiteral("Binary sheet.xls"), binaryWithText("Quarterly figures of the northern district"), "Quarterly");
    // Starts with a ZIP signature but holds no archive behind it, so the words can be found only
    // as a readable run in the bytes.
    doc(QStringLiteral("Binary book.xlsb"), "PK\x03\x04" + binaryWithText("Balances carried over from the last year"), "Balances");
    doc(QStringLiteral("Hangul.hwp"), binaryWithText("Minutes of the spring meeting of the board"), "Minutes");
    writeZip(file(QStringLiteral("hwpx.zip")), {{QStringLiteral("Contents/section0.xml"), "<sec><p><t>Hangul section words</t></p></sec>"}});
    doc(QStringLiteral("Section.hwpx"), readAll(file(QStringLiteral("hwpx.zip"))), "Hangul section");
    for (const char* ext : {"pages", "key", "numbers"}) {
        // The leading QByteArray makes the + signs join bytes; two bare character pointers could
        // not be added.
        writeZip(file(QStringLiteral("iwork.zip")), {{QStringLiteral("index.xml"), QByteArray("<doc><p>Archived ") + ext + " words</p></doc>"}});
        doc(QStringLiteral("Archive %1.%1").arg(QLatin1String(ext)), readAll(file(QStringLiteral("iwork.zip"))), "Archived");
    }
    // A package folder: kept whole as the book's source.
    const QString package = file(QStringLiteral("in/Folder report.pages"));
    writeFileBytes(package + QStringLiteral("/index.xml"), "<doc><p>Package folder words</p></doc>");
    // Holds none of the words looked for in the book's text. It is read back at the end to show
    // that nested files of the package were kept too.
    writeFileBytes(package + QStringLiteral("/Data/preview.txt"), "Preview of the package.");
    // Added to the list directly, since doc() would try to write a file where the package folder
    // stands.
    docs << Doc{package, QStringLiteral("Folder report"), QStringLiteral("Package folder")};
    {
        const QString pdf = file(QStringLiteral("in/Printed.pdf"));
        QPdfWriter writer(pdf);
        // At 72 dots per inch one painter unit is one point, so the position and the default font
        // size come out at ordinary page scale.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawText(QPointF(72, 100), QStringLiteral("Printed words of a page."));
        // Ending the painter finishes the PDF; before that the file on disk may be incomplete. The
        // block also closes the writer before anything reads the file.
        painter.end();
        docs << Doc{pdf, QStringLiteral("Printed"), QStringLiteral("Printed words")};
    }
    // No text to read: library files.
    const QStringList plainFiles{write(QStringLiteral("in/photo.jpg"), "\xFF\xD8\xFF\xE0 jpeg"),
                                 write(QStringLiteral("in/data.json"), "{}"), write(QStringLiteral("in/clip.mp4"), "mp4")};

    QStringList paths;
    for (const Doc& d : docs) paths << d.path;
    paths << plainFiles;
    QMimeData mime;
    QList<QUrl> urls;
    // The package folder goes in as a single URL like the files, so the receiver has to tell from
    // the path that it is a folder.
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // Both events keep just a pointer to the mime data, so mime has to outlive them. The enter
    // event is checked first, as a real drag delivers no drop to a widget that refused it.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &drop);
    // Counts the links whose node is this folder, each true comparison adding 1, so a book linked
    // elsewhere does not count.
    const auto booksIn = [&] {
        int n = 0;
        for (const LibraryBookLink& l : tree.bookLinks()) n += l.nodeId == folder;
        return n;
    };
    const auto filesIn = [&] { return tree.filesOf(folder).size(); };
    // The import goes on after the drop event returns, so both counts are polled. They must match
    // exactly: a document that fell back to a library file would give 22 books and 4 files, and
    // the wait would end with those numbers printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return booksIn() == docs.size() && filesIn() == plainFiles.size(); }, 60000))
        << booksIn() << " books, " << filesIn() << " files";
    drainEvents();

    const QString sources = wsFolder() + QStringLiteral("/sources/");
    for (const Doc& d : docs) {
        const std::optional<Book> book = bookByTitle(d.title);
        ASSERT_TRUE(book) << d.title.toStdString();
        EXPECT_TRUE(linkedIn(folder, book->id)) << d.title.toStdString();
        QString text;
        for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(book->id)) text += p.bodyEn + u'\n';
        EXPECT_FALSE(text.trimmed().isEmpty()) << d.title.toStdString();
        EXPECT_TRUE(text.contains(d.word)) << d.title.toStdString() << ": " << text.toStdString();
        // A book holding just this text counts as one whose source could not be read. The check
        // matters because such a book would still pass the test for non-empty text.
        EXPECT_NE(text.trimmed(), QStringLiteral("Imported Source")) << d.title.toStdString() << " gave no text";
        EXPECT_TRUE(QFileInfo::exists(sources + QStringLiteral("book_%1.json").arg(book->id))) << d.title.toStdString();
        ASSERT_TRUE(book->pdfPath) << d.title.toStdString();
        const QFileInfo kept(*book->pdfPath);
        // The kept source has to lie in the workspace's sources folder; a path still pointing at
        // the dropped original under in/ fails here.
        EXPECT_TRUE(kept.absoluteFilePath().startsWith(sources)) << d.title.toStdString() << ": " << book->pdfPath->toStdString();
        if (QFileInfo(d.path).isDir()) {
            EXPECT_TRUE(kept.isDir()) << d.title.toStdString();
            EXPECT_EQ(readAll(*book->pdfPath + QStringLiteral("/Data/preview.txt")), QByteArray("Preview of the package."));
        } else {
            // Compares whole contents, so a source that was converted or cut short on the way in
            // is noticed.
            EXPECT_EQ(readAll(*book->pdfPath), readAll(d.path)) << d.title.toStdString();
        }
    }
    QStringList names;
    for (const LibraryFileItem& f : tree.filesOf(folder)) names << f.name;
    // Sorted because the order in which the files were imported is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("data.json"), QStringLiteral("photo.jpg")}));

    browser->goFolder(folder);
    drainEvents();
    ASSERT_TRUE(root->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("library_after_drops.png"))));
}

} // namespace
} // namespace zelvora::test
