/*
 * Checks how a change of the node list turns into flight records: an id new to the list gets an
 * entry in ins, an id gone from it one in outs, and an id that stays but changes place one in
 * moves. The tests hand an old and a fresh list to the fixture's diff, which arms the view state
 * and compares the two, and then read the records from s.anim.fly. Times are seconds of
 * _orbFlyNow, which runs on during a test, so starts and half-way places are checked between two
 * readings or with a tolerance. Speed and the on switch outlive a view state, so tests set them
 * before the diff that should feel them.
 */
#include "fly_fixture.h"

#include <QVariantAnimation>
#include <cmath>

namespace zelvora::test {
namespace {

using FlyDiff = FlyTest;

// The starts of a batch, in batch order.
QList<double> flyStarts(_OrbFly& f, const RsOrbitNodes& nodes) {
    QList<double> out;
    // value() gives a default record for an id without an arrival, so the caller checks the size
    // of ins first.
    for (const auto& n : nodes) out.append(f.ins.value(n->event->id).start);
    return out;
}

// From first to last start a batch of two or more takes (0.3 + 1.5 × (1 − e^(−n/150))) / speed, a
// single node 0. At speed 1 two nodes give about 0.32 s and 150 about 1.25 s, and however large
// the batch, it stays under 1.8 s. At speed 0.05 the 150 take about 25 s.
TEST_F(FlyDiff, ABatchSpreadsItsStartsByItsSizeAndSpeed) {
    struct Row {
        int n;
        double speed;
        double span; // last start after the first
    };
    const Row rows[] = {
        {1, 1, 0},
        {2, 1, 0.3 + 1.5 * (1 - std::exp(-2.0 / 150))},
        {2, 4, (0.3 + 1.5 * (1 - std::exp(-2.0 / 150))) / 4},
        {150, 1, 0.3 + 1.5 * (1 - std::exp(-1.0))},
        {150, 0.05, (0.3 + 1.5 * (1 - std::exp(-1.0))) / 0.05},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.n << " at x" << r.speed);
        _flySpd() = r.speed;
        _RsOrbitViewState s(orbParams({}));
        const RsOrbitNodes fresh = flyNodes("e", r.n);
        // The clock runs on during the diff, so the first start can only be pinned between a
        // reading before and one after.
        const double before = _orbFlyNow();
        diff(s, {}, fresh);
        const double after = _orbFlyNow();
        _OrbFly& f = *s.anim.fly;
        ASSERT_EQ(f.ins.size(), r.n);
        const QList<double> st = flyStarts(f, fresh);
        EXPECT_GE(st.front(), before);
        EXPECT_LE(st.front(), after);
        EXPECT_NEAR(st.back() - st.front(), r.span, 1e-9);
        // Even steps: 150 nodes at speed 1 have 149 gaps of about 0.0084 s. With one node the loop
        // does not run, so the division by r.n - 1 = 0 is not reached.
        for (qsizetype j = 1; j < st.size(); ++j) EXPECT_NEAR(st[j] - st[j - 1], r.span / (r.n - 1), 1e-9);
        EXPECT_TRUE(f.repaint && f.repaint->state() == QAbstractAnimation::Running);
    }
}

TEST_F(FlyDiff, FlightsLastByTheSpeedHeldWithinItsBounds) {
    // Lengths at speed 1 are divided by the speed, which is first held to 0.05 to 4. A stored 10
    // counts as 4, so an arrival takes 1.05 / 4 = 0.2625 s; 0.001 counts as 0.05 and gives 1.05 /
    // 0.05 = 21 s. NaN has no place in that range and counts as 1.
    struct Row {
        double stored;
        double dur;
        double settle;
        double move;
        double out;
    };
    const Row rows[] = {
        {1, 1.05, 0.45, 0.85, 0.8},
        {4, 0.2625, 0.1125, 0.2125, 0.2},
        {0.05, 21, 9, 17, 16},
        {10, 0.2625, 0.1125, 0.2125, 0.2},
        {0.001, 21, 9, 17, 16},
        {std::nan(""), 1.05, 0.45, 0.85, 0.8},
        {1e308, 0.2625, 0.1125, 0.2125, 0.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        _flySpd() = r.stored;
        _RsOrbitViewState s(orbParams({}));
        const RsOrbitNodes old = flyNodes("e", 2);
        // One diff yields all three kinds of record: e00000 stays but goes from radius 0.5, angle
        // 0 to 0.9 and 0.5, e00001 is not in the fresh list and leaves, and n arrives.
        RsOrbitNodes fresh = {o3Node(QStringLiteral("e00000"), 0.9, 0.5), o3Node(QStringLiteral("n"), 0.5, 0)};
        diff(s, old, fresh);
        const _OrbFly& f = *s.anim.fly;
        ASSERT_TRUE(f.ins.contains(QStringLiteral("n")));
        EXPECT_NEAR(f.ins[QStringLiteral("n")].dur, r.dur, 1e-9);
        EXPECT_NEAR(f.ins[QStringLiteral("n")].settle, r.settle, 1e-9);
        ASSERT_TRUE(f.moves.contains(QStringLiteral("e00000")));
        EXPECT_NEAR(f.moves[QStringLiteral("e00000")].dur, r.move, 1e-9);
        ASSERT_EQ(f.outs.size(), 1);
        EXPECT_NEAR(f.outs[0].dur, r.out, 1e-9);
    }
}

TEST_F(FlyDiff, TheBudgetCapsFullFlightsAndSpreadsThem) {
    // At most 1,200 full arrivals run at once. Those already in ins count towards that, and
    // newcomers beyond it become quick ones of 0.35 s instead of 1.05 s. With 600 running, 1,200
    // newcomers share 600 places, so every second one is full: 0, 2, 4 and so on.
    struct Row {
        int running;
        int n;
        int full;
        QList<int> fullAt; // indices checked to be full
    };
    const Row rows[] = {
        {1199, 10, 1, {0}},
        {1200, 10, 0, {}},
        {0, 7000, 1200, {0}},
        {0, 1200, 1200, {0, 1199}},
        {600, 1200, 600, {0, 2, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.running << " running, " << r.n << " arriving");
        _RsOrbitViewState s(orbParams({}));
        _OrbFly& f = _OrbFlyUi{s}.fly();
        const double now = _orbFlyNow();
        // A length of 1000 s keeps these running until the diff counts them, and the run ids
        // cannot clash with the e ids of the batch.
        for (int i = 0; i < r.running; ++i) f.ins.insert(QStringLiteral("run%1").arg(i), _OrbFlyIn{now, 1000, 1, 0, 0, false});
        const RsOrbitNodes fresh = flyNodes("e", r.n);
        diff(s, {}, fresh);
        int full = 0;
        QList<int> fullIdx;
        for (int j = 0; j < r.n; ++j)
            if (!f.ins[fresh[j]->event->id].quick) ++full, fullIdx.append(j);
        EXPECT_EQ(full, r.full);
        for (const int j : r.fullAt) EXPECT_TRUE(fullIdx.contains(j)) << j;
        // Full flights stand evenly: no gap between two is more than one longer than another.
        if (fullIdx.size() > 2) {
            // With 1,200 full ones among 7,000 the mean gap is about 5.8, so gaps of 5 and 6 are
            // both right. lo starts at r.n, which is more than a gap can be.
            int lo = r.n, hi = 0;
            for (qsizetype k = 1; k < fullIdx.size(); ++k)
                lo = std::min(lo, fullIdx[k] - fullIdx[k - 1]), hi = std::max(hi, fullIdx[k] - fullIdx[k - 1]);
            EXPECT_LE(hi - lo, 1);
        }
        for (const auto& n : fresh) {
            const _OrbFlyIn& in = f.ins[n->event->id];
            EXPECT_NEAR(in.dur, in.quick ? 0.35 : 1.05, 1e-9);
        }
    }
}

// A returning id loses its departure and a leaving one loses its arrival; otherwise one event
// would have two flights at once.
TEST_F(FlyDiff, ADepartureTakenBackFliesInAnewAndALeavingArrivalFliesOut) {
    _RsOrbitViewState s(orbParams({}));
    const RsOrbitNodes both = flyNodes("e", 2), one = flyNodes("e", 1);
    diff(s, both, one);
    _OrbFly& f = *s.anim.fly;
    ASSERT_EQ(f.outs.size(), 1);
    EXPECT_EQ(f.outs[0].node->event->id, QStringLiteral("e00001"));
    diff(s, one, both);
    EXPECT_TRUE(f.outs.isEmpty());
    ASSERT_TRUE(f.ins.contains(QStringLiteral("e00001")));
    EXPECT_FALSE(f.ins[QStringLiteral("e00001")].quick);

    // Taken away again while flying in: the arrival goes and a departure starts from its place.
    diff(s, both, one);
    EXPECT_FALSE(f.ins.contains(QStringLiteral("e00001")));
    ASSERT_EQ(f.outs.size(), 1);
    // Compares pointers: the departure holds the node object of the old list, as the fresh list
    // has none for that id.
    EXPECT_EQ(f.outs[0].node, both[1]);
}

TEST_F(FlyDiff, NothingFliesUnarmedOffWhilePlayingOrInTheMindMap) {
    // set changes the state while a first batch is under way, so a row shows what becomes of
    // running flights as well as of new ones.
    struct Row {
        const char* why;
        std::function<void(_RsOrbitViewState&)> set;
        bool arm;
    };
    const Row rows[] = {
        {"not armed", [](_RsOrbitViewState&) {}, false},
        {"setting off", [](_RsOrbitViewState&) { _flyOn() = false; }, true},
        {"playing", [](_RsOrbitViewState& s) { s.playing = true; }, true},
        {"mind map", [](_RsOrbitViewState& s) { s.mode = _OrbMode::mindmap; }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The row that turns the setting off leaves it off, and the next row's first batch needs
        // it on.
        _flyOn() = true;
        _RsOrbitViewState s(orbParams({}));
        diff(s, {}, flyNodes("old", 3));
        ASSERT_TRUE(s.anim.fly->busy());
        r.set(s);
        _OrbFlyUi ui{s};
        // The first diff has used up its arming, so the row that skips this call meets the second
        // diff with the flag down.
        if (r.arm) ui._flyArm();
        ui._flyDiff(flyNodes("old", 3), flyNodes("new", 3));
        EXPECT_FALSE(s.anim.fly->armed);
        // Unarmed keeps what runs and adds nothing; the others drop it.
        EXPECT_EQ(s.anim.fly->ins.size(), r.arm ? 0 : 3);
        EXPECT_TRUE(s.anim.fly->outs.isEmpty());
        // Non-null just where something still runs: the three old arrivals in the unarmed row,
        // nothing in the others.
        EXPECT_EQ(ui._flyNowOrNull() != nullptr, !r.arm);
    }
}

TEST_F(FlyDiff, ThreeDPlacesAreTakenOnlyFromABuiltLayout) {
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built);
        _RsOrbitViewState s(orbParams({}));
        s.mode = _OrbMode::universe;
        const RsOrbitNodes old = flyNodes("e", 2);
        s.nodes = old;
        s.layoutKey = 7;
        if (built) {
            // The layout has to be built from the old nodes before the diff, because the diff
            // reads a departing event's 3D place from it and does not build one itself.
            _OrbitUi ui{s};
            ui._ensureSeq();
            ui._o3Data();
        }
        diff(s, old, flyNodes("e", 1));
        const _OrbFly& f = *s.anim.fly;
        ASSERT_EQ(f.outs.size(), 1);
        EXPECT_EQ(f.outs[0].has3d, built);
        // The event that stays keeps its 2D place: it moves only to carry its 3D place.
        EXPECT_EQ(f.moves.contains(QStringLiteral("e00000")), built);
        if (built) {
            // Items stand in the order of s.nodes here, so index 1 is e00001, the one that leaves.
            const _O3& it = s.o3->items[1];
            EXPECT_EQ(f.outs[0].x, it.x);
            EXPECT_EQ(f.outs[0].y, it.y);
            EXPECT_EQ(f.outs[0].z, it.z);
            EXPECT_TRUE(f.moves[QStringLiteral("e00000")].has3d);
        }
    }
}

TEST_F(FlyDiff, AMoveStartsFromWhereARunningMoveHasGot) {
    _flySpd() = 0.05; // 17 s moves: the clock hardly moves while the test runs
    _RsOrbitViewState s(orbParams({}));
    // Both nodes carry the id a, so the diff sees one event that changes place, not a departure
    // and an arrival.
    auto a = o3Node(QStringLiteral("a"), 0.5, 3.0), b = o3Node(QStringLiteral("a"), 0.7, -3.0);
    diff(s, {a}, {b});
    _OrbFly& f = *s.anim.fly;
    ASSERT_TRUE(f.moves.contains(QStringLiteral("a")));
    _OrbFlyMove& m = f.moves[QStringLiteral("a")];
    EXPECT_DOUBLE_EQ(m.fromAngle, 3.0);
    // Half-way through (eased: s = 0.5 gives 0.5) its place is between, turning the short way round.
    m.start = _orbFlyNow() - m.dur / 2;
    // c stands where b does, so with no move running this diff would record nothing, as the last
    // step of the test shows. The new record exists only because the dot is still half-way.
    auto c = o3Node(QStringLiteral("a"), 0.7, -3.0);
    diff(s, {b}, {c});
    const _OrbFlyMove& m2 = f.moves[QStringLiteral("a")];
    // The turn −3 − 3 = −6 wraps to 2π − 6 ≈ 0.283; half of it added to 3 gives about 3.142. The
    // radius is (0.5 + 0.7) / 2 = 0.6. The tolerance covers the time that passes between setting
    // start and the diff.
    EXPECT_NEAR(m2.fromAngle, 3.0 + _ofWrap(-3.0 - 3.0) * 0.5, 1e-4);
    EXPECT_NEAR(m2.fromRadius, 0.6, 1e-4);
    // No change and no 3D place: nothing to record.
    f.moves.clear();
    diff(s, {c}, {o3Node(QStringLiteral("a"), 0.7, -3.0)});
    EXPECT_TRUE(f.moves.isEmpty());
}

TEST_F(FlyDiff, TheTickerHearsEachBatchAndOddBatchesAreSafe) {
    _RsOrbitViewState s(orbParams({}));
    QList<QPair<_TkItem, double>> heard;
    QSet<QString> gone;
    // fly() hands out the flight object before a diff has run, so the callback is in place for the
    // first batch.
    _OrbFlyUi{s}.fly().toTicker = [&](const QList<QPair<_TkItem, double>>& a, const QSet<QString>& g, double) {
        heard = a;
        gone = g;
    };
    const RsOrbitNodes fresh = flyNodes("e", 3);
    diff(s, flyNodes("x", 1), fresh);
    ASSERT_EQ(heard.size(), 3);
    EXPECT_EQ(heard[0].first.event, fresh[0]->event);
    EXPECT_EQ(heard[0].first.color, fresh[0]->nodeColor);
    EXPECT_FALSE(heard[0].first.after);
    EXPECT_EQ(heard[0].first.dot, -1);
    EXPECT_EQ(heard[2].second, s.anim.fly->ins[QStringLiteral("e00002")].start);
    EXPECT_EQ(gone, QSet<QString>{QStringLiteral("x00000")});

    // A fed ticker lists the arrivals at their start times and drops the departed.
    auto tick = std::make_shared<_OrbTick>();
    _OrbFlyUi{s}._flyFeed(tick);
    // First e00002 leaves, then it comes back together with e00003, so the ticker also meets an id
    // it has just dropped.
    diff(s, fresh, flyNodes("e", 2));
    diff(s, flyNodes("e", 2), flyNodes("e", 4));
    QStringList ids;
    for (const _TkItem& it : tick->items) ids.append(it.event->id);
    EXPECT_TRUE(ids.contains(QStringLiteral("e00003")));
    // items and times belong together by index, and the loop below reads both with the same i.
    ASSERT_EQ(tick->items.size(), tick->times.size());
    for (qsizetype i = 0; i < tick->items.size(); ++i)
        if (tick->items[i].event->id == QStringLiteral("e00003")) {
            EXPECT_EQ(tick->times[i], s.anim.fly->ins[QStringLiteral("e00003")].start);
        }

    // The same id twice in one list: one arrival, nothing else breaks.
    RsOrbitNodes twice = {o3Node(QStringLiteral("d"), 0.5, 0), o3Node(QStringLiteral("d"), 0.6, 1)};
    diff(s, {}, twice);
    // ins has one slot per id, and taking both copies away must empty that slot.
    EXPECT_EQ(s.anim.fly->ins.count(QStringLiteral("d")), 1);
    diff(s, twice, {});
    EXPECT_FALSE(s.anim.fly->ins.contains(QStringLiteral("d")));
}

TEST_F(FlyDiff, PruneKeepsRecordsUntilTheyEndAndTheControllerStopsWhenIdle) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFly& f = _OrbFlyUi{s}.fly();
    // All three start at 10 and last 1. The departure and the move are kept up to and including
    // 11. The arrival also settles for 1 and is held 0.6 longer: 10 + 1 + 1 + 0.6 = 12.6.
    f.ins.insert(QStringLiteral("a"), _OrbFlyIn{10, 1, 1, 0, 0, false});
    f.outs.append(_OrbFlyOut{o3Node(QStringLiteral("b"), 0.5, 0), 10, 1});
    f.moves.insert(QStringLiteral("c"), _OrbFlyMove{0, 0, 0, 0, 0, 10, 1, false});
    f.prune(11);
    EXPECT_TRUE(f.ins.contains(QStringLiteral("a")));
    EXPECT_EQ(f.outs.size(), 1);
    EXPECT_EQ(f.moves.size(), 1);
    f.prune(11.0001);
    EXPECT_TRUE(f.outs.isEmpty());
    EXPECT_TRUE(f.moves.isEmpty());
    f.prune(12.6);
    EXPECT_TRUE(f.ins.contains(QStringLiteral("a")));
    f.prune(12.6001);
    EXPECT_FALSE(f.busy());

    // A real batch: the controller ticks, prunes and stops by itself.
    _flySpd() = 4;
    diff(s, {}, flyNodes("e", 2));
    QVariantAnimation* c = _OrbFlyUi{s}._flyTick();
    ASSERT_EQ(c->state(), QAbstractAnimation::Running);
    _bbClockAdvanceForTests(2'000'000);
    // qWaitFor runs the event loop, which the animation needs in order to tick; a plain sleep
    // would leave it standing in the Running state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->state() != QAbstractAnimation::Running; }, 15000));
    EXPECT_FALSE(f.busy());
}

TEST_F(FlyDiff, AnEraToggleInTheViewFliesAndAnUnchangedRebuildDisarms) {
    reveal(1817, false, {0});
    _RsOrbitViewState s(orbParams({orbEv("a", "A", "1810"), orbEv("b", "A", "1500")}));
    s._build();
    const qsizetype shown = s.nodes.size();
    _OrbFiltUi ui{s};
    const QList<int> eras = ui.eraOrder();
    ASSERT_GE(eras.size(), 2);
    // The test does not arm anything itself up to here, so the flights counted below come from
    // revealAll and _build alone.
    ui.revealAll();
    s._build();
    // Must be strictly more, or the count of arrivals below would compare 0 with 0.
    ASSERT_GT(s.nodes.size(), shown);
    ASSERT_TRUE(s.anim.fly);
    EXPECT_EQ(s.anim.fly->ins.size(), s.nodes.size() - shown);
    // Armed, but the key stays: the flag goes and nothing more flies.
    s.anim.fly->clear();
    _OrbFlyUi{s}._flyArm();
    s._build();
    EXPECT_FALSE(s.anim.fly->armed);
    EXPECT_FALSE(s.anim.fly->busy());
}

} // namespace
} // namespace zelvora::test
