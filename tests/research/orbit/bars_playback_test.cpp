/*
 * Tests the playback, speed, rotation and mode controls of the orbit view at two levels. Some
 * tests work on a bare state and pass in elapsed microseconds, so hours of playback need no real
 * time; others build a whole view and read its bars. Playback moves progress from 0 to 1, and
 * progress decides how many events of the time-ordered sequence are shown. _togglePlay starts or
 * stops it, and _orbPlayTick moves it on by the time since the tick before.
 */
#include "bars_fixture.h"

#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_speed.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

using OrbitBars = OrbitTest;

// Tracks repeat every 3 events, people every 7 and years every 150, so events 0 and 150 share the
// year 1818. The years lie after 1817, on the side that barsShownView() shows.
RsEventList barsBoard(int n) {
    RsEventList evs;
    const char* tracks[] = {"오케브 생애", "솔바르 생애", "Research notes"};
    for (int i = 0; i < n; ++i) {
        const QByteArray id = "b" + QByteArray::number(i);
        const QByteArray year = QByteArray::number(1818 + i % 150);
        auto e = orbEv(id.constData(), tracks[i % 3], year.constData(), ("Bar event " + id).constData());
        e->people = {QStringLiteral("P%1").arg(i % 7)};
        evs.push_back(e);
    }
    return evs;
}

// At ×1 a whole pass takes 45 seconds, so progress is seconds × speed / 45: 3.75 s at ×12 gives 45
// / 45 = 1, and ×0.001 needs 45,000 s. The end stops playback unless repeat is on, which returns
// to 0 and plays on.
TEST_F(OrbitBars, TicksFollowTheSpeedAndTheEnd) {
    struct Case {
        const char* name;
        double speed;
        bool repeat;
        qint64 second;   // elapsed time of the second tick, microseconds
        double progress; // after it
        bool playing;
    };
    const Case cases[] = {
        {"x12 whole pass", 12, false, 3'750'000, 1.0, false},
        {"x12 just short", 12, false, 3'700'000, 3.7 * 12 / 45, true},
        {"x0.001 whole pass", 0.001, false, 45'000'000'000, 1.0, false},
        {"x0.001 a second short", 0.001, false, 44'999'000'000, 44999 * 0.001 / 45, true},
        {"repeat lands on 0", 12, true, 3'750'000, 0.0, true},
        {"repeat overshoot dropped", 12, true, 9'000'000, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _RsOrbitViewState s(orbParams(barsBoard(10)));
        s.playSpeed = c.speed;
        s.repeat = c.repeat;
        _togglePlay(s); // from the end: starts at 0
        ASSERT_TRUE(s.playing);
        ASSERT_EQ(s.progress, 0.0);
        _orbPlayTick(s, 1); // the first tick adds nothing
        EXPECT_EQ(s.progress, 0.0);
        // The argument is a clock reading, not a step. The tick at 1 set the base, so this one
        // adds exactly c.second. In the last case 9 s at ×12 make 108 / 45 = 2.4 passes, and the
        // result is 0 and not 0.4.
        _orbPlayTick(s, 1 + c.second);
        EXPECT_DOUBLE_EQ(s.progress, c.progress);
        if (c.progress == 0.0) {
            EXPECT_EQ(s.progress, 0.0); // exactly
        }
        EXPECT_EQ(s.playing, c.playing);
        EXPECT_EQ(_orbPlayTicker(s)->running(), c.playing);
    }
    // A clock read earlier than the last adds nothing.
    _RsOrbitViewState s(orbParams(barsBoard(10)));
    _togglePlay(s);
    _orbPlayTick(s, 1);
    _orbPlayTick(s, 9'000'001);
    const double p = s.progress;
    ASSERT_GT(p, 0.0);
    // Going from 9,000,001 back to 5 is a negative step, which would run progress backwards if it
    // were added.
    _orbPlayTick(s, 5);
    EXPECT_EQ(s.progress, p);
    _stopPlay(s);
}

// Goes through fire(), so the path from the clock to the tick is covered too. Real time adds to
// the amounts moved by hand, which is why the middle check is a lower bound.
TEST_F(OrbitBars, TheTickerReadsTheAnimationClock) {
    _RsOrbitViewState s(orbParams(barsBoard(10)));
    s.playSpeed = 12;
    _togglePlay(s);
    _OrbPlayTicker* t = _orbPlayTicker(s);
    ASSERT_TRUE(t && t->running());
    // These 2 seconds must not count, as the first fire just takes its base reading.
    _bbClockAdvanceForTests(2'000'000);
    t->fire();
    EXPECT_EQ(s.progress, 0.0);
    _bbClockAdvanceForTests(2'000'000);
    t->fire();
    // Two seconds at ×12 and whatever real time passed between the two reads.
    EXPECT_GE(s.progress, 24.0 / 45);
    _bbClockAdvanceForTests(2'000'000);
    // Four counted seconds at ×12 make 48 / 45, which is held at 1.0 and ends the playback.
    t->fire();
    EXPECT_EQ(s.progress, 1.0);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(t->running());
    // Pressing play at the end starts from 0 again.
    _togglePlay(s);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.progress, 0.0);
    _togglePlay(s);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(t->running());
}

// Galaxy sets the pitch to 1.1 and the other 3D modes to 0.55, while flat leaves the 0.3 set below
// as it is. The last case shows that choosing the mode already in use still resets pitch and
// selection.
TEST_F(OrbitBars, ModeSwitchesClearTheSelectionAndSetThePitch) {
    struct Case {
        _OrbMode from, to;
        double pitch;
    };
    const Case cases[] = {{_OrbMode::flat, _OrbMode::galaxy, 1.1},   {_OrbMode::galaxy, _OrbMode::universe, 0.55},
                          {_OrbMode::flat, _OrbMode::network, 0.55}, {_OrbMode::universe, _OrbMode::mindmap, 0.55},
                          {_OrbMode::galaxy, _OrbMode::flat, 0.3},   {_OrbMode::network, _OrbMode::network, 0.55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(_orbModeText(c.to).toStdString());
        _RsOrbitViewState s(orbParams({}));
        s.mode = c.from;
        s.pitch = 0.3;
        s.hov3 = 2;
        s.sel3 = 1;
        s.hovNode = std::make_shared<_RsOrbitNode>();
        s.zoom = 2.5;
        _setMode(s, c.to);
        EXPECT_EQ(s.mode, c.to);
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(s.hov3, -1);
        EXPECT_EQ(s.sel3, -1);
        EXPECT_FALSE(s.hovNode);
        EXPECT_EQ(s.zoom, 2.5);
    }
    ui("en");
    EXPECT_EQ(_orbModeName(_OrbMode::network), QStringLiteral("Network 3D"));
    ui("ko");
    EXPECT_EQ(_orbModeName(_OrbMode::galaxy), QStringLiteral("은하 3D"));
}

// Count, date and tooltip follow from progress: with 40 events, 0.25 means 10 are shown, so the
// newest is index 9 of the sequence.
TEST_F(OrbitBars, ProgressBarScrubsAndNamesTheNewestEvent) {
    ui("en");
    auto view = barsShownView(barsBoard(40));
    view->show();
    _RsOrbitViewState& s = view->state();
    _OrbProgressBar* bar = view->progressBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(s.seq.size(), 40);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("40 / 40"));
    // The newest event at the end is the last of the sequence in time order.
    EXPECT_EQ(bar->dateLabel()->text(), rsLabel(s.seq.last()->event->year, {}, {}));

    // Short of the end, the toggle goes on from where progress stands; at 1 it would start over
    // from 0.
    s.progress = 0.5;
    _togglePlay(s);
    ASSERT_TRUE(s.playing);
    // A press on the slider stops the playback; the position follows the drag.
    // On the handle, which stands in the middle.
    QTest::mousePress(bar->slider(), Qt::LeftButton, {}, QPoint(bar->slider()->width() / 2, 13));
    EXPECT_FALSE(s.playing);
    // The slider runs in ten-thousandths, so 2500 is 0.25. The release point, a quarter of the
    // width, matches that value.
    bar->slider()->setValue(2500);
    QTest::mouseRelease(bar->slider(), Qt::LeftButton, {}, QPoint(bar->slider()->width() / 4, 13));
    EXPECT_DOUBLE_EQ(s.progress, 0.25);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("10 / 40"));
    EXPECT_TRUE(view->summaryLine1().startsWith(QStringLiteral("Events 10 / 40 · ")));
    EXPECT_EQ(bar->titleLabel()->toolTip(), s.seq[9]->event->titleShown());

    // "From the start" while playing keeps playing, from 0.
    _togglePlay(s);
    _orbPlayTick(s, 5);
    _orbPlayTick(s, 1'000'005);
    ASSERT_GT(s.progress, 0.25);
    view->playBar()->fromStartButton()->click();
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_EQ(bar->dateLabel()->text(), QStringLiteral("—"));
    _stopPlay(s);
}

TEST_F(OrbitBars, AnEmptySequenceShowsTheDashAndTheHint) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        auto view = barsShownView({});
        _OrbProgressBar* bar = view->progressBar();
        EXPECT_EQ(bar->dateLabel()->text(), QStringLiteral("—"));
        EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("0 / 0"));
        EXPECT_EQ(bar->titleLabel()->toolTip(),
                  QString::fromUtf8(lang == QByteArray("ko") ? "재생을 누르면 사건이 시간 순서로 하나씩 생겨납니다"
                                                             : "Press play to bring in events one by one in time order"));
        // No time per event without two events.
        EXPECT_FALSE(_bbSecPerEv(view->state()));
    }
}

// The slider holds log2 of the speed in thousandths, so 1000 gives 2^1 = 2. Close to 0 it snaps:
// 50, about ×1.035, becomes exactly 1, while 60 stays at 2^0.06, about ×1.042.
TEST_F(OrbitBars, RotationSliderKeepsItsBoundsAndSnapsToOne) {
    auto view = barsShownView(barsBoard(5));
    _RsOrbitViewState& s = view->state();
    QSlider* rot = view->playBar()->rotSlider();
    struct Case {
        int value;
        double speed;
    };
    const Case cases[] = {{-100000, 0.05}, {100000, 4.0}, {50, 1.0}, {-50, 1.0}, {60, std::exp2(0.06)}, {1000, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // QSlider signals a value just when it changes. Moving to another value first makes the
        // next line a change, even for -100000, which the slider holds at its minimum.
        rot->setValue(rot->minimum() + 7);
        rot->setValue(c.value);
        EXPECT_NEAR(s.rotSpeed, c.speed, 1e-3);
        if (c.speed == 1.0) {
            EXPECT_EQ(s.rotSpeed, 1.0);
        }
        EXPECT_GE(s.rotSpeed, kOrbRotMin);
        EXPECT_LE(s.rotSpeed, kOrbRotMax);
    }
    // Written straight into the state, so build() is needed to bring the label up to date.
    s.rotSpeed = 3;
    view->build();
    EXPECT_EQ(view->playBar()->rotLabel()->text(), QStringLiteral("×3.0"));
    view->playBar()->rotLabel()->click();
    EXPECT_EQ(s.rotSpeed, 1.0);
}

// A tick may change how many nodes are shown and nothing more. A new layout or graph for 300
// events on every tick is the cost this test keeps out of playback.
TEST_F(OrbitBars, PlaybackTicksNeitherRelayoutNorRebuildTheGraph) {
    auto view = barsShownView(barsBoard(300));
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::network);
    ASSERT_TRUE(view->view3d());
    (void)view->view3d()->painter();
    // Holding the pointer keeps this graph alive, so a newly built one could not take the same
    // address and pass the comparison at the end.
    const auto graph = s.o3;
    ASSERT_TRUE(graph);
    const int relayouts = s.relayouts();
    s.playSpeed = 3;
    _togglePlay(s);
    qint64 e = 1;
    int lastShown = -1;
    // Steps of 0.1 s: the first sets the base and the other 39 add 3.9 × 3 / 45 = 0.26 of a pass,
    // so the end is not reached inside the loop.
    for (int i = 0; i < 40; ++i, e += 100'000) {
        _orbPlayTick(s, e);
        const _Orbit3DPainter p = view->view3d()->painter();
        EXPECT_GE(p.shown, lastShown);
        lastShown = p.shown;
    }
    EXPECT_GT(lastShown, 0);
    EXPECT_EQ(s.relayouts(), relayouts);
    EXPECT_EQ(s.o3.get(), graph.get());
    _stopPlay(s);
}

TEST_F(OrbitBars, SpeedArithmeticAndLabels) {
    EXPECT_EQ(_spdOfL2(0.05), 1.0);
    EXPECT_EQ(_spdOfL2(-0.05), 1.0);
    EXPECT_DOUBLE_EQ(_spdOfL2(0.06), std::exp2(0.06));
    // A step up and a step down have to cancel exactly, while steps past 12 or 0.001 stay at the
    // bound.
    EXPECT_EQ(_spdMul(1.25, 0.8), 1.0);
    EXPECT_EQ(_spdMul(12, 1.25), 12.0);
    EXPECT_EQ(_spdMul(0.001, 0.8), 0.001);
    // The number of decimals follows the rounded value: 9.96 would round to 10.0 and is written
    // ×10, 0.999 becomes ×1.0, and 0.0999 becomes ×0.10 while 0.099 keeps three decimals.
    const std::pair<double, const char*> labels[] = {{12, "×12"},     {1.5625, "×1.6"}, {0.8, "×0.80"},
                                                     {0.05, "×0.05"}, {0.001, "×0.001"}, {9.96, "×10"},
                                                     {0.999, "×1.0"}, {0.0999, "×0.10"}, {0.099, "×0.099"}};
    for (const auto& [v, t] : labels) EXPECT_EQ(_spdLabel(v), QString::fromUtf8(t)) << v;
    ui("en");
    EXPECT_EQ(_spdPerEvText(5.58 / 120), QStringLiteral("≈0.046 s per event"));
    EXPECT_EQ(_spdPerEvText(186), QStringLiteral("≈3.1 min per event"));
    EXPECT_EQ(_spdPerEvText(0.5), QStringLiteral("≈0.50 s per event"));
    ui("ko");
    EXPECT_EQ(_spdPerEvText(12.3), QStringLiteral("사건당 약 12초"));
}

TEST_F(OrbitBars, BadSpeedsAreHeldOrIgnored) {
    _RsOrbitViewState s(orbParams(barsBoard(3)));
    int rebuilds = 0;
    QObject::connect(&s, &_RsOrbitViewState::changed, [&] { ++rebuilds; });
    const std::pair<double, double> cases[] = {{0, 0.001}, {-5, 0.001}, {1e9, 12}, {std::nan(""), 12},
                                               {-std::numeric_limits<double>::infinity(), 0.001}};
    // The cases share one state, so their order matters: not-a-number is expected to leave the 12
    // from the case before it.
    for (const auto& [in, out] : cases) {
        _bbSpdSet(s, in);
        EXPECT_EQ(s.playSpeed, out) << in;
    }
    // An unchanged speed does not rebuild: 0 → 0.001, 1e9 → 12, inf → 0.001.
    EXPECT_EQ(rebuilds, 3);
    // A direct write signals nothing. The step that follows would give 15 and is held at 12, so
    // the count stays at 3.
    s.playSpeed = 12;
    _bbSpdMul(s, 1.25);
    EXPECT_EQ(rebuilds, 3);
    // A slider value that is not a number gives ×1 at most.
    EXPECT_EQ(_spdL2(std::nan(""), kSpdMin, kSpdMax), 0.0);
    // A not-a-number speed never reaches the tick.
    s.playSpeed = std::nan("");
    _togglePlay(s);
    _orbPlayTick(s, 1);
    // Used as it is, the speed would turn progress into not-a-number here, and no comparison with
    // 1 could then end the pass.
    _orbPlayTick(s, 1'000'001);
    EXPECT_FALSE(std::isnan(s.progress));
    _stopPlay(s);
}

// A notch is an angle of 120 and multiplies the speed by 1.1. One event counts for two notches at
// most, so 300 takes 2 to 2.42, and -120 then brings it to 2.2.
TEST_F(OrbitBars, WheelAndHeldStepsChangeTheSpeed) {
    auto view = barsShownView(barsBoard(5));
    _RsOrbitViewState& s = view->state();
    view->show();
    QSlider* speed = view->playBar()->speedSlider();
    auto wheel = [&](int angleY) {
        QWheelEvent ev(QPointF(10, 10), speed->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, angleY), Qt::NoButton, {},
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(speed, &ev);
    };
    s.playSpeed = 2;
    wheel(300); // 2.5 notches up: at most ×1.21
    EXPECT_DOUBLE_EQ(s.playSpeed, 2 * std::pow(1.1, 2.0));
    wheel(-120);
    EXPECT_DOUBLE_EQ(s.playSpeed, 2 * std::pow(1.1, 2.0) / 1.1);
    EXPECT_EQ(view->playBar()->speedLabel()->text(), _spdLabel(s.playSpeed));

    auto* faster = view->playBar()->findChildren<_SpdStepBtn*>().last();
    s.playSpeed = 0.01;
    QTest::mousePress(faster, Qt::LeftButton);
    // The press itself makes the first step, 0.01 × 1.25, before the button is held long enough to
    // repeat.
    EXPECT_DOUBLE_EQ(s.playSpeed, 0.0125);
    EXPECT_TRUE(faster->pressed());
    // Held: the repeat follows the hold.
    QTRY_VERIFY_WITH_TIMEOUT(s.playSpeed > 0.0125 * 1.25 * 1.2, 15000);
    QTest::mouseRelease(faster, Qt::LeftButton);
    EXPECT_FALSE(faster->holdTimer()->isActive());
    EXPECT_FALSE(faster->repeatTimer()->isActive());
    // Read after the release, so a repeat still waiting in the event queue would show up as a
    // change below.
    const double after = s.playSpeed;
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.playSpeed, after);
}

// Saves pictures for viewing. The checks cover just the dark bars and the visible 3D view, which
// are expected in the three 3D modes and not in flat.
TEST_F(OrbitBars, BarsLightAndDarkShots) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        auto view = barsShownView(barsBoard(60));
        view->show();
        QDir().mkpath(screenshotFolder());
        for (const _OrbMode m : {_OrbMode::flat, _OrbMode::universe, _OrbMode::galaxy, _OrbMode::network}) {
            _setMode(view->state(), m);
            EXPECT_EQ(view->modeBar()->dark(), m != _OrbMode::flat);
            // view3d() may be null, and the first half then makes the whole expression false,
            // which is what flat expects.
            EXPECT_EQ(view->view3d() && view->view3d()->isVisible(), m != _OrbMode::flat);
            view->grab().save(QDir(screenshotFolder())
                                  .filePath(QStringLiteral("orbit_bars_%1_%2.png")
                                                .arg(QString::fromLatin1(lang), _orbModeText(m).mid(9))));
        }
        // Changes the state directly, so build() has to bring the bars in line before the picture
        // is taken. With 60 events, 0.4 stands for 24 of them.
        view->state().progress = 0.4;
        view->build();
        view->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_bars_playback_%1.png").arg(QString::fromLatin1(lang))));
    }
}

} // namespace
} // namespace zelvora::test
