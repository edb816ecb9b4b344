/*
 * Runs a real page view with its three overlay widgets, a track, a vertical thumb and a horizontal
 * thumb, and checks when they show and how dragging them scrolls the pages. A rig builds the view
 * and its overlay, then opens a generated PDF or bytes that cannot be opened. Opening finishes
 * later, so a test first waits for isReady or hasFailed and only then looks at geometry. Drags go
 * straight to the thumb widget, and their effect is read back from visibleRect and currentPage.
 */
#include "pdf_fixture.h"
#include "pdf_scrollbar_drag.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scroll_bars.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

constexpr int kSbWait = 15000;

struct ScrollBarsRig {
    // Declared before the view, which is given a pointer to it: members are destroyed in reverse
    // order, so the controller outlives the view.
    PdfViewController controller;
    std::unique_ptr<PdfPageView> view;
    QList<QWidget*> overlay;

    explicit ScrollBarsRig(int pages, QSizeF page = QSizeF(600, 800), bool selection = false) {
        L10nService::instance().ensureLoaded();
        view = std::make_unique<PdfPageView>(PdfViewSettings::forTabViewer(selection), &controller);
        view->resize(600, 400);
        // The overlay is attached before any document is opened, so the tests can also see its
        // state while nothing is ready.
        overlay = pdfScrollBars(view.get());
        view->show();
        FixturePdf pdf;
        for (int i = 0; i < pages; ++i) pdf.pages << FixturePage{page.width(), page.height(), {}};
        view->openBytes(pages ? pdf.bytes() : QByteArray("not a pdf"));
    }
    // The list's order is track, vertical thumb, horizontal thumb. value() gives null for an index
    // that is not there, hence the size check in the first test.
    QWidget* track() const { return overlay.value(0); }
    QWidget* vThumb() const { return overlay.value(1); }
    QWidget* hThumb() const { return overlay.value(2); }
    // Keeps the event loop running until the animation ends. It returns false on a timeout, so the
    // caller has to assert the result.
    bool settle() {
        return QTest::qWaitFor([&] { return !view->isAnimating(); }, kSbWait);
    }
};

} // namespace

TEST(PdfScrollBars, NothingBeforeTheDocumentIsReadyOrWhenItFailed) {
    ScrollBarsRig rig(0);
    ASSERT_EQ(rig.overlay.size(), 3);
    EXPECT_FALSE(rig.track()->isVisible());
    EXPECT_FALSE(rig.vThumb()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->hasFailed(), kSbWait);
    EXPECT_FALSE(rig.track()->isVisible());
    EXPECT_FALSE(rig.vThumb()->isVisible());
    EXPECT_FALSE(rig.hThumb()->isVisible());
}

TEST(PdfScrollBars, APageThatFitsHasNoThumbsAndNoTrack) {
    // With its margins the page has the view's shape, so the larger fit shows all of it.
    ScrollBarsRig rig(1, QSizeF(584, 384));
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->isReady(), kSbWait);
    EXPECT_FALSE(rig.track()->isVisible());
    EXPECT_FALSE(rig.vThumb()->isVisible());
    EXPECT_FALSE(rig.hThumb()->isVisible());
}

TEST(PdfScrollBars, TheVerticalThumbTravelsTheWholeDocument) {
    ScrollBarsRig rig(5);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->isReady(), kSbWait);
    ASSERT_TRUE(rig.track()->isVisible());
    ASSERT_TRUE(rig.vThumb()->isVisible());
    EXPECT_FALSE(rig.hThumb()->isVisible()); // the column fits the width
    EXPECT_EQ(rig.track()->width(), 34);
    EXPECT_EQ(rig.track()->geometry().right(), rig.view->viewport()->geometry().right());
    const int topAtStart = rig.vThumb()->y();

    // Far more than the 400 pixel view allows, so this also checks that the thumb stops at the end
    // of its travel.
    pdfDragBy(rig.vThumb(), QPoint(0, 2000));
    EXPECT_NEAR(rig.view->visibleRect().bottom(), rig.view->documentSize().height(), 1);
    EXPECT_EQ(rig.view->currentPage(), 5);
    // The pill's bottom at the view's bottom.
    EXPECT_EQ(rig.vThumb()->geometry().bottom() - 3, rig.view->viewport()->geometry().bottom());
    rig.view->grab().save(test::screenshotFolder() + "/pdf_page_view_scroll_bars.png");

    pdfDragBy(rig.vThumb(), QPoint(0, -2000));
    EXPECT_NEAR(rig.view->visibleRect().top(), 0, 1);
    EXPECT_EQ(rig.view->currentPage(), 1);
    EXPECT_EQ(rig.vThumb()->y(), topAtStart);

    // Half-way down the travel is half-way down the scroll range.
    const double travel = rig.view->viewport()->height() - 44;
    // The thumb must be back at the top here, as the drag is relative. In a viewport 400 high the
    // travel is 356 and the drag 178. The range of vis.top() is the document height less the
    // visible height, so half-way gives 0.5.
    pdfDragBy(rig.vThumb(), QPoint(0, int(travel / 2)));
    const QRectF vis = rig.view->visibleRect();
    EXPECT_NEAR(vis.top() / (rig.view->documentSize().height() - vis.height()), 0.5, 0.01);
}

TEST(PdfScrollBars, ZoomedInTheBottomThumbScrollsSideways) {
    ScrollBarsRig rig(2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->isReady(), kSbWait);
    rig.view->setZoomAt(3, QPointF(308, 400));
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.hThumb()->isVisible());
    // Read after the zoom has settled, as the animation could still move it.
    const double top = rig.view->visibleRect().top();
    pdfDragBy(rig.hThumb(), QPoint(-2000, 0));
    EXPECT_NEAR(rig.view->visibleRect().left(), 0, 0.5);
    pdfDragBy(rig.hThumb(), QPoint(2000, 0));
    EXPECT_NEAR(rig.view->visibleRect().right(), rig.view->documentSize().width(), 0.5);
    // The other axis stays.
    EXPECT_NEAR(rig.view->visibleRect().top(), top, 0.5);
}

TEST(PdfScrollBars, TheTrackPassesClicksToThePages) {
    ScrollBarsRig rig(5);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view->isReady(), kSbWait);
    ASSERT_TRUE(rig.track()->isVisible());
    // A drag on the track, below the thumb, pans the pages under it.
    const QPoint onTrack = rig.track()->geometry().center() + QPoint(0, 120);
    ASSERT_FALSE(rig.vThumb()->geometry().contains(onTrack));
    // childAt passes over widgets that are transparent for mouse events, so it finds the viewport
    // although the track covers this point.
    QWidget* under = rig.view->childAt(onTrack);
    ASSERT_TRUE(under);
    EXPECT_EQ(under, rig.view->viewport());
}
