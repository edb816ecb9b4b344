// The library rescan the sync service runs after every library change: purge and two full scans
// in one transaction over 1,000 synced folders, 1,000 books in 5,000 placements and 500 files,
// when nothing changed (the common case) and after one folder was renamed; beside the floor of reading
// every row of the tables the scans compare, twice in one transaction, with the C API alone.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {
// With these sizes every folder holds five placements and every book appears in five folders.
constexpr int kFolders = 1000;
constexpr int kPlacements = 5000;
constexpr int kBooks = 1000;
constexpr int kFiles = 500;

QString base() {
    return test::TempHome::current()->path();
}

// Stands in for the real exporter with a three-byte file, so a scan that exports pays for little
// more than the call. The name depends on the book id alone, so a repeated export overwrites the
// same file.
QString exportBook(qint64 bookId) {
    const QString path = QDir(base()).filePath(QStringLiteral("export-%1.qrvpkg").arg(bookId));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("pkg");
    return path;
}

QString pkgDir() {
    return QDir(base()).filePath(QStringLiteral("KqzPackages"));
}
QString filesDir() {
    return QDir(base()).filePath(QStringLiteral("KqzFiles"));
}

// Built once and shared by the three benchmarks. BM_RescanAfterARename does change it, but each of
// its iterations ends with a rescan that takes the rename in, so a later user starts from a
// settled library again.
std::shared_ptr<AppDatabase> library() {
    static const std::shared_ptr<AppDatabase> db = [] {
        auto adb = AppDatabase::openForPath(QDir(base()).filePath(QStringLiteral("bench-kqz.sqlite")));
        setSessionDatabase(adb);
        Database& sql = adb->sql();
        LibraryTreeRepository::instance().ensureInitialized();
        KqzBridge::install(*adb);
        sql.transaction([&] {
            for (int b = 0; b < kBooks; ++b)
                sql.exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                         {QStringLiteral("b%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b),
                          b});
            // Ten designation roots under the library root, each a tree of 100 folders.
            for (int f = 0; f < kFolders; ++f) {
                // node-123 goes under node-12 and that under node-1. Nodes 1 to 9 thus each head
                // 111 folders, themselves included, while node-0 stands alone: 1 + 9 * 111 =
                // 1,000.
                const QString parent = f < 10 ? QStringLiteral("root") : QStringLiteral("node-%1").arg(f / 10);
                sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {QStringLiteral("node-%1").arg(f), parent, QStringLiteral("폴더 %1").arg(f),
                          QStringLiteral("Folder %1").arg(f), f % 10});
            }
            // The placements below add to this id, which relies on the books having been given
            // consecutive ids by the loop above.
            const qint64 firstBook = sql.scalar(QStringLiteral("SELECT MIN(id) FROM books")).toLongLong();
            for (int p = 0; p < kPlacements; ++p)
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                        "(?, ?, ?, ?)"),
                         {QStringLiteral("link-%1").arg(p), QStringLiteral("node-%1").arg(p % kFolders),
                          firstBook + p / (kPlacements / kBooks), p});
            // Every second folder gets one file, from node-0 to node-998. The size of 4 stored in
            // the row matches the four bytes written to the disk.
            for (int i = 0; i < kFiles; ++i) {
                const QString path = QDir(base()).filePath(QStringLiteral("f%1.pdf").arg(i));
                QFile f(path);
                if (f.open(QIODevice::WriteOnly)) f.write("file");
                sql.exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes, order_index) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("file-%1").arg(i), QStringLiteral("node-%1").arg(i * 2), path,
                          QStringLiteral("f%1.pdf").arg(i), 4, i});
            }
            // The roots are designated after the tree, links and files are in place, so that the
            // designation finds complete contents.
            for (int r = 0; r < 10; ++r)
                KqzBridge::designateFolder(*adb, QStringLiteral("node-%1").arg(r), exportBook, filesDir(),
                                           QStringLiteral("Bench"), pkgDir());
        });
        // The first scans adopt what the designation wrote.
        KqzBridge::rescanMaster(*adb, exportBook, filesDir(), QStringLiteral("Bench"), pkgDir());
        return adb;
    }();
    return db;
}

// Returns the changes of the purge and both scans together, so 0 means the whole rescan found
// nothing. The purge goes first, and the second scan sees what the first one wrote, as all three
// share a transaction.
int rescan(AppDatabase& db) {
    return db.sql().transaction([&] {
        const int purged = KqzBridge::purgeDeletedLocally(db);
        const int first = KqzBridge::rescanMaster(db, exportBook, filesDir(), QStringLiteral("Bench"), pkgDir());
        return purged + first + KqzBridge::rescanMaster(db, exportBook, filesDir(), QStringLiteral("Bench"), pkgDir());
    });
}

void BM_RescanUnchanged(benchmark::State& state) {
    auto db = library();
    int changed = 0;
    for (auto _ : state)
        changed += rescan(*db);
    // A sum over all iterations, expected to stay 0; a higher number means that the scans keep
    // finding work in a library nobody touched.
    state.counters["changed"] = double(changed);
    bench::setFloor(state, "BM_FloorReadTheScannedTablesTwice");
}

void BM_FloorReadTheScannedTablesTwice(benchmark::State& state) {
    auto db = library();
    // The four library tables and the four synced ones, read in full and without joins or
    // comparisons.
    bench::RawStatements reads(db->sql().path(), "SELECT * FROM library_nodes; SELECT * FROM library_book_links; "
                                                  "SELECT * FROM library_files; SELECT * FROM books; "
                                                  "SELECT * FROM kqz_folders; SELECT * FROM kqz_books; "
                                                  "SELECT * FROM kqz_files; SELECT * FROM kqz_ids;");
    if (!reads.error().empty()) state.SkipWithError(reads.error().c_str());
    qsizetype rows = 0;
    // Two rounds, one for each scan in rescan(). The counter keeps the result of the last call.
    for (auto _ : state) rows = reads.run(2);
    state.counters["rows"] = double(rows);
}

void BM_RescanAfterARename(benchmark::State& state) {
    auto db = library();
    // Counted across runs, so every rename gives a title the folder never had.
    static int round = 0;
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Written with plain SQL, so the scan has to discover the change by comparing. node-500
        // lies under node-50 and node-5, a designated root; a folder outside the designated trees
        // would not serve.
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = ? WHERE id = 'node-500'"),
                       {QStringLiteral("Renamed %1").arg(++round)});
        state.ResumeTiming();
        changed += rescan(*db);
    }
    // Averaged per iteration, so the figure does not grow with the number of renames the framework
    // chooses to run.
    state.counters["changed"] = benchmark::Counter(double(changed), benchmark::Counter::kAvgIterations);
    bench::setFloor(state, "BM_FloorReadTheScannedTablesTwice");
}

} // namespace

// Registered ahead of the rename, so in a full run it meets the library as the setup left it.
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorReadTheScannedTablesTwice)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RescanAfterARename)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
