#pragma once

// What every benchmark program shares: its start and the made-up texts it measures on.

#include "support/temp_home.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QString>
#include <benchmark/benchmark.h>
#include <functional>

namespace zelvora::bench {

// `count` Hangul syllables drawn from the whole syllable block.
inline QString hangulSyllables(QRandomGenerator& rng, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t(0xAC00 + rng.bounded(11172)));
    return s;
}

// Runs the benchmarks offscreen with a private HOME; `prepare` builds their data before anything
// is timed.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TempHome home;
    QApplication app(argc, argv);
    if (prepare) prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zelvora::bench
