// The chronology story of 200 KB as the user first sees it: built, shown in a 480 px wide panel
// and laid out, against plain word-wrapped QLabel blocks of the same texts shown the same way.
#include "bench_support.h"

#include "ui/chronology/chrono_story_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

struct ShownStoryData {
    QString body;
    QStringList texts;
};

ShownStoryData& shownStory() {
    static ShownStoryData d;
    return d;
}

void prepareShownStory() {
    QRandomGenerator rng(1061);
    ShownStoryData& d = shownStory();
    qsizetype bytes = 0;
    for (int n = 0; bytes < 200 * 1024; ++n) {
        QString line;
        switch (n % 8) {
        case 0: line = QStringLiteral("## ") + bench::hangulSyllables(rng, 8) + QLatin1Char('\n'); break;
        case 1: line = QStringLiteral("> ") + bench::hangulSyllables(rng, 40) + QStringLiteral(" **") + bench::hangulSyllables(rng, 5) + QStringLiteral("**\n\n"); break;
        case 2: line = QStringLiteral("- ") + bench::hangulSyllables(rng, 20) + QLatin1Char('\n'); break;
        case 3: line = QStringLiteral("---\n"); break;
        case 4: line = bench::hangulSyllables(rng, 80) + QStringLiteral("\n\n"); break;
        default:
            line = bench::hangulSyllables(rng, 60) + QStringLiteral(" **") + bench::hangulSyllables(rng, 6) + QStringLiteral("** `") +
                   bench::hangulSyllables(rng, 4) + QStringLiteral("`\n\n");
        }
        bytes += line.toUtf8().size();
        d.body += line;
    }
    for (const ChronoStoryView::Block& b : ChronoStoryView::blocks(d.body, {})) d.texts << b.text;
}

// Shows `w` at the panel's size and lets every pending layout run.
void showLaidOut(QWidget& w) {
    w.resize(480, 900);
    w.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void BM_ChronoStoryShownFloor(benchmark::State& state) {
    const ShownStoryData& d = shownStory();
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        for (const QString& t : d.texts) {
            auto* l = new QLabel(t, page);
            l->setWordWrap(true);
            col->addWidget(l);
        }
        area.setWidget(page);
        showLaidOut(area);
        benchmark::DoNotOptimize(page->height());
    }
}
// Rounds of a second in each repetition: one round of a few hundred ms would stand for the
// machine's state at one moment.
BENCHMARK(BM_ChronoStoryShownFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_ChronoStoryShown(benchmark::State& state) {
    const ShownStoryData& d = shownStory();
    for (auto _ : state) {
        ChronoStoryView view(d.body, {}, true);
        showLaidOut(view);
        benchmark::DoNotOptimize(view.widget()->height());
    }
    bench::setTarget(state, "BM_ChronoStoryShownFloor", 2.0);
}
BENCHMARK(BM_ChronoStoryShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

} // namespace

// Each repetition at a moment of its own, the figure's beside the floor's.
int main(int argc, char** argv) { return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareShownStory); }
