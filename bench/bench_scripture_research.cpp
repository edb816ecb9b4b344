// Scripture Research's data: a book's cards with the overlay and the library join, taking a
// library book in as a user research book, and the send box's load and add, each beside the same
// work done with the SQLite C API and nlohmann alone.
#include "bench_sr_screen.h"
#include "bench_support.h"

#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_overlay.h"
#include "services/research/grid/sr_send_box.h"
#include "services/research/grid/sr_user_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_text.h"
#include "util/json_text.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextLayout>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kCards = 5000;
constexpr int kOverlays = 2000;
constexpr int kSent = 2000;

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString researchPath() { return dir().filePath(QStringLiteral("docs/scripture.qrvr")); }
QString workspacePath() { return bench::workspaceDatabasePath(dir()); }
qint64 s_book = 0;
qint64 s_userBook = 0;

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void makeResearchFile() {
    QDir().mkpath(QFileInfo(researchPath()).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(researchPath()).constData(), &db);
    exec(db, "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
             "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-sr'),('version','4');"
             "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
             "INSERT INTO sr_book VALUES ('bkBench','bench','Bench Book','벤치');"
             "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
             " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
             " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);"
             "CREATE INDEX sr_cell_book ON sr_cell(book_uid, ch, pos);"
             "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sr_cell VALUES (?, 'bkBench', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kCards; ++i) {
        const QByteArray values[] = {
            "pb" + QByteArray::number(i),
            QByteArray::number(i / 100 + 1).rightJustified(3, '0'),
            QByteArray::number(i),
            QByteArray::number(i % 100),
            R"(["light","day","word","hill"])",
            R"(["빛","낮","말씀","언덕"])",
            "And the word went out over the hills " + QByteArray::number(i),
            "그 말씀이 언덕 너머로 퍼져 나갔다",
            R"([{"en":"God","ko":"하나님","role_en":"maker","role_ko":"창조주"},{"en":"Adam","ko":"아담"}])",
            R"([{"id":"e1","titleEn":"Creation","titleKo":"창조","year":"1"}])",
            R"([{"en":"light","ko":"빛","note_en":"the first","note_ko":"처음"},{"en":"day","ko":"낮"}])",
            R"(["origin","light"])",
            R"(["기원","빛"])",
            R"([{"work_en":"Psalms","ref":"104:2","kind":"allusion","target":{"book":"ps"},"auto":true}])",
        };
        for (int c = 0; c < 14; ++c) {
            if (c == 3)
                sqlite3_bind_int(st, c + 1, i % 100);
            else
                sqlite3_bind_text(st, c + 1, values[c].constData(), int(values[c].size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

qint64 makeLibraryBook(AppDatabase& db, const QString& code) {
    return bench::makeResearchLibraryBook(db, code, code, kCards);
}

void prepare() {
    bench::openEmptyWorkspace(dir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    listDbSyncService().ensureTableAndReload(db);
    makeResearchFile();
    // Each book, its bridge ids and the overlays in one commit apiece: row by row, every commit
    // waits for the disk, and the rows are the same.
    db.sql().transaction([&] { s_book = makeLibraryBook(db, QStringLiteral("bench")); });
    // The research cards' para uids are the library paragraphs' sync uids.
    db.sql().transaction([&] {
        const QList<QVariantMap> rows = db.sql().query(
            QStringLiteral("SELECT p.id, p.number FROM paragraphs p WHERE p.book_id = ?"), {s_book});
        for (const QVariantMap& r : rows)
            db.sql().exec(QStringLiteral("UPDATE kqz_ids SET uid = ? WHERE kind = 'para' AND local = ?"),
                          {QStringLiteral("pb") + r.value("number").toString(), r.value("id").toString()});
    });
    db.sql().transaction([&] {
        for (int i = 0; i < kOverlays; ++i)
            SrOverlay::put(db, QStringLiteral("pb%1").arg(i * 2), QStringLiteral("4"),
                           Json::parse(R"({"keywords_ko":["새 빛"],"meaning_ko":"새 뜻","keywords_detail":[{"ko":"광명"}]})"),
                           QStringLiteral("h"), QStringLiteral("bench/model"), QStringLiteral("run"), std::nullopt);
    });
    db.sql().transaction([&] { s_userBook = makeLibraryBook(db, QStringLiteral("userbench")); });
    const QString docs = dir().filePath(QStringLiteral("hubdocs"));
    QDir().mkpath(docs);
    researchDbHub().init(docs);
    test::awaitTask(researchDbHub().importFile(researchPath()), 120000);
}

SrBook benchBook() { return {QStringLiteral("bkBench"), QStringLiteral("bench"), {}, {}, QStringLiteral("bench-sr")}; }

void BM_Cells(benchmark::State& state) {
    qsizetype joined = 0;
    for (auto _ : state) {
        const auto [cells, local] = scriptureResearch().cells(benchBook());
        joined = std::count_if(cells.cbegin(), cells.cend(), [](const SrCell& c) { return c.pid != 0; });
        benchmark::DoNotOptimize(local);
    }
    if (joined != kCards) state.SkipWithError("cards not joined");
    bench::setTarget(state, "BM_RawCells", 2.0);
}

// The same statements through the C API, the JSON columns and overlay fields decoded by nlohmann.
void BM_RawCells(benchmark::State& state) {
    sqlite3* rdb = nullptr;
    sqlite3* wdb = nullptr;
    sqlite3_open_v2(QFile::encodeName(researchDbHub().onFiles().value(0).path).constData(), &rdb, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(workspacePath()).constData(), &wdb, SQLITE_OPEN_READONLY, nullptr);
    const auto chunked = [&](const char* head, const std::vector<std::string>& uids, const std::function<void(sqlite3_stmt*)>& row) {
        for (size_t at = 0; at < uids.size(); at += 500) {
            const size_t n = std::min<size_t>(500, uids.size() - at);
            std::string sql = head;
            for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
            sql += ")";
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(wdb, sql.c_str(), -1, &st, nullptr);
            for (size_t i = 0; i < n; ++i) sqlite3_bind_text(st, int(i + 1), uids[at + i].c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) row(st);
            sqlite3_finalize(st);
        }
    };
    const auto text = [](sqlite3_stmt* st, int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    for (auto _ : state) {
        std::vector<std::string> uids;
        std::vector<Json> decoded;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(rdb, "SELECT * FROM sr_cell WHERE book_uid = ? ORDER BY ch, pos", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "bkBench", -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
            uids.push_back(text(st, 0));
            for (int c : {5, 6, 9, 10, 11, 12, 13, 14}) decoded.push_back(Json::parse(text(st, c), nullptr, false));
            benchmark::DoNotOptimize(text(st, 7));
            benchmark::DoNotOptimize(text(st, 8));
        }
        sqlite3_finalize(st);
        chunked("SELECT * FROM sr_overlay WHERE para_uid IN (", uids,
                [&](sqlite3_stmt* r) { decoded.push_back(Json::parse(text(r, 2), nullptr, false)); });
        sqlite3_prepare_v2(wdb, "SELECT id, number, body_en, body_ko FROM paragraphs WHERE book_id = ?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, s_book);
        std::vector<std::string> bodies;
        while (sqlite3_step(st) == SQLITE_ROW) bodies.push_back(text(st, 2) + text(st, 3) + text(st, 1));
        sqlite3_finalize(st);
        std::vector<std::string> locals;
        chunked("SELECT uid, local FROM kqz_ids WHERE kind = 'para' AND uid IN (", uids,
                [&](sqlite3_stmt* r) { locals.push_back(text(r, 1)); });
        benchmark::DoNotOptimize(decoded.data());
        benchmark::DoNotOptimize(bodies.data());
        benchmark::DoNotOptimize(locals.data());
    }
    sqlite3_close(rdb);
    sqlite3_close(wdb);
    bench::setFloor(state, "BM_RawCells");
}

void clearUserBook() {
    database().sql().exec(QStringLiteral("DELETE FROM sr_user_cell"));
    database().sql().exec(QStringLiteral("DELETE FROM sr_user_book"));
}

void BM_AddBook(benchmark::State& state) {
    SrUserStore::ensure(database());
    for (auto _ : state) {
        state.PauseTiming();
        clearUserBook();
        state.ResumeTiming();
        benchmark::DoNotOptimize(SrUserStore::addBook(database(), s_userBook));
    }
    if (database().sql().scalar(QStringLiteral("SELECT count(*) FROM sr_user_cell")).toInt() != kCards)
        state.SkipWithError("cells not added");
    bench::setTarget(state, "BM_RawUserCellInserts", 1.5);
}

// The same rows with one prepared INSERT in one transaction, their values already at hand.
void BM_RawUserCellInserts(benchmark::State& state) {
    SrUserStore::ensure(database());
    struct Row {
        QByteArray uid, ch, num;
        int pos;
    };
    std::vector<Row> rows;
    for (const QVariantMap& r : database().sql().query(
             QStringLiteral("SELECT i.uid, c.code AS ch, p.number, p.order_index FROM paragraphs p JOIN chapters c ON "
                            "c.id = p.chapter_id JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) "
                            "WHERE p.book_id = ? ORDER BY p.order_index"),
             {s_userBook}))
        rows.push_back({r.value("uid").toString().toUtf8(), r.value("ch").toString().toUtf8(),
                        r.value("number").toString().toUtf8(), r.value("order_index").toInt()});
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(workspacePath()).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    for (auto _ : state) {
        state.PauseTiming();
        clearUserBook();
        state.ResumeTiming();
        exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO sr_user_cell (para_uid, book_uid, ch, pos, num) VALUES (?,?,?,?,?)", -1,
                           &st, nullptr);
        for (const Row& r : rows) {
            sqlite3_bind_text(st, 1, r.uid.constData(), int(r.uid.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, "bk", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, r.ch.constData(), int(r.ch.size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 4, r.pos);
            sqlite3_bind_text(st, 5, r.num.constData(), int(r.num.size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
    }
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawUserCellInserts");
}

QString sentText() {
    static const QString text = [] {
        Json a = Json::array();
        for (int i = 0; i < kSent; ++i)
            a.push_back(SrSentItem::make(QStringLiteral("s%1").arg(i), QStringLiteral("Bench Book"), QStringLiteral("1"),
                                         QString::number(i), bench::sampleEnglishParagraph().arg(i),
                                         bench::sampleKoreanParagraph().arg(i), QStringLiteral("meaning"),
                                         QStringLiteral("뜻"), {QStringLiteral("God (maker)")},
                                         QDateTime::fromMSecsSinceEpoch(1700000000000LL - i * 1000LL))
                            .toJson());
        return JsonText::dump(a);
    }();
    return text;
}

void BM_SendBoxLoadAdd(benchmark::State& state) {
    const SrSentItem fresh = SrSentItem::make(QStringLiteral("new"), QStringLiteral("B"), QStringLiteral("1"),
                                              QStringLiteral("1"), QStringLiteral("e"), QStringLiteral("k"), {}, {}, {});
    for (auto _ : state) {
        state.PauseTiming();
        Preferences::instance().setString(SrSendBox::key, sentText());
        listDbSyncService().put(SrSendBox::key, sentText());
        srSendBox().resetForTests();
        state.ResumeTiming();
        srSendBox().load();
        srSendBox().add(fresh);
    }
    if (srSendBox().items().size() != kSent + 1) state.SkipWithError("box not loaded");
    bench::setTarget(state, "BM_RawSendBoxParseDumpWrite", 2.0);
}

// nlohmann's parse and dump of the same text and one prepared write of it.
void BM_RawSendBoxParseDumpWrite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(workspacePath()).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    const std::string text = sentText().toStdString();
    for (auto _ : state) {
        Json a = Json::parse(text);
        a.insert(a.begin(), Json::object({{"id", "new"}}));
        const std::string out = a.dump();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO app_lists (k, v, d) VALUES ('bench_box', ?, '') "
                               "ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, out.c_str(), int(out.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawSendBoxParseDumpWrite");
}

// ---- The screen ----------------------------------------------------------------------------------

struct Screen {
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    QList<SrCell> cells;
};

// The screen open on the 5,000-card book in the Korean UI with flip cards and ruby on.
Screen& screen() {
    static Screen s = [] {
        Screen out;
        database().sql().exec(QStringLiteral("UPDATE kqz_ids SET uid = 'bkBench' WHERE kind = 'book' AND local = ?"),
                              {QString::number(s_book)});
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        bench::installKoreanDictionary(QStringLiteral("geurigo=그리고\nneomeoro=너머로\nganjik=간직하였다"));
        Preferences::instance().setBool(QStringLiteral("sr_translit_v1"), true);
        Preferences::instance().setBool(QStringLiteral("sr_flip_on"), true);
        srRememberedPlace().bookUid = QStringLiteral("bkBench");
        out.page = bench::openResearchScreen(out.window, {1600, 1000});
        out.cells = out.page->_cells;
        return out;
    }();
    [[maybe_unused]] static const bool closing = (bench::atFinish([] { s.window.reset(); }), true);
    return s;
}


// The floor of the grid's frames: a bare QTableView in a window of the same size, over the same
// cards, its columns the grid's shown columns at their fitted widths and in their order, each cell
// the texts the grid's cell shows at the font of its text, wrapped, and every row as tall as the
// grid's rows in view, so that as many rows are in view.
struct BareTable {
    std::unique_ptr<QWidget> window;
    QTableView* view = nullptr;
    std::unique_ptr<QStandardItemModel> model;
};

// A cell's texts as the grid shows them in the Korean UI, and the font of its text. The grid's
// own chrome (chips, tool buttons, the card bar, readings above the words) is left out: a bare
// table has none.
std::pair<QString, std::optional<QFont>> bareCell(const ScriptureResearchPage& page, const SrCell& c, int col) {
    const auto lines = [](const QStringList& parts) { return parts.join(QLatin1Char('\n')); };
    switch (col) {
    case 0: return {c.num, std::nullopt};
    case 1:
        // With flipping on, one face shows at a time: the Korean one unless the card was turned.
        if (page._flipOn && !c.paraUid.isEmpty()) {
            if (page._flipped.contains(c.paraUid)) return {c.en, srEnFont(14)};
            return {c.ko, srKoFont(14)};
        }
        return {lines({c.en, c.ko}), srKoFont(14)};
    case 2: {
        QStringList out;
        for (const SrTerm& t : c.terms) {
            out << t.en + QLatin1Char(' ') + t.ko;
            if (!t.noteEn.isEmpty()) out << t.noteEn;
            if (!t.noteKo.isEmpty()) out << t.noteKo;
        }
        if (out.isEmpty()) return {QStringLiteral("—"), srEnFont(12)};
        return {lines(out), srEnFont(12.5)};
    }
    case 4: return {lines({c.themesEn.join(QStringLiteral(" · ")), c.themesKo.join(QStringLiteral(" · "))}), srEnFont(11.5)};
    case 5: return {lines({c.meaningEn, c.meaningKo}), srEnFont(12.5)};
    case 6: {
        QStringList out;
        for (const SrPerson& p : c.people) out << p.en << p.ko << p.roleEn << p.roleKo;
        out.removeAll(QString());
        return {lines(out), std::nullopt};
    }
    case 7: {
        QStringList out;
        for (const SrRef& r : c.crossrefs) out << r.workEn + QLatin1Char(' ') + r.ref << r.kind;
        return {lines(out), std::nullopt};
    }
    case 8: {
        QStringList out;
        for (const SrEvent& e : c.events) out << e.year + QStringLiteral(" · ") + e.titleEn << e.titleKo;
        return {lines(out), std::nullopt};
    }
    default: return {QStringLiteral("—"), srEnFont(12)};
    }
}

BareTable& bareTable() {
    static BareTable t = [] {
        BareTable out;
        ScriptureResearchPage* page = screen().page;
        QList<int> shown;
        for (int col : page->_cols.order)
            if (page->_cols.vis[col]) shown << col;
        const QList<SrCell>& cells = screen().cells;
        out.model = std::make_unique<QStandardItemModel>(int(cells.size()), int(shown.size()));
        for (int r = 0; r < cells.size(); ++r)
            for (int i = 0; i < shown.size(); ++i) {
                const auto [text, font] = bareCell(*page, cells[r], shown[i]);
                auto* item = new QStandardItem(text);
                if (font) item->setFont(*font);
                out.model->setItem(r, i, item);
            }
        ParagraphListView* list = page->list();
        QList<int> heights;
        for (int row = list->firstVisibleRow(); row >= 0 && row <= list->lastVisibleRow(); ++row)
            if (QWidget* w = list->cellWidget(row); w && w->height() > 60) heights << w->height();
        std::sort(heights.begin(), heights.end());
        const int rowHeight = heights.isEmpty() ? 300 : heights[heights.size() / 2];
        out.window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(out.window.get());
        col->setContentsMargins(0, 0, 0, 0);
        out.view = new QTableView;
        col->addWidget(out.view);
        out.view->setModel(out.model.get());
        out.view->setWordWrap(true);
        out.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        out.view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        out.view->verticalHeader()->hide();
        out.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        out.view->verticalHeader()->setDefaultSectionSize(rowHeight);
        for (int i = 0; i < shown.size(); ++i) out.view->setColumnWidth(i, int(page->_cols.wFit[shown[i]]));
        out.window->resize(screen().window->size());
        out.window->show();
        QCoreApplication::processEvents();
        return out;
    }();
    [[maybe_unused]] static const bool closing = (bench::atFinish([] {
        t.window.reset();
        t.model.reset();
    }), true);
    return t;
}

// A scroll gesture: a second of it at the display's rate. A sweep down the 5,000 cards is longer
// than any hand's scroll.
constexpr int kScrollGesture = 60;

void BM_BareTableScrollFrame(benchmark::State& state) {
    BareTable& t = bareTable();
    const bench::WindowPaints paints(t.window.get());
    QScrollBar* bar = t.view->verticalScrollBar();
    int offset = 0;
    bench::PacedFrames paced(state, kScrollGesture);
    for (auto _ : state) {
        paced.begin();
        offset += t.view->viewport()->height() / 3;
        if (offset > bar->maximum()) offset = 0;
        bar->setValue(offset);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    state.counters["row_height"] = t.view->verticalHeader()->defaultSectionSize();
    bench::setFloor(state, "BM_BareTableScrollFrame");
}

// Counts the paints one widget gets.
class WidgetPaints : public QObject {
  public:
    explicit WidgetPaints(QWidget* widget) : _widget(widget) { widget->installEventFilter(this); }
    ~WidgetPaints() override { _widget->removeEventFilter(this); }
    int count() const { return _count; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++_count;
        return false;
    }

  private:
    QWidget* _widget;
    int _count = 0;
};

// Runs the zero-time timers `object` has started, as the event loop does in the turn that
// follows the events which started them.
void runDueTimers(QObject* object) {
    for (const QAbstractEventDispatcher::TimerInfo& timer : QAbstractEventDispatcher::instance()->registeredTimers(object))
        if (timer.interval == 0) {
            QTimerEvent event(timer.timerId);
            QCoreApplication::sendEvent(object, &event);
        }
}

// The edge drag's steps: out 150 px in steps of 3, then back, as a hand drags; a run's 100 frames
// end where they began. A step back and forth would meet each width again at once, which a cache
// keyed on the width would always hold.
int dragStep(int step) { return (step / 50) % 2 ? -3 : 3; }
// A gesture: the drag out and back.
constexpr int kDragGesture = 100;
// A header dropped and dropped back: each drop is a gesture of its own hand, the pair one pass.
constexpr int kMoveGesture = 2;

void BM_BareTableColumnDragFrame(benchmark::State& state) {
    BareTable& t = bareTable();
    const bench::WindowPaints paints(t.window.get());
    const WidgetPaints body(t.view->viewport());
    QHeaderView* head = t.view->horizontalHeader();
    int step = 0;
    bench::PacedFrames paced(state, kDragGesture);
    for (auto _ : state) {
        paced.begin();
        const int before = body.count();
        head->resizeSection(1, head->sectionSize(1) + dragStep(step++));
        // A table lays out and repaints its cells for a new column width from a zero-time timer,
        // in the event loop's next turn, at once: without it the frame timed the header alone
        // and the cells were painted while the benchmark waited for the next frame.
        runDueTimers(t.view);
        if (!bench::postedFrame(state, paints)) break;
        if (body.count() == before) {
            state.SkipWithError("the table's cells were not painted");
            break;
        }
        paced.end();
    }
    bench::setFloor(state, "BM_BareTableColumnDragFrame");
}

void BM_BareTableHeaderMoveFrame(benchmark::State& state) {
    BareTable& t = bareTable();
    const bench::WindowPaints paints(t.window.get());
    QHeaderView* head = t.view->horizontalHeader();
    int step = 0;
    bench::PacedFrames paced(state, kMoveGesture);
    for (auto _ : state) {
        paced.begin();
        if (step++ % 2) head->moveSection(head->visualIndex(3), 6);
        else head->moveSection(head->visualIndex(3), 2);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    bench::setFloor(state, "BM_BareTableHeaderMoveFrame");
}

void BM_ScreenFirstFrame(benchmark::State& state) {
    Screen& s = screen();
    const bench::WindowPaints paints(s.window.get());
    for (auto _ : state) {
        s.page->_cells = s.cells;
        s.page->rebuild();
        if (!bench::postedFrame(state, paints)) break;
    }
    state.counters["rows_built"] = s.page->list()->liveCellCount();
    bench::setTimeTarget(state, 150, "from the end of cells to the first painted frame, 5,000 cards");
}

void BM_ScreenScrollFrame(benchmark::State& state) {
    Screen& s = screen();
    const bench::WindowPaints paints(s.window.get());
    ParagraphListView* list = s.page->list();
    int offset = 0;
    bench::PacedFrames paced(state, kScrollGesture);
    for (auto _ : state) {
        paced.begin();
        offset += list->viewport()->height() / 3;
        if (offset > list->maxScrollOffset()) offset = 0;
        list->setScrollOffset(offset);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    bench::setTarget(state, "BM_BareTableScrollFrame", 2.0, 16, "one frame scrolling the grid, ruby and flip on");
}

void BM_ScreenColumnDragFrame(benchmark::State& state) {
    Screen& s = screen();
    const bench::WindowPaints paints(s.window.get());
    int step = 0;
    bench::PacedFrames paced(state, kDragGesture);
    for (auto _ : state) {
        paced.begin();
        s.page->_resizeCol(1, dragStep(step++), false);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    bench::setTarget(state, "BM_BareTableColumnDragFrame", 2.0, 16, "one frame of a column edge drag, ruby and flip on");
}

void BM_ScreenHeaderMoveFrame(benchmark::State& state) {
    Screen& s = screen();
    const bench::WindowPaints paints(s.window.get());
    int step = 0;
    bench::PacedFrames paced(state, kMoveGesture);
    for (auto _ : state) {
        paced.begin();
        if (step++ % 2) s.page->_moveCol(3, 7);
        else s.page->_moveCol(7, 3);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    bench::setTarget(state, "BM_BareTableHeaderMoveFrame", 2.0, 16, "one frame of a header drop, ruby and flip on");
}

// The Korean texts of the rows a window shows.
QStringList visibleTexts() {
    QStringList out;
    for (int i = 0; i < 30; ++i) out << screen().cells.at(i).ko;
    return out;
}

void layoutText(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(480);
    }
    layout.endLayout();
}

void BM_RubyVisibleRows(benchmark::State& state) {
    const QStringList texts = visibleTexts();
    const QFont font = srKoFont(14);
    SrRubyCache cache;
    qsizetype found = 0;
    for (const QString& t : texts) cache.matches(t, font, Qt::black);
    for (auto _ : bench::frames(state)) {
        for (const QString& t : texts) {
            found += cache.matches(t, font, Qt::black).size();
            layoutText(t, font);
        }
    }
    benchmark::DoNotOptimize(found);
    bench::setTarget(state, "BM_RawRubyMatchAt", 1.5, 0, "cache warm after the first frame");
}

void BM_RawRubyMatchAt(benchmark::State& state) {
    const QStringList texts = visibleTexts();
    const QFont font = srKoFont(14);
    qsizetype found = 0;
    for (auto _ : bench::frames(state)) {
        for (const QString& t : texts) {
            for (qsizetype pos = 0; pos < t.size();) {
                const auto m = TranslitRubyDict::matchAt(t, pos);
                if (m && m->first > pos) {
                    ++found;
                    pos = m->first;
                } else {
                    ++pos;
                }
            }
            layoutText(t, font);
        }
    }
    benchmark::DoNotOptimize(found);
}

} // namespace

BENCHMARK(BM_RawCells)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cells)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUserCellInserts)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddBook)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSendBoxParseDumpWrite)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendBoxLoadAdd)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScreenFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableScrollFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableColumnDragFrame)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableHeaderMoveFrame)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenScrollFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenColumnDragFrame)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenHeaderMoveFrame)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRubyMatchAt)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubyVisibleRows)->Iterations(240)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
