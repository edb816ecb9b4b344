// The share context a cross-ID exchange builds for every request: a partner's active shares and
// the synced library tree, over 1,000 folders, 10,000 books and 500 files; beside the floor of
// selecting those rows with the C API alone. Requests in a row are served the tree the first read;
// a request after a write to the library reads again the rows written.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/store/sync_store.h"
#include "services/sync/xid/xid_engine.h"
#include "support/temp_home.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {
constexpr int kFolders = 1000;
constexpr int kBooks = 10000;
constexpr int kFiles = 500;

struct XidBenchSide {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<XidEngine> engine;
};

XidBenchSide& side() {
    static XidBenchSide* s = [] {
        auto* out = new XidBenchSide;
        out->db = AppDatabase::openForPath(
            QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench-xid.sqlite")));
        KqzBridge::install(*out->db);
        Xid::install(*out->db);
        Database& sql = out->db->sql();
        sql.transaction([&] {
            for (int f = 0; f < kFolders; ++f)
                sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES (?, ?)"),
                         {QStringLiteral("f%1").arg(f, 15, 10, QLatin1Char('0')),
                          f < 10 ? QString() : QStringLiteral("f%1").arg(f / 10, 15, 10, QLatin1Char('0'))});
            for (int b = 0; b < kBooks; ++b)
                sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, ?)"),
                         {QStringLiteral("b%1").arg(b, 15, 10, QLatin1Char('0')),
                          QStringLiteral("f%1").arg(b % kFolders, 15, 10, QLatin1Char('0'))});
            for (int i = 0; i < kFiles; ++i)
                sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, file) VALUES (?, ?, ?)"),
                         {QStringLiteral("x%1").arg(i, 15, 10, QLatin1Char('0')),
                          QStringLiteral("f%1").arg(i, 15, 10, QLatin1Char('0')),
                          QStringLiteral("docs/file%1.pdf").arg(i)});
            for (int s = 0; s < 10; ++s)
                Xid::putShare(*out->db, QStringLiteral("f%1").arg(s, 15, 10, QLatin1Char('0')), s % 2 == 0,
                              QStringLiteral("bob"),
                              {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
        });
        out->store =
            std::make_shared<SyncStore>(out->db->connection(), [](const QString&) { return std::nullopt; });
        out->engine =
            std::make_unique<XidEngine>(out->db, out->store, QStringLiteral("alice"), QStringLiteral("Alice"),
                                        QStringLiteral("dBENCH0000001"), QStringLiteral("Bench"));
        return out;
    }();
    return *s;
}

void BM_XidContext(benchmark::State& state) {
    XidBenchSide& s = side();
    qsizetype books = 0;
    for (auto _ : state) {
        const XidCtx ctx = s.engine->_ctx(QStringLiteral("bob"));
        books = ctx.tree.bookFolder.size();
        benchmark::DoNotOptimize(ctx.shareHash);
    }
    if (books != kBooks) state.SkipWithError("the tree is not whole");
    state.counters["books"] = double(books);
    bench::setTarget(state, "BM_FloorSelectTheContextRows", 1.5);
}

// One book moved between requests: every request brings the tree up to that write. The move is
// not timed.
void BM_XidContextAfterALibraryWrite(benchmark::State& state) {
    XidBenchSide& s = side();
    Database& sql = s.db->sql();
    qsizetype books = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sql.exec(QStringLiteral("UPDATE kqz_books SET folder_uid = ? WHERE uid = ?"),
                 {QStringLiteral("f%1").arg(++n % kFolders, 15, 10, QLatin1Char('0')),
                  QStringLiteral("b%1").arg(0, 15, 10, QLatin1Char('0'))});
        state.ResumeTiming();
        const XidCtx ctx = s.engine->_ctx(QStringLiteral("bob"));
        books = ctx.tree.bookFolder.size();
        benchmark::DoNotOptimize(ctx.shareHash);
    }
    if (books != kBooks) state.SkipWithError("the tree is not whole");
    state.counters["books"] = double(books);
    bench::setTarget(state, "BM_FloorSelectTheContextRows", 1.5);
}

void BM_FloorSelectTheContextRows(benchmark::State& state) {
    XidBenchSide& s = side();
    bench::RawStatements reads(
        s.db->sql().path(),
        "SELECT folder_uid, mine, owner_state, recv_state FROM xid_shares WHERE partner = 'bob';"
        "SELECT uid, parent_uid FROM kqz_folders; SELECT uid, folder_uid FROM kqz_books;"
        "SELECT uid, folder_uid, file FROM kqz_files;");
    if (!reads.error().empty()) state.SkipWithError(reads.error().c_str());
    qsizetype rows = 0;
    for (auto _ : state)
        rows = reads.run();
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_XidContext)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Its untimed write outlasts the timed request several times over, and the library counts only
// the request toward a second: it ran some ten thousand writes a repetition. Three thousand
// requests give the same steady mean.
BENCHMARK(BM_XidContextAfterALibraryWrite)->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_FloorSelectTheContextRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
