/*
 * These tests open the replay view through the fixture, work its bar and legend with real clicks,
 * drags and wheel events, and compare the widgets with the state in s. open() comes first in each
 * bar test, since bar(), body() and s are read only after it; at() then puts the replay at a
 * chosen progress. The _OrbitAnimUi wrappers are made from *s wherever needed, so they act on the
 * same replay as the panels. The bar's place, width, scale and fold are kept in globals and in the
 * preferences, so they can outlast a view, and one test relies on that.
 */
#include "bb_panels_fixture.h"
#include "support/qtry.h"

#include "platform/preferences.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/orbit/orbit_speed.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace zelvora::test {
namespace {

// The panels' one-line labels size themselves as a plain label with the same font and text does,
// whatever the script, alignment or line breaks; an elided one asks for no width of its own.
TEST(BbPanelLabel, AskForTheSizesOfAPlainLabel) {
    // The texts cover the empty string, two scripts alone and mixed, double spaces, a line break,
    // a tab and an ampersand, which Qt can take for a shortcut mark.
    const QString texts[] = {QString(), QStringLiteral("Events 12 · 1817 3"), QStringLiteral("사건 5000 · 1817년 13"),
                             QStringLiteral("사건 and Events —  ⏸"), QStringLiteral("two\nlines"),
                             QStringLiteral("a\tb"), QStringLiteral("&Menu")};
    const Qt::Alignment aligns[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignCenter};
    for (bool elide : {false, true})
        for (Qt::Alignment align : aligns)
            for (const QString& text : texts) {
                std::unique_ptr<QLabel> ours(_bbLabel(0xFF9AA3B2, 11.5, 700, elide));
                QLabel plain;
                // Font and size policy are copied from our label, so a difference in the hints
                // comes from how they are worked out and not from the setup.
                plain.setFont(ours->font());
                plain.setTextFormat(Qt::PlainText);
                plain.setSizePolicy(ours->sizePolicy());
                ours->setAlignment(align);
                plain.setAlignment(align);
                // Another text first, as a tick changes it (a label never given a text sizes otherwise).
                for (QLabel* l : {ours.get(), &plain}) {
                    l->setText(QStringLiteral("x"));
                    (void)l->sizeHint();
                }
                ours->setText(text);
                plain.setText(text);
                const std::string what = "[" + text.toStdString() + (elide ? "] elided " : "] ") + std::to_string(int(align));
                EXPECT_EQ(ours->sizeHint(), plain.sizeHint()) << what;
                const QSize m = plain.minimumSizeHint();
                // An elided label gives up its minimum width but keeps the plain label's height,
                // so a layout can squeeze it sideways without flattening its row.
                EXPECT_EQ(ours->minimumSizeHint(), elide ? QSize(0, m.height()) : m) << what;
            }
}

using BbBar = BbPanelView;

TEST_F(BbBar, StandsCentredAtTheBottomAndIsMeasured) {
    open(spread(30, 20));
    ASSERT_TRUE(bar());
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->width(), 540);
    // The place is a fraction of the free width: 0.5 × (1000 − 540) = 230.
    EXPECT_EQ(bar()->x(), 230);
    // The first frame guessed 210; the measurement puts the bar's real height in its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbBarH == bar()->height(); }, 5000));
    // Their room is the view below the orbit's own top bars.
    const int top = roomTop();
    EXPECT_GT(top, 0);
    // The 0.98 is likewise a share of the free height, not of the view. With a top of 40 and a bar
    // 210 high it would give 40 + 0.98 × 450 = 481.
    EXPECT_NEAR(bar()->y(), top + 0.98 * (700 - top - bar()->height()), 1);
    // The legend: right margin, 16 % down.
    ASSERT_TRUE(legend()->isVisible());
    EXPECT_EQ(legend()->x() + legend()->width(), 1000 - 8);
    // The 16 is the margin of 8 above and below, taken from the room before the 16 % is applied.
    EXPECT_NEAR(legend()->y(), top + 8 + 0.16 * (700 - top - 16 - legend()->height()), 1);
    // Leaving the replay takes both down.
    _OrbitAnimUi{*s}._bbExit();
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_FALSE(legend()->isVisible());
}

TEST_F(BbBar, DragFoldAndResetAreSavedAndFoundAgain) {
    open(spread(30, 20));
    const QString key = QString::fromLatin1(kRsOrbAnimBarKey);
    // From the default place (0.5, 0.98) a drag to the left and up has to lower both fractions.
    drag(body()->grab(), {-100, -200});
    ASSERT_TRUE(_bbBarPos);
    EXPECT_LT(_bbBarPos->x(), 0.5);
    EXPECT_LT(_bbBarPos->y(), 0.98);
    // Saved on release, not during the drag.
    const auto saved = Preferences::instance().getString(key);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->startsWith(QStringLiteral("{\"x\":")));

    body()->foldButton()->click();
    // body() is asked afresh on each turn and may be null meanwhile, so the wait doesn't hold on
    // to a body from before the fold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return body() && body()->mini(); }, 5000));
    EXPECT_TRUE(Preferences::instance().getString(key)->contains(QStringLiteral("\"min\":true")));
    EXPECT_LE(bar()->width(), 320);
    // The folded body has no progress slider at all, so progress() gives null; code that uses it
    // must check.
    EXPECT_FALSE(body()->progress());

    // The grip's double tap restores width and scale only.
    _bbBarScale = 1.4;
    QTest::mouseDClick(bar()->grip(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(_bbBarScale, 1);
    ASSERT_TRUE(_bbBarPos);

    // A new process finds the folded bar where it was left.
    const QPointF pos = *_bbBarPos;
    // The order matters: the view goes first, the preferences are flushed before their instance is
    // dropped, and the globals are forgotten last. What the next open() finds then has to come
    // from what was saved.
    view.reset();
    Preferences::instance().flush();
    Preferences::setInstance(nullptr);
    _bbPanelsForget();
    open(spread(30, 20));
    EXPECT_TRUE(_bbBarLoaded);
    EXPECT_TRUE(_bbBarMini);
    // QPointF compares approximately, so a tiny rounding in the saved text is accepted here.
    EXPECT_EQ(*_bbBarPos, pos);
    EXPECT_TRUE(body()->mini());
    // The saved fraction applies to the folded bar's own free width: at width 320, a fraction of
    // 0.25 would put it at 0.25 × 680 = 170.
    EXPECT_EQ(bar()->x(), int(std::lround(pos.x() * (1000 - bar()->width()))));
}

TEST_F(BbBar, TheGripWidensAndScalesTheBarFromItsCorner) {
    // Up from the bottom edge, so that the larger bar has room below its corner.
    _bbBarPos = QPointF(0.2, 0.3);
    open(spread(30, 20));
    // The bar's y depends on its height, so the corner is noted only after the measured height has
    // replaced the guess.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->anim.bbBarH == bar()->height(); }, 5000));
    const QPoint corner = bar()->pos();
    drag(bar()->grip(), {100, 44});
    // The 100 px to the right go straight into the width, 540 + 100, while the 44 px down raise
    // the scale from 1 to 1.2.
    EXPECT_DOUBLE_EQ(*_bbBarWidth, 640);
    EXPECT_DOUBLE_EQ(_bbBarScale, 1.2);
    // Scaling must not widen the bar as well: it stays 640, not 640 × 1.2 = 768.
    EXPECT_EQ(bar()->width(), 640);
    EXPECT_DOUBLE_EQ(body()->scale(), 1.2);
    // Measured at the new scale, the corner is still where it was.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s->anim.bbBarH - bar()->height()) <= 0.5; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(bar()->x() - corner.x()), 1);
    EXPECT_LE(std::abs(bar()->y() - corner.y()), 1);
    EXPECT_TRUE(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimBarKey))->contains(u"\"s\":1.2"));
}

TEST_F(BbBar, TheProgressSliderScrubsAndPauses) {
    open(spread(30, 20));
    _OrbitAnimUi ui{*s};
    s->anim.bbCtrl->forward(0.1);
    ASSERT_TRUE(ui._bbRunning());
    QSlider* p = body()->progress();
    EXPECT_EQ(p->minimum(), 0);
    Q_EMIT p->sliderPressed();
    EXPECT_FALSE(ui._bbRunning());
    // The slider counts ten thousandths of the whole replay, so 7000 is progress 0.7.
    p->setValue(7000);
    EXPECT_DOUBLE_EQ(s->anim.bbCtrl->value(), 0.7);
    Q_EMIT p->sliderReleased();
    // Letting go of the slider doesn't resume the replay; that takes the play button.
    EXPECT_FALSE(ui._bbRunning());
    EXPECT_EQ(body()->playButton()->toolTip(), QStringLiteral("Resume"));
    body()->playButton()->click();
    EXPECT_TRUE(ui._bbRunning());
    // A lower bound only, as the replay may already have ticked on after the click.
    EXPECT_GE(s->anim.bbCtrl->value(), 0.7);
    EXPECT_EQ(body()->playButton()->toolTip(), QStringLiteral("Pause"));
    // The picture follows the ticks: the slider moves with the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->value() > 7000; }, 10000));
}

TEST_F(BbBar, WithOnlyLaterEventsTheSliderStartsAtThePointOfLight) {
    open(spread(0, 12));
    ASSERT_TRUE(s->anim.bbPostOnly);
    EXPECT_EQ(body()->progress()->minimum(), 6400);
    at(0.1);
    // Progress 0.1 would be 1000, below the minimum, so the slider rests at 6400. The scale itself
    // is not stretched: 0.8 is still 8000.
    EXPECT_EQ(body()->progress()->value(), 6400);
    at(0.8);
    EXPECT_EQ(body()->progress()->value(), 8000);
}

TEST_F(BbBar, TheCounterHidesWhileTheLightVanishes) {
    open(spread(30, 20));
    struct Row {
        double t;
        bool counted;
    };
    const Row rows[] = {{0.2, true}, {0.45, true}, {0.52, false}, {0.6, false}, {0.8, true}};
    for (const Row& r : rows) {
        at(r.t);
        // isVisibleTo() asks whether the counter is shown within the body, whether or not the
        // window itself is on screen.
        EXPECT_EQ(body()->counter()->isVisibleTo(body()), r.counted) << r.t;
        EXPECT_EQ(body()->caption()->text(), _OrbitAnimUi{*s}._bbNow(r.t).caption) << r.t;
    }
    at(0.8);
    const _BbNow now = _OrbitAnimUi{*s}._bbNow(0.8);
    EXPECT_EQ(body()->counter()->text(), QStringLiteral("%1 / %2").arg(now.shown).arg(now.total));
    ASSERT_TRUE(now.event);
    EXPECT_EQ(body()->titleLabel()->text(), now.event->titleShown());
}

TEST_F(BbBar, TimePerEventFollowsTheLaterEventsAndTheSpeed) {
    struct Row {
        int after;
        double speed;
        const char* text;
    };
    // The values are 5.58 / 1 / 120 = 0.0465 s and 5.58 / 0.01 / 3 = 186 s, or 3.1 min. With no
    // later events there is nothing to divide by, so there is no value and the label is hidden.
    const Row rows[] = {{120, 1, "≈0.046 s per event"}, {3, 0.01, "≈3.1 min per event"}, {0, 1, nullptr}};
    for (const Row& r : rows) {
        open(spread(5, r.after));
        s->playSpeed = r.speed;
        at(0.3);
        const auto sec = _bbSecPerEv(*s);
        if (!r.text) {
            EXPECT_FALSE(sec);
            EXPECT_FALSE(body()->perEvent()->isVisibleTo(body()));
            continue;
        }
        ASSERT_TRUE(sec) << r.after;
        // The comparison is exact, so the order of the two divisions counts: dividing once by the
        // product could differ in the last bit.
        EXPECT_EQ(*sec, 5.58 / r.speed / r.after);
        EXPECT_TRUE(body()->perEvent()->isVisibleTo(body()));
        EXPECT_EQ(body()->perEvent()->text(), QString::fromUtf8(r.text));
    }
}

TEST_F(BbBar, TheInfoLineNamesBothSidesThePickAndTheSample) {
    struct Row {
        const char* lang;
        int before;
        bool pick;
        const char* text;
    };
    const Row rows[] = {
        {"en", 30, false, "1817 before 30 · after 20"},
        {"ko", 30, false, "1817 이전 30 · 이후 20"},
        {"en", 5000, false, "1817 before 5000 · after 20 · 2000 drawn (sampled)"},
        {"ko", 5000, false, "1817 이전 5000 · 이후 20 · 그림 2000개(고르게 뽑음)"},
        {"en", 30, true, "Selected 1 · 1817 before 10 · after 7"},
        {"ko", 30, true, "고른 칸 1 · 1817 이전 10 · 이후 7"},
    };
    for (const Row& r : rows) {
        // The language is set before open(), so that texts made while opening are in it too.
        ui(r.lang);
        open(spread(r.before, 20));
        // The pick narrows both counts, here from 30 and 20 to 10 and 7. The line then counts the
        // picked events, not the whole replay.
        if (r.pick) _OrbitAnimUi{*s}._bbLegPick(kRpLife);
        at(0.3);
        EXPECT_EQ(body()->info()->text(), QString::fromUtf8(r.text)) << r.lang << r.before;
    }
}

TEST_F(BbBar, StepsSnapToOneAndStopAtTheEnds) {
    open(spread(30, 20));
    int rebuilds = 0;
    QObject::connect(s, &_RsOrbitViewState::changed, [&] { ++rebuilds; });
    // findChildren() follows the order of the children, so the tests rely on the slower button
    // coming before the faster one.
    const auto steps = body()->findChildren<_SpdStepBtn*>();
    ASSERT_EQ(steps.size(), 2);
    // One step down is ×0.8, and 1.25 × 0.8 lands on 1, which must be exactly 1.0.
    s->playSpeed = 1.25;
    QTest::mouseClick(steps[0], Qt::LeftButton);
    EXPECT_EQ(s->playSpeed, 1.0);
    EXPECT_EQ(body()->speedLabel()->text(), QStringLiteral("×1.0"));
    const int before = rebuilds;
    s->playSpeed = 12;
    QTest::mouseClick(steps[1], Qt::LeftButton);
    EXPECT_EQ(s->playSpeed, 12.0);
    // A step against the end changes nothing and so must not emit changed either.
    EXPECT_EQ(rebuilds, before);
    // The label taps back to ×1.
    body()->speedLabel()->click();
    EXPECT_EQ(s->playSpeed, 1.0);
    // The slider's ±0.05 is ×1, 0.06 is 2^0.06.
    body()->speed()->setValue(50);
    EXPECT_EQ(s->playSpeed, 1.0);
    body()->speed()->setValue(60);
    EXPECT_DOUBLE_EQ(s->playSpeed, std::exp2(0.06));
}

TEST_F(BbBar, HoldingAStepRepeatsAfter490AndEvery90Milliseconds) {
    open(spread(30, 20));
    auto* slower = body()->findChildren<_SpdStepBtn*>().first();
    // The first repeat comes one repeat interval after the hold timer fires, hence 400 + 90 = 490.
    EXPECT_EQ(slower->holdTimer()->interval(), 400);
    EXPECT_EQ(slower->repeatTimer()->interval(), 90);
    QElapsedTimer clock;
    std::vector<qint64> steps;
    // Starting at 12 leaves room for seven steps: 12 × 0.8^7 is about 2.5, still clear of the snap
    // at 1. A step that changed nothing would give no signal to count.
    s->playSpeed = 12;
    QObject::connect(s, &_RsOrbitViewState::changed, [&] { steps.push_back(clock.elapsed()); });
    clock.start();
    QTest::mousePress(slower, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 7; }, 20000));
    QTest::mouseRelease(slower, Qt::LeftButton);
    EXPECT_FALSE(slower->holdTimer()->isActive());
    EXPECT_FALSE(slower->repeatTimer()->isActive());
    // The first at once, then on the schedule 490, 580, 670, … ms (a late tick never moves the
    // later ones, and none comes early).
    EXPECT_LT(steps[0], 400);
    // Step 1 may come no sooner than 489 ms after the first and step 6 no sooner than 939; the 1
    // ms allows for times cut to whole milliseconds. There is no upper bound, so a slow machine
    // doesn't fail the test.
    for (size_t i = 1; i < 7; ++i) EXPECT_GE(steps[i] - steps[0], qint64(490 + 90 * (i - 1) - 1)) << i;
    const size_t n = steps.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.size(), n);
}

TEST_F(BbBar, TheWheelOverTheSpeedSliderStepsTheSpeedOnly) {
    open(spread(30, 20));
    QSlider* sp = body()->speed();
    struct Row {
        QPoint angle;
        double factor;
    };
    // 120 units are 100 px; upward is faster; one signal moves ×1.21 at most.
    const Row rows[] = {{{0, 300}, 1.21}, {{0, -120}, 1 / 1.1}, {{0, 0}, 1}, {{240, 0}, 1.21}, {{0, -12000}, 1 / 1.21}};
    // Each 100 px is a factor of 1.1. So 300 units are 250 px and would give 1.1^2.5, about 1.27,
    // but are held to 1.21, while 240 sideways units give 1.1² = 1.21 when there is no vertical
    // turn.
    for (const Row& r : rows) {
        // Every row starts again from 2, where even the largest step, to 2.42 or about 1.65, stays
        // clear of the snap at 1.
        s->playSpeed = 2;
        const double zoom = s->zoom;
        QWheelEvent ev(QPointF(10, 10), sp->mapToGlobal(QPointF(10, 10)), {}, r.angle, Qt::NoButton, {},
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(sp, &ev);
        EXPECT_NEAR(s->playSpeed, 2 * r.factor, 1e-12) << r.angle.x() << "," << r.angle.y();
        EXPECT_EQ(s->zoom, zoom);
        // The speed of 2 was written straight into the state, and a wheel that doesn't turn is not
        // expected to bring the slider in line with it.
        if (r.factor != 1) {
            EXPECT_EQ(sp->value(), int(std::lround(std::log2(s->playSpeed) * 1000)));
        }
    }
}

TEST_F(BbBar, ANewSpeedRetimesARunningReplayFromWhereItStands) {
    open(spread(30, 20));
    _OrbitAnimUi ui{*s};
    s->anim.bbCtrl->forward(0.3);
    _bbSpdSet(*s, 4);
    EXPECT_EQ(s->anim.bbCtrl->duration(), ui._bbDur());
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_GE(s->anim.bbCtrl->value(), 0.3);
    // The upper bound shows that the replay went on from 0.3 and did not jump ahead when its
    // duration shrank.
    EXPECT_LT(s->anim.bbCtrl->value(), 0.5);
    // Paused: retimed, still paused.
    s->anim.bbCtrl->stop();
    _bbSpdSet(*s, 0.5);
    EXPECT_EQ(s->anim.bbCtrl->duration(), ui._bbDur());
    EXPECT_FALSE(ui._bbRunning());
}

TEST_F(BbBar, TooltipsWaitTheirOwnTimers) {
    open(spread(30, 20));
    struct Row {
        QWidget* w;
        int ms;
        const char* text;
    };
    const Row rows[] = {
        {body()->grab(), 700, "Drag to move"},
        {bar()->grip(), 900, "Drag to resize (left/right = width · up/down = scale) · double-tap to reset"},
        {body()->speedLabel(), 900, "Tap for ×1"},
        {body()->findChildren<_SpdStepBtn*>().first(), 900, "Slower (×0.8 · hold to repeat)"},
    };
    for (const Row& r : rows) {
        auto* tip = r.w->findChild<_BbTip*>();
        ASSERT_TRUE(tip) << r.text;
        EXPECT_EQ(tip->timer()->interval(), r.ms);
        EXPECT_EQ(_BbTip::of(r.w), QString::fromUtf8(r.text));
        // Enter and leave are sent by hand and only the timer is looked at, so the test needs
        // neither a real pointer nor the wait of 700 or 900 ms.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(r.w, &enter);
        EXPECT_TRUE(tip->timer()->isActive());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(r.w, &leave);
        EXPECT_FALSE(tip->timer()->isActive());
    }
}

TEST_F(BbBar, ANarrowLowViewKeepsTheBarInsideAndSaneAfterBadSpeeds) {
    open(spread(30, 20), QSize(100, 60));
    // The bar keeps a least width of 120, more than the view's 100. The free width is then −20,
    // and x must stop at 0 instead of going negative; y stops at the top of the room in the same
    // way.
    EXPECT_EQ(bar()->width(), 120);
    EXPECT_EQ(bar()->x(), 0);
    EXPECT_EQ(bar()->y(), roomTop());
    for (const double v : {0.0, -3.0, 40.0}) {
        _bbSpdSet(*s, v);
        EXPECT_TRUE(s->playSpeed >= kSpdMin && s->playSpeed <= kSpdMax) << v;
        // The duration has a floor of its own, which must hold at the fastest speed too.
        EXPECT_GE(s->anim.bbCtrl->duration(), 1500000);
    }
}

} // namespace
} // namespace zelvora::test
