// Storing an imported book of 37,590 paragraphs in 80 chapters through TextImportService::importBook,
// beside a raw prepared insert loop of the same rows in one transaction.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/import/text_import_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

// Times how long the import service takes to store a large book, and the same drafts through a
// bare insert loop. The chapter drafts are made once and shared, so neither side pays for building
// them. After an iteration the stored book is taken out with the clock stopped, which keeps the
// tables at the same size for the next one.
constexpr int kChapters = 80;
constexpr int kParagraphs = 37590;

struct StoreBench {
    QTemporaryDir dir;
    QString wsFolder;
    QList<ChapterDraft> chapters;

    StoreBench() {
        wsFolder = bench::openEmptyWorkspace(dir);
        const QString en = bench::sampleEnglishParagraph();
        for (int c = 0; c < kChapters; ++c) {
            ChapterDraft ch;
            ch.code = QStringLiteral("ch%1").arg(c + 1);
            ch.titleEn = QStringLiteral("Chapter %1").arg(c + 1);
            ch.titleKo = QStringLiteral("%1장").arg(c + 1);
            // Integer division spreads the uneven total: chapter 0 takes 0 to 468 (469 paragraphs)
            // and chapter 1 takes 469 to 938 (470). A chapter ends where the next begins, so none
            // is lost or doubled, and the last one ends at 37,590.
            const int from = kParagraphs * c / kChapters;
            const int to = kParagraphs * (c + 1) / kChapters;
            // Numbers start again at 1 in a chapter, while the text takes the running index p. The
            // Korean body stays empty.
            for (int p = from; p < to; ++p)
                ch.paragraphs.append(ParagraphDraft{QString::number(p - from + 1), en.arg(p), QString()});
            chapters.append(std::move(ch));
        }
    }
};

StoreBench& storeBench() {
    static StoreBench b;
    return b;
}

// Deleting the rows is not enough: a JSON file named after the book's id in the sources folder
// goes too, or such files would pile up over the iterations.
void removeBook(const QString& wsFolder, qint64 id) {
    LibraryTreeRepository::instance().removeAllLinksForBook(id);
    ScriptureRepository::instance().deleteBook(id);
    QFile::remove(wsFolder + QStringLiteral("/sources/book_%1.json").arg(id));
}

void BM_ImportBookStore(benchmark::State& state) {
    StoreBench& b = storeBench();
    int n = 0;
    for (auto _ : state) {
        // The counter gives the imports different codes: bench-1, bench-2 and so on.
        const qint64 id = TextImportService::instance().importBook(
            b.chapters, QStringLiteral("bench-%1").arg(++n), std::nullopt, LibraryTreeRepository::inboxId,
            QStringLiteral("Big"), QStringLiteral("큰"));
        state.PauseTiming();
        removeBook(b.wsFolder, id);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawPreparedInsertOfTheSameRows");
}

// The same book, chapter and paragraph rows with the C API alone on a connection of its own.
void BM_RawPreparedInsertOfTheSameRows(benchmark::State& state) {
    StoreBench& b = storeBench();
    // Opened outside the loop, so connecting is not timed.
    bench::RawBookInserter raw(bench::workspaceDatabasePath(b.dir));
    for (auto _ : state) {
        raw.insert(b.chapters, QStringLiteral("Big"), QStringLiteral("큰"));
        state.PauseTiming();
        raw.dropInserted();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ImportBookStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPreparedInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { storeBench(); });
}
