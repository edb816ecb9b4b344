// The book words tab: reading a 10,000-word file through `wordsOf` beside a bare read and parse of
// the same file, one filtering of its words for a search text, and the tab's scroll frames over
// that book.
#include "bench_support.h"
#include "platform/asset_bundle.h"
#include "services/study/study_book_words.h"
#include "services/settings/l10n_service.h"
#include "ui/study/tavir_study_book_words_tab.h"
#include "ui/study/tavir_study_page.h"

#include <QCoro/QCoroTask>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

const QString kPath = QStringLiteral("assets/study/bw/big.json");
QTemporaryDir* gRoot = nullptr;
QTemporaryDir gBenchDir;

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
    // The application's own assets beside the book, as the tab reads its icons and texts there.
    const QDir real(AssetBundle::rootFolder() + "/assets");
    for (const QString& name : real.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
        if (name != "study") QFile::link(real.filePath(name), gRoot->filePath("assets/" + name));
    QFile index(gRoot->filePath(QStringLiteral("assets/study/bookwords_index.json")));
    if (index.open(QIODevice::WriteOnly)) index.write(R"({"books":[{"p":"assets/study/bw/big.json","t":"Big","n":10000,"c":"sv"}]})");
    index.close();
    AssetBundle::setRootFolderForTests(gRoot->path());
    bench::openEmptyWorkspace(gBenchDir);
    // The book words tab is one of the Korean interface's tabs.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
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
    // A gesture of typing: twenty keystrokes.
    for (auto _ : bench::frames(state, 20)) {
        const QList<StudyBookWord> listed = StudyBookWordsTab::listed(all, kPath, QStringLiteral("word12"), {}, 1);
        shown = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["shown"] = double(shown);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_ListedFilter)->Unit(benchmark::kMillisecond);

// The tab on the 10,000-word book, scrolled down and back a third of its height per frame.
void BM_BookWordsScrollFrame(benchmark::State& state) {
    TavirStudyPage page({}, 1);
    page.resize(1280, 760);
    page.show();
    const bool picked = QTest::qWaitFor([&] {
        for (QWidget* w : page.findChildren<QWidget*>(QStringLiteral("studyBwBook")))
            if (w->isVisible() && w->property("path").toString() == kPath) {
                QTest::mouseClick(w, Qt::LeftButton);
                return true;
            }
        return false;
    }, 60000);
    auto* list = [&]() -> QAbstractScrollArea* {
        QAbstractScrollArea* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = page.findChild<QAbstractScrollArea*>(QStringLiteral("studyBwList"));
            return found && found->isVisible() && page.state()._bwWords.size() == 10000;
        }, 60000);
        return shown ? found : nullptr;
    }();
    if (!picked || !list || page.state()._bwWords.size() != 10000) {
        state.SkipWithError("the book did not open in the tab");
        return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    const int step = list->viewport()->height() / 3;
    // A gesture: a second of scrolling.
    for (auto _ : bench::frames(state, 60)) {
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        QCoreApplication::processEvents();
        page.repaint();
    }
    bench::setTimeTarget(state, 16, "one scroll frame of the listed words");
}
BENCHMARK(BM_BookWordsScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
