// The chronology's event maps: the place index over many events and journey stops, against one
// pass that reads the same names and points bare and puts them into a QHash.
#include "bench_support.h"

#include "ui/chronology/chrono_map_points.h"

#include <QHash>
#include <QRandomGenerator>
#include <cstdlib>
#include <cstring>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct ChronoMapBenchData {
    QList<EvPtr> events;
    QList<EvPtr> stops;
    QHash<QString, QPointF> docPlaces;
};

ChronoMapBenchData& mapData() {
    static ChronoMapBenchData d;
    return d;
}

void prepareMaps() {
    QRandomGenerator rng(106);
    ChronoMapBenchData& d = mapData();
    for (int i = 0; i < 10000; ++i) {
        const double lat = rng.bounded(170.0) - 85;
        const double lng = rng.bounded(360.0) - 180;
        Json e = {{"id", "e" + std::to_string(i)},
                  {"places", Json::array({bench::hangulSyllables(rng, 3).toStdString()})},
                  {"links", Json::array({QStringLiteral("https://maps.example/?q=%1%2C%2").arg(lat).arg(lng).toStdString()})}};
        d.events << std::make_shared<const Ev>(std::move(e));
    }
    for (int i = 0; i < 500; ++i) {
        Json s = {{"id", "jr_b_" + std::to_string(i)},
                  {"jrNo", i},
                  {"lat", rng.bounded(170.0) - 85},
                  {"lng", rng.bounded(360.0) - 180},
                  {"places", Json::array({bench::hangulSyllables(rng, 3).toStdString()})}};
        d.stops << std::make_shared<const Ev>(std::move(s));
    }
}

// The floor: the same names and points into a QHash in one pass, each event's point read bare from
// its link as the index reads it (the number after "q=", an encoded comma, the second number).
void BM_ChronoMapIndexFloor(benchmark::State& state) {
    const ChronoMapBenchData& d = mapData();
    for (auto _ : state) {
        QHash<QString, QPointF> index;
        for (const EvPtr& s : d.stops)
            index.insert(s->places().first(), QPointF(s->map()["lat"].get<double>(), s->map()["lng"].get<double>()));
        for (const EvPtr& e : d.events) {
            const QString name = QString::fromStdString(e->map()["places"][0].get_ref<const std::string&>());
            if (index.contains(name)) continue;
            const std::string& link = e->map()["links"][0].get_ref<const std::string&>();
            const size_t q = link.find("?q=");
            if (q == std::string::npos) continue;
            char* end = nullptr;
            const double lat = std::strtod(link.c_str() + q + 3, &end);
            if (std::strncmp(end, "%2C", 3) != 0) continue;
            const double lng = std::strtod(end + 3, nullptr);
            index.insert(name, QPointF(lat, lng));
        }
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_ChronoMapIndexFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoMapIndex(benchmark::State& state) {
    const ChronoMapBenchData& d = mapData();
    for (auto _ : state) {
        ChronoMapPoints index;
        benchmark::DoNotOptimize(index._llOf(QStringLiteral("없는 곳"), d.docPlaces, d.stops, d.events));
        benchmark::DoNotOptimize(index.size());
    }
    bench::setTarget(state, "BM_ChronoMapIndexFloor", 1.5);
}
BENCHMARK(BM_ChronoMapIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepareMaps); }
