// The word diff of the proofreading review: the bounded walk beside the full table at 2,000 tokens
// a side, alone at 40,000 tokens a side with its added memory, and the two diff lines of 40,000
// tokens beside QTextDocument::setHtml of the same coloured spans.
#include "bench_support.h"
#include "services/agenda/word_diff.h"
#include "ui/agenda/diff_line.h"

#include <QRandomGenerator>
#include <QTextDocument>
#include <sys/resource.h>

using namespace zelvora;

namespace {

// Two texts of `tokens` tokens (words and the spaces between), the second with one word in
// twenty replaced, as a proofreading leaves them.
std::pair<QString, QString> wordDiffTexts(int tokens) {
    QRandomGenerator rng(97);
    QStringList a;
    for (int k = 0; k < tokens / 2; ++k) a << QStringLiteral("w%1").arg(rng.bounded(3000));
    QStringList b = a;
    for (QString& w : b)
        if (rng.bounded(20) == 0) w = QStringLiteral("x%1").arg(rng.bounded(3000));
    return {a.join(u' '), b.join(u' ')};
}

long wordDiffMaxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_FloorWordDiffFullTable2000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(2000);
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::computeByFullTable(a, b));
    bench::setFloor(state, "BM_FloorWordDiffFullTable2000");
}

void BM_WordDiff2000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(2000);
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::compute(a, b));
    bench::setTarget(state, "BM_FloorWordDiffFullTable2000", 1);
}

void BM_WordDiff40000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(40000);
    const long before = wordDiffMaxRssKb();
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::compute(a, b));
    state.counters["added_rss_kb"] = double(wordDiffMaxRssKb() - before);
    bench::setTimeTarget(state, 1000, "memory<=64MB");
}

void BM_FloorSetHtml40000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(40000);
    const WordDiff d = WordDiff::compute(a, b);
    const QString html = DiffLine::html(QStringLiteral("Before"), d.before, true, 12.5) +
                         DiffLine::html(QStringLiteral("After"), d.after, false, 12.5);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setTextWidth(600);
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.size());
    }
    bench::setFloor(state, "BM_FloorSetHtml40000");
}

void BM_DiffLines40000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(40000);
    const WordDiff d = WordDiff::compute(a, b);
    for (auto _ : state) {
        QWidget panel;
        DiffLine before(QStringLiteral("Before"), d.before, true, 12.5, &panel);
        DiffLine after(QStringLiteral("After"), d.after, false, 12.5, &panel);
        benchmark::DoNotOptimize(before.heightForWidth(600) + after.heightForWidth(600));
    }
    bench::setTarget(state, "BM_FloorSetHtml40000", 1.5);
}

} // namespace

BENCHMARK(BM_FloorWordDiffFullTable2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiff2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiff40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSetHtml40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffLines40000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
