// Warming the four built-in view presets over 10,000 events: each preset's call of the master
// filter when its condition is not cached yet (one runs every 16 ms, so each must fit in a frame),
// against a plain loop that skips the same columns, kinds and grades and sorts with the same order.
#include "bench_support.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_master_filter.h"
#include "services/research/board/rs_presets.h"

#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kPresetEvents = 10000;

// Cards spread over the built-in tracks, the velmar group and a user's column, of every kind and grade.
std::shared_ptr<RsEventList> presetEvents() {
    static const std::shared_ptr<RsEventList> list = [] {
        QStringList tracks = kRsTracks() + kRsVelmarCols();
        tracks.append(QStringLiteral("나의 칸"));
        const QStringList kinds = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight"), QStringLiteral("person"),
                                   QStringLiteral("photo")};
        auto out = std::make_shared<RsEventList>();
        for (int i = 0; i < kPresetEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("r1700000000000_%1").arg(i), QString(), tracks[i % tracks.size()]);
            e->year = QString::number(1817 + i % 200);
            e->title = QStringLiteral("사건 %1").arg(i);
            if (i % 7) e->extra["kind"] = kinds[i % kinds.size()].toStdString();
            if (i % 4) e->extra["importance"] = i % 4;
            out->append(e);
        }
        return out;
    }();
    return list;
}

RsMvCondition presetCondition(int index) {
    return *rsPresetCondition(rsBuiltinPresets().at(index));
}

void BM_PresetWarmCall(benchmark::State& state) {
    ResearchStore store;
    store.events = presetEvents();
    const QList<Book> books;
    const RsMvCondition cond = presetCondition(int(state.range(0)));
    qsizetype kept = 0;
    for (auto _ : state) {
        // A page's filter meets the preset's condition for the first time.
        RsMasterFilter filter;
        filter.setGradeSorter(&rsSortByGrade);
        kept += filter.events(store, books, cond)->size();
        if (filter.computed() != 1) state.SkipWithError("the filter did not compute the list");
    }
    benchmark::DoNotOptimize(kept);
    bench::setTarget(state, "BM_PresetFloorLoop/" + std::to_string(state.range(0)), 1.5, 16);
}

void BM_PresetFloorLoop(benchmark::State& state) {
    const RsEventList& events = *presetEvents();
    const RsMvCondition cond = presetCondition(int(state.range(0)));
    qsizetype kept = 0;
    for (auto _ : state) {
        RsEventList out;
        for (const auto& e : events) {
            if (cond.offTracks.contains(e->track) || !cond.kinds.contains(rsKindOf(*e))) continue;
            if (!cond.grades.isEmpty() && !cond.grades.contains(rsGradeOf(*e))) continue;
            out.append(e);
        }
        if (cond.sortByGrade) rsSortByGrade(out);
        kept += out.size();
    }
    benchmark::DoNotOptimize(kept);
}

// Each preset's call right before its floor: a millisecond of scattered reads swings with what
// the machine's other programs do to the caches, and the four calls timed before the four floors
// met another second of it (a preset's ratio went from 1.1 to 1.8 between two runs minutes apart).
BENCHMARK(BM_PresetWarmCall)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetFloorLoop)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetWarmCall)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetFloorLoop)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetWarmCall)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetFloorLoop)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetWarmCall)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetFloorLoop)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
