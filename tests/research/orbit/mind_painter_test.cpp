#include "support/temp_home.h"
#include "ui/research/mind_map/mind_painter.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace zelvora::test {
namespace {

constexpr int kMindImgW = 320, kMindImgH = 220;

QImage mindBlank() {
    QImage img(kMindImgW, kMindImgH, QImage::Format_ARGB32);
    img.fill(Qt::black);
    return img;
}

template <typename Painter> QImage mindPaint(const Painter& painter) {
    QImage img = mindBlank();
    QPainter p(&img);
    painter.paint(p, QSizeF(kMindImgW, kMindImgH));
    p.end();
    return img;
}

// The brightest red in a 5 px box around the point.
int mindRedNear(const QImage& img, QPointF at) {
    int best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(std::floor(at.x())) + dx, y = int(std::floor(at.y())) + dy;
            if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) best = std::max(best, qRed(img.pixel(x, y)));
        }
    return best;
}

// Red summed down one pixel column: a line crossing it flat gives its width times its alpha times 255.
double mindColumnRed(const QImage& img, int x) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) sum += qRed(img.pixel(x, y));
    return sum;
}

struct MindCurveCase {
    const char* name;
    QPointF a, b;
    QList<QPointF> on;
    QList<QPointF> off;
};

TEST(MindPainter, CurvesLeaveTheirStartFlatAndBendTowardTheEnd) {
    const MindCurveCase cases[] = {
        // Same height: a straight line, nothing above or below it.
        {"level", {20, 100}, {300, 100}, {{60, 100}, {160, 100}, {280, 100}}, {{160, 94}, {160, 106}, {60, 95}}},
        // Down and right: the middle of the curve stands at (mid x, 3/4 start y + 1/4 end y), above the chord.
        {"down", {20, 20}, {300, 200}, {{160, 65}, {48, 21.6 + 0.8}}, {{160, 110}, {90, 90}}},
        // Up and left: the same shape mirrored, leaving its start flat.
        {"up", {300, 200}, {20, 20}, {{160, 155}, {272, 198}}, {{160, 110}, {230, 130}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = mindPaint(_MindPainter{{{c.a, c.b, QColor(0xFFFF0000), 2.4}}, std::nullopt});
        for (const QPointF p : c.on) EXPECT_GT(mindRedNear(img, p), 60) << p.x() << "," << p.y();
        for (const QPointF p : c.off) EXPECT_LT(mindRedNear(img, p), 10) << p.x() << "," << p.y();
    }
}

TEST(MindPainter, StrokesAtThreeQuartersOpacityWithTheCurvesWidth) {
    struct Case {
        double width;
        QColor colour;
    } cases[] = {{2.4, QColor(255, 0, 0)}, {1.4, QColor(255, 0, 0)}, {6, QColor(255, 0, 0, 40)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QImage img = mindPaint(_MindPainter{{{{20, 100.5}, {300, 100.5}, c.colour, c.width}}, std::nullopt});
        // The colour's own alpha gives way to the painter's 75 %.
        EXPECT_NEAR(mindColumnRed(img, 160) / (0.75 * 255), c.width, 0.25);
        if (c.width >= 6) {
            EXPECT_NEAR(qRed(img.pixel(160, 100)), 191, 3);
        }
    }
}

TEST(MindPainter, EmptyOrUnusableCurvesPaintNothingAndTheRestInListOrder) {
    const QImage blank = mindBlank();
    EXPECT_EQ(mindPaint(_MindPainter{}), blank);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(mindPaint(_MindPainter{{{{nan, 10}, {100, 10}, Qt::red, 2.4},
                                      {{10, 10}, {inf, 10}, Qt::red, 2.4},
                                      {{10, 10}, {100, 10}, Qt::red, 0}},
                                     std::nullopt}),
              blank);
    // Two curves over one line: the later one is on top.
    const QImage img = mindPaint(_MindPainter{{{{20, 100}, {300, 100}, QColor(0, 0, 255), 6},
                                               {{20, 100}, {300, 100}, QColor(255, 0, 0), 6},
                                               {{nan, 0}, {0, 0}, Qt::green, 3}},
                                              std::nullopt});
    const QRgb px = img.pixel(160, 100);
    EXPECT_GT(qRed(px), qBlue(px));
    EXPECT_GT(qBlue(px), 20);
    EXPECT_EQ(qGreen(px), 0);
}

TEST(MindPainter, OnAKnownBackdropTheOpaqueMixShowsWhatTheTranslucentStrokeShows) {
    const QColor sky(0xFF0B0E22);
    const QList<_MindCurve> curves{{{20, 40}, {300, 100}, QColor(0xFFC62828), 2.4},
                                   {{20, 200}, {300, 140}, QColor(0xFF1565C0), 1.4}};
    auto paintOn = [&](std::optional<QColor> backdrop) {
        QImage img(kMindImgW, kMindImgH, QImage::Format_ARGB32);
        img.fill(sky);
        QPainter p(&img);
        _MindPainter{curves, backdrop}.paint(p, QSizeF(kMindImgW, kMindImgH));
        return img;
    };
    const QImage mixed = paintOn(sky), translucent = paintOn(std::nullopt);
    // Curves that do not cross: every pixel agrees within rounding, edges included.
    int worst = 0;
    for (int y = 0; y < kMindImgH; ++y)
        for (int x = 0; x < kMindImgW; ++x) {
            const QRgb a = mixed.pixel(x, y), b = translucent.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
    EXPECT_NE(mixed, paintOn(QColor(Qt::white)));
}

TEST(MindEdges, ABranchAndItsReverseBowToOppositeSides) {
    // From (40, 100) to (280, 100) the control point is 12 % of the edge, 28.8 px, below the
    // middle; the curve passes half of that below it. The reverse passes as far above.
    struct Case {
        const char* name;
        QPointF a, b;
        QPointF on, off;
    } cases[] = {
        {"rightward", {40, 100}, {280, 100}, {160, 114.4}, {160, 85.6}},
        {"leftward", {280, 100}, {40, 100}, {160, 85.6}, {160, 114.4}},
        {"downward", {160, 20}, {160, 200}, {149.2, 110}, {170.8, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = mindPaint(_RsMindEdges{{{c.a, c.b, QColor(255, 0, 0)}}});
        EXPECT_GT(mindRedNear(img, c.on), 60);
        EXPECT_LT(mindRedNear(img, c.off), 10);
    }
}

TEST(MindEdges, BranchesAreDrawnAtFiftyFivePercentAndDimmedOnesStayAtTheirs) {
    struct Case {
        const char* name;
        double alpha;
        double drawn;
    } cases[] = {{"plain", 1.0, 0.55}, {"dimmed", 0.12, 0.12}, {"between", 0.3, 0.3}, {"at the cap", 0.55, 0.55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QColor colour(255, 0, 0);
        colour.setAlphaF(float(c.alpha));
        const QImage img = mindPaint(_RsMindEdges{{{{40, 100}, {280, 100}, colour}}});
        // At the middle the curve runs parallel to its chord: the column holds its whole width.
        EXPECT_NEAR(mindColumnRed(img, 160) / 255.0, 2.2 * c.drawn, 0.12);
    }
    EXPECT_EQ(mindPaint(_RsMindEdges{}), mindBlank());
}

TEST(MindEdges, AFocusedMapDimsOnlyTheBranchesIntoUnfocusedBoxes) {
    QColor dim(255, 0, 0);
    dim.setAlphaF(0.12f);
    const QImage img = mindPaint(_RsMindEdges{{{{20, 60}, {300, 60}, QColor(255, 0, 0)}, {{20, 160}, {300, 160}, dim}}});
    const double focused = mindColumnRed(img.copy(0, 0, kMindImgW, 110), 160) / 255.0;
    const double unfocused = mindColumnRed(img.copy(0, 110, kMindImgW, 110), 160) / 255.0;
    EXPECT_NEAR(focused, 2.2 * 0.55, 0.12);
    EXPECT_NEAR(unfocused, 2.2 * 0.12, 0.08);
}

TEST(MindPainters, ShotsOfBothCurves) {
    QImage img(640, 300, QImage::Format_ARGB32);
    img.fill(QColor(0xFF0B0E22));
    QPainter p(&img);
    const QPointF c(160, 150);
    const QColor colours[] = {QColor(0xFFC62828), QColor(0xFF1565C0), QColor(0xFF2E7D32), QColor(0xFFEF6C00)};
    _MindPainter links;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const QPointF end = c + 110 * QPointF(std::cos(a), std::sin(a));
        links.curves.append({c, end, colours[i % 4], 2.4});
        links.curves.append({end, end + QPointF(30 * std::cos(a + 0.4), 30 * std::sin(a + 0.4)), colours[i % 4], 1.4});
    }
    links.paint(p, QSizeF(320, 300));
    p.translate(320, 0);
    _RsMindEdges branches;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        QColor col = colours[i % 4];
        if (i % 3 == 2) col.setAlphaF(0.12f);
        branches.branches.append({c, c + 120 * QPointF(std::cos(a), std::sin(a)), col});
    }
    branches.paint(p, QSizeF(320, 300));
    p.end();
    EXPECT_TRUE(img.save(QDir(screenshotFolder()).filePath(QStringLiteral("mind_painters_curves.png"))));
}

} // namespace
} // namespace zelvora::test
