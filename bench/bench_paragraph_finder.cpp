// One keystroke of the paragraph finder over a 10,000-paragraph book: English and Korean text
// queries that match rarely (the whole book is walked), a number query, and making the finder
// when the sheet opens.
#include "bench_support.h"
#include "support/temp_home.h"
#include "ui/reader/paragraph_finder.h"

#include <QApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Queries lean on this list: it holds covenant, unity and justice, two of them in lower case and
// "Covenant" capitalised, but no "zebra".
const QStringList& englishWords() {
    static const QStringList w =
        QStringLiteral(
            "the of and to in that is for it with as his he be on by this are which from at or have "
            "an they not all their were but one has been who had will these more when God people world "
            "Light truth faith Covenant spirit soul heaven earth mankind unity justice love servants")
            .split(QLatin1Char(' '));
    return w;
}

QString englishBody(QRandomGenerator& rng, int words) {
    QString s;
    for (int i = 0; i < words; ++i) {
        s += englishWords()[int(rng.bounded(englishWords().size()))];
        // About one word in twelve ends a sentence, so a full stop can fall between two
        // neighbouring words of a query.
        s += rng.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return s;
}

QString koreanBody(QRandomGenerator& rng, int words) {
    QString s;
    for (int i = 0; i < words; ++i) {
        // Two to four syllables a word, since bounded(3) gives 0 to 2.
        s += bench::hangulSyllables(rng, 2 + int(rng.bounded(3)));
        s += QLatin1Char(' ');
    }
    return s;
}

// Built once, on first use, and shared by the benchmarks. The fixed seed repeats the same text in
// each run; one more or one fewer draw from rng changes all the text after it.
const QList<Paragraph>& book() {
    static const QList<Paragraph> ps = [] {
        QList<Paragraph> out;
        QRandomGenerator rng(3);
        for (int i = 0; i < 10000; ++i) {
            Paragraph p;
            p.id = i + 1;
            p.bookId = 1;
            // Ids 1, 51, 101 and so on, 200 in all, keep an empty number.
            if (i % 50 != 0) p.number = QString::number(i + 1);
            p.bodyEn = englishBody(rng, 40 + int(rng.bounded(80)));
            p.bodyKo = koreanBody(rng, 30 + int(rng.bounded(60)));
            out << p;
        }
        return out;
    }();
    return ps;
}

// A tenth of the book, 1,000 paragraphs, has a user note; the rest get a null string.
QString userNote(qint64 id) {
    return id % 10 == 0 ? QStringLiteral("사용자 번역 %1 문단").arg(id) : QString();
}

void BM_OpenFinder10000(benchmark::State& state) {
    // Builds the book before the clock starts, or the first pass would pay for it.
    book();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParagraphFinder(book(), userNote));
}

void BM_Keystroke10000(benchmark::State& state, const char* query, const char* lang) {
    // Made outside the timed loop, so a keystroke's figure holds the search alone.
    const ParagraphFinder finder(book(), userNote);
    const QString q = QString::fromUtf8(query);
    const QString l = QString::fromLatin1(lang);
    qsizetype hits = 0;
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(state, 10)) {
        // Each pass searches the whole query again, not a prefix growing letter by letter.
        const QList<int> found = finder.search(q, l);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = double(hits);
}

} // namespace

BENCHMARK(BM_OpenFinder10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Keystroke10000, en_rare_text, "covenant unity justice", "en")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Keystroke10000, en_no_match, "zebra", "en")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Keystroke10000, ko_no_match, "없는말", "ko")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// Paragraph 9999 has its number, as its index 9998 leaves 48 when divided by 50.
BENCHMARK_CAPTURE(BM_Keystroke10000, number_9999, "9999", "en")->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
