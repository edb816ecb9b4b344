// Saving a copy of a 1 GB file through the save dialog beside `cp` of the same file with and
// without `sync --data` of the copy after it, in the same run; the UI thread's longest gap between timer ticks while the copy runs is reported beside it.
#include "bench_support.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/shell/wqm_share.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace zelvora;

namespace {

constexpr qint64 kBytes = qint64(1) << 30;

// Each repetition is one whole copy of the gigabyte (0.4 s to 2 s): three of them give a steady
// median, and three copies a repetition wrote 27 GB a run for the same figures.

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

// `cp` of the file, and with `sync` after it when `synced`: `cp` does not sync, and a copy that is
// on the disk when it reports costs at least the synced floor.
void copyWithCp(benchmark::State& state, bool synced) {
    SaveBench& b = saveBench();
    for (auto _ : state) {
        const QString target = bench::freshPath(b.dir.path(), QStringLiteral("cp-%1.qrvpkg"));
        QProcess::execute(QStringLiteral("cp"), {b.source, target});
        if (synced) QProcess::execute(QStringLiteral("sync"), {QStringLiteral("--data"), target});
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

void BM_CpFloor(benchmark::State& state) {
    copyWithCp(state, false);
    bench::setFloor(state, "BM_CpFloor");
}
BENCHMARK(BM_CpFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CpSyncFloor(benchmark::State& state) {
    copyWithCp(state, true);
    bench::setFloor(state, "BM_CpSyncFloor");
}
BENCHMARK(BM_CpSyncFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A timer that should tick every millisecond on the UI thread: its longest gap is the longest UI
// frame while it lives.
class UiGap {
  public:
    UiGap() {
        _since.start();
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            worstMs = std::max(worstMs, double(_since.nsecsElapsed()) / 1e6);
            _since.restart();
        });
        _tick.start(1);
    }
    double worstMs = 0;

  private:
    QElapsedTimer _since;
    QTimer _tick;
};

// The same gap with nothing copied, for as long as a copy takes: what the machine's load alone
// costs the timer.
void BM_UiGapWithoutACopy(benchmark::State& state) {
    double worstGapMs = 0;
    for (auto _ : state) {
        UiGap gap;
        QEventLoop loop;
        QTimer::singleShot(600, &loop, &QEventLoop::quit);
        loop.exec();
        worstGapMs = std::max(worstGapMs, gap.worstMs);
    }
    state.counters["worst_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(BM_UiGapWithoutACopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SaveACopy(benchmark::State& state) {
    SaveBench& b = saveBench();
    auto& dialogs = test::FakeFileDialogs::install();
    double worstGapMs = 0;
    for (auto _ : state) {
        const QString target = bench::freshPath(b.dir.path(), QStringLiteral("copy-%1.qrvpkg"));
        dialogs.saveAnswer = target;
        {
            UiGap gap;
            test::awaitTask(wqmSaveOrShareFile(nullptr, b.source), 600000);
            worstGapMs = std::max(worstGapMs, gap.worstMs);
        }
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["worst_ui_gap_ms"] = worstGapMs;
    // The copy is on the disk when it reports (fdatasync of the copy, then of its folder), as it
    // is after cp and `sync --data`; BM_CpFloor leaves it in the page cache.
    bench::setTarget(state, "BM_CpSyncFloor", 1.3, 0, "synced as the floor is");
}
BENCHMARK(BM_SaveACopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)saveBench(); });
}
