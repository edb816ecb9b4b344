/*
 * Checks the 3D graph built from orbit nodes: positions, links by shared names, relaxation and
 * date keys, then the sequence and graph kept in the view state. Results of _o3Build are held
 * against the python oracle on seeded fixtures, while smaller cases pin single rules with literal
 * answers. Universe mode serves as the unrelaxed reference for what network mode moves. The O3Seq
 * tests drive _OrbitUi over one view state, where _ensureSeq has to run after nodes, layoutKey or
 * majorOnly change and before the sequence is read.
 */
#include "o3_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using O3Graph = OrbitTest;

// A reproducible fixture: radii over the rings, angles over the sectors, a few names shared by
// many events and some by more than the group limit.
RsOrbitNodes o3FixtureNodes(int n, quint32 seed) {
    quint32 st = seed;
    auto next = [&st] {
        // Unsigned arithmetic wraps at 2^32, so a seed gives the same numbers on every run. The
        // top 24 bits over 2^24 give a value from 0 up to but not including 1.
        st = st * 1664525u + 1013904223u;
        return double(st >> 8) / double(1u << 24);
    };
    RsOrbitNodes out;
    for (int i = 0; i < n; ++i) {
        QStringList people, places;
        // The index is drawn only when the first draw passes, so adding, removing or reordering a
        // draw changes every later node, and with it the cases built on these seeds.
        if (next() < 0.7) people << QStringLiteral("p%1").arg(int(next() * 25));
        // The blanks must be trimmed for this name to meet the same one above.
        if (next() < 0.3) people << QStringLiteral(" p%1 ").arg(int(next() * 25));
        // About a fifth of the events: some 12 of 60, which link, but some 190 of 960, which is
        // over the limit of 40 and links none.
        if (next() < 0.2) people << QStringLiteral("everyone");
        if (next() < 0.6) places << QStringLiteral("l%1").arg(int(next() * 40));
        const double r = 0.13 + 0.87 * next();
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * next();
        out << o3Node(QStringLiteral("ev-%1").arg(i), r, a, people, places);
    }
    return out;
}

const char* o3ModeName(_OrbMode m) {
    return m == _OrbMode::galaxy ? "galaxy" : m == _OrbMode::network ? "network" : "universe";
}

QByteArray o3OracleInput(const RsOrbitNodes& nodes, int arms, _OrbMode mode) {
    QJsonArray arr;
    for (const auto& n : nodes)
        arr.append(QJsonObject{{"id", n->event->id},
                               {"r", n->radius},
                               {"a", n->angle},
                               {"people", QJsonArray::fromStringList(n->event->people)},
                               {"places", QJsonArray::fromStringList(n->event->places)}});
    return QJsonDocument(QJsonObject{{"mode", o3ModeName(mode)}, {"arms", arms}, {"nodes", arr}}).toJson();
}

// Positions may differ by 1e-9, but links must agree in both ends and in order. The ASSERT macros
// need a void function and leave only this helper, so the caller goes on with its next mode after
// a failure.
void o3ExpectOracle(const RsOrbitNodes& nodes, const QStringList& tracks, _OrbMode mode) {
    const _O3Data ours = _o3Build(nodes, tracks, mode);
    const QJsonObject want = o3Oracle({}, o3OracleInput(nodes, int(tracks.size()), mode)).object();
    const QJsonArray items = want[u"items"].toArray(), edges = want[u"edges"].toArray();
    ASSERT_EQ(items.size(), ours.items.size());
    ASSERT_EQ(edges.size(), ours.edges.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonArray w = items[i].toArray();
        ASSERT_NEAR(ours.items[i].x, w[0].toDouble(), 1e-9) << o3ModeName(mode) << " item " << i;
        ASSERT_NEAR(ours.items[i].y, w[1].toDouble(), 1e-9) << o3ModeName(mode) << " item " << i;
        ASSERT_NEAR(ours.items[i].z, w[2].toDouble(), 1e-9) << o3ModeName(mode) << " item " << i;
        ASSERT_EQ(ours.items[i].node, nodes[i]);
    }
    for (qsizetype i = 0; i < edges.size(); ++i) {
        const QJsonArray w = edges[i].toArray();
        ASSERT_EQ(ours.edges[i].first, w[0].toInt()) << "edge " << i;
        ASSERT_EQ(ours.edges[i].second, w[1].toInt()) << "edge " << i;
    }
}

TEST_F(O3Graph, SixtyNodesMatchTheOracleInEveryMode) {
    const RsOrbitNodes nodes = o3FixtureNodes(60, 11);
    for (const _OrbMode m : {_OrbMode::universe, _OrbMode::galaxy, _OrbMode::network})
        o3ExpectOracle(nodes, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, m);
}

TEST_F(O3Graph, NodesPastTheRelaxationCapMatchTheOracle) {
    // 960 nodes: the first 900 relax, the rest keep their seeds; links reach past the cap too.
    const RsOrbitNodes nodes = o3FixtureNodes(960, 5);
    const QStringList tracks = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    o3ExpectOracle(nodes, tracks, _OrbMode::network);
    o3ExpectOracle(nodes, tracks, _OrbMode::galaxy);
}

TEST_F(O3Graph, OneOrNoTrackGivesOneGalaxyArm) {
    // At angle pi/2 + 3 the node stands in sector 1 of two; with one arm it winds from arm 0.
    const RsOrbitNodes nodes = {o3Node(QStringLiteral("g"), 0.5, std::numbers::pi / 2 + 3.0)};
    const _O3Data none = _o3Build(nodes, {}, _OrbMode::galaxy);
    const _O3Data one = _o3Build(nodes, {QStringLiteral("A")}, _OrbMode::galaxy);
    // Counted from -pi / 2 the angle is pi + 3, about 6.14; in sectors of width pi that is 1.95,
    // so sector 1.
    const _O3Data two = _o3Build(nodes, {QStringLiteral("A"), QStringLiteral("B")}, _OrbMode::galaxy);
    // Radius 0.5 winds by half of 2.6 pi, and a hash of the id shifts the angle, so the expected
    // value has to use the node's own id.
    const double th = 0.5 * 2.6 * std::numbers::pi + (_hash01(QStringLiteral("g"), 13) - 0.5) * 0.55;
    EXPECT_NEAR(one.items[0].x, 0.5 * std::cos(th), 1e-12);
    EXPECT_NEAR(one.items[0].y, 0.5 * std::sin(th), 1e-12);
    EXPECT_EQ(none.items[0].x, one.items[0].x);
    EXPECT_NEAR(two.items[0].x, 0.5 * std::cos(th + std::numbers::pi), 1e-12);
}

TEST_F(O3Graph, RelaxationCases) {
    const double a = 0.3;
    struct Case {
        const char* name;
        RsOrbitNodes nodes;
        bool moves;
    };
    // The twins share one id, so values hashed from it are equal, and 0.01 of angle at radius 0.6
    // is only about 0.006 along the arc.
    const Case cases[] = {
        {"one node is not relaxed", {o3Node(QStringLiteral("solo"), 0.6, a)}, false},
        // Two nodes at one place on the shell, nothing shared: only the push and the shell act.
        {"two unrelated close nodes push apart",
         {o3Node(QStringLiteral("twin"), 0.6, a), o3Node(QStringLiteral("twin"), 0.6, a + 0.01)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _O3Data seeded = _o3Build(c.nodes, {}, _OrbMode::universe);
        const _O3Data relaxed = _o3Build(c.nodes, {}, _OrbMode::network);
        EXPECT_TRUE(relaxed.edges.isEmpty());
        bool moved = false;
        for (qsizetype i = 0; i < seeded.items.size(); ++i)
            moved |= seeded.items[i].x != relaxed.items[i].x || seeded.items[i].z != relaxed.items[i].z;
        EXPECT_EQ(moved, c.moves);
        if (c.moves) {
            const auto& p = relaxed.items;
            const double before = std::hypot(seeded.items[0].x - seeded.items[1].x, seeded.items[0].y - seeded.items[1].y,
                                             seeded.items[0].z - seeded.items[1].z);
            const double after = std::hypot(p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z);
            EXPECT_GT(after, before);
            // Each stays near its shell.
            for (const auto& it : p) EXPECT_NEAR(std::hypot(it.x, it.y, it.z), 0.6, 0.02);
        }
    }
}

TEST_F(O3Graph, NodesPastTheCapStayAndTheirLinksDoNotPull) {
    RsOrbitNodes nodes = o3FixtureNodes(kO3RelaxCap + 2, 9);
    const _O3Data seeded = _o3Build(nodes, {}, _OrbMode::universe);
    QList<_O3> withLink = seeded.items, without = seeded.items;
    // Each link joins a node inside the cap to one past it. Such a link may move neither end, so
    // the result must equal the run without links exactly.
    _o3Relax(withLink, {{0, kO3RelaxCap}, {1, kO3RelaxCap + 1}});
    _o3Relax(without, {});
    for (int i = 0; i < kO3RelaxCap + 2; ++i) {
        ASSERT_EQ(withLink[i].x, without[i].x) << i;
        ASSERT_EQ(withLink[i].z, without[i].z) << i;
    }
    for (const int i : {kO3RelaxCap, kO3RelaxCap + 1}) {
        EXPECT_EQ(withLink[i].x, seeded.items[i].x);
        EXPECT_EQ(withLink[i].y, seeded.items[i].y);
        EXPECT_EQ(withLink[i].z, seeded.items[i].z);
    }
    // A link inside the cap does pull.
    QList<_O3> inside = seeded.items;
    // Without this check the comparisons above would also hold if links were ignored altogether.
    _o3Relax(inside, {{0, 500}});
    EXPECT_NE(inside[0].x, without[0].x);
}

TEST_F(O3Graph, LinkRules) {
    auto sharing = [](int count, const QString& person) {
        RsOrbitNodes out;
        for (int i = 0; i < count; ++i)
            out << o3Node(QStringLiteral("n%1").arg(i, 5, 10, QChar(u'0')), 0.5, 0.1 * i, {person});
        return out;
    };
    struct Case {
        const char* name;
        RsOrbitNodes nodes;
        QList<QPair<int, int>> edges;
    };
    QList<QPair<int, int>> chain39;
    // A group is chained, not fully joined: 40 events give the 39 links 0-1 to 38-39, not 780
    // pairs.
    for (int i = 1; i < 40; ++i) chain39.append({i - 1, i});
    RsOrbitNodes both = {o3Node(QStringLiteral("a"), 0.5, 0, {QStringLiteral("Kim")}, {QStringLiteral("Seoul")}),
                         o3Node(QStringLiteral("b"), 0.5, 1, {QStringLiteral("Kim")}, {QStringLiteral("Seoul")})};
    // Only a and b meet once trimmed. The blank name and the null one join nothing, not even each
    // other.
    RsOrbitNodes blanks = {o3Node(QStringLiteral("a"), 0.5, 0, {QStringLiteral(" Kim")}),
                           o3Node(QStringLiteral("b"), 0.5, 1, {QStringLiteral("Kim\t")}),
                           o3Node(QStringLiteral("c"), 0.5, 2, {QStringLiteral("kim")}),
                           o3Node(QStringLiteral("d"), 0.5, 3, {QStringLiteral("K im")}),
                           o3Node(QStringLiteral("e"), 0.5, 4, {QStringLiteral("   ")}),
                           o3Node(QStringLiteral("f"), 0.5, 5, {QString()})};
    // A person in one event and a place of the same name in the other are not joined either.
    RsOrbitNodes twice = {o3Node(QStringLiteral("a"), 0.5, 0, {QStringLiteral("Kim"), QStringLiteral("Kim")}),
                          o3Node(QStringLiteral("b"), 0.5, 1, {}, {QStringLiteral("Kim")})};
    RsOrbitNodes apart = {o3Node(QStringLiteral("a"), 0.5, 0, {QStringLiteral("A")}, {QStringLiteral("X")}),
                          o3Node(QStringLiteral("b"), 0.5, 1, {QStringLiteral("B")}, {QStringLiteral("Y")})};
    // Places come after people: the person chain 0-2 first, then the place chain 0-1, 1-2.
    RsOrbitNodes order = {o3Node(QStringLiteral("a"), 0.5, 0, {}, {QStringLiteral("P")}),
                          o3Node(QStringLiteral("b"), 0.5, 1, {}, {QStringLiteral("P")}),
                          o3Node(QStringLiteral("c"), 0.5, 2, {QStringLiteral("Q")}, {QStringLiteral("P")})};
    // Event 0 needs both names: Q gives 0-2 first, and P then adds 0-1 and 1-2.
    order[0]->event->people = {QStringLiteral("Q")};
    const Case cases[] = {
        {"41 events of one person link none", sharing(41, QStringLiteral("Kim")), {}},
        {"40 events of one person chain in order", sharing(40, QStringLiteral("Kim")), chain39},
        {"a person and a place shared give one link", both, {{0, 1}}},
        {"names are trimmed, case and inner blanks count", blanks, {{0, 1}}},
        {"a name twice in one event is no link to itself", twice, {}},
        {"events sharing nothing", apart, {}},
        {"people before places", order, {{0, 2}, {0, 1}, {1, 2}}},
        {"one person in 5,000 events", sharing(5000, QStringLiteral("Kim")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_o3Build(c.nodes, {}, _OrbMode::universe).edges, c.edges);
    }
}

TEST_F(O3Graph, LinksStopAtTheCap) {
    // 3,000 events in pairs by person, and each also shares a place with its neighbour: 1,500 person
    // links come first, then place links until the cap.
    RsOrbitNodes nodes;
    // People pair 0-1, 2-3 and so on, places pair 1-2, 3-4 and so on, which would make 1500 + 1499
    // = 2999 links without a cap.
    for (int i = 0; i < 3000; ++i)
        nodes << o3Node(QStringLiteral("c%1").arg(i), 0.5, 0, {QStringLiteral("p%1").arg(i / 2)},
                        {QStringLiteral("l%1").arg((i + 1) / 2)});
    const _O3Data g = _o3Build(nodes, {}, _OrbMode::universe);
    ASSERT_EQ(g.edges.size(), kO3LinkCap);
    EXPECT_EQ(g.edges[0], (QPair<int, int>(0, 1)));
    EXPECT_EQ(g.edges[1499], (QPair<int, int>(2998, 2999)));
    EXPECT_EQ(g.edges[1500], (QPair<int, int>(1, 2)));
    // Counting k from 0, place link k joins 2k + 1 and 2k + 2. The last one here has k = 699, so
    // 1500 + 700 = 2200 links were made; a change to kO3LinkCap needs this pair worked out again.
    EXPECT_EQ(g.edges.last(), (QPair<int, int>(1399, 1400)));
}

TEST_F(O3Graph, TwelveThousandEventsRelaxOnlyTheFirstNineHundred) {
    RsOrbitNodes nodes = o3FixtureNodes(12000, 3);
    const _O3Data seeded = _o3Build(nodes, {}, _OrbMode::universe);
    const _O3Data net = _o3Build(nodes, {}, _OrbMode::network);
    ASSERT_EQ(net.items.size(), 12000);
    EXPECT_LE(net.edges.size(), kO3LinkCap);
    int moved = 0;
    for (int i = 0; i < 12000; ++i) {
        const auto &a = seeded.items[i], &b = net.items[i];
        ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << i;
        if (a.x != b.x || a.y != b.y || a.z != b.z) {
            ASSERT_LT(i, kO3RelaxCap);
            ++moved;
        }
    }
    // More than half of the capped nodes must move, otherwise a relaxation that does nothing would
    // pass.
    EXPECT_GT(moved, kO3RelaxCap / 2);
}

TEST_F(O3Graph, NodesThatAreNotNumbersSeedAtTheCentre) {
    auto bad = o3Node(QStringLiteral("bad"), std::nan(""), std::numeric_limits<double>::infinity());
    const RsOrbitNodes nodes = {bad, o3Node(QStringLiteral("ok"), 0.5, 0)};
    for (const _OrbMode m : {_OrbMode::universe, _OrbMode::galaxy, _OrbMode::network}) {
        const _O3Data g = _o3Build(nodes, {}, m);
        // The good node is checked too, since a NaN position could spread to it through the push
        // between nodes in network mode.
        for (const auto& it : g.items) EXPECT_TRUE(std::isfinite(it.x) && std::isfinite(it.y) && std::isfinite(it.z));
    }
}

// The key is year * 10000 + month * 100 + day, with -1 for a missing month or day. So 1863 alone
// gives 18630000 - 101 = 18629899, after the last day of 1862 (18621231) and before January 1863
// without a day (18630099). A month above 99 is held to 99, and a negative day counts as -1.
TEST_F(O3Graph, DateKeys) {
    struct Case {
        const char* y;
        const char* m;
        const char* d;
        qint64 key;
    };
    const Case cases[] = {
        {"1863", "", "", 1863 * 10000 - 101},
        {"1863", "4", "", 1863 * 10000 + 400 - 1},
        {"1863", "4", "21", 1863 * 10000 + 421},
        {"-500", "", "", -500 * 10000 - 101},
        {"", "", "", kRsNoYear * 10000 - 101},
        // Thirty digits are no number at all: the event has no year.
        {"999999999999999999999999999999", "1", "1", kRsNoYear * 10000 + 101},
        // Years near the 64-bit bound are held to 2^40 years, so the key cannot overflow.
        {"999999999999999999", "1", "1", (qint64(1) << 40) * 10000 + 101},
        {"-9223372036854775807", "", "", -(qint64(1) << 40) * 10000 - 101},
        {"1863", "999999999999", "-7", 1863 * 10000 + 9900 - 1},
    };
    for (const Case& c : cases) {
        ResearchEvent e(QStringLiteral("k"), QString(), QStringLiteral("A"));
        e.year = QString::fromLatin1(c.y), e.mon = QString::fromLatin1(c.m), e.day = QString::fromLatin1(c.d);
        EXPECT_EQ(_ymdKey(e), c.key) << c.y << "." << c.m << "." << c.d;
    }
}

// Gives each test a fresh view state and nodes with chosen dates, so the sequence rules can be
// tried without running a layout.
class O3Seq : public OrbitTest {
  protected:
    std::unique_ptr<_RsOrbitViewState> s;
    void SetUp() override {
        OrbitTest::SetUp();
        s = std::make_unique<_RsOrbitViewState>(orbParams({}));
    }
    void TearDown() override {
        // dispose comes before the state is destroyed, and the base fixture goes last, the reverse
        // of SetUp.
        s->dispose();
        s.reset();
        OrbitTest::TearDown();
    }
    std::shared_ptr<_RsOrbitNode> dated(const char* id, const char* y, const char* m = "", const char* track = "A") {
        auto n = o3Node(QString::fromUtf8(id), 0.5, 0);
        n->event->year = QString::fromLatin1(y);
        n->event->mon = QString::fromLatin1(m);
        n->event->track = QString::fromUtf8(track);
        return n;
    }
    QStringList seqIds() const {
        QStringList out;
        for (const auto& n : s->seq) out << n->event->id;
        return out;
    }
};

TEST_F(O3Seq, TheSequenceIsInTimeOrderTiesById) {
    s->nodes = {dated("b", "1850", "3"), dated("a", "1850", "3"), dated("c", "1850"), dated("d", "1700"),
                dated("B", "1850", "3")};
    s->layoutKey = 7;
    // The _OrbitUi is a temporary; the sequence it builds stays in the state, where seqIds reads
    // it.
    _OrbitUi{*s}._ensureSeq();
    // c has no month, so its key 18499899 comes before the 18500299 of the March events. Equal
    // keys are ordered by id with case counting, which puts B before a.
    EXPECT_EQ(seqIds(), (QStringList{"d", "c", "B", "a", "b"}));
}

TEST_F(O3Seq, ShownCountFollowsProgress) {
    for (int i = 0; i < 10; ++i) s->nodes << dated(QByteArray::number(i).constData(), "1850");
    s->layoutKey = 1;
    _OrbitUi ui{*s};
    ui._ensureSeq();
    // The count is progress times 10, rounded up and held to 0 to 10: 0.55 gives 5.5, so 6 are
    // shown. NaN shows everything.
    const struct {
        double progress;
        int shown;
    } cases[] = {{0, 0}, {0.01, 1}, {0.1, 1}, {0.55, 6}, {0.999, 10}, {1, 10}, {2, 10}, {-1, 0},
                 {std::nan(""), 10}, {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        s->progress = c.progress;
        EXPECT_EQ(ui._shownCount(), c.shown) << c.progress;
        const RsOrbitNodes vis = ui._visNodes();
        ASSERT_EQ(vis.size(), c.shown);
        for (int i = 0; i < c.shown; ++i) EXPECT_EQ(vis[i], s->seq[i]);
    }
}

TEST_F(O3Seq, MajorEventsOnlyKeepsPicturesAndLifeTracksAndDropsTheSelection) {
    auto pic = dated("pic", "1900");
    pic->event->images = {QStringLiteral("a.jpg")};
    auto blankPic = dated("blank", "1800");
    // A blank path is no picture, so this event is dropped below.
    blankPic->event->images = {QStringLiteral("  ")};
    // The track must match exactly: near differs from sol by one trailing blank and is dropped.
    s->nodes = {dated("plain", "1700"), pic, dated("life", "1860", "", "메로넬 생애"), blankPic,
                dated("guard", "1950", "", "수호자 단노르의 일대기"), dated("early", "1600", "", "오케브 생애"),
                dated("sol", "1870", "", "솔바르 생애"), dated("near", "1870", "", "솔바르 생애 ")};
    s->layoutKey = 3;
    _OrbitUi ui{*s};
    ui._ensureSeq();
    EXPECT_EQ(s->seq.size(), 8);
    s->sel3 = 4;
    ui._ensureSeq();
    EXPECT_EQ(s->sel3, 4) << "an unchanged sequence keeps the selection";
    // layoutKey and the nodes stay the same here, so the switch alone must trigger the rebuild.
    s->majorOnly = true;
    ui._ensureSeq();
    EXPECT_EQ(seqIds(), (QStringList{"early", "life", "sol", "pic", "guard"}));
    // Eight events became five, so position 4 no longer means the same event; -1 stands for no
    // selection.
    EXPECT_EQ(s->sel3, -1);
}

TEST_F(O3Seq, TheGraphIsKeptForUniverseAndRebuiltForGalaxyAndNetwork) {
    s->nodes = {dated("a", "1850"), dated("b", "1851")};
    s->layoutKey = 5;
    _OrbitUi ui{*s};
    ui._ensureSeq();
    s->mode = _OrbMode::universe;
    const auto uni = ui._o3Data();
    s->mode = _OrbMode::flat;
    // Flat and mindmap get the very graph held for universe; the comparison is by identity, not
    // content.
    EXPECT_EQ(ui._o3Data(), uni);
    s->mode = _OrbMode::mindmap;
    EXPECT_EQ(ui._o3Data(), uni);
    s->progress = 0.5, s->yaw = 2, s->zoom = 3, s->hov3 = 1;
    EXPECT_EQ(ui._o3Data(), uni) << "playback, camera and hover keep the graph";
    s->mode = _OrbMode::galaxy;
    const auto gal = ui._o3Data();
    EXPECT_NE(gal, uni);
    EXPECT_EQ(ui._o3Data(), gal);
    s->mode = _OrbMode::network;
    const auto net = ui._o3Data();
    EXPECT_NE(net, gal);
    // A new layout makes a new sequence, which drops the graph and the selection.
    s->sel3 = 1;
    s->layoutKey = 6;
    ui._ensureSeq();
    // _ensureSeq only drops the graph; the next _o3Data call builds the new one.
    EXPECT_EQ(s->o3, nullptr);
    EXPECT_EQ(s->sel3, -1);
    EXPECT_NE(ui._o3Data(), net);
    // So does a changed node count under the same key.
    const auto again = ui._o3Data();
    // The key stays 6 while the count goes from 2 to 3, so the key alone is not enough to spot a
    // change.
    s->nodes << dated("c", "1852");
    ui._ensureSeq();
    EXPECT_EQ(s->seq.size(), 3);
    EXPECT_NE(ui._o3Data(), again);
}

} // namespace
} // namespace zelvora::test
