// Spans of one 1,000-character Korean paragraph with about 20 glossary names, a few highlights
// and a gem focus: highlight runs alone, runs with ruby as the reader asks for an uncached
// paragraph, and a ruby cache hit.
#include "bench_support.h"
#include "support/temp_home.h"
#include "ui/reader/highlight_spans.h"

#include <QApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// The input the three benchmarks share, built once and then only read.
struct Corpus {
    QString glossary;
    QString paragraph;
    QList<WqmHighlight> highlights;
    SpanFocus focus;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        // The fixed seed gives the same names and text on every run, which keeps the figures
        // comparable. The draws depend on their order, so one more draw near the top changes
        // everything after it.
        QRandomGenerator rng(11);
        QStringList names, lines;
        for (int i = 0; i < 2000; ++i) {
            // bounded(3) gives 0 to 2, so a name has three to five syllables.
            names << bench::hangulSyllables(rng, 3 + int(rng.bounded(3)));
            lines << QStringLiteral("Name%1 = %2").arg(i).arg(names.last());
        }
        out.glossary = lines.join(QLatin1Char('\n'));
        int placed = 0;
        while (out.paragraph.size() < 1000) {
            // About one word in eight is a name, which gives some twenty per paragraph.
            if (rng.bounded(8) == 0) {
                // The particle is joined to the name, so the name has to be found at the start of
                // a longer word.
                out.paragraph += names[int(rng.bounded(2000))] + QStringLiteral("는");
                ++placed;
            } else {
                out.paragraph += bench::hangulSyllables(rng, 2 + int(rng.bounded(3)));
            }
            out.paragraph += rng.bounded(9) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        // The last word can run past the limit; the cut makes the length exactly 1,000.
        out.paragraph.truncate(1000);
        // The quotes start at 100, 270, 440, 610 and 780 and are 40 long, so they do not overlap
        // and the last ends at 820, inside the text.
        for (int i = 0; i < 5; ++i)
            out.highlights << WqmHighlight::make(out.paragraph.mid(100 + i * 170, 40), QStringLiteral("g"));
        // This quote is not taken from the paragraph, unlike the five above, and stands for a
        // highlight without a match.
        out.highlights << WqmHighlight::make(QStringLiteral("없는 인용"), QStringLiteral("y"));
        // The focus covers 420 to 449 and the third highlight 440 to 479, so ten characters carry
        // both. The leading 1 is the number the benchmarks pass first to build() and styled().
        out.focus = {1, QStringLiteral("gem:1"), out.paragraph.mid(420, 30), QString()};
        return out;
    }();
    return c;
}

void BM_HighlightRuns1000Chars(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HighlightSpans::build(1, c.paragraph, QStringLiteral("ko"), c.highlights, c.focus));
}

void BM_RunsAndRuby1000Chars(benchmark::State& state) {
    // Installed before the loop, so setting up the dictionary is not timed.
    bench::installKoreanDictionary(corpus().glossary);
    const Corpus& c = corpus();
    qsizetype names = 0;
    for (auto _ : state) {
        const StyledParagraph s =
            HighlightSpans::styled(1, c.paragraph, QStringLiteral("ko"), c.highlights, c.focus, true);
        // Reported as a counter: a value near twenty shows that the glossary names were really
        // found.
        names = s.ruby.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["names"] = double(names);
}

void BM_RubyCacheHit(benchmark::State& state) {
    bench::installKoreanDictionary(corpus().glossary);
    RubySpanCache cache;
    const QString key = RubySpanCache::key(1, 15, QStringLiteral("Noto Sans KR"), std::nullopt, 1.6);
    // Fills the new cache, so that every timed call asks for an entry that is already there. The
    // key is also built beforehand and costs nothing in the loop.
    cache.spans(key, corpus().paragraph);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.spans(key, corpus().paragraph).size());
}

} // namespace

BENCHMARK(BM_HighlightRuns1000Chars)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RunsAndRuby1000Chars)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RubyCacheHit)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
