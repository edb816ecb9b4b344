// The journal's microphone: from the Record tap until sound is being written, and from Stop
// until the finished file has its journal name, on a private sound server whose source is a tone.

#include "bench_support.h"
#include "records/pilgrimage/pulse_daemon.h"
#include "platform/plugin_registry.h"
#include "plugins/libav_audio_recorder_plugin.h"
#include "support/await_task.h"
#include "ui/pilgrimage/journal_recorder.h"

#include <QElapsedTimer>

namespace zelvora {
namespace {

std::optional<test::PrivatePulseDaemon>& benchRecPulse() {
    static std::optional<test::PrivatePulseDaemon> pulse;
    return pulse;
}

// A new name every time: a repetition that reused an earlier one's name would stop onto a file
// that exists.
QString benchRecTarget() {
    static QTemporaryDir dir;
    static int made = 0;
    return dir.filePath(QStringLiteral("au_%1.m4a").arg(++made));
}

void BM_RecordTapToRecording(benchmark::State& state) {
    if (!benchRecPulse()->running()) return state.SkipWithError("no private sound server");
    JournalRecorder rec;
    for (auto _ : state) {
        if (!test::awaitTask(rec.start(benchRecTarget()), 30000)) return state.SkipWithError("the recording did not start");
        state.PauseTiming();
        rec.drop();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 250);
}
BENCHMARK(BM_RecordTapToRecording)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StopToNamedFile(benchmark::State& state) {
    if (!benchRecPulse()->running()) return state.SkipWithError("no private sound server");
    JournalRecorder rec;
    for (auto _ : state) {
        state.PauseTiming();
        if (!test::awaitTask(rec.start(benchRecTarget()), 30000)) return state.SkipWithError("the recording did not start");
        QElapsedTimer t;
        t.start();
        // Half a second of sound, as a short recording holds.
        (void)QTest::qWaitFor([&] { return t.elapsed() >= 500; }, 60000);
        state.ResumeTiming();
        if (!test::awaitTask(rec.stop(), 30000)) return state.SkipWithError("the recording did not finish");
    }
    bench::setTimeTarget(state, 250);
}
BENCHMARK(BM_StopToNamedFile)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        // A source that hands over the blocks the recorder asks for, as a microphone does.
        zelvora::benchRecPulse().emplace(true, true);
        zelvora::PluginRegistry::instance().registerPlugin(new zelvora::host::LibavAudioRecorderPlugin());
        zelvora::bench::finishSteps().push_back([] { zelvora::benchRecPulse().reset(); });
    });
}
