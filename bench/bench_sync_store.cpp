// The sync journal's costs: applying a peer's pages of contact-sized rows, beside a raw SQLite
// prepared insert of the same rows in one transaction per page; and local writes into a synced
// table with the journal's triggers, beside the same writes into the table without them.
#include "bench_support.h"
#include "services/sync/sync_store.h"
#include "support/temp_home.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace zelvora;

namespace {

constexpr int kPage = 300;
constexpr int kPages = 60;
constexpr int kLocalWrites = 100000;

const char* const kContactsTable =
    "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', first_name "
    "TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', email TEXT NOT "
    "NULL DEFAULT '', org TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT "
    "'', photo_path TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '')";

const char* const kColumns[] = {"id",    "display_name", "first_name", "last_name", "phone",
                                "email", "org",          "address",    "note",      "updated_at"};

QString benchFolder() {
    return test::TempHome::current()->path();
}

QString cellOf(int row, int column) {
    static const QString words[] = {QStringLiteral("Hannah Lee"), QStringLiteral("+82 10 1234 5678"),
                                    QStringLiteral("hannah.lee@example.org"), QStringLiteral("Seoul, Mapo-gu 12"),
                                    QStringLiteral("met at the spring retreat, prefers mail")};
    if (column == 0) return QStringLiteral("contact-%1").arg(row);
    if (column == 9) return QStringLiteral("2024-03-05T14:07:%1.123Z").arg(row % 60, 2, 10, QLatin1Char('0'));
    return words[(row + column) % 5] + QString::number(row);
}

// Pages of new contacts from one peer, made once.
const QList<QList<SyncChange>>& applyPages() {
    static const QList<QList<SyncChange>> pages = [] {
        QList<QList<SyncChange>> out;
        for (int p = 0; p < kPages; ++p) {
            QList<SyncChange> page;
            for (int i = 0; i < kPage; ++i) {
                const int row = p * kPage + i;
                SyncChange c;
                c.table = QStringLiteral("contacts");
                c.rid = cellOf(row, 0);
                c.op = QStringLiteral("u");
                c.ts = 1700000000000 + row;
                c.origin = QStringLiteral("dPEERPEERPEER");
                nlohmann::ordered_json r = nlohmann::ordered_json::object();
                for (int col = 0; col < 10; ++col) r[kColumns[col]] = cellOf(row, col).toStdString();
                c.row = std::move(r);
                page << c;
            }
            out << page;
        }
        return out;
    }();
    return pages;
}

// Seconds per iteration of each floor, for the ratio the measured run reports beside it.
double g_rawPageSeconds = 0;
double g_plainWriteSeconds = 0;

struct BenchClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

// The floor: the same rows through one prepared statement of the C API, one transaction per page.
void BM_RawInsertPages(benchmark::State& state) {
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("raw-%1.sqlite").arg(state.iterations()));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kContactsTable, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO contacts (id, display_name, first_name, last_name, phone, email, org, address, "
                       "note, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    int page = 0;
    const BenchClock clock;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const SyncChange& c : applyPages()[page % kPages]) {
            int col = 1;
            for (const char* name : kColumns) {
                const std::string& v = c.row->at(name).get_ref<const std::string&>();
                sqlite3_bind_text(st, col++, v.data(), int(v.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("raw insert failed");
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ++page;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    g_rawPageSeconds = clock.seconds() / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPage);
    state.counters["changes_per_s"] = benchmark::Counter(double(state.iterations() * kPage), benchmark::Counter::kIsRate);
}

void BM_ApplyPages(benchmark::State& state) {
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("apply-%1.sqlite").arg(state.iterations()));
    auto db = Database::openFile(path);
    db->exec(QString::fromLatin1(kContactsTable));
    SyncStore store(db, [](const QString&) { return std::optional<QString>(); });
    store.install(QStringLiteral("dSELFSELFSELF"));
    int page = 0;
    const BenchClock clock;
    for (auto _ : state) {
        const SyncApplyResult r = store.applyNow(applyPages()[page % kPages]);
        if (r.applied != kPage) state.SkipWithError("a change was not applied");
        ++page;
    }
    if (g_rawPageSeconds > 0) state.counters["x_raw"] = clock.seconds() / double(state.iterations()) / g_rawPageSeconds;
    state.SetItemsProcessed(state.iterations() * kPage);
    state.counters["changes_per_s"] = benchmark::Counter(double(state.iterations() * kPage), benchmark::Counter::kIsRate);
}

// Local writes as a keeper makes them, through the database object, one transaction. `cacheKiB`
// above 0 gives the connection a page cache of that size instead of SQLite's 2 MiB.
void localWrites(benchmark::State& state, bool journaled, int cacheKiB = 0) {
    int run = 0;
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = QDir(benchFolder()).filePath(QStringLiteral("local-%1-%2-%3.sqlite").arg(int(journaled)).arg(cacheKiB).arg(++run));
        auto db = Database::openFile(path);
        db->exec(QString::fromLatin1(kContactsTable));
        if (cacheKiB > 0) db->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
        if (journaled) SyncStore(db, {}).install(QStringLiteral("dSELFSELFSELF"));
        state.ResumeTiming();
        const BenchClock clock;
        db->transaction([&] {
            for (int i = 0; i < kLocalWrites; ++i)
                db->exec(QStringLiteral("INSERT INTO contacts (id, display_name, phone, email, note) VALUES (?, ?, ?, "
                                        "?, ?)"),
                         {cellOf(i, 0), cellOf(i, 1), cellOf(i, 4), cellOf(i, 5), cellOf(i, 8)});
        });
        timed += clock.seconds();
        state.PauseTiming();
        if (journaled && db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync_changes")).toInt() != kLocalWrites)
            state.SkipWithError("writes were not journaled");
        db->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLocalWrites);
    const double perRun = timed / double(state.iterations());
    if (!journaled)
        g_plainWriteSeconds = perRun;
    else if (g_plainWriteSeconds > 0)
        state.counters["x_plain"] = perRun / g_plainWriteSeconds;
}

void BM_LocalWritesPlain(benchmark::State& state) {
    localWrites(state, false);
}

void BM_LocalWritesJournaled(benchmark::State& state) {
    localWrites(state, true);
}

// The same pair with a 32 MiB cache: the journal's rows and index then stay in memory.
void BM_LocalWritesPlainBigCache(benchmark::State& state) {
    localWrites(state, false, 32768);
}

void BM_LocalWritesJournaledBigCache(benchmark::State& state) {
    localWrites(state, true, 32768);
}

} // namespace

BENCHMARK(BM_RawInsertPages)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPages)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPlain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesJournaled)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPlainBigCache)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesJournaledBigCache)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)applyPages(); });
}
