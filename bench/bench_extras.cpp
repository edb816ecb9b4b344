// Paragraph-extras reload on a workspace database with 200,000 rows, against a raw SQLite loop
// that fills the same caches.
#include "bench_support.h"
#include "db/database.h"
#include "models/app_database.h"
#include "services/workspace/paragraph_extras_caches.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/wqm_highlight.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {
// Counts only the rows that put writes in generate; the humanEdit:__backfill_v1 row comes on top,
// so the table ends with 200,001.
constexpr int kRows = 200000;

QString databasePath() {
    return QDir(test::TempHome::current()->path()).filePath("bench/tavir_scripture.sqlite");
}

// A mix close to a long-used library: many user translations and bookmarks, fewer notes and
// highlights, some outputs of other owners in the same table.
void generate() {
    // Both benchmarks call generate, and whichever runs first builds the file; later calls in the
    // same process return at once.
    static bool done = false;
    if (done) return;
    done = true;
    auto db = Database::openFile(databasePath());
    db->execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS app_once (k TEXT PRIMARY KEY);"
        "INSERT OR IGNORE INTO app_once VALUES ('nbh01'), ('nbh02'), ('nbh03');"));
    const QString note =
        QStringLiteral("태초에 말씀이 계시니라 이 말씀이 하나님과 함께 계셨으니 이 말씀은 곧 하나님이시니라. "
                       "그가 태초에 하나님과 함께 계셨고 만물이 그로 말미암아 지은 바 되었으니.");
    const QString highlight = WqmHighlight::encodeList(
        {WqmHighlight::make(QStringLiteral("말씀이 계시니라"), QStringLiteral("y")),
         WqmHighlight::make(QStringLiteral("In the beginning"), QStringLiteral("g"), QStringLiteral("en"))});
    // One transaction for all the inserts; outside it SQLite would commit each of the 200,000 on
    // its own.
    db->transaction([&] {
        const QString insert = QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)");
        int written = 0;
        // No upper bound on pid: the loop ends on the row count. A pid yields about 2.5 rows on
        // average, so it stops near pid 79,500. Pid 6, for example, gets a userNote, a bookmark
        // and a highlight.
        for (qint64 pid = 1; written < kRows; ++pid) {
            auto put = [&](const QString& kind, const QString& id, const QString& v) {
                // The loop condition is tested only between pids, so this check stops the count at
                // exactly kRows in the middle of one.
                if (written >= kRows) return;
                db->exec(insert, {kind + QLatin1Char(':') + id, v});
                ++written;
            };
            const QString id = QString::number(pid);
            put(QStringLiteral("userNote"), id, note + id);
            if (pid % 2 == 0)
                put(QStringLiteral("bookmark"), id, pid % 4 == 0 ? QString() : QStringLiteral("표시 ") + id);
            if (pid % 3 == 0) put(QStringLiteral("highlight"), id, highlight);
            if (pid % 5 == 0) put(QStringLiteral("note2"), id, QStringLiteral("두 번째 메모 ") + id);
            if (pid % 7 == 0) put(QStringLiteral("humanEdit"), id, QStringLiteral("userNote"));
            // The id part holds colons of its own here: pid 9 gives the key custom:9::note, so
            // only the first colon ends the kind.
            if (pid % 9 == 0)
                put(QStringLiteral("custom"), id + QStringLiteral("::note"), QStringLiteral("cell ") + id);
            if (pid % 11 == 0) put(QStringLiteral("cells"), id, QStringLiteral("[\"가\",\"나\",\"다\"]"));
            if (pid % 13 == 0)
                put(QStringLiteral("termMap"), id, QStringLiteral("{\"grace\":\"은혜\",\"truth\":\"진리\"}"));
            if (pid % 17 == 0)
                put(QStringLiteral("rp"), id, QStringLiteral("[{\"s\":\"a\",\"r\":\"b\",\"d\":false}]"));
        }
        db->exec(insert, {QStringLiteral("humanEdit:__backfill_v1"), QStringLiteral("done")});
    });
    db->close();
}

// The database is opened before the loop, so the timing covers the reload alone. Pid 1 has a note
// in every build of the data, which gives userNoteOf a row to find.
void BM_ParagraphExtrasReload(benchmark::State& state) {
    generate();
    auto adb = AppDatabase::openForPath(databasePath());
    auto& service = ParagraphExtrasService::instance();
    for (auto _ : state) {
        service.ensureTableAndReload(*adb);
        benchmark::DoNotOptimize(service.userNoteOf(1));
    }
    // The raw loop reports the same counter, so a difference between the two shows that they did
    // not fill the same caches.
    state.counters["userNotes"] = double(service.kindCache(ParagraphExtrasCaches::UserNote).size());
    state.SetItemsProcessed(state.iterations() * kRows);
    bench::setFloor(state, "BM_RawSqliteLoop");
}

// Prepare, step, conversion to QString and loadRow are all timed, as is emptying the caches, which
// outlive a pass and would otherwise start the next one full.
void BM_RawSqliteLoop(benchmark::State& state) {
    generate();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(databasePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    ParagraphExtrasCaches caches;
    for (auto _ : state) {
        caches.clear();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT k, v FROM para_extras", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The byte count is asked for after the text, so it is the length of the UTF-8 form.
            // Both pointers last only until the next step; fromUtf8 copies the bytes before that.
            const int kn = sqlite3_column_bytes(st, 0);
            const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int vn = sqlite3_column_bytes(st, 1);
            caches.loadRow(QString::fromUtf8(k, kn), QString::fromUtf8(v, vn));
        }
        // Each pass prepares its own statement, and sqlite3_close refuses a connection that still
        // has one open.
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(caches.text(ParagraphExtrasCaches::UserNote).size());
    }
    state.counters["userNotes"] = double(caches.text(ParagraphExtrasCaches::UserNote).size());
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_close(raw);
}
} // namespace

BENCHMARK(BM_ParagraphExtrasReload)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSqliteLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
