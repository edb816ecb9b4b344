/*
 * Exercises LifeMapLayers, which turns holy places, the user's own places, journey stops and
 * centres into map points keyed by layer name. The tests load the layers through a coroutine, then
 * read the points and the enabled set, move a map's camera to a layer, or click through the layer
 * panel. Journey data, preferences and centres live in process-wide objects, so the fixture swaps
 * the asset root and clears what is held before and after a test. Tests that replace an asset rely
 * on that held copy still being there, which makes the order of load, rewrite and second load part
 * of what they check.
 */
#include "records/pilgrimage/pil_fixture.h"

#include "platform/asset_bundle.h"
#include "services/records/journey_data.h"
#include "support/qtry.h"
#include "ui/records/journeys/life_map_layers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using LmJson = nlohmann::ordered_json;

LifeMapPoi lmPoiAt(GeoPoint pos) {
    LifeMapPoi p;
    p.pos = pos;
    return p;
}

HolyPlace lmPlace(const char* json) { return HolyPlace(LmJson::parse(json)); }

// The real pilgrimage store with places of the test's own, and journeys under an asset root of
// its own.
class LifeMapLayersTest : public PilStoreTest {
  protected:
    // The base class comes first because the store and the language service are used straight
    // after it. The journey cache is dropped after the asset root has changed, so a journey held
    // from another root cannot stand in for the one written here.
    void SetUp() override {
        PilStoreTest::SetUp();
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        // Saved before the override below; TearDown puts this value back.
        _appRoot = AssetBundle::rootFolder();
        ASSERT_TRUE(QDir().mkpath(_root.path() + QStringLiteral("/assets/data/journeys")));
        AssetBundle::setRootFolderForTests(_root.path());
        JourneyEdits::instance().forgetForTests();
        JourneyData::forgetCacheForTests();
        // With no stored choice the tests start from the default set: centres, holy and mine.
        Preferences::instance().remove(QString::fromLatin1(LifeMapLayers::kLayersKey));
        // Three shapes of place: h1 has no Korean description, h2 has no longitude and h3 has both
        // languages. The holy layer therefore gets two points, from h1 and h3.
        store().builtIn = {lmPlace(R"({"id":"h1","name_en":"Shrine","name_ko":"성소","city":"Haifa","description_en":"En","lat":32.8,"lng":34.98})"),
                           lmPlace(R"({"id":"h2","name_en":"Half","lat":31.0})"),
                           lmPlace(R"({"id":"h3","name_en":"Garden","name_ko":"정원","description_en":"Garden text","description_ko":"정원 설명","lat":33.3,"lng":44.4})")};
        store().custom = {lmPlace(R"({"id":"c1","name_en":"My spot","custom":true,"lat":37.5,"lng":127.0})")};
        // Stop b has no position, so four stops give three points. The file closes when SetUp
        // returns, and its content is then complete on disk for the test body.
        QFile f(_root.path() + QStringLiteral("/assets/data/journeys/dannor.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"id":"dannor","stops":[{"id":"a","name_en":"A","date_from":"1921","place":"P","lat":1,"lng":1},
            {"id":"b","name_en":"B"},{"id":"c","name_en":"C","lat":2,"lng":2},{"id":"d","name_en":"D","lat":3,"lng":3,"event_en":"E"}]})");
    }
    // The cache is cleared once the old root is back, so neither this test's journey nor its layer
    // choice reaches the next test.
    void TearDown() override {
        AssetBundle::setRootFolderForTests(_appRoot);
        JourneyData::forgetCacheForTests();
        Preferences::instance().remove(QString::fromLatin1(LifeMapLayers::kLayersKey));
        PilStoreTest::TearDown();
    }
    QTemporaryDir _root;
    QString _appRoot;
};

TEST_F(LifeMapLayersTest, PointsComeFromThePlacesAndTheJourneyStopsWithPositions) {
    LifeMapLayers data;
    awaitTask(data._loadLayers(), 20000);
    EXPECT_EQ(data._countOf(QStringLiteral("holy")), 2) << "a place without a longitude is left out";
    EXPECT_EQ(data._countOf(QStringLiteral("mine")), 1);
    EXPECT_EQ(data.layers.value(QStringLiteral("mine")).first().title, QString::fromUtf8("My spot"));
    const QList<LifeMapPoi> holy = data.layers.value(QStringLiteral("holy"));
    // Both names are set on this place; the Korean one is expected because the language has not
    // been switched in this test.
    EXPECT_EQ(holy[0].title, QString::fromUtf8("성소"));
    EXPECT_EQ(holy[0].desc, QStringLiteral("En")) << "an empty Korean description shows the English one";
    EXPECT_EQ(holy[1].desc, QString::fromUtf8("정원 설명"));
    // Places are unnumbered and keep 0, while journey stops count from 1.
    EXPECT_EQ(holy[0].num, 0);
    const QList<LifeMapPoi> stops = data.layers.value(QStringLiteral("dannor"));
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(data._countOf(QStringLiteral("dannor")), 3);
    QList<int> nums;
    for (const LifeMapPoi& p : stops) nums << p.num;
    // Numbers run over the stops that have a position. Stop c is third in the file but becomes
    // point 2, because b is left out before counting.
    EXPECT_EQ(nums, (QList<int>{1, 2, 3}));
    // The subtitle joins date_from and place with a middle dot: "1921" and "P" give "1921 · P".
    EXPECT_EQ(stops[0].sub, QString::fromUtf8("1921 · P"));
    EXPECT_EQ(stops[2].desc, QStringLiteral("E"));
    // A journey point leads back to its stop and its journey. Both are checked before the next
    // line reads through the stop.
    ASSERT_TRUE(stops[1].stop && stops[1].journey);
    EXPECT_EQ(stops[1].stop->id(), QStringLiteral("c"));
    EXPECT_EQ(data._countOf(QStringLiteral("okeb_life")), 0);
    EXPECT_EQ(data._countOf(QStringLiteral("centres")), 0);
    // The centres come from their service.
    QFile centres(_root.path() + QStringLiteral("/assets/data/tavir_centers.json"));
    ASSERT_TRUE(centres.open(QIODevice::WriteOnly));
    centres.write(R"([{"name":"A","lat":1,"lng":2},{"name":"B","lat":3,"lng":4,"type":"world_centre"}])");
    // Closing writes out the buffered text; loadCentres below would otherwise find an empty or
    // partial file.
    centres.close();
    // The service has to drop what it holds, or loadCentres could answer from before the file
    // existed.
    TavirCentersService::instance().forgetForTests();
    awaitTask(data.loadCentres(), 20000);
    EXPECT_EQ(data._countOf(QStringLiteral("centres")), 2);
    // The service outlives the test, so the two centres are dropped again for whichever test runs
    // next.
    TavirCentersService::instance().forgetForTests();
}

// A later opening draws the journeys already held on its first frame; a read that differs from them replaces them, one that does not changes nothing.
TEST_F(LifeMapLayersTest, HeldJourneysShowAtOnceAndAFresherReadReplacesThem) {
    {
        // This object ends with the block. What the later openings show at once must therefore
        // come from JourneyData and not from an earlier LifeMapLayers.
        LifeMapLayers first;
        awaitTask(first._loadLayers(), 20000);
        EXPECT_EQ(first._countOf(QStringLiteral("dannor")), 3);
    }
    ASSERT_TRUE(JourneyData::held()) << "the first opening leaves the journeys held";
    // The unchanged pass has to run first: it needs the asset exactly as it was held, and the
    // second pass overwrites the file.
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "asset changed" : "asset as held");
        // The block also closes the file, so the load below reads the finished two-stop version.
        if (rewritten) {
            QFile f(_root.path() + QStringLiteral("/assets/data/journeys/dannor.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(R"({"id":"dannor","stops":[{"id":"a","name_en":"A","lat":1,"lng":1},{"id":"b","name_en":"B2","lat":5,"lng":5}]})");
        }
        LifeMapLayers data;
        int changes = 0;
        int firstDrawn = -1;
        // The count is taken inside the first signal, because after the task has ended the layers
        // may already show the fresh read.
        QObject::connect(&data, &LifeMapLayers::changed, [&] {
            if (++changes == 1) firstDrawn = data._countOf(QStringLiteral("dannor"));
        });
        awaitTask(data._loadLayers(), 20000);
        EXPECT_EQ(firstDrawn, 3) << "the first drawing has the held stops";
        const QList<LifeMapPoi> stops = data.layers.value(QStringLiteral("dannor"));
        if (!rewritten) {
            EXPECT_EQ(changes, 1) << "an unchanged read draws nothing again";
            EXPECT_EQ(stops.size(), 3);
            continue;
        }
        // One signal for the three held stops and one for the two stops read from the rewritten
        // file.
        EXPECT_EQ(changes, 2);
        ASSERT_EQ(stops.size(), 2);
        EXPECT_EQ(stops[1].title, QStringLiteral("B2"));
        EXPECT_EQ(stops[1].pos.lat, 5);
    }
}

// On a page the fresh read waits for the map's first frame, which draws the held routes: once the
// map has drawn, the read's change still arrives; a map closed before drawing ends the wait.
TEST_F(LifeMapLayersTest, OnAPageTheFresherReadFollowsTheMapsFirstFrame) {
    {
        LifeMapLayers first;
        awaitTask(first._loadLayers(), 20000);
    }
    // The file is replaced after the journeys are held. Held data has three stops and the file
    // two, so a count of 3 or 2 tells which source was drawn.
    QFile f(_root.path() + QStringLiteral("/assets/data/journeys/dannor.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"id":"dannor","stops":[{"id":"a","name_en":"A","lat":1,"lng":1},{"id":"b","name_en":"B2","lat":5,"lng":5}]})");
    f.close();
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "the map draws" : "the map closes first");
        // The map has no parent and is deleted by hand in both branches, because the moment of its
        // deletion is what the second pass tests.
        auto* map = new TileMapView;
        map->resize(200, 200);
        LifeMapLayers data;
        // Set before _loadLayers is called, since the coroutine starts running at the call and not
        // when it is awaited.
        data.firstFrameOf = map;
        // The call runs up to its first suspension and returns. That is why the held stops can be
        // checked on the next line, before anything has been awaited.
        QCoro::Task<> loading = data._loadLayers();
        EXPECT_EQ(data._countOf(QStringLiteral("dannor")), 3) << "the held stops first";
        if (drawn) {
            map->show();
            awaitTask(std::move(loading), 20000);
            EXPECT_TRUE(map->ready());
            EXPECT_EQ(data._countOf(QStringLiteral("dannor")), 2) << "the read after the frame";
            delete map;
        } else {
            // Here the map goes before the task is awaited, without having been shown. The wait
            // for a first frame has to end through the deletion, or awaitTask would use up its
            // time.
            delete map;
            awaitTask(std::move(loading), 20000);
            EXPECT_EQ(data._countOf(QStringLiteral("dannor")), 3) << "nothing read for a closed page";
        }
    }
}

TEST_F(LifeMapLayersTest, TheEnabledSetFollowsTheToggleAndThePreference) {
    {
        LifeMapLayers data;
        awaitTask(data._loadLayers(), 20000);
        // Nothing is stored at this point, so this is the default set; the journey layers start
        // switched off.
        EXPECT_EQ(data.enabled, (QStringList{"centres", "holy", "mine"}));
        data._toggleLayer(QStringLiteral("holy"));
        EXPECT_EQ(Preferences::instance().getStringList(QString::fromLatin1(LifeMapLayers::kLayersKey)), (QStringList{"centres", "mine"}));
        // Switching a layer on again appends it, so holy moves from the middle to the end of the
        // stored list.
        data._toggleLayer(QStringLiteral("holy"));
        EXPECT_EQ(Preferences::instance().getStringList(QString::fromLatin1(LifeMapLayers::kLayersKey)),
                  (QStringList{"centres", "mine", "holy"}));
    }
    // An empty optional stands for a preference holding a plain string in place of a list, not for
    // a missing preference.
    struct Case {
        std::optional<QStringList> stored;
        QStringList want;
    };
    // A stored empty list is a real choice and leaves nothing on. In the second case the repeated
    // dannor is dropped and the unknown x is kept. A value that is not a list falls back to the
    // default set.
    const Case cases[] = {{QStringList{}, {}}, {QStringList{"dannor", "x", "dannor"}, {"dannor", "x"}}, {std::nullopt, {"centres", "holy", "mine"}}};
    for (const Case& c : cases) {
        if (c.stored) Preferences::instance().setStringList(QString::fromLatin1(LifeMapLayers::kLayersKey), *c.stored);
        else Preferences::instance().setString(QString::fromLatin1(LifeMapLayers::kLayersKey), QStringLiteral("not a list"));
        // A new object for each case, so that enabled comes from the preference and not from the
        // case before.
        LifeMapLayers data;
        awaitTask(data._loadLayers(), 20000);
        EXPECT_EQ(data.enabled, c.want);
    }
}

TEST_F(LifeMapLayersTest, FocusMovesToOnePointOrFitsThemAll) {
    LifeMapLayers data;
    awaitTask(data._loadLayers(), 20000);
    TileMapView map;
    map.resize(800, 600);
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.ready(), 10000);
    // The layer has a single point, so there is nothing to fit: the camera goes to its position at
    // the fixed zoom 14.
    data._focusLayer(QStringLiteral("mine"), map);
    EXPECT_DOUBLE_EQ(map.zoom(), 14);
    EXPECT_NEAR(map.centerLat(), 37.5, 1e-9);
    // Far apart: the fit stops at zoom 2.
    data.layers[QStringLiteral("far")] = {lmPoiAt({-80, -170}), lmPoiAt({80, 170})};
    data._focusLayer(QStringLiteral("far"), map);
    EXPECT_DOUBLE_EQ(map.zoom(), 2);
    // Close together: at most 15.
    data.layers[QStringLiteral("near")] = {lmPoiAt({10, 10}), lmPoiAt({10.00001, 10.00001})};
    // The points are a hundred-thousandth of a degree apart. An unlimited fit would go far deeper,
    // so the cap decides the zoom here.
    data._focusLayer(QStringLiteral("near"), map);
    EXPECT_DOUBLE_EQ(map.zoom(), 15);
    // Between: both inside the margin of 48, one side tight.
    data._focusLayer(QStringLiteral("holy"), map);
    // The two places lie 9.42 degrees apart in longitude but only 0.5 in latitude, so the width
    // limits the fit: 800 less 48 on both sides leaves 704 pixels between them.
    const QPointF a = map.toScreen(32.8, 34.98), b = map.toScreen(33.3, 44.4);
    EXPECT_GE(std::min(a.x(), b.x()), 48 - 1e-6);
    EXPECT_LE(std::max(a.x(), b.x()), 800 - 48 + 1e-6);
    EXPECT_NEAR(std::abs(b.x() - a.x()), 800 - 96, 1e-6);
    const double before = map.zoom();
    // A layer without points must leave the camera as it was.
    data._focusLayer(QStringLiteral("okeb_life"), map);
    EXPECT_DOUBLE_EQ(map.zoom(), before);
}

TEST_F(LifeMapLayersTest, ThePanelCountsSwitchesAndShows) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    LifeMapLayers data;
    awaitTask(data._loadLayers(), 20000);
    QWidget host;
    host.resize(900, 640);
    auto* map = new TileMapView(&host);
    map->resize(900, 640);
    host.show();
    QTRY_VERIFY_WITH_TIMEOUT(map->ready(), 10000);
    // The call returns with the panel already built and the task still pending. The task ends when
    // the panel closes, so it is awaited after the click on Show.
    auto panelTask = data._layerPanel(&host, map);
    auto* panel = host.findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel"));
    ASSERT_TRUE(panel);
    // Looks the row up anew at each use, so no pointer is kept over a switch that may replace the
    // row's widgets.
    const auto row = [&](const char* key) { return panel->findChild<QWidget*>(QStringLiteral("lifeMapLayer_") + QString::fromLatin1(key)); };
    const auto countText = [&](const char* key) { return row(key)->findChild<QLabel*>(QStringLiteral("lifeMapLayerCount"))->text(); };
    EXPECT_EQ(countText("holy"), QStringLiteral("2 places"));
    EXPECT_EQ(countText("centres"), QStringLiteral("coming soon"));
    EXPECT_TRUE(row("centres")->isEnabled()) << "the centres stay switchable while none load";
    // This layer has no points either, but unlike the centres its row is disabled.
    EXPECT_FALSE(row("okeb_life")->isEnabled());
    EXPECT_EQ(row("dannor")->findChild<QLabel*>(QStringLiteral("lifeMapLayerTitle"))->text(), QStringLiteral("Footsteps of Dannor"));
    EXPECT_FALSE(row("dannor")->findChild<QAbstractButton*>(QStringLiteral("lifeMapLayerShow"))) << "Show only for an enabled layer";
    row("dannor")->findChild<QCheckBox*>(QStringLiteral("lifeMapLayerCheck"))->click();
    EXPECT_TRUE(data.isOn(QStringLiteral("dannor")));
    // The Show button appears some time after the layer is switched on, hence the wait on both the
    // row and its button.
    QTRY_VERIFY_WITH_TIMEOUT(row("dannor") && row("dannor")->findChild<QAbstractButton*>(QStringLiteral("lifeMapLayerShow")), 10000);
    // Show does two things, both checked below: it closes the panel, which ends the task, and it
    // moves the camera to the layer.
    row("dannor")->findChild<QAbstractButton*>(QStringLiteral("lifeMapLayerShow"))->click();
    awaitTask(std::move(panelTask), 10000);
    EXPECT_FALSE(host.findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel")));
    // The camera went to the journey's stops.
    for (const LifeMapPoi& p : data.layers.value(QStringLiteral("dannor"))) {
        const QPointF at = map->toScreen(p.pos.lat, p.pos.lng);
        // The fit keeps a margin of 48 on the 900 by 640 map; the bounds 47, 853 and 593 allow one
        // pixel for rounding.
        EXPECT_TRUE(at.x() >= 47 && at.x() <= 853 && at.y() >= 47 && at.y() <= 593) << p.num;
    }
    if (QDir().mkpath(screenshotFolder())) {
        auto again = data._layerPanel(&host, map);
        QTest::qWait(0);
        // The sheet slides in from the right and is 340 wide, so it rests at x = 560. The picture
        // waits for that position.
        QTRY_VERIFY_WITH_TIMEOUT(host.findChild<QWidget*>(QStringLiteral("lifeMapLayerSheet"))->x() == 900 - 340, 10000);
        host.grab().save(screenshotFolder() + QStringLiteral("/jl3_layer_panel_en.png"));
        // Escape closes the panel too, and the task has to finish as it does after Show.
        QTest::keyClick(host.findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel")), Qt::Key_Escape);
        awaitTask(std::move(again), 10000);
    }
}

TEST_F(LifeMapLayersTest, APanelOutlivingItsDataClosesOnTheNextTap) {
    auto data = std::make_unique<LifeMapLayers>();
    awaitTask(data->_loadLayers(), 20000);
    QWidget host;
    host.resize(800, 600);
    host.show();
    // No map is passed, which suffices because this test switches a layer and does not press Show.
    auto panelTask = data->_layerPanel(&host, nullptr);
    // A QPointer turns null when the widget is deleted, which the last check depends on.
    QPointer<QWidget> panel = host.findChild<QWidget*>(QStringLiteral("lifeMapLayerPanel"));
    ASSERT_TRUE(panel);
    // The panel is still open and loses the object behind its rows. The click below has to end the
    // panel without reaching for that object.
    data.reset();
    panel->findChild<QWidget*>(QStringLiteral("lifeMapLayer_holy"))->findChild<QCheckBox*>(QStringLiteral("lifeMapLayerCheck"))->click();
    awaitTask(std::move(panelTask), 10000);
    // Widgets released with deleteLater stay until their deferred delete event is handled, so it
    // is delivered here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
}

} // namespace
} // namespace zelvora::test
