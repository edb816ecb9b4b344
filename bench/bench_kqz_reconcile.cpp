// The reconcile pass the sync service runs after other devices' library rows arrive:
// - a pass that finds nothing to do over 2,000 synced folders, 5,000 books and 200,000 seen
//   paragraph rows, beside the sqlite3 program running the pass's reads on the same file;
// - 10,000 new translations applied, beside a raw C-API loop making the same para_extras,
//   history and kqz_seen writes in one transaction;
// - ten books to import, of which one pass imports eight: the pass less its imports and waits.
#include "bench_support.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace zelvora;

namespace {

// Sizes of the settled library. With b % kFolders placing the books, f0 to f999 hold three books
// each and f1000 to f1999 two.
constexpr int kFolders = 2000;
constexpr int kBooks = 5000;
// Spread as p % kBooks, these come to 40 paragraph rows a book.
constexpr int kSeenParas = 200000;
constexpr int kNewTranslations = 10000;

// Needs a live TempHome, since the current one is looked up again on each call; the databases of
// this program lie beneath it.
QString base() {
    return test::TempHome::current()->path();
}

// One fixed time for all the rows. kqz_paras.edited_at and kqz_seen.edited_at must be equal for a
// paragraph to count as seen, so a clock read per row would turn the settled library into one with
// work to do.
const QString kNow = QStringLiteral("2026-01-01T00:00:00.000Z");

// Notes kept in memory, as the paragraph extras service keeps them, written through to the table.
struct Notes {
    // Shared, so the database object lives at least as long as the callbacks that write through
    // it.
    std::shared_ptr<AppDatabase> db;
    // Keyed by local paragraph id and empty at the start of a benchmark. A paragraph without a
    // note reads as a null QString, which compares equal to the empty base the translation rows
    // carry.
    QHash<qint64, QString> cache;
    // The callback holds this object's address, as does the one from writer(): the Notes must stay
    // in place and outlive the reconcile call that uses them.
    KqzBridge::NoteReader reader() {
        return [this](qint64 id) { return cache.value(id); };
    }
    KqzBridge::NoteWriter writer() {
        return [this](qint64 id, const QString& text) {
            // Paragraph 7 is stored under the key userNote:7, the same form
            // BM_RawTranslationWrites binds.
            db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)"),
                           {QStringLiteral("userNote:%1").arg(id), text});
            // Kept in step with the table, so a read later in the same pass gets the text just
            // written.
            cache.insert(id, text);
        };
    }
};

// Answers every request with no book id and without suspending. The lambda captures nothing, so
// its coroutine depends on no closure state.
KqzBridge::PackageImporter noImports() {
    return [](QString, QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
}

// A library whose synced rows all agree with it: what a device holds between exchanges.
std::shared_ptr<AppDatabase> settledLibrary() {
    // Built on the first call and then shared by the three benchmarks that read it. They call it
    // before their timed loops, so the long fill stays out of the figures, and the database stays
    // open until the program ends.
    static const std::shared_ptr<AppDatabase> db = [] {
        auto adb = AppDatabase::openForPath(QDir(base()).filePath(QStringLiteral("bench-reconcile.sqlite")));
        // The repository call below is handed no database, so the session's one has to be set
        // before it.
        setSessionDatabase(adb);
        LibraryTreeRepository::instance().ensureInitialized();
        KqzBridge::install(*adb);
        // This device is devB while the paragraph rows below come from devA, so the pass has to
        // look at them as another device's rows.
        KqzBridge::setIdentity(*adb, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
        Database& sql = adb->sql();
        // One transaction for the whole fill: with over 400,000 inserts, a commit for each
        // statement would dominate the setup.
        sql.transaction([&] {
            for (int f = 0; f < kFolders; ++f) {
                const QString uid = QStringLiteral("f%1").arg(f);
                // Folders f0 to f19 sit at the top and the rest hang twenty to a parent: f45 goes
                // under f2 at place 5, and f1999 under f99, which is under f4. The parent's number
                // is smaller than the child's, so a parent's row exists before its children's. f0
                // gets no children, as f / 20 is 0 just for the top folders.
                const QString parentUid = f < 20 ? QString() : QStringLiteral("f%1").arg(f / 20);
                const QString parent = f < 20 ? QStringLiteral("root") : QStringLiteral("kqz-f%1").arg(f / 20);
                const QString ko = QStringLiteral("폴더 %1").arg(f), en = QStringLiteral("Folder %1").arg(f);
                sql.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, kind) "
                                        "VALUES (?, ?, ?, ?, ?, 'library')"),
                         {QStringLiteral("kqz-") + uid, parent, ko, en, f % 20});
                sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, ord, "
                                        "deleted, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                         {uid, parentUid, uid, ko, en, f % 20, kNow});
                // Ties the local node kqz-f45 to the shared uid f45, so that the pass can match
                // the tree with the synced rows.
                sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('folder', ?, ?)"),
                         {QStringLiteral("kqz-") + uid, uid});
                // The last agreed state, written as parent, Korean title and English title: f45
                // gives "f2|폴더 45|Folder 45", and a top folder starts with the bar. It must repeat
                // what the node and the kqz_folders row say; a difference among the three would
                // give the pass a change to handle.
                sql.exec(QStringLiteral("INSERT INTO kqz_lstate (k, v) VALUES (?, ?)"),
                         {QStringLiteral("f:") + uid, parentUid + u'|' + ko + u'|' + en});
                // The agreed place is kept apart under "fo:", and just for folders with a parent,
                // which makes 1,980 rows.
                if (!parentUid.isEmpty())
                    sql.exec(QStringLiteral("INSERT INTO kqz_lstate (k, v) VALUES (?, ?)"),
                             {QStringLiteral("fo:") + uid, QString::number(f % 20)});
            }
            for (int b = 0; b < kBooks; ++b) {
                const QString uid = QStringLiteral("b%1").arg(b), folderUid = QStringLiteral("f%1").arg(b % kFolders);
                const QString ko = QStringLiteral("책 %1").arg(b), en = QStringLiteral("Book %1").arg(b);
                // The new row id is needed twice below: as the link's book_id and, turned to text,
                // as the local side of the uid mapping.
                const qint64 id = sql.insert(
                    QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, ?)"),
                    {uid, ko, en, b});
                sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
                         {QStringLiteral("l") + uid, QStringLiteral("kqz-") + folderUid, id});
                // The package path is made up. The book is already mapped to its uid and linked in
                // its folder, so a settled pass has no cause to open it.
                sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, title_ko, title_en, pkg, deleted, "
                                        "updated_at) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                         {uid, folderUid, ko, en, QStringLiteral("/nowhere/") + uid + QStringLiteral(".qrvpkg"), kNow});
                sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('book', ?, ?)"),
                         {QString::number(id), uid});
                // The same three-part form as for folders, with the folder's uid first: b2007
                // gives "f7|책 2007|Book 2007".
                sql.exec(QStringLiteral("INSERT INTO kqz_lstate (k, v) VALUES (?, ?)"),
                         {QStringLiteral("b:") + uid, folderUid + u'|' + ko + u'|' + en});
            }
            // A row's id joins paragraph and device, as in "p7|devA", so translations of one
            // paragraph from several devices can stand side by side.
            for (int p = 0; p < kSeenParas; ++p) {
                const QString id = QStringLiteral("p%1|devA").arg(p);
                sql.exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, base, dev, author, author_name, "
                                        "edited_at) VALUES (?, ?, ?, 'text', '', 'devA', 'ann', 'Ann', ?)"),
                         {id, QStringLiteral("p%1").arg(p), QStringLiteral("b%1").arg(p % kBooks), kNow});
                // The same id and the same time as the row above: this is what makes the paragraph
                // seen, and the last query of passReads() drops it.
                sql.exec(QStringLiteral("INSERT INTO kqz_seen (id, edited_at) VALUES (?, ?)"), {id, kNow});
            }
        });
        // Run after the fill, so that the query planner's statistics describe the full tables for
        // the pass and for the raw reads alike.
        sql.exec(QStringLiteral("ANALYZE"));
        return adb;
    }();
    return db;
}

// Times repeated passes over one library without resetting it, which works as long as a pass
// leaves nothing changed behind.
void BM_ReconcileNothingToDo(benchmark::State& state) {
    auto db = settledLibrary();
    Notes notes{db, {}};
    KqzBridge::ReconcileOptions options;
    int changed = 0;
    for (auto _ : state)
        changed += test::awaitTask(KqzBridge::reconcile(db, notes.reader(), noImports(), notes.writer(), options), 600000);
    // The sum over all iterations. Anything but 0 means the library and its synced rows disagree,
    // and the time is then not that of an idle pass.
    state.counters["changed"] = double(changed);
    // The floor is found by name, so this string has to follow if the function is renamed.
    bench::setFloor(state, "BM_RawPassReads");
}

// The statements the pass reads its rows with.
const QString& passReads() {
    // One string serves both the C API run and the sqlite3 program. In the joins a book whose
    // folder row is missing is kept by the f.uid IS NULL test, since NULL <> 2 is not true in SQL,
    // and COALESCE gives such a file's folder the state 0. The last query returns paragraph rows
    // of other devices that are unseen or seen at another time; its 'devB' must match the identity
    // set in settledLibrary().
    static const QString reads = QStringLiteral(
        "SELECT k, v FROM kqz_lstate; SELECT uid, node FROM kqz_place; "
        "SELECT * FROM kqz_folders WHERE deleted = 0 ORDER BY ord, uid; "
        "SELECT uid FROM kqz_folders WHERE deleted = 2; SELECT local FROM kqz_ids WHERE kind = 'folder'; "
        "SELECT uid, folder_uid FROM kqz_books WHERE deleted = 1; "
        "SELECT id, parent_id, title_ko, title_en, order_index FROM library_nodes; "
        "SELECT kind, local, uid FROM kqz_ids WHERE kind IN ('folder', 'book'); "
        "SELECT book_id, node_id FROM library_book_links; SELECT id, title_ko, title_en FROM books; "
        "SELECT uid, deleted FROM kqz_folders; "
        "SELECT b.* FROM kqz_books b LEFT JOIN kqz_folders f ON f.uid = b.folder_uid WHERE b.deleted = 0 AND "
        "(f.uid IS NULL OR f.deleted <> 2) ORDER BY b.updated_at DESC, b.uid; "
        "SELECT x.*, COALESCE(f.deleted, 0) FROM kqz_files x LEFT JOIN kqz_folders f ON f.uid = x.folder_uid; "
        "SELECT p.id FROM kqz_paras p LEFT JOIN kqz_seen s ON s.id = p.id WHERE p.dev <> 'devB' AND (s.id IS NULL "
        "OR s.edited_at <> p.edited_at) ORDER BY p.edited_at, p.id;");
    return reads;
}

// The floor: the pass's reads with the C API in this process.
void BM_RawPassReads(benchmark::State& state) {
    auto db = settledLibrary();
    bench::RawStatements reads(db->path(), passReads().toUtf8());
    // No return is needed here: a benchmark skipped before its loop runs no iterations.
    if (!reads.error().empty()) state.SkipWithError(reads.error().c_str());
    // Holds the count of the last run, not a sum, so it shows how many rows one set of reads
    // returns.
    qsizetype rows = 0;
    for (auto _ : state) rows = reads.run();
    state.counters["rows"] = double(rows);
}

// The same reads run by the sqlite3 program on the same file (its start included), for reference.
void BM_SqliteCliPassReads(benchmark::State& state) {
    auto db = settledLibrary();
    // Searches the PATH. A machine without the program gets a skipped benchmark in place of a time
    // for failed starts.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(program, {QStringLiteral("-batch"), QStringLiteral("-readonly"), db->path(), passReads()});
        // Waiting also drains the pipe into the QProcess buffer, so the program does not stall on
        // a full pipe while it prints its rows. The limit is ten minutes.
        p.waitForFinished(600000);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}

// A book of `count` paragraphs with uids, and as many rows of devA from an empty base.
struct Translations {
    std::shared_ptr<AppDatabase> db;
    // Local paragraph ids in insert order: paras.at(i) is the paragraph with uid pt<i>, which the
    // raw loop relies on to write the same pairs.
    QList<qint64> paras;
};

// Fills the file it is given, so each call needs a name not used before; the callers number
// theirs. The database comes back open, as the session's database, and the caller closes it.
Translations freshTranslations(const QString& name) {
    Translations t;
    t.db = AppDatabase::openForPath(QDir(base()).filePath(name));
    setSessionDatabase(t.db);
    LibraryTreeRepository::instance().ensureInitialized();
    KqzBridge::install(*t.db);
    KqzBridge::setIdentity(*t.db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
    Database& sql = t.db->sql();
    sql.transaction([&] {
        const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES ('t', 't', 't', 0)"));
        sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('book', ?, 'bt')"), {QString::number(book)});
        for (int i = 0; i < kNewTranslations; ++i) {
            const qint64 p = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, order_index) VALUES (?, ?, 'k', ?)"),
                                        {book, QString::number(i), i});
            t.paras.append(p);
            // Without this mapping an incoming row, which names just the shared uid, could not be
            // traced to the local paragraph.
            sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"),
                     {QString::number(p), QStringLiteral("pt%1").arg(i)});
            // No kqz_seen row is written, so all 10,000 count as new. The empty base agrees with
            // paragraphs that have no note yet, so there is no local text for the translation to
            // clash with.
            sql.exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, base, dev, author, author_name, "
                                    "edited_at) VALUES (?, ?, 'bt', ?, '', 'devA', 'ann', 'Ann', ?)"),
                     {QStringLiteral("pt%1|devA").arg(i), QStringLiteral("pt%1").arg(i), QStringLiteral("번역 %1").arg(i), kNow});
        }
    });
    return t;
}

void BM_ReconcileTenThousandTranslations(benchmark::State& state) {
    // Static, because the function is called again for each repetition and must not come back to a
    // file an earlier call has filled.
    static int run = 0;
    int changed = 0;
    for (auto _ : state) {
        // Filling takes far more inserts than the pass is measured for, so it is kept out of the
        // time. A new database is needed each time, since a second pass over the same one would
        // find its rows seen.
        state.PauseTiming();
        Translations t = freshTranslations(QStringLiteral("bench-tr-%1.sqlite").arg(++run));
        Notes notes{t.db, {}};
        state.ResumeTiming();
        changed += test::awaitTask(
            KqzBridge::reconcile(t.db, notes.reader(), noImports(), notes.writer(), KqzBridge::ReconcileOptions{}), 600000);
        state.PauseTiming();
        // Closed while the clock is stopped, so work done at closing, such as a checkpoint, is not
        // charged to the pass. BM_RawTranslationWrites leaves its close out too.
        t.db->close();
        state.ResumeTiming();
    }
    // Divided by the iterations: 30,000 applied over three iterations show as 10,000.
    state.counters["applied"] = benchmark::Counter(double(changed), benchmark::Counter::kAvgIterations);
    bench::setFloor(state, "BM_RawTranslationWrites");
}

// The floor: the same writes through the C API alone, prepared, in one transaction.
void BM_RawTranslationWrites(benchmark::State& state) {
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Translations t = freshTranslations(QStringLiteral("bench-raw-%1.sqlite").arg(++run));
        const QString path = t.db->path();
        // The filling connection is closed first, so the raw one has the file to itself.
        t.db->close();
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &raw);
        // Set ahead of BEGIN, since SQLite cannot switch to or from WAL inside a transaction.
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt *note = nullptr, *history = nullptr, *seen = nullptr;
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)", -1, &note, nullptr);
        sqlite3_prepare_v2(raw, "INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, note, "
                                "changed_at) VALUES (?, 'userNote', '', ?, 'KQZ01 \xe2\x86\x90 Ann', ?)", -1, &history, nullptr);
        sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO kqz_seen (id, edited_at) VALUES (?, ?)", -1, &seen, nullptr);
        for (int i = 0; i < kNewTranslations; ++i) {
            // The keys and texts are built within the timed part, because the pass has to build
            // them as well.
            const QByteArray key = QStringLiteral("userNote:%1").arg(t.paras.at(i)).toUtf8();
            const QByteArray text = QStringLiteral("번역 %1").arg(i).toUtf8();
            const QByteArray id = QStringLiteral("pt%1|devA").arg(i).toUtf8();
            const QByteArray now = kNow.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes: the arrays end with this turn of the
            // loop, while a binding outlives the reset.
            sqlite3_bind_text(note, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(note);
            // A stepped statement must be reset before it is bound again. The old bindings remain,
            // so each turn sets every parameter anew.
            sqlite3_reset(note);
            sqlite3_bind_int64(history, 1, t.paras.at(i));
            sqlite3_bind_text(history, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(history, 3, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            sqlite3_step(history);
            sqlite3_reset(history);
            sqlite3_bind_text(seen, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(seen, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            sqlite3_step(seen);
            sqlite3_reset(seen);
        }
        sqlite3_finalize(note);
        sqlite3_finalize(history);
        sqlite3_finalize(seen);
        // The commit belongs to the time, as the writes are not durable without it.
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(raw);
        state.ResumeTiming();
    }
}

// Ten books whose packages are here; the importer stands in for the package service and records
// its own time, which the figure leaves out together with the waits between imports.
void BM_FirstPassOfTenImports(benchmark::State& state) {
    static int run = 0;
    // Set anew in each iteration, so the counter reports the last one.
    double outsideImports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = QDir(base()).filePath(QStringLiteral("ten-%1").arg(++run));
        const QString pkgDir = folder + QStringLiteral("/KqzPackages");
        // Creates the iteration's folder together with the package folder, and so has to come
        // before the database is opened inside it.
        QDir().mkpath(pkgDir);
        auto db = AppDatabase::openForPath(folder + QStringLiteral("/db.sqlite"));
        setSessionDatabase(db);
        LibraryTreeRepository::instance().ensureInitialized();
        KqzBridge::install(*db);
        KqzBridge::setIdentity(*db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
        for (int b = 0; b < 10; ++b) {
            const QString pkg = pkgDir + QStringLiteral("/bimp%1.qrvpkg").arg(b);
            QFile f(pkg);
            // The bytes do not matter: the importer below takes the uid from the file name and
            // does not open the package.
            if (f.open(QIODevice::WriteOnly)) f.write("pkg");
            db->sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, title_ko, title_en, pkg, deleted, "
                                          "updated_at) VALUES (?, '~', 't', 't', ?, 0, ?)"),
                           {QStringLiteral("bimp%1").arg(b), pkg, kNow});
        }
        Notes notes{db, {}};
        qint64 importNs = 0;
        // The database is captured by value and the running time by reference. The closure is
        // named and outlives the awaited call, which a coroutine lambda with captures needs. Path
        // and target are taken by value, so they live in the coroutine's own frame.
        KqzBridge::PackageImporter importer = [db, &importNs](QString path, QString into) -> QCoro::Task<std::optional<qint64>> {
            QElapsedTimer t;
            t.start();
            // The name bimp3.qrvpkg gives bimp3, the uid of its kqz_books row.
            const QString uid = QFileInfo(path).completeBaseName();
            const qint64 id = db->sql().insert(
                QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, 't', 't', 0)"), {uid});
            db->sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
                           {QStringLiteral("l") + uid, into, id});
            // Ties the new local book to its synced row; without it the pass would have no sign
            // that bimp3 has arrived.
            KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(id), uid);
            importNs += t.nsecsElapsed();
            co_return id;
        };
        KqzBridge::ReconcileOptions options;
        options.pkgDir = pkgDir;
        // A second clock beside the framework's, whose figure takes in the imports and the waits
        // as well.
        QElapsedTimer whole;
        state.ResumeTiming();
        whole.start();
        const int n = test::awaitTask(KqzBridge::reconcile(db, notes.reader(), importer, notes.writer(), options), 600000);
        const double ms = whole.nsecsElapsed() / 1e6;
        state.PauseTiming();
        // The subtraction below counts on exactly eight imports; with another number the seven
        // waits would be wrong.
        if (n != 8) state.SkipWithError("the first pass did not import eight books");
        // Seven waits of 250 ms come before the second to the eighth import.
        outsideImports = ms - importNs / 1e6 - 7 * 250.0;
        KqzBridge::takeImportsDeferred();
        db->close();
        state.ResumeTiming();
    }
    state.counters["pass_less_imports_ms"] = outsideImports;
}

} // namespace

// A pass over the whole library takes a tenth of a second or more: half a second a repetition
// holds several, and the median of three is as steady as with two seconds each.
BENCHMARK(BM_ReconcileNothingToDo)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawPassReads)->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The wait is the program's: half a second of real time, not of this process's time.
BENCHMARK(BM_SqliteCliPassReads)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
// A fixed count, since every iteration first fills a new database off the clock; a count sought by
// minimum time could repeat that fill many times over.
BENCHMARK(BM_ReconcileTenThousandTranslations)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawTranslationWrites)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPassOfTenImports)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
