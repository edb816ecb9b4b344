/*
 * Drives the PDF viewer widget through its real buttons and contents list, using files made on the
 * spot. The first test walks one outlined document through contents, paging and zoom, each stage
 * starting from the state the last one left. The others cover the optional action button and
 * inputs that cannot be shown, where an error label replaces the page view. Page changes and
 * drawing are awaited with timeouts, since they need not be done when a click returns.
 */
#include "study_page_fixture.h"

#include "ui/pdf/pdf_tab_viewer.h"

#include <QLabel>
#include <QPdfBookmarkModel>
#include <QPdfView>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

class PdfTabViewerTest : public StudyFixture {
  protected:
    // Waits until the window is exposed, because the visibility checks, clicks and grabs in the
    // tests need a viewer that is really on screen. The caller owns the viewer, and an empty
    // action means no action button.
    std::unique_ptr<PdfTabViewer> show(const QString& path, std::function<void()> action = {}) {
        auto v = std::make_unique<PdfTabViewer>(path, QStringLiteral("Book"), std::move(action));
        v->resize(900, 700);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
    // Prints a one-page PostScript file through Ghostscript, so `gs` must be on the search path.
    // The user password is what makes the file unreadable without a prompt; an owner password
    // alone would only restrict what a reader may do. A failed run is recorded as a test failure,
    // but the path is still returned.
    QString encryptedPdf() {
        const QString ps = file(QStringLiteral("page.ps"));
        writeFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Locked) show showpage\n");
        const QString out = file(QStringLiteral("locked.pdf"));
        QProcess gs;
        gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOwnerPassword=own"),
                                        QStringLiteral("-sUserPassword=usr"), QStringLiteral("-dEncryptionR=3"), QStringLiteral("-dKeyLength=128"),
                                        QStringLiteral("-o"), out, ps});
        EXPECT_TRUE(gs.waitForFinished(60000));
        EXPECT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
        return out;
    }
};

TEST_F(PdfTabViewerTest, ContentsPagesAndZoomWorkOnAnOutlinedPdf) {
    const QString path = file(QStringLiteral("outlined.pdf"));
    writeOutlinedPdf(path, 4, {QStringLiteral("Opening"), QStringLiteral("Middle"), QStringLiteral("Close")});
    auto v = show(path);
    ASSERT_TRUE(v->loaded()) << v->errorText().toStdString();
    EXPECT_EQ(v->pageCount(), 4);
    EXPECT_TRUE(v->errorText().isEmpty());
    // Waits for the outline to reach the model; reading the titles at once could find no rows.
    QTRY_VERIFY_WITH_TIMEOUT(v->contents()->rowCount() > 0, 15000);
    QStringList titles;
    for (int i = 0; i < v->contents()->rowCount(); ++i)
        titles << v->contents()->index(i, 0).data(int(QPdfBookmarkModel::Role::Title)).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Opening"), QStringLiteral("Middle"), QStringLiteral("Close")}));
    auto* contentsBtn = v->findChild<QToolButton*>(QStringLiteral("pdfContents"));
    ASSERT_TRUE(contentsBtn && contentsBtn->isEnabled());
    contentsBtn->click();
    EXPECT_TRUE(v->contentsList()->isVisible());
    // Lets pending events run so that the newly shown list can lay out its rows before
    // visualRect() is asked for one.
    QTest::qWait(0);
    const QModelIndex middle = v->contentsList()->model()->index(1, 0);
    EXPECT_EQ(middle.data().toString(), QStringLiteral("Middle"));
    const QRect box = v->contentsList()->visualRect(middle);
    // A null rectangle has no useful centre, so the click below would miss the row.
    ASSERT_FALSE(box.isNull());
    QTest::mouseClick(v->contentsList()->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // Pages count from 0 here, so the second entry leads to page 1, the second page.
    QTRY_COMPARE_WITH_TIMEOUT(v->currentPage(), 1, 15000);
    // The view draws its pages on a worker: the shot waits for ink on the page.
    const auto inked = [&] {
        // Looks at every second pixel in both directions and takes a gray value below 80 as ink,
        // which a blank page or a light background does not reach.
        const QImage img = v->view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                if (qGray(img.pixel(x, y)) < 80) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(inked(), 15000);
    EXPECT_TRUE(v->grab().toImage().save(screenshotFolder() + QStringLiteral("/pdf_tab_viewer_contents.png")));

    // Starts on page 1, where the contents click ended. The repeated 3 and the repeated 0 press a
    // button at the last and first page, where the number must stay put.
    const struct {
        const char* button;
        int page;
    } steps[] = {{"pdfNextPage", 2}, {"pdfNextPage", 3}, {"pdfNextPage", 3}, {"pdfPrevPage", 2}, {"pdfPrevPage", 1},
                 {"pdfPrevPage", 0}, {"pdfPrevPage", 0}};
    for (const auto& s : steps) {
        v->findChild<QToolButton*>(QString::fromLatin1(s.button))->click();
        QTRY_COMPARE_WITH_TIMEOUT(v->currentPage(), s.page, 15000);
        // The label counts from 1: page 2 reads "3 / 4".
        EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("pdfPageLabel"))->text(), QStringLiteral("%1 / 4").arg(s.page + 1));
    }

    EXPECT_TRUE(v->fitsWidth());
    const qreal start = v->zoomFactor();
    v->findChild<QToolButton*>(QStringLiteral("pdfZoomIn"))->click();
    EXPECT_FALSE(v->fitsWidth());
    // One step multiplies or divides by 1.25. From a start of 1.2, zooming in gives 1.5, and the
    // two steps out below give 1.2 and then 0.96, which is start / 1.25.
    EXPECT_NEAR(v->zoomFactor(), start * 1.25, 1e-6);
    v->findChild<QToolButton*>(QStringLiteral("pdfZoomOut"))->click();
    v->findChild<QToolButton*>(QStringLiteral("pdfZoomOut"))->click();
    EXPECT_NEAR(v->zoomFactor(), start / 1.25, 1e-6);
    // Thirty steps would divide the zoom by about 800 if nothing stopped them, so the lower limit
    // is reached from any ordinary start.
    for (int i = 0; i < 30; ++i) v->zoomOut();
    EXPECT_NEAR(v->zoomFactor(), 0.25, 1e-6) << "zoom stops at a quarter";
    v->findChild<QToolButton*>(QStringLiteral("pdfFitWidth"))->click();
    EXPECT_TRUE(v->fitsWidth());
}

TEST_F(PdfTabViewerTest, TheActionButtonShowsOnlyWhenGivenAndRuns) {
    const QString path = file(QStringLiteral("plain.pdf"));
    drawPdfPages(path, 2);
    auto bare = show(path);
    EXPECT_TRUE(bare->loaded());
    // findChild() gives null when there is no such child, so the button must be absent, not just
    // hidden.
    EXPECT_FALSE(bare->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail")));
    EXPECT_FALSE(bare->findChild<QToolButton*>(QStringLiteral("pdfContents"))->isEnabled()) << "no outline, no contents";
    int runs = 0;
    auto withAction = show(path, [&runs] { ++runs; });
    auto* b = withAction->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), L10nService::instance().tr(QStringLiteral("pdfTranslateDetail")));
    b->click();
    EXPECT_EQ(runs, 1);
}

TEST_F(PdfTabViewerTest, AFileThatCannotBeShownLeavesItsMessageAndTheActionStays) {
    const QString damaged = file(QStringLiteral("damaged.pdf"));
    writeOutlinedPdf(damaged, 3, {QStringLiteral("A")});
    // Keeps only the first 40 bytes, so the cross-reference data at the end of the PDF is lost.
    QFile::resize(damaged, 40);
    const QString noise = file(QStringLiteral("noise.pdf"));
    writeFile(noise, QByteArray(4096, '\x9c'));
    const QString empty = file(QStringLiteral("empty.pdf"));
    writeFile(empty, "");
    const QString html = file(QStringLiteral("page.pdf"));
    writeFile(html, "<html><body>not a pdf</body></html>");
    const QString dir = file(QStringLiteral("folder.pdf"));
    QDir().mkpath(dir);
    // Pairs each path with the message key it must produce. Regular files with unusable content
    // count as damaged, and the password-protected one as locked. A folder and a device exist on
    // disk, yet they share the message of a path that does not exist.
    const struct {
        QString path;
        const char* key;
    } cases[] = {
        {damaged, "pdfViewerDamaged"}, {noise, "pdfViewerDamaged"}, {empty, "pdfViewerDamaged"},
        {html, "pdfViewerDamaged"},    {encryptedPdf(), "pdfViewerLocked"}, {file(QStringLiteral("missing.pdf")), "pdfViewerMissing"},
        {dir, "pdfViewerMissing"},     {QStringLiteral("/dev/zero"), "pdfViewerMissing"},
    };
    for (const auto& c : cases) {
        int runs = 0;
        // Takes the content before the viewer opens the path. The isFile() test comes before
        // readAll() because reading /dev/zero would never reach an end; whatever is not a regular
        // file gives an empty array.
        const QByteArray before = [&] { QFile f(c.path); return f.open(QIODevice::ReadOnly) && QFileInfo(c.path).isFile() ? f.readAll() : QByteArray(); }();
        auto v = show(c.path, [&runs] { ++runs; });
        EXPECT_FALSE(v->loaded()) << c.path.toStdString();
        // The message names the title passed to the viewer, "Book", and not the file name.
        EXPECT_EQ(v->errorText(), L10nService::instance().t(QString::fromLatin1(c.key), {{QStringLiteral("name"), QStringLiteral("Book")}}))
            << c.path.toStdString();
        EXPECT_TRUE(v->findChild<QLabel*>(QStringLiteral("pdfError"))->isVisible());
        EXPECT_FALSE(v->view()->isVisible());
        auto* b = v->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail"));
        ASSERT_TRUE(b && b->isVisible()) << c.path.toStdString();
        b->click();
        EXPECT_EQ(runs, 1);
        // Paging and zooming with no document loaded must do no harm, and the page count must
        // still be 0.
        v->nextPage();
        v->zoomIn();
        EXPECT_EQ(v->pageCount(), 0);
        // Only regular files are read back and compared, for the same reason as above: the device
        // has no end, and the folder and the missing path have no content.
        if (QFileInfo(c.path).isFile()) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << "the file stays as it was";
        }
    }
}

} // namespace
