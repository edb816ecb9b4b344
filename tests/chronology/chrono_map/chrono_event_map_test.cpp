/*
 * Checks the event map at three levels: the camera arithmetic against a Python calculation, the
 * dotted route against Qt's own dashed pen pixel by pixel, and the map blocks inside a running
 * chronology screen. The screen tests share five events, m1 to m5, that differ in how they carry
 * places and points. A test builds the screen with make, opens an event and then finds widgets by
 * object name, so the names are part of what is tested. Tests that open the full page attach a
 * DeskNavigator first and detach it before it goes out of scope. The last group draws on tiles
 * from a local server and saves screenshots in two languages.
 */
#include "chronology/chrono_timeline/chrono_screen_fixture.h"

#include "research/board/tile_map_fixture.h"
#include "services/settings/app_settings.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/chronology/chrono_event_map.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/desk/desk_navigator.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The expected camera comes from a separate implementation, so a mistake in the C++ formula cannot
// hide in the expected values. The script leaves 96 pixels free in each direction, takes the
// smaller zoom of width and height, and holds it between 0 and 9. For the first case the width
// allows 304/(0.00556*256), about 214 times, and the height 144/(0.00827*256), about 68 times, so
// the height decides and the zoom is log2(68), about 6.1.
TEST(ChronoEventMapFit, MatchesWebMercatorWorkedOutByPython) {
    struct Case {
        QList<QPointF> points;
        QSizeF size;
    };
    // The third pair lies 0.01 degrees apart and would fit at about zoom 14.6, so it tests the cap
    // at 9. The second spans both hemispheres, where averaging latitudes would differ from
    // averaging Mercator heights.
    const Case cases[] = {
        {{QPointF(35.1, 129.0), QPointF(37.5, 127.0)}, QSizeF(400, 240)},
        {{QPointF(-33.9, 151.2), QPointF(51.5, -0.1), QPointF(40.7, -74.0)}, QSizeF(600, 300)},
        {{QPointF(32.81, 34.98), QPointF(32.82, 34.99)}, QSizeF(400, 300)},
    };
    for (const Case& c : cases) {
        QString pts;
        // Seventeen significant digits carry a double through text unchanged, so both sides start
        // from the same numbers and the 1e-9 tolerance is fair. The comma left after the last
        // point is legal in a Python list.
        for (const QPointF& p : c.points)
            pts += QStringLiteral("(%1,%2),").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
        const QString script = QStringLiteral(
            "import math\n"
            "pts=[%1]\nw,h=%2,%3\n"
            "def m(lat,lng):\n"
            "  r=math.radians(lat); return ((lng+180)/360,(1-math.log(math.tan(r)+1/math.cos(r))/math.pi)/2)\n"
            "xs=[m(*p)[0] for p in pts]; ys=[m(*p)[1] for p in pts]\n"
            "dx=max(xs)-min(xs); dy=max(ys)-min(ys)\n"
            "z=min(9,max(0,math.log2(min((w-96)/(dx*256),(h-96)/(dy*256)))))\n"
            "cx=(max(xs)+min(xs))/2; cy=(max(ys)+min(ys))/2\n"
            "lat=math.degrees(math.atan(math.sinh(math.pi*(1-2*cy)))); lng=cx*360-180\n"
            "print(repr(z),repr(lat),repr(lng))\n")
                                   .arg(pts)
                                   .arg(c.size.width())
                                   .arg(c.size.height());
        QProcess py;
        py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
        // python3 must be on the path: if it does not start or takes over 30 seconds, the wait
        // returns false and the test stops here.
        ASSERT_TRUE(py.waitForFinished(30000));
        const QStringList want = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A script that fails prints nothing to standard output, so the count is not 3 and
        // Python's own error text becomes the failure message.
        ASSERT_EQ(want.size(), 3) << py.readAllStandardError().toStdString();
        const std::optional<ChronoEventMap::Camera> cam = ChronoEventMap::fitPoints(c.points, c.size);
        ASSERT_TRUE(cam);
        EXPECT_NEAR(cam->zoom, want[0].toDouble(), 1e-9);
        EXPECT_NEAR(cam->lat, want[1].toDouble(), 1e-9);
        EXPECT_NEAR(cam->lng, want[2].toDouble(), 1e-9);
    }
    // A single point has no extent to divide by, so there is no fit. The screen tests below see
    // zoom 7 for such a map.
    EXPECT_FALSE(ChronoEventMap::fitPoints({QPointF(1, 2)}, QSizeF(400, 240)));
}

// Fixture for the screen tests. Its SetUp supplies the events but does not build the screen: each
// test calls make before it touches screen.
class ChronoMaps : public ChronoScreenFixture {
  protected:
    void SetUp() override {
        ChronoScreenFixture::SetUp();
        // m1 has its own point, m2 has a link and no place, m3 and m4 have as many links as places
        // (two and three), and m5 names a place without any point. The tests rely on these
        // differences, so a changed event can silently remove a case.
        builtIn(R"({"events":[
            {"id":"m1","track":"세계 타비르 역사","year":"1900","title":"한 곳","lat":35.1,"lng":129.0,"places":["부산"]},
            {"id":"m2","track":"세계 타비르 역사","year":"1901","title":"링크의 곳","links":["https://m.example/?q=10.5,20.25"]},
            {"id":"m3","track":"세계 타비르 역사","year":"1902","title":"두 곳","places":["가","나"],
             "links":["https://m.example/?q=10.5,20.25","https://m.example/?query=-3,4"]},
            {"id":"m4","track":"세계 타비르 역사","year":"1903","title":"세 곳","places":["다","라","마"],
             "links":["https://m.example/?q=1,2","https://m.example/?q=3,4","https://m.example/?q=5,6"]},
            {"id":"m5","track":"세계 타비르 역사","year":"1904","title":"없는 곳","places":["어디"]}
        ]})");
    }
    // Looks below any root, for callers that pass the widget themselves. Pending events run first,
    // so that a block just opened is already laid out and shown. Hidden blocks are skipped, and
    // null means that no map is visible.
    static QWidget* mapBlockIn(QWidget* root) {
        QCoreApplication::processEvents();
        for (const char* name : {"chronoSingleMap", "chronoMultiMap"})
            for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisible()) return w;
        return nullptr;
    }
    // Same search below the fixture's screen. The result is good until the next event is opened;
    // the tests look it up again after each step instead of keeping it.
    QWidget* mapBlock() const {
        QCoreApplication::processEvents();
        for (const char* name : {"chronoSingleMap", "chronoMultiMap"})
            for (QWidget* w : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisible()) return w;
        return nullptr;
    }
    // Turns the place list into text that one comparison can check: the zero-based index property
    // plus one, with a star on the selected row. For m4 with its last place selected this gives
    // "1", "2", "3*". Without a map block or without rows the list is empty.
    QStringList rowNumbersAndSelection() const {
        QStringList out;
        QWidget* block = mapBlock();
        if (!block) return out;
        for (QPushButton* r : block->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")))
            out << QString::number(r->property("index").toInt() + 1) + (r->property("selected").toBool() ? QStringLiteral("*") : QString());
        return out;
    }
};

// The route puts its dots where a round-capped pen 2.5 wide dashed {0.01, 2} in the journey's colour
// at 0.35 opacity does, over a short route, corners of every angle and one that leaves the picture.
TEST(ChronoRoute, DotsStandWhereTheDottedPenPutsThem) {
    const QColor journey = QColor::fromRgba(ChronoEventMap::kMainPlace);
    const QRectF picture(0, 0, 320, 200);
    const struct {
        const char* what;
        QPolygonF route;
    } cases[] = {
        {"two stops", QPolygonF({{10, 20}, {300, 20}})},
        {"corners of every angle", QPolygonF({{15, 180}, {80, 40}, {81, 150}, {200, 60}, {200, 60}, {310, 190}, {160, 170}})},
        {"out of the picture and back", QPolygonF({{20, 100}, {140, 100}, {140, -900}, {-700, -900}, {60, 150}, {300, 150}})},
    };
    for (const auto& c : cases) {
        // The pen draws on a canvas that holds the whole route, so that it leaves out no dash.
        QImage canvas(1200, 1200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            // The shift brings the whole route onto the canvas: the farthest corner (-700, -900)
            // lands on (100, 100), and the lowest point, y 190, on 1190 of 1200.
            p.translate(800, 1000);
            QColor line = journey;
            line.setAlphaF(0.35f);
            QPen pen(line, 2.5, Qt::CustomDashLine, Qt::RoundCap);
            // Qt measures dashes in pen widths, so 0.01 draws 0.025 pixels and 2.0 skips 5. The
            // round caps swell each tiny dash to a dot 2.5 wide, one every 5.025 pixels; the 290
            // pixels of the first route hold 58 of them.
            pen.setDashPattern({0.01, 2.0});
            p.setPen(pen);
            p.drawPolyline(c.route);
        }
        // Cuts out the part that starts at the shifted origin, so that pixel (x, y) here means the
        // same place as in the picture drawn by _paintRoute.
        const QImage want = canvas.copy(QRect(QPoint(800, 1000), picture.size().toSize()));
        QImage got(picture.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // The ground must be the same black as on the canvas, because the dots are translucent and
        // blend with it.
        got.fill(Qt::black);
        {
            QPainter p(&got);
            p.setRenderHint(QPainter::Antialiasing);
            // Unlike the pen, _paintRoute is told the visible rectangle. The third route runs far
            // outside it and back, which shows that the spacing of the dots keeps its phase across
            // the part that is not seen.
            ChronoEventMap::_paintRoute(p, c.route, journey, picture);
        }
        int inked = 0;
        int apart = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb a = want.pixel(x, y);
                const QRgb b = got.pixel(x, y);
                // Addition binds tighter than the comparison, so this adds one for a pixel that is
                // not black.
                inked += qRed(a) + qBlue(a) > 0;
                // Edges shaded a little differently are alike; a dot where the pen has none is not.
                apart += std::abs(qRed(a) - qRed(b)) > 12 || std::abs(qBlue(a) - qBlue(b)) > 12;
            }
        // Guards the next check: two empty pictures would agree on every pixel.
        EXPECT_GT(inked, 100) << c.what;
        // Up to one pixel in fifty of the inked ones may differ. Dots shifted by even half their
        // spacing would go far beyond that.
        EXPECT_LE(apart, inked / 50) << c.what;
    }
}

TEST_F(ChronoMaps, EachEventGetsItsVariant) {
    make(1000);
    struct Case {
        const char* id;
        const char* block;
        int rows;
    };
    // m1 gets the multi-place block although it has one point, and then shows no rows. m5 has no
    // point at all, so the block is missing rather than empty.
    const Case cases[] = {{"m1", "chronoMultiMap", 0}, {"m2", "chronoSingleMap", 0}, {"m3", "chronoMultiMap", 2}, {"m5", nullptr, 0}};
    for (const Case& c : cases) {
        screen->_open(ev(QString::fromLatin1(c.id)));
        QWidget* block = mapBlock();
        if (!c.block) {
            EXPECT_EQ(block, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(block, nullptr) << c.id;
        EXPECT_EQ(block->objectName(), QString::fromLatin1(c.block)) << c.id;
        EXPECT_EQ(block->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")).size(), c.rows) << c.id;
        // The side panel must exist exactly when there are two rows or more, so both its presence
        // and its absence are checked.
        EXPECT_EQ(block->findChild<QWidget*>(QStringLiteral("chronoMapSide")) != nullptr, c.rows >= 2) << c.id;
    }
    screen->_open(ev(QStringLiteral("m2")));
    auto* view = mapBlock()->findChild<TileMapView*>(QStringLiteral("chronoMapView"));
    ASSERT_NE(view, nullptr);
    // The key is made of the event id and a flag that is false for the map inside the detail and
    // true on the full page. Cameras are stored under it.
    EXPECT_EQ(view->property("viewKey").toString(), QStringLiteral("evmap_m2_false"));
    auto* pins = view->layer<TileMapPins>();
    ASSERT_NE(pins, nullptr);
    ASSERT_EQ(pins->pins().size(), 1);
    // m2 names no place, so its pin falls back to the title of the event.
    EXPECT_EQ(pins->pins()[0].label, QStringLiteral("링크의 곳"));
    EXPECT_DOUBLE_EQ(pins->pins()[0].lat, 10.5);
    EXPECT_DOUBLE_EQ(view->zoom(), 7) << "one point leaves the camera at zoom 7";
    EXPECT_NEAR(view->centerLat(), 10.5, 1e-6);
}

TEST_F(ChronoMaps, ThePlaceListSelectsAndAnotherEventStartsAtItsFirstPlace) {
    make(1000);
    screen->_open(ev(QStringLiteral("m4")));
    EXPECT_EQ(rowNumbersAndSelection(), (QStringList{"1*", "2", "3"}));
    // The index property counts from zero, so index 2 is the row shown as 3.
    for (QPushButton* r : mapBlock()->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")))
        if (r->property("index").toInt() == 2) r->click();
    EXPECT_EQ(rowNumbersAndSelection(), (QStringList{"1", "2", "3*"}));
    EXPECT_EQ(mapBlock()->findChild<QLabel*>(QStringLiteral("chronoMapCounter"))->text(), QStringLiteral("3 / 3"));
    // At the last place there is no next one, so the down button is disabled, while the up button
    // still steps back from 3 to 2.
    EXPECT_FALSE(mapBlock()->findChild<QToolButton*>(QStringLiteral("chronoMapDown"))->isEnabled());
    mapBlock()->findChild<QToolButton*>(QStringLiteral("chronoMapUp"))->click();
    EXPECT_EQ(rowNumbersAndSelection(), (QStringList{"1", "2*", "3"}));
    // The number circles: purple for the selected first place, the track colour for another.
    auto numberStyle = [&](int index) {
        for (QPushButton* r : mapBlock()->findChildren<QPushButton*>(QStringLiteral("chronoMapRow")))
            if (r->property("index").toInt() == index) return r->findChild<QLabel*>(QStringLiteral("chronoMapNumber"))->styleSheet();
        return QString();
    };
    // After the step up the second place is selected, so index 1 carries the track colour and
    // index 0 the grey of a place that is not selected.
    EXPECT_TRUE(numberStyle(1).contains(screen->_tColor(QStringLiteral("세계 타비르 역사")).name())) << numberStyle(1).toStdString();
    EXPECT_TRUE(numberStyle(0).contains(QStringLiteral("#b8becb"))) << numberStyle(0).toStdString();
    // A place chip of a place on the map selects it; one that is not opens its list.
    for (QPushButton* chip : screen->findChildren<QPushButton*>(QStringLiteral("chronoPlaceChip")))
        if (chip->isVisible() && chip->text().contains(QStringLiteral("마"))) chip->click();
    EXPECT_EQ(rowNumbersAndSelection(), (QStringList{"1", "2", "3*"}));
    // m4 was left at its third place and m3 has just two, so a selection carried over would point
    // past the end of the new list.
    screen->_open(ev(QStringLiteral("m3")));
    EXPECT_EQ(rowNumbersAndSelection(), (QStringList{"1*", "2"}));
    EXPECT_TRUE(numberStyle(0).contains(QColor(0x7C4DFF).name()));
    // No pin of m3 belongs to this place, so the request leaves the event and opens the list of
    // the place instead.
    screen->_goPlaceMap(QStringLiteral("어디"));
    EXPECT_EQ(screen->tag(), QStringLiteral("어디"));
}

TEST_F(ChronoMaps, AJourneyStopShowsItsNeighboursAndRoute) {
    make(1000);
    // Stop n stands at latitude 30+n and longitude 120+n, so the fifth is at (35, 125) and the
    // expected camera can be written down directly.
    QList<EvPtr> stops;
    for (int n = 1; n <= 9; ++n)
        stops << std::make_shared<const Ev>(Json::parse(
            QStringLiteral(R"({"id":"jr_j_%1","track":"jr_j","year":"%2","title":"정류장 %1","jrNo":%1,"lat":%3,"lng":%4,"places":["P%1"]})")
                .arg(n)
                .arg(1900 + n)
                .arg(30 + n)
                .arg(120 + n)
                .toStdString()));
    // A stop alone in a second journey, at index 9, for the case without neighbours.
    stops << std::make_shared<const Ev>(Json::parse(R"({"id":"jr_k_1","track":"jr_k","year":"1950","title":"홀로","jrNo":1,"lat":10,"lng":10})"));
    // The journey must be in the filter before a stop is opened, since the neighbours and the
    // route are taken from it.
    screen->filter().journeyEvents = std::make_shared<const QList<EvPtr>>(stops);
    screen->_open(stops[4]);
    QWidget* block = mapBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->objectName(), QStringLiteral("chronoSingleMap"));
    auto* view = block->findChild<TileMapView*>(QStringLiteral("chronoMapView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->property("route").toBool());
    // Nine stops less the open one, which has the main pin.
    EXPECT_EQ(view->property("stopCircles").toInt(), 8);
    // The camera fits the open stop and the ones directly before and after it, numbers 4 to 6, not
    // the whole journey. The size of the real view is used because the zoom depends on it.
    const std::optional<ChronoEventMap::Camera> fit =
        ChronoEventMap::fitPoints({QPointF(35, 125), QPointF(34, 124), QPointF(36, 126)}, view->size());
    ASSERT_TRUE(fit);
    EXPECT_NEAR(view->zoom(), fit->zoom, 1e-9);
    // The heading ends with the number of the stop within its journey, here 5.
    EXPECT_TRUE(block->findChild<QLabel*>(QStringLiteral("chronoMapHeader"))->text().endsWith(QStringLiteral(" 5번")));

    screen->_open(stops[9]);
    view = mapBlock()->findChild<TileMapView*>(QStringLiteral("chronoMapView"));
    EXPECT_FALSE(view->property("route").toBool());
    EXPECT_EQ(view->property("stopCircles").toInt(), 0);
    EXPECT_DOUBLE_EQ(view->zoom(), 7);
}

TEST_F(ChronoMaps, EachViewKeyKeepsItsOwnCamera) {
    make(1000);
    // Opens the event and returns the view that now belongs to it. Callers fetch the view again
    // after each change of event, because an earlier pointer may belong to a map that is gone.
    const auto viewOf = [&](const char* id) {
        screen->_open(ev(QString::fromLatin1(id)));
        return mapBlock()->findChild<TileMapView*>(QStringLiteral("chronoMapView"));
    };
    TileMapView* view = viewOf("m2");
    ASSERT_NE(view, nullptr);
    // Values away from the defaults for m2 (zoom 7, centre 10.5, 20.25), so that a map that merely
    // started afresh could not pass.
    view->setZoom(3);
    view->setCenter(12, 22);
    viewOf("m3");
    view = viewOf("m2");
    EXPECT_DOUBLE_EQ(view->zoom(), 3);
    EXPECT_NEAR(view->centerLat(), 12, 1e-6);
    // The full page of the same event starts from its own camera.
    ASSERT_FALSE(screen->mapState().cameras->contains(QStringLiteral("evmap_m2_true")));
    EXPECT_TRUE(screen->mapState().cameras->contains(QStringLiteral("evmap_m2_false")));
    // The map of m3 is stored under the name of its first place, not under the event id.
    EXPECT_TRUE(screen->mapState().cameras->contains(QStringLiteral("pm_가_false")));
}

TEST_F(ChronoMaps, TheFullPageSearchesTheWebMapAndLeavesByEsc) {
    auto* home = new QWidget;
    DeskNavigator nav(home);
    // The enlarge button pushes its page onto the navigator attached here, so this comes before
    // the click.
    vqDeskNavKey().attach(&nav);
    nav.resize(1000, 700);
    nav.show();
    make(1000);
    FakeDeskTabOpener tabs;
    QStringList opened;
    // Collects the addresses that would open in a web tab, so no browser is involved.
    tabs.onWebTab = [&](const QString& address, const QString&) { opened << address; };
    screen->_open(ev(QStringLiteral("m2")));
    mapBlock()->findChild<QToolButton*>(QStringLiteral("chronoMapEnlarge"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() && nav.top()->objectName() == QStringLiteral("chronoMapPage"), 5000);
    QWidget* page = nav.top();
    EXPECT_EQ(page->findChild<TileMapView*>(QStringLiteral("chronoMapView"))->property("viewKey").toString(), QStringLiteral("evmap_m2_true"));
    page->findChild<QPushButton*>(QStringLiteral("chronoMapPageWeb"))->click();
    // The search text is the pin's label, the title of m2, percent-encoded as UTF-8 with %20 for
    // the space, followed by the point of the pin.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.google.com/maps/search/%EB%A7%81%ED%81%AC%EC%9D%98%20%EA%B3%B3/@10.5,20.25,12z")});
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &esc);
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() == home, 5000);
    // The navigator is a local variable, so the shared key must let go of it before the test
    // returns.
    vqDeskNavKey().attach(nullptr);
}

TEST_F(ChronoMaps, APlaceListShowsItsSmallMapWhenALinkGivesAPoint) {
    make(1000);
    FakeDeskTabOpener tabs;
    QStringList opened;
    tabs.onWebTab = [&](const QString& address, const QString&) { opened << address; };
    screen->_openTag(QStringLiteral("가"), true);
    QCoreApplication::processEvents();
    TileMapView* map = nullptr;
    // Maps of lists shown earlier may still exist as hidden widgets, so the visible one is picked.
    for (TileMapView* m : screen->findChildren<TileMapView*>(QStringLiteral("chronoTagMap")))
        if (m->isVisible()) map = m;
    ASSERT_NE(map, nullptr);
    // The first link of m3, the one event at this place, gives the centre.
    EXPECT_NEAR(map->centerLat(), 10.5, 1e-6);
    EXPECT_DOUBLE_EQ(map->zoom(), 9);
    for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("chronoTagMapWeb")))
        if (b->isVisible()) b->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.google.com/maps/search/%EA%B0%80/@10.5,20.25,12z")});
    // A person's list, or a place whose events carry no coordinates, has no map.
    for (const auto& [name, place] : {std::pair{QStringLiteral("부산"), true}, std::pair{QStringLiteral("어디"), true}}) {
        // m1 stands at the first place and has a point of its own but no link, and that point does
        // not bring up a map here. The event of the second place has neither.
        screen->_openTag(name, place);
        QCoreApplication::processEvents();
        int shown = 0;
        for (TileMapView* m : screen->findChildren<TileMapView*>(QStringLiteral("chronoTagMap")))
            shown += m->isVisible();
        EXPECT_EQ(shown, 0) << name.toStdString();
    }
}

// The maps on tiles served from loopback, for a look, in Korean and English: the single map, the
// multi-place map, a journey stop with its route and the full page.
class ChronoMapShots : public ChronoMaps, public ::testing::WithParamInterface<const char*> {
  protected:
    // The tile base is saved before a test replaces it, and the disk cache is emptied so that
    // tiles stored by an earlier run cannot stand in for those the local server sends.
    void SetUp() override {
        ChronoMaps::SetUp();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        _tileBase = appSettings().mapTileBase();
        TileMapView::clearDiskCacheForTests();
    }
    // Puts the saved tile base back, so that the address of a local server does not outlive the
    // test that started it.
    void TearDown() override {
        appSettings().setMapTileBase(_tileBase == QStringLiteral("https://tile.openstreetmap.org") ? QString() : _tileBase);
        ChronoMaps::TearDown();
    }
    // Waits until the picture is at rest, then saves it under the name and the language, for
    // example chronology_map_single_ko.png.
    void shot(QWidget* w, const char* name) {
        // A detail that came in by a step fades in first.
        EXPECT_TRUE(QTest::qWaitFor([w] {
            for (QWidget* s : w->findChildren<QWidget*>(QStringLiteral("chronoDetailSwitcher")))
                for (QWidget* c : s->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (c->graphicsEffect()) return false;
            return true;
        }, 10000));
        for (TileMapView* v : w->findChildren<TileMapView*>())
            if (v->isVisible()) { EXPECT_TRUE(QTest::qWaitFor([v] { return v->settled(); }, 20000)) << name; }
        QCoreApplication::processEvents();
        const QString path = screenshotFolder() + QStringLiteral("/chronology_map_%1_%2.png").arg(QLatin1String(name), QLatin1String(GetParam()));
        // A fatal assertion leaves just this function, so the test goes on to its next picture
        // after a failed save.
        ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    QString _tileBase;
};

TEST_P(ChronoMapShots, TheMapsOnServedTiles) {
    PyTileServer server;
    // Tiles are drawn around the points of m2 and m3 and around the fifth stop. Several zooms are
    // needed because the fitted maps do not open at a fixed one.
    for (int z = 5; z <= 10; ++z)
        for (const auto& [lat, lng] : {std::pair{10.5, 20.25}, std::pair{-3.0, 4.0}, std::pair{35.0, 125.0}})
            server.drawAround(TileMapView::tileFor(lat, lng, z), 3);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    appSettings().setMapTileBase(base);
    auto* home = new QWidget;
    DeskNavigator nav(home);
    vqDeskNavKey().attach(&nav);
    nav.resize(1000, 760);
    nav.show();
    make(1000, std::nullopt, 760);
    screen->_open(ev(QStringLiteral("m2")));
    shot(screen.get(), "single");
    screen->_open(ev(QStringLiteral("m3")));
    shot(screen.get(), "multi");
    QList<EvPtr> stops;
    for (int n = 1; n <= 9; ++n)
        stops << std::make_shared<const Ev>(Json::parse(
            QStringLiteral(R"({"id":"jr_j_%1","track":"jr_j","year":"%2","title":"정류장 %1","jrNo":%1,"lat":%3,"lng":%4,"places":["P%1"]})")
                .arg(n)
                .arg(1900 + n)
                .arg(30 + n)
                .arg(120 + n)
                .toStdString()));
    screen->filter().journeyEvents = std::make_shared<const QList<EvPtr>>(stops);
    screen->_open(stops[4]);
    shot(screen.get(), "journey");
    mapBlockIn(screen.get())->findChild<QToolButton*>(QStringLiteral("chronoMapEnlarge"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(nav.top() && nav.top()->objectName() == QStringLiteral("chronoMapPage"), 5000);
    // The full page lives in the navigator and not in the screen, so the navigator is what gets
    // grabbed.
    shot(&nav, "full_page");
    nav.pop();
    vqDeskNavKey().attach(nullptr);
}

// A tile server that answers 404, HTML or an oversized picture leaves the light grey ground.
TEST_P(ChronoMapShots, TilesThatFailLeaveTheGreyGround) {
    PyTileServer server;
    // Zoom 7 is where a map with one point opens, so this is the tile under the centre of the
    // view.
    const TileKey middle = TileMapView::tileFor(10.5, 20.25, 7);
    server.put(middle, QByteArray("<html>not a tile</html>"));
    server.put(TileKey{middle.z, middle.x + 1, middle.y}, drawnTile(middle, 1024));
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    appSettings().setMapTileBase(base);
    make(1000);
    screen->_open(ev(QStringLiteral("m2")));
    auto* view = mapBlockIn(screen.get())->findChild<TileMapView*>(QStringLiteral("chronoMapView"));
    ASSERT_NE(view, nullptr);
    // Failed tiles must count as settled too; a view that went on waiting for them would run into
    // the time limit.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->settled(); }, 20000));
    EXPECT_TRUE(view->tileFailed(middle));
    const QImage img = view->grab().toImage();
    // Three points a few pixels inside the corners, away from the pin in the middle, must show the
    // plain ground.
    for (const QPoint& p : {QPoint(3, img.height() - 4), QPoint(img.width() - 4, img.height() - 4), QPoint(3, 3)})
        EXPECT_EQ(img.pixelColor(p), QColor(0xE0E0E0)) << p.x() << "," << p.y();
}

// Runs each parameterised test once per language; the value is both the locale code and the end of
// the screenshot name.
INSTANTIATE_TEST_SUITE_P(Languages, ChronoMapShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
