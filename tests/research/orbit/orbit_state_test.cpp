/*
 * Tests the orbit's state object directly, without building a view around it. Each test makes its
 * own state, puts settings on it and moves its clocks by hand, so nothing waits for real time. The
 * rotation clock feeds a phase held in the state as a fraction of a turn, and the tests follow
 * that phase through clock wraps, other speeds, stops and restarts. The rest cover the defaults,
 * the modes, the opening of the rings after a side switch, and disposal.
 */
#include "orbit_fixture.h"

#include <QAbstractAnimation>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora::test {
namespace {

using OrbitState = OrbitTest;

// Moves the rotation clock to `ms` since its start, as its frames would.
void orbClockTo(_RsOrbitViewState& s, qint64 ms) { s.rotClock()->setCurrentTime(int(ms)); }

TEST_F(OrbitState, AFreshStateHasItsDefaults) {
    _RsOrbitViewState s(orbParams({}));
    EXPECT_FALSE(s.after);
    EXPECT_TRUE(s.spin);
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_EQ(s.rotSpeed, 1.0);
    EXPECT_EQ(s.mode, _OrbMode::flat);
    EXPECT_EQ(s.yaw, 0.6);
    EXPECT_EQ(s.pitch, 0.55);
    EXPECT_EQ(s.hov3, -1);
    EXPECT_EQ(s.sel3, -1);
    EXPECT_EQ(s.layoutKey, -1);
    EXPECT_EQ(s.bandCount, 1);
    EXPECT_FALSE(s.eraMin);
    EXPECT_FALSE(_bbDarkUi(s));
    // The clock is made on first use; with nothing to turn it stands still. The rings start
    // fully open.
    ASSERT_TRUE(s.rotClock());
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(s.rotClock()->duration(), 300000);
    EXPECT_DOUBLE_EQ(s.expansion(), 1.0);
}

TEST_F(OrbitState, ModesHaveTheirTextFormAndTheDarkLook) {
    _RsOrbitViewState s(orbParams({}));
    struct Row {
        _OrbMode mode;
        const char* text;
        bool dark;
    };
    // Dark is a matter of the mode alone here: the same state goes through all five modes with
    // nothing else changed.
    const Row rows[] = {{_OrbMode::flat, "_OrbMode.flat", false},
                        {_OrbMode::universe, "_OrbMode.universe", true},
                        {_OrbMode::galaxy, "_OrbMode.galaxy", true},
                        {_OrbMode::network, "_OrbMode.network", true},
                        {_OrbMode::mindmap, "_OrbMode.mindmap", false}};
    for (const Row& r : rows) {
        EXPECT_EQ(_orbModeText(r.mode), QString::fromLatin1(r.text));
        s.mode = r.mode;
        EXPECT_EQ(_bbDarkUi(s), r.dark) << r.text;
    }
}

TEST_F(OrbitState, AClockWrapAdvancesThePhaseForward) {
    for (const double speed : {1.0, 4.0, 0.05}) {
        _RsOrbitViewState s(orbParams({}));
        s._setSpin(false);
        s.rotSpeed = speed;
        orbClockTo(s, 297000); // 0.99
        // At speed 4 the clock's 0.99 makes 3.96 turns, a phase of 0.96 if it began at 0. The wrap
        // should add 0.08 and give 0.04. The plain difference is then -0.92, and adding 1 before
        // fmod turns it into the forward step of 0.08.
        const double before = s.rotPhase;
        orbClockTo(s, 303000); // 0.01 of the next cycle
        const double step = std::fmod(s.rotPhase - before + 1, 1.0);
        EXPECT_NEAR(step, 0.02 * speed, 1e-9) << speed;
        EXPECT_GE(s.rotPhase, 0.0);
        EXPECT_LT(s.rotPhase, 1.0);
    }
}

TEST_F(OrbitState, SpeedsFourAndATwentiethTurnOnceIn75And6000Seconds) {
    struct Row {
        double speed;
        qint64 turnMs;
        qint64 stepMs;
    };
    // A turn takes 300000 ms divided by the speed: 75000 at 4 and 6000000 at 0.05, which is twenty
    // cycles of the clock. Each step length divides half a turn exactly, 37500 / 500 = 75 for the
    // first row, so the halfway check is reached.
    for (const Row& r : {Row{4, 75000, 500}, Row{0.05, 6000000, 30000}, Row{1, 300000, 2000}}) {
        _RsOrbitViewState s(orbParams({}));
        s._setSpin(false);
        s.rotSpeed = r.speed;
        orbClockTo(s, 0);
        const double start = s.rotPhase;
        double turned = 0, last = start;
        for (qint64 t = r.stepMs; t <= r.turnMs; t += r.stepMs) {
            orbClockTo(s, t);
            // Steps are summed because the phase itself returns to its start after a turn. A step
            // must stay under one whole turn, or fmod would drop the rest.
            turned += std::fmod(s.rotPhase - last + 1, 1.0);
            last = s.rotPhase;
            if (t == r.turnMs / 2) {
                EXPECT_NEAR(turned, 0.5, 1e-6) << r.speed;
            }
        }
        EXPECT_NEAR(turned, 1.0, 1e-6) << r.speed;
    }
}

TEST_F(OrbitState, StoppingKeepsTheAngleAndRestartingContinuesIt) {
    _RsOrbitViewState s(orbParams({orbEv("a", "A", "1817")}));
    // With an event on it the clock turns at once.
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Running);
    s._setSpin(false);
    orbClockTo(s, 30000);
    const double kept = s.rotPhase;
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(s.spin);
    // The pointer leaving does not start a stopped rotation.
    s.restartRotation();
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(s.rotPhase, kept);
    // Starting a stopped Qt animation puts its time back to 0, so the angle has to come from the
    // phase in the state, not from the clock's 30000 ms.
    s._setSpin(true);
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(s.rotPhase, kept);
    // An idle clock with the spin on starts again when the pointer leaves.
    s.rotClock()->stop();
    s.restartRotation();
    EXPECT_EQ(s.rotClock()->state(), QAbstractAnimation::Running);
}

TEST_F(OrbitState, OnlyTheSwitchToAfterOpensTheRingsAgain) {
    _RsOrbitViewState s(orbParams({orbEv("a", "A", "1817")}));
    s._build();
    s.flipSide();
    EXPECT_TRUE(s.after);
    EXPECT_EQ(s.layoutKey, -1);
    EXPECT_EQ(s.expClock()->state(), QAbstractAnimation::Running);
    EXPECT_LT(s.expansion(), 0.2);
    // Stopped by hand, so a clock found running after the flip back could only have been started
    // by that flip.
    s.expClock()->stop();
    s.expClock()->setCurrentTime(1600);
    s.flipSide();
    EXPECT_FALSE(s.after);
    EXPECT_NE(s.expClock()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(s.expansion(), 1.0);
}

TEST_F(OrbitState, DisposingReleasesOnlyWhatExists) {
    {
        // Nothing ever ran: no clock, no zoom step, no opening.
        _RsOrbitViewState s(orbParams({}));
        s.dispose();
        // Once the state is disposed the accessors return null instead of making a clock on first
        // use.
        EXPECT_EQ(s.rotClock(), nullptr);
        EXPECT_EQ(s.expClock(), nullptr);
        EXPECT_EQ(s.zoomAnim.ctrl, nullptr);
        s.dispose();
    }
    {
        _RsOrbitViewState s(orbParams({}));
        s.rotClock();
        s.expClock();
        s.anim.filtSize = QSizeF(300, 200);
        s.dispose();
        EXPECT_TRUE(s.anim.filtSize.isEmpty());
        // Checked without a turn of the event loop, so no animation may still be a child when
        // dispose returns.
        EXPECT_TRUE(s.findChildren<QVariantAnimation*>().isEmpty());
    }
}

} // namespace
} // namespace zelvora::test
