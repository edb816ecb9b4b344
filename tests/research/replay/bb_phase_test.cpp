/*
 * Checks how the replay's progress, a number from 0 to 1, is timed and what it means on screen.
 * The first tests cover the pure functions for duration and dot index; the next ones read caption,
 * count, event and fade at chosen progress values. The last ones run the controller through start,
 * pause, repeat and end. They hand frame() a time counted from anchor() instead of waiting, so 18
 * seconds of replay pass at once.
 */
#include "replay_fixture.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_phase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(BbDur, EighteenSecondsOverTheSpeedHeldInItsBounds) {
    struct Row {
        double speed;
        qint64 micros;
    };
    // Speeds act between 0.001 and 12: 20 gives the same 1.5 s as 12, and 0 or a negative speed
    // gives 18 s / 0.001 = 18000 s. Speed 7 shows the rounding, 2571428.57 to 2571429. A speed
    // that is not a number counts as 1.
    const Row rows[] = {{1, 18000000}, {12, 1500000}, {20, 1500000}, {0, 18000000000}, {-3, 18000000000},
                        {0.001, 18000000000}, {7, 2571429}, {std::nan(""), 18000000}};
    for (const Row& r : rows) EXPECT_EQ(_bbDurFor(r.speed), r.micros) << r.speed;
}

// The n dots have n − 1 gaps spread over the first 0.78 of a phase. With 10 dots, 0.39 is half of
// that, 4.5 gaps, so dot 4 is the latest; from 0.78 on it stays at 9. No dots give -1, and a
// single dot has no gap to divide by.
TEST(BbDotAt, TheLastDotIsReachedAtSevenTenthsAndHeld) {
    EXPECT_EQ(_bbDotAt(0.5, 0), -1);
    EXPECT_EQ(_bbDotAt(0.9, 1), 0);
    EXPECT_EQ(_bbDotAt(0, 10), 0);
    EXPECT_EQ(_bbDotAt(0.39, 10), 4);
    EXPECT_EQ(_bbDotAt(0.78, 10), 9);
    EXPECT_EQ(_bbDotAt(1, 10), 9);
}

class BbPhases : public ReplayTest {
  protected:
    std::unique_ptr<_RsOrbitViewState> s;
    void SetUp() override {
        ReplayTest::SetUp();
        s = state(spread(10, 4));
        // The phase lookups read the dot lists, which are empty until the scene has been built.
        _OrbitAnimUi{*s}._bbEnsure();
    }
    void TearDown() override {
        // Members are destroyed after TearDown, so without this the state would outlive the base
        // fixture's clean-up.
        s.reset();
        ReplayTest::TearDown();
    }
};

TEST_F(BbPhases, CaptionsCountsAndEventsAtEachBoundaryInKoreanAndEnglish) {
    struct Row {
        double t;
        const char16_t* ko;
        const char16_t* en;
        int shown, total;
        int dot; // index into the phase's list, -1 for none
        bool after;
    };
    // The first phase fills 0 to 0.4: t = 0.2 is half of it, 0.5 / 0.78 × 9 = 5.77, so dot 5 and
    // six shown. The pour runs from 0.64 to 0.95: t = 0.8 is 0.516 of it, 0.516 / 0.78 × 3 = 1.98,
    // so dot 1 and two shown. From 0.5 the total is that of the later side.
    const Row rows[] = {
        {0, u"① 1817 이전 사건이 모여듭니다", u"① Events before 1817 gather in", 1, 10, 0, false},
        {0.2, u"① 1817 이전 사건이 모여듭니다", u"① Events before 1817 gather in", 6, 10, 5, false},
        {0.4, u"① 1817 로 빨려 듭니다", u"① Drawn into 1817", 10, 10, -1, false},
        {0.5, u"② 모든 빛이 1817 로 사라집니다", u"② All light vanishes into 1817", 0, 4, -1, false},
        {0.55, u"② 한 점의 빛 — 1817", u"② A single point of light — 1817", 0, 4, -1, false},
        {0.64, u"③ 1817 이후 사건이 쏟아져 나옵니다", u"③ Events after 1817 pour out", 1, 4, 0, true},
        {0.8, u"③ 1817 이후 사건이 쏟아져 나옵니다", u"③ Events after 1817 pour out", 2, 4, 1, true},
        {0.95, u"③ 모두 쏟아져 나왔습니다", u"③ Everything has poured out", 4, 4, 3, true},
        {1, u"③ 모두 쏟아져 나왔습니다", u"③ Everything has poured out", 4, 4, 3, true},
    };
    _OrbitAnimUi ui{*s};
    for (const char* lang : {"ko", "en"}) {
        // The local ui hides the fixture's method of that name, hence this->.
        this->ui(lang);
        for (const Row& r : rows) {
            const _BbNow now = ui._bbNow(r.t);
            EXPECT_EQ(now.caption, QString::fromUtf16(lang[0] == 'k' ? r.ko : r.en)) << r.t << lang;
            EXPECT_EQ(now.shown, r.shown) << r.t;
            EXPECT_EQ(now.total, r.total) << r.t;
            if (r.dot < 0) EXPECT_FALSE(now.event) << r.t;
            else EXPECT_EQ(now.event, (r.after ? s->anim.bbPost : s->anim.bbPre)[size_t(r.dot)].event) << r.t;
        }
    }
}

TEST_F(ReplayTest, WithNoEventsEveryPhaseStillHasItsCaption) {
    auto s = state({});
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    for (const double t : {0.1, 0.45, 0.52, 0.6, 0.7, 0.99}) {
        const _BbNow now = ui._bbNow(t);
        EXPECT_FALSE(now.caption.isEmpty()) << t;
        EXPECT_FALSE(now.event) << t;
        EXPECT_EQ(now.shown, 0) << t;
        EXPECT_EQ(now.total, 0) << t;
    }
}

TEST_F(BbPhases, TheOverlaysDimInTheDarkAndComeBack) {
    _OrbitAnimUi ui{*s};
    struct Row {
        double t, fade;
    };
    // The fade falls from 1 to 0.15 between 0.5 and 0.54 and rises again between 0.64 and 0.71, so
    // 0.52 and 0.675 are the midpoints: (1 + 0.15) / 2 = 0.575.
    const Row rows[] = {{0, 1}, {0.49, 1}, {0.5, 1}, {0.52, 0.575}, {0.54, 0.15}, {0.6, 0.15}, {0.64, 0.15},
                        {0.675, 0.575}, {0.71, 1}, {1, 1}};
    for (const Row& r : rows) EXPECT_NEAR(ui._bbUiFade(r.t), r.fade, 1e-9) << r.t;
    // A progress that is not a number leaves the overlays in their dimmest state, never unset.
    EXPECT_EQ(ui._bbUiFade(std::nan("")), 0.15);
    // With nothing before the pivot there is no dark stretch to dim for.
    s->anim.bbPostOnly = true;
    for (const Row& r : rows) EXPECT_EQ(ui._bbUiFade(r.t), 1) << r.t;
}

TEST_F(BbPhases, StartPauseResumeFinishRestartAndExit) {
    _OrbitAnimUi ui{*s};
    EXPECT_FALSE(ui._bbDarkUi());
    // Hover, selection and pin left over from the orbit, which a start has to clear.
    s->hov3 = 4;
    s->sel3 = 2;
    s->anim.bbHov = 3;
    s->anim.bbPinned = true;
    QSignalSpy rebuilt(s.get(), &_RsOrbitViewState::changed);
    ui._bbToggle();
    _BbCtrl* c = s->anim.bbCtrl;
    ASSERT_TRUE(c);
    EXPECT_TRUE(s->anim.bbOn);
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_TRUE(ui._bbDarkUi());
    EXPECT_TRUE(s->anim.bbPulse->repeating());
    EXPECT_EQ(s->hov3, -1);
    EXPECT_EQ(s->sel3, -1);
    EXPECT_EQ(s->anim.bbHov, -1);
    EXPECT_FALSE(s->anim.bbPinned);
    EXPECT_NEAR(c->value(), 0, 0.01);
    EXPECT_EQ(c->duration(), 18000000);
    EXPECT_GE(rebuilt.count(), 1);

    // Linear over the duration.
    c->frame(c->anchor() + 4500000);
    EXPECT_NEAR(c->value(), 0.25, 1e-9);
    ui._bbToggle();
    EXPECT_FALSE(ui._bbRunning());
    EXPECT_NEAR(c->value(), 0.25, 1e-9);
    // A paused controller does not move.
    c->frame(c->anchor() + 9000000);
    EXPECT_NEAR(c->value(), 0.25, 1e-9);
    // Resumed from where it stood, at the speed now set: ×2 takes 9 s for the whole.
    s->playSpeed = 2;
    ui._bbToggle();
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_EQ(c->duration(), 9000000);
    c->frame(c->anchor() + 4500000);
    // The resume took a new anchor: 4.5 s of 9 s is 0.5, added to the 0.25 where it stood.
    EXPECT_NEAR(c->value(), 0.75, 1e-9);
    c->frame(c->anchor() + 90000000);
    EXPECT_EQ(c->value(), 1);
    // Finished without repeat: stopped on the last picture, still shown.
    EXPECT_FALSE(ui._bbRunning());
    EXPECT_TRUE(s->anim.bbOn);
    ui._bbToggle();
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_NEAR(c->value(), 0, 0.01);

    s->anim.bbPick = {kRpWrit};
    ui._bbExit();
    EXPECT_FALSE(s->anim.bbOn);
    EXPECT_FALSE(ui._bbRunning());
    EXPECT_FALSE(s->anim.bbPulse->isAnimating());
    EXPECT_EQ(c->value(), 0);
    EXPECT_TRUE(s->anim.bbPick.isEmpty());
    // Clearing a pick also raises its revision, the count that goes up with each change of the
    // pick.
    EXPECT_EQ(s->anim.bbPickRev, 1);
    EXPECT_FALSE(ui._bbDarkUi());
    // The controllers are made once and kept for later starts.
    ui._bbToggle();
    EXPECT_EQ(s->anim.bbCtrl, c);
    ui._bbExit();
}

TEST_F(BbPhases, WithRepeatOnTheReplayLoopsWithoutAPause) {
    _OrbitAnimUi ui{*s};
    s->repeat = true;
    ui._bbToggle();
    _BbCtrl* c = s->anim.bbCtrl;
    c->frame(c->anchor() + 18000000);
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_NEAR(c->value(), 0, 0.01);
    c->frame(c->anchor() + 1800000);
    // The wrap moved the anchor as well, so 1.8 s of 18 s counts from the new round.
    EXPECT_NEAR(c->value(), 0.1, 1e-9);
    ui._bbExit();
}

TEST_F(ReplayTest, WithNothingBeforeThePivotAStartBeginsAtTheLight) {
    auto s = state(spread(0, 6));
    _OrbitAnimUi ui{*s};
    ui._bbToggle();
    EXPECT_TRUE(s->anim.bbPostOnly);
    EXPECT_NEAR(s->anim.bbCtrl->value(), 0.64, 0.01);
    EXPECT_EQ(ui._bbNow(s->anim.bbCtrl->value()).caption, QStringLiteral("③ 1817 이후 사건이 쏟아져 나옵니다"));
    // Starting at 0.64, the end is 0.36 × 18 = 6.48 s away, so a full duration is sure to pass it.
    s->anim.bbCtrl->frame(s->anim.bbCtrl->anchor() + 18000000);
    // A restart at the end begins at the light again.
    ui._bbToggle();
    EXPECT_NEAR(s->anim.bbCtrl->value(), 0.64, 0.01);
    ui._bbExit();
}

TEST_F(BbPhases, AStartStopsTheOrbitsOwnPlayback) {
    _OrbitAnimUi ui{*s};
    s->playing = true;
    ui._bbToggle();
    EXPECT_FALSE(s->playing);
    EXPECT_TRUE(s->anim.bbOn);
    ui._bbExit();
}

TEST(BbCtrl, ADurationChangeWhileRunningAppliesFromThePresentValue) {
    // The controller reads this variable as its clock. It is declared first because the lambda
    // refers to it and must not outlive it.
    qint64 now = 1000;
    _BbCtrl c(1000, nullptr, [&] { return now; });
    QSignalSpy status(&c, &_BbCtrl::statusChanged);
    c.forward(0.2);
    EXPECT_EQ(status.count(), 1);
    now += 300;
    c.frame(now);
    EXPECT_NEAR(c.value(), 0.5, 1e-12);
    // The new duration applies to what follows and does not rescale the value reached: 0.2 + 300 /
    // 1000 = 0.5, then 0.5 + 1000 / 4000 = 0.75.
    c.setDuration(4000);
    now += 1000;
    c.frame(now);
    EXPECT_NEAR(c.value(), 0.75, 1e-12);
    // Setting a value also stops the run, so going on needs another forward().
    c.setValue(0.9);
    EXPECT_FALSE(c.isAnimating());
    c.forward(0.9);
    now += 400;
    c.frame(now);
    EXPECT_EQ(c.value(), 1);
    EXPECT_EQ(c.status(), _BbCtrl::Status::completed);
    // Forward from the end completes at once; a value that is not a number counts as 0.
    c.forward(1);
    EXPECT_EQ(c.status(), _BbCtrl::Status::completed);
    c.forward(std::nan(""));
    EXPECT_EQ(c.value(), 0);
    c.stop();
}

} // namespace
} // namespace zelvora::test
