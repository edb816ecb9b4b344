// Reading a 10,000-paragraph book from a workspace of 50 books and 100,000 paragraphs:
// AppDatabase::getParagraphsByBook against a hand-written SQLite C-API loop over the same query,
// which reads the texts as UTF-8 or as UTF-16 (the faster of the two is the floor). Below it, the
// database layer's reading of one text cell against SQLite's own conversion to UTF-16.
#include "bench_support.h"
#include "db/sqlite_text.h"
#include "models/app_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

constexpr int kBooks = 50;
constexpr int kParagraphs = 100000;
constexpr int kBigBook = 10000;
constexpr int kChaptersPerBook = 20;

struct Library {
    QTemporaryDir dir;
    QString path;
    qint64 bigBookId = 0;
    std::shared_ptr<AppDatabase> db;

    Library() {
        path = bench::workspaceDatabasePath(dir);
        db = AppDatabase::openForPath(path);
        Database& sql = db->sql();
        const QString en = bench::sampleEnglishParagraph();
        const QString ko = bench::sampleKoreanParagraph();
        sql.transaction([&] {
            int left = kParagraphs - kBigBook;
            for (int b = 0; b < kBooks; ++b) {
                const qint64 bookId = sql.insert(
                    QStringLiteral(
                        "INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("book%1").arg(b), QStringLiteral("Book %1").arg(b),
                     QStringLiteral("책 %1").arg(b), b});
                if (b == 0) bigBookId = bookId;
                const int count = b == 0 ? kBigBook : left / (kBooks - b);
                if (b != 0) left -= count;
                QList<qint64> chapters;
                for (int c = 0; c < kChaptersPerBook; ++c)
                    chapters << sql.insert(
                        QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, "
                                       "order_index) VALUES (?, ?, ?, ?, ?)"),
                        {bookId, QStringLiteral("c%1").arg(c), QStringLiteral("Chapter %1").arg(c),
                         QStringLiteral("%1장").arg(c), c});
                for (int p = 0; p < count; ++p)
                    sql.exec(QStringLiteral(
                                 "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                 "note, order_index) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             {bookId, chapters[p * kChaptersPerBook / count], QString::number(p + 1),
                              en.arg(p), ko.arg(p),
                              p % 7 == 0 ? QVariant(QStringLiteral("note %1").arg(p)) : QVariant(), p});
            }
        });
    }
};

Library& library() {
    static Library lib;
    return lib;
}

void BM_GetParagraphsByBook(benchmark::State& state) {
    Library& lib = library();
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<Paragraph> ps = lib.db->getParagraphsByBook(lib.bigBookId);
        rows = ps.size();
        benchmark::DoNotOptimize(ps);
    }
    if (rows != kBigBook) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * rows);
    bench::setTarget(state, "BM_RawLoopUtf8,BM_RawLoopUtf16", 1.2);
}

template <bool Utf16> void rawLoop(benchmark::State& state) {
    Library& lib = library();
    bench::RawBookReader<Utf16> reader(lib.path);
    if (!reader.ok()) {
        state.SkipWithError("prepare failed");
        return;
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<Paragraph> ps = reader.read(lib.bigBookId);
        rows = ps.size();
        benchmark::DoNotOptimize(ps);
    }
    if (rows != kBigBook) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RawLoopUtf8(benchmark::State& state) {
    rawLoop<false>(state);
}
void BM_RawLoopUtf16(benchmark::State& state) {
    rawLoop<true>(state);
}

// The English and Korean texts of the big book's rows, read cell by cell by `read`.
template <class Read> void textCells(benchmark::State& state, Read read) {
    Library& lib = library();
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    sqlite3_open_v2(QFile::encodeName(lib.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, "SELECT body_en, body_ko FROM paragraphs WHERE book_id = ?", -1, &st, nullptr);
    qsizetype units = 0;
    for (auto _ : state) {
        units = 0;
        sqlite3_bind_int64(st, 1, lib.bigBookId);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString en = read(st, 0);
            const QString ko = read(st, 1);
            units += en.size() + ko.size();
            benchmark::DoNotOptimize(en);
            benchmark::DoNotOptimize(ko);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (units == 0) state.SkipWithError("no text read");
}

void BM_TextCellsAsTheDatabaseReadsThem(benchmark::State& state) {
    textCells(state, [](sqlite3_stmt* st, int i) { return SqliteText::column(st, i); });
    bench::setTarget(state, "BM_TextCellsThroughSqliteUtf16", 1.0);
}

void BM_TextCellsThroughSqliteUtf16(benchmark::State& state) {
    textCells(state, [](sqlite3_stmt* st, int i) {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
        return QString::fromUtf16(p, sqlite3_column_bytes16(st, i) / 2);
    });
}

// A repetition is a tenth of a second of a few reads; nine of each, shuffled (main), so that one
// busy moment of a shared machine does not set the median of the figure or of a floor.
BENCHMARK(BM_GetParagraphsByBook)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_RawLoopUtf8)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_RawLoopUtf16)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_TextCellsAsTheDatabaseReadsThem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCellsThroughSqliteUtf16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The figure and its floors read the same file: shuffled repetitions give them the same moments.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, [] { library(); });
}
