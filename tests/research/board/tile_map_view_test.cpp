/*
 * Checks a slippy-map widget from tile arithmetic up to mouse gestures, against tile servers that
 * run on the same machine. Each test opens a view on a base address, waits until it reports itself
 * settled, then compares three things: which tiles it holds, which requests the server saw and
 * which colours were painted. Tiles are filled with a colour worked out from their own numbers, so
 * a single pixel tells which tile lies there. The tile address, the extra TLS trust and the disk
 * cache are shared by the whole process, so the fixture sets them up and puts them back around
 * each test. Tests about gestures and pins use a refused host and need no server.
 */
#include "board_fixture.h"
#include "tile_map_fixture.h"

#include "services/ai/ai_http.h"
#include "services/settings/app_settings.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "support/relay_stand_in.h"
#include "ui/common/map/tile_map_pins.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QSignalSpy>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace zelvora::test {
namespace {

// At zoom 8 this position lies in tile 8/164/100, at about 0.54 of its width and 0.80 of its
// height. It is well away from the tile's edges, so a pixel read at the centre of the view belongs
// to one tile.
constexpr double kTehranLat = 35.6892;
constexpr double kTehranLng = 51.3890;
// A tile host the endpoint rule refuses, for tests that need no tiles.
const QString kNoTiles = QStringLiteral("http://example.invalid");

// Owns the view under test and restores the process-wide settings the tests change. A test that
// needs a second view at the same time makes that one itself.
class TileMap : public BoardTest {
  protected:
    // The disk cache outlives a view, so it is emptied first. Tiles left by an earlier test would
    // otherwise be shown without a request, and the tests that count requests would go wrong.
    void SetUp() override {
        BoardTest::SetUp();
        _before = appSettings().mapTileBase();
        TileMapView::clearDiskCacheForTests();
    }
    void TearDown() override {
        // The view goes before the settings change back, so it is no longer there when the address
        // and the trust under it are replaced.
        _view.reset();
        appSettings().setMapTileBase(_before == u8("https://tile.openstreetmap.org") ? QString() : _before);
        AiHttp::setExtraTrustForTests({});
        BoardTest::TearDown();
    }
    // The address is set before the view is built, and the view is placed before it is shown. The
    // default size puts the centre at pixel (256, 170), which many tests probe. A second call
    // destroys the view of the first, so a reference kept from an earlier call must not be used
    // after it.
    TileMapView& open(const QString& base, QSize size = QSize(512, 340), double zoom = 8, double lat = kTehranLat,
                      double lng = kTehranLng) {
        appSettings().setMapTileBase(base);
        _view = std::make_unique<TileMapView>();
        _view->resize(size);
        _view->setCenter(lat, lng);
        _view->setZoom(zoom);
        _view->show();
        return *_view;
    }
    static QString baseOf(const LocalAiServer& server) {
        const QUrl url(server.url(QStringLiteral("/")));
        return url.scheme() + QStringLiteral("://127.0.0.1:") + QString::number(url.port());
    }
    // Reads the tile numbers back out of the path: "/8/164/100.png" gives the parts 8, 164 and
    // 100, in the order z, x, y, and so the colour (204, 140, 110). A path without exactly three
    // parts gets a 404.
    static LocalAiServer::Reply tileReply(const QByteArray& path) {
        const QStringList parts = QString::fromLatin1(path).remove(QStringLiteral(".png")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() != 3) return LocalAiServer::status(404, "");
        return LocalAiServer::status(200, drawnTile({parts[0].toInt(), parts[1].toInt(), parts[2].toInt()}), "image/png");
    }

    QString _before;
    std::unique_ptr<TileMapView> _view;
};

// The positions cover both hemispheres, the near ends of the latitude range and both sides of two
// meridians. At zoom 1 longitude 0 gives x = 1, while -0.0015 gives 0.99999, cut to x = 0, so
// rounding instead of cutting would show here.
TEST_F(TileMap, TileNumbersAgreeWithThePublishedFormula) {
    const QList<std::pair<double, double>> positions{{kTehranLat, kTehranLng}, {37.5665, 126.978}, {-33.8688, 151.2093},
                                                     {0.0, 0.0},   {51.4779, -0.0015},    {-85.0, -179.999},
                                                     {85.0, 179.999}, {31.7683, 35.2137}, {64.1466, -21.9426}};
    for (int z : {0, 1, 8, 13, 19}) {
        const QStringList want = pythonTileNumbers(positions, z);
        // The helper returns an empty list when python3 does not finish. Stopping here also keeps
        // want[i] below from reading past the end.
        ASSERT_EQ(want.size(), positions.size()) << "python3 gave no numbers";
        for (qsizetype i = 0; i < positions.size(); ++i) {
            const TileKey got = TileMapView::tileFor(positions[i].first, positions[i].second, z);
            EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(got.z).arg(got.x).arg(got.y), want[i]) << positions[i].first << "," << positions[i].second;
        }
    }
}

TEST_F(TileMap, TheCentreShowsTheTileOfItsPositionFromTheTileServer) {
    PyTileServer server;
    const TileKey middle = TileMapView::tileFor(kTehranLat, kTehranLng, 8);
    // A reach of 3 draws 7 by 7 tiles. The view needs columns 163 to 165 and rows 100 and 101, so
    // no visible tile is missing on the server.
    server.drawAround(middle, 3);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    TileMapView& view = open(base);
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 20000);
    for (const TileKey& key : view.visibleTiles()) EXPECT_TRUE(view.hasTile(key)) << key.x << "/" << key.y;
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(256, 170).rgb(), tileColour(middle).rgb());
    const QPointF point = view.toScreen(kTehranLat, kTehranLng);
    EXPECT_NEAR(point.x(), 256, 1e-6);
    EXPECT_NEAR(point.y(), 170, 1e-6);
}

// Where tiles do not hide it, the ground shows: under see-through tiles and beyond the world's
// top and bottom edges; over opaque tiles, the tiles alone.
TEST_F(TileMap, TheGroundShowsWhereTilesDoNotHideIt) {
    // Blue, so that it differs from the magenta the picture starts with and from the tile colours
    // used here.
    const QColor ground(0, 0, 255);
    struct Case {
        const char* name;
        int alpha;
        QSize size;
        double zoom;
        QPoint probe;
        bool groundAlone;
    };
    // In the last case the world at zoom 1 is 512 pixels high in a view of 700. Its top edge lies
    // at 350 - 256 = 94, so the probe at y = 20 is above it and must show the ground alone.
    const Case cases[] = {
        {"opaque tiles", 255, QSize(512, 340), 8, QPoint(256, 170), false},
        {"see-through tiles", 128, QSize(512, 340), 8, QPoint(256, 170), false},
        {"above the world", 255, QSize(512, 700), 1, QPoint(256, 20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalAiServer server;
        server.fallback = [alpha = c.alpha](const LocalAiServer::Request& r) {
            const QStringList parts = QString::fromLatin1(r.path).remove(QStringLiteral(".png")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.size() != 3) return LocalAiServer::status(404, "");
            QColor colour = tileColour({parts[0].toInt(), parts[1].toInt(), parts[2].toInt()});
            colour.setAlpha(alpha);
            // RGB32 has no alpha channel, so the see-through case needs ARGB32 for its alpha to
            // reach the PNG.
            QImage image(TileMapView::kTileSize, TileMapView::kTileSize, alpha < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            image.fill(colour);
            return LocalAiServer::status(200, tileImageBytes(image), "image/png");
        };
        TileMapView& view = open(baseOf(server), c.size, c.zoom, 0.0, 0.0);
        view.setGround(ground);
        QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 20000);
        for (const TileKey& key : view.visibleTiles()) ASSERT_TRUE(view.hasTile(key)) << key.x << "/" << key.y;
        // The position comes back as x = longitude and y = latitude, while tileFor takes the
        // latitude first. Hence the swapped order further down.
        const QPointF world = view.toPosition(QPointF(c.probe));
        // Drawn over a colour of its own, so that a pixel the map leaves unpainted shows as such.
        QImage shot(view.size(), QImage::Format_RGB32);
        shot.fill(Qt::magenta);
        view.render(&shot);
        const QColor shown = shot.pixelColor(c.probe);
        if (c.groundAlone) {
            EXPECT_EQ(shown.rgb(), ground.rgb());
            continue;
        }
        // Plain source-over blending. At alpha 128, a is 0.502; tile 8/128/128 has blue 110, so
        // the pixel should be 110 * 0.502 + 255 * 0.498, about 182. The probe sits where four
        // tiles meet, and neighbours differ by one level in a channel, which the tolerance of 2
        // also takes in.
        const QColor tile = tileColour(TileMapView::tileFor(world.y(), world.x(), int(c.zoom)));
        const double a = c.alpha / 255.0;
        EXPECT_NEAR(shown.red(), tile.red() * a + ground.red() * (1 - a), 2);
        EXPECT_NEAR(shown.green(), tile.green() * a + ground.green() * (1 - a), 2);
        EXPECT_NEAR(shown.blue(), tile.blue() * a + ground.blue() * (1 - a), 2);
    }
}

// A map scrolled out of its window's view asks for no tile, however its camera moves, until it
// comes into view.
TEST_F(TileMap, AMapOutOfViewAsksForNoTileUntilItIsShown) {
    // Declared before the scroll area, so it outlives both maps, which the scroll area destroys
    // together with the column it takes over.
    LocalAiServer server;
    server.fallback = [](const LocalAiServer::Request& r) { return tileReply(r.path); };
    appSettings().setMapTileBase(baseOf(server));
    QScrollArea window;
    window.resize(300, 300);
    auto* column = new QWidget;
    column->setFixedSize(280, 2000);
    auto* near = new TileMapView(column);
    near->setGeometry(0, 0, 256, 256);
    near->moveTo({kTehranLat, kTehranLng}, 8);
    auto* far = new TileMapView(column);
    far->setGeometry(0, 1600, 256, 256);
    far->moveTo({-33.8688, 151.2093}, 8);
    window.setWidget(column);
    window.show();
    // Both maps ask the same server, so a request is credited to a map by its path. This works
    // because the two places lie far apart, around columns 164 and 235 at zoom 8, and share no
    // tile.
    const auto asked = [&](const TileMapView& view) {
        QSet<QByteArray> paths;
        for (const TileKey& k : view.visibleTiles()) paths.insert(QStringLiteral("/%1/%2/%3.png").arg(k.z).arg(k.x).arg(k.y).toLatin1());
        return std::count_if(server.requests().cbegin(), server.requests().cend(), [&](const auto& r) { return paths.contains(r.path); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(near->settled(), 20000);
    // The far map's camera moves; the view's own turns have run once the near map has its tiles.
    far->setCenter(-33.0, 151.0);
    // One degree north brings row 99 into the near map's frame, so it has something new to fetch.
    // Its settling marks the point by which the far map would have asked as well.
    near->setCenter(kTehranLat + 1, kTehranLng + 1);
    QTRY_VERIFY_WITH_TIMEOUT(near->settled(), 20000);
    EXPECT_EQ(asked(*far), 0);
    EXPECT_EQ(far->decodedTileCount(), 0);
    // Scrolling is the one thing that changes for the far map here. The requests that follow come
    // from its being in view, not from another camera move.
    window.ensureWidgetVisible(far);
    QTRY_VERIFY_WITH_TIMEOUT(far->settled(), 20000);
    EXPECT_GT(asked(*far), 0);
    for (const TileKey& key : far->visibleTiles()) EXPECT_TRUE(far->hasTile(key)) << key.x << "/" << key.y;
}

TEST_F(TileMap, OnlySmallPngAndJpegTilesAreDecoded) {
    PyTileServer server;
    const TileKey middle = TileMapView::tileFor(kTehranLat, kTehranLng, 8);
    server.drawAround(middle, 3);
    // The eight neighbours of the middle tile hold the odd cases, and the tile south-west of it
    // stays good. The server names the type by the .png ending, so the JPEG, BMP and HTML files
    // are all announced as image/png and the view has to judge the bytes.
    const TileKey jpeg{8, middle.x + 1, middle.y};
    const TileKey oversized{8, middle.x - 1, middle.y};
    const TileKey tooLarge{8, middle.x, middle.y + 1};
    const TileKey bmp{8, middle.x, middle.y - 1};
    const TileKey html{8, middle.x + 1, middle.y + 1};
    const TileKey maxSide{8, middle.x - 1, middle.y - 1};
    const TileKey moved{8, middle.x + 1, middle.y - 1};
    server.put(jpeg, drawnTile(jpeg, 256, "jpeg"));
    // 513 and 512 stand on either side of the largest side length accepted; the pair pins the
    // limit exactly.
    server.put(oversized, drawnTile(oversized, 513));
    server.put(maxSide, drawnTile(maxSide, 512));
    // A small picture with bytes after its end: a decoder would read it, the cap refuses it.
    server.put(tooLarge, drawnTile(tooLarge) + QByteArray(TileMapView::kMaxTileBytes, 'x'));
    server.put(bmp, drawnTile(bmp, 256, "bmp"));
    server.put(html, "<html><body>not a tile</body></html>");
    // A folder where a tile should be: the server answers with a redirect, which is not followed.
    QDir().remove(QStringLiteral("%1/8/%2/%3.png").arg(server.folder()).arg(moved.x).arg(moved.y));
    // The drawn file had to be removed first, as a folder cannot be made where a file of that name
    // stands.
    QDir().mkpath(QStringLiteral("%1/8/%2/%3.png").arg(server.folder()).arg(moved.x).arg(moved.y));
    QFile index(QStringLiteral("%1/8/%2/%3.png/index.html").arg(server.folder()).arg(moved.x).arg(moved.y));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The redirect leads to this index file, which holds a proper picture. A view that followed it
    // would get good bytes, so the expected failure does not come from a bad picture.
    index.write(drawnTile(moved));
    index.close();
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    // At 900 by 900 the view reaches columns 162 to 166 and rows 99 to 102, so all the special
    // tiles are visible and get asked for.
    TileMapView& view = open(base, QSize(900, 900));
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 20000);
    EXPECT_TRUE(view.hasTile(middle));
    EXPECT_TRUE(view.hasTile(jpeg));
    EXPECT_TRUE(view.hasTile(maxSide));
    for (const TileKey& bad : {oversized, tooLarge, bmp, html, moved}) {
        EXPECT_FALSE(view.hasTile(bad)) << bad.x << "/" << bad.y;
        EXPECT_TRUE(view.tileFailed(bad)) << bad.x << "/" << bad.y;
    }
    // A failed tile leaves the loading ground.
    const QImage shot = view.grab().toImage();
    // At a whole zoom level one tile is 256 pixels, so this is the same spot inside the tile to
    // the north, the BMP one.
    const QPointF bmpAt = view.toScreen(kTehranLat, kTehranLng) + QPointF(0, -256);
    const QPointF middleAt = view.toScreen(kTehranLat, kTehranLng);
    EXPECT_EQ(shot.pixelColor(bmpAt.toPoint()).rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
    EXPECT_EQ(shot.pixelColor(middleAt.toPoint()).rgb(), tileColour(middle).rgb());
}

// A tile whose stored copy is no picture fails cleanly and is asked of the network again, not
// read from the disk cache a second time; the good tiles around it come from the cache.
TEST_F(TileMap, AStoredTileThatIsNoPictureFailsAndIsFetchedAgain) {
    const TileKey middle = TileMapView::tileFor(kTehranLat, kTehranLng, 8);
    const QByteArray tilePath = QStringLiteral("/8/%1/%2.png").arg(middle.x).arg(middle.y).toLatin1();
    // The handler captures this by reference, so clearing it later changes the answers of the
    // running server.
    bool broken = true;
    LocalAiServer server;
    server.fallback = [&](const LocalAiServer::Request& r) {
        // The bytes begin with the real PNG signature and then break off. A check of the first
        // bytes lets them through, and the failure comes in the decoder, after the answer could
        // already have been stored.
        LocalAiServer::Reply reply = r.path == tilePath && broken
                                         ? LocalAiServer::status(200, QByteArrayLiteral("\x89PNG\r\n\x1a\n cut off here"), "image/png")
                                         : tileReply(r.path);
        // Fresh for an hour: a cache that keeps the copy serves it without asking.
        reply.headers.push_back({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")});
        return reply;
    };
    TileMapView& view = open(baseOf(server));
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 20000);
    EXPECT_TRUE(view.tileFailed(middle));
    EXPECT_FALSE(view.hasTile(middle));
    // Marks where the second view's requests begin in the server's list.
    const qsizetype asked = server.requests().size();
    // The same view again, the server now giving the right bytes.
    broken = false;
    // This destroys the first view, so the checks from here on go through _view and not the
    // earlier reference.
    open(baseOf(server));
    QTRY_VERIFY_WITH_TIMEOUT(_view->settled(), 20000);
    ASSERT_TRUE(_view->hasTile(middle)) << "the broken copy was served again";
    for (const TileKey& key : _view->visibleTiles()) EXPECT_TRUE(_view->hasTile(key)) << key.x << "/" << key.y;
    QStringList again;
    for (qsizetype i = asked; i < server.requests().size(); ++i) again << QString::fromLatin1(server.requests()[i].path);
    EXPECT_EQ(again, QStringList{QString::fromLatin1(tilePath)}) << "only the broken tile goes out again";
    const QImage shot = _view->grab().toImage();
    const QPointF at = _view->toScreen(kTehranLat, kTehranLng);
    EXPECT_EQ(shot.pixelColor(at.toPoint()).rgb(), tileColour(middle).rgb());
}

TEST_F(TileMap, AtMostSixRequestsRunAtOnceAcrossViewsAndHosts) {
    LocalAiServer server;
    server.fallback = [](const LocalAiServer::Request& r) { return tileReply(r.path); };
    // Held answers keep their requests open, so the number waiting at the server is the number
    // running at once.
    server.setHolding(true);
    // A view of 1024 by 1024 covers at least 16 tiles, far more than six, so each of the two views
    // could fill the limit alone.
    TileMapView& first = open(baseOf(server), QSize(1024, 1024));
    // A second view on another name of the same computer: Qt's own limit per host would allow six more.
    appSettings().setMapTileBase(baseOf(server).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")));
    TileMapView second;
    second.resize(1024, 1024);
    second.setCenter(-33.8688, 151.2093);
    second.setZoom(8);
    second.show();
    QTRY_COMPARE_WITH_TIMEOUT(server.held(), TileMapView::kMaxRequests, 20000);
    // Waits for something that must not happen, so a passing run spends the full 1.5 seconds here.
    // Checking once would miss a seventh request that came a little later.
    EXPECT_FALSE(QTest::qWaitFor([&] { return server.held() > TileMapView::kMaxRequests; }, 1500));
    EXPECT_EQ(TileMapView::requestsInFlight(), TileMapView::kMaxRequests);
    // As answers come the rest follow, never more than six at a time.
    int most = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The count is taken before each release, when the number of waiting requests is at
            // its highest for that turn.
            most = std::max(most, server.held());
            if (server.held() > 0) server.release();
            return first.settled() && second.settled();
        },
        30000));
    EXPECT_LE(most, TileMapView::kMaxRequests);
    EXPECT_TRUE(first.hasTile(TileMapView::tileFor(kTehranLat, kTehranLng, 8)));
    EXPECT_TRUE(second.hasTile(TileMapView::tileFor(-33.8688, 151.2093, 8)));
}

TEST_F(TileMap, DecodedTilesAreCappedAndTileNumbersStayInThePyramid) {
    LocalAiServer server;
    server.fallback = [](const LocalAiServer::Request& r) { return tileReply(r.path); };
    // The start is close to the 180th meridian on purpose. At zoom 9 the centre is at x = 511.93
    // and the view reaches two tiles to each side, so columns 512 and 513 must wrap to 0 and 1.
    TileMapView& view = open(baseOf(server), QSize(1024, 1024), 9, 84.9, 179.95);
    QSignalSpy done(&view, &TileMapView::tileDone);
    for (int step = 0; step < 14; ++step) {
        // Waiting at each stop lets its tiles arrive before the camera leaves, so they all count
        // towards the cap.
        QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 30000);
        view.setCenter(84.9 - step * 3.5, 179.95 - step * 0.7);
    }
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 30000);
    // More tiles have finished than may be kept. Without this the next check could not tell a
    // working cap from a walk that was too short.
    EXPECT_GT(done.size(), TileMapView::kMaxDecoded);
    EXPECT_EQ(view.decodedTileCount(), TileMapView::kMaxDecoded);
    // Dropping old tiles must not touch those on screen.
    for (const TileKey& key : view.visibleTiles()) EXPECT_TRUE(view.hasTile(key));
    // Far beyond the deepest level. The loop below then checks the zoom, column and row of each
    // request, from the walk as well as from this jump.
    view.setZoom(40);
    QTRY_VERIFY_WITH_TIMEOUT(view.settled(), 30000);
    for (const auto& request : server.requests()) {
        const QStringList parts = QString::fromLatin1(request.path).remove(QStringLiteral(".png")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        ASSERT_EQ(parts.size(), 3) << request.path.toStdString();
        const int z = parts[0].toInt();
        const int n = 1 << z;
        EXPECT_TRUE(z >= 0 && z <= TileMapView::kMaxZoom) << request.path.toStdString();
        EXPECT_TRUE(parts[1].toInt() >= 0 && parts[1].toInt() < n) << request.path.toStdString();
        EXPECT_TRUE(parts[2].toInt() >= 0 && parts[2].toInt() < n) << request.path.toStdString();
        EXPECT_EQ(request.headers.value("user-agent"), QByteArray("Zelvora/1.0 (com.vantrel.zelvora)"));
    }
}

TEST_F(TileMap, TileHostsFollowTheEndpointRuleAndTlsMustBeTrusted) {
    QTemporaryDir folder;
    QString error;
    const auto tls = makeLoopbackTls(folder.path(), &error);
    ASSERT_TRUE(tls.has_value()) << error.toStdString();
    LocalAiServer server(tls->server);
    server.fallback = [](const LocalAiServer::Request& r) { return tileReply(r.path); };
    const TileKey middle = TileMapView::tileFor(kTehranLat, kTehranLng, 8);
    // Trust is given before the view opens, since its first requests already need it.
    AiHttp::setExtraTrustForTests(tls->trust);
    {
        TileMapView& trusted = open(baseOf(server));
        QTRY_VERIFY_WITH_TIMEOUT(trusted.hasTile(middle), 20000);
    }
    AiHttp::setExtraTrustForTests({});
    // The trusted view has stored the middle tile. Left in the cache, it could be shown without
    // any connection, and the refusal would go untested.
    TileMapView::clearDiskCacheForTests();
    {
        const qsizetype before = server.requests().size();
        TileMapView& untrusted = open(baseOf(server));
        QTRY_VERIFY_WITH_TIMEOUT(untrusted.settled(), 20000);
        EXPECT_TRUE(untrusted.tileFailed(middle));
        // The connection ends in the TLS handshake, before an HTTP request is sent, so the
        // server's list must not grow.
        EXPECT_EQ(server.requests().size(), before);
    }
    // Plain http to another computer is never asked. The refused TLS requests may still be ending.
    QTRY_COMPARE_WITH_TIMEOUT(TileMapView::requestsInFlight(), 0, 20000);
    const qsizetype asked = server.requests().size();
    TileMapView& outside = open(QStringLiteral("http://example.com"));
    // Gives the view a turn of the event loop in which it would send its requests; without it the
    // zero below would prove little.
    QApplication::processEvents();
    EXPECT_EQ(TileMapView::requestsInFlight(), 0);
    EXPECT_FALSE(outside.hasTile(middle));
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(TileMap, DragWheelDoubleClickAndPinchMoveAndZoomTheMap) {
    TileMapView& view = open(kNoTiles);
    // A drag of one tile to the right moves the centre one tile west.
    const double lng0 = view.centerLng();
    // At zoom 8 the world is 256 * 256 pixels wide, so 256 pixels are 360 / 256 = 1.40625 degrees.
    // The centre goes from 51.389 to 49.98275.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(356, 100), view.mapToGlobal(QPointF(356, 100)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    EXPECT_NEAR(view.centerLng(), lng0 - 360.0 / 256, 1e-9);
    // Let go after standing still: no fling.
    QMouseEvent still(QEvent::MouseMove, QPointF(356, 100), view.mapToGlobal(QPointF(356, 100)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &still);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(356, 100));
    EXPECT_NEAR(view.centerLng(), lng0 - 360.0 / 256, 1e-9);

    // The wheel zooms by half a level around the pointer, which keeps its place.
    const QPointF at(400, 80);
    const QPointF worldBefore(view.centerLng(), view.centerLat());
    // Gives the horizontal place under a point as a fraction of the world's width: the centre's
    // fraction plus the distance from the middle of the view, 256, over the world's width in
    // pixels.
    auto placeUnder = [&](const QPointF& p) {
        const double scale = 256 * std::exp2(view.zoom());
        const double mx = (view.centerLng() + 180) / 360 + (p.x() - 256) / scale;
        return mx;
    };
    const double underBefore = placeUnder(at);
    // 120 is one notch of a common wheel. The pointer is 144 pixels right of the middle; that is
    // 0.002197 of the world at zoom 8 but 0.001554 at 8.5, so the centre has to move about 0.23
    // degrees east to keep the place under it.
    QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 8.5);
    EXPECT_NEAR(placeUnder(at), underBefore, 1e-9);
    // Zooming around the middle of the view would leave the centre alone, so the centre must have
    // moved.
    EXPECT_NE(view.centerLng(), worldBefore.x());

    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(256, 170));
    EXPECT_DOUBLE_EQ(view.zoom(), 9.5);

    const QPointingDevice* pad = QPointingDevice::primaryPointingDevice();
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, pad, 2, QPointF(256, 170), QPointF(256, 170), view.mapToGlobal(QPointF(256, 170)), 1.0, {}, 0);
    QApplication::sendEvent(&view, &pinch);
    EXPECT_NEAR(view.zoom(), 10.5, 1e-9);
    const double lngNow = view.centerLng();
    // A rotation arrives as the same kind of event as the pinch but must change neither zoom nor
    // centre.
    QNativeGestureEvent turn(Qt::RotateNativeGesture, pad, 2, QPointF(256, 170), QPointF(256, 170), view.mapToGlobal(QPointF(256, 170)), 45.0, {}, 0);
    QApplication::sendEvent(&view, &turn);
    EXPECT_NEAR(view.zoom(), 10.5, 1e-9);
    EXPECT_DOUBLE_EQ(view.centerLng(), lngNow);

    // A quick drag let go while moving carries on by itself.
    view.setZoom(8);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    for (int x = 110; x <= 200; x += 10) {
        QMouseEvent quick(QEvent::MouseMove, QPointF(x, 100), view.mapToGlobal(QPointF(x, 100)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &quick);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 100));
    const double released = view.centerLng();
    // Measured from the release, so the drag's own movement does not count. The drag went right,
    // so the map goes on to the west; 0.05 degrees is about 9 pixels at zoom 8.
    QTRY_VERIFY_WITH_TIMEOUT(view.centerLng() < released - 0.05, 10000);
}

TEST_F(TileMap, PinsStandOnTheirPlace) {
    TileMapView& view = open(kNoTiles);
    auto pins = std::make_unique<TileMapPins>();
    pins->add({kTehranLat, kTehranLng, u8("테헤란")});
    view.addLayer(std::move(pins));
    // The pointer was moved into the view, so the layer is looked up by its type.
    ASSERT_NE(view.layer<TileMapPins>(), nullptr);
    const QImage shot = view.grab().toImage();
    // The red pin just above its tip; the white label box above the pin.
    const QColor pin = shot.pixelColor(256, 170 - 8);
    // The ground without tiles is light grey, 229 in each channel. It would pass the test on red,
    // so the one on green is needed too.
    EXPECT_GT(pin.red(), 180);
    EXPECT_LT(pin.green(), 100);
    const QColor label = shot.pixelColor(256, 170 - TileMapPins::kBoxHeight + 3);
    // The limit of 235 lies above the grey ground's 229, so bare ground cannot pass for the white
    // box.
    EXPECT_GT(label.lightness(), 235);
}

} // namespace
} // namespace zelvora::test
