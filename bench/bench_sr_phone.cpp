// The Scripture Research screen shaded and in its phone layout: a scroll frame of a shaded
// 1920 x 1080 page beside the same frame unshaded, and the phone list of a 5,000-card book (first
// frame, scroll frame, the cell sheet opening).
#include "bench_sr_screen.h"
#include "bench_support.h"

#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_phone.h"
#include "ui/research/scripture/sr_shade.h"

#include <QEventLoop>
#include <QPropertyAnimation>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

// Fills one workspace before any benchmark runs: a research file written straight through sqlite3,
// a library book of the same size, and matching uids that join the two. wide() and narrow() each
// open a window on that data at first use and keep it, so the benchmarks share page state and each
// has to set what it depends on. The scroll benchmarks hand their frames to scrollFrames, which
// times them itself, while the first frame and the cell sheet use the benchmark library's clock.
// Each loop ends early when a frame painted nothing in its window.
constexpr int kPhoneCards = 5000;

QTemporaryDir& phoneDir() {
    static QTemporaryDir d;
    return d;
}

void phoneExec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A research file of one book whose cards carry keywords, themes, people and events, and the
// library's copy of the book, joined by the paragraphs' sync uids.
void preparePhone() {
    bench::openEmptyWorkspace(phoneDir());
    AppDatabase& app = database();
    KqzBridge::install(app);
    listDbSyncService().ensureTableAndReload(app);
    const QString file = phoneDir().filePath(QStringLiteral("docs/phone.qrvr"));
    // sqlite3_open creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    // The recursion counts i from 0 to 4999, so the number of rows has to be kept equal to
    // kPhoneCards by hand. Card 250 becomes uid 'ph250' in chapter '003' (250 / 100 + 1, padded to
    // three digits), the same chapter code and number that makeResearchLibraryBook gives paragraph
    // 250.
    phoneExec(db, "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                  "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-phone'),('version','4');"
                  "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
                  "INSERT INTO sr_book VALUES ('bkPhone','phone','Phone Book','폰');"
                  "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
                  " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
                  " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
                  " INSERT INTO sr_cell SELECT 'ph' || i, 'bkPhone', printf('%03d', i / 100 + 1), CAST(i AS TEXT), i,"
                  " '[\"light\",\"day\",\"word\"]', '[\"빛\",\"낮\"]', 'The word went out', '말씀이 퍼졌다',"
                  " '[{\"en\":\"God\",\"ko\":\"하나님\"},{\"en\":\"Adam\",\"ko\":\"아담\"}]',"
                  " '[{\"id\":\"e1\",\"titleEn\":\"Creation\",\"titleKo\":\"창조\",\"year\":\"1\"}]', NULL,"
                  " '[\"origin\",\"light\"]', '[\"기원\"]', NULL FROM n;");
    sqlite3_close(db);
    Database& sql = app.sql();
    // Only whole chapters of 100 are made, so a card count that is no multiple of 100 would leave
    // the library shorter than the research file.
    const qint64 book = bench::makeResearchLibraryBook(app, QStringLiteral("phone"), QStringLiteral("Phone Book"), kPhoneCards);
    sql.exec(QStringLiteral("UPDATE kqz_ids SET uid = 'bkPhone' WHERE kind = 'book' AND local = ?"), {QString::number(book)});
    // One transaction for all the updates, since SQLite would otherwise commit 5,000 times.
    sql.transaction([&] {
        for (const QVariantMap& r : sql.query(QStringLiteral("SELECT id, number FROM paragraphs WHERE book_id = ?"), {book}))
            sql.exec(QStringLiteral("UPDATE kqz_ids SET uid = ? WHERE kind = 'para' AND local = ?"),
                     {QStringLiteral("ph") + r.value("number").toString(), r.value("id").toString()});
    });
    const QString docs = phoneDir().filePath(QStringLiteral("hubdocs"));
    QDir().mkpath(docs);
    researchDbHub().init(docs);
    // Waited for here, so that the cards are imported before a screen asks for them.
    test::awaitTask(researchDbHub().importFile(file), 120000);
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The pages are constructed with no book of their own, so the one to open is named before
    // wide() or narrow() makes the first page.
    srRememberedPlace().bookUid = QStringLiteral("bkPhone");
}

// The window owns the page through its layout, so page is valid only as long as window is. The
// cells are the cards as first loaded, kept so that a benchmark can fill the page with them again.
struct PhoneScreen {
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    QList<SrCell> cells;
};

PhoneScreen openScreen(int w, int h) {
    PhoneScreen out;
    out.page = bench::openResearchScreen(out.window, {w, h});
    out.cells = out.page->_cells;
    return out;
}

PhoneScreen& wide() {
    // Kept to the end: a screen must not outlive the application at exit.
    static auto* s = new PhoneScreen(openScreen(1920, 1080));
    return *s;
}
// The 600 pixel width is what the phone benchmarks need, as they reach their list through phone().
// Calls come before the timed loops, so opening the window is not measured.
PhoneScreen& narrow() {
    static auto* s = new PhoneScreen(openScreen(600, 1000));
    return *s;
}

void scrollFrames(benchmark::State& state, PhoneScreen& s, ParagraphListView* list) {
    const bench::WindowPaints paints(s.window.get());
    int offset = 0;
    // A gesture: a second of scrolling; a sweep down 5,000 cards is longer than any hand's scroll.
    bench::PacedFrames paced(state, 60);
    for (auto _ : state) {
        paced.begin();
        offset += list->viewport()->height() / 3;
        // Past the end the list jumps back to the top. Stopping at the maximum instead would leave
        // the offset unchanged from then on, and a frame with nothing to paint ends the benchmark.
        if (offset > list->maxScrollOffset()) offset = 0;
        list->setScrollOffset(offset);
        // SkipWithError, called inside postedFrame, does not leave the loop by itself.
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
}

void BM_UnshadedScrollFrame(benchmark::State& state) {
    PhoneScreen& s = wide();
    // The page is shared with the shaded run, so the neutral pair is set here and not assumed.
    s.page->shading()->setValues(1.0, 1.0);
    scrollFrames(state, s, s.page->list());
    bench::setTimeTarget(state, 16, "1920x1080 grid, no filter");
}

void BM_ShadedScrollFrame(benchmark::State& state) {
    PhoneScreen& s = wide();
    s.page->shading()->setValues(0.8, 1.6);
    scrollFrames(state, s, s.page->list());
    s.page->shading()->setValues(1.0, 1.0);
    bench::setTarget(state, "BM_UnshadedScrollFrame", 2.0, 16, "1920x1080 grid through the shade");
}

void BM_PhoneFirstFrame(benchmark::State& state) {
    PhoneScreen& s = narrow();
    const bench::WindowPaints paints(s.window.get());
    for (auto _ : state) {
        // Each iteration starts from the full list as loaded, whatever the rebuild before did with
        // the page's own copy.
        s.page->_cells = s.cells;
        s.page->rebuild();
        if (!bench::postedFrame(state, paints)) break;
    }
    // Read after the loop: the row widgets alive after the last rebuild, to be held against the
    // 5,000 cards.
    state.counters["rows_built"] = s.page->phone()->list()->liveCellCount();
    bench::setTimeTarget(state, 150, "from the end of cells to the first painted phone frame, 5,000 cards");
}

void BM_PhoneScrollFrame(benchmark::State& state) {
    PhoneScreen& s = narrow();
    scrollFrames(state, s, s.page->phone()->list());
    bench::setTimeTarget(state, 16, "one frame scrolling the phone list");
}

void BM_PhoneCellSheetOpen(benchmark::State& state) {
    PhoneScreen& s = narrow();
    const bench::WindowPaints paints(s.window.get());
    int i = 0;
    for (auto _ : state) {
        // Steps of 37 give the 50 iterations 50 different cards: 0, 37, 74 and so on up to 1813.
        SrCellSheet* sheet = s.page->phone()->_openCellSheet(s.cells.at((i++ * 37) % s.cells.size()).paraUid, std::nullopt);
        // The sheet comes in from off the window: its slide run to the end, so the frame paints it whole.
        if (sheet)
            for (auto* slide : sheet->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
                slide->setCurrentTime(slide->duration());
        if (!bench::postedFrame(state, paints)) break;
        state.PauseTiming();
        if (sheet) sheet->closeSheet();
        // Deletes the closed sheet while the clock is stopped. Left pending, the deletion would
        // run inside the next iteration's postedFrame and be timed there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 100, "the cell sheet built and painted");
}

} // namespace

// PacedFrames reports each frame through SetIterationTime, which counts only with UseManualTime;
// the library's own clock would include the wait for the next due time. 240 iterations are four
// gestures of 60 frames.
BENCHMARK(BM_UnshadedScrollFrame)->Iterations(240)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadedScrollFrame)->Iterations(240)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneScrollFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneCellSheetOpen)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, &preparePhone); }
