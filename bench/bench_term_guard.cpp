// The term guard over 1,000 PDF-sized Korean passages with 60 stored entries in three
// dictionaries, passage by passage as the translation job calls it (with its store reads), against
// a plain loop applying the same 60 replacements with patterns compiled once.
#include "bench_support.h"
#include "services/glossary/term_guard.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

struct Corpus {
    QTemporaryDir dir;
    QList<RewriteEntry> entries;
    QStringList passages;

    Corpus() {
        bench::openEmptyWorkspace(dir);
        QRandomGenerator rng(7);
        for (int d = 0; d < 3; ++d) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (int i = 0; i < 20; ++i) {
                RewriteEntry e{bench::hangulSyllables(rng, 2 + int(rng.bounded(3))), bench::hangulSyllables(rng, 3),
                               QStringLiteral("캐논"), QString()};
                if (i % 5 == 0) e.from = QStringLiteral("Name%1x%2").arg(d).arg(i);  // English rows match literally
                entries << e;
                list.push_back({{"from", e.from.toStdString()}, {"to", e.to.toStdString()}, {"category", "캐논"}, {"note", ""}});
            }
            const QString id = d == 0 ? QStringLiteral("base") : d == 1 ? QStringLiteral("tavir") : QStringLiteral("userban");
            ListDbSyncService::instance().put(_termGuardKeyFor(QStringLiteral("ko"), id), QString::fromStdString(list.dump()));
        }
        // About 2,000 characters a passage, with some of the terms in it, a few split by spaces.
        for (int p = 0; p < 1000; ++p) {
            QString text;
            while (text.size() < 2000) {
                const int pick = int(rng.bounded(40));
                if (pick < 3) {
                    const RewriteEntry& e = entries.at(int(rng.bounded(60)));
                    text += pick == 0 && e.from.size() > 1 ? e.from.left(1) + QLatin1Char(' ') + e.from.mid(1) : e.from;
                    text += QStringLiteral("에서 ");
                } else {
                    text += bench::hangulSyllables(rng, 1 + int(rng.bounded(4))) + QLatin1Char(' ');
                }
            }
            passages << text;
        }
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_TermGuardPassageByPassage(benchmark::State& state) {
    Corpus& c = corpus();
    if (loadTermGuardMerged(QStringLiteral("ko")).size() != 60) state.SkipWithError("stored entries not read");
    qsizetype changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (const QString& p : c.passages)
            changed += applyTermGuardToText(p, QStringLiteral("ko")) != p;
    }
    state.counters["changed"] = double(changed);
}

// What of it is the store reads and the merge alone, once a passage.
void BM_TermGuardStoreReadsOnly(benchmark::State& state) {
    Corpus& c = corpus();
    qsizetype entries = 0;
    for (auto _ : state)
        for (qsizetype i = 0; i < c.passages.size(); ++i)
            entries += loadTermGuardMerged(QStringLiteral("ko")).size();
    benchmark::DoNotOptimize(entries);
}

// The floor: the same replacements, patterns compiled once, nothing read from the store.
void BM_PlainPrecompiledReplacements(benchmark::State& state) {
    Corpus& c = corpus();
    std::vector<std::pair<std::optional<QRegularExpression>, RewriteEntry>> compiled;
    for (const RewriteEntry& e : c.entries) {
        const QString pattern = termGuardHangulPattern(e.from);
        compiled.emplace_back(pattern.isEmpty() ? std::nullopt : std::optional<QRegularExpression>(pattern), e);
    }
    qsizetype changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (const QString& p : c.passages) {
            QString t = p;
            for (const auto& [re, e] : compiled) {
                if (re)
                    t.replace(*re, e.to);
                else
                    t.replace(e.from, e.to);
            }
            changed += t != p;
        }
    }
    state.counters["changed"] = double(changed);
}

} // namespace

BENCHMARK(BM_TermGuardPassageByPassage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TermGuardStoreReadsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainPrecompiledReplacements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
