// Reading a 10,000-paragraph book from a workspace of 50 books and 100,000 paragraphs:
// AppDatabase::getParagraphsByBook against a hand-written SQLite C-API loop over the same query.
#include "bench_support.h"
#include "models/app_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
        path = dir.path() + "/ws/db/tavir_scripture.sqlite";
        db = AppDatabase::openForPath(path);
        Database& sql = db->sql();
        const QString en =
            QStringLiteral("And the word went out over the hills, and those who heard it kept it in "
                           "their hearts through the long winter of the years that followed %1.");
        const QString ko =
            QStringLiteral("그리고 그 말씀이 언덕 너머로 퍼져 나갔고, 그것을 들은 이들은 뒤따른 "
                           "긴 겨울 동안 마음에 간직하였다 %1.");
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

// The same statement the database object runs.
const QByteArray& bookQuery() {
    static const QByteArray sql =
        (QStringLiteral("SELECT ") + Paragraphs::def().selectList() +
         QStringLiteral(" FROM paragraphs WHERE book_id = ? ORDER BY chapter_id ASC, "
                        "order_index ASC"))
            .toUtf8();
    return sql;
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
}

template <bool Utf16> void rawLoop(benchmark::State& state) {
    Library& lib = library();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(lib.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, bookQuery().constData(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError("prepare failed");
        return;
    }
    auto text = [st](int i) {
        if constexpr (Utf16) {
            const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
            return QString::fromUtf16(p, sqlite3_column_bytes16(st, i) / 2);
        } else {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        }
    };
    auto optText = [&](int i) {
        return sqlite3_column_type(st, i) == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(i));
    };
    auto optInt = [st](int i) {
        return sqlite3_column_type(st, i) == SQLITE_NULL ? std::nullopt
                                                         : std::optional<qint64>(sqlite3_column_int64(st, i));
    };
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<Paragraph> ps;
        sqlite3_bind_int64(st, 1, lib.bigBookId);
        while (sqlite3_step(st) == SQLITE_ROW) {
            Paragraph p;
            p.id = sqlite3_column_int64(st, 0);
            p.bookId = sqlite3_column_int64(st, 1);
            p.chapterId = optInt(2);
            p.number = optText(3);
            p.bodyEn = text(4);
            p.bodyKo = text(5);
            p.bodyOriginal = optText(6);
            p.note = optText(7);
            p.orderIndex = sqlite3_column_int64(st, 8);
            p.updatedAt = sqlite3_column_int64(st, 9);
            ps.append(std::move(p));
        }
        sqlite3_reset(st);
        rows = ps.size();
        benchmark::DoNotOptimize(ps);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != kBigBook) state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RawLoopUtf8(benchmark::State& state) {
    rawLoop<false>(state);
}
void BM_RawLoopUtf16(benchmark::State& state) {
    rawLoop<true>(state);
}

BENCHMARK(BM_GetParagraphsByBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLoopUtf16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { library(); });
}
