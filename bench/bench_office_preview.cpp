// The preview's office text: a 20 MB Word package, a deck of 200 slides and a workbook of 100,000
// cells, each beside `unzip -p` of the same entries to /dev/null in the same run; the longest turn
// of the UI thread while a Word text is made on the worker; and a rebuild of a shown preview.
#include "bench_support.h"

#include "services/import/office_preview_text.h"
#include "services/import/office_xml_scanner.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace zelvora;

namespace {

// Whole words are added until the size reaches chars, so the result can run past it by up to 14
// bytes: at 39 of 40, "scripture" with five digits and a space ends at 54. The words are plain
// ASCII without markup characters, so callers can put them into XML unescaped. Zero chars gives an
// empty array.
QByteArray previewBenchWords(QRandomGenerator& rng, int chars) {
    static const char* kWords[] = {"light", "word",   "tavir", "scripture", "prayer", "river", "mountain",
                                   "grace", "shadow", "stone", "truth",     "seed",   "harvest", "gate"};
    QByteArray out;
    while (out.size() < chars) {
        out += kWords[rng.bounded(int(std::size(kWords)))];
        // A number in each word keeps the text from packing down to nothing.
        out += QByteArray::number(rng.bounded(100000));
        out += ' ';
    }
    return out;
}

// Owns the directory the packages lie in: QTemporaryDir removes it on destruction, so the paths
// below are good just as long as this object lives.
struct PreviewBench {
    QTemporaryDir dir;
    // Empty when unzip is not on the PATH; runPreviewUnzip tests for that and skips.
    QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    QString docx, pptx, xlsx, medium;
    QStringList slideEntries, sheetEntries;
};

void writePreviewZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries) {
    // The stamp is fixed so the archive does not depend on the clock; an invalid QTime beside a
    // valid date means midnight.
    ZipWriter w(path);
    for (const auto& [name, bytes] : entries) w.addBytes(name, bytes, 6, QDateTime(QDate(2026, 1, 1), QTime()));
    w.close();
}

// A paragraph holds two runs of at least 120 and 40 characters, so 150,000 paragraphs carry at
// least 24 million characters of text before markup.
QByteArray previewDocument(QRandomGenerator& rng, int paragraphs) {
    QByteArray xml = "<w:document xmlns:w=\"w\"><w:body>";
    for (int i = 0; i < paragraphs; ++i)
        xml += "<w:p><w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:r><w:t>" + previewBenchWords(rng, 120) +
               "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + previewBenchWords(rng, 40) + "</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

// The packages are made at the first call and shared by the benchmarks after that. They all draw
// from one seeded generator, so adding or moving a draw changes the content of everything made
// later.
const PreviewBench& previewBench() {
    static PreviewBench b = [] {
        PreviewBench out;
        QRandomGenerator rng(91);
        out.docx = out.dir.filePath(QStringLiteral("big.docx"));
        // Pictures make up the rest of the 20 MB, as in a real document; the preview never reads them.
        QByteArray picture(10 * 1024 * 1024, Qt::Uninitialized);
        // fillRange counts 32-bit words: 10,485,760 bytes are 2,621,440 of them with no tail left
        // unset. Random bytes hardly compress, so the picture keeps close to its full size in the
        // archive.
        rng.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        writePreviewZip(out.docx, {{QStringLiteral("word/document.xml"), previewDocument(rng, 150'000)},
                                   {QStringLiteral("word/media/image1.jpeg"), picture}});
        out.medium = out.dir.filePath(QStringLiteral("medium.docx"));
        writePreviewZip(out.medium, {{QStringLiteral("word/document.xml"), previewDocument(rng, 1'000)}});

        QList<std::pair<QString, QByteArray>> slides;
        for (int s = 1; s <= 200; ++s) {
            QByteArray xml = "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree>";
            for (int p = 0; p < 12; ++p)
                xml += "<p:sp><p:txBody><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + previewBenchWords(rng, 60) +
                       "</a:t></a:r></a:p></p:txBody></p:sp>";
            xml += "</p:spTree></p:cSld></p:sld>";
            // The same name goes into the package and into slideEntries, so the list handed to
            // unzip matches what was written.
            const QString name = QStringLiteral("ppt/slides/slide%1.xml").arg(s);
            slides.append({name, xml});
            out.slideEntries << name;
        }
        out.pptx = out.dir.filePath(QStringLiteral("deck.pptx"));
        writePreviewZip(out.pptx, slides);

        // 10,000 rows of 10 cells: half shared strings, half numbers.
        QByteArray shared = "<sst>";
        for (int i = 0; i < 50'000; ++i) shared += "<si><t>" + previewBenchWords(rng, 16) + "</t></si>";
        shared += "</sst>";
        QByteArray sheet = "<worksheet><sheetData>";
        // Index of the next shared string. Five even columns in 10,000 rows use 50,000 indices:
        // row 1 takes 0 to 4, row 2 takes 5 to 9, and the last is 49,999. That is exactly the
        // table above, so a change of rows or columns needs a change of its size too.
        int next = 0;
        for (int r = 1; r <= 10'000; ++r) {
            sheet += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < 10; ++c) {
                if (c % 2 == 0) sheet += "<c t=\"s\"><v>" + QByteArray::number(next++) + "</v></c>";
                else sheet += "<c><v>" + QByteArray::number(rng.bounded(1'000'000)) + "</v></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        out.xlsx = out.dir.filePath(QStringLiteral("book.xlsx"));
        writePreviewZip(out.xlsx, {{QStringLiteral("xl/sharedStrings.xml"), shared},
                                   {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
        // Must stay in step with the names written above, since runBareXmlPass dereferences the
        // lookup of each one.
        out.sheetEntries = {QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/worksheets/sheet1.xml")};
        // QTemporaryDir cannot be copied, so the directory passes to the static object with its
        // files still in place.
        return out;
    }();
    return b;
}

// floor is the name of the unzip benchmark as a string, so renaming that function means changing
// the string as well.
void runPreviewText(benchmark::State& state, OfficePreviewKind kind, const QString& path, const char* floor) {
    qint64 chars = 0;
    for (auto _ : state) {
        const QString text = officePreviewFileText(kind, path);
        chars = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    // The size of the archive on disk, pictures included, in units of 1,000,000 bytes; it is not
    // the inflated size.
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["text_MChars"] = double(chars) / 1e6;
    bench::setTarget(state, floor, 3);
}

// `unzip -p` of the entries the preview reads, to /dev/null.
void runPreviewUnzip(benchmark::State& state, const QString& archive, const QStringList& entries) {
    const PreviewBench& b = previewBench();
    if (b.unzip.isEmpty()) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // Set before the start, or QProcess would collect the output in this process's memory and
        // that work would be timed too.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(b.unzip, QStringList{QStringLiteral("-p"), archive} + entries);
        // waitForFinished is also false when the program could not start. After two minutes the
        // return destroys p, which kills a child that is still running.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
}

// The preview's XML reader alone over the same entries: inflated, decoded and every token read,
// nothing built. What the text building adds is the gap to this.
void runBareXmlPass(benchmark::State& state, const QString& archive, const QStringList& entries, const char* floor) {
    qint64 tokens = 0;
    for (auto _ : state) {
        QFile f(archive);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the package cannot be read");
            return;
        }
        const ZipReader zip(f.readAll());
        // Reset in each round, so the counter reports the tokens of one pass and not the sum over
        // the rounds.
        tokens = 0;
        for (const QString& e : entries) {
            const QString markup = QString::fromUtf8(zip.read(*zip.indexOf(e), ZipLimits::document().maxEntryBytes));
            OfficeXmlScanner xml(markup);
            // The end token stops the loop uncounted.
            for (auto t = xml.next(); t != OfficeXmlScanner::Token::end; t = xml.next()) {
                if (t == OfficeXmlScanner::Token::error) {
                    state.SkipWithError("the part is not well formed");
                    return;
                }
                ++tokens;
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens_M"] = double(tokens) / 1e6;
    bench::setFloor(state, floor, "the XML reader alone");
}

void BM_BareXmlPassDocx(benchmark::State& state) {
    runBareXmlPass(state, previewBench().docx, {QStringLiteral("word/document.xml")}, "BM_UnzipDocxDocument");
}
void BM_BareXmlPassXlsx(benchmark::State& state) {
    runBareXmlPass(state, previewBench().xlsx, previewBench().sheetEntries, "BM_UnzipXlsxSheets");
}

void BM_PreviewDocxText(benchmark::State& state) {
    runPreviewText(state, OfficePreviewKind::docx, previewBench().docx, "BM_UnzipDocxDocument");
}
void BM_UnzipDocxDocument(benchmark::State& state) {
    runPreviewUnzip(state, previewBench().docx, {QStringLiteral("word/document.xml")});
}
void BM_PreviewPptxText(benchmark::State& state) {
    runPreviewText(state, OfficePreviewKind::pptx, previewBench().pptx, "BM_UnzipPptxSlides");
}
void BM_UnzipPptxSlides(benchmark::State& state) { runPreviewUnzip(state, previewBench().pptx, previewBench().slideEntries); }
void BM_PreviewXlsxText(benchmark::State& state) {
    runPreviewText(state, OfficePreviewKind::xlsx, previewBench().xlsx, "BM_UnzipXlsxSheets");
}
void BM_UnzipXlsxSheets(benchmark::State& state) { runPreviewUnzip(state, previewBench().xlsx, previewBench().sheetEntries); }

// The longest turn of the UI thread's event loop while the 20 MB Word text is made on the worker.
void BM_UiTurnWhileDocxTextIsMade(benchmark::State& state) {
    const PreviewBench& b = previewBench();
    for (auto _ : state) {
        // The work is started before the clock, so the first gap is measured with the worker
        // already under way.
        QFuture<PreviewText> text = _docxText(b.docx);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The gap between two ticks includes the 1 ms interval itself: ticks at 1, 2 and 9 ms
            // give gaps of 1, 1 and 7, and 7 ms is reported.
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        QFutureWatcher<PreviewText> watcher;
        QEventLoop loop;
        // Connected before setFuture so that the signal cannot be missed.
        QObject::connect(&watcher, &QFutureWatcher<PreviewText>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(text);
        // The watcher delivers finished through this thread's event loop, so a text that ends
        // between the test and exec still quits the loop.
        if (!text.isFinished()) loop.exec();
        tick.stop();
        // Without this test a read that failed early would pass for a short turn.
        if (text.result().failed) {
            state.SkipWithError("the text failed");
            return;
        }
        // Google Benchmark takes seconds here, and it uses the value because the registration
        // below asks for manual time.
        state.SetIterationTime(double(longest) / 1e9);
    }
    bench::setTimeTarget(state, 16, "longest turn");
}

// A shown preview of a Word text made again, as a change of the viewer settings does: the text is
// not read again and the view is laid out and painted before the clock stops.
void BM_PreviewRebuild(benchmark::State& state) {
    // Declared before the preview, which holds its address, so that it is destroyed after it.
    WqmReaderChrome chrome;
    MobileDocumentPreview preview(previewBench().medium, QStringLiteral("Bench"), {}, &chrome);
    preview.resize(390, 800);
    preview.show();
    // qWaitFor runs the event loop while it waits, for a minute at most. The view may not exist at
    // first, hence the null test.
    if (!QTest::qWaitFor([&] { return preview.textView() && preview.textView()->state() == TextFuture::State::showing; },
                         60000)) {
        state.SkipWithError("the text did not show");
        return;
    }
    for (auto _ : state) {
        preview.rebuild();
        // repaint paints at once, where update would leave the painting to the event loop and
        // outside the measured time.
        preview.repaint();
        // No event loop runs between the rebuild and this test, so a text that had to be waited
        // for would show up here.
        if (preview.textView()->state() != TextFuture::State::showing) {
            state.SkipWithError("the rebuild waited for the text again");
            return;
        }
    }
    bench::setTimeTarget(state, 16);
}

BENCHMARK(BM_PreviewDocxText)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is needed because the child process does the work, and its CPU time is not counted for
// this thread.
BENCHMARK(BM_UnzipDocxDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewPptxText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipPptxSlides)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewXlsxText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipXlsxSheets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareXmlPassDocx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareXmlPassXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();
// The rounds are fixed because the library would otherwise choose them from the reported gap,
// which is far shorter than the making of a whole text.
BENCHMARK(BM_UiTurnWhileDocxTextIsMade)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PreviewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// If a benchmark has already built the packages, this call just returns them.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { previewBench(); });
}
