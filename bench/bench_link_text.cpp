// Link text: the spans of texts made of dotted labels with no top-level name, where the link
// pattern's own backtracking is quadratic, beside one bare pass that classifies each character.
#include "bench_support.h"
#include "ui/browser/link_text.h"

#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Labels of varied length joined by dots, a blank now and then, and no top-level name.
QString hostileDottedLabels(int length) {
    QString text;
    text.reserve(length);
    int i = 0;
    while (text.size() < length) {
        text += QStringLiteral("ab-c9").left(1 + i % 5);
        text += (i % 97 == 96) ? QLatin1Char(' ') : QLatin1Char('.');
        ++i;
    }
    text.truncate(length);
    return text;
}

void BM_LinkTextSpans(benchmark::State& state) {
    const QString text = hostileDottedLabels(int(state.range(0)));
    for (auto _ : state) {
        const QList<LinkSpan> spans = linkTextSpans(text);
        if (spans.size() != 1) state.SkipWithError("the text holds no link");
        benchmark::DoNotOptimize(spans);
    }
    bench::setTarget(state, "BM_CharacterPassFloor/" + std::to_string(state.range(0)), 0,
                     state.range(0) >= 100000 ? 20 : 1);
}

// The least any matcher does: look at every character once.
void BM_CharacterPassFloor(benchmark::State& state) {
    const QString text = hostileDottedLabels(int(state.range(0)));
    for (auto _ : state) {
        qsizetype labels = 0;
        for (const QChar c : text) labels += (c.isLetterOrNumber() || c == QLatin1Char('-')) ? 1 : 0;
        benchmark::DoNotOptimize(labels);
    }
}

BENCHMARK(BM_LinkTextSpans)->Arg(100000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CharacterPassFloor)->Arg(100000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {});
}
