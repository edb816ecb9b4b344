// The lexicon writer, the diff against the domain glossaries, the external copy and the sweep
// preview, each beside its floor: a raw C-API loop, a raw select with the same splitting, the
// sqlite3 CLI's ".backup", and the CLI running the same count statements. And the million-row CSV
// import through the lexicon editor's own road (its button, the question answered, the worker's
// write, the page's reload): the longest time the UI thread went without an event-loop turn,
// beside a bare event loop's.
#include "bench_support.h"
#include "services/glossary/glossary_sweep.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/glossary/lexicon/lexicon_csv_import.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/research/hub/research_db_hub.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/glossary/lexicon_editor_page.h"
#include "util/crypto/crypto.h"

#include <QFile>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace zelvora;

namespace {

// The file is on the disk before a timed write begins: otherwise the first commit's sync also
// writes out the setup's pages, as much as the kernel has not written yet, which varies with the load.
QString makeLexicon(const QString& path, int entries, int valueChars = 12) {
    // Writes a lexicon of the given number of entries, waits until it is on the disk and returns
    // the path, so that it can be used directly in an expression.
    bench::makeLexiconFile(path, entries, valueChars);
    // ReadWrite opens the finished file without truncating it, which WriteOnly alone would do;
    // nothing is written, the handle is just needed for fsync.
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) ::fsync(f.handle());
    return path;
}

struct Dir {
    // Removes its directory when destroyed. The one object is static, so the lexicons last through
    // all the benchmarks and go at the program's end.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

Dir& scratch() {
    static Dir d;
    return d;
}

// Half of the rows edit existing entries, half add new ones.
QList<LexImportRow> importRows(int n) {
    // Odd numbers name terms the lexicon already has, even ones are moved past a million: row 3
    // edits "term 3", row 4 adds "term 1000004". This holds while the lexicon has at least n
    // entries and fewer than a million.
    QList<LexImportRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("G"), QStringLiteral("term %1").arg(i % 2 ? i : i + 1000000), QStringLiteral("값 %1").arg(i), {}});
    return rows;
}

void BM_ImportRows(benchmark::State& state) {
    const QList<LexImportRow> rows = importRows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Made anew for each iteration: an import leaves its added terms behind, so a second one
        // on the same file would find them all and do nothing but edits.
        const QString path = makeLexicon(scratch().path(QStringLiteral("import.qrvl")), int(state.range(0)));
        state.ResumeTiming();
        const LexImportResult r = LexWriter::importRows(path, rows, QStringLiteral("bench"));
        benchmark::DoNotOptimize(r.added);
    }
    // The framework appends the argument to the name, so the counterpart for 10,000 rows is
    // BM_RawImportLoop/10000.
    bench::setTarget(state, "BM_RawImportLoop/" + std::to_string(state.range(0)), 1.3);
}

// The same lookups, updates, inserts and history inserts in one transaction on a raw connection.
void BM_RawImportLoop(benchmark::State& state) {
    const QList<LexImportRow> rows = importRows(int(state.range(0)));
    // Converted ahead of the timed loop. The arrays outlive all the statements, which is what
    // allows SQLITE_STATIC for these texts below, and they end in a zero byte, so the length can
    // be given as -1.
    std::vector<std::array<QByteArray, 3>> bytes;
    for (const LexImportRow& r : rows) bytes.push_back({r.glossary.toUtf8(), r.term.toUtf8(), r.value.toUtf8()});
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = makeLexicon(scratch().path(QStringLiteral("raw-import.qrvl")), int(state.range(0)));
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The writer's page cache: with SQLite's smaller one the random ids spill pages mid-write.
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        // Takes the write lock at once, not at the first update.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *find = nullptr, *upd = nullptr, *ins = nullptr, *hist = nullptr;
        // Prepared once and reused for all rows, so the SQL is parsed a single time per import.
        sqlite3_prepare_v2(db, "SELECT id, value, deleted, note FROM lx_entry WHERE glossary = ? AND term = ? LIMIT 1", -1, &find, nullptr);
        sqlite3_prepare_v2(db, "UPDATE lx_entry SET value=?, deleted=0, note=?, source='CSV', updated_at=?, author='bench', ver='v' WHERE id=?", -1, &upd, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, note, source, ver) VALUES (?, ?, ?, ?, 0, ?, 'bench', '', 'CSV', 'v')", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO lx_history (entry_id, glossary, term, op, old_value, new_value, at, author, reason, db_ver) VALUES (?, ?, ?, ?, ?, ?, ?, 'bench', 'CSV', 'v')", -1, &hist, nullptr);
        for (const auto& [g, t, v] : bytes) {
            sqlite3_bind_text(find, 1, g.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(find, 2, t.constData(), -1, SQLITE_STATIC);
            // Random ids as the writer makes them: new rows land all over the id index, not at its end.
            const QByteArray id = QByteArray("L") + crypto::randomBytes(6).toHex();
            if (sqlite3_step(find) == SQLITE_ROW) {
                // Both texts are copied before the reset, since SQLite's column pointers are not
                // valid after it.
                const std::string eid = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
                const std::string old = reinterpret_cast<const char*>(sqlite3_column_text(find, 1));
                // Ends the read on lx_entry before the update of the same row starts.
                sqlite3_reset(find);
                sqlite3_bind_text(upd, 1, v.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(upd, 2, "", -1, SQLITE_STATIC);
                sqlite3_bind_text(upd, 3, "2024-01-01T00:00:00", -1, SQLITE_STATIC);
                sqlite3_bind_text(upd, 4, eid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(upd);
                sqlite3_reset(upd);
                // Copied by SQLite, because the string ends with this block while the history row
                // is stepped after it. The id bound in the other branch belongs to the loop body
                // and lasts long enough to be used without a copy.
                sqlite3_bind_text(hist, 1, eid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(hist, 4, "edit", -1, SQLITE_STATIC);
                sqlite3_bind_text(hist, 5, old.c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_reset(find);
                sqlite3_bind_text(ins, 1, id.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(ins, 2, g.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(ins, 3, t.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(ins, 4, v.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(ins, 5, "2024-01-01T00:00:00", -1, SQLITE_STATIC);
                sqlite3_step(ins);
                sqlite3_reset(ins);
                sqlite3_bind_text(hist, 1, id.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(hist, 4, "add", -1, SQLITE_STATIC);
                sqlite3_bind_text(hist, 5, "", -1, SQLITE_STATIC);
            }
            // Both branches have bound parameters 1, 4 and 5; these four are the same for an edit
            // and an addition, and together they fill all seven.
            sqlite3_bind_text(hist, 2, g.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(hist, 3, t.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(hist, 6, v.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(hist, 7, "2024-01-01T00:00:00", -1, SQLITE_STATIC);
            sqlite3_step(hist);
            sqlite3_reset(hist);
        }
        // All statements have to be finalized before the close, as sqlite3_close refuses a
        // connection that still has some.
        for (sqlite3_stmt* s : {find, upd, ins, hist}) sqlite3_finalize(s);
        // The version row goes into the same transaction, so it becomes visible together with the
        // entries.
        sqlite3_exec(db, "INSERT OR REPLACE INTO db_info VALUES ('version', 'v'); COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

// A million-row term table as a spreadsheet would write it, and an empty lexicon to take it.
constexpr int kMillion = 1000000;

// Written once, on the first call, and shared by the three million-row benchmarks, which ask for
// it before their loops so that its making is not timed.
const QString& millionCsv() {
    static const QString path = [] {
        const QString p = scratch().path(QStringLiteral("million.csv"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk = "term,value,note\n";
        for (int i = 0; i < kMillion; ++i) {
            // A line reads "term number 7,값 7," with an empty note after the last comma.
            chunk += "term number " + QByteArray::number(i) + ",값 " + QByteArray::number(i) + ",\n";
            // Written out in pieces of about a mebibyte, so the whole table is not held in memory;
            // what remains after the last piece is written below the loop.
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        return p;
    }();
    return path;
}

// The whole CSV import as the page runs it on its worker: read, decode, plan, write.
void BM_CsvImportMillionRows(benchmark::State& state) {
    const QString csv = millionCsv();
    for (auto _ : state) {
        state.PauseTiming();
        // Starts with no entries, so every row of the CSV must count as added; the check below
        // depends on it.
        const QString path = makeLexicon(scratch().path(QStringLiteral("million.qrvl")), 0);
        state.ResumeTiming();
        const std::optional<QString> text = LexCsvImport::readText(csv);
        const LexImportResult r = LexCsvImport::importText(path, *text, QStringLiteral("G"), QStringLiteral("bench"));
        // Guards the figure: an import that stopped early would otherwise pass for a fast one.
        if (r.error || r.added != kMillion) state.SkipWithError("import failed");
    }
    bench::setFloor(state, "BM_RawInsertMillionRows");
}

// The page's road: its import button, the question answered yes, until the import has ended and
// the page shows the million rows.
void BM_CsvImportMillionRowsThroughThePage(benchmark::State& state) {
    const QString csv = millionCsv();
    // Supplies the file that the import button asks for, so no real dialog opens and waits for a
    // user.
    test::FakeFileDialogs::install().openAnswer = {csv};
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One entry to begin with, so the finished page has to show 1,000,001 rows, which is why
        // the end is tested with more than kMillion.
        const QString path = makeLexicon(scratch().path(QStringLiteral("page-million.qrvl")), 1);
        state.ResumeTiming();
        LexiconEditorPage page(path, std::nullopt, [] {});
        // Answers the page's question with yes at once; a real message box would hold the
        // benchmark up.
        page.ask = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
        page.resize(1280, 800);
        page.show();
        bool ended = false;
        // Connected before the click, so the signal cannot be missed.
        QObject::connect(&page, &LexiconEditorPage::importEnded, [&ended] { ended = true; });
        int settled = 0;
        // Lets the loop turn 200 times first and drops the result, so the gaps of the page's first
        // showing are not taken for stalls of the import.
        bench::longestGap([&] { return ++settled >= 200; });
        page.findChild<QPushButton*>(QStringLiteral("lexImportCsv"))->click();
        // The end of the import alone is not enough: waiting for the rows as well keeps the page's
        // reload inside the measured stretch. The longest gap is kept, not an average, since a
        // single freeze is what a user notices.
        worst = std::max(worst, bench::longestGap([&] { return ended && page.loaded().rows.size() > kMillion; }));
    }
    state.counters["stall_ms"] = worst;
    // The two are to be compared by stall_ms; their times measure different things.
    bench::setFloor(state, "BM_LexiconBareLoop", "stall_ms beside BM_LexiconBareLoop's; time is the whole import");
}

// The floor of a stall: an event loop with the page shown and nothing to do but turn.
void BM_LexiconBareLoop(benchmark::State& state) {
    const QString path = makeLexicon(scratch().path(QStringLiteral("page-bare.qrvl")), 1);
    LexiconEditorPage page(path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    double worst = 0;
    int settled = 0;
    // The same settling as in the import benchmark, so both begin from a page at rest.
    bench::longestGap([&] { return ++settled >= 200; });
    for (auto _ : state) {
        int turns = 0;
        // Each iteration watches 20,000 turns, and the worst gap of all iterations is reported. It
        // shows how long a turn can take on this machine without any import.
        worst = std::max(worst, bench::longestGap([&] { return ++turns >= 20'000; }));
    }
    state.counters["stall_ms"] = worst;
}

// Floor: the same file read and split at its commas, each row given a random id as the writer
// makes them, inserted with prepared statements on a raw connection, an entry and a history row
// each, in one transaction.
void BM_RawInsertMillionRows(benchmark::State& state) {
    const QString csv = millionCsv();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = makeLexicon(scratch().path(QStringLiteral("raw-million.qrvl")), 0);
        state.ResumeTiming();
        QFile in(csv);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The writer's page cache, as in BM_RawImportLoop.
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr, *hist = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, note, source, ver) VALUES (?, 'G', ?, ?, 0, '2024-01-01T00:00:00', 'bench', '', 'CSV', 'v')", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO lx_history (entry_id, glossary, term, op, old_value, new_value, at, author, reason, db_ver) VALUES (?, 'G', ?, 'add', '', ?, '2024-01-01T00:00:00', 'bench', 'CSV', 'v')", -1, &hist, nullptr);
        int rows = 0;
        // With no newline at all indexOf gives -1, and the scan would start at 0.
        qsizetype at = bytes.indexOf('\n') + 1; // past the header
        while (at < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', at);
            // A last line without a newline ends where the file does.
            if (end < 0) end = bytes.size();
            const qsizetype comma = bytes.indexOf(',', at);
            // Plain comma splitting, which suffices because the generated fields hold no commas or
            // quotes. For "term number 7,값 7," the term is 13 bytes and the value 5, as 값 takes
            // three in UTF-8.
            const qsizetype comma2 = bytes.indexOf(',', comma + 1);
            const char* t = bytes.constData() + at;
            const char* v = bytes.constData() + comma + 1;
            const QByteArray id = LexWriter::_newId().toUtf8();
            // Both statements number their parameters alike, as id, term and value, so one loop
            // can serve them.
            for (sqlite3_stmt* st : {ins, hist}) {
                // No copies are needed: the id lives until the end of this turn, and term and
                // value point into the file's bytes, which stay in memory throughout.
                sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 2, t, int(comma - at), SQLITE_STATIC);
                // The smaller of the second comma and the line's end closes the value, so a line
                // with a single comma does not run on into the next.
                sqlite3_bind_text(st, 3, v, int(std::min(comma2, end) - comma - 1), SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            ++rows;
            at = end + 1;
        }
        sqlite3_finalize(ins);
        sqlite3_finalize(hist);
        sqlite3_exec(db, "INSERT OR REPLACE INTO db_info VALUES ('version', 'v'); COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // A count short of a million would make the floor look lower than it is.
        if (rows != kMillion) state.SkipWithError("the floor did not read every row");
    }
}

struct DiffFixture {
    // The lexicon as read from the file. Its path is used again by the raw select, so both sides
    // work on the same data.
    LexFile file;
    QString text;
    DiffFixture() {
        const QString path = makeLexicon(scratch().path(QStringLiteral("diff.qrvl")), 20000);
        file = *LexiconDb::_read(path);
        QStringList lines;
        // A fixed seed gives the same glossary text on every run, which keeps the figures
        // comparable.
        QRandomGenerator rng(9);
        // Every third line names a term beyond the lexicon's 20,000, such as "term 500003" for i =
        // 3; the others repeat a lexicon term with a value of their own. That gives 6,667 terms
        // known to the app alone and 13,333 shared ones.
        for (int i = 0; i < 20000; ++i)
            lines << QStringLiteral("term %1 = %2").arg(i % 3 ? i : i + 500000).arg(bench::hangulSyllables(rng, 12));
        text = lines.join(QLatin1Char('\n'));
        // The text goes into the settings, from where the raw benchmark reads it back, so it must
        // be in place before either of the two runs.
        appSettings().setDomainGlossary(QStringLiteral("G"), text);
    }
};

DiffFixture& diffFixture() {
    static DiffFixture f;
    return f;
}

void BM_Diff(benchmark::State& state) {
    DiffFixture& f = diffFixture();
    // The file was read when the fixture was built, so the time is that of the diff call and not
    // of _read.
    for (auto _ : state) {
        const LexDiff d = test::awaitTask(LexiconDb::instance().diff(f.file), 60000);
        benchmark::DoNotOptimize(d.changed());
    }
    bench::setFloor(state, "BM_RawSelectAndSplit");
}

// A raw select of the same rows plus splitting the glossary text into terms and values.
void BM_RawSelectAndSplit(benchmark::State& state) {
    DiffFixture& f = diffFixture();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(f.file.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* sel = nullptr;
        // Oldest first, so when a term occurs twice the later insert into the hash leaves the
        // newest value.
        sqlite3_prepare_v2(db, "SELECT glossary, term, value, deleted FROM lx_entry ORDER BY COALESCE(updated_at, ''), id", -1, &sel, nullptr);
        QHash<QString, QString> rows;
        while (sqlite3_step(sel) == SQLITE_ROW)
            rows.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1))),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, 2))));
        sqlite3_finalize(sel);
        sqlite3_close(db);
        QHash<QString, QString> app;
        for (const QString& line : appSettings().domainGlossaryContent(QStringLiteral("G")).split(QLatin1Char('\n'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Splits at the first equals sign, so a value may hold more of them, and passes over
            // lines with no sign or with nothing before it. "term 1 = 값" gives "term 1" and "값"
            // once trimmed.
            if (eq > 0) app.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        benchmark::DoNotOptimize(rows.size() + app.size());
    }
}

QString bigLexicon() {
    static const QString path = [] {
        // An unset variable or one that is no number reads as 0, which like a negative value gives
        // the default of 50.
        const int mb = qEnvironmentVariableIntValue("ZELVORA_BENCH_LEXICON_MB") > 0 ? qEnvironmentVariableIntValue("ZELVORA_BENCH_LEXICON_MB") : 50;
        // Reckons 420 bytes an entry, so 50 MB come to 124,830 entries. The product is an int,
        // which holds it up to 2,047 MB.
        return makeLexicon(scratch().path(QStringLiteral("big.qrvl")), mb * 1024 * 1024 / 420, 120);
    }();
    return path;
}

void BM_ExternalCopy(benchmark::State& state) {
    const QString in = bigLexicon();
    const QString out = scratch().path(QStringLiteral("copy.qrvl"));
    for (auto _ : state) {
        // An empty string means success.
        const QString error = lexfile::copyDatabase(in, out);
        if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["MB"] = double(QFileInfo(in).size()) / (1024 * 1024);
    bench::setFloor(state, "BM_CliBackup");
}

void BM_CliBackup(benchmark::State& state) {
    const QString in = bigLexicon();
    const QString out = scratch().path(QStringLiteral("cli.qrvl"));
    for (auto _ : state) {
        // Removed first, so each backup writes a new file and does not replace the pages of the
        // last one.
        QFile::remove(out);
        QProcess p;
        // The path is quoted because the program splits the arguments of a dot command at blanks.
        p.start(QStringLiteral("sqlite3"), {in, QStringLiteral(".backup '") + out + QLatin1Char('\'')});
        p.waitForFinished(-1);
    }
}

// 50,000 paragraphs (a tenth with a user translation), 100 rules, one research file of ~100 MB.
struct SweepFixture {
    QList<SweepRule> rules;
    QString session;
    QString research;
    QString sessionScript, researchScript;
    SweepFixture() {
        // The workspace has to be open before database() is asked for its path and connection.
        bench::openEmptyWorkspace(scratch().dir);
        session = database().path();
        const int paragraphs = qEnvironmentVariableIntValue("ZELVORA_BENCH_SWEEP_PARAS") > 0 ? qEnvironmentVariableIntValue("ZELVORA_BENCH_SWEEP_PARAS") : 50000;
        const int researchMb = qEnvironmentVariableIntValue("ZELVORA_BENCH_SWEEP_MB") > 0 ? qEnvironmentVariableIntValue("ZELVORA_BENCH_SWEEP_MB") : 100;
        QRandomGenerator rng(11);
        Database& sql = database().sql();
        sql.transaction([&] {
            const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko) VALUES ('b', 'B', 'B')"));
            for (int i = 0; i < paragraphs; ++i) {
                const qint64 id = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, body_en, body_ko, order_index) VALUES (?, ?, ?, ?)"),
                                             {book, QStringLiteral("Term%1 said words").arg(i % 100), bench::hangulSyllables(rng, 120), i});
                // Every tenth paragraph gets a note. As the terms repeat every hundred, the notes
                // fall on the paragraphs of ten terms: Term0, Term10 and so on to Term90.
                if (i % 10 == 0)
                    sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"),
                             {QStringLiteral("userNote:%1").arg(id), bench::hangulSyllables(rng, 120)});
            }
        });
        for (int i = 0; i < 100; ++i) {
            SweepRule r;
            r.term = QStringLiteral("Term%1").arg(i);
            // Odd rules become "tr" and even ones "ko", fifty of each, so both kinds of count are
            // exercised.
            r.kind = i % 2 ? QStringLiteral("tr") : QStringLiteral("ko");
            // Two random syllables, so how often a rule hits the random texts is left to chance
            // but is the same on every run, as the seed is fixed.
            r.from = bench::hangulSyllables(rng, 2);
            r.to = bench::hangulSyllables(rng, 2);
            rules << r;
        }
        research = scratch().path(QStringLiteral("research.qrvr"));
        sqlite3* db = nullptr;
        sqlite3_open(research.toUtf8().constData(), &db);
        // The script ends with BEGIN, so all the inserts below share one transaction until the
        // COMMIT after them. sr_cell is created but left empty.
        sqlite3_exec(db, "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT); INSERT INTO db_info VALUES ('kind','custom'),('uuid','bench-r'),('spirit1012','1');"
                         "CREATE TABLE rs_event (id TEXT PRIMARY KEY, json TEXT);"
                         "CREATE TABLE sr_cell (para_uid TEXT PRIMARY KEY, meaning_en TEXT, meaning_ko TEXT, keywords_ko TEXT, themes_ko TEXT,"
                         " keywords_detail_json TEXT, crossrefs_json TEXT); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ev = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO rs_event VALUES (?, ?)", -1, &ev, nullptr);
        // Reckons 1,100 bytes a row: 100 MB give 95,325 rows. The 330 syllables in the JSON make
        // up 990 of these bytes, at three bytes each in UTF-8.
        const qint64 rows = qint64(researchMb) * 1024 * 1024 / 1100;
        for (qint64 i = 0; i < rows; ++i) {
            const QByteArray id = QByteArray::number(i);
            const QByteArray json = (QStringLiteral("{\"titleEn\":\"Term%1\",\"noteEn\":\"\",\"ko\":\"").arg(i % 100) +
                                     bench::hangulSyllables(rng, 330) + QStringLiteral("\"}")).toUtf8();
            sqlite3_bind_text(ev, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ev, 2, json.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ev);
            sqlite3_reset(ev);
        }
        sqlite3_finalize(ev);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ResearchDbHub::instance().init(scratch().path(QStringLiteral("docs")));
        const auto attached = test::awaitTask(ResearchDbHub::instance().importFile(research), 60000);
        // From here on the attached file's path is used, so the sqlite3 program reads the file the
        // hub works with.
        if (attached) research = attached->path;

        // The same count statements for the CLI.
        for (const SweepRule& r : std::as_const(rules)) {
            const QString from = _lk(r.from), term = _lk(r.term);
            if (r.kind == QLatin1String("tr")) {
                // COALESCE tests the user's note where there is one and the paragraph's own text
                // otherwise. Giving both arguments in one call replaces them together, so a
                // percent sign in the term is not taken for a place marker.
                sessionScript += QStringLiteral("SELECT COUNT(*) FROM paragraphs p LEFT JOIN para_extras x ON x.k = 'userNote:' || p.id WHERE p.body_en LIKE '%1' ESCAPE '\\' AND COALESCE(x.v, p.body_ko) LIKE '%2' ESCAPE '\\';\n").arg(term, from);
            } else {
                // Two counts for one rule: paragraphs without a note are searched in their own
                // text, and the notes are searched apart. The single argument fills %1 in both
                // statements.
                sessionScript += QStringLiteral("SELECT COUNT(*) FROM paragraphs p WHERE p.body_ko LIKE '%1' ESCAPE '\\' AND NOT EXISTS (SELECT 1 FROM para_extras x WHERE x.k = 'userNote:' || p.id);\n"
                                                "SELECT COUNT(*) FROM para_extras WHERE substr(k, 1, 9) = 'userNote:' AND v LIKE '%1' ESCAPE '\\';\n").arg(from);
            }
            researchScript += QStringLiteral("SELECT id, json FROM rs_event WHERE json LIKE '%1' ESCAPE '\\';\n").arg(from);
            // Five columns, each with a query of its own, so with the one on rs_event every rule
            // adds six statements, 600 in all.
            for (const char* col : {"meaning_ko", "keywords_ko", "themes_ko", "keywords_detail_json", "crossrefs_json"})
                researchScript += QStringLiteral("SELECT para_uid, meaning_en, %1 FROM sr_cell WHERE %1 LIKE '%2' ESCAPE '\\';\n").arg(QLatin1String(col), from);
        }
    }
};

SweepFixture& sweepFixture() {
    static SweepFixture f;
    return f;
}

void BM_SweepPreview(benchmark::State& state) {
    SweepFixture& f = sweepFixture();
    // Previews the same rules over and over. The fixture's list is passed on and the counted rules
    // come back as a new list, so the iterations do not build on one another.
    for (auto _ : state) {
        const QList<SweepRule> counted = test::awaitTask(sweepPreview(f.rules), 600000);
        benchmark::DoNotOptimize(counted.size());
    }
    bench::setFloor(state, "BM_CliCountStatements");
}

void BM_CliCountStatements(benchmark::State& state) {
    SweepFixture& f = sweepFixture();
    for (auto _ : state) {
        // One process for each file, run one after the other, so the time includes two program
        // starts.
        for (const auto& [path, script] : {std::pair{f.session, f.sessionScript}, std::pair{f.research, f.researchScript}}) {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {path});
            p.write(script.toUtf8());
            // Closing the input tells the program that the script has ended. Without it sqlite3
            // would wait for more, and the unlimited wait below would not return.
            p.closeWriteChannel();
            p.waitForFinished(-1);
        }
    }
}

} // namespace

// Each of these runs tens of seconds: one run stands for itself.
BENCHMARK(BM_CsvImportMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
// Real time, since what is measured is how the event loop turns over time, and time asleep counts
// too.
BENCHMARK(BM_LexiconBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CsvImportMillionRowsThroughThePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
BENCHMARK(BM_RawInsertMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
// The argument sets both the rows imported and the entries already in the lexicon. The raw loop
// needs the same one, or the name given to setTarget matches nothing.
BENCHMARK(BM_ImportRows)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawImportLoop)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Diff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawSelectAndSplit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExternalCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CliBackup)->Unit(benchmark::kMillisecond)->Iterations(5);
// One iteration, as a preview goes through the whole session and the research file of about 100 MB
// for a hundred rules.
BENCHMARK(BM_SweepPreview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_CliCountStatements)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        // The in-memory preferences are put in place before the settings are loaded, so the
        // glossary the diff fixture sets is not meant for a store on the disk.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
    });
}
