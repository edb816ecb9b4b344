/*
 * Drives the map screen through a navigator and checks what it shows, selects, saves and hands
 * back; its round buttons and its dash cutter are tested without the fixture. A test writes its
 * asset files and sets the scripted position source before open() pushes a page, because the page
 * loads both once it is up. Camera, selected centre and tile switch also live in variables of the
 * process, so SetUp and TearDown clear them, while some tests open a second page to see them
 * carried over. Loading, saving and position requests end later than the call that starts them,
 * hence the waits before most checks.
 */
#include "records/pilgrimage/pil_fixture.h"

#include "platform/asset_bundle.h"
#include "platform/geolocation_plugin.h"
#include "platform/plugin_registry.h"
#include "services/records/journey_data.h"
#include "shell/ui_common/await_helpers.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "ui/records/journeys/path_player_screen.h"
#include "ui/icons/icon_painter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <cmath>

namespace zelvora::test {
namespace {

// A position source whose answers the test decides; without a reading a request stays open.
class LmScriptedGeo final : public GeolocationPlugin {
  public:
    // The switch, the permission and the reading are looked at when a request comes in, so a test
    // can change them between two tries on the same page.
    bool enabled = true;
    GeoPermission state = GeoPermission::granted;
    std::optional<GeoReading> reading;
    // Requests that came in while no reading was set, oldest first. The shared pointers keep the
    // promises alive after current() has returned, so a test can answer one late, even when the
    // page that asked is gone.
    std::vector<std::shared_ptr<QPromise<GeoReading>>> open;

    bool serviceEnabled() override { return enabled; }
    GeoPermission permission() override { return state; }
    // The answer is a lasting refusal, already finished when the future is returned. A test that
    // wants permission therefore has to set state to granted; it can't get there through a
    // request.
    QFuture<GeoPermission> requestPermission() override {
        QPromise<GeoPermission> p;
        p.start();
        p.addResult(GeoPermission::deniedForever);
        p.finish();
        return p.future();
    }
    std::optional<GeoPosition> lastKnown() override { return std::nullopt; }
    QFuture<GeoReading> current(int) override {
        auto p = std::make_shared<QPromise<GeoReading>>();
        p->start();
        // With a reading the future is finished before the caller sees it. Without one it is
        // started but unfinished, which holds the page in its locating state until the test
        // completes the promise or TearDown does.
        if (reading) {
            p->addResult(*reading);
            p->finish();
        } else {
            open.push_back(p);
        }
        return p->future();
    }
};

// The position most tests report. Centres from writeCentres share its longitude, so their distance
// from it depends on the latitude alone.
constexpr double kLmMeLat = 37.5;
constexpr double kLmMeLng = 127.0;

// The screen over the real pilgrimage store, with centres and journeys of the test's own under an
// asset root of its own, tiles from a port nothing answers (the grey ground) and a scripted fix.
class LifeMapScreenTest : public PilNavTest {
  protected:
    // The former asset root and tile settings are copied before they are replaced, since TearDown
    // puts these copies back. The services are told to forget after the root has moved, so that
    // the next load reads from the test's own folder.
    void SetUp() override {
        PilNavTest::SetUp();
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _appRoot = AssetBundle::rootFolder();
        ASSERT_TRUE(QDir().mkpath(_root.path() + QStringLiteral("/assets/data/journeys")));
        AssetBundle::setRootFolderForTests(_root.path());
        JourneyEdits::instance().forgetForTests();
        TavirCentersService::instance().forgetForTests();
        fastLocationService().resetForTests();
        // A place left under these keys would move the first camera, and a stored switch would
        // start the map on the satellite tiles, so that tests would depend on the order they run
        // in.
        for (const QString& key : {QString::fromLatin1(LifeMapLayers::kLayersKey), QString::fromLatin1(LifeMapMobileScreen::kSatKey),
                                   FastLocationService::kPrefKey})
            Preferences::instance().remove(key);
        // These outlive a page and stand for what one map of the process leaves to the next. A
        // camera left by an earlier test would make this test's first opening look like a second
        // one, which doesn't fit itself to the centres.
        lifeMapLastCenter.reset();
        lifeMapLastZoom.reset();
        lifeMapSelCentre.reset();
        lifeMapSat = false;
        _tiles = lifeMapTileSettings();
        // The two sets differ in path and credit, so a test can tell from the template or the
        // label alone which one the map uses. The satellite address has the row before the column,
        // the street address the column before the row.
        lifeMapTileSettings().street = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), QStringLiteral("street credit")};
        lifeMapTileSettings().satellite = {QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}"), QStringLiteral("sat credit")};
        // The registry gets this same pointer, and the tests go on scripting the object through
        // geo. TearDown still walks its open requests, so it has to live until then. The registry
        // is emptied first, which leaves this as the one plugin registered here.
        geo = new LmScriptedGeo();
        PluginRegistry::instance().clear();
        PluginRegistry::instance().registerPlugin(geo);
    }
    void TearDown() override {
        // A reading still awaited would keep the screen's location wait going past the test.
        if (geo) {
            for (const std::shared_ptr<QPromise<GeoReading>>& p : geo->open) {
                // A promise the test has already answered stays in the list. It must be passed
                // over, as a finished promise can't take another result.
                if (p->future().isFinished()) continue;
                p->addResult(GeoReading{GeoReading::Outcome::failed, {}});
                p->finish();
            }
        }
        while (nav && nav->depth() > 0) nav->pop();
        // The pages are popped and their leftover events run while the test's asset root and tile
        // addresses still hold. Restoring these earlier would let a page that is still closing
        // load from the real ones.
        drainEvents();
        lifeMapTileSettings() = _tiles;
        AssetBundle::setRootFolderForTests(_appRoot);
        TavirCentersService::instance().forgetForTests();
        fastLocationService().resetForTests();
        for (const QString& key : {QString::fromLatin1(LifeMapLayers::kLayersKey), QString::fromLatin1(LifeMapMobileScreen::kSatKey),
                                   FastLocationService::kPrefKey})
            Preferences::instance().remove(key);
        // Cleared once the pages are gone, because a page in normal mode writes its camera and
        // centre here while it is open.
        lifeMapLastCenter.reset();
        lifeMapLastZoom.reset();
        lifeMapSelCentre.reset();
        lifeMapSat = false;
        PilNavTest::TearDown();
    }
    // Opening for writing alone cuts the file to nothing first, so a second call replaces the
    // earlier text. The folder has to exist: SetUp makes data/journeys, and data with it. The text
    // reaches the disk when the file object goes out of scope. A failed open leaves this helper
    // only, with the failure recorded, and the calling test runs on.
    void writeAsset(const QString& path, const QByteArray& text) {
        QFile f(_root.path() + QStringLiteral("/assets/") + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Centres due north of the fix at the given distances in km.
    void writeCentres(const QList<double>& kms) {
        // One degree of latitude is taken as 111.195 km, the length on a sphere of 6,371 km
        // radius. A distance of 5 km becomes 0.04496605 degrees, so that C0 lies at 37.54496605.
        // Eight decimals keep the position to about a millimetre. The names follow the order of
        // the list, so C0 is the nearest centre only when the distances ascend, as they do in the
        // callers here.
        QByteArray text = "[";
        for (int i = 0; i < kms.size(); ++i) {
            if (i) text += ",";
            text += QStringLiteral(R"({"name":"C%1","type":"centre","lat":%2,"lng":%3})")
                        .arg(i)
                        .arg(kLmMeLat + kms[i] / 111.195, 0, 'f', 8)
                        .arg(kLmMeLng, 0, 'f', 8)
                        .toUtf8();
        }
        writeAsset(QStringLiteral("data/tavir_centers.json"), text + "]");
    }
    // Sets the answer for requests still to come. One that is already open isn't touched and has
    // to be finished through geo->open.
    void fixAt(double lat, double lng) { geo->reading = GeoReading{GeoReading::Outcome::fix, {lat, lng}}; }
    // Pushes a new page and waits until it is visible and its map is ready. The wait runs the
    // event loop, so a position that is answered at once may already have been handled on return.
    // The task of the push is kept in result, replacing that of the page before, for tests that
    // want the value the page closes with. On a timeout the failure is recorded and the page is
    // returned all the same.
    LifeMapMobileScreen* open(bool pickMode = false, bool returnOnly = false) {
        auto* page = new LifeMapMobileScreen(pickMode, returnOnly);
        result.emplace(nav->push(page));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && page->mapReady(); }, 15000));
        return page;
    }
    // Looks through the common base class, so push buttons and tool buttons are both found by
    // their object name. An unknown name gives null.
    QAbstractButton* button(LifeMapMobileScreen* page, const char* name) {
        return page->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    // The events are drained first so that pending layout and painting reach the picture. The
    // navigator is grabbed rather than a page, which takes in whatever lies over the page too. The
    // picture is only saved, not compared with another.
    void shoot(const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(nav->grab().save(dir + QStringLiteral("/life_map_") + name + QStringLiteral(".png")));
    }

    LmScriptedGeo* geo = nullptr;
    // Task of the page pushed last, empty before the first open(). The tests that await it move it
    // out, so each page's value can be awaited once.
    std::optional<QCoro::Task<QVariant>> result;
    // The folder is deleted with the fixture object, which comes after TearDown has pointed the
    // asset bundle back to its former root.
    QTemporaryDir _root;
    QString _appRoot;
    LifeMapTileSettings _tiles;
};

TEST_F(LifeMapScreenTest, TheFirstOpeningFitsTheFixAndTheCentresWithinTheRadius) {
    // With the nearest centre at 5 km, twice the distance is 10 and the floor of 30 applies: 5, 20
    // and 29 stay, 31 and 200 go. With the nearest at 40 the radius is 80, so 79 stays and 81
    // goes. In the last row all five lie within 30.
    struct Case {
        QList<double> kms;
        int kept; // centres within twice the nearest distance, at least 30 km
    } cases[] = {{{5, 20, 29, 31, 200}, 3}, {{40, 70, 79, 81, 500}, 3}, {{3, 4, 5, 6, 7}, 5}};
    for (const Case& c : cases) {
        // Every round has to be a first opening. The loaded centres, the camera and the selected
        // centre of the round before would otherwise be taken up by the new page.
        TavirCentersService::instance().forgetForTests();
        lifeMapLastCenter.reset();
        lifeMapLastZoom.reset();
        lifeMapSelCentre.reset();
        writeCentres(c.kms);
        fixAt(kLmMeLat, kLmMeLng);
        LifeMapMobileScreen* page = open();
        // The position and the centres arrive on their own time and the fit needs both, so the
        // camera has no final value before this holds.
        QTRY_VERIFY_WITH_TIMEOUT(page->autoFitted() && page->selCentre().has_value(), 15000);
        EXPECT_EQ(page->selCentre()->name, QStringLiteral("C0"));
        ASSERT_TRUE(lifeMapSelCentre);
        EXPECT_EQ(lifeMapSelCentre->name, QStringLiteral("C0"));
        ASSERT_TRUE(page->me());
        // The camera a bare view of the same size takes for the kept points.
        TileMapView expected;
        expected.resize(page->mapView()->size());
        expected.show();
        QTRY_VERIFY_WITH_TIMEOUT(expected.ready(), 15000);
        // The user's own position belongs to the fitted points. Taking the first c.kept distances
        // works because each row lists them in ascending order.
        QList<GeoPoint> kept{{kLmMeLat, kLmMeLng}};
        for (int i = 0; i < c.kept; ++i) kept << GeoPoint{kLmMeLat + c.kms[i] / 111.195, kLmMeLng};
        // The margins and limits have to equal those the screen passes for its first fit, and the
        // view must have the size of the page's map, as both decide the resulting camera. A change
        // to the fit in the screen has to be repeated here.
        ASSERT_TRUE(expected.fitBounds(kept, QMarginsF(60, 90, 60, 240), 3, 15));
        EXPECT_NEAR(page->mapView()->zoom(), expected.zoom(), 1e-6) << c.kms.first();
        EXPECT_NEAR(page->mapView()->centerLat(), expected.centerLat(), 1e-6) << c.kms.first();
        // The camera is remembered for the next map of the process.
        ASSERT_TRUE(lifeMapLastCenter);
        EXPECT_NEAR(lifeMapLastCenter->lat, page->mapView()->centerLat(), 1e-9);
        nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapScreenTest, TheFirstCameraIsSeoulThenTheFixAtZoom13WhenNoCentreLoads) {
    // The file can be read, but its single entry has no coordinates, so there is no centre for a
    // fit to work with.
    writeAsset(QStringLiteral("data/tavir_centers.json"), R"([{"name":"no position"}])");
    geo->reading.reset(); // the fix waits for the test
    LifeMapMobileScreen* page = open();
    EXPECT_NEAR(page->mapView()->centerLat(), LifeMapMobileScreen::kDefaultLat, 1e-6);
    EXPECT_NEAR(page->mapView()->centerLng(), LifeMapMobileScreen::kDefaultLng, 1e-6);
    // Zoom 11 goes with the default view and 13 with the bare position, so the zoom tells which of
    // the two steps set the camera last.
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 11);
    EXPECT_TRUE(page->locating());
    ASSERT_FALSE(geo->open.empty());
    // Answering the request the page is waiting on moves the camera from the default view to 35.1,
    // 129.0. Up to this point locating() has to stay true.
    geo->open.back()->addResult(GeoReading{GeoReading::Outcome::fix, {35.1, 129.0}});
    geo->open.back()->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!page->locating(), 15000);
    EXPECT_NEAR(page->mapView()->centerLat(), 35.1, 1e-6);
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 13);
    // No centre: the position shows without a fit.
    EXPECT_FALSE(page->autoFitted());
    EXPECT_FALSE(page->selCentre());
}

TEST_F(LifeMapScreenTest, ReopeningKeepsTheViewAndTheCentreAndNeverFitsAgain) {
    writeCentres({5, 10});
    fixAt(kLmMeLat, kLmMeLng);
    LifeMapMobileScreen* first = open();
    QTRY_VERIFY_WITH_TIMEOUT(first->autoFitted() && first->selCentre(), 15000);
    // A camera that no fit of these centres would give, so finding it again on the second page can
    // only come from the remembered view.
    first->mapView()->moveTo({10, 20}, 6.5);
    nav->pop();
    drainEvents();
    // The new position is 40 degrees of latitude away from the remembered camera, so a jump to it
    // could not pass the comparison at the end.
    fixAt(-30, -60);
    LifeMapMobileScreen* again = open();
    EXPECT_NEAR(again->mapView()->centerLat(), 10, 1e-6);
    EXPECT_NEAR(again->mapView()->centerLng(), 20, 1e-6);
    EXPECT_DOUBLE_EQ(again->mapView()->zoom(), 6.5);
    ASSERT_TRUE(again->selCentre());
    EXPECT_EQ(again->selCentre()->name, QStringLiteral("C0"));
    // The position must have been taken in before the last checks. A camera that hasn't moved
    // while the page is still locating would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(again->me() && !again->locating(), 15000);
    drainEvents();
    EXPECT_FALSE(again->autoFitted());
    EXPECT_NEAR(again->mapView()->centerLat(), 10, 1e-6) << "no jump to the fix";
}

TEST_F(LifeMapScreenTest, ASavedPlaceOpensTheMapOnItAndTheFixStillFits) {
    writeCentres({8});
    // Saving is a task of its own and has to end before the page is built, because the constructor
    // already takes its camera from the saved place.
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    const FastPlace saved = *fastLocationService().place();
    fixAt(kLmMeLat, kLmMeLng);
    // Built by hand instead of through open(), so that the camera and the card can be read before
    // the page is pushed. Once it is up, the scripted position may already have moved the camera
    // on.
    auto* page = new LifeMapMobileScreen(false, false);
    EXPECT_NEAR(page->mapView()->centerLat(), saved.lat, 1e-6);
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 12);
    EXPECT_EQ(page->cardTitle(), QStringLiteral("Sunrise/sunset place: ") + saved.name);
    result.emplace(nav->push(page));
    QTRY_VERIFY_WITH_TIMEOUT(page->autoFitted() && page->selCentre(), 15000);
    // The centre lies 8 km north, so the middle between it and the position is about 0.036 degrees
    // above the latter. The limit of 0.2 leaves room for the fit's unequal top and bottom margins.
    EXPECT_LT(std::abs(page->mapView()->centerLat() - kLmMeLat), 0.2) << "the fit shows the fix and the centre";
    // The centre's card takes the place of the sun card.
    EXPECT_EQ(page->cardTitle(), QString());
}

TEST_F(LifeMapScreenTest, BothPickModesHandBackThePlaceAndOnlyTheSheetsIsSaved) {
    struct Case {
        bool returnOnly;
        const char* label;
    } cases[] = {{false, "Use this place for sunrise/sunset"}, {true, "Use this place"}};
    // Both rows go through the same steps, with any saved place removed first. Otherwise the place
    // saved in the first round would still be there when the second checks that nothing was saved.
    for (const Case& c : cases) {
        fastLocationService().resetForTests();
        Preferences::instance().remove(FastLocationService::kPrefKey);
        writeCentres({5});
        fixAt(kLmMeLat, kLmMeLng);
        LifeMapMobileScreen* page = open(true, c.returnOnly);
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lifeMapTitle"))->text(), QStringLiteral("Pick a place on the map"));
        for (const char* normalOnly : {"lifeMapPath", "lifeMapLayers"}) EXPECT_FALSE(button(page, normalOnly)->isVisibleTo(page)) << normalOnly;
        EXPECT_TRUE(button(page, "lifeMapTiles")->isVisibleTo(page));
        // Pick mode still asks for the position. Only after it has been handled does a missing fit
        // say anything.
        QTRY_VERIFY_WITH_TIMEOUT(page->me() && !page->locating(), 15000);
        drainEvents();
        EXPECT_FALSE(page->autoFitted()) << "pick mode never fits";
        // The tap lies off the middle, so a page that took the camera's centre for the tapped
        // point would be found out.
        const QPoint tap(page->mapView()->width() / 2 + 30, page->mapView()->height() / 2 - 40);
        // Read before the click, while the camera is known to be the one the tap goes through. The
        // point has the longitude as x and the latitude as y, hence under.y() beside place.lat
        // below.
        const QPointF under = page->mapView()->toPosition(QPointF(tap));
        QTest::mouseClick(page->mapView(), Qt::LeftButton, {}, tap);
        ASSERT_TRUE(page->picked());
        ASSERT_EQ(page->mapView()->layer<TileMapPins>()->pins().size(), 1);
        EXPECT_EQ(page->cardTitle(), QStringLiteral("Picked place"));
        EXPECT_EQ(button(page, "lifeMapUse")->text(), QString::fromLatin1(c.label));
        shoot(c.returnOnly ? QStringLiteral("pick_return_en") : QStringLiteral("pick_sheet_en"));
        QTest::mouseClick(button(page, "lifeMapUse"), Qt::LeftButton);
        // In pick mode the button closes the page, and the pushed task completes with the place.
        // It is moved out of result here; the next round's open() puts a new task in.
        const QVariant got = awaitTask(std::move(*result), 15000);
        ASSERT_TRUE(got.canConvert<FastPlace>());
        const FastPlace place = got.value<FastPlace>();
        EXPECT_NEAR(place.lat, under.y(), 1e-9);
        EXPECT_EQ(place.name, QStringLiteral("Picked on map (near Seoul)"));
        EXPECT_EQ(place.source, QStringLiteral("map"));
        // The caller gets the place in both modes. With returnOnly false it is also in the service
        // and in the preferences, with true it is in neither.
        EXPECT_EQ(fastLocationService().place().has_value(), !c.returnOnly);
        EXPECT_EQ(Preferences::instance().contains(FastLocationService::kPrefKey), !c.returnOnly);
        EXPECT_FALSE(lifeMapLastCenter) << "pick mode keeps no camera";
    }
}

TEST_F(LifeMapScreenTest, NormalModeSavesThePickedPlaceAndStaysOpen) {
    writeCentres({5});
    fixAt(kLmMeLat, kLmMeLng);
    LifeMapMobileScreen* page = open();
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lifeMapTitle"))->text(), QStringLiteral("Map"));
    // Picks by coordinates, which avoids hitting a marker that happens to lie under a click. The
    // selected centre has to go from the page and from the variable the next map reads, or
    // reopening would bring it back.
    page->pickAt(37.55, 126.99);
    EXPECT_FALSE(page->selCentre());
    EXPECT_FALSE(lifeMapSelCentre) << "a tap clears the centre";
    QTest::mouseClick(button(page, "lifeMapUse"), Qt::LeftButton);
    // The saving goes on after the click has returned, so the test waits for the stored place and
    // then for the page to drop its pick. The pin, the card and the message are read only after
    // both.
    QTRY_VERIFY_WITH_TIMEOUT(fastLocationService().place().has_value(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->picked(), 15000);
    EXPECT_EQ(nav->top(), page) << "the page stays";
    EXPECT_EQ(fastLocationService().place()->source, QStringLiteral("map"));
    EXPECT_EQ(page->mapView()->layer<TileMapPins>()->pins().size(), 0);
    EXPECT_EQ(page->cardTitle(), QStringLiteral("Sunrise/sunset place: Picked on map (near Seoul)"));
    auto* bar = nav->window()->findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("Sunrise/sunset place updated."));
}

// Qt's word that a widget was painted from inside its own paint, or that a paint had no device
// left to draw on: that frame shows the widget's old look, or none.
QStringList lmPaintFaults;
// The handler that was installed before. Messages are passed on to it, so the test's log stays
// complete, and it is put back when the test ends.
QtMessageHandler lmPassedOn = nullptr;
void lmCatchPaintFaults(QtMsgType type, const QMessageLogContext& where, const QString& said) {
    // Faults are known by their wording alone, so these pieces must match the text Qt prints.
    // Other messages are passed on without being counted.
    if (said.contains(QLatin1String("Recursive repaint")) || said.contains(QLatin1String("Paint device returned engine == 0")))
        lmPaintFaults << said;
    if (lmPassedOn) lmPassedOn(type, where, said);
}

// A button of the same look as `kept` that has drawn nothing yet: a plain one in the same place of
// the page's style sheets, or a round button of the same ground.
template <typename B> std::unique_ptr<B> lmPlainTwin(B* kept) {
    std::unique_ptr<B> twin;
    // The type decides at compile time which constructor is called: a round button needs its
    // ground first, a plain button takes only the parent.
    if constexpr (std::is_same_v<B, LifeMapRoundButton>) twin = std::make_unique<B>(kept->ground(), kept->parentWidget());
    else twin = std::make_unique<B>(kept->parentWidget());
    // The name and the shared parent make the page's style rules apply to the twin as they do to
    // the original. The rest copies what affects the drawing, so any difference left comes from
    // how the original paints. The twin is not shown, only grabbed, and deleting it takes it out
    // of the parent again.
    twin->setObjectName(kept->objectName());
    twin->setFixedSize(kept->size());
    twin->setIconSize(kept->iconSize());
    twin->setIcon(kept->icon());
    twin->setText(kept->text());
    twin->setFont(kept->font());
    twin->setPalette(kept->palette());
    twin->setEnabled(kept->isEnabled());
    if constexpr (std::is_same_v<B, QPushButton>) twin->setFlat(kept->isFlat());
    return twin;
}

// The largest step of a colour channel between `shown` and `direct` where `direct` is opaque: a
// picture laid over its ground may round an edge's blend one step away from drawing it in place.
int lmWorstStep(const QImage& shown, const QImage& direct) {
    // Two channels differ by 255 at most, so 256 fails whatever limit the caller sets and can't be
    // taken for a colour difference.
    if (shown.size() != direct.size()) return 256;
    int worst = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb d = direct.pixel(x, y);
            // Where the direct picture is partly transparent, such as at a rounded corner, the
            // colour depends on what lies beneath, so the pixel is passed over. For an opaque
            // pixel of 200, 10, 10 against 201, 10, 7 the step is 3.
            if (qAlpha(d) != 255) continue;
            const QRgb s = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(s) - qRed(d)), std::abs(qGreen(s) - qGreen(d)), std::abs(qBlue(s) - qBlue(d))});
        }
    return worst;
}

TEST_F(LifeMapScreenTest, TheButtonsOverTheMapPaintTheirCurrentLookWithoutAPaintInTheirPaint) {
    lmPaintFaults.clear();
    // Installed before the page opens, so that a fault in the very first paint is counted by the
    // first check.
    lmPassedOn = qInstallMessageHandler(lmCatchPaintFaults);
    // Its destructor runs when an assertion leaves the test early as well, so the catching handler
    // doesn't stay in place for later tests.
    struct Restore {
        ~Restore() { qInstallMessageHandler(lmPassedOn); }
    } restore;
    writeCentres({5});
    fixAt(kLmMeLat, kLmMeLng);
    LifeMapMobileScreen* page = open();
    // A picked place brings up the card with its button.
    page->pickAt(37.55, 126.99);
    drainEvents();
    // Narrowed to the round type because lmPlainTwin chooses the constructor by the pointer's
    // static type. A plain tool button under this name would give null and stop the test below.
    auto* tiles = dynamic_cast<LifeMapRoundButton*>(page->findChild<QToolButton*>(QStringLiteral("lifeMapTiles")));
    auto* use = page->findChild<QPushButton*>(QStringLiteral("lifeMapUse"));
    ASSERT_TRUE(tiles && use);
    ASSERT_TRUE(tiles->isVisible() && use->isVisible());
    // Each step paints the buttons in the window at once, then grabs each beside a plain twin.
    const auto check = [&](const char* step) {
        // repaint() paints within the call, so a fault is in the list by the next line. A
        // scheduled update would report it under some later step.
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(tiles), static_cast<QAbstractButton*>(use)}) b->repaint();
        EXPECT_EQ(lmPaintFaults, QStringList()) << step;
        // Emptied between the two ways of painting, so that a fault is reported once and for the
        // way that caused it.
        lmPaintFaults.clear();
        EXPECT_LE(lmWorstStep(tiles->grab().toImage(), lmPlainTwin(tiles)->grab().toImage()), 1) << step;
        EXPECT_LE(lmWorstStep(use->grab().toImage(), lmPlainTwin(use)->grab().toImage()), 1) << step;
        EXPECT_EQ(lmPaintFaults, QStringList()) << step << " (grabbed)";
        lmPaintFaults.clear();
    };
    drainEvents();
    check("shown");
    // From here each step changes one thing a kept picture depends on: the icon, the text, the
    // enabled state and the size. A button that went on showing its former picture would differ
    // from the twin, which has drawn nothing before.
    tiles->setIcon(IconPainter::icon(IconFamily::line, lifeMapDrawable(QStringLiteral("route")), Qt::darkRed, 22));
    check("icon");
    use->setText(QStringLiteral("Somewhere else entirely"));
    check("text");
    tiles->setEnabled(false);
    check("disabled");
    tiles->setEnabled(true);
    // Both sizes change, the round button to a fixed 52 and the other by 40 less in width and 6
    // more in height, so a picture made for the former size no longer fits either.
    tiles->setFixedSize(52, 52);
    use->setFixedSize(use->width() - 40, use->height() + 6);
    QTRY_VERIFY_WITH_TIMEOUT(tiles->size() == QSize(52, 52), 15000);
    drainEvents();
    check("size");
}

// Every centre shows its own type's marker, whatever types the centres drawn before it have: as
// it shows drawn alone.
TEST_F(LifeMapScreenTest, EachCentreShowsTheMarkerOfItsOwnTypeAmongOthers) {
    LifeMapMobileScreen* page = open();
    TileMapView* map = page->mapView();
    // Far from every place of the store, so the centres are all the map shows there.
    const GeoPoint at{-40, -120};
    map->moveTo(at, 12);
    drainEvents();
    // Two types of one length, one the map does not know, and types that come again.
    const QStringList types{QStringLiteral("world_centre"), QStringLiteral("house_of_worship"), QStringLiteral("mystery_type"),
                            QStringLiteral("national_centre"), QStringLiteral("national_office_contact"), QStringLiteral("local"),
                            QStringLiteral("house_of_worship"), QStringLiteral("world_centre")};
    QList<TavirCenter> all;
    for (int i = 0; i < types.size(); ++i) {
        TavirCenter c;
        c.name = QStringLiteral("C%1").arg(i);
        c.type = types[i];
        c.lat = at.lat;
        // The eight centres run from 0.0525 degrees west of the camera to 0.0525 east. At zoom 12,
        // with tiles of 256 pixels, 0.015 degrees come to about 44 pixels, more than the 30 of a
        // patch, so that neighbours don't reach into each other's picture.
        c.lng = at.lng + (i - 3.5) * 0.015;
        all << c;
    }
    // Puts the list straight into the page's data, paints the map at once and cuts out 30 by 30
    // pixels round the given centre. Screen positions are in logical pixels and the image is in
    // device pixels, so everything is scaled: at a ratio of 2 the patch is 60 by 60.
    const auto patchOf = [&](const QList<TavirCenter>& shown, const TavirCenter& c) {
        page->data().centres = shown;
        const QImage shot = map->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const QPoint middle = (map->toScreen(c.lat, c.lng) * dpr).toPoint();
        return shot.copy(QRect(middle - QPoint(15, 15) * dpr, QSize(30, 30) * dpr));
    };
    QList<QImage> together;
    for (const TavirCenter& c : all) together << patchOf(all, c);
    // The camera and the position are the same in both shots, so even the smoothing has to agree
    // and the pictures are compared exactly.
    for (int i = 0; i < all.size(); ++i) EXPECT_EQ(together[i], patchOf({all[i]}, all[i])) << types[i].toStdString();
    // Without this, markers that all looked alike would pass the loop above.
    EXPECT_NE(together[0], together[1]) << "the types must look apart for this test to tell";
    EXPECT_NE(together[0], together[2]);
    EXPECT_EQ(together[2], together[5]) << "an unknown type looks as a local centre";
}

// The buttons over the map are round: their ground, white or the path's accent, inside a thin
// edge, the icon in the middle, and the map itself beyond the circle.
TEST(LifeMapRoundButtons, TheirGroundInsideAThinEdgeAndNothingBeyond) {
    struct Case {
        QColor ground;
        QColor sign;
        qreal dpr;
    } cases[] = {{Qt::white, QColor(0x1D, 0x60, 0x73), 1}, {QColor(0x1D, 0x60, 0x73), Qt::white, 1}, {Qt::white, Qt::darkRed, 2}};
    for (const Case& c : cases) {
        LifeMapRoundButton b(c.ground);
        b.setFixedSize(40, 40);
        b.setIconSize(QSize(22, 22));
        // The icon is one solid colour, 22 logical pixels wide in a button of 40. It covers 9 to
        // 31, so a reading at 20 falls on it and one at 5 on the ground beside it. The pixmap has
        // its full device size, so it isn't scaled at a ratio of 2.
        QPixmap sign(QSize(22, 22) * c.dpr);
        sign.setDevicePixelRatio(c.dpr);
        sign.fill(c.sign);
        b.setIcon(QIcon(sign));
        QImage shot(QSize(40, 40) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(c.dpr);
        shot.fill(Qt::transparent);
        // Leaving out the window background keeps every pixel the button doesn't draw itself
        // transparent. The corner checks on alpha depend on that.
        b.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Takes logical coordinates and scales them: 38, 38 reads the device pixel 76, 76 at a
        // ratio of 2. That point and 1, 1 lie over 25 pixels from the middle, outside a circle of
        // radius 20.
        const auto at = [&](double x, double y) { return shot.pixelColor((QPointF(x, y) * c.dpr).toPoint()); };
        EXPECT_EQ(at(20, 20), c.sign) << "the icon in the middle";
        EXPECT_EQ(at(5, 20), c.ground) << "the ground round it";
        EXPECT_EQ(at(20, 35), c.ground);
        EXPECT_EQ(at(1, 1).alpha(), 0) << "round: the corners are left to the map";
        EXPECT_EQ(at(38, 38).alpha(), 0);
        // The edge's top row of device pixels, where the circle runs all but flat.
        const QColor edge = shot.pixelColor(QPoint(int(20 * c.dpr), 0));
        const QColor want = LifeMapRoundButton::kEdge;
        // Smoothing may mix a little of the ground into the edge, so each channel may be off by 4
        // out of 255.
        EXPECT_LE(std::max({std::abs(edge.red() - want.red()), std::abs(edge.green() - want.green()), std::abs(edge.blue() - want.blue())}), 4)
            << "the edge at " << c.dpr << ": " << edge.name().toStdString();
    }
}

TEST_F(LifeMapScreenTest, PolarDaysAndNightsAndTheTimesOfOtherDays) {
    // The same latitude has sun all day in June and none in December, and the last row shows this
    // turned round in the south. The time zone is the same in all rows, which does no harm, as
    // these lines contain no clock time.
    struct Case {
        const char* lang;
        double lat;
        QDate day;
        const char* line;
    } cases[] = {{"en", 78.2, QDate(2026, 6, 21), "The sun does not set today"},
                 {"en", 78.2, QDate(2026, 12, 21), "The sun does not rise today"},
                 {"ko", 78.2, QDate(2026, 6, 21), "오늘은 해가 지지 않습니다(백야)"},
                 {"ko", 78.2, QDate(2026, 12, 21), "오늘은 해가 뜨지 않습니다(극야)"},
                 {"en", -78.2, QDate(2026, 12, 21), "The sun does not set today"}};
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(LifeMapMobileScreen::sunLine(c.lat, 15.6, QStringLiteral("Arctic/Longyearbyen"), c.day), QString::fromUtf8(c.line));
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString seoul = LifeMapMobileScreen::sunLine(37.5665, 126.978, QStringLiteral("Asia/Seoul"), QDate(2026, 6, 21));
    // Only the hour is compared, which leaves the minutes to the calculation.
    EXPECT_TRUE(seoul.startsWith(QStringLiteral("Today sunrise 05:"))) << seoul.toStdString();
    EXPECT_TRUE(seoul.contains(QStringLiteral(" · sunset 19:"))) << seoul.toStdString();
    // Reykjavik's midsummer sunset comes after midnight and says so.
    const QString reykjavik = LifeMapMobileScreen::sunLine(64.1466, -21.9426, QStringLiteral("Atlantic/Reykjavik"), QDate(2024, 6, 21));
    EXPECT_TRUE(reykjavik.contains(QStringLiteral(" · sunset 00:0")) && reykjavik.endsWith(QStringLiteral(" (June 22)")))
        << reykjavik.toStdString();
    // On the map: a pick in the Arctic shows today's polar text or times.
    writeCentres({5});
    LifeMapMobileScreen* page = open();
    page->pickAt(78.2, 15.6);
    // Called without a day, sunLine takes the current one, so the text depends on when the test
    // runs. The card is therefore compared with a second call rather than with fixed words.
    EXPECT_EQ(page->cardLine(), LifeMapMobileScreen::sunLine(78.2, 15.6, FastLocationService::nearestCity(78.2, 15.6).tz));
    shoot(QStringLiteral("polar_en"));
}

TEST_F(LifeMapScreenTest, LocationFailuresLeaveTheirNoticeUntilTheNextTry) {
    // Each row stops the search one stage later: at the service switch, at the permission, and at
    // the reading itself. In the second row asking again wouldn't help either, since the scripted
    // request answers with the same refusal.
    struct Case {
        bool enabled;
        GeoPermission state;
        std::optional<GeoReading> reading;
        const char* notice;
    } cases[] = {{false, GeoPermission::granted, std::nullopt, "Location services are off. Turn them on in Settings."},
                 {true, GeoPermission::deniedForever, std::nullopt, "No location permission. You can still tap the map to choose a place."},
                 {true, GeoPermission::granted, GeoReading{GeoReading::Outcome::failed, {}}, "Could not get your location yet."}};
    for (const Case& c : cases) {
        geo->enabled = c.enabled;
        geo->state = c.state;
        geo->reading = c.reading;
        writeCentres({5});
        LifeMapMobileScreen* page = open();
        QTRY_COMPARE_WITH_TIMEOUT(page->noticeText(), QString::fromLatin1(c.notice), 15000);
        EXPECT_FALSE(page->me());
        EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("lifeMapNotice"))->isVisibleTo(page));
        if (!c.enabled) shoot(QStringLiteral("location_off_en"));
        // The map stays usable.
        page->pickAt(37.4, 127.1);
        EXPECT_TRUE(page->picked());
        // A pick must not wipe the notice, because it says nothing about whether the position can
        // be had.
        EXPECT_EQ(page->noticeText(), QString::fromLatin1(c.notice));
        // The next try clears it; a fix then ends it.
        fixAt(kLmMeLat, kLmMeLng);
        // All three settings are made good together, so the next try succeeds whichever row is
        // running.
        geo->enabled = true;
        geo->state = GeoPermission::granted;
        QTest::mouseClick(button(page, "lifeMapMe"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->me() && !page->locating(), 15000);
        EXPECT_EQ(page->noticeText(), QString());
        EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("lifeMapNotice"))->isVisibleTo(page));
        nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapScreenTest, AFixArrivingAfterTheMapClosedChangesNothing) {
    writeCentres({5});
    geo->reading.reset();
    LifeMapMobileScreen* page = open();
    // Turns null when the page is deleted, which tells a page that is gone from one that is merely
    // closed.
    QPointer<LifeMapMobileScreen> gone(page);
    ASSERT_FALSE(geo->open.empty());
    nav->pop();
    // The position may only arrive once the page no longer exists. Answered earlier, it would
    // reach a live page and the test would check something else.
    QTRY_VERIFY_WITH_TIMEOUT(!gone, 15000);
    // Read after the page has gone, since opening or closing the map may itself leave a camera
    // here. Only a change made by the late answer counts.
    const std::optional<GeoPoint> before = lifeMapLastCenter;
    geo->open.back()->addResult(GeoReading{GeoReading::Outcome::fix, {kLmMeLat, kLmMeLng}});
    geo->open.back()->finish();
    drainEvents();
    EXPECT_EQ(lifeMapLastCenter, before);
    EXPECT_FALSE(lifeMapSelCentre) << "no fit ran for the closed map";
    EXPECT_FALSE(Preferences::instance().contains(FastLocationService::kPrefKey));
}

TEST_F(LifeMapScreenTest, WithNoTileServerTheMapSaysItIsOfflineAndKeepsItsMarkersAndCard) {
    writeCentres({5});
    fastLocationService().resetForTests();
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    store().builtIn = {HolyPlace(nlohmann::ordered_json::parse(
        R"({"id":"h1","name_en":"Shrine","city":"Haifa","lat":37.52,"lng":127.05})"))};
    // With location off no fit takes place. A fit would move the camera and put a centre's card
    // where the sun card is expected.
    geo->enabled = false;
    LifeMapMobileScreen* page = open();
    QTRY_VERIFY_WITH_TIMEOUT(page->data()._countOf(QStringLiteral("holy")) == 1, 15000);
    TileMapView* view = page->mapView();
    view->moveTo({37.5, 127.0}, 10);
    // The map can't call itself offline until its tile requests have failed, so this wait is
    // longer than the others.
    QTRY_VERIFY_WITH_TIMEOUT(view->settled() && page->offline(), 30000);
    auto* said = page->findChild<QLabel*>(QStringLiteral("lifeMapOffline"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisible());
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("The map is offline"))) << said->text().toStdString();
    EXPECT_TRUE(page->cardTitle().startsWith(QStringLiteral("Sunrise/sunset place"))) << "the sun card stays";
    shoot(QStringLiteral("offline_en"));
    const QImage shown = view->grab().toImage();
    const qreal dpr = shown.devicePixelRatio();
    EXPECT_EQ(shown.pixelColor((QPointF(30, 300) * dpr).toPoint()), QColor(0xF3, 0xF1, 0xEA)) << "a plain ground";
    // The marker must stand out from the plain ground at its own position, which shows that
    // missing tiles don't hold back the layers above them.
    EXPECT_NE(shown.pixelColor((view->toScreen(37.52, 127.05) * dpr).toPoint()), QColor(0xF3, 0xF1, 0xEA)) << "the marker is drawn";
    // The offline line leaves no room the fit would put a marker under.
    EXPECT_GE(page->coveredEdges().top(), said->geometry().bottom());
}

TEST_F(LifeMapScreenTest, ShowFitsEveryHolyPlaceIntoWhatTheCardAndButtonsLeaveFree) {
    store().builtIn = shipped;
    // The count is pinned here because the loading wait and the final comparison both rely on
    // five.
    ASSERT_EQ(store().builtIn.size(), 5);
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    geo->enabled = false;
    // A narrow and a wide window, as the parts over the map take up different shares of each.
    for (const QSize size : {QSize(420, 800), QSize(1400, 900)}) {
        SCOPED_TRACE(size.width());
        nav->resize(size);
        LifeMapMobileScreen* page = open();
        QTRY_VERIFY_WITH_TIMEOUT(page->data()._countOf(QStringLiteral("holy")) == 5, 15000);
        QTest::mouseClick(button(page, "lifeMapLayers"), Qt::LeftButton);
        QWidget* panel = nullptr;
        // The panel comes into being after the click, so the pointer is looked up anew on each try
        // until it is found.
        QTRY_VERIFY_WITH_TIMEOUT((panel = page->findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel"))) != nullptr, 15000);
        // The button's name doesn't say which layer it belongs to, so the search starts from the
        // row of the holy places.
        auto* show = panel->findChild<QWidget*>(QStringLiteral("lifeMapLayer_holy"))->findChild<QAbstractButton*>(QStringLiteral("lifeMapLayerShow"));
        ASSERT_NE(show, nullptr);
        show->click();
        drainEvents();
        ASSERT_FALSE(page->cardTitle().isEmpty()) << "the sun card is over the map";
        TileMapView* view = page->mapView();
        // Read after the click and the drained events, when the camera and the card have settled.
        // Taking the covered margins off the map leaves the part where a marker can be seen, and a
        // place that is on the map but under the card doesn't count.
        const QRectF free = QRectF(view->rect()).marginsRemoved(page->coveredEdges());
        int inView = 0;
        for (const HolyPlace& p : store().builtIn)
            if (free.contains(view->toScreen(*p.lat, *p.lng))) ++inView;
        EXPECT_EQ(inView, 5);
        shoot(QStringLiteral("holy_show_%1").arg(size.width()));
        nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapScreenTest, TheTilesSwitchAndItsCreditAreKeptAcrossARestart) {
    writeCentres({5});
    // Stored as text although the switch is a yes or no value. The page must ignore it and not
    // take the word for a yes.
    Preferences::instance().setString(QString::fromLatin1(LifeMapMobileScreen::kSatKey), QStringLiteral("yes"));
    LifeMapMobileScreen* page = open();
    EXPECT_FALSE(page->sat()) << "a switch of another type keeps the street tiles";
    // Tiles that fail leave the map's plain offline ground.
    QTRY_VERIFY_WITH_TIMEOUT(page->mapView()->settled(), 30000);
    ASSERT_FALSE(page->mapView()->visibleTiles().isEmpty());
    EXPECT_TRUE(page->mapView()->tileFailed(page->mapView()->visibleTiles().first()));
    QTRY_VERIFY_WITH_TIMEOUT(page->offline(), 10000);
    const QImage shown = page->mapView()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(QPoint(30, 300) * shown.devicePixelRatio()), QColor(0xF3, 0xF1, 0xEA));
    EXPECT_EQ(page->mapView()->tileTemplate(), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    EXPECT_EQ(page->attributionText(), QStringLiteral("street credit"));
    // Kept from before the click, to be compared with the button's look after the switch.
    const QImage streetLook = button(page, "lifeMapTiles")->grab().toImage();
    QTest::mouseClick(button(page, "lifeMapTiles"), Qt::LeftButton);
    EXPECT_TRUE(page->sat());
    // The switch shows the other kind's sign, not a picture kept from before.
    EXPECT_NE(button(page, "lifeMapTiles")->grab().toImage(), streetLook);
    EXPECT_TRUE(lifeMapSat);
    EXPECT_EQ(page->mapView()->tileTemplate(), QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}"));
    EXPECT_EQ(page->attributionText(), QStringLiteral("sat credit"));
    // The click has replaced the text stored at the start with a proper value, and the loop below
    // relies on it for the restart.
    EXPECT_EQ(Preferences::instance().getBool(QString::fromLatin1(LifeMapMobileScreen::kSatKey)), true);
    shoot(QStringLiteral("satellite_en"));
    nav->pop();
    drainEvents();
    // The next map of the process, and the first after a restart, start on the satellite tiles.
    for (const bool restart : {false, true}) {
        // Clearing the variable leaves the stored preference as the only way to learn about the
        // satellite tiles. In the round before, the variable was still set, as it is within one
        // process.
        if (restart) lifeMapSat = false;
        LifeMapMobileScreen* next = open();
        EXPECT_TRUE(next->sat()) << restart;
        EXPECT_EQ(next->attributionText(), QStringLiteral("sat credit"));
        nav->pop();
        drainEvents();
    }
}

TEST_F(LifeMapScreenTest, MarkersSelectTheirPlaceOrCentreAndThePathWaitsForARoute) {
    writeCentres({5});
    store().builtIn = {HolyPlace(nlohmann::ordered_json::parse(
        R"({"id":"h1","name_en":"Shrine","city":"Haifa","description_en":"A garden on the mountain","lat":37.52,"lng":127.05})"))};
    writeAsset(QStringLiteral("data/journeys/dannor.json"),
               R"({"id":"dannor","stops":[{"id":"a","name_en":"A","lat":37.4,"lng":126.9},{"id":"b","name_en":"B","lat":37.45,"lng":127.1}]})");
    geo->enabled = false;
    LifeMapMobileScreen* page = open();
    // Holy places, journeys and centres are loaded from separate sources, so each count is waited
    // for. A click before that would fall on empty map and make a pick.
    QTRY_VERIFY_WITH_TIMEOUT(page->data()._countOf(QStringLiteral("holy")) == 1 && page->data()._countOf(QStringLiteral("dannor")) == 2 &&
                                 page->data()._countOf(QStringLiteral("centres")) == 1,
                             15000);
    TileMapView* view = page->mapView();
    // At this zoom, with tiles of 256 pixels, the shrine and the centre are about 36 pixels apart
    // sideways. A click aimed at one therefore doesn't land on the middle of the other.
    view->moveTo({37.5, 127.0}, 10);
    drainEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, view->toScreen(37.52, 127.05).toPoint());
    ASSERT_TRUE(page->selPoi());
    EXPECT_EQ(page->cardTitle(), QStringLiteral("Shrine"));
    EXPECT_EQ(page->cardLine(), QStringLiteral("Holy places · Haifa"));
    // A click that hits a marker selects it and must not count as a tap on the ground as well.
    EXPECT_FALSE(page->picked());
    shoot(QStringLiteral("place_card_en"));
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("lifeMapPoiClose")), Qt::LeftButton);
    EXPECT_FALSE(page->selPoi());
    // A centre's marker selects it for this and the next map.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->toScreen(kLmMeLat + 5 / 111.195, kLmMeLng).toPoint());
    ASSERT_TRUE(page->selCentre());
    ASSERT_TRUE(lifeMapSelCentre);
    EXPECT_EQ(lifeMapSelCentre->name, QStringLiteral("C0"));
    // The layers button opens the panel over the map; Esc closes it.
    QTest::mouseClick(button(page, "lifeMapLayers"), Qt::LeftButton);
    QWidget* panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = page->findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel"))) != nullptr && panel->isVisible(), 15000);
    QTest::qWait(0);
    // In whole pixels this asks for x to be no more than the panel's width less the sheet's. With
    // a panel of 420 and a sheet of 300 the wait ends once x has come down to 120, when the sheet
    // lies fully inside.
    QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QWidget*>(QStringLiteral("lifeMapLayerSheet"))->x() + 1 <
                                 panel->width() - panel->findChild<QWidget*>(QStringLiteral("lifeMapLayerSheet"))->width() + 2,
                             15000);
    shoot(QStringLiteral("layer_panel_en"));
    QPointer<QWidget> closing(panel);
    QTest::keyClick(panel, Qt::Key_Escape);
    // Closing may hide the panel first or delete it at once. Either counts, and the guarded
    // pointer keeps the check from touching a deleted panel.
    QTRY_VERIFY_WITH_TIMEOUT(!closing || !closing->isVisible(), 15000);
    // The path button shows once a route layer with two stops is on, and plays it.
    EXPECT_FALSE(button(page, "lifeMapPath")->isVisibleTo(page));
    // The route has two stops, enough for a path. It was loaded all along, so what brings up the
    // button is turning its layer on.
    page->data()._toggleLayer(QStringLiteral("dannor"));
    EXPECT_TRUE(button(page, "lifeMapPath")->isVisibleTo(page));
    shoot(QStringLiteral("all_layers_en"));
    // The pointer over a stop or a centre hovers it and shows the click cursor; elsewhere neither.
    struct Hover {
        GeoPoint at;
        bool stop, centre;
    } hovers[] = {{{37.45, 127.1}, true, false}, {{kLmMeLat + 5 / 111.195, kLmMeLng}, false, true}, {{37.52, 127.05}, false, false}, {{36.0, 125.0}, false, false}};
    for (const Hover& h : hovers) {
        QTest::mouseMove(view, view->toScreen(h.at.lat, h.at.lng).toPoint());
        EXPECT_EQ(page->hoverPoi().has_value(), h.stop) << h.at.lat;
        // Guarded so that a missing hover is reported by the check above and the empty value isn't
        // read.
        if (h.stop && page->hoverPoi()) { EXPECT_EQ(page->hoverPoi()->title, QStringLiteral("B")); }
        EXPECT_EQ(page->hoverCentre().has_value(), h.centre) << h.at.lat;
        // The holy place at 37.52 is a marker that can be clicked but has no hover of its own, so
        // it needs the pointing hand although both its flags are false.
        const bool marker = h.stop || h.centre || h.at.lat == 37.52;
        EXPECT_EQ(view->cursor().shape(), marker ? Qt::PointingHandCursor : Qt::OpenHandCursor) << h.at.lat;
    }

    QTest::mouseClick(button(page, "lifeMapPath"), Qt::LeftButton);
    PathPlayerScreen* player = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((player = qobject_cast<PathPlayerScreen*>(nav->top())) != nullptr, 15000);
    ASSERT_EQ(player->stops().size(), 2);
    EXPECT_EQ(player->stops()[1].title, QStringLiteral("B"));
    // Stops are numbered from 1, so the one at index 1 carries 2.
    EXPECT_EQ(player->stops()[1].num, 2);
}

TEST_F(LifeMapScreenTest, EscAndTheBackArrowLeaveWithNothing) {
    writeCentres({5});
    for (const bool byKey : {true, false}) {
        LifeMapMobileScreen* page = open(true, false);
        // Something has to be picked first, as the point is that leaving drops it and doesn't hand
        // it back.
        page->pickAt(37.55, 126.99);
        if (byKey) QTest::keyClick(page, Qt::Key_Escape);
        else QTest::mouseClick(button(page, "lifeMapBack"), Qt::LeftButton);
        const QVariant got = awaitTask(std::move(*result), 15000);
        // An invalid value is how the caller learns that nothing was chosen. The task has
        // completed, so the page is off the navigator as well.
        EXPECT_FALSE(got.isValid()) << byKey;
        EXPECT_EQ(nav->depth(), 0);
        EXPECT_FALSE(fastLocationService().place());
    }
}

// The boxes over the map are made when they first show: that first showing must put each one,
// painted in its own white, over the map and the buttons, as a box made with the page does.
TEST_F(LifeMapScreenTest, EachBoxOverTheMapShowsOnTopTheFirstTimeItIsAskedFor) {
    writeCentres({5});
    writeAsset(QStringLiteral("data/journeys/dannor.json"),
               R"({"id":"dannor","stops":[{"id":"a","name_en":"A","lat":37.4,"lng":126.9},{"id":"b","name_en":"B","lat":37.45,"lng":127.1}]})");
    geo->enabled = false;
    nav->resize(1400, 900);
    LifeMapMobileScreen* page = open();
    QTRY_VERIFY_WITH_TIMEOUT(page->data()._countOf(QStringLiteral("dannor")) == 2 && page->data()._countOf(QStringLiteral("centres")) == 1, 15000);
    // Toggled only when it is off, since toggling a layer that is on would take the route away and
    // leave no stop to hover or select.
    if (!page->data().isOn(QStringLiteral("dannor"))) page->data()._toggleLayer(QStringLiteral("dannor"));
    ASSERT_FALSE(page->pathKey().isEmpty());
    TileMapView* view = page->mapView();
    view->moveTo({37.5, 127.0}, 10);
    drainEvents();
    const GeoPoint centre{kLmMeLat + 5 / 111.195, kLmMeLng};
    const LifeMapPoi stopB = page->data().layers.value(QStringLiteral("dannor")).at(1);
    // The ground under an empty stretch of map, read before any box shows.
    const QColor ground = view->grab().toImage().pixelColor(5, view->height() / 2);

    // The rows share one page and run in order, with nothing closed in between. shown is a
    // function and not a pointer because a box doesn't exist until it is first asked for; reading
    // it earlier would keep a null.
    struct Case {
        const char* box;
        std::function<void()> ask;
        std::function<QWidget*()> shown;
    } cases[] = {
        {"lifeMapStopHoverBox", [&] { QTest::mouseMove(view, view->toScreen(stopB.pos.lat, stopB.pos.lng).toPoint()); },
         [&]() -> QWidget* { return page->stopHover(); }},
        {"lifeMapHoverBox", [&] { QTest::mouseMove(view, view->toScreen(centre.lat, centre.lng).toPoint()); },
         [&]() -> QWidget* { return page->centreHover(); }},
        {"lifeMapCentreBox", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, view->toScreen(centre.lat, centre.lng).toPoint()); },
         [&]() -> QWidget* { return page->centreCard(); }},
        {"lifeMapSide", [&] { page->focusOn(stopB); }, [&]() -> QWidget* { return page->stopPanel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        c.ask();
        drainEvents();
        ASSERT_NE(c.shown(), nullptr);
        auto* box = page->findChild<QWidget*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(c.shown()->isVisible());
        EXPECT_EQ(box->parentWidget(), view->parentWidget()) << "over the map, not in it";
        EXPECT_TRUE(QRect(QPoint(), view->size()).contains(box->geometry())) << "placed within the map";
        // A point inside the box's edge, clear of its rounded corners: the box's white, not the map
        // under it nor a button over it.
        const QPoint inside = box->mapTo(page, QPoint(box->width() / 2, box->height() - 4));
        // The whole page is grabbed, so anything lying over the box is in the picture. A grab of
        // the box alone would look right even with the box hidden under the map.
        const QImage shot = page->grab().toImage();
        const QColor seen = shot.pixelColor((QPointF(inside) * shot.devicePixelRatio()).toPoint());
        EXPECT_NE(seen, ground);
        EXPECT_EQ(seen, QColor(Qt::white)) << seen.name().toStdString();
    }
    shoot(QStringLiteral("boxes_first_shown_en"));
}

TEST_F(LifeMapScreenTest, TheKoreanTextsOfTheMap) {
    // SetUp has chosen English, so the language is changed before the first page is built.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    writeCentres({5});
    geo->enabled = false;
    struct Case {
        bool pickMode, returnOnly;
        const char* title;
        const char* use;
    } cases[] = {{false, false, "지도", "이곳을 일출·일몰 기준으로"},
                 {true, false, "지도에서 장소 고르기", "이곳을 일출·일몰 기준으로"},
                 {true, true, "지도에서 장소 고르기", "이곳으로 정하기"}};
    for (const Case& c : cases) {
        LifeMapMobileScreen* page = open(c.pickMode, c.returnOnly);
        // The expected words go through fromUtf8, since reading their bytes as Latin-1 would
        // garble the Korean. The title depends on pickMode alone, while the button's words change
        // with returnOnly.
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("lifeMapTitle"))->text(), QString::fromUtf8(c.title));
        QTRY_COMPARE_WITH_TIMEOUT(page->noticeText(), QString::fromUtf8("위치 서비스가 꺼져 있습니다. 설정에서 켜 주세요."), 15000);
        page->pickAt(37.55, 126.99);
        EXPECT_EQ(page->cardTitle(), QString::fromUtf8("고른 곳"));
        EXPECT_TRUE(page->cardLine().startsWith(QString::fromUtf8("오늘 일출 "))) << page->cardLine().toStdString();
        EXPECT_EQ(button(page, "lifeMapUse")->text(), QString::fromUtf8(c.use));
        shoot(QStringLiteral("ko_%1%2").arg(int(c.pickMode)).arg(int(c.returnOnly)));
        nav->pop();
        drainEvents();
    }
    // Here the language comes from the argument and not from the current locale.
    EXPECT_EQ(LifeMapMobileScreen::placeFor(37.55, 126.99, true).name, QString::fromUtf8("지도에서 고른 곳 (서울 부근)"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST(LifeMapDashes, WholePeriodsAlongTheLineAndOnlyInsideTheClip) {
    // A dash of 9 and a gap of 6 make a period of 15. A line of 155 holds ten periods with 5 left
    // over, which is spread so that each period is 15.5 and each dash 9.3. In the third row the
    // corner at 75 falls exactly between two periods, so no dash bends. In the fourth, dashes
    // start at 0 and 15, and the next would start at 30, where the clip ends.
    struct Case {
        QPolygonF line;
        QRectF clip;
        int dashes;      // whole periods of 15 along the line, or those that reach the clip
        double dashLen;  // each dash, stretched
    } cases[] = {
        {QPolygonF{{0, 0}, {150, 0}}, QRectF(-10, -10, 1000, 1000), 10, 9},
        {QPolygonF{{0, 0}, {155, 0}}, QRectF(-10, -10, 1000, 1000), 10, 9 * 155.0 / 150},
        {QPolygonF{{0, 0}, {75, 0}, {75, 75}}, QRectF(-10, -10, 1000, 1000), 10, 9},
        // Only the first 30 px of a 3,000 px leg show: two dashes, not two hundred.
        {QPolygonF{{0, 0}, {3000, 0}}, QRectF(-5, -5, 35, 10), 2, 9},
        {QPolygonF{{0, 500}, {3000, 500}}, QRectF(0, 0, 100, 100), 0, 0},
    };
    for (const Case& c : cases) {
        QVector<QLineF> out;
        lifeMapDashes(c.line, 9, 6, c.clip, out);
        ASSERT_EQ(out.size(), c.dashes) << c.line.last().x();
        // Full lengths can be expected because in none of these rows does the clip cut through a
        // dash.
        for (const QLineF& d : out) EXPECT_NEAR(d.length(), c.dashLen, 1e-6);
    }
    // Past the clip the phase goes on: the dash after a hidden leg starts where the period says.
    QVector<QLineF> out;
    lifeMapDashes(QPolygonF{{0, 0}, {10, 0}, {10, 1000}, {35, 1000}}, 9, 6, QRectF(11, 995, 100, 10), out);
    // 1,035 px are 69 whole periods; the clip starts 1,011 px in, 6 px into a dash.
    ASSERT_GE(out.size(), 2);
    // 1,011 is 67 times 15 plus 6, so 3 of the dash's 9 pixels are left and it runs from 11 to 14.
    // The gap of 6 puts the next start at 20.
    EXPECT_NEAR(out[0].p1().x(), 11, 1e-6);
    EXPECT_NEAR(out[0].p2().x(), 14, 1e-6);
    EXPECT_NEAR(out[1].p1().x(), 20, 1e-6);
    // A leg of a deep zoom, millions of pixels long, is cut without a dash per pixel.
    out.clear();
    lifeMapDashes(QPolygonF{{-4e7, 1}, {4e7, 1}}, 9, 6, QRectF(0, 0, 400, 800), out);
    // The line has over five million periods, but the clip is 400 wide and 400 / 15 is about 26.7.
    // The range allows for dashes cut at either edge.
    EXPECT_LE(out.size(), 30);
    EXPECT_GE(out.size(), 25);
}

} // namespace
} // namespace zelvora::test
