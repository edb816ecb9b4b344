#include "replay_fixture.h"
#include "ui/research/replay/replay_painter.h"

#include "support/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A board of plain, scripture and Dannor events on both sides of 1817.
RsEventList rpBoard() {
    RsEventList out;
    const QString en[4] = {QStringLiteral("Kitáb-i-Íqán"), QStringLiteral("Hidden Words"), QStringLiteral("Gleanings"),
                           QStringLiteral("A journey")};
    for (int i = 0; i < 60; ++i) {
        const QString track = i % 5 == 0 ? kRpWrit : i % 7 == 0 ? kRpDannor : i % 2 ? kRpLife : QStringLiteral("세계 정치");
        out.append(rpEv(QStringLiteral("pre%1").arg(i), track, 1500 + i * 5, en[i % 4]));
    }
    for (int i = 0; i < 80; ++i) {
        const QString track = i % 4 == 0 ? kRpWrit : i % 3 == 0 ? kRpDannor : i % 2 ? kRpLife : QStringLiteral("세계 정치");
        out.append(rpEv(QStringLiteral("post%1").arg(i), track, 1818 + i * 2, en[i % 4]));
    }
    return out;
}

class BbPaint : public ReplayTest {
  protected:
    std::unique_ptr<_RsOrbitViewState> s;
    void SetUp() override {
        ReplayTest::SetUp();
        s = state(rpBoard());
        geo(_OrbMode::flat);
    }
    void TearDown() override {
        s.reset();
        ReplayTest::TearDown();
    }
    void geo(_OrbMode mode) {
        _OrbitAnimUi ui{*s};
        ui._bbEnsure();
        ui._bbEnsureGeo(mode);
    }
    _RsBigBangPainter painter(double t, bool flat = true, double zoom = 1, double clock = 3.25) {
        return _RsBigBangPainter(s->anim, 1817, flat, _bbSprites(), QPointF(), 0.55, t, 0.3, clock, 0.6, zoom, QPointF(),
                                 _rf);
    }
    QImage frame(double t, bool flat = true, QSize size = {640, 400}, double zoom = 1) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::magenta);
        QPainter p(&img);
        auto bp = painter(t, flat, zoom);
        bp.paint(p, QSizeF(size));
        p.end();
        return img;
    }
    _BbBuf& buf() { return *s->anim.bbBuf; }
    // Sprites of the last frame in the given atlas cell.
    int spritesIn(int cell) {
        int n = 0;
        for (int i = 0; i < buf().sprites.count; ++i) {
            const float* r = buf().sprites.rects.data() + size_t(i) * 4;
            n += int(r[0]) / 128 + 16 * (int(r[1]) / 128) == cell;
        }
        return n;
    }
    static double brightness(const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4) {
                const QRgb c = img.pixel(x, y);
                sum += qRed(c) + qGreen(c) + qBlue(c);
            }
        return sum;
    }
};

TEST_F(BbPaint, TheDarkMomentIsAllBlackAndAllowsNoHover) {
    buf().drawn = 7;
    const QImage img = frame(0.52);
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixel(x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(buf().drawn, 0);
    EXPECT_EQ(buf().sprites.count, 0);
}

TEST_F(BbPaint, GatheringDrawsTheAppearedDotsAndNoHoverOnceTheDrawInPassesEightyFivePercent) {
    struct Row {
        double t;
        bool hover;
    };
    for (const Row& r : {Row{0.0, true}, Row{0.2, true}, Row{0.46, true}, Row{0.487, false}, Row{0.49, false}}) {
        frame(r.t);
        const double g = std::clamp(r.t / 0.4, 0.0, 1.0);
        int due = 0;
        for (const _BbDot& d : s->anim.bbPre) due += d.appear <= g;
        EXPECT_FALSE(buf().side) << r.t;
        EXPECT_EQ(buf().drawn, r.hover ? due : 0) << r.t;
    }
    // At the very start only the first dot is due; it comes in from outside the rings.
    frame(0);
    ASSERT_EQ(buf().drawn, 1);
    const double dx = buf().x[0] - 320, dy = buf().y[0] - 200;
    EXPECT_GT(std::hypot(dx, dy), 1.1 * 200 * 0.92);
}

TEST_F(BbPaint, PouringStartsAtTheCentreAndGlyphsMorphOnTime) {
    frame(0.64);
    EXPECT_TRUE(buf().side);
    // Pour progress 0: only the dot with appear key 0, at the centre.
    EXPECT_EQ(buf().drawn, 1);
    EXPECT_NEAR(buf().x[0], 320, 1e-6);
    EXPECT_NEAR(buf().y[0], 200, 1e-6);
    auto bp = painter(0.7);
    const _BbDot& plain = s->anim.bbPost[1];
    ASSERT_EQ(plain.arabic, -1);
    _BbDot glyph = plain;
    glyph.arabic = 4;
    struct Row {
        double age, plainRho, glyphRho;
    };
    const auto e3 = [](double x) { return 1 - std::pow(1 - x, 3); };
    for (const Row& r : {Row{0.4, e3(0.4), e3(0.5)}, Row{0.8, e3(0.8), 1}, Row{1, 1, 1}, Row{1.5, 1, 1}}) {
        bp._post(plain, 0.7, r.age);
        EXPECT_NEAR(bp._rho, 0.7 * r.plainRho, 1e-12) << r.age;
        EXPECT_NEAR(bp._alpha, -(1 - r.plainRho) * 0.8, 1e-12) << r.age;
        bp._post(glyph, 0.7, r.age);
        EXPECT_NEAR(bp._rho, 0.7 * r.glyphRho, 1e-12) << r.age;
    }
    // A Dannor dot shows its Arabic letter first and the Latin letter alone from age 0.72 on.
    size_t latinAt = 0;
    while (latinAt < s->anim.bbPost.size() && s->anim.bbPost[latinAt].latin < 0) ++latinAt;
    ASSERT_LT(latinAt, s->anim.bbPost.size());
    const _BbDot& d = s->anim.bbPost[latinAt];
    const int arabicCell = 2 + d.arabic, latinCell = 20 + d.latin;
    auto atAge = [&](double age) {
        const double t = 0.64 + 0.31 * (d.appear + 0.22 * age);
        frame(t, true, {1600, 1000});
    };
    atAge(0.1);
    EXPECT_GE(spritesIn(arabicCell), 1);
    atAge(0.75);
    EXPECT_GE(spritesIn(latinCell), 1);
    // Other dots may share the Arabic letter; none of them is at this dot's place.
    bool arabicHere = false;
    for (int i = 0; i < buf().sprites.count; ++i) {
        const float* r = buf().sprites.rects.data() + size_t(i) * 4;
        const float* tf = buf().sprites.transforms.data() + size_t(i) * 4;
        if (int(r[0]) / 128 + 16 * (int(r[1]) / 128) != arabicCell) continue;
        const double x = tf[2] + 64 * tf[0] - 64 * tf[1], y = tf[3] + 64 * tf[1] + 64 * tf[0];
        arabicHere |= std::hypot(x - buf().x[latinAt], y - buf().y[latinAt]) < 1;
    }
    EXPECT_FALSE(arabicHere);
}

TEST_F(BbPaint, TheLightComesWithoutDotsAndTheFirstShockRingAfter) {
    const QImage at60 = frame(0.6);
    EXPECT_EQ(buf().drawn, 0);
    EXPECT_GT(qRed(at60.pixel(320, 200)), 200);
    // Far from the centre the sky is black again until its return.
    EXPECT_LT(qRed(at60.pixel(20, 20)) + qGreen(at60.pixel(20, 20)), 30);
    const QImage at62 = frame(0.62);
    // The ring at 1.5 × S × ((1 − κ³) × 4.5 + 1.1) from the centre adds light there.
    const double S = 0.06 * 200 * 0.92, k = (0.62 - (0.55 + 0.09 * 0.74)) / 0.05, kk = 1 - k;
    const int r = int(std::lround(1.5 * S * ((1 - kk * kk * kk) * 4.5 + 1.1)));
    EXPECT_GT(qRed(at62.pixel(320 + r, 200)), qRed(at60.pixel(320 + r, 200)) + 20);
}

TEST_F(BbPaint, FramesAreTheSameEveryTime) {
    for (const double t : {0.2, 0.45, 0.7, 0.97}) {
        const QImage a = frame(t, false);
        const QImage b = frame(t, false);
        EXPECT_EQ(a, b) << t;
        EXPECT_GT(brightness(a), 0) << t;
    }
}

// While the sky's colours move from frame to frame it is filled straight into the view's opaque
// frame; once they stand it is painted into a kept picture and then copied from it. The three give
// one frame, every pixel of it painted.
TEST_F(BbPaint, TheSkyFilledIntoTheFrameIsTheSkyCopiedFromItsKeptPicture) {
    auto opaque = [&](double t) {
        QImage img(640, 400, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        painter(t, false).paint(p, QSizeF(img.size()));
        return img;
    };
    geo(_OrbMode::universe);
    // The sky dims as the dots are drawn in and comes back after the light.
    for (const auto& [from, to] : {std::pair{0.42, 0.45}, std::pair{0.80, 0.83}, std::pair{0.84, 0.86}}) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        const QImage before = opaque(from);
        const QImage filled = opaque(to);
        const QImage painted = opaque(to);
        const QImage copied = opaque(to);
        EXPECT_EQ(filled, painted);
        EXPECT_EQ(painted, copied);
        EXPECT_NE(before, filled);
        int magenta = 0;
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x) magenta += filled.pixel(x, y) == 0xFFFF00FFu;
        EXPECT_EQ(magenta, 0);
    }
}

// Shallow bands are added a row at a time in fixed point: over whole frames of both views, into the
// view's opaque frame, every channel of every pixel stays within one level of the walk along the band
// (a few hundred pixels of the eighteen frames differ at all).
TEST_F(BbPaint, RowWalkedBandsDrawTheFramesTheWalkAlongTheBandDraws) {
    auto opaque = [&](double t, bool flat) {
        QImage img(960, 600, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        painter(t, flat).paint(p, QSizeF(img.size()));
        return img;
    };
    for (const bool flat : {true, false}) {
        geo(flat ? _OrbMode::flat : _OrbMode::universe);
        for (const double t : {0.1, 0.2, 0.3, 0.45, 0.52, 0.6, 0.7, 0.8, 0.97}) {
            SCOPED_TRACE(testing::Message() << (flat ? "flat" : "universe") << " t " << t);
            _bbBandRowsForTests(false);
            const QImage along = opaque(t, flat);
            _bbBandRowsForTests(true);
            const QImage rows = opaque(t, flat);
            int worst = 0;
            QPoint at;
            for (int y = 0; y < rows.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(along.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
                for (int x = 0; x < rows.width(); ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x]))});
                    if (d > worst) worst = d, at = QPoint(x, y);
                }
            }
            EXPECT_LE(worst, 1) << "at " << at.x() << "," << at.y();
            EXPECT_EQ(brightness(rows) > 0, brightness(along) > 0);
        }
    }
    _bbBandRowsForTests(true);
}

// Bands and glows added and the soft half-resolution layer laid on four pixels at a time: over whole
// frames of both views, into the view's opaque frame, every channel of every pixel stays within a
// level of the walk a pixel at a time.
TEST_F(BbPaint, FourWideDrawingDrawsTheFramesThePixelWalkDraws) {
    auto opaque = [&](double t, bool flat) {
        QImage img(960, 600, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        painter(t, flat).paint(p, QSizeF(img.size()));
        return img;
    };
    for (const bool flat : {true, false}) {
        geo(flat ? _OrbMode::flat : _OrbMode::universe);
        for (const double t : {0.1, 0.2, 0.3, 0.45, 0.52, 0.6, 0.7, 0.8, 0.97}) {
            SCOPED_TRACE(testing::Message() << (flat ? "flat" : "universe") << " t " << t);
            _bbFourWideForTests(false);
            const QImage single = opaque(t, flat);
            _bbFourWideForTests(true);
            const QImage four = opaque(t, flat);
            int worst = 0, differ = 0;
            QPoint at;
            for (int y = 0; y < four.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(single.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(four.constScanLine(y));
                for (int x = 0; x < four.width(); ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x]))});
                    differ += d > 0;
                    if (d > worst) worst = d, at = QPoint(x, y);
                }
            }
            EXPECT_LE(worst, 1) << "at " << at.x() << "," << at.y() << ", " << differ << " pixels differ";
            EXPECT_EQ(brightness(four) > 0, brightness(single) > 0);
        }
    }
    _bbFourWideForTests(true);
}

// Where the processor has AVX2, shallow bands' rows, glows and letters are added and the soft layer
// laid on eight pixels at a time:
// over whole frames of both views, into the view's opaque frame, the same bytes as four at a time.
TEST_F(BbPaint, EightWideDrawingDrawsTheBytesOfTheFourWideWalk) {
    if (!_bbEightWideHere()) GTEST_SKIP() << "no AVX2 on this processor";
    auto opaque = [&](double t, bool flat) {
        QImage img(960, 600, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        painter(t, flat).paint(p, QSizeF(img.size()));
        return img;
    };
    for (const bool flat : {true, false}) {
        geo(flat ? _OrbMode::flat : _OrbMode::universe);
        for (const double t : {0.1, 0.2, 0.3, 0.45, 0.52, 0.6, 0.7, 0.8, 0.97}) {
            SCOPED_TRACE(testing::Message() << (flat ? "flat" : "universe") << " t " << t);
            _bbEightWideForTests(false);
            const QImage four = opaque(t, flat);
            _bbEightWideForTests(true);
            const QImage eight = opaque(t, flat);
            int differ = 0;
            QPoint at;
            for (int y = 0; y < eight.height(); ++y)
                for (int x = 0; x < eight.width(); ++x)
                    if (eight.pixel(x, y) != four.pixel(x, y) && differ++ == 0) at = QPoint(x, y);
            EXPECT_EQ(differ, 0) << "first at " << at.x() << "," << at.y();
            EXPECT_EQ(brightness(eight) > 0, brightness(four) > 0);
        }
    }
    _bbEightWideForTests(true);
}

// The 3D view's rings drawn straight into the opaque frame: every channel of every pixel within two
// levels of the painter's stroke, at the moments the sky shows them and from two turns of the view.
TEST_F(BbPaint, RingsDrawnIntoTheFrameMatchThePaintersStroke) {
    geo(_OrbMode::universe);
    auto opaque = [&](double t, double rotation, double pitch) {
        QImage img(960, 600, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        _RsBigBangPainter(s->anim, 1817, false, _bbSprites(), QPointF(), pitch, t, rotation, 3.25, 0.6, 1, QPointF(), _rf)
            .paint(p, QSizeF(img.size()));
        return img;
    };
    for (const double t : {0.05, 0.3, 0.9, 0.97})
        for (const auto& [rotation, pitch] : {std::pair{0.3, 0.55}, std::pair{2.1, 1.2}}) {
            SCOPED_TRACE(testing::Message() << "t " << t << " rotation " << rotation);
            _bbRingsByPainterForTests(true);
            const QImage stroked = opaque(t, rotation, pitch);
            _bbRingsByPainterForTests(false);
            const QImage drawn = opaque(t, rotation, pitch);
            int worst = 0, differ = 0;
            QPoint at;
            for (int y = 0; y < drawn.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(stroked.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
                for (int x = 0; x < drawn.width(); ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                    differ += d > 0;
                    if (d > worst) worst = d, at = QPoint(x, y);
                }
            }
            EXPECT_LE(worst, 2) << "at " << at.x() << "," << at.y() << ", " << differ << " pixels differ";
            // Both frames show the rings: were neither to draw them, the two would not differ at all.
            EXPECT_GT(differ, 0);
        }
    _bbRingsByPainterForTests(false);
}

TEST_F(BbPaint, ZoomedInFarNothingBehindTheCameraReachesTheBuffers) {
    geo(_OrbMode::universe);
    // At zoom 30 the camera stands inside the outer rings: some dots are behind it.
    auto bp = _RsBigBangPainter(s->anim, 1817, false, _bbSprites(), QPointF(), 0.05, 0.8, 0, 1, 0, 30, QPointF(), _rf);
    QImage img(640, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    bp.paint(p, QSizeF(640, 400));
    p.end();
    const _BbBuf& b = buf();
    int behind = 0;
    for (int i = 0; i < b.drawn; ++i) behind += b.x[size_t(i)] < -50000;
    EXPECT_GT(behind, 0);
    EXPECT_LT(behind, b.drawn);
    for (const _BbVBuf* v : {&b.strokesA, &b.strokesB})
        for (int i = 0; i < v->count * 2; ++i) {
            ASSERT_TRUE(std::isfinite(v->positions[size_t(i)]));
            ASSERT_GT(v->positions[size_t(i)], -50000);
        }
    for (int i = 0; i < b.sprites.count; ++i) {
        const float* tf = b.sprites.transforms.data() + size_t(i) * 4;
        ASSERT_GT(tf[2] + 64 * tf[0] - 64 * tf[1], -50000);
    }
}

TEST_F(BbPaint, SparksNeedCloseArrivingDotsAndAGridOfAtMostSixHundredThousandCells) {
    auto bp = painter(0.7);
    _BbBuf& b = buf();
    b.ensure(4);
    b.sprites.reset();
    b.sprites.width = b.sprites.height = 1e9;
    const double xs[4] = {100, 104, 300, 106};
    for (int i = 0; i < 4; ++i) b.x[size_t(i)] = xs[i], b.y[size_t(i)] = 50, b.size[size_t(i)] = 2, b.candidates[size_t(i)] = i;
    bp._collide(b, 4, QSizeF(640, 400), 8, 1);
    // Pairs (0,1), (0,3) and (1,3); four sprites each.
    EXPECT_EQ(b.sprites.count, 12);
    b.sprites.reset();
    bp._collide(b, 1, QSizeF(640, 400), 8, 1);
    EXPECT_EQ(b.sprites.count, 0);
    // 8 px cells over 6,400 × 6,000: 802 × 752 cells, past the limit.
    bp._collide(b, 4, QSizeF(6400, 6000), 8, 1);
    EXPECT_EQ(b.sprites.count, 0);
    bp._collide(b, 4, QSizeF(6000, 6000), 8, 1);
    EXPECT_EQ(b.sprites.count, 12);
}

TEST_F(BbPaint, TinyAndHugeCanvasesAndBadLayoutsDrawWithoutFault) {
    for (const double t : {0.1, 0.45, 0.6, 0.7, 0.99}) {
        const QImage tiny = frame(t, true, {3, 2});
        EXPECT_EQ(tiny.size(), QSize(3, 2));
        // A canvas too large to make in a test is filled all the same.
        auto bp = painter(t, false);
        bp.fill(QSizeF(40000, 30000));
        EXPECT_LE(buf().sprites.count, 16000);
    }
    // Directions that are not numbers reach no buffer.
    auto bad = std::make_shared<_BbGeo>(*s->anim.bbPreGeo);
    for (size_t i = 0; i < bad->size(); i += 2) bad->ux[i] = std::nan(""), bad->len[i] = std::nan("");
    s->anim.bbPreGeo = bad;
    s->anim.bbPostGeo = std::make_shared<_BbGeo>(*bad);
    for (const double t : {0.2, 0.4, 0.45, 0.8}) {
        frame(t, false);
        for (int i = 0; i < buf().strokesA.count * 2; ++i) ASSERT_TRUE(std::isfinite(buf().strokesA.positions[size_t(i)])) << t;
        for (int i = 0; i < buf().sprites.count * 4; ++i) ASSERT_TRUE(std::isfinite(buf().sprites.transforms[size_t(i)])) << t;
    }
    // A geometry that does not match the scene draws no dots.
    s->anim.bbPreGeo = std::make_shared<_BbGeo>();
    frame(0.2);
    EXPECT_EQ(buf().drawn, 0);
}

TEST_F(ReplayTest, CoincidentDotsWithOneIdDrawAndSparkWithoutFault) {
    RsEventList evs;
    for (int i = 0; i < 300; ++i) {
        evs.append(rpEv(QStringLiteral("same"), i % 2 ? kRpWrit : kRpDannor, i < 150 ? 1800 : 1900));
        // Titles apart, so that the orbit does not fold them into one card.
        evs.back()->title = QStringLiteral("t%1").arg(i);
    }
    // A pivot year that no event has.
    auto s = state(std::move(evs), 1850);
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    EXPECT_TRUE(s->anim.bbPivotIdx.empty());
    ASSERT_EQ(s->anim.bbPre.size(), 150u);
    for (const _OrbMode mode : {_OrbMode::flat, _OrbMode::network}) {
        ui._bbEnsureGeo(mode);
        for (const double t : {0.1, 0.3, 0.46, 0.7, 0.9, 1.0}) {
            QImage img(320, 200, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&img);
            _RsBigBangPainter bp(s->anim, 1850, mode == _OrbMode::flat, _bbSprites(), QPointF(), 0.55, t, 0, 2, 0.6, 1, QPointF(), _rf);
            bp.paint(p, QSizeF(320, 200));
            p.end();
            const _BbBuf& b = *s->anim.bbBuf;
            EXPECT_GT(b.sprites.count, 0) << t;
            for (int i = 0; i < b.sprites.count * 4; ++i) ASSERT_TRUE(std::isfinite(b.sprites.transforms[size_t(i)])) << t;
            for (int i = 0; i < b.drawn; ++i) ASSERT_TRUE(std::isfinite(b.x[size_t(i)])) << t;
        }
    }
}

TEST_F(ReplayTest, AnEmptySceneDrawsEveryFrameWholeAndAllowsNoHover) {
    auto s = state({});
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    ui._bbEnsureGeo(_OrbMode::flat);
    for (const double t : {0.0, 0.3, 0.45, 0.52, 0.6, 0.66, 0.99}) {
        QImage img(320, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::magenta);
        QPainter p(&img);
        _RsBigBangPainter bp(s->anim, 1817, true, _bbSprites(), QPointF(), 0.55, t, 0, 2, 0.6, 1, QPointF(), _rf);
        bp.paint(p, QSizeF(320, 200));
        p.end();
        EXPECT_EQ(s->anim.bbBuf->drawn, 0) << t;
        // Painted over everywhere: no magenta left.
        EXPECT_NE(img.pixel(5, 5), QColor(Qt::magenta).rgba()) << t;
        EXPECT_NE(img.pixel(315, 195), QColor(Qt::magenta).rgba()) << t;
    }
}

TEST_F(BbPaint, CameraValuesThatAreNotNumbersDrawAFrameAllTheSame) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Row {
        double rotation, yaw, pitch, zoom;
        QPointF flatPan, pan3;
    };
    const Row rows[] = {{nan, 0.6, 0.55, 1, {}, {}},    {0, nan, 0.55, 1, {}, {}},   {0, 0.6, inf, 1, {}, {}},
                        {0, 0.6, 0.55, nan, {}, {}},    {0, 0.6, 0.55, -2, {}, {}},  {0, 0.6, 0.55, 1e12, {}, {}},
                        {0, 0.6, 0.55, 1, {nan, 3}, {}}, {0, 0.6, 0.55, 1, {}, {inf, 0}}};
    for (const bool flat : {true, false}) {
        geo(flat ? _OrbMode::flat : _OrbMode::galaxy);
        for (const Row& r : rows)
            for (const double t : {0.3, 0.45, 0.6, 0.8}) {
                QImage img(200, 120, QImage::Format_ARGB32_Premultiplied);
                QPainter p(&img);
                _RsBigBangPainter bp(s->anim, 1817, flat, _bbSprites(), r.flatPan, r.pitch, t, r.rotation, 1, r.yaw, r.zoom,
                                     r.pan3, _rf);
                bp.paint(p, QSizeF(200, 120));
                p.end();
                const _BbBuf& b = buf();
                for (int i = 0; i < b.sprites.count * 4; ++i) ASSERT_TRUE(std::isfinite(b.sprites.transforms[size_t(i)]));
                for (int i = 0; i < b.drawn; ++i) ASSERT_TRUE(std::isfinite(b.x[size_t(i)]) && std::isfinite(b.y[size_t(i)]));
            }
    }
}

TEST_F(BbPaint, TheHitTestTakesTheNearestWithinItsRadius) {
    _OrbitAnimUi ui{*s};
    _BbBuf& b = buf();
    b.ensure(4);
    const double pos[4][3] = {{100, 100, 2}, {116, 100, 2}, {200, 200, 20}, {300, 300, 1}};
    for (int i = 0; i < 4; ++i) b.x[size_t(i)] = pos[i][0], b.y[size_t(i)] = pos[i][1], b.size[size_t(i)] = pos[i][2];
    b.drawn = 4;
    struct Row {
        QPointF at;
        int want;
    };
    const Row rows[] = {
        // Exactly R away hits; half-way between two dots the lower index wins.
        {{100, 100}, 0}, {{108, 100}, 0}, {{108.5, 100}, 1}, {{100, 109}, 0}, {{100, 109.01}, -1},
        {{225, 200}, 2}, {{225.1, 200}, -1}, {{300, 309}, 3}, {{300, 309.1}, -1}, {{500, 10}, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(ui._bbHit(r.at), r.want) << r.at.x() << "," << r.at.y();
    b.drawn = 0;
    EXPECT_EQ(ui._bbHit({100, 100}), -1);
    // The count never reaches past the lists.
    b.drawn = 1000;
    EXPECT_EQ(ui._bbHit({300, 300}), 3);
}

TEST_F(BbPaint, Shots) {
    const QString dir = screenshotFolder();
    QDir().mkpath(dir);
    for (const bool flat : {true, false}) {
        geo(flat ? _OrbMode::flat : _OrbMode::universe);
        for (const double t : {0.2, 0.45, 0.52, 0.6, 0.8, 0.97}) {
            const QImage img = frame(t, flat, {960, 600});
            const QString name = QStringLiteral("%1/replay_%2_%3.png").arg(dir, flat ? "flat" : "universe").arg(int(t * 100));
            EXPECT_TRUE(img.save(name)) << name.toStdString();
        }
    }
}

} // namespace
} // namespace zelvora::test
