/*
 * Tests the part of the filter panel that picks which tracks and kinds the orbit shows. The pick,
 * the column order and the user's tracks are shared by the whole process, so the fixture clears
 * them around each test and gives it a database and a preferences file of its own. The tests
 * change the pick through _pickChanged and follow the events flying out and in, drag a track's row
 * past the panel's edge to see the stored order change, and take shots of the sections in both
 * looks.
 */
#include "fly_fixture.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/orbit_pick.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Puts the shared pick, the kinds, the column order and the user's tracks back to a known start.
// The pick is marked as loaded although nothing was read.
void ppReset() {
    orbPickOff().reset();
    orbPickKinds().clear();
    orbPickPlace() = false;
    orbPickLoaded() = true;
    orbPickRev() = 0;
    rsView().kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
    rsColOrder().clear();
    rsUserTracks().clear();
}

// The pick as a fresh process has it, over a list store and a preferences file of the test's own.
class OrbitPickPanel : public FlyTest {
  protected:
    // The order matters: ppReset comes last, so whatever the list service's reload put into the
    // shared lists is cleared before the test begins.
    void SetUp() override {
        FlyTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*_db);
        ppReset();
    }
    // The shared values go back first and the base class is torn down last. Clearing the loaded
    // flag leaves the pick unread for whoever comes next, and the preferences are let go while
    // their folder still exists, since dir is a member and outlives this call.
    void TearDown() override {
        ppReset();
        orbPickLoaded() = false;
        Preferences::setInstance(nullptr);
        FlyTest::TearDown();
    }
    // The usual orbit parameters with picking turned on. The event list is moved in, so a caller
    // who passes a copy keeps its own.
    static RsOrbitViewParams picking(RsEventList events) {
        RsOrbitViewParams p = orbParams(std::move(events));
        p.pickable = true;
        return p;
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> _db;
};

TEST_F(OrbitPickPanel, AChangeOfThePickFliesTheEventsItTakesAwayOrBrings) {
    reveal(1817, false, {0});
    _RsOrbitViewState s(picking({orbEv("a", "경제", "1810"), orbEv("b", "경제", "1811"), orbEv("c", "가족사", "1812")}));
    rsUserTracks() = {QStringLiteral("가족사")};
    s._build();
    ASSERT_EQ(s.nodes.size(), 3);
    _OrbitPickUi pick{s};
    // ppReset left orbPickOff() empty and the change dereferences it, so the set has to be filled
    // by the time the change runs. _pickChanged arms the flight; the next _build finds which
    // events went or came and uses the arming up.
    pick._pickChanged([] { orbPickOff()->insert(QStringLiteral("경제")); });
    ASSERT_TRUE(s.anim.fly);
    EXPECT_TRUE(s.anim.fly->armed);
    s._build();
    // Two of the three events are on the track turned off, so one node stays and two fly out.
    EXPECT_EQ(s.nodes.size(), 1);
    EXPECT_EQ(s.anim.fly->outs.size(), 2);
    EXPECT_FALSE(s.anim.fly->armed) << "one layout takes the arming";
    pick._pickChanged([] { orbPickOff()->clear(); });
    s._build();
    EXPECT_TRUE(s.anim.fly->outs.isEmpty()) << "returning events are taken back from their flights out";
    EXPECT_EQ(s.anim.fly->ins.size(), 2);
    // With the fly-in off the change lands at once.
    _flyOn() = false;
    pick._pickChanged([] { orbPickOff()->insert(QStringLiteral("가족사")); });
    s._build();
    // No time has passed since the two events began to fly in, so those flights have to be gone as
    // well.
    EXPECT_FALSE(s.anim.fly->busy());
}

TEST_F(OrbitPickPanel, ARowDraggedBeyondTheEdgeScrollsThePanelAndLandsFurtherDown) {
    QStringList many;
    // Two-digit numbers, 00 to 23, give 24 rows, far more than a view 440 high can list at once.
    for (int i = 0; i < 24; ++i) many.append(QStringLiteral("칸 %1").arg(i, 2, 10, QLatin1Char('0')));
    rsUserTracks() = many;
    reveal(1817, false, {0});
    RsOrbitView view(picking({orbEv("a", "칸 00", "1810")}));
    view.resize(900, 440);
    view.show();
    view.build();
    auto* scroll = view.filterPanel()->findChild<QScrollArea*>(QStringLiteral("orbEraScroll"));
    ASSERT_TRUE(scroll);
    QWidget* row = scroll->findChild<QWidget*>(orbColRowKey(QStringLiteral("m"), QStringLiteral("칸 00")));
    ASSERT_TRUE(row);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the list must be longer than the panel";
    // Brings the dragged row into the viewport first, because the distance to the bottom edge is
    // measured from where it stands now.
    scroll->ensureWidgetVisible(row, 0, 0);
    QWidget* handle = row->findChild<QWidget*>(QStringLiteral("orbColGrip"));
    ASSERT_TRUE(handle);
    const int rowH = row->height();

    // Down until the row stands below the bottom edge, then held there.
    const QPoint start = handle->rect().center();
    const QPoint g0 = handle->mapToGlobal(start);
    // The way from the row's top to the bottom edge plus half a row. With a viewport of 300, a row
    // at 100 and rows 30 high it is 215, which puts the row's top at 315, or 15 below the edge.
    const int below = scroll->viewport()->height() - row->mapTo(scroll->viewport(), QPoint(0, 0)).y() + rowH / 2;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(g0), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    // A move names no button as its cause but reports the left one as held, the way Qt describes a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, below)), QPointF(g0 + QPoint(0, below)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    const int before = bar->value();
    // No more moves are sent, so the bar can advance only if the panel keeps scrolling by itself
    // while the pointer rests. Three rows are enough, or the end of the range if that comes
    // sooner.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= std::min(bar->maximum(), before + 3 * rowH), 15000);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(start + QPoint(0, below)), QPointF(g0 + QPoint(0, below)),
                   Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &up);

    // Further than the pointer alone took it: the content scrolled under it.
    const int byPointer = int(std::lround(double(below) / rowH));
    // In the example 215 / 30 rounds to 7 rows by the pointer alone, so the row must land at 10 or
    // later. A name missing from the list gives -1 and fails as well.
    const qsizetype landed = kRsVisibleCols().indexOf(QStringLiteral("칸 00"));
    EXPECT_GE(landed, byPointer + 3) << "pointer alone: " << byPointer;
    // The stored order must hold the name at the same index as the visible columns.
    EXPECT_EQ(rsColOrder().value(landed), QStringLiteral("칸 00"));
}

// The pick sections under the eras, light and dark, in both languages, for a look.
TEST_F(OrbitPickPanel, ShotsOfTheSectionsLightAndDark) {
    // One track's name has a colon and a bar in it, so the sections are also drawn with a name
    // that is not plain words.
    rsUserTracks() = {QStringLiteral("가족사"), QStringLiteral("a:b|c")};
    reveal(1817, false, {0});
    RsEventList cards = {orbEv("a", "경제", "1810"), orbEv("b", "가족사", "1811"), orbEv("c", "a:b|c", "1812"),
                         orbEv("d", "세계 정치", "1813"), orbEv("e", "경제", "1814")};
    cards[1]->extra["kind"] = "story";
    // This kind is not among the three that ppReset turns on.
    cards[2]->extra["kind"] = "photo";
    cards[0]->places = {QStringLiteral("Jeju")};
    QDir().mkpath(screenshotFolder());
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        orbFilt() = OrbFiltGeometry{};
        // The geometry is marked as loaded and given a fixed height, so the shots of both
        // languages are taken with the same settings.
        orbFilt().loaded = true;
        orbFilt().h = 640;
        RsOrbitView view(picking(cards));
        view.resize(1000, 760);
        view.show();
        view.build();
        // Made after the first build, so the shots show one track turned off among those left on.
        _OrbitPickUi{view.state()}._pickChanged([] { orbPickOff()->insert(QStringLiteral("a:b|c")); });
        view.build();
        for (const bool dark : {false, true}) {
            _setMode(view.state(), dark ? _OrbMode::universe : _OrbMode::flat);
            view.build();
            // The rebuilt sections get their sizes from layout requests still in the queue;
            // sending them first keeps the grab from catching a half-arranged panel.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ASSERT_TRUE(view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbPickMain")));
            EXPECT_TRUE(view.filterPanel()->grab().save(
                QDir(screenshotFolder())
                    .filePath(QStringLiteral("orbit_pick_sections_%1_%2.png")
                                  .arg(QLatin1String(dark ? "dark" : "light"), QLatin1String(lang)))));
        }
    }
}

} // namespace
} // namespace zelvora::test
