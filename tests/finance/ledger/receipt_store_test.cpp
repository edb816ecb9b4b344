/*
 * Covers the life of a receipt file from the copy into the receipts folder to its display. The
 * first group copies files with the fixture's stored() and reads the results back through
 * BizRepository's static name and kind functions. The second builds a real ReceiptViewer on such
 * copies, clicks its buttons by object name and looks at the body widget it chose. Pictures and
 * PDFs load after the constructor returns, so those checks poll with a time limit. Dialogs,
 * sharing and the openers are replaced by recorders, which have to be set before the click that
 * uses them.
 */
#include "finance/ledger/ledger_store_fixture.h"

#include "pdf/pdf_fixture.h"
#include "services/library/book_actions.h"
#include "support/qtry.h"
#include "ui/biz/receipt_viewer.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scroll_bars.h"
#include "ui/pdf/pdf_scrollbar.h"
#include "util/state_error.h"

#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::test {
namespace {

class ReceiptStore : public Fb3Test {};

// A PNG that says it is 10,000 by 10,000 pixels and holds no picture data.
QByteArray rvHugePngHeader(quint32 w, quint32 h) {
    // The CRC-32 that PNG prescribes, worked out bit by bit with the low bit first, starting from
    // all ones and inverted at the end. With a wrong sum a reader could refuse the file for its
    // checksum, and the picture's size would not be what is tested.
    const auto crc = [](const QByteArray& data) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : data) {
            c ^= quint8(ch);
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its integers with the highest byte first: 10000 is 0x2710 and becomes 00 00 27
    // 10.
    const auto be = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // After width and height come bit depth 8, colour type 6 (RGB with alpha) and three zero
    // bytes. The length 5 has to be given, because a QByteArray built from the bare literal would
    // end at its first zero.
    const QByteArray ihdr = QByteArray("IHDR") + be(w) + be(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length field counts only the data, 4 + 4 + 5 = 13 bytes, while the checksum also covers
    // the four letters of the chunk type.
    png += be(13) + ihdr + be(crc(ihdr));
    png += be(0) + QByteArray("IEND") + be(crc("IEND"));
    return png;
}

TEST_F(ReceiptStore, ACopyIsWholeInTheReceiptsFolderUnderItsStampedName) {
    // 300,004 bytes with a zero near the end: a copy that stops at a zero byte or loses its tail
    // compares unequal.
    const QByteArray bytes = QByteArray(300000, 'x') + QByteArray("\0end", 4);
    // The names try a space, both kinds of quote, letters outside Latin and, with empty.txt, a
    // source of no bytes, which must still give a copy.
    for (const QString& name : {QStringLiteral("bill.pdf"), QStringLiteral("my bill 's \"q\".jpg"),
                               QString::fromUtf8("영수증 사진.png"), QStringLiteral("empty.txt")}) {
        const QByteArray content = name == QLatin1String("empty.txt") ? QByteArray() : bytes;
        const QString source = writeFile(name, content);
        const QString copy = stored(source);
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(receiptsFolder()).absoluteFilePath()) << name.toStdString();
        // The name is escaped because its dot would otherwise match any character. The anchors and
        // the exact count of sixteen digits leave no room for a further prefix or suffix.
        const QRegularExpression form(QStringLiteral("^rcpt_[0-9]{16}_") + QRegularExpression::escape(name) + QStringLiteral("$"));
        EXPECT_TRUE(form.match(QFileInfo(copy).fileName()).hasMatch()) << copy.toStdString();
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << name.toStdString();
        EXPECT_EQ(BizRepository::receiptName(copy), name);
        // For a copy that lies where it was put, receiptReal gives back the same path.
        EXPECT_EQ(BizRepository::receiptReal(copy), copy);
    }
    EXPECT_EQ(receiptFiles().size(), 4) << "no partial or hidden files beside the copies";
}

TEST_F(ReceiptStore, NamesAndKindsFollowTheFileName) {
    // The stamp is cut off only when digits, an underscore and a further name follow "rcpt_":
    // "rcpt_17_scan.JPEG" becomes "scan.JPEG", but "rcpt_x_bill.pdf" and "rcpt_12_" stay whole. A
    // backslash ends a folder just as a slash does. The kind comes from the last extension in
    // either case, so "x.jpg.pdf" is a PDF and "bill.pdf.txt" is neither kind.
    const struct {
        const char* path;
        const char* name;
        bool pdf, image;
    } cases[] = {
        {"/w/receipts/rcpt_1700000000000000_bill.pdf", "bill.pdf", true, false},
        {"C:\\ws\\receipts\\rcpt_17_scan.JPEG", "scan.JPEG", false, true},
        {"/a/b/rcpt_x_bill.pdf", "rcpt_x_bill.pdf", true, false},
        {"/a/rcpt_12_", "rcpt_12_", false, false},
        {"plain.TIF", "plain.TIF", false, true},
        {"photo.HEIC", "photo.HEIC", false, true},
        {"bill.pdf.txt", "bill.pdf.txt", false, false},
        {"x.jpg.pdf", "x.jpg.pdf", true, false},
        {"a.tiff", "a.tiff", false, true},
        {"a.jpgx", "a.jpgx", false, false},
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(BizRepository::receiptName(path), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(BizRepository::receiptIsPdf(path), c.pdf) << c.path;
        EXPECT_EQ(BizRepository::receiptIsImage(path), c.image) << c.path;
    }
}

TEST_F(ReceiptStore, OnlyRegularFilesAreCopiedAndAFailureLeavesNothing) {
    const QString folder = QDir(outside).filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);
    const QString fifo = QDir(outside).filePath(QStringLiteral("pipe.pdf"));
    // Opening a FIFO for reading normally blocks until something writes to it, so a copy that
    // opened this one without checking its type first could hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = QDir(outside).filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString dangling = QDir(outside).filePath(QStringLiteral("dangling.pdf"));
    // A symbolic link may point at a path that does not exist, so making it succeeds; only
    // following it fails.
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("gone")), dangling));
    for (const QString& source : {folder, fifo, linkToFifo, dangling, QStringLiteral("/dev/null"),
                                  QDir(outside).filePath(QStringLiteral("missing.png")), QString()}) {
        // ADD_FAILURE is reached only if stored() returns, and it does not stop the loop, so one
        // run reports each source that was wrongly accepted. An exception of another type is not
        // caught here and fails the test.
        try {
            stored(source);
            ADD_FAILURE() << "stored " << source.toStdString();
        } catch (const StateError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << source.toStdString();
        }
    }
    EXPECT_EQ(receiptFiles(), QStringList()) << "nothing under a receipt's name";
    // A link to a regular file is the file.
    const QString real = writeFile(QStringLiteral("real.png"), "png");
    const QString link = QDir(outside).filePath(QStringLiteral("alias.png"));
    ASSERT_TRUE(QFile::link(real, link));
    // The copy is a file of its own and takes the name of the link, alias.png, not that of the
    // target, real.png.
    const QString copy = stored(link);
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(BizRepository::receiptName(copy), QStringLiteral("alias.png"));
}

TEST_F(ReceiptStore, AFullFolderFailsTheCopyWithoutALeftover) {
    // The receipts folder as a file: no copy can be made in it.
    QDir().rmdir(receiptsFolder());
    // rmdir removes only an empty folder, so nothing may be stored before this point. If the
    // folder were still there, opening its path for writing would fail and the assertion would
    // stop the test. Unlike a folder without write permission, a plain file in its place also
    // stops a process that runs as root.
    QFile blocker(receiptsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString source = writeFile(QStringLiteral("bill.pdf"), "pdf");
    EXPECT_THROW(stored(source), StateError);
    // The failed copy must not have replaced the blocking file with a new folder.
    EXPECT_TRUE(QFileInfo(receiptsFolder()).isFile());
}

// --- the viewer -----------------------------------------------------------------------------

class ReceiptViewerTest : public Fb3Test {
  protected:
    void SetUp() override {
        Fb3Test::SetUp();
        // Both openers are handed out by reference and outlive a single test, so their values are
        // kept here for TearDown to put back.
        savedOpener = receiptOpener();
        savedFolderOpener = BookActions::folderOpener();
    }
    // A test may install lambdas that capture its local lists by reference. Those lists are gone
    // when the test body ends, so the old openers have to return before anything else can call
    // them.
    void TearDown() override {
        receiptOpener() = savedOpener;
        BookActions::folderOpener() = savedFolderOpener;
        Fb3Test::TearDown();
    }
    ReceiptOpener savedOpener;
    BookActions::FolderOpener savedFolderOpener;
    // The fixed size of 900 by 700 makes the fitted sizes repeatable, and show() is needed for the
    // visibility checks. The caller owns the viewer: in viewer(...)->index() it lives only to the
    // end of that expression, so widgets found in it must not be kept longer.
    std::unique_ptr<ReceiptViewer> viewer(const QStringList& paths, const QString& title, int index, bool compact = false) {
        auto v = std::make_unique<ReceiptViewer>(paths, title, index, compact);
        v->resize(900, 700);
        v->show();
        return v;
    }
    // The message of the snack bar shown last in `window`.
    static QString snack(QWidget* window) {
        // Hidden bars and labels of at most two characters are passed over, and the first text
        // left is returned. With no such label the result is a null string, so the function can be
        // polled before a bar has appeared.
        for (auto* s : window->window()->findChildren<TimedSnackBar*>())
            if (s->isVisible())
                for (auto* l : s->findChildren<QLabel*>())
                    if (l->text().size() > 2) return l->text();
        return {};
    }
};

TEST_F(ReceiptViewerTest, TheIndexIsClampedAndPagingShowsOnlyForSeveral) {
    const QString a = stored(writePicture(QStringLiteral("a.png"), QSize(40, 30)));
    const QString b = stored(writeFile(QStringLiteral("b.txt"), "text"));
    const QString c = stored(writePdf(QStringLiteral("c.pdf"), 1));
    // Index 5 of three files is clamped to 2, the last one, which is why the next button is
    // disabled below and the position reads 3 / 3.
    auto v = viewer({a, b, c}, QStringLiteral("2025-03-01 · Rent"), 5);
    EXPECT_EQ(v->index(), 2);
    EXPECT_EQ(v->bodyKind(), QStringLiteral("pdf"));
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("rcpt-name"))->text(), QStringLiteral("c.pdf"));
    EXPECT_EQ(v->subline(), QStringLiteral("2025-03-01 · Rent · 3 / 3"));
    auto* prev = v->findChild<QToolButton*>(QStringLiteral("rcpt-prev"));
    auto* next = v->findChild<QToolButton*>(QStringLiteral("rcpt-next"));
    ASSERT_TRUE(prev && next);
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Paging happens within click(), so the new body can be checked without waiting.
    prev->click();
    EXPECT_EQ(v->bodyKind(), QStringLiteral("other"));
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("rcpt-other-name"))->text(), QStringLiteral("b.txt"));
    prev->click();
    EXPECT_EQ(v->bodyKind(), QStringLiteral("image"));
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_EQ(viewer({a, b}, QString(), -3)->index(), 0);

    // With a single file the paging buttons are not made and the position is left out of the line
    // below the name. Without a title as well, that line is empty and its label hidden; with the
    // title "T" it is just "T".
    auto one = viewer({a}, QString(), 0);
    EXPECT_EQ(one->findChild<QToolButton*>(QStringLiteral("rcpt-prev")), nullptr);
    EXPECT_EQ(one->subline(), QString());
    EXPECT_FALSE(one->findChild<QLabel*>(QStringLiteral("rcpt-sub"))->isVisible());
    EXPECT_EQ(viewer({a}, QStringLiteral("T"), 0)->subline(), QStringLiteral("T"));
}

TEST_F(ReceiptViewerTest, MissingDamagedAndLockedFilesGetTheirFaces) {
    // The name makes it a PDF and the first bytes look like one, so the damage shows only when the
    // document is loaded.
    const QString damaged = stored(writeFile(QStringLiteral("broken.pdf"), "%PDF-1.4\nnot really"));
    pdftest::FixturePdf locked;
    locked.pages = {pdftest::FixturePage{}};
    locked.encrypt = true;
    locked.userPassword = "secret";
    const QString lockedSource = QDir(outside).filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(locked.write(lockedSource));
    const QString lockedCopy = stored(lockedSource);
    // A path in the form of a stamped copy that is not on the disk. The one digit is enough of a
    // stamp for the shown name to be gone.png.
    const QString gone = QDir(receiptsFolder()).filePath(QStringLiteral("rcpt_1_gone.png"));

    auto v = viewer({gone}, QString(), 0);
    // A missing file is noticed while the viewer is built, so this needs no waiting, unlike the
    // two PDFs below.
    EXPECT_EQ(v->bodyKind(), QStringLiteral("missing"));
    EXPECT_EQ(qobject_cast<QLabel*>(v->body())->text(), L10nService::instance().tr(QStringLiteral("rcptMissing")));
    EXPECT_EQ(v->shownName(), QStringLiteral("gone.png"));

    const struct {
        QString path;
        const char* key;
    } pdfs[] = {{damaged, "pdfViewerDamaged"}, {lockedCopy, "pdfViewerLocked"}};
    for (const auto& c : pdfs) {
        auto w = viewer({c.path}, QString(), 0);
        // The body turns into "other" only once loading has failed. The label with the reason is
        // looked up after that, since findChild could give null before.
        QTRY_COMPARE_WITH_TIMEOUT(w->bodyKind(), QStringLiteral("other"), 15000);
        const QString name = BizRepository::receiptName(c.path);
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("rcpt-other-reason"))->text(),
                  L10nService::instance().t(QString::fromLatin1(c.key), {{QStringLiteral("name"), name}}));
    }
}

// A picture is decoded into the box it is fitted to, so that it is drawn as decoded: neither a
// larger picture scaled again when painted, nor one short of the box.
TEST_F(ReceiptViewerTest, APictureIsDecodedAtTheSizeItIsShown) {
    // A wide and a tall source, so the fit is tried with two different shapes.
    for (const QSize source : {QSize(3000, 2000), QSize(1200, 3000)}) {
        SCOPED_TRACE(source.width());
        const QString picture = stored(writePicture(QStringLiteral("fit.png"), source));
        auto v = viewer({picture}, QString(), 0);
        auto* image = qobject_cast<ReceiptImageView*>(v->body());
        ASSERT_NE(image, nullptr);
        // Decoding runs on after the view is shown. isDecoded() alone is not enough, as it also
        // turns true for a picture that could not be read.
        QTRY_VERIFY_WITH_TIMEOUT(image->isDecoded() && !image->image().isNull(), 15000);
        // The view keeps 16 pixels of each dimension free, and the decoded image is measured in
        // device pixels. A view of 900 by 600 at ratio 2 gives a box of 1768 by 1168.
        const QSizeF box = QSizeF(image->size() - QSize(16, 16)) * image->devicePixelRatioF();
        const QSizeF shown = QSizeF(source).scaled(box, Qt::KeepAspectRatio);
        // The fit may end in a fraction while an image has whole pixels: 3000 by 2000 in a box of
        // 884 by 600 gives 884 by 589.33. Hence the tolerance of one pixel.
        EXPECT_NEAR(image->image().width(), shown.width(), 1.0);
        EXPECT_NEAR(image->image().height(), shown.height(), 1.0);
    }
}

// Gradients under a fine checker and coarse bars: decoded at another size and scaled again when
// painted, the checker aliases and the bars' edges blur.
QImage rvDetailedPicture(QSize size, bool translucent) {
    // Both formats hold 32 bits a pixel, which the cast of the scan line to QRgb relies on. ARGB32
    // is not premultiplied, so the colours can be written as they are.
    QImage image(size, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Checker cells are 3 by 5 pixels and bars 97 wide. At x = 100, y = 0, x / 3 is 33 and
            // odd, so fine is true, and x / 97 is 1, so bar is true too.
            const bool fine = (x / 3 + y / 5) % 2, bar = (x / 97) % 2;
            // Alpha falls from 255 at the left edge to 56 at the right, so the background shines
            // through by a different amount along each row.
            const int alpha = translucent ? 255 - x * 200 / size.width() : 255;
            line[x] = qRgba(x * 255 / size.width(), bar ? 40 : y * 255 / size.height(), fine ? 225 : 30, alpha);
        }
    }
    return image;
}

// What the view shows is the picture as the reader decodes it at the fitted size, put down where
// the view centres it: nothing decoded at another size and scaled again, no colour changed by a
// change of format.
TEST_F(ReceiptViewerTest, TheShownPictureIsTheReadersDecodeAtTheFittedSize) {
    const struct {
        const char* name;
        QSize size;
        bool translucent;
        const char* format;
    } cases[] = {{"photo.jpg", {3000, 2000}, false, "JPEG"}, {"scan.png", {1100, 2600}, true, "PNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = QDir(outside).filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(rvDetailedPicture(c.size, c.translucent).save(source, c.format, 90));
        const QString picture = stored(source);
        auto v = viewer({picture}, QString(), 0);
        auto* image = qobject_cast<ReceiptImageView*>(v->body());
        ASSERT_NE(image, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(image->isDecoded() && !image->image().isNull(), 15000);
        // The expected image below is laid out in logical pixels, which match the grabbed ones
        // only at a ratio of 1.
        ASSERT_EQ(image->devicePixelRatioF(), 1.0);

        QImageReader reader(picture);
        const QSize fitted = c.size.scaled(image->size() - QSize(16, 16), Qt::KeepAspectRatio);
        // The size has to be set before read(). A decoder may use it while decoding, as the one
        // for JPEG can, so scaling a full decode afterwards could give other pixels.
        reader.setScaledSize(fitted);
        const QImage decoded = reader.read();
        ASSERT_EQ(decoded.size(), fitted);
        QImage expected(image->size(), QImage::Format_RGB32);
        expected.fill(QColor(0xF3, 0xF4, 0xF6));
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before its pixels are read.
            QPainter p(&expected);
            const QPointF centre = QRectF(image->rect()).center();
            // The corner is rounded to whole pixels, since a half-pixel offset would resample the
            // picture. A width of 883 in a view of 900 gives 450 - 441.5 = 8.5, which is rounded
            // to 9.
            p.drawImage(QPointF(std::round(centre.x() - fitted.width() / 2.0), std::round(centre.y() - fitted.height() / 2.0)), decoded);
        }
        const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), expected.size());
        qint64 total = 0;
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                // The difference of a pixel is that of its worst channel, so an error in one
                // colour is not thinned out by the other two.
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                total += d;
                worst = std::max(worst, d);
            }
        }
        // The two limits catch different faults. The mean finds a slight change all over; the
        // maximum finds a few wrong pixels, which a mean over half a million would hide: a single
        // one off by 255 adds only about 0.0005.
        const double mean = double(total) / (qint64(shown.width()) * shown.height());
        EXPECT_LT(mean, 0.5);
        EXPECT_LE(worst, 8);
    }
}

TEST_F(ReceiptViewerTest, APdfPagesByItsThumbAndAPictureZoomsToEight) {
    const QString pdf = stored(writePdf(QStringLiteral("twelve.pdf"), 12));
    auto v = viewer({pdf}, QString(), 0);
    auto* shell = qobject_cast<PdfWithScrollbar*>(v->body());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->objectName(), QStringLiteral("rcpt-pdf-") + pdf);
    QTRY_VERIFY_WITH_TIMEOUT(shell->view()->isReady(), 15000);
    EXPECT_EQ(shell->view()->pages().size(), 12);
    // The dark thumb on the right edge, dragged down until the view is on page 7.
    PdfScrollThumb* thumb = nullptr;
    // The children are asked for as plain widgets and sorted out by dynamic_cast, which works
    // whether or not the thumb's class has a Qt meta-object of its own.
    for (QWidget* w : shell->view()->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<PdfScrollThumb*>(w)) thumb = t;
    ASSERT_NE(thumb, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(thumb->isVisible(), 10000);
    const QPoint grip = thumb->rect().center();
    const QPoint start = thumb->mapToGlobal(grip);
    // The events go straight to the thumb, past Qt's search for the widget under the pointer, so
    // each needs a local and a global position that agree.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &press);
    // The drag goes down two pixels at a time until the controller reports page 7, and gives up at
    // 2000 so that a thumb that does not react ends the loop. No page yet counts as 0.
    for (int dy = 2; dy < 2000 && shell->controller()->currentPage().value_or(0) < 7; dy += 2) {
        // A move is caused by no button but has the left one held down, as Qt reports a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, dy)), QPointF(start + QPoint(0, dy)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(thumb, &move);
    }
    // The release carries the position of the press, yet the view has to stay on page 7: letting
    // go must not scroll back.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grip), QPointF(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &release);
    EXPECT_EQ(shell->controller()->currentPage().value_or(-1), 7);

    const QString picture = stored(writePicture(QStringLiteral("big.png"), QSize(3000, 2000)));
    auto p = viewer({picture}, QString(), 0);
    auto* image = qobject_cast<ReceiptImageView*>(p->body());
    ASSERT_NE(image, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(image->isDecoded() && !image->image().isNull(), 15000);
    EXPECT_FALSE(image->isBroken());
    EXPECT_EQ(image->sourceSize(), QSize(3000, 2000));
    EXPECT_LE(image->image().width(), std::max(image->width(), image->height()) + 1)
        << "decoded at the size it is shown, not whole";
    // 20 lies above the largest zoom and is clamped to it.
    image->zoomAt(20, QPointF(image->rect().center()));
    EXPECT_EQ(image->zoom(), ReceiptImageView::kMaxZoom);
    // Zooming in starts a new and larger decode. The fitted picture cannot be wider than the 900
    // pixel window, so a width above 1000 proves that the new one has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(image->image().width() > 1000, 15000);
    // This ends below the fitted size, so the zoom is clamped to 1 and the pan falls back to zero,
    // although the point given is far from the centre.
    image->zoomAt(0.1, QPointF(10, 10));
    EXPECT_EQ(image->zoom(), 1);
    EXPECT_EQ(image->pan(), QPointF(0, 0)) << "at fit size there is nothing to pan";

    // All three have the name of a picture and cannot be decoded: a bare file header, a run of
    // equal bytes and a header without picture data. The HEIC literal is split because the f of
    // "ftyp" would otherwise be read as another hex digit of \x18, and its length is given because
    // it starts with zeros.
    for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"photo.HEIC", QByteArray("\0\0\0\x18" "ftypheic", 12)},
                                      {"noise.jpg", QByteArray(5000, '\x7f')},
                                      {"huge.png", rvHugePngHeader(10000, 10000)}}) {
        const QString bad = stored(writeFile(QString::fromLatin1(name), bytes));
        auto b = viewer({bad}, QString(), 0);
        auto* broken = qobject_cast<ReceiptImageView*>(b->body());
        ASSERT_NE(broken, nullptr) << name;
        QTRY_VERIFY_WITH_TIMEOUT(broken->isDecoded(), 15000);
        EXPECT_TRUE(broken->isBroken()) << name;
    }
}

TEST_F(ReceiptViewerTest, ExportRevealOpenAndShareActOnTheLocalFile) {
    const QString copy = stored(writeFile(QString::fromUtf8("영수증 1.txt"), "paid"));
    QStringList opened, revealed;
    // Both recorders return true, as an opener that succeeded, and keep the caller from starting a
    // real program.
    receiptOpener() = [&](const QUrl& url) {
        opened.append(url.toLocalFile());
        return true;
    };
    BookActions::folderOpener() = [&](const QString& folder) {
        revealed.append(folder);
        return true;
    };
    auto v = viewer({copy}, QString(), 0);
    const QString target = QDir(outside).filePath(QStringLiteral("saved copy.txt"));
    dialogs->saveAnswer = target;
    v->findChild<QToolButton*>(QStringLiteral("rcpt-export"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
    // The name suggested is the one the receipt had before it was stored, without the stamp.
    EXPECT_EQ(dialogs->saveSuggested, QString::fromUtf8("영수증 1.txt"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("paid"));
    QTRY_COMPARE_WITH_TIMEOUT(snack(v.get()), QStringLiteral("Saved to ") + target, 10000);

    // The parent folders do not exist, so the write fails. Only the start of the message is
    // compared, as the reason after it is not fixed here.
    dialogs->saveAnswer = QDir(outside).filePath(QStringLiteral("no/such/folder/x.txt"));
    v->findChild<QToolButton*>(QStringLiteral("rcpt-export"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(snack(v.get()).startsWith(L10nService::instance().tr(QStringLiteral("bkaExportFailed")) + QLatin1Char(' ')), 10000);
    // An empty answer stands for a cancelled dialog: the viewer has asked once more and the count
    // shows it.
    const int asked = dialogs->saveAsked;
    dialogs->saveAnswer.clear();
    v->findChild<QToolButton*>(QStringLiteral("rcpt-export"))->click();
    EXPECT_EQ(dialogs->saveAsked, asked + 1);

    v->findChild<QToolButton*>(QStringLiteral("rcpt-reveal"))->click();
    v->findChild<QToolButton*>(QStringLiteral("rcpt-open"))->click();
    // Showing the receipt passes on the folder it lies in, opening it passes the file itself.
    EXPECT_EQ(revealed, QStringList{QFileInfo(copy).absolutePath()});
    EXPECT_EQ(opened, QStringList{copy});
    v->findChild<QToolButton*>(QStringLiteral("rcpt-share"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(share->requests.size(), 1, 10000);
    EXPECT_EQ(share->requests.at(0).paths, QStringList{copy});

    // Compact: the three actions sit in the menu.
    auto c = viewer({copy}, QString(), 0, true);
    EXPECT_EQ(c->findChild<QToolButton*>(QStringLiteral("rcpt-export")), nullptr);
    auto* menu = c->findChild<QMenu*>(QStringLiteral("rcpt-menu"));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions()) texts.append(a->text());
    EXPECT_EQ(texts, (QStringList{"Save a copy", "Show in folder", "Open in default app"}));
    // The third entry is the one that opens the file, so the recorder goes from one call to two.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(opened.size(), 2);

    // A receipt gone from the disk: the share is refused with a message, nothing thrown.
    QFile::remove(copy);
    auto gone = viewer({copy}, QString(), 0);
    gone->findChild<QToolButton*>(QStringLiteral("rcpt-share"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(snack(gone.get()).contains(copy), 10000);
    // The one request is that of the earlier share; the refused one did not get through.
    EXPECT_EQ(share->requests.size(), 1);
}

} // namespace
} // namespace zelvora::test
