// Saving a copy of a 1 GB file through the save dialog beside `cp` of the same file, in the same
// run; the UI thread's longest gap between timer ticks while the copy runs is reported beside it.
#include "bench_support.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/shell/wqm_share.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace zelvora;

namespace {

constexpr qint64 kBytes = qint64(1) << 30;

struct SaveBench {
    QTemporaryDir dir;
    QString source;
    SaveBench() {
        source = dir.filePath(QStringLiteral("big.qrvpkg"));
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) return;
        // Written, not sparse: a sparse file would let both copies skip the disk.
        QByteArray block(4 << 20, '\0');
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 9));
        for (qint64 done = 0; done < kBytes; done += block.size()) f.write(block);
    }
};

SaveBench& saveBench() {
    static SaveBench b;
    return b;
}

void BM_CpFloor(benchmark::State& state) {
    SaveBench& b = saveBench();
    for (auto _ : state) {
        const QString target = bench::freshPath(b.dir.path(), QStringLiteral("cp-%1.qrvpkg"));
        QProcess::execute(QStringLiteral("cp"), {b.source, target});
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_CpFloor");
}
BENCHMARK(BM_CpFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveACopy(benchmark::State& state) {
    SaveBench& b = saveBench();
    auto& dialogs = test::FakeFileDialogs::install();
    double worstGapMs = 0;
    for (auto _ : state) {
        const QString target = bench::freshPath(b.dir.path(), QStringLiteral("copy-%1.qrvpkg"));
        dialogs.saveAnswer = target;
        // A timer that should tick every millisecond: its longest gap is the longest UI frame.
        QElapsedTimer since;
        since.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGapMs = std::max(worstGapMs, double(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        tick.start(1);
        test::awaitTask(wqmSaveOrShareFile(nullptr, b.source), 600000);
        tick.stop();
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["worst_ui_gap_ms"] = worstGapMs;
    bench::setTarget(state, "BM_CpFloor", 1.3);
}
BENCHMARK(BM_SaveACopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)saveBench(); });
}
