#include "mm_fixture.h"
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

TEST(MindPlaneUnderlay, AZoomShowsTheLinksAsDrawnDirectlyOnceTheirPictureIsIn) {
    EdgePlane shown(translucentBranches());
    const QPointF mid(150, 100);

    // At rest the links are drawn as they are; a worker makes a picture of them.
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "at rest";
    mmPicturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "at rest, its picture in";

    // A zoom step shows the picture of the frame before, scaled, while a worker makes its own.
    shown.plane->zoomAt(mid, 1.3);
    EXPECT_GT(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first zoom step, gliding";
    mmPicturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first zoom step, its picture in";

    // The next steps' pictures: the second's, then the third's, which waited for it.
    shown.plane->zoomAt(mid, 1.3);
    shown.frame();
    shown.plane->zoomAt(mid, 1.3);
    shown.frame();
    mmPicturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "after the worker's picture";

    // Back at a scale drawn before, its picture serves again.
    shown.plane->zoomAt(mid, 1 / 1.3);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "a scale drawn before";

    // Links that change are drawn as they are now, whatever pictures are kept.
    shown.edges.branches[0].to = QPointF(40, 250);
    shown.edges.branches[3].colour = QColor(30, 250, 250, 100);
    shown.plane->viewport()->update();
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links";
    mmPicturesIn(*shown.plane);
    shown.plane->zoomAt(mid, 1.3);
    EXPECT_GT(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "changed links, gliding";
    mmPicturesIn(*shown.plane);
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
    mmPicturesIn(*shown.plane);

    // The first step copies that picture, which reaches a view beyond each edge.
    shown.panBy(7, 3);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first pan step";

    // A step past most of that picture shows it with a bare edge until the next one is in.
    shown.panBy(150, 0);
    shown.frame();
    mmPicturesIn(*shown.plane);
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
        mmPicturesIn(*shown.plane);
        shown.edges.branches[0].to.rx() -= 1;
        shown.plane->horizontalScrollBar()->setValue(shown.plane->horizontalScrollBar()->minimum());
        shown.plane->verticalScrollBar()->setValue(shown.plane->verticalScrollBar()->minimum());
        shown.frame();
        if (c.restPictureIn) mmPicturesIn(*shown.plane);
        const int drawn = *shown.uiDraws;
        shown.panBy(c.dx, c.dy);
        const int differing = differingPixels(shown.frame(), drawnDirectly(shown), 3);
        EXPECT_EQ(*shown.uiDraws, drawn) << c.name << ": the first step stroked the links";
        if (c.bareAtFirst) {
            EXPECT_GT(differing, 0) << c.name << ": the frame shows links no picture holds";
        } else if (c.restPictureIn) {
            EXPECT_EQ(differing, 0) << c.name;
        }
        mmPicturesIn(*shown.plane);
        EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << c.name << ", the worker's picture in";
        EXPECT_EQ(*shown.uiDraws, drawn) << c.name << ": the links were stroked once the picture was in";
    }
}

// A plane whose underlay has a branch that can be dragged: links that stand still, links within
// the branch (given about its root) and links from the map to its root. Each painting counts the
// times it is stroked on the UI thread.
struct DragPlane : EdgePlane {
    _RsMindEdges still, rigid;
    QList<QPointF> anchors; // the far ends of the links that bend
    QPointF root{200, 120};
    bool split = false, settled = false;
    struct Strokes {
        std::atomic<int> whole{0}, still{0}, rigid{0}, bending{0};
    };
    std::shared_ptr<Strokes> ui = std::make_shared<Strokes>();

    DragPlane() : EdgePlane(translucentBranches()) {
        still = translucentBranches();
        rigid.branches = {{{0, 0}, {90, 60}, QColor(250, 120, 40, 140)}, {{0, 0}, {-70, 80}, QColor(80, 250, 200, 120)},
                          {{-70, 80}, {30, 110}, QColor(255, 255, 255, 90)}};
        anchors = {{20, 20}, {340, 240}};
        plane->setUnderlay([this] { return make(); });
        plane->viewport()->update();
    }
    _RsMindEdges bending() const {
        _RsMindEdges b;
        for (const QPointF& a : anchors) b.branches.append({a, root, QColor(120, 160, 255, 130)});
        return b;
    }
    _RsMindEdges rigidHere() const {
        _RsMindEdges r;
        for (const _RsMindBranch& b : rigid.branches) r.branches.append({b.from + root, b.to + root, b.colour});
        return r;
    }
    // Every link in the order the map lists them.
    _RsMindEdges whole() const {
        _RsMindEdges w = still;
        w.branches += bending().branches;
        w.branches += rigidHere().branches;
        return w;
    }
    static std::function<void(QPainter&)> counted(_RsMindEdges e, std::atomic<int>& n) {
        return [e = std::move(e), &n](QPainter& p) {
            if (QThread::currentThread() == qApp->thread()) ++n;
            e.paint(p, {});
        };
    }
    RsUnderlay make() {
        const _RsMindEdges w = whole();
        RsUnderlay u{counted(w, ui->whole), w.key()};
        if (!split) return u;
        RsUnderlay::Split parts;
        parts.still = counted(still, ui->still);
        parts.stillKey = still.key();
        parts.rigid = counted(rigid, ui->rigid);
        parts.rigidKey = rigid.key();
        parts.rigidAt = root;
        for (const _RsMindBranch& b : rigid.branches) parts.rigidBounds |= _RsMindEdges::curve(b.from, b.to).boundingRect();
        parts.rigidBounds.adjust(-3, -3, 3, 3);
        parts.bending = counted(bending(), ui->bending);
        parts.settled = settled;
        u.split = std::move(parts);
        return u;
    }
    // The links drawn directly as a drag shows them: the still ones, then the branch's, then the
    // bending ones; or all in list order.
    QImage drawnDirectly(bool asDragged) const {
        QImage img(plane->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xFF0B0E22));
        QPainter p(&img);
        p.setRenderHints(plane->renderHints());
        p.setWorldTransform(plane->viewportTransform());
        p.setClipRect(QRectF(QPointF(0, 0), plane->canvas()));
        if (asDragged) {
            still.paint(p, {});
            rigidHere().paint(p, {});
            bending().paint(p, {});
        } else {
            whole().paint(p, {});
        }
        p.end();
        return img;
    }
    void moveBy(QPointF d) {
        root += d;
        plane->viewport()->update();
    }
};

TEST(MindPlaneUnderlay, ADragStrokesOnlyTheBendingLinksAndShowsTheRestFromTheirPictures) {
    // Pressed and held until the pictures of the drag's parts are in, or dragged at once.
    for (const bool heldFirst : {true, false}) {
        SCOPED_TRACE(heldFirst ? "held first" : "dragged at once");
        DragPlane shown;
        shown.frame();
        mmPicturesIn(*shown.plane);
        // The press: the map as it stands, from its picture.
        shown.split = true;
        shown.plane->viewport()->update();
        EXPECT_EQ(differingPixels(shown.frame(), shown.drawnDirectly(false), 3), 0) << "pressed";
        if (heldFirst) mmPicturesIn(*shown.plane);
        const int whole = shown.ui->whole;
        shown.moveBy({7, 3});
        shown.frame();
        if (!heldFirst) mmPicturesIn(*shown.plane);
        for (int step = 0; step < 4; ++step) {
            const int bending = shown.ui->bending;
            shown.moveBy(step % 2 ? QPointF(-5, 9) : QPointF(12, -4));
            EXPECT_EQ(differingPixels(shown.frame(), shown.drawnDirectly(true), 3), 0) << "step " << step;
            EXPECT_GT(shown.ui->bending, bending) << "step " << step << ": the bending links were not drawn";
        }
        EXPECT_EQ(shown.ui->still, 0) << "the still links were stroked during the drag";
        EXPECT_EQ(shown.ui->rigid, 0) << "the branch's links were stroked during the drag";
        EXPECT_EQ(shown.ui->whole, whole) << "every link was stroked during the drag";
        // Let go: once the whole picture is in, the links are as drawn directly in their order.
        shown.settled = true;
        shown.plane->viewport()->update();
        shown.frame();
        mmPicturesIn(*shown.plane);
        EXPECT_EQ(differingPixels(shown.frame(), shown.drawnDirectly(false), 3), 0) << "let go";
        EXPECT_EQ(shown.ui->whole, whole) << "every link was stroked after the drag";
    }
}

TEST(MindPlaneUnderlay, TheFirstFrameAndAZoomBeforeAnyWorkersPictureStrokeOnce) {
    PanPlane shown(translucentBranches());
    // Links changed since the plane was shown leave it no picture of them.
    mmPicturesIn(*shown.plane);
    shown.edges.branches[0].to.rx() -= 1;
    shown.plane->viewport()->update();
    shown.frame();
    const int first = *shown.uiDraws;
    EXPECT_EQ(first, 1) << "the first frame of the links";
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "first frame";
    // The zoom steps come before the worker's picture of the first frame is in.
    for (int step = 0; step < 3; ++step) {
        shown.plane->zoomAt(QPointF(60, 45), 1.2);
        shown.frame();
    }
    EXPECT_EQ(*shown.uiDraws, first) << "a zoom step stroked the links";
    mmPicturesIn(*shown.plane);
    EXPECT_EQ(differingPixels(shown.frame(), drawnDirectly(shown), 3), 0) << "zoomed, its picture in";
    EXPECT_EQ(*shown.uiDraws, first);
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
