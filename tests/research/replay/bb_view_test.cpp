#include "replay_fixture.h"
#include "support/qtry.h"

#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_immersive.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A shown replay whose last frame drew the given dots of one side.
class BbViewRules : public ReplayTest {
  protected:
    std::unique_ptr<_RsOrbitViewState> s;
    QList<QString> opened;
    void SetUp() override {
        ReplayTest::SetUp();
        ui("en");
        s = state(spread(6, 4));
        s->params.onOpen = [this](const std::shared_ptr<ResearchEvent>& e) { opened.append(e->id); };
        _OrbitAnimUi{*s}._bbToggle();
        ASSERT_TRUE(s->anim.bbOn);
        s->anim.bbCtrl->stop();
    }
    void TearDown() override {
        rsEditorGlobals()._rsDockEventHook.reset();
        s.reset();
        ReplayTest::TearDown();
    }
    _BbBuf& buf() { return *s->anim.bbBuf; }
    void drawn(bool side, std::initializer_list<QPointF> at, double size = 6) {
        buf().ensure(int(at.size()));
        buf().side = side;
        buf().drawn = int(at.size());
        int i = 0;
        for (QPointF p : at) {
            buf().x[size_t(i)] = p.x();
            buf().y[size_t(i)] = p.y();
            buf().size[size_t(i)] = size;
            ++i;
        }
    }
    void hover(int i, bool after, bool pinned = false) {
        s->anim.bbHov = i;
        s->anim.bbHovAfter = after;
        s->anim.bbPinned = pinned;
    }
};

TEST_F(BbViewRules, TheCardOpensBesideItsDotAndStaysInsideTheView) {
    const QSizeF view(1000, 600);
    struct Row {
        QPointF dot;
        QPointF want;
    };
    const Row rows[] = {
        {{100, 100}, {114, 80}},
        // From 62 % of the width on it opens to the left.
        {{619, 100}, {633, 80}},
        {{620, 100}, {356, 80}},
        // Near the bottom it stays 150 px above the lower edge; near the top and left at 4.
        {{990, 590}, {726, 450}},
        {{2, 2}, {16, 4}},
        {{100, 595}, {114, 450}},
    };
    _OrbitAnimUi ui{*s};
    for (const Row& r : rows) {
        drawn(false, {r.dot});
        hover(0, false);
        const auto at = ui._bbCardAt(view);
        ASSERT_TRUE(at) << r.dot.x() << "," << r.dot.y();
        EXPECT_EQ(*at, r.want) << r.dot.x() << "," << r.dot.y();
    }
    // A view narrower than the card keeps it at the left margin.
    drawn(false, {{150, 100}});
    EXPECT_EQ(ui._bbCardAt(QSizeF(200, 100)), QPointF(4, 4));
    // A card built for the dot stands where the placement says.
    drawn(false, {{990, 590}});
    std::unique_ptr<QWidget> card(ui._bbHoverCard(view));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->pos(), QPoint(726, 450));
    EXPECT_EQ(card->width(), 250);
}

TEST_F(BbViewRules, NoCardWhileTheHoverDoesNotFitTheLastFrame) {
    struct Row {
        const char* why;
        int hov;
        bool after;
        bool bufSide;
        int bufDrawn;
        bool shows;
    };
    const Row rows[] = {
        {"valid", 1, false, false, 3, true},
        {"no hover", -1, false, false, 3, false},
        {"the frame passed to the after dots", 1, false, true, 3, false},
        {"beyond the frame's count", 2, false, false, 2, false},
        {"beyond the list", 4, true, true, 6, false},
        {"an after dot in an after frame", 3, true, true, 6, true},
    };
    _OrbitAnimUi ui{*s};
    for (const Row& r : rows) {
        drawn(r.bufSide, {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}, {60, 60}});
        buf().drawn = r.bufDrawn;
        hover(r.hov, r.after, true);
        EXPECT_EQ(ui._bbCardAt({800, 600}).has_value(), r.shows) << r.why;
        EXPECT_EQ(ui._bbHoverKey().has_value(), r.shows) << r.why;
        std::unique_ptr<QWidget> card(ui._bbHoverCard({800, 600}));
        EXPECT_EQ(bool(card), r.shows) << r.why;
        // The stale hover stays set until a tap on empty space clears it.
        EXPECT_EQ(s->anim.bbHov, r.hov) << r.why;
    }
}

TEST_F(BbViewRules, TheCardSaysWhenWhereWhatAndItsNoteWithTheGlyphsBorder) {
    _OrbitAnimUi ui{*s};
    drawn(false, {{100, 100}, {200, 100}});
    _BbDot& plain = s->anim.bbPre[0];
    _BbDot& noted = s->anim.bbPre[1];
    plain.color = QColor(0xFF208040);
    plain.event->note = QStringLiteral("  ");
    noted.event->note = QStringLiteral("A note under the title");
    struct Row {
        int latin, arabic;
        QColor edge;
    };
    const Row rows[] = {{3, 5, QColor(0xFF5C8DDA)}, {-1, 5, QColor(0xFFFFB300)}, {-1, -1, QColor(32, 128, 64, 204)}};
    for (const Row& r : rows) {
        plain.latin = r.latin;
        plain.arabic = r.arabic;
        hover(0, false);
        std::unique_ptr<QWidget> card(ui._bbHoverCard({800, 600}));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("bbEdge").value<QColor>(), r.edge) << r.latin << " " << r.arabic;
    }
    hover(0, false);
    std::unique_ptr<QWidget> card(ui._bbHoverCard({800, 600}));
    const ResearchEvent& e = *plain.event;
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("bbCardTitle"))->text(), e.titleShown());
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("bbCardHead"))->text().startsWith(rsLabel(e.year, e.mon, e.day)));
    // A blank note shows nothing; a note shows under the title.
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("bbCardNote")));
    hover(1, false);
    card.reset(ui._bbHoverCard({800, 600}));
    ASSERT_TRUE(card->findChild<QLabel*>(QStringLiteral("bbCardNote")));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("bbCardNote"))->text(), noted.event->noteShown());
}

TEST_F(BbViewRules, TapsPinCloseThenPauseAndResume) {
    _OrbitAnimUi ui{*s};
    ui._bbResume();
    drawn(false, {{100, 100}, {300, 300}});
    struct Step {
        QPointF at;
        int hov;
        bool pinned;
        bool running;
    };
    const Step steps[] = {
        {{302, 303}, 1, true, true},  // a dot pins its card
        {{101, 100}, 0, true, true},  // another dot takes the pin
        {{600, 600}, -1, false, true}, // empty space closes the card only
        {{600, 600}, -1, false, false}, // the next pauses
        {{600, 600}, -1, false, true},  // and the next resumes
    };
    for (const Step& st : steps) {
        ui._bbTap(st.at);
        EXPECT_EQ(s->anim.bbHov, st.hov) << st.at.x();
        EXPECT_EQ(s->anim.bbPinned, st.pinned) << st.at.x();
        EXPECT_FALSE(s->anim.bbHovAfter);
        EXPECT_EQ(ui._bbRunning(), st.running) << st.at.x();
    }
    EXPECT_TRUE(opened.isEmpty());
    // While no dot may be picked, a tap on a dot is a tap on empty space.
    buf().drawn = 0;
    ui._bbTap({300, 300});
    EXPECT_EQ(s->anim.bbHov, -1);
    EXPECT_FALSE(ui._bbRunning());
}

TEST_F(BbViewRules, WithTheSidePanelShownADotOpensItsEventWithoutPinning) {
    QList<QString> docked;
    rsEditorGlobals()._rsDockEventHook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&docked](std::shared_ptr<ResearchEvent> e) { docked.append(e->id); });
    _OrbitAnimUi ui{*s};
    drawn(true, {{100, 100}, {300, 300}, {500, 300}, {700, 300}, {900, 300}});
    ui._bbTap({300, 300});
    EXPECT_EQ(docked, QList<QString>{s->anim.bbPost[1].event->id});
    EXPECT_EQ(s->anim.bbHov, 1);
    EXPECT_TRUE(s->anim.bbHovAfter);
    EXPECT_FALSE(s->anim.bbPinned);
    // A dot beyond the after list (4 events) pins instead of opening nothing.
    ui._bbTap({900, 300});
    EXPECT_EQ(docked.size(), 1);
    EXPECT_EQ(s->anim.bbHov, 4);
    EXPECT_TRUE(s->anim.bbPinned);
}

TEST_F(BbViewRules, ATapOnTheShownCardOpensItsEvent) {
    _OrbitAnimUi ui{*s};
    drawn(false, {{100, 100}});
    hover(0, false, true);
    const QRectF card(114, 80, 250, 90);
    ui._bbTap({200, 120}, card);
    EXPECT_EQ(opened, QList<QString>{s->anim.bbPre[0].event->id});
    EXPECT_TRUE(s->anim.bbPinned);
    // Outside the card the same tap is one on empty space.
    ui._bbTap({200, 300}, card);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(s->anim.bbHov, -1);
}

TEST_F(BbViewRules, AnEmptyTapSendsACalledImmersiveGroupAwayBeforeItPauses) {
    _OrbitAnimUi ui{*s};
    ui._bbResume();
    drawn(false, {{100, 100}});
    s->anim.immOn = true;
    s->anim.immSide = 1;
    ui._bbTap({500, 500});
    EXPECT_EQ(s->anim.immSide, 0);
    EXPECT_TRUE(ui._bbRunning());
    ui._bbTap({500, 500});
    EXPECT_FALSE(ui._bbRunning());
    s->anim.immOn = false;
}

TEST_F(BbViewRules, TheHoverCycleTakesADotAfterItsDwellAndLeavingClearsAnUnpinnedOne) {
    _OrbitAnimUi ui{*s};
    ui._bbHooks();
    drawn(true, {{100, 100}, {300, 300}});
    _OrbHovUi hov{*s};
    const QSizeF z(800, 600);
    // The first look only records the candidate.
    hov._hovAt({300, 302}, z, true);
    EXPECT_EQ(s->anim.bbHov, -1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            hov._hovAt({300, 302}, z, false);
            return s->anim.bbHov == 1;
        },
        5000));
    EXPECT_TRUE(s->anim.bbHovAfter);
    EXPECT_FALSE(s->anim.bbPinned);
    ui._bbLeave();
    EXPECT_EQ(s->anim.bbHov, -1);
    // A pinned card neither follows the pointer nor goes when it leaves.
    hover(0, true, true);
    for (int i = 0; i < 3; ++i) hov._hovAt({300, 300}, z, true);
    EXPECT_EQ(s->anim.bbHov, 0);
    ui._bbLeave();
    EXPECT_EQ(s->anim.bbHov, 0);
    // Once the replay is hidden the orbit's own hover answers again.
    ui._bbExit();
    EXPECT_FALSE(ui._bbHoverAt({300, 300}, z));
}

TEST_F(BbViewRules, ImmersiveHoldsWhereItStandsAndRunsOnFromThere) {
    _OrbitAnimUi ui{*s};
    ui._bbHooks();
    s->anim.bbCtrl->forward(0.3);
    _OrbImmUi imm{*s};
    imm._immHold();
    EXPECT_FALSE(ui._bbRunning());
    const double held = s->anim.bbCtrl->value();
    EXPECT_GE(held, 0.3);
    imm._immRun();
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_GE(s->anim.bbCtrl->value(), held);
    EXPECT_LT(s->anim.bbCtrl->value(), 1.0);
    EXPECT_TRUE(s->anim.bbPulse->isAnimating());
    // At its end it starts again from the start point.
    s->anim.bbCtrl->setValue(1);
    imm._immRun();
    EXPECT_TRUE(ui._bbRunning());
    EXPECT_LT(s->anim.bbCtrl->value(), 0.3);
    // Hidden, the run switches it on, except in the mind map.
    ui._bbExit();
    s->mode = _OrbMode::mindmap;
    imm._immRun();
    EXPECT_FALSE(s->anim.bbOn);
    s->mode = _OrbMode::galaxy;
    imm._immRun();
    EXPECT_TRUE(s->anim.bbOn);
    EXPECT_TRUE(ui._bbRunning());
}

} // namespace
} // namespace zelvora::test
