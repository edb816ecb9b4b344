#include "o3_fixture.h"
#include "ui/research/orbit/orbit_mind_view.h"

#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

// Nodes named n0, n1, … with the given years (in node order) and the given links.
_O3Data mindGraph(const QList<int>& years, const QList<QPair<int, int>>& edges) {
    _O3Data d;
    for (int i = 0; i < years.size(); ++i) {
        auto n = o3Node(QStringLiteral("n%1").arg(i), 0.5, 0, {}, {}, 0xFF000000u + QRgb(i));
        n->event->year = QString::number(years[i]);
        d.items.append(_O3{n, 0, 0, 0});
    }
    d.edges = edges;
    return d;
}

// A star: node 0 linked to each of the others.
QList<QPair<int, int>> mindStar(int n) {
    QList<QPair<int, int>> e;
    for (int i = 1; i < n; ++i) e.append({0, i});
    return e;
}

double mindAngleOf(const _MindLayout& L, int i) {
    const QPointF d = L.at.value(i) - L.c;
    return std::atan2(d.y(), d.x());
}

TEST(MindLayout, TheCentreIsTheSelectionElseTheBestConnectedFirstMet) {
    struct Case {
        const char* name;
        int nodes;
        QList<QPair<int, int>> edges;
        int sel3;
        int centre;
    } cases[] = {
        {"no edge: the first node", 4, {}, -1, 0},
        {"the most neighbours", 5, {{0, 1}, {2, 3}, {2, 4}, {2, 1}}, -1, 2},
        {"a tie goes to the first key met", 5, {{3, 4}, {1, 2}, {1, 0}, {3, 0}}, -1, 3},
        {"a chosen node", 5, {{0, 1}, {0, 2}, {0, 3}}, 4, 4},
        {"a selection past the nodes", 5, {{0, 1}, {2, 1}, {1, 3}}, 5, 1},
        {"a negative selection", 3, {{2, 1}}, -7, 2},
        {"links to nowhere are left out", 3, {{0, 9}, {-1, 0}, {2, 2}, {1, 0}}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const _O3Data d = mindGraph(QList<int>(c.nodes, 1900), c.edges);
        EXPECT_EQ(_mindLayout(d, c.sel3, QSizeF(1100, 760)).centre, c.centre);
    }
}

TEST(MindLayout, TheFirstRingHoldsTheEighteenEarliestNeighbours) {
    // Node i (1..25) is dated 2000 - i: the latest first in the set. Nodes 24 and 25 share a date.
    QList<int> years{1500};
    for (int i = 1; i <= 25; ++i) years.append(2000 - i);
    years[25] = years[24];
    const _O3Data d = mindGraph(years, mindStar(26));
    const _MindLayout L = _mindLayout(d, -1, QSizeF(1100, 760));
    ASSERT_EQ(L.centre, 0);
    // Earliest first; the shared date keeps the set's order (24 before 25).
    QList<int> want{24, 25};
    for (int i = 23; want.size() < 18; --i) want.append(i);
    EXPECT_EQ(L.ring1, want);
    // The seven left over link to the centre only: no first-ring node takes them.
    EXPECT_TRUE(L.children.isEmpty());
    EXPECT_EQ(L.at.size(), 19);
}

TEST(MindLayout, ChildrenAreTheEarliestUnplacedUpToThree) {
    // Centre 0 with first ring 1 and 2; 1 links only to placed nodes; 2 has five free neighbours
    // 3..7, dated late to early.
    const _O3Data d = mindGraph({1800, 1801, 1802, 1990, 1980, 1970, 1960, 1950},
                                {{0, 1}, {0, 2}, {0, 9}, {1, 2}, {1, 0}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {0, 1}});
    const _MindLayout L = _mindLayout(d, 0, QSizeF(1100, 760));
    EXPECT_EQ(L.ring1, (QList<int>{1, 2}));
    EXPECT_FALSE(L.children.contains(1));
    EXPECT_EQ(L.children.value(2), (QList<int>{7, 6, 5}));
    EXPECT_EQ(L.ring2(), (QList<int>{7, 6, 5}));
    for (const int k : {7, 6, 5}) EXPECT_EQ(L.level.value(k), 2);
    EXPECT_FALSE(L.at.contains(3));
    EXPECT_FALSE(L.at.contains(4));

    // 3 is a neighbour of both first-ring nodes 1 and 2: it goes to 1, earlier in the ring.
    const _O3Data shared = mindGraph({1800, 1801, 1802, 1900}, {{0, 2}, {0, 1}, {2, 3}, {1, 3}});
    const _MindLayout S = _mindLayout(shared, 0, QSizeF(1100, 760));
    EXPECT_EQ(S.ring1, (QList<int>{1, 2}));
    EXPECT_EQ(S.children.value(1), (QList<int>{3}));
    EXPECT_FALSE(S.children.contains(2));
}

TEST(MindLayout, TheFirstRingStartsAtTheTopAndTurnsClockwise) {
    struct Case {
        int ring;
        QList<double> angles;
    } cases[] = {
        {1, {-std::numbers::pi / 2}},
        {4, {-std::numbers::pi / 2, 0, std::numbers::pi / 2, std::numbers::pi}},
        {3, {-std::numbers::pi / 2, -std::numbers::pi / 2 + 2 * std::numbers::pi / 3,
             -std::numbers::pi / 2 + 4 * std::numbers::pi / 3 - 2 * std::numbers::pi}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ring);
        QList<int> years{1500};
        for (int i = 1; i <= c.ring; ++i) years.append(1800 + i);
        const _MindLayout L = _mindLayout(mindGraph(years, mindStar(c.ring + 1)), -1, QSizeF(1100, 760));
        ASSERT_EQ(L.ring1.size(), c.ring);
        const double r1 = 0.3 * 1000;
        for (int j = 0; j < c.ring; ++j) {
            const QPointF d = L.at.value(L.ring1[j]) - L.c;
            EXPECT_NEAR(std::hypot(d.x(), d.y()), r1, 1e-9);
            double a = mindAngleOf(L, L.ring1[j]);
            if (std::abs(a - c.angles[j]) > std::numbers::pi) a += a < 0 ? 2 * std::numbers::pi : -2 * std::numbers::pi;
            EXPECT_NEAR(a, c.angles[j], 1e-9) << j;
        }
    }
    // One node straight above: the same x as the centre.
    const _MindLayout one = _mindLayout(mindGraph({1500, 1900}, {{0, 1}}), -1, QSizeF(1100, 760));
    EXPECT_DOUBLE_EQ(one.at.value(1).x(), one.c.x());
    EXPECT_LT(one.at.value(1).y(), one.c.y());
}

TEST(MindLayout, ChildrenFanAroundTheirParentsAngleBeyondTheFirstRing) {
    // The right-hand first-ring node (j = 1 of 4, angle 0) has three children, the bottom one has one.
    const _O3Data d = mindGraph({1500, 1801, 1802, 1803, 1804, 1901, 1902, 1903, 1904},
                                {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}});
    const _MindLayout L = _mindLayout(d, 0, QSizeF(1100, 760));
    ASSERT_EQ(L.ring1, (QList<int>{1, 2, 3, 4}));
    const double far = 300 + 210;
    const QList<int> kids = L.children.value(2);
    ASSERT_EQ(kids, (QList<int>{5, 6, 7}));
    const double want[] = {-0.16, 0, 0.16};
    for (int k = 0; k < 3; ++k) {
        const QPointF v = L.at.value(kids[k]) - L.c;
        EXPECT_NEAR(std::hypot(v.x(), v.y()), far, 1e-9);
        EXPECT_NEAR(mindAngleOf(L, kids[k]), want[k], 1e-9);
    }
    EXPECT_NEAR(mindAngleOf(L, 8), std::numbers::pi / 2, 1e-9);
}

TEST(MindLayout, TheCanvasCoversThePictureAndEveryCardWithItsMargin) {
    struct Case {
        const char* name;
        QSizeF picture;
        int ring;
        bool children;
        QSizeF canvas;
        QPointF c;
    } cases[] = {
        // A lone centre in a small view: the smallest canvas, the centre in its middle.
        {"lone, 600 by 400", {600, 400}, 0, false, {1400, 1000}, {700, 500}},
        {"lone, no size", {0, 0}, 0, false, {1400, 1000}, {700, 500}},
        {"lone, not a number", {qQNaN(), qInf()}, 0, false, {1400, 1000}, {700, 500}},
        {"lone, large", {3000, 2000}, 0, false, {3000, 2000}, {1500, 1000}},
        // Children above the top first-ring card reach 500 - 510 - 26 = -36: all shifts down by 76,
        // and the bottom child's extent 500 + 510 + 90 + 76 + 40 widens the canvas.
        {"four with children", {1100, 760}, 4, true, {1400, 1216}, {700, 576}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> years{1500};
        QList<QPair<int, int>> edges;
        for (int i = 1; i <= c.ring; ++i) {
            years.append(1800 + i);
            edges.append({0, i});
        }
        if (c.children)
            for (int i = 1; i <= c.ring; ++i) {
                years.append(1900 + i);
                edges.append({i, int(years.size()) - 1});
            }
        const _MindLayout L = _mindLayout(mindGraph(years, edges), -1, c.picture);
        EXPECT_EQ(L.canvas, c.canvas);
        EXPECT_NEAR(L.c.x(), c.c.x(), 1e-9);
        EXPECT_NEAR(L.c.y(), c.c.y(), 1e-9);
        for (auto it = L.at.cbegin(); it != L.at.cend(); ++it) {
            const _MindCardSize z = _mindCardSize(L.level.value(it.key()));
            EXPECT_GE(it->x() - z.width / 2, 40 - 1e-9);
            EXPECT_GE(it->y() - z.top, 40 - 1e-9);
            EXPECT_LE(it->y() + z.below, L.canvas.height() - 40 + 1e-9);
        }
    }
    EXPECT_EQ(_mindLayout(_O3Data{}, -1, QSizeF(600, 400)).centre, -1);
}

TEST(MindLayout, EdgesRunFromTheCentreThenFromEachParentWithTheFarEndsColour) {
    const _O3Data d = mindGraph({1500, 1801, 1802, 1901, 1902}, {{0, 1}, {0, 2}, {2, 3}, {2, 4}});
    _MindLayout L = _mindLayout(d, 0, QSizeF(1100, 760));
    ASSERT_EQ(L.edges.size(), 4);
    const int order[][2] = {{-1, 1}, {-1, 2}, {2, 3}, {2, 4}};
    for (int e = 0; e < 4; ++e) {
        const _MindCurve& c = L.edges[e];
        EXPECT_EQ(c.from, order[e][0] < 0 ? L.c : L.at.value(order[e][0])) << e;
        EXPECT_EQ(c.to, L.at.value(order[e][1])) << e;
        EXPECT_EQ(c.colour, d.items[order[e][1]].node->nodeColor) << e;
        EXPECT_DOUBLE_EQ(c.width, e < 2 ? 2.4 : 1.4) << e;
    }
    // A dragged centre leaves the first ring's edges at the layout's centre point; a dragged
    // parent carries its children's edges' start.
    const QPointF c0 = L.c, p2 = L.at.value(2);
    _mindApplyDrags(L, d, {{QStringLiteral("n0"), QPointF(50, 0)}, {QStringLiteral("n2"), QPointF(0, 30)}});
    EXPECT_EQ(L.at.value(0), c0 + QPointF(50, 0));
    EXPECT_EQ(L.edges[0].from, c0);
    EXPECT_EQ(L.edges[1].to, p2 + QPointF(0, 30));
    EXPECT_EQ(L.edges[2].from, p2 + QPointF(0, 30));
    EXPECT_EQ(L.edges[2].to, L.at.value(3));
}

TEST(MindLayout, TwoThousandTwoHundredLinksStillGiveOneSmallMap) {
    // 400 nodes: a hub linked to 40, then each node to five others.
    QList<int> years;
    for (int i = 0; i < 400; ++i) years.append(1700 + (i * 37) % 300);
    QList<QPair<int, int>> edges;
    for (int i = 1; i <= 40; ++i) edges.append({0, i * 9});
    for (int i = 1; edges.size() < 2200; ++i)
        for (int k = 1; k <= 5 && edges.size() < 2200; ++k) edges.append({i % 400, (i + k * 7) % 400});
    const _O3Data d = mindGraph(years, edges);
    const _MindLayout L = _mindLayout(d, -1, QSizeF(1100, 760));
    EXPECT_EQ(L.centre, 0);
    EXPECT_EQ(L.ring1.size(), 18);
    // No node is placed twice.
    QList<int> placed = QList<int>{L.centre} + L.ring1 + L.ring2();
    const QSet<int> seen(placed.cbegin(), placed.cend());
    EXPECT_EQ(seen.size(), placed.size());
    for (auto it = L.children.cbegin(); it != L.children.cend(); ++it) EXPECT_LE(it->size(), 3);
    EXPECT_EQ(L.at.size(), seen.size());
    EXPECT_EQ(L.edges.size(), seen.size() - 1);
    for (const QPointF p : L.at) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

} // namespace
} // namespace zelvora::test
