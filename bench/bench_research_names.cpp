// A second pass of the board's period and name look-ups over 10,000 events, against plain QHash
// look-ups of the same keys: after the first pass only memos and maps answer.
#include "bench_support.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

// The events repeat their values: 200 years against 12 months give 600 different year and month
// pairs, and 400 names serve each of the place and person lists, so one pass asks for the same
// keys many times.
constexpr int kEvents = 10000;
constexpr int kNames = 400;

// With i below kNames the added code point stays among the Hangul syllables, so every index gives
// a different name.
QString placeName(int i) { return QStringLiteral("지명%1가").arg(QChar(0xAC00 + i)); }
QString personName(int i) { return QStringLiteral("인물%1나").arg(QChar(0xB098 + i)); }

std::vector<std::shared_ptr<ResearchEvent>>& events() {
    // Built once, on the first call. prepare() makes that call, which keeps the building out of
    // the timed loops.
    static std::vector<std::shared_ptr<ResearchEvent>> out = [] {
        std::vector<std::shared_ptr<ResearchEvent>> list;
        for (int i = 0; i < kEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("r1700000000000_%1").arg(i),
                                                     QStringLiteral("영웅 2기 · 솔바르 (1853–1892)"),
                                                     QStringLiteral("솔바르 생애"));
            e->year = QString::number(1817 + i % 200);
            e->mon = QString::number(1 + i % 12);
            e->places = {placeName(i % kNames)};
            e->people = {personName(i % kNames)};
            list.push_back(e);
        }
        return list;
    }();
    return out;
}

// The locale and the glossary are set before the warm-up loop, so the memos fill under the same
// settings that the timed passes run with.
void prepare() {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QString glossary;
    // The first arg(i) replaces both %1 marks; the two-argument call then fills %2 and %3 in one
    // step.
    for (int i = 0; i < kNames; ++i)
        glossary += QStringLiteral("Place %1 = %2\nPerson %1 = %3\n").arg(i).arg(placeName(i), personName(i));
    appSettings().setDomainGlossary(QStringLiteral("타비르 음차 규칙"), glossary);
    TranslitNames::reload();
    // The first pass fills the memos.
    for (const auto& e : events()) {
        benchmark::DoNotOptimize(rsEraOf(*e));
        benchmark::DoNotOptimize(rsName(e->places.front()));
        benchmark::DoNotOptimize(rsNameEnOf(e->people.front()));
    }
}

void BM_PlainHashLookupsFloor(benchmark::State& state) {
    QHash<QString, QString> eras, names;
    for (const auto& e : events()) {
        // The separators keep dates apart: without them month 1, day 11 and month 11, day 1 would
        // both read "111".
        eras.insert(e->year + u'|' + e->mon + u'|' + e->day + u'|' + e->phase, rsEraOf(*e));
        names.insert(e->places.front(), rsName(e->places.front()));
        names.insert(e->people.front(), rsName(e->people.front()));
    }
    for (auto _ : state)
        for (const auto& e : events()) {
            // The key is joined anew for each look-up, so the floor's time includes building that
            // string.
            benchmark::DoNotOptimize(eras.value(e->year + u'|' + e->mon + u'|' + e->day + u'|' + e->phase));
            benchmark::DoNotOptimize(names.value(e->places.front()));
            benchmark::DoNotOptimize(names.value(e->people.front()));
        }
}
BENCHMARK(BM_PlainHashLookupsFloor)->Unit(benchmark::kMillisecond);

void BM_EraAndNamesSecondPass(benchmark::State& state) {
    // One iteration is 30,000 look-ups, three for each event.
    for (auto _ : state)
        for (const auto& e : events()) {
            benchmark::DoNotOptimize(rsEraOf(*e));
            benchmark::DoNotOptimize(rsName(e->places.front()));
            benchmark::DoNotOptimize(rsNameEnOf(e->people.front()));
        }
    // Checked after the timing: index 3 must come back as the glossary's "Place 3", or the run is
    // reported as an error.
    if (rsName(placeName(3)) != QStringLiteral("Place 3")) state.SkipWithError("the glossary gave no English form");
    bench::setTarget(state, "BM_PlainHashLookupsFloor", 2);
}
BENCHMARK(BM_EraAndNamesSecondPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
