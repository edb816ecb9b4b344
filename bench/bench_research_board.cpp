// The research board of 10,000 events and 2,000 stories (about 6 MB): its adoption against the
// JSON reader's parse plus a compact dump of the same text, a re-adoption with one card changed,
// and a list-store save against a bare dump plus one prepared SQLite write of the same text.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/research/board/research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_text.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace zelvora;

namespace {
using Json = nlohmann::ordered_json;

// These counts are also what BM_AdoptBoard checks the store against after its run, so both sides
// follow one constant.
constexpr int kEvents = 10000;
constexpr int kStories = 2000;

// Every value comes from the loop index, so each call yields the same document. The exact
// comparison in BM_SaveBoard and the one-card difference in boardTextOneChanged both rest on that.
// The JSON type is ordered, so keys keep the order in which they are set here.
Json boardJson() {
    Json doc = Json::object();
    doc["seedVersion"] = 3;
    Json stories = Json::array();
    for (int i = 0; i < kStories; ++i) {
        // The "_s" keeps story ids apart from event ids: story 5 ends in "_s5", event 5 in "_5".
        ResearchStory s(QStringLiteral("r1700000000000_s%1").arg(i));
        s.title = QStringLiteral("이야기 제목 %1 — 사막을 건너는 여정").arg(i);
        s.year = QString::number(1817 + i % 200);
        // The filler is 250 copies of one Hangul syllable, three bytes each in UTF-8, so about 750
        // bytes per story body.
        s.body = QStringLiteral("긴 본문 %1: ").arg(i) + QString(250, QChar(0xAC00 + i % 500));
        s.extra["titleEn"] = QStringLiteral("Story %1").arg(i).toStdString();
        s.extra["tags"] = Json::array({"역사", "여정"});
        s.people = {QStringLiteral("인물 %1").arg(i % 90)};
        stories.push_back(s.toJson());
    }
    Json events = Json::array();
    for (int i = 0; i < kEvents; ++i) {
        // Every fifth event (0, 5, 10 and so on) takes the second label, which gives 2,000 events
        // there and 8,000 under the first.
        ResearchEvent e(QStringLiteral("r1700000000000_%1").arg(i), QStringLiteral("영웅 2기 · 솔바르 (1853–1892)"),
                        i % 5 ? QStringLiteral("솔바르 생애") : QStringLiteral("세계 정치"));
        e.year = QString::number(1817 + i % 200);
        e.mon = QString::number(1 + i % 12);
        e.title = QStringLiteral("사건 %1 — 바그다드에서 콘스탄티노플로").arg(i);
        e.note = QStringLiteral("〔2·국가〕 ") + QString(40, QChar(0xB098 + i % 300));
        e.sources = {QStringLiteral("출처 %1, 12쪽").arg(i), QStringLiteral("https://example.org/s/%1").arg(i)};
        // Neighbouring events share a book id: event 7 holds 7 and 8, event 8 holds 8 and 9.
        e.bookIds = {i, i + 1};
        e.places = {QStringLiteral("아카")};
        e.extra["importance"] = 1 + i % 3;
        e.extra["titleEn"] = QStringLiteral("Event %1 from Baghdad to Constantinople").arg(i).toStdString();
        events.push_back(e.toJson());
    }
    doc["stories"] = std::move(stories);
    doc["events"] = std::move(events);
    doc["personTags"] = Json::object({{"인물 1", "founder"}});
    doc["placeMaps"] = Json::object({{"아카", "32.92,35.07"}});
    doc["removed"] = Json::object({{"r1600000000000_1", 1700000000000LL}});
    return doc;
}

// Built on the first call and kept until exit. prepare() makes that call, so the cost of building
// stays out of the timed loops.
const QString& boardText() {
    static const QString text = JsonText::dump(boardJson());
    return text;
}

// The same board with one event's title changed.
const QString& boardTextOneChanged() {
    static const QString text = [] {
        Json doc = boardJson();
        // This is event 5000. Event 0 must stay untouched, because BM_ReadoptOneChanged uses it as
        // its unchanged card.
        doc["events"][kEvents / 2]["title"] = "바뀐 제목";
        return JsonText::dump(doc);
    }();
    return text;
}

QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// Empty until prepare() fills it; returning a reference to the pointer is what lets prepare()
// assign it.
std::unique_ptr<AppDatabase>& benchDb() {
    static std::unique_ptr<AppDatabase> db;
    return db;
}

void prepare() {
    benchDb() = std::make_unique<AppDatabase>(Database::openFile(benchDir().filePath(QStringLiteral("ws.db"))));
    // BM_RawBoardWriteFloor writes to app_lists in this same file and creates no table itself, so
    // this has to come first.
    listDbSyncService().ensureTableAndReload(*benchDb());
    (void)boardText();
    (void)boardTextOneChanged();
}

void BM_ParseAndDumpBoard(benchmark::State& state) {
    for (auto _ : state) {
        const Json doc = JsonText::parse(boardText());
        benchmark::DoNotOptimize(JsonText::dump(doc));
    }
    // Counted in UTF-8, since a QString's own size counts UTF-16 units and a Hangul syllable is
    // one unit but three bytes.
    state.counters["bytes"] = double(boardText().toUtf8().size());
}
BENCHMARK(BM_ParseAndDumpBoard)->Unit(benchmark::kMillisecond);

void BM_AdoptBoard(benchmark::State& state) {
    ResearchStore& store = researchStore();
    for (auto _ : state) {
        // The reset runs with the clock stopped, so each pass times an adoption into a freshly
        // reset store and not a re-adoption.
        state.PauseTiming();
        store._reset();
        state.ResumeTiming();
        store._adopt(boardText());
    }
    // Guards the timing: a run that dropped cards would look fast, so it is reported as an error.
    if (store.events->size() != kEvents || store.stories->size() != kStories) state.SkipWithError("board not read whole");
    bench::setTarget(state, "BM_ParseAndDumpBoard", 3);
}
BENCHMARK(BM_AdoptBoard)->Unit(benchmark::kMillisecond);

// Alternates between two texts that differ in one event: every other card keeps its object.
void BM_ReadoptOneChanged(benchmark::State& state) {
    ResearchStore& store = researchStore();
    store._reset();
    // This untimed adoption fills the store, so even the first timed pass is a re-adoption.
    store._adopt(boardText());
    const auto first = store.events->at(0);
    bool changed = false;
    for (auto _ : state) {
        // Flipped before use: the store starts with the plain text, so pass one adopts the changed
        // text, pass two the plain one, and each pass meets exactly one differing card.
        changed = !changed;
        store._adopt(changed ? boardTextOneChanged() : boardText());
    }
    if (store.events->at(0) != first) state.SkipWithError("an unchanged card was read again");
    bench::setTarget(state, "BM_ParseAndDumpBoard", 3);
}
BENCHMARK(BM_ReadoptOneChanged)->Unit(benchmark::kMillisecond);

// A bare dump of the board and one prepared write of its text into app_lists.
void BM_RawBoardWriteFloor(benchmark::State& state) {
    // Parsed once outside the loop, so only the dump and the write are timed.
    const Json doc = JsonText::parse(boardText());
    sqlite3* db = nullptr;
    sqlite3_open(benchDir().filePath(QStringLiteral("ws.db")).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The first pass inserts the row and later ones overwrite it, so the table does not grow with
    // the iteration count.
    sqlite3_prepare_v2(db,
                       "INSERT INTO app_lists (k, v, d) VALUES ('bench_floor', ?, '') "
                       "ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        const std::string text = doc.dump();
        // SQLITE_TRANSIENT makes SQLite take its own copy, as text is destroyed at the end of each
        // pass while the binding stays on the statement.
        sqlite3_bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("raw write failed");
        // Without the reset, the next pass could not bind a new value to the statement.
        sqlite3_reset(stmt);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawBoardWriteFloor)->Unit(benchmark::kMillisecond);

// The document text alone, the part of the save that is the store's own.
void BM_BoardRawNow(benchmark::State& state) {
    ResearchStore& store = researchStore();
    store._reset();
    store._adopt(boardText());
    for (auto _ : state) benchmark::DoNotOptimize(store._rawNow());
    bench::setTarget(state, "BM_RawBoardWriteFloor", 2);
}
BENCHMARK(BM_BoardRawNow)->Unit(benchmark::kMillisecond);

void BM_SaveBoard(benchmark::State& state) {
    ResearchStore& store = researchStore();
    store._reset();
    store._adopt(boardText());
    for (auto _ : state) store._writeToList();
    // Read back after the timed loop and compared character for character, so key order and
    // formatting must survive adopting and saving, not just the content.
    const auto stored = listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey));
    if (!stored || *stored != boardText()) state.SkipWithError("the saved board is not the board read");
    bench::setTarget(state, "BM_RawBoardWriteFloor", 2);
}
BENCHMARK(BM_SaveBoard)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
