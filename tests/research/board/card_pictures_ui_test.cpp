/*
 * Drives the card picture widgets and the full-screen viewer as a user would, with real files, key
 * events and a running event loop. The image views decode on worker threads, so a test first waits
 * until a view has settled and only then reads its state or pixels. The viewer tests add three
 * pictures on two dated cards, which fixes the paging order and the captions. Failing files, a
 * busy worker pool, the slideshow timer and the coroutine that ends with the viewer are covered as
 * well.
 */
#include "board_fixture.h"
#include "board_workspaces.h"

#include "platform/preferences.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_store.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "support/temp_home.h"
#include "ui/common/photo_viewer/photo_pager_view.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <cmath>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// A landscape picture with a sky and a ground, so a shot shows it is fitted and not stretched.
QImage landscape(int w, int h, QColor sky) {
    // The ground takes h - h / 2 rows, so an odd height leaves no unpainted line: 5 rows split
    // into 2 and 3. The sun is a true circle, which turns oval as soon as a view stretches the
    // picture.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w, h / 2, sky);
    p.fillRect(0, h / 2, w, h - h / 2, QColor(0x55, 0x8B, 0x2F));
    p.setBrush(QColor(0xFF, 0xD5, 0x4F));
    p.drawEllipse(QPoint(w * 3 / 4, h / 4), h / 8, h / 8);
    return img;
}

class CardPictureViews : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _base = BoardWorkspaces::make(1, {"research"}).base;
        // Paths found by an earlier test point into that test's folder, so they are dropped before
        // any picture is looked up.
        _rsForgetResolved();
        researchStore()._reset();
    }
    void TearDown() override {
        _rsForgetResolved();
        researchStore()._reset();
        BoardWorkspaces::leave(_base);
        BoardTest::TearDown();
    }
    // The file format follows from the ending of the name. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    QString pic(const char* name, const QImage& img) const {
        const QString path = _base + QStringLiteral("/ws/research/") + QString::fromUtf8(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Writes the bytes as they are, for files that are deliberately no valid picture.
    QString raw(const char* name, const QByteArray& bytes) const {
        const QString path = _base + QStringLiteral("/ws/research/") + QString::fromUtf8(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Runs the event loop while it waits, so that a worker's result can reach the view. A failed
    // decode counts as settled too, so callers still have to check the state or the image; false
    // means that 15 seconds passed with neither.
    static bool settledOf(RsImageView* v) {
        return QTest::qWaitFor([v] { return v->state() == RsImageView::State::shown || v->state() == RsImageView::State::failed; },
                               15000);
    }
    // Handed to the views as the builder of their error view. The parent owns the label, and the
    // object name lets a test find it again.
    static QWidget* errorMark(QWidget* parent) {
        auto* l = new QLabel(QStringLiteral("x"), parent);
        l->setObjectName(QStringLiteral("errorMark"));
        return l;
    }
    // The result of save() is ignored, so a picture that cannot be stored does not fail the test.
    static void shoot(QWidget& w, const char* name) {
        w.grab().save(screenshotFolder() + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    QString _base;
};

TEST_F(CardPictureViews, AFittedPictureFillsItsBoxOverABlurredCopy) {
    const QString file = pic("wide.jpg", landscape(1600, 900, QColor(0x42, 0x8B, 0xCA)));
    // The decode width is twice the shown width, rounded and held between 64 and 1200: 180.4 gives
    // 361, 20 gives 64 instead of 40, and 700 gives 1200 instead of 1400. A width that is missing,
    // not a number or negative falls back to 640.
    struct Case {
        std::optional<qreal> width;
        int decode;
    } cases[] = {{100.0, 200}, {20.0, 64}, {700.0, 1200}, {std::nullopt, 640}, {std::nan(""), 640}, {-5.0, 640}, {180.4, 361}};
    for (const Case& c : cases) EXPECT_EQ(RsFitImage::decodeWidth(c.width), c.decode);

    // The box has no parent, so the test owns it.
    std::unique_ptr<RsFitImage> box(rsFitImage(file, 192, 300.0, &CardPictureViews::errorMark));
    box->show();
    EXPECT_EQ(box->size(), QSize(300, 192));
    ASSERT_TRUE(settledOf(box->background()));
    ASSERT_TRUE(settledOf(box->picture()));
    // The blurred copy is decoded a mere 12 pixels wide. The picture itself gets 2 × 300 = 600,
    // and its height follows the source: 600 × 900 / 1600 = 337.5, rounded to 338.
    EXPECT_EQ(box->background()->image().width(), 12);
    EXPECT_EQ(box->picture()->image().width(), 600);
    EXPECT_EQ(box->picture()->image().height(), 338);
    const QImage shot = box->grab().toImage();
    // The fitted picture leaves bands above and below; they show the blurred copy under the veil,
    // not the empty box.
    const QColor top = shot.pixelColor(150, 2);
    EXPECT_GT(top.blue(), top.green()) << top.name().toStdString();
    shoot(*box, "rs_fit_image");
}

TEST_F(CardPictureViews, PicturesThatCannotBeReadShowTheErrorView) {
    // A pipe without a writer would block whoever opens it, so the view must refuse it by its file
    // type.
    ASSERT_EQ(::mkfifo((_base + QStringLiteral("/ws/research/pipe.png")).toLocal8Bit().constData(), 0600), 0);
    QImage img = landscape(64, 64, Qt::blue);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    QByteArray bomb = png;
    // Width and height sit at bytes 16 and 20 of a PNG, big-endian; only these are changed, so the
    // file is as small as before but claims 60000 × 60000 pixels.
    const quint32 side = qToBigEndian<quint32>(60000);
    bomb.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
    bomb.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
    const QString files[] = {_base + QStringLiteral("/ws/research/pipe.png"), raw("cut.png", png.left(60)),
                             raw("bomb.png", bomb), raw("text.jpg", "hello"), _base + QStringLiteral("/none.png"),
                             QStringLiteral("/dev/zero")};
    for (const QString& f : files) {
        // A new view for each file, so an error label found below cannot stem from the file
        // before.
        std::unique_ptr<RsImageView> v(rsImageOf(f, &CardPictureViews::errorMark, RsImageFit::contain, 200));
        ASSERT_TRUE(settledOf(v.get())) << f.toStdString();
        EXPECT_EQ(v->state(), RsImageView::State::failed) << f.toStdString();
        EXPECT_TRUE(v->findChild<QLabel*>(QStringLiteral("errorMark"))) << f.toStdString();
    }
}

TEST_F(CardPictureViews, ThePreviousPictureStandsWhileTheNextDecodesOnAWorker) {
    const QString a = pic("a.png", landscape(40, 20, Qt::red));
    const QString b = pic("b.png", landscape(30, 60, Qt::blue));
    // Without a decode width the picture keeps its own size, which is how the checks below tell
    // the two files apart.
    std::unique_ptr<RsImageView> v(rsImageOf(a, {}, RsImageFit::contain));
    ASSERT_TRUE(settledOf(v.get()));
    ASSERT_EQ(v->image().size(), QSize(40, 20));
    {
        // Keeps the workers busy until the end of the block; the decode of b can finish only after
        // that.
        HeldPool held;
        v->setFile(b);
        // No worker is free: the UI thread is not decoding it, and the old picture stays.
        QCoreApplication::processEvents();
        EXPECT_EQ(v->state(), RsImageView::State::decoding);
        EXPECT_EQ(v->image().size(), QSize(40, 20));
    }
    ASSERT_TRUE(settledOf(v.get()));
    EXPECT_EQ(v->image().size(), QSize(30, 60));
}

class CardPictureViewer : public CardPictureViews {
  protected:
    void SetUp() override {
        CardPictureViews::SetUp();
        ResearchStore& s = researchStore();
        // The cards name these files as research/p1.png and so on. e1 is listed first but dated
        // 1863, so the viewer's order starts with p3.png from 1844.
        pic("p1.png", landscape(800, 500, QColor(0x42, 0x8B, 0xCA)));
        pic("p2.png", landscape(500, 800, QColor(0xE5, 0x73, 0x73)));
        pic("p3.png", landscape(600, 600, QColor(0x95, 0x75, 0xCD)));
        *s.events = {ResearchEvent::fromJson(js(R"({"id":"e1","year":"1863","mon":"4","day":"21","title":"정원에서의 선언",
            "note":"열이틀 동안 머물렀다.\n둘째 줄","people":["솔바르"],"places":["바그다드"],"sources":["사진: 기록 보관소"],
            "images":["research/p1.png","research/p2.png"]})")),
                     ResearchEvent::fromJson(js(R"({"id":"e2","year":"1844","images":["research/p3.png"]})"))};
    }
    // Needs a label of this name in the viewer, since its text is read directly.
    static QString counter(RsImageViewer& v) { return v.findChild<QLabel*>(QStringLiteral("rsViewerCounter"))->text(); }
    // A child counts as visible only while its window is shown, so the viewer has to be shown
    // first.
    static bool shown(RsImageViewer& v, const char* name) { return v.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); }
};

TEST_F(CardPictureViewer, KeysPageThroughThePicturesAndWrapAround) {
    const QStringList all = rsAllImages();
    ASSERT_EQ(all, (QStringList{u8("research/p3.png"), u8("research/p1.png"), u8("research/p2.png")}));
    RsImageViewer v(all, 1, nullptr);
    v.resize(900, 640);
    v.show();
    // Starting at 1 of three pictures: Right gives 2, Page Down wraps to 0, Left wraps back to 2,
    // Page Up gives 1, and A is no paging key. The counter shows the index plus one.
    struct Step {
        Qt::Key key;
        int index;
    } steps[] = {{Qt::Key_Right, 2}, {Qt::Key_PageDown, 0}, {Qt::Key_Left, 2}, {Qt::Key_PageUp, 1}, {Qt::Key_A, 1}};
    for (const Step& s : steps) {
        QTest::keyClick(&v, s.key);
        EXPECT_EQ(v.index(), s.index) << s.key;
        EXPECT_EQ(counter(v), QStringLiteral("%1 / 3").arg(s.index + 1));
    }
    // A held key's repeats do not page.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&v, &repeat);
    EXPECT_EQ(v.index(), 1);
    QTest::keyClick(&v, Qt::Key_Space);
    EXPECT_TRUE(v.slideshowOn());
    QTest::keyClick(&v, Qt::Key_Space);
    EXPECT_FALSE(v.slideshowOn());
    // Loaded or failed both end the wait; it keeps the loading state out of the picture saved
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view()->stateAt(v.index()) != PhotoPage::State::loading; }, 15000));
    EXPECT_EQ(v.findChild<QLabel*>(QStringLiteral("rsViewerCaptionTitle"))->text(), u8("정원에서의 선언"));
    EXPECT_TRUE(v.findChild<QLabel*>(QStringLiteral("rsViewerCaptionRest"))->text().startsWith(u8("1863.4.21 · ")));
    EXPECT_EQ(v.findChild<QLabel*>(QStringLiteral("rsViewerName"))->text(), u8("p1.png"));
    for (const char* control : {"rsViewerPrev", "rsViewerNext", "rsViewerPlay", "rsViewerCounter"}) EXPECT_TRUE(shown(v, control)) << control;
    shoot(v, "rs_viewer_caption_counter");
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_FALSE(v.isVisible());
}

TEST_F(CardPictureViewer, OnePictureHasNoControlsAndSpaceChangesNothingButTheSlideshow) {
    pic("lone.png", landscape(60, 40, Qt::cyan));
    RsImageViewer v({u8("research/lone.png")}, 0, nullptr);
    v.resize(600, 400);
    v.show();
    // With a single picture there is nothing to page to, so these stay hidden while the close
    // button remains.
    for (const char* control : {"rsViewerPrev", "rsViewerNext", "rsViewerPlay", "rsViewerCounter"}) EXPECT_FALSE(shown(v, control)) << control;
    EXPECT_TRUE(shown(v, "rsViewerClose"));
    QTest::keyClick(&v, Qt::Key_Right);
    EXPECT_EQ(v.index(), 0);
    // Space still switches the slideshow although its button is hidden.
    QTest::keyClick(&v, Qt::Key_Space);
    EXPECT_TRUE(v.slideshowOn());
    // A card without a caption shows no band.
    EXPECT_FALSE(v.findChild<QLabel*>(QStringLiteral("rsViewerCaptionTitle"))->isVisible());
}

TEST_F(CardPictureViewer, TheSlideshowTurnsAndStopsWhenTheViewerCloses) {
    RsImageViewer v(rsAllImages(), 0, nullptr);
    v.show();
    v.toggleSlideshow();
    // Finds the viewer's own timer, so the test can count real ticks instead of guessing at
    // elapsed time.
    QTimer* timer = v.findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 3000);
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(15000));
    EXPECT_EQ(v.index(), 1);
    // Closing has to stop the slideshow, or the timer would go on turning pages in a closed
    // viewer.
    v.reject();
    EXPECT_FALSE(v.slideshowOn());
}

TEST_F(CardPictureViewer, ShowingAPictureOutsideTheBoardPutsItFirstAndCompletesOnClose) {
    const QString other = pic("other.png", landscape(50, 50, Qt::yellow));
    QWidget host;
    host.resize(800, 600);
    host.show();
    // The task runs on until the viewer closes, so it is kept in a variable and polled rather than
    // awaited; awaiting it here would block the calls that close the viewer.
    QCoro::Task<> showing = rsShowFullImage(&host, other);
    RsImageViewer* v = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (v = host.findChild<RsImageViewer*>()) != nullptr; }, 15000));
    EXPECT_EQ(v->index(), 0);
    // The three pictures of the board and the added one in front of them.
    EXPECT_EQ(v->pictures().size(), 4);
    EXPECT_EQ(v->pictures().first(), other);
    EXPECT_FALSE(showing.isReady());
    v->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing.isReady(); }, 15000));
    // A blank reference must complete by itself, since nobody is here to close a viewer.
    awaitTask(rsShowFullImage(&host, u8("  ")));
}

TEST_F(CardPictureViewer, LongCaptionsEndInAnEllipsis) {
    // A size in pixels keeps the line widths independent of the screen's resolution.
    QFont f;
    f.setPixelSize(12);
    // Without a space in it the text has to be broken inside the word. Two lines mean exactly one
    // line break in the result.
    const QString longText = QString(400, QLatin1Char('w'));
    const QString cut = RsImageViewer::elided(longText, f, 200, 2);
    EXPECT_EQ(cut.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(cut.endsWith(u8("…")));
    EXPECT_EQ(RsImageViewer::elided(u8("short"), f, 200, 2), u8("short"));
    // A line break in the text itself survives as long as the lines stay within the limit, here 2
    // of 6.
    EXPECT_EQ(RsImageViewer::elided(u8("a\nb"), f, 200, 6), u8("a\nb"));
}

} // namespace
} // namespace zelvora::test
