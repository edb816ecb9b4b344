// A 500-page PDF opened in the study page's PDF viewer and its first page drawn at 96 dpi,
// beside pdftoppm drawing the same page (the process start is part of its time).
// make bench: side by side. Its ratios to its floors hold beside other programs.
#include "bench_support.h"
#include "support/temp_home.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_tab_viewer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

QString benchPdf() {
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("zelvora_bench_study_500.pdf"));
        QPdfWriter writer(p);
        QPainter painter(&writer);
        QFont f = painter.font();
        f.setPointSize(11);
        painter.setFont(f);
        for (int page = 0; page < 500; ++page) {
            if (page > 0) writer.newPage();
            for (int line = 0; line < 40; ++line)
                painter.drawText(400, 400 + line * 300, QStringLiteral("Page %1, line %2: the words of a long book set as text.").arg(page + 1).arg(line + 1));
        }
        return p;
    }();
    return path;
}

void BM_PdfViewerFirstPage(benchmark::State& state) {
    const QString path = benchPdf();
    for (auto _ : state) {
        PdfTabViewer viewer(path, QStringLiteral("Bench"));
        viewer.resize(900, 1200);
        viewer.show();
        // Until the viewer knows its pages, then one paint of what shows.
        if (!QTest::qWaitFor([&] { return viewer.loaded(); }, 60000)) {
            state.SkipWithError("not loaded");
            break;
        }
        benchmark::DoNotOptimize(viewer.grab().size());
    }
    bench::setFloor(state, "BM_PdftoppmFirstPage", "the floor includes a process start");
}
BENCHMARK(BM_PdfViewerFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PdftoppmFirstPage(benchmark::State& state) {
    const QString path = benchPdf();
    const QString out = QDir::temp().filePath(QStringLiteral("zelvora_bench_study_page"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), path, out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("pdftoppm failed");
    }
}
BENCHMARK(BM_PdftoppmFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
