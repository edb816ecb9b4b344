// Opening a 10,000-paragraph book in the reader page until its first cells are painted, against
// the raw SELECT of the same paragraphs; and opening it at paragraph 9,000, centred.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/mobile_reader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <QEvent>
#include <QWidget>
#include <memory>

using namespace zelvora;

namespace {

constexpr int kParagraphs = 10000;
// A zero-based index used for both `ids` and the list's rows; the paragraph there has order_index
// 9000 and number "9001".
constexpr int kTarget = 9000;

// `dir` is declared first and so destroyed last, after `db` has dropped its reference to the file
// in it.
struct Library {
    QTemporaryDir dir;
    QString path;
    Book book;
    QList<qint64> ids;
    std::shared_ptr<AppDatabase> db;

    Library() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        path = bench::workspaceDatabasePath(dir);
        db = AppDatabase::openForPath(path);
        Database& sql = db->sql();
        book.code = QStringLiteral("big");
        book.titleEn = QStringLiteral("Big Book");
        book.titleKo = QStringLiteral("큰 책");
        const QString en = bench::sampleEnglishParagraph();
        const QString ko = bench::sampleKoreanParagraph();
        sql.transaction([&] {
            book.id = sql.insert(
                QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                {book.code, book.titleEn, book.titleKo});
            // The English text is repeated one to three times by `p % 3`, so the texts differ in
            // length: p = 9000 gets one copy, 9001 two, 9002 three. `ids` fills in order_index
            // order.
            for (int p = 0; p < kParagraphs; ++p)
                ids << sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                 "order_index) VALUES (?, ?, ?, ?, ?)"),
                                  {book.id, QString::number(p + 1), en.arg(p).repeated(1 + p % 3), ko.arg(p), p});
        });
        // The benchmarks hand the reader only a book and a jump id, so the session database is set
        // before one is built.
        setSessionDatabase(db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
    }
};

// Built once, on the first call; each benchmark calls it ahead of its loop, so filling the
// database is never timed.
Library& library() {
    static Library lib;
    return lib;
}

// Shows a reader and runs the event loop until `ready`, then paints it once.
template <typename Ready> void openReader(benchmark::State& state, MobileReaderInputs in, Ready ready) {
    // A local, so its destruction on return counts in the caller's timing too.
    MobileReader reader(std::move(in));
    reader.resize(480, 800);
    reader.show();
    // A spinning wait, so the figure holds no polling sleeps.
    QElapsedTimer clock;
    clock.start();
    while (!ready(reader)) {
        if (clock.elapsed() > 20000) {
            state.SkipWithError("reader did not get ready");
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // `repaint` paints before it returns, where `update` would only queue a paint after the
    // timing.
    reader.repaint();
    benchmark::DoNotOptimize(reader.listView()->liveCellCount());
}

void BM_ReaderOpenToFirstCells(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        MobileReaderInputs in;
        in.book = lib.book;
        openReader(state, std::move(in),
                   [](MobileReader& r) { return r.isLoaded() && r.listView()->liveCellCount() > 0; });
        state.PauseTiming();
        // `processEvents` leaves `deleteLater` objects waiting when no event loop runs; they are
        // freed here, untimed, so that they don't pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawSelectOfTheBook");
}

void BM_ReaderOpenAtParagraph9000Centred(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        MobileReaderInputs in;
        in.book = lib.book;
        // The jump takes a database id, while the check below looks for the same paragraph by its
        // row.
        in.jumpParaId = lib.ids[kTarget];
        openReader(state, std::move(in), [](MobileReader& r) {
            ParagraphListView* list = r.listView();
            QWidget* cell = list->cellWidget(kTarget);
            if (!cell) return false;
            const QRect rect = list->rowRect(kTarget);
            // Up to 2 pixels off still counts as centred: in a viewport 701 high the middle is
            // 350, so a row centre from 348 to 352 ends the wait.
            return std::abs(rect.center().y() - list->viewport()->height() / 2) <= 2;
        });
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawSelectOfTheBook");
}

void BM_RawSelectOfTheBook(benchmark::State& state) {
    Library& lib = library();
    // Opened outside the loop, so the floor times only the reading of rows into `Paragraph`
    // values.
    bench::RawBookReader<> reader(lib.path);
    if (!reader.ok()) {
        state.SkipWithError("prepare failed");
        return;
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<Paragraph> ps = reader.read(lib.book.id);
        rows = ps.size();
        benchmark::DoNotOptimize(ps);
    }
    // A short read would make the floor look too fast; the count checked is that of the last
    // iteration.
    if (rows != kParagraphs) state.SkipWithError("wrong row count");
}

BENCHMARK(BM_RawSelectOfTheBook)->Unit(benchmark::kMillisecond);
// Wall time, so that waits and work on other threads count as well as this thread's CPU time.
BENCHMARK(BM_ReaderOpenToFirstCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderOpenAtParagraph9000Centred)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { library(); });
}
