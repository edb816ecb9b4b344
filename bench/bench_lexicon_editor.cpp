// The lexicon editor's load and its re-filtering, each beside its floor: a raw C-API select of the
// same rows into text, and the 16 ms of one frame for a keystroke, a chip tap or a sort switch.
#include "bench_support.h"
#include "platform/preferences.h"
#include "services/glossary/lexicon/lexicon_csv_import.h"
#include "services/glossary/lexicon/lexicon_editor_data.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/glossary/lexicon_editor_detail.h"
#include "ui/glossary/lexicon_editor_export.h"
#include "ui/glossary/lexicon_editor_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

using namespace zelvora;

namespace {

// Rows per table in the editor's file. The target texts further down repeat these figures as plain
// strings, so a change here has to be carried there by hand.
constexpr int kEntries = 20000;
constexpr int kCandidates = 2000;
constexpr int kRules = 5000;

// Made on first use and deleted with its contents when the program exits. The fixtures below all
// live here, so their paths hold for the whole run but not beyond it.
QTemporaryDir& scratch() {
    static QTemporaryDir d;
    return d;
}

// Builds the database once: the static local runs the lambda on the first call, and later calls
// only return the path. Callers share the one file, so a benchmark that wrote to it would change
// what the others read.
QString editorFile() {
    static const QString path = [] {
        const QString p = scratch().filePath(QStringLiteral("editor.qrvl"));
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        // The script ends in BEGIN, so the transaction stays open across the three insert loops
        // until the COMMIT at the end. Without it each of the 27,000 inserts would be a
        // transaction of its own, with its own wait for the disk.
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
        // A fixed seed gives the same values on each run, so timings compare over the same text.
        QRandomGenerator rng(11);
        sqlite3_stmt* e = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry VALUES (?, ?, ?, ?, ?, ?, 'me', 'note', 'CSV', 'v')", -1, &e, nullptr);
        for (int i = 0; i < kEntries; ++i) {
            const QByteArray id = "L" + QByteArray::number(i), term = "Term " + QByteArray::number(i);
            const QByteArray value = bench::hangulSyllables(rng, 6).toUtf8();
            // Only twelve distinct timestamps: i = 14 gives 1 + 14 % 12 = 3, padded to
            // "2024-03-01T10:00:00". Padding keeps the text order equal to the date order, and a
            // sort by time meets long runs of equal keys.
            const QByteArray at = "2024-" + QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-01T10:00:00";
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since a binding outlives the reset and
            // these arrays die at the end of the pass. The literals bound with SQLITE_STATIC last
            // as long as the program and need no copy.
            sqlite3_bind_text(e, 1, id.constData(), -1, SQLITE_TRANSIENT);
            // Multiples of 3 go to G2, the rest to G1: 6,667 and 13,333 entries.
            sqlite3_bind_text(e, 2, i % 3 ? "G1" : "G2", -1, SQLITE_STATIC);
            sqlite3_bind_text(e, 3, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(e, 4, value.constData(), -1, SQLITE_TRANSIENT);
            // Every fiftieth entry is marked deleted, 400 in all.
            sqlite3_bind_int(e, 5, i % 50 == 0);
            sqlite3_bind_text(e, 6, at.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(e);
            // A statement that has been stepped must be reset before it can be bound again;
            // otherwise the binds of the next pass fail and the old values stay.
            sqlite3_reset(e);
        }
        sqlite3_finalize(e);
        sqlite3_stmt* n = nullptr;
        // Bind positions count the question marks, not the columns: position 4 is confidence, the
        // sixth column, and 5 is n. The status is 'new' in all rows, so the floor's WHERE clause
        // keeps the full 2,000.
        sqlite3_prepare_v2(db, "INSERT INTO lx_new VALUES (?, '', ?, ?, 'name', ?, ?, '{\"b\":\"1:2\"}', '[\"가\"]',"
                               " '[{\"en\":\"x\",\"ko\":\"y\"}]', NULL, NULL, 'new')", -1, &n, nullptr);
        for (int i = 0; i < kCandidates; ++i) {
            const QByteArray id = "N" + QByteArray::number(i), term = "New " + QByteArray::number(i);
            sqlite3_bind_text(n, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(n, 2, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(n, 3, "값", -1, SQLITE_STATIC);
            // The confidence column is declared without a type, so the number is stored as an
            // integer, not turned into text on the way in.
            sqlite3_bind_int(n, 4, i % 100);
            sqlite3_bind_int(n, 5, i % 7);
            sqlite3_step(n);
            sqlite3_reset(n);
        }
        sqlite3_finalize(n);
        sqlite3_stmt* r = nullptr;
        // The \n escapes are turned into real line breaks by the C++ compiler, inside the quoted
        // SQL string, so explain is stored as three lines.
        sqlite3_prepare_v2(db, "INSERT INTO lx_rule VALUES ('G1', ?, '', '값', '', '', 'rule', '', '■ 표기\n소리별 근거:\n· ab → (받침)  (규칙)',"
                               " '값', '', '')", -1, &r, nullptr);
        for (int i = 0; i < kRules; ++i) {
            // Steps of 4 spread the 5,000 rules over terms 0 to 19996, all of them terms of
            // entries. The rules are all in G1, though, while terms divisible by 3 are in G2:
            // "Term 4" has both a rule and an entry in G1, "Term 12" has its entry in G2. So 3,333
            // rules match an entry on both glossary and term.
            const QByteArray term = "Term " + QByteArray::number(i * 4);
            sqlite3_bind_text(r, 1, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(r);
            sqlite3_reset(r);
        }
        sqlite3_finalize(r);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // All three statements are finalized by now; sqlite3_close refuses to close a connection
        // that still has open ones.
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void BM_EditorLoad(benchmark::State& state) {
    // Fetched ahead of the loop, so that building the file is never part of the timed load.
    const QString path = editorFile();
    for (auto _ : state) {
        LexEditorLoad load = lexed::load(path);
        benchmark::DoNotOptimize(load.rows.size());
    }
    // The floor is named by a string the compiler does not check, so a rename of that benchmark
    // has to be made here too.
    bench::setTarget(state, "BM_EditorLoadFloor", 1.3, 0, "20,000 entries, 2,000 candidates, 5,000 rules;");
}
BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond);

// The same rows through the C API alone, every column read as text and dropped at once.
void loadFloor(benchmark::State& state, bool utf8) {
    const QByteArray path = editorFile().toUtf8();
    for (auto _ : state) {
        // Opened, prepared and closed anew in each pass, so the floor carries the cost of a cold
        // connection and not just of stepping through rows.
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
                        // The text is fetched before its length: the first call converts a number,
                        // such as deleted, to text, and the byte count then refers to that form. A
                        // NULL column gives a null pointer and adds nothing.
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                        if (p) total += QString::fromUtf8(p, sqlite3_column_bytes(st, c)).size();
                    } else {
                        // The database stores UTF-8, so SQLite converts each value here before Qt
                        // copies it. The length comes back in bytes and is halved into char16_t
                        // units: "값" is 2 bytes, so 1 unit.
                        const auto* p = reinterpret_cast<const char16_t*>(sqlite3_column_text16(st, c));
                        if (p) total += QString::fromUtf16(p, sqlite3_column_bytes16(st, c) / 2).size();
                    }
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        // The sum of the decoded lengths is the only result, and keeping it alive stops the
        // compiler from dropping the decoding.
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

// One keystroke, chip tap or sort switch: the filter and the list model's refresh, at most 16 ms.
void BM_EditorRefilter(benchmark::State& state) {
    // Loaded once for all three arguments and their repetitions. It is static also because the
    // model is handed pointers to it and to its rows, which must stay valid as long as a model
    // uses them.
    static const LexEditorLoad load = lexed::load(editorFile());
    LexRowListModel model;
    int step = 0;
    // One user action. The filter starts from its defaults each time and the step counter changes
    // one field, so consecutive calls never ask for the same result.
    const auto refilter = [&] {
        LexFilter f;
        switch (state.range(0)) {
            // Cycles through "term 10" to "term 19", as if the last letter of the query were
            // retyped.
            case 0: f.query = QStringLiteral("term 1%1").arg(step++ % 10); break;
            case 1: f.glossary = step++ % 2 ? QStringLiteral("G1") : QStringLiteral("G2"); break;
            default: f.sortRecent = step++ % 2; break;
        }
        const LexFiltered out = lexed::recompute(load.rows, f);
        // The third argument is true when no glossary is chosen, which holds for the keystroke and
        // sort cases and not for the chip.
        model.setRows(&load.rows, out.view, !f.glossary, &load);
        benchmark::DoNotOptimize(model.rowCount());
    };
    // Keystrokes come in a word's typing, ten to a gesture; a chip tap or a sort switch is one wait.
    if (state.range(0) == 0)
        for (auto _ : bench::frames(state, 10)) refilter();
    else
        for (auto _ : state) refilter();
    bench::setTimeTarget(state, 16, state.range(0) == 0 ? "search keystroke;" : state.range(0) == 1 ? "glossary chip;" : "sort switch;");
}
// The arguments pick the case in the switch: 0 types, 1 taps a glossary chip, and 2 falls to the
// default, the sort switch.
BENCHMARK(BM_EditorRefilter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// --- CSV import: a 10,000-row file into 20,000 entries, beside the writer's import of the same rows ---

constexpr int kImportRows = 10000;

// The template for the import and history benchmarks, built once like the editor's file. It is
// only ever copied, never imported into, so each copy starts from the same 20,000 live entries of
// glossary G and an empty history.
QString importBase() {
    static const QString path = [] {
        const QString p = scratch().filePath(QStringLiteral("import_base.qrvl"));
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                     "INSERT INTO db_info VALUES ('version','202401010000'),('kind','lexicon'),('uuid','bench');"
                     "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
                     " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
                     "CREATE INDEX lx_entry_gt ON lx_entry (glossary, term);"
                     "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT,"
                     " term TEXT, op TEXT, old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* e = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry VALUES (?, 'G', ?, ?, 0, '2024-01-01T00:00:00', 'me', '', 'CSV', 'v')", -1, &e, nullptr);
        for (int i = 0; i < kEntries; ++i) {
            const QByteArray id = "L" + QByteArray::number(i), term = "Term " + QByteArray::number(i), value = "값 " + QByteArray::number(i);
            sqlite3_bind_text(e, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(e, 2, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(e, 3, value.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(e);
            sqlite3_reset(e);
        }
        sqlite3_finalize(e);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Half of the rows change existing entries, half are new; quoted cells with commas among them.
QString importCsvFile() {
    static const QString path = [] {
        const QString p = scratch().filePath(QStringLiteral("import.csv"));
        // The file object is destroyed when the lambda returns, which flushes and closes it before
        // a caller can get the path.
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("glossary,term,value,note\n");
        for (int i = 0; i < kImportRows; ++i) {
            // Odd rows hit an existing term, even rows a new one: i = 7 gives "Term 7", whose
            // value changes from "값 7" to "새 값, 7", and i = 8 gives "Term 20008", which is added.
            // No term comes up twice, so the split is exactly 5,000 and 5,000.
            const int t = i % 2 ? i : kEntries + i;
            // The value is quoted because it holds a comma; a plain split at commas would give
            // five cells instead of four.
            f.write("G,Term " + QByteArray::number(t) + ",\"새 값, " + QByteArray::number(i) + "\",note " + QByteArray::number(i) + "\n");
        }
        return p;
    }();
    return path;
}

// The file to import into, on the disk as a user's lexicon file is before an import: the import's
// commit then flushes its own journal and pages, not the untimed copy's pages as well, whose
// flush waited behind whatever else the shared disk had queued.
QString freshImportTarget() {
    const QString target = scratch().filePath(QStringLiteral("import_run.qrvl"));
    // QFile::copy does not overwrite. Without the removal the second pass would import into a file
    // that already holds the rows, and would measure an import that has nothing to change.
    QFile::remove(target);
    QFile::copy(importBase(), target);
    // The directory is synced as well as the file, because the new name is an entry in the
    // directory and has its own data to flush. A read-only descriptor is enough for fsync, and a
    // directory cannot be opened for writing.
    for (const QString& path : {target, scratch().path()}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return target;
}

void BM_CsvImport(benchmark::State& state) {
    for (auto _ : state) {
        // The copy and its syncs are kept off the clock; only reading, splitting and importing
        // count.
        state.PauseTiming();
        const QString target = freshImportTarget();
        state.ResumeTiming();
        const std::optional<QString> text = LexCsvImport::readText(importCsvFile());
        // A file that could not be read becomes an empty text here, not an error.
        const LexCsvPlan plan = LexCsvImport::plan(text.value_or(QString()), QStringLiteral("G"));
        const LexImportResult r = LexWriter::importRows(target, plan.rows, QStringLiteral("Vesk"));
        benchmark::DoNotOptimize(r.added + r.changed);
    }
    // The read and split of 10,000 rows is a few milliseconds beside the writer: a ratio alone holds it.
    bench::setTarget(state, "BM_CsvImportFloor", 1.2, 0, "read, split and import 10,000 rows into 20,000;");
}

// An import is two iterations of 70 ms a repetition; three repetitions of the figure in a row and
// three of the floor a second later met different neighbours. Nine of each, shuffled in with each
// other (main), on the real clock the table reads, put both medians in the same mix of moments.
void importFigure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
}
BENCHMARK(BM_CsvImport)->Apply(importFigure);

// The writer's import of the same rows, already split.
void BM_CsvImportFloor(benchmark::State& state) {
    // Split once, ahead of the loop, with the same text and glossary as in BM_CsvImport. The timed
    // part is then the writer alone, and the ratio between the two shows what reading and
    // splitting add.
    const LexCsvPlan plan = LexCsvImport::plan(LexCsvImport::readText(importCsvFile()).value_or(QString()), QStringLiteral("G"));
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshImportTarget();
        state.ResumeTiming();
        const LexImportResult r = LexWriter::importRows(target, plan.rows, QStringLiteral("Vesk"));
        benchmark::DoNotOptimize(r.added + r.changed);
    }
}
BENCHMARK(BM_CsvImportFloor)->Apply(importFigure);

// --- export view: a diff of 5,000 lines over glossaries of 20,000 lines ---

struct ExportSetup {
    LexFile file;
    LexDiff diff;
    QSet<QString> targets;
    // Keep the order: the in-memory preferences are installed before the locale and the settings
    // are touched, and the glossaries are set only after load().
    ExportSetup() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        appSettings().load();
        file.nameKo = file.nameEn = QStringLiteral("Bench");
        for (int g = 0; g < 2; ++g) {
            const QString name = QStringLiteral("Glossary %1").arg(g);
            QStringList lines;
            // arg() replaces both markers, giving "Term 5=rendering 5". With two glossaries this
            // makes the 20,000 lines.
            for (int i = 0; i < 10000; ++i) lines << QStringLiteral("Term %1=rendering %1").arg(i);
            appSettings().setDomainGlossary(name, lines.join(QLatin1Char('\n')));
            LexGlossDiff d;
            d.name = name;
            d.exists = true;
            // The two texts of a line are the old and the new one, so an added line leaves the
            // first empty and a removed line the second. These 1,000 terms do not occur in the
            // glossary text.
            for (int i = 0; i < 1000; ++i) d.added << LexLine{QStringLiteral("New %1").arg(i), QString(), QStringLiteral("new %1").arg(i)};
            // Multiples of 7 up to 6993, all present in the text, with the old value equal to the
            // line there.
            for (int i = 0; i < 1000; ++i) d.changed << LexLine{QStringLiteral("Term %1").arg(i * 7), QStringLiteral("rendering %1").arg(i * 7), QStringLiteral("changed")};
            // Offset by 3 from the multiples of 7, so no term is both changed and removed. The
            // last one is 3496. Each glossary then has 1,000 + 1,000 + 500 = 2,500 diff lines,
            // 5,000 in all.
            for (int i = 0; i < 500; ++i) d.removed << LexLine{QStringLiteral("Term %1").arg(i * 7 + 3), QStringLiteral("rendering"), QString()};
            diff.glossaries.push_back(d);
            targets.insert(name);
        }
    }
};

// Built on the first call and shared by both export benchmarks, as filling the glossaries is far
// too slow to repeat.
ExportSetup& exportSetup() {
    static ExportSetup s;
    return s;
}

void BM_ExportViewOpen(benchmark::State& state) {
    ExportSetup& s = exportSetup();
    for (auto _ : state) {
        // A new view for each pass, since opening is what is measured. Its destructor runs at the
        // end of the loop body, after the timer has resumed, so tearing it down counts as well.
        LexExportView view(s.file, s.diff, s.targets, QStringLiteral("English"));
        view.resize(1400, 900);
        view.show();
        QCoreApplication::processEvents();
        // repaint() paints at once instead of queueing an update, so the drawing of both lists
        // falls inside the timed pass.
        view.glossaryList()->viewport()->repaint();
        view.changesList()->viewport()->repaint();
        benchmark::DoNotOptimize(view.n());
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 100, "5,000 lines over 20,000;");
}
BENCHMARK(BM_ExportViewOpen)->Unit(benchmark::kMillisecond);

// A tap's jump: select the other glossary when needed, highlight and repaint, at most 16 ms of UI time.
void BM_ExportViewJump(benchmark::State& state) {
    ExportSetup& s = exportSetup();
    LexExportView view(s.file, s.diff, s.targets, QStringLiteral("English"));
    view.resize(1400, 900);
    view.show();
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // With argument 1 the target alternates between glossaries 0 and 1, so each jump after the
        // first has to switch; with 0 it stays in the first.
        const int g = state.range(0) ? step % 2 : 0;
        // 37 shares no factor with 1000, so the jumps reach all 1,000 added terms before one
        // repeats, and neighbours lie far apart: New 0, New 37, New 74.
        const QString term = QStringLiteral("New %1").arg((step * 37) % 1000);
        ++step;
        view.gotoTerm(QStringLiteral("Glossary %1").arg(g), term, true);
        QCoreApplication::processEvents();
        view.glossaryList()->viewport()->repaint();
        benchmark::DoNotOptimize(view.focus());
    }
    bench::setTimeTarget(state, 16, state.range(0) ? "to the other glossary;" : "within the glossary;");
}
BENCHMARK(BM_ExportViewJump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- an entry's history of 500 rows, and opening its editor ---

QString historyFile() {
    static const QString path = [] {
        // Called for its path, though it also replaces the import copy. The suffix gives the
        // history a file of its own, which later import passes leave alone.
        const QString p = freshImportTarget() + QStringLiteral(".hist.qrvl");
        QFile::remove(p);
        QFile::copy(importBase(), p);
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* h = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_history (entry_id, glossary, term, op, old_value, new_value, at, author, reason, db_ver)"
                               " VALUES (?, 'G', 'Term 7', 'edit', ?, ?, '2024-01-01T10:00:00', 'Vesk', 'why', 'v')", -1, &h, nullptr);
        // Rows of other entries around the 500 of this one, as a real history holds.
        for (int i = 0; i < 20000; ++i) {
            // One row in 40 belongs to L7, 20,000 / 40 = 500; the other ids start at L1001 and
            // cannot collide with it. Glossary, term and time are the same in all rows, so
            // entry_id alone tells whose row it is, and hid alone tells the order.
            const QByteArray id = i % 40 == 0 ? QByteArray("L7") : "L" + QByteArray::number(1000 + i);
            const QByteArray from = "old " + QByteArray::number(i), to = "new " + QByteArray::number(i);
            sqlite3_bind_text(h, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(h, 2, from.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(h, 3, to.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(h);
            sqlite3_reset(h);
        }
        sqlite3_finalize(h);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void BM_EntryHistory(benchmark::State& state) {
    const QString path = historyFile();
    for (auto _ : state) {
        // The template's table has no index on entry_id, so unless the writer finds another way
        // the 500 rows are picked out of a scan of all 20,000.
        const QList<LexHist> h = LexWriter::history(path, QStringLiteral("L7"));
        benchmark::DoNotOptimize(h.size());
    }
    bench::setTimeTarget(state, 20, "500 rows among 20,000;");
}
BENCHMARK(BM_EntryHistory)->Unit(benchmark::kMillisecond);

void BM_EntryEditorOpen(benchmark::State& state) {
    const QString path = historyFile();
    // Matches the stored entry L7 of the template, the one the 500 history rows belong to.
    const LexEntryRow row{QStringLiteral("L7"), QStringLiteral("G"), QStringLiteral("Term 7"), QStringLiteral("값 7"), {}, {}, {}, false};
    LexRule rule;
    rule.ruleValue = QStringLiteral("값");
    rule.method = QStringLiteral("rule");
    for (auto _ : state) {
        QWidget host;
        host.resize(700, 900);
        // The host owns the editor and deletes it when the pass ends, so there is no delete here.
        // It is created before the host is shown; a child added to a visible parent would stay
        // hidden until shown itself.
        auto* detail = new LexEntryDetail(path, row, rule, {QStringLiteral("G")}, QStringLiteral("G"), {}, &host);
        // The host has no layout, so the editor has to be given its size by hand.
        detail->resize(700, 900);
        host.show();
        QCoreApplication::processEvents();
        host.repaint();
        benchmark::DoNotOptimize(detail);
    }
    bench::setTimeTarget(state, 30, "with its 500 history rows;");
}
BENCHMARK(BM_EntryEditorOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Each repetition at a moment of its own, not all of one benchmark's together.
    return bench::runBenchmarksInterleaved(argc, argv, [] { (void)editorFile(); });
}
