#include "ui/research/replay/replay_buffers.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

TEST(BbColour, OpacityBecomesTheAlphaByte) {
    struct Row {
        QRgb rgb;
        double o;
        QRgb want;
    };
    const Row rows[] = {
        {0x00FF0000, 1, 0xFFFF0000}, {0x00FF0000, 0.5, 0x80FF0000}, {0x0000FF00, 0, 0x0000FF00},
        {0x000000FF, -3, 0x000000FF}, {0x000000FF, 7, 0xFF0000FF}, {0x00123456, std::nan(""), 0x00123456},
        // An alpha byte already in the colour gives way to the opacity.
        {0xFF123456, 0.2, 0x33123456},
    };
    for (const Row& r : rows) EXPECT_EQ(_ca(r.rgb, r.o), r.want) << std::hex << r.rgb << " " << r.o;
}

TEST(BbVBuf, ASegmentIsABandOfSixVertices) {
    _BbVBuf b(12);
    b.width = 100, b.height = 100;
    b.seg(0x11111111, 0x22222222, 10, 10, 20, 10, 1, 3);
    ASSERT_EQ(b.count, 6);
    // The normal of a segment along +x is +y.
    const float want[12] = {10, 11, 10, 9, 20, 13, 10, 9, 20, 7, 20, 13};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(b.positions[size_t(i)], want[i]) << i;
    const QRgb cols[6] = {0x11111111, 0x11111111, 0x22222222, 0x11111111, 0x22222222, 0x22222222};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.colours[size_t(i)], cols[i]) << i;
}

TEST(BbVBuf, SegmentsThatDoNotFitOrShowAreDropped) {
    struct Row {
        const char* why;
        double x1, y1, x2, y2;
        bool kept;
    };
    const Row rows[] = {
        {"inside", 10, 10, 50, 50, true},
        {"behind the camera", -100000, -100000, 50, 50, false},
        {"both left beyond the margin", -10, 5, -6, 50, false},
        {"one left within the margin", -4.9, 5, -6, 50, true},
        {"both right", 106, 5, 110, 50, false},
        {"both above", 5, -6, 50, -7, false},
        {"both below", 5, 106, 50, 200, false},
        {"across, one end left and one right", -500, 50, 600, 50, true},
        {"shorter than 0.05", 10, 10, 10.03, 10.03, false},
        {"not a number", std::nan(""), 10, 20, 20, false},
    };
    for (const Row& r : rows) {
        _BbVBuf b(60);
        b.width = 100, b.height = 100;
        b.seg(0xFF000000, 0xFF000000, r.x1, r.y1, r.x2, r.y2, 1, 3);
        EXPECT_EQ(b.count, r.kept ? 6 : 0) << r.why;
    }
    // Fewer than six slots left: dropped; a reset makes room again without clearing.
    _BbVBuf b(17);
    for (int i = 0; i < 4; ++i) b.seg(0xFF000000, 0xFF000000, 0, 0, 10, 10, 1, 1);
    EXPECT_EQ(b.count, 12);
    const float first = b.positions[0];
    b.reset();
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.positions[0], first);
    EXPECT_EQ(b.capacity(), 17);
}

TEST(BbABuf, SpritesAreKeptWithTheirCellAndScale) {
    _BbABuf b(4);
    b.width = 200, b.height = 100;
    b.add(17, 0x80FFFFFF, 50, 40, 63);
    ASSERT_EQ(b.count, 1);
    EXPECT_FLOAT_EQ(b.transforms[0], 1);
    EXPECT_FLOAT_EQ(b.transforms[1], 0);
    EXPECT_FLOAT_EQ(b.transforms[2], 50 - 64);
    EXPECT_FLOAT_EQ(b.transforms[3], 40 - 64);
    const float cell[4] = {128, 128, 256, 256};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(b.rects[size_t(i)], cell[i]);
    EXPECT_EQ(b.colours[0], 0x80FFFFFFu);
    // Turned a quarter: the cell's centre still lands on the point.
    b.add(0, 0xFFFFFFFF, 50, 40, 126, M_PI / 2);
    const float* t = b.transforms.data() + 4;
    EXPECT_NEAR(t[0], 0, 1e-6);
    EXPECT_NEAR(t[1], 2, 1e-6);
    EXPECT_NEAR(t[2] + 64 * t[0] - 64 * t[1], 50, 1e-4);
    EXPECT_NEAR(t[3] + 64 * t[1] + 64 * t[0], 40, 1e-4);
}

TEST(BbABuf, SpritesThatDoNotFitOrShowAreDropped) {
    struct Row {
        const char* why;
        QRgb c;
        double x, y, size;
        bool kept;
    };
    const Row rows[] = {
        {"inside", 0xFFFFFFFF, 10, 10, 4, true},
        {"smaller than 0.2", 0xFFFFFFFF, 10, 10, 0.19, false},
        {"transparent", 0x00FFFFFF, 10, 10, 4, false},
        {"left, beyond 1.5 sizes", 0xFFFFFFFF, -6.1, 10, 4, false},
        {"left, within 1.5 sizes", 0xFFFFFFFF, -5.9, 10, 4, true},
        {"right", 0xFFFFFFFF, 106.1, 10, 4, false},
        {"below", 0xFFFFFFFF, 10, 106.1, 4, false},
        {"above", 0xFFFFFFFF, 10, -6.1, 4, false},
        {"size not a number", 0xFFFFFFFF, 10, 10, std::nan(""), false},
    };
    for (const Row& r : rows) {
        _BbABuf b(2);
        b.width = 100, b.height = 100;
        b.add(0, r.c, r.x, r.y, r.size);
        EXPECT_EQ(b.count, r.kept ? 1 : 0) << r.why;
    }
    _BbABuf full(2);
    for (int i = 0; i < 3; ++i) full.add(0, 0xFFFFFFFF, 10, 10, 4);
    EXPECT_EQ(full.count, 2);
}

TEST(BbAtlas, CellZeroIsTheSoftGlow) {
    const QImage& a = _bbSprites();
    ASSERT_EQ(a.size(), QSize(2048, 640));
    EXPECT_EQ(&a, &_bbSprites());
    const QColor centre = a.pixelColor(64, 64);
    EXPECT_GE(centre.alpha(), 250);
    EXPECT_EQ(centre.red(), 255);
    // Alpha falls along the gradient's stops: 0x2E at 0.48 of the radius, nothing at the rim.
    EXPECT_NEAR(a.pixelColor(64 + int(std::lround(0.48 * 62)), 64).alpha(), 0x2E, 8);
    EXPECT_LE(a.pixelColor(64 + 62, 64).alpha(), 2);
    EXPECT_EQ(a.pixelColor(1, 1).alpha(), 0);
}

// Draws the buffers on white and reads them back.
QImage bbFrame(const _BbVBuf* v, const _BbABuf* s, QPainter::CompositionMode mode, QColor ground = Qt::white) {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(ground);
    QPainter p(&img);
    p.setCompositionMode(mode);
    if (v) v->draw(p);
    if (s) s->draw(p, _bbSprites());
    p.end();
    return img;
}

TEST(BbDraw, ABandRunsFromItsFirstColourToItsSecond) {
    _BbVBuf v(6);
    v.width = v.height = 100;
    v.seg(_ca(0xFF0000, 0), _ca(0xFF0000, 1), 10, 50, 90, 50, 8, 8);
    const QImage img = bbFrame(&v, nullptr, QPainter::CompositionMode_SourceOver);
    const QColor start = img.pixelColor(12, 50), mid = img.pixelColor(50, 50), end = img.pixelColor(88, 50);
    EXPECT_GT(start.green(), 220);
    EXPECT_LT(end.green(), 30);
    EXPECT_GT(end.red(), 230);
    EXPECT_NEAR(mid.green(), 127, 20);
    // Outside the band nothing is drawn.
    EXPECT_EQ(img.pixelColor(50, 62), QColor(Qt::white));
}

TEST(BbDraw, SpritesAreTintedAndFadedByTheirColourAndAddUpInPlus) {
    _BbABuf s(4);
    s.width = s.height = 100;
    s.add(0, _ca(0x0000FF, 1), 30, 50, 20);
    s.add(0, _ca(0x00FF00, 0.5), 70, 50, 20);
    const QImage over = bbFrame(nullptr, &s, QPainter::CompositionMode_SourceOver);
    const QColor blue = over.pixelColor(30, 50), green = over.pixelColor(70, 50);
    EXPECT_LT(blue.red(), 20);
    EXPECT_GT(blue.blue(), 240);
    EXPECT_NEAR(green.red(), 128, 12);
    EXPECT_GT(green.green(), 240);
    EXPECT_EQ(over.pixelColor(50, 50), QColor(Qt::white));
    // Additive on black: the glow is its colour at its strength.
    const QImage plus = bbFrame(nullptr, &s, QPainter::CompositionMode_Plus, Qt::black);
    EXPECT_GT(plus.pixelColor(30, 50).blue(), 240);
    EXPECT_NEAR(plus.pixelColor(70, 50).green(), 128, 12);
    EXPECT_EQ(plus.pixelColor(70, 50).red(), 0);
}

// Qt's own drawing of one sprite: its atlas cell tinted, scaled and turned about its centre by the
// painter, the picture the sprites had before they were drawn by hand.
void bbQtSprite(QImage& img, int cell, QRgb colour, double x, double y, double size, double rotation, bool smooth) {
    const QRect src(128 * (cell % 16), 128 * (cell / 16), 128, 128);
    QImage tinted = _bbSprites().copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tp(&tinted);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), QColor::fromRgb(colour & 0xFFFFFFu));
    }
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const double sc = size / 63;
    const QPainter::PixmapFragment f =
        QPainter::PixmapFragment::create(QPointF(x, y), QRectF(0, 0, 128, 128), sc, sc, rotation * 180 / M_PI, qAlpha(colour) / 255.0);
    p.drawPixmapFragments(&f, 1, QPixmap::fromImage(tinted));
}

struct BbDiff {
    int worst = 0;
    double mean = 0;
    double sumA = 0, sumB = 0;
};
BbDiff bbDiff(const QImage& a, const QImage& b) {
    BbDiff d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int sh : {0, 8, 16}) {
                const int u = int(p >> sh & 0xFF), v = int(q >> sh & 0xFF);
                d.worst = std::max(d.worst, std::abs(u - v));
                d.mean += std::abs(u - v);
                d.sumA += u, d.sumB += v;
            }
        }
    d.mean /= 3.0 * a.width() * a.height();
    return d;
}

// Sprites drawn by hand give Qt's picture of them: small and large glows (the large ones at half
// resolution when added), turned glints and letters, smooth or at the nearest pixel.
TEST(BbDraw, SpritesDrawnByHandLookAsThePainterDrewThem) {
    struct Row {
        int cell;
        double size, rotation;
        bool smooth;
        int worst;
    };
    const Row rows[] = {
        {0, 4, 0, true, 6},      // a small dot's core, at full resolution
        {0, 12, 0, true, 6},     // a settled dot's core, still at full resolution
        {0, 30, 0.7, true, 6},   // a wide halo, at half resolution
        {0, 30, 0, false, 12},   // the same by nearest pixel, against the painter's nearest pixel
        {1, 20, 0.9, true, 6},   // a turned glint
        {2 + 5, 28, -2.2, true, 8}, {20 + 30, 22, 0, true, 6}, {20 + 30, 22, 0.4, false, 6},
    };
    for (const Row& r : rows) {
        QImage want(160, 120, QImage::Format_ARGB32_Premultiplied), got = want;
        want.fill(Qt::black), got.fill(Qt::black);
        const QRgb colour = _ca(0xFFC080, 0.8);
        bbQtSprite(want, r.cell, colour, 80.3, 60.6, r.size, r.rotation, r.smooth);
        _BbABuf s(1);
        s.width = 160, s.height = 120;
        s.add(r.cell, colour, 80.3, 60.6, r.size, r.rotation);
        {
            QPainter p(&got);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform, r.smooth);
            s.draw(p, _bbSprites());
        }
        const BbDiff d = bbDiff(got, want);
        EXPECT_LE(d.worst, r.worst) << r.cell << " " << r.size;
        EXPECT_LT(d.mean, 0.5) << r.cell << " " << r.size;
        // As much light in all.
        EXPECT_NEAR(d.sumA, d.sumB, 0.03 * d.sumB) << r.cell << " " << r.size;
        EXPECT_GT(d.sumB, 1000) << r.cell;
    }
}

// A soft band, added, is drawn at half resolution and laid on smoothly: as much light, in the same
// place, as the band at full resolution. Laid over, it is drawn at full resolution, pixel for pixel.
TEST(BbDraw, SoftBandsAreAddedAtHalfResolutionAndLaidOverAtFull) {
    for (const auto mode : {QPainter::CompositionMode_Plus, QPainter::CompositionMode_SourceOver}) {
        QImage sharp(200, 120, QImage::Format_ARGB32_Premultiplied), soft = sharp;
        for (const bool isSoft : {false, true}) {
            QImage& img = isSoft ? soft : sharp;
            img.fill(Qt::black);
            _BbVBuf v(12, isSoft);
            v.width = 200, v.height = 120;
            v.seg(_ca(0x60A0FF, 0.3), _ca(0xFFA060, 0.5), 10.5, 20.2, 190.1, 100.7, 1.8, 2.4);
            v.seg(_ca(0x60A0FF, 0.4), _ca(0x60A0FF, 0.4), 100.2, 5.5, 104.8, 115.3, 1.4, 1.4);
            QPainter p(&img);
            p.setCompositionMode(mode);
            v.draw(p);
        }
        const BbDiff d = bbDiff(soft, sharp);
        if (mode == QPainter::CompositionMode_SourceOver) {
            EXPECT_EQ(soft, sharp);
            continue;
        }
        EXPECT_NEAR(d.sumA, d.sumB, 0.06 * d.sumB);
        // Softer at its edges than the sharp band, never far from it.
        EXPECT_LE(d.worst, 64);
        EXPECT_LT(d.mean, 1.5) << d.mean;
        // On the line's middle and well away from it.
        EXPECT_GT(qBlue(soft.pixel(55, 40)), 40);
        EXPECT_EQ(soft.pixel(55, 80), 0xFF000000u);
    }
}

// Past 800 bands the layer is drawn in stripes of rows shared by several threads, and a second
// draw follows straight on: the picture is the one the same bands and sprites give drawn a few at
// a time, and sprites met again in a later draw keep their colour and place.
TEST(BbDraw, ManyBandsDrawnInStripesGiveThePictureOfFewAtATime) {
    QImage together(300, 300, QImage::Format_ARGB32_Premultiplied), apart = together;
    together.fill(Qt::black);
    apart.fill(Qt::black);
    _BbVBuf all(6 * 1200);
    all.width = all.height = 300;
    std::vector<std::array<double, 4>> lines;
    for (int i = 0; i < 1200; ++i)
        lines.push_back({double(i * 37 % 300), double(i * 53 % 300), double(i * 91 % 300), double(i * 17 % 300)});
    for (const auto& l : lines) all.seg(_ca(0x3050A0, 0.05), _ca(0xA05030, 0.08), l[0], l[1], l[2], l[3], 0.6, 1.4);
    // Small glows and turned letters with the bands, in the same call.
    _BbABuf dots(600);
    dots.width = dots.height = 300;
    for (int i = 0; i < 600; ++i)
        dots.add(i % 3 ? 0 : 20 + i % 52, _ca(0x40C0FF, 0.3), i * 71 % 300, i * 29 % 300, 3 + i % 5, i % 3 ? 0 : 0.1 * i);
    for (int round = 0; round < 3; ++round) {
        QPainter p(&together);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        _bbFlush(p, &all, nullptr, &dots, &_bbSprites());
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t from = 0; from < lines.size(); from += 400) {
            _BbVBuf few(6 * 400);
            few.width = few.height = 300;
            for (size_t i = from; i < from + 400; ++i)
                few.seg(_ca(0x3050A0, 0.05), _ca(0xA05030, 0.08), lines[i][0], lines[i][1], lines[i][2], lines[i][3], 0.6, 1.4);
            QPainter p(&apart);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            few.draw(p);
        }
        for (int from = 0; from < 600; from += 150) {
            _BbABuf few(150);
            few.width = few.height = 300;
            for (int i = from; i < from + 150; ++i)
                few.add(i % 3 ? 0 : 20 + i % 52, _ca(0x40C0FF, 0.3), i * 71 % 300, i * 29 % 300, 3 + i % 5, i % 3 ? 0 : 0.1 * i);
            QPainter p(&apart);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            few.draw(p, _bbSprites());
        }
    }
    EXPECT_EQ(together, apart);
    EXPECT_NE(together.pixel(150, 150) | together.pixel(100, 200) | together.pixel(37, 53), 0xFF000000u);

    _BbABuf s(8);
    s.width = s.height = 100;
    s.add(0, _ca(0x0000FF, 1), 30, 50, 20);
    s.add(0, _ca(0x00FF00, 1), 70, 50, 20);
    const QImage first = bbFrame(nullptr, &s, QPainter::CompositionMode_SourceOver);
    s.reset();
    s.add(0, _ca(0x00FF00, 1), 30, 50, 20);
    s.add(0, _ca(0x0000FF, 1), 70, 50, 20);
    const QImage swapped = bbFrame(nullptr, &s, QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(swapped.pixelColor(30, 50), first.pixelColor(70, 50));
    EXPECT_EQ(swapped.pixelColor(70, 50), first.pixelColor(30, 50));
}

// Added onto a plain image the items go straight into its pixels; with a clip they go through a
// layer composited once. Both give one picture: on a ground where sums saturate, with soft bands
// and wide glows at half resolution, on an image wider and taller than the buffers' own size.
TEST(BbDraw, ItemsAddedStraightIntoAnImageGiveThePictureOfTheLayer) {
    const QSize view(200, 150);
    _BbVBuf soft(6 * 300, true), thin(6 * 300);
    _BbABuf sprites(400);
    for (_BbVBuf* v : {&soft, &thin}) v->width = view.width(), v->height = view.height();
    sprites.width = view.width(), sprites.height = view.height();
    for (int i = 0; i < 300; ++i) {
        const double x1 = i * 37 % 230 - 10, y1 = i * 53 % 170 - 10, x2 = i * 91 % 230, y2 = i * 17 % 170;
        soft.seg(_ca(0x3050A0, 0.3), _ca(0xA05030, 0.5), x1, y1, x2, y2, 2.5, 3.5);
        thin.seg(_ca(0xFFE0C0, 0.6), _ca(0x80C0FF, 0.9), x1, y1, x2, y2, 0.4, 0.7);
    }
    for (int i = 0; i < 400; ++i)
        sprites.add(i % 4 == 0 ? 20 + i % 52 : i % 4 == 1 ? 1 : 0, _ca(0x40C0FF + i * 101, 0.7), i * 71 % 220, i * 29 % 160,
                    i % 5 == 0 ? 60 : 4 + i % 9, i % 4 ? 0.2 * i : 0);
    // A glow and a band across the buffers' right and lower edges.
    sprites.add(0, _ca(0xFFFFFF, 1), view.width() - 3, view.height() - 3, 40);
    thin.seg(_ca(0xFFFFFF, 1), _ca(0xFFFFFF, 1), 150, 20, 260, 30, 3, 3);
    for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        QImage straight(260, 190, format);
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) straight.setPixel(x, y, qRgb(x % 256, 128, y % 256));
        QImage layered = straight.copy();
        for (QImage* img : {&straight, &layered}) {
            QPainter p(img);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            if (img == &layered) p.setClipRect(img->rect());
            _bbFlush(p, &soft, &thin, &sprites, &_bbSprites());
        }
        EXPECT_EQ(straight, layered) << format;
        EXPECT_EQ(straight.pixel(230, 25), qRgb(230, 128, 25)) << "past the buffers' width";
        EXPECT_NE(straight.pixel(180, 25), qRgb(180, 128, 25));
    }
}

// Soft bands and wide glows go to the half layer in stripes, and each full stripe scales on the
// half rows it reads as soon as the half stripes holding them are drawn: the picture is the one
// the whole call drawn in one stripe gives, byte for byte, straight into a plain image and through
// a layer, with the wide and the narrow walks, where stripes are a few rows high and each full
// stripe reads from the half stripes on both sides of its own.
TEST(BbDraw, StripesDrawnOnceTheHalfStripesTheyReadAreDoneGiveThePictureOfOneStripe) {
    if (QThread::idealThreadCount() < 2) GTEST_SKIP() << "one processor: every call draws in one stripe";
    const QSize view(300, 200);
    _BbVBuf soft(6 * 500, true), thin(6 * 500);
    _BbABuf sprites(500);
    for (_BbVBuf* v : {&soft, &thin}) v->width = view.width(), v->height = view.height();
    sprites.width = view.width(), sprites.height = view.height();
    for (int i = 0; i < 500; ++i) {
        const double x1 = i * 37 % 320 - 10, y1 = i * 53 % 220 - 10, x2 = i * 91 % 320 - 10, y2 = i * 17 % 220 - 10;
        soft.seg(_ca(0x3050A0, 0.2), _ca(0xA05030, 0.35), x1, y1, x2, y2, 2.5, 4.5);
        thin.seg(_ca(0xFFE0C0, 0.5), _ca(0x80C0FF, 0.8), x1, y2, x2, y1, 0.4, 0.9);
        // Wide glows (half resolution), small ones and turned letters.
        sprites.add(i % 3 == 0 ? 20 + i % 52 : 0, _ca(0x40C0FF + i * 101, 0.6), i * 71 % 300, i * 29 % 200,
                    i % 4 == 0 ? 40 + i % 30 : 4 + i % 9, i % 3 == 0 ? 0.1 * i : 0);
    }
    const bool eights[] = {false, true};
    for (const bool eight : eights) {
        if (eight && !_bbEightWideHere()) continue;
        _bbEightWideForTests(eight);
        for (const bool clipped : {false, true}) {
            QImage ground(view, QImage::Format_RGB32);
            for (int y = 0; y < ground.height(); ++y)
                for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(x % 200, 90, y % 256));
            QImage striped = ground.copy(), one = ground.copy();
            for (QImage* img : {&striped, &one}) {
                _bbOneStripeForTests(img == &one);
                QPainter p(img);
                p.setCompositionMode(QPainter::CompositionMode_Plus);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                if (clipped) p.setClipRect(img->rect());
                _bbFlush(p, &soft, &thin, &sprites, &_bbSprites());
            }
            _bbOneStripeForTests(false);
            EXPECT_EQ(striped, one) << "eight " << eight << " clipped " << clipped;
            EXPECT_NE(striped, ground);
        }
    }
    _bbEightWideForTests(true);
}

} // namespace
} // namespace zelvora::test
