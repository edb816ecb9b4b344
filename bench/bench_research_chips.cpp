// The people board's name index over 10,000 events against a plain loop counting the same names
// into a QHash, and a keystroke in its find field over 5,000 names with the index kept.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/views/rs_tag_board.h"

#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kTagEvents = 10000;
// Names per spelling, not in total: 인물 0 to 4999 and Person 0 to 4999 make 10,000 distinct names
// once trimmed.
constexpr int kTagNames = 5000;

// Built on the first call and shared after that, so the benchmarks read the same events and must
// not change them. Each calls it before its loop, which keeps the building out of the timings.
std::shared_ptr<RsEventList> tagEvents() {
    static const std::shared_ptr<RsEventList> list = [] {
        auto out = std::make_shared<RsEventList>();
        for (int i = 0; i < kTagEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("t%1").arg(i), QString(), QStringLiteral("Track %1").arg(i % 27));
            e->year = QString::number(1817 + i % 200);
            e->title = QStringLiteral("사건 %1").arg(i);
            // One event in twenty, 500 in all, is a person whose title equals the first name in
            // its own people list.
            if (i % 20 == 0) {
                e->extra["kind"] = "person";
                e->title = QStringLiteral("인물 %1").arg(i % kTagNames);
            }
            // Event 1 gets 인물 1, Person 7 and 인물 13. As 7 shares no factor with 5000, the middle
            // name runs through every number; its outer spaces give the trimming work to do.
            e->people = {QStringLiteral("인물 %1").arg(i % kTagNames), QStringLiteral(" Person %1 ").arg((i * 7) % kTagNames),
                         QStringLiteral("인물 %1").arg((i * 13) % kTagNames)};
            out->append(e);
        }
        return out;
    }();
    return list;
}

void BM_TagIndexPeople(benchmark::State& state) {
    // The reference outlives the returned pointer because the static list keeps the events alive.
    const RsEventList& events = *tagEvents();
    qsizetype names = 0;
    for (auto _ : state) names += rsTbBuildIndex(events, true).names.size();
    benchmark::DoNotOptimize(names);
    bench::setFloor(state, "BM_TagIndexFloorQHashCount");
}
BENCHMARK(BM_TagIndexPeople)->Unit(benchmark::kMillisecond);

void BM_TagIndexFloorQHashCount(benchmark::State& state) {
    const RsEventList& events = *tagEvents();
    qsizetype names = 0;
    for (auto _ : state) {
        // A new, unreserved table each pass, so its growth is part of the time.
        QHash<QString, int> counts;
        for (const auto& e : events)
            for (const QString& raw : e->people) {
                const QString name = raw.trimmed();
                // A name not yet in the table starts at zero, then counts one.
                if (!name.isEmpty()) ++counts[name];
            }
        names += counts.size();
    }
    benchmark::DoNotOptimize(names);
}
BENCHMARK(BM_TagIndexFloorQHashCount)->Unit(benchmark::kMillisecond);

// The keystrokes of typing "person 12": each a new find text over the kept index.
const QStringList kTagKeys = {QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("per"), QStringLiteral("pers"),
                              QStringLiteral("perso"), QStringLiteral("person"), QStringLiteral("person "),
                              QStringLiteral("person 1"), QStringLiteral("person 12")};

void BM_TagFindKeystroke(benchmark::State& state) {
    // Built before the loop, so a keystroke's time holds no indexing.
    const RsTbIndex index = rsTbBuildIndex(*tagEvents(), true);
    if (index.names.size() < kTagNames) state.SkipWithError("fewer names than asked");
    qsizetype kept = 0;
    // Runs on across gestures and wraps at nine: after "person 12" comes "p" again.
    int n = 0;
    // A gesture: the phrase typed.
    for (auto _ : bench::frames(state, int(kTagKeys.size()))) kept += rsTbKept(index, true, kTagKeys[n++ % kTagKeys.size()], false, 0).size();
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_TagFindKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
