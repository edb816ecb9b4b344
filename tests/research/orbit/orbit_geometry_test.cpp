#include "orbit_fixture.h"

#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_geometry.h"

#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

constexpr double kPi = std::numbers::pi;

// Figures from orbit_oracle.py.
TEST(OrbitGeometry, CurvesMatchTheIndependentFigures) {
    struct Row {
        double got;
        double want;
        const char* what;
    };
    const Row rows[] = {
        {_orbDotK(0.5), 0.8, "dotK 0.5"},
        {_orbDotK(0.9), 0.9, "dotK 0.9"},
        {_orbDotK(1), 1.0, "dotK 1"},
        {_orbDotK(4), 1.3566043274476718, "dotK 4"},
        {_orbDotK(16), 1.8403753012497501, "dotK 16"},
        {_orbCoreR(100, 0.5), 100, "coreR 0.5"},
        {_orbCoreR(100, 1), 100, "coreR 1"},
        {_orbCoreR(100, 4), 40.612619817811776, "coreR 4"},
        {_orbCoreR(100, 30), 10.961530192820378, "coreR 30"},
        {_ofWrap(3 * kPi / 2), -kPi / 2, "wrap 3pi/2"},
        {_ofWrap(-3 * kPi / 2), kPi / 2, "wrap -3pi/2"},
        {_ofWrap(0), 0, "wrap 0"},
        {_ofWrap(kPi), kPi, "wrap pi"},
        {_ofWrap(7.0), 0.7168146928204138, "wrap 7"},
        {_rf(0), 0.20531667021511973, "rf 0"},
        {_rf(-1), 0.24937409797014679, "rf -1"},
        {_rf(25), 0.4881222939104403, "rf 25"},
        {_rf(3000), 1.0000362015617594, "rf 3000"},
        {_rf(5000), 1.0000362015617594, "rf 5000"},
        {_hash01(QStringLiteral("e1"), 71), 0.22594033722438392, "hash e1/71"},
        {_hash01(QStringLiteral("e1"), 7), 0.9833829251544975, "hash e1/7"},
        {_hash01(QString::fromUtf8("사건-한글"), 71), 0.3944304570077058, "hash hangul"},
        {_hash01(QString(), 71), 0.0034943160143434807, "hash empty"},
        {_hash01(QString(40, u'x'), 13), 0.02613870450904097, "hash long"},
        {double(_orbTextHash(QString::fromUtf8("사건-한글"))), 136567740, "H hangul"},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.got, r.want, 1e-9) << r.what;
}

TEST(OrbitGeometry, FlatPositionHasParallaxOnlyAboveZoomOne) {
    const QPointF c(200, 200), o(210, 190);
    // At zoom 1.0001 and below the dot keeps its plain place whatever its depth.
    for (const double z : {0.5, 1.0, 1.0001}) {
        const QPointF a = _orbFlatAt2(c, o, 0.3, 0.5, 0.0, 100, 1, 0.2, z);
        const QPointF b = _orbFlatAt2(c, o, 0.3, 0.5, 1.0, 100, 1, 0.2, z);
        EXPECT_NEAR(a.x(), b.x(), 1e-12);
        EXPECT_NEAR(a.y(), b.y(), 1e-12);
        EXPECT_NEAR(a.x(), 210 + std::cos(0.5) * 50, 1e-9);
    }
    // At zoom 16 the deepest dot stands 16^0.1 farther from the canvas centre than its plain place.
    const QPointF plain = o + QPointF(std::cos(0.5), std::sin(0.5)) * 50;
    const QPointF deep = _orbFlatAt2(c, o, 0.3, 0.5, 1.0, 100, 1, 0.2, 16);
    EXPECT_NEAR(deep.x() - c.x(), (plain.x() - c.x()) * std::pow(16, 0.1), 1e-9);
    const QPointF flat = _orbFlatAt2(c, o, 0.3, 0.5, 0.5, 100, 1, 0.2, 16);
    EXPECT_NEAR(flat.y(), plain.y(), 1e-9);
}

TEST(OrbitGeometry, NodeDepthIsTheSalt71HashKeptWithTheNode) {
    _RsOrbitNode n;
    n.event = orbEv("e1", "A", "1817");
    EXPECT_NEAR(n.dep(), 0.22594033722438392, 1e-12);
    n.event->id = QStringLiteral("other");
    EXPECT_NEAR(n.dep(), 0.22594033722438392, 1e-12);
}

TEST(OrbitGeometry, EraBandsForAPivot) {
    struct Row {
        qint64 pivot;
        bool after;
        qsizetype count;
        qint64 lo0, hi0, lastLo;
    };
    const qint64 open = qint64(1) << 30;
    const Row rows[] = {
        {1817, true, 11, 0, 27, 204},   {1817, false, 6, 0, 73, 2817},  {1844, true, 10, 0, 9, 177},
        {1844, false, 7, 0, 27, 2844},  {-5000, true, 17, 0, 4000, 7021}, {-5000, false, 1, 0, open, 0},
        {3000, true, 1, 0, open, 0},    {3000, false, 17, 0, 979, 4000},
        {-1048576, true, 17, 0, 1047576, 1050597},
    };
    for (const Row& r : rows) {
        const QList<OrbBand> b = _defsFor(r.pivot, r.after);
        ASSERT_EQ(b.size(), r.count) << r.pivot << r.after;
        EXPECT_EQ(b.front().lo, r.lo0) << r.pivot << r.after;
        EXPECT_EQ(b.front().hi, r.hi0) << r.pivot << r.after;
        EXPECT_EQ(b.back().lo, r.lastLo) << r.pivot << r.after;
        // The outermost band is open, and the bands meet without gaps.
        EXPECT_EQ(b.back().hi, open) << r.pivot << r.after;
        for (qsizetype i = 1; i < b.size(); ++i) EXPECT_EQ(b[i].lo, b[i - 1].hi) << r.pivot << r.after << i;
    }
    // A pivot beyond every definition: the bands follow the same rule, the outermost comes out
    // empty (lo above hi), so nothing can land in it.
    const QList<OrbBand> far = _defsFor(open, false);
    ASSERT_EQ(far.size(), 17);
    EXPECT_EQ(far.front().lo, 1072693248);
    EXPECT_EQ(far.front().hi, open - 2021);
    EXPECT_GT(far.back().lo, far.back().hi);
    // The labels and colours come from the definitions: the pivot's band first.
    const QList<OrbBand> b = _defsFor(1817, true);
    EXPECT_EQ(b[0].label, QString::fromUtf8("1817–1844 · 솔바르 탄생~오케브 선언"));
    EXPECT_EQ(b[0].color, 0xFF8D6E63u);
    EXPECT_EQ(_defsFor(1817, false)[0].label, QString::fromUtf8("1744–1817 · 셰이키 학파·약속의 기대"));
}

TEST(OrbitClock, AdvancesThroughTheSeamAndNeverGoesBack) {
    const double t0 = _orbFlyNow();
    _bbClockAdvanceForTests(5'000'000);
    // Seconds as doubles round by a part in 1e15 once the process has run a while.
    EXPECT_GE(_orbFlyNow() - t0, 5.0 - 1e-9);
    const qint64 c1 = _bbClock();
    _bbClockAdvanceForTests(-10'000'000);
    EXPECT_GE(_bbClock(), c1);
}

} // namespace
} // namespace zelvora::test
