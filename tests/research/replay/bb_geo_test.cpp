/*
 * Checks how _bbGeo turns placed dots into directions, distances and links, and how _OrbitAnimUi
 * keeps the result in the replay state. The first tests call _bbGeo on hand-placed dots, so their
 * links can be worked out on paper. The later ones call _bbEnsure for the scene and then
 * _bbEnsureGeo for the geometry of one mode, and they keep to that order. Links are a flat list of
 * dot indices, two entries to a link.
 */
#include "replay_fixture.h"
#include "ui/research/replay/replay_geometry.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QSet>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Track and year are the same for all dots made here, so they differ just in id, angle and radius.
_BbDot rpPlaced(const QString& id, double angle, double radius) {
    _BbDot d;
    d.event = rpEv(id, kRpLife, 1800);
    d.angle = angle;
    d.radius = radius;
    return d;
}

std::vector<std::pair<int, int>> rpPairs(const _BbGeo& g) {
    std::vector<std::pair<int, int>> out;
    // Adding to i, not subtracting from size(), keeps an empty list out of the loop: size_t is
    // unsigned and 0 - 1 would wrap round.
    for (size_t i = 0; i + 1 < g.links.size(); i += 2) out.push_back({g.links[i], g.links[i + 1]});
    return out;
}

TEST(BbGeo, FlatDirectionsLieInThePlaneAtTheirRadius) {
    const BbDots dots = {rpPlaced("a", 0.3, 0.5), rpPlaced("b", 2.0, 0.9), rpPlaced("c", -1.0, 0.2)};
    const _BbGeo g = _bbGeo(dots, {kRpLife}, _OrbMode::flat, 100, 1, false);
    ASSERT_EQ(g.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.uz[i], 0);
        EXPECT_NEAR(g.ux[i], std::cos(dots[i].angle), 1e-12);
        EXPECT_NEAR(g.uy[i], std::sin(dots[i].angle), 1e-12);
        EXPECT_NEAR(g.len[i], dots[i].radius, 1e-12);
        EXPECT_EQ(g.depth[i], _hash01(dots[i].event->id, 71));
    }
    // The mind-map mode has no layout either.
    const _BbGeo m = _bbGeo(dots, {kRpLife}, _OrbMode::mindmap, 100, 1, false);
    EXPECT_EQ(m.len, g.len);
}

TEST(BbGeo, ADotAtTheCentreKeepsItsAngleAndASmallDistance) {
    const BbDots dots = {rpPlaced("a", 1.2, 0), rpPlaced("b", 0.4, 0.01)};
    const _BbGeo g = _bbGeo(dots, {kRpLife}, _OrbMode::flat, 100, 1, false);
    EXPECT_NEAR(g.ux[0], std::cos(1.2), 1e-12);
    EXPECT_NEAR(g.uy[0], std::sin(1.2), 1e-12);
    // Radius 0 becomes 0.05, yet 0.01 below stays 0.01: this is a substitute for a missing
    // distance, not a lower limit.
    EXPECT_EQ(g.len[0], 0.05);
    EXPECT_NEAR(g.len[1], 0.01, 1e-12);
    // Two dots: one link, and no nearest-neighbour step.
    EXPECT_EQ(rpPairs(g), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(BbGeo, NearestNeighboursNearestFirstUnderTheCap) {
    // On a line: 0 at 0.1, 1 at 0.2, 2 at 0.5, 3 at 0.55, 4 at 0.95.
    const BbDots dots = {rpPlaced("a", 0, 0.1), rpPlaced("b", 0, 0.2), rpPlaced("c", 0, 0.5), rpPlaced("d", 0, 0.55),
                         rpPlaced("e", 0, 0.95)};
    const _BbGeo k1 = _bbGeo(dots, {kRpLife}, _OrbMode::flat, 100, 1, false);
    // Consecutive pairs first; each nearest neighbour is already one of them.
    EXPECT_EQ(rpPairs(k1), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    // With two neighbours per dot, 0 adds {0, 2}; 1 and 2 find links that exist; 3 takes 2, then 1
    // at 0.35 before 4 at 0.40, adding {1, 3}; 4 takes 3, then adds {2, 4}.
    const _BbGeo k2 = _bbGeo(dots, {kRpLife}, _OrbMode::flat, 100, 2, false);
    EXPECT_EQ(rpPairs(k2), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 2}, {1, 3}, {2, 4}}));
    // The cap counts links, not entries: 5 links are 10 indices.
    const _BbGeo capped = _bbGeo(dots, {kRpLife}, _OrbMode::flat, 5, 2, false);
    EXPECT_EQ(capped.links.size(), 10u);
    // Equal distances keep the earlier candidate: from 0 at 0.5, both 2 and 3 are 0.25 away.
    const BbDots eq = {rpPlaced("p", 0, 0.5), rpPlaced("q", 0, 2.0), rpPlaced("r", 0, 0.25), rpPlaced("s", 0, 0.75)};
    // Dot 1 at 2.0 is nearest to 3, and dot 3 is nearest to 0, which gives the last two links.
    // Quarters are exact in binary, so the tie is a true one.
    const _BbGeo g = _bbGeo(eq, {kRpLife}, _OrbMode::flat, 100, 1, false);
    EXPECT_EQ(rpPairs(g), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}, {0, 3}}));
}

TEST_F(ReplayTest, NetworkModeUsesLayoutLinksAndNoNearestBeforeThePivot) {
    RsEventList evs;
    for (int i = 0; i < 12; ++i) {
        auto e = rpEv(QStringLiteral("n%1").arg(i), i % 2 ? kRpLife : kRpWrit, 1700 + i * 5);
        e->people = {i % 2 ? QStringLiteral("Okeb") : QStringLiteral("Meronel")};
        evs.append(e);
    }
    for (int i = 0; i < 8; ++i) evs.append(rpEv(QStringLiteral("m%1").arg(i), kRpLife, 1850 + i));
    auto s = state(std::move(evs));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    ui._bbEnsureGeo(_OrbMode::network);
    const _OrbAnim& a = s->anim;
    ASSERT_EQ(a.bbPreGeo->size(), 12u);
    // The layout's links over shared people, then the consecutive ones.
    QSet<QPair<int, int>> consecutive;
    for (int i = 1; i < 12; ++i) consecutive.insert({i - 1, i});
    // Two people with six events each give two chains of five links, 10 in all. A chain steps from
    // i to i + 2, so none of its links can be mistaken for a consecutive pair.
    int layoutOnly = 0;
    for (size_t i = 0; i + 1 < a.bbPreGeo->links.size(); i += 2) {
        const int x = a.bbPreGeo->links[i], y = a.bbPreGeo->links[i + 1];
        EXPECT_LT(x, y);
        const bool sameGroup = x % 2 == y % 2;
        if (!consecutive.contains({x, y})) {
            ++layoutOnly;
            EXPECT_TRUE(sameGroup) << x << "-" << y;
        }
    }
    // Each group chained in date order, before the consecutive pairs.
    EXPECT_EQ(layoutOnly, 10);
    EXPECT_EQ(a.bbPreGeo->links[0], 0);
    EXPECT_EQ(a.bbPreGeo->links[1], 2);
    for (size_t i = 0; i < 12; ++i) {
        const double n = a.bbPreGeo->ux[i] * a.bbPreGeo->ux[i] + a.bbPreGeo->uy[i] * a.bbPreGeo->uy[i] +
                         a.bbPreGeo->uz[i] * a.bbPreGeo->uz[i];
        EXPECT_NEAR(n, 1, 1e-9);
    }
    // Universe mode: no layout links, one nearest neighbour per dot before the pivot.
    ui._bbEnsureGeo(_OrbMode::universe);
    // Eleven consecutive pairs make 22 entries. This is a lower bound, as a nearest neighbour may
    // already be linked.
    EXPECT_GE(a.bbPreGeo->links.size(), 22u);
    for (size_t i = 0; i + 1 < a.bbPreGeo->links.size(); i += 2) {
        const int x = a.bbPreGeo->links[i], y = a.bbPreGeo->links[i + 1];
        EXPECT_LT(x, y);
    }
}

TEST_F(ReplayTest, ChangingTheModeRebuildsTheGeometryButNotTheScene) {
    auto s = state(spread(40, 40));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    ui._bbEnsureGeo(_OrbMode::flat);
    const auto scene = s->anim.bbSceneKey;
    const auto flatGeo = s->anim.bbPreGeo;
    // The address of the dot storage, compared at the end to show that a mode change did not build
    // the dots again.
    const _BbDot* dots = s->anim.bbPre.data();
    ui._bbEnsureGeo(_OrbMode::flat);
    EXPECT_EQ(s->anim.bbPreGeo, flatGeo);
    ui._bbEnsure();
    ui._bbEnsureGeo(_OrbMode::galaxy);
    EXPECT_NE(s->anim.bbPreGeo, flatGeo);
    EXPECT_EQ(s->anim.bbSceneKey, scene);
    EXPECT_EQ(s->anim.bbPre.data(), dots);
    EXPECT_NE(s->anim.bbPreGeo->uz, flatGeo->uz);
}

} // namespace
} // namespace zelvora::test
