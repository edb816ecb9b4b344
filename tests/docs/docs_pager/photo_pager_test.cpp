/*
 * Drives a photo pager with mouse, touch, wheel and key events and checks where it settles, what
 * it shares, which files end as broken and which pages stay alive. Most tests open the pager
 * through the fixture, which owns it and replaces the former one at each call. They then wait with
 * a time limit, since decoding and sliding go on after the call returns. The table tests run their
 * cases in one loop and name the failing one by a scoped trace. The last test puts the pager on a
 * navigator instead, to see it close.
 */
#include "ui/docs/photo_pager.h"

#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/preview/zoomable_image.h"
#include "ui/shell/wqm_share.h"

#include "pager_pictures.h"
#include "docs_pager_fixture.h"
#include "support/qtry.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

class PhotoPagerTest : public test::DocsPagerFixture {
  public:
    // The pager goes first, while the plugins it may use are still registered; the folder with its
    // pictures goes last, with the fixture itself.
    void TearDown() override {
        pager.reset();
        DocsPagerFixture::TearDown();
    }

    // Writes p0.png, p1.png and so on, with sky hues 40 degrees apart. QColor takes hues up to
    // 359, so n can be 9 at most (8 * 40 = 320). A later call writes the same names again. A
    // picture that can't be saved leaves an empty string in the list.
    QStringList pictures(int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pics.qtPicture(QStringLiteral("p%1.png").arg(i), 120, 90, QColor::fromHsv(40 * i, 160, 200));
        return out;
    }

    // Each call destroys the pager of the call before, so pointers to it or its pages must not be
    // used afterwards. A window that doesn't appear is only noted as a failure, because the fatal
    // ASSERT form can't be used in a method that returns a value.
    PhotoPager* open(const QStringList& files, int initial) {
        pager = std::make_unique<PhotoPager>(files, initial);
        pager->resize(400, 600);
        pager->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pager.get()));
        return pager.get();
    }

    // All three must agree: no slide is running, the row stands exactly on the page, and the pager
    // names that page as the current one. The index alone would say nothing of a row still on its
    // way.
    bool settledAt(int index) const {
        return !pager->controller()->settling() && pager->controller()->position() == index && pager->index() == index;
    }

    // A broken page counts as ready too; a page that isn't built does not, so this can be polled
    // for neighbours before they exist.
    bool pageReady(int index) const {
        PhotoPage* page = pager->pageAt(index);
        return page && page->state() != PhotoPage::State::loading;
    }

    // The events go to the window, not to a chosen widget, so they take the usual way to whatever
    // lies under the point. The move is split in two so that there is movement before the end
    // point: from (200, 300) to (50, 310) it passes (125, 305).
    void drag(QPoint from, QPoint to) {
        QWindow* w = pager->windowHandle();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, (from + to) / 2);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }

    // Sent straight to the picture of the current page, which must exist by then. The pixel delta
    // stays empty, so the angle delta alone counts; 120 is one notch of a common mouse wheel.
    void wheel(QPoint delta) {
        QWidget* target = pager->pageAt(pager->index())->imageView();
        QWheelEvent event(QPointF(200, 300), target->mapToGlobal(QPointF(200, 300)), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }

    // The base class is built before this member, so its folder is already there when the path is
    // taken.
    test::PagerPictures pics{dir.path()};
    std::unique_ptr<PhotoPager> pager;
};

// One row of the table below: make writes the file and gives its path, or an empty string if it
// can't, and state is where the page must end.
struct PhotoKind {
    const char* name;
    std::function<QString(const test::PagerPictures&)> make;
    PhotoPage::State state;
};

TEST_F(PhotoPagerTest, EachKindOfFileDecodesOrShowsTheBrokenPicture) {
    using S = PhotoPage::State;
    // The two headers of 20000 by 20000 claim 400 million pixels, about 1.6 GB at four bytes each.
    // The pipes have no writer, so a plain blocking open for reading would hang. The long name is
    // 83 Hangul letters of three UTF-8 bytes plus "ab.png": 249 + 6 = 255 bytes, the limit of
    // common file systems.
    const std::vector<PhotoKind> kinds = {
        {"png", [](auto& p) { return p.qtPicture(QStringLiteral("a.png"), 300, 200); }, S::shown},
        {"jpeg in capitals", [](auto& p) { return p.qtPicture(QStringLiteral("PHOTO.JPG"), 300, 200); }, S::shown},
        {"webp from ffmpeg", [](auto& p) { return p.ffmpegPicture(QStringLiteral("frame.webp")); }, S::shown},
        {"jpeg from ffmpeg", [](auto& p) { return p.ffmpegPicture(QStringLiteral("frame.jpg")); }, S::shown},
        {"wider than decoded", [](auto& p) { return p.qtPicture(QStringLiteral("wide.png"), 4000, 300); }, S::shown},
        {"broken jpeg", [](auto& p) { return p.brokenJpeg(QStringLiteral("broken.jpg")); }, S::broken},
        {"heic", [](auto& p) { return p.heic(QStringLiteral("IMG_0001.heic")); }, S::broken},
        {"20000 by 20000 header", [](auto& p) { return p.hugeHeaderPng(QStringLiteral("huge.png")); }, S::broken},
        {"jpeg claiming 20000 by 20000", [](auto& p) { return p.hugeHeaderJpeg(QStringLiteral("huge.jpg")); }, S::broken},
        {"empty file", [](auto& p) { return p.bytes(QStringLiteral("empty.png"), {}); }, S::broken},
        {"pipe named like a picture", [](auto& p) { return p.fifo(QStringLiteral("pipe.jpg")); }, S::broken},
        {"link to a pipe",
         [](auto& p) {
             // The link has a picture's name and leads to a pipe, so the page has to judge the
             // target and not the link.
             const QString fifo = p.fifo(QStringLiteral("pipe2.jpg"));
             return QFile::link(fifo, p.path(QStringLiteral("link.jpg"))) ? p.path(QStringLiteral("link.jpg")) : QString();
         },
         S::broken},
        {"folder named like a picture",
         [](auto& p) { return QDir().mkpath(p.path(QStringLiteral("dir.png"))) ? p.path(QStringLiteral("dir.png")) : QString(); },
         S::broken},
        {"gone", [](auto& p) { return p.path(QStringLiteral("gone.png")); }, S::broken},
        {"newline and control characters in the name",
         [](auto& p) { return p.qtPicture(QStringLiteral("two\nlines\x01\t.png"), 60, 40); }, S::shown},
        {"name of 255 bytes",
         [](auto& p) { return p.qtPicture(QString(83, QChar(0xD55C)) + QStringLiteral("ab.png"), 60, 40); }, S::shown},
    };
    for (const PhotoKind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString path = k.make(pics);
        ASSERT_FALSE(path.isEmpty());
        PhotoPage page(path);
        page.resize(400, 500);
        page.show();
        QSignalSpy ready(&page, &PhotoPage::ready);
        // The page may have left the loading state before the spy began to listen. Waiting for a
        // signal already sent would run into the time limit, so the state is asked first.
        if (page.state() == PhotoPage::State::loading) {
            ASSERT_TRUE(ready.wait(20000));
        }
        EXPECT_EQ(page.state(), k.state);
        // The icon and the image must tell the same story as the state: a broken page shows the
        // icon and holds a null image, a shown page the reverse.
        EXPECT_EQ(page.brokenIcon()->isVisible(), k.state == S::broken);
        EXPECT_EQ(page.imageView()->image().isNull(), k.state == S::broken);
        // This is aimed at the picture 4000 pixels wide. A null image has width 0 and passes.
        EXPECT_LE(page.imageView()->image().width(), PhotoPage::kDecodeWidth);
    }
}

// The count says how many pictures the pager gets, and shared is the index, from zero, of the one
// that must reach the share sheet.
struct PagerTitleCase {
    int count;
    int initial;
    const char* title;
    int shared;
};

TEST_F(PhotoPagerTest, TheTitleCountsFromOneAndTheShareTakesTheShownPicture) {
    const QStringList all = pictures(3);
    const PagerTitleCase cases[] = {
        {1, 0, "1 / 1", 0}, {3, 0, "1 / 3", 0}, {3, 1, "2 / 3", 1}, {3, 2, "3 / 3", 2},
        // An index outside the list is held within it.
        {3, 7, "3 / 3", 2}, {3, -2, "1 / 3", 0},
    };
    for (const PagerTitleCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A new sheet for each case, so that its requests are counted from zero.
        test::RecordingShareSheet* sheet = shareSheet();
        PhotoPager* p = open(all.mid(0, c.count), c.initial);
        EXPECT_EQ(p->titleText(), QString::fromLatin1(c.title));
        EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("photoPagerTitle"))->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(p->shareButton()->toolTip(), L10nService::instance().tr(QStringLiteral("wqmShare")));
        EXPECT_EQ(p->backButton()->toolTip(), L10nService::instance().tr(QStringLiteral("commonClose")));
        QTest::mouseClick(p->shareButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 1, 5000);
        // The whole list is compared, so a neighbour's path sent along would fail.
        EXPECT_EQ(sheet->requests[0].paths, QStringList{all[c.shared]});
        EXPECT_EQ(sheet->requests[0].subject, QFileInfo(all[c.shared]).fileName());
        EXPECT_EQ(sheet->requests[0].origin, wqmOriginOf(p->shareButton()));
    }
}

// The action gets the test and not a pager, because the table is filled before the first pager is
// opened.
struct PagingCase {
    const char* name;
    int count;
    int initial;
    std::function<void(PhotoPagerTest&)> act;
    int expected;
};

TEST_F(PhotoPagerTest, DragsWheelsAndArrowsTurnThePages) {
    // These three build actions for the table. The inner lambdas copy their argument, which is
    // gone by the time a case runs.
    auto key = [](Qt::Key k) { return [k](PhotoPagerTest& t) { QTest::keyClick(t.pager.get(), k); }; };
    // The drag starts in the middle of a pager 400 pixels wide and ends 10 pixels lower, so it is
    // not quite level. In the cases below 150 pixels turn the page, while 30 let it fall back.
    auto dragBy = [](int dx) { return [dx](PhotoPagerTest& t) { t.drag(QPoint(200, 300), QPoint(200 + dx, 310)); }; };
    auto wheelBy = [](QPoint d) { return [d](PhotoPagerTest& t) { t.wheel(d); }; };
    const std::vector<PagingCase> cases = {
        {"right arrow", 3, 0, key(Qt::Key_Right), 1},
        {"left arrow", 3, 1, key(Qt::Key_Left), 0},
        {"right arrow at the last", 3, 2, key(Qt::Key_Right), 2},
        {"left arrow at the first", 3, 0, key(Qt::Key_Left), 0},
        {"arrows with one picture", 1, 0, key(Qt::Key_Right), 0},
        {"drag to the left", 3, 1, dragBy(-150), 2},
        {"drag to the right", 3, 1, dragBy(150), 0},
        {"short drag springs back", 3, 1, dragBy(-30), 1},
        {"drag past the last", 3, 2, dragBy(-200), 2},
        {"drag with one picture", 1, 0, dragBy(-200), 0},
        {"finger to the left", 3, 1,
         [](PhotoPagerTest& t) {
             const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
             QWindow* w = t.pager->windowHandle();
             // Each statement sends one touch event, when the sequence returned by touchEvent is
             // destroyed at its end. That is why press, moves and release stand on separate lines.
             QTest::touchEvent(w, finger.get()).press(0, QPoint(300, 300));
             QTest::touchEvent(w, finger.get()).move(0, QPoint(200, 302));
             QTest::touchEvent(w, finger.get()).move(0, QPoint(120, 305));
             QTest::touchEvent(w, finger.get()).release(0, QPoint(120, 305));
         },
         2},
        {"wheel to the right", 3, 0, wheelBy(QPoint(-120, 0)), 1},
        {"wheel to the left", 3, 2, wheelBy(QPoint(120, 0)), 1},
        {"two half steps of a trackpad", 3, 0,
         [](PhotoPagerTest& t) {
             // Two steps of 60 add up to one notch of 120 and must turn exactly one page.
             t.wheel(QPoint(-60, 0));
             t.wheel(QPoint(-60, 0));
         },
         1},
        {"vertical wheel zooms, never pages", 3, 1, wheelBy(QPoint(0, -120)), 1},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoPager* p = open(pictures(c.count), c.initial);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageReady(p->index()); }, 20000));
        c.act(*this);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(c.expected), 5000);
        EXPECT_EQ(p->titleText(), QStringLiteral("%1 / %2").arg(c.expected + 1).arg(c.count));
        // The page shown fills the row; its neighbours wait beside it.
        PhotoPage* shown = p->pageAt(c.expected);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->x(), 0);
        // The last page has no neighbour on its right, hence the test for null.
        if (PhotoPage* next = p->pageAt(c.expected + 1)) {
            EXPECT_EQ(next->x(), shown->width());
        }
    }
}

TEST_F(PhotoPagerTest, AZoomedPicturePansInsteadOfPagingAndIsWholeAgainWhenLeft) {
    PhotoPager* p = open(pictures(3), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageReady(1); }, 20000));
    ZoomableImage* image = p->pageAt(1)->imageView();
    // Twenty notches drive the zoom to its upper limit, where it has to stop exactly.
    for (int notch = 0; notch < 20; ++notch) wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(image->scale(), ZoomableImage::kMaxScale);
    const QPointF before = image->offset();
    // The same 150 pixels to the left turn the page when the picture isn't zoomed.
    drag(QPoint(250, 300), QPoint(100, 300));
    QTRY_VERIFY_WITH_TIMEOUT(settledAt(1), 5000);
    EXPECT_NE(image->offset(), before) << "the drag moved the picture";
    QTest::keyClick(p, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(settledAt(2), 5000);
    // Page 1 is now the left neighbour of page 2 and so still alive, which keeps the image pointer
    // valid here.
    EXPECT_DOUBLE_EQ(image->scale(), 1.0);
}

TEST_F(PhotoPagerTest, ABrokenPictureLeavesTheOthersShown) {
    const QStringList files = {pics.qtPicture(QStringLiteral("a.png"), 200, 100), pics.brokenJpeg(QStringLiteral("b.jpg")),
                               pics.qtPicture(QStringLiteral("c.png"), 200, 100)};
    PhotoPager* p = open(files, 1);
    // With index 1 shown, the other two are its neighbours, so all three load without any paging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageReady(0) && pageReady(1) && pageReady(2); }, 20000));
    EXPECT_EQ(p->pageAt(0)->state(), PhotoPage::State::shown);
    EXPECT_EQ(p->pageAt(1)->state(), PhotoPage::State::broken);
    EXPECT_EQ(p->pageAt(2)->state(), PhotoPage::State::shown);
    EXPECT_TRUE(p->pageAt(1)->brokenIcon()->isVisible());
    EXPECT_EQ(p->pageAt(1)->brokenIcon()->pixmap().height(), PhotoPage::kBrokenIconPx);
}

TEST_F(PhotoPagerTest, OnlyTheShownPictureAndItsNeighboursAreKept) {
    PhotoPager* p = open(pictures(6), 0);
    // Each turn is awaited, so that every page on the way is the shown one for a while.
    for (int i = 1; i <= 4; ++i) {
        QTest::keyClick(p, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(i), 5000);
    }
    // Runs deletions put off with deleteLater; otherwise pages already let go could still be found
    // among the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList kept;
    for (int i = 0; i < 6; ++i)
        if (p->pageAt(i)) kept << QString::number(i);
    // Index 4 is shown, with 3 and 5 beside it. The count of children below also catches a page
    // that the pager no longer lists but still holds.
    EXPECT_EQ(kept.join(QLatin1Char(',')), QStringLiteral("3,4,5"));
    EXPECT_EQ(p->findChildren<PhotoPage*>().size(), 3);
}

TEST_F(PhotoPagerTest, TheLeftEdgeSwipeTheBackArrowAndEscClose) {
    const QStringList files = pictures(3);
    auto* home = new QLabel(QStringLiteral("home"));
    DeskNavigator nav(home);
    nav.resize(400, 600);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    QWindow* w = nav.windowHandle();
    // Each call makes a new pager at index 1, as the former one has closed. The depth is 0 with
    // the home label alone and 1 with the pager on top.
    auto push = [&] {
        auto* p = new PhotoPager(files, 1);
        // The clock stands still, so the speed of the test machine has no part in how the swipe is
        // judged.
        p->edgeSwipe()->setClock([] { return qint64(0); });
        auto pushed = nav.push(p);
        EXPECT_EQ(nav.depth(), 1);
        return p;
    };

    // A swipe that starts right of the 28 pixel zone only pages.
    PhotoPager* p = push();
    const int y = 300;
    // 140 pixels to the right, which turns from index 1 back to 0.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(40, y));
    QTest::mouseMove(w, QPoint(100, y));
    QTest::mouseMove(w, QPoint(180, y));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(180, y));
    QTRY_COMPARE_WITH_TIMEOUT(p->index(), 0, 5000);
    EXPECT_EQ(nav.depth(), 1);

    // From inside the zone it closes the pager.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseMove(w, QPoint(60, y));
    QTest::mouseMove(w, QPoint(130, y));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(130, y));
    QTRY_COMPARE_WITH_TIMEOUT(nav.depth(), 0, 5000);

    p = push();
    QTest::mouseClick(p->backButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(nav.depth(), 0, 5000);

    p = push();
    // keyClick hands the key to the pager whether it has the focus or not, so the focus is checked
    // on its own.
    QTRY_VERIFY_WITH_TIMEOUT(p->hasFocus(), 5000);
    QTest::keyClick(p, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(nav.depth(), 0, 5000);
}

} // namespace
