#include "orbit_fixture.h"

#include "support/temp_home.h"
#include "ui/research/orbit/orbit_painter.h"

#include <QDir>
#include <QImage>
#include <cmath>
#include <functional>

namespace zelvora::test {
namespace {

using OrbitPainter = OrbitTest;

// An odd side puts the centre, and every dot at angle 0, on a pixel centre.
constexpr int kSide = 401;
constexpr double kMid = 200.5;
constexpr double kR = kMid * 0.92;

std::shared_ptr<_RsOrbitNode> orbPaintNode(const char* id, qint64 yd, double radius, double angle, QRgb c) {
    auto n = std::make_shared<_RsOrbitNode>();
    n->event = orbEv(id, "A", "1817");
    n->yearDelta = yd;
    n->radius = radius;
    n->angle = angle;
    n->nodeColor = QColor::fromRgba(c);
    return n;
}

QImage orbPaint(const _RsOrbitPainter& painter) {
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    painter.paint(p, QSizeF(kSide, kSide));
    p.end();
    return img;
}

// The pixel that holds the point.
QColor orbAt(const QImage& img, double x, double y) { return img.pixelColor(int(std::floor(x)), int(std::floor(y))); }
bool orbWhite(QColor c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; }
// Where a dot at `radius` and angle 0 stands, given the zoom-1 painter.
QPointF orbDotAt(double radius) { return {kMid + radius * kR, kMid}; }

TEST_F(OrbitPainter, PastDotsAreHollowFutureAndPivotDotsSolid) {
    _RsOrbitPainter p;
    p.pivot = 1817;
    p.nodes = {orbPaintNode("past", -40, 0.5, 0, 0xFFC62828), orbPaintNode("future", 40, 0.8, 0, 0xFF1565C0)};
    p.rings = {{0.13, 1.0, QStringLiteral("band"), 0xFF2E7D32, 2}};
    const QImage img = orbPaint(p);
    const QPointF past = orbDotAt(0.5), future = orbDotAt(0.8);
    // The ring of a past dot: its centre keeps the background, its rim (radius 3.2) the colour.
    const QColor inside = orbAt(img, past.x(), past.y());
    EXPECT_GT(inside.red(), 200);
    EXPECT_GT(inside.green(), 200);
    const QColor rim = orbAt(img, past.x(), past.y() - 3.2);
    EXPECT_GT(rim.red(), rim.blue() + 60);
    const QColor disc = orbAt(img, future.x(), future.y());
    EXPECT_GT(disc.blue(), disc.red() + 80);
    // The before side shows only the pivot year solid: the same is true of the painter's input.
}

TEST_F(OrbitPainter, DotRadiusFollowsTheYearDistance) {
    struct Row {
        qint64 yd;
        double probe;
        bool coloured;
    };
    // Solid dots of 5.5, 4.2 and 3.2 px: a probe at a distance just inside or outside shows it.
    const Row rows[] = {{0, 5, true}, {5, 4, true}, {5, 5, false}, {6, 3, true}, {6, 4, false}};
    for (const Row& r : rows) {
        _RsOrbitPainter p;
        p.pivot = 1817;
        p.nodes = {orbPaintNode("n", r.yd, 0.6, 0, 0xFF1565C0)};
        p.rings = {{0.13, 1.0, QStringLiteral("band"), 0xFFFFFFFF, 1}};
        const QImage img = orbPaint(p);
        const QPointF at = orbDotAt(0.6);
        // Probe below the dot: the pivot-year label stands to its upper right.
        const QColor c = orbAt(img, at.x(), at.y() + r.probe);
        EXPECT_EQ(c.blue() > c.red() + 60, r.coloured) << r.yd << " at " << r.probe;
    }
}

TEST_F(OrbitPainter, OnlyPivotYearEventsCarryATitle) {
    for (const qint64 yd : {qint64(0), qint64(3)}) {
        _RsOrbitPainter p;
        p.pivot = 1817;
        auto n = orbPaintNode("n", yd, 0.5, 0, 0xFF1565C0);
        n->event->title = QStringLiteral("WWWWWWWW");
        p.nodes = {n};
        p.rings = {{0.13, 1.0, QStringLiteral("band"), 0xFFFFFFFF, 1}};
        const QImage img = orbPaint(p);
        const QPointF at = orbDotAt(0.5) + QPointF(7, -6);
        int dark = 0;
        for (int x = 2; x < 60; ++x)
            for (int y = 0; y < 12; ++y)
                if (img.pixelColor(int(at.x()) + x, int(at.y()) + y).lightness() < 140) ++dark;
        EXPECT_EQ(dark > 20, yd == 0) << yd;
    }
}

TEST_F(OrbitPainter, RingsAreTintedAnnuliAndGuideRingsStandInWithoutThem) {
    _RsOrbitPainter withRings;
    withRings.pivot = 1817;
    withRings.rings = {{0.13, 0.565, QStringLiteral("a"), 0xFF1565C0, 0}, {0.565, 1.0, QStringLiteral("b"), 0xFF1565C0, 0}};
    const QImage img = orbPaint(withRings);
    // Inside the first annulus (alpha 0.075) the tint is stronger than in the second (0.04);
    // beyond the rim the canvas stays white.
    const QColor first = orbAt(img, kMid + 0.35 * kR, kMid + 30), second = orbAt(img, kMid + 0.8 * kR, kMid + 30);
    EXPECT_LT(first.red(), second.red());
    EXPECT_LT(second.red(), 253);
    EXPECT_TRUE(orbWhite(orbAt(img, kMid + 0.75 * kR, kMid + 0.75 * kR)));
    // No ring: the six guide rings, not scaled by the opening.
    _RsOrbitPainter guides;
    guides.pivot = 1817;
    guides.expansion = 0.3;
    const QImage g = orbPaint(guides);
    for (const int y : _RsOrbitPainter::ringYears()) {
        const double r = _rf(y) * kR;
        // Below the centre: the labels stand above it.
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy) hit = hit || !orbWhite(orbAt(g, kMid, kMid + r + dy));
        EXPECT_TRUE(hit) << y;
    }
}

TEST_F(OrbitPainter, TheCoreShowsTheSide) {
    for (const bool after : {false, true}) {
        _RsOrbitPainter p;
        p.pivot = 1817;
        p.after = after;
        const QImage img = orbPaint(p);
        // Between the year and the line below it the disc shows: plain gold before, the gradient after.
        const QColor disc = orbAt(img, kMid + 12, kMid + 3);
        // Above the disc: the halo before, a gold ray after.
        const QColor above = orbAt(img, kMid, kMid - 23);
        if (!after) {
            EXPECT_NEAR(disc.red(), 0xE0, 6);
            EXPECT_NEAR(disc.green(), 0xB0, 6);
            EXPECT_NEAR(disc.blue(), 0x40, 6);
            EXPECT_NEAR(above.blue(), 217, 8);
        } else {
            EXPECT_GT(disc.green(), disc.red() - 40);
            EXPECT_GT(disc.blue(), 0x60);
            EXPECT_LT(above.blue(), 150);
        }
    }
}

TEST_F(OrbitPainter, TheHoverMarkRingsTheNodeAndLinksItToTheCore) {
    _RsOrbitPainter p;
    p.pivot = 1817;
    auto n = orbPaintNode("h", 40, 0.7, 0, 0xFF1565C0);
    p.nodes = {n};
    p.rings = {{0.13, 1.0, QStringLiteral("band"), 0xFFFFFFFF, 1}};
    const QImage plain = orbPaint(p);
    p.hover = n;
    const QImage marked = orbPaint(p);
    const QPointF at = orbDotAt(0.7);
    const QColor ring = orbAt(marked, at.x(), at.y() - 9);
    EXPECT_GT(ring.blue(), ring.green() + 40);
    EXPECT_TRUE(orbWhite(orbAt(plain, at.x(), at.y() - 9)));
    // The line from the core runs along the ray at angle 0.
    EXPECT_FALSE(orbWhite(orbAt(marked, kMid + 0.4 * kR, kMid)));
    EXPECT_TRUE(orbWhite(orbAt(plain, kMid + 0.4 * kR, kMid)));
}

// The same frame painted through the kept pictures and as plain shapes (a painter moved by a
// hair draws every shape itself).
QImage orbPaintShapes(const _RsOrbitPainter& painter) {
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(1e-6, 0);
    painter.paint(p, QSizeF(kSide, kSide));
    p.end();
    return img;
}

int orbMaxDiff(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

_RsOrbitPainter orbBusyPainter() {
    _RsOrbitPainter p;
    p.pivot = 1817;
    p.after = true;
    p.tracks = {QStringLiteral("A"), QStringLiteral("B")};
    p.rings = {{0.13, 0.565, QStringLiteral("a"), 0xFF1565C0, 3}, {0.565, 1.0, QStringLiteral("b"), 0xFFC62828, 2}};
    const qint64 years[] = {-40, 3, 0, 12, -2};
    for (int i = 0; i < 5; ++i) {
        auto n = orbPaintNode(QByteArray::number(i).constData(), years[i], 0.2 + 0.17 * i, 0.37 + 1.21 * i,
                              i % 2 ? 0xFF2E7D32 : 0xFF6A1B9A);
        p.nodes.append(n);
    }
    return p;
}

TEST_F(OrbitPainter, KeptPicturesDrawWhatTheShapesDraw) {
    // Sub-pixel positions of every quarter, hollow and solid dots, rings and guide rings.
    for (const double rotation : {0.0, 0.013, 0.031, 0.26, 1.7}) {
        for (const bool guides : {false, true}) {
            _RsOrbitPainter p = orbBusyPainter();
            p.rotation = rotation;
            if (guides) p.rings.clear();
            const QImage kept = orbPaint(p);
            EXPECT_LE(orbMaxDiff(kept, orbPaintShapes(p)), 40) << rotation << " guides " << guides;
            EXPECT_EQ(p.cache->ringBuilds, 1);
            EXPECT_FALSE(p.cache->dots.isEmpty());
        }
    }
}

// The rings' picture, drawn by hand from each pixel's distance, against the painter's own shapes:
// zoomed so that rings run past the edges, panned so that the centre leaves the picture, over a
// plain backdrop and over nothing.
TEST_F(OrbitPainter, HandDrawnRingsMatchThePaintersShapesZoomedAndPanned) {
    struct Row {
        double zoom;
        QPointF pan;
    };
    const Row rows[] = {{1, {}}, {1.25, {37.3, -11.6}}, {3.5, {0, 0}}, {2, {-400, 130}}, {1.6, {900, 900}}, {1, {2e5, 0}}};
    for (const Row& r : rows)
        for (const bool guides : {false, true})
            for (const bool backdrop : {false, true}) {
                _RsOrbitPainter p = orbBusyPainter();
                p.zoom = r.zoom, p.pan = r.pan;
                if (guides) p.rings.clear();
                if (backdrop) p.backdrop = QColor(Qt::white);
                const QImage kept = orbPaint(p);
                EXPECT_EQ(p.cache->ringBuilds, 1);
                EXPECT_LE(orbMaxDiff(kept, orbPaintShapes(p)), 40)
                    << r.zoom << " " << r.pan.x() << " guides " << guides << " backdrop " << backdrop;
            }
}

TEST_F(OrbitPainter, AFrameAfterAChangeShowsTheChange) {
    // One canvas's painter, changed between two frames, paints what a fresh painter paints.
    struct Row {
        const char* what;
        std::function<void(_RsOrbitPainter&)> change;
        bool ringsAgain;
    };
    const Row rows[] = {
        {"turned", [](_RsOrbitPainter& p) { p.rotation += 0.4; }, false},
        {"ring count", [](_RsOrbitPainter& p) { p.rings[0].count = 9; }, true},
        {"ring colour", [](_RsOrbitPainter& p) { p.rings[1].color = 0xFF00838F; }, true},
        {"ring edge", [](_RsOrbitPainter& p) { p.rings[0].outer = 0.4; }, true},
        {"no rings", [](_RsOrbitPainter& p) { p.rings.clear(); }, true},
        {"panned", [](_RsOrbitPainter& p) { p.pan = QPointF(17, -9); }, true},
        {"zoomed", [](_RsOrbitPainter& p) { p.zoom = 0.85; }, true},
        {"side", [](_RsOrbitPainter& p) { p.after = false; }, true},
        {"title", [](_RsOrbitPainter& p) { p.nodes[2]->event->title = QStringLiteral("WWWW"); }, false},
        {"dot colour", [](_RsOrbitPainter& p) { p.nodes[1]->nodeColor = QColor(0xFFEF6C00); }, false},
    };
    for (const Row& r : rows) {
        _RsOrbitPainter kept = orbBusyPainter();
        const QImage before = orbPaint(kept);
        r.change(kept);
        const QImage after = orbPaint(kept);
        _RsOrbitPainter fresh = kept;
        fresh.cache = std::make_shared<_OrbPaintCache>();
        EXPECT_EQ(after, orbPaint(fresh)) << r.what;
        EXPECT_NE(after, before) << r.what;
        EXPECT_EQ(kept.cache->ringBuilds, r.ringsAgain ? 2 : 1) << r.what;
    }
}

// One canvas's kept rings picture through frames of other sizes, with and without the backdrop:
// each frame is what a fresh painter paints of it.
TEST_F(OrbitPainter, TheKeptRingsPictureFollowsTheSizeAndTheBackdrop) {
    struct Frame {
        QSize size;
        bool backdrop;
        double zoom;
        QPointF pan;
    };
    const Frame frames[] = {
        {{401, 401}, true, 1.25, {12, -7}}, {{401, 401}, true, 1.1, {-30, 4}}, {{520, 300}, true, 1.1, {-30, 4}},
        {{520, 300}, false, 1.4, {}},       {{300, 520}, false, 1.4, {}},      {{300, 520}, true, 2, {60, 60}},
    };
    _RsOrbitPainter kept = orbBusyPainter();
    for (const Frame& f : frames) {
        kept.zoom = f.zoom, kept.pan = f.pan;
        kept.backdrop = f.backdrop ? std::optional<QColor>(Qt::white) : std::nullopt;
        auto paint = [&f](const _RsOrbitPainter& painter) {
            QImage img(f.size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            painter.paint(p, QSizeF(f.size));
            p.end();
            return img;
        };
        const QImage shown = paint(kept);
        _RsOrbitPainter fresh = kept;
        fresh.cache = std::make_shared<_OrbPaintCache>();
        EXPECT_EQ(shown, paint(fresh)) << f.size.width() << "x" << f.size.height() << " backdrop " << f.backdrop;
    }
}

// Over a backdrop the frame hides what lay beneath, whether the rings come from their picture or
// are drawn as they open.
TEST_F(OrbitPainter, TheBackdropCoversWhatLayBeneath) {
    for (const double expansion : {1.0, 0.6}) {
        _RsOrbitPainter p = orbBusyPainter();
        p.expansion = expansion;
        p.backdrop = QColor(Qt::white);
        auto over = [&p](QColor beneath) {
            QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
            img.fill(beneath);
            QPainter painter(&img);
            p.paint(painter, QSizeF(kSide, kSide));
            painter.end();
            return img;
        };
        EXPECT_EQ(over(QColor(0xFFE53935)), over(Qt::white)) << expansion;
    }
}

TEST_F(OrbitPainter, OpeningRingsAreNotKept) {
    _RsOrbitPainter p = orbBusyPainter();
    p.expansion = 0.6;
    const QImage a = orbPaint(p);
    p.expansion = 0.8;
    const QImage b = orbPaint(p);
    EXPECT_NE(a, b);
    EXPECT_EQ(p.cache->ringBuilds, 0);
}

} // namespace
} // namespace zelvora::test
