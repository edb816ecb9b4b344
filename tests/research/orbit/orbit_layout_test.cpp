/*
 * Checks how a view state turns events into nodes, rings, tracks and band counts. An event's
 * distance from the pivot year picks its band, and the band's ring and the event's place within
 * the band give the radius; the track's sector and a hash of the id give the angle. The tests
 * reveal bands, call _build and read the result. A further _build lays out again only when an
 * input of the layout key has changed or the test has set layoutKey to -1.
 */
#include "orbit_fixture.h"

#include "services/research/board/research_tracks.h"

#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using OrbitLayout = OrbitTest;

// Returns the first node with the id, or null when the event was not placed, as in a hidden band.
std::shared_ptr<_RsOrbitNode> orbNodeOf(const _RsOrbitViewState& s, const char* id) {
    for (const auto& n : s.nodes)
        if (n->event->id == QString::fromUtf8(id)) return n;
    return nullptr;
}

TEST_F(OrbitLayout, AFreshViewShowsNoRingsButCountsEveryBand) {
    _RsOrbitViewState s(orbParams({orbEv("a", "A", "1817"), orbEv("b", "A", "1700"), orbEv("c", "A", "1000")}));
    s._build();
    EXPECT_TRUE(s.nodes.isEmpty());
    EXPECT_TRUE(s.rings.isEmpty());
    ASSERT_EQ(s.bandLabels.size(), 6);
    // The side is before the pivot by default: distances 0, 117 and 817 fall in the first three
    // bands, which are counted although none is revealed.
    EXPECT_EQ(s.bandCounts, (QList<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(s.bandCount, 6);
}

TEST_F(OrbitLayout, PlacesTheFixtureBoardAsTheIndependentFigures) {
    reveal(1817, true, {0, 1, 10});
    // On the after side b2 (distance 83) falls in band 3, which stays hidden, a3 lies before the
    // pivot and n1 has no year, so five of the eight events become nodes.
    _RsOrbitViewState s(orbParams({orbEv("a1", "A", "1817"), orbEv("a2", "A", "1830"), orbEv("b1", "B", "1850"),
                                   orbEv("b2", "B", "1900"), orbEv("c1", "C", "2100"), orbEv("c2", "C", "5000"),
                                   orbEv("a3", "A", "1700"), orbEv("n1", "B", "")}));
    s.after = true;
    s._build();
    // From orbit_oracle.py: id, distance, radius, angle.
    struct Row {
        const char* id;
        qint64 d;
        double radius;
        double angle;
    };
    // The radius is the ring's inner edge plus the event's share of the band, held between 5 % and
    // 95 % of the ring. For a2 that is 0.13 + 0.29 * 13 / 27 = 0.2696; c1 has a share of only 79 /
    // 2980, so it is raised to 5 %: 0.71 + 0.29 * 0.05 = 0.7245.
    const Row rows[] = {
        {"a1", 0, 0.14450000000000002, -0.3116459912361076},
        {"a2", 13, 0.2696296296296296, -1.013854781166498},
        {"b1", 33, 0.6133333333333333, 1.7182417420033773},
        {"c1", 283, 0.7244999999999999, 2.76024519334604},
        {"c2", 3183, 0.9855, 3.0238038730311994},
    };
    ASSERT_EQ(s.nodes.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        EXPECT_EQ(s.nodes[i]->event->id, QString::fromUtf8(rows[i].id));
        EXPECT_EQ(s.nodes[i]->yearDelta, rows[i].d) << rows[i].id;
        EXPECT_NEAR(s.nodes[i]->radius, rows[i].radius, 1e-9) << rows[i].id;
        EXPECT_NEAR(s.nodes[i]->angle, rows[i].angle, 1e-9) << rows[i].id;
        EXPECT_EQ(s.nodes[i]->nodeColor, orbTestColour(s.nodes[i]->event->track));
    }
    EXPECT_EQ(s.tracks, (QStringList{"A", "B", "C"}));
    // The no-year event is in no count; the hidden band still counts its event.
    EXPECT_EQ(s.bandCounts.value(0), 2);
    EXPECT_EQ(s.bandCounts.value(3), 1);
    int total = 0;
    for (const int c : s.bandCounts) total += c;
    EXPECT_EQ(total, 6);
    // Three shown bands: equal rings from 0.13 to the rim.
    ASSERT_EQ(s.rings.size(), 3);
    const double edges[] = {0.13, 0.42, 0.71, 1.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.rings[i].inner, edges[i], 1e-12);
        EXPECT_NEAR(s.rings[i].outer, edges[i + 1], 1e-12);
    }
    // Rings are numbered by the shown bands, not by band index: rings[2] belongs to band 10.
    EXPECT_EQ(s.rings[0].count, 2);
    EXPECT_EQ(s.rings[2].count, 2);
}

TEST_F(OrbitLayout, PivotYearEventsStandOnBothSidesAtTheFirstBand) {
    reveal(1817, true, {0});
    reveal(1817, false, {0});
    _RsOrbitViewState s(orbParams({orbEv("p", "A", "1817")}));
    for (const bool after : {false, true}) {
        s.after = after;
        // The value -1 forces the next _build to lay out again, here for the other side and its
        // own set of revealed bands.
        s.layoutKey = -1;
        s._build();
        ASSERT_EQ(s.nodes.size(), 1) << after;
        EXPECT_EQ(s.nodes[0]->yearDelta, 0);
        // A single event at the band's lower bound sits at 5 % across its ring.
        EXPECT_NEAR(s.nodes[0]->radius, 0.13 + 0.87 * 0.05, 1e-12);
    }
}

TEST_F(OrbitLayout, TheOpenBandEndsAtItsFarthestEvent) {
    reveal(1817, true, {10});
    _RsOrbitViewState s(orbParams({orbEv("near", "A", "2021"), orbEv("mid", "A", "50000"), orbEv("far", "A", "99999")}));
    s.after = true;
    s._build();
    ASSERT_EQ(s.nodes.size(), 3);
    // lo = 204, hi = 98182 + 1: the farthest event sits just inside 95 %.
    EXPECT_NEAR(orbNodeOf(s, "near")->radius, 0.13 + 0.87 * 0.05, 1e-12);
    EXPECT_NEAR(orbNodeOf(s, "far")->radius, 0.13 + 0.87 * 0.95, 1e-12);
    // The middle event is not clamped: 47979 / 97979 is about 0.49 of the ring, which gives a
    // radius near 0.556.
    EXPECT_NEAR(orbNodeOf(s, "mid")->radius, 0.13 + 0.87 * ((48183.0 - 204) / (98183.0 - 204)), 1e-12);
    for (const auto& n : s.nodes) {
        EXPECT_GE(n->radius, 0.13 + 0.87 * 0.05 - 1e-12);
        EXPECT_LE(n->radius, 0.13 + 0.87 * 0.95 + 1e-12);
    }
}

TEST_F(OrbitLayout, TwoViewsShareTheBandSetOfAPivotAndSide) {
    RsEventList evs = {orbEv("a", "A", "1800"), orbEv("b", "A", "1600")};
    _RsOrbitViewState one(orbParams(evs));
    _RsOrbitViewState two(orbParams(evs));
    one._build();
    two._build();
    // This compares pointers: both views hold the one set, so a band inserted through either is
    // seen by both.
    EXPECT_EQ(one.revealed, two.revealed);
    one.revealed->insert(0);
    one.layoutKey = -1;
    one._build();
    two._build();
    // The second view's key was not reset; the changed band set alone makes it lay out again.
    // Distance 17 lies in the revealed band 0, while distance 217 does not.
    EXPECT_EQ(two.nodes.size(), 1);
    // Another pivot's set is a different one.
    _RsOrbitViewState other(orbParams(evs, 1844));
    other._build();
    EXPECT_NE(other.revealed, one.revealed);
    EXPECT_TRUE(other.revealed->isEmpty());
}

TEST_F(OrbitLayout, SectorsOfHiddenAndMissingTracks) {
    ui("en");
    reveal(1817, false, {0});
    const char* korea = "한국 타비르 역사";
    // If the literal differed from the built-in name, "k" would sit on an ordinary visible track
    // and the test would prove nothing about hidden ones.
    ASSERT_EQ(QString::fromUtf8(korea), QString::fromUtf16(kRsKoreaTrack));
    // The Korean community track is built in but not visible in an English UI: sector -1, which
    // is the last sector.
    {
        _RsOrbitViewState s(orbParams({orbEv("x", "A", "1800"), orbEv("y", "B", "1800"), orbEv("k", korea, "1800")}));
        s._build();
        ASSERT_EQ(s.tracks, (QStringList{"A", "B"}));
        const auto k = orbNodeOf(s, "k");
        ASSERT_TRUE(k);
        // Two visible tracks share the circle, so each sector is pi wide, starting from -pi / 2.
        const double w = std::numbers::pi;
        // Angles are not brought into one turn: sector -1 gives values below -pi / 2, and a full
        // turn more puts them in sector 1, the last of the two.
        const double inLast = k->angle + 2 * std::numbers::pi;
        EXPECT_GT(inLast, 1 * w - std::numbers::pi / 2);
        EXPECT_LT(inLast, 2 * w - std::numbers::pi / 2);
    }
    // With no visible track at all one sector spans the whole circle.
    {
        _RsOrbitViewState s(orbParams({orbEv("k", korea, "1800")}));
        s._build();
        EXPECT_TRUE(s.tracks.isEmpty());
        ASSERT_EQ(s.nodes.size(), 1);
        // The mask keeps the hash non-negative, so j runs from 0 to 0.999 and the dot stays
        // between 6 % and about 94 % of its sector.
        const double j = double((_orbTextHash(QStringLiteral("k")) & 0x7FFFFFFF) % 1000) / 1000;
        EXPECT_NEAR(s.nodes[0]->angle, -2 * std::numbers::pi - std::numbers::pi / 2 + (0.06 + 0.88 * j) * 2 * std::numbers::pi,
                    1e-12);
    }
}

// The list is replaced in place through params.events, which the store shares, so the visible
// tracks change along with the events.
TEST_F(OrbitLayout, TheTrackOrderIsKeptAcrossRelayouts) {
    reveal(1817, false, {0});
    _RsOrbitViewState s(orbParams({orbEv("b", "B", "1800"), orbEv("a", "A", "1800")}));
    s._build();
    EXPECT_EQ(s.tracks, (QStringList{"B", "A"}));
    // A new event shows a track first: the old tracks keep their sectors, the new one follows.
    *s.params.events = {orbEv("c", "C", "1800"), orbEv("a", "A", "1800"), orbEv("b", "B", "1800")};
    s._build();
    EXPECT_EQ(s.tracks, (QStringList{"B", "A", "C"}));
    *s.params.events = {orbEv("c", "C", "1800")};
    s._build();
    // A track without events leaves the order, so C moves up to the first sector.
    EXPECT_EQ(s.tracks, (QStringList{"C"}));
}

TEST_F(OrbitLayout, ABuildWithoutAKeyChangeKeepsTheNodes) {
    reveal(1817, false, {0, 1});
    _RsOrbitViewState s(orbParams({orbEv("a", "A", "1800"), orbEv("b", "A", "1700")}));
    s._build();
    // The copy keeps the first nodes alive; otherwise a new node could reuse a freed address and
    // pass the pointer comparison below.
    const RsOrbitNodes first = s.nodes;
    const int runs = s.relayouts();
    for (int i = 0; i < 3; ++i) s._build();
    EXPECT_EQ(s.relayouts(), runs);
    ASSERT_EQ(s.nodes.size(), 2);
    EXPECT_EQ(s.nodes[0].get(), first[0].get());
    // Any input of the key relayouts: a band, the side, an id.
    s.revealed->remove(1);
    s._build();
    EXPECT_EQ(s.relayouts(), runs + 1);
    EXPECT_EQ(s.nodes.size(), 1);
    // The event is renamed in place while the list keeps its size and order, so the id itself must
    // be part of the key.
    s.params.events->front()->id = QStringLiteral("renamed");
    s._build();
    EXPECT_EQ(s.relayouts(), runs + 2);
}

TEST_F(OrbitLayout, BadEventsAndPivotsNeitherCrashNorLand) {
    // The 30-digit year does not fit in 64 bits. The years of plus and minus 2^62 do, and their
    // distance from each pivot used here stays below 2^63.
    RsEventList evs = {orbEv("big", "A", "123456789012345678901234567890"), orbEv("neg", "A", "-500"),
                       orbEv("plus", "A", "+1800"), orbEv("blank", "A", "   "), orbEv("huge", "A", "4611686018427387904"),
                       orbEv("low", "A", "-4611686018427387904"), orbEv("dup", "A", "1800"), orbEv("dup", "A", "1801"),
                       orbEv("", "A", "1810"), orbEv("rtl", "שלום עולם", "1805")};
    // The temporary byte arrays live until the whole statement ends, and orbEv has copied their
    // text by then.
    for (int i = 0; i < 5000; ++i) evs.push_back(orbEv(QStringLiteral("t%1").arg(i).toUtf8().constData(),
                                                       QStringLiteral("track %1").arg(i).toUtf8().constData(), "1790"));
    for (const qint64 pivot : {qint64(1817), qint64(-1048576), qint64(1) << 30}) {
        rsOrbitRevG().clear();
        for (const bool after : {false, true}) {
            _RsOrbitViewState s(orbParams(evs, pivot));
            s.after = after;
            s._build();
            // The first _build supplies bandCount and the set for this pivot and side; only then
            // can every band be revealed for the second layout.
            for (int i = 0; i < s.bandCount; ++i) s.revealed->insert(i);
            s.layoutKey = -1;
            s._build();
            for (const auto& n : s.nodes) {
                EXPECT_TRUE(std::isfinite(n->radius) && std::isfinite(n->angle));
                EXPECT_GE(n->radius, 0.13);
                EXPECT_LE(n->radius, 1.0);
                EXPECT_NE(n->event->id, QStringLiteral("big"));
                EXPECT_NE(n->event->id, QStringLiteral("blank"));
            }
            if (pivot == 1817 && !after) {
                // Signed years count; the 30-digit and blank years are no years; the years far beyond
                // the definitions fall in no band.
                EXPECT_EQ(s.nodes.size(), 5000 + 6);
                // The 5000 numbered tracks are joined by A and the right-to-left one.
                EXPECT_EQ(s.tracks.size(), 5002);
            }
        }
    }
}

} // namespace
} // namespace zelvora::test
