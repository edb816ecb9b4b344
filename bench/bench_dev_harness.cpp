// The developer command harness: a poll that finds no command file, a read-only query of 1,000
// rows beside the sqlite3 CLI, and the snapshot of a large library beside its bare SELECTs.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/dev_harness/dev_harness.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <vector>

namespace zelvora::bench {
namespace {

constexpr int kFolders = 2000;
constexpr int kBooks = 10000;
constexpr int kFiles = 5000;
const char kThousandRows[] = "SELECT id, code, title_en, title_ko FROM books ORDER BY id LIMIT 1000";

// The statements the snapshot makes, bare.
const char kSnapshotSelects[] =
    "SELECT i.local FROM kqz_folders f JOIN kqz_ids i ON i.kind = 'folder' AND i.uid = f.uid WHERE f.parent_uid = '' AND f.deleted = 0 "
    "ORDER BY f.ord, f.rowid;"
    "SELECT id, title_ko, parent_id FROM library_nodes ORDER BY title_ko;"
    "SELECT l.node_id, b.title_ko FROM library_book_links l JOIN books b ON b.id = l.book_id ORDER BY b.title_ko;"
    "SELECT node_id, name FROM library_files ORDER BY name;"
    "SELECT deleted, COUNT(*) FROM kqz_folders GROUP BY deleted ORDER BY deleted;"
    "SELECT deleted, COUNT(*) FROM kqz_books GROUP BY deleted ORDER BY deleted;"
    "SELECT deleted, COUNT(*) FROM kqz_files GROUP BY deleted ORDER BY deleted;"
    "SELECT kind, COUNT(*) FROM sync_files_missing GROUP BY kind ORDER BY kind";

struct HarnessLibrary {
    QTemporaryDir dir;
    QString dbPath;
    HarnessLibrary() {
        openEmptyWorkspace(dir);
        dbPath = workspaceDatabasePath(dir);
        const QString harness = dir.filePath(QStringLiteral("harness"));
        QDir().mkpath(harness);
        ::chmod(QFile::encodeName(harness).constData(), 0700);
        qputenv(DevHarness::kFolderVariable, QFile::encodeName(harness));
        DevHarness::install();
        AppDatabase& db = database();
        KqzBridge::install(db);
        Database& sql = db.sql();
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_files_missing (kind TEXT NOT NULL, name TEXT NOT NULL, tries INTEGER NOT NULL DEFAULT 0)"));
        sql.transaction([&] {
            // Twenty top-level folders, each the root of a designated tree, the rest below them.
            for (int i = 0; i < kFolders; ++i) {
                const QString parent = i < 20 ? LibraryTreeRepository::rootId : QStringLiteral("bf%1").arg(i % 20);
                sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) VALUES (?, ?, ?, ?, ?)"),
                         {QStringLiteral("bf%1").arg(i), parent, QStringLiteral("폴더 %1").arg(i), QStringLiteral("Folder %1").arg(i), i});
                if (i < 20) {
                    const QString uid = QStringLiteral("uf%1").arg(i);
                    sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, title_ko, ord) VALUES (?, ?, ?)"), {uid, QStringLiteral("폴더 %1").arg(i), i});
                    sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('folder', ?, ?)"), {QStringLiteral("bf%1").arg(i), uid});
                }
            }
            for (int i = 0; i < kBooks; ++i) {
                sql.exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko, collection) VALUES (?, ?, ?, 'user-tree')"),
                         {QStringLiteral("b%1").arg(i), QStringLiteral("Book %1").arg(i), QStringLiteral("책 %1").arg(i)});
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, last_insert_rowid(), 0)"),
                         {QStringLiteral("bl%1").arg(i), QStringLiteral("bf%1").arg(i % kFolders)});
                sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, title_ko, deleted) VALUES (?, ?, ?)"), {QStringLiteral("ub%1").arg(i), QStringLiteral("책"), i % 7 == 0 ? 1 : 0});
            }
            for (int i = 0; i < kFiles; ++i)
                sql.exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name) VALUES (?, ?, ?, ?)"),
                         {QStringLiteral("lf%1").arg(i), QStringLiteral("bf%1").arg(i % kFolders), QStringLiteral("files/%1").arg(i), QStringLiteral("file-%1.txt").arg(i)});
        });
    }
};

HarnessLibrary& harnessLibrary() {
    static HarnessLibrary library;
    return library;
}

void BM_PollWithoutCommand(benchmark::State& state) {
    harnessLibrary();
    for (auto _ : state) {
        auto poll = DevHarness::poll({}, {}, {});
        benchmark::DoNotOptimize(poll);
    }
    setTimeTarget(state, 0.05, "absolute, no floor");
}
BENCHMARK(BM_PollWithoutCommand)->Unit(benchmark::kMicrosecond);

void BM_SqlThousandRows(benchmark::State& state) {
    const QString path = harnessLibrary().dbPath;
    size_t rows = 0;
    for (auto _ : state) rows = DevHarness::readOnlyQuery(path, QString::fromLatin1(kThousandRows)).size();
    state.counters["rows"] = double(rows);
    setTarget(state, "BM_Sqlite3CliThousandRows", 1.2);
}
BENCHMARK(BM_SqlThousandRows)->Unit(benchmark::kMillisecond);

// The sqlite3 CLI printing the same rows as JSON (its start included).
void BM_Sqlite3CliThousandRows(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("no sqlite3 CLI");
        return;
    }
    const QString path = harnessLibrary().dbPath;
    qsizetype bytes = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-json"), path, QString::fromLatin1(kThousandRows)});
        if (!p.waitForFinished(60000)) state.SkipWithError("sqlite3 failed");
        bytes = p.readAllStandardOutput().size();
    }
    state.counters["bytes"] = double(bytes);
    setFloor(state, "BM_Sqlite3CliThousandRows");
}
BENCHMARK(BM_Sqlite3CliThousandRows)->Unit(benchmark::kMillisecond);

// Run one after the other, the snapshot's three passes and its floor's met different stretches of
// a busy neighbour, which slowed either by up to half for seconds at a time; shuffled together (below)
// in fifteen short passes each, both medians come from the same mix.
void heldToFloor(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(15)->MinTime(0.04);
}

// The snapshot and its floor start each pass from what their own last run left, whatever ran
// before it.
void BM_SnapshotLargeLibrary(benchmark::State& state) {
    harnessLibrary();
    size_t roots = DevHarness::snapshot(database())["roots"].size();
    for (auto _ : state) roots = DevHarness::snapshot(database())["roots"].size();
    state.counters["roots"] = double(roots);
    setTarget(state, "BM_RawSnapshotSelects", 2.0);
}
BENCHMARK(BM_SnapshotLargeLibrary)->Apply(heldToFloor);

void BM_RawSnapshotSelects(benchmark::State& state) {
    RawStatements raw(harnessLibrary().dbPath, QByteArray(kSnapshotSelects));
    if (!raw.error().empty()) {
        state.SkipWithError(raw.error().c_str());
        return;
    }
    qsizetype rows = raw.run();
    for (auto _ : state) rows = raw.run();
    state.counters["rows"] = double(rows);
    setFloor(state, "BM_RawSnapshotSelects");
}
BENCHMARK(BM_RawSnapshotSelects)->Apply(heldToFloor);

} // namespace
} // namespace zelvora::bench

int main(int argc, char** argv) {
    // The passes of all benchmarks in a shuffled order.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv);
}
