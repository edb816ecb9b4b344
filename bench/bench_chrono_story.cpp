// The chronology story's view of a 200 KB story, against building as many plain QLabel blocks.
#include "bench_support.h"

#include "ui/chronology/chrono_story_view.h"

#include <QLabel>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Measures how long a long generated story takes to become widgets, without showing or laying them
// out. prepareStory fills the one static data object that both benchmarks read: the markdown body
// for the view, and the block texts split from it for the plain labels. It has to run before
// either benchmark, as both would otherwise time an empty story.
struct ChronoStoryBenchData {
    QString body;
    QStringList texts;
};

ChronoStoryBenchData& storyData() {
    static ChronoStoryBenchData d;
    return d;
}

void prepareStory() {
    // The fixed seed makes the same story on every run, so figures from different runs stay
    // comparable.
    QRandomGenerator rng(106);
    ChronoStoryBenchData& d = storyData();
    int n = 0;
    // The limit counts UTF-8 bytes, where a Hangul syllable takes three, so the body has far fewer
    // characters than 204,800.
    while (d.body.toUtf8().size() < 200 * 1024) {
        switch (n++ % 6) {
        case 0: d.body += QStringLiteral("## ") + bench::hangulSyllables(rng, 8) + QLatin1Char('\n'); break;
        case 1: d.body += QStringLiteral("> ") + bench::hangulSyllables(rng, 40) + QStringLiteral("\n\n"); break;
        case 2: d.body += QStringLiteral("- ") + bench::hangulSyllables(rng, 20) + QLatin1Char('\n'); break;
        // Cases 3, 4 and 5 land here, so half of the pieces are paragraphs with bold and code
        // spans.
        default:
            d.body += bench::hangulSyllables(rng, 60) + QStringLiteral(" **") + bench::hangulSyllables(rng, 6) + QStringLiteral("** `") +
                      bench::hangulSyllables(rng, 4) + QStringLiteral("`\n\n");
        }
    }
    for (const ChronoStoryView::Block& b : ChronoStoryView::blocks(d.body, {})) d.texts << b.text;
}

// The floor: one plain label per block of the story, in one scrolling column.
void BM_ChronoStoryFloor(benchmark::State& state) {
    const ChronoStoryBenchData& d = storyData();
    for (auto _ : state) {
        // The page owns its labels, so each iteration also times their destruction.
        QWidget page;
        auto* col = new QVBoxLayout(&page);
        for (const QString& t : d.texts) {
            auto* l = new QLabel(t, &page);
            l->setWordWrap(true);
            col->addWidget(l);
        }
        benchmark::DoNotOptimize(col->count());
    }
}
BENCHMARK(BM_ChronoStoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoStoryView(benchmark::State& state) {
    const ChronoStoryBenchData& d = storyData();
    for (auto _ : state) {
        ChronoStoryView view(d.body, {}, true);
        benchmark::DoNotOptimize(view.widget());
    }
    // The name must match the floor's function name.
    bench::setTarget(state, "BM_ChronoStoryFloor", 2.0);
}
BENCHMARK(BM_ChronoStoryView)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepareStory); }
