#include "services/pdf/pdf_document.h"
#include "pdf_fixture.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

FixturePdf engineTwoPages() {
    FixturePdf pdf;
    pdf.pages << FixturePage{612, 792, fixtureTextLine(72, 700, "Hello world")} << FixturePage{300, 400, {}};
    return pdf;
}

} // namespace

TEST(PdfEngine, OpensFromPathAndFromBytesWithSizesInPoints) {
    QTemporaryDir dir;
    const QString path = dir.filePath("two.pdf");
    ASSERT_TRUE(engineTwoPages().write(path));
    for (const bool fromBytes : {false, true}) {
        PdfDocument::Status st = PdfDocument::Status::damaged;
        auto doc = fromBytes ? PdfDocument::fromBytes(engineTwoPages().bytes(), &st) : PdfDocument::open(path, &st);
        ASSERT_TRUE(doc) << fromBytes;
        EXPECT_EQ(st, PdfDocument::Status::opened);
        ASSERT_EQ(doc->pageCount(), 2);
        EXPECT_EQ(doc->pageSizes(), (QList<QSizeF>{QSizeF(612, 792), QSizeF(300, 400)}));
    }
}

TEST(PdfEngine, PasswordsEmptyOpensOtherIsLocked) {
    struct Case {
        const char* name;
        bool encrypt;
        QByteArray user;
        PdfDocument::Status want;
    } cases[] = {
        {"plain", false, {}, PdfDocument::Status::opened},
        {"empty user password", true, {}, PdfDocument::Status::opened},
        {"other user password", true, "secret", PdfDocument::Status::locked},
    };
    for (const Case& c : cases) {
        FixturePdf pdf;
        pdf.pages << FixturePage{200, 200, fixtureTextLine(10, 100, "Locked text")};
        pdf.encrypt = c.encrypt;
        pdf.userPassword = c.user;
        PdfDocument::Status st = PdfDocument::Status::damaged;
        auto doc = PdfDocument::fromBytes(pdf.bytes(), &st);
        EXPECT_EQ(st, c.want) << c.name;
        EXPECT_EQ(bool(doc), c.want == PdfDocument::Status::opened) << c.name;
        // The decrypted text proves the empty password really opened it.
        if (doc) {
            QStringList words;
            for (const PdfWord& w : doc->words(0)) words << w.text;
            EXPECT_EQ(words, (QStringList{"Locked", "text"})) << c.name;
        }
    }
}

TEST(PdfEngine, BadInputIsRefusedNotCrashed) {
    QTemporaryDir dir;
    const QByteArray good = engineTwoPages().bytes();
    QByteArray damaged = good;
    damaged.replace("obj", "jbo");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PDF", "PK\x03\x04 this is a zip, not a pdf"},
        {"truncated to its header", good.left(20)},
        {"damaged objects", damaged},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".pdf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        PdfDocument::Status st = PdfDocument::Status::opened;
        auto doc = PdfDocument::open(path, &st);
        // Poppler may rebuild a document from what is left; then it must not offer pages it lacks.
        if (doc) {
            EXPECT_EQ(st, PdfDocument::Status::opened);
            for (int i = 0; i < doc->pageCount(); ++i) (void)doc->renderPage(i, 1);
            EXPECT_TRUE(doc->pageSize(doc->pageCount()).isEmpty()) << c.name;
        } else {
            EXPECT_EQ(st, PdfDocument::Status::damaged) << c.name;
        }
        auto fromBytes = PdfDocument::fromBytes(c.bytes, &st);
        if (!fromBytes) {
            EXPECT_EQ(st, PdfDocument::Status::damaged) << c.name;
        }
    }
    PdfDocument::Status st = PdfDocument::Status::opened;
    EXPECT_FALSE(PdfDocument::open(dir.filePath("missing.pdf"), &st));
    EXPECT_EQ(st, PdfDocument::Status::missing);
}

TEST(PdfEngine, ZeroAndHugePagesRenderWithinTheBound) {
    FixturePdf pdf;
    pdf.pages << FixturePage{0, 0, {}} << FixturePage{14400, 14400, {}} << FixturePage{200, 100, {}};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 3);
    // A zero box is no page to draw, whatever the engine falls back to.
    if (doc->pageSize(0).isEmpty()) { EXPECT_TRUE(doc->renderPage(0, 2).isNull()); }
    // 14400 pt square at 2 px/pt would be 829 megapixels.
    const QImage huge = doc->renderPage(1, 2);
    ASSERT_FALSE(huge.isNull());
    EXPECT_LE(double(huge.width()) * huge.height(), PdfDocument::kMaxRenderPixels * 1.001);
    EXPECT_GT(double(huge.width()) * huge.height(), PdfDocument::kMaxRenderPixels * 0.99);
    // A region of the huge page asked at the high scale comes at the lowered one.
    const QImage part = doc->render(1, 2, QRect(0, 0, 4000, 4000));
    const double k = PdfDocument::renderScale(QSizeF(14400, 14400), 2) / 2;
    EXPECT_NEAR(part.width(), 4000 * k, 2);
    const QImage small = doc->renderPage(2, 2);
    EXPECT_EQ(small.size(), QSize(400, 200));
}

TEST(PdfEngine, WordsHaveBoxesFromTheTopLeft) {
    auto doc = PdfDocument::fromBytes(engineTwoPages().bytes());
    ASSERT_TRUE(doc);
    const QList<PdfWord> words = doc->words(0);
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0].text, "Hello");
    EXPECT_EQ(words[1].text, "world");
    EXPECT_TRUE(words[0].spaceAfter);
    // Baseline at 700 from the bottom of 792: the word stands about 80-95 pt below the top.
    EXPECT_NEAR(words[0].box.left(), 72, 1);
    EXPECT_GT(words[0].box.top(), 792 - 700 - 14);
    EXPECT_LT(words[0].box.bottom(), 792 - 700 + 4);
    EXPECT_GT(words[1].box.left(), words[0].box.right());
    EXPECT_TRUE(doc->words(1).isEmpty());
    EXPECT_TRUE(doc->words(7).isEmpty());
}

TEST(PdfEngine, OutlineDestinationsOfEveryKind) {
    FixturePdf pdf;
    pdf.pages << FixturePage{600, 800, {}} << FixturePage{400, 500, {}};
    struct Case {
        QByteArray tail;
        PdfDestKind kind;
        bool left, top, zoom;
        double l, t, z;
    } cases[] = {
        {"/XYZ 100 700 2", PdfDestKind::xyz, true, true, true, 100, 100, 2},
        {"/XYZ 100 700 0", PdfDestKind::xyz, true, true, false, 100, 100, 0},
        {"/XYZ null null null", PdfDestKind::xyz, false, false, false, 0, 0, 0},
        {"/Fit", PdfDestKind::fit, false, false, false, 0, 0, 0},
        {"/FitB", PdfDestKind::fitB, false, false, false, 0, 0, 0},
        {"/FitH 600", PdfDestKind::fitH, false, true, false, 0, 200, 0},
        {"/FitH null", PdfDestKind::fitH, false, false, false, 0, 0, 0},
        {"/FitBH 450", PdfDestKind::fitBH, false, true, false, 0, 350, 0},
        {"/FitV 50", PdfDestKind::fitV, true, false, false, 50, 0, 0},
        {"/FitBV 25", PdfDestKind::fitBV, true, false, false, 25, 0, 0},
        {"/FitR 100 200 300 600", PdfDestKind::fitR, true, true, false, 100, 200, 0},
    };
    for (const Case& c : cases) pdf.outline << FixtureOutline{"Item " + c.tail, c.tail, 0};
    pdf.outline << FixtureOutline{"Second page", "/Fit", 1};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    const QList<PdfOutlineItem> items = doc->outline();
    ASSERT_EQ(items.size(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const PdfOutlineItem& it = items[int(i)];
        SCOPED_TRACE(c.tail.constData());
        EXPECT_EQ(it.title, QString::fromLatin1("Item " + c.tail));
        ASSERT_TRUE(it.hasDestination);
        const PdfDestination& d = it.destination;
        EXPECT_EQ(d.page, 1);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.hasLeft, c.left);
        EXPECT_EQ(d.hasTop, c.top);
        EXPECT_EQ(d.hasZoom, c.zoom);
        if (c.left) { EXPECT_NEAR(d.left, c.l, 0.5); }
        if (c.top) { EXPECT_NEAR(d.top, c.t, 0.5); }
        if (c.zoom) { EXPECT_DOUBLE_EQ(d.zoom, c.z); }
    }
    const PdfDestination& fitR = items[int(std::size(cases)) - 1].destination;
    EXPECT_TRUE(fitR.hasRect);
    EXPECT_NEAR(fitR.right, 300, 0.5);
    EXPECT_NEAR(fitR.bottom, 600, 0.5);
    EXPECT_EQ(items.last().destination.page, 2);
}

TEST(PdfEngine, RendersLikePdftoppmAtTheSameScale) {
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(pdftoppm.isEmpty()) << "poppler-utils is a build dependency";
    QTemporaryDir dir;
    const QString path = dir.filePath("drawn.pdf");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setResolution(72);
        QPainter p(&writer);
        p.fillRect(QRect(40, 40, 200, 120), QColor(200, 30, 30));
        p.setPen(Qt::black);
        QFont f("Noto Sans");
        f.setPixelSize(18);
        p.setFont(f);
        p.drawText(QPoint(40, 220), "Render check 123");
        p.drawEllipse(QRect(120, 260, 160, 160));
    }
    auto doc = PdfDocument::open(path);
    ASSERT_TRUE(doc);
    const QImage ours = doc->renderPage(0, 2).convertToFormat(QImage::Format_RGB32);
    QProcess proc;
    proc.start(pdftoppm, {"-r", "144", "-f", "1", "-l", "1", "-png", "-singlefile", path, dir.filePath("ref")});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0);
    const QImage ref = QImage(dir.filePath("ref.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(ref.isNull());
    ASSERT_LE(std::abs(ours.width() - ref.width()), 1);
    ASSERT_LE(std::abs(ours.height() - ref.height()), 1);
    const int w = std::min(ours.width(), ref.width()), h = std::min(ours.height(), ref.height());
    qint64 diff = 0, far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = ours.pixel(x, y), b = ref.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            diff += d;
            if (d > 96) ++far;
        }
    EXPECT_LT(double(diff) / (double(w) * h), 2.0);
    EXPECT_LT(double(far) / (double(w) * h), 0.005);
    // The red box is where both put it: not a blank page compared with a blank page.
    EXPECT_GT(ours.pixelColor(2 * 140, 2 * 100).red(), 150);
    EXPECT_LT(ours.pixelColor(2 * 140, 2 * 100).green(), 80);
}
