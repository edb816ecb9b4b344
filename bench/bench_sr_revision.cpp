// Scrolling the Scripture Research grid whose rows show the four revision columns (record,
// translator notes, proposal box, history with the edit log): every card has an open proposal with
// deviating items, a rejected one and an edited version. Beside it, the same grid scrolled with the
// revision columns hidden, and a bare QTableView holding the same cells as plain text, in the same
// run.
#include "bench_sr_screen.h"
#include "bench_support.h"

#include "services/analysis/revision_overlay.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/suggestions/suggestion_history_list.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_judge_items.h"
#include "ui/research/sr_rev_box.h"
#include "util/json_text.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace zelvora;

namespace {

// Builds a book of 400 cards in the library and in a research file, gives each paragraph three
// suggestions, and has the overlays and the hub load the result. The grid benchmarks all run
// through scroll(), which picks the columns on one shared screen, rebuilds it, times the paced
// frames and then checks that cards and histories were really filled, so that an empty grid cannot
// pass for a fast one. The bare table takes its texts, widths and row height from that same screen
// and changes its visible columns while doing so, which is why scroll() sets every column anew.
// Columns are known by number: 0 and 1 are number and text, 10 to 13 the revision columns.
constexpr int kCards = 400;

// Made at the first call and removed with its contents when the static is destroyed, so the
// workspace, the research file and the hub's documents last for the whole run.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString researchPath() { return dir().filePath(QStringLiteral("docs/revision.qrvr")); }

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void makeResearchFile() {
    QDir().mkpath(QFileInfo(researchPath()).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(researchPath()).constData(), &db);
    // The recursion gives i from 0 to 399, which has to stay equal to kCards. Card 120 becomes uid
    // 'rb120', chapter '3' (120 / 50 + 1), number '120'. The columns the insert does not name stay
    // NULL, so apart from one keyword the research file adds nothing to a row.
    exec(db, "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
             "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-rev'),('version','4');"
             "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
             "INSERT INTO sr_book VALUES ('bkRevBench','revbench','Revision Bench','개정 벤치');"
             "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
             " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
             " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399)"
             " INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en) SELECT 'rb' || i, 'bkRevBench',"
             " CAST(i / 50 + 1 AS TEXT), CAST(i AS TEXT), i, '[\"word\"]' FROM n;");
    sqlite3_close(db);
}

void prepare() {
    bench::openEmptyWorkspace(dir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    listDbSyncService().ensureTableAndReload(db);
    ParagraphExtrasService::instance().ensureTableAndReload(db);
    LibraryTreeRepository::instance().ensureInitialized();
    makeResearchFile();
    Database& sql = db.sql();
    const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES "
                                                  "('revbench', 'Revision Bench', '개정 벤치', 0)"));
    // A note is a line of text, then the bracketed R mark, then a JSON array of items. The three
    // items differ in type and in their extra fields; old and new are the fields that revisionText
    // reads back from them.
    const QString items = QStringLiteral(
        "요약\n\u27E6R\u27E7[{\"type\":3,\"old\":\"말씀\",\"new\":\"말\",\"deviates\":true,\"glossary\":\"word → 말씀\"},"
        "{\"type\":1,\"old\":\"언덕\",\"new\":\"산\",\"judge_note\":\"원문이 hill\"},{\"type\":2,\"old\":\"퍼져\",\"new\":\"번져\"}]");
    // One transaction, so that the chapters, 400 paragraphs and 1,200 suggestions are committed
    // once and not row by row.
    sql.transaction([&] {
        // Eight chapters of 50. A kCards that is no multiple of 50 would lose the remainder here
        // and no longer match the research file.
        for (int ch = 0; ch < kCards / 50; ++ch) {
            const qint64 chapter = sql.insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, "
                                                             "title_ko) VALUES (?, ?, ?, '', '')"),
                                              {book, QString::number(ch + 1), ch});
            // The index runs on through the book: the third chapter holds 100 to 149. Chapter code
            // and number therefore agree with the research file's ch and num for the same card.
            for (int i = ch * 50; i < ch * 50 + 50; ++i) {
                const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, "
                                                             "body_ko, order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                                              {book, chapter, QString::number(i), bench::sampleEnglishParagraph().arg(i),
                                               bench::sampleKoreanParagraph().arg(i), i});
                // The suggestions name their paragraph by this uid, so it has to exist before the
                // rows are written.
                const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
                const QString sid = QStringLiteral("sb%1").arg(i);
                // Writes one suggestion for the current paragraph. Author, base text and creation
                // time are the same in every row, so the three of a card differ only in id, text,
                // status and note.
                auto row = [&](const QString& id, const char* status, const QString& text, const QString& note) {
                    sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                            "created_at, status, note) VALUES (?, ?, '', ?, '옛 글', 'qrv-intelligence', "
                                            "'QRV Intelligence', '2025-01-01T10:00:00', ?, ?)"),
                             {id, uid, text, QString::fromLatin1(status), note});
                };
                // Card 7 gets the ids sb7, sb7r and one beginning with sb7v. The open and the
                // rejected row carry the three items; the kept one has an empty array and so no
                // items.
                row(sid, "open", QStringLiteral("그 말이 산 너머로 번져 나갔다 %1").arg(i), items);
                row(sid + QStringLiteral("r"), "rejected", QStringLiteral("그 말씀이 언덕을 넘었다"), items);
                row(sid + QStringLiteral("v1735725600000000"), "kept", QStringLiteral("그 말씀이 언덕 너머로 퍼져 나갔다"),
                    QStringLiteral("이전 판(용어 전) \u27E6R\u27E7[]"));
            }
        }
    });
    KqzBridge::ensureBookIds(db, book);
    // Only the book's uid is made to agree with the research file; the paragraphs keep the uids
    // they got from ensureUid. Whether every card found its paragraph is checked in scroll().
    sql.exec(QStringLiteral("UPDATE kqz_ids SET uid = 'bkRevBench' WHERE kind = 'book' AND local = ?"), {QString::number(book)});
    // In the library, so the suggestion overlay knows the cards and their histories show.
    sql.exec(QStringLiteral("INSERT OR IGNORE INTO library_nodes (id, parent_id, title_ko, title_en) VALUES ('lib', 'root', 'lib', 'lib')"));
    sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES ('revbench', 'lib', ?)"), {book});
    // The suggestions went in by plain SQL, so the overlays are told to read them now. The second
    // reload is a task and is waited for, because the screens and revisionText read its rows.
    suggestionOverlay().reload();
    test::awaitTask(revisionOverlay().reload(), 120000);
    const QString docs = dir().filePath(QStringLiteral("hubdocs"));
    QDir().mkpath(docs);
    researchDbHub().init(docs);
    test::awaitTask(researchDbHub().importFile(researchPath()), 120000);
}

// The page belongs to the window through the layout, so the pointer dangles once the window is
// reset.
struct RevScreen {
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
};

// The screen at 1920 × 1080 showing the number, the text and the four revision columns.
RevScreen& screen() {
    static RevScreen s = [] {
        RevScreen out;
        // Locale and book are set before the page is constructed, as it is given no book of its
        // own.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        srRememberedPlace().bookUid = QStringLiteral("bkRevBench");
        out.page = bench::openResearchScreen(out.window, {1920, 1080});
        return out;
    }();
    // Registered once, with the static's first initialisation; the comma expression only turns the
    // void call into a value. The window thus goes at the end of the run, not during static
    // destruction, when the application may be gone.
    [[maybe_unused]] static const bool closing = (bench::atFinish([] { s.window.reset(); }), true);
    return s;
}

// Untimed: the screen laid out and painted before a gesture starts.
void settle(RevScreen& s) {
    // Deletions first, so that the layouts posted next no longer include widgets on their way out.
    // grab() then paints the whole window into a pixmap, which keeps first-time layout and
    // painting out of the first timed frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    s.window->grab();
}

// A gesture: a second of scrolling; a sweep down the cards is longer than any hand's scroll.
constexpr int kScrollGesture = 60;

// Scrolls by a third of the view per frame with the columns `shown` picks, number and text always.
void scroll(benchmark::State& state, const std::function<bool(int)>& shown) {
    RevScreen& s = screen();
    // Every column is written, shown or not, because the screen still has the choice of the run
    // before.
    for (int c = 0; c < kSrCols; ++c) s.page->_cols.vis[c] = c == 0 || c == 1 || shown(c);
    s.page->rebuild();
    settle(s);
    ParagraphListView* list = s.page->list();
    const bench::WindowPaints paints(s.window.get());
    int offset = 0;
    bench::PacedFrames paced(state, kScrollGesture);
    for (auto _ : state) {
        paced.begin();
        offset += list->viewport()->height() / 3;
        // Back to the top once past the end. Holding at the maximum would repeat the same offset,
        // and the frame that then paints nothing would stop the run.
        if (offset > list->maxScrollOffset()) offset = 0;
        list->setScrollOffset(offset);
        if (!bench::postedFrame(state, paints)) break;
        paced.end();
    }
    // A card with no library paragraph has no positive pid, and its revision columns would find no
    // proposals. Such rows are cheap to paint, so a single one makes the measurement an error.
    int linked = 0;
    for (const SrCell& c : s.page->_cells) linked += c.pid > 0 ? 1 : 0;
    if (linked != kCards) state.SkipWithError("cards not joined to the library");
    // Every card has three suggestions: a history column that shows none measures less than it says.
    if (shown(13)) {
        int histories = 0;
        for (const SuggestionHistoryList* h : list->viewport()->findChildren<SuggestionHistoryList*>()) {
            // Lists that are hidden or still waiting for their rows are let through; a visible one
            // that has finished must show the open, the rejected and the kept suggestion.
            if (h->isVisible() && h->rows().size() != 3 && !h->waiting()) state.SkipWithError("a history without its rows");
            ++histories;
        }
        if (histories == 0) state.SkipWithError("no history shown");
    }
    state.counters["rows_live"] = list->liveCellCount();
}

// In order: the record, the translator notes, the proposal box and the history.
bool revisionShown(int c) { return c >= 10 && c <= 13; }

void BM_RevisionGridScrollFrame(benchmark::State& state) {
    scroll(state, revisionShown);
    bench::setTarget(state, "BM_BareTableRevisionScrollFrame", 2.0, 16,
                     "one frame scrolling rows with all four revision columns");
}

// What a revision cell of a card says, as plain lines: the proposals with their items, the
// translator-note items, the proposal shown in the box, the history.
QString revisionText(const SrCell& card, int col) {
    // A pid without proposals gives an empty list, and so an empty cell text.
    const QList<RevRow> rows = RevisionOverlay::instance().byPara().value(card.pid);
    QStringList out;
    // Adds one "old → new" line for each item of a proposal.
    const auto items = [&out](const RevRow& r) {
        for (const auto& item : r.items) out << JsonText::field(item, "old") + QStringLiteral(" → ") + JsonText::field(item, "new");
    };
    switch (col) {
    case 10:
        // Each proposal gives a heading line, its text and its items, so one with three items
        // takes five lines and one without items takes two.
        for (const RevRow& r : rows) {
            out << r.status + QStringLiteral(" · ") + r.authorName + QStringLiteral(" · ") + r.createdAt << r.text;
            items(r);
        }
        break;
    case 11:
        for (const SrJudgeItem& i : srJudgeItems(card))
            out << i.row.status + QStringLiteral(" · ") + JsonText::field(i.item, "old") + QStringLiteral(" → ") +
                       JsonText::field(i.item, "new");
        break;
    case 12:
        // With no proposal to show in the box, the cell stays empty.
        if (const std::optional<RevRow> shown = srRevShown(card.pid)) out << shown->status << shown->text;
        break;
    case 13:
        for (const RevRow& r : rows) out << r.status + QStringLiteral(" · ") + r.authorName << r.text;
        break;
    default: break;
    }
    return out.join(QLatin1Char('\n'));
}

// The view belongs to the window, but setModel does not take ownership, so the model is held
// separately and has to outlive the view.
struct BareTable {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QStandardItemModel> model;
    QTableView* view = nullptr;
};

// The same cells in a bare table: number, text and the four revision columns at the grid's widths,
// rows as tall as the grid's rows in sight.
BareTable& bareTable() {
    static BareTable t = [] {
        BareTable out;
        RevScreen& s = screen();
        // This may run before any scroll(), so the revision columns are switched on here. The
        // rebuild and settle() that follow make the rows whose heights are measured below.
        for (int c = 0; c < kSrCols; ++c) s.page->_cols.vis[c] = c == 0 || c == 1 || revisionShown(c);
        s.page->rebuild();
        settle(s);
        QList<int> shown;
        // Follows the grid's display order, so column i of the table is the grid's i-th visible
        // column: six in all.
        for (int col : s.page->_cols.order)
            if (s.page->_cols.vis[col]) shown << col;
        const QList<SrCell>& cells = s.page->_cells;
        out.model = std::make_unique<QStandardItemModel>(int(cells.size()), int(shown.size()));
        for (int r = 0; r < cells.size(); ++r)
            for (int i = 0; i < shown.size(); ++i) {
                const SrCell& c = cells[r];
                const int col = shown[i];
                // The text cell has the Korean above the English; the columns after it go through
                // revisionText.
                const QString text = col == 0 ? c.num : col == 1 ? c.ko + QLatin1Char('\n') + c.en : revisionText(c, col);
                // The model takes ownership of each item, 400 rows of six.
                out.model->setItem(r, i, new QStandardItem(text));
            }
        ParagraphListView* list = s.page->list();
        QList<int> heights;
        // The check for row >= 0 covers a list that reports no visible row.
        for (int row = list->firstVisibleRow(); row >= 0 && row <= list->lastVisibleRow(); ++row)
            if (QWidget* w = list->cellWidget(row); w && w->height() > 60) heights << w->height();
        // Sorted for the median taken below: of 300, 420 and 900 the middle one, 420, becomes the
        // height of all rows, so one very tall card does not set it.
        std::sort(heights.begin(), heights.end());
        out.window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(out.window.get());
        column->setContentsMargins(0, 0, 0, 0);
        out.view = new QTableView;
        column->addWidget(out.view);
        out.view->setModel(out.model.get());
        out.view->setWordWrap(true);
        // Makes the scroll bar count pixels. Counting rows, a step of a third of the viewport, say
        // 350, would leap over most of the 400 rows.
        out.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        out.view->verticalHeader()->hide();
        // Fixed keeps every row at the default size set next; fitting rows to their contents would
        // measure text and change the comparison.
        out.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        out.view->verticalHeader()->setDefaultSectionSize(heights.isEmpty() ? 400 : heights[heights.size() / 2]);
        for (int i = 0; i < shown.size(); ++i) out.view->setColumnWidth(i, int(s.page->_cols.wFit[shown[i]]));
        // The same window size as the grid, so both paint an equal area and scroll by a similar
        // step.
        out.window->resize(s.window->size());
        out.window->show();
        // Lets the first layout and paint happen before timing, so the scroll bar has its range
        // when the loop reads maximum().
        QCoreApplication::processEvents();
        return out;
    }();
    [[maybe_unused]] static const bool closing = (bench::atFinish([] {
        // The window goes first and takes the view with it, so the view is not left without its
        // model.
        t.window.reset();
        t.model.reset();
    }), true);
    return t;
}

void BM_BareTableRevisionScrollFrame(benchmark::State& state) {
    BareTable& t = bareTable();
    QScrollBar* bar = t.view->verticalScrollBar();
    const bench::WindowPaints paints(t.window.get());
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
    // The median height in use, reported so that the table's rows can be compared with the grid's.
    state.counters["row_height"] = t.view->verticalHeader()->defaultSectionSize();
    // Names itself: this is the run that BM_RevisionGridScrollFrame is measured against.
    bench::setFloor(state, "BM_BareTableRevisionScrollFrame");
}

// One revision column at a time, to see where a frame goes.
void BM_OneRevisionColumnScrollFrame(benchmark::State& state) {
    // The argument is the column number, 10 to 13, from the DenseRange at the registration.
    const int col = int(state.range(0));
    scroll(state, [col](int c) { return c == col; });
    bench::setFloor(state, "BM_PlainGridScrollFrame", "the column of the argument alone");
}

void BM_PlainGridScrollFrame(benchmark::State& state) {
    // Column 13 is off here, so scroll() leaves out the history check but still checks that the
    // cards are joined.
    scroll(state, [](int c) { return c == 2 || c == 4; });
    bench::setFloor(state, "BM_PlainGridScrollFrame", "the same grid with chips in place of the revision columns");
}

} // namespace

// Benchmarks run in the order they are registered, so the bare table and the plain grid are timed
// before the runs that name them. Manual time is needed because PacedFrames sets each iteration's
// time itself; 240 frames are four gestures.
BENCHMARK(BM_BareTableRevisionScrollFrame)->Iterations(240)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGridScrollFrame)->Iterations(240)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevisionGridScrollFrame)->Iterations(240)->UseManualTime()->Unit(benchmark::kMillisecond);
// Three whole gestures a column: make bench runs it once, as it does its floor of four.
BENCHMARK(BM_OneRevisionColumnScrollFrame)->DenseRange(10, 13)->Iterations(3 * kScrollGesture)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
