// The centres service: the 40 nearest of 2,000 centres against a bare loop of the same haversine
// computations and one sort.
#include "bench_support.h"

#include "services/records/tavir_centers_service.h"

#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace zelvora;

namespace {

// Both benchmarks read this one list, so the service and its floor work on the same centres.
QList<TavirCenter>& centresData() {
    static QList<TavirCenter> list;
    return list;
}

void prepareCentres() {
    // The fixed seed gives the same 2,000 centres in every run. The list is appended to, so this
    // must run once: a second call would leave 4,000.
    QRandomGenerator rng(107);
    for (int i = 0; i < 2000; ++i) {
        TavirCenter c;
        c.name = QStringLiteral("Centre %1").arg(i);
        c.type = QStringLiteral("local");
        // Latitudes run from -85 up to 85, short of the poles, and longitudes from -180 up to 180.
        c.lat = rng.bounded(170.0) - 85;
        c.lng = rng.bounded(360.0) - 180;
        centresData() << c;
    }
}

void BM_NearestFloor(benchmark::State& state) {
    const QList<TavirCenter>& list = centresData();
    for (auto _ : state) {
        std::vector<std::pair<int, double>> d;
        d.reserve(size_t(list.size()));
        const double r = 3.141592653589793 / 180;
        for (int i = 0; i < list.size(); ++i) {
            // The haversine term for the query point 37.5, 127.0, which must stay the point
            // BM_Nearest40 asks for. 12742 is the Earth's diameter in km, so the distances are in
            // km.
            const double a = std::pow(std::sin((list[i].lat - 37.5) * r / 2), 2) +
                             std::cos(37.5 * r) * std::cos(list[i].lat * r) * std::pow(std::sin((list[i].lng - 127.0) * r / 2), 2);
            d.emplace_back(i, 12742 * std::asin(std::sqrt(a)));
        }
        std::sort(d.begin(), d.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
        // Index 39 is the fortieth nearest, so the list must hold at least 40 centres.
        benchmark::DoNotOptimize(d[39]);
    }
}
BENCHMARK(BM_NearestFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Nearest40(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TavirCentersService::nearestIn(centresData(), 40, 37.5, 127.0));
    bench::setTarget(state, "BM_NearestFloor", 1.5);
}
BENCHMARK(BM_Nearest40)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepareCentres); }
