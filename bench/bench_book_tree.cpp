// The research book tree with 500 books, 120 folders five deep, 2,000 tags and 300 titles: its
// load against the JSON reader's parse, a flush against the bare dump and writes, the rows of the
// phone selectors, the write after a burst of changes, the analysis count against the sqlite3
// tool, and the phone sheet against a bare list view of the same texts.
#include "bench_support.h"
#include "services/research/tree/book_tree_store.h"
#include "services/research/tree/bt_grouping.h"
#include "services/research/tree/bt_rev_counts.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/tree/bt_phone_book_sheet.h"
#include "ui/research/tree/bt_phone_dropdown.h"
#include "util/json_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QProcess>
#include <QSaveFile>
#include <QStringListModel>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {
using Json = nlohmann::ordered_json;

constexpr int kBooks = 500;
constexpr int kFolders = 120;
constexpr int kSuggestions = 100000;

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
        int made = 0, above = 0, aboveCount = 0;
        for (const int count : levels) {
            for (int i = 0; i < count; ++i) {
                const std::string parent = aboveCount ? "folder-" + std::to_string(above + i % aboveCount) : "";
                folders.push_back({{"id", "folder-" + std::to_string(made + i)}, {"name", "폴더 " + std::to_string(made + i)},
                                   {"parent", parent}, {"order", i}});
            }
            above = made;
            aboveCount = count;
            made += count;
        }
        const char* types[] = {"저자", "시대", "주제", "종류", "언어", "장소", "필사본", "전통"};
        Json placement = Json::object(), tags = Json::object(), titles = Json::object();
        for (int b = 0; b < kBooks; ++b) {
            const std::string uid = "book-" + std::to_string(b);
            placement[uid] = {{"folder", "folder-" + std::to_string(b % kFolders)}, {"order", b / kFolders}};
            Json list = Json::array();
            for (int t = 0; t < 4; ++t)
                list.push_back({{"type", types[(b + t) % 8]}, {"value", "값 " + std::to_string((b * 7 + t) % 60)}});
            tags[uid] = list;
            if (b < 300) titles[uid] = {{"ko", "제목 " + std::to_string(b)}, {"en", "Title " + std::to_string(b)}};
        }
        Json doc = Json::object();
        doc["folders"] = folders;
        doc["placement"] = placement;
        doc["tags"] = tags;
        doc["tagTypes"] = Json::array({"저자", "시대", "주제", "종류", "언어"});
        doc["titles"] = titles;
        return JsonText::dump(doc);
    }();
    return text;
}

std::shared_ptr<AppDatabase>& workspace() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

void prepare() {
    const QString home = test::TempHome::current()->path();
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(QDir(home).filePath(QStringLiteral("prefs/shared_preferences.json"))));
    L10nService::instance().ensureLoaded();
    workspace() = AppDatabase::openForPath(QDir(home).filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")));
    setSessionDatabase(workspace());
    ListDbSyncService::instance().ensureTableAndReload(*workspace());
    KqzBridge::install(*workspace());
    Database& sql = workspace()->sql();
    sql.transaction([&] {
        for (int i = 0; i < kSuggestions; ++i)
            sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, status, note) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("s%1").arg(i), QStringLiteral("p%1").arg(i), QStringLiteral("book-%1").arg(i % kBooks),
                      i % 3 == 0 ? QStringLiteral("rejected") : QStringLiteral("open"),
                      i % 2 ? QStringLiteral("분석 ⟦R⟧ 항목 %1").arg(i) : QStringLiteral("plain note %1").arg(i)});
    });
    BookTreeStore::instance()._decode(treeText());
}

void BM_ParseTreeText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonText::parse(treeText()));
    state.counters["bytes"] = double(treeText().toUtf8().size());
}
BENCHMARK(BM_ParseTreeText)->Unit(benchmark::kMillisecond);

void BM_LoadTree(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    for (auto _ : state) {
        store._decode(treeText());
        benchmark::DoNotOptimize(store.folders().size());
    }
    if (store.folders().size() != kFolders || store.tags().size() != std::size_t(kBooks)) state.SkipWithError("tree not read whole");
    bench::setTarget(state, "BM_ParseTreeText", 2);
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

void BM_SheetRows(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<BtEntry> entries = btGroupEntries(BookTreeStore::instance(), books(), QStringLiteral("Unsorted"));
        rows = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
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
        BtPhoneDropdown dropdown(books(), {}, QStringLiteral("book-7"), titleOf);
        rows = dropdown.count();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != kBooks + kFolders) state.SkipWithError("not every folder and book listed");
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_DropdownRows)->Unit(benchmark::kMillisecond);

// The bare form of a flush: the same text dumped, the synced row updated through the C API and
// the preferences' file written whole with QSaveFile.
void BM_RawFlushFloor(benchmark::State& state) {
    BookTreeStore::instance()._decode(treeText());
    const Json doc = JsonText::parse(treeText());
    sqlite3* h = workspace()->sql().rawHandle();
    const QString file = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("floor.json"));
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO app_lists (k, v, d) VALUES ('bench_floor', ?, '') ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1,
                       &update, nullptr);
    for (auto _ : state) {
        const QByteArray text = JsonText::dump(doc).toUtf8();
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
        sqlite3_reset(update);
        QSaveFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.commit();
    }
    sqlite3_finalize(update);
}
BENCHMARK(BM_RawFlushFloor)->Unit(benchmark::kMillisecond);

void BM_FlushTree(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    store._decode(treeText());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.renameFolder(QStringLiteral("folder-3"), QStringLiteral("폴더 %1").arg(++n));
        state.ResumeTiming();
        (void)store.flush();
    }
    if (store.dirty() || ListDbSyncService::instance().get(BookTreeStore::storeKey) != store._encode())
        state.SkipWithError("not written");
    bench::setTarget(state, "BM_RawFlushFloor", 2);
}
BENCHMARK(BM_FlushTree)->Unit(benchmark::kMillisecond);

// From the last of 50 changes to the one write they give.
void BM_BurstOfFiftyToItsWrite(benchmark::State& state) {
    BookTreeStore& store = BookTreeStore::instance();
    store._decode(treeText());
    for (auto _ : state) {
        int writes = 0;
        QEventLoop loop;
        const auto counted = QObject::connect(&store, &BookTreeStore::written, &loop, [&] {
            ++writes;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        QElapsedTimer clock;
        for (int i = 0; i < 50; ++i) {
            store.moveFolderBy(QStringLiteral("folder-1"), i % 2 ? -1 : 1);
            clock.start();
        }
        qint64 waited = 0;
        QObject::connect(&store, &BookTreeStore::written, &loop, [&] { waited = clock.nsecsElapsed(); });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(counted);
        QObject::disconnect(&store, &BookTreeStore::written, &loop, nullptr);
        if (writes != 1) state.SkipWithError("a burst gave other than one write");
        state.SetIterationTime(double(waited) / 1e9);
    }
    bench::setTimeTarget(state, 650, "one write 600 ms after the last change");
}
BENCHMARK(BM_BurstOfFiftyToItsWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
    counts.setClockForTests([] { return now; });
    for (auto _ : state) {
        now += BtRevCounts::kGapMs;
        QEventLoop loop;
        QObject::connect(&counts, &BtRevCounts::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        counts.ensure();
        if (!counts.running()) {
            state.SkipWithError("the refresh did not start");
            break;
        }
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    const qint64 want = workspace()->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE book_uid = 'book-1' "
                                                                   "AND status <> 'rejected' AND note LIKE '%⟦R⟧%'")).toLongLong();
    if (want == 0 || counts.of(QStringLiteral("book-1")) != want) state.SkipWithError("wrong count");
    bench::setTarget(state, "BM_CliCountQuery", 1.3, 0, "raw=BM_RawCountQuery");
}
BENCHMARK(BM_RevCountRefresh)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    for (const BtEntry& e : btGroupEntries(BookTreeStore::instance(), books(), QStringLiteral("Unsorted")))
        texts.append(e.book ? e.book->titleKo + QLatin1Char('\n') + e.book->titleEn : e.header);
    for (auto _ : state) {
        auto* view = new QListView(&host());
        auto* model = new QStringListModel(texts, view);
        view->setModel(model);
        view->setGeometry(0, 100, 390, 660);
        view->show();
        QCoreApplication::processEvents();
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
        sheet->setGeometry(0, 100, 390, 660);
        sheet->show();
        QCoreApplication::processEvents();
        sheet->list()->viewport()->repaint();
        live = sheet->list()->liveCellCount();
        delete sheet;
    }
    if (live <= 0 || live >= kBooks) state.SkipWithError("not only the entries in view built");
    state.counters["built"] = double(live);
    bench::setTarget(state, "BM_BareListViewOfTheSheetsTexts", 2);
}
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
