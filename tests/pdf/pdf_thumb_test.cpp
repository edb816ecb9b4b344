/*
 * Tests the thumbnail of a PDF's first page together with the cache shared by all such views. A
 * view looks its path up in the cache when it is made: a stored picture or failure loads it at
 * once, otherwise it shows a spinner while the page is rendered, and the result is stored under
 * the path. The tests follow that path with generated and broken files, and use renderCount to
 * tell a cache hit from a new rendering. As the cache outlives a single test, the fixture clears
 * it and restores its limit before and after each one.
 */
#include "ui/pdf/pdf_first_page_thumb.h"

#include "pdf_fixture.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

class PdfThumbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PdfThumbCache::instance().clear();
        PdfThumbCache::instance().setLimit(PdfThumbCache::kDefaultLimit);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        PdfThumbCache::instance().clear();
        PdfThumbCache::instance().setLimit(PdfThumbCache::kDefaultLimit);
    }

    QString writePdf(const QString& name, const FixturePdf& pdf) {
        const QString path = dir.filePath(name);
        // ASSERT macros need a function that returns void, and this one returns the path, so a
        // failed write is recorded and the test goes on.
        EXPECT_TRUE(pdf.write(path));
        return path;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Returning closes the file, so its bytes are written out before a view opens the path.
        return path;
    }
    static FixturePdf onePage(double w, double h, const QByteArray& content = {}) {
        FixturePdf pdf;
        pdf.pages.append(FixturePage{w, h, content});
        return pdf;
    }
    // A view of `path`, waited for until it has loaded.
    std::unique_ptr<PdfFirstPageThumb> loadedThumb(const QString& path) {
        auto thumb = std::make_unique<PdfFirstPageThumb>(path, new QLabel(QStringLiteral("PDF")));
        thumb->resize(120, 170);
        // A path already in the cache is loaded by the constructor, so its signal has gone by
        // before a spy could listen, and waiting would run into the timeout.
        if (!thumb->isLoaded()) {
            QSignalSpy spy(thumb.get(), &PdfFirstPageThumb::loaded);
            EXPECT_TRUE(spy.wait(15000)) << path.toStdString();
        }
        return thumb;
    }

    // gtest makes a new fixture object for each test, so every test gets an empty folder, removed
    // after TearDown.
    QTemporaryDir dir;
};

TEST_F(PdfThumbTest, SizeFollowsThePageAtAFixedWidthAndTallPagesAreBounded) {
    struct Case {
        double w, h;
        QSize expected;
    };
    // The width is fixed at 240 and the height is cut to a whole number: 240 * 842 / 595 is 339.6
    // and gives 339. The strip is cut at four times its width, 4 * 240 = 960, where its full
    // height would be 24000.
    const Case cases[] = {
        {595, 842, QSize(240, 339)},  // A4 portrait
        {842, 595, QSize(240, 169)},  // A4 landscape
        {100, 10000, QSize(240, 960)}, // a strip: its top four widths only
        {14400, 14400, QSize(240, 240)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = writePdf(QStringLiteral("size%1.pdf").arg(n++), onePage(c.w, c.h, fixtureTextLine(10, c.h - 20, "Top")));
        auto thumb = loadedThumb(path);
        ASSERT_TRUE(thumb->hasPicture()) << c.w << "x" << c.h;
        EXPECT_EQ(thumb->picture().size(), c.expected) << c.w << "x" << c.h;
    }
}

TEST_F(PdfThumbTest, ColoursAreThePagesOwn) {
    // Red on the left half, blue on the right, green along the top.
    const QByteArray content = "1 0 0 rg 0 0 297 842 re f\n0 0 1 rg 297 0 298 842 re f\n0 1 0 rg 0 742 595 100 re f\n";
    const QString path = writePdf(QStringLiteral("colour.pdf"), onePage(595, 842, content));
    auto thumb = loadedThumb(path);
    ASSERT_TRUE(thumb->hasPicture());
    const QImage img = thumb->picture();
    // The scale is 240 / 595, about 0.4. The halves meet near x 120 and the green band, 100 points
    // high, covers about 40 rows at the top, as PDF counts y from the bottom. The three points lie
    // well inside their areas.
    EXPECT_EQ(QColor(img.pixel(60, 250)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(180, 250)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(120, 10)), QColor(Qt::green));
    EXPECT_EQ(qAlpha(img.pixel(120, 10)), 255);
}

TEST_F(PdfThumbTest, BlankPageIsWhiteNotTransparent) {
    const QString path = writePdf(QStringLiteral("blank.pdf"), onePage(595, 842));
    auto thumb = loadedThumb(path);
    ASSERT_TRUE(thumb->hasPicture());
    // The page draws nothing, so this white, with full alpha, has to come from the background put
    // under it.
    EXPECT_EQ(thumb->picture().pixel(120, 170), qRgba(255, 255, 255, 255));
}

TEST_F(PdfThumbTest, SecondViewOfAPathShowsThePictureAtOnceWithoutRendering) {
    const QString path = writePdf(QStringLiteral("again.pdf"), onePage(595, 842, "1 0 0 rg 0 0 595 842 re f\n"));
    auto first = loadedThumb(path);
    ASSERT_TRUE(first->hasPicture());
    // The count is shared by all views, so what matters is its difference from here and not its
    // value.
    const int renders = PdfFirstPageThumb::renderCount();
    // Made directly and not through loadedThumb, so the event loop gets no turn and the checks
    // below see the state the constructor left.
    PdfFirstPageThumb second(path, new QLabel);
    EXPECT_TRUE(second.isLoaded());
    EXPECT_FALSE(second.showsSpinner());
    EXPECT_EQ(second.picture(), first->picture());
    EXPECT_EQ(PdfFirstPageThumb::renderCount(), renders);
}

TEST_F(PdfThumbTest, FilesThatGiveNoPictureShowTheFallback) {
    FixturePdf locked = onePage(595, 842, fixtureTextLine(10, 800, "Secret"));
    locked.encrypt = true;
    locked.userPassword = "secret";
    FixturePdf noPages;
    struct Case {
        const char* name;
        QString path;
    };
    // The files are written while this table is built, apart from the last path, which is never
    // created.
    const Case cases[] = {
        {"empty", writeBytes(QStringLiteral("empty.pdf"), {})},
        {"not a pdf", writeBytes(QStringLiteral("letter.pdf"), "Dear friend, this is plain text.\n")},
        {"truncated", writeBytes(QStringLiteral("cut.pdf"), onePage(595, 842).bytes().left(120))},
        {"user password", writePdf(QStringLiteral("locked.pdf"), locked)},
        {"no pages", writePdf(QStringLiteral("nopages.pdf"), noPages)},
        {"zero width", writePdf(QStringLiteral("zero.pdf"), onePage(0, 842))},
        {"missing", dir.filePath(QStringLiteral("gone.pdf"))},
    };
    for (const Case& c : cases) {
        auto thumb = loadedThumb(c.path);
        // A failure counts as loaded too, so isLoaded alone does not mean that there is a picture.
        EXPECT_TRUE(thumb->isLoaded()) << c.name;
        EXPECT_FALSE(thumb->hasPicture()) << c.name;
        EXPECT_FALSE(thumb->fallback()->isHidden()) << c.name;
        // The cache tells a known failure from a path it has never seen, which would give none.
        EXPECT_EQ(PdfThumbCache::instance().find(c.path), PdfThumbCache::Hit::failure) << c.name;
    }
}

TEST_F(PdfThumbTest, FailureIsRememberedEvenAfterTheFileIsRepaired) {
    const QString path = writeBytes(QStringLiteral("broken.pdf"), "%PDF-1.4\ngarbage");
    auto first = loadedThumb(path);
    ASSERT_FALSE(first->hasPicture());
    // The file is now a valid PDF, but the cache goes by path and does not notice the new
    // contents.
    ASSERT_TRUE(onePage(595, 842).write(path));
    const int renders = PdfFirstPageThumb::renderCount();
    PdfFirstPageThumb second(path, new QLabel);
    EXPECT_TRUE(second.isLoaded());
    EXPECT_FALSE(second.hasPicture());
    EXPECT_FALSE(second.fallback()->isHidden());
    EXPECT_EQ(PdfFirstPageThumb::renderCount(), renders);
}

TEST_F(PdfThumbTest, CacheDropsTheLeastRecentlyUsedPictureAndKeepsFailures) {
    // The three pages differ by a single letter, so their pictures take nearly the same space,
    // which the limit below relies on.
    const QByteArray ink = "0.2 0.4 0.6 rg 20 20 400 700 re f\n";
    const QString a = writePdf(QStringLiteral("a.pdf"), onePage(595, 842, ink + fixtureTextLine(40, 780, "A")));
    const QString b = writePdf(QStringLiteral("b.pdf"), onePage(595, 842, ink + fixtureTextLine(40, 780, "B")));
    const QString c = writePdf(QStringLiteral("c.pdf"), onePage(595, 842, ink + fixtureTextLine(40, 780, "C")));
    const QString bad = writeBytes(QStringLiteral("bad.pdf"), "nothing");
    // Loaded first, so this failure is the oldest entry when pictures have to go.
    loadedThumb(bad);
    loadedThumb(a);
    const qint64 one = PdfThumbCache::instance().bytes();
    ASSERT_GT(one, 0);
    // Room for two pictures of this size, not three.
    PdfThumbCache::instance().setLimit(one * 2 + one / 2);
    loadedThumb(b);
    {
        PdfFirstPageThumb touch(a, new QLabel); // a is now the most recently used
        ASSERT_TRUE(touch.hasPicture());
    }
    // After the touch b is the picture unused for longest, so c pushes out b and not a.
    loadedThumb(c);
    EXPECT_LE(PdfThumbCache::instance().bytes(), PdfThumbCache::instance().limit());
    EXPECT_EQ(PdfThumbCache::instance().find(b), PdfThumbCache::Hit::none);
    EXPECT_EQ(PdfThumbCache::instance().find(bad), PdfThumbCache::Hit::failure);

    const int renders = PdfFirstPageThumb::renderCount();
    PdfFirstPageThumb hit(a, new QLabel);
    EXPECT_TRUE(hit.hasPicture());
    EXPECT_EQ(PdfFirstPageThumb::renderCount(), renders);

    auto again = loadedThumb(b);
    EXPECT_TRUE(again->hasPicture());
    // One more in all: the view of a came from the cache, and just the dropped b had to be
    // rendered again.
    EXPECT_EQ(PdfFirstPageThumb::renderCount(), renders + 1);
}

TEST_F(PdfThumbTest, ViewGoneBeforeTheResultStillFillsTheCache) {
    const QString path = writePdf(QStringLiteral("gone-view.pdf"), onePage(595, 842, "0 0 1 rg 0 0 595 842 re f\n"));
    {
        PdfFirstPageThumb thumb(path, new QLabel);
        // Still loading when the scope ends, as the event loop has had no turn. The view is
        // destroyed with its rendering under way.
        EXPECT_TRUE(thumb.showsSpinner());
    }
    // There is no view left to send a signal, so the cache itself is polled while the event loop
    // runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PdfThumbCache::instance().find(path) == PdfThumbCache::Hit::picture; }, 15000));
}

TEST_F(PdfThumbTest, APictureStoredAsBytesOnlyIsShownAndThenHeldDecoded) {
    const QString path = writePdf(QStringLiteral("bytes-only.pdf"), onePage(595, 842, "0 0 1 rg 0 0 595 842 re f\n"));
    // As the documents folder stores what it rendered on its own worker.
    const std::optional<QByteArray> png = PdfFirstPageThumb::renderFirstPage(path);
    ASSERT_TRUE(png);
    PdfThumbCache::instance().storePicture(path, *png);
    QImage held;
    ASSERT_EQ(PdfThumbCache::instance().find(path, nullptr, &held), PdfThumbCache::Hit::picture);
    // The path is known as a picture, but a null image shows that just its encoded bytes are held
    // so far.
    EXPECT_TRUE(held.isNull());

    // This view has to decode the stored bytes, and the decoded image then goes back into the
    // cache, as the second find shows.
    PdfFirstPageThumb first(path, new QLabel);
    ASSERT_TRUE(first.isLoaded());
    ASSERT_TRUE(first.hasPicture());
    EXPECT_EQ(QColor(first.picture().pixel(120, 170)), QColor(Qt::blue));
    QByteArray bytes;
    ASSERT_EQ(PdfThumbCache::instance().find(path, &bytes, &held), PdfThumbCache::Hit::picture);
    EXPECT_EQ(bytes, *png);
    EXPECT_EQ(held, first.picture());
}

TEST_F(PdfThumbTest, AViewFromTheCacheDrawsThePageCutToItsBoxAtItsFirstPaint) {
    // Red in the top left quarter, blue below the middle on the right.
    const QString path = writePdf(QStringLiteral("cover.pdf"),
                                  onePage(595, 842, "1 0 0 rg 0 421 297 421 re f\n0 0 1 rg 297 0 298 421 re f\n"));
    { auto warm = loadedThumb(path); }
    // The view that warmed the cache is already gone, so this one lives on the stored picture
    // alone.
    PdfFirstPageThumb view(path, new QLabel(QStringLiteral("PDF")));
    ASSERT_TRUE(view.isLoaded());
    // Wider than the page's shape: the page fills the width and its middle band is shown.
    view.resize(200, 100);
    const QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(200, 100));
    // At a width of 200 the 240 x 339 picture is about 282 high, and the 100 rows shown start near
    // row 91. The page's middle, near row 141, falls at y 50, so y 20 and 80 lie on either side of
    // it, as x 50 and 150 do of the centre.
    EXPECT_EQ(QColor(shot.pixel(50, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(150, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(50, 80)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(150, 80)), QColor(Qt::blue));
}

TEST_F(PdfThumbTest, GridShot) {
    const QString colour = writePdf(QStringLiteral("shot.pdf"),
                                    onePage(595, 842, "1 0 0 rg 40 600 200 200 re f\n0 0 1 rg 300 100 250 400 re f\n" +
                                                          fixtureTextLine(40, 560, "First page")));
    const QString broken = writeBytes(QStringLiteral("shot-broken.pdf"), "x");
    QWidget grid;
    grid.resize(260, 180);
    // Both views are children of the grid, which deletes them when it goes out of scope.
    auto* a = new PdfFirstPageThumb(colour, new QLabel(QStringLiteral("PDF")), &grid);
    auto* b = new PdfFirstPageThumb(broken, new QLabel(QStringLiteral("PDF")), &grid);
    a->setGeometry(5, 5, 120, 170);
    b->setGeometry(135, 5, 120, 170);
    grid.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->isLoaded() && b->isLoaded(); }, 15000));
    EXPECT_TRUE(a->hasPicture());
    EXPECT_FALSE(b->hasPicture());
    const QImage shot = grid.grab().toImage();
    EXPECT_TRUE(shot.save(QDir(test::screenshotFolder()).filePath(QStringLiteral("pdf_thumbs.png"))));
}

} // namespace
