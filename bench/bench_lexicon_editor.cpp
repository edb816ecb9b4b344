// The lexicon editor's load and its re-filtering, each beside its floor: a raw C-API select of the
// same rows into text, and the 16 ms of one frame for a keystroke, a chip tap or a sort switch.
#include "bench_support.h"
#include "services/glossary/lexicon_editor_data.h"
#include "ui/glossary/lexicon_editor_page.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {

constexpr int kEntries = 20000;
constexpr int kCandidates = 2000;
constexpr int kRules = 5000;

QTemporaryDir& scratch() {
    static QTemporaryDir d;
    return d;
}

QString editorFile() {
    static const QString path = [] {
        const QString p = scratch().filePath(QStringLiteral("editor.qrvl"));
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                     "INSERT INTO db_info VALUES ('version','202401010000'),('name_en','Bench');"
                     "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
                     " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
                     "CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, category TEXT, confidence, n INTEGER,"
                     " srcs TEXT, observed_ko TEXT, examples TEXT, note TEXT, variant_of TEXT, status TEXT);"
                     "CREATE TABLE lx_rule (glossary TEXT, term TEXT, src TEXT, rule_value TEXT, idiom_value TEXT, alt_value TEXT,"
                     " method TEXT, cls TEXT, explain TEXT, sound_value TEXT, sound_note TEXT, sound_explain TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        QRandomGenerator rng(11);
        sqlite3_stmt* e = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry VALUES (?, ?, ?, ?, ?, ?, 'me', 'note', 'CSV', 'v')", -1, &e, nullptr);
        for (int i = 0; i < kEntries; ++i) {
            const QByteArray id = "L" + QByteArray::number(i), term = "Term " + QByteArray::number(i);
            const QByteArray value = bench::hangulSyllables(rng, 6).toUtf8();
            const QByteArray at = "2024-" + QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-01T10:00:00";
            sqlite3_bind_text(e, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(e, 2, i % 3 ? "G1" : "G2", -1, SQLITE_STATIC);
            sqlite3_bind_text(e, 3, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(e, 4, value.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(e, 5, i % 50 == 0);
            sqlite3_bind_text(e, 6, at.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(e);
            sqlite3_reset(e);
        }
        sqlite3_finalize(e);
        sqlite3_stmt* n = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_new VALUES (?, '', ?, ?, 'name', ?, ?, '{\"b\":\"1:2\"}', '[\"가\"]',"
                               " '[{\"en\":\"x\",\"ko\":\"y\"}]', NULL, NULL, 'new')", -1, &n, nullptr);
        for (int i = 0; i < kCandidates; ++i) {
            const QByteArray id = "N" + QByteArray::number(i), term = "New " + QByteArray::number(i);
            sqlite3_bind_text(n, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(n, 2, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(n, 3, "값", -1, SQLITE_STATIC);
            sqlite3_bind_int(n, 4, i % 100);
            sqlite3_bind_int(n, 5, i % 7);
            sqlite3_step(n);
            sqlite3_reset(n);
        }
        sqlite3_finalize(n);
        sqlite3_stmt* r = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_rule VALUES ('G1', ?, '', '값', '', '', 'rule', '', '■ 표기\n소리별 근거:\n· ab → (받침)  (규칙)',"
                               " '값', '', '')", -1, &r, nullptr);
        for (int i = 0; i < kRules; ++i) {
            const QByteArray term = "Term " + QByteArray::number(i * 4);
            sqlite3_bind_text(r, 1, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(r);
            sqlite3_reset(r);
        }
        sqlite3_finalize(r);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void BM_EditorLoad(benchmark::State& state) {
    const QString path = editorFile();
    for (auto _ : state) {
        LexEditorLoad load = lexed::load(path);
        benchmark::DoNotOptimize(load.rows.size());
    }
    state.SetLabel("20,000 entries, 2,000 candidates, 5,000 rules; floor: BM_EditorLoadFloor x 1.3");
}
BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond);

// The same rows through the C API alone, every column read as text and dropped at once.
void loadFloor(benchmark::State& state, bool utf8) {
    const QByteArray path = editorFile().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        qsizetype total = 0;
        for (const char* sql : {"SELECT k, v FROM db_info",
                                "SELECT id, glossary, term, value, deleted, updated_at, author, note, source FROM lx_entry",
                                "SELECT * FROM lx_rule", "SELECT * FROM lx_new WHERE status='new'"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            const int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < cols; ++c) {
                    if (utf8) {
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                        if (p) total += QString::fromUtf8(p, sqlite3_column_bytes(st, c)).size();
                    } else {
                        const auto* p = reinterpret_cast<const char16_t*>(sqlite3_column_text16(st, c));
                        if (p) total += QString::fromUtf16(p, sqlite3_column_bytes16(st, c) / 2).size();
                    }
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(total);
    }
}

// As SQLite hands text out in UTF-16.
void BM_EditorLoadFloor(benchmark::State& state) {
    loadFloor(state, false);
}
BENCHMARK(BM_EditorLoadFloor)->Unit(benchmark::kMillisecond);

// The cheapest way to text: the stored UTF-8, decoded by Qt. Nothing is kept, so no row costs memory.
void BM_EditorLoadFloorUtf8(benchmark::State& state) {
    loadFloor(state, true);
}
BENCHMARK(BM_EditorLoadFloorUtf8)->Unit(benchmark::kMillisecond);

// One keystroke, chip tap or sort switch: the filter and the list model's refresh. Floor: 16 ms.
void BM_EditorRefilter(benchmark::State& state) {
    static const LexEditorLoad load = lexed::load(editorFile());
    LexRowListModel model;
    int step = 0;
    for (auto _ : state) {
        LexFilter f;
        switch (state.range(0)) {
            case 0: f.query = QStringLiteral("term 1%1").arg(step++ % 10); break;
            case 1: f.glossary = step++ % 2 ? QStringLiteral("G1") : QStringLiteral("G2"); break;
            default: f.sortRecent = step++ % 2; break;
        }
        const LexFiltered out = lexed::recompute(load.rows, f);
        model.setRows(&load.rows, out.view, !f.glossary, &load);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel(state.range(0) == 0 ? "search keystroke; floor 16 ms" : state.range(0) == 1 ? "glossary chip; floor 16 ms" : "sort switch; floor 16 ms");
}
BENCHMARK(BM_EditorRefilter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)editorFile(); });
}
