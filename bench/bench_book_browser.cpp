// Building the library browser's top level over 500 folders and 5,000 books: the rows with
// their icons and counts, as a list and as tiles, and the counts alone.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "support/temp_home.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_counts.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEvent>
#include <memory>

using namespace zelvora;

namespace {
constexpr int kFolders = 500;
constexpr int kBooks = 5000;

void library() {
    static const std::shared_ptr<AppDatabase> db = [] {
        auto adb = AppDatabase::openForPath(
            QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench-browser.sqlite")));
        setSessionDatabase(adb);
        Database& sql = adb->sql();
        LibraryTreeRepository::instance().ensureInitialized();
        sql.transaction([&] {
            // All folders at the top level, the widest view the browser builds.
            for (int f = 0; f < kFolders; ++f)
                sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                                        "VALUES (?, 'root', ?, ?, ?)"),
                         {QStringLiteral("node-%1").arg(f), QStringLiteral("폴더 %1").arg(f),
                          QStringLiteral("Folder %1").arg(f), 10 + f});
            for (int b = 0; b < kBooks; ++b) {
                const qint64 id = sql.insert(
                    QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("b%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b), b});
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                        "(?, ?, ?, ?)"),
                         {QStringLiteral("link-%1").arg(b), QStringLiteral("node-%1").arg(b % kFolders), id, b});
            }
        });
        LibraryTreeRepository::instance().reload();
        return adb;
    }();
    (void)db;
}

void buildRoot(benchmark::State& state, bool tiles) {
    library();
    BookBrowser::stack().clear();
    BookBrowser::tiles() = tiles;
    BookBrowser browser(BookBrowserOps{});
    browser.resize(1000, 800);
    browser.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        browser.goFolder(LibraryTreeRepository::rootId);
        QCoreApplication::processEvents();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["folders"] = double(browser.viewFolders().size());
    state.counters["items"] = double(browser.headerCount());
}

void BM_BrowserRootAsList(benchmark::State& state) { buildRoot(state, false); }
void BM_BrowserRootAsTiles(benchmark::State& state) { buildRoot(state, true); }

void BM_LibraryCounts(benchmark::State& state) {
    library();
    for (auto _ : state) {
        LibraryCounts counts(LibraryTreeRepository::instance());
        benchmark::DoNotOptimize(counts.subtree(LibraryTreeRepository::rootId));
    }
}

} // namespace

BENCHMARK(BM_LibraryCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserRootAsList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrowserRootAsTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
