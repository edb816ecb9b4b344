/*
 * Checks the map model without painting it: where nodes are placed, which are shown or dimmed,
 * what survives a closed map, and how the view zooms. A state is built from fixture events,
 * initState places the categories, toggles open facets and fan out their nodes, and derive then
 * works out the shown nodes, edges and dimming that the checks read. Placement is compared with a
 * python script that gets the same job as JSON, with a few positions worked out by hand beside it.
 * Fans depend on what already stands on the map, so the order of calls in a test is part of what
 * it checks.
 */
#include "mm_fixture.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/research/mind_map/mind_map_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Positions the python oracle gives for the job.
QHash<QString, QPointF> mmOracle(const QJsonObject& job) {
    QProcess py;
    py.start(QStringLiteral("python3"), {sourceDir() + QStringLiteral("/tests/research/mind_map/mm_oracle.py")});
    py.write(QJsonDocument(job).toJson());
    // Closing the channel marks the end of the job; a script that reads its input to the end would
    // otherwise keep waiting until the timeout.
    py.closeWriteChannel();
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    QHash<QString, QPointF> out;
    const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    // Each key holds an [x, y] pair. Output that isn't a JSON object leaves the hash empty, which
    // is why the callers assert its size before looping: a loop over nothing would pass.
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), {it->toArray()[0].toDouble(), it->toArray()[1].toDouble()});
    return out;
}

// Keeps the order of the keys, since a fan hands out its slots in that order.
QJsonArray mmKeysJson(const QStringList& keys) {
    QJsonArray a;
    for (const QString& k : keys) a.append(k);
    return a;
}

class MmModel : public ::testing::Test {
  protected:
    // A disposed state leaves its layout in this cache and a later initState takes it up, so one
    // test's positions could otherwise show up in the next.
    void SetUp() override { rsMindCache().clear(); }
};

TEST_F(MmModel, ElevenCategoriesStandOnTwoRingsAsThePythonRulesPlaceThem) {
    RsEventList evs;
    QStringList tracks;
    for (int i = 0; i < 11; ++i) {
        // Padded to two digits, t00 to t10, so that sorting by text and by number agree.
        tracks.append(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
        evs.append(mmEvent(QStringLiteral("e%1").arg(i), tracks.last()));
    }
    _RsMindMapState s(mmParams(evs, tracks));
    s.initState();
    ASSERT_EQ(s._cats, tracks);
    // With the hub at (6000, 4500), the first ring is an ellipse with radii 390 and 300 and a step
    // of 36 degrees from the top. The second category is thus at 6000 + 390 sin 36° = 6229.24 and
    // 4500 - 300 cos 36° = 4257.29. The eleventh no longer fits on it and stands 460 below the
    // hub.
    const QPointF first = s._pos.value(QStringLiteral("c:t00"));
    const QPointF second = s._pos.value(QStringLiteral("c:t01"));
    const QPointF eleventh = s._pos.value(QStringLiteral("c:t10"));
    EXPECT_NEAR(first.x(), 6000, 1e-9);
    EXPECT_NEAR(first.y(), 4200, 1e-9);
    EXPECT_NEAR(second.x(), 6229.24, 0.005);
    EXPECT_NEAR(second.y(), 4257.29, 0.005);
    EXPECT_NEAR(eleventh.x(), 6000, 1e-9);
    EXPECT_NEAR(eleventh.y(), 4960, 1e-9);
    QJsonObject job;
    job["cats"] = mmKeysJson(tracks);
    const auto want = mmOracle(job);
    ASSERT_EQ(want.size(), 11);
    for (auto it = want.begin(); it != want.end(); ++it) {
        EXPECT_NEAR(s._pos.value(it.key()).x(), it->x(), 1e-9) << it.key().toStdString();
        EXPECT_NEAR(s._pos.value(it.key()).y(), it->y(), 1e-9) << it.key().toStdString();
    }
}

TEST_F(MmModel, FansMatchThePythonRulesAboveOnAndBesideTheHubAndWhenCrowded) {
    struct Case {
        const char* name;
        QPointF parent;
        int children;
        const char* prefix;
        double r0;
    };
    // The prefixes differ from case to case, so no key of one fan is already placed by another.
    // The mark * stands for mixed sizes: every third key is a person's small box, the others are
    // event cards.
    const Case cases[] = {
        {"straight above fans upwards in rows", {6000, 4200}, 7, "e:a", 240},
        {"on the hub fans right in columns", {6000, 4500}, 7, "p:b", 220},
        {"left and below", {5200, 4900}, 13, "e:c", 200},
        {"a second fan into the first", {6000, 4200}, 30, "l:d", 220},
        {"columns through the hub and a column fan, sizes mixed", {6100, 4450}, 40, "*", 240},
    };
    _RsMindMapState s(mmParams({}));
    s.initState();
    QJsonArray fans;
    for (const Case& c : cases) {
        QStringList keys;
        for (int i = 0; i < c.children; ++i)
            keys.append(*c.prefix == '*' ? QString::fromLatin1(i % 3 ? "e:m" : "p:m") + QString::number(i)
                                         : QString::fromLatin1(c.prefix) + QString::number(i));
        // The fans share one state and are laid one after another, so each has to go round the
        // earlier ones. The job lists them in the same order; another order would give other
        // positions.
        s._fan(c.parent, keys, c.r0);
        QJsonObject f;
        f["parent"] = QJsonArray{c.parent.x(), c.parent.y()};
        f["keys"] = mmKeysJson(keys);
        f["r0"] = c.r0;
        fans.append(f);
    }
    QJsonObject job;
    job["fans"] = fans;
    const auto want = mmOracle(job);
    // The five fans name 7 + 7 + 13 + 30 + 40 = 97 different keys, and the state holds nothing
    // else because its map has no events.
    ASSERT_EQ(want.size(), s._pos.size());
    for (auto it = want.begin(); it != want.end(); ++it) {
        EXPECT_NEAR(s._pos.value(it.key()).x(), it->x(), 1e-9) << it.key().toStdString();
        EXPECT_NEAR(s._pos.value(it.key()).y(), it->y(), 1e-9) << it.key().toStdString();
    }
    // Above the hub: rows upwards, six centred on the parent and the seventh alone above them.
    for (int i = 0; i < 6; ++i) {
        // The step of 228 is a card's width of 210 and a gap of 18. Six cards are centred around
        // index 2.5, so they run from 5430 to 6570.
        EXPECT_NEAR(s._pos.value(QStringLiteral("e:a%1").arg(i)).x(), 6000 + (i - 2.5) * 228, 1e-9);
        EXPECT_LT(s._pos.value(QStringLiteral("e:a%1").arg(i)).y(), 4200);
    }
    EXPECT_NEAR(s._pos.value(QStringLiteral("e:a6")).x(), 6000, 1e-9);
    // On the hub: columns to the right.
    EXPECT_GT(s._pos.value(QStringLiteral("p:b0")).x(), 6000 + 0.75 * 220);
    // The seventh person is alone in its column and so stands level with the parent.
    EXPECT_NEAR(s._pos.value(QStringLiteral("p:b6")).y(), 4500, 1e-9);
}

TEST_F(MmModel, AFanPlacesEachNewKeyOnceAroundWhatStandsAndLeavesPlacedKeysWhereTheyAre) {
    const QPointF parent(6000, 4200);
    // A node standing where the fan's first slot would be: the fan must go round it.
    const QPointF standing(6000, 4200 - (0.55 * 240 + 76 / 2.0));
    _RsMindMapState alone(mmParams({}));
    alone._pos.insert(QStringLiteral("e:x"), standing);
    alone._fan(parent, {QStringLiteral("e:a"), QStringLiteral("e:b")});
    _RsMindMapState s(mmParams({}));
    s._pos.insert(QStringLiteral("e:x"), standing);
    // Only a and b need a slot here: x already has a place and the second a repeats the first. The
    // result must match the fan above, which was given just those two.
    s._fan(parent, {QStringLiteral("e:a"), QStringLiteral("e:x"), QStringLiteral("e:b"), QStringLiteral("e:a")});
    EXPECT_EQ(s._pos.size(), 3);
    EXPECT_EQ(s._pos.value(QStringLiteral("e:x")), standing);
    for (const QString& k : {QStringLiteral("e:a"), QStringLiteral("e:b")}) {
        EXPECT_EQ(s._pos.value(k), alone._pos.value(k)) << k.toStdString() << ": a repeated or placed key took a slot";
        // The key is itself in _pos at this very spot, so it is passed along to keep its own box
        // out of the overlap check.
        EXPECT_FALSE(s._hits(s._pos.value(k), _RsMindMapState::_sizeOf(k), k)) << k.toStdString();
    }
    // Keys shorter than their kind or with another kind get the small box.
    const std::pair<const char*, QSizeF> sizes[] = {
        {"c:t", {190, 54}}, {"e:", {210, 76}}, {"p:a", {150, 40}}, {"c", {150, 40}}, {"e", {150, 40}}, {"ce:", {150, 40}}, {"", {150, 40}},
    };
    // The colon has to be the second character: "e:" with no name after it is still an event,
    // while "ce:" is not a category.
    for (const auto& [key, size] : sizes) EXPECT_EQ(_RsMindMapState::_sizeOf(QString::fromLatin1(key)), size) << key;
}

// Opening a track's events fans them from its category in date order, each event once, beside
// what the tracks opened before placed.
TEST_F(MmModel, OpeningEventFacetsFansEachTracksEventsInDateOrderAsThePythonRulesPlaceThem) {
    // Track b takes the same years backwards, so the two tracks need different orders. The year
    // 1844 occurs twice to test ties.
    const int years[] = {1850, 1844, 1847, 1844, 1861, 1839, 1848, 1852, 1845};
    RsEventList evs;
    for (int i = 0; i < 9; ++i) {
        evs.append(mmEvent(QStringLiteral("a%1").arg(i), QStringLiteral("a"), {}, {}, QString::number(years[i])));
        evs.append(mmEvent(QStringLiteral("b%1").arg(i), QStringLiteral("b"), {}, {}, QString::number(years[8 - i])));
    }
    _RsMindMapState s(mmParams(evs));
    s.initState();
    // Track a is opened first, so b's fan has to go round a's cards; the job below keeps that
    // order.
    s._toggleFacet(QStringLiteral("a"), QStringLiteral("e"));
    s._toggleFacet(QStringLiteral("b"), QStringLiteral("e"));
    // Years in order, ties as listed.
    QJsonArray fans;
    for (const char* t : {"a", "b"}) {
        std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8};
        const auto yearOf = [&](int i) { return *t == 'a' ? years[i] : years[8 - i]; };
        // The sort has to be stable for the tie to stay as listed. For track a the order is a5,
        // a1, a3, a8, a2, a6, a0, a7, a4, with a1 and a3 both from 1844.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return yearOf(x) < yearOf(y); });
        QStringList keys;
        for (int i : order) keys.append(QStringLiteral("e:%1%2").arg(QLatin1String(t)).arg(i));
        // The parent is named by its key instead of a point, as the category is placed by the same
        // job.
        fans.append(QJsonObject{{"parent", QStringLiteral("c:") + QLatin1String(t)}, {"keys", mmKeysJson(keys)}, {"r0", 240}});
    }
    QJsonObject job;
    job["cats"] = QJsonArray{"a", "b"};
    job["fans"] = fans;
    const auto want = mmOracle(job);
    // Two categories and nine events for each of them.
    ASSERT_EQ(want.size(), 20);
    ASSERT_EQ(s._pos.size(), 20);
    for (auto it = want.begin(); it != want.end(); ++it) {
        // Asserted first because value() gives (0, 0) for a missing key, which would read as a
        // wrong position.
        ASSERT_TRUE(s._pos.contains(it.key())) << it.key().toStdString();
        EXPECT_NEAR(s._pos.value(it.key()).x(), it->x(), 1e-9) << it.key().toStdString();
        EXPECT_NEAR(s._pos.value(it.key()).y(), it->y(), 1e-9) << it.key().toStdString();
    }
}

// Entries without a place that stood before the fan (their y looks like a fan's turn) are no
// slot of the fan's keys: they keep their value and the fan lands as on a map without them.
TEST_F(MmModel, EntriesLeftUnplacedBeforeAFanKeepTheirValueAndTakeNoneOfItsSlots) {
    const QPointF parent(6000, 4200);
    const QStringList keys{QStringLiteral("e:a"), QStringLiteral("e:b"), QStringLiteral("e:c")};
    _RsMindMapState alone(mmParams({}));
    alone._fan(parent, keys);
    _RsMindMapState s(mmParams({}));
    // An x that is not a number marks an entry without a place; the y values run through 0, 1 and
    // 2.
    for (int i = 0; i < 30; ++i) s._pos.insert(QStringLiteral("p:d%1").arg(i), QPointF(qQNaN(), double(i % 3)));
    s._fan(parent, keys);
    for (const QString& k : keys) EXPECT_EQ(s._pos.value(k), alone._pos.value(k)) << k.toStdString();
    for (int i = 0; i < 30; ++i) {
        const QPointF d = s._pos.value(QStringLiteral("p:d%1").arg(i));
        // NaN is not equal to itself, so comparing whole points would fail even for an untouched
        // entry; x and y are checked apart.
        EXPECT_TRUE(std::isnan(d.x())) << i;
        EXPECT_EQ(d.y(), double(i % 3)) << i;
    }
}

TEST_F(MmModel, FacetsFocusDimmingAndTheBranchThatMovesOnce) {
    const QString track = QStringLiteral("tr");
    auto a = mmEvent(QStringLiteral("a"), track, {QStringLiteral("Ann")}, {QStringLiteral("Oslo")});
    auto b = mmEvent(QStringLiteral("b"), track, {QStringLiteral("Ann"), QStringLiteral("Bo")});
    auto other = mmEvent(QStringLiteral("o"), QStringLiteral("other"), {QStringLiteral("Ann")});
    _RsMindMapState s(mmParams({a, b, other}));
    s.initState();
    s.derive();
    // One edge from the hub to each of the two categories, as nothing is open yet.
    ASSERT_EQ(s._edges.size(), 2);
    s._toggleFacet(track, QStringLiteral("p"));
    // Ann is expanded while no events facet is open, so her events come onto the map through her
    // alone. The derive that follows is needed before nodes or dimming can be read.
    s._toggleXp(QStringLiteral("p:Ann"));
    s.derive();
    // The person's events are shown; the category's events facet is closed, so the category dims.
    EXPECT_TRUE(s._evNodes.contains(QStringLiteral("e:a")));
    EXPECT_TRUE(s.dimmed(QStringLiteral("c:tr")) == false) << "the category is the person's parent";
    EXPECT_TRUE(s.dimmed(QStringLiteral("c:other")));
    EXPECT_FALSE(s.dimmed(QStringLiteral("e:b")));
    // Bo shares event b with Ann, but a shared event is not enough to keep him bright.
    EXPECT_TRUE(s.dimmed(QStringLiteral("p:Bo")));
    // With the events facet of the other category open, that category shows one of Ann's events
    // and stays bright.
    s._toggleFacet(QStringLiteral("other"), QStringLiteral("e"));
    // Set by hand, so that the checks don't depend on where the toggle before left the focus.
    s._focus = QStringLiteral("p:Ann");
    s.derive();
    EXPECT_FALSE(s.dimmed(QStringLiteral("c:other")));
    EXPECT_FALSE(s.dimmed(QStringLiteral("e:o")));
    s._toggleFacet(track, QStringLiteral("e"));
    s._focus = QStringLiteral("p:Ann");
    s.derive();
    // e:a hangs under the category and under Ann: a drag of the category moves it once.
    const QPointF before = s._pos.value(QStringLiteral("e:a"));
    const QPointF ann = s._pos.value(QStringLiteral("p:Ann"));
    const QPointF otherCat = s._pos.value(QStringLiteral("c:other"));
    const QPointF o = s._pos.value(QStringLiteral("e:o"));
    // Two paths lead to e:a, straight from the category and by way of Ann. If each path moved it,
    // it would shift by (20, -10) instead of (10, -5).
    s._moveTree(QStringLiteral("c:tr"), QPointF(10, -5));
    EXPECT_EQ(s._pos.value(QStringLiteral("e:a")), before + QPointF(10, -5));
    EXPECT_EQ(s._pos.value(QStringLiteral("p:Ann")), ann + QPointF(10, -5));
    EXPECT_EQ(s._pos.value(QStringLiteral("e:o")), o + QPointF(10, -5)) << "Ann's event of the other category goes with her";
    // The move goes down the branch only: e:o follows Ann, but the category it belongs to is not
    // carried along.
    EXPECT_EQ(s._pos.value(QStringLiteral("c:other")), otherCat);
    // The focus on the hub dims nothing.
    s._focus = QStringLiteral("y");
    s.derive();
    EXPECT_FALSE(s.dimmed(QStringLiteral("c:other")));
}

TEST_F(MmModel, NamesAreKeptAsStoredSortedByCodeUnitsAndBlankOnesSkipped) {
    auto a = mmEvent(QStringLiteral("a"), QStringLiteral("t"),
                     {QStringLiteral(" Ann"), QStringLiteral("Ann"), QStringLiteral("   "), QString(), QStringLiteral("bea"),
                      QStringLiteral("한나"), QStringLiteral("Zed"), QStringLiteral("Ann")});
    _RsMindMapState s(mmParams({a}));
    s.initState();
    // The leading space makes " Ann" a name of its own, while the repeated "Ann" appears once. By
    // code unit a space comes before capitals, capitals before small letters, and Hangul after
    // them, so Zed stands before bea.
    EXPECT_EQ(s._peopleOf(QStringLiteral("t")),
              (QStringList{QStringLiteral(" Ann"), QStringLiteral("Ann"), QStringLiteral("Zed"), QStringLiteral("bea"), QStringLiteral("한나")}));
    // The key is the prefix with the name exactly as stored, space included; the lookup also tells
    // capitals from small letters.
    EXPECT_EQ(s._eventsWith(QStringLiteral("p: Ann")).size(), 1);
    EXPECT_EQ(s._eventsWith(QStringLiteral("p:ann")).size(), 0);
    EXPECT_TRUE(s._placesOf(QStringLiteral("t")).isEmpty());
}

TEST_F(MmModel, ATrackHoldingABarOpensAndClosesItsFacets) {
    const QString track = QStringLiteral("a|b|");
    _RsMindMapState s(mmParams({mmEvent(QStringLiteral("x"), track)}));
    s.initState();
    s._toggleFacet(track, QStringLiteral("e"));
    s.derive();
    EXPECT_TRUE(s._evNodes.contains(QStringLiteral("e:x")));
    // A facet is stored as the track, a bar and the kind, here "a|b||e". Only a split at the last
    // bar gives back "a|b|" and "e"; one at the first bar would find a track named "a".
    EXPECT_EQ(_RsMindMapState::splitFacet(s._facets.first()), std::make_pair(track, QStringLiteral("e")));
    const QPointF at = s._pos.value(QStringLiteral("e:x"));
    s._toggleFacet(track, QStringLiteral("e"));
    s.derive();
    // Closing the facet takes the event off the shown nodes, but its entry in _pos stays, and
    // reopening uses it again.
    EXPECT_TRUE(s._evNodes.isEmpty());
    s._toggleFacet(track, QStringLiteral("e"));
    EXPECT_EQ(s._pos.value(QStringLiteral("e:x")), at) << "a reopened facet shows its nodes where they were";
}

TEST_F(MmModel, ResetKeepsTheFacetOrderAndDropsAPersonWhoseFacetIsClosed) {
    const QString t = QStringLiteral("t");
    auto a = mmEvent(QStringLiteral("a"), t, {QStringLiteral("Ann")});
    _RsMindMapState s(mmParams({a, mmEvent(QStringLiteral("b"), t)}));
    s.initState();
    s._toggleFacet(t, QStringLiteral("p"));
    s._toggleXp(QStringLiteral("p:Ann"));
    s._toggleFacet(t, QStringLiteral("e"));
    s._moveTree(QStringLiteral("c:t"), QPointF(500, 0));
    // Taken out of the list directly and not by a toggle, so Ann is still marked as expanded when
    // the reset begins and the reset itself has to drop her.
    s._facets.removeAll(QStringLiteral("t|p"));
    s.resetLayout();
    EXPECT_EQ(s._facets, QStringList{QStringLiteral("t|e")});
    EXPECT_TRUE(s._xp.isEmpty());
    // The move by 500 is undone: a single category stands 300 above the hub, the first place on
    // the ring.
    EXPECT_EQ(s._pos.value(QStringLiteral("c:t")), QPointF(6000, 4200));
    // The events facet is still open, so its cards are placed again; with the people facet closed,
    // Ann gets no place.
    EXPECT_TRUE(s._pos.contains(QStringLiteral("e:a")));
    EXPECT_FALSE(s._pos.contains(QStringLiteral("p:Ann")));
}

TEST_F(MmModel, AStaleLayoutIsRestoredWithoutItsGoneTracksAndNewNodesArePlaced) {
    {
        _RsMindMapState s(mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("keep")), mmEvent(QStringLiteral("g"), QStringLiteral("gone"))}));
        s.initState();
        s._toggleFacet(QStringLiteral("gone"), QStringLiteral("e"));
        s._toggleFacet(QStringLiteral("keep"), QStringLiteral("e"));
        s._moveTree(QStringLiteral("c:keep"), QPointF(-40, 0));
        s._tc = QTransform(0.5, 0, 0, 0.5, 12, 34);
        // Hands the layout, with its facets and view, to the cache that the next state reads in
        // initState.
        s.dispose();
    }
    // The track gone has no event left and "new" was not there when the layout was stored, so the
    // restore has to both drop and add.
    _RsMindMapState s(mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("keep")), mmEvent(QStringLiteral("new"), QStringLiteral("keep"))}));
    s.initState();
    EXPECT_TRUE(s._viewSet);
    EXPECT_EQ(s._tc, QTransform(0.5, 0, 0, 0.5, 12, 34));
    EXPECT_EQ(s._facets, QStringList{QStringLiteral("keep|e")});
    EXPECT_EQ(s._focus, QStringLiteral("c:keep"));
    s.derive();
    ASSERT_TRUE(s._pos.contains(QStringLiteral("e:new")));
    // The new card must find a free spot among the restored nodes, which keep their places.
    EXPECT_FALSE(s._hits(s._pos.value(QStringLiteral("e:new")), _RsMindMapState::_sizeOf(QStringLiteral("e:new")), QStringLiteral("e:new")));
}

TEST_F(MmModel, AnEmptyMapHasTheHubAloneAndDatesSortWithUndatedLast) {
    _RsMindMapState empty(mmParams({}));
    empty.initState();
    empty.derive();
    EXPECT_TRUE(empty._cats.isEmpty());
    EXPECT_TRUE(empty._edges.isEmpty());
    const QString t = QStringLiteral("t");
    // Event b is listed before a but has a month, and a year alone comes before the same year with
    // a month. The spaces around b's year don't count.
    _RsMindMapState s(mmParams({mmEvent(QStringLiteral("n"), t, {}, {}, QStringLiteral("1844.5")),
                                mmEvent(QStringLiteral("b"), t, {}, {}, QStringLiteral(" 1844 "), QStringLiteral("5")),
                                mmEvent(QStringLiteral("a"), t, {}, {}, QStringLiteral("1844")),
                                mmEvent(QStringLiteral("big"), t, {}, {}, QString(30, QLatin1Char('9')))}));
    s.initState();
    QStringList ids;
    for (const auto& e : s._by.value(t)) ids.append(e->id);
    // Just the first two are compared. "1844.5" is not a whole year and thirty nines don't fit a
    // 64-bit integer; both must come after the dated pair, in whichever order.
    EXPECT_EQ(ids.mid(0, 2), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(MmModel, ZoomKeepsItsBoundsAndBringsThePointerPointToTheMiddle) {
    _RsMindMapState s(mmParams({}));
    s.initState();
    const QSizeF area(800, 600);
    s.layoutArea(area);
    EXPECT_EQ(s._tc.map(kMindHub), QPointF(400, 300));
    const QPointF ptr(100, 50);
    // Has to be read before the zoom, which changes the transform it is taken from.
    const QPointF under = s._tc.inverted().map(ptr);
    s.zoomAt(ptr, 1.18, area);
    EXPECT_NEAR(s._scale(), 1.18, 1e-12);
    EXPECT_NEAR(s._tc.map(under).x(), 400, 1e-9);
    EXPECT_NEAR(s._tc.map(under).y(), 300, 1e-9);
    // Forty steps of 1.18 change the scale about 750 times over, enough to run into the lower
    // bound here and, from there, into the upper one below. Further steps must leave the scale at
    // the bound.
    for (int i = 0; i < 40; ++i) s.zoomAt(ptr, 1 / 1.18, area);
    EXPECT_NEAR(s._scale(), kMindScaleLo, 1e-12);
    for (int i = 0; i < 40; ++i) s.zoomAt(ptr, 1.18, area);
    EXPECT_NEAR(s._scale(), kMindScaleHi, 1e-12);
    s.centre(area);
    EXPECT_NEAR(s._tc.map(kMindHub).x(), 400, 1e-9);
    // A resize keeps the middle map point in the middle; a size of nothing breaks nothing.
    const QPointF mid = s._tc.inverted().map(QPointF(400, 300));
    s.layoutArea(QSizeF(1000, 200));
    EXPECT_NEAR(s._tc.map(mid).x(), 500, 1e-9);
    EXPECT_NEAR(s._tc.map(mid).y(), 100, 1e-9);
    s.layoutArea(QSizeF(0, 0));
    // A factor that is not a number, a far-off pointer and an area of zero are given together. A
    // scale that turned into NaN would spread to each later position worked out from it, so it
    // must stay finite.
    s.zoomAt(QPointF(1e300, -1e300), std::numeric_limits<double>::quiet_NaN(), QSizeF(0, 0));
    EXPECT_TRUE(std::isfinite(s._scale()));
}

} // namespace
} // namespace zelvora::test
