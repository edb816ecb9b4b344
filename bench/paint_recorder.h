#pragma once

// Which benchmarks of a run painted: `make bench` runs those alone, since a neighbour would
// lengthen a frame, and may run the others of the same program beside other programs.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <benchmark/benchmark.h>
#include <set>
#include <string>
#include <vector>

namespace zelvora::bench {

// Shows what the library would show and notes each benchmark during whose runs a widget or window
// painted, was exposed or was asked for a frame. The library reports a benchmark once all its
// repetitions have run, so what painted since the report before is that benchmark's. With the
// repetitions of several benchmarks shuffled together (random interleaving) no paint can be told
// apart: one paint marks them all.
class PaintRecorder : public QObject, public benchmark::BenchmarkReporter {
  public:
    PaintRecorder(benchmark::BenchmarkReporter* shown, bool interleaved) : _shown(shown), _interleaved(interleaved) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintRecorder() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

    bool ReportContext(const Context& context) override { return _shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        if (!runs.empty()) {
            const std::string name = runs.front().run_name.str();
            _names.push_back(name);
            if (_paints > 0) _painted.insert(name);
            _anyPaint = _anyPaint || _paints > 0;
        }
        _paints = 0;
        _shown->ReportRuns(runs);
    }
    void Finalize() override { _shown->Finalize(); }

    // One name a line.
    bool write(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        for (const std::string& name : _names)
            if (_painted.count(name) || (_interleaved && _anyPaint)) f.write((name + "\n").c_str());
        return f.flush();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            ++_paints;
            break;
        default:
            break;
        }
        return false;
    }

  private:
    benchmark::BenchmarkReporter* _shown;
    bool _interleaved;
    long _paints = 0;
    bool _anyPaint = false;
    std::vector<std::string> _names;
    std::set<std::string> _painted;
};

// Reads the library's flags from the arguments and runs the benchmarks they name, as
// BENCHMARK_MAIN does; with ZELVORA_BENCH_PAINTED set, writes the names of those that painted to
// the file it names, one a line. Returns the program's exit status.
inline int runBenchmarksOfFlags(int argc, char** argv) {
    bool interleaved = false;
    // Read before the library takes its flags out of the arguments; a later flag wins.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--benchmark_enable_random_interleaving"))
            interleaved = !arg.endsWith("=false") && !arg.endsWith("=0");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const QString paintedPath = qEnvironmentVariable("ZELVORA_BENCH_PAINTED");
    if (paintedPath.isEmpty() || !QCoreApplication::instance()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        // The display reporter the library would make from the flags; the library keeps it.
        PaintRecorder recorder(benchmark::CreateDefaultDisplayReporter(), interleaved);
        benchmark::RunSpecifiedBenchmarks(&recorder);
        recorder.write(paintedPath);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace zelvora::bench
