// The feature sync adapters beside their floors, each floor measured first in the same run and the
// adapter's ratio reported as x_floor: merging two 2 MB research documents beside parsing both and
// encoding one; applying 5,000 lexicon rows to a file of 50,000 entries beside a raw C-API loop of
// the same updates and history rows; reconciling 10,000 bookmark rows on a device without marks
// beside a raw loop of the same para_extras writes; a glossary pull of 5,000 lines beside a raw
// loop of the same kqz_seen writes; a forced writings pass over 2,000 unchanged files beside
// sha1sum over them.
#include "bench_support.h"
#include "models/agenda_doc.h"
#include "services/settings/app_settings_glossary_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/kqz_glossary.h"
#include "services/sync/adapters/lex_sync.h"
#include "services/sync/bridge/mw_bridge.h"
#include "services/sync/bridge/qrv_marks_bridge.h"
#include "services/sync/adapters/research_doc_merge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/json_text.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

// The clock starts when the object is made, so declare it right before the work to be measured. It
// is separate from the library's timer: PauseTiming does not stop it, and seconds() can be read
// again without resetting it.
struct BenchClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

// Usable only from `prepare` or from a running benchmark: the TempHome it asks for is a local of
// runBenchmarks and goes when that returns.
QString benchFolder() {
    return test::TempHome::current()->path();
}

// Awaits a task the way the application does: its event loop runs a yielding task again as soon
// as it yields. QTest's wait sleeps 10 ms between rounds and would time its own sleeps.
int runInEventLoop(QCoro::Task<int>&& task) {
    // Lives on this function's stack and is reached by pointer from the coroutine below. That
    // holds because the function does not return before `done` is set.
    struct State {
        int value = 0;
        std::exception_ptr error;
        bool done = false;
        QEventLoop loop;
    } state;
    // The task comes in as a by-value parameter, so it is moved into the coroutine's frame and
    // stays alive across every suspension. The wrapper turns the end of the task, by value or by
    // exception, into a flag and a loop exit.
    auto body = [](QCoro::Task<int> awaited, State* s) -> QCoro::Task<> {
        try {
            s->value = co_await std::move(awaited);
        } catch (...) {
            // Caught here so that the two lines after it still run: an exception that skipped
            // quit() would leave exec() waiting. It is thrown again in the caller's frame once the
            // loop has ended.
            s->error = std::current_exception();
        }
        s->done = true;
        s->loop.quit();
    };
    // A QCoro task starts running at the call, so a task that never suspends is already finished
    // when this line is done.
    auto runner = body(std::move(task), &state);
    // quit() on a loop that is not running has no effect, so entering exec() after the task has
    // ended would wait for an exit that already passed. The flag covers that case.
    if (!state.done) state.loop.exec();
    if (state.error) std::rethrow_exception(state.error);
    return state.value;
}

// Both times must be seconds per iteration. For example, 0.030 s against a floor of 0.020 s gives
// x_floor 1.5. A floor of 0 means its benchmark has not run in this process, as when a filter
// picks the adapter alone; the counter is then left out instead of dividing by zero.
void reportRatio(benchmark::State& state, double seconds, double floorSeconds) {
    if (floorSeconds > 0) state.counters["x_floor"] = seconds / floorSeconds;
}

// --- research documents -------------------------------------------------------------------

// About 2 MB: events and stories with Korean titles and notes, tags and removals.
QString researchDoc(int variant) {
    // A fixed seed per variant: the documents are the same in every run, while the two variants
    // draw different titles, notes and story texts.
    QRandomGenerator rng(quint32(17 + variant));
    Json events = Json::array();
    // The variant's lowest bit sets the parity of the ids: variant 0 has e0, e2 … e11998 and
    // variant 1 has e1, e3 … e11999. The two documents therefore share no event, and a merge meets
    // 12,000 distinct ids.
    for (int i = 0; i < 6000; ++i)
        events.push_back(Json{{"id", "e" + std::to_string(i * 2 + (variant & 1))},
                              {"track", "t" + std::to_string(i % 7)},
                              {"year", 1800 + i % 200},
                              {"title", bench::hangulSyllables(rng, 12).toStdString()},
                              {"note", bench::hangulSyllables(rng, 60).toStdString()},
                              {"images", Json::array({"research/p" + std::to_string(i) + ".jpg"})}});
    // Unlike the events, the stories s0 to s799 have the same ids in both documents but different
    // texts, so here every id collides.
    Json stories = Json::array();
    for (int i = 0; i < 800; ++i)
        stories.push_back(Json{{"id", "s" + std::to_string(i)}, {"text", bench::hangulSyllables(rng, 80).toStdString()}});
    // Half of the keys overlap: variant 0 has P0 to P499 and variant 1 has P250 to P749. The
    // shared ones differ in value, as P250 holds 250 in the first and 0 in the second.
    Json tags = Json::object();
    for (int i = 0; i < 500; ++i) tags["P" + std::to_string(i + variant * 250)] = Json::array({"tag", i});
    // Ids step by 40 from the variant's number, so they keep the parity of the document's own
    // events: e0, e40 … e11960 for variant 0, e1, e41 … e11961 for variant 1. Each removal names
    // an event that the same document still lists.
    Json removed = Json::object();
    for (int i = 0; i < 300; ++i) removed["e" + std::to_string(i * 40 + variant)] = 1700000000000LL + i;
    return JsonText::dump(Json{{"events", events}, {"stories", stories}, {"personTags", tags}, {"removed", removed}, {"seedVersion", 2}});
}

// Built on the first call and kept. main calls it in `prepare`, so the cost of making the text
// falls outside the timed loops; the same goes for docB.
const QString& docA() {
    static const QString d = researchDoc(0);
    return d;
}
const QString& docB() {
    static const QString d = researchDoc(1);
    return d;
}

// Seconds per iteration, left here by the floor for BM_MergeResearchDocs to divide by. It stays 0
// until the floor has run, so the floor has to be registered first. The other g_ variables below
// work the same way.
double g_parseSeconds = 0;

// The conversion to UTF-8 is done before the clock starts, so the floor holds JSON work alone. The
// merge takes and returns QString, and any conversion it needs counts as its own time.
void BM_ParseTwoEncodeOne(benchmark::State& state) {
    const std::string a = docA().toStdString();
    const std::string b = docB().toStdString();
    const BenchClock clock;
    for (auto _ : state) {
        const Json x = Json::parse(a);
        const Json y = Json::parse(b);
        // Only x is encoded, so y would otherwise have no use at all; reading its size gives the
        // second parse a visible result.
        benchmark::DoNotOptimize(y.size());
        std::string out = x.dump();
        benchmark::DoNotOptimize(out.data());
    }
    g_parseSeconds = clock.seconds() / double(state.iterations());
    // The UTF-8 size of the first document only, not of both and not summed over the iterations.
    state.counters["bytes"] = double(a.size());
}

void BM_MergeResearchDocs(benchmark::State& state) {
    const BenchClock clock;
    for (auto _ : state) {
        const QString merged = mergeResearchDoc(docB(), true, docA());
        benchmark::DoNotOptimize(merged.size());
    }
    reportRatio(state, clock.seconds() / double(state.iterations()), g_parseSeconds);
    bench::setFloor(state, "BM_ParseTwoEncodeOne");
}

// --- lexicon rows ---------------------------------------------------------------------------

constexpr int kLexEntries = 50000;
// Ten times this must not exceed kLexEntries, because row i addresses entry i * 10: the last one
// is 4,999 * 10 = 49,990. Beyond the last entry, the raw UPDATE would match no row and report no
// error.
constexpr int kLexRows = 5000;

// A lexicon file of 50,000 entries in one glossary, copied fresh for every run.
QString lexiconTemplate() {
    static const QString path = [] {
        const QString p = benchFolder() + QStringLiteral("/lex-template.qrvl");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        // The journal mode comes first because SQLite cannot switch to WAL inside a transaction.
        // The mode is stored in the file, so copies of it open in WAL mode too. The closing BEGIN
        // stays open over all the inserts below, which makes them one commit instead of 50,000.
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL;"
                     "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                     "INSERT INTO db_info VALUES ('kind', 'lexicon'), ('version', '202401010000');"
                     "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
                     " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
                     "CREATE INDEX lx_entry_term ON lx_entry (glossary, term);"
                     "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT,"
                     " term TEXT, op TEXT, old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO lx_entry VALUES (?, 'G', ?, ?, 0, '2024-01-01T00:00:00', 'me', '', 'app', '1')", -1, &st,
                           nullptr);
        for (int i = 0; i < kLexEntries; ++i) {
            // Zero-padded to 12 digits: entry 420 has the id L000000000420 and the term "term
            // 420". BM_RawLexiconUpdates builds its ids with the same format and finds its rows by
            // them, so change both together.
            const QByteArray id = QStringLiteral("L%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8();
            const QByteArray term = QStringLiteral("term %1").arg(i).toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, term.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "old value", -1, SQLITE_STATIC);
            sqlite3_step(st);
            // A statement that has been stepped refuses new bindings until it is reset.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The checkpoint moves everything from the write-ahead log into the main file.
        // freshLexicon copies that one file alone, so rows left in the log would be missing from
        // the copies.
        sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// QFile::copy does not overwrite an existing file, so every call needs a name not used before,
// which freshPath's counter gives. The copies stay in the private home until the program ends.
QString freshLexicon() {
    const QString p = bench::freshPath(benchFolder(), QStringLiteral("lex-%1.qrvl"));
    QFile::copy(lexiconTemplate(), p);
    return p;
}

// Every tenth entry edited by another device.
const QList<QVariantMap>& lexRows() {
    static const QList<QVariantMap> rows = [] {
        QList<QVariantMap> out;
        for (int i = 0; i < kLexRows; ++i) {
            // Row 3 edits "term 30" to "new value 3". Its id joins glossary and term with
            // character 31 and is not the L… id stored in the file, so the entry's own key appears
            // nowhere in the row.
            const QString term = QStringLiteral("term %1").arg(i * 10);
            out << QVariantMap{{QStringLiteral("id"), QStringLiteral("G") + QChar(31) + term},
                               {QStringLiteral("glossary"), QStringLiteral("G")},
                               {QStringLiteral("term"), term},
                               {QStringLiteral("value"), QStringLiteral("new value %1").arg(i)},
                               {QStringLiteral("note"), QString()},
                               {QStringLiteral("source"), QStringLiteral("app")},
                               {QStringLiteral("author"), QStringLiteral("them")},
                               {QStringLiteral("updated_ms"), qint64(1800000000000) + i},
                               {QStringLiteral("deleted"), 0},
                               {QStringLiteral("dev"), QStringLiteral("dev-x")}};
        }
        return out;
    }();
    return rows;
}

double g_rawLexSeconds = 0;

void BM_RawLexiconUpdates(benchmark::State& state) {
    // Summed from a clock made anew in each pass, because the fresh copy must stay out of the
    // ratio. Opening, preparing, committing and closing are inside it, and closing the last
    // connection to a WAL file also checkpoints it.
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshLexicon();
        state.ResumeTiming();
        const BenchClock clock;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // Takes the write lock at once and holds all 10,000 statements, an update and a history
        // row for each of the 5,000 rows, in a single commit.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* up = nullptr;
        sqlite3_stmt* hist = nullptr;
        sqlite3_prepare_v2(db, "UPDATE lx_entry SET value=?, deleted=0, note=?, source=?, updated_at=?, author=?, ver=? WHERE id=?", -1,
                           &up, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO lx_history(entry_id,glossary,term,op,old_value,new_value,at,author,reason,db_ver) "
                               "VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &hist, nullptr);
        for (int i = 0; i < kLexRows; ++i) {
            // The id is computed from i and not looked up by term, so the floor contains no search
            // for the entry beyond the primary key.
            const QByteArray id = QStringLiteral("L%1").arg(i * 10, 12, 10, QLatin1Char('0')).toUtf8();
            const QByteArray value = lexRows()[i].value(QStringLiteral("value")).toString().toUtf8();
            const QByteArray term = lexRows()[i].value(QStringLiteral("term")).toString().toUtf8();
            sqlite3_bind_text(up, 1, value.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(up, 2, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(up, 3, "app", -1, SQLITE_STATIC);
            // This is 1800000000000 ms after 1970 in UTC, the time from which lexRows counts its
            // updated_ms, written in the text form the column holds.
            sqlite3_bind_text(up, 4, "2027-01-15T08:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(up, 5, "them", -1, SQLITE_STATIC);
            sqlite3_bind_text(up, 6, "202701150800", -1, SQLITE_STATIC);
            sqlite3_bind_text(up, 7, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(up);
            sqlite3_reset(up);
            // In the order of the columns named in the history insert. The old value is a constant
            // because the template gives every entry the same one, so the floor needs no read
            // before its write.
            const char* texts[] = {id.constData(), "G", term.constData(), "edit", "old value", value.constData(),
                                   "2027-01-15T08:00:00", "them", "sync", "202701150800"};
            // Parameters are numbered from 1, the array from 0.
            for (int c = 0; c < 10; ++c) sqlite3_bind_text(hist, c + 1, texts[c], -1, SQLITE_TRANSIENT);
            sqlite3_step(hist);
            sqlite3_reset(hist);
        }
        sqlite3_finalize(up);
        sqlite3_finalize(hist);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        timed += clock.seconds();
    }
    g_rawLexSeconds = timed / double(state.iterations());
}

void BM_LexApplyFile(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshLexicon();
        state.ResumeTiming();
        const BenchClock clock;
        const LexSync::FileResult r = LexSync::_applyFile(path, lexRows(), {});
        timed += clock.seconds();
        // A pass that applied fewer rows would look fast against a floor that always writes all of
        // them, so any other count is reported as an error and not as a time.
        if (r.changes != kLexRows) state.SkipWithError("rows were not applied");
    }
    reportRatio(state, timed / double(state.iterations()), g_rawLexSeconds);
    bench::setFloor(state, "BM_RawLexiconUpdates");
}

// --- bookmarks ------------------------------------------------------------------------------

constexpr int kMarks = 10000;

// A workspace with one book of 10,000 numbered paragraphs and a bookmark row for each from
// another device; the device itself has no marks.
std::shared_ptr<AppDatabase> marksWorkspace() {
    // A new numbered folder for each call, since a run writes into the workspace and the next one
    // must again start without marks.
    auto db = AppDatabase::openForPath(bench::freshPath(benchFolder(), QStringLiteral("marks-%1/db/tavir_scripture.sqlite")));
    test::awaitTask(QrvMarksBridge::install(db));
    // One transaction for more than 20,000 inserts. The row in sync_marks_quiet is added before
    // the marks and deleted at the end, so it does not outlast the seeding.
    db->sql().transaction([&] {
        const qint64 book = db->sql().insert(QStringLiteral("INSERT INTO books (code, title_ko, title_en) VALUES ('GEN', '창세기', 'Genesis')"));
        for (int i = 0; i < kMarks; ++i)
            db->sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, order_index) VALUES (?, ?, '태초에', ?)"),
                           {book, QString::number(i + 1), i});
        db->sql().exec(QStringLiteral("INSERT INTO sync_marks_quiet (x) VALUES (1)"));
        // Matched to the paragraphs by book code and number. Numbers start at 1 and labels at 0:
        // the first paragraph has number 1, the mark "bm|GEN|1" and the text "label 0".
        for (int i = 0; i < kMarks; ++i)
            db->sql().exec(QStringLiteral("INSERT INTO sync_marks (id, kind, book, num, v) VALUES (?, 'bm', 'GEN', ?, ?)"),
                           {QStringLiteral("bm|GEN|%1").arg(i + 1), QString::number(i + 1), QStringLiteral("label %1").arg(i)});
        db->sql().exec(QStringLiteral("DELETE FROM sync_marks_quiet"));
    });
    return db;
}

double g_rawMarksSeconds = 0;

// The floor: the bookmark rows the reconcile writes, one statement each as the extras service
// stores them, through the C API.
void BM_RawParaExtrasWrites(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = marksWorkspace();
        const QString path = ws->path();
        // The keys written below contain the ids the database assigned, so they are fetched here,
        // untimed, while the workspace is still open.
        const QList<QVariantMap> ids = ws->sql().query(QStringLiteral("SELECT id FROM paragraphs ORDER BY id"));
        ws->close();
        state.ResumeTiming();
        const BenchClock clock;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // Committed on its own, as no transaction is open on this connection; the row therefore
        // stays in the table during the whole loop until the DELETE after it.
        sqlite3_exec(db, "INSERT INTO sync_marks_quiet (x) VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)", -1, &st, nullptr);
        // With no BEGIN around the loop, SQLite commits after each step. Adding one would turn
        // 10,000 commits into a single one, and the ratio of BM_MarksReconcile would then compare
        // different work.
        for (int i = 0; i < kMarks; ++i) {
            const QByteArray k = (QStringLiteral("bookmark:") + ids[i].value(QStringLiteral("id")).toString()).toUtf8();
            const QByteArray v = QStringLiteral("label %1").arg(i).toUtf8();
            sqlite3_bind_text(st, 1, k.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, v.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "DELETE FROM sync_marks_quiet", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        timed += clock.seconds();
    }
    g_rawMarksSeconds = timed / double(state.iterations());
}

void BM_MarksReconcile(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = marksWorkspace();
        // The service is one instance for the whole process while each pass has a new workspace,
        // so it is given this one before the clock starts.
        ParagraphExtrasService::instance().ensureTableAndReload(*ws);
        state.ResumeTiming();
        const BenchClock clock;
        const int n = test::awaitTask(QrvMarksBridge::reconcile(ws), 600000);
        timed += clock.seconds();
        if (n != kMarks) state.SkipWithError("marks were not applied");
    }
    reportRatio(state, timed / double(state.iterations()), g_rawMarksSeconds);
    bench::setFloor(state, "BM_RawParaExtrasWrites");
}

// --- glossary lines ----------------------------------------------------------------------------

constexpr int kLines = 5000;

std::shared_ptr<AppDatabase> glossaryWorkspace() {
    auto db = AppDatabase::openForPath(bench::freshPath(benchFolder(), QStringLiteral("gl-%1/db/tavir_scripture.sqlite")));
    test::awaitTask(KqzGlossary::install(db));
    db->sql().transaction([&] {
        for (int i = 0; i < kLines; ++i) {
            const QString k = QStringLiteral("term%1").arg(i);
            db->sql().exec(QStringLiteral("INSERT INTO kqz_glossary (id, gname, k, line, dev, author_name, edited_at) VALUES (?, "
                                          "'tavir:ko', ?, ?, 'dev-x', 'them', ?)"),
                           {QStringLiteral("tavir:ko") + QChar(31) + k, k, k + QStringLiteral(" = 용어 %1").arg(i),
                            QStringLiteral("2027-01-15T08:00:00.%1Z").arg(i % 1000, 3, 10, QLatin1Char('0'))});
        }
    });
    return db;
}

double g_rawSeenSeconds = 0;

void BM_RawSeenWrites(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = glossaryWorkspace();
        const QString path = ws->path();
        ws->close();
        state.ResumeTiming();
        const BenchClock clock;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // Here the floor writes all 5,000 rows in one commit, unlike the bookmark floor, which
        // commits each row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kqz_seen (id, edited_at) VALUES (?, ?)", -1, &st, nullptr);
        for (int i = 0; i < kLines; ++i) {
            // "gl|" followed by the id glossaryWorkspace gives the row, with the same stamp
            // formula on the next line. Both must follow any change made there, or the floor
            // writes other rows than the lines it stands for.
            const QByteArray id = (QStringLiteral("gl|tavir:ko") + QChar(31) + QStringLiteral("term%1").arg(i)).toUtf8();
            const QByteArray at = QStringLiteral("2027-01-15T08:00:00.%1Z").arg(i % 1000, 3, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, at.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        timed += clock.seconds();
    }
    g_rawSeenSeconds = timed / double(state.iterations());
}

void BM_GlossaryPull(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass starts with empty preferences in memory, put in place before the settings
        // object is made, so nothing stored by one pull is there for the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        AppSettings settings;
        auto store = std::make_shared<AppSettingsGlossaryStore>(settings);
        auto ws = glossaryWorkspace();
        state.ResumeTiming();
        const BenchClock clock;
        const int n = runInEventLoop(KqzGlossary::pull(ws, store));
        // Read before the locals of this pass are destroyed. The library's timer still runs
        // through that teardown, so its printed time includes it and x_floor does not.
        timed += clock.seconds();
        if (n != kLines) state.SkipWithError("lines were not applied");
    }
    reportRatio(state, timed / double(state.iterations()), g_rawSeenSeconds);
    bench::setFloor(state, "BM_RawSeenWrites");
}

// --- writings -------------------------------------------------------------------------------------

constexpr int kWritings = 2000;

// What the forced pass and its floor share: the pass takes the database and folder, while sha1sum
// gets the absolute paths of the same files.
struct WritingsSetup {
    std::shared_ptr<AppDatabase> db;
    QString folder;
    QStringList files;
};

// 2,000 files of a few kilobytes in 20 folders, already passed once, so the next pass finds
// nothing changed.
const WritingsSetup& writings() {
    static const WritingsSetup setup = [] {
        WritingsSetup s;
        s.db = AppDatabase::openForPath(benchFolder() + QStringLiteral("/mw/db/tavir_scripture.sqlite"));
        ensureAgendaDocTables(s.db->sql());
        s.folder = benchFolder() + QStringLiteral("/mw/MyWritings");
        QRandomGenerator rng(5);
        for (int i = 0; i < kWritings; ++i) {
            // File 47 becomes folder7/note47.qdelta, which puts 100 files into each of the 20
            // folders.
            const QString rel = QStringLiteral("folder%1/note%2.qdelta").arg(i % 20).arg(i);
            const QString path = s.folder + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).absolutePath());
            // Declared inside the loop, so each file is flushed and closed at the end of its turn,
            // and all are complete on disk before the first pass below reads the folder.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // 1,200 syllables of three bytes each make 3,600 bytes of UTF-8, plus the JSON around
            // them.
            f.write(JsonText::dump(Json::array({Json{{"insert", (bench::hangulSyllables(rng, 1200) + QLatin1Char('\n')).toStdString()}}}))
                        .toUtf8());
            s.files << path;
        }
        // This first pass takes in all the files and belongs to the setup. Without it the first
        // timed pass would find them new and fail its check for changes.
        test::awaitTask(MwBridge::syncFiles(s.db, s.folder), 600000);
        return s;
    }();
    return setup;
}

double g_sha1sumSeconds = 0;

void BM_Sha1sumWritings(benchmark::State& state) {
    const WritingsSetup& s = writings();
    const BenchClock clock;
    for (auto _ : state) {
        QProcess p;
        // All paths go to one process, so its start is paid once per iteration and not once per
        // file. The wait below is limited to ten minutes.
        p.start(QStringLiteral("sha1sum"), s.files);
        p.waitForFinished(600000);
        if (p.exitCode() != 0) state.SkipWithError("sha1sum failed");
    }
    g_sha1sumSeconds = clock.seconds() / double(state.iterations());
}

void BM_WritingsForcedPass(benchmark::State& state) {
    const WritingsSetup& s = writings();
    const BenchClock clock;
    for (auto _ : state) {
        const auto [rows, files] = test::awaitTask(MwBridge::syncFiles(s.db, s.folder), 600000);
        // Either count above zero means the pass did more than look, and its time would no longer
        // be that of an unchanged folder.
        if (rows + files != 0) state.SkipWithError("an unchanged folder changed");
    }
    reportRatio(state, clock.seconds() / double(state.iterations()), g_sha1sumSeconds);
    bench::setFloor(state, "BM_Sha1sumWritings", "the floor includes a process start");
}

} // namespace

// Benchmarks run in the order they are registered, so each floor stands directly before the
// adapter that reads its global. Fixed iteration counts keep the library from calling a function
// several times to find a count. With repetitions, the global keeps the floor's last one.
BENCHMARK(BM_ParseTwoEncodeOne)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeResearchDocs)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLexiconUpdates)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexApplyFile)->Iterations(5)->Unit(benchmark::kMillisecond);
// Each runs tens of seconds, ten thousand commits: one run stands for itself.
BENCHMARK(BM_RawParaExtrasWrites)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
// The explicit single repetition also takes precedence over a repetition count given on the
// command line.
BENCHMARK(BM_MarksReconcile)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSeenWrites)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossaryPull)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1sumWritings)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritingsForcedPass)->Iterations(10)->Unit(benchmark::kMillisecond);

// Uses runBenchmarks and not the interleaved variant: in a shuffled order an adapter could run
// before its floor and find the global still 0.
int main(int argc, char** argv) {
    // Runs after the private home and the application exist, which the file and database builders
    // need. Each call fills a static, so the benchmarks later find it ready.
    return bench::runBenchmarks(argc, argv, [] {
        (void)docA();
        (void)docB();
        (void)lexiconTemplate();
        (void)lexRows();
        (void)writings();
    });
}
