/*
 * Drives the life map's route stops end to end: JSON journeys and photos are written as assets, a
 * map screen is opened on them, and taps, hovers and steps are checked against the screen's state
 * and sometimes its pixels. The fixture's helpers form a chain: write the journeys, open the page
 * with chosen layers, find a stop by kind and index, then tap it and wait for the camera. The
 * journeys have to be written before the page opens, since opening waits for the loaded layer. A
 * second group of tests needs no page and compares the numbered marker pictures pixel by pixel
 * with ones built in other ways. Process-wide state such as the journey cache, the player's time
 * scale and the application font is put back, so one test does not colour the next.
 */
#include "records/life_map/life_map_fixture.h"

#include "ui/common/map/map_path_kit.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

using Jl4StopJson = nlohmann::ordered_json;

// Journeys of the test: "okeb_life" (a route), "solvard_exile" (a route) and "ten_year_crusade"
// (no route flag), on lines of stops 0.1° apart, all in one view at zoom 10.
class LifeMapStopsTest : public Jl4MapTest {
  protected:
    void SetUp() override {
        Jl4MapTest::SetUp();
        // Journeys are cached across pages, and the tests write different content under the same
        // ids. Without this, "okeb_life" with ten stops could still be served where another test
        // has just written it with one.
        JourneyData::forgetCacheForTests();
        PathPlayerScreen::setTimeScaleForTests(1000);
        // An empty list, so this data file adds no entries of its own to what the tests look at.
        writeAsset(QStringLiteral("data/tavir_centers.json"), "[]");
    }
    void TearDown() override {
        // The scale is process-wide, so it goes back to 1 here rather than staying at 1000 for
        // whatever runs next.
        PathPlayerScreen::setTimeScaleForTests(1);
        Jl4MapTest::TearDown();
        // Forgotten a second time once the base has torn down, so that journeys read from this
        // test's assets do not outlive it.
        JourneyData::forgetCacheForTests();
    }
    // A journey of `n` stops eastward from (lat, lng); `credited` stops have a photo credit.
    void writeJourney(const std::string& id, const std::string& title, int n, double lat, double lng, QList<int> credited = {},
                      bool oneWithoutPosition = false) {
        // Ids and names count from 1 while the loop and the tests' indices count from 0: index 4
        // is "s5", "Stop 5", "Town 5" and, starting from 34.0, longitude 34.4. Latitude is the
        // same for the whole journey, so its line runs level across the map.
        Jl4StopJson stops = Jl4StopJson::array();
        for (int i = 0; i < n; ++i) {
            Jl4StopJson s = {{"id", "s" + std::to_string(i + 1)},
                             {"name_en", "Stop " + std::to_string(i + 1)},
                             {"name_ko", "정류지 " + std::to_string(i + 1)},
                             {"event_en", "What happened at stop " + std::to_string(i + 1) + "."},
                             {"place", "Town " + std::to_string(i + 1)},
                             {"lat", lat},
                             {"lng", lng + i * 0.1}};
            // Only the second stop gets links, which lets a test tell a panel with references from
            // one without. The outer braces make a list holding one object; with one pair fewer
            // the library would read two lists of two strings.
            if (i == 1) s["refs"] = Jl4StopJson::array({{{"title", "A history"}, {"url", "https://example.org/history"}}});
            stops.push_back(s);
            // An entry with neither latitude nor longitude goes in right after the first stop, not
            // at the end, so that a loader counting it would shift the number of each later stop.
            if (oneWithoutPosition && i == 0) stops.push_back({{"id", "nowhere"}, {"name_en", "No position"}});
        }
        writeAsset(QStringLiteral("data/journeys/") + QString::fromStdString(id) + QStringLiteral(".json"),
                   QByteArray::fromStdString(Jl4StopJson{{"id", id}, {"title_en", title}, {"title_ko", "여정 " + title}, {"stops", stops}}.dump()));
        // The credits file is written even when `credited` is empty, as an empty list. Numbers in
        // `credited` count from 1 to match the stop ids, so {2, 5} credits the stops at indices 1
        // and 4.
        Jl4StopJson credits = Jl4StopJson::array();
        for (int i : credited) {
            const std::string asset = "assets/journeys/" + id + "/s" + std::to_string(i) + ".png";
            credits.push_back({{"id", "s" + std::to_string(i)}, {"asset", asset}, {"author", "Lee"}, {"license", "CC0"}});
            // The picture goes to the very path named in the credit. A test that wants a credit
            // without a picture deletes this file afterwards.
            writePhoto(QString::fromStdString(asset), QColor(0xC0, 0x60, 0x20));
        }
        writeAsset(QStringLiteral("journeys/") + QString::fromStdString(id) + QStringLiteral("/credits.json"), QByteArray::fromStdString(credits.dump()));
    }
    void writeStandard() {
        // The three lines share their western end at 34.0 and lie 0.2° of latitude apart, so the
        // markers of one do not cover those of another. The first runs to 34.9, the second to 34.3
        // and the third to 34.2.
        writeJourney("okeb_life", "The Okeb's life", 10, 32.0, 34.0, {2, 5});
        writeJourney("solvard_exile", "Solvard's exiles", 4, 32.2, 34.0);
        writeJourney("ten_year_crusade", "Ten Year Crusade", 3, 31.8, 34.0);
    }
    // The map with the journeys loaded and the given layers on, the camera on the routes.
    LifeMapMobileScreen* openWith(const QStringList& enabled, QSize size = QSize(1000, 760)) {
        // Set before the page is opened, so that it starts here. Longitude 34.45 is the middle of
        // the ten-stop route (34.0 to 34.9), which puts its stops in view and within reach of a
        // click.
        lifeMapLastCenter = GeoPoint{32.0, 34.45};
        lifeMapLastZoom = 10;
        LifeMapMobileScreen* page = open(size);
        // Loading runs through the event loop, so the layer has to be waited for. "okeb_life"
        // stands for all the journeys here, hence each test that calls this writes one with that
        // id. A time-out is recorded as a failure but does not leave the function, as it has to
        // return a page.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->data().layers.contains(QStringLiteral("okeb_life")); }, 15000));
        page->data().enabled = enabled;
        // The enabled list is assigned directly, so the change signal is sent by hand to let the
        // page take it up.
        Q_EMIT page->data().changed();
        drainEvents();
        return page;
    }
    const LifeMapPoi& stop(LifeMapMobileScreen* page, const char* kind, int index) {
        // `kind` must be a loaded layer and `index` within it, counted from 0; neither is checked.
        // The result refers into the page's own data, so a test that needs a stop after that data
        // may change takes a copy.
        const auto it = page->data().layers.constFind(QString::fromLatin1(kind));
        return (*it)[index];
    }
    QPoint onScreen(LifeMapMobileScreen* page, const LifeMapPoi& p) { return page->mapView()->toScreen(p.pos.lat, p.pos.lng).toPoint(); }
    void tap(LifeMapMobileScreen* page, const LifeMapPoi& p) { QTest::mouseClick(page->mapView(), Qt::LeftButton, {}, onScreen(page, p)); }
    // A tap and the camera move that follows its next frame.
    void tapAndSettle(LifeMapMobileScreen* page, const LifeMapPoi& p) {
        tap(page, p);
        // The focus is set by the click itself, while the camera waits. A failed assertion here
        // leaves only this helper, not the calling test, so callers check the focus again where
        // they depend on it.
        ASSERT_TRUE(page->focusStop());
        EXPECT_TRUE(page->movePending()) << "the move waits for the frame";
        // Wait first, then drain: the pending move needs a running event loop to be carried out,
        // and what it queues in turn has to be finished before positions on the screen are read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->movePending(); }, 15000));
        drainEvents();
    }
    bool visible(LifeMapMobileScreen* page, const GeoPoint& at) {
        const QPointF s = page->mapView()->toScreen(at.lat, at.lng);
        return QRectF(page->mapView()->rect()).contains(s);
    }
};

TEST_F(LifeMapStopsTest, AFocusFadesTheRouteButTheStopAndTheOneBeforeAndDrawsItViolet) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life"), QStringLiteral("solvard_exile")});
    // Index 4 is the fifth stop, so the pair that stays clear is 3 and 4. Index 5, the stop after
    // the focus, fades like the rest.
    tapAndSettle(page, stop(page, "okeb_life", 4));
    ASSERT_EQ(page->focusStop()->num, 5);
    EXPECT_FALSE(page->selPoi());
    EXPECT_FALSE(page->selCentre());
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(page->_numOpacity(stop(page, "okeb_life", i)), i == 3 || i == 4 ? 1.0 : 0.2) << i;
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(page->_numOpacity(stop(page, "solvard_exile", i)), 1.0) << "other layers keep theirs";
    // What the map draws: a left part of each circle, clear of its number.
    page->mapView()->moveTo({32.0, 34.45}, 10);
    drainEvents();
    const QImage shot = page->mapView()->grab().toImage();
    auto fillOf = [&](const LifeMapPoi& p) {
        // Above the number and off the route line through the centre.
        const QPoint at = (onScreen(page, p) + QPoint(0, -9)) * shot.devicePixelRatio();
        return shot.pixelColor(at);
    };
    const QColor green = QColor::fromRgba(lifeMapLayer(QStringLiteral("okeb_life"))->color);
    EXPECT_EQ(fillOf(stop(page, "okeb_life", 4)), QColor::fromRgb(kPathViolet)) << "the focus";
    EXPECT_EQ(fillOf(stop(page, "okeb_life", 3)), green) << "the stop before stays clear";
    // Both ends of the route and the nearest neighbours on either side of the clear pair, so a
    // fade that starts one stop too early or too late is caught.
    for (int i : {0, 2, 5, 9}) {
        const QColor faded = fillOf(stop(page, "okeb_life", i));
        EXPECT_NE(faded, green) << i;
        // Mostly the grey ground through a fifth of the green.
        EXPECT_GT(faded.red(), 150) << i;
    }
    // The other enabled route is drawn in its full layer colour, which bears out the opacity of 1
    // read above.
    EXPECT_EQ(fillOf(stop(page, "solvard_exile", 2)), QColor::fromRgba(lifeMapLayer(QStringLiteral("solvard_exile"))->color));
    shoot(QStringLiteral("stop_focus_en"));
}

// Every page draws its markers from one kept set of pictures; after the application's font
// changes, a page shows numbers in the new font, as a page drawing with nothing kept does.
TEST_F(LifeMapStopsTest, KeptMarkerPicturesFollowAChangeOfTheApplicationsFont) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life"), QStringLiteral("solvard_exile")});
    page->mapView()->moveTo({32.0, 34.45}, 10);
    drainEvents();
    const auto shot = [&] { return page->mapView()->grab().toImage(); };
    const QFont before = QGuiApplication::font();
    // Start from nothing kept, so that `first` is drawn with pictures made in the old font. The
    // second shot then draws from the kept ones and has to match it exactly.
    lifeMapForgetMarkerPicturesForTests();
    const QImage first = shot();
    EXPECT_EQ(shot(), first) << "the kept pictures are the ones made";
    QFont other(QStringLiteral("Nimbus Roman"));
    // The point size stays the same, so the two shots can differ only through the family.
    other.setPointSizeF(before.pointSizeF());
    QGuiApplication::setFont(other);
    // Taken without forgetting anything. Stale pictures would make this shot equal `first`, and
    // the comparison with `fresh` would show it.
    const QImage kept = shot();
    lifeMapForgetMarkerPicturesForTests();
    const QImage fresh = shot();
    // The font is restored before the results are compared, so it is back in place whatever the
    // comparisons say.
    QGuiApplication::setFont(before);
    // If the named family is replaced by one with the same glyphs, old and new pictures look alike
    // and the equality below would hold even with stale pictures. This check makes that case fail
    // openly.
    EXPECT_NE(fresh, first) << "the font must show in the numbers for this test to tell";
    EXPECT_EQ(kept, fresh);
}

TEST_F(LifeMapStopsTest, LegsGrowBetweenStopsOfOneRouteAndNotFromAnotherRouteOrTheSameStop) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life"), QStringLiteral("solvard_exile")});
    // The rows are one continuous walk: each expectation depends on the focus the row before left
    // behind, so they cannot be reordered or run alone. For example, index 7 gives a leg from
    // "Town 4" because index 3 was focused just before, and none when it is tapped again.
    struct Case {
        const char* kind;
        int index;
        bool leg;
        const char* fromLabel;
        const char* toLabel;
    } cases[] = {{"okeb_life", 2, false, "", ""},          // the first focus
                 {"okeb_life", 3, true, "Town 3", "Town 4"}, // the next stop of the route
                 {"okeb_life", 7, true, "Town 4", "Town 8"}, // a stop further along
                 {"okeb_life", 7, false, "", ""},          // the same stop again
                 {"solvard_exile", 1, false, "", ""},      // another route
                 {"okeb_life", 0, false, "", ""}};         // and back
    // Empty only for the first row, which expects no leg and so does not read it.
    std::optional<LifeMapPoi> before;
    for (const Case& c : cases) {
        const LifeMapPoi target = stop(page, c.kind, c.index);
        // Read before the tap, because a new leg raises the key by exactly one. That is how a leg
        // is told from the one before it, even if both join the same stops.
        const int key = page->segKey();
        tapAndSettle(page, target);
        EXPECT_EQ(page->focusStop()->num, c.index + 1);
        EXPECT_EQ(page->segFrom().has_value(), c.leg) << c.kind << c.index;
        EXPECT_EQ(page->segment()->active(), c.leg) << c.kind << c.index;
        // In the second row `before` is index 2 and `target` index 3, so the leg runs from
        // longitude 34.2 to 34.3, labelled by the places of the two stops.
        if (c.leg) {
            EXPECT_EQ(*page->segFrom(), before->pos);
            EXPECT_EQ(*page->segTo(), target.pos);
            EXPECT_EQ(page->segKey(), key + 1);
            EXPECT_EQ(page->segment()->key(), page->segKey());
            EXPECT_EQ(page->segFromLabel(), QString::fromLatin1(c.fromLabel));
            EXPECT_EQ(page->segToLabel(), QString::fromLatin1(c.toLabel));
            EXPECT_EQ(page->segment()->leg()->color, QColor::fromRgb(kPathViolet));
            EXPECT_EQ(page->segment()->leg()->ms, 900);
            EXPECT_TRUE(visible(page, before->pos) && visible(page, target.pos)) << "the camera shows both";
            if (c.index == 3) shoot(QStringLiteral("stop_leg_en"));
        } else {
            // Without a leg there is one point to show, so the camera centres on the stop. With a
            // leg it only has to keep both ends in view, so its centre is not checked there.
            EXPECT_NEAR(page->mapView()->centerLat(), target.pos.lat, 1e-6) << c.kind << c.index;
            EXPECT_NEAR(page->mapView()->centerLng(), target.pos.lng, 1e-6) << c.kind << c.index;
        }
        before = target;
    }
}

TEST_F(LifeMapStopsTest, FocusLinesAndArrowsLeadIntoAndOutOfTheFocus) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")});
    EXPECT_TRUE(page->_focusLines().isEmpty()) << "nothing without a focus";
    struct Case {
        int index;
        bool afterLeg; // reached by a step along the route, so a leg shows
        bool in;
        bool out;
        int arrows;
    } cases[] = {{4, false, true, true, 2}, {5, true, true, true, 1}, {0, false, false, true, 1}, {9, false, true, false, 1}};
    for (const Case& c : cases) {
        if (c.afterLeg) {
            // The step starts from index 4, which the row before left focused, so it makes the leg
            // from 4 to 5 that this row expects.
            page->go(c.index);
        } else {
            tapAndSettle(page, stop(page, "okeb_life", c.index));
            // The first tap may make a leg from the previous row's stop, as from 5 to 0. Tapping
            // the same stop again clears it, so the plain focus is what gets checked.
            tapAndSettle(page, stop(page, "okeb_life", c.index)); // the same stop: no leg
        }
        ASSERT_EQ(page->segFrom().has_value(), c.afterLeg) << c.index;
        const LifeMapFocusLines lines = page->_focusLines();
        const GeoPoint f = stop(page, "okeb_life", c.index).pos;
        ASSERT_EQ(lines.lines.size(), int(c.in) + int(c.out)) << c.index;
        // The line leading in comes first when there is one. So the line out is at 1 for a middle
        // stop and at 0 for the first stop of the route.
        int at = 0;
        if (c.in) {
            const LifeMapFocusLine& in = lines.lines[at++];
            EXPECT_EQ(in.from, stop(page, "okeb_life", c.index - 1).pos);
            EXPECT_EQ(in.to, f);
            EXPECT_EQ(in.color, QColor::fromRgb(kPathViolet));
            EXPECT_DOUBLE_EQ(in.width, 6);
            EXPECT_DOUBLE_EQ(in.border, 2);
        }
        if (c.out) {
            const LifeMapFocusLine& out = lines.lines[at];
            EXPECT_EQ(out.from, f);
            EXPECT_EQ(out.to, stop(page, "okeb_life", c.index + 1).pos);
            // `rgb()` leaves out the alpha, so the hue is compared here and the transparency on
            // its own in the next check, with room for rounding.
            EXPECT_EQ(out.color.rgb(), QColor::fromRgb(kPathViolet).rgb());
            EXPECT_NEAR(out.color.alphaF(), 0.65, 0.01);
            EXPECT_DOUBLE_EQ(out.width, 4.5);
            EXPECT_DOUBLE_EQ(out.border, 1.5);
        }
        ASSERT_EQ(lines.arrows.size(), c.arrows) << c.index;
        // The arrow leading in is the first of the list and sits halfway along its line. After a
        // leg it is absent and the outgoing arrow takes its place at the front, so it must not be
        // looked for then.
        if (c.in && !c.afterLeg) {
            EXPECT_DOUBLE_EQ(lines.arrows[0].size, 26);
            EXPECT_DOUBLE_EQ(lines.arrows[0].t, 0.5);
            EXPECT_EQ(lines.arrows[0].to, f);
            EXPECT_EQ(lines.arrows[0].color, QColor::fromRgb(kPathViolet));
        }
        if (c.out) {
            // Taken from the end of the list, which holds whether or not an incoming arrow comes
            // before it.
            const LineArrow& out = lines.arrows.last();
            EXPECT_DOUBLE_EQ(out.size, 22);
            EXPECT_EQ(out.from, f);
            EXPECT_NEAR(out.color.alphaF(), 0.7, 0.01);
        }
        // The panel's steps stop at the ends of the route.
        ASSERT_NE(page->stopPanel(), nullptr);
        EXPECT_EQ(page->stopPanel()->previousButton()->isEnabled(), c.index > 0) << c.index;
        EXPECT_EQ(page->stopPanel()->nextButton()->isEnabled(), c.index < 9) << c.index;
    }
}

TEST_F(LifeMapStopsTest, TheStopPanelStepsThroughTheRouteAndItsCloseKeepsTheLeg) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")});
    // The nearest centres' panel is open underneath: the stop panel takes its place.
    geo->fix = GeoPosition{32.0, 34.0};
    QTest::mouseClick(child(page, QStringLiteral("lifeMapMe")), Qt::LeftButton);
    // The position arrives asynchronously, so the page is given time to have it and to stop
    // locating before the nearby button is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(page->me() && !page->locating(), 15000);
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
    tapAndSettle(page, stop(page, "okeb_life", 0));
    LifeMapStopPanel* panel = page->stopPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(page->nearPanel()->isVisible());
    EXPECT_TRUE(page->nearOpen()) << "hidden, not closed";
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("stopPanelTitle"))->text(), QStringLiteral("The Okeb's life"));
    EXPECT_EQ(panel->findChild<QToolButton*>(QStringLiteral("stopPrevious"))->toolTip(), QStringLiteral("Previous"));
    EXPECT_EQ(panel->findChild<QToolButton*>(QStringLiteral("stopNext"))->toolTip(), QStringLiteral("Next"));
    EXPECT_FALSE(panel->hasPhoto()) << "stop 1 has no credit";
    EXPECT_FALSE(panel->hasRefs());
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("stopPanelRefs")), nullptr);
    struct Step {
        const char* button;
        // Forward twice and back once, ending on index 1. The checks after the loop count on that:
        // stop 2 is the only one with both a photo and links.
        int index;
    } steps[] = {{"stopNext", 1}, {"stopNext", 2}, {"stopPrevious", 1}};
    for (const Step& s : steps) {
        const int key = page->segKey();
        // The panel is asked for again on each turn, as a step puts up a new one and the earlier
        // pointer must not be used.
        QTest::mouseClick(page->stopPanel()->findChild<QToolButton*>(QString::fromLatin1(s.button)), Qt::LeftButton);
        ASSERT_TRUE(page->focusStop());
        EXPECT_EQ(page->focusStop()->num, s.index + 1) << s.button;
        // The step's move runs at once.
        EXPECT_EQ(page->segKey(), key + 1) << s.button;
        // No wait for a frame comes before this, unlike after a tap: the leg already ends at the
        // new stop. A step back makes a new leg too, so the key rises in all three turns.
        EXPECT_EQ(*page->segTo(), stop(page, "okeb_life", s.index).pos);
    }
    panel = page->stopPanel();
    EXPECT_TRUE(panel->hasPhoto()) << "stop 2 is credited";
    EXPECT_TRUE(panel->hasRefs());
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("stopPanelRefs")), nullptr);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("stopPanelName"))->text(), QStringLiteral("Stop 2"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("stopPanelEvent"))->text(), QStringLiteral("What happened at stop 2."));
    // The web map search of the stop, in a web tab.
    FakeDeskTabOpener desk;
    QList<std::pair<QString, QString>> tabs;
    // The fake records each request as an address and a title, so the test can check that one
    // click asks for exactly one tab.
    desk.onWebTab = [&](const QString& a, const QString& t) { tabs.append({a, t}); };
    QTest::mouseClick(panel->findChild<QAbstractButton*>(QStringLiteral("stopPanelMap")), Qt::LeftButton);
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0].first, jrnGoogleUrl(*stop(page, "okeb_life", 1).stop));
    EXPECT_EQ(tabs[0].second, jrnGoogleTitle(*stop(page, "okeb_life", 1).stop));
    shoot(QStringLiteral("stop_panel_420_en"));
    page->dragPanel(-300);
    // A drag of minus 300 widens the panel: the picture before it is named for 420, and 420 plus
    // 300 is 720.
    EXPECT_EQ(page->stopPanel()->width(), 720);
    shoot(QStringLiteral("stop_panel_720_en"));
    // A step past the ends does nothing.
    page->go(-1);
    page->go(10);
    EXPECT_EQ(page->focusStop()->num, 2);
    // Close: the panel goes, the leg stays, the nearest centres come back.
    QTest::mouseClick(page->stopPanel()->findChild<QToolButton*>(QStringLiteral("stopClose")), Qt::LeftButton);
    EXPECT_FALSE(page->focusStop());
    EXPECT_EQ(page->stopPanel(), nullptr);
    // The leg belongs to the map rather than to the focus, so it outlives the panel and the focus
    // that made it.
    EXPECT_TRUE(page->segFrom().has_value());
    EXPECT_TRUE(page->nearPanel()->isVisible());
}

// A step's new panel is laid out before its first frame: a panel whose stop fits draws no scroll
// bar in that frame (one that vanished at the next), and one that does not fit keeps its bar.
TEST_F(LifeMapStopsTest, AStepsNewPanelDrawsAScrollBarOnlyWhenItsStopDoesNotFit) {
    writeStandard();
    struct Case {
        int height;
        bool overflows;
    } cases[] = {{760, false}, {300, true}};
    // Both heights take the same step to the same stop. Only the room differs, which separates a
    // bar that is really needed from one that shows before the layout has settled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")}, QSize(1000, c.height));
        // The nearest centres' panel open underneath, as the stop panel finds it.
        geo->fix = GeoPosition{32.0, 34.0};
        QTest::mouseClick(child(page, QStringLiteral("lifeMapMe")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->me() && !page->locating(), 15000);
        QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
        tapAndSettle(page, stop(page, "okeb_life", 0));
        ASSERT_NE(page->stopPanel(), nullptr);
        // Paints of the bars and of the panels' titles, whichever panel they are in.
        struct Paints : QObject {
            int bars = 0;
            int titles = 0;
            // Installed on the application, this sees the events of its widgets before they do.
            // Returning false lets each event go on, so counting does not change what is drawn.
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() != QEvent::Paint) return false;
                auto* w = static_cast<QWidget*>(watched);
                bool inPanel = false;
                // Climbs from the painted widget through its parents, so a scroll bar counts only
                // when it is inside a stop panel. The bars of other panels on the page are left
                // out.
                for (QWidget* up = w; up; up = up->parentWidget()) inPanel = inPanel || qobject_cast<LifeMapStopPanel*>(up);
                if (inPanel && qobject_cast<QScrollBar*>(w)) ++bars;
                if (inPanel && w->objectName() == QLatin1String("stopPanelTitle")) ++titles;
                return false;
            }
        } paints;
        // In place before the click, so that even a paint during the click is counted.
        QCoreApplication::instance()->installEventFilter(&paints);
        // The step, and a frame painted straight after it: whether that frame comes before what the
        // step queued (the layouts, the scroll area's word on its bar) is up to the window system.
        // Stop 2 has a photo and links.
        QTest::mouseClick(page->stopPanel()->findChild<QToolButton*>(QStringLiteral("stopNext")), Qt::LeftButton);
        // Paints at once without returning to the event loop, so work queued by the step has not
        // had its turn yet.
        page->repaint();
        // Without this, a frame that did not contain the new panel would also have no bars, and
        // the main check would pass without testing anything.
        EXPECT_GT(paints.titles, 0) << "the new panel was not in the frame";
        // Kept before the events are drained, as `paints` goes on counting the later frames.
        const int barsInFirstFrame = paints.bars;
        drainEvents();
        QCoreApplication::instance()->removeEventFilter(&paints);
        auto* scroll = page->stopPanel()->findChild<QScrollArea*>(QStringLiteral("stopPanelScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.overflows);
        // A needed bar may be drawn in any of the frames counted, so the total is used. An
        // unneeded one is judged by the first frame alone.
        if (c.overflows) EXPECT_GT(paints.bars, 0);
        else EXPECT_EQ(barsInFirstFrame, 0) << "a bar drawn in the panel's first frame";
        while (nav->depth() > 0) nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapStopsTest, TheHoverCardFollowsThePointerAndShowsThePhotoOnlyWithACredit) {
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")});
    auto hoverAt = [&](const QPoint& at) {
        // A move with no button held is sent straight to the map, so the hover is up to date as
        // soon as the call returns.
        QMouseEvent move(QEvent::MouseMove, at, page->mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(page->mapView(), &move);
    };
    struct Case {
        int index;
        bool photo;
    } cases[] = {{1, true}, {2, false}, {4, true}};
    for (const Case& c : cases) {
        hoverAt(onScreen(page, stop(page, "okeb_life", c.index)));
        ASSERT_TRUE(page->hoverPoi()) << c.index;
        LifeMapStopHover* hover = page->stopHover();
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(hover->hasPhoto(), c.photo) << c.index;
        EXPECT_EQ(hover->headline(), QString::number(c.index + 1) + QStringLiteral(" · The Okeb's life"));
        EXPECT_EQ(hover->findChild<QLabel*>(QStringLiteral("stopHoverHint"))->text(), QStringLiteral("Click for details"));
        EXPECT_EQ(hover->findChild<QLabel*>(QStringLiteral("stopCredit")) != nullptr, c.photo);
        if (c.photo) { EXPECT_EQ(hover->findChild<QLabel*>(QStringLiteral("stopCredit"))->text(), QStringLiteral("📷 Lee · CC0")); }
        auto* box = page->findChild<QWidget*>(QStringLiteral("lifeMapStopHoverBox"));
        // The same corner and width hold for each stop visited. Mouse events pass through the box,
        // so a stop lying under it can still be hovered and clicked.
        EXPECT_EQ(box->geometry().topLeft(), QPoint(10, 10));
        EXPECT_EQ(box->width(), 320);
        EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (c.index == 1) shoot(QStringLiteral("stop_hover_en"));
    }
    // A place near the lower left corner, away from the routes: leaving the stops clears the
    // hovered stop and removes its card.
    hoverAt(QPoint(5, page->mapView()->height() - 30));
    EXPECT_FALSE(page->hoverPoi());
    EXPECT_EQ(page->stopHover(), nullptr);
    // The hover is independent of the focus.
    tapAndSettle(page, stop(page, "okeb_life", 3));
    EXPECT_EQ(page->stopHover(), nullptr);
}

TEST_F(LifeMapStopsTest, ThePathButtonPlaysTheFocusedRouteOrTheFirstEnabledOne) {
    writeStandard();
    struct Case {
        QStringList enabled;
        const char* focusKind; // null: no focus
        int focusIndex;
        const char* plays;
        int start;
    } cases[] = {
        {{QStringLiteral("solvard_exile"), QStringLiteral("okeb_life")}, nullptr, 0, "okeb_life", 0}, // table order, not list order
        {{QStringLiteral("solvard_exile"), QStringLiteral("ten_year_crusade")}, nullptr, 0, "solvard_exile", 0},
        {{QStringLiteral("okeb_life"), QStringLiteral("solvard_exile")}, "solvard_exile", 2, "solvard_exile", 2},
        {{QStringLiteral("solvard_exile"), QStringLiteral("ten_year_crusade")}, "ten_year_crusade", 1, "solvard_exile", 0},
    };
    for (const Case& c : cases) {
        LifeMapMobileScreen* page = openWith(c.enabled);
        if (c.focusKind) tapAndSettle(page, stop(page, c.focusKind, c.focusIndex));
        QAbstractButton* path = child(page, QStringLiteral("lifeMapPath"));
        ASSERT_TRUE(path->isVisibleTo(page));
        EXPECT_EQ(page->_openPathKey(), QString::fromLatin1(c.plays));
        QTest::mouseClick(path, Qt::LeftButton);
        auto* player = qobject_cast<PathPlayerScreen*>(nav->top());
        ASSERT_NE(player, nullptr) << c.plays;
        const QList<LifeMapPoi> route = page->data().layers.value(QString::fromLatin1(c.plays));
        // Has to hold before the loop below, which uses one index for both lists.
        ASSERT_EQ(player->stops().size(), route.size());
        EXPECT_EQ(player->idx(), c.start) << c.plays;
        for (int i = 0; i < route.size(); ++i) {
            const PathStop& s = player->stops()[i];
            EXPECT_EQ(s.pos, route[i].pos);
            EXPECT_EQ(s.num, route[i].num);
            EXPECT_EQ(s.title, route[i].title);
            EXPECT_EQ(s.sub, route[i].sub);
            EXPECT_EQ(s.event, route[i].desc);
            EXPECT_EQ(s.place, QString()) << "no place labels";
            EXPECT_FALSE(s.onVisitJournal || s.sources || s.onOpenUrl || s.onOpenRef) << "no callbacks";
            // Only stops 2 and 5 of "okeb_life" are credited, so a player on the other route has
            // no photos at all.
            const bool credited = QString::fromLatin1(c.plays) == QLatin1String("okeb_life") && (i == 1 || i == 4);
            EXPECT_EQ(s.photo.has_value(), credited) << i;
        }
        // Two screens are on the stack, the player over the map. Both are taken off so that the
        // next row opens its own map.
        nav->pop();
        drainEvents();
        nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapStopsTest, OddJourneysOnePointNoPositionAndNumbersPast999) {
    writeJourney("okeb_life", "The Okeb's life", 1, 32.0, 34.0);
    // The file holds 1006 entries, one of them without a position. The eastward steps end at
    // longitude 30.0 + 1004 × 0.1 = 130.4, still inside the valid range.
    writeJourney("solvard_exile", "Solvard's exiles", 1005, 32.5, 30.0, {}, true);
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life"), QStringLiteral("solvard_exile")});
    // The stop without a position is left out; the numbers run on without it.
    const QList<LifeMapPoi> long_ = page->data().layers.value(QStringLiteral("solvard_exile"));
    ASSERT_EQ(long_.size(), 1005);
    // Had the skipped entry used up a number, the last stop would be 1006.
    EXPECT_EQ(long_.last().num, 1005);
    // "okeb_life" comes first in the table and is enabled, yet it is passed over for the next
    // route with enough points.
    EXPECT_EQ(page->_openPathKey(), QStringLiteral("solvard_exile")) << "a route of one point is never played";
    // A route of one point: no lines, no steps.
    tapAndSettle(page, stop(page, "okeb_life", 0));
    EXPECT_TRUE(page->_focusLines().isEmpty());
    EXPECT_FALSE(page->stopPanel()->previousButton()->isEnabled());
    EXPECT_FALSE(page->stopPanel()->nextButton()->isEnabled());
    EXPECT_FALSE(page->stopPanel()->hasPhoto());
    // The last of a thousand stops.
    page->mapView()->moveTo(long_.last().pos, 10);
    drainEvents();
    tapAndSettle(page, long_.last());
    EXPECT_EQ(page->focusStop()->num, 1005);
    // The last stop has only the line leading in, from number 1004.
    EXPECT_EQ(page->_focusLines().lines.size(), 1);
    EXPECT_FALSE(page->stopPanel()->nextButton()->isEnabled());
    // Switching the layer off keeps the focus and its panel.
    page->data()._toggleLayer(QStringLiteral("solvard_exile"));
    drainEvents();
    EXPECT_TRUE(page->focusStop());
    EXPECT_NE(page->stopPanel(), nullptr);
    EXPECT_FALSE(page->_focusLines().isEmpty());
    shoot(QStringLiteral("stop_number_1005_en"));
}

TEST_F(LifeMapStopsTest, KoreanTextsOfTheHoverCardAndTheStopPanel) {
    // Set before the page is opened, so its texts are made in Korean from the start.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    writeStandard();
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")});
    const QPoint at = onScreen(page, stop(page, "okeb_life", 1));
    QMouseEvent move(QEvent::MouseMove, at, page->mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(page->mapView(), &move);
    ASSERT_NE(page->stopHover(), nullptr);
    // Number, separator and the journey's Korean title, which the fixture builds by putting a
    // Korean word before the English one.
    EXPECT_EQ(page->stopHover()->headline(), QStringLiteral("2 · 여정 The Okeb's life"));
    EXPECT_EQ(page->stopHover()->findChild<QLabel*>(QStringLiteral("stopHoverName"))->text(), QStringLiteral("정류지 2"));
    EXPECT_EQ(page->stopHover()->findChild<QLabel*>(QStringLiteral("stopHoverHint"))->text(), QStringLiteral("누르면 오른쪽에 자세히"));
    shoot(QStringLiteral("stop_hover_ko"));
    tapAndSettle(page, stop(page, "okeb_life", 1));
    LifeMapStopPanel* panel = page->stopPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->previousButton()->toolTip(), QStringLiteral("이전"));
    EXPECT_EQ(panel->nextButton()->toolTip(), QStringLiteral("다음"));
    EXPECT_EQ(panel->findChild<QToolButton*>(QStringLiteral("stopClose"))->toolTip(), QStringLiteral("닫기"));
    EXPECT_EQ(panel->findChild<QAbstractButton*>(QStringLiteral("stopPanelMap"))->text(), QStringLiteral("구글 지도에서 보기"));
    page->go(2);
    shoot(QStringLiteral("stop_panel_ko"));
}

TEST_F(LifeMapStopsTest, APhotoThatDoesNotLoadLeavesItsSpaceAndAMapNotReadyKeepsItsCamera) {
    writeStandard();
    // Stop 5's credit names a photo that is not there.
    QFile::remove(_root.path() + QStringLiteral("/assets/journeys/okeb_life/s5.png"));
    LifeMapMobileScreen* page = openWith({QStringLiteral("okeb_life")});
    tapAndSettle(page, stop(page, "okeb_life", 4));
    LifeMapStopPanel* panel = page->stopPanel();
    ASSERT_NE(panel, nullptr);
    // Whether a stop has a photo is decided by its credit, not by the file. The box therefore
    // keeps its full height, and the text below it does not depend on the picture.
    EXPECT_TRUE(panel->hasPhoto());
    auto* box = dynamic_cast<LifeMapPhotoBox*>(panel->findChild<QWidget*>(QStringLiteral("lifeMapPhoto")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->height(), 220);
    drainEvents();
    (void)box->grab();
    EXPECT_FALSE(box->loaded());
    // A screen whose map has not been drawn sets the leg and moves no camera.
    LifeMapMobileScreen hidden(false, false);
    // The journeys load even though this screen is not shown, which gives it a route to move along
    // while its map is still not ready.
    QTRY_VERIFY_WITH_TIMEOUT(hidden.data().layers.contains(QStringLiteral("okeb_life")), 15000);
    ASSERT_FALSE(hidden.mapReady());
    const QList<LifeMapPoi> route = hidden.data().layers.value(QStringLiteral("okeb_life"));
    const GeoPoint before{hidden.mapView()->centerLat(), hidden.mapView()->centerLng()};
    hidden._moveBetween(route[0], route[1]);
    ASSERT_TRUE(hidden.segFrom());
    EXPECT_EQ(*hidden.segTo(), route[1].pos);
    // Compared for exact equality, as no move at all is expected, not merely a small one.
    EXPECT_EQ(hidden.mapView()->centerLat(), before.lat);
    EXPECT_EQ(hidden.mapView()->centerLng(), before.lng);
}

TEST(LifeMapNumMarker, NumbersOf100AndMoreAreSmaller) {
    struct Case {
        int num;
        double size;
    } cases[] = {{1, 11.5}, {9, 11.5}, {99, 11.5}, {100, 9.5}, {999, 9.5}, {1000, 9.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(lifeMapNumFontSize(c.num), c.size) << c.num;
    // The focus is violet with a wider white border; the number is white.
    const QImage plain = lifeMapNumLook(7, QColor(0x2E, 0x7D, 0x32), false, 1).toImage();
    const QImage focus = lifeMapNumLook(7, QColor(0x2E, 0x7D, 0x32), true, 1).toImage();
    ASSERT_EQ(plain.size(), QSize(34, 34));
    // The sample is level with the centre at 17 and 9 to its left. That is inside the border,
    // which ends 4 or 5 from the edge, and clear of the single digit in the middle.
    EXPECT_EQ(plain.pixelColor(8, 17), QColor(0x2E, 0x7D, 0x32));
    // The focus is violet whatever colour is passed in, so the same green gives two different
    // fills here.
    EXPECT_EQ(focus.pixelColor(8, 17), QColor::fromRgb(kPathViolet));
}

// A route's stops share one disc: writing a number on it leaves the disc as it was, so every stop
// shows its own number on the circle alone.
TEST(LifeMapNumMarker, NumbersWrittenOnASharedDiscLeaveItAsItWas) {
    struct Case {
        int num;
        QColor colour;
        bool focus;
        qreal dpr;
    } cases[] = {{7, QColor(0x2E, 0x7D, 0x32), false, 1}, {99, QColor(0xC6, 0x28, 0x28, 200), false, 1},
                 {100, QColor(0x2E, 0x7D, 0x32), true, 1}, {12, QColor(0x15, 0x65, 0xC0), false, 2},
                 {1000, QColor(0x15, 0x65, 0xC0), true, 1.5}};
    for (const Case& c : cases) {
        const QPixmap disc = lifeMapNumDisc(c.colour, c.focus, c.dpr);
        const QImage blank = disc.toImage();
        (void)lifeMapNumOnDisc(disc, c.num + 1);
        const QPixmap look = lifeMapNumOnDisc(disc, c.num);
        EXPECT_EQ(disc.toImage(), blank) << c.num;
        EXPECT_EQ(look.devicePixelRatio(), c.dpr) << c.num;
        // Exact equality: taking a shared disc and writing on it must give the same pixels as
        // making the whole marker in one go, for translucent colours and fractional scales too.
        EXPECT_EQ(look.toImage(), lifeMapNumLook(c.num, c.colour, c.focus, c.dpr).toImage()) << c.num << " at " << c.dpr;
        EXPECT_NE(look.toImage(), blank) << "the number is written: " << c.num;
    }
}

// The routes' circles are made on one shadow and one border of each width: making one leaves them
// as they were, so the next circle shows no trace of the one before.
TEST(LifeMapNumMarker, CirclesMadeOnOneShadowAndBorderLeaveThemAsTheyWere) {
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        const QPixmap shadow = lifeMapNumShadow(dpr);
        const QPixmap ring = lifeMapNumRing(false, dpr);
        const QPixmap focusRing = lifeMapNumRing(true, dpr);
        const QImage blank = shadow.toImage();
        const QImage blankRing = ring.toImage();
        // The red circle is made first on the same shadow as the green one. Any red left behind
        // would make the green circle differ from the one built below on a new shadow and border.
        const QPixmap red = lifeMapNumDisc(QColor(0xC6, 0x28, 0x28), false, shadow, ring);
        const QPixmap green = lifeMapNumDisc(QColor(0x2E, 0x7D, 0x32), true, shadow, focusRing);
        EXPECT_EQ(shadow.toImage(), blank) << dpr;
        EXPECT_EQ(ring.toImage(), blankRing) << dpr;
        // Guards against a circle that was never drawn: in that case the shadow would be unchanged
        // as well and the checks above would say nothing.
        EXPECT_NE(red.toImage(), blank) << dpr;
        EXPECT_EQ(green.toImage(), lifeMapNumDisc(QColor(0x2E, 0x7D, 0x32), true, lifeMapNumShadow(dpr), lifeMapNumRing(true, dpr)).toImage())
            << dpr;
        EXPECT_EQ(green.devicePixelRatio(), dpr);
    }
}

// The circle is its colour with a white border stroked round it, on the soft shadow, as drawn
// straight: the border laid from its own picture differs by a rounding step at most.
TEST(LifeMapNumMarker, ACircleIsItsColourWithAWhiteBorderOnItsShadow) {
    struct Case {
        QColor colour;
        bool focus;
        qreal dpr;
    } cases[] = {{QColor(0x2E, 0x7D, 0x32), false, 1}, {QColor(0x8E, 0x24, 0x30), true, 1},
                 {QColor(0x2B, 0x5C, 0x8F), false, 1.5}, {QColor(0xC6, 0x28, 0x28, 200), true, 2}};
    for (const Case& c : cases) {
        QImage stroked(QSize(34, 34) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        stroked.setDevicePixelRatio(c.dpr);
        stroked.fill(Qt::transparent);
        QPainter p(&stroked);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        // Three ellipses from large to small, with alpha 21, 28 and 42 (84 divided by 4, 3 and 2).
        // They overlap, so the shadow is darkest next to the circle and fades outward. They are
        // centred at 18 instead of 17, so it falls slightly below.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 84 / (i + 1)));
            p.drawEllipse(QRectF(2 - i * 0.5, 3 - i * 0.5, 30 + i, 30 + i));
        }
        const double border = c.focus ? 3 : 2;
        p.setPen(QPen(Qt::white, border));
        p.setBrush(c.focus ? QColor::fromRgb(kPathViolet) : c.colour);
        // A pen straddles its outline, so the inset adds half its width. A border of 2 gives 3 and
        // one of 3 gives 3.5; either way the outer edge lies at 2 and the circle is 30 across. The
        // wider border grows inward.
        const double inset = 2 + border / 2;
        p.drawEllipse(QRectF(inset, inset, 34 - 2 * inset, 34 - 2 * inset));
        p.end();
        // Brought to the format of the hand-drawn image, so that pixels are compared like with
        // like.
        const QImage disc = lifeMapNumDisc(c.colour, c.focus, c.dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(disc.size(), stroked.size());
        // The largest difference in any channel of any pixel, so a single wrong pixel is enough to
        // fail and cannot be averaged away.
        int most = 0;
        for (int y = 0; y < disc.height(); ++y)
            for (int x = 0; x < disc.width(); ++x) {
                const QRgb a = disc.pixel(x, y), b = stroked.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                 std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(most, 1) << c.colour.name().toStdString() << " at " << c.dpr;
        const QPoint middle = QPoint(17, 17) * c.dpr;
        EXPECT_EQ(disc.pixelColor(middle), c.focus ? QColor::fromRgb(kPathViolet) : c.colour);
    }
}

// The map lays a route's shared circle and the shared number on the ground one after the other,
// and the stop's card shows them as one picture: both show the number written straight on the
// circle, white, black weight, centred in the box, at every scale and over any ground.
TEST(LifeMapNumMarker, ACircleAndItsNumberLaidInTurnShowTheNumberWrittenOnTheCircle) {
    struct Case {
        int num;
        QColor colour;
        bool focus;
        qreal dpr;
        QColor ground;
    } cases[] = {{7, QColor(0x2E, 0x7D, 0x32), false, 1, QColor(0xE0, 0xE0, 0xE0)},
                 {99, QColor(0xC6, 0x28, 0x28, 200), false, 1, QColor(0x20, 0x40, 0x60)},
                 {100, QColor(0x2E, 0x7D, 0x32), true, 2, Qt::white},
                 {1000, QColor(0x15, 0x65, 0xC0), false, 1.5, QColor(0xAA, 0x88, 0x22)}};
    // Two blends round twice: a channel may differ by one step, never more.
    const auto mostApart = [](const QImage& a, const QImage& b) {
        // Pictures of different sizes count as the largest possible difference, which fails the
        // limit of 1 and keeps the loop from reading outside the smaller one.
        if (a.size() != b.size()) return 255;
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        return most;
    };
    for (const Case& c : cases) {
        const QPixmap disc = lifeMapNumDisc(c.colour, c.focus, c.dpr);
        // At a corner on whole device pixels at every scale, as a pixmap is laid.
        const QPointF corner(4, 4);
        // Paints on an opaque ground, with the circle laid first when `withDisc` is set. The
        // complete marker brings its own circle, so it is drawn without this one; otherwise the
        // shadow and a translucent fill would be laid twice.
        const auto onGround = [&](bool withDisc, const std::function<void(QPainter&)>& draw) {
            QImage image(QSize(40, 40) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(c.ground);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            if (withDisc) p.drawPixmap(corner, disc);
            draw(p);
            p.end();
            return image;
        };
        const QImage written = onGround(true, [&](QPainter& p) {
            QFont f;
            // The size is in pixels at 96 to the inch and the font wants points, 72 to the inch:
            // 11.5 becomes 8.625 and 9.5 becomes 7.125.
            f.setPointSizeF(lifeMapNumFontSize(c.num) * 72.0 / 96.0);
            f.setWeight(QFont::Black);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(corner, QSizeF(34, 34)), Qt::AlignCenter, QString::number(c.num));
        });
        // The stamp is made from the number and the scale alone, without the route's colour, so
        // one stamp serves circles of different colours.
        const QImage inTurn = onGround(true, [&](QPainter& p) { p.drawPixmap(corner, lifeMapNumStamp(c.num, c.dpr)); });
        const QImage whole =
            onGround(false, [&](QPainter& p) { p.drawPixmap(corner, lifeMapNumLook(c.num, c.colour, c.focus, c.dpr)); });
        const QImage bare = onGround(true, [](QPainter&) {});
        EXPECT_LE(mostApart(inTurn, written), 1) << c.num << " at " << c.dpr;
        EXPECT_LE(mostApart(whole, written), 1) << c.num << " at " << c.dpr;
        // Three pictures all lacking the number would agree with each other, so it also has to
        // stand out from the bare circle. White on the green of the first row can differ by 255 −
        // 46 = 209 in red, well above the limit.
        EXPECT_GT(mostApart(inTurn, bare), 100) << "the number shows: " << c.num;
    }
}

} // namespace
} // namespace zelvora::test
