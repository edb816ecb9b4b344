// A workspace switch to a library of 50 books, 100,000 paragraphs and 200,000 paragraph extras:
// the file opens, every service binds to it and the library tree loads.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {
// The sizes divide without remainder: 100,000 / 50 is 2,000 paragraphs a book, and 2,000 / 20 is
// 100 a chapter. A paragraph count that is not a multiple of the book count would be rounded down
// and insert fewer rows.
constexpr int kBooks = 50;
constexpr int kChaptersPerBook = 20;
constexpr int kParagraphs = 100000;
constexpr int kExtras = 200000;

// The library workspace, generated once per process.
const DatabaseWorkspace& library() {
    // A function-local static: the first call builds the library, and later runs of the benchmark
    // get the same workspace back.
    static const DatabaseWorkspace ws = [] {
        const QString folder =
            QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench/Library"));
        QDir().mkpath(folder);
        auto& svc = DatabaseWorkspaceService::instance();
        svc.initialize();
        const DatabaseWorkspace created = svc.createWorkspace(QStringLiteral("Library"), folder, false);

        auto adb = AppDatabase::openForPath(created.databaseFilePath());
        Database& sql = adb->sql();
        const QString en =
            QStringLiteral("And the word went out over the hills, and those who heard it kept it "
                           "in their hearts through the long winter %1.");
        const QString ko =
            QStringLiteral("그리고 그 말씀이 언덕 너머로 퍼져 나갔고, 그것을 들은 이들은 긴 겨울 "
                           "동안 마음에 간직하였다 %1.");
        // The ids returned by the paragraph inserts form the keys of the extras, so the paragraphs
        // have to be written first.
        QList<qint64> paragraphIds;
        // One transaction holds all of the roughly 301,000 inserts; without it SQLite would commit
        // each statement on its own, which is far slower.
        sql.transaction([&] {
            for (int b = 0; b < kBooks; ++b) {
                const qint64 bookId = sql.insert(
                    QStringLiteral(
                        "INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("book%1").arg(b), QStringLiteral("Book %1").arg(b),
                     QStringLiteral("책 %1").arg(b), b});
                // Fresh for each book, so a paragraph can only be given a chapter of its own book.
                QList<qint64> chapters;
                for (int c = 0; c < kChaptersPerBook; ++c)
                    chapters << sql.insert(
                        QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, "
                                       "order_index) VALUES (?, ?, ?, ?, ?)"),
                        {bookId, QStringLiteral("c%1").arg(c), QStringLiteral("Chapter %1").arg(c),
                         QStringLiteral("%1장").arg(c), c});
                const int count = kParagraphs / kBooks;
                // Multiplying before dividing fills the chapters evenly and in order: p = 99 gives
                // 99 * 20 / 2000 = 0, p = 100 gives 1 and p = 1999 gives 19, the last index. The
                // number put into the text restarts with each book, so all books hold the same
                // 2,000 sentences.
                for (int p = 0; p < count; ++p)
                    paragraphIds << sql.insert(
                        QStringLiteral(
                            "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                            "order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                        {bookId, chapters[p * kChaptersPerBook / count], QString::number(p + 1), en.arg(p),
                         ko.arg(p), p});
            }
            sql.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT "
                               "NOT NULL)"));
            // Every paragraph has its own translation, half a bookmark, the rest notes and highlights.
            const QString insert = QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)");
            int written = 0;
            // The index goes through all paragraph ids before the kind changes, so no key repeats:
            // i = 0 writes the first paragraph's userNote, i = 100,000 (round 1) its bookmark. A
            // repeated key would replace the earlier row and leave fewer rows than counted.
            for (int i = 0; written < kExtras; ++i) {
                const QString id = QString::number(paragraphIds[i % paragraphIds.size()]);
                const int round = i / int(paragraphIds.size());
                const char* kinds[] = {"userNote", "bookmark", "note2", "highlight"};
                const QString kind = QString::fromLatin1(kinds[round % 4]);
                const QString value = kind == QLatin1String("highlight")
                                          ? QStringLiteral("[{\"q\":\"말씀\",\"c\":\"y\",\"l\":\"ko\"}]")
                                          : QStringLiteral("사용자 번역 문장 %1").arg(id);
                sql.exec(insert, {kind + QLatin1Char(':') + id, value});
                ++written;
            }
        });
        // This handle is closed before the timed loop opens the same file through the service.
        adb->close();
        return created;
    }();
    return ws;
}

void BM_WorkspaceSwitch(benchmark::State& state) {
    // Fetched ahead of the loop, so generating the library on first use is not timed.
    const DatabaseWorkspace& ws = library();
    auto& svc = DatabaseWorkspaceService::instance();
    for (auto _ : state) {
        svc.openWorkspace(ws.id());
        benchmark::DoNotOptimize(LibraryTreeRepository::instance().nodes().size());
    }
    // Both counters are read after the loop, so these lookups add nothing to the measured time.
    state.counters["bookLinks"] = double(LibraryTreeRepository::instance().bookLinks().size());
    state.counters["userNoteOf1"] = double(ParagraphExtrasService::instance().userNoteOf(1).size());
}
} // namespace

BENCHMARK(BM_WorkspaceSwitch)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(
        argc, argv, [] { Preferences::setInstance(std::make_unique<MemoryPreferences>()); });
}
