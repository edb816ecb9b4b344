// A scripture search end to end (statement on the search's own connection, rows into hits; the
// connection is kept from search to search as the service keeps it) over a library of
// 12,500 paragraphs and 2, 4 and 16 times as many, in ten chapters a book, with English, Korean and
// user translations. Its floors run the same statement: in this process with the SQLite C API
// (every row stepped, every column read as text) on a thread of the pool the search reads on, and
// in the sqlite3 command-line program on the same file; the faster of the two counts. The
// in-process floor is timed in the search's own passes too, in turn with the search, and that is
// the one its ratio is taken to (below); it also runs in passes of its own. Terms: one
// that is rare (the whole table is scanned and a few rows come back), a rare phrase, the rare word
// with a straight quote where the text has a curly one, one in every paragraph (far past the 500
// listed, all counted) and one that is absent.
// Every benchmark runs its work once before its timed pass, as the user's search before this one
// did: the pass before may have been another benchmark's scan of another library, and the first
// search after it, alone in a short pass of the largest library, measured that scan's leavings.
// The search's passes scan the library once, by their floor, before timing: the floor's connection
// is new to the pass, the search's is kept, and one scan leaves the machine as two did (with the
// search's own scan before the floor's too, its ratios at the largest library were 0.005 lower).
#include "bench_support.h"
#include "db/database.h"
#include "services/reading/scripture_search.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QProcess>
#include <algorithm>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <vector>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

// The library and 2, 4 and 16 times as many paragraphs.
constexpr int kSizes[] = {12500, 25000, 50000, 200000};
constexpr int kLargest = 200000;

struct Library {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    std::shared_ptr<AppDatabase> db;
    // The connection the search service reads on.
    std::shared_ptr<Database> reader;
};

std::map<int, Library>& libraries() {
    static std::map<int, Library> all;
    return all;
}

// `paragraphs` rows in 50 books of ten chapters, positions counted in each chapter; every 10th
// paragraph carries a user translation; one in 400 holds the rare word.
void build(int paragraphs) {
    Library lib;
    lib.dir = std::make_unique<QTemporaryDir>();
    lib.path = bench::workspaceDatabasePath(*lib.dir);
    QDir().mkpath(QFileInfo(lib.path).absolutePath());
    lib.db = AppDatabase::openForPath(lib.path);
    Database& sql = lib.db->sql();
    // The extras table as the workspace switch makes it.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    QRandomGenerator rng(11);
    sql.transaction([&] {
        constexpr int kBooks = 50;
        constexpr int kChapters = 10;
        const int perChapter = std::max(1, paragraphs / kBooks / kChapters);
        for (int b = 0; b < kBooks; ++b) {
            sql.exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                     {QStringLiteral("book%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b), b});
            for (int c = 0; c < kChapters; ++c)
                sql.exec(QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, order_index) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {b + 1, QStringLiteral("ch%1").arg(c + 1), QStringLiteral("Chapter %1").arg(c + 1),
                          QStringLiteral("%1장").arg(c + 1), c});
        }
        for (int i = 0; i < paragraphs; ++i) {
            const bool rare = i % 400 == 7;
            const bool water = i % 400 == 150;
            const QString en = bench::sampleEnglishParagraph().arg(i) +
                               (rare ? QStringLiteral(" lantern\u2019s glow") : QString()) +
                               (water ? QStringLiteral(" and the Living Water") : QString());
            const QString ko = bench::sampleKoreanParagraph().arg(i) + bench::hangulSyllables(rng, 6);
            const int inBook = i / kBooks;
            const int chapter = std::min(inBook / perChapter, kChapters - 1);
            sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                    "order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                     {1 + i % kBooks, 1 + (i % kBooks) * kChapters + chapter, QString::number(inBook + 1), en, ko,
                      inBook - chapter * perChapter});
            if (i % 10 == 0)
                sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"),
                         {QStringLiteral("userNote:%1").arg(i + 1), QStringLiteral("나의 번역 %1 ").arg(i) + ko});
        }
    });
    // Written out, so the command-line program reads the same pages.
    sql.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    lib.reader = ScriptureSearch::openReader(lib.path);
    libraries().emplace(paragraphs, std::move(lib));
}

// Made when a benchmark first asks for it, before its timing: a run of the largest library alone
// makes none of the others, a run without it never makes it.
const Library& library(const benchmark::State& state) {
    const int paragraphs = int(state.range(0));
    if (!libraries().count(paragraphs)) build(paragraphs);
    return libraries().at(paragraphs);
}

// The statement with its parameters written in as SQL literals, for the command-line program.
QString literalStatement(const QStringList& terms, bool any) {
    auto [sql, params] = ScriptureSearch::statement(terms, any);
    QString out;
    int next = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?') && next < params.size()) {
            QString v = params[next++].toString();
            v.replace(QLatin1Char('\''), QStringLiteral("''"));
            out += QLatin1Char('\'') + v + QLatin1Char('\'');
        } else {
            out += c;
        }
    }
    return out + QLatin1Char(';');
}

std::string floorsOf(const char* name, const benchmark::State& state) {
    const std::string at = std::string("/") + name + "/" + std::to_string(state.range(0));
    return "BM_RawStatement" + at + ",BM_SqliteCli" + at;
}

// As the search service runs a search: the statement on a pool thread, the hits made on this one
// when the event loop hands it the rows.
QCoro::Task<ScriptureSearch::Result> searchAsTheServiceDoes(Database* reader, QStringList terms) {
    // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
    QFuture<QList<ScriptureSearch::Row>> read =
        QtConcurrent::run([reader, terms] { return ScriptureSearch::query(*reader, terms, true); });
    const QList<ScriptureSearch::Row> rows = co_await read;
    co_return ScriptureSearch::resultOf(rows, QStringLiteral("ko"));
}

// The floor's statement on a read-only connection of its own, through the C API alone, run on a
// thread of the pool the search reads on and timed there, from its first step to its last row; the
// search's hand-off to that thread and back is the search's own. Run on this thread, the floor read
// on another core than the search, and this machine's cores differ by more than the search's margin
// for minutes at a time: at a load of 6, the search read on its worker in 8.1 ms in every one of
// its 25 shuffled passes, the same statement on the same connection on this thread in 5.1 ms. With
// the whole program held to one core, the two were within 1 %.
struct FloorRun {
    qsizetype rows = 0;
    qint64 ns = 0;
};

FloorRun runFloorOnPool(bench::RawStatements& statement) {
    FloorRun timed;
    // Waited for on a semaphore: a future waited for before its task starts runs the task on the
    // waiting thread.
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        QElapsedTimer clock;
        clock.start();
        timed.rows = statement.run();
        timed.ns = clock.nsecsElapsed();
        done.release();
    });
    done.acquire();
    return timed;
}

bench::RawStatements floorStatement(const Library& lib, const char* term) {
    return bench::RawStatements(lib.path, literalStatement({QString::fromUtf8(term)}, true).toUtf8());
}

// Beside other programs this machine runs a scan at one speed or at nearly half of it for seconds
// at a time, and a row's median lands in either: with figure and floor in passes of their own, one
// whole run put the same statement's floor at 5.2 ms in one row and 8.6 in the next, and the
// figures at 0.66x to 1.72x their floors. So every pass times the floor too, search and floor in
// turn, which goes first changing at each search; the ratio is the median over passes of the
// search's time over its floor's in the same pass, and both meet the same stretch of the machine.
void BM_SearchEndToEnd(benchmark::State& state, const char* name, const char* term) {
    const Library& lib = library(state);
    const QStringList terms{QString::fromUtf8(term)};
    bench::RawStatements floor = floorStatement(lib, term);
    if (!floor.error().empty()) state.SkipWithError(floor.error().c_str());
    // The hits before go when the new ones come, within the time, as they did in the loop of the
    // library's own clock: a pass starts with the hits its last pass left, only the first with a
    // search of its own.
    static std::map<std::string, ScriptureSearch::Result> lastHits;
    const std::string at = std::string("/") + name + "/" + std::to_string(state.range(0));
    ScriptureSearch::Result found;
    const auto search = [&] {
        QElapsedTimer clock;
        clock.start();
        found = QCoro::waitFor(searchAsTheServiceDoes(lib.reader.get(), terms));
        benchmark::DoNotOptimize(found);
        return clock.nsecsElapsed();
    };
    if (const auto kept = lastHits.find(at); kept != lastHits.end()) found = std::move(kept->second);
    else search();
    runFloorOnPool(floor);
    qint64 searchNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        if (floorFirst) floorNs += runFloorOnPool(floor).ns;
        const qint64 ns = search();
        if (!floorFirst) floorNs += runFloorOnPool(floor).ns;
        floorFirst = !floorFirst;
        searchNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["hits"] = double(found.hits.size());
    state.counters["total"] = double(found.total);
    bench::setPairedCounters(state, searchNs, floorNs);
    lastHits[at] = std::move(found);
    bench::setTarget(state, floorsOf(name, state), 1.1, state.range(0) == kLargest ? 300 : 0,
                     "paired=BM_RawStatement" + at);
}

// The floor alone, in passes of its own.
void BM_RawStatement(benchmark::State& state, const char*, const char* term) {
    const Library& lib = library(state);
    bench::RawStatements statement = floorStatement(lib, term);
    if (!statement.error().empty()) state.SkipWithError(statement.error().c_str());
    FloorRun last = runFloorOnPool(statement);
    for (auto _ : state) {
        last = runFloorOnPool(statement);
        state.SetIterationTime(double(last.ns) / 1e9);
    }
    state.counters["rows"] = double(last.rows);
}

// Where the difference from the floor lies: the statement on the search's connection, rows stepped
// and left unread, with its bound parameters and with the floor's literals; and with its bound
// parameters on the workspace connection, whose large page cache the search once read through.
void BM_OurConnectionBound(benchmark::State& state, const char*, const char* term) {
    const Library& lib = library(state);
    const auto [sql, params] = ScriptureSearch::statement({QString::fromUtf8(term)}, true);
    lib.reader->forEach(sql, params, [](const SqlCursor&) {});
    for (auto _ : state) lib.reader->forEach(sql, params, [](const SqlCursor&) {});
}

void BM_WorkspaceConnectionBound(benchmark::State& state, const char*, const char* term) {
    const Library& lib = library(state);
    const auto [sql, params] = ScriptureSearch::statement({QString::fromUtf8(term)}, true);
    lib.db->sql().forEach(sql, params, [](const SqlCursor&) {});
    for (auto _ : state) lib.db->sql().forEach(sql, params, [](const SqlCursor&) {});
}

void BM_OurConnectionLiteral(benchmark::State& state, const char*, const char* term) {
    const Library& lib = library(state);
    const QString sql = literalStatement({QString::fromUtf8(term)}, true);
    lib.reader->forEach(sql, {}, [](const SqlCursor&) {});
    for (auto _ : state) lib.reader->forEach(sql, {}, [](const SqlCursor&) {});
}

void BM_SqliteCli(benchmark::State& state, const char*, const char* term) {
    const Library& lib = library(state);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString statement = literalStatement({QString::fromUtf8(term)}, true);
    const auto run = [&] {
        QProcess p;
        p.start(program, {QStringLiteral("-batch"), QStringLiteral("-readonly"), lib.path, statement});
        p.waitForFinished(60000);
        return p.readAllStandardOutput();
    };
    run();
    for (auto _ : state) benchmark::DoNotOptimize(run());
}

// Where the difference from the floor lies, at the largest library that runs beside other programs.
void diagnosed(benchmark::internal::Benchmark* b) {
    b->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A scan beside a busy neighbour runs up to twice as long for seconds at a time (the largest
// library reads some 200 MB from memory). Many short passes put the search's median in a steady
// mix of stretches; since every pass starts warm (above), a short pass no longer means a cold one.
// At a load of 11 to 17, nine passes of a tenth of a second, each starting cold, put the search's
// rows anywhere from 0.66x to 1.68x their floors; twenty-five of 40 ms starting warm kept them
// within 0.93x to 1.16x, seventy-five of 12 ms within 1.098x. Paired with its floor (above), each
// pass's ratio still spreads from 0.84 to 1.49 at a load of 20: seventy-five passes put the
// median within 0.04, twenty-five of three times as long within 0.17. The largest library's pass
// is one search of 60 to 170 ms whatever the time asked, and runs with no other program beside
// it: there, at a load of 11, fifteen passes put the median ratio within 0.044 (twenty-five within
// 0.042). The ratio comes from the floor timed in the search's own passes; the floor's passes of
// its own and the command-line program's, a reference that is never the faster floor, need fewer.
constexpr int kLargerPasses = 15;
constexpr double kLargerPassSeconds = 0.04;
constexpr int kSmallerPasses = 75;
constexpr double kSmallerPassSeconds = 0.012;
constexpr int kLargerFloorPasses = 9;
constexpr int kSmallerFloorPasses = 25;

void smallerSizes(benchmark::internal::Benchmark* b, int passes) {
    for (const int n : kSizes)
        if (n != kLargest) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Repetitions(passes)->MinTime(kSmallerPassSeconds);
}

void largestSize(benchmark::internal::Benchmark* b, int passes) {
    b->Arg(kLargest)->Unit(benchmark::kMillisecond)->Repetitions(passes)->MinTime(kLargerPassSeconds);
}

// The search and the floor time their own work.
void smallerSearch(benchmark::internal::Benchmark* b) {
    smallerSizes(b, kSmallerPasses);
    b->UseManualTime();
}

void largestSearch(benchmark::internal::Benchmark* b) {
    largestSize(b, kLargerPasses);
    b->UseManualTime();
}

void smallerFloor(benchmark::internal::Benchmark* b) {
    smallerSizes(b, kSmallerFloorPasses);
    b->UseManualTime();
}

void largestFloor(benchmark::internal::Benchmark* b) {
    largestSize(b, kLargerFloorPasses);
    b->UseManualTime();
}

void smallerProgram(benchmark::internal::Benchmark* b) {
    smallerSizes(b, kSmallerFloorPasses);
    b->UseRealTime();
}

void largestProgram(benchmark::internal::Benchmark* b) {
    largestSize(b, kLargerFloorPasses);
    b->UseRealTime();
}

#define SEARCH_CASE(name, term)                                                                                      \
    BENCHMARK_CAPTURE(BM_SearchEndToEnd, name, #name, term)->Apply(smallerSearch);                                   \
    BENCHMARK_CAPTURE(BM_SearchEndToEnd, name, #name, term)->Apply(largestSearch);                                   \
    BENCHMARK_CAPTURE(BM_RawStatement, name, #name, term)->Apply(smallerFloor);                                      \
    BENCHMARK_CAPTURE(BM_RawStatement, name, #name, term)->Apply(largestFloor);                                      \
    BENCHMARK_CAPTURE(BM_SqliteCli, name, #name, term)->Apply(smallerProgram);                                       \
    BENCHMARK_CAPTURE(BM_SqliteCli, name, #name, term)->Apply(largestProgram);                                       \
    BENCHMARK_CAPTURE(BM_OurConnectionBound, name, #name, term)->Apply(diagnosed);                                   \
    BENCHMARK_CAPTURE(BM_OurConnectionLiteral, name, #name, term)->Apply(diagnosed);                                 \
    BENCHMARK_CAPTURE(BM_WorkspaceConnectionBound, name, #name, term)->Apply(diagnosed)

SEARCH_CASE(living, "living water");
SEARCH_CASE(rare, "lantern");
SEARCH_CASE(quote, "lantern's");
SEARCH_CASE(common, "winter");
SEARCH_CASE(absent, "정원사");

} // namespace

int main(int argc, char** argv) {
    // Ours and its floors in a shuffled order: run one after the other, whichever came first after
    // the largest library paid for the caches that one had filled.
    return bench::runBenchmarksInterleaved(argc, argv);
}
