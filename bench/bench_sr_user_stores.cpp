// The user's term notes with 5,000 notes stored: one note saved, as usual and after another
// device changed the stored value, against the bare parse and dump of the same value with one
// update of its row through the C API.
#include "bench_support.h"
#include "services/research/grid/sr_synced_map.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <nlohmann/json.hpp>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;
// The count is also checked after the save benchmark: its saves replace a note that already
// exists, so the stored object must still have 5,000 members at the end.
constexpr int kNotes = 5000;

// Empty until prepare() assigns the opened database. The floor benchmark dereferences it for the
// raw handle, so prepare() has to run first.
std::shared_ptr<AppDatabase>& workspace() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

QString notesText() {
    // The lambda runs on the first call only, and later calls return the same string. The fixed
    // seed 7 repeats the same Korean text from run to run.
    static const QString text = [] {
        QRandomGenerator rng(7);
        Json doc = Json::object();
        // ordered_json keeps its members in a vector of pairs, and inserting by key searches that
        // vector from the start. The cast reaches the plain append, which skips about 12.5 million
        // key comparisons for 5,000 notes. Nothing looks for duplicates then, so the keys must
        // differ by themselves; they do, because i is part of the term.
        auto& members =
            static_cast<std::vector<std::pair<const std::string, Json>>&>(doc.get_ref<Json::object_t&>());
        for (int i = 0; i < kNotes; ++i) {
            Json note = Json::object();
            note["en"] = QStringLiteral("An explanation of term %1 in its verse").arg(i).toStdString();
            note["ko"] = bench::hangulSyllables(rng, 24).toStdString();
            note["at"] = "2026-01-02T03:04:05.678";
            members.emplace_back(
                SrTermNotes::_k(QStringLiteral("para-%1").arg(i / 4), QStringLiteral("term%1").arg(i))
                    .toStdString(),
                std::move(note));
        }
        return QString::fromStdString(doc.dump());
    }();
    return text;
}

void prepare() {
    const QString home = test::TempHome::current()->path();
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(
        QDir(home).filePath(QStringLiteral("prefs/shared_preferences.json"))));
    workspace() =
        AppDatabase::openForPath(QDir(home).filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")));
    setSessionDatabase(workspace());
    listDbSyncService().ensureTableAndReload(*workspace());
}

void freshStore() {
    // The full value is put before the reset and the load, so the load comes after all 5,000 notes
    // are in place.
    listDbSyncService().put(SrTermNotes::storeKey, notesText());
    SrTermNotes::store().reset();
    (void)SrTermNotes::load();
}

void BM_ParseDumpAndRawWriteFloor(benchmark::State& state) {
    sqlite3* h = workspace()->sql().rawHandle();
    sqlite3_stmt* update = nullptr;
    // The first step inserts the row and later ones update it, so the benchmark leaves one row of
    // its own and does not touch the notes.
    sqlite3_prepare_v2(h,
                       "INSERT INTO app_lists (k, v, d) VALUES ('bench_floor', ?, '') ON CONFLICT(k) DO "
                       "UPDATE SET v = excluded.v",
                       -1, &update, nullptr);
    const QByteArray stored = notesText().toUtf8();
    for (auto _ : state) {
        Json doc = Json::parse(stored.cbegin(), stored.cend());
        const std::string text = doc.dump();
        // SQLITE_TRANSIENT makes SQLite take its own copy. The binding outlives sqlite3_reset,
        // while `text` is gone at the end of the iteration.
        sqlite3_bind_text(update, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
}
BENCHMARK(BM_ParseDumpAndRawWriteFloor)->Unit(benchmark::kMillisecond);

// `changedElsewhere`: before each save another device rewrote the stored value, so the save reads
// and merges it whole.
void BM_TermNoteSet(benchmark::State& state) {
    const bool changedElsewhere = state.range(0) != 0;
    freshStore();
    // Counts the saves, so no two write the same text; after three, the check below expects "note
    // 3".
    int n = 0;
    for (auto _ : state) {
        if (changedElsewhere) {
            state.PauseTiming();
            listDbSyncService().put(SrTermNotes::storeKey, notesText());
            state.ResumeTiming();
        }
        (void)SrTermNotes::set(QStringLiteral("para-3"), QStringLiteral("term12"),
                               QStringLiteral("note %1").arg(++n), QString());
    }
    // With exceptions off, a missing or malformed value parses to something that is not an object,
    // which the check below reports as "not written".
    const Json stored = Json::parse(
        listDbSyncService().get(SrTermNotes::storeKey).value_or(QString()).toStdString(), nullptr, false);
    if (!stored.is_object() || stored.size() != std::size_t(kNotes) ||
        stored["para-3|term12"]["en"] != QStringLiteral("note %1").arg(n).toStdString())
        state.SkipWithError("not written");
    bench::setTarget(state, "BM_ParseDumpAndRawWriteFloor", 2);
}
BENCHMARK(BM_TermNoteSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, zelvora::prepare);
}
