/*
 * Sets up a life map screen that tests can open without a network or a real position source. The
 * fixture redirects the asset bundle to a temporary folder, points both tile layers at a local
 * port, and registers a position plugin that answers at once with whatever reading the test has
 * put in it. A test writes its assets and sets the reading first, then opens the page, which waits
 * until the map is ready. Much of the state lives in singletons and globals that outlast a test,
 * so it is cleared both before and after each one.
 */
#pragma once

#include "records/pilgrimage/pil_fixture.h"

#include "platform/asset_bundle.h"
#include "platform/geolocation_plugin.h"
#include "platform/plugin_registry.h"
#include "services/calendar/fast_location.h"
#include "services/records/journey_data.h"
#include "shell/ui_common/await_helpers.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QAbstractButton>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

namespace zelvora::test {

// A position source that answers every request with the reading it holds, or a failure.
class Jl4Geo final : public GeolocationPlugin {
  public:
    // While this is empty a request reports a failure. It is read at each request, so a test may
    // change it between two of them.
    std::optional<GeoPosition> fix;

    bool serviceEnabled() override { return true; }
    GeoPermission permission() override { return GeoPermission::granted; }
    // The future is already finished when it is returned, so the caller gets its answer without a
    // dialog. It shares its result with the promise and stays valid after the promise goes out of
    // scope.
    QFuture<GeoPermission> requestPermission() override {
        QPromise<GeoPermission> p;
        p.start();
        p.addResult(GeoPermission::granted);
        p.finish();
        return p.future();
    }
    // With no last known position, a reading can come from this plugin only through current.
    std::optional<GeoPosition> lastKnown() override { return std::nullopt; }
    QFuture<GeoReading> current(int) override {
        QPromise<GeoReading> p;
        p.start();
        p.addResult(fix ? GeoReading{GeoReading::Outcome::fix, *fix} : GeoReading{GeoReading::Outcome::failed, {}});
        p.finish();
        return p.future();
    }
};

// The life map over the real pilgrimage store, with the test's own assets, tiles from a port
// nothing answers and a scripted position.
class Jl4MapTest : public PilNavTest {
  public:
    static constexpr double kMeLat = 37.5;
    static constexpr double kMeLng = 127.0;
    // Degrees of latitude per km on the centres service's sphere.
    static constexpr double kDegPerKm = 1.0 / 111.19492664455873;

  protected:

    void SetUp() override {
        PilNavTest::SetUp();
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _appRoot = AssetBundle::rootFolder();
        ASSERT_TRUE(QDir().mkpath(_root.path() + QStringLiteral("/assets/data/journeys")));
        AssetBundle::setRootFolderForTests(_root.path());
        // Runs after the bundle has moved to the temporary folder, so what the services load next
        // comes from the test's own assets.
        _reset();
        _tiles = lifeMapTileSettings();
        lifeMapTileSettings().street = {QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), QStringLiteral("street credit")};
        lifeMapTileSettings().satellite = {QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}"), QStringLiteral("sat credit")};
        geo = new Jl4Geo();
        // Earlier plugins are cleared first, leaving the scripted one as the only plugin
        // registered. The fixture keeps a plain pointer to it for setting the reading and does not
        // delete it.
        PluginRegistry::instance().clear();
        PluginRegistry::instance().registerPlugin(geo);
    }
    void TearDown() override {
        while (nav && nav->depth() > 0) nav->pop();
        // The pages are gone by now, and their pending events run while the test's tiles and
        // assets are still in place. Only then are the shared settings put back.
        drainEvents();
        lifeMapTileSettings() = _tiles;
        AssetBundle::setRootFolderForTests(_appRoot);
        _reset();
        PilNavTest::TearDown();
    }
    // The last centre, zoom, selection and satellite choice are globals, and the layer and
    // location choices are stored preferences. Left alone, they would carry one test's view into
    // the next.
    void _reset() {
        JourneyEdits::instance().forgetForTests();
        TavirCentersService::instance().forgetForTests();
        fastLocationService().resetForTests();
        for (const QString& key : {QString::fromLatin1(LifeMapLayers::kLayersKey), QString::fromLatin1(LifeMapMobileScreen::kSatKey),
                                   FastLocationService::kPrefKey})
            Preferences::instance().remove(key);
        lifeMapLastCenter.reset();
        lifeMapLastZoom.reset();
        lifeMapSelCentre.reset();
        lifeMapSat = false;
    }
    // The path is relative to the assets folder, whereas writePhoto takes one from the bundle
    // root, with assets/ included. A file already there is replaced.
    void writeAsset(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(_root.path() + QStringLiteral("/assets/") + path).absolutePath());
        QFile f(_root.path() + QStringLiteral("/assets/") + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A small photo of one colour in the bundle.
    void writePhoto(const QString& path, const QColor& colour) {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(_root.path() + QLatin1Char('/') + path).absolutePath());
        ASSERT_TRUE(image.save(_root.path() + QLatin1Char('/') + path, "PNG"));
    }
    LifeMapMobileScreen* open(QSize size = QSize(420, 800)) {
        nav->resize(size);
        auto* page = new LifeMapMobileScreen(false, false);
        // The task from the push is kept in the fixture, so it outlives this call and a test can
        // look at the page's result later. Opening another page replaces it.
        result.emplace(nav->push(page));
        // A timeout is recorded as a failure but the page is still returned, since fatal
        // assertions work only in functions that return void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && page->mapReady(); }, 15000));
        return page;
    }
    // Opened with the fix in place and everything loaded.
    LifeMapMobileScreen* openLocated(QSize size = QSize(420, 800)) {
        // The reading has to be in place before the page opens, or a request made on opening would
        // fail.
        geo->fix = GeoPosition{kMeLat, kMeLng};
        LifeMapMobileScreen* page = open(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->me().has_value() && !page->locating(); }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->data().centres.isEmpty(); }, 15000));
        drainEvents();
        return page;
    }
    // Searches all descendants by object name and gives null if none of that type matches, so
    // callers check the result before using it.
    template <typename W = QAbstractButton> W* child(QWidget* in, const QString& name) { return in->findChild<W*>(name); }
    void shoot(const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(nav->grab().save(dir + QStringLiteral("/jl4_") + name + QStringLiteral(".png")));
    }

    Jl4Geo* geo = nullptr;
    std::optional<QCoro::Task<QVariant>> result;
    QTemporaryDir _root;
    QString _appRoot;
    LifeMapTileSettings _tiles;
};

} // namespace zelvora::test
