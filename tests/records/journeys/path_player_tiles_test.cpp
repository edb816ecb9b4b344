/*
 * Runs the player against a local tile server whose tiles each have a colour derived from their
 * key, so a single pixel tells which tile was drawn and from which set. The fixture writes street
 * and satellite tiles around four stops, starts the server, and pushes players onto a navigator in
 * one window. One test compares pixels with the expected colours; the other saves pictures of the
 * main states in Korean and English. Both wait for the map to settle and for requests to finish
 * before they grab it.
 */
#include "research/board/tile_map_fixture.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

// Satellite tiles are told from street tiles by colour.
QColor ppSatColour(const TileKey& key) { return QColor(220, 30 + key.x % 200, 30 + key.y % 200); }

// A tile of one colour, as a one-bit image whose palette holds that colour, compressed at deflate's
// fastest level: libpng filtering the thousands of true-colour tiles each test serves took seconds.
QByteArray ppTileBytes(const QColor& colour) {
    QImage image(TileMapView::kTileSize, TileMapView::kTileSize, QImage::Format_Mono);
    // Both palette entries hold the same colour, so each pixel shows it whichever index it has.
    image.setColorTable({colour.rgb(), colour.rgb()});
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For PNG a higher quality means less compression, not a better picture, so 80 selects fast,
    // light compression and the colour stays exact.
    image.save(&buffer, "png", 80);
    return bytes;
}

QList<PathStop> ppTileStops() {
    // The three arrays are read by the same index and need an entry for each of the four stops.
    const char* titles[] = {"Baghdad", "Constantinople", "Adrianople", "Akka"};
    const char* places[] = {"Garden of Ridvan", "Istanbul", "Edirne", "Akka"};
    const GeoPoint where[] = {{33.3152, 44.3661}, {41.0082, 28.9784}, {41.6771, 26.5557}, {32.9281, 35.0818}};
    QList<PathStop> out;
    for (int i = 0; i < 4; ++i) {
        PathStop s;
        s.pos = where[i];
        s.num = i + 1;
        s.title = QString::fromLatin1(titles[i]);
        s.place = QString::fromLatin1(places[i]);
        s.sub = QStringLiteral("186%1 · %2").arg(3 + i).arg(s.place);
        s.event = QStringLiteral("The exiles arrived and stayed for some months before moving on.");
        // One web address, one reference and one plain line, so the details show each kind of
        // source. The callbacks below do nothing, so a click cannot leave the test.
        s.sources = [] { return QStringList{QStringLiteral("https://tavir.org/history/Exile"), QStringLiteral("Follow · Exile #2"), QStringLiteral("A printed book, p. 40")}; };
        s.onOpenUrl = [](const QString&) {};
        s.onOpenRef = [](const QString&) {};
        out << s;
    }
    return out;
}

// A running main window over a tile server with street tiles (z/x/y) and satellite tiles (z/y/x).
class PathPlayerTiles : public ::testing::Test {
  protected:
    void SetUp() override {
        PathPlayerScreen::setTimeScaleForTests(0.05);
        Preferences::instance().remove(QString::fromLatin1(PathPlayerScreen::kDwellKey));
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        // Tiles cached by an earlier test could otherwise be shown without asking this server.
        TileMapView::clearDiskCacheForTests();
        // Puts a block of 7 by 7 tiles around each stop at every zoom from 2 to 9. Blocks overlap
        // at low zooms, which is harmless because a key always gives the same bytes.
        for (int z = 2; z <= 9; ++z)
            for (const PathStop& s : ppTileStops()) {
                const TileKey middle = TileMapView::tileFor(s.pos.lat, s.pos.lng, z);
                const int n = 1 << z;
                for (int dx = -3; dx <= 3; ++dx)
                    for (int dy = -3; dy <= 3; ++dy) {
                        // The map wraps round in x, so columns past the edge come from the other
                        // side. At zoom 2 there are 4 columns and -2 becomes 2; the added n is
                        // needed because % keeps the sign in C++. Rows do not wrap and are skipped
                        // when outside.
                        const TileKey key{z, ((middle.x + dx) % n + n) % n, middle.y + dy};
                        if (key.y < 0 || key.y >= n) continue;
                        _server.put(key, ppTileBytes(tileColour(key)));
                        // Satellite tiles are stored with y as the folder and x as the file name,
                        // to match the z/y/x order of their URL.
                        const QString dir = QStringLiteral("%1/sat/%2/%3").arg(_server.folder()).arg(z).arg(key.y);
                        QDir().mkpath(dir);
                        QFile f(QStringLiteral("%1/%2").arg(dir).arg(key.x));
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write(ppTileBytes(ppSatColour(key)));
                    }
            }
        _base = _server.start();
        // An empty base means that the server did not start; without this check each test would
        // wait for tiles in vain.
        ASSERT_FALSE(_base.isEmpty());
        _window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(_window.get());
        col->setContentsMargins(0, 0, 0, 0);
        _nav = new DeskNavigator(new QWidget);
        col->addWidget(_nav);
    }
    void TearDown() override {
        _window.reset();
        PathPlayerScreen::setTimeScaleForTests(1);
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    // Shows the window at the given size, pushes a player and returns it once its map is ready.
    // The navigator holds the player, so callers must not delete it. The language is left to the
    // test and has to be set before.
    PathPlayerScreen* push(QSize size, bool satellite = false) {
        _window->resize(size);
        _window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
        PathPlayerScreen::Params p;
        p.title = QStringLiteral("Exile");
        p.stops = ppTileStops();
        p.satellite = satellite;
        p.streetTileUrl = _base + QStringLiteral("/{z}/{x}/{y}.png");
        p.satelliteTileUrl = _base + QStringLiteral("/sat/{z}/{y}/{x}");
        p.tilePackageId = QStringLiteral("org.tavir.test");
        auto* player = PathPlayerScreen::build(p);
        (void)_nav->push(player);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->mapView()->ready(); }, 10000));
        // The window is full screen now; the offscreen screen may differ from the size asked.
        player->window()->resize(size);
        player->resize(size);
        QTest::qWait(0);
        return player;
    }
    static void waitTiles(PathPlayerScreen* p) {
        // Both conditions are needed: the map must have come to rest, and no request may be open
        // in the whole process. A grab made earlier could miss tiles.
        QTRY_VERIFY_WITH_TIMEOUT(p->mapView()->settled() && TileMapView::requestsInFlight() == 0, 30000);
    }
    static void shot(QWidget* w, const QString& name) {
        QDir().mkpath(screenshotFolder());
        // Grabs the whole window and not just the widget, so a details sheet over the player is in
        // the picture too.
        EXPECT_TRUE(w->window()->grab().save(screenshotFolder() + QStringLiteral("/jl1_player_%1.png").arg(name)));
    }
    // A point of the map away from the markers, and the tile under it.
    static std::pair<QPoint, TileKey> groundPoint(PathPlayerScreen* p) {
        const QPoint at(30, 120);
        const QPointF ll = p->mapView()->toPosition(at);
        // A zoom between two levels uses the tiles of the lower one, so 5.4 gives 5. The small
        // addition keeps a zoom that rounding left just under 6 from counting as 5. Longitude is x
        // and latitude y in the position.
        return {at, TileMapView::tileFor(ll.y(), ll.x(), int(std::floor(p->mapView()->zoom() + 1e-9)))};
    }

    PyTileServer _server;
    QString _base;
    std::unique_ptr<QWidget> _window;
    DeskNavigator* _nav = nullptr;
};

// A street pixel and a satellite pixel at the same point must match their own colour rule. If x
// and y were swapped in a request, another tile or none would arrive and the colour would differ.
TEST_F(PathPlayerTiles, StreetAndSatelliteTilesComeInTheirOwnOrders) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    PathPlayerScreen* p = push(QSize(1000, 700));
    waitTiles(p);
    auto [at, key] = groundPoint(p);
    EXPECT_EQ(p->mapView()->grab().toImage().pixelColor(at).rgb(), tileColour(key).rgb());
    EXPECT_EQ(p->mapView()->userAgent(), QByteArray("Zelvora/1.0 (org.tavir.test)"));
    p->findChild<QAbstractButton*>(QStringLiteral("pathSatellite"))->click();
    waitTiles(p);
    // The point and key are worked out again, because the view may have changed since the first
    // grab.
    std::tie(at, key) = groundPoint(p);
    EXPECT_EQ(p->mapView()->grab().toImage().pixelColor(at).rgb(), ppSatColour(key).rgb());
}

TEST_F(PathPlayerTiles, ScreensForALook) {
    // The language tag ends each file name, so the Korean and English pictures do not overwrite
    // each other.
    for (const char* lang : {"ko", "en"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        const QString tag = QString::fromLatin1(lang);
        for (const bool satellite : {false, true}) {
            PathPlayerScreen* p = push(QSize(1100, 760), satellite);
            // The first step only brings in the tiles around the leg. Stepping back and on again
            // then replays it over loaded tiles, and the picture is taken once the line is almost
            // half drawn.
            p->_step(1);
            auto* seg = p->mapView()->layer<SegmentLayer>();
            ASSERT_TRUE(seg);
            waitTiles(p);
            p->_step(-1);
            p->_step(1);
            QTRY_VERIFY_WITH_TIMEOUT(seg->progress() > 0.45, 10000);
            shot(p, QStringLiteral("%1_midleg_%2").arg(satellite ? QStringLiteral("satellite") : QStringLiteral("street"), tag));
            QTRY_COMPARE_WITH_TIMEOUT(p->cardIdx(), 1, 10000);
            // The card can come up while the leg is still being drawn, so both are waited for, and
            // the short pause lets the last frame be painted.
            QTRY_VERIFY_WITH_TIMEOUT(!seg->running(), 10000);
            QTest::qWait(30);
            if (!satellite) {
                shot(p, QStringLiteral("card_%1").arg(tag));
                p->_openDetail();
                auto* fade = qobject_cast<QGraphicsOpacityEffect*>(p->findChild<QWidget*>(QStringLiteral("pathEventCard"))->graphicsEffect());
                // The card has to be gone before the picture, or it would show half faded beside
                // the panel.
                QTRY_COMPARE_WITH_TIMEOUT(fade->opacity(), 0.0, 10000);
                waitTiles(p);
                QTest::qWait(30);
                shot(p, QStringLiteral("wide_detail_%1").arg(tag));
            }
            // Each player is closed and the navigator back at depth 0 before the next push, since
            // all rounds share one window.
            p->findChild<QAbstractButton*>(QStringLiteral("pathClose"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(_nav->depth(), 0, 10000);
        }
        PathPlayerScreen* p = push(QSize(480, 860));
        p->_step(1);
        QTRY_COMPARE_WITH_TIMEOUT(p->cardIdx(), 1, 10000);
        p->_openDetail();
        QTRY_VERIFY_WITH_TIMEOUT(p->window()->findChild<QWidget*>(QStringLiteral("pathDetailSheet")) != nullptr, 10000);
        waitTiles(p);
        QTest::qWait(400);
        shot(p, QStringLiteral("narrow_sheet_%1").arg(tag));
        _nav->popToFirst();
        // Objects waiting for deleteLater are normally removed only when control returns to the
        // event loop. Sending these events now deletes the popped player before the next language
        // starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test
