/*
 * Exercises the movable era panel of the orbit view: where it stands, how large it may be, how its
 * geometry is stored, and which eras it reveals. The panel logic works on a view state, while the
 * chosen position, size and folded flag sit in the shared geometry that orbFilt() returns. Limits
 * are applied again whenever a place or width is asked for, so the same geometry can give
 * different results in different views. Revealed eras are kept per pivot year and side, and a
 * state is built before its bands are read.
 */
#include "orbit_fixture.h"

#include "platform/preferences.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora::test {
namespace {

// Gives each test its own preferences file in a temporary folder, so saving and loading never
// reach the user's real settings.
class OrbitFilter : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
    }
    void TearDown() override {
        // Drops the preferences while the folder still exists, since the dir member is destroyed
        // only after TearDown.
        Preferences::setInstance(nullptr);
        OrbitTest::TearDown();
    }
    QTemporaryDir dir;
};

TEST_F(OrbitFilter, TheFirstPanelStandsAtItsDefaultPlace) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFiltUi ui{s};
    struct Row {
        QSizeF view;
        double w;
        QPointF at;
    };
    // In the 200 px view the width is 200 - 8 = 192, which leaves x at most 200 - 192 = 8 instead
    // of 10. At 100 px the floor of 120 is wider than the view, so the corner falls back to 0.
    const Row rows[] = {
        {{1200, 800}, 300, {10, 56}},
        // Narrower than the panel: the view less 8, but at least 120; pinned into the view.
        {{200, 800}, 192, {8, 56}},
        {{100, 50}, 120, {0, 0}},
        {{0, 0}, 120, {0, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(ui._filtW(r.view), r.w) << r.view.width();
        // No height is set until the user resizes, which means the panel follows its content.
        EXPECT_FALSE(ui._filtH(r.view));
        EXPECT_EQ(ui._filtAt(r.view), r.at) << r.view.width();
    }
    // A content-height panel's automatic maximum is the room below its corner, never under 120.
    EXPECT_DOUBLE_EQ(ui._filtAutoMax({1200, 800}, {10, 56}), 736);
    EXPECT_DOUBLE_EQ(ui._filtAutoMax({1200, 150}, {10, 100}), 120);
    // The floor of 120 gives way when the view itself is lower: here the result is the view's own
    // 90.
    EXPECT_DOUBLE_EQ(ui._filtAutoMax({1200, 90}, {10, 0}), 90);
}

TEST_F(OrbitFilter, MovingKeepsAContentPanelsTopAndAChosenPanelWhole) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFiltUi ui{s};
    const QSizeF view(1000, 700);
    // The last known panel size, set by hand because nothing is laid out here. Its width gives the
    // right limit, 1000 - 300 = 700.
    s.anim.filtSize = QSizeF(300, 400);
    ui._filtDrag({5000, 5000}, view);
    // Content height: only its top 128 px need stay in view.
    EXPECT_EQ(ui._filtAt(view), QPointF(700, 700 - 128));
    // With a chosen height the whole panel must fit, so the lowest top is 700 - 400 = 300 rather
    // than 572.
    orbFilt().h = 400;
    ui._filtDrag({5000, 5000}, view);
    EXPECT_EQ(ui._filtAt(view), QPointF(700, 300));
    ui._filtDrag({-9000, -9000}, view);
    EXPECT_EQ(*orbFilt().pos, QPointF(0, 0));
}

TEST_F(OrbitFilter, ResizingClampsAndAClosedListKeepsItsHeight) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFiltUi ui{s};
    const QSizeF view(1000, 700);
    orbFilt().pos = QPointF(100, 100);
    ui._filtResize({50, 40}, view);
    EXPECT_DOUBLE_EQ(*orbFilt().w, 350);
    EXPECT_DOUBLE_EQ(*orbFilt().h, 340);
    // The corner stays at (100, 100), so the limits are the room to its right and below: 1000 -
    // 100 = 900 and 700 - 100 = 600.
    ui._filtResize({5000, 5000}, view);
    EXPECT_DOUBLE_EQ(*orbFilt().w, 900);
    EXPECT_DOUBLE_EQ(*orbFilt().h, 600);
    ui._filtResize({-5000, -5000}, view);
    EXPECT_DOUBLE_EQ(*orbFilt().w, 250);
    EXPECT_DOUBLE_EQ(*orbFilt().h, 120);
    s.eraMin = true;
    // The width grows from the clamped 250, not from where the pointer went, so 30 more gives 280.
    // The height change of 300 is ignored while the list is closed.
    ui._filtResize({30, 300}, view);
    EXPECT_DOUBLE_EQ(*orbFilt().w, 280);
    EXPECT_DOUBLE_EQ(*orbFilt().h, 120);
    // Back to the first size: the place stays.
    ui._filtReset();
    EXPECT_FALSE(orbFilt().w);
    EXPECT_FALSE(orbFilt().h);
    EXPECT_EQ(*orbFilt().pos, QPointF(100, 100));
}

TEST_F(OrbitFilter, AShrunkViewClampsThePanelAndItComesBackWhenTheViewGrows) {
    _RsOrbitViewState s(orbParams({}));
    _OrbFiltUi ui{s};
    orbFilt().pos = QPointF(700, 500);
    s.anim.filtSize = QSizeF(300, 200);
    EXPECT_EQ(ui._filtAt({600, 400}), QPointF(300, 400 - 128));
    // Asking for the place must not write the clamped value back, or the panel could not return to
    // (700, 500) once the view grows.
    EXPECT_EQ(*orbFilt().pos, QPointF(700, 500));
    EXPECT_EQ(ui._filtAt({1200, 900}), QPointF(700, 500));
}

TEST_F(OrbitFilter, SavesTheKeysInOrderAndLoadsThemBack) {
    orbFilt().pos = QPointF(12.5, 40);
    orbFilt().w = 320;
    orbFilt().min = true;
    awaitTask(rsOrbFiltSave());
    // The file has to be on disk before another process reads it.
    Preferences::instance().flush();
    EXPECT_EQ(rsOrbFiltJson(), QByteArray(R"({"x":12.5,"y":40.0,"w":320.0,"min":true})"));
    // What the file holds, read by jq.
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (!jq.isEmpty()) {
        QProcess p;
        // The geometry is stored as a string of JSON inside the preferences, hence fromjson.
        // keys_unsorted keeps the written order, which keys would sort away.
        p.start(jq, {QStringLiteral("-c"), QStringLiteral(".rs_orbit_filter_panel_v1 | fromjson | keys_unsorted"),
                     dir.filePath("prefs.json")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray(R"(["x","y","w","min"])"));
    }
    // Clears the values in memory, so the ones checked below can only come from the preferences.
    orbFilt() = OrbFiltGeometry{};
    EXPECT_TRUE(awaitTask(rsOrbFiltLoad()));
    EXPECT_EQ(*orbFilt().pos, QPointF(12.5, 40));
    EXPECT_DOUBLE_EQ(*orbFilt().w, 320);
    EXPECT_FALSE(orbFilt().h);
    EXPECT_TRUE(orbFilt().min);
    // Once per process.
    orbFilt().min = false;
    EXPECT_FALSE(awaitTask(rsOrbFiltLoad()));
    EXPECT_FALSE(orbFilt().min);
    // Without a position "x" and "y" are left out.
    orbFilt() = OrbFiltGeometry{};
    EXPECT_EQ(rsOrbFiltJson(), QByteArray(R"({"min":false})"));
}

TEST_F(OrbitFilter, BadSavedGeometryEndsTheLoadAndKeepsWhatCameBefore) {
    struct Row {
        const char* text;
        bool read;
        std::optional<QPointF> pos;
        std::optional<double> w;
        bool min;
    };
    // Fields are taken in the order x and y, w, h, min, and a wrong type stops there: "wide" ends
    // the fifth row after its position, so its min stays false. A lone x gives no position but
    // does not end the load, and a min that is not a boolean counts as false.
    const Row rows[] = {
        {"not json", false, std::nullopt, std::nullopt, false},
        {"[1,2]", false, std::nullopt, std::nullopt, false},
        {R"({"x":"10","y":5})", false, std::nullopt, std::nullopt, false},
        {R"({"x":NaN,"y":5})", false, std::nullopt, std::nullopt, false},
        {R"({"x":-4,"y":1e308,"w":"wide","min":true})", false, QPointF(0, 1e308), std::nullopt, false},
        {R"({"x":5,"w":-30,"h":1e308,"min":"true"})", true, std::nullopt, -30, false},
        {R"({"min":1})", true, std::nullopt, std::nullopt, false},
    };
    for (const Row& r : rows) {
        // Needed for every row: a repeated load without a reset returns false, as the test above
        // shows, and values from the row before would remain.
        orbFilt() = OrbFiltGeometry{};
        Preferences::instance().setString(QString::fromLatin1(kRsOrbFiltKey), QString::fromUtf8(r.text));
        EXPECT_EQ(awaitTask(rsOrbFiltLoad()), r.read) << r.text;
        EXPECT_EQ(orbFilt().pos, r.pos) << r.text;
        EXPECT_EQ(orbFilt().w, r.w) << r.text;
        EXPECT_EQ(orbFilt().min, r.min) << r.text;
        // The stored text is only rewritten by a user's change.
        EXPECT_EQ(*Preferences::instance().getString(QString::fromLatin1(kRsOrbFiltKey)), QString::fromUtf8(r.text));
        // Whatever was read, the panel stays inside its clamps.
        _RsOrbitViewState s(orbParams({}));
        _OrbFiltUi ui{s};
        const QPointF at = ui._filtAt({800, 600});
        const double w = ui._filtW({800, 600});
        EXPECT_TRUE(at.x() >= 0 && at.x() <= 800 && at.y() >= 0 && at.y() <= 600) << r.text;
        // 792 is the view's 800 less 8, and the saved width of -30 is raised to 250 on use.
        EXPECT_TRUE(w >= 250 && w <= 792) << r.text;
    }
}

TEST_F(OrbitFilter, EraRowsReadFromTheEarliestEraAndRevealUpToARow) {
    RsEventList evs = {orbEv("a", "A", "1817")};
    for (const bool after : {false, true}) {
        // Reveals are shared between states, so those of the first pass are removed.
        rsOrbitRevG().clear();
        _RsOrbitViewState s(orbParams(evs));
        s.after = after;
        s._build();
        _OrbFiltUi ui{s};
        const QList<int> order = ui.eraOrder();
        ASSERT_EQ(order.size(), s.bandCount);
        // Before: the farthest era first; after: the pivot's own era first.
        EXPECT_EQ(order.front(), after ? 0 : s.bandCount - 1);
        ui.revealUpTo(2);
        QSet<int> want;
        for (const int i : order) {
            want.insert(i);
            if (i == 2) break;
        }
        EXPECT_EQ(*s.revealed, want) << after;
        EXPECT_EQ(s.layoutKey, -1);
        // The rings open again from 0.35.
        EXPECT_EQ(s.expClock()->state(), QAbstractAnimation::Running);
        // 0.35 of 1600 ms is 560 ms; the tolerance of 80 ms allows for the clock already running.
        EXPECT_NEAR(double(s.expClock()->currentTime()) / 1600, 0.35, 0.05);
        ui.toggleEra(2);
        EXPECT_FALSE(s.revealed->contains(2));
        ui.toggleEra(2);
        EXPECT_TRUE(s.revealed->contains(2));
    }
}

TEST_F(OrbitFilter, AllThenClearEmptiesOnlyThisPivotAndSide) {
    reveal(1817, true, {1, 2});
    reveal(1844, false, {0});
    _RsOrbitViewState s(orbParams({}));
    s._build();
    _OrbFiltUi ui{s};
    ui.revealAll();
    EXPECT_EQ(s.revealed->size(), 6);
    ui.clearEras();
    EXPECT_TRUE(s.revealed->isEmpty());
    // The same year's other side and the other pivot's set keep their sizes.
    EXPECT_EQ(rsOrbitRevG().value(QStringLiteral("1817|true"))->size(), 2);
    EXPECT_EQ(rsOrbitRevG().value(QStringLiteral("1844|false"))->size(), 1);
}

TEST_F(OrbitFilter, TheTitleCountsRevealedErasInBothLanguages) {
    reveal(1817, false, {0, 1});
    _RsOrbitViewState s(orbParams({}));
    s._build();
    // Named f because a local called ui would hide the fixture's ui(), which switches the language
    // below.
    _OrbFiltUi f{s};
    EXPECT_EQ(f.title(true), QString::fromUtf8("1817 이전 · 시대  (2/6)"));
    ui("en");
    EXPECT_EQ(f.title(false), QStringLiteral("1817 before · eras"));
    s.after = true;
    // The band count depends on the side, so the state is built again: 6 bands before 1817, 11
    // after it, where nothing is revealed yet.
    s._build();
    EXPECT_EQ(f.title(true), QStringLiteral("1817 after · eras  (0/11)"));
}

} // namespace
} // namespace zelvora::test
