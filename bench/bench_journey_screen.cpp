// The journey screen: its first frame for a 200-stop journey against parsing the journey and
// painting a bare list of its visible rows; a list scroll frame; a journey reference resolved over
// the cached journeys.
#include "bench_support.h"
#include "journey_bench_floor.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/journey_data.h"
#include "support/await_task.h"
#include "ui/records/journeys/journey_screen.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct JsBenchData {
    QTemporaryDir assets;
    QTemporaryDir ws;
    QByteArray text;
};

JsBenchData& jsData() {
    static auto* d = new JsBenchData();
    return *d;
}

void prepareJourneyScreen() {
    JsBenchData& d = jsData();
    QRandomGenerator rng(122);
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    for (const QString& id : journeyIds()) {
        Json stops = Json::array();
        for (int i = 0; i < 200; ++i) {
            const std::string sid = "s" + std::to_string(i);
            stops.push_back({{"id", sid}, {"name_ko", bench::hangulSyllables(rng, 4).toStdString()}, {"name_en", "Stop " + sid},
                             {"event_en", "What happened at the stop, told in a sentence or two of plain words."},
                             {"city", "City"}, {"country", "Land"}, {"date_from", "1863-04-22"}, {"period", i < 100 ? "a" : "b"},
                             {"lat", rng.bounded(120.0) - 60}, {"lng", rng.bounded(300.0) - 150}});
        }
        const QByteArray text = QByteArray::fromStdString(Json{{"id", id.toStdString()}, {"title_en", "Journey"}, {"stops", stops}}.dump());
        QFile f(folder + u'/' + id + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        if (d.text.isEmpty()) d.text = text;
    }
    AssetBundle::setRootFolderForTests(d.assets.path());
    bench::openEmptyWorkspace(d.ws);
}

// The floor: the journey parsed and a bare list of the same rows laid out and painted once.
void BM_JourneyParseAndRowsFloor(benchmark::State& state) {
    for (auto _ : state)
        if (!bench::journeyParseAndRows(jsData().text)) state.SkipWithError("journey did not parse");
}
BENCHMARK(BM_JourneyParseAndRowsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JourneyScreenFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<JourneyData> j = JourneyData::fromText(jsData().text);
        if (!j) state.SkipWithError("journey did not parse");
        JourneyScreen screen(std::move(*j));
        screen.resize(420, 820);
        benchmark::DoNotOptimize(screen.grab());
    }
    bench::setTarget(state, "BM_JourneyParseAndRowsFloor", 1.5);
}
BENCHMARK(BM_JourneyScreenFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JourneyListScrollFrame(benchmark::State& state) {
    std::optional<JourneyData> j = JourneyData::fromText(jsData().text);
    JourneyScreen screen(std::move(*j));
    screen.resize(420, 820);
    (void)screen.grab();
    QScrollBar* bar = screen.stopList()->verticalScrollBar();
    int step = 90;
    for (auto _ : bench::frames(state)) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        benchmark::DoNotOptimize(screen.stopList()->viewport()->grab());
    }
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_JourneyListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

void BM_OpenJourneyRef(benchmark::State& state) {
    test::awaitTask(journeysCached(), 30000);
    const QString refId = QStringLiteral("jrn_") + journeyIds().last() + QStringLiteral("_s199");
    for (auto _ : state)
        if (!test::awaitTask(openJourneyRef(nullptr, refId, QString()), 30000)) state.SkipWithError("reference not found");
    bench::setTimeTarget(state, 1);
}
BENCHMARK(BM_OpenJourneyRef)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepareJourneyScreen); }
