// The life map's layer load: the pilgrimage places and nine journeys of 2,000 stops made into
// points, against parsing the same journey texts with the JSON library.
#include "bench_support.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/pilgrimage_store.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "ui/records/journeys/life_map_layers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

// The texts are the same bytes as the journey files under the assets folder, so the floor parses
// what the layers load without reading any file.
struct LifeMapBenchData {
    QTemporaryDir assets;
    QList<QByteArray> texts;
    std::unique_ptr<test::FakeShellOpener> shell;
};

// Allocated once and never deleted, so nothing in it is torn down during static destruction; main
// releases the shell itself.
LifeMapBenchData& lmData() {
    static auto* d = new LifeMapBenchData();
    return *d;
}

// The order matters: the fake shell must answer for the documents folder before the places load,
// and the asset root moves only after that, since the temporary folder holds nothing but journeys.
void prepareLifeMap() {
    LifeMapBenchData& d = lmData();
    const QString docs = test::TempHome::current()->documents();
    QDir().mkpath(docs);
    d.shell = std::make_unique<test::FakeShellOpener>();
    d.shell->onDocumentsFolder = [docs]() -> std::optional<QString> { return docs; };
    // The shipped places, read before the asset root moves.
    test::awaitTask(PilgrimageStore::instance().load(), 30000);
    // A fixed seed gives the same coordinates on each run, so timings of different runs compare
    // like with like.
    QRandomGenerator rng(109);
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    for (int j = 0; j < journeyIds().size(); ++j) {
        Json stops = Json::array();
        // With nine journeys this comes to 2 * 223 + 7 * 222 = 2,000 stops.
        for (int i = 0; i < (j < 2 ? 223 : 222); ++i)
            stops.push_back({{"id", "s" + std::to_string(i)}, {"name_en", "Stop"}, {"event_en", "What happened there."},
                             {"date_from", "1863-04-22"}, {"city", "City"}, {"lat", rng.bounded(120.0) - 60}, {"lng", rng.bounded(300.0) - 150}});
        const QByteArray text = QByteArray::fromStdString(Json{{"id", journeyIds()[j].toStdString()}, {"stops", stops}}.dump());
        QFile f(folder + u'/' + journeyIds()[j] + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        d.texts << text;
    }
    AssetBundle::setRootFolderForTests(d.assets.path());
}

void BM_LifeMapParseFloor(benchmark::State& state) {
    for (auto _ : state)
        for (const QByteArray& t : lmData().texts) benchmark::DoNotOptimize(Json::parse(t.constData(), t.constData() + t.size()));
}
BENCHMARK(BM_LifeMapParseFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LifeMapLoadLayers(benchmark::State& state) {
    for (auto _ : state) {
        // A new object for each iteration, so no layers from the one before are left in it.
        LifeMapLayers layers;
        test::awaitTask(layers._loadLayers(), 30000);
        // The count is that of a journey after the first two, which has 222 stops. A load that
        // lost the files or some stops is reported as an error instead of passing as a fast time.
        if (layers._countOf(QStringLiteral("dannor")) != 222) state.SkipWithError("journeys did not load");
    }
    bench::setTarget(state, "BM_LifeMapParseFloor", 2);
}
BENCHMARK(BM_LifeMapLoadLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int rc = zelvora::bench::runBenchmarks(argc, argv, prepareLifeMap);
    // The fake shell has to outlive the benchmarks, so it is released after they finish, and the
    // result is kept until then.
    lmData().shell.reset();
    return rc;
}
