// Place maps: one geocoding search against a loopback stand-in beside curl's time_total for the
// same request, a map block's first full view from a loopback tile server beside curl fetching the
// same tiles one after another and their decoding and drawing, and panning over decoded tiles.
#include "bench_support.h"

#include "research/board/tile_map_fixture.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "ui/research/board/cards/place_maps_block.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

using namespace zelvora;

namespace {

constexpr double kLat = 35.6892;
constexpr double kLng = 51.3890;

test::LocalAiServer& geocoder() {
    static auto* server = [] {
        auto* s = new test::LocalAiServer();
        s->fallback = [](const test::LocalAiServer::Request&) {
            return test::LocalAiServer::status(
                200, R"([{"place_id":1,"lat":"35.6892","lon":"51.3890","display_name":"Tehran, Iran"},)"
                     R"({"place_id":2,"lat":"32.6539","lon":"51.6660","display_name":"Isfahan, Iran"}])");
        };
        return s;
    }();
    return *server;
}

QString geocoderBase() {
    return QStringLiteral("http://127.0.0.1:%1").arg(QUrl(geocoder().url(QStringLiteral("/"))).port());
}

test::PyTileServer& tiles() {
    static auto* server = new test::PyTileServer();
    return *server;
}
QString& tileBase() {
    static QString base;
    return base;
}
// The same tiles from a server of their own for the bare form: the stand-in answers one
// connection at a time, and the block's network keeps a connection open that it has not sent on
// yet, which held curl's first request until the stand-in dropped it five seconds later.
test::PyTileServer& floorTiles() {
    static auto* server = new test::PyTileServer();
    return *server;
}
QString& floorTileBase() {
    static QString base;
    return base;
}

// curl's own time for the transfers, summed, so that its process start is not counted.
double curlSeconds(const QStringList& urls) {
    QStringList args{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("%{time_total}\\n")};
    for (const QString& url : urls) args << QStringLiteral("-o") << QStringLiteral("/dev/null") << url;
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    // The geocoder stand-in answers on this thread: wait with the event loop running, woken by the end.
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (curl.state() != QProcess::NotRunning) loop.exec();
    if (curl.state() != QProcess::NotRunning || curl.exitCode() != 0) return -1;
    double total = 0;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) total += line.toDouble();
    return total;
}

void BM_GeocodeSearch(benchmark::State& state) {
    appSettings().setGeocoderBase(geocoderBase());
    rsGeoSetTimingForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(8000), std::chrono::milliseconds(10000));
    static int n = 0;
    for (auto _ : state) {
        // A name never asked before: the search goes out each time.
        const auto found = test::awaitTask(rsGeocode(QStringLiteral("bench place %1").arg(++n)), 15000);
        if (!found) state.SkipWithError("no result");
    }
    rsGeoSetTimingForTests(std::chrono::milliseconds(1100), std::chrono::milliseconds(8000), std::chrono::milliseconds(10000));
    bench::setTarget(state, "BM_CurlGeocodeSearch", 1, 20);
}
BENCHMARK(BM_GeocodeSearch)->Unit(benchmark::kMillisecond);

void BM_CurlGeocodeSearch(benchmark::State& state) {
    const QString url = geocoderBase() + QStringLiteral("/search?format=json&limit=6&q=bench+place");
    for (auto _ : state) {
        const double seconds = curlSeconds({url});
        if (seconds < 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    bench::setFloor(state, "", "curl time_total");
}
BENCHMARK(BM_CurlGeocodeSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Woken by each tile, not by a polling step.
bool waitSettled(TileMapView& map) {
    QEventLoop loop;
    QObject::connect(&map, &TileMapView::tileDone, &loop, [&] {
        if (map.settled()) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QCoreApplication::sendPostedEvents();
    if (!map.settled()) loop.exec();
    return map.settled();
}

// The tiles of the block's map and where it shows each (its top left corner in the map).
struct BlockTile {
    QString url;
    QPoint at;
};
QList<BlockTile> blockTiles(const QString& base) {
    TileMapView probe;
    probe.resize(560 - 132, 340);
    probe.setCenter(kLat, kLng);
    probe.setZoom(8);
    QList<BlockTile> shown;
    for (const TileKey& key : probe.visibleTiles()) {
        const double n = double(1 << key.z);
        const double lng = key.x / n * 360.0 - 180.0;
        const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * key.y / n))) * 180.0 / std::numbers::pi;
        shown.append({QStringLiteral("%1/%2/%3/%4.png").arg(base).arg(key.z).arg(key.x).arg(key.y),
                      probe.toScreen(lat, lng).toPoint()});
    }
    return shown;
}

QStringList blockTileUrls(const QString& base) {
    QStringList urls;
    for (const BlockTile& tile : blockTiles(base)) urls << tile.url;
    return urls;
}

// The bare form of a first full view: curl fetching the same tiles one after another (its own
// time, not its process start), then each tile's bytes decoded and drawn into a picture of the
// map's size where the view shows it.
class BareFirstView {
  public:
    BareFirstView()
        : _shown(blockTiles(floorTileBase())), _urls(blockTileUrls(floorTileBase())), _view(560 - 132, 340, QImage::Format_RGB32) {
        for (const QString& url : _urls) {
            QFile file(floorTiles().folder() + QUrl(url).path());
            if (!file.open(QIODevice::ReadOnly)) {
                error = "a tile is missing";
                return;
            }
            _bytes << file.readAll();
        }
        QRegion covered;
        for (const BlockTile& tile : _shown) covered += QRect(tile.at, QSize(TileMapView::kTileSize, TileMapView::kTileSize));
        if (!(QRegion(_view.rect()) - covered).isEmpty()) error = "the tiles do not cover the map";
    }
    std::string error;
    qsizetype tileCount() const { return _urls.size(); }

    // Its time in seconds, or below zero when curl failed.
    double run() {
        const double seconds = curlSeconds(_urls);
        if (seconds < 0) return -1;
        const auto t0 = std::chrono::steady_clock::now();
        QPainter p(&_view);
        for (qsizetype i = 0; i < _bytes.size(); ++i) p.drawImage(_shown[i].at, QImage::fromData(_bytes[i], "PNG"));
        p.end();
        return seconds + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

  private:
    QList<BlockTile> _shown;
    QStringList _urls;
    QList<QByteArray> _bytes;
    QImage _view;
};

// Every pass times the bare form too, the two in turn, which goes first changing at each pass, so
// that both meet the same stretch of the machine: the block does most of its work on the UI
// thread, the bare form most of it in curl and the tile server, and in repetitions of their own
// one whole run put the block at 1.67 times its floor where runs of the program alone put it at
// 1.13 to 1.25.
void BM_MapBlockFirstFullView(benchmark::State& state) {
    appSettings().setMapTileBase(tileBase());
    BareFirstView floor;
    if (!floor.error.empty()) {
        state.SkipWithError(floor.error.c_str());
        return;
    }
    const qsizetype tileCount = floor.tileCount();
    // The block opens inside a window already on screen, as on the board: a window of its own
    // each time would time the window system making and mapping one.
    QWidget board;
    board.resize(560, 400);
    board.show();
    if (!QTest::qWaitForWindowExposed(&board, 20000)) {
        state.SkipWithError("the window did not show");
        return;
    }
    // Its time in ns, the block's going included, or below zero with the error set.
    const auto firstView = [&]() -> qint64 {
        TileMapView::clearDiskCacheForTests();
        // The board's repaint after the last block went is no part of this one.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        {
            RsPlaceMaps maps({QStringLiteral("테헤란"), QStringLiteral("바그다드")}, {}, nullptr, QStringLiteral("bench"), &board);
            maps.resize(560, 400);
            maps.show();
            auto* map = maps.block() ? maps.block()->findChild<TileMapView*>() : nullptr;
            if (!map || !waitSettled(*map)) {
                state.SkipWithError("the map did not fill");
                return -1;
            }
            // Settled counts failed tiles too: the first full view is every tile of it drawn.
            const QList<TileKey> shown = map->visibleTiles();
            if (shown.size() != tileCount ||
                !std::all_of(shown.cbegin(), shown.cend(), [map](const TileKey& k) { return map->hasTile(k); })) {
                state.SkipWithError("a tile of the first view did not come");
                return -1;
            }
            benchmark::DoNotOptimize(maps.grab());
        }
        return clock.nsecsElapsed();
    };
    qint64 viewNs = 0;
    double floorSeconds = 0;
    bool floorFirst = false;
    const auto runFloor = [&] {
        const double seconds = floor.run();
        if (seconds < 0) state.SkipWithError("curl failed");
        else floorSeconds += seconds;
        return seconds >= 0;
    };
    for (auto _ : state) {
        if (floorFirst && !runFloor()) break;
        const qint64 ns = firstView();
        if (ns < 0 || (!floorFirst && !runFloor())) break;
        floorFirst = !floorFirst;
        viewNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["tiles"] = double(tileCount);
    if (floorSeconds > 0 && state.iterations() > 0) {
        state.counters["paired_floor_ms"] = floorSeconds * 1e3 / double(state.iterations());
        state.counters["paired_ratio"] = double(viewNs) / 1e9 / floorSeconds;
    }
    bench::setTarget(state, "BM_FloorCurlDecodeDrawSameTiles", 1.5, 0, "paired=BM_FloorCurlDecodeDrawSameTiles");
}
BENCHMARK(BM_MapBlockFirstFullView)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bare form alone, in passes of its own.
void BM_FloorCurlDecodeDrawSameTiles(benchmark::State& state) {
    BareFirstView floor;
    if (!floor.error.empty()) {
        state.SkipWithError(floor.error.c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = floor.run();
        if (seconds < 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["tiles"] = double(floor.tileCount());
    bench::setFloor(state, "", "curl time_total, then decode and draw");
}
BENCHMARK(BM_FloorCurlDecodeDrawSameTiles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanOverDecodedTiles(benchmark::State& state) {
    appSettings().setMapTileBase(tileBase());
    TileMapView view;
    view.resize(560 - 132, 340);
    view.setCenter(kLat, kLng);
    view.setZoom(8);
    view.show();
    if (!QTest::qWaitFor([&] { return view.settled(); }, 20000)) state.SkipWithError("no tiles");
    int step = 0;
    // A gesture: twenty steps out and twenty back.
    for (auto _ : bench::frames(state, 40)) {
        // Back and forth over the same tiles, one frame painted each time.
        const double dx = (step++ / 20) % 2 == 0 ? 0.01 : -0.01;
        view.setCenter(view.centerLat(), view.centerLng() + dx);
        view.repaint();
    }
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_PanOverDecodedTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 40);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarksInterleaved(argc, argv, [] {
        for (test::PyTileServer* server : {&tiles(), &floorTiles()})
            for (const auto& [lat, lng] : {std::pair{kLat, kLng}, std::pair{33.3152, 44.3661}})
                server->drawAround(TileMapView::tileFor(lat, lng, 8), 3);
        tileBase() = tiles().start();
        floorTileBase() = floorTiles().start();
        if (tileBase().isEmpty() || floorTileBase().isEmpty()) qFatal("the tile server did not start");
        std::printf("tiles from %s, for the bare form from %s\n", qPrintable(tileBase()), qPrintable(floorTileBase()));
        researchStore().placeMaps.insert(QStringLiteral("테헤란"), QStringLiteral("35.6892,51.3890"));
        researchStore().placeMaps.insert(QStringLiteral("바그다드"), QStringLiteral("33.3152,44.3661"));
    });
}
