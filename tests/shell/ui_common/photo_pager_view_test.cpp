/*
 * Drives a real photo pager window with synthetic keys, wheel turns, mouse drags and steps, and
 * checks which page ends up shown, how far it is zoomed, what a failed load says and which refs
 * are fetched. The fixture writes its pictures into a temporary folder and opens the pager over
 * them. Loading and settling go on through the event loop, so the usual order is open(),
 * fetched(), an action, then settledAt() before geometry or zoom is read. A fetch function put
 * into the options replaces the loading where a test needs to count or watch it.
 */
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/photo_viewer/photo_fetch.h"
#include "ui/common/photo_viewer/photo_page_controller.h"
#include "ui/common/photo_viewer/photo_pager_view.h"
#include "ui/preview/zoomable_image.h"

#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The members are public because the lambdas of the step table reach them through a
// PhotoPagerViewTest reference, which a derived test class could not do with protected members.
class PhotoPagerViewTest : public ::testing::Test {
  public:
    void SetUp() override { L10nService::instance().ensureLoaded(); }
    // The locale sits in a process-wide singleton, so it is set back to Korean here for the tests
    // that run after one that changed it. The view goes first and does not see the change.
    void TearDown() override {
        view.reset();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    }

    // The hue comes from the hash of the name, modulo 360 to stay in the range fromHsv() accepts.
    // The file format follows from the suffix in the name.
    QString picture(const QString& name, int w = 120, int h = 90) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(int(qHash(name) % 360), 160, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QStringList pictures(int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << picture(QStringLiteral("p%1.png").arg(i));
        return out;
    }

    // The fixture owns the view; the returned pointer holds until the next open() or TearDown().
    // The fixed size of 400 x 300 is what makes (200, 150) the centre in wheel() and drag().
    PhotoPagerView* open(const QStringList& refs, int initial, PhotoViewerOptions options = {}) {
        view = std::make_unique<PhotoPagerView>(refs, initial, std::move(options));
        view->resize(400, 300);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view.get();
    }

    // True for any end of loading, a broken page as well as a shown one, so callers check the
    // state themselves when it matters.
    bool fetched(int index) const {
        return QTest::qWaitFor([&] { return view->stateAt(index) != PhotoPage::State::loading; }, 20000);
    }
    // All three conditions are needed: the index names a whole page, while the controller's
    // position must also equal it exactly, which rules out a page still lying between two places.
    bool settledAt(int index) const {
        return QTest::qWaitFor([&] { return !view->settling() && view->index() == index && view->controller()->position() == index; },
                               5000);
    }

    // Sent straight to the view, so the result does not hang on which widget has the keyboard
    // focus. The repeat flag marks the press as one from a key held down.
    void key(Qt::Key k, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view.get(), &press);
    }
    // Qt counts 120 units of angle delta for one wheel notch; a positive count turns away from the
    // user. The shown page must exist, as its image view is the target.
    void wheel(int notches) {
        QWidget* target = view->pageAt(view->index())->imageView();
        QWheelEvent e(QPointF(200, 150), target->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &e);
    }
    // The events go to the window rather than to a widget, so Qt picks the receiver as it does for
    // a real pointer. The slight vertical drift of 2 and then 4 px leaves the drag clearly
    // horizontal.
    void drag(int dx) {
        QWindow* w = view->windowHandle();
        const QPoint from(200, 150);
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, from + QPoint(dx / 2, 2));
        QTest::mouseMove(w, from + QPoint(dx, 4));
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(dx, 4));
    }

    QTemporaryDir dir;
    std::unique_ptr<PhotoPagerView> view;
};

TEST_F(PhotoPagerViewTest, TheWheelZoomsTheShownPictureWithinTheScreensLimits) {
    const struct {
        const char* name;
        double lowest, highest;
    } cases[] = {{"journal", 1.0, 5.0}, {"documents", 0.5, 6.0}, {"chronology", 1.0, 8.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoViewerOptions o;
        o.minZoom = c.lowest;
        o.maxZoom = c.highest;
        open(pictures(2), 0, o);
        ASSERT_TRUE(fetched(0));
        ZoomableImage* image = view->pageAt(0)->imageView();
        // More notches than the range needs, so that the zoom runs into its limit and has to stop
        // there; the 60 back must cover the way down from the highest to the lowest.
        for (int i = 0; i < 30; ++i) wheel(1);
        EXPECT_DOUBLE_EQ(view->zoom(), c.highest);
        for (int i = 0; i < 60; ++i) wheel(-1);
        EXPECT_DOUBLE_EQ(image->scale(), c.lowest);
        // A zoom set by code is held to the same limit: 100 becomes 5 for the first case.
        view->setZoom(100);
        EXPECT_DOUBLE_EQ(view->zoom(), c.highest);
        // A step leaves the zoomed picture whole again and shows the next one whole.
        key(Qt::Key_Right);
        ASSERT_TRUE(settledAt(1));
        // The pointer still belongs to page 0, which stays alive as the neighbour of page 1, so
        // the page left behind can be checked too.
        EXPECT_DOUBLE_EQ(image->scale(), 1.0);
        EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    }
}

struct StepCase {
    const char* name;
    int count, initial;
    bool wrap;
    std::function<void(PhotoPagerViewTest&)> act;
    int expected;
};

TEST_F(PhotoPagerViewTest, KeysDragsAndStepsTurnToTheNextAndStopOrWrapAtTheEnds) {
    // These helpers build the actions of the table. The inner lambdas capture by value because
    // they run long after the helper's own arguments are gone.
    const auto press = [](Qt::Key k, bool repeat = false) { return [k, repeat](PhotoPagerViewTest& t) { t.key(k, repeat); }; };
    const auto dragBy = [](int dx) { return [dx](PhotoPagerViewTest& t) { t.drag(dx); }; };
    const auto stepBy = [](int d) { return [d](PhotoPagerViewTest& t) { t.view->step(d); }; };
    // The view is 400 px wide, so a drag of 160 covers 40% of it and turns the page, while one of
    // 40 covers 10% and springs back. At an end without wrapping even 200 px lead back to the same
    // page.
    const std::vector<StepCase> cases = {
        {"right to the next", 3, 0, false, press(Qt::Key_Right), 1},
        {"left to the previous", 3, 2, false, press(Qt::Key_Left), 1},
        {"a repeat does not step", 3, 0, false, press(Qt::Key_Right, true), 0},
        {"right at the last stays", 3, 2, false, press(Qt::Key_Right), 2},
        {"left at the first stays", 3, 0, false, press(Qt::Key_Left), 0},
        {"a key the screen did not give", 3, 0, false, press(Qt::Key_Down), 0},
        {"drag to the left turns on", 3, 1, false, dragBy(-160), 2},
        {"drag to the right turns back", 3, 1, false, dragBy(160), 0},
        {"a short drag springs back", 3, 1, false, dragBy(-40), 1},
        {"drag past the last", 3, 2, false, dragBy(-200), 2},
        {"one picture does not turn", 1, 0, false, press(Qt::Key_Right), 0},
        {"wrapping past the last shows the first", 3, 2, true, stepBy(1), 0},
        {"wrapping back from the first shows the last", 3, 0, true, press(Qt::Key_Left), 2},
        {"one picture does not wrap", 1, 0, true, stepBy(1), 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoViewerOptions o;
        o.wrap = c.wrap;
        // Long enough to have a settling movement at all, and far below the 5 seconds settledAt()
        // allows.
        o.settleMs = 120;
        open(pictures(c.count), c.initial, o);
        ASSERT_TRUE(fetched(c.initial));
        c.act(*this);
        ASSERT_TRUE(settledAt(c.expected)) << "at " << view->index();
        // The shown page fills the view; a neighbour waits beside it.
        PhotoPage* shown = view->pageAt(c.expected);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->geometry(), view->rect());
        // There may be no page after the shown one, and then there is nothing to compare. Where
        // there is one, its left edge lies at x = 400, just outside the view.
        if (PhotoPage* next = view->pageAt(c.expected + 1)) {
            EXPECT_EQ(next->x(), view->width());
        }
    }
}

TEST_F(PhotoPagerViewTest, WithoutSwipeADragPansAZoomedPictureAndNeverTurns) {
    PhotoViewerOptions o;
    o.swipe = false;
    // Leaves room for the setZoom(4) below, which a lower limit would cut down.
    o.maxZoom = 8;
    open(pictures(3), 1, o);
    ASSERT_TRUE(fetched(1));
    drag(-200);
    // Lets posted events run first, so that a turn begun by the drag would have its chance to
    // show.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->index(), 1);
    // At four times its size the picture has parts outside the view, which gives the next drag
    // something to pan.
    view->setZoom(4);
    ZoomableImage* image = view->pageAt(1)->imageView();
    const QPointF before = image->offset();
    drag(-120);
    EXPECT_EQ(view->index(), 1);
    EXPECT_NE(image->offset(), before);
}

TEST_F(PhotoPagerViewTest, APictureThatCannotBeShownSaysWhyInTheUiLanguage) {
    QFile cut(dir.filePath(QStringLiteral("cut.jpg")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The length counts 4 leading bytes and 26 characters of text. The space after the last hex
    // escape also ends that escape.
    cut.write(QByteArray("\xFF\xD8\xFF\xE0 not the rest of a picture", 30));
    // Closing writes the buffered bytes out before the pager reads the file.
    cut.close();
    const QString good = picture(QStringLiteral("good.png"));
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    // The path exists but holds no picture data, so it must count as damaged and not as missing.
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        QString path;
        PhotoPage::State state;
        const char* key;
    } cases[] = {
        {"a picture", good, PhotoPage::State::shown, nullptr},
        {"a missing file", gone, PhotoPage::State::broken, "photoViewerMissing"},
        {"a cut jpeg", cut.fileName(), PhotoPage::State::broken, "photoViewerDamaged"},
        {"a folder named like a picture", folder, PhotoPage::State::broken, "photoViewerDamaged"},
    };
    // The sentences are written out rather than looked up by key, so a wrong translation fails as
    // well as a wrong choice of message.
    const struct {
        const char* lang;
        const char* missing;
        const char* damaged;
    } langs[] = {{"ko", "사진을 보일 수 없습니다: 파일이 없습니다.", "사진을 보일 수 없습니다: 파일이 손상되었거나 사진이 아닙니다."},
                 {"en", "This picture cannot be shown: the file is missing.",
                  "This picture cannot be shown: the file is damaged or not a picture."}};
    for (const auto& l : langs) {
        // Set before open(), so the page is built with the language already in force.
        L10nService::instance().setLocaleByCode(QLatin1String(l.lang));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(l.lang) + " " + c.name);
            open({good, c.path}, 1);
            ASSERT_TRUE(fetched(1));
            PhotoPage* page = view->pageAt(1);
            EXPECT_EQ(page->state(), c.state);
            EXPECT_EQ(view->broken(1), c.state == PhotoPage::State::broken);
            EXPECT_EQ(page->brokenIcon()->isVisible(), c.state == PhotoPage::State::broken);
            EXPECT_EQ(page->brokenText()->isVisible(), c.state == PhotoPage::State::broken);
            if (c.key) {
                // Compares the characters; comparing the two pointers would depend on how literals
                // are stored.
                const bool missing = QLatin1String(c.key) == QLatin1String("photoViewerMissing");
                EXPECT_EQ(page->brokenText()->text(), QString::fromUtf8(missing ? l.missing : l.damaged));
            }
            if (c.state == PhotoPage::State::broken) {
                // The view paints no ground of its own; the screens put it on black.
                QPalette black = view->palette();
                black.setColor(QPalette::Window, Qt::black);
                view->setPalette(black);
                // Without this the widget would not paint the palette's window colour behind its
                // content.
                view->setAutoFillBackground(true);
                view->grab().save(screenshotFolder() + QStringLiteral("/photo_viewer_broken_%1.png").arg(QLatin1String(l.lang)));
            }
        }
    }
}

TEST_F(PhotoPagerViewTest, PicturesAreDecodedOffTheUiThreadUprightAndWithinTheWidthCap) {
    // A picture 40 wide and 20 high, stored with the tag that says it was taken turned a quarter.
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QImageWriter writer(turned, "jpeg");
        // The pixels are stored as 40 x 20 and only the tag carries the turn, so a decoder that
        // ignores it would give the wrong size below.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    }
    // 900 px over the cap in width, and only 40 px high to keep the picture small in memory.
    const QString wide = picture(QStringLiteral("wide.png"), kPhotoDecodeWidth + 900, 40);
    // Atomic because the decoding lambda may run on several threads at once. It holds references
    // to these locals, so both pages must be waited for before the test ends.
    std::atomic<int> onUiThread{0};
    std::atomic<int> decodes{0};
    QThread* ui = QThread::currentThread();
    PhotoViewerOptions o;
    o.fetch = photoFetchOffThread([&](const QString& ref) {
        ++decodes;
        if (QThread::currentThread() == ui) ++onUiThread;
        return decodePhotoFile(ref);
    });
    open({turned, wide}, 0, o);
    ASSERT_TRUE(fetched(0) && fetched(1));
    EXPECT_EQ(decodes.load(), 2);
    EXPECT_EQ(onUiThread.load(), 0);
    EXPECT_EQ(view->pageAt(0)->imageView()->image().size(), QSize(20, 40)) << "turned upright by its tag";
    EXPECT_EQ(view->pageAt(1)->imageView()->image().width(), kPhotoDecodeWidth);
}

TEST_F(PhotoPagerViewTest, OnlyTheShownPictureAndItsNeighboursAreFetched) {
    QStringList asked;
    PhotoViewerOptions o;
    o.settleMs = 0;
    // Answers inside the call itself, without a thread or an event, so the list of requests is
    // complete as soon as open() or jumpTo() returns.
    o.fetch = [&](const QString& ref, QObject*, std::function<void(PhotoPicture)> done) {
        asked << ref;
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        done({img, PhotoProblem::none});
    };
    const QStringList refs{"a", "b", "c", "d", "e"};
    open(refs, 0, o);
    EXPECT_EQ(asked, (QStringList{"a", "b"}));
    EXPECT_EQ(view->stateAt(0), PhotoPage::State::shown) << "a fetch that answers at once shows at once";
    view->jumpTo(3);
    // Pages released with deleteLater() go away only when this event is delivered, and no event
    // loop runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, (QStringList{"a", "b", "c", "d", "e"}));
    QStringList kept;
    for (int i = 0; i < refs.size(); ++i)
        if (view->pageAt(i)) kept << refs[i];
    // Around index 3 the pages 2, 3 and 4 remain; the first two have been given up.
    EXPECT_EQ(kept, (QStringList{"c", "d", "e"}));
}

TEST_F(PhotoPagerViewTest, ASecondaryPressAsksForTheMenuOfTheShownPicture) {
    open(pictures(3), 2);
    ASSERT_TRUE(fetched(2));
    QSignalSpy menu(view.get(), &PhotoPagerView::menuRequested);
    QTest::mouseClick(view->windowHandle(), Qt::RightButton, {}, QPoint(150, 100));
    // Stops the test here if the signal did not come, since the next line reads the first entry.
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0][0].toInt(), 2);
    EXPECT_EQ(view->index(), 2);
}

} // namespace
} // namespace zelvora::test
