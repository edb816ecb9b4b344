/*
 * Opens small generated PDFs in a real PdfPageView and checks layout, zoom, navigation, selection,
 * rendering, load errors and page shadows. Loading and drawing go on while the event loop runs, so
 * a test opens a document through the rig, waits for a bounded time, and then compares the view's
 * state or pixels with numbers worked out from the page sizes. Page rectangles, words and render
 * observers count pages from 0, while current page, page jumps and destinations count from 1. The
 * last tests hook into the start and end of renders to see what leaving a page or closing the view
 * does to one under way.
 */
#include "pdf_fixture.h"
#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/pdf/pdf_page_view.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

// Upper limit in milliseconds for one wait. The waits poll a condition and end as soon as it
// holds, so a generous limit costs time only when a test fails.
constexpr int kPvWait = 15000;

// A shown view wired to its own controller, recording what the two callbacks deliver. Tests may
// reset the view early and still use the controller.
struct PageViewRig {
    // Declared before the view, so it is destroyed after it: the view holds a pointer to this
    // controller for its whole life.
    PdfViewController controller;
    std::unique_ptr<PdfPageView> view;
    QList<QSizeF> readyPages;
    int readyCalls = 0;
    // Page reports in the order they came, repeats included, so a test can tell one report from
    // two.
    QList<std::optional<int>> reported;

    // The default size matters: the expected zooms 600 / 616 and 400 / 816 in the tests below come
    // from a 600 by 400 view.
    explicit PageViewRig(const PdfViewSettings& settings = PdfViewSettings::forFloatingViewer(), QSize size = QSize(600, 400)) {
        // Loaded before the view exists, so that texts the view looks up, such as those of the
        // load error panel, have their translations.
        L10nService::instance().ensureLoaded();
        view = std::make_unique<PdfPageView>(settings, &controller);
        // Both callbacks are set before a document is opened, so the first ready call and the
        // first page report are recorded too.
        view->setReadyCallback([this](const QList<QSizeF>& pages, PdfViewController* c) {
            readyPages = pages;
            ++readyCalls;
            EXPECT_EQ(c, &controller);
        });
        view->setPageChangedCallback([this](std::optional<int> p) { reported << p; });
        // Sized before it is shown and before a document is opened, since the starting zoom is
        // worked out from the view's size.
        view->resize(size);
        // A child widget counts as visible only when its ancestors are shown, which the check of
        // the error panel depends on.
        view->show();
    }

    // True once the document is ready, false on failure or timeout. Waiting for either outcome
    // lets a failed load return at once instead of using up the whole limit.
    bool open(const QByteArray& bytes) {
        view->openBytes(bytes);
        return QTest::qWaitFor([&] { return view->isReady() || view->hasFailed(); }, kPvWait) && view->isReady();
    }

    // Waits for a running zoom or scroll animation to finish, and returns true straight away when
    // there is none. Positions read before that may be values from halfway.
    bool settle() {
        return QTest::qWaitFor([&] { return !view->isAnimating(); }, kPvWait);
    }
};

// One page per size, each with a line of text placed 60 points below the top edge. PDF measures y
// upwards from the bottom, so an 800 point page gets y 740, and a 10 point page gets -50, below
// its lower edge.
FixturePdf pvPages(QList<QSizeF> sizes) {
    FixturePdf pdf;
    for (const QSizeF& s : sizes) pdf.pages << FixturePage{s.width(), s.height(), fixtureTextLine(40, s.height() - 60, "Page text")};
    return pdf;
}

// With 8 points of margin around and between pages, the layout is 616 wide and 8 + 3 * 808 = 2432
// high, and the pages start at y 8, 816 and 1624. Many expected values below rest on these
// numbers.
FixturePdf pvThreeTall() {
    return pvPages({QSizeF(600, 800), QSizeF(600, 800), QSizeF(600, 800)});
}

} // namespace

TEST(PdfPageView, LaysPagesInACentredColumnAndStartsAtTheLargerFit) {
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pvPages({QSizeF(600, 800), QSizeF(300, 400)}).bytes()));
    EXPECT_EQ(rig.readyCalls, 1);
    EXPECT_EQ(rig.readyPages, (QList<QSizeF>{QSizeF(600, 800), QSizeF(300, 400)}));
    // The width is the widest page plus 8 on either side. The height is one margin at the top,
    // then each page's height plus the margin under it, 1224 in all.
    EXPECT_EQ(rig.view->documentSize(), QSizeF(616, 8 + 808 + 408));
    // Index 1 is the second page. It is centred at (616 - 300) / 2 = 158, and starts below the
    // first page at 8 + 800 + 8 = 816.
    EXPECT_EQ(rig.view->pageRect(1), QRectF(158, 816, 300, 400));
    // Width fits (600 / 616) beats height (400 / 1224).
    EXPECT_NEAR(rig.view->zoom(), 600.0 / 616, 1e-9);
    // Counted from 1, unlike the index given to pageRect.
    EXPECT_EQ(rig.view->currentPage(), 1);
    ASSERT_FALSE(rig.reported.isEmpty());
    EXPECT_EQ(rig.reported.last(), 1);
    EXPECT_TRUE(rig.controller.isReady());
}

TEST(PdfPageView, ZoomStopsWrapBothWays) {
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pvThreeTall().bytes()));
    // The smallest stop shows one whole page with its margins: 400 / 816, about 0.49, as the
    // height is tighter than the width. The starting zoom fits the width, about 0.97.
    const double fit = 400.0 / 816, init = 600.0 / 616;
    const QList<double> stops = rig.view->zoomStops();
    // From the starting zoom the stops double while they stay under the maximum of 8, giving about
    // 0.97, 1.95, 3.90 and 7.79, and the maximum itself closes the list.
    const QList<double> want{fit, init, 2 * init, 4 * init, 8 * init, 8};
    ASSERT_EQ(stops.size(), want.size());
    for (int i = 0; i < want.size(); ++i) EXPECT_NEAR(stops[i], want[i], 1e-9) << i;
    EXPECT_NEAR(rig.view->minZoom(), fit, 1e-9);

    // A zoom to start from and the stops expected on either side. From 3.0, which is no stop, the
    // next is about 3.90 and the previous about 1.95.
    struct Case {
        double at, next, previous;
    } cases[] = {
        {init, 2 * init, fit},
        {fit, init, 8},          // below the smallest wraps to the largest
        {8, fit, 8 * init},      // past the largest wraps to the smallest
        {init + 0.005, 2 * init, fit}, // within 0.01 counts as the stop itself
        {3.0, 4 * init, 2 * init},
    };
    // The zoom is set directly and left to settle before the neighbours are asked for, so each
    // case is independent of the one before.
    for (const Case& c : cases) {
        rig.view->setZoomAt(c.at, rig.view->centrePosition());
        ASSERT_TRUE(rig.settle());
        ASSERT_NEAR(rig.view->zoom(), c.at, 1e-9);
        EXPECT_NEAR(rig.view->nextZoomStop(), c.next, 1e-9) << c.at;
        EXPECT_NEAR(rig.view->previousZoomStop(), c.previous, 1e-9) << c.at;
    }
    // Through the controller, zooming keeps the centre where it is.
    rig.view->setZoomAt(init, QPointF(308, 1200));
    ASSERT_TRUE(rig.settle());
    // Measured after settling instead of taken from the requested point. That point, 308 across
    // and 1200 down, is far enough from the document's ends that the larger zoom has no need to
    // shift it.
    const QPointF centre = rig.controller.centrePosition();
    rig.controller.nextZoomStop();
    ASSERT_TRUE(rig.settle());
    EXPECT_NEAR(rig.view->zoom(), 2 * init, 1e-9);
    EXPECT_NEAR(rig.controller.centrePosition().x(), centre.x(), 1);
    EXPECT_NEAR(rig.controller.centrePosition().y(), centre.y(), 1);
}

// Page numbers outside the document are brought to the nearest page, and a jump lands at the
// starting zoom even when the view stood at 4. Where the page comes to rest depends on its height
// and on how much document is left below it.
TEST(PdfPageView, GoToPage) {
    const double init = 600.0 / 616;
    struct Case {
        const char* name;
        QList<QSizeF> pages;
        double zoomBefore;
        int go;
        int wantPage;
        double wantTop;       // visible top in points, NaN when checked by the centre
        double wantCentreY;   // NaN when checked by the top
        // The view rests at the end of the document: page 3 starts at 1624, and the visible bottom
        // must be at 2432.
        bool atBottom;
    } cases[] = {
        {"below 1", {{600, 800}, {600, 800}, {600, 800}}, init, -3, 1, 0, NAN, false},
        {"middle page, top less margin at the top", {{600, 800}, {600, 800}, {600, 800}}, init, 2, 2, 808, NAN, false},
        {"last page at its bottom", {{600, 800}, {600, 800}, {600, 800}}, init, 3, 3, NAN, NAN, true},
        {"beyond the last", {{600, 800}, {600, 800}, {600, 800}}, init, 9, 3, NAN, NAN, true},
        {"short page centred", {{600, 800}, {600, 100}, {600, 800}}, init, 2, 2, NAN, 816 + 50, false},
        {"never zooms in", {{600, 800}, {600, 800}, {600, 800}}, 4, 2, 2, 808, NAN, false},
    };
    // A new rig per case, so neither the position nor the recorded reports carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageViewRig rig;
        ASSERT_TRUE(rig.open(pvPages(c.pages).bytes()));
        rig.view->setZoomAt(c.zoomBefore, QPointF(308, 200));
        ASSERT_TRUE(rig.settle());
        rig.controller.goToPage(c.go);
        ASSERT_TRUE(rig.settle());
        EXPECT_NEAR(rig.view->zoom(), init, 1e-9);
        EXPECT_EQ(rig.view->currentPage(), c.wantPage);
        EXPECT_EQ(rig.reported.last(), c.wantPage);
        const QRectF vis = rig.view->visibleRect();
        // At the starting zoom about 411 points are visible in height, so an 800 point page is
        // aligned by its top: 816 less the margin of 8 gives 808. The 100 point page fits whole
        // and is checked by its centre, 816 + 50.
        if (!std::isnan(c.wantTop)) { EXPECT_NEAR(vis.top(), c.wantTop, 1.5); }
        if (!std::isnan(c.wantCentreY)) { EXPECT_NEAR(rig.view->centrePosition().y(), c.wantCentreY, 1.5); }
        if (c.atBottom) { EXPECT_NEAR(vis.bottom(), rig.view->documentSize().height(), 1.5); }
    }
}

TEST(PdfPageView, GoToDestinationOfEachKind) {
    const double init = 600.0 / 616, fit = 400.0 / 816;
    // Builds a destination on page 2. An absent optional clears the matching flag and leaves 0 in
    // the value, so the flag alone tells a missing coordinate from a real 0.
    const auto dest = [](PdfDestKind k, std::optional<double> left, std::optional<double> top, std::optional<double> zoom = {}) {
        PdfDestination d;
        d.page = 2;
        d.kind = k;
        d.hasLeft = bool(left);
        d.left = left.value_or(0);
        d.hasTop = bool(top);
        d.top = top.value_or(0);
        d.hasZoom = bool(zoom);
        d.zoom = zoom.value_or(0);
        return d;
    };
    // The rectangle runs from 100 to 300 across and 200 to 600 down the page. Its height of 400
    // fits the 400 pixel view at zoom 1, while the width alone would allow 3, so the smaller zoom
    // wins.
    PdfDestination fitR = dest(PdfDestKind::fitR, 100, 200);
    fitR.right = 300;
    fitR.bottom = 600;
    fitR.hasRect = true;
    // Same coordinates, but flagged as having no rectangle: the view must go by the flag, not by
    // the numbers being there.
    PdfDestination fitRShort = fitR;
    fitRShort.hasRect = false;
    const QPointF origin(8, 816); // page 2's top-left corner in the layout
    const double nan = NAN;
    // Coordinates are measured from the page's top-left corner downwards, so left 100 and top 100
    // on page 2 mean 108 and 916 in the layout. NaN marks a value the case leaves open.
    struct Case {
        const char* name;
        PdfDestination d;
        double zoomBefore;
        double wantZoom;
        double wantLeft, wantTop;         // visible top-left in points (NaN: unchecked)
        double wantCentreX, wantCentreY;  // NaN: unchecked
        bool unchanged;
    } cases[] = {
        {"XYZ with zoom", dest(PdfDestKind::xyz, 100, 100, 2), init, 2, origin.x() + 100, origin.y() + 100, nan, nan, false},
        {"XYZ without zoom keeps it", dest(PdfDestKind::xyz, 100, 100), 2, 2, origin.x() + 100, origin.y() + 100, nan, nan, false},
        {"XYZ without a left keeps it", dest(PdfDestKind::xyz, {}, 300, 2), 2, 2, nan, origin.y() + 300, nan, nan, false},
        {"Fit", dest(PdfDestKind::fit, {}, {}), init, fit, nan, nan, origin.x() + 300, origin.y() + 400, false},
        {"FitB never zooms in", dest(PdfDestKind::fitB, {}, {}), 0.3, 0.3, nan, nan, nan, nan, false},
        {"FitH", dest(PdfDestKind::fitH, {}, 200), init, init, nan, origin.y() + 200, nan, nan, false},
        {"FitBH", dest(PdfDestKind::fitBH, {}, 50), 2, 2, nan, origin.y() + 50, nan, nan, false},
        {"FitH without its top", dest(PdfDestKind::fitH, {}, {}), init, init, nan, nan, nan, nan, true},
        {"FitV", dest(PdfDestKind::fitV, 50, {}), 2, 2, origin.x() + 50, nan, nan, nan, false},
        {"FitBV without its left", dest(PdfDestKind::fitBV, {}, {}), 2, 2, nan, nan, nan, nan, true},
        {"FitR", fitR, init, 1, nan, nan, nan, origin.y() + 400, false},
        {"FitR without its rectangle", fitRShort, init, init, nan, nan, nan, nan, true},
    };
    // One document serves the whole table. Each case first puts the view back to a set zoom and
    // point, so the destination before it has no effect.
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pvThreeTall().bytes()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.view->setZoomAt(std::max(c.zoomBefore, rig.view->minZoom()), QPointF(308, 200));
        ASSERT_TRUE(rig.settle());
        if (c.zoomBefore < rig.view->minZoom()) continue;
        // Taken after settling, as the reference for destinations that lack the coordinate they
        // need and so must not move the view at all.
        const QRectF before = rig.view->visibleRect();
        rig.controller.goToDestination(c.d);
        ASSERT_TRUE(rig.settle());
        EXPECT_NEAR(rig.view->zoom(), c.wantZoom, 1e-9);
        const QRectF vis = rig.view->visibleRect();
        if (c.unchanged) { EXPECT_EQ(vis, before); }
        if (!std::isnan(c.wantLeft)) { EXPECT_NEAR(vis.left(), c.wantLeft, 1); }
        if (!std::isnan(c.wantTop)) { EXPECT_NEAR(vis.top(), c.wantTop, 1); }
        if (!std::isnan(c.wantCentreX)) { EXPECT_NEAR(rig.view->centrePosition().x(), c.wantCentreX, 1); }
        if (!std::isnan(c.wantCentreY)) { EXPECT_NEAR(rig.view->centrePosition().y(), c.wantCentreY, 1); }
        // The whole target rectangle must be in sight, with 1 point of slack for scroll positions
        // rounded to pixels.
        if (c.d.kind == PdfDestKind::fitR && c.d.hasRect) {
            EXPECT_TRUE(vis.adjusted(-1, -1, 1, 1).contains(QRectF(origin + QPointF(100, 200), origin + QPointF(300, 600))));
        }
    }
    // A destination to a page the document lacks goes nowhere.
    const QRectF before = rig.view->visibleRect();
    // The document has three pages, so page 9 does not exist. Since no animation may even start,
    // the checks follow without waiting.
    PdfDestination missing = dest(PdfDestKind::fit, {}, {});
    missing.page = 9;
    rig.controller.goToDestination(missing);
    EXPECT_FALSE(rig.view->isAnimating());
    EXPECT_EQ(rig.view->visibleRect(), before);
}

TEST(PdfPageView, DraggingSelectsAndCopiesTheWordsDraggedOver) {
    FixturePdf pdf;
    pdf.pages << FixturePage{400, 300, fixtureTextLine(40, 250, "Alpha beta gamma") + fixtureTextLine(40, 220, "delta epsilon")};
    // The words are read straight from the document as well, to learn where to press. Five are
    // expected, three on the upper line and two on the lower, so indexes 0 to 4 follow reading
    // order.
    const QList<PdfWord> words = PdfDocument::fromBytes(pdf.bytes())->words(0);
    ASSERT_EQ(words.size(), 5);
    // Page size plus 8 points of margin on each side: 400 by 300 becomes 416 by 316.
    PageViewRig rig(PdfViewSettings::forFloatingViewer(), QSize(416, 316));
    ASSERT_TRUE(rig.open(pdf.bytes()));
    const QPointF origin = rig.view->pageRect(0).topLeft();
    // A viewport point 1 point outside the word's left or right edge, at half its height, so that
    // a drag between two such points takes in the end words whole.
    const auto at = [&](int word, bool start) {
        const QRectF b = words[word].box;
        return rig.view->mapFromDocument(origin + QPointF(start ? b.left() - 1 : b.right() + 1, b.center().y())).toPoint();
    };
    struct Case {
        const char* name;
        int fromWord;
        bool fromStart;
        int toWord;
        bool toStart;
        QString want;
    } cases[] = {
        {"two words of a line", 1, true, 2, false, "beta gamma"},
        {"across a line end", 2, true, 3, false, "gamma\ndelta"},
        {"dragged backwards", 4, false, 3, true, "delta epsilon"},
        {"within one word", 1, true, 1, false, "beta"},
        {"everything", 0, true, 4, false, "Alpha beta gamma\ndelta epsilon"},
    };
    QWidget* vp = rig.view->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first press asks the worker for the page's words.
        if (!rig.view->hasWords(0)) {
            // This click only triggers loading. Words arrive later from the worker, and a drag
            // made before that would have nothing to select.
            QTest::mousePress(vp, Qt::LeftButton, {}, at(c.fromWord, c.fromStart));
            QTest::mouseRelease(vp, Qt::LeftButton, {}, at(c.fromWord, c.fromStart));
            QTRY_VERIFY_WITH_TIMEOUT(rig.view->hasWords(0), kPvWait);
        }
        QTest::mousePress(vp, Qt::LeftButton, {}, at(c.fromWord, c.fromStart));
        // Built by hand so that it carries the left button as held, which makes it a drag. The
        // button argument is NoButton because no button changed state to cause the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(at(c.toWord, c.toStart)), vp->mapToGlobal(QPointF(at(c.toWord, c.toStart))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(c.toWord, c.toStart));
        EXPECT_EQ(rig.view->selectedText(), c.want);
        // Emptied first, so text copied by the previous case cannot make this one pass.
        QApplication::clipboard()->clear();
        QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.want);
    }
}

TEST(PdfPageView, WithoutSelectionADragPans) {
    PageViewRig rig(PdfViewSettings::forTabViewer(false));
    ASSERT_TRUE(rig.open(pvThreeTall().bytes()));
    QWidget* vp = rig.view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 100), vp->mapToGlobal(QPointF(300, 100)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(300, 100));
    // Dragging 200 pixels up pulls the document along, so the visible top moves down by 200
    // pixels, which is 200 / zoom in points.
    EXPECT_NEAR(rig.view->visibleRect().top(), 200 / rig.view->zoom(), 1);
    EXPECT_TRUE(rig.view->selectedText().isEmpty());
}

TEST(PdfPageView, ScrollingReportsThePageOnce) {
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pvThreeTall().bytes()));
    // Opening the document has already reported page 1; without clearing, the list compared below
    // would hold that as well.
    rig.reported.clear();
    rig.controller.setPosition(QPointF(0, 900));
    rig.controller.setPosition(QPointF(0, 950));
    // Page 2 spans 816 to 1616, so the positions 900 and 950 are both on it, and the second move
    // must add no report.
    EXPECT_EQ(rig.reported, (QList<std::optional<int>>{2}));
    rig.controller.setPosition(QPointF(0, 0));
    EXPECT_EQ(rig.reported.last(), 1);
}

// The box is given in PDF coordinates, 40 to 240 across and 300 to 420 up from the bottom, with a
// fill of 0.8 red and 0.1 green.
TEST(PdfPageView, RendersTheVisiblePagesAndSavesAShot) {
    FixturePdf pdf;
    pdf.pages << FixturePage{400, 500, "0.8 0.1 0.1 rg 40 300 200 120 re f\n" + fixtureTextLine(40, 450, "Page view")}
              << FixturePage{400, 500, {}};
    PageViewRig rig(PdfViewSettings::forFloatingViewer(), QSize(500, 400));
    ASSERT_TRUE(rig.open(pdf.bytes()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->visiblePagesRendered(), kPvWait);
    const QImage shot = rig.view->grab().toImage();
    shot.save(test::screenshotFolder() + "/pdf_page_view.png");
    // Grey around, white page, the red box drawn where the page puts it.
    const QPointF red = rig.view->mapFromDocument(rig.view->pageRect(0).topLeft() + QPointF(140, 500 - 360));
    // The centre of the box is at 140 across and 360 up, which is 500 - 360 = 140 down. View
    // coordinates are scaled by the device pixel ratio because the grabbed image is in device
    // pixels. The loose limits allow for small colour differences in rendering.
    const QColor c = shot.pixelColor(red.toPoint() * shot.devicePixelRatio());
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.green(), 80);
    // Two pixels from the left edge lies in the margin beside the page, where the ground colour
    // must show unchanged.
    EXPECT_EQ(shot.pixelColor(2, 200), QColor::fromRgba(0xFF9E9E9E));
}

TEST(PdfPageView, AtHighZoomOnlyTheVisiblePartIsRendered) {
    PageViewRig rig(PdfViewSettings::forFloatingViewer(), QSize(600, 400));
    // At the highest zoom a page this large would need an enormous image, so a view that rendered
    // pages whole would fail the limit below by far.
    ASSERT_TRUE(rig.open(pvPages({QSizeF(14400, 14400)}).bytes()));
    rig.view->setZoomAt(PdfPageView::kMaxZoom, QPointF(7000, 7000));
    ASSERT_TRUE(rig.settle());
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->visiblePagesRendered(), kPvWait);
    // At a ratio of 1 the limit is 1112 * 912, about a million pixels: the viewport plus 512 in
    // each direction.
    const double dpr = rig.view->devicePixelRatioF();
    // The viewport with its render border, far below the 40 MP a whole page would take.
    EXPECT_LE(rig.view->heldRenderPixels(), qint64((600 * dpr + 512) * (400 * dpr + 512)));
    // Keeps the upper limit from being met by a view that holds no render at all.
    EXPECT_GT(rig.view->heldRenderPixels(), 0);
}

// Each kind of unusable input must end in the failed state with a visible, translated message, and
// must not call the ready callback.
TEST(PdfPageView, BadInputShowsTheLoadErrorPanel) {
    FixturePdf locked = pvThreeTall();
    locked.encrypt = true;
    locked.userPassword = "secret";
    // Left without pages: the file is written as a PDF, yet has nothing to show.
    FixturePdf none;
    const QByteArray good = pvThreeTall().bytes();
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PDF", "<html>not a pdf</html>"},
        {"truncated", good.left(40)},
        {"other user password", locked.bytes()},
        {"no pages", none.bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageViewRig rig;
        rig.view->openBytes(c.bytes);
        QTRY_VERIFY_WITH_TIMEOUT(rig.view->hasFailed(), kPvWait);
        EXPECT_FALSE(rig.view->isReady());
        EXPECT_EQ(rig.readyCalls, 0);
        auto* panel = rig.view->findChild<QWidget*>("pdfLoadErrorPanel");
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        auto* title = panel->findChild<QLabel*>("pdfLoadErrorTitle");
        auto* hint = panel->findChild<QLabel*>("pdfLoadErrorHint");
        ASSERT_TRUE(title && hint);
        EXPECT_FALSE(title->text().isEmpty());
        // The title and hint must not equal these identifiers, which is what would appear if a
        // text were shown as its lookup key instead of its translation.
        EXPECT_NE(title->text(), "pdfLoadError");
        EXPECT_NE(hint->text(), "pdfLoadErrorHint");
        EXPECT_EQ(title->font().pixelSize(), 16);
        EXPECT_EQ(hint->font().pixelSize(), 12);
        // Turned into a string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(c.name) == "other user password")
            rig.view->grab().save(test::screenshotFolder() + "/pdf_page_view_load_error.png");
    }
    // A missing file ends the same way.
    PageViewRig rig;
    rig.view->openFile("/nonexistent/dir/file.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->hasFailed(), kPvWait);
}

TEST(PdfPageView, LeavingAPageWhileItIsDrawnFreesTheWorkerForTheNext) {
    // Shared with the observer, which may be called outside the test's own flow and must not be
    // left with a dangling reference. It starts at -1 because 0 is a real page index.
    const auto started = std::make_shared<std::atomic<int>>(-1);
    // The observer is called with a null result when a render starts and with the image when it
    // ends; just the start is of interest here.
    PdfDocument::setRenderObserverForTests([started](int index, const QImage* result) {
        if (!result) started->store(index);
    });
    // A shared_ptr runs its deleter even for a null pointer, so this removes the observer on any
    // way out, including an early return from a failed ASSERT. Being declared before the rig, it
    // runs after the view is gone.
    const std::shared_ptr<void> unhook(nullptr, [](void*) { PdfDocument::setRenderObserverForTests({}); });
    FixturePdf pdf = pvThreeTall();
    pdf.pages[0] = fixtureSlowPage(600, 800);
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pdf.bytes()));
    // Wait until the slow page is really being drawn; leaving earlier would not show that a
    // running render gives way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load() == 0; }, kPvWait));
    // Page 1 takes minutes to draw whole; the second page comes as soon as the first is left.
    rig.controller.goToPage(2);
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.view->currentPage(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->visiblePagesRendered(), kPvWait);
    // Only the second page is held: the first never came back.
    const double scale = rig.view->zoom() * rig.view->devicePixelRatioF();
    // The limit is one whole page, rounded up to full pixels. At zoom 600 / 616 and a ratio of 1
    // that is 585 * 780 = 456300 pixels, leaving no room for a full render of the first page
    // beside the second.
    EXPECT_LE(rig.view->heldRenderPixels(), qint64(std::ceil(600 * scale)) * qint64(std::ceil(800 * scale)));
    EXPECT_GT(rig.view->heldRenderPixels(), 0);
}

TEST(PdfPageView, ClosingWhileAPageIsDrawnEndsTheRender) {
    // Counts ends instead of just flagging them, so a render reported as ended twice is seen too.
    struct Seen {
        std::atomic<int> started = -1;
        std::atomic<int> ended = 0;
        std::atomic<bool> drawn = false;
    };
    const auto seen = std::make_shared<Seen>();
    PdfDocument::setRenderObserverForTests([seen](int index, const QImage* result) {
        if (index != 0) return;
        if (!result) {
            seen->started = index;
            return;
        }
        // Stored before the count goes up: once the test sees the count at 1, the flag already has
        // its final value.
        seen->drawn = !result->isNull();
        ++seen->ended;
    });
    // Clears the observer when the test ends, whichever way it ends.
    const std::shared_ptr<void> unhook(nullptr, [](void*) { PdfDocument::setRenderObserverForTests({}); });
    FixturePdf pdf;
    pdf.pages << fixtureSlowPage(600, 800);
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pdf.bytes()));
    // The view may be closed only once the render has begun, or there would be no running render
    // to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->started.load() == 0; }, kPvWait));
    // The render comes back soon after the view is gone, with nothing drawn.
    rig.view.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen->ended.load() == 1; }, kPvWait));
    // An ended render hands over a null image, so the flag stays false; a real image would mean
    // the page had been drawn to the end.
    EXPECT_FALSE(seen->drawn.load());
}

TEST(PdfPageView, LeavingNeverWaitsForARenderUnderWay) {
    // The engine holds the first render until the test lets it go, as one long decoding would.
    struct Held {
        // Starts with no permits, so the render that tries to take one blocks until the test
        // releases it.
        QSemaphore letGo;
        std::atomic<bool> started = false;
        std::atomic<bool> ended = false;
    };
    // Shared ownership keeps the semaphore alive for the blocked render even if the test returns
    // early.
    const auto held = std::make_shared<Held>();
    PdfDocument::setRenderObserverForTests([held](int index, const QImage* result) {
        if (index != 0) return;
        if (result) {
            // A non-null result pointer marks the end of the render, whatever the image holds.
            held->ended = true;
        } else if (!held->started.exchange(true)) {
            // The exchange lets just the first render of page 1 in here. The limit of a minute
            // prevents a hang: if closing did wait for the render, it would return after the
            // timeout with the end flag set, and the check would fail instead of blocking forever.
            held->letGo.tryAcquire(1, 60000);
        }
    });
    const std::shared_ptr<void> unhook(nullptr, [](void*) { PdfDocument::setRenderObserverForTests({}); });
    PageViewRig rig;
    ASSERT_TRUE(rig.open(pvThreeTall().bytes()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->started.load(); }, kPvWait));
    rig.view.reset();
    EXPECT_FALSE(held->ended.load()) << "closing the view waited for the render";
    // Let go only after the check above, then waited for, so the render finishes before the test
    // leaves.
    held->letGo.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return held->ended.load(); }, kPvWait));
}

namespace {

// The page's rectangle in view pixels, with edges rounded to the nearest pixel. A QRect built from
// two points includes both, hence the -1: a right edge at 375 makes 374 the last pixel of the
// page.
QRect pvShownPage(const PdfPageView& view, int page) {
    const QRectF r = view.pageRect(page);
    const QPointF tl = view.mapFromDocument(r.topLeft()), br = view.mapFromDocument(r.bottomRight());
    return QRect(QPoint(int(std::lround(tl.x())), int(std::lround(tl.y()))),
                 QPoint(int(std::lround(br.x())) - 1, int(std::lround(br.y())) - 1));
}

} // namespace

TEST(PdfPageView, EveryPageHasItsShadowAlongEachEdgeAndFallingToTheLowerRight) {
    PageViewRig rig(PdfViewSettings::forFloatingViewer(), QSize(450, 400));
    ASSERT_TRUE(rig.open(pvPages({QSizeF(300, 200), QSizeF(120, 90), QSizeF(10, 10)}).bytes()));
    const QColor ground = QColor::fromRgba(0xFF9E9E9E);
    // The first page is seen whole at the top, the small ones at the bottom.
    for (const QList<int>& pages : {QList<int>{0}, QList<int>{1, 2}}) {
        // The full document height lies beyond the last scroll position, so the view comes to rest
        // at its bottom.
        if (pages.first() > 0) rig.view->setPosition(QPointF(0, rig.view->documentSize().height()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view->visiblePagesRendered(); }, kPvWait));
        const QImage shot = rig.view->grab().toImage();
        shot.save(test::screenshotFolder() + QStringLiteral("/pdf_page_view_shadows_%1.png").arg(pages.first()));
        for (const int page : pages) {
            const QRect r = pvShownPage(*rig.view, page);
            // The samples below reach up to 10 pixels outside the page, so that much must lie
            // within the image.
            ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(r.adjusted(-10, -10, 10, 10))) << page;
            EXPECT_EQ(shot.pixelColor(r.center()), QColor(Qt::white)) << page;
            // Darker than the ground just past the right and bottom edges and at the corner, more
            // so than past the top and left, and the ground again beyond the blur.
            const QColor right = shot.pixelColor(r.right() + 3, r.center().y());
            const QColor bottom = shot.pixelColor(r.center().x(), r.bottom() + 3);
            const QColor left = shot.pixelColor(r.left() - 3, r.center().y());
            const QColor top = shot.pixelColor(r.center().x(), r.top() - 3);
            EXPECT_LT(right.value(), ground.value()) << page;
            EXPECT_LT(bottom.value(), ground.value()) << page;
            EXPECT_LT(shot.pixelColor(r.right() + 2, r.bottom() + 2).value(), ground.value()) << page;
            EXPECT_LT(right.value(), left.value()) << page;
            EXPECT_LT(bottom.value(), top.value()) << page;
            EXPECT_EQ(shot.pixelColor(r.right() + 10, r.center().y()), ground) << page;
            EXPECT_EQ(shot.pixelColor(r.left() - 10, r.center().y()), ground) << page;
            // The last page has no page below it to measure against, so the checks along the edges
            // end here for it.
            if (page == 2) continue;
            // Along an edge the shadow is the same all the way, away from the corners and from
            // the next, narrower page's own shadow.
            const int besideNext = pvShownPage(*rig.view, page + 1).left() - 12;
            // The column lies 12 pixels left of the next page, outside that page's shadow, which
            // has faded out at 10. Seeing plain ground here shows that it is fit as the reference
            // for the loop over x.
            EXPECT_EQ(shot.pixelColor(besideNext, r.bottom() + 10), ground) << page;
            // Compares each of the 8 pixels outward from the right edge with the one at half
            // height. Staying 30 pixels from the corners keeps their rounding out of it.
            for (int y = r.top() + 30; y < r.bottom() - 30; y += 7)
                for (int d = 1; d < 9; ++d)
                    EXPECT_EQ(shot.pixelColor(r.right() + d, y), shot.pixelColor(r.right() + d, r.center().y())) << page << " " << y;
            // The same along the bottom edge, but stopping at the reference column, since further
            // right the next page and its shadow come into the picture.
            for (int x = r.left() + 30; x < besideNext; x += 7)
                for (int d = 1; d < 9; ++d)
                    EXPECT_EQ(shot.pixelColor(x, r.bottom() + d), shot.pixelColor(besideNext, r.bottom() + d)) << page << " " << x;
        }
    }
}
