// The calendar's day panel asks for the sun times of a day at the saved place, and the calendar
// lists the faith's events of a year on every month it shows. Both have absolute targets; the
// walk over a year's dates that the feasts rest on is shown beside them.
#include "bench_support.h"
#include "services/calendar/sun_times.h"
#include "services/calendar/tavir_calendar.h"
#include "services/calendar/tavir_holy_days.h"

#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

void BM_SunTimesOf(benchmark::State& state) {
    const QString zone = QStringLiteral("Asia/Seoul");
    SunTimes::of(2025, 1, 1, zone, 37.5665, 126.978); // loads the zone
    int day = 0;
    for (auto _ : state) {
        const QDate d = QDate(2025, 1, 1).addDays(day++ % 365);
        benchmark::DoNotOptimize(SunTimes::of(d.year(), d.month(), d.day(), zone, 37.5665, 126.978));
    }
    if (!SunTimes::of(2025, 3, 20, zone, 37.5665, 126.978).sunrise) state.SkipWithError("no sunrise in Seoul");
    bench::setTimeTarget(state, 0.020);
}
BENCHMARK(BM_SunTimesOf)->Unit(benchmark::kMicrosecond);

void BM_YearOfFaithDatesFloor(benchmark::State& state) {
    for (auto _ : state) {
        int firsts = 0;
        for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(1))
            firsts += TavirCalendar::fromGregorian(d).day == 1 ? 1 : 0;
        benchmark::DoNotOptimize(firsts);
    }
}
BENCHMARK(BM_YearOfFaithDatesFloor)->Unit(benchmark::kMicrosecond);

void BM_HolyDaysForYear(benchmark::State& state) {
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TavirHolyDays::forYear(2000 + i++ % 100));
    if (TavirHolyDays::forYear(2025).size() != 30) state.SkipWithError("not 30 events");
    bench::setTimeTarget(state, 1.0, "floor=BM_YearOfFaithDatesFloor (shown, not a target)");
}
BENCHMARK(BM_HolyDaysForYear)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
