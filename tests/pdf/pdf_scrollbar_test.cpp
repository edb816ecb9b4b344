/*
 * Tests the overlay that PdfWithScrollbar supplies: a track that is always shown and a dark
 * vertical thumb that carries the page number. The rig gives the holder a function that makes the
 * page view, attaches the overlay through the builder it receives and opens the document, and it
 * keeps the controller and widgets handed over on the way. The tests then wait for the document to
 * load or fail before they measure, drag or compare pictures of the thumb. The last test paints
 * the thumb straight onto images, without a view.
 */
#include "pdf_fixture.h"
#include "pdf_scrollbar_drag.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scrollbar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

constexpr int kSboWait = 15000;

// A page view made through PdfWithScrollbar, as the receipt viewer makes its own.
struct ScrollbarOverlayRig {
    std::unique_ptr<PdfWithScrollbar> holder;
    PdfViewController* handedController = nullptr;
    QList<QWidget*> overlay;

    explicit ScrollbarOverlayRig(int pages, QSizeF page = QSizeF(600, 800)) {
        L10nService::instance().ensureLoaded();
        FixturePdf pdf;
        for (int i = 0; i < pages; ++i) pdf.pages << FixturePage{page.width(), page.height(), {}};
        const QByteArray bytes = pages ? pdf.bytes() : QByteArray("%PDF-1.4 not really");
        // The function captures the local bytes by reference, so it must have run before this
        // constructor returns. It also fills handedController and overlay, which the tests read
        // right after building the rig.
        holder = std::make_unique<PdfWithScrollbar>([&](PdfViewController* controller, const PdfOverlayBuilder& build, QWidget* parent) {
            handedController = controller;
            auto* view = new PdfPageView(PdfViewSettings::forTabViewer(false), controller, parent);
            // Built before openBytes, so the overlay is in place from the start of loading.
            overlay = build(view);
            view->openBytes(bytes);
            return view;
        });
        holder->resize(600, 400);
        holder->show();
    }
    PdfPageView* view() const { return holder->view(); }
    QWidget* track() const { return overlay.value(0); }
    QWidget* thumb() const { return overlay.value(1); }
};

// Counts bright, nearly opaque pixels by their red channel. The pill's body has a red of about
// 0x33 (51), far below 200, so on the dark thumb it is the number that gets counted.
int sboWhitePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200) ++n;
    return n;
}

} // namespace

TEST(PdfScrollbarOverlay, TheHolderHandsItsOwnControllerAndTheDarkOverlay) {
    ScrollbarOverlayRig rig(3);
    EXPECT_EQ(rig.handedController, rig.holder->controller());
    ASSERT_EQ(rig.overlay.size(), 2) << "a track and a vertical thumb, nothing along the bottom";
    QTRY_VERIFY_WITH_TIMEOUT(rig.holder->controller()->isReady(), kSboWait);
    EXPECT_TRUE(rig.thumb()->isVisible());
    EXPECT_FALSE(rig.thumb()->testAttribute(Qt::WA_SetCursor)) << "the dark thumb keeps the default cursor";
}

TEST(PdfScrollbarOverlay, TheTrackStandsAlwaysAndTheThumbOnlyWhenThereIsSomethingToScroll) {
    struct Case {
        const char* name;
        int pages;
        QSizeF page;
        bool thumb;
    };
    // With 0 pages the rig opens unreadable bytes and ignores the page size, so the first case can
    // leave it empty.
    const Case cases[] = {
        {"failed to open", 0, {}, false},
        {"one page that fits", 1, QSizeF(584, 384), false},
        {"five tall pages", 5, QSizeF(600, 800), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollbarOverlayRig rig(c.pages, c.page);
        // Before the document is ready: the track, no thumb.
        EXPECT_TRUE(rig.track()->isVisible());
        EXPECT_FALSE(rig.thumb()->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.view()->isReady() || rig.view()->hasFailed(); }, kSboWait));
        EXPECT_TRUE(rig.track()->isVisible());
        EXPECT_EQ(rig.track()->width(), 14);
        EXPECT_EQ(rig.track()->geometry().right(), rig.view()->viewport()->geometry().right());
        EXPECT_EQ(rig.thumb()->isVisible(), c.thumb);
    }
}

TEST(PdfScrollbarOverlay, TheThumbTravelsFromTheBeginningToTheEnd) {
    ScrollbarOverlayRig rig(6);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view()->isReady(), kSboWait);
    const QRect vp = rig.view()->viewport()->geometry();
    const int topAtStart = rig.thumb()->y();
    // Kept to be compared twice: the thumb must look different on page 6 and be pixel for pixel
    // the same once back on page 1.
    const QImage atFirst = rig.thumb()->grab().toImage();
    // The pill (inside the thumb's shadow border of 3) one from the right edge, at the top.
    EXPECT_EQ(rig.thumb()->geometry().right() - 3, vp.right() - 1);
    EXPECT_EQ(rig.thumb()->y() + 3, vp.top());

    pdfDragBy(rig.thumb(), QPoint(0, 3000));
    EXPECT_NEAR(rig.view()->visibleRect().bottom(), rig.view()->documentSize().height(), 1);
    EXPECT_EQ(rig.view()->currentPage(), 6);
    EXPECT_EQ(rig.thumb()->geometry().bottom() - 3, vp.bottom());
    // It shows the new page's number.
    EXPECT_NE(rig.thumb()->grab().toImage(), atFirst);
    rig.holder->grab().save(test::screenshotFolder() + "/pdf_scrollbar_dark_thumb.png");

    pdfDragBy(rig.thumb(), QPoint(0, -3000));
    EXPECT_NEAR(rig.view()->visibleRect().top(), 0, 1);
    EXPECT_EQ(rig.view()->currentPage(), 1);
    EXPECT_EQ(rig.thumb()->y(), topAtStart);
    EXPECT_EQ(rig.thumb()->grab().toImage(), atFirst);
}

TEST(PdfScrollbarOverlay, ZoomedWiderThanTheViewItHasNoSidewaysThumb) {
    ScrollbarOverlayRig rig(2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view()->isReady(), kSboWait);
    rig.view()->setZoomAt(3, QPointF(308, 400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.view()->isAnimating(); }, kSboWait));
    // Without this the missing sideways thumb would prove nothing, as there might be no width left
    // to scroll.
    ASSERT_GT(rig.view()->documentSize().width(), rig.view()->visibleRect().width());
    const QList<QWidget*> thumbs = rig.view()->findChildren<QWidget*>(QStringLiteral("pdfScrollThumbH"));
    EXPECT_TRUE(thumbs.isEmpty());
    // Dragging the vertical thumb leaves the sideways position alone.
    const double left = rig.view()->visibleRect().left();
    pdfDragBy(rig.thumb(), QPoint(0, 100));
    EXPECT_NEAR(rig.view()->visibleRect().left(), left, 0.5);
}

TEST(PdfScrollbarOverlay, APressOnTheTrackReachesThePages) {
    ScrollbarOverlayRig rig(5);
    QTRY_VERIFY_WITH_TIMEOUT(rig.view()->isReady(), kSboWait);
    // The events below go to the native window, so it has to exist and be on screen;
    // windowHandle() is null before the window is created.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.holder.get()));
    // Away from the thumb, on the track: a drag there pans the pages, routed as the window routes it.
    const QPoint onTrack = rig.track()->geometry().center() + QPoint(0, 80);
    ASSERT_FALSE(rig.thumb()->geometry().contains(onTrack));
    // The holder is the top-level widget, so window positions are counted from its corner and not
    // from the view's.
    const QPoint inHolder = rig.view()->mapTo(rig.holder.get(), onTrack);
    QWindow* window = rig.holder->windowHandle();
    const double top = rig.view()->visibleRect().top();
    // Sent to the window and not to a widget, so Qt itself picks the receiver. pdfDragBy would
    // skip that choice, which is what this test is about.
    QTest::mousePress(window, Qt::LeftButton, {}, inHolder);
    QTest::mouseMove(window, inHolder - QPoint(0, 60));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inHolder - QPoint(0, 60));
    // Dragging the pages up by 60 shows a lower part of the document, so the top of the visible
    // area grows.
    EXPECT_GT(rig.view()->visibleRect().top(), top + 10);
}

TEST(PdfScrollbarOverlay, TheDarkPillWritesThePageNumberOnlyWhenThereIsOne) {
    QImage withPage(50, 32, QImage::Format_ARGB32);
    withPage.fill(Qt::transparent);
    QImage none = withPage;
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&withPage);
        pdfPaintDarkThumb(p, withPage.size(), 47);
    }
    {
        QPainter p(&none);
        pdfPaintDarkThumb(p, none.size(), std::nullopt);
    }
    EXPECT_GT(sboWhitePixels(withPage), 5);
    // Zero here shows that the pill alone has no bright pixels, so those counted above come from
    // the number.
    EXPECT_EQ(sboWhitePixels(none), 0);
    // The body is the slate of the dark pill.
    const QColor body = QColor::fromRgba(none.pixel(8, 16));
    EXPECT_NEAR(body.red(), 0x33, 6);
    EXPECT_NEAR(body.blue(), 0x55, 6);
}
