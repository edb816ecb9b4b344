// The suggestion list over 20,000 suggestions on 5,000 paragraphs of 50 books beside its statement
// run by the sqlite3 command-line program on the same file (aim: at most 1.3 times).
#include "bench_support.h"

#include "services/analysis/paragraph_suggestion_store.h"
#include "services/sync/kqz_bridge.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelvora {
namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The list's statement as the store runs it, for the command-line floor.
const char* kListStatement =
    "WITH RECURSIVE live(id) AS (SELECT id FROM library_nodes WHERE parent_id = 'root' AND id <> 'library-trash' "
    "UNION SELECT n.id FROM library_nodes n JOIN live l ON n.parent_id = l.id WHERE n.id <> 'library-trash') "
    "SELECT p.id AS pid, p.book_id AS bid, p.number AS num, p.body_en AS en, p.body_ko AS ko, "
    "p.order_index AS ord, b.title_ko AS bko, b.title_en AS ben, s.text, s.status, s.author, s.author_name, "
    "s.created_at FROM kqz_suggestions s "
    "CROSS JOIN kqz_ids i ON i.kind = 'para' AND i.uid = s.uid "
    "CROSS JOIN paragraphs p ON p.id = CAST(i.local AS INTEGER) "
    "CROSS JOIN books b ON b.id = p.book_id "
    "WHERE p.book_id IN (SELECT k.book_id FROM library_book_links k WHERE k.node_id IN (SELECT id FROM live)) ";

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::openEmptyWorkspace(scratch());
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    KqzBridge::install(*db);
    Database& sql = db->sql();
    sql.transaction([&] {
        sql.exec(QStringLiteral("INSERT OR IGNORE INTO library_nodes (id, parent_id, title_ko, title_en) VALUES ('lib', 'root', 'lib', 'lib')"));
        for (int b = 0; b < 50; ++b) {
            const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                                           {QStringLiteral("B%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b)});
            sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES (?, 'lib', ?)"),
                     {QStringLiteral("link-%1").arg(book), book});
            for (int p = 0; p < 100; ++p) {
                const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                             "VALUES (?, ?, 'The light shines upon the world.', '빛이 세상을 비춘다.', ?)"),
                                              {book, QString::number(p + 1), p});
                const QString uid = QStringLiteral("p%1").arg(pid);
                sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"), {QString::number(pid), uid});
                for (int s = 0; s < 4; ++s)
                    sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, author_name, created_at, status) "
                                            "VALUES (?, ?, '빛이 온 세상을 비춘다.', '바탕', 'u1', 'Ann', ?, ?)"),
                             {QStringLiteral("s%1-%2").arg(pid).arg(s), uid, QStringLiteral("2025-01-0%1T00:00:00Z").arg(s + 1),
                              s == 3 ? QStringLiteral("open") : QStringLiteral("accepted")});
            }
        }
    });
}

void BM_SuggestionParaList20000(benchmark::State& state) {
    prepare();
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    size_t rows = 0;
    for (auto _ : state)
        rows = ParagraphSuggestionStore::suggestionParaList(*db).size();
    state.counters["paragraphs"] = double(rows);
}
BENCHMARK(BM_SuggestionParaList20000)->Unit(benchmark::kMillisecond);

void BM_Sqlite3CliSameStatement(benchmark::State& state) {
    prepare();
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString path = sessionDatabase()->sql().path();
    const QString statement = QString::fromLatin1(kListStatement) +
                              QStringLiteral("ORDER BY b.title_ko, b.title_en, p.order_index, p.id, s.created_at, s.rowid;");
    for (auto _ : state) {
        QProcess p;
        p.start(cli, {QStringLiteral("-readonly"), path, statement});
        p.waitForFinished(120000);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_Sqlite3CliSameStatement)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
