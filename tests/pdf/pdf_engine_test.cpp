/*
 * Checks what PdfDocument gives back for known PDFs: page sizes, words, links, outline
 * destinations, rendered images and the status of files that do not open. Each test builds its own
 * document, in memory with FixturePdf or as a file in a temporary folder, so no document is shared
 * and the tests can run in any order. Expected positions are worked out by hand from the fixture's
 * coordinates, which start at the bottom left, while PdfDocument counts from the top left.
 * Rendering is checked for size, for cancelling from another thread and against an outside
 * renderer.
 */
#include "services/pdf/pdf_document.h"
#include "pdf_fixture.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

// The two pages differ in size, so a mix-up of their order shows. The second has an empty content
// stream and serves as the page without words.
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
    // Both ways in must give the same result, so one body checks them; the file on disk matters to
    // the path round alone.
    for (const bool fromBytes : {false, true}) {
        // Starts at a value the test does not expect, so a call that leaves the status unset
        // fails.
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
        // The fixture reads its passwords only when this is set; the first row is a plain file
        // with no encryption dictionary.
        pdf.encrypt = c.encrypt;
        pdf.userPassword = c.user;
        PdfDocument::Status st = PdfDocument::Status::damaged;
        auto doc = PdfDocument::fromBytes(pdf.bytes(), &st);
        EXPECT_EQ(st, c.want) << c.name;
        // Status and pointer must agree: a locked file yields no document, not an empty one.
        EXPECT_EQ(bool(doc), c.want == PdfDocument::Status::opened) << c.name;
        // The decrypted text proves the empty password really opened it.
        if (doc) {
            QStringList words;
            // The line "Locked text" comes back split at its space, one entry per word.
            for (const PdfWord& w : doc->words(0)) words << w.text;
            EXPECT_EQ(words, (QStringList{"Locked", "text"})) << c.name;
        }
    }
}

// The password is matched with its case, so "Secret" stays locked. "owner" opens the file too,
// because it is the fixture's default owner password, which this test leaves as it is.
TEST(PdfEngine, TheUsersPasswordOpensWhatItLocks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.pdf"));
    FixturePdf pdf;
    pdf.pages << FixturePage{200, 200, fixtureTextLine(10, 100, "Locked text")};
    pdf.encrypt = true;
    pdf.userPassword = "secret";
    ASSERT_TRUE(pdf.write(path));
    struct Case {
        const char* password;
        PdfDocument::Status want;
    } cases[] = {
        {"", PdfDocument::Status::locked},
        {"Secret", PdfDocument::Status::locked},
        {"secret", PdfDocument::Status::opened},
        {"owner", PdfDocument::Status::opened},
    };
    for (const Case& c : cases) {
        PdfDocument::Status st = PdfDocument::Status::damaged;
        auto doc = PdfDocument::open(path, &st, QString::fromLatin1(c.password));
        EXPECT_EQ(st, c.want) << c.password;
        ASSERT_EQ(bool(doc), c.want == PdfDocument::Status::opened) << c.password;
        // The locked rows are done here; only the opened ones have text to read.
        if (!doc) continue;
        QStringList words;
        for (const PdfWord& w : doc->words(0)) words << w.text;
        EXPECT_EQ(words, (QStringList{"Locked", "text"})) << c.password;
    }
}

TEST(PdfEngine, LinksLeadOutOrToAPageWithAreasFromTheTopLeft) {
    FixturePdf pdf;
    FixturePage first{400, 500};
    // The third link names page index 7. The fixture writes that as a reference to object 5 + 2 *
    // 7 = 19, while this file ends at object 8, so the target does not exist.
    first.links << FixtureLink{"10 440 110 480", "https://example.org/a b"}
                << FixtureLink{"20 100 220 60", {}, 1, "/XYZ 30 250 0"}
                << FixtureLink{"0 0 50 50", {}, 7}
                << FixtureLink{"60 0 90 50", {}, -1, {}, "<< /S /Launch /F (calc.exe) >>"};
    // The pages differ in height, 500 and 400 points, so that a position turned over with the
    // wrong page's height gives a wrong number below.
    pdf.pages << first << FixturePage{300, 400};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    const QList<PdfLinkArea> links = doc->links(0);
    // The link to a page the file lacks and the launch are no links the viewer follows.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].target.url, QUrl(QStringLiteral("https://example.org/a b")));
    // Page numbers of links are 0-based, and -1 marks a link that leads out of the document.
    EXPECT_EQ(links[0].target.page, -1);
    // Half a point of slack on each edge and length allows for rounding in the engine.
    const auto near = [](const QRectF& got, const QRectF& want) {
        return std::abs(got.left() - want.left()) < 0.5 && std::abs(got.top() - want.top()) < 0.5 &&
               std::abs(got.width() - want.width()) < 0.5 && std::abs(got.height() - want.height()) < 0.5;
    };
    // The page is 500 high, so the top edge is 500 - 480 = 20 and the height is 480 - 440 = 40.
    EXPECT_TRUE(near(links[0].rect, QRectF(10, 20, 100, 40)));
    // A rectangle given bottom above top is the same area.
    EXPECT_TRUE(near(links[1].rect, QRectF(20, 400, 200, 40)));
    EXPECT_TRUE(links[1].target.url.isEmpty());
    EXPECT_EQ(links[1].target.page, 1);
    EXPECT_NEAR(links[1].target.location.x(), 30, 0.5);
    // The height of the target page counts, not that of the page holding the link: 400 - 250 =
    // 150, where the first page's 500 would give 250.
    EXPECT_NEAR(links[1].target.location.y(), 400 - 250, 0.5);
    // A page without links and an index outside the document, one past the end or negative, all
    // give an empty list.
    EXPECT_TRUE(doc->links(1).isEmpty());
    EXPECT_TRUE(doc->links(2).isEmpty());
    EXPECT_TRUE(doc->links(-1).isEmpty());
}

TEST(PdfEngine, BadInputIsRefusedNotCrashed) {
    QTemporaryDir dir;
    const QByteArray good = engineTwoPages().bytes();
    QByteArray damaged = good;
    // This also turns each "endobj" into "endjbo". The length stays the same, so the
    // cross-reference offsets still point at the right bytes and the objects themselves are what
    // fails to parse.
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
        // Set to opened so that a refusal has to overwrite it.
        PdfDocument::Status st = PdfDocument::Status::opened;
        auto doc = PdfDocument::open(path, &st);
        // Poppler may rebuild a document from what is left; then it must not offer pages it lacks.
        if (doc) {
            EXPECT_EQ(st, PdfDocument::Status::opened);
            // The images are dropped on purpose: a rebuilt page may look like anything, as long as
            // drawing it ends normally.
            for (int i = 0; i < doc->pageCount(); ++i) (void)doc->renderPage(i, 1);
            // pageCount() is one past the last valid index and must have no size.
            EXPECT_TRUE(doc->pageSize(doc->pageCount()).isEmpty()) << c.name;
        } else {
            EXPECT_EQ(st, PdfDocument::Status::damaged) << c.name;
        }
        auto fromBytes = PdfDocument::fromBytes(c.bytes, &st);
        // The bytes may be rebuilt into a document here as well; just the refusal has a fixed
        // status.
        if (!fromBytes) {
            EXPECT_EQ(st, PdfDocument::Status::damaged) << c.name;
        }
    }
    PdfDocument::Status st = PdfDocument::Status::opened;
    // A path with no file behind it is told apart from a file that is no readable PDF.
    EXPECT_FALSE(PdfDocument::open(dir.filePath("missing.pdf"), &st));
    EXPECT_EQ(st, PdfDocument::Status::missing);
}

TEST(PdfEngine, AFileShortenedByAnotherProgramWhileItOpensIsRefusedNotCrashed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shrinking.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Large enough to reach past the first page of memory, so a mapped view would read past the end.
    QByteArray bytes = engineTwoPages().bytes();
    // The spaces go in just before the end marker, after the cross-references and the startxref
    // number, so no offset shifts and the file would open if left alone.
    bytes.insert(bytes.indexOf("%%EOF"), QByteArray(64 * 1024, ' '));
    f.write(bytes);
    f.close();
    // The observer is handed the path and cuts the file to zero bytes while open() is still at
    // work.
    PdfDocument::setOpenObserverForTests([](const QString& opened) { QFile::resize(opened, 0); });
    PdfDocument::Status st = PdfDocument::Status::opened;
    const auto doc = PdfDocument::open(path, &st);
    // Cleared before the checks, or later opens in this process would have their files cut as
    // well.
    PdfDocument::setOpenObserverForTests({});
    EXPECT_FALSE(doc);
    EXPECT_EQ(st, PdfDocument::Status::damaged);
}

TEST(PdfEngine, ZeroAndHugePagesRenderWithinTheBound) {
    FixturePdf pdf;
    pdf.pages << FixturePage{0, 0, {}} << FixturePage{14400, 14400, {}} << FixturePage{200, 100, {}} << FixturePage{612, 792, {}};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 4);
    // A zero box is no page to draw, whatever the engine falls back to.
    if (doc->pageSize(0).isEmpty()) { EXPECT_TRUE(doc->renderPage(0, 2).isNull()); }
    // No image over 64 MiB at 4 bytes a pixel, whatever was asked; it fills most of that room.
    constexpr double kCapBytes = 64.0 * 1024 * 1024;
    // The region is in pixels of the scaled page, not in points: the huge page is 28800 pixels
    // wide at scale 2, so a region starting at 20000 lies inside it.
    struct Case {
        const char* name;
        int page;
        double scale;
        QRect region; // empty: the whole page
        QSize expected; // empty: brought down to the cap, in the asked shape
    };
    // The cap is 67,108,864 bytes or 16,777,216 pixels. A region of 6000 x 9000 has 54,000,000
    // pixels and must shrink; one of 4000 x 4000 has 16,000,000, just under, and must come back at
    // its full size.
    const Case cases[] = {
        // 14400 pt square at 2 px/pt would be 829 megapixels.
        {"huge page whole", 1, 2, {}, {}},
        {"huge page, region over the cap", 1, 2, QRect(0, 0, 6000, 9000), {}},
        // Deep in a huge page, a region under the cap keeps its sharpness.
        {"huge page, region under the cap", 1, 2, QRect(20000, 20000, 4000, 4000), QSize(4000, 4000)},
        {"small page", 2, 2, {}, QSize(400, 200)},
        {"letter page at 2 px/pt", 3, 2, {}, QSize(1224, 1584)},
        {"letter page region", 3, 1.5, QRect(100, 100, 300, 200), QSize(300, 200)},
    };
    for (const Case& c : cases) {
        const QImage img = c.region.isEmpty() ? doc->renderPage(c.page, c.scale) : doc->render(c.page, c.scale, c.region);
        ASSERT_FALSE(img.isNull()) << c.name;
        // Taken as double because an uncapped 28800 x 28800 image at 4 bytes a pixel would
        // overflow an int and could slip under the limit.
        const double bytes = double(img.width()) * img.height() * 4;
        EXPECT_LE(bytes, kCapBytes) << c.name;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(img.size(), c.expected) << c.name;
            continue;
        }
        // Guards against shrinking too far. The square page fits exactly at 4096 x 4096, and a 2:3
        // region at about 3344 x 5016 loses well under one percent to rounding.
        EXPECT_GT(bytes, kCapBytes * 0.99) << c.name;
        // Width and height must shrink by the same factor: the 6000 x 9000 region keeps its ratio
        // of 0.667.
        const QSizeF asked = c.region.isEmpty() ? doc->pageSize(c.page) * c.scale : QSizeF(c.region.size());
        EXPECT_NEAR(double(img.width()) / img.height(), asked.width() / asked.height(), 0.01) << c.name;
    }
}

TEST(PdfEngine, ARenderEndsWhenCancelledMidway) {
    FixturePdf pdf;
    // The first page takes far longer to draw than the waits below, so an early end can come only
    // from the cancel. The second is quick and shows the document still works afterwards.
    pdf.pages << fixtureSlowPage() << FixturePage{612, 792, fixtureTextLine(72, 700, "Next")};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    // Shared by both threads: the worker's render reads it, while this thread watches its counter
    // and sets it.
    PdfRenderCancel cancel;
    std::atomic<bool> done = false;
    // Not atomic, and it need not be: the worker writes it and this thread reads it only after
    // join().
    QImage image;
    std::thread worker([&] {
        image = doc->renderPage(0, 1, &cancel);
        done = true;
    });
    // The engine is drawing once it asks whether to stop.
    const bool drawing = QTest::qWaitFor([&] { return cancel.asked.load() > 0 || done; }, 15000);
    cancel.cancel();
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 15000);
    // Joined before any check, since a std::thread destroyed while joinable ends the process. If
    // the cancel were ignored, this would block until the page is drawn and the test would then
    // fail on `ended`.
    worker.join();
    EXPECT_TRUE(ended) << "the render went on after the cancel";
    EXPECT_TRUE(drawing);
    // A null image alone could also come from a failed render; the counter shows that the engine
    // reached the point where it can stop.
    EXPECT_GT(cancel.asked.load(), 0) << "the engine never asked";
    EXPECT_TRUE(image.isNull());
    // The same document draws the next page at once.
    EXPECT_EQ(doc->renderPage(1, 1).size(), QSize(612, 792));
    // Cancelled before it starts, nothing is drawn.
    PdfRenderCancel early;
    early.cancel();
    EXPECT_TRUE(doc->renderPage(1, 1, &early).isNull());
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
    // The baseline is 792 - 700 = 92 from the top. With 12 pt text the box has to lie between 78
    // and 96, which a box still counted from the bottom would miss by hundreds of points.
    EXPECT_GT(words[0].box.top(), 792 - 700 - 14);
    EXPECT_LT(words[0].box.bottom(), 792 - 700 + 4);
    EXPECT_GT(words[1].box.left(), words[0].box.right());
    // The page without text and an index past the end both give an empty list, not an error.
    EXPECT_TRUE(doc->words(1).isEmpty());
    EXPECT_TRUE(doc->words(7).isEmpty());
}

TEST(PdfEngine, OutlineDestinationsOfEveryKind) {
    FixturePdf pdf;
    pdf.pages << FixturePage{600, 800, {}} << FixturePage{400, 500, {}};
    // `tail` is what follows the page reference in the file. The three flags say which numbers the
    // destination really gives, as a null, or a zoom of 0, means that none is set; `l`, `t` and
    // `z` are the values expected where a flag is true.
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
    // All of these aim at the first page, which is 800 high, so a file height of 700 becomes 800 -
    // 700 = 100 and 450 becomes 350.
    for (const Case& c : cases) pdf.outline << FixtureOutline{"Item " + c.tail, c.tail, 0};
    pdf.outline << FixtureOutline{"Second page", "/Fit", 1};
    auto doc = PdfDocument::fromBytes(pdf.bytes());
    ASSERT_TRUE(doc);
    const QList<PdfOutlineItem> items = doc->outline();
    // One more than the cases, for "Second page". It has to hold before the items are indexed
    // below.
    ASSERT_EQ(items.size(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const PdfOutlineItem& it = items[int(i)];
        SCOPED_TRACE(c.tail.constData());
        EXPECT_EQ(it.title, QString::fromLatin1("Item " + c.tail));
        ASSERT_TRUE(it.hasDestination);
        const PdfDestination& d = it.destination;
        // Outline pages are 1-based: the fixture's page 0 comes back as 1, unlike the 0-based
        // pages of links.
        EXPECT_EQ(d.page, 1);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.hasLeft, c.left);
        EXPECT_EQ(d.hasTop, c.top);
        EXPECT_EQ(d.hasZoom, c.zoom);
        // A number whose flag is off has no agreed value, so it is left unchecked.
        if (c.left) { EXPECT_NEAR(d.left, c.l, 0.5); }
        if (c.top) { EXPECT_NEAR(d.top, c.t, 0.5); }
        if (c.zoom) { EXPECT_DOUBLE_EQ(d.zoom, c.z); }
    }
    // The /FitR row is the last case, hence this index; a row added after it would break the
    // lookup. Its file numbers are left, bottom, right, top, so the bottom edge is 800 - 200 =
    // 600.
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
        // The block ends the painter and then the writer, which completes the file before it is
        // opened below.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        // At 72 dots per inch one painter unit is one point, so a render at scale 2 doubles the
        // coordinates.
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
    // 144 dots per inch is 2 pixels a point, the scale used above. With -singlefile the output is
    // named ref.png, without a page number.
    proc.start(pdftoppm, {"-r", "144", "-f", "1", "-l", "1", "-png", "-singlefile", path, dir.filePath("ref")});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0);
    const QImage ref = QImage(dir.filePath("ref.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(ref.isNull());
    // The two may round a fractional page size differently, so one pixel is allowed and only the
    // area both cover is compared.
    ASSERT_LE(std::abs(ours.width() - ref.width()), 1);
    ASSERT_LE(std::abs(ours.height() - ref.height()), 1);
    const int w = std::min(ours.width(), ref.width()), h = std::min(ours.height(), ref.height());
    qint64 diff = 0, far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = ours.pixel(x, y), b = ref.pixel(x, y);
            // Sums the three channels, so a pixel's difference runs from 0 to 765.
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            diff += d;
            if (d > 96) ++far;
        }
    // Two limits, because the mean alone could hide a small spot that is badly wrong: besides it,
    // fewer than 1 pixel in 200 may differ by more than 96.
    EXPECT_LT(double(diff) / (double(w) * h), 2.0);
    EXPECT_LT(double(far) / (double(w) * h), 0.005);
    // The red box is where both put it: not a blank page compared with a blank page.
    EXPECT_GT(ours.pixelColor(2 * 140, 2 * 100).red(), 150);
    // The box is filled with (200, 30, 30); on white paper green would be 255 and fail here.
    EXPECT_LT(ours.pixelColor(2 * 140, 2 * 100).green(), 80);
}
