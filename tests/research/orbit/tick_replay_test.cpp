#include "fly_fixture.h"

#include "platform/preferences.h"
#include "support/qtry.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_ticker_panel.h"

#include <QGraphicsOpacityEffect>
#include <QTemporaryDir>
#include <QToolButton>

namespace zelvora::test {
namespace {

// A shown replay held at 0.35 (the three dots before the pivot come up by 0.312) of three events up to 1817 and two after it, and a ticker list over it.
class TickReplay : public FlyTest {
  protected:
    void SetUp() override {
        FlyTest::SetUp();
        ui("en");
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
        orbTickGeo() = OrbTickGeometry{};
        RsOrbitViewParams p = orbParams({orbEv("p1", "오케브 생애", "1790"), orbEv("p2", "Research notes", "1800"),
                                         orbEv("p3", "오케브 생애", "1817"), orbEv("q1", "Research notes", "1850"),
                                         orbEv("q2", "오케브 생애", "1900")});
        p.onOpen = [this](const std::shared_ptr<ResearchEvent>& e) { opened.append(e->id); };
        s = std::make_unique<_RsOrbitViewState>(p);
        _OrbitAnimUi{*s}._bbToggle();
        s->anim.bbCtrl->setValue(0.35);
        host.resize(1000, 700);
        host.show();
    }
    void TearDown() override {
        rsEditorGlobals()._rsDockEventHook.reset();
        s.reset();
        orbTickGeo() = OrbTickGeometry{};
        Preferences::setInstance(nullptr);
        FlyTest::TearDown();
    }
    QTemporaryDir dir;
    QWidget host;
    std::unique_ptr<_RsOrbitViewState> s;
    _OrbTick tick;
    QList<QString> opened;
};

TEST_F(TickReplay, RowsAreTheDotsBeforeThenAfterThePivotAtTheirMoments) {
    const _OrbAnim& a = s->anim;
    ASSERT_EQ(a.bbPre.size(), 3u);
    ASSERT_EQ(a.bbPost.size(), 2u);
    _OrbTickUi ui{*s, tick};
    ASSERT_TRUE(ui._tkPrep());
    EXPECT_TRUE(tick.closed);
    ASSERT_EQ(tick.shown.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const bool after = i >= 3;
        const int k = after ? i - 3 : i;
        const _BbDot& d = after ? a.bbPost[size_t(k)] : a.bbPre[size_t(k)];
        EXPECT_EQ(tick.shown[i].event, d.event) << i;
        EXPECT_EQ(tick.shown[i].after, after) << i;
        EXPECT_EQ(tick.shown[i].dot, k) << i;
        EXPECT_EQ(tick.shownTimes[size_t(i)], after ? a.bbPostT[size_t(k)] : a.bbPreT[size_t(k)]) << i;
    }
    // Unchanged inputs lay nothing out again.
    EXPECT_FALSE(ui._tkPrep());
    // The clock is the replay's progress; it runs while the replay does.
    EXPECT_EQ(ui._tkClock().t, 0.35);
    EXPECT_FALSE(ui._tkClock().running);
    EXPECT_EQ(tick.cameUp(0.35), 3);
    EXPECT_EQ(tick.cameUp(0.3), 2);
    s->anim.bbCtrl->forward(0.7);
    EXPECT_TRUE(ui._tkClock().running);
    // Shown throughout, closed or empty, but never in the mind map.
    EXPECT_TRUE(tick.items.isEmpty());
    EXPECT_TRUE(ui._tkShown());
    s->mode = _OrbMode::mindmap;
    EXPECT_FALSE(ui._tkShown());
    s->mode = _OrbMode::flat;
    // After the exit the fly-in list stays closed until its next batch.
    _OrbitAnimUi{*s}._bbExit();
    EXPECT_FALSE(ui._tkShown());
    EXPECT_TRUE(ui._tkPrep());
    EXPECT_TRUE(tick.shown.isEmpty());
}

TEST_F(TickReplay, ADotRowShowsItsLatinElseItsArabicLetter) {
    struct Row {
        int latin, arabic;
        const char16_t* glyph;
        QRgb colour;
    };
    const Row rows[] = {
        {3, -1, u"D", 0xFF8FB4F0}, {30, 7, u"e", 0xFF8FB4F0}, {99, -1, u"z", 0xFF8FB4F0},
        {-1, 0, u"ب", 0xFFFFC94D}, {-1, 40, u"ج", 0xFFFFC94D}, {-1, -1, nullptr, 0},
    };
    _BbDot dot = s->anim.bbPre[0];
    for (const Row& r : rows) {
        dot.latin = r.latin;
        dot.arabic = r.arabic;
        const _TkItem it = _OrbTickUi::_tkOfDot(dot, true, 4);
        EXPECT_EQ(it.dot, 4);
        EXPECT_TRUE(it.after);
        EXPECT_EQ(it.event, dot.event);
        if (!r.glyph) {
            EXPECT_FALSE(it.glyph) << r.latin << " " << r.arabic;
            continue;
        }
        ASSERT_TRUE(it.glyph) << r.latin << " " << r.arabic;
        EXPECT_EQ(*it.glyph, QString::fromUtf16(r.glyph)) << r.latin << " " << r.arabic;
        EXPECT_EQ(it.glyphColor->rgba(), r.colour) << r.latin << " " << r.arabic;
    }
}

TEST_F(TickReplay, ATapSelectsADotOfTheDrawnHalfAndOpensTheRest) {
    _BbBuf& b = *s->anim.bbBuf;
    b.ensure(3);
    b.side = false;
    b.drawn = 2;
    _OrbTickUi ui{*s, tick};
    ui._tkPrep();
    ui._tkOpen(tick.shown[1]);
    EXPECT_EQ(s->anim.bbHov, 1);
    EXPECT_FALSE(s->anim.bbHovAfter);
    EXPECT_TRUE(s->anim.bbPinned);
    EXPECT_TRUE(opened.isEmpty());
    // Not yet drawn, or of the other half: the event opens and the pin stays.
    ui._tkOpen(tick.shown[2]);
    ui._tkOpen(tick.shown[3]);
    EXPECT_EQ(opened, (QList<QString>{tick.shown[2].event->id, tick.shown[3].event->id}));
    EXPECT_EQ(s->anim.bbHov, 1);
    // The docked editor takes the event of any row.
    QList<QString> docked;
    rsEditorGlobals()._rsDockEventHook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&docked](std::shared_ptr<ResearchEvent> e) { docked.append(e->id); });
    ui._tkOpen(tick.shown[0]);
    EXPECT_EQ(docked, QList<QString>{tick.shown[0].event->id});
    EXPECT_EQ(s->anim.bbHov, 1);
}

TEST_F(TickReplay, ThePanelHasNoCloseDuringTheReplayAndFadesWithItsOverlays) {
    _OrbTickPanel* panel = tkInstall(&host, *s);
    panel->_tkFloat(host.size());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->findChild<QToolButton*>(QStringLiteral("orbTickClose")));
    EXPECT_EQ(panel->counterText(), QStringLiteral("3 / 5"));
    auto* fx = qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    ASSERT_TRUE(fx);
    // In the darkness the overlays stand at 15 %.
    s->anim.bbCtrl->setValue(0.58);
    panel->_tkFloat(host.size());
    EXPECT_LE(fx->opacity(), 0.15 + 1e-9);
    EXPECT_EQ(panel->counterText(), QStringLiteral("3 / 5"));
    // The replay's ticks rebuild it.
    s->anim.bbCtrl->setValue(0.97);
    EXPECT_EQ(panel->counterText(), QStringLiteral("5 / 5"));
    EXPECT_GT(fx->opacity(), 0.5);
    // After it, the panel waits for the next batch, which brings its close button back.
    _OrbitAnimUi{*s}._bbExit();
    panel->_tkFloat(host.size());
    EXPECT_FALSE(panel->isVisible());
    diff(*s, {}, flyNodes("n", 2));
    panel->_tkFloat(host.size());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->findChild<QToolButton*>(QStringLiteral("orbTickClose")));
    delete panel;
}

} // namespace
} // namespace zelvora::test
