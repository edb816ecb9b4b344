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

constexpr int kPdfPages = 500;
constexpr int kLinesPerPage = 40;
constexpr int kParagraphs = 20000;

struct ImportBench {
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
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            QFont font(QStringLiteral("Noto Sans"));
            font.setPixelSize(10);
            painter.setFont(font);
            for (int p = 0; p < kPdfPages; ++p) {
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
        for (int i = 0; i < kParagraphs; ++i) f.write(en.arg(i).toUtf8() + "\n\n");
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
        QFuture<QString> text = QtConcurrent::run([&b] { return TextImportService::instance().extractPdfText(b.pdf); });
        size = text.result().size();
    }
    state.counters["chars"] = double(size);
}

void BM_PdftotextBbox(benchmark::State& state) {
    ImportBench& b = importBench();
    const QString out = b.dir.filePath(QStringLiteral("bbox.html"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), b.pdf, out});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("pdftotext failed");
    }
}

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
        state.ResumeTiming();
    }
}

// The store alone: rows, placement, kept source and sidecar of the parsed book.
void BM_BookStoreOf20kParagraphs(benchmark::State& state) {
    ImportBench& b = importBench();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = TextImportService::keepTemporaryCopy(b.text);
        state.ResumeTiming();
        const qint64 id = TextImportService::instance().importBookWithSource(
            b.chapters, QStringLiteral("bench-%1").arg(++n), b.text, copy, LibraryTreeRepository::inboxId,
            QStringLiteral("Long Book"), QStringLiteral("Long Book"));
        state.PauseTiming();
        dropBenchBook(b, id);
        state.ResumeTiming();
    }
}

// The same rows through the C API alone, on a connection of its own.
void BM_RawInsertOf20kParagraphs(benchmark::State& state) {
    ImportBench& b = importBench();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(b.dir)).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* chapter = nullptr;
    sqlite3_stmt* para = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO chapters (book_id, code, title_en, title_ko, level, order_index) VALUES (?, ?, ?, ?, 0, ?)",
                       -1, &chapter, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                           "VALUES (?, ?, ?, ?, '', ?)", -1, &para, nullptr);
    auto text = [](sqlite3_stmt* st, int i, const QString& s) {
        sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    };
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO books (code, collection, title_en, title_ko, order_index) "
                         "VALUES ('raw', 'user-tree', 'Long Book', 'Long Book', 0)", nullptr, nullptr, nullptr);
        const sqlite3_int64 book = sqlite3_last_insert_rowid(db);
        for (int c = 0; c < b.chapters.size(); ++c) {
            const ChapterDraft& ch = b.chapters.at(c);
            sqlite3_bind_int64(chapter, 1, book);
            text(chapter, 2, ch.code);
            text(chapter, 3, ch.titleEn);
            text(chapter, 4, ch.titleKo);
            sqlite3_bind_int(chapter, 5, c);
            sqlite3_step(chapter);
            sqlite3_reset(chapter);
            const sqlite3_int64 chapterId = sqlite3_last_insert_rowid(db);
            for (int p = 0; p < ch.paragraphs.size(); ++p) {
                sqlite3_bind_int64(para, 1, book);
                sqlite3_bind_int64(para, 2, chapterId);
                text(para, 3, ch.paragraphs.at(p).number);
                text(para, 4, ch.paragraphs.at(p).bodyEn);
                sqlite3_bind_int(para, 5, p);
                sqlite3_step(para);
                sqlite3_reset(para);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM books WHERE code = 'raw'", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(chapter);
    sqlite3_finalize(para);
    sqlite3_close(db);
}

BENCHMARK(BM_PdfTextOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdftotextBbox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentImportOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookStoreOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInsertOf20kParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { importBench(); });
}
