// Box files of chosen items: 2,000 anchors and 100 MB of document files exported, beside `zip -6` of
// the same files plus the raw SELECT of their paragraph and book rows; the box imported into a
// library of 500 books, beside `unzip -q` and a raw insert of the same rows; and the My Records
// sheet rebuilt over 500 saved files.
#include "bench_support.h"

#include "platform/standard_folders.h"
#include "repositories/scripture_repository.h"
#include "services/packages/wqm_box_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "ui/records/my_records_sheet.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

// Fills two workspaces with the same books, marks half of the first one's paragraphs as bookmarks
// and half as highlights, writes the document files, and exports one box before anything is timed.
// Each benchmark then takes its ids, paths and box from the single object behind state(), so that
// setup must have run first. The export and import benchmarks each open the workspace they need,
// and the import one switches back to the source at its end. Floors built on zip, unzip and plain
// SQLite do comparable work without the app's services, giving those timings something to stand
// against.
constexpr int kBooks = 500;
// 500 books of 4 paragraphs give the 2,000 anchors, which prepare() splits into 1,000 bookmarks
// and 1,000 highlights.
constexpr int kParasPerBook = 4;
constexpr int kFiles = 10;
constexpr qint64 kFileBytes = 10LL * 1024 * 1024;

// The directory is made on the first call and removed with its contents when the static is
// destroyed at exit, so every path built from it lasts for the whole run.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

struct BoxBench {
    QString source;   // workspace ids
    QString target;
    QList<qint64> bookmarks;
    QList<qint64> highlights;
    QStringList files;
    QString box;      // one exported box, for the import
};

BoxBench& state() {
    static BoxBench s;
    return s;
}

// Writes into whichever workspace is open and returns the paragraph ids in insertion order. Both
// calls use the same keys and texts, so source and target hold matching books.
QList<qint64> fillBooks() {
    QList<qint64> paras;
    auto& repo = ScriptureRepository::instance();
    database().sql().transaction([&] {
        for (int b = 0; b < kBooks; ++b) {
            const qint64 book = repo.addBook(QStringLiteral("bk%1").arg(b), QStringLiteral("solvard"), QStringLiteral("Book %1").arg(b),
                                             QStringLiteral("책 %1").arg(b));
            for (int p = 0; p < kParasPerBook; ++p)
                paras << repo.addParagraph(bench::sampleEnglishParagraph().arg(p), bench::sampleKoreanParagraph().arg(p), book,
                                           std::nullopt, QString::number(p + 1), p);
        }
    });
    return paras;
}

// Documents that deflate about as office files and pictures do: text runs among noise.
void writeDocFile(const QString& path, quint32 seed) {
    // A fixed seed per file gives the same bytes on every run, while different seeds keep the ten
    // files from being copies of each other.
    QRandomGenerator rng(seed);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    // Ten passes of a 1 MiB chunk make exactly 10 MiB. A size that is not a multiple of the chunk
    // would be rounded up to the next one.
    for (qint64 done = 0; done < kFileBytes; done += chunk.size()) {
        // Blocks of 64 bytes alternate: bytes 0 to 63 are noise, 64 to 127 are letters (i = 64
        // gives 64 % 26 = 12, an 'm'), and so on. Half of each chunk therefore compresses well and
        // half hardly at all.
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = (i / 64) % 2 ? char('a' + (i % 26)) : char(rng.bounded(256));
        f.write(chunk);
    }
}

void prepare() {
    BoxBench& s = state();
    bench::openEmptyWorkspace(folder());
    auto& ws = DatabaseWorkspaceService::instance();
    s.source = ws.activeWorkspace()->id();
    const QList<qint64> paras = fillBooks();
    auto& extras = ParagraphExtrasService::instance();
    // One commit for the 2,000 marks, not one each.
    database().sql().transaction([&] {
        // Even positions become bookmarks and odd ones highlights, so no paragraph carries both
        // and the two id lists never overlap.
        for (int i = 0; i < paras.size(); ++i) {
            if (i % 2 == 0) {
                extras.toggleBookmark(paras[i], QStringLiteral("label %1").arg(i));
                s.bookmarks << paras[i];
            } else {
                extras.addHighlight(paras[i], WqmHighlight{QStringLiteral("quote %1").arg(i), QStringLiteral("y"), QStringLiteral("ko")});
                s.highlights << paras[i];
            }
        }
    });
    const QString docs = folder().filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    for (int i = 0; i < kFiles; ++i) {
        const QString p = QDir(docs).filePath(QStringLiteral("doc%1.pdf").arg(i));
        writeDocFile(p, quint32(i + 1));
        s.files << p;
    }
    const QString targetFolder = folder().filePath(QStringLiteral("to"));
    QDir().mkpath(targetFolder);
    s.target = ws.createWorkspace(QStringLiteral("to"), targetFolder, false).id();
    // fillBooks() takes no workspace argument, so the target has to be open while it runs. The
    // source is reopened before the export because the collected ids belong to it.
    ws.openWorkspace(s.target);
    fillBooks();
    ws.openWorkspace(s.source);
    s.box = test::awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("bench"), {.bookmarkParagraphIds = s.bookmarks,
                                                                                       .highlightParagraphIds = s.highlights,
                                                                                       .docFiles = s.files}),
                            600000);
}

// Peak resident memory of this process in MB, or -1 if the status file or its line is not there.
// The kernel reports kB, so "VmHWM: 204800 kB" yields 204800 / 1024 = 200. It is a high-water mark
// for the whole process, setup included.
qint64 peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// True only if the program started, ended within ten minutes, did not crash and returned 0.
bool runTool(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The export and its floor take seconds a run and vary by a few per cent: one run a repetition.
void BM_ZipAndSelectFloor(benchmark::State& st) {
    BoxBench& s = state();
    QStringList ids;
    for (qint64 id : s.bookmarks + s.highlights) ids << QString::number(id);
    const QByteArray sql = ("SELECT * FROM paragraphs WHERE id IN (" + ids.join(QLatin1Char(',')) +
                            "); SELECT * FROM books")
                               .toUtf8();
    bench::RawStatements raw(bench::workspaceDatabasePath(folder()), sql);
    if (!raw.error().empty()) {
        st.SkipWithError(raw.error().c_str());
        return;
    }
    const QString out = folder().filePath(QStringLiteral("floor.zip"));
    for (auto _ : st) {
        // zip updates an archive that already exists, so a leftover file would change the work
        // being timed.
        QFile::remove(out);
        // The paragraphs alone should give 2,000 rows, and the book rows come on top, hence a
        // lower bound instead of an exact count.
        if (raw.run() < s.bookmarks.size() + s.highlights.size()) st.SkipWithError("rows missing");
        QStringList args{QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-j"), out};
        if (!runTool(QStringLiteral("zip"), args + s.files)) st.SkipWithError("zip failed");
    }
    QFile::remove(out);
}
// Wall-clock time is needed because the compression happens in a child process, whose CPU time is
// not counted as this one's.
BENCHMARK(BM_ZipAndSelectFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BoxExport(benchmark::State& st) {
    BoxBench& s = state();
    DatabaseWorkspaceService::instance().openWorkspace(s.source);
    for (auto _ : st) {
        const QString box = test::awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("timed"), {.bookmarkParagraphIds = s.bookmarks,
                                                                                                         .highlightParagraphIds = s.highlights,
                                                                                                         .docFiles = s.files}),
                                            600000);
        // Deleting the finished box is not part of an export, so the clock stops for it.
        st.PauseTiming();
        QFile::remove(box);
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_ZipAndSelectFloor", 1.3, 0, "peakRSS=" + std::to_string(peakRssMb()) + "MB");
}
BENCHMARK(BM_BoxExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_UnzipFloor(benchmark::State& st) {
    const QString out = folder().filePath(QStringLiteral("unzipped"));
    for (auto _ : st) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // unzip asks before overwriting, so the output folder is emptied ahead of each run.
        if (!runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), state().box, QStringLiteral("-d"), out}))
            st.SkipWithError("unzip failed");
    }
    QDir(out).removeRecursively();
}
BENCHMARK(BM_UnzipFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The rows the import stores, written as one prepared insert in one transaction.
void BM_RawInsertFloor(benchmark::State& st) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bench::workspaceDatabasePath(folder())).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS bench_box_rows (k TEXT PRIMARY KEY, v TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    // Prepared once and reused for each row. The keys k0 to k1999 repeat in every iteration, so OR
    // REPLACE lets later passes rewrite the rows instead of failing on the primary key.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO bench_box_rows (k, v) VALUES (?, ?)", -1, &ins, nullptr);
    const int rows = int(state().bookmarks.size() + state().highlights.size());
    for (auto _ : st) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < rows; ++i) {
            const QByteArray k = "k" + QByteArray::number(i);
            const QByteArray v = "[{\"q\":\"quote\",\"c\":\"y\",\"l\":\"ko\"}]";
            // SQLITE_TRANSIENT makes SQLite copy the bytes. Bindings outlive the reset, while k
            // and v are gone at the end of each turn.
            sqlite3_bind_text(ins, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Finalized before the close, since sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(ins);
    sqlite3_exec(db, "DROP TABLE bench_box_rows", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
BENCHMARK(BM_RawInsertFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxImport(benchmark::State& st) {
    BoxBench& s = state();
    auto& ws = DatabaseWorkspaceService::instance();
    ws.openWorkspace(s.target);
    auto& extras = ParagraphExtrasService::instance();
    const QString docs = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
    for (auto _ : st) {
        const WqmBoxCounts c = test::awaitTask(WqmBoxService::instance().import(s.box), 600000);
        st.PauseTiming();
        // Expects 1,000 bookmarks and 10 documents. Without the cleanup below, a later pass would
        // import into a library that already holds them.
        if (c.bm != s.bookmarks.size() || c.doc != kFiles) st.SkipWithError("not everything came in");
        // Back to the library as it was: no marks, no files. The marks go in one commit: one each
        // took seven times the import itself.
        database().sql().transaction([&] {
            for (const auto& [para, label] : extras.allBookmarks()) extras.removeBookmark(para);
            for (qint64 para : extras.highlightedParagraphIds()) extras.setHighlights(para, {});
        });
        QDir(docs).removeRecursively();
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_UnzipFloor", 0, 3000, "raw-insert floor BM_RawInsertFloor");
    ws.openWorkspace(s.source);
}
BENCHMARK(BM_BoxImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MyRecordsSheetRebuild(benchmark::State& st) {
    const QString dir = folder().filePath(QStringLiteral("records"));
    QDir().mkpath(dir);
    QList<QFileInfo> files;
    for (int i = 0; i < 500; ++i) {
        // The index is padded to four digits, so 42 gives MyRecords_20250042_0905.zeqrec and all
        // 500 names differ.
        const QString p = QDir(dir).filePath(QStringLiteral("MyRecords_2025%1_0905.zeqrec").arg(i, 4, 10, QLatin1Char('0')));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("{}");
        files << QFileInfo(p);
    }
    MyRecordsSheet sheet(dir, {});
    sheet.resize(480, 800);
    // A hidden widget is not painted, so the sheet has to be shown for repaint() to do any work.
    sheet.show();
    for (auto _ : st) {
        sheet.setFiles(files);
        // repaint() draws at once, where update() would only queue the drawing and leave it
        // outside the measured pass.
        sheet.repaint();
    }
    bench::setTimeTarget(st, 16);
}
BENCHMARK(BM_MyRecordsSheetRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// prepare is handed over as a callback, not called here. The benchmarks rely on it having filled
// state() before they start.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
