// The documents folder: listing a large folder, covers, scrolling a grid of pictures, copying a
// tree in, deleting it and reading the folder tree, each beside the bare tool or Qt call.

#include "bench_support.h"
#include "remove_tree.h"

#include "platform/standard_folders.h"
#include "support/await_task.h"
#include "ui/docs/docs_folder_ops.h"
#include "ui/docs/docs_folder_screen.h"
#include "ui/desk/desk_navigator.h"
#include "ui/writing/local_image.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

using namespace zelvora;

QString benchDocsBase() { return StandardFolders::documents() + QStringLiteral("/bench"); }
QString benchDocsFlat() { return benchDocsBase() + QStringLiteral("/flat5000"); }
QString benchDocsPictures() { return StandardFolders::documents() + QStringLiteral("/Documents"); }
QString benchDocsJpeg() { return benchDocsBase() + QStringLiteral("/12mp.jpg"); }
QString benchDocsTree() { return benchDocsBase() + QStringLiteral("/tree"); }
QString benchDocsFolders() { return benchDocsBase() + QStringLiteral("/folders2000"); }

constexpr int kBenchTreeFiles = 10000;
constexpr qint64 kBenchTreeFileBytes = 200 * 1024;

void benchRun(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
}

void benchWrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void prepareDocsBench() {
    QDir().mkpath(benchDocsFlat());
    for (int i = 0; i < 5000; ++i) benchWrite(benchDocsFlat() + QStringLiteral("/file%1.txt").arg(i), "x");

    QDir().mkpath(benchDocsPictures());
    QImage tile(1600, 1200, QImage::Format_RGB32);
    QPainter p(&tile);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, Qt::darkCyan);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(tile.rect(), g);
    p.end();
    tile.save(benchDocsBase() + QStringLiteral("/tile.jpg"), "JPEG", 85);
    const QByteArray tileBytes = [] {
        QFile f(benchDocsBase() + QStringLiteral("/tile.jpg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (int i = 0; i < 500; ++i) benchWrite(benchDocsPictures() + QStringLiteral("/pic%1.jpg").arg(i), tileBytes);

    QImage big(4000, 3000, QImage::Format_RGB32);
    QPainter bp(&big);
    for (int y = 0; y < 3000; y += 50)
        for (int x = 0; x < 4000; x += 50) bp.fillRect(x, y, 50, 50, QColor::fromHsv((x + y) % 360, 160, 200));
    bp.end();
    big.save(benchDocsJpeg(), "JPEG", 90);

    const QByteArray chunk(kBenchTreeFileBytes, 'z');
    for (int i = 0; i < kBenchTreeFiles; ++i) {
        const QString dir = benchDocsTree() + QStringLiteral("/d%1/e%2").arg(i / 500).arg((i / 50) % 10);
        if (i % 50 == 0) QDir().mkpath(dir);
        benchWrite(dir + QStringLiteral("/f%1.bin").arg(i), chunk);
    }
    for (int i = 0; i < 2000; ++i) QDir().mkpath(benchDocsFolders() + QStringLiteral("/a%1/b%2").arg(i / 40).arg(i % 40));
    // The data made here reaches the disk now, not inside the first copy's flush.
    benchRun(QStringLiteral("sync"), {});
    // The tree of 2 GB in 10,000 files goes several files at a time at the end.
    bench::atFinish([] { bench::removeTree(benchDocsBase()); });
}

// A documents folder screen in a window of its own, over the pictures.
struct BenchScreen {
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    DocsFolderScreenState* state = nullptr;
    bool ready = false;
    explicit BenchScreen(DocsFolderScreen::Config config = {}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new DeskNavigator(new QWidget);
        layout->addWidget(nav);
        window->resize(1000, 800);
        window->show();
        auto* screen = new DocsFolderScreen(std::move(config));
        (void)nav->push(screen);
        state = screen->state();
        ready = QTest::qWaitFor([&] { return state->current().has_value() && state->refreshesPending() == 0; }, 60000);
    }
};

// ---- listing ----

void BM_DocsRefresh5000(benchmark::State& state) {
    DocsFolderScreen::Config config;
    config.folderName = QStringLiteral("bench/flat5000");
    config.photoAlbum = true;
    BenchScreen screen(config);
    if (!screen.ready) state.SkipWithError("the folder did not open");
    for (auto _ : state) test::awaitTask(screen.state->_refresh(), 60000);
    bench::setTarget(state, "BM_FloorFind5000", 2);
}

void BM_FloorFind5000(benchmark::State& state) {
    for (auto _ : state)
        benchRun(QStringLiteral("find"), {benchDocsFlat(), QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-printf"),
                                          QStringLiteral("%s %T@ %p\\n")});
    bench::setFloor(state, "", "find -maxdepth 1 -printf");
}

// ---- covers ----

void BM_DocsCover12MP(benchmark::State& state) {
    for (auto _ : state) {
        const QImage cover = loadLocalImage(benchDocsJpeg(), 360);
        benchmark::DoNotOptimize(cover);
        if (cover.isNull()) state.SkipWithError("no cover");
    }
    bench::setTarget(state, "BM_FloorReader12MPAt360", 1.2);
}

void BM_FloorReader12MPAt360(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(benchDocsJpeg());
        const QSize size = reader.size();
        reader.setScaledSize(QSize(360, size.height() * 360 / size.width()));
        const QImage img = reader.read();
        benchmark::DoNotOptimize(img);
    }
    bench::setFloor(state, "", "QImageReader at 360 px");
}

// The grid of the 500 pictures, shown. The figure's function runs several times (the library's
// runs to pick an iteration count, then each repetition): the screen is made once, and each run
// scrolls through it again, which decodes only the covers its cache let go since. The figure that
// copies beside a screen of its own lets it go first.
std::unique_ptr<BenchScreen>& pictureGrid() {
    static std::unique_ptr<BenchScreen> grid;
    return grid;
}

// One scroll step of the grid of 500 pictures with every cover decoded, painted.
void BM_DocsGridScrollFrame(benchmark::State& state) {
    DocsFolderScreenState::_gridMode() = true;
    if (!pictureGrid()) {
        pictureGrid() = std::make_unique<BenchScreen>();
        bench::atFinish([] { pictureGrid().reset(); });
    }
    BenchScreen& screen = *pictureGrid();
    QListView* view = screen.state->view();
    QScrollBar* bar = view->verticalScrollBar();
    // Every cover in: scroll through once and wait for the decodes.
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep() / 2) {
        bar->setValue(v);
        view->viewport()->repaint();
        if (!QTest::qWaitFor([&] { return screen.state->coversPending() == 0; }, 60000)) state.SkipWithError("covers did not come");
    }
    bar->setValue(0);
    int step = 48;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        view->viewport()->repaint();
    }
    DocsFolderScreenState::_gridMode() = false;
    bench::setTimeTarget(state, 16, "grid of 500 pictures, covers in");
}

// ---- the tree ----

// A copy of the tree, just written and on the disk, for a delete figure. Each copy figure leaves
// its copies here (written and synced, as `cp -r` and `sync` would leave them), and the delete
// figure after it takes them, instead of copying 2 GB again untimed and deleting 2 GB untimed.
struct CopiedTree {
    QString tree;   // the copy itself, as deleted
    QString holder; // the folder the copy was made in, gone with it
};

std::vector<CopiedTree>& treesCopiedIn() {
    static std::vector<CopiedTree> trees;
    return trees;
}
std::vector<CopiedTree>& treesCopiedByCp() {
    static std::vector<CopiedTree> trees;
    return trees;
}

// The oldest copy left for a delete figure, else the oldest the other copy figure left (the
// repetitions come shuffled: a delete may come before its copy), else (a delete figure run alone)
// one made by `cp -r`. Every such tree holds the same files, written and synced.
CopiedTree copiedTree(std::vector<CopiedTree>& left, std::vector<CopiedTree>& others) {
    for (std::vector<CopiedTree>* from : {&left, &others}) {
        if (from->empty()) continue;
        const CopiedTree t = from->front();
        from->erase(from->begin());
        return t;
    }
    const QString holder = bench::freshPath(benchDocsBase(), QStringLiteral("del%1"));
    QDir().mkpath(holder);
    const QString tree = holder + QStringLiteral("/tree");
    benchRun(QStringLiteral("cp"), {QStringLiteral("-r"), benchDocsTree(), tree});
    benchRun(QStringLiteral("sync"), {});
    return {tree, holder};
}

// At most this many trees of one copy figure stand at once; before another is copied the oldest
// goes, untimed, before the sync that starts the copy. Fourteen trees of 2 GB would stand when
// every copy's repetition came before the delete figures'.
constexpr size_t kTreesKept = 3;

void keepFewTrees(std::vector<CopiedTree>& left) {
    while (left.size() >= kTreesKept) {
        bench::removeTree(left.front().holder);
        left.erase(left.begin());
    }
}

// Each copy and each floor starts with nothing of other programs' waiting for the disk: the one
// that ran first would otherwise flush all they wrote since the last sync, the other only what
// they wrote during the first. Both are timed to the same durability: the copy-in flushes its
// files (syncfs of the target's file system) and the folder that took the tree's name before it
// returns, and the untimed sync after it finds nothing left; the floor's timed `sync` flushes all
// that `cp -r` wrote.
void BM_DocsCopyInTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        keepFewTrees(treesCopiedIn());
        benchRun(QStringLiteral("sync"), {});
        state.ResumeTiming();
        const QString target = bench::freshPath(benchDocsBase(), QStringLiteral("copy%1"));
        QDir().mkpath(target);
        const DocsCopyResult r = DocsFolderOps::copyIn({benchDocsTree()}, target);
        if (r.copied != kBenchTreeFiles) state.SkipWithError("not every file copied");
        state.PauseTiming();
        benchRun(QStringLiteral("sync"), {});
        treesCopiedIn().push_back({target + QStringLiteral("/tree"), target});
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_FloorCpTree", 1.3, 0, "10,000 files, 2 GB");
}

void BM_FloorCpTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        keepFewTrees(treesCopiedByCp());
        benchRun(QStringLiteral("sync"), {});
        state.ResumeTiming();
        const QString target = bench::freshPath(benchDocsBase(), QStringLiteral("cp%1"));
        QDir().mkpath(target);
        benchRun(QStringLiteral("cp"), {QStringLiteral("-r"), benchDocsTree(), target + QStringLiteral("/tree")});
        benchRun(QStringLiteral("sync"), {});
        state.PauseTiming();
        treesCopiedByCp().push_back({target + QStringLiteral("/tree"), target});
        state.ResumeTiming();
    }
    bench::setFloor(state, "", "cp -r and sync");
}

void BM_DocsDeleteTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const CopiedTree t = copiedTree(treesCopiedIn(), treesCopiedByCp());
        state.ResumeTiming();
        if (!DocsFolderOps::removeTree(t.tree)) state.SkipWithError("tree stayed");
        state.PauseTiming();
        QDir().rmdir(t.holder);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_FloorRmTree", 1.5);
}

void BM_FloorRmTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const CopiedTree t = copiedTree(treesCopiedByCp(), treesCopiedIn());
        state.ResumeTiming();
        benchRun(QStringLiteral("rm"), {QStringLiteral("-r"), t.tree});
        state.PauseTiming();
        QDir().rmdir(t.holder);
        state.ResumeTiming();
    }
    bench::setFloor(state, "", "rm -r");
}

void BM_DocsAllFolders2000(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList all = DocsFolderOps::allFolders(benchDocsFolders());
        if (all.size() != 2051) state.SkipWithError("wrong folder count");
    }
    bench::setTarget(state, "BM_FloorFindDirs2000", 2);
}

void BM_FloorFindDirs2000(benchmark::State& state) {
    for (auto _ : state) benchRun(QStringLiteral("find"), {benchDocsFolders(), QStringLiteral("-type"), QStringLiteral("d")});
    bench::setFloor(state, "", "find -type d");
}

// The longest the UI thread went without an event while the screen copied the tree in: the
// worst frame a user would see meanwhile.
void BM_DocsUiFrameDuringCopy(benchmark::State& state) {
    pictureGrid().reset();
    BenchScreen screen;
    for (auto _ : state) {
        const QString target = bench::freshPath(benchDocsBase(), QStringLiteral("ui%1"));
        QDir().mkpath(target);
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        auto* state_ = screen.state;
        state_->enterFolder(target);
        if (!QTest::qWaitFor([&] { return state_->current() == target && state_->refreshesPending() == 0; }, 60000))
            state.SkipWithError("the folder did not open");
        clock.start();
        tick.start();
        test::awaitTask(state_->bringIn({benchDocsTree()}), 3600 * 1000);
        tick.stop();
        state.SetIterationTime(double(worst) / 1e9);
        // Its copy, on the disk as the copy figure leaves its own, serves a delete figure.
        if (QFileInfo(target + QStringLiteral("/tree")).isDir()) {
            benchRun(QStringLiteral("sync"), {});
            keepFewTrees(treesCopiedIn());
            treesCopiedIn().push_back({target + QStringLiteral("/tree"), target});
        } else {
            bench::removeTree(target);
        }
    }
    bench::setTimeTarget(state, 16, "worst UI gap while copying 10,000 files in");
}

} // namespace

BENCHMARK(BM_DocsRefresh5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorFind5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocsCover12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorReader12MPAt360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocsGridScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocsAllFolders2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorFindDirs2000)->Unit(benchmark::kMillisecond)->UseRealTime();
// A copy of 2 GB takes from 1.3 s to 7 s by what the shared, virtual machine's disk and memory are
// doing those seconds: a copy that takes memory the machine has not handed out for a while spends
// three quarters of its time in the kernel clearing those pages. Three copies in a row, the
// deletes, then three floors in a row gave the copies the fresh memory and the floors the pages of
// the trees copied before them, and the copy read up to 3.3x its floor. Seven of each, shuffled in with
// each other (main), put the two medians on the same machine; each delete figure takes the copies
// its copy figure left, else makes its own.
void treeFigure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
}
BENCHMARK(BM_DocsCopyInTree)->Apply(treeFigure);
BENCHMARK(BM_DocsDeleteTree)->Apply(treeFigure);
BENCHMARK(BM_FloorCpTree)->Apply(treeFigure);
BENCHMARK(BM_FloorRmTree)->Apply(treeFigure);
BENCHMARK(BM_DocsUiFrameDuringCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    // The figures and their floors in a shuffled order, each repetition at its own moment, not all
    // of one figure's together.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareDocsBench);
}
