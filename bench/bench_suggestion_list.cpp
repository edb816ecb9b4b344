// The suggestion list over 20,000 suggestions on 5,000 paragraphs of 50 books beside its statement
// run by the sqlite3 command-line program on the same file (aim: at most 1.3 times), and the
// reader's suggestion state of a 2,000-paragraph book with 5,000 analysis rows beside a plain
// SQLite loop over the same four statements (aim: at most 1.5 times).
#include "bench_support.h"

#include "services/analysis/paragraph_suggestion_store.h"
#include "services/sync/bridge/kqz_bridge.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelvora {
namespace {

// The directory is made on the first call and, being a function's static, lasts until the process
// ends, so the workspace opened in it outlives each benchmark. QTemporaryDir then removes it with
// its contents.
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

// Called at the head of each benchmark that needs the library. Google Benchmark may enter a
// benchmark function several times while it settles on an iteration count, so the flag keeps later
// entries from opening a second workspace and inserting the rows again.
void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::openEmptyWorkspace(scratch());
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    KqzBridge::install(*db);
    Database& sql = db->sql();
    // One transaction holds more than 30,000 inserts. Outside it SQLite would commit each
    // statement on its own, and the setup would take far longer.
    sql.transaction([&] {
        // The statement's recursive walk starts at the children of 'root', so this node is what
        // makes the books below it count as live.
        sql.exec(QStringLiteral("INSERT OR IGNORE INTO library_nodes (id, parent_id, title_ko, title_en) VALUES ('lib', 'root', 'lib', 'lib')"));
        for (int b = 0; b < 50; ++b) {
            const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                                           {QStringLiteral("B%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b)});
            // Without this link the statement's book_id filter would drop all paragraphs of the
            // book.
            sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES (?, 'lib', ?)"),
                     {QStringLiteral("link-%1").arg(book), book});
            for (int p = 0; p < 100; ++p) {
                const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                             "VALUES (?, ?, 'The light shines upon the world.', '빛이 세상을 비춘다.', ?)"),
                                              {book, QString::number(p + 1), p});
                // The id row ties a paragraph to its suggestions: paragraph 7 gets local '7' and
                // uid "p7". The list's statement finds the row by uid and casts local back to an
                // integer to reach the paragraph.
                const QString uid = QStringLiteral("p%1").arg(pid);
                sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"), {QString::number(pid), uid});
                // Four suggestions on each of 50 × 100 paragraphs make the 20,000. Their times
                // rise with s, so the newest is the open one and the three before it are accepted.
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
    // Setup is done before the loop, so the time is that of the store's call alone, including the
    // building of its result.
    for (auto _ : state)
        rows = ParagraphSuggestionStore::suggestionParaList(*db).size();
    state.counters["paragraphs"] = double(rows);
}
BENCHMARK(BM_SuggestionParaList20000)->Unit(benchmark::kMillisecond);

// Each iteration starts a process, opens the file and prints every row as text, so the figure
// holds more than the query itself.
void BM_Sqlite3CliSameStatement(benchmark::State& state) {
    prepare();
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString path = sessionDatabase()->sql().path();
    // The ordering is joined on here, relying on the space that ends kListStatement. Paragraph id
    // splits equal order_index values and rowid splits equal times, which makes the order of rows
    // fixed.
    const QString statement = QString::fromLatin1(kListStatement) +
                              QStringLiteral("ORDER BY b.title_ko, b.title_en, p.order_index, p.id, s.created_at, s.rowid;");
    for (auto _ : state) {
        QProcess p;
        p.start(cli, {QStringLiteral("-readonly"), path, statement});
        // QProcess gathers the output while it waits, so a long listing does not fill the pipe and
        // stall the child.
        p.waitForFinished(120000);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_Sqlite3CliSameStatement)->Unit(benchmark::kMillisecond);

// --- the reader's state of one book --------------------------------------------------------------

const char* kBookRows =
    "SELECT p.id AS pid, s.sid, s.uid, s.book_uid, s.text, s.base, s.author, s.author_name, s.created_at, "
    "s.status, s.decided_by, s.decided_name, s.decided_at, s.note FROM paragraphs p "
    "CROSS JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) "
    "CROSS JOIN kqz_suggestions s ON s.uid = i.uid WHERE p.book_id = ? ";

// Zero means the book is not made yet. prepareBook writes the new row's id through this reference,
// so one value serves as both guard and key.
qint64& readerBook() {
    static qint64 id = 0;
    return id;
}

// A book of 2,000 paragraphs with 5,000 analysis suggestions, beside the list's library.
void prepareBook() {
    // This has to come first: it opens the workspace whose session database is used below.
    prepare();
    if (readerBook()) return;
    Database& sql = sessionDatabase()->sql();
    sql.transaction([&] {
        // The book gets no row in library_book_links, so the list's statement passes over it and
        // still returns 20,000 rows, whichever benchmark ran first.
        readerBook() = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('R', 'R', '알', 0)"));
        for (int p = 0; p < 2000; ++p) {
            const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                         "VALUES (?, ?, 'Light.', '빛.', ?)"),
                                          {readerBook(), QString::number(p + 1), p});
            const QString uid = QStringLiteral("p%1").arg(pid);
            sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"), {QString::number(pid), uid});
            // Even p gets two rows and odd p three: 1,000 × 2 + 1,000 × 3 = 5,000. The first of
            // each paragraph is open, which gives 2,000 open and 3,000 accepted. Each note carries
            // the marker that the fourth raw statement looks for.
            for (int s = 0; s < (p % 2 ? 3 : 2); ++s)
                sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, author_name, created_at, status, note) "
                                        "VALUES (?, ?, '빛이다.', '빛.', 'qrv-intelligence', 'QRV', ?, ?, ?)"),
                         {QStringLiteral("r%1-%2").arg(pid).arg(s), uid, QStringLiteral("2025-02-0%1T00:00:00Z").arg(s + 1),
                          s == 0 ? QStringLiteral("open") : QStringLiteral("accepted"),
                          QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":1,\"old\":\"a\",\"new\":\"b\"}]")});
        }
    });
}

void BM_ReaderStateForBook2000(benchmark::State& state) {
    prepareBook();
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParagraphSuggestionStore::readerStateForBook(*db, readerBook()).analysisRows.size());
}
BENCHMARK(BM_ReaderStateForBook2000)->Unit(benchmark::kMillisecond);

void BM_RawSqliteReaderStatements(benchmark::State& state) {
    prepareBook();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(sessionDatabase()->sql().path()).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::string base = kBookRows;
    // On this book the four return 2,000, 2,000, 3,000 and 5,000 rows, so one pass steps through
    // 12,000 rows of 14 columns.
    const std::string statements[] = {base + "AND s.status = 'open'",
                                      base + "AND s.status = 'open' ORDER BY s.created_at, s.rowid",
                                      base + "AND s.status <> 'open'",
                                      base + "AND s.note LIKE ? AND s.status <> 'kept' ORDER BY s.created_at, s.rowid"};
    QList<sqlite3_stmt*> prepared;
    // Prepared once outside the loop, so parsing and planning the SQL stay out of the measured
    // time.
    for (const std::string& sql : statements) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
        prepared << st;
    }
    // SQLITE_STATIC makes SQLite keep the pointer without copying the bytes, so this buffer must
    // live, unchanged, as long as the statements are stepped.
    const QByteArray like = QStringLiteral("%\u27E6R\u27E7%").toUtf8();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (int k = 0; k < prepared.size(); ++k) {
            sqlite3_stmt* st = prepared[k];
            sqlite3_bind_int64(st, 1, readerBook());
            // Only the fourth statement has a second parameter.
            if (k == 3) sqlite3_bind_text(st, 2, like.constData(), int(like.size()), SQLITE_STATIC);
            // Every column becomes a QString, so the floor pays for decoding text as well as for
            // stepping. A NULL column gives a null pointer with zero bytes, which adds nothing to
            // the sum.
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    bytes += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)).size();
            // Needed before the next pass: SQLite refuses to bind to a statement that has been
            // stepped and not reset.
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Statements go before the connection, since sqlite3_close fails with SQLITE_BUSY and leaves
    // it open while any remain.
    for (sqlite3_stmt* st : prepared)
        sqlite3_finalize(st);
    sqlite3_close(raw);
}
BENCHMARK(BM_RawSqliteReaderStatements)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

// No setup function is passed: each benchmark calls its own, so a run without the reader
// benchmarks never builds their book.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
