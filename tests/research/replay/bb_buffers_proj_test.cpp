#include "ui/research/replay/replay_buffers.h"
#include "ui/research/replay/replay_projection.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

TEST(BbBuf, EnsureReplacesShortListsAndGridFillsWithNoChain) {
    _BbBuf b;
    EXPECT_EQ(b.strokesA.capacity(), 48000);
    EXPECT_EQ(b.strokesB.positions.size(), 96000u);
    EXPECT_EQ(b.sprites.capacity(), 16000);
    EXPECT_EQ(b.sprites.transforms.size(), 64000u);
    b.ensure(10);
    EXPECT_EQ(b.dotRoom(), 26);
    b.x[3] = 7;
    // Enough room already: kept as it is.
    b.ensure(26);
    EXPECT_EQ(b.x[3], 7);
    b.ensure(27);
    EXPECT_EQ(b.dotRoom(), 43);
    EXPECT_EQ(b.x[3], 0);
    EXPECT_EQ(b.next.size(), 43u);
    EXPECT_EQ(b.candidates.size(), 43u);

    std::vector<qint32>& g = b.grid(5);
    ASSERT_EQ(g.size(), 5u);
    g[2] = 9;
    std::vector<qint32>& again = b.grid(3);
    EXPECT_EQ(again.size(), 5u);
    EXPECT_EQ(again[2], -1);
    EXPECT_EQ(b.grid(8).size(), 8u);
}

TEST(BbBuf, NonFiniteShapesAreDropped) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Seg {
        double x1, y1, x2, y2, w1, w2;
    };
    const Seg segs[] = {{10, 10, 20, 20, nan, 1}, {10, 10, 20, 20, 1, inf}, {10, nan, 20, 20, 1, 1},
                        {10, 10, inf, 20, 1, 1}};
    for (const Seg& s : segs) {
        _BbVBuf v(12);
        v.width = v.height = 100;
        v.seg(0xFFFFFFFF, 0xFFFFFFFF, s.x1, s.y1, s.x2, s.y2, s.w1, s.w2);
        EXPECT_EQ(v.count, 0) << s.x1 << " " << s.y1 << " " << s.x2 << " " << s.w1 << " " << s.w2;
    }
    struct Spr {
        double x, y, size;
    };
    const Spr sprs[] = {{nan, 10, 4}, {10, nan, 4}, {10, 10, inf}, {-inf, 10, 4}};
    for (const Spr& s : sprs) {
        _BbABuf a(4);
        a.width = a.height = 100;
        a.add(0, 0xFFFFFFFF, s.x, s.y, s.size);
        EXPECT_EQ(a.count, 0) << s.x << " " << s.y << " " << s.size;
    }
}

TEST(BbBuf, TheSixteenThousandAndFirstSpriteIsDroppedUntilReset) {
    _BbBuf b;
    b.sprites.width = b.sprites.height = 100;
    for (int i = 0; i < 16001; ++i) b.sprites.add(0, 0xFFFFFFFF, 50, 50, 4);
    EXPECT_EQ(b.sprites.count, 16000);
    b.sprites.reset();
    b.sprites.add(0, 0xFFFFFFFF, 50, 50, 4);
    EXPECT_EQ(b.sprites.count, 1);
}

TEST(BbAtlas, GlintAndLetterCellsAreDrawnAndTheLastEightStayEmpty) {
    const QImage& a = _bbSprites();
    auto inked = [&](int cell) {
        const int x0 = 128 * (cell % 16), y0 = 128 * (cell / 16);
        int n = 0;
        for (int y = y0; y < y0 + 128; y += 2)
            for (int x = x0; x < x0 + 128; x += 2) n += a.pixelColor(x, y).alpha() > 128;
        return n;
    };
    // The glint: bright along both needles, clear in the corners.
    EXPECT_GT(a.pixelColor(128 + 64, 10).alpha(), 100);
    EXPECT_GT(a.pixelColor(128 + 10, 64).alpha(), 100);
    EXPECT_EQ(a.pixelColor(128 + 10, 10).alpha(), 0);
    for (int cell = 2; cell < 72; ++cell) EXPECT_GT(inked(cell), 20) << cell;
    for (int cell = 72; cell < 80; ++cell) EXPECT_EQ(inked(cell), 0) << cell;
    // Two different letters are different pictures.
    EXPECT_NE(a.copy(128 * 4, 128, 128, 128), a.copy(128 * 5, 128, 128, 128));
}

TEST(BbProj, FlatTurnsScalesAndMixesAboutTheCanvasCentre) {
    // 800 × 600: R = 300 × 0.92 × zoom 2 = 552; the pan moves the flat centre only.
    _BbProj p(QSizeF(800, 600), true, QPointF(10, -20), QPointF(5, 5), 2, M_PI / 2, 1, 1);
    EXPECT_DOUBLE_EQ(p.R, 552);
    EXPECT_EQ(p.flatCentre, QPointF(410, 280));
    p.p(1, 0, 0);
    EXPECT_NEAR(p.outX, 410, 1e-9);
    EXPECT_NEAR(p.outY, 280 + 552, 1e-9);
    EXPECT_EQ(p.outScale, 1);
    EXPECT_EQ(p.outAlpha, 1);
    p.mix = 0.25;
    p.p(0, 0, 0);
    // Mixed about the canvas centre (400, 300), not the panned one.
    EXPECT_NEAR(p.outX, 400 + 10 * 0.25, 1e-9);
    EXPECT_NEAR(p.outY, 300 - 20 * 0.25, 1e-9);
    EXPECT_NEAR(p.outScale, 0.5, 1e-12);
}

TEST(BbProj, ThreeDCameraValues) {
    struct Row {
        double zoom;
        double distance, focal, exponent, fade;
    };
    const double d0 = 32.0 / 9;
    const Row rows[] = {
        {1, d0, 300 * 0.86 * d0, 1, std::clamp(d0 * 0.6, 0.04, 0.3)},
        {0.5, d0, 300 * 0.86 * d0 * 0.5, 1, 0.3},
        {2, d0 / 2, 300 * 0.86 * d0, 0.75, 0.3},
        // At zoom 4 the sizes grow with the square root.
        {4, d0 / 4, 300 * 0.86 * d0, 0.5, std::clamp(d0 / 4 * 0.6, 0.04, 0.3)},
    };
    for (const Row& r : rows) {
        _BbProj p(QSizeF(800, 600), false, QPointF(50, 50), QPointF(), r.zoom, 0, 0, 0);
        EXPECT_NEAR(p.distance(), r.distance, 1e-9) << r.zoom;
        EXPECT_NEAR(p.focal(), r.focal, 1e-9) << r.zoom;
        EXPECT_NEAR(p.exponent(), r.exponent, 1e-9) << r.zoom;
        EXPECT_NEAR(p.fadeLength(), r.fade, 1e-9) << r.zoom;
        EXPECT_NEAR(p.R, 300 * 0.86 * r.zoom, 1e-9) << r.zoom;
    }
    // Yaw 0, pitch 0: x goes right, z goes up, y goes away from the camera.
    _BbProj p(QSizeF(800, 600), false, QPointF(), QPointF(), 1, 0, 0, 0);
    p.p(0, 0, 0);
    EXPECT_NEAR(p.outX, 400, 1e-9);
    EXPECT_NEAR(p.outY, 300, 1e-9);
    EXPECT_NEAR(p.outScale, 1, 1e-12);
    EXPECT_NEAR(p.outAlpha, 0.95 - 0.5 * 0.38, 1e-12);
    p.p(0.5, 0, 0.25);
    const double k = p.focal() / d0;
    EXPECT_NEAR(p.outX, 400 + 0.5 * k, 1e-9);
    EXPECT_NEAR(p.outY, 300 - 0.25 * k, 1e-9);
    p.p(0, 1, 0);
    EXPECT_NEAR(p.outScale, d0 / (d0 + 1), 1e-12);
    EXPECT_NEAR(p.outAlpha, 0.95 - 0.38, 1e-12);
    // The 3D pan shifts the picture by orbit units at the point's depth.
    _BbProj panned(QSizeF(800, 600), false, QPointF(), QPointF(0.1, 0.2), 1, 0, 0, 0);
    panned.p(0, 0, 0);
    EXPECT_NEAR(panned.outX, 400 - 0.1 * k, 1e-9);
    EXPECT_NEAR(panned.outY, 300 + 0.2 * k, 1e-9);
}

TEST(BbProj, BehindTheCameraHasNoSizeAndNoLight) {
    _BbProj p(QSizeF(800, 600), false, QPointF(), QPointF(), 1, 0, 0, 0);
    const double d0 = 32.0 / 9;
    for (const double y : {-d0, -d0 + 0.03, -d0 - 3}) {
        p.p(0, y, 0);
        EXPECT_EQ(p.outScale, 0) << y;
        EXPECT_EQ(p.outAlpha, 0) << y;
        EXPECT_LT(p.outX, -50000) << y;
    }
    // Just past the near plane: visible but faded.
    p.p(0.001, -d0 + 0.05, 0);
    EXPECT_GT(p.outAlpha, 0);
    EXPECT_LT(p.outAlpha, 0.5);
    // A segment from behind the camera is dropped even with a visible end.
    _BbVBuf v(6);
    v.width = v.height = 1000;
    v.seg(0xFFFFFFFF, 0xFFFFFFFF, p.outX, p.outY, 400, 300, 1, 1);
    p.p(0, -d0, 0);
    v.seg(0xFFFFFFFF, 0xFFFFFFFF, p.outX, p.outY, 400, 300, 1, 1);
    EXPECT_EQ(v.count, 6);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

QImage bbOnBlack(const std::vector<const _BbVBuf*>& bufs, QSize size = {200, 200}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const _BbVBuf* b : bufs) b->draw(p);
    p.end();
    return img;
}

TEST(BbBandDraw, EdgesAreAntialiasedAndThinBandsFaint) {
    _BbVBuf v(12);
    v.width = v.height = 200;
    // Half-width 2 about y = 50.5: rows 49..51 are inside, the rows at the edges half covered.
    v.seg(_ca(0xFFFFFF, 1), _ca(0xFFFFFF, 1), 20.5, 50.5, 180, 50.5, 2, 2);
    v.seg(_ca(0xFFFFFF, 1), _ca(0xFFFFFF, 1), 20, 120.5, 180, 120.5, 0.3, 0.3);
    const QImage img = bbOnBlack({&v});
    EXPECT_EQ(qRed(img.pixel(100, 50)), 255);
    EXPECT_NEAR(qRed(img.pixel(100, 48)), 128, 3);
    EXPECT_NEAR(qRed(img.pixel(100, 52)), 128, 3);
    EXPECT_EQ(qRed(img.pixel(100, 46)), 0);
    // The ends fade over half a pixel; nothing beyond them.
    EXPECT_EQ(qRed(img.pixel(19, 50)), 0);
    EXPECT_NEAR(qRed(img.pixel(20, 50)), 128, 3);
    EXPECT_EQ(qRed(img.pixel(21, 50)), 255);
    // A band thinner than a pixel lights its row by its width.
    EXPECT_NEAR(qRed(img.pixel(100, 120)), 153, 3);
    EXPECT_EQ(qRed(img.pixel(100, 119)), 0);
}

// Every pixel of a white band at any angle is lit by its share of the band: within the width less
// the distance of its centre from the middle line, at most twice the width and one, faded over half a
// pixel at each end; a pixel the band does not reach stays black.
TEST(BbBandDraw, EveryPixelTheBandReachesIsLitByItsShareAtAnyAngle) {
    struct Case {
        double x1, y1, x2, y2, w;
    };
    const Case cases[] = {
        {10.3, 40.7, 110.6, 52.2, 0.7},  // shallow, thin
        {10.3, 60.2, 90.1, 113.9, 0.7},  // steep enough to be walked along x still
        {20.6, 10.2, 50.4, 110.8, 0.7},  // walked along y
        {15.5, 15.5, 105.5, 105.5, 1.3}, // the diagonal
        {100.2, 20.9, 30.7, 70.3, 2.4},  // wide, walked backwards
        {60.1, 110.4, 64.8, 12.6, 0.3},  // nearly upright, thinner than a pixel
        {-0.3, 8.6, 1.2, 117.3, 0.9},    // upright across the picture's left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " w " << c.w);
        _BbVBuf v(6);
        v.width = v.height = 128;
        v.seg(_ca(0xFFFFFF, 1), _ca(0xFFFFFF, 1), c.x1, c.y1, c.x2, c.y2, c.w, c.w);
        ASSERT_EQ(v.count, 6);
        const QImage img = bbOnBlack({&v}, {128, 128});
        const double len = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        const double ux = (c.x2 - c.x1) / len, uy = (c.y2 - c.y1) / len;
        int worst = 0, lit = 0;
        QPoint at;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const double px = x + 0.5 - c.x1, py = y + 0.5 - c.y1;
                const double along = px * ux + py * uy, across = std::abs(px * uy - py * ux);
                double cov = std::min({c.w + 0.5 - across, 2 * c.w, 1.0});
                cov *= std::clamp(along + 0.5, 0.0, 1.0) * std::clamp(len - along + 0.5, 0.0, 1.0);
                const int want = cov > 0 ? 255 * int(cov * 256) >> 8 : 0;
                const int got = qRed(img.pixel(x, y));
                lit += got > 0;
                if (std::abs(got - want) > worst) worst = std::abs(got - want), at = QPoint(x, y);
            }
        EXPECT_LE(worst, 2) << "at " << at.x() << "," << at.y();
        EXPECT_GT(lit, int(len));
    }
}

// A shallow band's rows clear of both its ends are found once a band: the bytes of the look at each
// row's first and last pixels, at every slope from level to the diagonal either way, short and
// long, thin and wide, of one colour and width or two, its ends inside the picture, beyond its edges
// and far off, with the wide walk and the narrow one.
TEST(BbBandDraw, RowsFoundClearOfTheEndsAtOnceAreTheBytesOfTheLookAtEachRow) {
    _BbVBuf v(6 * 600);
    v.width = 260, v.height = 180;
    for (int i = 0; i < 600; ++i) {
        const double len = 1.3 + (i * 37) % 300 * 0.9;
        // From level to the diagonal, rising and falling, walked forwards and backwards.
        const double angle = (i % 2 ? 1 : -1) * (i * 0.61803 - std::floor(i * 0.61803)) * 0.7853 + (i % 4 < 2 ? 0 : 3.14159265);
        double x1 = -20 + (i * 53) % 300 + 0.137 * (i % 11), y1 = -15 + (i * 29) % 210 + 0.291 * (i % 7);
        if (i % 50 == 0) x1 -= 30000;
        const double reach = i % 50 == 0 ? 30000 + len : len;
        const double x2 = x1 + reach * std::cos(angle), y2 = y1 + (i % 50 == 0 ? len : reach) * std::sin(angle);
        const double w1 = 0.3 + (i % 13) * 0.45, w2 = i % 3 ? w1 : w1 * 0.4 + 0.2;
        const QRgb c1 = _ca(0x3080F0 + i * 1031, 0.3 + (i % 5) * 0.1), c2 = i % 4 ? _ca(0xF08030 + i * 517, 0.6) : c1;
        v.seg(c1, c2, x1, y1, x2, y2, w1, w2);
    }
    ASSERT_GT(v.count, 6 * 400);
    const bool eights[] = {false, true};
    for (const bool eight : eights) {
        if (eight && !_bbEightWideHere()) continue;
        SCOPED_TRACE(eight ? "eight wide" : "four wide");
        _bbEightWideForTests(eight);
        auto drawn = [&](bool once) {
            _bbInnerRowsForTests(once);
            return bbOnBlack({&v}, {260, 180});
        };
        const QImage each = drawn(false), once = drawn(true);
        _bbInnerRowsForTests(true);
        int lit = 0;
        for (int y = 0; y < once.height(); ++y)
            for (int x = 0; x < once.width(); ++x) lit += once.pixel(x, y) != 0xFF000000u;
        EXPECT_GT(lit, 260 * 180 / 3);
        EXPECT_EQ(each, once);
    }
    _bbEightWideForTests(true);
}

// Bands of one colour laid over four steps at a time give the bytes of the walk a step at a time:
// at every angle, short and long, hairlines and wide, of one width or two, faint and opaque, their
// ends inside the picture, beyond its edges and far off, overlapping, on a ground of several
// tones; in one stripe and in many.
TEST(BbBandDraw, BandsLaidOverFourStepsAtATimeAreTheBytesOfTheStepWalk) {
    for (const int n : {300, 1500}) {
        SCOPED_TRACE(testing::Message() << n << " bands");
        _BbVBuf v(6 * n);
        v.width = 261, v.height = 183;
        for (int i = 0; i < n; ++i) {
            const double len = 0.7 + (i * 37) % 300 * 0.9;
            const double angle = i * 2.39996;
            double x1 = -20 + (i * 53) % 300 + 0.137 * (i % 11), y1 = -15 + (i * 29) % 210 + 0.291 * (i % 7);
            if (i % 97 == 0) x1 -= 30000;
            const double reach = i % 97 == 0 ? 30000 + len : len;
            const double w1 = i % 4 == 0 ? 0.35 : 0.2 + (i % 13) * 0.4, w2 = i % 3 ? w1 : w1 * 0.4 + 0.2;
            const QRgb c = _ca(0x3080F0 + i * 1031, i % 9 == 0 ? 1.0 : 0.05 + (i % 6) * 0.15);
            v.seg(c, c, x1, y1, x1 + reach * std::cos(angle), y1 + len * std::sin(angle), w1, w2);
        }
        ASSERT_GT(v.count, 6 * n * 3 / 4);
        QImage ground(261, 183, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ground.height(); ++y)
            for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        auto drawn = [&](bool four) {
            _bbFourWideForTests(four);
            QImage img = ground.copy();
            QPainter p(&img);
            v.draw(p);
            p.end();
            return img;
        };
        const QImage single = drawn(false), four = drawn(true);
        _bbFourWideForTests(true);
        int changed = 0;
        for (int y = 0; y < four.height(); ++y)
            for (int x = 0; x < four.width(); ++x) changed += four.pixel(x, y) != ground.pixel(x, y);
        EXPECT_GT(changed, 261 * 183 / 3);
        EXPECT_EQ(single, four);
    }
}

TEST(BbBandDraw, OneCallOverManyBandsMatchesTheBandsDrawnInSmallSets) {
    // Enough bands for the striped drawing; the same bands in sets too small for it.
    const int n = 1200;
    _BbVBuf all(6 * n);
    all.width = all.height = 300;
    std::vector<std::unique_ptr<_BbVBuf>> parts;
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0) {
            parts.push_back(std::make_unique<_BbVBuf>(600));
            parts.back()->width = parts.back()->height = 300;
        }
        const double a = i * 0.37, x = 150 + 120 * std::cos(a), y = 150 + 120 * std::sin(a * 1.3);
        const QRgb c1 = _ca(0x204080 + i * 97, 0.3), c2 = _ca(0x806020 + i * 31, 0.05);
        all.seg(c1, c2, 150, 150, x, y, 0.4 + i % 5 * 0.5, 1.5);
        parts.back()->seg(c1, c2, 150, 150, x, y, 0.4 + i % 5 * 0.5, 1.5);
    }
    ASSERT_EQ(all.count, 6 * n);
    std::vector<const _BbVBuf*> sets;
    for (const auto& p : parts) sets.push_back(p.get());
    const QImage one = bbOnBlack({&all}, {300, 300});
    const QImage many = bbOnBlack(sets, {300, 300});
    EXPECT_EQ(one, many);
    // And the layer is left clear: drawing nothing after it adds nothing.
    _BbVBuf none(6);
    EXPECT_EQ(bbOnBlack({&none}, {300, 300}), bbOnBlack({}, {300, 300}));
}

// Letters added four pixels at a time give the bytes the walk a pixel at a time gives, sampled
// bilinear or at the nearest texel, at sizes from a few pixels to wider than a cell, turned or not,
// at the picture's edges too.
TEST(BbSpriteDraw, LettersAddedFourAtATimeAreTheBytesOfThePixelWalk) {
    const QImage& atlas = _bbSprites();
    _BbABuf sprites(400);
    sprites.width = 260, sprites.height = 180;
    for (int i = 0; i < 400; ++i) {
        const double x = -10 + (i * 37) % 280 + 0.13 * (i % 7), y = -10 + (i * 53) % 200 + 0.29 * (i % 5);
        const double size = 2.5 + (i * 11) % 90 * 0.7;
        const double rotation = i % 3 == 0 ? 0 : 0.37 * i;
        sprites.add(2 + i % 70, _ca(0x3080F0 + i * 1031, 0.2 + (i % 9) * 0.1), x, y, size, rotation);
    }
    ASSERT_GT(sprites.count, 300);
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "bilinear" : "nearest");
        auto drawn = [&](bool four) {
            _bbFourWideForTests(four);
            QImage img(260, 180, QImage::Format_ARGB32_Premultiplied);
            img.fill(qRgba(10, 20, 30, 255));
            QPainter p(&img);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            sprites.draw(p, atlas);
            p.end();
            return img;
        };
        const QImage single = drawn(false), four = drawn(true);
        _bbFourWideForTests(true);
        int lit = 0;
        for (int y = 0; y < four.height(); ++y)
            for (int x = 0; x < four.width(); ++x) lit += four.pixel(x, y) != qRgba(10, 20, 30, 255);
        EXPECT_GT(lit, 260 * 180 / 4);
        EXPECT_EQ(single, four);
    }
}

// Where the processor has AVX2, letters and glows are added eight pixels at a time: the bytes the
// four-pixel walk gives, bilinear or at the nearest texel, turned or not, wide and narrow, at the
// picture's edges too.
TEST(BbSpriteDraw, LettersAndGlowsAddedEightAtATimeAreTheBytesOfTheFourPixelWalk) {
    if (!_bbEightWideHere()) GTEST_SKIP() << "no AVX2 on this processor";
    const QImage& atlas = _bbSprites();
    _BbABuf sprites(400);
    sprites.width = 300, sprites.height = 200;
    for (int i = 0; i < 400; ++i) {
        const double x = -12 + (i * 41) % 320 + 0.17 * (i % 7), y = -12 + (i * 59) % 220 + 0.31 * (i % 5);
        const double size = 3.5 + (i * 13) % 80 * 0.9;
        const double rotation = i % 3 == 0 ? 0 : 0.41 * i;
        // One in five a glow, narrow enough to stay at full resolution.
        const int cell = i % 5 == 0 ? 0 : 2 + i % 70;
        sprites.add(cell, _ca(0x2070E0 + i * 977, 0.2 + (i % 8) * 0.1), x, y, cell == 0 ? 2 + i % 14 : size, rotation);
    }
    ASSERT_GT(sprites.count, 300);
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "bilinear" : "nearest");
        auto drawn = [&](bool eight) {
            _bbEightWideForTests(eight);
            QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
            img.fill(qRgba(10, 20, 30, 255));
            QPainter p(&img);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            sprites.draw(p, atlas);
            p.end();
            return img;
        };
        const QImage four = drawn(false), eight = drawn(true);
        _bbEightWideForTests(true);
        int lit = 0;
        for (int y = 0; y < eight.height(); ++y)
            for (int x = 0; x < eight.width(); ++x) lit += eight.pixel(x, y) != qRgba(10, 20, 30, 255);
        EXPECT_GT(lit, 300 * 200 / 4);
        EXPECT_EQ(four, eight);
    }
}

// The largest difference of any channel between two pictures of one size, and where it is: apart
// for the pixels on a circle's rim, which the painter lays a little inside it (its circle is a
// polygon), and for the rest.
struct BbWorst {
    int diff = 0;
    QPoint at;
};
std::pair<BbWorst, BbWorst> bbWorstPixel(const QImage& a, const QImage& b, QPointF centre, double radius) {
    BbWorst rim, rest;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            const bool onRim = std::abs(std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) - radius) < 1;
            BbWorst& w = onRim ? rim : rest;
            if (d > w.diff) w = {d, QPoint(x, y)};
        }
    return {rim, rest};
}

// A background with something on it everywhere, so that adding and laying over both show.
QImage bbBackdrop(QImage::Format format, QSize size) {
    QImage img(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qPremultiply(qRgba((x * 7) % 200, (y * 5) % 180, (x + y) % 90, format == QImage::Format_RGB32 ? 255 : 40 + (x * 3) % 200)));
    return img;
}

TEST(BbRadialDisc, MatchesThePaintersRadialGradient) {
    const std::vector<std::pair<double, QRgb>> glow = {{0, _ca(0xFFD54F, 0.8)}, {0.35, _ca(0xFFD54F, 0.24)}, {1, _ca(0xFFD54F, 0)}};
    const std::vector<std::pair<double, QRgb>> core = {{0, 0xFFFFFDE7}, {1, 0xFFFFE07A}};
    const std::vector<std::pair<double, QRgb>> late = {{0.2, 0xC0FF8A65}, {0.6, 0x40FFFFFF}};
    struct Case {
        const char* name;
        QImage::Format format;
        QPainter::CompositionMode mode;
        QPointF centre;
        double radius;
        const std::vector<std::pair<double, QRgb>>* stops;
    };
    const Case cases[] = {
        // Wide enough to be shared among threads.
        {"a wide added glow", QImage::Format_RGB32, QPainter::CompositionMode_Plus, {160.3, 120.7}, 150, &glow},
        {"a small core laid over, its rim lit", QImage::Format_RGB32, QPainter::CompositionMode_SourceOver, {60.5, 70.25}, 17.6, &core},
        {"onto a transparent picture", QImage::Format_ARGB32_Premultiplied, QPainter::CompositionMode_SourceOver, {100, 90}, 60, &core},
        {"added, stops not at the ends", QImage::Format_ARGB32_Premultiplied, QPainter::CompositionMode_Plus, {120, 100}, 80, &late},
        {"mostly beyond the corner", QImage::Format_RGB32, QPainter::CompositionMode_SourceOver, {-30.4, 230.8}, 90, &core},
        {"under a pixel", QImage::Format_RGB32, QPainter::CompositionMode_Plus, {40.7, 40.2}, 0.6, &glow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = bbBackdrop(c.format, {320, 240});
        QImage ours = before, theirs = before;
        {
            QPainter p(&ours);
            p.setCompositionMode(c.mode);
            ASSERT_TRUE(_bbRadialDisc(p, c.centre, c.radius, c.stops->data(), int(c.stops->size())));
        }
        {
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(c.mode);
            p.setPen(Qt::NoPen);
            QRadialGradient g(c.centre, c.radius);
            for (const auto& [at, colour] : *c.stops) g.setColorAt(at, QColor::fromRgba(colour));
            p.setBrush(g);
            p.drawEllipse(c.centre, c.radius, c.radius);
        }
        ASSERT_NE(theirs, before);
        const auto [rim, rest] = bbWorstPixel(ours, theirs, c.centre, c.radius);
        EXPECT_LE(rest.diff, 3) << "at " << rest.at.x() << ", " << rest.at.y();
        // A rim half a pixel out would differ by half the contrast across it.
        EXPECT_LE(rim.diff, 40) << "at " << rim.at.x() << ", " << rim.at.y();
    }
}

// The replay's sky, filled without a painter, is the painter's gradient fill of the whole picture,
// the last stop's colour past the rim included.
TEST(BbRadialDisc, TheWholeFillMatchesThePaintersGradientFill) {
    const std::vector<std::pair<double, QRgb>> sky = {{0, 0xFF2A1E08}, {0.55, 0xFF05060F}, {1, 0xFF010104}};
    const std::vector<std::pair<double, QRgb>> bright = {{0, 0xFFFFF3C0}, {0.55, 0xFF8A3060}, {1, 0xFF2040A0}};
    struct Case {
        QImage::Format format;
        QSize size;
        const std::vector<std::pair<double, QRgb>>* stops;
    };
    for (const Case& c : {Case{QImage::Format_RGB32, {640, 400}, &sky}, Case{QImage::Format_RGB32, {300, 500}, &bright},
                          Case{QImage::Format_ARGB32_Premultiplied, {400, 260}, &bright}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        const QPointF centre(c.size.width() / 2.0, c.size.height() / 2.0);
        const double radius = 0.95 * std::min(c.size.width(), c.size.height());
        QImage ours(c.size, c.format), theirs(c.size, c.format);
        ours.fill(Qt::magenta);
        _bbRadialFill(ours, centre, radius, c.stops->data(), int(c.stops->size()));
        {
            QPainter p(&theirs);
            QRadialGradient g(centre, radius);
            for (const auto& [at, colour] : *c.stops) g.setColorAt(at, QColor::fromRgba(colour));
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(c.size)), g);
        }
        int worst = 0;
        QPoint at;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                        std::abs(qAlpha(a) - qAlpha(b))});
                if (d > worst) worst = d, at = QPoint(x, y);
            }
        EXPECT_LE(worst, 2) << "at " << at.x() << ", " << at.y();
    }
}

// A fill's pixels wholly inside the disc, four at a time where its colours are opaque, are the bytes
// of the walk a pixel at a time: discs about a centre inside and outside the picture, small and
// wider than it, on opaque and premultiplied pictures, and a see-through ramp, which the walk takes.
TEST(BbRadialDisc, TheWholeFillFourPixelsAtATimeIsTheBytesOfThePixelWalk) {
    struct Case {
        QPointF centre;
        double radius;
        QRgb inner;
    };
    const Case cases[] = {{{150.3, 90.7}, 170, 0xFF2A1E08}, {{40.2, 20.9}, 33.3, 0xFF0A0B1A},
                          {{-60, 230}, 260, 0xFFC08040}, {{150, 100}, 80, 0x80FFE0A0}};
    for (const Case& c : cases)
        for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            SCOPED_TRACE(testing::Message() << c.centre.x() << "," << c.centre.y() << " r " << c.radius << " format " << int(format));
            const std::pair<double, QRgb> stops[] = {{0, c.inner}, {0.55, 0xFF05060F}, {1, 0xFF010104}};
            auto filled = [&](bool four) {
                _bbFourWideForTests(four);
                QImage img(300, 200, format);
                _bbRadialFill(img, c.centre, c.radius, stops, 3);
                return img;
            };
            const QImage single = filled(false), four = filled(true);
            _bbFourWideForTests(true);
            // The disc shows: its colour at the pixel nearest its centre is not the ground's, which
            // the far corner keeps.
            const QPoint nearest(std::clamp(int(c.centre.x()), 0, 299), std::clamp(int(c.centre.y()), 0, 199));
            EXPECT_NE(four.pixel(nearest), four.pixel(299, 199));
            EXPECT_EQ(single, four);
        }
}

TEST(BbRadialDisc, LeavesToThePainterWhatIsNotAPlainImage) {
    const std::pair<double, QRgb> stops[] = {{0, 0xFFFFFFFF}, {1, 0xFF808080}};
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QImage black = img;
    auto refused = [&](auto&& set) {
        QPainter p(&img);
        set(p);
        return !_bbRadialDisc(p, QPointF(50, 50), 30, stops, 2);
    };
    EXPECT_TRUE(refused([](QPainter& p) { p.translate(10, 0); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setClipRect(0, 0, 50, 50); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setOpacity(0.5); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }));
    EXPECT_EQ(img, black);
    // A disc of no size, or a centre no camera gives, is done with and draws nothing.
    for (double r : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        QPainter p(&img);
        EXPECT_TRUE(_bbRadialDisc(p, QPointF(50, 50), r, stops, 2));
    }
    {
        QPainter p(&img);
        EXPECT_TRUE(_bbRadialDisc(p, QPointF(std::nan(""), 50), 10, stops, 2));
        EXPECT_TRUE(_bbRadialDisc(p, QPointF(1e12, -1e12), 10, stops, 2));
    }
    EXPECT_EQ(img, black);
}

// The thin line is drawn only where the painter would draw plainly into the image's pixels with a
// pen of at most a pixel; points no camera gives are passed over without a fault.
TEST(BbPolyline, LeavesToThePainterWhatIsNotAPlainImageOrAThinPen) {
    const QPointF line[] = {{10.5, 10.5}, {80.25, 40.75}, {30, 90}};
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QImage black = img;
    auto refused = [&](auto&& set, double width = 0.8) {
        QPainter p(&img);
        set(p);
        return !_bbPolyline(p, line, 3, width, 0xFFFFFFFF);
    };
    EXPECT_TRUE(refused([](QPainter& p) { p.translate(10, 0); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setClipRect(0, 0, 50, 50); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setOpacity(0.5); }));
    EXPECT_TRUE(refused([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }));
    EXPECT_TRUE(refused([](QPainter&) {}, 1.5));
    EXPECT_EQ(img, black);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const QPointF bad[] = {{nan, 10}, {50, inf}, {1e300, -1e300}, {-1e12, 5}, {20, 20}};
    {
        QPainter p(&img);
        EXPECT_TRUE(_bbPolyline(p, bad, 5, 0.8, 0xFFFFFFFF));
    }
    EXPECT_EQ(img, black);
    {
        QPainter p(&img);
        EXPECT_TRUE(_bbPolyline(p, line, 3, 0.8, 0xFFFFFFFF));
    }
    // Drawn: lit along the line and opaque still.
    EXPECT_GT(qRed(img.pixel(45, 25)) + qRed(img.pixel(45, 26)) + qRed(img.pixel(45, 24)), 150);
    EXPECT_EQ(qAlpha(img.pixel(45, 25)), 255);
    EXPECT_EQ(img.pixel(90, 10), black.pixel(90, 10));
}

} // namespace
} // namespace zelvora::test
