// The library browser over 500 folders at the top level and a folder of 5,000 books: building the
// top level as a list and as tiles, the first paint of the big folder, a page scrolled, one row
// changed, a switch to another folder and back. The floor: a bare QListView with a trivial model
// over the same 5,000 titles, painted and scrolled the same way.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "support/temp_home.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_counts.h"
#if __has_include("ui/library/library_list_view.h")
#include "ui/library/library_list_view.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"
// Set only when the row-based list headers exist. The benchmarks that call rowModel(), listView()
// or viewState(), and their registrations at the end, compile only under it, so both blocks must
// keep the same guard.
#define BENCH_ROW_VIEWS 1
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLayout>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {
constexpr int kFolders = 500;
// With 500 folders this gives every numbered folder 5000 / 500 = 10 books.
constexpr int kBooks = 5000;
const QString kBig = QStringLiteral("node-big");
// One of the numbered folders, holding books 0, 500, 1000 and so on up to 4500: the light
// counterpart to kBig.
const QString kSmall = QStringLiteral("node-0");

// Fills the database on the first call only: the lambda initialises a function-local static, so
// later calls return at once and all benchmarks in the process share the same rows. The static
// shared_ptr also keeps the database open until exit. Call it before a timed loop, or the first
// iteration pays for the inserts.
void library() {
    static const std::shared_ptr<AppDatabase> db = [] {
        auto adb = AppDatabase::openForPath(
            QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench-browser.sqlite")));
        setSessionDatabase(adb);
        Database& sql = adb->sql();
        LibraryTreeRepository::instance().ensureInitialized();
        // One transaction covers all 501 folder, 5,000 book and 10,000 link inserts. Committed one
        // by one, they would make the setup far slower.
        sql.transaction([&] {
            // All folders at the top level, the widest view the browser builds.
            for (int f = 0; f < kFolders; ++f)
                sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                                        "VALUES (?, 'root', ?, ?, ?)"),
                         {QStringLiteral("node-%1").arg(f), QStringLiteral("폴더 %1").arg(f),
                          QStringLiteral("Folder %1").arg(f), 10 + f});
            // Its order_index of 5 is below the 10 to 509 of the numbered folders.
            sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                                    "VALUES (?, 'root', '큰 폴더', 'Big folder', 5)"),
                     {kBig});
            for (int b = 0; b < kBooks; ++b) {
                // The id returned here is used by two links, so each book sits in two folders:
                // book 1234 goes to node-234 (1234 % 500) and to node-big.
                const qint64 id = sql.insert(
                    QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("b%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b), b});
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                        "(?, ?, ?, ?)"),
                         {QStringLiteral("link-%1").arg(b), QStringLiteral("node-%1").arg(b % kFolders), id, b});
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                        "(?, ?, ?, ?)"),
                         {QStringLiteral("big-%1").arg(b), kBig, id, b});
            }
        });
        // The repository was initialised before these rows were written, and they went in by
        // direct SQL, so it has to read the tree again.
        LibraryTreeRepository::instance().reload();
        return adb;
    }();
    (void)db;
}

// The second call is needed because processEvents() alone does not deliver DeferredDelete events.
// Without it, widgets released with deleteLater() would pile up while a benchmark runs.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void buildRoot(benchmark::State& state, bool tiles) {
    library();
    // The folder stack and the tile flag are static and outlive any one browser, so both are set
    // before construction to keep an earlier benchmark's state out of this one.
    BookBrowser::stack().clear();
    BookBrowser::tiles() = tiles;
    BookBrowser browser(BookBrowserOps{});
    browser.resize(1000, 800);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        browser.goFolder(LibraryTreeRepository::rootId);
        QCoreApplication::processEvents();
        // Pending deletions are flushed off the clock on every pass, so the time covers building
        // the view and not destroying the previous one.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["folders"] = double(browser.viewFolders().size());
    state.counters["items"] = double(browser.headerCount());
}

void BM_BrowserRootAsList(benchmark::State& state) { buildRoot(state, false); }
void BM_BrowserRootAsTiles(benchmark::State& state) { buildRoot(state, true); }

// Opening the folder of 5,000 books up to its first paint, as a list or as tiles.
void firstPaintOf5000(benchmark::State& state, bool tiles) {
    library();
    BookBrowser::stack().clear();
    BookBrowser::tiles() = tiles;
    BookBrowser browser(BookBrowserOps{});
    browser.resize(1000, 800);
    browser.show();
    settle();
    for (auto _ : state) {
        browser.goFolder(kBig);
        // repaint() paints at once, while update() would only queue a paint event that could fall
        // outside the timed part.
        browser.repaint();
        state.PauseTiming();
        state.counters["books"] = double(browser.viewBooks().size());
        // Going back to the root while the clock is stopped makes the next pass open the big
        // folder afresh.
        browser.goFolder(LibraryTreeRepository::rootId);
        settle();
        state.ResumeTiming();
    }
    zelvora::bench::setFloor(state, "BM_FloorBareListFirstPaint");
    BookBrowser::tiles() = false;
}

void BM_BrowserFirstPaintOf5000(benchmark::State& state) { firstPaintOf5000(state, false); }
void BM_BrowserFirstPaintOf5000AsTiles(benchmark::State& state) { firstPaintOf5000(state, true); }

void BM_LibraryCounts(benchmark::State& state) {
    library();
    for (auto _ : state) {
        // Built anew on each pass, so the time includes constructing the counts as well as the
        // query on the root.
        LibraryCounts counts(LibraryTreeRepository::instance());
        benchmark::DoNotOptimize(counts.subtree(LibraryTreeRepository::rootId));
    }
}

// A gesture: a second of page steps, as a held page key gives them.
constexpr int kPageGesture = 60;

#ifdef BENCH_ROW_VIEWS

// The big folder opened and painted once; the benchmarks below time what follows the first paint.
struct Opened {
    BookBrowser browser{BookBrowserOps{}};
    Opened() {
        library();
        BookBrowser::stack().clear();
        BookBrowser::tiles() = false;
        browser.resize(1000, 800);
        browser.show();
        browser.goFolder(kBig);
        browser.repaint();
        // Events handled in the first round can post more, and the second round picks those up
        // before timing starts.
        settle();
        settle();
    }
    // The scroll area is looked up by object name, so libBody must match the name the browser
    // gives it.
    QScrollBar* bar() const { return browser.findChild<QScrollArea*>(QStringLiteral("libBody"))->verticalScrollBar(); }
};

void BM_BrowserScrollAPageOf5000(benchmark::State& state) {
    Opened o;
    QScrollBar* bar = o.bar();
    int step = bar->pageStep();
    for (auto _ : bench::frames(state, kPageGesture)) {
        // Turns round at either end so that frames keep moving. With a maximum of 1000 and a step
        // of 300 the values run 300, 600, 900, then 600, 300, 0, then 300 again.
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        o.browser.repaint();
    }
    state.counters["range"] = double(bar->maximum());
    zelvora::bench::setTarget(state, "BM_FloorBareListScrollAPage", 0, 16);
}

// One book's sync mark changes: its row repaints, nothing is rebuilt.
void BM_BrowserOneRowChangeOf5000(benchmark::State& state) {
    Opened o;
    LibraryRowModel* model = o.browser.rowModel();
    const QString key = model->row(model->rowCount() / 2 > 0 ? 3 : 0).key();
    QWidget* before = o.browser.listView();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        // Alternates between a set holding this one book and an empty set, so every pass is a real
        // change. The key must be a decimal book id, since toLongLong() gives 0 for other text.
        o.browser.viewState()->setLoose(on ? QSet<qint64>{key.toLongLong()} : QSet<qint64>{}, {});
        QCoreApplication::processEvents();
    }
    // 0 means the list view is still the same widget after the loop, 1 that it was replaced.
    state.counters["rebuilt"] = double(o.browser.listView() != before);
    zelvora::bench::setTimeTarget(state, 16);
}

void BM_BrowserFolderSwitchFrom5000(benchmark::State& state) {
    Opened o;
    // Starts true because Opened leaves the big folder showing, so the first pass goes to kSmall.
    // Passes then alternate, and the reported time averages both directions.
    bool big = true;
    for (auto _ : state) {
        big = !big;
        o.browser.goFolder(big ? kBig : kSmall);
        o.browser.repaint();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    zelvora::bench::setTarget(state, "BM_FloorBareListFirstPaint", 0, 16);
}

#endif

// The floor: a bare list view over 5,000 titles, its first paint and a page scrolled.
QStringList floorTitles() {
    // The same text as the title_en values in library().
    QStringList titles;
    for (int b = 0; b < kBooks; ++b)
        titles << QStringLiteral("Book %1").arg(b);
    return titles;
}

void BM_FloorBareListFirstPaint(benchmark::State& state) {
    const QStringList titles = floorTitles();
    QListView view;
    // The same size as the browser windows, so both sides paint an equal area.
    view.resize(1000, 800);
    view.show();
    settle();
    for (auto _ : state) {
        // Creating the model is part of the timed work, and a fresh one each pass makes every
        // paint a first paint.
        auto* model = new QStringListModel(titles, &view);
        view.setModel(model);
        view.repaint();
        state.PauseTiming();
        // Detached before the delete, with both steps off the clock.
        view.setModel(nullptr);
        delete model;
        state.ResumeTiming();
    }
}

void BM_FloorBareListScrollAPage(benchmark::State& state) {
    // Declared before the view so that it is destroyed after it; setModel() does not take
    // ownership.
    QStringListModel model(floorTitles());
    QListView view;
    view.resize(1000, 800);
    view.setModel(&model);
    view.show();
    view.repaint();
    // Mapped and exposed before the frames, as the browser is: a window not yet exposed paints nothing.
    settle();
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    int step = bar->pageStep();
    for (auto _ : bench::frames(state, kPageGesture)) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        view.repaint();
    }
}

} // namespace

// Measured by CPU time, as it shows no window; the others use wall-clock time.
BENCHMARK(BM_LibraryCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserRootAsList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrowserRootAsTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrowserFirstPaintOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrowserFirstPaintOf5000AsTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef BENCH_ROW_VIEWS
// Fixed at 5 * 60 = 300 frames, a whole number of gestures, instead of a count chosen by the
// library.
BENCHMARK(BM_BrowserScrollAPageOf5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * kPageGesture);
BENCHMARK(BM_BrowserOneRowChangeOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrowserFolderSwitchFrom5000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_FloorBareListFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorBareListScrollAPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * kPageGesture);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
