/*
 * Drives the PDF viewer widget through real files and simulated input, checking the contents
 * panel, paging, zoom, text selection, load failures, scanned files and the separate format page.
 * A test writes a PDF into a temporary home, hands its path to show(), and then waits through
 * ready() or its own condition, because loading finishes later. After a click that moves or zooms
 * the view, settled() has to come before the position is read. The window, navigator and viewer
 * are fixture state that show() replaces together, so pointers taken from an earlier viewer must
 * not be kept across a call.
 */
#include "pdf_fixture.h"
#include "pdf_outline_tree.h"
#include "services/settings/l10n_service.h"
#include "services/shell/tab_manager.h"
#include "support/desk_frame.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/pdf_format_viewer_page.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_tab_viewer.h"
#include "ui/preview/attachment_preview_panel.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;
using namespace zelvora::test;

namespace {

// Milliseconds, as an upper limit only: qWaitFor returns as soon as its condition holds, so a
// passing test does not pay for the length.
constexpr int kTvWait = 15000;

// Only window is an owning pointer. nav and viewer point into the widget tree shown in it and are
// meaningful only after show() has run in the same test.
class TabViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override {
        // The window goes first, then the deletions it left queued through deleteLater are carried
        // out by hand, since no event loop runs between tests to do it. Otherwise they could reach
        // into the next test.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    // The file is closed, and so flushed, when f goes out of scope, which is before the caller can
    // use the returned path. EXPECT is used because ASSERT cannot return from a function that
    // yields a value.
    QString writeBytes(const QString& name, const QByteArray& bytes) const {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file(name);
    }

    // The viewer as the study tab holds it: under the desk's navigator, in a window with a
    // message surface.
    PdfTabViewer* show(const QString& path, std::function<void()> translate = {}) {
        // A test may call this several times, once per file. The old window and its queued
        // deletions are finished before a new viewer is built, so two viewers do not overlap.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* homePage = new QWidget;
        auto* col = new QVBoxLayout(homePage);
        col->setContentsMargins(0, 0, 0, 0);
        viewer = new PdfTabViewer(path, QStringLiteral("Book"), std::move(translate), homePage);
        col->addWidget(viewer);
        nav = new DeskNavigator(homePage);
        window = showWindowed(nav, QSize(900, 700), true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return viewer;
    }
    bool ready() {
        // Either outcome ends the wait, so a file that fails returns false at once instead of
        // after the full timeout. The view is tested for null first because the viewer can exist
        // without one.
        return QTest::qWaitFor([&] { return viewer->view() && (viewer->loaded() || viewer->view()->hasFailed()); }, kTvWait) &&
               viewer->loaded();
    }
    bool settled() {
        // Page and zoom values read during an animation would be in-between ones. With no
        // animation running this returns without delay.
        return QTest::qWaitFor([&] { return viewer->view() && !viewer->view()->isAnimating(); }, kTvWait);
    }
    template <class T>
    T* child(const char* name) const {
        // Looks up by object name and type together; a wrong name or a T that does not match gives
        // null, which callers dereference directly.
        return viewer->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const {
        // False covers both a hidden widget and one that was never created, so
        // EXPECT_FALSE(shown(...)) does not tell the two apart.
        auto* w = child<QWidget>(name);
        return w && w->isVisible();
    }

    // Declared before window, so it is destroyed after it and the files outlive the widgets that
    // read them.
    TempHome home;
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    PdfTabViewer* viewer = nullptr;
};

// Top holds Middle and "No destination", Middle holds Leaf, and Second stands beside Top. The
// number in each node is a page counted from 0, with -1 for none, while the viewer counts from 1:
// Leaf's 3 is read back as page 4.
OutlinePdf tvThreeDeep() {
    OutlinePdf pdf;
    pdf.pages = 4;
    OutlineNode leaf{"Leaf", 3, "/XYZ 0 500 0", {}, false};
    OutlineNode mid{"Middle", 2, "/Fit", {leaf}, false};
    OutlineNode bare{"No destination", -1, "", {}, false};
    pdf.outline = {OutlineNode{"Top", 1, "/Fit", {mid, bare}, false}, OutlineNode{"Second", 0, "/Fit", {}, false}};
    return pdf;
}

} // namespace

TEST_F(TabViewerTest, ContentsPanelListsTheOutlineDepthFirstAndGoesWhereARowPoints) {
    show(writeBytes(QStringLiteral("outlined.pdf"), tvThreeDeep().bytes()));
    ASSERT_TRUE(ready());
    // ready() says nothing about the contents button, so it gets a wait of its own before the
    // outline is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("pdfContents"); }, kTvWait));
    const QList<PdfTabViewer::TocRow> rows = PdfTabViewer::tocRows(viewer->outline());
    QStringList titles;
    QList<int> depths;
    for (const auto& r : rows) {
        titles << r.title;
        depths << r.depth;
    }
    // Depth-first order puts a node's whole branch before its next sibling: Leaf, at depth 2,
    // comes before "No destination", at depth 1.
    EXPECT_EQ(titles, (QStringList{"Top", "Middle", "Leaf", "No destination", "Second"}));
    EXPECT_EQ(depths, (QList<int>{0, 1, 2, 1, 0}));
    ASSERT_TRUE(rows[2].destination);
    EXPECT_EQ(rows[2].destination->page, 4);
    EXPECT_EQ(rows[2].destination->kind, PdfDestKind::xyz);
    EXPECT_FALSE(rows[3].destination);

    // Rows index the flattened list. Row 3 has no destination and is tapped first, so the page
    // must stay where it was; row 1 is Middle, fixture page 2 and so page 3; row 4 is Second, back
    // on page 1.
    const struct {
        int row;
        int page; // where the view ends; 0: it does not move
    } taps[] = {{3, 0}, {1, 3}, {4, 1}};
    for (const auto& t : taps) {
        const int before = viewer->currentPage();
        child<QToolButton>("pdfContents")->click();
        ASSERT_TRUE(viewer->contentsPanel() && viewer->contentsPanel()->isVisible());
        // Fetched anew on each pass, because the tap below closes the panel this list belongs to.
        QListWidget* list = viewer->contentsRows();
        ASSERT_EQ(list->count(), 5);
        if (t.row == 3) {
            // Rows stand 12 + 16 per level from the left: the first ink of each row's text.
            const QImage rowsImage = list->viewport()->grab().toImage();
            const int expected[] = {12, 28, 44, 28, 12};
            // Scans each row column by column from the left and stops at the first dark pixel. The
            // break leaves only the inner loop; the outer one ends because firstInk is no longer
            // negative. A row without ink keeps -1 and fails the lower check.
            for (int r = 0; r < 5; ++r) {
                const QRect box = list->visualItemRect(list->item(r));
                int firstInk = -1;
                for (int x = 0; x < box.width() && firstInk < 0; ++x)
                    for (int y = box.top(); y < box.bottom(); ++y)
                        if (qGray(rowsImage.pixel(x, y)) < 128) {
                            firstInk = x;
                            break;
                        }
                // Text may start up to three pixels after the indent, since a glyph need not touch
                // its left edge, but not before it.
                EXPECT_GE(firstInk, expected[r]) << r;
                EXPECT_LE(firstInk, expected[r] + 3) << r;
            }
            // Without this wait the saved screenshot could show pages that are not drawn yet.
            ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->view()->visiblePagesRendered(); }, kTvWait));
            EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_tab_viewer_contents.png")));
        }
        // visualItemRect is in viewport coordinates, so the click is sent to the viewport and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(t.row)).center());
        EXPECT_FALSE(viewer->contentsPanel()) << "a row closes the panel";
        ASSERT_TRUE(settled());
        EXPECT_EQ(viewer->currentPage(), t.page ? t.page : before) << t.row;
    }

    // A press outside the panel closes it where it is.
    child<QToolButton>("pdfContents")->click();
    ASSERT_TRUE(viewer->contentsPanel());
    // Kept to show that the press which closes the panel does not also scroll the view beneath it.
    const QPointF at = viewer->view()->centrePosition();
    // contentsPanel() is the layer over the whole window, as the geometry check below shows, so a
    // press sent to it at (800, 600) can still land beside the visible list.
    QTest::mouseClick(viewer->contentsPanel(), Qt::LeftButton, {}, QPoint(800, 600));
    EXPECT_FALSE(viewer->contentsPanel());
    EXPECT_EQ(viewer->view()->centrePosition(), at);
    // The layer follows the window's size while the panel is open.
    child<QToolButton>("pdfContents")->click();
    window->resize(1000, 760);
    // Checked right after the resize with no wait, so the layer has to follow within the resize
    // itself.
    EXPECT_EQ(viewer->contentsPanel()->geometry(), window->rect());
    QTest::keyClick(viewer->contentsPanel(), Qt::Key_Escape);
    // Esc and the close button close it too.
    child<QToolButton>("pdfContents")->click();
    QTest::keyClick(viewer->contentsPanel(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->contentsPanel());
    child<QToolButton>("pdfContents")->click();
    viewer->contentsPanel()->findChild<QToolButton*>(QStringLiteral("pdfTocClose"))->click();
    EXPECT_FALSE(viewer->contentsPanel());
}

TEST_F(TabViewerTest, OutlineReadingStopsAtItsBounds) {
    // A chain 100 deep, a flat list longer than the cap, and a bookmark whose children are itself.
    OutlineNode chain{"d0", 0, "/Fit", {}, false};
    // Built from the inside out: d0 is the innermost node, d99 wraps it, and d1 ends up as the
    // root. That makes 100 levels, of which depths 0 to 63 are expected, hence 64 rows.
    for (int d = 99; d >= 1; --d) chain = OutlineNode{"d" + QByteArray::number(d), 0, "/Fit", {chain}, false};
    OutlinePdf deep;
    deep.outline = {chain};
    OutlinePdf wide;
    // Fifty entries more than the 10000 rows expected below, all at depth 0, so the row limit is
    // met without the depth limit playing a part.
    for (int i = 0; i < 10050; ++i) wide.outline << OutlineNode{"e" + QByteArray::number(i), i % 3, "/Fit", {}, false};
    OutlinePdf loop;
    loop.outline = {OutlineNode{"again", 0, "/Fit", {}, true}, OutlineNode{"", 1, "/Fit", {}, false}};
    // A rows value of -1 marks a file whose exact count is not fixed; only the upper limits and
    // the empty title are checked for it.
    const struct {
        const char* name;
        OutlinePdf pdf;
        int rows;
        int deepest;
    } cases[] = {{"deep.pdf", deep, 64, 63}, {"wide.pdf", wide, 10000, 0}, {"loop.pdf", loop, -1, -1}};
    for (const auto& c : cases) {
        show(writeBytes(QString::fromLatin1(c.name), c.pdf.bytes()));
        ASSERT_TRUE(ready()) << c.name;
        const QList<PdfTabViewer::TocRow> rows = PdfTabViewer::tocRows(viewer->outline());
        int deepest = 0;
        for (const auto& r : rows) deepest = std::max(deepest, r.depth);
        if (c.rows >= 0) {
            EXPECT_EQ(rows.size(), c.rows) << c.name;
            EXPECT_EQ(deepest, c.deepest) << c.name;
        } else {
            // However the engine breaks the loop, the list ends and the empty title is kept.
            EXPECT_LE(rows.size(), 10000) << c.name;
            EXPECT_LE(deepest, 63) << c.name;
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.title.isEmpty(); }));
        }
    }
}

TEST_F(TabViewerTest, PagingStopsAtBothEnds) {
    // presses and pagesAfter run in parallel, one page for each press. With four pages, four
    // presses of next give 2, 3, 4, 4, the last one on a disabled button, and previous then gives
    // 3. With one page both buttons are disabled and nothing moves.
    const struct {
        int pages;
        QList<const char*> presses;
        QList<int> pagesAfter;
    } cases[] = {
        {1, {"pdfNextPage", "pdfPrevPage"}, {1, 1}},
        {4, {"pdfNextPage", "pdfNextPage", "pdfNextPage", "pdfNextPage", "pdfPrevPage"}, {2, 3, 4, 4, 3}},
    };
    for (const auto& c : cases) {
        OutlinePdf pdf;
        pdf.pages = c.pages;
        show(writeBytes(QStringLiteral("paged%1.pdf").arg(c.pages), pdf.bytes()));
        ASSERT_TRUE(ready());
        EXPECT_FALSE(shown("pdfContents")) << "no bookmarks, no contents button";
        EXPECT_EQ(child<QLabel>("pdfPageLabel")->text(), QStringLiteral("1 / %1").arg(c.pages));
        EXPECT_FALSE(child<QToolButton>("pdfPrevPage")->isEnabled());
        EXPECT_EQ(child<QToolButton>("pdfNextPage")->isEnabled(), c.pages > 1);
        for (int i = 0; i < c.presses.size(); ++i) {
            QTest::mouseClick(child<QToolButton>(c.presses[i]), Qt::LeftButton);
            ASSERT_TRUE(settled());
            EXPECT_EQ(viewer->currentPage(), c.pagesAfter[i]) << c.pages << " step " << i;
            EXPECT_EQ(child<QLabel>("pdfPageLabel")->text(), QStringLiteral("%1 / %2").arg(c.pagesAfter[i]).arg(c.pages));
            EXPECT_EQ(child<QToolButton>("pdfPrevPage")->isEnabled(), c.pagesAfter[i] >= 2);
            EXPECT_EQ(child<QToolButton>("pdfNextPage")->isEnabled(), c.pagesAfter[i] < c.pages);
            // The last page stands at the bottom of the view.
            if (c.pages > 1 && c.pagesAfter[i] == c.pages) {
                EXPECT_NEAR(viewer->view()->visibleRect().bottom(), viewer->view()->documentSize().height(), 1.0);
            }
        }
    }
}

TEST_F(TabViewerTest, ZoomWrapsAtTheStopsAndFitReturnsToThePageWidth) {
    OutlinePdf pdf;
    pdf.pages = 3;
    show(writeBytes(QStringLiteral("zoom.pdf"), pdf.bytes()));
    ASSERT_TRUE(ready());
    PdfPageView* v = viewer->view();
    const QList<double> stops = v->zoomStops();
    // With a single stop the smallest and largest would be the same, and the wrap checks below
    // would prove nothing.
    ASSERT_GE(stops.size(), 2);
    // The zoom the file opens at is taken as the page-width zoom that the fit button has to
    // restore.
    const double widthZoom = v->zoom();
    int guard = 0;
    // The guard allows at most 20 clicks, so if the largest zoom is never reached the test fails
    // at the next assertion instead of looping forever.
    while (std::abs(v->zoom() - PdfPageView::kMaxZoom) > 1e-6 && guard++ < 20) {
        QTest::mouseClick(child<QToolButton>("pdfZoomIn"), Qt::LeftButton);
        ASSERT_TRUE(settled());
    }
    ASSERT_NEAR(v->zoom(), PdfPageView::kMaxZoom, 1e-6);
    QTest::mouseClick(child<QToolButton>("pdfZoomIn"), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(v->zoom(), v->zoomStops().first(), 1e-6) << "past the largest stop comes the smallest";
    QTest::mouseClick(child<QToolButton>("pdfZoomOut"), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(v->zoom(), PdfPageView::kMaxZoom, 1e-6) << "below the smallest comes the largest";

    // Zoomed in: fit brings the page width back with the page's top at the top.
    QTest::mouseClick(child<QToolButton>("pdfFitWidth"), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(v->zoom(), widthZoom, 1e-6);
    // currentPage() counts from 1 and pageRect() from 0, hence the subtraction. The view's top
    // stands one page margin above the page.
    EXPECT_NEAR(v->visibleRect().top(), v->pageRect(viewer->currentPage() - 1).top() - v->settings().pageMargin, 1.0);
    // Zoomed out below the width: fit keeps the zoom.
    QTest::mouseClick(child<QToolButton>("pdfZoomOut"), Qt::LeftButton);
    ASSERT_TRUE(settled());
    const double small = v->zoom();
    // A precondition for the last check: had zooming out wrapped round to the largest stop, fit
    // would have a reason to change the zoom.
    ASSERT_LT(small, widthZoom);
    QTest::mouseClick(child<QToolButton>("pdfFitWidth"), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_NEAR(v->zoom(), small, 1e-6);
}

TEST_F(TabViewerTest, TextSelectionSwitchFlipsTheViewsSetting) {
    OutlinePdf pdf;
    show(writeBytes(QStringLiteral("select.pdf"), pdf.bytes()));
    ASSERT_TRUE(ready());
    auto* b = child<QToolButton>("pdfTextSelect");
    const L10nService& l = L10nService::instance();
    // Each pass checks the state first and clicks afterwards, so the first one tests the default,
    // which is on. The tooltip names the present state, not what a click would do.
    for (bool on : {true, false, true}) {
        EXPECT_EQ(viewer->textSelection(), on);
        EXPECT_EQ(viewer->view()->settings().textSelection, on);
        EXPECT_EQ(b->toolTip(), l.tr(on ? QStringLiteral("pdfTextSelectOn") : QStringLiteral("pdfTextSelectOff")));
        b->click();
    }
}

TEST_F(TabViewerTest, FilesThatCannotOpenKeepTheTitleFormatViewAndTranslateButtons) {
    FixturePdf locked;
    locked.pages << FixturePage{};
    locked.encrypt = true;
    locked.userPassword = "secret";
    FixturePdf openLock = locked;
    // Still encrypted, but an empty user password lets a reader open the file without asking, so
    // this one is expected to load.
    openLock.userPassword = "";
    QByteArray damaged = tvThreeDeep().bytes();
    // Only the first 60 bytes stay, which cuts off the cross-reference table and trailer that a
    // PDF keeps at its end.
    damaged.truncate(60);
    // A folder with a PDF's name: the path exists but cannot be read as a file.
    QDir().mkpath(file(QStringLiteral("folder.pdf")));
    const struct {
        QString path;
        bool opens;
    } cases[] = {
        {writeBytes(QStringLiteral("damaged.pdf"), damaged), false},
        {writeBytes(QStringLiteral("noise.pdf"), QByteArray(4096, '\x9c')), false},
        {writeBytes(QStringLiteral("empty.pdf"), QByteArray()), false},
        {writeBytes(QStringLiteral("locked.pdf"), locked.bytes()), false},
        {writeBytes(QStringLiteral("emptypw.pdf"), openLock.bytes()), true},
        {file(QStringLiteral("missing.pdf")), false},
        {file(QStringLiteral("folder.pdf")), false},
    };
    for (const auto& c : cases) {
        // Starts from zero for each file, so the check below counts exactly one run for one click.
        int runs = 0;
        show(c.path, [&runs] { ++runs; });
        // ready() would report false for the files meant to fail, so the test waits here for
        // either outcome and then compares it with the table.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->view() && (viewer->loaded() || viewer->view()->hasFailed()); }, kTvWait))
            << c.path.toStdString();
        EXPECT_EQ(viewer->loaded(), c.opens) << c.path.toStdString();
        EXPECT_EQ(shown("pdfLoadErrorPanel"), !c.opens) << c.path.toStdString();
        for (const char* control : {"pdfTextSelect", "pdfZoomIn", "pdfZoomOut", "pdfFitWidth", "pdfPrevPage", "pdfNextPage", "pdfPageLabel"})
            EXPECT_EQ(shown(control), c.opens) << control << " " << c.path.toStdString();
        EXPECT_TRUE(shown("pdfTitle"));
        EXPECT_TRUE(shown("pdfFormatView"));
        // ASSERT, because the next line dereferences the button.
        ASSERT_TRUE(shown("pdfTranslateDetail"));
        child<QPushButton>("pdfTranslateDetail")->click();
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(TabViewerTest, EmptyPathsAndScannedFilesNeverOpenTheDocument) {
    // A path of spaces counts as no path. The message is there at once, so nothing is waited for.
    show(QStringLiteral("   "));
    EXPECT_TRUE(shown("pdfNoFileOpen"));
    EXPECT_EQ(child<QLabel>("pdfNoFileOpen")->text(), L10nService::instance().tr(QStringLiteral("pdfNoFileOpen")));
    EXPECT_FALSE(viewer->view());
    EXPECT_FALSE(shown("pdfFormatView"));

    FixturePdf scanned;
    scanned.pages << FixturePage{};
    // Beyond a default page, this text is all that is set on the fixture, and it is enough for the
    // viewer to show the attachment panel in place of a page view.
    scanned.extraComment = "/Filter /JBIG2Decode";
    const QString path = writeBytes(QStringLiteral("scan.pdf"), scanned.bytes());
    TabItem a{QStringLiteral("research#1"), TabManager::kResearchKind, QStringLiteral("A"), {}, false, TabLifecycle::active, {}};
    TabItem b{QStringLiteral("research#2"), TabManager::kResearchKind, QStringLiteral("B"), {}, false, TabLifecycle::frozen, {}};
    // Both tabs are of the research kind and only the first is in front, so the test can tell
    // closing the front tab from closing every research tab.
    TabManager::instance().setTabsForTests({a, b}, a.id);
    // The spaces around the path must be dropped for the file to be found.
    show(QStringLiteral("  ") + path + QStringLiteral(" "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->attachmentPanel() != nullptr; }, kTvWait));
    EXPECT_FALSE(viewer->view()) << "a scanned file is not opened in-app";
    // The panel shows the title given to the viewer, not the file name scan.pdf.
    EXPECT_EQ(viewer->attachmentPanel()->displayName(), QStringLiteral("Book"));
    // Its close action closes the research tab in front.
    QTest::keyClick(viewer->attachmentPanel(), Qt::Key_Escape);
    EXPECT_EQ(TabManager::instance().indexOfId(a.id), -1);
    EXPECT_NE(TabManager::instance().indexOfId(b.id), -1);
    // The tab manager is a shared instance that outlives this test, so its tabs are cleared for
    // the tests that follow.
    TabManager::instance().setTabsForTests({}, std::nullopt);
}

TEST_F(TabViewerTest, FormatViewOpensAPageThatLeavesByBackAndEsc) {
    OutlinePdf pdf;
    const QString path = writeBytes(QStringLiteral("format.pdf"), pdf.bytes());
    show(path);
    // The format button does not depend on the document having loaded, so waiting for the button
    // alone is enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("pdfFormatView"); }, kTvWait));
    ASSERT_FALSE(shown("pdfTranslateDetail")) << "no translate callback, no translate button";
    // Way 0 leaves with Esc and way 1 with the back button. The second pass also shows that the
    // page can be opened again after it was left.
    for (int way = 0; way < 2; ++way) {
        QTest::mouseClick(child<QPushButton>("pdfFormatView"), Qt::LeftButton);
        // The navigator's depth counts pages above the home page: 0 with only the viewer showing,
        // 1 with the format page open.
        ASSERT_EQ(nav->depth(), 1);
        auto* page = qobject_cast<PdfFormatViewerPage*>(nav->top());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->path(), path);
        EXPECT_EQ(page->title(), QStringLiteral("Book"));
        if (way == 0)
            QTest::keyClick(page, Qt::Key_Escape);
        else
            QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("pdfFormatBack")), Qt::LeftButton);
        EXPECT_EQ(nav->depth(), 0) << way;
        EXPECT_TRUE(viewer->isVisible()) << "coming back shows the same viewer";
    }
}
