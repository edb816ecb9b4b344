// Importing documents as the user waits for them, each beside its floor in the same run:
// - the text of a 500-page PDF, read on a worker, beside `pdftotext -bbox` on the same file;
// - a text document of 20,000 paragraphs imported as a book (read, reflowed, stored with its kept
//   source), and its store alone, beside a raw prepared insert loop of the same rows in one
//   transaction.
#include "bench_support.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/import/document_import.h"
#include "services/import/text_import_service.h"
#include "support/await_task.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// A single ImportBench is built on first use and shared by all the figures: it opens an empty
// workspace in a temporary folder, writes the PDF and the text file there, and keeps the parsed
// chapters. The PDF pair only reads its file. The three book figures write to that workspace, so
// each iteration takes its own book out again with the clock stopped, and the next one starts from
// the same rows. The store figure and the raw insert take the same parsed chapters, which keeps
// parsing out of both.
constexpr int kPdfPages = 500;
constexpr int kLinesPerPage = 40;
constexpr int kParagraphs = 20000;

struct ImportBench {
    // Declared first, so it is destroyed last: the folder goes only after the members whose paths
    // point into it.
    QTemporaryDir dir;
    QString wsFolder;
    QString pdf;
    QString text;
    QList<ChapterDraft> chapters;

    ImportBench() {
        wsFolder = bench::openEmptyWorkspace(dir);
        pdf = dir.filePath(QStringLiteral("long.pdf"));
        {
            QPdfWriter writer(pdf);
            // At 72 dots per inch a painter unit is one point, so the last line of a page, at 60 +
            // 18 * 39 = 762, still fits the 842 points of A4.
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            QFont font(QStringLiteral("Noto Sans"));
            font.setPixelSize(10);
            painter.setFont(font);
            for (int p = 0; p < kPdfPages; ++p) {
                // The painter begins on a first page of its own; a call for p = 0 as well would
                // leave a blank page in front and make 501.
                if (p > 0) writer.newPage();
                for (int l = 0; l < kLinesPerPage; ++l)
                    painter.drawText(QPointF(60, 60 + 18 * l),
                                     QStringLiteral("Page %1, line %2: the words of a long book run on here.").arg(p + 1).arg(l + 1));
            }
        }
        text = dir.filePath(QStringLiteral("Long Book.txt"));
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        const QString en = bench::sampleEnglishParagraph();
        // The blank line after each text is what parts one paragraph from the next.
        for (int i = 0; i < kParagraphs; ++i) f.write(en.arg(i).toUtf8() + "\n\n");
        // Closed before the parse, which opens the file by its path and would miss whatever was
        // still buffered here.
        f.close();
        chapters = TextImportService::instance().parseText(TextImportService::readTextFile(text));
    }
};

ImportBench& importBench() {
    static ImportBench b;
    return b;
}

void BM_PdfTextOnWorker(benchmark::State& state) {
    ImportBench& b = importBench();
    qsizetype size = 0;
    for (auto _ : state) {
        // The worker borrows b by reference, which holds because the fixture is static and
        // result() below blocks until the worker is done. The time thus includes the hand-over to
        // the thread and back.
        QFuture<QString> text = QtConcurrent::run([&b] { return TextImportService::instance().extractPdfText(b.pdf); });
        size = text.result().size();
    }
    state.counters["chars"] = double(size);
    bench::setFloor(state, "BM_PdftotextBbox");
}

void BM_PdftotextBbox(benchmark::State& state) {
    ImportBench& b = importBench();
    const QString out = b.dir.filePath(QStringLiteral("bbox.html"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), b.pdf, out});
        // False from waitForFinished covers both a program that could not start and one still
        // running after two minutes. The timed span includes starting the process.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("pdftotext failed");
    }
}

// Undoes one stored book: its links, its rows and the two files named after its id, for id 7
// book_7.json and book_7.txt under sources. The result of remove is not looked at, so a file that
// is absent is no error.
void dropBenchBook(const ImportBench& b, qint64 id) {
    LibraryTreeRepository::instance().removeAllLinksForBook(id);
    ScriptureRepository::instance().deleteBook(id);
    QFile::remove(b.wsFolder + QStringLiteral("/sources/book_%1.json").arg(id));
    QFile::remove(b.wsFolder + QStringLiteral("/sources/book_%1.txt").arg(id));
}

void BM_DocumentImportOf20kParagraphs(benchmark::State& state) {
    ImportBench& b = importBench();
    for (auto _ : state) {
        const std::optional<qint64> id = test::awaitTask(importDocAsBook(b.text, LibraryTreeRepository::inboxId), 300000);
        state.PauseTiming();
        if (id)
            dropBenchBook(b, *id);
        else
            state.SkipWithError("no book");
        // Reached with and without a book, since each PauseTiming needs its ResumeTiming.
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawInsertOf20kParagraphs", "read, reflowed and stored beside the store's rows alone");
}

// The store alone: rows, placement, kept source and sidecar of the parsed book.
void BM_BookStoreOf20kParagraphs(benchmark::State& state) {
    ImportBench& b = importBench();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each store gets a fresh copy of the source, made off the clock.
        const QString copy = TextImportService::keepTemporaryCopy(b.text);
        state.ResumeTiming();
        // The counter gives bench-1, bench-2 and so on within a run of this function. It starts
        // again at 1 when the library calls the function anew, by which time the earlier books
        // have been dropped.
        const qint64 id = TextImportService::instance().importBookWithSource(
            b.chapters, QStringLiteral("bench-%1").arg(++n), b.text, copy, LibraryTreeRepository::inboxId,
            QStringLiteral("Long Book"), QStringLiteral("Long Book"));
        state.PauseTiming();
        dropBenchBook(b, id);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawInsertOf20kParagraphs");
}

// The same rows through the C API alone, on a connection of its own.
void BM_RawInsertOf20kParagraphs(benchmark::State& state) {
    ImportBench& b = importBench();
    // Made once outside the loop, so opening the connection is not timed. The fixture comes first
    // because it creates the workspace whose database this opens.
    bench::RawBookInserter raw(bench::workspaceDatabasePath(b.dir));
    for (auto _ : state) {
        raw.insert(b.chapters, QStringLiteral("Long Book"), QStringLiteral("Long Book"));
        state.PauseTiming();
        raw.dropInserted();
        state.ResumeTiming();
    }
}

// Wall time, because much of the work happens on a worker thread or in another process, which the
// CPU time of the benchmark's own thread would not show.
BENCHMARK(BM_PdfTextOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdftotextBbox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentImportOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookStoreOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInsertOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { importBench(); });
}
