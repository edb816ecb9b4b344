// The place sheet, opened from the home page as its callers will: the city list and its search,
// the current position with its busy state and errors, and the map pick, each choice saved and
// read back by a fresh load as after a restart.
#include "place_fixture.h"

#include "research/board/tile_map_fixture.h"
#include "shell/home/home_fixture.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/calendar/fast_place_sheet.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Types one character at a time, as keystrokes reach the field (QTest's key clicks take ASCII only).
void placeSheetType(QLineEdit* field, const QString& text) {
    // The loop goes through insert(), so the field changes once per character and the list is
    // filtered at each step: "seo" passes through "s" and "se". An empty text runs no step and
    // leaves the field as it was.
    for (const QChar c : text) field->insert(QString(c));
}

// Tests here share process-wide state: the location service, the tile base in the settings and the
// plugin registry, so SetUp and TearDown both reset it. The task that openSheet() starts lives in
// an optional of the test body, because it ends only when the sheet does; finish() then takes its
// result.
class PlaceSheetTest : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        fastLocationService().resetForTests();
        _tilesBefore = appSettings().mapTileBase();
        // No tiles unless a test serves them.
        appSettings().setMapTileBase(QStringLiteral("http://example.invalid"));
        // Tiles kept on disk by an earlier test could otherwise appear although this test serves
        // none.
        TileMapView::clearDiskCacheForTests();
    }
    void TearDown() override {
        HomeFixture::TearDown();
        // The OpenStreetMap address goes back as a null string, any other value exactly as SetUp
        // read it. The base class has been torn down by then, so the window is taken down under
        // the test's own tile base.
        appSettings().setMapTileBase(_tilesBefore == u"https://tile.openstreetmap.org" ? QString() : _tilesBefore);
        fastLocationService().resetForTests();
        PluginRegistry::instance().clear();
    }
    // Clearing first leaves the new object as the one plugin registered. The caller gets a
    // borrowed pointer for scripting answers and watching requests, to be used only until the
    // registry is next cleared. The tests call this before the home page is shown.
    static PlaceScriptedGeo* geo() {
        PluginRegistry::instance().clear();
        auto* g = new PlaceScriptedGeo();
        PluginRegistry::instance().registerPlugin(g);
        return g;
    }
    // Opens the sheet over the home page; the sheet once it shows.
    FastPlaceSheet* openSheet(std::optional<QCoro::Task<std::optional<FastPlace>>>& task) {
        // The coroutine starts running here and stays suspended while the sheet is open. It is
        // stored in the caller's optional, since a local task would be gone when this helper
        // returns.
        task.emplace(showFastPlaceSheet(home));
        FastPlaceSheet* sheet = nullptr;
        // The sheet appears asynchronously, so events are run until it is visible, for up to 15
        // seconds. After a timeout the pointer may be null, which is why callers assert on it;
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = root->findChild<FastPlaceSheet*>();
                return sheet && sheet->isVisible();
            },
            15000));
        return sheet;
    }
    static std::optional<FastPlace> finish(std::optional<QCoro::Task<std::optional<FastPlace>>>& task) {
        // The task is moved out, so this may be called once for each openSheet(). It waits for the
        // sheet to end by a choice, a dismissal or the destruction of its window.
        return awaitTask(std::move(*task), 15000);
    }
    // The place a fresh process reads from the same store.
    static std::optional<FastPlace> afterRestart() {
        // The reset drops what the service holds in memory, so the place returned comes from
        // load(). Checks of the place held in memory have to come before this call.
        fastLocationService().resetForTests();
        awaitTask(fastLocationService().load());
        return fastLocationService().place();
    }
    static void tapCityRow(FastPlaceSheet* sheet, int shownRow) {
        QListWidget* list = sheet->cityList();
        int seen = -1;
        for (int row = 0; row < list->count(); ++row) {
            // Hidden rows are skipped before the counter moves, because || stops at the first true
            // operand. With rows hidden, shown, hidden, shown, a shownRow of 1 leaves seen at 0 on
            // row 1 and reaches 1 on row 3, which is tapped.
            if (list->item(row)->isHidden() || ++seen != shownRow) continue;
            // The item's rectangle is in viewport coordinates and lies outside it for a row
            // scrolled away, so the row is brought into view before its centre is worked out.
            list->scrollToItem(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            return;
        }
        ADD_FAILURE() << "no shown row " << shownRow;
    }
    // The whole window is grabbed, with the page behind the sheet. Events are drained first so
    // that pending layout and painting are in the picture, and the folder is made because save()
    // does not create it.
    void shootSheet(const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(root->grab().save(dir + QStringLiteral("/place_sheet_") + name + QStringLiteral(".png")));
    }
    // The language is global to the process. It is set before showHome() so that the page and
    // sheet are built in it; tests that read texts without calling this expect Korean.
    void useLanguage(const char* code) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(code));
    }

    QString _tilesBefore;
};

} // namespace

TEST_F(PlaceSheetTest, TheSearchFiltersTheCitiesAsTyped) {
    useLanguage("en");
    showHome(QSize(420, 800));
    std::optional<QCoro::Task<std::optional<FastPlace>>> task;
    FastPlaceSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    // The number is the size of the whole city list, which the last case below compares name by
    // name. Adding a city means changing it here.
    EXPECT_EQ(sheet->shownCities().size(), 56);
    shootSheet(QStringLiteral("list_en"));

    QStringList every;
    for (const FastCity& c : FastCity::all()) every << c.en;
    // The cases show that letter case is ignored, that a match may lie inside a name ("city"), and
    // that the Korean name is searched under an English interface too. shownCities() gives English
    // names in list order, whatever was typed.
    struct Case {
        const char* typed;
        QStringList shown;
    } cases[] = {
        {"seo", {QStringLiteral("Seoul")}},
        {"SEO", {QStringLiteral("Seoul")}},
        {"서", {QStringLiteral("Seoul")}},
        {"city", {QStringLiteral("Ho Chi Minh City"), QStringLiteral("Mexico City"), QStringLiteral("Panama City")}},
        {"zzz", {}},
        {"", every},
    };
    for (const Case& c : cases) {
        // Typing adds to what the field holds: without clearing, the second case would search for
        // "seoSEO".
        sheet->searchField()->clear();
        placeSheetType(sheet->searchField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->shownCities(), c.shown) << c.typed;
    }
    placeSheetType(sheet->searchField(), QStringLiteral("city"));
    shootSheet(QStringLiteral("search_en"));
    // Only three cities are shown at this point, yet the sheet keeps its fixed share of the
    // surface, cut to whole pixels. It must not shrink with its results.
    EXPECT_EQ(sheet->height(), int(SnackBarHost::surfaceFor(home)->height() * FastPlaceSheet::kHeightFraction));
    // Dismissed, it gives nothing and saves nothing.
    QTest::keyClick(ModalOverlay::of(sheet), Qt::Key_Escape);
    EXPECT_EQ(finish(task), std::nullopt);
    EXPECT_EQ(afterRestart(), std::nullopt);
}

TEST_F(PlaceSheetTest, ACityTappedIsSavedAndSurvivesARestart) {
    showHome(QSize(420, 800));
    std::optional<QCoro::Task<std::optional<FastPlace>>> task;
    FastPlaceSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    shootSheet(QStringLiteral("list_ko"));
    placeSheetType(sheet->searchField(), QStringLiteral("부산"));
    // An assertion rather than an expectation, since the tap on shown row 0 means Busan only if no
    // other row is left.
    ASSERT_EQ(sheet->shownCities(), QStringList{QStringLiteral("Busan")});
    shootSheet(QStringLiteral("search_ko"));
    tapCityRow(sheet, 0);
    const std::optional<FastPlace> chosen = finish(task);
    ASSERT_TRUE(chosen);
    // The saved name is in the interface's language, while the zone is the city's own: Busan keeps
    // Seoul's time.
    EXPECT_EQ(chosen->name, QStringLiteral("부산"));
    EXPECT_EQ(chosen->tz, QStringLiteral("Asia/Seoul"));
    EXPECT_EQ(chosen->source, QStringLiteral("city"));
    // The reload follows directly on the sheet's answer, so the place must already be in the store
    // when the task ends.
    EXPECT_EQ(afterRestart(), chosen);
}

TEST_F(PlaceSheetTest, TheCurrentPositionIsBusyUntilItsFixThenSaved) {
    // No reading is scripted, so the request stays in the open list until the test answers it.
    // That gives time to look at the busy state.
    PlaceScriptedGeo* g = geo();
    showHome(QSize(420, 800));
    std::optional<QCoro::Task<std::optional<FastPlace>>> task;
    FastPlaceSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->gpsRow(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(g->open.size() == 1, 15000);
    EXPECT_TRUE(sheet->busy());
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("fastPlaceBusy"))->isVisible());
    // A second tap while busy asks for nothing more.
    QTest::mouseClick(sheet->gpsRow(), Qt::LeftButton);
    // A second request would be made through the event loop, so the queue is emptied before
    // counting; an immediate count could miss it.
    drainEvents();
    EXPECT_EQ(g->open.size(), 1u);
    shootSheet(QStringLiteral("busy_ko"));

    // The reading is added before finish() closes the request. Nothing has answered until here, so
    // the sheet has had to stay busy.
    g->open.front()->addResult(GeoReading{GeoReading::Outcome::fix, {37.55, 126.99}});
    g->open.front()->finish();
    const std::optional<FastPlace> chosen = finish(task);
    ASSERT_TRUE(chosen);
    // The nearest city lends only its name. The latitude checked below is the 37.55 that was read,
    // not the 37.5665 of Seoul's centre.
    EXPECT_EQ(chosen->name, QStringLiteral("현재 위치 (서울 부근)"));
    EXPECT_EQ(chosen->source, QStringLiteral("gps"));
    EXPECT_DOUBLE_EQ(chosen->lat, 37.55);
    EXPECT_EQ(afterRestart(), chosen);
}

TEST_F(PlaceSheetTest, FixFailuresShowTheirMessageAndLeaveTheSavedPlace) {
    // Each case scripts one way of failing. A denied permission has its own message; a service
    // that is off, a failed reading and an unanswered request share the other. The shot name also
    // labels the trace of a failing round.
    struct Case {
        const char* lang;
        const char* shot;
        std::function<void(PlaceScriptedGeo&)> setUp;
        const char* message;
    } cases[] = {
        {"en", "denied_en", [](PlaceScriptedGeo& g) { g.state = GeoPermission::deniedForever; },
         "No location permission — pick a city or use the map."},
        {"ko", "denied_ko", [](PlaceScriptedGeo& g) { g.state = GeoPermission::deniedForever; },
         "위치 권한이 없습니다. 도시나 지도에서 골라 주세요."},
        {"en", "service_en", [](PlaceScriptedGeo& g) { g.enabled = false; }, "Could not get a location — pick a city or use the map."},
        {"ko", "nofix_ko", [](PlaceScriptedGeo& g) { g.reading = GeoReading{GeoReading::Outcome::failed, {}}; },
         "위치를 받지 못했습니다. 도시나 지도에서 골라 주세요."},
        // No last known position and a request that never answers: the bounded wait ends it.
        {"en", "nofix_en", [](PlaceScriptedGeo&) { fastLocationService().setWaitsForTests(200, 300); },
         "Could not get a location — pick a city or use the map."},
    };
    // A saved place must exist beforehand, or a failure that wiped it would go unnoticed. The
    // index counts from 0 in the city list, and false asks for the English name.
    const FastPlace lima = FastCity::all().at(47).toPlace(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        useLanguage(c.lang);
        fastLocationService().resetForTests();
        // set() puts the place both in memory and in the store, and the end of the round checks
        // the two separately.
        awaitTask(fastLocationService().set(lima));
        PlaceScriptedGeo* g = geo();
        // Runs after the service's reset, because the last case shortens the waits on the service
        // itself and a later reset could undo that.
        c.setUp(*g);
        showHome(QSize(420, 800));
        std::optional<QCoro::Task<std::optional<FastPlace>>> task;
        FastPlaceSheet* sheet = openSheet(task);
        ASSERT_NE(sheet, nullptr);
        QWidget* mapRow = sheet->findChild<QWidget*>(QStringLiteral("fastPlaceMap"));
        // Only layout requests are delivered, so nothing else moves on. Several rounds let nested
        // layouts that ask each other for another pass come to rest before the position is read.
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The position is taken in the sheet's coordinates. The row's own geometry is relative to
        // its parent and would not show that the parent had moved.
        const QRect mapAt(mapRow->mapTo(sheet, QPoint(0, 0)), mapRow->size());
        QTest::mouseClick(sheet->gpsRow(), Qt::LeftButton);
        // In the last case this waits out the shortened limits; without them the test would sit
        // through the service's ordinary waits.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->busy(), 15000);
        EXPECT_EQ(sheet->errorText(), QString::fromUtf8(c.message));
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(QRect(mapRow->mapTo(sheet, QPoint(0, 0)), mapRow->size()), mapAt)
            << "the error line does not move \"Pick on the map\" under the pointer";
        EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("fastPlaceError"))->isVisible());
        EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("fastPlaceBusy"))->isVisible());
        EXPECT_TRUE(sheet->gpsRow()->isEnabled());
        shootSheet(QString::fromLatin1(c.shot));
        EXPECT_EQ(fastLocationService().place(), lima);
        EXPECT_EQ(afterRestart(), lima);
        // A failure leaves the sheet open, so nothing would end its task. Destroying the window
        // does, and the task must then give no place instead of hanging; finish() called first
        // would just run into its timeout. The next round builds a new window.
        root.reset();
        EXPECT_EQ(finish(task), std::nullopt);
        PluginRegistry::instance().clear();
    }
}

// ---------------------------------------------------------------- the map pick

namespace {

// Adds a local tile server and the step from the sheet to the map. The server has to be started
// before the map opens, since the view takes its tiles from the base address in the settings.
class PlaceMapPickTest : public PlaceSheetTest {
  protected:
    // A stand-in tile host around Seoul at the map's opening zoom; its base address.
    QString serveSeoul(PyTileServer& server) {
        // The map opens at 11, or at 12 over a saved place.
        server.drawAround(TileMapView::tileFor(37.5665, 126.978, 11), 3);
        // Each zoom numbers its tiles anew, so both sets must be drawn: Seoul lies in tile
        // 1746/793 at zoom 11 and in 3492/1586 at zoom 12.
        server.drawAround(TileMapView::tileFor(37.5665, 126.978, 12), 3);
        const QString base = server.start();
        // An empty address means the server did not start. The setting then keeps the unreachable
        // host from SetUp, and the caller's assertion stops the test.
        if (!base.isEmpty()) appSettings().setMapTileBase(base);
        return base;
    }
    LifeMapMobileScreen* openMapFromSheet(FastPlaceSheet* sheet) {
        QTest::mouseClick(sheet->mapRow(), Qt::LeftButton);
        LifeMapMobileScreen* map = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Until the map has been pushed, the cast gives null for whatever is on top, and
                // the wait goes on.
                map = qobject_cast<LifeMapMobileScreen*>(nav->top());
                return map && map->isVisible();
            },
            15000));
        return map;
    }
    void shootMap(const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(root->grab().save(dir + QStringLiteral("/place_map_pick_") + name + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(PlaceMapPickTest, ATappedPointConfirmedIsSavedNamedAfterTheNearestCity) {
    PyTileServer server;
    ASSERT_FALSE(serveSeoul(server).isEmpty());
    useLanguage("en");
    showHome(QSize(420, 800));
    std::optional<QCoro::Task<std::optional<FastPlace>>> task;
    FastPlaceSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    LifeMapMobileScreen* map = openMapFromSheet(sheet);
    ASSERT_NE(map, nullptr);
    // The sheet steps aside while the map is open.
    EXPECT_FALSE(ModalOverlay::of(sheet)->isVisible());
    TileMapView* view = map->mapView();
    EXPECT_NEAR(view->centerLat(), 37.5665, 1e-6);
    EXPECT_DOUBLE_EQ(view->zoom(), 11);
    // Settled alone would also hold if every tile had failed, so at least one decoded tile is
    // asked for as well.
    QTRY_VERIFY_WITH_TIMEOUT(view->settled() && view->decodedTileCount() > 0, 30000);
    EXPECT_FALSE(map->findChild<QPushButton*>(QStringLiteral("lifeMapUse"))->isVisibleTo(map));

    // A drag moves the map and picks nothing.
    const QPoint from(view->width() / 2, view->height() / 3);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // The events are built by hand to carry the left button as held and no button as changed, as a
    // real drag reports them. Four steps of 10 pixels end at 40, where the release follows.
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(10 * step, 0)), view->mapToGlobal(QPointF(from + QPoint(10 * step, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(40, 0));
    EXPECT_FALSE(map->picked());
    // The drag has shifted the map, so it is centred on Seoul again for the positions below.
    view->setCenter(37.5665, 126.978);

    // The tap is off centre on purpose: a pick that took the middle of the map would differ from
    // it and fail.
    const QPoint tap(view->width() / 2 + 30, view->height() / 2 - 20);
    // The position is a point with the longitude in x and the latitude in y, while picked() holds
    // the latitude first, hence the crossed comparisons. It is read before the click, so a map
    // that moved on the tap could not hide an error.
    const QPointF under = view->toPosition(QPointF(tap));
    QTest::mouseClick(view, Qt::LeftButton, {}, tap);
    ASSERT_TRUE(map->picked());
    EXPECT_NEAR(map->picked()->first, under.y(), 1e-9);
    EXPECT_NEAR(map->picked()->second, under.x(), 1e-9);
    // The red pin stands on the tapped point.
    ASSERT_EQ(view->layer<TileMapPins>()->pins().size(), 1);
    EXPECT_LT((view->toScreen(view->layer<TileMapPins>()->pins()[0].lat, view->layer<TileMapPins>()->pins()[0].lng) - QPointF(tap)).manhattanLength(), 0.5);
    auto* use = map->findChild<QPushButton*>(QStringLiteral("lifeMapUse"));
    ASSERT_TRUE(use->isVisible());
    EXPECT_EQ(map->cardTitle(), QStringLiteral("Picked place"));
    EXPECT_TRUE(map->cardLine().startsWith(QStringLiteral("Today sunrise ")));
    shootMap(QStringLiteral("en"));

    QTest::mouseClick(use, Qt::LeftButton);
    // The answer comes out of the sheet's task, so confirming on the map has to end the sheet too,
    // with no further tap.
    const std::optional<FastPlace> chosen = finish(task);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("Picked on map (near Seoul)"));
    EXPECT_EQ(chosen->source, QStringLiteral("map"));
    EXPECT_EQ(chosen->tz, QStringLiteral("Asia/Seoul"));
    EXPECT_NEAR(chosen->lat, under.y(), 1e-9);
    EXPECT_NEAR(chosen->lon, under.x(), 1e-9);
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(afterRestart(), chosen);
}

TEST_F(PlaceMapPickTest, LeavingTheMapWithoutAPointBringsTheSheetBack) {
    PyTileServer server;
    ASSERT_FALSE(serveSeoul(server).isEmpty());
    // With a place already saved the map opens closer, at 12, and its card names that place. True
    // asks for the Korean name.
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(true)));
    showHome(QSize(420, 800));
    std::optional<QCoro::Task<std::optional<FastPlace>>> task;
    FastPlaceSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    LifeMapMobileScreen* map = openMapFromSheet(sheet);
    ASSERT_NE(map, nullptr);
    EXPECT_DOUBLE_EQ(map->mapView()->zoom(), 12);
    EXPECT_EQ(map->findChild<QLabel*>(QStringLiteral("lifeMapTitle"))->text(), QStringLiteral("지도에서 장소 고르기"));
    EXPECT_EQ(map->cardTitle(), QStringLiteral("일출·일몰 기준: 서울"));
    QTRY_VERIFY_WITH_TIMEOUT(map->mapView()->settled(), 30000);
    shootMap(QStringLiteral("saved_ko"));
    QTest::mouseClick(map->findChild<QAbstractButton*>(QStringLiteral("lifeMapBack")), Qt::LeftButton);
    // Two things must happen: the map leaves the navigation stack and the hidden overlay shows
    // again. The task is still running, so the sheet can be used for another choice.
    QTRY_VERIFY_WITH_TIMEOUT(nav->depth() == 0 && ModalOverlay::of(sheet)->isVisible(), 15000);
    EXPECT_EQ(fastLocationService().place()->name, QStringLiteral("서울"));

    // The sheet still chooses after the map gave nothing.
    QTest::mouseClick(sheet->mapRow(), Qt::LeftButton);
    // The first map has left the stack and its pointer must not be used again. The wait below
    // assigns the new page inside its condition.
    map = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((map = qobject_cast<LifeMapMobileScreen*>(nav->top())) != nullptr, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(map->isVisible() && map->mapView()->settled(), 30000);
    QTest::mouseClick(map->mapView(), Qt::LeftButton, {}, QPoint(map->mapView()->width() / 2 - 40, map->mapView()->height() / 2 + 30));
    ASSERT_TRUE(map->picked());
    EXPECT_EQ(map->cardTitle(), QStringLiteral("고른 곳"));
    EXPECT_TRUE(map->cardLine().startsWith(QStringLiteral("오늘 일출 ")));
    shootMap(QStringLiteral("ko"));
    QTest::mouseClick(map->findChild<QPushButton*>(QStringLiteral("lifeMapUse")), Qt::LeftButton);
    const std::optional<FastPlace> chosen = finish(task);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("지도에서 고른 곳 (서울 부근)"));
    EXPECT_EQ(afterRestart(), chosen);
}

TEST_F(PlaceMapPickTest, FailedTilesLeaveTheBackgroundAndTheGoodOnesShow) {
    PyTileServer server;
    const TileKey middle = TileMapView::tileFor(37.5665, 126.978, 11);
    server.drawAround(middle, 3);
    // The three bad tiles are direct neighbours of the middle one, to the east, west and south, so
    // parts of them show in the window together with a good tile.
    const TileKey html{middle.z, middle.x + 1, middle.y};
    const TileKey oversize{middle.z, middle.x - 1, middle.y};
    const TileKey missing{middle.z, middle.x, middle.y + 1};
    server.put(html, QByteArrayLiteral("<html><body>Not a tile</body></html>"));
    // A proper picture comes first and the padding after it, so only the length can rule this tile
    // out, not its contents.
    server.put(oversize, drawnTile(oversize) + QByteArray(TileMapView::kMaxTileBytes + 1, '\0'));
    // Done after drawAround(), which would otherwise draw the file again. The path follows the
    // server's folder layout of zoom, column and row.
    QFile::remove(QStringLiteral("%1/%2/%3/%4.png").arg(server.folder()).arg(missing.z).arg(missing.x).arg(missing.y));
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    appSettings().setMapTileBase(base);
    showHome(QSize(420, 800));
    auto* page = new LifeMapMobileScreen();
    (void)nav->push(page);
    TileMapView* view = page->mapView();
    // A view that has not yet asked for anything might count as settled, so it must also be
    // visible and have tiles to show.
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->settled() && !view->visibleTiles().isEmpty(), 30000);
    for (const TileKey& bad : {html, oversize, missing}) EXPECT_TRUE(view->tileFailed(bad)) << bad.x << "," << bad.y;
    EXPECT_TRUE(view->hasTile(middle));
    const QImage shown = view->grab().toImage();
    // The middle of the part of the tile that shows.
    auto pixelOf = [&](const TileKey& key) {
        const double n = 1 << key.z;
        auto corner = [&](int dx, int dy) {
            // This turns tile numbers back into degrees by the Web Mercator rule. At zoom 11 there
            // are 2048 columns, so column 1746 runs from about 126.91 to 127.09 degrees east, and
            // Seoul's 126.978 lies between.
            const double lng = (key.x + dx) / n * 360.0 - 180.0;
            const double lat = std::atan(std::sinh(M_PI * (1 - 2 * (key.y + dy) / n))) * 180.0 / M_PI;
            return view->toScreen(lat, lng);
        };
        // A tile may reach past the window, where the picture has no pixels, so the sample is
        // taken from the part inside.
        const QRectF tile = QRectF(corner(0, 0), corner(1, 1)).intersected(QRectF(view->rect()));
        // The grabbed picture is in device pixels and the tile in logical ones. On a screen with
        // ratio 2, the point (100, 50) is read at (200, 100).
        return shown.pixelColor((tile.center() * shown.devicePixelRatio()).toPoint());
    };
    EXPECT_EQ(pixelOf(middle), tileColour(middle));
    for (const TileKey& bad : {html, oversize, missing}) {
        EXPECT_EQ(pixelOf(bad), QColor(0xE5, 0xE5, 0xE5)) << bad.x << "," << bad.y;
    }
    shootMap(QStringLiteral("failed_tiles"));
}

TEST(PlaceMapPosition, ScreenAndPositionRoundTrip) {
    TileMapView view;
    view.resize(400, 300);
    // The last two cases stand next to the date line. With tiles 256 pixels wide, zoom 8 has about
    // 182 pixels to a degree, so the point 199 pixels right of 179.99 lies near 181.08 and must
    // come back as about -178.92. toScreen() then has to find it beside the centre, not a world's
    // width away.
    struct Case {
        double lat, lng, zoom;
    } cases[] = {{37.5665, 126.978, 11}, {-33.9, 151.2, 5.5}, {0, 0, 2}, {64.1, -21.9, 17}, {10, 179.99, 8}, {-10, -179.99, 8}};
    for (const Case& c : cases) {
        view.setCenter(c.lat, c.lng);
        view.setZoom(c.zoom);
        for (const QPointF screen : {QPointF(200, 150), QPointF(13, 280), QPointF(399, 1)}) {
            const QPointF at = view.toPosition(screen);
            EXPECT_GE(at.x(), -180.0);
            EXPECT_LT(at.x(), 180.0);
            EXPECT_LT((view.toScreen(at.y(), at.x()) - screen).manhattanLength(), 1e-6) << c.lat << "," << c.lng << " z" << c.zoom;
        }
        const QPointF middle = view.toPosition(QPointF(200, 150));
        EXPECT_NEAR(middle.y(), c.lat, 1e-9);
    }
}

TEST(PlaceMapPlace, TheConfirmedPlaceIsNamedAfterTheNearestCity) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    // The last argument chooses the language of the name, whatever the interface is set to: the
    // locale here is English, and the calls with true still give Korean.
    const FastPlace haifa = LifeMapMobileScreen::placeFor(32.8, 35.0, false);
    EXPECT_EQ(haifa.name, QStringLiteral("Picked on map (near Haifa)"));
    EXPECT_EQ(haifa.tz, QStringLiteral("Asia/Jerusalem"));
    EXPECT_EQ(haifa.source, QStringLiteral("map"));
    EXPECT_DOUBLE_EQ(haifa.lat, 32.8);
    EXPECT_EQ(LifeMapMobileScreen::placeFor(-33.9, 151.2, true).name, QStringLiteral("지도에서 고른 곳 (시드니 부근)"));
    EXPECT_EQ(LifeMapMobileScreen::placeFor(35.18, 129.07, true).tz, QStringLiteral("Asia/Seoul"));
    // A saved map point reads back as the same place.
    EXPECT_EQ(FastPlace::fromJson(haifa.toJson()), haifa);
}
