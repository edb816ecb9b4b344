/*
 * Feeds rows of arrivals, each with the moment it is due, to the ticker panel and checks what it
 * shows, where it sits and what it saves. Rows enter through `flyAdd` directly or through the fly
 * when nodes change; `_tkFloat` then places the panel for the size of its host, and painting fixes
 * the scroll position and its bounds. Time comes from the fly clock, which tests push ahead with
 * `_bbClockAdvanceForTests` instead of sleeping. The geometry from `orbTickGeo()`, the preferences
 * and the dock hook are shared by the whole process, so the fixture resets them around each test.
 */
#include "fly_fixture.h"

#include "platform/preferences.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_pick.h"
#include "ui/research/orbit/orbit_ticker_panel.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

// The title falls back to the id, so rows made without one can still be told apart.
std::shared_ptr<ResearchEvent> tpEvent(const QString& id, const char* title = nullptr) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), QStringLiteral("경제"));
    e->year = QStringLiteral("1850");
    e->mon = QStringLiteral("3");
    e->title = title ? QString::fromUtf8(title) : id;
    return e;
}

// Rows at the given moments (fly clock seconds), every row of one colour.
QList<QPair<_TkItem, double>> tpRows(const QList<double>& moments, QRgb colour = 0xFFFF0000) {
    QList<QPair<_TkItem, double>> out;
    for (qsizetype i = 0; i < moments.size(); ++i) {
        _TkItem it;
        it.event = tpEvent(QStringLiteral("t%1").arg(i));
        it.color = QColor::fromRgba(colour);
        out.append({it, moments[i]});
    }
    return out;
}

// A press, moves and a release with explicit global positions: the grips measure movements
// between global positions.
void tpDrag(QWidget* w, QList<QPoint> steps, bool release = true) {
    // `steps` are relative moves added up in `at`. Global positions are worked out from `g0`,
    // taken once at the press: a grip travels with its panel, and mapping through it again after a
    // move would count that move twice. With `release` false the button stays down, so a test can
    // look at the state before anything is saved.
    const QPoint start = w->rect().center();
    const QPoint g0 = w->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(g0), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QPoint at = start;
    for (const QPoint d : steps) {
        at += d;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(g0 + (at - start)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    }
    if (!release) return;
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(g0 + (at - start)), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &up);
}

// One notch is an angle delta of 120. Negative notches turn the wheel down, which moves the list
// on to later rows.
void tpWheel(QWidget* w, int notches) {
    const QPointF at = QPointF(w->rect().center());
    QWheelEvent e(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, {},
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Gives each test its own preferences file in a temporary folder and a 1000 by 700 host, the size
// the expected rectangles are worked out from.
class OrbitTickPanel : public FlyTest {
  protected:
    void SetUp() override {
        FlyTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
        orbTickGeo() = OrbTickGeometry{};
        host.resize(1000, 700);
        host.show();
    }
    void TearDown() override {
        // The hook can hold a lambda that refers to a test's local variables, so it must not
        // outlive the test.
        rsEditorGlobals()._rsDockEventHook.reset();
        orbTickGeo() = OrbTickGeometry{};
        Preferences::setInstance(nullptr);
        FlyTest::TearDown();
    }
    // Reads the raw saved text, so that "nothing saved" (no value) and the exact JSON can both be
    // checked.
    std::optional<QString> stored() const { return Preferences::instance().getString(QString::fromLatin1(kRsOrbTickKey)); }
    template <class T = QWidget>
    static T* child(QWidget* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QTemporaryDir dir;
    QWidget host;
};

TEST_F(OrbitTickPanel, TheCounterFollowsTheClockAsThreeArrivalsComeUpAndThePanelDimsAfter) {
    _RsOrbitViewState s(orbParams({}));
    _OrbTickPanel* panel = tkInstall(&host, s);
    panel->_tkFloat(host.size());
    EXPECT_FALSE(panel->isVisible()) << "nothing has arrived yet";

    // Moments far apart in whole seconds, so the time the test itself takes never matters.
    const double t0 = _orbFlyNow();
    panel->tick()->flyAdd(tpRows({t0 + 100, t0 + 110, t0 + 120}), {}, t0);
    panel->_tkFloat(host.size());
    ASSERT_TRUE(panel->isVisible());
    // The panel keeps 8 pixels from the edges, and its place is a fraction of the room left over.
    // Across, 1000 - 16 - 320 leaves 664, all of it used: 664 + 8 = 672. Down, 700 - 16 - 260
    // leaves 424, and 0.62 × 424 + 8 rounds to 271.
    EXPECT_EQ(panel->geometry(), QRect(672, int(std::lround(0.62 * 424 + 8)), 320, 260));
    EXPECT_EQ(panel->tick()->rows, (std::vector<double>{0, 1, 2}));
    struct Step {
        qint64 advanceS;
        const char* counter;
        double opacity;
    };
    // The advances add up: the clock stands at 0, 105, 115 and 125 s after t0, five seconds past
    // the row that has just come up. With the third row up nothing is waiting any more, and the
    // target opacity drops to 0.72.
    const Step steps[] = {{0, "0 / 3", 1}, {105, "1 / 3", 1}, {10, "2 / 3", 1}, {10, "3 / 3", 0.72}};
    for (const Step& st : steps) {
        _bbClockAdvanceForTests(st.advanceS * 1000000);
        panel->_tkFloat(host.size());
        EXPECT_EQ(panel->counterText(), QString::fromLatin1(st.counter));
        EXPECT_EQ(child<QLabel>(panel, "orbTickCounter")->text(), QString::fromLatin1(st.counter));
        EXPECT_EQ(panel->targetOpacity(), st.opacity) << st.counter;
    }
}

// Here the rows come from the fly itself: a change of nodes starts flights and passes them on to
// the panel. Closing lasts until the next batch and is held in the tick, not in the preferences.
// The signals are emitted by hand to stand for a frame (`tick`) and a change of mode (`changed`).
TEST_F(OrbitTickPanel, FlyBatchesReachThePanelAndCloseHidesItUntilTheNextBatch) {
    _RsOrbitViewState s(orbParams({}));
    _OrbTickPanel* panel = tkInstall(&host, s);
    const RsOrbitNodes nodes = flyNodes("n", 4);
    diff(s, {}, nodes);
    ASSERT_EQ(panel->tick()->items.size(), 4);
    EXPECT_EQ(panel->tick()->items.first().event, nodes.first()->event);
    panel->_tkFloat(host.size());
    ASSERT_TRUE(panel->isVisible());

    child<QToolButton>(panel, "orbTickClose")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 15000);
    EXPECT_TRUE(panel->tick()->closed);
    EXPECT_FALSE(stored()) << "closing is not saved";
    // The fly's next frame keeps it closed.
    Q_EMIT s.tick();
    EXPECT_FALSE(panel->isVisible());

    // The next batch brings it back; the mind map never shows it.
    diff(s, nodes, nodes + flyNodes("m", 2));
    // Passing the old nodes along with two new ones makes just the new ones arrive, and that batch
    // clears `closed`.
    EXPECT_FALSE(panel->tick()->closed);
    Q_EMIT s.tick();
    EXPECT_TRUE(panel->isVisible());
    s.mode = _OrbMode::mindmap;
    Q_EMIT s.changed();
    EXPECT_FALSE(panel->isVisible());
    s.mode = _OrbMode::flat;
    Q_EMIT s.changed();
    EXPECT_TRUE(panel->isVisible());

    // A panel that goes first leaves the fly with nobody to feed.
    delete panel;
    diff(s, {}, flyNodes("z", 2));
    EXPECT_FALSE(s.anim.fly->toTicker);
}

TEST_F(OrbitTickPanel, MinimisingKeepsAPillThatARestartRemembers) {
    _RsOrbitViewState s(orbParams({}));
    // Owned by the test although the host is its parent, so that it can be destroyed midway to
    // play the restart.
    auto panel = std::unique_ptr<_OrbTickPanel>(tkInstall(&host, s));
    const double t0 = _orbFlyNow();
    // Two rows are already up and the third is due in 500 s, so the latest one is `rows[1]` and
    // not the last in the list.
    auto rows = tpRows({t0 - 3, t0 - 2, t0 + 500});
    rows[1].first.event->title = QStringLiteral("The latest that came up");
    panel->tick()->flyAdd(rows, {}, t0 - 3);
    panel->_tkFloat(host.size());
    child<QToolButton>(panel.get(), "orbTickMin")->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->height(), 36, 15000);
    const _OrbTickGeo g{QSizeF(host.size())};
    EXPECT_EQ(panel->width(), int(g._tkPillW()));
    // The same rule as for the open panel, with the pill's height of 36: 700 - 16 - 36 leaves 648,
    // and 0.62 × 648 + 8 rounds to 410.
    EXPECT_EQ(panel->y(), int(std::lround(0.62 * (700 - 16 - 36) + 8)));
    // Only `min` is written, because the panel has been neither moved nor resized.
    EXPECT_EQ(stored(), QStringLiteral(R"({"min":true})"));
    EXPECT_EQ(panel->latestText(), QStringLiteral("The latest that came up"));
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("orbTickList")));
    EXPECT_FALSE(child<QWidget>(panel.get(), "orbTickGrip")->isVisible()) << "a pill has no resize grip";
    // The wheel does nothing on the pill.
    _bbClockAdvanceForTests(600 * 1000000);
    tpWheel(panel.get(), -1);
    EXPECT_EQ(panel->tick()->offset, 0);

    // A new process: the saved pill comes back.
    panel.reset();
    // Forgets the geometry in memory, including its `loaded` flag, so the next panel has to read
    // it from the preferences as a fresh process would.
    orbTickGeo() = OrbTickGeometry{};
    auto again = std::unique_ptr<_OrbTickPanel>(tkInstall(&host, s));
    again->tick()->flyAdd(tpRows({t0}), {}, t0);
    again->_tkFloat(host.size());
    EXPECT_TRUE(orbTickGeo().loaded);
    EXPECT_EQ(again->height(), 36);
    child<QToolButton>(again.get(), "orbTickExpand")->click();
    QTRY_COMPARE_WITH_TIMEOUT(again->height(), 260, 15000);
    EXPECT_EQ(stored(), QStringLiteral(R"({"min":false})"));
}

TEST_F(OrbitTickPanel, TheGripsMoveAndResizeThePanelAndSaveWhenReleased) {
    _RsOrbitViewState s(orbParams({}));
    _OrbTickPanel* panel = tkInstall(&host, s);
    const double t0 = _orbFlyNow();
    panel->tick()->flyAdd(tpRows({t0}), {}, t0);
    panel->_tkFloat(host.size());
    const QPoint at = panel->pos();

    QWidget* move = child(panel, "orbTickMove");
    tpDrag(move, {QPoint(-60, -20), QPoint(-40, -30)}, false);
    EXPECT_EQ(panel->pos(), at + QPoint(-100, -50));
    EXPECT_FALSE(stored()) << "saved only when released";
    // No steps: a press and a release on the spot, which is enough to save the place reached by
    // the drag before.
    tpDrag(move, {}, true);
    ASSERT_TRUE(stored());
    EXPECT_TRUE(orbTickGeo().pos);

    // Leftwards the width stops at 220; a double tap brings 320 by 260 back in the same place.
    QWidget* grip = child(panel, "orbTickGrip");
    const QPoint corner = panel->pos();
    // The moves add up to 300 left and 40 down. The width would be 20 and stops at 220, while the
    // height goes from 260 to 300. The top left corner has to stay where it was.
    tpDrag(grip, {QPoint(-150, 40), QPoint(-150, 0)});
    EXPECT_EQ(panel->size(), QSize(220, 300));
    EXPECT_EQ(panel->pos(), corner);
    EXPECT_EQ(grip->geometry(), QRect(220 - 28, 300 - 28, 28, 28));
    EXPECT_EQ(*orbTickGeo().w, 220);
    // Read after the resize, so the double tap is compared with the place as the resize left it.
    const QPointF place = *orbTickGeo().pos;
    QTest::mouseDClick(grip, Qt::LeftButton);
    EXPECT_EQ(panel->size(), QSize(320, 260));
    EXPECT_EQ(*orbTickGeo().pos, place) << "the place is kept as fractions of the free room";
    EXPECT_EQ(stored(), QString::fromUtf8(rsOrbTickJson()));

    // A view narrower than the panel: it fits inside the view.
    host.resize(300, 200);
    // The host's resize alone must reach the panel; the test does not call `_tkFloat` here. With 8
    // pixels kept on each side, 300 by 200 leaves 284 by 184 and no free room, so the panel sits
    // at (8, 8) whatever fractions are saved.
    QTRY_COMPARE_WITH_TIMEOUT(panel->width(), 284, 15000);
    EXPECT_EQ(panel->height(), 184);
    EXPECT_EQ(panel->pos(), QPoint(8, 8));
}

TEST_F(OrbitTickPanel, BadStoredSettingsPlaceThePanelAsFarAsTheyAreGood) {
    struct Case {
        const char* stored;
        QRect want;
    };
    // Numbers out of range are clamped: x 1.5 to 1, y -0.2 to 0, w 5000 to 984 (1000 - 16), w
    // -1e308 to 220 and h 1e308 to 684. Text that is no JSON gives the defaults. In the third case
    // x and y count (0.5 × 664 + 8 = 340, 0.5 × 424 + 8 = 220), but the `min` beside the unusable
    // w does not, so the panel is open. In the last one a bad x drops the good y as well.
    const Case cases[] = {
        {R"({"x":1.5,"y":-0.2,"w":5000,"min":"true"})", QRect(8, 8, 984, 260)},
        {"not json", QRect(672, 271, 320, 260)},
        {R"({"x":0.5,"y":0.5,"w":"wide","min":true})", QRect(340, 220, 320, 260)},
        {R"({"w":-1e308,"h":1e308})", QRect(772, 8, 220, 684)},
        {R"({"x":"left","y":0,"min":1})", QRect(672, 271, 320, 260)},
    };
    const double t0 = _orbFlyNow();
    for (const Case& c : cases) {
        orbTickGeo() = OrbTickGeometry{};
        Preferences::instance().setString(QString::fromLatin1(kRsOrbTickKey), QString::fromUtf8(c.stored));
        _RsOrbitViewState s(orbParams({}));
        // Declared after the state it refers to, so it is destroyed first, and no panel is left on
        // the host for the next case.
        std::unique_ptr<_OrbTickPanel> panel(tkInstall(&host, s));
        panel->tick()->flyAdd(tpRows({t0}), {}, t0);
        panel->_tkFloat(host.size());
        EXPECT_EQ(panel->geometry(), c.want) << c.stored;
        // What was stored stays as it was until the user moves the panel.
        EXPECT_EQ(stored(), QString::fromUtf8(c.stored));
    }
}

TEST_F(OrbitTickPanel, TheWheelAndDragsWaitForTheClockAndStayWithinTheirBounds) {
    _RsOrbitViewState s(orbParams({}));
    _OrbTickPanel* panel = tkInstall(&host, s);
    const double t0 = _orbFlyNow();
    // Three rows, the last still due for a long while: the clock runs.
    panel->tick()->flyAdd(tpRows({t0 - 20, t0 - 10, t0 + 300}), {}, t0 - 20);
    panel->_tkFloat(host.size());
    // Grabbing paints the panel, and painting works out the scroll position and how many rows fit
    // above and below the line. The bounds for the offset come from those numbers.
    panel->grab();
    tpWheel(panel, -2);
    EXPECT_EQ(panel->tick()->offset, 0);
    QWidget* list = child(panel, "orbTickList");
    tpDrag(list, {QPoint(0, 30)});
    EXPECT_EQ(panel->tick()->offset, 0);

    _bbClockAdvanceForTests(400 * 1000000);
    panel->_tkFloat(host.size());
    panel->grab();
    // A reference to the live tick, so the checks below see each change of its offset.
    const _OrbTick& k = *panel->tick();
    ASSERT_EQ(k.scrollPos, 2);
    ASSERT_EQ(list->height(), 228);
    // lo = 0 - 2 - 0.8 × (228 × 0.58 / 19), hi = 2 - 2 + 0.8 × (228 × 0.42 / 19).
    const double lo = -2 - 0.8 * (228 * 0.58 / 19), hi = 0.8 * (228 * 0.42 / 19);
    struct Case {
        int notches;
        double offset;
    };
    // A notch down is three rows on.
    for (const Case& c : {Case{-1, 3}, Case{-1, hi}, Case{3, hi - 9}, Case{5, lo}}) {
        tpWheel(panel, c.notches);
        EXPECT_NEAR(k.offset, c.offset, 1e-9) << c.notches;
    }
    // Dragging the list down by two rows scrolls two rows back.
    panel->tick()->setOffset(0);
    // The two moves make 38 pixels, exactly two rows of 19.
    tpDrag(list, {QPoint(0, 20), QPoint(0, 18)});
    EXPECT_NEAR(k.offset, -2, 1e-9);
}

// Sends taps at computed row positions and checks who receives the event. Flat mode calls
// `onOpen`, 3D selects the node if the play bar shows it and calls `onOpen` if not, and an
// installed dock hook comes before both.
TEST_F(OrbitTickPanel, ATapOpensTheEventFlatOrThroughTheDockedEditorAndSelectsItIn3d) {
    reveal(1817, false, {0});
    std::shared_ptr<ResearchEvent> opened;
    RsOrbitViewParams p = orbParams({orbEv("a", "A", "1810"), orbEv("b", "A", "1811"), orbEv("c", "A", "1812")});
    p.onOpen = [&](const std::shared_ptr<ResearchEvent>& e) { opened = e; };
    _RsOrbitViewState s(p);
    s._build();
    _OrbitUi{s}._ensureSeq();
    ASSERT_EQ(s.seq.size(), 3);
    _OrbTickPanel* panel = tkInstall(&host, s);
    const double t0 = _orbFlyNow();
    QList<QPair<_TkItem, double>> rows;
    for (qsizetype i = 0; i < 3; ++i) {
        _TkItem it;
        it.event = s.seq[i]->event;
        it.color = s.seq[i]->nodeColor;
        rows.append({it, t0 - 30 + 10 * double(i)});
    }
    panel->tick()->flyAdd(rows, {}, t0 - 30);
    panel->_tkFloat(host.size());
    panel->grab();
    QWidget* list = child(panel, "orbTickList");
    // The clock stands past the last row: it sits on the line, the others a row apart above.
    const auto rowY = [&](int i) { return int(std::lround(0.42 * list->height() + (i - 2) * 19.0)); };
    const auto tap = [&](int i) { QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(80, rowY(i))); };

    tap(1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened, s.seq[1]->event);
    // Above the first row, nothing.
    opened.reset();
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(80, rowY(0) - 12));
    EXPECT_FALSE(opened);
    tap(0);
    EXPECT_EQ(opened, s.seq[0]->event);
    opened.reset();

    s.mode = _OrbMode::universe;
    // Spinning is switched on so that the check below can show that selecting a row stops it.
    s._setSpin(true);
    tap(0);
    EXPECT_FALSE(opened) << "in 3D a tap selects";
    const auto data = _OrbitUi{s}._o3Data();
    // `sel3` is an index into the 3D data's items, which need not be in the order of `seq`, so the
    // expected index is looked up by event.
    int want = -1;
    for (qsizetype i = 0; i < data->items.size(); ++i)
        if (data->items[i].node->event == s.seq[0]->event) want = int(i);
    ASSERT_GE(want, 0);
    EXPECT_EQ(s.sel3, want);
    EXPECT_FALSE(s.spin);
    // Beyond what the play bar shows: it opens instead.
    s.progress = 0.4;
    tap(2);
    EXPECT_EQ(opened, s.seq[2]->event);
    EXPECT_EQ(s.sel3, want);
    s.progress = 1;

    // With the docked editor open, the editor gets it, in any mode.
    std::shared_ptr<ResearchEvent> switched;
    // The hook takes over the tap completely: neither `onOpen` nor the 3D selection may change.
    // TearDown removes it.
    rsEditorGlobals()._rsDockEventHook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&](std::shared_ptr<ResearchEvent> e) { switched = e; });
    opened.reset();
    tap(2);
    EXPECT_EQ(switched, s.seq[2]->event);
    EXPECT_FALSE(opened);
    EXPECT_EQ(s.sel3, want);
}

// Paints the list onto black and reads single pixels, so a red dot's opacity is simply its red
// value. No panel is involved: the clock is handed to the painter as 30, the moment of the third
// row.
TEST_F(OrbitTickPanel, RowsFadeByAgeWaitDimmedAndTheOneOnTheLineIsLit) {
    _OrbTick k;
    k.flyAdd(tpRows({10, 20, 30, 40, 50}), {}, 10);
    k.layout(1, k.items, k.times);
    const _TkStyle style;
    const QSize size(300, 228);
    const double y0 = 0.42 * 228;
    struct Probe {
        int row;
        int red;
        bool lit;
    };
    // The clock on the third row: v = 2. Rows that came up are 1 (one row above: full), 0.85 two
    // above; a row still to come is 0.35. The dot is 90 % opaque; the lit one is mixed toward white.
    const Probe probes[] = {{0, int(255 * 0.9 * 0.85), false}, {1, int(255 * 0.9), false}, {2, 250, true}, {3, int(255 * 0.9 * 0.35), false}};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        // The painter ends with this block, before the pixels are read and the image is filled
        // again.
        QPainter p(&img);
        _TkListPainter lp(k, {30, true}, style);
        lp._tkList(p, QSizeF(size));
    }
    for (const Probe& pr : probes) {
        const QColor c = img.pixelColor(12, int(std::lround(y0 + (pr.row - 2) * 19)));
        EXPECT_NEAR(c.red(), pr.red, 14) << pr.row;
        if (pr.lit)
            EXPECT_GT(c.green(), 50) << pr.row;
        else
            EXPECT_LT(c.green(), 12) << pr.row;
    }
    // The now band's edge is bright while the line holds a row that came up (the lit row's halo
    // only adds to it) and faint once the user scrolls a row or more away.
    EXPECT_GE(img.pixelColor(3, int(y0)).red(), int(0.9 * 0x9A + 0.1 * 0.16 * 0x9A) - 8);
    k.setOffset(1.5);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        _TkListPainter lp(k, {30, false}, style);
        lp._tkList(p, QSizeF(size));
    }
    EXPECT_NEAR(img.pixelColor(3, int(y0)).red(), 0.35 * 0x9A + 0.65 * 0.06 * 0x9A, 8);
    // Scrolling by hand moves `offset` and leaves `scrollPos` with the clock. The line at 95.76
    // has 5.04 rows above it and 6.96 below.
    EXPECT_EQ(k.scrollPos, 2);
    EXPECT_NEAR(k.rowsAbove, y0 / 19, 1e-12);
    EXPECT_NEAR(k.rowsBelow, (228 - y0) / 19, 1e-12);
}

// Painting must cost the same for a long list as for a short one. The clock is set halfway between
// two rows in the middle, 30 of 60 or 3000 of 6000, where neither end of the list can cut the
// painted range short.
TEST_F(OrbitTickPanel, SixThousandRowsPaintNoMoreRowsThanSixty) {
    const _TkStyle style;
    const QSize size(320, 228);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QList<int> painted;
    for (const int n : {60, 6000}) {
        QList<double> moments;
        for (int i = 0; i < n; ++i) moments.append(i * 0.1);
        _OrbTick k;
        k.flyAdd(tpRows(moments), {}, 0);
        k.layout(1, k.items, k.times);
        QPainter p(&img);
        // In the middle of the list's time.
        _TkListPainter lp(k, {moments[n / 2] + 0.05, true}, style);
        lp._tkList(p, QSizeF(size));
        painted.append(lp.endPainted - lp.firstPainted);
        EXPECT_GE(lp.firstPainted, n / 2 - 8);
        EXPECT_LE(lp.endPainted, n / 2 + 10);
    }
    EXPECT_EQ(painted[0], painted[1]);
    // From one row above the area to one row below it.
    EXPECT_LE(painted[1], int(228 / 19) + 3);
    EXPECT_GE(painted[1], int(228 / 19));
}

TEST_F(OrbitTickPanel, TheDateColumnIsAsWideAsTheWidestSampleAndIsMeasuredOnce) {
    const _TkStyle style;
    const QFontMetricsF fm(style.date);
    double want = 0;
    // The text for a missing year is translated, so in some languages it can be wider than any
    // date.
    for (const QString& t : {QStringLiteral("8888.88.88"), QStringLiteral("1912.12.21"), l10n().tr(QStringLiteral("rsNoYear"))})
        want = std::max(want, fm.horizontalAdvance(t));
    EXPECT_EQ(style.dateW, std::ceil(want + 2));
    EXPECT_EQ(_tkDateW(style.date), style.dateW);
    QFont big = style.date;
    big.setPixelSize(40);
    // A width measured for one font must not be handed out for another, even though it is measured
    // once per font.
    EXPECT_GT(_tkDateW(big), style.dateW * 3);
}

// Puts the column choices, which outlive a test, into a known state. `orbPickLoaded()` is set to
// true so that this state counts as loaded already; the test sets it back to false when it is
// done.
void tpPickReset() {
    orbPickOff().reset();
    orbPickKinds().clear();
    orbPickPlace() = false;
    orbPickLoaded() = true;
    orbPickRev() = 0;
    rsView().kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
}

// Takes a column off, on and off again through the same call the picker uses. Turning it on is
// what makes the nodes arrive, because the first build does not fly. Turning it off must drop the
// rows still waiting and keep the one already announced.
TEST_F(OrbitTickPanel, UntickingAColumnTakesItsWaitingRowsOutOfThePanel) {
    reveal(1817, false, {0});
    tpPickReset();
    // Slow flights: the batch's later rows are seconds away, whatever the machine's speed.
    _flySpd() = 0.05;
    RsOrbitViewParams p = orbParams({orbEv("a", "경제", "1810"), orbEv("b", "경제", "1811"), orbEv("c", "경제", "1812")});
    p.pickable = true;
    RsOrbitView view(p);
    view.resize(1000, 700);
    _OrbTickPanel* panel = tkInstall(&view, view.state());
    view.show();
    view.build();
    EXPECT_TRUE(panel->tick()->items.isEmpty()) << "what shows at first does not fly";

    // Everything off, then on again: the three fly in and the ticker lists them.
    _OrbitPickUi pick{view.state()};
    pick._pickChanged([] { orbPickOff()->insert(QStringLiteral("경제")); });
    view.build();
    EXPECT_TRUE(view.state().nodes.isEmpty());
    pick._pickChanged([] { orbPickOff()->clear(); });
    view.build();
    ASSERT_EQ(panel->tick()->items.size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 15000);
    // Off again at once: the rows not yet up go, the one that came up stays.
    const double first = panel->tick()->times.first();
    // Both conditions have to hold for the result to be one row: the first has come up and the
    // second has not. On a machine slow enough to break them the test stops here instead of
    // reporting a wrong count.
    ASSERT_LE(first, _orbFlyNow());
    ASSERT_GT(panel->tick()->times[1], _orbFlyNow());
    pick._pickChanged([] { orbPickOff()->insert(QStringLiteral("경제")); });
    view.build();
    ASSERT_EQ(panel->tick()->items.size(), 1);
    EXPECT_EQ(panel->tick()->times.first(), first);
    tpPickReset();
    orbPickLoaded() = false;
}

// The ticker as the orbit shows it, open and as a pill, for a look.
TEST_F(OrbitTickPanel, ShotsOfThePanelOpenAndAsAPill) {
    reveal(1817, false, {0});
    QDir().mkpath(screenshotFolder());
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        orbTickGeo() = OrbTickGeometry{};
        // Marks the geometry as loaded so the preferences are not read. The first language ends
        // with the pill saved, and reading that back would start the second one minimised.
        orbTickGeo().loaded = true;
        RsOrbitViewParams p = orbParams({orbEv("a", "경제", "1810", "Jeju market opens"), orbEv("b", "경제", "1811")});
        RsOrbitView view(p);
        view.resize(900, 620);
        _OrbTickPanel* panel = tkInstall(&view, view.state());
        view.show();
        view.build();
        const double t0 = _orbFlyNow();
        QList<QPair<_TkItem, double>> rows;
        const char* titles[] = {"제주 목사 부임",  "Harbour of Busan widened", "한양 대화재", "First printing press",
                                "Envoys sail to Edo", "향교 중수",        "A very long title that has to end in an ellipsis somewhere",
                                "Tea trade opens", "서원 철폐",         "Lighthouse lit"};
        // Rows are ten seconds apart from t0 - 50, so rows 0 to 5 are up, row 5 has just reached
        // the line and the other four wait dimmed. The data varies for the picture: every third
        // row has a month, and row 5 has no year.
        for (int i = 0; i < 10; ++i) {
            _TkItem it;
            it.event = std::make_shared<ResearchEvent>(QStringLiteral("s%1").arg(i), QString(), QStringLiteral("경제"));
            it.event->year = QString::number(1800 + i * 7);
            if (i % 3 == 0) it.event->mon = QString::number(1 + i);
            if (i == 5) it.event->year.clear();
            it.event->title = QString::fromUtf8(titles[i]);
            it.color = orbTestColour(QString::number(i));
            rows.append({it, t0 - 50 + 10 * i});
        }
        panel->tick()->flyAdd(rows, {}, t0 - 50);
        panel->_tkFloat(view.size());
        // Handles the pending layout requests now, so the grab shows the labels in their final
        // places.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(view.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_ticker_open_%1.png").arg(QLatin1String(lang)))));
        child<QToolButton>(panel, "orbTickMin")->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->height(), 36, 15000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(view.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_ticker_pill_%1.png").arg(QLatin1String(lang)))));
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(OrbitTickPanel, TheOrbitViewCarriesTheTickerItsArrivalsFill) {
    RsOrbitView view(orbParams({}), &host);
    view.resize(host.size());
    view.show();
    // No `tkInstall` here: the panel has to come from RsOrbitView itself, already connected to its
    // fly.
    auto* panel = view.findChild<_OrbTickPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible()) << "nothing has arrived yet";
    diff(view.state(), {}, flyNodes("n", 3));
    ASSERT_EQ(panel->tick()->items.size(), 3);
    Q_EMIT view.state().tick();
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 15000);
    EXPECT_TRUE(view.rect().contains(panel->geometry())) << "the panel floats inside the orbit";
}

} // namespace
} // namespace zelvora::test
