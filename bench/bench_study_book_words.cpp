// The book words tab: reading a 10,000-word file through `wordsOf` beside a bare read and parse of
// the same file, and one filtering of its words for a search text.
#include "bench_support.h"
#include "platform/asset_bundle.h"
#include "services/study/study_book_words.h"
#include "ui/study/tavir_study_book_words_tab.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

const QString kPath = QStringLiteral("assets/study/bw/big.json");
QTemporaryDir* gRoot = nullptr;

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    gRoot = new QTemporaryDir;
    QDir().mkpath(gRoot->filePath(QStringLiteral("assets/study/bw")));
    QByteArray text = R"({"w":[)";
    for (int i = 0; i < 10000; ++i) {
        if (i) text += ',';
        text += R"([")" + QByteArray("word") + QByteArray::number(i) + R"(","An example sentence with the word number )" +
                QByteArray::number(i) + R"( in it, as a book gives it.",")" + QByteArray::number(i % 400) + R"("])";
    }
    text += "]}";
    QFile f(gRoot->filePath(kPath));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    f.close();
    AssetBundle::setRootFolderForTests(gRoot->path());
}

void BM_WordsOf(benchmark::State& state) {
    qsizetype words = 0;
    for (auto _ : state) {
        studyBookWords().reset();
        const QList<StudyBookWord> list = QCoro::waitFor(studyBookWords().wordsOf(kPath));
        words = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["words"] = double(words);
    bench::setTarget(state, "BM_BareReadAndParse", 1.5);
}
BENCHMARK(BM_WordsOf)->Unit(benchmark::kMillisecond);

// Floor: the file's bytes and one nlohmann parse of them.
void BM_BareReadAndParse(benchmark::State& state) {
    for (auto _ : state) {
        QFile f(gRoot->filePath(kPath));
        if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
        const QByteArray bytes = f.readAll();
        nlohmann::json doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_BareReadAndParse)->Unit(benchmark::kMillisecond);

// One keystroke's filter over the listed words.
void BM_ListedFilter(benchmark::State& state) {
    const QList<StudyBookWord> all = QCoro::waitFor(studyBookWords().wordsOf(kPath));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<StudyBookWord> listed = StudyBookWordsTab::listed(all, kPath, QStringLiteral("word12"), {}, 1);
        shown = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["shown"] = double(shown);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_ListedFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
