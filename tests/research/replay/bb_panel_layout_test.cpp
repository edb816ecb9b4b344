#include "replay_fixture.h"

#include "platform/preferences.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "ui/research/replay/replay_panel_layout.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora::test {
namespace {

// Each case starts as a fresh process would: default layouts, nothing read yet, and a
// preferences file of its own under a private home.
class BbPanels : public ReplayTest {
  protected:
    void SetUp() override {
        ReplayTest::SetUp();
        _bbPanelsForget();
        st = state({});
    }
    void TearDown() override {
        _bbPanelsForget();
        ReplayTest::TearDown();
    }
    _OrbitAnimUi ui() { return _OrbitAnimUi{*st}; }
    TempHome home;
    std::unique_ptr<_RsOrbitViewState> st;
};

TEST_F(BbPanels, DefaultPlacesAndWidths) {
    struct Row {
        QSizeF view;
        QRectF bar;
    };
    const Row rows[] = {
        // Centred at the bottom, 540 wide, with the unmeasured height of 210.
        {{1200, 800}, {330, 0.98 * 590, 540, 210}},
        // W − 8 wide: the x fraction moves it within the 8 px left over.
        {{400, 800}, {4, 0.98 * 590, 392, 210}},
        // 120 px or less: 120 wide at the left edge; lower than the bar: at the top.
        {{120, 800}, {0, 0.98 * 590, 120, 210}},
        {{60, 100}, {0, 0, 120, 210}},
    };
    for (const Row& r : rows) {
        const QRectF got = ui()._bbBarRect(r.view);
        EXPECT_DOUBLE_EQ(got.left(), r.bar.left()) << r.view.width();
        EXPECT_DOUBLE_EQ(got.top(), r.bar.top()) << r.view.width();
        EXPECT_DOUBLE_EQ(got.width(), r.bar.width()) << r.view.width();
        EXPECT_DOUBLE_EQ(got.height(), r.bar.height()) << r.view.width();
    }
    // Folded: 320 at most, 44 high.
    _bbBarMini = true;
    EXPECT_DOUBLE_EQ(ui()._bbBarW({1200, 800}), 320);
    EXPECT_DOUBLE_EQ(ui()._bbBarRect({1200, 800}).height(), 44);

    // The legend: at the right margin, 16 % down, content up to 520 wide, grip but no scale.
    const BbLegPlan p = _bbLegPlan({1200, 800});
    EXPECT_EQ(p.frac, QPointF(1.0, 0.16));
    EXPECT_DOUBLE_EQ(p.maxW, 520);
    EXPECT_DOUBLE_EQ(p.maxH, 784);
    EXPECT_TRUE(p.grip);
    EXPECT_FALSE(p.scaled);
    const QPointF at = _bbLegAt(p, {1200, 800}, {260, 60});
    EXPECT_DOUBLE_EQ(at.x(), 1200 - 8 - 260);
    EXPECT_DOUBLE_EQ(at.y(), 8 + 0.16 * (800 - 16 - 60));
    // A narrow, low view keeps the content at least 160 wide and 60 high.
    const BbLegPlan n = _bbLegPlan({100, 40});
    EXPECT_DOUBLE_EQ(n.maxW, 160);
    EXPECT_DOUBLE_EQ(n.maxH, 60);
}

TEST_F(BbPanels, DraggingTheBarPastAnEdgeHoldsItThere) {
    const QSizeF view(1200, 800);
    const double w = ui()._bbBarW(view);
    ui()._bbBarDrag({10, 0}, view, w);
    // The unmeasured bar is dragged as 44 high.
    EXPECT_DOUBLE_EQ(_bbBarPos->x(), 340.0 / 660);
    EXPECT_DOUBLE_EQ(_bbBarPos->y(), 0.98);
    ui()._bbBarDrag({5000, 5000}, view, w);
    EXPECT_EQ(*_bbBarPos, QPointF(1, 1));
    ui()._bbBarDrag({-9000, -9000}, view, w);
    EXPECT_EQ(*_bbBarPos, QPointF(0, 0));
    // No room at all: the fraction is 0, never a division by zero.
    ui()._bbBarDrag({30, 30}, {100, 20}, 120);
    EXPECT_EQ(*_bbBarPos, QPointF(0, 0));
}

TEST_F(BbPanels, ResizingScalesByVerticalMovementAndKeepsTheCorner) {
    const QSizeF view(1200, 800);
    struct Row {
        double from;
        double dy;
        double scale;
    };
    // 220 px change the scale by 1 before the clamp to [0.75, 1.6].
    const Row rows[] = {{0.75, 110, 1.25}, {1.0, 220, 1.6}, {1.0, -55, 0.75}, {1.6, -2200, 0.75}, {1.2, 0, 1.2}};
    for (const Row& r : rows) {
        _bbBarScale = r.from;
        _bbBarWidth.reset();
        _bbBarPos = QPointF(0.25, 0.5);
        st->anim.bbBarH = 0;
        const QRectF before = ui()._bbBarRect(view);
        ui()._bbBarResize({0, r.dy}, view);
        EXPECT_DOUBLE_EQ(_bbBarScale, r.scale) << r.from << " " << r.dy;
        // The unmeasured height 44 × s grows with the scale.
        EXPECT_DOUBLE_EQ(st->anim.bbBarH, 44 * r.from * r.scale / r.from);
        const QRectF after = ui()._bbBarRect(view);
        EXPECT_NEAR(after.left(), before.left(), 1e-9);
        EXPECT_NEAR(after.top(), 0.5 * (800 - 44 * r.from), 1e-9);
    }
    // Widening stops at the view's right edge and at W − 8.
    _bbBarScale = 1;
    _bbBarWidth.reset();
    _bbBarPos = QPointF(0, 0);
    ui()._bbBarResize({5000, 0}, view);
    EXPECT_DOUBLE_EQ(*_bbBarWidth, 1192);
    _bbBarPos = QPointF(1, 0);
    ui()._bbBarResize({-5000, 0}, view);
    EXPECT_DOUBLE_EQ(*_bbBarWidth, 240);
}

TEST_F(BbPanels, AFoldedBarsResizeChangesOnlyTheScale) {
    _bbBarMini = true;
    ui()._bbBarResize({300, 22}, {1200, 800});
    EXPECT_FALSE(_bbBarWidth);
    EXPECT_DOUBLE_EQ(_bbBarScale, 1.1);
    EXPECT_DOUBLE_EQ(ui()._bbBarW({1200, 800}), 352);
}

TEST_F(BbPanels, ResetRestoresWidthAndScaleButNotThePlace) {
    _bbBarPos = QPointF(0.2, 0.3);
    _bbBarWidth = 700;
    _bbBarScale = 1.4;
    st->anim.bbBarH = 300;
    ui()._bbBarReset();
    EXPECT_EQ(*_bbBarPos, QPointF(0.2, 0.3));
    EXPECT_FALSE(_bbBarWidth);
    EXPECT_DOUBLE_EQ(_bbBarScale, 1);
    EXPECT_DOUBLE_EQ(st->anim.bbBarH, 0);
    _bbLegPos = QPointF(0.1, 0.9);
    _bbLegWidth = 400;
    _bbLegScale = 0.8;
    ui()._bbLegReset();
    EXPECT_EQ(*_bbLegPos, QPointF(0.1, 0.9));
    EXPECT_FALSE(_bbLegWidth);
    EXPECT_DOUBLE_EQ(_bbLegScale, 1);
}

TEST_F(BbPanels, TheLegendIsDraggedAndResizedByItsRenderedSize) {
    const QSizeF view(1000, 600);
    // Not laid out yet: 260 × 60, so the room is 1000 − 260 − 16 across.
    ui()._bbLegDrag({-72.4, 0}, view);
    EXPECT_NEAR(_bbLegPos->x(), 1 - 72.4 / 724, 1e-12);
    EXPECT_DOUBLE_EQ(_bbLegPos->y(), 0.16);
    st->anim.bbLegSize = QSizeF(400, 100);
    _bbLegPos.reset();
    ui()._bbLegDrag({-58.4, 4840}, view);
    EXPECT_NEAR(_bbLegPos->x(), 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(_bbLegPos->y(), 1);
    // Larger than the view: the fractions stay as they were.
    st->anim.bbLegSize = QSizeF(2000, 2000);
    ui()._bbLegDrag({-500, -500}, view);
    EXPECT_NEAR(_bbLegPos->x(), 0.9, 1e-12);

    // Resizing at the right margin: the width cannot pass the margin, the scale follows dy.
    st->anim.bbLegSize = QSizeF();
    _bbLegPos.reset();
    ui()._bbLegResize({40, 22}, view);
    EXPECT_DOUBLE_EQ(*_bbLegWidth, 260);
    EXPECT_DOUBLE_EQ(_bbLegScale, 1.1);
    EXPECT_DOUBLE_EQ(_bbLegPos->x(), 1);
    EXPECT_NEAR(_bbLegPos->y(), 0.16 * 524 / (584 - 66), 1e-12);
    // Narrowing holds at 170 × the new scale, and the left edge stays.
    _bbLegWidth.reset();
    _bbLegScale = 1;
    _bbLegPos.reset();
    ui()._bbLegResize({-100, 0}, view);
    EXPECT_DOUBLE_EQ(*_bbLegWidth, 170);
    EXPECT_NEAR(_bbLegPos->x(), 724.0 / (984 - 170), 1e-12);
    // A width of its own: drawn scaled, held within [170 × s, W − 16].
    _bbLegWidth = 5000;
    _bbLegScale = 1.5;
    BbLegPlan p = _bbLegPlan(view);
    EXPECT_TRUE(p.scaled);
    EXPECT_DOUBLE_EQ(p.width, 984);
    _bbLegWidth = 0;
    EXPECT_DOUBLE_EQ(_bbLegPlan(view).width, 255);
    _bbLegMini = true;
    p = _bbLegPlan(view);
    EXPECT_FALSE(p.grip);
    EXPECT_FALSE(p.scaled);
    EXPECT_DOUBLE_EQ(p.maxW, 984);
}

TEST_F(BbPanels, ASavedLayoutIsReadWithItsClampsAndDefaults) {
    struct Row {
        const char* text;
        bool read;
        std::optional<QPointF> pos;
        bool mini;
        std::optional<double> width;
        double scale;
    };
    const Row rows[] = {
        {R"({"x":0.3,"y":0.7,"min":true,"w":420,"s":1.2})", true, QPointF(0.3, 0.7), true, 420, 1.2},
        {R"({"x":-2,"y":5,"min":false,"s":3})", true, QPointF(0, 1), false, std::nullopt, 1.6},
        {R"({"s":-1})", true, std::nullopt, false, std::nullopt, 0.75},
        {R"({"y":0.5,"min":"true"})", true, std::nullopt, false, std::nullopt, 1},
        {R"({"w":-50})", true, std::nullopt, false, 0, 1},
        {R"({"w":1e300})", true, std::nullopt, false, 100000, 1},
        {"not json", false, std::nullopt, false, std::nullopt, 1},
        {"[1,2]", false, std::nullopt, false, std::nullopt, 1},
        {R"({"x":"0.5","y":0.5,"min":true})", false, std::nullopt, false, std::nullopt, 1},
        // What came before the failing member stays.
        {R"({"x":0.5,"y":0.5,"min":true,"w":"wide","s":1.4})", false, QPointF(0.5, 0.5), true, std::nullopt, 1},
        {R"({"min":true,"s":"big"})", false, std::nullopt, true, std::nullopt, 1},
    };
    for (const Row& r : rows) {
        _bbPanelsForget();
        Preferences::instance().setString(QString::fromLatin1(kRsOrbAnimBarKey), QString::fromUtf8(r.text));
        EXPECT_EQ(awaitTask(rsOrbAnimBarLoad()), r.read) << r.text;
        EXPECT_EQ(_bbBarPos, r.pos) << r.text;
        EXPECT_EQ(_bbBarMini, r.mini) << r.text;
        EXPECT_EQ(_bbBarWidth, r.width) << r.text;
        EXPECT_DOUBLE_EQ(_bbBarScale, r.scale) << r.text;
        EXPECT_TRUE(_bbBarLoaded);
        // Whatever was read, the next save writes a valid layout.
        awaitTask(rsOrbAnimBarSave());
        const QJsonDocument doc =
            QJsonDocument::fromJson(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimBarKey))->toUtf8());
        ASSERT_TRUE(doc.isObject()) << r.text;
        const double s = doc.object().value(u"s").toDouble();
        EXPECT_TRUE(s >= 0.75 && s <= 1.6) << r.text;
        EXPECT_TRUE(doc.object().value(u"min").isBool()) << r.text;
    }
}

TEST_F(BbPanels, AFailedReadIsNotTriedAgainInTheProcess) {
    Preferences::instance().setString(QString::fromLatin1(kRsOrbAnimLegKey), QStringLiteral("{oops"));
    EXPECT_FALSE(awaitTask(rsOrbAnimLegLoad()));
    Preferences::instance().setString(QString::fromLatin1(kRsOrbAnimLegKey), QStringLiteral(R"({"x":0,"y":0,"min":true,"s":1})"));
    EXPECT_FALSE(awaitTask(rsOrbAnimLegLoad()));
    EXPECT_FALSE(_bbLegPos);
    EXPECT_FALSE(_bbLegMini);
    // Nothing saved at all: nothing read, defaults kept.
    EXPECT_FALSE(awaitTask(rsOrbAnimBarLoad()));
    EXPECT_TRUE(_bbBarLoaded);
}

TEST_F(BbPanels, TheSaveWritesItsKeysInOrderAndSurvivesARestart) {
    _bbBarPos = QPointF(0.25, 0.5);
    _bbBarMini = true;
    _bbBarWidth = 300;
    _bbBarScale = 1.25;
    EXPECT_EQ(_bbPanelJson(_bbBarVars()), QByteArray(R"({"x":0.25,"y":0.5,"min":true,"w":300.0,"s":1.25})"));
    _bbLegScale = 0.75;
    EXPECT_EQ(_bbPanelJson(_bbLegVars()), QByteArray(R"({"min":false,"s":0.75})"));
    awaitTask(rsOrbAnimBarSave());
    awaitTask(rsOrbAnimLegSave());
    // A new process: the store is read again from its file and the variables are fresh.
    Preferences::instance().flush();
    Preferences::setInstance(nullptr);
    _bbPanelsForget();
    EXPECT_TRUE(awaitTask(rsOrbAnimBarLoad()));
    EXPECT_TRUE(awaitTask(rsOrbAnimLegLoad()));
    EXPECT_EQ(*_bbBarPos, QPointF(0.25, 0.5));
    EXPECT_TRUE(_bbBarMini);
    EXPECT_EQ(_bbBarWidth, 300);
    EXPECT_DOUBLE_EQ(_bbBarScale, 1.25);
    EXPECT_FALSE(_bbLegPos);
    EXPECT_DOUBLE_EQ(_bbLegScale, 0.75);
}

} // namespace
} // namespace zelvora::test
