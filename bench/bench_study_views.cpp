// The study page's scripture views over a 2 MB text scripture of 10,000 paragraphs: its first
// frame against a bare read and nlohmann parse of the file, a search keystroke against a bare
// lower-case contains loop over "en", "done" and "term", a scroll frame and a column-drag frame,
// the immersive reader scrolling with its stars out, and the e-book view scrolling over images.
#include "bench_support.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/study/study_four_col_view.h"
#include "ui/study/study_reader_views.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kParas = 10'000;

QString& scripturePath() {
    static QString path;
    return path;
}

QStringList& imagePaths() {
    static QStringList paths;
    return paths;
}

void settleViews() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void prepareViews() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString home = test::TempHome::current()->path();
    QRandomGenerator rng(11);
    QJsonArray paras;
    for (int i = 0; i < kParas; ++i) {
        paras.append(QJsonObject{
            {"num", QString::number(i + 1)},
            {"en", QStringLiteral("And the %1 light of the morning came over the hills, word %2 of the text, as it "
                                  "was told.")
                       .arg(i % 7 ? QStringLiteral("pale") : QStringLiteral("golden"))
                       .arg(i)},
            {"done", bench::hangulSyllables(rng, 18)},
            {"term", QStringLiteral("light=빛; hill=언덕 %1").arg(i % 100)},
        });
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{"title", "Bench scripture"}, {"paragraphs", paras}}).toJson(QJsonDocument::Compact);
    scripturePath() = QDir(home).filePath(QStringLiteral("TavirScripture/bench/Bench.json"));
    QDir().mkpath(QFileInfo(scripturePath()).absolutePath());
    QFile f(scripturePath());
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i) {
        image.fill(QColor::fromHsv(i * 40, 140, 200));
        const QString path = QDir(home).filePath(QStringLiteral("pics/e%1.png").arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path, "PNG");
        imagePaths() << path;
    }
}

// The bench file in a four-column view of its own page, shown.
struct ShownFourCol {
    QWidget page;
    StudyFourColView* view = nullptr;
    ShownFourCol() {
        page.resize(1200, 800);
        view = qobject_cast<StudyFourColView*>(studyFourColView(scripturePath(), &page));
        view->resize(1200, 800);
        page.show();
        settleViews();
    }
};

// The floor of opening: the bytes read and parsed, nothing shown.
void BM_OpenFloorReadAndParse(benchmark::State& state) {
    for (auto _ : state) {
        QFile f(scripturePath());
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(json);
    }
    state.counters["MB"] = double(QFileInfo(scripturePath()).size()) / 1e6;
}
BENCHMARK(BM_OpenFloorReadAndParse)->Unit(benchmark::kMillisecond);

void BM_OpenFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ShownFourCol shown;
        shown.page.repaint();
        settleViews();
    }
}
BENCHMARK(BM_OpenFirstFrame)->Unit(benchmark::kMillisecond);

// The floor of a search: the three texts of every paragraph lower-cased and searched.
void BM_SearchFloorContains(benchmark::State& state) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    std::vector<std::array<QString, 3>> texts;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        texts.push_back({p.value("en").toString(), p.value("done").toString(), p.value("term").toString()});
    }
    const QString q = QStringLiteral("golden");
    for (auto _ : state) {
        int hits = 0;
        for (const auto& t : texts)
            hits += t[0].toLower().contains(q) || t[1].toLower().contains(q) || t[2].toLower().contains(q);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchFloorContains)->Unit(benchmark::kMillisecond);

// A gesture of typing: twenty keystrokes; of scrolling or dragging: a second of frames.
constexpr int kTypingGesture = 20;
constexpr int kFrameGesture = 60;

// A keystroke in the search field: the filter over the file's map, the rows on screen built
// and painted.
void BM_SearchKeystroke(benchmark::State& state) {
    ShownFourCol shown;
    StudyFourColView* view = shown.view;
    bool flip = false;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        view->searchField()->setText(flip ? QStringLiteral("golden") : QStringLiteral("golde"));
        flip = !flip;
        view->repaint();
    }
    state.counters["rows"] = double(view->shownRows().size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5 * kTypingGesture);

// The filter alone, over the file's map as the view keeps it.
void BM_SearchFilterOnly(benchmark::State& state) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    for (auto _ : state) benchmark::DoNotOptimize(fourcol::visibleRows(paras, QString(), QStringLiteral("golden")));
}
BENCHMARK(BM_SearchFilterOnly)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
    ShownFourCol shown;
    StudyFourColView* view = shown.view;
    int offset = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        offset = (offset + 120) % 400'000;
        view->list()->setScrollOffset(offset);
        view->repaint();
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_ColumnDragFrame(benchmark::State& state) {
    ShownFourCol shown;
    StudyFourColView* view = shown.view;
    QWidget* handle = view->findChildren<QWidget*>(QStringLiteral("studyColHandle")).at(1);
    const QPointF local(4, 4);
    QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    double dx = 2;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        if (view->state().enColW >= 700) dx = -2;
        if (view->state().enColW <= 200) dx = 2;
        global += QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        view->repaint();
    }
}
BENCHMARK(BM_ColumnDragFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

QList<StudyReaderPara> benchRecords(bool images) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    QList<StudyReaderPara> out;
    int i = 0;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        StudyReaderPara r{p.value("num").toString(), p.value("en").toString(), p.value("done").toString(), {}};
        if (images && i % 5 == 0) r.images << imagePaths().at((i / 5) % imagePaths().size());
        out << r;
        ++i;
    }
    return out;
}

// A scroll step of the reader while the stars are out: the text fading, the stars drawn.
void BM_ReaderScrollWithStars(benchmark::State& state) {
    ScriptureReaderView reader(benchRecords(false), "EN", "KO", "Bench");
    reader.resize(1200, 800);
    reader.show();
    settleViews();
    int offset = 0;
    double t = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        offset = (offset + 90) % 400'000;
        t = t + 0.001 > 1 ? 0 : t + 0.001;
        reader.list()->setScrollOffset(offset);
        reader.setClockValue(t);
        reader.repaint();
    }
    state.counters["starFrames"] = reader.starFrames();
}
BENCHMARK(BM_ReaderScrollWithStars)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_EbookScrollWithImages(benchmark::State& state) {
    ScriptureEbookView ebook(benchRecords(true), "EN", "KO", "Bench");
    ebook.resize(1200, 800);
    ebook.show();
    settleViews();
    int offset = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        offset = (offset + 90) % 400'000;
        ebook.list()->setScrollOffset(offset);
        ebook.repaint();
    }
}
BENCHMARK(BM_EbookScrollWithImages)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareViews);
}
