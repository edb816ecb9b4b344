// The sync journal's costs: applying a peer's pages of contact-sized rows, beside a raw SQLite
// prepared insert of the same rows in one transaction per page; serving pages of such rows to a
// peer, beside raw prepared reads of the same journal and rows; and local writes into a synced
// table with the journal's triggers, beside the same writes into the table without them, through
// the database object and through a plain prepared-statement loop.
#include "bench_support.h"
#include "services/sync/store/sync_store.h"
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
    const QString path = bench::freshPath(benchFolder(), QStringLiteral("raw-%1.sqlite"));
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
    const QString path = bench::freshPath(benchFolder(), QStringLiteral("apply-%1.sqlite"));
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
    bench::setFloor(state, "BM_RawInsertPages");
}

// A device whose journal holds kPages pages of its own contacts, made once.
std::shared_ptr<Database> servingDatabase() {
    static const std::shared_ptr<Database> db = [] {
        auto d = Database::openFile(QDir(benchFolder()).filePath(QStringLiteral("serve.sqlite")));
        d->exec(QString::fromLatin1(kContactsTable));
        SyncStore(d, {}).install(QStringLiteral("dSELFSELFSELF"));
        d->transaction([&] {
            for (const QList<SyncChange>& page : applyPages())
                for (const SyncChange& c : page) {
                    QVariantList values;
                    for (const char* name : kColumns) values << QString::fromStdString(c.row->at(name).get<std::string>());
                    d->exec(QStringLiteral("INSERT INTO contacts (id, display_name, first_name, last_name, phone, email, "
                                           "org, address, note, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            values);
                }
        });
        return d;
    }();
    return db;
}

double g_rawServeSeconds = 0;

// The floor: the journal's page and each row by its key through prepared statements of the C API,
// every column read as text.
void BM_RawReadPages(benchmark::State& state) {
    auto db = servingDatabase();
    std::lock_guard lock(db->mutex());
    sqlite3* h = db->rawHandle();
    sqlite3_stmt* journal = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(h, "SELECT seq, tbl, rid, op, ts, origin FROM sync_changes WHERE seq > ? ORDER BY seq LIMIT 301", -1,
                       &journal, nullptr);
    sqlite3_prepare_v2(h, "SELECT * FROM contacts WHERE id = ?", -1, &row, nullptr);
    qint64 since = 0;
    size_t bytes = 0;
    const BenchClock clock;
    for (auto _ : state) {
        sqlite3_bind_int64(journal, 1, since);
        int n = 0;
        while (sqlite3_step(journal) == SQLITE_ROW && n++ < kPage) {
            since = sqlite3_column_int64(journal, 0);
            sqlite3_bind_text(row, 1, reinterpret_cast<const char*>(sqlite3_column_text(journal, 2)),
                              sqlite3_column_bytes(journal, 2), SQLITE_TRANSIENT);
            if (sqlite3_step(row) == SQLITE_ROW)
                for (int col = 0; col < sqlite3_column_count(row); ++col) {
                    (void)sqlite3_column_text(row, col);
                    bytes += size_t(sqlite3_column_bytes(row, col));
                }
            sqlite3_reset(row);
        }
        sqlite3_reset(journal);
        if (n == 0) since = 0;
    }
    sqlite3_finalize(journal);
    sqlite3_finalize(row);
    benchmark::DoNotOptimize(bytes);
    g_rawServeSeconds = clock.seconds() / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPage);
}

// Pages served one after another, as text (what a pull answer is made of) or as changes with
// their rows dumped as a document of them.
void servePages(benchmark::State& state, bool asText) {
    SyncStore store(servingDatabase(), {});
    SyncPageOptions options;
    options.exceptOrigin = QStringLiteral("dPEERPEERPEER");
    options.withSecrets = true;
    qint64 since = 0;
    const BenchClock clock;
    for (auto _ : state) {
        int count = 0;
        qint64 upto = 0;
        bool more = false;
        if (asText) {
            const SyncPageText page = store.changesTextSince(since, options);
            count = page.count;
            upto = page.upto;
            more = page.more;
        } else {
            const SyncPage page = store.changesSince(since, options);
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const SyncChange& c : page.changes) list.push_back(c.toJson());
            benchmark::DoNotOptimize(list.dump());
            count = int(page.changes.size());
            upto = page.upto;
            more = page.more;
        }
        if (count != kPage) state.SkipWithError("a page came short");
        since = more ? upto : 0;
    }
    if (g_rawServeSeconds > 0) state.counters["x_raw"] = clock.seconds() / double(state.iterations()) / g_rawServeSeconds;
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_ServePagesAsText(benchmark::State& state) {
    servePages(state, true);
    bench::setFloor(state, "BM_RawReadPages");
}

void BM_ServePagesAsDocuments(benchmark::State& state) {
    servePages(state, false);
    bench::setFloor(state, "BM_RawReadPages");
}

const char* const kLocalInsert = "INSERT INTO contacts (id, display_name, phone, email, note) VALUES (?, ?, ?, ?, ?)";

// The writes through one statement of the C API, prepared once, on the database's own connection.
void preparedWrites(sqlite3* handle) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, kLocalInsert, -1, &st, nullptr);
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kLocalWrites; ++i) {
        int at = 1;
        for (int column : {0, 1, 4, 5, 8}) {
            const QByteArray cell = cellOf(i, column).toUtf8();
            sqlite3_bind_text(st, at++, cell.constData(), int(cell.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

// Local writes as a keeper makes them, through the database object, one transaction, on a
// connection with a workspace's page cache unless `cacheKiB` says otherwise (0: SQLite's 2 MiB);
// or (`prepared`) as a plain loop over one prepared statement on the same connection.
void localWrites(benchmark::State& state, bool journaled, int cacheKiB = AppDatabase::kCacheKiB, bool prepared = false) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = bench::freshPath(benchFolder(), QStringLiteral("local-%1.sqlite"));
        OpenOptions options;
        options.cacheKiB = cacheKiB;
        auto db = Database::openFile(path, options);
        db->exec(QString::fromLatin1(kContactsTable));
        if (journaled) SyncStore(db, {}).install(QStringLiteral("dSELFSELFSELF"));
        state.ResumeTiming();
        const BenchClock clock;
        if (prepared)
            preparedWrites(db->rawHandle());
        else
            db->transaction([&] {
                for (int i = 0; i < kLocalWrites; ++i)
                    db->exec(QString::fromLatin1(kLocalInsert),
                             {cellOf(i, 0), cellOf(i, 1), cellOf(i, 4), cellOf(i, 5), cellOf(i, 8)});
            });
        timed += clock.seconds();
        state.PauseTiming();
        if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toInt() != kLocalWrites)
            state.SkipWithError("writes were lost");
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
    // The program runs with the workspace's cache; the default one is shown beside its own floor.
    if (journaled && prepared)
        bench::setTarget(state, "BM_LocalWritesPreparedPlain", 2.0);
    else if (journaled && cacheKiB == AppDatabase::kCacheKiB)
        bench::setTarget(state, "BM_LocalWritesPlain", 2.0);
    else if (journaled)
        bench::setFloor(state, "BM_LocalWritesPlainDefaultCache");
}

void BM_LocalWritesPlain(benchmark::State& state) {
    localWrites(state, false);
}

void BM_LocalWritesJournaled(benchmark::State& state) {
    localWrites(state, true);
}

// The same pair with SQLite's default cache, which the journal's rows and index outgrow.
void BM_LocalWritesPlainDefaultCache(benchmark::State& state) {
    localWrites(state, false, 0);
}

void BM_LocalWritesJournaledDefaultCache(benchmark::State& state) {
    localWrites(state, true, 0);
}

// The same writes by a plain prepared-statement loop, where the triggers' share shows whole.
void BM_LocalWritesPreparedPlain(benchmark::State& state) {
    localWrites(state, false, AppDatabase::kCacheKiB, true);
}

void BM_LocalWritesPreparedJournaled(benchmark::State& state) {
    localWrites(state, true, AppDatabase::kCacheKiB, true);
}

} // namespace

BENCHMARK(BM_RawInsertPages)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPages)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadPages)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServePagesAsText)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServePagesAsDocuments)->Iterations(kPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPlain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesJournaled)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPlainDefaultCache)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesJournaledDefaultCache)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPreparedPlain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalWritesPreparedJournaled)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Every figure writes a file of its own: shuffled repetitions put each beside its floor on
    // the same stretches of a shared disk.
    return bench::runBenchmarksInterleaved(argc, argv, [] {
        (void)applyPages();
        (void)servingDatabase();
    });
}
