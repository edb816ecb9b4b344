// Scripture Research's search: the all-books search over 50,000 cards beside the sqlite3 program
// running the same statement on the same file, the in-book filter of a 5,000-card book beside a
// bare loop over the same haystacks, and opening a hit of another book beside reading its cards.
// make bench: side by side. Its ratios to its floors hold beside other programs.
#include "bench_support.h"

#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_search.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/sr_search_ctl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kBooks = 40;
constexpr int kPerBook = 1250;
constexpr int kFilterCards = 5000;
const QString kQuery = QStringLiteral("grace lamp");

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}
QString researchPath() { return dir().filePath(QStringLiteral("docs/search.qrvr")); }

const char* const kWords[] = {"light", "day", "water", "lamp", "grace", "spirit", "covenant", "mercy", "law", "bread",
                              "vine", "stone", "path", "gate", "seed", "fire", "wind", "mountain", "sea", "river"};

// Keywords, meanings and people drawn from twenty words: each word is in about one card in five.
void makeResearchFile() {
    QDir().mkpath(QFileInfo(researchPath()).absolutePath());
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(researchPath()).constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-search'),('version','4');"
                 "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
                 "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
                 " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
                 " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    QRandomGenerator rng(7);
    sqlite3_stmt* book = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sr_book VALUES (?, ?, ?, ?)", -1, &book, nullptr);
    sqlite3_stmt* cell = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sr_cell VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL, NULL)", -1, &cell, nullptr);
    const auto word = [&] { return std::string(kWords[rng.bounded(20)]); };
    for (int b = 0; b < kBooks; ++b) {
        const std::string uid = "bk" + std::to_string(b), code = "sb" + std::to_string(b), title = "Book " + std::to_string(b);
        sqlite3_bind_text(book, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 4, ("책 " + std::to_string(b)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(book);
        sqlite3_reset(book);
        for (int i = 0; i < kPerBook; ++i) {
            const std::vector<std::string> values = {
                uid + "p" + std::to_string(i), uid, std::to_string(i / 50 + 1), std::to_string(i + 1), std::to_string(i),
                "[\"" + word() + "\",\"" + word() + "\"]", "[\"빛\",\"물\"]",
                "The passage speaks of " + word() + " and of the people who keep it.", "본문은 빛과 물을 말한다.",
                "[{\"en\":\"Moses\",\"ko\":\"모세\",\"role_en\":\"leader\"}]", "[{\"en\":\"" + word() + "\",\"note_en\":\"n\"}]",
                "[\"" + word() + "\"]"};
            for (int k = 0; k < int(values.size()); ++k)
                sqlite3_bind_text(cell, k + 1, values[k].c_str(), int(values[k].size()), SQLITE_TRANSIENT);
            sqlite3_step(cell);
            sqlite3_reset(cell);
        }
    }
    sqlite3_finalize(book);
    sqlite3_finalize(cell);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void addLibraryBook(AppDatabase& db, int b) {
    Database& sql = db.sql();
    const qint64 id = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, '', ?)"),
                                 {QStringLiteral("sb%1").arg(b), QStringLiteral("Book %1").arg(b), b});
    sql.transaction([&] {
        for (int i = 0; i < kPerBook; ++i)
            sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) VALUES (?, ?, ?, ?, ?)"),
                     {id, QString::number(i + 1), bench::sampleEnglishParagraph().arg(i), bench::sampleKoreanParagraph().arg(i), i});
    });
    KqzBridge::ensureBookIds(db, id);
    sql.exec(QStringLiteral("UPDATE kqz_ids SET uid = ? WHERE kind = 'book' AND local = ?"),
             {QStringLiteral("bk%1").arg(b), QString::number(id)});
}

void prepare() {
    bench::openEmptyWorkspace(dir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    listDbSyncService().ensureTableAndReload(db);
    makeResearchFile();
    addLibraryBook(db, 0);
    addLibraryBook(db, 1);
    const QString docs = dir().filePath(QStringLiteral("hubdocs"));
    QDir().mkpath(docs);
    researchDbHub().init(docs);
    test::awaitTask(researchDbHub().importFile(researchPath()), 120000);
}

// The statement searchAll runs for the query, with its patterns written in.
QString cliStatement() {
    QStringList groups;
    for (const QString& term : srSearchTerms(kQuery)) {
        QStringList ors;
        for (const char* c : {"keywords_en", "keywords_ko", "meaning_en", "meaning_ko", "people_json", "themes_en",
                              "themes_ko", "keywords_detail_json", "crossrefs_json", "num"})
            ors << QStringLiteral("c.%1 LIKE '%%2%' ESCAPE '\\'").arg(QLatin1String(c), term);
        groups << QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return QStringLiteral("SELECT c.para_uid, c.book_uid, c.ch, c.num, c.meaning_en, c.meaning_ko, c.keywords_en, "
                          "c.keywords_ko, b.title_en, b.title_ko FROM sr_cell c LEFT JOIN sr_book b ON b.book_uid = "
                          "c.book_uid WHERE ") +
           groups.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY b.title_en, c.ch, c.pos LIMIT 400;");
}

void BM_SearchAll(benchmark::State& state) {
    qsizetype n = 0;
    for (auto _ : state) n = scriptureResearch().searchAll(kQuery).size();
    state.counters["hits"] = double(n);
    if (n == 0) state.SkipWithError("no hits");
    bench::setTarget(state, "BM_SqliteCliSearch", 1.3);
}

void BM_SqliteCliSearch(benchmark::State& state) {
    const QString file = scriptureResearch().files().value(0).path;
    const QByteArray sql = cliStatement().toUtf8();
    qsizetype lines = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file});
        p.waitForStarted();
        p.write(sql);
        p.closeWriteChannel();
        p.waitForFinished(-1);
        lines = p.readAllStandardOutput().count('\n');
    }
    state.counters["hits"] = double(lines);
    bench::setFloor(state, "BM_SqliteCliSearch", "the whole run of the program, start included");
}

const QList<SrCell>& filterCards() {
    static const QList<SrCell> cells = [] {
        QList<SrCell> out;
        QRandomGenerator rng(3);
        for (int i = 0; i < kFilterCards; ++i) {
            SrCell c;
            c.paraUid = QStringLiteral("f%1").arg(i);
            c.ch = QString::number(i / 100 + 1);
            c.num = QString::number(i + 1);
            c.en = bench::sampleEnglishParagraph().arg(i);
            c.ko = bench::sampleKoreanParagraph().arg(i);
            c.meaningEn = QStringLiteral("The passage speaks of %1.").arg(QLatin1String(kWords[rng.bounded(20)]));
            c.meaningKo = QStringLiteral("본문은 빛과 물을 말한다.");
            c.termMap = QStringLiteral("light=빛, water=물");
            c.keywordsEn = {QLatin1String(kWords[rng.bounded(20)]), QLatin1String(kWords[rng.bounded(20)])};
            c.keywordsKo = {QStringLiteral("빛")};
            c.themesEn = {QLatin1String(kWords[rng.bounded(20)])};
            c.people = {{QStringLiteral("Moses"), QStringLiteral("모세"), QStringLiteral("leader"), {}}};
            out << c;
        }
        return out;
    }();
    return cells;
}

void BM_InBookFilter(benchmark::State& state) {
    const QList<SrCell>& cells = filterCards();
    qsizetype n = 0;
    for (auto _ : state) n = srShownIndexes(cells, std::nullopt, QStringLiteral("of grace")).size();
    state.counters["shown"] = double(n);
    bench::setTarget(state, "BM_RawHaystackLoop", 1.5);
}

// The same haystacks joined by hand with QString's own appends, and the same contains.
void BM_RawHaystackLoop(benchmark::State& state) {
    const QList<SrCell>& cells = filterCards();
    qsizetype n = 0;
    for (auto _ : state) {
        n = 0;
        for (const SrCell& c : cells) {
            QString h = c.num + u' ' + c.en + u' ' + c.ko + u' ' + c.meaningEn + u' ' + c.meaningKo + u' ' + c.termMap + u' ';
            for (const QStringList* l : {&c.keywordsEn, &c.keywordsKo, &c.themesEn, &c.themesKo})
                for (const QString& s : *l) h += u' ' + s;
            for (const SrPerson& p : c.people) h += u' ' + p.en + u' ' + p.ko;
            if (h.toLower().contains(QStringLiteral("of grace"))) ++n;
        }
    }
    state.counters["shown"] = double(n);
    bench::setFloor(state, "BM_RawHaystackLoop");
}

SrBook bookOf(int b) {
    return {QStringLiteral("bk%1").arg(b), QStringLiteral("sb%1").arg(b), QStringLiteral("Book %1").arg(b),
            QStringLiteral("책 %1").arg(b), QStringLiteral("bench-search")};
}

void BM_CellsOfBook(benchmark::State& state) {
    qsizetype n = 0;
    for (auto _ : state) n = scriptureResearch().cells(bookOf(1)).first.size();
    if (n != kPerBook) state.SkipWithError("cards not read");
    bench::setFloor(state, "BM_CellsOfBook");
}

void waitLoaded(ScriptureResearchPage* page) {
    QEventLoop loop;
    QObject::connect(page, &ScriptureResearchPage::cellsLoaded, &loop, &QEventLoop::quit);
    loop.exec();
}

// Untimed: what a shown book does in the turns after (rows made ahead, the hit's tint going) is
// over before the next tap, as for a reader who looked at the book before tapping.
void settle() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Untimed: the hit's book done with before the first book is chosen again, waited for as it
// happens: its chronology read in, the list's scroll settled, then turns of the event loop until
// three in a row hand no event to anything (the rows made ahead, a cell a turn, are made; what
// was posted is done). What the first book then does before the next tap, settle() waits out.
class HitBookWork : public QObject {
  public:
    explicit HitBookWork(ScriptureResearchPage* page) {
        QCoreApplication::instance()->installEventFilter(this);
        connect(page, &ScriptureResearchPage::revLoaded, this, [this] { _chronology = true; });
        connect(page->list(), &ParagraphListView::scrollOffsetChanged, this, [this] { _scrolling = true; });
        connect(page->list(), &ParagraphListView::scrollSettled, this, [this] { _scrolling = false; });
    }
    ~HitBookWork() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    // Before the tap whose book's work done() then waits out.
    void arm() { _chronology = false; }
    // False when the book's chronology never came.
    bool done() {
        QElapsedTimer clock;
        clock.start();
        {
            // Wakes the wait should nothing else come.
            QTimer tick;
            tick.start(10);
            while ((!_chronology || _scrolling) && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        for (int quiet = 0; quiet < 3 && clock.elapsed() < 30000;) {
            const qint64 before = _events;
            QCoreApplication::processEvents();
            quiet = _events == before ? quiet + 1 : 0;
        }
        return _chronology;
    }

  protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++_events;
        return false;
    }

  private:
    qint64 _events = 0;
    bool _chronology = false;
    bool _scrolling = false;
};

// Counts the paints that reach the row of one card or anything in it while the row shows in its
// list's view; a row made ahead paints hidden, off the screen.
class RowPaints : public QObject {
  public:
    explicit RowPaints(const QString& uid) : _name(QStringLiteral("srRow:") + uid) {
        QApplication::instance()->installEventFilter(this);
    }
    ~RowPaints() override {
        if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
    }
    int count() const { return _count; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        for (const QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
            if (w->objectName() == _name) {
                if (w->isVisible() && w->parentWidget() && w->geometry().intersects(w->parentWidget()->rect())) ++_count;
                break;
            }
        return false;
    }

  private:
    QString _name;
    int _count = 0;
};

// Runs the event loop until the card's row lies in the list's view and the window has painted it
// there; false when that never comes.
bool waitRowShown(ScriptureResearchPage* page, const QString& uid) {
    const RowPaints paints(uid);
    // Wakes the wait below should nothing else come.
    QTimer tick;
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        // One pass at a time: the check runs as soon as the pass that painted ends, not once the
        // work the screen does after (rows made ahead) pauses.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const ParagraphListView* list = page->list();
        const int row = page->itemOfUid(uid);
        const QWidget* cell = row >= 0 ? list->cellWidget(row) : nullptr;
        const bool inView = cell && cell->isVisible() && cell->geometry().intersects(list->viewport()->rect()) &&
                            list->isVisible();
        if (inView && paints.count() > 0) return true;
    }
    return false;
}

// From the double tap on a hit of another book to the hit's card painted in view, in its row of
// the book's grid.
void BM_OpenHitOfAnotherBook(benchmark::State& state) {
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    srRememberedPlace().bookUid = QStringLiteral("bk0");
    auto* page = new ScriptureResearchPage({});
    HitBookWork hitBook(page);
    col->addWidget(page);
    window.resize(1600, 1000);
    window.show();
    if (page->_cells.isEmpty()) waitLoaded(page);
    settle();
    const SrHit hit{QStringLiteral("bk1"), QStringLiteral("Book 1"), {}, QStringLiteral("bk1p600"), QStringLiteral("601"),
                    {}, {}, {}, {}};
    bool shown = true;
    for (auto _ : state) {
        hitBook.arm();
        page->search()->_goHit(hit);
        shown = waitRowShown(page, hit.paraUid) && shown;
        state.PauseTiming();
        if (!hitBook.done()) state.SkipWithError("the hit's book's chronology never came");
        // The hit may show before the rest of its book is read, never instead of it.
        if (page->_cells.size() != kPerBook) state.SkipWithError("the book's cards not all read");
        page->_selectBook(QStringLiteral("bk0"));
        waitLoaded(page);
        settle();
        state.ResumeTiming();
    }
    if (!shown) state.SkipWithError("the hit never shown");
    if (page->_book->bookUid != QLatin1String("bk0")) state.SkipWithError("book not switched back");
    bench::setFloor(state, "BM_CellsOfBook", "target=floor+50ms");
}

} // namespace

BENCHMARK(BM_SqliteCliSearch)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAll)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHaystackLoop)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InBookFilter)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsOfBook)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHitOfAnotherBook)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
