/*
 * Checks that a PDF counts as unsafe when its raw bytes hold the name JBIG2Decode or JPXDecode.
 * The tests write files to a temporary folder, then ask either the shared service, which answers
 * through a future and remembers the answer by path, or the static scan, which returns its answer
 * directly. As the service keeps answers between calls, each test makes its own folder, so its
 * paths are new keys.
 */
#include "services/pdf/pdf_safety_service.h"
#include "pdf_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

void safetyWrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves this helper only, and the calling test goes on. The file is closed
    // when f goes out of scope, so its bytes are written out before the caller scans it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool safetyAnswer(const QString& path) {
    QFuture<bool> f = PdfSafetyService::instance().isInAppUnsafe(path);
    f.waitForFinished();
    return f.result();
}

} // namespace

TEST(PdfSafety, NamesOfTheTwoFiltersMakeAPdfUnsafe) {
    QTemporaryDir dir;
    pdftest::FixturePdf fixture;
    fixture.pages << pdftest::FixturePage{};
    const QByteArray plain = fixture.bytes();
    // The extension matches in capitals too, but the filter names must match exactly, so their
    // lower case spelling passes. A name inside a PDF comment is enough, as the file's structure
    // is not weighed.
    struct Case {
        const char* file;
        QByteArray bytes;
        bool unsafe;
    } cases[] = {
        {"scan.PDF", plain + "\n% JPXDecode in a comment\n", true},
        {"jbig.pdf", "binary\x00\xff" + QByteArray("/Filter /JBIG2Decode") + "\x00", true},
        {"plain.pdf", plain, false},
        {"lower.pdf", plain + "% jbig2decode jpxdecode\n", false},
        {"notes.txt", "JBIG2Decode", false},
        {"empty.pdf", {}, false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        safetyWrite(path, c.bytes);
        EXPECT_EQ(safetyAnswer(path), c.unsafe) << c.file;
    }
    EXPECT_FALSE(safetyAnswer(QString()));
}

TEST(PdfSafety, ANameAcrossAChunkBorderIsFound) {
    QTemporaryDir dir;
    const qsizetype chunk = 1024 * 1024;
    for (const qsizetype split : {qsizetype(1), qsizetype(5), qsizetype(10)}) {
        // The name has 11 characters, and split of them fall before the 1 MiB mark: with 1 just
        // the J, with 10 all but the last e.
        QByteArray bytes(chunk - split, 'x');
        bytes += "JBIG2Decode";
        bytes += QByteArray(3 * chunk, 'y');
        const QString path = dir.filePath(QStringLiteral("border%1.pdf").arg(split));
        safetyWrite(path, bytes);
        EXPECT_TRUE(PdfSafetyService::scan(path)) << split;
    }
    // Deep in a large file, past several chunks.
    QByteArray deep(5 * chunk + 17, 'z');
    deep += "JPXDecode";
    safetyWrite(dir.filePath("deep.pdf"), deep);
    EXPECT_TRUE(PdfSafetyService::scan(dir.filePath("deep.pdf")));
    safetyWrite(dir.filePath("clean.pdf"), QByteArray(3 * chunk, 'J'));
    EXPECT_FALSE(PdfSafetyService::scan(dir.filePath("clean.pdf")));
}

TEST(PdfSafety, FirstAnswerIsKeptPerPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.pdf");
    safetyWrite(path, "%PDF JPXDecode");
    EXPECT_TRUE(safetyAnswer(path));
    safetyWrite(path, "%PDF clean now");
    EXPECT_TRUE(safetyAnswer(path));
    EXPECT_EQ(PdfSafetyService::instance().known(path), std::optional<bool>(true));

    const QString missing = dir.filePath("later.pdf");
    EXPECT_FALSE(safetyAnswer(missing));
    // The false given for a missing file is kept as well, so creating the file afterwards changes
    // nothing.
    safetyWrite(missing, "JBIG2Decode");
    EXPECT_FALSE(safetyAnswer(missing));

    // Another spelling of a path is another key, scanned again.
    const QString upper = dir.filePath("KEPT.pdf");
    safetyWrite(upper, "clean");
    // This has to come before isInAppUnsafe, which stores an answer for the key.
    EXPECT_EQ(PdfSafetyService::instance().known(upper), std::nullopt);
    EXPECT_FALSE(safetyAnswer(upper));
}

TEST(PdfSafety, ScansOffTheCallingThread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("worker.pdf");
    safetyWrite(path, QByteArray(8 * 1024 * 1024, 'a') + "JBIG2Decode");
    QFuture<bool> first = PdfSafetyService::instance().isInAppUnsafe(path);
    QFuture<bool> second = PdfSafetyService::instance().isInAppUnsafe(path);
    first.waitForFinished();
    second.waitForFinished();
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    // A non-PDF path is answered at once, never read.
    EXPECT_TRUE(PdfSafetyService::instance().isInAppUnsafe(dir.filePath("x.txt")).isFinished());
}
