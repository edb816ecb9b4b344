// The life link report over 1,000 documents of 5 KB (500 memos, 500 writings files) and 2,000 gems
// of four probes each, against the raw reads of the same rows and files plus a bare loop of
// QStringView::contains of the same probes over the same normalised texts, on the report's threads.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/life_link_analysis.h"
#include "services/writing/my_writings_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <atomic>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct LifeLinkBenchData {
    std::unique_ptr<QTemporaryDir> dir;
    QString dbPath;
    QStringList files;
    // What the floor compares, worked out beforehand.
    QStringList norms;
    QList<QStringList> probes; // each gem's
};

LifeLinkBenchData& linkData() {
    static LifeLinkBenchData d;
    return d;
}

QString lifeLinkLatin(QRandomGenerator& rng, int words) {
    static const char* kWords[] = {"light", "grace", "river", "mercy", "garden", "lord", "heart", "morning", "path", "word", "song", "faith"};
    QString out;
    for (int i = 0; i < words; ++i) out += QString::fromLatin1(kWords[rng.bounded(12)]) + QLatin1Char(i % 9 == 8 ? ',' : ' ');
    return out;
}

void prepareLifeLink() {
    LifeLinkBenchData& d = linkData();
    d.dir = std::make_unique<QTemporaryDir>();
    bench::openEmptyWorkspace(*d.dir);
    QRandomGenerator rng(114);
    QStringList gemsKo, gemsEn;
    for (int i = 0; i < 2000; ++i) {
        gemsKo << bench::hangulSyllables(rng, 40);
        gemsEn << lifeLinkLatin(rng, 10);
    }
    // Each document quotes a few gems inside about 5 KB of its own text.
    const auto body = [&](int i) {
        QString text = bench::hangulSyllables(rng, 700) + QLatin1Char(' ') + lifeLinkLatin(rng, 300);
        for (int k = 0; k < 3; ++k) text += QLatin1Char(' ') + gemsKo[(i * 7 + k * 13) % 2000];
        return text;
    };
    for (int i = 0; i < 500; ++i) {
        AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("memo %1").arg(i));
        doc.deltaKo = QString::fromStdString(Json::array({Json{{"insert", body(i).toStdString()}}}).dump());
        agendaDocRepository().upsert(doc);
    }
    const QString root = MyWritingsService::root();
    for (int i = 0; i < 500; ++i) {
        const QString path = QDir(root).filePath(QStringLiteral("note_%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("no note file");
        f.write(body(500 + i).toUtf8());
        d.files << path;
    }
    gemLibrary().load();
    for (int i = 0; i < 2000; ++i) {
        Json gem{{"id", "g" + std::to_string(i)}, {"text", gemsKo[i].toStdString()}, {"textEn", gemsEn[i].toStdString()}, {"source", "bench"}};
        gemLibrary().items().push_back(std::move(gem));
        d.probes << QStringList(_probesOf(gemsKo[i], gemsEn[i]));
    }
    gemLibrary().save();
    d.dbPath = sessionDatabase()->path();
    for (const AgendaDoc& doc : agendaDocRepository().byKind(QStringLiteral("memo"))) d.norms << linkNorm(deltaPlain(doc.deltaKo) + QLatin1Char('\n'));
    for (const QString& path : d.files) {
        QFile f(path);
        (void)f.open(QIODevice::ReadOnly);
        d.norms << linkNorm(QString::fromUtf8(f.readAll()));
    }
    std::printf("documents %lld, probes %lld\n", (long long)d.norms.size(), (long long)d.probes.size());
}

void BM_LifeLinkBareFloor(benchmark::State& state) {
    const LifeLinkBenchData& d = linkData();
    bench::RawStatements rows(d.dbPath, "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs");
    if (!rows.error().empty()) state.SkipWithError(rows.error().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rows.run());
        for (const QString& path : d.files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
            benchmark::DoNotOptimize(QString::fromUtf8(f.readAll()));
        }
        // On as many threads as the report takes, 25 gems a task, a document counted at its first
        // probe found.
        QList<std::pair<qsizetype, qsizetype>> chunks;
        for (qsizetype from = 0; from < d.probes.size(); from += 25) chunks.append({from, std::min(d.probes.size(), from + 25)});
        std::atomic<qsizetype> hits = 0;
        QtConcurrent::blockingMap(chunks, [&d, &hits](const std::pair<qsizetype, qsizetype>& chunk) {
            for (qsizetype i = chunk.first; i < chunk.second; ++i)
                for (const QString& n : d.norms)
                    for (const QString& p : d.probes[i])
                        if (QStringView(n).contains(p)) {
                            ++hits;
                            break;
                        }
        });
        benchmark::DoNotOptimize(hits.load());
    }
}
BENCHMARK(BM_LifeLinkBareFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LifeLinkReport(benchmark::State& state) {
    int cited = 0;
    for (auto _ : state) {
        const std::optional<LinkReport> report = test::awaitTask(buildLinkReport({}), 120000);
        if (!report) {
            state.SkipWithError("no report");
            break;
        }
        cited = report->citedCount();
    }
    state.counters["cited"] = cited;
    bench::setTarget(state, "BM_LifeLinkBareFloor", 1.5);
}
BENCHMARK(BM_LifeLinkReport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest wait of the UI thread while a report builds: a timer that should tick every 2 ms
// records the largest gap between its ticks.
void BM_LifeLinkUiFrame(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start();
        last = clock.nsecsElapsed();
        const std::optional<LinkReport> report = test::awaitTask(buildLinkReport({}), 120000);
        worst = std::max(worst, clock.nsecsElapsed() - last);
        if (!report) state.SkipWithError("no report");
        state.SetIterationTime(double(worst) / 1e9);
    }
    bench::setTimeTarget(state, 16, "longest UI wait");
}
// A report builds for seconds and gives one longest wait: one build a repetition, not as many as
// the library would run for a tenth of a second of waits.
BENCHMARK(BM_LifeLinkUiFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepareLifeLink); }
