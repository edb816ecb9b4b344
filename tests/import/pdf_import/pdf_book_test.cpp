/*
 * Runs PDFs through TextImportService and the folder imports and checks what lands in the library:
 * the book and its paragraphs, the copied PDF, the JSON sidecar beside it, and the plain files
 * kept for PDFs that cannot be read. Most PDFs come from the fixture's helpers, while the
 * encrypted one is put together byte by byte. After a refused read and after an import, layoutOf()
 * must be empty for the path, and neither may leave anything in the private temp folder.
 */
#include "import/pdf_import/pdf_fixture.h"

#include "services/import/document_import.h"
#include "support/qstring_print.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora::test {
namespace {

using PdfBook = PdfFixture;

// A one-page PDF whose trailer names an encryption dictionary the empty password does not open.
QByteArray encryptedPdf() {
    // An object's number is its position in this list plus one, so the references between the
    // objects and the trailer's /Encrypt 4 0 R depend on the order. The 64 hex digits make the 32
    // bytes that /O and /U hold at revision 2.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(64, 'a') + "> /U <" + QByteArray(64, 'b') + "> >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is added, so that it points at the object's "obj" line. The
        // first offset is 9, the length of the header line with its line feed.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The five entries are the free one and the four objects, and /Size in the trailer must match.
    // An entry has to be exactly 20 bytes long, hence the space before the line feed.
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (const qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + QByteArray(32, 'c') + "> <" + QByteArray(32, 'c') +
           ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are listed too, so a leftover with a dot name is also noticed.
QStringList privateTempEntries() {
    return QDir(privateTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_F(PdfBook, UnreadablePdfsFailWithAClearMessageAndBecomeLibraryFiles) {
    auto& svc = TextImportService::instance();
    auto& l10n = L10nService::instance();
    const QString whole = pdf(QStringLiteral("whole.pdf"), {{DrawnLine{72, 72, QStringLiteral("Whole words.")}}});
    const QByteArray wholeBytes = readBytes(whole);
    // Cut before the page's content: what is left holds no page at all.
    const qsizetype pageObject = wholeBytes.indexOf("/Type /Page\n") > 0 ? wholeBytes.indexOf("/Type /Page\n")
                                                                           : wholeBytes.indexOf("/Type /Page");
    // The search with the line end comes first, because the bare text would also match the start
    // of "/Type /Pages". With neither found the position is -1 and the cut 40 bytes before it
    // would mean nothing.
    ASSERT_GT(pageObject, 0);
    const std::pair<QString, const char*> cases[] = {
        {write(QStringLiteral("in/Locked.pdf"), encryptedPdf()), "pdfImportEncrypted"},
        {write(QStringLiteral("in/Junk.pdf"), "%PDF-1.4\nthis is no document at all\n"), "pdfImportDamaged"},
        {write(QStringLiteral("in/Empty.pdf"), QByteArray()), "pdfImportDamaged"},
        {write(QStringLiteral("in/Cut.pdf"), wholeBytes.left(pageObject - 40)), "pdfImportDamaged"},
        {file(QStringLiteral("in/Gone.pdf")), "pdfImportDamaged"},
    };
    // The path in the last case is never written, so a missing file has to give the same message
    // as a damaged one.
    for (const auto& [path, key] : cases) {
        try {
            svc.extractPdfText(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), l10n.tr(QString::fromLatin1(key))) << path.toStdString();
        }
        // Outside the try block on purpose of the check: this call has to answer false for the
        // same files, as an exception here would fail the test.
        EXPECT_FALSE(svc.tryProofreadingPdf(path)) << path.toStdString();
        EXPECT_TRUE(svc.layoutOf(path).isEmpty());
    }

    // An earlier book stays as it was while the bad ones go in as files.
    const std::optional<qint64> earlier = awaitTask(importDocAsBook(whole, LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(earlier);
    // Counted after the good import, so that the comparisons below show just what the bad files
    // changed.
    const qint64 rowsBefore = count(QStringLiteral("SELECT COUNT(*) FROM paragraphs"));
    const QStringList sourcesBefore = sourcesFiles();
    QStringList paths;
    for (const auto& [path, key] : cases) paths << path;
    const FolderImport made = awaitTask(importDocumentsIntoFolder(paths, LibraryTreeRepository::inboxId), 30000);
    // Of the five paths none becomes a book, four are kept as files, and the missing one counts as
    // neither. The first note belongs to Locked.pdf, the first path.
    EXPECT_EQ(made.books, 0);
    EXPECT_EQ(made.files, 4) << "the missing file is no file";
    EXPECT_EQ(made.keptAsFiles.size(), 4);
    EXPECT_TRUE(made.keptAsFiles.first().contains(l10n.tr(QStringLiteral("pdfImportEncrypted"))))
        << made.keptAsFiles.first().toStdString();
    EXPECT_EQ(books(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraphs")), rowsBefore);
    // An equal row count would not reveal a changed text, so the earlier book's paragraph is
    // looked up by its words.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ? AND body_en = 'Whole words.'"), {*earlier}), 1);
    EXPECT_EQ(sourcesFiles(), sourcesBefore);
    EXPECT_TRUE(privateTempEntries().isEmpty()) << privateTempEntries().join(' ').toStdString();
}

TEST_F(PdfBook, AnImportedPdfKeepsItsLayoutInTheSidecarAndLeavesNoneBehind) {
    const QString path = pdf(QStringLiteral("in/Sermon Notes.pdf"),
                             {{DrawnLine{72, 72, QStringLiteral("First thought ends here.")},
                               DrawnLine{72, 120, QStringLiteral("Second thought.")}},
                              {DrawnLine{100, 90, QStringLiteral("Third.")}}});
    const std::optional<qint64> id = awaitTask(importDocAsBook(path, LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(id);
    // The layout now lives in the sidecar, and the service must no longer hold one for this path.
    EXPECT_TRUE(TextImportService::instance().layoutOf(path).isEmpty());
    const std::optional<Book> book = ScriptureRepository::instance().getBook(*id);
    ASSERT_TRUE(book);
    // The title is the file name without its folder and extension.
    EXPECT_EQ(book->titleEn, QStringLiteral("Sermon Notes"));
    ASSERT_TRUE(book->pdfPath);
    EXPECT_EQ(*book->pdfPath, wsFolder + QStringLiteral("/sources/book_%1.pdf").arg(*id));
    EXPECT_EQ(readBytes(*book->pdfPath), readBytes(path));
    QStringList bodies;
    for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(*id)) bodies << p.bodyEn;
    // The room between the two lines and the new page after a sentence end each end a paragraph.
    EXPECT_EQ(bodies, (QStringList{"First thought ends here.", "Second thought.", "Third."}));

    const QJsonObject sidecar =
        QJsonDocument::fromJson(readBytes(wsFolder + QStringLiteral("/sources/book_%1.json").arg(*id))).object();
    // Counts the top-level keys, so adding one to the sidecar means changing this number.
    EXPECT_EQ(sidecar.keys().size(), 6);
    const QJsonArray layout = sidecar.value(QStringLiteral("layout")).toArray();
    ASSERT_EQ(layout.size(), 3);
    const QJsonObject third = layout[2].toObject();
    // Pages count from 0, so the second page is 1. The block's x and y are the 100 and 90 points
    // it was drawn at. toInt() gives 0 for a number with a fraction, so both must be stored as
    // whole numbers.
    EXPECT_EQ(third.value(QStringLiteral("page")).toInt(), 1);
    EXPECT_EQ(third.value(QStringLiteral("col")).toInt(), 0);
    EXPECT_EQ(third.value(QStringLiteral("x")).toInt(), 100);
    EXPECT_EQ(third.value(QStringLiteral("y")).toInt(), 90);
    EXPECT_EQ(third.value(QStringLiteral("text")).toString(), QStringLiteral("Third."));
    // Keys in their fixed order, the layout before the chapters and each block's keys as recorded.
    const QByteArray raw = readBytes(wsFolder + QStringLiteral("/sources/book_%1.json").arg(*id));
    // The order is checked in the raw bytes because QJsonObject sorts its keys and would hide the
    // order in the file.
    EXPECT_LT(raw.indexOf("\"collection\""), raw.indexOf("\"layout\""));
    EXPECT_LT(raw.indexOf("\"layout\""), raw.indexOf("\"chapters\""));
    const qsizetype block = raw.indexOf("\"page\"");
    QList<qsizetype> at;
    for (const char* key : {"\"page\"", "\"col\"", "\"x\"", "\"y\"", "\"w\"", "\"h\"", "\"fs\"", "\"text\""})
        at << raw.indexOf(key, block);
    // A key missing after the first gives -1 behind a larger position, so the check fails for a
    // lost key as well as for a swapped one.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << raw.mid(block, 200).toStdString();
    EXPECT_TRUE(privateTempEntries().isEmpty());
}

TEST_F(PdfBook, APdfWithoutTextStillBecomesABookWithTheAttachmentParagraph) {
    const QString path = file(QStringLiteral("Scan.pdf"));
    {
        // The inner block matters: painter and then writer are destroyed at its end, which
        // finishes the PDF before the import reads it.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        // A filled bar is all the page has, so there is no text to extract.
        painter.fillRect(QRect(100, 100, 2000, 40), Qt::black);
    }
    const std::pair<int, int> made = awaitTask(importIntoFolder({path}, LibraryTreeRepository::inboxId), 20000);
    EXPECT_EQ(made, std::make_pair(1, 0));
    const QList<Book> all = ScriptureRepository::instance().getAllBooks();
    ASSERT_EQ(all.size(), 1);
    const QList<Chapter> chapters = ScriptureRepository::instance().getChapters(all[0].id);
    ASSERT_EQ(chapters.size(), 1);
    EXPECT_EQ(chapters[0].titleEn, QStringLiteral("Imported Source"));
    const QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByBook(all[0].id);
    ASSERT_EQ(paras.size(), 1);
    EXPECT_EQ(paras[0].bodyKo, L10nService::instance().t(QStringLiteral("textImportAttachedSourceBody"),
                                                         {{QStringLiteral("format"), QStringLiteral("PDF")}}));
    // The key has to be absent altogether; an empty layout array would fail here.
    EXPECT_FALSE(QJsonDocument::fromJson(readBytes(wsFolder + QStringLiteral("/sources/book_%1.json").arg(all[0].id)))
                     .object()
                     .contains(QStringLiteral("layout")));
}

} // namespace
} // namespace zelvora::test
