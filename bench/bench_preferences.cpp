// The preferences store on the disk, its file holding the faith-term and refine glossaries of ten
// languages (5,000 lines each, some 6 MB): one honorific strip keystroke's store write against the
// floor of appending and flushing one line of the same size, and against rewriting the whole file
// as every write did before the journal; reading the store at start against reading and parsing
// the same file with nlohmann, and a start after a kill, which folds the journal it finds.
#include "bench_support.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "util/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace zelvora;

namespace {

constexpr int kLines = 5000;
const QStringList kLanguages{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh_CN"),
                             QStringLiteral("zh_TW"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de"),
                             QStringLiteral("ru"), QStringLiteral("vi")};

QString glossary(const QString& code, const char* slot) {
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines << QStringLiteral("%1 %2 term %3 = rendering %3 in the %1 glossary").arg(code, QLatin1String(slot)).arg(i);
    return lines.join(QLatin1Char('\n'));
}

QString honorificRule(int n) {
    return QStringLiteral("Address the Teacher with the honorific form; keep titles as written. %1").arg(n);
}

struct Store {
    QTemporaryDir dir;
    QString file;
    QByteArray bytes;

    Store() : file(dir.filePath(QStringLiteral("shared_preferences.json"))) {
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
        appSettings().load();
        for (const QString& code : kLanguages) {
            appSettings().setTavirGlossaryFor(code, glossary(code, "tavir"));
            appSettings().setRefineGlossaryFor(code, glossary(code, "refine"));
        }
        appSettings().setAiHonorificRuleFor(QStringLiteral("en"), honorificRule(0));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    // The settings read from the file, as at start.
    void open() const {
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
        appSettings().load();
    }
};

Store& store() {
    static Store s;
    return s;
}

void BM_StripKeystrokeOnTheFileStore(benchmark::State& state) {
    Store& s = store();
    s.open();
    int n = 0;
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(state, 10)) appSettings().setAiHonorificRuleFor(QStringLiteral("en"), honorificRule(++n));
    state.counters["prefs_bytes"] = double(QFileInfo(s.file).size());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
}

// Everything the keystroke does that is not the disk: the same write into a store in memory.
void BM_StripKeystrokeInMemory(benchmark::State& state) {
    store().open();
    auto memory = std::make_unique<MemoryPreferences>();
    for (const QString& key : Preferences::instance().keys())
        memory->setRaw(key, *Preferences::instance().raw(key), Preferences::instance().typeOf(key));
    Preferences::setInstance(std::move(memory));
    appSettings().load();
    int n = 0;
    for (auto _ : bench::frames(state, 10)) appSettings().setAiHonorificRuleFor(QStringLiteral("en"), honorificRule(++n));
}

// The floor: one line of the honorific map's size appended and flushed to the disk.
void BM_AppendAndSyncFloor(benchmark::State& state) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("floor.log")));
    f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    const QByteArray line = "0123456789abcdef {\"k\":\"aiHonorificRuleL\",\"v\":\"" +
                            honorificRule(0).toUtf8().repeated(4) + "\"}\n";
    for (auto _ : bench::frames(state, 10)) {
        f.write(line);
        ::fdatasync(f.handle());
    }
}

// What each keystroke cost before: the whole file written again, flushed and renamed.
void BM_WholeFileRewrite(benchmark::State& state) {
    Store& s = store();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.json"));
    for (auto _ : state) writeWholeFile(path, s.bytes, "bench.rewrite");
}

void BM_LoadTheFileStore(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        JsonFilePreferences prefs(s.file);
        benchmark::DoNotOptimize(prefs.keys().size());
    }
}

// The floor of reading: the file's bytes read and parsed.
void BM_ReadAndParseFloor(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        QFile f(s.file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        auto j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        benchmark::DoNotOptimize(j.size());
    }
}

// A start that finds the journal of 200 keystrokes a killed run left: replayed, then folded.
void BM_LoadAfterAKill(benchmark::State& state) {
    Store& s = store();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("killed.json"));
    QByteArray journal;
    {
        writeWholeFile(file, s.bytes, "bench.copy");
        JsonFilePreferences prefs(file);
        for (int i = 0; i < 200; ++i) prefs.setString(QStringLiteral("aiHonorificRuleL"), honorificRule(i));
        QFile j(prefs.journalPath());
        j.open(QIODevice::ReadOnly);
        journal = j.readAll();
        j.close();
        prefs.reload(); // the journal is read again and folded: the file holds its changes now
    }
    for (auto _ : state) {
        state.PauseTiming();
        writeWholeFile(file, s.bytes, "bench.copy");
        writeWholeFile(file + QStringLiteral(".journal"), journal, "bench.copy");
        state.ResumeTiming();
        JsonFilePreferences prefs(file);
        benchmark::DoNotOptimize(prefs.keys().size());
    }
    state.counters["journal_bytes"] = double(journal.size());
}

BENCHMARK(BM_StripKeystrokeOnTheFileStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripKeystrokeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendAndSyncFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeFileRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTheFileStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndParseFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAfterAKill)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { store(); });
}
