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
            const int from = kParagraphs * c / kChapters;
            const int to = kParagraphs * (c + 1) / kChapters;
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

void removeBook(const QString& wsFolder, qint64 id) {
    LibraryTreeRepository::instance().removeAllLinksForBook(id);
    ScriptureRepository::instance().deleteBook(id);
    QFile::remove(wsFolder + QStringLiteral("/sources/book_%1.json").arg(id));
}

void BM_ImportBookStore(benchmark::State& state) {
    StoreBench& b = storeBench();
    int n = 0;
    for (auto _ : state) {
        const qint64 id = TextImportService::instance().importBook(
            b.chapters, QStringLiteral("bench-%1").arg(++n), std::nullopt, LibraryTreeRepository::inboxId,
            QStringLiteral("Big"), QStringLiteral("큰"));
        state.PauseTiming();
        removeBook(b.wsFolder, id);
        state.ResumeTiming();
    }
}

// The same book, chapter and paragraph rows with the C API alone on a connection of its own.
void BM_RawPreparedInsertOfTheSameRows(benchmark::State& state) {
    StoreBench& b = storeBench();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(b.dir)).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    sqlite3_stmt* chapter = prepare("INSERT INTO chapters (book_id, code, title_en, title_ko, level, order_index) "
                                    "VALUES (?, ?, ?, ?, 0, ?)");
    sqlite3_stmt* para = prepare("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                                 "VALUES (?, ?, ?, ?, '', ?)");
    auto bindText = [](sqlite3_stmt* st, int i, const QString& s) {
        sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    };
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO books (code, collection, title_en, title_ko, order_index) "
                         "VALUES ('raw', 'user-tree', 'Big', '큰', 0)",
                     nullptr, nullptr, nullptr);
        const sqlite3_int64 book = sqlite3_last_insert_rowid(db);
        for (int c = 0; c < b.chapters.size(); ++c) {
            const ChapterDraft& ch = b.chapters.at(c);
            sqlite3_bind_int64(chapter, 1, book);
            bindText(chapter, 2, ch.code);
            bindText(chapter, 3, ch.titleEn);
            bindText(chapter, 4, ch.titleKo);
            sqlite3_bind_int(chapter, 5, c);
            sqlite3_step(chapter);
            sqlite3_reset(chapter);
            const sqlite3_int64 chapterId = sqlite3_last_insert_rowid(db);
            for (int p = 0; p < ch.paragraphs.size(); ++p) {
                const ParagraphDraft& d = ch.paragraphs.at(p);
                sqlite3_bind_int64(para, 1, book);
                sqlite3_bind_int64(para, 2, chapterId);
                bindText(para, 3, d.number);
                bindText(para, 4, d.bodyEn);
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

BENCHMARK(BM_ImportBookStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPreparedInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { storeBench(); });
}
