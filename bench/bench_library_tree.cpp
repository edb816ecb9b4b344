// Reloading the library tree of 1,000 folders, 5,000 placements and 500 files, against the same
// three queries stepped through SQLite with nothing made of their rows.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <memory>

using namespace zelvora;

namespace {
// Three counts depend on each other. Placements divide evenly by books, giving each book 5000 /
// 1000 = 5 links. Files sit on folder i * 2, so kFiles can be at most half of kFolders, or a file
// would name a folder that was never inserted.
constexpr int kFolders = 1000;
constexpr int kPlacements = 5000;
constexpr int kBooks = 1000;
constexpr int kFiles = 500;

// Seeds the database on the first call and returns the same one afterwards, so both benchmarks
// read identical rows. Each benchmark calls it ahead of its timed loop, which keeps the seeding
// out of the measurement.
std::shared_ptr<AppDatabase> library() {
    static const std::shared_ptr<AppDatabase> db = [] {
        auto adb = AppDatabase::openForPath(
            QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench-tree.sqlite")));
        // The repository below is reached through a singleton and is handed no database, so the
        // session database is set before it is first touched.
        setSessionDatabase(adb);
        Database& sql = adb->sql();
        LibraryTreeRepository::instance().ensureInitialized();
        // One transaction around all 7,500 inserts. Outside it SQLite would commit every statement
        // on its own, and the seeding would take far longer.
        sql.transaction([&] {
            for (int b = 0; b < kBooks; ++b)
                sql.exec(
                    QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, "
                                   "?, ?)"),
                    {QStringLiteral("b%1").arg(b), QStringLiteral("Book %1").arg(b),
                     QStringLiteral("책 %1").arg(b), b});
            // A tree ten levels deep at most: each folder hangs under an earlier one.
            for (int f = 0; f < kFolders; ++f) {
                // The parent's number is the folder's with its last digit dropped: node-123 hangs
                // under node-12, that under node-1, and that under root. A parent therefore has a
                // lower number and is inserted before its children. The order index f % 10 runs
                // from 0 to 9 among siblings.
                const QString parent =
                    f < 10 ? QStringLiteral("root") : QStringLiteral("node-%1").arg(f / 10);
                sql.exec(QStringLiteral(
                             "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                             "VALUES (?, ?, ?, ?, ?)"),
                         {QStringLiteral("node-%1").arg(f), parent, QStringLiteral("폴더 %1").arg(f),
                          QStringLiteral("Folder %1").arg(f), f % 10});
            }
            // Placements find their books by counting up from the lowest id, which relies on the
            // ids being consecutive. Placement 4999 gets firstBook + 4999 / 5, that is firstBook +
            // 999, the last book. Its folder is 4999 % 1000 = 999, so each folder also holds five
            // links.
            const QVariant firstBook = sql.scalar(QStringLiteral("SELECT MIN(id) FROM books"));
            for (int p = 0; p < kPlacements; ++p)
                sql.exec(QStringLiteral(
                             "INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                             "(?, ?, ?, ?)"),
                         {QStringLiteral("link-%1").arg(p), QStringLiteral("node-%1").arg(p % kFolders),
                          firstBook.toLongLong() + p / (kPlacements / kBooks), p});
            for (int i = 0; i < kFiles; ++i)
                sql.exec(
                    QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes, order_index) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("file-%1").arg(i), QStringLiteral("node-%1").arg(i * 2),
                     QStringLiteral("/ws/libraryFiles/f%1.pdf").arg(i), QStringLiteral("f%1.pdf").arg(i),
                     1000 + i, i});
        });
        return adb;
    }();
    return db;
}

// Called for its seeding alone; the repository then reads the session database. The two counters
// report how many folders and links the last reload left in memory, so a run over an empty tree
// shows in the results.
void BM_TreeReload(benchmark::State& state) {
    library();
    LibraryTreeRepository& repo = LibraryTreeRepository::instance();
    for (auto _ : state) {
        repo.reload();
        benchmark::DoNotOptimize(repo.nodes().size());
    }
    state.counters["folders"] = double(repo.nodes().size());
    state.counters["links"] = double(repo.bookLinks().size());
    // The floor is named by string, so this text has to stay equal to the name of the function
    // registered below.
    bench::setFloor(state, "BM_RawTreeQueries");
}

// The floor: the three statements stepped to their end, every column fetched, nothing kept.
void BM_RawTreeQueries(benchmark::State& state) {
    sqlite3* h = library()->sql().rawHandle();
    const char* statements[] = {
        "SELECT id, parent_id, title_ko, title_en, color, order_index, kind, created_at, updated_at FROM "
        "library_nodes ORDER BY order_index, created_at",
        "SELECT id, node_id, book_id, alias_title, order_index, created_at FROM library_book_links ORDER BY "
        "order_index, created_at",
        "SELECT id, node_id, path, name, bytes, order_index, created_at FROM library_files ORDER BY "
        "order_index, created_at",
    };
    for (auto _ : state) {
        qint64 sum = 0;
        for (const char* sql : statements) {
            // Preparing and finalizing inside the timed loop makes the floor pay for parsing the
            // SQL on each pass, as well as for stepping the rows.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                for (int i = 0; i < n; ++i) {
                    // Text is asked for in UTF-16, the encoding QString holds, so the floor
                    // includes that conversion; a NULL adds 0. Summing the values gives the reads
                    // a result that the compiler can't discard.
                    if (sqlite3_column_type(st, i) == SQLITE_INTEGER)
                        sum += sqlite3_column_int64(st, i);
                    else
                        sum += sqlite3_column_bytes16(st, i);
                }
            }
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_RawTreeQueries)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TreeReload)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
