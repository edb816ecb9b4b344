#include "services/pdf/pdf_decode_guard.h"
#include "services/pdf/pdf_document.h"
#include "pdf_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

// A black image drawn over the whole page.
const QByteArray kDrawImage = "q 200 0 0 200 0 0 cm /Im1 Do Q";

QRgb centre(const QImage& img) {
    return img.pixel(img.width() / 2, img.height() / 2);
}

} // namespace

// The scan finds what would hold a render and only that; each kind of case in its form.
TEST(PdfDecodeGuard, FindsImagesAndStreamsOverTheirLimitsAndNothingElse) {
    const QByteArray zeros = qCompress(QByteArray(64, '\0'), 9).mid(4);
    // 150 MB of blanks in 150 KB, and again through a second layer that is only a kilobyte.
    const QByteArray bomb = qCompress(QByteArray(150 * 1024 * 1024, ' '), 9).mid(4);
    const QByteArray bomb2 = qCompress(bomb, 9).mid(4);
    struct Case {
        const char* name;
        QByteArray pdf;
        int heavyObject; // 0: nothing is heavy
        PdfDecodeGuard::Kind kind;
    };
    const Case cases[] = {
        {"a declared 50000 x 50000 image",
         fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 50000 /Height 50000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                          "/Filter /FlateDecode", zeros)),
         4, PdfDecodeGuard::Kind::image},
        {"its size given by reference",
         fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 6 0 R /Height 7 0 R /ColorSpace /DeviceGray /BitsPerComponent 8", zeros),
                  {"50000", "50000"}),
         4, PdfDecodeGuard::Kind::image},
        {"a wavelet image whose codestream is larger than its dictionary",
         fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 100 /Height 100 /Filter /JPXDecode", fixtureJ2kCodestream(20000, 20000))), 4,
         PdfDecodeGuard::Kind::image},
        {"a JBIG2 image whose page is larger than its dictionary",
         fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 100 /Height 100 /ImageMask true /Filter /JBIG2Decode", fixtureJbig2Page(20000, 20000))),
         4, PdfDecodeGuard::Kind::image},
        {"a content stream that inflates to 150 MB", fixtureImagePdf(bomb, {}, {}, " /Filter /FlateDecode"), 5,
         PdfDecodeGuard::Kind::stream},
        {"the same through two layers", fixtureImagePdf(bomb2, {}, {}, " /Filter [/FlateDecode /Fl]"), 5,
         PdfDecodeGuard::Kind::stream},
        // A 600 dpi scan of a letter page, and a large photo in wavelets: drawn as they are.
        {"a scanned page",
         fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 5100 /Height 6600 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                          "/Filter /FlateDecode", zeros)),
         0, {}},
        {"a photo in wavelets", fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 6000 /Height 4000 /Filter /JPXDecode", fixtureJ2kCodestream(6000, 4000))),
         0, {}},
        {"a stream that only claims to be large", fixtureImagePdf(kDrawImage, {}, {}, " /Filter /FlateDecode /DL 999999999999"), 0, {}},
    };
    for (const Case& c : cases) {
        const QList<PdfDecodeGuard::Heavy> heavy = PdfDecodeGuard::scan(c.pdf);
        if (c.heavyObject == 0) {
            EXPECT_TRUE(heavy.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(heavy.size(), 1) << c.name;
        EXPECT_EQ(heavy[0].object, c.heavyObject) << c.name;
        EXPECT_EQ(heavy[0].kind, c.kind) << c.name;
        const qint64 limit = c.kind == PdfDecodeGuard::Kind::stream ? PdfDecodeGuard::kMaxStreamBytes : PdfDecodeGuard::kMaxSlowImageBytes;
        EXPECT_GT(heavy[0].decodedBytes, limit) << c.name;
    }
}

// The page of a declared 20000 x 20000 black image (400 M pixels, seconds of decoding) draws
// with a grey box in its place; from a path and from bytes alike.
TEST(PdfDecodeGuard, APageWithAHugeImageDrawsWithAStandInFromPathAndBytes) {
    const QByteArray zeros = qCompress(QByteArray(64, '\0'), 9).mid(4);
    const QByteArray pdf = fixtureImagePdf(
        kDrawImage,
        fixtureImageObject("/Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", zeros));
    QTemporaryDir dir;
    const QString path = dir.filePath("huge-image.pdf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }
    PdfDocument::Status st = PdfDocument::Status::damaged;
    const std::unique_ptr<PdfDocument> fromPath = PdfDocument::open(path, &st);
    ASSERT_TRUE(fromPath);
    const std::unique_ptr<PdfDocument> fromBytes = PdfDocument::fromBytes(pdf, &st);
    ASSERT_TRUE(fromBytes);
    for (const PdfDocument* doc : {fromPath.get(), fromBytes.get()}) {
        ASSERT_EQ(doc->pageCount(), 1);
        EXPECT_EQ(doc->pageSize(0), QSizeF(200, 200));
        const QImage img = doc->renderPage(0, 1);
        ASSERT_EQ(img.size(), QSize(200, 200));
        // The stand-in's grey, not the image's black.
        EXPECT_NEAR(qGray(centre(img)), 0xBF, 2);
    }
    // The file itself is left as it was.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
}

// A content stream that inflates to 150 MB is replaced by an empty one: the page is drawn blank,
// at once, and the document's other objects stay.
TEST(PdfDecodeGuard, AnInflatingContentStreamIsDrawnEmpty) {
    const QByteArray blanks(150 * 1024 * 1024, ' ');
    const QByteArray bomb = qCompress(blanks + "0 0 1 rg 0 0 200 200 re f", 9).mid(4);
    const QByteArray pdf = fixtureImagePdf(bomb, {}, {}, " /Filter /FlateDecode");
    const std::unique_ptr<PdfDocument> doc = PdfDocument::fromBytes(pdf);
    ASSERT_TRUE(doc);
    const QImage img = doc->renderPage(0, 1);
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_EQ(centre(img), qRgb(255, 255, 255)) << "the blue fill at the end of the stream was drawn";
}

// The update that replaces a stream keeps what the file's last trailer says (its catalog, its
// older sections) and reads back through the file's own cross-references.
TEST(PdfDecodeGuard, TheUpdateKeepsTheDocumentAndIsReadAgainAsNothingHeavy) {
    FixturePdf text;
    text.pages << FixturePage{612, 792, fixtureTextLine(72, 700, "Hello world")}
               << FixturePage{300, 400, fixtureTextLine(20, 20, "Second"), true};
    const QByteArray plain = text.bytes();
    EXPECT_TRUE(PdfDecodeGuard::scan(plain).isEmpty());
    // Stands in for any stream: the pages' content stream of page 2 (object 8) as if it were heavy.
    const QByteArray updated =
        PdfDecodeGuard::withReplaced(plain, {PdfDecodeGuard::Heavy{8, 0, PdfDecodeGuard::Kind::stream, 1}});
    ASSERT_TRUE(updated.startsWith(plain));
    EXPECT_TRUE(PdfDecodeGuard::scan(updated).isEmpty());
    const std::unique_ptr<PdfDocument> doc = PdfDocument::fromBytes(updated);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    QStringList first;
    for (const PdfWord& w : doc->words(0)) first << w.text;
    EXPECT_EQ(first, QStringList({"Hello", "world"}));
    EXPECT_TRUE(doc->words(1).isEmpty()) << "the replaced stream is still read";
    EXPECT_EQ(doc->pageSize(1), QSizeF(300, 400));
}

// Bytes that are no PDF, or a PDF cut anywhere, are scanned without fault and come back as they
// were when there is nothing to replace.
TEST(PdfDecodeGuard, DamagedAndCutFilesAreScannedWithoutFault) {
    const QByteArray zeros = qCompress(QByteArray(64, '\0'), 9).mid(4);
    const QByteArray pdf =
        fixtureImagePdf(kDrawImage, fixtureImageObject("/Width 50000 /Height 50000 /ColorSpace /DeviceGray /BitsPerComponent 8", zeros));
    for (qsizetype cut = 0; cut < pdf.size(); cut += 7) (void)PdfDecodeGuard::scan(pdf.first(cut));
    const QByteArray junk[] = {"", "obj", "1 0 obj", "1 0 obj << /A (unclosed", "1 0 obj <<<<<<<<<< stream",
                               "1 0 obj [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "%PDF-1.4\nstartxref\n99999999\n"};
    for (const QByteArray& j : junk) {
        EXPECT_TRUE(PdfDecodeGuard::scan(j).isEmpty()) << j.constData();
        EXPECT_EQ(PdfDecodeGuard::withReplaced(j, {}), j);
    }
}
