#include "ui/research/replay/replay_buffers.h"
#include "ui/research/replay/replay_projection.h"

#include <QImage>
#include <QPainter>
#include <cmath>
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

} // namespace
} // namespace zelvora::test
