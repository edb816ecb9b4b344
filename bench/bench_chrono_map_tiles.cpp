// The chronology's event maps on tiles from a loopback server: the map block's first full view
// beside curl fetching the same tiles one after another and their decoding and drawing, and
// panning a journey stop's map (route, numbered stops, pins) over tiles already decoded.
#include "bench_support.h"
#include "tile_bench_support.h"

#include "research/board/tile_map_fixture.h"
#include "services/settings/app_settings.h"
#include "ui/chronology/chrono_event_map.h"
#include "ui/chronology/chrono_panel_host.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

test::PyTileServer& chronoTiles() {
    static auto* server = new test::PyTileServer();
    return *server;
}
QString& chronoTileBase() {
    static QString base;
    return base;
}

// The screen's side of the map block, as the one-pane detail gives it.
class BenchMapHost : public ChronoPanelHost {
  public:
    explicit BenchMapHost(QWidget* widget) : _widget(widget) {}
    bool hostWide() const override { return false; }
    std::optional<QString> hostTag() const override { return std::nullopt; }
    QColor _tColor(const QString&) const override { return QColor(0x9A7B00); }
    QString _tLabel(const QString& track) const override { return track; }
    void _openTag(const QString&, bool) override {}
    QList<EvPtr> _tagEvents(const QString&, bool) const override { return {}; }
    void openFromTagList(const EvPtr&) override {}
    void backToTagList() override {}
    void _restore(const EvPtr&) override {}
    QWidget* _eventMap(const EvPtr&, QWidget*) override { return nullptr; }
    void _pickMap(int) override {}
    void _goPlaceMap(const QString&) override {}
    QWidget* hostWidget() override { return _widget; }

  private:
    QWidget* _widget;
};

EvPtr chronoBenchEvent(const char* json) { return std::make_shared<const Ev>(Json::parse(json)); }

// A journey of nine located stops around (35, 125).
QList<EvPtr>& journeyStops() {
    static QList<EvPtr> stops = [] {
        QList<EvPtr> out;
        for (int n = 1; n <= 9; ++n)
            out << std::make_shared<const Ev>(Json{{"id", "jr_b_" + std::to_string(n)},
                                                  {"track", "jr_b"},
                                                  {"title", "stop " + std::to_string(n)},
                                                  {"jrNo", n},
                                                  {"lat", 30.0 + n},
                                                  {"lng", 120.0 + n},
                                                  {"places", Json::array({"P" + std::to_string(n)})}});
        return out;
    }();
    return stops;
}

// The detail's column, 420 wide, holding the event's map block.
struct ShownBlock {
    QWidget column;
    BenchMapHost host{&column};
    ChronoMapState state;
    TileMapView* view = nullptr;

    explicit ShownBlock(const EvPtr& ev) {
        auto* col = new QVBoxLayout(&column);
        const ChronoMapSources sources{nullptr, journeyStops(), {}};
        if (QWidget* block = ChronoEventMap::_eventMap(&host, ev, state, sources, &column)) {
            col->addWidget(block);
            view = block->findChild<TileMapView*>();
        }
        col->addStretch(1);
        column.resize(420, 400);
        column.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

const EvPtr& singleEvent() {
    static const EvPtr ev = chronoBenchEvent(R"({"id":"b1","track":"세계 타비르 역사","title":"한 곳","lat":35.1,"lng":129.0})");
    return ev;
}

// The span ends with the full view drawn: closing the block is no part of its first view, here
// or in the floor.
void BM_ChronoEventMapFirstFullView(benchmark::State& state) {
    appSettings().setMapTileBase(chronoTileBase());
    for (auto _ : state) {
        state.PauseTiming();
        TileMapView::clearDiskCacheForTests();
        state.ResumeTiming();
        auto shown = std::make_unique<ShownBlock>(singleEvent());
        if (!shown->view || !bench::waitMapSettled(*shown->view)) {
            state.SkipWithError("the map did not fill");
            break;
        }
        benchmark::DoNotOptimize(shown->column.grab());
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_ChronoCurlSameTiles", 1.5);
}
// Half a second a repetition, as curl's: the runner's tenth of a second held some twenty views
// over three threads and a server a neighbour's burst slows.
BENCHMARK(BM_ChronoEventMapFirstFullView)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The bare form of the first view: curl fetching the same tiles one after another (its own time,
// not its process start), then each tile's bytes decoded and drawn into a picture of the map's
// size, as the view must before it shows them.
void BM_ChronoCurlSameTiles(benchmark::State& state) {
    QStringList urls;
    QList<QByteArray> bytes;
    QSize mapSize;
    {
        // The tiles the block's first view shows, as the block itself lists them.
        ShownBlock shown(singleEvent());
        if (shown.view) {
            mapSize = shown.view->size();
            for (const TileKey& key : shown.view->visibleTiles()) {
                urls << QStringLiteral("%1/%2/%3/%4.png").arg(chronoTileBase()).arg(key.z).arg(key.x).arg(key.y);
                QFile file(QStringLiteral("%1/%2/%3/%4.png").arg(chronoTiles().folder()).arg(key.z).arg(key.x).arg(key.y));
                if (file.open(QIODevice::ReadOnly)) bytes << file.readAll();
            }
        }
    }
    if (urls.isEmpty() || bytes.size() != urls.size()) state.SkipWithError("no tiles to fetch");
    QImage view(mapSize.isEmpty() ? QSize(1, 1) : mapSize, QImage::Format_RGB32);
    for (auto _ : state) {
        const double seconds = bench::curlTransferSeconds(urls);
        if (seconds < 0) {
            state.SkipWithError("curl failed");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        QPainter p(&view);
        int x = 0;
        for (const QByteArray& b : bytes) {
            p.drawImage(QPoint(x, 0), QImage::fromData(b, "PNG"));
            x = (x + TileMapView::kTileSize) % view.width();
        }
        p.end();
        state.SetIterationTime(seconds + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["tiles"] = double(urls.size());
    bench::setFloor(state, "", "curl time_total, then decode and draw");
}
BENCHMARK(BM_ChronoCurlSameTiles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ChronoJourneyMapPan(benchmark::State& state) {
    appSettings().setMapTileBase(chronoTileBase());
    ShownBlock shown(journeyStops()[4]);
    if (!shown.view || !bench::waitMapSettled(*shown.view)) {
        state.SkipWithError("the map did not fill");
        return;
    }
    TileMapView& view = *shown.view;
    const double lat = view.centerLat();
    const double lng = view.centerLng();
    int step = 0;
    // A gesture: twenty steps out and twenty back.
    for (auto _ : bench::frames(state, 40)) {
        // Back and forth over the same decoded tiles, one frame painted each time.
        const double dx = (step++ / 20) % 2 == 0 ? 0.02 : -0.02;
        view.setCenter(view.centerLat(), view.centerLng() + dx);
        view.repaint();
    }
    view.setCenter(lat, lng);
    state.counters["decoded"] = view.decodedTileCount();
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_ChronoJourneyMapPan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 40);

} // namespace

int main(int argc, char** argv) {
    // The first view and curl's fetch of the same tiles are a few milliseconds each, on a server
    // and threads that a neighbour's burst slows: their repetitions are shuffled in with each other.
    return bench::runBenchmarksInterleaved(argc, argv, [] {
        auto& server = chronoTiles();
        for (int z = 4; z <= 9; ++z)
            for (const auto& [lat, lng] : {std::pair{35.1, 129.0}, std::pair{35.0, 125.0}}) server.drawAround(TileMapView::tileFor(lat, lng, z), 3);
        chronoTileBase() = server.start();
        if (chronoTileBase().isEmpty()) qFatal("the tile server did not start");
        std::printf("tiles from %s\n", qPrintable(chronoTileBase()));
    });
}
