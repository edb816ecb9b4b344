// The move of 2,000 legacy prayers into documents at the first start, beside as many single-row
// INSERT OR REPLACE statements outside a transaction through the SQLite C API: the move stores each
// document alone, each its own commit, and saves its list once its entries have their ids and once
// at the end, so that a stop never doubles a document.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

constexpr int kMigrated = 2000;

struct MigrationBench {
    QTemporaryDir dir;
    QString dbPath;
};

MigrationBench& migrationBench() {
    static MigrationBench b;
    return b;
}

void prepareMigration() {
    MigrationBench& b = migrationBench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    agendaDocRepository().ensureTables();
    reflectTags().load();
}

void fillLegacy() {
    std::vector<nlohmann::ordered_json> entries;
    entries.reserve(kMigrated);
    for (int i = 0; i < kMigrated; ++i)
        entries.push_back(nlohmann::ordered_json{{"id", "p" + std::to_string(i)},
                                                 {"title", i % 3 ? "A prayer " + std::to_string(i) : ""},
                                                 {"text", "O God, my God! Illumine my heart, " + std::to_string(i)},
                                                 {"at", "2023-05-05T08:00:00.000"}});
    myPrayers().items() = std::move(entries);
    myPrayers().save();
}

void clearDocs() {
    database().sql().exec(QStringLiteral("DELETE FROM agenda_docs"));
}

// The floor's statements on a connection of its own, prepared once.
class SingleInserts {
  public:
    explicit SingleInserts(const QString& dbPath) {
        sqlite3_open(QFile::encodeName(dbPath).constData(), &_db);
        sqlite3_busy_timeout(_db, 5000);
        sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'prayer', ?, ?, '', ?)",
                           -1, &_ins, nullptr);
    }
    ~SingleInserts() {
        sqlite3_finalize(_ins);
        sqlite3_close(_db);
    }
    SingleInserts(const SingleInserts&) = delete;
    SingleInserts& operator=(const SingleInserts&) = delete;
    const char* error() const { return _ins ? nullptr : sqlite3_errmsg(_db); }
    // The 2,000 inserts, each its own commit.
    void run() {
        for (int i = 0; i < kMigrated && _ins; ++i) {
            const std::string id = "ag-" + std::to_string(1700000000000000LL + i);
            const std::string title = "A prayer " + std::to_string(i);
            const std::string delta = R"([{"insert":"O God, my God! Illumine my heart\n"}])";
            sqlite3_bind_text(_ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_ins, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_ins, 3, delta.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_ins, 4, "2026-01-01T00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_step(_ins);
            sqlite3_reset(_ins);
        }
    }

  private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _ins = nullptr;
};

// The move, and in the same iteration, before it or after it by turns, the floor's inserts: each
// commit waits on the disk, whose waits change by the second on a busy machine, so the ratio is
// taken over passes made at the same moments ("paired").
void BM_PrayerMigration2000(benchmark::State& st) {
    SingleInserts floor(migrationBench().dbPath);
    if (const char* error = floor.error()) st.SkipWithError(error);
    const auto timedFloor = [&] {
        clearDocs();
        QElapsedTimer clock;
        clock.start();
        floor.run();
        return clock.nsecsElapsed();
    };
    qint64 moveNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    for (auto _ : st) {
        st.PauseTiming();
        if (floorFirst) floorNs += timedFloor();
        clearDocs();
        fillLegacy();
        st.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(_migrateNotesToDocs());
        moveNs += clock.nsecsElapsed();
        st.PauseTiming();
        if (!myPrayers().items().empty()) st.SkipWithError("entries were left");
        if (database().sql().query(QStringLiteral("SELECT id FROM agenda_docs WHERE kind = 'prayer'")).size() != kMigrated)
            st.SkipWithError("documents are missing");
        if (!floorFirst) floorNs += timedFloor();
        floorFirst = !floorFirst;
        st.ResumeTiming();
    }
    bench::setPairedCounters(st, moveNs, floorNs);
    bench::setTarget(st, "BM_FloorSingleInserts2000", 1.5, 0, "paired=BM_FloorSingleInserts2000");
}

// The floor alone, in passes of its own.
void BM_FloorSingleInserts2000(benchmark::State& st) {
    SingleInserts floor(migrationBench().dbPath);
    if (const char* error = floor.error()) st.SkipWithError(error);
    for (auto _ : st) {
        st.PauseTiming();
        clearDocs();
        st.ResumeTiming();
        floor.run();
    }
}

} // namespace

// Four passes a repetition, two with the floor first and two after.
BENCHMARK(BM_PrayerMigration2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FloorSingleInserts2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareMigration);
}
