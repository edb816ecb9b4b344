// The year guess of a card's texts, which the editor's row runs on every keystroke: a 50 KB text
// with 1,000 year mentions against a bare global match of the same year pattern and the grade
// head over the same text.
#include "bench_support.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/year_infer.h"
#include "util/js_text.h"

#include <QRegularExpression>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

const QString& benchText() {
    static const QString text = [] {
        QString t = QStringLiteral("〔2·국가〕 ");
        int year = 1817;
        for (int i = 0; i < 1000; ++i) {
            t += QStringLiteral("그 해 %1년 %2월 %3일, 일이 있었다. ")
                     .arg(year)
                     .arg(1 + year % 12)
                     .arg(1 + year % 28);
            year = year == 2000 ? 1817 : year + 1;
        }
        return t;
    }();
    return text;
}

int yearMentions() {
    int n = 0;
    for (qsizetype at = benchText().indexOf(u'년'); at >= 0; at = benchText().indexOf(u'년', at + 1)) ++n;
    return n;
}

void BM_BareYearMatchFloor(benchmark::State& state) {
    QString pattern = QStringLiteral("(?<![0-9가-힣A-Za-z])(1[0-9]{3}|20[0-4][0-9]|[5-9][0-9]{2})\\s*년(?:\\s*(\\d{1,2})\\s*월)?"
                                     "(?:\\s*(\\d{1,2})\\s*일)?");
    pattern.replace(QStringLiteral("\\s"), jsSpaceClass());
    pattern.replace(QStringLiteral("\\d"), QStringLiteral("[0-9]"));
    const QRegularExpression re(pattern);
    re.optimize();
    // As many to a gesture as the guesses below.
    for (auto _ : bench::frames(state, 10)) {
        benchmark::DoNotOptimize(rsKoGradeHeadLen(benchText()));
        int n = 0;
        for (auto it = re.globalMatch(benchText()); it.hasNext();) {
            benchmark::DoNotOptimize(it.next().captured(1));
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.counters["mentions"] = yearMentions();
    state.counters["utf8_bytes"] = double(benchText().toUtf8().size());
}
BENCHMARK(BM_BareYearMatchFloor)->Unit(benchmark::kMillisecond);

void BM_InferYear(benchmark::State& state) {
    const QStringList texts{benchText()};
    // A gesture: ten keystrokes in the card's row, each guessing again.
    for (auto _ : bench::frames(state, 10)) benchmark::DoNotOptimize(rsInferYear(texts));
    const std::optional<RsYearGuess> guess = rsInferYear(texts);
    if (!guess || guess->year != QStringLiteral("1817") || guess->yearCount < 100) state.SkipWithError("no year found");
    bench::setTarget(state, "BM_BareYearMatchFloor", 1.5);
}
BENCHMARK(BM_InferYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
