// The research book tree with 500 books, 120 folders five deep, 2,000 tags and 300 titles: its
// load against the JSON reader's parse, a flush against the bare dump and writes, the rows of the
// phone selectors, the write after a burst of changes, the analysis count against the sqlite3
// tool, the phone sheet against a bare list view of the same texts, and the desktop picker and
// editor: the picker's first frame, a chip and a collapse, a drop with its rebuild, and a burst of
// fifty drops to its one write; the export of ten user books against a bare dump and writes.
#include "bench_support.h"
#include "services/research/tree/book_tree_store.h"
#include "services/research/tree/bt_grouping.h"
#include "services/research/tree/bt_rev_counts.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/tree/bt_phone_book_sheet.h"
#include "repositories/library_tree_repository.h"
#include "services/research/tree/sr_added_book.h"
#include "services/research/tree/sr_user_export.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/bt_editor.h"
#include "ui/research/bt_picker.h"
#include "ui/research/sr_add_book.h"
#include "ui/research/tree/bt_phone_dropdown.h"
#include "util/json_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QProcess>
#include <QSaveFile>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {
using Json = nlohmann::ordered_json;

// Measures a research book tree from its stored text up to the painted widgets, with synthetic
// data whose counts are known in advance. One JSON text is the starting point: it is decoded into
// the process-wide store, and grouping, selectors, sheet, picker and editor all work from that
// store. Since several benchmarks rename or move folders in it, those that depend on its content
// decode the text again first. The queries use two databases, the session's workspace and a larger
// library file. After their loops many benchmarks check the result, so a fast but wrong run is
// reported as an error.
constexpr int kBooks = 500;
// Must equal the sum of the levels in treeText(), 5 + 10 + 20 + 35 + 50 = 120; several checks
// below compare against it.
constexpr int kFolders = 120;
constexpr int kSuggestions = 100000;

// The uid "book-N" is what ties a book to its placement, tags and titles in the tree text and to
// its suggestions in the database.
QList<SrBook>& books() {
    static QList<SrBook> list = [] {
        QList<SrBook> out;
        for (int i = 0; i < kBooks; ++i)
            out.append(SrBook{QStringLiteral("book-%1").arg(i), QStringLiteral("B%1").arg(i), QStringLiteral("Book %1").arg(i),
                              QStringLiteral("책 %1").arg(i), QStringLiteral("db")});
        return out;
    }();
    return list;
}

// Levels of 5, 10, 20, 35 and 50 folders, each under one of the level above; every folder holds books.
const QString& treeText() {
    static const QString text = [] {
        const int levels[] = {5, 10, 20, 35, 50};
        Json folders = Json::array();
        // above is the index of the first folder of the level above, aboveCount that level's size,
        // and made the number of folders so far.
        int made = 0, above = 0, aboveCount = 0;
        for (const int count : levels) {
            for (int i = 0; i < count; ++i) {
                // Parents are dealt out in turn. In the second level above is 0 and aboveCount is
                // 5, so i = 7 lands under folder-2 (7 % 5). The test on aboveCount also keeps the
                // first level from a modulo by zero.
                const std::string parent = aboveCount ? "folder-" + std::to_string(above + i % aboveCount) : "";
                folders.push_back({{"id", "folder-" + std::to_string(made + i)}, {"name", "폴더 " + std::to_string(made + i)},
                                   {"parent", parent}, {"order", i}});
            }
            // above must take the old value of made: after the second level it is 5, the first
            // index of that level, and made then moves on to 15. In the other order it would point
            // at the level about to be made.
            above = made;
            aboveCount = count;
            made += count;
        }
        const char* types[] = {"저자", "시대", "주제", "종류", "언어", "장소", "필사본", "전통"};
        Json placement = Json::object(), tags = Json::object(), titles = Json::object();
        for (int b = 0; b < kBooks; ++b) {
            const std::string uid = "book-" + std::to_string(b);
            // Books go round the folders: book-487 is in folder-7 at order 4, since 487 = 4 * 120
            // + 7. The first 20 folders end up with five books, the rest with four.
            placement[uid] = {{"folder", "folder-" + std::to_string(b % kFolders)}, {"order", b / kFolders}};
            Json list = Json::array();
            // Four tags a book make the 2,000. The types wrap round, so book-6 gets the types at
            // 6, 7, 0 and 1, with values 42 to 45.
            for (int t = 0; t < 4; ++t)
                list.push_back({{"type", types[(b + t) % 8]}, {"value", "값 " + std::to_string((b * 7 + t) % 60)}});
            tags[uid] = list;
            if (b < 300) titles[uid] = {{"ko", "제목 " + std::to_string(b)}, {"en", "Title " + std::to_string(b)}};
        }
        Json doc = Json::object();
        doc["folders"] = folders;
        doc["placement"] = placement;
        doc["tags"] = tags;
        // Five of the eight types used above are listed here; the other three occur in the tags
        // alone.
        doc["tagTypes"] = Json::array({"저자", "시대", "주제", "종류", "언어"});
        doc["titles"] = titles;
        return JsonText::dump(doc);
    }();
    return text;
}

// Empty until prepare() assigns through the returned reference, so nothing may use the database
// before that has run.
std::shared_ptr<AppDatabase>& workspace() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

// The order matters: the preferences are in place before the services that follow, and the
// database is opened before it becomes the session's and is passed to the sync service and the
// bridge. It needs a current TempHome, since the preferences and the workspace are put in it.
void prepare() {
    const QString home = test::TempHome::current()->path();
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(QDir(home).filePath(QStringLiteral("prefs/shared_preferences.json"))));
    L10nService::instance().ensureLoaded();
    workspace() = AppDatabase::openForPath(QDir(home).filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")));
    setSessionDatabase(workspace());
    ListDbSyncService::instance().ensureTableAndReload(*workspace());
    KqzBridge::install(*workspace());
    Database& sql = workspace()->sql();
    // A book gets 200 suggestions. As 500 is even, i and its book number are both odd or both
    // even, so odd books have the ⟦R⟧ mark in all their notes and even books in none. Every third
    // suggestion is rejected.
    sql.transaction([&] {
        for (int i = 0; i < kSuggestions; ++i)
            sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, status, note) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("s%1").arg(i), QStringLiteral("p%1").arg(i), QStringLiteral("book-%1").arg(i % kBooks),
                      i % 3 == 0 ? QStringLiteral("rejected") : QStringLiteral("open"),
                      i % 2 ? QStringLiteral("분석 ⟦R⟧ 항목 %1").arg(i) : QStringLiteral("plain note %1").arg(i)});
    });
    BookTreeStore::instance()._decode(treeText());
}

// The yardstick for loading: the text is parsed to a document and dropped, without filling the
// store.
void BM_ParseTreeText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonText::parse(treeText()));
    // Counted in UTF-8, since QString's own size counts UTF-16 units and a Hangul syllable takes
    // three bytes in UTF-8.
    state.counters["bytes"] = double(treeText().toUtf8().size());
}
BENCHMARK(BM_ParseTreeText)->Unit(benchmark::kMillisecond);

void BM_LoadTree(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    for (auto _ : state) {
        store._decode(treeText());
        benchmark::DoNotOptimize(store.folders().size());
    }
    // Checked after the timing: 120 folders, and tags for all 500 books. Without it, a decode that
    // gave up early would look like a fast one.
    if (store.folders().size() != kFolders || store.tags().size() != std::size_t(kBooks)) state.SkipWithError("tree not read whole");
    bench::setTarget(state, "BM_ParseTreeText", 2);
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

void BM_SheetRows(benchmark::State& state) {
    // Earlier benchmarks may have renamed or moved folders in the shared store, so the known tree
    // is restored before counting rows.
    BookTreeStore::instance()._decode(treeText());
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<BtEntry> entries = btGroupEntries(BookTreeStore::instance(), books(), QStringLiteral("Unsorted"));
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    // Every book is placed in a folder, so the list is exactly 500 + 120 = 620 rows; a missing or
    // extra header would show here.
    if (rows != kBooks + kFolders) state.SkipWithError("not every folder and book listed");
    state.counters["rows"] = double(rows);
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_SheetRows)->Unit(benchmark::kMillisecond);

void BM_DropdownRows(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    const auto titleOf = [](const SrBook& b) { return b.titleKo; };
    int rows = 0;
    for (auto _ : state) {
        // The dropdown is built and destroyed within the iteration, so both are in the time. Its
        // count has to reach the same 620 rows as the sheet's.
        BtPhoneDropdown dropdown(books(), {}, QStringLiteral("book-7"), titleOf);
        rows = dropdown.count();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != kBooks + kFolders) state.SkipWithError("not every folder and book listed");
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_DropdownRows)->Unit(benchmark::kMillisecond);

// The bare form of a flush: the same text dumped, the synced row updated through the C API and
// the preferences' file written whole with QSaveFile. A folder is renamed as the flush's is:
// SQLite leaves a row written again with the same bytes untouched, and a commit with no page to
// write is never flushed to the disk.
class RawFlush {
  public:
    RawFlush() : _doc(JsonText::parse(treeText())) {
        // Prepared once and reused for all writes. The first write inserts the 'bench_floor' row
        // and later ones take the update branch, where excluded.v is the newly offered text. The
        // key is the floor's own, so the store's row is not touched.
        sqlite3_prepare_v2(workspace()->sql().rawHandle(),
                           "INSERT INTO app_lists (k, v, d) VALUES ('bench_floor', ?, '') ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1,
                           &_update, nullptr);
    }
    ~RawFlush() { sqlite3_finalize(_update); }
    // The object owns a prepared statement; a copy would finalize it a second time.
    RawFlush(const RawFlush&) = delete;
    RawFlush& operator=(const RawFlush&) = delete;

    // Kept apart from write() so that callers can do it off the clock. Index 3 is folder-3, the
    // folder BM_FlushTree renames in the store, and the counter makes the text differ from the one
    // before.
    void rename() { _doc["folders"][3]["name"] = "폴더 " + std::to_string(++_renames); }
    // The flush itself; false when the row was not written.
    bool write() {
        const QByteArray text = JsonText::dump(_doc).toUtf8();
        sqlite3_bind_text(_update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // For a statement that returns no rows SQLITE_DONE is success. The result is kept before
        // the reset, which readies the statement for the next call.
        const bool updated = sqlite3_step(_update) == SQLITE_DONE;
        sqlite3_reset(_update);
        QSaveFile out(_file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        // QSaveFile writes to a temporary file, and the target is replaced at commit; without this
        // call the text would be thrown away.
        out.commit();
        return updated;
    }

  private:
    Json _doc;
    sqlite3_stmt* _update = nullptr;
    const QString _file = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("floor.json"));
    int _renames = 0;
};

void BM_RawFlushFloor(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    RawFlush floor;
    for (auto _ : state) {
        state.PauseTiming();
        floor.rename();
        state.ResumeTiming();
        if (!floor.write()) state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_RawFlushFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flush, and in the same iteration, before it or after it by turns, the floor's: both wait on
// the disk's syncs, which a neighbour's writes lengthen for seconds at a time, so the ratio is
// taken over flushes made at the same moments ("paired").
void BM_FlushTree(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    store._decode(treeText());
    RawFlush floor;
    // Measures one floor write with a clock of its own, started after the rename, so the change in
    // the document is not counted. It is called while the benchmark is paused, which keeps the
    // floor out of the flush's reported time.
    const auto timedFloor = [&] {
        floor.rename();
        QElapsedTimer clock;
        clock.start();
        if (!floor.write()) state.SkipWithError("floor's update failed");
        return clock.nsecsElapsed();
    };
    qint64 flushNs = 0;
    qint64 floorNs = 0;
    // Flips after each iteration: the first runs flush then floor, the second floor then flush, so
    // neither always gets the disk in the state the other left.
    bool floorFirst = false;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (floorFirst) floorNs += timedFloor();
        // The growing number makes the name new each time, so the store has a real change to
        // write.
        store.renameFolder(QStringLiteral("folder-3"), QStringLiteral("폴더 %1").arg(++n));
        state.ResumeTiming();
        // A second clock beside the benchmark's own, because the paired figures need the flush's
        // sum in the same nanoseconds as the floor's.
        QElapsedTimer clock;
        clock.start();
        (void)store.flush();
        flushNs += clock.nsecsElapsed();
        state.PauseTiming();
        if (!floorFirst) floorNs += timedFloor();
        floorFirst = !floorFirst;
        state.ResumeTiming();
    }
    // The last flush must have left the store clean and the synced row equal to what the store
    // encodes now; otherwise the times belong to writes that did not arrive.
    if (store.dirty() || ListDbSyncService::instance().get(BookTreeStore::storeKey) != store._encode())
        state.SkipWithError("not written");
    bench::setPairedCounters(state, flushNs, floorNs);
    bench::setTarget(state, "BM_RawFlushFloor", 2, 0, "paired=BM_RawFlushFloor");
}
BENCHMARK(BM_FlushTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the last of 50 changes to the one write they give.
void BM_BurstOfFiftyToItsWrite(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    store._decode(treeText());
    for (auto _ : state) {
        int writes = 0;
        QEventLoop loop;
        // The first write does not end the loop at once: it runs 300 ms longer, so that a second
        // write following closely is still counted and reported.
        const auto counted = QObject::connect(&store, &BookTreeStore::written, &loop, [&] {
            ++writes;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        QElapsedTimer clock;
        // The moves go one step down and one back by turns, 25 of each. Restarting the clock after
        // each one leaves it running from the last change.
        for (int i = 0; i < 50; ++i) {
            store.moveFolderBy(QStringLiteral("folder-1"), i % 2 ? -1 : 1);
            clock.start();
        }
        qint64 waited = 0;
        // Connected separately from the counter so that the time is taken at the moment of the
        // write and leaves out the 300 ms of listening after it.
        QObject::connect(&store, &BookTreeStore::written, &loop, [&] { waited = clock.nsecsElapsed(); });
        // If no write comes, the loop ends after five seconds with the count still 0, and the
        // check below reports it.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // Both connections refer to variables of this iteration, so they are cut before those go
        // out of scope and before the next burst connects again.
        QObject::disconnect(counted);
        QObject::disconnect(&store, &BookTreeStore::written, &loop, nullptr);
        if (writes != 1) state.SkipWithError("a burst gave other than one write");
        // Manual time is given in seconds, hence the division of nanoseconds by 1e9.
        state.SetIterationTime(double(waited) / 1e9);
    }
    bench::setTimeTarget(state, 650, "one write 600 ms after the last change");
}
// Three fixed iterations, because one spends nearly a second waiting and the library would
// otherwise choose the number itself.
BENCHMARK(BM_BurstOfFiftyToItsWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The clock starts before the process does, so the figure includes launching sqlite3, opening the
// file and printing the rows as well as the query.
void BM_CliCountQuery(benchmark::State& state) {
    const QString path = workspace()->sql().path();
    for (auto _ : state) {
        QProcess cli;
        QElapsedTimer clock;
        clock.start();
        cli.start(QStringLiteral("sqlite3"), {path, BtRevCounts::countSql()});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0) state.SkipWithError("sqlite3 failed");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CliCountQuery)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RawCountQuery(benchmark::State& state) {
    sqlite3* h = workspace()->sql().rawHandle();
    const QByteArray sql = BtRevCounts::countSql().toUtf8();
    // The statement is prepared anew in each iteration, so compiling the SQL counts as part of the
    // query. Both columns are fetched, the text as UTF-16, the form a QString holds, so rows are
    // not merely stepped over.
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += sqlite3_column_int64(st, 1) + sqlite3_column_bytes16(st, 0);
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawCountQuery)->Unit(benchmark::kMillisecond);

// Started on the UI thread, counted on a worker, back in the value.
void BM_RevCountRefresh(benchmark::State& state) {
    BtRevCounts& counts = btRevCounts();
    // Kept across runs of this function: the gate remembers the last refresh of the process.
    static qint64 now = 0;
    // The clock is replaced by a static variable, which needs no capture and stays valid after
    // this function returns.
    counts.setClockForTests([] { return now; });
    for (auto _ : state) {
        // Moving the clock on by the full gap lets the next refresh through the gate without
        // really waiting for it.
        now += BtRevCounts::kGapMs;
        QEventLoop loop;
        // Connected before the refresh is started, so its signal cannot be missed; the timer below
        // ends the wait after a minute if none comes.
        QObject::connect(&counts, &BtRevCounts::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        counts.ensure();
        // If the gate held the refresh back there would be no signal to wait for, and the loop
        // would sit out its whole minute.
        if (!counts.running()) {
            state.SkipWithError("the refresh did not start");
            break;
        }
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    // The expected count comes from plain SQL. For book-1 the suggestions are 1, 501, 1001 and so
    // on, 200 in all and every one marked; 67 of them have an index divisible by 3 and are
    // rejected, which leaves 133. The test for 0 keeps an empty table from agreeing with an empty
    // result.
    const qint64 want = workspace()->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE book_uid = 'book-1' "
                                                                   "AND status <> 'rejected' AND note LIKE '%⟦R⟧%'")).toLongLong();
    if (want == 0 || counts.of(QStringLiteral("book-1")) != want) state.SkipWithError("wrong count");
    bench::setTarget(state, "BM_CliCountQuery", 1.3, 0, "raw=BM_RawCountQuery");
}
BENCHMARK(BM_RevCountRefresh)->UseManualTime()->Unit(benchmark::kMillisecond);

// A phone-sized page, shown once and kept for the whole run. The children need a visible parent,
// or they would not be painted.
QWidget& host() {
    static QWidget* w = [] {
        auto* page = new QWidget;
        page->resize(390, 780);
        page->show();
        return page;
    }();
    return *w;
}

void BM_BareListViewOfTheSheetsTexts(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    QStringList texts;
    // The texts are collected before the loop, so the bare view is charged for showing them and
    // not for grouping the tree.
    for (const BtEntry& e : btGroupEntries(BookTreeStore::instance(), books(), QStringLiteral("Unsorted")))
        texts.append(e.book ? e.book->titleKo + QLatin1Char('\n') + e.book->titleEn : e.header);
    for (auto _ : state) {
        auto* view = new QListView(&host());
        // The model is the view's child, so deleting the view frees both.
        auto* model = new QStringListModel(texts, view);
        view->setModel(model);
        view->setGeometry(0, 100, 390, 660);
        view->show();
        QCoreApplication::processEvents();
        // repaint() paints at once, whereas update() would merely queue a paint event that could
        // fall outside the iteration.
        view->viewport()->repaint();
        delete view;
    }
    state.counters["entries"] = double(texts.size());
}
BENCHMARK(BM_BareListViewOfTheSheetsTexts)->Unit(benchmark::kMillisecond);

void BM_OpenSheet(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    int live = 0;
    for (auto _ : state) {
        auto* sheet = new BtPhoneBookSheet(books(), QStringLiteral("book-7"), 15, &host());
        // The same rectangle as the bare list view gets, so both have the same area to fill.
        sheet->setGeometry(0, 100, 390, 660);
        sheet->show();
        QCoreApplication::processEvents();
        sheet->list()->viewport()->repaint();
        live = sheet->list()->liveCellCount();
        delete sheet;
    }
    // The sheet is meant to build cells for the rows in view. None at all means nothing was shown;
    // 500 or more means the whole list was built.
    if (live <= 0 || live >= kBooks) state.SkipWithError("not only the entries in view built");
    state.counters["built"] = double(live);
    bench::setTarget(state, "BM_BareListViewOfTheSheetsTexts", 2);
}
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond);

QWidget& desk() {
    static QWidget* w = [] {
        auto* page = new QWidget;
        page->resize(1280, 800);
        page->show();
        return page;
    }();
    return *w;
}

// Two passes are needed: a plain sendPostedEvents leaves out deleteLater() requests made at this
// level, so DeferredDelete is asked for by type. Benchmarks call it off the clock so that one
// iteration's leftovers are not paid for by the next.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BtTitleOf titleOfBook() {
    return [](const SrBook& b) { return b.titleKo; };
}

// From the press to the popup's first frame painted.
void BM_PickerFirstFrame(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    // Folders left collapsed by another benchmark would hide their books and make the list shorter
    // than the one meant to be measured.
    BookTreeStore::instance().collapsed().clear();
    auto* button = new BookTreeButton(books(), titleOfBook(), books()[7], [](const QString&) {}, &desk());
    button->setGeometry(40, 10, 300, 30);
    button->show();
    int live = 0;
    for (auto _ : state) {
        // The task is held while the picker is open, as the opening coroutine is still waiting for
        // a choice; finishing the overlay below ends that wait.
        auto task = button->_open();
        // The picker is looked up by type under the desk. This finds the new one because settle()
        // has destroyed the previous iteration's by then.
        auto* picker = desk().findChild<BtPicker*>();
        ModalOverlay* overlay = ModalOverlay::of(picker);
        overlay->repaint();
        live = picker->list()->liveCellCount();
        state.PauseTiming();
        overlay->finish();
        settle();
        state.ResumeTiming();
    }
    // The button is a child of the long-lived desk and would stay there for later benchmarks if it
    // were not deleted here.
    delete button;
    settle();
    if (live <= 0 || live >= kBooks) state.SkipWithError("not only the rows in view built");
    state.counters["built"] = double(live);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PickerFirstFrame)->Unit(benchmark::kMillisecond);

// A chip chosen or left, and a folder collapsed or opened: the rebuild and the list painted.
void BM_PickerChipAndCollapse(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    BookTreeStore::instance().collapsed().clear();
    auto* picker = new BtPicker(books(), titleOfBook(), QStringLiteral("book-7"), &desk());
    picker->setGeometry(40, 40, 470, 700);
    picker->show();
    QCoreApplication::processEvents();
    bool on = false;
    // Argument 0 measures the chip and argument 1 the collapse; the registration below runs both.
    const bool chip = state.range(0) == 0;
    for (auto _ : state) {
        // Flipping the value makes each iteration a real change: the chip is chosen, then left,
        // and so on.
        on = !on;
        if (chip)
            picker->toggleValue(QStringLiteral("저자"), QStringLiteral("값 7"), on);
        else
            picker->tapRow(0);
        picker->list()->viewport()->repaint();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    delete picker;
    settle();
    state.SetLabel(chip ? "chip" : "collapse");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PickerChipAndCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opens the editor over the desk and lets pending events run, so that its first layout and paint
// are over before a caller starts timing. The overlay owns the editor, so callers end with
// ModalOverlay::of(editor)->finish() and settle() instead of deleting it.
BtEditor* openEditor() {
    auto task = showBookTreeEditor(&desk(), books(), titleOfBook());
    auto* editor = desk().findChild<BtEditor*>();
    QCoreApplication::processEvents();
    return editor;
}

// A book dropped on a folder: the store's change, the tree, toolbar and tag panel rebuilt, painted.
void BM_EditorDropAndRebuild(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    BtEditor* editor = openEditor();
    editor->selectBook(QStringLiteral("book-3"));
    int i = 0;
    for (auto _ : state) {
        const QList<BtTreeRow>& rows = editor->rows();
        // The step of 37 spreads the targets over the list: i = 2 looks at row 74. A row that is
        // no folder gives way to the first row. The target is copied because the drop rebuilds the
        // rows that the reference above points into.
        const BtTreeRow target = rows[(i * 37) % rows.size()].isFolder ? rows[(i * 37) % rows.size()] : rows[0];
        btDrop(BookTreeStore::instance(), _BtDrag{false, QStringLiteral("book-%1").arg(i % kBooks)}, target, books());
        editor->list()->viewport()->repaint();
        ++i;
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(editor->rows().size());
    ModalOverlay::of(editor)->finish();
    settle();
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_EditorDropAndRebuild)->Unit(benchmark::kMillisecond);

// Fifty drops in a row, then the wait for the store's one write.
void BM_BurstOfFiftyDropsToItsWrite(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    store._decode(treeText());
    BtEditor* editor = openEditor();
    int writes = 0;
    // The editor is the connection's context, so the counter is disconnected when the editor is
    // destroyed and does not outlive the variable it refers to.
    QObject::connect(&store, &BookTreeStore::written, editor, [&writes] { ++writes; });
    int round = 0;
    for (auto _ : state) {
        writes = 0;
        // Started before the first drop, unlike in BM_BurstOfFiftyToItsWrite, so the time holds
        // all fifty rebuilds and the wait after them.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 50; ++i) {
            // The rows are read afresh for each drop, since the one before rebuilt them. Round 1
            // starts at (50 + 0) % 40 = row 10, so the rounds do not repeat the same pairs of book
            // and target.
            const BtTreeRow target = editor->rows()[(round * 50 + i) % 40];
            btDrop(store, _BtDrag{false, QStringLiteral("book-%1").arg((round * 50 + i) % kBooks)}, target, books());
        }
        // The loop is connected after the drops: a write during them would still be counted, but
        // would not end this wait. The timer gives up after ten seconds.
        QEventLoop loop;
        QObject::connect(&store, &BookTreeStore::written, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ++round;
        // One write is the point of the test; a second would mean the store does not gather the
        // burst, and none that the wait ran out.
        if (writes != 1) state.SkipWithError("a burst wrote more or less than once");
    }
    state.counters["writes"] = double(writes);
    ModalOverlay::of(editor)->finish();
    settle();
    // The editor gone leaves the desk's repaint posted: painted here, it no longer lands in the
    // next event loop, the add-book read's, whose run then counted as one that paints.
    QCoreApplication::sendPostedEvents();
    state.SetLabel("fifty drops with their rebuilds, then the store's 600 ms wait; target: one write");
}
BENCHMARK(BM_BurstOfFiftyDropsToItsWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A book of 50 chapters with 40 paragraphs in each. Card 85 is in chapter c2 with number 6 (85 /
// 40 = 2, 85 % 40 + 1 = 6), while pos runs on through the whole book.
QList<SrCell> exportCards(int book) {
    QList<SrCell> out;
    for (int i = 0; i < 2000; ++i) {
        SrCell c;
        c.paraUid = QStringLiteral("p-%1-%2").arg(book).arg(i);
        c.bookUid = QStringLiteral("user-%1").arg(book);
        c.ch = QStringLiteral("c%1").arg(i / 40);
        c.pos = i;
        c.num = QString::number(i % 40 + 1);
        c.keywordsEn = {QStringLiteral("grace"), QStringLiteral("peace")};
        c.keywordsKo = {QStringLiteral("은혜"), QStringLiteral("평강")};
        c.meaningEn = QStringLiteral("A meaning of this paragraph that runs for a line or so of text.");
        c.meaningKo = QStringLiteral("이 문단의 뜻을 한두 줄로 적은 글입니다.");
        c.people = {SrPerson{"Paul", "바울", "apostle", "사도"}};
        c.themesEn = {QStringLiteral("faith")};
        c.terms = {SrTerm{"grace", "은혜", "gift", "선물"}};
        SrRef r;
        r.workEn = "Acts";
        r.ref = "9:1";
        r.kind = "see";
        c.crossrefs = {r};
        c.model = QStringLiteral("gpt-x");
        c.at = QStringLiteral("2026-01-01T10:00:00");
        out.append(c);
    }
    return out;
}

// Ten books of 2,000 cards, built once and read by both the floor and the export, so the two work
// on the same 20,000 cards.
const QList<QList<SrCell>>& exportBooks() {
    static const QList<QList<SrCell>> all = [] {
        QList<QList<SrCell>> out;
        for (int b = 0; b < 10; ++b) out.append(exportCards(b));
        return out;
    }();
    return all;
}

// The floor: the same objects built straight as ordered_json, dumped and written with QSaveFile.
void BM_BareDumpAndSaveOfTenBooks(benchmark::State& state) {
    QTemporaryDir dir;
    for (auto _ : state) {
        for (int b = 0; b < 10; ++b) {
            Json cells = Json::array();
            for (const SrCell& c : exportBooks()[b]) {
                // ordered_json keeps the keys in the order written. The constant lists are spelled
                // out instead of being read from the card, so a field changed in exportCards() has
                // to be changed here as well.
                cells.push_back(Json{{"para_uid", c.paraUid.toStdString()}, {"book_uid", c.bookUid.toStdString()}, {"ch", c.ch.toStdString()},
                                     {"pos", c.pos}, {"num", c.num.toStdString()},
                                     {"keywords_en", Json::array({"grace", "peace"})}, {"keywords_ko", Json::array({"은혜", "평강"})},
                                     {"meaning_en", c.meaningEn.toStdString()}, {"meaning_ko", c.meaningKo.toStdString()},
                                     {"people_json", Json::array({Json{{"en", "Paul"}, {"ko", "바울"}, {"role_en", "apostle"}, {"role_ko", "사도"}}})},
                                     {"themes_en", Json::array({"faith"})}, {"themes_ko", Json::array()},
                                     {"keywords_detail_json", Json::array({Json{{"en", "grace"}, {"ko", "은혜"}, {"note_en", "gift"}, {"note_ko", "선물"}}})},
                                     {"crossrefs_json", Json::array({Json{{"work_en", "Acts"}, {"work_ko", ""}, {"ref", "9:1"}, {"kind", "see"}, {"note_en", ""}, {"note_ko", ""}}})},
                                     {"events_json", Json::array()}, {"card_model", "gpt-x"}, {"card_at", "2026-01-01T10:00:00"}});
            }
            // The cells are moved in, as copying 2,000 objects would add work that a floor should
            // not contain.
            Json doc{{"format", "qrv_sr_user"}, {"version", 1}, {"book", Json{{"book_uid", "u"}}}, {"cells", std::move(cells)}};
            // The 1 asks for line breaks and one space of indent a level, which makes the text
            // longer than a compact dump.
            const std::string text = doc.dump(1);
            QSaveFile f(dir.filePath(QStringLiteral("floor_%1.json").arg(b)));
            f.open(QIODevice::WriteOnly);
            f.write(text.data(), qint64(text.size()));
            f.commit();
        }
    }
}
BENCHMARK(BM_BareDumpAndSaveOfTenBooks)->Unit(benchmark::kMillisecond);

// Ours from the loaded cards on: the documents built and written through the export's writer.
void BM_ExportTenBooks(benchmark::State& state) {
    QTemporaryDir dir;
    // The time goes into the file names and is taken once, before the loop, so the iterations
    // write the same ten names again.
    const QDateTime at = QDateTime::currentDateTime();
    for (auto _ : state) {
        QList<SrUserExportFile> files;
        for (int b = 0; b < 10; ++b) {
            SrBook book{QStringLiteral("user-%1").arg(b), QStringLiteral("U%1").arg(b), QStringLiteral("User %1").arg(b), {}, QStringLiteral("user")};
            files.append({srUserExportName(book, at), book.titleEn, srUserExportDoc(book, QStringLiteral("Be brief"), exportBooks()[b])});
        }
        // The documents are built inside the loop as well, since the floor also builds its own
        // before it dumps them.
        benchmark::DoNotOptimize(srUserExportWrite(dir.path(), files));
    }
    state.SetLabel("card loads (cells) not included");
    bench::setTarget(state, "BM_BareDumpAndSaveOfTenBooks", 2);
}
BENCHMARK(BM_ExportTenBooks)->Unit(benchmark::kMillisecond);

// The add-book dialog's opening read over 2,000 books and 600,000 paragraphs (one in seven blank),
// half the books with a sync uid; a workspace file of its own.
std::shared_ptr<AppDatabase>& library() {
    static std::shared_ptr<AppDatabase> db = [] {
        auto lib = AppDatabase::openForPath(QDir(test::TempHome::current()->path()).filePath(QStringLiteral("lib/db/tavir_scripture.sqlite")));
        KqzBridge::install(*lib);
        Database& sql = lib->sql();
        // Recursive queries generate the rows inside SQLite, which avoids binding 600,000
        // paragraphs one by one from C++.
        sql.transaction([&] {
            // Every third book has a blank Korean title, so the query also meets books with just
            // an English one.
            sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                    "INSERT INTO books (id, code, title_en, title_ko, order_index) "
                                    "SELECT i, 'b' || i, 'Book ' || i, CASE WHEN i % 3 = 0 THEN '' ELSE '책 ' || i END, 0 FROM n"));
            // Paragraph i goes to book 1 + i % 2000, which gives each book 300. Where i is
            // divisible by 7 the body is two spaces: not empty, but blank once trimmed.
            sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599999) "
                                    "INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                    "SELECT 1 + i % 2000, '1', CASE WHEN i % 7 = 0 THEN '  ' ELSE 'text ' || i END, '', i FROM n"));
            sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) SELECT 'book', CAST(id AS TEXT), 'uid-' || id "
                                    "FROM books WHERE id % 2 = 0"));
        });
        return lib;
    }();
    return db;
}

void BM_CliAddBookQuery(benchmark::State& state) {
    // The first use of library() builds the file, and doing it here keeps that outside the clock.
    const QString path = library()->sql().path();
    for (auto _ : state) {
        QProcess cli;
        QElapsedTimer clock;
        clock.start();
        cli.start(QStringLiteral("sqlite3"), {path, srLibBooksSql()});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0) state.SkipWithError("sqlite3 failed");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
// A read of a quarter of a second, measured once a repetition, was one moment of a shared machine:
// a neighbour's burst of writes pushing the file out of the page cache fell on the figure or on its
// floor alone. A second of reads a repetition averages such moments for each alike.
BENCHMARK(BM_CliAddBookQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RawAddBookQuery(benchmark::State& state) {
    sqlite3* h = library()->sql().rawHandle();
    const QByteArray sql = srLibBooksSql().toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr);
        // The sum takes in a number and a text from each row, so their values are really fetched
        // and the loop cannot be dropped as unused.
        qint64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 4) + sqlite3_column_bytes16(st, 3);
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawAddBookQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Started on the UI thread, read on a worker, back in the list.
void BM_AddBookOpeningQuery(benchmark::State& state) {
    // The read is given no database of its own to use, so the session is pointed at the library
    // file for the length of this benchmark.
    setSessionDatabase(library());
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // waitFor runs an event loop until the task is done, which lets the worker's result come
        // back to this thread. The clock therefore covers the way there and back.
        rows = QCoro::waitFor(srLibBooksOffThread()).size();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    // Put back before the check, so the later benchmarks get their workspace whether or not the
    // count was right.
    setSessionDatabase(workspace());
    if (rows != 2000) state.SkipWithError("wrong number of books");
    bench::setTarget(state, "BM_CliAddBookQuery", 1.3, 0, "raw=BM_RawAddBookQuery");
}
BENCHMARK(BM_AddBookOpeningQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 2,000 books in 300 folders (30 top folders of 9 each), as the add dialog's first list shows them.
std::shared_ptr<const SrLibList> addDialogList() {
    static const std::shared_ptr<const SrLibList> list = [] {
        QList<SrLibBook> books;
        for (int i = 0; i < 2000; ++i)
            books.append({i + 1, QStringLiteral("b%1").arg(i), QStringLiteral("Book %1").arg(i), QStringLiteral("책 %1").arg(i), 40 + i % 7,
                          QStringLiteral("uid-%1").arg(i)});
        // The maps are shared pointers because the tree's two lookup functions keep them; plain
        // locals would be gone when the list is used.
        auto kids = std::make_shared<QHash<QString, QList<LibraryNode>>>();
        auto links = std::make_shared<QHash<QString, QList<LibraryBookLink>>>();
        int folder = 0;
        for (int top = 0; top < 30; ++top) {
            // Ids run on through both levels: the first top folder is f0 with f1 to f9 below it,
            // the second is f10. After 30 rounds folder is 300, the divisor used for the links.
            const QString topId = QStringLiteral("f%1").arg(folder++);
            (*kids)[LibraryTreeRepository::rootId].append({topId, LibraryTreeRepository::rootId, QStringLiteral("폴더 %1").arg(top),
                                                           QStringLiteral("Folder %1").arg(top), 0xFF1E3A5F, top});
            for (int sub = 0; sub < 9; ++sub) {
                const QString subId = QStringLiteral("f%1").arg(folder++);
                (*kids)[topId].append({subId, topId, QStringLiteral("하위 %1").arg(sub), QStringLiteral("Sub %1").arg(sub), 0xFF1E3A5F, sub});
            }
        }
        for (int i = 0; i < 2000; ++i) {
            // Books go round all 300 folders, top and sub alike: index 305 lands in f5 as book id
            // 306. The first 200 folders get seven books and the rest six.
            const QString at = QStringLiteral("f%1").arg(i % folder);
            (*links)[at].append({QStringLiteral("l%1").arg(i), at, qint64(i + 1), std::nullopt, i});
        }
        // value() returns an empty list for an id it does not know, so a folder without children
        // needs no entry of its own.
        SrLibTree tree{[kids](const QString& id) { return kids->value(id); }, [links](const QString& id) { return links->value(id); }};
        return std::make_shared<const SrLibList>(std::move(books), std::move(tree), QSet<QString>{});
    }();
    return list;
}

// A search keystroke and a folder tap in the add dialog's list: the rebuild and the list painted.
void BM_AddDialogRebuild(benchmark::State& state) {
    auto* dialog = new SrAddBookList(addDialogList(), &desk());
    dialog->setGeometry(40, 40, 560, 700);
    dialog->show();
    QCoreApplication::processEvents();
    const bool search = state.range(0) == 0;
    int step = 0;
    // Typing is a gesture of twenty keystrokes; a folder tap is a wait of its own.
    bench::GestureFrames keystrokes(20);
    for (auto _ : state) {
        QElapsedTimer frame;
        frame.start();
        ++step;
        if (search) {
            // The text changes on every step; setting the same text again would not make the field
            // report a change, and nothing would be rebuilt.
            dialog->searchField()->setText(step % 2 ? QStringLiteral("book 1") : QStringLiteral("book 12"));
        } else {
            // The first folder row is searched for again each time because a tap changes the rows.
            // The list must show at least one folder for the index to be valid.
            const auto& rows = dialog->rows();
            int folderRow = 0;
            while (folderRow < rows.size() && !rows[folderRow].isFolder) ++folderRow;
            dialog->tapRow(folderRow);
        }
        // A folder tap queues the rebuild: the frame that shows the tap runs it first.
        QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
        dialog->list()->viewport()->repaint();
        // Converted to milliseconds. Taps are added too, but the gesture figures are reported for
        // the search alone.
        keystrokes.add(double(frame.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    delete dialog;
    settle();
    if (search) keystrokes.report(state);
    state.SetLabel(search ? "search keystroke" : "folder tap");
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_AddDialogRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A chapter ticked or cleared in the second dialog, over a book of 300 chapters.
void BM_AddDialogChapterToggle(benchmark::State& state) {
    QList<SrLibChapter> chapters;
    for (int i = 0; i < 300; ++i) chapters.append({QStringLiteral("ch_%1").arg(i), QStringLiteral("Chapter %1").arg(i), 30});
    auto* dialog = new SrAddBookOptions(addDialogList()->books().first(), chapters, SrAddEngine{}, nullptr, &desk());
    dialog->setGeometry(40, 40, 560, 700);
    dialog->show();
    QCoreApplication::processEvents();
    bool on = false;
    for (auto _ : state) {
        // Ticking and clearing by turns keeps each iteration a real change of the same chapter.
        on = !on;
        dialog->setChapter(QStringLiteral("ch_7"), on);
        // The whole dialog is painted here, not just a list, so anything else the tick changes in
        // it is included.
        dialog->repaint();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    delete dialog;
    settle();
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_AddDialogChapterToggle)->Unit(benchmark::kMillisecond);

} // namespace

// prepare is passed as the setup step; the benchmarks need the session database and the temporary
// home it works with.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
