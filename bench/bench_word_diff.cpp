// The word diff of the proofreading review: the bounded walk beside one pass of bit-parallel LCS
// rows over the same tokens (and the full table for reference) at 2,000 tokens a side, alone at 40,000 tokens a side with its added memory, and the two diff lines of 40,000
// tokens beside QTextDocument::setHtml of the same coloured spans.
#include "bench_support.h"
#include "services/agenda/word_diff.h"
#include "ui/agenda/diff_line.h"

#include <QRandomGenerator>
#include <QHash>
#include <QTextDocument>
#include <bit>
#include <cstdint>
#include <vector>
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

// A reference: the same walk over the whole table, which costs more than the bounded walk.
void BM_WordDiffFullTable2000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(2000);
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::computeByFullTable(a, b));
    state.SetLabel("a reference: the whole table");
}

// Runs of spaces and of anything else, each token as its number.
std::vector<int> wordDiffTokenIds(const QString& text, QHash<QStringView, int>& ids) {
    std::vector<int> out;
    qsizetype start = 0;
    for (qsizetype k = 1; k <= text.size(); ++k)
        if (k == text.size() || text[k].isSpace() != text[k - 1].isSpace()) {
            const QStringView token = QStringView(text).mid(start, k - start);
            auto it = ids.constFind(token);
            if (it == ids.constEnd()) it = ids.insert(token, int(ids.size()));
            out.push_back(it.value());
            start = k;
        }
    return out;
}

// The floor: both texts cut into tokens and numbered, and the length of their longest common
// subsequence in one pass of bit-parallel rows (the least an LCS word diff computes), with no
// walk back.
void BM_FloorWordDiffLcsRows2000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(2000);
    for (auto _ : state) {
        QHash<QStringView, int> ids;
        const std::vector<int> x = wordDiffTokenIds(a, ids);
        const std::vector<int> y = wordDiffTokenIds(b, ids);
        const size_t words = (y.size() + 63) / 64;
        std::vector<std::vector<uint64_t>> match(ids.size(), std::vector<uint64_t>(words, 0));
        for (size_t k = 0; k < y.size(); ++k) match[size_t(y[k])][k / 64] |= uint64_t(1) << (k % 64);
        std::vector<uint64_t> row(words, ~uint64_t(0));
        for (const int token : x) {
            const uint64_t* m = match[size_t(token)].data();
            uint64_t carry = 0;
            for (size_t w = 0; w < words; ++w) {
                const uint64_t v = row[w], u = v & m[w];
                const uint64_t sum = v + u, withCarry = sum + carry;
                carry = (sum < v) | (withCarry < sum);
                row[w] = withCarry | (v & ~m[w]);
            }
        }
        qsizetype zeros = 0;
        for (size_t w = 0; w < words; ++w)
            zeros += std::popcount(~row[w] & (w + 1 < words || y.size() % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (y.size() % 64)) - 1));
        benchmark::DoNotOptimize(zeros);
    }
}

void BM_WordDiff2000(benchmark::State& state) {
    const auto [a, b] = wordDiffTexts(2000);
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::compute(a, b));
    bench::setFloor(state, "BM_FloorWordDiffLcsRows2000");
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

BENCHMARK(BM_WordDiffFullTable2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorWordDiffLcsRows2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiff2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiff40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSetHtml40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffLines40000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
