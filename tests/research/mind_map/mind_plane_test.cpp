#include "ui/research/mind_map/mind_painter.h"
#include "ui/research/mind_map/mind_plane.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsRectItem>
#include <QPixmapCache>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

constexpr int kEdgeImgW = 360, kEdgeImgH = 260;

// Pixels that differ by more than `tolerance` in any channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++n;
        }
    return n;
}

template <typename Painter> QImage paintEdges(const Painter& painter, const QTransform& t, std::optional<QRectF> clip) {
    QImage img(kEdgeImgW, kEdgeImgH, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xFF0B0E22));
    QPainter p(&img);
    p.setWorldTransform(t);
    if (clip) p.setClipRect(*clip);
    painter.paint(p, QSizeF(kEdgeImgW, kEdgeImgH));
    p.end();
    return img;
}

// Links whose ends all lie outside the middle box, one of them bowing through it.
_RsMindEdges sampleBranches() {
    _RsMindEdges edges;
    edges.branches = {{{10, 10}, {350, 30}, QColor(240, 90, 60)},
                      {{20, 250}, {340, 240}, QColor(60, 200, 120, 30)},
                      {{5, 130}, {355, 131}, QColor(90, 140, 250)},
                      {{180, 5}, {182, 255}, QColor(250, 220, 70)},
                      {{-40, 200}, {60, 400}, QColor(255, 255, 255)}};
    return edges;
}

_MindPainter sampleCurves() {
    _MindPainter curves;
    curves.curves = {{{10, 20}, {350, 240}, QColor(240, 90, 60), 3},
                     {{30, 240}, {330, 10}, QColor(80, 220, 250), 1.4},
                     {{350, 130}, {10, 131}, QColor(250, 250, 120), 6}};
    return curves;
}

TEST(MindPlaneEdges, ALinkLeftOutOfAClipDrawsNothingInsideIt) {
    struct Case {
        const char* name;
        QRectF clip;
        QTransform transform;
    };
    const Case cases[] = {
        {"middle box", QRectF(140, 100, 80, 60), QTransform()},
        {"thin strip a link bows across", QRectF(0, 146, 360, 4), QTransform()},
        {"corner", QRectF(0, 0, 30, 30), QTransform()},
        {"scaled and moved", QRectF(60, 40, 90, 70), QTransform::fromScale(1.7, 1.7) * QTransform::fromTranslate(-80, -40)},
        {"nothing", QRectF(1000, 1000, 10, 10), QTransform()},
    };
    const _RsMindEdges branches = sampleBranches();
    _MindPainter curves = sampleCurves();
    for (const std::optional<QColor>& backdrop : {std::optional<QColor>(), std::optional<QColor>(QColor(0xFF0B0E22))}) {
        curves.backdrop = backdrop;
        for (const Case& c : cases) {
            // The whole drawing, clipped afterwards the way the painter's own clip would.
            const auto clipped = [&](const QImage& whole) {
                QImage out(kEdgeImgW, kEdgeImgH, QImage::Format_ARGB32_Premultiplied);
                out.fill(QColor(0xFF0B0E22));
                QPainter p(&out);
                p.setWorldTransform(c.transform);
                p.setClipRect(c.clip);
                p.resetTransform();
                p.drawImage(0, 0, whole);
                p.end();
                return out;
            };
            EXPECT_EQ(differingPixels(paintEdges(branches, c.transform, c.clip), clipped(paintEdges(branches, c.transform, {})), 0), 0)
                << c.name;
            EXPECT_EQ(differingPixels(paintEdges(curves, c.transform, c.clip), clipped(paintEdges(curves, c.transform, {})), 0), 0)
                << c.name << (backdrop ? " on a backdrop" : "");
        }
    }
}

TEST(MindPlaneEdges, TheKeyFollowsWhatIsDrawn) {
    const _RsMindEdges base = sampleBranches();
    EXPECT_EQ(base.key(), sampleBranches().key());
    _RsMindEdges moved = base, recoloured = base, dimmed = base, fewer = base;
    moved.branches[2].to.ry() += 0.5;
    recoloured.branches[0].colour = QColor(241, 90, 60);
    dimmed.branches[1].colour.setAlphaF(0.12f);
    fewer.branches.removeLast();
    for (const _RsMindEdges* other : {&moved, &recoloured, &dimmed, &fewer}) EXPECT_NE(other->key(), base.key());
    const _MindPainter curves = sampleCurves();
    _MindPainter wider = curves, onBackdrop = curves;
    wider.curves[1].width = 1.5;
    onBackdrop.backdrop = QColor(0xFF0B0E22);
    EXPECT_NE(wider.key(), curves.key());
    EXPECT_NE(onBackdrop.key(), curves.key());
}

// A plane over translucent links that overlap, its underlay drawn from `edges` at each frame.
struct EdgePlane {
    std::unique_ptr<RsMindPlane> plane = std::make_unique<RsMindPlane>();
    _RsMindEdges edges;
    explicit EdgePlane(_RsMindEdges e) : edges(std::move(e)) {
        plane->setBackgroundBrush(QColor(0xFF0B0E22));
        plane->setCanvas(QSizeF(kEdgeImgW, kEdgeImgH), 40);
        plane->setScaleBounds(0.5, 4);
        plane->setUnderlay([this] {
            const _RsMindEdges now = edges;
            return RsUnderlay{[now](QPainter& p) { now.paint(p, {}); }, now.key()};
        });
        plane->resize(300, 200);
        plane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(plane.get()));
    }
    QImage frame() const { return plane->viewport()->grab().toImage(); }
};

// The same links drawn directly at the plane's place and scale, over its ground and within its map.
QImage drawnDirectly(const EdgePlane& shown) {
    QImage img(shown.plane->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xFF0B0E22));
    QPainter p(&img);
    p.setRenderHints(shown.plane->renderHints());
    p.setWorldTransform(shown.plane->viewportTransform());
    p.setClipRect(QRectF(QPointF(0, 0), shown.plane->canvas()));
    shown.edges.paint(p, {});
    p.end();
    return img;
}

_RsMindEdges translucentBranches() {
    _RsMindEdges edges = sampleBranches();
    for (_RsMindBranch& b : edges.branches) b.colour.setAlphaF(std::min(b.colour.alphaF(), 0.5f));
    edges.branches.append({{0, 0}, {360, 260}, QColor(200, 120, 255, 120)});
    return edges;
}

// Lets every picture asked of a worker come in: the workers finish and their answers are taken,
// which may ask for one more, until none is pending.
void picturesIn(const RsMindPlane& plane) {
    QDeadlineTimer failAfter(60000);
    while (plane.underlayPicturePending() && !failAfter.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(plane.underlayPicturePending()) << "a worker's picture never came";
}

TEST(MindPlaneUnderlay, AZoomShowsTheLinksAsDrawnDirectlyOnceTheirPictureIsIn) {
    EdgePlane shown(translucentBranches());
    const QPointF mid(150, 100);

    // At rest the links are drawn as they are; a worker makes a picture of them.
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "at rest";
    picturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "at rest, its picture in";

    // A zoom step shows the picture of the frame before, scaled, while a worker makes its own.
    shown.plane->zoomAt(mid, 1.3);
    EXPECT_GT(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first zoom step, gliding";
    picturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first zoom step, its picture in";

    // The next steps' pictures: the second's, then the third's, which waited for it.
    shown.plane->zoomAt(mid, 1.3);
    shown.frame();
    shown.plane->zoomAt(mid, 1.3);
    shown.frame();
    picturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "after the worker's picture";

    // Back at a scale drawn before, its picture serves again.
    shown.plane->zoomAt(mid, 1 / 1.3);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "a scale drawn before";

    // Links that change are drawn as they are now, whatever pictures are kept.
    shown.edges.branches[0].to = QPointF(40, 250);
    shown.edges.branches[3].colour = QColor(30, 250, 250, 100);
    shown.plane->viewport()->update();
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links";
    picturesIn(*shown.plane);
    shown.plane->zoomAt(mid, 1.3);
    EXPECT_GT(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links, gliding";
    picturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links, zoomed";
}

// A plane over translucent links, larger than its view, that counts the strokings it makes on
// the UI thread.
struct PanPlane : EdgePlane {
    std::shared_ptr<std::atomic<int>> uiDraws = std::make_shared<std::atomic<int>>(0);
    explicit PanPlane(_RsMindEdges e) : EdgePlane(std::move(e)) {
        plane->setUnderlay([this] {
            const _RsMindEdges now = edges;
            return RsUnderlay{[now, n = uiDraws](QPainter& p) {
                                  if (QThread::currentThread() == qApp->thread()) ++*n;
                                  now.paint(p, {});
                              },
                              now.key()};
        });
        plane->resize(120, 90);
    }
    void panBy(int dx, int dy) {
        plane->horizontalScrollBar()->setValue(plane->horizontalScrollBar()->value() + dx);
        plane->verticalScrollBar()->setValue(plane->verticalScrollBar()->value() + dy);
    }
};

TEST(MindPlaneUnderlay, APanCopiesTheLinksItKeptAndShowsThemAsDrawnDirectly) {
    PanPlane shown(translucentBranches());
    shown.plane->horizontalScrollBar()->setValue(shown.plane->horizontalScrollBar()->minimum());
    shown.plane->verticalScrollBar()->setValue(shown.plane->verticalScrollBar()->minimum());
    shown.frame();
    // The first frame draws directly and a worker makes its picture.
    picturesIn(*shown.plane);

    // The first step copies that picture, which reaches a view beyond each edge.
    shown.panBy(7, 3);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first pan step";

    // A step past most of that picture shows it with a bare edge until the next one is in.
    shown.panBy(150, 0);
    shown.frame();
    picturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "after the worker's picture";

    // Steps within the picture copy it, exact, and stroke nothing.
    const int drawn = *shown.uiDraws;
    for (int step = 0; step < 4; ++step) {
        shown.panBy(5, 2);
        EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "pan step " << step;
    }
    EXPECT_EQ(*shown.uiDraws, drawn) << "the links were stroked again while panning";

    // Links that change while the plane pans are drawn as they are now.
    shown.edges.branches[2].to = QPointF(200, 20);
    shown.panBy(4, 4);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links";
}

TEST(MindPlaneUnderlay, APanFromRestStrokesNothingOnTheUiThread) {
    struct Case {
        const char* name;
        int dx, dy;
        bool restPictureIn; // the pan starts once the picture made at rest is in
        bool bareAtFirst;   // the step lies past every picture, so its frame is bare until the next
    };
    // The view is 120 by 90 on a map that pans 320 by 250.
    const Case cases[] = {
        {"a small step", 7, 3, true, false},
        {"most of a view each way", 100, 70, true, false},
        {"past every picture", 300, 0, true, true},
        {"before the picture made at rest is in", 40, 20, false, false},
    };
    for (const Case& c : cases) {
        PanPlane shown(translucentBranches());
        // Pictures made while the plane was larger would reach further: links changed since leave
        // only the ones made from here on.
        picturesIn(*shown.plane);
        shown.edges.branches[0].to.rx() -= 1;
        shown.plane->horizontalScrollBar()->setValue(shown.plane->horizontalScrollBar()->minimum());
        shown.plane->verticalScrollBar()->setValue(shown.plane->verticalScrollBar()->minimum());
        shown.frame();
        if (c.restPictureIn) picturesIn(*shown.plane);
        const int drawn = *shown.uiDraws;
        shown.panBy(c.dx, c.dy);
        const int differing = differingPixels(shown.frame(), drawnDirectly(shown), 3);
        EXPECT_EQ(*shown.uiDraws, drawn) << c.name << ": the first step stroked the links";
        if (c.bareAtFirst) {
            EXPECT_GT(differing, 0) << c.name << ": the frame shows links no picture holds";
        } else if (c.restPictureIn) {
            EXPECT_EQ(differing, 0) << c.name;
        }
        picturesIn(*shown.plane);
        EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << c.name << ", the worker's picture in";
        EXPECT_EQ(*shown.uiDraws, drawn) << c.name << ": the links were stroked once the picture was in";
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A card that counts its paints.
class CountedCard : public QGraphicsRectItem {
  public:
    CountedCard() : QGraphicsRectItem(0, 0, 300, 100) { setBrush(QColor(200, 180, 90)); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem* o, QWidget* w) override {
        ++paints;
        QGraphicsRectItem::paint(p, o, w);
    }
    int paints = 0;
};

TEST(MindPlaneCards, CardsShownThroughAZoomAreDrawnOnceHoweverManyThereAre) {
    // The application's default: more cards than its pixmap cache holds at twice their size.
    QPixmapCache::setCacheLimit(10240);
    QPixmapCache::clear();
    RsMindPlane plane;
    plane.setCanvas(QSizeF(1200, 1000), 0);
    plane.setScaleBounds(0.1, 4);
    plane.setScale(0.5);
    plane.resize(700, 550);
    QList<CountedCard*> cards;
    for (int i = 0; i < 80; ++i) {
        cards << new CountedCard;
        plane.addCardItem(cards.last(), QPointF(10 + (i % 4) * 300, (i / 4) * 50), i);
    }
    plane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plane));
    const QPointF mid(350, 275);
    plane.zoomAt(mid, 0.9);
    plane.viewport()->grab();
    QHash<CountedCard*, int> before;
    for (CountedCard* c : cards) before[c] = c->paints;
    for (int step = 0; step < 6; ++step) {
        plane.zoomAt(mid, step % 2 ? 1 / 1.1 : 1.1);
        plane.viewport()->grab();
    }
    int drawnAgain = 0;
    for (CountedCard* c : cards) drawnAgain += c->paints > before[c] ? 1 : 0;
    EXPECT_EQ(drawnAgain, 0) << "cards were drawn anew during the zoom";
}

} // namespace
} // namespace zelvora::test
