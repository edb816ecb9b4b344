// The move of 2,000 legacy prayers into documents at the first start, beside as many single-row
// INSERT OR REPLACE statements outside a transaction through the SQLite C API: the move stores each
// document alone and saves its list after each entry, so that a stop never doubles a document.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"

#include <QCoro/QCoroTask>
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

void BM_PrayerMigration2000(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        clearDocs();
        fillLegacy();
        st.ResumeTiming();
        QCoro::waitFor(_migrateNotesToDocs());
        st.PauseTiming();
        if (!myPrayers().items().empty()) st.SkipWithError("entries were left");
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_FloorSingleInserts2000", 1.5);
}

void BM_FloorSingleInserts2000(benchmark::State& st) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(migrationBench().dbPath).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'prayer', ?, ?, '', ?)",
                       -1, &ins, nullptr);
    if (!ins) st.SkipWithError(sqlite3_errmsg(db));
    for (auto _ : st) {
        st.PauseTiming();
        clearDocs();
        st.ResumeTiming();
        for (int i = 0; i < kMigrated && ins; ++i) {
            const std::string id = "ag-" + std::to_string(1700000000000000LL + i);
            const std::string title = "A prayer " + std::to_string(i);
            const std::string delta = R"([{"insert":"O God, my God! Illumine my heart\n"}])";
            sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, delta.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, "2026-01-01T00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_PrayerMigration2000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorSingleInserts2000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareMigration);
}
