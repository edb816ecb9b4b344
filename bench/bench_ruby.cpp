// The transliteration ruby dictionary: building it from 5,000 glossary lines, and finding the
// names of a 1,000-character Korean paragraph (the whole walk, and position by position as the
// reader asks).
#include "bench_support.h"
#include "services/glossary/translit_ruby_dict.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

struct Corpus {
    QString glossary;
    QStringList names;
    QString paragraph;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        QRandomGenerator rng(7);
        QStringList lines;
        for (int i = 0; i < 5000; ++i) {
            const QString name = bench::hangulSyllables(rng, 3 + int(rng.bounded(3)));
            out.names << name;
            // Some renderings are written with separators inside, as users do.
            const QString rendering = i % 7 == 0 ? name.left(2) + QStringLiteral("·") + name.mid(2) : name;
            lines << QStringLiteral("Name%1 = %2").arg(i).arg(rendering);
        }
        out.glossary = lines.join(QLatin1Char('\n'));
        // Words of two to four syllables, every fifth a glossary name followed by a particle.
        const char16_t* particles[] = {u"는", u"에게", u"의", u"이라고", u"와"};
        while (out.paragraph.size() < 1000) {
            if (rng.bounded(5) == 0)
                out.paragraph +=
                    out.names[int(rng.bounded(5000))] + QString::fromUtf16(particles[rng.bounded(5)]);
            else
                out.paragraph += bench::hangulSyllables(rng, 2 + int(rng.bounded(3)));
            out.paragraph += rng.bounded(8) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        out.paragraph.truncate(1000);
        return out;
    }();
    return c;
}

void BM_BuildFrom5000Lines(benchmark::State& state) {
    const Corpus& c = corpus();
    qint64 sig = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TranslitRubyDict::rebuild(c.glossary, QStringLiteral("ko"), ++sig));
}

void BM_FindRubyIn1000Chars(benchmark::State& state) {
    bench::installKoreanDictionary(corpus().glossary);
    qsizetype found = 0;
    for (auto _ : state) {
        found = TranslitRubyDict::findAll(corpus().paragraph).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["names"] = double(found);
}

// As a span builder asks: every position, each through matchAt.
void BM_MatchAtEveryPosition1000Chars(benchmark::State& state) {
    bench::installKoreanDictionary(corpus().glossary);
    const QString& text = corpus().paragraph;
    for (auto _ : state) {
        qsizetype i = 0, hits = 0;
        while (i < text.size()) {
            if (const auto m = TranslitRubyDict::matchAt(text, i)) {
                i = m->first;
                ++hits;
            } else {
                ++i;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(BM_BuildFrom5000Lines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindRubyIn1000Chars)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MatchAtEveryPosition1000Chars)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
