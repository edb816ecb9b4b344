// Writing and reading a book package of a 10,000-paragraph book with a 20 MB attachment, against
// the zip tool on the same files, and the unzip tool followed by raw SQLite inserts of the same rows.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "services/packages/package_json.h"
#include "services/packages/same_book_ask.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <memory>

using namespace zelvora;

namespace {

// Times a book package's export and import beside outside yardsticks working on the same material.
// One shared fixture fills a workspace, exports its book once and unpacks that package, so the zip
// run, the unzip run and the import start from its results. The raw SQLite rows go into the same
// database file through a second connection. Loops that add files or rows take them out again with
// the clock stopped, because later iterations and benchmarks use the same fixture.
constexpr int kParagraphs = 10000;
// Notes hang on every fifth paragraph, so the highest index used is 1999 * 5 = 9995, just inside
// the 10,000 ids. A larger value needs more paragraphs or a smaller stride, here and in
// RawBookRows.
constexpr int kNotes = 2000;
// Histories hang on every seventh paragraph: the last is ids[999 * 7] = ids[6993], which must stay
// below kParagraphs.
constexpr int kHistories = 1000;
// The LL suffix makes the product 64-bit. It comes to 20,971,520 bytes, a multiple of four, which
// the 32-bit random fill relies on.
constexpr qint64 kAttachmentBytes = 20LL * 1024 * 1024;

class CopyEveryTime : public SameBookAsk {
  public:
    // The coroutine returns without awaiting anything, so an import that asks is answered at once
    // and no dialog time enters the measurement.
    QCoro::Task<QString> ask(QString, QString) override { co_return QStringLiteral("copy"); }
};

// The directory is the first member and so is destroyed last, after the strings that name paths in
// it.
struct Library {
    QTemporaryDir dir;
    QString wsFolder;
    qint64 bookId = 0;
    QString attachment;
    QString package;        // one export, kept for the import and the tools
    QString looseFolder;    // the package's files unpacked, for zip

    Library() {
        wsFolder = bench::openEmptyWorkspace(dir);
        // Each import comes in as a book of its own instead of merging into the exported one.
        static CopyEveryTime copy;
        // The service is handed a plain pointer, so the answerer is static: it has to outlive this
        // constructor and be there for imports made much later.
        SameBookAsk::setCurrent(&copy);

        // Incompressible bytes, as a real PDF's streams are.
        attachment = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("sources")) + QStringLiteral("/big.pdf");
        // Zeroing 20 MB would be wasted work, as the random fill overwrites the whole buffer.
        QByteArray bytes(kAttachmentBytes, Qt::Uninitialized);
        // A fixed seed gives the same attachment in every run, so package sizes and times can be
        // compared between runs.
        QRandomGenerator rng(7);
        // fillRange counts 32-bit words, not bytes: 20,971,520 / 4 = 5,242,880 words.
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile f(attachment);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Closing flushes Qt's buffer, so the file is complete before the export further down
        // reads it.
        f.close();

        Database& sql = database().sql();
        const QString en = bench::sampleEnglishParagraph();
        const QString ko = bench::sampleKoreanParagraph();
        QList<qint64> ids;
        // One transaction covers the 13,001 inserts (1 book, 10,000 paragraphs, 1,000 histories,
        // 2,000 notes). Left to themselves they would each commit separately and setup would take
        // far longer.
        sql.transaction([&] {
            bookId = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index, pdf_path) "
                                               "VALUES ('big', 'Big Book', '큰 책', 0, ?)"),
                                {attachment});
            // ids grows in paragraph order, so ids[k] is the row id of the paragraph numbered k +
            // 1. The two loops below depend on that.
            for (int p = 0; p < kParagraphs; ++p)
                ids << sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                 "order_index) VALUES (?, ?, ?, ?, ?)"),
                                  {bookId, QString::number(p + 1), en.arg(p), ko.arg(p), p});
            for (int h = 0; h < kHistories; ++h)
                sql.exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, "
                                        "new_value) VALUES (?, 'bodyKo', 'old', 'new')"),
                         {ids[h * 7]});
            // The key joins a prefix and a paragraph's row id: for n = 3 it is ids[15], the
            // paragraph numbered 16.
            for (int n = 0; n < kNotes; ++n)
                sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"),
                         {QStringLiteral("userNote:%1").arg(ids[n * 5]), ko.arg(n)});
        });
        // The notes were written with plain SQL behind the service's back, so it reloads them
        // before the export runs.
        ParagraphExtrasService::instance().ensureTableAndReload(database());
        package = test::awaitTask(BookPackageService::instance().exportBook(bookId), 120000);

        looseFolder = dir.filePath(QStringLiteral("loose"));
        for (const ZipFileEntry& e : readZipFileEntries(package)) {
            const QString out = looseFolder + QLatin1Char('/') + e.name;
            // Entry names may contain folders, and QFile does not create missing parents when it
            // opens a file for writing.
            QDir().mkpath(QFileInfo(out).absolutePath());
            QFile w(out);
            w.open(QIODevice::WriteOnly);
            w.write(e.bytes);
        }
    }
};

// The fixture is built on the first call and shared from then on. A benchmark that changes it has
// to put it back, or the ones after it measure something else.
Library& library() {
    static Library lib;
    return lib;
}

// Success means the tool started, ended within two minutes and returned 0. An empty folder leaves
// the child in this process's working directory. The exit code is looked at after waitForFinished
// succeeds, since it means nothing for a process that did not finish.
bool runTool(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

void BM_PackageExport(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        // The service returns a coroutine task, and awaitTask blocks here until it is done, so the
        // measured span covers the whole export and not just its start.
        const QString path = test::awaitTask(BookPackageService::instance().exportBook(lib.bookId), 120000);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    // The floor is found by its benchmark's name as a string, so renaming that function means
    // changing this text too.
    bench::setFloor(state, "BM_ZipToolOfTheSameFiles");
}

void BM_ZipToolOfTheSameFiles(benchmark::State& state) {
    Library& lib = library();
    const QString out = lib.dir.filePath(QStringLiteral("tool.zip"));
    for (auto _ : state) {
        // Running inside the loose folder and packing "." keeps the entry names relative. The
        // archive is written beside that folder, not in it, so zip does not meet its own output.
        if (!runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), out, QStringLiteral(".")},
                     lib.looseFolder))
            state.SkipWithError("zip failed");
        state.PauseTiming();
        // zip updates an archive that already exists, so leaving this file would make the next
        // iteration time an update instead of a fresh pack.
        QFile::remove(out);
        state.ResumeTiming();
    }
}

void BM_PackageImport(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        const qint64 id = test::awaitTask(BookPackageService::instance().importPackage(lib.package), 120000);
        state.PauseTiming();
        // The imported copy is removed again, links and book, so the database does not grow by
        // 10,000 paragraphs an iteration and slow the later imports.
        LibraryTreeRepository::instance().removeAllLinksForBook(id);
        ScriptureRepository::instance().deleteBook(id);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_UnzipThenRawInsert");
}

void BM_UnzipToolOfThePackage(benchmark::State& state) {
    Library& lib = library();
    const QString out = lib.dir.filePath(QStringLiteral("unzipped"));
    for (auto _ : state) {
        // The o in -qo overwrites without asking; a prompt would leave the child waiting for input
        // until runTool gives up.
        if (!runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), lib.package, QStringLiteral("-d"), out}))
            state.SkipWithError("unzip failed");
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

// The import's share that is reading: inflating the manifest and parsing it.
void BM_PackageManifestRead(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        // The filter compares the last part of the entry's path, so a folder in front of the
        // manifest does not matter, and the 20 MB attachment is left out of the reading. The call
        // to first() below needs the package to hold that manifest.
        const QList<ZipFileEntry> entries = readZipFileEntries(lib.package, ZipLimits::package(), [](const QString& n) {
            return zipEntryLastComponent(n) == QLatin1String("book_package.json");
        });
        JsonReader::Result r = PackageJson::read(entries.first().bytes);
        if (!r.ok()) state.SkipWithError("manifest did not parse");
        benchmark::DoNotOptimize(r.value);
    }
}

// One object of 200,000 keys, as a hostile package or box may hold: one linear pass.
void BM_LargeObjectRead(benchmark::State& state) {
    // The text is built once, outside the timed loop, as {"0":"u0","1":"u1",...,"end":0}. The
    // closing "end" key is there because each generated pair leaves a comma behind it.
    QByteArray text = "{";
    for (int i = 0; i < 200'000; ++i) text += "\"" + QByteArray::number(i) + "\":\"u" + QByteArray::number(i) + "\",";
    text += "\"end\":0}";
    for (auto _ : state) {
        JsonReader::Result r = PackageJson::read(text);
        if (!r.ok()) state.SkipWithError("object did not parse");
        benchmark::DoNotOptimize(r.value);
    }
}

// The rows an import writes, inserted with the C API alone in one transaction, and taken out again.
struct RawBookRows {
    sqlite3* db = nullptr;
    // The texts are converted once and kept as members because insert() binds them with
    // SQLITE_STATIC: SQLite keeps the pointer, so the bytes must outlive the statements.
    QByteArray en = bench::sampleEnglishParagraph().toUtf8();
    QByteArray ko = bench::sampleKoreanParagraph().toUtf8();
    explicit RawBookRows(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The application has the same file open on its own connection, so a held lock is waited
        // for up to five seconds instead of failing the statement at once.
        sqlite3_busy_timeout(db, 5000);
    }
    // sqlite3_close refuses to close while statements are still alive, so insert() finalizes its
    // three before it returns.
    ~RawBookRows() { sqlite3_close(db); }
    // The object owns its handle; a copy would close the same connection twice.
    RawBookRows(const RawBookRows&) = delete;
    RawBookRows& operator=(const RawBookRows&) = delete;
    // The -1 makes SQLite read up to the terminating NUL. A failed prepare gives a null statement,
    // and the caller has to finalize what it receives.
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    }
    void insert() const {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('raw', 'Big', '큰', 0)",
                     nullptr, nullptr, nullptr);
        // The book's id is read before the paragraphs go in, because each later insert on this
        // connection replaces the last row id.
        const sqlite3_int64 book = sqlite3_last_insert_rowid(db);
        sqlite3_stmt* para = prepare("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                     "VALUES (?, ?, ?, ?, ?)");
        sqlite3_stmt* hist = prepare("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, "
                                     "new_value) VALUES (?, 'bodyKo', 'old', 'new')");
        sqlite3_stmt* note = prepare("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)");
        QList<sqlite3_int64> ids;
        for (int p = 0; p < kParagraphs; ++p) {
            const QByteArray number = QByteArray::number(p + 1);
            sqlite3_bind_int64(para, 1, book);
            // The number dies at the end of this pass while its binding survives sqlite3_reset, so
            // SQLite is told to take a copy. The two bodies below stay put and need none.
            sqlite3_bind_text(para, 2, number.constData(), int(number.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(para, 3, en.constData(), int(en.size()), SQLITE_STATIC);
            sqlite3_bind_text(para, 4, ko.constData(), int(ko.size()), SQLITE_STATIC);
            sqlite3_bind_int(para, 5, p);
            sqlite3_step(para);
            // A stepped statement has to be reset before it can be bound and run again; the reset
            // keeps the old bindings.
            sqlite3_reset(para);
            ids << sqlite3_last_insert_rowid(db);
        }
        for (int h = 0; h < kHistories; ++h) {
            sqlite3_bind_int64(hist, 1, ids[h * 7]);
            sqlite3_step(hist);
            sqlite3_reset(hist);
        }
        for (int n = 0; n < kNotes; ++n) {
            // The prefix differs from the fixture's "userNote:", so drop() can delete these notes
            // without touching the ones the exported book owns.
            const QByteArray key = "rawNote:" + QByteArray::number(ids[n * 5]);
            sqlite3_bind_text(note, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(note, 2, ko.constData(), int(ko.size()), SQLITE_STATIC);
            sqlite3_step(note);
            sqlite3_reset(note);
        }
        sqlite3_finalize(para);
        sqlite3_finalize(hist);
        sqlite3_finalize(note);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Rows go from the leaves up: histories are found through their paragraphs and paragraphs
    // through the book coded 'raw', so deleting the book first would leave nothing to find them
    // by. The exported book has the code 'big' and stays.
    void drop() const {
        sqlite3_exec(db, "BEGIN; DELETE FROM para_extras WHERE k LIKE 'rawNote:%'; DELETE FROM paragraph_histories "
                         "WHERE paragraph_id IN (SELECT id FROM paragraphs WHERE book_id IN (SELECT id FROM books "
                         "WHERE code = 'raw')); DELETE FROM paragraphs WHERE book_id IN (SELECT id FROM books WHERE "
                         "code = 'raw'); DELETE FROM books WHERE code = 'raw'; COMMIT;",
                     nullptr, nullptr, nullptr);
    }
};

// Going through library() makes sure the workspace exists before a connection to its file is
// opened.
QString packageDatabasePath() { return library().wsFolder + QStringLiteral("/db/tavir_scripture.sqlite"); }

void BM_RawInsertOfTheSameRows(benchmark::State& state) {
    // The connection is opened before the loop, so its cost is not part of the figure; preparing
    // the statements is, as insert() does that itself.
    const RawBookRows raw(packageDatabasePath());
    for (auto _ : state) {
        raw.insert();
        state.PauseTiming();
        raw.drop();
        state.ResumeTiming();
    }
}

// The floor of an import: the package unpacked by the unzip tool, then its rows inserted raw.
void BM_UnzipThenRawInsert(benchmark::State& state) {
    Library& lib = library();
    const RawBookRows raw(packageDatabasePath());
    // This folder is separate from the plain unzip benchmark's, so neither finds the other's
    // files.
    const QString out = lib.dir.filePath(QStringLiteral("unzipped-floor"));
    for (auto _ : state) {
        if (!runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), lib.package, QStringLiteral("-d"), out}))
            state.SkipWithError("unzip failed");
        raw.insert();
        state.PauseTiming();
        raw.drop();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

// Wall-clock time is used throughout, because the work of zip and unzip happens in child
// processes, which this process's CPU time does not include.
BENCHMARK(BM_PackageExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipToolOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipToolOfThePackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageManifestRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeObjectRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipThenRawInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The fixture is handed over as the setup step. A benchmark that still came first would build it
// before its own loop, outside the timing.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { library(); });
}
