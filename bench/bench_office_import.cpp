// The text of a 5 MB DOCX and a 5 MB EPUB through their extractors and the paragraph parse, each
// beside `unzip -p` of the same text parts (inflating them and nothing more) in the same run; and
// each imported as a book (read, parsed, stored with its kept source), whose floor is that unzip
// plus a raw prepared insert loop of the same rows in one transaction.
#include "bench_support.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/document_import.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Compared with the finished archive, so it is the compressed size; the text inside is larger.
constexpr qint64 kTargetFileBytes = 5'000'000;

// Sentences of words drawn at random, so the archive deflates about as much as real prose.
QString randomOfficeProse(QRandomGenerator& rng, int words) {
    static const QStringList vocabulary = QStringLiteral(
        "and the word went out over hills those who heard it kept in their hearts through long winter of years "
        "that followed river ran east valley evening boats came home harvest early counted baskets apples letter "
        "friend truly light water stone bread road house field mountain city people king servant voice")
                                              .split(QLatin1Char(' '));
    QString s;
    // A full stop follows each 17th word and one closes the text: a paragraph of 40 words has them
    // after words 17, 34 and 40.
    for (int i = 0; i < words; ++i) {
        if (i) s += QLatin1Char(' ');
        s += vocabulary.at(int(rng.bounded(vocabulary.size())));
        if (i % 17 == 16) s += QLatin1Char('.');
    }
    return s + QLatin1Char('.');
}

// Writes the archive with more paragraphs each time until it reaches the target size.
template <typename Write> QString growArchive(const QString& path, Write write) {
    // Seeded once, outside the loop. A retry goes on drawing from where the last try stopped, yet
    // the final file holds the same text in each run.
    QRandomGenerator rng(25);
    int paragraphs = 20'000;
    for (;;) {
        write(path, rng, paragraphs);
        if (QFileInfo(path).size() >= kTargetFileBytes) return path;
        // Scales the count by how far the file fell short, plus 5 percent so that the next try is
        // likely to pass. If 20,000 paragraphs gave 4,000,000 bytes, the next try writes 20,000 *
        // 1.05 * 1.25 = 26,250.
        paragraphs = int(paragraphs * 1.05 * double(kTargetFileBytes) / double(std::max<qint64>(1, QFileInfo(path).size())));
    }
}

// Holds both archives and the chapters parsed from them, built once for all the benchmarks. The
// constructor must not call officeBench(), since that would enter the static's initialisation a
// second time.
struct OfficeBench {
    QTemporaryDir dir;
    QString wsFolder;
    QString docx;
    QString epub;
    QList<ChapterDraft> docxChapters, epubChapters;
    QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));

    OfficeBench() {
        wsFolder = bench::openEmptyWorkspace(dir);
        // One fixed time for all entries, so the archives do not depend on when the benchmark
        // runs.
        const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
        docx = growArchive(dir.filePath(QStringLiteral("big.docx")), [&](const QString& p, QRandomGenerator& rng, int n) {
            // The smallest body that still has the paragraph, run and text elements of a Word
            // document, so nearly all of its bytes are text and the tags around it.
            QByteArray xml = R"(<?xml version="1.0"?><w:document xmlns:w="urn:w"><w:body>)";
            for (int i = 0; i < n; ++i)
                xml += "<w:p><w:r><w:t>" + randomOfficeProse(rng, 40).toUtf8() + "</w:t></w:r></w:p>";
            xml += "</w:body></w:document>";
            ZipWriter w(p);
            w.addBytes(QStringLiteral("word/document.xml"), xml, 6, t);
            w.addBytes(QStringLiteral("word/styles.xml"), "<w:styles/>", 6, t);
            // growArchive reads the file's size as soon as this function returns, so the archive
            // has to be finished here.
            w.close();
        });
        epub = growArchive(dir.filePath(QStringLiteral("big.epub")), [&](const QString& p, QRandomGenerator& rng, int n) {
            // The paragraphs are split evenly by whole-number division, and the remainder is
            // dropped: 20,000 over 60 chapters gives 333 each, 19,980 in all.
            constexpr int kChapters = 60;
            QByteArray manifest;
            QByteArray spine;
            ZipWriter w(p);
            // The EPUB container format wants this entry first and stored without compression,
            // hence level 0 here and 6 for the others.
            w.addBytes(QStringLiteral("mimetype"), "application/epub+zip", 0, t);
            w.addBytes(QStringLiteral("META-INF/container.xml"),
                       R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)", 6, t);
            for (int c = 0; c < kChapters; ++c) {
                QByteArray html = "<html><head><title>Chapter</title></head><body><h1>Chapter " + QByteArray::number(c + 1) + "</h1>";
                for (int i = 0; i < n / kChapters; ++i) html += "<p>" + randomOfficeProse(rng, 40).toUtf8() + "</p>";
                html += "</body></html>";
                const QByteArray id = "c" + QByteArray::number(c);
                // The href is relative to the folder of content.opf. So "text/c0.xhtml" here names
                // the entry stored as "OEBPS/text/c0.xhtml".
                manifest += R"(<item id=")" + id + R"(" href="text/)" + id + R"(.xhtml"/>)";
                spine += R"(<itemref idref=")" + id + R"("/>)";
                w.addBytes(QStringLiteral("OEBPS/text/%1.xhtml").arg(QString::fromLatin1(id)), html, 6, t);
            }
            // Written after the chapters, because the loop above collects the manifest and the
            // spine as it goes.
            w.addBytes(QStringLiteral("OEBPS/content.opf"),
                       "<package><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>", 6, t);
            w.close();
        });
        const TextImportService& svc = textImportService();
        // Parsed by the same calls the benchmarks time, so the raw insert floor writes the
        // paragraphs this extractor and parser produce.
        docxChapters = svc.parseText(svc.extractDocxText(docx));
        epubChapters = svc.parseText(svc.extractEpubText(epub));
    }
};

OfficeBench& officeBench() {
    static OfficeBench b;
    return b;
}

void BM_DocxTextAndParagraphs(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    const TextImportService& svc = textImportService();
    // Extraction and parse are timed together; the difference from BM_DocxTextOnly is the cost of
    // the parse.
    for (auto _ : state) benchmark::DoNotOptimize(svc.parseText(svc.extractDocxText(b.docx)));
    state.counters["file_MB"] = double(QFileInfo(b.docx).size()) / 1e6;
    bench::setFloor(state, "BM_DocxUnzipTextParts");
}

void BM_DocxTextOnly(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    // The extraction alone, which is the closest match to what the unzip floor does.
    for (auto _ : state) benchmark::DoNotOptimize(textImportService().extractDocxText(b.docx));
    bench::setFloor(state, "BM_DocxUnzipTextParts");
}

void BM_EpubTextOnly(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    for (auto _ : state) benchmark::DoNotOptimize(textImportService().extractEpubText(b.epub));
    bench::setFloor(state, "BM_EpubUnzipTextParts");
}

void BM_EpubTextAndParagraphs(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    const TextImportService& svc = textImportService();
    for (auto _ : state) benchmark::DoNotOptimize(svc.parseText(svc.extractEpubText(b.epub)));
    state.counters["file_MB"] = double(QFileInfo(b.epub).size()) / 1e6;
    bench::setFloor(state, "BM_EpubUnzipTextParts");
}

// `unzip -p` of the parts the extractor reads, its output read whole: the floor of the extraction.
void runUnzipOfTextParts(benchmark::State& state, const QString& archive, const QStringList& parts) {
    const OfficeBench& b = officeBench();
    // findExecutable returns an empty string when there is no such program; the benchmark is then
    // reported as skipped with a reason and not as a time.
    if (b.unzip.isEmpty()) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(b.unzip, QStringList{QStringLiteral("-p"), archive} + parts);
        // waitForReadyRead turns false when the process ends or stays silent for 30 seconds. The
        // read after waitForFinished picks up whatever arrived after the last turn of the loop.
        QByteArray out;
        while (p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
        p.waitForFinished(30000);
        out += p.readAllStandardOutput();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["text_MB"] = double(bytes) / 1e6;
}

void BM_DocxUnzipTextParts(benchmark::State& state) {
    runUnzipOfTextParts(state, officeBench().docx, {QStringLiteral("word/document.xml")});
}

void BM_EpubUnzipTextParts(benchmark::State& state) {
    // QProcess starts the program without a shell, so the asterisk reaches unzip as it stands and
    // is matched against the names inside the archive.
    runUnzipOfTextParts(state, officeBench().epub,
                        {QStringLiteral("META-INF/container.xml"), QStringLiteral("OEBPS/content.opf"),
                         QStringLiteral("OEBPS/text/*.xhtml")});
}

// Undoes one import so that the next starts from the same state: the tree links, the book, then
// its kept files. For book 7 these are book_7.json, book_7.docx and book_7.epub; removing one that
// does not exist just returns false.
void dropOfficeBenchBook(qint64 id) {
    const QString sources = officeBench().wsFolder + QStringLiteral("/sources/");
    LibraryTreeRepository::instance().removeAllLinksForBook(id);
    ScriptureRepository::instance().deleteBook(id);
    for (const QString& ext : {QStringLiteral("json"), QStringLiteral("docx"), QStringLiteral("epub")})
        QFile::remove(sources + QStringLiteral("book_%1.%2").arg(id).arg(ext));
}

// The document as the user drops it: read, parsed and stored as a book with its kept source.
void runImportAsBook(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        // The timed part is the whole import, waited for until its task is done. Removing the book
        // afterwards is left out of the time.
        const std::optional<qint64> id = test::awaitTask(importDocAsBook(path, LibraryTreeRepository::inboxId), 300000);
        state.PauseTiming();
        if (id)
            dropOfficeBenchBook(*id);
        else
            state.SkipWithError("no book");
        state.ResumeTiming();
    }
}

void BM_DocxImportAsBook(benchmark::State& state) {
    runImportAsBook(state, officeBench().docx);
    // The floor covers just part of the import, so the note names the other benchmark whose time
    // has to be added to it.
    bench::setFloor(state, "BM_DocxRawInsertOfItsRows", "the rows alone; the unzip of the text is BM_DocxUnzipTextParts");
}
void BM_EpubImportAsBook(benchmark::State& state) {
    runImportAsBook(state, officeBench().epub);
    bench::setFloor(state, "BM_EpubRawInsertOfItsRows", "the rows alone; the unzip of the text is BM_EpubUnzipTextParts");
}

// The rows of the same book through the C API alone, on a connection of its own.
void runRawInsert(benchmark::State& state, const QList<ChapterDraft>& chapters) {
    // Made once before the loop, so opening the second connection is not timed. It points at the
    // same database file the import writes to, which puts both on the same disk and the same
    // schema.
    bench::RawBookInserter raw(bench::workspaceDatabasePath(officeBench().dir));
    for (auto _ : state) {
        raw.insert(chapters, QStringLiteral("Big"), QStringLiteral("Big"));
        state.PauseTiming();
        // Dropped untimed after each insert, so the tables do not grow from one iteration to the
        // next.
        raw.dropInserted();
        state.ResumeTiming();
    }
    // Summed over the chapters after the loop, to show how many paragraph rows a time stands for.
    qsizetype paragraphs = 0;
    for (const ChapterDraft& c : chapters) paragraphs += c.paragraphs.size();
    state.counters["paragraphs"] = double(paragraphs);
}

// Gets the chapters parsed in the constructor, so neither the archive nor the parser is touched
// while this runs.
void BM_DocxRawInsertOfItsRows(benchmark::State& state) { runRawInsert(state, officeBench().docxChapters); }
void BM_EpubRawInsertOfItsRows(benchmark::State& state) { runRawInsert(state, officeBench().epubChapters); }

// Wall time throughout, because unzip runs in a child process and CPU time of this process would
// leave its work out.
BENCHMARK(BM_DocxTextAndParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxUnzipTextParts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubTextAndParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubUnzipTextParts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxImportAsBook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxRawInsertOfItsRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubImportAsBook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubRawInsertOfItsRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Generating the two archives takes many thousand paragraphs, so it is done as setup and not
    // inside whichever benchmark happens to run first.
    return zelvora::bench::runBenchmarks(argc, argv, [] { officeBench(); });
}
