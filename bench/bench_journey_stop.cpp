// The journey screen over tiles served on this machine: its first frame for a 200-stop journey
// against parsing the journey and painting a bare list of its visible rows; a map pan frame over
// cached tiles; the reveal of the far end of the list; and the stop editor's save against a raw
// put of the same text in the synced list store.
#include "bench_support.h"
#include "journey_bench_floor.h"

#include "platform/asset_bundle.h"
#include "research/board/tile_map_fixture.h"
#include "services/records/journey_data.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/records/journeys/journey_screen.h"
#include "ui/records/journeys/journey_stop_editor.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "util/json_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;
constexpr double kJbLat = 32.0;
constexpr double kJbLng = 35.0;

struct JbData {
    QTemporaryDir assets;
    QTemporaryDir ws;
    QByteArray text;
    std::unique_ptr<test::PyTileServer> tiles;
    std::unique_ptr<JourneyScreen> shown;
};

JbData& jbData() {
    static auto* d = new JbData();
    return *d;
}

void prepareJourneyStop() {
    JbData& d = jbData();
    QRandomGenerator rng(104);
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    Json stops = Json::array();
    for (int i = 0; i < 200; ++i) {
        const std::string sid = "s" + std::to_string(i);
        Json refs = Json::array();
        if (i % 3 == 0) refs.push_back({{"title", "Chronicle"}, {"author", "Nabil"}, {"year", 1932}, {"url", "https://tavir.org/c"}});
        stops.push_back({{"id", sid}, {"name_ko", bench::hangulSyllables(rng, 4).toStdString()}, {"name_en", "Stop " + sid},
                         {"event_en", "What happened at the stop, told in a sentence or two of plain words."},
                         {"city", "City"}, {"country", "Land"}, {"date_from", "1863-04-22"}, {"period", i < 100 ? "a" : "b"},
                         {"refs", refs}, {"lat", kJbLat + rng.bounded(3.0) - 1.5}, {"lng", kJbLng + rng.bounded(3.0) - 1.5}});
    }
    d.text = QByteArray::fromStdString(Json{{"id", "dannor"}, {"title_en", "Journey"}, {"stops", stops}}.dump());
    QFile f(folder + QStringLiteral("/dannor.json"));
    f.open(QIODevice::WriteOnly);
    f.write(d.text);
    f.close();
    AssetBundle::setRootFolderForTests(d.assets.path());
    bench::openEmptyWorkspace(d.ws);
    d.tiles = std::make_unique<test::PyTileServer>();
    for (int z = 5; z <= 9; ++z) d.tiles->drawAround(TileMapView::tileFor(kJbLat, kJbLng, z), z < 8 ? 3 : 5);
    const QString base = d.tiles->start();
    lifeMapTileSettings().street.tileTemplate = base + QStringLiteral("/{z}/{x}/{y}.png");
}

JourneyData jbJourney(benchmark::State& state) {
    std::optional<JourneyData> j = JourneyData::fromText(jbData().text);
    if (!j) {
        state.SkipWithError("journey did not parse");
        return {};
    }
    return *j;
}

// The screen shown, fitted and its tiles in.
JourneyScreen* jbShown(benchmark::State& state) {
    JbData& d = jbData();
    if (d.shown) return d.shown.get();
    d.shown = std::make_unique<JourneyScreen>(jbJourney(state));
    JourneyScreen* s = d.shown.get();
    s->resize(420, 820);
    s->show();
    if (!QTest::qWaitFor([&] { return s->mapView()->ready(); }, 30000)) state.SkipWithError("map not ready");
    s->_fitAllNow();
    if (!QTest::qWaitFor([&] { return s->mapView()->settled() && TileMapView::requestsInFlight() == 0; }, 30000))
        state.SkipWithError("no tiles");
    return s;
}

// The floor: the journey parsed and a bare list of the same rows laid out and painted once.
void BM_JbParseAndRowsFloor(benchmark::State& state) {
    for (auto _ : state)
        if (!bench::journeyParseAndRows(jbData().text)) state.SkipWithError("journey did not parse");
}
BENCHMARK(BM_JbParseAndRowsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JbFirstFrameLocalTiles(benchmark::State& state) {
    for (auto _ : state) {
        JourneyScreen screen(jbJourney(state));
        screen.resize(420, 820);
        benchmark::DoNotOptimize(screen.grab());
    }
    bench::setTarget(state, "BM_JbParseAndRowsFloor", 1.5);
}
BENCHMARK(BM_JbFirstFrameLocalTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JbMapPanFrame(benchmark::State& state) {
    JourneyScreen* s = jbShown(state);
    TileMapView* map = s->mapView();
    const GeoPoint start{map->centerLat(), map->centerLng()};
    QImage frame(map->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    // A gesture: four steps out and four back.
    for (auto _ : bench::frames(state, 8)) {
        // Back and forth over the tiles already in.
        const double dx = (step++ % 8 < 4 ? 1 : -1) * 0.02;
        map->setCenter(map->centerLat(), map->centerLng() + dx);
        QPainter painter(&frame);
        map->render(&painter);
    }
    map->setCenter(start.lat, start.lng);
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_JbMapPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8 * 8);

// From the top of the list to the last row on screen: one frame and the reveal's animation.
void BM_JbGoRevealFarEnd(benchmark::State& state) {
    JourneyScreen* s = jbShown(state);
    QListView* list = s->stopList();
    QScrollBar* bar = list->verticalScrollBar();
    for (auto _ : state) {
        state.PauseTiming();
        s->_go(0, true);
        bar->setValue(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s->_goReveal(199);
        const bool shown = QTest::qWaitFor(
            [&] {
                const QRect row = list->visualRect(list->model()->index(199, 0));
                return bar->value() == bar->maximum() && list->viewport()->rect().intersects(row);
            },
            5000);
        if (!shown) state.SkipWithError("the last row did not come on screen");
    }
    bench::setTimeTarget(state, 16 + JourneyScreen::kRevealMs);
}
BENCHMARK(BM_JbGoRevealFarEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The values of one stop as the editor saves them, in two forms that take turns.
Json jbValues(const JourneyStop& stop, int turn) {
    JrnEditorCopy copy = jrnEditorCopyOf(stop);
    copy.name = QStringLiteral("Renamed %1").arg(turn % 2);
    copy.event = QStringLiteral("A corrected account of the day, turn %1.").arg(turn % 2);
    return jrnEditorValues(copy, false);
}

void BM_JbRawPutFloor(benchmark::State& state) {
    if (!listDbSyncService().isReady()) state.SkipWithError("list store not ready");
    const JourneyData j = jbJourney(state);
    int turn = 0;
    for (auto _ : state) {
        Json edits = Json::object();
        edits["dannor"][j.stops()[7].id().toStdString()] = jbValues(j.stops()[7], turn++);
        listDbSyncService().put(QStringLiteral("journey_edits_bench"), JsonText::dump(edits));
    }
}
BENCHMARK(BM_JbRawPutFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JbEditorSave(benchmark::State& state) {
    if (!listDbSyncService().isReady()) state.SkipWithError("list store not ready");
    const JourneyData j = jbJourney(state);
    const JourneyStop stop = j.stops()[7];
    int turn = 0;
    for (auto _ : state) JourneyEdits::instance().save(j.id(), stop, jbValues(stop, turn++));
    JourneyEdits::instance().reset(j.id(), stop);
    bench::setTarget(state, "BM_JbRawPutFloor", 2.0);
}
BENCHMARK(BM_JbEditorSave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareJourneyStop); }
