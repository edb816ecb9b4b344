// The PDF layout map and its exports: the build of a 500-page map beside `pdftotext -bbox-layout`
// of the same file, with the UI thread's longest frame meanwhile; one save's UI share for 200 and
// 1,000 pages; the worker's write beside the same synced replacement in bare system calls; the
// DOCX export of a 500-page map beside `zip -6` of its parts; the on-image PDF export of 100 pages
// beside the same pages drawn into a bare PDF, and `pdftoppm -r 144` over a quarter of them for
// reference.
#include "bench_support.h"
#include "services/pdf/pdf_layout_export_service.h"
#include "services/pdf/pdf_document.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QTimer>
#include <QSet>
#include <benchmark/benchmark.h>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace zelvora {
namespace {

struct LayoutBenchFiles {
    QTemporaryDir dir;
    QString pdf500;
    QString docx500; // a copy of book500.pdf whose map no other benchmark rebuilds
    QString pdf100;
    QByteArray map200;
    QByteArray map1000;
    PdfLayoutJson tree200;
    PdfLayoutJson tree1000;
    QString docxParts; // folder of the three parts of the 500-page DOCX
    // The UI thread's longest frame in each build of BM_LayoutMapBuild500, not yet reported by
    // BM_LayoutMapBuildLongestUiFrame: the same gesture, so it is not made again for that figure.
    std::deque<double> buildFrames;
    QSet<qint64> savedOnce; // map sizes whose first whole save BM_LayoutMapSaveUiShare made
};

LayoutBenchFiles& layoutBenchFiles() {
    static LayoutBenchFiles f;
    return f;
}

// Pages of two columns of running text, as a printed book has.
void layoutBenchWritePdf(const QString& path, int pages) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF());
    w.setResolution(72);
    QPainter p(&w);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    font.setStyleStrategy(QFont::PreferNoShaping);
    p.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) w.newPage();
        for (int col = 0; col < 2; ++col)
            for (int line = 0; line < 60; ++line)
                p.drawText(QPointF(40 + col * 270, 60 + line * 12.5),
                           QStringLiteral("%1.%2 in the beginning was the word and the word").arg(page).arg(line));
    }
}

// A map of `pages` pages of 30 translated blocks.
PdfLayoutJson layoutBenchMap(int pages) {
    PdfLayoutJson map = {{"v", 7}, {"src", "bench.pdf"}, {"pages", PdfLayoutJson::array()}};
    const std::string source(180, 'a');
    for (int p = 0; p < pages; ++p) {
        PdfLayoutJson blocks = PdfLayoutJson::array();
        for (int b = 0; b < 30; ++b)
            blocks.push_back({{"x", 40.0 + (b % 2) * 270}, {"y", 60.0 + b * 24.5}, {"w", 250.0}, {"h", 22.4},
                              {"fs", 10.8}, {"ind", b % 5 == 0 ? 14.0 : 0.0},
                              {"t", "Block " + std::to_string(b) + " of page " + std::to_string(p) + " " + source},
                              {"tr", "번역된 문단 " + std::to_string(b) + " 태초에 말씀이 계시니라 이 말씀이 하나님과 함께 계셨으니"},
                              {"trLang", "ko"}});
        map["pages"].push_back({{"w", 595.0}, {"h", 842.0}, {"blocks", blocks}});
    }
    return map;
}

void layoutBenchPrepare() {
    LayoutBenchFiles& f = layoutBenchFiles();
    f.pdf500 = f.dir.filePath(QStringLiteral("book500.pdf"));
    layoutBenchWritePdf(f.pdf500, 500);
    f.pdf100 = f.dir.filePath(QStringLiteral("book100.pdf"));
    layoutBenchWritePdf(f.pdf100, 100);
    f.tree200 = layoutBenchMap(200);
    f.tree1000 = layoutBenchMap(1000);
    f.map200 = PdfLayoutMapService::serialise(f.tree200);
    f.map1000 = PdfLayoutMapService::serialise(f.tree1000);
    // The 500-page map beside a copy of book500.pdf, for the DOCX export, and its parts for zip.
    // The map build above replaces the map beside book500.pdf with one of other text, so the
    // export reads a map of its own: the one the floor's parts are made of.
    f.docx500 = f.dir.filePath(QStringLiteral("docx500.pdf"));
    QFile::copy(f.pdf500, f.docx500);
    PdfLayoutMapService::writeFile(PdfLayoutMapService::mapPathFor(f.docx500),
                                   PdfLayoutMapService::serialise(layoutBenchMap(500)));
    f.docxParts = f.dir.filePath(QStringLiteral("parts"));
    QDir().mkpath(f.docxParts + QStringLiteral("/_rels"));
    QDir().mkpath(f.docxParts + QStringLiteral("/word"));
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile out(f.docxParts + QLatin1Char('/') + name);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    };
    PdfLayoutExportOptions o;
    o.lang = QStringLiteral("ko");
    o.toPage = 499;
    put(QStringLiteral("[Content_Types].xml"), PdfLayoutExportService::kContentTypes);
    put(QStringLiteral("_rels/.rels"), PdfLayoutExportService::kRels);
    put(QStringLiteral("word/document.xml"), PdfLayoutExportService::_docxDocumentXml(layoutBenchMap(500), o));
    // The 100-page map beside book100.pdf, for the export over page images.
    PdfLayoutJson hundred = layoutBenchMap(100);
    PdfLayoutMapService::writeFile(PdfLayoutMapService::mapPathFor(f.pdf100), PdfLayoutMapService::serialise(hundred));
}

bool layoutBenchRun(const QString& program, const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The map's build as the viewer starts it: on the worker, progress posted back per page; the map
// file is removed before each run. The UI thread's longest gap between two timer turns is kept.
void BM_LayoutMapBuild500(benchmark::State& state) {
    const QString pdf = layoutBenchFiles().pdf500;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(PdfLayoutMapService::mapPathFor(pdf));
        state.ResumeTiming();
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start();
        int pages = 0;
        QObject context;
        const PdfLayoutMapLoad load = test::awaitTask(
            pdfLayoutMapService().loadOrBuild(pdf, &context, [&](int done, int) { pages = done; }), 600000);
        tick.stop();
        if (!load.built || load.map->at("pages").size() != 500) state.SkipWithError("the map was not built");
        benchmark::DoNotOptimize(pages);
    }
    state.counters["longest_ui_frame_ms"] = longest;
    layoutBenchFiles().buildFrames.push_back(longest);
    bench::setTarget(state, "BM_PdftotextBboxLayout500", 2.0, 0, "longest UI frame in the counter (target 16 ms)");
}
BENCHMARK(BM_LayoutMapBuild500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PdftotextBboxLayout500(benchmark::State& state) {
    const QString pdf = layoutBenchFiles().pdf500;
    const QString out = layoutBenchFiles().dir.filePath(QStringLiteral("bbox.html"));
    for (auto _ : state)
        if (!layoutBenchRun(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, out}))
            state.SkipWithError("pdftotext failed");
}
BENCHMARK(BM_PdftotextBboxLayout500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The UI thread's longest frame during that build, as a wait of its own: each repetition takes
// the frame of one build above, and builds only when none is left (the benchmark run alone).
void BM_LayoutMapBuildLongestUiFrame(benchmark::State& state) {
    std::deque<double>& recorded = layoutBenchFiles().buildFrames;
    const QString pdf = layoutBenchFiles().pdf500;
    for (auto _ : state) {
        if (!recorded.empty()) {
            state.SetIterationTime(recorded.front() / 1000.0);
            recorded.pop_front();
            continue;
        }
        QFile::remove(PdfLayoutMapService::mapPathFor(pdf));
        double longest = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start();
        QObject context;
        (void)test::awaitTask(pdfLayoutMapService().loadOrBuild(pdf, &context, [](int, int) {}), 600000);
        tick.stop();
        state.SetIterationTime(longest / 1000.0);
    }
    bench::setTimeTarget(state, 16, "longest UI frame during the build");
}
BENCHMARK(BM_LayoutMapBuildLongestUiFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same timer on an idle UI thread for two seconds: what the machine's own scheduling costs.
void BM_IdleLongestUiFrame(benchmark::State& state) {
    for (auto _ : state) {
        double longest = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(longest / 1000.0);
    }
    state.SetLabel("reference for the frame above: no build running; one run");
}
// A reference, floor of no figure: one two-second run is the sample.
BENCHMARK(BM_IdleLongestUiFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);

// The UI thread's part of one save after a block, as the job makes it: the changed page
// serialised, the rest taken from the save before, and all handed to the writer.
void BM_LayoutMapSaveUiShare(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    PdfLayoutJson& tree = state.range(0) == 200 ? f.tree200 : f.tree1000;
    const QString pdf = f.dir.filePath(QStringLiteral("save%1.pdf").arg(state.range(0)));
    // The save before the first, whole; a later repetition goes on from the last save of the one
    // before it, which is the same state.
    if (!f.savedOnce.contains(state.range(0))) {
        pdfLayoutMapService().save(pdf, tree);
        test::awaitTask(pdfLayoutMapService().settled(), 60000);
        f.savedOnce.insert(state.range(0));
    }
    int n = 0;
    // The job saves after each block; a gesture is the ten saves of one repetition.
    bench::GestureFrames frames(10);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const int page = (n * 7) % int(state.range(0));
        tree["pages"][page]["blocks"][n % 30]["tr"] = "다시 번역된 문단 " + std::to_string(n);
        ++n;
        pdfLayoutMapService().save(pdf, tree, page);
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        test::awaitTask(pdfLayoutMapService().settled(), 60000);
        state.ResumeTiming();
    }
    frames.report(state);
    if (state.range(0) == 200) bench::setTimeTarget(state, 20, "UI thread per save");
    else state.SetLabel("UI thread per save; reported");
    if (const PdfLayoutMap saved = PdfLayoutMapService::loadMap(pdf); saved == nullptr || *saved != tree)
        state.SkipWithError("the file is not the tree");
}
BENCHMARK(BM_LayoutMapSaveUiShare)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The worker's write of the same bytes: a whole replacement through a save file.
void BM_LayoutMapWorkerWrite(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QString path = f.dir.filePath(QStringLiteral("write.pdf.layout.json"));
    for (auto _ : state)
        if (!PdfLayoutMapService::writeFile(path, f.map200)) state.SkipWithError("the write failed");
    bench::setTarget(state, "BM_BareSyncedReplace", 2.0);
}
BENCHMARK(BM_LayoutMapWorkerWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The floor: the same replacement in bare system calls. A map holds paid translations, so its
// write must reach the disk before it takes the old file's place, as the worker's does: a new
// file beside the old one, written, its data synced, renamed over it.
void BM_BareSyncedReplace(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QByteArray path = QFile::encodeName(f.dir.filePath(QStringLiteral("bare-synced.json")));
    const QByteArray temporary = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (qsizetype done = 0; ok && done < f.map200.size();) {
            const ssize_t n = ::write(fd, f.map200.constData() + done, size_t(f.map200.size() - done));
            ok = n > 0;
            done += ok ? n : 0;
        }
        ok = ok && ::fdatasync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.constData(), path.constData()) == 0;
        if (!ok) state.SkipWithError("the write failed");
    }
}
BENCHMARK(BM_BareSyncedReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// For reference: the same bytes into the page cache alone, no sync and no rename.
void BM_BareQFileWrite(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QString path = f.dir.filePath(QStringLiteral("bare.json"));
    for (auto _ : state) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(f.map200) != f.map200.size())
            state.SkipWithError("the write failed");
        out.flush();
    }
    state.SetLabel("reference: what the sync and the rename cost beside the floor above");
}
BENCHMARK(BM_BareQFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The DOCX export of the 500-page map, from the file on disk to the written package.
void BM_DocxExport500(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    PdfLayoutExportOptions o;
    o.lang = QStringLiteral("ko");
    o.toPage = 499;
    for (auto _ : state) {
        const QString path = test::awaitTask(pdfLayoutExportService().exportDocxAsSeen(f.docx500, o), 600000);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_Zip6ThreeParts", 1.5);
}
BENCHMARK(BM_DocxExport500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Zip6ThreeParts(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QString out = f.dir.filePath(QStringLiteral("zip.docx"));
    for (auto _ : state) {
        // Outside the time, as the export's output is removed outside its own.
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
        if (!layoutBenchRun(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-q"), out,
                                                    QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                                    QStringLiteral("word/document.xml")},
                            f.docxParts))
            state.SkipWithError("zip failed");
    }
}
BENCHMARK(BM_Zip6ThreeParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The PDF export over the page images of 100 pages.
void BM_OnImagePdfExport100(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    PdfLayoutExportOptions o;
    o.lang = QStringLiteral("ko");
    o.toPage = 99;
    for (auto _ : state) {
        const QString path = test::awaitTask(pdfLayoutExportService().exportTranslated(f.pdf100, o, true), 600000);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_PagesDrawnIntoAPdf100", 2.0);
}
BENCHMARK(BM_OnImagePdfExport100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: the same 100 pages drawn by the same engine at the same scale, each painted over its
// page of a new PDF written through a save file, on one worker, with no map and no blocks.
void BM_PagesDrawnIntoAPdf100(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QString out = f.dir.filePath(QStringLiteral("floor-on-image.pdf"));
    for (auto _ : state) {
        const bool written = QtConcurrent::run([&] {
            const std::unique_ptr<PdfDocument> doc = PdfDocument::open(f.pdf100);
            if (!doc) return false;
            QSaveFile file(out);
            if (!file.open(QIODevice::WriteOnly)) return false;
            {
                QPdfWriter writer(&file);
                writer.setResolution(72);
                QPainter painter;
                for (int i = 0; i < std::min(100, doc->pageCount()); ++i) {
                    const QSizeF size = doc->pageSize(i);
                    const bool landscape = size.width() > size.height();
                    writer.setPageLayout(QPageLayout(QPageSize(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                                                               QPageSize::ExactMatch),
                                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
                    if (i == 0) painter.begin(&writer);
                    else writer.newPage();
                    const QRectF whole(0, 0, size.width(), size.height());
                    painter.fillRect(whole, Qt::white);
                    painter.drawImage(whole, doc->renderPage(i, 2.0));
                }
                painter.end();
            }
            return file.commit();
        }).result();
        if (!written) state.SkipWithError("the floor's PDF was not written");
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PagesDrawnIntoAPdf100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr int kPdftoppmPages = 25;

void BM_Pdftoppm144(benchmark::State& state) {
    LayoutBenchFiles& f = layoutBenchFiles();
    const QString out = f.dir.filePath(QStringLiteral("ppm/p"));
    QDir().mkpath(f.dir.filePath(QStringLiteral("ppm")));
    for (auto _ : state)
        if (!layoutBenchRun(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                                         QStringLiteral("-l"), QString::number(kPdftoppmPages), f.pdf100, out}))
            state.SkipWithError("pdftoppm failed");
    state.SetLabel("a reference over the first " + std::to_string(kPdftoppmPages) + " of the 100 pages: pdftoppm also compresses PNGs");
}
// A reference, floor of no figure: its pages take the same time each, and a quarter of them give
// the rate in a quarter of the 46 s all 100 took. One run is the sample.
BENCHMARK(BM_Pdftoppm144)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::layoutBenchPrepare(); });
}
